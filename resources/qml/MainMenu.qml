import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ComponentLogic.js" as Logic
import "MenuLogic.js" as MenuLogic

Item {
    id: menu

    property var app: null
    readonly property var settingsObject: app ? app.settings : null
    readonly property real uiScale: Logic.scaleOf(settingsObject)
    readonly property int uiPixelSize: Logic.pixelSizeOf(settingsObject)
    // A menu not yet given its width is not narrow: the tiles are laid out in
    // their columns from the start instead of changing their grid at once.
    readonly property bool narrow: width > 0 && MenuLogic.isNarrow(width, uiScale)

    property bool firmwareUpdateDialogShown: false
    property bool ovrantUpdateDialogShown: false
    property bool ovrantUpdateCompletedDialogShown: false

    signal calibrationRequested()
    signal downloadRequested()
    signal documentsRequested()
    signal dddRequested()
    signal settingsRequested()
    signal exitRequested()

    function offerFirmwareUpdate() {
        if (!app || !MenuLogic.firmwareOfferDue(app.deviceFound, app.firmwareUpdateAvailable,
                                                firmwareUpdateDialogShown))
            return;
        firmwareUpdateDialogShown = true;
        firmwareOfferDialog.open();
    }

    function offerProgramUpdate() {
        if (!app || !MenuLogic.programOfferDue(app.ovrantUpdateAvailable, ovrantUpdateDialogShown))
            return;
        ovrantUpdateDialogShown = true;
        ovrantOfferDialog.open();
    }

    Component.onCompleted: {
        offerFirmwareUpdate();
        offerProgramUpdate();
        if (app && MenuLogic.programUpdatedDue(app.ovrantUpdateCompleted, ovrantUpdateCompletedDialogShown)) {
            ovrantUpdateCompletedDialogShown = true;
            ovrantUpdatedDialog.open();
        }
    }

    Connections {
        target: menu.app
        function onDeviceChanged() { menu.offerFirmwareUpdate(); }
        function onOvrantUpdateChanged() { menu.offerProgramUpdate(); }
        function onFirmwareUpdateChanged() {
            if (MenuLogic.firmwareProgressDue(menu.app.firmwareUpdateFinished, firmwareProgressDialog.visible))
                firmwareProgressDialog.open();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.window
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16 * menu.uiScale
        spacing: 10 * menu.uiScale

        // Header: the connected tachograph and the maker's logo.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10 * menu.uiScale

            Label {
                text: "Тахограф:"
                font.pixelSize: menu.uiPixelSize + 6
                font.bold: true
                color: Theme.text
            }

            Item {
                id: titleBox
                Layout.fillWidth: true
                implicitHeight: titleLabel.implicitHeight
                clip: true

                Label {
                    id: titleLabel
                    objectName: "tachoTitle"
                    text: MenuLogic.headerTitle(menu.app ? menu.app.deviceFound : false,
                                                menu.app ? menu.app.connectedTacho : "", menu.narrow)
                    font.pixelSize: menu.uiPixelSize + 6
                    color: Theme.text
                    width: menu.narrow ? implicitWidth : titleBox.width
                    elide: menu.narrow ? Text.ElideNone : Text.ElideRight
                }

                // In the narrow layout a title wider than its place scrolls
                // sideways, pausing at both ends.
                SequentialAnimation {
                    running: menu.narrow && titleLabel.implicitWidth > titleBox.width && titleBox.width > 0
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) titleLabel.x = 0
                    PauseAnimation { duration: 1400 }
                    NumberAnimation {
                        target: titleLabel
                        property: "x"
                        from: 0
                        to: titleBox.width - titleLabel.implicitWidth
                        duration: Math.max(5200, (titleLabel.implicitWidth - titleBox.width) * 20)
                    }
                    PauseAnimation { duration: 1100 }
                    PropertyAction { target: titleLabel; property: "x"; value: 0 }
                }
            }

            Image {
                objectName: "makerLogo"
                source: "qrc:/icons/Maker.png"
                Layout.preferredHeight: 48 * menu.uiScale
                Layout.preferredWidth: 144 * menu.uiScale
                fillMode: Image.PreserveAspectFit
                cache: false
                MouseArea {
                    anchors.fill: parent
                    onDoubleClicked: rescanDialog.open()
                }
            }
        }

        // Crypto module and card.
        Flow {
            Layout.fillWidth: true
            spacing: 24 * menu.uiScale
            Row {
                spacing: 6 * menu.uiScale
                Label { text: "Статус СКЗИ:"; font.pixelSize: menu.uiPixelSize; color: Theme.secondaryText }
                Label {
                    objectName: "skziStatus"
                    text: menu.app ? menu.app.skziStatus : ""
                    font.pixelSize: menu.uiPixelSize
                    font.bold: true
                    color: Theme.text
                }
            }
            Row {
                spacing: 6 * menu.uiScale
                Label { text: "Карта:"; font.pixelSize: menu.uiPixelSize; color: Theme.secondaryText }
                Label {
                    objectName: "cardStatus"
                    text: menu.app ? menu.app.cardStatus : ""
                    font.pixelSize: menu.uiPixelSize
                    font.bold: true
                    color: Theme.text
                }
            }
        }

        // The six tiles.
        GridLayout {
            id: tiles
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: menu.narrow ? 1 : 3
            rowSpacing: 12 * menu.uiScale
            columnSpacing: 12 * menu.uiScale

            Repeater {
                model: [
                    { "text": "Настройка тахографа", "icon": "qrc:/icons/Calibration.png", "action": "calibration" },
                    { "text": "Выгрузка тахографа", "icon": "qrc:/icons/Unload.png", "action": "download" },
                    { "text": "Расшифровка .ddd", "icon": "qrc:/icons/Analytics.png", "action": "ddd" },
                    { "text": "Документы", "icon": "qrc:/icons/Docs.png", "action": "documents" },
                    { "text": "Настройки программы", "icon": "qrc:/icons/Settings.png", "action": "settings" },
                    { "text": "Выход", "icon": "qrc:/icons/Exit.png", "action": "exit" }
                ]
                delegate: MenuButton {
                    required property var modelData
                    objectName: "tile_" + modelData.action
                    text: modelData.text
                    iconSource: modelData.icon
                    settings: menu.settingsObject
                    compact: menu.narrow
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: implicitHeight
                    Layout.maximumHeight: maximumHeight
                    // Data files and documents need no tachograph.
                    enabled: {
                        if (!menu.app)
                            return false;
                        switch (modelData.action) {
                        case "calibration": return menu.app.calibrationAvailable;
                        case "download": return menu.app.downloadAvailable;
                        default: return true;
                        }
                    }
                    onClicked: {
                        switch (modelData.action) {
                        case "calibration": menu.calibrationRequested(); break;
                        case "download": menu.downloadRequested(); break;
                        case "ddd": menu.dddRequested(); break;
                        case "documents": menu.documentsRequested(); break;
                        case "settings": menu.settingsRequested(); break;
                        case "exit": menu.exitRequested(); break;
                        }
                    }
                }
            }
        }

        // Why the tachograph's tiles are disabled, until the device status
        // makes them usable.
        Label {
            objectName: "tilesReason"
            Layout.fillWidth: true
            visible: text !== ""
            text: MenuLogic.disabledTilesReason(menu.app)
            font.pixelSize: menu.uiPixelSize
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        // Versions of the program and of the tachograph's software.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12 * menu.uiScale

            Label {
                id: programVersion
                objectName: "programVersion"
                Layout.fillWidth: true
                text: menu.app ? MenuLogic.programVersionLine(menu.app.applicationVersion, menu.app.ovrantUpdateStatus) : ""
                font.pixelSize: menu.uiPixelSize
                color: Theme.secondaryText
                elide: Text.ElideRight
                MouseArea {
                    id: programVersionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: menu.offerProgramUpdate()
                }
                ToolTip.visible: programVersionArea.containsMouse && menu.app && menu.app.ovrantUpdateAvailable
                ToolTip.text: menu.app ? "Доступно обновление Оврант до версии %1".arg(menu.app.availableOvrantVersion) : ""
            }

            Label {
                objectName: "firmwareVersion"
                text: menu.app ? MenuLogic.firmwareVersionLine(menu.app.tachographSoftwareVersion, menu.app.tachographFirmwareStatus) : ""
                font.pixelSize: menu.uiPixelSize
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignRight
                MouseArea {
                    id: firmwareVersionArea
                    anchors.fill: parent
                    hoverEnabled: true
                }
                ToolTip.visible: firmwareVersionArea.containsMouse && menu.app && menu.app.firmwareUpdateAvailable
                ToolTip.text: "Для тахографа доступна новая версия ПО. Её можно скачать на сайте производителя."
            }
        }

        // Status line.
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "statusLine"
                Layout.fillWidth: true
                text: menu.app ? menu.app.statusMessage : ""
                font.pixelSize: menu.uiPixelSize
                color: Theme.text
                elide: Text.ElideRight
            }
        }
    }

    AppDialog {
        id: rescanDialog
        objectName: "rescanDialog"
        settings: menu.settingsObject
        title: "Сканирование COM-портов"
        Column {
            width: parent.width
            DialogText { text: "Вы уверены, что хотите запустить повторное сканирование COM-портов?" }
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton { objectName: "rescanYes"; settings: menu.settingsObject; text: "Да"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            AppButton { objectName: "rescanNo"; settings: menu.settingsObject; text: "Нет"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: menu.app.rescan()
    }

    AppDialog {
        id: firmwareOfferDialog
        objectName: "firmwareOfferDialog"
        settings: menu.settingsObject
        title: "Доступно обновление ПО тахографа"
        Column {
            width: parent.width
            spacing: 10 * menu.uiScale
            DialogText {
                text: menu.app ? "Версия ПО тахографа (%1) старее опубликованной на сайте (%2). Скачать прошивку размером 671744 байта и передать её в тахограф?"
                                 .arg(menu.app.tachographSoftwareVersion).arg(menu.app.availableFirmwareVersion) : ""
            }
            DialogText {
                visible: menu.app && !menu.app.firmwareUpdateTransportAvailable
                color: Theme.warning
                text: "Обновление доступно только при прямом подключении по COM/USB VCOM. Bluetooth и Пелрина не поддерживаются."
            }
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton {
                settings: menu.settingsObject
                text: "Обновить"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                enabled: menu.app && menu.app.firmwareUpdateTransportAvailable && menu.app.firmwareUpdateAvailable
                onClicked: {
                    firmwareOfferDialog.close();
                    firmwareProgressDialog.open();
                    menu.app.startTachographFirmwareUpdate();
                }
            }
            AppButton { settings: menu.settingsObject; text: "Закрыть"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }

    AppDialog {
        id: firmwareProgressDialog
        objectName: "firmwareProgressDialog"
        settings: menu.settingsObject
        title: "Обновление ПО тахографа"
        closePolicy: menu.app && menu.app.firmwareUpdateRunning ? Popup.NoAutoClose : Popup.CloseOnEscape
        Column {
            width: parent.width
            spacing: 10 * menu.uiScale
            DialogText { text: menu.app ? menu.app.firmwareUpdateStatus : "" }
            Rectangle {
                width: parent.width
                height: warningText.implicitHeight + 16 * menu.uiScale
                color: Theme.warningSurface
                border.color: Theme.warning
                DialogText {
                    id: warningText
                    x: 8 * menu.uiScale
                    y: 8 * menu.uiScale
                    width: parent.width - 16 * menu.uiScale
                    font.bold: true
                    text: "Не отключайте питание тахографа и не прерывайте связь до завершения обновления и подтверждения результата."
                }
            }
            ProgressBar {
                width: parent.width
                from: 0
                to: 1
                value: menu.app ? menu.app.firmwareUpdateProgress : 0
                indeterminate: menu.app && menu.app.firmwareUpdateRunning && menu.app.firmwareUpdateProgress === 0
            }
            DialogText {
                visible: menu.app && menu.app.firmwareUpdateFinished
                text: "Оврант подтверждает обновление только после успешного ответа тахографа на команду 0x16 и совпадения версии с актуальной версией на сайте."
            }
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton {
                settings: menu.settingsObject
                text: "Закрыть"
                enabled: !(menu.app && menu.app.firmwareUpdateRunning)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    AppDialog {
        id: ovrantOfferDialog
        objectName: "ovrantOfferDialog"
        settings: menu.settingsObject
        title: "Доступно обновление Оврант"
        Column {
            width: parent.width
            DialogText {
                text: menu.app ? "Установлена версия %1. На сайте доступна версия %2. Скачать и установить обновление сейчас?"
                                 .arg(menu.app.applicationVersion).arg(menu.app.availableOvrantVersion) : ""
            }
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton {
                settings: menu.settingsObject
                text: "Обновить"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: {
                    ovrantOfferDialog.close();
                    ovrantProgressDialog.open();
                    menu.app.startOvrantUpdate();
                }
            }
            AppButton { settings: menu.settingsObject; text: "Позже"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }

    AppDialog {
        id: ovrantProgressDialog
        settings: menu.settingsObject
        title: "Обновление Оврант"
        closePolicy: Popup.NoAutoClose
        Column {
            width: parent.width
            spacing: 10 * menu.uiScale
            DialogText { text: menu.app ? menu.app.ovrantUpdateState : "" }
            ProgressBar {
                width: parent.width
                from: 0
                to: 1
                value: menu.app ? menu.app.ovrantUpdateProgress : 0
            }
            DialogText { text: menu.app ? "Новая версия: %1".arg(menu.app.availableOvrantVersion) : "" }
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton { settings: menu.settingsObject; text: "Скрыть"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }

    AppDialog {
        id: ovrantUpdatedDialog
        objectName: "ovrantUpdatedDialog"
        settings: menu.settingsObject
        title: "Оврант обновлён"
        DialogText {
            text: menu.app ? "Программа Оврант была успешно обновлена до версии %1.".arg(menu.app.applicationVersion) : ""
        }
        footer: DialogButtons {
            settings: menu.settingsObject
            AppButton { settings: menu.settingsObject; text: "Продолжить"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
}
