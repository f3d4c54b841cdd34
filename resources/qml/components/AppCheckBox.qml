import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Fusion.impl
import Ovrant

// A check box whose box reads in both themes: its frame in the theme's muted
// text colour (at least 3:1 against every ground of a page), its caption
// wrapped instead of cut.
CheckBox {
    id: control

    // In a layout: as wide as its caption, narrower (the caption wrapping)
    // where the layout has less room.
    Layout.fillWidth: true
    Layout.maximumWidth: implicitWidth

    indicator: CheckIndicator {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control
        // Grows with the font.
        width: Math.max(implicitWidth, Math.round(control.font.pixelSize * 0.8))
        height: width
        border.color: control.visualFocus ? Theme.accent : control.enabled ? Theme.mutedText : Theme.border
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.palette.windowText
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
