import QtQuick
import QtTest
import "qrc:/qml/Ovrant/components/ComponentLogic.js" as Logic

TestCase {
    name: "ComponentLogic"

    function test_wheelStep_data() {
        return [
            { tag: "pixel delta wins", pixel: 30, angle: 120, scale: 1.0, expected: 30 },
            { tag: "one notch at scale 1", pixel: 0, angle: 120, scale: 1.0, expected: 48 },
            { tag: "small scale keeps 24", pixel: 0, angle: 120, scale: 0.25, expected: 24 },
            { tag: "two notches down at 1.5", pixel: 0, angle: -240, scale: 1.5, expected: -144 },
            { tag: "half a notch", pixel: 0, angle: 60, scale: 2.5, expected: 60 }
        ];
    }

    function test_wheelStep(data) {
        compare(Logic.wheelStep(data.pixel, data.angle, data.scale), data.expected);
    }

    function test_wheelTakesEventOnlyWhenThereIsMore() {
        verify(Logic.wheelTakesEvent(true, 1000, 600));
        verify(!Logic.wheelTakesEvent(true, 600, 600));
        verify(!Logic.wheelTakesEvent(false, 1000, 600));
    }

    function test_scrolledPosition_data() {
        return [
            { tag: "down within", y: 100, step: -48, content: 1000, view: 600, expected: 148 },
            { tag: "up past the top", y: 20, step: 48, content: 1000, view: 600, expected: 0 },
            { tag: "down past the end", y: 390, step: -48, content: 1000, view: 600, expected: 400 },
            { tag: "content shorter than the view", y: 0, step: -48, content: 300, view: 600, expected: 0 }
        ];
    }

    function test_scrolledPosition(data) {
        compare(Logic.scrolledPosition(data.y, data.step, data.content, data.view), data.expected);
    }

    function test_scaleWithoutSettings() {
        compare(Logic.scaleOf(null), 1.0);
        compare(Logic.pixelSizeOf(null), 16);
        compare(Logic.scaleOf({ uiScale: 2.5, uiPixelSize: 40 }), 2.5);
        compare(Logic.pixelSizeOf({ uiScale: 2.5, uiPixelSize: 40 }), 40);
    }

    function test_buttonSizes() {
        compare(Logic.buttonPixelSize(11, true, false), 18);
        compare(Logic.buttonPixelSize(11, false, true), 17);
        compare(Logic.buttonPixelSize(11, false, false), 16);
        compare(Logic.buttonPixelSize(40, false, false), 40);
        compare(Logic.buttonHeight(0.75, false, true), 32);
        compare(Logic.buttonHeight(2.0, true, false), 92);
        compare(Logic.buttonWidth(2.0, true), 184);
    }

    function test_tileHeights() {
        compare(Logic.tileHeight(1.0, 1.0, false, false, false), 160);
        compare(Logic.tileHeight(1.0, 1.0, true, false, false), 92);
        compare(Logic.tileHeight(1.0, 1.0, false, true, false), 72);
        compare(Logic.tileHeight(2.0, 0.5, false, false, true), 128);
        compare(Logic.tileMaximumHeight(1.0, 1.0, false, false, false, false), 184);
        compare(Logic.tileMaximumHeight(1.0, 1.0, true, true, false, false), 82);
        verify(!isFinite(Logic.tileMaximumHeight(1.0, 1.0, false, false, false, true)));
    }

    function test_moreIconDots() {
        compare(Logic.moreIconDot(12, 22), 3);
        compare(Logic.moreIconDot(100, 200), 18);
        compare(Logic.moreIconGap(100, 200), 0.72 * 18);
    }

    // One footer's buttons: hidden ones count for nothing; the width never
    // passes half the row, the label size is the smallest fit, the height the
    // tallest.
    function test_sharedFooterSizes_data() {
        var shown = function (w, h, size) { return { visible: true, implicitWidth: w, implicitHeight: h, fitPixelSize: size }; };
        var hidden = { visible: false, implicitWidth: 900, implicitHeight: 300, fitPixelSize: 5 };
        return [
            { tag: "room for the widest", buttons: [shown(120, 40, 16), shown(180, 40, 14), hidden], row: 1200,
              width: 180, size: 14, height: 40 },
            { tag: "half a narrow row", buttons: [shown(300, 100, 40), shown(420, 124, 31)], row: 420,
              width: 206, size: 31, height: 124 },
            { tag: "only hidden ones", buttons: [hidden], row: 600, width: 1, size: 0, height: 0 }
        ];
    }

    function test_sharedFooterSizes(data) {
        compare(Logic.sharedButtonWidth(data.buttons, data.row, 8), data.width);
        compare(Logic.sharedLabelSize(data.buttons), data.size);
        compare(Logic.sharedButtonHeight(data.buttons), data.height);
    }
}
