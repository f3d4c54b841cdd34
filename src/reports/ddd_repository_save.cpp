#include "reports/ddd_repository.h"

#include "reports/ddd_repository_internal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::reports {

using namespace store;
using namespace ddd;

namespace {

// How a child column takes its value from a dataset row.
enum class Reading {
    Text,   // textValue of the first key, bound as text (NULL when absent)
    Raw,    // the value under exactly the first key, as it is
    Folded, // rowValue over the keys, as it is
    Json,   // jsonText of rowValue over the keys
};

struct ChildColumn {
    const char* column;
    Reading reading;
    QStringList keys;
};

struct ChildTable {
    const char* table;
    QVariantList DddReport::*dataset;
    QList<ChildColumn> columns;
};

QString insertStatement(const QString& table, const QStringList& columns)
{
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}

QString childStatement(const ChildTable& table)
{
    QStringList columns{QStringLiteral("ReportId")};
    for (const ChildColumn& column : table.columns)
        columns << QLatin1String(column.column);
    return insertStatement(QLatin1String(table.table), columns);
}

QVariant columnValue(const ChildColumn& column, const QVariantMap& row)
{
    switch (column.reading) {
    case Reading::Text: {
        const QString text = textValue(row, column.keys.first());
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }
    case Reading::Raw:
        return row.value(column.keys.first());
    case Reading::Folded:
        return rowValue(row, column.keys);
    case Reading::Json: {
        const QString text = jsonText(rowValue(row, column.keys));
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }
    }
    return {};
}

ChildColumn text(const char* column, const char* key)
{
    return {column, Reading::Text, {QLatin1String(key)}};
}

ChildColumn raw(const char* column, const char* key)
{
    return {column, Reading::Raw, {QLatin1String(key)}};
}

ChildColumn folded(const char* column, QStringList keys)
{
    return {column, Reading::Folded, std::move(keys)};
}

// A column read from the lower-camel key of its own name, e.g. "CardType"
// from "cardType".
ChildColumn own(const char* column)
{
    const QString name = QLatin1String(column);
    return folded(column, {name.left(1).toLower() + name.mid(1)});
}

const QList<ChildTable>& driverCardTables()
{
    static const QList<ChildTable> tables = {
        {"Events",
         &DddReport::events,
         {text("EventType", "eventType"), text("EventBeginTime", "eventBeginTime"),
          text("EventEndTime", "eventEndTime"),
          text("VehicleRegistrationNumber", "vehicleRegistrationNumber"),
          text("VehicleRegistrationNation", "vehicleRegistrationNation")}},
        {"Faults",
         &DddReport::faults,
         {text("FaultType", "faultType"), text("FaultBeginTime", "faultBeginTime"),
          text("FaultEndTime", "faultEndTime"),
          text("VehicleRegistrationNumber", "faultVehicleRegistrationNumber"),
          text("VehicleRegistrationNation", "faultVehicleRegistrationNation")}},
        {"Vehicles",
         &DddReport::vehicles,
         {text("VehicleRegistrationNumber1", "vehicleRegistrationNumber1"),
          text("VehicleRegistrationNation1", "vehicleRegistrationNation1"),
          text("VehicleFirstUsed", "vehicleFirstUsed"), text("VehicleLastUsed", "vehicleLastUsed"),
          raw("VehicleOdometerBegin", "vehicleOdometerBegin"),
          raw("VehicleOdometerEnd", "vehicleOdometerEnd")}},
        {"ActivityChanges",
         &DddReport::activityChanges,
         {text("ActivityDailyPresenceCounter1", "activityDailyPresenceCounter1"),
          text("Slot", "slot"), text("DrivingStatus", "drivingStatus"),
          text("CardStatus", "cardStatus"), text("Activity", "activity"), text("Time", "time")}},
        {"DriverActivities",
         &DddReport::activities,
         {text("ActivityRecordDate", "activityRecordDate"),
          raw("ActivityDayDistance", "activityDayDistance"),
          raw("ActivityDailyPresenceCounter", "activityDailyPresenceCounter")}},
        {"Places",
         &DddReport::places,
         {text("VehicleOdometerValue", "vehicleOdometerValue"), text("EntryTime", "entryTime"),
          text("EntryTypeDailyWorkPeriod", "entryTypeDailyWorkPeriod"),
          text("DailyWorkPeriodRegion", "dailyWorkPeriodRegion"),
          text("DailyWorkPeriodCountry", "dailyWorkPeriodCountry")}},
    };
    return tables;
}

const QList<ChildTable>& tachographTables()
{
    const auto pair = [](const char* lower) {
        const QString key = QLatin1String(lower);
        return QStringList{key, key.left(1).toUpper() + key.mid(1)};
    };
    static const QList<ChildTable> tables = {
        {"TachoEvents",
         &DddReport::tachoEvents,
         {folded("EventType", pair("eventType")),
          folded("EventRecordPurpose", pair("eventRecordPurpose")),
          folded("EventBeginTime", pair("eventBeginTime")),
          folded("EventEndTime", pair("eventEndTime")),
          folded("CardNumberDriverSlotBegin", pair("cardNumberDriverSlotBegin")),
          folded("CardNumberCoDriverSlotBegin", pair("cardNumberCoDriverSlotBegin")),
          folded("CardNumberDriverSlotEnd", pair("cardNumberDriverSlotEnd")),
          folded("CardNumberCoDriverSlotEnd", pair("cardNumberCoDriverSlotEnd")),
          folded("SimilarEventsNumber", pair("similarEventsNumber"))}},
        {"TachoFaults",
         &DddReport::tachoFaults,
         {folded("FaultType", pair("faultType")),
          folded("FaultRecordPurpose", pair("faultRecordPurpose")),
          folded("FaultBeginTime", pair("faultBeginTime")),
          folded("FaultEndTime", pair("faultEndTime")),
          folded("CardNumberDriverSlotBegin", pair("cardNumberDriverSlotBegin")),
          folded("CardNumberCoDriverSlotBegin", pair("cardNumberCoDriverSlotBegin")),
          folded("CardNumberDriverSlotEnd", pair("cardNumberDriverSlotEnd")),
          folded("CardNumberCoDriverSlotEnd", pair("cardNumberCoDriverSlotEnd"))}},
        {"TachoOverSpeedingEvents",
         &DddReport::overSpeedingEvents,
         {folded("EventType", QStringList{"eventType1"} + pair("eventType")),
          folded("EventRecordPurpose",
                 QStringList{"eventRecordPurpose1"} + pair("eventRecordPurpose")),
          folded("EventBeginTime", QStringList{"eventBeginTime1"} + pair("eventBeginTime")),
          folded("EventEndTime", QStringList{"eventEndTime1"} + pair("eventEndTime")),
          folded("MaxSpeedValue", pair("maxSpeedValue")),
          folded("AverageSpeedValue", pair("averageSpeedValue")),
          folded("CardNumberDriverSlotBegin",
                 QStringList{"cardNumberDriverSlotBegin11"} + pair("cardNumberDriverSlotBegin")),
          folded("SimilarEventsNumber",
                 QStringList{"similarEventsNumber1"} + pair("similarEventsNumber"))}},
        {"TachoCalibrationData",
         &DddReport::calibrationData,
         {own("CalibrationPurpose"), own("WorkshopName"), own("WorkshopAddress"),
          own("WorkshopCardNumber"), own("WorkshopCardExpiryDate"),
          own("VehicleIdentificationNumber"), own("VehicleRegistrationNation"),
          own("VehicleRegistrationNumber"), own("WVehicleCharacteristicConstant"),
          own("KConstantOfRecordingEquipment"), own("ITyreCircumference"), own("TyreSize"),
          own("AuthorisedSpeed"), own("OldOdometerValue"), own("NewOdometerValue"),
          own("OldTimeValue"), own("NewTimeValue"), own("NextCalibrationDate")}},
        {"TachoDayInformation",
         &DddReport::dayInformation,
         {own("DayNo"), own("TimeReal"), own("OdometerValueMidnight")}},
        {"TachoCardIWData",
         &DddReport::cardIwData,
         {own("DayNo"), own("CardHolderSurname"), own("CardHolderFirstNames"), own("CardType"),
          own("CardIssuingMemberState"), own("DriverCardNumber"), own("CardExpiryDate"),
          own("CardInsertionDate"), own("VehicleOdometerValueAtInsertion"), own("CardSlot"),
          own("CardWithdrawalTime"), own("VehicleOdometerValueAtWithdrawal"),
          own("PrevVehicleRegistrationNation"), own("PrevVehicleRegistrationNumber"),
          own("PrevCardWithdrawalTime"), own("ManualInputFlag")}},
        {"TachoActivityDaily",
         &DddReport::activityDaily,
         {own("DayNo"), own("Slot"), own("DrivingStatus"), own("CardStatus"), own("Activity"),
          folded("TimeOfChange", {"timeOfChange", "time"})}},
        {"TachoPlaceDailyWorkPeriod",
         &DddReport::placeDailyWorkPeriod,
         {own("DayNo"), own("CardType"), own("CardIssuingMemberState"), own("DriverCardNumber"),
          own("EntryTime"), own("EntryTypeDailyWorkPeriod"), own("DailyWorkPeriodCountry"),
          own("DailyWorkPeriodRegion"), own("VehicleOdometerValue")}},
        {"TachoSpecificConditionData",
         &DddReport::specificConditions,
         {own("DayNo"), own("EntryTime"), own("SpecificConditionType")}},
        {"TachoDetailedSpeedData",
         &DddReport::detailedSpeed,
         {own("SpeedBlockBeginDate"),
          {"SpeedsPerSecond", Reading::Json, {"speedsPerSecond"}},
          {"SpeedValuesJson", Reading::Json, {"speedValues", "speedsPerSecond"}}}},
        {"TachoVUIdentification", &DddReport::vuIdentification, {own("Description"), own("Value")}},
        {"TachoSensorPaired", &DddReport::sensorPaired, {own("Description"), own("Value")}},
    };
    return tables;
}

// Over-speeding rows without an event type and without a maximum speed hold
// nothing worth a typed row.
bool skippedOverSpeeding(const QVariantMap& row)
{
    return rowValue(row, {"eventType1", "eventType", "EventType"}).toString().isEmpty() &&
           !row.contains(QStringLiteral("maxSpeedValue")) &&
           !row.contains(QStringLiteral("MaxSpeedValue"));
}

int listSize(const QVariant& value)
{
    return static_cast<int>(value.toList().size());
}

} // namespace

