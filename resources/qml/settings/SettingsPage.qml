import QtQuick
import Ovrant

// The frame of the page with its title; its content comes with its controller.
PageFrame {
    id: page
    pageTitle: "Настройки программы"

    onBackRequested: popPage()
}
