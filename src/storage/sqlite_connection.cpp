#include "storage/sqlite_connection.h"

#include "storage/failure_texts.h"
#include "storage/sql_records.h"

namespace ovrant::storage {

SqliteConnection::SqliteConnection(const QString& namePrefix, const QString& path, Access access)
    : m_connectionName(uniqueConnectionName(namePrefix)), m_path(path), m_access(access)
{
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (m_path.isEmpty()) {
        // SQLite would open a private temporary database for an empty name.
        m_lastError = QStringLiteral("Не указан файл базы данных");
        return;
    }
    if (m_access == Access::ReadOnly)
        m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    m_database.setDatabaseName(m_path);
    if (!m_database.open())
        setFailure(m_database.lastError());
}

void SqliteConnection::setFailure(const QSqlError& error)
{
    m_lastError = databaseFailureText(error, m_path, databaseSystemError(m_database));
}

SqliteConnection::~SqliteConnection()
{
    if (m_database.isOpen())
        m_database.close();
    // The registry keeps the connection while any handle to it lives.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool SqliteConnection::isOpen() const
{
    return m_database.isOpen();
}

} // namespace ovrant::storage
