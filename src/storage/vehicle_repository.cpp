/*
 * Keeps manufacturers and their models in two SQLite tables and turns rows back into structs. The
 * constructor opens the connection, creates the tables if needed, then seeds an empty catalogue or
 * merges the built-in entries into one that still holds a built-in name. Each insert or update of
 * a model takes its values from modelValues, whose order must match the column lists in the SQL,
 * while reads go by column name through readManufacturer and readModel. Seeding, merging and
 * emptying each run in a transaction of their own, so a failure leaves the tables as they were.
 */
#include "storage/vehicle_repository.h"

#include "storage/app_paths.h"
#include "storage/failure_texts.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace ovrant::storage {
namespace {

int toInt(const QVariant& value)
{
    return value.toInt(); // NULL or a text that is not a number gives 0
}

// The connection's own text, or (the driver reports a failed preparation on
// the query) the text of the first query that did not prepare.
QString preparationError(const QSqlDatabase& db, std::initializer_list<const QSqlQuery*> queries)
{
    // The test comes before the assignment, so the first real error ends the search. If the
    // connection reports nothing and the first of two queries prepared, its empty error is stored,
    // the loop goes on, and the second query's error is the one returned.
    QSqlError error = db.lastError();
    for (const QSqlQuery* query : queries) {
        if (error.type() != QSqlError::NoError)
            break;
        error = query->lastError();
    }
    return databaseFailureText(error, db);
}

// Id is left out so that SQLite numbers the row, and CreatedAt so that its default fills in the
// current time.
const QString modelInsertWithoutId = QStringLiteral(
    "INSERT INTO Models(Name, ManufacturerId, TCO1priority, TCO1variant, TCO1period, DiagVar, "
    "CanSpeed, Protocol, SpeedRatioPrimaryShaft) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");

// A model's column values in the order of modelInsertWithoutId, with the
// manufacturer given.
QVariantList modelValues(const VehicleModel& model, int manufacturerId)
{
    // These nine values are bound by position. seedDefaultCatalog puts the Id in front for its ten
    // marks, and updateModel appends it for WHERE Id = ?. A column added here has to be added at
    // the same place in all three statements. The manufacturer is a separate argument because
    // mergeDefaultCatalog uses the Id found in the local table, not the one in the catalogue.
    return {model.name,
            manufacturerId,
            model.tco1Priority,
            model.tco1Variant,
            static_cast<int>(model.tco1Period),
            model.diagVar,
            static_cast<int>(model.canSpeed),
            static_cast<int>(model.protocol),
            VehicleRepository::ratiosToText(model.speedRatioPrimaryShaft)};
}

} // namespace

VehicleRepository::VehicleRepository(QString databasePath)
    : m_connection(QStringLiteral("OvrantVehicles"),
                   repositoryPath(databasePath, QStringLiteral("VehicleDB.db")))
{
    // A file that does not open leaves an object whose testConnection() is false. When a later
    // step fails, the text stays in lastError().
    if (m_connection.isOpen())
        initialize();
}

// For transaction() and commit(), which report on the connection and not on a query. It returns
// false so that a caller can record the error and leave in one statement.
bool VehicleRepository::failWithConnectionError()
{
    m_connection.setFailure(m_connection.database().lastError());
    return false;
}

