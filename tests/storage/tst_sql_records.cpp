/*
 * Checks the two conversions between stored time text and QDateTime: storedUtcDateTime reads text
 * as a moment in UTC, and sqlUtcText writes a moment as UTC text ending in Z. The same instant
 * runs through the tests, 22:30 UTC on 5 March 2024, which is 01:30 on 6 March in Moscow. An
 * offset that gets lost therefore shows up as a wrong day as well as a wrong hour.
 */
#include "storage/sql_records.h"
#include "test_main.h"

#include <QTimeZone>

#include <ctime>

using namespace ovrant::storage;

class TestSqlRecords : public QObject {
    Q_OBJECT

private slots:
    void storedTimesAreUtc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime late(QDate(2024, 3, 5), QTime(22, 30), QTimeZone::utc());
        QTest::newRow("current_timestamp") << "2024-03-05 22:30:00" << late;
        QTest::newRow("iso with T") << "2024-03-05T22:30:00" << late;
        QTest::newRow("iso with Z") << "2024-03-05T22:30:00Z" << late;
        QTest::newRow("milliseconds") << "2024-03-05 22:30:00.000" << late;
        QTest::newRow("with an offset") << "2024-03-06T01:30:00+03:00" << late;
        // An invalid QDateTime marks text that must be rejected. A bare date belongs here too: it
        // is not read as midnight.
        QTest::newRow("garbage") << "yesterday" << QDateTime();
        QTest::newRow("date only") << "2024-03-05" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void storedTimesAreUtc()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const QDateTime parsed = storedUtcDateTime(text);
        QCOMPARE(parsed.isValid(), utc.isValid());
        if (utc.isValid())
            QCOMPARE(parsed, utc);
    }

    void lateUtcTimeIsTheNextLocalDay()
    {
        const QDateTime parsed = storedUtcDateTime("2024-03-05 22:30:00");
        const QDateTime moscow = parsed.toTimeZone(QTimeZone("Europe/Moscow"));
        QCOMPARE(moscow.date(), QDate(2024, 3, 6));
        QCOMPARE(moscow.time(), QTime(1, 30));
    }

    void localTimeIsConvertedForComparison()
    {
        // A value in the machine's local time carries no zone in its ISO text;
        // sent as it is, it would be compared with UTC columns unchanged.
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Moscow");
        tzset();
        const QDateTime local(QDate(2024, 3, 6), QTime(1, 30), Qt::LocalTime);
        const QString text = sqlUtcText(local);
        // The comparison waits until TZ has been written back, because a failing QCOMPARE returns
        // at once and would leave the Moscow zone in force for later tests.
        qputenv("TZ", savedZone);
        tzset();
        QCOMPARE(text, QString("2024-03-05T22:30:00Z"));
    }

    void comparisonTextIsUtc()
    {
        const QDateTime moscow(QDate(2024, 3, 6), QTime(1, 30), QTimeZone("Europe/Moscow"));
        QCOMPARE(sqlUtcText(moscow), QString("2024-03-05T22:30:00Z"));
    }
};

OVRANT_TEST_MAIN(TestSqlRecords)
#include "tst_sql_records.moc"
