/*
 * Stores a DddReport in the database and answers the id of the new report row, or -1 on failure.
 * The file type picks the driver card or tachograph path; each builds one parent row and hands it,
 * with a callback for its child tables, to runSaveFrame. Declarative column lists say which
 * dataset and which row keys feed a child table, and writeChildTables turns them into prepared
 * INSERTs. Parent, children, dataset rows and sections share one transaction, and the parent goes
 * first because the others carry its id. Values are bound by position, so column order and value
 * order must agree everywhere.
 */
#include "ddd/ddd_keys.h"
#include "reports/ddd_repository.h"

#include "reports/ddd_repository_internal.h"

#include "logging/application_logger.h"
#include "storage/failure_texts.h"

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

// One column of a child table and the rule for filling it. Text and Raw read only the first key,
// so keys must not be empty: first() on an empty list is not allowed.
struct ChildColumn {
    const char* column;
    Reading reading;
    QStringList keys;
};

// Ties a child table to the list in DddReport that feeds it. The order of columns fixes both the
// column list of the INSERT and the bind positions, so the two cannot drift apart.
struct ChildTable {
    const char* table;
    // A pointer to member names the list without a report at hand, which lets the table
    // definitions be built once and applied to whichever report is being saved.
    QVariantList DddReport::*dataset;
    QList<ChildColumn> columns;
};

