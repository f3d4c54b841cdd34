.pragma library

// The rules of the download page and its two dialogs, apart from the QML so
// that they are tested on their own.

// The status line shows while a download runs and after a failure; a
// successful download leaves it hidden unless its text says what the
// tachograph left out ("Выгрузка завершена: ...").
function statusVisible(running, lastError, statusText) {
    if (running || (lastError !== undefined && lastError !== null && lastError !== ""))
        return true;
    return statusText !== undefined && statusText !== null
           && String(statusText).indexOf("Выгрузка завершена: ") === 0;
}

function statusIsError(lastError) {
    return lastError !== undefined && lastError !== null && lastError !== "";
}

// Below 0 the percentage is not known yet.
function progressValue(progress) {
    return Math.max(0, progress);
}

function progressIndeterminate(progress) {
    return progress < 0;
}

// On Android a screen taller than wide; elsewhere a page narrower than 900.
function narrowLayout(isAndroid, width, height, scale) {
    if (isAndroid)
        return height > width;
    return width < 900 * scale;
}

function formColumns(narrow) {
    return narrow ? 1 : 2;
}

function footerColumns(narrow) {
    return narrow ? 2 : 4;
}

function fileFooterColumns(isAndroid) {
    return isAndroid ? 2 : 3;
}

// "Выгрузка": an external card first asks for its PIN.
function startAction(externalCard) {
    return externalCard ? "pin" : "start";
}

// A download starts once the port scan that was cancelled when the page
// opened has let go of the port, or after kScanWaitMs at most.
var kScanWaitMs = 1000;
function startAfterScan(monitoringBusy, waitedMs) {
    return !monitoringBusy || waitedMs >= kScanWaitMs ? "start" : "wait";
}

// A workshop card is never sent eight 0xFF bytes, nor a PIN it cannot hold:
// "ОК" needs one to eight decimal digits.
function pinAcceptable(pin) {
    return pin !== undefined && pin !== null && /^[0-9]{1,8}$/.test(String(pin));
}

// A day written as ДД.ММ.ГГГГ that the calendar has.
function dateValid(text) {
    var match = /^([0-9]{2})\.([0-9]{2})\.([0-9]{4})$/.exec(text === undefined || text === null ? "" : String(text));
    if (!match)
        return false;
    var day = Number(match[1]), month = Number(match[2]), year = Number(match[3]);
    var date = new Date(year, month - 1, day);
    return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
}

// The red hint under a date field; empty while the field holds a valid date
// or is not used.
function dateHint(text, mode) {
    if (!datesEditable(mode) || dateValid(text))
        return "";
    return "Неверная дата: укажите день в формате ДД.ММ.ГГГГ";
}

// The date fields take their text only in the period mode.
function datesEditable(mode) {
    return mode === "range";
}

// A size ("474 Байт") is never broken between its number and its unit when
// a line wraps.
function unbrokenSize(size) {
    return String(size).replace(/ /g, "\u00a0");
}

function fileSubtitle(row) {
    return row ? row.modified + "  •  " + unbrokenSize(row.size) : "";
}

function fileDetails(row) {
    return row ? "Тип: " + row.kind + "    Дата: " + row.modified + "    Размер: " + unbrokenSize(row.size) : "";
}

function samePath(row, selected) {
    return !!row && !!selected && row.path === selected.path;
}

// After a refresh: the row with the remembered path, else the first row;
// -1 for an empty list.
function selectionAfterRefresh(files, rememberedPath) {
    if (!files || files.length === 0)
        return -1;
    if (rememberedPath) {
        for (var i = 0; i < files.length; ++i) {
            if (files[i].path === rememberedPath)
                return i;
        }
    }
    return 0;
}

function decodeVisible(selected) {
    return !!selected && !!selected.decodable;
}

function decodeEnabled(selected, ddd) {
    return !!selected && !!ddd && !ddd.busy;
}

// Why a selected row cannot be opened yet, in the order the checks run;
// "" when it can. Without a row or a data-file controller: null (nothing
// happens).
function decodeRefusal(selected, ddd, stack) {
    if (!selected || !ddd)
        return null;
    if (!selected.decodable)
        return "Этот файл не поддерживается расшифровкой .ddd.";
    if (!stack || stack.busy)
        return "Не удалось открыть экран расшифровки. Повторите попытку.";
    return "";
}

function openFailure(dddLastError) {
    return dddLastError ? dddLastError : "Не удалось открыть выбранный файл .ddd.";
}
