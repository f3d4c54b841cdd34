#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace ovrant::platform {

// Only one instance works with the serial ports and the databases at a time,
// and the newest wins: before the window opens, every older instance of ours
// is asked to close and awaited.
//
// Older instances are the processes of our own user whose executable
// (/proc/<pid>/exe) is named "Ovrant" or "OvrantQt" (a ".exe" form too, in any
// letter case), never the current process, that were started with our
// instance folder (the same OVRANT_INSTANCE_DIR, or none; see InstanceListener):
// the program's tests run beside an open window and take over only the
// processes they started. Each is asked through its InstanceListener socket;
// one without a listener gets no request (and is awaited), one listening in
// another instance folder cannot be asked from here and is not awaited. Nothing is ever signalled
// or killed: an instance that stays makes the take-over fail.

// True when no older instance is left running; else false with a Russian text
// for the user in *error.
bool takeOverOvrantProcesses(QString* error);

struct TakeOverTimes {
    int waitMs = 5000; // per process
    int pollMs = 100;  // when the process cannot be watched through a pidfd
};

// The processes of our user with our executable name but our own, in
// process-id order; false with *error when the process list cannot be read.
// takeOverOvrantProcesses asks those of them that share our instance folder.
bool findOlderInstances(QList<pid_t>* found, QString* error);

// True when the process was started with our value of OVRANT_INSTANCE_DIR
// (both without it counts as the same). A process whose environment cannot be
// read counts as started without it.
bool sharesInstanceFolder(pid_t pid);

// Asks each process in turn and waits for it; stops at the first that stays.
bool takeOverProcesses(const QList<pid_t>& processes, const TakeOverTimes& times, QString* error);

// "Ovrant", "OvrantQt", "Ovrant.exe", "OvrantQt.exe", without regard to case.
bool isTargetExecutableName(const QString& fileName);

} // namespace ovrant::platform
