/*
 * Checks how a vehicle-unit block is split into payload and signature, how its times and texts are
 * read, and what the overview block 7601 puts into a DddReport. The tests assemble blocks from the
 * builders, wrap them with vuTestBlock and vuTestReport, run detail::parseTachographData with a
 * given moment of reading and compare the rows of the report. The smaller functions, such as
 * readVuTime and vuPayloadEnd, are also called directly. The last slot decodes cut and bit-flipped
 * blocks and has no expected values. Reports are built anew in each slot, so the order of the
 * tests doesn't matter.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_vu_internal.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "test_main.h"
#include "time_zone.h"
#include "vu_rows.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;
using ovrant::test::kDecodeNow;

namespace {

// Gives the first size bytes of a default overview block. The cut takes the signature off as well,
// so callers append their own tail and zeroSignature().
QByteArray overviewBody(int size)
{
    VuOverview overview;
    return vuOverviewBlock(overview).left(size);
}

} // namespace

// QtTest runs the private slots and feeds a slot with the rows of the slot that has the same name
// plus _data. m_utc lives as long as the object, so the zone is set while they run.
class TestVuFrame : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private slots:
    // The last 128 bytes count as signature only if the 2 tag bytes still fit in front of them:
    // 130 - 128 = 2 is enough, 129 - 128 = 1 is not, so a block of 129 bytes is payload to its
    // end.
    void payloadEndKeepsSignatureOut_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("payloadEnd");
        QTest::addColumn<int>("faultRows");
        // 2 tag bytes, fault count 1, one 82-byte fault record: 85 bytes.
        QTest::newRow("129 bytes are all payload") << 129 << 129 << 1;
        // The fault count sits at offset 2, which is already behind the payload end, so no row
        // appears although the bytes of the record are in the block.
        QTest::newRow("130 bytes leave 2 of payload") << 130 << 2 << 0;
        QTest::newRow("85 + 128 bytes hold the record") << 213 << 85 << 1;
        QTest::newRow("one byte short of the record") << 212 << 84 << 0;
    }
    void payloadEndKeepsSignatureOut()
    {
        QFETCH(int, size);
        QFETCH(int, payloadEnd);
        QFETCH(int, faultRows);
        QByteArray bytes =
            QByteArray::fromHex("760301") + vuFaultRecord(0x34, 0, 1659311999, 1659312999);
        // The 85 built bytes are shorter than each size in the table, so the count and the record
        // stay where they are and only the bytes behind them vary.
        bytes = fitted(bytes, size);
        QCOMPARE(detail::vuPayloadEnd(bytes), payloadEnd);
        DddReport report = vuTestReport({vuTestBlock("7603", bytes)});
        detail::parseTachographData(report, kDecodeNow);
        // A fault goes into both lists; a change that fills only one of them fails here.
        QCOMPARE(report.tachoFaults.size(), faultRows);
        QCOMPARE(report.faults.size(), faultRows);
    }

    // The four bytes are read in both orders. Big-endian wins if its date is plausible and not
    // after now. If it lies after now, a plausible little-endian date replaces it; without one,
    // the future date stays.
    void readVuTimeChoosesAReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // 62 E7 17 7F: big-endian 2022-07-31 23:59:59, little-endian in 2037.
        const QByteArray both = QByteArray::fromHex("62e7177f");
        QTest::newRow("zero in both orders")
            << QByteArray(4, '\0') << kDecodeNow << QStringLiteral("01.01.0001 0:00:00");
        QTest::newRow("big-endian 2023, little-endian beyond 2100")
            << QByteArray::fromHex("63b0cdf7") << kDecodeNow
            << QStringLiteral("01.01.2023 0:04:07");
        QTest::newRow("both plausible, opened in 2026")
            << both << kDecodeNow << QStringLiteral("31.07.2022 23:59:59");
        // Nearest-to-now would take the 2037 reading from 2030 on.
        QTest::newRow("both plausible, opened in 2040")
            << both << QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC)
            << QStringLiteral("31.07.2022 23:59:59");
        // Little-endian 7F 17 E7 62 is 2022-07-31 23:59:59; big-endian reads 2037,
        // after the moment of reading.
        QTest::newRow("little-endian file") << QByteArray::fromHex("7f17e762") << kDecodeNow
                                            << QStringLiteral("31.07.2022 23:59:59");
        // Big-endian 00 17 E7 62 is 1566562 seconds, a day in January 1970, which is not accepted.
        // Little-endian 62 E7 17 00 is 127 seconds before 23:59:59.
        QTest::newRow("little-endian only") << QByteArray::fromHex("0017e762") << kDecodeNow
                                            << QStringLiteral("31.07.2022 23:57:52");
        // Little-endian gives 127 seconds after the epoch, so there is no better reading and the
        // future date is shown rather than dropped.
        QTest::newRow("big-endian in the future, little-endian implausible")
            << QByteArray::fromHex("7f000000") << kDecodeNow
            << QStringLiteral("08.07.2037 22:53:52");
    }
    void readVuTimeChoosesAReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(detail::readVuTime(bytes, 0, now), text);
    }

    void readVuTimeOutsideTheData()
    {
        // Offset 1 leaves exactly four bytes, offset 2 only three. Too few bytes and a negative
        // offset give the same text as four zero bytes, not an empty string.
        const QByteArray bytes = QByteArray::fromHex("0062e7177f");
        QCOMPARE(detail::readVuTime(bytes, 1, kDecodeNow), QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(detail::readVuTime(bytes, 2, kDecodeNow), QStringLiteral("01.01.0001 0:00:00"));
        QCOMPARE(detail::readVuTime(bytes, -1, kDecodeNow), QStringLiteral("01.01.0001 0:00:00"));
    }

    void formatVuTimeAndPrintableText()
    {
        // Here a zero time is an empty string, unlike in readVuTime, which shows 01.01.0001 for
        // it. Callers that test for "no time" must know which of the two they use.
        QCOMPARE(detail::formatVuTime(0), QString());
        QCOMPARE(detail::formatVuTime(0xF0000001u), QString());
        QCOMPARE(detail::formatVuTime(1), QStringLiteral("01.01.1970 0:00:01"));
        // Zero bytes and the outer space disappear: 00 41 42 00 20 becomes AB.
        QCOMPARE(detail::readPrintableText(QByteArray::fromHex("0041420020"), 0, 5),
                 QStringLiteral("AB"));
        // If nothing printable is left, the result is one space and not an empty string, so
        // isEmpty() doesn't detect this case.
        QCOMPARE(detail::readPrintableText(QByteArray::fromHex("000102"), 0, 3),
                 QStringLiteral(" "));
        // The length may reach past the data: 10 bytes are asked for from offset 1, one exists and
        // is returned.
        QCOMPARE(detail::readPrintableText(QByteArray::fromHex("4142"), 1, 10),
                 QStringLiteral("B"));
    }

    // The values sit at edges of the calendar and of the text. 1659312540 is 0:09:00, an hour of
    // one digit; 15 hours and 7 seconds later it is 15:09:07, an hour of two.
    void utcTimeTextMatchesQt_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("one hour digit") << qint64(1659312540);
        QTest::newRow("two hour digits") << qint64(1659312540 + 15 * 3600 + 7);
        QTest::newRow("last second of a day") << qint64(1659398399);
        QTest::newRow("leap day 2024") << qint64(1709208000);
        QTest::newRow("new year 2000") << qint64(946684800);
        QTest::newRow("0xF0000000") << qint64(0xF0000000u);
        QTest::newRow("0xFFFFFFFF") << qint64(0xFFFFFFFFu);
        // -1 must give 31.12.1969 23:59:59, so the day has to be rounded down and not towards
        // zero. The next row is an exact multiple of a day and must stay at midnight.
        QTest::newRow("before 1970") << qint64(-1);
        QTest::newRow("before 1970, whole day") << qint64(-86400 * 400);
        QTest::newRow("year 999") << qint64(-30641760000);
        QTest::newRow("year 10000") << qint64(253402300800);
    }

    // Qt's own formatting is the reference. The single H means that the hour has no leading zero.
    void utcTimeTextMatchesQt()
    {
        QFETCH(qint64, seconds);
        QCOMPARE(detail::formatVuUtcTime(seconds),
                 QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                     .toString(QStringLiteral("dd.MM.yyyy H:mm:ss")));
    }

    void overviewReadsEveryField()
    {
        VuOverview overview;
        // The low half of the byte is the driver's slot, the high half the co-driver's: 0x21 gives
        // 1, Driver Card, and 2, Workshop Card.
        overview.cardSlotsStatus = 0x21;
        // 4 bytes of time, 2 bytes beginning with the card type 04, 16 of card number and 36 of
        // name with its code page add up to 58. Another sum would shift the lock and control
        // counts behind it.
        overview.downloadActivity = be32(1661880616) + QByteArray::fromHex("040f") +
                                    fitted("EB10000001000103", 16) +
                                    codePageText(1, "COMPANY 01", 35);
        overview.companyLocks = {QByteArray(98, '\x11')};
        overview.controlActivities = {QByteArray(31, '\x22'), QByteArray(31, '\x33')};
        DddReport report = vuTestReport({vuTestBlock("7601", vuOverviewBlock(overview))});
        detail::parseTachographData(report, kDecodeNow);

        QCOMPARE(report.vin, QStringLiteral("ZZZ00000000000009"));
        QCOMPARE(report.vehicleRegistrationNation, QStringLiteral("Испания"));
        QCOMPARE(report.registrationNumber, QStringLiteral("AA0000A"));
        QCOMPARE(report.currentUsage.size(), 1);
        const QVariantMap usage = rowAt(report.currentUsage, 0);
        QCOMPARE(usage.value("description").toString(), QStringLiteral("vehicleIdentification"));
        QCOMPARE(usage.value("vehicleRegistrationNumber").toString(), QStringLiteral("AA0000A"));
        // 64 hex digits are 32 bytes: 17 of VIN, 1 of nation and 14 of registration number
        // including its code page.
        QCOMPARE(usage.value("hexData").toString().size(), 64);

        QCOMPARE(rowAt(report.currentDateTime, 0).value("value").toString(),
                 QStringLiteral("07.09.2022 10:09:25"));
        QCOMPARE(rowAt(report.currentDateTime, 0).value("hexData").toString(),
                 QStringLiteral("63186DD5"));
        QCOMPARE(report.downloadablePeriod.size(), 2);
        QCOMPARE(rowAt(report.downloadablePeriod, 0).value("value").toString(),
                 QStringLiteral("04.08.2021 0:00:00"));
        QCOMPARE(rowAt(report.downloadablePeriod, 1).value("description").toString(),
                 QStringLiteral("maxDownloadableTime"));
        QCOMPARE(rowAt(report.insertedCardType, 0).value("value").toString(),
                 QStringLiteral("Driver Card"));
        QCOMPARE(rowAt(report.insertedCardType, 1).value("description").toString(),
                 QStringLiteral("co-driverCardSlot"));
        QCOMPARE(rowAt(report.insertedCardType, 1).value("value").toString(),
                 QStringLiteral("Workshop Card"));

        QCOMPARE(report.downloadActivity.size(), 5);
        QCOMPARE(rowAt(report.downloadActivity, 0).value("value").toString(),
                 QStringLiteral("30.08.2022 17:30:16"));
        QCOMPARE(rowAt(report.downloadActivity, 1).value("value").toString(),
                 QStringLiteral("Company Card"));
        QCOMPARE(rowAt(report.downloadActivity, 3).value("value").toString(),
                 QStringLiteral("EB10000001000103"));
        QCOMPARE(rowAt(report.downloadActivity, 4).value("value").toString(),
                 QStringLiteral("COMPANY 01"));
        QVERIFY(!rowAt(report.downloadActivity, 1).contains("hexData"));

        QCOMPARE(report.companyLocks.size(), 1);
        QCOMPARE(rowAt(report.companyLocks, 0).value("hexData").toString(),
                 QString(196, QLatin1Char('1')));
        QCOMPARE(report.controlActivity.size(), 2);
        // Indexes count from 0. The 0x33 bytes in row 1 show that the second record is read 31
        // bytes after the first.
        QCOMPARE(rowAt(report.controlActivity, 1).value("recordIndex").toInt(), 1);
        QCOMPARE(rowAt(report.controlActivity, 1).value("hexData").toString(),
                 QString(62, QLatin1Char('3')));
    }

    void shortOverviewReadsFromWhereItStopped()
    {
        // Ends (no signature) between 394 and 421: no vehicle identification,
        // the current time is read from 390.
        const QByteArray bytes = overviewBody(390) + QByteArray::fromHex("63186DD5") +
                                 QByteArray(6, '\0') + zeroSignature();
        DddReport report = vuTestReport({vuTestBlock("7601", bytes)});
        // A value set beforehand shows that a missing identification leaves vin alone instead of
        // clearing it.
        report.vin = QStringLiteral("kept");
        detail::parseTachographData(report, kDecodeNow);
        QVERIFY(report.currentUsage.isEmpty());
        QCOMPARE(report.vin, QStringLiteral("kept"));
        QVERIFY(report.registrationNumber.isEmpty());
        QCOMPARE(rowAt(report.currentDateTime, 0).value("value").toString(),
                 QStringLiteral("07.09.2022 10:09:25"));
        // Behind the time only bytes 394 to 399 are left, and the period needs 8. It is skipped
        // without moving on, so the slot status is read from 394.
        QVERIFY(report.downloadablePeriod.isEmpty());
        QCOMPARE(report.insertedCardType.size(), 2); // byte 394 still lies inside
    }

    void lockCountLargerThanTheBlock()
    {
        // Count 3, room for one lock; the control count follows that one record.
        QByteArray bytes = overviewBody(493);
        // Offset 493 holds the lock count. Three locks need 294 bytes, but only 98 + 1 + 31 = 130
        // follow before the signature, so one lock is read.
        bytes.append(char(3));
        bytes.append(QByteArray(98, '\x44'));
        bytes.append(char(1));
        bytes.append(QByteArray(31, '\x55'));
        DddReport report = vuTestReport({vuTestBlock("7601", bytes + zeroSignature())});
        detail::parseTachographData(report, kDecodeNow);
        QCOMPARE(report.companyLocks.size(), 1);
        QCOMPARE(rowAt(report.companyLocks, 0).value("recordIndex").toInt(), 0);
        // The control count 1 was read from the byte after the lock record and
        // one 31-byte record fits.
        QCOMPARE(report.controlActivity.size(), 1);
        QCOMPARE(rowAt(report.controlActivity, 0).value("hexData").toString(),
                 QString(62, QLatin1Char('5')));
    }

    void registrationCodePageIsDropped()
    {
        VuOverview overview;
        overview.registration = "AB123CD";
        const QByteArray bytes = vuOverviewBlock(overview);
        // The identification starts at 390; 17 bytes of VIN and 1 of nation put the code page at
        // 408. It must not turn up as a character of the number.
        QCOMPARE(quint8(bytes.at(408)), quint8(0x01));
        DddReport report = vuTestReport({vuTestBlock("7601", bytes)});
        detail::parseTachographData(report, kDecodeNow);
        QCOMPARE(report.registrationNumber, QStringLiteral("AB123CD"));
    }

    // The other two blocks carry a different VIN. If one of them were decoded, vin would change or
    // the lists would hold more than one row.
    void onlyTheFirstOverviewIsDecoded()
    {
        VuOverview first;
        VuOverview second;
        second.vin = "SECOND00000000000";
        DddReport report = vuTestReport({vuTestBlock("7601", vuOverviewBlock(first), 1),
                                         vuTestBlock("7601", vuOverviewBlock(second), 2),
                                         vuTestBlock("7681", vuOverviewBlock(second), 1)});
        detail::parseTachographData(report, kDecodeNow);
        QCOMPARE(report.vin, QStringLiteral("ZZZ00000000000009"));
        QCOMPARE(report.currentUsage.size(), 1);
        QCOMPARE(report.currentDateTime.size(), 1);
    }

    void garbageNeverCrashes()
    {
        // Every prefix of every block kind, decoded with the sanitizers watching.
        const QList<QPair<QString, QByteArray>> blocks{
            {"7601", vuOverviewBlock(VuOverview())},
            {"7602", vuActivityBlock(VuActivityDay{
                         1659311999, 265563, {vuCardIwRecord({})}, {0x2000, 0xA000}, {}, {}})},
            {"7603", vuEventsFaultsBlock({{vuFaultRecord(1, 1, 2, 3)}, {}, {}, {}, {}})},
            {"7604", vuDetailedSpeedBlock({vuSpeedBlock(1659312540, QByteArray(60, 'P'))})},
            {"7605",
             vuTechnicalBlock(
                 {QByteArray(116, '\x05'), QByteArray(20, '\x01'), {vuCalibrationRecord({})}})}};
        for (const auto& [id, bytes] : blocks) {
            for (int size = 0; size <= bytes.size(); size += 7) {
                QByteArray cut = bytes.left(size);
                DddReport report = vuTestReport({vuTestBlock(id, cut)});
                detail::parseTachographData(report, kDecodeNow);
                Decoder::buildTachographChildInventory(report);
                // Flipping the bits turns a one-byte count of 0 into 255 and of 1 into 254, more
                // records than the cut block can hold. The tag bytes flip too, but the id is
                // passed separately and stays right.
                for (char& c : cut) {
                    c = char(~c);
                }
                DddReport inverted = vuTestReport({vuTestBlock(id, cut)});
                detail::parseTachographData(inverted, kDecodeNow);
                Decoder::buildTachographChildInventory(inverted);
            }
        }
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included here; without it the
// class's meta-object code would be missing at link time.
OVRANT_TEST_MAIN(TestVuFrame)
#include "tst_vu_frame.moc"
