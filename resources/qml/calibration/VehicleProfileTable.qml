import QtQuick
import QtQuick.Controls
import Ovrant

// A table of the vehicle profile dialogs: a caption row (a header with a
// separator on the desktop, or always when captionsAlways), one row per
// model entry with the cells that cellsOf(entry) gives as
// [{ text, secondary }], column widths as fractions of the table's width,
// rows alternating their background on the desktop.
Column {
    id: table
    property bool desktop: true
    property var captions: []
    property var widths: []
    property var cellsOf: function (row) { return []; }
    property bool captionsAlways: false
    property real maximumHeight: 260
    property int pixelSize: 14
    property alias model: rows.model
    width: parent ? parent.width : 0

    Rectangle {
        objectName: "captions"
        visible: table.desktop || table.captionsAlways
        width: table.width
        height: captionRow.implicitHeight + 6
        color: table.desktop ? Theme.surfaceAlt : "transparent"
        Row {
            id: captionRow
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: table.captions
                Label {
                    required property string modelData
                    required property int index
                    width: table.width * (table.widths[index] || 0)
                    leftPadding: 4
                    text: modelData
                    font.bold: true
                    font.pixelSize: table.pixelSize
                    color: Theme.text
                }
            }
        }
        Rectangle {
            visible: table.desktop
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
    ListView {
        id: rows
        width: table.width
        height: Math.min(contentHeight, table.maximumHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Rows beyond the table's height are announced by a scroll bar.
        ScrollBar.vertical: ScrollBar { policy: rows.contentHeight > rows.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        delegate: Rectangle {
            id: rowItem
            required property var modelData
            required property int index
            readonly property var cells: table.cellsOf(modelData)
            objectName: "row" + index
            width: table.width
            height: cellRow.implicitHeight + 6
            color: table.desktop && index % 2 ? Theme.surfaceAlt : Theme.surface
            Row {
                id: cellRow
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: rowItem.cells
                    Label {
                        required property var modelData
                        required property int index
                        objectName: "cell" + index
                        width: table.width * (table.widths[index] || 0)
                        leftPadding: 4
                        rightPadding: 4
                        wrapMode: Text.WordWrap
                        text: modelData.text === undefined || modelData.text === null ? "" : modelData.text
                        font.pixelSize: table.pixelSize
                        color: modelData.secondary ? Theme.secondaryText : Theme.text
                    }
                }
            }
        }
    }
}
