/*
 * Carries out one GET and turns its ending into a single finished() signal. The constructor
 * refuses an address off the site, or starts the request together with a timer and the reply's
 * handlers. Data gathers in m_body while the size limit is tested against the announced length,
 * the progress total and the bytes received. fail() records a cause and aborts the reply; the
 * reply then finishes, and onFinished() builds the result from the recorded cause, or from the
 * reply's own error when there is none, and passes it to finish().
 */
#include "updates/update_fetch.h"

#include "logging/application_logger.h"
#include "updates/update_site.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

namespace ovrant::updates {

QNetworkAccessManager* defaultNetwork(QObject* parent)
{
    return new QNetworkAccessManager(parent);
}

// Each call writes a log entry, so a failure should pass through here once; onFinished() keeps to
// this by not asking again for a certificate error whose text is already set.
QString networkFailureText(QNetworkReply::NetworkError error, const QString& detail)
{
    QString text;
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        text = QStringLiteral("сервер обновлений не найден; проверьте подключение к интернету");
        break;
    case QNetworkReply::ConnectionRefusedError:
        text = QStringLiteral("сервер обновлений отказал в соединении");
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = QStringLiteral("сервер обновлений прервал соединение");
        break;
    case QNetworkReply::TimeoutError:
        text = QStringLiteral("сервер обновлений не ответил вовремя");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        text = QStringLiteral("не удалось установить защищённое соединение с сервером обновлений");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        text = QStringLiteral("сеть недоступна; проверьте подключение к интернету");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        text = QStringLiteral("прокси-сервер не пропустил запрос");
        break;
    case QNetworkReply::ContentNotFoundError:
        text = QStringLiteral("файл на сервере обновлений не найден");
        break;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        text = QStringLiteral("сервер обновлений отказал в доступе");
        break;
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        text = QStringLiteral("ошибка на сервере обновлений; повторите позже");
        break;
    // Other kinds, such as too many redirects, share this general text; the error number in the
    // log entry tells them apart.
    default:
        text = QStringLiteral("ошибка сети");
        break;
    }
    logging::ApplicationLogger::write(
        logging::Level::Warning, QStringLiteral("updates"), text,
        QStringLiteral("network; error=%1; text=%2").arg(int(error)).arg(detail));
    return text;
}

UpdateFetch::UpdateFetch(QNetworkAccessManager* network, const QUrl& url, const QUrl& base,
                         const FetchLimits& limits, QObject* parent)
    : QObject(parent), m_url(url), m_base(base), m_limits(limits)
{
    if (!isOnSite(url, base)) {
        m_failure = FetchFailure::OffSite;
        m_error = QStringLiteral("адрес вне сайта обновлений: %1").arg(url.toDisplayString());
        // Put off to the event loop, because nobody can be connected to finished() while the
        // constructor runs. With `this` as context the call is dropped if the object is deleted
        // first.
        QTimer::singleShot(0, this, [this] { finish({m_failure, {}, m_error, m_url}); });
        return;
    }
    QNetworkRequest request(url);
    // Under this policy a redirect waits until redirectAllowed() is emitted, which the handler
    // below does only for an address on the site.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (!limits.userAgent.isEmpty()) {
        request.setHeader(QNetworkRequest::UserAgentHeader, limits.userAgent);
    }
    m_reply = network->get(request);
    // As a child of the reply the timer goes when the reply does, so m_timer may be used only
    // while m_reply is set.
    m_timer = new QTimer(m_reply);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(FetchFailure::Timeout, QStringLiteral("время ожидания истекло")); });
    // Started once and not renewed when data arrives: the limit covers the whole fetch, redirects
    // included. With the default 15000 a body still arriving after 15 seconds ends as Timeout.
    m_timer->start(limits.timeoutMs);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // Completes a relative target and leaves an absolute one as it is, so the test sees a full
        // address.
        const QUrl next = m_reply->url().resolved(target);
        if (!isOnSite(next, m_base)) {
            fail(FetchFailure::OffSite, QStringLiteral("перенаправление вне сайта обновлений: %1")
                                            .arg(next.toDisplayString()));
            return;
        }
        emit m_reply->redirectAllowed();
    });
    // The cause is stored directly, without fail(), since the reply ends by itself. The
    // certificate texts are logged here, where the list of errors is at hand.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors) {
            texts << e.errorString();
        }
        // Not ignored: the reply ends with its handshake error.
        m_failure = FetchFailure::Tls;
        m_error = networkFailureText(QNetworkReply::SslHandshakeFailedError,
                                     texts.join(QStringLiteral("; ")));
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // Without a Content-Length header this is 0 and passes; the count of received bytes then
        // enforces the limit.
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (m_limits.maxBytes > 0 && announced > m_limits.maxBytes) {
            fail(FetchFailure::TooLarge, tooLargeText());
        }
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_done) {
            return;
        }
        // An unknown total is -1, which passes this test and is handed on to progress() as it is.
        if (m_limits.maxBytes > 0 && total > m_limits.maxBytes) {
            fail(FetchFailure::TooLarge, tooLargeText());
            return;
        }
        emit progress(received, total);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateFetch::onFinished);
}