qint64 DddRepository::save(const DddReport& report)
{
    if (!writable())
        return -1;
    if (report.fileType == DddFileType::Tachograph)
        return saveTachograph(report);
    return saveDriverCard(report);
}

qint64 DddRepository::runSaveFrame(const DddReport& report, DddFileType kind,
                                   const QString& parentSql, const QVariantList& parentValues,
                                   const std::function<bool(qint64)>& writeChildren)
{
    if (!m_db.transaction()) {
        setError(m_db.lastError().text());
        return -1;
    }
    auto fail = [this] {
        m_db.rollback();
        return qint64(-1);
    };
    QSqlQuery parent(m_db);
    parent.prepare(parentSql);
    for (int i = 0; i < parentValues.size(); ++i)
        parent.bindValue(i, parentValues.at(i));
    if (!parent.exec()) {
        setError(parent.lastError().text());
        return fail();
    }
    const qint64 reportId = parent.lastInsertId().toLongLong();
    if (!writeChildren(reportId))
        return fail();
    const QStringList& names = datasetNames();
    for (const QString& name : names) {
        if (!saveRows(reportId, kind, name, rowsFor(report, name)))
            return fail();
    }
    if (!saveSections(reportId, kind, report))
        return fail();
    if (!m_db.commit()) {
        const QString text = m_db.lastError().text();
        m_db.rollback();
        setError(text);
        return -1;
    }
    return reportId;
}

