#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace ovrant::test {

// Runs the enclosing scope in the zone named (an IANA name such as
// "Europe/Moscow", "America/Sao_Paulo" or "UTC") and restores the zone the
// test started in afterwards, whatever the caller's TZ. QDateTime's local time
// follows TZ at once.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone)
        : m_saved(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_saved;
    bool m_hadZone;
};

} // namespace ovrant::test
