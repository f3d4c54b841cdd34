import QtQuick
import "ComponentLogic.js" as Logic

// The overflow symbol: three round dots stacked and centred.
Item {
    id: icon

    property color color: "#263238"
    readonly property real dot: Logic.moreIconDot(width, height)
    readonly property real gap: Logic.moreIconGap(width, height)

    implicitWidth: 12
    implicitHeight: 22

    Column {
        anchors.centerIn: parent
        spacing: icon.gap
        Repeater {
            model: 3
            Rectangle {
                width: icon.dot
                height: icon.dot
                radius: icon.dot / 2
                color: icon.color
            }
        }
    }
}
