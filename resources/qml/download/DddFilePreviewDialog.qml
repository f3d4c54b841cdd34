import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "DownloadLogic.js" as Logic

// The ".ddd" files of the download folder, newest first: a file's details,
// sharing (Android only) and opening it on the data-file page. The list is
// read afresh at every opening and on "Обновить", keeping the selection.
AppDialog {
    id: dialog
    objectName: "dddFileDialog"

    property var app: null
    property var controller: null
    property var navigationStack: null
    property var files: []
    property var selectedFile: null
    property string actionError: ""
    property bool isAndroid: false

    title: "Файлы .ddd"
    width: Math.min(parent ? parent.width - 40 : 640 * uiScale, 640 * uiScale)

    function refresh() {
        var remembered = selectedFile ? selectedFile.path : "";
        files = controller ? controller.downloadedDddFiles() : [];
        selectedFile = null;
        actionError = "";
        var index = Logic.selectionAfterRefresh(files, remembered);
        if (index >= 0)
            selectedFile = files[index];
    }

    function select(row) {
        selectedFile = row;
        actionError = "";
    }

    function share() {
        if (!selectedFile || !controller)
            return;
        actionError = "";
        if (!controller.shareDddFile(selectedFile.path))
            actionError = controller.lastError;
    }

    // The file goes to the data-file controller first, then its page opens
    // with the decode already running.
    function decode() {
        var ddd = app ? app.ddd : null;
        var refusal = Logic.decodeRefusal(selectedFile, ddd, navigationStack);
        if (refusal === null)
            return;
        if (refusal !== "") {
            actionError = refusal;
            return;
        }
        if (dddPageComponent.status !== Component.Ready) {
            actionError = dddPageComponent.errorString();
            return;
        }
        if (!ddd.openFile(selectedFile.path)) {
            actionError = Logic.openFailure(ddd.lastError);
            return;
        }
        var pushed = navigationStack.push(dddPageComponent, { "app": app, "navigationStack": navigationStack,
                                                              "resumeMonitoringOnClose": false });
        if (!pushed) {
            actionError = "Не удалось открыть экран расшифровки.";
            return;
        }
        close();
    }

    onAboutToShow: refresh()

    Component {
        id: dddPageComponent
        DddPage {}
    }

    DialogText {
        text: "Сохранённые выгрузки отсортированы от новых к старым. Выберите файл для просмотра сведений, передачи или расшифровки."
        color: Theme.secondaryText
        font.pixelSize: dialog.uiPixelSize
    }

    Rectangle {
        width: parent.width
        height: Math.min(320 * dialog.uiScale, Math.max(80 * dialog.uiScale, fileList.contentHeight + 2))
        color: Theme.surface
        border.color: Theme.border

        ListView {
            id: fileList
            objectName: "dddFileList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            spacing: 2
            model: dialog.files
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool chosen: Logic.samePath(modelData, dialog.selectedFile)
                width: fileList.width
                height: rowColumn.implicitHeight + 12 * dialog.uiScale
                color: index % 2 === 0 ? Theme.surface : Theme.surfaceAlt
                border.width: chosen ? 2 : 1
                border.color: chosen ? Theme.accent : Theme.border
                Column {
                    id: rowColumn
                    x: 8 * dialog.uiScale
                    width: parent.width - 16 * dialog.uiScale
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        width: parent.width
                        text: modelData.name
                        elide: Text.ElideMiddle
                        color: Theme.text
                        font.pixelSize: dialog.uiPixelSize
                    }
                    Label {
                        width: parent.width
                        text: Logic.fileSubtitle(modelData)
                        color: Theme.secondaryText
                        font.pixelSize: Math.max(dialog.uiPixelSize - 2, 10)
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.select(modelData)
                }
            }
        }

        Label {
            anchors.centerIn: parent
            visible: dialog.files.length === 0
            text: "В папке выгрузки пока нет файлов .ddd"
            color: Theme.secondaryText
            font.pixelSize: dialog.uiPixelSize
        }
    }

    Rectangle {
        objectName: "dddFileDetails"
        visible: dialog.selectedFile !== null
        width: parent.width
        height: visible ? detailColumn.implicitHeight + 16 * dialog.uiScale : 0
        color: Theme.surfaceAlt
        border.color: Theme.border
        Column {
            id: detailColumn
            x: 8 * dialog.uiScale
            width: parent.width - 16 * dialog.uiScale
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4 * dialog.uiScale
            Label {
                width: parent.width
                text: dialog.selectedFile ? dialog.selectedFile.name : ""
                font.bold: true
                font.pixelSize: dialog.uiPixelSize
                color: Theme.text
                elide: Text.ElideMiddle
            }
            Label {
                width: parent.width
                text: Logic.fileDetails(dialog.selectedFile)
                wrapMode: Text.WordWrap
                font.pixelSize: dialog.uiPixelSize
                color: Theme.secondaryText
            }
        }
    }

    DialogText {
        objectName: "dddFileError"
        visible: dialog.actionError !== ""
        text: dialog.actionError
        color: Theme.error
        font.pixelSize: dialog.uiPixelSize
    }

    footer: Item {
        implicitHeight: footerGrid.implicitHeight + 18 * dialog.uiScale
        GridLayout {
            id: footerGrid
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14 * dialog.uiScale
            anchors.topMargin: 4 * dialog.uiScale
            columns: Logic.fileFooterColumns(dialog.isAndroid)
            columnSpacing: 8 * dialog.uiScale
            rowSpacing: 6 * dialog.uiScale

            AppButton {
                objectName: "refreshFilesButton"
                Layout.fillWidth: true
                settings: dialog.settings
                text: "Обновить"
                onClicked: dialog.refresh()
            }
            AppButton {
                objectName: "shareFileButton"
                Layout.fillWidth: true
                visible: dialog.isAndroid
                settings: dialog.settings
                text: "Поделиться"
                enabled: dialog.selectedFile !== null
                onClicked: dialog.share()
            }
            AppButton {
                objectName: "decodeFileButton"
                Layout.fillWidth: true
                visible: Logic.decodeVisible(dialog.selectedFile)
                settings: dialog.settings
                text: "Расшифровать"
                enabled: Logic.decodeEnabled(dialog.selectedFile, dialog.app ? dialog.app.ddd : null)
                onClicked: dialog.decode()
            }
            AppButton {
                objectName: "closeFilesButton"
                Layout.fillWidth: true
                settings: dialog.settings
                text: "Закрыть"
                onClicked: dialog.close()
            }
        }
    }
}
