/*
 * Reads saved reports back, lists them and deletes them. loadReport() fills one DddReport in
 * layers: the typed parent row, the scalar JSON over it, the dataset rows, the typed child tables
 * for datasets still empty, and last the sections. The order matters, since a later layer takes
 * values of an earlier one as defaults or fills only what it left empty. load() turns the result
 * into a map and takes the file type Unknown as the sign that there is no report. The public
 * operations that work on a whole report or the list call retrySchema() before they touch the
 * database.
 */
#include "ddd/ddd_keys.h"
#include "reports/ddd_repository.h"

#include "ddd/ddd_decoder.h"
#include "reports/ddd_repository_internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace ovrant::reports {

using namespace store;
using namespace ddd;

namespace {

// Empty text, broken JSON and JSON of another shape all give an empty object, so the lookups in
// applyMeta() fall to their defaults instead of failing.
QJsonObject jsonObject(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// A NULL column arrives here as an empty text and gives an empty list, the same as text that is
// not a JSON array.
QVariantList jsonArray(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isArray() ? document.array().toVariantList() : QVariantList();
}

// The fallback counts only when the key is absent: a stored empty text or JSON null replaces it
// with an empty text. The way through QVariant also turns a stored number into text, where
// QJsonValue::toString() would give nothing.
QString metaText(const QJsonObject& meta, const char* key, const QString& fallback = QString())
{
    const QJsonValue value = meta.value(QLatin1String(key));
    return value.isUndefined() ? fallback : value.toVariant().toString();
}

// QVariant also reads a number kept as text, such as "12", which QJsonValue::toInt() would not.
// Text that is no number gives 0, not the fallback.
int metaInt(const QJsonObject& meta, const char* key, int fallback = 0)
{
    const QJsonValue value = meta.value(QLatin1String(key));
    return value.isUndefined() ? fallback : value.toVariant().toInt();
}

// Runs after applyParent(), because several fallbacks are members which that has just filled from
// the parent's columns.
void applyMeta(DddReport& r, const QJsonObject& meta)
{
    r.filePath = metaText(meta, "filePath");
    r.fileName = metaText(meta, "fileName");
    r.sourceFingerprint = metaText(meta, "sourceFingerprint");
    r.size = metaInt(meta, "size");
    r.printableStrings = meta.value(QStringLiteral("printableStrings")).toVariant().toStringList();
    // The one plain member here that the parent's columns can also set, so it keeps that value
    // when the JSON has none. The others have no column to fall back on and become empty or 0.
    r.driverName = metaText(meta, "driverName", r.driverName);
    r.vehicleFirstUseDate = metaText(meta, "vehicleFirstUseDate");
    r.cardWithdrawalTime = metaText(meta, "cardWithdrawalTime");
    r.asn1Version = metaInt(meta, "asn1Version");
    const QJsonObject identity = meta.value(ddd::keys::asn1Identity).toObject();
    DddAsn1Identity& id = r.asn1Identity;
    // Without a stored identity the object is empty and each field takes the report's own member:
    // with asn1Version 2 and no identity, id.version becomes 2. That is why asn1Version,
    // vehicleFirstUseDate and cardWithdrawalTime have to be read before this point.
    id.version = metaInt(identity, "version", r.asn1Version);
    id.vin = metaText(identity, "vin", r.vin);
    id.registrationNumber = metaText(identity, "registrationNumber", r.registrationNumber);
    id.vehicleFirstUseDate = metaText(identity, "vehicleFirstUseDate", r.vehicleFirstUseDate);
    id.driverSurname = metaText(identity, "driverSurname", r.driverSurname);
    id.driverFirstName = metaText(identity, "driverFirstName", r.driverFirstName);
    id.cardNumber = metaText(identity, "cardNumber", r.cardNumber);
    id.dataStartDate = metaText(identity, "dataStartDate", r.dataStartDate);
    id.dataEndDate = metaText(identity, "dataEndDate", r.dataEndDate);
    id.cardWithdrawalTime = metaText(identity, "cardWithdrawalTime", r.cardWithdrawalTime);
    r.analysis = meta.value(QStringLiteral("analysis")).toObject().toVariantMap();
    r.incompleteReason = metaText(meta, "incompleteReason");
}

// Sets only the members of one kind and leaves those of the other untouched. A column that is
// absent or NULL reads as an empty text or 0. The map is searched with regard to case, so the
// names must be spelled as the query returns them.
void applyParent(DddReport& r, DddFileType type, const QVariantMap& parent)
{
    const auto text = [&](const char* column) {
        return parent.value(QLatin1String(column)).toString();
    };
    const auto number = [&](const char* column) {
        return parent.value(QLatin1String(column)).toInt();
    };
    if (type == DddFileType::DriverCard) {
        r.cardNumber = text("CardNumber");
        r.driverFirstName = text("DriverFirstName");
        r.driverSurname = text("DriverSurname");
        r.driverName = text("DriverFullName");
        r.issuingAuthorityName = text("IssuingAuthorityName");
        r.birthDate = text("BirthDate");
        r.expiryDate = text("ExpiryDate");
        r.lastCardDownload = text("LastCardDownload");
        r.lastCardDownloadString = text("LastCardDownloadString");
        r.drivingLicenceNumber = text("DrivingLicenceNumber");
        r.drivingLicenceIssuingAuthority = text("DrivingLicenceIssuingAuthority");
        r.drivingLicenceIssuingNation = text("DrivingLicenceIssuingNation");
        r.dataStartDate = text("DataStartDate");
        r.dataEndDate = text("DataEndDate");
        return;
    }
    r.vin = text("VIN");
    r.registrationNumber = text("VehicleRegistration");
    r.vehicleRegistrationNation = text("VehicleRegistrationNation");
    r.totalOverSpeeding = number("TotalOverSpeeding");
    r.totalCalibrations = number("TotalCalibrations");
    r.totalDays = number("TotalDays");
    r.totalDistanceKm = number("TotalDistanceKm");
    r.dataStartDate = text("DataStartDate");
    r.dataEndDate = text("DataEndDate");
    // Read apart from the other numbers because number() goes through toInt(), which would lose
    // the fraction.
    r.averageSpeed = parent.value(QStringLiteral("AverageSpeed")).toDouble();
    r.maxSpeed = number("MaxSpeed");
    r.daysWithOverSpeeding = number("DaysWithOverSpeeding");
    r.daysWithFaults = number("DaysWithFaults");
    r.nextCalibrationDate = text("NextCalibrationDate");
}

} // namespace

// Each pair is a dataset name and its typed table. The name must be one that datasetByName()
// knows, as loadReport() uses the result directly; the table names double as the list of what
// loadLegacyRows() agrees to read.
const QList<std::pair<QString, QString>>& DddRepository::fallbackTables(DddFileType type)
{
    static const QList<std::pair<QString, QString>> driverCard = {
        {"events", "Events"},
        {"faults", "Faults"},
        {"vehicles", "Vehicles"},
        {"activityChanges", "ActivityChanges"},
        {"activities", "DriverActivities"},
        {"places", "Places"},
    };
    static const QList<std::pair<QString, QString>> tachograph = {
        {"tachoEvents", "TachoEvents"},
        {"tachoFaults", "TachoFaults"},
        {"overSpeedingEvents", "TachoOverSpeedingEvents"},
        {"calibrationData", "TachoCalibrationData"},
        {"dayInformation", "TachoDayInformation"},
        {"cardIwData", "TachoCardIWData"},
        {"activityDaily", "TachoActivityDaily"},
        {"placeDailyWorkPeriod", "TachoPlaceDailyWorkPeriod"},
        {"specificConditions", "TachoSpecificConditionData"},
        {"detailedSpeed", "TachoDetailedSpeedData"},
        {"vuIdentification", "TachoVUIdentification"},
        {"sensorPaired", "TachoSensorPaired"},
    };
    // Here a kind other than Tachograph gets the driver card's list, while loadReport() reads a
    // kind other than DriverCard as a tachograph; it therefore passes its columnsKind and not the
    // kind it was given.
    return type == DddFileType::Tachograph ? tachograph : driverCard;
}

// Replaces the dataset's rows and does not add to them, so a second call for the same dataset
// discards the first. A name for which datasetByName() gives no target is passed over without an
// error.
void DddRepository::appendRows(DddReport& report, const QString& dataset, const QVariantList& rows)
{
    if (QVariantList* target = datasetByName(report, dataset))
        *target = rows;
}

QVariantList DddRepository::loadRows(qint64 reportId, DddFileType type,
                                     const QString& dataset) const
{
    QVariantList rows;
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT Json FROM DddRows WHERE ReportId = ? AND ReportType = ? "
                                 "AND Dataset = ? ORDER BY RowIndex"));
    query.addBindValue(reportId);
    query.addBindValue(reportTypeCode(type));
    query.addBindValue(dataset);
    if (!query.exec()) {
        setSqlError(query.lastError());
        return rows;
    }
    while (query.next()) {
        const QJsonDocument document = QJsonDocument::fromJson(query.value(0).toString().toUtf8());
        // A row whose JSON is not an object is left out, so the list can be shorter than what is
        // stored and a position in it need not equal RowIndex.
        if (document.isObject())
            rows.append(document.object().toVariantMap());
    }
    return rows;
}

