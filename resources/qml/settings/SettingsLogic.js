.pragma library

// The rules of the settings page and its dialogs, kept apart from drawing so
// that they can be tested without a window.

var bitRates = [9600, 19200, 38400, 57600, 115200];

var tabTitles = ["Порты", "Данные мастерской", "Карточки", "Принтеры", "Внешний вид", "Программа"];

// The log viewer's filters in the order of their buttons.
var logFilters = [
    { id: "all", text: "Все" },
    { id: "errors", text: "Ошибки" },
    { id: "protocol", text: "Протокол" },
    { id: "bluetooth", text: "Bluetooth" },
    { id: "calibration", text: "Калибровка" },
    { id: "download", text: "Выгрузка" },
    { id: "firmware.update", text: "Обновление ПО" },
    { id: "other", text: "Прочее" }
];

var kNamedCategories = ["protocol", "bluetooth", "calibration", "download", "firmware.update"];
var kMessageLimit = 260;

// What the workshop's name, city and street fields take while typing: the
// characters their save accepts (letters, the blank and . , ' ’ " « » ( ) & №
// + / -; digits in the address fields), no backslash.
var kWorkshopNameTyping = /^[A-Za-zА-Яа-яЁё .,'’"«»()&№+\/-]*$/;
var kWorkshopAddressTyping = /^[A-Za-zА-Яа-яЁё0-9 .,'’"«»()&№+\/-]*$/;

function textOf(value) {
    return value === undefined || value === null ? "" : String(value);
}

// The tab bar gives way to a compact row of buttons below 900 × scale pixels.
function compactTabs(width, scale) {
    return width < 900 * scale;
}

// A caption and its field side by side need 700 scaled pixels.
function stackedFields(width, scale) {
    return width < 700 * scale;
}

// The index of value in list, else 0 (the first entry, the value untouched).
function choiceIndex(list, value) {
    if (!list)
        return 0;
    for (var i = 0; i < list.length; ++i) {
        if (String(list[i]) === String(value))
            return i;
    }
    return 0;
}

function passesFilter(entry, filter) {
    var level = textOf(entry.level).toLowerCase();
    var category = textOf(entry.category).toLowerCase();
    if (filter === "all")
        return true;
    if (filter === "errors")
        return level === "warning" || level === "error" || level === "critical";
    if (filter === "other")
        return kNamedCategories.indexOf(category) < 0;
    return category === filter;
}

function passesSearch(entry, searchText) {
    var q = textOf(searchText).trim().toLowerCase();
    if (q === "")
        return true;
    var joined = [entry.timestamp, entry.timestampDisplay, entry.level, entry.category,
                  entry.operation, entry.message, entry.raw].map(textOf).join(" ").toLowerCase();
    return joined.indexOf(q) >= 0;
}

function filterEntries(entries, filter, searchText) {
    var shown = [];
    for (var i = 0; entries && i < entries.length; ++i) {
        if (passesFilter(entries[i], filter) && passesSearch(entries[i], searchText))
            shown.push(entries[i]);
    }
    return shown;
}

// Runs of white space become one blank; beyond 260 characters the text is
// cut and followed by "…".
function shortMessage(message) {
    var text = textOf(message).replace(/\s+/g, " ").trim();
    if (text.length > kMessageLimit)
        return text.substring(0, kMessageLimit) + "…";
    return text;
}

function levelText(level) {
    var text = textOf(level);
    return text === "" ? "INFO" : text.toUpperCase();
}

function displayTime(entry) {
    var display = textOf(entry.timestampDisplay);
    return display !== "" ? display : textOf(entry.timestamp);
}

// "error", "warning" or "" for the colours of an entry's row.
function severity(level) {
    var text = textOf(level).toLowerCase();
    if (text === "error" || text === "critical")
        return "error";
    if (text === "warning")
        return "warning";
    return "";
}

function countText(shown, all) {
    return "Показано записей: " + shown + " из " + all;
}

// The second line of a customer's row: address and phone that are not empty.
function customerDetails(customer) {
    var parts = [];
    var address = textOf(customer.address).trim();
    var phone = textOf(customer.phone).trim();
    if (address !== "")
        parts.push(address);
    if (phone !== "")
        parts.push(phone);
    return parts.join(" • ");
}

function fileDetails(file) {
    return textOf(file.modified) + " • " + textOf(file.size);
}

// The log viewer's size on the desktop.
function viewerWidth(windowWidth) {
    return Math.min(760, Math.max(320, windowWidth * 0.94));
}

function viewerHeight(windowHeight) {
    return Math.min(720, Math.max(440, windowHeight * 0.88));
}

// The status line: the error first, else the page's own message.
function statusText(lastError, localMessage) {
    var error = textOf(lastError);
    return error !== "" ? error : textOf(localMessage);
}

// The MTP progress bar runs without a figure only until the session has
// reported its first percentage.
function usbProgressIndeterminate(active, progress) {
    return active === true && !(progress > 0);
}

function saveErrorText(lastError) {
    var error = textOf(lastError);
    return error !== "" ? error : "Не удалось сохранить настройки.";
}