bool VehicleRepository::initialize()
{
    QSqlQuery query(m_connection.database());
    const QString schema[] = {
        QStringLiteral("PRAGMA foreign_keys = ON"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Manufacturers (Id INTEGER PRIMARY KEY, Name "
                       "TEXT UNIQUE NOT NULL, CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Models (Id INTEGER PRIMARY KEY, Name TEXT NOT "
                       "NULL, ManufacturerId INTEGER NOT NULL, TCO1priority INTEGER DEFAULT 3, "
                       "TCO1variant INTEGER DEFAULT 3, TCO1period INTEGER DEFAULT 1, DiagVar "
                       "INTEGER DEFAULT 0, CanSpeed INTEGER DEFAULT 1, Protocol INTEGER DEFAULT "
                       "0, SpeedRatioPrimaryShaft TEXT, CreatedAt DATETIME DEFAULT "
                       "CURRENT_TIMESTAMP, FOREIGN KEY (ManufacturerId) REFERENCES "
                       "Manufacturers(Id) ON DELETE CASCADE, UNIQUE(ManufacturerId, Name))"),
    };
    // The SQLite driver executes one statement per call, so the schema is run piece by piece.
    for (const QString& statement : schema) {
        if (!query.exec(statement)) {
            m_connection.setFailure(query.lastError());
            return false;
        }
    }
    // COUNT(*) gives a row even for an empty table, so a false next() is a failure and not a count
    // of zero.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Manufacturers")) || !query.next()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    const qint64 count = query.value(0).toLongLong();
    // Ends the SELECT before seeding or merging opens its transaction on the same connection.
    query.finish();
    if (count == 0)
        return seedDefaultCatalog();

    // The comparison is exact, so 'daf' does not count as 'DAF'. A catalogue holding only the
    // user's own manufacturers gives 0 here and is left alone. The names have to agree with those
    // in defaultManufacturers().
    if (!query.exec(QStringLiteral(
            "SELECT COUNT(*) FROM Manufacturers WHERE Name IN ('DAF', 'FIAT/PSA', 'FORD', "
            "'HINO', 'ISUZU', 'IVECO', 'KAMAZ', 'MAN', 'MAZ', 'MERCEDES-BENZ', 'RENAULT', "
            "'SCANIA', 'VOLVO', 'VW', 'SITRAC')")) ||
        !query.next()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    const qint64 builtIn = query.value(0).toLongLong();
    query.finish();
    if (builtIn > 0)
        return mergeDefaultCatalog();
    return true;
}

// Writes the built-in catalogue with its fixed Ids. Both callers come here with an empty
// Manufacturers table: initialize after counting 0 rows, resetToDefault after emptying it.
bool VehicleRepository::seedDefaultCatalog()
{
    // All or nothing: a half-filled catalogue would not be empty at the next open, so it would be
    // merged instead of seeded, and the models still missing would get new Ids in place of the
    // fixed ones.
    if (!m_connection.database().transaction())
        return failWithConnectionError();
    const QList<Manufacturer> catalog = defaultManufacturers();

    QSqlQuery manufacturerInsert(m_connection.database());
    QSqlQuery modelInsert(m_connection.database());
    if (!manufacturerInsert.prepare(
            QStringLiteral("INSERT OR REPLACE INTO Manufacturers(Id, Name) VALUES(?, ?)")) ||
        !modelInsert.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO Models(Id, Name, ManufacturerId, TCO1priority, TCO1variant, "
            "TCO1period, DiagVar, CanSpeed, Protocol, SpeedRatioPrimaryShaft) VALUES(?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?)"))) {
        // The text is built before the rollback, which runs on the same connection and can replace
        // its last error.
        m_connection.setLastError(
            preparationError(m_connection.database(), {&manufacturerInsert, &modelInsert}));
        m_connection.database().rollback();
        return false;
    }

    // Records the error, undoes the rows inserted so far and returns false, so that "return
    // abort(query)" ends the method.
    auto abort = [this](const QSqlQuery& failed) {
        m_connection.setFailure(failed.lastError());
        m_connection.database().rollback();
        return false;
    };

    // A manufacturer goes in before its models because the foreign key is checked as each model is
    // inserted.
    for (const Manufacturer& manufacturer : catalog) {
        manufacturerInsert.bindValue(0, manufacturer.id);
        manufacturerInsert.bindValue(1, manufacturer.name);
        if (!manufacturerInsert.exec())
            return abort(manufacturerInsert);
        manufacturerInsert.finish();
        for (const VehicleModel& model : manufacturer.models) {
            // One Id and nine values fill the ten marks.
            bindValues(modelInsert, QVariantList{model.id} + modelValues(model, manufacturer.id));
            if (!modelInsert.exec())
                return abort(modelInsert);
            modelInsert.finish();
        }
    }
    if (!m_connection.database().commit())
        return failWithConnectionError();
    return true;
}

// Matches by name and ignores the catalogue's Ids. If the local table holds DAF under Id 27, a
// missing DAF model is added with ManufacturerId 27. Since it runs at open, a built-in model that
// was deleted or renamed comes back under its built-in name.
bool VehicleRepository::mergeDefaultCatalog()
{
    if (!m_connection.database().transaction())
        return failWithConnectionError();

    QSqlQuery manufacturerLookup(m_connection.database());
    QSqlQuery manufacturerInsert(m_connection.database());
    QSqlQuery modelLookup(m_connection.database());
    QSqlQuery modelInsert(m_connection.database());
    // The chain stops at the first statement that fails, and preparationError finds that one
    // because the queries before it carry no error.
    const bool prepared =
        manufacturerLookup.prepare(QStringLiteral("SELECT Id FROM Manufacturers WHERE Name = ?")) &&
        manufacturerInsert.prepare(QStringLiteral("INSERT INTO Manufacturers(Name) VALUES(?)")) &&
        modelLookup.prepare(
            QStringLiteral("SELECT Id FROM Models WHERE ManufacturerId = ? AND Name = ?")) &&
        modelInsert.prepare(modelInsertWithoutId);
    if (!prepared) {
        m_connection.setLastError(
            preparationError(m_connection.database(), {&manufacturerLookup, &manufacturerInsert,
                                                       &modelLookup, &modelInsert}));
        m_connection.database().rollback();
        return false;
    }

    auto abort = [this](const QSqlQuery& failed) {
        m_connection.setFailure(failed.lastError());
        m_connection.database().rollback();
        return false;
    };

    const QList<Manufacturer> catalog = defaultManufacturers();
    for (const Manufacturer& manufacturer : catalog) {
        manufacturerLookup.bindValue(0, manufacturer.name);
        if (!manufacturerLookup.exec())
            return abort(manufacturerLookup);
        // 0 is only a starting value, not a sign for "not found": it is also a real Id in a seeded
        // table. Both branches below set it.
        int manufacturerId = 0;
        if (manufacturerLookup.next()) {
            manufacturerId = manufacturerLookup.value(0).toInt();
        } else {
            manufacturerInsert.bindValue(0, manufacturer.name);
            if (!manufacturerInsert.exec())
                return abort(manufacturerInsert);
            // The number SQLite has just given the row; the models below are stored under it.
            manufacturerId = manufacturerInsert.lastInsertId().toInt();
        }
        manufacturerLookup.finish();
        manufacturerInsert.finish();

        for (const VehicleModel& model : manufacturer.models) {
            modelLookup.bindValue(0, manufacturerId);
            modelLookup.bindValue(1, model.name);
            if (!modelLookup.exec())
                return abort(modelLookup);
            // Only the name decides, so a model whose settings the user has changed counts as
            // present and keeps them. The lookup is finished before the insert so that no SELECT
            // on Models stays open.
            const bool present = modelLookup.next();
            modelLookup.finish();
            if (present)
                continue;
            bindValues(modelInsert, modelValues(model, manufacturerId));
            if (!modelInsert.exec())
                return abort(modelInsert);
            modelInsert.finish();
        }
    }
    if (!m_connection.database().commit())
        return failWithConnectionError();
    return true;
}

bool VehicleRepository::executeUpdate(const QString& sql, const QList<QVariant>& values,
                                      int* rowsAffected) const
{
    return storage::executeUpdate(m_connection.database(), sql, values, rowsAffected,
                                  m_connection.errorSlot());
}

// The query must stand on a row and have the columns Id, Name and CreatedAt. The models list stays
// empty; callers that want it fill it afterwards.
Manufacturer VehicleRepository::readManufacturer(const QSqlQuery& query) const
{
    Manufacturer manufacturer;
    manufacturer.id = toInt(query.value(QStringLiteral("Id")));
    manufacturer.name = query.value(QStringLiteral("Name")).toString();
    manufacturer.createdAt = storedUtcDateTime(query.value(QStringLiteral("CreatedAt")).toString());
    return manufacturer;
}

// A NULL number reads as 0, not as the default in VehicleModel: a row with NULL in TCO1priority
// gives 0, not 3. The enum casts carry over whatever number is stored.
VehicleModel VehicleRepository::readModel(const QSqlQuery& query) const
{
    VehicleModel model;
    model.id = toInt(query.value(QStringLiteral("Id")));
    model.name = query.value(QStringLiteral("Name")).toString();
    model.manufacturerId = toInt(query.value(QStringLiteral("ManufacturerId")));
    model.tco1Priority = toInt(query.value(QStringLiteral("TCO1priority")));
    model.tco1Variant = toInt(query.value(QStringLiteral("TCO1variant")));
    model.tco1Period = static_cast<Tco1Period>(toInt(query.value(QStringLiteral("TCO1period"))));
    model.diagVar = toInt(query.value(QStringLiteral("DiagVar")));
    model.canSpeed = static_cast<CanSpeed>(toInt(query.value(QStringLiteral("CanSpeed"))));
    model.protocol = static_cast<CanIdentifier>(toInt(query.value(QStringLiteral("Protocol"))));
    model.speedRatioPrimaryShaft =
        ratiosFromText(query.value(QStringLiteral("SpeedRatioPrimaryShaft")).toString());
    model.createdAt = storedUtcDateTime(query.value(QStringLiteral("CreatedAt")).toString());
    return model;
}

// Expects a query that has been executed but not yet stepped, and uses up its rows.
QList<VehicleModel> VehicleRepository::readModels(QSqlQuery& query) const
{
    QList<VehicleModel> models;
    while (query.next())
        models.append(readModel(query));
    return models;
}

QList<Manufacturer> VehicleRepository::allManufacturers(bool withModels) const
{
    QList<Manufacturer> manufacturers;
    if (!m_connection.isOpen()) {
        m_connection.setLastError(notOpenText(m_connection.database()));
        return {};
    }
    {
        // The inner block ends this query before the models are read. With models, one more query
        // runs per manufacturer: 15 manufacturers take 16 queries. SQLite's default order is by
        // bytes, so capitals sort before small letters.
        QSqlQuery query(m_connection.database());
        if (!query.exec(QStringLiteral("SELECT * FROM Manufacturers ORDER BY Name"))) {
            m_connection.setFailure(query.lastError());
            return {};
        }
        while (query.next())
            manufacturers.append(readManufacturer(query));
    }
    if (withModels) {
        for (Manufacturer& manufacturer : manufacturers)
            manufacturer.models = modelsByManufacturer(manufacturer.id);
    }
    return manufacturers;
}

// Null stands for an unknown Id and for a failed query alike.
Manufacturer* VehicleRepository::getManufacturer(int id, bool withModels) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT * FROM Manufacturers WHERE Id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return nullptr;
    auto* manufacturer = new Manufacturer(readManufacturer(query));
    if (withModels)
        manufacturer->models = modelsByManufacturer(id);
    return manufacturer;
}

