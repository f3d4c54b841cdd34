#include "cards/pcsc_card_reader.h"

#include <PCSC/reader.h>
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ovrant::cards {

struct PcscCardReader::State {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
};

namespace {

constexpr int kReceiveBufferSize = 4096;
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

quint32 code(LONG rv)
{
    return static_cast<quint32>(rv);
}

// Overwrites a buffer that held secret bytes. QByteArray::fill writes into
// the array's own storage once it is not shared.
void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

PcscCardReader::PcscCardReader() : m_state(new State)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS)
        m_state->context = context;
}

PcscCardReader::~PcscCardReader()
{
    cardDisconnect();
    cardReleaseContext();
    delete m_state;
}

quint32 PcscCardReader::cardGetListReaders(QList<QString>& readers) const
{
    readers.clear();
    if (m_state->context == 0)
        return kInvalidHandle;
    DWORD size = 0;
    LONG rv = SCardListReaders(m_state->context, nullptr, nullptr, &size);
    if (rv != SCARD_S_SUCCESS)
        return code(rv);
    if (size == 0)
        return 0;
    std::vector<char> names(size + 1, '\0');
    rv = SCardListReaders(m_state->context, nullptr, names.data(), &size);
    if (rv != SCARD_S_SUCCESS)
        return code(rv);
    const char* p = names.data();
    const char* end = names.data() + std::min<size_t>(size, names.size());
    while (p < end && *p != '\0') {
        const QByteArray name(p);
        readers.append(QString::fromUtf8(name));
        p += name.size() + 1;
    }
    return 0;
}

quint32 PcscCardReader::cardConnect(const QString& readerName, QString& answerToReset)
{
    answerToReset.clear();
    if (m_state->context == 0)
        return kInvalidHandle;
    // A handle still held would stay open and keep the reader locked.
    cardDisconnect();

    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const QByteArray name = readerName.toUtf8();
    if (SCardConnect(m_state->context, name.constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0,
                     &card, &protocol) != SCARD_S_SUCCESS)
        return 1;
    m_state->card = card;

    QByteArray atr;
    DWORD size = 0;
    if (SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, nullptr, &size) == SCARD_S_SUCCESS &&
        size > 0) {
        atr.resize(static_cast<qsizetype>(size));
        if (SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, reinterpret_cast<LPBYTE>(atr.data()),
                           &size) == SCARD_S_SUCCESS)
            atr.resize(static_cast<qsizetype>(size));
        else
            atr.clear();
    }
    if (atr.isEmpty()) {
        // Not every reader driver reports the ATR as an attribute.
        unsigned char bytes[MAX_ATR_SIZE] = {};
        DWORD atrSize = sizeof(bytes);
        DWORD state = 0;
        DWORD active = 0;
        DWORD nameSize = 0;
        if (SCardStatus(card, nullptr, &nameSize, &state, &active, bytes, &atrSize) ==
                SCARD_S_SUCCESS &&
            atrSize > 0 && atrSize <= sizeof(bytes))
            atr = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(atrSize));
    }
    if (atr.isEmpty()) {
        cardDisconnect();
        return 2;
    }
    answerToReset = QString::fromLatin1(atr.toHex(' ').toUpper());
    return 0;
}

quint32 PcscCardReader::cardDisconnect()
{
    if (m_state->card == 0)
        return 0;
    const LONG rv = SCardDisconnect(m_state->card, SCARD_LEAVE_CARD);
    m_state->card = 0;
    return code(rv);
}

quint32 PcscCardReader::cardReleaseContext()
{
    if (m_state->context == 0)
        return 0;
    const LONG rv = SCardReleaseContext(m_state->context);
    m_state->context = 0;
    return code(rv);
}

bool PcscCardReader::isConnected() const
{
    return m_state->card != 0;
}

quint32 PcscCardReader::transmit(const QByteArray& command, QByteArray& response) const
{
    response.clear();
    if (m_state->card == 0)
        return kInvalidHandle;
    unsigned char buffer[kReceiveBufferSize];
    DWORD received = sizeof(buffer);
    const LONG rv = SCardTransmit(m_state->card, SCARD_PCI_T0,
                                  reinterpret_cast<const unsigned char*>(command.constData()),
                                  static_cast<DWORD>(command.size()), nullptr, buffer, &received);
    if (rv != SCARD_S_SUCCESS)
        return code(rv);
    if (received < 2 || received > sizeof(buffer))
        return kInvalidValue;
    response = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(received));
    return 0;
}

