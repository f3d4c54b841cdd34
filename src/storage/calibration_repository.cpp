#include "storage/calibration_repository.h"

#include "storage/app_paths.h"
#include "storage/sql_records.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

const char* const createTable = R"(CREATE TABLE IF NOT EXISTS Calibrations (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    RecordDateTime DATETIME DEFAULT CURRENT_TIMESTAMP,
    VuSerialNumber TEXT,
    WorkshopCodeFBU INTEGER,
    CalibrationPurpose INTEGER,
    WorkshopName TEXT,
    WorkshopAddress TEXT,
    WorkshopCardExpiryDate INTEGER,
    TimeDate DATETIME,
    VuManufacturingDate TEXT,
    VuPartNumber TEXT,
    VuManufacturerName TEXT,
    VuApprovalNumber TEXT,
    SystemSupplierECUSoftwareVersionNumber TEXT,
    SSECUHWVN TEXT,
    VerifyDate INTEGER,
    VehicleIdentificationNumber TEXT,
    VehicleRegistrationNation TEXT,
    VehicleRegistrationNumber TEXT,
    KConstantOfRecordingEquipment INTEGER,
    WVehicleCharacteristicConstant INTEGER,
    LTyreCircumference INTEGER,
    TyreSize TEXT,
    SpeedAuthorised REAL,
    NextCalibrationDate DATETIME,
    HighResOdometer REAL,
    PulsesPerRevolutionOfOutputShaft INTEGER,
    CAN1_Enabled INTEGER,
    CAN1_Speed INTEGER,
    CAN1_IdentifierType INTEGER,
    CAN2_Enabled INTEGER,
    CAN2_Speed INTEGER,
    CAN2_IdentifierType INTEGER,
    CAN1_TCO2Enabled INTEGER,
    CAN1_TCO3Enabled INTEGER,
    CAN1_TCO4Enabled INTEGER,
    CAN1_RezEnabled INTEGER,
    CAN2_TCO2Enabled INTEGER,
    CAN2_TCO3Enabled INTEGER,
    CAN2_TCO4Enabled INTEGER,
    CAN2_RezEnabled INTEGER,
    CANVehicleIdentificationNumber TEXT,
    CAN1_Interval_TCO1 INTEGER,
    CAN2_Interval_TCO1 INTEGER,
    CAN1_Priority_TCO1 INTEGER,
    CAN2_Priority_TCO1 INTEGER,
    EnableDM1 INTEGER,
    B6_Enabled INTEGER,
    B6_ActivLevel INTEGER,
    B6_K INTEGER,
    B7_Enabled INTEGER,
    B7_ActivLevel INTEGER,
    B7_K INTEGER,
    D6_Enabled INTEGER,
    D6_ActivLevel INTEGER,
    D6_K INTEGER,
    PTO_PreBreakWarning INTEGER,
    PTO_BreakWarning INTEGER,
    PTO_PreRestWarning INTEGER,
    PTO_RestWarning INTEGER,
    PTO_MinBreakValue INTEGER,
    PTO_BreakValue INTEGER,
    PTO_RestValue INTEGER,
    MasterCardNumber TEXT,
    SkziNumber TEXT,
    CustomerName TEXT,
    OrderNumber INTEGER,
    WriteResult INTEGER,
    WriteError TEXT,
    WriteTimestamp DATETIME DEFAULT CURRENT_TIMESTAMP
))";

// Columns that later versions added; older files gain them at every open.
const char* const laterColumns[] = {
    "ALTER TABLE Calibrations ADD COLUMN CAN2_Interval_TCO1 INTEGER",
    "ALTER TABLE Calibrations ADD COLUMN CAN1_Priority_TCO1 INTEGER",
    "ALTER TABLE Calibrations ADD COLUMN CAN2_Priority_TCO1 INTEGER",
    "ALTER TABLE Calibrations ADD COLUMN EnableDM1 INTEGER",
};

} // namespace

const QSet<QString>& CalibrationRepository::writableColumns()
{
    static const QSet<QString> columns = {
        "TimeDate",
        "VuManufacturingDate",
        "VuPartNumber",
        "VuManufacturerName",
        "VuSerialNumber",
        "VuApprovalNumber",
        "SystemSupplierECUSoftwareVersionNumber",
        "SSECUHWVN",
        "WorkshopCodeFBU",
        "VerifyDate",
        "VehicleIdentificationNumber",
        "VehicleRegistrationNation",
        "VehicleRegistrationNumber",
        "KConstantOfRecordingEquipment",
        "WVehicleCharacteristicConstant",
        "LTyreCircumference",
        "TyreSize",
        "SpeedAuthorised",
        "NextCalibrationDate",
        "HighResOdometer",
        "PulsesPerRevolutionOfOutputShaft",
        "CANVehicleIdentificationNumber",
        "CAN1_Interval_TCO1",
        "CAN2_Interval_TCO1",
        "CAN1_Priority_TCO1",
        "CAN2_Priority_TCO1",
        "EnableDM1",
        "CAN1_Enabled",
        "CAN1_Speed",
        "CAN1_IdentifierType",
        "CAN2_Enabled",
        "CAN2_Speed",
        "CAN2_IdentifierType",
        "CAN1_TCO2Enabled",
        "CAN1_TCO3Enabled",
        "CAN1_TCO4Enabled",
        "CAN1_RezEnabled",
        "CAN2_TCO2Enabled",
        "CAN2_TCO3Enabled",
        "CAN2_TCO4Enabled",
        "CAN2_RezEnabled",
        "B6_Enabled",
        "B6_ActivLevel",
        "B6_K",
        "B7_Enabled",
        "B7_ActivLevel",
        "B7_K",
        "D6_Enabled",
        "D6_ActivLevel",
        "D6_K",
        "PTO_PreBreakWarning",
        "PTO_BreakWarning",
        "PTO_PreRestWarning",
        "PTO_RestWarning",
        "PTO_MinBreakValue",
        "PTO_BreakValue",
        "PTO_RestValue",
    };
    return columns;
}

