/*
 * Exports and imports synchronisation packages on a worker thread and reports progress and results
 * through the settings controller. The controller's methods first claim the shared state in
 * SyncActions with beginPackageJob(), then post the work; the delivered callback stores the result
 * and releases the state with finishPackageJob(). A package job is refused while another one or a
 * USB synchronisation holds that state, and the same state decides whether the program may close.
 * File dialogs and desktop calls go through replaceable functions in SyncSeams.
 */
#include "qml/settings/settings_sync.h"

#include "jobs/job.h"
#include "qml/settings/settings_controller.h"
#include "sync/synchronization_manager.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace ovrant::qml {
namespace {

using sync::SynchronizationManager;
using sync::SyncResult;
using sync::UsbSyncResult;

const QString kUsbBusyText = QStringLiteral("Синхронизация по MTP уже выполняется.");
const QString kPackageBusyText = QStringLiteral("Пакет синхронизации уже обрабатывается.");
const QString kImportCloseText = QStringLiteral(
    "Идёт импорт пакета синхронизации. Дождитесь его завершения, затем закройте программу.");
const QString kUsbMergeCloseText =
    QStringLiteral("Идёт объединение данных USB-синхронизации. Дождитесь его завершения, затем "
                   "закройте программу.");

} // namespace

// The functions that use the real desktop. setSyncSeams() can put others in their place.
SyncSeams SyncSeams::system()
{
    SyncSeams seams;
    seams.pickPackage = [](const QString& caption, const QString& folder, const QString& filter) {
        // Returns an empty string when the user cancels, which selectAndImportSyncPackage() takes
        // as no choice.
        return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
    };
    seams.openFolder = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    seams.usbSetup = [] { return sync::UsbSyncSetup{}; };
    return seams;
}

// Turns a status text into a progress figure by searching for known words, ignoring case; -1 means
// no word matched.
int usbSyncPercentFor(const QString& text)
{
    static const QList<std::pair<QString, int>> kKeywords = {
        {QStringLiteral("ожидание"), 10},   {QStringLiteral("соединение"), 20},
        {QStringLiteral("подготовка"), 35}, {QStringLiteral("передача"), 55},
        {QStringLiteral("слияние"), 85},
    };
    // The first match in list order wins, not the first in the text: a status with both "передача"
    // and "подготовка" gives 35, because "подготовка" stands earlier in the list.
    for (const auto& [word, percent] : kKeywords) {
        if (text.contains(word, Qt::CaseInsensitive))
            return percent;
    }
    return -1;
}

SyncActions::SyncActions(QmlSettingsController& controller) : owner(controller) {}

SyncActions::~SyncActions()
{
    shutdown();
}

// Can be called again, as the destructor does, because a thread already shut down is skipped. The
// cancel flag is set first so that USB work which checks it can end within the shutdownMs allowed
// for the thread.
void SyncActions::shutdown()
{
    if (usbControl)
        usbControl->cancel.store(true);
    if (thread && !thread->isShutDown())
        thread->shutdown(QDeadlineTimer(seams.shutdownMs));
}

// The thread is created on first use, so a session that never synchronises starts none. Later jobs
// share it.
jobs::WorkerThread& SyncActions::worker()
{
    if (!thread)
        thread = std::make_unique<jobs::WorkerThread>(&owner, QStringLiteral("sync"));
    return *thread;
}

// Empty means a package job may start. A USB synchronisation is named first if both are present.
QString SyncActions::busyText() const
{
    if (usbControl)
        return kUsbBusyText;
    return packageJob ? kPackageBusyText : QString();
}

// Claims the state before any work is posted, so a second request made meanwhile is refused. When
// busy, it only sets the error and leaves the running job's status alone.
bool SyncActions::beginPackageJob(const QString& status, bool import)
{
    const QString busy = busyText();
    if (!busy.isEmpty()) {
        owner.setError(busy);
        return false;
    }
    packageJob = true;
    importing = import;
    // Kept so that finishPackageJob() can put the earlier status back if this job fails.
    lastSuccess = owner.m_syncStatus;
    owner.m_syncStatus = status;
    owner.setError(QString());
    emit owner.syncChanged();
    return true;
}

// On failure the message goes to the error and the status returns to what it was before the job:
// with status "A" and a failure "B", the page shows "A" and the error is "B". The flags are
// cleared before the signal, so a handler already finds the state free. Callers emit syncChanged()
// themselves.
void SyncActions::finishPackageJob(bool ok, const QString& message)
{
    packageJob = false;
    importing = false;
    owner.m_syncStatus = ok ? message : lastSuccess;
    owner.setError(ok ? QString() : message);
    emit owner.syncJobFinished(message);
}

// Reports only work that changes local data. An export, or a USB synchronisation outside its merge
// step, gives None and does not hold up closing.
QmlSettingsController::SyncInProgress QmlSettingsController::syncInProgress() const
{
    if (m_sync->packageJob && m_sync->importing)
        return SyncInProgress::PackageImport;
    if (m_sync->usbControl && m_sync->usbControl->merging.load())
        return SyncInProgress::UsbMerge;
    return SyncInProgress::None;
}

