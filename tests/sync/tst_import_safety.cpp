// An import either takes a package whole or changes nothing, and never
// replaces a local file: hostile packages, same-named files and certificates,
// settings stamps from a clock that runs ahead, a missing settings store.

#include "import_fixtures.h"
#include "sync_fixtures.h"
#include "sync_profile.h"
#include "test_main.h"

#include "logging/clock.h"
#include "storage/app_paths.h"
#include "storage/certificate_xml_storage.h"
#include "storage/customer_master_repositories.h"
#include "storage/settings_repository.h"
#include "sync/import_seams.h"
#include "sync/sync_package.h"
#include "sync/synchronization_manager.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>

using namespace ovrant;
using namespace ovrant::sync;
using namespace ovrant::test::sync;

namespace {

using Profile = ovrant::test::SyncProfile;

// The replacement tests build the expected names of arriving copies from this one by adding _2 or
// _3 before the extension.
const QString kCertificate = QStringLiteral("SN1_01.12.2026.xml");
const QString kBroken = QStringLiteral("Пакет содержит повреждённый путь.");

// Fills each field the storage knows with its own name and "-1", so none is blank, then overwrites
// CustomerName. Two certificates made here differ only in the customer, which is enough to make
// their bytes differ under one file name.
QVariantMap certificateFields(const QString& customer)
{
    QVariantMap fields;
    for (const QString& name : storage::CertificateXmlStorage::fieldNames())
        fields.insert(name, name + QStringLiteral("-1"));
    fields.insert(QStringLiteral("CustomerName"), customer);
    return fields;
}

// The certificate as another installation stores it: its XML bytes and its
// ledger line.
std::pair<QByteArray, QByteArray> foreignCertificate(const QString& customer)
{
    QTemporaryDir folder;
    storage::CertificateXmlStorage archive(folder.path());
    QString checksum;
    QString error;
    const QString path =
        archive.saveCertificate(certificateFields(customer), kCertificate, &checksum, &error);
    // The bytes are read while the temporary folder still exists. The ledger line is
    // "checksum|file name" without a line break; callers add one, or replace the name when the
    // entry is packed under another.
    return {readFile(path), checksum.toUtf8() + '|' + kCertificate.toUtf8()};
}

// Opens a repository for each call, so the value comes from the store of the profile that is
// active at that moment.
QString settingValue(const QString& section, const QString& key)
{
    storage::SettingsRepository settings;
    return settings.value(section, key);
}

QString settingsPath()
{
    return storage::AppPaths::database(QStringLiteral("SettingsDB.db"));
}

// A package whose last entry announces `announced` bytes but holds only a few.
QByteArray packageAnnouncing(const QList<PackageEntry>& before, quint32 announced)
{
    // The added entry is empty, so the written package ends in that entry's four-byte length.
    // Those bytes are cut off and replaced by the announced number, highest byte first: 0x78000000
    // becomes 78 00 00 00. The 1024 bytes after it are all the content there is.
    QList<PackageEntry> entries = before;
    entries.append({QStringLiteral("files/DATA/big.ddd"), QByteArray("")});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePackageTo(buffer, entries, QStringLiteral("2026-01-01T00:00:00.000Z"));
    QByteArray bytes = buffer.data();
    bytes.chop(4);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((announced >> shift) & 0xFF));
    return bytes + QByteArray(1024, 'x');
}

// Stands in as the import's clock. Values saved before it is installed then carry stamps about an
// hour ahead of the import's "now".
QDateTime anHourAgo()
{
    return QDateTime::currentDateTimeUtc().addSecs(-3600);
}

qint64 sixMebibytesFree(const QString&)
{
    return qint64(6) << 20;
}

// Once the import has passed its checks, linkAt is made a link to linkTo.
QString linkAt;
// Both paths are globals because the hook is a plain function without arguments. A test sets them
// before it installs makeTheLink.
QString linkTo;

