/*
 * Keeps the application-wide state behind the QML pages: the device status fields, the scan and
 * monitoring bookkeeping, the status line and the page controllers it owns. Construction builds
 * the settings controller first, because the logging switch and two of the page controllers depend
 * on it. Once the window exists, initializeAfterUi() starts a thread that gathers the port,
 * reader, printer, master and customer lists and queues them back to this object, which passes
 * them to the settings controller. Scan requests, pauses and resumes work through shared flags and
 * generation counters. Destruction stops and joins the threads before the members go.
 */
#include "qml/qml_app_controller.h"

#include "logging/application_logger.h"
#include "platform/port_change_watcher.h"
#include "platform/screen_keep_awake.h"
#include "qml/device_sources.h"
#include "qml/directory_rows.h"
#include "qml/port_names.h"
#include "qml/qml_calibration_controller.h"
#include "qml/qml_ddd_controller.h"
#include "qml/qml_documents_controller.h"
#include "qml/qml_download_controller.h"
#include "qml/qml_settings_controller.h"
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"
#include "storage/safe_save.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace ovrant::qml {

using logging::ApplicationLogger;
using logging::Level;

namespace {

const QString kNotConnected = QStringLiteral("Не подключено");
const QString kUnknown = QStringLiteral("Неизвестен");
const QString kGuideResource = QStringLiteral(":/manuals/Ovrant_User_Manual_Windows.pdf");
const QString kGuideFileName = QStringLiteral("Ovrant_User_Manual_Windows.pdf");

} // namespace

// Doubles as the answer of closeBlockedReason() and as the status text quit() shows when it
// refuses to close.
const QString QmlAppController::kCloseBlockedText =
    QStringLiteral("Идёт запись в тахограф. Дождитесь её завершения, затем закройте программу.");

// The result of the catalogue thread, handed over by value so that the two threads share no list.
// A list whose repository fails to initialize simply stays empty.
struct QmlAppController::StartupCatalogs {
    QStringList ports;
    QStringList cardReaders;
    QStringList printers;
    QVariantList masters;
    QVariantList customers;
};

QmlAppController::QmlAppController(QObject* parent)
    : QmlAppController(QCoreApplication::arguments(), parent)
{
}

// Every startup goes through this constructor; the shorter one only supplies the process
// arguments. The status fields begin with the same placeholder texts that clearDeviceInfo()
// restores.
QmlAppController::QmlAppController(const QStringList& arguments, QObject* parent)
    : QObject(parent), m_connectedTacho(kNotConnected), m_skziStatus(kUnknown),
      m_cardStatus(kUnknown), m_statusMessage(QStringLiteral("Ожидание...")),
      m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // The screen is held awake from here until the destructor releases it.
    setScreenAwake(true);
    storage::AppPaths::ensureDirectories();

    // Must come before the page controllers: the logging switch is read from it, and the
    // calibration and download controllers receive its raw pointer.
    m_settings = std::make_unique<QmlSettingsController>(this);
    ApplicationLogger::setEnabled(m_settings->logEnabled());

    m_ovrantUpdateCompleted = arguments.contains(QStringLiteral("--update-completed"));

    // Each controller has both a unique_ptr and this object as QObject parent. The unique_ptr
    // members are destroyed before the QObject base, and a dying child leaves its parent's list,
    // so nothing is deleted twice.
    m_calibration = std::make_unique<QmlCalibrationController>(m_settings.get(), this);
    m_download = std::make_unique<QmlDownloadController>(m_settings.get(), this);
    m_documents = std::make_unique<QmlDocumentsController>(this);
    m_ddd = std::make_unique<QmlDddController>(this);

    // Overrides the loaded value in memory only; the stored ScanPorts setting changes only if
    // save() runs later.
    if (arguments.contains(QStringLiteral("--qml-pages-test")))
        m_settings->setScanPorts(false);
}

QmlAppController::~QmlAppController()
{
    // The firmware download, worker and verification threads come with the
    // update service; nothing of them runs yet.
    if (m_portWatcher)
        m_portWatcher->stop();
    // Raised before the joins below, so that work watching the flag can end instead of prolonging
    // the wait.
    m_scanCancel.store(true);
    for (QThread** thread : {&m_catalogueThread, &m_scanThread}) {
        // The pointer is null if the thread was not started. Waiting is required because
        // destroying a running QThread aborts the program, and the catalogue lambda still uses
        // this object. An already queued applyStartupCatalogs() call is dropped by Qt along with
        // its receiver.
        if (*thread) {
            (*thread)->wait();
            delete *thread;
            *thread = nullptr;
        }
    }
    setScreenAwake(false);
    // The page controllers go in reverse order of creation with the members:
    // data file, documents, download, calibration, settings.
}

QString QmlAppController::applicationVersion() const
{
    return QCoreApplication::applicationVersion();
}

QObject* QmlAppController::settingsObject() const
{
    return m_settings.get();
}