QVariantList DddRepository::loadLegacyRows(qint64 reportId, const QString& table) const
{
    // Only the fixed names of the typed tables are ever put into a statement.
    const auto isFallback = [&](DddFileType type) {
        const auto& pairs = fallbackTables(type);
        return std::any_of(pairs.cbegin(), pairs.cend(),
                           [&](const auto& pair) { return pair.second == table; });
    };
    if (!isFallback(DddFileType::DriverCard) && !isFallback(DddFileType::Tachograph))
        return {};
    QSqlQuery exists(m_connection.database());
    // Asking sqlite_master first makes a missing table a plain empty list; selecting from it
    // directly would record a failure in lastError().
    exists.prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1"));
    exists.addBindValue(table);
    if (!exists.exec() || !exists.next())
        return {};
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    // A table name cannot be bound as a value, hence the check against the fixed names above. The
    // number alone is enough here, because each of these tables belongs to one kind of report.
    query.prepare(QStringLiteral("SELECT * FROM %1 WHERE ReportId = ?").arg(table));
    query.addBindValue(reportId);
    if (!query.exec()) {
        setSqlError(query.lastError());
        return {};
    }
    QVariantList rows;
    while (query.next())
        rows.append(normalizeLegacyRow(query.record(), query));
    return rows;
}

