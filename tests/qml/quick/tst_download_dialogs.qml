import QtQuick
import QtTest
import Ovrant

// The download page's two dialogs over stand-ins for the controllers: the
// file list keeps its selection on "Обновить", a crypto-module file offers no
// "Расшифровать", and the PIN dialog hands its PIN over and forgets it.
Item {
    id: root
    width: 900
    height: 700

    QtObject {
        id: downloadStandIn
        property var rows: []
        property string cardPin: ""
        property string lastError: ""
        function downloadedDddFiles() {
            return rows;
        }
        function shareDddFile(path) {
            lastError = "Общий доступ к файлу доступен в Android-версии.";
            return false;
        }
    }

    QtObject {
        id: dddStandIn
        property bool busy: false
        property string lastError: ""
    }

    QtObject {
        id: appStandIn
        property var ddd: dddStandIn
        property var settings: null
    }

    function row(name, decodable, kind) {
        return { name: name, path: "/dl/" + name, modified: "05.03.2024 14:07:09", size: "1.5 КБ",
                 sizeBytes: 1536, decodable: decodable, kind: kind };
    }

    Component {
        id: filesComponent
        DddFilePreviewDialog {
            app: appStandIn
            controller: downloadStandIn
            navigationStack: null
        }
    }

    Component {
        id: pinComponent
        PinDialog {
            controller: downloadStandIn
        }
    }

    TestCase {
        name: "DownloadDialogs"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            var kids = item.children || [];
            for (var i = 0; i < kids.length; ++i) {
                var found = findNamed(kids[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function openFiles() {
            var dialog = createTemporaryObject(filesComponent, root);
            verify(dialog);
            dialog.open();
            tryCompare(dialog, "opened", true);
            return dialog;
        }

        function test_refreshKeepsTheSelection() {
            downloadStandIn.rows = [row("c.ddd", true, "Данные тахографа"), row("b.ddd", true, "Карта водителя"),
                             row("a.ddd", true, "Данные тахографа")];
            var dialog = openFiles();
            compare(dialog.selectedFile.path, "/dl/c.ddd");
            dialog.select(dialog.files[1]);
            compare(dialog.selectedFile.path, "/dl/b.ddd");
            // A new file arrives in front; "Обновить" keeps b.ddd.
            downloadStandIn.rows = [row("d.ddd", true, "Данные тахографа")].concat(downloadStandIn.rows);
            var refresh = findNamed(dialog.footer, "refreshFilesButton");
            verify(refresh);
            mouseClick(refresh);
            compare(dialog.files.length, 4);
            compare(dialog.selectedFile.path, "/dl/b.ddd");
            // Gone from the folder: the first row is chosen.
            downloadStandIn.rows = [row("d.ddd", true, "Данные тахографа")];
            mouseClick(refresh);
            compare(dialog.selectedFile.path, "/dl/d.ddd");
        }

        function test_cryptoModuleFileHasNoDecode() {
            downloadStandIn.rows = [row("n.ddd", false, "Данные СКЗИ — расшифровка не поддерживается"),
                             row("v.ddd", true, "Данные тахографа")];
            var dialog = openFiles();
            var decode = findNamed(dialog.footer, "decodeFileButton");
            verify(decode);
            compare(dialog.selectedFile.path, "/dl/n.ddd");
            compare(decode.visible, false);
            dialog.select(dialog.files[1]);
            compare(decode.visible, true);
            compare(decode.enabled, true);
            dddStandIn.busy = true;
            compare(decode.enabled, false);
            dddStandIn.busy = false;
            var share = findNamed(dialog.footer, "shareFileButton");
            compare(share.visible, false);
        }

        function test_decodeWithoutStackSaysSo() {
            downloadStandIn.rows = [row("v.ddd", true, "Данные тахографа")];
            var dialog = openFiles();
            dialog.decode();
            compare(dialog.actionError, "Не удалось открыть экран расшифровки. Повторите попытку.");
            compare(dialog.opened, true);
            dialog.select(dialog.files[0]);
            compare(dialog.actionError, "");
        }

        function test_emptyFolder() {
            downloadStandIn.rows = [];
            var dialog = openFiles();
            compare(dialog.selectedFile, null);
            compare(findNamed(dialog.footer, "decodeFileButton").visible, false);
        }

        function test_pinIsHandedOverAndForgotten() {
            downloadStandIn.cardPin = "";
            var dialog = createTemporaryObject(pinComponent, root);
            var accepted = 0;
            dialog.pinAccepted.connect(function () { accepted += 1; });
            dialog.open();
            tryCompare(dialog, "opened", true);
            var ok = findNamed(dialog.footer, "pinOkButton");
            verify(ok);
            compare(ok.enabled, false);
            dialog.pin = "1234";
            compare(ok.enabled, true);
            mouseClick(ok);
            compare(downloadStandIn.cardPin, "1234");
            compare(dialog.pin, "");
            compare(accepted, 1);
        }
    }
}
