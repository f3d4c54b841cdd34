/*
 * Builds smart card commands, passes them to the reader's transmit and returns one number for each
 * call: the transport's error if the exchange failed, otherwise the card's status word, where
 * 0x9000 means success. Long certificates, reads and writes are cut into pieces and stop at the
 * first one that fails. Nothing is kept here between calls, but the card keeps its selection: the
 * binary commands carry no file identifier, so the file has to be selected before it is read or
 * updated.
 */
#include "cards/card_reader.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ovrant::cards {

namespace {

constexpr int kReadChunk = 240;
constexpr int kCertificateChunk = 255;
constexpr quint32 kSuccess = 0x9000;
// READ and UPDATE BINARY address a file by P1-P2 with bit 8 of P1 clear.
constexpr int kLastOffset = 0x7FFF;

QByteArray apdu(std::initializer_list<quint8> bytes)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (quint8 b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

QByteArray withTail(QByteArray command, const QByteArray& tail)
{
    command.append(tail);
    return command;
}

QByteArray withByteTail(QByteArray command, quint8 byte)
{
    command.append(static_cast<char>(byte));
    return command;
}

// Overwrites a buffer that held secret bytes. QByteArray::fill writes into
// the array's own storage once it is not shared.
void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

// The last two bytes are the status and the rest is data: 01 02 90 00 gives 0x9000 and the data 01
// 02. A response under two bytes gives kInvalidValue and leaves data as it was. The casts to
// quint8 keep a signed char such as 0x90 from being widened as a negative number.
quint32 CardReader::statusWord(const QByteArray& response, QByteArray* data)
{
    if (response.size() < 2)
        return kInvalidValue;
    if (data)
        *data = response.left(response.size() - 2);
    const auto sw1 = static_cast<quint8>(response.at(response.size() - 2));
    const auto sw2 = static_cast<quint8>(response.at(response.size() - 1));
    return (quint32(sw1) << 8) | sw2;
}

quint32 CardReader::transmitStatus(const QByteArray& command) const
{
    QByteArray response;
    const quint32 rv = transmit(command, response);
    if (rv != 0)
        return rv;
    return statusWord(response, nullptr);
}

namespace {

quint32 exchangeInto(const CardReader& reader, const QByteArray& command, QByteArray& data)
{
    QByteArray response;
    const quint32 rv = reader.transmit(command, response);
    if (rv != 0) {
        data.clear();
        return rv;
    }
    return CardReader::statusWord(response, &data);
}

} // namespace

quint32 CardReader::cardSelectCatalog(const QByteArray& name) const
{
    return transmitStatus(withTail(apdu({0x00, 0xA4, 0x04, 0x0C, quint8(name.size())}), name));
}

// The length byte is fixed at 2, so the identifier must be exactly two bytes, high byte first:
// 0x0501 is sent as 05 01.
quint32 CardReader::cardSelectFileId(const QByteArray& identifier) const
{
    return transmitStatus(withTail(apdu({0x00, 0xA4, 0x02, 0x0C, 0x02}), identifier));
}

quint32 CardReader::cardSelectFileId(quint16 identifier) const
{
    return cardSelectFileId(apdu({quint8(identifier >> 8), quint8(identifier & 0xFF)}));
}

quint32 CardReader::cardGetFullCardNumber(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xCA, 0x00, 0x45, 0x12}), data);
}

quint32 CardReader::cardGetVersionCard(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xCA, 0xDF, 0x06, 0x02}), data);
}

quint32 CardReader::cardGetChallenge(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0x84, 0x00, 0x00, 0x10}), data);
}

quint32 CardReader::cardGetResponse(quint8 length, QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xC0, 0x00, 0x00, length}), data);
}

// The length 0x12 is 18: the two bytes 83 10 and a key reference that must be 16 bytes long.
quint32 CardReader::cardMseSet(const QByteArray& keyReference) const
{
    return transmitStatus(withTail(apdu({0x00, 0x22, 0xC1, 0xB6, 0x12, 0x83, 0x10}), keyReference));
}

quint32 CardReader::cardMutualAuth(const QByteArray& data) const
{
    return transmitStatus(withTail(apdu({0x00, 0x82, 0x00, 0x00, 0x50}), data));
}

