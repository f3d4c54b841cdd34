#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <source_location>

namespace ovrant::test {

// Gives the test a runtime, temporary and cache folder of its own
// (XDG_RUNTIME_DIR, TMPDIR, XDG_CACHE_HOME, and the instance folder
// OVRANT_INSTANCE_DIR unless the caller set one), all inside one temporary
// folder that goes with the object, so that a test leaves no socket, preview
// image or QML cache in the user's folders; and points LOCALAPPDATA and
// OVRANT_PROGRAM_DIR at fresh folders there (unless the caller already set
// them), so that no test writes into the user's profile or beside its own
// binary.
class TestEnvironment {
public:
    TestEnvironment();
    QString localAppData() const { return m_localAppData->path(); }
    QString programDir() const { return m_programDir->path(); }

private:
    // First made, last removed; a short name, since the sockets made in it
    // must fit the 107 bytes of a Unix socket's path.
    QTemporaryDir m_own{QDir::tempPath() + QStringLiteral("/ot-XXXXXX")};
    std::unique_ptr<QTemporaryDir> m_localAppData;
    std::unique_ptr<QTemporaryDir> m_programDir;
};

// Folder of the fixtures (tests/fixtures): OVRANT_FIXTURES_DIR, which CTest
// sets, else the source tree's folder this build was configured from.
QString fixturesDir();

// The bytes of the real download tests/fixtures/real/<name>. The real files
// are part of the checkout, so a missing or unreadable one fails the running
// test (naming the path) instead of skipping it; the caller's further checks
// then fail on the empty result.
QByteArray realFixture(const QString& name,
                       std::source_location where = std::source_location::current());

// The path of tests/fixtures/real/<name>, for code that opens the file itself;
// fails the running test like realFixture() when the file is not there.
QString realFixturePath(const QString& name,
                        std::source_location where = std::source_location::current());

// True when the tests run in CI (CI=true), where every rig must start.
bool runningInCi();

} // namespace ovrant::test

// For a daemon or rig a test needs that cannot start here: the test is
// skipped with the reason (which says what the user must do), except in CI,
// where it fails, so that a broken rig is never counted as a pass.
#define OVRANT_RIG_UNAVAILABLE(reason)                                                             \
    do {                                                                                           \
        if (ovrant::test::runningInCi())                                                           \
            QFAIL(qPrintable(QStringLiteral("rig cannot start under CI: ") + (reason)));           \
        QSKIP(qPrintable(reason));                                                                 \
    } while (false)

// Like QTEST_GUILESS_MAIN, with the test environment prepared first.
#define OVRANT_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ovrant::test::TestEnvironment environment;                                                 \
        QCoreApplication app(argc, argv);                                                          \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
