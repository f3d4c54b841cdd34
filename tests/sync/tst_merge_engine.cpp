/*
 * Runs mergeDatabase on pairs of SQLite files and checks what the local one holds afterwards. A
 * test builds the local file under its plain name and the incoming one under the same name with
 * "in_" in front, merges through the merge() helper, then reads the local file back. Tests of
 * accepted input mostly merge a second time and expect a count of 0, which proves that a merge can
 * be repeated. Tests of refused input expect -1 and a local file that is unchanged or still
 * absent.
 */
#include "sync_fixtures.h"
#include "test_main.h"
#include "time_zone.h"
#include "user_text_checks.h"

#include "logging/application_logger.h"
#include "logging/clock.h"
#include "storage/settings_repository.h"
#include "storage/sqlite_connection.h"
#include "sync/sync_merge.h"

#include <QTemporaryDir>

using namespace ovrant::sync;
using namespace ovrant::test::sync;

// Qt Test runs the private slots; a slot ending in _data fills the table of rows for the slot of
// the same name. The slots share no database files, only the log directory and the logger.
class TestMergeEngine : public QObject {
    Q_OBJECT

private slots:
    // The logger starts once for the whole run, because readsAsItsKind() searches its text for
    // SQLite's message. Its directory is separate from m_dir, which is replaced between tests.
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }
    // Qt Test calls this before every test function and again for every data row, so each row
    // starts with an empty directory. Replacing the pointer destroys the previous QTemporaryDir,
    // which deletes its files; connections to them must be closed by then.
    void init() { m_dir.reset(new QTemporaryDir); }

    void genericTableMerge_data();
    void genericTableMerge();
    void failureMidTableLeavesTheLocalFile();
    void missingLocalFileGetsTheIncomingOne();
    void duplicateTestThatCannotRunFailsTheMerge();
    void settingsStamps_data();
    void settingsStamps();
    void settingsStampsAheadOfTheLocalDay_data();
    void settingsStampsAheadOfTheLocalDay();
    void machineLocalSettingsStay();
    void directoriesMatchTheExactName();
    void vehiclesMapManufacturers();
    void profilesMatchTrimmedWithoutCase();
    void reportsReuseParentsAndRekeyChildren();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // WORKSHOP/name is "local" in the local store and "incoming" in the
    // incoming one, each with the stamp given (an invalid one: NULL).
    bool stampNameRows(const QVariant& localStamp, const QVariant& incomingStamp);
    // Returns the number of records the merge reports, or -1 when it fails, so a result of 0 still
    // means success. The incoming path goes first and the local path second; swapping them would
    // merge in the wrong direction. The caller's error string is written only on failure and
    // otherwise keeps its old content.
    int merge(const QString& name, MergeRule rule, QString* error = nullptr)
    {
        int records = 0;
        QString text;
        if (!mergeDatabase(path(QStringLiteral("in_") + name), path(name), rule, &records, &text)) {
            if (error)
                *error = text;
            return -1;
        }
        return records;
    }

    // The merge's text for a failure of the local file `name`: `expected`
    // with the name, no English word left, SQLite's own words in the log.
    static bool readsAsItsKind(const QString& shown, const QString& expected, const QString& name,
                               const QString& cause)
    {
        // The whole text must match, not just a part of it. The actual text is printed because the
        // caller's QVERIFY would report nothing but a false result.
        if (shown != expected.arg(name)) {
            qWarning("shown: %s", qPrintable(shown));
            return false;
        }
        // The file name is itself in Latin letters, so it is passed along as the one permitted
        // exception. The cause must be found in the log, which keeps the technical detail
        // available while the user sees only the translated sentence.
        return ovrant::test::latinWords(shown, {name}).isEmpty() &&
               ovrant::test::currentLogText().contains(cause);
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each row gives the SQL scripts for both files, the expected count, and a query on the merged
// local file with its expected result. In that result commas separate columns and semicolons
// separate rows.
void TestMergeEngine::genericTableMerge_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("incoming");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("rows");

    const QString journal =
        QStringLiteral("CREATE TABLE Calibrations(Id INTEGER PRIMARY KEY AUTOINCREMENT, Vin TEXT, "
                       "RecordDateTime TEXT, ImportDate TEXT, CreationTimestamp TEXT)");
    // The incoming row differs in Id, ImportDate and CreationTimestamp but agrees in Vin and
    // RecordDateTime, so it is a duplicate. The local row keeps its own Id 1 and i1.
    QTest::newRow("generated columns are not compared")
        << QStringList{journal, "INSERT INTO Calibrations VALUES(1,'V1','t1','i1','c1')"}
        << QStringList{journal, "INSERT INTO Calibrations VALUES(9,'V1','t1','i2','c2')"} << 0
        << "SELECT Id, Vin, ImportDate FROM Calibrations"
        << "1,V1,i1";
    // Both rows have Id 1, yet t1 and t2 make them different records. The incoming one must be
    // added under a fresh Id, here 2, and must not be dropped because its key is taken.
    QTest::newRow("RecordDateTime is compared")
        << QStringList{journal, "INSERT INTO Calibrations VALUES(1,'V1','t1','i1','c1')"}
        << QStringList{journal, "INSERT INTO Calibrations VALUES(1,'V1','t2','i1','c1')"} << 1
        << "SELECT Id, Vin, RecordDateTime FROM Calibrations ORDER BY Id"
        << "1,V1,t1;2,V1,t2";
    // In SQL, NULL = NULL is not true. A duplicate test built on plain equality would miss this
    // match and add the row again on each merge.
    QTest::newRow("NULL matches NULL")
        << QStringList{journal, "INSERT INTO Calibrations VALUES(1,NULL,NULL,NULL,NULL)"}
        << QStringList{journal, "INSERT INTO Calibrations VALUES(5,NULL,NULL,'i',NULL)"} << 0
        << "SELECT COUNT(*) FROM Calibrations"
        << "1";
    // The table is named a"b and one column name contains a complete DROP TABLE statement. Pasted
    // into SQL without quoting and doubled quotes, that name would break the statement or remove
    // the table keep, and the subquery on keep would then fail.
    const QString odd = QStringLiteral(
        "CREATE TABLE \"a\"\"b\"(Id INTEGER PRIMARY KEY, \"c\"\"d\" TEXT, \"x); DROP TABLE "
        "keep; --\" TEXT)");
    QTest::newRow("names with quotes are identifiers")
        << QStringList{odd, "CREATE TABLE keep(v)", "INSERT INTO \"a\"\"b\" VALUES(1,'p','q')"}
        << QStringList{odd, "INSERT INTO \"a\"\"b\" VALUES(1,'p','q')",
                       "INSERT INTO \"a\"\"b\" VALUES(2,'r','s')"}
        << 1 << "SELECT \"c\"\"d\", (SELECT COUNT(*) FROM keep) FROM \"a\"\"b\" ORDER BY Id"
        << "p,0;r,0";
    // T and t are the same table, since names match without case. The column Extra has no local
    // counterpart and is dropped, Local gets its default, and OnlyIncoming is not created. The
    // incoming Id 3 becomes 1 in the empty local table.
    QTest::newRow("one-sided tables and columns")
        << QStringList{"CREATE TABLE T(Id INTEGER PRIMARY KEY, A TEXT, Local TEXT DEFAULT 'dflt')",
                       "CREATE TABLE OnlyLocal(v)"}
        << QStringList{"CREATE TABLE t(Id INTEGER PRIMARY KEY, A TEXT, Extra TEXT)",
                       "INSERT INTO t VALUES(3,'a','e')", "CREATE TABLE OnlyIncoming(v)",
                       "INSERT INTO OnlyIncoming VALUES(1)"}
        << 1
        << "SELECT Id, A, Local, (SELECT COUNT(*) FROM sqlite_master WHERE name = "
           "'OnlyIncoming') FROM T"
        << "1,a,dflt,0";
    const QString pair =
        QStringLiteral("CREATE TABLE Meta(A INTEGER, B INTEGER, V TEXT, PRIMARY KEY(A, B))");
    // A two-column key is data and is copied as it stands, unlike a single integer Id. The row
    // (1,1,'y') hits the existing key, so the local 'x' stays and nothing is counted; (1,2,'z') is
    // new, which gives 1.
    QTest::newRow("two-column key under OR IGNORE, clashes uncounted")
        << QStringList{pair, "INSERT INTO Meta VALUES(1,1,'x')"}
        << QStringList{pair, "INSERT INTO Meta VALUES(1,1,'y')", "INSERT INTO Meta VALUES(1,2,'z')"}
        << 1 << "SELECT A, B, V FROM Meta ORDER BY A, B"
        << "1,1,x;1,2,z";
}

