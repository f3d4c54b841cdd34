// The calibration controller's vehicle configuration profiles: the form's
// vehicle settings saved under a manufacturer and a model, listed, compared
// with the form, applied to it and removed. A profile only fills the form;
// the page's write sends it.

#include "calibration/calibration_parameter_codec.h"
#include "qml/calibration/calibration_controller.h"
#include "qml/calibration/calibration_parameter_model.h"
#include "qml/calibration/vehicle_profile_texts.h"
#include "storage/vehicle_configuration_repository.h"

namespace ovrant::qml {
namespace {

// A profile holds a value as the form shows it: without the blanks a
// tachograph pads its texts with ("230/65 R15     "), so that a profile saved
// after a read compares equal with the next read.
QString profileText(const QString& text)
{
    // Blanks go from both ends and those inside stay, so "230/65 R15     " becomes "230/65 R15".
    return text.trimmed();
}

} // namespace

using calibration::CalibrationParameter;
using calibration::CalibrationParameterCodec;
using storage::VehicleConfigurationRepository;

QVariantList QmlCalibrationController::vehicleConfigurations() const
{
    // A repository is opened for each call and closed with it, so the path in force at that moment
    // is the one used.
    const VehicleConfigurationRepository profiles(m_profileDatabasePath);
    return profiles.all();
}

QVariantMap QmlCalibrationController::vehicleConfiguration(int id) const
{
    const VehicleConfigurationRepository profiles(m_profileDatabasePath);
    return profiles.find(id);
}

bool QmlCalibrationController::vehicleConfigurationExists(const QString& manufacturer,
                                                          const QString& model) const
{
    const VehicleConfigurationRepository profiles(m_profileDatabasePath);
    // An empty map is taken as no such profile. The names are passed on as given, without trimming
    // here.
    return !profiles.find(manufacturer, model).isEmpty();
}

// Describes the form as a profile would hold it. Values come from parameterValue(), so texts still
// waiting for validation are included, and parameters the tachograph did not deliver are left out
// instead of appearing as empty.
QVariantMap QmlCalibrationController::currentProfileParameters() const
{
    QVariantMap out;
    for (const QString& key : vehicleProfileKeys()) {
        if (key != kSubstituteVinEnabledKey && parameterSupported(key))
            out.insert(key, profileText(parameterValue(key)));
    }
    // The flag is worked out from the substitute VIN instead of being read under its own key: an
    // empty VIN gives "0", a filled one "1". With the VIN unsupported there is no flag at all.
    if (parameterSupported(kSubstituteVinKey))
        out.insert(kSubstituteVinEnabledKey, parameterValue(kSubstituteVinKey).isEmpty()
                                                 ? QStringLiteral("0")
                                                 : QStringLiteral("1"));
    return out;
}

QVariantList QmlCalibrationController::currentConfigurationParameters() const
{
    return configurationFieldList(currentProfileParameters());
}

QVariantList QmlCalibrationController::configurationFieldList(const QVariantMap& parameters) const
{
    QVariantList out;
    // Walking the key list instead of the map gives the rows a fixed order and drops entries that
    // are not profile keys.
    for (const QString& key : vehicleProfileKeys()) {
        if (!parameters.contains(key))
            continue;
        const QString text = parameters.value(key).toString();
        QVariantMap row;
        row.insert(QStringLiteral("name"), key);
        row.insert(QStringLiteral("label"), parameterLabel(key));
        // The text for display and the stored text go out side by side, so that the page can show
        // the one and still have the other unchanged.
        row.insert(QStringLiteral("value"), vehicleProfileValueText(key, text));
        row.insert(QStringLiteral("rawValue"), text);
        out.append(row);
    }
    return out;
}

// Gives a row for each profile key the given map holds, unchanged ones included; the "changed"
// flag tells them apart. A parameter this tachograph does not support still gets a row, with
// wording in place of its values and "changed" false.
QVariantList QmlCalibrationController::configurationChangeList(const QVariantMap& parameters) const
{
    QVariantList out;
    for (const QString& key : vehicleProfileKeys()) {
        if (!parameters.contains(key))
            continue;
        const bool vin = key == kSubstituteVinEnabledKey;
        // The flag has no value of its own in the form, so both its support and its current state
        // are taken from the substitute VIN.
        const bool supported = parameterSupported(vin ? kSubstituteVinKey : key);
        // Target and current value are both trimmed before they are compared; otherwise the
        // padding of a freshly read text would count as a change.
        const QString target = profileText(parameters.value(key).toString());
        const QString current =
            vin ? (parameterValue(kSubstituteVinKey).isEmpty() ? QStringLiteral("0")
                                                               : QStringLiteral("1"))
                : profileText(parameterValue(key));
        QVariantMap row;
        row.insert(QStringLiteral("name"), key);
        row.insert(QStringLiteral("label"), parameterLabel(key));
        row.insert(QStringLiteral("currentValue"), !supported ? QStringLiteral("не поддерживается")
                                                   : current.isEmpty()
                                                       ? QStringLiteral("—")
                                                       : vehicleProfileValueText(key, current));
        row.insert(QStringLiteral("targetValue"), supported ? vehicleProfileValueText(key, target)
                                                            : QStringLiteral("не будет изменён"));
        row.insert(QStringLiteral("supported"), supported);
        row.insert(QStringLiteral("changed"), supported && current != target);
        out.append(row);
    }
    return out;
}

// The checks run before the database is touched: no running operation, some parameters present,
// acceptable names, and each value valid. One bad value refuses the whole save, so no partial
// profile is stored.
bool QmlCalibrationController::saveVehicleConfiguration(const QString& manufacturer,
                                                        const QString& model)
{
    if (m_busy) {
        setError(QStringLiteral("Дождитесь завершения текущей операции с тахографом."));
        return false;
    }
    if (m_parameters.isEmpty()) {
        setError(QStringLiteral(
            "Нет параметров для сохранения. Сначала прочитайте настройки тахографа."));
        return false;
    }
    // A leading "--" marks the lists' placeholder rows: a name of that form
    // would be a row no list can offer.
    for (const QString& name : {manufacturer.trimmed(), model.trimmed()}) {
        // The names are trimmed first, so "  --X" is refused as well.
        if (name.startsWith(QStringLiteral("--"))) {
            setError(QStringLiteral("Название производителя или модели не может начинаться "
                                    "с «--»."));
            return false;
        }
    }
    const QStringList& keys = vehicleProfileKeys();
    QVariantMap parameters;
    for (const CalibrationParameter& parameter : std::as_const(m_parameters)) {
        // Unread parameters are left out of the profile, so applying it later leaves those fields
        // of the form alone.
        if (!parameter.valid || !keys.contains(parameter.name))
            continue;
        const QString text = profileText(parameterValue(parameter.name));
        QString reason;
        // parameterValue() may return a text the codec has already refused, so the text is
        // validated here before it can reach a profile.
        if (!CalibrationParameterCodec::validateDisplayValue(parameter, text, &reason)) {
            setError(QStringLiteral("Нельзя сохранить конфигурацию: «%1» — %2.")
                         .arg(parameterLabel(parameter.name), reason));
            return false;
        }
        parameters.insert(parameter.name, text);
    }
    // Set after the loop, so it replaces whatever a row of the same name may have put into the
    // map.
    if (parameterSupported(kSubstituteVinKey))
        parameters.insert(kSubstituteVinEnabledKey, parameterValue(kSubstituteVinKey).isEmpty()
                                                        ? QStringLiteral("0")
                                                        : QStringLiteral("1"));
    {
        // The inner scope closes the repository before profilesChanged() emits its signals, whose
        // handlers may ask for the lists again and open their own.
        VehicleConfigurationRepository profiles(m_profileDatabasePath);
        if (!profiles.save(0, manufacturer, model, parameters, nullptr)) {
            const QString error = profiles.lastError();
            setError(error.isEmpty() ? QStringLiteral("Не удалось сохранить конфигурацию.")
                                     : error);
            return false;
        }
    }
    profilesChanged(QStringLiteral("Конфигурация %1 — %2 сохранена.")
                        .arg(manufacturer.trimmed(), model.trimmed()));
    return true;
}

// Fills the form through setParameterValue(), entry by entry, so the usual edit rules apply,
// including the copy of K into W. It reports success once the profile has been found, whether or
// not the codec took each text.
bool QmlCalibrationController::applyVehicleConfiguration(int id)
{
    QVariantMap parameters;
    QString error;
    {
        const VehicleConfigurationRepository profiles(m_profileDatabasePath);
        // A missing profile and a failed query both end in an empty map here; lastError() decides
        // which message is shown.
        parameters = profiles.find(id).value(QStringLiteral("parameters")).toMap();
        error = profiles.lastError();
    }
    if (parameters.isEmpty()) {
        setError(error.isEmpty() ? QStringLiteral("Конфигурация не найдена.") : error);
        return false;
    }
    int count = 0;
    // QVariantMap walks its keys in ascending order.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QString text = it.value().toString();
        if (it.key() == kSubstituteVinEnabledKey) {
            // A flag other than "1" empties the substitute VIN. With "1" nothing is written here,
            // since the number itself comes from its own entry. The flag is not counted.
            if (text != u"1" && parameterSupported(kSubstituteVinKey))
                setParameterValue(kSubstituteVinKey, QString());
            continue;
        }
        if (!parameterSupported(it.key()))
            continue;
        setParameterValue(it.key(), text);
        // Counts the entries handed to the form. A text the codec refuses is among them and waits
        // as typed for the validation before the write.
        ++count;
    }
    // Needed even though setParameter() clears the error: if no entry was supported, an error from
    // an earlier action would still stand beside the success text.
    m_lastError.clear();
    m_statusText = QStringLiteral("Параметры профиля применены к форме (%1). Проверьте их и "
                                  "нажмите «Записать» для передачи тахографу.")
                       .arg(count);
    emit stateChanged();
    return true;
}

bool QmlCalibrationController::deleteVehicleConfiguration(int id)
{
    {
        VehicleConfigurationRepository profiles(m_profileDatabasePath);
        if (!profiles.remove(id)) {
            const QString error = profiles.lastError();
            setError(error.isEmpty() ? QStringLiteral("Конфигурация не найдена или не удалена.")
                                     : error);
            return false;
        }
    }
    profilesChanged(QStringLiteral("Конфигурация удалена."));
    return true;
}

// The texts and the revision are set before either signal goes out, so a handler that reads them
// sees the new state. Clearing the error keeps an old message from standing next to the success
// text.
void QmlCalibrationController::profilesChanged(const QString& statusText)
{
    m_lastError.clear();
    m_statusText = statusText;
    ++m_vehicleConfigurationRevision;
    emit vehicleConfigurationsChanged();
    emit stateChanged();
}

} // namespace ovrant::qml
