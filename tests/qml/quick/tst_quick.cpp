// Qt Quick Test runner for the interface's .js rules and shared components:
// every tst_*.qml in this folder, with the program's QML module linked in.
// The rules that turn on the clock run in a zone east of UTC (Europe/Moscow),
// where local midnight is the day before in UTC, whatever the caller's zone.
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <ctime>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

class QuickSetup : public QObject {
    Q_OBJECT

public:
    QuickSetup()
    {
        qputenv("TZ", "Europe/Moscow");
        ::tzset();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ovrant_quick, QuickSetup)

#include "tst_quick.moc"
