import QtQuick

// The frame of the page with its title; its content comes with its controller.
PageFrame {
    id: page
    pageTitle: "Расшифровка .ddd"
    // Dataset and column names in English instead of Russian.
    property bool english: false

    onBackRequested: popPage()
}
