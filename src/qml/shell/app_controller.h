#pragma once

#include "calibration/tachograph_firmware_workflow.h"
#include "qml/shell/monitoring_sources.h"
#include "updates/update_fetch.h"
#include "updates/update_site.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace ovrant::jobs {
class Job;
class JobLink;
class WorkerThread;
} // namespace ovrant::jobs
namespace ovrant::calibration {
class FirmwareUpdateWorker;
}

namespace ovrant::platform {
class PortChangeWatcher;
class ScreenKeepAwake;
} // namespace ovrant::platform

namespace ovrant::logging {
class RepeatedOutcomeLog;
}

namespace ovrant::qml {

class QmlSettingsController;
class QmlCalibrationController;
class QmlDownloadController;
class QmlDocumentsController;
class QmlDddController;

// The one object the QML interface gets ("app"): owner of the five page
// controllers, the device status, the monitoring state, the status line and
// the update state, all read-only for QML. Lives on the interface thread.
//
// Construction and destruction follow a fixed order (keep-awake, folders,
// settings first and last among the page controllers); the after-interface
// work runs once, when the window is up.
class QmlAppController : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString connectedTacho READ connectedTacho NOTIFY deviceChanged)
    Q_PROPERTY(QString skziStatus READ skziStatus NOTIFY deviceChanged)
    Q_PROPERTY(QString skziNumber READ skziNumber NOTIFY deviceChanged)
    Q_PROPERTY(QString cardStatus READ cardStatus NOTIFY deviceChanged)
    Q_PROPERTY(QString masterCardNumber READ masterCardNumber NOTIFY deviceChanged)
    Q_PROPERTY(
        QString tachographSoftwareVersion READ tachographSoftwareVersion NOTIFY deviceChanged)
    Q_PROPERTY(QString tachographFirmwareStatus READ tachographFirmwareStatus NOTIFY deviceChanged)
    Q_PROPERTY(QString availableFirmwareVersion READ availableFirmwareVersion NOTIFY deviceChanged)
    Q_PROPERTY(bool firmwareUpdateAvailable READ firmwareUpdateAvailable NOTIFY deviceChanged)
    Q_PROPERTY(bool firmwareUpdateTransportAvailable READ firmwareUpdateTransportAvailable NOTIFY
                   deviceChanged)
    Q_PROPERTY(bool firmwareUpdateRunning READ firmwareUpdateRunning NOTIFY firmwareUpdateChanged)
    Q_PROPERTY(bool firmwareUpdateFinished READ firmwareUpdateFinished NOTIFY firmwareUpdateChanged)
    Q_PROPERTY(QString firmwareUpdateStatus READ firmwareUpdateStatus NOTIFY firmwareUpdateChanged)
    Q_PROPERTY(
        double firmwareUpdateProgress READ firmwareUpdateProgress NOTIFY firmwareUpdateChanged)
    Q_PROPERTY(QString ovrantUpdateStatus READ ovrantUpdateStatus NOTIFY ovrantUpdateChanged)
    Q_PROPERTY(
        QString availableOvrantVersion READ availableOvrantVersion NOTIFY ovrantUpdateChanged)
    Q_PROPERTY(bool ovrantUpdateAvailable READ ovrantUpdateAvailable NOTIFY ovrantUpdateChanged)
    Q_PROPERTY(QString ovrantUpdateState READ ovrantUpdateState NOTIFY ovrantUpdateChanged)
    Q_PROPERTY(double ovrantUpdateProgress READ ovrantUpdateProgress NOTIFY ovrantUpdateChanged)
    Q_PROPERTY(bool ovrantUpdateCompleted READ ovrantUpdateCompleted CONSTANT)
    Q_PROPERTY(QString devicePort READ devicePort NOTIFY deviceChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(bool deviceFound READ deviceFound NOTIFY deviceChanged)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY deviceChanged)
    Q_PROPERTY(bool calibrationAvailable READ calibrationAvailable NOTIFY deviceChanged)
    Q_PROPERTY(bool downloadAvailable READ downloadAvailable NOTIFY deviceChanged)
    Q_PROPERTY(QString applicationVersion READ applicationVersion CONSTANT)
    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)
    Q_PROPERTY(QObject* calibration READ calibrationObject CONSTANT)
    Q_PROPERTY(QObject* download READ downloadObject CONSTANT)
    Q_PROPERTY(QObject* documents READ documentsObject CONSTANT)
    Q_PROPERTY(QObject* ddd READ dddObject CONSTANT)
    Q_PROPERTY(bool monitoringPaused READ monitoringPaused NOTIFY monitoringChanged)
    Q_PROPERTY(bool monitoringBusy READ monitoringBusy NOTIFY monitoringChanged)
    Q_PROPERTY(QVariantList bluetoothDevices READ bluetoothDevices NOTIFY bluetoothDevicesChanged)
    Q_PROPERTY(bool bluetoothSelectionRequired READ bluetoothSelectionRequired NOTIFY
                   bluetoothSelectionRequiredChanged)
    Q_PROPERTY(bool bluetoothSearchActive READ bluetoothSearchActive NOTIFY bluetoothSearchChanged)
    Q_PROPERTY(bool bluetoothLocationServiceRequired READ bluetoothLocationServiceRequired NOTIFY
                   bluetoothLocationServiceChanged)
    Q_PROPERTY(bool androidTransportSelectionRequired READ androidTransportSelectionRequired NOTIFY
                   androidTransportSelectionChanged)
    Q_PROPERTY(QString androidTransportMode READ androidTransportMode NOTIFY
                   androidTransportSelectionChanged)
    Q_PROPERTY(bool androidTcpDebugAvailable READ androidTcpDebugAvailable CONSTANT)

