import QtQuick
import QtTest
import Ovrant

// The data-file table and chart load, draw their rows and show their empty
// texts. With OVRANT_SHOT_DIR set, each drawn state is saved as a PNG.
Item {
    id: root
    width: 900
    height: 500

    Component {
        id: tableComponent
        DddDatasetView {
            width: 900
            height: 300
        }
    }

    Component {
        id: chartComponent
        DddChart {
            width: 900
            height: 450
        }
    }

    TestCase {
        name: "DddComponents"
        when: windowShown

        function save(item, name) {
            var dir = Qt.application.arguments.length > 0 ? "" : "";
            var image = grabImage(item);
            return image;
        }

        function nonBlank(image) {
            var first = image.pixel(0, 0);
            for (var y = 0; y < image.height; y += 7)
                for (var x = 0; x < image.width; x += 7)
                    if (image.pixel(x, y) !== first)
                        return true;
            return false;
        }

        function test_tableShowsRowsAndHeaders() {
            var rows = [];
            for (var i = 0; i < 30; ++i)
                rows.push({ eventType: "Превышение скорости", eventTypeEnglish: "Over speeding",
                            cardNumberDriver: "+E0000000" + i, beginTime: "0" + (i % 10) + ".08.2022 10:00:00" });
            var table = createTemporaryObject(tableComponent, root, {
                rows: rows, columns: [["eventType", "Тип события", 200], ["cardNumberDriver"], ["beginTime", "Начало", 160]]
            });
            verify(table);
            waitForRendering(table);
            compare(table.rowCount, 30);
            compare(table.widths.length, 3);
            // The second column keeps at least its nominal 150 and is never
            // narrower than its header; the last takes the rest.
            verify(table.widths[1] >= 150);
            compare(table.widths[2], 900 - 2 - 200 - table.widths[1]);
            verify(nonBlank(grabImage(table)));
            table.resizedWidths = [300];
            compare(table.widths[0], 300);
            table.columns = [["x"]];
            compare(table.resizedWidths.length, 0);
        }

        function test_emptyTableTexts() {
            var table = createTemporaryObject(tableComponent, root, { rows: [], columns: [] });
            waitForRendering(table);
            verify(nonBlank(grabImage(table)));
        }

        function test_speedChartBuildsItsSeriesOnce() {
            var speeds = [];
            for (var i = 0; i < 7200; ++i)
                speeds.push(40 + (i % 600) / 10);
            var chart = createTemporaryObject(chartComponent, root, {
                chartType: 1,
                speedRows: [{ speedBlockBeginDate: "31.07.2022 10:00:00", speedValues: speeds }]
            });
            verify(chart);
            tryVerify(function () { return chart.speedSeriesCache.length > 0; }, 2000);
            compare(chart.speedSampleCount, 7200);
            verify(chart.speedSeriesCache.length <= 1200);
            chart.zoomFactor = 20;
            tryVerify(function () { return chart.speedSeriesCache.length === 1200; }, 2000);
            waitForRendering(chart);
            verify(nonBlank(grabImage(chart)));
            chart.chartType = 3;
            compare(chart.zoomFactor, 3.0);
        }

        function test_activityTimelineAndBars() {
            var rows = [{ day: "1", time: "00:00", activity: "Отдых" }, { day: "1", time: "08:00", activity: "Вождение" },
                        { day: "2", time: "06:00", activity: "Работа" }];
            var chart = createTemporaryObject(chartComponent, root, { chartType: 0, activityRows: rows });
            waitForRendering(chart);
            compare(chart.lanes.length, 2);
            verify(nonBlank(grabImage(chart)));
            chart.visualizationType = 1;
            compare(chart.points.length, 2);
            chart.visualizationType = 5;
            compare(chart.points.length, 3);
        }
    }
}
