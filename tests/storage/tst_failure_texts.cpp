// A failed database or file operation reaches the user as its cause in
// Russian, naming the file; SQLite's and the system's own words go to the log
// entry of the same failure. Every row makes the failure really happen.
#include "file_size_limit.h"
#include "logging/application_logger.h"
#include "storage/calibration_repository.h"
#include "storage/failure_texts.h"
#include "storage/safe_save.h"
#include "storage/sql_records.h"
#include "storage/sqlite_connection.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

using namespace ovrant::storage;
using ovrant::logging::ApplicationLogger;

using ovrant::test::currentLogText;

namespace {

// True means that QFile accepted the whole array. The bytes may still sit in its buffer until the
// destructor flushes and closes the file on return, so a caller can use the path straight away.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Leaves a closed database file with one empty table. A QVERIFY that fails here marks the test as
// failed but returns only from this helper, so the caller runs on. The connection ends with the
// function and cannot hold a lock against those the test opens next.
void seed(const QString& path)
{
    SqliteConnection connection(QStringLiteral("Seed"), path);
    QVERIFY2(connection.isOpen(), qPrintable(connection.lastError()));
    QVERIFY(executeUpdate(connection.database(), QStringLiteral("CREATE TABLE Rows (Value BLOB)"),
                          {}, nullptr, nullptr));
}

} // namespace

class TestFailureTexts : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the log folder is still there when cleanupTestCase
    // shuts the logger down.
    QTemporaryDir m_logDir;

private slots:
    // The log must be running before the first row, because the tests look for an entry of each
    // failure in it.
    void initTestCase() { ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ApplicationLogger::shutdown(); }

    void databaseFailureReadsAsItsCause_data();
    void databaseFailureReadsAsItsCause();
    void fileFailureReadsAsItsCause_data();
    void fileFailureReadsAsItsCause();
    void fileReadFailureReadsAsItsCause_data();
    void fileReadFailureReadsAsItsCause();
    void journalOnAFullDiskSaysTheTableWasNotMade();
};

// SQLite's result codes, each produced by SQLite itself.
void TestFailureTexts::databaseFailureReadsAsItsCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("code"); // SQLite's primary code, in the log
    QTest::newRow("full disk (SQLITE_FULL)")
        << "full" << int(DatabaseFailure::Full) << "Недостаточно места на диске для Journal.db"
        << "13";
    QTest::newRow("read-only (SQLITE_READONLY)")
        << "read-only" << int(DatabaseFailure::ReadOnly) << "Нет прав на запись: Journal.db"
        << "8";
    // The %1 is filled in by the test itself, since the temporary folder's name is known only at
    // run time.
    QTest::newRow("missing folder (SQLITE_CANTOPEN)")
        << "missing folder" << int(DatabaseFailure::CannotOpen)
        << "Не удалось открыть базу Journal.db: папка %1 не найдена"
        << "14";
    QTest::newRow("not a database (SQLITE_NOTADB)")
        << "garbage" << int(DatabaseFailure::Corrupt) << "База Journal.db повреждена"
        << "26";
    // The kind and the text match the full-disk row although SQLite's code is 10 and not 13. The
    // result code only says that input or output failed, so the cause has to come from the
    // system's EFBIG.
    QTest::newRow("file-size limit (SQLITE_IOERR, EFBIG)")
        << "size limit" << int(DatabaseFailure::Full)
        << "Недостаточно места на диске для Journal.db"
        << "10";
    QTest::newRow("held by another connection (SQLITE_BUSY)")
        << "busy" << int(DatabaseFailure::Busy)
        << "База Journal.db занята другой программой; повторите позже"
        << "5";
    QTest::newRow("refused by a rule of the database (SQLITE_CONSTRAINT)")
        << "refused" << int(DatabaseFailure::Refused) << "База Journal.db отклонила изменение"
        << "19";
    // Shares primary code 19 with the row above. The two differ only in the extended code, 2067
    // for a unique index against 1811 for a trigger, yet the user must read different texts.
    QTest::newRow("such a row is there already (SQLITE_CONSTRAINT_UNIQUE)")
        << "duplicate" << int(DatabaseFailure::Duplicate)
        << "Такая запись уже есть в базе Journal.db"
        << "19";
    QTest::newRow("a statement the program got wrong (SQLITE_ERROR)")
        << "wrong statement" << int(DatabaseFailure::Other) << "Ошибка базы данных Journal.db"
        << "1";
}

