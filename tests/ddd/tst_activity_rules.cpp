#include "activity_test_rows.h"
#include "test_main.h"

using namespace ovrant::test::activity;

namespace {

// A working day: card in at 08:00 driving, out at 14:00 (six hours).
const QStringList workDay{"00:00 N", "08:00 I Drive", "14:00 N"};

// Splits minutes since midnight into zero-padded hours and minutes, so 385 becomes "06:25".
// Nothing wraps at 24 hours, so the caller must stay below 1440 to get a time within the day.
QString hhmm(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Twelve five-minute withdrawals between stretches of work.
QStringList twelveShortBreaks()
{
    QStringList entries;
    // Starts at 06:00 and moves on 25 minutes a turn: 20 of work, 5 with the card out. After
    // twelve turns t is 660, which is 11:00.
    int t = 360;
    for (int k = 0; k < 12; ++k) {
        entries << hhmm(t) + " I Work" << hhmm(t + 20) + " N";
        t += 25;
    }
    // A thirteenth stretch, 11:00 to 11:20, ends the twelfth withdrawal. Without it that
    // withdrawal would stay open until midnight and only eleven short breaks would remain.
    entries << hhmm(t) + " I Work" << hhmm(t + 20) + " N";
    return entries;
}

} // namespace

class TestActivityRules : public QObject {
    Q_OBJECT

private slots:
    // One input breaks two rules at once: five hours of driving without a stop, then a break of
    // only ten minutes. It pins the figures, the lists and the exact message texts together.
    void longSessionAndTooShortBreak()
    {
        const QVariantMap result =
            analyze(day("0001", {"06:00 I Drive", "11:00 N", "11:10 I Drive", "12:00 N"}));
        const QVariantMap violations = group(result, "violations");
        const QVariantMap cycles = group(result, "drivingCycles");
        const QVariantMap rest = group(result, "restBreaks");
        // The run ends when the card comes out, even for a break that is itself too short. Driving
        // goes on for 50 minutes after it, yet the maximum stays 05:00 and does not become 05:50.
        QCOMPARE(cycles.value("maxContinuousDriving").toString(), QStringLiteral("05:00"));
        QVERIFY(cycles.value("limit4_5HourExceeded").toBool());
        QCOMPARE(texts(violations.value("tooLongWorkSessions")), QStringList{"05:00"});
        QCOMPARE(texts(violations.value("tooShortBreaks")), QStringList{"00:10"});
        QCOMPARE(violations.value("tooShortBreakCount").toLongLong(), 1);
        // A break under 15 minutes is reported as a violation only; it must not turn up again
        // among the accepted short or long breaks.
        QVERIFY(rest.value("shortBreaks").toList().isEmpty());
        QVERIFY(rest.value("longBreaks").toList().isEmpty());
        const QStringList items{"Превышено непрерывное вождение: 05:00 > 4:30",
                                "Найдено 1 перерыв короче 15 минут"};
        // The whole lists are compared, so the order of the messages counts and no further message
        // may appear. The compliance part has to repeat the same list.
        QCOMPARE(texts(violations.value("items")), items);
        QCOMPARE(texts(group(result, "compliance").value("violations")), items);
    }

    // The count of too-short breaks takes the Russian word form of its number.
    void tooShortBreakCountTakesItsWordForm_data()
    {
        QTest::addColumn<int>("breaks");
        QTest::addColumn<QString>("item");
        // The last digit picks the form, as in 1 and 21 or 2 and 22, but 11, 12 and 14 take the
        // form of 5 in spite of their last digit. Those rows catch a rule that looks at the last
        // digit alone.
        for (const auto& [count, form] :
             std::initializer_list<std::pair<int, const char*>>{{1, "перерыв"},
                                                                {2, "перерыва"},
                                                                {4, "перерыва"},
                                                                {5, "перерывов"},
                                                                {11, "перерывов"},
                                                                {12, "перерывов"},
                                                                {14, "перерывов"},
                                                                {21, "перерыв"},
                                                                {22, "перерыва"},
                                                                {25, "перерывов"}})
            QTest::addRow("%d", count) << count
                                       << QStringLiteral("Найдено %1 %2 короче 15 минут")
                                              .arg(count)
                                              .arg(QString::fromUtf8(form));
    }

