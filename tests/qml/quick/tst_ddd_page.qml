import QtQuick
import QtQuick.Controls
import QtTest
import Ovrant

// The data-file page over a stand-in controller: which sections it lists,
// the one table fed through the controller's model, the saved-reports view
// without a report, the HEX dialog, the export dialog's checks and closing.
Item {
    id: root
    width: 1280
    height: 800

    Component {
        id: controllerComponent
        QtObject {
            id: ctrl
            signal stateChanged()
            signal duplicateReportDetected(var existingReportId)
            property bool busy: false
            property string fileName: ""
            property string filePath: ""
            property string fileType: ""
            property int fileSize: 0
            property string statusText: ""
            property string lastError: ""
            property var summary: ({})
            property var analysis: ({})
            property var savedReports: []
            property var sections: []
            property var tachoChildSections: []
            property var events: []
            property var cardIcc: []
            property var detailedSpeed: []
            property var activityDaily: []
            property var activityChanges: []
            property var vehicles: []
            property var tachoEvents: []
            property var tachoFaults: []
            property var faults: []
            property var dayInformation: []
            property var places: []
            property var placeDailyWorkPeriod: []
            property var calibrationData: []
            property int refreshes: 0
            property var exported: []
            property var deleted: []
            function refreshSavedReports() { ++refreshes; }
            function exportReportPdf(path, options) { exported.push([path, options]); return true; }
            function deleteSavedReport(id, tachograph) { deleted.push([id, tachograph]); return true; }
            function openSavedReport(id, tachograph) { return true; }
            function saveReport() { return true; }
            function clear() {}
            property QtObject datasetModel: QtObject {
                property string dataset: ""
                property var columnKeys: []
                readonly property int count: (ctrl[dataset] || []).length
                function countOf(name) { return (ctrl[name] || []).length; }
                function value(row, key) { return ((ctrl[dataset] || [])[row] || {})[key]; }
                function rowAt(row) { return (ctrl[dataset] || [])[row]; }
            }
        }
    }

    Component {
        id: appComponent
        QtObject {
            property var ddd: null
            property var settings: null
            property int resumed: 0
            function resumeDeviceMonitoring() { ++resumed; }
            function quit() {}
        }
    }

    Component {
        id: pageComponent
        DddPage {}
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
    }

    TestCase {
        name: "DddPage"
        when: windowShown

        property var app: null
        property var ctrl: null

        function init() {
            ctrl = controllerComponent.createObject(root);
            app = appComponent.createObject(root, { ddd: ctrl });
        }

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null, StackView.Immediate);
            app.destroy();
            ctrl.destroy();
        }

        function push() {
            var page = stack.push(pageComponent, { app: app, navigationStack: stack }, StackView.Immediate);
            verify(page);
            return page;
        }

        function find(page, name) {
            return findChild(page, name);
        }

        function titles(page) {
            return page.datasets.map(function (s) { return page.english ? s.en : s.ru; });
        }

        function openCard() {
            ctrl.fileName = "card.ddd";
            ctrl.fileType = "Карта водителя";
            ctrl.sections = [{ fileNumber: "0501", name: "EF ICC", fileType: 0, payloadHex: "414243" },
                             { fileNumber: "0502", name: "EF Events", fileType: 0, payloadHex: "" }];
            ctrl.cardIcc = [{ description: "cardNumber", value: "1" }];
            ctrl.stateChanged();
        }

        function test_noReportShowsTheHintAndRefreshesOnce() {
            var page = push();
            compare(ctrl.refreshes, 1);
            compare(page.hasReport, false);
            verify(find(page, "hint").visible);
            verify(!find(page, "dataArea").visible);
            compare(page.pageTitle, "Расшифровка .ddd");
        }

        function test_savedReportsWithoutAReportHideTheSectionList() {
            ctrl.savedReports = [{ reportId: 4, reportType: "Карта водителя", reportDate: "01.02.2024", description: "RU123" }];
            var page = push();
            page.openSavedReports();
            compare(ctrl.refreshes, 2);
            verify(find(page, "dataArea").visible);
            verify(find(page, "savedReportsView").visible);
            verify(!find(page, "sectionList").visible);
            verify(!find(page, "datasetTable").visible);
            verify(!find(page, "hint").visible);
        }

        function test_cardListsItsPresentEmptyEventsFile() {
            var page = push();
            openCard();
            compare(page.hasReport, true);
            compare(titles(page), ["Содержание файла", "ICC", "Данные событий"]);
            page.sectionIndex = 2;
            compare(ctrl.datasetModel.dataset, "events");
            compare(ctrl.datasetModel.columnKeys[0], "eventType");
            var table = find(page, "datasetTable");
            verify(table.visible);
            compare(table.rowCount, 0);
            compare(table.columns[0][1], "Событие");
            page.english = true;
            compare(table.columns[0][1], "Event");
            compare(titles(page)[2], "Events Data");
            compare(page.pageTitle, "DDD decoder");
        }

        function test_selectionFollowsTheViews() {
            var page = push();
            openCard();
            page.openCharts();
            compare(page.sectionIndex, 4);
            verify(find(page, "chartView").visible);
            verify(!find(page, "datasetTable").visible);
            // More datasets keep the charts chosen.
            ctrl.events = [{ eventType: "x" }];
            ctrl.vehicles = [{ vehicleOdometerBegin: 1 }];
            ctrl.stateChanged();
            compare(page.datasets.length, 4);
            compare(page.sectionIndex, 5);
            verify(find(page, "chartView").visible);
            // Another kind of file goes back to the first section.
            ctrl.fileType = "Тахограф";
            ctrl.tachoChildSections = [{ fileNumber: "7601", name: "Обзор", payloadHex: "00" }];
            ctrl.stateChanged();
            compare(page.isTachograph, true);
            compare(page.sectionIndex, 0);
            compare(ctrl.datasetModel.dataset, "tachoChildSections");
            page.openAnalysis();
            compare(page.sectionIndex, page.datasets.length);
            verify(find(page, "analysisView").visible);
        }

        function test_hexDialogOfTheFirstSection() {
            var page = push();
            openCard();
            page.showHex(ctrl.sections[0]);
            var text = find(page.Window.window ? page.Window.window.contentItem : page, "hexText");
            tryVerify(function () { return text !== null && text.text.indexOf("|ABC|") > 0; }, 2000);
            verify(text.text.indexOf("00000000  41 42 43") === 0);
        }

        function test_exportChecksAndProposedName() {
            var page = push();
            openCard();
            compare(page.proposedPdfName, "Отчёт_карты_водителя_card.pdf");
            page.startExport();
            var dialog = null;
            tryVerify(function () {
                dialog = findChild(root.Window.window.contentItem, "exportContinue");
                return dialog !== null;
            }, 2000);
            verify(page.pdfSectionSelection.basicInfo === true);
            verify(page.pdfSectionSelection.analysis === true);
            compare(Object.keys(page.pdfGraphSelection).length, 0);
            page.closeDialogs();
        }

        function test_closingResumesMonitoringOnlyWhenAsked_data() {
            return [{ tag: "from the menu", resume: true, expected: 1 },
                    { tag: "from the download page", resume: false, expected: 0 }];
        }

        function test_closingResumesMonitoringOnlyWhenAsked(data) {
            var page = push();
            page.resumeMonitoringOnClose = data.resume;
            page.backRequested();
            compare(stack.depth, 1);
            tryCompare(stack, "busy", false);
            compare(app.resumed, data.expected);
        }

        function test_deleteAsksFirst() {
            ctrl.savedReports = [{ reportId: 7, reportType: "Тахограф", reportDate: "02.03.2024", description: " А123ВС " }];
            var page = push();
            page.openSavedReports();
            var view = find(page, "savedReportsView");
            var dialog = find(page, "deleteDialog");
            view.deleteRequested(ctrl.savedReports[0]);
            tryCompare(dialog, "opened", true);
            compare(ctrl.deleted.length, 0);
            compare(dialog.contentItem.children[0].text,
                    "Удалить сохранённый отчёт 02.03.2024 — А123ВС? Это действие нельзя отменить.");
            dialog.reject();
            compare(ctrl.deleted.length, 0);
            view.deleteRequested(ctrl.savedReports[0]);
            tryCompare(dialog, "opened", true);
            dialog.accept();
            compare(ctrl.deleted, [[7, true]]);
            tryCompare(dialog, "visible", false);
        }

        function test_duplicateNotice() {
            var page = push();
            openCard();
            var dialog = find(page, "duplicateDialog");
            ctrl.duplicateReportDetected(12);
            tryCompare(dialog, "opened", true);
            compare(dialog.contentItem.children[0].text,
                    "Этот файл уже сохранён как отчёт №12. Повторная копия не создана.");
            dialog.accept();
            tryCompare(dialog, "visible", false);
        }

        function test_statusBannerTranslates() {
            var page = push();
            openCard();
            ctrl.statusText = "Разбор завершён";
            ctrl.stateChanged();
            var label = find(page, "statusText");
            compare(label.text, "Разбор завершён");
            page.english = true;
            compare(label.text, "Decoding complete");
            ctrl.lastError = "Файл не найден: /x.ddd";
            compare(label.text, "File not found: /x.ddd");
        }
    }
}
