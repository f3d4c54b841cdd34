/*
 * Checks that a detached signature is accepted only for a key in the given keyring and for exactly
 * the signed bytes. One signer, created before the first case and deleted after the last, supplies
 * the keyring and the signatures to both tests. The table pairs data with a signature, and the
 * test compares the verdict and the error text of each pair.
 */
#include "test_main.h"
#include "update_site_rig.h"
#include "updates/signature_check.h"

using namespace ovrant::updates;

class TestSignatureCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verdict_data();
    void verdict();
    void missingKeyringRefuses();

private:
    // verdict_data() already signs with it, so it has to be ready before any table is built; Qt
    // Test runs initTestCase() first.
    ovrant::test::TestSigner* m_signer = nullptr;
};

void TestSignatureCheck::initTestCase()
{
    m_signer = new ovrant::test::TestSigner;
    if (!m_signer->isValid()) {
        OVRANT_RIG_UNAVAILABLE(QStringLiteral("gpg cannot make test keys: ") + m_signer->error());
    }
}

void TestSignatureCheck::cleanupTestCase()
{
    // Ends the gpg-agent of the temporary home.
    delete m_signer;
    m_signer = nullptr;
}

void TestSignatureCheck::verdict_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("good");
    const QByteArray image(4096, '\x5a');
    // The write below detaches this copy, so image stays unchanged and the two differ at index 100
    // alone.
    QByteArray other = image;
    other[100] = 'x';
    QTest::newRow("good") << image << m_signer->sign(image) << true;
    QTest::newRow("unknown key") << image << m_signer->signWithOtherKey(image) << false;
    QTest::newRow("other bytes") << other << m_signer->sign(image) << false;
    QTest::newRow("not detached") << image << m_signer->signAttached(image) << false;
    QTest::newRow("none") << image << QByteArray() << false;
    QTest::newRow("garbage") << image << QByteArray("not a signature") << false;
}

void TestSignatureCheck::verdict()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(bool, good);
    QString error;
    // The text is checked with the verdict: a missing signature has its own wording, while the
    // other refusals share one.
    QCOMPARE(verifyDetachedSignature(m_signer->keyringPath(), data, signature, &error), good);
    // gpgv's English diagnostics are never the user's text.
    QCOMPARE(error, good                  ? QString()
                    : signature.isEmpty() ? QStringLiteral("нет подписи")
                                          : QStringLiteral("подпись не подтверждена"));
}

void TestSignatureCheck::missingKeyringRefuses()
{
    const QByteArray image("image");
    QString error;
    // The signature does belong to this image, so the keyring path alone has to cause the refusal.
    QVERIFY(!verifyDetachedSignature(QStringLiteral("/nonexistent/ring.gpg"), image,
                                     m_signer->sign(image), &error));
    QVERIFY(error.contains(QLatin1String("/nonexistent/ring.gpg")));
    // A bare name would be looked up in ~/.gnupg: only absolute paths count.
    QVERIFY(!verifyDetachedSignature(QStringLiteral("keyring.gpg"), image, m_signer->sign(image),
                                     &error));
}

OVRANT_TEST_MAIN(TestSignatureCheck)
#include "tst_signature_check.moc"
