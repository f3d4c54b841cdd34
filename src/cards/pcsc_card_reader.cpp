#include "cards/pcsc_card_reader.h"

#include <PCSC/reader.h>
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <vector>

namespace ovrant::cards {

struct PcscCardReader::State {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
};

namespace {

constexpr int kReceiveBufferSize = 4096;

quint32 code(LONG rv)
{
    return static_cast<quint32>(rv);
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

} // namespace ovrant::cards
