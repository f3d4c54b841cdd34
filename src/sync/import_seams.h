#pragma once

#include <QString>
#include <QtGlobal>

namespace ovrant::sync {

// What a package import reads from the machine beyond its files, and the
// moment between its checks and its first change. A test replaces the free
// space to give a full disk, or changes the folders at that moment to show
// that the writes look at their destinations again; the program keeps the
// defaults. Safe to set while imports run on other threads.
class ImportSeams {
public:
    // The bytes this user may still write on the volume with this root;
    // negative when unknown.
    using FreeSpace = qint64 (*)(const QString& volumeRoot);
    // Called on the import's thread once the whole package has passed its
    // checks, before the backup and the first change.
    using ChecksPassed = void (*)();

    ImportSeams() = delete;

    static qint64 freeSpace(const QString& volumeRoot);
    static void checksPassed();
    // nullptr restores the volume's own figure.
    static void setFreeSpace(FreeSpace source);
    // nullptr: nothing is called.
    static void setChecksPassed(ChecksPassed hook);
};

} // namespace ovrant::sync
