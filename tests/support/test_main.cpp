/*
 * Prepares the process environment of a test and locates its fixture files. TestEnvironment works
 * through environment variables alone, so it has to exist before the code that reads them;
 * OVRANT_TEST_MAIN therefore builds it ahead of the application object. The fixture functions
 * share fixturesDir() and report a missing file as a test failure at the caller's own line.
 */
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrant::test {

TestEnvironment::TestEnvironment()
{
    // An unset or empty TZ becomes UTC; a zone the caller chose stays.
    qputenv("TZ", qgetenv("TZ").isEmpty() ? QByteArray("UTC") : qgetenv("TZ"));
    const QDir own(m_own.path());
    // Short names: temporary folders nest in "t".
    for (const char* name : {"t", "run", "cache", "i"})
        own.mkpath(QLatin1String(name));
    // The runtime folder must be the user's alone, or Qt refuses it.
    QFile::setPermissions(own.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Must come before the two QTemporaryDir objects below: QDir::tempPath() follows TMPDIR, so
    // they land in "t" and not in the shared temporary folder.
    qputenv("TMPDIR", QFile::encodeName(own.filePath("t")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.filePath("run")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(own.filePath("cache")));
    if (qEnvironmentVariableIsEmpty("OVRANT_INSTANCE_DIR"))
        qputenv("OVRANT_INSTANCE_DIR", QFile::encodeName(own.filePath("i")));
    m_localAppData = std::make_unique<QTemporaryDir>();
    m_programDir = std::make_unique<QTemporaryDir>();
    if (qEnvironmentVariableIsEmpty("LOCALAPPDATA"))
        qputenv("LOCALAPPDATA", m_localAppData->path().toUtf8());
    if (qEnvironmentVariableIsEmpty("OVRANT_PROGRAM_DIR"))
        qputenv("OVRANT_PROGRAM_DIR", m_programDir->path().toUtf8());
}

QString fixturesDir()
{
    QString dir = qEnvironmentVariable("OVRANT_FIXTURES_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(OVRANT_DEFAULT_FIXTURES_DIR);
    return QDir(dir).absolutePath();
}

namespace {

void failMissing(const QString& text, const std::source_location& where)
{
    // qFail() records the failure but does not leave the test function, so the callers still have
    // to return something.
    QTest::qFail(qPrintable(text), where.file_name(), int(where.line()));
}

} // namespace

bool runningInCi()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString realFixturePath(const QString& name, std::source_location where)
{
    // The path comes back even when the file is missing.
    const QString path = fixturesDir() + QStringLiteral("/real/") + name;
    if (!QFileInfo(path).isFile())
        failMissing(QStringLiteral("real fixture missing: %1 (a broken checkout)").arg(path),
                    where);
    return path;
}

QByteArray realFixture(const QString& name, std::source_location where)
{
    const QString path = fixturesDir() + QStringLiteral("/real/") + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failMissing(QStringLiteral("real fixture missing: %1 (%2; a broken checkout)")
                        .arg(path, file.errorString()),
                    where);
        return {};
    }
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        failMissing(QStringLiteral("real fixture empty: %1").arg(path), where);
    return bytes;
}

} // namespace ovrant::test
