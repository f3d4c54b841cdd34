import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "VehicleLogic.js" as Logic

// The dialogs of the vehicle configuration profiles on the calibration page:
// saving the form as a profile, the profile editor, a profile's details (to
// look at, or to compare before it is applied from the model box) and the
// removal confirmation. This item draws nothing itself; the page calls its
// functions and handles its signals.
Item {
    id: root
    objectName: "vehicleConfigurationDialog"
    visible: false

    property var controller: null
    property var settings: null
    property var previewFields: []
    property var profiles: []
    property var selectedConfiguration: ({})
    property int deleteId: 0
    property string deleteLabel: ""
    property bool applyMode: false

    // The desktop's tables have a header row and alternating rows; Android's
    // are plain rows.
    readonly property bool desktopTables: Qt.platform.os !== "android"

    // For the page's tests.
    readonly property alias saveDialog: saveDialog
    readonly property alias managerDialog: managerDialog
    readonly property alias detailsDialog: detailsDialog
    readonly property alias deleteDialog: deleteDialog
    property alias saveManufacturer: manufacturerField.text
    property alias saveModel: modelField.text
    readonly property alias saveErrorText: saveError.text
    readonly property alias saveButtonText: saveButton.text
    readonly property alias saveButtonEnabled: saveButton.enabled
    readonly property alias detailRows: detailsList.model
    readonly property string deleteText: Logic.deleteQuestion(deleteLabel)

    signal editRequested(string manufacturer, string model)
    signal applyRequested(int profileId)
    signal applyCanceled()

    readonly property bool pairExists: controller
                                       ? controller.vehicleConfigurationExists(manufacturerField.text,
                                                                               modelField.text)
                                       : false
    readonly property bool formReady: controller ? controller.readCompleted && !controller.busy : false

    function openSave(manufacturer, model) {
        manufacturerField.text = Logic.nameField(manufacturer);
        modelField.text = Logic.nameField(model);
        saveError.text = "";
        previewFields = controller ? controller.currentConfigurationParameters() : [];
        saveDialog.open();
    }

    function openManager() {
        profiles = controller ? controller.vehicleConfigurations() : [];
        managerDialog.open();
    }

    function openApply(configuration) {
        selectedConfiguration = configuration || {};
        applyMode = true;
        detailsDialog.open();
    }

    function save() {
        if (!controller)
            return;
        if (controller.saveVehicleConfiguration(manufacturerField.text, modelField.text)) {
            profiles = controller.vehicleConfigurations();
            saveDialog.close();
        } else {
            saveError.text = controller.statusText;
        }
    }

    function view(record) {
        selectedConfiguration = record || {};
        applyMode = false;
        detailsDialog.open();
    }

    // "Изменить в форме": the profile goes into the form without a comparison.
    function edit(record) {
        if (!controller || !record || !controller.applyVehicleConfiguration(Number(record.id)))
            return;
        managerDialog.close();
        editRequested(String(record.manufacturer), String(record.model));
    }

    function askDelete(record) {
        deleteId = Number(record.id);
        deleteLabel = Logic.profileLabel(record);
        deleteDialog.open();
    }

    function remove() {
        if (controller && controller.deleteVehicleConfiguration(deleteId))
            profiles = controller.vehicleConfigurations();
        deleteDialog.close();
    }

    function apply() {
        detailsDialog.applied = true;
        applyRequested(Number(selectedConfiguration.id));
        detailsDialog.accept();
    }

    AppDialog {
        id: saveDialog
        objectName: "vehicleSaveDialog"
        settings: root.settings
        title: "Сохранение конфигурации ТС"
        width: Math.min(parent ? parent.width - 40 : 640, 640 * uiScale)

        GridLayout {
            width: parent.width
            columns: Qt.platform.os === "android" && saveDialog.width < 600 ? 1 : 2
            columnSpacing: 12 * saveDialog.uiScale
            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    text: "Производитель ТС:"
                    color: Theme.text
                    font.pixelSize: saveDialog.uiPixelSize
                }
                TextField {
                    id: manufacturerField
                    objectName: "vehicleSaveManufacturer"
                    Layout.fillWidth: true
                    maximumLength: 100
                    placeholderText: "Например, Производитель"
                    font.pixelSize: saveDialog.uiPixelSize
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    text: "Модель ТС:"
                    color: Theme.text
                    font.pixelSize: saveDialog.uiPixelSize
                }
                TextField {
                    id: modelField
                    objectName: "vehicleSaveModel"
                    Layout.fillWidth: true
                    maximumLength: 120
                    placeholderText: "Например, Модель 2014"
                    font.pixelSize: saveDialog.uiPixelSize
                }
            }
        }
        DialogText {
            objectName: "vehicleSaveHint"
            color: Theme.secondaryText
            text: root.pairExists
                  ? "Профиль с таким производителем и моделью уже существует. При сохранении он будет обновлён."
                  : "Перед сохранением проверьте полный список параметров. VIN, госномер и пробег в профиль не включаются."
        }
        Label {
            text: "Настройки, которые будут сохранены (" + root.previewFields.length + "):"
            color: Theme.text
            font.bold: true
            font.pixelSize: saveDialog.uiPixelSize
        }
        VehicleProfileTable {
            objectName: "vehicleSavePreview"
            desktop: root.desktopTables
            model: root.previewFields
            captions: ["Параметр", "Значение"]
            widths: [0.43, 0.57]
            cellsOf: function (row) { return [{ text: row.label }, { text: row.value }]; }
            maximumHeight: 260 * saveDialog.uiScale
            pixelSize: saveDialog.uiPixelSize
        }
        DialogText {
            id: saveError
            objectName: "vehicleSaveError"
            color: Theme.error
        }

        footer: DialogButtons {
            settings: root.settings
            AppButton {
                id: saveButton
                objectName: "vehicleSaveButton"
                settings: root.settings
                text: root.pairExists ? "Обновить" : "Сохранить"
                enabled: manufacturerField.text.trim().length > 0
                         && modelField.text.trim().length > 0 && root.previewFields.length > 0
                onClicked: root.save()
            }
            AppButton {
                objectName: "vehicleSaveCancel"
                settings: root.settings
                text: "Отмена"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    AppDialog {
        id: managerDialog
        objectName: "vehicleManagerDialog"
        settings: root.settings
        title: "Редактор конфигураций ТС"
        width: Math.min(parent ? parent.width - 40 : 640, 640 * uiScale)

        DialogText {
            text: "Выберите профиль и загрузите его параметры в форму настройки. Измените значения на вкладках и нажмите «Сохранить конфигурацию», чтобы обновить профиль."
        }
        DialogText {
            objectName: "vehicleManagerEmpty"
            visible: root.profiles.length === 0
            color: Theme.secondaryText
            text: "Сохранённых конфигураций пока нет."
        }
        ListView {
            id: profileList
            objectName: "vehicleProfileList"
            width: parent.width
            height: Math.min(contentHeight, 320 * managerDialog.uiScale)
            visible: root.profiles.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.profiles
            ScrollBar.vertical: ScrollBar {}
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                objectName: "vehicleProfile" + index
                width: profileList.width
                spacing: 6 * managerDialog.uiScale
                topPadding: 6 * managerDialog.uiScale
                Label {
                    width: parent.width
                    elide: Text.ElideRight
                    font.bold: true
                    font.pixelSize: managerDialog.uiPixelSize
                    color: Theme.text
                    text: Logic.profileLabel(entry.modelData)
                }
                Row {
                    spacing: 8 * managerDialog.uiScale
                    AppButton {
                        objectName: "viewButton"
                        settings: root.settings
                        compact: true
                        text: "Просмотр"
                        onClicked: root.view(entry.modelData)
                    }
                    // A disabled button gets no hover; its holder shows why.
                    Item {
                        objectName: "editHolder"
                        readonly property string toolTipText: editButton.enabled
                                                              ? "" : "Чтобы загружать значения в форму, сначала прочитайте тахограф."
                        implicitWidth: editButton.implicitWidth
                        implicitHeight: editButton.implicitHeight
                        HoverHandler { id: editHover }
                        ToolTip.visible: editHover.hovered && toolTipText !== ""
                        ToolTip.text: toolTipText
                        AppButton {
                            id: editButton
                            objectName: "editButton"
                            anchors.fill: parent
                            settings: root.settings
                            compact: true
                            text: "Изменить в форме"
                            enabled: root.formReady
                            onClicked: root.edit(entry.modelData)
                        }
                    }
                    AppButton {
                        objectName: "deleteButton"
                        settings: root.settings
                        compact: true
                        text: "Удалить"
                        onClicked: root.askDelete(entry.modelData)
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
            }
        }

        footer: DialogButtons {
            settings: root.settings
            AppButton {
                objectName: "vehicleManagerClose"
                settings: root.settings
                text: "Закрыть"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    AppDialog {
        id: detailsDialog
        objectName: "vehicleDetailsDialog"
        // Set by "Применить к форме", so that the closing is no cancellation.
        property bool applied: false
        readonly property var parameters: root.selectedConfiguration && root.selectedConfiguration.parameters
                                          ? root.selectedConfiguration.parameters : ({})
        settings: root.settings
        title: root.applyMode ? "Проверка конфигурации" : "Параметры конфигурации"
        width: Math.min(parent ? parent.width - 40 : 720, 720 * uiScale)

        onAboutToShow: applied = false
        onClosed: {
            var canceled = root.applyMode && !applied;
            root.applyMode = false;
            applied = false;
            if (canceled)
                root.applyCanceled();
        }

        Label {
            width: parent.width
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: detailsDialog.uiPixelSize
            color: Theme.text
            text: Logic.profileLabel(root.selectedConfiguration)
        }
        DialogText {
            visible: root.applyMode
            text: "Сравните текущие значения с теми, которые будут установлены в форме. Параметры, не поддерживаемые этим тахографом, останутся без изменений."
        }
        VehicleProfileTable {
            id: detailsList
            objectName: "vehicleDetailsList"
            desktop: root.desktopTables
            model: !root.controller ? []
                   : root.applyMode ? root.controller.configurationChangeList(detailsDialog.parameters)
                                    : root.controller.configurationFieldList(detailsDialog.parameters)
            captionsAlways: true
            captions: root.applyMode ? ["Параметр", "Сейчас", "После выбора"] : ["Параметр", "Значение"]
            widths: root.applyMode ? [0.4, 0.3, 0.3] : [0.43, 0.57]
            // A change-list row has three cells, a field-list row two.
            cellsOf: function (row) {
                return row.targetValue !== undefined
                       ? [{ text: row.label }, { text: row.currentValue },
                          { text: row.targetValue, secondary: !row.supported }]
                       : [{ text: row.label }, { text: row.value }];
            }
            maximumHeight: 320 * detailsDialog.uiScale
            pixelSize: detailsDialog.uiPixelSize
        }
        DialogText {
            visible: root.applyMode
            color: Theme.secondaryText
            text: "Это изменит только поля формы. Передача значений в тахограф выполняется отдельно кнопкой «Записать»."
        }

        footer: DialogButtons {
            settings: root.settings
            AppButton {
                objectName: "vehicleApplyButton"
                visible: root.applyMode
                settings: root.settings
                text: "Применить к форме"
                onClicked: root.apply()
            }
            AppButton {
                objectName: "vehicleDetailsBack"
                settings: root.settings
                text: root.applyMode ? "Отмена" : "Назад"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    AppDialog {
        id: deleteDialog
        objectName: "vehicleDeleteDialog"
        settings: root.settings
        title: "Удаление конфигурации"

        DialogText { text: root.deleteText }

        footer: DialogButtons {
            settings: root.settings
            AppButton {
                objectName: "vehicleDeleteConfirm"
                settings: root.settings
                prominent: true
                text: "Удалить"
                onClicked: root.remove()
            }
            AppButton {
                objectName: "vehicleDeleteCancel"
                settings: root.settings
                text: "Отмена"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
