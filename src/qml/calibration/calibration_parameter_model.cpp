/*
 * Presents calibration parameters to a view as a flat list and turns parameter names into Russian
 * captions. The model holds its own copy of the list: replace() and clear() swap it whole inside a
 * model reset, while updateValue() overwrites one row and announces it. Nothing is cached for
 * display; data() works out captions, identifiers and values from the copy on each request.
 * Because it is a copy, an edit made in the controller stays invisible here until the controller
 * passes the row on, and the row numbers must match the controller's indexes.
 */
#include "qml/calibration/calibration_parameter_model.h"

#include "calibration/calibration_parameter_codec.h"

#include <QHash>

namespace ovrant::qml {

using calibration::CalibrationParameter;
using calibration::CalibrationParameterCodec;
using calibration::ParameterAccess;

QString parameterLabel(const QString& name)
{
    // Built once, on the first call. Keys match exactly, including case, and the source names are
    // not uniform ("Can1Tco1Priority" beside "CAN1_Interval_TCO1"). Two names share the caption
    // "Подменный VIN CAN", so a caption cannot serve as a key back to its parameter.
    static const QHash<QString, QString> kLabels = {
        {QStringLiteral("TimeDate"), QStringLiteral("Дата и время")},
        {QStringLiteral("vuManufacturingDate"), QStringLiteral("Дата изготовления")},
        {QStringLiteral("vuPartNumber"), QStringLiteral("Тип тахографа")},
        {QStringLiteral("vuManufacturerName"), QStringLiteral("Производитель")},
        {QStringLiteral("vuSerialNumber"), QStringLiteral("Серийный номер")},
        {QStringLiteral("Driver1Identification"), QStringLiteral("Карта мастера")},
        {QStringLiteral("vuApprovalNumber"), QStringLiteral("№ в ФБУ")},
        {QStringLiteral("SystemSupplierECUSoftwareVersionNumber"), QStringLiteral("Версия ПО")},
        {QStringLiteral("SSECUHWVN"), QStringLiteral("Версия HW")},
        {QStringLiteral("ReadWorkshopCodeFBU"), QStringLiteral("Код мастерской ФБУ")},
        {QStringLiteral("VerifyDate"), QStringLiteral("Дата поверки")},
        {QStringLiteral("vehicleIdentificationNumber"), QStringLiteral("VIN")},
        {QStringLiteral("vehicleRegistrationNation"), QStringLiteral("Страна регистрации")},
        {QStringLiteral("VehicleRegistrationNumber"), QStringLiteral("Регистрационный номер")},
        {QStringLiteral("kConstantOfRecordingEquipment"), QStringLiteral("K (imp/km)")},
        {QStringLiteral("wVehicleCharacteristicConstant"), QStringLiteral("W (imp/km)")},
        {QStringLiteral("lTyreCircumference"), QStringLiteral("L (мм)")},
        {QStringLiteral("tyreSize"), QStringLiteral("Маркировка шин")},
        {QStringLiteral("SpeedAuthorised"), QStringLiteral("Максимальная скорость")},
        {QStringLiteral("nextCalibrationDate"), QStringLiteral("Следующая настройка")},
        {QStringLiteral("HighResOdometer"), QStringLiteral("Одометр")},
        {QStringLiteral("PulsesPerRevolutionOfOutputShaft"), QStringLiteral("Вал (имп/1000 об.)")},
        {QStringLiteral("CAN1"), QStringLiteral("CAN1: включение; скорость; идентификатор")},
        {QStringLiteral("CAN2"), QStringLiteral("CAN2: включение; скорость; идентификатор")},
        {QStringLiteral("CAN1_DK"), QStringLiteral("CAN1: TCO2; TCO3; TCO4; резистор")},
        {QStringLiteral("CAN2_DK"), QStringLiteral("CAN2: TCO2; TCO3; TCO4; резистор")},
        {QStringLiteral("CANvehicleIdentificationNumber"), QStringLiteral("Подменный VIN CAN")},
        {QStringLiteral("CANvehicleIdentificationNumberEnabled"),
         QStringLiteral("Подменный VIN CAN")},
        {QStringLiteral("CAN1_Interval_TCO1"), QStringLiteral("CAN1: период TCO1")},
        {QStringLiteral("CAN2_Interval_TCO1"), QStringLiteral("CAN2: период TCO1")},
        {QStringLiteral("Can1Tco1Priority"), QStringLiteral("CAN1: приоритет TCO1")},
        {QStringLiteral("Can2Tco1Priority"), QStringLiteral("CAN2: приоритет TCO1")},
        {QStringLiteral("B6"), QStringLiteral("Выход B6")},
        {QStringLiteral("B7"), QStringLiteral("Выход B7")},
        {QStringLiteral("D6"), QStringLiteral("Выход D6")},
        {QStringLiteral("PTO"), QStringLiteral("Режимы труда и отдыха")},
        {QStringLiteral("SourceBacklightBrightnessAdjustment"), QStringLiteral("Источник яркости")},
        {QStringLiteral("SourceSpeed"), QStringLiteral("Источник скорости")},
        {QStringLiteral("IlluminationColor"), QStringLiteral("Цвет подсветки")},
        {QStringLiteral("EnableDM1"), QStringLiteral("DM1 для CAN1/CAN2")},
    };
    return kLabels.value(name, name);
}

CalibrationParameterModel::CalibrationParameterModel(QObject* parent) : QAbstractListModel(parent)
{
}

QString CalibrationParameterModel::identifierText(quint16 did)
{
    // Four hexadecimal digits padded with zeros, then the whole text is put in capitals, the
    // prefix included: 0x2A becomes "0x002a" and then "0X002A".
    return QStringLiteral("0x%1").arg(did, 4, 16, QLatin1Char('0')).toUpper();
}

int CalibrationParameterModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children. Qt asks for them with a valid parent, and a count other than 0 would
    // make the list look like a tree.
    return parent.isValid() ? 0 : int(m_parameters.size());
}

