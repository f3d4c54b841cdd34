/*
 * Keeps the calibration journal in an SQLite table, one row per calibration.
 * startCalibrationRecord inserts the row with WriteResult 0 and returns its Id, by which later
 * calls add card numbers, parameters, customer and order, and finally the result. The
 * journalColumns table drives the creation of a fresh file, the upgrade of an older one and the
 * set of columns updateCalibrationFields accepts. ensureTable runs before the journal's
 * statements, and failure texts are kept in m_connection.
 */
#include "storage/calibration_repository.h"

#include "storage/app_paths.h"
#include "storage/sql_records.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

// Who fills a column of the journal.
enum Origin {
    Record,         // the record's own calls (start, card numbers, finish, order)
    Parameter,      // updateCalibrationFields, from the tachograph's parameters
    LaterParameter, // as Parameter; added by a later version, so older files gain it
};

struct JournalColumn {
    // Pasted unquoted into SQL, so it must be a plain SQL name. Callers of updateCalibrationFields
    // must spell it in exactly this case.
    const char* name;
    const char* type; // with its constraint or default
    // Decides whether updateCalibrationFields may write the column and whether an older file gains
    // it.
    Origin origin;
};

// The columns of table Calibrations in the order a fresh file has them.
constexpr JournalColumn journalColumns[] = {
    {"Id", "INTEGER PRIMARY KEY AUTOINCREMENT", Record},
    {"RecordDateTime", "DATETIME DEFAULT CURRENT_TIMESTAMP", Record},
    {"VuSerialNumber", "TEXT", Parameter},
    {"WorkshopCodeFBU", "INTEGER", Parameter},
    {"CalibrationPurpose", "INTEGER", Record},
    {"WorkshopName", "TEXT", Record},
    {"WorkshopAddress", "TEXT", Record},
    {"WorkshopCardExpiryDate", "INTEGER", Record},
    {"TimeDate", "DATETIME", Parameter},
    {"VuManufacturingDate", "TEXT", Parameter},
    {"VuPartNumber", "TEXT", Parameter},
    {"VuManufacturerName", "TEXT", Parameter},
    {"VuApprovalNumber", "TEXT", Parameter},
    {"SystemSupplierECUSoftwareVersionNumber", "TEXT", Parameter},
    {"SSECUHWVN", "TEXT", Parameter},
    {"VerifyDate", "INTEGER", Parameter},
    {"VehicleIdentificationNumber", "TEXT", Parameter},
    {"VehicleRegistrationNation", "TEXT", Parameter},
    {"VehicleRegistrationNumber", "TEXT", Parameter},
    {"KConstantOfRecordingEquipment", "INTEGER", Parameter},
    {"WVehicleCharacteristicConstant", "INTEGER", Parameter},
    {"LTyreCircumference", "INTEGER", Parameter},
    {"TyreSize", "TEXT", Parameter},
    {"SpeedAuthorised", "REAL", Parameter},
    {"NextCalibrationDate", "DATETIME", Parameter},
    {"HighResOdometer", "REAL", Parameter},
    {"PulsesPerRevolutionOfOutputShaft", "INTEGER", Parameter},
    {"CAN1_Enabled", "INTEGER", Parameter},
    {"CAN1_Speed", "INTEGER", Parameter},
    {"CAN1_IdentifierType", "INTEGER", Parameter},
    {"CAN2_Enabled", "INTEGER", Parameter},
    {"CAN2_Speed", "INTEGER", Parameter},
    {"CAN2_IdentifierType", "INTEGER", Parameter},
    {"CAN1_TCO2Enabled", "INTEGER", Parameter},
    {"CAN1_TCO3Enabled", "INTEGER", Parameter},
    {"CAN1_TCO4Enabled", "INTEGER", Parameter},
    {"CAN1_RezEnabled", "INTEGER", Parameter},
    {"CAN2_TCO2Enabled", "INTEGER", Parameter},
    {"CAN2_TCO3Enabled", "INTEGER", Parameter},
    {"CAN2_TCO4Enabled", "INTEGER", Parameter},
    {"CAN2_RezEnabled", "INTEGER", Parameter},
    {"CANVehicleIdentificationNumber", "TEXT", Parameter},
    {"CAN1_Interval_TCO1", "INTEGER", Parameter},
    {"CAN2_Interval_TCO1", "INTEGER", LaterParameter},
    {"CAN1_Priority_TCO1", "INTEGER", LaterParameter},
    {"CAN2_Priority_TCO1", "INTEGER", LaterParameter},
    {"EnableDM1", "INTEGER", LaterParameter},
    {"B6_Enabled", "INTEGER", Parameter},
    {"B6_ActivLevel", "INTEGER", Parameter},
    {"B6_K", "INTEGER", Parameter},
    {"B7_Enabled", "INTEGER", Parameter},
    {"B7_ActivLevel", "INTEGER", Parameter},
    {"B7_K", "INTEGER", Parameter},
    {"D6_Enabled", "INTEGER", Parameter},
    {"D6_ActivLevel", "INTEGER", Parameter},
    {"D6_K", "INTEGER", Parameter},
    {"PTO_PreBreakWarning", "INTEGER", Parameter},
    {"PTO_BreakWarning", "INTEGER", Parameter},
    {"PTO_PreRestWarning", "INTEGER", Parameter},
    {"PTO_RestWarning", "INTEGER", Parameter},
    {"PTO_MinBreakValue", "INTEGER", Parameter},
    {"PTO_BreakValue", "INTEGER", Parameter},
    {"PTO_RestValue", "INTEGER", Parameter},
    {"MasterCardNumber", "TEXT", Record},
    {"SkziNumber", "TEXT", Record},
    {"CustomerName", "TEXT", Record},
    {"OrderNumber", "INTEGER", Record},
    {"WriteResult", "INTEGER", Record},
    {"WriteError", "TEXT", Record},
    {"WriteTimestamp", "DATETIME DEFAULT CURRENT_TIMESTAMP", Record},
};

