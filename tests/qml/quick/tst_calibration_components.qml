import QtQuick
import QtQuick.Layouts
import QtTest
import Ovrant

// The calibration cells and tabs over a stand-in controller: a parameter not
// read shows empty and disabled with its reason, building the tabs writes
// nothing, the output card and the DM1 check write the joined texts, the K
// dialog refuses a K out of range, and the wheel over the tachograph tab
// scrolls the page.
Item {
    id: root
    width: 1000
    height: 800

    QtObject {
        id: controllerStandIn
        property bool busy: false
        property bool connected: true
        property bool readCompleted: true
        property bool impulseCounting: false
        property int impulses: 0
        property string lastError: ""
        property string canResult: ""
        property var values: ({ "VIN_read": "x", "vehicleIdentificationNumber": "WDB1234", "B7": "",
                                "EnableDM1": "17", "CAN1": "1;2;1" })
        property var validationErrors: ({})
        property var notRead: ({ "SpeedAuthorised": "Тахограф не ответил на запрос" })
        property var writes: []
        property int resets: 0
        property var savedK: []
        signal stateChanged()
        function parameterSupported(name) { return true; }
        function parameterNotReadReason(name) { return notRead[name] || ""; }
        function parameterMaximumLength(name) { return 17; }
        function parameterHint(name) { return "Подсказка " + name; }
        function setParameterValue(name, value) {
            writes.push([name, value]);
            return true;
        }
        function resetImpulseMeasurement() { resets += 1; }
        function saveMeasuredK(k) {
            savedK.push(k);
            return true;
        }
    }

    Component {
        id: fieldComponent
        CalibrationField { width: 400; controller: controllerStandIn }
    }
    // Cells as the page lays them out: two to a row of a grid.
    Component {
        id: fieldGridComponent
        GridLayout {
            property alias first: firstCell
            columns: 2
            CalibrationField { id: firstCell; Layout.fillWidth: true; Layout.preferredWidth: 100; readOnly: true
                               caption: "Время тахо (UTC):"; controller: controllerStandIn }
            CalibrationField { Layout.fillWidth: true; Layout.preferredWidth: 100; readOnly: true
                               caption: "Допуск прочитан:"; controller: controllerStandIn }
        }
    }
    Component {
        id: outputComponent
        OutputCard { width: 300; controller: controllerStandIn }
    }
    Component {
        id: canComponent
        CanCard { width: 400; controller: controllerStandIn }
    }
    Component {
        id: kComponent
        KMeasurementDialog { controller: controllerStandIn }
    }
    Component {
        id: tabComponents
        Column {
            TachographParameters { controller: controllerStandIn; width: 900 }
            CanSettings { controller: controllerStandIn; width: 900 }
            WorkRestSettings { controller: controllerStandIn; width: 900 }
            OtherSettings { controller: controllerStandIn; width: 900 }
        }
    }

    Component {
        id: tachographComponent
        TachographParameters { controller: controllerStandIn; width: 900 }
    }

    QtObject {
        id: scrollStandIn
        property var deltas: []
        function scrollByDelta(delta) {
            deltas.push(delta);
            return true;
        }
    }

    Component {
        id: scrollingTabComponent
        TachographParameters { controller: controllerStandIn; width: 900; scrollTarget: scrollStandIn }
    }

    TestCase {
        name: "CalibrationComponents"
        when: windowShown

        function init() {
            controllerStandIn.writes = [];
            controllerStandIn.resets = 0;
            controllerStandIn.savedK = [];
            controllerStandIn.impulses = 0;
            controllerStandIn.busy = false;
        }

        function editorOf(item) {
            return findChild(item, "editor");
        }

        function test_notReadParameter() {
            var cell = createTemporaryObject(fieldComponent, root, { parameterName: "SpeedAuthorised" });
            var editor = editorOf(cell);
            compare(editor.enabled, false);
            compare(editor.text, "");
            compare(cell.editorToolTip, "Тахограф не ответил на запрос");
        }

        function test_readParameter() {
            var cell = createTemporaryObject(fieldComponent, root, { parameterName: "vehicleIdentificationNumber" });
            var editor = editorOf(cell);
            compare(editor.enabled, true);
            compare(editor.text, "WDB1234");
            compare(cell.editorToolTip, "Подсказка vehicleIdentificationNumber");
        }

        function test_longValueShowsItsStart() {
            // A cell this narrow puts its caption above the editor: the value
            // is still wider than the editor.
            var cell = createTemporaryObject(fieldComponent, root, { width: 220, readOnly: true,
                                                                     caption: "Дата поверки:",
                                                                     staticText: "Не проводилась, дата последней поверки неизвестна" });
            var editor = editorOf(cell);
            verify(cell.stacked);
            verify(editor.contentWidth > editor.width - editor.leftPadding - editor.rightPadding);
            compare(editor.cursorPosition, 0);
            cell.staticText = "Не проводилась никогда, дата последней поверки неизвестна";
            compare(editor.cursorPosition, 0);
        }

        // Beside its caption the editor takes what the caption leaves; above
        // the editor the caption wraps and the editor has the whole cell.
        function test_editorFillsTheCell_data() {
            return [
                { tag: "wide cell, caption beside", width: 600, stacked: false },
                { tag: "narrow cell, caption above", width: 200, stacked: true }
            ];
        }

        function test_editorFillsTheCell(data) {
            var grid = createTemporaryObject(fieldGridComponent, root, { width: 2 * data.width + 5 });
            var cell = grid.first;
            tryVerify(function () { return Math.abs(cell.width - data.width) < 1; });
            var editor = editorOf(cell);
            compare(cell.stacked, data.stacked);
            tryVerify(function () { return editor.width > 0; });
            var room = data.stacked ? cell.width - 8 * cell.uiScale
                                    : cell.width - 8 * cell.uiScale - 6 * cell.uiScale
                                      - Math.max(cell.labelWidth * cell.uiScale, 0);
            tryVerify(function () { return editor.width >= room * 0.6; }, 1000,
                      "editor " + editor.width + " of " + room);
            verify(editor.mapToItem(cell, editor.width, 0).x <= cell.width);
        }

        function test_buildingWritesNothing() {
            var tabs = createTemporaryObject(tabComponents, root);
            verify(tabs);
            wait(50);
            compare(controllerStandIn.writes.length, 0);
        }

        function test_outputTurnedOn() {
            var card = createTemporaryObject(outputComponent, root, { outputName: "B7" });
            compare(controllerStandIn.writes.length, 0);
            card.write(1, "1");
            compare(controllerStandIn.writes, [["B7", "1;1;0"]]);
        }

        function test_canCardBuildsQuietly() {
            var card = createTemporaryObject(canComponent, root, { bus: 1 });
            verify(card);
            compare(card.busName, "CAN2");
            compare(card.priorityName, "Can2Tco1Priority");
            compare(controllerStandIn.writes.length, 0);
        }

        function test_kDialog_data() {
            return [
                { tag: "3600 over 50 refused", impulses: 3600, saved: [] },
                { tag: "100 over 50 refused", impulses: 100, saved: [] },
                { tag: "2400 saved", impulses: 120, saved: [2400] }
            ];
        }

        function test_kDialog(data) {
            var dialog = createTemporaryObject(kComponent, root);
            dialog.open();
            tryCompare(dialog, "opened", true);
            compare(controllerStandIn.resets, 1);
            controllerStandIn.impulses = data.impulses;
            dialog.save();
            compare(controllerStandIn.savedK, data.saved);
            dialog.close();
        }

        function readOnce(number) {
            controllerStandIn.readCompleted = false;
            controllerStandIn.stateChanged();
            var values = Object.assign({}, controllerStandIn.values);
            values["VehicleRegistrationNumber"] = number;
            controllerStandIn.values = values;
            controllerStandIn.readCompleted = true;
            controllerStandIn.stateChanged();
        }

        function test_registrationSkipAfterRead() {
            var tab = createTemporaryObject(tachographComponent, root);
            tab.registrationAbsent = true;
            tab.registrationAbsenceConfirmed = true;
            readOnce("????");
            compare(tab.registrationAbsent, true);
            compare(tab.registrationAbsenceConfirmed, true);
            readOnce("А123ВС77");
            compare(tab.registrationAbsent, false);
            compare(tab.registrationAbsenceConfirmed, false);
            compare(controllerStandIn.writes.length, 0);
        }

        // The wheel over the tab goes to the page: 48 pixels times the scale
        // per notch, at least 24.
        function test_wheelGoesToThePage_data() {
            return [
                { tag: "scale 1", scale: 1, angle: -120, step: -48 },
                { tag: "scale 2, up", scale: 2, angle: 120, step: 96 },
                { tag: "small scale", scale: 0.25, angle: -120, step: -24 },
                { tag: "half a notch", scale: 1, angle: 60, step: 24 }
            ];
        }

        function test_wheelGoesToThePage(data) {
            scrollStandIn.deltas = [];
            var tab = createTemporaryObject(scrollingTabComponent, root, { uiScale: data.scale });
            waitForRendering(tab);
            mouseWheel(tab, tab.width / 2, 10, 0, data.angle);
            compare(scrollStandIn.deltas, [data.step]);
            compare(controllerStandIn.writes.length, 0);
        }

        function test_kDialogResetsOnceReady() {
            controllerStandIn.busy = true;
            var dialog = createTemporaryObject(kComponent, root);
            dialog.open();
            tryCompare(dialog, "opened", true);
            compare(controllerStandIn.resets, 0);
            controllerStandIn.busy = false;
            controllerStandIn.stateChanged();
            compare(controllerStandIn.resets, 1);
            controllerStandIn.stateChanged();
            compare(controllerStandIn.resets, 1);
            dialog.close();
        }
    }
}