void makeTheLink()
{
    // QFile::link does not overwrite an existing file, so the ledger has to go first. For a folder
    // that does not exist yet the removal simply fails, which does no harm here.
    QFile::remove(linkAt);
    QFile::link(linkTo, linkAt);
}

} // namespace

// Runs each import against a fresh pair of installations: m_local receives the package, m_other
// serves to make foreign content. Paths follow the active profile, so a test that switches to
// m_other reads its bytes there and activates m_local again before importing. The seams replace
// the clock, the free space and the moment after the checks.
class TestImportSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        // Qt Test calls cleanup() after each data row, also after a failed one. The replaced
        // functions outlive the test object's profiles, so without this reset the next row would
        // run with an old clock, disk size or link hook.
        logging::Clock::setSource(nullptr);
        ImportSeams::setFreeSpace(nullptr);
        ImportSeams::setChecksPassed(nullptr);
    }

    void hostilePackageChangesNothing_data();
    void hostilePackageChangesNothing();
    void linkMadeAfterTheChecksIsNotFollowed_data();
    void linkMadeAfterTheChecksIsNotFollowed();
    void certificatesAreNeverReplaced_data();
    void certificatesAreNeverReplaced();
    void dataFilesBesideLocalOnes();
    void settingsStampsFromAClockAhead_data();
    void settingsStampsFromAClockAhead();
    void missingSettingsStoreKeepsThisMachinesKeys();
    void unchangedSettingsAreNoRecords();

private:
    // The foreign settings store with another workshop name, as a package
    // entry.
    PackageEntry foreignSettings();

    std::unique_ptr<Profile> m_local;
    std::unique_ptr<Profile> m_other;
    // Receives the storage's error text so that a failed check can print it.
    QString m_error;
};

void TestImportSafety::init()
{
    // Assigning new profiles destroys those of the previous row together with their temporary
    // folders.
    m_local = std::make_unique<Profile>();
    m_other = std::make_unique<Profile>();
    m_local->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", "name", "Местная", "String"));
        storage::MasterRepository masters;
        QVERIFY(masters.addMaster(QStringLiteral("Местный М.М.")) > 0);
    }
    // Needs m_local to be active already. Saving also creates the checksum ledger that the link
    // row copies and the replacement tests compare.
    storage::CertificateXmlStorage archive;
    QString checksum;
    QVERIFY2(
        !archive.saveCertificate(certificateFields("Клиент А"), kCertificate, &checksum, &m_error)
             .isEmpty(),
        qPrintable(m_error));
    // The data file tests send an entry of this name with other bytes.
    QVERIFY(writeFile(storage::AppPaths::downloadDirectory() + "/local.ddd", "local bytes"));
}

PackageEntry TestImportSafety::foreignSettings()
{
    // The store is written and read while m_other is active, because settingsPath() depends on the
    // active profile. Switching back comes last, so callers can go on with the local installation.
    m_other->activate();
    {
        storage::SettingsRepository settings;
        settings.setValue("WORKSHOP", "name", "Чужая", "String");
    }
    const QByteArray bytes = readFile(settingsPath());
    m_local->activate();
    return {QStringLiteral("db/SettingsDB.db"), bytes};
}

