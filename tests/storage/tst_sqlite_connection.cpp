/*
 * Exercises SqliteConnection against real files in temporary folders: how it opens them, what it
 * reports when it can't, and what it leaves behind. A seed connection first writes a small table
 * and closes, then the connection under test opens the same path, so the two meet through the file
 * alone. Other tests look at Qt's global list of connections, where a name must appear while the
 * object lives and vanish with it.
 */
#include "storage/sqlite_connection.h"
#include "test_main.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

using namespace ovrant::storage;

namespace {

using Access = SqliteConnection::Access;

// A file with one table "Things" holding one row.
void writeSeedFile(const QString& path)
{
    // The seed is a local, so its connection is closed before the caller opens the file again. A
    // failed QVERIFY here returns from this helper but not from the test that called it; the
    // failure is still recorded.
    SqliteConnection seed(QStringLiteral("Seed"), path);
    QVERIFY2(seed.isOpen(), qPrintable(seed.lastError()));
    QSqlQuery query(seed.database());
    QVERIFY(query.exec(QStringLiteral("CREATE TABLE Things (Name TEXT)")));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO Things VALUES ('first')")));
}

// Returns -1 when the query fails, so a missing table can't be mistaken for an empty one, which
// gives 0.
int thingCount(SqliteConnection& connection)
{
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Things")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

class TestSqliteConnection : public QObject {
    Q_OBJECT

private slots:
    void opensAsAsked_data()
    {
        QTest::addColumn<QString>("relativePath"); // empty: no path at all
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<bool>("fileAfterwards");
        QTest::addColumn<QString>("errorPart");

        QTest::newRow("existing file, read-write")
            << "a.db" << true << false << true << true << true << "";
        QTest::newRow("new file, read-write")
            << "a.db" << false << false << true << true << true << "";
        QTest::newRow("existing file, read-only refuses a write")
            << "a.db" << true << true << true << false << true << "";
        QTest::newRow("missing file, read-only creates nothing")
            << "a.db" << false << true << false << false << false
            << "Не удалось открыть базу a.db: файл не найден";
        // The expected text stops after the word for folder because the rest would depend on the
        // temporary directory, whose name changes with each run.
        QTest::newRow("missing folder") << "no/such/folder/a.db" << false << false << false << false
                                        << false << "Не удалось открыть базу a.db: папка ";
        QTest::newRow("no path") << "" << false << false << false << false << false
                                 << "Не указан файл базы данных";
    }

    void opensAsAsked()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, seeded);
        QFETCH(bool, readOnly);
        QFETCH(bool, opens);
        QFETCH(bool, writes);
        QFETCH(bool, fileAfterwards);
        QFETCH(QString, errorPart);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An empty name must stay an empty path: dir.filePath("") would give the temporary folder
        // itself, and the "no path" row would then test something else.
        const QString path = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
        if (seeded)
            writeSeedFile(path);

        {
            SqliteConnection connection(QStringLiteral("Probe"), path,
                                        readOnly ? Access::ReadOnly : Access::ReadWrite);
            QCOMPARE(connection.isOpen(), opens);
            // The mode reported is the one asked for, even if opening failed: the missing
            // read-only file expects isOpen() false and isReadOnly() true.
            QCOMPARE(connection.isReadOnly(), readOnly);
            QCOMPARE(connection.path(), path);
            if (errorPart.isEmpty())
                QVERIFY2(connection.lastError().isEmpty(), qPrintable(connection.lastError()));
            else
                QVERIFY2(connection.lastError().contains(errorPart, Qt::CaseInsensitive),
                         qPrintable(connection.lastError()));
            if (opens) {
                QSqlQuery query(connection.database());
                // A file that has just been created has no table yet, so the insert below would
                // fail for a reason unrelated to the access mode.
                if (!seeded)
                    QVERIFY(query.exec(QStringLiteral("CREATE TABLE Things (Name TEXT)")));
                QCOMPARE(query.exec(QStringLiteral("INSERT INTO Things VALUES ('second')")),
                         writes);
                if (!writes)
                    QVERIFY2(query.lastError().text().contains("readonly", Qt::CaseInsensitive),
                             qPrintable(query.lastError().text()));
                // Seeded and writable gives 'first' plus 'second', so 2. A new file holds just
                // 'second', so 1. A seeded read-only file keeps its single row, also 1.
                QCOMPARE(thingCount(connection), writes ? (seeded ? 2 : 1) : 1);
            }
        }
        if (!path.isEmpty())
            QCOMPARE(QFileInfo::exists(path), fileAfterwards);
    }

    // Both objects are given the same base name on purpose. Qt replaces an existing connection
    // when a name is added twice, so the class has to append something of its own after "Shared_"
    // to keep the pair apart.
    void twoConnectionsOnOneFileHaveTheirOwnNames()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.db");
        writeSeedFile(path);
        SqliteConnection writer(QStringLiteral("Shared"), path);
        SqliteConnection reader(QStringLiteral("Shared"), path, Access::ReadOnly);
        QVERIFY(writer.isOpen());
        QVERIFY(reader.isOpen());
        QVERIFY(writer.connectionName() != reader.connectionName());
        QVERIFY(writer.connectionName().startsWith("Shared_"));
        QVERIFY(reader.connectionName().startsWith("Shared_"));
        QCOMPARE(writer.database().connectionName(), writer.connectionName());
        QCOMPARE(reader.database().connectionName(), reader.connectionName());

        QSqlQuery insert(writer.database());
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO Things VALUES ('second')")));
        // The insert ran outside an explicit transaction, so SQLite committed it at once and the
        // second connection sees both rows.
        QCOMPARE(thingCount(reader), 2);
    }

    void destructorRemovesTheConnection_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("failed to open") << false;
    }

    void destructorRemovesTheConnection()
    {
        QFETCH(bool, opens);
        QTemporaryDir dir;
        // The "missing" folder is not created, which makes opening fail while the path itself is
        // well formed.
        const QString path = dir.filePath(opens ? "gone.db" : "missing/gone.db");
        auto connection = std::make_unique<SqliteConnection>(QStringLiteral("Gone"), path);
        QCOMPARE(connection->isOpen(), opens);
        const QString name = connection->connectionName();
        // The name is registered even when opening failed, so the destructor has something to
        // remove in both cases.
        QVERIFY(QSqlDatabase::connectionNames().contains(name));
        connection.reset();
        QVERIFY(!QSqlDatabase::connectionNames().contains(name));
        QVERIFY(!QSqlDatabase::contains(name));
    }

    void recordedErrorIsKept()
    {
        QTemporaryDir dir;
        SqliteConnection connection(QStringLiteral("Errors"), dir.filePath("e.db"));
        QVERIFY(connection.lastError().isEmpty());
        connection.setLastError(QStringLiteral("Ошибка записи"));
        QCOMPARE(connection.lastError(), QStringLiteral("Ошибка записи"));
        connection.clearLastError();
        QVERIFY(connection.lastError().isEmpty());
    }
};

OVRANT_TEST_MAIN(TestSqliteConnection)
#include "tst_sqlite_connection.moc"
