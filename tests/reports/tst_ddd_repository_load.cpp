/*
 * Checks that decoded tachograph reports survive being stored in a SQLite file and read back
 * through DddRepository. The tests save either real decoded files or a small hand-built report,
 * load them again by number and kind, and compare the result with what went in. Database files for
 * older layouts are written by hand before a repository opens them, and row counts are read
 * through a separate connection, so they show what is really in the file. Other cases cover
 * removal, a removal that fails midway, reports that are missing, a database that cannot be
 * opened, and the order of the report list.
 */
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_decoder.h"
#include "decode_now.h"
#include "logging/application_logger.h"
#include "reports/ddd_repository.h"
#include "test_main.h"
#include "time_zone.h"
#include "user_text_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::reports;

namespace {

// The toolkit's JSON of a value; the rows of a dataset (maps, or compact rows
// of a bulk dataset) as the maps a reader of rows gets.
QString json(const QVariant& value)
{
    QVariant plain = value;
    // Only a real QVariantList is unpacked; a map or a string list goes to the JSON writer as it
    // is. Because rows become QVariantMap, whose keys are sorted, two rows with the same content
    // give the same text whatever order their fields were filled in.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList rows = value.toList();
        // The loop works on a local copy, so the report being compared keeps its compact rows.
        for (QVariant& row : rows) {
            if (compactRow(row))
                row = row.toMap();
        }
        plain = rows;
    }
    return QString::fromUtf8(QJsonDocument::fromVariant(plain).toJson(QJsonDocument::Compact));
}

// Executes the statements in order on a connection of its own, to build a file before any
// repository sees it. The first statement that fails ends the function with the SQL and the
// driver's text as the message.
void run(const QString& path, const QStringList& statements)
{
    {
        // The inner block makes the database handle and its queries go away before removeDatabase,
        // which Qt requires: removing a connection that is still in use leaves its queries invalid
        // and logs a warning.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase("legacy");
}

// Returns the first column of the first row, or -1 when the file does not open or the query fails,
// so a missing table cannot pass for a count of 0. The connection is separate from the store's, so
// it sees only committed changes.
int count(const QString& path, const QString& sql)
{
    int result = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                result = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("count");
    return result;
}

DddReport decodedFixture(const QString& name)
{
    return Decoder::decodeFile(ovrant::test::realFixturePath(name), kDecodeNow);
}

// Builds a report with both a card number and a VIN whatever the type, so a test can see which one
// each kind keeps. Blocks are left unset, although a load gives one for the stored section;
// roundTrip compares block counts and therefore suits decoded files, not this report.
DddReport syntheticReport(DddFileType type)
{
    DddReport r;
    r.fileType = type;
    r.filePath = "/data/x.ddd";
    r.fileName = "x.ddd";
    r.sourceFingerprint = QString(64, 'e');
    r.size = 1234;
    r.printableStrings = {"ONE", "TWO"};
    r.cardNumber = "CARD";
    r.vin = "VIN";
    // The event type and the marker below differ by kind ("card" and 1, "vu" and 2), so rows mixed
    // up between two reports with the same number show at once.
    r.events = {QVariantMap{{"eventType", type == DddFileType::Tachograph ? "vu" : "card"}}};
    // The payload "0a0b" is two bytes, in agreement with the length of 2.
    r.sections = {QVariantMap{{"fileNumber", "0501"},
                              {"name", "n"},
                              {"occurrence", 1},
                              {"offset", 5},
                              {"length", 2},
                              {"recordCount", 0},
                              {"recordLength", 0},
                              {"payloadHex", "0a0b"},
                              {"records", QVariantList{}}}};
    r.analysis = {{"workingHours", QVariantList{}},
                  {"marker", type == DddFileType::Tachograph ? 2 : 1}};
    return r;
}

} // namespace

// Qt Test runs the private slots as tests on one object, so the directories, the file counter and
// the time zone are shared by them all. The zone is declared first, so it is set before the other
// members exist and restored after they are gone.
class TestDddRepositoryLoad : public QObject {
    Q_OBJECT

