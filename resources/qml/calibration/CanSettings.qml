import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// The tab "CAN": both bus cards, the substitute VIN and the detection result.
ColumnLayout {
    id: tab

    property var controller: null
    property var settings: null
    property real uiScale: 1
    property int uiPixelSize: 14
    property bool narrowLayout: false
    // The user's substitute-VIN choice; null while the read value decides.
    property var vinChoice: null
    readonly property var values: controller ? controller.values : ({})

    signal canSpeedRequested(int bus)

    spacing: 8 * uiScale

    Connections {
        target: tab.controller
        function onStateChanged() {
            if (!tab.controller.readCompleted && !tab.controller.busy)
                tab.vinChoice = null;
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: tab.narrowLayout ? 1 : 2
        Repeater {
            model: 2
            CanCard {
                required property int index
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                bus: index
                controller: tab.controller
                settings: tab.settings
                uiScale: tab.uiScale
                uiPixelSize: tab.uiPixelSize
                onAutoRequested: function (bus) { tab.canSpeedRequested(bus); }
            }
        }
    }

    GroupBox {
        Layout.fillWidth: true
        title: "Подменный VIN для CAN"
        font.pixelSize: tab.uiPixelSize
        // A title wider than a narrow group wraps.
        label: Label {
            x: parent.leftPadding
            width: parent.availableWidth
            text: parent.title
            font: parent.font
            color: Theme.text
            wrapMode: Text.WordWrap
        }
        RowLayout {
            width: parent.width
            AppCheckBox {
                id: vinCheck
                objectName: "substituteVinCheck"
                text: "ВКЛ"
                font.pixelSize: tab.uiPixelSize
                enabled: tab.controller !== null && tab.values !== undefined
                         && tab.controller.parameterSupported("CANvehicleIdentificationNumber")
                Binding on checked {
                    value: Logic.substituteVinOn(tab.vinChoice, tab.controller && tab.controller.readCompleted,
                                                 tab.values["CANvehicleIdentificationNumber"])
                }
                ToolTip.visible: hovered
                ToolTip.text: "Включить передачу подменного VIN по CAN."
                onToggled: {
                    tab.vinChoice = checked;
                    if (!checked)
                        tab.controller.setParameterValue("CANvehicleIdentificationNumber", "");
                }
            }
            CalibrationField {
                objectName: "substituteVinCell"
                Layout.fillWidth: true
                controller: tab.controller
                settings: tab.settings
                uiScale: tab.uiScale
                uiPixelSize: tab.uiPixelSize
                caption: "VIN:"
                parameterName: "CANvehicleIdentificationNumber"
                borderVisible: false
                inputEnabled: vinCheck.checked
            }
        }
    }

    Label {
        visible: text !== ""
        text: tab.controller ? tab.controller.canResult : ""
        color: Theme.success
        font.pixelSize: tab.uiPixelSize
    }
}
