import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// One speed output (B6, B7, D6): enable, active level and the output's K.
GroupBox {
    id: card

    property var controller: null
    property real uiScale: 1
    property int uiPixelSize: 14
    property string outputName: "B6"
    readonly property var values: controller ? controller.values : ({})
    readonly property var fields: Logic.splitOutput(values[outputName])
    readonly property bool hasError: controller ? (controller.validationErrors[outputName] || "") !== "" : false
    readonly property bool supported: controller !== null && values !== undefined
                                      && controller.parameterSupported(outputName)

    function write(index, value) {
        controller.setParameterValue(outputName, Logic.withOutputField(values[outputName], index, value));
    }

    title: outputName
    font.pixelSize: uiPixelSize
    ToolTip.visible: hasError && hovered
    ToolTip.text: "Проверьте параметры выхода " + outputName + " во всплывающем сообщении перед записью."
    background: Rectangle {
        y: card.topPadding - card.bottomPadding
        width: card.width
        height: card.height - card.topPadding + card.bottomPadding
        color: "transparent"
        border.color: card.hasError ? Theme.errorBorder : Theme.border
        border.width: card.hasError ? 2 : 1
    }

    ColumnLayout {
        width: parent.width
        AppCheckBox {
            text: "ВКЛ " + card.outputName
            font.pixelSize: card.uiPixelSize
            enabled: card.supported
            Binding on checked { value: card.fields[0] === "1" }
            ToolTip.visible: hovered
            ToolTip.text: "Включить или выключить выход " + card.outputName + "."
            onToggled: card.write(1, checked ? "1" : "0")
        }
        Label {
            text: "Активный уровень:"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.text
            font.pixelSize: card.uiPixelSize
            ToolTip.visible: levelArea.containsMouse
            ToolTip.text: "Логический уровень, при котором выход активен."
            MouseArea { id: levelArea; anchors.fill: parent; hoverEnabled: true }
        }
        AppComboBox {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            font.pixelSize: card.uiPixelSize
            model: ["Низкий уровень (0)", "Высокий уровень (1)"]
            enabled: card.supported
            Binding on currentIndex { value: card.fields[1] === "1" ? 1 : 0 }
            ToolTip.visible: hovered
            ToolTip.text: "Активный уровень выхода: высокий (1) или низкий (0)."
            onActivated: function (index) { card.write(2, index); }
        }
        Label { text: "K вывода:"; Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text; font.pixelSize: card.uiPixelSize }
        TextField {
            id: kField
            Layout.fillWidth: true
            font.pixelSize: card.uiPixelSize
            maximumLength: 5
            inputMethodHints: Qt.ImhDigitsOnly
            enabled: card.supported
            ToolTip.visible: hovered
            ToolTip.text: "K выхода: целое число от 1000 до 64255 имп/км. Пример: 3600."
            Binding on text {
                when: !kField.activeFocus
                value: card.fields[2]
                restoreMode: Binding.RestoreNone
            }
            onEditingFinished: {
                if (text !== card.fields[2])
                    card.write(3, text);
            }
        }
    }
}
