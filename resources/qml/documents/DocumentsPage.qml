import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "../components/ComponentLogic.js" as ComponentLogic
import "DocumentsLogic.js" as Logic

// The documents page: the list of tachographs calibrated successfully, the
// order data of the selected one, and its certificate or sticker.
PageFrame {
    id: page
    objectName: "documentsPage"
    pageTitle: "Документы"

    readonly property var controller: app ? app.documents : null
    readonly property var settingsController: app ? app.settings : null
    property string masterError: ""
    property string customerError: ""
    readonly property bool portraitAndroid: false
    readonly property bool landscapeAndroid: false
    readonly property bool narrowLayout: width < 900 * uiScale
    property int activeTabIndex: 0
    property bool applyingDefaults: false

    contentScrollable: activeTabIndex === 1
    footerComponent: footerBar

    onBackRequested: popPage()

    function selectedValue(key) {
        return Logic.selectedValue(controller ? controller.selected : null, key);
    }

    function showTab(index) {
        if (index === 1 && !(controller && controller.hasSelection))
            return;
        activeTabIndex = index;
    }

    // Fills in the first master and the directory's customer; the updates are
    // computed at once and applied without coming back in here.
    function applyDefaultParties() {
        if (applyingDefaults || !controller || !settingsController)
            return;
        applyingDefaults = true;
        var updates = Logic.defaultPartyUpdates(controller.selected, settingsController.masters,
                                                settingsController.customers);
        for (var i = 0; i < updates.length; ++i)
            controller.applyDefaultValue(updates[i].key, updates[i].value);
        applyingDefaults = false;
    }

    function search() {
        searchTimer.stop();
        if (controller)
            controller.refresh(registrationField.text, customerField.text);
    }

    function clearSearch() {
        searchTimer.stop();
        registrationField.text = "";
        customerField.text = "";
        searchTimer.stop();
        if (controller)
            controller.refresh();
    }

    // A click (or a double click, which also opens the documents tab) on a
    // journal row; another row while something was typed asks first.
    function clickRecord(id, openTab) {
        if (!controller)
            return;
        var step = Logic.rowClickStep(controller.hasSelection ? controller.selected.Id : "", id,
                                      controller.hasEdits);
        if (step === "ask") {
            discardDialog.pendingId = id;
            discardDialog.pendingOpenTab = openTab;
            discardDialog.open();
            return;
        }
        if (step === "select")
            controller.select(id);
        if (openTab)
            showTab(1);
    }

    function makeDocument(sticker) {
        if (!controller)
            return;
        var made = sticker ? controller.createSticker() : controller.createCertificate();
        if (made)
            previewDialog.openPreview(controller.previewSource, controller.previewTitle);
    }

    // The directories' add operations of the settings object; without them
    // an addition fails with the dialog's own text.
    function canAdd(operation) {
        return settingsController !== null && typeof settingsController[operation] === "function";
    }

    function askRemove() {
        if (controller && controller.hasSelection)
            removeDialog.open();
    }

    Component.onCompleted: {
        if (controller)
            controller.refresh();
        Qt.callLater(applyDefaultParties);
    }

    Connections {
        target: page.controller
        function onSelectedChanged() {
            if (!page.controller.hasSelection && page.activeTabIndex === 1)
                page.activeTabIndex = 0;
            page.applyDefaultParties();
        }
    }

    Connections {
        target: page.settingsController
        function onMastersChanged() { page.applyDefaultParties(); }
        function onCustomersChanged() { page.applyDefaultParties(); }
    }

    Timer {
        id: searchTimer
        objectName: "searchTimer"
        interval: 200
        repeat: false
        onTriggered: page.search()
    }

    // Tabs.
    TabBar {
        id: tabs
        objectName: "documentsTabs"
        visible: !page.narrowLayout
        width: parent.width
        currentIndex: page.activeTabIndex
        TabButton {
            text: "Перечень настроенных тахографов"
            onClicked: page.showTab(0)
        }
        TabButton {
            objectName: "documentsTabButton"
            text: "Отчетная документация"
            enabled: page.controller ? page.controller.hasSelection : false
            onClicked: page.showTab(1)
        }
        onCurrentIndexChanged: if (currentIndex !== page.activeTabIndex) currentIndex = page.activeTabIndex
    }
    // The two tab buttons side by side, one under the other when they do not
    // fit.
    Flow {
        visible: page.narrowLayout
        width: parent.width
        spacing: 8 * page.uiScale
        AppButton {
            width: Math.min(implicitWidth, parent.width)
            settings: page.settingsController
            text: "Тахографы"
            highlighted: page.activeTabIndex === 0
            onClicked: page.showTab(0)
        }
        AppButton {
            width: Math.min(implicitWidth, parent.width)
            settings: page.settingsController
            text: "Отчетная документация"
            enabled: page.controller ? page.controller.hasSelection : false
            highlighted: page.activeTabIndex === 1
            onClicked: page.showTab(1)
        }
    }

    // List tab.
    Column {
        id: listTab
        visible: page.activeTabIndex === 0
        width: parent.width
        height: visible ? parent.height - (page.narrowLayout ? 60 * page.uiScale : tabs.height)
                          - parent.spacing : 0
        spacing: 8 * page.uiScale

        // One row while it fits; on a narrow page one caption and its field a
        // row, the buttons below them.
        GridLayout {
            id: searchRow
            width: parent.width
            columns: width >= 900 * page.uiScale ? 6 : (width >= 480 * page.uiScale ? 2 : 1)
            columnSpacing: 8 * page.uiScale
            rowSpacing: 6 * page.uiScale
            Label {
                text: "Поиск по гос.\nномеру:"
                color: Theme.text
                Layout.fillWidth: searchRow.columns === 1
                wrapMode: Text.WordWrap
            }
            TextField {
                id: registrationField
                objectName: "registrationSearch"
                Layout.preferredWidth: 170 * page.uiScale
                Layout.fillWidth: searchRow.columns <= 2
                maximumLength: 13
                ToolTip.visible: hovered
                ToolTip.text: "Поиск по государственному номеру, до 13 символов."
                onTextEdited: searchTimer.restart()
                onAccepted: page.search()
            }
            Label {
                text: "Поиск по клиенту:"
                color: Theme.text
                Layout.fillWidth: searchRow.columns === 1
                wrapMode: Text.WordWrap
            }
            TextField {
                id: customerField
                objectName: "customerSearch"
                Layout.fillWidth: true
                maximumLength: 300
                ToolTip.visible: hovered
                ToolTip.text: "Поиск по наименованию клиента, до 300 символов."
                onTextEdited: searchTimer.restart()
                onAccepted: page.search()
            }
            AppButton { settings: page.settingsController; text: "Поиск"; onClicked: page.search() }
            AppButton {
                objectName: "clearSearchButton"
                settings: page.settingsController
                text: "Очистить"
                onClicked: page.clearSearch()
            }
        }

        Row {
            id: headerRow
            width: parent.width
            Repeater {
                model: Logic.columnTitles(page.narrowLayout)
                Rectangle {
                    width: headerRow.width / 6
                    height: 44 * page.uiScale
                    color: Theme.surfaceAlt
                    border.color: Theme.border
                    Label {
                        anchors.fill: parent
                        anchors.margins: 2
                        text: modelData
                        font.bold: true
                        color: Theme.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        // Smaller before it is cut; the whole title on hover.
                        fontSizeMode: Text.Fit
                        minimumPixelSize: Math.max(10, Math.round(page.uiPixelSize * 0.6))
                        elide: Text.ElideRight
                        ToolTip.text: truncated ? modelData.replace("\n", " ") : ""
                        ToolTip.visible: truncated && headerHover.hovered
                        HoverHandler { id: headerHover }
                    }
                }
            }
        }

        ListView {
            id: recordList
            objectName: "recordList"
            width: parent.width
            height: Math.max(60, listTab.height - searchRow.height - headerRow.height - 2 * listTab.spacing)
            clip: true
            model: page.controller ? page.controller.records : []
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: rowItem
                required property var modelData
                required property int index
                readonly property bool current: page.controller && page.controller.hasSelection
                                                && String(page.controller.selected.Id) === String(modelData.id)
                width: recordList.width
                height: 34 * page.uiScale
                color: current ? Theme.selection : (index % 2 === 0 ? Theme.surface : Theme.surfaceAlt)
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: Logic.kColumnKeys
                        Label {
                            width: rowItem.width / 6
                            height: rowItem.height
                            leftPadding: 4
                            rightPadding: 4
                            text: Logic.textOf(rowItem.modelData[modelData])
                            textFormat: Text.PlainText
                            color: Theme.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.clickRecord(rowItem.modelData.id, false)
                    onDoubleClicked: page.clickRecord(rowItem.modelData.id, true)
                }
            }
        }
    }

    // Documents tab.
    component FieldLabel: Label {
        color: Theme.text
        Layout.preferredWidth: 170 * page.uiScale
    }
    component EditField: TextField {
        property string key: ""
        property string emptyText: ""
        property string tip: ""
        Layout.fillWidth: true
        // An empty value shows the default text; emptying the field stores an
        // empty value (the document then carries none), leaving it as shown
        // stores nothing.
        function shownText() {
            return page.selectedValue(key) !== "" ? page.selectedValue(key) : emptyText;
        }
        text: shownText()
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        onEditingFinished: {
            if (page.controller && text !== shownText())
                page.controller.updateSelectedValue(key, text);
            text = Qt.binding(shownText);
        }
    }
    component ReadField: TextField {
        property string key: ""
        Layout.fillWidth: true
        readOnly: true
        color: Theme.secondaryText
        text: page.selectedValue(key)
    }
    component FieldGroup: GroupBox {
        width: parent ? parent.width : 0
        default property alias fields: grid.data
        GridLayout {
            id: grid
            width: parent.width
            columns: 2
            columnSpacing: 10 * page.uiScale
            rowSpacing: 6 * page.uiScale
        }
    }

    Column {
        id: documentsTab
        objectName: "documentsTab"
        visible: page.activeTabIndex === 1
        width: parent.width
        spacing: 10 * page.uiScale

        FieldGroup {
            title: "Заказ"
            FieldLabel { text: "№ заказа:" }
            EditField { key: "OrderNumber"; maximumLength: 32; tip: "Номер заказа, до 32 символов." }
            FieldLabel { text: "Дата:" }
            ReadField { key: "RecordDateTime" }
            FieldLabel { text: "Ответственный:" }
            EditField { key: "OrderResponsible"; maximumLength: 200; tip: "Ответственный за заказ, до 200 символов." }
            FieldLabel { text: "Мастер:" }
            RowLayout {
                Layout.fillWidth: true
                AppComboBox {
                    id: masterBox
                    objectName: "masterBox"
                    Layout.fillWidth: true
                    model: page.settingsController ? page.settingsController.masters : []
                    textRole: "fullName"
                    currentIndex: Logic.masterIndex(page.settingsController ? page.settingsController.masters : [],
                                                    page.selectedValue("OrderMaster"))
                    onActivated: function (index) {
                        page.controller.updateSelectedValue("OrderMaster", Logic.textOf(model[index].fullName));
                    }
                }
                AppButton { settings: page.settingsController; text: "Добавить"; onClicked: addMasterDialog.open() }
            }
        }

        FieldGroup {
            title: "Клиент"
            FieldLabel { text: "Имя:" }
            RowLayout {
                Layout.fillWidth: true
                AppComboBox {
                    id: customerBox
                    objectName: "customerBox"
                    Layout.fillWidth: true
                    model: page.settingsController ? page.settingsController.customers : []
                    textRole: "name"
                    currentIndex: Logic.customerIndex(page.settingsController ? page.settingsController.customers : [],
                                                      page.selectedValue("CustomerName"))
                    onActivated: function (index) {
                        var customer = model[index];
                        page.controller.updateSelectedValue("CustomerName", Logic.textOf(customer.name));
                        page.controller.updateSelectedValue("CustomerAddress", Logic.textOf(customer.address));
                        page.controller.updateSelectedValue("CustomerPhone", Logic.textOf(customer.phone));
                    }
                }
                AppButton { settings: page.settingsController; text: "Добавить"; onClicked: addCustomerDialog.open() }
            }
            FieldLabel { text: "Адрес:" }
            ReadField { key: "CustomerAddress" }
            FieldLabel { text: "Телефон:" }
            ReadField { key: "CustomerPhone" }
        }

        FieldGroup {
            title: "Транспортное средство"
            FieldLabel { text: "Марка:" }
            EditField { key: "VehicleMark"; maximumLength: 100; tip: "Марка транспортного средства, до 100 символов." }
            FieldLabel { text: "Модель:" }
            EditField { key: "VehicleModel"; maximumLength: 100; tip: "Модель транспортного средства, до 100 символов." }
            FieldLabel { text: "VIN:" }
            EditField { key: "VehicleIdentificationNumber"; maximumLength: 17; tip: "VIN: ровно 17 символов, пример WVWZZZ1JZXW000001." }
            FieldLabel { text: "Рег. номер:" }
            EditField { key: "VehicleRegistrationNumber"; maximumLength: 13; tip: "Регистрационный номер: до 13 символов, пример А123ВС777." }
            FieldLabel { text: "Маркировка шин:" }
            EditField { key: "TyreSize"; maximumLength: 15; tip: "Маркировка шины: до 15 символов, пример 230/65 R15." }
            FieldLabel { text: "Одометр, км:" }
            EditField { key: "HighResOdometer"; maximumLength: 14; tip: "Одометр: неотрицательное число до 14 символов." }
        }

        FieldGroup {
            title: "Тахограф"
            FieldLabel { text: "Производитель:" }
            EditField { key: "VuManufacturerName"; maximumLength: 100; tip: "Производитель тахографа, до 100 символов." }
            FieldLabel { text: "Модель:" }
            EditField { key: "VuPartNumber"; maximumLength: 100; tip: "Модель или тип тахографа, до 100 символов." }
            FieldLabel { text: "Сер. номер:" }
            ReadField { key: "VuSerialNumber" }
            FieldLabel { text: "Произведён:" }
            ReadField { key: "VuManufacturingDate" }
            FieldLabel { text: "СКЗИ:" }
            EditField { key: "SkziNumber"; maximumLength: 32; tip: "Номер СКЗИ, до 32 символов." }
        }

        FieldGroup {
            title: "Данные настройки тахографа"
            FieldLabel { text: "W:" }
            EditField { key: "WVehicleCharacteristicConstant"; maximumLength: 5; tip: "W: целое число до 5 цифр." }
            FieldLabel { text: "K:" }
            EditField { key: "KConstantOfRecordingEquipment"; maximumLength: 5; tip: "K: целое число от 1000 до 64255." }
            FieldLabel { text: "L:" }
            EditField { key: "LTyreCircumference"; maximumLength: 4; tip: "L: длина окружности шины, до 4 цифр." }
            FieldLabel { text: "Следующая настройка:" }
            EditField { key: "NextCalibrationDate"; maximumLength: 10; tip: "Дата следующей настройки: формат ДД.ММ.ГГГГ." }
        }

        FieldGroup {
            title: "Результат"
            FieldLabel { text: "Установочная таблица:" }
            EditField {
                objectName: "setupTableField"
                key: "SetupTable"
                emptyText: Logic.kDefaultSetupTable
                maximumLength: 100
                tip: "Описание установочной таблицы, до 100 символов."
            }
            FieldLabel { text: "Манипуляции:" }
            AppComboBox {
                objectName: "manipulationBox"
                model: ["Нет", "Да"]
                currentIndex: Logic.yesNoIndex(page.selectedValue("Manipulation"))
                onActivated: function (index) { page.controller.updateSelectedValue("Manipulation", model[index]); }
            }
            FieldLabel { text: "Инспекции:" }
            AppComboBox {
                objectName: "inspectionBox"
                model: ["Нет", "Да"]
                currentIndex: Logic.yesNoIndex(page.selectedValue("Inspection"))
                onActivated: function (index) { page.controller.updateSelectedValue("Inspection", model[index]); }
            }
            FieldLabel { text: "Примечания:" }
            EditField {
                key: "Note"
                emptyText: Logic.kDefaultNote
                maximumLength: 500
                tip: "Примечание к документу, до 500 символов."
            }
        }
    }

    Component {
        id: footerBar
        Column {
            spacing: 4 * page.uiScale
            Flow {
                id: footerFlow
                width: parent.width
                spacing: 8 * page.uiScale
                layoutDirection: Qt.RightToLeft
                // One size for every button of the footer.
                readonly property real buttonWidth: ComponentLogic.sharedButtonWidth(children, width, spacing)
                readonly property real buttonHeight: ComponentLogic.sharedButtonHeight(children)
                readonly property int labelPixelSize: ComponentLogic.sharedLabelSize(children)
                // The list tab's buttons.
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    visible: page.activeTabIndex === 0
                    settings: page.settingsController
                    text: "Выход"
                    onClicked: page.popPage()
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    objectName: "removeButton"
                    visible: page.activeTabIndex === 0
                    enabled: page.controller ? page.controller.hasSelection : false
                    settings: page.settingsController
                    text: "Удалить"
                    onClicked: page.askRemove()
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    visible: page.activeTabIndex === 0
                    settings: page.settingsController
                    text: "Наклейки"
                    onClicked: page.controller.openDataFolder("Наклейки")
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    visible: page.activeTabIndex === 0
                    settings: page.settingsController
                    text: "Сертификаты"
                    onClicked: page.controller.openDataFolder("Сертификаты")
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    objectName: "openButton"
                    visible: page.activeTabIndex === 0
                    settings: page.settingsController
                    text: "Открыть"
                    onClicked: page.showTab(1)
                }
                // The documents tab's buttons.
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    visible: page.activeTabIndex === 1
                    settings: page.settingsController
                    text: "Выход"
                    onClicked: page.popPage()
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    visible: page.activeTabIndex === 1
                    settings: page.settingsController
                    text: "Очистить"
                    onClicked: {
                        page.controller.clearSelection();
                        page.activeTabIndex = 0;
                    }
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    objectName: "stickerButton"
                    visible: page.activeTabIndex === 1
                    settings: page.settingsController
                    text: "Наклейка"
                    onClicked: page.makeDocument(true)
                }
                AppButton {
                    width: footerFlow.buttonWidth
                    height: footerFlow.buttonHeight
                    sharedPixelSize: footerFlow.labelPixelSize
                    objectName: "certificateButton"
                    visible: page.activeTabIndex === 1
                    settings: page.settingsController
                    text: "Сертификат"
                    onClicked: page.makeDocument(false)
                }
            }
            Label {
                objectName: "documentsStatus"
                visible: page.activeTabIndex === 1
                width: parent.width
                elide: Text.ElideRight
                text: page.controller ? (page.controller.lastError !== "" ? page.controller.lastError
                                                                         : page.controller.statusText) : ""
                textFormat: Text.PlainText
                color: page.controller && page.controller.lastError !== "" ? Theme.error : Theme.secondaryText
            }
        }
    }

    DocumentPreviewDialog {
        id: previewDialog
        controller: page.controller
        settingsObject: page.settingsController
    }

    AppDialog {
        id: discardDialog
        objectName: "discardOrderDialog"
        property var pendingId: 0
        property bool pendingOpenTab: false
        settings: page.settingsController
        title: "Документы"
        DialogText { text: "Отменить введённые данные заказа?" }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton {
                objectName: "confirmDiscard"
                settings: page.settingsController
                text: "Да"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            AppButton {
                settings: page.settingsController
                text: "Нет"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            page.controller.select(pendingId);
            if (pendingOpenTab)
                page.showTab(1);
        }
    }

    AppDialog {
        id: removeDialog
        objectName: "removeDialog"
        settings: page.settingsController
        title: "Удаление записи"
        DialogText {
            text: "Удалить запись калибровки №%1 (%2)? Это действие нельзя отменить."
                  .arg(page.selectedValue("OrderNumber")).arg(page.selectedValue("VuSerialNumber"))
        }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton {
                settings: page.settingsController
                text: "Отмена"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AppButton {
                objectName: "confirmRemove"
                settings: page.settingsController
                text: "Удалить"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: page.controller.removeSelected()
    }

    AppDialog {
        id: addMasterDialog
        objectName: "addMasterDialog"
        settings: page.settingsController
        title: "Добавить мастера"
        Label { text: "ФИО мастера:"; color: Theme.text }
        TextField {
            id: masterNameField
            objectName: "masterNameField"
            width: parent.width
            maximumLength: 200
            ToolTip.visible: hovered
            ToolTip.text: "Фамилия, имя и отчество мастера, до 200 символов."
            onAccepted: addMasterDialog.accept()
        }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton { settings: page.settingsController; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            AppButton { settings: page.settingsController; text: "Отмена"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: {
            var name = masterNameField.text.trim();
            masterNameField.text = "";
            if (name === "") {
                page.masterError = "Введите ФИО мастера.";
                masterErrorDialog.open();
            } else if (page.canAdd("addMaster") && page.settingsController.addMaster(name)) {
                page.controller.updateSelectedValue("OrderMaster", name);
            } else {
                page.masterError = page.settingsController && page.settingsController.lastError !== "" ? page.settingsController.lastError
                                                                            : "Не удалось добавить мастера.";
                masterErrorDialog.open();
            }
        }
        onRejected: masterNameField.text = ""
    }

    AppDialog {
        id: masterErrorDialog
        objectName: "masterErrorDialog"
        settings: page.settingsController
        title: "Мастер"
        DialogText { text: page.masterError; color: Theme.error }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton { settings: page.settingsController; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    AppDialog {
        id: addCustomerDialog
        objectName: "addCustomerDialog"
        settings: page.settingsController
        title: "Добавить клиента"
        Label { text: "Наименование клиента:"; color: Theme.text }
        TextField {
            id: customerNameField
            objectName: "customerNameField"
            width: parent.width
            maximumLength: 200
            ToolTip.visible: hovered
            ToolTip.text: "Наименование клиента, до 200 символов."
        }
        Label { text: "Адрес:"; color: Theme.text }
        TextField {
            id: customerAddressField
            width: parent.width
            maximumLength: 300
            ToolTip.visible: hovered
            ToolTip.text: "Адрес клиента, до 300 символов."
        }
        Label { text: "Телефон:"; color: Theme.text }
        TextField {
            id: customerPhoneField
            width: parent.width
            maximumLength: 32
            ToolTip.visible: hovered
            ToolTip.text: "Телефон клиента, до 32 символов."
        }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton { settings: page.settingsController; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            AppButton { settings: page.settingsController; text: "Отмена"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        function clearFields() {
            customerNameField.text = "";
            customerAddressField.text = "";
            customerPhoneField.text = "";
        }
        onAccepted: {
            var name = customerNameField.text.trim();
            var address = customerAddressField.text.trim();
            var phone = customerPhoneField.text.trim();
            clearFields();
            if (name === "") {
                page.customerError = "Введите наименование клиента.";
                customerErrorDialog.open();
            } else if (page.canAdd("addCustomer") && page.settingsController.addCustomer(name, address, phone)) {
                page.controller.updateSelectedValue("CustomerName", name);
                page.controller.updateSelectedValue("CustomerAddress", address);
                page.controller.updateSelectedValue("CustomerPhone", phone);
            } else {
                page.customerError = page.settingsController && page.settingsController.lastError !== "" ? page.settingsController.lastError
                                                                              : "Не удалось добавить клиента.";
                customerErrorDialog.open();
            }
        }
        onRejected: clearFields()
    }

    AppDialog {
        id: customerErrorDialog
        objectName: "customerErrorDialog"
        settings: page.settingsController
        title: "Клиент"
        DialogText { text: page.customerError; color: Theme.error }
        footer: DialogButtons {
            settings: page.settingsController
            AppButton { settings: page.settingsController; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
}
