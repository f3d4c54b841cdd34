// The application controller's device monitoring: the port scan on the scan
// worker thread, its requests and follow-ups, the monitor timer, the
// port-change watcher and the nested pause and resume.

#include "qml/shell/app_controller.h"

#include "jobs/worker_thread.h"
#include "logging/application_logger.h"
#include "logging/repeated_outcome_log.h"
#include "platform/port_change_watcher.h"
#include "qml/settings/settings_controller.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

namespace ovrant::qml {

using logging::ApplicationLogger;
using logging::Level;
using protocol::DownloadDeviceInfo;

namespace {

// Looks for a tachograph on the ports with at most one scan in flight. The timer, the watcher,
// rescan() and the retries ask through requestScan(), which either calls startScan() or leaves a
// single pending request. startScan() posts runScan() to the worker, and the job delivers the
// match, the outcome and the end back to the controller. m_scanGeneration marks results that a
// pause or a manual rescan has made stale; m_monitoringGeneration does the same for delayed
// requests. startMonitoring() has to come first, as requestScan() ignores every request until the
// timer exists.
constexpr int kDeferredScanMs = 250;
constexpr int kRetryMs = 750;
constexpr int kRecheckAfterResumeMs = 1000;
// With 2 retries, three scans can fail after a resume before the search gives up: the recheck
// after 1000 ms and two more, each asked for 750 ms after the failure before it.
constexpr int kRetriesAfterResume = 2;
// The speeds of a full scan, in the order they are tried.
constexpr int kScanBauds[] = {115200, 9600, 10400};

const QString kScanningText = QStringLiteral("Сканирование COM-портов...");
const QString kSearchGoesOnText = QStringLiteral("Тахограф не найден · поиск продолжается");

// What one scan works on, copied into its job.
struct ScanItem {
    bool knownPortOnly = false;
    QString knownPort;
    int baud = 0;
    QString preferredPort;
    quint64 generation = 0;
    bool recheck = false;
};

QString probeCategory(const QString& port)
{
    if (port.startsWith(QStringLiteral("usb://"), Qt::CaseInsensitive))
        return QStringLiteral("usb.probe");
    if (port.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive))
        return QStringLiteral("tcp.bridge.probe");
    if (port.startsWith(QStringLiteral("bt://"), Qt::CaseInsensitive))
        return QStringLiteral("bluetooth.probe");
    return QStringLiteral("serial.probe");
}

// What a probe's outcome says for telling a scan like the one before from a
// new one: the port, the speed and the diagnostic without its figures (the
// times and byte counts differ from scan to scan).
QString probeOutcome(const QString& port, int baud, const DownloadDeviceInfo& info)
{
    // For COM3 at 9600, a diagnostic of "timeout 1500 ms, 12 bytes" gives "COM3@9600:timeout # ms,
    // # bytes", so a later scan with other figures still compares equal.
    static const QRegularExpression figures(QStringLiteral("\\d+"));
    return QStringLiteral("%1@%2:%3\n")
        .arg(port)
        .arg(baud)
        .arg(info.matched ? QStringLiteral("found")
                          : QString(info.diagnostic).replace(figures, QStringLiteral("#")));
}

// On the scan thread: probes the item's ports at its speeds until a
// tachograph answers or the scan is cancelled. The match, if any, is in
// *found; *outcome sums up what every probe gave.
bool runScan(const ScanItem& item, const MonitoringSources& sources,
             const std::atomic<bool>& cancel, const jobs::JobLink& link, DownloadDeviceInfo* found,
             QString* outcome)
{
    // Asked before each probe; a probe already under way gets the cancel flag itself. The added
    // word keeps a scan cut short from comparing equal to a complete one.
    const auto stopped = [&] {
        if (!cancel.load() && !link.stopRequested())
            return false;
        outcome->append(QStringLiteral("cancelled"));
        return true;
    };
    QList<int> bauds;
    QStringList ports;
    if (item.knownPortOnly) {
        bauds << item.baud;
        ports << item.knownPort;
    } else {
        bauds = QList<int>(std::begin(kScanBauds), std::end(kScanBauds));
        if (sources.portNames)
            ports = sources.portNames();
        // The index is -1 for a port that is not present and 0 for one already in front; neither
        // needs a move.
        const qsizetype preferred = ports.indexOf(item.preferredPort);
        if (!item.preferredPort.isEmpty() && preferred > 0)
            ports.move(preferred, 0);
    }
    if (!sources.probe)
        return false;
    // Speed is the outer loop, so every port is tried at 115200 before any is tried at 9600. With
    // COM3 and COM5 present, a full scan that finds nothing makes six probes, two at each speed.
    for (int baud : bauds) {
        for (const QString& port : ports) {
            if (stopped())
                return false;
            DownloadDeviceInfo info = sources.probe(port, baud, &cancel);
            outcome->append(probeOutcome(port, baud, info));
            if (info.matched) {
                *found = std::move(info);
                return true;
            }
            if (!info.diagnostic.isEmpty()) {
                ApplicationLogger::write(Level::Info, probeCategory(port),
                                         QStringLiteral("Проверка %1 на скорости %2 неуспешна: %3")
                                             .arg(port)
                                             .arg(baud)
                                             .arg(info.diagnostic),
                                         QStringLiteral("probe-failed"));
            }
        }
    }
    return false;
}

} // namespace

