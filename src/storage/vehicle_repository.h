#pragma once

#include "storage/sqlite_connection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace ovrant::storage {

// Interval of the TCO1 message on CAN1. Stored as its integer value; the
// store never checks the range.
enum class Tco1Period : int {
    Period20ms = 0,
    Period50ms = 1,
};

// CAN bit rate.
enum class CanSpeed : int {
    Speed125k = 0,
    Speed250k = 1,
    Speed500k = 2,
    Speed1000k = 3,
};

// CAN identifier length.
enum class CanIdentifier : int {
    Standard11Bit = 0,
    Extended29Bit = 1,
};

// A vehicle model of the catalogue with the CAN and TCO1 settings a
// tachograph needs for it. Defaults are those of the Models columns.
struct VehicleModel {
    int id = 0;
    QString name; // unique per manufacturer
    int manufacturerId = 0;
    int tco1Priority = 3;
    int tco1Variant = 3; // stored and returned unchanged
    Tco1Period tco1Period = Tco1Period::Period50ms;
    int diagVar = 0; // stored and returned unchanged
    CanSpeed canSpeed = CanSpeed::Speed250k;
    CanIdentifier protocol = CanIdentifier::Standard11Bit;
    // Output-shaft ratios in pulses per 1000 revolutions; the first is the
    // one the calibration page applies.
    QList<int> speedRatioPrimaryShaft;
    QDateTime createdAt; // the stored UTC time, as a UTC QDateTime
};

// A vehicle manufacturer; models are filled only by reads that ask for them.
struct Manufacturer {
    int id = 0;
    QString name; // unique, compared exactly
    QDateTime createdAt;
    QList<VehicleModel> models;
};

// The vehicle catalogue in the tables Manufacturers and Models of
// "VehicleDB.db". Foreign keys are on for the object's own connection, so a
// model must name an existing manufacturer and deleting a manufacturer deletes
// its models. An empty file is seeded with the built-in catalogue; while any
// built-in manufacturer name is present, missing built-in manufacturers and
// models are added again at every open (existing rows are never changed).
//
// Pointer reads return a new object that the caller owns, or null. Writes by
// Id are true only when a row changed. One object, one named connection, one
// thread.
class VehicleRepository {
public:
    // An empty path opens AppPaths::database("VehicleDB.db").
    explicit VehicleRepository(QString databasePath = QString());

    VehicleRepository(const VehicleRepository&) = delete;
    VehicleRepository& operator=(const VehicleRepository&) = delete;

    QList<Manufacturer> allManufacturers(bool withModels) const;
    Manufacturer* getManufacturer(int id, bool withModels) const;
    QList<VehicleModel> modelsByManufacturer(int manufacturerId) const;
    QList<VehicleModel> allModels() const;
    VehicleModel* getModel(int id) const;

    int addManufacturer(const QString& name);
    bool updateManufacturer(int id, const QString& name);
    bool deleteManufacturer(int id);
    int addModel(const VehicleModel& model);
    bool updateModel(const VehicleModel& model);
    bool deleteModel(int id);
    bool resetToEmpty();
    // Afterwards the catalogue is exactly the built-in one with its fixed Ids.
    bool resetToDefault();

    // "6000,8000,8140"; reading drops empty pieces and turns a piece that is
    // not a number into 0.
    static QString ratiosToText(const QList<int>& ratios);
    static QList<int> ratiosFromText(const QString& text);
    // The built-in catalogue: 15 manufacturers (Ids 0-14), 39 models (Ids 1-39).
    static QList<Manufacturer> defaultManufacturers();

    bool testConnection() const;
    QString databasePath() const { return m_connection.path(); }
    QString lastError() const { return m_connection.lastError(); }

private:
    bool initialize();
    bool seedDefaultCatalog();
    bool mergeDefaultCatalog();
    bool executeUpdate(const QString& sql, const QList<QVariant>& values, int* rowsAffected) const;
    Manufacturer readManufacturer(const QSqlQuery& query) const;
    VehicleModel readModel(const QSqlQuery& query) const;
    QList<VehicleModel> readModels(QSqlQuery& query) const;
    bool failWithConnectionError();

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

} // namespace ovrant::storage
