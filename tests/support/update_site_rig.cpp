/*
 * Provides a local HTTPS site and the signatures to test downloads against, with openssl and gpg
 * run as child processes. TestCertificates makes the files first; HttpsTestServer takes the server
 * certificate and key from it, and TrustingNetwork the authority. Each connection passes through
 * serve(), which records the request, looks its path up among the stored responses and closes
 * after answering. TestSigner works apart from these and sends each gpg call through one helper
 * that selects its private home. Constructors do not throw on a failed tool, so check isValid()
 * before use.
 */
#include "update_site_rig.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QSslSocket>

namespace ovrant::test {

namespace {

// Runs a program to its end, waiting at most 10 s for the start and 60 s for the finish. Any
// failure, a non-zero exit code included, returns false with a text in error, which must not be
// null. An empty environment means the child inherits the test's own.
bool run(const QString& program, const QStringList& arguments, const QString& folder,
         QString* error, const QProcessEnvironment& environment = {}, const QByteArray& input = {},
         QByteArray* output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.write(input);
    // Closing the channel gives the child end of file; a gpg that reads its data from standard
    // input would otherwise wait for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

// An unreadable file gives empty bytes, which later show up as a null certificate or key.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::TestCertificates()
{
    const QString d = m_dir.path();
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0) {
        m_error = QStringLiteral("server.ext");
        return;
    }
    // Closing flushes the extensions to disk before openssl reads them.
    ext.close();
    const QString openssl = QStringLiteral("openssl");
    // The order matters: the authority first, then the server's key and request, then the
    // certificate signed from both. The first step that fails skips the rest and leaves its
    // message in m_error.
    if (!run(openssl,
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
              "ca.pem", "-days", "2", "-subj", "/CN=Ovrant test CA"},
             d, &m_error) ||
        !run(openssl,
             {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
              "-subj", "/CN=127.0.0.1"},
             d, &m_error) ||
        !run(openssl,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
             d, &m_error)) {
        return;
    }
    m_ca = QSslCertificate(readAll(m_dir.filePath(QStringLiteral("ca.pem"))));
    m_server = QSslCertificate(readAll(m_dir.filePath(QStringLiteral("server.pem"))));
    m_key = QSslKey(readAll(m_dir.filePath(QStringLiteral("server.key"))), QSsl::Rsa);
    m_valid = !m_ca.isNull() && !m_server.isNull() && !m_key.isNull();
    if (!m_valid) {
        m_error = QStringLiteral("certificates do not load");
    }
}

TrustingNetwork::TrustingNetwork(const QSslCertificate& ca, QObject* parent)
    : QNetworkAccessManager(parent), m_ca(ca)
{
    // Keeps loopback requests off any proxy configured for the application or system.
    setProxy(QNetworkProxy::NoProxy);
}

QNetworkReply* TrustingNetwork::createRequest(Operation op, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    // The request arrives const, so the TLS settings go into a copy.
    QNetworkRequest own(request);
    QSslConfiguration ssl = own.sslConfiguration();
    // Replaces the list of authorities instead of adding to it, so a certificate from a public
    // authority is refused here.
    ssl.setCaCertificates({m_ca});
    own.setSslConfiguration(ssl);
    // The server writes plain HTTP/1.1 text, so HTTP/2 must not be negotiated.
    own.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return QNetworkAccessManager::createRequest(op, own, outgoingData);
}

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates, QObject* parent)
    : QObject(parent)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificates.serverCertificate());
    ssl.setPrivateKey(certificates.serverKey());
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied. The cast
        // holds because QSslServer queues QSslSocket objects.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            serve(static_cast<QSslSocket*>(socket));
        }
    });
}

