/*
 * Retires, restores, deletes and lists the rows of one table by means of its IsActive flag. The
 * object holds only the table and column names, while the connection comes with each call. Those
 * names are spliced into the SQL, since bound parameters can stand only for values, and ids are
 * bound. Retiring and restoring share one update.
 */
#include "storage/retirable_rows.h"

#include "storage/failure_texts.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

const QString kRetiredSuffix = QStringLiteral(" (неактивный)");

} // namespace

RetirableRows::RetirableRows(QString table, QString nameColumn)
    : m_table(std::move(table)), m_nameColumn(std::move(nameColumn))
{
}

bool RetirableRows::setActive(const QSqlDatabase& db, int id, bool active, QString* error) const
{
    return updateRows(db,
                      QStringLiteral("UPDATE %1 SET IsActive = %2 WHERE Id = ?")
                          .arg(m_table, active ? QStringLiteral("1") : QStringLiteral("0")),
                      {id}, error);
}

bool RetirableRows::deactivate(const QSqlDatabase& db, int id, QString* error) const
{
    return setActive(db, id, false, error);
}

bool RetirableRows::restore(const QSqlDatabase& db, int id, QString* error) const
{
    return setActive(db, id, true, error);
}

// The flag is not checked, so a row still in use is deleted as well.
bool RetirableRows::deleteForGood(const QSqlDatabase& db, int id, QString* error) const
{
    return updateRows(db, QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(m_table), {id}, error);
}

int RetirableRows::purgeRetired(const QSqlDatabase& db, QString* error) const
{
    int affected = 0;
    if (!executeUpdate(db, QStringLiteral("DELETE FROM %1 WHERE IsActive = 0").arg(m_table), {},
                       &affected, error))
        return 0;
    // The count may be 0 on success too, when no row was retired.
    return affected;
}

QMap<int, QString> RetirableRows::dictionary(const QSqlDatabase& db, bool includeRetired,
                                             QString* error) const
{
    QSqlQuery query(db);
    const QString sql =
        includeRetired
            ? QStringLiteral("SELECT Id, %2, IsActive FROM %1 ORDER BY IsActive DESC, %2")
                  .arg(m_table, m_nameColumn)
            : QStringLiteral("SELECT Id, %2 FROM %1 WHERE IsActive = 1 ORDER BY %2")
                  .arg(m_table, m_nameColumn);
    if (!query.exec(sql)) {
        if (error)
            *error = databaseFailureText(query.lastError(), db);
        return {};
    }
    QMap<int, QString> names;
    while (query.next()) {
        QString name = query.value(1).toString();
        // Column 2 exists only in the wider SELECT, so includeRetired must be tested first. A
        // retired "Иванов" is listed as "Иванов (неактивный)"; the stored name does not change.
        if (includeRetired && query.value(2).toInt() == 0)
            name += kRetiredSuffix;
        names.insert(query.value(0).toInt(), name);
    }
    return names;
}

} // namespace ovrant::storage
