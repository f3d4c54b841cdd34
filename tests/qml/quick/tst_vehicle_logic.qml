import QtQuick
import QtTest
import "qrc:/qml/Ovrant/calibration/VehicleLogic.js" as Logic

TestCase {
    name: "VehicleLogic"

    function info(ratios) {
        return { manufacturer: "ACME", model: "Road 100", canSpeed: 1, protocol: 0,
                 tco1Period: 0, tco1Priority: 6, ratios: ratios };
    }

    function test_summary_data() {
        return [
            { tag: "one ratio", ratios: [8], shaft: "Вал (имп/1000 об.): 8" },
            { tag: "two ratios", ratios: [8, 6],
              shaft: "Вал (имп/1000 об.): выберите из выпадающего списка" },
            { tag: "no ratio", ratios: [], shaft: "Вал (имп/1000 об.): введите вручную" }
        ];
    }

    function test_summary(data) {
        var lines = Logic.summaryText(info(data.ratios)).split("\n");
        compare(lines.length, 11);
        compare(lines[0], "Выбраны следующие параметры по CAN:");
        compare(lines[1], "Производитель ТС: ACME");
        compare(lines[2], "Модель ТС: Road 100");
        compare(lines[3], "Скорость CAN: 250 кбит/с");
        compare(lines[4], "Период TCO1: 20 мс");
        compare(lines[5], "Приоритет TCO1: 6");
        compare(lines[6], "Протокол: 11 бит");
        compare(lines[7], data.shaft);
        compare(lines[10], "CAN2 выключен");
    }

    function test_summaryOfOtherCodes() {
        var lines = Logic.summaryText({ canSpeed: 7, protocol: 1, tco1Period: 1,
                                        tco1Priority: 3, ratios: [] }).split("\n");
        compare(lines[1], "Производитель ТС: ");
        compare(lines[3], "Скорость CAN: ");
        compare(lines[4], "Период TCO1: 50 мс");
        compare(lines[6], "Протокол: 29 бит");
    }

    function test_profileId_data() {
        return [
            { tag: "profile", value: "profile:12", id: 12 },
            { tag: "catalogue", value: 12, id: -1 },
            { tag: "placeholder", value: -1, id: -1 },
            { tag: "not a number", value: "profile:1x", id: -1 },
            { tag: "empty", value: "profile:", id: -1 }
        ];
    }

    function test_profileId(data) {
        compare(Logic.profileIdOf(data.value), data.id);
    }

    function test_sameName_data() {
        return [
            { tag: "ASCII folded", a: "IVECO", b: "iveco", same: true },
            { tag: "Cyrillic exact", a: "Альфа", b: "альфа", same: false },
            { tag: "equal", a: "Альфа", b: "Альфа", same: true },
            { tag: "different", a: "ACME", b: "ACMF", same: false }
        ];
    }

    function test_sameName(data) {
        compare(Logic.sameName(data.a, data.b), data.same);
    }

    // A profile named like the chosen catalogue model: the rebuilt list has
    // the catalogue rows first, so the box follows the id, not the row.
    function test_rowFollowsTheId() {
        var before = [{ id: -1, name: "--" }, { id: 4, name: "Road 100" }, { id: 5, name: "Road 200" }];
        var after = [{ id: -1, name: "--" }, { id: 5, name: "Road 200" },
                     { id: "profile:3", name: "Road 100" }];
        compare(Logic.rowIndexById(before, 5), 2);
        compare(Logic.rowIndexById(after, 5), 1);
        compare(Logic.rowIndexById(after, "profile:3"), 2);
        compare(Logic.rowIndexById(after, 4), 0);
    }

    function test_rowByName() {
        var rows = [{ id: -1, name: "--" }, { id: -2, name: "Альфа" }, { id: -2, name: "альфа" }];
        compare(Logic.rowIndexByName(rows, "альфа"), 2);
        compare(Logic.rowIndexByName(rows, "Альфа"), 1);
        compare(Logic.rowIndexByName(rows, "Бета"), -1);
    }

    function test_choiceReturnsToTheConfirmedRow() {
        compare(Logic.modelIndexAfterChoice({ id: 3, parameters: {} }, 4, 2), 4);
        compare(Logic.modelIndexAfterChoice({}, 4, 2), 2);
        compare(Logic.modelIndexAfterChoice(undefined, 4, 2), 2);
    }

    function test_nameField() {
        compare(Logic.nameField("-- Выберите модель --"), "");
        compare(Logic.nameField(""), "");
        compare(Logic.nameField("ACME"), "ACME");
    }

    function test_profileRatios() {
        compare(Logic.profileRatios({ parameters: { PulsesPerRevolutionOfOutputShaft: "8" } }), [8]);
        compare(Logic.profileRatios({ parameters: { PulsesPerRevolutionOfOutputShaft: "" } }), []);
        compare(Logic.profileRatios({ parameters: {} }), []);
        compare(Logic.profileRatios({}), []);
    }
    function test_modelChoice_data() {
        return [
            { tag: "profile", row: { id: "profile:7", name: "Road" }, kind: "profile", id: 7 },
            { tag: "profile without a number", row: { id: "profile:x" }, kind: "profile", id: -1 },
            { tag: "catalogue", row: { id: 4, name: "Road" }, kind: "catalogue", id: 4 },
            { tag: "catalogue id 0", row: { id: 0, name: "Road" }, kind: "catalogue", id: 0 },
            { tag: "placeholder", row: { id: -1, name: "--" }, kind: "placeholder" },
            { tag: "no row", row: undefined, kind: "placeholder" },
            { tag: "no id", row: { name: "Road" }, kind: "placeholder" }
        ];
    }

    function test_modelChoice(data) {
        var choice = Logic.modelChoice(data.row);
        compare(choice.kind, data.kind);
        if (data.kind === "profile")
            compare(choice.profileId, data.id);
        if (data.kind === "catalogue")
            compare(choice.modelId, data.id);
    }

    // The rows after a save under the chosen model's name, a removal, or a
    // list of another maker.
    function test_rowAfterRebuild_data() {
        var shadowed = [{ id: -1, name: "--" }, { id: 5, name: "Road 200" },
                        { id: "profile:3", name: "road 100" }];
        var restored = [{ id: -1, name: "--" }, { id: 4, name: "Road 100" }, { id: 5, name: "Road 200" }];
        return [
            { tag: "same id", rows: restored, previous: { id: 5, name: "Road 200" }, row: 2 },
            { tag: "catalogue model shadowed by a profile", rows: shadowed,
              previous: { id: 4, name: "Road 100" }, row: 2 },
            { tag: "profile removed", rows: restored, previous: { id: "profile:3", name: "Road 100" }, row: 0 },
            { tag: "profile kept", rows: shadowed, previous: { id: "profile:3", name: "road 100" }, row: 2 },
            { tag: "gone without a namesake", rows: restored, previous: { id: 9, name: "Hauler" }, row: 0 },
            { tag: "placeholder", rows: restored, previous: { id: -1, name: "--" }, row: 0 },
            { tag: "Cyrillic case differs", rows: [{ id: -1, name: "--" }, { id: "profile:1", name: "альфа" }],
              previous: { id: 2, name: "Альфа" }, row: 0 },
            { tag: "nothing before", rows: restored, previous: undefined, row: 0 }
        ];
    }

    function test_rowAfterRebuild(data) {
        compare(Logic.rowAfterRebuild(data.rows, data.previous), data.row);
    }

    function test_manufacturerRowAfterRebuild_data() {
        var rows = [{ id: -1, name: "-- Выберите производителя --" }, { id: 0, name: "ACME" },
                    { id: -2, name: "Альфа", custom: true }, { id: -2, name: "альфа", custom: true }];
        return [
            { tag: "catalogue", rows: rows, name: "ACME", row: 1 },
            { tag: "exact case", rows: rows, name: "альфа", row: 3 },
            { tag: "gone", rows: rows, name: "Бета", row: 0 },
            { tag: "placeholder", rows: rows, name: "-- Выберите производителя --", row: 0 },
            { tag: "empty", rows: rows, name: "", row: 0 }
        ];
    }

    function test_manufacturerRowAfterRebuild(data) {
        compare(Logic.manufacturerRowAfterRebuild(data.rows, data.name), data.row);
    }

    function test_profileTexts() {
        var record = { id: 2, manufacturer: "ACME", model: "Road 100" };
        compare(Logic.profileLabel(record), "ACME — Road 100");
        compare(Logic.profileLabel({}), " — ");
        compare(Logic.deleteQuestion(Logic.profileLabel(record)),
                "Удалить профиль «ACME — Road 100»? Это действие нельзя отменить.");
        compare(Logic.isRecord(record), true);
        compare(Logic.isRecord({}), false);
        compare(Logic.isRecord(undefined), false);
    }
}