    // Stored local texts of older stores are read in the local zone; the
    // expected order is worked out for UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_logDir;
    int m_files = 0;
    // The counter goes up before use, giving l1.db, l2.db and so on. A new file for each call
    // means report numbers start from 1 and row counts are not disturbed by other tests.
    QString freshPath() { return QDir(m_dir.path()).filePath(QString("l%1.db").arg(++m_files)); }

    // Saves a decoded report to a new file, loads it by the returned number and compares the two
    // part by part. A failed check leaves only this helper, not its caller, so it should stay the
    // caller's last step.
    void roundTrip(const DddReport& original)
    {
        DddRepository store(freshPath());
        const qint64 id = store.save(original);
        QVERIFY2(id > 0, qPrintable(store.lastError()));
        const DddReport loaded = store.loadReport(id, original.fileType);
        QCOMPARE(loaded.fileType, original.fileType);
        for (const QString& name : datasetNames()) {
            // Sections are compared separately below, because they come back reduced to the stored
            // keys and need not equal the decoder's maps.
            if (name == "sections")
                continue;
            QVERIFY2(json(*datasetByName(loaded, name)) == json(*datasetByName(original, name)),
                     qPrintable(name));
        }
        // The block inventory comes back with the nine keys it is stored under.
        QCOMPARE(loaded.sections.size(), original.sections.size());
        for (int i = 0; i < original.sections.size(); ++i) {
            const QVariantMap before = original.sections.at(i).toMap();
            const QVariantMap after = loaded.sections.at(i).toMap();
            // The loop below looks only at the names it lists, so an extra key would be noticed
            // only by this count.
            QCOMPARE(after.size(), 9);
            for (const char* key : {"fileNumber", "name", "occurrence", "offset", "length",
                                    "recordCount", "recordLength", "payloadHex", "records"})
                QVERIFY2(json(after.value(key)) == json(before.value(key)), key);
        }
        QCOMPARE(json(loaded.analysis), json(original.analysis));
        QCOMPARE(loaded.blocks.size(), original.blocks.size());
        // The size check above has already returned on a mismatch, so the index is valid in both
        // lists.
        for (int i = 0; i < original.blocks.size(); ++i) {
            QCOMPARE(loaded.blocks.at(i).fileNumber, original.blocks.at(i).fileNumber);
            QCOMPARE(loaded.blocks.at(i).offset, original.blocks.at(i).offset);
            QCOMPARE(loaded.blocks.at(i).length, original.blocks.at(i).length);
        }
        const QVariantMap before = original.summary();
        const QVariantMap after = loaded.summary();
        // Walks the original's keys only; a loaded summary may hold additional ones.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(json(after.value(it.key())) == json(it.value()), qPrintable(it.key()));
    }

private slots:
    // The logger must run before the tests, as abortedRemovalLeavesEveryRow looks for the
    // database's message in the log.
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void realFilesLoadBackEqual_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("driver card") << "card-gen1-wrapped.ddd";
        QTest::newRow("vehicle unit") << "vu-gen1-30days-activity.ddd";
    }

    void realFilesLoadBackEqual()
    {
        QFETCH(QString, file);
        const DddReport report = decodedFixture(file);
        // Unknown is also what loadReport gives when it finds nothing, so a file that was not
        // recognised has to stop here.
        QVERIFY(report.fileType != DddFileType::Unknown);
        roundTrip(report);
    }

    // Driver cards and vehicle units are numbered separately, so the first of each gets the same
    // number and only the type tells them apart. Loading and removing must both respect it.
    void sameNumberInBothKindsStaysApart()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 card = store.save(syntheticReport(DddFileType::DriverCard));
        const qint64 vu = store.save(syntheticReport(DddFileType::Tachograph));
        QCOMPARE(card, vu);
        const DddReport loadedCard = store.loadReport(card, DddFileType::DriverCard);
        const DddReport loadedVu = store.loadReport(vu, DddFileType::Tachograph);
        QCOMPARE(loadedCard.events.first().toMap().value("eventType").toString(), QString("card"));
        QCOMPARE(loadedVu.events.first().toMap().value("eventType").toString(), QString("vu"));
        QCOMPARE(loadedCard.analysis.value("marker").toInt(), 1);
        QCOMPARE(loadedVu.analysis.value("marker").toInt(), 2);
        QCOMPARE(loadedCard.cardNumber, QString("CARD"));
        // The saved report had a VIN too; a card does not keep it, just as a vehicle unit drops
        // the card number.
        QVERIFY(loadedCard.vin.isEmpty());
        QCOMPARE(loadedVu.vin, QString("VIN"));
        QVERIFY(loadedVu.cardNumber.isEmpty());
        QCOMPARE(loadedCard.blocks.first().data, QByteArray::fromHex("0A0B"));
        QCOMPARE(loadedCard.structureText,
                 QString("Сохранённый отчёт: Карта водителя, разделов: 1"));

        QVERIFY(store.remove(vu, DddFileType::Tachograph));
        QCOMPARE(store.loadReport(vu, DddFileType::Tachograph).fileType, DddFileType::Unknown);
        QCOMPARE(store.loadReport(card, DddFileType::DriverCard).fileType, DddFileType::DriverCard);
        // ReportType 1 marks the card's rows and 2 the vehicle unit's. Removing the latter must
        // leave the card's two rows, though both reports share a number.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows WHERE ReportType = 1"), 2);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows WHERE ReportType = 2"), 0);
        // Removing a number that does not exist counts as success.
        QVERIFY(store.remove(12345, DddFileType::DriverCard));
    }

    void removalCascadesToTypedRows()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(syntheticReport(DddFileType::DriverCard));
        // Counted before the removal as well, so the zeros below prove a deletion and not an event
        // that was never stored.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM Events"), 1);
        QVERIFY(store.remove(id, DddFileType::DriverCard));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM Events"), 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddReportMeta"), 0);
    }

    void abortedRemovalLeavesEveryRow()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(syntheticReport(DddFileType::DriverCard));
        // RAISE(ABORT) undoes only the statement that fired the trigger. Rows deleted by earlier
        // statements of the same removal come back only if the whole removal is rolled back, which
        // the counts at the end check.
        QVERIFY(store.exec("CREATE TRIGGER keep_meta BEFORE DELETE ON DddReportMeta "
                           "BEGIN SELECT RAISE(ABORT, 'meta is kept'); END"));
        QVERIFY(!store.remove(id, DddFileType::DriverCard));
        const QString name = QFileInfo(path).fileName();
        // The user gets a Russian sentence whose only Latin word is the file name; the trigger's
        // own text goes to the log instead.
        QCOMPARE(store.lastError(), QStringLiteral("База %1 отклонила изменение").arg(name));
        QVERIFY(ovrant::test::latinWords(store.lastError(), {name}).isEmpty());
        QVERIFY(ovrant::test::currentLogText().contains("meta is kept"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), 2);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 1);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 1);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM Events"), 1);
    }

    void legacyFileWithTypedTablesOnly()
    {
        const QString path = freshPath();
        // The first insert into each AUTOINCREMENT table gets number 1, which is why the child
        // rows can name ReportId 1 for both kinds. No section, metadata or JSON row tables are
        // created here, so the load has only these typed tables to draw on.
        run(path,
            {"CREATE TABLE DriverCardReports (ReportId INTEGER PRIMARY KEY AUTOINCREMENT, "
             "ReportDate DATETIME DEFAULT CURRENT_TIMESTAMP, CardNumber TEXT, DriverFullName TEXT, "
             "TotalEvents INTEGER, TotalFaults INTEGER)",
             "CREATE TABLE Events (EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, "
             "EventType TEXT, EventBeginTime TEXT)",
             "CREATE TABLE TachographReports (ReportId INTEGER PRIMARY KEY AUTOINCREMENT, "
             "ReportDate DATETIME, VIN TEXT, VehicleRegistration TEXT, TotalEvents INTEGER, "
             "TotalFaults INTEGER, TotalDays INTEGER)",
             "CREATE TABLE TachoEvents (EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId "
             "INTEGER, "
             "EventType TEXT)",
             "CREATE TABLE TachoDetailedSpeedData (SpeedId INTEGER PRIMARY KEY AUTOINCREMENT, "
             "ReportId INTEGER, SpeedBlockBeginDate TEXT, SpeedsPerSecond TEXT, SpeedValuesJson "
             "TEXT)",
             "INSERT INTO DriverCardReports (CardNumber, DriverFullName) VALUES ('OLD', 'Old "
             "Driver')",
             "INSERT INTO Events (ReportId, EventType) VALUES (1, 'old event')",
             "INSERT INTO TachographReports (VIN, TotalDays) VALUES ('OLDVIN', 4)",
             "INSERT INTO TachoEvents (ReportId, EventType) VALUES (1, 'vu event')",
             "INSERT INTO TachoDetailedSpeedData (ReportId, SpeedValuesJson) VALUES (1, '[10,20]')",
             "INSERT INTO TachoDetailedSpeedData (ReportId, SpeedValuesJson) VALUES (1, "
             "'garbage')"});
        DddRepository store(path);
        const DddReport card = store.loadReport(1, DddFileType::DriverCard);
        QCOMPARE(card.fileType, DddFileType::DriverCard);
        QCOMPARE(card.cardNumber, QString("OLD"));
        QCOMPARE(card.driverName, QString("Old Driver"));
        QCOMPARE(card.events.size(), 1);
        QCOMPARE(card.events.first().toMap().value("eventType").toString(), QString("old event"));
        // A row from a typed table answers to both the dataset's key and the column's own
        // spelling.
        QCOMPARE(card.events.first().toMap().value("EventType").toString(), QString("old event"));
        QVERIFY(card.filePath.isEmpty());
        QVERIFY(card.blocks.isEmpty());
        QCOMPARE(card.structureText, QString("Сохранённый отчёт: Карта водителя, разделов: 0"));
        QVERIFY(!card.analysis.isEmpty()); // recomputed

        const DddReport vu = store.loadReport(1, DddFileType::Tachograph);
        QCOMPARE(vu.vin, QString("OLDVIN"));
        QCOMPARE(vu.events.size(), 1); // copied from tachoEvents
        // Unparsable speed JSON does not drop its row: '[10,20]' becomes the list 10, 20, while
        // 'garbage' keeps its place with an empty list.
        QCOMPARE(vu.detailedSpeed.size(), 2);
        QCOMPARE(vu.detailedSpeed.at(0).toMap().value("speedValues").toList(),
                 QVariantList({10, 20}));
        QVERIFY(vu.detailedSpeed.at(1).toMap().value("speedValues").toList().isEmpty());
        // sqlite_master exists in every SQLite file, yet asking for it gives no rows. The second
        // name carries a further statement that must not run; the count after it still finds the
        // one event.
        QVERIFY(store.loadLegacyRows(1, "sqlite_master").isEmpty());
        QVERIFY(store.loadLegacyRows(1, "Events; DROP TABLE Events").isEmpty());
        QCOMPARE(count(path, "SELECT COUNT(*) FROM Events"), 1);
    }

    void emptyInventoryKeepsTheJsonSections()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(syntheticReport(DddFileType::DriverCard));
        // With the inventory rows gone, the section still comes back from the stored JSON, but
        // blocks are built from the inventory and stay empty.
        QVERIFY(store.exec("DELETE FROM DddSections"));
        const DddReport loaded = store.loadReport(id, DddFileType::DriverCard);
        QCOMPARE(loaded.sections.size(), 1);
        QVERIFY(loaded.blocks.isEmpty());
    }

    void missingOrClosed()
    {
        DddRepository store(freshPath());
        // The earlier text is planted to show that a report that is not found leaves the last
        // error alone: absence is not a failure.
        store.setError("earlier");
        QCOMPARE(store.loadReport(77, DddFileType::DriverCard).fileType, DddFileType::Unknown);
        QCOMPARE(store.lastError(), QString("earlier"));
        QVERIFY(store.load(77, DddFileType::DriverCard).isEmpty());

        // A directory is given as the database file, so SQLite cannot open it. The error is then
        // cleared, so the text found after loadReport must come from that call and not from
        // opening.
        DddRepository closed(m_dir.path());
        closed.setError(QString());
        const DddReport report = closed.loadReport(1, DddFileType::Tachograph);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QVERIFY(!closed.lastError().isEmpty());
        QVERIFY(closed.listReports().isEmpty());
        QVERIFY(!closed.remove(1, DddFileType::DriverCard));
    }

    void loadGivesTheSummaryAndThirtyDatasets()
    {
        DddRepository store(freshPath());
        const qint64 id = store.save(syntheticReport(DddFileType::Tachograph));
        const QVariantMap map = store.load(id, DddFileType::Tachograph);
        QCOMPARE(map.value("reportId").toLongLong(), id);
        QVERIFY(map.contains("analysis"));
        // The synthetic report sets no time adjustments, so a dataset without rows still has its
        // key in the map.
        QVERIFY(map.contains("timeAdjustments"));
        QVERIFY(map.contains("events"));
        QVERIFY(!map.contains("charts"));
        QVERIFY(!map.contains("drivingLicence"));
        const QVariantMap summaryKeys = DddReport().summary();
        // Without this check an empty summary would let the loop pass without testing anything.
        QVERIFY(!summaryKeys.isEmpty());
        for (auto it = summaryKeys.cbegin(); it != summaryKeys.cend(); ++it)
            QVERIFY2(map.contains(it.key()), qPrintable(it.key()));
    }

    void listOrder()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // The saves give cards 1 to 3 and vehicle units 1 and 2; the updates below then replace
        // their dates with mixed formats, a tie and an unreadable text.
        for (int i = 0; i < 3; ++i)
            store.save(syntheticReport(DddFileType::DriverCard));
        for (int i = 0; i < 2; ++i)
            store.save(syntheticReport(DddFileType::Tachograph));
        QVERIFY(store.exec(
            "UPDATE DriverCardReports SET ReportDate = '2024-03-05 10:00:00' WHERE ReportId = 1"));
        QVERIFY(store.exec(
            "UPDATE DriverCardReports SET ReportDate = '05.03.2024 12:30' WHERE ReportId = 2"));
        QVERIFY(store.exec(
            "UPDATE DriverCardReports SET ReportDate = 'unreadable' WHERE ReportId = 3"));
        QVERIFY(store.exec(
            "UPDATE TachographReports SET ReportDate = '2024-03-05 10:00:00' WHERE ReportId = 1"));
        QVERIFY(store.exec(
            "UPDATE TachographReports SET ReportDate = '2024-03-04 23:00:00' WHERE ReportId = 2"));
        const QVariantList list = store.listReports();
        QCOMPARE(list.size(), 5);
        QStringList order;
        for (const QVariant& entry : list) {
            const QVariantMap map = entry.toMap();
            QCOMPARE(map.size(), 7);
            // The first letter of the Russian type name plus the number, such as "К2" for the
            // second card. The letters are Cyrillic, so the expected list must be typed in
            // Cyrillic too.
            order << map.value("reportType").toString().left(1) + map.value("reportId").toString();
        }
        // "05.03.2024 12:30" is local time (UTC here), after 10:00 UTC;
        // equal dates go to the larger number, then the statement's order
        // (driver cards first); unreadable dates come last.
        QCOMPARE(order, QStringList({"К2", "К1", "Т1", "Т2", "К3"}));
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in the same unit.
OVRANT_TEST_MAIN(TestDddRepositoryLoad)
#include "tst_ddd_repository_load.moc"
