import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// The tab "Другое": backlight source, speed source and backlight colour.
GroupBox {
    id: group

    property var controller: null
    property var settings: null
    property real uiScale: 1
    property int uiPixelSize: 14
    readonly property var values: controller ? controller.values : ({})
    readonly property var errors: controller ? controller.validationErrors : ({})
    readonly property bool hasError: ["SourceBacklightBrightnessAdjustment", "SourceSpeed", "IlluminationColor"].some(
        function (n) { return errors[n] !== undefined && errors[n] !== ""; })
    readonly property int colourIndex: Logic.colourIndex(values["IlluminationColor"])

    signal speedSourceRequested()

    function supported(name) {
        return controller !== null && values !== undefined && controller.parameterSupported(name);
    }

    title: "Прочее"
    font.pixelSize: uiPixelSize
    ToolTip.visible: hasError && hovered
    ToolTip.text: "Проверьте параметры на вкладке «Другое» во всплывающем сообщении перед записью."
    background: Rectangle {
        y: group.topPadding - group.bottomPadding
        width: group.width
        height: group.height - group.topPadding + group.bottomPadding
        color: "transparent"
        border.color: group.hasError ? Theme.errorBorder : Theme.border
        border.width: group.hasError ? 2 : 1
    }

    // Captions beside their fields while both fit, above them when narrow.
    component Caption: Label {
        Layout.fillWidth: grid.columns === 1
        Layout.maximumWidth: grid.columns === 1 ? Number.POSITIVE_INFINITY : grid.width * 0.45
        wrapMode: Text.WordWrap
        color: Theme.text
        font.pixelSize: group.uiPixelSize
    }

    GridLayout {
        id: grid
        width: parent.width
        columns: width < 640 * Math.max(1, group.uiScale) ? 1 : 2
        Caption { text: "Источник регулировки яркости подсветки:" }
        AppComboBox {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            model: ["Ручной", "CAN", "A2"]
            enabled: group.supported("SourceBacklightBrightnessAdjustment")
            Binding on currentIndex { value: Logic.fieldIndex(group.values["SourceBacklightBrightnessAdjustment"], 1, 1, 3) }
            ToolTip.visible: hovered
            ToolTip.text: "Выберите источник регулировки яркости: Ручной, CAN или A2."
            onActivated: function (index) { group.controller.setParameterValue("SourceBacklightBrightnessAdjustment", String(index)); }
        }
        Caption { text: "Источник скорости:" }
        // The button goes under the list when both do not fit in a row.
        GridLayout {
            Layout.fillWidth: true
            columns: 150 * group.uiScale + autoSourceButton.implicitWidth + columnSpacing > grid.width ? 1 : 2
            AppComboBox {
                Layout.fillWidth: true
                Layout.minimumWidth: Math.min(150 * group.uiScale, grid.width)
                model: Logic.speedSources
                enabled: group.supported("SourceSpeed")
                Binding on currentIndex { value: Logic.speedSourceIndex(group.values["SourceSpeed"]) }
                displayText: currentIndex < 0 ? "" : currentText
                ToolTip.visible: hovered
                ToolTip.text: "Выберите источник скорости: датчик, CAN EBC2, CAN CCVS, CAN ETC1 или OBD2."
                onActivated: function (index) { group.controller.setParameterValue("SourceSpeed", Logic.speedSourceText(index)); }
            }
            AppButton {
                id: autoSourceButton
                Layout.maximumWidth: Math.min(implicitWidth, grid.width)
                settings: group.settings
                compact: true
                text: "Автоопределение"
                enabled: group.controller !== null && group.controller.connected && !group.controller.busy
                ToolTip.visible: hovered
                ToolTip.text: "Автоматически определить источник скорости по подключенному тахографу."
                onClicked: group.speedSourceRequested()
            }
        }
        Caption { text: "Цвет подсветки:" }
        RowLayout {
            Layout.fillWidth: true
            AppComboBox {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                model: Logic.colourNames()
                enabled: group.supported("IlluminationColor")
                Binding on currentIndex { value: group.colourIndex }
                ToolTip.visible: hovered
                ToolTip.text: "Цвет записывается в тахограф по таблице HSV его прошивки."
                onActivated: function (index) { group.controller.setParameterValue("IlluminationColor", String(index)); }
            }
            Rectangle {
                readonly property var entry: Logic.colours[group.colourIndex]
                width: 28 * group.uiScale
                height: 28 * group.uiScale
                border.color: Theme.border
                color: Qt.hsva(entry.h / 360, entry.s / 100, entry.v / 100, 1)
                ToolTip.visible: swatchArea.containsMouse
                ToolTip.text: "Выбранный цвет: " + entry.name
                MouseArea { id: swatchArea; anchors.fill: parent; hoverEnabled: true }
            }
        }
    }
}
