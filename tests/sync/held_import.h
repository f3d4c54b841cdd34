#pragma once

// An import held between its checks and its first change until the test lets
// it go: the program's state while an import runs, for as long as a test
// needs it.

#include "sync/import_seams.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <atomic>

namespace ovrant::test {

class HeldImport {
public:
    HeldImport()
    {
        s_held.store(false);
        s_released.store(false);
        sync::ImportSeams::setChecksPassed(&hold);
    }
    ~HeldImport()
    {
        release();
        sync::ImportSeams::setChecksPassed(nullptr);
    }
    HeldImport(const HeldImport&) = delete;
    HeldImport& operator=(const HeldImport&) = delete;

    // True once an import has reached the hold (the test's events run meanwhile).
    bool waitUntilHeld(int ms = 15000) const
    {
        return QTest::qWaitFor([] { return s_held.load(); }, ms);
    }
    void release() { s_released.store(true); }

private:
    // On the import's thread; a bound, so that a failed test never wedges it.
    static void hold()
    {
        s_held.store(true);
        QDeadlineTimer deadline(30000);
        while (!s_released.load() && !deadline.hasExpired())
            QThread::msleep(5);
    }

    static inline std::atomic<bool> s_held{false};
    static inline std::atomic<bool> s_released{false};
};

} // namespace ovrant::test
