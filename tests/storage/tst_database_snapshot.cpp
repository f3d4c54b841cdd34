/*
 * Tests the checked copy of a SQLite database and the quick check that tells a damaged file from
 * one that cannot be opened. Sources are built in a temporary directory, either through a
 * connection or as raw bytes, then passed to the snapshot function, and the outcome, the detail
 * text and the remaining files are compared. A failed snapshot has to leave the directory listing
 * as it was.
 */
#include "storage/database_snapshot.h"
#include "storage/sqlite_connection.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace ovrant::storage;

namespace {

// Runs the statements one at a time, as the SQLite driver accepts a single statement per exec, and
// stops at the first failure.
bool run(SqliteConnection& connection, const QStringList& statements)
{
    for (const QString& statement : statements) {
        QSqlQuery query(connection.database());
        if (!query.exec(statement))
            return false;
    }
    return true;
}

// Returns -1 if the table cannot be read, which keeps a broken copy apart from an empty one with 0
// rows.
int rowCount(const QString& path)
{
    SqliteConnection connection(QStringLiteral("Count"), path, SqliteConnection::Access::ReadOnly);
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM T")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// True only if the file opened and took all the bytes; existing content is replaced.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestDatabaseSnapshot : public QObject {
    Q_OBJECT

private slots:
    void snapshotHoldsTransactionsStillInTheLog()
    {
        // Declared before the writer, so it is destroyed after it and the files are closed when
        // the directory is removed.
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("live.db"));
        SqliteConnection writer(QStringLiteral("Writer"), source);
        // Without checkpoints both rows stay in the log, so a plain copy of the main file would
        // lack them. The writer remains open during the snapshot.
        QVERIFY(run(writer,
                    {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0", "CREATE TABLE T(v)",
                     "INSERT INTO T VALUES(1)", "INSERT INTO T VALUES(2)"}));
        QVERIFY(QFile::exists(source + QStringLiteral("-wal")));
        const QString target = dir.filePath(QStringLiteral("copy.db"));
        QString detail;
        QCOMPARE(writeCheckedSnapshot(source, target, &detail), SnapshotOutcome::Written);
        QCOMPARE(rowCount(target), 2);
        QCOMPARE(quickCheckDatabase(target, &detail), DatabaseCheck::Passed);
        QCOMPARE(detail, QStringLiteral("ok"));
    }

    void failedSnapshotLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("source"); // empty: a good database
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<int>("outcome");
        // The length 16 is given explicitly to include the zero byte that ends the signature. With
        // the filler the file has 4096 bytes.
        QTest::newRow("no database") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'z')
                                     << false << int(SnapshotOutcome::CheckFailed);
        QTest::newRow("target exists")
            << QByteArray() << true << int(SnapshotOutcome::RenameFailed);
    }

    void failedSnapshotLeavesNothing()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, targetExists);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.db"));
        if (source.isEmpty()) {
            SqliteConnection connection(QStringLiteral("Source"), sourcePath);
            QVERIFY(run(connection, {"CREATE TABLE T(v)", "INSERT INTO T VALUES(1)"}));
        } else {
            QVERIFY(writeBytes(sourcePath, source));
        }
        const QString target = dir.filePath(QStringLiteral("target.db"));
        if (targetExists)
            QVERIFY(writeBytes(target, "older"));
        // Taken after the setup, so a temporary file or a new target left by the failed call would
        // show up as a difference.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        QString detail;
        QCOMPARE(int(writeCheckedSnapshot(sourcePath, target, &detail)), outcome);
        QVERIFY(!detail.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        // An existing target is not overwritten: it must still hold its old bytes.
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("older"));
        }
    }

    void checkTellsDamageFromAMissingFile()
    {
        QTemporaryDir dir;
        const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
        QVERIFY(writeBytes(garbage, QByteArray(8192, '\x42')));
        QString detail;
        QCOMPARE(quickCheckDatabase(garbage, &detail), DatabaseCheck::Failed);
        // A missing file is reported apart from a damaged one, and the check must not create it,
        // as a normal SQLite open would.
        QCOMPARE(quickCheckDatabase(dir.filePath(QStringLiteral("none.db")), &detail),
                 DatabaseCheck::CouldNotRun);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.db"))));
    }
};

OVRANT_TEST_MAIN(TestDatabaseSnapshot)
#include "tst_database_snapshot.moc"
