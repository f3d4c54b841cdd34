/*
 * Runs whole exports and imports between two separate profiles, A and B, and checks the result
 * record, the stored data and the files left on disk. activate() selects the profile that the
 * repositories, the storage paths and SynchronizationManager work on, so the active profile must
 * be switched before the other side is filled or inspected. Packages come from a real export or
 * are put together with packageWith() when an entry must be hostile, damaged or unknown.
 * Repositories are mostly opened in inner blocks, so that they are closed before a database file
 * is read, exported or merged.
 */
#include "file_size_limit.h"
#include "import_fixtures.h"
#include "sync_fixtures.h"
#include "sync_profile.h"
#include "test_main.h"

#include "ddd/ddd_report.h"
#include "reports/ddd_repository.h"
#include "storage/app_paths.h"
#include "storage/certificate_xml_storage.h"
#include "storage/customer_master_repositories.h"
#include "storage/database_catalog.h"
#include "storage/settings_repository.h"
#include "sync/sync_package.h"
#include "sync/synchronization_manager.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using namespace ovrant;
using namespace ovrant::sync;
using namespace ovrant::test::sync;

namespace {

using Profile = ovrant::test::SyncProfile;

// The fingerprint is the last character of the number repeated 64 times: "E00000000T000001" gives
// 64 times "1". Reports that must count as different therefore need numbers with different last
// characters, and the number must not be empty.
ddd::DddReport cardReport(const QString& number)
{
    ddd::DddReport report;
    report.fileType = ddd::DddFileType::DriverCard;
    report.filePath = QStringLiteral("/data/%1.ddd").arg(number);
    report.fileName = number + QStringLiteral(".ddd");
    report.sourceFingerprint = QString(64, number.back());
    report.cardNumber = number;
    report.driverName = QStringLiteral("DRIVER %1").arg(number);
    report.events = {QVariantMap{{"eventType", "Превышение скорости"},
                                 {"eventBeginTime", "01.01.2023 10:00:00"}}};
    return report;
}

// Opens a repository of the active profile, which also creates the reports database if it is not
// there yet. Tests rely on this, and where the database must be absent before an import they must
// not call it.
int reportCount()
{
    reports::DddRepository repository;
    return int(repository.listReports().size());
}

// Folders left below the sync folder by an export or import. Packages there are plain files and do
// not appear, so the list is expected to be empty after success and after failure.
QStringList scratchFolders()
{
    return QDir(SynchronizationManager::syncDirectory())
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The entry paths of a package, in file order.
QStringList packagePaths(const QString& package)
{
    QList<PackageEntry> entries;
    QString error;
    if (!readPackage(package, &entries, &error))
        return {QStringLiteral("unreadable: ") + error};
    QStringList paths;
    for (const PackageEntry& entry : entries)
        paths << entry.path;
    return paths;
}

} // namespace

class TestSynchronizationManager : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test and before each row of a data-driven test, so no row sees
    // what an earlier one stored. It activates neither profile: the tests choose one themselves.
    void init()
    {
        m_a = std::make_unique<Profile>();
        m_b = std::make_unique<Profile>();
    }

    void roundTripCarriesReportsDirectoriesAndFiles();
    void refusedPathsChangeNothing_data();
    void refusedPathsChangeNothing();
    void passedOverEntriesAreNotWritten_data();
    void passedOverEntriesAreNotWritten();
    void legacyReportsFileNeverTravels();
    void legacyReportsAreMigratedBeforeTheMerge();
    void certificateLedgerIsMerged();
    void workshopNameOfTheEditingSideWins();
    void newDatabaseWithCodeIsRefused_data();
    void newDatabaseWithCodeIsRefused();
    void failingMergeStopsTheImport();
    void exportDuringAWriteTransactionIsConsistent();
    void defaultNameAndEmptyExport();
    void packageListIsNewestFirst();
    void exportTakesRegularFilesOnly();
    void exportRefusesAnUnreadableDatabase();
    void exportRefusesADatabaseItMayNotOpen();
    void importStopsBeforeTheMerge_data();
    void importStopsBeforeTheMerge();
    void backupThatCannotBeMadeSaysWhy();

private:
    std::unique_ptr<Profile> m_a;
    std::unique_ptr<Profile> m_b;
    // Used by the certificate test only. The other tests keep their error text in a local
    // variable.
    QString m_error;
};

