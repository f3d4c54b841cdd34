import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "DownloadLogic.js" as Logic

// The PIN of the external workshop card. On "ОК" the PIN goes to the
// controller and is forgotten here; the page then starts the download.
AppDialog {
    id: dialog
    objectName: "pinDialog"

    property var controller: null
    property string pin: ""
    signal pinAccepted()

    title: "Введите ПИН карты"
    width: Qt.platform.os === "android" ? Math.min(parent ? parent.width - 40 : 320, 420 * uiScale)
                                        : 320 * uiScale

    function handOver() {
        if (controller)
            controller.cardPin = pin;
        pin = "";
        pinField.text = "";
        pinAccepted();
    }

    onAccepted: handOver()
    onOpened: pinField.forceActiveFocus()

    RowLayout {
        width: parent.width
        spacing: 8 * dialog.uiScale
        Label {
            text: "ПИН:"
            color: Theme.text
            font.pixelSize: dialog.uiPixelSize
        }
        TextField {
            id: pinField
            objectName: "pinField"
            Layout.fillWidth: true
            font.pixelSize: dialog.uiPixelSize
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 8
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,8}/ }
            text: dialog.pin
            ToolTip.visible: hovered
            ToolTip.text: "ПИН карты: от 1 до 8 цифр."
            onTextEdited: dialog.pin = text
            onAccepted: {
                if (Logic.pinAcceptable(dialog.pin))
                    dialog.accept();
            }
        }
    }

    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            objectName: "pinOkButton"
            settings: dialog.settings
            text: "ОК"
            enabled: Logic.pinAcceptable(dialog.pin)
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        AppButton {
            objectName: "pinCancelButton"
            settings: dialog.settings
            text: "Отмена"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
