import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant

// "Справочник мастеров": search, add, rename, delete and restore the
// workshop's masters. The search waits 120 ms after the last edit.
AppDialog {
    id: dialog

    property var controller: null
    property alias searchText: searchField.text
    property alias showRemoved: removedBox.checked
    property int editId: 0
    // A search waits for a pause in typing.
    readonly property bool searchPending: searchTimer.running

    settings: controller
    title: "Справочник мастеров"
    width: Math.min(parent ? parent.width - 20 : 700, 700 * uiScale)
    height: Math.min(parent ? parent.height - 20 : 520, 520 * uiScale)

    function reload() {
        searchTimer.stop();
        if (controller)
            controller.refreshMastersFiltered(searchField.text, removedBox.checked);
    }

    function openEditor(id, name) {
        editId = id;
        nameField.text = name;
        editor.open();
    }

    function clearEditor() {
        nameField.text = "";
        editId = 0;
    }

    onAboutToShow: {
        searchField.text = "";
        removedBox.checked = false;
        reload();
    }

    Timer {
        id: searchTimer
        objectName: "masterSearchTimer"
        interval: 120
        repeat: false
        onTriggered: dialog.reload()
    }

    RowLayout {
        width: parent.width
        spacing: 8 * dialog.uiScale
        Label { text: "Поиск:"; color: Theme.text }
        TextField {
            id: searchField
            objectName: "masterSearchField"
            Layout.fillWidth: true
            placeholderText: "ФИО мастера"
            maximumLength: 200
            ToolTip.visible: hovered
            ToolTip.text: "Введите любую часть ФИО; регистр не важен."
            onTextEdited: searchTimer.restart()
        }
        AppCheckBox {
            id: removedBox
            objectName: "masterShowRemoved"
            text: "Показывать удалённых"
            onToggled: dialog.reload()
        }
    }

    DirectoryList {
        id: list
        objectName: "masterList"
        settings: dialog.controller
        width: parent.width
        height: dialog.availableHeight - y
        model: dialog.controller ? dialog.controller.masterDirectory : []
        nameKey: "fullName"
        emptyText: "Нет мастеров в базе"
        onEditRequested: entry => dialog.openEditor(entry.id, entry.fullName)
        onRemoveRequested: entry => {
            dialog.controller.removeMaster(entry.id);
            dialog.reload();
        }
        onRestoreRequested: entry => {
            dialog.controller.restoreMaster(entry.id);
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
            AppButton { settings: dialog.controller; text: "Добавить"; onClicked: dialog.openEditor(0, "") }
            AppButton { settings: dialog.controller; text: "Обновить"; onClicked: dialog.reload() }
            AppButton { settings: dialog.controller; text: "Закрыть"; onClicked: dialog.close() }
        }
    }

    AppDialog {
        id: editor
        objectName: "masterEditor"
        settings: dialog.controller
        title: dialog.editId > 0 ? "Изменить мастера" : "Добавить мастера"
        onOpened: nameField.forceActiveFocus()
        onAccepted: {
            var ok = dialog.editId > 0 ? dialog.controller.updateMaster(dialog.editId, nameField.text)
                                       : dialog.controller.addMaster(nameField.text);
            if (ok)
                dialog.reload();
            dialog.clearEditor();
        }
        onRejected: dialog.clearEditor()
        footer: EditorButtons { settings: dialog.controller }

        Label { text: "ФИО мастера:"; color: Theme.text }
        TextField {
            id: nameField
            objectName: "masterNameField"
            width: parent.width
            maximumLength: 200
            ToolTip.visible: hovered
            ToolTip.text: "Фамилия, имя и отчество мастера, до 200 символов."
            onAccepted: editor.accept()
        }
    }
}