public:
    // Opens the written user guide; the desktop's default handler unless a
    // test puts its own.
    using UrlOpener = std::function<bool(const QUrl&)>;
    // True while a write into the tachograph runs (calibration, firmware).
    using WriteInProgress = std::function<bool()>;

    // The command line is the application's.
    explicit QmlAppController(QObject* parent = nullptr);
    QmlAppController(const QStringList& arguments, QObject* parent);
    ~QmlAppController() override;
    QmlAppController(const QmlAppController&) = delete;
    QmlAppController& operator=(const QmlAppController&) = delete;

    QString connectedTacho() const { return m_connectedTacho; }
    QString skziStatus() const { return m_skziStatus; }
    QString skziNumber() const { return m_skziNumber; }
    QString cardStatus() const { return m_cardStatus; }
    QString masterCardNumber() const { return m_masterCardNumber; }
    QString tachographSoftwareVersion() const { return m_tachographSoftwareVersion; }
    // Derived from the device status and the published version whenever asked.
    QString tachographFirmwareStatus() const;
    QString availableFirmwareVersion() const { return m_availableFirmwareVersion; }
    bool firmwareUpdateAvailable() const;
    bool firmwareUpdateTransportAvailable() const { return firmwareTransportAvailable(); }
    bool firmwareUpdateRunning() const { return m_firmwareUpdateRunning; }
    bool firmwareUpdateFinished() const { return m_firmwareUpdateFinished; }
    QString firmwareUpdateStatus() const { return m_firmwareUpdateStatus; }
    double firmwareUpdateProgress() const { return m_firmwareUpdateProgress; }
    QString ovrantUpdateStatus() const { return m_ovrantUpdateStatus; }
    QString availableOvrantVersion() const { return m_availableOvrantVersion; }
    bool ovrantUpdateAvailable() const { return m_ovrantUpdateAvailable; }
    QString ovrantUpdateState() const { return m_ovrantUpdateState; }
    double ovrantUpdateProgress() const { return m_ovrantUpdateProgress; }
    bool ovrantUpdateCompleted() const { return m_ovrantUpdateCompleted; }
    QString devicePort() const { return m_devicePort; }
    QString statusMessage() const { return m_statusMessage; }
    bool deviceFound() const { return m_deviceFound; }
    bool actionsEnabled() const { return m_actionsEnabled; }
    bool calibrationAvailable() const
    {
        return m_deviceFound && m_actionsEnabled && m_calibrationPermitted;
    }
    bool downloadAvailable() const
    {
        return m_deviceFound && m_actionsEnabled && m_downloadPermitted;
    }
    QString applicationVersion() const;
    bool monitoringPaused() const { return m_monitoringPaused; }
    bool monitoringBusy() const { return m_monitoringBusy; }
    int pauseDepth() const { return m_pauseDepth; }
    QVariantList bluetoothDevices() const { return m_bluetoothDevices; }
    bool bluetoothSelectionRequired() const { return m_bluetoothSelectionRequired; }
    bool bluetoothSearchActive() const { return m_bluetoothSearchActive; }
    bool bluetoothLocationServiceRequired() const { return m_bluetoothLocationServiceRequired; }
    bool androidTransportSelectionRequired() const { return m_androidTransportSelectionRequired; }
    QString androidTransportMode() const { return m_androidTransportMode; }
    bool androidTcpDebugAvailable() const { return false; }

    QmlSettingsController* settings() const { return m_settings.get(); }
    QmlCalibrationController* calibration() const { return m_calibration.get(); }
    QmlDownloadController* download() const { return m_download.get(); }
    QmlDocumentsController* documents() const { return m_documents.get(); }
    QmlDddController* ddd() const { return m_ddd.get(); }
    QObject* settingsObject() const;
    QObject* calibrationObject() const;
    QObject* downloadObject() const;
    QObject* documentsObject() const;
    QObject* dddObject() const;

    Q_INVOKABLE void rescan();
    Q_INVOKABLE void pauseDeviceMonitoring();
    Q_INVOKABLE void resumeDeviceMonitoring();
    Q_INVOKABLE void selectBluetoothDevice(const QString& endpoint);
    Q_INVOKABLE void cancelBluetoothSelection();
    Q_INVOKABLE void cancelBluetoothSearch();
    Q_INVOKABLE void openAndroidLocationSettings();
    Q_INVOKABLE bool openUserGuide();
    Q_INVOKABLE void selectAndroidTransport(const QString& mode);
    Q_INVOKABLE void writeDiagnosticLog(const QString& message);
    Q_INVOKABLE bool workshopStampConfigured() const;
    Q_INVOKABLE void quit();
    Q_INVOKABLE void startOvrantUpdate();
    Q_INVOKABLE void startTachographFirmwareUpdate();
    // Why the program may not close now: a write (into the tachograph, of a
    // certificate), a package import or the merge of a USB session runs.
    // Empty when closing is safe.
    Q_INVOKABLE QString closeBlockedReason() const;

    // Once, 100 ms after the main window is up; later calls do nothing.
    void initializeAfterUi();

    // Where the port scan finds ports and tachographs and the watcher its
    // events; set before initializeAfterUi(). The machine's by default.
    void setMonitoringSources(MonitoringSources sources);
    // The present ports, sorted, in display form (any thread).
    QStringList availablePortNames() const;
    // One probe result, from the scan's match or the firmware verification.
    void applyDeviceInfo(const protocol::DownloadDeviceInfo& info);

    void setUrlOpener(UrlOpener opener);
    // The calibration write and the firmware image write report here.
    void addWriteInProgressSource(WriteInProgress source);

    static const QString kCloseBlockedText;

    // The firmware update's waits; tests shorten them.
    struct FirmwareTimings {
        // How long the restarted tachograph may take to name the new version.
        int verificationWindowMs = 200000;
        // Between two identification probes of the verification.
        int probeIntervalMs = 5000;
        calibration::FirmwareUpdatePolicy policy;
    };
    void setFirmwareTimings(const FirmwareTimings& timings) { m_firmwareTimings = timings; }
    // Makes the network access of both update services (tests trust their
    // own certificate authority). Set before the first check.
    void setUpdateNetworkFactory(updates::NetworkFactory factory);
    // Whether the site can be reached now; empty when no network-information
    // backend can say (the check then runs).
    using Reachability = std::function<std::optional<bool>()>;
    void setReachability(Reachability reachability) { m_reachability = std::move(reachability); }
    // True while a port scan may still hold the tachograph's port.
    using ScanInFlight = std::function<bool()>;
    void setScanInFlight(ScanInFlight scanInFlight) { m_scanInFlight = std::move(scanInFlight); }
    // The after-interface start's version checks; each runs once per run.
    void startFirmwareVersionCheck();
    void startOvrantVersionCheck();
    // The device status as the monitoring would apply it (port, software
    // version); for the update tests.
    // Starts the downloaded installer detached; tests see the same call.
    using InstallerStarter = std::function<bool(const QString& program, const QStringList& args)>;
    void setInstallerStarter(InstallerStarter starter) { m_installerStarter = std::move(starter); }
    // Ends the program once the installer runs (the application's quit).
    void setQuitHandler(std::function<void()> quit) { m_quitHandler = std::move(quit); }
    void setConnectedDeviceForTest(const QString& port, const QString& softwareVersion);