// Goes through the normal case: A exports, B imports, and B imports the same package again. The
// second import is what shows that merging can be repeated without adding anything.
void TestSynchronizationManager::roundTripCarriesReportsDirectoriesAndFiles()
{
    m_a->activate();
    {
        reports::DddRepository repository;
        QVERIFY2(repository.save(cardReport(QStringLiteral("E00000000T000001"))) > 0,
                 qPrintable(repository.lastError()));
        storage::MasterRepository masters;
        QVERIFY(masters.addMaster(QStringLiteral("Петров П.П.")) > 0);
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "А", "String"));
    }
    // The download folder travels as "files/DATA/", while Documents keeps its own name below
    // "files/". The subfolder shows that the path below the area is preserved.
    QVERIFY(writeFile(storage::AppPaths::downloadDirectory() + "/sub/card.ddd", "card bytes"));
    QVERIFY(writeFile(storage::AppPaths::data() + "/Documents/act.pdf", "%PDF"));
    const QString package = m_a->local() + QStringLiteral("/a.osync");
    const SyncResult exported = SynchronizationManager::exportPackage(package);
    QVERIFY2(exported.ok, qPrintable(exported.message));
    QCOMPARE(exported.packagePath, QFileInfo(package).absoluteFilePath());
    QCOMPARE(exported.message, QStringLiteral("Пакет создан: %1").arg(exported.packagePath));
    const QStringList paths = packagePaths(package);
    QCOMPARE(exported.files, int(paths.size()));
    // The reports database is ReportsDB.db on disk but travels under the name driver_cards.db.
    // Packages must keep that name, and the local file must not appear under its own.
    QVERIFY2(paths.contains("db/driver_cards.db"), qPrintable(paths.join(' ')));
    QVERIFY(!paths.contains("db/ReportsDB.db"));
    QVERIFY(paths.contains("files/DATA/sub/card.ddd"));
    QVERIFY(paths.contains("files/Documents/act.pdf"));

    m_b->activate();
    // Besides showing that B starts empty, this creates B's reports database, which is why the
    // backup of the first import can contain ReportsDB.db further down.
    QCOMPARE(reportCount(), 0);
    const SyncResult imported = SynchronizationManager::importPackage(package);
    QVERIFY2(imported.ok, qPrintable(imported.message));
    QVERIFY(imported.records > 0);
    // Only card.ddd and act.pdf count as files. What comes from the databases is counted in
    // records. The export count differs: it includes the database entries.
    QCOMPARE(imported.files, 2);
    QCOMPARE(imported.message,
             QStringLiteral("Синхронизация завершена. Добавлено записей: %1, файлов: 2.")
                 .arg(imported.records));
    QCOMPARE(reportCount(), 1);
    {
        storage::MasterRepository masters;
        QCOMPARE(masters.allMasters().size(), 1);
    }
    QCOMPARE(readFile(storage::AppPaths::downloadDirectory() + "/sub/card.ddd"),
             QByteArray("card bytes"));
    QVERIFY(scratchFolders().isEmpty());

    // Again: nothing has changed, so nothing counts and nothing is added
    // twice; the first import's backup stays beside the second's.
    const SyncResult again = SynchronizationManager::importPackage(package);
    QVERIFY2(again.ok, qPrintable(again.message));
    QCOMPARE(again.records, 0);
    QCOMPARE(again.files, 0);
    QCOMPARE(reportCount(), 1);
    const QStringList backups =
        QDir(storage::AppPaths::data() + "/Backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(backups.size(), 2);
    // Within one second the later backup takes the next free suffix.
    const QRegularExpression backupName("^Sync_\\d{8}_\\d{6}(_\\d+)?$");
    for (const QString& backup : backups)
        QVERIFY2(backupName.match(backup).hasMatch(), qPrintable(backup));
    // "Sync_", eight date digits, "_" and six time digits make 5 + 8 + 1 + 6 = 20 characters, so
    // equal beginnings mean that both backups were made in the same second.
    if (backups.first().left(20) == backups.last().left(20))
        QVERIFY(backups.contains(backups.first().left(20) + "_2"));
    int withSettings = 0;
    for (const QString& backup : backups) {
        const QString root = storage::AppPaths::data() + "/Backups/" + backup + "/db/";
        // The backup uses the local file name, not the one used inside packages.
        QVERIFY2(QFile::exists(root + "ReportsDB.db"), qPrintable(backup));
        QVERIFY(!QFile::exists(root + "driver_cards.db"));
        withSettings += QFile::exists(root + "SettingsDB.db") ? 1 : 0;
    }
    // Only the second import found a settings file to back up: the first made it.
    QCOMPARE(withSettings, 1);
    QVERIFY(scratchFolders().isEmpty());
}

// Paths that must make the whole import fail, in contrast to the table further down, whose entries
// are skipped while the import succeeds.
void TestSynchronizationManager::refusedPathsChangeNothing_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("prepare"); // "link" or "folder"
    QTest::newRow("two dots") << "files/XML/a/../../x"
                              << "";
    QTest::newRow("leading slash") << "/files/DATA/x.ddd"
                                   << "";
    QTest::newRow("leading backslash") << "\\files\\DATA\\x.ddd"
                                       << "";
    // The text of this path is harmless. Only the link that the test creates at DATA/out makes it
    // leave the data folder, so checking the string is not enough.
    QTest::newRow("link under DATA leading out") << "files/DATA/out/x.ddd"
                                                 << "link";
    QTest::newRow("destination is a folder") << "files/DATA/folder.ddd"
                                             << "folder";
    // The drive name stands in the middle of the path, so a check of the beginning alone would let
    // it through.
    QTest::newRow("drive name") << "files/Documents/C:/x"
                                << "";
}

