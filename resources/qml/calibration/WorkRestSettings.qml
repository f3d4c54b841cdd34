import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// The tab "Режимы труда и отдыха": the thresholds of the "PTO" parameter.
ColumnLayout {
    id: tab

    property var controller: null
    property real uiScale: 1
    property int uiPixelSize: 14
    readonly property var values: controller ? controller.values : ({})
    readonly property string ptoText: Logic.textOf(values["PTO"])
    readonly property bool supported: controller !== null && values !== undefined && controller.parameterSupported("PTO")
    readonly property bool hasError: controller ? (controller.validationErrors["PTO"] || "") !== "" : false

    function writeAll() {
        controller.setParameterValue("PTO", Logic.workRestText(ptoText, breakBox.value, restBox.value,
                                                               Number(minimumBox.currentText)));
    }

    Label {
        Layout.fillWidth: true
        text: "Значения должны соответствовать действующему законодательству!\nФакт и условия установки значений фиксируются и доступны для контроля."
        color: Theme.error
        wrapMode: Text.WordWrap
        font.pixelSize: tab.uiPixelSize
    }

    GroupBox {
        id: group
        Layout.fillWidth: true
        title: "Режимы труда и отдыха"
        font.pixelSize: tab.uiPixelSize
        ToolTip.visible: tab.hasError && hovered
        ToolTip.text: "Проверьте режимы труда и отдыха во всплывающем сообщении перед записью."
        background: Rectangle {
            y: group.topPadding - group.bottomPadding
            width: group.width
            height: group.height - group.topPadding + group.bottomPadding
            color: "transparent"
            border.color: tab.hasError ? Theme.errorBorder : Theme.border
            border.width: tab.hasError ? 2 : 1
        }
        GridLayout {
            width: parent.width
            columns: 2
            Label { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text; font.pixelSize: tab.uiPixelSize; text: "Минимальный отрезок для учета Перерыва, мин:" }
            AppComboBox {
                id: minimumBox
                model: ["10", "15"]
                enabled: tab.supported
                Binding on currentIndex { value: Logic.minimumBreak(tab.ptoText) === 10 ? 0 : 1 }
                ToolTip.visible: hovered
                ToolTip.text: "Минимальный перерыв, который учитывается в анализе: 10 или 15 минут."
                onActivated: tab.writeAll()
            }
            Label { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text; font.pixelSize: tab.uiPixelSize; text: "Продолжительность Управления, требующая Перерывы, мин:" }
            SpinBox {
                id: breakBox
                from: 180
                to: 270
                editable: true
                enabled: tab.supported
                Binding on value { value: Logic.breakThreshold(tab.ptoText) }
                ToolTip.visible: hovered
                ToolTip.text: "Порог непрерывного управления до обязательного перерыва: от 180 до 270 минут."
                onValueModified: tab.writeAll()
            }
            Label { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text; font.pixelSize: tab.uiPixelSize; text: "Продолжительность Управления, требующая Отдых, мин:" }
            SpinBox {
                id: restBox
                from: 360
                to: 540
                editable: true
                enabled: tab.supported
                Binding on value { value: Logic.restThreshold(tab.ptoText) }
                ToolTip.visible: hovered
                ToolTip.text: "Порог управления до обязательного отдыха: от 360 до 540 минут."
                onValueModified: tab.writeAll()
            }
        }
    }
}
