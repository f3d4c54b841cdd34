import QtQuick
import QtTest
import "qrc:/qml/Ovrant/shell/MenuLogic.js" as MenuLogic

TestCase {
    name: "MenuLogic"

    function test_shortTitle_data() {
        return [
            { tag: "model and serial", input: "Тахограф ЗЕФАЛ. Сер. №: 00412345", expected: "ЗЕФАЛ № 00412345" },
            { tag: "blanks around the markers", input: "Тахограф ЗЕФАЛ .. Сер.  № : 7", expected: "ЗЕФАЛ № 7" },
            { tag: "no series marker", input: "Тахограф ЗЕФАЛ-100 №: 5", expected: "ЗЕФАЛ-100 №: 5" },
            { tag: "number sign before the series", input: "Тахограф № 5 Сер. 6", expected: "№ 5 Сер. 6" },
            { tag: "no number sign", input: "Тахограф ЗЕФАЛ. Сер. 12", expected: "ЗЕФАЛ. Сер. 12" },
            { tag: "empty model", input: "Тахограф . Сер. №: 12", expected: ". Сер. №: 12" },
            { tag: "empty serial", input: "Тахограф ЗЕФАЛ. Сер. №: ", expected: "ЗЕФАЛ. Сер. №: " },
            { tag: "prefix only at the start", input: "Новый Тахограф X", expected: "Новый Тахограф X" },
            { tag: "empty", input: "", expected: "" },
            { tag: "undefined", input: undefined, expected: "" }
        ];
    }

    function test_shortTitle(data) {
        compare(MenuLogic.shortTachoTitle(data.input), data.expected);
    }

    function test_headerTitle_data() {
        return [
            { tag: "found, wide", found: true, title: "Тахограф ЗЕФАЛ. Сер. №: 9", narrow: false, expected: "ЗЕФАЛ № 9" },
            { tag: "none found, wide", found: false, title: "Не подключено", narrow: false, expected: "Не подключено" },
            { tag: "none found, narrow", found: false, title: "Не подключено", narrow: true, expected: "Не подключено" },
            { tag: "found with an empty title, narrow", found: true, title: "", narrow: true, expected: "Не подключено" }
        ];
    }

    function test_disabledTilesReason_data() {
        return [
            { tag: "no controller", app: null, expected: "" },
            { tag: "nothing connected", app: { calibrationAvailable: false, downloadAvailable: false },
              expected: "Тахограф не подключён" },
            { tag: "download only", app: { calibrationAvailable: false, downloadAvailable: true },
              expected: "Тахограф не подключён" },
            { tag: "both usable", app: { calibrationAvailable: true, downloadAvailable: true }, expected: "" }
        ];
    }

    function test_disabledTilesReason(data) {
        compare(MenuLogic.disabledTilesReason(data.app), data.expected);
    }

    function test_headerTitle(data) {
        compare(MenuLogic.headerTitle(data.found, data.title, data.narrow), data.expected);
    }

    function test_versionLines_data() {
        return [
            { tag: "program without status", version: "2.5.0.189", status: "", expected: "Версия ПО: 2.5.0.189" },
            { tag: "program, current", version: "2.5.0.189", status: "акт.", expected: "Версия ПО: 2.5.0.189 (акт.)" },
            { tag: "program, update", version: "2.5.0.189", status: "обн.", expected: "Версия ПО: 2.5.0.189 (обн.)" }
        ];
    }

    function test_versionLines(data) {
        compare(MenuLogic.programVersionLine(data.version, data.status), data.expected);
    }

    function test_firmwareLine() {
        compare(MenuLogic.firmwareVersionLine("0412", ""), "0412");
        compare(MenuLogic.firmwareVersionLine("0412", "нов."), "0412 (нов.)");
        compare(MenuLogic.firmwareVersionLine("", ""), "");
    }

    function test_offerRules() {
        verify(MenuLogic.firmwareOfferDue(true, true, false));
        verify(!MenuLogic.firmwareOfferDue(true, true, true));
        verify(!MenuLogic.firmwareOfferDue(false, true, false));
        verify(!MenuLogic.firmwareOfferDue(true, false, false));
        verify(MenuLogic.programOfferDue(true, false));
        verify(!MenuLogic.programOfferDue(true, true));
        verify(MenuLogic.firmwareProgressDue(true, false));
        verify(!MenuLogic.firmwareProgressDue(true, true));
        verify(MenuLogic.programUpdatedDue(true, false));
        verify(!MenuLogic.programUpdatedDue(false, false));
    }

    function test_narrowLayout() {
        verify(MenuLogic.isNarrow(639, 1.0));
        verify(!MenuLogic.isNarrow(640, 1.0));
        verify(MenuLogic.isNarrow(900, 1.5));
        // The largest fonts keep three columns in a 1280 pixel window.
        verify(!MenuLogic.isNarrow(1280, 2.0));
        verify(!MenuLogic.isNarrow(1280, 2.5));
        verify(MenuLogic.isNarrow(800, 2.0));
    }
}
