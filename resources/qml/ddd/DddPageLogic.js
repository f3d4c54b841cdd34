.pragma library
.import "DddSections.js" as Sections
.import "DddTableLogic.js" as Table
.import "DddChartLogic.js" as Chart

// Rules of the data-file page that need no window: which sections a file
// shows, the HEX view of a block, the translation of controller texts, the
// file group, the analysis tiles, saved-report lines, the PDF export options
// and the proposed file name. The page only binds and draws these.

var kHexLimit = 65536;
var kHexNotice = "Показаны первые 65536 байт";
var kNoHex = "Нет данных HEX";
var kUnknownName = "????????";

function tr(ru, en, english) {
    return english ? en : ru;
}

// ---------------------------------------------------------------- report

function text(value) {
    return value === undefined || value === null ? "" : String(value);
}

function hasReport(fileName, summary) {
    return text(fileName) !== "" || (summary ? text(summary.fileName) !== "" : false);
}

function isTachographType(type) {
    return type === "Тахограф" || type === "Tachograph";
}

function isTachograph(fileType, summary) {
    return isTachographType(text(fileType)) || (summary ? isTachographType(text(summary.fileType)) : false);
}

// The sections shown for a file: those always visible and those with rows;
// on a driver card also those whose elementary file the file holds as data
// (fileType 0), so that a present but empty file still shows its table.
// `countOf(property)` gives the number of rows of a dataset.
function visibleSections(tachograph, countOf, sectionRows) {
    var present = {};
    if (!tachograph && sectionRows) {
        for (var i = 0; i < sectionRows.length; ++i) {
            var row = sectionRows[i];
            if (row && Number(row.fileType) === 0)
                present[text(row.fileNumber).toUpperCase()] = true;
        }
    }
    var out = [];
    var all = Sections.catalogue(tachograph);
    for (var j = 0; j < all.length; ++j) {
        var section = all[j];
        if (section.always || countOf(section.property) > 0 || (section.fileId && present[section.fileId]))
            out.push(section);
    }
    return out;
}

// ---------------------------------------------------------------- HEX

function hexSource(row) {
    if (!row)
        return "";
    var payload = text(row.payloadHex);
    if (payload === "" && row.data && typeof row.data === "object")
        payload = text(row.data.hex);
    return payload;
}

// "7601 — Сертификат государства-члена": the block's name in the page's
// language, as the contents table shows it.
function hexHeading(row, english) {
    if (!row)
        return "";
    var name = Table.cellText(row, "name", english === true);
    return text(row.fileNumber) + (text(row.name) !== "" ? " — " + name : "");
}

function hex2(n) {
    var s = n.toString(16).toUpperCase();
    return s.length < 2 ? "0" + s : s;
}

function hex8(n) {
    var s = n.toString(16).toUpperCase();
    while (s.length < 8)
        s = "0" + s;
    return s;
}

// The dump of a hexadecimal text: every non-hex character dropped, read as
// pairs (a lone last digit is no byte), at most 65536 bytes, 16 per line.
function hexDumpOfText(hexText) {
    var digits = text(hexText).replace(/[^0-9A-Fa-f]/g, "");
    var total = Math.floor(digits.length / 2);
    if (total === 0)
        return kNoHex;
    var shown = Math.min(total, kHexLimit);
    var lines = [];
    for (var offset = 0; offset < shown; offset += 16) {
        var bytes = [];
        var chars = "";
        var end = Math.min(offset + 16, shown);
        for (var i = offset; i < end; ++i) {
            var b = parseInt(digits.substr(2 * i, 2), 16);
            bytes.push(hex2(b));
            chars += b >= 32 && b <= 126 ? String.fromCharCode(b) : ".";
        }
        var hexPart = bytes.join(" ");
        for (var pad = end - offset; pad < 16; ++pad)
            hexPart += "   ";
        lines.push(hex8(offset) + "  " + hexPart + "  |" + chars + "|");
    }
    var out = lines.join("\n");
    if (total > kHexLimit)
        out += "\n\n" + kHexNotice;
    return out;
}

function hexDump(row) {
    return hexDumpOfText(hexSource(row));
}

// ---------------------------------------------------------------- language

