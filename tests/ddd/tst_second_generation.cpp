/*
 * Checks how the decoder treats second-generation tachograph data. Vehicle unit files with such a
 * header are recognised as tachograph files but answered with an error, and no VIN, registration,
 * day or event is taken from them. Card files are decoded from memory: their first-generation
 * records give rows, while the others are only listed by identifier in the summary. Each test slot
 * is paired with a slot of the same name ending in _data, which Qt Test runs first to fill the
 * rows.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "decode_now.h"
#include "test_main.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

// Expected twice, as the error from decodeFile and as the format note in the summary, so the two
// texts must stay the same.
const QString kGen2 =
    QStringLiteral("Файл второго поколения (Gen2): расшифровка не поддерживается");

// A header, then bytes that hold a VIN-shaped and a registration-shaped text:
// neither may be taken from a file whose records are not decoded.
QByteArray vuFile(quint8 second)
{
    QByteArray data;
    data.append(char(0x76)).append(char(second));
    data.append(QByteArray(40, '\0'));
    data.append("WDB96340310123456");
    data.append(QByteArray(8, '\0'));
    data.append("AB1234CD");
    data.append(QByteArray(200, '\x11'));
    return data;
}

// Goes through a real file because decodeFile takes a path. The report is filled even when an
// error comes back, so callers can check both.
QString decodeFileError(const QByteArray& bytes, DddReport* report)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.ddd"));
    QFile file(path);
    // A failed or short write returns a text that matches neither expected error, so the calling
    // test fails instead of judging a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("not written");
    // Closing flushes Qt's write buffer; without it decodeFile could read a file that is still
    // short.
    file.close();
    QString error;
    *report = Decoder::decodeFile(path, kDecodeNow, &error);
    return error;
}

} // namespace

class TestSecondGeneration : public QObject {
    Q_OBJECT

private slots:
    void vehicleUnitHeaders_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("gen2");
        // The accepted second bytes are tested at the ends of 21 to 25 and 31 to 35; 20, 26, 30
        // and 36 lie just outside and must give an unknown type.
        QTest::newRow("76 21") << 0x21 << true;
        QTest::newRow("76 24") << 0x24 << true;
        QTest::newRow("76 25") << 0x25 << true;
        QTest::newRow("76 31") << 0x31 << true;
        QTest::newRow("76 35") << 0x35 << true;
        QTest::newRow("76 20") << 0x20 << false;
        QTest::newRow("76 26") << 0x26 << false;
        QTest::newRow("76 30") << 0x30 << false;
        QTest::newRow("76 36") << 0x36 << false;
    }

    void vehicleUnitHeaders()
    {
        QFETCH(int, second);
        QFETCH(bool, gen2);
        DddReport report;
        const QString error = decodeFileError(vuFile(quint8(second)), &report);
        if (!gen2) {
            QCOMPARE(error, QStringLiteral("Файл не похож на DDD: неизвестный заголовок"));
            QCOMPARE(report.fileType, DddFileType::Unknown);
            return;
        }
        QCOMPARE(error, kGen2);
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        QCOMPARE(Decoder::typeName(report.fileType), QStringLiteral("Тахограф"));
        QVERIFY(!report.sourceFingerprint.isEmpty());
        // One block spans the whole file, as nothing is split into records.
        QCOMPARE(report.blocks.size(), 1);
        QCOMPARE(report.blocks.first().length, report.size);
        QCOMPARE(report.vin, QString());
        QCOMPARE(report.registrationNumber, QString());
        QVERIFY(report.dayInformation.isEmpty());
        QVERIFY(report.events.isEmpty());
        const QVariantMap summary = report.summary();
        QCOMPARE(summary.value(keys::fileType).toString(), QStringLiteral("Тахограф"));
        QCOMPARE(summary.value(keys::formatNote).toString(), kGen2);
    }

    // The first-generation part of a second-generation card decodes as on any
    // card; its second-generation records are named and said to be left.
    void cardSecondGenerationRecords_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("ids");
        const QByteArray event = cardEventRecord(0x05, 1557921600, 1557921660);
        const QByteArray gen1 = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                                cardRecord(0x0502, 0, event) +
                                cardRecord(0x0502, 1, QByteArray(128, '\0'));
        QTest::newRow("first generation only") << gen1 << QString();
        // The event stands twice in appendix 2, yet one event row is expected in total, so reading
        // it would give 3. Both added records share the identifier 0502, which must be listed
        // once.
        QTest::newRow("appendix 02 and 03") << gen1 + cardRecord(0x0502, 2, event + event) +
                                                   cardRecord(0x0502, 3, QByteArray(64, 0))
                                            << QStringLiteral("0502");
        QTest::newRow("files 0523 and 0524")
            << gen1 + cardRecord(0x0523, 2, QByteArray(40, '\x22')) +
                   cardRecord(0x0524, 2, QByteArray(30, '\x33'))
            << QStringLiteral("0523, 0524");
    }

    void cardSecondGenerationRecords()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, ids);
        const DddReport report = Decoder::decode(file, QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        QCOMPARE(report.events.size(), 1);
        const QVariantMap summary = report.summary();
        const QString note = summary.value(keys::formatNote).toString();
        QVERIFY(note.startsWith(QStringLiteral("Разобраны ASN.1/BER")));
        if (ids.isEmpty()) {
            QVERIFY(!summary.contains(keys::secondGenerationRecords));
            QVERIFY(!note.contains(QStringLiteral("Gen2")));
            return;
        }
        QCOMPARE(summary.value(keys::secondGenerationRecords).toString(), ids);
        QVERIFY2(note.endsWith(QStringLiteral(" Записи второго поколения (Gen2) присутствуют и не "
                                              "расшифрованы: %1.")
                                   .arg(ids)),
                 qPrintable(note));
        // Records that are left undecoded must still be known by name in the block list.
        for (const DddBlock& block : report.blocks)
            QVERIFY2(!block.name.startsWith(QStringLiteral("Неизвестный блок")),
                     qPrintable(block.name));
    }
};

OVRANT_TEST_MAIN(TestSecondGeneration)
#include "tst_second_generation.moc"
