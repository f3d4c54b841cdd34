#pragma once

// Rows of the calibration journal for the documents tests, written through the
// journal itself; the record time, which the journal stamps on insertion, is
// set afterwards over a connection of the test's own.

#include "storage/app_paths.h"
#include "storage/calibration_repository.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>

namespace ovrant::test {

struct JournalRow {
    QString serial = QStringLiteral("00123456");
    QString registration = QStringLiteral("А123ВС777");
    QString customer;
    int order = 0;
    QString recordDateTime = QStringLiteral("2024-03-05 14:07:09");
    bool success = true;
    QVariantMap parameters; // journal parameter columns by name
};

inline bool setRecordDateTime(int id, const QString& when)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(storage::AppPaths::database(QStringLiteral("CalibrationDB.db")));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("UPDATE Calibrations SET RecordDateTime = ? WHERE Id = ?"));
            query.addBindValue(when);
            query.addBindValue(id);
            ok = query.exec() && query.numRowsAffected() == 1;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The new row's id, or -1.
inline int addJournalRow(const JournalRow& row)
{
    int id = -1;
    {
        storage::CalibrationRepository journal;
        id = journal.startCalibrationRecord(row.serial, 1, 1, QStringLiteral("Мастерская"),
                                            QStringLiteral("Москва"), 0);
        if (id <= 0)
            return -1;
        QVariantMap values = row.parameters;
        values.insert(QStringLiteral("VehicleRegistrationNumber"), row.registration);
        if (!journal.updateCalibrationFields(id, values) ||
            !journal.updateCustomerAndOrder(id, row.customer, row.order) ||
            !journal.finishCalibrationRecord(id, row.success, QString()))
            return -1;
    }
    return setRecordDateTime(id, row.recordDateTime) ? id : -1;
}

} // namespace ovrant::test
