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
}
