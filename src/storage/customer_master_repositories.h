#pragma once

#include "storage/sqlite_connection.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace ovrant::storage {

// A customer of the workshop (name, address and telephone go onto the
// calibration certificate).
struct Customer {
    int id = 0; // 0: not stored
    QString name;
    QString address;
    QString phone;
    QDateTime createdAt; // the stored UTC time, as a UTC QDateTime
    bool isActive = true;
};

// A master (technician) of the workshop.
struct Master {
    int id = 0; // 0: not stored
    QString fullName;
    QDateTime createdAt; // the stored UTC time, as a UTC QDateTime
    bool isActive = true;
};

// Customers in the table Customers of "CustomersDB.db". Deleting only
// deactivates; inactive rows can be restored or purged. Lookups that return a
// pointer give a new object that the caller owns, or null. Writes by Id are
// true only when a row changed. One object, one named connection, one thread.
class CustomerRepository {
public:
    explicit CustomerRepository(QString databasePath = QString());

    CustomerRepository(const CustomerRepository&) = delete;
    CustomerRepository& operator=(const CustomerRepository&) = delete;

    bool initialize();

    int addCustomer(const QString& name, const QString& address, const QString& phone);
    bool updateCustomer(int id, const QString& name, const QString& address, const QString& phone);
    bool deleteCustomer(int id);
    bool restoreCustomer(int id);
    bool deleteCustomerPermanently(int id);
    int cleanupInactiveCustomers();

    Customer* getCustomer(int id) const;
    QList<Customer> allCustomers() const;
    QList<Customer> allCustomersIncludingInactive() const;
    // Substring search over name, address and telephone. The text's own "%"
    // and "_" match literally. Case is ignored for ASCII letters only.
    QList<Customer> searchCustomers(const QString& text, bool includeInactive) const;
    QList<Customer> searchByPhone(const QString& phone) const;
    QMap<int, QString> customersDictionary(bool includeInactive) const;
    bool customerExists(const QString& name) const;
    Customer* customerByName(const QString& name) const;

    bool testConnection() const;
    QString databasePath() const { return m_connection.path(); }
    QString lastError() const { return m_connection.lastError(); }
    // Forgets the last error, so that a write by Id that changes no row can be
    // told from a failed one (the first leaves it empty).
    void clearLastError() { m_connection.clearLastError(); }

private:
    QList<Customer> queryCustomers(const QString& sql, const QList<QVariant>& values) const;
    static Customer readCustomer(const QSqlQuery& query);
    static QList<Customer> readCustomers(QSqlQuery& query);

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

// Masters in the table Masters of "MasterDB.db"; mirrors CustomerRepository.
// The search compares normalised names in memory: case, ё/е, punctuation and
// the order of the words typed do not matter, and every word must occur.
class MasterRepository {
public:
    explicit MasterRepository(QString databasePath = QString());

    MasterRepository(const MasterRepository&) = delete;
    MasterRepository& operator=(const MasterRepository&) = delete;

    bool initialize();

    int addMaster(const QString& fullName);
    bool updateMaster(int id, const QString& fullName);
    bool deleteMaster(int id);
    bool restoreMaster(int id);
    bool deleteMasterPermanently(int id);
    int cleanupInactiveMasters();

    Master* getMaster(int id) const;
    QList<Master> allMasters() const;
    QList<Master> allMastersIncludingInactive() const;
    QList<Master> searchMasters(const QString& text, bool includeInactive) const;
    QMap<int, QString> mastersDictionary(bool includeInactive) const;
    bool masterExists(const QString& fullName) const;
    bool activeMasterExists(const QString& fullName) const;

    bool testConnection() const;
    QString databasePath() const { return m_connection.path(); }
    QString lastError() const { return m_connection.lastError(); }
    void clearLastError() { m_connection.clearLastError(); }

private:
    QList<Master> queryMasters(const QString& sql) const;
    static Master readMaster(const QSqlQuery& query);
    static QList<Master> readMasters(QSqlQuery& query);

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

} // namespace ovrant::storage
