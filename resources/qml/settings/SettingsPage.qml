import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "SettingsLogic.js" as Logic

// "Настройки программы": the program's settings and the workshop's data in six
// tabs. Every control edits the settings object directly; nothing is stored
// until "Сохранить". "Выйти" discards the edits, the back action keeps them.
PageFrame {
    id: page
    objectName: "settingsPage"
    pageTitle: "Настройки программы"
    contentScrollable: false

    property var controller: app ? app.settings : null
    property string localMessage: ""
    property int currentTab: 0
    readonly property bool compactTabs: Logic.compactTabs(width, uiScale)
    // Captions above their fields when a caption and a field do not fit side
    // by side.
    readonly property bool stackedFields: Logic.stackedFields(width, uiScale)
    readonly property string statusText: controller ? Logic.statusText(controller.lastError, localMessage) : localMessage
    // The page's dialogs, for the tests and the screenshots.
    readonly property alias masterDirectoryDialog: masterDialog
    readonly property alias customerDirectoryDialog: customerDialog
    readonly property alias logViewerDialog: logViewer
    readonly property alias confirmSaveDialog: confirmSaveDialog
    readonly property alias savedDialog: savedDialog
    readonly property alias saveErrorDialog: saveErrorDialog
    readonly property alias clearLogDialog: clearLogDialog
    readonly property alias usbSyncDialog: usbDialog
    readonly property bool statusIsError: controller ? controller.lastError !== "" : false

    // A package job's final text replaces the "…" it began with.
    Connections {
        target: page.controller
        ignoreUnknownSignals: true
        function onSyncJobFinished(message) { page.localMessage = message }
    }

    function has(name) {
        return controller && typeof controller[name] === "function";
    }

    function leaveWithReload() {
        if (controller)
            controller.reload();
        popPage();
    }

    onBackRequested: popPage()
    Component.onCompleted: if (has("refreshSyncPackages")) controller.refreshSyncPackages()

    // A combo over a list bound to one property of the settings object.
    component SettingCombo: AppComboBox {
        id: combo
        property string property_: ""
        property var values: []
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        // Sized for the interface font (the application font alone leaves
        // the box at its old height after a change).
        font.pixelSize: page.uiPixelSize
        Layout.minimumHeight: Math.round(page.uiPixelSize * 1.6)
        model: values
        currentIndex: page.controller ? Logic.choiceIndex(values, page.controller[property_]) : 0
        onActivated: index => page.controller[property_] = values[index]
    }

    component SettingField: TextField {
        property string property_: ""
        property string hint: ""
        Layout.fillWidth: true
        text: page.controller ? page.controller[property_] : ""
        onTextEdited: page.controller[property_] = text
        ToolTip.visible: hovered && hint !== ""
        ToolTip.text: hint
    }

    component SettingCheck: AppCheckBox {
        property string property_: ""
        checked: page.controller ? page.controller[property_] : false
        onToggled: page.controller[property_] = checked
    }

    component FieldLabel: Label {
        Layout.fillWidth: page.stackedFields
        Layout.minimumWidth: 0
        color: Theme.text
        wrapMode: Text.WordWrap
    }

    component Group: GroupBox {
        Layout.fillWidth: true
        label: Label { text: parent.title; color: Theme.text; font.bold: true }
    }

    Column {
        width: parent.width
        height: parent.height
        spacing: 8 * page.uiScale

        TabBar {
            id: tabBar
            objectName: "settingsTabBar"
            visible: !page.compactTabs
            width: parent.width
            currentIndex: page.currentTab
            onCurrentIndexChanged: page.currentTab = currentIndex
            Repeater {
                model: Logic.tabTitles
                TabButton { required property string modelData; text: modelData }
            }
        }
        // Narrow: one row of buttons with their whole titles, scrolled
        // sideways when it is wider than the page.
        Flickable {
            id: compactTabRow
            objectName: "settingsCompactTabs"
            visible: page.compactTabs
            width: parent.width
            height: compactButtons.implicitHeight + (compactTabBar.visible ? compactTabBar.height : 0)
            contentWidth: compactButtons.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                id: compactTabBar
                policy: compactTabRow.contentWidth > compactTabRow.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            // The chosen tab's button is scrolled into view.
            function showCurrent() {
                var button = compactRepeater.itemAt(page.currentTab);
                if (!button || width <= 0)
                    return;
                if (button.x < contentX)
                    contentX = button.x;
                else if (button.x + button.width > contentX + width)
                    contentX = Math.min(contentWidth - width, button.x + button.width - width);
            }
            onWidthChanged: showCurrent()
            Connections {
                target: page
                function onCurrentTabChanged() { compactTabRow.showCurrent(); }
            }
            Row {
                id: compactButtons
                spacing: 4 * page.uiScale
                Repeater {
                    id: compactRepeater
                    model: Logic.tabTitles
                    AppButton {
                        required property string modelData
                        required property int index
                        settings: page.controller
                        compact: true
                        font.bold: page.currentTab === index
                        foregroundColor: page.currentTab === index ? Theme.accent : "transparent"
                        text: modelData
                        onClicked: page.currentTab = index
                    }
                }
            }
        }

        StackLayout {
            id: tabs
            objectName: "settingsTabs"
            width: parent.width
            height: parent.height - y - buttonRow.height - parent.spacing
                    - (statusLine.visible ? statusLine.implicitHeight + parent.spacing : 0)
            currentIndex: page.currentTab

            // "Порты"
            ScrollView {
                contentWidth: availableWidth
                ColumnLayout {
                    id: portsColumn
                    width: parent.width
                    // The three groups' fields start at one x: their captions
                    // share the width of the widest.
                    readonly property real captionWidth: Math.max(calibrationPortCaption.implicitWidth,
                        calibrationBaudCaption.implicitWidth, downloadPortCaption.implicitWidth,
                        downloadMaxCaption.implicitWidth, downloadStartCaption.implicitWidth,
                        usePelrinBox.implicitWidth, pelrinPortCaption.implicitWidth)
                    Group {
                        title: "Калибровка"
                        GridLayout {
                            anchors.fill: parent
                            columns: page.stackedFields ? 1 : 2
                            FieldLabel { id: calibrationPortCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Порт настройки (калибровки):" }
                            SettingCombo { objectName: "calibrationPortCombo"; property_: "calibrationPort"; values: page.controller ? page.controller.ports : [] }
                            FieldLabel { id: calibrationBaudCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Скорость калибровки:" }
                            SettingCombo { property_: "calibrationBaud"; values: Logic.bitRates }
                        }
                    }
                    Group {
                        title: "Выгрузка"
                        GridLayout {
                            anchors.fill: parent
                            columns: page.stackedFields ? 1 : 2
                            FieldLabel { id: downloadPortCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Порт выгрузки данных:" }
                            SettingCombo { property_: "downloadPort"; values: page.controller ? page.controller.ports : [] }
                            FieldLabel { id: downloadMaxCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Максимальная скорость" }
                            SettingCombo { property_: "downloadMaxBaud"; values: Logic.bitRates }
                            FieldLabel { id: downloadStartCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Начальная скорость выгрузки:" }
                            SettingCombo { property_: "downloadStartBaud"; values: Logic.bitRates }
                        }
                    }
                    Group {
                        title: "Пелрина"
                        GridLayout {
                            anchors.fill: parent
                            columns: page.stackedFields ? 1 : 2
                            SettingCheck { id: usePelrinBox; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Использовать Пелрину"; property_: "usePelrin" }
                            AppButton { settings: page.controller; text: "Поиск"; onClicked: page.controller.findPelrin() }
                            FieldLabel { id: pelrinPortCaption; Layout.preferredWidth: page.stackedFields ? -1 : portsColumn.captionWidth; text: "Порт пелрины:" }
                            SettingCombo { property_: "pelrinPort"; values: page.controller ? page.controller.ports : [] }
                        }
                    }
                }
            }

            // "Данные мастерской"
            ScrollView {
                contentWidth: availableWidth
                GridLayout {
                    width: parent.width
                    columns: page.stackedFields ? 1 : 2
                    FieldLabel { text: "Наименование:" }
                    SettingField {
                        objectName: "workshopNameField"
                        property_: "workshopName"
                        maximumLength: 100
                        validator: RegularExpressionValidator { regularExpression: Logic.kWorkshopNameTyping }
                        hint: "До 100 символов: буквы, пробелы и знаки препинания; цифры не допускаются."
                    }
                    FieldLabel { text: "Индекс:" }
                    SettingField {
                        property_: "workshopPost"
                        maximumLength: 6
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        hint: "Почтовый индекс России — ровно 6 цифр."
                    }
                    FieldLabel { text: "Город:" }
                    SettingField {
                        property_: "workshopCity"
                        maximumLength: 100
                        validator: RegularExpressionValidator { regularExpression: Logic.kWorkshopAddressTyping }
                        hint: "До 100 символов: буквы, цифры, пробелы и знаки адреса."
                    }
                    FieldLabel { text: "Улица:" }
                    SettingField {
                        property_: "workshopStreet"
                        maximumLength: 150
                        validator: RegularExpressionValidator { regularExpression: Logic.kWorkshopAddressTyping }
                        hint: "Улица, дом и корпус: до 150 символов; цифры разрешены."
                    }
                    FieldLabel { text: "Телефон:" }
                    SettingField {
                        property_: "workshopPhone"
                        maximumLength: 32
                        validator: RegularExpressionValidator { regularExpression: /[0-9+() .\-]*/ }
                        hint: "Российский номер: 10 цифр без кода страны или 11 с кодом 7/8. Можно использовать +, пробелы, скобки, точку и дефис. Пример: +7 (495) 123-45-67."
                    }
                    FieldLabel { text: "Допуск РФ №:" }
                    SettingField {
                        property_: "workshopMark"
                        maximumLength: 5
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        hint: "Номер допуска / клеймо: от 1 до 5 цифр."
                    }
                    Flow {
                        Layout.columnSpan: page.stackedFields ? 1 : 2
                        Layout.fillWidth: true
                        spacing: 6 * page.uiScale
                        AppButton { objectName: "openMastersButton"; width: Math.min(implicitWidth, parent.width); settings: page.controller; text: "Управление мастерами"; onClicked: masterDialog.open() }
                        AppButton { objectName: "openCustomersButton"; width: Math.min(implicitWidth, parent.width); settings: page.controller; text: "Управление клиентами"; onClicked: customerDialog.open() }
                    }
                }
            }

            // "Карточки"
            GridLayout {
                Layout.minimumWidth: 0
                columns: page.stackedFields ? 1 : 2
                FieldLabel { text: "Список картридеров:"; Layout.alignment: Qt.AlignTop }
                SettingCombo { Layout.alignment: Qt.AlignTop; property_: "cardReader"; values: page.controller ? page.controller.readers : [] }
                Item { Layout.fillHeight: true }
            }

            // "Принтеры"
            GridLayout {
                Layout.minimumWidth: 0
                columns: page.stackedFields ? 1 : 2
                FieldLabel { text: "Принтер для сертификата:" }
                SettingCombo { property_: "printerAct"; values: page.controller ? page.controller.printers : [] }
                FieldLabel { text: "Принтер для наклейки:" }
                SettingCombo { property_: "printerLabel"; values: page.controller ? page.controller.printers : [] }
                Item { Layout.fillHeight: true }
            }

            // "Внешний вид"
            GridLayout {
                Layout.minimumWidth: 0
                columns: page.stackedFields ? 1 : 2
                FieldLabel { text: "Оформление ПО:" }
                AppComboBox {
                    objectName: "themeCombo"
                    Layout.fillWidth: true
                    font.pixelSize: page.uiPixelSize
                    Layout.minimumHeight: Math.round(page.uiPixelSize * 1.6)
                    model: ["Светлая", "Тёмная"]
                    currentIndex: page.controller && page.controller.theme === "Dark" ? 1 : 0
                    onActivated: index => page.controller.theme = index === 1 ? "Dark" : "Light"
                }
                Item { Layout.fillHeight: true }
            }

            // "Программа"
            ScrollView {
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6 * page.uiScale
                        SettingCheck { width: Math.min(implicitWidth, parent.width); text: "Записывать протокол"; property_: "logEnabled" }
                        AppButton { objectName: "openLogViewerButton"; width: Math.min(implicitWidth, parent.width); settings: page.controller; text: "Просмотр логов"; onClicked: logViewer.open() }
                    }
                    AppButton { objectName: "clearLogButton"; settings: page.controller; text: "Очистить лог"; Layout.fillWidth: true; Layout.maximumWidth: implicitWidth; onClicked: clearLogDialog.open() }
                    Label { text: "Синхронизация данных"; font.bold: true; Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Настройки, справочники, история калибровок, сертификаты, DDD и загруженные файлы"
                        color: Theme.secondaryText
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6 * page.uiScale
                        AppButton {
                            width: Math.min(implicitWidth, parent.width)
                            settings: page.controller
                            text: "Создать пакет синхронизации"
                            enabled: page.has("createSyncPackage")
                            onClicked: if (page.controller.createSyncPackage()) page.localMessage = page.controller.syncStatus
                        }
                        AppButton {
                            width: Math.min(implicitWidth, parent.width)
                            settings: page.controller
                            text: "Импортировать пакет"
                            enabled: page.has("selectAndImportSyncPackage")
                            onClicked: if (page.controller.selectAndImportSyncPackage()) page.localMessage = page.controller.syncStatus
                        }
                        AppButton {
                            width: Math.min(implicitWidth, parent.width)
                            settings: page.controller
                            text: "Открыть папку пакетов"
                            enabled: page.has("shareSyncPackage")
                            onClicked: page.controller.shareSyncPackage("")
                        }
                    }
                    Label { text: "Синхронизация телефона и ПК по MTP"; font.bold: true; Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.text }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Подключите разблокированный телефон кабелем USB, выберите на нём режим «Передача файлов (MTP)» и запустите синхронизацию на ПК и телефоне."
                        color: Theme.secondaryText
                    }
                    AppButton {
                        objectName: "startUsbSyncButton"
                        settings: page.controller
                        text: "Синхронизировать через MTP"; Layout.fillWidth: true; Layout.maximumWidth: implicitWidth
                        enabled: page.has("startUsbSync") && !page.controller.usbSyncActive
                        onClicked: if (page.controller.startUsbSync()) usbDialog.open()
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: page.controller ? page.controller.syncStatus : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.secondaryText
                    }
                    SettingCheck { text: "Сканировать порты при старте ПО"; property_: "scanPorts" }
                    SettingCheck { text: "Открывать окна на полный экран"; property_: "fullScreen" }
                    RowLayout {
                        FieldLabel { text: "Размер шрифта:" }
                        SpinBox {
                            objectName: "fontSizeSpin"
                            from: 8
                            to: 30
                            value: page.controller ? page.controller.fontSize : 12
                            onValueModified: page.controller.fontSize = value
                        }
                    }
                    AppButton {
                        settings: page.controller
                        text: "Открыть инструкцию (PDF)"; Layout.fillWidth: true; Layout.maximumWidth: implicitWidth
                        onClicked: if (page.app) page.app.openUserGuide()
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Инструкцию также можно открыть в любой момент нажатием клавиши F1."
                        color: Theme.secondaryText
                    }
                }
            }
        }

        Label {
            id: statusLine
            objectName: "settingsStatusLine"
            width: parent.width
            visible: page.statusText !== ""
            text: page.statusText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: page.statusIsError ? Theme.error : "grey"
        }

        RowLayout {
            id: buttonRow
            width: parent.width
            Item { Layout.fillWidth: true }
            // The two buttons of the footer share one size.
            AppButton {
                id: saveButton
                objectName: "saveSettingsButton"
                settings: page.controller
                Layout.preferredWidth: Math.max(saveButton.implicitWidth, exitButton.implicitWidth)
                Layout.maximumWidth: Layout.preferredWidth
                Layout.fillWidth: true
                Layout.fillHeight: true
                sharedPixelSize: Math.min(saveButton.fitPixelSize, exitButton.fitPixelSize)
                text: "Сохранить"
                onClicked: confirmSaveDialog.open()
            }
            AppButton {
                id: exitButton
                objectName: "exitSettingsButton"
                settings: page.controller
                Layout.preferredWidth: Math.max(saveButton.implicitWidth, exitButton.implicitWidth)
                Layout.maximumWidth: Layout.preferredWidth
                Layout.fillWidth: true
                Layout.fillHeight: true
                sharedPixelSize: Math.min(saveButton.fitPixelSize, exitButton.fitPixelSize)
                text: "Выйти"
                onClicked: page.leaveWithReload()
            }
        }
    }

    MasterDirectoryDialog { id: masterDialog; objectName: "masterDirectoryDialog"; controller: page.controller }
    CustomerDirectoryDialog { id: customerDialog; objectName: "customerDirectoryDialog"; controller: page.controller }
    LogViewerDialog { id: logViewer; objectName: "logViewerDialog"; controller: page.controller }

    AppDialog {
        id: confirmSaveDialog
        objectName: "confirmSaveDialog"
        settings: page.controller
        title: "Изменения в конфигурации"
        DialogText { text: "Сохранить изменения?\nОформление применяется сразу, а после сохранения сохранится для следующего запуска." }
        footer: YesNoButtons { settings: page.controller }
        onAccepted: {
            if (page.controller.save())
                savedDialog.open();
            else
                saveErrorDialog.open();
        }
    }

    AppDialog {
        id: savedDialog
        objectName: "savedDialog"
        settings: page.controller
        title: "Настройки сохранены"
        DialogText { text: "Данные мастерской и настройки успешно сохранены." }
        footer: OkButton { settings: page.controller }
        onAccepted: page.popPage()
    }

    AppDialog {
        id: saveErrorDialog
        objectName: "saveErrorDialog"
        settings: page.controller
        title: "Ошибка сохранения"
        DialogText {
            text: Logic.saveErrorText(page.controller ? page.controller.lastError : "")
            textFormat: Text.PlainText
            color: Theme.error
        }
        footer: OkButton { settings: page.controller }
    }

    AppDialog {
        id: clearLogDialog
        objectName: "clearLogDialog"
        settings: page.controller
        title: "Очистка журнала"
        DialogText { text: "Удалить все файлы журнала и записи ротации?" }
        footer: YesNoButtons { settings: page.controller }
        onAccepted: {
            if (page.controller.clearLogFiles()) {
                page.localMessage = "Журнал очищен.";
                logViewer.files = page.controller.logFiles();
            }
        }
    }

    // The session's state, and the question whether the phone that joined
    // may synchronise: nothing of the phone is taken before it is answered.
    AppDialog {
        id: usbDialog
        objectName: "usbSyncDialog"
        settings: page.controller
        title: "Синхронизация через MTP"
        closePolicy: Popup.NoAutoClose
        DialogText {
            text: page.controller ? page.controller.usbSyncStatus : ""
            textFormat: Text.PlainText
        }
        ProgressBar {
            objectName: "usbSyncProgressBar"
            width: parent.width
            from: 0
            to: 100
            value: page.controller ? page.controller.usbSyncProgress : 0
            indeterminate: page.controller ? Logic.usbProgressIndeterminate(page.controller.usbSyncActive, page.controller.usbSyncProgress) : false
        }
        DialogText {
            objectName: "usbSyncPeerQuestion"
            visible: page.controller ? page.controller.usbSyncPeerPending : false
            text: page.controller ? page.controller.usbSyncPeer : ""
            textFormat: Text.PlainText
            font.bold: true
        }
        footer: DialogButtons {
            settings: page.controller
            AppButton {
                objectName: "usbSyncAllowButton"
                settings: page.controller
                visible: page.controller ? page.controller.usbSyncPeerPending : false
                text: "Разрешить"
                onClicked: page.controller.confirmUsbSyncPeer(true)
            }
            AppButton {
                objectName: "usbSyncRefuseButton"
                settings: page.controller
                visible: page.controller ? page.controller.usbSyncPeerPending : false
                text: "Отклонить"
                onClicked: page.controller.confirmUsbSyncPeer(false)
            }
            AppButton {
                settings: page.controller
                text: page.controller && page.controller.usbSyncActive ? "Отменить" : "Закрыть"
                onClicked: {
                    if (page.controller.usbSyncActive) {
                        if (page.has("cancelUsbSync"))
                            page.controller.cancelUsbSync();
                    } else {
                        usbDialog.close();
                    }
                }
            }
        }
    }
}