QString createTableStatement()
{
    QStringList columns;
    for (const JournalColumn& column : journalColumns)
        columns << QStringLiteral("%1 %2").arg(QLatin1String(column.name),
                                               QLatin1String(column.type));
    // IF NOT EXISTS leaves an existing table as it is, even when it lacks columns; ensureTable
    // adds those afterwards.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS Calibrations (\n    %1\n)")
        .arg(columns.join(QStringLiteral(",\n    ")));
}

} // namespace

const QSet<QString>& CalibrationRepository::writableColumns()
{
    // Built on the first call and shared from then on. Record columns such as Id and WriteResult
    // stay out, so a map of parameters can change neither a row's key nor its outcome.
    // VuSerialNumber and WorkshopCodeFBU are in the set although startCalibrationRecord fills them
    // first, so a later parameter update may replace them.
    static const QSet<QString> columns = [] {
        QSet<QString> names;
        for (const JournalColumn& column : journalColumns) {
            if (column.origin != Record)
                names.insert(QLatin1String(column.name));
        }
        return names;
    }();
    return columns;
}

CalibrationRepository::CalibrationRepository(const QString& databasePath)
    : m_connection(QStringLiteral("OvrantCalibration"),
                   repositoryPath(databasePath, QStringLiteral("CalibrationDB.db")))
{
    // The result can be ignored: a later statement calls ensureTable again, which retries until it
    // has succeeded once.
    if (m_connection.isOpen())
        ensureTable();
}

