#pragma once

#include "cards/card_reader.h"
#include "cards/pcsc_card_reader.h"
#include "protocol/link_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace ovrant::protocol {
class TachographClient;
}

namespace ovrant::cards {

// The workshop card in a PC reader standing in for a card in the
// tachograph during a download: reads the card and checks its PIN, then
// authenticates it to the tachograph's crypto module through the tachograph
// link, and withdraws it again at the end.
class ExternalCardAuth {
public:
    struct CardData {
        QByteArray fullCardNumber;
        QByteArray cardCaCertificate;
        QByteArray cardCertificate;
        QByteArray cardKeyIdentifier;
        QByteArray issuingAuthorityName;
        QByteArray fileFullCardNumber;
        quint32 expiryDate = 0;
        quint8 cardType = 0;
        quint8 issuingMemberState = 0;
        QByteArray cardNumber;
        int lastVehicleUse = -1;
        QByteArray lastVehicleRegistration;
    };

    // Gives the current local date and time; replaced in tests.
    using Clock = std::function<QDateTime()>;

    // With a PC/SC reader of its own.
    ExternalCardAuth();
    // With the caller's reader, which must outlive this object.
    explicit ExternalCardAuth(CardReader& reader);
    ~ExternalCardAuth();
    ExternalCardAuth(const ExternalCardAuth&) = delete;
    ExternalCardAuth& operator=(const ExternalCardAuth&) = delete;

    bool readForAuth(const QString& readerName, const QByteArray& pin, QString* error);
    void disconnect();

    bool authenticate(protocol::TachographClient& client, QString* error);
    bool eject(protocol::TachographClient& client, QString* error);
    bool sendNkmCommand(protocol::TachographClient& client, quint8 command,
                        const QByteArray& payload, quint8& status, QByteArray& reply,
                        QString* error);
    // The same command with the kind of its failure: Cancelled for a stop,
    // Timeout, Negative for a refusal, Protocol for an answer out of shape.
    protocol::LinkResult nkmCommand(protocol::TachographClient& client, quint8 command,
                                    const QByteArray& payload, quint8& status, QByteArray& reply);

    QByteArray serializeFullCardNumber() const;
    QByteArray serializeEnteringRecord() const;
    QByteArray serializeTakingRecord() const;

    static quint32 readBigEndian32(const QByteArray& bytes, int offset);
    static void appendBigEndian32(QByteArray& bytes, quint32 value);

    const CardData& cardData() const { return card; }
    quint8 state() const { return nkmState; }
    bool isConnected() const { return connected; }
    // The card refused the PIN (63Cx or 6983): this object presents no PIN
    // again, so a second reading attempt cannot cost the card a try.
    bool pinRejected() const { return pinRefused; }
    // Ends waits for pending crypto-module answers as soon as it is true.
    void setStopFlag(const std::atomic<bool>* stop) { stopFlag = stop; }
    void setClock(Clock clock);
    // Bound on the whole wait while the tachograph keeps asking for more time
    // (7F 01 78) on one crypto-module command; 30 s unless set.
    void setPendingDeadline(int milliseconds);

private:
    bool readFile(quint16 fileId, int length, QByteArray& data, QString* error);
    bool readCardFiles(QString* error);
    bool fail(QString* error, const QString& message) const;
    bool runAuthentication(protocol::TachographClient& client, bool& entered, QString* error);
    bool readState(protocol::TachographClient& client, QString* error);
    bool setKey(const QByteArray& key) const;
    QByteArray buildEnteringRecord(const QDateTime& now) const;

    std::unique_ptr<PcscCardReader> ownReader;
    CardReader& reader;
    CardData card;
    QByteArray pinBlock;
    QByteArray nkmKeyIdentifier;
    QByteArray caKeyIdentifier;
    QByteArray previousCaKeyIdentifier;
    QByteArray nkmCaCertificate;
    QByteArray nkmCertificate;
    quint8 nkmState = 0;
    bool connected = false;
    bool applicationSelected = false;
    quint16 currentFileId = 0;

    bool pinRefused = false;
    QString pinRefusal;
    bool withdrawPending = false;
    int pendingDeadlineMs = 30000;
    const std::atomic<bool>* stopFlag = nullptr;
    Clock clock;
};

} // namespace ovrant::cards
