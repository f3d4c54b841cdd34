#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace ovrant::storage {

// The program's settings: rows of section, key and text value in the table
// Settings of "SettingsDB.db" (database folder). An empty table is seeded with
// the built-in defaults. Every write goes through setValue, which stamps the
// row's LastModified with SQLite's UTC CURRENT_TIMESTAMP text
// ("YYYY-MM-DD HH:MM:SS"), so stamps sort in time order as text.
//
// Sections in use: "Ports", "Main", "Program", "WORKSHOP". Keys are
// case-sensitive. A value that nothing has written reads as the caller's
// default; a seeded key without a value reads as an empty text.
//
// One object owns one named connection and is used only on the thread that
// created it. Several objects may have the same file open at once.
class SettingsRepository {
public:
    // An empty path opens AppPaths::database("SettingsDB.db").
    explicit SettingsRepository(QString databasePath = QString());
    ~SettingsRepository();

    SettingsRepository(const SettingsRepository&) = delete;
    SettingsRepository& operator=(const SettingsRepository&) = delete;

    bool isOpen() const;
    QString lastError() const { return m_lastError; }
    QString databasePath() const { return m_databasePath; }

    // Typed reads with the caller's default; they never set lastError.
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // Decimal integer in the int range, else the default.
    int intValue(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"true" and "0"/"false" after trimming, any case; else the default.
    bool boolValue(const QString& section, const QString& key, bool defaultValue) const;

    // Upsert of one value; valueType is the writer's label "String", "Int"
    // or "Bool" (stored, never interpreted).
    bool setValue(const QString& section, const QString& key, const QVariant& value,
                  const QString& valueType);

    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();

    // Used by the constructor.
    bool initialize();
    bool insertDefault(const QString& section, const QString& key, const QString& value,
                       const QString& valueType);

private:
    QString m_connectionName;
    QString m_databasePath;
    QString m_lastError;
    QSqlDatabase m_db;
};

} // namespace ovrant::storage
