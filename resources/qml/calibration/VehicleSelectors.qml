import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "VehicleLogic.js" as Logic

// The vehicle's manufacturer and model boxes above the calibration page's
// tabs. A catalogue model writes its CAN settings and shaft ratio into the
// form and shows them in "Параметры по CAN"; a profile row asks for a
// comparison first (profileChosen), whose outcome the page hands back to
// applyProfile or returnToConfirmed. The rules are VehicleLogic.js.
GridLayout {
    id: selectors

    property var controller: null
    property var settings: null
    property real uiScale: 1
    property int uiPixelSize: 14
    property bool narrowLayout: false
    // The shaft ratios the tachograph tab offers.
    property var vehicleRatios: []
    // The model row in effect, to which the box returns when a choice is
    // abandoned, and the profile row awaiting confirmation.
    property int confirmedModelIndex: 0
    property int pendingModelIndex: 0
    // The row in effect by its id and name, so that a rebuilt list finds it.
    property var confirmedModel: ({ id: -1, name: "" })
    // The manufacturer in effect: the model list is built for its name.
    property string manufacturerName: ""

    readonly property var placeholderManufacturers: [{ id: -1, name: "-- Выберите производителя --" }]
    readonly property var manufacturerRows: controller ? controller.vehicleManufacturers : placeholderManufacturers
    readonly property var modelRows: controller
                                     ? (controller.vehicleConfigurationRevision,
                                        controller.vehicleModelsForManufacturer(manufacturerName))
                                     : [{ id: -1, name: "-- Выберите модель --" }]
    readonly property int manufacturerId: {
        var row = manufacturerRows[manufacturerBox.currentIndex];
        return row ? Number(row.id) : 0;
    }
    readonly property bool ready: controller ? controller.readCompleted && !controller.busy : false
    readonly property string manufacturerToolTip: "Выберите производителя транспортного средства. После выбора модели параметры CAN будут заполнены автоматически."
    readonly property string modelToolTip: "Выберите модель транспортного средства. Параметры CAN и допустимое передаточное отношение будут подставлены автоматически."
    readonly property string manufacturerText: manufacturerBox.currentText
    readonly property string modelText: modelBox.currentText

    // For the page's tests.
    readonly property alias manufacturerBox: manufacturerBox
    readonly property alias modelBox: modelBox
    readonly property alias summaryDialog: summaryDialog

    signal profileChosen(var record)

    columns: narrowLayout ? 1 : 4
    columnSpacing: 8 * uiScale

    function confirm(index) {
        confirmedModelIndex = index;
        confirmedModel = modelRows[index] || { id: -1, name: "" };
    }

    function returnToConfirmed() {
        modelBox.currentIndex = confirmedModelIndex;
    }

    // Another manufacturer: the model box starts again from its placeholder
    // (before its list is rebuilt, so that no row of the old one is looked for).
    function takeManufacturer(index) {
        confirmedModelIndex = 0;
        confirmedModel = { id: -1, name: "" };
        manufacturerBox.currentIndex = index;
        manufacturerName = manufacturerBox.currentText;
        modelBox.currentIndex = 0;
    }

    function chooseManufacturer(index) {
        takeManufacturer(index);
        vehicleRatios = [];
    }

    function chooseModel(index) {
        modelBox.currentIndex = index;
        var choice = Logic.modelChoice(modelRows[index]);
        if (choice.kind === "profile") {
            var record = choice.profileId >= 0 ? controller.vehicleConfiguration(choice.profileId) : ({});
            if (!Logic.isRecord(record)) {
                returnToConfirmed();
                return;
            }
            pendingModelIndex = index;
            profileChosen(record);
            return;
        }
        if (choice.kind === "placeholder") {
            // Nothing to write and nothing to show.
            vehicleRatios = [];
            confirm(0);
            return;
        }
        var info = controller.vehicleModelInfo(manufacturerId, choice.modelId);
        vehicleRatios = info.ratios ? info.ratios : [];
        controller.applyVehicleModel(manufacturerId, choice.modelId);
        confirm(index);
        showSummary(info);
    }

    function showSummary(info) {
        summaryDialog.text = Logic.summaryText(info);
        summaryDialog.open();
    }

    // The confirmed profile of the model box is put into the form.
    function applyProfile(profileId) {
        if (!controller || !controller.applyVehicleConfiguration(profileId)) {
            returnToConfirmed();
            return;
        }
        confirm(pendingModelIndex);
        vehicleRatios = Logic.profileRatios(controller.vehicleConfiguration(profileId));
    }

    // A profile put into the form from the editor: its manufacturer, then,
    // once the model list is rebuilt for it, its row.
    function selectByNames(manufacturer, model) {
        var maker = Logic.rowIndexByName(manufacturerRows, manufacturer);
        if (maker >= 0 && maker !== manufacturerBox.currentIndex)
            takeManufacturer(maker);
        Qt.callLater(function () {
            var row = Logic.rowIndexByName(modelRows, model);
            if (row < 0)
                return;
            modelBox.currentIndex = row;
            confirm(row);
            var choice = Logic.modelChoice(modelRows[row]);
            if (choice.kind === "profile")
                vehicleRatios = Logic.profileRatios(controller.vehicleConfiguration(choice.profileId));
        });
    }

    Label {
        text: "Производитель ТС:"
        Layout.fillWidth: selectors.narrowLayout
        wrapMode: Text.WordWrap
        font.pixelSize: selectors.uiPixelSize
        color: Theme.text
    }
    AppComboBox {
        id: manufacturerBox
        objectName: "manufacturerBox"
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        font.pixelSize: selectors.uiPixelSize
        model: selectors.manufacturerRows
        textRole: "name"
        valueRole: "id"
        enabled: selectors.ready
        ToolTip.visible: hovered
        ToolTip.text: selectors.manufacturerToolTip
        onActivated: function (index) { selectors.chooseManufacturer(index); }
        // A rebuilt list (a profile saved or removed) keeps the manufacturer.
        onModelChanged: {
            currentIndex = Logic.manufacturerRowAfterRebuild(selectors.manufacturerRows, selectors.manufacturerName);
            selectors.manufacturerName = currentText;
        }
    }
    Label {
        text: "Модель ТС:"
        Layout.fillWidth: selectors.narrowLayout
        wrapMode: Text.WordWrap
        font.pixelSize: selectors.uiPixelSize
        color: Theme.text
    }
    AppComboBox {
        id: modelBox
        objectName: "modelBox"
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        font.pixelSize: selectors.uiPixelSize
        model: selectors.modelRows
        textRole: "name"
        valueRole: "id"
        enabled: manufacturerBox.currentIndex > 0 && selectors.modelRows.length > 1 && selectors.ready
        ToolTip.visible: hovered
        ToolTip.text: selectors.modelToolTip
        onActivated: function (index) { selectors.chooseModel(index); }
        // A rebuilt list names the same model, not the same row number.
        onModelChanged: {
            currentIndex = Logic.rowAfterRebuild(selectors.modelRows, selectors.confirmedModel);
            selectors.confirm(currentIndex);
        }
    }

    AppDialog {
        id: summaryDialog
        objectName: "vehicleSummaryDialog"
        property string text: ""
        settings: selectors.settings
        title: "Параметры по CAN"
        DialogText { text: summaryDialog.text; textFormat: Text.PlainText }
        footer: DialogButtons {
            settings: selectors.settings
            AppButton { settings: selectors.settings; text: "ОК"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
}
