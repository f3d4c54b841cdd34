import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant

// The list of a directory dialog: one row per entry with its name (and an
// optional second line), "Изменить" and "Удалить" or "Восстановить". An
// inactive entry is muted on the error-coloured background.
ListView {
    id: list

    property var settings: null
    property string nameKey: "name"
    property var detailsOf: null
    property string emptyText: ""
    readonly property real uiScale: settings && settings.uiScale > 0 ? settings.uiScale : 1.0

    signal editRequested(var entry)
    signal removeRequested(var entry)
    signal restoreRequested(var entry)

    clip: true
    ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    delegate: Rectangle {
        id: rowItem
        required property var modelData
        required property int index
        readonly property string details: list.detailsOf ? list.detailsOf(modelData) : ""
        width: list.width
        height: row.implicitHeight + 8 * list.uiScale
        color: !modelData.isActive ? Theme.errorSurface
                                   : (index % 2 ? Theme.surfaceAlt : Theme.surface)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 4 * list.uiScale
            Column {
                Layout.fillWidth: true
                Label {
                    width: parent.width
                    text: rowItem.modelData[list.nameKey]
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: rowItem.modelData.isActive ? Theme.text : Theme.mutedText
                }
                Label {
                    width: parent.width
                    visible: rowItem.details !== ""
                    text: rowItem.details
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.mutedText
                }
            }
            AppButton {
                settings: list.settings
                compact: true
                text: "Изменить"
                onClicked: list.editRequested(rowItem.modelData)
            }
            AppButton {
                settings: list.settings
                compact: true
                text: rowItem.modelData.isActive ? "Удалить" : "Восстановить"
                onClicked: rowItem.modelData.isActive ? list.removeRequested(rowItem.modelData)
                                                      : list.restoreRequested(rowItem.modelData)
            }
        }
    }

    Label {
        anchors.centerIn: parent
        visible: list.count === 0
        text: list.emptyText
        color: Theme.mutedText
    }
}