void TestMergeEngine::genericTableMerge()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, incoming);
    QFETCH(int, records);
    QFETCH(QString, query);
    QFETCH(QString, rows);
    const QString name = QStringLiteral("CalibrationDB.db");
    QVERIFY(runScript(path(name), local));
    QVERIFY(runScript(path(QStringLiteral("in_") + name), incoming));
    QString error;
    QCOMPARE(merge(name, MergeRule::Generic, &error), records);
    QCOMPARE(rowsOf(path(name), query), rows);
    // The same file again adds nothing.
    QCOMPARE(merge(name, MergeRule::Generic, &error), 0);
    // The rows are compared again because the count alone would not reveal a change that the merge
    // made without counting it.
    QCOMPARE(rowsOf(path(name), query), rows);
}

// Table A and the row 'good' can be merged before 'bad' breaks the CHECK that only the local table
// B has. The failure must therefore undo the work on earlier tables too, not just on the table
// where it occurred.
void TestMergeEngine::failureMidTableLeavesTheLocalFile()
{
    const QString name = QStringLiteral("CertificateDB.db");
    QVERIFY(
        runScript(path(name), {"CREATE TABLE A(Id INTEGER PRIMARY KEY, V TEXT)",
                               "CREATE TABLE B(Id INTEGER PRIMARY KEY, V TEXT CHECK(V <> 'bad'))",
                               "INSERT INTO B VALUES(1, 'local')"}));
    QVERIFY(runScript(
        path(QStringLiteral("in_") + name),
        {"CREATE TABLE A(Id INTEGER PRIMARY KEY, V TEXT)", "INSERT INTO A VALUES(1, 'first table')",
         "CREATE TABLE B(Id INTEGER PRIMARY KEY, V TEXT)", "INSERT INTO B VALUES(1, 'good')",
         "INSERT INTO B VALUES(2, 'bad')", "INSERT INTO B VALUES(3, 'after')"}));
    // Taken after the script and before the merge. Comparing hashes of the file is stricter than
    // comparing rows, since any rewritten byte shows up.
    const QByteArray before = sha256(path(name));
    QString error;
    QCOMPARE(merge(name, MergeRule::Generic, &error), -1);
    // The local table's rule refused the row.
    QVERIFY(readsAsItsKind(error, QStringLiteral("База %1 отклонила изменение"), name,
                           QStringLiteral("CHECK constraint failed")));
    QCOMPARE(sha256(path(name)), before);
}

