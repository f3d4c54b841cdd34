/*
 * Runs the calibration journal repository against real SQLite files and checks the schema it
 * creates or upgrades, the life of a record from start to deletion, its searches, and how it
 * reports failure. Every test names its own database file inside one shared temporary directory,
 * so row ids start at 1 and no test sees another's rows. Two free helpers open the same files over
 * separate, short-lived connections: one reads the column list back, the other runs raw SQL to
 * build an old schema or to pin timestamps that the repository sets itself.
 */
#include "storage/calibration_repository.h"
#include "test_main.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>

using ovrant::storage::CalibrationRepository;

namespace {

// Returns the column names in table order, which the index checks below rely on. A file that can't
// be opened gives an empty list, so the caller's size or content check fails.
QStringList columnsOf(const QString& path)
{
    QStringList columns;
    {
        // The inner block destroys the query and the database handle before removeDatabase. Qt
        // warns that the connection is still in use if either one outlives that call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query("SELECT name FROM pragma_table_info('Calibrations')", db);
            while (query.next())
                columns << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("inspect");
    return columns;
}

void runSql(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "setup");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // Each statement is executed on its own because the SQLite driver refuses several
        // statements in one exec call.
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(sql), qPrintable(sql));
        }
    }
    QSqlDatabase::removeDatabase("setup");
}

} // namespace

class TestCalibrationRepository : public QObject {
    Q_OBJECT

private:
    // Owns every database file of this class; the directory and its contents are deleted with the
    // test object.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    // The repository is closed before the file is inspected. Indexes count from zero, so at(46) is
    // the 47th column. Of the 70 columns 57 are writable, which leaves 13 that a general field
    // update can't set.
    void freshTableHasSeventyColumnsAndNoError()
    {
        const QString file = path("fresh.db");
        {
            CalibrationRepository journal(file);
            QVERIFY(journal.testConnection());
            QVERIFY2(journal.lastError().isEmpty(), qPrintable(journal.lastError()));
        }
        const QStringList columns = columnsOf(file);
        QCOMPARE(columns.size(), 70);
        QCOMPARE(columns.first(), QString("Id"));
        QCOMPARE(columns.at(46), QString("EnableDM1"));
        QCOMPARE(columns.last(), QString("WriteTimestamp"));
        QCOMPARE(CalibrationRepository::writableColumns().size(), 57);
    }