QObject* QmlAppController::calibrationObject() const
{
    return m_calibration.get();
}

QObject* QmlAppController::downloadObject() const
{
    return m_download.get();
}

QObject* QmlAppController::documentsObject() const
{
    return m_documents.get();
}

QObject* QmlAppController::dddObject() const
{
    return m_ddd.get();
}

void QmlAppController::setScreenAwake(bool on)
{
    // Created on first use, so the constructor can call this before any other member has been set
    // up.
    if (!m_keepAwake)
        m_keepAwake = std::make_unique<platform::ScreenKeepAwake>();
    m_keepAwake->setAwake(on);
}

void QmlAppController::updateStatus(const QString& text)
{
    m_statusMessage = text;
    emit statusChanged();
}

// Resets the fields without a signal; the caller emits deviceChanged() afterwards, as rescan()
// does, so that QML sees one consistent change.
void QmlAppController::clearDeviceInfo()
{
    m_devicePort.clear();
    m_deviceFound = false;
    m_connectedTacho = kNotConnected;
    m_skziStatus = kUnknown;
    m_skziNumber.clear();
    m_cardStatus = kUnknown;
    m_masterCardNumber.clear();
    m_tachographSoftwareVersion.clear();
    m_actionsEnabled = false;
    m_calibrationPermitted = false;
    m_downloadPermitted = false;
}

void QmlAppController::requestScan(bool recheck)
{
    // The port scan joins with device monitoring; until then a request is
    // only remembered the way a request during a scan would be.
    if (m_monitoringPaused)
        return;
    // Requests merge into one, and a full scan outranks a recheck. A pending false with a new true
    // stays false, a pending true with a new false becomes false, and only rechecks throughout
    // leave true. With nothing pending, the request's own value is taken.
    m_pendingRecheck = m_scanPending ? (m_pendingRecheck && recheck) : recheck;
    m_scanPending = true;
}

void QmlAppController::rescan()
{
    if (m_monitoringPaused)
        return;
    updateStatus(QStringLiteral("Ручной запуск сканирования COM-портов..."));
    m_scanCancel.store(true);
    // A new number lets results belonging to an earlier scan be told apart from the current one.
    ++m_scanGeneration;
    clearDeviceInfo();
    emit deviceChanged();
    requestScan(false);
}

void QmlAppController::pauseDeviceMonitoring()
{
    // Counted before the early return, so pauses nest: after two pauses, the first resume leaves
    // the depth at 1 and monitoring still paused.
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
    // Does to a scan already under way what rescan() does: outdates its number and asks it to
    // stop.
    ++m_scanGeneration;
    m_scanCancel.store(true);
    emit monitoringChanged();
}

void QmlAppController::resumeDeviceMonitoring()
{
    // A resume without a matching pause is harmless, as the depth does not drop below zero.
    if (m_pauseDepth > 0)
        --m_pauseDepth;
    // Only the resume that brings the depth to zero while paused goes further.
    if (m_pauseDepth != 0 || !m_monitoringPaused)
        return;
    m_monitoringPaused = false;
    m_retriesLeft = 2;
    ++m_monitoringGeneration;
    emit monitoringChanged();
    // The monitor timer, the watcher and the recheck one second later start
    // again here once device monitoring is built.
}

void QmlAppController::selectBluetoothDevice(const QString& endpoint)
{
    Q_UNUSED(endpoint);
}

void QmlAppController::cancelBluetoothSelection() {}

void QmlAppController::cancelBluetoothSearch() {}

void QmlAppController::openAndroidLocationSettings() {}

void QmlAppController::selectAndroidTransport(const QString& mode)
{
    Q_UNUSED(mode);
}