// Builds an INSERT with one placeholder per column. Table and column names go into the SQL as
// plain text, so they must come from constants in the code and not from report data.
QString insertStatement(const QString& table, const QStringList& columns)
{
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    // The three-argument arg() substitutes in a single pass, so a percent sign inside one part is
    // not taken for a marker of another.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}

// The TachoSensorPaired entry, for example, gives INSERT INTO TachoSensorPaired (ReportId,
// Description, Value) VALUES (?, ?, ?).
QString childStatement(const ChildTable& table)
{
    // ReportId has to stay first, because writeChildTables binds the report id at position 0 and
    // the listed columns from position 1.
    QStringList columns{QStringLiteral("ReportId")};
    for (const ChildColumn& column : table.columns)
        columns << QLatin1String(column.column);
    return insertStatement(QLatin1String(table.table), columns);
}

// Turns one dataset row into the value to bind for one column, following the column's reading
// rule. It does not fail: a value that is absent ends up as a null variant, which is bound as
// NULL.
QVariant columnValue(const ChildColumn& column, const QVariantMap& row)
{
    switch (column.reading) {
    case Reading::Text: {
        const QString text = textValue(row, column.keys.first());
        // A null string becomes a null variant of string type, so the column receives NULL, while
        // a string that is merely empty is kept as an empty string.
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }
    case Reading::Raw:
        // value() returns an invalid variant for a missing key, and that too is bound as NULL. The
        // key must match exactly, including case.
        return row.value(column.keys.first());
    case Reading::Folded:
        return rowValue(row, column.keys);
    case Reading::Json: {
        const QString text = jsonText(rowValue(row, column.keys));
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }
    }
    // Reached only if a Reading has no case above; such a column would be stored as NULL, so a new
    // Reading needs its own case.
    return {};
}

// Shorthand for a column with a single key whose value is stored as text.
ChildColumn text(const char* column, QLatin1StringView key)
{
    return {column, Reading::Text, {key}};
}

// Shorthand for a column that passes its value on unchanged, so a number is bound as a number; the
// type declared in the schema then decides how SQLite stores it.
ChildColumn raw(const char* column, QLatin1StringView key)
{
    return {column, Reading::Raw, {key}};
}

// Shorthand for a column that may be found under several keys; the whole list is handed to
// rowValue.
ChildColumn folded(const char* column, QStringList keys)
{
    return {column, Reading::Folded, std::move(keys)};
}

// A column read from the row key of its own name in lower camel case, e.g.
// "CardType" from "cardType" (found regardless of case).
ChildColumn own(const char* column, QLatin1StringView key)
{
    // Catches a column paired with the wrong key, such as CardSlot with the key for CardType. The
    // check exists only in builds with assertions enabled.
    Q_ASSERT(QLatin1StringView(column).compare(key, Qt::CaseInsensitive) == 0);
    return folded(column, {key});
}

// Child tables of a driver card report. Each column named here must exist in the table of the same
// name in report_schema.cpp, or the INSERT fails and the save is rolled back. Schema columns left
// out, such as VehicleRegistrationNumber2, stay NULL, and ImportDate takes its default.
const QList<ChildTable>& driverCardTables()
{
    // Built on the first call and shared by later ones; the initialisation of a local static is
    // thread-safe.
    static const QList<ChildTable> tables = {
        {"Events",
         &DddReport::events,
         {text("EventType", keys::eventType), text("EventBeginTime", keys::eventBeginTime),
          text("EventEndTime", keys::eventEndTime),
          text("VehicleRegistrationNumber", keys::vehicleRegistrationNumber),
          text("VehicleRegistrationNation", keys::vehicleRegistrationNation)}},
        {"Faults",
         &DddReport::faults,
         {text("FaultType", keys::faultType), text("FaultBeginTime", keys::faultBeginTime),
          text("FaultEndTime", keys::faultEndTime),
          text("VehicleRegistrationNumber", keys::faultVehicleRegistrationNumber),
          text("VehicleRegistrationNation", keys::faultVehicleRegistrationNation)}},
        {"Vehicles",
         &DddReport::vehicles,
         {text("VehicleRegistrationNumber1", keys::vehicleRegistrationNumber1),
          text("VehicleRegistrationNation1", keys::vehicleRegistrationNation1),
          text("VehicleFirstUsed", keys::vehicleFirstUsed),
          text("VehicleLastUsed", keys::vehicleLastUsed),
          raw("VehicleOdometerBegin", keys::vehicleOdometerBegin),
          raw("VehicleOdometerEnd", keys::vehicleOdometerEnd)}},
        {"ActivityChanges",
         &DddReport::activityChanges,
         {text("ActivityDailyPresenceCounter1", keys::activityDailyPresenceCounter1),
          text("Slot", keys::slot), text("DrivingStatus", keys::drivingStatus),
          text("CardStatus", keys::cardStatus), text("Activity", keys::activity),
          text("Time", keys::time)}},
        {"DriverActivities",
         &DddReport::activities,
         {text("ActivityRecordDate", keys::activityRecordDate),
          raw("ActivityDayDistance", keys::activityDayDistance),
          raw("ActivityDailyPresenceCounter", keys::activityDailyPresenceCounter)}},
        {"Places",
         &DddReport::places,
         {text("VehicleOdometerValue", keys::vehicleOdometerValue),
          text("EntryTime", keys::entryTime),
          text("EntryTypeDailyWorkPeriod", keys::entryTypeDailyWorkPeriod),
          text("DailyWorkPeriodRegion", keys::dailyWorkPeriodRegion),
          text("DailyWorkPeriodCountry", keys::dailyWorkPeriodCountry)}},
    };
    return tables;
}

// Child tables of a tachograph report, to be kept in step with report_schema.cpp like the driver
// card list. Some columns name several source keys: the over-speeding entries put a numbered key
// ahead of the plain pair, and SpeedValuesJson names speedValues and then speedsPerSecond.
const QList<ChildTable>& tachographTables()
{
    // Gives a key in both spellings, with the first letter as it is and in upper case: abc yields
    // abc and Abc.
    const auto pair = [](QLatin1StringView lower) {
        const QString key = lower;
        // Only the first character changes; mid(1) keeps the capitals inside the key.
        return QStringList{key, key.left(1).toUpper() + key.mid(1)};
    };
    // Built once, like the driver card list, so pair runs only during the first call.
    static const QList<ChildTable> tables = {
        {"TachoEvents",
         &DddReport::tachoEvents,
         {folded("EventType", pair(keys::eventType)),
          folded("EventRecordPurpose", pair(keys::eventRecordPurpose)),
          folded("EventBeginTime", pair(keys::eventBeginTime)),
          folded("EventEndTime", pair(keys::eventEndTime)),
          folded("CardNumberDriverSlotBegin", pair(keys::cardNumberDriverSlotBegin)),
          folded("CardNumberCoDriverSlotBegin", pair(keys::cardNumberCoDriverSlotBegin)),
          folded("CardNumberDriverSlotEnd", pair(keys::cardNumberDriverSlotEnd)),
          folded("CardNumberCoDriverSlotEnd", pair(keys::cardNumberCoDriverSlotEnd)),
          folded("SimilarEventsNumber", pair(keys::similarEventsNumber))}},
        {"TachoFaults",
         &DddReport::tachoFaults,
         {folded("FaultType", pair(keys::faultType)),
          folded("FaultRecordPurpose", pair(keys::faultRecordPurpose)),
          folded("FaultBeginTime", pair(keys::faultBeginTime)),
          folded("FaultEndTime", pair(keys::faultEndTime)),
          folded("CardNumberDriverSlotBegin", pair(keys::cardNumberDriverSlotBegin)),
          folded("CardNumberCoDriverSlotBegin", pair(keys::cardNumberCoDriverSlotBegin)),
          folded("CardNumberDriverSlotEnd", pair(keys::cardNumberDriverSlotEnd)),
          folded("CardNumberCoDriverSlotEnd", pair(keys::cardNumberCoDriverSlotEnd))}},
        {"TachoOverSpeedingEvents",
         &DddReport::overSpeedingEvents,
         {folded("EventType", QStringList{keys::eventType1} + pair(keys::eventType)),
          folded("EventRecordPurpose",
                 QStringList{keys::eventRecordPurpose1} + pair(keys::eventRecordPurpose)),
          folded("EventBeginTime", QStringList{keys::eventBeginTime1} + pair(keys::eventBeginTime)),
          folded("EventEndTime", QStringList{keys::eventEndTime1} + pair(keys::eventEndTime)),
          folded("MaxSpeedValue", pair(keys::maxSpeedValue)),
          folded("AverageSpeedValue", pair(keys::averageSpeedValue)),
          folded("CardNumberDriverSlotBegin", QStringList{keys::cardNumberDriverSlotBegin11} +
                                                  pair(keys::cardNumberDriverSlotBegin)),
          folded("SimilarEventsNumber",
                 QStringList{"similarEventsNumber1"} + pair(keys::similarEventsNumber))}},
        {"TachoCalibrationData",
         &DddReport::calibrationData,
         {own("CalibrationPurpose", keys::calibrationPurpose),
          own("WorkshopName", keys::workshopName), own("WorkshopAddress", keys::workshopAddress),
          own("WorkshopCardNumber", keys::workshopCardNumber),
          own("WorkshopCardExpiryDate", keys::workshopCardExpiryDate),
          own("VehicleIdentificationNumber", keys::vehicleIdentificationNumber),
          own("VehicleRegistrationNation", keys::vehicleRegistrationNation),
          own("VehicleRegistrationNumber", keys::vehicleRegistrationNumber),
          own("WVehicleCharacteristicConstant", keys::wVehicleCharacteristicConstant),
          own("KConstantOfRecordingEquipment", keys::kConstantOfRecordingEquipment),
          own("ITyreCircumference", keys::iTyreCircumference), own("TyreSize", keys::tyreSize),
          own("AuthorisedSpeed", keys::authorisedSpeed),
          own("OldOdometerValue", keys::oldOdometerValue),
          own("NewOdometerValue", keys::newOdometerValue), own("OldTimeValue", keys::oldTimeValue),
          own("NewTimeValue", keys::newTimeValue),
          own("NextCalibrationDate", keys::nextCalibrationDate)}},
        {"TachoDayInformation",
         &DddReport::dayInformation,
         {own("DayNo", keys::dayNo), own("TimeReal", keys::timeReal),
          own("OdometerValueMidnight", keys::odometerValueMidnight)}},
        {"TachoCardIWData",
         &DddReport::cardIwData,
         {own("DayNo", keys::dayNo), own("CardHolderSurname", keys::cardHolderSurname),
          own("CardHolderFirstNames", keys::cardHolderFirstNames), own("CardType", keys::cardType),
          own("CardIssuingMemberState", keys::cardIssuingMemberState),
          own("DriverCardNumber", keys::driverCardNumber),
          own("CardExpiryDate", keys::cardExpiryDate),
          own("CardInsertionDate", keys::cardInsertionDate),
          own("VehicleOdometerValueAtInsertion", keys::vehicleOdometerValueAtInsertion),
          own("CardSlot", keys::cardSlot), own("CardWithdrawalTime", keys::cardWithdrawalTime),
          own("VehicleOdometerValueAtWithdrawal", keys::vehicleOdometerValueAtWithdrawal),
          own("PrevVehicleRegistrationNation", keys::prevVehicleRegistrationNation),
          own("PrevVehicleRegistrationNumber", keys::prevVehicleRegistrationNumber),
          own("PrevCardWithdrawalTime", keys::prevCardWithdrawalTime),
          own("ManualInputFlag", keys::manualInputFlag)}},
        {"TachoActivityDaily",
         &DddReport::activityDaily,
         {own("DayNo", keys::dayNo), own("Slot", keys::slot),
          own("DrivingStatus", keys::drivingStatus), own("CardStatus", keys::cardStatus),
          own("Activity", keys::activity),
          folded("TimeOfChange", {keys::timeOfChange, keys::time})}},
        {"TachoPlaceDailyWorkPeriod",
         &DddReport::placeDailyWorkPeriod,
         {own("DayNo", keys::dayNo), own("CardType", keys::cardType),
          own("CardIssuingMemberState", keys::cardIssuingMemberState),
          own("DriverCardNumber", keys::driverCardNumber), own("EntryTime", keys::entryTime),
          own("EntryTypeDailyWorkPeriod", keys::entryTypeDailyWorkPeriod),
          own("DailyWorkPeriodCountry", keys::dailyWorkPeriodCountry),
          own("DailyWorkPeriodRegion", keys::dailyWorkPeriodRegion),
          own("VehicleOdometerValue", keys::vehicleOdometerValue)}},
        {"TachoSpecificConditionData",
         &DddReport::specificConditions,
         {own("DayNo", keys::dayNo), own("EntryTime", keys::entryTime),
          own("SpecificConditionType", keys::specificConditionType)}},
        {"TachoDetailedSpeedData",
         &DddReport::detailedSpeed,
         {own("SpeedBlockBeginDate", keys::speedBlockBeginDate),
          {"SpeedsPerSecond", Reading::Json, {keys::speedsPerSecond}},
          {"SpeedValuesJson", Reading::Json, {keys::speedValues, keys::speedsPerSecond}}}},
        {"TachoVUIdentification",
         &DddReport::vuIdentification,
         {own("Description", keys::description), own("Value", keys::value)}},
        {"TachoSensorPaired",
         &DddReport::sensorPaired,
         {own("Description", keys::description), own("Value", keys::value)}},
    };
    return tables;
}

// Over-speeding rows without an event type and without a maximum speed hold
// nothing worth a typed row.
bool skippedOverSpeeding(const QVariantMap& row)
{
    // Both conditions must hold for a row to be dropped. contains() asks only whether the key
    // exists, so a row without a type but with a maximum speed key is kept even when the value
    // under that key is empty.
    return rowValue(row, {keys::eventType1, keys::eventType, QStringLiteral("EventType")})
               .toString()
               .isEmpty() &&
           !row.contains(ddd::keys::maxSpeedValue) &&
           !row.contains(QStringLiteral("MaxSpeedValue"));
}

// A variant that does not hold a list converts to an empty one and therefore counts as 0.
int listSize(const QVariant& value)
{
    return static_cast<int>(value.toList().size());
}

} // namespace

