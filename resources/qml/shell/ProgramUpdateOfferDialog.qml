import QtQuick
import QtQuick.Controls
import Ovrant

// The offer to install the program's newer version from the maker's site.
// "Обновить" closes it and asks for the update (updateRequested).
AppDialog {
    id: dialog

    property var app: null

    signal updateRequested()

    title: "Доступно обновление Оврант"
    Column {
        width: parent.width
        DialogText {
            text: dialog.app ? "Установлена версия %1. На сайте доступна версия %2. Скачать и установить обновление сейчас?"
                               .arg(dialog.app.applicationVersion).arg(dialog.app.availableOvrantVersion) : ""
        }
    }
    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            objectName: "updateButton"
            settings: dialog.settings
            text: "Обновить"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: {
                dialog.close();
                dialog.updateRequested();
            }
        }
        AppButton { settings: dialog.settings; text: "Позже"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
    }
}
