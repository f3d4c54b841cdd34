/*
 * Exercises the repository that keeps certificate records in an SQLite table: the schema and
 * indexes of a new file, saving, updating, marking an error, deleting, and searches by text, time
 * range and serial number. The repository works through its own connection, while two helpers open
 * the same file separately to read the schema or to set creation times. Those times are stored as
 * UTC text, so the searches are checked against fixed moments. Each test has its own file, so ids
 * start at 1.
 */
#include "storage/certificate_repository.h"
#include "test_main.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

using ovrant::storage::CertificateRepository;

namespace {

// Collects the first column of whatever the query returns. A failed open or a failed query both
// give an empty list.
QStringList namesOf(const QString& path, const QString& sql)
{
    QStringList names;
    {
        // The handle and the query must be gone before removeDatabase, hence the inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(sql, db);
            while (query.next())
                names << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("inspect");
    return names;
}

// Saving takes no time argument, so tests overwrite the stored creation time to get a known order
// and known range limits.
void setCreation(const QString& path, int id, const QString& when)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "setup");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        query.prepare("UPDATE CertificateData SET CreationTimestamp = ? WHERE Id = ?");
        query.addBindValue(when);
        query.addBindValue(id);
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase("setup");
}

} // namespace

class TestCertificateRepository : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class and removed, databases included, when the object is
    // destroyed.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    void freshFileHasTheTableAndIndexes()
    {
        const QString file = path("fresh.db");
        {
            CertificateRepository table(file);
            QVERIFY(table.lastError().isEmpty());
        }
        const QStringList columns =
            namesOf(file, "SELECT name FROM pragma_table_info('CertificateData')");
        // Positions 2 to 31 hold 30 columns, from OrderNumber to WorkshopPhone. Two columns come
        // before them and five after, 37 in all.
        QCOMPARE(columns.size(), 37);
        QCOMPARE(columns.at(2), QString("OrderNumber"));
        QCOMPARE(columns.at(31), QString("WorkshopPhone"));
        QCOMPARE(columns.last(), QString("CreationTimestamp"));
        QCOMPARE(namesOf(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                               "'idx_%' ORDER BY name"),
                 QStringList({"idx_creation_date", "idx_order_number", "idx_serial_number"}));
    }

    void saveAndUpdate()
    {
        CertificateRepository table(path("save.db"));
        // A field missing from the map is stored as null and not as empty text, and a successful
        // save leaves the error message null.
        const int empty = table.saveCertificate({}, "/doc.pdf", "/doc.pdf", true);
        QCOMPARE(empty, 1);
        QVariantMap row = table.certificate(empty);
        QCOMPARE(row.size(), 37);
        QVERIFY(row.value("OrderNumber").isNull());
        QCOMPARE(row.value("IsSuccess").toInt(), 1);
        QVERIFY(row.value("ErrorMessage").isNull());

        // Keys that aren't columns, such as "Unrelated", are ignored and don't fail the save.
        const int partial =
            table.saveCertificate({{"OrderNumber", "12"}, {"Unrelated", "x"}}, "a", "b", false);
        row = table.certificate(partial);
        QCOMPARE(row.value("OrderNumber").toString(), QString("12"));
        QVERIFY(row.value("CustomerName").isNull());
        QCOMPARE(row.value("IsSuccess").toInt(), 0);

        // An update replaces the whole set of fields: OrderNumber isn't in the map, so it becomes
        // null. A caller must pass every field it wants to keep.
        QVERIFY(table.updateCertificate(partial, {{"CustomerName", "Иванов"}}));
        row = table.certificate(partial);
        QVERIFY(row.value("OrderNumber").isNull());
        QCOMPARE(row.value("CustomerName").toString(), QString("Иванов"));

        // Recording an error clears the success flag and sets the message, but leaves the stored
        // PDF path alone.
        QVERIFY(table.saveCertificateWithError(empty, "printer"));
        row = table.certificate(empty);
        QCOMPARE(row.value("IsSuccess").toInt(), 0);
        QCOMPARE(row.value("ErrorMessage").toString(), QString("printer"));
        QCOMPARE(row.value("PdfPath").toString(), QString("/doc.pdf"));

        // An unknown id gives false without an error text, so lastError tells a missing row from a
        // database failure.
        QVERIFY(!table.updateCertificate(99, {}));
        QVERIFY(!table.deleteCertificate(99));
        QVERIFY(table.lastError().isEmpty());
        QVERIFY(table.deleteCertificate(partial));
    }

    void searches()
    {
        const QString file = path("search.db");
        CertificateRepository table(file);
        const int a = table.saveCertificate({{"OrderNumber", "112"}}, "", "", true);
        const int b = table.saveCertificate({{"CustomerName", "Client 12"}}, "", "", true);
        const int c = table.saveCertificate({{"TachographSerialNumber", "X9"}}, "", "", true);
        table.saveCertificate({}, "", "", true);
        setCreation(file, a, "2024-03-05 10:00:00");
        setCreation(file, b, "2024-03-05 12:00:00");
        setCreation(file, c, "2024-03-06 09:00:00");

        // The text may match inside different columns: "112" as order number and "Client 12" as
        // customer name. The newer row comes first.
        QList<QVariantMap> found = table.searchCertificates("12");
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.first().value("Id").toInt(), b);
        QCOMPARE(table.searchCertificates("client").size(), 1);
        // The fourth row has no field set, so even an empty search text leaves it out: three of
        // four.
        QCOMPARE(table.searchCertificates("").size(), 3);

        // Both ends of the range are inclusive, so a range that starts and ends on the same second
        // still finds the row created then.
        const QDateTime second(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
        found = table.certificatesByDateRange(second, second);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value("Id").toInt(), b);
        found =
            table.certificatesByDateRange(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC),
                                          QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59), Qt::UTC));
        QCOMPARE(found.size(), 2);
        // A local-time range (Moscow, UTC+3) means the same instants.
        const QTimeZone moscow("Europe/Moscow");
        // 12:00 in Moscow is 09:00 UTC, the creation time of the third row. Without the conversion
        // the range would look at 12:00 UTC and find nothing.
        found = table.certificatesByDateRange(QDateTime(QDate(2024, 3, 6), QTime(12, 0), moscow),
                                              QDateTime(QDate(2024, 3, 6), QTime(12, 0), moscow));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value("Id").toInt(), c);
        QCOMPARE(table.certificatesBySerialNumber("X9").size(), 1);
    }
};

// The generated meta-object code included below gives the test runner the list of private slots to
// call.
OVRANT_TEST_MAIN(TestCertificateRepository)
#include "tst_certificate_repository.moc"