// An empty result means nothing here stands in the way of closing.
QString QmlSettingsController::syncCloseBlockedReason() const
{
    switch (syncInProgress()) {
    case SyncInProgress::PackageImport:
        return kImportCloseText;
    case SyncInProgress::UsbMerge:
        return kUsbMergeCloseText;
    case SyncInProgress::None:
        break;
    }
    return QString();
}

QString QmlSettingsController::syncDirectory() const
{
    return SynchronizationManager::syncDirectory();
}

QString QmlSettingsController::usbSyncPeer() const
{
    return m_sync->peerText;
}

bool QmlSettingsController::usbSyncPeerPending() const
{
    return m_sync->peerPending;
}

// Covers package jobs only; a running USB synchronisation does not make this true, although
// busyText() reports it.
bool QmlSettingsController::syncBusy() const
{
    return m_sync->packageJob;
}

void QmlSettingsController::setSyncSeams(const SyncSeams& seams)
{
    m_sync->seams = seams;
}

// Signals only when the list differs from the one held.
void QmlSettingsController::refreshSyncPackages()
{
    const QStringList packages = SynchronizationManager::packageFiles();
    if (packages == m_syncPackages)
        return;
    m_syncPackages = packages;
    emit syncChanged();
}

// True means the export was started, not that it succeeded; the outcome comes later through
// syncJobFinished().
bool QmlSettingsController::createSyncPackage()
{
    if (!m_sync->beginPackageJob(QStringLiteral("Создание пакета синхронизации..."), false))
        return false;
    jobs::WorkerThread& worker = m_sync->worker();
    // The work captures the link and not the controller, which is touched only inside the
    // delivered callback.
    worker.post([link = worker.link()] {
        const SyncResult result = jobs::runGuarded(
            QStringLiteral("sync.export"), [] { return SynchronizationManager::exportPackage(); });
        link.deliver<QmlSettingsController>([result](QmlSettingsController& controller) {
            if (result.ok)
                controller.m_lastSyncPackage = result.packagePath;
            controller.m_sync->finishPackageJob(result.ok, result.message);
            controller.refreshSyncPackages();
            // Needed even after refreshSyncPackages(), which stays silent when the list is
            // unchanged, while the status and busy state have changed.
            emit controller.syncChanged();
        });
    });
    return true;
}

bool QmlSettingsController::selectAndImportSyncPackage()
{
    const QString busy = m_sync->busyText();
    if (!busy.isEmpty()) {
        setError(busy); // before the dialog: nothing chosen would be taken
        return false;
    }
    const QString chosen =
        m_sync->seams.pickPackage(QStringLiteral("Выбрать пакет синхронизации"), syncDirectory(),
                                  QStringLiteral("Пакет Ovrant (*.osync)"));
    if (chosen.isEmpty())
        return false;
    // The busy check is repeated in there, since events are still handled while the dialog is open
    // and another job may have begun.
    return importSyncPackage(chosen);
}

// Passing true marks the job as an import, which makes syncInProgress() hold up closing until it
// finishes.
bool QmlSettingsController::importSyncPackage(const QString& path)
{
    if (!m_sync->beginPackageJob(QStringLiteral("Импорт пакета синхронизации..."), true))
        return false;
    jobs::WorkerThread& worker = m_sync->worker();
    worker.post([link = worker.link(), path] {
        const SyncResult result = jobs::runGuarded(QStringLiteral("sync.import"), [&path] {
            return SynchronizationManager::importPackage(path);
        });
        link.deliver<QmlSettingsController>([result, path](QmlSettingsController& controller) {
            // Merged values replace the page's, also after a failure halfway,
            // so that a later save never writes stale values over them.
            if (result.ok || result.localChanged)
                controller.loadSettings(true);
            // A failed import that still changed local data reloads the settings above but does
            // not become the last package.
            if (result.ok)
                controller.m_lastSyncPackage = path;
            controller.m_sync->finishPackageJob(result.ok, result.message);
            controller.refreshSyncPackages();
            emit controller.syncChanged();
        });
    });
    return true;
}

// An empty path stands for the last package created or imported. The file must still exist, as it
// may have been removed since.
bool QmlSettingsController::shareSyncPackage(const QString& path)
{
    const QString target = path.isEmpty() ? m_lastSyncPackage : path;
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        setError(QStringLiteral("Сначала создайте пакет синхронизации."));
        return false;
    }
    // Opens the folder holding the package, not the package itself.
    if (!m_sync->seams.openFolder(QUrl::fromLocalFile(QFileInfo(target).absolutePath()))) {
        setError(QStringLiteral("Не удалось открыть каталог пакетов синхронизации."));
        return false;
    }
    setError(QString());
    return true;
}

} // namespace ovrant::qml
