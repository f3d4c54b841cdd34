import QtQuick
import QtTest
import Ovrant

// The vehicle profile dialogs over a stand-in for the calibration controller:
// the save dialog's pre-filled fields, hint and button, the editor's three
// buttons, the details dialog looking and comparing, and the removal.
Item {
    id: root
    width: 900
    height: 700

    VehicleControllerStandIn {
        id: controllerStandIn
    }

    Component {
        id: dialogComponent
        VehicleConfigurationDialog {
            controller: controllerStandIn
        }
    }

    SignalSpy { id: editSpy; signalName: "editRequested" }
    SignalSpy { id: applySpy; signalName: "applyRequested" }
    SignalSpy { id: cancelSpy; signalName: "applyCanceled" }

    TestCase {
        name: "VehicleConfigurationDialog"
        when: windowShown

        function init() {
            controllerStandIn.profiles = [];
            controllerStandIn.nextId = 1;
            controllerStandIn.refuseSave = false;
            controllerStandIn.statusText = "";
            controllerStandIn.readCompleted = true;
            controllerStandIn.busy = false;
            controllerStandIn.calls = [];
        }

        function store(manufacturer, model, parameters) {
            var saved = { id: controllerStandIn.nextId++, manufacturer: manufacturer, model: model,
                          parameters: parameters || { "CAN1": "1;1;0" } };
            controllerStandIn.profiles = controllerStandIn.profiles.concat([saved]);
            return saved;
        }

        function makeDialog() {
            var dialog = createTemporaryObject(dialogComponent, root);
            editSpy.clear();
            applySpy.clear();
            cancelSpy.clear();
            editSpy.target = dialog;
            applySpy.target = dialog;
            cancelSpy.target = dialog;
            return dialog;
        }

        function openedManager() {
            var dialog = makeDialog();
            dialog.openManager();
            tryCompare(dialog.managerDialog, "opened", true);
            return dialog;
        }

        function entryButton(dialog, index, name) {
            var list = findChild(dialog.managerDialog.contentItem, "vehicleProfileList");
            tryVerify(function () { return findChild(list, "vehicleProfile" + index) !== null; }, 2000,
                      "entry " + index);
            return findChild(findChild(list, "vehicleProfile" + index), name);
        }

        function test_placeholdersLeaveTheFieldsEmpty() {
            var dialog = makeDialog();
            dialog.openSave("-- Выберите производителя --", "-- Выберите модель --");
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveManufacturer, "");
            compare(dialog.saveModel, "");
            compare(dialog.saveButtonEnabled, false);
            compare(dialog.previewFields.length, 2);
        }

        function test_existingPairIsUpdated() {
            store("acme", "road");
            var dialog = makeDialog();
            dialog.openSave("ACME", "Other");
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveButtonText, "Сохранить");
            dialog.saveModel = "Road";
            compare(dialog.saveButtonText, "Обновить");
            compare(dialog.saveButtonEnabled, true);
        }

        function test_refusedSaveStaysOpen() {
            controllerStandIn.refuseSave = true;
            var dialog = makeDialog();
            dialog.openSave("ACME", "Road");
            tryCompare(dialog.saveDialog, "opened", true);
            dialog.save();
            compare(dialog.saveErrorText, "Нельзя сохранить конфигурацию: «K» — неверно.");
            compare(dialog.saveDialog.opened, true);
            compare(dialog.saveManufacturer, "ACME");
            controllerStandIn.refuseSave = false;
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(dialog.profiles.length, 1);
        }

        function test_emptyEditor() {
            var dialog = openedManager();
            compare(findChild(dialog.managerDialog.contentItem, "vehicleManagerEmpty").visible, true);
            compare(findChild(dialog.managerDialog.contentItem, "vehicleProfileList").visible, false);
        }

        function test_editButton_data() {
            return [
                { tag: "read, idle", readCompleted: true, busy: false, enabled: true, tip: "" },
                { tag: "not read", readCompleted: false, busy: false, enabled: false,
                  tip: "Чтобы загружать значения в форму, сначала прочитайте тахограф." },
                { tag: "busy", readCompleted: true, busy: true, enabled: false,
                  tip: "Чтобы загружать значения в форму, сначала прочитайте тахограф." }
            ];
        }

        function test_editButton(data) {
            store("ACME", "Road");
            controllerStandIn.readCompleted = data.readCompleted;
            controllerStandIn.busy = data.busy;
            var dialog = openedManager();
            compare(findChild(dialog.managerDialog.contentItem, "vehicleManagerEmpty").visible, false);
            compare(entryButton(dialog, 0, "editButton").enabled, data.enabled);
            compare(entryButton(dialog, 0, "editHolder").toolTipText, data.tip);
            compare(entryButton(dialog, 0, "viewButton").enabled, true);
            compare(entryButton(dialog, 0, "deleteButton").enabled, true);
        }

        function test_editPutsTheProfileIntoTheForm_data() {
            return [
                { tag: "applied", vanished: false, closed: true, signals: 1 },
                { tag: "gone meanwhile", vanished: true, closed: false, signals: 0 }
            ];
        }

        function test_editPutsTheProfileIntoTheForm(data) {
            var profile = store("Альфа", "Van 2");
            var dialog = openedManager();
            if (data.vanished)
                controllerStandIn.profiles = [];
            entryButton(dialog, 0, "editButton").clicked();
            compare(controllerStandIn.callsOf("applyVehicleConfiguration"), [["applyVehicleConfiguration", profile.id]]);
            compare(editSpy.count, data.signals);
            if (data.signals) {
                compare(editSpy.signalArguments[0][0], "Альфа");
                compare(editSpy.signalArguments[0][1], "Van 2");
            }
            tryCompare(dialog.managerDialog, "visible", !data.closed);
        }

        function test_viewShowsTheFields() {
            store("ACME", "Road", { "CAN1": "1;1;0", "SpeedAuthorised": "90" });
            var dialog = openedManager();
            entryButton(dialog, 0, "viewButton").clicked();
            tryCompare(dialog.detailsDialog, "opened", true);
            compare(dialog.applyMode, false);
            compare(dialog.detailsDialog.title, "Параметры конфигурации");
            compare(dialog.detailRows.length, 2);
            compare(dialog.detailRows[1].value, "Текст 90");
            var list = findChild(dialog.detailsDialog.contentItem, "vehicleDetailsList");
            compare(findChild(list, "captions").visible, true);
            compare(list.captions, ["Параметр", "Значение"]);
            compare(cellOf(list, 1, 1).text, "Текст 90");
            compare(findChild(dialog.detailsDialog.footer, "vehicleApplyButton").visible, false);
            var back = findChild(dialog.detailsDialog.footer, "vehicleDetailsBack");
            compare(back.text, "Назад");
            back.clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            compare(cancelSpy.count, 0);
            compare(applySpy.count, 0);
            compare(dialog.managerDialog.visible, true);
        }

        function cellOf(list, row, column) {
            tryVerify(function () { return findChild(list, "row" + row) !== null; }, 2000, "row " + row);
            return findChild(findChild(list, "row" + row), "cell" + column);
        }

        function test_applyModeCompares() {
            var profile = store("ACME", "Road", { "CAN1": "1;1;0", "CAN2": "1;2;1" });
            var dialog = makeDialog();
            dialog.openApply(controllerStandIn.vehicleConfiguration(profile.id));
            tryCompare(dialog.detailsDialog, "opened", true);
            compare(dialog.detailsDialog.title, "Проверка конфигурации");
            compare(dialog.detailRows.length, 2);
            var list = findChild(dialog.detailsDialog.contentItem, "vehicleDetailsList");
            compare(findChild(list, "captions").visible, true);
            compare(list.captions, ["Параметр", "Сейчас", "После выбора"]);
            compare(cellOf(list, 0, 1).text, "Сейчас CAN1");
            compare(cellOf(list, 0, 2).text, "После 1;1;0");
            verify(Qt.colorEqual(cellOf(list, 0, 2).color, Theme.text));
            compare(cellOf(list, 1, 2).text, "не будет изменён");
            verify(Qt.colorEqual(cellOf(list, 1, 2).color, Theme.secondaryText));
            compare(findChild(dialog.detailsDialog.footer, "vehicleDetailsBack").text, "Отмена");
        }

        // Every way out of the comparison but "Применить к форме" is a
        // cancellation; applyMode is cleared on each.
        function test_applyModeOutcome_data() {
            return [
                { tag: "apply", how: "apply", applied: 1, canceled: 0 },
                { tag: "cancel button", how: "cancel", applied: 0, canceled: 1 },
                { tag: "rejected", how: "reject", applied: 0, canceled: 1 },
                { tag: "Escape", how: "escape", applied: 0, canceled: 1 }
            ];
        }

        function test_applyModeOutcome(data) {
            var profile = store("ACME", "Road");
            store("BOLT", "Hauler");
            var dialog = makeDialog();
            dialog.openApply(controllerStandIn.vehicleConfiguration(profile.id));
            tryCompare(dialog.detailsDialog, "opened", true);
            if (data.how === "apply")
                findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            else if (data.how === "cancel")
                findChild(dialog.detailsDialog.footer, "vehicleDetailsBack").clicked();
            else if (data.how === "reject")
                dialog.detailsDialog.reject();
            else
                keyClick(Qt.Key_Escape);
            tryCompare(dialog.detailsDialog, "visible", false);
            tryCompare(dialog, "applyMode", false);
            compare(applySpy.count, data.applied);
            if (data.applied)
                compare(applySpy.signalArguments[0][0], profile.id);
            compare(cancelSpy.count, data.canceled);
            // A later look from the editor is no comparison and cancels nothing.
            dialog.view(profile);
            tryCompare(dialog.detailsDialog, "opened", true);
            dialog.detailsDialog.reject();
            tryCompare(dialog.detailsDialog, "visible", false);
            compare(cancelSpy.count, data.canceled);
        }

        function test_removal_data() {
            return [
                { tag: "removed", vanished: false, left: 1 },
                { tag: "already gone", vanished: true, left: 2 }
            ];
        }

        function test_removal(data) {
            var first = store("ACME", "Road");
            store("BOLT", "Hauler");
            var dialog = openedManager();
            entryButton(dialog, 0, "deleteButton").clicked();
            tryCompare(dialog.deleteDialog, "opened", true);
            compare(dialog.deleteDialog.title, "Удаление конфигурации");
            compare(dialog.deleteId, first.id);
            compare(dialog.deleteText, "Удалить профиль «ACME — Road»? Это действие нельзя отменить.");
            if (data.vanished) {
                // Removed elsewhere: the store has nothing to remove and the
                // editor keeps the list it showed.
                controllerStandIn.profiles = controllerStandIn.profiles.filter(function (p) { return p.id !== first.id; });
                controllerStandIn.profiles = controllerStandIn.profiles.concat([{ id: 99, manufacturer: "X", model: "Y", parameters: {} }]);
            }
            findChild(dialog.deleteDialog.footer, "vehicleDeleteConfirm").clicked();
            compare(controllerStandIn.callsOf("deleteVehicleConfiguration"), [["deleteVehicleConfiguration", first.id]]);
            tryCompare(dialog.deleteDialog, "visible", false);
            compare(dialog.profiles.length, data.left);
            compare(dialog.managerDialog.visible, true);
        }

        function test_removalCanceled() {
            store("ACME", "Road");
            var dialog = openedManager();
            entryButton(dialog, 0, "deleteButton").clicked();
            tryCompare(dialog.deleteDialog, "opened", true);
            findChild(dialog.deleteDialog.footer, "vehicleDeleteCancel").clicked();
            tryCompare(dialog.deleteDialog, "visible", false);
            compare(controllerStandIn.callsOf("deleteVehicleConfiguration").length, 0);
            compare(controllerStandIn.profiles.length, 1);
        }
    }
}
