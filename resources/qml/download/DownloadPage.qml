import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "DownloadLogic.js" as Logic

// The page "Выгрузка": what to fetch from the tachograph, the download with
// its progress and status, the download folder and the downloaded files. It
// binds the download controller (app.download) for everything it shows and
// does; the rules are DownloadLogic.js. Opened with device monitoring paused:
// closing stops a running download first, then resumes monitoring once.
PageFrame {
    id: page
    objectName: "downloadPage"
    pageTitle: "Выгрузка"

    property var controller: app ? app.download : null
    // Every log line of the download, for diagnosis; not shown.
    property string logText: ""
    readonly property bool isAndroid: Qt.platform.os === "android"
    readonly property bool narrowLayout: Logic.narrowLayout(isAndroid, width, height, uiScale)
    readonly property bool running: controller ? controller.running : false
    property bool monitoringResumed: false

    function startDownload() {
        if (!controller)
            return;
        if (Logic.startAction(controller.externalCard) === "pin")
            pinDialog.open();
        else
            startWhenPortFree();
    }

    // A scan's probe may still hold the port for a moment after the pause.
    function startWhenPortFree() {
        scanWaitTimer.waitedMs = 0;
        if (Logic.startAfterScan(app ? app.monitoringBusy : false, 0) === "start")
            controller.start();
        else
            scanWaitTimer.start();
    }

    Timer {
        id: scanWaitTimer
        property int waitedMs: 0
        interval: 100
        repeat: true
        onTriggered: {
            waitedMs += interval;
            if (Logic.startAfterScan(page.app ? page.app.monitoringBusy : false, waitedMs) === "start") {
                stop();
                if (page.controller)
                    page.controller.start();
            }
        }
    }

    // The download is stopped and waited for before the page goes.
    function closePage() {
        scanWaitTimer.stop();
        if (controller)
            controller.stop();
        popPage();
        if (!monitoringResumed && app) {
            monitoringResumed = true;
            app.resumeDeviceMonitoring();
        }
    }

    onBackRequested: closePage()

    Connections {
        target: page.controller
        function onLogLine(text) {
            page.logText += text + "\n";
        }
    }

    component GroupTitle: Label {
        font.pixelSize: page.uiPixelSize
        font.bold: true
        color: Theme.text
    }

    component Choice: AppCheckBox {
        font.pixelSize: page.uiPixelSize
    }

    GridLayout {
        id: form
        objectName: "downloadForm"
        width: parent.width
        columns: Logic.formColumns(page.narrowLayout)
        columnSpacing: 12 * page.uiScale
        rowSpacing: 12 * page.uiScale

        GroupBox {
            objectName: "tachoGroup"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            padding: 8 * page.uiScale
            topPadding: implicitLabelHeight + 6 * page.uiScale
            label: GroupTitle { text: "Тахограф"; leftPadding: 8 * page.uiScale }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Choice {
                    objectName: "needTachoBox"
                    text: "Выгружать тахограф"
                    font.bold: true
                    checked: page.controller ? page.controller.needTacho : false
                    enabled: page.controller ? page.controller.needTachoEnabled : false
                    onToggled: page.controller.needTacho = checked
                }
                GroupBox {
                    objectName: "blocksGroup"
                    Layout.fillWidth: true
                    padding: 6 * page.uiScale
                    topPadding: implicitLabelHeight + 4 * page.uiScale
                    title: "Блоки данных"
                    font.pixelSize: page.uiPixelSize
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        Choice {
                            objectName: "overviewBox"
                            text: "Обзор"
                            checked: page.controller ? page.controller.requestOverview : false
                            enabled: false
                        }
                        Choice {
                            objectName: "activitiesBox"
                            text: "Деятельность водителей"
                            checked: page.controller ? page.controller.requestActivities : false
                            enabled: page.controller ? page.controller.requestBlocksEnabled : false
                            onToggled: page.controller.requestActivities = checked
                        }
                        Choice {
                            objectName: "eventsBox"
                            text: "События и ошибки"
                            checked: page.controller ? page.controller.requestEvents : false
                            enabled: page.controller ? page.controller.requestBlocksEnabled : false
                            onToggled: page.controller.requestEvents = checked
                        }
                        Choice {
                            objectName: "speedBox"
                            text: "Детальная скорость"
                            checked: page.controller ? page.controller.requestDetailedSpeed : false
                            enabled: page.controller ? page.controller.requestBlocksEnabled : false
                            onToggled: page.controller.requestDetailedSpeed = checked
                        }
                        Choice {
                            objectName: "technicalBox"
                            text: "Технические данные"
                            checked: page.controller ? page.controller.requestTechnicalData : false
                            enabled: page.controller ? page.controller.requestBlocksEnabled : false
                            onToggled: page.controller.requestTechnicalData = checked
                        }
                    }
                }
            }
        }

        GroupBox {
            objectName: "modeGroup"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            padding: 8 * page.uiScale
            topPadding: implicitLabelHeight + 6 * page.uiScale
            label: GroupTitle { text: "Режим выгрузки"; font.italic: true; leftPadding: 8 * page.uiScale }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Choice {
                    objectName: "newNkmBox"
                    text: "В тахографе установлен\nНКМ 2.10 или новее"
                    checked: page.controller ? page.controller.newNkm : true
                    onToggled: page.controller.newNkm = checked
                }
                AppRadioButton {
                    objectName: "modeAll"
                    text: "Всё"
                    font.pixelSize: page.uiPixelSize
                    checked: page.controller ? page.controller.downloadMode === "all" : false
                    onClicked: page.controller.downloadMode = "all"
                }
                AppRadioButton {
                    objectName: "modeFromLast"
                    text: "От последней выгрузки"
                    font.pixelSize: page.uiPixelSize
                    checked: page.controller ? page.controller.downloadMode === "fromLast" : false
                    onClicked: page.controller.downloadMode = "fromLast"
                }
                AppRadioButton {
                    objectName: "modeRange"
                    text: "В диапазоне"
                    font.pixelSize: page.uiPixelSize
                    checked: page.controller ? page.controller.downloadMode === "range" : false
                    onClicked: page.controller.downloadMode = "range"
                }
                // The two dates side by side, or one under the other when
                // they do not fit.
                Flow {
                    Layout.fillWidth: true
                    spacing: 8 * page.uiScale
                    TextField {
                        id: fromDateField
                        objectName: "fromDateField"
                        width: Math.min(130 * page.uiScale, parent.width)
                        font.pixelSize: page.uiPixelSize
                        placeholderText: "ДД.ММ.ГГГГ"
                        maximumLength: 10
                        text: page.controller ? page.controller.fromDate : ""
                        enabled: page.controller ? Logic.datesEditable(page.controller.downloadMode) : false
                        ToolTip.visible: hovered
                        ToolTip.text: "Дата начала периода, формат ДД.ММ.ГГГГ."
                        onEditingFinished: page.controller.fromDate = text
                    }
                    Label {
                        text: "—"
                        color: Theme.secondaryText
                        font.pixelSize: page.uiPixelSize
                    }
                    TextField {
                        id: toDateField
                        objectName: "toDateField"
                        width: Math.min(130 * page.uiScale, parent.width)
                        font.pixelSize: page.uiPixelSize
                        placeholderText: "ДД.ММ.ГГГГ"
                        maximumLength: 10
                        text: page.controller ? page.controller.toDate : ""
                        enabled: page.controller ? Logic.datesEditable(page.controller.downloadMode) : false
                        ToolTip.visible: hovered
                        ToolTip.text: "Дата окончания периода, формат ДД.ММ.ГГГГ."
                        onEditingFinished: page.controller.toDate = text
                    }
                }
                Label {
                    objectName: "dateHint"
                    readonly property string hint: page.controller
                        ? (Logic.dateHint(fromDateField.text, page.controller.downloadMode)
                           || Logic.dateHint(toDateField.text, page.controller.downloadMode))
                        : ""
                    Layout.fillWidth: true
                    visible: hint !== ""
                    text: hint
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: page.uiPixelSize
                }
            }
        }

        GroupBox {
            objectName: "nkmGroup"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            padding: 8 * page.uiScale
            topPadding: implicitLabelHeight + 6 * page.uiScale
            label: GroupTitle { text: "СКЗИ"; leftPadding: 8 * page.uiScale }
            Choice {
                objectName: "needNkmBox"
                width: Math.min(implicitWidth, parent.width)
                text: "Выгружать СКЗИ"
                checked: page.controller ? page.controller.needNkm : false
                enabled: page.controller ? page.controller.needNkmEnabled : false
                onToggled: page.controller.needNkm = checked
            }
        }

        // Built but not shown: the page never chooses card data itself.
        GroupBox {
            objectName: "cardGroup"
            visible: false
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            padding: 8 * page.uiScale
            topPadding: implicitLabelHeight + 6 * page.uiScale
            label: GroupTitle { text: "Карта"; leftPadding: 8 * page.uiScale }
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Choice {
                    objectName: "needCardBox"
                    text: "Выгружать карту"
                    checked: page.controller ? page.controller.needCard : false
                    enabled: page.controller ? page.controller.needCardEnabled : false
                    onToggled: page.controller.needCard = checked
                }
                Choice {
                    objectName: "externalCardBox"
                    text: "Внешняя карта"
                    checked: page.controller ? page.controller.externalCard : false
                    enabled: page.controller ? page.controller.externalCardEnabled : false
                    onToggled: page.controller.externalCard = checked
                }
                Item {
                    visible: page.controller ? page.controller.onlyCardVisible : false
                    implicitWidth: onlyCardBox.implicitWidth
                    implicitHeight: onlyCardBox.implicitHeight
                    Choice {
                        id: onlyCardBox
                        objectName: "onlyCardBox"
                        text: "Только карту"
                        checked: page.controller ? page.controller.onlyCard : false
                        enabled: page.controller ? page.controller.onlyCardVisible : false
                        onToggled: page.controller.onlyCard = checked
                    }
                }
            }
        }
    }

    ProgressBar {
        objectName: "downloadProgress"
        width: parent.width
        from: 0
        to: 100
        value: page.controller ? Logic.progressValue(page.controller.progress) : 0
        indeterminate: page.controller ? Logic.progressIndeterminate(page.controller.progress) : false
    }

    Label {
        objectName: "statusLine"
        width: parent.width
        visible: page.controller ? Logic.statusVisible(page.controller.running, page.controller.lastError, page.controller.statusText) : false
        text: page.controller ? page.controller.statusText : ""
        wrapMode: Text.WordWrap
        font.pixelSize: page.uiPixelSize
        color: page.controller && Logic.statusIsError(page.controller.lastError) ? Theme.error
                                                                                 : Theme.secondaryText
    }

    footerComponent: GridLayout {
        id: footerGrid
        objectName: "downloadFooter"
        // The four buttons are one size, the tallest label's.
        readonly property real buttonHeight: Math.max(startButton.implicitHeight, folderButton.implicitHeight,
                                                      filesButton.implicitHeight, exitButton.implicitHeight)
        readonly property int labelPixelSize: Math.min(startButton.fitPixelSize, folderButton.fitPixelSize,
                                                       filesButton.fitPixelSize, exitButton.fitPixelSize)
        columns: Logic.footerColumns(page.narrowLayout)
        columnSpacing: 8 * page.uiScale
        rowSpacing: 6 * page.uiScale

        AppButton {
            id: startButton
            objectName: "startButton"
            Layout.fillWidth: true
            Layout.preferredHeight: footerGrid.buttonHeight
            sharedPixelSize: footerGrid.labelPixelSize
            Layout.preferredWidth: 100
            settings: page.settingsObject
            text: "Выгрузка"
            font.bold: true
            enabled: !page.running
            onClicked: page.startDownload()
        }
        AppButton {
            id: folderButton
            objectName: "folderButton"
            Layout.fillWidth: true
            Layout.preferredHeight: footerGrid.buttonHeight
            sharedPixelSize: footerGrid.labelPixelSize
            Layout.preferredWidth: 100
            visible: !page.isAndroid
            settings: page.settingsObject
            text: "Папка выгрузки"
            font.bold: true
            enabled: !page.running
            ToolTip.visible: hovered
            ToolTip.text: "Открыть папку с выгруженными файлами .ddd"
            onClicked: page.controller.openDownloadFolder()
        }
        AppButton {
            id: filesButton
            objectName: "filesButton"
            Layout.fillWidth: true
            Layout.preferredHeight: footerGrid.buttonHeight
            sharedPixelSize: footerGrid.labelPixelSize
            Layout.preferredWidth: 100
            settings: page.settingsObject
            text: "Файлы .ddd"
            font.bold: true
            ToolTip.visible: hovered
            ToolTip.text: "Просмотреть, передать или открыть выгруженный файл .ddd"
            onClicked: fileDialog.open()
        }
        AppButton {
            id: exitButton
            objectName: "exitButton"
            Layout.fillWidth: true
            Layout.preferredHeight: footerGrid.buttonHeight
            sharedPixelSize: footerGrid.labelPixelSize
            Layout.preferredWidth: 100
            settings: page.settingsObject
            text: "Выход"
            font.bold: true
            onClicked: page.closePage()
        }
    }

    PinDialog {
        id: pinDialog
        objectName: "pinDialog"
        settings: page.settingsObject
        controller: page.controller
        onPinAccepted: page.startWhenPortFree()
    }

    DddFilePreviewDialog {
        id: fileDialog
        objectName: "dddFileDialog"
        settings: page.settingsObject
        app: page.app
        controller: page.controller
        navigationStack: page.navigationStack
        isAndroid: page.isAndroid
    }
}
