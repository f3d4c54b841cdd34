#pragma once

#include "shell/startup_options.h"

#include <cstdio>

namespace ovrant::shell {

// The four headless modes that test the link to a tachograph without the
// window: each makes only a core application, runs one operation on the main
// thread, writes its result as one line of "key=value" pairs (and the
// parameter lines of the calibration read) to `out`, and returns its exit
// code: 0 on success, else 3 (calibration), 5 (CAN), 4 (download), 2 (port).
int runProbe(const StartupOptions& options, int argc, char** argv, std::FILE* out = stdout);

} // namespace ovrant::shell
