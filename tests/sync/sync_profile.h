#pragma once

#include "storage/app_paths.h"

#include <QTemporaryDir>

namespace ovrant::test {

// One installation: its local application data and program folders. Only the
// active profile is seen by the program's paths.
class SyncProfile {
public:
    void activate() const
    {
        qputenv("LOCALAPPDATA", m_local.path().toUtf8());
        qputenv("OVRANT_PROGRAM_DIR", m_program.path().toUtf8());
        storage::AppPaths::ensureDirectories();
    }
    QString local() const { return m_local.path(); }
    QString program() const { return m_program.path(); }

private:
    QTemporaryDir m_local;
    QTemporaryDir m_program;
};

} // namespace ovrant::test
