/*
 * Converts between a decoded DddReport, rows of the report database and the variant maps that hold
 * them. The file type picks the table, code and label of a report; its single values go into one
 * map, while its row lists are fetched one dataset at a time. For reading back, rows get a second
 * key spelling, stored times are parsed from several text forms, and lookups ignore letter case.
 * No function here keeps state between calls.
 */
#include "ddd/ddd_keys.h"
#include "reports/ddd_repository_internal.h"

namespace ovrant::reports::store {

// Anything that is not a tachograph file counts as a driver card here, in reportTypeName() and in
// reportTable(). The three must keep the same test, or a report would carry the code of one type
// and the table of the other.
int reportTypeCode(DddFileType type)
{
    return type == DddFileType::Tachograph ? 2 : 1;
}

QString reportTypeName(DddFileType type)
{
    return type == DddFileType::Tachograph ? QStringLiteral("Тахограф")
                                           : QStringLiteral("Карта водителя");
}

QString reportTable(DddFileType type)
{
    return type == DddFileType::Tachograph ? QStringLiteral("TachographReports")
                                           : QStringLiteral("DriverCardReports");
}

// "2024-03-05 10:20:30" fails the first form for want of milliseconds and matches the second as
// 10:20:30 UTC; "05.03.2024 9:05:00" falls through to the one-digit-hour form and is taken as
// local time. Empty or unreadable text gives an invalid result, which the caller must check for.
QDateTime storedDateTime(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime direct = value.toDateTime();
        if (direct.isValid())
            return direct;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    struct Form {
        const char* pattern;
        bool utc;
    };
    static const Form forms[] = {
        {"yyyy-MM-dd HH:mm:ss.zzz", true}, {"yyyy-MM-dd HH:mm:ss", true},
        {"yyyy-MM-ddTHH:mm:ss.zzz", true}, {"yyyy-MM-ddTHH:mm:ss", true},
        {"dd.MM.yyyy HH:mm:ss", false},    {"dd.MM.yyyy H:mm:ss", false},
        {"dd.MM.yyyy HH:mm", false},       {"yyyy-MM-dd", true},
    };
    for (const Form& form : forms) {
        // SQLite writes its CURRENT_TIMESTAMP in UTC; reading it as local
        // time would shift every saved report by the zone's offset, and a
        // time in the local clock's spring-forward gap would not parse at all.
        const QDateTime parsed =
            form.utc
                ? QDateTime::fromString(text + QStringLiteral(" UTC"),
                                        QString::fromLatin1(form.pattern) + QStringLiteral(" t"))
                : QDateTime::fromString(text, QString::fromLatin1(form.pattern));
        if (parsed.isValid())
            return parsed;
    }
    // Reached by text the table rejects, such as an ISO time ending in "Z" or "+03:00"; the offset
    // in the text then decides the time.
    const QDateTime withMs = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (withMs.isValid())
        return withMs;
    return QDateTime::fromString(text, Qt::ISODate);
}

// The query must stand on a row and `record` must list the columns in the query's order, since
// names and values are paired by index.
QVariantMap normalizeLegacyRow(const QSqlRecord& record, const QSqlQuery& query)
{
    QVariantMap row;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const QVariant value = query.value(i);
        row.insert(name, value);
        if (!name.isEmpty()) {
            // "FileName" is stored as "fileName" too. A real column of that spelling wins in
            // either order: if it came earlier the alias is skipped, if it comes later its insert
            // replaces the alias.
            const QString alias = name.left(1).toLower() + name.mid(1);
            if (!row.contains(alias))
                row.insert(alias, value);
        }
    }
    return row;
}

