#pragma once

// The synchronisation actions of the settings controller: package export and
// import and the USB session, on a worker thread of the job host.

#include "jobs/worker_thread.h"
#include "sync/usb_sync_session.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace ovrant::qml {

class QmlSettingsController;

// What the actions reach outside the program.
struct SyncSeams {
    // The open-file dialog: caption, start folder, filter; the chosen path
    // or "" when cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> pickPackage;
    // The desktop's handler for a folder; false when it refuses.
    std::function<bool(const QUrl&)> openFolder;
    // The session's timings and phone; progress and confirmation are the
    // controller's.
    std::function<sync::UsbSyncSetup()> usbSetup;
    // How long the controller's destruction waits for a running job.
    int shutdownMs = jobs::WorkerThread::kShutdownMs;
    static SyncSeams system();
};

// The state of the actions, owned by the controller. What a running job
// needs (the cancel flag and the user's answer) is in state of its own that
// the job shares, so that a job outliving the controller touches nothing of
// it.
struct SyncActions {
    explicit SyncActions(QmlSettingsController& owner);
    ~SyncActions();

    // On destruction of the controller: the session is cancelled and the
    // worker joined within the bound; what it delivers later is dropped.
    void shutdown();
    jobs::WorkerThread& worker();
    // A refusal text when a session or a package job runs, else "".
    QString busyText() const;
    // Refuses (with busyText()) or marks a package job as begun.
    bool beginPackageJob(const QString& status, bool import);
    // The end of a package job on the owner's thread: syncStatus is the new
    // success or the last one again, lastError the failure, and the page's
    // status line hears the final text.
    void finishPackageJob(bool ok, const QString& message);

    QmlSettingsController& owner;
    SyncSeams seams = SyncSeams::system();
    std::unique_ptr<jobs::WorkerThread> thread;
    std::shared_ptr<sync::UsbSyncControl> usbControl; // set while a session runs
    bool packageJob = false;
    // The package job that runs is an import (the close waits for it).
    bool importing = false;
    // syncStatus before the job began: it stands again when the job fails.
    QString lastSuccess;
    bool peerPending = false;
    QString peerText;
};

// The percent a progress text stands for, by its first keyword; -1 for none.
int usbSyncPercentFor(const QString& text);

} // namespace ovrant::qml
