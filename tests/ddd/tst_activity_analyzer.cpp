/*
 * Feeds hand-built tables of card activity rows to the analysis and compares the nested map it
 * returns, down to minutes, clock texts and counts. A slot ending in _data fills a table, and Qt
 * Test then runs the slot of the same name once per row of it. The tests share no state: rows go
 * into analyze(), and the checks read one group of the result or one day of its workingHours list.
 * The cases go from day order and the minute of a change, through the split of a day into card and
 * activity minutes, to conditions, malformed rows and a bulk run.
 */
#include "activity_test_rows.h"
#include "test_main.h"

#include <limits>

using namespace ovrant::test::activity;

namespace {

// Pads both parts to two digits with zeros, so 990 becomes "16:30" and 0 becomes "00:00". The
// first arg() fills %1 and the second the marker that is left, so hours must come before minutes.
QString hhmm(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// QFETCH finds a column by the exact name and type that the _data slot gave it, so a renamed or
// retyped column must be changed in both slots. A failing QCOMPARE or QVERIFY returns from the
// slot at once, and the checks after it are not run for that table row.
class TestActivityAnalyzer : public QObject {
    Q_OBJECT

private slots:
    // Changes of the same day and minute count in their order in the file,
    // however many days must be put in order around them: of two changes at
    // 00:00 the later one lasts until noon.
    void sameMinuteChangesKeepTheirFileOrder_data()
    {
        // The expected minutes are what Drive earns before the 12:00 change. With Rest second,
        // Drive runs from 00:00 to 00:00 and gives 0; with Drive second it runs the full 720.
        // Swapping two changes of equal minute would exchange the two results.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("drivingMinutes");
        QTest::newRow("drive, then rest") << "00:00 I Drive"
                                          << "00:00 I Rest" << 0;
        QTest::newRow("rest, then drive") << "00:00 I Rest"
                                          << "00:00 I Drive" << 720;
    }

    void sameMinuteChangesKeepTheirFileOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, drivingMinutes);
        // 40 days of three changes make 120 rows. The number matters: common std::sort
        // implementations handle short ranges by insertion, which leaves equal items in order, so
        // a small input could pass even with a sort that is not stable.
        QVariantList rows;
        // Newest day first, so that the analysis has to sort.
        for (int counter = 40; counter >= 1; --counter)
            rows += day(QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0')),
                        {first, second, "12:00 I Work"});
        const QVariantList days = analyze(rows).value("workingHours").toList();
        // The size is compared before the loop, because a loop over an empty list would pass
        // without checking a single day.
        QCOMPARE(days.size(), qsizetype(40));
        for (const QVariant& dayRow : days)
            QCOMPARE(dayRow.toMap().value("drivingMinutes").toInt(), drivingMinutes);
    }

