/*
 * Fetches pages from a local HTTPS server and checks what each outcome leaves behind: the kind of
 * failure, the body and the text for the user. The certificates, the server and a network object
 * that accepts the test authority are built once and shared by the tests. A test that fetches
 * first registers an answer under paths of its own, then goes through fetch(), which turns the
 * finished signal into a return value. Where an address has to be refused, the server's record of
 * requests is checked too, since a failure result alone would not show that nothing was asked. The
 * last test calls the text function directly, without a server.
 */
#include "logging/application_logger.h"
#include "test_main.h"
#include "update_site_rig.h"
#include "updates/update_fetch.h"
#include "updates/update_site.h"
#include "user_text_checks.h"

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <optional>

using namespace ovrant::updates;
using ovrant::test::HttpsTestServer;
using ovrant::test::TestCertificates;
using ovrant::test::TestResponse;
using ovrant::test::TrustingNetwork;

class TestUpdateFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fetchesFromTheSite();
    void untrustedCertificateFails();
    void offSiteAddressIsNotAsked();
    void redirect_data();
    void redirect();
    void sizeBound_data();
    void sizeBound();
    void serverClosingMidBodyFails();
    void networkFailureReadsAsItsKind_data();
    void networkFailureReadsAsItsKind();

private:
    // Removed when the test object is destroyed, which comes after cleanupTestCase() has shut the
    // logger down, so the logger does not lose its folder while it is running.
    QTemporaryDir m_logDir;
    FetchResult fetch(QNetworkAccessManager* network, const QString& path,
                      const FetchLimits& limits = {}, const QUrl& url = {});

    TestCertificates* m_certificates = nullptr;
    HttpsTestServer* m_server = nullptr;
    TrustingNetwork* m_network = nullptr;
};

void TestUpdateFetch::initTestCase()
{
    // Starts before anything else so that failures met by the tests can be logged; the last test
    // reads its entries back from the log.
    ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true);
    m_certificates = new TestCertificates;
    if (!m_certificates->isValid()) {
        OVRANT_RIG_UNAVAILABLE(QStringLiteral("openssl cannot make the test certificates: ") +
                               m_certificates->error());
    }
    m_server = new HttpsTestServer(*m_certificates, this);
    QVERIFY(m_server->listen());
    m_network = new TrustingNetwork(m_certificates->ca(), this);
}

void TestUpdateFetch::cleanupTestCase()
{
    ovrant::logging::ApplicationLogger::shutdown();
    // The server was built from the certificates, so it goes first. If the setup stopped early a
    // pointer can still be null, and delete then does nothing.
    delete m_server;
    delete m_certificates;
}

// Runs one request to its end and returns the result. A valid url takes precedence over path,
// which is otherwise joined to the server's base; the off-site test relies on this and passes an
// empty path.
FetchResult TestUpdateFetch::fetch(QNetworkAccessManager* network, const QString& path,
                                   const FetchLimits& limits, const QUrl& url)
{
    const QUrl target = url.isValid() ? url : siteUrl(m_server->base(), path);
    UpdateFetch request(network, target, m_server->base(), limits);
    std::optional<FetchResult> result;
    // The connection is made after the constructor has run, so a result emitted from inside the
    // constructor would be missed and the wait below would run out.
    connect(&request, &UpdateFetch::finished, this,
            [&result](const FetchResult& r) { result = r; });
    // qWaitFor() keeps processing events while it waits, which the signals of the request need in
    // order to arrive. The optional stays empty until then, so even a failed result counts as an
    // answer.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000)) {
        // The words "test wait" mark a result made up here, after 20 seconds without a finished
        // signal.
        return {FetchFailure::Timeout, {}, QStringLiteral("test wait"), {}};
    }
    return *result;
}