// Entry point for storing a report. The result is the new ReportId, which is unique only within
// its own parent table, so callers need the file type as well to identify a report.
qint64 DddRepository::save(const DddReport& report)
{
    // Checked before any SQL is built, so a repository that cannot be written to is left
    // untouched.
    if (!writable())
        return -1;
    // Any other file type falls through to the driver card path.
    if (report.fileType == DddFileType::Tachograph)
        return saveTachograph(report);
    return saveDriverCard(report);
}

// Runs the shared sequence of a save: begin, parent row, typed child rows, dataset rows, sections,
// commit. A failed step after begin rolls the transaction back, so no half-written report remains.
// parentValues must hold one value per placeholder in parentSql, in the same order.
qint64 DddRepository::runSaveFrame(const DddReport& report, DddFileType kind,
                                   const QString& parentSql, const QVariantList& parentValues,
                                   const std::function<bool(qint64)>& writeChildren)
{
    // No transaction is open when begin fails, so this exit does not go through the rollback in
    // fail.
    if (!begin())
        return -1;
    // Common exit for failures inside the transaction. It records no error itself, so the failing
    // step has to set one before this runs.
    auto fail = [this] {
        m_connection.database().rollback();
        return qint64(-1);
    };
    QSqlQuery parent(m_connection.database());
    parent.prepare(parentSql);
    // Positions count placeholders and not columns: ReportDate is filled by CURRENT_TIMESTAMP, so
    // position 0 belongs to the second column.
    for (int i = 0; i < parentValues.size(); ++i)
        parent.bindValue(i, parentValues.at(i));
    if (!parent.exec()) {
        // The error is taken from the query before the rollback runs.
        setSqlError(parent.lastError());
        return fail();
    }
    // Must be read before any child is inserted. SQLite keeps the last row id per connection, so a
    // later INSERT would replace it with a child's id.
    const qint64 reportId = parent.lastInsertId().toLongLong();
    // The callback stores the typed child rows under the new id and reports its own error when it
    // returns false.
    if (!writeChildren(reportId))
        return fail();
    // Besides the typed tables, the rows of each named dataset are handed to saveRows. This covers
    // over-speeding rows as they stand in the report, without the skip rule of the typed table.
    const QStringList& names = datasetNames();
    for (const QString& name : names) {
        if (!saveRows(reportId, kind, name, rowsFor(report, name)))
            return fail();
    }
    // Still inside the transaction, so a section that cannot be stored undoes the whole report.
    if (!saveSections(reportId, kind, report))
        return fail();
    if (!commit())
        return -1;
    // The id is handed out only after the commit has succeeded.
    return reportId;
}