    void tooShortBreakCountTakesItsWordForm()
    {
        QFETCH(int, breaks);
        QFETCH(QString, item);
        // 20 minutes of driving, then a 10-minute break, again and again.
        const auto at = [](int minute) {
            return QStringLiteral("%1:%2")
                .arg(minute / 60, 2, 10, QLatin1Char('0'))
                .arg(minute % 60, 2, 10, QLatin1Char('0'));
        };
        // Each turn adds 30 minutes. Two breaks give driving from 00:00 to 00:20, 00:30 to 00:50
        // and 01:00 to 01:20; the largest row, 25 breaks, ends at 770 minutes, or 12:50, and still
        // fits in one day.
        QStringList changes{"00:00 I Drive"};
        int minute = 0;
        for (int i = 0; i < breaks; ++i) {
            minute += 20;
            changes << at(minute) + " N";
            minute += 10;
            changes << at(minute) + " I Drive";
        }
        // The last stretch of driving ends with a withdrawal that stays open, and such a
        // withdrawal is not counted, so the number of too-short breaks equals the row's count
        // exactly.
        changes << at(minute + 20) + " N";
        const QVariantMap violations = group(analyze(day("0001", changes)), "violations");
        QCOMPARE(violations.value("tooShortBreakCount").toLongLong(), breaks);
        // Looks for the one message instead of comparing the list, since only its wording is under
        // test here. On failure the joined list shows which form came out.
        QVERIFY2(texts(violations.value("items")).contains(item),
                 qPrintable(texts(violations.value("items")).join(" | ")));
    }

    void breakLengths_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("tooShort");
        QTest::addColumn<QStringList>("shortBreaks");
        QTest::addColumn<QStringList>("longBreaks");

        // Only the return time varies. The card goes out at 09:00, so the minutes of the return
        // time are the length of the break, and the closing withdrawal at 10:00 adds no second
        // one.
        auto withBreak = [](const QString& back) {
            return QStringList{"08:00 I Drive", "09:00 N", back + " I Drive", "10:00 N"};
        };
        // The rows sit on both sides of each limit: 14 minutes is too short, 15 and 30 are both
        // short breaks, and 31 is the first long one.
        QTest::newRow("14 minutes")
            << withBreak("09:14") << QStringList{"00:14"} << QStringList{} << QStringList{};
        QTest::newRow("15 minutes")
            << withBreak("09:15") << QStringList{} << QStringList{"00:15"} << QStringList{};
        QTest::newRow("30 minutes")
            << withBreak("09:30") << QStringList{} << QStringList{"00:30"} << QStringList{};
        QTest::newRow("31 minutes")
            << withBreak("09:31") << QStringList{} << QStringList{} << QStringList{"00:31"};
        // The too-short check adds up the withdrawn run; the break lists take
        // the single stretch before the card comes back.
        QTest::newRow("withdrawn run of two stretches")
            << QStringList{"08:00 I Drive", "09:00 N", "09:05 N", "09:10 I Drive", "10:00 N"}
            << QStringList{"00:10"} << QStringList{} << QStringList{};
        // Ten minutes remain until midnight, but the card does not come back, so this counts
        // neither as a too-short break nor as a short or long one.
        QTest::newRow("open at the end of the day")
            << QStringList{"08:00 I Drive", "23:50 N"} << QStringList{} << QStringList{}
            << QStringList{};
    }