    // With no changes at all, the result still has its eight groups, and those worked out from
    // changes hold fixed zero values. The whole maps are compared, so a key that is added, dropped
    // or renamed fails here as well as a changed value.
    void emptyInputGivesTheFixedResult()
    {
        // One record marked "Да" and one marked "Нет": the expected count of 1 shows that the
        // flag's text decides, not the mere presence of the record.
        const QVariantList iw{QVariantMap{{"manualInputFlag", "Да"}},
                              QVariantMap{{"manualInputFlag", "Нет"}}};
        // This crossing passes midnight: 30 minutes from 23:30 to 24:00 and 60 more to 01:00 make
        // the 90 expected at the end of the test.
        const QVariantList sc{QVariantMap{{"specificConditionType", "Паром/поезд — начало"},
                                          {"entryTime", "15.03.2024 23:30:00"}},
                              QVariantMap{{"specificConditionType", "Паром/поезд — окончание"},
                                          {"entryTime", "16.03.2024 01:00:00"}}};
        const QVariantMap result = analyze({}, iw, sc);

        // QVariantMap returns its keys in ascending order, so this list must stay alphabetical. A
        // new group has to be inserted at its sorted place, not at the end.
        const QStringList keys{"classification", "compliance", "conditions", "drivingCycles",
                               "efficiency",     "restBreaks", "violations", "workingHours"};
        QCOMPARE(result.keys(), keys);
        QVERIFY(result.value("workingHours").toList().isEmpty());
        // Unlike the groups compared below, classification has no zero-filled form: without
        // changes it is an empty map, and a reader of its keys gets default values.
        QVERIFY(group(result, "classification").isEmpty());

        const QVariantMap violations{{"tooShortBreaks", QVariantList()},
                                     {"tooShortBreakCount", 0},
                                     {"tooLongWorkSessions", QVariantList()},
                                     {"totalOvertime", "00:00"},
                                     {"totalOvertimeMinutes", 0},
                                     {"nightWorkSessions", 0},
                                     {"has11HourRestViolation", false},
                                     {"items", QVariantList()}};
        QCOMPARE(group(result, "violations"), violations);
        // Durations are given as "00:00" texts and limits as plain flags, so an empty analysis
        // exceeds no limit and a reader needs no special case for missing keys.
        const QVariantMap cycles{
            {"dailyDrivingTime", "00:00"},     {"dailyLimitExceeded", false},
            {"weeklyDrivingTime", "00:00"},    {"weeklyLimitExceeded", false},
            {"biWeeklyDrivingTime", "00:00"},  {"biWeeklyLimitExceeded", false},
            {"maxContinuousDriving", "00:00"}, {"limit4_5HourExceeded", false}};
        QCOMPARE(group(result, "drivingCycles"), cycles);
        const QVariantMap rest{{"shortBreaks", QVariantList()},  {"shortBreakCount", 0},
                               {"totalShortBreakTime", "00:00"}, {"longBreaks", QVariantList()},
                               {"totalLongBreakTime", "00:00"},  {"dailyRest", "00:00"},
                               {"dailyRestReduced", false},      {"weeklyRest", "00:00"},
                               {"weeklyRestReduced", false},     {"hasSplitRest", false},
                               {"weeklyRestInsufficient", false}};
        QCOMPARE(group(result, "restBreaks"), rest);
        const QVariantMap efficiency{{"utilizationRate", 0.0},  {"drivingEfficiency", 0.0},
                                     {"sessionCount", 0},       {"averageWorkSession", "00:00"},
                                     {"averageBreak", "00:00"}, {"totalWorkMinutes", 0},
                                     {"totalRestMinutes", 0},   {"totalWorkTime", "00:00"},
                                     {"totalRestTime", "00:00"}};
        QCOMPARE(group(result, "efficiency"), efficiency);
        // An empty analysis is not reported as compliant: the flag is false and the scores are 0,
        // while the lists of warnings, violations and recommendations stay empty. A reader can't
        // take an empty violations list as proof of compliance.
        const QVariantMap compliance{
            {"isCompliant", false},         {"overallScore", 0},
            {"dailyDrivingScore", 0},       {"restBreaksScore", 0},
            {"weeklyRestScore", 0},         {"warnings", QVariantList()},
            {"violations", QVariantList()}, {"recommendations", QVariantList()}};
        QCOMPARE(group(result, "compliance"), compliance);

        // The conditions are still worked out from the other two lists.
        const QVariantMap conditions = group(result, "conditions");
        QCOMPARE(conditions.value("manualInputCount").toInt(), 1);
        QCOMPARE(conditions.value("specificConditionCount").toInt(), 2);
        QCOMPARE(conditions.value("ferryTrainMinutes").toInt(), 90);
    }

    // The tables give the rows out of order and list the day keys in the order expected back. Keys
    // come back as they were written, zeros and letters included; the number read from a key
    // serves to order it.
    void daysAreOrderedByTheirNumber_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("expectedDays");

