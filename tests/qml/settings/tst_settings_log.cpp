/*
 * Checks how the settings controller lists, reads, shares and clears the application's log files,
 * using real files in the log folder. Each test starts with an emptied folder, writes its own
 * files, builds a controller and compares the rows or the last error it gives back. A fake desktop
 * stands in for opening files and folders where a test needs to see the request; elsewhere the
 * device sources are left empty. Tests that compare shown times fix the time zone first, since the
 * results depend on it.
 */
#include "gui_test_main.h"
#include "logging/application_logger.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "time_zone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using ovrant::logging::ApplicationLogger;
using ovrant::qml::DeviceSources;
using ovrant::qml::QmlSettingsController;
using ovrant::storage::AppPaths;

namespace {

// One complete JSON entry without a line break. A file holding it gives exactly one row, so a row
// count of 1 or 0 tells an accepted path from a refused one.
const QByteArray kLine =
    R"({"timestamp":"2026-01-01T21:30:00.123Z","level":"INFO","category":"app","message":"m"})";

// Asked anew on each call and not kept in a constant, so the tests follow whatever AppPaths
// answers at that moment.
QString logFolder()
{
    return AppPaths::logDirectory();
}

// Replaces what the file held. A failed open and a short write both give false, so callers wrap it
// in QVERIFY to stop before testing against a half-made folder.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The desktop as the tests see it: what it was asked to open, and whether it
// agrees.
struct FakeDesktop {
    QList<QUrl> opened;
    bool agrees = true;

    // The lambda keeps a pointer to this object, so the desktop must outlive the controller; the
    // tests declare it first for that reason. It reads `agrees` at the time of the call, so a test
    // can change the answer after the controller has been built.
    DeviceSources sources()
    {
        DeviceSources s;
        s.openUrl = [this](const QUrl& url) {
            opened << url;
            return agrees;
        };
        return s;
    }
};

// removeRecursively() deletes the folder itself along with its content, so it has to be created
// again before a test can write into it.
void emptyLogFolder()
{
    QDir folder(logFolder());
    folder.removeRecursively();
    QDir().mkpath(logFolder());
}

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the names.
QStringList fileNames(const QVariantList& rows)
{
    QStringList names;
    for (const QVariant& row : rows)
        names << row.toMap().value("name").toString();
    return names;
}

// Writes the content as the current log and reads it back through the controller. If the write
// fails the result is an empty list, which the callers' row counts then report.
QVariantList entriesOf(const QmlSettingsController& c, const QByteArray& content)
{
    const QString path = QDir(logFolder()).filePath("Ovrant.log");
    if (!writeFile(path, content))
        return {};
    return c.logEntries(path);
}

} // namespace

