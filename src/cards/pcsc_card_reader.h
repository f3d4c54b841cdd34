#pragma once

#include "cards/card_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace ovrant::cards {

// Access to a smart card in a PC/SC reader. Nothing is logged or interpreted
// here.
class PcscCardReader : public CardReader {
public:
    PcscCardReader();
    ~PcscCardReader() override;
    PcscCardReader(const PcscCardReader&) = delete;
    PcscCardReader& operator=(const PcscCardReader&) = delete;

    quint32 cardGetListReaders(QList<QString>& readers) const;
    quint32 cardConnect(const QString& readerName, QString& answerToReset) override;
    quint32 cardDisconnect() override;
    quint32 cardReleaseContext();
    bool isConnected() const override;
    quint32 transmit(const QByteArray& command, QByteArray& response) const override;

    struct State;

private:
    State* m_state;
};

} // namespace ovrant::cards
