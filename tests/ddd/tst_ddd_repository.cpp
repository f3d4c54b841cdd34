/*
 * Saves hand-made reports through DddRepository into SQLite files and reads the tables back with
 * plain SQL on a separate connection. Two builders supply a driver card and a vehicle unit report
 * whose rows are picked to hit fallbacks, skipped values and totals. The tests cover schema
 * creation and upgrade, the stored rows, rollback after a failed insert, the error texts and the
 * search for duplicates. The last ones call the internal helper functions directly. Each database
 * test works on a file of its own, so tests don't depend on each other's rows.
 */
#include "ddd/ddd_repository.h"
#include "ddd/ddd_repository_internal.h"
#include "test_main.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace ovrant::ddd;

namespace {

// Runs statements on a connection of the test's own.
QList<QVariantList> query(const QString& path, const QString& sql)
{
    // Declared outside the inner block so that the rows outlive the connection they were read
    // from.
    QList<QVariantList> rows;
    {
        // The connection name is fixed, so calls must not overlap: each one registers "inspect"
        // and removes it again before returning.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(path);
        // A failed open or statement is not reported; the caller just gets an empty list, the same
        // as for a query without rows.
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
    // Must follow the inner block. Qt warns that a connection is still in use if a QSqlDatabase or
    // QSqlQuery object for it is alive at this point.
    QSqlDatabase::removeDatabase("inspect");
    return rows;
}

// Returns the first column of the first row as a number. With no row at all, which includes a
// failed statement, it gives -1, so a missing table can't pass for an empty one with count 0.
int count(const QString& path, const QString& sql)
{
    const QList<QVariantList> rows = query(path, sql);
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

// Builds the driver card report used by most card tests. Several expected numbers below depend on
// these exact rows, so changing one here means recounting there.
DddReport cardReport()
{
    DddReport r;
    r.fileType = DddFileType::DriverCard;
    r.filePath = "/data/card.ddd";
    r.fileName = "card.ddd";
    r.sourceFingerprint = QString(64, 'a');
    r.cardNumber = "E00000000T000001";
    r.driverName = "DRIVER 01 FIRSTNAME 01";
    // The second event has only the key EventType with a capital E, which makes the lookup fall
    // back to another spelling.
    r.events = {QVariantMap{{"eventType", "Превышение скорости"}, {"eventBeginTime", "01.01.2023 10:00:00"}},
                QVariantMap{{"EventType", "only upper"}}};
    // Both registration keys are present, so the stored value tells which one takes precedence:
    // the one with the fault prefix.
    r.faults = {QVariantMap{{"faultType", "Сбой"}, {"faultVehicleRegistrationNumber", "AA0001A"},
                            {"vehicleRegistrationNumber", "ignored"}}};
    // Four kinds of odometer data: 1250 - 1000 = 250 is usable, 1250 to 1000 runs backwards, the
    // third has text instead of a begin value, and the fourth has no readings.
    r.vehicles = {QVariantMap{{"vehicleOdometerBegin", 1000}, {"vehicleOdometerEnd", 1250}},
                  QVariantMap{{"vehicleOdometerBegin", 1250}, {"vehicleOdometerEnd", 1000}},
                  QVariantMap{{"vehicleOdometerBegin", "НЕТ ДАННЫХ"}, {"vehicleOdometerEnd", 5000}},
                  QVariantMap{{"vehicleRegistrationNumber1", "AA0002A"}}};
    // The entry times double as markers: the rollback test sets a trigger that refuses only 'c',
    // the last of the three.
    r.places = {QVariantMap{{"entryTime", "a"}}, QVariantMap{{"entryTime", "b"}},
                QVariantMap{{"entryTime", "c"}}};
    r.charts = {QVariantMap{{"value", 5}, {"nested", QVariantMap{{"hex", "0A"}}}}};
    // The first section holds an empty records list and the second has no records key, two cases
    // that must be stored differently.
    r.sections = {QVariantMap{{"fileNumber", "0501"}, {"name", "Application"}, {"occurrence", 1},
                              {"offset", 0}, {"length", 10}, {"recordCount", 0}, {"recordLength", 0},
                              {"payloadHex", "0A0B"}, {"records", QVariantList{}}},
                  QVariantMap{{"fileNumber", "0504"}, {"name", "Activity"}}};
    r.analysis = {{"efficiency", QVariantMap{{"totalWorkMinutes", 540}, {"totalRestMinutes", 60}}},
                  {"workingHours", QVariantList{QVariantMap{{"day", "0001"}}}}};
    return r;
}

// Builds the vehicle unit counterpart, again with rows chosen for single fallbacks rather than for
// realistic content.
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
    // The first entry has an empty type and no maximum speed and is expected to be dropped. The
    // second differs by a maximum speed of 0, which counts as a value and keeps the row.
    r.overSpeedingEvents = {QVariantMap{{"eventType1", ""}, {"averageSpeedValue", 90}},
                            QVariantMap{{"eventType1", ""}, {"maxSpeedValue", 0}},
                            QVariantMap{{"EventType", "text"}},
                            QVariantMap{{"eventType1", "first"}, {"eventType", "second"},
                                        {"cardNumberDriverSlotBegin11", "CARD"}}};
    // Three cases for the speed columns: a list next to the text, the text alone, and neither.
    r.detailedSpeed = {QVariantMap{{"speedBlockBeginDate", "x"}, {"speedsPerSecond", "1 2"},
                                   {"speedValues", QVariantList{1, 2}}},
                       QVariantMap{{"speedsPerSecond", "3 4"}}, QVariantMap{}};
    r.activityDaily = {QVariantMap{{"time", "10:00"}}, QVariantMap{{"time", "10:00"}, {"timeOfChange", "11:00"}}};
    r.calibrationData = {QVariantMap{{"WorkshopName", "WORKSHOP 02"}}};
    r.vuIdentification = {QVariantMap{{"description", "d"}, {"value", "v"}}};
    r.sensorPaired = {QVariantMap{{"description", "s"}, {"value", "1"}}};
    // The three entries are empty because only their number matters: it becomes TotalDays.
    r.analysis = {{"workingHours", QVariantList{QVariantMap{}, QVariantMap{}, QVariantMap{}}}};
    return r;
}

} // namespace

class TestDddRepository : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Never reset, so file names keep rising over the whole run (r1.db, r2.db and so on) and no
    // test opens a database left by an earlier one.
    int m_files = 0;
    QString freshPath() { return QDir(m_dir.path()).filePath(QString("r%1.db").arg(++m_files)); }

private slots:
    void freshSchema()
    {
        const QString path = freshPath();
        {
            DddRepository store(path);
            QVERIFY(store.isOpen());
            QVERIFY2(store.lastError().isEmpty(), qPrintable(store.lastError()));
        }
        // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which appears
        // once a table uses AUTOINCREMENT.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 23);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 4);
        const QList<QVariantList> columns = query(path, "SELECT name FROM pragma_table_info('TachographReports')");
        QCOMPARE(columns.size(), 19);
        // Column order is checked as well as the number: VehicleRegistrationNation has to stay
        // last.
        QCOMPARE(columns.last().first().toString(), QString("VehicleRegistrationNation"));
        const int before = count(path, "SELECT COUNT(*) FROM pragma_table_info('TachographReports')");
        {
            // Opening an existing file runs the schema step again. It must find nothing to add and
            // report no error.
            DddRepository again(path);
            QVERIFY(again.lastError().isEmpty());
        }
        QCOMPARE(count(path, "SELECT COUNT(*) FROM pragma_table_info('TachographReports')"), before);
    }

