/*
 * Hands probe results straight to QmlAppController::applyDeviceInfo, with no scan running, and
 * checks what the controller then shows, signals and stores. A result travels from the controller
 * into the settings, the download page and four rows of the Ports section. To see which rows a
 * call rewrites, the tests first overwrite their value types with a marker through a separate
 * SQLite connection; a row that has lost the marker was written. The store is dropped before each
 * test and data row, so no port or rate carries over.
 */
#include "bare_workstation.h"
#include "gui_test_main.h"
#include "qml/download/download_controller.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "qml_test_log.h"
#include "scripted_ports.h"
#include "storage/app_paths.h"
#include "storage/settings_repository.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

using ovrant::protocol::DownloadDeviceInfo;
using ovrant::qml::QmlAppController;
using ovrant::test::ScriptedPorts;

namespace {

// The order matters: rewrittenKeys reports in this order, and the expected lists in the data rows
// are compared element by element.
const QStringList kPortKeys{"CalibrationPortName", "CalibrationPortBitrate", "DownloadPortName",
                            "DownloadPortMaxBitrate"};

// Runs one statement on the settings store beside the program's connection.
bool execOnStore(const QString& sql, const QVariantList& values = {})
{
    // Stays false when the store can't be opened, so a caller's QVERIFY fails instead of going on
    // with unchanged rows.
    bool ok = false;
    {
        // The connection has its own name, so it doesn't replace the default one. The inner block
        // makes db and query go out of scope before removeDatabase, which must not run while
        // either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("device-status-test"));
        db.setDatabaseName(ovrant::test::settingsStorePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            // Values are bound by position, so their order must follow the question marks in the
            // statement.
            for (const QVariant& value : values)
                query.addBindValue(value);
            ok = query.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("device-status-test"));
    return ok;
}

// Gives an empty string when the row is missing and also when the store can't be read;
// rewrittenKeys counts both as rewritten.
QString valueType(const QString& key)
{
    QString type;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("device-status-read"));
        db.setDatabaseName(ovrant::test::settingsStorePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral(
                "SELECT ValueType FROM Settings WHERE Section = 'Ports' AND Key = ?"));
            query.addBindValue(key);
            if (query.exec() && query.next())
                type = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("device-status-read"));
    return type;
}

// Marks the four rows, so that a later write shows in their value type.
bool markPortRows()
{
    // An UPDATE that matches no row still succeeds, so true doesn't prove that four rows were
    // marked. The caller confirms that with an empty rewrittenKeys.
    return execOnStore(QStringLiteral("UPDATE Settings SET ValueType = 'Mark' WHERE Section = "
                                      "'Ports' AND Key IN ('CalibrationPortName', "
                                      "'CalibrationPortBitrate', 'DownloadPortName', "
                                      "'DownloadPortMaxBitrate')"));
}

// Lists the keys whose value type is anything but the marker. It relies on a write putting the
// real type back, as with String and Int, even if the value itself were unchanged.
QStringList rewrittenKeys()
{
    QStringList keys;
    for (const QString& key : kPortKeys) {
        if (valueType(key) != QLatin1String("Mark"))
            keys << key;
    }
    return keys;
}

// Reads through a new repository on each call, so the answer doesn't come from the settings object
// of the controller under test.
std::optional<QString> stored(const QString& key)
{
    ovrant::storage::SettingsRepository store;
    return store.storedValue(QStringLiteral("Ports"), key);
}

// Starts from the scripted answer and replaces just port and rate, so the remaining fields, such
// as card and module numbers, are the ones the permissions test expects.
DownloadDeviceInfo tachographOn(const QString& port, int baud,
                                const QString& serial = QStringLiteral("00412345"))
{
    DownloadDeviceInfo info = ScriptedPorts::found(serial);
    info.port = port;
    info.baud = baud;
    return info;
}

} // namespace

class TestAppDeviceStatus : public QObject {
    Q_OBJECT

private:
    ovrant::test::TestLog m_log;

private slots:
    void initTestCase()
    {
        ovrant::test::useBareWorkstation();
        QVERIFY(m_log.start());
    }

    void cleanupTestCase() { m_log.stop(); }

    void init() { ovrant::test::dropSettingsStore(); }

