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

    // A word too long for a narrow button is drawn smaller first (down to
    // half the font), and only then cut with the whole label in the
    // tooltip. The buttons of one row may share the smallest of their sizes.
    property int sharedPixelSize: 0
    readonly property int fitPixelSize: fitter.fontInfo.pixelSize
    Text {
        id: fitter
        visible: false
        width: Math.max(1, control.availableWidth)
        height: 2 * labelMetrics.height + 2
        text: control.text
        font: control.font
        fontSizeMode: Text.Fit
        minimumPixelSize: Math.max(10, Math.round(control.font.pixelSize * 0.5))
        wrapMode: Text.WordWrap
        maximumLineCount: 2
    }

    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }
    padding: 6 * uiScale
    hoverEnabled: true
    ToolTip.text: contentItem.truncated ? text : ""
    ToolTip.visible: hovered && ToolTip.text !== ""
    ToolTip.delay: 500

    contentItem: Text {
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: control.font.family
        font.bold: control.font.bold
        font.italic: control.font.italic
        font.pixelSize: control.sharedPixelSize > 0 ? Math.min(control.sharedPixelSize, control.fitPixelSize)
                                                    : control.fitPixelSize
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
