/*
 * Checks the settings store against the SQLite file it leaves behind. Before each test init()
 * empties the database folder, so a SettingsRepository creates and seeds its file anew unless the
 * test has made one first. Values are written and read through the repository, while RawDb looks
 * at the rows, types and time stamps over a separate connection. Many tests put one of the two in
 * an inner block, so that it has closed the file before the other begins. Transactions, refused
 * writes and a store that cannot be opened are covered as well.
 */
#include "storage/app_paths.h"
#include "storage/settings_repository.h"
#include "test_main.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <functional>

using ovrant::storage::AppPaths;
using ovrant::storage::SettingsRepository;

namespace {

// Runs statements on the file through a connection of the test's own, so that
// the checks do not go through the class under test.
class RawDb {
public:
    // Qt keeps connections in one table for the whole process, keyed by name. A new UUID each time
    // lets several of these objects exist at once without replacing each other's connection.
    explicit RawDb(const QString& path) : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Qt wants no query or database handle in use when a connection is removed. The methods keep
    // theirs local, so none is left by now.
    ~RawDb() { QSqlDatabase::removeDatabase(m_name); }

    // The warning is printed for refusals that a test expects too, so such a line in the output is
    // not by itself a failure.
    bool exec(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << sql << query.lastError().text();
        return ok;
    }

    // A failed query gives a warning and an empty list, the same result as a query without rows.
    // Callers therefore check the number of rows before they index into them.
    QList<QVariantList> rows(const QString& sql)
    {
        QList<QVariantList> result;
        {
            QSqlQuery query(QSqlDatabase::database(m_name));
            if (!query.exec(sql))
                qWarning() << sql << query.lastError().text();
            while (query.next()) {
                QVariantList row;
                // The number of columns comes from the result itself, so a row's indexes follow
                // the order of the SELECT list.
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                result << row;
            }
        }
        return result;
    }

    // Without rows this is an invalid QVariant, which reads as 0 through toInt() and as an empty
    // text through toString().
    QVariant scalar(const QString& sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() ? QVariant() : all.first().value(0);
    }

private:
    QString m_name;
};

// The file that a repository built without a path uses; the first test confirms it against
// databasePath().
QString settingsPath()
{
    return AppPaths::database("SettingsDB.db");
}

// Anchored at both ends, so fractions of a second, a "T" between date and time or a zone suffix do
// not match. The fixed width is what lets stamps be compared as text.
const QRegularExpression stampForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));

} // namespace