    // The first four columns are fields of the result, the last three what the controller must
    // then allow.
    void permissions_data()
    {
        QTest::addColumn<bool>("calibrationBlocked");
        QTest::addColumn<bool>("downloadBlocked");
        QTest::addColumn<bool>("skziActivated");
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<bool>("actions");
        QTest::addColumn<bool>("calibration");
        QTest::addColumn<bool>("download");
        QTest::newRow("nothing blocked")
            << false << false << false << false << true << true << true;
        QTest::newRow("both blocked") << true << true << false << false << false << false << false;
        // One block closes its own page alone; the actions as a whole are switched off in the row
        // where both are blocked.
        QTest::newRow("only calibration blocked")
            << true << false << false << false << true << false << true;
        QTest::newRow("only download blocked")
            << false << true << false << false << true << true << false;
        // Both pages are closed here as in the row with both blocked, yet the actions stay
        // enabled. They therefore can't be computed as calibration or download.
        QTest::newRow("activated crypto module without a card")
            << false << false << true << false << true << false << false;
        QTest::newRow("activated crypto module with a card")
            << false << false << true << true << true << true << true;
    }

    void permissions()
    {
        QFETCH(bool, calibrationBlocked);
        QFETCH(bool, downloadBlocked);
        QFETCH(bool, skziActivated);
        QFETCH(bool, cardPresent);
        QFETCH(bool, actions);
        QFETCH(bool, calibration);
        QFETCH(bool, download);
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        QSignalSpy changed(&app, &QmlAppController::deviceChanged);
        DownloadDeviceInfo info = tachographOn("ttyUSB0", 115200, "0102030405060708");
        info.calibrationBlocked = calibrationBlocked;
        info.downloadBlocked = downloadBlocked;
        info.skziActivated = skziActivated;
        info.workshopCardPresent = cardPresent;
        app.applyDeviceInfo(info);
        // All the properties below change under a single signal, not one signal each.
        QCOMPARE(changed.count(), 1);
        // The tachograph is shown whatever it permits.
        QVERIFY(app.deviceFound());
        QCOMPARE(app.connectedTacho(), QStringLiteral("Тахограф ЗЕФАЛ. Сер. №: 0102030405060708"));
        // This text is expected in the rows with skziActivated set too, so it must not be derived
        // from that flag.
        QCOMPARE(app.skziStatus(), QStringLiteral("Не активирован"));
        QCOMPARE(app.skziNumber(), QStringLiteral("SKZI120042"));
        QCOMPARE(app.cardStatus(), QStringLiteral("Карта мастерской"));
        QCOMPARE(app.masterCardNumber(), QStringLiteral("EB20000002000005"));
        QCOMPARE(app.tachographSoftwareVersion(), QStringLiteral("01020304"));
        QCOMPARE(app.devicePort(), QStringLiteral("ttyUSB0"));
        QCOMPARE(app.statusMessage(), QStringLiteral("Обнаружен тахограф на порту ttyUSB0"));
        QCOMPARE(app.actionsEnabled(), actions);
        QCOMPARE(app.calibrationAvailable(), calibration);
        QCOMPARE(app.downloadAvailable(), download);
    }