// Copies the embedded PDF to the Help folder under the data directory and opens that copy, since
// an external viewer cannot read a ":/" resource path. Every failure leaves a status text and
// returns false.
bool QmlAppController::openUserGuide()
{
    QFile resource(kGuideResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        updateStatus(QStringLiteral("Не удалось открыть PDF-инструкцию"));
        ApplicationLogger::write(Level::Error, QStringLiteral("help"),
                                 QStringLiteral("Не удалось прочитать встроенную инструкцию"),
                                 resource.errorString());
        return false;
    }
    const QByteArray content = resource.readAll();
    // Also catches a failed read, because readAll() reports an error by returning an empty array.
    if (content.isEmpty()) {
        updateStatus(QStringLiteral("PDF-инструкция пуста или повреждена"));
        return false;
    }

    const QString folder = QDir(storage::AppPaths::data()).filePath(QStringLiteral("Help"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        updateStatus(QStringLiteral("Не удалось подготовить папку для инструкции"));
        return false;
    }

    const QString path = QDir(folder).filePath(kGuideFileName);
    QString saveError;
    // Saved again on every call, so the copy that is opened comes from the guide embedded in the
    // running program.
    if (!storage::saveFileContents(path, content, &saveError)) {
        updateStatus(QStringLiteral("Не удалось сохранить PDF-инструкцию"));
        ApplicationLogger::write(Level::Error, QStringLiteral("help"),
                                 QStringLiteral("Не удалось скопировать инструкцию в папку данных"),
                                 saveError);
        return false;
    }

    // A missing opener is treated like a viewer that failed to start. The opener can be replaced
    // through setUrlOpener().
    if (!m_urlOpener || !m_urlOpener(QUrl::fromLocalFile(path))) {
        updateStatus(QStringLiteral("Не удалось открыть PDF. Проверьте наличие просмотрщика PDF."));
        return false;
    }
    updateStatus(QStringLiteral("Открыта инструкция по работе с программой"));
    return true;
}

void QmlAppController::writeDiagnosticLog(const QString& message)
{
    ApplicationLogger::write(Level::Info, QStringLiteral("qml.bluetooth_selection"), message,
                             QStringLiteral("selection-dialog"));
}

bool QmlAppController::workshopStampConfigured() const
{
    // A mark made only of spaces counts as not configured.
    return !m_settings->workshopMark().trimmed().isEmpty();
}

QString QmlAppController::closeBlockedReason() const
{
    // Asks the sources in the order they were added and stops at the first one with a write
    // running. Empty callables are skipped, and an empty result means closing is allowed.
    for (const WriteInProgress& writing : m_writeSources) {
        if (writing && writing())
            return kCloseBlockedText;
    }
    return QString();
}

void QmlAppController::quit()
{
    // Leaving in the middle of a write can leave the tachograph unusable.
    const QString reason = closeBlockedReason();
    if (!reason.isEmpty()) {
        updateStatus(reason);
        return;
    }
    QCoreApplication::quit();
}

void QmlAppController::startOvrantUpdate()
{
    // The program's self-update comes with its own service.
}

void QmlAppController::startTachographFirmwareUpdate()
{
    // The firmware update comes with its own service.
}

void QmlAppController::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
}

void QmlAppController::addWriteInProgressSource(WriteInProgress source)
{
    // Sources are not removed again here, so whatever a callable refers to must stay valid while
    // closeBlockedReason() can be called.
    m_writeSources.append(std::move(source));
}

void QmlAppController::initializeAfterUi()
{
    // Makes repeated calls harmless; a second pass would overwrite the pointer to a running
    // catalogue thread, which could then no longer be joined.
    if (m_initialized)
        return;
    m_initialized = true;
    // Steps 1 to 3 (firmware and program version checks, the vehicle
    // catalogue) and 5 to 7 (watcher, monitor timer, first scan) join with
    // the services that carry them.
    startStartupCatalogs();
}

void QmlAppController::startStartupCatalogs()
{
    // Device enumeration and database reads run off the interface thread. The queued call carries
    // a copy of the lists and runs in this object's thread, where the settings may be changed.
    m_catalogueThread = QThread::create([this] {
        StartupCatalogs catalogs = collectStartupCatalogs();
        QMetaObject::invokeMethod(
            this, [this, catalogs] { applyStartupCatalogs(catalogs); }, Qt::QueuedConnection);
    });
    m_catalogueThread->start(QThread::InheritPriority);
}

// Runs on the catalogue thread and touches no member of the controller, so it needs no locking.
QmlAppController::StartupCatalogs QmlAppController::collectStartupCatalogs()
{
    StartupCatalogs catalogs;
    // The reader object and the printer listing are made and dropped here,
    // on the catalogue thread.
    const DeviceLists devices = deviceLists(DeviceSources::system());
    catalogs.ports = devices.ports;
    catalogs.cardReaders = devices.readers;
    catalogs.printers = devices.printers;

    {
        // The inner scopes destroy each repository on the thread that built it, the first before
        // the second is opened. If one fails, the other list is still filled.
        storage::MasterRepository masters;
        if (masters.initialize())
            catalogs.masters = masterRows(masters.allMasters());
    }
    {
        storage::CustomerRepository customers;
        if (customers.initialize())
            catalogs.customers = customerRows(customers.allCustomers());
    }
    return catalogs;
}

// Runs in the controller's own thread, so the device fields can be read directly. With a
// tachograph on COM7 and an enumeration of COM1 and COM3, the settings receive COM7, COM1, COM3; a
// listed "com7" would count as present.
void QmlAppController::applyStartupCatalogs(const StartupCatalogs& catalogs)
{
    QStringList ports = catalogs.ports;
    // A tachograph found before the catalogue was ready keeps its port at
    // the head of the list even when the enumeration missed it.
    if (m_deviceFound && !m_devicePort.isEmpty() &&
        !ports.contains(m_devicePort, Qt::CaseInsensitive))
        ports.prepend(m_devicePort);
    m_settings->applyStartupCatalogs(ports, catalogs.cardReaders, catalogs.printers,
                                     catalogs.masters, catalogs.customers);
}

} // namespace ovrant::qml
