// The calibration controller's vehicle catalogue: the manufacturer list
// loaded once on the worker thread, the model lists beside the saved
// profiles, a model's summary and the model's CAN settings written into the
// form.

#include "qml/calibration/calibration_controller.h"
#include "qml/calibration/vehicle_names.h"
#include "storage/vehicle_configuration_repository.h"
#include "storage/vehicle_repository.h"

#include <optional>

namespace ovrant::qml {

using storage::Manufacturer;
using storage::VehicleConfigurationRepository;
using storage::VehicleModel;
using storage::VehicleRepository;

namespace {

// The list rows are written with these keys and searched with them again, in this code and in the
// rows taken from the profiles.
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");

QVariantMap row(const QVariant& id, const QString& name)
{
    QVariantMap out;
    out.insert(kId, id);
    out.insert(kName, name);
    return out;
}

// The negative id keeps the row out of catalogue lookups, and the leading "--" lets the text be
// recognised where only a name is passed.
QVariantMap manufacturerPlaceholder()
{
    return row(-1, QStringLiteral("-- Выберите производителя --"));
}

QVariantMap modelPlaceholder()
{
    return row(-1, QStringLiteral("-- Выберите модель --"));
}

// The manufacturer's models from the database; the built-in ones when the
// database cannot be opened.
QList<VehicleModel> catalogueModels(const VehicleRepository& repository, int manufacturerId)
{
    QList<VehicleModel> models = repository.modelsByManufacturer(manufacturerId);
    // An empty answer alone is ambiguous. If the database opens, the manufacturer really has no
    // models there and the empty list stands; the built-in list is for a database that does not
    // open.
    if (!models.isEmpty() || repository.testConnection())
        return models;
    for (const Manufacturer& manufacturer : VehicleRepository::defaultManufacturers()) {
        if (manufacturer.id == manufacturerId)
            return manufacturer.models;
    }
    return {};
}

// The model of that manufacturer, from the database or (when it cannot be
// opened) the built-in catalogue.
std::optional<VehicleModel> findModel(const VehicleRepository& repository, int manufacturerId,
                                      int modelId)
{
    // Negative ids belong to placeholder and profile-only rows, which have no catalogue model
    // behind them.
    if (manufacturerId < 0 || modelId < 0)
        return std::nullopt;
    std::optional<VehicleModel> found;
    // getModel() hands over a pointer that is owned here, so the model is copied out before the
    // pointer's scope ends.
    if (const std::unique_ptr<VehicleModel> model(repository.getModel(modelId)); model)
        found = *model;
    else if (!repository.testConnection()) {
        for (const Manufacturer& manufacturer : VehicleRepository::defaultManufacturers()) {
            if (manufacturer.id != manufacturerId)
                continue;
            for (const VehicleModel& model : manufacturer.models) {
                if (model.id == modelId)
                    found = model;
            }
        }
    }
    // The database lookup goes by model id alone, so the owner is checked afterwards: a model of
    // manufacturer 2 asked for under manufacturer 1 counts as not found.
    if (found && found->manufacturerId != manufacturerId)
        return std::nullopt;
    return found;
}

} // namespace

// Stores the paths without opening anything. The catalogue path is copied when
// initializeVehicleCatalog() posts its work, so it has to be set before that; a later change does
// not reload the manufacturer list.
void QmlCalibrationController::setVehicleDatabasePaths(const QString& catalogue,
                                                       const QString& profiles)
{
    m_vehicleDatabasePath = catalogue;
    m_profileDatabasePath = profiles;
}

void QmlCalibrationController::initializeVehicleCatalog()
{
    // One row is just the placeholder, so more than one means the catalogue is loaded. After a
    // load that produced no manufacturers, a later call may try again.
    if (m_vehicleCatalogLoading || m_vehicleManufacturers.size() > 1)
        return;
    // Set before the work is posted, so that a second call in the meantime posts nothing. The
    // delivery below clears it together with storing the rows.
    m_vehicleCatalogLoading = true;
    // Not a job of the stop counter: a stop during start-up must not leave
    // the catalogue unloaded for the rest of the run.
    m_worker.post([link = m_link, path = m_vehicleDatabasePath](calibration::CalibrationWorkflow&) {
        QVariantList rows{manufacturerPlaceholder()};
        {
            const VehicleRepository repository(path);
            QList<Manufacturer> manufacturers = repository.allManufacturers(true);
            if (manufacturers.isEmpty() && !repository.testConnection())
                manufacturers = VehicleRepository::defaultManufacturers();
            for (const Manufacturer& manufacturer : manufacturers)
                rows.append(row(manufacturer.id, manufacturer.name));
        }
        // The worker fills its own list and leaves the controller's members alone; they change in
        // this delivered function, on the interface thread.
        link.deliver<QmlCalibrationController>(
            [rows = std::move(rows)](QmlCalibrationController& controller) {
                controller.m_vehicleManufacturers = rows;
                controller.m_vehicleCatalogLoading = false;
                emit controller.stateChanged();
            });
    });
}

// The catalogue's manufacturers come first, followed by those known from saved profiles alone.
// Until the catalogue has loaded, the profile names are already listed.
QVariantList QmlCalibrationController::vehicleManufacturers() const
{
    QVariantList out = m_vehicleManufacturers;
    const VehicleConfigurationRepository profiles(m_profileDatabasePath);
    for (const QVariant& entry : profiles.manufacturers()) {
        const QString name = entry.toString();
        bool known = false;
        // The search covers the profile rows added so far as well, so two profile names that
        // sameVehicleName() treats as equal give one row.
        for (const QVariant& existing : std::as_const(out))
            known = known || sameVehicleName(existing.toMap().value(kName).toString(), name);
        if (known)
            continue;
        // The -2 differs from the placeholder's -1 but is negative too, so such a manufacturer
        // gets no catalogue models.
        QVariantMap custom = row(-2, name);
        custom.insert(QStringLiteral("custom"), true);
        out.append(custom);
    }
    return out;
}

QVariantList QmlCalibrationController::vehicleModels(int manufacturerId) const
{
    QVariantList out{modelPlaceholder()};
    if (manufacturerId < 0)
        return out;
    const VehicleRepository repository(m_vehicleDatabasePath);
    for (const VehicleModel& model : catalogueModels(repository, manufacturerId))
        out.append(row(model.id, model.name));
    return out;
}

// Merges catalogue and profiles by manufacturer name. With catalogue models A and B and a saved
// profile B, the result is the placeholder, A, and the profile's B.
QVariantList
QmlCalibrationController::vehicleModelsForManufacturer(const QString& manufacturer) const
{
    QVariantList out{modelPlaceholder()};
    const QString name = manufacturer.trimmed();
    // An empty name or a placeholder text means nothing is chosen, so the databases are not
    // opened.
    if (name.isEmpty() || name.startsWith(QStringLiteral("--")))
        return out;
    QVariantList profileRows;
    {
        const VehicleConfigurationRepository profiles(m_profileDatabasePath);
        profileRows = profiles.models(name);
    }
    // The id is looked up by name in the merged list. It stays negative for an unknown or
    // profile-only manufacturer, and then the profile rows are all that follows the placeholder.
    int manufacturerId = -1;
    for (const QVariant& entry : vehicleManufacturers()) {
        const QVariantMap map = entry.toMap();
        if (sameVehicleName(map.value(kName).toString(), name)) {
            manufacturerId = map.value(kId).toInt();
            break;
        }
    }
    if (manufacturerId >= 0) {
        const VehicleRepository repository(m_vehicleDatabasePath);
        for (const VehicleModel& model : catalogueModels(repository, manufacturerId)) {
            // A saved profile takes the place of the catalogue model with the same name, so the
            // list does not offer both.
            bool shadowed = false;
            for (const QVariant& profile : std::as_const(profileRows))
                shadowed = shadowed ||
                           sameVehicleName(profile.toMap().value(kName).toString(), model.name);
            if (shadowed)
                continue;
            QVariantMap entry = row(model.id, model.name);
            entry.insert(QStringLiteral("isConfiguration"), false);
            out.append(entry);
        }
    }
    out.append(profileRows);
    return out;
}

QVariantMap QmlCalibrationController::vehicleModelInfo(int manufacturerId, int modelId) const
{
    const VehicleRepository repository(m_vehicleDatabasePath);
    const std::optional<VehicleModel> model = findModel(repository, manufacturerId, modelId);
    // An empty map tells the page that there is no such model for this manufacturer.
    if (!model)
        return {};
    QVariantMap out;
    std::optional<QString> manufacturerName;
    for (const Manufacturer& manufacturer : repository.allManufacturers(false)) {
        if (manufacturer.id == manufacturerId)
            manufacturerName = manufacturer.name;
    }
    // The built-in names are tried whenever the database gave none, without asking whether it
    // opens. If they have no match either, the "manufacturer" entry is left out.
    if (!manufacturerName) {
        for (const Manufacturer& manufacturer : VehicleRepository::defaultManufacturers()) {
            if (manufacturer.id == manufacturerId)
                manufacturerName = manufacturer.name;
        }
    }
    if (manufacturerName)
        out.insert(QStringLiteral("manufacturer"), *manufacturerName);
    out.insert(QStringLiteral("model"), model->name);
    out.insert(QStringLiteral("canSpeed"), int(model->canSpeed));
    out.insert(QStringLiteral("protocol"), int(model->protocol));
    out.insert(QStringLiteral("tco1Period"), int(model->tco1Period));
    out.insert(QStringLiteral("tco1Priority"), model->tco1Priority);
    QVariantList ratios;
    for (const int ratio : model->speedRatioPrimaryShaft)
        ratios.append(ratio);
    out.insert(QStringLiteral("ratios"), ratios);
    return out;
}

// Changes single fields of a semicolon-separated value by position and keeps the rest as the form
// has them. With count 3 and field 1 set to 250, "1;;7" becomes "1;0;7" and then "1;250;7".
void QmlCalibrationController::writeFields(const QString& name, int count, const QString& startText,
                                           const QHash<int, QString>& replacements)
{
    if (!parameterSupported(name))
        return;
    // Taken from values(), so a text typed but not yet accepted is the starting point, not the
    // last stored value.
    const QVariantMap current = values();
    QStringList fields =
        (current.contains(name) ? current.value(name).toString() : startText).split(u';');
    // An empty field reads as "0": the CAN rules refuse an empty one.
    for (QString& field : fields) {
        if (field.trimmed().isEmpty())
            field = QStringLiteral("0");
    }
    // Short values are filled up to the count; longer ones keep their extra fields.
    while (fields.size() < count)
        fields.append(QStringLiteral("0"));
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
        // Positions outside the value are ignored, so padding has to come before this step for the
        // later fields to be reachable.
        if (it.key() >= 0 && it.key() < fields.size())
            fields[it.key()] = it.value();
    }
    setParameterValue(name, fields.join(u';'));
}