quint32 PcscCardReader::statusWord(const QByteArray& response, QByteArray* data)
{
    if (response.size() < 2)
        return kInvalidValue;
    if (data)
        *data = response.left(response.size() - 2);
    const auto sw1 = static_cast<quint8>(response.at(response.size() - 2));
    const auto sw2 = static_cast<quint8>(response.at(response.size() - 1));
    return (quint32(sw1) << 8) | sw2;
}

quint32 PcscCardReader::transmitStatus(const QByteArray& command) const
{
    QByteArray response;
    const quint32 rv = transmit(command, response);
    if (rv != 0)
        return rv;
    return statusWord(response, nullptr);
}

namespace {

quint32 exchangeInto(const PcscCardReader& reader, const QByteArray& command, QByteArray& data)
{
    QByteArray response;
    const quint32 rv = reader.transmit(command, response);
    if (rv != 0) {
        data.clear();
        return rv;
    }
    return PcscCardReader::statusWord(response, &data);
}

} // namespace

quint32 PcscCardReader::cardSelectCatalog(const QByteArray& name) const
{
    return transmitStatus(withTail(apdu({0x00, 0xA4, 0x04, 0x0C, quint8(name.size())}), name));
}

quint32 PcscCardReader::cardSelectFileId(const QByteArray& identifier) const
{
    return transmitStatus(withTail(apdu({0x00, 0xA4, 0x02, 0x0C, 0x02}), identifier));
}

quint32 PcscCardReader::cardSelectFileId(quint16 identifier) const
{
    return cardSelectFileId(apdu({quint8(identifier >> 8), quint8(identifier & 0xFF)}));
}

quint32 PcscCardReader::cardGetFullCardNumber(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xCA, 0x00, 0x45, 0x12}), data);
}

quint32 PcscCardReader::cardGetVersionCard(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xCA, 0xDF, 0x06, 0x02}), data);
}

quint32 PcscCardReader::cardGetChallenge(QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0x84, 0x00, 0x00, 0x10}), data);
}

quint32 PcscCardReader::cardGetResponse(quint8 length, QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xC0, 0x00, 0x00, length}), data);
}

quint32 PcscCardReader::cardMseSet(const QByteArray& keyReference) const
{
    return transmitStatus(withTail(apdu({0x00, 0x22, 0xC1, 0xB6, 0x12, 0x83, 0x10}), keyReference));
}

quint32 PcscCardReader::cardMutualAuth(const QByteArray& data) const
{
    return transmitStatus(withTail(apdu({0x00, 0x82, 0x00, 0x00, 0x50}), data));
}

quint32 PcscCardReader::cardVerifyCert(const QByteArray& certificate) const
{
    qsizetype offset = 0;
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

quint32 PcscCardReader::cardVerifyPin(const QByteArray& pin) const
{
    QByteArray command = apdu({0x00, 0x20, 0x00, 0x00, 0x08});
    command.append(pin);
    const quint32 sw = transmitStatus(command);
    wipe(command);
    return sw;
}

quint32 PcscCardReader::cardUnblockPin(const QByteArray& first, const QByteArray& second) const
{
    QByteArray command = apdu({0x00, 0x2C, 0x00, 0x00, 0x10});
    command.append(second);
    command.append(first);
    const quint32 sw = transmitStatus(command);
    wipe(command);
    return sw;
}

quint32 PcscCardReader::cardReadBinary(quint8 p1, quint8 p2, quint8 length, QByteArray& data) const
{
    return exchangeInto(*this, apdu({0x00, 0xB0, p1, p2, length}), data);
}

quint32 PcscCardReader::cardUpdateBinary(quint8 p1, quint8 p2, quint8 length,
                                         const QByteArray& data) const
{
    return transmitStatus(withTail(withByteTail(apdu({0x00, 0xD6, p1, p2}), length), data));
}

quint32 PcscCardReader::cardReadBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
                                         QByteArray& data) const
{
    data.clear();
    int offset = offsetHigh * 256 + offsetLow;
    int remaining = length;
    quint32 sw = 0;
    while (remaining >= kReadChunk) {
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

quint32 PcscCardReader::cardUpdateBinary2B(quint8 offsetHigh, quint8 offsetLow, int length,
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
