// The phone's side of a USB synchronisation, as a program of its own for the
// tests: usb_sync_peer <device root> [master to add first]. The installation
// is the one LOCALAPPDATA and OVRANT_PROGRAM_DIR name. Prints the session's
// message; exit code 0 when it completed.

#include "usb_sync_rig.h"

#include "storage/app_paths.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    ovrant::storage::AppPaths::ensureDirectories();
    if (arguments.size() > 2) {
        ovrant::storage::MasterRepository masters;
        if (masters.addMaster(arguments.at(2)) <= 0)
            return 3;
    }
    ovrant::sync::UsbSyncControl control;
    const ovrant::sync::UsbSyncResult result = ovrant::sync::UsbSyncSession::run(
        false, control, ovrant::test::folderUsbSetup(arguments.at(1)));
    QTextStream(stdout) << result.message << Qt::endl;
    return result.ok ? 0 : 1;
}
