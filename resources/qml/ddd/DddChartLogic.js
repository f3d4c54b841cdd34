.pragma library

// The layout rules of the data-file charts (lanes, labels, pies, axes), kept
// apart from drawing so that they can be tested without a window. The series
// themselves are prepared in C++ (the chart model): a point is {label, value,
// color}, detailed speed also {min, max, time, end, gapBefore}.

var kOthers = "#9e9e9e";

var titles = [
    ["График активности по дням", "Activity by day"],
    ["График детальной скорости", "Detailed speed"],
    ["Пробег по данным одометра", "Mileage from odometer data"],
    ["События", "Events"],
    ["Неисправности", "Faults"],
    ["Одометр по дням", "Odometer by day"],
    ["Посещённые места", "Visited places"],
    ["Параметры калибровки", "Calibration parameters"],
    ["Рабочее время по дням", "Work time by day"]
];

function title(chartType, english) {
    var entry = titles[chartType] || titles[0];
    return english ? entry[1] : entry[0];
}

function maximumZoom(chartType) {
    return chartType === 1 ? 20.0 : 3.0;
}

// The rows of the timeline: lanes of 22 to 48 pixels; more days than fit
// scroll. Returns {laneHeight, contentHeight} for a plot of `plotHeight`
// between margins of `top` and `bottom`.
function timelineLayout(laneCount, plotHeight, top, bottom) {
    var lanes = Math.max(1, laneCount);
    var laneHeight = Math.max(22, Math.min(48, plotHeight / lanes));
    return { laneHeight: laneHeight, contentHeight: top + bottom + laneHeight * lanes };
}

// The lanes that a scroll position shows, whole or in part: {first, last}.
function visibleLanes(laneCount, laneHeight, plotHeight, scrollY) {
    if (laneCount <= 0)
        return { first: -1, last: -1 };
    var first = Math.max(0, Math.floor(scrollY / laneHeight));
    var last = Math.min(laneCount - 1, Math.ceil((scrollY + plotHeight) / laneHeight) - 1);
    return { first: first, last: last };
}

function pad2(n) {
    return (n < 10 ? "0" : "") + n;
}

function formatMinute(ms) {
    var d = new Date(ms);
    return pad2(d.getUTCDate()) + "." + pad2(d.getUTCMonth() + 1) + "." + d.getUTCFullYear() + " " +
           pad2(d.getUTCHours()) + ":" + pad2(d.getUTCMinutes());
}

// The time axis of a speed series: {start, end} in ms over the points that
// have a time; null when none has.
function speedTimeAxis(points) {
    var start = NaN, end = NaN;
    for (var i = 0; i < points.length; ++i) {
        if (isNaN(points[i].time))
            continue;
        if (isNaN(start) || points[i].time < start)
            start = points[i].time;
        if (isNaN(end) || points[i].end > end)
            end = points[i].end;
    }
    return isNaN(start) ? null : { start: start, end: Math.max(end, start + 1000) };
}

// Where a speed point stands on its time axis, 0 (start) to 1 (end): the
// middle of its bucket; NaN without a time.
function speedPosition(point, axis) {
    if (!axis || isNaN(point.time))
        return NaN;
    return ((point.time + point.end) / 2 - axis.start) / (axis.end - axis.start);
}

// Twelve colours that tell the slices of one pie apart.
var kPieColors = ["#1877c9", "#d05b51", "#2e9d54", "#e0a21b", "#a14bc4", "#17a2b8",
                  "#8d6e63", "#e91e63", "#7cb342", "#3f51b5", "#ff7043", "#607d8b"];

// A pie: the 11 largest points and "Остальные" (grey) for the rest when
// there are more than 12. Each slice has a colour of its own, the one its
// legend swatch shows.
function pieSlices(points, english) {
    var kept;
    if (points.length <= 12) {
        kept = points.slice();
    } else {
        var sorted = points.slice().sort(function (a, b) { return b.value - a.value; });
        kept = sorted.slice(0, 11);
        var rest = 0;
        for (var i = 11; i < sorted.length; ++i)
            rest += sorted[i].value;
        kept.push({ label: english ? "Others" : "Остальные", value: rest, color: kOthers });
    }
    var out = [];
    for (var j = 0; j < kept.length; ++j) {
        var others = points.length > 12 && j === kept.length - 1;
        out.push({ label: kept[j].label, value: kept[j].value,
                   color: others ? kOthers : kPieColors[j % kPieColors.length] });
    }
    return out;
}

function pieLabel(label) {
    var text = String(label);
    return text.length > 34 ? text.slice(0, 33) + "…" : text;
}

// Every k-th point is labelled, and the last.
function labelStep(pointCount, maximumLabels) {
    if (maximumLabels <= 1)
        return Math.max(1, pointCount);
    return Math.max(1, Math.ceil((pointCount - 1) / (maximumLabels - 1)));
}

