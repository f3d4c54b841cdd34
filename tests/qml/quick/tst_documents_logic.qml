import QtQuick
import QtTest
import "qrc:/qml/Ovrant/documents/DocumentsLogic.js" as Logic

TestCase {
    name: "DocumentsLogic"

    function test_printOptions_data() {
        return [
            { tag: "certificate defaults", args: ["По умолчанию", 0, 0, 1, 0, 0, 0],
              expected: { printerName: "По умолчанию", paper: "A4", orientation: "portrait", copies: 1,
                          color: true, duplex: 0, fitToPage: true } },
            { tag: "sticker on the driver's tape", args: ["Brother QL-800", 3, 0, 2, 1, 0, 1],
              expected: { printerName: "Brother QL-800", paper: "driver", orientation: "portrait", copies: 2,
                          color: false, duplex: 0, fitToPage: false } },
            { tag: "sticker of its own size", args: ["P", 4, 1, 99, 0, 2, 0],
              expected: { printerName: "P", paper: "sticker", orientation: "landscape", copies: 99,
                          color: true, duplex: 2, fitToPage: true } },
            { tag: "A5 long side", args: ["P", 1, 0, 3, 0, 1, 0],
              expected: { printerName: "P", paper: "A5", orientation: "portrait", copies: 3,
                          color: true, duplex: 1, fitToPage: true } },
            { tag: "Letter", args: ["P", 2, 0, 1, 0, 0, 0],
              expected: { printerName: "P", paper: "Letter", orientation: "portrait", copies: 1,
                          color: true, duplex: 0, fitToPage: true } },
            { tag: "no printer text", args: [undefined, 0, 0, 1, 0, -1, 0],
              expected: { printerName: "", paper: "A4", orientation: "portrait", copies: 1,
                          color: true, duplex: 0, fitToPage: true } }
        ];
    }

    function test_printOptions(data) {
        var a = data.args;
        compare(Logic.printOptions(a[0], a[1], a[2], a[3], a[4], a[5], a[6]), data.expected);
    }

    function test_paperAndPrinterStart() {
        compare(Logic.paperChoices(false), ["A4", "A5", "Letter"]);
        compare(Logic.paperChoices(true).length, 5);
        compare(Logic.paperChoices(true)[Logic.initialPaperIndex(true)],
                "Размер ленты из драйвера (рекомендуется)");
        compare(Logic.paperChoices(false)[Logic.initialPaperIndex(false)], "A4");
        var printers = ["По умолчанию", "Canon", "Brother QL"];
        compare(Logic.initialPrinterIndex(printers, true, "Canon", "Brother QL"), 2);
        compare(Logic.initialPrinterIndex(printers, false, "Canon", "Brother QL"), 1);
        compare(Logic.initialPrinterIndex(printers, false, "Удалённый", "Brother QL"), 0);
    }

    function test_hints() {
        compare(Logic.printHint("Принтер не найден: X", true, 3), "Принтер не найден: X");
        var tape = Logic.printHint("", true, 3);
        verify(tape.indexOf("ленту") >= 0);
        verify(tape.indexOf("Brother") < 0);
        compare(Logic.printHint("", true, 4), "Проверьте параметры и нажмите «Печать».");
        compare(Logic.printHint("", false, 3), "Проверьте параметры и нажмите «Печать».");
        compare(Logic.printFailureText(""), "Печать не выполнена.");
        compare(Logic.printFailureText("Принтер недоступен"), "Принтер недоступен");
    }

    function test_fit_data() {
        return [
            { tag: "page fit by height", mode: "page", view: [2024, 524], image: [1000, 1000], zoom: 0.5 },
            { tag: "page fit by width", mode: "page", view: [624, 2024], image: [1200, 400], zoom: 0.5 },
            { tag: "width fit", mode: "width", view: [1214, 300], image: [1190, 1684], zoom: 1.0 },
            { tag: "never below 0.05", mode: "page", view: [30, 30], image: [5000, 5000], zoom: 0.05 },
            { tag: "width never below 0.05", mode: "width", view: [20, 30], image: [5000, 5000], zoom: 0.05 }
        ];
    }

    function test_fit(data) {
        fuzzyCompare(Logic.fittedZoom(data.mode, 7, data.view[0], data.view[1], data.image[0], data.image[1]),
                     data.zoom, 1e-9);
    }

    function test_manualZoomStays() {
        compare(Logic.fittedZoom("manual", 1.7, 100, 100, 1000, 1000), 1.7);
    }

    function test_steps() {
        fuzzyCompare(Logic.steppedZoom(1.0, 1), 1.1, 1e-9);
        fuzzyCompare(Logic.steppedZoom(0.2, -1), 0.1, 1e-9);
        fuzzyCompare(Logic.steppedZoom(0.1, -1), 0.1, 1e-9);
        fuzzyCompare(Logic.steppedZoom(2.95, 1), 3.0, 1e-9);
        fuzzyCompare(Logic.steppedZoom(3.0, 1), 3.0, 1e-9);
        // A fitted zoom steps onto the tenths.
        fuzzyCompare(Logic.steppedZoom(0.337, 1), 0.4, 1e-9);
        compare(Logic.zoomText(0.337), "34%");
    }

    function apply(selected, updates) {
        for (var i = 0; i < updates.length; ++i)
            selected[updates[i].key] = updates[i].value;
    }

    readonly property var masters: [{ fullName: "Иванов И. И." }, { fullName: "Петров П. П." }]
    readonly property var customers: [
        { name: "ООО Ромашка", address: "Тверь", phone: "+7 900" },
        { name: "ИП Сидоров", address: null, phone: undefined }
    ]

    function test_defaultParties_data() {
        return [
            { tag: "null fields take the first of each",
              selected: { Id: 1, OrderMaster: null, CustomerName: null, CustomerAddress: undefined },
              master: "Иванов И. И.", customer: "ООО Ромашка", address: "Тверь", phone: "+7 900" },
            { tag: "blank fields take the first of each",
              selected: { Id: 1, OrderMaster: "  ", CustomerName: "" },
              master: "Иванов И. И.", customer: "ООО Ромашка", address: "Тверь", phone: "+7 900" },
            { tag: "a name in other case takes the directory's spelling",
              selected: { Id: 1, OrderMaster: "Петров П. П.", CustomerName: " ип сидоров ",
                          CustomerAddress: "старый", CustomerPhone: "1" },
              master: "Петров П. П.", customer: "ИП Сидоров", address: "", phone: "" },
            { tag: "a name not in the directory stays",
              selected: { Id: 1, OrderMaster: "Кто-то", CustomerName: "Лютик", CustomerAddress: "A" },
              master: "Кто-то", customer: "Лютик", address: "A", phone: undefined }
        ];
    }

    function test_defaultParties(data) {
        var selected = JSON.parse(JSON.stringify(data.selected));
        // JSON drops undefined but keeps null: both read as "".
        var first = Logic.defaultPartyUpdates(selected, masters, customers);
        apply(selected, first);
        compare(Logic.textOf(selected.OrderMaster), data.master);
        compare(Logic.textOf(selected.CustomerName), data.customer);
        compare(selected.CustomerAddress, data.address);
        compare(selected.CustomerPhone, data.phone);
        compare(Logic.defaultPartyUpdates(selected, masters, customers).length, 0);
    }

    function test_defaultPartiesWithoutSelectionOrDirectories() {
        compare(Logic.defaultPartyUpdates({}, masters, customers).length, 0);
        compare(Logic.defaultPartyUpdates(null, masters, customers).length, 0);
        compare(Logic.defaultPartyUpdates({ Id: 1, OrderMaster: "" }, [], []).length, 0);
    }

    function test_choices() {
        compare(Logic.masterIndex(masters, "Петров П. П."), 1);
        compare(Logic.masterIndex(masters, "петров п. п."), -1);
        compare(Logic.customerIndex(customers, " ооо ромашка"), 0);
        compare(Logic.customerIndex(customers, ""), -1);
        compare(Logic.yesNoIndex("Да"), 1);
        compare(Logic.yesNoIndex("да"), 0);
        compare(Logic.yesNoIndex(null), 0);
        compare(Logic.selectedValue({ a: null, b: 5 }, "a"), "");
        compare(Logic.selectedValue({ a: null, b: 5 }, "b"), "5");
        compare(Logic.columnTitles(false)[0], "Номер\nзаказа");
        compare(Logic.columnTitles(true)[5], "Гос.\n№");
    }

    function test_rowClick_data() {
        return [
            { tag: "nothing selected", selected: "", clicked: 3, edits: false, step: "select" },
            { tag: "nothing selected, stale edits", selected: "", clicked: 3, edits: true, step: "select" },
            { tag: "the selected row again", selected: 3, clicked: 3, edits: false, step: "keep" },
            { tag: "the selected row again with edits", selected: 3, clicked: 3, edits: true, step: "keep" },
            { tag: "another row", selected: 3, clicked: 4, edits: false, step: "select" },
            { tag: "another row with edits", selected: 3, clicked: 4, edits: true, step: "ask" },
            { tag: "id as text", selected: "3", clicked: 3, edits: true, step: "keep" }
        ];
    }

    function test_rowClick(data) {
        compare(Logic.rowClickStep(data.selected, data.clicked, data.edits), data.step);
    }
}
