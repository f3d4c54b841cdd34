/*
 * Builds the starting list of calibration parameters, one row per data identifier, each with its
 * access and name. Each call of descriptors() makes a fresh list, so callers can fill in and
 * change their rows without affecting one another. The names double as lookup keys for the journal
 * columns, whereas the input rules go by the identifier, so a name and its identifier have to stay
 * on the same row.
 */
#include "calibration/calibration_parameter_codec.h"

namespace ovrant::calibration {

namespace {

// Sets the three fields that differ between rows; the rest keep the defaults of
// CalibrationParameter, so a new row is neither valid nor modified and has an hour correction of
// 3.
void add(QList<CalibrationParameter>& list, quint16 did, ParameterAccess access,
         const QString& name)
{
    CalibrationParameter parameter;
    parameter.did = did;
    parameter.access = access;
    parameter.name = name;
    list.append(parameter);
}

} // namespace

// Rows are appended in the order in which the list is to be returned, so moving a line here moves
// the parameter for whoever walks the list. Nine rows are ReadOnly, and those are the identifiers
// for which validateDisplayValue() has no rule; a row made writable needs a case there too.
QList<CalibrationParameter> CalibrationParameterCodec::descriptors()
{
    using enum ParameterAccess;
    QList<CalibrationParameter> list;
    // Matches the number of rows below. It saves reallocations and sets no limit, but should
    // follow when a row is added.
    list.reserve(39);
    // A renamed parameter must be renamed in journalEntries() as well. The comparison there is
    // exact, and a mismatch yields an empty map, not an error.
    add(list, TD, ReadWrite, QStringLiteral("TimeDate"));
    add(list, ECUMD, ReadOnly, QStringLiteral("vuManufacturingDate"));
    add(list, HWN, ReadOnly, QStringLiteral("vuPartNumber"));
    add(list, SSID, ReadOnly, QStringLiteral("vuManufacturerName"));
    add(list, ECUSN, ReadOnly, QStringLiteral("vuSerialNumber"));
    add(list, D1I, ReadOnly, QStringLiteral("Driver1Identification"));
    add(list, APPROVAL, ReadOnly, QStringLiteral("vuApprovalNumber"));
    add(list, SWVN, ReadOnly, QStringLiteral("SystemSupplierECUSoftwareVersionNumber"));
    add(list, HWVN, ReadOnly, QStringLiteral("SSECUHWVN"));
    add(list, WORKSHOP, ReadWrite, QStringLiteral("ReadWorkshopCodeFBU"));
    add(list, VERIFY, ReadOnly, QStringLiteral("VerifyDate"));
    add(list, VIN, ReadWrite, QStringLiteral("vehicleIdentificationNumber"));
    add(list, RMS, ReadWrite, QStringLiteral("vehicleRegistrationNation"));
    add(list, VRN, ReadWrite, QStringLiteral("VehicleRegistrationNumber"));
    add(list, K, ReadWrite, QStringLiteral("kConstantOfRecordingEquipment"));
    add(list, W, ReadWrite, QStringLiteral("wVehicleCharacteristicConstant"));
    add(list, L, ReadWrite, QStringLiteral("lTyreCircumference"));
    add(list, TS, ReadWrite, QStringLiteral("tyreSize"));
    add(list, SPEED, ReadWrite, QStringLiteral("SpeedAuthorised"));
    add(list, NEXT_DATE, ReadWrite, QStringLiteral("nextCalibrationDate"));
    add(list, ODOMETER, ReadWrite, QStringLiteral("HighResOdometer"));
    add(list, PULSES, ReadWrite, QStringLiteral("PulsesPerRevolutionOfOutputShaft"));
    add(list, CAN1, ReadWrite, QStringLiteral("CAN1"));
    add(list, CAN2, ReadWrite, QStringLiteral("CAN2"));
    add(list, CAN1_DK, ReadWrite, QStringLiteral("CAN1_DK"));
    add(list, CAN2_DK, ReadWrite, QStringLiteral("CAN2_DK"));
    add(list, CAN_VIN, ReadWrite, QStringLiteral("CANvehicleIdentificationNumber"));
    add(list, CAN1_INTERVAL, ReadWrite, QStringLiteral("CAN1_Interval_TCO1"));
    add(list, CAN2_INTERVAL, ReadWrite, QStringLiteral("CAN2_Interval_TCO1"));
    add(list, CAN1_PRIORITY, ReadWrite, QStringLiteral("Can1Tco1Priority"));
    add(list, CAN2_PRIORITY, ReadWrite, QStringLiteral("Can2Tco1Priority"));
    add(list, B6, ReadWrite, QStringLiteral("B6"));
    add(list, B7, ReadWrite, QStringLiteral("B7"));
    add(list, D6, ReadWrite, QStringLiteral("D6"));
    add(list, PTO, ReadWrite, QStringLiteral("PTO"));
    add(list, BRIGHTNESS, ReadWrite, QStringLiteral("SourceBacklightBrightnessAdjustment"));
    add(list, SOURCE_SPEED, ReadWrite, QStringLiteral("SourceSpeed"));
    add(list, ENABLE_DM1, ReadWrite, QStringLiteral("EnableDM1"));
    add(list, ILLUMINATION_COLOR, ReadWrite, QStringLiteral("IlluminationColor"));
    return list;
}

} // namespace ovrant::calibration
