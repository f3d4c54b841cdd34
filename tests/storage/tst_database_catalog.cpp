/*
 * Checks where the known databases live and how an older reports database is brought to its
 * present place. Most tests build a legacy SQLite file whose first row holds a marker, run the
 * migration, then read the marker from the target to learn which file was used. Digests taken
 * before and after show that the source or an existing target kept its bytes, and a scan for
 * temporary names shows that nothing was left behind. The tests share real folders and an
 * environment variable, so init empties the folders and cleanup puts the variable back.
 */
#include "storage/app_paths.h"
#include "storage/database_catalog.h"
#include "test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using ovrant::storage::AppPaths;
using ovrant::storage::DatabaseCatalog;
using ovrant::storage::KnownDatabase;

namespace {

// A small reports file whose first row tells which legacy file it came from.
// With walOnly the rows stay in the write-ahead log of a writer that is still
// open; the caller removes the returned connection name when done.
QString makeLegacy(const QString& path, const QString& marker, bool walOnly = false)
{
    // SQLite does not create folders, so the one for the file has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A fresh UUID lets several of these connections exist side by side; reusing a name would
    // replace the earlier connection.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The handle and the query live in their own block because removeDatabase must not run
        // while either is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open())
            qWarning() << db.lastError().text();
        QSqlQuery query(db);
        // The journal mode cannot change to WAL inside a transaction, so this comes before BEGIN.
        // Setting the automatic checkpoint to 0 keeps a growing log from being written back to the
        // main file.
        if (walOnly) {
            query.exec("PRAGMA journal_mode = WAL");
            query.exec("PRAGMA wal_autocheckpoint = 0");
        }
        query.exec("BEGIN");
        query.exec("CREATE TABLE Reports (Marker TEXT)");
        // Inserted before the filler, so it has the lowest rowid, which is how markerOf finds it.
        query.prepare("INSERT INTO Reports(Marker) VALUES(?)");
        query.addBindValue(marker);
        if (!query.exec())
            qWarning() << query.lastError().text();
        // 200 rows of more than 200 characters come to over 40,000 bytes, so the table spans
        // several pages and a test can damage one beyond the first.
        for (int i = 0; i < 200; ++i)
            query.exec(QString("INSERT INTO Reports(Marker) VALUES('filler %1 %2')")
                           .arg(i)
                           .arg(QString(200, QChar('x'))));
        query.exec("COMMIT");
    }
    if (walOnly)
        return name; // still open: nothing is checkpointed into the main file
    // Drops the last reference and so closes the file, which the caller may then hash, damage or
    // copy.
    QSqlDatabase::removeDatabase(name);
    return QString();
}

// Returns an empty string if the file is missing, is no database or has no such table, so a
// comparison with a real marker fails in these cases.
QString markerOf(const QString& path)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString marker;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        // Read-only, so that looking for the marker neither creates a missing file nor changes an
        // existing one.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec("SELECT Marker FROM Reports ORDER BY rowid LIMIT 1") && query.next())
                marker = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return marker;
}

// Gives an empty array if the file cannot be opened, which never equals a real 32-byte hash.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Looks in the database folder itself and not below it. A missing folder gives an empty list.
QStringList temporaryFiles()
{
    QStringList found;
    QDirIterator it(AppPaths::databaseDirectory(), QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        // The second form covers companion files that SQLite names after the database, such as a
        // temporary file's -wal or -journal.
        if (file.endsWith(".tmp") || file.contains(".tmp-"))
            found << file;
    }
    return found;
}

