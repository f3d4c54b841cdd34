/*
 * Stores settings as text rows in an SQLite table, each found by its section and key. Opening the
 * repository creates the table and fills an empty one with defaults. Readers fetch the text and
 * convert it, falling back to the caller's default, while writers make sure the row exists and
 * then update its value and time stamp. Failed writes leave their cause in the connection object
 * that all methods share. Callers can group several writes between beginTransaction() and a commit
 * or rollback.
 */
#include "storage/settings_repository.h"

#include "storage/app_paths.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

// One row to seed. The strings are decoded as Latin-1, so entries must not hold Cyrillic or other
// wider text.
struct DefaultSetting {
    const char* section;
    const char* key;
    const char* value; // null: stored as NULL
    const char* type;
};

// Order matters: a fresh table holds these as Id 1 to 23.
constexpr DefaultSetting defaultSettings[] = {
    {"Ports", "DownloadPortName", "", "String"},
    {"Ports", "DownloadPortMaxBitrate", "115200", "Int"},
    {"Ports", "DownloadPortStartBitrate", "9600", "Int"},
    {"Ports", "CalibrationPortName", "", "String"},
    {"Ports", "CalibrationPortBitrate", "115200", "Int"},
    {"Ports", "PelrinPortName", "", "String"},
    {"Main", "UsePelrin", "0", "Bool"},
    {"Main", "CardReader", nullptr, "String"},
    {"Main", "LogEnable", "1", "Bool"},
    {"Main", "PrinterAct", nullptr, "String"},
    {"Main", "PrinterLabel", nullptr, "String"},
    {"Main", "Act", nullptr, "String"},
    {"Main", "Label", nullptr, "String"},
    {"Program", "ScanPorts", "1", "Bool"},
    {"Program", "FullScreenMode", "0", "Bool"},
    {"Program", "FontSize", "12", "Int"},
    {"WORKSHOP", "name", nullptr, "String"},
    {"WORKSHOP", "post", nullptr, "String"},
    {"WORKSHOP", "city", nullptr, "String"},
    {"WORKSHOP", "street", nullptr, "String"},
    {"WORKSHOP", "phone", nullptr, "String"},
    {"WORKSHOP", "mark", nullptr, "String"},
    {"WORKSHOP", "NumberInList", nullptr, "String"},
};

// A seeded row is stamped as written by nobody, so that a value written on
// any side wins over it when two stores are merged.
const QString insertStatement =
    QStringLiteral("INSERT OR IGNORE INTO Settings(Section, Key, Value, ValueType, LastModified) "
                   "VALUES(?, ?, ?, ?, '1970-01-01 00:00:00')");

// The names of this machine's devices and the salt of its certificate archive.
constexpr std::pair<const char*, const char*> machineLocalSettings[] = {
    {"Program", "CertificateChecksumSalt"},
    {"Ports", "DownloadPortName"},
    {"Ports", "CalibrationPortName"},
    {"Ports", "PelrinPortName"},
    {"Main", "CardReader"},
    {"Main", "PrinterAct"},
    {"Main", "PrinterLabel"},
};

// These rows are seeded as NULL, so they read as empty text until someone fills them in.
// NumberInList is in the same section but is not required.
constexpr std::pair<const char*, const char*> requiredWorkshopSettings[] = {
    {"WORKSHOP", "name"},   {"WORKSHOP", "post"},  {"WORKSHOP", "city"},
    {"WORKSHOP", "street"}, {"WORKSHOP", "phone"}, {"WORKSHOP", "mark"},
};

QString unavailableText()
{
    return QStringLiteral("База настроек недоступна");
}

} // namespace

SettingsRepository::SettingsRepository(QString databasePath)
    : m_connection(QStringLiteral("OvrantSettings"),
                   repositoryPath(databasePath, QStringLiteral("SettingsDB.db")))
{
    // The tables are set up only on an open connection. isOpen() reports the connection alone; a
    // failure in initialize() is recorded in m_connection.
    if (m_connection.isOpen())
        initialize();
}

QList<std::pair<QString, QString>> SettingsRepository::machineLocalKeys()
{
    QList<std::pair<QString, QString>> keys;
    for (const auto& [section, key] : machineLocalSettings)
        keys.append({QString::fromLatin1(section), QString::fromLatin1(key)});
    return keys;
}

