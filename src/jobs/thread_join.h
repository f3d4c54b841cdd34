#pragma once

#include <QDeadlineTimer>
#include <QString>

class QThread;

namespace ovrant::jobs {

// Waits for thread within bound and deletes it. A thread still running then
// (a job that does not heed its stop) may not be destroyed: it is left to end
// on its own, deleted on the calling thread's event loop once it has, and
// the one warning that says so is logged. False in that case.
bool joinWithin(QThread* thread, QDeadlineTimer bound, const QString& name);

} // namespace ovrant::jobs
