/*
 * Checks the building blocks of the activity analysis directly, without running the whole of it.
 * The small readers come first: minutes to text and back, the day key, the manual flag and the
 * ferry or train test. The last test passes several rows to makeEvents() and checks that those
 * same readings arrive together in the fields of each Event. Table-driven slots take their rows
 * from the _data slot of the same name.
 */
#include "ddd/activity_internal.h"
#include "test_main.h"

#include <QTime>

using namespace ovrant::ddd::activity_detail;

// The field readers of the activity analysis, on rows of every shape the
// decoders and callers hand in.
class TestActivityFields : public QObject {
    Q_OBJECT

private slots:
    void minutesText_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("one hour five") << 65 << "01:05";
        QTest::newRow("last minute of a day") << 1439 << "23:59";
        // Hours do not wrap at 24: 1500 minutes are 25 hours. Two digits are a minimum width, so
        // 6000 minutes become "100:00", and a negative number is written as zero.
        QTest::newRow("more than a day") << 1500 << "25:00";
        QTest::newRow("two-digit hours end") << 99 * 60 + 59 << "99:59";
        QTest::newRow("three-digit hours") << 100 * 60 << "100:00";
        QTest::newRow("many hours") << 123 * 60 + 7 << "123:07";
        QTest::newRow("negative") << -5 << "00:00";
    }

    void minutesText()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(formatMinutes(minutes), text);
    }

    // Texts within a day are shared ones; each must still read as QTime
    // writes it, and changing a copy must leave the shared text alone.
    void minutesTextOfEveryMinuteOfADay()
    {
        // The 1440 texts are also read back through parseMinutes(), so the formatter and the
        // parser are held to one another as well as to QTime.
        for (int minute = 0; minute < minutesPerDay; ++minute) {
            const QString text = formatMinutes(minute);
            QCOMPARE(text, QTime(0, 0).addSecs(minute * 60).toString(QStringLiteral("HH:mm")));
            bool ok = false;
            QCOMPARE(parseMinutes(text, &ok), minute);
            QVERIFY(ok);
        }
        // QString shares its data between copies until one is written to. Writing the first
        // character and then appending must detach the copy; otherwise the next call for 65 would
        // return the altered text.
        QString changed = formatMinutes(65);
        changed[0] = QLatin1Char('9');
        changed.append(QLatin1Char('!'));
        QCOMPARE(changed, QStringLiteral("91:05!"));
        QCOMPARE(formatMinutes(65), QStringLiteral("01:05"));
    }

    void timeOfDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("minute");
        QTest::newRow("two-digit hour") << "08:30" << true << 510;
        QTest::newRow("one-digit hour") << "7:05" << true << 425;
        QTest::newRow("after a word") << "at 12:01" << true << 721;
        QTest::newRow("glued to a word") << "x12:01" << false << 0;
        // The parser takes clock times up to 23:59, while the formatter also writes "25:00" for
        // 1500 minutes. Totals written as text can therefore not be read back in general.
        QTest::newRow("hour out of range") << "24:00" << false << 0;
        QTest::newRow("minute out of range") << "10:60" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("spaces around") << "  23:59  " << true << 1439;
    }

    void timeOfDay()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, minute);
        // The flag starts as the opposite of the expected value, so a parser that leaves it
        // untouched fails. It is needed because a rejected text gives 0, the same number as a
        // valid midnight.
        bool ok = !valid;
        QCOMPARE(parseMinutes(text, &ok), minute);
        QCOMPARE(ok, valid);
    }

    void dayKeyPrefersCounterThenDayKeyThenDay()
    {
        QCOMPARE(
            dayKeyFor({{"activityDailyPresenceCounter1", "0012"}, {"dayKey", "7"}, {"day", "9"}}),
            QStringLiteral("0012"));
        // An empty counter is passed over, unlike an empty dayKey, which is accepted as it stands
        // and stops the search before day.
        QCOMPARE(dayKeyFor({{"activityDailyPresenceCounter1", ""}, {"dayKey", "7"}, {"day", "9"}}),
                 QStringLiteral("7"));
        // A present but empty dayKey wins over day.
        QCOMPARE(dayKeyFor({{"dayKey", ""}, {"day", "9"}}), QString());
        QCOMPARE(dayKeyFor({{"day", 9}}), QStringLiteral("9"));
        QCOMPARE(dayKeyFor({}), QString());
    }

    void manualRecords_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<bool>("manual");
        QTest::newRow("flag yes") << QVariantMap{{"manualInputFlag", "Да"}} << true;
        QTest::newRow("flag 1") << QVariantMap{{"manualInputFlag", 1}} << true;
        QTest::newRow("flag 0") << QVariantMap{{"manualInputFlag", "0"}} << false;
        QTest::newRow("flag no, any case") << QVariantMap{{"manualInputFlag", " нет "}} << false;
        // Either field is enough: a flag of "No" does not cancel manualInput set to true.
        QTest::newRow("flag no, manual set")
            << QVariantMap{{"manualInputFlag", "No"}, {"manualInput", true}} << true;
        QTest::newRow("manual only") << QVariantMap{{"manualInput", true}} << true;
        QTest::newRow("nothing") << QVariantMap{{"activity", "Work"}} << false;
    }

    void manualRecords()
    {
        QFETCH(QVariantMap, row);
        QFETCH(bool, manual);
        QCOMPARE(isManualRecord(row), manual);
    }

    void ferryOrTrain_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<bool>("crossing");
        QTest::addColumn<QString>("name");
        QTest::newRow("named ferry")
            << QVariantMap{{"specificConditionType", "Ferry begin"}} << true << "Ferry begin";
        QTest::newRow("named train, second key")
            << QVariantMap{{"conditionType", "Поезд окончание"}} << true << "Поезд окончание";
        // A code of 3 or 4 marks a crossing even without a name, and the name is then empty. In
        // the next row the code is the text "4" under type, and the same text is returned as the
        // name.
        QTest::newRow("code 3") << QVariantMap{{"conditionCode", 3}} << true << "";
        QTest::newRow("code 4 as text in type") << QVariantMap{{"type", "4"}} << true << "4";
        QTest::newRow("out of scope")
            << QVariantMap{{"specificConditionType", "Out of scope"}, {"conditionCode", 1}} << false
            << "Out of scope";
        QTest::newRow("nothing") << QVariantMap{{"time", "10:00"}} << false << "";
    }

    void ferryOrTrain()
    {
        QFETCH(QVariantMap, row);
        QFETCH(bool, crossing);
        QFETCH(QString, name);
        QCOMPARE(isFerryOrTrain(row), crossing);
        QCOMPARE(conditionName(row), name);
    }

    // One row of another day stands between rows of day 0002, and the events are expected in input
    // order: makeEvents() neither sorts nor groups. The last row repeats the first one's status
    // and activity after different ones, and must be read the same way again.
    void eventsCarryEachRowsFields()
    {
        const QVariantList rows = {
            QVariantMap{{"day", "0002"},
                        {"time", "08:00"},
                        {"cardStatus", " Inserted "},
                        {"activity", "Drive"}},
            QVariantMap{{"day", "0002"},
                        {"time", ""},
                        {"minutes", 90},
                        {"cardStatus", "Inserted"},
                        {"activity", "Work"},
                        {"manualInput", true}},
            QVariantMap{{"day", "00A1"},
                        {"minutes", "x"},
                        {"cardStatus", "Not Inserted"},
                        {"activity", ""},
                        {"conditionCode", 4}},
            QVariantMap{{"day", "0002"},
                        {"time", "9:15"},
                        {"cardStatus", "Inserted"},
                        {"activity", "Drive"}},
        };
        const QList<Event> events = makeEvents(rows);
        QCOMPARE(events.size(), 4);
        QCOMPARE(events[0].dayKey, QStringLiteral("0002"));
        // order is the number read from the key, here 2 for "0002". The key itself keeps its
        // zeros, so both are stored.
        QCOMPARE(events[0].order, 2);
        QCOMPARE(events[0].minute, 480);
        QVERIFY(events[0].timeValid && events[0].inserted && !events[0].unknown);
        QCOMPARE(events[0].kind, QStringLiteral("driving"));
        QCOMPARE(events[1].minute, 90);
        QVERIFY(events[1].timeValid && events[1].manual && !events[1].ferryOrTrain);
        QCOMPARE(events[1].kind, QStringLiteral("work"));
        // The letter in "00A1" makes the key hexadecimal, so its number is 161.
        QCOMPARE(events[2].order, 0xA1);
        // An unreadable minute does not drop the row: the event is still made with timeValid
        // false, and its other fields are filled in.
        QVERIFY(!events[2].timeValid && !events[2].inserted && events[2].unknown);
        QVERIFY(events[2].ferryOrTrain && !events[2].manual);
        QCOMPARE(events[2].kind, QStringLiteral("unknown"));
        QCOMPARE(events[3].minute, 555);
        QVERIFY(events[3].inserted);
        QCOMPARE(events[3].kind, QStringLiteral("driving"));
    }
};

OVRANT_TEST_MAIN(TestActivityFields)
#include "tst_activity_fields.moc"
