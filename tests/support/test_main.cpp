#include "test_main.h"

#include <QDir>

namespace ovrant::test {

TestEnvironment::TestEnvironment()
{
    qputenv("TZ", qgetenv("TZ").isEmpty() ? QByteArray("UTC") : qgetenv("TZ"));
    if (qEnvironmentVariableIsEmpty("LOCALAPPDATA"))
        qputenv("LOCALAPPDATA", m_localAppData.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("OVRANT_PROGRAM_DIR"))
        qputenv("OVRANT_PROGRAM_DIR", m_programDir.path().toUtf8());
}

QString fixturesDir()
{
    const QString dir = qEnvironmentVariable("OVRANT_FIXTURES_DIR");
    if (!dir.isEmpty() && QDir(dir).exists())
        return QDir(dir).absolutePath();
    return {};
}

} // namespace ovrant::test