// The package starts with a valid database and ends with the bad path. The import must therefore
// check all paths before it acts on the first entry, otherwise something would already have
// changed when the bad one is reached.
void TestSynchronizationManager::refusedPathsChangeNothing()
{
    QFETCH(QString, entry);
    QFETCH(QString, prepare);
    m_a->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "А", "String"));
    }
    QTemporaryDir outside;
    if (prepare == "link") {
        QVERIFY(QFile::link(outside.path(), storage::AppPaths::downloadDirectory() + "/out"));
    } else if (prepare == "folder") {
        QVERIFY(QDir().mkpath(storage::AppPaths::downloadDirectory() + "/folder.ddd"));
    }
    const QString package = packageWith(
        m_b->local(), {{"db/SettingsDB.db", readFile(storage::AppPaths::database("SettingsDB.db"))},
                       {entry, QByteArray("payload")}});
    // A backup would add files to the profile and so change this map. The comparison below thus
    // also requires that the refusal comes before the backup.
    const QMap<QString, QByteArray> before = profileHashes(*m_a);
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Пакет содержит повреждённый путь."));
    QCOMPARE(profileHashes(*m_a), before);
    QVERIFY(QDir(outside.path()).isEmpty());
}

// Entries with well-formed paths that belong to no area or database the import takes. Area names
// are case-sensitive: "files/data/" is not "files/DATA/".
void TestSynchronizationManager::passedOverEntriesAreNotWritten_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("wouldLand"); // below the data folder (the first may exist)
    QTest::newRow("database folder") << "files/DB/SettingsDB.db"
                                     << "DB/SettingsDB.db";
    QTest::newRow("updates folder") << "files/Updates/x"
                                    << "Updates/x";
    QTest::newRow("small-letter area") << "files/data/x"
                                       << "data/x";
    QTest::newRow("unknown database") << "db/Other.db"
                                      << "Other.db";
}

void TestSynchronizationManager::passedOverEntriesAreNotWritten()
{
    QFETCH(QString, entry);
    QFETCH(QString, wouldLand);
    m_a->activate();
    {
        // Opening the repository gives the profile a settings database, so there is a real file
        // for the unknown entries to endanger and for the hashes to protect.
        storage::SettingsRepository settings;
        QVERIFY(settings.isOpen());
    }
    const QString package = packageWith(m_b->local(), {{entry, QByteArray("foreign bytes")}});
    const QMap<QString, QByteArray> before = profileHashes(*m_a);
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.records, 0);
    QCOMPARE(result.files, 0);
    const QMap<QString, QByteArray> after = profileHashes(*m_a);
    // A file that had vanished would give an empty value here and fail as well, so this covers
    // deletion as much as change.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    QVERIFY(readFile(storage::AppPaths::data() + "/" + wouldLand) != "foreign bytes");
    // The import did run, so new files are allowed, but only the ones below the backup folder.
    for (const QString& path : after.keys()) {
        if (!before.contains(path))
            QVERIFY2(path.contains("/Backups/"), qPrintable(path));
    }
}

// The old reports file lies in the download folder, whose contents are exported. It and its SQLite
// side files must be left out on both ways: by the export, and by an import of a package that has
// them anyway.
void TestSynchronizationManager::legacyReportsFileNeverTravels()
{
    m_a->activate();
    {
        reports::DddRepository repository;
        QVERIFY(repository.save(cardReport(QStringLiteral("E00000000T000002"))) > 0);
    }
    const QString legacy = storage::DatabaseCatalog::path(storage::DriverCardsDb);
    QVERIFY(runScript(legacy, {"CREATE TABLE DriverCardReports(ReportId INTEGER PRIMARY KEY, "
                               "CardNumber TEXT)",
                               "INSERT INTO DriverCardReports VALUES(1, 'OLD')"}));
    QVERIFY(writeFile(legacy + "-journal", "side"));
    // An ordinary file next to the old one. Finding it in the package shows that the folder was
    // exported and that the old file was left out on purpose.
    QVERIFY(writeFile(storage::AppPaths::downloadDirectory() + "/x.ddd", "x"));
    const QString package = m_a->local() + "/a.osync";
    QVERIFY(SynchronizationManager::exportPackage(package).ok);
    QList<PackageEntry> entries;
    QString error;
    QVERIFY(readPackage(package, &entries, &error));
    QStringList paths;
    for (const PackageEntry& entry : entries)
        paths << entry.path;
    QVERIFY(paths.contains("files/DATA/x.ddd"));
    QVERIFY2(!paths.contains("files/DATA/driver_cards.db"), qPrintable(paths.join(' ')));
    QVERIFY(!paths.contains("files/DATA/driver_cards.db-journal"));

    // A package from elsewhere that does carry them leaves the local legacy
    // file alone and merges its reports into the reports database.
    entries.append({"files/DATA/driver_cards.db", QByteArray("foreign legacy bytes")});
    entries.append({"files/DATA/driver_cards.db-wal", QByteArray("foreign log")});
    const QString crafted = packageWith(m_a->local(), entries);
    m_b->activate();
    QCOMPARE(reportCount(), 0); // the reports database exists before the legacy file
    const QString localLegacy = storage::DatabaseCatalog::path(storage::DriverCardsDb);
    QVERIFY(runScript(localLegacy, {"CREATE TABLE T(v)"}));
    const QByteArray legacyBefore = sha256(localLegacy);
    const SyncResult result = SynchronizationManager::importPackage(crafted);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(sha256(localLegacy), legacyBefore);
    QVERIFY(!QFile::exists(localLegacy + "-wal"));
    // The one report came through the entry "db/driver_cards.db", which the crafted package still
    // carries from A's export.
    QCOMPARE(reportCount(), 1);
}

