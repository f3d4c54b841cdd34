// The calibration controller's working copy: edits, the texts shown, the
// input limits and hints, the validation before a write and the local-time
// corrections.

#include "calibration/calibration_parameter_codec.h"
#include "qml/calibration/calibration_controller.h"

#include <QHash>

namespace ovrant::qml {

using calibration::CalibrationParameter;
using calibration::CalibrationParameterCodec;
using calibration::ParameterAccess;

namespace {

// The two rows that setParameter links: once the codec accepts an edit of the first, the value it
// then shows is copied into the second. The length and hint tables below use the same constants as
// keys.
const QString kK = QStringLiteral("kConstantOfRecordingEquipment");
const QString kW = QStringLiteral("wVehicleCharacteristicConstant");

// Either match is enough, so the clock row is found by its identifier even under another name, and
// by its name even under another identifier.
bool isTimeDate(const CalibrationParameter& parameter)
{
    return parameter.did == CalibrationParameterCodec::TD ||
           parameter.name == QStringLiteral("TimeDate");
}

// The clock row takes the corrections and is sent with them; its model row
// is not refreshed (it shows the clock, not the corrections).
void carryCorrections(QList<CalibrationParameter>& parameters, int hour, int minute)
{
    // Both corrections are stored together and the row is marked modified even if one of them is
    // unchanged. The search ends at the first clock row; with none in the list nothing happens.
    for (CalibrationParameter& parameter : parameters) {
        if (isTimeDate(parameter)) {
            parameter.hourCorrection = hour;
            parameter.minuteCorrection = minute;
            parameter.modified = true;
            return;
        }
    }
}

} // namespace

// The match is exact and case-sensitive. If a name occurs twice the first row wins, so a later one
// can be reached by index but not by name. The result has to be checked for -1 before it is used
// with m_parameters.at().
int QmlCalibrationController::indexOf(const QString& name) const
{
    for (int i = 0; i < m_parameters.size(); ++i) {
        if (m_parameters.at(i).name == name)
            return i;
    }
    return -1;
}

// An edit ends in one of three ways: refused with an error (bad index or unread row), kept as
// typed in m_pendingTexts because the codec did not take it, or stored in the parameter.
// parameterValue() prefers the pending text, so an accepted edit must remove its entry, or the
// form would go on showing the older text.
void QmlCalibrationController::setParameter(int index, const QString& value)
{
    if (index < 0 || index >= m_parameters.size()) {
        setError(QStringLiteral("Неверный параметр"));
        return;
    }
    CalibrationParameter& parameter = m_parameters[index];
    // A parameter that was not read is never written: an edit of it would
    // only look accepted.
    if (!parameter.valid) {
        setError(QStringLiteral("Параметр %1 не прочитан из тахографа").arg(parameter.name));
        return;
    }
    const QString name = parameter.name;
    // The stored error belongs to the previous text, so it goes before the new one is judged;
    // validateParameters() sets a fresh one if needed.
    m_validationErrors.remove(name);
    m_lastError.clear();
    if (!CalibrationParameterCodec::setDisplayValue(parameter, value, nullptr)) {
        // Kept as typed; the validation before a write says what is wrong.
        m_pendingTexts.insert(name, value);
        // The row gets the parameter, not the typed text: the list's value comes from the codec,
        // while parameterValue() returns what was typed.
        m_model.updateValue(index, parameter);
        emit stateChanged();
        return;
    }
    m_pendingTexts.remove(name);
    m_model.updateValue(index, parameter);
    if (name == kK) {
        // Read back through the codec instead of reusing the typed text, so that the second row
        // receives the value in the form in which the first one now shows it.
        const QString k = CalibrationParameterCodec::displayValue(parameter);
        for (int i = 0; i < m_parameters.size(); ++i) {
            CalibrationParameter& w = m_parameters[i];
            // An unread row is passed over, by the same rule that refuses a direct edit of one.
            if (w.name != kW || !w.valid)
                continue;
            // The second row's pending text and error are dropped after it has taken the value,
            // because they would otherwise hide it. If the codec refuses the value, both stay.
            if (CalibrationParameterCodec::setDisplayValue(w, k, nullptr)) {
                m_pendingTexts.remove(kW);
                m_validationErrors.remove(kW);
                m_model.updateValue(i, w);
            }
            break;
        }
    }
    emit stateChanged();
}

// True means that no error was raised, not that the codec took the text: a refused text is kept as
// pending without setError(), so it still gives true here and is reported later by
// validateParameters().
bool QmlCalibrationController::setParameterValue(const QString& name, const QString& value)
{
    const int index = indexOf(name);
    if (index < 0) {
        setError(QStringLiteral("Параметр %1 не найден").arg(name));
        return false;
    }
    setParameter(index, value);
    return m_lastError.isEmpty();
}

QString QmlCalibrationController::parameterValue(const QString& name) const
{
    // A pending text comes before the stored value, so the form shows what was typed. An unknown
    // name gives an empty string, just as an empty value does; parameterSupported() can tell the
    // two apart.
    const auto pending = m_pendingTexts.constFind(name);
    if (pending != m_pendingTexts.constEnd())
        return pending.value();
    const int index = indexOf(name);
    return index < 0 ? QString() : CalibrationParameterCodec::displayValue(m_parameters.at(index));
}

// Values come through parameterValue(), so pending texts are included. For a repeated name the
// entry is that of the first row, the one indexOf() finds.
QVariantMap QmlCalibrationController::values() const
{
    QVariantMap out;
    for (const CalibrationParameter& parameter : m_parameters) {
        if (!out.contains(parameter.name))
            out.insert(parameter.name, parameterValue(parameter.name));
    }
    return out;
}

// False for an unknown name as well as for an unread row. Code that fills the form asks this
// first, because setParameterValue() raises an error in both cases.
bool QmlCalibrationController::parameterSupported(const QString& name) const
{
    const int index = indexOf(name);
    return index >= 0 && m_parameters.at(index).valid;
}

QString QmlCalibrationController::parameterNotReadReason(const QString& name) const
{
    const int index = indexOf(name);
    if (index < 0 || !m_parameters.at(index).notRead)
        return QString();
    return m_parameters.at(index).notReadReason;
}

// Limits are in characters, and 0 stands for a name without an entry here. They leave room for the
// largest values named in the hints: 64255 needs 5, 8031 needs 4, and 21474836,475 takes 12 of its
// 14.
int QmlCalibrationController::parameterMaximumLength(const QString& name) const
{
    static const QHash<QString, int> kLengths = {
        {QStringLiteral("vehicleRegistrationNation"), 3},
        {QStringLiteral("vehicleIdentificationNumber"), 17},
        {QStringLiteral("CANvehicleIdentificationNumber"), 17},
        {QStringLiteral("VehicleRegistrationNumber"), 13},
        {kK, 5},
        {kW, 5},
        {QStringLiteral("PulsesPerRevolutionOfOutputShaft"), 5},
        {QStringLiteral("lTyreCircumference"), 4},
        {QStringLiteral("tyreSize"), 15},
        {QStringLiteral("SpeedAuthorised"), 14},
        {QStringLiteral("HighResOdometer"), 14},
        {QStringLiteral("ReadWorkshopCodeFBU"), 5},
    };
    return kLengths.value(name, 0);
}

// A name without an entry gets an empty string. The texts state the limits by hand, so a change in
// parameterMaximumLength(), such as the 17 of the VIN, has to be repeated here.
QString QmlCalibrationController::parameterHint(const QString& name) const
{
    static const QString kPriority =
        QStringLiteral("Приоритет TCO1 выбирается из списка от 0 до 7.");
    static const QString kInterval =
        QStringLiteral("Период TCO1 выбирается из списка: 20 или 50 мс.");
    static const QHash<QString, QString> kHints = {
        {QStringLiteral("vehicleRegistrationNation"),
         QStringLiteral("Код страны из списка тахографа, ровно 3 символа. Пример: RUS.")},
        {QStringLiteral("vehicleIdentificationNumber"),
         QStringLiteral("VIN: ровно 17 заглавных символов, цифры и A-Z без I, O, Q. Пример: "
                        "WVWZZZ1JZXW000001.")},
        {QStringLiteral("CANvehicleIdentificationNumber"),
         QStringLiteral("Подменный VIN CAN: пусто или ровно 17 заглавных символов, без I, O, Q. "
                        "Пример: WVWZZZ1JZXW000001.")},
        {QStringLiteral("VehicleRegistrationNumber"),
         QStringLiteral("Регистрационный номер: до 13 символов. Разрешены цифры, пробел и только "
                        "английские буквы A, B, E, K, M, H, O, P, C, T, Y, X. Пример: A123BC777.")},
        {kK, QStringLiteral("K — целое число от 1000 до 64255 имп/км. Пример: 3600.")},
        {kW, QStringLiteral("W заполняется автоматически тем же значением, что и K.")},
        {QStringLiteral("PulsesPerRevolutionOfOutputShaft"),
         QStringLiteral("Число импульсов на 1000 оборотов вала: целое число до 64255. Пример: "
                        "6000.")},
        {QStringLiteral("lTyreCircumference"),
         QStringLiteral("Длина окружности шины L: целое число от 0 до 8031 мм. Пример: 2136. "
                        "Кнопка L рассчитает значение по маркировке.")},
        {QStringLiteral("tyreSize"),
         QStringLiteral("Маркировка шины — до 15 символов. Пример: 230/65 R15 или 315/95 R22.5.")},
        {QStringLiteral("SpeedAuthorised"),
         QStringLiteral("Максимальная скорость: число от 0 до 250,996 км/ч. Допустимы точка или "
                        "запятая. Пример: 90,000.")},
        {QStringLiteral("HighResOdometer"),
         QStringLiteral("Одометр: неотрицательное число до 21474836,475 км. Допустимы точка или "
                        "запятая. Пример: 123456,789.")},
        {QStringLiteral("ReadWorkshopCodeFBU"),
         QStringLiteral("Прочитанный допуск РФ № — до 5 цифр; значение только для просмотра.")},
        {QStringLiteral("Can1Tco1Priority"), kPriority},
        {QStringLiteral("Can2Tco1Priority"), kPriority},
        {QStringLiteral("CAN1_Interval_TCO1"), kInterval},
        {QStringLiteral("CAN2_Interval_TCO1"), kInterval},
        {QStringLiteral("PTO"),
         QStringLiteral("Параметры режима труда и отдыха выбираются штатными списками и "
                        "диапазонами оригинального ПО.")},
        {QStringLiteral("SourceBacklightBrightnessAdjustment"),
         QStringLiteral("Источник регулировки яркости выбирается из списка: Ручной, CAN или A2.")},
        {QStringLiteral("SourceSpeed"),
         QStringLiteral("Источник скорости выбирается из списка доступных источников.")},
    };
    return kHints.value(name);
}

// An empty result means that the checked rows all passed. Each failing row adds one line and one
// entry in m_validationErrors under its name. The errors are rebuilt from nothing, so those of
// corrected rows vanish, and a skipped registration number carries none.
QStringList QmlCalibrationController::validateParameters(bool skipVehicleRegistration)
{
    m_validationErrors.clear();
    const calibration::CalibrationSettings record = settings();
    QStringList lines;
    for (const CalibrationParameter& parameter : std::as_const(m_parameters)) {
        if (skipVehicleRegistration &&
            parameter.name == QStringLiteral("VehicleRegistrationNumber"))
            continue;
        // Unread and read-only rows are left out, so their contents cannot hold up a write.
        if (!parameter.valid || parameter.access == ParameterAccess::ReadOnly)
            continue;
        // The write stores the settings' workshop mark, not what was typed.
        QString text;
        if (parameter.name == QStringLiteral("ReadWorkshopCodeFBU"))
            text = QString::number(record.workshopMark);
        else
            text = m_pendingTexts.value(parameter.name,
                                        CalibrationParameterCodec::displayValue(parameter));
        QString error;
        if (!CalibrationParameterCodec::validateDisplayValue(parameter, text, &error)) {
            m_validationErrors.insert(parameter.name, error);
            lines << QStringLiteral("• %1: %2").arg(parameterLabel(parameter.name), error);
        }
    }
    return lines;
}

void QmlCalibrationController::setLocalTimeHour(int hour)
{
    // Clamped before the comparison: 30 becomes 23, and a second 30 then counts as unchanged, so
    // it neither marks the clock row modified nor emits a signal.
    hour = qBound(-23, hour, 23);
    if (hour == m_localTimeHour)
        return;
    m_localTimeHour = hour;
    carryCorrections(m_parameters, m_localTimeHour, m_localTimeMinute);
    emit stateChanged();
}

void QmlCalibrationController::setLocalTimeMinute(int minute)
{
    // Minutes carry their own sign, apart from the hours: -75 becomes -59 and does not borrow from
    // the hour correction.
    minute = qBound(-59, minute, 59);
    if (minute == m_localTimeMinute)
        return;
    m_localTimeMinute = minute;
    carryCorrections(m_parameters, m_localTimeHour, m_localTimeMinute);
    emit stateChanged();
}

} // namespace ovrant::qml
