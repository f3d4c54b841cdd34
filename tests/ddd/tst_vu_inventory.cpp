/*
 * Checks which sections Decoder::buildTachographChildInventory lists for the vehicle-unit blocks
 * 7601 to 7605, and where it places them. inventory() runs the decoder on built blocks and reduces
 * its rows to Child values, which compareChildren() compares as text with a table written by hand.
 * Offsets include the position given to the block and its 2 tag bytes. An expected offset mostly
 * follows from the lengths in front of it, so a changed record size also moves the rows behind it.
 */
#include "ddd/ddd_decoder.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "test_main.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// The tables fill this by position, so the order of the fields matters. Depending on the section,
// length includes the count field (one company lock: 1 + 98 = 99) or leaves it out, as for places
// and calibrations.
struct Child {
    QString name;
    int offset;
    int length;
    int records;
    int recordLength;
};

// Builds a report from the blocks and keeps five values of each row, in the order the decoder
// wrote them.
QList<Child> inventory(const QList<DddBlock>& blocks)
{
    DddReport report = vuTestReport(blocks);
    Decoder::buildTachographChildInventory(report);
    QList<Child> out;
    for (const QVariant& row : std::as_const(report.tachoChildSections)) {
        const QVariantMap map = row.toMap();
        // A missing key is read as an empty string or 0, so a renamed key shows up as a difference
        // unless 0 is the expected value.
        out.append({map.value("name").toString(), map.value("offset").toInt(),
                    map.value("length").toInt(), map.value("recordCount").toInt(),
                    map.value("recordLength").toInt()});
    }
    return out;
}

// Child has no operator==, and QCOMPARE couldn't print it. As text, one line per child, both lists
// can be compared and read in the failure message.
QString describe(const QList<Child>& children)
{
    QStringList lines;
    for (const Child& c : children) {
        lines.append(QStringLiteral("%1 @%2 len %3 n %4 x %5")
                         .arg(c.name)
                         .arg(c.offset)
                         .arg(c.length)
                         .arg(c.records)
                         .arg(c.recordLength));
    }
    return lines.join(QLatin1Char('\n'));
}

// A failed QCOMPARE returns from this helper only. The failure is recorded, but the calling slot
// goes on with its next check.
void compareChildren(const QList<Child>& actual, const QList<Child>& expected)
{
    QCOMPARE(describe(actual), describe(expected));
}

} // namespace

class TestVuInventory : public QObject {
    Q_OBJECT

private slots:
    void overviewRows()
    {
        VuOverview overview;
        overview.companyLocks = {QByteArray(98, 'L')};
        const QByteArray bytes = vuOverviewBlock(overview);
        // inventory() drops most keys, so this second report is kept to look at a complete row
        // below.
        DddReport report = vuTestReport({vuTestBlock("7601", bytes, 1, 1000)});
        Decoder::buildTachographChildInventory(report);
        // The block lies at 1000, hence 1002 for the first certificate. The lock row is the count
        // byte plus one record of 98. Without controls the count byte alone makes a row of length
        // 1, and the record length 31 is still given.
        compareChildren(inventory({vuTestBlock("7601", bytes, 1, 1000)}),
                        {{"MemberStateCertificate", 1002, 194, 1, 194},
                         {"VUCertificate", 1196, 194, 1, 194},
                         {"VehicleIdentification", 1390, 32, 1, 32},
                         {"CurrentDateTime", 1422, 4, 1, 4},
                         {"VUDownloadablePeriod", 1426, 8, 1, 8},
                         {"CardSlotsStatus", 1434, 1, 1, 1},
                         {"VUDownloadActivityData", 1435, 58, 1, 58},
                         {"VUCompanyLocksData", 1493, 99, 1, 98},
                         {"VUControlActivityData", 1592, 1, 0, 31},
                         {"Signature", 1593, 128, 1, 128}});

        // Every key of a row.
        const QVariantMap row = report.tachoChildSections.at(3).toMap();
        // Row 3 is the current time. Checking the number of keys catches one that is added or
        // removed even if its value isn't compared.
        QCOMPARE(row.size(), 12);
        QCOMPARE(row.value("fileNumber").toString(), QStringLiteral("7601"));
        QCOMPARE(row.value("sourceBlock").toString(), QStringLiteral("7601"));
        QCOMPARE(row.value("occurrence").toInt(), 1);
        QCOMPARE(row.value("fileType").toInt(), 0);
        QCOMPARE(row.value("blockStartPosition").toInt(), 0);
        QCOMPARE(row.value("payloadHex").toString(), QStringLiteral("63186DD5"));
        QCOMPARE(row.value("data").toMap().value("hex").toString(), QStringLiteral("63186DD5"));
        QCOMPARE(row.value("data").toMap().value("length").toLongLong(), 4);
    }

