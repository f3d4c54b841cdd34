#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace ovrant::updates {

// Makes the network access object of the update services; tests hand one that
// trusts their own certificate authority. The default is Qt's own, with the
// system's certificates.
using NetworkFactory = std::function<QNetworkAccessManager*(QObject* parent)>;
QNetworkAccessManager* defaultNetwork(QObject* parent);

// Why a fetch failed. Stopped: abort() was called.
enum class FetchFailure { None, OffSite, Network, Tls, TooLarge, Timeout, Stopped };

struct FetchLimits {
    int timeoutMs = 15000;
    // Bytes at most, announced or received; 0: no bound.
    qint64 maxBytes = 0;
    QByteArray userAgent;
    // What a fetch refused for its size says; empty: "файл больше N байт".
    QString tooLargeText;
};

struct FetchResult {
    FetchFailure failure = FetchFailure::None;
    QByteArray body;
    // Russian, empty on success; Qt's own text goes to the log.
    QString error;
    // The address the body came from, after redirects.
    QUrl url;
};

// The cause of a failed request in Russian, by the network's error kind;
// Qt's own text (`detail`) goes to the log entry of the same failure.
QString networkFailureText(QNetworkReply::NetworkError error, const QString& detail);

// One GET from the update site, the body held in memory. Only https on the
// site's host is fetched, and a redirect is followed only to such an address;
// certificate errors end the fetch (they are never ignored). Lives on the
// thread that made it; its signals come there.
class UpdateFetch : public QObject {
    Q_OBJECT

public:
    UpdateFetch(QNetworkAccessManager* network, const QUrl& url, const QUrl& base,
                const FetchLimits& limits, QObject* parent = nullptr);
    ~UpdateFetch() override;

    QUrl url() const { return m_url; }
    // Ends the fetch; finished() follows with Stopped unless it already came.
    void abort();

signals:
    void progress(qint64 received, qint64 total);
    // Once; the object may be deleted from the handler with deleteLater().
    void finished(const ovrant::updates::FetchResult& result);

private:
    void fail(FetchFailure failure, const QString& error);
    QString tooLargeText() const;
    void onReadyRead();
    void onFinished();
    void finish(FetchResult result);

    QUrl m_url;
    QUrl m_base;
    FetchLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer = nullptr;
    QByteArray m_body;
    FetchFailure m_failure = FetchFailure::None;
    QString m_error;
    bool m_done = false;
};

} // namespace ovrant::updates