QList<std::pair<QString, QString>> SettingsRepository::requiredWorkshopKeys()
{
    QList<std::pair<QString, QString>> keys;
    for (const auto& [section, key] : requiredWorkshopSettings)
        keys.append({QString::fromLatin1(section), QString::fromLatin1(key)});
    return keys;
}

bool SettingsRepository::isOpen() const
{
    return m_connection.isOpen();
}

// Runs at every opening. The IF NOT EXISTS statements leave an existing table as it is, and
// defaults go only into a table with no rows at all, so a default added to the list later does not
// reach a table already in use.
bool SettingsRepository::initialize()
{
    {
        // The enclosing block ends this query, and with it the read of the count, before the
        // transaction below starts.
        QSqlQuery query(m_connection.database());
        const QString schema[] = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS Settings (Id INTEGER PRIMARY KEY "
                           "AUTOINCREMENT, Section TEXT NOT NULL, Key TEXT NOT NULL, Value TEXT, "
                           "ValueType TEXT DEFAULT 'String', Description TEXT, LastModified "
                           "DATETIME DEFAULT CURRENT_TIMESTAMP, UNIQUE(Section, Key))"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_settings_section ON Settings(Section)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_settings_key ON Settings(Key)"),
        };
        for (const QString& statement : schema) {
            if (!query.exec(statement)) {
                m_connection.setFailure(query.lastError());
                return false;
            }
        }
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Settings")) || !query.next())
            return true;
        if (query.value(0).toLongLong() != 0)
            return true;
    }

    // All defaults go in together or not at all. A half-filled table would have a count above 0,
    // and the next opening would skip the rows still lacking.
    if (!m_connection.database().transaction()) {
        m_connection.setFailure(m_connection.database().lastError());
        return false;
    }
    for (const DefaultSetting& row : defaultSettings) {
        const QString value =
            row.value ? QString::fromLatin1(row.value) : QString(); // null text binds as NULL
        if (!insertDefault(QString::fromLatin1(row.section), QString::fromLatin1(row.key), value,
                           QString::fromLatin1(row.type))) {
            // insertDefault() has already recorded the cause, so only the rows inserted so far
            // need undoing.
            m_connection.database().rollback();
            return false;
        }
    }
    if (!m_connection.database().commit()) {
        m_connection.setFailure(m_connection.database().lastError());
        return false;
    }
    return true;
}

// Succeeds without a change when the section and key are already there, because the statement
// ignores duplicates.
bool SettingsRepository::insertDefault(const QString& section, const QString& key,
                                       const QString& value, const QString& valueType)
{
    QSqlQuery query(m_connection.database());
    query.prepare(insertStatement);
    query.addBindValue(section);
    query.addBindValue(key);
    // A null string is sent as a typed null variant, which the driver binds as NULL.
    query.addBindValue(value.isNull() ? QVariant(QMetaType::fromType<QString>()) : value);
    query.addBindValue(valueType);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    return true;
}

// The default stands in for a closed connection, a failed query or an absent row, and none of
// these is recorded as a failure. A row holding NULL does exist, so it gives empty text and not
// the default.
QString SettingsRepository::value(const QString& section, const QString& key,
                                  const QString& defaultValue) const
{
    if (!m_connection.isOpen())
        return defaultValue;
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT Value FROM Settings WHERE Section = ? AND Key = ?"));
    query.addBindValue(section);
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return defaultValue;
    const QVariant stored = query.value(0);
    if (stored.isNull())
        return QStringLiteral("");
    return stored.toString();
}

// The whole text must be a decimal number within int's range: "12" gives 12, while "12px", "0x10",
// empty text and a missing row give the default.
int SettingsRepository::intValue(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int number = value(section, key, QString()).toInt(&ok, 10);
    return ok ? number : defaultValue;
}

// Case and surrounding spaces are ignored, so " True " is true. Other text, such as "yes" or "2",
// gives the default, as does a missing or NULL row.
bool SettingsRepository::boolValue(const QString& section, const QString& key,
                                   bool defaultValue) const
{
    const QString text = value(section, key, QString()).trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    return defaultValue;
}

