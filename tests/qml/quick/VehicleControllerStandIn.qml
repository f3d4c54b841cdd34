import QtQuick

// What the calibration page and its vehicle dialogs use of the calibration
// controller, over a two-maker catalogue and an in-memory profile store that
// compares names like the real one (ASCII letters folded, others exact).
// Every vehicle call is recorded in `calls` as [name, arguments...].
QtObject {
    id: standIn

    property bool busy: false
    property bool connected: true
    property bool readCompleted: true
    property bool impulseCounting: false
    property int impulses: 0
    property int localTimeHour: 0
    property int localTimeMinute: 0
    property string statusText: ""
    property string lastError: ""
    property string canResult: ""
    property bool canDetectionAvailable: false
    property int canDetectedSpeed: -1
    property int canDetectedIdentifier: -1
    property int canDetectedBus: -1
    property int sourceSpeedMask: 0
    property bool sourceSpeedSearching: false
    property var values: ({ "PulsesPerRevolutionOfOutputShaft": "8", "CAN1": "1;1;0" })
    property var validationErrors: ({})
    property int vehicleConfigurationRevision: 0
    // Profile records as the store returns them, ids from 1.
    property var profiles: []
    property int nextId: 1
    property bool refuseSave: false
    // vehicleConfiguration() answers an empty map: a profile removed meanwhile.
    property bool profilesVanish: false
    property var calls: []

    readonly property var catalogue: [
        { id: 0, name: "ACME", models: [
              { id: 4, name: "Road 100", canSpeed: 1, protocol: 0, tco1Period: 0, tco1Priority: 6, ratios: [8] },
              { id: 5, name: "Road 200", canSpeed: 2, protocol: 1, tco1Period: 1, tco1Priority: 3, ratios: [8, 6] }] },
        { id: 1, name: "BOLT", models: [
              { id: 7, name: "Hauler", canSpeed: 0, protocol: 0, tco1Period: 0, tco1Priority: 2, ratios: [] }] }
    ]
    readonly property var vehicleManufacturers: manufacturerRows(profiles)

    signal stateChanged()
    signal vehicleConfigurationsChanged()
    signal validationFailed(string text)
    signal writeSucceeded(string text)

    function fold(text) {
        return String(text).trim().replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
    }

    function record(name, args) {
        calls = calls.concat([[name].concat(args)]);
    }

    function callsOf(name) {
        return calls.filter(function (call) { return call[0] === name; });
    }

    function manufacturerRows(list) {
        var rows = [{ id: -1, name: "-- Выберите производителя --" }];
        catalogue.forEach(function (maker) { rows.push({ id: maker.id, name: maker.name }); });
        var names = list.map(function (p) { return p.manufacturer; }).sort();
        names.forEach(function (name) {
            if (!rows.some(function (row) { return fold(row.name) === fold(name); }))
                rows.push({ id: -2, name: name, custom: true });
        });
        return rows;
    }

    function vehicleModelsForManufacturer(manufacturer) {
        var rows = [{ id: -1, name: "-- Выберите модель --" }];
        var name = String(manufacturer).trim();
        if (name === "" || name.indexOf("--") === 0)
            return rows;
        var own = profiles.filter(function (p) { return fold(p.manufacturer) === fold(name); })
                          .sort(function (a, b) { return a.model < b.model ? -1 : 1; })
                          .map(function (p) {
                              return { id: "profile:" + p.id, name: p.model, profileId: p.id, isConfiguration: true };
                          });
        var maker = catalogue.filter(function (m) { return fold(m.name) === fold(name); })[0];
        if (maker) {
            maker.models.forEach(function (model) {
                if (!own.some(function (row) { return fold(row.name) === fold(model.name); }))
                    rows.push({ id: model.id, name: model.name, isConfiguration: false });
            });
        }
        return rows.concat(own);
    }

    function catalogueModel(manufacturerId, modelId) {
        var maker = catalogue.filter(function (m) { return m.id === manufacturerId; })[0];
        var model = maker ? maker.models.filter(function (m) { return m.id === modelId; })[0] : undefined;
        return model ? { maker: maker, model: model } : undefined;
    }

    function vehicleModelInfo(manufacturerId, modelId) {
        record("vehicleModelInfo", [manufacturerId, modelId]);
        var found = catalogueModel(manufacturerId, modelId);
        if (!found)
            return {};
        var m = found.model;
        return { manufacturer: found.maker.name, model: m.name, canSpeed: m.canSpeed, protocol: m.protocol,
                 tco1Period: m.tco1Period, tco1Priority: m.tco1Priority, ratios: m.ratios };
    }

    function applyVehicleModel(manufacturerId, modelId) {
        record("applyVehicleModel", [manufacturerId, modelId]);
    }

    function find(id) {
        return profiles.filter(function (p) { return p.id === id; })[0];
    }

    function vehicleConfigurations() {
        return profiles.slice().sort(function (a, b) {
            return a.manufacturer + a.model < b.manufacturer + b.model ? -1 : 1;
        });
    }

    function vehicleConfiguration(id) {
        record("vehicleConfiguration", [id]);
        var found = find(id);
        return found && !profilesVanish ? found : {};
    }

    function vehicleConfigurationExists(manufacturer, model) {
        return profiles.some(function (p) {
            return fold(p.manufacturer) === fold(manufacturer) && fold(p.model) === fold(model);
        });
    }

    function currentConfigurationParameters() {
        return [{ name: "CAN1", label: "CAN1", value: "включён; 250 кбит/с; 11 бит", rawValue: "1;1;0" },
                { name: "PulsesPerRevolutionOfOutputShaft", label: "Вал", value: "8", rawValue: "8" }];
    }

    function configurationFieldList(parameters) {
        return Object.keys(parameters).map(function (key) {
            return { name: key, label: "Подпись " + key, value: "Текст " + parameters[key], rawValue: parameters[key] };
        });
    }

    // "CAN2" stands for a parameter this tachograph does not support.
    function configurationChangeList(parameters) {
        return Object.keys(parameters).map(function (key) {
            var supported = key !== "CAN2";
            return { name: key, label: "Подпись " + key,
                     currentValue: supported ? "Сейчас " + key : "не поддерживается",
                     targetValue: supported ? "После " + parameters[key] : "не будет изменён",
                     supported: supported, changed: supported };
        });
    }

    function changed(text) {
        statusText = text;
        vehicleConfigurationRevision += 1;
        vehicleConfigurationsChanged();
        stateChanged();
    }

    function saveVehicleConfiguration(manufacturer, model) {
        record("saveVehicleConfiguration", [manufacturer, model]);
        if (refuseSave) {
            statusText = "Нельзя сохранить конфигурацию: «K» — неверно.";
            stateChanged();
            return false;
        }
        var parameters = { "CAN1": "1;1;0", "PulsesPerRevolutionOfOutputShaft": "8" };
        var existing = profiles.filter(function (p) {
            return fold(p.manufacturer) === fold(manufacturer) && fold(p.model) === fold(model);
        })[0];
        var rest = profiles.filter(function (p) { return p !== existing; });
        var saved = existing ? { id: existing.id, manufacturer: existing.manufacturer, model: existing.model,
                                 parameters: parameters }
                             : { id: nextId++, manufacturer: manufacturer.trim(), model: model.trim(),
                                 parameters: parameters };
        profiles = rest.concat([saved]);
        changed("Конфигурация " + manufacturer.trim() + " — " + model.trim() + " сохранена.");
        return true;
    }

    function applyVehicleConfiguration(id) {
        record("applyVehicleConfiguration", [id]);
        if (!find(id)) {
            statusText = "Конфигурация не найдена.";
            lastError = statusText;
            stateChanged();
            return false;
        }
        statusText = "Параметры профиля применены к форме (1). Проверьте их и нажмите «Записать» для передачи тахографу.";
        lastError = "";
        stateChanged();
        return true;
    }

    function deleteVehicleConfiguration(id) {
        record("deleteVehicleConfiguration", [id]);
        if (!find(id)) {
            statusText = "Конфигурация не найдена или не удалена.";
            stateChanged();
            return false;
        }
        profiles = profiles.filter(function (p) { return p.id !== id; });
        changed("Конфигурация удалена.");
        return true;
    }

    // The tabs' members.
    function parameterSupported(name) { return true; }
    function parameterNotReadReason(name) { return ""; }
    function parameterMaximumLength(name) { return 20; }
    function parameterHint(name) { return ""; }
    function parameterValue(name) { return values[name] || ""; }
    function setParameterValue(name, value) { return true; }
    function read() {}
    function write(skip) {}
    function stop() {}
    function startAdjustment() {}
    function resetImpulseMeasurement() {}
    function calculateTireCircumference(marking) { return ""; }
}