void TestMergeEngine::missingLocalFileGetsTheIncomingOne()
{
    const QString name = QStringLiteral("CalibrationDB.db");
    QVERIFY(runScript(path(QStringLiteral("in_") + name),
                      {"CREATE TABLE T(Id INTEGER PRIMARY KEY, V TEXT)", "CREATE INDEX T_V ON T(V)",
                       "INSERT INTO T VALUES(1,'x')"}));
    // The count is 0 although a row arrives: taking over the incoming file as a whole does not
    // count its records. The next check is what proves that the data is there.
    QCOMPARE(merge(name, MergeRule::Generic), 0);
    QCOMPARE(rowsOf(path(name), "SELECT V FROM T"), QString("x"));

    // Code that would run on a later write, or a view, is not installed.
    for (const QString& object :
         {QStringLiteral("CREATE TRIGGER t AFTER INSERT ON T BEGIN DELETE FROM T; END"),
          QStringLiteral("CREATE VIEW v AS SELECT * FROM T")}) {
        // Both files must go before each pass. A local file left from the step before would lead
        // to a merge into an existing database instead of the case tested here. The results are
        // ignored because the local file may already be absent.
        QFile::remove(path(name));
        QFile::remove(path(QStringLiteral("in_") + name));
        QVERIFY(runScript(path(QStringLiteral("in_") + name),
                          {"CREATE TABLE T(Id INTEGER PRIMARY KEY, V TEXT)", object}));
        QString error;
        QCOMPARE(merge(name, MergeRule::Generic, &error), -1);
        QVERIFY2(!error.isEmpty(), qPrintable(object));
        // A refusal must leave nothing under the local name; otherwise the next merge would find a
        // local file and treat it as existing data.
        QVERIFY(!QFile::exists(path(name)));
    }

    // A damaged incoming file is refused, also for an existing local one.
    QFile::remove(path(QStringLiteral("in_") + name));
    // The file begins with the genuine 16-byte SQLite header string, its closing zero byte
    // included, followed by 4080 bytes of filler, 4096 in all. A check of the header string alone
    // would accept it, so the merge has to look further.
    QFile garbage(path(QStringLiteral("in_") + name));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xee'));
    garbage.close();
    // The loop above leaves no local file, so one is created here to cover the case of an existing
    // database.
    QVERIFY(runScript(path(name), {"CREATE TABLE T(Id INTEGER PRIMARY KEY, V TEXT)"}));
    const QByteArray before = sha256(path(name));
    QString error;
    QCOMPARE(merge(name, MergeRule::Generic, &error), -1);
    QCOMPARE(error, QStringLiteral("полученная база повреждена"));
    QCOMPARE(sha256(path(name)), before);
}