void TestUpdateFetch::fetchesFromTheSite()
{
    m_server->setBody(QStringLiteral("/page"), "hello");
    FetchLimits limits;
    limits.userAgent = "Ovrant/1.2.3.4";
    const FetchResult result = fetch(m_network, QStringLiteral("/page"), limits);
    QCOMPARE(int(result.failure), int(FetchFailure::None));
    QCOMPARE(result.body, QByteArray("hello"));
    // constLast() is the newest request the server saw, so this has to be read before another
    // fetch is made.
    QCOMPARE(m_server->requests().constLast().userAgent, QByteArray("Ovrant/1.2.3.4"));
}

void TestUpdateFetch::untrustedCertificateFails()
{
    // Qt's own network trusts only the system's authorities, not the test's.
    m_server->setBody(QStringLiteral("/tls"), "secret");
    QNetworkAccessManager plain;
    // A proxy set on the machine could otherwise turn the certificate failure into one of another
    // kind.
    plain.setProxy(QNetworkProxy::NoProxy);
    const FetchResult result = fetch(&plain, QStringLiteral("/tls"));
    QCOMPARE(int(result.failure), int(FetchFailure::Tls));
    QVERIFY(result.body.isEmpty());
    // Qt's English words are the log's.
    QCOMPARE(result.error,
             QStringLiteral("не удалось установить защищённое соединение с сервером обновлений"));
    // The handshake comes before the HTTP request, so a rejected certificate must leave no trace
    // of the path on the server.
    QVERIFY(!m_server->wasRequested(QStringLiteral("/tls")));
}

void TestUpdateFetch::offSiteAddressIsNotAsked()
{
    m_server->setBody(QStringLiteral("/off"), "x");
    QUrl other = siteUrl(m_server->base(), QStringLiteral("/off"));
    // Only the host name changes; port and path stay those of the registered page. The refusal
    // therefore has to come from comparing names, even though localhost normally means the same
    // machine.
    other.setHost(QStringLiteral("localhost"));
    const FetchResult result = fetch(m_network, {}, {}, other);
    QCOMPARE(int(result.failure), int(FetchFailure::OffSite));
    QVERIFY(!m_server->wasRequested(QStringLiteral("/off")));
}

void TestUpdateFetch::redirect_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("followed");
    QTest::newRow("same host") << "127.0.0.1"
                               << "https" << true;
    QTest::newRow("other host") << "localhost"
                                << "https" << false;
    QTest::newRow("plain http") << "127.0.0.1"
                                << "http" << false;
}

void TestUpdateFetch::redirect()
{
    QFETCH(QString, host);
    QFETCH(QString, scheme);
    QFETCH(bool, followed);
    // The row name becomes part of both paths, as in /moved-same-host and /target-same-host. Rows
    // thus cannot answer for each other when the server is asked whether a target was requested.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString target = QStringLiteral("/target-") + tag;
    m_server->setBody(target, "moved body");
    // Host and scheme are replaced while the port is kept, so the "plain http" row differs from
    // the followed one in its scheme alone.
    QUrl location = siteUrl(m_server->base(), target);
    location.setHost(host);
    location.setScheme(scheme);
    TestResponse moved;
    moved.status = 302;
    moved.headers = {{"Location", location.toEncoded()}};
    m_server->setResponse(QStringLiteral("/moved-") + tag, moved);
    const FetchResult result = fetch(m_network, QStringLiteral("/moved-") + tag);
    // Checked before the result: a refused redirect must not be contacted at all, which is
    // stricter than dropping its body afterwards.
    QCOMPARE(m_server->wasRequested(target), followed);
    if (followed) {
        QCOMPARE(int(result.failure), int(FetchFailure::None));
        QCOMPARE(result.body, QByteArray("moved body"));
    } else {
        QCOMPARE(int(result.failure), int(FetchFailure::OffSite));
        QVERIFY(result.body.isEmpty());
    }
}

