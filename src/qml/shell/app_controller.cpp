#include "qml/shell/app_controller.h"

#include "calibration/firmware_update_worker.h"
#include "jobs/job.h"
#include "jobs/worker_thread.h"
#include "logging/application_logger.h"
#include "platform/port_change_watcher.h"
#include "platform/screen_keep_awake.h"
#include "qml/calibration/calibration_controller.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/documents/documents_controller.h"
#include "qml/download/download_controller.h"
#include "qml/settings/directory_rows.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_texts.h"
#include "qml/shell/device_sources.h"
#include "qml/shell/port_names.h"
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace ovrant::qml {

using logging::ApplicationLogger;

namespace {

// The longest wait for the start-up catalogue when the program closes.
constexpr int kCatalogueShutdownMs = 5000;

} // namespace

struct QmlAppController::StartupCatalogs {
    QStringList ports;
    QStringList cardReaders;
    QStringList printers;
    QVariantList masters;
    QVariantList customers;
    // Why the program's stores could not be opened or made (a read-only or
    // full home): said once in the status line; empty when they could.
    QString storeError;
};

QmlAppController::QmlAppController(QObject* parent)
    : QmlAppController(QCoreApplication::arguments(), parent)
{
}

QmlAppController::QmlAppController(const QStringList& arguments, QObject* parent)
    : QObject(parent), m_connectedTacho(kNotConnected), m_skziStatus(kUnknown),
      m_cardStatus(kUnknown), m_statusMessage(QStringLiteral("Ожидание...")),
      m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setScreenAwake(true);
    storage::AppPaths::ensureDirectories();

    m_settings = std::make_unique<QmlSettingsController>(this);
    ApplicationLogger::setEnabled(m_settings->logEnabled());

    m_ovrantUpdateCompleted = arguments.contains(QStringLiteral("--update-completed"));

    m_calibration = std::make_unique<QmlCalibrationController>(m_settings.get(), this);
    addWriteInProgressSource([this] { return m_calibration && m_calibration->writeInProgress(); });
    m_download = std::make_unique<QmlDownloadController>(m_settings.get(), this);
    m_documents = std::make_unique<QmlDocumentsController>(this);
    m_ddd = std::make_unique<QmlDddController>(this);

    // The image write may not be cut short by a close or a program update.
    addWriteInProgressSource([this] { return m_firmwareWriting; });
    if (arguments.contains(QStringLiteral("--qml-pages-test")))
        m_settings->setScanPorts(false);
}

QmlAppController::~QmlAppController()
{
    // The pending downloads end first; a write in the tachograph cannot be
    // interrupted, so the worker is waited for, then the verification is
    // stopped and waited for (a result it posts later reaches nothing).
    m_firmwareCheck.reset();
    m_firmwareReply.reset();
    m_firmwareSignatureReply.reset();
    m_firmwareSignatureCheck.reset();
    m_firmwareWorker.reset();
    if (m_verificationCancel)
        m_verificationCancel->store(true);
    m_firmwareVerification.reset();
    m_ovrantCheck.reset();
    m_ovrantReply.reset();
    m_ovrantSignatureReply.reset();
    // A save of the installer is let finish (within its bound), so that no
    // half-written file is left.
    m_installerSave.reset();
    m_installerCheck.reset();
    if (m_portWatcher)
        m_portWatcher->stop();
    // A scan job still running after the bound reads only what it shares.
    m_scanCancel->store(true);
    m_catalogueJob.reset();
    if (m_scanWorker)
        m_scanWorker->shutdown(QDeadlineTimer(jobs::WorkerThread::kShutdownMs));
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
    if (!m_keepAwake)
        m_keepAwake = std::make_unique<platform::ScreenKeepAwake>();
    m_keepAwake->setAwake(on);
}

void QmlAppController::updateStatus(const QString& text)
{
    m_statusMessage = text;
    emit statusChanged();
}

bool QmlAppController::workshopStampConfigured() const
{
    return !m_settings->workshopMark().trimmed().isEmpty();
}

void QmlAppController::initializeAfterUi()
{
    if (m_initialized)
        return;
    m_initialized = true;
    startFirmwareVersionCheck();
    startOvrantVersionCheck();
    if (m_calibration)
        m_calibration->initializeVehicleCatalog();
    startStartupCatalogs();
    startMonitoring();
}

void QmlAppController::startStartupCatalogs()
{
    jobs::JobStop stop;
    stop.name = QStringLiteral("startup.catalogue");
    stop.boundMs = kCatalogueShutdownMs;
    m_catalogueJob = jobs::startJob(
        this, [](const std::atomic<bool>&) { return collectStartupCatalogs(); },
        [this](const StartupCatalogs& catalogs) { applyStartupCatalogs(catalogs); },
        std::move(stop));
}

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
        storage::MasterRepository masters;
        if (masters.initialize())
            catalogs.masters = masterRows(masters.allMasters());
        else
            catalogs.storeError = masters.lastError();
    }
    {
        storage::CustomerRepository customers;
        if (customers.initialize())
            catalogs.customers = customerRows(customers.allCustomers());
        else if (catalogs.storeError.isEmpty())
            catalogs.storeError = customers.lastError();
    }
    return catalogs;
}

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
    // The failure itself was logged with the database and its cause.
    if (!catalogs.storeError.isEmpty())
        updateStatus(catalogs.storeError);
}

} // namespace ovrant::qml