// Works in three stages: prepare a file with the wanted fault, make a statement or the opening
// itself fail while keeping both error values, then compare kind, text and log entry once the
// failing connection is gone.
void TestFailureTexts::databaseFailureReadsAsItsCause()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, code);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Journal.db"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    auto access = SqliteConnection::Access::ReadWrite;
    // Declared at function level so that its exclusive lock outlasts the failing insert. It is
    // also declared after the temporary folder, so it closes before the folder is deleted.
    std::unique_ptr<SqliteConnection> holder;
    // The folder is never created. SQLite can create a database file but not the folders above it,
    // so the opening itself fails.
    if (fault == QLatin1String("missing folder")) {
        path = QDir(missing).filePath(QStringLiteral("Journal.db"));
        shown = shown.arg(missing);
    } else if (fault == QLatin1String("garbage")) {
        // Two 4096-byte blocks without SQLite's header. SQLite reads the header only when a
        // statement needs it, so the connection still opens and the first query reports code 26.
        QVERIFY(writeBytes(path, QByteArray(8192, '\x5a')));
    } else {
        // The table has to exist before the failing connection is made, as a read-only one could
        // neither create the file nor add the table.
        seed(path);
        if (fault == QLatin1String("read-only"))
            access = SqliteConnection::Access::ReadOnly;
        if (fault == QLatin1String("busy")) {
            holder = std::make_unique<SqliteConnection>(QStringLiteral("Holder"), path);
            // The transaction belongs to the connection and not to the temporary query object, so
            // the lock stays held after this line.
            QVERIFY(QSqlQuery(holder->database()).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        // Runs statements only for the two rows below and closes at the end of this branch, before
        // the failing connection opens.
        SqliteConnection setup(QStringLiteral("Setup"), path);
        QSqlQuery rule(setup.database());
        if (fault == QLatin1String("refused"))
            QVERIFY(rule.exec(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Rows BEGIN "
                                             "SELECT RAISE(ABORT, 'rows are refused here'); END")));
        if (fault == QLatin1String("duplicate")) {
            QVERIFY(rule.exec(QStringLiteral("CREATE UNIQUE INDEX OneOfEach ON Rows (Value)")));
            // The same 65536 zero bytes that the failing insert writes later, so that insert meets
            // an equal value in the unique index.
            QVERIFY(rule.exec(QStringLiteral("INSERT INTO Rows VALUES (zeroblob(65536))")));
        }
    }

    // Kept outside the block because the connection and the size limit must both be gone before
    // the log is read.
    QSqlError error;
    int systemError = 0;
    {
        // Declared before the limit and therefore destroyed after it: the connection closes when
        // files may grow again.
        SqliteConnection connection(QStringLiteral("Failing"), path, access);
        // The whole process may not grow a file past this while it lives: the
        // log cannot be written either, so it is read after.
        std::unique_ptr<ovrant::test::FileSizeLimit> limit;
        if (fault == QLatin1String("size limit")) {
            // The existing pages still fit, with 100 bytes to spare, but the 65536-byte blob
            // cannot. The size is taken after seeding, so the limit follows whatever the file came
            // to.
            limit = std::make_unique<ovrant::test::FileSizeLimit>(QFileInfo(path).size() + 100);
            QVERIFY(limit->active());
        }
        QSqlDatabase& db = connection.database();
        if (fault == QLatin1String("missing folder")) {
            QVERIFY(!connection.isOpen());
            // No statement can run on a closed connection, so the error is the database's own and
            // systemError stays 0.
            error = db.lastError();
            QCOMPARE(connection.lastError(), shown);
        } else {
            QVERIFY2(connection.isOpen(), qPrintable(connection.lastError()));
            QSqlQuery query(db);
            // With a nonzero timeout SQLite would keep retrying for the lock before giving up.
            // Zero makes the refusal immediate.
            if (fault == QLatin1String("busy"))
                QVERIFY(query.exec(QStringLiteral("PRAGMA busy_timeout = 0")));
            // At SQLite's usual page size of 4096 bytes the blob alone needs at least 16 pages, so
            // a cap of 3 refuses it with code 13 while the real disk has room.
            if (fault == QLatin1String("full"))
                QVERIFY(query.exec(QStringLiteral("PRAGMA max_page_count = 3")));
            // For the garbage file reading the schema is enough to meet the damage, and it has no
            // Rows table to insert into. The wrong statement fails on its table name. The
            // remaining rows share one insert and differ only in what stands in its way.
            const QString insert =
                fault == QLatin1String("garbage") ? QStringLiteral("SELECT * FROM sqlite_master")
                : fault == QLatin1String("wrong statement")
                    ? QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")
                    : QStringLiteral("INSERT INTO Rows VALUES (zeroblob(65536))");
            QVERIFY(!query.exec(insert));
            error = query.lastError();
            // Taken before the second attempt below uses the same connection, so that both values
            // describe one failure.
            systemError = databaseSystemError(db);
            // The helpers every repository goes through say the same.
            QString helperError;
            // The fault is still in force, so running the same statement again through the helper
            // must fail in the same way.
            QVERIFY(!executeUpdate(db, insert, {}, nullptr, &helperError));
            QCOMPARE(helperError, shown);
        }
    }
    // The low byte of an extended code is the primary one: 2067 & 0xFF is 19. A plain primary code
    // such as 13 passes through unchanged.
    QCOMPARE(error.nativeErrorCode().toInt() & 0xFF, code.toInt());
    QCOMPARE(int(databaseFailureKind(error, systemError)), kind);
    QCOMPARE(databaseFailureText(error, path, systemError), shown);
    // The file name and the temporary folder are the only Latin text allowed; anything else would
    // be SQLite's or the system's wording leaking to the user.
    QVERIFY2(ovrant::test::latinWords(shown, {QStringLiteral("Journal.db"), missing}).isEmpty(),
             qPrintable(shown));
    // The log entry has what a developer needs: the full path, SQLite's own
    // text and its code.
    const QString log = currentLogText();
    // Unlike the check above, this one wants the code unmasked, so a duplicate row is logged with
    // its extended code.
    QVERIFY2(
        log.contains(QStringLiteral("database=%1; code=%2").arg(path, error.nativeErrorCode())),
        qPrintable(log.right(600)));
    // Must come before the search below, because every string contains the empty one and that
    // search would then prove nothing.
    QVERIFY(!error.databaseText().isEmpty());
    QVERIFY2(log.contains(error.databaseText()), qPrintable(error.databaseText()));
}

