import QtQuick
import QtQuick.Controls
import Ovrant
import "ComponentLogic.js" as Logic

// A modal dialog centred in the window's overlay, the window dimmed behind it.
Dialog {
    id: dialog

    property var settings: null
    readonly property real uiScale: Logic.scaleOf(settings)
    readonly property int uiPixelSize: Logic.pixelSizeOf(settings)

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    padding: 14 * uiScale
    font.pixelSize: uiPixelSize
    // A fixed width: the texts wrap inside it instead of widening it.
    width: Math.min(parent ? parent.width - 40 : 520 * uiScale, 520 * uiScale)
    contentWidth: width - leftPadding - rightPadding

    // Never taller than the window: a body that does not fit (a large font)
    // scrolls between the title and the buttons.
    height: parent ? Math.min(implicitHeight, parent.height - 20) : implicitHeight

    // Declared children go into one column the width of the dialog's
    // content, so a wrapped text never feeds its height back into the size.
    default property alias body: bodyColumn.data
    contentItem: Flickable {
        id: bodyView
        implicitWidth: bodyColumn.implicitWidth
        implicitHeight: bodyColumn.implicitHeight
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        readonly property bool scrolls: contentHeight > height + 1
        clip: scrolls
        interactive: scrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: bodyView.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        Column {
            id: bodyColumn
            width: bodyView.width
            spacing: 10 * dialog.uiScale
        }
    }

    Overlay.modal: Rectangle {
        color: Theme.modalOverlay
    }

    background: Rectangle {
        color: Theme.surface
        border.color: Theme.border
        radius: 4 * dialog.uiScale
    }

    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        visible: dialog.title !== ""
        font.pixelSize: dialog.uiPixelSize + 2
        font.bold: true
        color: Theme.text
        // A long title wraps within the dialog's width rather than being cut.
        wrapMode: Text.WordWrap
        padding: 14 * dialog.uiScale
        bottomPadding: 0
    }
}
