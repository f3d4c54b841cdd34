import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// "Измерение Кф": counts the sensor's impulses over a measured distance and
// saves the K they give. The old count is reset once the adjustment session
// the K button asked for is ready (neither busy nor counting); closing the
// dialog stops a count that runs.
AppDialog {
    id: dialog

    property var controller: null
    property bool narrowLayout: false
    property bool resetPending: false
    readonly property bool connected: controller ? controller.connected : false
    readonly property bool busy: controller ? controller.busy : false
    readonly property bool counting: controller ? controller.impulseCounting : false
    readonly property int impulses: controller ? controller.impulses : 0
    readonly property int computedK: Logic.measuredK(impulses, distanceField.text)

    title: "Измерение Кф"
    closePolicy: Popup.NoAutoClose

    function resetWhenReady() {
        if (!resetPending || !controller || busy || counting)
            return;
        resetPending = false;
        distanceField.text = "50";
        controller.resetImpulseMeasurement();
    }

    function save() {
        var refusal = Logic.kRefusal(computedK);
        if (refusal !== "") {
            errorDialog.show(refusal);
            return;
        }
        if (!controller.saveMeasuredK(computedK))
            errorDialog.show(Logic.textOf(controller.lastError) !== "" ? controller.lastError : "Не удалось сохранить Кф.");
    }

    onOpened: {
        resetPending = true;
        resetWhenReady();
    }
    // A count left running would hold the tachograph in it and keep
    // "Записать" refused: closing the dialog stops it.
    onClosed: {
        resetPending = false;
        if (controller && counting && !busy)
            controller.stopImpulses();
    }

    Connections {
        target: dialog.controller
        function onStateChanged() {
            dialog.resetWhenReady();
        }
    }

    GridLayout {
        width: parent.width
        columns: dialog.narrowLayout ? 1 : 3
        columnSpacing: 8 * dialog.uiScale
        rowSpacing: 8 * dialog.uiScale

        Label { text: "Импульсы:"; color: Theme.text }
        TextField {
            objectName: "impulsesField"
            Layout.fillWidth: true
            readOnly: true
            text: String(dialog.impulses)
        }
        AppButton {
            settings: dialog.settings
            text: "Старт"
            enabled: dialog.connected && !dialog.busy && !dialog.counting
            onClicked: dialog.controller.startImpulses()
        }
        Label { text: "Дистанция (м):"; color: Theme.text }
        TextField {
            id: distanceField
            objectName: "distanceField"
            Layout.fillWidth: true
            text: "50"
            maximumLength: 5
            inputMethodHints: Qt.ImhDigitsOnly
            validator: IntValidator { bottom: 1; top: 65535 }
            ToolTip.visible: hovered
            ToolTip.text: "Дистанция измерения: целое число от 1 до 65535 м. Пример: 50."
        }
        AppButton {
            settings: dialog.settings
            text: "Стоп"
            enabled: dialog.connected && !dialog.busy && dialog.counting
            onClicked: dialog.controller.stopImpulses()
        }
        Label { text: "К (imp/km)"; color: Theme.text }
        TextField {
            objectName: "kField"
            Layout.fillWidth: true
            readOnly: true
            text: String(dialog.computedK)
        }
        AppButton {
            objectName: "saveKButton"
            settings: dialog.settings
            text: "Сохранить"
            enabled: dialog.connected && !dialog.busy && !dialog.counting
            onClicked: dialog.save()
        }
    }

    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            settings: dialog.settings
            text: "Закрыть"
            enabled: !dialog.busy
            onClicked: dialog.close()
        }
    }

    AppDialog {
        id: errorDialog
        objectName: "kErrorDialog"
        property string text: ""
        settings: dialog.settings
        title: "Измерение Кф"
        function show(message) {
            text = message;
            open();
        }
        DialogText { text: errorDialog.text }
        footer: DialogButtons {
            settings: dialog.settings
            AppButton { settings: dialog.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
}