// When only the old reports file exists, its reports must be brought into the new database before
// the package is merged. If the merge created the new database first, the local reports would be
// lost from view.
void TestSynchronizationManager::legacyReportsAreMigratedBeforeTheMerge()
{
    m_a->activate();
    QByteArray legacyBytes;
    {
        reports::DddRepository repository;
        const qint64 old = repository.save(cardReport(QStringLiteral("E00000000T000003")));
        QVERIFY(old > 0);
        // A copy of the database is taken while it holds only report 3. That report is then
        // removed and report 4 saved, so the copy and the later package have no report in common.
        // The repository is still open here, so the saved row must already be in the main file.
        legacyBytes = readFile(storage::DatabaseCatalog::path(storage::ReportsDb));
        QVERIFY(repository.remove(old, ddd::DddFileType::DriverCard));
        QVERIFY(repository.save(cardReport(QStringLiteral("E00000000T000004"))) > 0);
    }
    const QString package = m_a->local() + "/a.osync";
    QVERIFY(SynchronizationManager::exportPackage(package).ok);

    // B has only the legacy file, with a report the package does not carry.
    m_b->activate();
    QVERIFY(writeFile(storage::DatabaseCatalog::path(storage::DriverCardsDb), legacyBytes));
    // The count of B is not taken before the import, because reportCount() would create the
    // reports database and the case under test would be gone.
    QVERIFY(!QFile::exists(storage::DatabaseCatalog::path(storage::ReportsDb)));
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    // Report 3 comes from the old file and report 4 from the package. A count of 1 would mean that
    // one of the two sources was dropped.
    QCOMPARE(reportCount(), 2);
}

// The ledger holds one "checksum|file name" line per certificate. It is merged line by line and
// not replaced like a plain file, because replacing it would drop the lines of local certificates.
void TestSynchronizationManager::certificateLedgerIsMerged()
{
    m_a->activate();
    storage::CertificateXmlStorage archive;
    QVariantMap fields;
    for (const QString& name : storage::CertificateXmlStorage::fieldNames())
        fields.insert(name, name + "-1");
    QString checksum;
    const QString first = archive.saveCertificate(fields, &checksum, &m_error);
    QVERIFY2(!first.isEmpty(), qPrintable(m_error));
    // One changed field is enough to get a second certificate with a file and a ledger line of its
    // own.
    fields.insert("TachographSerialNumber", "SECOND");
    QVERIFY(!archive.saveCertificate(fields, &checksum, &m_error).isEmpty());
    const QString ledger = archive.checksumsPath();
    const QByteArray local = readFile(ledger);
    // trimmed() removes the last line break, which would otherwise add an empty third element to
    // the split.
    const QList<QByteArray> localLines = local.trimmed().split('\n');
    QCOMPARE(localLines.size(), 2);

    // Only the line of the certificate that arrives with it is taken; the
    // line for a local certificate and the one for no file are not.
    const QByteArray incoming = "CCCC|other.xml\r\nDDDD|" + QFileInfo(first).fileName().toUtf8() +
                                "\nEEEE|absent.xml\n" + localLines.first() + "\n";
    const QString package = packageWith(
        m_b->local(), {{"files/XML/checksums.txt", incoming}, {"files/XML/other.xml", "<other/>"}});
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    // Both entries count: the new other.xml and the ledger that gained a line.
    QCOMPARE(result.files, 2);
    // The local text stays byte for byte in front, and the taken line ends in a plain line feed
    // although it arrived with CR LF.
    QCOMPARE(readFile(ledger), local + "CCCC|other.xml\n");
    // Had the line with "DDDD" been taken for the first certificate, its stored checksum would no
    // longer match the file.
    QVERIFY2(archive.verifyCertificateIntegrity(first, &m_error), qPrintable(m_error));

    // The same package again must not append the line a second time, and a ledger without a new
    // line does not count as a file.
    const SyncResult again = SynchronizationManager::importPackage(package);
    QVERIFY(again.ok);
    QCOMPARE(again.files, 0);
    QCOMPARE(readFile(ledger), local + "CCCC|other.xml\n");
}

