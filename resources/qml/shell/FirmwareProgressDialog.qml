import QtQuick
import QtQuick.Controls
import Ovrant

// The transfer of new software into the tachograph: its state, the warning not
// to break the link, the progress; it cannot be closed while the update runs.
AppDialog {
    id: dialog

    property var app: null

    title: "Обновление ПО тахографа"
    closePolicy: dialog.app && dialog.app.firmwareUpdateRunning ? Popup.NoAutoClose : Popup.CloseOnEscape
    Column {
        width: parent.width
        spacing: 10 * dialog.uiScale
        // The status carries the server's and the device's words: plain text.
        DialogText {
            objectName: "firmwareStatusText"
            textFormat: Text.PlainText
            text: dialog.app ? dialog.app.firmwareUpdateStatus : ""
        }
        Rectangle {
            width: parent.width
            height: warningText.implicitHeight + 16 * dialog.uiScale
            color: Theme.warningSurface
            border.color: Theme.warning
            DialogText {
                id: warningText
                x: 8 * dialog.uiScale
                y: 8 * dialog.uiScale
                width: parent.width - 16 * dialog.uiScale
                font.bold: true
                text: "Не отключайте питание тахографа и не прерывайте связь до завершения обновления и подтверждения результата."
            }
        }
        ProgressBar {
            width: parent.width
            from: 0
            to: 1
            value: dialog.app ? dialog.app.firmwareUpdateProgress : 0
            indeterminate: dialog.app && dialog.app.firmwareUpdateRunning && dialog.app.firmwareUpdateProgress === 0
        }
        DialogText {
            visible: dialog.app && dialog.app.firmwareUpdateFinished
            text: "Оврант подтверждает обновление только после успешного ответа тахографа на команду 0x16 и совпадения версии с актуальной версией на сайте."
        }
    }
    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            settings: dialog.settings
            text: "Закрыть"
            enabled: !(dialog.app && dialog.app.firmwareUpdateRunning)
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
