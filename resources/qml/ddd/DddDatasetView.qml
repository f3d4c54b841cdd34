import QtQuick
import QtQuick.Controls
import Ovrant
import "DddTableLogic.js" as Logic

// The table of one dataset. Rows come either from the data-file table model
// (`tableModel`, read a cell at a time, for datasets of any size) or from a
// short list of maps (`rows`, the analysis's working days). Cell texts and
// widths are the rules of DddTableLogic.js; this file only draws them.
Item {
    id: view

    property var rows: []
    property var tableModel: null
    property var columns: []
    property real uiScale: 1.0
    property bool english: false
    property color textColor: Theme.text
    property bool fillLastColumn: true
    property int uiFontSize: 16
    property var resizedWidths: []
    readonly property bool android: Qt.platform.os === "android"

    signal rowDoubleClicked(var row)

    readonly property int rowCount: tableModel ? tableModel.count : (rows ? rows.length : 0)
    // The drawn header texts with their margins and the size handle.
    readonly property var headerWidths: (columns || []).map(function (c) {
        return headerMetrics.advanceWidth(Logic.headerText(c, english)) + 26 * uiScale;
    })
    // The columns fill the view inside its one-pixel frame.
    readonly property var widths: Logic.columnWidths(columns || [], resizedWidths, uiScale,
                                                     width - 2, fillLastColumn, headerWidths)

    FontMetrics {
        id: headerMetrics
        font.bold: true
        font.pixelSize: view.uiFontSize
    }
    readonly property real contentWidthTotal: {
        var total = 0;
        for (var i = 0; i < widths.length; ++i)
            total += widths[i];
        return total;
    }
    readonly property real rowHeight: Math.round(uiFontSize * 1.9)

    onColumnsChanged: resizedWidths = []

    function cellValue(row, key) {
        var source = Logic.sourceKey(key, english);
        if (tableModel)
            return tableModel.value(row, source);
        var entry = rows[row];
        return entry ? entry[source] : undefined;
    }

    // The text a cell shows, as drawn.
    function cellText(row, column) {
        var key = columns[column][0];
        // A block's name comes from its number and kind (one name per block).
        if (key === "name" && cellValue(row, "fileNumber") !== undefined)
            return Logic.cellText({ fileNumber: cellValue(row, "fileNumber"), name: cellValue(row, "name"),
                                    fileType: cellValue(row, "fileType") }, key, english, android);
        return Logic.valueText(cellValue(row, key), key, english, android);
    }

    // A value as a cell of that key shows it.
    function formatted(value, key) {
        return Logic.valueText(value, key, english, android);
    }

    // The header text of a column, as drawn.
    function headerTextAt(column) {
        return Logic.headerText(columns[column], english);
    }

    // Shows the right end of columns wider than the view.
    function scrollToRightEnd() {
        horizontal.contentX = Math.max(0, horizontal.contentWidth - horizontal.width);
    }

    function rowAt(row) {
        return tableModel ? tableModel.rowAt(row) : rows[row];
    }

    function setWidth(column, width) {
        var copy = resizedWidths.slice();
        copy[column] = Logic.draggedWidth(width, 0, uiScale);
        resizedWidths = copy;
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
        border.color: Theme.border
    }

    Flickable {
        id: horizontal
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        contentWidth: Math.max(width, view.contentWidthTotal)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Shown whenever the columns are wider than the view.
        ScrollBar.horizontal: ScrollBar {
            objectName: "tableHorizontalScrollBar"
            policy: horizontal.contentWidth > horizontal.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Row {
            id: header
            height: view.rowHeight
            z: 2
            Repeater {
                model: view.columns ? view.columns.length : 0
                delegate: Rectangle {
                    width: view.widths[index] || 0
                    height: header.height
                    color: "#4a4f55"
                    border.color: "#6a7076"
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 6 * view.uiScale
                        anchors.rightMargin: 14 * view.uiScale
                        text: Logic.headerText(view.columns[index], view.english)
                        color: "white"
                        font.bold: true
                        font.pixelSize: view.uiFontSize
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    MoreIcon {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12 * view.uiScale
                        height: parent.height * 0.6
                        color: "white"
                    }
                    MouseArea {
                        id: handle
                        anchors.right: parent.right
                        width: 12 * view.uiScale
                        height: parent.height
                        cursorShape: Qt.SizeHorCursor
                        preventStealing: true
                        property real pressX: 0
                        property real widthAtPress: 0
                        onPressed: function (mouse) {
                            pressX = mapToItem(view, mouse.x, 0).x;
                            widthAtPress = parent.width;
                        }
                        onPositionChanged: function (mouse) {
                            var distance = mapToItem(view, mouse.x, 0).x - pressX;
                            var copy = view.resizedWidths.slice();
                            copy[index] = Logic.draggedWidth(widthAtPress, distance, view.uiScale);
                            view.resizedWidths = copy;
                        }
                    }
                }
            }
        }

        ListView {
            id: list
            y: header.height
            width: Math.max(horizontal.width, view.contentWidthTotal)
            height: horizontal.height - header.height
            clip: true
            model: view.rowCount
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: Rectangle {
                id: rowItem
                required property int index
                width: list.width
                // A long text wraps onto up to three lines and the row grows
                // with its tallest cell.
                readonly property real tallestCell: {
                    var tallest = 0;
                    for (var i = 0; i < cells.count; ++i) {
                        var item = cells.itemAt(i);
                        if (item && item.neededHeight > tallest)
                            tallest = item.neededHeight;
                    }
                    return tallest;
                }
                height: Math.max(view.rowHeight, Math.ceil(tallestCell + 8 * view.uiScale))
                color: index % 2 === 0 ? "white" : "#f0f0f0"
                Row {
                    Repeater {
                        id: cells
                        model: view.columns ? view.columns.length : 0
                        delegate: Item {
                            readonly property real neededHeight: cell.implicitHeight
                            width: view.widths[index] || 0
                            height: rowItem.height
                            Text {
                                id: cell
                                anchors.fill: parent
                                anchors.leftMargin: 6 * view.uiScale
                                anchors.rightMargin: 6 * view.uiScale
                                verticalAlignment: Text.AlignVCenter
                                text: Logic.drawnCellText(view.cellText(rowItem.index, index))
                                color: "#202020"
                                font.pixelSize: view.uiFontSize
                                elide: Text.ElideRight
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                // A cut text shows whole on hover.
                                HoverHandler { id: cellHover }
                                ToolTip.visible: cellHover.hovered && cell.truncated
                                ToolTip.text: cellHover.hovered ? view.cellText(rowItem.index, index) : ""
                                ToolTip.delay: 400
                            }
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    onDoubleClicked: view.rowDoubleClicked(view.rowAt(rowItem.index))
                }
            }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: !view.columns || view.columns.length === 0 || view.rowCount === 0
        text: !view.columns || view.columns.length === 0
              ? (view.english ? "No columns configured" : "Столбцы не настроены")
              : (view.english ? "No data" : "Данные отсутствуют")
        color: Theme.mutedText
        font.pixelSize: view.uiFontSize
    }
}