bool CalibrationRepository::ensureTable() const
{
    // Set only after every step below has succeeded. A failure part way leaves it false, and the
    // next call can repeat the steps: an existing table is kept and columns already added are
    // skipped.
    if (m_tableReady)
        return true;
    if (!m_connection.isOpen()) {
        m_connection.setLastError(notOpenText(m_connection.database()));
        return false;
    }
    const QSqlDatabase& db = m_connection.database();
    QString error;
    // Captures error by reference, so it reports the text of whichever step failed last before the
    // call.
    const auto notMade = [&] {
        m_connection.setLastError(
            QStringLiteral("Не удалось создать таблицу Calibrations: %1").arg(error));
        return false;
    };
    if (!storage::executeUpdate(db, createTableStatement(), {}, nullptr, &error))
        return notMade();
    // Files made by an older version lack the later columns.
    const QList<QVariantMap> present =
        storage::selectRecords(db, QStringLiteral("PRAGMA table_info(Calibrations)"), {}, &error);
    // The error text tells a failed query from one without rows. Going on after a failure would
    // make every later column look missing.
    if (!error.isEmpty())
        return notMade();
    QSet<QString> names;
    // SQLite ignores case in column names, so both sides are compared in lower case. Otherwise a
    // file with "enabledm1" would be asked to add EnableDM1, and SQLite would refuse the
    // duplicate.
    for (const QVariantMap& column : present)
        names.insert(column.value(QStringLiteral("name")).toString().toLower());
    for (const JournalColumn& column : journalColumns) {
        // A column newly added to journalColumns must be a LaterParameter: with another origin,
        // existing files would not gain it and an update naming it would fail there.
        if (column.origin != LaterParameter ||
            names.contains(QString::fromLatin1(column.name).toLower()))
            continue;
        // For EnableDM1 this gives "ALTER TABLE Calibrations ADD COLUMN EnableDM1 INTEGER".
        // Existing rows read NULL in it, and it goes to the end of the table, so the column order
        // can differ between files; read values by name.
        const QString statement = QStringLiteral("ALTER TABLE Calibrations ADD COLUMN %1 %2")
                                      .arg(QLatin1String(column.name), QLatin1String(column.type));
        if (!storage::executeUpdate(db, statement, {}, nullptr, &error))
            return notMade();
    }
    m_tableReady = true;
    return true;
}

bool CalibrationRepository::executeUpdate(const QString& sql, const QVariantList& values,
                                          int* rowsAffected) const
{
    // When the table is not ready the statement is not run and rowsAffected keeps the caller's
    // value.
    return ensureTable() && storage::executeUpdate(m_connection.database(), sql, values,
                                                   rowsAffected, m_connection.errorSlot());
}

QList<QVariantMap> CalibrationRepository::selectRecords(const QString& sql,
                                                        const QVariantList& values) const
{
    // An empty list can thus mean a failure as well as no matching rows; the connection's error
    // text has the reason.
    if (!ensureTable())
        return {};
    return storage::selectRecords(m_connection.database(), sql, values, m_connection.errorSlot());
}

bool CalibrationRepository::updateOneRow(const QString& sql, const QVariantList& values)
{
    // Starts at 0 because executeUpdate may return without setting it. An unknown id runs without
    // an SQL error but changes no row, and so gives false. Writing the value a row already holds
    // still counts as a change in SQLite.
    int changed = 0;
    return executeUpdate(sql, values, &changed) && changed > 0;
}

int CalibrationRepository::startCalibrationRecord(const QString& vuSerialNumber,
                                                  int workshopCodeFBU, int calibrationPurpose,
                                                  const QString& workshopName,
                                                  const QString& workshopAddress,
                                                  unsigned int workshopCardExpiryDate)
{
    if (!ensureTable())
        return -1;
    // Uses a query of its own instead of executeUpdate, because the new Id has to be read from the
    // query object that ran the INSERT.
    QSqlQuery query(m_connection.database());
    const QString sql = QStringLiteral(
        "INSERT INTO Calibrations(VuSerialNumber, WorkshopCodeFBU, CalibrationPurpose, "
        "WorkshopName, WorkshopAddress, WorkshopCardExpiryDate, MasterCardNumber, SkziNumber, "
        "WriteResult, WriteTimestamp) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, CURRENT_TIMESTAMP)");
    if (!query.prepare(sql)) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    // The order must follow the column list above. The expiry date is widened to 64 bits and keeps
    // its full unsigned range: 4294967295 is stored as that number, not as -1. The two typed nulls
    // store NULL for the card numbers, which keeps "not read yet" apart from an empty text.
    bindValues(query, {vuSerialNumber, workshopCodeFBU, calibrationPurpose, workshopName,
                       workshopAddress, static_cast<qlonglong>(workshopCardExpiryDate),
                       QVariant(QMetaType::fromType<QString>()),
                       QVariant(QMetaType::fromType<QString>())});
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    // Id is the table's INTEGER PRIMARY KEY, so SQLite's last inserted row id is the Id itself.
    return query.lastInsertId().toInt();
}

