import QtQuick
import QtQuick.Controls
import Ovrant
import "DddPageLogic.js" as Logic

// What the PDF report holds: one check box per section and per chart. Every
// section starts checked and every chart unchecked; "Продолжить" hands on the
// options, or stays with a red line when nothing is checked.
AppDialog {
    id: dialog

    property bool english: false
    property var sectionList: []
    property var chartList: []
    property var sectionChecked: ({})
    property var chartChecked: ({})
    // The analysis whose messages the report prints, worded as the page words them.
    property var analysis: ({})
    property string validationText: ""

    signal optionsConfirmed(var options)

    title: english ? "PDF report contents" : "Состав PDF-отчёта"
    width: Math.min(parent ? parent.width - 40 : 760, 760 * uiScale)
    height: Math.min(parent ? parent.height - 40 : 700, 700 * uiScale)

    function start(sections, charts, shownAnalysis) {
        sectionList = sections;
        chartList = charts;
        analysis = shownAnalysis || ({});
        var selection = Logic.initialSelection(sections, charts);
        sectionChecked = selection.sections;
        chartChecked = selection.graphs;
        validationText = "";
        open();
    }

    function setAllSections(checked) {
        var sections = {}, charts = {};
        for (var i = 0; i < sectionList.length; ++i)
            sections[sectionList[i][0]] = checked;
        for (var j = 0; j < chartList.length; ++j)
            charts[chartList[j][0]] = false;
        sectionChecked = sections;
        chartChecked = charts;
    }

    function toggled(map, key, checked) {
        var copy = Object.assign({}, map);
        copy[key] = checked;
        return copy;
    }

    function confirm() {
        var result = Logic.exportOptions(sectionList, sectionChecked, chartList, chartChecked, english, analysis);
        if (result.error) {
            validationText = result.error;
            return;
        }
        validationText = "";
        close();
        optionsConfirmed(result.options);
    }

    contentItem: Column {
        spacing: 6 * dialog.uiScale

        ScrollView {
            width: parent.width
            height: parent.height - (validation.visible ? validation.height + parent.spacing : 0)
            clip: true
            contentWidth: availableWidth

            Column {
                width: parent.width
                spacing: 2 * dialog.uiScale

                Label {
                    text: dialog.english ? "Data sections (all selected by default)"
                                         : "Разделы данных (по умолчанию выбраны все)"
                    font.bold: true
                    color: Theme.text
                }
                Grid {
                    columns: 2
                    columnSpacing: 12 * dialog.uiScale
                    Repeater {
                        model: dialog.sectionList
                        delegate: AppCheckBox {
                            required property var modelData
                            text: modelData[1]
                            checked: dialog.sectionChecked[modelData[0]] === true
                            onToggled: dialog.sectionChecked = dialog.toggled(dialog.sectionChecked, modelData[0], checked)
                        }
                    }
                }
                Label {
                    topPadding: 8 * dialog.uiScale
                    text: dialog.english ? "Charts (not selected by default)" : "Графики (не выбраны по умолчанию)"
                    font.bold: true
                    color: Theme.text
                }
                Grid {
                    columns: 2
                    columnSpacing: 12 * dialog.uiScale
                    Repeater {
                        model: dialog.chartList
                        delegate: AppCheckBox {
                            required property var modelData
                            text: modelData[1]
                            checked: dialog.chartChecked[modelData[0]] === true
                            onToggled: dialog.chartChecked = dialog.toggled(dialog.chartChecked, modelData[0], checked)
                        }
                    }
                }
            }
        }

        Label {
            id: validation
            width: parent.width
            text: dialog.validationText
            visible: text !== ""
            color: "#b00020"
            wrapMode: Text.WordWrap
        }
    }

    footer: DialogButtonBox {
        AppButton {
            settings: dialog.settings
            compact: true
            text: dialog.english ? "All sections" : "Все разделы"
            onClicked: dialog.setAllSections(true)
        }
        AppButton {
            settings: dialog.settings
            compact: true
            text: dialog.english ? "Clear selection" : "Снять выбор"
            onClicked: dialog.setAllSections(false)
        }
        AppButton {
            settings: dialog.settings
            compact: true
            text: dialog.english ? "Cancel" : "Отмена"
            onClicked: dialog.close()
        }
        AppButton {
            objectName: "exportContinue"
            settings: dialog.settings
            compact: true
            text: dialog.english ? "Continue" : "Продолжить"
            onClicked: dialog.confirm()
        }
    }
}
