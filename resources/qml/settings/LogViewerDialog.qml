import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "SettingsLogic.js" as Logic
import "../components/ComponentLogic.js" as Components

// The log files of the log folder and, for one file, its entries with
// filters and a text search. Texts from the log are shown as plain text.
AppDialog {
    id: dialog

    property var controller: null
    property var files: []
    property var entries: []
    property var filteredEntries: []
    property bool viewing: false
    property bool expandedToWindow: false
    property string selectedPath: ""
    property string selectedName: ""
    property string searchText: ""
    property string activeFilter: "all"
    // Set on opening and refreshing a file: the list follows its end until
    // the user scrolls.
    property bool followEnd: false

    settings: controller
    title: viewing ? selectedName : "Файлы журнала"
    width: expandedToWindow && parent ? parent.width
                                      : Logic.viewerWidth(parent ? parent.width : 760)
    height: expandedToWindow && parent ? parent.height
                                       : Logic.viewerHeight(parent ? parent.height : 720)

    function showFiles() {
        viewing = false;
        selectedPath = "";
        selectedName = "";
        entries = [];
        filteredEntries = [];
        searchText = "";
        activeFilter = "all";
        files = controller ? controller.logFiles() : [];
    }

    function applyFilter() {
        followEnd = false;
        filteredEntries = Logic.filterEntries(entries, activeFilter, searchText);
    }

    function openFile(file) {
        selectedPath = file.path;
        selectedName = file.name;
        entries = controller.logEntries(file.path);
        searchText = "";
        activeFilter = "all";
        applyFilter();
        viewing = true;
        Qt.callLater(scrollToEnd);
    }

    function refreshEntries() {
        entries = controller.logEntries(selectedPath);
        applyFilter();
        Qt.callLater(scrollToEnd);
    }

    function scrollToEnd() {
        followEnd = true;
        entryList.forceLayout();
        if (entryList.count > 0)
            entryList.positionViewAtEnd();
    }

    // One page: 85 % of the list's height up (-1) or down (+1).
    function page(direction) {
        followEnd = false;
        entryList.contentY = Components.scrolledPosition(
                    entryList.contentY - entryList.originY, -direction * entryList.height * 0.85,
                    entryList.contentHeight, entryList.height) + entryList.originY;
    }

    onSearchTextChanged: if (viewing) applyFilter()
    onActiveFilterChanged: if (viewing) applyFilter()
    onAboutToShow: showFiles()
    onClosed: {
        viewing = false;
        expandedToWindow = false;
        selectedPath = "";
        selectedName = "";
        entries = [];
        filteredEntries = [];
    }

    header: RowLayout {
        spacing: 8 * dialog.uiScale
        Label {
            Layout.fillWidth: true
            Layout.margins: 14 * dialog.uiScale
            Layout.bottomMargin: 0
            text: dialog.title
            textFormat: Text.PlainText
            font.pixelSize: dialog.uiPixelSize + 2
            font.bold: true
            color: Theme.text
            elide: Text.ElideRight
        }
        AppButton {
            objectName: "logViewerExpand"
            Layout.rightMargin: 14 * dialog.uiScale
            Layout.topMargin: 8 * dialog.uiScale
            settings: dialog.controller
            compact: true
            text: dialog.expandedToWindow ? "Восстановить размер" : "На весь экран"
            onClicked: dialog.expandedToWindow = !dialog.expandedToWindow
        }
    }

    // The file list.
    Label {
        visible: !dialog.viewing
        text: "Логи отсортированы: сначала самые новые"
        width: parent.width
        wrapMode: Text.WordWrap
        color: Theme.mutedText
    }
    ListView {
        id: fileList
        objectName: "logFileList"
        visible: !dialog.viewing
        width: parent.width
        height: dialog.availableHeight - y
        clip: true
        model: dialog.files
        ScrollBar.vertical: ScrollBar { policy: fileList.contentHeight > fileList.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        delegate: Rectangle {
            required property var modelData
            required property int index
            width: fileList.width
            height: fileRow.implicitHeight + 8 * dialog.uiScale
            color: index % 2 ? Theme.surfaceAlt : Theme.surface
            MouseArea {
                anchors.fill: parent
                onClicked: dialog.openFile(modelData)
            }
            RowLayout {
                id: fileRow
                anchors.fill: parent
                anchors.margins: 4 * dialog.uiScale
                Column {
                    Layout.fillWidth: true
                    Label {
                        width: parent.width
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                    }
                    Label {
                        width: parent.width
                        text: Logic.fileDetails(modelData)
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                    }
                }
                AppButton {
                    settings: dialog.controller
                    compact: true
                    text: "Открыть"
                    onClicked: dialog.openFile(modelData)
                }
            }
        }
        Label {
            anchors.centerIn: parent
            visible: fileList.count === 0
            text: "Файлы журнала отсутствуют"
            color: Theme.mutedText
        }
    }
    // The entry view.
    TextField {
        id: searchField
        objectName: "logSearchField"
        visible: dialog.viewing
        width: parent.width
        placeholderText: "Поиск по сообщению, категории или операции"
        text: dialog.searchText
        onTextEdited: dialog.searchText = text
    }
    Flow {
        visible: dialog.viewing
        width: parent.width
        spacing: 4 * dialog.uiScale
        Repeater {
            model: Logic.logFilters
            AppButton {
                required property var modelData
                objectName: "logFilter_" + modelData.id
                settings: dialog.controller
                compact: true
                font.bold: dialog.activeFilter === modelData.id
                foregroundColor: dialog.activeFilter === modelData.id ? Theme.accent : "transparent"
                text: modelData.text
                onClicked: dialog.activeFilter = modelData.id
            }
        }
    }
    Label {
        objectName: "logCount"
        visible: dialog.viewing
        text: Logic.countText(dialog.filteredEntries.length, dialog.entries.length)
        color: Theme.secondaryText
    }
    ListView {
        id: entryList
        objectName: "logEntryList"
        visible: dialog.viewing
        width: parent.width
        height: dialog.availableHeight - y
        clip: true
        model: dialog.filteredEntries
        ScrollBar.vertical: ScrollBar { policy: entryList.contentHeight > entryList.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        onContentHeightChanged: if (dialog.followEnd && count > 0) positionViewAtEnd()
        onHeightChanged: if (dialog.followEnd && count > 0) positionViewAtEnd()
        onMovementStarted: dialog.followEnd = false
        delegate: Rectangle {
            id: entryItem
            required property var modelData
            required property int index
            readonly property string severity: Logic.severity(modelData.level)
            property bool expanded: false
            width: entryList.width
            height: entryColumn.implicitHeight + 8 * dialog.uiScale
            color: severity === "error" ? Theme.errorSurface
                                        : severity === "warning" ? Theme.warningSurface
                                                                 : (index % 2 ? Theme.surfaceAlt : Theme.surface)
            MouseArea {
                anchors.fill: parent
                onClicked: entryItem.expanded = !entryItem.expanded
            }
            Column {
                id: entryColumn
                x: 4 * dialog.uiScale
                y: 4 * dialog.uiScale
                width: parent.width - 8 * dialog.uiScale
                Label {
                    width: parent.width
                    text: [Logic.displayTime(entryItem.modelData), Logic.levelText(entryItem.modelData.level),
                           Logic.textOf(entryItem.modelData.category), Logic.textOf(entryItem.modelData.operation)]
                          .filter(function (part) { return part !== ""; }).join("  ")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                    color: entryItem.severity === "error" ? Theme.error
                                                          : entryItem.severity === "warning" ? Theme.warning : Theme.text
                }
                Label {
                    width: parent.width
                    text: Logic.shortMessage(entryItem.modelData.message)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                }
                Label {
                    width: parent.width
                    visible: entryItem.expanded
                    text: Logic.textOf(entryItem.modelData.message) + "\n" + Logic.textOf(entryItem.modelData.raw)
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.family: "monospace"
                    color: Theme.secondaryText
                }
            }
        }
        Label {
            anchors.centerIn: parent
            visible: entryList.count === 0
            text: "Нет записей для выбранного фильтра"
            color: Theme.mutedText
        }
    }
    footer: Pane {
        background: null
        padding: 14 * dialog.uiScale
        topPadding: 4 * dialog.uiScale
        // Right-aligned, wrapped onto more rows when narrow, every button of
        // one size (listed from the right).
        Flow {
            id: footerFlow
            width: parent.width
            spacing: 6 * dialog.uiScale
            layoutDirection: Qt.RightToLeft
            readonly property real buttonWidth: Components.sharedButtonWidth(children, width, spacing)
            readonly property real buttonHeight: Components.sharedButtonHeight(children)
            readonly property int labelPixelSize: Components.sharedLabelSize(children)
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; settings: dialog.controller; compact: true; text: "Закрыть"; onClicked: dialog.close() }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; visible: dialog.viewing; settings: dialog.controller; compact: true; text: "Назад"; onClicked: dialog.showFiles() }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; visible: dialog.viewing; settings: dialog.controller; compact: true; text: "Открыть файл"; onClicked: dialog.controller.shareLogFile(dialog.selectedPath) }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; visible: dialog.viewing; settings: dialog.controller; compact: true; text: "Обновить"; onClicked: dialog.refreshEntries() }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; objectName: "logPageDown"; visible: dialog.viewing; settings: dialog.controller; compact: true; text: "Вниз"; onClicked: dialog.page(1) }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; objectName: "logPageUp"; visible: dialog.viewing; settings: dialog.controller; compact: true; text: "Вверх"; onClicked: dialog.page(-1) }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; visible: !dialog.viewing; settings: dialog.controller; compact: true; text: "Открыть папку"; onClicked: dialog.controller.openLogFolder() }
            AppButton { width: footerFlow.buttonWidth; height: footerFlow.buttonHeight; sharedPixelSize: footerFlow.labelPixelSize; visible: !dialog.viewing; settings: dialog.controller; compact: true; text: "Обновить"; onClicked: dialog.files = dialog.controller.logFiles() }
        }
    }
}
