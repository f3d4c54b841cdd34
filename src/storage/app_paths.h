#pragma once

#include <QString>
#include <QStringList>

namespace ovrant::storage {

// The program's well-known folders. Nothing is cached: every call reads the
// environment again.
//
// The program folder holds what the program writes beside itself on its
// original platform (the log, "Settings.ini", the download folder "DATA",
// "PreviewProfile"). Here the executable may sit in a read-only system folder
// or a build tree, so the program folder is a per-user folder of its own,
// "Quorvent/Ovrant/Program" in the user's data folder (apart from the data
// folder, so that "DATA" and "Data" never meet), or OVRANT_PROGRAM_DIR when
// that variable is set. What the program only reads (the update keyring, a
// "qml" folder) stays in the executable's folder, installDirectory(). The
// legacy "Data" and the download "DATA" folders are one folder, "DATA", as
// they are on a case-blind file system.
class AppPaths {
public:
    AppPaths() = delete;

    static QString root();
    static QString data();
    static QString databaseDirectory();
    static QString database(const QString& name);
    static QString logDirectory();
    static QString runtimeData();
    static QString downloadDirectory();
    static QString programDirectory();
    static QString installDirectory();

    // What an earlier start left in `earlierFolder` (the executable's folder,
    // which was the program folder) is moved into the program folder once:
    // entry by entry, a folder merged into one of the same name, nothing
    // overwritten. Returns a line for the log per entry moved or left where it
    // was; empty when there was nothing to move or OVRANT_PROGRAM_DIR is set.
    static QStringList adoptProgramFolder(const QString& earlierFolder);
    // The calibration documents: "Documents", "Сертификаты" and "Наклейки" of
    // the data folder.
    static QString documentsDirectory();
    static QString certificateDirectory();
    static QString stickerDirectory();

    static void ensureDirectories();
};

} // namespace ovrant::storage
