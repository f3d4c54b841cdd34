import QtQuick
import Ovrant

// The frame of the page with its title; its content comes with its controller.
PageFrame {
    id: page
    pageTitle: "Настройка"
    // The page reads the tachograph by itself once the port is free.
    property bool autoRead: true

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
