/*
 * Checks which folders AppPaths names for given environment variables, and how files are moved
 * over from an earlier program folder. The variables are changed between calls, and each check
 * expects the next call to follow the new value. Two of them are saved before and put back after
 * every test; the tests that change XDG_DATA_HOME put it back themselves. Most checks compare only
 * path texts, while those of the move and of folder creation work on real temporary folders.
 */
#include "storage/app_paths.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using ovrant::storage::AppPaths;

class TestAppPaths : public QObject {
    Q_OBJECT

private:
    // Hold the values from before a test. A variable that was not set is read as empty and comes
    // back as an empty one.
    QByteArray m_savedLocal;
    QByteArray m_savedProgram;

private slots:
    // Qt Test calls this before each test and before each data row.
    void init()
    {
        m_savedLocal = qgetenv("LOCALAPPDATA");
        m_savedProgram = qgetenv("OVRANT_PROGRAM_DIR");
    }

    // Also runs after a failed check, so a changed variable does not reach the next test.
    void cleanup()
    {
        qputenv("LOCALAPPDATA", m_savedLocal);
        qputenv("OVRANT_PROGRAM_DIR", m_savedProgram);
    }

    void rootFromLocalAppData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("root");
        QTest::newRow("plain") << "/tmp/profile"
                               << "/tmp/profile/Ovrant";
        QTest::newRow("trailing separator") << "/tmp/profile/"
                                            << "/tmp/profile/Ovrant";
        QTest::newRow("backslashes") << "\\tmp\\profile\\"
                                     << "/tmp/profile/Ovrant";
        // The double slash shrinks to one, the single dot goes, and "b/.." cancels out, which
        // leaves /tmp/a/profile.
        QTest::newRow("doubled and dot steps") << "/tmp//a/./b/../profile"
                                               << "/tmp/a/profile/Ovrant";
    }

    void rootFromLocalAppData()
    {
        QFETCH(QString, value);
        QFETCH(QString, root);
        qputenv("LOCALAPPDATA", value.toUtf8());
        QCOMPARE(AppPaths::root(), root);
        QCOMPARE(AppPaths::database("SettingsDB.db"), root + "/Data/DB/SettingsDB.db");
    }

    void emptyLocalAppDataUsesTheSystemLocation()
    {
        qputenv("LOCALAPPDATA", QByteArray());
        const QString system =
            QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
        QCOMPARE(AppPaths::root(), system);
        // The system location already ends with the application's name, so the name must not be
        // added a second time.
        QVERIFY(!AppPaths::root().endsWith("/Ovrant/Ovrant"));
    }

    void programFolderFromTheEnvironment()
    {
        QTemporaryDir dir;
        qputenv("OVRANT_PROGRAM_DIR", dir.path().toUtf8());
        // Logs lie directly in the program folder and downloads in its DATA subfolder.
        QCOMPARE(AppPaths::logDirectory(), dir.path());
        QCOMPARE(AppPaths::downloadDirectory(), dir.path() + "/DATA");
        QCOMPARE(AppPaths::runtimeData(), AppPaths::downloadDirectory());
        // Without the variable: a folder of the user's, never the executable's.
        qputenv("OVRANT_PROGRAM_DIR", QByteArray());
        QTemporaryDir home;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        // On Linux, QStandardPaths takes the user's data folder from this variable, so pointing it
        // at a temporary folder makes the expected path known.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QCOMPARE(AppPaths::logDirectory(), home.path() + "/Quorvent/Ovrant/Program");
        QCOMPARE(AppPaths::downloadDirectory(), home.path() + "/Quorvent/Ovrant/Program/DATA");
        // LOCALAPPDATA moves the data root only; the program folder must stay where it was.
        qputenv("LOCALAPPDATA", "/tmp/profile");
        QCOMPARE(AppPaths::programDirectory(), home.path() + "/Quorvent/Ovrant/Program");
        QCOMPARE(AppPaths::installDirectory(),
                 QDir::cleanPath(QCoreApplication::applicationDirPath()));
        QVERIFY(AppPaths::programDirectory() != AppPaths::data());
        qputenv("XDG_DATA_HOME", savedData);
    }

    // What an earlier start wrote beside the executable moves over once;
    // nothing in the program folder is overwritten, the rest of the
    // executable's folder stays.
    void earlierProgramFolderIsAdoptedOnce()
    {
        QTemporaryDir earlier;
        const QString exeDir = earlier.path();
        QTemporaryDir home;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("OVRANT_PROGRAM_DIR", QByteArray());
        // The guard puts the variable back on every way out of the test, including a failed check.
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedData); });
        auto write = [](const QString& path, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Asked only after both variables are set, since they decide the folder.
        const QString program = AppPaths::programDirectory();
        write(exeDir + "/Settings.ini", "[Appearance]\nTheme=Dark\n");
        write(exeDir + "/Ovrant.log", "old log\n");
        write(exeDir + "/Ovrant.log.1", "older log\n");
        write(exeDir + "/DATA/vu.ddd", "downloaded");
        write(exeDir + "/DATA/card.ddd", "old card");
        write(exeDir + "/Ovrant", "the program itself");
        write(exeDir + "/update-keyring.gpg", "keys");
        // The same name already exists at the target with other content; this is the conflict that
        // must leave both copies as they are.
        write(program + "/DATA/card.ddd", "new card");

        const QStringList lines = AppPaths::adoptProgramFolder(exeDir);
        auto read = [](const QString& path) {
            QFile file(path);
            // The marker tells a file that is absent from one that is there but empty.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(read(program + "/Settings.ini"), QByteArray("[Appearance]\nTheme=Dark\n"));
        QCOMPARE(read(program + "/Ovrant.log.1"), QByteArray("older log\n"));
        QCOMPARE(read(program + "/DATA/vu.ddd"), QByteArray("downloaded"));
        QCOMPARE(read(program + "/DATA/card.ddd"), QByteArray("new card"));
        QCOMPARE(read(exeDir + "/DATA/card.ddd"), QByteArray("old card"));
        QVERIFY(!QFile::exists(exeDir + "/Settings.ini"));
        QVERIFY(!QFile::exists(exeDir + "/DATA/vu.ddd"));
        QCOMPARE(read(exeDir + "/Ovrant"), QByteArray("the program itself"));
        QCOMPARE(read(exeDir + "/update-keyring.gpg"), QByteArray("keys"));
        // The four moved files are Settings.ini, Ovrant.log, Ovrant.log.1 and vu.ddd. The one left
        // in place is card.ddd; the executable and the keyring are not reported as either.
        QCOMPARE(lines.filter("Перенесено").size(), 4);
        QCOMPARE(lines.filter("Оставлено на месте").size(), 1);
        QVERIFY2(lines.filter("Оставлено на месте").first().contains("card.ddd"),
                 qPrintable(lines.join('\n')));

        // Once moved, a second start finds nothing new to move.
        QFile::remove(exeDir + "/DATA/card.ddd");
        // The file left in place goes first, since it would still be there for the next call to
        // deal with.
        QDir(exeDir + "/DATA").removeRecursively();
        QCOMPARE(AppPaths::adoptProgramFolder(exeDir), QStringList());
        // A chosen program folder is never filled from the executable's.
        write(exeDir + "/Settings.ini", "x");
        // With the variable set, even a file that would otherwise move stays, and nothing is
        // reported.
        qputenv("OVRANT_PROGRAM_DIR", home.path().toUtf8());
        QCOMPARE(AppPaths::adoptProgramFolder(exeDir), QStringList());
        QVERIFY(QFile::exists(exeDir + "/Settings.ini"));
    }

    void documentFoldersLieInTheDataFolder()
    {
        qputenv("LOCALAPPDATA", "/tmp/profile");
        QCOMPARE(AppPaths::documentsDirectory(), QString("/tmp/profile/Ovrant/Data/Documents"));
        QCOMPARE(AppPaths::certificateDirectory(), QString("/tmp/profile/Ovrant/Data/Сертификаты"));
        QCOMPARE(AppPaths::stickerDirectory(), QString("/tmp/profile/Ovrant/Data/Наклейки"));
    }

    // An absolute name is returned as given, without the database folder in front.
    void absoluteDatabaseNameStandsUnchanged()
    {
        QCOMPARE(AppPaths::database("/elsewhere/x.db"), QString("/elsewhere/x.db"));
    }

    void ensureDirectoriesCreatesEveryFolderTwiceHarmlessly()
    {
        QTemporaryDir local;
        QTemporaryDir program;
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        qputenv("OVRANT_PROGRAM_DIR", program.path().toUtf8());
        AppPaths::ensureDirectories();
        // The second call meets folders that already exist and must leave them usable.
        AppPaths::ensureDirectories();
        QVERIFY(QDir(AppPaths::databaseDirectory()).exists());
        QVERIFY(QDir(AppPaths::downloadDirectory()).exists());
        QVERIFY(QDir(AppPaths::data() + "/Backups").exists());
        QCOMPARE(AppPaths::databaseDirectory(), local.path() + "/Ovrant/Data/DB");
    }
};

OVRANT_TEST_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
