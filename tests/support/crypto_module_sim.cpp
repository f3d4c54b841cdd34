/*
 * Plays the far end of the tunnel service on a simulated tachograph. The constructor registers one
 * handler, and each tunnelled request passes through it: it is logged, may change the state byte,
 * and is answered from whatever the setters have scripted. Setters, getters and the handler take
 * the same mutex, so a test can change the script or read the log while requests are being
 * answered.
 */
#include "crypto_module_sim.h"

namespace ovrant::test {

namespace {

constexpr quint8 kTunnel = 0x01;
constexpr quint8 kTunnelAnswer = 0x41;
constexpr quint8 kAuthenticated = 0x20;

QByteArray tunnelAnswer(quint8 status, const QByteArray& reply)
{
    // The length counts the status byte too, low byte first: a 4-byte reply gives length 5, sent
    // as 05 00.
    const int length = reply.size() + 1;
    QByteArray data;
    data.append(char(length & 0xFF));
    data.append(char((length >> 8) & 0xFF));
    data.append(char(status));
    data.append(reply);
    return data;
}

} // namespace

CryptoModuleSim::CryptoModuleSim(TachoSimulator& tacho) : m_tacho(tacho)
{
    // The handler captures this object, so its id is kept for the destructor to unregister it. The
    // simulator must outlive this object.
    m_handler = m_tacho.addHandler([this](const TachoRequest& request) { return handle(request); });
}

CryptoModuleSim::~CryptoModuleSim()
{
    m_tacho.removeHandler(m_handler);
}

std::optional<TachoReply> CryptoModuleSim::handle(const TachoRequest& request)
{
    // Declined requests return before the log, so they never show up in commands().
    if (request.sid != kTunnel || request.data.size() < 3)
        return std::nullopt;
    // The length covers the command byte, hence length - 1 for the payload. Data 03 00 44 AA BB
    // has length 3 and gives command 44 with payload AA BB.
    const int length = quint8(request.data.at(0)) | (quint8(request.data.at(1)) << 8);
    const quint8 command = quint8(request.data.at(2));
    const QByteArray payload = request.data.mid(3, length - 1);

    std::lock_guard lock(m_mutex);
    m_commands.append({command, payload});
    quint8 status = m_status.value(command, 0x00);
    QByteArray reply;
    switch (command) {
    case 0x32:
        reply = QByteArray(3, '\0') + QByteArray(1, char(m_state));
        break;
    case 0x41:
        m_state = quint8(m_state & ~kAuthenticated);
        break;
    case 0x43:
        reply = m_cryptogram;
        break;
    case 0x44:
        m_state = quint8(m_state | kAuthenticated);
        break;
    case 0x49:
        // A first payload byte of 0 selects the CA certificate; anything else, an empty payload
        // included, gets the other one.
        reply = payload.startsWith('\0') ? m_caCertificate : m_nkmCertificate;
        break;
    case 0x4B:
        reply = m_keyListSet ? m_keyList : m_nkmKey + m_caKey + m_previousKey;
        break;
    default:
        break;
    }
    // A scripted reply replaces status and reply together, but the command has already been logged
    // and its state change made.
    TachoReply answer = m_replies.contains(command)
                            ? m_replies.value(command)
                            : TachoReply::positive(kTunnelAnswer, tunnelAnswer(status, reply));
    const auto pending = m_pending.constFind(command);
    // Without a positive count the answer goes out at once.
    if (pending != m_pending.constEnd() && pending->first > 0)
        return TachoReply::pending(kTunnel, pending->first, pending->second, answer);
    return answer;
}

void CryptoModuleSim::setKeyIdentifiers(const QByteArray& nkm, const QByteArray& ca,
                                        const QByteArray& previous)
{
    std::lock_guard lock(m_mutex);
    m_nkmKey = nkm;
    m_caKey = ca;
    m_previousKey = previous;
    // Whichever of the two key setters ran last decides the 0x4B reply.
    m_keyListSet = false;
}

void CryptoModuleSim::setKeyIdentifierList(const QByteArray& list)
{
    std::lock_guard lock(m_mutex);
    m_keyList = list;
    m_keyListSet = true;
}

void CryptoModuleSim::setCertificates(const QByteArray& caCertificate,
                                      const QByteArray& nkmCertificate)
{
    std::lock_guard lock(m_mutex);
    m_caCertificate = caCertificate;
    m_nkmCertificate = nkmCertificate;
}

void CryptoModuleSim::setCryptogram(const QByteArray& cryptogram)
{
    std::lock_guard lock(m_mutex);
    m_cryptogram = cryptogram;
}

void CryptoModuleSim::setState(quint8 state)
{
    std::lock_guard lock(m_mutex);
    m_state = state;
}

quint8 CryptoModuleSim::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CryptoModuleSim::setStatus(quint8 command, quint8 status)
{
    std::lock_guard lock(m_mutex);
    m_status[command] = status;
}

void CryptoModuleSim::setPending(quint8 command, int pendingCount, int intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_pending[command] = qMakePair(pendingCount, intervalMs);
}

void CryptoModuleSim::setReply(quint8 command, const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[command] = reply;
}

QList<CryptoModuleSim::Command> CryptoModuleSim::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

QList<quint8> CryptoModuleSim::commandCodes() const
{
    std::lock_guard lock(m_mutex);
    QList<quint8> codes;
    for (const Command& command : m_commands)
        codes.append(command.command);
    return codes;
}

// Drops the log and the per-command scripts; keys, certificates, cryptogram and state stay.
void CryptoModuleSim::clear()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_status.clear();
    m_pending.clear();
    m_replies.clear();
}

} // namespace ovrant::test