bool CalibrationRepository::updateMasterCardNumber(int id, const QString& number)
{
    return updateOneRow(QStringLiteral("UPDATE Calibrations SET MasterCardNumber = ? WHERE Id = ?"),
                        {number, id});
}

bool CalibrationRepository::updateSkziNumber(int id, const QString& number)
{
    return updateOneRow(QStringLiteral("UPDATE Calibrations SET SkziNumber = ? WHERE Id = ?"),
                        {number, id});
}

bool CalibrationRepository::updateCardNumbers(int id, const QString& masterCardNumber,
                                              const QString& skziNumber)
{
    // One statement sets both, so the row cannot end up with one new number and one old.
    return updateOneRow(
        QStringLiteral("UPDATE Calibrations SET MasterCardNumber = ?, SkziNumber = ? WHERE Id = ?"),
        {masterCardNumber, skziNumber, id});
}

bool CalibrationRepository::finishCalibrationRecord(int id, bool success, const QString& error)
{
    // The timestamp moves from the start to the finish, and the journal lists sort by it. A
    // failure writes the same WriteResult 0 that the start wrote, so that column alone does not
    // tell a failed record from an unfinished one.
    return updateOneRow(QStringLiteral("UPDATE Calibrations SET WriteResult = ?, WriteError = ?, "
                                       "WriteTimestamp = CURRENT_TIMESTAMP WHERE Id = ?"),
                        {success ? 1 : 0, error, id});
}

bool CalibrationRepository::updateCustomerAndOrder(int id, const QString& customerName,
                                                   int orderNumber)
{
    // The order number counts in maxSuccessfulOrderNumber only while the row's WriteResult is 1.
    return updateOneRow(
        QStringLiteral("UPDATE Calibrations SET CustomerName = ?, OrderNumber = ? WHERE Id = ?"),
        {customerName, orderNumber, id});
}

bool CalibrationRepository::updateCalibrationFields(int id, const QVariantMap& values)
{
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A column name cannot be bound like a value, so the key becomes part of the SQL text, and
        // this check limits it to known columns. Other keys are skipped without an error:
        // "TyreSize" is written, "tyresize" is not.
        if (!writableColumns().contains(it.key()))
            continue;
        assignments << QStringLiteral("%1 = ?").arg(it.key());
        bound << it.value();
    }
    // Nothing to write counts as success, even for an id that does not exist. An UPDATE with an
    // empty SET list would be a syntax error.
    if (assignments.isEmpty())
        return true;
    // The id goes last because its placeholder follows those of SET. A map with LTyreCircumference
    // 3100 and SpeedAuthorised 90 gives "SET LTyreCircumference = ?, SpeedAuthorised = ? WHERE Id
    // = ?", bound to 3100, 90 and the id.
    bound << id;
    // A row that does not exist is a failed write, not a silent success.
    return updateOneRow(QStringLiteral("UPDATE Calibrations SET %1 WHERE Id = ?")
                            .arg(assignments.join(QStringLiteral(", "))),
                        bound);
}

