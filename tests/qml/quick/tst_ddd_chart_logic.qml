import QtQuick
import QtTest
import "qrc:/qml/Ovrant/ddd/DddChartLogic.js" as Logic

TestCase {
    name: "DddChartLogic"

    function test_speedSamples_data() {
        return [
            { tag: "decimal comma, semicolon and blank", row: { speedsPerSecond: "12,5; 30 40" }, count: 3, first: 12.5 },
            { tag: "the decoder's comma list", row: { speedsPerSecond: "50, 51, 0, 7" }, count: 4, first: 50 },
            { tag: "JSON array", row: { speedsPerSecond: "[1, 2, \"x\", 3]" }, count: 3, first: 1 },
            { tag: "negative counts as zero", row: { speedValues: [-5, 10] }, count: 2, first: 0 },
            { tag: "announced count wins", row: { validSpeedCount: 60, speedsPerSecond: "1 2" }, count: 60, first: 1 },
            { tag: "average only", row: { averageSpeed: "42" }, count: 1, first: undefined }
        ];
    }

    function test_speedSamples(data) {
        compare(Logic.sampleCount([data.row]), data.count);
        if (data.first !== undefined)
            compare(Logic.speedValues(data.row)[0], data.first);
    }

    function test_bucketCount_data() {
        return [
            { tag: "narrow view", width: 100, zoom: 1, expected: 180 },
            { tag: "1000 px", width: 1000, zoom: 1, expected: 625 },
            { tag: "zoomed", width: 1000, zoom: 3, expected: 1200 },
            { tag: "wide", width: 5000, zoom: 1, expected: 1200 },
            { tag: "exactly 1.6", width: 1600, zoom: 0.5, expected: 500 }
        ];
    }

    function test_bucketCount(data) {
        compare(Logic.bucketCount(data.width, data.zoom), data.expected);
    }

    function test_speedSeriesKeepsPeaks() {
        var speeds = [];
        for (var i = 0; i < 3600; ++i)
            speeds.push(i === 1234 ? 130 : 50);
        var rows = [{ speedBlockBeginDate: "31.07.2022 10:00:00", speedValues: speeds }];
        var series = Logic.speedSeries(rows, 1000, 1);
        compare(series.length, Math.ceil(3600 / Math.ceil(3600 / 625)));
        var peak = 0;
        for (var j = 0; j < series.length; ++j)
            peak = Math.max(peak, series[j].max);
        compare(peak, 130);
        compare(series[0].label, "31.07.2022 10:00");
        compare(Logic.axisTop(series, true), 130);
    }

    function test_speedRowsInDateOrder() {
        var rows = [{ speedBlockBeginDate: "01.08.2022 00:00:00", speedValues: [90] },
                    { speedValues: [10] },
                    { speedBlockBeginDate: "31.07.2022 23:59:00", speedValues: [20] }];
        var series = Logic.speedSeries(rows, 100, 1);
        compare(series.map(function (p) { return p.value; }), [20, 90, 10]);
    }

    function test_typeCountsInTheChosenLanguage_data() {
        var events = [{ eventType: "Превышение скорости", eventTypeEnglish: "Over speeding" },
                      { eventType: "Превышение скорости", eventTypeEnglish: "Over speeding" },
                      { eventType: "", eventTypeEnglish: "" }];
        var faults = [{ faultType: "Отказ карты", faultTypeEnglish: "Card fault" }, {}];
        return [
            { tag: "events ru", chart: 3, data: { eventRows: events }, english: false,
              labels: ["Превышение скорости", "—"], values: [2, 1] },
            { tag: "events en", chart: 3, data: { eventRows: events }, english: true,
              labels: ["Over speeding", "—"], values: [2, 1] },
            { tag: "faults ru", chart: 4, data: { faultRows: faults }, english: false,
              labels: ["Отказ карты", "—"], values: [1, 1] },
            { tag: "faults en", chart: 4, data: { faultRows: faults }, english: true,
              labels: ["Card fault", "—"], values: [1, 1] }
        ];
    }

    function test_typeCountsInTheChosenLanguage(data) {
        var points = Logic.series(data.chart, 0, data.data, data.english, 800, 1);
        compare(points.map(function (p) { return p.label; }), data.labels);
        compare(points.map(function (p) { return p.value; }), data.values);
    }

    function test_pieOfTwentyEventTypes() {
        var rows = [];
        for (var t = 0; t < 20; ++t)
            for (var n = 0; n <= t; ++n)
                rows.push({ eventType: "type " + t });
        var points = Logic.series(3, 5, { eventRows: rows }, false, 800, 1);
        compare(points.length, 20);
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
        var rows = [];
        for (var t = 0; t < data.types; ++t)
            for (var n = 0; n <= t; ++n)
                rows.push({ eventType: "type " + t });
        // Events come in one colour; the pie gives each slice its own.
        var slices = Logic.pieSlices(Logic.series(3, 5, { eventRows: rows }, false, 800, 1), false);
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

    function test_dayOrder_data() {
        return [
            { tag: "numbers numerically", keys: ["10", "2", "1"], expected: ["1", "2", "10"] },
            { tag: "dates by date", keys: ["02.03.2023", "10.01.2023", "01.02.2023"],
              expected: ["10.01.2023", "01.02.2023", "02.03.2023"] },
            { tag: "ISO dates", keys: ["2023-03-02", "2022-12-31"], expected: ["2022-12-31", "2023-03-02"] }
        ];
    }

    function test_dayOrder(data) {
        var keys = data.keys.slice();
        keys.sort(Logic.compareDayKeys);
        compare(keys, data.expected);
    }

    function test_activityLanes() {
        var lanes = Logic.activityLanes([
            { day: "10", time: "08:00", activity: "Вождение" },
            { day: "2", time: "23:59", activity: "Отдых" },
            { day: "10", time: "06:30", activity: "Работа" },
            { day: "2", time: "00:00", activity: "unknown", cardStatus: "Карта не вставлена" }
        ]);
        compare(lanes.length, 2);
        compare(lanes[0].day, "2");
        compare(lanes[0].bars[0].color, "#a8a8a8");
        compare(lanes[0].bars[1].to, 1440);
        compare(lanes[1].bars[0].from, 390);
        compare(lanes[1].bars[0].to, 480);
        compare(lanes[1].bars[0].color, "#2e9d54");
        compare(lanes[1].bars[1].to, 481);
    }

    function test_lastActivityRunsToTheDayEnd_data() {
        var fullDayRest = [{ day: "1", time: "00:00", activity: "Отдых" },
                           { day: "2", time: "00:00", activity: "Отдых" }];
        return [
            { tag: "an earlier day to midnight", rows: fullDayRest, end: 600, lane: 0, from: 0, to: 1440 },
            { tag: "the newest day to the download", rows: fullDayRest, end: 600, lane: 1, from: 0, to: 600 },
            { tag: "the newest day downloaded later", rows: fullDayRest, end: 1440, lane: 1, from: 0, to: 1440 },
            { tag: "the newest day without an end", rows: fullDayRest, end: -1, lane: 1, from: 0, to: 1 },
            { tag: "card not inserted all day",
              rows: [{ day: "5", time: "00:00", activity: "", cardStatus: "Карта не вставлена" },
                     { day: "6", time: "10:00", activity: "Работа" }],
              end: 700, lane: 0, from: 0, to: 1440 },
            { tag: "a download before the last change", rows: [{ day: "1", time: "12:00", activity: "Работа" }],
              end: 600, lane: 0, from: 720, to: 721 }
        ];
    }

    function test_lastActivityRunsToTheDayEnd(data) {
        var lanes = Logic.activityLanes(data.rows, data.end);
        var bars = lanes[data.lane].bars;
        compare(bars[bars.length - 1].from, data.from);
        compare(bars[bars.length - 1].to, data.to);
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

    function test_speedGapBreaksTheLineOnATimeAxis() {
        var rows = [{ speedBlockBeginDate: "01.08.2022 10:00:00", speedValues: [50, 52] },
                    { speedBlockBeginDate: "08.08.2022 10:00:00", speedValues: [60, 61] },
                    { speedBlockBeginDate: "08.08.2022 10:00:50", speedValues: [70] }];
        var series = Logic.speedSeries(rows, 100, 1);
        compare(series.map(function (p) { return p.value; }), [50, 52, 60, 61, 70]);
        compare(series.map(function (p) { return p.gapBefore; }), [false, false, true, false, false]);
        var axis = Logic.speedTimeAxis(series);
        compare(axis.start, Date.UTC(2022, 7, 1, 10, 0, 0));
        compare(axis.end, Date.UTC(2022, 7, 8, 10, 0, 51));
        // Equal time, equal distance: the week without data takes its width.
        var first = Logic.speedPosition(series[0], axis), third = Logic.speedPosition(series[2], axis);
        verify(first < 0.0001);
        verify(third > 0.99);
        // Samples of one minute stay one line.
        compare(Logic.speedSeries([{ speedBlockBeginDate: "01.08.2022 10:00:00", speedValues: [1, 2] },
                                   { speedBlockBeginDate: "01.08.2022 10:01:00", speedValues: [3] }], 100, 1)
                .map(function (p) { return p.gapBefore; }), [false, false, false]);
    }

    function test_distanceFromMidnightOdometers() {
        var days = [{ dayNo: 3, timeReal: "03.08.2022 23:59:59", odometerValueMidnight: 1200 },
                    { dayNo: 1, timeReal: "01.08.2022 23:59:59", odometerValueMidnight: 1000 },
                    { dayNo: 2, timeReal: "02.08.2022 23:59:59", odometerValueMidnight: 0 },
                    { dayNo: 4, timeReal: "04.08.2022 23:59:59", odometerValueMidnight: 1150 }];
        var points = Logic.distanceSeries([{ vehicleOdometerBegin: "x" }], days);
        compare(points.map(function (p) { return p.label + ":" + p.value; }), ["3:200"]);
        var vehicles = Logic.distanceSeries([{ vehicleOdometerBegin: "100,5", vehicleOdometerEnd: "150,5",
                                               vehicleRegistrationNumber1: "AA0001A" }], days);
        compare(vehicles[0].label, "AA0001A");
        compare(vehicles[0].value, 50);
        compare(Logic.distanceSeries([], []).length, 0);
        compare(Logic.emptyText(2, false), "Недостаточно данных для графика");
        compare(Logic.emptyText(1, false), "В файле нет данных детальной скорости");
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

    function test_placeSpeedLabels_data() {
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

    function test_placeSpeedLabels(data) {
        compare(Logic.placeSpeedLabels(data.wanted, 0, 200, 8), data.expected);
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