void TestMergeEngine::duplicateTestThatCannotRunFailsTheMerge()
{
    // A collation this connection does not know: inserts work, the duplicate
    // test does not. Counting it as "no match" would add the row every time.
    const QString name = QStringLiteral("CalibrationDB.db");
    // SQLite refuses a CREATE TABLE that names an unknown collation, so the table is created
    // normally and its stored definition is then edited through writable_schema. The merge meets
    // the altered definition when it opens the file.
    QVERIFY(runScript(
        path(name), {"CREATE TABLE T(Id INTEGER PRIMARY KEY, V TEXT)", "PRAGMA writable_schema=ON",
                     "UPDATE sqlite_master SET sql = 'CREATE TABLE T(Id INTEGER PRIMARY KEY, V "
                     "TEXT COLLATE elsewhere)' WHERE name = 'T'"}));
    QVERIFY(runScript(
        path(QStringLiteral("in_") + name),
        {"CREATE TABLE T(Id INTEGER PRIMARY KEY, V TEXT)", "INSERT INTO T VALUES(1, 'x')"}));
    const QByteArray before = sha256(path(name));
    QString error;
    QCOMPARE(merge(name, MergeRule::Generic, &error), -1);
    // This failure gets the general database wording, unlike the CHECK failure, which has a
    // sentence of its own for a rejected change.
    QVERIFY(readsAsItsKind(error, QStringLiteral("Ошибка базы данных %1"), name,
                           QStringLiteral("no such collation sequence: elsewhere")));
    QCOMPARE(sha256(path(name)), before);
}

// Writes the value through the repository first and then overwrites LastModified with direct SQL,
// so that the test decides the stamp. The repository, the query and the raw connection all end
// with their loop pass, which closes the file before the merge uses it. Returns false on the first
// step that fails.
bool TestMergeEngine::stampNameRows(const QVariant& localStamp, const QVariant& incomingStamp)
{
    const QString name = QStringLiteral("SettingsDB.db");
    for (const auto& [file, text, stamp] :
         {std::tuple{path(name), QStringLiteral("local"), localStamp},
          std::tuple{path(QStringLiteral("in_") + name), QStringLiteral("incoming"),
                     incomingStamp}}) {
        ovrant::storage::SettingsRepository store(file);
        if (!store.isOpen() || !store.setValue("WORKSHOP", "name", text, "String")) {
            qWarning() << store.lastError();
            return false;
        }
        ovrant::storage::SqliteConnection raw(QStringLiteral("Stamp"), file);
        QSqlQuery query(raw.database());
        query.prepare("UPDATE Settings SET LastModified = ? WHERE Section = 'WORKSHOP' AND "
                      "Key = 'name'");
        // An invalid QVariant stands for a missing stamp; it is replaced by a null of type
        // QString, which is bound as SQL NULL.
        query.addBindValue(stamp.isValid() ? stamp : QVariant(QMetaType::fromType<QString>()));
        if (!query.exec())
            return false;
    }
    return true;
}

// The incoming value wins when its stamp is not older than the local one. If either stamp is NULL
// the local value stays. The count is 1 just where the incoming value is taken.
void TestMergeEngine::settingsStamps_data()
{
    QTest::addColumn<QVariant>("localStamp");
    QTest::addColumn<QVariant>("incomingStamp");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("counted"); // the WORKSHOP/name row

    QTest::newRow("local later") << QVariant("2026-05-02 10:00:00")
                                 << QVariant("2026-05-01 10:00:00") << "local" << 0;
    // A tie goes to the incoming side, so the comparison must not be strict. Here the values
    // differ, which makes it a counted change; equal stamps with equal values count as nothing.
    QTest::newRow("equal") << QVariant("2026-05-01 10:00:00") << QVariant("2026-05-01 10:00:00")
                           << "incoming" << 1;
    QTest::newRow("local older") << QVariant("2026-04-30 10:00:00")
                                 << QVariant("2026-05-01 10:00:00") << "incoming" << 1;
    QTest::newRow("local NULL") << QVariant() << QVariant("2026-05-01 10:00:00") << "local" << 0;
    QTest::newRow("incoming NULL") << QVariant("2026-05-01 10:00:00") << QVariant() << "local" << 0;
}

