#pragma once

namespace ovrant::shell {

// The program's start-up: reads the command line and runs one probe mode, the
// window, or one of the interface test modes; returns the exit code.
int qMain(int argc, char** argv);

} // namespace ovrant::shell