// Empties the folder but keeps it. Leaving out the dot entries matters: with them the loop would
// remove the folder itself and its parent.
void clearTree(const QString& folder)
{
    QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(entry);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY in a helper marks the test as failed and returns from the helper alone; the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestDatabaseCatalog : public QObject {
    Q_OBJECT

private:
    // Value of LOCALAPPDATA before the test, held as raw bytes so that it can be put back
    // unchanged.
    QByteArray m_savedLocal;

    QString target() const { return DatabaseCatalog::path(ovrant::storage::ReportsDb); }
    // One of four places where a legacy file may lie. All four use the name driver_cards.db, so
    // the target differs from them in file name even within the database folder.
    QString inDownloadFolder() const { return AppPaths::downloadDirectory() + "/driver_cards.db"; }
    QString inSpelledData() const { return AppPaths::programDirectory() + "/Data/driver_cards.db"; }
    QString inDatabaseFolder() const { return AppPaths::database("driver_cards.db"); }
    QString inProgramFolder() const { return AppPaths::programDirectory() + "/driver_cards.db"; }

private slots:
    void init()
    {
        // Saved before the test body can change the variable. Both folder trees are emptied
        // because a leftover target would turn the next migration into a no-op.
        m_savedLocal = qgetenv("LOCALAPPDATA");
        clearTree(AppPaths::root());
        clearTree(AppPaths::programDirectory());
    }

    // Qt Test calls this after a failed test as well, so the emptied variable in the path test
    // cannot reach later ones.
    void cleanup() { qputenv("LOCALAPPDATA", m_savedLocal); }

    void fileNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        // The kinds are plain numbers here so that 8 and -1, just outside the valid range 0 to 7,
        // can be tried too. Both must give an empty name.
        QTest::newRow("0") << 0 << "SettingsDB.db";
        QTest::newRow("1") << 1 << "MasterDB.db";
        QTest::newRow("2") << 2 << "CustomersDB.db";
        QTest::newRow("3") << 3 << "VehicleDB.db";
        QTest::newRow("4") << 4 << "CalibrationDB.db";
        QTest::newRow("5") << 5 << "CertificateDB.db";
        QTest::newRow("6") << 6 << "driver_cards.db";
        QTest::newRow("7") << 7 << "ReportsDB.db";
        QTest::newRow("8") << 8 << "";
        QTest::newRow("-1") << -1 << "";
    }

    void fileNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QCOMPARE(DatabaseCatalog::fileName(static_cast<KnownDatabase>(kind)), name);
    }

    void paths()
    {
        QCOMPARE(DatabaseCatalog::path(ovrant::storage::SettingsDb),
                 AppPaths::databaseDirectory() + "/SettingsDB.db");
        QCOMPARE(DatabaseCatalog::path(ovrant::storage::CertificateDb),
                 AppPaths::database("CertificateDB.db"));
        QCOMPARE(DatabaseCatalog::path(ovrant::storage::DriverCardsDb),
                 AppPaths::runtimeData() + "/driver_cards.db");
        QCOMPARE(target(),
                 QDir::cleanPath(QString::fromUtf8(m_savedLocal)) + "/Ovrant/Data/DB/ReportsDB.db");
        QCOMPARE(target(), AppPaths::database("ReportsDB.db"));

        // With the variable empty the root must come from elsewhere. The path is asked for again
        // after the change, so a result remembered from the earlier calls would fail the last
        // check.
        qputenv("LOCALAPPDATA", QByteArray());
        QCOMPARE(target(), AppPaths::database("ReportsDB.db"));
        QVERIFY(!target().contains(QString::fromUtf8(m_savedLocal)));
    }

    void existingTargetIsKeptAndLegacyIgnored()
    {
        makeLegacy(target(), "current");
        makeLegacy(inDownloadFolder(), "legacy");
        const QByteArray before = digest(target());
        const QByteArray legacy = digest(inDownloadFolder());
        // Filled in beforehand to show that success leaves the caller's text alone rather than
        // clearing it.
        QString error = "untouched";
        QVERIFY(DatabaseCatalog::prepareReportsDatabase(&error));
        QCOMPARE(error, QString("untouched"));
        QCOMPARE(digest(target()), before);
        QCOMPARE(digest(inDownloadFolder()), legacy);
        QCOMPARE(markerOf(target()), QString("current"));
    }

    void folderOfTheTargetNameCountsAsExisting()
    {
        // Creates a folder where the database file belongs. It counts as an existing target, so
        // the call succeeds without copying the legacy file or replacing the folder.
        QVERIFY(QDir().mkpath(target()));
        makeLegacy(inDownloadFolder(), "legacy");
        QVERIFY(DatabaseCatalog::prepareReportsDatabase(nullptr));
        QVERIFY(QFileInfo(target()).isDir());
    }

    void withoutLegacyOnlyTheFolderIsMade()
    {
        // Holds only because init has emptied the tree; without it the later check could pass on
        // an old folder.
        QVERIFY(!QDir(AppPaths::databaseDirectory()).exists());
        QString error;
        QVERIFY(DatabaseCatalog::prepareReportsDatabase(&error));
        QVERIFY(QDir(AppPaths::databaseDirectory()).exists());
        // With nothing to migrate the call succeeds but creates no empty database file.
        QVERIFY(!QFileInfo::exists(target()));
        QVERIFY(error.isEmpty());
    }

    void folderThatCannotBeMadeIsReported()
    {
        // A file where the database folder should be.
        writeBytes(AppPaths::databaseDirectory(), "not a folder");
        QString error;
        QVERIFY(!DatabaseCatalog::prepareReportsDatabase(&error));
        QCOMPARE(error, QString("Не удалось создать каталог базы отчётов: %1")
                            .arg(AppPaths::databaseDirectory()));
        // The error pointer may be null on the failing path as well.
        QVERIFY(!DatabaseCatalog::prepareReportsDatabase(nullptr));
    }

    void legacyFileInEachSearchedFolder_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("download folder DATA") << 0;
        QTest::newRow("folder spelled Data") << 1;
        QTest::newRow("database folder") << 2;
        QTest::newRow("program folder") << 3;
    }

    void legacyFileInEachSearchedFolder()
    {
        QFETCH(int, where);
        // The list order has to match the row numbers of the data slot, since the number is used
        // as the index.
        const QString legacy = QStringList{inDownloadFolder(), inSpelledData(), inDatabaseFolder(),
                                           inProgramFolder()}[where];
        makeLegacy(legacy, "from folder " + QString::number(where));
        const QByteArray before = digest(legacy);
        QString error;
        QVERIFY2(DatabaseCatalog::prepareReportsDatabase(&error), qPrintable(error));
        QCOMPARE(markerOf(target()), "from folder " + QString::number(where));
        // The migration copies and does not move: the legacy file stays where it was, byte for
        // byte.
        QCOMPARE(digest(legacy), before);
        QVERIFY(QFileInfo::exists(legacy));
        QCOMPARE(temporaryFiles(), QStringList());
        // Done once: a second call keeps the target as it is.
        const QByteArray migrated = digest(target());
        // The legacy file is still there, so only the existing target stops a second copy.
        QVERIFY(DatabaseCatalog::prepareReportsDatabase(&error));
        QCOMPARE(digest(target()), migrated);
    }

    void firstFolderWins()
    {
        makeLegacy(inDatabaseFolder(), "database folder");
        makeLegacy(inProgramFolder(), "program folder");
        // The expected winner is written last, so neither age nor order of creation explains the
        // result, only the order of the search.
        makeLegacy(inDownloadFolder(), "download folder");
        QVERIFY(DatabaseCatalog::prepareReportsDatabase(nullptr));
        QCOMPARE(markerOf(target()), QString("download folder"));
    }

    void corruptLegacy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << QByteArray("this is no database at all\n").repeated(300);
        // The literal has 15 characters and the added zero byte makes the 16-byte SQLite
        // signature. With 4080 more bytes the file is 4096 long and looks like a database only at
        // its start.
        QByteArray header("SQLite format 3");
        header.append('\0');
        header.append(QByteArray(4080, '\x5a'));
        QTest::newRow("header and garbage") << header;
        QTest::newRow("damaged pages") << QByteArray(); // built in the test
    }

    void corruptLegacy()
    {
        QFETCH(QByteArray, content);
        const QString legacy = inDownloadFolder();
        // Empty content stands for the third case, which needs a real database to damage.
        if (content.isEmpty()) {
            makeLegacy(legacy, "damaged");
            QFile file(legacy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() >= 3 * 4096);
            // The first page holds the schema and stays readable. The 2000 bytes from offset 4104
            // to 6103 all fall into the second page, so the file opens but its table is broken.
            file.seek(4096 + 8); // inside the table's pages
            file.write(QByteArray(2000, '\xff'));
        } else {
            writeBytes(legacy, content);
        }
        // A good file in another searched folder. A damaged first find must end the migration with
        // an error, not make it fall back to this one.
        makeLegacy(inDatabaseFolder(), "must not be tried");
        const QByteArray before = digest(legacy);

        QString error;
        QVERIFY(!DatabaseCatalog::prepareReportsDatabase(&error));
        // The message names the legacy file, not the temporary copy, which no longer exists by
        // then.
        QCOMPARE(error,
                 QString("Копия прежней базы отчётов не прошла проверку SQLite: %1").arg(legacy));
        QVERIFY(!QFileInfo::exists(target()));
        QCOMPARE(temporaryFiles(), QStringList());
        QCOMPARE(digest(legacy), before);
        QVERIFY(QFileInfo::exists(inDatabaseFolder()));
    }

    void legacyThatFailsItsOwnCheckIsNotMigrated()
    {
        // A copy is rebuilt from the live tables only, so it passes its check
        // although the legacy file is damaged: here its list of free pages is
        // lost, which only a check of the legacy file itself can see.
        const QString legacy = inDownloadFolder();
        QDir().mkpath(QFileInfo(legacy).absolutePath());
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(legacy);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE Reports (Marker TEXT)"));
            QVERIFY(query.exec("INSERT INTO Reports(Marker) VALUES('kept')"));
            // A hundred rows of 500 characters fill about a dozen pages. Dropping the table puts
            // them on the free list, as SQLite does not shrink the file by default.
            QVERIFY(query.exec("CREATE TABLE Scratch (Payload TEXT)"));
            QVERIFY(query.exec("BEGIN"));
            for (int i = 0; i < 100; ++i)
                QVERIFY(query.exec(
                    QString("INSERT INTO Scratch VALUES('%1')").arg(QString(500, QChar('z')))));
            QVERIFY(query.exec("COMMIT"));
            QVERIFY(query.exec("DROP TABLE Scratch"));
        }
        // The connection is closed before the bytes are patched, so that it can neither hold
        // cached pages nor write over the change.
        QSqlDatabase::removeDatabase(name);
        {
            QFile file(legacy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(32)); // first free-list trunk page and free-page count
            // Zeros in both four-byte fields claim that there are no free pages. The dropped pages
            // are then neither in use nor listed, while the rows of Reports can still be read.
            file.write(QByteArray(8, '\0'));
        }
        const QByteArray before = digest(legacy);

        QString error;
        QVERIFY(!DatabaseCatalog::prepareReportsDatabase(&error));
        QCOMPARE(error,
                 QString("Копия прежней базы отчётов не прошла проверку SQLite: %1").arg(legacy));
        QVERIFY(!QFileInfo::exists(target()));
        QCOMPARE(temporaryFiles(), QStringList());
        QCOMPARE(digest(legacy), before);
    }

    void rowsStillInTheWriteAheadLogAreMigrated()
    {
        const QString legacy = inDownloadFolder();
        const QString writer = makeLegacy(legacy, "only in the log", true);
        // Proves the setup: without a filled log the test would pass even if the migration read
        // the main file alone.
        QVERIFY(QFileInfo(legacy + "-wal").size() > 0);
        QString error;
        // The result is kept in a variable because a failing QVERIFY2 returns at once, and the
        // writer's connection has to be removed first.
        const bool ok = DatabaseCatalog::prepareReportsDatabase(&error);
        QSqlDatabase::removeDatabase(writer);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(markerOf(target()), QString("only in the log"));
        QCOMPARE(temporaryFiles(), QStringList());
    }

    void rowsOfAClosedWalFileWithLeftoverLogAreMigrated()
    {
        // A writer that died: the main file and its log lie side by side.
        const QString scratch = AppPaths::programDirectory() + "/scratch/source.db";
        const QString writer = makeLegacy(scratch, "left in the log", true);
        const QString legacy = inDownloadFolder();
        // QFile::copy does not create the destination folder.
        QDir().mkpath(AppPaths::downloadDirectory());
        QVERIFY(QFile::copy(scratch, legacy));
        // Both files are copied while the writer is still open. Closing the last connection would
        // write the log back into the main file and delete it, leaving no leftover log to test.
        QVERIFY(QFile::copy(scratch + "-wal", legacy + "-wal"));
        QSqlDatabase::removeDatabase(writer);
        const QByteArray mainFile = digest(legacy);

        QString error;
        QVERIFY2(DatabaseCatalog::prepareReportsDatabase(&error), qPrintable(error));
        QCOMPARE(markerOf(target()), QString("left in the log"));
        // Only the main file is compared; what happens to the log beside it is left open.
        QCOMPARE(digest(legacy), mainFile);
    }

    void migrateDirectly()
    {
        const QString legacy = inProgramFolder();
        // Neither folder on this path exists yet, so the migration has to create both before it
        // can write.
        const QString elsewhere = AppPaths::programDirectory() + "/out/deeper/Reports.db";
        // Nothing to migrate.
        QVERIFY(DatabaseCatalog::migrateReportsDatabase(legacy, elsewhere, nullptr));
        QVERIFY(!QFileInfo::exists(elsewhere));
        // A folder given as the legacy path is nothing to migrate either.
        QVERIFY(DatabaseCatalog::migrateReportsDatabase(AppPaths::programDirectory(), elsewhere,
                                                        nullptr));
        QVERIFY(!QFileInfo::exists(elsewhere));

        makeLegacy(legacy, "direct");
        QString error;
        QVERIFY2(DatabaseCatalog::migrateReportsDatabase(legacy, elsewhere, &error),
                 qPrintable(error));
        QCOMPARE(markerOf(elsewhere), QString("direct"));
        // An existing target is kept.
        makeLegacy(inDownloadFolder(), "other");
        // Reports success although it copies nothing, and the marker shows that the first
        // migration's content remains.
        QVERIFY(DatabaseCatalog::migrateReportsDatabase(inDownloadFolder(), elsewhere, &error));
        QCOMPARE(markerOf(elsewhere), QString("direct"));
    }
};

OVRANT_TEST_MAIN(TestDatabaseCatalog)
#include "tst_database_catalog.moc"
