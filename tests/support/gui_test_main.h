#pragma once

// Test mains for code that paints text or shows a window. They prepare the same
// temporary profile as OVRANT_TEST_MAIN; the platform is the one CTest sets
// (offscreen). The test links Qt6::Gui (and Qt6::Widgets for the second form).

#include "test_main.h"

#include <QGuiApplication>

// A QGuiApplication: fonts, painting, PDF writing, QML engines.
#define OVRANT_GUI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ovrant::test::TestEnvironment environment;                                                 \
        QGuiApplication app(argc, argv);                                                           \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// A QApplication, for tests that open a widget dialog (the print dialog).
#define OVRANT_WIDGETS_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ovrant::test::TestEnvironment environment;                                                 \
        QApplication app(argc, argv);                                                              \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