// Writes the model's CAN settings into the form and sends nothing. An unknown model leaves the
// form untouched, and parameters the tachograph did not deliver are skipped without an error.
void QmlCalibrationController::applyVehicleModel(int manufacturerId, int modelId)
{
    std::optional<VehicleModel> model;
    {
        const VehicleRepository repository(m_vehicleDatabasePath);
        model = findModel(repository, manufacturerId, modelId);
    }
    if (!model)
        return;
    const auto write = [this](const QString& name, const QString& text) {
        if (parameterSupported(name))
            setParameterValue(name, text);
    };
    const QString zero = QStringLiteral("0");
    write(QStringLiteral("Can1Tco1Priority"), QString::number(model->tco1Priority));
    write(QStringLiteral("CAN1_Interval_TCO1"), QString::number(int(model->tco1Period)));
    // Field 0, the switch according to the row's caption, keeps its present setting; speed and
    // identifier come from the model.
    writeFields(
        QStringLiteral("CAN1"), 3, QStringLiteral("0;0;0"),
        {{1, QString::number(int(model->canSpeed))}, {2, QString::number(int(model->protocol))}});
    // The first three fields are cleared, while the fourth, the resistor in the caption, stays as
    // it is.
    writeFields(QStringLiteral("CAN1_DK"), 4, zero, {{0, zero}, {1, zero}, {2, zero}});
    // For CAN2 the switch alone is set to 0, so its speed and identifier survive; the four fields
    // of CAN2_DK are all cleared.
    writeFields(QStringLiteral("CAN2"), 3, zero, {{0, zero}});
    writeFields(QStringLiteral("CAN2_DK"), 4, zero, {{0, zero}, {1, zero}, {2, zero}, {3, zero}});
    // A model may list several ratios and the form has one field, so the first is taken. Without a
    // ratio the field keeps its value.
    if (!model->speedRatioPrimaryShaft.isEmpty())
        write(QStringLiteral("PulsesPerRevolutionOfOutputShaft"),
              QString::number(model->speedRatioPrimaryShaft.first()));
}

} // namespace ovrant::qml
