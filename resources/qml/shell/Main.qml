import QtQuick
import QtQuick.Controls
import Ovrant
import "../components/ComponentLogic.js" as Logic
import "../components/WindowPalette.js" as WindowPalette

ApplicationWindow {
    id: window

    readonly property var applicationController: app
    property alias navigationStack: stack
    property var pageComponents: ({})
    readonly property var settingsObject: app ? app.settings : null
    readonly property real uiScale: Logic.scaleOf(settingsObject)

    visible: true
    width: 1280
    height: 720
    visibility: settingsObject && settingsObject.fullScreen ? Window.FullScreen : Window.Windowed
    title: stack.currentItem && stack.currentItem.pageTitle ? stack.currentItem.pageTitle : "Кворвент: Оврант"
    color: Theme.window

    Component.onCompleted: WindowPalette.bind(window.palette, Theme)

    // A theme saved on the settings page restyles everything at once.
    Binding {
        target: Theme
        property: "mode"
        value: window.settingsObject && window.settingsObject.theme === "Dark" ? "Dark" : "Light"
    }

    // Opens a page by its path from the module's root ("ddd/DddPage.qml").
    // Returns the pushed page, or null when the stack is moving, the file does
    // not compile or nothing was pushed; a pause taken for it is given back.
    function openPage(fileName, pauseMonitoring) {
        if (stack.busy)
            return null;
        var component = pageComponents[fileName];
        if (!component) {
            component = Qt.createComponent(Qt.resolvedUrl("../" + fileName), Component.PreferSynchronous, window);
            if (component.status !== Component.Ready) {
                app.writeDiagnosticLog("Не удалось открыть " + fileName + ": " + component.errorString());
                component.destroy();
                return null;
            }
            pageComponents[fileName] = component;
        }
        if (pauseMonitoring)
            app.pauseDeviceMonitoring();
        var page = stack.push(component, { "app": app, "navigationStack": stack });
        if (!page && pauseMonitoring)
            app.resumeDeviceMonitoring();
        return page ? page : null;
    }

    onClosing: function (close) {
        var reason = app.closeBlockedReason();
        if (reason !== "") {
            close.accepted = false;
            closeBlockedDialog.reason = reason;
            closeBlockedDialog.open();
        }
    }

    Shortcut {
        sequence: "F1"
        context: Qt.ApplicationShortcut
        onActivated: app.openUserGuide()
    }

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        clip: true
        initialItem: MainMenu {
            app: window.applicationController
            onCalibrationRequested: {
                if (!app.workshopStampConfigured()) {
                    workshopDialog.open();
                    return;
                }
                window.openPage("calibration/CalibrationPage.qml", true);
            }
            onDownloadRequested: window.openPage("download/DownloadPage.qml", true)
            onDocumentsRequested: window.openPage("documents/DocumentsPage.qml", false)
            onDddRequested: window.openPage("ddd/DddPage.qml", false)
            onSettingsRequested: window.openPage("settings/SettingsPage.qml", false)
            onExitRequested: {
                var reason = app.closeBlockedReason();
                if (reason !== "") {
                    closeBlockedDialog.reason = reason;
                    closeBlockedDialog.open();
                }
                app.quit();
            }
        }
    }

    AppDialog {
        id: workshopDialog
        objectName: "workshopDataDialog"
        settings: window.settingsObject
        title: "Отсутствуют данные мастерской"
        DialogText {
            text: "Перед началом настройки тахографа необходимо заполнить данные мастерской в настройках программы!"
        }
        footer: DialogButtons {
            settings: window.settingsObject
            AppButton {
                settings: window.settingsObject
                text: "ОК"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    AppDialog {
        id: closeBlockedDialog
        objectName: "closeBlockedDialog"
        property string reason: ""
        settings: window.settingsObject
        title: "Кворвент: Оврант"
        DialogText {
            text: closeBlockedDialog.reason
        }
        footer: DialogButtons {
            settings: window.settingsObject
            AppButton {
                settings: window.settingsObject
                text: "ОК"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
