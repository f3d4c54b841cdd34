import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic
import "../components/ComponentLogic.js" as Components

// The tab "Тахограф": the vehicle's calibration cells, the registration skip
// and the K and L buttons.
GridLayout {
    id: tab

    property var controller: null
    property var settings: null
    property real uiScale: 1
    property int uiPixelSize: 14
    property bool narrowLayout: false
    property var vehicleRatios: []
    // The page whose scrolling takes the wheel moved over the tab.
    property var scrollTarget: null
    property bool registrationAbsent: false
    property bool registrationAbsenceConfirmed: false
    // Reads seen, so the skip is looked at once after each completed read.
    property bool readSeen: false

    signal kMeasurementRequested()

    columns: narrowLayout ? 1 : 3
    columnSpacing: 6 * uiScale
    rowSpacing: 6 * uiScale

    function clearSkip() {
        registrationAbsent = false;
        registrationAbsenceConfirmed = false;
        registrationCell.setChecked(false);
    }

    function pressL() {
        var check = Logic.tyreCheck(tyreCell.inputText);
        if (check.store)
            controller.setParameterValue("tyreSize", check.text);
        if (!check.ok) {
            inputError.open();
            return;
        }
        var result = controller.calculateTireCircumference(check.text);
        if (result !== "") {
            controller.setParameterValue("lTyreCircumference", result);
        } else {
            // No L of an earlier marking is left beside this one.
            lCell.clearInput();
            controller.setParameterValue("lTyreCircumference", "");
            formatHelp.open();
        }
    }

    Connections {
        target: tab.controller
        function onStateChanged() {
            var done = tab.controller.readCompleted && !tab.controller.busy;
            if (done && !tab.readSeen) {
                tab.readSeen = true;
                if (!Logic.registrationSkipKept(tab.controller.values["VehicleRegistrationNumber"]))
                    tab.clearSkip();
            } else if (!tab.controller.readCompleted) {
                tab.readSeen = false;
            }
        }
    }

    // The wheel scrolls the page, not the cells: 48 scaled pixels (at least
    // 24) per notch when the device gives no pixel delta.
    WheelHandler {
        objectName: "tabWheel"
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: function (event) {
            if (tab.scrollTarget)
                tab.scrollTarget.scrollByDelta(Components.wheelStep(event.pixelDelta.y, event.angleDelta.y,
                                                                    tab.uiScale));
        }
    }

    component Cell: CalibrationField {
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        controller: tab.controller
        settings: tab.settings
        uiScale: tab.uiScale
        uiPixelSize: tab.uiPixelSize
    }

    Cell { caption: "Страна:"; parameterName: "vehicleRegistrationNation"; readOnly: true }
    Cell { caption: "VIN:"; parameterName: "vehicleIdentificationNumber" }
    Cell {
        id: registrationCell
        objectName: "registrationCell"
        caption: "Рег. номер:"
        labelWidth: 175
        parameterName: "VehicleRegistrationNumber"
        showRegistrationAbsentCheck: true
        registrationAbsent: tab.registrationAbsent
        registrationAbsenceConfirmed: tab.registrationAbsenceConfirmed
        onRegistrationAbsenceToggled: function (checked) {
            tab.registrationAbsent = checked;
            tab.registrationAbsenceConfirmed = false;
            if (checked)
                confirmSkip.open();
        }
    }
    Cell {
        objectName: "kCell"
        caption: "K (imp/km):"
        parameterName: "kConstantOfRecordingEquipment"
        actionText: "K"
        onActionClicked: {
            if (tab.controller && !tab.controller.busy && tab.controller.connected) {
                tab.controller.startAdjustment();
                tab.kMeasurementRequested();
            }
        }
    }
    Cell { caption: "Макс. скорость:"; parameterName: "SpeedAuthorised" }
    Cell {
        objectName: "shaftCell"
        caption: "Вал (имп/1000 об.):"
        labelWidth: 175
        parameterName: "PulsesPerRevolutionOfOutputShaft"
        choiceValues: tab.vehicleRatios
    }
    Cell { caption: "W (imp/km):"; parameterName: "wVehicleCharacteristicConstant"; readOnly: true }
    Cell {
        id: lCell
        objectName: "lCell"
        caption: "Шины L (мм):"
        parameterName: "lTyreCircumference"
        actionText: "L"
        onActionClicked: tab.pressL()
    }
    Item { visible: !tab.narrowLayout; Layout.fillWidth: true }
    Cell { caption: "Одометр:"; parameterName: "HighResOdometer" }
    Cell { id: tyreCell; objectName: "tyreCell"; caption: "Маркировка шин:"; parameterName: "tyreSize"; labelWidth: 175 }
    Item { visible: !tab.narrowLayout; Layout.fillWidth: true }

    AppDialog {
        id: confirmSkip
        objectName: "confirmSkipDialog"
        settings: tab.settings
        title: "Подтверждение"
        DialogText {
            text: "Вы уверены, что хотите пропустить запись рег. номера в тахограф? Его текущее значение останется без изменений."
        }
        footer: DialogButtons {
            settings: tab.settings
            AppButton { settings: tab.settings; text: "Да, пропустить"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            AppButton { settings: tab.settings; text: "Отмена"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: tab.registrationAbsenceConfirmed = true
        onRejected: tab.clearSkip()
    }

    AppDialog {
        id: inputError
        objectName: "tyreInputErrorDialog"
        settings: tab.settings
        title: "Ошибка ввода"
        DialogText { text: Logic.tyreErrorText }
        footer: DialogButtons {
            settings: tab.settings
            AppButton { settings: tab.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    AppDialog {
        id: formatHelp
        objectName: "tyreFormatHelpDialog"
        settings: tab.settings
        title: "Форматы маркировки шин"
        DialogText { text: Logic.tyreFormatHelp }
        footer: DialogButtons {
            settings: tab.settings
            AppButton { settings: tab.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
}
