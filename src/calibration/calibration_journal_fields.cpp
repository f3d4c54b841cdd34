#include "calibration/calibration_parameter_codec.h"

#include "storage/calibration_repository.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace ovrant::calibration {

namespace {

// The names of the parameter table, which alone have journal columns.
const QSet<QString>& parameterNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const CalibrationParameter& row : CalibrationParameterCodec::descriptors())
            set.insert(row.name);
        return set;
    }();
    return names;
}

QList<int> integerFields(const QVariant& value)
{
    QList<int> fields;
    for (const QString& part : value.toString().split(u';', Qt::KeepEmptyParts))
        fields << part.toInt(nullptr, 10);
    return fields;
}

// Columns named prefix + suffix, one per field; nothing when the value has
// fewer fields than there are columns.
QVariantMap splitColumns(const QString& prefix, const QStringList& suffixes, const QVariant& value)
{
    const QList<int> fields = integerFields(value);
    QVariantMap map;
    if (fields.size() < suffixes.size())
        return map;
    for (qsizetype i = 0; i < suffixes.size(); ++i)
        map.insert(prefix + suffixes[i], fields[i]);
    return map;
}

QString columnName(const QString& name)
{
    if (name == u"ReadWorkshopCodeFBU")
        return QStringLiteral("WorkshopCodeFBU");
    if (name == u"CANvehicleIdentificationNumber")
        return QStringLiteral("CANVehicleIdentificationNumber");
    if (name == u"Can1Tco1Priority")
        return QStringLiteral("CAN1_Priority_TCO1");
    if (name == u"Can2Tco1Priority")
        return QStringLiteral("CAN2_Priority_TCO1");
    return name.left(1).toUpper() + name.mid(1);
}

QVariant columnValue(const QString& name, const QVariant& value)
{
    if (name == u"TimeDate")
        return value.toDateTime();
    if (name == u"nextCalibrationDate")
        return value.toDate();
    if (name == u"CAN1_Interval_TCO1" || name == u"CAN2_Interval_TCO1")
        return value.toString().section(u';', 0, 0);
    return value;
}

} // namespace

QVariantMap CalibrationParameterCodec::databaseFields(const CalibrationParameter& parameter)
{
    const QString& name = parameter.name;
    const QVariant& value = parameter.value;
    if (name == u"CAN1" || name == u"CAN2")
        return splitColumns(name,
                            {QStringLiteral("_Enabled"), QStringLiteral("_Speed"),
                             QStringLiteral("_IdentifierType")},
                            value);
    if (name == u"CAN1_DK" || name == u"CAN2_DK")
        return splitColumns(name.left(4),
                            {QStringLiteral("_TCO2Enabled"), QStringLiteral("_TCO3Enabled"),
                             QStringLiteral("_TCO4Enabled"), QStringLiteral("_RezEnabled")},
                            value);
    if (name == u"B6" || name == u"B7" || name == u"D6")
        return splitColumns(
            name, {QStringLiteral("_Enabled"), QStringLiteral("_ActivLevel"), QStringLiteral("_K")},
            value);

    QVariantMap map;
    if (name == u"PTO") {
        static const QStringList columns = {
            QStringLiteral("PTO_PreBreakWarning"), QStringLiteral("PTO_BreakWarning"),
            QStringLiteral("PTO_PreRestWarning"),  QStringLiteral("PTO_RestWarning"),
            QStringLiteral("PTO_MinBreakValue"),   QStringLiteral("PTO_BreakValue"),
            QStringLiteral("PTO_RestValue"),
        };
        const QList<int> fields = integerFields(value);
        for (qsizetype i = 0; i < std::min(columns.size(), fields.size()); ++i)
            map.insert(columns[i], fields[i]);
        return map;
    }

    // A parameter of one column has it when the journal accepts its name; the
    // journal's list is the only one, so the parameters without a column
    // (driver identification, brightness and speed source, colour) need none.
    if (!parameterNames().contains(name))
        return map;
    const QString column = columnName(name);
    if (storage::CalibrationRepository::writableColumns().contains(column))
        map.insert(column, columnValue(name, value));
    return map;
}

} // namespace ovrant::calibration
