import QtQuick
import QtTest
import "qrc:/qml/Ovrant/download/DownloadLogic.js" as Logic

TestCase {
    name: "DownloadLogic"

    function test_statusLine_data() {
        return [
            { tag: "running", running: true, error: "", visible: true, isError: false },
            { tag: "after a success", running: false, error: "", visible: false, isError: false },
            { tag: "after a failure", running: false, error: "Нет ответа", visible: true, isError: true },
            { tag: "folder failure while running", running: true, error: "Не удалось", visible: true, isError: true },
            { tag: "no controller text", running: false, error: undefined, visible: false, isError: false },
            { tag: "a success with a note", running: false, error: "",
              status: "Выгрузка завершена: за выбранный период тахограф не передал данные о деятельности",
              visible: true, isError: false },
            { tag: "a plain success", running: false, error: "", status: "Выгрузка завершена",
              visible: false, isError: false }
        ];
    }

    function test_statusLine(data) {
        compare(Logic.statusVisible(data.running, data.error, data.status), data.visible);
        compare(Logic.statusIsError(data.error), data.isError);
    }

    function test_progress_data() {
        return [
            { tag: "unknown", progress: -1, value: 0, indeterminate: true },
            { tag: "start", progress: 0, value: 0, indeterminate: false },
            { tag: "half", progress: 55, value: 55, indeterminate: false },
            { tag: "done", progress: 100, value: 100, indeterminate: false }
        ];
    }

    function test_progress(data) {
        compare(Logic.progressValue(data.progress), data.value);
        compare(Logic.progressIndeterminate(data.progress), data.indeterminate);
    }

    function test_layout_data() {
        return [
            { tag: "desktop wide", android: false, w: 1280, h: 800, scale: 1, narrow: false },
            { tag: "desktop narrow", android: false, w: 899, h: 800, scale: 1, narrow: true },
            { tag: "desktop scaled", android: false, w: 1280, h: 800, scale: 1.5, narrow: true },
            { tag: "android portrait", android: true, w: 400, h: 800, scale: 1, narrow: true },
            { tag: "android landscape", android: true, w: 800, h: 400, scale: 3, narrow: false }
        ];
    }

    function test_layout(data) {
        var narrow = Logic.narrowLayout(data.android, data.w, data.h, data.scale);
        compare(narrow, data.narrow);
        compare(Logic.formColumns(narrow), narrow ? 1 : 2);
        compare(Logic.footerColumns(narrow), narrow ? 2 : 4);
    }

    function test_fileFooterColumns() {
        compare(Logic.fileFooterColumns(false), 3);
        compare(Logic.fileFooterColumns(true), 2);
    }

    function test_startAndPin() {
        compare(Logic.startAction(true), "pin");
        compare(Logic.startAction(false), "start");
        compare(Logic.pinAcceptable(""), false);
        compare(Logic.pinAcceptable(undefined), false);
        compare(Logic.pinAcceptable("0"), true);
    }

    function test_startAfterScan_data() {
        return [
            { tag: "no scan", busy: false, waited: 0, action: "start" },
            { tag: "scan holds the port", busy: true, waited: 0, action: "wait" },
            { tag: "still holding at 900 ms", busy: true, waited: 900, action: "wait" },
            { tag: "gives up at 1 s", busy: true, waited: 1000, action: "start" },
            { tag: "scan ended while waiting", busy: false, waited: 300, action: "start" }
        ];
    }

    function test_startAfterScan(data) {
        compare(Logic.startAfterScan(data.busy, data.waited), data.action);
    }

    // Only one to eight decimal digits reach the card.
    function test_pinAcceptable_data() {
        return [
            { tag: "one digit", pin: "7", ok: true },
            { tag: "eight digits", pin: "12345678", ok: true },
            { tag: "nine digits", pin: "123456789", ok: false },
            { tag: "plus sign", pin: "+12", ok: false },
            { tag: "minus sign", pin: "-12", ok: false },
            { tag: "group separator", pin: "1,234", ok: false },
            { tag: "space", pin: "12 34", ok: false },
            { tag: "letters", pin: "12ab", ok: false },
            { tag: "Arabic-Indic digits", pin: "\u0661\u0662", ok: false },
            { tag: "empty", pin: "", ok: false }
        ];
    }

    function test_pinAcceptable(data) {
        compare(Logic.pinAcceptable(data.pin), data.ok);
    }

    function test_dateHint_data() {
        return [
            { tag: "valid day", text: "29.02.2024", mode: "range", hint: false },
            { tag: "no such day", text: "31.02.2024", mode: "range", hint: true },
            { tag: "not a leap year", text: "29.02.2023", mode: "range", hint: true },
            { tag: "month 13", text: "01.13.2024", mode: "range", hint: true },
            { tag: "short year", text: "01.03.24", mode: "range", hint: true },
            { tag: "slashes", text: "01/03/2024", mode: "range", hint: true },
            { tag: "empty", text: "", mode: "range", hint: true },
            { tag: "not used in the other modes", text: "31.02.2024", mode: "all", hint: false }
        ];
    }

    function test_dateHint(data) {
        compare(Logic.dateHint(data.text, data.mode) !== "", data.hint);
        compare(Logic.dateValid(data.text), data.mode === "range" ? !data.hint : false);
    }

    function test_dateFields_data() {
        return [
            { tag: "range", mode: "range", editable: true },
            { tag: "all", mode: "all", editable: false },
            { tag: "fromLast", mode: "fromLast", editable: false }
        ];
    }

    function test_dateFields(data) {
        compare(Logic.datesEditable(data.mode), data.editable);
    }

    function test_texts() {
        var row = { name: "a.ddd", path: "/d/a.ddd", modified: "05.03.2024 14:07:09", size: "1.5 КБ",
                    kind: "Данные тахографа", decodable: true };
        // The size's number and unit stay on one line (a no-break space).
        compare(Logic.fileSubtitle(row), "05.03.2024 14:07:09  •  1.5\u00a0КБ");
        compare(Logic.fileDetails(row), "Тип: Данные тахографа    Дата: 05.03.2024 14:07:09    Размер: 1.5\u00a0КБ");
        row.size = "474 Байт";
        verify(Logic.fileDetails(row).endsWith("Размер: 474\u00a0Байт"));
        compare(Logic.fileDetails(null), "");
    }

    function test_selectionAfterRefresh_data() {
        var files = [{ path: "/d/c.ddd" }, { path: "/d/b.ddd" }, { path: "/d/a.ddd" }];
        return [
            { tag: "kept", files: files, remembered: "/d/b.ddd", index: 1 },
            { tag: "gone", files: files, remembered: "/d/x.ddd", index: 0 },
            { tag: "none before", files: files, remembered: "", index: 0 },
            { tag: "empty list", files: [], remembered: "/d/b.ddd", index: -1 }
        ];
    }

    function test_selectionAfterRefresh(data) {
        compare(Logic.selectionAfterRefresh(data.files, data.remembered), data.index);
    }

    function test_decode_data() {
        var vu = { path: "/d/a.ddd", decodable: true };
        var nkm = { path: "/d/n.ddd", decodable: false };
        var idle = { busy: false };
        var busy = { busy: true };
        var stack = { busy: false };
        var moving = { busy: true };
        return [
            { tag: "ready", row: vu, ddd: idle, stack: stack, visible: true, enabled: true, refusal: "" },
            { tag: "decoder busy", row: vu, ddd: busy, stack: stack, visible: true, enabled: false, refusal: "" },
            { tag: "crypto module", row: nkm, ddd: idle, stack: stack, visible: false, enabled: true,
              refusal: "Этот файл не поддерживается расшифровкой .ddd." },
            { tag: "no stack", row: vu, ddd: idle, stack: null, visible: true, enabled: true,
              refusal: "Не удалось открыть экран расшифровки. Повторите попытку." },
            { tag: "stack moving", row: vu, ddd: idle, stack: moving, visible: true, enabled: true,
              refusal: "Не удалось открыть экран расшифровки. Повторите попытку." },
            { tag: "no selection", row: null, ddd: idle, stack: stack, visible: false, enabled: false, refusal: null },
            { tag: "no data-file controller", row: vu, ddd: null, stack: stack, visible: true, enabled: false,
              refusal: null }
        ];
    }

    function test_decode(data) {
        compare(Logic.decodeVisible(data.row), data.visible);
        compare(Logic.decodeEnabled(data.row, data.ddd), data.enabled);
        compare(Logic.decodeRefusal(data.row, data.ddd, data.stack), data.refusal);
    }

    function test_openFailure() {
        compare(Logic.openFailure(""), "Не удалось открыть выбранный файл .ddd.");
        compare(Logic.openFailure("Файл не найден: /x"), "Файл не найден: /x");
    }
}
