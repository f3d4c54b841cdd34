#pragma once

#include <QString>

namespace ovrant::storage {

// The program's well-known folders. Nothing is cached: every call reads the
// environment again.
//
// The program folder is the executable's folder, or OVRANT_PROGRAM_DIR when
// that variable is set. On Linux the legacy "Data" and the download "DATA"
// folders are one folder, "DATA", as they are on a case-blind file system.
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
    // The calibration documents: "Documents", "Сертификаты" and "Наклейки" of
    // the data folder.
    static QString documentsDirectory();
    static QString certificateDirectory();
    static QString stickerDirectory();

    static void ensureDirectories();
};

} // namespace ovrant::storage
