import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "CalibrationLogic.js" as Logic

// The page "Настройка": reads the tachograph's calibration parameters, lets
// the technician edit them on five tabs and writes them back. Everything binds
// the calibration controller (app.calibration); the rules are
// CalibrationLogic.js. Opened with device monitoring paused: the page reads by
// itself once the port is free, and closing ends the session and resumes
// monitoring once.
PageFrame {
    id: page
    objectName: "calibrationPage"
    pageTitle: "Настройка"

    property var controller: app ? app.calibration : null
    readonly property var values: controller ? controller.values : ({})
    readonly property var settings: app ? app.settings : null
    property bool autoRead: true
    property bool initialReadPending: true
    property bool leaving: false
    property string pcTime: Logic.utcClockText(new Date())
    property alias vehicleRatios: vehicleSelectors.vehicleRatios
    property alias confirmedModelIndex: vehicleSelectors.confirmedModelIndex
    property alias pendingModelIndex: vehicleSelectors.pendingModelIndex
    readonly property bool isAndroid: Qt.platform.os === "android"
    readonly property bool narrowLayout: Logic.narrowLayout(isAndroid, width, height, uiScale)
    readonly property bool busy: controller ? controller.busy : false
    readonly property bool readCompleted: controller ? controller.readCompleted : false
    property string closeNotice: ""
    property alias currentTab: tabs.currentIndex
    readonly property var tabTitles: ["Тахограф", "CAN", "Выходы скорости", "Режимы труда и отдыха", "Другое"]

    function valueOf(name) {
        return Logic.textOf(values[name]);
    }

    function firstReadDue() {
        var action = Logic.firstReadAction({
            leaving: leaving, autoRead: autoRead, initialReadPending: initialReadPending,
            readCompleted: readCompleted, busy: busy, monitoringBusy: app ? app.monitoringBusy : false
        });
        if (action === "wait") {
            firstReadTimer.restart();
        } else if (action === "read") {
            initialReadPending = false;
            controller.read();
        }
    }

    function readNow() {
        initialReadPending = false;
        firstReadTimer.stop();
        closeNotice = "";
        controller.read();
    }

    function closePage() {
        var blocked = Logic.closeOnce(page, {
            stopTimers: function () { firstReadTimer.stop(); clockTimer.stop(); },
            stop: function () { if (page.controller) page.controller.stop(); },
            pop: function () { page.popPage(); },
            resume: function () { if (page.app) page.app.resumeDeviceMonitoring(); }
        }, app ? app.closeBlockedReason() : "");
        closeNotice = blocked;
    }

    onBackRequested: closePage()
    Component.onCompleted: {
        if (autoRead)
            firstReadTimer.start();
    }

    Timer {
        id: firstReadTimer
        interval: 120
        repeat: false
        running: page.autoRead && page.initialReadPending && !page.leaving
        onTriggered: page.firstReadDue()
    }

    Timer {
        id: clockTimer
        interval: 500
        repeat: true
        running: true
        onTriggered: page.pcTime = Logic.utcClockText(new Date())
    }

    Connections {
        target: page.app
        function onMonitoringChanged() {
            if (page.initialReadPending && !page.leaving)
                firstReadTimer.restart();
        }
    }

    Connections {
        target: page.controller
        // A refused close is only news while the write that blocked it runs.
        function onStateChanged() {
            if (page.closeNotice !== "" && page.app && page.app.closeBlockedReason() === "")
                page.closeNotice = "";
        }
        function onValidationFailed(text) {
            checkDialog.text = text;
            checkDialog.open();
        }
        function onWriteSucceeded(text) {
            writeDoneDialog.text = text;
            writeDoneDialog.open();
        }
    }

    component Group: GroupBox {
        Layout.fillWidth: true
        font.pixelSize: page.uiPixelSize
        padding: 8 * page.uiScale
        topPadding: implicitLabelHeight + 6 * page.uiScale
        label: Label {
            // A title wider than a narrow group wraps.
            width: parent.width
            wrapMode: Text.WordWrap
            text: parent.title
            leftPadding: 8 * page.uiScale
            font.pixelSize: page.uiPixelSize
            font.bold: true
            color: Theme.text
        }
    }

    component InfoCell: CalibrationField {
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        controller: page.controller
        settings: page.settings
        uiScale: page.uiScale
        uiPixelSize: page.uiPixelSize
        readOnly: true
        boldCaption: true
        // Wide enough for the longest caption, so that a value such as
        // "не проводилась" fits four cells a row at 1280 pixels.
        labelWidth: 150
    }

    ColumnLayout {
        width: parent.width
        spacing: 10 * page.uiScale

        Group {
            objectName: "tachographInfoGroup"
            title: "Информация о тахографе"
            GridLayout {
                width: parent.width
                columns: page.narrowLayout ? 1 : 4
                InfoCell { Layout.columnSpan: page.narrowLayout ? 1 : 4; caption: "Производитель:"; staticText: page.valueOf("vuManufacturerName") }
                InfoCell { caption: "Тип:"; staticText: page.valueOf("vuPartNumber") }
                InfoCell { caption: "Версия HW:"; staticText: page.valueOf("SSECUHWVN") }
                InfoCell { caption: "Серийный №:"; staticText: page.valueOf("vuSerialNumber") }
                InfoCell { caption: "Дата изготов.:"; staticText: page.valueOf("vuManufacturingDate") }
                InfoCell { caption: "№ в ФБУ:"; staticText: page.valueOf("vuApprovalNumber") }
                InfoCell { caption: "Дата поверки:"; staticText: page.valueOf("VerifyDate") }
                InfoCell { caption: "Версия ПО:"; staticText: page.valueOf("SystemSupplierECUSoftwareVersionNumber") }
            }
        }

        Group {
            objectName: "timeGroup"
            title: "Настройка и время"
            GridLayout {
                width: parent.width
                columns: page.narrowLayout ? 1 : 2
                InfoCell { caption: "Время ПК (UTC):"; staticText: page.pcTime }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 100
                    implicitHeight: localRow.implicitHeight + 8 * page.uiScale
                    color: "transparent"
                    border.color: Theme.border
                    radius: 3 * page.uiScale
                    // The two boxes go under the caption when they do not fit
                    // beside it.
                    Flow {
                        id: localRow
                        x: 4 * page.uiScale
                        y: 4 * page.uiScale
                        width: parent.width - 8 * page.uiScale
                        spacing: 6 * page.uiScale
                        Label {
                            text: "Местное время:"
                            width: Math.min(Math.max(145 * page.uiScale, implicitWidth), parent.width)
                            height: hourBox.height
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                            font.bold: true
                            font.pixelSize: page.uiPixelSize
                            color: Theme.text
                        }
                        SpinBox {
                            id: hourBox
                            objectName: "localHourBox"
                            from: -23
                            to: 23
                            editable: true
                            enabled: page.controller !== null
                            ToolTip.visible: hovered
                            ToolTip.text: "Поправка местного времени по часам: от −23 до +23 часов."
                            Binding on value {
                                when: !hourBox.activeFocus
                                value: page.controller ? page.controller.localTimeHour : 0
                                restoreMode: Binding.RestoreNone
                            }
                            onValueModified: page.controller.localTimeHour = value
                        }
                        SpinBox {
                            id: minuteBox
                            objectName: "localMinuteBox"
                            from: -59
                            to: 59
                            editable: true
                            enabled: page.controller !== null
                            ToolTip.visible: hovered
                            ToolTip.text: "Поправка местного времени по минутам: от −59 до +59 минут."
                            Binding on value {
                                when: !minuteBox.activeFocus
                                value: page.controller ? page.controller.localTimeMinute : 0
                                restoreMode: Binding.RestoreNone
                            }
                            onValueModified: page.controller.localTimeMinute = value
                        }
                    }
                }
                InfoCell { caption: "Время тахо (UTC):"; staticText: page.valueOf("TimeDate") }
                InfoCell { caption: "Допуск прочитан:"; staticText: page.valueOf("ReadWorkshopCodeFBU") }
                InfoCell { caption: "След. настройка:"; staticText: page.valueOf("nextCalibrationDate") }
                InfoCell { caption: "Допуск записан:"; staticText: page.settings ? Logic.textOf(page.settings.workshopMark) : "" }
                InfoCell {
                    caption: "Карта мастера:"
                    staticText: page.app && Logic.textOf(page.app.masterCardNumber) !== "" ? page.app.masterCardNumber
                                                                                       : page.valueOf("Driver1Identification")
                }
                InfoCell {
                    caption: "СКЗИ:"
                    staticText: page.app ? (Logic.textOf(page.app.skziNumber) !== "" ? page.app.skziNumber
                                                                                    : Logic.textOf(page.app.skziStatus)) : ""
                }
            }
        }

        Group {
            objectName: "parameterGroup"
            title: "Настраиваемые параметры тахографа"
            ColumnLayout {
                width: parent.width
                VehicleSelectors {
                    id: vehicleSelectors
                    objectName: "vehicleSelectors"
                    Layout.fillWidth: true
                    controller: page.controller
                    settings: page.settings
                    uiScale: page.uiScale
                    uiPixelSize: page.uiPixelSize
                    narrowLayout: page.narrowLayout
                    onProfileChosen: function (record) { vehicleDialog.openApply(record); }
                }
                TabBar {
                    id: tabs
                    objectName: "parameterTabs"
                    visible: !page.narrowLayout
                    Layout.fillWidth: true
                    font.pixelSize: page.uiPixelSize
                    Repeater {
                        model: page.tabTitles
                        TabButton {
                            required property string modelData
                            text: modelData
                        }
                    }
                }
                // Narrow: each tab button keeps its whole title, and the row
                // scrolls sideways.
                Flickable {
                    id: narrowTabs
                    objectName: "narrowTabRow"
                    visible: page.narrowLayout
                    Layout.fillWidth: true
                    implicitHeight: narrowRow.implicitHeight
                    contentWidth: narrowRow.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                    // The chosen tab's button is scrolled into view.
                    function showCurrent() {
                        var button = narrowButtons.itemAt(tabs.currentIndex);
                        if (!button || width <= 0)
                            return;
                        if (button.x < contentX)
                            contentX = button.x;
                        else if (button.x + button.width > contentX + width)
                            contentX = Math.min(contentWidth - width, button.x + button.width - width);
                    }
                    onWidthChanged: showCurrent()
                    Connections {
                        target: tabs
                        function onCurrentIndexChanged() { narrowTabs.showCurrent(); }
                    }
                    Row {
                        id: narrowRow
                        spacing: 2 * page.uiScale
                        Repeater {
                            id: narrowButtons
                            model: page.tabTitles
                            TabButton {
                                required property string modelData
                                required property int index
                                text: modelData
                                width: implicitWidth
                                font.pixelSize: page.uiPixelSize
                                checkable: false
                                checked: index === tabs.currentIndex
                                onClicked: tabs.currentIndex = index
                            }
                        }
                    }
                }
                StackLayout {
                    id: tabStack
                    objectName: "parameterStack"
                    Layout.fillWidth: true
                    currentIndex: tabs.currentIndex
                    Layout.preferredHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0

                    TachographParameters {
                        id: tachographTab
                        objectName: "tachographTab"
                        controller: page.controller
                        settings: page.settings
                        uiScale: page.uiScale
                        uiPixelSize: page.uiPixelSize
                        narrowLayout: page.narrowLayout
                        vehicleRatios: page.vehicleRatios
                        scrollTarget: page
                        onKMeasurementRequested: kDialog.open()
                    }
                    CanSettings {
                        objectName: "canTab"
                        controller: page.controller
                        settings: page.settings
                        uiScale: page.uiScale
                        uiPixelSize: page.uiPixelSize
                        narrowLayout: page.narrowLayout
                        onCanSpeedRequested: function (bus) { canSpeedDialog.openFor(bus); }
                    }
                    GridLayout {
                        objectName: "outputsTab"
                        columns: page.narrowLayout ? 1 : 3
                        Repeater {
                            model: ["B6", "B7", "D6"]
                            OutputCard {
                                required property string modelData
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                outputName: modelData
                                controller: page.controller
                                uiScale: page.uiScale
                                uiPixelSize: page.uiPixelSize
                            }
                        }
                    }
                    WorkRestSettings {
                        objectName: "workRestTab"
                        controller: page.controller
                        uiScale: page.uiScale
                        uiPixelSize: page.uiPixelSize
                    }
                    OtherSettings {
                        objectName: "otherTab"
                        controller: page.controller
                        settings: page.settings
                        uiScale: page.uiScale
                        uiPixelSize: page.uiPixelSize
                        onSpeedSourceRequested: speedSourceDialog.openFresh()
                    }
                }
            }
        }
    }

    footerComponent: ColumnLayout {
        spacing: 6 * page.uiScale
        GridLayout {
            id: footerGrid
            objectName: "calibrationFooter"
            Layout.fillWidth: true
            // The five labels at one size, the smallest at which each fits.
            readonly property int labelPixelSize: Math.min(readButton.fitPixelSize, writeButton.fitPixelSize,
                                                           saveConfigurationButton.fitPixelSize,
                                                           configurationEditorButton.fitPixelSize,
                                                           exitButton.fitPixelSize)
            columns: page.narrowLayout ? 2 : 5
            columnSpacing: 8 * page.uiScale
            AppButton {
                id: readButton
                objectName: "readButton"
                sharedPixelSize: footerGrid.labelPixelSize
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.fillHeight: true
                settings: page.settings
                text: "Прочитать"
                font.bold: true
                enabled: page.controller !== null && !page.busy && !page.readCompleted
                onClicked: page.readNow()
            }
            AppButton {
                id: writeButton
                objectName: "writeButton"
                sharedPixelSize: footerGrid.labelPixelSize
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.fillHeight: true
                settings: page.settings
                text: "Записать"
                font.bold: true
                enabled: page.readCompleted && !page.busy
                onClicked: page.controller.write(tachographTab.registrationAbsent)
            }
            AppButton {
                id: saveConfigurationButton
                objectName: "saveConfigurationButton"
                sharedPixelSize: footerGrid.labelPixelSize
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.fillHeight: true
                settings: page.settings
                text: "Сохранить конфигурацию"
                enabled: page.controller !== null && !page.busy
                onClicked: vehicleDialog.openSave(vehicleSelectors.manufacturerText, vehicleSelectors.modelText)
            }
            AppButton {
                id: configurationEditorButton
                objectName: "configurationEditorButton"
                sharedPixelSize: footerGrid.labelPixelSize
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.fillHeight: true
                settings: page.settings
                text: "Редактор конфигураций"
                enabled: page.controller !== null && !page.busy
                onClicked: vehicleDialog.openManager()
            }
            AppButton {
                id: exitButton
                objectName: "exitButton"
                sharedPixelSize: footerGrid.labelPixelSize
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.fillHeight: true
                settings: page.settings
                text: "Выход"
                font.bold: true
                onClicked: page.closePage()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            BusyIndicator {
                running: page.busy
                visible: running
                Layout.preferredWidth: 24 * page.uiScale
                Layout.preferredHeight: 24 * page.uiScale
            }
            Label {
                objectName: "statusLine"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                // A long message keeps to two lines under the buttons; the
                // whole of it on hover.
                maximumLineCount: 2
                elide: Text.ElideRight
                ToolTip.text: truncated ? text : ""
                ToolTip.visible: truncated && statusHover.hovered
                HoverHandler { id: statusHover }
                font.pixelSize: page.uiPixelSize
                text: page.closeNotice !== "" ? page.closeNotice : (page.controller ? page.controller.statusText : "")
                color: page.closeNotice !== "" || (page.controller && page.controller.lastError !== "") ? Theme.error
                                                                                                       : Theme.secondaryText
            }
        }
    }

    AppDialog {
        id: checkDialog
        objectName: "parameterCheckDialog"
        property string text: ""
        settings: page.settings
        title: "Проверка параметров"
        DialogText { text: checkDialog.text; textFormat: Text.PlainText; color: Theme.error }
        footer: DialogButtons {
            settings: page.settings
            AppButton { settings: page.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    AppDialog {
        id: writeDoneDialog
        objectName: "writeDoneDialog"
        property string text: ""
        settings: page.settings
        title: "Запись завершена"
        DialogText { text: writeDoneDialog.text; horizontalAlignment: Text.AlignHCenter }
        footer: DialogButtons {
            settings: page.settings
            AppButton { settings: page.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    VehicleConfigurationDialog {
        id: vehicleDialog
        controller: page.controller
        settings: page.settings
        onApplyRequested: function (profileId) { vehicleSelectors.applyProfile(profileId); }
        onApplyCanceled: vehicleSelectors.returnToConfirmed()
        onEditRequested: function (manufacturer, model) { vehicleSelectors.selectByNames(manufacturer, model); }
    }

    KMeasurementDialog {
        id: kDialog
        objectName: "kMeasurementDialog"
        settings: page.settings
        controller: page.controller
        narrowLayout: page.narrowLayout
    }

    CanSpeedDialog {
        id: canSpeedDialog
        objectName: "canSpeedDialog"
        settings: page.settings
        controller: page.controller
    }

    SpeedSourceDialog {
        id: speedSourceDialog
        objectName: "speedSourceDialog"
        settings: page.settings
        controller: page.controller
    }
}