    void shortOverview()
    {
        // The payload (400 - 128 bytes) ends inside the second certificate:
        // the counted records behind the fixed part are not in the file, so
        // they have no rows.
        const QByteArray bytes = vuOverviewBlock(VuOverview()).left(400);
        // The second certificate would take bytes 196 to 389, but the payload ends at 272. The
        // signature row still appears, as its place is taken from the block's end: 400 - 128 =
        // 272.
        compareChildren(
            inventory({vuTestBlock("7601", bytes)}),
            {{"MemberStateCertificate", 2, 194, 1, 194}, {"Signature", 272, 128, 1, 128}});
        // Four bytes of an overview hold no record at all.
        compareChildren(inventory({vuTestBlock("7601", QByteArray::fromHex("76010000"))}), {});
    }

    void smallBlockHasNoSignature()
    {
        const QByteArray bytes = QByteArray::fromHex("7604") + be16(1) + QByteArray(64, 1);
        // 68 bytes are fewer than the 130 that tag and signature need, so all of it is payload:
        // the row holds 2 bytes of count and one speed block of 64.
        QCOMPARE(bytes.size(), 68);
        compareChildren(inventory({vuTestBlock("7604", bytes)}),
                        {{"VUDetailedSpeedData", 2, 66, 1, 64}});
        compareChildren(inventory({vuTestBlock("7604", bytes.left(1))}), {});
    }

    void activityRows()
    {
        VuActivityDay day;
        day.cardIwRecords = {vuCardIwRecord({}), vuCardIwRecord({})};
        day.activityChanges = {0x2000, 0xA000, 0x1800};
        day.places = {vuPlaceRecord(1, "E00000005M000001", 1659278000, 0, 15, 14, 1),
                      vuPlaceRecord(1, "E00000005M000001", 1659279000, 1, 15, 14, 2)};
        day.specificConditions = {QByteArray(5, 1)};
        // The card and activity rows include their 2-byte counts: 2 + 2 * 129 = 260 and 2 + 3 * 2
        // = 8. The places don't: their count byte is at 277, and the row starts with the first
        // record at 278.
        compareChildren(inventory({vuTestBlock("7602", vuActivityBlock(day))}),
                        {{"DayInformation", 2, 7, 1, 7},
                         {"VUCardIWData", 9, 260, 2, 129},
                         {"VUActivityDailyData", 269, 8, 3, 2},
                         {"VUPlaceDailyWorkPeriodData", 278, 56, 2, 28},
                         {"VUSpecificConditionData", 334, 7, 1, 5},
                         {"Signature", 341, 128, 1, 128}});
    }

    void dayWithoutPlaces()
    {
        VuActivityDay day;
        day.activityChanges = {0x2000, 0xA000};
        const QByteArray bytes = vuActivityBlock(day);
        QCOMPARE(bytes.size(), 148);
        // The place count is at 17, so the empty places row stands at 18, the same offset as the
        // conditions. Their row of length 2 is just the count.
        compareChildren(inventory({vuTestBlock("7602", bytes)}),
                        {{"DayInformation", 2, 7, 1, 7},
                         {"VUCardIWData", 9, 2, 0, 129},
                         {"VUActivityDailyData", 11, 6, 2, 2},
                         {"VUPlaceDailyWorkPeriodData", 18, 0, 0, 28},
                         {"VUSpecificConditionData", 18, 2, 0, 5},
                         {"Signature", 20, 128, 1, 128}});
    }

    void unrecognisedCardCountAndPlace()
    {
        // The count's first byte is neither 00 nor 20: an empty row at its
        // position, and the activity search starts there.
        QByteArray body = be32(1659311999) + be24(1) + QByteArray::fromHex("3001") + be16(1) +
                          be16(0x2000) + QByteArray(1, 1) + vuPlaceRecord(9, "", 0, 0, 0, 0, 0);
        // The card count is at 9, the activity count is found at 11 and the place count at 15. The
        // place record isn't recognised, so places and conditions are both empty at 16 and its 28
        // bytes belong to no row. The signature is still right, as it is counted from the end.
        compareChildren(inventory({vuTestBlock("7602", vuBlock(0x02, body))}),
                        {{"DayInformation", 2, 7, 1, 7},
                         {"VUCardIWData", 9, 0, 0, 129},
                         {"VUActivityDailyData", 11, 4, 1, 2},
                         {"VUPlaceDailyWorkPeriodData", 16, 0, 0, 28},
                         {"VUSpecificConditionData", 16, 0, 0, 5},
                         {"Signature", 44, 128, 1, 128}});
    }

    void eventRows()
    {
        VuEventsFaults content;
        content.faults = {QByteArray(82, 1)};
        content.events = {QByteArray(83, 2), QByteArray(83, 3)};
        content.overSpeedingEvents = {QByteArray(31, 4)};
        // The counts are one byte here: 1 + 82 = 83 for the fault and 1 + 2 * 83 = 167 for the
        // events. The control data has no count and is 9 bytes long; with no time adjustments,
        // only the count byte remains.
        compareChildren(inventory({vuTestBlock("7603", vuEventsFaultsBlock(content))}),
                        {{"VUFaultData", 2, 83, 1, 82},
                         {"VUEventData", 85, 167, 2, 83},
                         {"VUOverSpedingControlData", 252, 9, 1, 9},
                         {"VUOverSpedingEventData", 261, 32, 1, 31},
                         {"VUTimeAdjustmentData", 293, 1, 0, 98},
                         {"Signature", 294, 128, 1, 128}});
    }

