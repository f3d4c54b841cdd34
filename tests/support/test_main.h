#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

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

// Folder of the shared real-download fixtures, or empty when it is missing.
QString fixturesDir();

} // namespace ovrant::test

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
