/*
 * Keeps vehicle configuration profiles in one SQLite table and hands them out as variant maps. The
 * constructor opens the file and creates the table; after that each method checks that the
 * connection is open and runs its own statement. Full profiles are read through selectColumns and
 * readProfile(), which depend on the same column order. save() and the lookups by name trim their
 * input alike, so a name is found in the form it was stored. Failures are kept as the connection's
 * last error, which a successful read leaves in place and a successful save() clears.
 */
#include "storage/vehicle_configuration_repository.h"

#include "storage/app_paths.h"
#include "storage/sql_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

// readProfile() fetches these columns by index 0 to 4, so a change of order or a new column in
// between must be made there too.
const QString selectColumns =
    QStringLiteral("SELECT Id, Manufacturer, Model, ParametersJson, UpdatedAt FROM "
                   "VehicleConfigurations");

// The query must stand on a row, that is, after next() returned true.
QVariantMap readProfile(const QSqlQuery& query)
{
    // save binds the JSON as bytes (a BLOB); rows written by others may hold text.
    const QJsonDocument json = QJsonDocument::fromJson(query.value(3).toByteArray());
    QVariantMap profile;
    profile.insert(QStringLiteral("id"), query.value(0).toInt());
    profile.insert(QStringLiteral("manufacturer"), query.value(1).toString());
    profile.insert(QStringLiteral("model"), query.value(2).toString());
    // Text that is not valid JSON, or is valid but not an object, gives an empty map, so one
    // damaged row does not hide the profile or stop a listing.
    profile.insert(QStringLiteral("parameters"),
                   json.isObject() ? json.object().toVariantMap() : QVariantMap());
    // The stored text as it is, in UTC and not converted to local time.
    profile.insert(QStringLiteral("updatedAt"), query.value(4).toString());
    return profile;
}

} // namespace

VehicleConfigurationRepository::VehicleConfigurationRepository(const QString& databasePath)
    : m_connection(QStringLiteral("OvrantVehicleConfigs"),
                   repositoryPath(databasePath, QStringLiteral("VehicleConfigurations.db")))
{
    // When the file did not open, the reason is already in lastError() and the object stays
    // usable: reads return empty results and writes return false.
    if (m_connection.isOpen())
        initialize();
}

bool VehicleConfigurationRepository::initialize()
{
    if (!m_connection.isOpen())
        return false;
    QSqlQuery query(m_connection.database());
    // NOCASE on the columns also governs the UNIQUE rule, so "Volvo"/"FH" and "VOLVO"/"fh" are one
    // pair, while Cyrillic names that differ in case are two. AUTOINCREMENT keeps the Id of a
    // deleted profile from being given to a new one. An existing table is left as it is.
    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS VehicleConfigurations (Id INTEGER PRIMARY KEY "
            "AUTOINCREMENT,Manufacturer TEXT NOT NULL COLLATE NOCASE,Model TEXT NOT NULL COLLATE "
            "NOCASE,ParametersJson TEXT NOT NULL,UpdatedAt TEXT NOT NULL DEFAULT "
            "CURRENT_TIMESTAMP,UNIQUE(Manufacturer, Model))"))) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    return true;
}

QVariantList VehicleConfigurationRepository::all() const
{
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    // Sorting uses the columns' NOCASE collation, so the case of ASCII letters does not affect the
    // order.
    if (!query.exec(selectColumns + QStringLiteral(" ORDER BY Manufacturer, Model"))) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    QVariantList profiles;
    while (query.next())
        profiles.append(readProfile(query));
    return profiles;
}

QVariantMap VehicleConfigurationRepository::find(int id) const
{
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    query.prepare(selectColumns + QStringLiteral(" WHERE Id = ?"));
    query.addBindValue(id);
    // A failed statement and a missing row look the same to the caller: an empty map.
    if (!query.exec() || !query.next())
        return {};
    return readProfile(query);
}

QVariantMap VehicleConfigurationRepository::find(const QString& manufacturer,
                                                 const QString& model) const
{
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    query.prepare(selectColumns +
                  QStringLiteral(" WHERE Manufacturer = ? COLLATE NOCASE AND Model = ? COLLATE "
                                 "NOCASE"));
    query.addBindValue(manufacturer.trimmed());
    query.addBindValue(model.trimmed());
    if (!query.exec() || !query.next())
        return {};
    return readProfile(query);
}