void QmlAppController::setMonitoringSources(MonitoringSources sources)
{
    // Set before startMonitoring(): the timer interval, the event source and the log clock are
    // each taken once, while the port list and the probe are copied afresh into every scan.
    m_monitoringSources = std::move(sources);
}

QStringList QmlAppController::availablePortNames() const
{
    return m_monitoringSources.portNames ? m_monitoringSources.portNames() : QStringList();
}

void QmlAppController::startMonitoring()
{
    // The watcher may start before the timer exists, because its requests are queued to this
    // thread and cannot run until startMonitoring() has returned.
    startPortWatcher(false);
    updateStatus(QStringLiteral("Мониторинг COM-портов запущен"));
    m_monitorTimer = new QTimer(this);
    m_monitorTimer->setInterval(m_monitoringSources.monitorIntervalMs);
    connect(m_monitorTimer, &QTimer::timeout, this, &QmlAppController::onMonitorTick);
    m_monitorTimer->start();
    startScan(false);
}

void QmlAppController::startPortWatcher(bool recheck)
{
    if (!m_portWatcher) {
        m_portWatcher =
            m_monitoringSources.deviceEvents
                ? std::make_unique<platform::PortChangeWatcher>(m_monitoringSources.deviceEvents)
                : std::make_unique<platform::PortChangeWatcher>();
    }
    // Called on the watcher's thread, which the destructor joins before the
    // controller goes; the queued call is dropped if it has gone by then.
    m_portWatcher->start([this, recheck] {
        QMetaObject::invokeMethod(
            this, [this, recheck] { requestScan(recheck); }, Qt::QueuedConnection);
    });
}

void QmlAppController::onMonitorTick()
{
    // A tick during a scan is skipped, not queued: through requestScan() it would leave a pending
    // request and set off another scan behind the current one.
    if (m_monitoringPaused || m_monitoringBusy || m_scanRunning)
        return;
    requestScan(m_deviceFound);
}

void QmlAppController::requestScan(bool recheck)
{
    // Nothing scans before the after-interface work has started monitoring.
    if (m_monitoringPaused || !m_monitorTimer)
        return;
    if (!m_monitoringBusy && !m_scanRunning) {
        startScan(recheck);
        return;
    }
    // A full scan outranks a recheck when requests merge: a recheck followed by a full request
    // gives true && false, so a full scan, and a later recheck cannot turn it back.
    m_pendingRecheck = m_scanPending ? (m_pendingRecheck && recheck) : recheck;
    m_scanPending = true;
}