void TestImportSafety::hostilePackageChangesNothing_data()
{
    // Each kind selects a package in the test below. The message is compared only as a prefix,
    // since some refusals go on with a file name or a database error.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // the start of the refusal
    QTest::newRow("file, then a folder of its name") << "file then folder" << kBroken;
    QTest::newRow("folder, then a file of its name") << "folder then file" << kBroken;
    QTest::newRow("two entries of one name") << "twice" << kBroken;
    QTest::newRow("two databases of one name") << "database twice" << kBroken;
    QTest::newRow("300-character name")
        << "long name" << QStringLiteral("Пакет содержит слишком длинное имя файла: ");
    QTest::newRow("path over the system's limit")
        << "long path" << QStringLiteral("Пакет содержит слишком длинное имя файла: ");
    QTest::newRow("corrupt second database")
        << "corrupt second" << QStringLiteral("Ошибка объединения MasterDB.db: ");
    QTest::newRow("new database with a trigger, after the settings")
        << "trigger" << QStringLiteral("Ошибка объединения CalibrationDB.db: ");
    // 0x78000000 bytes are 1920 MiB: far above the 512 MiB of the next row, yet below the 2 GiB of
    // the package row.
    QTest::newRow("entry announcing 0x78000000 bytes")
        << "huge entry" << QStringLiteral("Пакет слишком велик: файл files/DATA/big.ddd");
    QTest::newRow("entry just over 512 MiB")
        << "entry over the limit" << QStringLiteral("Пакет слишком велик: ");
    QTest::newRow("package over 2 GiB")
        << "huge package" << QStringLiteral("Пакет слишком велик: ");
    QTest::newRow("the ledger is a link out of the archive") << "ledger link" << kBroken;
    // The arriving file, the backup and the merge together need more than 8
    // MiB; without the file the package would fit.
    QTest::newRow("a 4 MiB file with 6 MiB free")
        << "no room"
        << QStringLiteral("Недостаточно места на диске для импорта: нужно 8 МиБ, свободно 6 МиБ.");
}

void TestImportSafety::hostilePackageChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Valid foreign settings come first in every package, so there is always a change that could
    // be applied before the bad entry is met. The workshop name checked at the end shows whether
    // it was.
    const PackageEntry settings = foreignSettings();
    QList<PackageEntry> entries{settings};
    // The length 16 is given explicitly to keep the closing zero byte of the SQLite header. The
    // filler behind it is no database, so the file passes for SQLite only by its first bytes.
    const QByteArray garbage = QByteArray("SQLite format 3\0", 16) + QByteArray(8000, '\x5a');
    const QString deep = [] {
        QString path;
        // 25 folders of 200 characters and their slashes make 5025 characters, 5030 with the file
        // name. Each single name stays under the common limit of 255, so only the whole path is
        // too long; the 300-character row tests the opposite case.
        for (int i = 0; i < 25; ++i)
            path += QString(200, QChar('d')) + QLatin1Char('/');
        return path + QStringLiteral("x.ddd");
    }();
    QTemporaryDir dir;
    QString package = dir.filePath(QStringLiteral("hostile.osync"));
    if (kind == "file then folder") {
        // The name x would have to be a file and a folder at once. The next branch sends the same
        // two entries in reverse order, as the clash must be found whichever comes first.
        entries << PackageEntry{"files/DATA/x", "file"} << PackageEntry{"files/DATA/x/y", "inner"};
    } else if (kind == "folder then file") {
        entries << PackageEntry{"files/DATA/x/y", "inner"} << PackageEntry{"files/DATA/x", "file"};
    } else if (kind == "twice") {
        entries << PackageEntry{"files/Documents/a.pdf", "one"}
                << PackageEntry{"files/Documents/a.pdf", "two"};
    } else if (kind == "database twice") {
        entries << settings;
    } else if (kind == "long name") {
        entries << PackageEntry{"files/DATA/" + QString(300, QChar('n')), "long"};
    } else if (kind == "long path") {
        entries << PackageEntry{"files/DATA/" + deep, "deep"};
    } else if (kind == "corrupt second") {
        entries << PackageEntry{"db/MasterDB.db", garbage};
    } else if (kind == "ledger link") {
        const auto [bytes, line] = foreignCertificate("Клиент Б");
        const QString ledger = storage::CertificateXmlStorage().checksumsPath();
        // The link leads to an exact copy of the ledger, so its content is in order and only the
        // link itself can cause the refusal. The hashes below read through the link and would also
        // show a write to the outside copy.
        QVERIFY(writeFile(dir.filePath("outside.txt"), readFile(ledger)));
        QVERIFY(QFile::remove(ledger));
        QVERIFY(QFile::link(dir.filePath("outside.txt"), ledger));
        entries << PackageEntry{"files/XML/other.xml", bytes}
                << PackageEntry{"files/XML/checksums.txt",
                                QByteArray(line).replace(kCertificate.toUtf8(), "other.xml")};
    } else if (kind == "no room") {
        // 4 MiB alone would fit into the 6 MiB reported as free; the refusal has to come from the
        // sum of all that the import needs.
        entries << PackageEntry{"files/DATA/big.ddd", QByteArray(4 << 20, 'b')};
        ImportSeams::setFreeSpace(&sixMebibytesFree);
    } else if (kind == "trigger") {
        entries << PackageEntry{
            "db/CalibrationDB.db",
            databaseBytes({"CREATE TABLE Calibrations(Id INTEGER PRIMARY KEY, Vin TEXT)",
                           "CREATE TRIGGER t AFTER INSERT ON Calibrations BEGIN DELETE FROM "
                           "Calibrations; END"})};
    }
    if (kind == "huge entry" || kind == "entry over the limit") {
        // (512 << 20) + 1 is 536870913, one byte over 512 MiB.
        const quint32 announced = kind == "huge entry" ? 0x78000000u : (512u << 20) + 1;
        QVERIFY(writeFile(package, packageAnnouncing(entries, announced)));
    } else if (kind == "huge package") {
        // Announcing 4 bytes keeps the last entry's length small, so the size of the whole file is
        // what exceeds the limit: 2147483649 bytes after the resize. The qint64 is needed because
        // 2 << 30 does not fit into a 32-bit int.
        QVERIFY(writeFile(package, packageAnnouncing(entries, 4)));
        QFile file(package);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize((qint64(2) << 30) + 1)); // sparse: nothing is written
    } else {
        package = packageWith(dir.path(), entries);
    }
    // The package itself lies outside the installation.
    const QMap<QString, QByteArray> before = profileHashes(*m_local);
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    QVERIFY(!result.localChanged);
    // Paths and contents are compared together, so a temporary file or backup left in the profile
    // fails the test as well as an altered one.
    QCOMPARE(profileHashes(*m_local), before);
    QCOMPARE(settingValue("WORKSHOP", "name"), QStringLiteral("Местная"));
    QVERIFY(!QFile::exists(storage::AppPaths::data() + "/XML/other.xml"));
}

