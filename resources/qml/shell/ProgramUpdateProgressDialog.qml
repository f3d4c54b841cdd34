import QtQuick
import QtQuick.Controls
import Ovrant

// The download and installation of the program's newer version; "Скрыть"
// only hides it, the update goes on.
AppDialog {
    id: dialog

    property var app: null

    title: "Обновление Оврант"
    closePolicy: Popup.NoAutoClose
    Column {
        width: parent.width
        spacing: 10 * dialog.uiScale
        // The state carries the server's words: plain text.
        DialogText {
            objectName: "programUpdateStatusText"
            textFormat: Text.PlainText
            text: dialog.app ? dialog.app.ovrantUpdateState : ""
        }
        ProgressBar {
            width: parent.width
            from: 0
            to: 1
            value: dialog.app ? dialog.app.ovrantUpdateProgress : 0
        }
        DialogText {
            textFormat: Text.PlainText
            text: dialog.app ? "Новая версия: %1".arg(dialog.app.availableOvrantVersion) : ""
        }
    }
    footer: DialogButtons {
        settings: dialog.settings
        AppButton { settings: dialog.settings; text: "Скрыть"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
    }
}