// A's name was really entered, while B only has the settings a new database starts with. The
// entered name must win in both directions, even though B's database is the younger one.
void TestSynchronizationManager::workshopNameOfTheEditingSideWins()
{
    m_a->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "Мастерская А", "String"));
    }
    const QString packageA = m_a->local() + "/a.osync";
    QVERIFY(SynchronizationManager::exportPackage(packageA).ok);

    // B is set up after A saved its name, with nothing written.
    m_b->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.isOpen());
    }
    const QString packageB = m_b->local() + "/b.osync";
    // This must come before B imports A's package. Afterwards B would hold A's name, and the way
    // back to A would prove nothing.
    QVERIFY(SynchronizationManager::exportPackage(packageB).ok);
    QVERIFY(SynchronizationManager::importPackage(packageA).ok);
    {
        storage::SettingsRepository settings;
        QCOMPARE(settings.value("WORKSHOP", "name"), QString("Мастерская А"));
    }

    m_a->activate();
    QVERIFY(SynchronizationManager::importPackage(packageB).ok);
    // Opened only after the import, so the value is read from the merged database.
    storage::SettingsRepository settings;
    QCOMPARE(settings.value("WORKSHOP", "name"), QString("Мастерская А"));
}

// Both objects are SQL that SQLite would run later on its own account: the trigger here empties
// the table after an insert, and the view runs its query when it is read.
void TestSynchronizationManager::newDatabaseWithCodeIsRefused_data()
{
    QTest::addColumn<QString>("object");
    QTest::newRow("trigger") << "CREATE TRIGGER t AFTER INSERT ON Calibrations BEGIN DELETE FROM "
                                "Calibrations; END";
    QTest::newRow("view") << "CREATE VIEW v AS SELECT * FROM Calibrations";
}

// A has no CalibrationDB.db, so there is nothing to merge into and the incoming file would be
// installed as a new database. Its schema must be checked before that, and after the refusal
// neither the database nor a scratch folder may remain.
void TestSynchronizationManager::newDatabaseWithCodeIsRefused()
{
    QFETCH(QString, object);
    m_a->activate();
    const QString package = packageWith(
        m_b->local(),
        {{"db/CalibrationDB.db",
          databaseBytes({"CREATE TABLE Calibrations(Id INTEGER PRIMARY KEY, Vin TEXT)", object})}});
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith("Ошибка объединения CalibrationDB.db: "),
             qPrintable(result.message));
    QVERIFY(!QFile::exists(storage::AppPaths::database("CalibrationDB.db")));
    QVERIFY(scratchFolders().isEmpty());
}

// The package has a valid database before the corrupt one, another valid one after it and a plain
// file at the end. None of the four may have an effect on B.
void TestSynchronizationManager::failingMergeStopsTheImport()
{
    m_a->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "city", "Казань", "String"));
    }
    const QByteArray settingsBytes = readFile(storage::AppPaths::database("SettingsDB.db"));
    m_b->activate();
    {
        storage::SettingsRepository settings;
        storage::MasterRepository masters;
        storage::CustomerRepository customers;
        QVERIFY(masters.addMaster("Местный") > 0);
        QVERIFY(customers.addCustomer("Клиент", "", "") > 0);
    }
    const QString masters = storage::AppPaths::database("MasterDB.db");
    const QString customers = storage::AppPaths::database("CustomersDB.db");
    const QByteArray mastersBefore = sha256(masters);
    const QByteArray customersBefore = sha256(customers);
    QByteArray corrupt = readFile(masters);
    // The first 100 bytes are the SQLite file header and stay intact, so the file still looks like
    // a database. The 3000 bytes after it, where the content of the first page starts, are
    // overwritten with the same number of bytes.
    corrupt.replace(100, 3000, QByteArray(3000, '\x7f'));
    const QString package = packageWith(
        m_a->local(),
        {{"db/SettingsDB.db", settingsBytes},
         {"db/MasterDB.db", corrupt},
         {"db/CustomersDB.db",
          databaseBytes({"CREATE TABLE Customers(Id INTEGER PRIMARY KEY, CustomerName TEXT)",
                         "INSERT INTO Customers VALUES(1, 'Чужой')"})},
         {"files/DATA/new.ddd", QByteArray("x")}});
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith("Ошибка объединения MasterDB.db: "),
             qPrintable(result.message));
    // Every incoming database is checked before the first merge: the valid
    // settings before the corrupt one are not taken either.
    storage::SettingsRepository settings;
    // The city exists only in A's settings, so any value here would have come from the package.
    QCOMPARE(settings.value("WORKSHOP", "city"), QString());
    QCOMPARE(sha256(masters), mastersBefore);
    QCOMPARE(sha256(customers), customersBefore);
    // Plain files are held back as well when a database fails.
    QVERIFY(!QFile::exists(storage::AppPaths::downloadDirectory() + "/new.ddd"));
    QVERIFY(scratchFolders().isEmpty());
}

