import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl
import Ovrant

// A radio button whose circle reads in both themes (see AppCheckBox).
RadioButton {
    id: control

    indicator: RadioIndicator {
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