signals:
    void deviceChanged();
    void statusChanged();
    void monitoringChanged();
    void bluetoothDevicesChanged();
    void bluetoothSelectionRequiredChanged();
    void bluetoothSearchChanged();
    void bluetoothLocationServiceChanged();
    void androidTransportSelectionChanged();
    void ovrantUpdateChanged();
    void firmwareUpdateChanged();

private:
    struct StartupCatalogs;

    void setScreenAwake(bool on);
    void updateStatus(const QString& text);
    void clearDeviceInfo();
    void requestScan(bool recheck);
    void startScan(bool recheck);
    void scheduleScanAfterCurrentProbe(bool recheck);
    void applyScanMatch(const protocol::DownloadDeviceInfo& info, quint64 generation);
    void handleScanOutcome(bool found, quint64 generation, bool recheck);
    void handleScanEnd(quint64 scanJob);
    void onMonitorTick();
    void startPortWatcher(bool recheck);
    void startMonitoring();
    void startStartupCatalogs();
    void applyStartupCatalogs(const StartupCatalogs& catalogs);
    static StartupCatalogs collectStartupCatalogs();
    // Firmware update service.
    struct VerificationOutcome;
    const updates::UpdateSite& updateSite();
    QNetworkAccessManager* makeUpdateNetwork();
    // A GET of `url` (or of the site's path) on the update site, with the
    // program's user-agent.
    std::unique_ptr<updates::UpdateFetch> fetchFromSite(QNetworkAccessManager* network,
                                                        const QUrl& url, int timeoutMs,
                                                        qint64 maxBytes = 0);
    // The product page that both version checks read, at most
    // updates::kProductPageMaxBytes.
    std::unique_ptr<updates::UpdateFetch> fetchProductPage(QNetworkAccessManager* network);
    void runFirmwareVersionCheck();
    bool firmwareTransportAvailable() const;
    void setFirmwareStatus(const QString& text);
    void onFirmwareDownloadProgress(qint64 received, qint64 total);
    void onFirmwareDownloaded(const updates::FetchResult& result);
    void onFirmwareSignature(const QByteArray& image, const updates::FetchResult& result);
    void refuseFirmwareSignature(const QString& reason, const QUrl& url);
    void beginTachographFirmwareTransfer(const QByteArray& image);
    void startFirmwareWorker(const QString& port, int baud, const QByteArray& image);
    void onFirmwareWorkerFinished(bool ok, const QString& error, protocol::LinkFailure failure,
                                  const QString& port);
    void startFirmwareVersionVerification(const QString& port, int baud,
                                          const QString& expectedVersion);
    void onFirmwareVerified(const VerificationOutcome& outcome);
    int calibrationBaud() const;
    // Program self-update (app_self_update.cpp).
    void setOvrantState(const QString& state);
    void inspectOvrantInstaller(const QString& nameOrPath);
    void downloadOvrantInstaller(const QUrl& url);
    void onOvrantDownloaded(const updates::FetchResult& result);
    void saveOvrantInstaller(const QByteArray& installer, const updates::FetchResult& signature);
    void launchOvrantInstaller();
    void startVerifiedInstaller(const QString& path);
    // What the installer waits for while closeBlockedReason() is not empty.
    QString installerWaitText() const;
    void quitForInstaller();

    // Held first and dropped last: the workstation stays awake for the
    // controllers' whole life.
    std::unique_ptr<platform::ScreenKeepAwake> m_keepAwake;

    std::unique_ptr<QmlSettingsController> m_settings;
    std::unique_ptr<QmlCalibrationController> m_calibration;
    std::unique_ptr<QmlDownloadController> m_download;
    std::unique_ptr<QmlDocumentsController> m_documents;
    std::unique_ptr<QmlDddController> m_ddd;
    std::unique_ptr<platform::PortChangeWatcher> m_portWatcher;
    QTimer* m_monitorTimer = nullptr;
    std::unique_ptr<jobs::Job> m_catalogueJob;
    // The scans, one job each; made with the first scan.
    std::unique_ptr<jobs::WorkerThread> m_scanWorker;
    // Used on the scan worker's thread only.
    std::shared_ptr<logging::RepeatedOutcomeLog> m_scanLog;
    // A scan job is in flight: its end has not yet been handled here.
    bool m_scanRunning = false;
    // Counts the scan jobs posted, so that an end is matched to its job.
    quint64 m_scanJobs = 0;
    // Shared with the scan job, which may outlive the controller.
    std::shared_ptr<std::atomic<bool>> m_scanCancel = std::make_shared<std::atomic<bool>>(false);
    bool m_monitoringBusy = false;
    bool m_monitoringPaused = false;
    int m_pauseDepth = 0;
    int m_retriesLeft = 0;
    quint64 m_monitoringGeneration = 0;
    quint64 m_scanGeneration = 0;
    bool m_scanPending = false;
    bool m_pendingRecheck = false;
    bool m_rescanScheduled = false;
    // A full scan found nothing and nobody asked for a scan since: the next
    // periodic scans keep that outcome on the status line.
    bool m_searchGoesOn = false;
    // The scan running showed "scanning" on the status line.
    bool m_scanAnnounced = false;
    QVariantList m_bluetoothDevices;
    bool m_bluetoothSelectionRequired = false;
    bool m_bluetoothSearchActive = false;
    bool m_bluetoothLocationServiceRequired = false;
    bool m_androidTransportSelectionRequired = false;
    QString m_androidTransportMode;
    QString m_connectedTacho;
    QString m_skziStatus;
    QString m_skziNumber;
    QString m_cardStatus;
    QString m_masterCardNumber;
    QString m_tachographSoftwareVersion;
    // Firmware update service (app_firmware.cpp).
    FirmwareTimings m_firmwareTimings;
    updates::NetworkFactory m_networkFactory;
    Reachability m_reachability;
    ScanInFlight m_scanInFlight;
    std::optional<updates::UpdateSite> m_updateSite;
    quint64 m_availableFirmwareNumber = 0;
    QNetworkAccessManager* m_firmwareNetwork = nullptr;
    std::unique_ptr<updates::UpdateFetch> m_firmwareCheck;
    std::unique_ptr<updates::UpdateFetch> m_firmwareReply;
    std::unique_ptr<updates::UpdateFetch> m_firmwareSignatureReply;
    std::unique_ptr<jobs::Job> m_firmwareSignatureCheck;
    bool m_firmwareCheckStarted = false;
    bool m_firmwareCheckWaiting = false;
    QString m_expectedFirmwareVersion;
    std::unique_ptr<calibration::FirmwareUpdateWorker> m_firmwareWorker;
    std::unique_ptr<jobs::Job> m_firmwareVerification;
    // The verification's stop flag, shared with its job.
    std::shared_ptr<std::atomic<bool>> m_verificationCancel;
    bool m_firmwareWriting = false;
    QString m_firmwareWorkerPort;
    int m_lastLoggedDownloadPercent = -10;
    QString m_availableFirmwareVersion;
    bool m_firmwareUpdateRunning = false;
    bool m_firmwareUpdateFinished = false;
    QString m_firmwareUpdateStatus;
    double m_firmwareUpdateProgress = 0.0;
    // Program self-update: likewise.
    QString m_ovrantUpdateStatus;
    QString m_availableOvrantVersion;
    bool m_ovrantUpdateAvailable = false;
    QString m_ovrantUpdateState;
    double m_ovrantUpdateProgress = 0.0;
    bool m_ovrantUpdateCompleted = false;
    QNetworkAccessManager* m_ovrantNetwork = nullptr;
    std::unique_ptr<updates::UpdateFetch> m_ovrantCheck;
    std::unique_ptr<updates::UpdateFetch> m_ovrantReply;
    std::unique_ptr<updates::UpdateFetch> m_ovrantSignatureReply;
    // The installer's save and its signature check, each once per run.
    std::unique_ptr<jobs::Job> m_installerSave;
    std::unique_ptr<jobs::Job> m_installerCheck;
    QString m_installerLocation;
    QString m_installerTarget;
    InstallerStarter m_installerStarter;
    std::function<void()> m_quitHandler;
    QString m_devicePort;
    QString m_statusMessage;
    bool m_deviceFound = false;
    bool m_actionsEnabled = false;
    bool m_calibrationPermitted = false;
    bool m_downloadPermitted = false;
    bool m_initialized = false;

    MonitoringSources m_monitoringSources = MonitoringSources::system();
    UrlOpener m_urlOpener;
    QList<WriteInProgress> m_writeSources;
};

} // namespace ovrant::qml
