import QtQuick
import QtTest
import Ovrant

// The vehicle profile save dialog over a stand-in for the calibration
// controller: the fields pre-filled from the boxes, the hint and the button
// that follow an existing pair, a refused save that keeps the dialog open.
Item {
    id: root
    width: 900
    height: 700

    QtObject {
        id: controllerStandIn
        property var stored: []
        property string statusText: ""
        property bool refuse: false
        function vehicleConfigurationExists(manufacturer, model) {
            for (var i = 0; i < stored.length; ++i) {
                if (stored[i].manufacturer.toLowerCase() === manufacturer.trim().toLowerCase()
                        && stored[i].model.toLowerCase() === model.trim().toLowerCase())
                    return true;
            }
            return false;
        }
        function currentConfigurationParameters() {
            return [{ name: "CAN1", label: "CAN1", value: "включён; 250 кбит/с; 11 бит", rawValue: "1;1;0" }];
        }
        function saveVehicleConfiguration(manufacturer, model) {
            if (refuse) {
                statusText = "Нельзя сохранить конфигурацию: «K» — неверно.";
                return false;
            }
            stored = stored.concat([{ id: stored.length + 1, manufacturer: manufacturer.trim(),
                                      model: model.trim(), parameters: {} }]);
            return true;
        }
        function vehicleConfigurations() {
            return stored;
        }
    }

    Component {
        id: dialogComponent
        VehicleDialog {
            controller: controllerStandIn
        }
    }

    TestCase {
        name: "VehicleDialog"
        when: windowShown

        function init() {
            controllerStandIn.stored = [];
            controllerStandIn.refuse = false;
            controllerStandIn.statusText = "";
        }

        function test_placeholdersLeaveTheFieldsEmpty() {
            var dialog = createTemporaryObject(dialogComponent, root);
            dialog.openSave("-- Выберите производителя --", "-- Выберите модель --");
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveManufacturer, "");
            compare(dialog.saveModel, "");
            compare(dialog.saveButtonEnabled, false);
            compare(dialog.previewFields.length, 1);
        }

        function test_existingPairIsUpdated() {
            controllerStandIn.stored = [{ id: 1, manufacturer: "acme", model: "road", parameters: {} }];
            var dialog = createTemporaryObject(dialogComponent, root);
            dialog.openSave("ACME", "Other");
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveButtonText, "Сохранить");
            dialog.saveModel = "Road";
            compare(dialog.saveButtonText, "Обновить");
            compare(dialog.saveButtonEnabled, true);
        }

        function test_refusedSaveStaysOpen() {
            controllerStandIn.refuse = true;
            var dialog = createTemporaryObject(dialogComponent, root);
            dialog.openSave("ACME", "Road");
            tryCompare(dialog.saveDialog, "opened", true);
            dialog.save();
            compare(dialog.saveErrorText, "Нельзя сохранить конфигурацию: «K» — неверно.");
            compare(dialog.saveDialog.opened, true);
            controllerStandIn.refuse = false;
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(dialog.profiles.length, 1);
        }
    }
}