// Exports while another connection is in the middle of writing. The package must hold the last
// committed state, not the open changes and not a half-written file.
void TestSynchronizationManager::exportDuringAWriteTransactionIsConsistent()
{
    m_a->activate();
    const QString journal = storage::AppPaths::database("CalibrationDB.db");
    QVERIFY(runScript(journal, {"CREATE TABLE Calibrations(Id INTEGER PRIMARY KEY, Vin TEXT)",
                                "INSERT INTO Calibrations(Vin) VALUES('committed')"}));
    storage::SqliteConnection writer(QStringLiteral("Writer"), journal);
    QSqlQuery query(writer.database());
    // BEGIN IMMEDIATE takes the write lock at once, so the export really meets a database that is
    // being written to. The 300 rows of 200 characters are about 60 KB, enough to spread over many
    // pages.
    QVERIFY(query.exec("BEGIN IMMEDIATE"));
    QVERIFY(query.prepare("INSERT INTO Calibrations(Vin) VALUES(?)"));
    for (int i = 0; i < 300; ++i) {
        query.addBindValue(QString(200, QChar('a' + i % 26)));
        QVERIFY(query.exec());
    }
    const QString package = m_a->local() + "/a.osync";
    const SyncResult result = SynchronizationManager::exportPackage(package);
    // Rolled back before the result is checked, because a failing QVERIFY2 leaves the function at
    // once.
    QVERIFY(writer.database().rollback());
    QVERIFY2(result.ok, qPrintable(result.message));
    QList<PackageEntry> entries;
    QString error;
    QVERIFY(readPackage(package, &entries, &error));
    QByteArray bytes;
    // If the entry were absent, bytes would stay empty and the query for the committed row below
    // would fail.
    for (const PackageEntry& entry : entries) {
        if (entry.path == "db/CalibrationDB.db")
            bytes = entry.data;
    }
    QTemporaryDir dir;
    // The bytes go into a file of their own because SQLite opens a database by path. This copy has
    // no journal beside it, so the exported bytes must be complete by themselves.
    const QString copy = dir.filePath("copy.db");
    QVERIFY(writeFile(copy, bytes));
    QCOMPARE(rowsOf(copy, "PRAGMA quick_check"), QString("ok"));
    QCOMPARE(rowsOf(copy, "SELECT Vin FROM Calibrations"), QString("committed"));
}

// Without a path the export picks a name in the sync folder. A profile with nothing to export
// still gives a valid package with zero entries, which is not an error.
void TestSynchronizationManager::defaultNameAndEmptyExport()
{
    m_a->activate();
    const SyncResult first = SynchronizationManager::exportPackage();
    QVERIFY2(first.ok, qPrintable(first.message));
    QCOMPARE(first.files, 0);
    QCOMPARE(QFileInfo(first.packagePath).absolutePath(),
             QFileInfo(SynchronizationManager::syncDirectory()).absoluteFilePath());
    // The name has a resolution of one second, so two exports can get the same one. The branch
    // further down handles that case.
    QVERIFY2(QRegularExpression("^OvrantSync_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.osync$")
                 .match(QFileInfo(first.packagePath).fileName())
                 .hasMatch(),
             qPrintable(first.packagePath));
    QList<PackageEntry> entries;
    QString error;
    QVERIFY(readPackage(first.packagePath, &entries, &error));
    QVERIFY(entries.isEmpty());

    QVERIFY(writeFile(storage::AppPaths::data() + "/XML/one.xml", "<a/>"));
    const SyncResult second = SynchronizationManager::exportPackage();
    QVERIFY(second.ok);
    QCOMPARE(second.files, 1);
    // Within the same second the name is the same and the file is replaced.
    if (second.packagePath == first.packagePath) {
        QVERIFY(readPackage(first.packagePath, &entries, &error));
        QCOMPARE(entries.size(), 1);
    }
    // A null path must be refused, although the export accepts a call without one.
    QVERIFY(!SynchronizationManager::importPackage(QString()).ok);
    QCOMPARE(SynchronizationManager::importPackage(m_a->local() + "/none.osync").message,
             QStringLiteral("Пакет синхронизации не найден."));
}