QVariantMap CalibrationRepository::calibration(int id) const
{
    const QList<QVariantMap> rows =
        selectRecords(QStringLiteral("SELECT * FROM Calibrations WHERE Id = ?"), {id});
    // Id is unique, so there is at most one row. The empty map stands for an unknown id and for a
    // failed query alike.
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QList<QVariantMap> CalibrationRepository::allCalibrations() const
{
    // CURRENT_TIMESTAMP writes year first with fixed-width fields, so sorting the text sorts by
    // time, newest first. Rows written within the same second have no set order.
    return selectRecords(QStringLiteral("SELECT * FROM Calibrations ORDER BY WriteTimestamp DESC"),
                         {});
}

QList<QVariantMap> CalibrationRepository::calibrationsBySerialNumber(const QString& serial) const
{
    return selectRecords(QStringLiteral("SELECT * FROM Calibrations WHERE VuSerialNumber = ? "
                                        "ORDER BY WriteTimestamp DESC"),
                         {serial});
}

QList<QVariantMap> CalibrationRepository::successfulCalibrations() const
{
    return selectRecords(
        QStringLiteral(
            "SELECT * FROM Calibrations WHERE WriteResult = 1 ORDER BY WriteTimestamp DESC"),
        {});
}

QList<QVariantMap>
CalibrationRepository::searchSuccessfulCalibrations(const QString& vehicleText,
                                                    const QString& customerText) const
{
    // A text of blanks only becomes empty and then filters nothing; with both texts empty every
    // successful row is kept.
    const QString vehicle = vehicleText.trimmed();
    const QString customer = customerText.trimmed();
    QList<QVariantMap> kept;
    const QList<QVariantMap> rows = successfulCalibrations();
    for (const QVariantMap& row : rows) {
        // The comparison is made on QString because it ignores case in Cyrillic too. SQLite's LIKE
        // does so by default only for ASCII letters, so moving the filter into SQL would lose
        // matches.
        const bool vehicleMatches =
            vehicle.isEmpty() || row.value(QStringLiteral("VehicleRegistrationNumber"))
                                     .toString()
                                     .contains(vehicle, Qt::CaseInsensitive);
        // A NULL customer reads as an empty string, so such a row drops out as soon as a customer
        // text is given.
        const bool customerMatches =
            customer.isEmpty() || row.value(QStringLiteral("CustomerName"))
                                      .toString()
                                      .contains(customer, Qt::CaseInsensitive);
        if (vehicleMatches && customerMatches)
            kept.append(row);
    }
    return kept;
}

int CalibrationRepository::calibrationId(const QString& serial, const QDateTime& when) const
{
    // datetime() brings both sides to the same form in whole seconds, so 10:20:30.500 matches
    // 10:20:30. RecordDateTime is filled by its default in UTC, so the time compared must be UTC
    // as well. If two rows share the serial number and second, either may be returned; -1 means no
    // match or a failed query.
    const QList<QVariantMap> rows =
        selectRecords(QStringLiteral("SELECT Id FROM Calibrations WHERE VuSerialNumber = ? AND "
                                     "datetime(RecordDateTime) = datetime(?) LIMIT 1"),
                      {serial, sqlUtcText(when)});
    return rows.isEmpty() ? -1 : rows.first().value(QStringLiteral("Id")).toInt();
}

int CalibrationRepository::maxSuccessfulOrderNumber() const
{
    const QList<QVariantMap> rows = selectRecords(
        QStringLiteral(
            "SELECT MAX(OrderNumber) AS MaxOrderNumber FROM Calibrations WHERE WriteResult = 1"),
        {});
    // MAX over no rows still yields one row, holding NULL, which toInt() turns into 0. With
    // successful orders 4 and 9 and a failed order 12 the result is 9.
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("MaxOrderNumber")).toInt();
}

CalibrationRepository::Removal CalibrationRepository::removeCalibration(int id)
{
    int changed = 0;
    // Failed means the statement did not run; a row that was already absent is told apart below by
    // the count of changed rows.
    if (!executeUpdate(QStringLiteral("DELETE FROM Calibrations WHERE Id = ?"), {id}, &changed))
        return Removal::Failed;
    if (changed > 0)
        return Removal::Removed;
    // The DELETE itself succeeded, so the text that goes with Gone has to be set here.
    m_connection.setLastError(QStringLiteral("Запись журнала уже удалена"));
    return Removal::Gone;
}

bool CalibrationRepository::testConnection() const
{
    // Tells only whether the database is open. It runs no statement, so the table may still be
    // missing.
    return m_connection.isOpen();
}

} // namespace ovrant::storage