    // Opening a file with a four-column table must add the missing columns and keep the row
    // already there. That row is the first insert, hence id 1, and it reads null in a column added
    // after it was written.
    void oldTableGainsTheLaterColumns()
    {
        const QString file = path("old.db");
        runSql(file, {"CREATE TABLE Calibrations (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "VuSerialNumber TEXT, WriteResult INTEGER, WriteTimestamp DATETIME)",
                      "INSERT INTO Calibrations (VuSerialNumber, WriteResult) VALUES ('OLD', 1)"});
        CalibrationRepository journal(file);
        QVERIFY2(journal.lastError().isEmpty(), qPrintable(journal.lastError()));
        const QStringList columns = columnsOf(file);
        for (const char* added :
             {"CAN2_Interval_TCO1", "CAN1_Priority_TCO1", "CAN2_Priority_TCO1", "EnableDM1"})
            QVERIFY2(columns.contains(added), added);
        const QVariantMap row = journal.calibration(1);
        QCOMPARE(row.value("VuSerialNumber").toString(), QString("OLD"));
        QVERIFY(row.value("EnableDM1").isNull());
    }

    void recordLifeCycle()
    {
        CalibrationRepository journal(path("cycle.db"));
        const int id =
            journal.startCalibrationRecord("VU123", 77, 4, "Мастерская", "Адрес", 4000000000u);
        QCOMPARE(id, 1);
        QVariantMap row = journal.calibration(id);
        // The map holds an entry for each of the 70 columns, so a null column is present with a
        // null value and is not left out.
        QCOMPARE(row.size(), 70);
        QCOMPARE(row.value("WriteResult").toInt(), 0);
        QVERIFY(row.value("MasterCardNumber").isNull());
        QVERIFY(row.value("SkziNumber").isNull());
        QCOMPARE(row.value("RecordDateTime"), row.value("WriteTimestamp"));
        // 4000000000 is above the signed 32-bit maximum of 2147483647. Squeezed through an int it
        // would come back as -294967296, so it is read as a 64-bit value.
        QCOMPARE(row.value("WorkshopCardExpiryDate").toLongLong(), 4000000000LL);

        // Unknown names are skipped without failing the call. SQLite ignores case in column names,
        // so "tyresize" would write to TyreSize if it got through; the name filter has to be
        // case-sensitive to keep "315/70R22.5".
        QVERIFY(journal.updateCalibrationFields(id, {{"CAN1_Speed", 250},
                                                     {"TyreSize", "315/70R22.5"},
                                                     {"NotAColumn", 1},
                                                     {"tyresize", "x"},
                                                     {"WriteResult", 1}}));
        QVERIFY(journal.updateCardNumbers(id, "RUD0000001", "SKZI-1"));
        QVERIFY(journal.finishCalibrationRecord(id, true, "Успешно"));
        row = journal.calibration(id);
        QCOMPARE(row.value("CAN1_Speed").toInt(), 250);
        QCOMPARE(row.value("TyreSize").toString(), QString("315/70R22.5"));
        QCOMPARE(row.value("MasterCardNumber").toString(), QString("RUD0000001"));
        QCOMPARE(row.value("WriteResult").toInt(), 1);
        QCOMPARE(row.value("WriteError").toString(), QString("Успешно"));

        QVERIFY(journal.updateCustomerAndOrder(id, "ООО Ромашка", 12));
        QCOMPARE(journal.maxSuccessfulOrderNumber(), 12);
        QVERIFY(journal.deleteCalibration(id));
        QVERIFY(journal.calibration(id).isEmpty());
    }

    // An update with nothing left to write succeeds without needing the row, while a real write
    // that hits no row returns false. Neither sets lastError, so a false result with an empty
    // error means the row is missing. removeCalibration does set a message, so the check for an
    // empty error has to come before it.
    void writesToAMissingRowFail()
    {
        CalibrationRepository journal(path("missing.db"));
        QVERIFY(journal.updateCalibrationFields(5, {}));
        QVERIFY(journal.updateCalibrationFields(5, {{"NotAColumn", 1}}));
        QVERIFY(!journal.updateCalibrationFields(5, {{"CAN1_Speed", 250}}));
        QVERIFY(!journal.finishCalibrationRecord(5, true, "x"));
        QVERIFY(!journal.updateCardNumbers(5, "a", "b"));
        QVERIFY(journal.lastError().isEmpty());
        // A record removed elsewhere is reported as gone.
        QCOMPARE(journal.removeCalibration(5), CalibrationRepository::Removal::Gone);
        QCOMPARE(journal.lastError(), QStringLiteral("Запись журнала уже удалена"));
        QVERIFY(!journal.deleteCalibration(5));
        QVERIFY(journal.calibration(5).isEmpty());
    }

    // Both rows carry the same unit and plate and differ in the outcome, so the single hit shows
    // that the failed one is filtered out. The serial number lookup has no such filter and returns
    // both.
    void searchFindsOnlySuccessfulRows()
    {
        CalibrationRepository journal(path("search.db"));
        const int failed = journal.startCalibrationRecord("VU1", 1, 4, "", "", 0);
        journal.updateCalibrationFields(failed, {{"VehicleRegistrationNumber", "A123BC77"}});
        journal.finishCalibrationRecord(failed, false, "Ошибка");
        const int good = journal.startCalibrationRecord("VU1", 1, 4, "", "", 0);
        journal.updateCalibrationFields(good, {{"VehicleRegistrationNumber", "A123BC77"}});
        journal.finishCalibrationRecord(good, true, "Успешно");
        journal.updateCustomerAndOrder(good, "Иванов", 3);

        // The search text is trimmed, ignores case and matches part of the plate: "  a12 " finds
        // "A123BC77". An empty criterion doesn't narrow the result.
        QList<QVariantMap> found = journal.searchSuccessfulCalibrations("  a12 ", "");
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value("Id").toInt(), good);
        // SQLite's built-in LIKE folds case for ASCII letters only, so finding "Иванов" by "иван"
        // needs case handling beyond it.
        QCOMPARE(journal.searchSuccessfulCalibrations("", "иван").size(), 1);
        QCOMPARE(journal.searchSuccessfulCalibrations("Z9", "").size(), 0);
        QCOMPARE(journal.calibrationsBySerialNumber("VU1").size(), 2);
    }

    void rowsOfOneUnitListNewestFinishFirst()
    {
        const QString file = path("order.db");
        CalibrationRepository journal(file);
        const int failed = journal.startCalibrationRecord("VU7", 1, 4, "", "", 0);
        QVERIFY(journal.finishCalibrationRecord(failed, false, "Ошибка"));
        const int good = journal.startCalibrationRecord("VU7", 1, 4, "", "", 0);
        QVERIFY(journal.finishCalibrationRecord(good, true, "Успешно"));
        // Fixed times five minutes apart make the expected order independent of how quickly the
        // two records were finished.
        runSql(
            file,
            {QString("UPDATE Calibrations SET WriteTimestamp = '2024-03-05 10:00:00' WHERE Id = %1")
                 .arg(failed),
             QString("UPDATE Calibrations SET WriteTimestamp = '2024-03-05 10:05:00' WHERE Id = %1")
                 .arg(good)});
        const QList<QVariantMap> rows = journal.calibrationsBySerialNumber("VU7");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("Id").toInt(), good);
        QCOMPARE(rows.at(1).value("Id").toInt(), failed);
        QCOMPARE(journal.calibrationsBySerialNumber("vu7").size(), 0);
    }

    // Zero stands both for a journal with no rows and for a successful row that was never given an
    // order number.
    void maxOrderNumberWithoutSuccessfulRows()
    {
        CalibrationRepository journal(path("orders.db"));
        QCOMPARE(journal.maxSuccessfulOrderNumber(), 0);
        const int id = journal.startCalibrationRecord("VU", 1, 4, "", "", 0);
        journal.finishCalibrationRecord(id, true, "Успешно");
        QCOMPARE(journal.maxSuccessfulOrderNumber(), 0);
    }

    // The stored text is UTC, so a time in any zone must be converted before it is compared. 00:30
    // on 6 March in Moscow is 21:30 on 5 March in UTC. The match is exact to the second: one
    // second later gives -1.
    void calibrationIdMatchesLocalAndUtcTimes()
    {
        const QString file = path("ids.db");
        CalibrationRepository journal(file);
        const int id = journal.startCalibrationRecord("VU9", 1, 4, "", "", 0);
        runSql(file, {"UPDATE Calibrations SET RecordDateTime = '2024-03-05 21:30:00'"});
        const QDateTime utc(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC);
        QCOMPARE(journal.calibrationId("VU9", utc), id);
        // The same instant given in Moscow time (UTC+3, already the next day).
        const QDateTime moscow(QDate(2024, 3, 6), QTime(0, 30), QTimeZone("Europe/Moscow"));
        QCOMPARE(journal.calibrationId("VU9", moscow), id);
        // The same instant as a plain local time on a workstation in Moscow.
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Moscow");
        tzset();
        // The result is kept and compared only after the zone is put back, because a failing
        // QCOMPARE returns at once and would leave the whole process in Moscow time.
        const int localMatch =
            journal.calibrationId("VU9", QDateTime(QDate(2024, 3, 6), QTime(0, 30), Qt::LocalTime));
        qputenv("TZ", savedZone);
        tzset();
        QCOMPARE(localMatch, id);
        QCOMPARE(journal.calibrationId("VU9", utc.addSecs(1)), -1);
    }

    void closedFileReportsErrors()
    {
        // The trailing slash names a directory and not a file, so the database can't be opened.
        // Construction still completes, and the failure shows in the later calls: false, an id of
        // -1 and a filled lastError.
        CalibrationRepository journal(path("no-such-dir/x/../..") + "/");
        QVERIFY(!journal.testConnection());
        QCOMPARE(journal.startCalibrationRecord("VU", 1, 4, "", "", 0), -1);
        QVERIFY(!journal.lastError().isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp and not in a header, so its generated meta-object code
// has to be included below.
OVRANT_TEST_MAIN(TestCalibrationRepository)
#include "tst_calibration_repository.moc"