// The asn1Identity fields stay in a nested map, so its `vin` or `cardNumber` may differ from the
// report's own without one overwriting the other.
QVariantMap scalarMap(const DddReport& r)
{
    QVariantMap identity{
        {ddd::keys::version, r.asn1Identity.version},
        {ddd::keys::vin, r.asn1Identity.vin},
        {ddd::keys::registrationNumber, r.asn1Identity.registrationNumber},
        {ddd::keys::vehicleFirstUseDate, r.asn1Identity.vehicleFirstUseDate},
        {ddd::keys::driverSurname, r.asn1Identity.driverSurname},
        {ddd::keys::driverFirstName, r.asn1Identity.driverFirstName},
        {ddd::keys::cardNumber, r.asn1Identity.cardNumber},
        {ddd::keys::dataStartDate, r.asn1Identity.dataStartDate},
        {ddd::keys::dataEndDate, r.asn1Identity.dataEndDate},
        {ddd::keys::cardWithdrawalTime, r.asn1Identity.cardWithdrawalTime},
    };
    QVariantMap map{
        {ddd::keys::filePath, r.filePath},
        {ddd::keys::fileName, r.fileName},
        {QStringLiteral("sourceFingerprint"), r.sourceFingerprint},
        {ddd::keys::fileType, static_cast<int>(r.fileType)},
        {ddd::keys::size, r.size},
        {ddd::keys::vin, r.vin},
        {ddd::keys::registrationNumber, r.registrationNumber},
        {ddd::keys::vehicleRegistrationNation, r.vehicleRegistrationNation},
        {ddd::keys::cardNumber, r.cardNumber},
        {ddd::keys::driverName, r.driverName},
        {ddd::keys::driverFirstName, r.driverFirstName},
        {ddd::keys::driverSurname, r.driverSurname},
        {ddd::keys::issuingAuthorityName, r.issuingAuthorityName},
        {ddd::keys::birthDate, r.birthDate},
        {ddd::keys::expiryDate, r.expiryDate},
        {ddd::keys::lastCardDownload, r.lastCardDownload},
        {ddd::keys::lastCardDownloadString, r.lastCardDownloadString},
        {ddd::keys::drivingLicenceNumber, r.drivingLicenceNumber},
        {ddd::keys::drivingLicenceIssuingAuthority, r.drivingLicenceIssuingAuthority},
        {ddd::keys::drivingLicenceIssuingNation, r.drivingLicenceIssuingNation},
        {ddd::keys::dataStartDate, r.dataStartDate},
        {ddd::keys::dataEndDate, r.dataEndDate},
        {ddd::keys::nextCalibrationDate, r.nextCalibrationDate},
        {ddd::keys::vehicleFirstUseDate, r.vehicleFirstUseDate},
        {ddd::keys::cardWithdrawalTime, r.cardWithdrawalTime},
        {ddd::keys::asn1Version, r.asn1Version},
        {ddd::keys::asn1Identity, identity},
        {ddd::keys::totalOverSpeeding, r.totalOverSpeeding},
        {ddd::keys::totalCalibrations, r.totalCalibrations},
        {ddd::keys::totalDays, r.totalDays},
        {ddd::keys::totalDistanceKm, r.totalDistanceKm},
        {ddd::keys::averageSpeed, r.averageSpeed},
        {ddd::keys::maxSpeed, r.maxSpeed},
        {ddd::keys::daysWithOverSpeeding, r.daysWithOverSpeeding},
        {ddd::keys::daysWithFaults, r.daysWithFaults},
        {QStringLiteral("printableStrings"), r.printableStrings},
        {QStringLiteral("analysis"), r.analysis},
    };
    // Kept only for a file that could not be read whole.
    if (!r.incompleteReason.isEmpty())
        map.insert(ddd::keys::incompleteReason, r.incompleteReason);
    return map;
}

// An unknown dataset and a dataset without rows both give an empty list.
QVariantList rowsFor(const DddReport& report, const QString& dataset)
{
    const QVariantList* rows = datasetByName(report, dataset);
    return rows ? *rows : QVariantList();
}

namespace {

// The first key of the row equal to `key` in lower case, walking the row's
// own (ascending) key order.
QVariantMap::const_iterator findFolded(const QVariantMap& row, const QString& key)
{
    // The exact spelling goes first because capitals sort before small letters: with both "VIN"
    // and "vin" in the row, a walk for "vin" would stop at "VIN".
    const auto exact = row.constFind(key);
    if (exact != row.cend())
        return exact;
    const QString folded = key.toLower();
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().toLower() == folded)
            return it;
    }
    return row.cend();
}

} // namespace

QString textValue(const QVariantMap& row, const QString& key)
{
    const auto it = findFolded(row, key);
    return it == row.cend() ? QString() : it.value().toString();
}

// The keys are in order of preference: the first one present wins even when its value is null or
// empty.
QVariant rowValue(const QVariantMap& row, const QStringList& keys)
{
    for (const QString& key : keys) {
        const auto it = findFolded(row, key);
        if (it != row.cend())
            return it.value();
    }
    return {};
}

// A missing value leaves `number` untouched, while a failed conversion writes 0 to it, so read it
// only after a true result.
bool numberValue(const QVariant& value, qint64* number)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const int type = value.metaType().id();
    // Numbers are converted directly, because a double such as 1.5 would be refused as text. Of
    // strings, " 42 " gives 42 and "1.5" fails.
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
        type == QMetaType::ULongLong || type == QMetaType::Double) {
        *number = value.toLongLong(&ok);
        return ok;
    }
    *number = value.toString().trimmed().toLongLong(&ok);
    return ok;
}

} // namespace ovrant::reports::store