    void breakLengths()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, tooShort);
        QFETCH(QStringList, shortBreaks);
        QFETCH(QStringList, longBreaks);
        const QVariantMap result = analyze(day("0001", changes));
        const QVariantMap rest = group(result, "restBreaks");
        QCOMPARE(texts(group(result, "violations").value("tooShortBreaks")), tooShort);
        QCOMPARE(texts(rest.value("shortBreaks")), shortBreaks);
        QCOMPARE(rest.value("shortBreakCount").toLongLong(), shortBreaks.size());
        QCOMPARE(texts(rest.value("longBreaks")), longBreaks);
        // The total equals the single listed break, or "00:00" when the list is empty, because no
        // row has more than one. A row with two breaks of the same kind would need a real sum
        // here.
        QCOMPARE(rest.value("totalShortBreakTime").toString(), shortBreaks.value(0, "00:00"));
        QCOMPARE(rest.value("totalLongBreakTime").toString(), longBreaks.value(0, "00:00"));
    }

    // Driving across midnight is counted per day. Joined, the two stretches would make five hours
    // and pass the limit of 4:30; kept apart, the longer one gives 03:00 and the limit holds.
    void continuousDrivingStopsAtTheEndOfADay()
    {
        // 21:00 to midnight on the first day, 00:00 to 02:00 on the second.
        const QVariantMap cycles = group(
            analyze(days({{"21:00 I Drive"}, {"00:00 I Drive", "02:00 N"}})), "drivingCycles");
        QCOMPARE(cycles.value("maxContinuousDriving").toString(), QStringLiteral("03:00"));
        QVERIFY(!cycles.value("limit4_5HourExceeded").toBool());
    }

    void dailyRest_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<bool>("has11HourViolation");
        QTest::addColumn<QString>("dailyRest");
        QTest::addColumn<bool>("reduced");

        // The rest between two days is the time left after the last withdrawal plus the time
        // before the next card-in: 20:00 to midnight is 4:00, and with 6:30 the next morning that
        // makes 10:30.
        const QStringList endsAt20{"06:00 I Drive", "20:00 N"};
        const QStringList startsAt0630{"00:00 N", "06:30 I Drive", "15:00 N"};
        QTest::newRow("10:30 between neighbours")
            << (day("0123", endsAt20) + day("0124", startsAt0630)) << true << "10:30" << true;
        // "00:00" stands for no rest measured, not for a rest of zero length, so neither the
        // violation nor the reduced flag may be set.
        QTest::newRow("days not neighbours")
            << (day("0123", endsAt20) + day("0125", startsAt0630)) << false << "00:00" << false;
        // Whether two days are neighbours is decided from their keys as numbers, not from their
        // order in the rows. Keys that are no numbers therefore form no pair.
        QTest::newRow("keys that are not numbers")
            << (day("x", endsAt20) + day("y", startsAt0630)) << false << "00:00" << false;
        QTest::newRow("12 hours") << days({{"06:00 I Drive", "18:00 N"},
                                           {"00:00 N", "06:00 I Work", "10:00 N"}})
                                  << false << "12:00" << false;
        // A day that ends with the card in works up to midnight.
        QTest::newRow("card in at midnight")
            << days({{"18:00 I Work"}, {"00:00 N", "06:00 I Work", "10:00 N"}}) << true << "06:00"
            << true;
        // The rests are 10:30 and 16:30, so the average is (630 + 990) / 2 = 810 minutes, or
        // 13:30. The first alone is under 11 hours and sets the violation flag, while the average
        // is not and leaves the reduced flag off.
        QTest::newRow("average of two rests")
            << days({endsAt20, startsAt0630, {"00:00 N", "07:30 I Drive", "09:00 N"}}) << true
            << "13:30" << false;
    }

    void dailyRest()
    {
        QFETCH(QVariantList, rows);
        QFETCH(bool, has11HourViolation);
        QFETCH(QString, dailyRest);
        QFETCH(bool, reduced);
        const QVariantMap result = analyze(rows);
        const QVariantMap violations = group(result, "violations");
        const QVariantMap rest = group(result, "restBreaks");
        QCOMPARE(violations.value("has11HourRestViolation").toBool(), has11HourViolation);
        QCOMPARE(rest.value("dailyRest").toString(), dailyRest);
        QCOMPARE(rest.value("dailyRestReduced").toBool(), reduced);
        const QString message =
            QStringLiteral("Недостаточный ежедневный отдых: %1 < 11:00").arg(dailyRest);
        // The message follows the average rest and not the single one, so in the row with two
        // rests it must be absent although has11HourRestViolation is true.
        QCOMPARE(texts(violations.value("items")).contains(message), reduced);
    }

    void weeklyRest_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QString>("weeklyRest");
        QTest::addColumn<bool>("reduced");

        // The day between carries no valid time: the rest recorded before it
        // goes on through it.
        QTest::newRow("48 hours") << days({workDay,
                                           workDay,
                                           workDay,
                                           {"- N"},
                                           {"00:00 N", "14:00 I Drive", "20:00 N"},
                                           workDay,
                                           workDay})
                                  << "48:00" << false;
        // The card is out from 20:00 on the third day, through the whole fourth, until 02:00 on
        // the fifth: 4 + 24 + 2 = 30 hours.
        QTest::newRow("30 hours") << days({workDay,
                                           workDay,
                                           {"08:00 I Drive", "20:00 N"},
                                           {"00:00 N"},
                                           {"00:00 N", "02:00 I Drive", "08:00 N"},
                                           workDay,
                                           workDay})
                                  << "30:00" << true;
        // An activity of Rest counts as rest even with the card in. From 14:00 on the third day to
        // 14:00 on the fifth is 10 + 24 + 14 = 48 hours.
        QTest::newRow("rest with the card in") << days({workDay,
                                                        workDay,
                                                        workDay,
                                                        {"00:00 I Rest"},
                                                        {"00:00 N", "14:00 I Drive", "20:00 N"},
                                                        workDay,
                                                        workDay})
                                               << "48:00" << false;
        // Half an hour of availability splits the 48 hours into 22:00 before it and 25:30 after
        // it. The longest single piece is taken, not the sum.
        QTest::newRow("availability breaks the rest")
            << days({workDay,
                     workDay,
                     workDay,
                     {"00:00 N", "12:00 I Availability", "12:30 N"},
                     {"00:00 N", "14:00 I Drive", "20:00 N"},
                     workDay,
                     workDay})
            << "25:30" << true;
        // The rest from 04:00 on the last day is still open at the end of the week and counts up
        // to midnight as 20 hours. That is longer than the 17 hours before it and the 18-hour
        // nights between the other days.
        QTest::newRow("rest at the end of the week")
            << days({workDay,
                     workDay,
                     workDay,
                     workDay,
                     workDay,
                     {"08:00 I Drive", "10:00 N"},
                     {"00:00 N", "03:00 I Work", "04:00 N"}})
            << "20:00" << true;
        // A week that cannot be judged reports "00:00" without any flag and keeps the full score.
        // This row and the two after it cover the conditions: seven days, with numbers in
        // sequence, and card time on the first of them.
        QTest::newRow("fewer than seven days")
            << days({workDay, workDay, workDay, workDay, workDay, workDay}) << "00:00" << false;
        QTest::newRow("gap in the day numbers")
            << (days({workDay, workDay, workDay, workDay, workDay, workDay}) + day("0008", workDay))
            << "00:00" << false;
        QTest::newRow("first day without card time")
            << days({{"00:00 N"}, workDay, workDay, workDay, workDay, workDay, workDay}) << "00:00"
            << false;
    }

    void weeklyRest()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QString, weeklyRest);
        QFETCH(bool, reduced);
        const QVariantMap result = analyze(rows);
        const QVariantMap rest = group(result, "restBreaks");
        QCOMPARE(rest.value("weeklyRest").toString(), weeklyRest);
        QCOMPARE(rest.value("weeklyRestReduced").toBool(), reduced);
        // The score has two steps only: a reduced and an insufficient rest both give 60.
        QCOMPARE(group(result, "compliance").value("weeklyRestScore").toInt(), reduced ? 60 : 100);
        // Under 24 hours the rest is insufficient (a violation); from 24 to
        // 45 hours it is reduced (a warning of its own).
        const bool insufficient = reduced && weeklyRest < QStringLiteral("24:00");
        // Comparing the times as text works because both are zero-padded to five characters. The
        // reduced flag has to be part of the condition, since an unjudged week reads "00:00" and
        // would otherwise pass as under 24 hours.
        QCOMPARE(rest.value("weeklyRestInsufficient").toBool(), insufficient);
        const QString violation =
            QStringLiteral("Недостаточный еженедельный отдых: %1 < 24:00").arg(weeklyRest);
        const QString warning =
            QStringLiteral("Сокращённый еженедельный отдых: %1 < 45:00").arg(weeklyRest);
        QCOMPARE(texts(group(result, "violations").value("items")).contains(violation),
                 insufficient);
        QCOMPARE(texts(group(result, "compliance").value("warnings")).contains(warning),
                 reduced && !insufficient);
    }

    // Uses more records than the sums may take, so that a sum over too many days shows. Days 1 to
    // 7 give 56 hours and days 8 to 13 give 60; day 14 has no driving, and the six hours on days
    // 15 to 20 must stay out.
    void drivingSumsCoverTheFirstRecords()
    {
        QList<QStringList> perDay;
        for (int i = 0; i < 7; ++i)
            perDay << QStringList{"08:00 I Drive", "16:00 N"}; // 8 h, 56 h in the week
        for (int i = 0; i < 6; ++i)
            perDay << QStringList{"06:00 I Drive", "16:00 N"}; // 10 h, 60 h in days 8 to 13
        perDay << QStringList{"08:00 I Work", "09:00 N"};
        for (int i = 0; i < 6; ++i)
            perDay << QStringList{"08:00 I Drive", "09:00 N"};
        QCOMPARE(perDay.size(), 20);

        const QVariantMap result = analyze(days(perDay));
        const QVariantMap cycles = group(result, "drivingCycles");
        QCOMPARE(cycles.value("weeklyDrivingTime").toString(), QStringLiteral("56:00"));
        // Exactly 56:00 is still within the weekly limit; only a longer time exceeds it.
        QVERIFY(!cycles.value("weeklyLimitExceeded").toBool());
        QCOMPARE(cycles.value("biWeeklyDrivingTime").toString(), QStringLiteral("116:00"));
        QVERIFY(cycles.value("biWeeklyLimitExceeded").toBool());
        // The daily figure is that of the day with the most driving, here one of the ten-hour
        // days, and not the first day's 8 hours or an average.
        QCOMPARE(cycles.value("dailyDrivingTime").toString(), QStringLiteral("10:00"));
        QVERIFY(cycles.value("dailyLimitExceeded").toBool());
        const QStringList items = texts(group(result, "violations").value("items"));
        QVERIFY(items.contains("Превышен дневной лимит вождения: 10:00 > 9:00"));
        // Matches only the start of the message, so a weekly violation is caught whatever total it
        // names.
        for (const QString& item : items)
            QVERIFY2(!item.startsWith("Превышен недельный"), qPrintable(item));

        // With three records both sums take what there is: 8 + 10 + 0 = 18 hours. Too few days do
        // not turn them to zero.
        const QVariantMap few =
            group(analyze(days({perDay[0], perDay[7], perDay[13]})), "drivingCycles");
        QCOMPARE(few.value("weeklyDrivingTime").toString(), QStringLiteral("18:00"));
        QCOMPARE(few.value("biWeeklyDrivingTime").toString(), QStringLiteral("18:00"));
    }

    // The counterpart to the exact 56 hours above. Each day has 2:00 and 6:01 of driving, so seven
    // days make 56:07, just past the limit.
    void weeklyDrivingOverTheLimit()
    {
        QList<QStringList> perDay;
        for (int i = 0; i < 7; ++i)
            perDay << QStringList{"08:00 I Drive", "10:00 N", "10:45 I Drive", "16:46 N"};
        const QVariantMap result = analyze(days(perDay));
        QCOMPARE(group(result, "drivingCycles").value("weeklyDrivingTime").toString(),
                 QStringLiteral("56:07"));
        QVERIFY(texts(group(result, "violations").value("items"))
                    .contains("Превышен недельный лимит вождения: 56:07 > 56:00"));
    }

    // The days hold 600 and 500 minutes of work. Counting each against eight hours would give 120
    // + 20 = 140, so the expected 60 rules that out. The total appears as text and as minutes, and
    // overtime is a warning, not a violation.
    void overtime()
    {
        const QVariantMap result = analyze(
            days({{"00:00 N", "06:00 I Work", "16:00 N"}, {"00:00 N", "06:00 I Work", "14:20 N"}}));
        const QVariantMap violations = group(result, "violations");
        QCOMPARE(violations.value("totalOvertime").toString(), QStringLiteral("01:00"));
        QCOMPARE(violations.value("totalOvertimeMinutes").toInt(), 60);
        QCOMPARE(texts(group(result, "compliance").value("warnings")),
                 QStringList{"Общее сверхурочное время: 01:00"});
    }

    // The night runs from 22:00, which is included, to 06:00, which is not; the rows at 05:30,
    // 06:00, 21:59 and 22:00 hold both edges.
    void nightWork_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("nightSessions");
        QTest::addColumn<bool>("splitRest");
        QTest::newRow("in at 05:30")
            << QStringList{"00:00 N", "05:30 I Work", "12:00 N"} << 1 << true;
        QTest::newRow("in at 22:00") << QStringList{"00:00 N", "22:00 I Work"} << 1 << true;
        QTest::newRow("in at 06:00")
            << QStringList{"00:00 N", "06:00 I Work", "12:00 N"} << 0 << false;
        QTest::newRow("in at 21:59") << QStringList{"00:00 N", "21:59 I Work"} << 0 << false;
        // Taking the card out at night counts for neither field; what matters is when it goes in.
        QTest::newRow("out at night")
            << QStringList{"02:00 N", "08:00 I Work", "12:00 N"} << 0 << false;
        // The two fields part here: coming back at 23:00 after a working day sets hasSplitRest but
        // adds no night session.
        QTest::newRow("in again at night")
            << QStringList{"08:00 I Work", "12:00 N", "23:00 I Work"} << 0 << true;
        // A change without a valid time cannot be placed at night.
        QTest::newRow("in without a valid time")
            << QStringList{"- I Work", "08:00 I Work", "12:00 N"} << 0 << false;
    }

    void nightWork()
    {
        QFETCH(QStringList, changes);
        QFETCH(int, nightSessions);
        QFETCH(bool, splitRest);
        const QVariantMap result = analyze(day("0001", changes));
        QCOMPARE(group(result, "violations").value("nightWorkSessions").toInt(), nightSessions);
        QCOMPARE(group(result, "restBreaks").value("hasSplitRest").toBool(), splitRest);
        const QString warning = QStringLiteral("Ночных рабочих сессий: %1").arg(nightSessions);
        // Without a night session there must be no warning at all, not one that reports a count of
        // zero.
        QCOMPARE(texts(group(result, "compliance").value("warnings")).contains(warning),
                 nightSessions > 0);
    }

    void scores_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QList<int>>("scores"); // daily, rest breaks, weekly, overall
        QTest::addColumn<bool>("compliant");
        QTest::addColumn<int>("warnings");

        // 600 minutes of driving, the longest run 300, three breaks under 15.
        QTest::newRow("50, 40 and 100")
            << QStringList{"00:00 N",       "06:00 I Drive", "11:00 N",
                           "11:10 I Drive", "13:10 N",       "13:15 I Drive",
                           "15:15 N",       "15:20 I Drive", "16:20 N"}
            << QList<int>{50, 40, 100, 63} << false << 1;
        // Three too-short breaks leave a score of 40 in the row above; twelve bring it to 0 and no
        // lower. The overall score is the mean with its fraction dropped: (100 + 0 + 100) / 3 is
        // 66.67 and gives 66.
        QTest::newRow("twelve too short breaks")
            << twelveShortBreaks() << QList<int>{100, 0, 100, 66} << false << 0;
        // The card goes in at 05:00, which is a night session, and 4:00 plus 7:15 of work brings
        // overtime. Both are warnings, so the day stays compliant with full scores.
        QTest::newRow("within the limits, with warnings")
            << QStringList{"00:00 N", "05:00 I Drive", "09:00 N", "09:45 I Work", "17:00 N"}
            << QList<int>{100, 100, 100, 100} << true << 2;
    }

    void scores()
    {
        QFETCH(QStringList, changes);
        QFETCH(QList<int>, scores);
        QFETCH(bool, compliant);
        QFETCH(int, warnings);
        const QVariantMap compliance = group(analyze(day("0001", changes)), "compliance");
        const QList<int> got{compliance.value("dailyDrivingScore").toInt(),
                             compliance.value("restBreaksScore").toInt(),
                             compliance.value("weeklyRestScore").toInt(),
                             compliance.value("overallScore").toInt()};
        QCOMPARE(got, scores);
        QCOMPARE(compliance.value("isCompliant").toBool(), compliant);
        // Compliance hangs on the list of violations alone: the flag is true exactly when that
        // list is empty, however many warnings there are.
        QCOMPARE(compliance.value("violations").toList().isEmpty(), compliant);
        QCOMPARE(compliance.value("warnings").toList().size(), warnings);
    }

    void efficiency_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<double>("utilization");
        QTest::addColumn<double>("drivingEfficiency");
        QTest::addColumn<QList<int>>("recommendations"); // 1 high load, 2 low efficiency
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("averageSession");
        QTest::addColumn<QString>("averageBreak");

        // Availability lowers the efficiency: (600 - 150) / 600 is 75 percent. The average break
        // is the eight hours before the card goes in; the withdrawal at 18:00 is never closed and
        // is left out.
        QTest::newRow("600 in, 840 out, 150 available")
            << day("0001", {"00:00 N", "08:00 I Availability", "10:30 I Drive", "18:00 N"})
            << 600 * 100.0 / 1440 << 75.0 << QList<int>{} << 1 << "10:00"
            << "08:00";
        // The time before the first entry is unknown and stays out of the total, so utilization is
        // 900 / (900 + 100) and not 900 / 1440. Work without any driving still gives 100, as only
        // availability counts against drivingEfficiency.
        QTest::newRow("900 in, 100 out") << day("0001", {"07:20 I Work", "22:20 N"}) << 90.0
                                         << 100.0 << QList<int>{1} << 1 << "15:00"
                                         << "00:00";
        // With no card time there is nothing to divide by; the rates and averages come out as
        // zero, and the low efficiency brings its recommendation.
        QTest::newRow("card never in")
            << day("0001", {"00:00 N"}) << 0.0 << 0.0 << QList<int>{2} << 0 << "00:00"
            << "00:00";
        // The open session at the end of the first day counts, the open
        // withdrawal at the end of the second does not.
        QTest::newRow("sessions over two days")
            << days({{"00:00 N", "20:00 I Drive"},
                     {"00:00 I Drive", "01:00 N", "01:30 I Drive", "02:00 N"}})
            << 330 * 100.0 / 2880 << 100.0 << QList<int>{} << 3 << "01:50"
            << "10:15";
    }

    void efficiency()
    {
        QFETCH(QVariantList, rows);
        QFETCH(double, utilization);
        QFETCH(double, drivingEfficiency);
        QFETCH(QList<int>, recommendations);
        QFETCH(int, sessions);
        QFETCH(QString, averageSession);
        QFETCH(QString, averageBreak);
        const QVariantMap result = analyze(rows);
        const QVariantMap efficiency = group(result, "efficiency");
        // Values such as 60000 / 1440 have no exact binary form, so the rates are compared within
        // a small tolerance.
        QVERIFY(qAbs(efficiency.value("utilizationRate").toDouble() - utilization) < 1e-9);
        QVERIFY(qAbs(efficiency.value("drivingEfficiency").toDouble() - drivingEfficiency) < 1e-9);
        QCOMPARE(efficiency.value("sessionCount").toLongLong(), sessions);
        QCOMPARE(efficiency.value("averageWorkSession").toString(), averageSession);
        QCOMPARE(efficiency.value("averageBreak").toString(), averageBreak);

        const QStringList all{"Высокая загрузка. Рекомендуется увеличить время отдыха.",
                              "Низкая эффективность вождения. Рассмотрите оптимизацию маршрутов."};
        QStringList expected;
        // The rows number the recommendations from 1, hence the step down by one. An index outside
        // 1 and 2 would read past the list.
        for (int index : recommendations)
            expected << all.at(index - 1);
        QCOMPARE(texts(group(result, "compliance").value("recommendations")), expected);
    }
};

// The class carries Q_OBJECT and is defined in a .cpp, so its .moc file has to be included below
// the class; without it the meta-object that lists the test slots is undefined and linking fails.
OVRANT_TEST_MAIN(TestActivityRules)
#include "tst_activity_rules.moc"