// The list is empty for a manufacturer without models, for an unknown Id and after a failure; only
// the failure is recorded.
QList<VehicleModel> VehicleRepository::modelsByManufacturer(int manufacturerId) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT * FROM Models WHERE ManufacturerId = ? ORDER BY Name"));
    query.addBindValue(manufacturerId);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    return readModels(query);
}

QList<VehicleModel> VehicleRepository::allModels() const
{
    QSqlQuery query(m_connection.database());
    if (!query.exec(QStringLiteral("SELECT * FROM Models ORDER BY Name"))) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    return readModels(query);
}

VehicleModel* VehicleRepository::getModel(int id) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT * FROM Models WHERE Id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return nullptr;
    return new VehicleModel(readModel(query));
}

// Returns the new Id, or -1 on failure; 0 could not serve as the failure value because it is a
// valid Id. Trimming makes " DAF " clash with an existing "DAF" through the UNIQUE constraint
// instead of becoming a second entry.
int VehicleRepository::addManufacturer(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        m_connection.setLastError(QStringLiteral("Имя производителя не может быть пустым"));
        return -1;
    }
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("INSERT INTO Manufacturers(Name) VALUES(?)"));
    query.addBindValue(trimmed);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    // SQLite gives one more than the largest Id in the table, so the first manufacturer added to
    // the seeded catalogue (Ids 0 to 14) gets 15.
    return query.lastInsertId().toInt();
}

