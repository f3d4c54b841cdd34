import QtQuick
import QtQuick.Controls
import Ovrant

// The one "ОК" of a message.
DialogButtons {
    id: buttons
    AppButton {
        settings: buttons.settings
        text: "ОК"
        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
    }
}
