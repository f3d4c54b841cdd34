// The settings controller's masters and customers directories.

#include "qml/settings/directory_rows.h"
#include "qml/settings/settings_controller.h"
#include "storage/customer_master_repositories.h"

#include <QVariantMap>

namespace ovrant::qml {
namespace {

const QString kMastersMissing = QStringLiteral("База мастеров недоступна");
const QString kCustomersMissing = QStringLiteral("База клиентов недоступна");
// A write by Id that changed no row leaves the store's error empty.
const QString kEntryNotFound = QStringLiteral("Запись справочника не найдена.");

// Runs one change on store: empty when it succeeded, else the text that says
// why not.
template <typename Store, typename Change>
QString runChange(Store* store, const QString& missingText, Change change)
{
    // The null check comes first because the next step dereferences the store. The caller chooses
    // missingText, so masters and customers each report their own database.
    if (!store)
        return missingText;
    // Without this, a text left by an earlier failed call would be returned below as the reason
    // for this one, and the empty error that stands for an unknown Id could not be recognised.
    store->clearLastError();
    if (change(*store))
        return QString();
    // Example: updateMaster() returning false with an empty lastError() yields kEntryNotFound,
    // while a false with a text yields that text unchanged. A failed change therefore never
    // returns an empty string, which callers read as success.
    const QString error = store->lastError();
    return error.isEmpty() ? kEntryNotFound : error;
}

} // namespace

// Builds one map per master in the order given; an empty input gives an empty list. The map keys
// are looked up by name, so renaming one here must be matched wherever the rows are read.
QVariantList masterRows(const QList<storage::Master>& masters)
{
    QVariantList rows;
    rows.reserve(masters.size());
    for (const storage::Master& master : masters) {
        rows << QVariantMap{{QStringLiteral("id"), master.id},
                            {QStringLiteral("fullName"), master.fullName},
                            {QStringLiteral("isActive"), master.isActive}};
    }
    return rows;
}

QVariantList customerRows(const QList<storage::Customer>& customers)
{
    QVariantList rows;
    rows.reserve(customers.size());
    for (const storage::Customer& customer : customers) {
        // createdAt leaves as ISO 8601 text rather than a date value, and an invalid date becomes
        // an empty string. The other fields keep their own types.
        rows << QVariantMap{
            {QStringLiteral("id"), customer.id},
            {QStringLiteral("name"), customer.name},
            {QStringLiteral("address"), customer.address},
            {QStringLiteral("phone"), customer.phone},
            {QStringLiteral("isActive"), customer.isActive},
            {QStringLiteral("createdAt"), customer.createdAt.toString(Qt::ISODate)}};
    }
    return rows;
}

// Creates whichever repository does not exist yet and keeps the others, so calling it repeatedly
// is cheap. The refresh and change methods here call it before they touch a repository pointer.
void QmlSettingsController::ensureDirectoryRepositories()
{
    if (!m_masterRepository)
        m_masterRepository = std::make_unique<storage::MasterRepository>();
    if (!m_customerRepository)
        m_customerRepository = std::make_unique<storage::CustomerRepository>();
}

// Common ending of the add, update, remove and restore methods. The change has already run when
// this is entered, because its result is the failure argument. On failure the lists and the
// remembered filter stay untouched; on success the lists are reloaded before true is returned, so
// the caller finds them up to date.
bool QmlSettingsController::finishChange(const QString& failure,
                                         const std::function<void()>& refresh)
{
    if (!failure.isEmpty()) {
        setError(failure);
        return false;
    }
    refresh();
    setError(QString());
    return true;
}

// Fills m_masters, which ignores the directory's filter. The filtered view lives apart in
// m_masterDirectory and has its own signal.
void QmlSettingsController::refreshMasters()
{
    ensureDirectoryRepositories();
    if (!m_masterRepository)
        return;
    m_masters = masterRows(m_masterRepository->allMasters());
    emit mastersChanged();
}

// Reloads the directory view and remembers the filter and the flag, so that refreshMasterLists()
// can repeat the same query after a change.
void QmlSettingsController::refreshMastersFiltered(const QString& filter, bool includeInactive)
{
    ensureDirectoryRepositories();
    if (!m_masterRepository)
        return;
    // A filter of blanks only, such as "  ", becomes empty and lists everybody instead of
    // searching. The argument may be m_masterFilter itself, as in refreshMasterLists(); that works
    // because trimmed() builds a new string before the assignment, and the code below reads only
    // the member.
    m_masterFilter = filter.trimmed();
    m_mastersWithInactive = includeInactive;
    const storage::MasterRepository& store = *m_masterRepository;
    if (!m_masterFilter.isEmpty())
        m_masterDirectory = masterRows(store.searchMasters(m_masterFilter, includeInactive));
    else
        m_masterDirectory =
            masterRows(includeInactive ? store.allMastersIncludingInactive() : store.allMasters());
    emit masterDirectoryChanged();
}

// One change can affect both lists, so both are reloaded and both signals go out. The directory
// keeps the filter last asked for.
void QmlSettingsController::refreshMasterLists()
{
    refreshMasters();
    refreshMastersFiltered(m_masterFilter, m_mastersWithInactive);
}

// The store answers with a number: zero or more counts as success and a negative one as failure,
// so a result of 0 still refreshes the lists. The lambda may capture the name by reference because
// runChange() calls it before returning.
bool QmlSettingsController::addMaster(const QString& fullName)
{
    ensureDirectoryRepositories();
    return finishChange(
        runChange(m_masterRepository.get(), kMastersMissing,
                  [&](storage::MasterRepository& store) { return store.addMaster(fullName) >= 0; }),
        [this] { refreshMasterLists(); });
}

// The store returns a bool here, not a number. False without an error text means no row had this
// Id, and the user sees kEntryNotFound.
bool QmlSettingsController::updateMaster(int id, const QString& fullName)
{
    ensureDirectoryRepositories();
    return finishChange(runChange(m_masterRepository.get(), kMastersMissing,
                                  [&](storage::MasterRepository& store) {
                                      return store.updateMaster(id, fullName);
                                  }),
                        [this] { refreshMasterLists(); });
}

// Returns false and leaves both lists as they were if the store refuses; otherwise they are
// reloaded with the current filter.
bool QmlSettingsController::removeMaster(int id)
{
    ensureDirectoryRepositories();
    return finishChange(
        runChange(m_masterRepository.get(), kMastersMissing,
                  [&](storage::MasterRepository& store) { return store.deleteMaster(id); }),
        [this] { refreshMasterLists(); });
}

// Counterpart of removeMaster(), with the same error handling and the same reload of both lists.
bool QmlSettingsController::restoreMaster(int id)
{
    ensureDirectoryRepositories();
    return finishChange(
        runChange(m_masterRepository.get(), kMastersMissing,
                  [&](storage::MasterRepository& store) { return store.restoreMaster(id); }),
        [this] { refreshMasterLists(); });
}

// Reloads the full list and the directory in one go, where masters use two methods. Both members
// are assigned before either signal is emitted, so a handler of the first signal does not see an
// old directory beside a new list.
void QmlSettingsController::refreshCustomers(const QString& filter, bool includeInactive)
{
    ensureDirectoryRepositories();
    if (!m_customerRepository)
        return;
    m_customerFilter = filter.trimmed();
    m_customersWithInactive = includeInactive;
    const storage::CustomerRepository& store = *m_customerRepository;
    m_customers = customerRows(store.allCustomers());
    // With no filter and no inactive customers wanted, the directory equals the list just loaded,
    // so m_customers is reused and a second query is saved.
    if (m_customerFilter.isEmpty())
        m_customerDirectory =
            includeInactive ? customerRows(store.allCustomersIncludingInactive()) : m_customers;
    else
        m_customerDirectory =
            customerRows(store.searchCustomers(m_customerFilter, includeInactive));
    emit customersChanged();
    emit customerDirectoryChanged();
}

// As with addMaster(), a negative result is the failure mark. The refresh passes the remembered
// filter and flag back in, so the new customer appears in the directory only if it matches them.
bool QmlSettingsController::addCustomer(const QString& name, const QString& address,
                                        const QString& phone)
{
    ensureDirectoryRepositories();
    return finishChange(runChange(m_customerRepository.get(), kCustomersMissing,
                                  [&](storage::CustomerRepository& store) {
                                      return store.addCustomer(name, address, phone) >= 0;
                                  }),
                        [this] { refreshCustomers(m_customerFilter, m_customersWithInactive); });
}

// Replaces name, address and phone together, so a caller changing one of them must pass the
// current values of the other two.
bool QmlSettingsController::updateCustomer(int id, const QString& name, const QString& address,
                                           const QString& phone)
{
    ensureDirectoryRepositories();
    return finishChange(runChange(m_customerRepository.get(), kCustomersMissing,
                                  [&](storage::CustomerRepository& store) {
                                      return store.updateCustomer(id, name, address, phone);
                                  }),
                        [this] { refreshCustomers(m_customerFilter, m_customersWithInactive); });
}

// The error text and the reload follow the same path as the other changes: a false with no store
// error is reported as a missing entry.
bool QmlSettingsController::removeCustomer(int id)
{
    ensureDirectoryRepositories();
    return finishChange(
        runChange(m_customerRepository.get(), kCustomersMissing,
                  [&](storage::CustomerRepository& store) { return store.deleteCustomer(id); }),
        [this] { refreshCustomers(m_customerFilter, m_customersWithInactive); });
}

// Counterpart of removeCustomer(); the directory is reloaded under the filter in force, not reset
// to the full list.
bool QmlSettingsController::restoreCustomer(int id)
{
    ensureDirectoryRepositories();
    return finishChange(
        runChange(m_customerRepository.get(), kCustomersMissing,
                  [&](storage::CustomerRepository& store) { return store.restoreCustomer(id); }),
        [this] { refreshCustomers(m_customerFilter, m_customersWithInactive); });
}

} // namespace ovrant::qml
