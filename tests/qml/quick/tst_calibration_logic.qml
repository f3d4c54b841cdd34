import QtQuick
import QtTest
import "qrc:/qml/Ovrant/calibration/CalibrationLogic.js" as Logic

TestCase {
    name: "CalibrationLogic"

    function test_canCard_data() {
        return [
            { tag: "CAN2 on from empty", text: "", count: 3, index: 1, value: "1", result: "1;0;0" },
            { tag: "speed of a short text", text: "1", count: 3, index: 2, value: "2", result: "1;2;0" },
            { tag: "extension from empty", text: "", count: 4, index: 4, value: "1", result: "0;0;0;1" },
            { tag: "width kept others", text: "1;3;0", count: 3, index: 3, value: "1", result: "1;3;1" }
        ];
    }

    function test_canCard(data) {
        compare(Logic.withField(data.text, data.count, data.index, data.value), data.result);
    }

    function test_fieldIndex_data() {
        return [
            { tag: "valid", text: "1;2;1", index: 2, choices: 4, result: 2 },
            { tag: "out of range", text: "1;9;1", index: 2, choices: 4, result: 0 },
            { tag: "not a number", text: "1;x;1", index: 2, choices: 4, result: 0 },
            { tag: "empty", text: "", index: 3, choices: 2, result: 0 }
        ];
    }

    function test_fieldIndex(data) {
        compare(Logic.fieldIndex(data.text, 3, data.index, data.choices), data.result);
    }

    function test_dm1_data() {
        return [
            { tag: "17 CAN1 on", mask: "17", bus: 0, on: true },
            { tag: "17 CAN2 on", mask: "17", bus: 1, on: true },
            { tag: "16 CAN1 off", mask: "16", bus: 0, on: false },
            { tag: "empty off", mask: "", bus: 1, on: false }
        ];
    }

    function test_dm1(data) {
        compare(Logic.dm1On(data.mask, data.bus), data.on);
    }

    function test_dm1Mask_data() {
        return [
            { tag: "17 CAN1 off", mask: "17", bus: 0, on: false, result: "16" },
            { tag: "empty CAN2 on", mask: "", bus: 1, on: true, result: "16" },
            { tag: "foreign bits dropped", mask: "255", bus: 0, on: true, result: "17" },
            { tag: "1 CAN2 on", mask: "1", bus: 1, on: true, result: "17" }
        ];
    }

    function test_dm1Mask(data) {
        compare(Logic.dm1Mask(data.mask, data.bus, data.on), data.result);
    }

    function test_output_data() {
        return [
            { tag: "B7 empty shows", text: "", fields: ["0", "1", "0"] },
            { tag: "short text filled", text: "1", fields: ["1", "0", "0"] },
            { tag: "full text", text: "1;0;3600", fields: ["1", "0", "3600"] }
        ];
    }

    function test_output(data) {
        compare(Logic.splitOutput(data.text), data.fields);
    }

    function test_outputTurnedOn() {
        compare(Logic.withOutputField("", 1, "1"), "1;1;0");
        compare(Logic.withOutputField("0;0;3600", 3, "4000"), "0;0;4000");
    }

    function test_workRest_data() {
        return [
            { tag: "thresholds from spec example", text: "1;2;3;4;10;45;660", brk: 200, rest: 400, min: 15,
              result: "185;200;385;400;15;45;660" },
            { tag: "empty text", text: "", brk: 270, rest: 540, min: 10, result: "255;270;525;540;10;0;0" },
            { tag: "short text keeps nothing beyond", text: "0;0;0;0;15;30", brk: 180, rest: 360, min: 15,
              result: "165;180;345;360;15;30;0" }
        ];
    }

    function test_workRest(data) {
        compare(Logic.workRestText(data.text, data.brk, data.rest, data.min), data.result);
    }

    function test_workRestShown_data() {
        return [
            { tag: "empty", text: "", brk: 270, rest: 540, min: 15 },
            { tag: "clamped", text: "0;100;0;900;10", brk: 180, rest: 540, min: 10 },
            { tag: "in range", text: "185;200;385;400;15", brk: 200, rest: 400, min: 15 }
        ];
    }

    function test_workRestShown(data) {
        compare(Logic.breakThreshold(data.text), data.brk);
        compare(Logic.restThreshold(data.text), data.rest);
        compare(Logic.minimumBreak(data.text), data.min);
    }

    function test_speedSource_data() {
        return [
            { tag: "3 selects nothing", text: "3;0", index: -1 },
            { tag: "sensor", text: "1;0", index: 0 },
            { tag: "OBD2", text: "16;0", index: 4 },
            { tag: "empty", text: "", index: -1 }
        ];
    }

    function test_speedSource(data) {
        compare(Logic.speedSourceIndex(data.text), data.index);
    }

    function test_speedSourceText() {
        compare(Logic.speedSourceText(3), "8;0");
    }

    function test_colour_data() {
        return [
            { tag: "20 is lime", text: "20", name: "Лайм" },
            { tag: "empty is white", text: "", name: "Белый" },
            { tag: "negative clamped", text: "-4", name: "Зелёный" },
            { tag: "grey", text: "8", name: "Серый" }
        ];
    }

    function test_colour(data) {
        compare(Logic.colours[Logic.colourIndex(data.text)].name, data.name);
    }

    function test_measuredK_data() {
        return [
            { tag: "3600 over 50", impulses: 3600, distance: "50", k: 72000, refused: true },
            { tag: "100 over 50", impulses: 100, distance: "50", k: 2000, refused: true },
            { tag: "2400 accepted", impulses: 120, distance: "50", k: 2400, refused: false },
            { tag: "comma distance", impulses: 400, distance: "50,0", k: 8000, refused: false },
            { tag: "distance 0", impulses: 400, distance: "0", k: 0, refused: true },
            { tag: "empty distance", impulses: 400, distance: "", k: 0, refused: true },
            { tag: "top accepted", impulses: 64255, distance: "1000", k: 64255, refused: false },
            { tag: "rounded down", impulses: 1001, distance: "0.3", k: 3336666, refused: true }
        ];
    }

    function test_measuredK(data) {
        var k = Logic.measuredK(data.impulses, data.distance);
        compare(k, data.k);
        compare(Logic.kRefusal(k) === "Недопустимый Кф!!!", data.refused);
    }

    function test_tyre_data() {
        return [
            { tag: "bad last removed", text: "315/80 R22.5;", ok: false, result: "315/80 R22.5", store: true },
            { tag: "bad inside kept", text: "315/80 R22;5", ok: false, result: "315/80 R22;5", store: false },
            { tag: "comma and dash normalised", text: "20,5—25", ok: true, result: "20.5-25", store: true },
            { tag: "wide profile", text: "1080x425—484", ok: true, result: "1080X425-484", store: true },
            { tag: "upper-cased", text: "315/95 r22.5", ok: true, result: "315/95 R22.5", store: true },
            { tag: "brackets refused", text: "240-508 (9.00 R20)", ok: false, result: "240-508 (9.00 R20)", store: false }
        ];
    }

    function test_tyre(data) {
        var check = Logic.tyreCheck(data.text);
        compare(check.ok, data.ok);
        compare(check.text, data.result);
        compare(check.store, data.store);
    }

    function test_registrationSkip_data() {
        return [
            { tag: "question marks kept", number: "????", kept: true },
            { tag: "question marks padded kept", number: " ??? ", kept: true },
            { tag: "empty kept", number: "", kept: true },
            { tag: "real number cleared", number: "А123ВС77", kept: false },
            { tag: "mixed cleared", number: "?1?", kept: false }
        ];
    }

    function test_registrationSkip(data) {
        compare(Logic.registrationSkipKept(data.number), data.kept);
    }

    function test_firstRead_data() {
        var due = { leaving: false, autoRead: true, initialReadPending: true, readCompleted: false, busy: false,
                    monitoringBusy: false };
        function with_(key, value) {
            var s = Object.assign({}, due);
            s[key] = value;
            return s;
        }
        return [
            { tag: "due", state: due, action: "read" },
            { tag: "port scan in flight", state: with_("monitoringBusy", true), action: "wait" },
            { tag: "closing", state: with_("leaving", true), action: "none" },
            { tag: "auto read off", state: with_("autoRead", false), action: "none" },
            { tag: "already started", state: with_("initialReadPending", false), action: "none" },
            { tag: "already read", state: with_("readCompleted", true), action: "none" },
            { tag: "busy", state: with_("busy", true), action: "none" }
        ];
    }

    function test_firstRead(data) {
        compare(Logic.firstReadAction(data.state), data.action);
    }

    function test_closeOnce() {
        var calls = [];
        var actions = {
            stopTimers: function () { calls.push("timers"); },
            stop: function () { calls.push("stop"); },
            pop: function () { calls.push("pop"); },
            resume: function () { calls.push("resume"); }
        };
        var state = { leaving: false, autoRead: true, initialReadPending: true };
        compare(Logic.closeOnce(state, actions, "Идёт запись"), "Идёт запись");
        compare(calls, []);
        compare(state.leaving, false);
        compare(Logic.closeOnce(state, actions, ""), "");
        compare(calls, ["timers", "stop", "pop", "resume"]);
        compare(state.autoRead, false);
        compare(state.initialReadPending, false);
        Logic.closeOnce(state, actions, "");
        compare(calls.length, 4);
    }

    function test_canStatus_data() {
        return [
            { tag: "found", available: true, speed: 2, width: 1, error: "", text: "Определено: 500 кбит/с, 29 бит." },
            { tag: "unknown speed", available: true, speed: 7, width: 0, error: "",
              text: "Определено: Неизвестная скорость, 11 бит." },
            { tag: "error", available: false, speed: -1, width: -1, error: "Нет ответа", text: "Нет ответа" },
            { tag: "nothing", available: false, speed: -1, width: -1, error: "", text: "Скорость CAN не определена." }
        ];
    }

    function test_canStatus(data) {
        compare(Logic.canSearchStatus(data.available, data.speed, data.width, data.error), data.text);
    }

    function test_sourceStatus() {
        compare(Logic.sourceSearchStatus(0, ""), "Выберите обнаруженный источник и нажмите «Выбор».");
        compare(Logic.sourceSearchStatus(-1, "Отказ"), "Отказ");
        compare(Logic.sourceSearchStatus(-1, ""), "Источники скорости не обнаружены.");
        compare(Logic.sourceAvailable(5, 2), true);
        compare(Logic.sourceAvailable(5, 1), false);
        compare(Logic.sourceAvailable(-1, 0), false);
    }

    function test_substituteVin_data() {
        return [
            { tag: "read VIN on", choice: null, read: true, vin: "WDB12345678901234", on: true },
            { tag: "read empty off", choice: null, read: true, vin: "", on: false },
            { tag: "not read off", choice: null, read: false, vin: "X", on: false },
            { tag: "user off wins", choice: false, read: true, vin: "WDB1", on: false },
            { tag: "user on wins", choice: true, read: true, vin: "", on: true }
        ];
    }

    function test_substituteVin(data) {
        compare(Logic.substituteVinOn(data.choice, data.read, data.vin), data.on);
    }

    // The runner pins the zone to Europe/Moscow (UTC+3): 00:30 there is the
    // day before in UTC, 23:30 the same day three hours earlier.
    function test_clock_data() {
        return [
            { tag: "morning", when: Date.UTC(2026, 0, 5, 7, 8, 9), text: "07:08:09 05.01.2026" },
            { tag: "Moscow 00:30", when: Date.UTC(2024, 2, 5, 21, 30, 0), text: "21:30:00 05.03.2024" },
            { tag: "Moscow 23:30", when: Date.UTC(2024, 2, 5, 20, 30, 0), text: "20:30:00 05.03.2024" }
        ];
    }

    function test_clock(data) {
        compare(new Date(data.when).getTimezoneOffset(), -180);
        compare(Logic.utcClockText(new Date(data.when)), data.text);
    }
}
