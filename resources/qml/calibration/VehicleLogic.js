.pragma library

// The rules of the calibration page's vehicle selection and its profile
// dialogs, kept apart from drawing so that they can be tested without a
// window.

var profilePrefix = "profile:";

// Names compare like the profile store: ASCII letters without regard to
// case, every other character exactly ("Альфа" and "альфа" are two names).
function foldAscii(text) {
    return String(text === undefined || text === null ? "" : text).replace(/[A-Z]/g, function (c) {
        return c.toLowerCase();
    });
}

function sameName(a, b) {
    return foldAscii(a) === foldAscii(b);
}

// The profile id of a model row's value, -1 for a catalogue model.
function profileIdOf(value) {
    var text = String(value === undefined || value === null ? "" : value);
    if (text.indexOf(profilePrefix) !== 0)
        return -1;
    var digits = text.substring(profilePrefix.length);
    if (!/^[0-9]+$/.test(digits))
        return -1;
    return parseInt(digits, 10);
}

// The row whose "id" is the given one (compared as text), else the
// placeholder row 0: after a rebuild of the list the box keeps naming the
// same model, not the same row number.
function rowIndexById(rows, id) {
    if (!rows || id === undefined || id === null)
        return 0;
    for (var i = 0; i < rows.length; ++i) {
        if (String(rows[i].id) === String(id))
            return i;
    }
    return 0;
}

// The first row whose "name" is the name in the store's rule, else -1.
function rowIndexByName(rows, name) {
    if (!rows)
        return -1;
    for (var i = 0; i < rows.length; ++i) {
        if (sameName(rows[i].name, name))
            return i;
    }
    return -1;
}

// A box's text for the save dialog's field: empty for a placeholder row.
function nameField(text) {
    var value = String(text === undefined || text === null ? "" : text);
    return value.length === 0 || value.indexOf("--") === 0 ? "" : value;
}

// Whether a profile record names a profile (an empty map is none).
function isRecord(record) {
    return !!record && record.id !== undefined && record.id !== null;
}

// The row a model box returns to when a profile cannot be applied: the
// chosen row while the profile exists, else the confirmed one.
function modelIndexAfterChoice(record, chosenIndex, confirmedIndex) {
    return isRecord(record) ? chosenIndex : confirmedIndex;
}

// The shaft ratios a profile offers: its own value alone, or none.
function profileRatios(record) {
    var parameters = record && record.parameters ? record.parameters : {};
    var text = parameters.PulsesPerRevolutionOfOutputShaft;
    if (text === undefined || text === null || String(text).trim().length === 0)
        return [];
    var value = Number(String(text).trim());
    return isNaN(value) ? [] : [value];
}

var speedNames = ["125 кбит/с", "250 кбит/с", "500 кбит/с", "1000 кбит/с"];

// The "Параметры по CAN" summary of a catalogue model.
function summaryText(info) {
    var value = info || {};
    var ratios = value.ratios || [];
    var speed = speedNames[value.canSpeed];
    return [
        "Выбраны следующие параметры по CAN:",
        "Производитель ТС: " + (value.manufacturer === undefined ? "" : value.manufacturer),
        "Модель ТС: " + (value.model === undefined ? "" : value.model),
        "Скорость CAN: " + (speed === undefined ? "" : speed),
        "Период TCO1: " + (value.tco1Period === 0 ? "20 мс" : "50 мс"),
        "Приоритет TCO1: " + (value.tco1Priority === undefined ? "" : value.tco1Priority),
        "Протокол: " + (value.protocol === 0 ? "11 бит" : "29 бит"),
        "Вал (имп/1000 об.): " + (ratios.length === 1 ? String(ratios[0])
                                  : ratios.length === 0 ? "введите вручную"
                                                        : "выберите из выпадающего списка"),
        "Терминирующий резистор CAN1: выберите самостоятельно!",
        "TCO2, TCO3, TCO4 выключены",
        "CAN2 выключен"
    ].join("\n");
}

// A profile's manufacturer and model as the dialogs name it.
function profileLabel(record) {
    var value = record || {};
    var text = function (part) {
        return part === undefined || part === null ? "" : String(part);
    };
    return text(value.manufacturer) + " — " + text(value.model);
}

function deleteQuestion(label) {
    return "Удалить профиль «" + label + "»? Это действие нельзя отменить.";
}

// What choosing a model row asks for: "profile" (with the id after the
// prefix, -1 when it is no number), "catalogue" (with the model id) or
// "placeholder" (the first row, or a row without a usable id).
function modelChoice(row) {
    var value = row ? row.id : undefined;
    if (String(value === undefined || value === null ? "" : value).indexOf(profilePrefix) === 0)
        return { kind: "profile", profileId: profileIdOf(value) };
    var id = value === undefined || value === null || value === "" ? NaN : Number(value);
    if (isNaN(id) || id < 0)
        return { kind: "placeholder" };
    return { kind: "catalogue", modelId: id };
}

// The row a rebuilt model list shows for the row in effect before it: the
// row with the same id; for a catalogue model that a profile of the same
// name now shadows (a profile saved under its name), that profile's row;
// else (a removed profile, another manufacturer) the placeholder.
function rowAfterRebuild(rows, previous) {
    if (!rows || !previous || previous.id === undefined || previous.id === null)
        return 0;
    var same = rowIndexById(rows, previous.id);
    if (same > 0)
        return same;
    if (modelChoice(previous).kind !== "catalogue")
        return 0;
    for (var j = 1; j < rows.length; ++j) {
        if (modelChoice(rows[j]).kind === "profile" && sameName(rows[j].name, previous.name))
            return j;
    }
    return 0;
}

// The manufacturer row named exactly so after a rebuild, else the placeholder.
function manufacturerRowAfterRebuild(rows, name) {
    if (!rows || name === undefined || name === null || String(name) === "")
        return 0;
    for (var i = 1; i < rows.length; ++i) {
        if (String(rows[i].name) === String(name))
            return i;
    }
    return 0;
}
