/*
 * Defines the SQLite schema for stored reports and the columns to be added to tables that already
 * exist. statements turns the table definitions into CREATE TABLE texts and appends the generic
 * tables and the indexes; columnSteps hands out the list of column additions. Nothing is executed
 * here: the caller gets plain data and has to run the statements in the given order. Both parts
 * are needed for a complete schema, because CREATE TABLE IF NOT EXISTS leaves an existing table as
 * it is.
 */
#include "reports/report_schema.h"

namespace ovrant::reports::schema {

namespace {

// Table definitions: name, columns, and for child tables the parent whose
// row they belong to.
struct TableDefinition {
    const char* name;
    // Inserted into the SQL as written, so it must be a valid column list without a trailing
    // comma. A child table has to include ReportId, which the foreign key refers to.
    const char* columns;
    // Null for the two report tables, which stand on their own and get no foreign key.
    const char* parent;
};

const TableDefinition schemaTables[] = {
    {"DriverCardReports",
     "ReportId INTEGER PRIMARY KEY AUTOINCREMENT, ReportDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
     "CardNumber TEXT, DriverFirstName TEXT, DriverSurname TEXT, DriverFullName TEXT, "
     "IssuingAuthorityName TEXT, BirthDate TEXT, ExpiryDate TEXT, LastCardDownload TEXT, "
     "LastCardDownloadString TEXT, DrivingLicenceNumber TEXT, DrivingLicenceIssuingAuthority TEXT, "
     "DrivingLicenceIssuingNation TEXT, TotalEvents INTEGER, TotalFaults INTEGER, "
     "TotalVehiclesUsed INTEGER, TotalActivityRecords INTEGER, TotalActivityChanges INTEGER, "
     "DataStartDate TEXT, DataEndDate TEXT, TotalDrivingHours INTEGER, TotalRestHours INTEGER, "
     "TotalDistanceKm INTEGER, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     nullptr},
    {"Events",
     "EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, EventType TEXT, "
     "EventBeginTime TEXT, EventEndTime TEXT, VehicleRegistrationNumber TEXT, "
     "VehicleRegistrationNation TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Faults",
     "FaultId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, FaultType TEXT, "
     "FaultBeginTime TEXT, FaultEndTime TEXT, VehicleRegistrationNumber TEXT, "
     "VehicleRegistrationNation TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Vehicles",
     "VehicleId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, "
     "VehicleRegistrationNumber1 TEXT, VehicleRegistrationNation1 TEXT, "
     "VehicleRegistrationNumber2 TEXT, VehicleRegistrationNation2 TEXT, VehicleFirstUsed TEXT, "
     "VehicleLastUsed TEXT, VehicleOdometerBegin TEXT, VehicleOdometerEnd TEXT, "
     "ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"ActivityChanges",
     "ActivityChangeId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, "
     "ActivityDailyPresenceCounter1 TEXT, Slot TEXT, DrivingStatus TEXT, CardStatus TEXT, "
     "Activity TEXT, Time TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"DriverActivities",
     "ActivityId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, ActivityRecordDate TEXT, "
     "ActivityDayDistance TEXT, ActivityDailyPresenceCounter TEXT, "
     "ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Places",
     "PlaceId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, VehicleOdometerValue TEXT, "
     "EntryTime TEXT, EntryTypeDailyWorkPeriod TEXT, DailyWorkPeriodRegion TEXT, "
     "DailyWorkPeriodCountry TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"TachographReports",
     "ReportId INTEGER PRIMARY KEY AUTOINCREMENT, ReportDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
     "VIN TEXT, VehicleRegistration TEXT, TotalEvents INTEGER, TotalFaults INTEGER, "
     "TotalOverSpeeding INTEGER, TotalCalibrations INTEGER, TotalDays INTEGER, "
     "TotalDistanceKm INTEGER, DataStartDate TEXT, DataEndDate TEXT, AverageSpeed REAL, "
     "MaxSpeed INTEGER, DaysWithOverSpeeding INTEGER, DaysWithFaults INTEGER, "
     "NextCalibrationDate TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     nullptr},
    {"TachoEvents",
     "EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, EventType TEXT, "
     "EventRecordPurpose TEXT, EventBeginTime TEXT, EventEndTime TEXT, "
     "CardNumberDriverSlotBegin TEXT, CardNumberCoDriverSlotBegin TEXT, "
     "CardNumberDriverSlotEnd TEXT, CardNumberCoDriverSlotEnd TEXT, SimilarEventsNumber TEXT",
     "TachographReports"},
    {"TachoFaults",
     "FaultId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, FaultType TEXT, "
     "FaultRecordPurpose TEXT, FaultBeginTime TEXT, FaultEndTime TEXT, "
     "CardNumberDriverSlotBegin TEXT, CardNumberCoDriverSlotBegin TEXT, "
     "CardNumberDriverSlotEnd TEXT, CardNumberCoDriverSlotEnd TEXT",
     "TachographReports"},
    {"TachoOverSpeedingEvents",
     "OverSpeedingId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "EventType TEXT, EventRecordPurpose TEXT, EventBeginTime TEXT, EventEndTime TEXT, "
     "MaxSpeedValue TEXT, AverageSpeedValue TEXT, CardNumberDriverSlotBegin TEXT, "
     "SimilarEventsNumber TEXT",
     "TachographReports"},
    {"TachoCalibrationData",
     "CalibrationId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "CalibrationPurpose TEXT, WorkshopName TEXT, WorkshopAddress TEXT, WorkshopCardNumber TEXT, "
     "WorkshopCardExpiryDate TEXT, VehicleIdentificationNumber TEXT, "
     "VehicleRegistrationNation TEXT, VehicleRegistrationNumber TEXT, "
     "WVehicleCharacteristicConstant TEXT, KConstantOfRecordingEquipment TEXT, "
     "ITyreCircumference TEXT, TyreSize TEXT, AuthorisedSpeed TEXT, OldOdometerValue TEXT, "
     "NewOdometerValue TEXT, OldTimeValue TEXT, NewTimeValue TEXT, NextCalibrationDate TEXT",
     "TachographReports"},
    {"TachoDayInformation",
     "DayInfoId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "TimeReal DATETIME, OdometerValueMidnight INTEGER",
     "TachographReports"},
    {"TachoCardIWData",
     "CardIWId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "CardHolderSurname TEXT, CardHolderFirstNames TEXT, CardType TEXT, "
     "CardIssuingMemberState TEXT, DriverCardNumber TEXT, CardExpiryDate TEXT, "
     "CardInsertionDate TEXT, VehicleOdometerValueAtInsertion INTEGER, CardSlot TEXT, "
     "CardWithdrawalTime TEXT, VehicleOdometerValueAtWithdrawal INTEGER, "
     "PrevVehicleRegistrationNation TEXT, PrevVehicleRegistrationNumber TEXT, "
     "PrevCardWithdrawalTime TEXT, ManualInputFlag TEXT",
     "TachographReports"},
    {"TachoActivityDaily",
     "ActivityId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "Slot TEXT, DrivingStatus TEXT, CardStatus TEXT, Activity TEXT, TimeOfChange TEXT",
     "TachographReports"},
    {"TachoPlaceDailyWorkPeriod",
     "PlaceId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "CardType TEXT, CardIssuingMemberState TEXT, DriverCardNumber TEXT, EntryTime TEXT, "
     "EntryTypeDailyWorkPeriod TEXT, DailyWorkPeriodCountry TEXT, DailyWorkPeriodRegion TEXT, "
     "VehicleOdometerValue TEXT",
     "TachographReports"},
    {"TachoSpecificConditionData",
     "ConditionId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "EntryTime TEXT, SpecificConditionType TEXT",
     "TachographReports"},
    {"TachoDetailedSpeedData",
     "SpeedId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "SpeedBlockBeginDate TEXT, SpeedsPerSecond TEXT, SpeedValuesJson TEXT",
     "TachographReports"},
    {"TachoVUIdentification",
     "IdentificationId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "Description TEXT, Value TEXT",
     "TachographReports"},
    {"TachoSensorPaired",
     "SensorId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, Description TEXT, "
     "Value TEXT",
     "TachographReports"},
};

// Builds the CREATE TABLE text for one definition. For TachoSensorPaired it ends in FOREIGN
// KEY(ReportId) REFERENCES TachographReports(ReportId) ON DELETE CASCADE, so deleting a report
// takes its typed rows with it. SQLite acts on this only on connections where foreign key
// enforcement is switched on.
QString createTable(const TableDefinition& table)
{
    // The bracket stays open here so that the foreign key can still be added; the return below
    // closes it.
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2")
                      .arg(QLatin1String(table.name), QLatin1String(table.columns));
    // SQLite accepts table constraints only after the last column definition, so this part has to
    // follow the columns.
    if (table.parent)
        sql += QStringLiteral(", FOREIGN KEY(ReportId) REFERENCES %1(ReportId) ON DELETE CASCADE")
                   .arg(QLatin1String(table.parent));
    return sql + QLatin1Char(')');
}

} // namespace

// Returns the statements in the order they must run: an index can only be created once its table
// exists. IF NOT EXISTS in each statement lets the whole list run again on a database that is
// already set up.
QStringList statements()
{
    QStringList statements;
    for (const TableDefinition& table : schemaTables)
        statements << createTable(table);
    // Rows of any dataset as JSON, for both kinds of report. The two parent tables number their
    // reports separately, so a driver card and a tachograph report can both have id 7, and only
    // ReportType tells them apart. With two possible parents there is no foreign key, and deleting
    // a report does not remove these rows by cascade.
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddRows (RowId INTEGER PRIMARY KEY AUTOINCREMENT, "
        "ReportId INTEGER NOT NULL, ReportType INTEGER NOT NULL, Dataset TEXT NOT NULL, "
        "RowIndex INTEGER NOT NULL, Json TEXT NOT NULL)");
    // The column order serves a lookup by report, type and dataset, and returns the rows already
    // sorted by RowIndex.
    statements << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ddd_rows_report ON DddRows "
                                 "(ReportId, ReportType, Dataset, RowIndex)");
    // Sections are keyed by ReportId and ReportType like DddRows, and likewise have no foreign key
    // to clear them when a report is deleted.
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddSections (SectionId INTEGER PRIMARY KEY AUTOINCREMENT, "
        "ReportId INTEGER NOT NULL, ReportType INTEGER NOT NULL, FileNumber TEXT, Name TEXT, "
        "Occurrence INTEGER, Offset INTEGER, Length INTEGER, RecordCount INTEGER, "
        "RecordLength INTEGER, PayloadHex TEXT, RecordsJson TEXT)");
    // Not unique, since one report can have many sections.
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ddd_sections_report ON DddSections (ReportId, ReportType)");
    // The combined primary key allows one entry per report and type. A second plain INSERT for the
    // same pair fails, so an update has to replace the existing entry.
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddReportMeta (ReportId INTEGER NOT NULL, ReportType INTEGER "
        "NOT NULL, Json TEXT NOT NULL, PRIMARY KEY(ReportId, ReportType))");
    // Lets SQLite filter or sort driver card reports by date without scanning the table; the next
    // index does the same for tachograph reports.
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_driver_reports_date ON DriverCardReports (ReportDate)");
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_tacho_reports_date ON TachographReports (ReportDate)");
    return statements;
}

namespace {

// Columns that a table created earlier may lack, as table, column and type.
// VehicleRegistrationNation of TachographReports appears only here and not in schemaTables, so the
// steps are needed on a new database too: saveTachograph names that column and its INSERT would
// fail without it. The other entries repeat columns of schemaTables and should keep the same type.
// SQLite refuses to add a column that is already there, so its presence has to be checked first.
// None is NOT NULL, so they can be added to tables with rows, which then read NULL.
const ColumnStep kColumnSteps[] = {
    {"DriverCardReports", "DriverFirstName", "TEXT"},
    {"DriverCardReports", "DriverSurname", "TEXT"},
    {"DriverCardReports", "IssuingAuthorityName", "TEXT"},
    {"DriverCardReports", "BirthDate", "TEXT"},
    {"DriverCardReports", "ExpiryDate", "TEXT"},
    {"DriverCardReports", "LastCardDownload", "TEXT"},
    {"DriverCardReports", "LastCardDownloadString", "TEXT"},
    {"DriverCardReports", "DrivingLicenceNumber", "TEXT"},
    {"DriverCardReports", "DrivingLicenceIssuingAuthority", "TEXT"},
    {"DriverCardReports", "DrivingLicenceIssuingNation", "TEXT"},
    {"DriverCardReports", "DataStartDate", "TEXT"},
    {"DriverCardReports", "DataEndDate", "TEXT"},
    {"DriverCardReports", "TotalDrivingHours", "INTEGER"},
    {"DriverCardReports", "TotalRestHours", "INTEGER"},
    {"DriverCardReports", "TotalDistanceKm", "INTEGER"},
    {"TachographReports", "VehicleRegistrationNation", "TEXT"},
    {"TachographReports", "TotalOverSpeeding", "INTEGER"},
    {"TachographReports", "TotalCalibrations", "INTEGER"},
    {"TachographReports", "DataStartDate", "TEXT"},
    {"TachographReports", "DataEndDate", "TEXT"},
    {"TachographReports", "AverageSpeed", "REAL"},
    {"TachographReports", "MaxSpeed", "INTEGER"},
    {"TachographReports", "DaysWithOverSpeeding", "INTEGER"},
    {"TachographReports", "DaysWithFaults", "INTEGER"},
    {"TachographReports", "NextCalibrationDate", "TEXT"},
    {"TachoDetailedSpeedData", "SpeedValuesJson", "TEXT"},
};

} // namespace

// Gives read access to the steps without copying them. The span stays valid for the whole run
// because it points at a static array.
std::span<const ColumnStep> columnSteps()
{
    // The length is taken from the array type, so a new entry needs no count to be updated.
    return kColumnSteps;
}

} // namespace ovrant::reports::schema
