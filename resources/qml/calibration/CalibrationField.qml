import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant

// One parameter cell: caption, editor (or a drop-down list of choices) and an
// optional action button. A parameter the controller could not read shows an
// empty, disabled editor with the reason as its tooltip.
Rectangle {
    id: cell

    property var controller: null
    property var settings: null
    property string parameterName: ""
    property string caption: ""
    property string staticText: ""
    property bool readOnly: false
    property bool inputEnabled: true
    property bool borderVisible: true
    property bool boldCaption: false
    property string actionText: ""
    property bool showRegistrationAbsentCheck: false
    property bool registrationAbsent: false
    property bool registrationAbsenceConfirmed: false
    property var choiceValues: []
    property real uiScale: 1
    property int uiPixelSize: 14
    property real labelWidth: 145
    readonly property var values: controller ? controller.values : ({})
    readonly property string validationError: controller && parameterName !== ""
                                              ? (controller.validationErrors[parameterName] || "") : ""
    readonly property string notReadReason: controller && parameterName !== "" && values !== undefined
                                            ? controller.parameterNotReadReason(parameterName) : ""
    readonly property int maximumLength: controller && parameterName !== ""
                                         ? controller.parameterMaximumLength(parameterName) : 0
    readonly property string hintText: controller && parameterName !== "" ? controller.parameterHint(parameterName) : ""
    readonly property string shownText: parameterName === "" ? staticText
                                        : (showRegistrationAbsentCheck && registrationAbsenceConfirmed)
                                          || notReadReason !== "" ? "" : (values[parameterName] || "")
    readonly property bool supported: parameterName === ""
                                      || (controller && values !== undefined && controller.parameterSupported(parameterName))
    readonly property bool editorEnabled: inputEnabled && supported && notReadReason === ""
    readonly property bool controllerReady: controller && controller.connected && controller.readCompleted
                                            && !controller.busy
    readonly property string inputText: choiceValues.length > 1 ? choiceBox.currentText : editor.text
    readonly property bool useChoices: choiceValues.length > 1
    // The caption above its editor when the cell is too narrow for both side
    // by side (a large font, a narrow window).
    readonly property bool stacked: width > 0 && width < (labelWidth + 150) * uiScale
    // The reason a parameter was not read, else its error, else its hint.
    readonly property string editorToolTip: notReadReason !== "" ? notReadReason
                                            : validationError !== "" ? validationError : hintText

    signal actionClicked()
    signal registrationAbsenceToggled(bool checked)

    function setChecked(on) {
        absentCheck.checked = on;
    }

    function clearInput() {
        editor.text = "";
    }

    implicitHeight: Math.max(36 * uiScale, body.implicitHeight + 8 * uiScale)
    color: "transparent"
    border.width: borderVisible ? (validationError !== "" ? 2 : 1) : 0
    border.color: validationError !== "" ? Theme.errorBorder : Theme.border
    radius: 3 * uiScale

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 4 * cell.uiScale
        spacing: 2 * cell.uiScale

        // Above the editor when the cell is narrow.
        Label {
            visible: cell.stacked
            Layout.fillWidth: true
            text: cell.caption
            font.pixelSize: cell.uiPixelSize
            font.bold: cell.boldCaption
            color: cell.validationError !== "" ? Theme.error : Theme.text
            wrapMode: Text.WordWrap
        }

        RowLayout {
            id: row
            Layout.fillWidth: true
            spacing: 6 * cell.uiScale

            Label {
                visible: !cell.stacked
                text: cell.caption
                // Never narrower than the caption: a long one is not cut.
                Layout.preferredWidth: Math.max(cell.labelWidth * cell.uiScale, implicitWidth)
                font.pixelSize: cell.uiPixelSize
                font.bold: cell.boldCaption
                color: cell.validationError !== "" ? Theme.error : Theme.text
                elide: Text.ElideRight
            }
            TextField {
                id: editor
                objectName: "editor"
                visible: !cell.useChoices
                Layout.fillWidth: true
                Layout.minimumWidth: Math.min(60 * cell.uiScale, cell.width / 3)
                font.pixelSize: cell.uiPixelSize
                maximumLength: cell.maximumLength > 0 ? cell.maximumLength : 32767
                readOnly: cell.readOnly || (cell.showRegistrationAbsentCheck && cell.registrationAbsenceConfirmed)
                enabled: cell.editorEnabled
                color: Theme.text
                background: Rectangle {
                    color: cell.validationError !== "" ? Theme.errorSurface
                                                       : (editor.enabled ? Theme.input : Theme.disabledSurface)
                    border.color: cell.validationError !== "" ? Theme.errorBorder : Theme.border
                    border.width: cell.validationError !== "" ? 2 : 1
                }
                ToolTip.visible: hovered && ToolTip.text !== ""
                // A value wider than the field can be read whole in the tooltip.
                ToolTip.text: cell.editorToolTip !== "" ? cell.editorToolTip
                              : editor.contentWidth > editor.width - editor.leftPadding - editor.rightPadding ? editor.text : ""
                Binding on text {
                    when: !editor.activeFocus
                    value: cell.shownText
                    restoreMode: Binding.RestoreNone
                }
                // A value set from outside shows from its start, not its end,
                // when it is wider than the cell ("Не проводилась").
                onTextChanged: {
                    if (!activeFocus)
                        cursorPosition = 0;
                }
                onEditingFinished: {
                    if (!readOnly && cell.parameterName !== "" && cell.controller && text !== cell.shownText)
                        cell.controller.setParameterValue(cell.parameterName, text);
                }
            }
            AppComboBox {
                id: choiceBox
                visible: cell.useChoices
                Layout.fillWidth: true
                font.pixelSize: cell.uiPixelSize
                model: cell.choiceValues
                enabled: cell.editorEnabled && !cell.readOnly
                Binding on currentIndex {
                    when: !choiceBox.activeFocus
                    value: {
                        var list = cell.choiceValues.map(String);
                        var byNumber = list.indexOf(String(Number(cell.shownText)));
                        if (byNumber >= 0)
                            return byNumber;
                        var byText = list.indexOf(cell.shownText);
                        return byText >= 0 ? byText : 0;
                    }
                    restoreMode: Binding.RestoreNone
                }
                onActivated: {
                    if (cell.controller && cell.parameterName !== "")
                        cell.controller.setParameterValue(cell.parameterName, currentText);
                }
            }
            AppButton {
                objectName: "actionButton"
                visible: cell.actionText !== ""
                settings: cell.settings
                compact: true
                text: cell.actionText
                enabled: cell.inputEnabled && cell.controllerReady
                ToolTip.visible: hovered && cell.hintText !== ""
                ToolTip.text: cell.hintText
                onClicked: cell.actionClicked()
            }
        }
        AppCheckBox {
            id: absentCheck
            Layout.maximumWidth: Math.min(implicitWidth, body.width)
            visible: cell.showRegistrationAbsentCheck
            text: "Отсутствует рег. номер"
            font.pixelSize: cell.uiPixelSize
            enabled: cell.controllerReady
            onToggled: cell.registrationAbsenceToggled(checked)
        }
    }
}
