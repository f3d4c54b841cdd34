// A file that ends inside a block, or whose records had to be given up on,
// decodes what it holds and says what is missing; a whole file says nothing.
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_sample_files.h"
#include "decode_now.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ovrant::ddd;
using namespace ovrant::test;
using namespace ovrant::test::ddd;

namespace {

QByteArray speedBlocks(int count)
{
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i)
        blocks << be32(quint32(1600000000 + 60 * i)) + QByteArray(60, char(40));
    return vuDetailedSpeedBlock(blocks);
}

QByteArray realFile(const QString& name)
{
    QFile file(QDir(fixturesDir()).filePath(QStringLiteral("real/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small card: the card's own record, the identification, and an activity
// file of 1000 bytes.
QByteArray cardWithActivity(const QByteArray& activity)
{
    return cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
           cardRecord(0x0501, 0, QByteArray(50, '\x02')) + cardRecord(0x0504, 0, activity);
}

const QString kNbsp = QString(QChar(0x00A0));

} // namespace

class TestDecoderIncomplete : public QObject {
    Q_OBJECT

private slots:
    void whatIsMissingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        QTest::newRow("whole sample card") << sampleDriverCardFile() << QString();
        QTest::newRow("whole sample vehicle unit") << sampleVehicleUnitFile() << QString();
        QTest::newRow("whole real card") << realFile("card-gen1-wrapped.ddd") << QString();
        QTest::newRow("whole real vehicle unit")
            << realFile("vu-gen1-30days-activity.ddd") << QString();

        QTest::newRow("four bytes of an overview")
            << QByteArray::fromHex("76010000")
            << QString("блок 7601 обрезан на 4 байте; нет блоков 7602–7605");

        const QByteArray overview = vuOverviewBlock({});
        const QByteArray speed = speedBlocks(200); // 2 + 2 + 200 * 64 + 128 bytes
        QCOMPARE(speed.size(), 12932);
        QTest::newRow("speed block cut")
            << (overview + speed).left(overview.size() + 3000)
            << QString("блок 7604 обрезан на 3000 байте из 12" + kNbsp + "932; нет блока 7605");

        QByteArray ring(1000, '\0');
        ring.replace(0, 12, cardDayRecord(0, 1600000000, 0, 1, 10, {}).left(12));
        const QByteArray activity = cardActivityFile(0, 0, ring);
        const QByteArray card = cardWithActivity(activity);
        QTest::newRow("card cut in its activity")
            << card.left(card.size() - 400)
            << QString("блок 0504 обрезан на %1 байте из %2; нет блоков 0502–0503, 0505–0508, "
                       "0520–0521")
                   .arg(activity.size() - 400)
                   .arg(activity.size());

        const QByteArray signed_ = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                                   cardFileWithSignature(0x0501, QByteArray(50, '\x02'));
        QTest::newRow("card cut in a signature")
            << signed_.left(signed_.size() - 28)
            << QString("подпись блока 0501 обрезана на 100 байте из 128; нет блоков 0502–0508, "
                       "0520–0521");

        QByteArray zeroLength(1000, '\x11');
        zeroLength.replace(0, 12, cardDayRecordAnnounced(0, 1600000000, QByteArray(8, '\0')));
        QTest::newRow("activity record of length 0")
            << cardWithActivity(cardActivityFile(0, 0, zeroLength))
            << QString("Данные активности повреждены: дни не прочитаны");
        QByteArray overlong(1000, '\x11');
        overlong.replace(0, 12, cardDayRecordAnnounced(0xFFFF, 1600000000, QByteArray(8, '\0')));
        QTest::newRow("activity record of length 0xFFFF")
            << cardWithActivity(cardActivityFile(0, 0, overlong))
            << QString("Данные активности повреждены: дни не прочитаны");
        QTest::newRow("never used activity ring")
            << cardWithActivity(cardActivityFile(0, 0, QByteArray(1000, '\0'))) << QString();
    }

    void whatIsMissingIsNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(!bytes.isEmpty());
        const DddReport report = Decoder::decode(bytes, QStringLiteral("/x/f.ddd"), kDecodeNow);
        QVERIFY(report.fileType != DddFileType::Unknown);
        QCOMPARE(report.incompleteReason, reason);
        const QVariantMap summary = report.summary();
        QCOMPARE(summary.contains(keys::incompleteReason), !reason.isEmpty());
        QCOMPARE(summary.value(keys::incompleteReason).toString(), reason);
    }

    void realFilesCutShortSayWhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The card's first 3000 bytes end in the signature of its events
        // file; the unit's inside the second day of its activities.
        QTest::newRow("card") << "card-gen1-wrapped.ddd"
                              << "подпись блока 0502 обрезана на 59 байте из 128; нет блоков "
                                 "0503–0508";
        QTest::newRow("vehicle unit") << "vu-gen1-30days-activity.ddd"
                                      << "блок 7602 обрезан на 39 байте из 148; нет блоков "
                                         "7603–7605";
    }

    void realFilesCutShortSayWhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QByteArray whole = realFile(name);
        QVERIFY2(whole.size() > 3000, qPrintable(name));
        const DddReport report =
            Decoder::decode(whole.left(3000), QStringLiteral("/x/cut.ddd"), kDecodeNow);
        QCOMPARE(report.incompleteReason, reason);
    }

    void emptyFileSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.ddd"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QCOMPARE(error, QString("Файл пуст"));
    }
};

OVRANT_TEST_MAIN(TestDecoderIncomplete)
#include "tst_decoder_incomplete.moc"
