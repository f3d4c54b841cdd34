/*
 * Plays a smart card for tests, either over a TCP connection to vpcd or called directly. start()
 * connects and hands the socket to a thread in run(), which reads length-prefixed messages:
 * one-byte messages control power or ask for the ATR, others go to respond(). powerUp() and
 * answer() reach the same powerCycle() and respond() without a socket. Card contents, session
 * state and the command log share one mutex, which respond() and powerCycle() expect their caller
 * to hold already. stop() ends the connection and joins the thread.
 */
#include "card_emulator.h"

#include <QDeadlineTimer>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ovrant::test {

namespace {

constexpr char kPowerOff = 0x00;
constexpr char kPowerOn = 0x01;
constexpr char kReset = 0x02;
constexpr char kGetAtr = 0x04;

const QByteArray kTachographAid = QByteArray::fromHex("FF544143484F");

QByteArray sw(quint16 word)
{
    QByteArray out;
    out.append(static_cast<char>(word >> 8));
    out.append(static_cast<char>(word & 0xFF));
    return out;
}

// vpcd writes the length and the message separately; acknowledging at once
// keeps Nagle's algorithm on its side from holding the message back ~40 ms.
void acknowledgeAtOnce(int socket)
{
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
}

// A stream may deliver a message in pieces, so this loops until the full size is there. False
// means the peer closed the connection or recv failed.
bool readExactly(int socket, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // TCP_QUICKACK does not stay set on Linux, so it is renewed around every recv.
        acknowledgeAtOnce(socket);
        const ssize_t n = ::recv(socket, buffer + done, size - done, 0);
        if (n <= 0) {
            // A signal interrupted the call before data came; the connection is still good.
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
        acknowledgeAtOnce(socket);
    }
    return true;
}

// Length and message go out from one buffer, so the receiver need not wait for a second small
// packet. The prefix has two bytes, which limits a message to 65535 bytes; 258 bytes are announced
// as 01 02.
bool writeMessage(int socket, const QByteArray& message)
{
    QByteArray out;
    out.append(static_cast<char>((message.size() >> 8) & 0xFF));
    out.append(static_cast<char>(message.size() & 0xFF));
    out.append(message);
    size_t done = 0;
    while (done < size_t(out.size())) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n =
            ::send(socket, out.constData() + done, size_t(out.size()) - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

CardEmulator::CardEmulator() : m_atr(QByteArray::fromHex("3B021450")) {}

CardEmulator::~CardEmulator()
{
    // Destroying a std::thread that is still joinable terminates the program, so the thread is
    // joined here.
    stop();
}

bool CardEmulator::start(quint16 port, int timeoutMs, QString* error)
{
    // Ends an earlier connection first; assigning to m_thread while it is joinable would terminate
    // the program.
    stop();
    QDeadlineTimer deadline(timeoutMs);
    int socket = -1;
    while (true) {
        // Each attempt gets a new socket, because the state of one whose connect failed is
        // unspecified.
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0)
            break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            break;
        ::close(socket);
        // Marks the attempt as failed, so that leaving the loop at the deadline reaches the error
        // branch. The deadline is checked after connecting, so even a timeout of 0 makes one
        // attempt.
        socket = -1;
        if (deadline.hasExpired())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (socket < 0) {
        if (error)
            *error = QStringLiteral("vpcd does not accept a card on port %1").arg(port);
        return false;
    }
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_socket = socket;
    // Set before the thread starts: run() clears the flag when it ends, and setting it afterwards
    // could overwrite that.
    m_running = true;
    m_thread = std::thread([this, socket] { run(socket); });
    return true;
}

void CardEmulator::stop()
{
    // The exchange makes one caller the owner of the descriptor; a repeated stop() gets -1 and
    // does not close it twice.
    const int socket = m_socket.exchange(-1);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    // The shutdown above wakes a blocked recv, which lets the thread finish. The descriptor is
    // closed only after the join, so its number cannot be reused while run() still works with it.
    if (m_thread.joinable())
        m_thread.join();
    if (socket >= 0)
        ::close(socket);
    m_running = false;
}

void CardEmulator::run(int socket)
{
    while (true) {
        char header[2];
        if (!readExactly(socket, header, 2))
            break;
        const size_t size = (size_t(quint8(header[0])) << 8) | quint8(header[1]);
        QByteArray message(qsizetype(size), '\0');
        if (size > 0 && !readExactly(socket, message.data(), size))
            break;
        // Only the ATR request is answered here; power and reset messages get no reply. An empty
        // message is not caught by this test and goes to respond(), which returns 6700.
        if (size == 1) {
            std::lock_guard lock(m_mutex);
            switch (message.at(0)) {
            case kPowerOff:
            case kPowerOn:
            case kReset:
                powerCycle();
                break;
            case kGetAtr:
                // The goto leaves both the switch and the loop, and releases the lock on its way
                // out.
                if (!writeMessage(socket, m_atr))
                    goto done;
                break;
            default:
                break;
            }
            continue;
        }
        QByteArray answer;
        {
            std::lock_guard lock(m_mutex);
            m_log.append(message);
            answer = respond(message);
        }
        // Sent after the lock is released, so a slow reader does not hold up a test that is
        // changing the card.
        if (!writeMessage(socket, answer))
            break;
    }
done:
    // The socket stays open here; closing it is left to stop().
    m_running = false;
}

void CardEmulator::powerUp()
{
    std::lock_guard lock(m_mutex);
    powerCycle();
}

QByteArray CardEmulator::atr() const
{
    std::lock_guard lock(m_mutex);
    return m_atr;
}

QByteArray CardEmulator::answer(const QByteArray& command)
{
    std::lock_guard lock(m_mutex);
    m_log.append(command);
    return respond(command);
}

// Ends the card session only. Files, the PIN tries counter, known keys and the log survive, so a
// key learned from a certificate is still known after a reset. The caller holds m_mutex.
void CardEmulator::powerCycle()
{
    m_applicationSelected = false;
    m_currentFile = -1;
    m_pinVerified = false;
    m_currentKey.clear();
    m_challengeTaken = false;
    m_chain.clear();
    m_pendingResponse.clear();
}

// Turns one command into response data plus status word. The caller holds m_mutex, which is not
// recursive, so the public locking methods must not be called from here.
QByteArray CardEmulator::respond(const QByteArray& command)
{
    if (command.size() < 4)
        return sw(0x6700);
    const quint8 cla = quint8(command.at(0));
    const quint8 ins = quint8(command.at(1));
    const quint8 p1 = quint8(command.at(2));
    const quint8 p2 = quint8(command.at(3));
    // Body: either Le alone (5 bytes) or Lc and exactly Lc data bytes.
    const int lc = command.size() > 5 ? quint8(command.at(4)) : 0;
    // There is no form with both Lc and Le: an extra trailing byte makes the body longer than Lc
    // and gives 6700.
    const QByteArray body = command.mid(5);
    const bool hasLe = command.size() == 5;
    const int le = hasLe ? quint8(command.at(4)) : 0;
    if (command.size() > 5 && body.size() != lc)
        return sw(0x6700);
    // Class 10 marks a chained part and is accepted for certificates only.
    if (cla != 0x00 && !(cla == 0x10 && ins == 0x2A))
        return sw(0x6E00);
    // A waiting answer is lost once another command gets this far; commands rejected above leave
    // it in place.
    if (ins != 0xC0)
        m_pendingResponse.clear();

    switch (ins) {
    case 0xA4: // SELECT
        if (p1 == 0x04 && p2 == 0x0C) {
            // The name must match in full; a shortened one is not found.
            if (body != kTachographAid)
                return sw(0x6A82);
            m_applicationSelected = true;
            m_currentFile = -1;
            return sw(0x9000);
        }
        if (p1 == 0x02 && p2 == 0x0C && body.size() == 2) {
            const quint16 id = quint16((quint8(body.at(0)) << 8) | quint8(body.at(1)));
            // A failed selection leaves the previously selected file current.
            if (!m_applicationSelected || !m_files.contains(id))
                return sw(0x6A82);
            m_currentFile = id;
            return sw(0x9000);
        }
        return sw(0x6A86);
    case 0xB0: { // READ BINARY
        if (!hasLe)
            return sw(0x6700);
        if (m_currentFile < 0)
            return sw(0x6986);
        const quint16 id = quint16(m_currentFile);
        auto failure = m_readFailures.find(id);
        // Planned failures are used up first: with a count of 2, two reads return the chosen
        // status word and the third returns data.
        if (failure != m_readFailures.end() && failure->first > 0) {
            --failure->first;
            return sw(failure->second);
        }
        const QByteArray& content = m_files[id];
        // P1 is the high byte of the offset: P1 01 and P2 20 give 288.
        const int offset = (p1 << 8) | p2;
        // An offset equal to the file size is still allowed and yields no data.
        if (offset > content.size())
            return sw(0x6B00);
        const QByteArray data = content.mid(offset, le);
        // Reading 4 bytes at offset 8 of a 10-byte file returns 2 bytes with 6282, or with 9000
        // when short reads are set to succeed.
        return data + sw(data.size() < le && !m_shortReadsSucceed ? 0x6282 : 0x9000);
    }
    case 0xD6: { // UPDATE BINARY
        if (m_currentFile < 0)
            return sw(0x6986);
        QByteArray& content = m_files[quint16(m_currentFile)];
        const int offset = (p1 << 8) | p2;
        // Writing past the end grows the file and fills the gap with zeros: 4 bytes at offset 12
        // of a 10-byte file make it 16 bytes long, with bytes 10 and 11 zero.
        if (offset + body.size() > content.size())
            content.resize(offset + body.size(), '\0');
        content.replace(offset, body.size(), body);
        return sw(0x9000);
    }
    case 0xCA: // GET DATA
        if (p1 == 0x00 && p2 == 0x45 && hasLe) {
            if (m_fullCardNumber.isEmpty())
                return sw(0x6A88);
            return m_fullCardNumber.left(le) + sw(0x9000);
        }
        return sw(0x6A88);
    case 0x20: // VERIFY
        // A block of the wrong length costs no try.
        if (body.size() != 8)
            return sw(0x6700);
        // Once blocked, even the right PIN is refused until setPin() gives new tries.
        if (m_tries <= 0)
            return sw(0x6983);
        if (body == m_pin) {
            m_tries = 3;
            m_pinVerified = true;
            return sw(0x9000);
        }
        --m_tries;
        // Starting from 3 tries, wrong PINs answer 63C2, then 63C1, then 6983.
        return sw(m_tries == 0 ? 0x6983 : quint16(0x63C0 | m_tries));
    case 0x84: // GET CHALLENGE
        if (!hasLe || le != 0x10)
            return sw(0x6700);
        m_challengeTaken = true;
        return m_challenge + sw(0x9000);
    case 0x22: { // MANAGE SECURITY ENVIRONMENT, SET
        // The data must be the tag 83, the length 10 and a 16-byte key reference, 18 bytes
        // together.
        if (p1 != 0xC1 || p2 != 0xB6 || body.size() != 18 || quint8(body.at(0)) != 0x83 ||
            quint8(body.at(1)) != 0x10)
            return sw(0x6A80);
        const QByteArray key = body.mid(2);
        if (!m_knownKeys.contains(key))
            return sw(0x6A88);
        m_currentKey = key;
        return sw(0x9000);
    }
    case 0x2A: { // PSO VERIFY CERTIFICATE
        if (p1 != 0x00 || p2 != 0xAE)
            return sw(0x6A86);
        // Parts sent with class 10 are collected here; the part with class 00 completes the
        // certificate.
        m_chain.append(body);
        if (cla == 0x10)
            return sw(0x9000);
        const QByteArray certificate = m_chain;
        m_chain.clear();
        // Recorded before it is judged, so lastCertificateVerified() also returns a certificate
        // that was refused.
        m_lastCertificate = certificate;
        const auto known = m_certificates.constFind(certificate);
        // The end check must come first, since the iterator may be read only for a known
        // certificate.
        if (known == m_certificates.constEnd() || m_currentKey.isEmpty() ||
            known->issuer != m_currentKey)
            return sw(0x6A80);
        // The holder's key can now be selected by MSE, which lets the next certificate of a chain
        // be verified against it.
        m_knownKeys.insert(known->holder);
        return sw(0x9000);
    }
    case 0x82: // MUTUAL AUTHENTICATE
        if (body.size() != 0x50)
            return sw(0x6700);
        if (!m_challengeTaken || m_currentKey.isEmpty() || m_currentKey != m_mutualAuthKey)
            return sw(0x6985);
        // A challenge serves one accepted authentication; another needs a new GET CHALLENGE.
        m_challengeTaken = false;
        m_pendingResponse = m_mutualAuthAnswer;
        // The low byte tells how much to fetch: an answer of 80 bytes gives 6150.
        return sw(quint16(0x6100 | (m_pendingResponse.size() & 0xFF)));
    case 0xC0: { // GET RESPONSE
        if (m_pendingResponse.isEmpty())
            return sw(0x6985);
        // A wrong Le gets the right length as 6Cxx and keeps the answer waiting for a second
        // attempt.
        if (le != m_pendingResponse.size())
            return sw(quint16(0x6C00 | (m_pendingResponse.size() & 0xFF)));
        const QByteArray answer = m_pendingResponse;
        m_pendingResponse.clear();
        return answer + sw(0x9000);
    }
    default:
        return sw(0x6D00);
    }
}

void CardEmulator::setAtr(const QByteArray& atr)
{
    std::lock_guard lock(m_mutex);
    m_atr = atr;
}

void CardEmulator::setFile(quint16 id, const QByteArray& content)
{
    std::lock_guard lock(m_mutex);
    m_files[id] = content;
}

// An unknown identifier gives an empty array and adds no file.
QByteArray CardEmulator::file(quint16 id) const
{
    std::lock_guard lock(m_mutex);
    return m_files.value(id);
}

void CardEmulator::removeFile(quint16 id)
{
    std::lock_guard lock(m_mutex);
    m_files.remove(id);
}

void CardEmulator::setFullCardNumber(const QByteArray& answer)
{
    std::lock_guard lock(m_mutex);
    m_fullCardNumber = answer;
}

void CardEmulator::setPin(const QByteArray& pinBlock, int tries)
{
    std::lock_guard lock(m_mutex);
    m_pin = pinBlock;
    m_tries = tries;
}

int CardEmulator::triesLeft() const
{
    std::lock_guard lock(m_mutex);
    return m_tries;
}

void CardEmulator::setChallenge(const QByteArray& challenge)
{
    std::lock_guard lock(m_mutex);
    m_challenge = challenge;
}

void CardEmulator::addKnownKey(const QByteArray& keyReference)
{
    std::lock_guard lock(m_mutex);
    m_knownKeys.insert(keyReference);
}

// The complete certificate bytes are the lookup key, so the joined parts must match them exactly.
// Adding the same certificate again replaces its issuer and holder.
void CardEmulator::addCertificate(const QByteArray& certificate, const QByteArray& issuerKey,
                                  const QByteArray& holderKey)
{
    std::lock_guard lock(m_mutex);
    m_certificates.insert(certificate, Certificate{issuerKey, holderKey});
}

void CardEmulator::setMutualAuthKey(const QByteArray& keyReference)
{
    std::lock_guard lock(m_mutex);
    m_mutualAuthKey = keyReference;
}

// The mutual authentication key and its answer are kept, so a test need not set them again.
void CardEmulator::clearSecurity()
{
    std::lock_guard lock(m_mutex);
    m_knownKeys.clear();
    m_certificates.clear();
    m_currentKey.clear();
    m_lastCertificate.clear();
}

void CardEmulator::setMutualAuthAnswer(const QByteArray& answer)
{
    std::lock_guard lock(m_mutex);
    m_mutualAuthAnswer = answer;
}

// Replaces an earlier plan for the same file; a count of 0 lets reads through again.
void CardEmulator::failReads(quint16 id, int count, quint16 statusWord)
{
    std::lock_guard lock(m_mutex);
    m_readFailures[id] = qMakePair(count, statusWord);
}

void CardEmulator::setShortReadsSucceed(bool succeed)
{
    std::lock_guard lock(m_mutex);
    m_shortReadsSucceed = succeed;
}

void CardEmulator::clearReadFailures()
{
    std::lock_guard lock(m_mutex);
    m_readFailures.clear();
}

QList<QByteArray> CardEmulator::apduLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

QList<QByteArray> CardEmulator::apdusWithIns(quint8 ins) const
{
    std::lock_guard lock(m_mutex);
    QList<QByteArray> out;
    // Commands too short to hold an instruction byte are logged too, hence the size check.
    for (const QByteArray& apdu : m_log)
        if (apdu.size() >= 2 && quint8(apdu.at(1)) == ins)
            out.append(apdu);
    return out;
}

void CardEmulator::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

QByteArray CardEmulator::lastCertificateVerified() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCertificate;
}

} // namespace ovrant::test
