#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>

namespace ovrant::storage {

// A table whose rows are retired instead of deleted: key column Id, flag
// column IsActive (1 in use, 0 retired). Retired rows can be restored, deleted
// for good one by one, or purged all at once. The masters and the customers
// are kept this way. The table and column names are the store's own
// constants, never a user's text.
class RetirableRows {
public:
    RetirableRows(QString table, QString nameColumn);

    // Each true only when a row changed; false with *error set when the
    // statement failed (left as is when no row has that Id).
    bool deactivate(const QSqlDatabase& db, int id, QString* error) const;
    bool restore(const QSqlDatabase& db, int id, QString* error) const;
    bool deleteForGood(const QSqlDatabase& db, int id, QString* error) const;

    // Deletes every retired row: how many, 0 (with *error set) on failure.
    int purgeRetired(const QSqlDatabase& db, QString* error) const;

    // Id to name of the rows in use, or of all rows with each retired name
    // followed by " (неактивный)"; empty with *error set on failure.
    QMap<int, QString> dictionary(const QSqlDatabase& db, bool includeRetired,
                                  QString* error) const;

private:
    bool setActive(const QSqlDatabase& db, int id, bool active, QString* error) const;

    QString m_table;
    QString m_nameColumn;
};

} // namespace ovrant::storage
