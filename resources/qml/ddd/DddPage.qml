import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Ovrant
import "../components/ComponentLogic.js" as ComponentLogic
import "DddPageLogic.js" as Logic
import "DddSections.js" as Sections

// The page "Расшифровка .ddd": a decoded data file as a list of its sections
// with one shared table, its analysis, charts and the stored reports. It
// binds the data-file controller for everything it shows and does; its own
// state is only the view choices. Rules and texts are DddPageLogic.js.
PageFrame {
    id: page

    property var controller: app ? app.ddd : null
    property bool resumeMonitoringOnClose: true
    property bool english: false
    property int sectionIndex: 0
    property int selectedChartMetric: 0
    property int selectedChartStyle: 0
    property var currentPdfExportOptions: ({ "sections": ["all"], "graphs": [] })
    readonly property alias pdfSectionSelection: exportDialog.sectionChecked
    readonly property alias pdfGraphSelection: exportDialog.chartChecked

    readonly property bool busy: controller ? controller.busy : false
    readonly property bool hasReport: controller ? Logic.hasReport(controller.fileName, controller.summary) : false
    readonly property bool isTachograph: controller ? Logic.isTachograph(controller.fileType, controller.summary)
                                                    : false
    // Rows are counted by the controller's table model, never read into QML.
    readonly property var datasets: {
        if (!controller)
            return [];
        var model = controller.datasetModel;
        var rowsOfSections = controller.sections;
        return Logic.visibleSections(isTachograph, function (property) { return model.countOf(property); },
                                     rowsOfSections);
    }
    readonly property int analysisIndex: datasets.length
    readonly property int chartsIndex: datasets.length + 1
    readonly property int reportsIndex: datasets.length + 2
    readonly property var selectedSection: sectionIndex >= 0 && sectionIndex < datasets.length
                                           ? datasets[sectionIndex] : null
    readonly property bool reportsSelected: sectionIndex === reportsIndex
    readonly property bool chartsSelected: hasReport && sectionIndex === chartsIndex
    // The analysis is read from the controller only while it is shown: a
    // year's working days made into script objects on every change of the
    // controller's state would hold the interface up.
    readonly property bool analysisSelected: hasReport && sectionIndex === analysisIndex
    readonly property var analysis: controller && analysisSelected ? controller.analysis : ({})
    readonly property string proposedPdfName: controller
        ? Logic.proposedPdfName(isTachograph, controller.fileName, controller.summary.fileName, english) : ""

    // What the selection was made against, to keep a special view chosen when
    // the number of datasets changes, and to go back to the first section
    // when the kind of file changes.
    property int shownDatasetCount: 0
    property bool shownTachograph: false

    pageTitle: english ? "DDD decoder" : "Расшифровка .ddd"
    contentScrollable: true

    function t(ru, en) {
        return english ? en : ru;
    }

    function openSavedReports() {
        if (controller)
            controller.refreshSavedReports();
        sectionIndex = reportsIndex;
    }

    function openCharts() {
        if (hasReport)
            sectionIndex = chartsIndex;
    }

    function openAnalysis() {
        if (hasReport)
            sectionIndex = analysisIndex;
    }

    function reconcileSelection() {
        var count = datasets.length;
        if (isTachograph !== shownTachograph) {
            sectionIndex = 0;
        } else if (sectionIndex >= shownDatasetCount) {
            sectionIndex = Math.min(count + 2, count + (sectionIndex - shownDatasetCount));
        } else if (sectionIndex >= count) {
            sectionIndex = 0;
        }
        shownDatasetCount = count;
        shownTachograph = isTachograph;
    }

    // Run when the controller's state has changed, outside any binding, so
    // that the selection can follow the new list of datasets.
    Connections {
        target: page.controller
        function onStateChanged() {
            page.reconcileSelection();
        }
    }

    function showHex(row) {
        hexDialog.heading = Logic.hexHeading(row, english);
        hexDialog.dumpText = Logic.hexDump(row);
        hexDialog.open();
    }

    function countOf(property) {
        return controller ? controller.datasetModel.countOf(property) : 0;
    }

    function startExport() {
        if (!hasReport)
            return;
        var analysis = controller.analysis;
        exportDialog.start(Logic.sectionChoices(isTachograph, english),
                           Logic.chartChoices(countOf, Logic.workingDays(analysis).length, english), analysis);
    }

    function close() {
        var popped = popPage();
        if (!popped && Qt.platform.os === "android" && app) {
            app.quit();
            return;
        }
        if (resumeMonitoringOnClose && app)
            app.resumeDeviceMonitoring();
    }

    onBackRequested: close()
    // The chosen item whole in view; the first from the top. The views not
    // in the list (charts, saved reports) leave the list where it is.
    onSectionIndexChanged: {
        if (sectionIndex <= 0)
            sectionList.positionViewAtBeginning();
        else if (sectionIndex <= analysisIndex)
            sectionList.positionViewAtIndex(Math.min(sectionIndex, datasets.length), ListView.Contain);
    }

    function closeDialogs() {
        hexDialog.close();
        deleteDialog.close();
        duplicateDialog.close();
        exportDialog.close();
        saveDialog.close();
    }

    Component.onDestruction: closeDialogs()

    Component.onCompleted: {
        shownDatasetCount = datasets.length;
        shownTachograph = isTachograph;
        if (controller)
            controller.refreshSavedReports();
    }

    // The one table is fed by the controller's model: the page only names the
    // dataset and its columns.
    Binding {
        target: page.controller ? page.controller.datasetModel : null
        property: "dataset"
        value: page.selectedSection ? page.selectedSection.property : ""
    }
    Binding {
        target: page.controller ? page.controller.datasetModel : null
        property: "columnKeys"
        value: page.selectedSection ? page.selectedSection.columns.map(function (c) { return c[0]; }) : []
    }

    Connections {
        target: page.controller
        function onDuplicateReportDetected(existingReportId) {
            duplicateDialog.reportId = existingReportId;
            duplicateDialog.open();
        }
    }

    headerTrailingComponent: AppComboBox {
        objectName: "languageSelector"
        model: ["Русский", "English"]
        currentIndex: page.english ? 1 : 0
        implicitWidth: 150 * page.uiScale
        implicitHeight: Math.round(page.uiPixelSize * 1.6)
        font.pixelSize: page.uiPixelSize
        // A narrow header may cut the language's name.
        ToolTip.visible: hovered
        ToolTip.text: currentText
        onActivated: function (index) { page.english = index === 1; }
    }

    // ---------------------------------------------------------------- banners

    Rectangle {
        objectName: "busyBanner"
        visible: page.busy
        width: parent.width
        height: visible ? busyRow.implicitHeight + 12 * page.uiScale : 0
        color: Theme.warningSurface
        border.color: Theme.warning
        radius: 4 * page.uiScale
        Row {
            id: busyRow
            anchors.verticalCenter: parent.verticalCenter
            x: 10 * page.uiScale
            spacing: 10 * page.uiScale
            BusyIndicator {
                running: page.busy
                width: 28 * page.uiScale
                height: width
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: page.t("Идёт расшифровка файла…", "Decoding file…")
                font.pixelSize: page.uiPixelSize
                color: Theme.text
            }
        }
    }

    Rectangle {
        id: statusBanner
        objectName: "statusBanner"
        readonly property var banner: page.controller
            ? Logic.statusBanner(page.hasReport, page.busy, page.controller.statusText, page.controller.lastError,
                                 page.english, page.controller.incompleteReason) : null
        visible: banner !== null
        width: parent.width
        height: visible ? statusLabel.implicitHeight + 14 * page.uiScale : 0
        readonly property string tone: !banner ? "" : banner.error ? "error" : banner.warning ? "warning" : "success"
        color: tone === "error" ? Theme.errorSurface : tone === "warning" ? Theme.warningSurface
                                                                          : (Theme.dark ? "#24402a" : "#e3f4e4")
        border.color: tone === "error" ? Theme.errorBorder : tone === "warning" ? Theme.warning : Theme.success
        radius: 4 * page.uiScale
        Label {
            id: statusLabel
            objectName: "statusText"
            x: 10 * page.uiScale
            width: parent.width - 20 * page.uiScale
            anchors.verticalCenter: parent.verticalCenter
            text: statusBanner.banner ? statusBanner.banner.text : ""
            wrapMode: Text.WordWrap
            font.pixelSize: page.uiPixelSize
            color: statusBanner.tone === "error" ? Theme.error
                                                 : statusBanner.tone === "warning" ? Theme.warning : Theme.success
        }
    }

    // ---------------------------------------------------------------- file group

    GroupBox {
        objectName: "fileGroup"
        visible: page.hasReport
        width: parent.width
        title: page.t("Файл", "File")
        font.pixelSize: page.uiPixelSize
        padding: 8 * page.uiScale
        topPadding: implicitLabelHeight + 6 * page.uiScale

        // Label and value pairs side by side, each as wide as its texts.
        Flow {
            width: parent.width
            spacing: 6 * page.uiScale
            Repeater {
                model: page.controller && page.hasReport
                       ? Logic.fileGroupRows({ fileName: page.controller.fileName, fileType: page.controller.fileType,
                                               fileSize: page.controller.fileSize, summary: page.controller.summary },
                                             page.english)
                       : []
                delegate: Row {
                    required property var modelData
                    width: Math.min(implicitWidth + 24 * page.uiScale, parent.width)
                    spacing: 8 * page.uiScale
                    Label {
                        text: modelData[0]
                        font.pixelSize: page.uiPixelSize
                        font.bold: true
                        color: Theme.secondaryText
                    }
                    Label {
                        text: modelData[1]
                        font.pixelSize: page.uiPixelSize
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    Label {
        objectName: "hint"
        visible: !page.hasReport && !page.busy && !page.reportsSelected
        width: parent.width
        topPadding: 40 * page.uiScale
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: page.t("Выберите файл .ddd. После разбора слева появятся только разделы, соответствующие типу файла.",
                     "Select a .ddd file. After decoding, only the sections that match the file type appear on the left.")
        font.pixelSize: page.uiPixelSize + 1
        color: Theme.secondaryText
    }

    // ---------------------------------------------------------------- data area

    Item {
        id: dataArea
        objectName: "dataArea"
        visible: page.hasReport || page.reportsSelected
        width: parent.width
        height: visible ? Math.max(380 * page.uiScale, page.height - y - 60 * page.uiScale
                                   - (page.footerComponent ? footerHeightGuess : 0)) : 0
        readonly property real footerHeightGuess: (page.width >= 1150 ? 2 : 3) * 46 * page.uiScale + 20

        Rectangle {
            id: sectionPanel
            visible: page.hasReport
            width: visible ? Math.min(320 * page.uiScale, dataArea.width * 0.3) : 0
            height: parent.height
            color: Theme.surface
            border.color: Theme.border

            ListView {
                id: sectionList
                objectName: "sectionList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: page.datasets.length + 1
                currentIndex: page.sectionIndex <= page.analysisIndex ? page.sectionIndex : -1
                boundsBehavior: Flickable.StopAtBounds
                // Shown whenever a section (or "Анализ") is below the fold.
                ScrollBar.vertical: ScrollBar {
                    objectName: "sectionScrollBar"
                    policy: sectionList.contentHeight > sectionList.height + 1 ? ScrollBar.AlwaysOn
                                                                                : ScrollBar.AlwaysOff
                }
                delegate: Rectangle {
                    required property int index
                    width: sectionList.width
                    height: Math.max(34 * page.uiScale, sectionName.implicitHeight + 10 * page.uiScale)
                    color: index === page.sectionIndex ? Theme.selection : (mouse.containsMouse ? Theme.buttonHover
                                                                                                 : "transparent")
                    Label {
                        id: sectionName
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10 * page.uiScale
                        width: parent.width - 20 * page.uiScale
                        text: index < page.datasets.length ? Sections.title(page.datasets[index], page.english)
                                                           : page.t("Анализ", "Analysis")
                        wrapMode: Text.WordWrap
                        font.pixelSize: page.uiPixelSize
                        font.bold: index === page.sectionIndex
                        color: Theme.text
                    }
                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: page.sectionIndex = index
                    }
                }
            }
        }

        Item {
            id: viewArea
            anchors.left: sectionPanel.right
            anchors.leftMargin: sectionPanel.visible ? 10 * page.uiScale : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            DddDatasetView {
                id: datasetTable
                objectName: "datasetTable"
                anchors.fill: parent
                visible: page.hasReport && page.selectedSection !== null
                tableModel: page.controller ? page.controller.datasetModel : null
                columns: page.selectedSection ? Sections.tableColumns(page.selectedSection, page.english) : []
                english: page.english
                uiScale: page.uiScale
                uiFontSize: page.uiPixelSize
                onRowDoubleClicked: function (row) {
                    if (page.sectionIndex === 0)
                        page.showHex(row);
                }
            }

            DddAnalysisView {
                objectName: "analysisView"
                anchors.fill: parent
                visible: page.analysisSelected
                analysis: page.analysis
                english: page.english
                uiScale: page.uiScale
                uiFontSize: page.uiPixelSize
            }

            Item {
                id: chartView
                objectName: "chartView"
                anchors.fill: parent
                visible: page.chartsSelected

                Row {
                    id: chartChoices
                    spacing: 10 * page.uiScale
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.t("Показатель:", "Metric:")
                        font.pixelSize: page.uiPixelSize
                        color: Theme.text
                    }
                    AppComboBox {
                        objectName: "chartMetric"
                        width: 260 * page.uiScale
                        font.pixelSize: page.uiPixelSize
                        model: page.english
                               ? ["Activity", "Detailed speed", "Distance", "Events", "Faults", "Odometer", "Places",
                                  "Calibrations", "Work time"]
                               : ["Активность", "Детальная скорость", "Пробег", "События", "Неисправности", "Одометр",
                                  "Места", "Калибровки", "Рабочее время"]
                        currentIndex: page.selectedChartMetric
                        // A new language is a new list, which puts the box
                        // back on its first entry; the choice stays the page's.
                        onModelChanged: currentIndex = Qt.binding(function () { return page.selectedChartMetric; })
                        onActivated: function (index) { page.selectedChartMetric = index; }
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.t("Вид:", "Style:")
                        font.pixelSize: page.uiPixelSize
                        color: Theme.text
                    }
                    AppComboBox {
                        objectName: "chartStyle"
                        width: 180 * page.uiScale
                        font.pixelSize: page.uiPixelSize
                        model: page.english ? ["Auto", "Bars", "Line", "Points", "Area", "Pie"]
                                            : ["Авто", "Столбцы", "Линия", "Точки", "Область", "Круговая"]
                        currentIndex: page.selectedChartStyle
                        onModelChanged: currentIndex = Qt.binding(function () { return page.selectedChartStyle; })
                        onActivated: function (index) { page.selectedChartStyle = index; }
                    }
                }

                // The chart's series are prepared by the controller's chart
                // model while the charts are shown; no row reaches the page.
                DddChart {
                    id: chart
                    objectName: "chart"
                    anchors.top: chartChoices.bottom
                    anchors.topMargin: 8 * page.uiScale
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    source: page.controller && page.controller.chartModel ? page.controller.chartModel : null
                    active: chartView.visible
                    chartType: page.selectedChartMetric
                    visualizationType: page.selectedChartStyle
                    english: page.english
                    uiScale: page.uiScale
                    uiFontSize: page.uiPixelSize
                }
            }

            DddSavedReportsView {
                objectName: "savedReportsView"
                anchors.fill: parent
                visible: page.reportsSelected
                reports: page.controller ? page.controller.savedReports : []
                english: page.english
                settings: page.settingsObject
                uiScale: page.uiScale
                uiFontSize: page.uiPixelSize
                onRefreshRequested: page.controller.refreshSavedReports()
                onOpenRequested: function (report) {
                    page.controller.openSavedReport(report.reportId, report.reportType === "Тахограф");
                }
                onDeleteRequested: function (report) {
                    deleteDialog.report = report;
                    deleteDialog.open();
                }
            }
        }
    }

    // ---------------------------------------------------------------- actions

    footerComponent: GridLayout {
        id: footerGrid
        columns: page.width >= 1150 ? 4 : 3
        // The buttons' labels at one size, the smallest at which each fits.
        readonly property int labelPixelSize: ComponentLogic.sharedLabelSize(children)
        columnSpacing: 8 * page.uiScale
        rowSpacing: 6 * page.uiScale

        AppButton {
            objectName: "openButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Открыть .ddd", "Open .ddd")
            enabled: !page.busy
            onClicked: page.controller.chooseAndOpenFile()
        }
        AppButton {
            objectName: "processButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Обработать", "Process")
            enabled: page.controller !== null && page.controller.fileName !== "" && !page.busy
            onClicked: page.controller.openFile(page.controller.filePath)
        }
        AppButton {
            objectName: "chartsButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Графики", "Charts")
            enabled: page.hasReport
            onClicked: page.openCharts()
        }
        AppButton {
            objectName: "reportsButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Отчёты", "Reports")
            onClicked: page.openSavedReports()
        }
        AppButton {
            objectName: "saveButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Сохранить отчёт", "Save report")
            enabled: page.hasReport && !page.busy
            onClicked: page.controller.saveReport()
        }
        AppButton {
            objectName: "exportButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Экспорт PDF", "Export PDF")
            enabled: page.hasReport
            onClicked: page.startExport()
        }
        AppButton {
            objectName: "clearButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 100
            sharedPixelSize: footerGrid.labelPixelSize
            settings: page.settingsObject
            text: page.t("Очистить", "Clear")
            enabled: Logic.fileActionsEnabled(page.hasReport, page.controller ? page.controller.fileName : "",
                                              page.busy)
            onClicked: page.controller.clear()
        }
    }

    // ---------------------------------------------------------------- dialogs

    DddHexDialog {
        id: hexDialog
        settings: page.settingsObject
        english: page.english
    }

    AppDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property var report: null
        settings: page.settingsObject
        title: page.t("Удалить отчёт?", "Delete report?")
        contentItem: Item {
            implicitWidth: 440 * page.uiScale
            implicitHeight: deleteText.implicitHeight
            Label {
                id: deleteText
                width: 440 * page.uiScale
                wrapMode: Text.WordWrap
                color: Theme.text
                text: Logic.deleteQuestion(deleteDialog.report, page.english)
            }
        }
        footer: DialogButtonBox {
            AppButton {
                settings: page.settingsObject
                text: page.t("Отмена", "Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AppButton {
                objectName: "confirmDelete"
                settings: page.settingsObject
                text: page.t("Удалить", "Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            if (report)
                page.controller.deleteSavedReport(report.reportId, report.reportType === "Тахограф");
        }
    }

    AppDialog {
        id: duplicateDialog
        objectName: "duplicateDialog"
        property var reportId: 0
        settings: page.settingsObject
        title: page.t("Отчёт уже сохранён", "Report already saved")
        contentItem: Item {
            implicitWidth: 440 * page.uiScale
            implicitHeight: duplicateText.implicitHeight
            Label {
                id: duplicateText
                width: 440 * page.uiScale
                wrapMode: Text.WordWrap
                color: Theme.text
                text: page.t("Этот файл уже сохранён как отчёт №%1. Повторная копия не создана.",
                             "This file is already saved as report #%1. No second copy was made.")
                      .replace("%1", duplicateDialog.reportId)
            }
        }
        footer: DialogButtonBox {
            AppButton {
                settings: page.settingsObject
                text: page.t("Понятно", "OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    DddExportDialog {
        id: exportDialog
        objectName: "exportDialog"
        settings: page.settingsObject
        english: page.english
        onOptionsConfirmed: function (options) {
            page.currentPdfExportOptions = options;
            // The documents folder, or the folder of the last report written.
            saveDialog.currentFolder = page.controller.saveFolder();
            saveDialog.keptName = page.proposedPdfName;
            saveDialog.selectedFile = Logic.exportTarget("", String(saveDialog.currentFolder), page.proposedPdfName);
            saveDialog.open();
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        // The page has no window yet when the dialog is made; it follows it.
        parentWindow: page.Window.window
        title: page.t("Сохранить отчёт расшифровки", "Save decoded report")
        fileMode: FileDialog.SaveFile
        acceptLabel: page.t("Сохранить", "Save")
        rejectLabel: page.t("Отмена", "Cancel")
        nameFilters: [page.t("PDF (*.pdf)", "PDF (*.pdf)"), page.t("Все файлы (*)", "All files (*)")]
        defaultSuffix: "pdf"
        // The name proposed or last chosen: going to another folder keeps it.
        property string keptName: ""
        onSelectedFileChanged: {
            // A bare suffix is what the dialog gives a folder without a name.
            var name = decodeURIComponent(String(selectedFile).replace(/^.*\//, ""));
            if (name !== "" && name.charAt(0) !== ".")
                keptName = name;
        }
        onCurrentFolderChanged: {
            if (visible && keptName !== "")
                selectedFile = Logic.exportTarget("", String(currentFolder), keptName);
        }
        // The controller reads the choice as the file it names (a name typed
        // as an absolute path stays absolute).
        onAccepted: page.controller.exportReportPdf(
                        page.controller.saveTargetPath(
                            Logic.exportTarget(String(selectedFile), String(currentFolder), page.proposedPdfName),
                            String(currentFolder)),
                        page.currentPdfExportOptions)
    }
}