var exactMessages = {
    "Разбор завершён": "Decoding complete",
    "Разбор файла .ddd...": "Decoding .ddd file...",
    "Ошибка разбора": "Decoding error",
    "Выбранный файл не является поддерживаемым DDD-файлом": "The selected file is not a supported DDD file",
    "Файл не выбран": "No file selected",
    "Выберите файл .ddd": "Select a .ddd file",
    "Сохранённый отчёт не найден": "Saved report not found",
    "Отчёт не сохранён": "Report was not saved",
    "Отчёт не сформирован": "Report was not generated",
    "Этот отчёт уже сохранён": "This report is already saved",
    "Ошибка формирования отчёта": "Report generation error",
    "Файл для сохранения не выбран": "No save destination selected",
    "Сформированный PDF пуст": "Generated PDF is empty",
    "Сохранённый отчёт удалён": "Saved report deleted",
    "Запись выбрана": "Record selected",
    "Запись не выбрана": "No record selected",
    "Запись удалена": "Record deleted",
    "Тахограф": "Tachograph",
    "Водительская карта": "Driver card",
    "Карта водителя": "Driver card",
    "Нет данных": "No data"
};

var prefixMessages = [
    ["Файл не найден: ", "File not found: "],
    ["Файл неполный: ", "Incomplete file: "],
    ["Выбранный путь не является файлом: ", "Selected path is not a file: "],
    ["Ошибка: ", "Error: "],
    ["Ошибка разбора: ", "Decoding error: "],
    ["Ошибка выгрузки: ", "Download error: "],
    ["Ошибка чтения: ", "Read error: "],
    ["Не удалось создать временный PDF: ", "Could not create temporary PDF: "],
    ["Не удалось прочитать сформированный PDF: ", "Could not read generated PDF: "],
    ["Не удалось создать PDF: ", "Could not create PDF: "],
    ["Ошибка записи PDF: ", "PDF write error: "],
    ["Отчёт сохранён: ", "Report saved: "],
    ["Отчёт сохранён (№", "Report saved (#"],
    ["Этот отчёт уже сохранён (№", "This report is already saved (#"],
    ["Отчёт сохранён в ReportsDB.db (№", "Report saved to ReportsDB.db (#"],
    ["Сохранённый отчёт №", "Saved report #"],
    ["Превышен дневной лимит вождения: ", "Daily driving limit exceeded: "],
    ["Превышен недельный лимит вождения: ", "Weekly driving limit exceeded: "],
    ["Превышено непрерывное вождение: ", "Continuous driving limit exceeded: "],
    ["Недостаточный ежедневный отдых: ", "Insufficient daily rest: "],
    ["Недостаточный еженедельный отдых: ", "Insufficient weekly rest: "],
    ["Сокращённый еженедельный отдых: ", "Reduced weekly rest: "],
    ["Общее сверхурочное время: ", "Total overtime: "],
    ["Ночных рабочих сессий: ", "Night work sessions: "],
    ["Высокая загрузка. Рекомендуется увеличить время отдыха.",
     "High workload. Increasing rest time is recommended."],
    ["Низкая эффективность вождения. Рассмотрите оптимизацию маршрутов.",
     "Low driving efficiency. Consider route optimization."]
];

