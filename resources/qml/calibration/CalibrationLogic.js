.pragma library

// The rules of the calibration page, its tabs and test dialogs, apart from
// the QML so that they are tested on their own. Parameter texts are fields
// joined by ";", counted from 1.

function textOf(value) {
    return value === undefined || value === null ? "" : String(value);
}

// An empty text gives no fields; missing fields are filled with "0".
function splitFields(text, count) {
    var source = textOf(text);
    var fields = source === "" ? [] : source.split(";");
    while (fields.length < count)
        fields.push("0");
    return fields;
}

// An output card: an empty text is off, active level high, K 0.
function splitOutput(text) {
    if (textOf(text) === "")
        return ["0", "1", "0"];
    return splitFields(text, 3);
}

// The work and rest text: an empty text is one empty field, filled to seven.
function splitWorkRest(text) {
    var fields = textOf(text).split(";");
    while (fields.length < 7)
        fields.push("0");
    return fields;
}

function joinFields(fields) {
    return fields.join(";");
}

// The text with field `index` (from 1) replaced by `value`.
function withField(text, count, index, value) {
    var fields = splitFields(text, count);
    fields[index - 1] = String(value);
    return joinFields(fields);
}

function withOutputField(text, index, value) {
    var fields = splitOutput(text);
    fields[index - 1] = String(value);
    return joinFields(fields);
}

function fieldIsOn(text, count, index) {
    return splitFields(text, count)[index - 1] === "1";
}

// A list shows index 0 when the field holds no valid index.
function fieldIndex(text, count, index, choices) {
    var number = Number(splitFields(text, count)[index - 1]);
    if (!Number.isInteger(number) || number < 0 || number >= choices)
        return 0;
    return number;
}

function numberOr(text, fallback) {
    var source = textOf(text).trim();
    if (source === "")
        return fallback;
    var number = Number(source);
    return isFinite(number) ? number : fallback;
}

// The bit of DM1 for a bus: 0x01 for CAN1, 0x10 for CAN2.
function dm1Bit(bus) {
    return bus === 1 ? 0x10 : 0x01;
}

function dm1On(maskText, bus) {
    return (numberOr(maskText, 0) & dm1Bit(bus)) !== 0;
}

function dm1Mask(maskText, bus, on) {
    var mask = numberOr(maskText, 0) & 0x11;
    mask = on ? (mask | dm1Bit(bus)) : (mask & ~dm1Bit(bus));
    return String(mask);
}

// Work and rest: the whole text from the two thresholds and the minimum break;
// fields 6 and 7 are kept.
// A missing or empty field shows the legal maximum.
function breakThreshold(text) {
    return clamp(numberOr(textOf(text).split(";")[1], 270), 180, 270);
}

function restThreshold(text) {
    return clamp(numberOr(textOf(text).split(";")[3], 540), 360, 540);
}

function minimumBreak(text) {
    return splitWorkRest(text)[4] === "10" ? 10 : 15;
}

function workRestText(text, breakMinutes, restMinutes, minimumMinutes) {
    var fields = splitWorkRest(text);
    fields[0] = String(Math.max(0, breakMinutes - 15));
    fields[1] = String(breakMinutes);
    fields[2] = String(Math.max(0, restMinutes - 15));
    fields[3] = String(restMinutes);
    fields[4] = String(minimumMinutes);
    return joinFields(fields);
}

function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
}

// The speed source: the entry whose bit equals the first field, else none (-1).
var speedSources = ["Датчик скорости", "CAN EBC2 (29 бит)", "CAN CCVS (29 бит)", "CAN ETC1 (29 бит)",
                    "OBD2 (11 бит)"];

function speedSourceIndex(text) {
    var first = textOf(text).split(";")[0].trim();
    if (first === "")
        return -1;
    for (var i = 0; i < speedSources.length; ++i) {
        if (first === String(1 << i))
            return i;
    }
    return -1;
}

function speedSourceText(index) {
    return (1 << index) + ";0";
}

// The backlight colours the firmware knows: name, hue (degrees), saturation
// and value (percent).
var colours = [
    { name: "Зелёный", h: 120, s: 100, v: 50 },
    { name: "Красный", h: 0, s: 100, v: 100 },
    { name: "Синий", h: 240, s: 100, v: 100 },
    { name: "Белый", h: 0, s: 0, v: 100 },
    { name: "Жёлтый", h: 60, s: 100, v: 100 },
    { name: "Голубой", h: 180, s: 100, v: 100 },
    { name: "Пурпурный", h: 300, s: 100, v: 100 },
    { name: "Серебряный", h: 0, s: 0, v: 75 },
    { name: "Серый", h: 0, s: 0, v: 50 },
    { name: "Бордовый", h: 0, s: 100, v: 50 },
    { name: "Оливковый", h: 60, s: 100, v: 50 },
    { name: "Лайм", h: 120, s: 100, v: 100 }
];

function colourNames() {
    return colours.map(function (c) { return c.name; });
}

// Clamped to the table; white when empty.
function colourIndex(text) {
    var number = Math.floor(numberOr(text, 3));
    return clamp(number, 0, colours.length - 1);
}

// The measured K: impulses per kilometre, rounded down; 0 when a number is
// not finite or the distance is not above 0.
var kMinimum = 2400;
var kMaximum = 64255;

