import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "SettingsLogic.js" as Logic

// "Справочник клиентов": search, add, change, delete and restore the
// workshop's customers. Every edit of the search text reloads at once.
AppDialog {
    id: dialog

    property var controller: null
    property alias searchText: searchField.text
    property alias showRemoved: removedBox.checked
    property int editId: 0

    settings: controller
    title: "Справочник клиентов"
    width: Math.min(parent ? parent.width - 20 : 900, 900 * uiScale)
    height: Math.min(parent ? parent.height - 20 : 620, 620 * uiScale)

    function reload() {
        if (controller)
            controller.refreshCustomers(searchField.text, removedBox.checked);
    }

    function openEditor(entry) {
        editId = entry ? entry.id : 0;
        nameField.text = entry ? entry.name : "";
        addressField.text = entry ? entry.address : "";
        phoneField.text = entry ? entry.phone : "";
        editor.open();
    }

    function clearEditor() {
        nameField.text = "";
        addressField.text = "";
        phoneField.text = "";
        editId = 0;
    }

    onAboutToShow: {
        searchField.text = "";
        removedBox.checked = false;
        reload();
    }

    RowLayout {
        width: parent.width
        spacing: 8 * dialog.uiScale
        Label { text: "Поиск:"; color: Theme.text }
        TextField {
            id: searchField
            objectName: "customerSearchField"
            Layout.fillWidth: true
            placeholderText: "Название, адрес или телефон"
            maximumLength: 300
            ToolTip.visible: hovered
            ToolTip.text: "Поиск по названию, адресу или телефону клиента."
            onTextEdited: dialog.reload()
        }
        AppCheckBox {
            id: removedBox
            objectName: "customerShowRemoved"
            text: "Показывать удалённых"
            onToggled: dialog.reload()
        }
    }

    DirectoryList {
        id: list
        objectName: "customerList"
        settings: dialog.controller
        width: parent.width
        height: dialog.availableHeight - y
        model: dialog.controller ? dialog.controller.customerDirectory : []
        nameKey: "name"
        detailsOf: Logic.customerDetails
        emptyText: "Нет клиентов в базе"
        onEditRequested: entry => dialog.openEditor(entry)
        onRemoveRequested: entry => {
            dialog.controller.removeCustomer(entry.id);
            dialog.reload();
        }
        onRestoreRequested: entry => {
            dialog.controller.restoreCustomer(entry.id);
            dialog.reload();
        }
    }

    footer: Pane {
        background: null
        padding: 14 * dialog.uiScale
        topPadding: 4 * dialog.uiScale
        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true }
            AppButton { settings: dialog.controller; text: "Добавить"; onClicked: dialog.openEditor(null) }
            AppButton { settings: dialog.controller; text: "Обновить"; onClicked: dialog.reload() }
            AppButton { settings: dialog.controller; text: "Закрыть"; onClicked: dialog.close() }
        }
    }

    AppDialog {
        id: editor
        objectName: "customerEditor"
        settings: dialog.controller
        title: dialog.editId > 0 ? "Изменить клиента" : "Добавить клиента"
        onOpened: nameField.forceActiveFocus()
        onAccepted: {
            var ok = dialog.editId > 0
                    ? dialog.controller.updateCustomer(dialog.editId, nameField.text,
                                                       addressField.text, phoneField.text)
                    : dialog.controller.addCustomer(nameField.text, addressField.text,
                                                    phoneField.text);
            if (ok)
                dialog.reload();
            dialog.clearEditor();
        }
        onRejected: dialog.clearEditor()
        footer: EditorButtons { settings: dialog.controller }

        Label { text: "Наименование:"; color: Theme.text }
        TextField {
            id: nameField
            width: parent.width
            maximumLength: 200
            ToolTip.visible: hovered
            ToolTip.text: "Наименование клиента, до 200 символов."
        }
        Label { text: "Адрес:"; color: Theme.text }
        TextField {
            id: addressField
            width: parent.width
            maximumLength: 300
            ToolTip.visible: hovered
            ToolTip.text: "Адрес клиента, до 300 символов."
        }
        Label { text: "Телефон:"; color: Theme.text }
        TextField {
            id: phoneField
            width: parent.width
            maximumLength: 32
            ToolTip.visible: hovered
            ToolTip.text: "Телефон клиента, до 32 символов. Пример: +7 (495) 123-45-67."
            onAccepted: editor.accept()
        }
    }
}
