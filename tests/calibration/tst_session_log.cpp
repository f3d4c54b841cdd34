// What a calibration session writes into the application log: its steps,
// its failures, and the line settings of each route.

#include "adapter_simulator.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "logging/application_logger.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::logging::ApplicationLogger;
using ovrant::test::AdapterSimulator;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

namespace {

// The parts of a log line that the tests compare. A field absent from the JSON object becomes an
// empty string.
struct Entry {
    QString level;
    QString category;
    QString operation;
    QString message;
};

// Reads the log file anew on each call, one JSON object per line, so it sees what has been written
// up to that moment. A file that cannot be opened gives an empty list, not an error.
QList<Entry> logEntries()
{
    QList<Entry> entries;
    QFile file(ApplicationLogger::currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline after the last entry leaves an empty piece when the text is split.
        if (line.trimmed().isEmpty())
            continue;
        // A line that is not valid JSON yields an empty object and so an entry of four empty
        // strings, which matches none of the checks here.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        entries.append({object.value("level").toString(), object.value("category").toString(),
                        object.value("operation").toString(), object.value("message").toString()});
    }
    return entries;
}

// Level, category and operation must match exactly, the message only at its start, so a check can
// leave out the variable tail. An empty messageStart matches every message.
bool hasEntry(const QString& level, const QString& category, const QString& operation,
              const QString& messageStart)
{
    for (const Entry& entry : logEntries()) {
        if (entry.level == level && entry.category == category && entry.operation == operation &&
            entry.message.startsWith(messageStart))
            return true;
    }
    return false;
}

} // namespace

// Drives the workflow through reads and stops, then looks for the resulting lines in the log file.
// The logger is set up once for the whole run, while the file and the rig are renewed for each
// test, so every entry found stems from the test that looks for it.
class TestSessionLog : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readLogsItsStepsAndTheDirectLine();
    void adapterRouteRunsTheLinkWithoutParity();
    void failedReadIsLoggedWithItsText();
    void failedStopCommunicationIsLoggedAndThePortsClose();

private:
    QTemporaryDir m_logDir;
};

void TestSessionLog::initTestCase()
{
    ApplicationLogger::initialize(m_logDir.path(), true);
}

// Runs before m_logDir is destroyed, so the logger lets go of its file while the directory still
// exists.
void TestSessionLog::cleanupTestCase()
{
    ApplicationLogger::shutdown();
}

void TestSessionLog::init()
{
    // Removed before the rig starts: entries of an earlier test cannot satisfy a check, and
    // whatever the start of the rig logs is kept.
    QFile::remove(ApplicationLogger::currentFilePath());
    QVERIFY(startRig());
}

void TestSessionLog::cleanup()
{
    stopRig();
}

void TestSessionLog::readLogsItsStepsAndTheDirectLine()
{
    const QString port = m_tacho->portName();
    m_workflow->configure(directSettings(port));
    QVERIFY(m_workflow->readCalibration(nullptr));
    const QString calibration = QStringLiteral("calibration");
    QVERIFY(hasEntry(
        "info", calibration, "configure",
        QStringLiteral("Калибровка настроена: port=%1, baud=115200, pelrin=false").arg(port)));
    QVERIFY(hasEntry("info", calibration, "read", QStringLiteral("Начато чтение параметров")));
    QVERIFY(hasEntry("info", calibration, "read",
                     QStringLiteral("Чтение параметров завершено: 39 параметров")));
    // Even parity on the direct link.
    QVERIFY(hasEntry("info", "serial", "configure",
                     QStringLiteral("Порт настроен: %1, baud=115200, parity=%2")
                         .arg(port)
                         .arg(int(QSerialPort::EvenParity))));

    m_workflow->stopCommunication();
    QVERIFY(hasEntry("info", calibration, "stop", QStringLiteral("Закрытие связи с тахографом")));
    QVERIFY(hasEntry("info", calibration, "stop", QStringLiteral("Отправка StopCommunication")));
}

// With usePelrin set, the workflow opens the adapter's port instead of the tachograph's, at 10400
// baud and without parity (logged as 0). The adapter passes the line through to the same simulated
// tachograph, so the read succeeds as on the direct link.
void TestSessionLog::adapterRouteRunsTheLinkWithoutParity()
{
    AdapterSimulator adapter; // ends before the tachograph it passes the line to
    QVERIFY(adapter.start());
    adapter.setPassThrough(m_tacho);
    CalibrationSettings settings = directSettings(m_tacho->portName());
    settings.usePelrin = true;
    settings.pelrinPort = adapter.portName();
    m_workflow->configure(settings);
    QVERIFY(m_workflow->readCalibration(nullptr));
    QVERIFY(hasEntry("info", "serial", "configure",
                     QStringLiteral("Порт настроен: %1, baud=10400, parity=%2")
                         .arg(adapter.portName())
                         .arg(int(QSerialPort::NoParity))));
    // The trailing comma ends the port name, so a longer name with the same beginning cannot
    // match. The positive check above has shown that the log is readable, so a miss here means the
    // port was not configured.
    QVERIFY(!hasEntry("info", "serial", "configure",
                      QStringLiteral("Порт настроен: %1,").arg(m_tacho->portName())));
    // Closes the link while the adapter still exists; as a local object it is gone before
    // cleanup() runs.
    m_workflow->stopCommunication();
}

// Covers three ways into the error log: a failure with the caller's string, the same failure
// without one, and a failure before the port is opened.
void TestSessionLog::failedReadIsLoggedWithItsText()
{
    m_tacho->setAnswer(0x22, didBytes(0xF190), TachoReply::silence());
    m_workflow->configure(directSettings(m_tacho->portName()));
    QString error;
    QVERIFY(!m_workflow->readCalibration(&error));
    // The text handed to the caller is also the start of the logged message, so both can be
    // matched later.
    QVERIFY(hasEntry("error", "calibration", "read", error));

    // Without an error string the entry still says what failed.
    QVERIFY(!m_workflow->readCalibration(nullptr));
    QVERIFY(hasEntry("error", "calibration", "read", QStringLiteral("Ошибка чтения")));

    CalibrationSettings blank = directSettings(QString());
    m_workflow->configure(blank);
    // A blank port fails in the transport stage, which has its own fallback text, different from
    // that of a failed read.
    QVERIFY(!m_workflow->readCalibration(nullptr));
    QVERIFY(hasEntry("error", "calibration", "read", QStringLiteral("Ошибка транспорта")));
}

void TestSessionLog::failedStopCommunicationIsLoggedAndThePortsClose()
{
    m_workflow->configure(directSettings(m_tacho->portName()));
    QVERIFY(m_workflow->readCalibration(nullptr));
    // Set after the read, so the session is established normally and only its close goes
    // unanswered.
    m_tacho->setAnswer(0x82, TachoReply::silence());
    m_workflow->stopCommunication();
    QVERIFY(
        hasEntry("warning", "calibration", "stop",
                 QStringLiteral(
                     "Не удалось корректно завершить связь с тахографом: service frame timeout")));
    // The missing answer costs a warning only: the workflow still counts as disconnected and gives
    // the port back.
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(portIsFree(m_tacho->portName()));
}

OVRANT_TEST_MAIN(TestSessionLog)
#include "tst_session_log.moc"
