import QtQuick
import Ovrant

// Every page of the program compiled and bound once against the real
// controller (the start-up's --qml-pages-test).
Item {
    id: root
    property var app: null
    width: 1280
    height: 720
    visible: false

    MainMenu {
        anchors.fill: parent
        app: root.app
    }
    CalibrationPage {
        anchors.fill: parent
        app: root.app
        autoRead: false
    }
    DownloadPage {
        anchors.fill: parent
        app: root.app
    }
    DocumentsPage {
        anchors.fill: parent
        app: root.app
    }
    DddPage {
        anchors.fill: parent
        app: root.app
    }
    SettingsPage {
        anchors.fill: parent
        app: root.app
    }
}