void QmlAppController::startScan(bool recheck)
{
    if (m_monitoringPaused)
        return;
    if (m_monitoringBusy || m_scanRunning) {
        requestScan(recheck);
        return;
    }
    m_scanPending = false;
    m_pendingRecheck = false;
    if (!recheck)
        clearDeviceInfo();
    // With port scanning switched off no job is posted and no outcome will follow, so the actions
    // have to be enabled here.
    if (!m_settings->scanPorts()) {
        m_actionsEnabled = true;
        emit deviceChanged();
        return;
    }

    ScanItem item;
    // A recheck without a known device goes over all ports and speeds like a full scan, but leaves
    // m_actionsEnabled as it was.
    item.knownPortOnly = recheck && m_deviceFound && !m_devicePort.isEmpty();
    item.knownPort = m_devicePort;
    item.baud = m_settings->calibrationBaud();
    item.preferredPort = m_settings->calibrationPort();
    item.recheck = recheck;

    m_monitoringBusy = true;
    if (!recheck)
        m_actionsEnabled = false;
    emit deviceChanged();
    emit monitoringChanged();
    // A periodic scan after one that found nothing keeps that outcome on the
    // status line; the first scan and one the user asked for announce
    // themselves.
    m_scanAnnounced = !item.knownPortOnly && !(m_searchGoesOn && !recheck);
    if (m_scanAnnounced) {
        updateStatus(recheck ? QStringLiteral("Проверка подключения к тахографу...")
                             : kScanningText);
    } else if (!item.knownPortOnly) {
        updateStatus(kSearchGoesOnText);
    }
    // Successive scans share this flag, so it is lowered only once no job is running; any earlier,
    // a cancelled scan would carry on.
    m_scanCancel->store(false);
    item.generation = ++m_scanGeneration;

    if (!m_scanWorker)
        m_scanWorker = std::make_unique<jobs::WorkerThread>(this, QStringLiteral("port.scan"));
    m_scanRunning = true;
    const quint64 job = ++m_scanJobs;
    if (!m_scanLog) {
        m_scanLog = std::make_shared<logging::RepeatedOutcomeLog>(QStringLiteral("serial.probe"),
                                                                  QStringLiteral("Проверка портов"),
                                                                  m_monitoringSources.logClock);
    }
    // An idle scan repeats itself every tick: its details are written when
    // its outcome is new, else summed up once an hour.
    m_scanWorker->post([item, sources = m_monitoringSources, cancel = m_scanCancel,
                        link = m_scanWorker->link(), job, scanLog = m_scanLog] {
        // The job works on its own copies and reaches the controller only through the link, since
        // it runs on the worker's thread.
        DownloadDeviceInfo info;
        QString outcome;
        bool found = false;
        {
            // The hold spans all the probes and is handed to runEnded() once the outcome is known;
            // the inner block ends it before anything is delivered.
            logging::LogHold hold;
            found = runScan(item, sources, *cancel, link, &info, &outcome);
            scanLog->runEnded(outcome, hold);
        }
        // The match is delivered first, so that the device info is in place when
        // handleScanOutcome() emits deviceChanged. The end comes last, whatever the outcome, and
        // frees the way for the next scan.
        if (found) {
            link.deliver<QmlAppController>(
                [info, generation = item.generation](QmlAppController& app) {
                    app.applyScanMatch(info, generation);
                });
        }
        link.deliver<QmlAppController>(
            [found, generation = item.generation, recheck = item.recheck](QmlAppController& app) {
                app.handleScanOutcome(found, generation, recheck);
            });
        link.deliver<QmlAppController>([job](QmlAppController& app) { app.handleScanEnd(job); });
    });
}

void QmlAppController::applyScanMatch(const DownloadDeviceInfo& info, quint64 generation)
{
    if (m_monitoringPaused || generation != m_scanGeneration)
        return;
    applyDeviceInfo(info);
}

