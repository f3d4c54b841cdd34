// The USB synchronisation session of the settings page, run on the
// controller's synchronisation worker.

#include "qml/settings/settings_controller.h"
#include "qml/settings/settings_sync.h"

#include "jobs/job.h"

namespace ovrant::qml {

using sync::UsbSyncAnswer;
using sync::UsbSyncResult;
using sync::UsbSyncSession;

// A true return means only that the session was posted to the worker; its outcome comes later
// through syncChanged. False means nothing was started: another job was running or the save
// failed.
bool QmlSettingsController::startUsbSync()
{
    const QString busy = m_sync->busyText();
    if (!busy.isEmpty()) {
        setError(busy);
        return false;
    }
    // The phone receives the settings as the page shows them.
    if (!save())
        return false;
    // A fresh control per session, so that no earlier cancel or answer carries over. The job holds
    // its own share, which keeps both atomics alive if the controller goes first.
    auto control = std::make_shared<sync::UsbSyncControl>();
    m_sync->usbControl = control;
    m_sync->peerPending = false;
    m_sync->peerText.clear();
    m_usbSyncActive = true;
    m_usbSyncProgress = 0;
    m_usbSyncStatus = QStringLiteral("Подготовка MTP-синхронизации...");
    setError(QString());
    emit syncChanged();

    sync::UsbSyncSetup setup = m_sync->seams.usbSetup();
    jobs::WorkerThread& worker = m_sync->worker();
    const jobs::JobLink link = worker.link();
    // The callbacks capture the link and not the controller, whose members are touched only inside
    // a delivered function.
    setup.progress = [link](const QString& text) {
        link.deliver<QmlSettingsController>([text](QmlSettingsController& controller) {
            controller.m_usbSyncStatus = text;
            const int percent = usbSyncPercentFor(text);
            // A text without a known keyword gives -1 and leaves the bar where it stood.
            if (percent >= 0)
                controller.m_usbSyncProgress = percent;
            emit controller.syncChanged();
        });
    };
    setup.confirm = [link](const sync::MtpIdentity& identity) {
        const QString question = UsbSyncSession::confirmationText(identity);
        link.deliver<QmlSettingsController>([question](QmlSettingsController& controller) {
            controller.m_sync->peerPending = true;
            controller.m_sync->peerText = question;
            emit controller.syncChanged();
        });
    };
    worker.post([link, control, setup = std::move(setup)] {
        const UsbSyncResult result = jobs::runGuarded(
            QStringLiteral("sync.usb"), [&] { return UsbSyncSession::run(true, *control, setup); });
        link.deliver<QmlSettingsController>([result, control](QmlSettingsController& controller) {
            // Compared by identity, so that a result drops the control of its own session and no
            // other.
            if (controller.m_sync->usbControl == control)
                controller.m_sync->usbControl.reset();
            controller.m_sync->peerPending = false;
            controller.m_sync->peerText.clear();
            controller.m_usbSyncActive = false;
            controller.m_usbSyncProgress = result.ok ? 100 : 0;
            controller.m_usbSyncStatus = result.message;
            // Reloaded whenever the import merged, so that the page never
            // saves stale values over merged ones.
            if (result.ok || result.localChanged) {
                controller.loadSettings(true);
                controller.refreshSyncPackages();
            }
            // A failure leaves the last success standing here; its message goes to the session
            // status and the error instead.
            if (result.ok)
                controller.m_syncStatus = result.message;
            controller.setError(result.ok ? QString() : result.message);
            emit controller.syncChanged();
        });
    });
    return true;
}

void QmlSettingsController::cancelUsbSync()
{
    if (!m_sync->usbControl)
        return;
    // Cancelling only raises the flag. The session stays active and keeps its control until the
    // job delivers its result.
    m_sync->usbControl->cancel.store(true);
    m_usbSyncStatus = QStringLiteral("Отмена USB-синхронизации...");
    emit syncChanged();
}

void QmlSettingsController::confirmUsbSyncPeer(bool allowed)
{
    // An answer counts only while a question is open; clearing peerPending below makes a second
    // one do nothing.
    if (!m_sync->usbControl || !m_sync->peerPending)
        return;
    m_sync->usbControl->answer.store(
        int(allowed ? UsbSyncAnswer::Accepted : UsbSyncAnswer::Refused));
    m_sync->peerPending = false;
    m_sync->peerText.clear();
    emit syncChanged();
}

} // namespace ovrant::qml
