import QtQuick
import QtQuick.Controls
import Ovrant
import "DddPageLogic.js" as Logic

// The stored reports, one line each with its date, kind and name; opening and
// deleting are the page's (deleting asks first).
Item {
    id: view

    property var reports: []
    property bool english: false
    property var settings: null
    property real uiScale: 1.0
    property int uiFontSize: 16

    signal refreshRequested()
    signal openRequested(var report)
    signal deleteRequested(var report)

    AppButton {
        id: refreshButton
        objectName: "refreshSavedReports"
        settings: view.settings
        compact: true
        text: view.english ? "Refresh" : "Обновить"
        onClicked: view.refreshRequested()
    }

    // The columns' headings, over the same widths as the lines.
    Row {
        id: headings
        objectName: "savedReportHeadings"
        anchors.top: refreshButton.bottom
        anchors.topMargin: 8 * view.uiScale
        anchors.left: parent.left
        anchors.leftMargin: 8 * view.uiScale
        anchors.right: parent.right
        spacing: 12 * view.uiScale
        Repeater {
            model: Logic.savedReportHeadings(view.english)
            Text {
                required property string modelData
                required property int index
                width: index === 0 ? 170 * view.uiScale : index === 1 ? 150 * view.uiScale
                                                                      : headings.width - 340 * view.uiScale
                text: modelData
                color: Theme.secondaryText
                font.pixelSize: view.uiFontSize
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        anchors.fill: list
        color: Theme.surface
        border.color: Theme.border
    }

    ListView {
        id: list
        objectName: "savedReportList"
        anchors.top: headings.bottom
        anchors.topMargin: 4 * view.uiScale
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: view.reports
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: Rectangle {
            required property var modelData
            required property int index
            width: list.width
            height: Math.max(openButton.implicitHeight, 36 * view.uiScale) + 8 * view.uiScale
            color: index % 2 === 0 ? Theme.surface : Theme.surfaceAlt
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8 * view.uiScale
                anchors.right: buttons.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12 * view.uiScale
                Text {
                    width: 170 * view.uiScale
                    text: String(modelData.reportDate || "")
                    color: Theme.text
                    font.pixelSize: view.uiFontSize
                    elide: Text.ElideRight
                }
                Text {
                    width: 150 * view.uiScale
                    text: Logic.translate(modelData.reportType, view.english)
                    color: Theme.secondaryText
                    font.pixelSize: view.uiFontSize
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width - 340 * view.uiScale
                    text: Logic.savedReportDisplay(modelData)
                    color: Theme.text
                    font.pixelSize: view.uiFontSize
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 8 * view.uiScale
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6 * view.uiScale
                AppButton {
                    id: openButton
                    settings: view.settings
                    compact: true
                    text: view.english ? "Open" : "Открыть"
                    onClicked: view.openRequested(modelData)
                }
                AppButton {
                    settings: view.settings
                    compact: true
                    text: view.english ? "Delete" : "Удалить"
                    onClicked: view.deleteRequested(modelData)
                }
            }
        }
    }

    Text {
        anchors.centerIn: list
        visible: list.count === 0
        text: view.english ? "No saved reports" : "Сохранённых отчётов нет"
        color: Theme.mutedText
        font.pixelSize: view.uiFontSize
    }
}