void TestImportSafety::linkMadeAfterTheChecksIsNotFollowed_data()
{
    QTest::addColumn<bool>("ledger"); // else the folder of a data file
    QTest::newRow("the certificate ledger") << true;
    QTest::newRow("the folder of a data file") << false;
}

// Each destination is looked at again right before it is written: a link
// made after the whole package was checked is neither followed nor
// replaced.
void TestImportSafety::linkMadeAfterTheChecksIsNotFollowed()
{
    QFETCH(bool, ledger);
    const auto [bytes, line] = foreignCertificate("Клиент Б");
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("outside.txt");
    QVERIFY(writeFile(outsideFile, "outside\n"));
    QList<PackageEntry> entries;
    if (ledger) {
        // The ledger exists as an ordinary file while the package is checked; the hook swaps it
        // for the link afterwards.
        linkAt = storage::CertificateXmlStorage().checksumsPath();
        linkTo = outsideFile;
        entries << PackageEntry{"files/XML/other.xml", bytes}
                << PackageEntry{"files/XML/checksums.txt",
                                QByteArray(line).replace(kCertificate.toUtf8(), "other.xml")};
    } else {
        // No folder "sub" exists during the checks, so the path looks harmless until the hook puts
        // a link to the outside folder there.
        linkAt = storage::AppPaths::downloadDirectory() + "/sub";
        linkTo = outside.path();
        entries << PackageEntry{"files/DATA/sub/x.ddd", "payload"};
    }
    ImportSeams::setChecksPassed(&makeTheLink);

    const SyncResult result =
        SynchronizationManager::importPackage(packageWith(dir.path(), entries));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, kBroken);
    // The link must still be there with its old target: the import may not swap it for a real file
    // or folder. The checks after it look at the other end, where neither a new file nor a changed
    // byte may appear.
    QVERIFY(QFileInfo(linkAt).isSymLink());
    QCOMPARE(QFileInfo(linkAt).symLinkTarget(), linkTo);
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"outside.txt"});
    QCOMPARE(readFile(outsideFile), QByteArray("outside\n"));
}

