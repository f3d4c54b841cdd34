#pragma once

#include "storage/sqlite_connection.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ovrant::storage {

// Vehicle configuration profiles in the table VehicleConfigurations of
// "VehicleConfigurations.db" (database folder): for a pair of free-text
// manufacturer and model names, a map of tachograph parameter names to value
// texts, stored as compact JSON. Pairs are unique without regard to the case
// of ASCII letters (NOCASE collation).
//
// A profile leaves the store as a map with the keys "id", "manufacturer",
// "model", "parameters" (a map) and "updatedAt". One object, one named
// connection, one thread.
class VehicleConfigurationRepository {
public:
    // An empty path opens AppPaths::database("VehicleConfigurations.db").
    explicit VehicleConfigurationRepository(const QString& databasePath = QString());

    VehicleConfigurationRepository(const VehicleConfigurationRepository&) = delete;
    VehicleConfigurationRepository& operator=(const VehicleConfigurationRepository&) = delete;

    QVariantList all() const;
    // Empty map when nothing matches; never sets lastError.
    QVariantMap find(int id) const;
    QVariantMap find(const QString& manufacturer, const QString& model) const;
    QVariantList manufacturers() const;
    // Choices with the keys "id" ("profile:<Id>"), "name", "profileId" and
    // "isConfiguration" (true).
    QVariantList models(const QString& manufacturer) const;

    // An id of 0 or below saves by names (a pair that exists keeps its row,
    // Id and names, and gets the new parameters); an id above 0 rewrites that
    // row and fails when no row has the id. *resultId (when not null)
    // receives the row's Id. A successful save clears lastError.
    bool save(int id, const QString& manufacturer, const QString& model,
              const QVariantMap& parameters, int* resultId);
    bool remove(int id);

    QString lastError() const { return m_connection.lastError(); }

private:
    bool initialize();

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

} // namespace ovrant::storage