DddReport DddRepository::loadReport(qint64 reportId, DddFileType type) const
{
    retrySchema();
    DddReport result;
    if (!m_connection.isOpen()) {
        // Nothing could be read: the caller must not take this for a report.
        setError(m_schemaError.isEmpty() ? QStringLiteral("DDD report database is not open")
                                         : m_schemaError);
        return result;
    }
    result.fileType = type;
    const int typeCode = reportTypeCode(type);

    QSqlQuery parent(m_connection.database());
    parent.prepare(QStringLiteral("SELECT * FROM %1 WHERE ReportId = ?").arg(reportTable(type)));
    parent.addBindValue(reportId);
    // Without its parent row a report does not exist, even if rows in other tables carry its
    // number. Unknown tells the caller so, and load() answers it with an empty map.
    if (!parent.exec() || !parent.next()) {
        result.fileType = DddFileType::Unknown;
        return result;
    }
    QVariantMap parentRow;
    const QSqlRecord record = parent.record();
    for (int i = 0; i < record.count(); ++i)
        parentRow.insert(record.fieldName(i), parent.value(i));
    parent.finish();
    // Any kind but DriverCard is read by the tachograph's columns and tables, while the queries on
    // the shared tables still use the code of the kind that was asked for.
    const DddFileType columnsKind =
        type == DddFileType::DriverCard ? DddFileType::DriverCard : DddFileType::Tachograph;
    applyParent(result, columnsKind, parentRow);

    QSqlQuery meta(m_connection.database());
    meta.prepare(
        QStringLiteral("SELECT Json FROM DddReportMeta WHERE ReportId = ? AND ReportType = ?"));
    meta.addBindValue(reportId);
    meta.addBindValue(typeCode);
    // This row is optional: when there is none, applyMeta() is skipped and the parent's columns
    // stand alone.
    if (meta.exec() && meta.next())
        applyMeta(result, jsonObject(meta.value(0).toString()));
    meta.finish();

    // The datasets are asked for whatever the kind. One without rows is set to an empty list, and
    // the typed tables below are chosen by that emptiness.
    for (const QString& name : datasetNames())
        appendRows(result, name, loadRows(reportId, type, name));

    for (const auto& [dataset, table] : fallbackTables(columnsKind)) {
        // Rows from DddRows win, and the two sources are not mixed within a dataset. A driver card
        // with stored "events" but no "places" keeps the former and takes only the latter from the
        // Places table.
        if (!datasetByName(result, dataset)->isEmpty())
            continue;
        const QVariantList rows = loadLegacyRows(reportId, table);
        if (!rows.isEmpty())
            appendRows(result, dataset, rows);
    }
    // Has to follow the typed tables, which may be what filled tachoEvents, tachoFaults and
    // detailedSpeed. The general events and faults repeat the tachograph's own lists only when
    // nothing was stored for them.
    if (columnsKind == DddFileType::Tachograph) {
        if (result.events.isEmpty())
            result.events = result.tachoEvents;
        if (result.faults.isEmpty())
            result.faults = result.tachoFaults;
        for (QVariant& item : result.detailedSpeed) {
            QVariantMap row = item.toMap();
            const QVariant values = row.value(ddd::keys::speedValues);
            // Values already present are kept; only a row that has nothing but their JSON text
            // gets the list unpacked from it.
            if ((values.isValid() && !values.isNull()) || !row.contains(ddd::keys::speedValuesJson))
                continue;
            row.insert(ddd::keys::speedValues,
                       jsonArray(row.value(ddd::keys::speedValuesJson).toString()));
            // toMap() gave a copy, so the changed row has to be put back into the list.
            item = row;
        }
    }

    // A stored analysis is kept as it is. Otherwise it is worked out here, after the typed tables
    // and the copied events and faults, so that it runs on the completed datasets.
    if (result.analysis.isEmpty())
        Decoder::analyze(result);

    QSqlQuery inventory(m_connection.database());
    inventory.setForwardOnly(true);
    inventory.prepare(QStringLiteral(
        "SELECT FileNumber, Name, Occurrence, Offset, Length, RecordCount, RecordLength, "
        "PayloadHex, RecordsJson FROM DddSections WHERE ReportId = ? AND ReportType = ? "
        "ORDER BY SectionId"));
    inventory.addBindValue(reportId);
    inventory.addBindValue(typeCode);
    // A failed read of the inventory does not fail the load: the report is returned with what the
    // earlier steps gave it.
    if (inventory.exec()) {
        QVariantList sections;
        while (inventory.next()) {
            const QString payloadHex = inventory.value(7).toString();
            // Each stored row feeds two forms: a map for result.sections, with the records turned
            // back into a list, and a DddBlock with typed members for result.blocks.
            sections.append(QVariantMap{
                {ddd::keys::fileNumber, inventory.value(0)},
                {ddd::keys::name, inventory.value(1)},
                {ddd::keys::occurrence, inventory.value(2)},
                {ddd::keys::offset, inventory.value(3)},
                {ddd::keys::length, inventory.value(4)},
                {ddd::keys::recordCount, inventory.value(5)},
                {ddd::keys::recordLength, inventory.value(6)},
                {ddd::keys::payloadHex, inventory.value(7)},
                {ddd::keys::records, jsonArray(inventory.value(8).toString())},
            });
            DddBlock block;
            block.fileNumber = inventory.value(0).toString();
            block.name = inventory.value(1).toString();
            block.occurrence = inventory.value(2).toInt();
            block.offset = inventory.value(3).toInt();
            block.length = inventory.value(4).toInt();
            block.recordCount = inventory.value(5).toInt();
            block.recordLength = inventory.value(6).toInt();
            // The payload is stored as hex text, two digits to a byte: "0A1F" becomes the two
            // bytes 0x0A and 0x1F.
            block.data = QByteArray::fromHex(payloadHex.toLatin1());
            block.fileType = 0;
            result.blocks.append(block);
        }
        // A report saved without an inventory keeps the sections of its JSON copy.
        if (!sections.isEmpty())
            result.sections = sections;
    }

    // The number of sections shown is that of the blocks, so it counts DddSections rows and not
    // the entries of result.sections.
    result.structureText = QStringLiteral("Сохранённый отчёт: %1, разделов: %2")
                               .arg(reportTypeName(type))
                               .arg(result.blocks.size());
    return result;
}

