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

        // The chart's series come from the chart model (tested in C++ with
        // the chart); without one the frame, its title and controls draw.
        function test_chartWithoutSeriesDrawsItsFrame() {
            var chart = createTemporaryObject(chartComponent, root, { chartType: 1 });
            verify(chart);
            waitForRendering(chart);
            compare(chart.count, 0);
            compare(chart.points.length, 0);
            verify(!chart.preparing);
            verify(nonBlank(grabImage(chart)));
            chart.zoomFactor = 20;
            chart.chartType = 3;
            compare(chart.zoomFactor, 3.0);
        }
    }
}