function measuredK(impulses, distanceText) {
    var distance = Number(textOf(distanceText).replace(",", "."));
    var count = Number(impulses);
    if (!isFinite(distance) || !isFinite(count) || textOf(distanceText).trim() === "" || distance <= 0)
        return 0;
    return Math.floor(count * 1000 / distance);
}

// Empty when the K may be saved, else the refusal.
function kRefusal(k) {
    return k < kMinimum || k > kMaximum ? "Недопустимый Кф!!!" : "";
}

// The tyre marking check of the L button. Returns { ok, text, store }: a bad
// last character is dropped and the rest stored; a bad character elsewhere
// leaves the marking unchanged and unstored. "," and "—" are allowed and
// normalised to "." and "-".
var tyreAllowed = /^[0-9A-Za-z\s\/.\-*×,—]$/;

function tyreCheck(marking) {
    var text = textOf(marking);
    var bad = -1;
    for (var i = 0; i < text.length; ++i) {
        if (!tyreAllowed.test(text.charAt(i))) {
            bad = i;
            break;
        }
    }
    if (bad < 0)
        return { ok: true, text: normaliseTyre(text), store: true };
    if (bad === text.length - 1)
        return { ok: false, text: text.slice(0, -1), store: true };
    return { ok: false, text: text, store: false };
}

function normaliseTyre(text) {
    return text.toUpperCase().replace(/,/g, ".").replace(/—/g, "-");
}

var tyreErrorText = "Недопустимый символ!\n\nРазрешенные символы: цифры, буквы, / - x * R D . , — пробел";

// The registration skip is cleared after a read of a real number; a value of
// question marks keeps the user's choice.
function registrationSkipKept(readNumber) {
    var text = textOf(readNumber).trim();
    return text === "" || /^\?+$/.test(text);
}

// The first read: "wait" while the port scan is in flight, "read" when due,
// "none" otherwise.
function firstReadAction(state) {
    if (state.leaving || !state.autoRead || !state.initialReadPending || state.readCompleted || state.busy)
        return "none";
    if (state.monitoringBusy)
        return "wait";
    return "read";
}

// The page narrows on the desktop below 900 scaled pixels, on Android in portrait.
function narrowLayout(isAndroid, width, height, scale) {
    return isAndroid ? height > width : width < 900 * scale;
}

// The speed names of the CAN detection.
function canSpeedName(index) {
    var names = ["125 кбит/с", "250 кбит/с", "500 кбит/с", "1000 кбит/с"];
    return index >= 0 && index < names.length ? names[index] : "Неизвестная скорость";
}

function canWidthName(index) {
    return index === 1 ? "29 бит" : "11 бит";
}

// The status of a finished CAN search.
function canSearchStatus(available, speed, width, lastError) {
    if (available)
        return "Определено: " + canSpeedName(speed) + ", " + canWidthName(width) + ".";
    return textOf(lastError) !== "" ? lastError : "Скорость CAN не определена.";
}

function sourceSearchStatus(mask, lastError) {
    if (mask >= 0)
        return "Выберите обнаруженный источник и нажмите «Выбор».";
    return textOf(lastError) !== "" ? lastError : "Источники скорости не обнаружены.";
}

function sourceAvailable(mask, index) {
    return mask >= 0 && (mask & (1 << index)) !== 0;
}

// The substitute VIN check: the user's choice while set, else on when the
// read VIN is not empty (once read).
function substituteVinOn(userChoice, readCompleted, vin) {
    if (userChoice !== undefined && userChoice !== null)
        return userChoice;
    return readCompleted && textOf(vin).trim() !== "";
}

// Closing, done once: the state is marked leaving, the timers stop, the
// controller stops, the page is popped, then monitoring resumes. While
// `blockedReason` is not empty (a write is running) nothing closes and the
// reason is returned for the status line. Returns "" when closed now or before.
function closeOnce(state, actions, blockedReason) {
    if (state.leaving)
        return "";
    if (textOf(blockedReason) !== "")
        return blockedReason;
    state.leaving = true;
    state.autoRead = false;
    state.initialReadPending = false;
    actions.stopTimers();
    actions.stop();
    actions.pop();
    actions.resume();
    return "";
}

var tyreFormatHelp = ["Поддерживаемые форматы маркировки шин:", "", "Метрический (грузовые):", "   315/95 R22.5",
                      "   385/65 R22.5", "", "Дюймовый:", "   31x10.50 R15", "   33x12.50 R17", "", "Смешанный:",
                      "   240-508 (9.00 R20)", "   11 R22.5", "", "Широкопрофильный:", "   1080x425—484", "   20,5—25", "",
                      "Диагональные:", "   6.15-13", "   6.15 D 13", "", "Допустимые разделители: / - x * R D",
                      "Дробные значения поддерживаются (22.5, 10.50)"].join("\n");

// The PC clock cell, in UTC: "HH:mm:ss dd.MM.yyyy".
function utcClockText(date) {
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return two(date.getUTCHours()) + ":" + two(date.getUTCMinutes()) + ":" + two(date.getUTCSeconds()) + " "
           + two(date.getUTCDate()) + "." + two(date.getUTCMonth() + 1) + "." + date.getUTCFullYear();
}