bool HttpsTestServer::listen()
{
    // Port 0 lets the system pick a free port, so port() and base() are meaningful only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpsTestServer::base() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

void HttpsTestServer::setResponse(const QString& path, const TestResponse& response)
{
    m_responses.insert(path, response);
}

void HttpsTestServer::setBody(const QString& path, const QByteArray& body)
{
    TestResponse response;
    response.body = body;
    setResponse(path, response);
}

bool HttpsTestServer::wasRequested(const QString& path) const
{
    for (const TestRequest& request : m_requests) {
        if (request.path == path) {
            return true;
        }
    }
    return false;
}

void HttpsTestServer::serve(QSslSocket* socket)
{
    socket->setParent(this);
    // Lives on the heap because the head may arrive over several readyRead signals, long after
    // serve() has returned; it is freed with the socket.
    auto* buffer = new QByteArray;
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        // "GET /a/b HTTP/1.1" splits into three parts, and part 1 is the path "/a/b". value()
        // yields an empty path for a malformed line instead of asserting.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        TestRequest request;
        request.path = QString::fromLatin1(requestLine.value(1));
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:")) {
                // 11 is the length of "user-agent:"; the trim also removes the carriage return
                // left by splitting at the line feed.
                request.userAgent = line.mid(11).trimmed();
            }
        }
        m_requests.append(request);
        // The path is matched exactly as sent, query string included, so "/a?x=1" does not find a
        // response stored for "/a".
        const auto found = m_responses.constFind(request.path);
        TestResponse response;
        if (found == m_responses.constEnd()) {
            response.status = 404;
            response.body = "not found";
        } else {
            response = *found;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                          (response.status < 400 ? " OK" : " Error") + "\r\n";
        // The length is that of the whole body even when closeAfter cuts it: with 1000 bytes and
        // closeAfter 100, the client is promised 1000, gets 100 and sees the transfer break off.
        if (response.announceLength) {
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        head += "Connection: close\r\n";
        for (const auto& header : response.headers) {
            head += header.first + ": " + header.second + "\r\n";
        }
        head += "\r\n";
        socket->write(head);
        socket->write(response.closeAfter >= 0 ? response.body.left(response.closeAfter)
                                               : response.body);
        // Writes are only queued, so the connection is closed once nothing is left to send.
        connect(socket, &QIODevice::bytesWritten, socket, [socket](qint64) {
            if (socket->bytesToWrite() == 0) {
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    });
}

TestSigner::TestSigner()
{
    m_home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(m_home);
    // gpg warns about a home folder that others can access.
    QFile::setPermissions(m_home,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_keyring = m_dir.filePath(QStringLiteral("keyring.gpg"));
    QByteArray exported;
    // Both keys stay in the home so that either can sign, but only the first is exported to the
    // keyring. A signature by the other is therefore well formed yet unknown to a verifier using
    // that keyring.
    if (!gpg({"--quick-gen-key", "Ovrant Test <test@example.invalid>", "ed25519", "sign", "never"},
             {}, nullptr) ||
        !gpg({"--quick-gen-key", "Other Test <other@example.invalid>", "ed25519", "sign", "never"},
             {}, nullptr) ||
        !gpg({"--export", "test@example.invalid"}, {}, &exported) || exported.isEmpty()) {
        return;
    }
    QFile ring(m_keyring);
    m_valid = ring.open(QIODevice::WriteOnly) && ring.write(exported) == exported.size();
}

TestSigner::~TestSigner()
{
    // Runs before m_dir is destroyed, so the agent is stopped while its home still exists. A
    // failure here is ignored.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), m_home);
    QString ignored;
    run(QStringLiteral("gpgconf"), {"--kill", "all"}, m_dir.path(), &ignored, environment);
}

bool TestSigner::gpg(const QStringList& arguments, const QByteArray& input,
                     QByteArray* output) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), m_home);
    // Batch mode and loopback pinentry keep gpg from opening a prompt that would stall the test.
    QStringList all{"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", ""};
    all += arguments;
    QString error;
    const bool ok =
        run(QStringLiteral("gpg"), all, m_dir.path(), &error, environment, input, output);
    if (!ok) {
        // The signing methods are const, yet error() should tell why one failed. A later success
        // does not clear the text.
        const_cast<TestSigner*>(this)->m_error = error;
    }
    return ok;
}

QByteArray TestSigner::signAs(const QString& user, const QStringList& mode,
                              const QByteArray& data) const
{
    QByteArray output;
    QStringList arguments{"--local-user", user};
    arguments += mode;
    // Empty bytes mean that gpg failed; error() then holds its message.
    return gpg(arguments, data, &output) ? output : QByteArray();
}

QByteArray TestSigner::sign(const QByteArray& data) const
{
    return signAs(QStringLiteral("test@example.invalid"), {"--detach-sign"}, data);
}

QByteArray TestSigner::signWithOtherKey(const QByteArray& data) const
{
    return signAs(QStringLiteral("other@example.invalid"), {"--detach-sign"}, data);
}

QByteArray TestSigner::signAttached(const QByteArray& data) const
{
    return signAs(QStringLiteral("test@example.invalid"), {"--sign"}, data);
}

} // namespace ovrant::test
