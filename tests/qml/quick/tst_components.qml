import QtQuick
import QtQuick.Controls
import QtTest
import Ovrant

Item {
    id: root
    width: 1280
    height: 720

    // What the menu reads of the application controller, as plain properties.
    Component {
        id: fakeApp
        QtObject {
            property var settings: null
            property string connectedTacho: "Не подключено"
            property string skziStatus: "Неизвестен"
            property string cardStatus: "Неизвестен"
            property bool deviceFound: false
            property bool actionsEnabled: false
            property bool calibrationAvailable: false
            property bool downloadAvailable: false
            property string applicationVersion: "2.5.0.189"
            property string ovrantUpdateStatus: ""
            property bool ovrantUpdateAvailable: false
            property string availableOvrantVersion: ""
            property string ovrantUpdateState: ""
            property real ovrantUpdateProgress: 0
            property bool ovrantUpdateCompleted: false
            property string tachographSoftwareVersion: ""
            property string tachographFirmwareStatus: ""
            property string availableFirmwareVersion: ""
            property bool firmwareUpdateAvailable: false
            property bool firmwareUpdateTransportAvailable: true
            property bool firmwareUpdateRunning: false
            property bool firmwareUpdateFinished: false
            property string firmwareUpdateStatus: ""
            property real firmwareUpdateProgress: 0
            property string statusMessage: "Ожидание..."
            signal deviceChanged()
            signal firmwareUpdateChanged()
            signal ovrantUpdateChanged()
            property int firmwareUpdateStarts: 0
            property int programUpdateStarts: 0
            property int rescans: 0
            function rescan() { ++rescans; }
            function startTachographFirmwareUpdate() { firmwareUpdateStarts += 1; }
            function startOvrantUpdate() { programUpdateStarts += 1; }
        }
    }

    Component {
        id: menuComponent
        MainMenu {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: dialogTextComponent
        DialogText {}
    }

    Component {
        id: buttonComponent
        AppButton { text: "ОК" }
    }

    Component {
        id: stackComponent
        StackView {
            width: 400
            height: 300
            initialItem: PageFrame { pageTitle: "Один" }
        }
    }

    TestCase {
        name: "Components"
        when: windowShown

        function cleanup() {
            Theme.mode = "Light";
        }

        function test_themeModeRecoloursAButton() {
            var button = createTemporaryObject(buttonComponent, root);
            verify(button);
            compare(button.background.color, Qt.color("#e6e6e6"));
            compare(button.contentItem.color, Qt.color("#202020"));
            Theme.mode = "Dark";
            verify(Theme.dark);
            compare(button.background.color, Qt.color("#353d48"));
            compare(button.contentItem.color, Qt.color("#f1f3f5"));
            button.enabled = false;
            compare(button.background.color, Qt.color("#252b32"));
            compare(button.contentItem.color, Qt.color("#69737e"));
            Theme.mode = "Light";
            compare(button.background.color, Qt.color("#e8e8e8"));
        }

        function test_popPageOnTheFirstPageStays() {
            var stack = createTemporaryObject(stackComponent, root);
            verify(stack);
            compare(stack.depth, 1);
            verify(!stack.currentItem.popPage());
            compare(stack.depth, 1);
        }

        function test_firmwareOfferOpensOncePerMenu() {
            var app = createTemporaryObject(fakeApp, root, { deviceFound: true, firmwareUpdateAvailable: true,
                                                             tachographSoftwareVersion: "0410",
                                                             availableFirmwareVersion: "0412" });
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            verify(menu);
            var offer = findChild(menu, "firmwareOfferDialog");
            verify(offer);
            tryCompare(offer, "opened", true);
            verify(menu.firmwareUpdateDialogShown);
            offer.close();
            tryCompare(offer, "visible", false);
            app.deviceFound = false;
            app.deviceChanged();
            app.deviceFound = true;
            app.deviceChanged();
            wait(50);
            verify(!offer.visible);

            // A new menu has its own flag.
            var second = createTemporaryObject(menuComponent, root, { app: app });
            tryCompare(findChild(second, "firmwareOfferDialog"), "opened", true);
        }

        function test_firmwareOfferWaitsForTheDevice() {
            var app = createTemporaryObject(fakeApp, root, { firmwareUpdateAvailable: true });
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            var offer = findChild(menu, "firmwareOfferDialog");
            wait(50);
            verify(!offer.visible);
            app.deviceFound = true;
            app.deviceChanged();
            tryCompare(offer, "opened", true);
        }

        function test_dataFilesAndDocumentsNeedNoTachograph() {
            var app = createTemporaryObject(fakeApp, root);
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            verify(!findChild(menu, "tile_calibration").enabled);
            verify(!findChild(menu, "tile_download").enabled);
            verify(findChild(menu, "tile_ddd").enabled);
            verify(findChild(menu, "tile_documents").enabled);
            verify(findChild(menu, "tile_settings").enabled);
            verify(findChild(menu, "tile_exit").enabled);
            // The disabled tiles say why, until both can be used.
            var reason = findChild(menu, "tilesReason");
            compare(reason.text, "Тахограф не подключён");
            verify(reason.visible);
            app.calibrationAvailable = true;
            verify(findChild(menu, "tile_calibration").enabled);
            compare(reason.text, "Тахограф не подключён");
            app.downloadAvailable = true;
            compare(reason.text, "");
            verify(!reason.visible);
        }

        // "Да" of the rescan question starts a rescan; "Нет" does not.
        function test_rescanDialogYesRescans() {
            var app = createTemporaryObject(fakeApp, root);
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            var dialog = findChild(menu, "rescanDialog");
            verify(dialog);
            dialog.open();
            tryCompare(dialog, "opened", true);
            mouseClick(findChild(dialog, "rescanNo"));
            tryCompare(dialog, "visible", false);
            compare(app.rescans, 0);
            dialog.open();
            tryCompare(dialog, "opened", true);
            mouseClick(findChild(dialog, "rescanYes"));
            tryCompare(app, "rescans", 1);
        }

        function test_menuLaysOutAtEveryFontSize_data() {
            return [12, 16, 20, 24, 30].map(function (points) {
                return { tag: points + " pt", scale: Math.min(2.5, Math.max(0.75, points / 12)),
                         pixels: Math.max(10, Math.floor(points * 4 / 3 + 0.5)) };
            });
        }

        // The stored font size is there when the menu is made: three columns
        // at 1280 × 720 from the start, tiles side by side and none of them
        // squashed below its text.
        function test_menuLaysOutAtEveryFontSize(data) {
            var settings = createTemporaryQmlObject("import QtQuick; QtObject { property real uiScale: "
                                                    + data.scale + "; property int uiPixelSize: " + data.pixels
                                                    + " }", root);
            var app = createTemporaryObject(fakeApp, root, { settings: settings });
            // As in the window: made before the stack gives it its width.
            var menu = createTemporaryObject(menuComponent, root, { app: app, width: 0, height: 720 });
            wait(0);
            menu.width = 1280;
            waitForRendering(menu);
            var first = findChild(menu, "tile_calibration");
            var second = findChild(menu, "tile_download");
            var third = findChild(menu, "tile_ddd");
            var fourth = findChild(menu, "tile_documents");
            compare(first.y, second.y);
            verify(second.x >= first.x + first.width, "second tile beside the first");
            verify(third.x >= second.x + second.width);
            verify(fourth.y >= first.y + first.height, "second row below the first");
            verify(first.height > 40, "tile height " + first.height);
        }

        function test_headerAndStatusRowWithoutADevice() {
            var app = createTemporaryObject(fakeApp, root);
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            // The wide layout says so as the narrow one does.
            compare(findChild(menu, "tachoTitle").text, "Не подключено");
            compare(findChild(menu, "skziStatus").text, "Неизвестен");
            compare(findChild(menu, "cardStatus").text, "Неизвестен");
            compare(findChild(menu, "programVersion").text, "Версия ПО: 2.5.0.189");
            app.deviceFound = true;
            app.connectedTacho = "Тахограф ЗЕФАЛ. Сер. №: 77";
            compare(findChild(menu, "tachoTitle").text, "ЗЕФАЛ № 77");
        }

        // "Обновить" of an offer closes it, opens the progress and starts
        // that update once.
        function test_updateButtonStartsItsUpdate_data() {
            return [
                { tag: "tachograph software", offer: "firmwareOfferDialog", progress: "firmwareProgressDialog",
                  started: "firmwareUpdateStarts", other: "programUpdateStarts",
                  app: { deviceFound: true, firmwareUpdateAvailable: true } },
                { tag: "program", offer: "ovrantOfferDialog", progress: "ovrantProgressDialog",
                  started: "programUpdateStarts", other: "firmwareUpdateStarts",
                  app: { ovrantUpdateAvailable: true, availableOvrantVersion: "2.6.0.1" } }
            ];
        }

        function test_updateButtonStartsItsUpdate(data) {
            var app = createTemporaryObject(fakeApp, root, data.app);
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            var offer = findChild(menu, data.offer);
            tryCompare(offer, "opened", true);
            var button = findChild(offer, "updateButton");
            verify(button);
            verify(button.enabled);
            var progress = findChild(menu, data.progress);
            verify(!progress.visible);
            mouseClick(button);
            tryCompare(progress, "opened", true);
            verify(!offer.visible);
            compare(app[data.started], 1);
            compare(app[data.other], 0);
        }

        // A server's reason phrase in a status is drawn as the text it is.
        function test_progressDialogsShowServerTextPlain_data() {
            var markup = "HTTP 404 <img src=\"file:///nothing.png\"><b>x</b>";
            return [
                { tag: "tachograph software", progress: "firmwareProgressDialog", label: "firmwareStatusText",
                  app: { deviceFound: true, firmwareUpdateAvailable: true, firmwareUpdateStatus: markup } },
                { tag: "program", progress: "ovrantProgressDialog", label: "programUpdateStatusText",
                  app: { ovrantUpdateAvailable: true, availableOvrantVersion: "2.6.0.1", ovrantUpdateState: markup } }
            ];
        }

        function test_progressDialogsShowServerTextPlain(data) {
            var app = createTemporaryObject(fakeApp, root, data.app);
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            var progress = findChild(menu, data.progress);
            progress.open();
            tryCompare(progress, "opened", true);
            var label = findChild(progress.contentItem, data.label);
            verify(label);
            compare(label.textFormat, Text.PlainText);
            verify(label.text.indexOf("<img") >= 0);
            progress.close();
        }

        function test_dialogTextIsPlainByDefault() {
            var text = createTemporaryObject(dialogTextComponent, root, { text: "<b>Иванов</b>" });
            compare(text.textFormat, Text.PlainText);
            compare(text.text, "<b>Иванов</b>");
        }

        function test_firmwareUpdateNeedsADirectLink() {
            var app = createTemporaryObject(fakeApp, root, { deviceFound: true, firmwareUpdateAvailable: true,
                                                             firmwareUpdateTransportAvailable: false });
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            var offer = findChild(menu, "firmwareOfferDialog");
            tryCompare(offer, "opened", true);
            verify(!findChild(offer, "updateButton").enabled);
        }

        function test_programUpdatedDialogOnceAfterAnUpdate() {
            var app = createTemporaryObject(fakeApp, root, { ovrantUpdateCompleted: true });
            var menu = createTemporaryObject(menuComponent, root, { app: app });
            tryCompare(findChild(menu, "ovrantUpdatedDialog"), "opened", true);
            verify(menu.ovrantUpdateCompletedDialogShown);
        }
    }
}