// The system's error of a failed save, each made by the file system.
void TestFailureTexts::fileFailureReadsAsItsCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("systemError");
    // The size limit gives EFBIG, where a disk that is really full gives ENOSPC. The row expects
    // it to be worded as a lack of space.
    QTest::newRow("full disk") << "full"
                               << "report.pdf: недостаточно места на диске" << int(EFBIG);
    QTest::newRow("a plain file where the folder should be")
        << "not a folder"
        << "report.pdf: на месте папки лежит файл" << int(ENOTDIR);
    QTest::newRow("missing folder") << "missing"
                                    << "report.pdf: папка не найдена" << int(ENOENT);
    // The usual limit for one name is 255 bytes, and the test builds one of 304: 300 letters and
    // ".pdf". The %1 takes that name.
    QTest::newRow("name too long") << "long name"
                                   << "%1: слишком длинное имя файла" << int(ENAMETOOLONG);
    QTest::newRow("no rights to the folder") << "no rights"
                                             << "report.pdf: нет прав на запись" << int(EACCES);
}

void TestFailureTexts::fileFailureReadsAsItsCause()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(int, systemError);
    QTemporaryDir dir;
    QString name = QStringLiteral("report.pdf");
    QString folder = dir.path();
    if (fault == QLatin1String("not a folder")) {
        // A file named like the folder makes the system stop on the way to report.pdf with
        // ENOTDIR. The next branch uses the same path without creating anything, which gives
        // ENOENT.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("Documents")), "plain"));
        folder = dir.filePath(QStringLiteral("Documents"));
    } else if (fault == QLatin1String("missing")) {
        folder = dir.filePath(QStringLiteral("Documents"));
    } else if (fault == QLatin1String("long name")) {
        name = QString(300, u'a') + QStringLiteral(".pdf");
        shown = shown.arg(name);
    } else if (fault == QLatin1String("no rights")) {
        // Permission bits do not bind the superuser, so the save would succeed and the row would
        // fail for the wrong reason.
        if (geteuid() == 0)
            QSKIP("the superuser writes into any folder");
        // Execute lets the owner enter the folder and read lets them list it. Without write no
        // file can be created inside, hence EACCES.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString path = QDir(folder).filePath(name);
    QString error;
    bool saved = false;
    {
        // Lifted at the end of the block, so only the save itself runs under the limit. 4000 bytes
        // against 1024 cannot fit.
        std::unique_ptr<ovrant::test::FileSizeLimit> limit;
        if (fault == QLatin1String("full")) {
            limit = std::make_unique<ovrant::test::FileSizeLimit>(1024);
            QVERIFY(limit->active());
        }
        saved = saveFileContents(path, QByteArray(4000, 'p'), &error);
    }
    // Done before the first check, because a failing QVERIFY leaves the function at once and would
    // skip it.
    if (fault == QLatin1String("no rights"))
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(error, shown);
    QVERIFY2(ovrant::test::latinWords(error, {name}).isEmpty(), qPrintable(error));
    // A full disk takes no log entry either.
    if (fault != QLatin1String("full"))
        QVERIFY2(currentLogText().contains(QStringLiteral("errno=%1").arg(systemError)),
                 qPrintable(currentLogText().right(600)));
}

