#pragma once

// The surroundings of an application-controller test: no desktop session, no
// PC/SC service, and a settings store that starts empty in every test.

#include "storage/app_paths.h"

#include <QFile>
#include <QString>

namespace ovrant::test {

// What a bare workstation without a session bus or pcscd gives, whatever this
// machine runs. Before the first controller is made.
inline void useBareWorkstation()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovrant-test-bus");
    qputenv("PCSCLITE_CSOCK_NAME", "/nonexistent/ovrant-test-pcscd.comm");
}

inline QString settingsStorePath()
{
    return storage::AppPaths::database(QStringLiteral("SettingsDB.db"));
}

// The next controller opens a new settings store.
inline void dropSettingsStore()
{
    storage::AppPaths::ensureDirectories();
    QFile::remove(settingsStorePath());
}

} // namespace ovrant::test
