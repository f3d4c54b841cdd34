#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>

namespace ovrant::test {

// A tachograph card behind the vsmartcard virtual reader: connects to the
// vpcd driver's port on 127.0.0.1 as the virtual card and answers its
// messages (2-byte big-endian length, then the message; 1-byte messages are
// power off 0x00, power on 0x01, reset 0x02 and "get ATR" 0x04, longer ones
// are command APDUs answered with response APDUs).
//
// The card holds the tachograph application (DF name FF 54 41 43 48 4F) with
// transparent files, a PIN with a tries counter, GET CHALLENGE, MANAGE
// SECURITY ENVIRONMENT, PSO VERIFY CERTIFICATE with command chaining, MUTUAL
// AUTHENTICATE answered 61xx and fetched with GET RESPONSE. Certificates are
// judged against a table of known certificates: one is accepted when it is
// known and the key set by MSE is its issuer's; its holder's key is then
// known to the card. Every command APDU is recorded.
class CardEmulator {
public:
    CardEmulator();
    ~CardEmulator();
    CardEmulator(const CardEmulator&) = delete;
    CardEmulator& operator=(const CardEmulator&) = delete;

    // Connects to vpcd on 127.0.0.1:port in a thread of its own; keeps trying
    // until vpcd accepts or timeoutMs passes.
    bool start(quint16 port, int timeoutMs, QString* error);
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Card contents; set before a test connects (thread-safe at any time).
    void setAtr(const QByteArray& atr);
    void setFile(quint16 id, const QByteArray& content);
    QByteArray file(quint16 id) const;
    void removeFile(quint16 id);
    void setFullCardNumber(const QByteArray& answer); // GET DATA 00 CA 00 45
    void setPin(const QByteArray& pinBlock, int tries = 3);
    int triesLeft() const;
    void setChallenge(const QByteArray& challenge);
    void addKnownKey(const QByteArray& keyReference);
    void addCertificate(const QByteArray& certificate, const QByteArray& issuerKey,
                        const QByteArray& holderKey);
    // Mutual authentication: accepted when the key set by MSE is this one and
    // a challenge was taken; the answer then waits as 61xx.
    void setMutualAuthKey(const QByteArray& keyReference);
    // Forgets the known keys, the certificates and the key set by MSE.
    void clearSecurity();
    void setMutualAuthAnswer(const QByteArray& answer);
    // The next `count` reads of the file answer `statusWord` instead of data.
    void failReads(quint16 id, int count, quint16 statusWord);
    void clearReadFailures();

    // A read past the end of a file answers its bytes with 9000 instead of 6282.
    void setShortReadsSucceed(bool succeed);

    // Without vpcd: a power-up as a reader's connect does it, and one command
    // APDU answered (and recorded) as if it had come over the socket.
    void powerUp();
    QByteArray atr() const;
    QByteArray answer(const QByteArray& command);

    QList<QByteArray> apduLog() const;
    QList<QByteArray> apdusWithIns(quint8 ins) const;
    void clearLog();
    QByteArray lastCertificateVerified() const;

private:
    void run(int socket);
    QByteArray respond(const QByteArray& command);
    void powerCycle();

    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_socket{-1};

    QByteArray m_atr;
    QMap<quint16, QByteArray> m_files;
    QMap<quint16, QPair<int, quint16>> m_readFailures;
    QByteArray m_fullCardNumber;
    QByteArray m_pin;
    int m_tries = 3;
    QByteArray m_challenge;
    QSet<QByteArray> m_knownKeys;
    struct Certificate {
        QByteArray issuer;
        QByteArray holder;
    };
    QMap<QByteArray, Certificate> m_certificates;
    QByteArray m_mutualAuthKey;
    QByteArray m_mutualAuthAnswer;
    bool m_shortReadsSucceed = false;
    QList<QByteArray> m_log;
    QByteArray m_lastCertificate;

    // Per power-up state.
    bool m_applicationSelected = false;
    int m_currentFile = -1;
    bool m_pinVerified = false;
    QByteArray m_currentKey;
    bool m_challengeTaken = false;
    QByteArray m_chain;
    QByteArray m_pendingResponse;
};

} // namespace ovrant::test
