#pragma once

#include "tacho_simulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <mutex>

namespace ovrant::test {

// The tachograph's crypto module behind the tunnel service 0x01 of a
// TachoSimulator: requests 01 len-lo len-hi command payload are answered
// 41 len-lo len-hi status reply (len = 1 + reply size). Commands: 0x32
// status (reply 00 00 00 state), 0x40 card entering, 0x41 card taking, 0x42
// card certificate, 0x43 cryptogram for the card's challenge, 0x44 the
// card's answer, 0x49 certificate request, 0x4A card key identifier, 0x4B
// the three key identifiers. Per command a status, a reply, pending answers
// (7F 01 78) before it, or a whole replacement answer can be scripted.
class CryptoModuleSim {
public:
    struct Command {
        quint8 command = 0;
        QByteArray payload;
    };

    explicit CryptoModuleSim(TachoSimulator& tacho);
    ~CryptoModuleSim();
    CryptoModuleSim(const CryptoModuleSim&) = delete;
    CryptoModuleSim& operator=(const CryptoModuleSim&) = delete;

    void setKeyIdentifiers(const QByteArray& nkm, const QByteArray& ca, const QByteArray& previous);
    void setKeyIdentifierList(const QByteArray& list); // raw reply of 0x4B
    void setCertificates(const QByteArray& caCertificate, const QByteArray& nkmCertificate);
    void setCryptogram(const QByteArray& cryptogram); // reply of 0x43
    void setState(quint8 state);
    quint8 state() const;
    // Bit 0x20 of the state once the card's answer (0x44) came, cleared by 0x41.
    void setStatus(quint8 command, quint8 status);
    // pendingCount answers 7F 01 78, intervalMs apart, before the real answer.
    void setPending(quint8 command, int pendingCount, int intervalMs);
    // The whole answer to a command, instead of the crypto module's own.
    void setReply(quint8 command, const TachoReply& reply);

    QList<Command> commands() const;
    QList<quint8> commandCodes() const;
    void clear();

private:
    std::optional<TachoReply> handle(const TachoRequest& request);

    TachoSimulator& m_tacho;
    int m_handler = 0;
    mutable std::mutex m_mutex;
    QByteArray m_nkmKey, m_caKey, m_previousKey;
    QByteArray m_keyList;
    bool m_keyListSet = false;
    QByteArray m_caCertificate, m_nkmCertificate;
    QByteArray m_cryptogram;
    quint8 m_state = 0;
    QMap<quint8, quint8> m_status;
    QMap<quint8, QPair<int, int>> m_pending;
    QMap<quint8, TachoReply> m_replies;
    QList<Command> m_commands;
};

} // namespace ovrant::test