void TestSynchronizationManager::packageListIsNewestFirst()
{
    m_a->activate();
    const QString sync = SynchronizationManager::syncDirectory();
    // With the sync folder itself gone, the list must be empty and must not fail.
    QDir(sync).removeRecursively();
    QVERIFY(SynchronizationManager::packageFiles().isEmpty());
    // All times are set in the past. The folder and the nested file made later carry the current
    // time, so if they were accepted they would stand at the top of the list.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-100);
    // The files are made in an order that is neither by age nor by name, and the suffix varies in
    // case. "note.txt" gets the same time as the newest package, so only its suffix can keep it
    // out.
    const QStringList names{"old.osync", "NEW.OSYNC", "middle.Osync", "note.txt"};
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(writeFile(sync + "/" + names[i], "p"));
        QFile file(sync + "/" + names[i]);
        // Qt can set a file time only on an open file. Nothing is written afterwards, so closing
        // it does not replace the time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime when = base.addSecs(names[i] == "old.osync"      ? 0
                                            : names[i] == "middle.Osync" ? 10
                                                                         : 20);
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // A folder with the package suffix is not a package, and packages in subfolders are not
    // searched for.
    QVERIFY(QDir().mkpath(sync + "/folder.osync"));
    QVERIFY(writeFile(sync + "/sub/deep.osync", "p"));
    QCOMPARE(SynchronizationManager::packageFiles(),
             (QStringList{sync + "/NEW.OSYNC", sync + "/middle.Osync", sync + "/old.osync"}));
}

// Of six entries in the download folder only one may be exported. Links are left out whether they
// point to a file or a folder: following "loop" would lead back into the same folder, and the
// other two would put data from outside the profile into the package.
void TestSynchronizationManager::exportTakesRegularFilesOnly()
{
    m_a->activate();
    const QString data = storage::AppPaths::downloadDirectory();
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("secret.txt"), "not ours"));
    QVERIFY(writeFile(data + "/keep.ddd", "k"));
    QVERIFY(writeFile(data + "/.hidden", "h"));
    QVERIFY(QFile::link(data, data + "/loop"));
    QVERIFY(QFile::link(outside.filePath("secret.txt"), data + "/secret.ddd"));
    QVERIFY(QFile::link(outside.path(), data + "/outside"));
    const QString package = m_a->local() + "/a.osync";
    const SyncResult result = SynchronizationManager::exportPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    // The whole list is compared, so an additional entry of any kind fails the test.
    QCOMPARE(packagePaths(package), QStringList{"files/DATA/keep.ddd"});
}

// A database that cannot be read must stop the export with its name, because a package without it
// would look complete. The older package at the same path has to survive.
void TestSynchronizationManager::exportRefusesAnUnreadableDatabase()
{
    m_a->activate();
    const QString journal = storage::AppPaths::database("CalibrationDB.db");
    // A correct 16-byte signature followed by 4080 filler bytes gives 4096 bytes. The file passes
    // for a database by its first bytes and fails only when it is really read.
    QVERIFY(writeFile(journal, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x11')));
    const QString package = m_a->local() + "/a.osync";
    QVERIFY(writeFile(package, "older package"));
    const SyncResult result = SynchronizationManager::exportPackage(package);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith("Не удалось прочитать базу CalibrationDB.db: "),
             qPrintable(result.message));
    QCOMPARE(readFile(package), QByteArray("older package"));
    QVERIFY(scratchFolders().isEmpty());
}

// A local database without read permission (plain file modes: the tests run
// as an ordinary user) stops the export with its name; the file and an older
// package stay as they were.
void TestSynchronizationManager::exportRefusesADatabaseItMayNotOpen()
{
    if (::geteuid() == 0)
        QSKIP("file modes do not stop root: run through ./scripts/test");
    m_a->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "Мастерская", "String"));
    }
    const QString database = storage::AppPaths::database("SettingsDB.db");
    const QByteArray before = readFile(database);
    QVERIFY(!before.isEmpty());
    const QString package = m_a->local() + "/a.osync";
    QVERIFY(writeFile(package, "older package"));
    QVERIFY(QFile::setPermissions(database, QFileDevice::WriteOwner));
    const SyncResult result = SynchronizationManager::exportPackage(package);
    // The mode is restored before the first check of the result: a failing check returns at once
    // and would leave the file unreadable, and the comparison further down has to read it.
    QVERIFY(QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith("Не удалось прочитать базу SettingsDB.db: "),
             qPrintable(result.message));
    QCOMPARE(readFile(package), QByteArray("older package"));
    QCOMPARE(readFile(database), before);
    QVERIFY(scratchFolders().isEmpty());
}