// The parts of the decoder's incompleteReason ("; " between them) and
// their English forms.
var incompleteParts = [
    [/^блок (\S+) обрезан на (\d+) байте из (.+)$/, "block $1 cut at byte $2 of $3"],
    [/^блок (\S+) обрезан на (\d+) байте$/, "block $1 cut at byte $2"],
    [/^подпись блока (\S+) обрезана на (\d+) байте из (.+)$/, "signature of block $1 cut at byte $2 of $3"],
    [/^заголовок блока после (\S+) обрезан на (\d+) байте из (\d+)$/,
     "header of the block after $1 cut at byte $2 of $3"],
    [/^заголовок первого блока обрезан на (\d+) байте из (\d+)$/, "header of the first block cut at byte $1 of $2"],
    [/^заголовок блока (\S+) обрезан на (\d+) байте из (\d+)$/, "header of block $1 cut at byte $2 of $3"],
    [/^нет блока (.+)$/, "block $1 missing"],
    [/^нет блоков (.+)$/, "blocks $1 missing"],
    [/^нет подписи блока (.+)$/, "signature of block $1 missing"],
    [/^нет подписей блоков (.+)$/, "signatures of blocks $1 missing"],
    [/^Данные активности повреждены: дни не прочитаны$/, "Activity data damaged: no day read"],
    [/^Данные активности повреждены: прочитано (\d+) \S+ из (\d+), потерян день (.+)$/,
     "Activity data damaged: $1 of $2 days read, day $3 lost"],
    [/^Данные активности повреждены: прочитано (\d+) \S+ из (\d+), потеряны дни с (\S+) по (\S+)$/,
     "Activity data damaged: $1 of $2 days read, days $3 to $4 lost"],
    [/^Данные активности повреждены: прочитано (\d+) \S+ из (\d+), потеряны дни (.+)$/,
     "Activity data damaged: $1 of $2 days read, days $3 lost"],
    [/^Данные активности повреждены: прочитано (\d+) \S+ из (\d+), потеряны записи за (.+)$/,
     "Activity data damaged: $1 of $2 days read, records of $3 lost"],
    [/^Данные активности повреждены: прочитано (\d+) \S+ из (\d+)$/, "Activity data damaged: $1 of $2 days read"]
];

// What the decoder found missing or cut (its incompleteReason), in the
// page's language.
function incompleteReasonText(reason, english) {
    var s = text(reason);
    if (!english || s === "")
        return s;
    var parts = s.split("; ");
    for (var i = 0; i < parts.length; ++i) {
        for (var j = 0; j < incompleteParts.length; ++j) {
            if (incompleteParts[j][0].test(parts[i])) {
                parts[i] = parts[i].replace(incompleteParts[j][0], incompleteParts[j][1]);
                break;
            }
        }
    }
    return parts.join("; ");
}

// A controller text on display: unchanged in Russian; in English an exact
// match is replaced, else the first matching prefix, the rest kept.
function translate(message, english) {
    var s = text(message);
    if (!english || s === "")
        return s;
    if (exactMessages.hasOwnProperty(s))
        return exactMessages[s];
    var incomplete = "Файл неполный: ";
    var at = s.indexOf(incomplete);
    if (at >= 0)
        return (at > 0 ? translate(s.substring(0, at).replace(/\. $/, ""), true) + ". " : "")
               + "Incomplete file: " + incompleteReasonText(s.substring(at + incomplete.length), true);
    var opened = /^Сохранённый отчёт №(\d+) открыт$/.exec(s);
    if (opened)
        return "Saved report #" + opened[1] + " opened";
    var breaks = /^Найдено (\d+) \S+ короче 15 минут$/.exec(s);
    if (breaks)
        return "Found " + breaks[1] + (breaks[1] === "1" ? " break" : " breaks") + " shorter than 15 minutes";
    for (var i = 0; i < prefixMessages.length; ++i) {
        var p = prefixMessages[i];
        if (s.indexOf(p[0]) === 0)
            return p[1] + s.substring(p[0].length);
    }
    return s;
}

var genitiveMonths = [
    ["января", "January"], ["февраля", "February"], ["марта", "March"], ["апреля", "April"],
    ["мая", "May"], ["июня", "June"], ["июля", "July"], ["августа", "August"],
    ["сентября", "September"], ["октября", "October"], ["ноября", "November"], ["декабря", "December"]
];

// A date text in English: Russian genitive month names (any case) become
// English ones; when any did, a trailing " г." is dropped.
function translateDate(value, english) {
    var s = text(value);
    if (!english || s === "")
        return s;
    var replaced = false;
    for (var i = 0; i < genitiveMonths.length; ++i) {
        var pattern = new RegExp(genitiveMonths[i][0], "gi");
        if (pattern.test(s)) {
            s = s.replace(pattern, genitiveMonths[i][1]);
            replaced = true;
        }
    }
    if (replaced)
        s = s.replace(/ г\.(?=\s|$)/g, "");
    return s;
}

// ---------------------------------------------------------------- file group

function orNotFound(value, english) {
    var s = text(value).trim();
    return s !== "" ? s : tr("не найден", "not found", english);
}

