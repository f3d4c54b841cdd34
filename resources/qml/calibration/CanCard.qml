import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// One CAN bus: its enable, width, speed, TCO1 timing and extension checks.
// Only user actions write, so building the card writes nothing.
GroupBox {
    id: card

    property var controller: null
    property var settings: null
    property real uiScale: 1
    property int uiPixelSize: 14
    property int bus: 0
    readonly property string busName: "CAN" + (bus + 1)
    readonly property string extensionName: busName + "_DK"
    readonly property string intervalName: busName + "_Interval_TCO1"
    readonly property string priorityName: "Can" + (bus + 1) + "Tco1Priority"
    readonly property var values: controller ? controller.values : ({})
    readonly property var errors: controller ? controller.validationErrors : ({})
    readonly property bool hasError: [busName, extensionName, intervalName, priorityName].some(function (n) {
        return errors[n] !== undefined && errors[n] !== "";
    })
    signal autoRequested(int bus)
    // Captions above their lists when the card is too narrow for both.
    readonly property bool stacked: width > 0 && width < 420 * uiScale

    function supported(name) {
        return controller !== null && values !== undefined && controller.parameterSupported(name);
    }
    function write(name, text) {
        if (controller)
            controller.setParameterValue(name, text);
    }

    title: busName
    font.pixelSize: uiPixelSize
    ToolTip.visible: hasError && hovered
    ToolTip.text: "Проверьте параметры " + busName + " во всплывающем сообщении перед записью."
    background: Rectangle {
        y: card.topPadding - card.bottomPadding
        width: card.width
        height: card.height - card.topPadding + card.bottomPadding
        color: "transparent"
        border.color: card.hasError ? Theme.errorBorder : Theme.border
        border.width: card.hasError ? 2 : 1
    }

    component Check: AppCheckBox {
        font.pixelSize: card.uiPixelSize
        ToolTip.visible: hovered
    }
    component Choice: AppComboBox {
        font.pixelSize: card.uiPixelSize
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        ToolTip.visible: hovered
    }

    component Caption: Label {
        Layout.fillWidth: card.stacked
        wrapMode: Text.WordWrap
        color: Theme.text
        font.pixelSize: card.uiPixelSize
    }

    GridLayout {
        width: parent.width
        columns: card.stacked ? 1 : 2
        columnSpacing: 8 * card.uiScale
        Check {
            text: "ВКЛ " + card.busName
            enabled: card.supported(card.busName)
            Binding on checked { value: Logic.fieldIsOn(card.values[card.busName], 3, 1) }
            ToolTip.text: "Включить или выключить " + card.busName + "."
            onToggled: card.write(card.busName, Logic.withField(card.values[card.busName], 3, 1, checked ? "1" : "0"))
        }
        Check {
            text: "Вкл. DM1"
            enabled: card.supported("EnableDM1")
            Binding on checked { value: Logic.dm1On(card.values["EnableDM1"], card.bus) }
            ToolTip.text: "Включить или выключить передачу сообщений DM1 по " + card.busName + "."
            onToggled: card.write("EnableDM1", Logic.dm1Mask(card.values["EnableDM1"], card.bus, checked))
        }
        Caption { text: "Разрядность:" }
        Choice {
            model: ["11 бит", "29 бит"]
            enabled: card.supported(card.busName)
            Binding on currentIndex { value: Logic.fieldIndex(card.values[card.busName], 3, 3, 2) }
            ToolTip.text: "Разрядность идентификатора CAN: стандартный 11 бит или расширенный 29 бит."
            onActivated: function (index) { card.write(card.busName, Logic.withField(card.values[card.busName], 3, 3, index)); }
        }
        Caption { text: "Скорость:" }
        RowLayout {
            Layout.fillWidth: true
            Choice {
                model: ["125 кбит/с", "250 кбит/с", "500 кбит/с", "1000 кбит/с"]
                enabled: card.supported(card.busName)
                Binding on currentIndex { value: Logic.fieldIndex(card.values[card.busName], 3, 2, 4) }
                ToolTip.text: "Скорость CAN выбирается из списка: 125, 250, 500 или 1000 кбит/с."
                onActivated: function (index) { card.write(card.busName, Logic.withField(card.values[card.busName], 3, 2, index)); }
            }
            AppButton {
                settings: card.settings
                compact: true
                text: "Авто"
                enabled: card.controller !== null && card.controller.connected && !card.controller.busy
                ToolTip.visible: hovered
                ToolTip.text: "Автоматически определить скорость CAN и разрядность по подключенному тахографу."
                onClicked: card.autoRequested(card.bus)
            }
        }
        Caption { text: "Период TCO1:" }
        Choice {
            model: ["20 мсек", "50 мсек"]
            enabled: card.supported(card.intervalName)
            Binding on currentIndex { value: Logic.fieldIndex(card.values[card.intervalName], 1, 1, 2) }
            ToolTip.text: "Период передачи TCO1: 20 или 50 мс."
            onActivated: function (index) { card.write(card.intervalName, String(index)); }
        }
        Caption { text: "Приоритет TCO1:" }
        Choice {
            model: ["0", "1", "2", "3", "4", "5", "6", "7"]
            enabled: card.supported(card.priorityName)
            Binding on currentIndex { value: Logic.fieldIndex(card.values[card.priorityName], 1, 1, 8) }
            ToolTip.text: "Приоритет сообщения TCO1: от 0 до 7."
            onActivated: function (index) { card.write(card.priorityName, String(index)); }
        }
        Repeater {
            model: [["ВКЛ TCO2", "Включить сообщения TCO2."], ["ВКЛ TCO3", "Включить сообщения TCO3."],
                    ["ВКЛ TCO4", "Включить сообщения TCO4."], ["ВКЛ резистора", "Включить терминирующий резистор CAN."]]
            Check {
                required property var modelData
                required property int index
                text: modelData[0]
                enabled: card.supported(card.extensionName)
                Binding on checked { value: Logic.fieldIsOn(card.values[card.extensionName], 4, index + 1) }
                ToolTip.text: modelData[1]
                onToggled: card.write(card.extensionName,
                                      Logic.withField(card.values[card.extensionName], 4, index + 1, checked ? "1" : "0"))
            }
        }
    }
}
