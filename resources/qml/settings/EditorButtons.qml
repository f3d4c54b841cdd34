import QtQuick
import QtQuick.Controls
import Ovrant

// "ОК" and "Отмена" of the directories' edit dialogs.
DialogButtons {
    id: buttons
    AppButton {
        settings: buttons.settings
        text: "ОК"
        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
    }
    AppButton {
        settings: buttons.settings
        text: "Отмена"
        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
    }
}
