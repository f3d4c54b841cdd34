/*
 * Checks the DDD report store from outside: reports built by hand or decoded from real downloads
 * are saved, then the SQLite file is read back through a separate connection and compared with
 * expected counts and cells. Failures are provoked with triggers, views and locks planted in the
 * database, after which the error text, the log and the emptiness of the tables are checked. The
 * store's JSON writer is held against Qt's own compact output over real rows, edge values, code
 * units and random doubles. Database tests take a new file name from one shared counter, and the
 * log opened before the first test is the one the failure checks read.
 */
#include "ddd/ddd_decoder.h"
#include "decode_now.h"
#include "logging/application_logger.h"
#include "reports/ddd_repository.h"
#include "reports/ddd_repository_internal.h"
#include "reports/report_schema.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::reports;

namespace {

// Runs statements on a connection of the test's own.
QList<QVariantList> query(const QString& path, const QString& sql)
{
    // An empty list means an open failure, an SQL failure, a statement without a result, or simply
    // no matching rows. Callers that go straight to first() therefore rely on a row being there.
    QList<QVariantList> rows;
    {
        // The inner scope makes the handle and the query go away before removeDatabase; Qt warns
        // and leaves queries unusable if a connection is removed while still in use. The
        // connection name is fixed, so calls must follow one another and not nest.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase("inspect");
    return rows;
}

// Gives the first cell of the first row as an int, so it also reads plain numeric columns such as
// TotalDistanceKm. A result of -1 sets a failed query apart from a count of 0: comparing with 0
// also proves that the table exists.
int count(const QString& path, const QString& sql)
{
    const QList<QVariantList> rows = query(path, sql);
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

// The store's text for a failure of the database at `path`: `expected`
// ("База %1 отклонила изменение", ...) with the file's name, no English word
// left, and SQLite's own words (`cause`, a trigger's text) in the log.
bool failureReadsAsItsKind(const QString& shown, const QString& expected, const QString& path,
                           const QString& cause)
{
    // The shown text carries the bare file name, not the whole path, so "r7.db" is what replaces
    // %1.
    const QString name = QFileInfo(path).fileName();
    const QString wanted = expected.arg(name);
    if (shown != wanted) {
        qWarning("shown: %s; expected: %s", qPrintable(shown), qPrintable(wanted));
        return false;
    }
    // The file name has Latin letters of its own, so it is passed as the one allowed exception;
    // without it each message would be reported.
    if (!ovrant::test::latinWords(shown, {name}).isEmpty()) {
        qWarning("Latin words in: %s", qPrintable(shown));
        return false;
    }
    // SQLite's wording must not reach the user but must not be lost either, so it is looked for in
    // the application log. This needs the logger started in initTestCase.
    if (!ovrant::test::currentLogText().contains(cause)) {
        qWarning("not in the log: %s", qPrintable(cause));
        return false;
    }
    return true;
}

// The text expected when a constraint stops a write: a trigger's RAISE(ABORT) or a foreign key
// that fails at the commit. %1 stays open here and is filled with the file name at comparison.
const QString kRefused = QStringLiteral("База %1 отклонила изменение");

// Driver card sample whose entries each aim at one reading rule of the store. Many tests count on
// its exact sizes: 2 events, 1 fault, 4 vehicles, 3 places, 1 chart and 2 sections.
DddReport cardReport()
{
    DddReport r;
    r.fileType = DddFileType::DriverCard;
    r.filePath = "/data/card.ddd";
    r.fileName = "card.ddd";
    r.sourceFingerprint = QString(64, 'a');
    r.cardNumber = "E00000000T000001";
    r.driverName = "DRIVER 01 FIRSTNAME 01";
    // The second event has its type only under the capitalised key, so the Events row can be
    // filled only by a lookup that accepts both spellings.
    r.events = {QVariantMap{{"eventType", "Превышение скорости"},
                            {"eventBeginTime", "01.01.2023 10:00:00"}},
                QVariantMap{{"EventType", "only upper"}}};
    // Both registration keys are present on purpose: the one with the "fault" prefix must win, and
    // "ignored" must not appear in the Faults table.
    r.faults = {QVariantMap{{"faultType", "Сбой"},
                            {"faultVehicleRegistrationNumber", "AA0001A"},
                            {"vehicleRegistrationNumber", "ignored"}}};
    // Distance cases: 1250 - 1000 adds 250, the reversed pair would give -250 and is left out, the
    // text in place of a begin value gives no difference, and the last entry has no odometer at
    // all. The sum is 250.
    r.vehicles = {QVariantMap{{"vehicleOdometerBegin", 1000}, {"vehicleOdometerEnd", 1250}},
                  QVariantMap{{"vehicleOdometerBegin", 1250}, {"vehicleOdometerEnd", 1000}},
                  QVariantMap{{"vehicleOdometerBegin", "НЕТ ДАННЫХ"}, {"vehicleOdometerEnd", 5000}},
                  QVariantMap{{"vehicleRegistrationNumber1", "AA0002A"}}};
    // The value "c" in the third place is what a trigger waits for in
    // failedChildInsertRollsBackEverything, so that two places are accepted before the save
    // breaks.
    r.places = {QVariantMap{{"entryTime", "a"}}, QVariantMap{{"entryTime", "b"}},
                QVariantMap{{"entryTime", "c"}}};
    r.charts = {QVariantMap{{"value", 5}, {"nested", QVariantMap{{"hex", "0A"}}}}};
    // The first section carries an empty record list and the second has no such key. The two must
    // stay distinguishable in the database, as "[]" and NULL.
    r.sections = {QVariantMap{{"fileNumber", "0501"},
                              {"name", "Application"},
                              {"occurrence", 1},
                              {"offset", 0},
                              {"length", 10},
                              {"recordCount", 0},
                              {"recordLength", 0},
                              {"payloadHex", "0A0B"},
                              {"records", QVariantList{}}},
                  QVariantMap{{"fileNumber", "0504"}, {"name", "Activity"}}};
    // These two totals, 540 and 60, are expected unchanged in TotalDrivingHours and
    // TotalRestHours; no division by 60 takes place on the way.
    r.analysis = {{"efficiency", QVariantMap{{"totalWorkMinutes", 540}, {"totalRestMinutes", 60}}},
                  {"workingHours", QVariantList{QVariantMap{{"day", "0001"}}}}};
    return r;
}

// Vehicle unit sample for the Tacho tables. Its rows differ in which keys they have, so each one
// exercises another fallback when the typed columns are filled.
DddReport vuReport()
{
    DddReport r;
    r.fileType = DddFileType::Tachograph;
    r.filePath = "/data/vu.ddd";
    r.sourceFingerprint = QString(64, 'b');
    r.vin = "ZZZ00000000000002";
    r.registrationNumber = "AA0030A";
    r.vehicleRegistrationNation = "Испания";
    r.tachoEvents = {QVariantMap{{"eventType", "e1"}}, QVariantMap{{"EventType", "e2"}}};
    // Four entries, of which only three get a typed row: one of the two with an empty eventType1
    // is dropped. The parent row still counts all four. The last entry offers two event type keys
    // and a slot key ending in 11.
    r.overSpeedingEvents = {QVariantMap{{"eventType1", ""}, {"averageSpeedValue", 90}},
                            QVariantMap{{"eventType1", ""}, {"maxSpeedValue", 0}},
                            QVariantMap{{"EventType", "text"}},
                            QVariantMap{{"eventType1", "first"},
                                        {"eventType", "second"},
                                        {"cardNumberDriverSlotBegin11", "CARD"}}};
    // Covers the three sources of SpeedValuesJson: a value list gives "[1,2]", a row with only the
    // text falls back to "3 4", and an empty row leaves both columns NULL.
    r.detailedSpeed = {QVariantMap{{"speedBlockBeginDate", "x"},
                                   {"speedsPerSecond", "1 2"},
                                   {"speedValues", QVariantList{1, 2}}},
                       QVariantMap{{"speedsPerSecond", "3 4"}}, QVariantMap{}};
    // TimeOfChange comes from "timeOfChange" when that key exists and from "time" otherwise, so
    // the two rows must store 11:00 and 10:00 in reverse order of this sentence.
    r.activityDaily = {QVariantMap{{"time", "10:00"}},
                       QVariantMap{{"time", "10:00"}, {"timeOfChange", "11:00"}}};
    r.calibrationData = {QVariantMap{{"WorkshopName", "WORKSHOP 02"}}};
    r.vuIdentification = {QVariantMap{{"description", "d"}, {"value", "v"}}};
    r.sensorPaired = {QVariantMap{{"description", "s"}, {"value", "1"}}};
    // TotalDays is the number of entries in this list, 3, even though the entries themselves are
    // empty.
    r.analysis = {{"workingHours", QVariantList{QVariantMap{}, QVariantMap{}, QVariantMap{}}}};
    return r;
}

// The toolkit's compact JSON of a value, as the store used to write it.
QString toolkitJson(const QVariant& value)
{
    // QJsonDocument holds only an object or an array at its top. A bare number or text gives an
    // empty result here, which is why sameJson wraps the value before comparing.
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// The store's JSON of the value inside an object and inside an array, against
// the toolkit's; the first difference is reported.
bool sameJson(const QVariant& value, QString* difference)
{
    // The second member after the value, and the value twice in the list, make the separators on
    // both sides of it part of the comparison.
    const QVariantMap map{{QStringLiteral("v"), value}, {QStringLiteral("w"), 1}};
    const QVariantList list{value, value};
    const QString ofMap = ovrant::reports::store::compactJson(map);
    const QString ofList = ovrant::reports::store::jsonText(list);
    // The object is compared as text and again as UTF-8 bytes, because decoding replaces malformed
    // bytes and could make two different outputs look alike.
    if (ofMap != toolkitJson(map) ||
        ofMap.toUtf8() != QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact)) {
        *difference = ofMap + QStringLiteral(" instead of ") + toolkitJson(map);
        return false;
    }
    if (ofList != toolkitJson(list)) {
        *difference = ofList + QStringLiteral(" instead of ") + toolkitJson(list);
        return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row. The tests share the temporary folders
// and the file counter, but no database file.
class TestDddRepository : public QObject {
    Q_OBJECT

private:
    // The folder and the databases in it are removed when the test object is destroyed, so stores
    // need not clean up after themselves.
    QTemporaryDir m_dir;
    QTemporaryDir m_logDir;
    int m_files = 0;
    // Yields r1.db, r2.db and so on. Only the name is made here; the file appears when something
    // first opens it, which lets a test plant an old or odd schema before the store sees it.
    QString freshPath() { return QDir(m_dir.path()).filePath(QString("r%1.db").arg(++m_files)); }

private slots:
    // Qt Test calls this before the first test. Without a running logger failureReadsAsItsKind
    // would find no causes to match.
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void freshSchema()
    {
        // The store lives in a scope of its own, so its connection is closed before the schema is
        // inspected.
        const QString path = freshPath();
        {
            DddRepository store(path);
            QVERIFY(store.isOpen());
            QVERIFY2(store.lastError().isEmpty(), qPrintable(store.lastError()));
        }
        // SQLite keeps tables of its own in the same catalogue, for example sqlite_sequence for
        // AUTOINCREMENT, and they must not enter the count. Adding a table to the schema means
        // changing this number.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite_%'"),
                 23);
        // The name filter leaves out the indexes that SQLite creates by itself for UNIQUE and
        // primary key constraints.
        QCOMPARE(
            count(path,
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"),
            4);
        const QList<QVariantList> columns =
            query(path, "SELECT name FROM pragma_table_info('TachographReports')");
        QCOMPARE(columns.size(), 19);
        QCOMPARE(columns.last().first().toString(), QString("VehicleRegistrationNation"));
        const int before =
            count(path, "SELECT COUNT(*) FROM pragma_table_info('TachographReports')");
        {
            // A second opening finds every column present and must add nothing. The unchanged
            // column count and the empty error together show that opening can be repeated.
            DddRepository again(path);
            QVERIFY(again.lastError().isEmpty());
        }
        QCOMPARE(count(path, "SELECT COUNT(*) FROM pragma_table_info('TachographReports')"),
                 before);
    }

    void oldFileGainsMissingColumns()
    {
        const QString path = freshPath();
        // Stands for a file written with an older schema: several columns are absent, and one is
        // present but spelled in lower case.
        query(path, "CREATE TABLE DriverCardReports (ReportId INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "ReportDate DATETIME, CardNumber TEXT, totaldrivinghours INTEGER)");
        {
            // A connection of its own, rather than query(), so that a failed insert stops the test
            // instead of passing silently.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The row exists before the store opens the file, so the columns are added to a table
            // that already has content.
            QVERIFY(q.exec("INSERT INTO DriverCardReports (CardNumber) VALUES ('OLD')"));
        }
        QSqlDatabase::removeDatabase("seed");
        DddRepository store(path);
        QVERIFY2(store.lastError().isEmpty(), qPrintable(store.lastError()));
        QStringList names;
        for (const QVariantList& row :
             query(path, "SELECT name FROM pragma_table_info('DriverCardReports')"))
            names << row.first().toString();
        QVERIFY(names.contains("TotalRestHours"));
        QVERIFY(names.contains("TotalDistanceKm"));
        // SQLite compares column names without regard to case, so adding this one would fail as a
        // duplicate. The list search is case-sensitive and therefore shows that the store
        // recognised the lower-case column and left it alone.
        QVERIFY(!names.contains("TotalDrivingHours")); // present as totaldrivinghours
        // The missing columns must be added in schema order, which puts these two next to each
        // other.
        QCOMPARE(names.indexOf("TotalRestHours") + 1, names.indexOf("TotalDistanceKm"));
        // Rows from before the upgrade hold NULL in an added column, not 0, so "unknown" stays
        // different from "none".
        QVERIFY(
            query(path, "SELECT TotalRestHours FROM DriverCardReports").first().first().isNull());
    }

    void savesEveryDatasetAsJsonRows()
    {
        const QString path = freshPath();
        DddRepository store(path);
        DddReport report = cardReport();
        const qint64 id = store.save(report);
        QVERIFY2(id > 0, qPrintable(store.lastError()));
        // The expected total is worked out from the report itself, one DddRows row per dataset
        // entry, so a dataset added to datasetNames() is covered without changing the test.
        int total = 0;
        for (const QString& name : datasetNames())
            total += static_cast<int>(datasetByName(report, name)->size());
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), total);
        const QList<QVariantList> places = query(
            path,
            "SELECT RowIndex, ReportType FROM DddRows WHERE Dataset = 'places' ORDER BY RowId");
        QCOMPARE(places.size(), 3);
        // RowIndex counts from 0 within its dataset, and type 1 is the code for driver cards.
        // Ordering by RowId shows that rows are inserted in the order of the list.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(places.at(i).at(0).toInt(), i);
            QCOMPARE(places.at(i).at(1).toInt(), 1);
        }
        const QString chart = query(path, "SELECT Json FROM DddRows WHERE Dataset = 'charts'")
                                  .first()
                                  .first()
                                  .toString();
        // A QVariantMap iterates in key order, so "nested" comes before "value" although the
        // sample lists them the other way round. There is no white space.
        QCOMPARE(chart, QString("{\"nested\":{\"hex\":\"0A\"},\"value\":5}"));
        const QJsonObject meta =
            QJsonDocument::fromJson(
                query(path, "SELECT Json FROM DddReportMeta").first().first().toString().toUtf8())
                .object();
        // 37 members go into the single meta row, with asn1Identity as one nested object of 10. A
        // new scalar member changes this number and the one in helpers().
        QCOMPARE(meta.size(), 37);
        QCOMPARE(meta.value("fileType").toInt(), 1);
        QCOMPARE(meta.value("asn1Identity").toObject().size(), 10);
    }

    void driverCardParentRow()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(cardReport());
        QVERIFY(id > 0);
        // The totals are stored in the parent row at saving time. They are compared here with
        // counts taken by hand from cardReport().
        const QVariantList parent =
            query(path, "SELECT TotalEvents, TotalFaults, TotalVehiclesUsed, "
                        "TotalDrivingHours, TotalRestHours, TotalDistanceKm "
                        "FROM DriverCardReports")
                .first();
        QCOMPARE(parent.at(0).toInt(), 2);
        QCOMPARE(parent.at(1).toInt(), 1);
        QCOMPARE(parent.at(2).toInt(), 4);
        QCOMPARE(parent.at(3).toInt(), 540);
        QCOMPARE(parent.at(4).toInt(), 60);
        // 250 from the first vehicle; the reversed one and the one without a
        // readable begin odometer add nothing.
        QCOMPARE(parent.at(5).toInt(), 250);
        // Index 1 is the second event, the one with only the capitalised key.
        QCOMPARE(
            query(path, "SELECT EventType FROM Events ORDER BY EventId").at(1).first().toString(),
            QString("only upper"));
        QCOMPARE(
            query(path, "SELECT VehicleRegistrationNumber FROM Faults").first().first().toString(),
            QString("AA0001A"));
        // Text that is not a number is kept as text by SQLite whatever the column's declared type,
        // so the "no data" marker survives in an odometer column.
        QCOMPARE(query(path, "SELECT VehicleOdometerBegin FROM Vehicles ORDER BY VehicleId")
                     .at(2)
                     .first()
                     .toString(),
                 QString("НЕТ ДАННЫХ"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 2);
        // A section without a "records" key stores NULL; the empty list of the first section
        // stores "[]". A reader can thus tell "not given" from "given and empty".
        QVERIFY(query(path, "SELECT RecordsJson FROM DddSections ORDER BY SectionId")
                    .at(1)
                    .first()
                    .isNull());
        QCOMPARE(query(path, "SELECT RecordsJson FROM DddSections ORDER BY SectionId")
                     .at(0)
                     .first()
                     .toString(),
                 QString("[]"));
    }

    void unknownKindIsStoredAsDriverCard()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // No file type is set, and the report still goes to the driver card table with type code
        // 1.
        DddReport report;
        // With no vehicles to add up, the distance given in the report itself reaches the parent
        // row.
        report.totalDistanceKm = 17;
        const qint64 id = store.save(report);
        QVERIFY(id > 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 1);
        QCOMPARE(count(path, "SELECT TotalDistanceKm FROM DriverCardReports"), 17);
        QCOMPARE(count(path, "SELECT ReportType FROM DddReportMeta"), 1);
        // Empty datasets write no rows, yet the meta row is there, so even an empty report can be
        // found again.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), 0);
    }

    void vehicleUnitChildRows()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(vuReport());
        QVERIFY2(id > 0, qPrintable(store.lastError()));
        const QVariantList parent = query(path, "SELECT TotalEvents, TotalOverSpeeding, TotalDays, "
                                                "VehicleRegistrationNation FROM TachographReports")
                                        .first();
        // The parent counts come from the full lists: 2 events, 4 speedings and 3 working days.
        // Only the speeding count differs from the number of child rows.
        QCOMPARE(parent.at(0).toInt(), 2);
        QCOMPARE(parent.at(1).toInt(), 4);
        QCOMPARE(parent.at(2).toInt(), 3);
        QCOMPARE(parent.at(3).toString(), QString("Испания"));
        const QList<QVariantList> speeding =
            query(path, "SELECT EventType, MaxSpeedValue, CardNumberDriverSlotBegin, "
                        "SimilarEventsNumber FROM TachoOverSpeedingEvents ORDER BY OverSpeedingId");
        // One row fewer than TotalOverSpeeding, because an entry with an empty type was not
        // stored.
        QCOMPARE(speeding.size(), 3);
        QCOMPARE(speeding.at(0).at(1).toInt(), 0);
        QCOMPARE(speeding.at(1).at(0).toString(), QString("text"));
        // eventType1 is preferred to eventType when both are present, so "first" wins over
        // "second".
        QCOMPARE(speeding.at(2).at(0).toString(), QString("first"));
        QCOMPARE(speeding.at(2).at(2).toString(), QString("CARD"));
        // A key absent from the source becomes NULL, not 0 or an empty text.
        QVERIFY(speeding.at(2).at(3).isNull());
        const QList<QVariantList> speeds = query(
            path,
            "SELECT SpeedsPerSecond, SpeedValuesJson FROM TachoDetailedSpeedData ORDER BY SpeedId");
        QCOMPARE(speeds.at(0).at(1).toString(), QString("[1,2]"));
        QCOMPARE(speeds.at(1).at(1).toString(), QString("3 4"));
        QVERIFY(speeds.at(2).at(0).isNull() && speeds.at(2).at(1).isNull());
        const QList<QVariantList> daily =
            query(path, "SELECT TimeOfChange FROM TachoActivityDaily ORDER BY ActivityId");
        QCOMPARE(daily.at(0).first().toString(), QString("10:00"));
        QCOMPARE(daily.at(1).first().toString(), QString("11:00"));
        QCOMPARE(
            query(path, "SELECT WorkshopName FROM TachoCalibrationData").first().first().toString(),
            QString("WORKSHOP 02"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachoSensorPaired"), 1);
    }

    void failedChildInsertRollsBackEverything()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open. The
        // parent row, the events and the first two places can therefore disappear only if the
        // store itself rolls back.
        QVERIFY(store.exec(
            "CREATE TRIGGER third_place BEFORE INSERT ON Places "
            "WHEN NEW.EntryTime = 'c' BEGIN SELECT RAISE(ABORT, 'third place refused'); END"));
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(failureReadsAsItsKind(store.lastError(), kRefused, path, "third place refused"));
        // Every table that a card save writes is checked, so rows written before and after the
        // failing step are both covered.
        for (const char* table : {"DriverCardReports", "Events", "Faults", "Vehicles", "Places",
                                  "DddRows", "DddSections", "DddReportMeta"})
            QCOMPARE(count(path, QString("SELECT COUNT(*) FROM %1").arg(table)), 0);
    }

    // Each later step of a save that fails takes the whole report back, and
    // the store is ready for the next save once the fault is gone.
    void failedStepLeavesNothingSaved_data()
    {
        // "fault" is run on the store before the save and "repair" after it; "shown" is the user's
        // text with %1 for the file name, and "text" is the cause that must be in the log.
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QStringList>("repair");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        // Builds a trigger that refuses every insert into one table. The name is the same each
        // time, so a single DROP statement repairs all the rows that use it.
        const auto refusing = [](const char* table) {
            return QStringList{QString("CREATE TRIGGER refuse BEFORE INSERT ON %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused here'); END")
                                   .arg(table)};
        };
        const QStringList dropTrigger{"DROP TRIGGER refuse"};
        QTest::newRow("dataset row")
            << refusing("DddRows") << dropTrigger << kRefused << "refused here";
        QTest::newRow("section") << refusing("DddSections") << dropTrigger << kRefused
                                 << "refused here";
        QTest::newRow("scalar members")
            << refusing("DddReportMeta") << dropTrigger << kRefused << "refused here";
        // A deferred foreign key is checked only at the commit.
        QTest::newRow("commit")
            << QStringList{"CREATE TABLE Anchor (Id INTEGER PRIMARY KEY)",
                           "CREATE TABLE Dangling (AnchorId INTEGER REFERENCES Anchor (Id) "
                           "DEFERRABLE INITIALLY DEFERRED)",
                           "CREATE TRIGGER dangle AFTER INSERT ON DddReportMeta "
                           "BEGIN INSERT INTO Dangling VALUES (42); END"}
            << QStringList{"DROP TRIGGER dangle"} << kRefused << "FOREIGN KEY";
        // The section table as a view that takes inserts silently but no
        // delete: only the delete step can fail the save.
        QStringList repairSections{"DROP VIEW DddSections"};
        // After the view is dropped, the whole schema list is run again to bring the table back.
        // Each statement is checked, so the list has to succeed over the tables that still exist.
        repairSections += ovrant::reports::schema::statements();
        // SQLite accepts an insert into a view when an INSTEAD OF trigger handles it, but rejects
        // a delete that has no such trigger. That is not a constraint failure, so the general
        // database error is expected instead of kRefused. "WHERE 0" keeps the view empty, so the
        // row counts still read 0.
        QTest::newRow("section delete")
            << QStringList{"DROP TABLE DddSections",
                           "CREATE VIEW DddSections AS SELECT 0 AS SectionId, 0 AS ReportId, "
                           "0 AS ReportType, '' AS FileNumber, '' AS Name, 0 AS Occurrence, "
                           "0 AS Offset, 0 AS Length, 0 AS RecordCount, 0 AS RecordLength, "
                           "'' AS PayloadHex, '' AS RecordsJson WHERE 0",
                           "CREATE TRIGGER swallow INSTEAD OF INSERT ON DddSections "
                           "BEGIN SELECT 1; END"}
            << repairSections << "Ошибка базы данных %1"
            << "view";
    }

    void failedStepLeavesNothingSaved()
    {
        QFETCH(QStringList, fault);
        QFETCH(QStringList, repair);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        const QString path = freshPath();
        // The store creates its schema first and the fault is planted afterwards, so opening
        // succeeds and only the save can meet it. Statements go through store.exec and so act on
        // the connection that will do the saving.
        DddRepository store(path);
        for (const QString& sql : fault)
            QVERIFY2(store.exec(sql), qPrintable(store.lastError()));
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(failureReadsAsItsKind(store.lastError(), shown, path, text));
        for (const char* table : {"DriverCardReports", "Events", "Faults", "Vehicles", "Places",
                                  "DddRows", "DddSections", "DddReportMeta"})
            QCOMPARE(count(path, QString("SELECT COUNT(*) FROM %1").arg(table)), 0);
        // No transaction was left open: the same object saves once repaired.
        for (const QString& sql : repair)
            QVERIFY2(store.exec(sql), qPrintable(store.lastError()));
        // Success here shows more than the repair: SQLite refuses to begin a transaction inside
        // another, so one left over from the failed save would stop this one.
        QVERIFY2(store.save(cardReport()) > 0, qPrintable(store.lastError()));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 1);
        // Two sections, not four or none: the failed attempt left nothing behind and the second
        // stored the full set.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 2);
    }