        QTest::newRow("card counters")
            << (day("0124", {"08:00 I Drive"}) + day("0123", {"09:00 I Drive"}))
            << QStringList{"0123", "0124"};
        // Here the day numbers are integers, not texts. Ordered as text they would come out as 1,
        // 10, 2, 9; the expected 1, 2, 9, 10 needs a comparison by value.
        QVariantList vu;
        for (int block : {10, 9, 1, 2})
            vu.append(QVariantMap{{"activityDailyPresenceCounter1", block},
                                  {"day", block},
                                  {"time", "08:00"},
                                  {"minutes", 480}});
        QTest::newRow("vehicle unit blocks") << vu << QStringList{"1", "2", "9", "10"};
        // "123" and "0123" have the same number but stay two separate days. The tie is not broken
        // by input order, since "123" is given first and yet comes second; the expected order is
        // that of the texts.
        QTest::newRow("same number, two keys")
            << (day("123", {"08:00 I Drive"}) + day("0123", {"09:00 I Drive"}))
            << QStringList{"0123", "123"};
        // A key with a letter is read as hexadecimal and one of digits alone as decimal: 00AB is
        // 171 and comes after 0100, which is 100. Read as hexadecimal, 0100 would be 256 and the
        // order would turn round.
        QTest::newRow("hexadecimal counter")
            << (day("00AB", {"08:00 I Drive"}) + day("0100", {"09:00 I Drive"}))
            << QStringList{"0100", "00AB"};
        // The same rule close to the boundary: 1F is 31 and follows decimal 30. If 30 were taken
        // as hexadecimal it would be 48 and come last.
        QTest::newRow("hex key and decimal key")
            << (day("1F", {"08:00 I Drive"}) + day("30", {"09:00 I Drive"}))
            << QStringList{"30", "1F"};
        // A key that is no number in either reading goes behind the numbered days, even behind
        // 9999. The digit inside "x7" does not count.
        QTest::newRow("non-numeric key last")
            << (day("x7", {"08:00 I Drive"}) + day("9999", {"09:00 I Drive"}))
            << QStringList{"9999", "x7"};
        // Three rows give two days. The text row has no fields, and the second row's empty dayKey
        // hides its day of 5, so both fall under the key "0"; the third row makes day 3.
        QTest::newRow("row that is not a map, empty key")
            << QVariantList{QVariant(QStringLiteral("garbage")),
                            QVariantMap{{"dayKey", ""}, {"day", "5"}, {"time", "01:00"}},
                            QVariantMap{{"dayKey", "3"}, {"time", "01:00"}}}
            << QStringList{"0", "3"};
        // When both fields are filled, dayKey decides: the first row belongs to day 7 although its
        // day says 2. The second row has no dayKey and falls back to day 2.
        QTest::newRow("dayKey before day")
            << QVariantList{QVariantMap{{"dayKey", "7"}, {"day", "2"}, {"time", "01:00"}},
                            QVariantMap{{"day", "2"}, {"time", "01:00"}}}
            << QStringList{"2", "7"};
    }

    void daysAreOrderedByTheirNumber()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, expectedDays);
        const QVariantList hours = analyze(rows).value("workingHours").toList();
        QStringList got;
        for (const QVariant& row : hours) {
            // The result carries the key under two names, and readers of either must see the same
            // value in type and text.
            QCOMPARE(row.toMap().value("dayKey"), row.toMap().value("dayNumber"));
            got << row.toMap().value("dayNumber").toString();
        }
        QCOMPARE(got, expectedDays);
    }

    // A single inserted change: it lasts to midnight, so a valid minute m
    // gives 1440 - m minutes of card time; an invalid one gives none.
    void minuteOfAChange_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("workStart");
        QTest::addColumn<int>("workMinutes");

        // 08:15 is minute 495, and 1440 - 495 leaves 945. The one-digit hour in the next row is
        // accepted on input, but workStart is written back with two digits.
        QTest::newRow("HH:MM") << QVariantMap{{"time", "08:15"}} << "08:15" << 945;
        QTest::newRow("one-digit hour") << QVariantMap{{"time", "7:05"}} << "07:05" << 1015;
        QTest::newRow("date and time")
            << QVariantMap{{"time", "15.03.2024 14:30:00"}} << "14:30" << 570;
        QTest::newRow("word and time") << QVariantMap{{"time", "Начало 7:05"}} << "07:05" << 1015;
        // The minutes field stands in when the time text is empty. Since 495 is again 08:15, the
        // result must equal that of the first row.
        QTest::newRow("minutes when time is empty")
            << QVariantMap{{"time", ""}, {"minutes", 495}} << "08:15" << 945;
        // The two fields disagree on purpose: 00:01 leaves 1439 minutes, while 495 would have left
        // 945, so the result tells which one was used.
        QTest::newRow("time wins over minutes")
            << QVariantMap{{"time", "00:01"}, {"minutes", 495}} << "00:01" << 1439;
        QTest::newRow("minutes out of range")
            << QVariantMap{{"time", ""}, {"minutes", 1500}} << "" << 0;
        // A minutes value that is not a number places the change nowhere.
        QTest::newRow("minutes not a number")
            << QVariantMap{{"time", ""}, {"minutes", "abc"}} << "" << 0;
        // A null QVariant converts to 0, which would be a valid midnight and give 1440 minutes.
        // The expected 0 minutes means that null has to be told apart from a real zero before the
        // conversion.
        QTest::newRow("minutes null")
            << QVariantMap{{"time", ""}, {"minutes", QVariant()}} << "" << 0;
        QTest::newRow("minutes as text")
            << QVariantMap{{"time", ""}, {"minutes", "495"}} << "08:15" << 945;
        // Cut down to 32 bits this value would be 495 and pass as 08:15. The range therefore has
        // to be checked on the wide number, before any narrowing.
        QTest::newRow("minutes beyond 32 bits")
            << QVariantMap{{"time", ""}, {"minutes", qint64(4294967296LL + 495)}} << "" << 0;
        QTest::newRow("hour 25") << QVariantMap{{"time", "25:00"}} << "" << 0;
        // The time must begin at a word boundary. Without that rule "123:45" could be read as
        // 23:45, and "x14:30" in the next row as 14:30.
        QTest::newRow("three-digit hour") << QVariantMap{{"time", "123:45"}} << "" << 0;
        QTest::newRow("glued to a word") << QVariantMap{{"time", "x14:30"}} << "" << 0;
        QTest::newRow("no time") << QVariantMap{{"time", "утро"}} << "" << 0;
    }

    void minuteOfAChange()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QString, workStart);
        QFETCH(int, workMinutes);
        // The base row has neither time nor minutes, so the minute comes from the table's fields
        // alone. Inserting a map overwrites equal keys, which lets a table row replace the
        // defaults too.
        QVariantMap row{{"day", "0001"}, {"cardStatus", "Inserted"}, {"activity", "Work"}};
        row.insert(fields);
        const QVariantMap dayRow = firstDay(analyze({row}));
        QCOMPARE(dayRow.value("workStart").toString(), workStart);
        QCOMPARE(dayRow.value("workMinutes").toInt(), workMinutes);
        // The change is counted even when its minute is invalid: the count is of rows, not of
        // changes placed on the day.
        QCOMPARE(dayRow.value("activityChangesCount").toLongLong(), 1);
    }

    void dayAccounting_data()
    {
        QTest::addColumn<QVariantList>("rows");
        // The first two numbers are minutes with the card inserted and withdrawn, whatever the
        // activity. The last three, like available, count an activity while the card is inserted;
        // unknown counts in the table below while it is withdrawn.
        QTest::addColumn<QList<int>>("minutes"); // work rest available unknown driving work rest
        QTest::addColumn<QString>("workStart");
        QTest::addColumn<QString>("workEnd");

        // The worked day: 165 card minutes up to the last change, which then
        // runs on as work until midnight (780 more).
        const QStringList worked{"08:00 I Drive", "10:00 I Rest", "10:45 N Rest", "11:00 I Work"};
        // Drive 120, Rest 45 and Work 780 add up to the 945 card minutes, and the withdrawn
        // quarter of an hour from 10:45 makes 15. The 480 minutes before the first change belong
        // to nothing, so the two sums give 960, not 1440.
        QTest::newRow("worked day")
            << day("0001", worked) << QList<int>{945, 15, 0, 0, 120, 780, 45} << "08:00"
            << "24:00";
        QTest::newRow("worked day, shuffled input")
            << day("0001", {worked[3], worked[1], worked[0], worked[2]})
            << QList<int>{945, 15, 0, 0, 120, 780, 45} << "08:00"
            << "24:00";
        // Withdrawn time is 360 minutes before 06:00 and 960 after 08:00, together 1320. Those
        // changes name no activity, so the same 1320 minutes are unknown as well. The day's work
        // ends at 08:00, when the card comes out, not at midnight.
        QTest::newRow("ends withdrawn")
            << day("0001", {"00:00 N", "06:00 I Availability", "07:00 I Drive", "08:00 N"})
            << QList<int>{120, 1320, 60, 1320, 60, 0, 0} << "06:00"
            << "08:00";
        // Only the change with a valid time is placed on the day; it runs to
        // midnight and the others (minute 0, minute 1500) start or end nothing.
        QTest::newRow("one valid time among invalid ones")
            << day("0001", {"m1500 N", "20:00 I Drive", "- I Work"})
            << QList<int>{240, 0, 0, 0, 240, 0, 0} << "20:00"
            << "24:00";
        // With no change placed, the minutes are zero and the start and end are empty texts. An
        // empty text keeps this case apart from a day that starts at "00:00".
        QTest::newRow("no valid time at all")
            << day("0001", {"- I Drive", "- N"}) << QList<int>{0, 0, 0, 0, 0, 0, 0} << ""
            << "";
        // From 01:01 to 02:01 is 60 minutes, and 1440 - 121 leaves 1319 withdrawn. The withdrawn
        // change names rest, a known activity, so unknown stays 0; the rest activity stays 0 too,
        // because it counts time with the card inserted.
        QTest::newRow("vehicle unit texts")
            << QVariantList{QVariantMap{{"day", 1},
                                        {"time", "01:01"},
                                        {"cardStatus", "Вставлена"},
                                        {"activity", "Вождение"}},
                            QVariantMap{{"day", 1},
                                        {"time", "02:01"},
                                        {"cardStatus", "Не вставлена"},
                                        {"activity", "Перерыв/отдых"}}}
            << QList<int>{60, 1319, 0, 0, 60, 0, 0} << "01:01"
            << "02:01";
    }

    void dayAccounting()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QList<int>, minutes);
        QFETCH(QString, workStart);
        QFETCH(QString, workEnd);
        const QVariantMap result = analyze(rows);
        const QVariantMap d = firstDay(result);
        // The order of these keys must match the numbers in the minutes column, since the two
        // lists are compared position by position.
        const QStringList keys{"workMinutes",        "restMinutes",    "availableMinutes",
                               "unknownMinutes",     "drivingMinutes", "workActivityMinutes",
                               "restActivityMinutes"};
        QList<int> got;
        for (const QString& key : keys)
            got << d.value(key).toInt();
        QCOMPARE(got, minutes);
        QCOMPARE(d.value("workStart").toString(), workStart);
        QCOMPARE(d.value("workEnd").toString(), workEnd);
        // workTime is the text form of workMinutes, so it is worked out from the same expected
        // number: 945 gives "15:45".
        QCOMPARE(d.value("workTime").toString(),
                 QStringLiteral("%1:%2")
                     .arg(minutes[0] / 60, 2, 10, QLatin1Char('0'))
                     .arg(minutes[0] % 60, 2, 10, QLatin1Char('0')));
        QCOMPARE(d.value("activityChangesCount").toLongLong(), rows.size());

        // With a single day in the input, the totals of the classification must equal that day's
        // own figures. The withdrawn minutes appear there as cardRestMinutes, while restMinutes
        // means the rest activity: 15 against 45 on the worked day.
        const QVariantMap classification = group(result, "classification");
        QCOMPARE(classification.value("drivingMinutes").toInt(), minutes[4]);
        QCOMPARE(classification.value("workMinutes").toInt(), minutes[5]);
        QCOMPARE(classification.value("restMinutes").toInt(), minutes[6]);
        QCOMPARE(classification.value("availabilityMinutes").toInt(), minutes[2]);
        QCOMPARE(classification.value("cardRestMinutes").toInt(), minutes[1]);
    }

    // Five days of 1440 minutes make 7200, written as "120:00". A clock type such as QTime can't
    // hold that, so totals need a formatter that lets the hours run on.
    void totalsAreNotLimitedTo24Hours()
    {
        const QVariantList rows = days({{"00:00 I Work"},
                                        {"00:00 I Work"},
                                        {"00:00 I Work"},
                                        {"00:00 I Work"},
                                        {"00:00 I Work"}});
        const QVariantMap efficiency = group(analyze(rows), "efficiency");
        QCOMPARE(efficiency.value("totalWorkMinutes").toInt(), 7200);
        QCOMPARE(efficiency.value("totalWorkTime").toString(), QStringLiteral("120:00"));
    }

    void cardStatus_data()
    {
        // The negative texts contain the positive word: "Not Inserted" holds "Inserted", and the
        // Russian pair behaves alike. A plain search for the word would count a withdrawn card as
        // inserted, so the negation has to be recognised as well.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isInserted");
        QTest::newRow("Inserted") << "Inserted" << true;
        QTest::newRow("Inserted card") << " Inserted card " << true;
        QTest::newRow("вставлена") << "вставлена" << true;
        QTest::newRow("Карта вставлена") << "Карта вставлена" << true;
        QTest::newRow("Not Inserted") << "Not Inserted" << false;
        QTest::newRow("Не вставлена") << "Не вставлена" << false;
        QTest::newRow("not-inserted") << "card not-inserted" << false;
        QTest::newRow("Yes") << "Yes" << false;
        QTest::newRow("empty") << "" << false;
    }

    void cardStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, isInserted);
        // The one change stands at 00:00, so its status takes the whole day: 1440 minutes go to
        // either the inserted or the withdrawn side and none to the other.
        const QVariantMap row{
            {"day", "0001"}, {"time", "00:00"}, {"cardStatus", status}, {"activity", "Work"}};
        const QVariantMap d = firstDay(analyze({row}));
        QCOMPARE(d.value("workMinutes").toInt(), isInserted ? 1440 : 0);
        QCOMPARE(d.value("restMinutes").toInt(), isInserted ? 0 : 1440);
    }

    void activityKind_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("counter"); // the inserted counter that takes the day
        QTest::addColumn<bool>("unknown");    // unknown when the card is out
        QTest::newRow("Drive") << "Drive"
                               << "drivingMinutes" << false;
        QTest::newRow("Вождение") << "Вождение"
                                  << "drivingMinutes" << false;
        QTest::newRow("Availability") << "Availability"
                                      << "availableMinutes" << false;
        QTest::newRow("Готовность") << "Готовность"
                                    << "availableMinutes" << false;
        QTest::newRow("Доступность") << "Доступность"
                                     << "availableMinutes" << false;
        QTest::newRow("Работа") << "Работа"
                                << "workActivityMinutes" << false;
        QTest::newRow("Перерыв/отдых") << "Перерыв/отдых"
                                       << "restActivityMinutes" << false;
        QTest::newRow("Rest") << "rest"
                              << "restActivityMinutes" << false;
        // An empty counter name means that none of the four activity counters may take the day.
        // Empty text and the words for unknown also count as unknown when the card is out; "Пауза"
        // below is in neither group, as it is text but matches no activity.
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("Unknown") << "Unknown"
                                 << "" << true;
        QTest::newRow("Неизвестно") << " неизвестно "
                                    << "" << true;
        QTest::newRow("other text") << "Пауза"
                                    << "" << false;
    }

    void activityKind()
    {
        QFETCH(QString, activity);
        QFETCH(QString, counter);
        QFETCH(bool, unknown);
        const QStringList counters{"drivingMinutes", "availableMinutes", "workActivityMinutes",
                                   "restActivityMinutes"};
        const QVariantMap in = firstDay(analyze({QVariantMap{{"day", "0001"},
                                                             {"time", "00:00"},
                                                             {"cardStatus", "Inserted"},
                                                             {"activity", activity}}}));
        // The counters are checked together so that an activity counted twice, or under a wrong
        // name as well, is caught: one gets 1440 and the rest stay at 0.
        for (const QString& key : counters)
            QCOMPARE(in.value(key).toInt(), key == counter ? 1440 : 0);
        // The same activity with the card withdrawn must add nothing to driving or availability.
        // Of the twelve texts, three make the day unknown.
        const QVariantMap out = firstDay(analyze({QVariantMap{{"day", "0001"},
                                                              {"time", "00:00"},
                                                              {"cardStatus", "Not Inserted"},
                                                              {"activity", activity}}}));
        QCOMPARE(out.value("unknownMinutes").toInt(), unknown ? 1440 : 0);
        QCOMPARE(out.value("drivingMinutes").toInt() + out.value("availableMinutes").toInt(), 0);
    }

    void manualRecord_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<bool>("manual");
        QTest::newRow("Да") << QVariantMap{{"manualInputFlag", "Да"}} << true;
        QTest::newRow("1") << QVariantMap{{"manualInputFlag", "1"}} << true;
        QTest::newRow("Нет") << QVariantMap{{"manualInputFlag", "Нет"}} << false;
        QTest::newRow("no") << QVariantMap{{"manualInputFlag", " no "}} << false;
        QTest::newRow("0") << QVariantMap{{"manualInputFlag", "0"}} << false;
        QTest::newRow("manualInput true") << QVariantMap{{"manualInput", true}} << true;
        QTest::newRow("nothing") << QVariantMap{} << false;
    }

    void manualRecord()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(bool, manual);
        QVariantMap row = change("0001", "08:00 I Drive");
        row.insert(fields);
        // The same fields go in twice, as part of a change and as a separate input record, next to
        // a record marked "Нет". The expected count is 1 in conditions, not 2, so the two sources
        // are not added together.
        const QVariantMap result =
            analyze({row}, {fields, QVariantMap{{"manualInputFlag", "Нет"}}});
        QCOMPARE(firstDay(result).value("manualInputCount").toInt(), manual ? 1 : 0);
        const QVariantMap conditions = group(result, "conditions");
        QCOMPARE(conditions.value("manualInputCount").toInt(), manual ? 1 : 0);
        // The manual records are handed back as the maps that went in, with no field added or
        // removed.
        QCOMPARE(conditions.value("manualRecords").toList(),
                 manual ? QVariantList{fields} : QVariantList{});
        QCOMPARE(group(result, "classification").value("manualInputCount").toInt(), manual ? 1 : 0);
    }

    void ferryOrTrain_data()
    {
        // Rows as "<name>|<code>|<entry time>"; an empty code is left out.
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<int>("ferryTrainCount");
        QTest::addColumn<QStringList>("intervals"); // "begin-end=minutes"

        // The count is of condition rows and not of crossings, so one complete pair counts 2 but
        // gives one interval: 12:45 less 10:15 is 150 minutes.
        QTest::newRow("begin and end")
            << QStringList{"Паром/поезд — начало|3|15.03.2024 10:15:00",
                           "Паром/поезд — окончание|4|15.03.2024 12:45:00"}
            << 2 << QStringList{"10:15-12:45=150"};
        QTest::newRow("over midnight")
            << QStringList{"Паром/поезд — начало|3|15.03.2024 23:30:00",
                           "Паром/поезд — окончание|4|16.03.2024 01:00:00"}
            << 2 << QStringList{"23:30-01:00=90"};
        // A second begin replaces the one still open: the interval starts at 09:00, not 08:00. All
        // three rows still count as ferry or train conditions.
        QTest::newRow("begin, begin, end")
            << QStringList{"Ferry/train crossing begin||08:00", "Ferry/train crossing begin||09:00",
                           "Ferry/train crossing end||09:30"}
            << 3 << QStringList{"09:00-09:30=30"};
        QTest::newRow("end before begin")
            << QStringList{"Паром/поезд — окончание|4|15.03.2024 09:00:00",
                           "Паром/поезд — начало|3|15.03.2024 10:00:00"}
            << 2 << QStringList{};
        // The codes are enough to count the rows as crossings, but without a name there is no
        // begin or end to pair, so no interval comes out.
        QTest::newRow("code only")
            << QStringList{"|3|15.03.2024 09:00:00", "|4|15.03.2024 10:00:00"} << 2
            << QStringList{};
        QTest::newRow("other condition")
            << QStringList{"Выход за область применения — начало|1|15.03.2024 09:00:00",
                           "Выход за область применения — окончание|2|15.03.2024 10:00:00"}
            << 0 << QStringList{};
        // An end without a time closes nothing and leaves the begin open for the next end. That
        // one is at 7:30, earlier than 09:00, so it is taken as the following day: 900 minutes to
        // midnight and 450 after it make 1350.
        QTest::newRow("end without a time")
            << QStringList{"Паром/поезд — начало|3|15.03.2024 09:00:00",
                           "Паром/поезд — окончание|4|", "Паром/поезд — окончание|4|7:30"}
            << 3 << QStringList{"09:00-07:30=1350"};
    }

    void ferryOrTrain()
    {
        QFETCH(QStringList, conditions);
        QFETCH(int, ferryTrainCount);
        QFETCH(QStringList, intervals);
        QVariantList rows;
        for (const QString& entry : conditions) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            QVariantMap row{{"specificConditionType", parts[0]}, {"entryTime", parts[2]}};
            // The code is stored as quint8, not int, so the reader must accept a small unsigned
            // type. An empty code leaves the key out, which differs from a code of 0.
            if (!parts[1].isEmpty())
                row.insert("conditionCode", QVariant::fromValue<quint8>(parts[1].toUShort()));
            rows.append(row);
        }
        // Conditions must come out alike with and without changes, so the same rows are analyzed
        // twice. The classification is compared in the second run alone, as it is empty when there
        // are no changes.
        for (const QVariantList& changes : {QVariantList{}, day("0001", {"08:00 I Drive"})}) {
            const QVariantMap result = analyze(changes, {}, rows);
            const QVariantMap group = result.value("conditions").toMap();
            QCOMPARE(group.value("specificConditionCount").toInt(), conditions.size());
            QCOMPARE(group.value("specificConditions").toList(), rows);
            QCOMPARE(group.value("ferryTrainCount").toInt(), ferryTrainCount);
            QCOMPARE(group.value("ferryTrainConditions").toList().size(), ferryTrainCount);
            QStringList got;
            int total = 0;
            for (const QVariant& v : group.value("ferryTrainIntervals").toList()) {
                const QVariantMap interval = v.toMap();
                got << QStringLiteral("%1-%2=%3")
                           .arg(interval.value("begin").toString(),
                                interval.value("end").toString())
                           .arg(interval.value("minutes").toInt());
                total += interval.value("minutes").toInt();
            }
            QCOMPARE(got, intervals);
            QCOMPARE(group.value("ferryTrainMinutes").toInt(), total);
            if (!changes.isEmpty())
                QCOMPARE(result.value("classification").toMap().value("ferryTrainMinutes").toInt(),
                         total);
        }
    }

    // Rows of the wrong shape or with values of the wrong type: the analysis
    // still gives its whole map, and such rows place no change on the day.
    void oddRowsGiveAWholeAnalysis()
    {
        // The last three rows have an inserted card, so a minute wrongly accepted from NaN, 1e300
        // or -5 would show up as work minutes. The list goes in as all three arguments, which puts
        // the same shapes before the readers of changes, inputs and conditions.
        const QVariantList junk{
            QVariant(),
            QVariant(42),
            QVariant(QStringLiteral("08:00 I Drive")),
            QVariantList{QVariantMap{{"time", "08:00"}}},
            QVariantMap{{"activityDailyPresenceCounter1", QVariantList{1, 2}},
                        {"time", QVariantMap{{"h", 8}}},
                        {"cardStatus", QVariantList{"Inserted"}},
                        {"activity", QVariantMap{}},
                        {"manualInputFlag", QVariantList{}},
                        {"specificConditionType", QVariantMap{}}},
            QVariantMap{{"time", QByteArray("\xff\xfe")},
                        {"minutes", std::numeric_limits<double>::quiet_NaN()},
                        {"cardStatus", "Inserted"}},
            QVariantMap{{"minutes", 1e300}, {"cardStatus", "Inserted"}},
            QVariantMap{{"minutes", -5}, {"cardStatus", "Inserted"}},
        };
        const QVariantMap result = analyze(junk, junk, junk);
        const QStringList keys{"classification", "compliance", "conditions", "drivingCycles",
                               "efficiency",     "restBreaks", "violations", "workingHours"};
        QCOMPARE(result.keys(), keys);
        const QVariantList hours = result.value("workingHours").toList();
        // None of the rows yields a usable key, so they gather under the single day "0". They are
        // counted there as changes, although none is placed.
        QCOMPARE(hours.size(), 1);
        const QVariantMap d = hours.first().toMap();
        QCOMPARE(d.value("dayNumber").toString(), QStringLiteral("0"));
        QCOMPARE(d.value("activityChangesCount").toLongLong(), junk.size());
        QCOMPARE(d.value("workMinutes").toInt() + d.value("restMinutes").toInt(), 0);
        QCOMPARE(d.value("workStart").toString(), QString());
        QVERIFY(!group(result, "restBreaks").value("hasSplitRest").toBool());
        const QVariantMap conditions = group(result, "conditions");
        QCOMPARE(conditions.value("specificConditions").toList().size(), junk.size());
        QCOMPARE(conditions.value("manualInputCount").toInt(), 0);
        QCOMPARE(conditions.value("ferryTrainCount").toInt(), 0);
    }

    // 50 000 changes over 500 days, given newest first, and 50 000 condition
    // records: every day and every crossing is accounted.
    void fiftyThousandRows()
    {
        QVariantList rows;
        // Days and the changes within them both run backwards, so the two levels of order have to
        // be restored. An even j inserts the card with Drive and an odd j withdraws it, every 10
        // minutes from 00:00 to 16:30.
        for (int k = 500; k >= 1; --k) {
            const QString key = QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0'));
            for (int j = 99; j >= 0; --j)
                rows.append(change(key, hhmm(10 * j) + (j % 2 ? " N" : " I Drive")));
        }
        QVariantList conditions;
        for (int i = 0; i < 50000; ++i)
            conditions.append(
                QVariantMap{{"specificConditionType",
                             i % 2 ? "Паром/поезд — окончание" : "Паром/поезд — начало"},
                            {"entryTime", i % 2 ? "15.03.2024 10:30:00" : "15.03.2024 10:00:00"}});
        QCOMPARE(rows.size(), 50000);

        const QVariantMap result = analyze(rows, {}, conditions);
        const QVariantList hours = result.value("workingHours").toList();
        QCOMPARE(hours.size(), 500);
        QCOMPARE(hours.first().toMap().value("dayNumber").toString(), QStringLiteral("0001"));
        QCOMPARE(hours.last().toMap().value("dayNumber").toString(), QStringLiteral("0500"));
        // Per day: 50 inserted stretches of 10 minutes; 49 withdrawn ones and
        // the last change (16:30) withdrawn up to midnight.
        const QVariantMap efficiency = group(result, "efficiency");
        // 50 stretches of 10 minutes give 500 card minutes a day, 250000 in all. Withdrawn time is
        // 490 + 450 = 940 a day, or 470000.
        QCOMPARE(efficiency.value("totalWorkMinutes").toInt(), 500 * 500);
        QCOMPARE(efficiency.value("totalRestMinutes").toInt(), 500 * (49 * 10 + 450));
        // The 49 gaps of 10 minutes between insertions are too short to be breaks; the 450 minutes
        // from 16:30 are not counted among them.
        QCOMPARE(group(result, "violations").value("tooShortBreakCount").toLongLong(), 500 * 49);
        // Even a withdrawal of 10 minutes ends a stretch of continuous driving, so the longest is
        // one stretch and not a sum over the gaps.
        QCOMPARE(group(result, "drivingCycles").value("maxContinuousDriving").toString(),
                 QStringLiteral("00:10"));
        QCOMPARE(group(result, "conditions").value("ferryTrainMinutes").toInt(), 25000 * 30);
    }

    void ferryRowsAmongChangesAreCountedPerDay()
    {
        // Condition fields may also sit on the change rows themselves. One row is recognised by
        // its name and one by its code, while the plain Drive row adds nothing, which gives 2.
        QVariantMap ferry = change("0001", "09:00 N");
        ferry.insert("conditionType", "Паром");
        QVariantMap coded = change("0001", "10:00 N");
        coded.insert("conditionCode", 4);
        const QVariantList rows{ferry, coded, change("0001", "11:00 I Drive")};
        QCOMPARE(firstDay(analyze(rows)).value("specificConditionCount").toInt(), 2);
    }
};

// The class is declared in a .cpp file, so the code that moc generates for Q_OBJECT has to be
// included after it, where the full class is visible.
OVRANT_TEST_MAIN(TestActivityAnalyzer)
#include "tst_activity_analyzer.moc"