// Works in two steps: the insert adds the row if it is absent and is ignored if it is present,
// then the update sets value, type and stamp in either case. An existing row thus keeps its Id and
// Description, which replacing it would lose. The update is needed for new rows too, as the insert
// stamps them with 1970.
bool SettingsRepository::setValue(const QString& section, const QString& key, const QVariant& value,
                                  const QString& valueType)
{
    if (!m_connection.isOpen())
        return false;
    QSqlQuery query(m_connection.database());
    query.prepare(insertStatement);
    query.addBindValue(section);
    query.addBindValue(key);
    query.addBindValue(value);
    query.addBindValue(valueType);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    // The stamp is always SQLite's CURRENT_TIMESTAMP (UTC, "YYYY-MM-DD HH:MM:SS"),
    // the one form the synchronisation merge compares as text.
    query.prepare(QStringLiteral("UPDATE Settings SET Value = ?, ValueType = ?, LastModified = "
                                 "CURRENT_TIMESTAMP WHERE Section = ? AND Key = ?"));
    // The new prepare() dropped the earlier bindings, so all four are bound again, now in the
    // UPDATE's order: value and type before section and key.
    query.addBindValue(value);
    query.addBindValue(valueType);
    query.addBindValue(section);
    query.addBindValue(key);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    return true;
}

// Unlike value(), this tells an absent row (nullopt) from one holding NULL (empty text), and it
// records a failed query. A failure also gives nullopt, so the result alone does not say which of
// the two happened.
std::optional<QString> SettingsRepository::storedValue(const QString& section,
                                                       const QString& key) const
{
    if (!m_connection.isOpen())
        return std::nullopt;
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT Value FROM Settings WHERE Section = ? AND Key = ?"));
    query.addBindValue(section);
    query.addBindValue(key);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    const QVariant stored = query.value(0);
    return stored.isNull() ? QStringLiteral("") : stored.toString();
}

// Leaves the row and its LastModified alone when the text is the same, so that an unchanged
// setting does not look newer in a merge. True means the value is in place, whether or not it had
// to be written; *written tells which. A different valueType alone does not cause a write.
bool SettingsRepository::setValueIfChanged(const QString& section, const QString& key,
                                           const QVariant& value, const QString& valueType,
                                           bool* written)
{
    // Cleared first, so that every early return reports that nothing was written.
    if (written)
        *written = false;
    if (!m_connection.isOpen())
        return false;
    const std::optional<QString> stored = storedValue(section, key);
    // Compared as text, the form storedValue() returns: the number 12 equals a stored "12", and a
    // null value equals a stored NULL or empty text.
    const QString text = value.isNull() ? QStringLiteral("") : value.toString();
    if (stored && *stored == text)
        return true;
    // Also reached when storedValue() found no row, in which case setValue() creates it.
    if (!setValue(section, key, value, valueType))
        return false;
    if (written)
        *written = true;
    return true;
}

bool SettingsRepository::beginTransaction()
{
    if (!m_connection.isOpen()) {
        // No statement has run, so there is no SQLite error to translate and the text is set
        // directly.
        m_connection.setLastError(unavailableText());
        return false;
    }
    QSqlQuery query(m_connection.database());
    // IMMEDIATE takes the write lock at once, so a database busy with another writer is noticed
    // here and not halfway through the changes. Qt's own transaction() sends a plain BEGIN, which
    // waits for the first write. SQLite does not nest transactions: a second call before commit or
    // rollback fails.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_connection.setFailure(query.lastError());
        return false;
    }
    return true;
}

// After a false result the transaction may still be open, for instance when the database was busy,
// so the caller has to end it with rollbackTransaction().
bool SettingsRepository::commitTransaction()
{
    if (!m_connection.database().commit()) {
        m_connection.setFailure(m_connection.database().lastError());
        return false;
    }
    return true;
}

void SettingsRepository::rollbackTransaction()
{
    // The recorded failure is replaced only if the rollback itself fails; otherwise the error that
    // led to it remains for the caller to read.
    if (!m_connection.database().rollback())
        m_connection.setFailure(m_connection.database().lastError());
}

} // namespace ovrant::storage
