import QtQuick
import QtQuick.Controls
import Ovrant

// "Да" and "Нет" of a confirmation.
DialogButtons {
    id: buttons
    AppButton {
        settings: buttons.settings
        text: "Да"
        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
    }
    AppButton {
        settings: buttons.settings
        text: "Нет"
        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
    }
}