UpdateFetch::~UpdateFetch()
{
    if (m_reply) {
        // Disconnected before the abort, which would otherwise bring finished() into an object
        // being destroyed. Deleting a running fetch therefore emits no result.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString UpdateFetch::tooLargeText() const
{
    return m_limits.tooLargeText.isEmpty()
               ? QStringLiteral("файл больше %1 байт").arg(m_limits.maxBytes)
               : m_limits.tooLargeText;
}

void UpdateFetch::abort()
{
    fail(FetchFailure::Stopped, QStringLiteral("загрузка прервана"));
}

// The first of the four causes listed here stays, so signals raised by the abort cannot replace
// it.
void UpdateFetch::fail(FetchFailure failure, const QString& error)
{
    if (m_done || m_failure == FetchFailure::OffSite || m_failure == FetchFailure::TooLarge ||
        m_failure == FetchFailure::Timeout || m_failure == FetchFailure::Stopped) {
        return;
    }
    // Set before the abort, because abort() can run onFinished() before it returns, and that reads
    // the cause and clears m_reply. Callers should not use m_reply after fail().
    m_failure = failure;
    m_error = error;
    if (m_reply) {
        m_reply->abort();
    }
}

void UpdateFetch::onReadyRead()
{
    if (m_done || !m_reply) {
        return;
    }
    m_body += m_reply->readAll();
    // Tested after each portion, so memory use passes the limit by no more than one portion. With
    // maxBytes 65536 a body of 65536 bytes is accepted and one of 65537 refused.
    if (m_limits.maxBytes > 0 && m_body.size() > m_limits.maxBytes) {
        fail(FetchFailure::TooLarge, tooLargeText());
    }
}

void UpdateFetch::onFinished()
{
    if (!m_reply) {
        return;
    }
    m_timer->stop();
    FetchResult result;
    result.url = m_reply->url();
    if (m_failure == FetchFailure::None && m_reply->error() == QNetworkReply::NoError) {
        // Takes what is left in the reply since the last readyRead(), which is why the limit is
        // tested once more.
        m_body += m_reply->readAll();
        if (m_limits.maxBytes > 0 && m_body.size() > m_limits.maxBytes) {
            m_failure = FetchFailure::TooLarge;
            m_error = tooLargeText();
        }
    }
    // The reply's error counts only when no cause is recorded: an aborted reply reports a
    // cancelled operation, which would hide a Timeout or TooLarge.
    if (m_failure == FetchFailure::None && m_reply->error() != QNetworkReply::NoError) {
        m_failure = m_reply->error() == QNetworkReply::SslHandshakeFailedError
                        ? FetchFailure::Tls
                        : FetchFailure::Network;
        m_error = networkFailureText(m_reply->error(), m_reply->errorString());
    } else if (m_failure == FetchFailure::Tls && m_error.isEmpty()) {
        m_error =
            networkFailureText(QNetworkReply::SslHandshakeFailedError, m_reply->errorString());
    }
    result.failure = m_failure;
    result.error = m_error;
    // A failed fetch hands over no partial body.
    if (m_failure == FetchFailure::None) {
        result.body = m_body;
    }
    // The reply is let go before finished() is emitted, so a handler that deletes or aborts this
    // object finds no reply to act on.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    finish(std::move(result));
}

void UpdateFetch::finish(FetchResult result)
{
    if (m_done) {
        return;
    }
    // Set before the signal, so an abort() from a handler does nothing. The emit comes last and no
    // member is touched after it.
    m_done = true;
    m_body.clear();
    emit finished(result);
}

} // namespace ovrant::updates
