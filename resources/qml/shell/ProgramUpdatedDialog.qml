import QtQuick
import QtQuick.Controls
import Ovrant

// Shown once after the program was started by its own update.
AppDialog {
    id: dialog

    property var app: null

    title: "Оврант обновлён"
    DialogText {
        text: dialog.app ? "Программа Оврант была успешно обновлена до версии %1.".arg(dialog.app.applicationVersion) : ""
    }
    footer: DialogButtons {
        settings: dialog.settings
        AppButton { settings: dialog.settings; text: "Продолжить"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }
}
