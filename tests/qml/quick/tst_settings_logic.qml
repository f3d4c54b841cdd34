import QtQuick
import QtTest
import "qrc:/qml/Ovrant/settings/SettingsLogic.js" as Logic

TestCase {
    name: "SettingsLogic"

    function entry(level, category, message) {
        return { timestamp: "", timestampDisplay: "", level: level, category: category,
                 operation: "", message: message, raw: message };
    }

    function test_filters_data() {
        return [
            { tag: "all takes a raw line", filter: "all", e: entry("info", "raw", "x"), passes: true },
            { tag: "errors: warning", filter: "errors", e: entry("warning", "app", "x"), passes: true },
            { tag: "errors: upper case", filter: "errors", e: entry("ERROR", "app", "x"), passes: true },
            { tag: "errors: critical", filter: "errors", e: entry("critical", "app", "x"), passes: true },
            { tag: "errors: info", filter: "errors", e: entry("info", "app", "x"), passes: false },
            { tag: "other: a raw line", filter: "other", e: entry("info", "raw", "x"), passes: true },
            { tag: "other: protocol", filter: "other", e: entry("info", "protocol", "x"), passes: false },
            { tag: "other: firmware", filter: "other", e: entry("info", "firmware.update", "x"), passes: false },
            { tag: "protocol", filter: "protocol", e: entry("info", "Protocol", "x"), passes: true },
            { tag: "download is not calibration", filter: "calibration", e: entry("info", "download", "x"), passes: false },
            { tag: "firmware", filter: "firmware.update", e: entry("info", "firmware.update", "x"), passes: true }
        ];
    }

    function test_filters(data) {
        compare(Logic.passesFilter(data.e, data.filter), data.passes);
    }

    function test_filterOrderAndTexts() {
        compare(Logic.logFilters.map(function (f) { return f.id; }),
                ["all", "errors", "protocol", "bluetooth", "calibration", "download",
                 "firmware.update", "other"]);
        compare(Logic.logFilters[1].text, "Ошибки");
        compare(Logic.logFilters[7].text, "Прочее");
    }

    function test_searchJoinsEveryField() {
        var e = { timestamp: "2026-01-01T21:30:00.123Z", timestampDisplay: "02.01.2026 00:30:00.123",
                  level: "error", category: "download", operation: "ReadBlock",
                  message: "Нет ответа", raw: "{\"pid\":4711}" };
        verify(Logic.passesSearch(e, "  readblock "));
        verify(Logic.passesSearch(e, "нет ОТВЕТА"));
        verify(Logic.passesSearch(e, "02.01.2026"));
        verify(Logic.passesSearch(e, "4711"));
        // The join puts blanks between the fields.
        verify(Logic.passesSearch(e, "error download"));
        verify(!Logic.passesSearch(e, "errordownload"));
        verify(Logic.passesSearch(e, "   "));
        verify(!Logic.passesSearch(e, "калибровка"));
    }

    function test_filterEntriesNeedsBoth() {
        var entries = [entry("error", "download", "сбой"), entry("info", "download", "сбой"),
                       entry("error", "raw", "другое")];
        compare(Logic.filterEntries(entries, "errors", "сбой").length, 1);
        compare(Logic.filterEntries(entries, "all", "").length, 3);
        compare(Logic.filterEntries(entries, "download", "").length, 2);
        compare(Logic.countText(1, 3), "Показано записей: 1 из 3");
    }

    function test_shortMessage() {
        var longText = Array(301).join("a");
        compare(longText.length, 300);
        var shown = Logic.shortMessage(longText);
        compare(shown.length, 261);
        compare(shown, Array(261).join("a") + "…");
        compare(Logic.shortMessage(Array(261).join("b")).length, 260);
        compare(Logic.shortMessage("  a \n\t b  "), "a b");
        compare(Logic.shortMessage(undefined), "");
    }

    function test_rowTexts() {
        compare(Logic.levelText(""), "INFO");
        compare(Logic.levelText("warning"), "WARNING");
        compare(Logic.displayTime({ timestamp: "t", timestampDisplay: "" }), "t");
        compare(Logic.displayTime({ timestamp: "t", timestampDisplay: "d" }), "d");
        compare(Logic.severity("Critical"), "error");
        compare(Logic.severity("warning"), "warning");
        compare(Logic.severity("info"), "");
    }

    function test_customerDetails_data() {
        return [
            { tag: "both", c: { address: "Самара", phone: "+7 1" }, text: "Самара • +7 1" },
            { tag: "no address", c: { address: "", phone: "+7 1" }, text: "+7 1" },
            { tag: "blank address", c: { address: "  ", phone: "+7 1" }, text: "+7 1" },
            { tag: "no phone", c: { address: "Самара", phone: "" }, text: "Самара" },
            { tag: "none", c: { address: "", phone: undefined }, text: "" }
        ];
    }

    function test_customerDetails(data) {
        compare(Logic.customerDetails(data.c), data.text);
    }

    function test_sizesAndStatus() {
        compare(Logic.viewerWidth(1280), 760);
        compare(Logic.viewerWidth(200), 320);
        compare(Logic.viewerWidth(500), 470);
        compare(Logic.viewerHeight(2000), 720);
        compare(Logic.viewerHeight(300), 440);
        compare(Logic.viewerHeight(600), 528);
        verify(Logic.compactTabs(899, 1));
        verify(!Logic.compactTabs(900, 1));
        verify(Logic.compactTabs(1000, 1.25));
        compare(Logic.statusText("сбой", "готово"), "сбой");
        compare(Logic.statusText("", "готово"), "готово");
        compare(Logic.saveErrorText(""), "Не удалось сохранить настройки.");
        compare(Logic.saveErrorText("Телефон"), "Телефон");
        compare(Logic.choiceIndex(["COM1", "COM2"], "COM2"), 1);
        compare(Logic.choiceIndex(["COM1", "COM2"], "COM9"), 0);
        compare(Logic.choiceIndex(Logic.bitRates, 57600), 3);
    }

    function test_usbProgressIndeterminate_data() {
        return [
            { tag: "started, no figure yet", active: true, progress: 0, indeterminate: true },
            { tag: "a figure shows", active: true, progress: 35, indeterminate: false },
            { tag: "ended with its figure", active: false, progress: 100, indeterminate: false },
            { tag: "ended after a failure", active: false, progress: 0, indeterminate: false },
            { tag: "no figure given", active: true, progress: undefined, indeterminate: true }
        ];
    }

    function test_usbProgressIndeterminate(data) {
        compare(Logic.usbProgressIndeterminate(data.active, data.progress), data.indeterminate);
    }

    // The typing patterns take what saving takes (the save's own table is in
    // the workshop validation test, with the same rows).
    function test_workshopTyping_data() {
        return [
            { tag: "name with signs", text: "ООО «Тахо-Сервис» & Ко.", name: true, address: true },
            { tag: "backslash", text: "Тахо\\Сервис", name: false, address: false },
            { tag: "slash and number sign", text: "ул. Мира № 5/2", name: false, address: true },
            { tag: "apostrophes and quotes", text: "O'Neil ’\"x\"", name: true, address: true },
            { tag: "underscore", text: "a_b", name: false, address: false },
            { tag: "digit", text: "Сервис 1", name: false, address: true },
            { tag: "plus and brackets", text: "(Тверь)+", name: true, address: true },
            { tag: "semicolon", text: "а;б", name: false, address: false }
        ];
    }

    function test_workshopTyping(data) {
        compare(Logic.kWorkshopNameTyping.test(data.text), data.name);
        compare(Logic.kWorkshopAddressTyping.test(data.text), data.address);
    }
}