    // Each late step of a save that fails leaves nothing of the report: the
    // JSON rows, the stored sections, the scalar map, and the commit itself.
    void failedLateStepSavesNothing_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("DddRows insert")
            << QStringList{"CREATE TRIGGER no_rows BEFORE INSERT ON DddRows "
                           "BEGIN SELECT RAISE(ABORT, 'rows refused'); END"}
            << "rows refused";
        QTest::newRow("DddSections insert")
            << QStringList{"CREATE TRIGGER no_sections BEFORE INSERT ON DddSections "
                           "BEGIN SELECT RAISE(ABORT, 'sections refused'); END"}
            << "sections refused";
        QTest::newRow("DddReportMeta insert")
            << QStringList{"CREATE TRIGGER no_meta BEFORE INSERT ON DddReportMeta "
                           "BEGIN SELECT RAISE(ABORT, 'meta refused'); END"}
            << "meta refused";
        // A deferred foreign key is checked only at the commit, which fails.
        QTest::newRow("commit")
            << QStringList{"PRAGMA foreign_keys = ON",
                           "CREATE TABLE Anchor (Id INTEGER PRIMARY KEY)",
                           "CREATE TABLE Dangling (AnchorId INTEGER REFERENCES Anchor(Id) "
                           "DEFERRABLE INITIALLY DEFERRED)",
                           "CREATE TRIGGER dangle AFTER INSERT ON DddReportMeta "
                           "BEGIN INSERT INTO Dangling VALUES (42); END"}
            << "FOREIGN KEY";
    }

    void failedLateStepSavesNothing()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, error);
        const QString path = freshPath();
        DddRepository store(path);
        for (const QString& sql : setup)
            QVERIFY2(store.exec(sql), qPrintable(store.lastError()));
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(failureReadsAsItsKind(store.lastError(), kRefused, path, error));
        for (const char* table : {"DriverCardReports", "Events", "Faults", "Vehicles", "Places",
                                  "DddRows", "DddSections", "DddReportMeta"})
            QCOMPARE(count(path, QString("SELECT COUNT(*) FROM %1").arg(table)), 0);
        // The store still saves once the fault is gone.
        for (const char* trigger : {"no_rows", "no_sections", "no_meta", "dangle"})
            QVERIFY(store.exec(QString("DROP TRIGGER IF EXISTS %1").arg(trigger)));
        QVERIFY(store.save(cardReport()) > 0);
    }

    // The sections of a report id are replaced, not added to: rows left
    // under the same id and type go, rows of the other type stay.
    void sectionsOfTheSameReportAreReplaced()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // The first report in a new file gets id 1, so these rows are planted under the id that
        // the coming save will use, once with its type and once with the other.
        QVERIFY(store.exec("INSERT INTO DddSections (ReportId, ReportType, Name) "
                           "VALUES (1, 1, 'stale'), (1, 2, 'other type')"));
        const qint64 id = store.save(cardReport());
        // The checks below name ReportId 1, so they would mean nothing if the save had received
        // another id.
        QCOMPARE(id, qint64(1));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections WHERE ReportId = 1 AND "
                             "ReportType = 1 AND Name = 'stale'"),
                 0);
        // Exactly the two sections of cardReport(); three would mean that the stale row was kept
        // beside them.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections WHERE ReportId = 1 AND "
                             "ReportType = 1"),
                 2);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections WHERE ReportType = 2"), 1);
    }

    void failedSectionDeleteSavesNothing()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // A row trigger fires only for rows that the delete matches. Without this stale row under
        // id 1 the delete would touch nothing and the save would succeed.
        QVERIFY(store.exec("INSERT INTO DddSections (ReportId, ReportType, Name) "
                           "VALUES (1, 1, 'stale')"));
        QVERIFY(store.exec("CREATE TRIGGER keep_sections BEFORE DELETE ON DddSections "
                           "BEGIN SELECT RAISE(ABORT, 'delete refused'); END"));
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(failureReadsAsItsKind(store.lastError(), kRefused, path, "delete refused"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), 0);
        // The one remaining row is the stale section: the refused delete kept it, and no new
        // section was added.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 1);
    }

    void failedVehicleUnitRowNamesItsStatement()
    {
        const QString path = freshPath();
        DddRepository store(path);
        QVERIFY(store.exec("CREATE TRIGGER no_sensor BEFORE INSERT ON TachoSensorPaired "
                           "BEGIN SELECT RAISE(ABORT, 'sensor refused'); END"));
        QCOMPARE(store.save(vuReport()), qint64(-1));
        QVERIFY(failureReadsAsItsKind(store.lastError(), kRefused, path, "sensor refused"));
        // The log must hold the failed SQL as well as its cause. The text is matched exactly, so
        // reordering or renaming these columns means changing this line too.
        QVERIFY(ovrant::test::currentLogText().contains(
            "statement: INSERT INTO TachoSensorPaired (ReportId, Description, Value) "
            "VALUES (?, ?, ?)"));
        // The parent and another child table are both empty, so a failure in one Tacho table takes
        // back the rows of the others.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachographReports"), 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachoEvents"), 0);
    }

    void closedStoreFailsWithAText()
    {
        DddRepository store(m_dir.path()); // a folder cannot be opened as a database
        QVERIFY(!store.isOpen());
        QVERIFY(!store.lastError().isEmpty());
        // Clears the error from opening, so that the text found next can only have been set by
        // save() itself.
        store.setError(QString());
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(!store.lastError().isEmpty());
        // The search has three outcomes: -1 for an error, 0 for no match, and the id of the report
        // found. A closed store must not answer 0, which would read as "not yet saved".
        QCOMPARE(store.findDuplicateReport(cardReport()), qint64(-1));
        QCOMPARE(store.lastError(), QString("DDD report database is not open"));
    }

    void incompleteSchemaFailsTheSave()
    {
        const QString path = freshPath();
        // A view under the name of a table makes that table's creation fail.
        query(path, "CREATE VIEW DddRows AS SELECT 1 AS x");
        DddRepository store(path);
        // Opening and building the schema are judged separately: the store counts as open while
        // lastError() reports the incomplete tables.
        QVERIFY(store.isOpen());
        QVERIFY(!store.lastError().isEmpty());
        // With the error cleared, the text checked below must come from save(), which has to
        // refuse by itself and not depend on the caller having looked at lastError() after
        // opening.
        store.setError(QString());
        QCOMPARE(store.save(cardReport()), qint64(-1));
        // The user's text has two parts, the step that failed and the kind of error. The logged
        // cause is SQLite's refusal to build an index on a view.
        QVERIFY(failureReadsAsItsKind(store.lastError(),
                                      "Не удалось создать таблицы базы отчётов: "
                                      "Ошибка базы данных %1",
                                      path, "views may not be indexed"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 0);
    }

    // Another program holds the database while the store is opened: once the
    // lock is gone, the same store object searches and saves.
    void lockAtOpeningPassesWithTheLock_data()
    {
        QTest::addColumn<bool>("schemaInPlace");
        // With the tables in place only the check at opening is held up. With a new file the
        // tables themselves could not be created, so they must be made later by the same store.
        QTest::newRow("file with its tables") << true;
        QTest::newRow("new file") << false;
    }
    void lockAtOpeningPassesWithTheLock()
    {
        QFETCH(bool, schemaInPlace);
        const QString path = freshPath();
        // The object lives only for this statement: its constructor creates the schema and its
        // destructor closes the file before the lock is taken.
        if (schemaInPlace)
            DddRepository first(path);
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
            holder.setDatabaseName(path);
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            // An exclusive transaction keeps other connections from writing and, outside WAL mode,
            // from reading as well.
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            {
                DddRepository store(path);
                // SQLite opens a file without needing the lock; the conflict shows only when a
                // statement runs. That is why the store is open and yet reports the database as
                // busy.
                QVERIFY(store.isOpen());
                QVERIFY(failureReadsAsItsKind(store.lastError(),
                                              "База %1 занята другой программой; повторите позже",
                                              path, "locked"));
                // From here the same store object must recover without being reopened. The search
                // comes first and has to answer 0, not -1, even when the file was new and had no
                // tables at opening.
                QVERIFY(lock.exec("ROLLBACK"));
                lock.finish();
                QCOMPARE(store.findDuplicateReport(cardReport()), qint64(0));
                const qint64 id = store.save(cardReport());
                QVERIFY2(id > 0, qPrintable(store.lastError()));
                // Reading the report back shows that the delayed start left a complete schema and
                // not just a successful insert.
                QCOMPARE(store.loadReport(id, DddFileType::DriverCard).cardNumber,
                         cardReport().cardNumber);
                QCOMPARE(store.findDuplicateReport(cardReport()), id);
            }
            // The connection is closed and its handle leaves scope before removeDatabase, which
            // needs it to be unused.
            holder.close();
        }
        QSqlDatabase::removeDatabase("holder");
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 1);
    }

    void duplicates()
    {
        const QString path = freshPath();
        DddRepository store(path);
        DddReport first = cardReport();
        QCOMPARE(store.findDuplicateReport(first), qint64(0));
        const qint64 a = store.save(first);
        const qint64 b = store.save(first);
        // Of two identical reports the later one is returned.
        QCOMPARE(store.findDuplicateReport(first), b);
        QVERIFY(b > a);

        // Same path, changed file: not a duplicate.
        DddReport changed = first;
        changed.sourceFingerprint = QString(64, 'c');
        // The saved reports share this path but have fingerprints of their own that differ, so the
        // path alone does not make a match.
        QCOMPARE(store.findDuplicateReport(changed), qint64(0));

        // A saved report without a fingerprint is found by its path.
        DddReport noPrint = first;
        noPrint.filePath = "/data/other.ddd";
        noPrint.sourceFingerprint.clear();
        const qint64 c = store.save(noPrint);
        DddReport probe = noPrint;
        probe.sourceFingerprint = QString(64, 'd');
        // The probe's fingerprint matches nothing, but the saved row has none, so its path decides
        // and c is found.
        QCOMPARE(store.findDuplicateReport(probe), c);
        // Paths are compared with regard to case; "/DATA" and "/data" are different files.
        probe.filePath = "/DATA/other.ddd";
        QCOMPARE(store.findDuplicateReport(probe), qint64(0));

        // The fingerprint is looked for before any path.
        DddReport byPath = first;
        // This report is saved last and matches by path. Getting b below shows that a fingerprint
        // match wins over a newer match by path.
        byPath.sourceFingerprint.clear();
        store.save(byPath);
        QCOMPARE(store.findDuplicateReport(first), b);

        // The two kinds stay apart.
        DddReport vu = first;
        // Fingerprint and path both equal saved ones; only the file type differs, and that is
        // enough for no match.
        vu.fileType = DddFileType::Tachograph;
        QCOMPARE(store.findDuplicateReport(vu), qint64(0));

        // A meta row that is not JSON is passed over, not an error.
        QVERIFY(store.exec(
            "INSERT INTO DddReportMeta (ReportId, ReportType, Json) VALUES (999, 1, 'not json')"));
        QCOMPARE(store.findDuplicateReport(first), b);
    }

    void helpers()
    {
        using namespace ovrant::reports::store;
        // An unknown type is treated as a driver card in the code, the table and the name alike.
        // If the three disagreed, a report would be saved in one place and looked for in another.
        QCOMPARE(reportTypeCode(DddFileType::Unknown), 1);
        QCOMPARE(reportTypeCode(DddFileType::Tachograph), 2);
        QCOMPARE(reportTable(DddFileType::Unknown), QString("DriverCardReports"));
        QCOMPARE(reportTypeName(DddFileType::Unknown), QString("Карта водителя"));
        // Dataset names are case-sensitive: "Events" is not a dataset and gives an empty list
        // rather than an error.
        QCOMPARE(rowsFor(cardReport(), "Events").size(), 0);
        QCOMPARE(rowsFor(cardReport(), "events").size(), 2);
        // A key that matches exactly wins even when its value is empty; "EventType" is used only
        // if "eventType" is absent. With neither present the result is a null text, which can be
        // told from an empty one.
        QCOMPARE(textValue({{"eventType", ""}, {"EventType", "x"}}, "eventType"), QString(""));
        QVERIFY(textValue({}, "eventType").isNull());
        // The names are tried in the order given and matched without regard to case, so EVENTTYPE1
        // satisfies the first name and "b" is never reached.
        QCOMPARE(rowValue({{"EVENTTYPE1", "a"}, {"eventType", "b"}}, {"eventType1", "eventType"})
                     .toString(),
                 QString("a"));
        QCOMPARE(jsonText(QVariantList{1, 2}), QString("[1,2]"));
        QCOMPARE(jsonText(5), QString("5"));
        // An invalid value gives a null text and not "null" in JSON, which fits the NULL stored
        // for a section without records.
        QVERIFY(jsonText(QVariant()).isNull());
        const QVariantMap scalars = scalarMap(DddReport());
        // A default report yields the same 37 members as a filled one: empty values are kept, not
        // left out.
        QCOMPARE(scalars.size(), 37);
        QCOMPARE(scalars.value("analysis").toMap().size(), 0);
    }

    void storedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Text in year-first form carries no zone and is read as UTC, the form in which SQLite's
        // own date functions give the current time.
        QTest::newRow("sqlite utc")
            << "2024-03-05 14:07:09"
            << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
        QTest::newRow("iso") << "2024-03-05T14:07:09.250"
                             << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250),
                                          QTimeZone::utc());
        // The dotted form is taken as local time, unlike the others, and allows a one-digit hour.
        QTest::newRow("dotted local")
            << "05.03.2024 9:07:09" << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 9));
        // A date alone means midnight UTC, not local midnight.
        QTest::newRow("date only")
            << "2024-03-05" << QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc());
        // Blank or unreadable text must give an invalid date and not some default moment.
        QTest::newRow("blank") << "  " << QDateTime();
        QTest::newRow("word") << "yesterday" << QDateTime();
    }

    void storedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = ovrant::reports::store::storedDateTime(text);
        // Validity is compared first, so a text that fails to parse is reported as such; the
        // moments are compared only when there is one to compare.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed, expected);
    }

    // A saved time that falls into the local clock's spring-forward gap is
    // still a valid UTC moment.
    void storedDateInLocalGap()
    {
        // The zone is a setting of the whole process, so the old value is kept to be written back
        // before the test ends.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed variable again; until then it may go on using the
        // old zone.
        tzset();
        // On this date Berlin clocks jump from 02:00 to 03:00, so 02:30 does not exist there.
        // Parsing the text as local time first and marking it UTC later would move or lose the
        // hour.
        const QDateTime parsed =
            ovrant::reports::store::storedDateTime(QString("2024-03-31 02:30:00"));
        const QDateTime withMs =
            ovrant::reports::store::storedDateTime(QString("2024-03-31T02:15:00.500"));
        // Written back before the comparisons, because a failing QCOMPARE returns at once and
        // would leave later tests in the Berlin zone.
        qputenv("TZ", zone);
        tzset();
        QCOMPARE(parsed, QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc()));
        QCOMPARE(withMs, QDateTime(QDate(2024, 3, 31), QTime(2, 15, 0, 500), QTimeZone::utc()));
    }

    // Every row of both real downloads is written exactly as the toolkit
    // writes it: the dataset rows, the scalar map, the section records and
    // the speed lists of the typed table.
    void jsonOfRealRowsMatchesToolkit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("minimumRows");
        // The second column is the least number of dataset rows that must be compared, so that a
        // download decoded to almost nothing cannot pass.
        QTest::newRow("driver card") << "card-gen1-wrapped.ddd" << 1000;
        QTest::newRow("vehicle unit") << "vu-gen1-30days-activity.ddd" << 86400;
    }

    void jsonOfRealRowsMatchesToolkit()
    {
        QFETCH(QString, file);
        QFETCH(int, minimumRows);
        const DddReport report =
            Decoder::decodeFile(ovrant::test::realFixturePath(file), kDecodeNow);
        // Stops early if the file was not recognised, since the loops below would then have
        // nothing to compare.
        QVERIFY(report.fileType != DddFileType::Unknown);
        using ovrant::reports::store::compactJson;
        using ovrant::reports::store::jsonText;
        int rows = 0;
        for (const QString& name : datasetNames()) {
            for (const QVariant& row : *datasetByName(report, name)) {
                const QString written = compactJson(row.toMap());
                // Compared by hand so that the message can name the dataset and show both texts
                // for the first row that differs.
                if (written != toolkitJson(row.toMap()))
                    QFAIL(qPrintable(name + ": " + written + " instead of " +
                                     toolkitJson(row.toMap())));
                ++rows;
            }
        }
        QVERIFY2(rows >= minimumRows, qPrintable(QString::number(rows)));
        const QVariantMap scalars = ovrant::reports::store::scalarMap(report);
        QCOMPARE(compactJson(scalars), toolkitJson(scalars));
        // Without this the comparison of the scalar map could pass with an empty analysis, leaving
        // its nested content untested.
        QVERIFY(!report.analysis.isEmpty());
        for (const QVariant& section : report.sections) {
            const QVariant records = section.toMap().value("records");
            // For a section without records both sides are empty, and a null text equals an empty
            // one in this comparison.
            QCOMPARE(jsonText(records), toolkitJson(records));
        }
        for (const QVariant& speed : report.detailedSpeed) {
            const QVariant values = speed.toMap().value("speedValues");
            // Only lists are compared, because toolkitJson gives an empty text for a single value.
            if (values.metaType().id() == QMetaType::QVariantList)
                QCOMPARE(jsonText(values), toolkitJson(values));
        }
    }

    void jsonOfEdgeValuesMatchesToolkit_data()
    {
        QTest::addColumn<QVariant>("value");
        // Up to 2^53 a double can hold every whole number exactly; beyond it gaps appear, for
        // example 2^53 + 1 has no double of its own. The rows from 1e15 to 1e16 lie on both sides
        // of this limit, with either sign.
        const double exact = 9007199254740992.0; // 2^53
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("nullptr") << QVariant::fromValue(nullptr);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("int min") << QVariant(std::numeric_limits<int>::min());
        QTest::newRow("int max") << QVariant(std::numeric_limits<int>::max());
        QTest::newRow("uint max") << QVariant(std::numeric_limits<uint>::max());
        QTest::newRow("qint64 min") << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("qint64 max") << QVariant(std::numeric_limits<qint64>::max());
        // 42 fits in a signed 64-bit integer and the largest quint64 does not, so these two rows
        // cover both ways of handling an unsigned value.
        QTest::newRow("quint64 small") << QVariant(quint64(42));
        QTest::newRow("quint64 max") << QVariant(std::numeric_limits<quint64>::max());
        QTest::newRow("zero") << QVariant(0.0);
        QTest::newRow("minus zero") << QVariant(-0.0);
        QTest::newRow("whole") << QVariant(5.0);
        QTest::newRow("tenth") << QVariant(0.1);
        QTest::newRow("negative half") << QVariant(-2.5);
        QTest::newRow("small") << QVariant(1e-7);
        // The smallest positive double, an extreme case for shortest-digits printing.
        QTest::newRow("denormal") << QVariant(5e-324);
        QTest::newRow("1e15") << QVariant(1e15);
        QTest::newRow("-1e15") << QVariant(-1e15);
        QTest::newRow("9.0e15") << QVariant(9.0e15);
        QTest::newRow("9.1e15") << QVariant(9.1e15);
        QTest::newRow("2^53") << QVariant(exact);
        QTest::newRow("-2^53") << QVariant(-exact);
        QTest::newRow("2^53+2") << QVariant(exact + 2);
        QTest::newRow("1e16") << QVariant(1e16);
        QTest::newRow("1e21") << QVariant(1e21);
        QTest::newRow("max double") << QVariant(std::numeric_limits<double>::max());
        // JSON has no form for NaN or infinity. Qt writes null for both, and the store must do the
        // same.
        QTest::newRow("nan") << QVariant(std::nan(""));
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("escapes") << QVariant(QString("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f"));
        QTest::newRow("cyrillic") << QVariant(QString("Скорость 49 км/ч"));
        // One character outside the basic plane, held as two UTF-16 units that must be written
        // together.
        QTest::newRow("surrogate pair") << QVariant(QString::fromUtf16(u"x\U0001F600y"));
        QTest::newRow("text list") << QVariant(QStringList{"a", "\"b\"", QString()});
        QTest::newRow("empty map") << QVariant(QVariantMap());
        QTest::newRow("empty list") << QVariant(QVariantList());
        // Mixed nesting with key order in view: capitals sort before small Latin letters, and
        // Cyrillic comes after both.
        QTest::newRow("nested") << QVariant(
            QVariantMap{{"list", QVariantList{1, 2.5, QVariant(), QVariantMap{{"hex", "0A"}},
                                              QStringList{"s"}}},
                        {"Upper", true},
                        {"lower", false},
                        {"ключ", "значение"}});
        // Types the writer leaves to the toolkit, also deep inside a row.
        QTest::newRow("bytes") << QVariant(QByteArray("\xff\x01x"));
        QTest::newRow("float") << QVariant(0.1f);
        QTest::newRow("short") << QVariant::fromValue<short>(-5);
        QTest::newRow("char") << QVariant::fromValue<char>('A');
        QTest::newRow("date time")
            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), QTimeZone::utc()));
        // A hash has no order of its own, but the toolkit's object sorts its keys, so "a" is
        // written before "z".
        QTest::newRow("hash") << QVariant(QVariantHash{{"z", 1}, {"a", 2}});
        QTest::newRow("url") << QVariant(QUrl("http://example.org/a b"));
        // Here a type left to the toolkit sits inside a container that the writer handles, so the
        // change between the two happens in mid-text.
        QTest::newRow("bytes in a list") << QVariant(QVariantList{1, QByteArray("q")});
        QTest::newRow("float in a map") << QVariant(QVariantMap{{"a", 1}, {"b", 0.5f}});
    }

    void jsonOfEdgeValuesMatchesToolkit()
    {
        QFETCH(QVariant, value);
        QString difference;
        QVERIFY2(sameJson(value, &difference), qPrintable(difference));
    }

    // Every UTF-16 code unit in one text, as a value and as a key; alone the
    // ones written differently (ASCII, Latin-1, surrogates, non-characters);
    // and the surrogates in and out of their pairs.
    void jsonOfEveryCodeUnitMatchesToolkit()
    {
        QString difference;
        QString all;
        // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would
        // not end. In ascending order the surrogates are unpaired except where 0xDBFF meets
        // 0xDC00.
        for (int unit = 0; unit <= 0xFFFF; ++unit)
            all += QChar(static_cast<char16_t>(unit));
        // A fixed message is used because the difference would hold the whole text of 65536 units
        // twice.
        QVERIFY2(sameJson(all, &difference), "the code units in a row differ");
        QVERIFY2(sameJson(QVariantMap{{all, 1}}, &difference), "the code units as a key differ");
        QVariantList alone;
        QVariantMap keys;
        for (int unit = 0; unit <= 0xFFFF; ++unit) {
            // Keeps 256 units below 0x100, 2048 surrogates, the two line separators and the last
            // two units, 2308 in all. Testing every unit alone would mostly repeat ordinary
            // characters already covered by the long text.
            if (unit >= 0x100 && !QChar::isSurrogate(char32_t(unit)) && unit != 0x2028 &&
                unit != 0x2029 && unit < 0xFFFE)
                continue;
            const QString text(QChar(static_cast<char16_t>(unit)));
            alone.append(text);
            keys.insert(text, unit);
        }
        // The message is cut to 200 characters, since the lists hold thousands of entries.
        QVERIFY2(sameJson(alone, &difference), qPrintable("alone: " + difference.left(200)));
        QVERIFY2(sameJson(keys, &difference), qPrintable("as keys: " + difference.left(200)));
        // Together these two units form U+1F600. The list below puts them in right and wrong
        // order, doubled and alone, so that a valid pair next to a stray half is covered too.
        const char16_t high = 0xD83D;
        const char16_t low = 0xDE00;
        const QList<std::u16string> combinations = {
            {high, low},       {high},           {low},
            {high, u'a'},      {u'a', high},     {low, high},
            {high, high, low}, {high, low, low}, {low, low},
            {high, high}};
        for (const std::u16string& units : combinations) {
            // The length is passed explicitly, so the text is built from exactly the units listed.
            const QString text =
                QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
            QVERIFY2(sameJson(text, &difference), qPrintable(difference));
            QVERIFY2(sameJson(QVariantMap{{text, text}}, &difference), qPrintable(difference));
        }
    }

    void jsonOfRandomDoublesMatchesToolkit()
    {
        // The fixed seed gives the same numbers on every run, so a failure can be repeated.
        QRandomGenerator random(20240305);
        QString difference;
        for (int i = 0; i < 20000; ++i) {
            double value = 0;
            if (i % 2 == 0) {
                // Even rounds take 64 random bits as a double, which reaches all magnitudes as
                // well as NaN, infinities and denormals. memcpy is the defined way to reinterpret
                // the bits.
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
            } else {
                // Whole and nearly whole numbers around the 2^53 limit and below.
                const int exponent = random.bounded(60);
                // Odd rounds start from a signed power of two between 2^0 and 2^59. When i % 4 is
                // 1 it stays bare; otherwise a whole number from 0 to 999 is added.
                value = std::ldexp(1.0, exponent) * (random.bounded(2) ? 1 : -1) +
                        (i % 4 == 1 ? 0.0 : random.bounded(1000));
                // Half of those sums become eighths. For i = 11 with exponent 3, a plus sign and 5
                // added, the value is (8 + 5) / 8 = 1.625.
                if (i % 8 == 3)
                    value /= 8;
            }
            // On failure the value is printed with 17 significant digits, enough to identify any
            // finite double exactly.
            if (!sameJson(value, &difference))
                QFAIL(qPrintable(QString::number(value, 'g', 17) + ": " + difference));
        }
    }

    void legacyRowNormalisation()
    {
        const QString path = freshPath();
        query(path, "CREATE TABLE t (VIN TEXT, eventType TEXT, Other TEXT)");
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "norm");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            // Three kinds of column: a name starting with capitals, one already in the wanted
            // form, and one holding NULL.
            QVERIFY(q.exec("INSERT INTO t VALUES ('Z', 'e', NULL)"));
            QVERIFY(q.exec("SELECT * FROM t"));
            QVERIFY(q.next());
            // The query must stand on a valid row here, because the record supplies the names and
            // the query the values.
            const QVariantMap row = ovrant::reports::store::normalizeLegacyRow(q.record(), q);
            QCOMPARE(row.value("vIN").toString(), QString("Z"));
            // Three columns give five keys: VIN and Other appear both as they are and with a small
            // first letter, while eventType is the same in both forms and counts once. Only the
            // first letter changes, hence "vIN".
            QCOMPARE(row.size(), 5);
            // isNull() is also true for a missing key, so contains() is needed to show that the
            // NULL column was kept.
            QVERIFY(row.value("other").isNull() && row.contains("other"));
        }
        db.close();
        // This handle lives in the function's own scope, so it is emptied by hand; removeDatabase
        // needs the last reference gone. The query has already ended with the inner block.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("norm");
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included here, after the class, for the slots to be known.
OVRANT_TEST_MAIN(TestDddRepository)
#include "tst_ddd_repository.moc"