    void aResultThatDidNotMatchForgetsTheDevice()
    {
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        app.applyDeviceInfo(tachographOn("ttyUSB0", 115200));
        // A default-made result with just port and rate filled in stands for a probe without a
        // match. It names the very port of the known device, and the device must still be
        // forgotten.
        DownloadDeviceInfo none;
        none.port = QStringLiteral("ttyUSB0");
        none.baud = 9600;
        QSignalSpy changed(&app, &QmlAppController::deviceChanged);
        app.applyDeviceInfo(none);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!app.deviceFound());
        QCOMPARE(app.devicePort(), QString());
        QCOMPARE(app.connectedTacho(), QStringLiteral("Не подключено"));
        QCOMPARE(app.skziStatus(), QStringLiteral("Неизвестен"));
        QCOMPARE(app.cardStatus(), QStringLiteral("Неизвестен"));
        QVERIFY(!app.actionsEnabled());
        // What the find stored stays.
        QCOMPARE(stored("CalibrationPortBitrate"), std::optional<QString>("115200"));
        // The failed probe's 9600 must reach neither the row nor the settings in memory; both keep
        // 115200 from the find.
        QCOMPARE(app.settings()->calibrationBaud(), 115200);
    }

    // A port may arrive as a system path, but it is shown and stored in its short form.
    void theFoundPortBecomesThePagesPorts_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("display");
        QTest::newRow("plain") << "ttyUSB1"
                               << "ttyUSB1";
        QTest::newRow("system location") << "/dev/ttyUSB1"
                                         << "ttyUSB1";
        // Unescaped, the port reads \\.\COM12, the Windows device form; the prefix must go and
        // COM12 remain.
        QTest::newRow("device namespace") << "\\\\.\\COM12"
                                          << "COM12";
    }

    void theFoundPortBecomesThePagesPorts()
    {
        QFETCH(QString, port);
        QFETCH(QString, display);
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        // 9600 differs from the default maximum of 115200, so the checks below can't pass on an
        // untouched default.
        app.applyDeviceInfo(tachographOn(port, 9600));
        QCOMPARE(app.devicePort(), display);
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("Обнаружен тахограф на порту %1").arg(display));
        QCOMPARE(app.settings()->calibrationPort(), display);
        QCOMPARE(app.settings()->downloadPort(), display);
        QCOMPARE(app.settings()->calibrationBaud(), 9600);
        QCOMPARE(app.settings()->downloadMaxBaud(), 9600);
        QCOMPARE(app.download()->port(), display);
        // The found port must come first in the list, not merely be somewhere in it.
        QCOMPARE(app.settings()->ports().value(0), display);
        QCOMPARE(stored("CalibrationPortName"), std::optional<QString>(display));
        QCOMPARE(stored("DownloadPortName"), std::optional<QString>(display));
        QCOMPARE(stored("CalibrationPortBitrate"), std::optional<QString>("9600"));
        QCOMPARE(stored("DownloadPortMaxBitrate"), std::optional<QString>("9600"));
        // The rows keep a type beside the text: the name is a String and the rate an Int, though
        // both read back as text.
        QCOMPARE(valueType("CalibrationPortName"), QStringLiteral("String"));
        QCOMPARE(valueType("CalibrationPortBitrate"), QStringLiteral("Int"));
    }

    // The first device is ttyUSB0 at 115200 with serial 00412345, and each later row changes one
    // of the three. A new port or serial sets the status line again; a new rate alone doesn't.
    void theStoreIsWrittenOnlyWhereItDiffers_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<bool>("statusSet");
        QTest::newRow("the same device again")
            << "ttyUSB0" << 115200 << "00412345" << QStringList() << false;
        QTest::newRow("a new rate on the same port")
            << "ttyUSB0" << 9600 << "00412345"
            << QStringList{"CalibrationPortBitrate", "DownloadPortMaxBitrate"} << false;
        // The serial has no row among the four, so nothing is written, but the user is told of the
        // other tachograph.
        QTest::newRow("another tachograph on the same port")
            << "ttyUSB0" << 115200 << "00499999" << QStringList() << true;
        QTest::newRow("another port")
            << "ttyUSB3" << 115200 << "00412345"
            << QStringList{"CalibrationPortName", "DownloadPortName"} << true;
    }

    void theStoreIsWrittenOnlyWhereItDiffers()
    {
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(QString, serial);
        QFETCH(QStringList, written);
        QFETCH(bool, statusSet);
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        // The first result fills the rows, the marker goes over them, and the second result is the
        // one measured.
        app.applyDeviceInfo(tachographOn("ttyUSB0", 115200));
        QVERIFY(markPortRows());
        // Proves that all four rows exist and carry the marker; a missing row would show up here
        // as rewritten.
        QCOMPARE(rewrittenKeys(), QStringList());
        // Both spies are made after the first result, so they count the second alone.
        QSignalSpy status(&app, &QmlAppController::statusChanged);
        QSignalSpy changed(&app, &QmlAppController::deviceChanged);
        app.applyDeviceInfo(tachographOn(port, baud, serial));
        QCOMPARE(rewrittenKeys(), written);
        QCOMPARE(status.count(), statusSet ? 1 : 0);
        // Expected even for the same device again, where nothing is stored and no status is set.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(app.settings()->calibrationBaud(), baud);
        QCOMPARE(stored("DownloadPortMaxBitrate"), std::optional<QString>(QString::number(baud)));
    }

    void aMaximumNeverStoredIsWritten()
    {
        // The settings hold their default maximum, 115200, while the row
        // holds nothing.
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        // The row is emptied after the controller was made, so its settings still hold 115200.
        // Comparing the found rate with that value would find them equal and skip the write; the
        // comparison has to be with the stored text.
        QVERIFY(execOnStore(QStringLiteral("UPDATE Settings SET Value = '' WHERE Section = "
                                           "'Ports' AND Key = 'DownloadPortMaxBitrate'")));
        QCOMPARE(app.settings()->downloadMaxBaud(), 115200);
        // Also proves that the UPDATE hit a row, so the empty text is what the find meets.
        QCOMPARE(stored("DownloadPortMaxBitrate"), std::optional<QString>(""));
        app.applyDeviceInfo(tachographOn("ttyUSB0", 115200));
        QCOMPARE(stored("DownloadPortMaxBitrate"), std::optional<QString>("115200"));
        QCOMPARE(stored("CalibrationPortBitrate"), std::optional<QString>("115200"));
    }
};

// The moc include below belongs in this source file because the Q_OBJECT class is declared here
// and not in a header.
OVRANT_GUI_TEST_MAIN(TestAppDeviceStatus)
#include "tst_app_device_status.moc"
