#pragma once

#include "calibration/calibration_parameter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace ovrant::calibration {

// The tachograph's calibration parameters: the table of the 39 data
// identifiers, their payload codec, display texts, input rules and journal
// columns. Static operations only; no state apart from read-only tables.
class CalibrationParameterCodec {
public:
    CalibrationParameterCodec() = delete;

    // The data identifiers, in the order of the parameter table.
    static constexpr quint16 TD = 0xF90B;
    static constexpr quint16 ECUMD = 0xF18B;
    static constexpr quint16 HWN = 0xF192;
    static constexpr quint16 SSID = 0xF18A;
    static constexpr quint16 ECUSN = 0xF18C;
    static constexpr quint16 D1I = 0xF916;
    static constexpr quint16 APPROVAL = 0xFD0A;
    static constexpr quint16 SWVN = 0xF195;
    static constexpr quint16 HWVN = 0xF193;
    static constexpr quint16 WORKSHOP = 0xF19A;
    static constexpr quint16 VERIFY = 0xFD03;
    static constexpr quint16 VIN = 0xF190;
    static constexpr quint16 RMS = 0xF97D;
    static constexpr quint16 VRN = 0xF97E;
    static constexpr quint16 K = 0xF918;
    static constexpr quint16 W = 0xF91D;
    static constexpr quint16 L = 0xF91C;
    static constexpr quint16 TS = 0xF921;
    static constexpr quint16 SPEED = 0xF92C;
    static constexpr quint16 NEXT_DATE = 0xF922;
    static constexpr quint16 ODOMETER = 0xF912;
    static constexpr quint16 PULSES = 0xF91E;
    static constexpr quint16 CAN1 = 0xFD01;
    static constexpr quint16 CAN2 = 0xFD02;
    static constexpr quint16 CAN1_DK = 0xFD08;
    static constexpr quint16 CAN2_DK = 0xFD09;
    static constexpr quint16 CAN_VIN = 0xFD0C;
    static constexpr quint16 CAN1_INTERVAL = 0xF920;
    static constexpr quint16 CAN2_INTERVAL = 0xFD14;
    static constexpr quint16 CAN1_PRIORITY = 0xF90F;
    static constexpr quint16 CAN2_PRIORITY = 0xFD13;
    static constexpr quint16 B6 = 0xFD05;
    static constexpr quint16 B7 = 0xFD06;
    static constexpr quint16 D6 = 0xFD07;
    static constexpr quint16 PTO = 0xFD0B;
    static constexpr quint16 BRIGHTNESS = 0xFD0F;
    static constexpr quint16 SOURCE_SPEED = 0xFD10;
    static constexpr quint16 ENABLE_DM1 = 0xFD11;
    static constexpr quint16 ILLUMINATION_COLOR = 0xF103;

    // A new list of the 39 parameters in table order, every field but did,
    // name and access at its default.
    static QList<CalibrationParameter> descriptors();

    // The payload of a ReadDataByIdentifier answer (without the echoed DID)
    // into raw, value, valid and modified (and the TimeDate corrections).
    static bool decode(CalibrationParameter& parameter, const QByteArray& payload, QString* error);
    // The fewest payload bytes decode() takes for this identifier.
    static qsizetype minimumPayloadSize(quint16 did);
    // The payload of a WriteDataByIdentifier request; empty on failure.
    static QByteArray encode(const CalibrationParameter& parameter, QString* error);

    // The text in which the value is shown and edited.
    static QString displayValue(const CalibrationParameter& parameter);
    // A decimal number with a point or a comma and optional digit grouping.
    static bool parseDecimal(const QString& text, double* result);

    // Input rules: Russian message through error on refusal; error is left
    // alone when the text is accepted.
    static bool validateDisplayValue(const CalibrationParameter& parameter, const QString& text,
                                     QString* error);
    static bool setDisplayValue(CalibrationParameter& parameter, const QString& text,
                                QString* error);
    static bool validate(const CalibrationParameter& parameter, QString* error);

    // The calibration journal columns that hold this parameter.
    static QVariantMap databaseFields(const CalibrationParameter& parameter);

    // "Today" of the input rules. Tests replace it so no result depends on the
    // real date; null restores the local calendar date.
    using TodaySource = QDate (*)();
    static void setTodaySource(TodaySource source);
    static QDate today();
};

} // namespace ovrant::calibration