QVariant CalibrationParameterModel::data(const QModelIndex& index, int role) const
{
    // An index can outlive the row it was made for, for example after replace() with a shorter
    // list, so the range is checked here as well as the validity.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_parameters.size())
        return {};
    const CalibrationParameter& parameter = m_parameters.at(index.row());
    switch (role) {
    case ParameterIndexRole:
        // The row doubles as the index that the controller's setParameter() takes, which holds as
        // long as both lists keep the same order.
        return index.row();
    case LabelRole:
        return parameterLabel(parameter.name);
    case IdentifierRole:
        return identifierText(parameter.did);
    case ValueRole:
        // The stored value in the codec's form. A text the codec refused is kept by the controller
        // and does not appear in this role.
        return CalibrationParameterCodec::displayValue(parameter);
    case SupportedRole:
        return parameter.valid;
    case EditableRole:
        // The conditions follow setParameter(), which refuses rows that are not valid, and go
        // further by closing rows flagged notRead or read-only.
        return parameter.valid && !parameter.notRead &&
               parameter.access != ParameterAccess::ReadOnly;
    case NotReadReasonRole:
        return parameter.notRead ? parameter.notReadReason : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> CalibrationParameterModel::roleNames() const
{
    // These names are how QML delegates reach the roles. A new role needs an entry here and a case
    // in data(); without the entry a delegate cannot refer to it.
    return {
        {ParameterIndexRole, "parameterIndex"}, {LabelRole, "label"},
        {IdentifierRole, "identifier"},         {ValueRole, "value"},
        {SupportedRole, "supported"},           {EditableRole, "editable"},
        {NotReadReasonRole, "notReadReason"},
    };
}

void CalibrationParameterModel::replace(const QList<CalibrationParameter>& parameters)
{
    // The list has to change between the two reset calls, so that views drop their old indexes
    // first and ask for the rows again afterwards.
    beginResetModel();
    m_parameters = parameters;
    endResetModel();
}

void CalibrationParameterModel::updateValue(int row, const CalibrationParameter& parameter)
{
    if (row < 0 || row >= m_parameters.size())
        return;
    m_parameters[row] = parameter;
    const QModelIndex changed = index(row);
    // The empty role list tells views that all roles of the row may have changed, which is needed
    // because the whole parameter was replaced, not just its value.
    emit dataChanged(changed, changed, {});
}

void CalibrationParameterModel::clear()
{
    // A reset, as in replace(), so that views let go of their rows together with the data.
    beginResetModel();
    m_parameters.clear();
    endResetModel();
}

} // namespace ovrant::qml
