import QtQuick
import QtTest
import "qrc:/qml/Ovrant/ddd/DddTableLogic.js" as Logic

TestCase {
    name: "DddTableLogic"

    function test_cellText_data() {
        return [
            { tag: "English twin", row: { eventType: "Превышение скорости", eventTypeEnglish: "Over speeding" },
              key: "eventType", english: true, expected: "Over speeding" },
            { tag: "Russian keeps the own value", row: { eventType: "Превышение скорости", eventTypeEnglish: "Over speeding" },
              key: "eventType", english: false, expected: "Превышение скорости" },
            { tag: "missing", row: {}, key: "x", english: false, expected: "—" },
            { tag: "null", row: { x: null }, key: "x", english: false, expected: "—" },
            { tag: "empty text", row: { x: "" }, key: "x", english: false, expected: "—" },
            { tag: "list as JSON", row: { x: [1, "a"] }, key: "x", english: false, expected: "[1,\"a\"]" },
            { tag: "map as JSON", row: { x: { a: 1 } }, key: "x", english: true, expected: "{\"a\":1}" },
            { tag: "plus dropped from card numbers", row: { cardNumberDriver: "+E000001" },
              key: "cardNumberDriver", english: false, expected: "E000001" },
            { tag: "plus kept elsewhere", row: { phone: "+7 846" }, key: "phone", english: false, expected: "+7 846" },
            { tag: "unknown code", row: { x: "unknown (0x1a)" }, key: "x", english: false, expected: "Неизвестно (0X1A)" },
            { tag: "Unknown code any case", row: { x: "UNKNOWN (0xff)" }, key: "x", english: false, expected: "Неизвестно (0XFF)" },
            { tag: "invalid date", row: { x: "Invalid Date" }, key: "x", english: false, expected: "Некорректная дата" },
            { tag: "English value translated", row: { x: " Break/Rest " }, key: "x", english: false, expected: "Перерыв/отдых" },
            { tag: "Russian value in English", row: { x: "Вождение" }, key: "x", english: true, expected: "Driving" },
            { tag: "decoded activity Drive", row: { activity: "Drive" }, key: "activity", english: false, expected: "Вождение" },
            { tag: "decoded Drive kept in English", row: { activity: "Drive" }, key: "activity", english: true, expected: "Drive" },
            { tag: "card type driver", row: { cardType: "Водитель" }, key: "cardType", english: true, expected: "Driver Card" },
            { tag: "driver elsewhere", row: { who: "Водитель" }, key: "who", english: true, expected: "Driver" },
            { tag: "field name labelled", row: { description: "vuSoftwareVersion" }, key: "description",
              english: false, expected: "Версия программного обеспечения" },
            { tag: "field name in English", row: { field: "clockstop" }, key: "field", english: true,
              expected: "Clock stop status" },
            { tag: "other text kept", row: { x: "AA0030A" }, key: "x", english: true, expected: "AA0030A" }
        ];
    }

    function test_cellText(data) {
        compare(Logic.cellText(data.row, data.key, data.english, false), data.expected);
    }

    function test_drawnCellTextKeepsOnlyTheStartOfALongText() {
        var hex = "0A".repeat(92160);
        var drawn = Logic.drawnCellText(hex);
        compare(drawn.length, 501);
        compare(drawn.slice(0, 500), hex.slice(0, 500));
        compare(drawn.charAt(500), "…");
        compare(Logic.drawnCellText("x".repeat(500)), "x".repeat(500));
        compare(Logic.drawnCellText("—"), "—");
    }

    function test_manualInputFlagOnlyOnAndroid() {
        compare(Logic.cellText({ manualInputFlag: "1" }, "manualInputFlag", false, true), "Да");
        compare(Logic.cellText({ manualInputFlag: "no" }, "manualInputFlag", true, true), "No");
        compare(Logic.cellText({ manualInputFlag: "1" }, "manualInputFlag", false, false), "1");
    }

    function test_fieldLabel_data() {
        return [
            { tag: "known Russian", name: "payloadHex", english: false, expected: "Данные блока HEX" },
            { tag: "known English", name: "MemberStateCertificate", english: true, expected: "Member state certificate" },
            { tag: "quoted Russian key", name: "VIN номер", english: true, expected: "VIN number" },
            { tag: "unknown split", name: "someFieldName", english: false, expected: "some Field Name" },
            { tag: "unknown English capitalised", name: "someFieldName", english: true, expected: "Some Field Name" },
            { tag: "underscores", name: "raw_block_name", english: true, expected: "Raw block name" }
        ];
    }

    function test_fieldLabel(data) {
        compare(Logic.fieldLabel(data.name, data.english), data.expected);
    }

    function test_labelTableHasEveryName() {
        compare(Object.keys(Logic.fieldLabels).length, 136);
    }

    function test_headerText() {
        compare(Logic.headerText(["eventType", "Тип события", 120], false), "Тип события");
        compare(Logic.headerText(["cardNumber"], true), "Card number");
        compare(Logic.headerText(["cardNumber", ""], false), "Номер карты");
    }

    function test_columnWidths_data() {
        return [
            { tag: "nominal and missing widths", columns: [["a", "A", 100], ["b"]], dragged: [], scale: 1.0,
              table: 100, fill: true, expected: [100, 150] },
            { tag: "last column stretches", columns: [["a", "A", 100], ["b", "B", 100]], dragged: [], scale: 1.0,
              table: 500, fill: true, expected: [100, 400] },
            { tag: "no stretch when asked not to", columns: [["a", "A", 100], ["b", "B", 100]], dragged: [],
              scale: 1.0, table: 500, fill: false, expected: [100, 100] },
            { tag: "dragged last column keeps its width", columns: [["a", "A", 100], ["b", "B", 100]],
              dragged: [undefined, 180], scale: 1.0, table: 500, fill: true, expected: [100, 180] },
            { tag: "never below 56 times the scale", columns: [["a", "A", 10]], dragged: [], scale: 2.0,
              table: 10, fill: true, expected: [56] },
            { tag: "dragged below the minimum", columns: [["a", "A", 100]], dragged: [10], scale: 2.0,
              table: 10, fill: true, expected: [112] }
        ];
    }

    function test_contentsNamesAreTheSectionNames_data() {
        return [
            { tag: "company locks", name: "VUCompanyLocksData", expected: "Блокировки предприятий" },
            { tag: "company locks field", name: "companyLocks", expected: "Блокировки предприятий" },
            { tag: "control activity", name: "VUControlActivityData", expected: "Контрольная активность" },
            { tag: "vehicle identification", name: "VehicleIdentification",
              expected: "Идентификация транспортного средства" }
        ];
    }

    function test_contentsNamesAreTheSectionNames(data) {
        compare(Logic.fieldLabel(data.name, false), data.expected);
    }

    function test_columnsAreNeverNarrowerThanTheirHeaders() {
        // "Последнее использование" needs 300 pixels: the column takes them,
        // unless the user dragged it narrower.
        compare(Logic.columnWidths([["a", "A", 100], ["b", "B", 100]], [], 1.0, 100, false, [300, 40]),
                [300, 100]);
        compare(Logic.columnWidths([["a", "A", 100]], [80], 1.0, 100, false, [300]), [80]);
    }

    function test_unknownCardTypeInEitherLanguage() {
        compare(Logic.valueText("Unknown type", "value", false, false), "Неизвестный тип");
        compare(Logic.valueText("Неизвестный тип", "value", true, false), "Unknown type");
    }

    function test_timesShareOneForm_data() {
        return [
            { tag: "one-digit hour", value: "5:09:48", expected: "05:09:48" },
            { tag: "two-digit hour", value: "10:14:53", expected: "10:14:53" },
            { tag: "date and one-digit hour", value: "31.01.2022 5:09:48", expected: "31.01.2022 05:09:48" },
            { tag: "hours and minutes", value: "7:05", expected: "07:05" },
            { tag: "a number stays", value: "5", expected: "5" },
            { tag: "a text stays", value: "Работа 5:09", expected: "Работа 5:09" }
        ];
    }

    function test_timesShareOneForm(data) {
        compare(Logic.valueText(data.value, "eventBeginTime", false, false), data.expected);
    }

    function test_columnWidths(data) {
        compare(Logic.columnWidths(data.columns, data.dragged, data.scale, data.table, data.fill), data.expected);
    }

    function test_draggedWidth() {
        compare(Logic.draggedWidth(100, 40, 1.0), 140);
        compare(Logic.draggedWidth(100, -90, 1.0), 56);
        compare(Logic.draggedWidth(100, -90, 1.5), 84);
    }
}
