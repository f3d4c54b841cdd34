/*
 * Stores customers and masters in two SQLite databases, each with its own connection and one
 * table. Both repositories work alike: the constructor creates the schema if the connection
 * opened, adding and updating trim the name and refuse an empty one, and rows are read into plain
 * structs. IsActive parts active rows from retired ones, and retiring, restoring, final deletion
 * and the dictionaries are handed to the two RetirableRows objects. Free-text search loads the
 * candidate rows and matches them in memory, on folded text.
 */
#include "storage/customer_master_repositories.h"

#include "storage/failure_texts.h"
#include "storage/retirable_rows.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

const RetirableRows customers(QStringLiteral("Customers"), QStringLiteral("CustomerName"));
const RetirableRows masters(QStringLiteral("Masters"), QStringLiteral("FullName"));

// Runs the statements in order and stops at the first failure, so a table must come before its
// index. The error pointer is written without a test and must not be null.
bool execSchema(const QSqlDatabase& db, QString* error, const QList<QString>& statements)
{
    if (!db.isOpen()) {
        *error = notOpenText(db);
        return false;
    }
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            *error = databaseFailureText(query.lastError(), db);
            return false;
        }
    }
    return true;
}

// The user's text is matched literally: "%", "_" and the escape character
// itself lose their LIKE meaning.
QString likePattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        // "50%_a" becomes "%50\%\_a%". SQLite has no escape character by default, so the statement
        // has to name the backslash with ESCAPE, as searchByPhone does.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// A query that fails answers false, as a count of zero does, and records no error.
bool countAboveZero(const QSqlDatabase& db, const QString& sql, const QList<QVariant>& values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    bindValues(query, values);
    return query.exec() && query.next() && query.value(0).toLongLong() > 0;
}

// Case folded for every script, compatibility forms joined, ё as е.
QString foldedSearchText(const QString& text)
{
    // Normalizing first joins a letter with its combining mark, so ё typed as е and a diaeresis
    // becomes one character. Case folding then turns Ё into ё, and the single replacement below
    // covers every spelling.
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    folded.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    return folded;
}

// Reduces a name to folded words with single spaces between them: "Мастер-2 (А.Б.)" becomes
// "мастер 2 а б".
QString normalizeMasterSearchText(const QString& text)
{
    const QString folded = foldedSearchText(text);
    QString result;
    result.reserve(folded.size());
    // Starting as if after a separator drops leading punctuation, and a run of separators adds one
    // space. The space a trailing run leaves is trimmed at the end.
    bool afterSeparator = true;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber()) {
            result.append(c);
            afterSeparator = false;
        } else if (!afterSeparator) {
            result.append(QLatin1Char(' '));
            afterSeparator = true;
        }
    }
    return result.trimmed();
}