// The label/value pairs of the "Файл" group.
function fileGroupRows(state, english) {
    var summary = state.summary || {};
    var rows = [];
    var name = text(state.fileName) !== "" ? state.fileName
             : (text(summary.fileName) !== "" ? summary.fileName : tr("сохранённый отчёт", "saved report", english));
    rows.push([tr("Имя:", "Name:", english), name]);
    var type = text(state.fileType) !== "" ? state.fileType : text(summary.fileType);
    rows.push([tr("Тип:", "Type:", english), orNotFound(translate(type, english), english)]);
    var size = Number(state.fileSize) || 0;
    rows.push([tr("Размер:", "Size:", english),
               size > 0 ? byteCount(size, english) : tr("из базы данных", "from the database", english)]);
    if (isTachograph(state.fileType, summary)) {
        rows.push(["VIN:", orNotFound(summary.vin, english)]);
        rows.push([tr("Рег. номер:", "Reg. number:", english), orNotFound(summary.registrationNumber, english)]);
        var start = text(summary.dataStartDate), end = text(summary.dataEndDate);
        rows.push([tr("Период данных:", "Data period:", english),
                   start !== "" && end !== "" ? translateDate(start, english) + " — " + translateDate(end, english)
                                              : tr("не найден", "not found", english)]);
    } else {
        rows.push([tr("Номер карты:", "Card number:", english), orNotFound(summary.cardNumber, english)]);
        // The holder's name as the card spells it, as the saved reports
        // list shows it too.
        var holder = text(summary.driverName).trim() !== "" ? summary.driverName
                   : (text(summary.driverSurname) + " " + text(summary.driverFirstName)).trim();
        rows.push([tr("Водитель:", "Driver:", english), orNotFound(holder, english)]);
        rows.push([tr("Срок действия:", "Expiry date:", english),
                   orNotFound(translateDate(summary.expiryDate, english), english)]);
    }
    rows.push([tr("События / неисправности:", "Events / faults:", english),
               (Number(summary.eventCount) || 0) + " / " + (Number(summary.faultCount) || 0)]);
    return rows;
}

// "Очистить" acts on what is open: a chosen file or a report shown; never
// while a decode runs. ("Отчёты" stays enabled: it is the way to a saved
// report before any file is open.)
function fileActionsEnabled(hasReport, fileName, busy) {
    return (hasReport === true || text(fileName) !== "") && busy !== true;
}

// The status banner: { text, error, warning } or null when it is hidden. An
// error is red; a file read only in part (`incomplete`, the controller's
// incompleteReason) is amber, never the green of a whole file.
function statusBanner(reportOpen, busy, statusText, lastError, english, incomplete) {
    var error = text(lastError), status = text(statusText);
    if (!(reportOpen || error !== "" || busy) || (status === "" && error === ""))
        return null;
    if (error !== "")
        return { text: translate(error, english), error: true, warning: false };
    return { text: translate(status, english), error: false,
             warning: !busy && reportOpen && text(incomplete) !== "" };
}

// ---------------------------------------------------------------- analysis

function group(analysis, name) {
    var g = analysis ? analysis[name] : undefined;
    return g && typeof g === "object" ? g : {};
}

function textOrDash(value) {
    var s = text(value);
    return s !== "" ? s : "—";
}

function numberOrZero(value) {
    var n = Number(value);
    return isFinite(n) ? n : 0;
}

// A share with one decimal: "28,0 %" in Russian, "28.0 %" in English.
function percent(value, english) {
    var fixed = numberOrZero(value).toFixed(1);
    return (english ? fixed : fixed.replace(".", ",")) + " %";
}

// "1 байт", "4 байта", "12 байт"; "1 byte", "4 bytes".
function byteCount(count, english) {
    var n = Math.abs(Math.floor(Number(count) || 0));
    if (english)
        return n + (n === 1 ? " byte" : " bytes");
    var lastTwo = n % 100, last = n % 10;
    var word = lastTwo >= 11 && lastTwo <= 14 ? "байт"
             : last === 1 ? "байт" : last >= 2 && last <= 4 ? "байта" : "байт";
    return n + " " + word;
}