    void eventCountsThatDoNotFit()
    {
        // Fault count 9 with one record: nothing for the faults, and the event
        // count is read at the same position.
        const QByteArray body = QByteArray(1, 9) + QByteArray(82, 0);
        // Nine events don't fit either, so the position is still 2 when the 9 bytes of control
        // data are taken. The zero bytes at 11 and 12 are then read as counts. A count of 0 gives
        // a row of length 1, while one that doesn't fit gives no row.
        compareChildren(inventory({vuTestBlock("7603", vuBlock(0x03, body))}),
                        {{"VUOverSpedingControlData", 2, 9, 1, 9},
                         {"VUOverSpedingEventData", 11, 1, 0, 31},
                         {"VUTimeAdjustmentData", 12, 1, 0, 98},
                         {"Signature", 85, 128, 1, 128}});
    }

    // 300 is 0x012C and needs both bytes of the count; the low byte alone would give 44. The
    // length is 2 + 300 * 64 = 19202.
    void detailedSpeedCount300()
    {
        QList<QByteArray> blocks;
        for (int i = 0; i < 300; ++i) {
            blocks.append(vuSpeedBlock(1659312540 + 60 * quint32(i), QByteArray(60, 50)));
        }
        compareChildren(
            inventory({vuTestBlock("7604", vuDetailedSpeedBlock(blocks))}),
            {{"VUDetailedSpeedData", 2, 19202, 300, 64}, {"Signature", 19204, 128, 1, 128}});
    }

    void technicalRows()
    {
        VuCalibration second;
        second.purpose = 4;
        const QByteArray bytes = vuTechnicalBlock(
            {QByteArray(116, 'I'),
             QByteArray(20, 'S'),
             {vuCalibrationRecord({}), vuCalibrationRecord(second), vuCalibrationRecord({})}});
        // The calibration count is the byte at 138. It is outside the row, which starts at 139 and
        // is 3 * 167 = 501 bytes long.
        compareChildren(inventory({vuTestBlock("7605", bytes)}),
                        {{"VUIdentification", 2, 116, 1, 116},
                         {"SensorPaired", 118, 20, 1, 20},
                         {"VUCalibrationData", 139, 501, 3, 167},
                         {"Signature", 640, 128, 1, 128}});

        // Latin names in the standard layout are listed too.
        VuCalibration latin;
        latin.nameCodePage = 0x01;
        const QByteArray standardLatin = vuTechnicalBlock(
            {QByteArray(116, 'I'), QByteArray(20, 'S'), {vuCalibrationRecord(latin)}});
        compareChildren(inventory({vuTestBlock("7605", standardLatin)}),
                        {{"VUIdentification", 2, 116, 1, 116},
                         {"SensorPaired", 118, 20, 1, 20},
                         {"VUCalibrationData", 139, 167, 1, 167},
                         {"Signature", 306, 128, 1, 128}});

        // Outside the standard layout only the code page 5 is recognised.
        const QByteArray shifted =
            vuBlock(0x05, QByteArray(116, 'I') + QByteArray(20, 'S') + QByteArray(2, '\0') +
                              vuCalibrationRecord(latin));
        compareChildren(inventory({vuTestBlock("7605", shifted)}),
                        {{"VUIdentification", 2, 116, 1, 116},
                         {"SensorPaired", 118, 20, 1, 20},
                         {"Signature", 307, 128, 1, 128}});
    }

    void everyOccurrenceAndOnlyVehicleUnitBlocks()
    {
        const QByteArray overview = vuOverviewBlock(VuOverview());
        DddReport report =
            vuTestReport({vuTestBlock("7601", overview, 1), vuTestBlock("7601", overview, 2, 721),
                          vuTestBlock("7681", overview, 1), vuTestBlock("ASN1", overview, 1)});
        Decoder::buildTachographChildInventory(report);
        // An overview without locks or controls still gives 10 rows, so two of them give 20, and
        // the blocks 7681 and ASN1 add none. Row 10 is the first of the second block, at 721 + 2 =
        // 723.
        QCOMPARE(report.tachoChildSections.size(), 20);
        QCOMPARE(report.tachoChildSections.at(10).toMap().value("occurrence").toInt(), 2);
        QCOMPARE(report.tachoChildSections.at(10).toMap().value("offset").toInt(), 723);

        // The copy brings its 20 rows along, so an empty list shows that the call clears old rows
        // for a driver card and doesn't simply return.
        DddReport card = report;
        card.fileType = DddFileType::DriverCard;
        Decoder::buildTachographChildInventory(card);
        QVERIFY(card.tachoChildSections.isEmpty());
    }
};

OVRANT_TEST_MAIN(TestVuInventory)
#include "tst_vu_inventory.moc"