// Every token must occur somewhere in the name, in any order, and may be only part of a word. The
// tokens must come from normalizeMasterSearchText as well, or a difference in case or ё would hide
// a match. No tokens match every name.
bool masterMatchesSearch(const QString& fullName, const QList<QString>& tokens)
{
    if (tokens.isEmpty())
        return true;
    const QString normalized = normalizeMasterSearchText(fullName);
    for (const QString& token : tokens) {
        if (!normalized.contains(token))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Customers

CustomerRepository::CustomerRepository(QString databasePath)
    : m_connection(QStringLiteral("OvrantCustomers"),
                   repositoryPath(databasePath, QStringLiteral("CustomersDB.db")))
{
    if (m_connection.isOpen())
        initialize();
}

// CustomerName is not unique, so two customers may share a name; customerExists lets a caller ask
// first. A new row starts active, with its creation time in UTC, because addCustomer leaves both
// columns to their defaults.
bool CustomerRepository::initialize()
{
    return execSchema(
        m_connection.database(), m_connection.errorSlot(),
        {QStringLiteral(
             "CREATE TABLE IF NOT EXISTS Customers (Id INTEGER PRIMARY KEY "
             "AUTOINCREMENT, CustomerName TEXT NOT NULL, Address TEXT, Phone TEXT, "
             "CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP, IsActive INTEGER DEFAULT 1)"),
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS IX_Customers_Name ON Customers(CustomerName)")});
}

int CustomerRepository::addCustomer(const QString& name, const QString& address,
                                    const QString& phone)
{
    const QString trimmed = name.trimmed();
    // A name of spaces only counts as empty. NOT NULL would let an empty string through, so the
    // rule is kept here.
    if (trimmed.isEmpty()) {
        m_connection.setLastError(QStringLiteral("Имя заказчика не может быть пустым"));
        return -1;
    }
    QSqlQuery query(m_connection.database());
    query.prepare(
        QStringLiteral("INSERT INTO Customers(CustomerName, Address, Phone) VALUES(?, ?, ?)"));
    bindValues(query, {trimmed, address, phone});
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Writes all three columns, so an empty address or phone replaces the stored one. IsActive is not
// part of the condition: a retired customer can be edited too.
bool CustomerRepository::updateCustomer(int id, const QString& name, const QString& address,
                                        const QString& phone)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        m_connection.setLastError(QStringLiteral("Имя заказчика не может быть пустым"));
        return false;
    }
    return updateRows(m_connection.database(),
                      QStringLiteral("UPDATE Customers SET CustomerName = ?, Address = ?, "
                                     "Phone = ? WHERE Id = ?"),
                      {trimmed, address, phone, id}, m_connection.errorSlot());
}

// The deletion that can be undone: it asks for deactivation, and restoreCustomer is its
// counterpart. Erasing the row is left to deleteCustomerPermanently.
bool CustomerRepository::deleteCustomer(int id)
{
    return customers.deactivate(m_connection.database(), id, m_connection.errorSlot());
}

bool CustomerRepository::restoreCustomer(int id)
{
    return customers.restore(m_connection.database(), id, m_connection.errorSlot());
}

bool CustomerRepository::deleteCustomerPermanently(int id)
{
    return customers.deleteForGood(m_connection.database(), id, m_connection.errorSlot());
}

int CustomerRepository::cleanupInactiveCustomers()
{
    return customers.purgeRetired(m_connection.database(), m_connection.errorSlot());
}

// The query must stand on a row. Columns are read by name, so their order in the table does not
// matter. CURRENT_TIMESTAMP carries no time zone mark, hence the conversion that takes the text as
// UTC. A NULL IsActive reads as 0, that is, inactive.
Customer CustomerRepository::readCustomer(const QSqlQuery& query)
{
    Customer customer;
    customer.id = query.value(QStringLiteral("Id")).toInt();
    customer.name = query.value(QStringLiteral("CustomerName")).toString();
    customer.address = query.value(QStringLiteral("Address")).toString();
    customer.phone = query.value(QStringLiteral("Phone")).toString();
    customer.createdAt = storedUtcDateTime(query.value(QStringLiteral("CreatedAt")).toString());
    customer.isActive = query.value(QStringLiteral("IsActive")).toInt() != 0;
    return customer;
}

QList<Customer> CustomerRepository::readCustomers(QSqlQuery& query)
{
    // Within this function the list hides the file-wide object of the same name.
    QList<Customer> customers;
    while (query.next())
        customers.append(readCustomer(query));
    return customers;
}

// A failed query gives an empty list, as a search without matches does, but records its reason as
// the last error.
QList<Customer> CustomerRepository::queryCustomers(const QString& sql,
                                                   const QList<QVariant>& values) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(sql);
    bindValues(query, values);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    return readCustomers(query);
}

// The caller owns the returned object and must delete it. Null means no such row or a failed
// query. Retired customers are found as well.
Customer* CustomerRepository::getCustomer(int id) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT * FROM Customers WHERE Id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return nullptr;
    return new Customer(readCustomer(query));
}

QList<Customer> CustomerRepository::allCustomers() const
{
    return queryCustomers(
        QStringLiteral("SELECT * FROM Customers WHERE IsActive = 1 ORDER BY CustomerName"), {});
}

// Active rows (1) come before retired ones (0), each group sorted by name.
QList<Customer> CustomerRepository::allCustomersIncludingInactive() const
{
    return queryCustomers(
        QStringLiteral("SELECT * FROM Customers ORDER BY IsActive DESC, CustomerName"), {});
}

QList<Customer> CustomerRepository::searchCustomers(const QString& text, bool includeInactive) const
{
    // SQLite's LIKE folds ASCII letters only: the match is made here, folding
    // case for every script and ё to е, as the masters' search does.
    const QString wanted = foldedSearchText(text);
    const QList<Customer> candidates =
        includeInactive ? allCustomersIncludingInactive() : allCustomers();
    if (wanted.isEmpty())
        return candidates;
    QList<Customer> found;
    for (const Customer& customer : candidates) {
        // The text is looked for as one piece within each field, so words spread over name and
        // address do not match. Punctuation and spaces count here, unlike in the masters' search.
        if (foldedSearchText(customer.name).contains(wanted) ||
            foldedSearchText(customer.address).contains(wanted) ||
            foldedSearchText(customer.phone).contains(wanted))
            found.append(customer);
    }
    return found;
}

// Compares with the number as it was typed in: "123-45" does not find "12345". The doubled
// backslash in the literal reaches SQLite as one.
QList<Customer> CustomerRepository::searchByPhone(const QString& phone) const
{
    return queryCustomers(QStringLiteral("SELECT * FROM Customers WHERE Phone LIKE ? ESCAPE '\\' "
                                         "AND IsActive = 1 ORDER BY CustomerName"),
                          {likePattern(phone)});
}

QMap<int, QString> CustomerRepository::customersDictionary(bool includeInactive) const
{
    return customers.dictionary(m_connection.database(), includeInactive, m_connection.errorSlot());
}

// Retired customers count too, so a name reported here may be absent from allCustomers(). The name
// is trimmed as addCustomer trims it, and the comparison is exact, case included.
bool CustomerRepository::customerExists(const QString& name) const
{
    return countAboveZero(m_connection.database(),
                          QStringLiteral("SELECT COUNT(*) FROM Customers WHERE CustomerName = ?"),
                          {name.trimmed()});
}

// Returns a new object that the caller must delete, or null. Names may repeat and no order is
// given, so which of several namesakes comes back is not fixed.
Customer* CustomerRepository::customerByName(const QString& name) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(
        QStringLiteral("SELECT * FROM Customers WHERE CustomerName = ? AND IsActive = 1 LIMIT 1"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return nullptr;
    return new Customer(readCustomer(query));
}

bool CustomerRepository::testConnection() const
{
    return m_connection.isOpen();
}

// ---------------------------------------------------------------------------
// Masters

MasterRepository::MasterRepository(QString databasePath)
    : m_connection(QStringLiteral("OvrantMasters"),
                   repositoryPath(databasePath, QStringLiteral("MasterDB.db")))
{
    if (m_connection.isOpen())
        initialize();
}

// The table has the same Id and IsActive columns as Customers, so one RetirableRows class serves
// both.
bool MasterRepository::initialize()
{
    return execSchema(
        m_connection.database(), m_connection.errorSlot(),
        {QStringLiteral("CREATE TABLE IF NOT EXISTS Masters (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "FullName TEXT NOT NULL, CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP, "
                        "IsActive INTEGER DEFAULT 1)"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Masters_Name ON Masters(FullName)")});
}

// Returns the new Id, or -1 with the reason as the last error. A name already in the table is not
// refused; masterExists or activeMasterExists is the question to ask first.
int MasterRepository::addMaster(const QString& fullName)
{
    const QString trimmed = fullName.trimmed();
    if (trimmed.isEmpty()) {
        m_connection.setLastError(QStringLiteral("ФИО мастера не может быть пустым"));
        return -1;
    }
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("INSERT INTO Masters(FullName) VALUES(?)"));
    query.addBindValue(trimmed);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Changes the name only; the creation time and the active state stay.
bool MasterRepository::updateMaster(int id, const QString& fullName)
{
    const QString trimmed = fullName.trimmed();
    if (trimmed.isEmpty()) {
        m_connection.setLastError(QStringLiteral("ФИО мастера не может быть пустым"));
        return false;
    }
    return updateRows(m_connection.database(),
                      QStringLiteral("UPDATE Masters SET FullName = ? WHERE Id = ?"), {trimmed, id},
                      m_connection.errorSlot());
}

// Deactivates, as deleteCustomer does; restoreMaster is the way back.
bool MasterRepository::deleteMaster(int id)
{
    return masters.deactivate(m_connection.database(), id, m_connection.errorSlot());
}

bool MasterRepository::restoreMaster(int id)
{
    return masters.restore(m_connection.database(), id, m_connection.errorSlot());
}

bool MasterRepository::deleteMasterPermanently(int id)
{
    return masters.deleteForGood(m_connection.database(), id, m_connection.errorSlot());
}

int MasterRepository::cleanupInactiveMasters()
{
    return masters.purgeRetired(m_connection.database(), m_connection.errorSlot());
}

Master MasterRepository::readMaster(const QSqlQuery& query)
{
    Master master;
    master.id = query.value(QStringLiteral("Id")).toInt();
    master.fullName = query.value(QStringLiteral("FullName")).toString();
    master.createdAt = storedUtcDateTime(query.value(QStringLiteral("CreatedAt")).toString());
    master.isActive = query.value(QStringLiteral("IsActive")).toInt() != 0;
    return master;
}

QList<Master> MasterRepository::readMasters(QSqlQuery& query)
{
    // Hides the file-wide masters object here.
    QList<Master> masters;
    while (query.next())
        masters.append(readMaster(query));
    return masters;
}

// Takes no values to bind, so a user's text must not be put into the SQL; searchMasters filters in
// memory instead.
QList<Master> MasterRepository::queryMasters(const QString& sql) const
{
    QSqlQuery query(m_connection.database());
    if (!query.exec(sql)) {
        m_connection.setFailure(query.lastError());
        return {};
    }
    return readMasters(query);
}

// Works as getCustomer does: retired masters are included, and the caller deletes the result.
Master* MasterRepository::getMaster(int id) const
{
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("SELECT * FROM Masters WHERE Id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return nullptr;
    return new Master(readMaster(query));
}

QList<Master> MasterRepository::allMasters() const
{
    return queryMasters(
        QStringLiteral("SELECT * FROM Masters WHERE IsActive = 1 ORDER BY FullName"));
}

QList<Master> MasterRepository::allMastersIncludingInactive() const
{
    return queryMasters(QStringLiteral("SELECT * FROM Masters ORDER BY IsActive DESC, FullName"));
}

QList<Master> MasterRepository::searchMasters(const QString& text, bool includeInactive) const
{
    // "мас 2" gives the tokens "мас" and "2", which together find "Мастер-2". Text of punctuation
    // alone gives no tokens, so all candidates are returned.
    const QList<QString> tokens =
        normalizeMasterSearchText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The choice also sets the order of the result, since filtering keeps it: by name, with active
    // masters first when retired ones are included.
    const QList<Master> candidates = includeInactive ? allMastersIncludingInactive() : allMasters();
    QList<Master> found;
    for (const Master& master : candidates) {
        if (masterMatchesSearch(master.fullName, tokens))
            found.append(master);
    }
    return found;
}

QMap<int, QString> MasterRepository::mastersDictionary(bool includeInactive) const
{
    return masters.dictionary(m_connection.database(), includeInactive, m_connection.errorSlot());
}

bool MasterRepository::masterExists(const QString& fullName) const
{
    return countAboveZero(m_connection.database(),
                          QStringLiteral("SELECT COUNT(*) FROM Masters WHERE FullName = ?"),
                          {fullName.trimmed()});
}

// Leaves retired masters out. When masterExists says yes and this says no, the name belongs only
// to retired rows, and restoreMaster can bring one back in place of a second entry.
bool MasterRepository::activeMasterExists(const QString& fullName) const
{
    return countAboveZero(
        m_connection.database(),
        QStringLiteral("SELECT COUNT(*) FROM Masters WHERE FullName = ? AND IsActive = 1"),
        {fullName.trimmed()});
}

// An open connection is all this reports; it does not look for the table.
bool MasterRepository::testConnection() const
{
    return m_connection.isOpen();
}

} // namespace ovrant::storage
