import QtQuick
import QtTest
import "qrc:/qml/Ovrant/calibration/CalibrationLogic.js" as CalibrationLogic
import "qrc:/qml/Ovrant/ddd/DddChartLogic.js" as ChartLogic

// The runner pins America/Sao_Paulo (UTC-3): local 23:30 on 05.03 is 02:30 on
// 06.03 in UTC, local 00:30 on 06.03 is 03:30 the same day. The PC clock of
// the calibration page and the charts' minutes show UTC.
TestCase {
    name: "WestOfUtcClocks"

    function test_clocks_data() {
        return [
            { tag: "Sao Paulo 23:30", when: Date.UTC(2024, 2, 6, 2, 30, 0),
              clock: "02:30:00 06.03.2024", minute: "06.03.2024 02:30" },
            { tag: "Sao Paulo 00:30", when: Date.UTC(2024, 2, 6, 3, 30, 15),
              clock: "03:30:15 06.03.2024", minute: "06.03.2024 03:30" }
        ];
    }

    function test_clocks(data) {
        compare(new Date(data.when).getTimezoneOffset(), 180);
        compare(CalibrationLogic.utcClockText(new Date(data.when)), data.clock);
        compare(ChartLogic.formatMinute(data.when), data.minute);
    }
}