// Models refer to the Id, so they stay with a renamed manufacturer. A name already taken fails on
// the UNIQUE constraint. After a built-in manufacturer is renamed, the next open adds it again
// under its old name if another built-in name is still there.
bool VehicleRepository::updateManufacturer(int id, const QString& name)
{
    return updateRows(m_connection.database(),
                      QStringLiteral("UPDATE Manufacturers SET Name = ? WHERE Id = ?"), {name, id},
                      m_connection.errorSlot());
}

// The models go too, through ON DELETE CASCADE, which works only because initialize switched
// foreign keys on.
bool VehicleRepository::deleteManufacturer(int id)
{
    return updateRows(m_connection.database(),
                      QStringLiteral("DELETE FROM Manufacturers WHERE Id = ?"), {id},
                      m_connection.errorSlot());
}

// model.id is ignored and the new Id is returned, or -1. The insert fails when the manufacturer
// does not exist or already has a model of that name.
int VehicleRepository::addModel(const VehicleModel& model)
{
    QSqlQuery query(m_connection.database());
    query.prepare(modelInsertWithoutId);
    bindValues(query, modelValues(model, model.manufacturerId));
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    return query.lastInsertId().toInt();
}

// The nine values fill the SET list and the Id appended last fills the WHERE mark. A different
// manufacturerId moves the model to that manufacturer; CreatedAt is not touched.
bool VehicleRepository::updateModel(const VehicleModel& model)
{
    return updateRows(
        m_connection.database(),
        QStringLiteral("UPDATE Models SET Name = ?, ManufacturerId = ?, TCO1priority = ?, "
                       "TCO1variant = ?, TCO1period = ?, DiagVar = ?, CanSpeed = ?, "
                       "Protocol = ?, SpeedRatioPrimaryShaft = ? WHERE Id = ?"),
        modelValues(model, model.manufacturerId) + QVariantList{model.id},
        m_connection.errorSlot());
}

