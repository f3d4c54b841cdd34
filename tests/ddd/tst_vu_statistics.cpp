/*
 * Checks the last step of decoding, in which the finished rows of a report are sorted, freed of
 * duplicates, numbered and summed up into period, distance, counts and speeds. The tests build
 * small reports by hand, pass them to finishVuReport() and read the results from the same object,
 * so no file is needed. The reader for the time texts is also tested on its own, since sorting and
 * periods depend on it. The process runs in a zone with daylight saving, to show that UTC texts
 * are not shifted.
 */
#include "ddd/ddd_vu_internal.h"
#include "test_main.h"
#include "vu_rows.h"

#include <ctime>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// Builds a day row with the keys that are read from day blocks. The default odometer of 0 means
// that the day has no reading, so tests about order or period are free of distances.
QVariantMap day(const QString& timeReal, int odometer = 0, int dayNo = 1)
{
    return {{"dayNo", dayNo}, {"timeReal", timeReal}, {"odometerValueMidnight", odometer}};
}

// Builds a card session. The card number is made from the surname, so two rows with the same
// surname, time, slot and odometer describe the same session, whatever their dayNo.
QVariantMap insertion(int dayNo, const QString& surname, const QString& inserted,
                      const QString& slot, int odometer = 1000)
{
    return {{"dayNo", dayNo},
            {"cardHolderSurname", surname},
            {"cardHolderFirstNames", QStringLiteral("FIRST")},
            {"driverCardNumber", surname + QStringLiteral("-CARD")},
            {"cardInsertionDate", inserted},
            {"vehicleOdometerValueAtInsertion", odometer},
            {"cardSlot", slot}};
}

// Builds one row of speeds. The average is passed in and not worked out, so a test can give one
// that does not fit the values.
QVariantMap speedRow(const QVariantList& values, const QVariant& valid, double average)
{
    QVariantMap row{{"speedValues", values}, {"averageSpeed", average}};
    // An invalid QVariant leaves the key out altogether. This differs from a count of 0: without
    // the key all values count, with 0 none do.
    if (valid.isValid()) {
        row.insert("validSpeedCount", valid);
    }
    return row;
}

} // namespace

