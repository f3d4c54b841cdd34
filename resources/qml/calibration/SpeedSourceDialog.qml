import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// "Автоматическое определение источника скорости": searches the sources the
// tachograph sees and applies the one chosen. Closing cancels a search.
AppDialog {
    id: dialog

    property var controller: null
    property int selected: -1
    property bool searching: false
    property string status: ""
    readonly property bool busy: controller ? controller.busy : false
    readonly property int mask: controller ? controller.sourceSpeedMask : -1

    title: "Автоматическое определение источника скорости"

    function openFresh() {
        selected = -1;
        searching = false;
        delay.stop();
        status = "Нажмите «Поиск», чтобы проверить источники скорости.";
        open();
    }

    function finish() {
        searching = false;
        status = Logic.sourceSearchStatus(mask, controller.lastError);
    }

    Timer {
        id: delay
        interval: 60
        onTriggered: {
            dialog.searching = true;
            dialog.status = "Поиск доступных источников скорости... Можно выбрать уже обнаруженный источник.";
            dialog.controller.findSourceSpeed();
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

    onClosed: {
        delay.stop();
        if (searching) {
            searching = false;
            controller.cancelSourceSpeedSearch();
        }
    }

    DialogText { objectName: "speedSourceStatus"; text: dialog.status }
    Repeater {
        model: Logic.speedSources.slice(0, 4)
        Rectangle {
            required property string modelData
            required property int index
            readonly property bool available: Logic.sourceAvailable(dialog.mask, index)
            width: parent ? parent.width : 0
            height: rowText.implicitHeight + 10 * dialog.uiScale
            color: dialog.selected === index ? Theme.selection : "transparent"
            border.color: available ? Theme.success : Theme.border
            opacity: available ? 1 : 0.5
            Label {
                id: rowText
                anchors.verticalCenter: parent.verticalCenter
                x: 8 * dialog.uiScale
                color: parent.available ? Theme.text : Theme.disabledText
                text: parent.modelData + (parent.available ? " (доступен)" : " (не найден)")
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.available
                onClicked: dialog.selected = parent.index
            }
        }
    }

    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            objectName: "sourceSearchButton"
            settings: dialog.settings
            text: "Поиск"
            enabled: dialog.controller !== null && dialog.controller.connected && !dialog.busy && !dialog.searching
            onClicked: delay.restart()
        }
        AppButton {
            settings: dialog.settings
            text: "Выбор"
            enabled: dialog.selected >= 0 && Logic.sourceAvailable(dialog.mask, dialog.selected)
            onClicked: {
                if (dialog.controller.applyDetectedSourceSpeed(dialog.selected))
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