QVariantList DddRepository::listReports() const
{
    retrySchema();
    if (!m_connection.isOpen())
        return {};
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    // The values below are read by position and the column names come from the first SELECT, so
    // both halves must keep the same seven columns in the same order.
    if (!query.exec(QStringLiteral(
            "SELECT ReportId, ReportDate, CardNumber AS KeyValue, DriverFullName AS Description, "
            "TotalEvents, TotalFaults, 'Карта водителя' AS ReportType FROM DriverCardReports "
            "UNION ALL SELECT ReportId, ReportDate, VIN AS KeyValue, VehicleRegistration AS "
            "Description, TotalEvents, TotalFaults, 'Тахограф' AS ReportType FROM "
            "TachographReports"))) {
        setSqlError(query.lastError());
        return {};
    }
    struct Entry {
        QVariantMap map;
        qint64 sortKey;
        qint64 reportId;
    };
    QList<Entry> entries;
    while (query.next()) {
        QVariantMap map{
            {QStringLiteral("reportId"), query.value(0)},
            {QStringLiteral("reportDate"), query.value(1)},
            {QStringLiteral("keyValue"), query.value(2)},
            {ddd::keys::description, query.value(3)},
            {ddd::keys::eventCount, query.value(4)},
            {ddd::keys::faultCount, query.value(5)},
            {QStringLiteral("reportType"), query.value(6)},
        };
        // Sorting is done here and not in SQL because the stored dates come in several text forms:
        // as text, "05.03.2024 10:00" would stand before "2023-01-01 08:00:00". Times in
        // milliseconds compare correctly.
        const QDateTime when = storedDateTime(query.value(1));
        // A date that cannot be read gets the smallest possible key, which puts the report at the
        // end of the list instead of dropping it.
        entries.append(
            {map, when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
             query.value(0).toLongLong()});
    }
    // Newest first, then the higher number. Both can be equal, as the kinds are numbered
    // independently: a card report 5 and a tachograph report 5 of the same time then keep the
    // order in which the query gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey > b.sortKey;
        return a.reportId > b.reportId;
    });
    QVariantList list;
    list.reserve(entries.size());
    for (const Entry& entry : entries)
        list.append(entry.map);
    return list;
}