void TestUpdateFetch::sizeBound_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("fits");
    // The bound is inclusive: with maxBytes at 4096, a body of 4096 bytes passes and one of 4097
    // fails.
    QTest::newRow("at the bound") << 4096 << true << true;
    QTest::newRow("one over") << 4097 << true << false;
    // Without a Content-Length the cut is made while receiving.
    QTest::newRow("unannounced at the bound") << 4096 << false << true;
    QTest::newRow("unannounced one over") << 4097 << false << false;
    // This is 3145728 bytes, 768 times the bound, so the limit is also tried on a body far larger
    // than the allowance.
    QTest::newRow("unannounced far over") << 3 * 1024 * 1024 << false << false;
}

void TestUpdateFetch::sizeBound()
{
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, fits);
    // Size and flag together give each row its own path, for example /sized-4096-1 and
    // /sized-4096-0 for the two rows at the bound.
    const QString path = QStringLiteral("/sized-%1-%2").arg(size).arg(announced);
    TestResponse response;
    response.body = QByteArray(size, 'a');
    response.announceLength = announced;
    m_server->setResponse(path, response);
    FetchLimits limits;
    limits.maxBytes = 4096;
    limits.tooLargeText = QStringLiteral("страница слишком велика");
    const FetchResult result = fetch(m_network, path, limits);
    QCOMPARE(int(result.failure), int(fits ? FetchFailure::None : FetchFailure::TooLarge));
    // A body over the bound is dropped whole; the first 4096 bytes are not handed back as if they
    // were the page.
    QCOMPARE(result.body.size(), fits ? size : 0);
    QCOMPARE(result.error, fits ? QString() : QStringLiteral("страница слишком велика"));
}

void TestUpdateFetch::serverClosingMidBodyFails()
{
    TestResponse cut;
    cut.body = QByteArray(100000, 'b');
    // The connection ends long before the 100000 bytes are through. What did arrive must not be
    // returned as a body.
    cut.closeAfter = 1000;
    m_server->setResponse(QStringLiteral("/cut"), cut);
    const FetchResult result = fetch(m_network, QStringLiteral("/cut"));
    QCOMPARE(int(result.failure), int(FetchFailure::Network));
    QVERIFY(result.body.isEmpty());
    QCOMPARE(result.error, QStringLiteral("сервер обновлений прервал соединение"));
}

// Each kind of network failure reads as its cause in Russian; Qt's English
// text is in the log entry of the same failure.
void TestUpdateFetch::networkFailureReadsAsItsKind_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no such host")
        << int(QNetworkReply::HostNotFoundError)
        << "сервер обновлений не найден; проверьте подключение к интернету";
    QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError)
                             << "сервер обновлений отказал в соединении";
    QTest::newRow("no network") << int(QNetworkReply::TemporaryNetworkFailureError)
                                << "сеть недоступна; проверьте подключение к интернету";
    QTest::newRow("proxy") << int(QNetworkReply::ProxyNotFoundError)
                           << "прокси-сервер не пропустил запрос";
    QTest::newRow("404") << int(QNetworkReply::ContentNotFoundError)
                         << "файл на сервере обновлений не найден";
    QTest::newRow("503") << int(QNetworkReply::ServiceUnavailableError)
                         << "ошибка на сервере обновлений; повторите позже";
    // Stands for the kinds without a wording of their own, which fall back to the general text.
    QTest::newRow("anything else") << int(QNetworkReply::ProtocolFailure) << "ошибка сети";
}

void TestUpdateFetch::networkFailureReadsAsItsKind()
{
    QFETCH(int, error);
    QFETCH(QString, shown);
    // The number differs from row to row, so the log check below looks for the detail of this very
    // call. The detail is also in English, which lets the Latin-word check notice if it leaks into
    // the shown text.
    const QString detail = QStringLiteral("Host updates.example not found %1").arg(error);
    const QString text = networkFailureText(QNetworkReply::NetworkError(error), detail);
    QCOMPARE(text, shown);
    QVERIFY2(ovrant::test::latinWords(text).isEmpty(), qPrintable(text));
    QVERIFY(ovrant::test::currentLogText().contains(detail));
}

OVRANT_TEST_MAIN(TestUpdateFetch)
#include "tst_update_fetch.moc"
