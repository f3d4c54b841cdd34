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
}
