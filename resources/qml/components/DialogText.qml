import QtQuick
import QtQuick.Controls
import Ovrant

// The message text of a dialog: wraps within the dialog, theme colours. Plain
// text unless a dialog asks for more: messages carry server answers, file and
// device names and names typed by users, which must never be read as markup.
Label {
    width: parent ? parent.width : implicitWidth
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: Theme.text
}