QVariantList VehicleConfigurationRepository::manufacturers() const
{
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    // DISTINCT compares with NOCASE too, so "MAN" and "Man" in two rows give one name, in the
    // spelling of one of them.
    if (!query.exec(QStringLiteral(
            "SELECT DISTINCT Manufacturer FROM VehicleConfigurations ORDER BY Manufacturer"))) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    QVariantList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QVariantList VehicleConfigurationRepository::models(const QString& manufacturer) const
{
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT Id, Model FROM VehicleConfigurations WHERE Manufacturer "
                                 "= ? COLLATE NOCASE ORDER BY Model"));
    query.addBindValue(manufacturer.trimmed());
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    QVariantList choices;
    while (query.next()) {
        const int id = query.value(0).toInt();
        QVariantMap choice;
        // The text id carries a prefix, so profile 7 is "profile:7" and cannot be confused with a
        // plain number 7; profileId holds the bare 7 that find() and remove() take.
        choice.insert(QStringLiteral("id"), QStringLiteral("profile:%1").arg(id));
        choice.insert(QStringLiteral("name"), query.value(1).toString());
        choice.insert(QStringLiteral("profileId"), id);
        choice.insert(QStringLiteral("isConfiguration"), true);
        choices.append(choice);
    }
    return choices;
}

bool VehicleConfigurationRepository::save(int id, const QString& manufacturer, const QString& model,
                                          const QVariantMap& parameters, int* resultId)
{
    if (!m_connection.isOpen())
        return false;
    const QString manufacturerName = manufacturer.trimmed();
    const QString modelName = model.trimmed();
    // Tested after trimming, so a name of spaces counts as empty. An empty parameter map is
    // refused as well, before the database is touched.
    if (manufacturerName.isEmpty() || modelName.isEmpty() || parameters.isEmpty()) {
        m_connection.setLastError(
            QStringLiteral("Укажите производителя, модель и хотя бы один параметр конфигурации."));
        return false;
    }
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);

    QSqlQuery query(m_connection.database());
    // With id 7 the row is addressed by Id, so its names may change. If the new pair already
    // belongs to another row, the UNIQUE rule makes exec() fail and neither row changes.
    if (id > 0) {
        query.prepare(QStringLiteral("UPDATE VehicleConfigurations SET Manufacturer = ?, Model = "
                                     "?, ParametersJson = ?, UpdatedAt = CURRENT_TIMESTAMP WHERE "
                                     "Id = ?"));
        query.addBindValue(manufacturerName);
        query.addBindValue(modelName);
        query.addBindValue(json);
        query.addBindValue(id);
    } else {
        // Saving "volvo"/"fh" over a stored "VOLVO"/"FH" takes the conflict branch: only the
        // parameters and the time change. A new row gets its time from the column's default.
        query.prepare(QStringLiteral(
            "INSERT INTO VehicleConfigurations(Manufacturer, Model, ParametersJson) VALUES(?, ?, "
            "?) ON CONFLICT(Manufacturer, Model) DO UPDATE SET ParametersJson = "
            "excluded.ParametersJson, UpdatedAt = CURRENT_TIMESTAMP"));
        query.addBindValue(manufacturerName);
        query.addBindValue(modelName);
        query.addBindValue(json);
    }
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    // A profile that is no longer there (deleted meanwhile, or an Id from
    // elsewhere) must not be reported as saved.
    if (id > 0 && query.numRowsAffected() < 1) {
        // SQLite counts each row the WHERE clause matched, even when the new values equal the old
        // ones, so a count of 0 means that no row has this Id.
        m_connection.setLastError(QStringLiteral("Профиль конфигурации №%1 не найден.").arg(id));
        return false;
    }

    if (resultId) {
        if (id > 0) {
            *resultId = id;
        } else {
            // The Id is looked up by names because the upsert may have updated an existing row;
            // the last insert id would then belong to some earlier insert.
            QSqlQuery lookup(m_connection.database());
            lookup.prepare(QStringLiteral("SELECT Id FROM VehicleConfigurations WHERE "
                                          "Manufacturer = ? COLLATE NOCASE AND Model = ? COLLATE "
                                          "NOCASE"));
            lookup.addBindValue(manufacturerName);
            lookup.addBindValue(modelName);
            if (lookup.exec() && lookup.next())
                *resultId = lookup.value(0).toInt();
        }
    }
    m_connection.clearLastError();
    return true;
}

bool VehicleConfigurationRepository::remove(int id)
{
    if (!m_connection.isOpen())
        return false;
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("DELETE FROM VehicleConfigurations WHERE Id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    // An Id that matches no row returns false without recording an error; only a failed statement
    // sets lastError().
    return query.numRowsAffected() > 0;
}

} // namespace ovrant::storage
