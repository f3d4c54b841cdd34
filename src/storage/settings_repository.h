#pragma once

#include "storage/sqlite_connection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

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

    SettingsRepository(const SettingsRepository&) = delete;
    SettingsRepository& operator=(const SettingsRepository&) = delete;

    // (section, key) of the settings that belong to this machine and never
    // travel to another installation: the salt of its certificate archive and
    // the names of its ports, card reader and printers.
    static QList<std::pair<QString, QString>> machineLocalKeys();
    // (section, key) of the workshop fields a workshop must fill in before a
    // certificate or a synchronisation: name, postal index, city, street,
    // phone and mark.
    static QList<std::pair<QString, QString>> requiredWorkshopKeys();

    bool isOpen() const;
    QString lastError() const { return m_connection.lastError(); }
    QString databasePath() const { return m_connection.path(); }

    // Typed reads with the caller's default; they never set lastError.
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // Decimal integer in the int range, else the default.
    int intValue(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"true" and "0"/"false" after trimming, any case; else the default.
    bool boolValue(const QString& section, const QString& key, bool defaultValue) const;

    // The stored text of one row, NULL read as an empty text; std::nullopt when
    // the row is missing, the store is closed or the read fails (lastError set
    // for a failed read).
    std::optional<QString> storedValue(const QString& section, const QString& key) const;

    // Upsert of one value; valueType is the writer's label "String", "Int"
    // or "Bool" (stored, never interpreted).
    bool setValue(const QString& section, const QString& key, const QVariant& value,
                  const QString& valueType);

    // Writes through setValue only when the stored text differs from the
    // value's text (a missing row differs), so that LastModified keeps meaning
    // "last changed". *written (may be null) tells whether a write was made.
    bool setValueIfChanged(const QString& section, const QString& key, const QVariant& value,
                           const QString& valueType, bool* written = nullptr);

    // BEGIN IMMEDIATE: the write lock is taken at once, so a transaction that
    // reads before it writes cannot fail half-way on a lock upgrade.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();

    // Used by the constructor.
    bool initialize();
    bool insertDefault(const QString& section, const QString& key, const QString& value,
                       const QString& valueType);

private:
    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

} // namespace ovrant::storage
