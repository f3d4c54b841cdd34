#pragma once

// The maker's site on the loopback: an HTTPS server whose certificate comes
// from a certificate authority made by openssl for the test, a network access
// object that trusts that authority only, and OpenPGP keys made by gpg in a
// temporary home (the gpg-agent it starts is ended with the rig).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace ovrant::test {

// A CA and a server certificate for 127.0.0.1, made at test time.
class TestCertificates {
public:
    TestCertificates();
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    QSslCertificate ca() const { return m_ca; }
    QSslCertificate serverCertificate() const { return m_server; }
    QSslKey serverKey() const { return m_key; }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
    QSslCertificate m_ca;
    QSslCertificate m_server;
    QSslKey m_key;
};

// Trusts only the given authority (besides nothing else), no proxy, HTTP/1.1.
class TrustingNetwork : public QNetworkAccessManager {
public:
    TrustingNetwork(const QSslCertificate& ca, QObject* parent);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    QSslCertificate m_ca;
};

// An answer of the server for one path.
struct TestResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Announces the whole body, sends only this many bytes and closes (-1: all).
    qint64 closeAfter = -1;
    // false: no Content-Length; the body ends when the server closes.
    bool announceLength = true;
};

struct TestRequest {
    QString path;
    QByteArray userAgent;
};

class HttpsTestServer : public QObject {
public:
    explicit HttpsTestServer(const TestCertificates& certificates, QObject* parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // https://127.0.0.1:<port>
    QUrl base() const;
    void setResponse(const QString& path, const TestResponse& response);
    void setBody(const QString& path, const QByteArray& body);
    QList<TestRequest> requests() const { return m_requests; }
    bool wasRequested(const QString& path) const;

private:
    void serve(QSslSocket* socket);

    QSslServer m_server;
    QHash<QString, TestResponse> m_responses;
    QList<TestRequest> m_requests;
};

// gpg in its own temporary home: one key whose public part is the keyring,
// one other key that the keyring does not hold.
class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    // Binary keyring with the trusted key's public part.
    QString keyringPath() const { return m_keyring; }
    QByteArray sign(const QByteArray& data) const;
    QByteArray signWithOtherKey(const QByteArray& data) const;
    // A signed message with the data inside (not a detached signature).
    QByteArray signAttached(const QByteArray& data) const;

private:
    bool gpg(const QStringList& arguments, const QByteArray& input, QByteArray* output) const;
    QByteArray signAs(const QString& user, const QStringList& mode, const QByteArray& data) const;

    QTemporaryDir m_dir;
    QString m_home;
    QString m_keyring;
    bool m_valid = false;
    QString m_error;
};

} // namespace ovrant::test