// The first column selects how the test breaks the import, the second is the expected message. A
// message ending in " *" is compared only up to the star, because the rest depends on the system.
void TestSynchronizationManager::importStopsBeforeTheMerge_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no scratch folder") << "sync folder is a file"
                                       << "Не удалось подготовить импорт.";
    QTest::newRow("database not unpacked") << "full disk"
                                           << "Не удалось подготовить базу SettingsDB.db.";
    // Plain file modes (the tests run as an ordinary user).
    QTest::newRow("read-only backup folder") << "Backups"
                                             << "Не удалось создать каталог резервной копии.";
    QTest::newRow("read-only sync folder") << "Sync"
                                           << "Не удалось подготовить импорт.";
    // The target profile has no settings database, so the incoming one would have to be created in
    // this folder.
    QTest::newRow("read-only database folder: not installed")
        << "Databases"
        << "Ошибка объединения SettingsDB.db: *";
}

// Breaks the import at different stages. Whatever the stage, neither the database nor the plain
// file of the package may have reached the profile.
void TestSynchronizationManager::importStopsBeforeTheMerge()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    m_b->activate();
    {
        storage::SettingsRepository settings;
        // The long value makes the database larger than 16 KB, as checked below. That is well
        // above the 8192 bytes the "full disk" row allows, so unpacking it must fail there.
        QVERIFY(settings.setValue("WORKSHOP", "name", QString(20000, QChar('b')), "String"));
    }
    const QByteArray incoming = readFile(storage::AppPaths::database("SettingsDB.db"));
    QVERIFY(incoming.size() > 16384);
    // Built before any fault is set up, so only the import is affected by it.
    const QString package = packageWith(
        m_b->local(), {{"db/SettingsDB.db", incoming}, {"files/XML/x.xml", QByteArray("<x/>")}});
    m_a->activate();
    const QString sync = SynchronizationManager::syncDirectory();
    SyncResult result;
    // The folder made read-only for the row, writable again afterwards.
    const QString readOnly =
        fault == "Backups" ? storage::AppPaths::data() + "/Backups"
        : fault == "Sync"  ? sync
        : fault == "Databases"
            ? QFileInfo(storage::AppPaths::database("SettingsDB.db")).absolutePath()
            : QString();
    if (!readOnly.isEmpty()) {
        if (::geteuid() == 0)
            QSKIP("file modes do not stop root: run through ./scripts/test");
        // The folder may not exist yet in a new profile. It has to exist to be made read-only,
        // otherwise the import could create it with normal rights.
        QVERIFY(QDir().mkpath(readOnly));
        // The execute right stays, so the folder can still be entered and only creating something
        // in it fails.
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        result = SynchronizationManager::importPackage(package);
        // Write access returns before the checks, so a failing check cannot leave the folder
        // locked.
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    } else if (fault == "full disk") {
        // The limit applies only while the import runs and ends with the branch.
        ovrant::test::FileSizeLimit limit(8192);
        QVERIFY(limit.active());
        result = SynchronizationManager::importPackage(package);
    } else {
        // A regular file takes the place of the sync folder, so no scratch folder can be created
        // below it. This works without file modes and therefore also for root.
        QDir(sync).removeRecursively();
        QVERIFY(writeFile(sync, "not a folder"));
        result = SynchronizationManager::importPackage(package);
    }
    QVERIFY(!result.ok);
    // chopped(1) drops the star but keeps the blank before it. The result must also be longer than
    // the pattern, so at least two characters of a reason have to follow.
    if (message.endsWith(" *"))
        QVERIFY2(result.message.startsWith(message.chopped(1)) &&
                     result.message.size() > message.size(),
                 qPrintable(result.message));
    else
        QCOMPARE(result.message, message);
    QVERIFY(!QFile::exists(storage::AppPaths::database("SettingsDB.db")));
    QVERIFY(!QFile::exists(storage::AppPaths::data() + "/XML/x.xml"));
    // In the row where the sync folder was replaced by a file there is no folder to list.
    if (QFileInfo(sync).isDir())
        QVERIFY(scratchFolders().isEmpty());
}

// A local base that cannot be copied into the backup stops the import before
// any change, and the text says why, not only which file.
void TestSynchronizationManager::backupThatCannotBeMadeSaysWhy()
{
    m_b->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "Мастерская", "String"));
    }
    // The package contains only the settings. The damaged database below is not in it, which shows
    // that the backup also covers local databases the import would not touch.
    const QString package =
        packageWith(m_b->local(),
                    {{"db/SettingsDB.db", readFile(storage::AppPaths::database("SettingsDB.db"))}});
    m_a->activate();
    const QString damaged = storage::AppPaths::database("CustomersDB.db");
    QVERIFY(writeFile(damaged, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xee')));
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY(!result.ok);
    // The full text is compared: it must give both the path of the file and the reason why the
    // copy failed.
    QCOMPARE(
        result.message,
        QStringLiteral("Не удалось создать резервную копию: %1. База CustomersDB.db повреждена")
            .arg(damaged));
    // A had no settings database before, so its absence shows that the import stopped before
    // installing the one from the package.
    QVERIFY(!QFile::exists(storage::AppPaths::database("SettingsDB.db")));
}

OVRANT_TEST_MAIN(TestSynchronizationManager)
#include "tst_synchronization_manager.moc"