// The system's error of a failed read, each made by the file system.
void TestFailureTexts::fileReadFailureReadsAsItsCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("systemError");
    QTest::newRow("no such file") << "missing"
                                  << "package.osync: файл не найден" << int(ENOENT);
    QTest::newRow("no rights to read") << "no rights"
                                       << "package.osync: нет прав на чтение" << int(EACCES);
    QTest::newRow("a plain file where the folder should be")
        << "not a folder"
        << "package.osync: на месте папки лежит файл" << int(ENOTDIR);
}

void TestFailureTexts::fileReadFailureReadsAsItsCause()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(int, systemError);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("package.osync"));
    if (fault == QLatin1String("no rights")) {
        if (geteuid() == 0)
            QSKIP("the superuser reads any file");
        QVERIFY(writeBytes(path, "package"));
        // The owner may write but not read, so opening for reading is refused while the file
        // plainly exists.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (fault == QLatin1String("not a folder")) {
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("Sync")), "plain"));
        path = dir.filePath(QStringLiteral("Sync/package.osync"));
    }
    QFile file(path);
    QVERIFY(!file.open(QIODevice::ReadOnly));
    // Copied at once, since any later library call, those inside QCOMPARE included, may overwrite
    // errno.
    const int failedWith = errno;
    QCOMPARE(failedWith, systemError);
    // The short name is for the user and the full path for the log, which is why both are passed.
    // The two checks on the log below look for the path and for Qt's own error text.
    const QString text = fileReadFailureText(QStringLiteral("package.osync"), path, file.error(),
                                             failedWith, file.errorString());
    QCOMPARE(text, shown);
    QVERIFY2(ovrant::test::latinWords(text, {QStringLiteral("package.osync")}).isEmpty(),
             qPrintable(text));
    QVERIFY(currentLogText().contains(QStringLiteral("path=%1; error=").arg(path)));
    QVERIFY(currentLogText().contains(file.errorString()));
}

// Before the first calibration write the journal's file is new: on a full
// disk its table cannot be made, and the record's start says that, not "no
// such table". Once there is room again the table is made and the record
// starts.
void TestFailureTexts::journalOnAFullDiskSaysTheTableWasNotMade()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CalibrationDB.db"));
    CalibrationRepository* journal = nullptr;
    // Declared outside the block so that the repository survives the limit: the second start must
    // go through the same object, not a reopened one.
    std::unique_ptr<CalibrationRepository> owner;
    int id = 0;
    {
        // Smaller than one page of SQLite's usual 4096 bytes, so not even the first page of the
        // new file can be written. It covers both the constructor and the first start.
        ovrant::test::FileSizeLimit limit(1000);
        QVERIFY(limit.active());
        owner = std::make_unique<CalibrationRepository>(path);
        journal = owner.get();
        id = journal->startCalibrationRecord(QStringLiteral("VU1"), 1, 1, QStringLiteral("W"),
                                             QStringLiteral("A"), 0);
    }
    QCOMPARE(id, -1);
    QCOMPARE(journal->lastError(),
             QStringLiteral("Не удалось создать таблицу Calibrations: Недостаточно места на диске "
                            "для CalibrationDB.db"));
    // Empties the message of the first attempt, so that the text printed if the last check fails
    // belongs to the second.
    journal->clearLastError();
    id = journal->startCalibrationRecord(QStringLiteral("VU1"), 1, 1, QStringLiteral("W"),
                                         QStringLiteral("A"), 0);
    QVERIFY2(id > 0, qPrintable(journal->lastError()));
}

// The moc output is included below because a Q_OBJECT class defined in a .cpp file has no header
// from which its meta-object code could be built.
OVRANT_TEST_MAIN(TestFailureTexts)
#include "tst_failure_texts.moc"
