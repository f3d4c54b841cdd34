import QtQuick
import QtQuick.Controls
import Ovrant
import "DocumentsLogic.js" as Logic

// The preview of the document just made, fitted to the window or its width or
// zoomed by hand, with the way to the print form.
AppDialog {
    id: dialog
    objectName: "documentPreviewDialog"
    title: documentTitle

    property var controller: null
    property var settingsObject: null
    property string source: ""
    property string documentTitle: "Предпросмотр документа"
    property string fitMode: "page"
    property real zoom: 1.0

    settings: settingsObject
    width: parent ? parent.width - 40 : 800
    height: parent ? parent.height - 40 : 600

    function openPreview(previewSource, previewTitle) {
        source = previewSource;
        documentTitle = previewTitle !== "" ? previewTitle : "Предпросмотр документа";
        fitMode = "page";
        open();
        applyFit();
    }

    function applyFit() {
        zoom = Logic.fittedZoom(fitMode, zoom, scroller.width, scroller.height,
                                image.implicitWidth, image.implicitHeight);
    }

    function step(direction) {
        fitMode = "manual";
        zoom = Logic.steppedZoom(zoom, direction);
    }

    onWidthChanged: applyFit()
    onHeightChanged: applyFit()

    // The zoom controls in one row while they fit, wrapped when not.
    Flow {
        id: zoomRow
        width: parent.width
        spacing: 8 * dialog.uiScale
        Label { text: "Масштаб:"; color: Theme.text; height: zoomOut.height; verticalAlignment: Text.AlignVCenter }
        AppButton { id: zoomOut; settings: dialog.settingsObject; compact: true; text: "−"; onClicked: dialog.step(-1) }
        Label {
            objectName: "zoomLabel"
            text: Logic.zoomText(dialog.zoom)
            color: Theme.text
            height: zoomOut.height
            verticalAlignment: Text.AlignVCenter
        }
        AppButton { settings: dialog.settingsObject; compact: true; text: "+"; onClicked: dialog.step(1) }
        AppButton {
            settings: dialog.settingsObject
            text: "По размеру окна"
            onClicked: { dialog.fitMode = "page"; dialog.applyFit(); }
        }
        AppButton {
            settings: dialog.settingsObject
            text: "По ширине"
            onClicked: { dialog.fitMode = "width"; dialog.applyFit(); }
        }
    }

    ScrollView {
        id: scroller
        width: parent.width
        height: dialog.availableHeight - 120 * dialog.uiScale - Math.max(0, zoomRow.height - zoomOut.height)
        clip: true
        contentWidth: Math.max(width, image.width + 24)
        contentHeight: Math.max(height, image.height + 24)

        Rectangle {
            anchors.fill: parent
            color: Theme.surfaceAlt
        }
        Image {
            id: image
            objectName: "previewImage"
            x: Math.max(12, (scroller.contentWidth - width) / 2)
            y: Math.max(12, (scroller.contentHeight - height) / 2)
            source: dialog.source
            asynchronous: false
            cache: false
            width: implicitWidth * dialog.zoom
            height: implicitHeight * dialog.zoom
            smooth: true
            onStatusChanged: if (status === Image.Ready) dialog.applyFit()
        }
        Label {
            anchors.centerIn: parent
            visible: dialog.source === ""
            text: "Предпросмотр недоступен"
            color: Theme.secondaryText
        }
    }

    Item {
        width: parent.width
        height: closeButton.implicitHeight
        Label {
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.rightMargin: 8 * dialog.uiScale
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: dialog.controller ? (dialog.controller.lastError !== "" ? dialog.controller.lastError
                                                                           : dialog.controller.statusText) : ""
            color: dialog.controller && dialog.controller.lastError !== "" ? Theme.error : Theme.secondaryText
        }
        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 8 * dialog.uiScale
            AppButton {
                objectName: "previewPrintButton"
                settings: dialog.settingsObject
                text: "Печать…"
                onClicked: printForm.openFor(dialog.controller, dialog.settingsObject,
                                             dialog.controller ? dialog.controller.previewIsSticker : false)
            }
            AppButton {
                id: closeButton
                settings: dialog.settingsObject
                text: "Закрыть"
                onClicked: dialog.close()
            }
        }
    }

    PrintSettingsDialog {
        id: printForm
    }
}
