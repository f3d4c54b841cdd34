import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "VehicleLogic.js" as Logic

// The dialogs of the vehicle configuration profiles on the calibration
// page. This item draws nothing itself; the page calls its functions.
Item {
    id: root
    objectName: "vehicleDialog"
    visible: false

    property var controller: null
    property var settings: null
    property var previewFields: []
    property var profiles: []
    property var selectedConfiguration: ({})
    property int deleteId: 0
    property string deleteLabel: ""
    property bool applyMode: false

    // For the page's tests.
    readonly property alias saveDialog: saveDialog
    property alias saveManufacturer: manufacturerField.text
    property alias saveModel: modelField.text
    readonly property alias saveErrorText: saveError.text
    readonly property alias saveButtonText: saveButton.text
    readonly property alias saveButtonEnabled: saveButton.enabled

    signal editRequested(string manufacturer, string model)
    signal applyRequested(int profileId)
    signal applyCanceled()

    readonly property bool pairExists: controller
                                       ? controller.vehicleConfigurationExists(manufacturerField.text,
                                                                               modelField.text)
                                       : false

    function openSave(manufacturer, model) {
        manufacturerField.text = Logic.nameField(manufacturer);
        modelField.text = Logic.nameField(model);
        saveError.text = "";
        previewFields = controller ? controller.currentConfigurationParameters() : [];
        saveDialog.open();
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

    AppDialog {
        id: saveDialog
        objectName: "vehicleSaveDialog"
        settings: root.settings
        title: "Сохранение конфигурации ТС"
        parent: Overlay.overlay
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
                    placeholderText: "Например, Грузовик"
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
        Label {
            objectName: "vehicleSaveHint"
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.secondaryText
            font.pixelSize: saveDialog.uiPixelSize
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
        ListView {
            id: previewList
            objectName: "vehicleSavePreview"
            width: parent.width
            height: Math.min(contentHeight, 260 * saveDialog.uiScale)
            clip: true
            model: root.previewFields
            ScrollBar.vertical: ScrollBar {}
            header: Rectangle {
                width: previewList.width
                height: headerRow.implicitHeight + 6
                color: Theme.surfaceAlt
                Row {
                    id: headerRow
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        width: previewList.width * 0.43
                        text: "Параметр"
                        font.bold: true
                        color: Theme.text
                        font.pixelSize: saveDialog.uiPixelSize
                    }
                    Label {
                        text: "Значение"
                        font.bold: true
                        color: Theme.text
                        font.pixelSize: saveDialog.uiPixelSize
                    }
                }
            }
            delegate: Rectangle {
                required property var modelData
                required property int index
                width: previewList.width
                height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 6
                color: index % 2 ? Theme.surfaceAlt : Theme.surface
                Label {
                    id: labelText
                    width: previewList.width * 0.43
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.WordWrap
                    text: modelData.label
                    color: Theme.text
                    font.pixelSize: saveDialog.uiPixelSize
                }
                Label {
                    id: valueText
                    x: previewList.width * 0.43
                    width: previewList.width * 0.57
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.WordWrap
                    text: modelData.value
                    color: Theme.text
                    font.pixelSize: saveDialog.uiPixelSize
                }
            }
        }
        Label {
            id: saveError
            objectName: "vehicleSaveError"
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.error
            font.pixelSize: saveDialog.uiPixelSize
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
}
