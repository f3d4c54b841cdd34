import QtQuick
import QtQuick.Controls
import Ovrant

// The message text of a dialog: wraps within the dialog, theme colours.
Label {
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.WordWrap
    color: Theme.text
}
