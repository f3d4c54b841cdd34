import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovrant
import "DddChartLogic.js" as Logic

// One chart of a decoded report: nine metrics, six styles. Its series are
// prepared away from the interface thread by `source` (the data-file
// controller's chart model) when the chart is chosen; this file draws the
// visible window of the zoomed plot, and of the timeline the lanes in view,
// on a canvas the size of the view.
Item {
    id: chart

    property int chartType: 0
    property int visualizationType: 0
    // The chart model: prepare(), preparing, points, count, laneCount,
    // lanes(first, last).
    property var source: null
    // Only an active chart asks for its series (the page's charts shown).
    property bool active: true
    property real uiScale: 1.0
    property int uiFontSize: 16
    property bool english: false
    property real zoomFactor: 1.0
    readonly property real maximumZoom: Logic.maximumZoom(chartType)
    property bool compactLandscape: false

    readonly property bool timeline: chartType === 0 && visualizationType === 0
    // The prepared series are this chart's (a speed series of another zoom
    // stays drawn, stretched, until the new one is ready).
    readonly property bool current: !!source && source.chartType === chartType
                                    && source.style === visualizationType
    readonly property bool preparing: !!source && source.preparing && !current
    // Read once from the model into a script array (each read of the model's
    // list would make its point anew).
    readonly property var points: current && !timeline ? Logic.plainArray(source.points) : []
    readonly property int laneCount: current && timeline ? source.laneCount : 0
    // The timeline's margins: hour labels above the lanes, the axis title
    // below them, neither painted over a lane.
    readonly property real timelineTop: textSize + 12 * uiScale
    readonly property real timelineBottom: textSize + 14 * uiScale
    readonly property var timelineLayout: Logic.timelineLayout(laneCount,
                                                               plotArea.height - timelineTop - timelineBottom,
                                                               timelineTop, timelineBottom)
    readonly property var shownLanes: Logic.visibleLanes(laneCount, timelineLayout.laneHeight,
                                                         plotArea.height - timelineTop - timelineBottom,
                                                         scroller.contentY)
    readonly property alias scrollY: scroller.contentY
    readonly property alias scrollX: scroller.contentX

    // Shows the newest day (the last lane) at the bottom of the plot.
    function scrollToLastDay() {
        scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height);
    }
    // Shows the right end of a zoomed chart.
    function scrollToEnd() {
        scroller.contentX = Math.max(0, scroller.contentWidth - scroller.width);
    }
    readonly property int count: current ? source.count : 0
    readonly property int textSize: compactLandscape ? Math.max(6, uiFontSize - 6) : Math.max(9, uiFontSize - 1)

    // The canvas paints on a thread of its own: `drawn` turns true once
    // what was last asked for is on it.
    property bool drawn: false
    function repaint() {
        drawn = false;
        canvas.requestPaint();
    }

    // Asks for the series of what is chosen; the model keeps what it has
    // when that is already prepared.
    function request() {
        if (!source || !active)
            return;
        source.prepare(chartType, visualizationType, english, plotArea.width * zoomFactor);
    }
    function requestSoon() {
        Qt.callLater(chart.request);
    }

    // The speed series depends on the drawn width: it is asked for again
    // 180 ms after the zoom or the width changed.
    Timer {
        id: speedTimer
        interval: 180
        onTriggered: chart.request()
    }
    onZoomFactorChanged: if (chartType === 1) speedTimer.restart()
    onWidthChanged: if (chartType === 1) speedTimer.restart()
    onChartTypeChanged: {
        if (chartType !== 1 && zoomFactor > 3.0)
            zoomFactor = 3.0;
        requestSoon();
    }
    onVisualizationTypeChanged: requestSoon()
    onEnglishChanged: requestSoon()
    onActiveChanged: {
        if (active)
            requestSoon();
        else if (source)
            source.cancel();
    }
    onSourceChanged: requestSoon()
    Component.onCompleted: requestSoon()
    Connections {
        target: chart.source
        function onRowsChanged() {
            chart.requestSoon();
        }
        function onPreparedChanged() {
            chart.repaint();
        }
    }
    onPointsChanged: chart.repaint()
    onLaneCountChanged: {
        scroller.contentY = 0;
        chart.repaint();
    }
    onCurrentChanged: chart.repaint()

    ColumnLayout {
        anchors.fill: parent
        spacing: 6 * chart.uiScale

        Text {
            Layout.fillWidth: true
            text: Logic.title(chart.chartType, chart.english)
            font.pixelSize: chart.uiFontSize + 2
            font.bold: true
            color: Theme.text
            elide: Text.ElideRight
        }

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: legendRow.height
            contentWidth: legendRow.width
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            Row {
                id: legendRow
                spacing: 12 * chart.uiScale
                Repeater {
                    // A pie has a swatch per slice of its own, in the plot.
                    model: chart.visualizationType === 5 ? []
                         : chart.chartType === 0
                           ? [["Вождение", "Driving", "#1877c9"], ["Работа", "Work", "#2e9d54"],
                              ["Доступность", "Availability", "#e0a21b"], ["Отдых", "Rest", "#4d9de0"],
                              ["Не вставлена карта", "No card", "#a8a8a8"]]
                           : [[["Скорость, км/ч", "Speed, km/h", "#1877c9"], ["Пробег, км", "Distance, km", "#1877c9"],
                               ["События", "Events", "#a14bc4"], ["Неисправности", "Faults", "#d05b51"],
                               ["Одометр, км", "Odometer, km", "#1877c9"], ["Количество посещений", "Visit count", "#2e9d54"],
                               ["Значения параметров", "Parameter values", "#e0a21b"],
                               ["Работа", "Work", "#2e9d54"]][chart.chartType - 1]]
                    delegate: Row {
                        spacing: 4 * chart.uiScale
                        Rectangle {
                            width: 12 * chart.uiScale
                            height: width
                            color: modelData[2]
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: chart.english ? modelData[1] : modelData[0]
                            color: Theme.text
                            font.pixelSize: chart.textSize
                        }
                    }
                }
                Text {
                    text: (chart.english ? "Items: %1" : "Элементов: %1").arg(chart.count)
                    color: Theme.secondaryText
                    font.pixelSize: chart.textSize
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8 * chart.uiScale
            Text {
                text: chart.english ? "Zoom:" : "Масштаб:"
                color: Theme.text
                font.pixelSize: chart.textSize
            }
            Slider {
                id: zoomSlider
                Layout.preferredWidth: 180 * chart.uiScale
                from: 1.0
                to: chart.maximumZoom
                stepSize: chart.chartType === 1 ? 0.5 : 0.25
                value: chart.zoomFactor
                onMoved: chart.zoomFactor = value
            }
            Text {
                text: chart.zoomFactor.toFixed(2) + "×"
                color: Theme.text
                font.pixelSize: chart.textSize
            }
            AppButton {
                text: chart.english ? "Reset" : "Сбросить"
                onClicked: chart.zoomFactor = 1.0
            }
            Text {
                visible: chart.zoomFactor > 1.0
                text: chart.english ? "Use horizontal scrolling" : "Используйте горизонтальную прокрутку"
                color: Theme.secondaryText
                font.pixelSize: chart.textSize
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            id: plotArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "white"
            border.color: Theme.border
            clip: true

            // The zoomed extent is only scrolled through; the canvas stays the
            // size of the view and draws the window at the scroll position.
            Flickable {
                id: scroller
                anchors.fill: parent
                contentWidth: plotArea.width * chart.zoomFactor
                // The timeline scrolls through its days when they do not fit.
                contentHeight: chart.timeline ? Math.max(height, chart.timelineLayout.contentHeight) : height
                flickableDirection: Flickable.AutoFlickIfNeeded
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.horizontal: ScrollBar { policy: chart.zoomFactor > 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                ScrollBar.vertical: ScrollBar {
                    objectName: "timelineScrollBar"
                    policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                onContentXChanged: chart.repaint()
                onContentYChanged: chart.repaint()
            }

            Canvas {
                id: canvas
                objectName: "chartCanvas"
                anchors.fill: parent
                renderTarget: Canvas.Image
                // The painter runs on the canvas's own thread: a line through
                // a thousand points costs the interface thread nothing.
                renderStrategy: Canvas.Threaded
                onWidthChanged: chart.repaint()
                onHeightChanged: chart.repaint()
                onPainted: chart.drawn = true
                onPaint: chart.paintPlot(getContext("2d"), width, height,
                                         Logic.drawnWindow(width, chart.zoomFactor, scroller.contentX))
            }

            Text {
                anchors.centerIn: parent
                visible: chart.current && !chart.preparing
                         && (chart.count === 0 || (!chart.timeline && chart.points.length === 0 && chart.chartType !== 1))
                text: Logic.emptyText(chart.chartType, chart.english)
                color: Theme.mutedText
                font.pixelSize: chart.uiFontSize
            }

            Text {
                objectName: "chartPreparing"
                anchors.centerIn: parent
                visible: chart.preparing
                text: chart.english ? "Building the chart…" : "Построение графика…"
                color: Theme.mutedText
                font.pixelSize: chart.uiFontSize
            }
        }
    }

    function axisTitles() {
        var ru = [["Время суток", "День"], ["День", "Количество записей активности"],
                  ["Дата и время", "Скорость, км/ч"], ["", "Пробег, км"], ["", "Количество событий"],
                  ["", "Количество неисправностей"], ["День", "Показание одометра, км"],
                  ["", "Количество посещений"], ["", "Значение параметра"], ["День", "Продолжительность, мин"]];
        var en = [["Time of day", "Day"], ["Day", "Activity record count"], ["Date and time", "Speed, km/h"],
                  ["", "Distance, km"], ["", "Event count"], ["", "Fault count"], ["Day", "Odometer, km"],
                  ["", "Visit count"], ["", "Parameter value"], ["Day", "Duration, min"]];
        var index = timeline ? 0 : chartType + 1;
        return (english ? en : ru)[index];
    }

    function paintPlot(ctx, w, h, win) {
        ctx.reset();
        ctx.clearRect(0, 0, w, h);
        if (!current || count === 0)
            return;
        var s = uiScale;
        var left = 88 * s, top = timeline ? timelineTop : 20 * s, right = 18 * s;
        var bottom = timeline ? timelineBottom : (chartType === 1 ? 74 : (chartType === 8 ? 58 : 70)) * s;
        var font = textSize + "px sans-serif";
        ctx.font = font;
        // Plot coordinates run over the whole zoomed extent; x is shifted by
        // the window's start.
        var plotW = win.extent - left - right;
        var plotH = h - top - bottom;
        if (plotW <= 0 || plotH <= 0)
            return;
        function X(x) { return x - win.start; }
        var titles = axisTitles();
        if (timeline)
            paintTimeline(ctx, left, top, plotW, plotH, X);
        else if (visualizationType === 5)
            paintPie(ctx, w, h);
        else
            paintSeries(ctx, left, top, plotW, plotH, X, right);
        if (visualizationType !== 5 || timeline) {
            ctx.fillStyle = "#444444";
            ctx.textAlign = "center";
            if (titles[0].length > 0)
                ctx.fillText(titles[0], w / 2, h - 6 * s);
            ctx.save();
            ctx.translate(14 * s, top + plotH / 2);
            ctx.rotate(-Math.PI / 2);
            ctx.fillText(titles[1], 0, 0);
            ctx.restore();
        }
    }

    // The lanes scroll under fixed hour labels (above) and the axis title
    // (below); only the lanes in view are drawn.
    function paintTimeline(ctx, left, top, plotW, plotH, X) {
        var laneH = timelineLayout.laneHeight;
        var scrollY = scroller.contentY;
        var step = compactLandscape ? 2 : 1;
        var lanesBottom = Math.min(top + plotH, top + laneH * laneCount - scrollY);
        ctx.strokeStyle = "#dddddd";
        ctx.fillStyle = "#444444";
        ctx.textAlign = "center";
        // Every line is drawn; a label only where it does not run into the
        // one before it (a narrow view labels every second or third hour).
        var labelWidth = ctx.measureText("00:00").width + 6 * uiScale;
        var labelStep = step * Math.max(1, Math.ceil(labelWidth / (plotW * step / 24)));
        for (var hour = 0; hour <= 24; hour += step) {
            var x = X(left + plotW * hour / 24);
            ctx.beginPath();
            ctx.moveTo(x, top);
            ctx.lineTo(x, lanesBottom);
            ctx.stroke();
            if (hour % labelStep === 0)
                ctx.fillText((hour < 10 ? "0" : "") + hour + ":00", x, top - 6 * uiScale);
        }
        ctx.save();
        ctx.beginPath();
        ctx.rect(0, top, plotArea.width, plotH);
        ctx.clip();
        var shown = shownLanes;
        var first = Math.max(0, shown.first);
        var inView = shown.first >= 0 ? Logic.plainArray(source.lanes(first, shown.last)) : [];
        for (var l = 0; l < inView.length; ++l) {
            var d = first + l;
            var y = top + d * laneH - scrollY;
            ctx.textAlign = "right";
            ctx.fillStyle = "#444444";
            ctx.fillText(inView[l].day, left - 6 * uiScale, y + laneH / 2 + textSize / 3);
            var bars = Logic.plainArray(inView[l].bars);
            for (var b = 0; b < bars.length; ++b) {
                ctx.fillStyle = bars[b].color;
                var x0 = X(left + plotW * bars[b].from / 1440);
                var x1 = X(left + plotW * bars[b].to / 1440);
                ctx.fillRect(x0, y + 3, Math.max(1, x1 - x0), laneH - 6);
            }
        }
        ctx.restore();
    }

    function paintPie(ctx, w, h) {
        var slices = Logic.pieSlices(points, english);
        var total = 0;
        for (var i = 0; i < slices.length; ++i)
            total += slices[i].value;
        if (total <= 0)
            return;
        var r = 0.32 * Math.min(w, h);
        var angle = -Math.PI / 2;
        for (var j = 0; j < slices.length; ++j) {
            var sweep = 2 * Math.PI * slices[j].value / total;
            ctx.beginPath();
            ctx.moveTo(w / 2, h / 2);
            ctx.arc(w / 2, h / 2, r, angle, angle + sweep, false);
            ctx.closePath();
            ctx.fillStyle = slices[j].color;
            ctx.fill();
            angle += sweep;
            // The legend line: the slice's swatch, its name and count.
            var lineY = 18 * uiScale + (textSize + 6 * uiScale) * j;
            ctx.fillRect(8 * uiScale, lineY - textSize * 0.8, textSize * 0.8, textSize * 0.8);
            ctx.fillStyle = "#333333";
            ctx.textAlign = "left";
            ctx.fillText(Logic.pieLabel(slices[j].label) + " (" + slices[j].value + ")",
                         8 * uiScale + textSize * 1.2, lineY);
        }
    }

    function paintSeries(ctx, left, top, plotW, plotH, X, right) {
        var n = points.length;
        if (n === 0)
            return;
        var speed = chartType === 1;
        var maxValue = Logic.axisTop(points, speed);
        var style = visualizationType === 0 ? ((speed || chartType === 5) ? 2 : 1) : visualizationType;
        ctx.strokeStyle = "#e3e3e3";
        ctx.fillStyle = "#555555";
        ctx.textAlign = "right";
        for (var q = 0; q <= 4; ++q) {
            var gy = top + plotH - plotH * q / 4;
            ctx.beginPath();
            ctx.moveTo(X(left), gy);
            ctx.lineTo(X(left + plotW), gy);
            ctx.stroke();
            ctx.fillText(String(Math.round(maxValue * q / 4)), left - 6 * uiScale, gy + textSize / 3);
        }
        var slot = plotW / n;
        // Speed stands on a time axis: equal time, equal width, so that days
        // without data take their room instead of vanishing.
        var axis = speed ? Logic.speedTimeAxis(points) : null;
        // Each point's centre and slot width, worked out once.
        var xs = new Array(n), ws = new Array(n);
        for (var i0 = 0; i0 < n; ++i0) {
            if (axis) {
                var at = Logic.speedPosition(points[i0], axis);
                xs[i0] = X(left + plotW * (isNaN(at) ? 1 : at));
                ws[i0] = isNaN(points[i0].time) ? slot
                         : Math.max(1, plotW * (points[i0].end - points[i0].time) / (axis.end - axis.start));
            } else {
                xs[i0] = X(left + slot * (i0 + 0.5));
                ws[i0] = slot;
            }
        }
        function px(i) { return xs[i]; }
        function slotOf(i) { return ws[i]; }
        // Only the points in view are drawn, and one beyond each edge so that
        // the line runs out of the view (the points stand in x order).
        var shown = Logic.shownPoints(xs, plotArea.width);
        function py(v) { return top + plotH - plotH * Math.min(v, maxValue) / maxValue; }
        if (speed && style !== 1) {
            ctx.fillStyle = "rgba(24, 119, 201, 0.18)";
            for (var e = shown.first; e <= shown.last; ++e)
                ctx.fillRect(px(e) - slotOf(e) / 2, py(points[e].max), slotOf(e),
                             Math.max(1, py(points[e].min) - py(points[e].max)));
        }
        if (style === 1) {
            var bw = Math.max(2, slot * 0.68);
            for (var b = shown.first; b <= shown.last; ++b) {
                ctx.fillStyle = points[b].color;
                ctx.fillRect(px(b) - bw / 2, py(points[b].value), bw, top + plotH - py(points[b].value));
            }
        } else if (style === 3) {
            ctx.fillStyle = "#1877c9";
            var radius = Math.max(2, 3 * uiScale);
            for (var p = shown.first; p <= shown.last; ++p) {
                ctx.beginPath();
                ctx.arc(px(p), py(points[p].value), radius, 0, 2 * Math.PI);
                ctx.fill();
            }
        } else {
            ctx.beginPath();
            for (var l = shown.first; l <= shown.last; ++l) {
                // A gap in the samples breaks the line.
                if (l === shown.first || points[l].gapBefore)
                    ctx.moveTo(px(l), py(points[l].value));
                else
                    ctx.lineTo(px(l), py(points[l].value));
            }
            if (style === 4) {
                ctx.lineTo(px(shown.last), top + plotH);
                ctx.lineTo(px(shown.first), top + plotH);
                ctx.closePath();
                ctx.fillStyle = "rgba(24, 119, 201, 0.25)";
                ctx.fill();
            }
            ctx.strokeStyle = "#1877c9";
            ctx.lineWidth = Math.max(1, (speed ? 1.5 : 2) * uiScale);
            ctx.lineJoin = "round";
            ctx.stroke();
            ctx.lineWidth = 1;
        }
        ctx.fillStyle = "#444444";
        var maxLabels = speed ? Math.max(3, Math.min(8, Math.floor(plotW / Math.max(90, 110 * uiScale)))) : 12;
        var k = Logic.labelStep(n, maxLabels);
        var firstDay = speed && n > 0 ? String(points[0].label).slice(0, 10) : "";
        var lastDay = speed && n > 0 ? String(points[n - 1].label).slice(0, 10) : "";
        var wanted = [];
        // Speed labels at equal steps of time.
        if (axis) {
            for (var t = 0; t < maxLabels; ++t) {
                var tickTime = axis.start + (axis.end - axis.start) * t / Math.max(1, maxLabels - 1);
                var tick = Logic.formatMinute(tickTime);
                var tickText = firstDay !== lastDay ? tick.slice(0, 5) + " " + tick.slice(11, 16) : tick.slice(11, 16);
                wanted.push({ x: X(left + plotW * t / Math.max(1, maxLabels - 1)),
                              width: ctx.measureText(tickText).width, text: tickText });
            }
        }
        for (var i = 0; i < n && !axis && speed; ++i) {
            if (i % k !== 0 && i !== n - 1)
                continue;
            var label = String(points[i].label);
            var text = firstDay !== lastDay ? label.slice(0, 5) + " " + label.slice(11, 16) : label.slice(11, 16);
            wanted.push({ x: px(i), width: ctx.measureText(text).width, text: text });
        }
        var placed = Logic.placeAxisLabels(wanted, X(left), X(left + plotW), 8 * uiScale);
        ctx.textAlign = "center";
        var labelY = top + plotH + textSize + 6;
        for (var p = 0; p < placed.length; ++p)
            ctx.fillText(wanted[placed[p].index].text, placed[p].x, labelY);
        if (speed)
            return;
        // Category labels stand level under their bars, every n-th when they
        // do not all fit.
        var texts = new Array(n), widths = new Array(n);
        for (var c = 0; c < n; ++c) {
            texts[c] = Logic.categoryLabel(points[c].label);
            widths[c] = ctx.measureText(texts[c]).width;
        }
        // As in the PDF, a label may reach into the margins beside the plot,
        // never past the drawn surface.
        var categories = Logic.categoryLabels(xs, widths, slot, X(4 * uiScale),
                                              X(left + plotW + right - 4 * uiScale), 8 * uiScale);
        for (var q2 = 0; q2 < categories.length; ++q2)
            ctx.fillText(texts[categories[q2].index], categories[q2].x, labelY);
    }
}
