import QtQuick
import QtQuick.Controls
import Ovrant
import "ComponentLogic.js" as Logic

// The skeleton of every page: header with the back button and the title, a
// scrolling content column, an optional footer pinned to the bottom.
Item {
    id: frame

    property string pageTitle: ""
    property var app: null
    property bool showHeader: true
    property bool backEnabled: true
    property var navigationStack: null
    readonly property var settingsObject: app ? app.settings : null
    readonly property real uiScale: Logic.scaleOf(settingsObject)
    readonly property int uiPixelSize: Logic.pixelSizeOf(settingsObject)
    readonly property int uiFontSize: uiPixelSize
    property real contentMargin: 12 * uiScale
    property real contentSpacing: 12 * uiScale
    property bool contentScrollable: true
    property Component footerComponent: null
    property Component headerTrailingComponent: null
    property real footerContentHeight: 0
    readonly property alias pageBackground: background
    default property alias content: column.data

    signal backRequested()

    function popPage() {
        return Logic.popPage(navigationStack, frame.StackView.view);
    }

    // Moves the content by a wheel step (positive scrolls up), kept within
    // its ends. False, and nothing moves, when there is nothing to scroll.
    function scrollByDelta(delta) {
        if (!Logic.wheelTakesEvent(frame.contentScrollable, view.contentHeight, view.height))
            return false;
        view.contentY = Logic.scrolledPosition(view.contentY, delta, view.contentHeight, view.height);
        return true;
    }

    Rectangle {
        id: background
        anchors.fill: parent
        color: Theme.window
    }

    Rectangle {
        id: header
        visible: frame.showHeader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? Math.max(42, 46 * frame.uiScale) : 0
        color: Theme.window
        border.color: Theme.border

        AppButton {
            id: backButton
            objectName: "pageBackButton"
            settings: frame.settingsObject
            compact: true
            text: "‹"
            font.pixelSize: Math.max(frame.uiPixelSize * 2, 32)
            enabled: frame.backEnabled
            anchors.left: parent.left
            anchors.leftMargin: 6 * frame.uiScale
            anchors.verticalCenter: parent.verticalCenter
            // At most a sixth of a narrow header.
            implicitWidth: Math.min(56 * frame.uiScale, Math.max(48, header.width / 6))
            height: parent.height - 8 * frame.uiScale
            onClicked: frame.backRequested()
        }

        Label {
            anchors.left: backButton.right
            anchors.right: trailing.left
            anchors.leftMargin: 12 * frame.uiScale
            anchors.rightMargin: 12 * frame.uiScale
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: frame.pageTitle
            textFormat: Text.PlainText
            font.pixelSize: frame.uiPixelSize + 2
            font.bold: true
            color: Theme.text
            // A title too long for a narrow header takes two lines, is drawn
            // smaller, and only then cut (the whole title in the tooltip).
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.max(12, Math.round(frame.uiPixelSize * 0.5))
            elide: Text.ElideRight
            clip: true
            ToolTip.text: truncated ? frame.pageTitle : ""
            ToolTip.visible: truncated && titleHover.hovered
            HoverHandler { id: titleHover }
        }

        Loader {
            id: trailing
            // Never more than a third of the header, so that the title keeps
            // its place on a narrow page.
            width: item ? Math.min(item.implicitWidth, header.width / 3) : 0
            anchors.right: parent.right
            anchors.rightMargin: 6 * frame.uiScale
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: frame.headerTrailingComponent
        }
    }

    Flickable {
        id: view
        objectName: "pageFlickable"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.topMargin: frame.showHeader ? 12 * frame.uiScale : 0
        anchors.bottom: footer.top
        clip: true
        interactive: frame.contentScrollable
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: frame.contentScrollable ? column.implicitHeight + frame.contentMargin : height
        ScrollBar.vertical: ScrollBar {
            // Shown whenever the content is taller than the view.
            policy: view.contentHeight > view.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            x: frame.contentMargin
            width: view.width - 2 * frame.contentMargin
            height: frame.contentScrollable ? implicitHeight : view.height
            spacing: frame.contentSpacing
        }
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: frame.contentMargin
        anchors.rightMargin: frame.contentMargin
        height: frame.footerComponent
                ? Math.max(frame.footerContentHeight, footerLoader.implicitHeight) + 8 * frame.uiScale
                : 0
        Loader {
            id: footerLoader
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: frame.footerComponent
        }
    }

    // The wheel scrolls the page even over a focused control, but only when
    // there is something to scroll; otherwise the controls keep it.
    MouseArea {
        anchors.fill: parent
        z: 1000
        acceptedButtons: Qt.NoButton
        onWheel: function (wheel) {
            wheel.accepted = frame.scrollByDelta(Logic.wheelStep(wheel.pixelDelta.y, wheel.angleDelta.y,
                                                                 frame.uiScale));
        }
    }
}
