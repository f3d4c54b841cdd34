#include "storage/app_paths.h"
#include "test_main.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

using ovrant::storage::AppPaths;

class TestAppPaths : public QObject {
    Q_OBJECT

private:
    QByteArray m_savedLocal;
    QByteArray m_savedProgram;

private slots:
    void init()
    {
        m_savedLocal = qgetenv("LOCALAPPDATA");
        m_savedProgram = qgetenv("OVRANT_PROGRAM_DIR");
    }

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
        QVERIFY(!AppPaths::root().endsWith("/Ovrant/Ovrant"));
    }

    void programFolderFromTheEnvironment()
    {
        QTemporaryDir dir;
        qputenv("OVRANT_PROGRAM_DIR", dir.path().toUtf8());
        QCOMPARE(AppPaths::logDirectory(), dir.path());
        QCOMPARE(AppPaths::downloadDirectory(), dir.path() + "/DATA");
        QCOMPARE(AppPaths::runtimeData(), AppPaths::downloadDirectory());
        qputenv("OVRANT_PROGRAM_DIR", QByteArray());
        QCOMPARE(AppPaths::logDirectory(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    }

    void documentFoldersLieInTheDataFolder()
    {
        qputenv("LOCALAPPDATA", "/tmp/profile");
        QCOMPARE(AppPaths::documentsDirectory(), QString("/tmp/profile/Ovrant/Data/Documents"));
        QCOMPARE(AppPaths::certificateDirectory(), QString("/tmp/profile/Ovrant/Data/Сертификаты"));
        QCOMPARE(AppPaths::stickerDirectory(), QString("/tmp/profile/Ovrant/Data/Наклейки"));
    }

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
        AppPaths::ensureDirectories();
        QVERIFY(QDir(AppPaths::databaseDirectory()).exists());
        QVERIFY(QDir(AppPaths::downloadDirectory()).exists());
        QVERIFY(QDir(AppPaths::data() + "/Backups").exists());
        QCOMPARE(AppPaths::databaseDirectory(), local.path() + "/Ovrant/Data/DB");
    }
};

OVRANT_TEST_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
