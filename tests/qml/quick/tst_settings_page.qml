import QtQuick
import QtQuick.Controls
import QtTest
import Ovrant

Item {
    id: root
    width: 1280
    height: 800

    // What the page reads of the settings object, as plain properties; the
    // calls are counted.
    Component {
        id: fakeSettings
        QtObject {
            property var ports: ["COM1", "COM2"]
            property var readers: ["Не обнаружен"]
            property var printers: ["PDF"]
            property var masters: [{ id: 1, fullName: "Иванов <b>И</b>", isActive: true },
                                   { id: 2, fullName: "Петров", isActive: false }]
            property var customers: [{ id: 1, name: "Альфа", address: "", phone: "+7 1", isActive: true }]
            property var masterDirectory: masters
            property var customerDirectory: customers
            property string calibrationPort: "COM9"
            property int calibrationBaud: 115200
            property string downloadPort: "COM1"
            property int downloadStartBaud: 9600
            property int downloadMaxBaud: 115200
            property string pelrinPort: "COM2"
            property bool usePelrin: false
            property string cardReader: ""
            property string printerAct: ""
            property string printerLabel: ""
            property string theme: "Light"
            property string workshopName: ""
            property string workshopPost: ""
            property string workshopCity: ""
            property string workshopStreet: ""
            property string workshopPhone: ""
            property string workshopMark: ""
            property bool logEnabled: true
            property bool scanPorts: true
            property bool fullScreen: false
            property int fontSize: 12
            property real uiScale: 1.0
            property int uiPixelSize: 16
            property string lastError: ""
            property string syncStatus: ""
            property bool usbSyncActive: false
            property string usbSyncStatus: ""
            property int usbSyncProgress: 0
            property string usbSyncPeer: ""
            property bool usbSyncPeerPending: false
            property var peerAnswers: []
            signal syncJobFinished(string message)
            function confirmUsbSyncPeer(allowed) { peerAnswers = peerAnswers.concat([allowed]); }
            property bool saveResult: true
            property int reloads: 0
            property int saves: 0
            property int masterRefreshes: 0
            property int customerRefreshes: 0
            property var logs: [{ name: "Ovrant.log", path: "/log/Ovrant.log", modified: "01.01.2026 10:00:00", size: "1 КБ" }]
            property var logRows: []
            function reload() { reloads++; }
            function save() { saves++; return saveResult; }
            function findPelrin() {}
            function refreshMastersFiltered(filter, includeInactive) { masterRefreshes++; }
            function refreshCustomers(filter, includeInactive) { customerRefreshes++; }
            function logFiles() { return logs; }
            function logEntries(path) { return logRows; }
            property int clears: 0
            property int syncRefreshes: 0
            function clearLogFiles() { clears++; return true; }
            function refreshSyncPackages() { syncRefreshes++; }
            function openLogFolder() {}
            function shareLogFile(path) { return true; }
        }
    }

    Component {
        id: fakeApp
        QtObject {
            property var settings: null
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
    }

    Component {
        id: basePage
        Item {}
    }

    Component {
        id: pageComponent
        SettingsPage {}
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        property var settings: null
        property var page: null

        function init() {
            settings = createTemporaryObject(fakeSettings, root);
            var app = createTemporaryObject(fakeApp, root, { settings: settings });
            stack.push(basePage);
            page = stack.push(pageComponent, { app: app, navigationStack: stack });
            verify(page);
            tryCompare(stack, "busy", false);
            waitForRendering(page);
        }

        function cleanup() {
            stack.clear();
        }

        function find(item, test) {
            if (!item)
                return null;
            if (test(item))
                return item;
            var children = item.children || [];
            var inChildren = false;
            for (var i = 0; i < children.length; ++i) {
                inChildren = inChildren || children[i] === item.contentItem;
                var found = find(children[i], test);
                if (found)
                    return found;
            }
            if (item.contentItem && !inChildren) {
                var inContent = find(item.contentItem, test);
                if (inContent)
                    return inContent;
            }
            return null;
        }

        function byName(item, name) {
            return find(item, function (i) { return i.objectName === name; });
        }

        function labelWithText(item, text) {
            return find(item, function (i) { return i.text === text && i.textFormat !== undefined; });
        }

        function test_exitReloadsButBackDoesNot() {
            mouseClick(byName(page, "exitSettingsButton"));
            compare(settings.reloads, 1);
            compare(stack.depth, 1);
            cleanup();
            init();
            mouseClick(byName(page, "pageBackButton"));
            compare(settings.reloads, 0);
            compare(stack.depth, 1);
        }

        // The fields take while typing what saving takes: no backslash.
        function test_workshopFieldsRefuseABackslash() {
            var name = byName(page, "workshopNameField");
            verify(name);
            name.text = "Тахо\\Сервис";
            verify(!name.acceptableInput);
            name.text = "ООО «Тахо-Сервис» / Ко";
            verify(name.acceptableInput);
            name.text = "Сервис 1";
            verify(!name.acceptableInput);
        }

        function test_statusLine() {
            var line = byName(page, "settingsStatusLine");
            verify(!line.visible);
            page.localMessage = "Журнал очищен.";
            verify(line.visible);
            compare(line.text, "Журнал очищен.");
            compare(line.color, Qt.color("grey"));
            settings.lastError = "Ошибка";
            compare(line.text, "Ошибка");
            compare(line.color, Theme.error);
            compare(line.elide, Text.ElideRight);
        }

        function test_statusLineFollowsThePackageJob() {
            var line = byName(page, "settingsStatusLine");
            page.localMessage = "Создание пакета синхронизации...";
            settings.syncJobFinished("Пакет создан: /data/Sync/a.osync");
            compare(line.text, "Пакет создан: /data/Sync/a.osync");
            page.localMessage = "Импорт пакета синхронизации...";
            settings.lastError = "Файл не является пакетом Ovrant.";
            settings.syncJobFinished("Файл не является пакетом Ovrant.");
            compare(line.text, "Файл не является пакетом Ovrant.");
            compare(line.color, Theme.error);
        }

        function test_usbProgressShowsItsFigure() {
            var dialog = page.usbSyncDialog;
            settings.usbSyncActive = true;
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            var bar = byName(dialog.contentItem, "usbSyncProgressBar");
            verify(bar.indeterminate);
            settings.usbSyncProgress = 55;
            verify(!bar.indeterminate);
            compare(bar.value, 55);
            settings.usbSyncActive = false;
            settings.usbSyncProgress = 0;
            dialog.close();
        }

        function test_saveDialogs() {
            mouseClick(byName(page, "saveSettingsButton"));
            tryVerify(function () { return findDialog("confirmSaveDialog").opened; });
            findDialog("confirmSaveDialog").accept();
            compare(settings.saves, 1);
            tryVerify(function () { return findDialog("savedDialog").opened; });
            findDialog("savedDialog").accept();
            tryCompare(stack, "depth", 1);
        }

        function test_saveFailureKeepsThePage() {
            settings.saveResult = false;
            findDialog("confirmSaveDialog").open();
            findDialog("confirmSaveDialog").accept();
            tryVerify(function () { return findDialog("saveErrorDialog").opened; });
            verify(labelWithText(findDialog("saveErrorDialog").contentItem, "Не удалось сохранить настройки."));
            findDialog("saveErrorDialog").accept();
            compare(stack.depth, 2);
        }

        function findDialog(name) {
            return page[name];
        }

        function test_phoneConfirmation_data() {
            return [{ tag: "allowed", button: "usbSyncAllowButton", answer: true },
                    { tag: "refused", button: "usbSyncRefuseButton", answer: false }];
        }

        function test_phoneConfirmation(data) {
            var dialog = page.usbSyncDialog;
            settings.usbSyncActive = true;
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            var question = byName(dialog.contentItem, "usbSyncPeerQuestion");
            verify(!question.visible);
            verify(!byName(dialog.footer, data.button).visible);
            // The phone's own words are shown as text, never as markup.
            settings.usbSyncPeer = "Подключён телефон: <b>Acme</b> X1, серийный номер 42. Разрешить синхронизацию?";
            settings.usbSyncPeerPending = true;
            verify(question.visible);
            compare(question.text, settings.usbSyncPeer);
            compare(question.textFormat, Text.PlainText);
            var button = byName(dialog.footer, data.button);
            verify(button.visible);
            mouseClick(button);
            compare(settings.peerAnswers, [data.answer]);
            settings.usbSyncPeerPending = false;
            verify(!question.visible);
            verify(!button.visible);
            settings.usbSyncActive = false;
            dialog.close();
        }

        function test_syncPackagesRefreshedOnCreation() {
            compare(settings.syncRefreshes, 1);
        }

        function test_clearLog() {
            var dialog = findDialog("clearLogDialog");
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            dialog.reject();
            compare(settings.clears, 0);
            compare(page.localMessage, "");
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            dialog.accept();
            compare(settings.clears, 1);
            compare(page.localMessage, "Журнал очищен.");
        }

        function test_comboShowsFirstWithoutChangingTheValue() {
            var combo = byName(page, "calibrationPortCombo");
            compare(combo.currentIndex, 0);
            compare(settings.calibrationPort, "COM9");
        }

        function test_themeAtOnce() {
            page.currentTab = 4;
            var combo = byName(page, "themeCombo");
            combo.activated(1);
            compare(settings.theme, "Dark");
            compare(settings.saves, 0);
        }

        function test_fontSpinBox() {
            page.currentTab = 5;
            waitForRendering(page);
            var spin = byName(page, "fontSizeSpin");
            compare(spin.from, 8);
            compare(spin.to, 30);
            spin.forceActiveFocus();
            keyClick(Qt.Key_Up);
            compare(settings.fontSize, 13);
        }

        function test_compactTabsBelow900() {
            root.width = 800;
            verify(byName(page, "settingsCompactTabs").visible);
            verify(!byName(page, "settingsTabBar").visible);
            root.width = 1280;
            verify(!byName(page, "settingsCompactTabs").visible);
        }

        function test_mastersSearchWaits() {
            var dialog = findDialog("masterDirectoryDialog");
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            compare(settings.masterRefreshes, 1);
            var field = byName(dialog.contentItem, "masterSearchField");
            field.forceActiveFocus();
            for (var i = 0; i < 5; ++i)
                keyClick(Qt.Key_A);
            compare(settings.masterRefreshes, 1);
            // The search waits for a pause in typing (a fixed wait here could
            // outlast the pause on a busy machine).
            verify(dialog.searchPending);
            tryCompare(settings, "masterRefreshes", 2, 1000);
            wait(200);
            compare(settings.masterRefreshes, 2);
            // Names from the store are plain text.
            verify(labelWithText(dialog.contentItem, "Иванов <b>И</b>").textFormat === Text.PlainText);
            verify(labelWithText(dialog.contentItem, "Восстановить"));
            dialog.close();
        }

        function test_customersReloadPerEdit() {
            var dialog = findDialog("customerDirectoryDialog");
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            compare(settings.customerRefreshes, 1);
            byName(dialog.contentItem, "customerSearchField").forceActiveFocus();
            for (var i = 0; i < 3; ++i)
                keyClick(Qt.Key_B);
            compare(settings.customerRefreshes, 4);
            verify(labelWithText(dialog.contentItem, "+7 1"));
            dialog.close();
        }

        function test_logViewerShowsTextsLiterally() {
            var message = "<b>x</b><img src=\"file:///nothing.png\">";
            var rows = [];
            for (var i = 0; i < 40; ++i)
                rows.push({ timestamp: "", timestampDisplay: "01.01.2026 10:00:00.000", level: "info",
                            category: "app", operation: "", message: "строка " + i, raw: "строка " + i });
            rows.push({ timestamp: "", timestampDisplay: "", level: "error", category: "raw",
                        operation: "", message: message, raw: message });
            settings.logRows = rows;
            var dialog = findDialog("logViewerDialog");
            dialog.open();
            tryVerify(function () { return dialog.opened; });
            compare(dialog.files.length, 1);
            dialog.openFile(dialog.files[0]);
            verify(dialog.viewing);
            compare(dialog.title, "Ovrant.log");
            compare(labelWithText(dialog.contentItem, "Показано записей: 41 из 41").visible, true);
            var list = byName(dialog.contentItem, "logEntryList");
            // Scrolled to the last entry.
            tryVerify(function () { return list.atYEnd; }, 3000, "list " + list.contentY + " " + list.contentHeight + " " + list.height);
            var shown = labelWithText(list, message);
            verify(shown);
            compare(shown.textFormat, Text.PlainText);
            var before = list.contentY;
            mouseClick(byName(dialog.footer, "logPageUp"));
            fuzzyCompare(before - list.contentY, list.height * 0.85, 1);
            mouseClick(byName(dialog.footer, "logPageDown"));
            fuzzyCompare(list.contentY, before, 1);
            dialog.activeFilter = "errors";
            compare(dialog.filteredEntries.length, 1);
            dialog.searchText = "строка 3";
            compare(dialog.filteredEntries.length, 0);
            dialog.activeFilter = "all";
            compare(dialog.filteredEntries.length, 11); // 3 and 30 to 39
            compare(labelWithText(dialog.contentItem, "Показано записей: 11 из 41").visible, true);
            compare(dialog.width, 760);
            mouseClick(byName(dialog.header, "logViewerExpand"));
            compare(dialog.width, dialog.parent.width);
            dialog.close();
            verify(!dialog.viewing);
            verify(!dialog.expandedToWindow);
        }
    }
}
