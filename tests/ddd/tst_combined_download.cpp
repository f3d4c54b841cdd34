/*
 * Checks a download in which card records follow the vehicle-unit blocks in one byte stream.
 * vuPart builds three blocks and cardPart three card records; the data rows vary the bytes between
 * them and the completeness of the card part. The test decodes the joined bytes and checks where
 * the blocks begin and end and which datasets are filled. A card part that is cut short is
 * expected back whole as one raw block.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"
#include "test_main.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

constexpr quint32 kDay = 1659311999; // 2022-07-31 23:59:59

QByteArray vuPart()
{
    VuActivityDay day;
    day.timeReal = kDay;
    // Two changes on a single day: the test expects two activityDaily rows and one dayInformation
    // row from them.
    day.activityChanges = {0x1800, 0x0100};
    VuTechnicalData technical;
    technical.identification = QByteArray(116, '\0');
    technical.sensorPaired = QByteArray(20, '\0');
    return vuOverviewBlock({}) + vuActivityBlock(day) + vuTechnicalBlock(technical);
}

// The card data a combined download writes behind the vehicle-unit blocks.
QByteArray cardPart()
{
    const QByteArray vehicle =
        cardVehicleRecord(100, 200, 1557921600, 1557925200, 15, "AA0004A", 0x0001);
    // The same vehicle is listed twice and both entries count, hence the two expected vehicles.
    // The last record repeats number 0505 with a 1 in place of the 0; it shows up as a block of
    // its own but adds no vehicle.
    return cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
           cardRecord(0x0505, 0, cardVehiclesFile(0, {vehicle, vehicle})) +
           cardRecord(0x0505, 1, QByteArray(128, '\0'));
}

QStringList fileNumbers(const DddReport& report)
{
    QStringList out;
    for (const DddBlock& block : report.blocks)
        out.append(block.fileNumber);
    return out;
}

} // namespace

class TestCombinedDownload : public QObject {
    Q_OBJECT

private slots:
    void cardRecordsBehindTheVehicleUnitBlocks_data()
    {
        QTest::addColumn<QByteArray>("between"); // bytes left behind the last block
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<int>("vehicles");
        const QStringList vu{"7601", "7602", "7605"};
        QTest::newRow("no card data") << QByteArray() << QByteArray() << vu << 0;
        QTest::newRow("card records at the block's end")
            << QByteArray() << cardPart() << vu + QStringList{"0002", "0505", "0505"} << 2;
        QTest::newRow("card records behind stray bytes")
            << QByteArray("\x11\x22\x33", 3) << cardPart()
            << vu + QStringList{"0002", "0505", "0505"} << 2;
        // Forty bytes hold the complete first record, 25 bytes of content and its header, but only
        // the start of the second. Even so the whole tail is expected as one RAW block, not as one
        // card record plus a rest.
        QTest::newRow("card records cut short")
            << QByteArray() << cardPart().left(40) << vu + QStringList{"RAW"} << 0;
    }

    void cardRecordsBehindTheVehicleUnitBlocks()
    {
        QFETCH(QByteArray, between);
        QFETCH(QByteArray, tail);
        QFETCH(QStringList, blocks);
        QFETCH(int, vehicles);
        // The stray bytes are counted with the vehicle unit, so vu.size() is the offset at which
        // the card part starts in every row.
        const QByteArray vu = vuPart() + between;
        const DddReport report =
            Decoder::decode(vu + tail, QStringLiteral("combined.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        // Only the leading blocks are compared, so further ones would pass. This check must come
        // before the access by index below: each expected list has at least three entries, and a
        // failed QCOMPARE leaves the function.
        QCOMPARE(fileNumbers(report).mid(0, blocks.size()), blocks);
        // The vehicle-unit blocks end where the vehicle unit's bytes end.
        const DddBlock& last = report.blocks.at(2);
        // With three stray bytes in between, the third block has to reach three bytes past its
        // built end, leaving no gap before the card part.
        QCOMPARE(qint64(last.offset) + last.length, qint64(vu.size()));
        QCOMPARE(report.dayInformation.size(), 1);
        QCOMPARE(report.activityDaily.size(), 2);
        QCOMPARE(report.vehicles.size(), vehicles);
        if (vehicles > 0) {
            QCOMPARE(report.cardIcc.isEmpty(), false);
            // Index 3 is the first block behind the three of the vehicle unit.
            QCOMPARE(report.blocks.at(3).offset, int(vu.size()));
            QCOMPARE(report.blocks.at(3).name, QStringLiteral("ICC"));
        }
        // This looks at the expected list, not the report, so it picks out the cut-short row. The
        // raw block must carry the tail byte for byte.
        if (blocks.last() == QLatin1String("RAW")) {
            QCOMPARE(report.blocks.last().offset, int(vu.size()));
            QCOMPARE(report.blocks.last().data, tail);
            QVERIFY(report.blocks.last().name.contains(QStringLiteral("не разобраны")));
        }
    }
};

OVRANT_TEST_MAIN(TestCombinedDownload)
#include "tst_combined_download.moc"
