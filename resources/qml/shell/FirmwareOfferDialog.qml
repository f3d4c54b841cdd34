import QtQuick
import QtQuick.Controls
import Ovrant

// The offer to bring the tachograph's software up to the version published on
// the maker's site. "Обновить" closes it and asks for the update
// (updateRequested); it is enabled only over a direct serial link.
AppDialog {
    id: dialog

    property var app: null

    signal updateRequested()

    title: "Доступно обновление ПО тахографа"
    Column {
        width: parent.width
        spacing: 10 * dialog.uiScale
        DialogText {
            text: dialog.app ? "Версия ПО тахографа (%1) старее опубликованной на сайте (%2). Скачать прошивку размером 671744 байта и передать её в тахограф?"
                               .arg(dialog.app.tachographSoftwareVersion).arg(dialog.app.availableFirmwareVersion) : ""
        }
        DialogText {
            visible: dialog.app && !dialog.app.firmwareUpdateTransportAvailable
            color: Theme.warning
            text: "Обновление доступно только при прямом подключении по COM/USB VCOM. Bluetooth и Пелрина не поддерживаются."
        }
    }
    footer: DialogButtons {
        settings: dialog.settings
        AppButton {
            objectName: "updateButton"
            settings: dialog.settings
            text: "Обновить"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            enabled: dialog.app && dialog.app.firmwareUpdateTransportAvailable && dialog.app.firmwareUpdateAvailable
            onClicked: {
                dialog.close();
                dialog.updateRequested();
            }
        }
        AppButton { settings: dialog.settings; text: "Закрыть"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
    }
}
