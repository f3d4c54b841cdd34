/*
 * Tests the decoding of two vehicle unit blocks, events and faults (76 03) and detailed speed (76
 * 04). The blocks are put together from single records, decoded by the detail functions into an
 * empty report and compared with the expected rows. In the events block the sections follow one
 * another behind one-byte counts, so cases with odd counts also check where reading goes on. The
 * speed tests look at the row of each minute, the chart points per second and, after
 * finishVuReport, the figures for the whole report.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "test_main.h"
#include "vu_rows.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

DddReport decodeEvents(const QByteArray& block)
{
    DddReport report;
    detail::decodeVuEventsAndFaults(block, detail::vuPayloadEnd(block), report);
    return report;
}

// The speed decoder takes a block object and not plain bytes, because the block's occurrence
// becomes the day in the chart rows.
DddReport decodeSpeed(const QByteArray& block, int occurrence = 1)
{
    DddReport report;
    detail::decodeVuDetailedSpeed(vuTestBlock("7604", block, occurrence),
                                  detail::vuPayloadEnd(block), report);
    return report;
}

// Fit for a comparison with zero only: a fault or an event stands in two lists and is counted
// twice.
int totalRows(const DddReport& r)
{
    return int(r.tachoFaults.size() + r.faults.size() + r.tachoEvents.size() + r.events.size() +
               r.overSpeedingControl.size() + r.overSpeedingEvents.size() +
               r.timeAdjustments.size());
}

// Eighteen FF bytes, the length of a full card number with its type and nation, stand for a slot
// without a card.
const QByteArray ffCard(18, '\xFF');

} // namespace

class TestVuEventsSpeed : public QObject {
    Q_OBJECT

private slots:
    // Fills the five sections of the block in one go. A section is found only if the ones before
    // it were measured right, so a wrong record length shows up in the sections behind it.
    void completeBlock()
    {
        VuEventsFaults content;
        // The fault lasts 1000 seconds, from 23:59:59 to 0:16:39 on the next day.
        content.faults = {vuFaultRecord(0x34, 0, 1659311999, 1659312999)};
        content.events = {vuEventRecord(0x07, 1, 1659311999, 0, 4,
                                        QByteArray::fromHex("012b") + "E00000005M000001")};
        // Nine bytes, two four-byte times and a one-byte number, which become three rows of
        // description and value.
        content.overSpeedingControl = be32(0) + be32(1659311999) + QByteArray(1, 6);
        content.overSpeedingEvents = {
            vuOverSpeedingRecord(7, 4, 1659311999, 1659312000, 0x5A, 0x48,
                                 QByteArray::fromHex("010f") + "E00000007F000002")};
        // The card literal is split after \x0F because E, B, 2 and 0 are hex digits as well; in
        // one piece they would be taken into the escape.
        content.timeAdjustments = {vuTimeAdjustmentRecord(1659311999, 1659312999, "WORKSHOP 02",
                                                          "ADDRESS 03",
                                                          "\x0F"
                                                          "EB20000002000005")};
        const DddReport report = decodeEvents(vuEventsFaultsBlock(content));

        QCOMPARE(report.tachoFaults.size(), 1);
        // The same rows are expected in both fault lists, and further down in both event lists.
        QCOMPARE(report.faults, report.tachoFaults);
        const QVariantMap fault = rowAt(report.tachoFaults, 0);
        QCOMPARE(fault.size(), 11);
        QCOMPARE(fault.value("faultType").toString(),
                 QStringLiteral("Неисправность оборудования записи: ошибка загрузки"));
        QCOMPARE(fault.value("faultTypeEnglish").toString(),
                 QStringLiteral("Recording equipment fault - Downloading fault"));
        QCOMPARE(fault.value("faultRecordPurpose").toString(),
                 QStringLiteral("Одно из 10 последних событий"));
        QCOMPARE(fault.value("faultRecordPurposeEnglish").toString(),
                 QStringLiteral("One of the 10 most recent (or last) events or faults"));
        QCOMPARE(fault.value("faultBeginTime").toString(), QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(fault.value("faultEndTime").toString(), QStringLiteral("01.08.2022 0:16:39"));
        QCOMPARE(fault.value("cardNumberDriverSlotBegin").toString(), QStringLiteral(" "));
        // 164 hex digits are the 82 bytes of one fault record.
        QCOMPARE(fault.value("hex").toString().size(), 164);

        QCOMPARE(report.events, report.tachoEvents);
        const QVariantMap event = rowAt(report.tachoEvents, 0);
        QCOMPARE(event.size(), 12);
        QCOMPARE(event.value("eventType").toString(), QStringLiteral("Превышение скорости"));
        QCOMPARE(event.value("eventTypeEnglish").toString(),
                 QStringLiteral("General event - Over speeding"));
        // An end time of 0 gives an empty text, as for an event without an end. The zero time in
        // the control data below is printed as 01.01.1970 instead.
        QCOMPARE(event.value("eventEndTime").toString(), QString());
        QCOMPARE(event.value("similarEventsNumber").toInt(), 4);
        // The text starts at the nation byte, and 0x2B is the character +. The nation byte 0x0F in
        // the over-speeding record below is not printable and leaves no trace in the text.
        QCOMPARE(event.value("cardNumberDriverSlotBegin").toString(),
                 QStringLiteral("+E00000005M000001"));

        QCOMPARE(report.overSpeedingControl.size(), 3);
        QCOMPARE(rowAt(report.overSpeedingControl, 0).value("description").toString(),
                 QStringLiteral("lastOverspeedControlTime"));
        QCOMPARE(rowAt(report.overSpeedingControl, 0).value("value").toString(),
                 QStringLiteral("01.01.1970 0:00:00"));
        QCOMPARE(rowAt(report.overSpeedingControl, 1).value("value").toString(),
                 QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(rowAt(report.overSpeedingControl, 2).value("value").toInt(), 6);
        QCOMPARE(rowAt(report.overSpeedingControl, 2).value("hex").toString(),
                 QStringLiteral("06"));

        const QVariantMap speeding = rowAt(report.overSpeedingEvents, 0);
        QCOMPARE(speeding.size(), 8);
        QCOMPARE(speeding.value("eventType1").toString(), QStringLiteral("Превышение скорости"));
        QCOMPARE(speeding.value("eventRecordPurpose1").toString(),
                 QStringLiteral("Первое событие после калибровки"));
        QCOMPARE(speeding.value("eventBeginTime1").toString(),
                 QStringLiteral("31.07.2022 23:59:59"));
        // The speeds are plain bytes in km/h: 0x5A is 90 and 0x48 is 72.
        QCOMPARE(speeding.value("maxSpeedValue").toInt(), 90);
        QCOMPARE(speeding.value("averageSpeedValue").toInt(), 72);
        QCOMPARE(speeding.value("cardNumberDriverSlotBegin11").toString(),
                 QStringLiteral("E00000007F000002"));

        const QVariantMap adjustment = rowAt(report.timeAdjustments, 0);
        QCOMPARE(adjustment.size(), 6);
        QCOMPARE(adjustment.value("oldTimeValue").toString(),
                 QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(adjustment.value("workshopName").toString(), QStringLiteral("WORKSHOP 02"));
        QCOMPARE(adjustment.value("workshopAddress").toString(), QStringLiteral("ADDRESS 03"));
        // 196 hex digits are 98 bytes: two times of 4, name and address of 36 each and a card
        // number of 18.
        QCOMPARE(adjustment.value("hexData").toString().size(), 196);
    }

    // A two-byte header and a 128-byte signature fill the 130 bytes, so the payload is empty. The
    // 01 after the header looks like a fault count but belongs to the signature and must not be
    // read as one.
    void blockOf130BytesHasNoRows()
    {
        QCOMPARE(totalRows(decodeEvents(fitted(QByteArray::fromHex("760301"), 130, '\x01'))), 0);
    }

    void faultCountsCutAtThePayloadEnd()
    {
        // Three faults announced, room for two; the event count (0) is the byte
        // right after the second record, and the control data follow it.
        QByteArray body(1, 3);
        body.append(vuFaultRecord(0x35, 0, 1, 2));
        body.append(vuFaultRecord(0x36, 0, 1, 2));
        // From here 10 bytes are left before the payload end, this count and nine bytes of control
        // data, which is too little for a third fault of 82 bytes.
        body.append(char(0));
        body.append(be32(0) + be32(1659311999) + QByteArray(1, 2));
        const DddReport report = decodeEvents(vuBlock(0x03, body));
        QCOMPARE(report.tachoFaults.size(), 2);
        QCOMPARE(report.faults.size(), 2);
        QCOMPARE(rowAt(report.tachoFaults, 1).value("faultType").toString(),
                 QStringLiteral("Неисправность тахографа: Неисправность печати"));
        QCOMPARE(report.tachoEvents.size(), 0);
        QCOMPARE(report.overSpeedingControl.size(), 3);
        QCOMPARE(rowAt(report.overSpeedingControl, 2).value("value").toInt(), 2);
    }

    // The payload ends with the only event record, so the absent control data must not cost the
    // event. A slot filled with FF bytes shows as a single blank, not as an empty text.
    void eventCardSlots()
    {
        QByteArray body = QByteArray::fromHex("0001");
        body.append(vuEventRecord(0x08, 2, 1659311999, 1659312999, 1, ffCard));
        const DddReport report = decodeEvents(vuBlock(0x03, body));
        QCOMPARE(report.tachoEvents.size(), 1);
        QCOMPARE(rowAt(report.tachoEvents, 0).value("eventType").toString(),
                 QStringLiteral("Прерывание питания"));
        QCOMPARE(rowAt(report.tachoEvents, 0).value("cardNumberDriverSlotBegin").toString(),
                 QStringLiteral(" "));
    }

    // A fault count of 0 takes up its one byte and no more, so the event count is the very next
    // byte. The begin time shows that the event was read from the right place.
    void zeroFaultsThenEvents()
    {
        VuEventsFaults content;
        content.events = {vuEventRecord(0x04, 1, 1659311999, 1659312999, 0)};
        const DddReport report = decodeEvents(vuEventsFaultsBlock(content));
        QCOMPARE(report.tachoFaults.size(), 0);
        QCOMPARE(report.tachoEvents.size(), 1);
        QCOMPARE(rowAt(report.tachoEvents, 0).value("eventBeginTime").toString(),
                 QStringLiteral("31.07.2022 23:59:59"));
    }

    void overSpeedingAllOrNothing()
    {
        // Five announced, four fit: none is read; the time adjustment count is
        // the byte after the over-speeding count.
        QByteArray body = QByteArray::fromHex("0000") + QByteArray(9, '\0');
        body.append(char(5));
        body.append(char(0)); // read as the time adjustment count
        for (int i = 0; i < 4; ++i) {
            body.append(vuOverSpeedingRecord(7, 0, 1, 2, 100, 90, QByteArray()));
        }
        // Cutting one byte makes up for the count byte added above, so exactly four record lengths
        // follow the 5. Faults are read as far as they fit, but here a count that does not fit
        // discards the whole section.
        const DddReport report = decodeEvents(vuBlock(0x03, body.left(body.size() - 1)));
        QCOMPARE(report.overSpeedingEvents.size(), 0);
        QCOMPARE(report.timeAdjustments.size(), 0);
        QCOMPARE(report.overSpeedingControl.size(), 3);
    }

    // The payload stops where the over-speeding count would stand. Absent counts are taken as 0,
    // and the control rows read before them stay.
    void endRightAfterTheControlData()
    {
        const QByteArray body = QByteArray::fromHex("0000") + be32(1) + be32(2) + QByteArray(1, 3);
        const DddReport report = decodeEvents(vuBlock(0x03, body));
        QCOMPARE(report.overSpeedingControl.size(), 3);
        QCOMPARE(report.overSpeedingEvents.size(), 0);
        QCOMPARE(report.timeAdjustments.size(), 0);
    }

    // One code has a different text in each of the three functions. Unassigned codes show
    // upper-case hex in Russian and lower-case hex in the English event text. The fault text
    // leaves the code out and tells RFU, reserved and manufacturer-specific codes apart. Decimal
    // 94 is 0x5E.
    void purposeNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("eventEnglish");
        QTest::addColumn<QString>("faultEnglish");
        QTest::newRow("0") << 0 << QStringLiteral("Одно из 10 последних событий")
                           << QStringLiteral("One of the 10 most recent (or last) events or faults")
                           << QStringLiteral(
                                  "One of the 10 most recent (or last) events or faults");
        QTest::newRow("6") << 6 << QStringLiteral("ЗАРЕЗЕРВИРОВАНО (0X06)")
                           << QStringLiteral("Unknown (0x06)") << QStringLiteral("RFU");
        QTest::newRow("7") << 7 << QStringLiteral("Активное событие/неисправность")
                           << QStringLiteral("An active/on-going event or fault")
                           << QStringLiteral("An active/on-going event or fault");
        QTest::newRow("0x22") << 0x22 << QStringLiteral("ЗАРЕЗЕРВИРОВАНО (0X22)")
                              << QStringLiteral("Unknown (0x22)")
                              << QStringLiteral("Reserved for future use");
        QTest::newRow("94") << 94 << QStringLiteral("ЗАРЕЗЕРВИРОВАНО (0X5E)")
                            << QStringLiteral("Unknown (0x5e)") << QStringLiteral("RFU");
        QTest::newRow("0xAB") << 0xAB << QStringLiteral("ЗАРЕЗЕРВИРОВАНО (0XAB)")
                              << QStringLiteral("Unknown (0xab)")
                              << QStringLiteral("Manufacturer specific");
    }
    void purposeNames()
    {
        QFETCH(int, code);
        QTEST(detail::recordPurposeName(quint8(code)), "russian");
        QTEST(detail::eventPurposeEnglishName(quint8(code)), "eventEnglish");
        QTEST(detail::faultPurposeEnglishName(quint8(code)), "faultEnglish");
    }

    // Fault codes without a name have two forms that must not be mixed: 0x3F and 0x51 give a plain
    // reserved text, while 0x41 gives RFU with its code. Event code 0x80 also keeps its code in
    // the text.
    void englishTypeNames()
    {
        QCOMPARE(detail::faultTypeEnglishName(0x40),
                 QStringLiteral("Card fault - No further details"));
        QCOMPARE(detail::faultTypeEnglishName(0x3F), QStringLiteral("Reserved for future use"));
        QCOMPARE(detail::faultTypeEnglishName(0x51), QStringLiteral("Reserved for future use"));
        QCOMPARE(detail::faultTypeEnglishName(0x35),
                 QStringLiteral("Recording equipment fault - Sensor fault"));
        QCOMPARE(detail::faultTypeEnglishName(0x31),
                 QStringLiteral("Recording equipment fault - VU internal fault"));
        QCOMPARE(detail::faultTypeEnglishName(0x41), QStringLiteral("RFU (0X41)"));
        QCOMPARE(detail::englishEventTypeName(0x07),
                 QStringLiteral("General event - Over speeding"));
        QCOMPARE(
            detail::englishEventTypeName(0x25),
            QStringLiteral("Sensor related security breach attempt event - Hardware sabotage"));
        QCOMPARE(detail::englishEventTypeName(0x0B), QStringLiteral("Reserved for future use"));
        QCOMPARE(detail::englishEventTypeName(0x80),
                 QStringLiteral("MANUFACTURER-SPECIFIC EVENT (0X80)"));
    }

    void speedBlockStatistics()
    {
        // FF marks a second without a valid speed. The average covers the other 40 seconds only:
        // 30 times 80 plus 10 times 85 is 3250, and 3250 / 40 is 81.25.
        QByteArray speeds =
            QByteArray(30, char(80)) + QByteArray(10, char(85)) + QByteArray(20, '\xFF');
        const DddReport report =
            decodeSpeed(vuDetailedSpeedBlock({vuSpeedBlock(1659312540, speeds)}));
        QCOMPARE(report.detailedSpeed.size(), 1);
        const QVariantMap row = rowAt(report.detailedSpeed, 0);
        QCOMPARE(row.size(), 7);
        QCOMPARE(row.value("speedBlockBeginDate").toString(), QStringLiteral("01.08.2022 0:09:00"));
        QCOMPARE(row.value("validSpeedCount").toInt(), 40);
        QCOMPARE(row.value("averageSpeed").toDouble(), 81.25);
        QCOMPARE(row.value("maxSpeed").toInt(), 85);
        const QVariantList values = row.value("speedValues").toList();
        QCOMPARE(values.size(), 60);
        QCOMPARE(values.at(0).toInt(), 80);
        // An invalid second stays in the list as 0, so the index is still the second within the
        // minute. The same 0 must not enter the average.
        QCOMPARE(values.at(59).toInt(), 0);
        QVERIFY(row.value("speedsPerSecond").toString().startsWith(QStringLiteral("80, 80, ")));
        QVERIFY(row.value("speedsPerSecond").toString().contains(QStringLiteral("80, 85, 85")));
        // 128 hex digits are 64 bytes: a four-byte time and 60 speeds.
        QCOMPARE(row.value("hex").toString().size(), 128);
    }

    // Without a valid second there is nothing to divide by, so the average and the maximum must
    // come out as 0. A zero time gives an empty date, yet the minute keeps its row and its 60
    // chart points.
    void invalidSecondsOnly()
    {
        const DddReport report =
            decodeSpeed(vuDetailedSpeedBlock({vuSpeedBlock(0, QByteArray(60, '\xFF'))}));
        const QVariantMap row = rowAt(report.detailedSpeed, 0);
        QCOMPARE(row.value("speedBlockBeginDate").toString(), QString());
        QCOMPARE(row.value("validSpeedCount").toInt(), 0);
        QCOMPARE(row.value("averageSpeed").toDouble(), 0.0);
        QCOMPARE(row.value("maxSpeed").toInt(), 0);
        QStringList zeros;
        for (int i = 0; i < 60; ++i) {
            zeros.append(QStringLiteral("0"));
        }
        QCOMPARE(row.value("speedsPerSecond").toString(), zeros.join(QStringLiteral(", ")));
        QCOMPARE(report.charts.size(), 60);
        QCOMPARE(rowAt(report.charts, 30).value("value").toInt(), 0);
    }

    // Chart points of successive blocks are joined in one list, 60 for each block. The time is the
    // second within its own block and starts again at 0, so row 60 is the first second of the
    // second block. The day is the occurrence passed in, 3.
    void chartRows()
    {
        QByteArray speeds(60, char(50));
        speeds[7] = char(87);
        const DddReport report =
            decodeSpeed(vuDetailedSpeedBlock(
                            {vuSpeedBlock(1659312540, speeds), vuSpeedBlock(1659312600, speeds)}),
                        3);
        QCOMPARE(report.charts.size(), 120);
        const QVariantMap second = rowAt(report.charts, 7);
        QCOMPARE(second.size(), 4);
        QCOMPARE(second.value("day").toInt(), 3);
        QCOMPARE(second.value("time").toInt(), 7);
        QCOMPARE(second.value("value").toInt(), 87);
        QCOMPARE(second.value("activity").toString(), QStringLiteral("Скорость 87 км/ч"));
        QCOMPARE(rowAt(report.charts, 60).value("time").toInt(), 0);
        QCOMPARE(rowAt(report.charts, 119).value("time").toInt(), 59);
        QCOMPARE(rowAt(report.charts, 119).value("day").toInt(), 3);
    }

    void speedCounts_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("rows");
        QByteArray two =
            be16(3) + vuSpeedBlock(1, QByteArray(60, 1)) + vuSpeedBlock(2, QByteArray(60, 2));
        // Header and signature take up the 130 bytes, so the FFFF is not a count and no row may
        // come of it.
        QTest::newRow("130 bytes") << fitted(QByteArray::fromHex("7604ffff"), 130) << 0;
        // The count decides: 0 gives no row even though a complete speed block follows.
        QTest::newRow("count 0 before a speed block")
            << vuBlock(0x04, be16(0) + vuSpeedBlock(1, QByteArray(60, 1))) << 0;
        // Three are announced and two fit; the two are kept, as with faults and unlike
        // over-speeding events.
        QTest::newRow("count 3, two fit") << vuBlock(0x04, two) << 2;
    }
    void speedCounts()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, rows);
        const DddReport report = decodeSpeed(block);
        QCOMPARE(report.detailedSpeed.size(), rows);
        QCOMPARE(report.charts.size(), rows * 60);
    }

    // 1440 blocks of 64 bytes make 92,160 bytes, more than a 16-bit length or offset can hold. The
    // last block starts 86,340 seconds after the first, which is 23 hours and 59 minutes, hence
    // 0:08:00 on the second day after a start at 0:09:00.
    void fullDayOfSpeed()
    {
        QList<QByteArray> blocks;
        for (int i = 0; i < 1440; ++i) {
            // The remainder stays below 120, so no second here is mistaken for the invalid value
            // 0xFF.
            blocks.append(
                vuSpeedBlock(1659312540 + 60 * quint32(i), QByteArray(60, char(i % 120))));
        }
        const DddReport report = decodeSpeed(vuDetailedSpeedBlock(blocks));
        QCOMPARE(report.detailedSpeed.size(), 1440);
        QCOMPARE(report.charts.size(), 1440 * 60);
        QCOMPARE(rowAt(report.detailedSpeed, 1439).value("speedBlockBeginDate").toString(),
                 QStringLiteral("02.08.2022 0:08:00"));
        QCOMPARE(rowAt(report.detailedSpeed, 1439).value("maxSpeed").toInt(), 1439 % 120);
    }

    // The report's highest and average speed are those of the valid seconds
    // of all blocks; blocks without a valid second count for neither.
    void speedStatisticsCoverTheValidSeconds()
    {
        QList<QByteArray> blocks;
        qint64 sum = 0;
        qint64 count = 0;
        int maximum = 0;
        for (int i = 0; i < 300; ++i) {
            QByteArray speeds(60, '\xFF');
            for (int s = 0; s < 60; ++s) {
                // Leaves 5 or 6 seconds of a minute invalid, for example second 3 of block 1, as 3
                // * 7 + 1 is 22. The number of valid seconds thus varies between blocks, and
                // averaging the block averages would weigh seconds unequally. The speeds set here
                // stay below 200, clear of 0xFF.
                if ((s * 7 + i) % 11 != 0)
                    speeds[s] = char((s * 13 + i * 17) % 200);
            }
            // Blocks 0, 50, 100, 150, 200 and 250 lose their speeds altogether.
            if (i % 50 == 0)
                speeds.fill('\xFF');
            // The expected figures come from the final bytes, after the fill. The cast to quint8
            // matters because char may be signed: speeds from 128 up would turn negative, and 0xFF
            // would not compare equal.
            for (const char speed : std::as_const(speeds)) {
                if (quint8(speed) != 0xFF) {
                    sum += quint8(speed);
                    ++count;
                    maximum = std::max(maximum, int(quint8(speed)));
                }
            }
            blocks.append(vuSpeedBlock(1659312540 + 60 * quint32(i), speeds));
        }
        const QByteArray block = vuDetailedSpeedBlock(blocks);
        DddReport report;
        detail::decodeVuDetailedSpeed(vuTestBlock("7604", block, 1), detail::vuPayloadEnd(block),
                                      report);
        QCOMPARE(report.detailedSpeed.size(), qsizetype(300));
        // Has to run after the speed blocks are decoded, since the two figures checked below cover
        // all of them.
        detail::finishVuReport(report);
        QCOMPARE(report.maxSpeed, maximum);
        // The average is a quotient of large sums, so it is compared within a tolerance; adding in
        // another order may change the last digits.
        QVERIFY(qAbs(report.averageSpeed - double(sum) / double(count)) < 1e-9);
    }
};

OVRANT_TEST_MAIN(TestVuEventsSpeed)
#include "tst_vu_events_speed.moc"