quint32 CardReader::cardVerifyCert(const QByteArray& certificate) const
{
    qsizetype offset = 0;
    // CLA 0x10 tells the card that more pieces follow, and the last piece goes with CLA 0x00. 600
    // bytes are sent as 255, 255 and 90. The strict comparison leaves a full 255 bytes for the
    // last command, so only an empty certificate ends with no rest, and then nothing is sent.
    while (certificate.size() - offset > kCertificateChunk) {
        const quint32 sw = transmitStatus(withTail(apdu({0x10, 0x2A, 0x00, 0xAE, 0xFF}),
                                                   certificate.mid(offset, kCertificateChunk)));
        if (sw != kSuccess)
            return sw;
        offset += kCertificateChunk;
    }
    const qsizetype rest = certificate.size() - offset;
    if (rest == 0)
        return kSuccess;
    return transmitStatus(
        withTail(apdu({0x00, 0x2A, 0x00, 0xAE, quint8(rest)}), certificate.mid(offset)));
}

quint32 CardReader::cardVerifyPin(const QByteArray& pin) const
{
    QByteArray command = apdu({0x00, 0x20, 0x00, 0x00, 0x08});
    command.append(pin);
    const quint32 sw = transmitStatus(command);
    // Clears the copy built here whatever the card answered; the caller's own PIN buffer is not
    // touched.
    wipe(command);
    return sw;
}

quint32 CardReader::cardUnblockPin(const QByteArray& first, const QByteArray& second) const
{
    QByteArray command = apdu({0x00, 0x2C, 0x00, 0x00, 0x10});
    // With P1 zero the card expects the unblocking code before the new PIN, so second is the code
    // and first the PIN. Together they must fill the 16 bytes announced.
    command.append(second);
    command.append(first);
    const quint32 sw = transmitStatus(command);
    wipe(command);
    return sw;
}

quint32 CardReader::cardReadBinary(quint8 p1, quint8 p2, quint8 length, QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xB0, p1, p2, length}), data);
}

quint32 CardReader::cardUpdateBinary(quint8 p1, quint8 p2, quint8 length,
                                     const QByteArray& data) const
{
    return transmitStatus(withTail(withByteTail(apdu({0x00, 0xD6, p1, p2}), length), data));
}

quint32 CardReader::cardReadBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
                                     QByteArray& data) const
{
    data.clear();
    // 500 bytes from offset 256 are read as 240 at 256, 240 at 496 and 20 at 736. On a failure the
    // chunks already read stay in data. A length of 0 sends nothing and returns 0, not 0x9000.
    int offset = offsetHigh * 256 + offsetLow;
    int remaining = length;
    quint32 sw = 0;
    while (remaining >= kReadChunk) {
        // Each chunk's start is checked, because a larger offset would set bit 8 of P1 and the
        // card would take it for a short file identifier.
        if (offset > kLastOffset)
            return kInvalidValue;
        QByteArray chunk;
        sw = cardReadBinary(quint8(offset >> 8), quint8(offset & 0xFF), quint8(kReadChunk), chunk);
        if (sw != kSuccess)
            return sw;
        data.append(chunk);
        offset += kReadChunk;
        remaining -= kReadChunk;
    }
    if (remaining > 0) {
        if (offset > kLastOffset)
            return kInvalidValue;
        QByteArray chunk;
        sw = cardReadBinary(quint8(offset >> 8), quint8(offset & 0xFF), quint8(remaining), chunk);
        if (sw == kSuccess)
            data.append(chunk);
    }
    return sw;
}

quint32 CardReader::cardUpdateBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
                                       const QByteArray& data) const
{
    if (length < 0 || data.size() < length)
        return kInvalidValue; // the chunks would announce bytes that are not there
    int offset = offsetHigh * 256 + offsetLow;
    int position = 0;
    int remaining = length;
    quint32 sw = 0;
    while (remaining >= kReadChunk) {
        if (offset > kLastOffset)
            return kInvalidValue;
        sw = cardUpdateBinary(quint8(offset >> 8), quint8(offset & 0xFF), quint8(kReadChunk),
                              data.mid(position, kReadChunk));
        // Chunks written before a failure stay on the card; nothing is rolled back.
        if (sw != kSuccess)
            return sw;
        offset += kReadChunk;
        position += kReadChunk;
        remaining -= kReadChunk;
    }
    if (remaining > 0 && offset > kLastOffset)
        return kInvalidValue;
    if (remaining > 0)
        sw = cardUpdateBinary(quint8(offset >> 8), quint8(offset & 0xFF), quint8(remaining),
                              data.mid(position, remaining));
    return sw;
}

} // namespace ovrant::cards
