#pragma once

#include <QString>

namespace ovrant::storage {

// The program's database files. "VehicleConfigurations.db" is a database of
// the program too but is named literally by its users.
enum KnownDatabase : int {
    SettingsDb = 0,    // "SettingsDB.db"
    MasterDb = 1,      // "MasterDB.db"
    CustomersDb = 2,   // "CustomersDB.db"
    VehicleDb = 3,     // "VehicleDB.db"
    CalibrationDb = 4, // "CalibrationDB.db"
    CertificateDb = 5, // "CertificateDB.db"
    DriverCardsDb = 6, // "driver_cards.db", the legacy reports file (runtime data folder)
    ReportsDb = 7,     // "ReportsDB.db"
};

// Names and paths of the database files, and the one-time migration of the
// legacy reports file into the reports database.
class DatabaseCatalog {
public:
    DatabaseCatalog() = delete;

    // Empty for a value outside 0 to 7.
    static QString fileName(KnownDatabase database);
    static QString path(KnownDatabase database);

    // Makes sure path(ReportsDb) can be opened. While it does not exist, the
    // first legacy "driver_cards.db" found (runtime data folder, a folder
    // spelled "Data" in the program folder, database folder, program folder)
    // is migrated; without one only the target's folder is created. The legacy
    // file is never changed. False with *error set (when not null) on failure.
    static bool prepareReportsDatabase(QString* error);

    // Copies a consistent snapshot of the legacy database (write-ahead log
    // included) beside the target under a temporary name, checks the copy
    // read-only with "PRAGMA quick_check" and renames it to the target. True
    // when the target exists afterwards or there is nothing to migrate.
    static bool migrateReportsDatabase(const QString& legacyPath, const QString& targetPath,
                                       QString* error);
};

} // namespace ovrant::storage
