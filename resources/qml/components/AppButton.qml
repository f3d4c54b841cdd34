import QtQuick
import QtQuick.Controls
import Ovrant
import "ComponentLogic.js" as Logic

Button {
    id: control

    property var settings: null
    property bool compact: false
    property bool prominent: false
    property color foregroundColor: "transparent"

    readonly property real uiScale: Logic.scaleOf(settings)
    readonly property int uiPixelSize: Logic.pixelSizeOf(settings)

    font.pixelSize: Logic.buttonPixelSize(uiPixelSize, prominent, compact)
    // Taller when a narrow button wraps its label onto a second line.
    implicitHeight: Math.max(Logic.buttonHeight(uiScale, prominent, compact),
                             Math.ceil(contentItem.implicitHeight) + topPadding + bottomPadding)
    // At least the standard width, wider when the label needs it; measured
    // apart from the layout so that the width never depends on itself.
    implicitWidth: Math.max(Logic.buttonWidth(uiScale, compact),
                            Math.ceil(labelMetrics.advanceWidth) + leftPadding + rightPadding + 8 * uiScale)

    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }
    padding: 6 * uiScale
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        color: !control.enabled ? Theme.disabledText
                                : (control.foregroundColor.a > 0 ? control.foregroundColor : Theme.buttonText)
    }

    background: Rectangle {
        radius: 4 * control.uiScale
        color: !control.enabled ? Theme.disabledSurface
                                : control.down ? Theme.buttonPressed
                                               : control.hovered ? Theme.buttonHover : Theme.button
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.border
    }
}
