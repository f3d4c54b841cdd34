import QtQuick
import QtQuick.Controls
import "ComponentLogic.js" as Logic

// The button row of an AppDialog: right-aligned, inset like the content.
DialogButtonBox {
    property var settings: null
    readonly property real uiScale: Logic.scaleOf(settings)

    background: null
    alignment: Qt.AlignRight
    spacing: 8 * uiScale
    padding: 14 * uiScale
    topPadding: 4 * uiScale
}
