#pragma once

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

namespace ovrant::platform {

// Keeps the workstation's display and session awake while the program runs,
// through the desktop's org.freedesktop.ScreenSaver service on the session
// bus. A request the desktop does not take (no bus, no service, an error
// answer) is logged as a warning, category "power", and otherwise ignored.
class ScreenKeepAwake {
public:
    // The session bus of the process.
    ScreenKeepAwake();
    // Any bus, for tests that run their own.
    explicit ScreenKeepAwake(const QDBusConnection& bus);
    ScreenKeepAwake(const ScreenKeepAwake&) = delete;
    ScreenKeepAwake& operator=(const ScreenKeepAwake&) = delete;

    // on: ask for the inhibition (once; a second request while held does
    // nothing); off: give back the one held. False when the desktop refused.
    bool setAwake(bool on);
    bool held() const { return m_held; }

    static constexpr int kCallTimeoutMs = 3000;
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

private:
    bool refuse(bool on);

    QDBusConnection m_bus;
    quint32 m_cookie = 0;
    bool m_held = false;
};

} // namespace ovrant::platform
