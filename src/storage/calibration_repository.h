#pragma once

#include "storage/sqlite_connection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace ovrant::storage {

// The calibration journal: one row in table Calibrations of "CalibrationDB.db"
// for every attempt to write calibration parameters into a tachograph.
// Table and column names are shared with the companion device's merge and do
// not change.
class CalibrationRepository {
public:
    // An empty path opens AppPaths::database("CalibrationDB.db").
    explicit CalibrationRepository(const QString& databasePath = QString());
    CalibrationRepository(const CalibrationRepository&) = delete;
    CalibrationRepository& operator=(const CalibrationRepository&) = delete;

    int startCalibrationRecord(const QString& vuSerialNumber, int workshopCodeFBU,
                               int calibrationPurpose, const QString& workshopName,
                               const QString& workshopAddress, unsigned int workshopCardExpiryDate);
    bool updateMasterCardNumber(int id, const QString& number);
    bool updateSkziNumber(int id, const QString& number);
    bool updateCardNumbers(int id, const QString& masterCardNumber, const QString& skziNumber);
    bool finishCalibrationRecord(int id, bool success, const QString& error);
    bool updateCustomerAndOrder(int id, const QString& customerName, int orderNumber);
    // Writes the keys that name parameter columns; other keys are skipped.
    bool updateCalibrationFields(int id, const QVariantMap& values);

    QVariantMap calibration(int id) const;
    QList<QVariantMap> allCalibrations() const;
    QList<QVariantMap> calibrationsBySerialNumber(const QString& serial) const;
    QList<QVariantMap> successfulCalibrations() const;
    QList<QVariantMap> searchSuccessfulCalibrations(const QString& vehicleText,
                                                    const QString& customerText) const;
    int calibrationId(const QString& serial, const QDateTime& when) const;
    int maxSuccessfulOrderNumber() const;
    // Removed: the row is gone now; Gone: it was not there (removed
    // elsewhere), and lastError() says so; Failed: the database refused.
    enum class Removal { Removed, Gone, Failed };
    Removal removeCalibration(int id);
    bool deleteCalibration(int id) { return removeCalibration(id) == Removal::Removed; }

    bool testConnection() const;
    QString databasePath() const { return m_connection.path(); }
    QString lastError() const { return m_connection.lastError(); }
    // The journal keeps its last error across later successes; a caller that
    // needs to know whether one call failed clears it first.
    void clearLastError() { m_connection.clearLastError(); }

    // The 57 parameter columns that updateCalibrationFields may write.
    static const QSet<QString>& writableColumns();

private:
    // Makes the table (again, after a failure such as a full disk); false with
    // the reason as the last error while it cannot be made.
    bool ensureTable() const;
    bool executeUpdate(const QString& sql, const QVariantList& values, int* rowsAffected) const;
    QList<QVariantMap> selectRecords(const QString& sql, const QVariantList& values) const;
    bool updateOneRow(const QString& sql, const QVariantList& values);

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
    mutable bool m_tableReady = false;
};

} // namespace ovrant::storage