void TestImportSafety::certificatesAreNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a ledger line for the local certificate alone") << "ledger line";
    QTest::newRow("a same-named certificate of another installation") << "other installation";
    QTest::newRow("an own package older than a second save") << "own older package";
}

void TestImportSafety::certificatesAreNeverReplaced()
{
    QFETCH(QString, kind);
    storage::CertificateXmlStorage archive;
    const QString local = archive.folderPath() + "/" + kCertificate;
    // The arriving copy is expected under the first free number, which starts at 2.
    const QString beside = archive.folderPath() + "/SN1_01.12.2026_2.xml";
    QTemporaryDir dir;
    QString package;
    QByteArray arriving;
    if (kind == "ledger line") {
        package = packageWith(
            dir.path(), {{"files/XML/checksums.txt", "bogus|" + kCertificate.toUtf8() + "\n"}});
    } else if (kind == "other installation") {
        const auto [bytes, line] = foreignCertificate("Клиент Б");
        arriving = bytes;
        package = packageWith(dir.path(), {{"files/XML/" + kCertificate, bytes},
                                           {"files/XML/checksums.txt", line + "\n"}});
    } else {
        package = dir.filePath("own.osync");
        // The export has to come before the second save. The package then holds the first version
        // while the local file of the same name holds the corrected one, so the import meets two
        // different contents from one installation.
        QVERIFY(SynchronizationManager::exportPackage(package).ok);
        arriving = readFile(local);
        QString checksum;
        QVERIFY(!archive
                     .saveCertificate(certificateFields("Клиент А, исправлено"), kCertificate,
                                      &checksum, &m_error)
                     .isEmpty());
    }
    // Taken after the branches, because the second save above changes the certificate and its
    // ledger.
    const QByteArray localBytes = readFile(local);
    const QByteArray ledgerBefore = readFile(archive.checksumsPath());

    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(readFile(local), localBytes);
    QVERIFY2(archive.verifyCertificateIntegrity(local, &m_error), qPrintable(m_error));
    // The package brings a ledger line but no certificate. Its false checksum must not reach the
    // ledger, where it would make the intact local certificate fail verification.
    if (kind == "ledger line") {
        QCOMPARE(readFile(archive.checksumsPath()), ledgerBefore);
        QCOMPARE(result.files, 0);
        QVERIFY(!QFile::exists(beside));
        return;
    }
    QCOMPARE(readFile(beside), arriving);
    QVERIFY2(archive.verifyCertificateIntegrity(beside, &m_error), qPrintable(m_error));
    // The old ledger must remain as the unchanged beginning of the new one: lines are added for
    // the copy, none is rewritten.
    QVERIFY(readFile(archive.checksumsPath()).startsWith(ledgerBefore));
    QCOMPARE(result.keptBeside, 1);
    QVERIFY2(result.message.endsWith(
                 QStringLiteral(" Сохранено рядом с местными файлами того же имени: 1.")),
             qPrintable(result.message));
    if (kind == "other installation") {
        QCOMPARE(archive.loadCertificate(beside, &m_error).value("CustomerName").toString(),
                 QStringLiteral("Клиент Б"));
        QCOMPARE(archive.loadCertificate(local, &m_error).value("CustomerName").toString(),
                 QStringLiteral("Клиент А"));
    }

    // Again: the file beside holds these bytes already.
    const QByteArray ledgerAfter = readFile(archive.checksumsPath());
    // A repeated import must recognise the _2 copy by its content; otherwise each run would add
    // another number and another ledger line.
    const SyncResult again = SynchronizationManager::importPackage(package);
    QVERIFY2(again.ok, qPrintable(again.message));
    QCOMPARE(again.keptBeside, 0);
    QCOMPARE(readFile(archive.checksumsPath()), ledgerAfter);
    QVERIFY(!QFile::exists(archive.folderPath() + "/SN1_01.12.2026_3.xml"));
}

