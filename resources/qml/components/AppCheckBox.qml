import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl
import Ovrant

// A check box whose box reads in both themes: its frame in the theme's muted
// text colour (at least 3:1 against every ground of a page), its caption
// wrapped instead of cut.
CheckBox {
    id: control

    indicator: CheckIndicator {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control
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