bool VehicleRepository::deleteModel(int id)
{
    return updateRows(m_connection.database(), QStringLiteral("DELETE FROM Models WHERE Id = ?"),
                      {id}, m_connection.errorSlot());
}

// An emptied catalogue lasts only while this object is in use: the next open counts 0
// manufacturers and seeds the built-in ones again.
bool VehicleRepository::resetToEmpty()
{
    if (!m_connection.database().transaction())
        return failWithConnectionError();
    {
        // Models go first, so no deleted manufacturer still has rows that refer to it. The block
        // ends the query before the commit.
        QSqlQuery query(m_connection.database());
        if (!query.exec(QStringLiteral("DELETE FROM Models")) ||
            !query.exec(QStringLiteral("DELETE FROM Manufacturers"))) {
            m_connection.setFailure(query.lastError());
            query.finish();
            m_connection.database().rollback();
            return false;
        }
    }
    return m_connection.database().commit();
}

// Two transactions, one after the other: if the seeding fails, the catalogue stays empty, and the
// next open tries the seeding again.
bool VehicleRepository::resetToDefault()
{
    if (!resetToEmpty())
        return false;
    return seedDefaultCatalog();
}

QString VehicleRepository::ratiosToText(const QList<int>& ratios)
{
    QStringList parts;
    parts.reserve(ratios.size());
    for (const int ratio : ratios)
        parts.append(QString::number(ratio));
    return parts.join(QLatin1Char(','));
}

// "6000,,x,8140" gives 6000, 0, 8140: the empty piece disappears, while x keeps its place as 0. A
// number too large for int also becomes 0.
QList<int> VehicleRepository::ratiosFromText(const QString& text)
{
    QList<int> ratios;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        ratios.append(ok ? value : 0);
    }
    return ratios;
}

// Tells only whether the file was opened; no query is run.
bool VehicleRepository::testConnection() const
{
    return m_connection.isOpen();
}

} // namespace ovrant::storage
