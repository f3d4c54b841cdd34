#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <source_location>

namespace ovrant::test {

// Points LOCALAPPDATA and OVRANT_PROGRAM_DIR at fresh temporary folders (unless
// the caller already set them), so that no test writes into the user's profile
// or beside its own binary. The folders live as long as the returned object.
class TestEnvironment {
public:
    TestEnvironment();
    QString localAppData() const { return m_localAppData.path(); }
    QString programDir() const { return m_programDir.path(); }

private:
    QTemporaryDir m_localAppData;
    QTemporaryDir m_programDir;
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
