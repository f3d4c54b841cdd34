import QtQuick
import Ovrant

// The frame of the page with its title; its content comes with its controller.
PageFrame {
    id: page
    pageTitle: "Выгрузка"

    // Opened with device monitoring paused: resumed exactly once on the way out.
    property bool monitoringResumed: false

    function closePage() {
        if (!monitoringResumed && app) {
            monitoringResumed = true;
            app.resumeDeviceMonitoring();
        }
        popPage();
    }

    onBackRequested: closePage()
}