// The deletions share one transaction, so a failure in any of them leaves the report whole. A
// number that is not there still gives true, since a DELETE that finds no row is no error.
bool DddRepository::remove(qint64 reportId, DddFileType type)
{
    retrySchema();
    if (!m_connection.isOpen())
        return false;
    if (!begin())
        return false;
    const int typeCode = reportTypeCode(type);
    // The flag says whether the statement has a second placeholder. The parent table holds a
    // single kind and is addressed by number alone; binding a type code there as well would make
    // the statement fail on its parameter count.
    const QList<std::pair<QString, bool>> steps = {
        {QStringLiteral("DELETE FROM DddRows WHERE ReportId = ? AND ReportType = ?"), true},
        {QStringLiteral("DELETE FROM DddSections WHERE ReportId = ? AND ReportType = ?"), true},
        {QStringLiteral("DELETE FROM DddReportMeta WHERE ReportId = ? AND ReportType = ?"), true},
        {QStringLiteral("DELETE FROM %1 WHERE ReportId = ?").arg(reportTable(type)), false},
    };
    for (const auto& [sql, withType] : steps) {
        QSqlQuery query(m_connection.database());
        query.prepare(sql);
        query.addBindValue(reportId);
        if (withType)
            query.addBindValue(typeCode);
        if (!query.exec()) {
            // The error is recorded first, while the query still holds it, and the statement is
            // finished before the rollback so that it does not stand in its way.
            setSqlError(query.lastError());
            query.finish();
            m_connection.database().rollback();
            return false;
        }
    }
    if (!commit())
        return false;
    return true;
}

QVariantMap DddRepository::load(qint64 reportId, DddFileType type) const
{
    const DddReport report = loadReport(reportId, type);
    if (report.fileType == DddFileType::Unknown)
        return {};
    // The summary is the base, and the inserts that follow replace entries it may already hold
    // under the same names.
    QVariantMap map = report.summary();
    map.insert(QStringLiteral("reportId"), reportId);
    map.insert(QStringLiteral("analysis"), report.analysis);
    // The table alone decides which datasets go into the map: inLoadedMap selects the entry, and
    // its member pointer reads the matching list from the report.
    for (const DatasetEntry& dataset : datasetTable) {
        if (dataset.inLoadedMap)
            map.insert(QString(dataset.name), report.*dataset.member);
    }
    return map;
}

} // namespace ovrant::reports
