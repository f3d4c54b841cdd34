import QtQuick
import QtQuick.Controls
import QtTest
import Ovrant
import "qrc:/qml/Ovrant/components/WindowPalette.js" as WindowPalette

// The main window's palette over the controls the pages use: a disabled
// control shows the theme's disabled text colour, and the indicators of check
// boxes, radio buttons, combo and spin boxes stand out from every ground of a
// page by at least 3:1, in both themes.
Item {
    id: root
    width: 800
    height: 600

    Component.onCompleted: WindowPalette.bind(root.palette, Theme)

    Column {
        AppCheckBox { id: checkBox; text: "Выгружать тахограф" }
        AppRadioButton { id: radioButton; text: "Сканировать порты" }
        ComboBox { id: comboBox; model: ["Импульсы", "CAN"] }
        SpinBox { id: spinBox; value: 5 }
        TextField { id: textField; text: "8000" }
    }

    // WCAG relative luminance and contrast ratio.
    function luminance(c) {
        function channel(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); }
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    }
    function contrast(a, b) {
        var la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }

    TestCase {
        name: "WindowPalette"
        when: windowShown

        function cleanup() {
            Theme.mode = "Light";
            for (var item of [checkBox, radioButton, comboBox, spinBox, textField])
                item.enabled = true;
        }

        function test_disabledControlsShowTheDisabledText_data() {
            var rows = [];
            for (var mode of ["Light", "Dark"]) {
                rows.push({ tag: mode + " check box", mode: mode, control: checkBox, role: "text" });
                rows.push({ tag: mode + " radio button", mode: mode, control: radioButton, role: "text" });
                rows.push({ tag: mode + " combo box", mode: mode, control: comboBox, role: "buttonText" });
                rows.push({ tag: mode + " spin box", mode: mode, control: spinBox, role: "text" });
                rows.push({ tag: mode + " text field", mode: mode, control: textField, role: "text" });
            }
            return rows;
        }

        function test_disabledControlsShowTheDisabledText(data) {
            // The other theme first: a switch must not bring the normal colour back.
            Theme.mode = data.mode === "Dark" ? "Light" : "Dark";
            Theme.mode = data.mode;
            // A text field draws its text itself; the others in their content item.
            var caption = data.control.contentItem ? data.control.contentItem : data.control;
            compare(String(caption.color), String(Theme[data.role]));
            data.control.enabled = false;
            compare(String(caption.color), String(Theme.disabledText));
            data.control.enabled = true;
            compare(String(caption.color), String(Theme[data.role]));
        }

        function test_indicatorsStandOutFromEveryGround_data() {
            var rows = [];
            for (var mode of ["Light", "Dark"])
                for (var ground of ["window", "surface", "surfaceAlt"]) {
                    rows.push({ tag: mode + " check box on " + ground, mode: mode, ground: ground, control: checkBox });
                    rows.push({ tag: mode + " radio button on " + ground, mode: mode, ground: ground, control: radioButton });
                }
            return rows;
        }

        function test_indicatorsStandOutFromEveryGround(data) {
            Theme.mode = data.mode;
            var ratio = contrast(data.control.indicator.border.color, Theme[data.ground]);
            verify(ratio >= 3, data.tag + ": " + ratio.toFixed(2));
            // The tick or dot against the box's own fill.
            data.control.checked = true;
            var mark = data.control.indicator.children[1].color;
            verify(contrast(mark, data.control.indicator.color) >= 3,
                   data.tag + " mark: " + contrast(mark, data.control.indicator.color).toFixed(2));
            data.control.checked = false;
        }

        function test_arrowsStandOutFromTheirBox_data() {
            return [{ tag: "light", mode: "Light" }, { tag: "dark", mode: "Dark" }];
        }

        function test_arrowsStandOutFromTheirBox(data) {
            Theme.mode = data.mode;
            var combo = contrast(comboBox.indicator.color, comboBox.background.color);
            verify(combo >= 3, "combo arrow " + combo.toFixed(2));
            var arrow = spinBox.up.indicator.children[0].color;
            var spin = contrast(arrow, spinBox.background.color);
            verify(spin >= 3, "spin arrow " + spin.toFixed(2));
        }
    }
}
