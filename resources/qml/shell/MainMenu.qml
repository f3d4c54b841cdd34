import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "../components/ComponentLogic.js" as Logic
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

    // The smallest size at which a tile's label fits its tile: every label
    // is drawn at it.
    readonly property int tileLabelPixelSize: {
        var size = 0;
        for (var i = 0; i < tileRepeater.count; ++i) {
            var tile = tileRepeater.itemAt(i);
            if (tile && tile.fitPixelSize > 0 && (size === 0 || tile.fitPixelSize < size))
                size = tile.fitPixelSize;
        }
        return size;
    }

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

    // The menu scrolls when a large font makes its tiles taller than the
    // window; otherwise the tiles share the height.
    Flickable {
        id: menuView
        objectName: "menuView"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * content.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: menuView.contentHeight > menuView.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content
            x: 16 * menu.uiScale
            y: 16 * menu.uiScale
            width: menuView.width - 2 * x
            height: Math.max(menuView.height - 2 * y, implicitHeight)
            spacing: 10 * menu.uiScale

            // Header: the connected tachograph and the maker's logo; when narrow
            // the title takes its own line under the caption and the logo.
            GridLayout {
                Layout.fillWidth: true
                columns: menu.narrow ? 2 : 3
                columnSpacing: 10 * menu.uiScale
                rowSpacing: 4 * menu.uiScale

                Label {
                    Layout.row: 0
                    Layout.column: 0
                    Layout.fillWidth: menu.narrow
                    text: "Тахограф:"
                    font.pixelSize: menu.uiPixelSize + 6
                    // Smaller rather than under the logo on a narrow menu.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.max(12, Math.round(menu.uiPixelSize * 0.6))
                    font.bold: true
                    color: Theme.text
                }

                Item {
                    id: titleBox
                    Layout.row: menu.narrow ? 1 : 0
                    Layout.column: menu.narrow ? 0 : 1
                    Layout.columnSpan: menu.narrow ? 2 : 1
                    // A long title scrolls through the box on purpose.
                    readonly property bool scrollsSideways: menu.narrow
                    Layout.fillWidth: true
                    implicitHeight: titleLabel.implicitHeight
                    clip: true

                    Label {
                        id: titleLabel
                        objectName: "tachoTitle"
                        text: MenuLogic.headerTitle(menu.app ? menu.app.deviceFound : false,
                                                    menu.app ? menu.app.connectedTacho : "", menu.narrow)
                        textFormat: Text.PlainText
                        font.pixelSize: menu.uiPixelSize + 6
                        color: Theme.text
                        width: menu.narrow ? implicitWidth : titleBox.width
                        elide: menu.narrow ? Text.ElideNone : Text.ElideRight
                        ToolTip.text: truncated ? text : ""
                        ToolTip.visible: truncated && titleHover.hovered
                        HoverHandler { id: titleHover }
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
                    Layout.row: 0
                    Layout.column: menu.narrow ? 1 : 2
                    source: "qrc:/icons/Maker.png"
                    // Never more than a third of a narrow menu.
                    Layout.preferredWidth: Math.min(144 * menu.uiScale, menu.width / 3)
                    Layout.preferredHeight: Layout.preferredWidth / 3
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
                // The value goes under its caption when both do not fit.
                Flow {
                    width: Math.min(skziStatusCaption.implicitWidth + spacing + skziStatusValue.implicitWidth, parent.width)
                    spacing: 6 * menu.uiScale
                    Label { id: skziStatusCaption; text: "Статус СКЗИ:"; font.pixelSize: menu.uiPixelSize; color: Theme.secondaryText }
                    Label {
                        id: skziStatusValue
                        objectName: "skziStatus"
                        width: Math.min(implicitWidth, parent.width)
                        wrapMode: Text.Wrap
                        text: menu.app ? menu.app.skziStatus : ""
                        textFormat: Text.PlainText
                        font.pixelSize: menu.uiPixelSize
                        font.bold: true
                        color: Theme.text
                    }
                }
                // The value goes under its caption when both do not fit.
                Flow {
                    width: Math.min(cardStatusCaption.implicitWidth + spacing + cardStatusValue.implicitWidth, parent.width)
                    spacing: 6 * menu.uiScale
                    Label { id: cardStatusCaption; text: "Карта:"; font.pixelSize: menu.uiPixelSize; color: Theme.secondaryText }
                    Label {
                        id: cardStatusValue
                        objectName: "cardStatus"
                        width: Math.min(implicitWidth, parent.width)
                        wrapMode: Text.Wrap
                        text: menu.app ? menu.app.cardStatus : ""
                        textFormat: Text.PlainText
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
                    id: tileRepeater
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
                        labelPixelSize: menu.tileLabelPixelSize > 0 ? menu.tileLabelPixelSize : fitPixelSize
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
                    textFormat: Text.PlainText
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
                    textFormat: Text.PlainText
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
                    textFormat: Text.PlainText
                    font.pixelSize: menu.uiPixelSize
                    color: Theme.text
                    elide: Text.ElideRight
                }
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

    FirmwareOfferDialog {
        id: firmwareOfferDialog
        objectName: "firmwareOfferDialog"
        app: menu.app
        settings: menu.settingsObject
        onUpdateRequested: {
            firmwareProgressDialog.open();
            menu.app.startTachographFirmwareUpdate();
        }
    }

    FirmwareProgressDialog {
        id: firmwareProgressDialog
        objectName: "firmwareProgressDialog"
        app: menu.app
        settings: menu.settingsObject
    }

    ProgramUpdateOfferDialog {
        id: ovrantOfferDialog
        objectName: "ovrantOfferDialog"
        app: menu.app
        settings: menu.settingsObject
        onUpdateRequested: {
            ovrantProgressDialog.open();
            menu.app.startOvrantUpdate();
        }
    }

    ProgramUpdateProgressDialog {
        id: ovrantProgressDialog
        objectName: "ovrantProgressDialog"
        app: menu.app
        settings: menu.settingsObject
    }

    ProgramUpdatedDialog {
        id: ovrantUpdatedDialog
        objectName: "ovrantUpdatedDialog"
        app: menu.app
        settings: menu.settingsObject
    }
}
