.pragma library

// The rules of the documents page and its two dialogs: texts, choices, the
// print options, the preview's fit and the default parties of a selection.

var kDefaultSetupTable = "Стойка двери водителя";
var kDefaultNote = "Эксплуатация только на территории РФ.";

// null and undefined read as "".
function textOf(value) {
    return value === null || value === undefined ? "" : String(value);
}

function selectedValue(selected, key) {
    return selected ? textOf(selected[key]) : "";
}

function columnTitles(narrow) {
    return narrow ? ["№\nзаказа", "Клиент", "Дата\nнастр.", "Сер.\n№", "След.\nнастр.", "Гос.\n№"]
                  : ["Номер\nзаказа", "Клиент", "Дата\nнастройки", "Сер. номер\nтахографа",
                     "Дата след.\nкалибровки", "Гос. номер"];
}

var kColumnKeys = ["order", "customer", "date", "serial", "nextCalibration", "vehicle"];

function normalName(text) {
    return textOf(text).trim().toLowerCase();
}

// The master whose fullName equals the value exactly; -1 when none.
function masterIndex(masters, value) {
    var text = textOf(value);
    for (var i = 0; masters && i < masters.length; ++i) {
        if (textOf(masters[i].fullName) === text)
            return i;
    }
    return -1;
}

// The customer whose trimmed lower-case name equals the value's; -1 when none
// or when the value is blank.
function customerIndex(customers, value) {
    var wanted = normalName(value);
    if (wanted === "")
        return -1;
    for (var i = 0; customers && i < customers.length; ++i) {
        if (normalName(customers[i].name) === wanted)
            return i;
    }
    return -1;
}

// What the default-parties step changes in the selection, as a list of
// {key, value}: the first master when none is set, the directory's customer
// (by name, or the first one when no name is set) with its address and phone.
// Applying the list and asking again gives an empty list.
function defaultPartyUpdates(selected, masters, customers) {
    var updates = [];
    if (!selected || Object.keys(selected).length === 0)
        return updates;
    if (textOf(selected.OrderMaster).trim() === "" && masters && masters.length > 0)
        updates.push({ key: "OrderMaster", value: textOf(masters[0].fullName) });
    var index = customerIndex(customers, selected.CustomerName);
    if (index < 0 && textOf(selected.CustomerName).trim() === "" && customers && customers.length > 0)
        index = 0;
    if (index >= 0) {
        var customer = customers[index];
        var pairs = [["CustomerName", "name"], ["CustomerAddress", "address"], ["CustomerPhone", "phone"]];
        for (var i = 0; i < pairs.length; ++i) {
            var wanted = textOf(customer[pairs[i][1]]);
            if (textOf(selected[pairs[i][0]]) !== wanted)
                updates.push({ key: pairs[i][0], value: wanted });
        }
    }
    return updates;
}

// A click on a journal row: "keep" for the row already selected (what was
// typed stays), "ask" for another row while the selection has edits (they
// would be lost), else "select".
function rowClickStep(selectedId, clickedId, hasEdits) {
    var selected = textOf(selectedId);
    if (selected !== "" && selected === textOf(clickedId))
        return "keep";
    return selected !== "" && hasEdits ? "ask" : "select";
}

// The "Да"/"Нет" choice shows "Да" only for "Да".
function yesNoIndex(value) {
    return textOf(value) === "Да" ? 1 : 0;
}

// Print form.
function paperChoices(sticker) {
    var papers = ["A4", "A5", "Letter"];
    if (sticker)
        papers.push("Размер ленты из драйвера (рекомендуется)", "Наклейка 100 × 18,6 мм (заданный размер)");
    return papers;
}

var kPaperKeys = ["A4", "A5", "Letter", "driver", "sticker"];
var kOrientations = ["Книжная", "Альбомная"];
var kColours = ["Цветная", "Чёрно-белая"];
var kDuplexes = ["Без двусторонней печати", "По длинной стороне", "По короткой стороне"];
var kScales = ["По размеру страницы", "100%"];

function initialPaperIndex(sticker) {
    return sticker ? 3 : 0;
}

function initialPrinterIndex(printers, sticker, printerAct, printerLabel) {
    var wanted = sticker ? printerLabel : printerAct;
    var index = printers ? printers.indexOf(textOf(wanted)) : -1;
    return index >= 0 ? index : 0;
}

function printOptions(printerText, paperIndex, orientationIndex, copies, colourIndex, duplexIndex,
                      scaleIndex) {
    return {
        printerName: textOf(printerText),
        paper: kPaperKeys[Math.max(0, Math.min(kPaperKeys.length - 1, paperIndex))],
        orientation: orientationIndex === 1 ? "landscape" : "portrait",
        copies: copies,
        color: colourIndex === 0,
        duplex: duplexIndex === 1 || duplexIndex === 2 ? duplexIndex : 0,
        fitToPage: scaleIndex === 0
    };
}

function printHint(error, sticker, paperIndex) {
    if (textOf(error) !== "")
        return error;
    if (sticker && paperIndex === 3)
        return "В окне печати выберите установленную ленту. Наклейка будет вписана в её печатную область.";
    return "Проверьте параметры и нажмите «Печать».";
}

function printFailureText(lastError) {
    return textOf(lastError) !== "" ? lastError : "Печать не выполнена.";
}

// Preview: the fits leave a 12-pixel margin on each side.
function pageFitZoom(viewWidth, viewHeight, imageWidth, imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return 1.0;
    return Math.max(0.05, Math.min((viewWidth - 24) / imageWidth, (viewHeight - 24) / imageHeight));
}

function widthFitZoom(viewWidth, imageWidth) {
    if (imageWidth <= 0)
        return 1.0;
    return Math.max(0.05, (viewWidth - 24) / imageWidth);
}

// "−" and "+": a step of 0.1 within 0.1 and 3.0, kept on the tenth.
function steppedZoom(zoom, direction) {
    var next = Math.round((zoom + 0.1 * direction) * 10) / 10;
    return Math.max(0.1, Math.min(3.0, next));
}

function zoomText(zoom) {
    return Math.round(zoom * 100) + "%";
}

function fittedZoom(mode, zoom, viewWidth, viewHeight, imageWidth, imageHeight) {
    if (mode === "page")
        return pageFitZoom(viewWidth, viewHeight, imageWidth, imageHeight);
    if (mode === "width")
        return widthFitZoom(viewWidth, imageWidth);
    return zoom;
}
