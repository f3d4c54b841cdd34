import QtQuick
import QtQuick.Controls
import Ovrant
import "DddPageLogic.js" as Logic

// The analysis of working and rest time of the shown report: tiles, the
// compliance box, the time distribution, the working days and the findings.
// Every text comes from DddPageLogic.js.
Flickable {
    id: view

    property var analysis: ({})
    property bool english: false
    property real uiScale: 1.0
    property int uiFontSize: 16

    readonly property var tiles: Logic.analysisTiles(analysis, english)
    readonly property var spread: Logic.distributionTiles(analysis, english)
    readonly property var box: Logic.compliance(analysis, english)
    readonly property var panels: Logic.findingPanels(analysis, english)
    readonly property var days: Logic.workingDays(analysis)
    readonly property real gap: 8 * uiScale

    clip: true
    contentWidth: width
    contentHeight: body.implicitHeight + 2 * gap
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: view.contentHeight > view.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    component Tile: Rectangle {
        property string caption: ""
        property string value: ""
        property color valueColor: Theme.text
        property int columns: 4
        width: (body.width - (columns - 1) * view.gap) / columns
        // Room for a caption of two lines, so that tiles in a row line up.
        height: 2 * view.gap + 2 * captionText.font.pixelSize * 1.25 + valueText.implicitHeight + tileColumn.spacing
        color: Theme.surface
        border.color: Theme.border
        radius: 4 * view.uiScale
        Column {
            id: tileColumn
            x: view.gap
            y: view.gap
            width: parent.width - 2 * view.gap
            spacing: 2 * view.uiScale
            Text {
                id: captionText
                width: parent.width
                height: 2 * font.pixelSize * 1.25
                text: caption
                color: Theme.secondaryText
                font.pixelSize: Math.max(11, view.uiFontSize - 3)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                id: valueText
                width: parent.width
                text: value
                color: valueColor
                font.pixelSize: view.uiFontSize + 2
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    Column {
        id: body
        x: view.gap
        y: view.gap
        width: view.width - 2 * view.gap - 10 * view.uiScale
        spacing: view.gap * 1.5

        Text {
            text: view.english ? "Summary analysis of working and rest time" : "Сводный анализ режима труда и отдыха"
            font.pixelSize: view.uiFontSize + 3
            font.bold: true
            color: Theme.text
        }

        Flow {
            width: body.width
            spacing: view.gap
            Repeater {
                model: view.tiles
                delegate: Tile {
                    required property var modelData
                    caption: modelData[0]
                    value: modelData[1]
                }
            }
        }

        Rectangle {
            objectName: "complianceBox"
            width: body.width
            height: complianceColumn.implicitHeight + 2 * view.gap
            color: Theme.surface
            border.width: 2
            border.color: view.box.overallColor
            radius: 4 * view.uiScale
            Column {
                id: complianceColumn
                x: view.gap * 1.5
                y: view.gap
                width: parent.width - 3 * view.gap
                spacing: 4 * view.uiScale
                Row {
                    spacing: view.gap
                    Text {
                        text: view.english ? "Compliance" : "Соблюдение режима"
                        font.pixelSize: view.uiFontSize + 1
                        font.bold: true
                        color: Theme.text
                    }
                    Text {
                        visible: !view.box.noData
                        text: view.box.overall
                        font.pixelSize: view.uiFontSize + 1
                        font.bold: true
                        color: view.box.overallColor
                    }
                    Text {
                        objectName: "complianceVerdict"
                        text: view.box.verdict
                        font.pixelSize: view.uiFontSize + 1
                        color: view.box.noData ? Theme.secondaryText : view.box.overallColor
                    }
                }
                Row {
                    visible: !view.box.noData
                    spacing: view.gap
                    Text {
                        text: view.english ? "Daily driving" : "Дневное вождение"
                        font.pixelSize: view.uiFontSize
                        color: Theme.text
                    }
                    Text {
                        text: view.box.daily
                        font.pixelSize: view.uiFontSize
                        font.bold: true
                        color: view.box.dailyColor
                    }
                }
            }
        }

        Text {
            text: view.english ? "Time distribution" : "Распределение времени"
            font.pixelSize: view.uiFontSize + 1
            font.bold: true
            color: Theme.text
        }

        Flow {
            width: body.width
            spacing: view.gap
            Repeater {
                model: view.spread
                delegate: Tile {
                    required property var modelData
                    columns: 5
                    caption: modelData[0]
                    value: modelData[1]
                }
            }
        }

        Text {
            text: view.english ? "Working days" : "Рабочие дни"
            font.pixelSize: view.uiFontSize + 1
            font.bold: true
            color: Theme.text
        }

        DddDatasetView {
            objectName: "workingDaysTable"
            width: body.width
            height: Math.min(420 * view.uiScale,
                             Math.max(120 * view.uiScale, (view.days.length + 1) * rowHeight + 4))
            rows: view.days
            columns: Logic.workingDayTableColumns(view.english)
            fillLastColumn: false
            english: view.english
            uiScale: view.uiScale
            uiFontSize: view.uiFontSize
        }

        Row {
            width: body.width
            spacing: view.gap
            Repeater {
                model: view.panels
                delegate: Rectangle {
                    required property var modelData
                    width: (body.width - 2 * view.gap) / 3
                    height: panelColumn.implicitHeight + 2 * view.gap
                    color: Theme.surface
                    border.color: Theme.border
                    radius: 4 * view.uiScale
                    Column {
                        id: panelColumn
                        x: view.gap
                        y: view.gap
                        width: parent.width - 2 * view.gap
                        spacing: 4 * view.uiScale
                        Text {
                            text: modelData.title
                            font.bold: true
                            font.pixelSize: view.uiFontSize
                            color: Theme.text
                        }
                        Text {
                            width: parent.width
                            text: modelData.body
                            wrapMode: Text.WordWrap
                            font.pixelSize: view.uiFontSize - 1
                            color: Theme.text
                        }
                    }
                }
            }
        }
    }
}