// Minutes as "HH:MM"; negative as 0, hours at least two digits.
function hoursMinutes(minutes) {
    var m = Math.max(0, Math.round(numberOrZero(minutes)));
    var h = Math.floor(m / 60), rest = m % 60;
    return (h < 10 ? "0" : "") + h + ":" + (rest < 10 ? "0" : "") + rest;
}

function scoreColor(score) {
    var s = numberOrZero(score);
    return s >= 80 ? "#2e7d32" : s >= 60 ? "#a06000" : "#b00020";
}

function workingDays(analysis) {
    var rows = analysis ? analysis.workingHours : undefined;
    return rows && rows.length !== undefined ? rows : [];
}

// The eight tiles: [title, value].
function analysisTiles(analysis, english) {
    var efficiency = group(analysis, "efficiency"), cycles = group(analysis, "drivingCycles");
    return [
        [tr("Рабочее время", "Work time", english), textOrDash(efficiency.totalWorkTime)],
        [tr("Время отдыха", "Rest time", english), textOrDash(efficiency.totalRestTime)],
        [tr("Использование времени", "Time utilisation", english), percent(efficiency.utilizationRate, english)],
        [tr("Эффективность вождения", "Driving efficiency", english), percent(efficiency.drivingEfficiency, english)],
        [tr("Макс. непрерывное вождение", "Max. continuous driving", english), textOrDash(cycles.maxContinuousDriving)],
        [tr("Неделя / две недели", "Week / two weeks", english),
         textOrDash(cycles.weeklyDrivingTime) + " / " + textOrDash(cycles.biWeeklyDrivingTime)],
        [tr("Дней в данных", "Days in data", english), String(workingDays(analysis).length)],
        [tr("Сеансов работы", "Work sessions", english), String(numberOrZero(efficiency.sessionCount))]
    ];
}

function distributionTiles(analysis, english) {
    var c = group(analysis, "classification");
    return [
        [tr("Вождение", "Driving", english), hoursMinutes(c.drivingMinutes)],
        [tr("Работа", "Work", english), hoursMinutes(c.workMinutes)],
        [tr("Доступность", "Availability", english), hoursMinutes(c.availabilityMinutes)],
        [tr("Отдых", "Rest", english), hoursMinutes(c.restMinutes)],
        [tr("Неизвестно", "Unknown", english), hoursMinutes(c.unknownMinutes)]
    ];
}

// The compliance box: { noData, overall, overallColor, daily, dailyColor,
// verdict }. Without activity there is nothing to judge: no score and no
// verdict, only that. The verdict stands beside the overall score and is
// never contradicted by it: a score with findings is never green.
function compliance(analysis, english) {
    if (workingDays(analysis).length === 0)
        return { noData: true, overall: "", overallColor: "#757575", daily: "", dailyColor: "#757575",
                 verdict: tr("Нет данных о деятельности водителя", "No driver activity data", english) };
    var c = group(analysis, "compliance");
    var overall = numberOrZero(c.overallScore), daily = numberOrZero(c.dailyDrivingScore);
    var compliant = c.isCompliant === true;
    var found = c.violations && c.violations.length !== undefined ? c.violations.length : 0;
    var findingColor = overall >= 60 ? "#a06000" : "#b00020";
    return {
        noData: false,
        overall: overall + " / 100", overallColor: compliant ? scoreColor(overall) : findingColor,
        daily: daily + " / 100", dailyColor: scoreColor(daily),
        verdict: compliant ? tr("Нарушений не выявлено", "No violations found", english)
                           : tr("Требуется внимание (нарушений: ", "Attention required (violations: ", english)
                             + found + ")"
    };
}

// The three panels: { title, body }.
var findingPanelTable = [["violations", "Нарушения", "Violations"], ["warnings", "Предупреждения", "Warnings"],
                         ["recommendations", "Рекомендации", "Recommendations"]];

function findingPanels(analysis, english) {
    var c = group(analysis, "compliance");
    var panels = findingPanelTable;
    var out = [];
    for (var i = 0; i < panels.length; ++i) {
        var items = c[panels[i][0]];
        var list = items && items.length !== undefined ? items : [];
        var lines = [];
        for (var j = 0; j < list.length; ++j)
            lines.push("• " + translate(list[j], english));
        out.push({ title: tr(panels[i][1], panels[i][2], english) + " (" + list.length + ")",
                   body: lines.length > 0 ? lines.join("\n") : tr("Нет данных", "No data", english) });
    }
    return out;
}