namespace {

// Writes every row of the tables through one prepared statement per table.
// `statementInError` logs the statement beside the failure.
bool writeChildTables(const QSqlDatabase& db, const QList<ChildTable>& tables, qint64 reportId,
                      const DddReport& report, bool statementInError,
                      const std::function<bool(const ChildTable&, const QVariantMap&)>& skip,
                      QString* error)
{
    // Stops at the first row that fails. Rows already written stay in the open transaction until
    // runSaveFrame rolls it back.
    for (const ChildTable& table : tables) {
        const QVariantList& rows = report.*(table.dataset);
        // An empty dataset costs no prepared statement.
        if (rows.isEmpty())
            continue;
        const QString sql = childStatement(table);
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& item : rows) {
            // An item that is not a map converts to an empty map; it is not rejected here and goes
            // on to the skip check and the insert.
            const QVariantMap row = item.toMap();
            // skip may be an empty function, which tests as false, and then no row is left out.
            if (skip && skip(table, row))
                continue;
            // The statement is reused for each row, so all positions are bound again; otherwise a
            // value from the previous row would remain.
            query.bindValue(0, reportId);
            // Starts at 1 because position 0 holds the report id. With three columns the values go
            // to positions 1, 2 and 3.
            int position = 1;
            for (const ChildColumn& column : table.columns)
                query.bindValue(position++, columnValue(column, row));
            if (!query.exec()) {
                *error = storage::databaseFailureText(query.lastError(), db);
                // The statement goes to the log only; the caller receives just the failure text.
                // It shows placeholders and not the bound values.
                if (statementInError)
                    logging::ApplicationLogger::write(logging::Level::Error,
                                                      QStringLiteral("storage"), *error,
                                                      QStringLiteral("statement: ") + sql);
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Fills the driver card child tables. Runs as the callback of runSaveFrame and so relies on an
// open transaction and an existing parent row.
bool DddRepository::saveDriverCardChildren(qint64 reportId, const DddReport& report) const
{
    QString error;
    // Passes no skip function, so all rows are written, and asks for no statement in the log.
    if (!writeChildTables(m_connection.database(), driverCardTables(), reportId, report, false,
                          nullptr, &error)) {
        setError(error);
        return false;
    }
    return true;
}

// Tachograph counterpart of saveDriverCardChildren, with the same need for an open transaction. It
// differs in leaving out empty over-speeding rows and in logging the statement that failed.
bool DddRepository::saveTachographChildren(qint64 reportId, const DddReport& report) const
{
    QString error;
    // Rows of other tables pass untouched. The name is compared as text, so renaming the table in
    // tachographTables without changing it here would silently end the filtering.
    const auto skip = [](const ChildTable& table, const QVariantMap& row) {
        return qstrcmp(table.table, "TachoOverSpeedingEvents") == 0 && skippedOverSpeeding(row);
    };
    if (!writeChildTables(m_connection.database(), tachographTables(), reportId, report, true, skip,
                          &error)) {
        setError(error);
        return false;
    }
    return true;
}

// Prepares the DriverCardReports row, including the counts taken from the dataset sizes, and lets
// runSaveFrame store it together with the child tables.
qint64 DddRepository::saveDriverCard(const DddReport& report)
{
    // If the analysis has no such entry the map is empty, and the lookups below fall back to 0.
    const QVariantMap efficiency = report.analysis.value(ddd::keys::efficiency).toMap();
    // Distance driven with each vehicle; a vehicle whose odometer readings are
    // not both numbers (e.g. "НЕТ ДАННЫХ") tells nothing about it.
    qint64 distance = report.totalDistanceKm;
    for (const QVariant& item : report.vehicles) {
        const QVariantMap row = item.toMap();
        qint64 begin = 0;
        qint64 end = 0;
        // Readings of 120000 and 120450 add 450. Equal or falling readings add nothing, so a
        // vehicle can never lower the total.
        if (numberValue(row.value(ddd::keys::vehicleOdometerBegin), &begin) &&
            numberValue(row.value(ddd::keys::vehicleOdometerEnd), &end) && end > begin)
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
    // Replaces the first placeholder, so the database stamps ReportDate itself. This works only
    // while ReportDate is the first column: 23 columns then leave 22 values to bind.
    sql.replace(QStringLiteral("VALUES (?"), QStringLiteral("VALUES (CURRENT_TIMESTAMP"));
    // Follows the column list from its second entry on. The distance is summed in 64 bits and
    // clamped to the 32-bit range at the end, so 3000000000 would be stored as 2147483647 and not
    // wrap to a negative number.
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
        efficiency.value(ddd::keys::totalWorkMinutes, 0),
        efficiency.value(ddd::keys::totalRestMinutes, 0),
        static_cast<qint32>(std::clamp<qint64>(distance, INT32_MIN, INT32_MAX))};
    // The callback refers to report by reference, which is fine because runSaveFrame calls it
    // before returning.
    return runSaveFrame(report, DddFileType::DriverCard, sql, values,
                        [&](qint64 id) { return saveDriverCardChildren(id, report); });
}

// Prepares the TachographReports row. Totals missing from the report are derived from the
// datasets, so the parent row can be listed without reading its children.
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
    // Same substitution as for driver cards: ReportDate must stay first, and 17 columns leave 16
    // values.
    sql.replace(QStringLiteral("VALUES (?"), QStringLiteral("VALUES (CURRENT_TIMESTAMP"));
    // The two lists are alternatives and are not added up: with 5 events and 12 tachoEvents the
    // total is 5, and with no events it is 12.
    const int events = static_cast<int>(report.events.isEmpty() ? report.tachoEvents.size()
                                                                : report.events.size());
    const int faults = static_cast<int>(report.faults.isEmpty() ? report.tachoFaults.size()
                                                                : report.faults.size());
    // A total of 0 or less counts as not given and is replaced by a list size: totalOverSpeeding 0
    // with 3 rows stores 3. That size includes rows which skippedOverSpeeding later keeps out of
    // the typed table.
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
                             : listSize(report.analysis.value(ddd::keys::workingHours)),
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
