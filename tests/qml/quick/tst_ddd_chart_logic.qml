import QtQuick
import QtTest
import "qrc:/qml/Ovrant/ddd/DddChartLogic.js" as Logic

TestCase {
    name: "DddChartLogic"

    // The series themselves are prepared in C++ (tst_ddd_chart_series);
    // these are the drawing rules over prepared points.
    function typeCounts(types) {
        var points = [];
        for (var t = 0; t < types; ++t)
            points.push({ label: "type " + t, value: t + 1, color: "#a14bc4" });
        return points;
    }

    function test_axisTop_data() {
        return [
            { tag: "speed rounds the peak up to tens", speed: true,
              points: [{ value: 50, max: 50 }, { value: 60, max: 123 }], expected: 130 },
            { tag: "speed at least 20", speed: true, points: [{ value: 3, max: 4 }], expected: 20 },
            { tag: "counts: the largest value on a round scale", speed: false,
              points: [{ value: 3 }, { value: 7 }], expected: 8 },
            { tag: "counts at least 4", speed: false, points: [{ value: 0 }], expected: 4 }
        ];
    }

    function test_axisTop(data) {
        compare(Logic.axisTop(data.points, data.speed), data.expected);
    }

    // Round ticks (a quarter of the top each) with every bar inside.
    function test_valueAxisIsRound_data() {
        return [
            { tag: "689 km", largest: 689, top: 800 },
            { tag: "37 events", largest: 37, top: 40 },
            { tag: "100", largest: 100, top: 100 },
            { tag: "101", largest: 101, top: 200 },
            { tag: "3", largest: 3, top: 4 },
            { tag: "nothing", largest: 0, top: 4 },
            { tag: "12 345", largest: 12345, top: 20000 }
        ];
    }

    function test_valueAxisIsRound(data) {
        var top = Logic.axisTop([{ value: data.largest }], false);
        compare(top, data.top);
        verify(top >= data.largest);
        verify(top / 4 === Math.round(top / 4));
    }

    function test_pieOfTwentyEventTypes() {
        var points = typeCounts(20);
        var slices = Logic.pieSlices(points, false);
        compare(slices.length, 12);
        compare(slices[11].label, "Остальные");
        // types 0..8 have 1..9 rows: the nine smallest
        compare(slices[11].value, 45);
        compare(slices[0].label, "type 19");
    }

    function test_pieSlicesHaveColoursOfTheirOwn_data() {
        return [{ tag: "three event types", types: 3 }, { tag: "twelve", types: 12 }, { tag: "twenty", types: 20 }];
    }

    function test_pieSlicesHaveColoursOfTheirOwn(data) {
        // Events come in one colour; the pie gives each slice its own.
        var slices = Logic.pieSlices(typeCounts(data.types), false);
        var seen = {};
        for (var i = 0; i < slices.length; ++i) {
            verify(seen[slices[i].color] === undefined, slices[i].label + " shares " + slices[i].color);
            seen[slices[i].color] = true;
        }
    }

    function test_pieLabelIsCut() {
        compare(Logic.pieLabel("a".repeat(34)), "a".repeat(34));
        compare(Logic.pieLabel("b".repeat(35)), "b".repeat(33) + "…");
    }

    function test_everyDayOfTheTimelineIsReachable() {
        var layout = Logic.timelineLayout(227, 500, 30, 40);
        compare(layout.laneHeight, 22);
        compare(layout.contentHeight, 30 + 40 + 22 * 227);
        var top = Logic.visibleLanes(227, layout.laneHeight, 500, 0);
        compare(top.first, 0);
        compare(top.last, 22);
        var bottom = Logic.visibleLanes(227, layout.laneHeight, 500, 22 * 227 - 500);
        compare(bottom.last, 226);
        // Few days fill the plot with wider lanes.
        compare(Logic.timelineLayout(5, 500, 30, 40).laneHeight, 48);
    }

    function test_speedTimeAxis() {
        var a = Date.UTC(2022, 7, 1, 10, 0, 0), b = Date.UTC(2022, 7, 8, 10, 0, 50);
        var points = [{ time: a, end: a + 2000, value: 51 }, { time: NaN, end: NaN, value: 9 },
                      { time: b, end: b + 1000, value: 70 }];
        var axis = Logic.speedTimeAxis(points);
        compare(axis.start, a);
        compare(axis.end, b + 1000);
        // Equal time, equal distance: the week without data takes its width.
        verify(Logic.speedPosition(points[0], axis) < 0.0001);
        verify(Logic.speedPosition(points[2], axis) > 0.99);
        verify(isNaN(Logic.speedPosition(points[1], axis)));
        compare(Logic.speedTimeAxis([{ time: NaN, end: NaN }]), null);
        compare(Logic.formatMinute(a), "01.08.2022 10:00");
    }

    function test_emptyTexts() {
        compare(Logic.emptyText(2, false), "Недостаточно данных для графика");
        compare(Logic.emptyText(1, false), "В файле нет данных детальной скорости");
    }

    function test_shownPoints_data() {
        return [
            { tag: "all in view", xs: [10, 20, 30], first: 0, last: 2 },
            { tag: "zoomed: one beyond each edge", xs: [-30, -20, -10, 5, 50, 120, 130, 140], first: 2, last: 5 },
            { tag: "all left of the view", xs: [-30, -20], first: 1, last: 1 },
            { tag: "none", xs: [], first: 0, last: -1 }
        ];
    }

    function test_shownPoints(data) {
        var shown = Logic.shownPoints(data.xs, 100);
        compare(shown.first, data.first);
        compare(shown.last, data.last);
    }

    function test_plainArrayCopiesEveryElement() {
        compare(Logic.plainArray([1, { a: 2 }, "x"]).length, 3);
        compare(Logic.plainArray([1, { a: 2 }, "x"])[1].a, 2);
        compare(Logic.plainArray([]).length, 0);
    }

    function test_drawnWindowAtZoom20() {
        var w = Logic.drawnWindow(1200, 20, 50000);
        compare(w.extent, 24000);
        compare(w.width, 1200);
        compare(w.start, 22800);
        var plain = Logic.drawnWindow(1200, 1, 300);
        compare(plain.start, 0);
        compare(plain.width, 1200);
    }

    function test_placeAxisLabels_data() {
        return [
            { tag: "edges pulled inside", wanted: [{ x: 0, width: 40 }, { x: 200, width: 40 }],
              expected: [{ index: 0, x: 20 }, { index: 1, x: 180 }] },
            { tag: "too close is skipped", wanted: [{ x: 20, width: 40 }, { x: 60, width: 40 }, { x: 120, width: 40 }],
              expected: [{ index: 0, x: 20 }, { index: 2, x: 120 }] },
            { tag: "the last always shows", wanted: [{ x: 20, width: 40 }, { x: 150, width: 40 }, { x: 200, width: 40 }],
              expected: [{ index: 0, x: 20 }, { index: 2, x: 180 }] },
            { tag: "nothing wanted", wanted: [], expected: [] }
        ];
    }

    function test_placeAxisLabels(data) {
        compare(Logic.placeAxisLabels(data.wanted, 0, 200, 8), data.expected);
    }

    // Bars `slot` apart from x = slot / 2 on, in a plot [0, right].
    function centres(count, slot) {
        var out = [];
        for (var i = 0; i < count; ++i)
            out.push(slot * (i + 0.5));
        return out;
    }

    function widths(count, width) {
        var out = [];
        for (var i = 0; i < count; ++i)
            out.push(width);
        return out;
    }

    // Which category labels stand, and where, for a plot width and a label
    // count: all of them when they fit, else every n-th, never one cut at an
    // edge of the drawn surface [left, right] (the plot starts at 0).
    function test_categoryLabels_data() {
        return [
            { tag: "five fit", count: 5, slot: 100, width: 40, left: 0, right: 500,
              expected: [{ index: 0, x: 50 }, { index: 1, x: 150 }, { index: 2, x: 250 },
                         { index: 3, x: 350 }, { index: 4, x: 450 }] },
            { tag: "thirty narrow slots: every fourth", count: 30, slot: 20, width: 60, left: -80, right: 620,
              expected: [0, 4, 8, 12, 16, 20, 24, 28].map(function (i) { return { index: i, x: 20 * (i + 0.5) }; }) },
            { tag: "wide labels at both edges pulled inside", count: 3, slot: 60, width: 80, left: 0, right: 180,
              expected: [{ index: 0, x: 40 }, { index: 2, x: 140 }] },
            { tag: "a label crowded by the first pulled inside is left out", count: 5, slot: 50, width: 90, left: 0,
              right: 250, expected: [{ index: 0, x: 45 }, { index: 4, x: 205 }] },
            { tag: "exactly a slot with its gap", count: 4, slot: 50, width: 42, left: 0, right: 200,
              expected: [{ index: 0, x: 25 }, { index: 1, x: 75 }, { index: 2, x: 125 }, { index: 3, x: 175 }] },
            { tag: "one more pixel: every second", count: 4, slot: 50, width: 43, left: 0, right: 200,
              expected: [{ index: 0, x: 25 }, { index: 2, x: 125 }] },
            { tag: "no bars", count: 0, slot: 100, width: 40, left: 0, right: 100, expected: [] }
        ];
    }

    function test_categoryLabels(data) {
        compare(Logic.categoryLabels(centres(data.count, data.slot), widths(data.count, data.width),
                                     data.slot, data.left, data.right, 8), data.expected);
    }

    function test_categoryLabelIsCut() {
        compare(Logic.categoryLabel("А123ВС77"), "А123ВС77");
        compare(Logic.categoryLabel("123456789012345678901234"), "123456789012345678901234");
        compare(Logic.categoryLabel("1234567890123456789012345"), "12345678901234567890123…");
    }

    function test_labelStep() {
        compare(Logic.labelStep(100, 12), 9);
        compare(Logic.labelStep(5, 12), 1);
    }

    // The charts' times are the file's UTC times, whatever the zone (the
    // runner pins Europe/Moscow, UTC+3): 00:30 and 23:30 there keep their
    // UTC day and hour.
    function test_formatMinute_data() {
        return [
            { tag: "Moscow 00:30", when: Date.UTC(2024, 2, 5, 21, 30, 0), text: "05.03.2024 21:30" },
            { tag: "Moscow 23:30", when: Date.UTC(2024, 2, 5, 20, 30, 0), text: "05.03.2024 20:30" }
        ];
    }

    function test_formatMinute(data) {
        compare(new Date(data.when).getTimezoneOffset(), -180);
        compare(Logic.formatMinute(data.when), data.text);
    }
}
