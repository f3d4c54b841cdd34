#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ovrant::cards {

// A smart card in a reader, as the workshop card authentication uses it: a
// connection and command APDUs. One operation per ISO/IEC 7816-4 command,
// built on transmit(); each returns the card's status word (SW1 << 8 | SW2),
// the reader's error code, or 0 where stated. The PC/SC reader implements it;
// tests hand in a card held in memory.
class CardReader {
public:
    static constexpr quint32 kInvalidHandle = 0x80100003u;
    static constexpr quint32 kInvalidValue = 0x80100011u;

    virtual ~CardReader() = default;

    // 0 connected, 1 connection failed, 2 answer to reset unreadable,
    // kInvalidHandle without a context.
    virtual quint32 cardConnect(const QString& readerName, QString& answerToReset) = 0;
    virtual quint32 cardDisconnect() = 0;
    virtual bool isConnected() const = 0;
    // The whole response APDU (data and status word), or an error code.
    virtual quint32 transmit(const QByteArray& command, QByteArray& response) const = 0;

    static quint32 statusWord(const QByteArray& response, QByteArray* data);
    quint32 transmitStatus(const QByteArray& command) const;

    quint32 cardSelectCatalog(const QByteArray& name) const;
    quint32 cardSelectFileId(const QByteArray& identifier) const;
    quint32 cardSelectFileId(quint16 identifier) const;
    quint32 cardGetFullCardNumber(QByteArray& data) const;
    quint32 cardGetVersionCard(QByteArray& data) const;
    quint32 cardGetChallenge(QByteArray& data) const;
    quint32 cardGetResponse(quint8 length, QByteArray& data) const;
    quint32 cardMseSet(const QByteArray& keyReference) const;
    quint32 cardMutualAuth(const QByteArray& data) const;
    quint32 cardVerifyCert(const QByteArray& certificate) const;
    // The command buffer that carried the PIN is wiped before returning.
    quint32 cardVerifyPin(const QByteArray& pin) const;
    quint32 cardUnblockPin(const QByteArray& first, const QByteArray& second) const;
    quint32 cardReadBinary(quint8 p1, quint8 p2, quint8 length, QByteArray& data) const;
    quint32 cardUpdateBinary(quint8 p1, quint8 p2, quint8 length, const QByteArray& data) const;
    quint32 cardReadBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
                             QByteArray& data) const;
    quint32 cardUpdateBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
                               const QByteArray& data) const;
};

} // namespace ovrant::cards
