#pragma once

namespace ovrant::shell {

class Session;
struct StartupOptions;

// The interface's test modes of the command line. Each returns the exit code:
// the event loop's own when it is not 0, 1 when the QML engine warned (a
// binding or reference error; the warning is on the standard error and in the
// log), -1 when the QML did not load.

// --qml-parse-test: the module's smallest scene loads and runs for 300 ms.
int runParseTest(Session& session);

// --qml-pages-test: every page compiled and bound once against the real
// controller, for 300 ms.
int runPagesTest(Session& session);

// --qml-navigation-test: the hidden main window driven through every page and
// back by the navigation harness, which ends the program itself (2 when it has
// not within 60 s: a sanitizer build under load needs about 25).
int runNavigationTest(Session& session);

// Whether the options name one of the modes above.
bool asksForTestMode(const StartupOptions& options);

// The mode the session's options name (the parse test first, then the pages
// test, then the navigation test); 0 when they name none.
int runTestMode(Session& session);

} // namespace ovrant::shell
