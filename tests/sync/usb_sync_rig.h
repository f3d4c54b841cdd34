#pragma once

// What the USB session tests and the peer program share: the session over a
// folder-backed phone with short waits, and the installation's masters.

#include "folder_mtp_device.h"
#include "storage/customer_master_repositories.h"
#include "sync/mtp_sync_transport.h"
#include "sync/usb_sync_session.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

namespace ovrant::test {

inline sync::UsbSyncTimings quickUsbTimings()
{
    sync::UsbSyncTimings timings;
    timings.waitForPeerMs = 8000;
    timings.waitForTransferMs = 8000;
    timings.pollMs = 20;
    timings.statusEveryMs = 400;
    return timings;
}

// The transport to the phones in root, found within half a second; prepare
// (may be empty) sets the device's faults and hooks up, on the session's
// thread.
inline std::function<std::unique_ptr<sync::MtpSyncTransport>()>
folderTransport(const QString& root, std::function<void(FolderMtpBackend&)> prepare = {})
{
    return [root, prepare] {
        auto backend = std::make_unique<FolderMtpBackend>(root);
        if (prepare)
            prepare(*backend);
        sync::MtpOpenTiming timing;
        timing.limit = std::chrono::milliseconds(500);
        timing.sleep = std::chrono::milliseconds(20);
        return std::make_unique<sync::MtpSyncTransport>(std::move(backend), std::move(timing));
    };
}

// A session over the phones in root.
inline sync::UsbSyncSetup folderUsbSetup(const QString& root)
{
    sync::UsbSyncSetup setup;
    setup.timings = quickUsbTimings();
    setup.transport = folderTransport(root);
    return setup;
}

// The active masters' names of the active installation, sorted.
inline QStringList masterNames()
{
    storage::MasterRepository masters;
    QStringList names;
    for (const storage::Master& master : masters.allMasters())
        names << master.fullName;
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ovrant::test
