import QtQuick
import QtTest
import "qrc:/qml/Ovrant/ddd/DddPageLogic.js" as Logic
import "qrc:/qml/Ovrant/ddd/DddSections.js" as Sections
import "qrc:/qml/Ovrant/ddd/DddTableLogic.js" as Table

TestCase {
    name: "DddPageLogic"

    function hexOf(count) {
        var s = "";
        for (var i = 0; i < count; ++i) {
            var b = (i % 256).toString(16);
            s += b.length < 2 ? "0" + b : b;
        }
        return s;
    }

    // ------------------------------------------------------------ HEX

    function test_hexShortLastLine() {
        // 18 bytes: a full line, then two bytes padded to the character column.
        var text = Logic.hexDumpOfText("41424344454647484950515253545556" + "007E");
        var lines = text.split("\n");
        compare(lines.length, 2);
        compare(lines[0], "00000000  41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56  |ABCDEFGHIPQRSTUV|");
        compare(lines[1], "00000010  00 7E" + "                                          " + "  |.~|");
        // The character column starts at the same place on both lines.
        compare(lines[1].indexOf("|"), lines[0].indexOf("|"));
    }

    function test_hexDropsNonHexCharacters() {
        compare(Logic.hexDumpOfText("4g1 :4\n2-z"), Logic.hexDumpOfText("4142"));
        compare(Logic.hexDumpOfText("ab"), "00000000  AB" + Array(15 * 3 + 1).join(" ") + "  |.|");
    }

    function test_hexLongBlockShowsFirst65536Bytes() {
        var text = Logic.hexDumpOfText(hexOf(65537));
        var lines = text.split("\n");
        compare(lines.length, 4096 + 2);
        compare(lines[4095].substring(0, 8), "0000FFF0");
        compare(lines[4096], "");
        compare(lines[4097], "Показаны первые 65536 байт");
        // Exactly 65536 bytes: no notice.
        var exact = Logic.hexDumpOfText(hexOf(65536)).split("\n");
        compare(exact.length, 4096);
        verify(exact[4095].indexOf("Показаны") < 0);
    }

    function test_hexWithoutBytes_data() {
        return [
            { tag: "empty", row: { payloadHex: "" } },
            { tag: "only junk", row: { payloadHex: "zz--" } },
            { tag: "one digit", row: { payloadHex: "A" } },
            { tag: "no row", row: null }
        ];
    }

    function test_hexWithoutBytes(data) {
        compare(Logic.hexDump(data.row), "Нет данных HEX");
    }

    function test_hexTakesTheDataMapWhenThereIsNoPayload() {
        compare(Logic.hexDump({ payloadHex: "", data: { hex: "4142" } }), Logic.hexDumpOfText("4142"));
        compare(Logic.hexDump({ payloadHex: "43", data: { hex: "4142" } }), Logic.hexDumpOfText("43"));
        compare(Logic.hexHeading({ fileNumber: "0502", name: "EF Events" }), "0502 — Данные событий");
        compare(Logic.hexHeading({ fileNumber: "7699", name: "EF Events" }), "7699 — EF Events");
        compare(Logic.hexHeading({ fileNumber: "0502", name: "" }), "0502");
        // The block's name in the page's language.
        compare(Logic.hexHeading({ fileNumber: "7601", name: "MemberStateCertificate" }, false),
                "7601 — Сертификат государства-члена");
        compare(Logic.hexHeading({ fileNumber: "7601", name: "MemberStateCertificate" }, true),
                "7601 — Member state certificate");
    }

    // ------------------------------------------------------------ language

    function test_translate_data() {
        return [
            { tag: "exact", text: "Разбор завершён", expected: "Decoding complete" },
            { tag: "exact card", text: "Карта водителя", expected: "Driver card" },
            { tag: "prefix keeps the rest", text: "Файл не найден: /tmp/a b.ddd", expected: "File not found: /tmp/a b.ddd" },
            { tag: "prefix number", text: "Этот отчёт уже сохранён (№12)", expected: "This report is already saved (#12)" },
            { tag: "the first matching prefix", text: "Ошибка разбора: короткий файл",
              expected: "Decoding error: короткий файл" },
            { tag: "exact before prefix", text: "Ошибка разбора", expected: "Decoding error" },
            { tag: "saved to the database", text: "Отчёт сохранён (№3)", expected: "Report saved (#3)" },
            { tag: "saved report opened", text: "Сохранённый отчёт №4 открыт", expected: "Saved report #4 opened" },
            { tag: "saved report opened, incomplete",
              text: "Сохранённый отчёт №4 открыт. Файл неполный: нет блоков 7603–7605",
              expected: "Saved report #4 opened. Incomplete file: blocks 7603–7605 missing" },
            { tag: "finding", text: "Превышено непрерывное вождение: 05:10", expected: "Continuous driving limit exceeded: 05:10" },
            { tag: "short breaks", text: "Найдено 22 перерыва короче 15 минут",
              expected: "Found 22 breaks shorter than 15 minutes" },
            { tag: "one short break", text: "Найдено 1 перерыв короче 15 минут",
              expected: "Found 1 break shorter than 15 minutes" },
            { tag: "reduced weekly rest", text: "Сокращённый еженедельный отдых: 30:00 < 45:00",
              expected: "Reduced weekly rest: 30:00 < 45:00" },
            { tag: "unknown kept", text: "Что-то иное", expected: "Что-то иное" }
        ];
    }

    function test_translate(data) {
        compare(Logic.translate(data.text, true), data.expected);
        compare(Logic.translate(data.text, false), data.text);
    }

    function test_translateDate_data() {
        return [
            { tag: "month and year mark", text: "31 декабря 2027 г.", expected: "31 December 2027" },
            { tag: "any case", text: "1 МАЯ 2024 г.", expected: "1 May 2024" },
            { tag: "mark before a blank", text: "5 марта 2024 г. 10:00", expected: "5 March 2024 10:00" },
            { tag: "no month keeps the mark", text: "2024 г.", expected: "2024 г." },
            { tag: "numeric", text: "01.02.2024", expected: "01.02.2024" }
        ];
    }

    function test_translateDate(data) {
        compare(Logic.translateDate(data.text, true), data.expected);
        compare(Logic.translateDate(data.text, false), data.text);
    }

    // ------------------------------------------------------------ sections

    function counts(map) {
        return function (property) { return map[property] || 0; };
    }

    function titles(list) {
        var out = [];
        for (var i = 0; i < list.length; ++i)
            out.push(list[i].ru);
        return out;
    }

    function test_cardWithEmptyEventsFileStillListsEvents() {
        var sections = [{ fileNumber: "0501", fileType: 0 }, { fileNumber: "0502", fileType: 0 },
                        { fileNumber: "0503", fileType: 1 }];
        var shown = titles(Logic.visibleSections(false, counts({ sections: 3, cardIcc: 2 }), sections));
        compare(shown, ["Содержание файла", "ICC", "Данные событий"]);
    }

    function test_visibilityRule_data() {
        return [
            { tag: "card: rows decide", tachograph: false, counts: { places: 4 }, sections: [],
              expected: ["Содержание файла", "Места"] },
            { tag: "card: 0522 present", tachograph: false, counts: {}, sections: [{ fileNumber: "0522", fileType: "0" }],
              expected: ["Содержание файла", "Особые условия"] },
            { tag: "card: signature file does not count", tachograph: false, counts: {},
              sections: [{ fileNumber: "0506", fileType: 1 }], expected: ["Содержание файла"] },
            { tag: "card: 0501 has no always rule", tachograph: false, counts: {},
              sections: [{ fileNumber: "0501", fileType: 0 }, { fileNumber: "0520", fileType: 0 }],
              expected: ["Содержание файла"] },
            { tag: "vehicle unit ignores card files", tachograph: true, counts: { detailedSpeed: 10 },
              sections: [{ fileNumber: "0502", fileType: 0 }], expected: ["Содержание файла", "Детальная скорость"] }
        ];
    }

    function test_visibilityRule(data) {
        compare(titles(Logic.visibleSections(data.tachograph, counts(data.counts), data.sections)), data.expected);
    }

    function test_catalogueSizesAndOrder() {
        compare(Sections.catalogue(false).length, 15);
        compare(Sections.catalogue(true).length, 23);
        compare(Sections.catalogue(false)[14].property, "specificConditions");
        compare(Sections.catalogue(true)[0].property, "tachoChildSections");
        compare(Sections.catalogue(true)[22].property, "timeAdjustments");
        compare(Sections.tableColumns(Sections.catalogue(true)[11], true)[5][1], "Card number");
    }

    // ------------------------------------------------------------ saved reports

    function test_savedReportDisplay_data() {
        return [
            { tag: "card name", row: { reportType: "Карта водителя", description: " Иванов " }, expected: "Иванов" },
            { tag: "card name holding a digit", row: { reportType: "Карта водителя", description: "RUD0000012345" },
              expected: "????????" },
            { tag: "card name holding ?", row: { reportType: "Карта водителя", description: "Ив?нов" }, expected: "????????" },
            { tag: "card without name never shows its number",
              row: { reportType: "Карта водителя", description: "", keyValue: "RUD123" }, expected: "????????" },
            { tag: "vehicle unit description", row: { reportType: "Тахограф", description: " А123ВС 63 ", keyValue: "X" },
              expected: "А123ВС 63" },
            { tag: "vehicle unit key", row: { reportType: "Тахограф", description: " ", keyValue: " VIN1 " }, expected: "VIN1" },
            { tag: "vehicle unit nothing", row: { reportType: "Тахограф" }, expected: "????????" }
        ];
    }

    function test_savedReportDisplay(data) {
        compare(Logic.savedReportDisplay(data.row), data.expected);
    }

    function test_deleteQuestion() {
        compare(Logic.deleteQuestion({ reportDate: "01.02.2024", reportType: "Карта водителя", description: "Петров" }, false),
                "Удалить сохранённый отчёт 01.02.2024 — Петров? Это действие нельзя отменить.");
    }

    // ------------------------------------------------------------ PDF export

    function test_proposedName_data() {
        return [
            { tag: "card", tachograph: false, fileName: "C_20240101.ddd", english: false,
              expected: "Отчёт_карты_водителя_C_20240101.pdf" },
            { tag: "vehicle unit English", tachograph: true, fileName: "vu.DDD", english: true,
              expected: "Tachograph_report_vu.pdf" },
            { tag: "sanitised", tachograph: true, fileName: " Иванов И.И. (копия)/#1.ddd", english: false,
              expected: "Отчёт_тахографа_Иванов_И.И.__копия___1.pdf" },
            { tag: "nothing left", tachograph: false, fileName: "@@@.ddd", english: false,
              expected: "Отчёт_карты_водителя_расшифрованный_файл.pdf" },
            { tag: "nothing left in English", tachograph: false, fileName: "", english: true,
              expected: "Driver_card_report_decoded_file.pdf" }
        ];
    }

    function test_proposedName(data) {
        compare(Logic.proposedPdfName(data.tachograph, data.fileName, "", data.english), data.expected);
    }

    function test_proposedNameFromSummary() {
        compare(Logic.proposedPdfName(true, "", "saved-1.ddd", false), "Отчёт_тахографа_saved-1.pdf");
    }

    function test_exportNothingCheckedStaysWithTheText() {
        var sections = Logic.sectionChoices(false, false);
        var charts = Logic.chartChoices(counts({ events: 2 }), 0, false);
        var result = Logic.exportOptions(sections, {}, charts, { events: false }, false);
        compare(result.error, "Выберите хотя бы один раздел или график");
        verify(result.options === undefined);
    }

    function test_exportChartAloneGivesEmptySections() {
        var sections = Logic.sectionChoices(true, false);
        var charts = Logic.chartChoices(counts({ detailedSpeed: 5, dayInformation: 2 }), 0, false);
        compare(charts.length, 2);
        var result = Logic.exportOptions(sections, { basicInfo: false }, charts, { odometer: true }, false);
        verify(result.error === undefined);
        compare(result.options.sections, []);
        compare(result.options.graphs, ["odometer"]);
    }

    function test_oneNamePerSection_data() {
        return [
            { tag: "company locks", tachograph: true, key: "companyLocks", property: "companyLocks",
              name: "Блокировки предприятий" },
            { tag: "unit's specific conditions", tachograph: true, key: "specificConditions",
              property: "specificConditions", name: "Особые условия" },
            { tag: "unit's control activity", tachograph: true, key: "controlActivity", property: "controlActivity",
              name: "Контрольная активность" },
            { tag: "card's control activity", tachograph: false, property: "controlActivity",
              name: "Контрольная активность" },
            { tag: "card's specific conditions", tachograph: false, property: "specificConditions",
              name: "Особые условия" },
            { tag: "vehicle identification", tachograph: true, property: "vehicleIdentification",
              name: "Идентификация транспортного средства" }
        ];
    }

    // A block has one name: its section's, in the contents table and the
    // section list alike; a card file's signature record says it is one.
    function test_oneNamePerBlock_data() {
        return [
            { tag: "unit's current time", row: { fileNumber: "7601", name: "CurrentDateTime" },
              property: "currentDateTime", ru: "Текущая дата и время", en: "Current date and time" },
            { tag: "unit's day information", row: { fileNumber: "7602", name: "DayInformation" },
              property: "dayInformation", ru: "Информация о дне", en: "Day information" },
            { tag: "unit's daily activity", row: { fileNumber: "7602", name: "VUActivityDailyData" },
              property: "activityDaily", ru: "Ежедневные данные активности", en: "Daily activity data" },
            { tag: "unit's places", row: { fileNumber: "7602", name: "VUPlaceDailyWorkPeriodData" },
              property: "placeDailyWorkPeriod", ru: "Места рабочего периода", en: "Work period places" },
            { tag: "card's activity", row: { fileNumber: "0504", name: "Активность водителя", fileType: 0 },
              property: "activityChanges", ru: "Данные активности водителя", en: "Driver Activity Data" },
            { tag: "card's activity signature", row: { fileNumber: "0504", name: "Активность водителя", fileType: 1 },
              ru: "Подпись: Данные активности водителя", en: "Signature: Driver Activity Data" },
            { tag: "card's certificate", row: { fileNumber: "C100", name: "Неизвестный блок C100", fileType: 0 },
              ru: "Сертификат карты", en: "Card certificate" },
            { tag: "unit's block", row: { fileNumber: "7605", name: "Калибровка и технические данные" },
              ru: "Калибровка и технические данные", en: "Calibration and technical data" }
        ];
    }

    function test_oneNamePerBlock(data) {
        compare(Table.cellText(data.row, "name", false), data.ru);
        compare(Table.cellText(data.row, "name", true), data.en);
        if (data.property !== undefined) {
            var section = Sections.byProperty(data.property);
            compare(section.ru, data.ru);
            compare(section.en, data.en);
        }
    }

    // Every block a download holds has an English name.
    function test_everyBlockNamedInEnglish() {
        var numbers = ["0002", "0005", "0501", "C100", "C108", "0520", "050E", "0521", "0502", "0503",
                       "0504", "0505", "0506", "0507", "0508", "0522", "7601", "7602", "7603", "7604", "7605"];
        for (var i = 0; i < numbers.length; ++i) {
            for (var type = 0; type <= 1; ++type) {
                var name = Table.cellText({ fileNumber: numbers[i], name: "Блок", fileType: type }, "name", true);
                verify(name !== "" && !/[А-Яа-яЁё]/.test(name), numbers[i] + ": " + name);
            }
        }
    }

    // The section list, the export dialog and the table's own names agree.
    function test_oneNamePerSection(data) {
        var listed = Sections.catalogue(data.tachograph).filter(function (s) { return s.property === data.property; });
        compare(listed.length, 1);
        compare(listed[0].ru, data.name);
        if (data.key !== undefined) {
            var choice = Logic.sectionChoices(data.tachograph, false).filter(function (c) { return c[0] === data.key; });
            compare(choice.length, 1);
            compare(choice[0][1], data.name);
        }
    }

    function test_exportDefaultsAreAllSectionsInOrder() {
        var sections = Logic.sectionChoices(false, false);
        compare(sections[0][0], "basicInfo");
        compare(sections[1][0], "statistics");
        compare(sections[sections.length - 1][0], "analysis");
        compare(sections[sections.length - 2][0], "asn1");
        compare(Logic.sectionChoices(true, false).length, 2 + 17 + 1);
        var charts = Logic.chartChoices(counts({ activityChanges: 1, places: 1 }), 3, false);
        var selection = Logic.initialSelection(sections, charts);
        var result = Logic.exportOptions(sections, selection.sections, charts, selection.graphs, false);
        compare(result.options.sections.length, sections.length);
        compare(result.options.sections[2], "events");
        compare(result.options.graphs, []);
    }

    // The report prints its own words, the analysis's messages and the
    // sections' columns as the page words them, in the page's language.
    function test_exportCarriesTheReportsWords() {
        var analysis = { compliance: { violations: ["Найдено 3 перерыва короче 15 минут"], warnings: [] } };
        var sections = Logic.sectionChoices(true, true);
        var charts = Logic.chartChoices(counts({ vehicles: 1 }), 1, true);
        var chosen = Logic.initialSelection(sections, charts).sections;
        var english = Logic.exportOptions(sections, chosen, charts, {}, true, analysis).options;
        compare(english.texts["Страница %1"], "Page %1");
        compare(english.texts["Рабочие дни"], "Working days");
        compare(english.texts["Рабочее время по дням"], "Work time by day");
        compare(english.texts["Найдено 3 перерыва короче 15 минут"], "Found 3 breaks shorter than 15 minutes");
        compare(english.twins.eventType, "eventTypeEnglish");
        compare(english.columns.dayInformation, [["dayNo", "Day"], ["timeReal", "Date/time"],
                                                 ["odometerValueMidnight", "Odometer"]]);
        var russianSections = Logic.sectionChoices(true, false);
        var russian = Logic.exportOptions(russianSections, Logic.initialSelection(russianSections, charts).sections,
                                          charts, {}, false, analysis).options;
        compare(Object.keys(russian.texts).length, 0);
        compare(russian.columns.dayInformation[0], ["dayNo", "День"]);
    }

    function test_chartChoicesFollowTheirDatasets() {
        var keys = function (list) { return list.map(function (c) { return c[0]; }); };
        compare(keys(Logic.chartChoices(counts({}), 0, false)), []);
        compare(keys(Logic.chartChoices(counts({ activityChanges: 1, faults: 1, places: 2, calibrationData: 1 }), 1, false)),
                ["activity", "faults", "places", "calibration", "workingTime"]);
    }

    function test_saveTargetKeepsTheChosenUrl() {
        // The controller turns the URL into a local path; the page must not
        // strip "file:" itself (that made an absolute path relative).
        compare(Logic.exportTarget("file:///home/u/r.pdf", "file:///home/u", "x.pdf"), "file:///home/u/r.pdf");
        compare(Logic.exportTarget("", "file:///home/u/", "x.pdf"), "file:///home/u/x.pdf");
        compare(Logic.exportTarget("", "", "x.pdf"), "x.pdf");
    }

    // ------------------------------------------------------------ file group, analysis

    function test_fileGroupOfACard() {
        var rows = Logic.fileGroupRows({ fileName: "", fileType: "", fileSize: 0,
                                         summary: { fileName: "c.ddd", fileType: "Карта водителя", cardNumber: "RU1",
                                                    expiryDate: "1 января 2030 г.", eventCount: 3 } }, true);
        compare(rows[0][1], "c.ddd");
        compare(rows[1][1], "Driver card");
        compare(rows[2][1], "from the database");
        compare(rows[3][1], "RU1");
        compare(rows[4][1], "not found");
        compare(rows[5][1], "1 January 2030");
        compare(rows[6][1], "3 / 0");
    }

    function test_fileGroupOfAVehicleUnit() {
        var rows = Logic.fileGroupRows({ fileName: "v.ddd", fileType: "Тахограф", fileSize: 1234,
                                         summary: { vin: "VIN", dataStartDate: "1 мая 2024 г.", dataEndDate: "" } }, false);
        compare(rows[2][1], "1234 байта");
        compare(rows[3], ["VIN:", "VIN"]);
        compare(rows[5][1], "не найден");
        compare(rows.length, 7);
    }

    function test_complianceVerdicts_data() {
        var days = [{}];
        return [
            { tag: "no activity", analysis: { workingHours: [], compliance: { overallScore: 0, isCompliant: false } },
              noData: true, overall: "", verdict: "Нет данных о деятельности водителя" },
            { tag: "no analysis", analysis: {}, noData: true, overall: "",
              verdict: "Нет данных о деятельности водителя" },
            { tag: "full score with findings",
              analysis: { workingHours: days, compliance: { overallScore: 100, isCompliant: false,
                                                            violations: ["a", "b"] } },
              noData: false, overall: "100 / 100", color: "#a06000",
              verdict: "Требуется внимание (нарушений: 2)" },
            { tag: "compliant", analysis: { workingHours: days, compliance: { overallScore: 100, isCompliant: true } },
              noData: false, overall: "100 / 100", color: "#2e7d32", verdict: "Нарушений не выявлено" },
            { tag: "low score", analysis: { workingHours: days, compliance: { overallScore: 40, isCompliant: false,
                                                                          violations: ["a"] } },
              noData: false, overall: "40 / 100", color: "#b00020", verdict: "Требуется внимание (нарушений: 1)" }
        ];
    }

    function test_complianceVerdicts(data) {
        var box = Logic.compliance(data.analysis, false);
        compare(box.noData, data.noData);
        compare(box.overall, data.overall);
        compare(box.verdict, data.verdict);
        if (data.color !== undefined)
            compare(box.overallColor, data.color);
    }

    function test_statusBanner() {
        compare(Logic.statusBanner(false, false, "Разбор завершён", "", false), null);
        compare(Logic.statusBanner(true, false, "", "", false), null);
        compare(Logic.statusBanner(true, false, "Разбор завершён", "", true),
                { text: "Decoding complete", error: false, warning: false });
        compare(Logic.statusBanner(false, false, "x", "Ошибка разбора", true),
                { text: "Decoding error", error: true, warning: false });
        // A file read in part is amber with what is missing, not green.
        compare(Logic.statusBanner(true, false, "Файл неполный: нет блока 7605", "", false, "нет блока 7605"),
                { text: "Файл неполный: нет блока 7605", error: false, warning: true });
        compare(Logic.statusBanner(true, false, "Файл неполный: нет блока 7605", "", true, "нет блока 7605"),
                { text: "Incomplete file: block 7605 missing", error: false, warning: true });
        // A decoder error is red even when part of the file was read.
        compare(Logic.statusBanner(true, false, "Ошибка разбора", "Файл второго поколения", false, "x"),
                { text: "Файл второго поколения", error: true, warning: false });
    }

    // Every part the decoder names a file's gaps with reads in English
    // without a Russian word left.
    function test_incompleteReasonInEnglish_data() {
        return [
            { tag: "cut block", reason: "блок 7604 обрезан на 3000 байте из 12 932; нет блока 7605",
              expected: "block 7604 cut at byte 3000 of 12 932; block 7605 missing" },
            { tag: "cut without a whole size", reason: "блок 7602 обрезан на 2 байте; нет блоков 7603–7605",
              expected: "block 7602 cut at byte 2; blocks 7603–7605 missing" },
            { tag: "cut signature", reason: "подпись блока 0504 обрезана на 51 байте из 128; нет блоков 0505–0508, 0522",
              expected: "signature of block 0504 cut at byte 51 of 128; blocks 0505–0508, 0522 missing" },
            { tag: "cut header", reason: "заголовок блока C108 обрезан на 4 байте из 5",
              expected: "header of block C108 cut at byte 4 of 5" },
            { tag: "cut header after", reason: "заголовок блока после 7605 обрезан на 1 байте из 2",
              expected: "header of the block after 7605 cut at byte 1 of 2" },
            { tag: "first header", reason: "заголовок первого блока обрезан на 1 байте из 5",
              expected: "header of the first block cut at byte 1 of 5" },
            { tag: "missing signatures", reason: "нет подписи блока 0504; нет подписей блоков 0505, 0506",
              expected: "signature of block 0504 missing; signatures of blocks 0505, 0506 missing" },
            { tag: "one day lost",
              reason: "Данные активности повреждены: прочитано 226 дней из 227, потерян день 25.05.2022",
              expected: "Activity data damaged: 226 of 227 days read, day 25.05.2022 lost" },
            { tag: "days lost",
              reason: "Данные активности повреждены: прочитано 225 дней из 227, потеряны дни 25.05.2022, 07.08.2022",
              expected: "Activity data damaged: 225 of 227 days read, days 25.05.2022, 07.08.2022 lost" },
            { tag: "a range lost",
              reason: "Данные активности повреждены: прочитано 21 день из 30, потеряны дни с 01.05.2022 по 09.05.2022",
              expected: "Activity data damaged: 21 of 30 days read, days 01.05.2022 to 09.05.2022 lost" },
            { tag: "nothing read", reason: "Данные активности повреждены: дни не прочитаны",
              expected: "Activity data damaged: no day read" }
        ];
    }

    function test_incompleteReasonInEnglish(data) {
        var english = Logic.incompleteReasonText(data.reason, true);
        compare(english, data.expected);
        verify(!/[А-Яа-яЁё]/.test(english), english);
        compare(Logic.incompleteReasonText(data.reason, false), data.reason);
        compare(Logic.translate("Файл неполный: " + data.reason, true), "Incomplete file: " + data.expected);
    }

    function test_fileActionsNeedAFile_data() {
        return [
            { tag: "nothing open", hasReport: false, fileName: "", busy: false, enabled: false },
            { tag: "a file chosen", hasReport: false, fileName: "a.ddd", busy: false, enabled: true },
            { tag: "a saved report shown", hasReport: true, fileName: "", busy: false, enabled: true },
            { tag: "while decoding", hasReport: false, fileName: "a.ddd", busy: true, enabled: false }
        ];
    }

    function test_fileActionsNeedAFile(data) {
        compare(Logic.fileActionsEnabled(data.hasReport, data.fileName, data.busy), data.enabled);
    }

    function test_savedReportHeadings() {
        compare(Logic.savedReportHeadings(false), ["Дата", "Вид", "Название"]);
        compare(Logic.savedReportHeadings(true), ["Date", "Kind", "Name"]);
    }

    // The holder's name as the card spells it, surname and first names.
    function test_cardHolderAsTheCardSpellsIt() {
        var rows = Logic.fileGroupRows({ fileName: "c.ddd", fileType: "Карта водителя", fileSize: 4,
                                         summary: { driverName: "SAMPLE DRIVER", driverSurname: "SAMPLE" } }, false);
        compare(rows[2][1], "4 байта");
        compare(rows[4], ["Водитель:", "SAMPLE DRIVER"]);
        rows = Logic.fileGroupRows({ fileName: "c.ddd", fileType: "Карта водителя", fileSize: 4,
                                     summary: { driverSurname: "SAMPLE", driverFirstName: "DRIVER" } }, false);
        compare(rows[4], ["Водитель:", "SAMPLE DRIVER"]);
    }

    function test_byteCounts_data() {
        return [
            { tag: "1", count: 1, ru: "1 байт", en: "1 byte" },
            { tag: "4", count: 4, ru: "4 байта", en: "4 bytes" },
            { tag: "5", count: 5, ru: "5 байт", en: "5 bytes" },
            { tag: "12", count: 12, ru: "12 байт", en: "12 bytes" },
            { tag: "22", count: 22, ru: "22 байта", en: "22 bytes" },
            { tag: "111", count: 111, ru: "111 байт", en: "111 bytes" },
            { tag: "26635", count: 26635, ru: "26635 байт", en: "26635 bytes" }
        ];
    }

    function test_byteCounts(data) {
        compare(Logic.byteCount(data.count, false), data.ru);
        compare(Logic.byteCount(data.count, true), data.en);
    }

    function test_scoreColours_data() {
        return [
            { tag: "80", score: 80, expected: "#2e7d32" }, { tag: "100", score: 100, expected: "#2e7d32" },
            { tag: "79", score: 79, expected: "#a06000" }, { tag: "60", score: 60, expected: "#a06000" },
            { tag: "59", score: 59, expected: "#b00020" }, { tag: "missing", score: undefined, expected: "#b00020" }
        ];
    }

    function test_scoreColours(data) {
        compare(Logic.scoreColor(data.score), data.expected);
    }

    function test_analysisTexts() {
        var analysis = {
            workingHours: [{}, {}, {}],
            efficiency: { totalWorkTime: "10:00", utilizationRate: 12.345, sessionCount: 4 },
            drivingCycles: { weeklyDrivingTime: "20:00", biWeeklyDrivingTime: "" },
            classification: { drivingMinutes: 6005, workMinutes: -5, restMinutes: 59 },
            compliance: { overallScore: 85, dailyDrivingScore: 70, isCompliant: false,
                          violations: ["Превышено непрерывное вождение: 05:00"], warnings: [] }
        };
        var tiles = Logic.analysisTiles(analysis, false);
        compare(tiles.length, 8);
        compare(tiles[0][1], "10:00");
        compare(tiles[1][1], "—");
        compare(tiles[2][1], "12,3 %");
        compare(tiles[3][1], "0,0 %");
        compare(Logic.analysisTiles(analysis, true)[2][1], "12.3 %");
        compare(tiles[5][1], "20:00 / —");
        compare(tiles[6][1], "3");
        compare(tiles[7][1], "4");
        var spread = Logic.distributionTiles(analysis, false);
        compare(spread.map(function (t) { return t[1]; }), ["100:05", "00:00", "00:00", "00:59", "00:00"]);
        var box = Logic.compliance(analysis, false);
        compare(box.noData, false);
        compare(box.overall, "85 / 100");
        // A score beside a finding is never green.
        compare(box.overallColor, "#a06000");
        compare(box.dailyColor, "#a06000");
        compare(box.verdict, "Требуется внимание (нарушений: 1)");
        var panels = Logic.findingPanels(analysis, true);
        compare(panels[0].title, "Violations (1)");
        compare(panels[0].body, "• Continuous driving limit exceeded: 05:00");
        compare(panels[1].body, "No data");
        compare(panels[2].title, "Recommendations (0)");
    }
}