CalibrationRepository::CalibrationRepository(const QString& databasePath)
    : m_connectionName(uniqueConnectionName(QStringLiteral("OvrantCalibration"))),
      m_databasePath(databasePath.isEmpty() ? AppPaths::database(QStringLiteral("CalibrationDB.db"))
                                            : databasePath)
{
    if (openRepositoryDatabase(m_db, m_connectionName, m_databasePath, &m_lastError))
        initialize();
}

CalibrationRepository::~CalibrationRepository()
{
    releaseConnection(m_db, m_connectionName);
}

bool CalibrationRepository::initialize()
{
    if (!executeUpdate(QString::fromLatin1(createTable), {}, nullptr))
        return false;
    for (const char* statement : laterColumns) {
        QString error;
        if (!storage::executeUpdate(m_db, QString::fromLatin1(statement), {}, nullptr, &error) &&
            !error.contains(QLatin1String("duplicate column name"), Qt::CaseInsensitive)) {
            m_lastError = error;
            return false;
        }
    }
    return true;
}

bool CalibrationRepository::executeUpdate(const QString& sql, const QVariantList& values,
                                          int* rowsAffected) const
{
    return storage::executeUpdate(m_db, sql, values, rowsAffected, &m_lastError);
}

QList<QVariantMap> CalibrationRepository::selectRecords(const QString& sql,
                                                        const QVariantList& values) const
{
    return storage::selectRecords(m_db, sql, values, &m_lastError);
}

bool CalibrationRepository::updateOneRow(const QString& sql, const QVariantList& values)
{
    int changed = 0;
    return executeUpdate(sql, values, &changed) && changed > 0;
}

int CalibrationRepository::startCalibrationRecord(const QString& vuSerialNumber,
                                                  int workshopCodeFBU, int calibrationPurpose,
                                                  const QString& workshopName,
                                                  const QString& workshopAddress,
                                                  unsigned int workshopCardExpiryDate)
{
    if (!m_db.isOpen()) {
        m_lastError = notOpenText(m_db);
        return -1;
    }
    QSqlQuery query(m_db);
    const QString sql = QStringLiteral(
        "INSERT INTO Calibrations(VuSerialNumber, WorkshopCodeFBU, CalibrationPurpose, "
        "WorkshopName, WorkshopAddress, WorkshopCardExpiryDate, MasterCardNumber, SkziNumber, "
        "WriteResult, WriteTimestamp) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, CURRENT_TIMESTAMP)");
    if (!query.prepare(sql)) {
        m_lastError = query.lastError().text();
        return -1;
    }
    bindValues(query, {vuSerialNumber, workshopCodeFBU, calibrationPurpose, workshopName,
                       workshopAddress, static_cast<qlonglong>(workshopCardExpiryDate),
                       QVariant(QMetaType::fromType<QString>()),
                       QVariant(QMetaType::fromType<QString>())});
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return -1;
    }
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
    return updateOneRow(
        QStringLiteral("UPDATE Calibrations SET MasterCardNumber = ?, SkziNumber = ? WHERE Id = ?"),
        {masterCardNumber, skziNumber, id});
}

bool CalibrationRepository::finishCalibrationRecord(int id, bool success, const QString& error)
{
    return updateOneRow(QStringLiteral("UPDATE Calibrations SET WriteResult = ?, WriteError = ?, "
                                       "WriteTimestamp = CURRENT_TIMESTAMP WHERE Id = ?"),
                        {success ? 1 : 0, error, id});
}

bool CalibrationRepository::updateCustomerAndOrder(int id, const QString& customerName,
                                                   int orderNumber)
{
    return updateOneRow(
        QStringLiteral("UPDATE Calibrations SET CustomerName = ?, OrderNumber = ? WHERE Id = ?"),
        {customerName, orderNumber, id});
}

bool CalibrationRepository::updateCalibrationFields(int id, const QVariantMap& values)
{
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!writableColumns().contains(it.key()))
            continue;
        assignments << QStringLiteral("%1 = ?").arg(it.key());
        bound << it.value();
    }
    if (assignments.isEmpty())
        return true;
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
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QList<QVariantMap> CalibrationRepository::allCalibrations() const
{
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
    const QString vehicle = vehicleText.trimmed();
    const QString customer = customerText.trimmed();
    QList<QVariantMap> kept;
    const QList<QVariantMap> rows = successfulCalibrations();
    for (const QVariantMap& row : rows) {
        const bool vehicleMatches =
            vehicle.isEmpty() || row.value(QStringLiteral("VehicleRegistrationNumber"))
                                     .toString()
                                     .contains(vehicle, Qt::CaseInsensitive);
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
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("MaxOrderNumber")).toInt();
}

bool CalibrationRepository::deleteCalibration(int id)
{
    return updateOneRow(QStringLiteral("DELETE FROM Calibrations WHERE Id = ?"), {id});
}

bool CalibrationRepository::testConnection() const
{
    return m_db.isOpen();
}

} // namespace ovrant::storage
