import QtQuick
import QtTest
import Ovrant

// The vehicle selection of the real calibration page over a stand-in
// controller: the catalogue summary, the profile comparison and its ways
// out, the box that keeps naming its model after a save or a removal, the
// editor's "Изменить в форме" selecting the profile's rows, and the enabling
// of the selectors and the two profile buttons.
Item {
    id: root
    width: 1280
    height: 900

    VehicleControllerStandIn {
        id: controllerStandIn
    }

    QtObject {
        id: appStandIn
        property var calibration: controllerStandIn
        property var settings: null
        property bool monitoringBusy: false
        property string masterCardNumber: ""
        property string skziNumber: ""
        property string skziStatus: ""
        signal monitoringChanged()
        function closeBlockedReason() { return ""; }
        function resumeDeviceMonitoring() {}
    }

    Component {
        id: pageComponent
        CalibrationPage {
            anchors.fill: parent
            app: appStandIn
            autoRead: false
        }
    }

    TestCase {
        name: "VehicleSelection"
        when: windowShown

        property var page: null
        property var selectors: null
        property var dialog: null

        function init() {
            controllerStandIn.profiles = [];
            controllerStandIn.nextId = 1;
            controllerStandIn.profilesVanish = false;
            controllerStandIn.readCompleted = true;
            controllerStandIn.busy = false;
            controllerStandIn.statusText = "";
            controllerStandIn.lastError = "";
            page = createTemporaryObject(pageComponent, root);
            selectors = findChild(page, "vehicleSelectors");
            dialog = findChild(page, "vehicleConfigurationDialog");
            verify(selectors);
            verify(dialog);
            controllerStandIn.calls = [];
        }

        function store(manufacturer, model, ratio) {
            var parameters = { "CAN1": "1;1;0" };
            if (ratio !== undefined)
                parameters.PulsesPerRevolutionOfOutputShaft = ratio;
            var saved = { id: controllerStandIn.nextId++, manufacturer: manufacturer, model: model,
                          parameters: parameters };
            controllerStandIn.profiles = controllerStandIn.profiles.concat([saved]);
            return saved;
        }

        function rowOf(rows, name) {
            for (var i = 0; i < rows.length; ++i) {
                if (rows[i].name === name)
                    return i;
            }
            fail("no row " + name);
        }

        function chooseManufacturer(name) {
            selectors.chooseManufacturer(rowOf(selectors.manufacturerRows, name));
        }

        function chooseModel(name) {
            selectors.chooseModel(rowOf(selectors.modelRows, name));
        }

        function closeSummary() {
            if (selectors.summaryDialog.visible) {
                selectors.summaryDialog.close();
                tryCompare(selectors.summaryDialog, "visible", false);
            }
        }

        function test_catalogueSummary_data() {
            return [
                { tag: "one ratio", model: "Road 100", id: 4, ratios: [8], shaft: "Вал (имп/1000 об.): 8",
                  speed: "Скорость CAN: 250 кбит/с" },
                { tag: "two ratios", model: "Road 200", id: 5, ratios: [8, 6],
                  shaft: "Вал (имп/1000 об.): выберите из выпадающего списка", speed: "Скорость CAN: 500 кбит/с" }
            ];
        }

        function test_catalogueSummary(data) {
            chooseManufacturer("ACME");
            chooseModel(data.model);
            compare(controllerStandIn.callsOf("applyVehicleModel"), [["applyVehicleModel", 0, data.id]]);
            compare(page.vehicleRatios, data.ratios);
            compare(page.confirmedModelIndex, rowOf(selectors.modelRows, data.model));
            tryCompare(selectors.summaryDialog, "opened", true);
            compare(selectors.summaryDialog.title, "Параметры по CAN");
            var lines = selectors.summaryDialog.text.split("\n");
            compare(lines[1], "Производитель ТС: ACME");
            compare(lines[2], "Модель ТС: " + data.model);
            compare(lines[3], data.speed);
            compare(lines[7], data.shaft);
            closeSummary();
            compare(shaftCell().useChoices, data.ratios.length > 1);
        }

        function shaftCell() {
            var tab = findChild(page, "tachographTab");
            for (var i = 0; i < tab.children.length; ++i) {
                if (tab.children[i].caption === "Вал (имп/1000 об.):")
                    return tab.children[i];
            }
            fail("no shaft cell");
        }

        // The placeholder chosen again: nothing written, no summary, no ratios.
        function test_placeholderAgain() {
            chooseManufacturer("ACME");
            chooseModel("Road 200");
            closeSummary();
            controllerStandIn.calls = [];
            selectors.chooseModel(0);
            compare(controllerStandIn.callsOf("applyVehicleModel").length, 0);
            compare(controllerStandIn.callsOf("vehicleModelInfo").length, 0);
            compare(selectors.summaryDialog.visible, false);
            compare(page.vehicleRatios, []);
            compare(page.confirmedModelIndex, 0);
        }

        function test_manufacturerChoiceStartsAgain() {
            chooseManufacturer("ACME");
            chooseModel("Road 200");
            closeSummary();
            chooseManufacturer("BOLT");
            compare(selectors.modelBox.currentIndex, 0);
            compare(page.confirmedModelIndex, 0);
            compare(page.vehicleRatios, []);
            compare(selectors.modelRows.length, 2);
        }

        function chooseProfile(profile) {
            chooseManufacturer(profile.manufacturer);
            chooseModel(profile.model);
        }

        function test_profileChoiceOpensTheComparison() {
            var profile = store("ACME", "Tanker", "6");
            chooseManufacturer("ACME");
            chooseModel("Road 100");
            closeSummary();
            var confirmed = page.confirmedModelIndex;
            chooseModel("Tanker");
            compare(controllerStandIn.callsOf("vehicleConfiguration"), [["vehicleConfiguration", profile.id]]);
            tryCompare(dialog.detailsDialog, "opened", true);
            compare(dialog.applyMode, true);
            compare(dialog.selectedConfiguration.id, profile.id);
            compare(page.pendingModelIndex, rowOf(selectors.modelRows, "Tanker"));
            compare(page.confirmedModelIndex, confirmed);
            compare(selectors.modelBox.currentText, "Tanker");
        }

        function test_profileApplied() {
            var profile = store("ACME", "Tanker", "6");
            chooseProfile(profile);
            tryCompare(dialog.detailsDialog, "opened", true);
            findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            compare(controllerStandIn.callsOf("applyVehicleConfiguration"), [["applyVehicleConfiguration", profile.id]]);
            compare(page.confirmedModelIndex, rowOf(selectors.modelRows, "Tanker"));
            compare(selectors.modelBox.currentText, "Tanker");
            compare(page.vehicleRatios, [6]);
        }

        // Declined, or gone before it could be applied: the box goes back to
        // the row in effect and the form keeps what it had.
        function test_profileNotApplied_data() {
            return [
                { tag: "cancel", how: "cancel", applies: 0 },
                { tag: "closed", how: "close", applies: 0 },
                { tag: "removed before apply", how: "removed", applies: 1 }
            ];
        }

        function test_profileNotApplied(data) {
            var profile = store("ACME", "Tanker", "6");
            chooseManufacturer("ACME");
            chooseModel("Road 200");
            closeSummary();
            var confirmed = page.confirmedModelIndex;
            chooseModel("Tanker");
            tryCompare(dialog.detailsDialog, "opened", true);
            if (data.how === "cancel") {
                findChild(dialog.detailsDialog.footer, "vehicleDetailsBack").clicked();
            } else if (data.how === "close") {
                dialog.detailsDialog.close();
            } else {
                controllerStandIn.profiles = [];
                findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            }
            tryCompare(dialog.detailsDialog, "visible", false);
            compare(controllerStandIn.callsOf("applyVehicleConfiguration").length, data.applies);
            tryCompare(selectors.modelBox, "currentIndex", confirmed);
            compare(page.confirmedModelIndex, confirmed);
            compare(selectors.modelBox.currentText, "Road 200");
            compare(page.vehicleRatios, [8, 6]);
            if (data.how === "removed")
                compare(controllerStandIn.statusText, "Конфигурация не найдена.");
        }

        // A profile that vanished from the store after the list was built.
        function test_vanishedProfile() {
            var profile = store("ACME", "Tanker", "6");
            chooseManufacturer("ACME");
            chooseModel("Road 100");
            closeSummary();
            controllerStandIn.profilesVanish = true;
            chooseModel("Tanker");
            compare(dialog.detailsDialog.visible, false);
            compare(selectors.modelBox.currentText, "Road 100");
            compare(page.confirmedModelIndex, rowOf(selectors.modelRows, "Road 100"));
        }

        // Saved under the chosen catalogue model's name, the profile takes
        // that row's place further down; the box still names the model and a
        // second save offers the same names (an update, not another vehicle).
        function test_saveUnderTheChosenModel() {
            chooseManufacturer("ACME");
            chooseModel("Road 100");
            closeSummary();
            findChild(page, "saveConfigurationButton").clicked();
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveManufacturer, "ACME");
            compare(dialog.saveModel, "Road 100");
            compare(dialog.saveButtonText, "Сохранить");
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(selectors.modelRows.map(function (row) { return row.name; }),
                    ["-- Выберите модель --", "Road 200", "Road 100"]);
            compare(selectors.modelBox.currentText, "Road 100");
            compare(selectors.modelBox.currentValue, "profile:1");
            compare(page.confirmedModelIndex, 2);
            findChild(page, "saveConfigurationButton").clicked();
            tryCompare(dialog.saveDialog, "opened", true);
            compare(dialog.saveModel, "Road 100");
            compare(dialog.saveButtonText, "Обновить");
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(controllerStandIn.profiles.length, 1);
            compare(selectors.modelBox.currentText, "Road 100");
        }

        // Another vehicle saved meanwhile moves the rows; the box keeps its model.
        function test_saveOfAnotherModelKeepsTheRow() {
            store("ACME", "Zeta");
            chooseProfile({ manufacturer: "ACME", model: "Zeta" });
            tryCompare(dialog.detailsDialog, "opened", true);
            findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            dialog.openSave("ACME", "Alpha");
            tryCompare(dialog.saveDialog, "opened", true);
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(selectors.modelBox.currentText, "Zeta");
            compare(page.confirmedModelIndex, rowOf(selectors.modelRows, "Zeta"));
            compare(selectors.manufacturerBox.currentText, "ACME");
        }

        // A new maker sorted in before the chosen one moves its row; the
        // boxes keep the maker and the model.
        function test_newMakerKeepsTheChosenOne() {
            var profile = store("Бета", "Van");
            chooseProfile(profile);
            tryCompare(dialog.detailsDialog, "opened", true);
            findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            var before = selectors.manufacturerBox.currentIndex;
            dialog.openSave("Альфа", "Bus");
            tryCompare(dialog.saveDialog, "opened", true);
            dialog.save();
            tryCompare(dialog.saveDialog, "visible", false);
            compare(selectors.manufacturerBox.currentIndex, before + 1);
            compare(selectors.manufacturerBox.currentText, "Бета");
            compare(selectors.modelBox.currentText, "Van");
            compare(page.confirmedModelIndex, 1);
        }

        function test_removalOfTheChosenProfile() {
            var profile = store("ACME", "Road 100");
            store("Альфа", "Van");
            chooseProfile(profile);
            tryCompare(dialog.detailsDialog, "opened", true);
            findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            dialog.deleteId = profile.id;
            dialog.remove();
            compare(selectors.modelBox.currentIndex, 0);
            compare(page.confirmedModelIndex, 0);
            compare(selectors.manufacturerBox.currentText, "ACME");
        }

        // A profile-only maker whose last profile goes: back to the placeholders.
        function test_removalOfTheLastProfileOfAMaker() {
            var profile = store("Альфа", "Van");
            chooseProfile(profile);
            tryCompare(dialog.detailsDialog, "opened", true);
            findChild(dialog.detailsDialog.footer, "vehicleApplyButton").clicked();
            tryCompare(dialog.detailsDialog, "visible", false);
            dialog.deleteId = profile.id;
            dialog.remove();
            compare(selectors.manufacturerBox.currentIndex, 0);
            compare(selectors.modelBox.currentIndex, 0);
            compare(page.confirmedModelIndex, 0);
        }

        // "Изменить в форме" selects the profile's maker, then its model;
        // names compare like the store, so "Альфа" and "альфа" stay apart.
        function test_editSelectsTheRows_data() {
            return [
                { tag: "capital Cyrillic", manufacturer: "Альфа", model: "Van", profileId: 1 },
                { tag: "small Cyrillic", manufacturer: "альфа", model: "van", profileId: 2 },
                { tag: "catalogue maker in small letters", manufacturer: "acme", model: "Road 300", profileId: 3,
                  shown: "ACME" }
            ];
        }

        function test_editSelectsTheRows(data) {
            store("Альфа", "Van", "8");
            store("альфа", "van", "8");
            store("acme", "Road 300", "8");
            page.vehicleRatios = [8, 6];
            dialog.openManager();
            tryCompare(dialog.managerDialog, "opened", true);
            var index = -1;
            for (var i = 0; i < dialog.profiles.length; ++i) {
                if (dialog.profiles[i].id === data.profileId)
                    index = i;
            }
            var list = findChild(dialog.managerDialog.contentItem, "vehicleProfileList");
            tryVerify(function () { return findChild(list, "vehicleProfile" + index) !== null; });
            findChild(findChild(list, "vehicleProfile" + index), "editButton").clicked();
            tryCompare(dialog.managerDialog, "visible", false);
            compare(selectors.manufacturerBox.currentText, data.shown || data.manufacturer);
            tryCompare(selectors.modelBox, "currentValue", "profile:" + data.profileId);
            compare(page.confirmedModelIndex, selectors.modelBox.currentIndex);
            compare(page.vehicleRatios, [8]);
        }

        function test_editOfAModelMissingFromTheList() {
            chooseManufacturer("ACME");
            chooseModel("Road 100");
            closeSummary();
            var confirmed = page.confirmedModelIndex;
            // Named so in the editor's snapshot, since renamed in the store.
            selectors.selectByNames("ACME", "Nothing like it");
            wait(50);
            compare(selectors.modelBox.currentText, "Road 100");
            compare(page.confirmedModelIndex, confirmed);
        }

        function test_enabling_data() {
            return [
                { tag: "before a read", readCompleted: false, busy: false, boxes: false, buttons: true },
                { tag: "busy", readCompleted: true, busy: true, boxes: false, buttons: false },
                { tag: "read, idle", readCompleted: true, busy: false, boxes: true, buttons: true }
            ];
        }

        function test_enabling(data) {
            chooseManufacturer("ACME");
            controllerStandIn.readCompleted = data.readCompleted;
            controllerStandIn.busy = data.busy;
            controllerStandIn.stateChanged();
            compare(selectors.manufacturerBox.enabled, data.boxes);
            compare(selectors.modelBox.enabled, data.boxes);
            compare(findChild(page, "saveConfigurationButton").enabled, data.buttons);
            compare(findChild(page, "configurationEditorButton").enabled, data.buttons);
        }

        function test_modelBoxNeedsAManufacturer() {
            compare(selectors.manufacturerBox.enabled, true);
            compare(selectors.modelBox.enabled, false);
            chooseManufacturer("ACME");
            compare(selectors.modelBox.enabled, true);
            selectors.chooseManufacturer(0);
            compare(selectors.modelBox.enabled, false);
        }

        function test_tooltips() {
            compare(selectors.manufacturerToolTip,
                    "Выберите производителя транспортного средства. После выбора модели параметры CAN будут заполнены автоматически.");
            compare(selectors.modelToolTip,
                    "Выберите модель транспортного средства. Параметры CAN и допустимое передаточное отношение будут подставлены автоматически.");
        }

        function test_footerOrder() {
            var footer = findChild(page, "calibrationFooter");
            var texts = [];
            for (var i = 0; i < footer.children.length; ++i) {
                if (footer.children[i].text !== undefined)
                    texts.push(footer.children[i].text);
            }
            compare(texts, ["Прочитать", "Записать", "Сохранить конфигурацию", "Редактор конфигураций", "Выход"]);
        }

        function test_editorButtonOpensTheEditor() {
            store("ACME", "Tanker");
            findChild(page, "configurationEditorButton").clicked();
            tryCompare(dialog.managerDialog, "opened", true);
            compare(dialog.profiles.length, 1);
        }
    }
}