class TestSettingsRepository : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The folder is made again
    // after the removal because some tests open the file through RawDb first, and SQLite does not
    // create folders.
    void init()
    {
        QDir(AppPaths::databaseDirectory()).removeRecursively();
        QDir().mkpath(AppPaths::databaseDirectory());
    }

    void freshFileHoldsTheDefaultsInOrder()
    {
        {
            SettingsRepository repo;
            QVERIFY2(repo.isOpen(), qPrintable(repo.lastError()));
            QVERIFY(repo.lastError().isEmpty());
            QCOMPARE(repo.databasePath(), settingsPath());
        }
        RawDb raw(settingsPath());
        const auto rows = raw.rows("SELECT Id, Section, Key, Value, ValueType, Description, "
                                   "LastModified FROM Settings ORDER BY Id");
        // The seeded rows must be numbered from 1 without gaps, so the row at index i has Id i +
        // 1. The later tests that expect Id 16 or 24 rest on this.
        QCOMPARE(rows.size(), 23);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i][0].toInt(), i + 1);
            QVERIFY(rows[i][5].isNull());
            QVERIFY2(stampForm.match(rows[i][6].toString()).hasMatch(),
                     qPrintable(rows[i][6].toString()));
            // Written by nobody: any value written on another side wins a merge.
            QCOMPARE(rows[i][6].toString(), QString("1970-01-01 00:00:00"));
        }
        QCOMPARE(rows[0][1].toString(), QString("Ports"));
        QCOMPARE(rows[0][2].toString(), QString("DownloadPortName"));
        // No port is named before the program has seen the machine.
        QCOMPARE(rows[0][3].toString(), QString());
        // toString() gives an empty text for NULL as well, so this check is what shows that the
        // port name is stored as an empty text. CardReader, at index 7, is the opposite case and
        // must be NULL.
        QVERIFY(!rows[0][3].isNull());
        QCOMPARE(rows[1][4].toString(), QString("Int"));
        QCOMPARE(rows[6][2].toString(), QString("UsePelrin"));
        QCOMPARE(rows[6][4].toString(), QString("Bool"));
        QCOMPARE(rows[7][2].toString(), QString("CardReader"));
        QVERIFY(rows[7][3].isNull());
        QCOMPARE(rows[13][1].toString(), QString("Program"));
        QCOMPARE(rows[13][2].toString(), QString("ScanPorts"));
        QCOMPARE(rows[15][3].toString(), QString("12"));
        QCOMPARE(rows[16][1].toString(), QString("WORKSHOP"));
        QCOMPARE(rows[16][2].toString(), QString("name"));
        QCOMPARE(rows[22][2].toString(), QString("NumberInList"));
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Settings WHERE Value IS NULL").toInt(), 12);
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                            "('idx_settings_section', 'idx_settings_key')")
                     .toInt(),
                 2);
    }

    void seedsOnlyAnEmptyTable()
    {
        {
            // A table made by hand with a single row. If the seeding looked for missing keys and
            // not for an empty table, the count after opening would be more than 1.
            RawDb raw(settingsPath());
            QVERIFY(raw.exec("CREATE TABLE Settings (Id INTEGER PRIMARY KEY AUTOINCREMENT, Section "
                             "TEXT NOT NULL, Key TEXT NOT NULL, Value TEXT, ValueType TEXT DEFAULT "
                             "'String', Description TEXT, LastModified DATETIME DEFAULT "
                             "CURRENT_TIMESTAMP, UNIQUE(Section, Key))"));
            QVERIFY(
                raw.exec("INSERT INTO Settings(Section, Key, Value) VALUES('Main', 'Own', 'x')"));
        }
        {
            // Creating the object is enough to run the seeding. It is done twice to show that a
            // second opening adds nothing either.
            SettingsRepository repo;
        }
        {
            SettingsRepository again;
        }
        RawDb raw(settingsPath());
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Settings").toInt(), 1);

        // With the file gone the next instance starts from nothing, and two openings in a row must
        // still leave 23 rows and not 46.
        QVERIFY(QFile::remove(settingsPath()));
        {
            SettingsRepository first;
        }
        {
            SettingsRepository second;
        }
        RawDb fresh(settingsPath());
        QCOMPARE(fresh.scalar("SELECT COUNT(*) FROM Settings").toInt(), 23);
    }

    // Three cases must stay apart: a row holding NULL reads as an empty text, a missing row gives
    // the caller's default, and a section in another case counts as missing. None of them is an
    // error.
    void seededNullAndMissingKeysReadDifferently()
    {
        SettingsRepository repo;
        QCOMPARE(repo.value("Main", "CardReader", "fallback"), QString(""));
        QCOMPARE(repo.value("Main", "LastDownloadDate", "fallback"), QString("fallback"));
        QCOMPARE(repo.value("main", "UsePelrin", "case counts"), QString("case counts"));
        // The default of -1 differs from the seeded 9600, so the value must come from the file.
        // The two reads below choose their defaults the same way.
        QCOMPARE(repo.intValue("Ports", "DownloadPortStartBitrate", -1), 9600);
        QCOMPARE(repo.boolValue("Main", "LogEnable", false), true);
        QCOMPARE(repo.boolValue("Main", "UsePelrin", true), false);
        QVERIFY(repo.lastError().isEmpty());
    }

    void typedReads_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("asBool"); // 1 true, 0 false, -1 the default
        QTest::addColumn<int>("asInt");  // -999 means the default
        QTest::newRow("1") << "1" << 1 << 1;
        QTest::newRow("true") << "true" << 1 << -999;
        QTest::newRow(" TRUE ") << " TRUE " << 1 << -999;
        QTest::newRow(" True ") << " True " << 1 << -999;
        QTest::newRow("0") << "0" << 0 << 0;
        QTest::newRow("false") << "false" << 0 << -999;
        QTest::newRow("FALSE") << "FALSE" << 0 << -999;
        QTest::newRow("yes") << "yes" << -1 << -999;
        QTest::newRow("empty") << "" << -1 << -999;
        // A number other than 0 and 1 is no boolean, so the default is used, while the same text
        // is a good integer.
        QTest::newRow("12") << "12" << -1 << 12;
        QTest::newRow("-40") << "-40" << -1 << -40;
        QTest::newRow("12a") << "12a" << -1 << -999;
        // 99999999999 is above 2147483647, the largest 32-bit int, and must give the default, not
        // a number cut down to fit. The row after it shows that only decimal digits are read, so
        // "0x10" does not become 16.
        QTest::newRow("too big") << "99999999999" << -1 << -999;
        QTest::newRow("hex") << "0x10" << -1 << -999;
    }

    // Asks for the boolean twice with opposite defaults. If the answers differ, the default was
    // used; if they agree, the stored text decided. A single read could not tell a stored true
    // from a default of true.
    void typedReads()
    {
        QFETCH(QString, stored);
        QFETCH(int, asBool);
        QFETCH(int, asInt);
        SettingsRepository repo;
        QVERIFY(repo.setValue("Program", "Probe", stored, "String"));
        // The text comes back exactly as stored, outer spaces included; trimming and ignoring case
        // belong to the boolean read alone.
        QCOMPARE(repo.value("Program", "Probe", "default"), stored);
        const bool withTrue = repo.boolValue("Program", "Probe", true);
        const bool withFalse = repo.boolValue("Program", "Probe", false);
        if (asBool == -1) {
            QCOMPARE(withTrue, true);
            QCOMPARE(withFalse, false);
        } else {
            QCOMPARE(withTrue, asBool == 1);
            QCOMPARE(withFalse, asBool == 1);
        }
        QCOMPARE(repo.intValue("Program", "Probe", -999), asInt);
    }

    void valuesOfOtherTypesReadBackAsText()
    {
        SettingsRepository repo;
        QVERIFY(repo.setValue("Program", "FontSize", 14, "Int"));
        QVERIFY(repo.setValue("Program", "ScanPorts", false, "Bool"));
        QCOMPARE(repo.value("Program", "FontSize"), QString("14"));
        QCOMPARE(repo.intValue("Program", "FontSize", 0), 14);
        // The default is true, so the false can only come from what was written.
        QCOMPARE(repo.boolValue("Program", "ScanPorts", true), false);
    }

    void setValueOfAnExistingKeyReplacesValueTypeAndStamp()
    {
        {
            SettingsRepository seed;
        }
        {
            RawDb raw(settingsPath());
            // Sets a description and an old stamp by hand: the first must survive the write and
            // the second must not.
            QVERIFY(raw.exec("UPDATE Settings SET Description = 'kept', LastModified = "
                             "'2000-01-01 00:00:00' WHERE Key = 'FontSize'"));
        }
        // Two seconds of slack on either side. Stamps hold whole seconds, so one made at
        // 12:00:05.900 reads 12:00:05 and would otherwise seem older than a moment taken just
        // before it.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        SettingsRepository repo;
        QVERIFY(repo.setValue("Program", "FontSize", "16", "String"));
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);

        RawDb raw(settingsPath());
        const auto rows = raw.rows("SELECT Id, Value, ValueType, Description, LastModified FROM "
                                   "Settings WHERE Section = 'Program' AND Key = 'FontSize'");
        QCOMPARE(rows.size(), 1);
        // The Id is still the seeded 16 and the description is kept, so the row was updated in
        // place. Deleting and inserting it again would have lost both.
        QCOMPARE(rows[0][0].toInt(), 16);
        QCOMPARE(rows[0][1].toString(), QString("16"));
        QCOMPARE(rows[0][2].toString(), QString("String"));
        QCOMPARE(rows[0][3].toString(), QString("kept"));
        const QString stamp = rows[0][4].toString();
        QVERIFY2(stampForm.match(stamp).hasMatch(), qPrintable(stamp));
        // The stamp is UTC and compares as text against other stamps.
        QVERIFY(stamp > QString("2000-01-01 00:00:00"));
        // Year, month, day and time stand from largest to smallest with leading zeros, so text
        // order is time order.
        QVERIFY(stamp >= before.toString("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stamp <= after.toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Settings").toInt(), 23);
    }

    void everyWriteMovesTheStamp()
    {
        {
            SettingsRepository seed;
        }
        // Puts all stamps far into the past, so that any stamp later than that was made by the
        // write under test. The connection is closed again before the repository opens.
        auto setOld = [] {
            RawDb raw(settingsPath());
            QVERIFY(raw.exec("UPDATE Settings SET LastModified = '2000-01-01 00:00:00'"));
        };
        auto stampOf = [](const QString& key) {
            RawDb raw(settingsPath());
            return raw.scalar("SELECT LastModified FROM Settings WHERE Key = '" + key + "'")
                .toString();
        };
        // Taken once, before any of the writes, and moved back by two seconds because of the
        // whole-second stamps.
        const QString now =
            QDateTime::currentDateTimeUtc().addSecs(-2).toString("yyyy-MM-dd HH:mm:ss");

        setOld();
        {
            SettingsRepository repo;
            // The value equals the seeded empty text, yet setValue must still move the stamp.
            // Leaving equal rows alone is what setValueIfChanged does.
            QVERIFY(
                repo.setValue("Ports", "DownloadPortName", QString(""), "String")); // same value
        }
        QVERIFY(stampOf("DownloadPortName") >= now);

        setOld();
        {
            SettingsRepository repo;
            QVERIFY(repo.beginTransaction());
            QVERIFY(repo.setValue("Main", "CardReader", "Reader 0", "String"));
            QVERIFY(repo.commitTransaction());
        }
        QVERIFY(stampOf("CardReader") >= now);
        // A key that nobody wrote keeps the old stamp, so the write touched its own row and not
        // the whole table.
        QCOMPARE(stampOf("PrinterAct"), QString("2000-01-01 00:00:00"));

        {
            SettingsRepository repo;
            // No old stamp is set here, because the key is not among the seeded rows and this
            // write inserts it. The inserted row must get a current stamp in the same form.
            QVERIFY(repo.setValue("Main", "LastDownloadDate", "21.12.2026", "String"));
        }
        QVERIFY(stampOf("LastDownloadDate") >= now);
        QVERIFY(stampForm.match(stampOf("LastDownloadDate")).hasMatch());
    }

    void newKeyInsertsOneRow()
    {
        SettingsRepository repo;
        QVERIFY(repo.setValue("Main", "LastDownloadDate", "21.12.2026", "String"));
        QVERIFY(repo.setValue("Main", "LastDownloadDate", "22.12.2026", "String"));
        QCOMPARE(repo.value("Main", "LastDownloadDate", "none"), QString("22.12.2026"));
        RawDb raw(settingsPath());
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Settings").toInt(), 24);
        // The first write adds Id 24 after the 23 seeded rows, and the second updates that row, so
        // neither the count nor the Id moves again.
        QCOMPARE(raw.scalar("SELECT Id FROM Settings WHERE Key = 'LastDownloadDate'").toInt(), 24);
    }

    void failedWriteRolledBackLeavesEveryRow()
    {
        {
            SettingsRepository seed;
        }
        {
            RawDb raw(settingsPath());
            // Fires only on an UPDATE that sets the key 'mark', so the two writes before it in the
            // transaction go through and the failure comes in the middle.
            QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Settings WHEN NEW.Key = "
                             "'mark' BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"));
        }
        const QString snapshotSql = "SELECT Id, Section, Key, Value, ValueType, Description, "
                                    "LastModified FROM Settings ORDER BY Id";
        // Covers the stamps too. A rollback that brought back the values but not LastModified
        // would still be found by the comparison at the end.
        QList<QVariantList> before;
        {
            RawDb raw(settingsPath());
            before = raw.rows(snapshotSql);
        }
        {
            SettingsRepository repo;
            QVERIFY(repo.beginTransaction());
            // One update and one insert succeed first, so the rollback has both kinds of change to
            // undo.
            QVERIFY(repo.setValue("WORKSHOP", "name", "Мастерская", "String"));
            QVERIFY(repo.setValue("Main", "NewKey", "x", "String"));
            QVERIFY(!repo.setValue("WORKSHOP", "mark", "RUS 123", "String"));
            QCOMPARE(repo.lastError(), QStringLiteral("База SettingsDB.db отклонила изменение"));
            repo.rollbackTransaction();
            // The same object must read the file's state after the rollback: the seeded NULL as an
            // empty text, neither "Мастерская" nor the default.
            QCOMPARE(repo.value("WORKSHOP", "name", "gone"), QString(""));
        }
        RawDb raw(settingsPath());
        QCOMPARE(raw.rows(snapshotSql), before);
    }

    void committedTransactionIsSeenByAnotherInstance()
    {
        SettingsRepository writer;
        // Opened before the write, so the value it reads must come from the file at the time of
        // the call and not from something loaded when it was created.
        SettingsRepository reader;
        QVERIFY(writer.beginTransaction());
        QVERIFY(writer.setValue("WORKSHOP", "city", "Казань", "String"));
        QVERIFY(writer.commitTransaction());
        QCOMPARE(reader.value("WORKSHOP", "city", "none"), QString("Казань"));
    }

    void storedValueTellsAMissingRowFromAnEmptyOne()
    {
        SettingsRepository repo;
        // CardReader holds NULL, which must arrive as a present but empty text. Qt treats a null
        // and an empty QString as equal, so the comparison accepts either; only nullopt stands for
        // a missing row.
        QCOMPARE(repo.storedValue("Main", "CardReader"), std::optional<QString>(QString()));
        // A fresh store names no port: the empty text, not a missing row.
        QCOMPARE(repo.storedValue("Ports", "DownloadPortName"), std::optional<QString>(QString()));
        QCOMPARE(repo.storedValue("Main", "LastDownloadDate"), std::nullopt);
        QCOMPARE(repo.storedValue("main", "CardReader"), std::nullopt); // keys are case-sensitive
    }

    void setValueIfChangedLeavesEqualRowsAlone()
    {
        {
            SettingsRepository seed;
        }
        {
            RawDb raw(settingsPath());
            QVERIFY(raw.exec("UPDATE Settings SET LastModified = '2000-01-01 00:00:00'"));
        }
        const QString old = "2000-01-01 00:00:00";
        auto stampOf = [](const QString& key) {
            RawDb raw(settingsPath());
            return raw.scalar("SELECT LastModified FROM Settings WHERE Key = '" + key + "'")
                .toString();
        };
        SettingsRepository repo;
        // Starts as true, so the false expected below can only have been set by the call.
        bool written = true;
        QVERIFY(
            repo.setValueIfChanged("Ports", "DownloadPortName", QString(""), "String", &written));
        QVERIFY(!written);
        // The number is compared with a column that reads back as text, so 115200 has to count as
        // equal to "115200".
        QVERIFY(repo.setValueIfChanged("Ports", "DownloadPortMaxBitrate", 115200, "Int", &written));
        QVERIFY(!written);
        // A seeded NULL reads as the empty text, so writing an empty text is no change.
        QVERIFY(repo.setValueIfChanged("Main", "PrinterAct", QString(""), "String", &written));
        QVERIFY(!written);
        QCOMPARE(stampOf("DownloadPortName"), old);
        QCOMPARE(stampOf("DownloadPortMaxBitrate"), old);
        QCOMPARE(stampOf("PrinterAct"), old);

        QVERIFY(repo.setValueIfChanged("Ports", "DownloadPortName", "ttyUSB0", "String", &written));
        QVERIFY(written);
        QVERIFY(stampOf("DownloadPortName") > old);
        // A missing row counts as different.
        QVERIFY(repo.setValueIfChanged("Main", "LastDownloadDate", "", "String", &written));
        QVERIFY(written);
        // The empty text is now stored as a row of its own, where the same key gave nullopt before
        // the first write.
        QCOMPARE(repo.storedValue("Main", "LastDownloadDate"), std::optional<QString>(""));
    }

    void transactionTakesTheWriteLockAtOnce()
    {
        SettingsRepository first;
        SettingsRepository second;
        QVERIFY(first.beginTransaction());
        {
            // BEGIN IMMEDIATE asks for the write lock straight away. If beginTransaction used a
            // plain BEGIN, which takes that lock only at the first write, this statement would
            // succeed. The refusal may take as long as the connection's busy timeout.
            RawDb raw(settingsPath());
            // A second writer is refused while the first transaction holds the lock,
            // before that transaction has written anything.
            QVERIFY(!raw.exec("BEGIN IMMEDIATE"));
        }
        QVERIFY(first.commitTransaction());
        // The second object was open all along, so only the lock stood in the way, and the commit
        // has released it.
        QVERIFY(second.beginTransaction());
        QVERIFY(second.commitTransaction());
    }

    void closedStoreAnswersWithDefaults()
    {
        QTemporaryDir dir;
        // SQLite creates a missing file but not missing folders, so the opening fails while the
        // object itself can still be used.
        SettingsRepository repo(dir.path() + "/missing/folder/SettingsDB.db");
        QVERIFY(!repo.isOpen());
        QVERIFY(!repo.lastError().isEmpty());
        QCOMPARE(repo.value("Ports", "DownloadPortName", "COM9"), QString("COM9"));
        QCOMPARE(repo.intValue("Ports", "DownloadPortMaxBitrate", 7), 7);
        QCOMPARE(repo.boolValue("Main", "LogEnable", false), false);
        const QString openError = repo.lastError();
        QVERIFY(!repo.setValue("Main", "LogEnable", "1", "Bool"));
        // A write to a closed store is refused without replacing the message, so the cause of the
        // failed opening stays readable. beginTransaction does replace it with a general text,
        // which is why it is tried last.
        QCOMPARE(repo.lastError(), openError);
        QVERIFY(!repo.beginTransaction());
        QCOMPARE(repo.lastError(), QString("База настроек недоступна"));
    }

    void connectionsAreRemovedWithTheObject()
    {
        // Compared with a list taken beforehand and not with an empty one, since connections
        // opened elsewhere in the process may be present.
        const QStringList before = QSqlDatabase::connectionNames();
        {
            SettingsRepository a;
            SettingsRepository b;
            const QStringList during = QSqlDatabase::connectionNames();
            QCOMPARE(during.size(), before.size() + 2);
            int ours = 0;
            // Each match adds 1. A UUID without braces has 36 characters, 32 hexadecimal digits
            // and 4 hyphens, which keeps the names of two instances in one process apart.
            for (const QString& name : during)
                ours += QRegularExpression("^OvrantSettings_[0-9a-f-]{36}$").match(name).hasMatch();
            QCOMPARE(ours, 2);
        }
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }
};

OVRANT_TEST_MAIN(TestSettingsRepository)
#include "tst_settings_repository.moc"
