#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace ovrant::storage {

// One SQLite connection owned by the object that uses it: a connection name of
// its own (prefix, "_" and a fresh UUID), the handle, the file's path and the
// last error. Opens in its constructor and removes itself from the driver's
// registry in its destructor. Used only on the thread that created it.
class SqliteConnection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens the file at path (SQLite creates it for ReadWrite). A read-only
    // connection refuses every write and never creates the file. An empty path
    // opens nothing: lastError() says so.
    SqliteConnection(const QString& namePrefix, const QString& path,
                     Access access = Access::ReadWrite);
    ~SqliteConnection();

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    SqliteConnection(SqliteConnection&&) = delete;
    SqliteConnection& operator=(SqliteConnection&&) = delete;

    bool isOpen() const;
    bool isReadOnly() const { return m_access == Access::ReadOnly; }

    QSqlDatabase& database() { return m_database; }
    const QSqlDatabase& database() const { return m_database; }

    const QString& connectionName() const { return m_connectionName; }
    const QString& path() const { return m_path; }

    // The driver's text when the file did not open, or what the owner last
    // recorded with setLastError().
    const QString& lastError() const { return m_lastError; }
    void setLastError(const QString& text) { m_lastError = text; }
    // Records a driver's failure as the user's text (by SQLite's code, the
    // file named); the driver's own text goes to the log.
    void setFailure(const QSqlError& error);
    void clearLastError() { m_lastError.clear(); }
    // Where helpers taking a trailing `QString* error` write the owner's failure.
    QString* errorSlot() { return &m_lastError; }

private:
    QString m_connectionName;
    QString m_path;
    Access m_access;
    QSqlDatabase m_database;
    QString m_lastError;
};

} // namespace ovrant::storage
