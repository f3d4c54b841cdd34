import QtQuick
import Ovrant
import "ComponentLogic.js" as Logic

// A main-menu tile: an icon left of a centred, word-wrapped text.
Rectangle {
    id: tile

    property string text: ""
    property url iconSource
    property var settings: null
    property bool compact: false
    property bool dense: false
    property bool landscape: false
    property bool expandHeight: false
    readonly property bool hovered: pointer.containsMouse
    readonly property bool down: pointer.pressed
    property real layoutScale: 1.0

    readonly property real uiScale: Logic.scaleOf(settings)
    readonly property int uiPixelSize: Logic.pixelSizeOf(settings)

    signal clicked()

    implicitWidth: 280 * uiScale
    implicitHeight: Logic.tileHeight(uiScale, layoutScale, compact, dense, landscape)
    readonly property real maximumHeight: Logic.tileMaximumHeight(uiScale, layoutScale, compact, dense,
                                                                  landscape, expandHeight)

    radius: 6 * uiScale
    color: !enabled ? Theme.disabledSurface
                    : down ? Theme.buttonPressed : hovered ? Theme.buttonHover : Theme.button
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.accent : Theme.border

    Image {
        id: iconImage
        source: tile.iconSource
        anchors.left: parent.left
        anchors.leftMargin: 14 * tile.uiScale
        anchors.verticalCenter: parent.verticalCenter
        height: Math.min(tile.height - 16 * tile.uiScale, 64 * tile.uiScale * tile.layoutScale)
        width: height
        sourceSize.width: 128
        sourceSize.height: 128
        fillMode: Image.PreserveAspectFit
        opacity: tile.enabled ? 1.0 : 0.55
        smooth: true
        // Seven small images loaded once each: no need for the process-wide cache.
        cache: false
    }

    // The size at which this tile's text fits it: a large font that does not
    // fit shrinks. The menu gives every tile the smallest of these, so that
    // the labels of one menu come out at one size.
    readonly property int fitPixelSize: fitter.fontInfo.pixelSize
    property int labelPixelSize: fitPixelSize

    component Caption: Text {
        anchors.left: iconImage.right
        anchors.right: parent.right
        anchors.leftMargin: 10 * tile.uiScale
        anchors.rightMargin: 10 * tile.uiScale
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height - 8 * tile.uiScale
        text: tile.text
        fontSizeMode: Text.Fit
        minimumPixelSize: 12
        font.bold: true
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Caption {
        id: fitter
        opacity: 0
        font.pixelSize: Math.max(tile.uiPixelSize + 2, 18)
    }

    Caption {
        objectName: "tileLabel"
        font.pixelSize: tile.labelPixelSize
        color: tile.enabled ? Theme.buttonText : Theme.disabledText
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        enabled: tile.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
