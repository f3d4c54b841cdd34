#pragma once

#include "card_emulator.h"
#include "cards/card_reader.h"

namespace ovrant::test {

// A card reader held in memory: the card emulator answers every command APDU
// at once, with no pcscd and no virtual reader. Any reader name connects.
class MemoryCardReader : public cards::CardReader {
public:
    CardEmulator& card() { return m_card; }
    int connections() const { return m_connections; }

    quint32 cardConnect(const QString&, QString& answerToReset) override
    {
        m_card.powerUp();
        answerToReset = QString::fromLatin1(m_card.atr().toHex(' ').toUpper());
        m_connected = true;
        ++m_connections;
        return 0;
    }
    quint32 cardDisconnect() override
    {
        m_connected = false;
        return 0;
    }
    bool isConnected() const override { return m_connected; }
    quint32 transmit(const QByteArray& command, QByteArray& response) const override
    {
        response.clear();
        if (!m_connected)
            return kInvalidHandle;
        response = m_card.answer(command);
        return response.size() >= 2 ? 0 : kInvalidValue;
    }

private:
    mutable CardEmulator m_card;
    bool m_connected = false;
    int m_connections = 0;
};

} // namespace ovrant::test