    void oldFileGainsMissingColumns()
    {
        const QString path = freshPath();
        // Stands in for a database with an older, shorter table. The column totaldrivinghours is
        // in lower case on purpose, to test how existing columns are recognised.
        query(path, "CREATE TABLE DriverCardReports (ReportId INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "ReportDate DATETIME, CardNumber TEXT, totaldrivinghours INTEGER)");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("INSERT INTO DriverCardReports (CardNumber) VALUES ('OLD')"));
        }
        // The seeding connection is gone before the repository opens the file, so it can hold no
        // lock on it.
        QSqlDatabase::removeDatabase("seed");
        DddRepository store(path);
        QVERIFY2(store.lastError().isEmpty(), qPrintable(store.lastError()));
        QStringList names;
        for (const QVariantList& row : query(path, "SELECT name FROM pragma_table_info('DriverCardReports')"))
            names << row.first().toString();
        QVERIFY(names.contains("TotalRestHours"));
        QVERIFY(names.contains("TotalDistanceKm"));
        // SQLite compares column names without regard to case, so adding TotalDrivingHours here
        // would fail as a duplicate column. QStringList::contains does regard case and therefore
        // shows that the old spelling is still the only one.
        QVERIFY(!names.contains("TotalDrivingHours")); // present as totaldrivinghours
        // The added columns keep their relative order, with distance directly after rest hours.
        QCOMPARE(names.indexOf("TotalRestHours") + 1, names.indexOf("TotalDistanceKm"));
        // The row that was there before the upgrade survives and reads NULL in the new column, not
        // 0.
        QVERIFY(query(path, "SELECT TotalRestHours FROM DriverCardReports").first().first().isNull());
    }

    void savesEveryDatasetAsJsonRows()
    {
        const QString path = freshPath();
        DddRepository store(path);
        DddReport report = cardReport();
        const qint64 id = store.save(report);
        QVERIFY2(id > 0, qPrintable(store.lastError()));
        int total = 0;
        // The expected total comes from the report itself, so a dataset that is skipped or written
        // twice changes the count.
        for (const QString& name : datasetNames())
            total += static_cast<int>(datasetByName(report, name)->size());
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), total);
        // Reading in insertion order shows that RowIndex is the zero-based place in the list: 0,
        // 1, 2. ReportType 1 is the driver card code.
        const QList<QVariantList> places =
            query(path, "SELECT RowIndex, ReportType FROM DddRows WHERE Dataset = 'places' ORDER BY RowId");
        QCOMPARE(places.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(places.at(i).at(0).toInt(), i);
            QCOMPARE(places.at(i).at(1).toInt(), 1);
        }
        const QString chart = query(path, "SELECT Json FROM DddRows WHERE Dataset = 'charts'").first().first().toString();
        // Compact JSON with sorted keys: "nested" comes before "value" although the builder lists
        // them the other way round.
        QCOMPARE(chart, QString("{\"nested\":{\"hex\":\"0A\"},\"value\":5}"));
        const QJsonObject meta = QJsonDocument::fromJson(
            query(path, "SELECT Json FROM DddReportMeta").first().first().toString().toUtf8()).object();
        // The same 37 fields that scalarMap returns in helpers(). A new scalar field on the report
        // changes both expectations.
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
        const QVariantList parent = query(path, "SELECT TotalEvents, TotalFaults, TotalVehiclesUsed, "
                                               "TotalDrivingHours, TotalRestHours, TotalDistanceKm "
                                               "FROM DriverCardReports").first();
        QCOMPARE(parent.at(0).toInt(), 2);
        QCOMPARE(parent.at(1).toInt(), 1);
        // All four vehicles are counted, including those that add nothing to the distance.
        QCOMPARE(parent.at(2).toInt(), 4);
        // Driving and rest hours are filled from the minute totals in the efficiency part of the
        // analysis, unconverted: 540 and 60.
        QCOMPARE(parent.at(3).toInt(), 540);
        QCOMPARE(parent.at(4).toInt(), 60);
        // 250 from the first vehicle; the reversed one and the one without a
        // readable begin odometer add nothing.
        QCOMPARE(parent.at(5).toInt(), 250);
        QCOMPARE(query(path, "SELECT EventType FROM Events ORDER BY EventId").at(1).first().toString(),
                 QString("only upper"));
        QCOMPARE(query(path, "SELECT VehicleRegistrationNumber FROM Faults").first().first().toString(),
                 QString("AA0001A"));
        // A begin reading that is not a number is stored as its text, although the distance sum
        // ignores it.
        QCOMPARE(query(path, "SELECT VehicleOdometerBegin FROM Vehicles ORDER BY VehicleId").at(2).first().toString(),
                 QString("НЕТ ДАННЫХ"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddSections"), 2);
        // A missing records key becomes NULL, while the empty list of the first section becomes
        // the text "[]".
        QVERIFY(query(path, "SELECT RecordsJson FROM DddSections ORDER BY SectionId").at(1).first().isNull());
        QCOMPARE(query(path, "SELECT RecordsJson FROM DddSections ORDER BY SectionId").at(0).first().toString(),
                 QString("[]"));
    }

    void unknownKindIsStoredAsDriverCard()
    {
        const QString path = freshPath();
        DddRepository store(path);
        DddReport report;
        // There are no vehicles to add up here, so the distance set on the report itself has to
        // reach the column.
        report.totalDistanceKm = 17;
        const qint64 id = store.save(report);
        QVERIFY(id > 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 1);
        QCOMPARE(count(path, "SELECT TotalDistanceKm FROM DriverCardReports"), 17);
        // The meta row also carries code 1, so an Unknown report can't be told from a driver card
        // by its type column.
        QCOMPARE(count(path, "SELECT ReportType FROM DddReportMeta"), 1);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DddRows"), 0);
    }

    void vehicleUnitChildRows()
    {
        const QString path = freshPath();
        DddRepository store(path);
        const qint64 id = store.save(vuReport());
        QVERIFY2(id > 0, qPrintable(store.lastError()));
        const QVariantList parent =
            query(path, "SELECT TotalEvents, TotalOverSpeeding, TotalDays, VehicleRegistrationNation FROM TachographReports").first();
        QCOMPARE(parent.at(0).toInt(), 2);
        // The total counts all four entries of the report, while only three of them become rows in
        // TachoOverSpeedingEvents below.
        QCOMPARE(parent.at(1).toInt(), 4);
        QCOMPARE(parent.at(2).toInt(), 3);
        QCOMPARE(parent.at(3).toString(), QString("Испания"));
        const QList<QVariantList> speeding = query(path, "SELECT EventType, MaxSpeedValue, CardNumberDriverSlotBegin, "
                                                         "SimilarEventsNumber FROM TachoOverSpeedingEvents ORDER BY OverSpeedingId");
        QCOMPARE(speeding.size(), 3);
        // First stored row is the second entry of the builder; its 0 proves that the dropped one
        // was the entry without a maximum speed.
        QCOMPARE(speeding.at(0).at(1).toInt(), 0);
        QCOMPARE(speeding.at(1).at(0).toString(), QString("text"));
        // With both keys filled, eventType1 is used before eventType.
        QCOMPARE(speeding.at(2).at(0).toString(), QString("first"));
        QCOMPARE(speeding.at(2).at(2).toString(), QString("CARD"));
        // A key that the entry doesn't have leaves NULL in its column instead of an empty text or
        // 0.
        QVERIFY(speeding.at(2).at(3).isNull());
        const QList<QVariantList> speeds =
            query(path, "SELECT SpeedsPerSecond, SpeedValuesJson FROM TachoDetailedSpeedData ORDER BY SpeedId");
        // The list is written as JSON. Without a list the column takes the text of speedsPerSecond
        // as it is, so SpeedValuesJson doesn't always hold JSON.
        QCOMPARE(speeds.at(0).at(1).toString(), QString("[1,2]"));
        QCOMPARE(speeds.at(1).at(1).toString(), QString("3 4"));
        QVERIFY(speeds.at(2).at(0).isNull() && speeds.at(2).at(1).isNull());
        const QList<QVariantList> daily = query(path, "SELECT TimeOfChange FROM TachoActivityDaily ORDER BY ActivityId");
        // An entry without timeOfChange falls back to time; the second one has both and keeps
        // 11:00.
        QCOMPARE(daily.at(0).first().toString(), QString("10:00"));
        QCOMPARE(daily.at(1).first().toString(), QString("11:00"));
        QCOMPARE(query(path, "SELECT WorkshopName FROM TachoCalibrationData").first().first().toString(),
                 QString("WORKSHOP 02"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachoSensorPaired"), 1);
    }

    void failedChildInsertRollsBackEverything()
    {
        const QString path = freshPath();
        DddRepository store(path);
        // Lets 'a' and 'b' through and aborts on 'c', so the failure comes in the middle of a
        // save, not at its first statement.
        QVERIFY(store.exec("CREATE TRIGGER third_place BEFORE INSERT ON Places "
                           "WHEN NEW.EntryTime = 'c' BEGIN SELECT RAISE(ABORT, 'third place refused'); END"));
        QCOMPARE(store.save(cardReport()), qint64(-1));
        // The text raised by the trigger has to arrive in lastError, which shows that the
        // database's own message is passed on.
        QVERIFY2(store.lastError().contains("third place refused"), qPrintable(store.lastError()));
        for (const char* table : {"DriverCardReports", "Events", "Faults", "Vehicles", "Places",
                                  "DddRows", "DddSections", "DddReportMeta"})
            QCOMPARE(count(path, QString("SELECT COUNT(*) FROM %1").arg(table)), 0);
    }

    void failedVehicleUnitRowNamesItsStatement()
    {
        const QString path = freshPath();
        DddRepository store(path);
        QVERIFY(store.exec("CREATE TRIGGER no_sensor BEFORE INSERT ON TachoSensorPaired "
                           "BEGIN SELECT RAISE(ABORT, 'sensor refused'); END"));
        QCOMPARE(store.save(vuReport()), qint64(-1));
        QVERIFY(store.lastError().contains("sensor refused"));
        // The error ends with a colon and the SQL that failed, placeholders included, so a log
        // shows which table refused the row.
        QVERIFY(store.lastError().endsWith(": INSERT INTO TachoSensorPaired (ReportId, Description, Value) VALUES (?, ?, ?)"));
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachographReports"), 0);
        QCOMPARE(count(path, "SELECT COUNT(*) FROM TachoEvents"), 0);
    }

    void closedStoreFailsWithAText()
    {
        DddRepository store(m_dir.path()); // a folder cannot be opened as a database
        QVERIFY(!store.isOpen());
        QVERIFY(!store.lastError().isEmpty());
        // Clearing the message first makes sure that the text checked after save() was set by
        // save() and isn't left over from the constructor.
        store.setError(QString());
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(!store.lastError().isEmpty());
        // -1 stands for a failed search, as opposed to 0 for no duplicate and a positive id for a
        // match.
        QCOMPARE(store.findDuplicateReport(cardReport()), qint64(-1));
        QCOMPARE(store.lastError(), QString("DDD report database is not open"));
    }

    void incompleteSchemaFailsTheSave()
    {
        const QString path = freshPath();
        // A view under the name of a table makes that table's creation fail.
        query(path, "CREATE VIEW DddRows AS SELECT 1 AS x");
        DddRepository store(path);
        // The file itself opens, so isOpen() alone doesn't tell whether a save can work.
        QVERIFY(store.isOpen());
        QVERIFY(!store.lastError().isEmpty());
        // Wiping the message must not wipe the knowledge that the schema is incomplete: the save
        // below still has to be refused.
        store.setError(QString());
        QCOMPARE(store.save(cardReport()), qint64(-1));
        QVERIFY(store.lastError().startsWith("DDD report database schema is incomplete"));
        // DriverCardReports was created in spite of the view, and its count of 0 shows that the
        // save stopped without leaving a parent row.
        QCOMPARE(count(path, "SELECT COUNT(*) FROM DriverCardReports"), 0);
    }

    void duplicates()
    {
        const QString path = freshPath();
        DddRepository store(path);
        DddReport first = cardReport();
        QCOMPARE(store.findDuplicateReport(first), qint64(0));
        const qint64 a = store.save(first);
        // Saving the same report twice is allowed and gives a second id. The search then returns
        // the newer of the two.
        const qint64 b = store.save(first);
        QCOMPARE(store.findDuplicateReport(first), b);
        QVERIFY(b > a);

        // Same path, changed file: not a duplicate.
        DddReport changed = first;
        changed.sourceFingerprint = QString(64, 'c');
        // Both saved rows have this path but carry a fingerprint of their own, so the path is not
        // enough to match them.
        QCOMPARE(store.findDuplicateReport(changed), qint64(0));

        // A saved report without a fingerprint is found by its path.
        DddReport noPrint = first;
        noPrint.filePath = "/data/other.ddd";
        noPrint.sourceFingerprint.clear();
        const qint64 c = store.save(noPrint);
        DddReport probe = noPrint;
        probe.sourceFingerprint = QString(64, 'd');
        QCOMPARE(store.findDuplicateReport(probe), c);
        // The path is compared with regard to case, so /DATA and /data are different files here.
        probe.filePath = "/DATA/other.ddd";
        QCOMPARE(store.findDuplicateReport(probe), qint64(0));

        // The fingerprint is looked for before any path.
        DddReport byPath = first;
        byPath.sourceFingerprint.clear();
        // This newest row has the same path and no fingerprint, so a search that began with paths
        // would return it instead of b.
        store.save(byPath);
        QCOMPARE(store.findDuplicateReport(first), b);

        // The two kinds stay apart.
        DddReport vu = first;
        vu.fileType = DddFileType::Tachograph;
        QCOMPARE(store.findDuplicateReport(vu), qint64(0));

        // A meta row that is not JSON is passed over, not an error.
        QVERIFY(store.exec("INSERT INTO DddReportMeta (ReportId, ReportType, Json) VALUES (999, 1, 'not json')"));
        QCOMPARE(store.findDuplicateReport(first), b);
    }

    void helpers()
    {
        using namespace ovrant::ddd::store;
        QCOMPARE(reportTypeCode(DddFileType::Unknown), 1);
        QCOMPARE(reportTypeCode(DddFileType::Tachograph), 2);
        QCOMPARE(reportTable(DddFileType::Unknown), QString("DriverCardReports"));
        QCOMPARE(reportTypeName(DddFileType::Unknown), QString("Карта водителя"));
        // Dataset names are matched exactly: "Events" finds nothing, "events" finds both rows.
        QCOMPARE(rowsFor(cardReport(), "Events").size(), 0);
        QCOMPARE(rowsFor(cardReport(), "events").size(), 2);
        // A key that is present wins even with an empty text; the other spelling is used only when
        // the exact key is absent.
        QCOMPARE(textValue({{"eventType", ""}, {"EventType", "x"}}, "eventType"), QString(""));
        QVERIFY(textValue({}, "eventType").isNull());
        // The order of the key list decides, not the order in the map, and each key is matched
        // without regard to case: eventType1 finds EVENTTYPE1 before eventType is tried.
        QCOMPARE(rowValue({{"EVENTTYPE1", "a"}, {"eventType", "b"}}, {"eventType1", "eventType"}).toString(),
                 QString("a"));
        QCOMPARE(jsonText(QVariantList{1, 2}), QString("[1,2]"));
        QCOMPARE(jsonText(5), QString("5"));
        // No value gives a null string, which ends up as NULL in the database, unlike the text
        // "null".
        QVERIFY(jsonText(QVariant()).isNull());
        const QVariantMap scalars = scalarMap(DddReport());
        QCOMPARE(scalars.size(), 37);
        QCOMPARE(scalars.value("analysis").toMap().size(), 0);
    }

    void storedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Texts in year-first form carry no zone and are read as UTC; the dotted form further down
        // is read as local time.
        QTest::newRow("sqlite utc") << "2024-03-05 14:07:09"
                                    << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
        QTest::newRow("iso") << "2024-03-05T14:07:09.250"
                             << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), QTimeZone::utc());
        QTest::newRow("dotted local") << "05.03.2024 9:07:09"
                                      << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 9));
        QTest::newRow("date only") << "2024-03-05" << QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("blank") << "  " << QDateTime();
        QTest::newRow("word") << "yesterday" << QDateTime();
    }

    void storedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = ovrant::ddd::store::storedDateTime(text);
        // Validity is compared first because an invalid date has no time to compare: blank text
        // and words must give an invalid QDateTime, not a default date.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed, expected);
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
            QVERIFY(q.exec("INSERT INTO t VALUES ('Z', 'e', NULL)"));
            QVERIFY(q.exec("SELECT * FROM t"));
            QVERIFY(q.next());
            // The query has to stand on a row, hence the next() before this call: the record gives
            // the column names and the query the values.
            const QVariantMap row = ovrant::ddd::store::normalizeLegacyRow(q.record(), q);
            // Only the first letter is lowered, so VIN turns into vIN and not vin.
            QCOMPARE(row.value("vIN").toString(), QString("Z"));
            // Three columns give five keys. That fits each column being kept under its own name
            // and under the lowered one, which are the same for eventType: 2 + 1 + 2.
            QCOMPARE(row.size(), 5);
            // A NULL column still gets its key, so callers can tell an empty column from one that
            // doesn't exist.
            QVERIFY(row.value("other").isNull() && row.contains("other"));
        }
        db.close();
        // The local handle still refers to the connection after close(). It is replaced by an
        // empty one so that removeDatabase finds no user left.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("norm");
    }
};

OVRANT_TEST_MAIN(TestDddRepository)
#include "tst_ddd_repository.moc"
