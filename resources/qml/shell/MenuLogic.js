.pragma library

// Rules of the main menu that need no window: the header title, the version
// lines and when an update dialog may open by itself.

var kTitlePrefix = "Тахограф ";
var kSeriesMarker = "Сер.";
var kNumberMarker = "№";

// The header has its own "Тахограф:" label, so the prefix goes; a title of the
// form "<model>. Сер. №: <serial>" becomes "<model> № <serial>". Anything that
// does not have both markers, or would leave one side empty, stays as it is.
function shortTachoTitle(title) {
    var rest = title === undefined || title === null ? "" : String(title);
    if (rest.indexOf(kTitlePrefix) === 0)
        rest = rest.substring(kTitlePrefix.length);
    var series = rest.indexOf(kSeriesMarker);
    if (series < 0)
        return rest;
    var number = rest.indexOf(kNumberMarker, series + kSeriesMarker.length);
    if (number < 0)
        return rest;
    var model = rest.substring(0, series).replace(/[.\s]+$/, "");
    var serial = rest.substring(number + kNumberMarker.length).replace(/^[\s:]+/, "");
    if (model === "" || serial === "")
        return rest;
    return model + " № " + serial;
}

// What the header shows beside "Тахограф:": the shortened title, and
// "Не подключено" in either layout while no tachograph is known.
function headerTitle(deviceFound, connectedTacho, narrow) {
    var shown = deviceFound ? shortTachoTitle(connectedTacho) : "";
    return shown === "" ? "Не подключено" : shown;
}

// Why the tiles that need a tachograph are disabled: a line under the tiles
// while either is, empty when both can be used.
function disabledTilesReason(app) {
    if (!app || (app.calibrationAvailable && app.downloadAvailable))
        return "";
    return "Тахограф не подключён";
}

function withStatus(text, status) {
    var base = text === undefined || text === null ? "" : String(text);
    if (status === undefined || status === null || String(status) === "")
        return base;
    return base + " (" + status + ")";
}

function programVersionLine(version, updateStatus) {
    return withStatus("Версия ПО: " + version, updateStatus);
}

function firmwareVersionLine(softwareVersion, firmwareStatus) {
    return withStatus(softwareVersion, firmwareStatus);
}

function firmwareOfferDue(deviceFound, updateAvailable, alreadyShown) {
    return !!deviceFound && !!updateAvailable && !alreadyShown;
}

function programOfferDue(updateAvailable, alreadyShown) {
    return !!updateAvailable && !alreadyShown;
}

function firmwareProgressDue(updateFinished, dialogOpen) {
    return !!updateFinished && !dialogOpen;
}

function programUpdatedDue(updateCompleted, alreadyShown) {
    return !!updateCompleted && !alreadyShown;
}

// Tiles in three columns and two rows, or one column when the menu is narrower
// than 640 pixels at the current scale. Above 1.5 (a font of 18 pt and more)
// the scale counts as 1.5: three columns of word-wrapped tiles fit a 1280
// pixel window at every font the settings allow, where one column of six
// would be squashed below its texts.
function isNarrow(width, scale) {
    return width < 640 * Math.min(scale, 1.5);
}