var workingDayColumns = [
    ["dayNumber", "День", "Day", 80], ["workTime", "Работа", "Work", 100], ["restTime", "Отдых", "Rest", 100],
    ["availableTime", "Доступность", "Availability", 150], ["unknownTime", "Неизвестно", "Unknown", 130],
    ["workStart", "Начало", "Start", 100], ["workEnd", "Окончание", "End", 125],
    ["activityChangesCount", "Изменений", "Changes", 125], ["manualInputCount", "Ручной ввод", "Manual input", 135],
    ["specificConditionCount", "Особые условия", "Specific conditions", 170]
];

function workingDayTableColumns(english) {
    return Sections.tableColumns({ columns: workingDayColumns }, english);
}

// ---------------------------------------------------------------- saved reports

// The name a saved-report line shows: a vehicle unit its description or key;
// a card its description, never a text holding a digit or "?" (a card number
// or chip text).
function savedReportDisplay(row) {
    if (!row)
        return kUnknownName;
    var description = text(row.description).trim();
    if (text(row.reportType) === "Тахограф") {
        if (description !== "")
            return description;
        var key = text(row.keyValue).trim();
        return key !== "" ? key : kUnknownName;
    }
    if (description === "" || /[0-9?]/.test(description))
        return kUnknownName;
    return description;
}

// The headings of the saved reports list's columns.
function savedReportHeadings(english) {
    return [tr("Дата", "Date", english), tr("Вид", "Kind", english), tr("Название", "Name", english)];
}

function deleteQuestion(row, english) {
    var what = text(row ? row.reportDate : "") + " — " + savedReportDisplay(row);
    return tr("Удалить сохранённый отчёт %1? Это действие нельзя отменить.",
              "Delete saved report %1? This cannot be undone.", english).replace("%1", what);
}

// ---------------------------------------------------------------- PDF export

var commonFirst = [["basicInfo", "Основная информация", "Basic information"],
                   ["statistics", "Статистика", "Statistics"]];
// The sections a report may hold, as [export key, dataset property]: their
// names are those of the page's sections (DddSections.js), one name each.
var vehicleUnitChoices = [
    ["tachoEvents", "tachoEvents"], ["tachoFaults", "tachoFaults"], ["overspeed", "overSpeedingEvents"],
    ["calibration", "calibrationData"], ["activity", "activityDaily"], ["places", "placeDailyWorkPeriod"],
    ["detailedSpeed", "detailedSpeed"], ["specificConditions", "specificConditions"],
    ["vuIdentification", "vuIdentification"], ["sensor", "sensorPaired"],
    ["downloadActivity", "downloadActivity"], ["companyLocks", "companyLocks"],
    ["controlActivity", "controlActivity"], ["currentUsage", "currentUsage"],
    ["timeAdjustments", "timeAdjustments"], ["cardIwData", "cardIwData"], ["dayInformation", "dayInformation"]
];
var driverCardChoices = [
    ["events", "events"], ["faults", "faults"], ["vehicles", "vehicles"], ["activity", "activityChanges"],
    ["places", "places"], ["icc", "cardIcc"], ["ic", "cardIc"],
    ["applicationIdentification", "applicationIdentification"], ["cardIdentification", "cardIdentification"],
    ["cardDownload", "cardDownload"], ["drivingLicence", "drivingLicence"],
    ["asn1", "", "ASN.1 / BER", "ASN.1 / BER"]
];
var commonLast = [["analysis", "Анализ", "Analysis"]];

// The section choices of the export dialog, in order: [key, label] and, for
// a section the page shows as a table, its columns [[row key, header], …].
function sectionChoices(tachograph, english) {
    var named = tachograph ? vehicleUnitChoices : driverCardChoices;
    var own = [];
    for (var j = 0; j < named.length; ++j) {
        var section = Sections.byProperty(named[j][1]);
        own.push(section ? [named[j][0], section.ru, section.en, section]
                         : [named[j][0], named[j][2], named[j][3]]);
    }
    var all = commonFirst.concat(own, commonLast);
    var out = [];
    for (var i = 0; i < all.length; ++i) {
        var choice = [all[i][0], english ? all[i][2] : all[i][1]];
        if (all[i][3] && all[i][3].columns)
            choice.push(Sections.tableColumns(all[i][3], english).map(function (c) { return [c[0], c[1]]; }));
        out.push(choice);
    }
    return out;
}

