// Qt Quick Test runner for the interface's .js rules and shared components:
// every tst_*.qml in the folder QUICK_TEST_SOURCE_DIR, with the program's QML
// module linked in. The rules that turn on the clock run in the zone
// QUICK_TEST_ZONE, whatever the caller's: Europe/Moscow (east of UTC, where
// local midnight is the day before in UTC) unless the build names another.
#include "test_main.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <ctime>

#ifndef QUICK_TEST_ZONE
#define QUICK_TEST_ZONE "Europe/Moscow"
#endif

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

class QuickSetup : public QObject {
    Q_OBJECT

public:
    QuickSetup()
    {
        qputenv("TZ", QUICK_TEST_ZONE);
        ::tzset();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml"));
    }
};

// Qt Quick Test's main, in a test environment of its own (runtime, temporary
// and cache folders removed afterwards).
int main(int argc, char** argv)
{
    ovrant::test::TestEnvironment environment;
    QTEST_SET_MAIN_SOURCE_PATH
    QuickSetup setup;
    return quick_test_main_with_setup(argc, argv, "ovrant_quick", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_quick.moc"