// Where axis labels go: each wanted label is {x, width} with x its point's
// centre; a label is kept whole inside [left, right], and skipped when it would
// come closer than `gap` to the label before it. The last label is always
// shown: labels before it give way to it. Returns the kept labels as
// {index, x} (x the drawn centre).
function placeAxisLabels(wanted, left, right, gap) {
    var kept = [];
    for (var i = 0; i < wanted.length; ++i) {
        var half = wanted[i].width / 2;
        var x = Math.max(left + half, Math.min(right - half, wanted[i].x));
        var last = i === wanted.length - 1;
        while (kept.length > 0 && x - half < kept[kept.length - 1].right + gap) {
            if (!last)
                break;
            kept.pop();
        }
        if (kept.length > 0 && x - half < kept[kept.length - 1].right + gap)
            continue;
        kept.push({ index: i, x: x, right: x + half });
    }
    return kept.map(function (k) { return { index: k.index, x: k.x }; });
}

// The longest category label drawn: longer ones end in "…".
var kCategoryLabelChars = 24;

function categoryLabel(label) {
    var text = String(label);
    return text.length > kCategoryLabelChars ? text.slice(0, kCategoryLabelChars - 1) + "…" : text;
}

// The labels under bars or points `slot` apart, level, as the PDF report
// sets them: when the widest label and a gap do not fit a slot, only every
// n-th stands (n the slots the widest one needs), the first among them; each
// is kept whole inside [left, right]. centres[i] is point i's centre,
// widths[i] its label's drawn width. Returns the labels shown as {index, x}.
function categoryLabels(centres, widths, slot, left, right, gap) {
    var widest = 0;
    for (var i = 0; i < widths.length; ++i)
        widest = Math.max(widest, widths[i]);
    var every = Math.max(1, Math.ceil((widest + gap) / Math.max(1, slot)));
    var wanted = [], indices = [];
    for (var j = 0; j < centres.length; j += every) {
        wanted.push({ x: centres[j], width: widths[j] });
        indices.push(j);
    }
    return placeAxisLabels(wanted, left, right, gap).map(function (p) {
        return { index: indices[p.index], x: p.x };
    });
}

// The part of the zoomed surface that is drawn: the visible window only, so
// that no surface is ever wider than the view (a 20× zoom of a 1200 pixel view
// would need 24 000 pixels).
function drawnWindow(viewWidth, zoom, scrollX) {
    var extent = viewWidth * Math.max(1, zoom);
    var start = Math.max(0, Math.min(scrollX, extent - viewWidth));
    return { extent: extent, start: start, width: Math.min(viewWidth, extent) };
}

// A list handed over from C++ as a plain array: each element read from the
// C++ list is made a script object anew, so the painting reads each once.
function plainArray(list) {
    var out = new Array(list.length);
    for (var i = 0; i < list.length; ++i)
        out[i] = list[i];
    return out;
}

// The points of a series that a view `viewWidth` wide shows, given their
// centres `xs` in view coordinates in ascending order: {first, last}, one
// point beyond each edge included so that a line runs out of the view.
function shownPoints(xs, viewWidth) {
    var n = xs.length;
    if (n === 0)
        return { first: 0, last: -1 };
    var first = 0, last = n - 1;
    while (first < n - 1 && xs[first + 1] < 0)
        ++first;
    while (last > first && xs[last - 1] > viewWidth)
        --last;
    return { first: first, last: last };
}

// The value axis top: the largest value (at least 1); for speed the largest
// bucket maximum rounded up to tens, at least 20.
// A value axis of four round steps (1, 2, 2.5 or 5 times a power of ten,
// whole numbers) that reaches `largest`: 689 gives 800 (ticks 0, 200, 400,
// 600, 800), so every bar stands inside the plot.
function roundAxisTop(largest) {
    var raw = Math.max(1, largest) / 4;
    var magnitude = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10));
    var factors = [1, 2, 2.5, 5, 10];
    var step = magnitude * 10;
    for (var i = 0; i < factors.length; ++i) {
        if (factors[i] * magnitude >= raw - 1e-9) {
            step = factors[i] * magnitude;
            break;
        }
    }
    return 4 * Math.max(1, step);
}

function axisTop(points, speed) {
    var top = 0;
    for (var i = 0; i < points.length; ++i)
        top = Math.max(top, speed && points[i].max !== undefined ? points[i].max : points[i].value);
    if (speed)
        return Math.max(20, Math.ceil(top / 10) * 10);
    return roundAxisTop(top);
}

function emptyText(chartType, english) {
    if (chartType === 1)
        return english ? "The file holds no detailed speed data" : "В файле нет данных детальной скорости";
    return english ? "Not enough data for a chart" : "Недостаточно данных для графика";
}