void TestImportSafety::dataFilesBesideLocalOnes()
{
    const QString data = storage::AppPaths::downloadDirectory();
    QVERIFY(writeFile(data + "/local_2.ddd", "an older other"));
    QVERIFY(writeFile(data + "/same.ddd", "same bytes"));
    QTemporaryDir dir;
    // local.ddd stands before local_3.ddd in the package, so the search for a free name has to
    // consider entries still to come, not only files on disk.
    const QString package = packageWith(dir.path(), {{"files/DATA/same.ddd", "same bytes"},
                                                     {"files/DATA/local.ddd", "other bytes"},
                                                     {"files/DATA/local_3.ddd", "own entry"},
                                                     {"files/DATA/fresh.ddd", "fresh"}});
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    // local_2 is taken by a local file, local_3 by an entry: local_4.
    QCOMPARE(readFile(data + "/local.ddd"), QByteArray("local bytes"));
    QCOMPARE(readFile(data + "/local_2.ddd"), QByteArray("an older other"));
    QCOMPARE(readFile(data + "/local_3.ddd"), QByteArray("own entry"));
    QCOMPARE(readFile(data + "/local_4.ddd"), QByteArray("other bytes"));
    QCOMPARE(readFile(data + "/fresh.ddd"), QByteArray("fresh"));
    QVERIFY(!QFile::exists(data + "/same_2.ddd"));
    // Three files are written: local_4, local_3 and fresh. same.ddd is not counted, as its bytes
    // are already there, and only local_4 counts as kept beside.
    QCOMPARE(result.files, 3);
    QCOMPARE(result.keptBeside, 1);
    QCOMPARE(result.message,
             QStringLiteral("Синхронизация завершена. Добавлено записей: 0, файлов: "
                            "3. Сохранено рядом с местными файлами того же "
                            "имени: 1."));
}

void TestImportSafety::settingsStampsFromAClockAhead_data()
{
    // For "name" this side holds "Местная" from init(); for the other keys the test saves "6". An
    // expected value equal to one of these means that the local value stayed.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("farAhead"); // else an hour after this side's value
    QTest::addColumn<QString>("expected");
    // The local value was typed after the importing clock's "now".
    QTest::newRow("a blank required field from 2099") << "name"
                                                      << "" << true << "Местная";
    QTest::newRow("a blank required field, stamped later") << "name"
                                                           << "" << false << "Местная";
    QTest::newRow("a value from 2099") << "NumberInList"
                                       << "5" << true << "6";
    // Paired with the row above: the same value 5 loses when stamped 2099 and wins when stamped an
    // hour later, so the stamp alone decides.
    QTest::newRow("a value stamped later wins") << "NumberInList"
                                                << "5" << false << "5";
    QTest::newRow("a blank workshop mark, stamped later") << "mark"
                                                          << "" << false << "6";
    // Here a blank does replace the 6, unlike in the rows for the name and the mark: only certain
    // fields are protected from blanks.
    QTest::newRow("a blank optional field stamped later wins") << "NumberInList"
                                                               << "" << false << "";
}

