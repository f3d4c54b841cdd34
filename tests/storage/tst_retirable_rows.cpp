/*
 * Checks how rows marked by IsActive are retired, restored, deleted, purged and listed, using real
 * SQLite files. Tests that need rows start from the same four people in a new temporary folder,
 * run one operation through the shared kPeople object and compare its result, the error text and,
 * for changes, the whole table. The table is read back with a plain query, so a row changed by
 * mistake shows up too. The last test leaves the table out to see how a failed statement is told
 * apart from one that found nothing.
 */
#include "storage/retirable_rows.h"
#include "storage/sqlite_connection.h"
#include "test_main.h"

#include <QSqlQuery>
#include <QTemporaryDir>

using namespace ovrant::storage;

namespace {

// One constant object can serve all the tests because the connection is handed over with each
// call; only the table and its name column are fixed here.
const RetirableRows kPeople(QStringLiteral("People"), QStringLiteral("Name"));

// People: 1 "Анна" in use, 2 "Борис" retired, 3 "Вера" in use, 4 "Глеб" retired.
void seedPeople(SqliteConnection& connection)
{
    QSqlQuery query(connection.database());
    // A QVERIFY failing here ends only this helper. The test goes on and is then likely to report
    // a second failure on the missing rows.
    QVERIFY(query.exec("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, "
                       "IsActive INTEGER DEFAULT 1)"));
    QVERIFY(query.exec("INSERT INTO People VALUES (1, 'Анна', 1), (2, 'Борис', 0), "
                       "(3, 'Вера', 1), (4, 'Глеб', 0)"));
}

// Id:IsActive of every row, in Id order: "1:1 2:0 3:1 4:0".
QString tableState(SqliteConnection& connection)
{
    QSqlQuery query(connection.database());
    // The text matches none of the expected states, so a failed query cannot pass for an empty
    // table, which gives an empty string.
    if (!query.exec("SELECT Id, IsActive FROM People ORDER BY Id"))
        return QStringLiteral("query failed");
    QStringList rows;
    while (query.next())
        rows << QStringLiteral("%1:%2").arg(query.value(0).toInt()).arg(query.value(1).toInt());
    return rows.join(QLatin1Char(' '));
}

} // namespace

class TestRetirableRows : public QObject {
    Q_OBJECT

private slots:
    void changesOneRow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("state");

        QTest::newRow("deactivate one in use") << "deactivate" << 1 << true << "1:0 2:0 3:1 4:0";
        // A row that is retired already still counts as found: the result is true and the state
        // stays as it was. Only an id without a row gives false.
        QTest::newRow("deactivate one retired") << "deactivate" << 2 << true << "1:1 2:0 3:1 4:0";
        QTest::newRow("deactivate a missing id") << "deactivate" << 9 << false << "1:1 2:0 3:1 4:0";
        QTest::newRow("restore one retired") << "restore" << 4 << true << "1:1 2:0 3:1 4:1";
        QTest::newRow("restore a missing id") << "restore" << 9 << false << "1:1 2:0 3:1 4:0";
        QTest::newRow("delete for good one in use") << "delete" << 3 << true << "1:1 2:0 4:0";
        QTest::newRow("delete for good one retired") << "delete" << 2 << true << "1:1 3:1 4:0";
        QTest::newRow("delete for good a missing id")
            << "delete" << 9 << false << "1:1 2:0 3:1 4:0";
    }

    // Besides the row named by id, the three others are checked through the state string.
    // Deactivating 1, for example, must turn "1:1 2:0 3:1 4:0" into "1:0 2:0 3:1 4:0".
    void changesOneRow()
    {
        QFETCH(QString, operation);
        QFETCH(int, id);
        QFETCH(bool, changed);
        QFETCH(QString, state);

        QTemporaryDir dir;
        SqliteConnection connection("People", dir.filePath("people.db"));
        seedPeople(connection);
        // A marker in place of an empty text, to show that the call does not write to the error at
        // all. This holds for a missing id too, which is an answer of false and not a failure.
        QString error = QStringLiteral("untouched");
        bool result = false;
        if (operation == "deactivate")
            result = kPeople.deactivate(connection.database(), id, &error);
        else if (operation == "restore")
            result = kPeople.restore(connection.database(), id, &error);
        else
            result = kPeople.deleteForGood(connection.database(), id, &error);
        QCOMPARE(result, changed);
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(tableState(connection), state);
    }

    void purgeRemovesEveryRetiredRow()
    {
        QTemporaryDir dir;
        SqliteConnection connection("People", dir.filePath("people.db"));
        seedPeople(connection);
        QString error;
        // Борис and Глеб go, so the count is 2. The second purge finds no retired row and gives 0
        // with the error still empty.
        QCOMPARE(kPeople.purgeRetired(connection.database(), &error), 2);
        QCOMPARE(tableState(connection), QStringLiteral("1:1 3:1"));
        QCOMPARE(kPeople.purgeRetired(connection.database(), &error), 0);
        QVERIFY(error.isEmpty());
    }

    void dictionaryMarksRetiredNames_data()
    {
        QTest::addColumn<bool>("includeRetired");
        QTest::addColumn<QStringList>("names");
        // Names in use are expected bare. The mark is added only to retired ones, and those appear
        // only when they are asked for.
        QTest::newRow("in use only") << false << QStringList{"Анна", "Вера"};
        QTest::newRow("with retired")
            << true << QStringList{"Анна", "Борис (неактивный)", "Вера", "Глеб (неактивный)"};
    }

    void dictionaryMarksRetiredNames()
    {
        QFETCH(bool, includeRetired);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        SqliteConnection connection("People", dir.filePath("people.db"));
        seedPeople(connection);
        QString error;
        const QMap<int, QString> dictionary =
            kPeople.dictionary(connection.database(), includeRetired, &error);
        QVERIFY(error.isEmpty());
        // QMap keeps its keys sorted, so values() comes in Id order whatever order the query gave.
        // The next check shows that the keys are the row ids.
        QCOMPARE(dictionary.values(), names);
        QCOMPARE(dictionary.value(3), QStringLiteral("Вера"));
    }

    // The people are not seeded here: SQLite creates the file by itself, so the connection works
    // and only the table is missing.
    void missingTableNamesTheDatabase()
    {
        QTemporaryDir dir;
        SqliteConnection connection("People", dir.filePath("people.db"));
        QString error;
        QVERIFY(!kPeople.deactivate(connection.database(), 1, &error));
        QCOMPARE(error, QStringLiteral("Ошибка базы данных people.db"));
        error.clear();
        // A failed purge gives 0 just like one with nothing to remove, so a caller has to look at
        // the error text to tell them apart. The same goes for the empty dictionary below.
        QCOMPARE(kPeople.purgeRetired(connection.database(), &error), 0);
        QCOMPARE(error, QStringLiteral("Ошибка базы данных people.db"));
        error.clear();
        QVERIFY(kPeople.dictionary(connection.database(), true, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Ошибка базы данных people.db"));
    }
};

OVRANT_TEST_MAIN(TestRetirableRows)
#include "tst_retirable_rows.moc"