var chartChoiceTable = [
    ["activity", "График активности", "Activity chart", ["activityDaily", "activityChanges"]],
    ["speed", "График детальной скорости", "Detailed speed chart", ["detailedSpeed"]],
    ["mileage", "График пробега", "Distance chart", ["vehicles"]],
    ["events", "График событий", "Events chart", ["tachoEvents", "events"]],
    ["faults", "График неисправностей", "Faults chart", ["tachoFaults", "faults"]],
    ["odometer", "График одометра", "Odometer chart", ["dayInformation"]],
    ["places", "График мест", "Places chart", ["placeDailyWorkPeriod", "places"]],
    ["calibration", "График калибровок", "Calibrations chart", ["calibrationData"]],
    ["workingTime", "График рабочего времени", "Work time chart", []]
];

// The chart choices offered for the shown report: [key, label]; a chart is
// offered when one of its datasets has rows (work time: the analysis's days).
function chartChoices(countOf, workingDayCount, english) {
    var out = [];
    for (var i = 0; i < chartChoiceTable.length; ++i) {
        var c = chartChoiceTable[i];
        var offered = c[0] === "workingTime" ? workingDayCount > 0 : false;
        for (var j = 0; j < c[3].length && !offered; ++j)
            offered = countOf(c[3][j]) > 0;
        if (offered)
            out.push([c[0], english ? c[2] : c[1]]);
    }
    return out;
}

// Every section checked and every chart unchecked, as the dialog opens.
function initialSelection(sectionList, chartList) {
    var sections = {}, graphs = {};
    for (var i = 0; i < sectionList.length; ++i)
        sections[sectionList[i][0]] = true;
    for (var j = 0; j < chartList.length; ++j)
        graphs[chartList[j][0]] = false;
    return { sections: sections, graphs: graphs };
}

// The PDF report's own words that the page does not show, with their
// English forms: its title and footer, its analysis figures and its chart
// axes. What the page shows too (the working-day columns, the finding
// panels, the chart titles) the report takes from the page's tables.
var reportOwnTexts = [
    ["Отчёт по карте водителя", "Driver card report"],
    ["Отчёт по тахографу", "Tachograph report"],
    ["Отчёт расшифровки .ddd", ".ddd decoding report"],
    ["Страница %1", "Page %1"],
    [" (продолжение)", " (continued)"],
    ["Не указано", "Not given"],
    ["Анализ рабочего времени и нарушений", "Working time and violations analysis"],
    ["Рабочее время", "Work time"],
    ["Время отдыха", "Rest time"],
    ["Максимальное непрерывное вождение", "Maximum continuous driving"],
    ["Недельное вождение", "Weekly driving"],
    ["Двухнедельное вождение", "Two-week driving"],
    ["Сверхурочное время", "Overtime"],
    ["Короткие перерывы", "Short breaks"],
    ["Ежедневный отдых", "Daily rest"],
    ["Оценка соответствия", "Compliance score"],
    ["Рабочие дни", "Working days"],
    ["Описание", "Description"],
    ["Изменения активности по дням", "Activity changes by day"],
    ["Записей", "Records"],
    ["Детальная скорость", "Detailed speed"],
    ["Скорость, км/ч", "Speed, km/h"],
    ["Секунды от начала блока", "Seconds from the block's start"],
    ["Пробег по автомобилям", "Distance by vehicle"],
    ["Пробег, км", "Distance, km"],
    ["Транспортное средство", "Vehicle"],
    ["Количество", "Count"],
    ["Тип события", "Event type"],
    ["Тип неисправности", "Fault type"],
    ["Показания одометра по дням", "Odometer readings by day"],
    ["Показание, км", "Reading, km"],
    ["Страна / регион", "Country / region"],
    ["Калибровки", "Calibrations"],
    ["Дата / назначение", "Date / purpose"],
    ["Часы", "Hours"]
];