void TestMergeEngine::settingsStamps()
{
    QFETCH(QVariant, localStamp);
    QFETCH(QVariant, incomingStamp);
    QFETCH(QString, value);
    QFETCH(int, counted);
    const QString name = QStringLiteral("SettingsDB.db");
    QVERIFY(stampNameRows(localStamp, incomingStamp));
    // Every other seeded row carries the same stamp and value on both sides:
    // nothing changes there, so nothing counts.
    QCOMPARE(merge(name, MergeRule::Settings), counted);
    ovrant::storage::SettingsRepository merged(path(name));
    QCOMPARE(merged.value("WORKSHOP", "name"), value);
}

namespace {

// The merge's clock: local wall-clock fields, read in the zone of the row.
QDateTime g_localNow;
// Only the date and time fields of g_localNow are used, and they are tagged as local time at the
// moment of the call. The data rows build their QDateTime before the test switches zones, so
// converting the original value instead would shift the hour.
QDateTime fixedLocalNow()
{
    return QDateTime(g_localNow.date(), g_localNow.time(), Qt::LocalTime);
}

// Installs the fixed time for one scope. The destructor restores the source even when a failed
// QCOMPARE leaves the test early, so later tests do not inherit the time. Copying is disabled
// because the end of a copy would remove the source while the first object still relies on it.
struct FixedClock {
    explicit FixedClock(const QDateTime& local)
    {
        g_localNow = local;
        ovrant::logging::Clock::setSource(&fixedLocalNow);
    }
    ~FixedClock() { ovrant::logging::Clock::setSource(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace

// Stamps are UTC texts; the merge takes a stamp more than a day ahead of its
// own UTC clock for a clock that runs ahead and stamps the row "now". Near
// local midnight the local and the UTC day differ: the bound and "now" must be
// UTC, whatever the zone.
void TestMergeEngine::settingsStampsAheadOfTheLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("kept");
    // Each row expects either the incoming stamp unchanged or the UTC "now" in its place. The
    // chosen stamps lie close to the bound, so that a mistake of three hours changes the result.
    const QDateTime march6(QDate(2024, 3, 6), QTime(0, 30));
    const QDateTime march5(QDate(2024, 3, 5), QTime(23, 30));
    // Moscow: UTC is three hours behind, on the day before at 00:30.
    QTest::newRow("Moscow 00:30, within a day")
        << QByteArray("Europe/Moscow") << march6 << "2024-03-06 21:00:00"
        << "2024-03-06 21:00:00";
    // UTC now is 03-05 21:30, so the bound is 03-06 21:30 and 23:00 lies beyond it. A bound taken
    // from local time would be 03-07 00:30 and would wrongly let the stamp through.
    QTest::newRow("Moscow 00:30, beyond a day")
        << QByteArray("Europe/Moscow") << march6 << "2024-03-06 23:00:00"
        << "2024-03-05 21:30:00";
    QTest::newRow("Moscow 23:30, beyond a day")
        << QByteArray("Europe/Moscow") << march5 << "2024-03-06 22:00:00"
        << "2024-03-05 20:30:00";
    // Sao Paulo: UTC is three hours ahead, on the day after at 23:30.
    QTest::newRow("Sao Paulo 23:30, within a day")
        << QByteArray("America/Sao_Paulo") << march5 << "2024-03-07 01:00:00"
        << "2024-03-07 01:00:00";
    // UTC now is 03-06 03:30, so the bound is 03-07 03:30 and 02:00 is within it. A bound taken
    // from local time would be 03-07 00:30 and would wrongly replace the stamp.
    QTest::newRow("Sao Paulo 00:30, within a day")
        << QByteArray("America/Sao_Paulo") << march6 << "2024-03-07 02:00:00"
        << "2024-03-07 02:00:00";
    QTest::newRow("Sao Paulo 00:30, beyond a day")
        << QByteArray("America/Sao_Paulo") << march6 << "2024-03-07 04:00:00"
        << "2024-03-06 03:30:00";
}

// The local stamp from the year 2000 is older than every candidate, so the incoming value wins in
// all rows and only the stored stamp varies. The zone must be set before the clock is read, and it
// stays in force to the end of the function.
void TestMergeEngine::settingsStampsAheadOfTheLocalDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, local);
    QFETCH(QString, incoming);
    QFETCH(QString, kept);
    const ovrant::test::ScopedTimeZone scoped(zone);
    const QString name = QStringLiteral("SettingsDB.db");
    QVERIFY(stampNameRows(QStringLiteral("2000-01-01 00:00:00"), incoming));
    {
        const FixedClock clock(local);
        QCOMPARE(merge(name, MergeRule::Settings), 1);
    }
    ovrant::storage::SettingsRepository merged(path(name));
    QCOMPARE(merged.value("WORKSHOP", "name"), QStringLiteral("incoming"));
    ovrant::storage::SqliteConnection raw(QStringLiteral("Stamp"), path(name));
    QSqlQuery query(raw.database());
    QVERIFY(query.exec("SELECT LastModified FROM Settings WHERE Section = 'WORKSHOP' AND Key = "
                       "'name'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), kept);
}

// FontSize is the control: it is an ordinary setting and must arrive. Without it, a merge that
// copied nothing would also leave the salt, port and printer as they were. The salt shows that a
// set local value survives, the other two that a foreign value does not fill an empty one.
void TestMergeEngine::machineLocalSettingsStay()
{
    const QString name = QStringLiteral("SettingsDB.db");
    {
        ovrant::storage::SettingsRepository local(path(name));
        QVERIFY(local.setValue("Program", "CertificateChecksumSalt", "local salt", "String"));
    }
    {
        ovrant::storage::SettingsRepository incoming(path(QStringLiteral("in_") + name));
        QVERIFY(incoming.setValue("Program", "CertificateChecksumSalt", "foreign", "String"));
        QVERIFY(incoming.setValue("Ports", "DownloadPortName", "COM9", "String"));
        QVERIFY(incoming.setValue("Main", "PrinterAct", "Their printer", "String"));
        QVERIFY(incoming.setValue("Program", "FontSize", "14", "Int"));
    }
    QVERIFY(merge(name, MergeRule::Settings) > 0);
    ovrant::storage::SettingsRepository merged(path(name));
    QCOMPARE(merged.value("Program", "CertificateChecksumSalt"), QString("local salt"));
    // The local store's own port (the fresh store names none), not theirs.
    QCOMPARE(merged.value("Ports", "DownloadPortName"), QString(""));
    QCOMPARE(merged.value("Main", "PrinterAct"), QString(""));
    QCOMPARE(merged.value("Program", "FontSize"), QString("14"));
}

// Names are compared byte for byte, unlike the vehicle profiles below. The first incoming row
// matches although its CreatedAt and IsActive differ, and the local row keeps IsActive 1. The
// lower-case spelling and the one with a trailing space are separate people, which gives 2.
void TestMergeEngine::directoriesMatchTheExactName()
{
    const QString name = QStringLiteral("MasterDB.db");
    const QString schema = QStringLiteral(
        "CREATE TABLE Masters(Id INTEGER PRIMARY KEY AUTOINCREMENT, FullName TEXT NOT NULL, "
        "CreatedAt TEXT, IsActive INTEGER DEFAULT 1)");
    QVERIFY(runScript(path(name), {schema, "INSERT INTO Masters VALUES(1,'Иванов И.И.','t',1)"}));
    QVERIFY(runScript(path(QStringLiteral("in_") + name),
                      {schema, "INSERT INTO Masters VALUES(1,'Иванов И.И.','t2',0)",
                       "INSERT INTO Masters VALUES(2,'иванов и.и.','t',1)",
                       "INSERT INTO Masters VALUES(3,'Иванов И.И. ','t',1)"}));
    QCOMPARE(merge(name, MergeRule::Masters), 2);
    QCOMPARE(rowsOf(path(name), "SELECT Id, FullName, IsActive FROM Masters ORDER BY Id"),
             QString("1,Иванов И.И.,1;2,иванов и.и.,1;3,Иванов И.И. ,1"));
    QCOMPARE(merge(name, MergeRule::Masters), 0);
}

void TestMergeEngine::vehiclesMapManufacturers()
{
    const QString name = QStringLiteral("VehicleDB.db");
    const QStringList schema{
        "CREATE TABLE Manufacturers(Id INTEGER PRIMARY KEY, Name TEXT UNIQUE NOT NULL, "
        "CreatedAt TEXT)",
        "CREATE TABLE Models(Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, ManufacturerId INTEGER "
        "NOT NULL, CanSpeed INTEGER, CreatedAt TEXT)"};
    QVERIFY(runScript(path(name),
                      schema + QStringList{"INSERT INTO Manufacturers VALUES(1,'MAN','t')",
                                           "INSERT INTO Manufacturers VALUES(2,'Volvo','t')",
                                           "INSERT INTO Models VALUES(1,'TGX',1,2,'t')"}));
    // Manufacturers are matched by name, so the incoming Ids 5, 6 and 7 become 2, 3 and 1, where 3
    // is the newly added DAF. Models must be rewritten with this mapping, so manufacturers have to
    // be merged first.
    QVERIFY(runScript(path(QStringLiteral("in_") + name),
                      schema + QStringList{"INSERT INTO Manufacturers VALUES(5,'Volvo','t')",
                                           "INSERT INTO Manufacturers VALUES(6,'DAF','t6')",
                                           "INSERT INTO Manufacturers VALUES(7,'MAN','t')",
                                           "INSERT INTO Models VALUES(10,'FH',5,1,'t')",
                                           "INSERT INTO Models VALUES(11,'XF',6,3,'t')",
                                           "INSERT INTO Models VALUES(12,'Orphan',99,1,'t')",
                                           "INSERT INTO Models VALUES(14,'TGX',7,0,'t')"}));
    // Counted are DAF, FH and XF. Orphan refers to manufacturer 99, which does not exist, and is
    // skipped. TGX maps to MAN and is already present, so its local CanSpeed 2 stays.
    QCOMPARE(merge(name, MergeRule::Vehicles), 3);
    QCOMPARE(rowsOf(path(name), "SELECT Id, Name, CreatedAt FROM Manufacturers ORDER BY Id"),
             QString("1,MAN,t;2,Volvo,t;3,DAF,t6"));
    QCOMPARE(rowsOf(path(name), "SELECT Name, ManufacturerId, CanSpeed FROM Models ORDER BY Id"),
             QString("TGX,1,2;FH,2,1;XF,3,3"));
    QCOMPARE(merge(name, MergeRule::Vehicles), 0);
}

// NOCASE in the table folds case but does not ignore spaces, so the UNIQUE rule alone would admit
// ' man ' beside 'MAN'. The merge has to trim for its comparison. It trims nothing on storing:
// 'DAF ' keeps its space, and its UpdatedAt is copied as well.
void TestMergeEngine::profilesMatchTrimmedWithoutCase()
{
    const QString name = QStringLiteral("VehicleConfigurations.db");
    const QString schema = QStringLiteral(
        "CREATE TABLE VehicleConfigurations(Id INTEGER PRIMARY KEY AUTOINCREMENT, Manufacturer "
        "TEXT NOT NULL COLLATE NOCASE, Model TEXT NOT NULL COLLATE NOCASE, ParametersJson TEXT "
        "NOT NULL, UpdatedAt TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, UNIQUE(Manufacturer, "
        "Model))");
    QVERIFY(runScript(path(name),
                      {schema, "INSERT INTO VehicleConfigurations VALUES(1,'MAN','TGX','{\"a\":1}',"
                               "'u1')"}));
    QVERIFY(runScript(path(QStringLiteral("in_") + name),
                      {schema,
                       "INSERT INTO VehicleConfigurations VALUES(4,' man ','tgx ','{\"b\":2}','u')",
                       "INSERT INTO VehicleConfigurations VALUES(5,'DAF ','XF','{}','u5')"}));
    QCOMPARE(merge(name, MergeRule::VehicleConfigurations), 1);
    QCOMPARE(rowsOf(path(name), "SELECT Id, Manufacturer, Model, ParametersJson, UpdatedAt FROM "
                                "VehicleConfigurations ORDER BY Id"),
             QString("1,MAN,TGX,{\"a\":1},u1;2,DAF ,XF,{},u5"));
    QCOMPARE(merge(name, MergeRule::VehicleConfigurations), 0);
}

void TestMergeEngine::reportsReuseParentsAndRekeyChildren()
{
    const QString name = QStringLiteral("ReportsDB.db");
    // DddRows and DddReportMeta serve both kinds of report: ReportType 1 refers to
    // DriverCardReports and 2 to TachographReports. A ReportId there means nothing without its
    // type, and each type needs its own mapping of old to new Ids.
    const QStringList schema{
        "CREATE TABLE DriverCardReports(ReportId INTEGER PRIMARY KEY AUTOINCREMENT, CardNumber "
        "TEXT, ReportDate TEXT, ImportDate TEXT)",
        "CREATE TABLE Events(EventId INTEGER PRIMARY KEY, ReportId INTEGER, Kind TEXT, "
        "ImportDate TEXT)",
        "CREATE TABLE TachographReports(ReportId INTEGER PRIMARY KEY AUTOINCREMENT, Vin TEXT, "
        "ReportDate TEXT, ImportDate TEXT)",
        "CREATE TABLE TachoSpeed(Id INTEGER PRIMARY KEY, ReportId INTEGER, Speed INTEGER)",
        "CREATE TABLE DddRows(RowId INTEGER PRIMARY KEY, ReportId INTEGER, ReportType INTEGER, "
        "Value TEXT)",
        "CREATE TABLE DddReportMeta(ReportId INTEGER, ReportType INTEGER, Meta TEXT, PRIMARY "
        "KEY(ReportId, ReportType))",
    };
    QVERIFY(runScript(
        path(name),
        schema + QStringList{"INSERT INTO DriverCardReports VALUES(1,'C1','2026-01-01','i1')",
                             "INSERT INTO Events VALUES(1,1,'e1','i1')",
                             "INSERT INTO TachographReports VALUES(1,'V1','2026-02-01','i1')",
                             "INSERT INTO DddRows VALUES(1,1,1,'c-row')",
                             "INSERT INTO DddRows VALUES(2,1,2,'t-row')",
                             "INSERT INTO DddReportMeta VALUES(1,1,'cm')",
                             "INSERT INTO DddReportMeta VALUES(1,2,'tm')"}));
    // Card reports 7 and 8 become 1 and 2, and tachograph report 4 becomes 1. Children are
    // compared after this change, so event (7,'e1') turns into (1,'e1') and is a duplicate. Event
    // 4 and DddRows row 8 have no parent of their type and are skipped. The meta row (7,1) becomes
    // (1,1), where the local 'cm' stays and nothing is counted.
    QVERIFY(runScript(
        path(QStringLiteral("in_") + name),
        schema +
            QStringList{// The same report imported at another time, and a second one.
                        "INSERT INTO DriverCardReports VALUES(7,'C1','2026-01-01','other import')",
                        "INSERT INTO DriverCardReports VALUES(8,'C1','2026-03-03','i')",
                        "INSERT INTO Events VALUES(1,7,'e1','x')",
                        "INSERT INTO Events VALUES(2,7,'e2','x')",
                        "INSERT INTO Events VALUES(3,8,'e1','x')",
                        "INSERT INTO Events VALUES(4,99,'lost','x')",
                        "INSERT INTO TachographReports VALUES(4,'V1','2026-02-01','i')",
                        "INSERT INTO TachoSpeed VALUES(1,4,50)",
                        "INSERT INTO DddRows VALUES(5,7,1,'c-row')",
                        "INSERT INTO DddRows VALUES(6,4,2,'t-row')",
                        "INSERT INTO DddRows VALUES(7,8,1,'c-row')",
                        "INSERT INTO DddRows VALUES(8,4,1,'no such card report')",
                        "INSERT INTO DddReportMeta VALUES(7,1,'cm again')",
                        "INSERT INTO DddReportMeta VALUES(8,1,'cm2')"}));
    // New: card report 8, events 2 and 3, one speed row, one Ddd row, one meta row.
    QCOMPARE(merge(name, MergeRule::Reports), 6);
    QCOMPARE(rowsOf(path(name), "SELECT ReportId, ReportDate FROM DriverCardReports"),
             QString("1,2026-01-01;2,2026-03-03"));
    QCOMPARE(rowsOf(path(name), "SELECT ReportId, Kind FROM Events ORDER BY EventId"),
             QString("1,e1;1,e2;2,e1"));
    QCOMPARE(rowsOf(path(name), "SELECT ReportId, Speed FROM TachoSpeed"), QString("1,50"));
    QCOMPARE(rowsOf(path(name), "SELECT ReportId, ReportType, Value FROM DddRows ORDER BY RowId"),
             QString("1,1,c-row;1,2,t-row;2,1,c-row"));
    QCOMPARE(rowsOf(path(name), "SELECT ReportId, ReportType, Meta FROM DddReportMeta ORDER BY "
                                "ReportId, ReportType"),
             QString("1,1,cm;1,2,tm;2,1,cm2"));
    // Skipped orphans and the clashing meta row are met again here and must still not count.
    QCOMPARE(merge(name, MergeRule::Reports), 0);
}

// The moc include has to follow because a class with Q_OBJECT is defined in this source file and
// not in a header; without it the meta-object code would be missing at link time.
OVRANT_TEST_MAIN(TestMergeEngine)
#include "tst_merge_engine.moc"
