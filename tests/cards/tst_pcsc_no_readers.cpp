/*
 * Checks how PcscCardReader reports a running pcscd that has no readers, and a context that was
 * already released. The daemon is shared by both tests, and each creates its own reader.
 */
#include "cards/pcsc_card_reader.h"
#include "pcscd_rig.h"
#include "test_main.h"

#include <QTest>

using ovrant::cards::PcscCardReader;

// A resource manager without any reader: the listing fails with the PC/SC
// code for "no readers" and leaves the list empty.
class TestPcscNoReaders : public QObject {
    Q_OBJECT

private:
    ovrant::test::PcscdRig daemon;

private slots:
    void initTestCase()
    {
        // Has to precede start(), so the daemon comes up without readers.
        daemon.setWithoutReaders(true);
        QString reason;
        if (!daemon.start(&reason))
            OVRANT_RIG_UNAVAILABLE(QStringLiteral("pcscd cannot run: ") + reason);
    }

    void listingWithoutReadersFails()
    {
        PcscCardReader reader;
        QList<QString> readers{QStringLiteral("stale")};
        QCOMPARE(reader.cardGetListReaders(readers), 0x8010002Eu);
        QVERIFY(readers.isEmpty());
        QString atr;
        // Connecting reports plain 1 here, although listing passes on the PC/SC code.
        QCOMPARE(reader.cardConnect(QStringLiteral("Virtual PCD 00 00"), atr), 1u);
    }

    void releasedContextAnswersInvalidHandle()
    {
        PcscCardReader reader;
        QCOMPARE(reader.cardReleaseContext(), 0u);
        // A second release does no harm and returns 0.
        QCOMPARE(reader.cardReleaseContext(), 0u);
        QList<QString> readers;
        QCOMPARE(reader.cardGetListReaders(readers), PcscCardReader::kInvalidHandle);
        QString atr;
        // After a release the answer is kInvalidHandle instead of the 1 for a failed connection,
        // so callers can tell the two apart.
        QCOMPARE(reader.cardConnect(QStringLiteral("Virtual PCD 00 00"), atr),
                 PcscCardReader::kInvalidHandle);
    }
};

OVRANT_TEST_MAIN(TestPcscNoReaders)
#include "tst_pcsc_no_readers.moc"