class TestSettingsLog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and before every data row, so no row sees files
    // left by the one before.
    void init() { emptyLogFolder(); }

    // The folder paths are known only at run time, so the rows carry %OTHER%, %OTHERPATH% and
    // %LOG% as marks which the test replaces. Rows without a leading slash are taken relative to
    // the log folder.
    void onlyLogFilesInsideTheFolderAreAccepted_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("climb out") << "../%OTHER%/Ovrant.log" << false;
        QTest::newRow("another folder") << "%OTHERPATH%/Ovrant.log" << false;
        QTest::newRow("file in a subfolder") << "sub/Ovrant.log" << false;
        QTest::newRow("settings beside the log") << "Settings.ini" << false;
        QTest::newRow("link leading out") << "Ovrant.log.1" << false;
        QTest::newRow("folder") << "Ovrant.log.2" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plain log file") << "Ovrant.log.3" << true;
        QTest::newRow("plain log file, absolute") << "%LOG%/Ovrant.log.3" << true;
    }

    // The decoy files hold the same valid line as the accepted one, so letting one through would
    // produce a row. Reading entries, reading text and sharing must all reach the same verdict for
    // a path.
    void onlyLogFilesInsideTheFolderAreAccepted()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QDir log(logFolder());
        QVERIFY(writeFile(QDir(other.path()).filePath("Ovrant.log"), kLine));
        QVERIFY(writeFile(log.filePath("Settings.ini"), kLine));
        QVERIFY(log.mkpath("sub"));
        QVERIFY(writeFile(log.filePath("sub/Ovrant.log"), kLine));
        // The link is named like an ordinary rotated log and its target is readable, so only the
        // fact that it leads out of the folder sets it apart from Ovrant.log.3.
        QVERIFY(
            QFile::link(QDir(other.path()).filePath("Ovrant.log"), log.filePath("Ovrant.log.1")));
        QVERIFY(log.mkpath("Ovrant.log.2"));
        QVERIFY(writeFile(log.filePath("Ovrant.log.3"), kLine));
        // The order of these replacements does not matter: "%OTHER%" ends in a percent sign, so it
        // does not match the beginning of "%OTHERPATH%".
        path.replace("%OTHER%", QFileInfo(other.path()).fileName());
        path.replace("%OTHERPATH%", other.path());
        path.replace("%LOG%", log.absolutePath());
        // filePath() with an empty name returns the folder's own path, so the "empty" row asks for
        // the log folder itself.
        const QString inLog = path.startsWith('/') ? path : log.filePath(path);

        FakeDesktop desktop;
        QmlSettingsController c(desktop.sources());
        QCOMPARE(c.logEntries(inLog).size(), accepted ? 1 : 0);
        QCOMPARE(c.readLogFile(inLog).isEmpty(), !accepted);
        QCOMPARE(c.shareLogFile(inLog), accepted);
        // Read straight after shareLogFile(): a success must leave the error empty, and a refusal
        // must leave this text without the desktop having been asked.
        QCOMPARE(c.lastError(), accepted ? QString() : QString("Файл журнала не найден."));
        QCOMPARE(desktop.opened.size(), accepted ? 1 : 0);
        // The relative and the absolute row must both end at the same file.
        if (accepted)
            QCOMPARE(desktop.opened.first().toLocalFile(), log.filePath("Ovrant.log.3"));
        // Only the plain log file is listed.
        QCOMPARE(fileNames(c.logFiles()), QStringList{"Ovrant.log.3"});
    }

    // Walks through three requests on one controller: a refused file, a refused folder, then an
    // accepted folder. Each failure sets its own text, and the success must clear the text left by
    // the failure before it.
    void desktopRefusalIsReported()
    {
        QVERIFY(writeFile(QDir(logFolder()).filePath("Ovrant.log"), kLine));
        FakeDesktop desktop;
        desktop.agrees = false;
        QmlSettingsController c(desktop.sources());
        QVERIFY(!c.shareLogFile(QDir(logFolder()).filePath("Ovrant.log")));
        QCOMPARE(c.lastError(), QString("Не удалось открыть файл журнала."));
        c.openLogFolder();
        QCOMPARE(c.lastError(), QString("Не удалось открыть папку журнала."));
        desktop.agrees = true;
        c.openLogFolder();
        QCOMPARE(c.lastError(), QString());
        // The fake records refused requests too, so `opened` holds three entries here and the
        // accepted one is the last.
        QCOMPARE(desktop.opened.last().toLocalFile(), logFolder());
    }

    // Kilobytes are rounded up: 1025 bytes is just over 1 KB and shows as 2. Megabytes take over
    // once the rounded value would reach 1024: 1023 * 1024 + 1 bytes rounds up to 1024 KB and so
    // shows as "1.0 МБ", while one byte less still shows as "1023 КБ".
    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 КБ";
        QTest::newRow("one byte") << qint64(1) << "1 КБ";
        QTest::newRow("1024") << qint64(1024) << "1 КБ";
        QTest::newRow("1025") << qint64(1025) << "2 КБ";
        QTest::newRow("1023 KiB") << qint64(1023 * 1024) << "1023 КБ";
        QTest::newRow("1023 KiB + 1") << qint64(1023 * 1024 + 1) << "1.0 МБ";
        QTest::newRow("1 MiB") << qint64(1024 * 1024) << "1.0 МБ";
        QTest::newRow("5 MiB") << qint64(5 * 1024 * 1024) << "5.0 МБ";
    }

    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QFile file(QDir(logFolder()).filePath("Ovrant_2026.log"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any content, as only the size of the file counts here.
        QVERIFY(file.resize(bytes));
        file.close();
        QmlSettingsController c{DeviceSources{}};
        const QVariantList rows = c.logFiles();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("size").toString(), text);
    }

    // Each file is stamped one minute after the one before, from 10:00 for Ovrant.log to 10:03 for
    // Ovrant_a.log.2, so newest first is the reverse of the order in `names`. Other.log and
    // Ovrant.txt get the latest times of all and would head the list if the name patterns let them
    // in.
    void filesNewestFirstByEveryPattern()
    {
        const QDir log(logFolder());
        const QStringList names = {"Ovrant.log",     "Ovrant.log.1", "Ovrant_a.log",
                                   "Ovrant_a.log.2", "Other.log",    "Ovrant.txt"};
        // Makes local time equal to UTC, so the time set on the file and the text shown in
        // "modified" can be compared directly.
        const ovrant::test::ScopedTimeZone utc("UTC");
        QDateTime time = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        for (const QString& name : names) {
            QVERIFY(writeFile(log.filePath(name), kLine));
            QFile file(log.filePath(name));
            // setFileTime() needs an open file, and ReadWrite opens it without truncating. The
            // time is set after the content is written, because writing would change it again.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
            time = time.addSecs(60);
        }
        QmlSettingsController c{DeviceSources{}};
        const QVariantList rows = c.logFiles();
        QCOMPARE(fileNames(rows),
                 (QStringList{"Ovrant_a.log.2", "Ovrant_a.log", "Ovrant.log.1", "Ovrant.log"}));
        const QVariantMap last = rows.last().toMap();
        QCOMPARE(last.value("modified").toString(), QString("01.03.2026 10:00:00"));
        QCOMPARE(last.value("path").toString(), log.filePath("Ovrant.log"));
    }

    // A rotation renames and starts a file within one second: the list shows
    // equal times, and the current file stands above its copies in order.
    void filesOfOneSecondInRotationOrder()
    {
        const QDir log(logFolder());
        const QDateTime second = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5), Qt::UTC);
        // The milliseconds work against the expected order: sorting by the full time would put
        // Ovrant_a.log.1 (999) first. With the times cut to seconds all six are equal and the name
        // decides. The rotation number must be compared as a number, since as text "10" would come
        // before "2".
        const QList<std::pair<QString, int>> files = {
            {"Ovrant.log.10", 0}, {"Ovrant.log.2", 900}, {"Ovrant.log.1", 200},
            {"Ovrant.log", 100},  {"Ovrant_a.log", 500}, {"Ovrant_a.log.1", 999}};
        for (const auto& [name, ms] : files) {
            QVERIFY(writeFile(log.filePath(name), kLine));
            QFile file(log.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(second.addMSecs(ms), QFileDevice::FileModificationTime));
        }
        QmlSettingsController c{DeviceSources{}};
        QCOMPARE(fileNames(c.logFiles()),
                 (QStringList{"Ovrant.log", "Ovrant.log.1", "Ovrant.log.2", "Ovrant.log.10",
                              "Ovrant_a.log", "Ovrant_a.log.1"}));
    }

    // Expected rows for single lines. Keys are found in whatever case they are written, and level
    // and category come back in lower case. A JSON object that lacks a level or category leaves it
    // empty, while a line that is not a JSON object becomes level "info", category "raw".
    void entries_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("display");
        QTest::newRow("upper-case keys")
            << QByteArray(R"({"Level":"Warning","CATEGORY":"Protocol","Message":"m"})") << "warning"
            << "protocol"
            << "m"
            << "";
        QTest::newRow("level with blanks")
            << QByteArray(R"({"level":" Error ","category":"app","message":"x"})") << "error"
            << "app"
            << "x"
            << "";
        // The message of a raw line is the line itself without the outer blanks. Valid JSON that
        // is not an object, such as an array, a string or a number, is treated the same way and
        // keeps its brackets or quotes.
        QTest::newRow("plain line") << QByteArray("  just text  ") << "info"
                                    << "raw"
                                    << "just text"
                                    << "";
        QTest::newRow("array") << QByteArray("[1,2]") << "info"
                               << "raw"
                               << "[1,2]"
                               << "";
        QTest::newRow("string") << QByteArray(R"("x")") << "info"
                                << "raw"
                                << R"("x")"
                                << "";
        QTest::newRow("number") << QByteArray("42") << "info"
                                << "raw"
                                << "42"
                                << "";
        // The line looks like an object, but its broken bytes make it a raw line. The expected
        // text goes through fromUtf8() so that it holds the same replacement characters as the
        // decoded line.
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"message\":\"\xff\xfe\"}") << "info"
            << "raw" << QString::fromUtf8("{\"message\":\"\xff\xfe\"}") << "";
        QTest::newRow("with milliseconds")
            << QByteArray(R"({"timestamp":"2026-01-01T21:30:00.123Z","message":"t"})") << ""
            << ""
            << "t"
            << "01.01.2026 21:30:00.123";
        // Only the form with milliseconds is turned into the local display format. A valid
        // timestamp without them is shown as written, as is text that is no timestamp at all.
        QTest::newRow("without milliseconds")
            << QByteArray(R"({"timestamp":"2026-01-01T21:30:00Z","message":"t"})") << ""
            << ""
            << "t"
            << "2026-01-01T21:30:00Z";
        QTest::newRow("another form") << QByteArray(R"({"timestamp":"вчера","message":"t"})") << ""
                                      << ""
                                      << "t"
                                      << "вчера";
    }

    void entries()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, level);
        QFETCH(QString, category);
        QFETCH(QString, message);
        QFETCH(QString, display);
        const ovrant::test::ScopedTimeZone utc("UTC");
        QmlSettingsController c{DeviceSources{}};
        // The empty and blank-only lines around the entry must not produce rows, hence exactly one
        // row below.
        const QVariantList rows = entriesOf(c, "\n   \n" + line + "\n\n");
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first().toMap();
        QCOMPARE(row.value("level").toString(), level);
        QCOMPARE(row.value("category").toString(), category);
        QCOMPARE(row.value("message").toString(), message);
        QCOMPARE(row.value("timestampDisplay").toString(), display);
        QCOMPARE(row.value("raw").toString(), QString::fromUtf8(line.trimmed()));
        // The file's own keys arrive lower-cased; timestampDisplay is ours.
        for (const QString& key : row.keys()) {
            if (key != "timestampDisplay")
                QCOMPARE(key, key.toLower());
        }
    }

    // Values keep their JSON types: `pid` stays a number, and `nested` can be walked as a map with
    // a list inside. The plain second line shows that JSON and raw lines can follow each other,
    // and that rows keep the order of the file.
    void entriesKeepFileOrderAndEveryMember()
    {
        QmlSettingsController c{DeviceSources{}};
        const QVariantList rows =
            entriesOf(c, R"({"level":"info","message":"first","pid":7,"nested":{"a":[1,true]}})"
                         "\nsecond\n");
        QCOMPARE(rows.size(), 2);
        const QVariantMap first = rows.at(0).toMap();
        QCOMPARE(first.value("pid").toInt(), 7);
        QCOMPARE(first.value("nested").toMap().value("a").toList().at(1).toBool(), true);
        QCOMPARE(rows.at(1).toMap().value("message").toString(), QString("second"));
    }

    // The times lie on both sides of local midnight, so the date has to move with the hour. Moscow
    // is three hours ahead of UTC, so 21:30 on 1 January shows as 00:30 on the 2nd; Sao Paulo is
    // three behind, so 02:30 on the 2nd shows as 23:30 on the 1st.
    void timestampShownInLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Moscow 00:30")
            << QByteArray("Europe/Moscow") << QByteArray("2026-01-01T21:30:00.123Z")
            << "02.01.2026 00:30:00.123";
        QTest::newRow("Moscow 23:30")
            << QByteArray("Europe/Moscow") << QByteArray("2026-01-01T20:30:00.123Z")
            << "01.01.2026 23:30:00.123";
        QTest::newRow("Sao Paulo 23:30")
            << QByteArray("America/Sao_Paulo") << QByteArray("2026-01-02T02:30:00.123Z")
            << "01.01.2026 23:30:00.123";
        QTest::newRow("Sao Paulo 00:30")
            << QByteArray("America/Sao_Paulo") << QByteArray("2026-01-02T03:30:00.123Z")
            << "02.01.2026 00:30:00.123";
    }

    void timestampShownInLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, stamp);
        QFETCH(QString, shown);
        const ovrant::test::ScopedTimeZone local(zone);
        QmlSettingsController c{DeviceSources{}};
        const QVariantList rows =
            entriesOf(c, R"({"timestamp":")" + stamp + R"(","level":"INFO","message":"m"})" + "\n");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("timestampDisplay").toString(), shown);
    }

    void clearLeavesTheLogOnAndOtherFilesAlone()
    {
        const QDir log(logFolder());
        // Starts the real logger on the same folder, so the clearing happens while the log is
        // switched on; it must still be on afterwards.
        ApplicationLogger::initialize(logFolder(), true);
        ApplicationLogger::write(ovrant::logging::Level::Info, "test", "before");
        QVERIFY(writeFile(log.filePath("Ovrant.log.1"), kLine));
        QVERIFY(writeFile(log.filePath("Ovrant_x.log"), kLine));
        QVERIFY(writeFile(log.filePath("Settings.ini"), "[a]\n"));
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(!c.logFiles().isEmpty());
        QVERIFY(c.clearLogFiles());
        QCOMPARE(c.lastError(), QString());
        QVERIFY(c.logFiles().isEmpty());
        QVERIFY(QFile::exists(log.filePath("Settings.ini")));
        QVERIFY(ApplicationLogger::enabled());
        // The logger is reached through static calls and belongs to the whole process, so it is
        // turned off again for the tests that follow.
        ApplicationLogger::shutdown();
    }

    // "Очистить лог" deletes what "Файлы журнала" lists, nothing more: the
    // folder's filters ignore case, the list does not.
    void clearDeletesExactlyTheListedFiles()
    {
        const QDir log(logFolder());
        const QStringList listed{"Ovrant.log", "Ovrant.log.2", "Ovrant_notes.log"};
        // Some of these differ from listed names only in case, so the test needs a file system
        // that keeps such names apart.
        const QStringList others{"OVRANT.LOG", "ovrant_notes.LOG", "ovrant.log.1", "Ovrant.txt"};
        for (const QString& name : listed + others)
            QVERIFY(writeFile(log.filePath(name), kLine));
        QVERIFY(QFile::link(log.filePath("Ovrant.log"), log.filePath("Ovrant_link.log")));
        QmlSettingsController c{DeviceSources{}};
        QStringList shown = fileNames(c.logFiles());
        shown.sort();
        QCOMPARE(shown, listed);
        QVERIFY(c.clearLogFiles());
        // Clearing deletes the target of Ovrant_link.log, which leaves the link dangling. Without
        // QDir::System entryList() would leave out a broken link, and the test could not see that
        // it was kept.
        QStringList left = log.entryList(QDir::Files | QDir::System, QDir::Name);
        QStringList expected = others;
        expected << "Ovrant_link.log";
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
    }

    void clearWithoutTheFolderSucceeds()
    {
        const QByteArray previous = qgetenv("OVRANT_PROGRAM_DIR");
        QTemporaryDir parent;
        // Points the program at a folder that is never created, so both clearing and listing meet
        // a missing directory.
        qputenv("OVRANT_PROGRAM_DIR", QDir(parent.path()).filePath("missing").toUtf8());
        QmlSettingsController c{DeviceSources{}};
        const bool cleared = c.clearLogFiles();
        const QVariantList files = c.logFiles();
        // The results are held in locals and the variable is put back before the checks, because a
        // failing QVERIFY returns from the function at once and would leave the later tests with
        // the missing folder.
        qputenv("OVRANT_PROGRAM_DIR", previous);
        QVERIFY(cleared);
        QVERIFY(files.isEmpty());
        QCOMPARE(c.lastError(), QString());
    }
};

OVRANT_GUI_TEST_MAIN(TestSettingsLog)
#include "tst_settings_log.moc"