void TestImportSafety::settingsStampsFromAClockAhead()
{
    QFETCH(QString, key);
    QFETCH(QString, incoming);
    QFETCH(bool, farAhead);
    QFETCH(QString, expected);
    m_other->activate();
    {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", key, incoming, "String"));
        QVERIFY(settings.setValue("WORKSHOP", "extra", "из будущего", "String"));
    }
    const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The stamps are written by SQL because setValue() takes no stamp. The "extra" row is dated
    // 2099 in every case; this side has no such key, so it is taken in spite of its date.
    QVERIFY(runScript(settingsPath(),
                      {QStringLiteral("UPDATE Settings SET LastModified = '%1' WHERE Section = "
                                      "'WORKSHOP' AND Key = '%2'")
                           .arg(farAhead ? QStringLiteral("2099-01-01 00:00:00") : later, key),
                       "UPDATE Settings SET LastModified = '2099-01-01 00:00:00' WHERE Key = "
                       "'extra'"}));
    const QByteArray bytes = readFile(settingsPath());
    m_local->activate();
    if (key != "name") {
        storage::SettingsRepository settings;
        QVERIFY(settings.setValue("WORKSHOP", key, QStringLiteral("6"), "String"));
    }
    // Installed only after the local value is saved. If that happens at 12:00, the import believes
    // it is 11:00, the local stamp says 12:00 and the "later" stamp 13:00. A local value ahead of
    // the import's clock must still be compared properly.
    logging::Clock::setSource(&anHourAgo);
    QTemporaryDir dir;
    const SyncResult result = SynchronizationManager::importPackage(
        packageWith(dir.path(), {{"db/SettingsDB.db", bytes}}));
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(settingValue("WORKSHOP", key), expected);
    // A row taken keeps the stamp of this clock, not the other's.
    QCOMPARE(settingValue("WORKSHOP", "extra"), QStringLiteral("из будущего"));
    const QString stamp = rowsOf(settingsPath(), "SELECT LastModified FROM Settings WHERE "
                                                 "Section = 'WORKSHOP' AND Key = 'extra'");
    // Stamps are compared as text, which gives the order in time because year, month and day come
    // first with fixed widths.
    QVERIFY2(stamp < QStringLiteral("2099"), qPrintable(stamp));
    QVERIFY2(stamp <= QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss"),
             qPrintable(stamp));
}

void TestImportSafety::missingSettingsStoreKeepsThisMachinesKeys()
{
    m_other->activate();
    {
        storage::SettingsRepository settings;
        // The salt and the port belong to one machine, the city to the workshop. Only the city may
        // come over, even though there is no local store to merge into.
        QVERIFY(settings.setValue("Program", "CertificateChecksumSalt", "ЧУЖАЯ-СОЛЬ", "String"));
        QVERIFY(settings.setValue("Ports", "DownloadPortName", "COM9", "String"));
        QVERIFY(settings.setValue("WORKSHOP", "city", "Казань", "String"));
    }
    const QByteArray bytes = readFile(settingsPath());
    m_local->activate();
    // Removes the store that init() filled, and only after m_local is active again; before that
    // the path would name the foreign store.
    QVERIFY(QFile::remove(settingsPath()));
    QTemporaryDir dir;
    const SyncResult result = SynchronizationManager::importPackage(
        packageWith(dir.path(), {{"db/SettingsDB.db", bytes}}));
    QVERIFY2(result.ok, qPrintable(result.message));
    // Counted in the database itself, which tells an absent row from one with another value. The
    // reads through the repository below only show that the foreign values are not in use.
    QCOMPARE(rowsOf(settingsPath(), "SELECT COUNT(*) FROM Settings WHERE Key IN "
                                    "('CertificateChecksumSalt', 'DownloadPortName')"),
             QStringLiteral("0"));
    QCOMPARE(settingValue("WORKSHOP", "city"), QStringLiteral("Казань"));
    QVERIFY(settingValue("Program", "CertificateChecksumSalt") != QStringLiteral("ЧУЖАЯ-СОЛЬ"));
    QVERIFY(settingValue("Ports", "DownloadPortName") != QStringLiteral("COM9"));
}

void TestImportSafety::unchangedSettingsAreNoRecords()
{
    const QString package = m_local->local() + "/own.osync";
    // The package holds this installation's own data, so whatever it brings is already present.
    // Zero records and files show that equal settings rows are not counted as added.
    QVERIFY(SynchronizationManager::exportPackage(package).ok);
    const SyncResult result = SynchronizationManager::importPackage(package);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.records, 0);
    QCOMPARE(result.files, 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the definition.
OVRANT_TEST_MAIN(TestImportSafety)
#include "tst_import_safety.moc"