// The texts the PDF report prints in the page's language, keyed by their
// Russian form (empty in Russian): its own words, and the analysis's
// messages as the page's panels word them.
function reportTexts(english, analysis) {
    var texts = {};
    if (!english)
        return { texts: texts, twins: {}, months: [] };
    var c = group(analysis, "compliance");
    for (var f = 0; f < findingPanelTable.length; ++f) {
        var items = c[findingPanelTable[f][0]];
        for (var m = 0; items && m < items.length; ++m)
            texts[text(items[m])] = translate(items[m], true);
    }
    for (var i = 0; i < reportOwnTexts.length; ++i)
        texts[reportOwnTexts[i][0]] = reportOwnTexts[i][1];
    for (var c = 0; c < workingDayColumns.length; ++c)
        texts[workingDayColumns[c][1]] = workingDayColumns[c][2];
    for (var p = 0; p < findingPanelTable.length; ++p)
        texts[findingPanelTable[p][1]] = findingPanelTable[p][2];
    for (var t = 0; t < Chart.titles.length; ++t)
        texts[Chart.titles[t][0]] = Chart.titles[t][1];
    return { texts: texts, twins: Table.englishTwins, months: genitiveMonths };
}

// The confirmed options: { options } or { error } when nothing is checked.
function exportOptions(sectionList, sectionChecked, chartList, chartChecked, english, analysis) {
    var sections = [], graphs = [];
    for (var i = 0; i < sectionList.length; ++i)
        if (sectionChecked && sectionChecked[sectionList[i][0]] === true)
            sections.push(sectionList[i][0]);
    for (var j = 0; j < chartList.length; ++j)
        if (chartChecked && chartChecked[chartList[j][0]] === true)
            graphs.push(chartList[j][0]);
    if (sections.length === 0 && graphs.length === 0)
        return { error: tr("Выберите хотя бы один раздел или график", "Select at least one section or chart", english) };
    // The report names its sections as the dialog did and prints its values
    // by the page's rules, in the page's language.
    var titles = {}, columns = {};
    for (var k = 0; k < sectionList.length; ++k) {
        titles[sectionList[k][0]] = sectionList[k][1];
        if (sectionList[k].length > 2)
            columns[sectionList[k][0]] = sectionList[k][2];
    }
    var display = Table.displayTexts(english === true);
    var own = reportTexts(english === true, analysis);
    return { options: { sections: sections, graphs: graphs, english: english === true, titles: titles,
                        labels: display.labels, values: display.values,
                        columns: columns, texts: own.texts, twins: own.twins, months: own.months } };
}

// The source file's name fit for a file name: its extension dropped, every
// character but Latin and Cyrillic letters, digits, ".", "_" and "-" replaced
// by "_", and "_" trimmed from both ends.
function sourceName(fileName, summaryFileName, english) {
    var name = text(fileName) !== "" ? text(fileName) : text(summaryFileName);
    var dot = name.lastIndexOf(".");
    if (dot >= 0)
        name = name.substring(0, dot);
    name = name.replace(/[^A-Za-zА-Яа-яЁё0-9._-]/g, "_").replace(/^_+|_+$/g, "");
    return name !== "" ? name : tr("расшифрованный_файл", "decoded_file", english);
}

function proposedPdfName(tachograph, fileName, summaryFileName, english) {
    var prefix = tachograph ? tr("Отчёт_тахографа", "Tachograph_report", english)
                            : tr("Отчёт_карты_водителя", "Driver_card_report", english);
    return prefix + "_" + sourceName(fileName, summaryFileName, english) + ".pdf";
}

// What the page hands to exportReportPdf: the chosen URL as the dialog gave
// it (the controller makes a "file:" URL a local path); only when the dialog
// gave nothing, the proposed name in its current folder.
function exportTarget(selectedUrl, currentFolder, proposedName) {
    var chosen = text(selectedUrl);
    if (chosen !== "")
        return chosen;
    var folder = text(currentFolder);
    if (folder === "")
        return proposedName;
    return folder.replace(/\/+$/, "") + "/" + proposedName;
}
