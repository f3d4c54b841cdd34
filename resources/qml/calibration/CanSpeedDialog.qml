import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// "Автоматическое определение скорости CAN" for one bus: the search, its
// result and the choice of the detected speed and width.
AppDialog {
    id: dialog

    property var controller: null
    property int bus: 0
    property bool searching: false
    property string status: ""
    readonly property bool busy: controller ? controller.busy : false
    readonly property bool available: controller ? controller.canDetectionAvailable : false

    title: "Автоматическое определение скорости CAN"

    function openFor(requestedBus) {
        bus = Math.min(1, Math.max(0, requestedBus));
        searching = false;
        delay.stop();
        status = "Нажмите «Поиск», чтобы определить параметры CAN" + (bus + 1) + ".";
        open();
    }

    function finish() {
        searching = false;
        status = Logic.canSearchStatus(available, controller.canDetectedSpeed, controller.canDetectedIdentifier,
                                       controller.lastError);
    }

    Timer {
        id: delay
        interval: 60
        onTriggered: {
            dialog.searching = true;
            dialog.status = "Определение скорости CAN" + (dialog.bus + 1) + "...";
            dialog.controller.detectCan(dialog.bus);
            // A refused request leaves the controller idle: report it at once.
            if (!dialog.controller.busy)
                dialog.finish();
        }
    }

    Connections {
        target: dialog.controller
        function onStateChanged() {
            if (dialog.searching && !dialog.controller.busy)
                dialog.finish();
        }
    }

    onClosed: delay.stop()

    DialogText { objectName: "canSpeedStatus"; text: dialog.status }
    Rectangle {
        visible: dialog.available
        width: parent.width
        height: resultText.implicitHeight + 12 * dialog.uiScale
        color: "transparent"
        border.color: Theme.success
        Label {
            id: resultText
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            color: Theme.text
            text: dialog.controller ? "CAN" + (dialog.bus + 1) + "\n" + Logic.canSpeedName(dialog.controller.canDetectedSpeed)
                                      + ", " + Logic.canWidthName(dialog.controller.canDetectedIdentifier) : ""
        }
    }

    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            objectName: "canSearchButton"
            settings: dialog.settings
            text: "Поиск"
            enabled: dialog.controller !== null && dialog.controller.connected && !dialog.busy && !dialog.searching
            onClicked: {
                dialog.status = "Подготовка автоопределения CAN" + (dialog.bus + 1) + "...";
                delay.restart();
            }
        }
        AppButton {
            objectName: "canChooseButton"
            settings: dialog.settings
            text: "Выбор"
            enabled: dialog.available && !dialog.busy
            onClicked: {
                if (dialog.controller.applyDetectedCan(dialog.bus))
                    dialog.close();
            }
        }
        AppButton {
            settings: dialog.settings
            text: "Отмена"
            onClicked: dialog.close()
        }
    }
}
