import QtQuick
import QtQuick.Controls
import Ovrant

// The navigation harness of the start-up's --qml-navigation-test: it drives
// the hidden main window through every page and back, checking what a user
// would see at each step, and ends the program with Qt.exit().
Item {
    id: harness
    property var window: null
    property string testFilePath: ""
    property var menu: null
    property int actionIndex: 0
    property int phase: 0
    visible: false

    readonly property var actions: [
        ["dddRequested", "Расшифровка .ddd"],
        ["settingsRequested", "Настройки программы"],
        ["dddRequested", "Расшифровка .ddd"],
        ["documentsRequested", "Документы"],
        ["dddRequested", "Расшифровка .ddd"],
        ["downloadRequested", "Выгрузка"],
        ["dddRequested", "Расшифровка .ddd"],
        ["calibrationRequested", "Настройка"],
        ["dddRequested", "Расшифровка .ddd"]
    ]

    function stack() {
        return window.navigationStack;
    }

    function require(condition, message) {
        if (condition)
            return true;
        timer.stop();
        console.error("Navigation test: " + message);
        Qt.exit(1);
        return false;
    }

    function topPage() {
        return stack().currentItem;
    }

    function step() {
        var s = stack();
        if (s.busy)
            return;
        var action = actions[actionIndex];
        var page = topPage();
        switch (phase) {
        case 0:
            if (!require(s.depth === 1 && page.visible, "main menu not restored"))
                return;
            menu = page;
            menu[action[0]]();
            if (action[0] === "calibrationRequested" && s.depth === 2)
                topPage().autoRead = false;
            phase = 1;
            return;
        case 1:
            if (!require(s.depth === 2 && page !== menu, "page did not open: " + action[0]))
                return;
            if (!require(page.pageTitle === action[1], "unexpected page title: " + page.pageTitle))
                return;
            if (!require(page.visible && !menu.visible, "menu overlaps the open page"))
                return;
            if (!require(page.width > 0 && page.height > 0 && page.pageBackground
                         && page.pageBackground.width === page.width, "page geometry/background is invalid"))
                return;
            if (action[1] === "Расшифровка .ddd") {
                page.english = true;
                if (actionIndex === 0 && testFilePath !== "") {
                    if (!require(page.controller.openFile(testFilePath), "DDD import did not start"))
                        return;
                    phase = 2;
                } else {
                    phase = 5;
                }
            } else {
                page.backRequested();
                phase = 6;
            }
            return;
        case 2:
            if (page.controller.busy)
                return;
            if (!require(page.controller.fileName !== "" && page.controller.lastError === "", "DDD import failed"))
                return;
            page.sectionIndex = page.datasets.length;
            phase = 3;
            return;
        case 3:
            page.sectionIndex = page.datasets.length + 1;
            phase = 4;
            return;
        case 4:
            page.openSavedReports();
            phase = 5;
            return;
        case 5:
            page.english = false;
            page.backRequested();
            phase = 6;
            return;
        case 6:
            if (!require(s.depth === 1 && topPage() === menu && menu.visible, "return left overlapping pages"))
                return;
            if (actionIndex + 1 < actions.length) {
                actionIndex += 1;
                phase = 0;
                return;
            }
            if (!require(window.openPage("MissingNavigationTestPage.qml", false) === null, "invalid page was accepted"))
                return;
            if (!require(s.depth === 1 && topPage() === menu && menu.visible, "failed navigation changed the stack"))
                return;
            window.applicationController.writeDiagnosticLog("QML navigation test passed");
            timer.stop();
            Qt.exit(0);
            return;
        }
    }

    Component.onCompleted: {
        var s = stack();
        s.pushEnter = null;
        s.pushExit = null;
        s.popEnter = null;
        s.popExit = null;
    }

    Timer {
        id: timer
        interval: 250
        repeat: true
        running: true
        onTriggered: harness.step()
    }
}