void QmlAppController::handleScanOutcome(bool found, quint64 generation, bool recheck)
{
    // A stale outcome leaves m_monitoringBusy set; handleScanEnd(), which does not look at the
    // generation, clears it.
    if (m_monitoringPaused || generation != m_scanGeneration)
        return;
    m_monitoringBusy = false;
    emit monitoringChanged();
    if (found) {
        // A request made during a successful scan is dropped.
        m_scanPending = false;
        m_searchGoesOn = false;
    } else if (m_scanPending) {
        // A waiting request takes the place of a retry and uses none up. Its flags are cleared
        // before it is scheduled, so handleScanEnd() does not find it pending a second time.
        const bool pendingRecheck = m_pendingRecheck;
        m_scanPending = false;
        m_pendingRecheck = false;
        scheduleScanAfterCurrentProbe(pendingRecheck);
        emit deviceChanged();
        return;
    } else if (m_retriesLeft > 0) {
        --m_retriesLeft;
        updateStatus(QStringLiteral("Повторная проверка подключения к тахографу..."));
        // A pause voids the retry even if it is over by then: armed with 4, the retry finds 6
        // after one pause and resume.
        const quint64 armedWith = m_monitoringGeneration;
        QTimer::singleShot(kRetryMs, this, [this, armedWith, recheck] {
            if (!m_monitoringPaused && m_monitoringGeneration == armedWith)
                requestScan(recheck);
        });
        emit deviceChanged();
        return;
    } else {
        // A full scan cleared the device when it started; a recheck has kept it until now, when no
        // retries are left.
        if (recheck)
            clearDeviceInfo();
        m_actionsEnabled = true;
        updateStatus(m_scanAnnounced || recheck
                         ? QStringLiteral("Сканирование завершено: тахограф не найден")
                         : kSearchGoesOnText);
        // From here on the periodic full scans keep the quiet status text, until a device is found
        // or rescan() is called.
        m_searchGoesOn = true;
    }
    emit deviceChanged();
}

void QmlAppController::handleScanEnd(quint64 scanJob)
{
    if (!m_scanRunning || scanJob != m_scanJobs)
        return;
    // Reached for cancelled scans and during a pause as well; otherwise m_scanRunning would stay
    // set and block every scan after the resume.
    m_scanRunning = false;
    m_monitoringBusy = false;
    emit monitoringChanged();
    if (m_scanPending && !m_monitoringPaused)
        scheduleScanAfterCurrentProbe(m_pendingRecheck);
}

void QmlAppController::scheduleScanAfterCurrentProbe(bool recheck)
{
    // Further calls within the 250 ms add no second timer. The flag is lowered even when the timer
    // fires during a pause, or no later call could schedule anything.
    if (m_rescanScheduled)
        return;
    m_rescanScheduled = true;
    QTimer::singleShot(kDeferredScanMs, this, [this, recheck] {
        m_rescanScheduled = false;
        if (!m_monitoringPaused)
            requestScan(recheck);
    });
}

void QmlAppController::rescan()
{
    if (m_monitoringPaused)
        return;
    updateStatus(QStringLiteral("Ручной запуск сканирования COM-портов..."));
    m_searchGoesOn = false;
    // The raised flag and the new generation turn away a running scan's results. requestScan()
    // then leaves a full scan pending, which handleScanEnd() schedules; with no scan running it
    // starts at once and lowers the flag again.
    m_scanCancel->store(true);
    ++m_scanGeneration;
    clearDeviceInfo();
    emit deviceChanged();
    requestScan(false);
}

void QmlAppController::pauseDeviceMonitoring()
{
    // Pauses nest: after two of them, the first resume takes the depth from 2 to 1 and monitoring
    // stays off.
    ++m_pauseDepth;
    if (m_monitoringPaused)
        return;
    m_monitoringPaused = true;
    ++m_monitoringGeneration;
    m_retriesLeft = 0;
    emit monitoringChanged();
    if (m_monitorTimer)
        m_monitorTimer->stop();
    if (m_portWatcher)
        m_portWatcher->stop();
    ++m_scanGeneration;
    m_scanCancel->store(true);
    emit monitoringChanged();
}

void QmlAppController::resumeDeviceMonitoring()
{
    if (m_pauseDepth > 0)
        --m_pauseDepth;
    if (m_pauseDepth != 0 || !m_monitoringPaused)
        return;
    m_monitoringPaused = false;
    m_retriesLeft = kRetriesAfterResume;
    const quint64 resumedWith = ++m_monitoringGeneration;
    emit monitoringChanged();
    if (m_monitorTimer)
        m_monitorTimer->start();
    // A watcher exists only if monitoring had been started. Its requests are rechecks from now on,
    // so a port change does not clear a known device before it has been probed.
    if (m_portWatcher)
        startPortWatcher(true);
    QTimer::singleShot(kRecheckAfterResumeMs, this, [this, resumedWith] {
        if (!m_monitoringPaused && m_monitoringGeneration == resumedWith)
            requestScan(true);
    });
}

} // namespace ovrant::qml