class TestVuStatistics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The times are UTC texts: a zone with daylight saving must change nothing.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed TZ variable. Without it, local time could still
        // follow the zone the process started with.
        tzset();
    }

    // The days arrive as 12, 10 and 11 March with the numbers 1, 2 and 3. After sorting, the old
    // numbers would read 2, 3, 1, so the check for 1, 2, 3 proves that the rows are numbered
    // again.
    void daysInTimeOrder()
    {
        DddReport report;
        report.dayInformation = {day("12.03.2024 23:59:59", 0, 1), day("10.03.2024 23:59:59", 0, 2),
                                 day("11.03.2024 23:59:59", 0, 3)};
        detail::finishVuReport(report);
        QCOMPARE(rowAt(report.dayInformation, 0).value("timeReal").toString(),
                 QStringLiteral("10.03.2024 23:59:59"));
        QCOMPARE(rowAt(report.dayInformation, 2).value("timeReal").toString(),
                 QStringLiteral("12.03.2024 23:59:59"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rowAt(report.dayInformation, i).value("dayNo").toInt(), i + 1);
        }
    }

    void timeInADaylightSavingGapStays()
    {
        // 31.03.2024 2:30 does not exist in Berlin's local time; as a UTC text it does.
        DddReport report;
        // The later day comes first, so the time in the gap must also be usable for sorting, not
        // just be kept as text.
        report.dayInformation = {day("31.03.2024 2:30:00"), day("30.03.2024 23:59:59")};
        detail::finishVuReport(report);
        // The period starts with the first day's midnight.
        QCOMPARE(report.dataStartDate, QStringLiteral("30.03.2024 0:00:00"));
        QCOMPARE(report.dataEndDate, QStringLiteral("31.03.2024 2:30:00"));
        QCOMPARE(rowAt(report.dayInformation, 1).value("timeReal").toString(),
                 QStringLiteral("31.03.2024 2:30:00"));
        // The reader takes the hour with one digit or two and gives UTC. It refuses a date alone
        // and any text after the seconds. A date alone still counts in dataPeriod(), so that case
        // is handled outside this function.
        QVERIFY(detail::parseVuDateTime(QStringLiteral("31.03.2024 02:30:00")).isValid());
        QCOMPARE(detail::parseVuDateTime(QStringLiteral("31.03.2024 2:30:00")).timeSpec(), Qt::UTC);
        QVERIFY(!detail::parseVuDateTime(QStringLiteral("31.03.2024")).isValid());
        QVERIFY(!detail::parseVuDateTime(QStringLiteral("01.01.0001 0:00:00x")).isValid());
    }

    // The rows hold only the text. The expected result is worked out in the test itself with Qt's
    // own parsers, so a new case needs no answer here.
    void timeTextReadAsTheToolkitReadsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one hour digit") << QStringLiteral("21.12.2026 9:05:07");
        QTest::newRow("two hour digits") << QStringLiteral("21.12.2026 19:05:07");
        QTest::newRow("leading zero hour") << QStringLiteral("21.12.2026 09:05:07");
        // Year 1 is a real date for QDate, so this text reads as a valid time and not as an empty
        // one.
        QTest::newRow("placeholder") << QStringLiteral("01.01.0001 0:00:00");
        QTest::newRow("leap day") << QStringLiteral("29.02.2024 23:59:59");
        QTest::newRow("no leap day") << QStringLiteral("29.02.2023 12:00:00");
        QTest::newRow("month 13") << QStringLiteral("01.13.2023 12:00:00");
        QTest::newRow("hour 24") << QStringLiteral("01.12.2023 24:00:00");
        QTest::newRow("minute 60") << QStringLiteral("01.12.2023 2:60:00");
        // QDate has no year 0, so this is refused although day and month are in range.
        QTest::newRow("year 0") << QStringLiteral("01.12.0000 2:00:00");
        QTest::newRow("letter") << QStringLiteral("01.12.20x3 2:00:00");
        QTest::newRow("other separator") << QStringLiteral("01/12/2023 2:00:00");
        QTest::newRow("three hour digits") << QStringLiteral("01.12.2023 002:00:00");
        QTest::newRow("date only") << QStringLiteral("01.12.2023");
        QTest::newRow("empty") << QString();
    }

    void timeTextReadAsTheToolkitReadsIt()
    {
        QFETCH(QString, text);
        // Stays -1 for a text without a blank, as in "date only" and "empty". The expected time
        // then remains invalid, because both parts are required.
        const int blank = int(text.indexOf(QLatin1Char(' ')));
        QDateTime expected;
        if (blank >= 0) {
            const QDate date = QDate::fromString(text.left(blank), QStringLiteral("dd.MM.yyyy"));
            // Tries the hour with one digit first and then with two, and needs a valid date and
            // time before it builds the expected value in UTC.
            QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("H:mm:ss"));
            if (!time.isValid())
                time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm:ss"));
            if (date.isValid() && time.isValid())
                expected = QDateTime(date, time, Qt::UTC);
        }
        const QDateTime parsed = detail::parseVuDateTime(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        QCOMPARE(parsed, expected);
        // Equality of two QDateTime values compares the moment and not how it is stored, so the
        // UTC setting needs a check of its own.
        if (parsed.isValid())
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
    }

    // A session over midnight appears in two day blocks and must be left once. The copy from day 2
    // stands first in the list, yet the one from day 1 is kept, so the day decides and not the
    // position.
    void duplicateInsertionsAcrossBlocks()
    {
        DddReport report;
        QVariantMap late = insertion(2, "DRIVER 03", "31.07.2022 18:55:17", "Водитель");
        late.insert("marker", "second block");
        QVariantMap early = insertion(1, "DRIVER 03", "31.07.2022 18:55:17", "Водитель");
        early.insert("marker", "first block");
        report.cardIwData = {late, early};
        detail::finishVuReport(report);
        QCOMPARE(report.cardIwData.size(), 1);
        // The marker is what proves which copy was kept: a single remaining row would be numbered
        // 1 in either case.
        QCOMPARE(rowAt(report.cardIwData, 0).value("marker").toString(),
                 QStringLiteral("first block"));
        QCOMPARE(rowAt(report.cardIwData, 0).value("dayNo").toInt(), 1);
    }

    // The odometer at insertion is part of what makes two rows the same session: 100 and 101 km
    // keep both, though card, time and slot agree.
    void sameSessionDifferentOdometerIsKept()
    {
        DddReport report;
        report.cardIwData = {insertion(1, "A", "31.07.2022 18:55:17", "Водитель", 100),
                             insertion(2, "A", "31.07.2022 18:55:17", "Водитель", 101)};
        detail::finishVuReport(report);
        QCOMPARE(report.cardIwData.size(), 2);
    }

    // All rows start with dayNo 1, so the numbers below come from the sorting. On 1 May the
    // co-driver's row C goes before the driver's rows A and B, and those two follow by time, 8:00
    // before 14:00.
    void insertionsBySlotAndDate()
    {
        DddReport report;
        report.cardIwData = {insertion(1, "A", "01.05.2024 8:00:00", "Водитель"),
                             insertion(1, "B", "01.05.2024 14:00:00", "Водитель"),
                             insertion(1, "C", "01.05.2024 8:00:00", "Сопряжённый водитель"),
                             insertion(1, "D", "02.05.2024 1:00:00", "Водитель"),
                             insertion(1, "E", "not a date", "Водитель"),
                             insertion(1, "F", "", "Водитель")};
        detail::finishVuReport(report);
        QStringList order;
        QList<int> days;
        for (const QVariant& row : std::as_const(report.cardIwData)) {
            order.append(row.toMap().value("cardHolderSurname").toString());
            days.append(row.toMap().value("dayNo").toInt());
        }
        // Rows without a date sort first and each gets a number of its own.
        QCOMPARE(order, (QStringList{"E", "F", "C", "A", "B", "D"}));
        // C, A and B share a date and so the number 3, and D on the next date gets 4. E and F have
        // no readable date and do not share a number.
        QCOMPARE(days, (QList<int>{1, 2, 3, 3, 3, 4}));
    }

    // The period spans the dates of several lists, not just the days. Here a calibration from 2021
    // sets the start and an event after the last day sets the end. Empty texts are passed over, so
    // the blank old time does not hide the new one.
    void dataPeriod()
    {
        DddReport report;
        report.dayInformation = {day("01.03.2024 23:59:59"), day("31.03.2024 23:59:59")};
        report.calibrationData = {
            QVariantMap{{"oldTimeValue", ""}, {"newTimeValue", "05.01.2021 9:15:00"}}};
        report.tachoEvents = {QVariantMap{{"eventBeginTime", "15.06.2024"}, {"eventEndTime", ""}}};
        detail::finishVuReport(report);
        QCOMPARE(report.dataStartDate, QStringLiteral("05.01.2021 9:15:00"));
        DddReport days;
        days.dayInformation = {day("31.07.2022 23:59:59"), day("29.08.2022 23:59:59")};
        detail::finishVuReport(days);
        // The day is stamped at 23:59:59 but covers the hours before it, so the start goes back to
        // its midnight. The end keeps the stamp as it is.
        QCOMPARE(days.dataStartDate, QStringLiteral("31.07.2022 0:00:00"));
        QCOMPARE(days.dataEndDate, QStringLiteral("29.08.2022 23:59:59"));
        // A date alone counts from its midnight.
        QCOMPARE(report.dataEndDate, QStringLiteral("15.06.2024 0:00:00"));

        // A start that is already set stays, even if it is not a date. The end is still empty and
        // is filled from the fault, so the two are treated separately.
        DddReport kept;
        kept.dataStartDate = QStringLiteral("from the identity");
        kept.tachoFaults = {QVariantMap{{"faultBeginTime", "01.03.2024 1:00:00"},
                                        {"faultEndTime", "02.03.2024 1:00:00"}}};
        detail::finishVuReport(kept);
        QCOMPARE(kept.dataStartDate, QStringLiteral("from the identity"));
        QCOMPARE(kept.dataEndDate, QStringLiteral("02.03.2024 1:00:00"));

        DddReport empty;
        detail::finishVuReport(empty);
        QVERIFY(empty.dataStartDate.isEmpty());
        QVERIFY(empty.dataEndDate.isEmpty());
    }

    void distance_data()
    {
        QTest::addColumn<QVariantList>("days");
        QTest::addColumn<int>("distance");
        // The distance is the sum of the steps between readings: 350 - 100 = 250.
        QTest::newRow("two days") << QVariantList{day("01.03.2024 23:59:59", 100),
                                                  day("02.03.2024 23:59:59", 350)}
                                  << 250;
        // In time order the readings are 100, 350 and 400, which gives 250 + 50 = 300.
        QTest::newRow("file order is not time order")
            << QVariantList{day("02.03.2024 23:59:59", 350), day("01.03.2024 23:59:59", 100),
                            day("03.03.2024 23:59:59", 400)}
            << 300;
        // The 0 is skipped and 350 is compared with the last real reading, 100. Taken as a
        // reading, the 0 would add a step of 350.
        QTest::newRow("a day without a reading adds nothing")
            << QVariantList{day("01.03.2024 23:59:59", 100), day("02.03.2024 23:59:59", 0),
                            day("03.03.2024 23:59:59", 350)}
            << 250;
        // The step from 1000 down to 10 counts as 0 and not as -990. Counting then goes on from
        // the new reading: 60 - 10 = 50.
        QTest::newRow("a lower reading adds nothing")
            << QVariantList{day("01.03.2024 23:59:59", 1000), day("02.03.2024 23:59:59", 10),
                            day("03.03.2024 23:59:59", 60)}
            << 50;
        QTest::newRow("one day") << QVariantList{day("01.03.2024 23:59:59", 265563)} << 0;
    }
    void distance()
    {
        QFETCH(QVariantList, days);
        DddReport report;
        report.dayInformation = days;
        detail::finishVuReport(report);
        QTEST(report.totalDistanceKm, "distance");

        // Without any day rows there is nothing to compute from, and a total set earlier is left
        // alone.
        DddReport none;
        none.totalDistanceKm = 7;
        detail::finishVuReport(none);
        QCOMPARE(none.totalDistanceKm, 7);
    }

    void countsAndDays()
    {
        DddReport report;
        // The totals count rows and the day figures count different dates. Four events give a
        // total of 4 but 2 days: the first two share 1 May, and the one without a time belongs to
        // no day. The third row has its time under the other key, which is read as well.
        report.overSpeedingEvents = {QVariantMap{{"eventBeginTime1", "01.05.2024 10:00:00"}},
                                     QVariantMap{{"eventBeginTime1", "01.05.2024 15:00:00"}},
                                     QVariantMap{{"eventBeginTime", "02.05.2024 9:00:00"}},
                                     QVariantMap{{"eventBeginTime1", ""}}};
        report.tachoFaults = {QVariantMap{{"faultBeginTime", "03.05.2024 1:00:00"}},
                              QVariantMap{{"faultBeginTime", "03.05.2024 2:00:00"}},
                              QVariantMap{{"faultBeginTime", ""}}};
        // Even empty rows count as calibrations, because the total is the size of the list.
        report.calibrationData = {QVariantMap{}, QVariantMap{}};
        detail::finishVuReport(report);
        QCOMPARE(report.daysWithOverSpeeding, 2);
        QCOMPARE(report.daysWithFaults, 1);
        QCOMPARE(report.totalOverSpeeding, 4);
        QCOMPARE(report.totalCalibrations, 2);
    }

    void speeds_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<double>("average");
        QTest::addColumn<int>("maximum");
        // Three valid seconds out of four values: (40 + 0 + 50 + 60) / 3 = 50.
        const QVariantMap first = speedRow({40, 0, 50, 60}, 3, 50.0);
        QTest::newRow("one row") << QVariantList{first} << 50.0 << 60;
        // The sum is divided by all valid seconds: (150 + 90) / 4 = 60. The plain mean of the two
        // row averages would be 70.
        QTest::newRow("weighted by valid seconds")
            << QVariantList{first, speedRow({90}, 1, 90.0)} << 60.0 << 90;
        // Without the count all values are used, (10 + 20) / 2 = 15, and the row's own average of
        // 0 is ignored.
        QTest::newRow("no valid count")
            << QVariantList{speedRow({10, 20}, QVariant(), 0.0)} << 15.0 << 20;
        // The row is left out of the maximum too, so the 200 does not appear there.
        QTest::newRow("valid count 0 adds nothing")
            << QVariantList{first, speedRow({200}, 0, 0.0)} << 50.0 << 60;
        // A count of 2 for a single value cannot be right, so the whole row is left out, its 200
        // included.
        QTest::newRow("valid count above the values adds nothing")
            << QVariantList{first, speedRow({200}, 2, 100.0)} << 50.0 << 60;
        // With no valid second in any row the average is 0, so the sum must not be divided by a
        // count of 0.
        QTest::newRow("nothing valid") << QVariantList{speedRow({}, 0, 0.0)} << 0.0 << 0;
    }
    void speeds()
    {
        QFETCH(QVariantList, rows);
        DddReport report;
        report.detailedSpeed = rows;
        detail::finishVuReport(report);
        QTEST(report.averageSpeed, "average");
        QTEST(report.maxSpeed, "maximum");
    }
};

OVRANT_TEST_MAIN(TestVuStatistics)
#include "tst_vu_statistics.moc"
