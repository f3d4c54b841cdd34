import QtQuick
import QtQuick.Controls
import Ovrant

// The bytes of one block of the file as a read-only, selectable dump.
AppDialog {
    id: dialog

    property bool english: false
    property string heading: ""
    property string dumpText: ""

    title: english ? "Block HEX contents" : "HEX-содержимое блока"
    width: Math.min(parent ? parent.width - 40 : 900, 900 * uiScale)
    height: Math.min(parent ? parent.height - 40 : 640, 640 * uiScale)

    contentItem: Column {
        spacing: 8 * dialog.uiScale

        Label {
            width: parent.width
            text: dialog.heading
            font.bold: true
            color: Theme.text
            elide: Text.ElideRight
        }

        ScrollView {
            id: scroller
            width: parent.width
            height: parent.height - y
            clip: true

            TextArea {
                objectName: "hexText"
                text: dialog.dumpText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Math.max(12, dialog.uiPixelSize - 2)
                color: Theme.text
                background: Rectangle {
                    color: Theme.input
                    border.color: Theme.border
                }
            }
        }
    }

    footer: DialogButtonBox {
        AppButton {
            settings: dialog.settings
            text: dialog.english ? "Close" : "Закрыть"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
