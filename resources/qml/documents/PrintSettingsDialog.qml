import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "DocumentsLogic.js" as Logic

// The print form of the last document made: printer, paper, orientation,
// copies, colour, duplex and scale, reset at each opening.
AppDialog {
    id: dialog
    objectName: "printSettingsDialog"
    title: "Параметры печати"
    width: Math.min(parent ? parent.width - 40 : 680 * uiScale, 680 * uiScale)

    property var controller: null
    property var settingsObject: null
    property bool sticker: false
    property string errorText: ""

    settings: settingsObject

    function openFor(documentsController, settingsController, isSticker) {
        controller = documentsController;
        settingsObject = settingsController;
        sticker = isSticker;
        reset();
        open();
    }

    function reset() {
        errorText = "";
        var printers = settingsObject ? settingsObject.printers : [];
        printerBox.currentIndex = Logic.initialPrinterIndex(printers, sticker,
            settingsObject ? settingsObject.printerAct : "",
            settingsObject ? settingsObject.printerLabel : "");
        paperBox.currentIndex = Logic.initialPaperIndex(sticker);
        orientationBox.currentIndex = 0;
        copiesBox.value = 1;
        colourBox.currentIndex = 0;
        duplexBox.currentIndex = 0;
        scaleBox.currentIndex = 0;
    }

    function options() {
        return Logic.printOptions(printerBox.currentText, paperBox.currentIndex,
                                  orientationBox.currentIndex, copiesBox.value,
                                  colourBox.currentIndex, duplexBox.currentIndex,
                                  scaleBox.currentIndex);
    }

    function print() {
        if (!controller)
            return;
        if (controller.printPreview(options())) {
            close();
            return;
        }
        errorText = Logic.printFailureText(controller.lastError);
    }

    GridLayout {
        width: parent.width
        columns: 2
        columnSpacing: 10 * dialog.uiScale
        rowSpacing: 8 * dialog.uiScale

        Label { text: "Принтер:"; font.bold: true; color: Theme.text }
        AppComboBox {
            id: printerBox
            objectName: "printerBox"
            Layout.fillWidth: true
            model: dialog.settingsObject ? dialog.settingsObject.printers : []
        }
        Label { text: "Формат бумаги:"; color: Theme.text }
        AppComboBox {
            id: paperBox
            objectName: "paperBox"
            Layout.fillWidth: true
            model: Logic.paperChoices(dialog.sticker)
        }
        Label { text: "Ориентация:"; color: Theme.text }
        AppComboBox {
            id: orientationBox
            Layout.fillWidth: true
            model: Logic.kOrientations
        }
        Label { text: "Количество копий:"; color: Theme.text }
        SpinBox {
            id: copiesBox
            from: 1
            to: 99
            editable: true
        }
        Label { text: "Цветность:"; color: Theme.text }
        AppComboBox {
            id: colourBox
            Layout.fillWidth: true
            model: Logic.kColours
        }
        Label { text: "Двусторонняя печать:"; color: Theme.text }
        AppComboBox {
            id: duplexBox
            Layout.fillWidth: true
            model: Logic.kDuplexes
        }
        Label { text: "Масштаб:"; color: Theme.text }
        AppComboBox {
            id: scaleBox
            Layout.fillWidth: true
            model: Logic.kScales
        }
    }

    Label {
        objectName: "printHint"
        width: parent.width
        wrapMode: Text.WordWrap
        text: Logic.printHint(dialog.errorText, dialog.sticker, paperBox.currentIndex)
        textFormat: Text.PlainText
        color: dialog.errorText !== "" ? Theme.error : Theme.secondaryText
    }

    Row {
        anchors.right: parent.right
        spacing: 8 * dialog.uiScale
        AppButton {
            objectName: "printButton"
            settings: dialog.settingsObject
            text: "Печать"
            onClicked: dialog.print()
        }
        AppButton {
            settings: dialog.settingsObject
            text: "Назад"
            onClicked: dialog.close()
        }
    }
}
