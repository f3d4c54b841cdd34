/*
 * Maps one calibration parameter to the columns of the calibration journal. databaseFields() finds
 * the parameter's entry by name in a constant table, and the entry's filling tells journalFields()
 * how to turn the value into a map of column name to value. Values holding several numbers are
 * text separated by ";", which integerFields() splits and fieldColumns() pairs with the column
 * names by position. Nothing is stored between calls apart from the table, and an empty map means
 * there is nothing to record.
 */
#include "calibration/calibration_parameter_codec.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace ovrant::calibration {

namespace {

// How a parameter's value fills its journal columns.
enum class Filling {
    Value,         // the value as held, in the one column
    DateTime,      // the value as a date-time
    Date,          // the value as a date
    FirstField,    // the text before the first ";"
    AllFields,     // one integer field per column; nothing with fewer fields
    LeadingFields, // one integer field per column, as many as the value has
};

// One row of the journal table. The columns need at least one name, because journalFields() takes
// the first without checking; for the two list fillings their order has to follow the order of the
// fields in the value.
struct JournalEntry {
    const char* parameter; // CalibrationParameter::name
    Filling filling;
    QStringList columns;
};

// The journal columns of every parameter that has any. The parameters left
// out (driver identification, backlight brightness and speed source,
// illumination colour) are not recorded.
const QList<JournalEntry>& journalEntries()
{
    // Built on the first call and then shared, so the returned reference stays good for later
    // callers. The parameter names are matched with their case, and they differ from the column
    // names in places: "vuPartNumber" fills "VuPartNumber".
    static const QList<JournalEntry> entries = {
        {"TimeDate", Filling::DateTime, {"TimeDate"}},
        {"vuManufacturingDate", Filling::Value, {"VuManufacturingDate"}},
        {"vuPartNumber", Filling::Value, {"VuPartNumber"}},
        {"vuManufacturerName", Filling::Value, {"VuManufacturerName"}},
        {"vuSerialNumber", Filling::Value, {"VuSerialNumber"}},
        {"vuApprovalNumber", Filling::Value, {"VuApprovalNumber"}},
        {"SystemSupplierECUSoftwareVersionNumber",
         Filling::Value,
         {"SystemSupplierECUSoftwareVersionNumber"}},
        {"SSECUHWVN", Filling::Value, {"SSECUHWVN"}},
        {"ReadWorkshopCodeFBU", Filling::Value, {"WorkshopCodeFBU"}},
        {"VerifyDate", Filling::Value, {"VerifyDate"}},
        {"vehicleIdentificationNumber", Filling::Value, {"VehicleIdentificationNumber"}},
        {"vehicleRegistrationNation", Filling::Value, {"VehicleRegistrationNation"}},
        {"VehicleRegistrationNumber", Filling::Value, {"VehicleRegistrationNumber"}},
        {"kConstantOfRecordingEquipment", Filling::Value, {"KConstantOfRecordingEquipment"}},
        {"wVehicleCharacteristicConstant", Filling::Value, {"WVehicleCharacteristicConstant"}},
        {"lTyreCircumference", Filling::Value, {"LTyreCircumference"}},
        {"tyreSize", Filling::Value, {"TyreSize"}},
        {"SpeedAuthorised", Filling::Value, {"SpeedAuthorised"}},
        {"nextCalibrationDate", Filling::Date, {"NextCalibrationDate"}},
        {"HighResOdometer", Filling::Value, {"HighResOdometer"}},
        {"PulsesPerRevolutionOfOutputShaft", Filling::Value, {"PulsesPerRevolutionOfOutputShaft"}},
        {"CAN1", Filling::AllFields, {"CAN1_Enabled", "CAN1_Speed", "CAN1_IdentifierType"}},
        {"CAN2", Filling::AllFields, {"CAN2_Enabled", "CAN2_Speed", "CAN2_IdentifierType"}},
        {"CAN1_DK",
         Filling::AllFields,
         {"CAN1_TCO2Enabled", "CAN1_TCO3Enabled", "CAN1_TCO4Enabled", "CAN1_RezEnabled"}},
        {"CAN2_DK",
         Filling::AllFields,
         {"CAN2_TCO2Enabled", "CAN2_TCO3Enabled", "CAN2_TCO4Enabled", "CAN2_RezEnabled"}},
        {"CANvehicleIdentificationNumber", Filling::Value, {"CANVehicleIdentificationNumber"}},
        {"CAN1_Interval_TCO1", Filling::FirstField, {"CAN1_Interval_TCO1"}},
        {"CAN2_Interval_TCO1", Filling::FirstField, {"CAN2_Interval_TCO1"}},
        {"Can1Tco1Priority", Filling::Value, {"CAN1_Priority_TCO1"}},
        {"Can2Tco1Priority", Filling::Value, {"CAN2_Priority_TCO1"}},
        {"B6", Filling::AllFields, {"B6_Enabled", "B6_ActivLevel", "B6_K"}},
        {"B7", Filling::AllFields, {"B7_Enabled", "B7_ActivLevel", "B7_K"}},
        {"D6", Filling::AllFields, {"D6_Enabled", "D6_ActivLevel", "D6_K"}},
        {"PTO",
         Filling::LeadingFields,
         {"PTO_PreBreakWarning", "PTO_BreakWarning", "PTO_PreRestWarning", "PTO_RestWarning",
          "PTO_MinBreakValue", "PTO_BreakValue", "PTO_RestValue"}},
        {"EnableDM1", Filling::Value, {"EnableDM1"}},
    };
    return entries;
}

// Empty parts are kept so that later numbers don't move into the wrong column: "1;;3" gives 1, 0,
// 3. A part that is no integer also becomes 0, and an empty value gives a single 0 rather than an
// empty list.
QList<int> integerFields(const QVariant& value)
{
    QList<int> fields;
    for (const QString& part : value.toString().split(u';', Qt::KeepEmptyParts))
        fields << part.toInt(nullptr, 10);
    return fields;
}

// Pairs names and numbers by position and stops at the shorter list, so surplus fields are dropped
// and columns without a field stay out of the map.
QVariantMap fieldColumns(const QStringList& columns, const QList<int>& fields)
{
    QVariantMap map;
    for (qsizetype i = 0; i < std::min(columns.size(), fields.size()); ++i)
        map.insert(columns[i], fields[i]);
    return map;
}

// For Value, DateTime and Date the column is present in the map even when the value is empty or
// can't be converted; it then holds an invalid variant or date. For example, CAN1 with "1;2;1"
// gives CAN1_Enabled 1, CAN1_Speed 2 and CAN1_IdentifierType 1.
QVariantMap journalFields(const JournalEntry& entry, const QVariant& value)
{
    const QString& column = entry.columns.first();
    switch (entry.filling) {
    case Filling::Value:
        return {{column, value}};
    case Filling::DateTime:
        return {{column, value.toDateTime()}};
    case Filling::Date:
        return {{column, value.toDate()}};
    case Filling::FirstField:
        return {{column, value.toString().section(u';', 0, 0)}};
    case Filling::AllFields: {
        const QList<int> fields = integerFields(value);
        // All or nothing: "1;2" for the three CAN1 columns records none of them, while "1;2;1;9"
        // records three and ignores the 9.
        return fields.size() < entry.columns.size() ? QVariantMap()
                                                    : fieldColumns(entry.columns, fields);
    }
    case Filling::LeadingFields:
        return fieldColumns(entry.columns, integerFields(value));
    }
    // Reached only if filling holds a number outside the enumeration, since each enumerator
    // returns above.
    return {};
}

} // namespace

// Linear search that stops at the first entry with this name. The flags valid, modified and
// notRead play no part here, so the map reflects whatever value the parameter holds. A misspelled
// name isn't reported: it gives the same empty map as a parameter without columns.
QVariantMap CalibrationParameterCodec::databaseFields(const CalibrationParameter& parameter)
{
    for (const JournalEntry& entry : journalEntries()) {
        if (parameter.name == QLatin1String(entry.parameter))
            return journalFields(entry, parameter.value);
    }
    return {};
}

} // namespace ovrant::calibration