namespace {

// Writes every row of the tables through one prepared statement per table.
// `statementInError` adds the statement to the driver's text on failure.
bool writeChildTables(const QSqlDatabase& db, const QList<ChildTable>& tables, qint64 reportId,
                      const DddReport& report, bool statementInError,
                      const std::function<bool(const ChildTable&, const QVariantMap&)>& skip,
                      QString* error)
{
    for (const ChildTable& table : tables) {
        const QVariantList& rows = report.*(table.dataset);
        if (rows.isEmpty())
            continue;
        const QString sql = childStatement(table);
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& item : rows) {
            const QVariantMap row = item.toMap();
            if (skip && skip(table, row))
                continue;
            query.bindValue(0, reportId);
            int position = 1;
            for (const ChildColumn& column : table.columns)
                query.bindValue(position++, columnValue(column, row));
            if (!query.exec()) {
                *error = statementInError
                             ? QStringLiteral("%1: %2").arg(query.lastError().text(), sql)
                             : query.lastError().text();
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool DddRepository::saveDriverCardChildren(qint64 reportId, const DddReport& report) const
{
    QString error;
    if (!writeChildTables(m_db, driverCardTables(), reportId, report, false, nullptr, &error)) {
        setError(error);
        return false;
    }
    return true;
}

bool DddRepository::saveTachographChildren(qint64 reportId, const DddReport& report) const
{
    QString error;
    const auto skip = [](const ChildTable& table, const QVariantMap& row) {
        return qstrcmp(table.table, "TachoOverSpeedingEvents") == 0 && skippedOverSpeeding(row);
    };
    if (!writeChildTables(m_db, tachographTables(), reportId, report, true, skip, &error)) {
        setError(error);
        return false;
    }
    return true;
}

qint64 DddRepository::saveDriverCard(const DddReport& report)
{
    const QVariantMap efficiency = report.analysis.value(QStringLiteral("efficiency")).toMap();
    // Distance driven with each vehicle; a vehicle whose odometer readings are
    // not both numbers (e.g. "НЕТ ДАННЫХ") tells nothing about it.
    qint64 distance = report.totalDistanceKm;
    for (const QVariant& item : report.vehicles) {
        const QVariantMap row = item.toMap();
        qint64 begin = 0;
        qint64 end = 0;
        if (numberValue(row.value(QStringLiteral("vehicleOdometerBegin")), &begin) &&
            numberValue(row.value(QStringLiteral("vehicleOdometerEnd")), &end) && end > begin)
            distance += end - begin;
    }
    const QStringList columns = {"ReportDate",
                                 "CardNumber",
                                 "DriverFirstName",
                                 "DriverSurname",
                                 "DriverFullName",
                                 "IssuingAuthorityName",
                                 "BirthDate",
                                 "ExpiryDate",
                                 "LastCardDownload",
                                 "LastCardDownloadString",
                                 "DrivingLicenceNumber",
                                 "DrivingLicenceIssuingAuthority",
                                 "DrivingLicenceIssuingNation",
                                 "TotalEvents",
                                 "TotalFaults",
                                 "TotalVehiclesUsed",
                                 "TotalActivityRecords",
                                 "TotalActivityChanges",
                                 "DataStartDate",
                                 "DataEndDate",
                                 "TotalDrivingHours",
                                 "TotalRestHours",
                                 "TotalDistanceKm"};
    QString sql = insertStatement(QStringLiteral("DriverCardReports"), columns);
    sql.replace(QStringLiteral("VALUES (?"), QStringLiteral("VALUES (CURRENT_TIMESTAMP"));
    const QVariantList values = {
        report.cardNumber,
        report.driverFirstName,
        report.driverSurname,
        report.driverName,
        report.issuingAuthorityName,
        report.birthDate,
        report.expiryDate,
        report.lastCardDownload,
        report.lastCardDownloadString,
        report.drivingLicenceNumber,
        report.drivingLicenceIssuingAuthority,
        report.drivingLicenceIssuingNation,
        qint64(report.events.size()),
        qint64(report.faults.size()),
        qint64(report.vehicles.size()),
        qint64(report.activities.size()),
        qint64(report.activityChanges.size()),
        report.dataStartDate,
        report.dataEndDate,
        efficiency.value(QStringLiteral("totalWorkMinutes"), 0),
        efficiency.value(QStringLiteral("totalRestMinutes"), 0),
        static_cast<qint32>(std::clamp<qint64>(distance, INT32_MIN, INT32_MAX))};
    return runSaveFrame(report, DddFileType::DriverCard, sql, values,
                        [&](qint64 id) { return saveDriverCardChildren(id, report); });
}

qint64 DddRepository::saveTachograph(const DddReport& report)
{
    const QStringList columns = {"ReportDate",
                                 "VIN",
                                 "VehicleRegistration",
                                 "VehicleRegistrationNation",
                                 "TotalEvents",
                                 "TotalFaults",
                                 "TotalOverSpeeding",
                                 "TotalCalibrations",
                                 "TotalDays",
                                 "TotalDistanceKm",
                                 "DataStartDate",
                                 "DataEndDate",
                                 "AverageSpeed",
                                 "MaxSpeed",
                                 "DaysWithOverSpeeding",
                                 "DaysWithFaults",
                                 "NextCalibrationDate"};
    QString sql = insertStatement(QStringLiteral("TachographReports"), columns);
    sql.replace(QStringLiteral("VALUES (?"), QStringLiteral("VALUES (CURRENT_TIMESTAMP"));
    const int events = static_cast<int>(report.events.isEmpty() ? report.tachoEvents.size()
                                                                : report.events.size());
    const int faults = static_cast<int>(report.faults.isEmpty() ? report.tachoFaults.size()
                                                                : report.faults.size());
    const QVariantList values = {
        report.vin,
        report.registrationNumber,
        report.vehicleRegistrationNation,
        events,
        faults,
        report.totalOverSpeeding > 0 ? report.totalOverSpeeding
                                     : static_cast<int>(report.overSpeedingEvents.size()),
        report.totalCalibrations > 0 ? report.totalCalibrations
                                     : static_cast<int>(report.calibrationData.size()),
        report.totalDays > 0 ? report.totalDays
                             : listSize(report.analysis.value(QStringLiteral("workingHours"))),
        report.totalDistanceKm,
        report.dataStartDate,
        report.dataEndDate,
        report.averageSpeed,
        report.maxSpeed,
        report.daysWithOverSpeeding,
        report.daysWithFaults,
        report.nextCalibrationDate};
    return runSaveFrame(report, DddFileType::Tachograph, sql, values,
                        [&](qint64 id) { return saveTachographChildren(id, report); });
}

} // namespace ovrant::reports
