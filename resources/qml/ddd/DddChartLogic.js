.pragma library

// The series of the data-file charts, kept apart from drawing so that they can
// be tested without a window. A point is {label, value, color} (detailed speed
// also {min, max}).

var kBlue = "#1877c9";
var kGreen = "#2e9d54";
var kAmber = "#e0a21b";
var kLightBlue = "#4d9de0";
var kGrey = "#a8a8a8";
var kDarkGrey = "#777777";
var kPurple = "#a14bc4";
var kRed = "#d05b51";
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

// A number, with a decimal comma accepted; NaN when it is none.
function number(value) {
    if (value === undefined || value === null)
        return NaN;
    if (typeof value === "number")
        return value;
    var text = String(value).trim().replace(",", ".");
    if (text.length === 0 || !/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text))
        return NaN;
    return Number(text);
}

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

// "dd.MM.yyyy HH:mm:ss" (or "dd.MM.yyyy H:mm:ss") as UTC milliseconds; NaN.
function utcTime(text) {
    var m = /^(\d{2})\.(\d{2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(String(text || "").trim());
    if (!m)
        return NaN;
    return Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1]), Number(m[4]), Number(m[5]),
                    Number(m[6] || 0));
}

// A day key as a comparable date: "dd.MM.yyyy" or ISO "yyyy-MM-dd"; NaN.
function dateKey(text) {
    var t = String(text).trim();
    var m = /^(\d{2})\.(\d{2})\.(\d{4})/.exec(t);
    if (m)
        return Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1]));
    m = /^(\d{4})-(\d{2})-(\d{2})/.exec(t);
    if (m)
        return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return NaN;
}

// Orders two day keys: as numbers when both are numbers, as dates when both
// are dates, else as texts.
function compareDayKeys(a, b) {
    var na = number(a);
    var nb = number(b);
    if (!isNaN(na) && !isNaN(nb))
        return na - nb;
    var da = dateKey(a);
    var db = dateKey(b);
    if (!isNaN(da) && !isNaN(db))
        return da - db;
    return String(a).localeCompare(String(b));
}

function dayKeyOf(row) {
    var keys = ["day", "dayNo", "activityDailyPresenceCounter1"];
    for (var i = 0; i < keys.length; ++i) {
        var v = row[keys[i]];
        if (v !== undefined && v !== null && String(v).length > 0)
            return String(v);
    }
    return "0";
}

function minuteOf(row) {
    if (row.minutes !== undefined && row.minutes !== null && !isNaN(number(row.minutes)))
        return number(row.minutes);
    var m = /^(\d{1,2}):(\d{2})/.exec(String(row.time || row.timeOfChange || ""));
    return m ? Number(m[1]) * 60 + Number(m[2]) : 0;
}

function activityColor(row) {
    var a = String(row.activity || "").toLowerCase();
    if (a.indexOf("drive") >= 0 || a.indexOf("вож") >= 0)
        return kBlue;
    if (a.indexOf("work") >= 0 || a.indexOf("работ") >= 0)
        return kGreen;
    if (a.indexOf("avail") >= 0 || a.indexOf("готов") >= 0 || a.indexOf("доступ") >= 0)
        return kAmber;
    if (a.indexOf("rest") >= 0 || a.indexOf("отдых") >= 0 || a.indexOf("перерыв") >= 0)
        return kLightBlue;
    var status = String(row.cardStatus || row.status || "").toLowerCase();
    if (status.indexOf("not") >= 0 || status.indexOf("не") >= 0)
        return kGrey;
    return kDarkGrey;
}

// The activity timeline: one lane per day in day order, each a list of
// {from, to, color} in minutes. A day's last activity runs to the day's end,
// as the analysis counts it; on the newest day to `lastDayEndMinute` (the
// card's last download or the unit's current time, 1440 when that was on a
// later day, -1 or missing when it is not known: then the activity starts no
// stretch and is drawn one minute wide).
function activityLanes(rows, lastDayEndMinute) {
    var days = {};
    var order = [];
    for (var i = 0; i < rows.length; ++i) {
        var key = dayKeyOf(rows[i]);
        if (days[key] === undefined) {
            days[key] = [];
            order.push(key);
        }
        days[key].push(rows[i]);
    }
    order.sort(compareDayKeys);
    var lanes = [];
    for (var d = 0; d < order.length; ++d) {
        var dayRows = days[order[d]].slice();
        dayRows.sort(function (a, b) { return minuteOf(a) - minuteOf(b); });
        var bars = [];
        for (var r = 0; r < dayRows.length; ++r) {
            var from = Math.max(0, Math.min(1440, minuteOf(dayRows[r])));
            var newest = d === order.length - 1;
            var end = !newest ? 1440
                              : (lastDayEndMinute !== undefined && lastDayEndMinute !== null
                                 && Number(lastDayEndMinute) >= 0 ? Math.min(1440, Number(lastDayEndMinute)) : -1);
            var to = r + 1 < dayRows.length ? Math.max(0, Math.min(1440, minuteOf(dayRows[r + 1])))
                                            : (end > from ? end : Math.min(1440, from + 1));
            bars.push({ from: from, to: to, color: activityColor(dayRows[r]) });
        }
        lanes.push({ day: order[d], bars: bars });
    }
    return lanes;
}

// The valid speeds of one detailed-speed row.
function speedValues(row) {
    var raw = row.speedValues;
    if (raw === undefined || raw === null) {
        var text = row.speedsPerSecond;
        if (text === undefined || text === null)
            raw = [];
        else if (typeof text === "object")
            raw = text;
        else if (String(text).trim().charAt(0) === "[") {
            try {
                raw = JSON.parse(String(text));
            } catch (e) {
                raw = [];
            }
        } else {
            raw = String(text).split(/[;\s]+|,(?=\s|$)|,(?!\d)/);
        }
    }
    var values = [];
    for (var i = 0; i < raw.length; ++i) {
        if (raw[i] === undefined || raw[i] === null || String(raw[i]).trim().length === 0)
            continue;
        var v = number(raw[i]);
        if (isFinite(v))
            values.push(Math.max(0, v));
    }
    return values;
}

function sampleCount(rows) {
    var count = 0;
    for (var i = 0; i < rows.length; ++i) {
        var announced = number(rows[i].validSpeedCount);
        if (isFinite(announced) && announced >= 0) {
            count += announced;
            continue;
        }
        var values = speedValues(rows[i]);
        if (values.length > 0)
            count += values.length;
        else if (isFinite(number(rows[i].averageSpeed)))
            count += 1;
    }
    return count;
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

function bucketCount(width, zoom) {
    return Math.max(180, Math.min(1200, Math.floor(width * zoom / 1.6)));
}

function pad2(n) {
    return (n < 10 ? "0" : "") + n;
}

function formatMinute(ms) {
    var d = new Date(ms);
    return pad2(d.getUTCDate()) + "." + pad2(d.getUTCMonth() + 1) + "." + d.getUTCFullYear() + " " +
           pad2(d.getUTCHours()) + ":" + pad2(d.getUTCMinutes());
}

// More than this without a sample is a gap: the line breaks there.
var kSpeedGapMs = 60000;

// The bucketed speed series: mean, minimum and maximum of each bucket,
// labelled with the time of its first sample; `time` and `end` are the
// bucket's first and last sample times (ms, NaN for rows without a time),
// `gapBefore` marks a bucket that follows more than a minute without data.
// A bucket never spans a gap.
function speedSeries(rows, width, zoom) {
    var total = sampleCount(rows);
    if (total <= 0)
        return [];
    var ordered = [];
    for (var i = 0; i < rows.length; ++i)
        ordered.push({ row: rows[i], time: utcTime(rows[i].speedBlockBeginDate), index: i });
    ordered.sort(function (a, b) {
        var ra = isNaN(a.time), rb = isNaN(b.time);
        if (ra !== rb)
            return ra ? 1 : -1;
        if (!ra && a.time !== b.time)
            return a.time - b.time;
        return a.index - b.index;
    });
    var size = Math.max(1, Math.ceil(total / bucketCount(width, zoom)));
    var points = [];
    var sum = 0, n = 0, min = 0, max = 0, label = "";
    var first = NaN, last = NaN, gap = false, previous = NaN;
    var taken = 0;
    function close() {
        points.push({ label: label, value: sum / n, min: min, max: max, color: kBlue,
                      time: first, end: isNaN(last) ? NaN : last + 1000, gapBefore: gap });
        sum = 0;
        n = 0;
        gap = false;
    }
    for (var o = 0; o < ordered.length && taken < total; ++o) {
        var values = speedValues(ordered[o].row);
        if (values.length === 0) {
            var avg = number(ordered[o].row.averageSpeed);
            if (!isFinite(avg))
                continue;
            values = [Math.max(0, avg)];
        }
        for (var s = 0; s < values.length && taken < total; ++s) {
            var at = isNaN(ordered[o].time) ? NaN : ordered[o].time + s * 1000;
            var broken = !isNaN(at) && !isNaN(previous) && at - previous > kSpeedGapMs;
            if (broken && n > 0)
                close();
            if (broken)
                gap = true;
            if (!isNaN(at))
                previous = at;
            if (n === 0) {
                min = values[s];
                max = values[s];
                label = isNaN(at) ? "" : formatMinute(at);
                first = at;
            }
            last = at;
            sum += values[s];
            min = Math.min(min, values[s]);
            max = Math.max(max, values[s]);
            ++n;
            ++taken;
            if (n === size || taken === total)
                close();
        }
    }
    if (n > 0)
        close();
    return points;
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

// Counts per text, in first-seen order.
// One bar per text of the rows' type field, "—" for rows without one.
function countByType(rows, typeKey, color) {
    return countBy(rows, function (r) {
        return present(r[typeKey]) ? String(r[typeKey]) : "—";
    }, color);
}

function countBy(rows, keyOf, color) {
    var counts = {};
    var order = [];
    for (var i = 0; i < rows.length; ++i) {
        var k = keyOf(rows[i], i);
        if (counts[k] === undefined) {
            counts[k] = 0;
            order.push(k);
        }
        counts[k] += 1;
    }
    var points = [];
    for (var j = 0; j < order.length; ++j)
        points.push({ label: order[j], value: counts[order[j]], color: color });
    return points;
}

function present(value) {
    return value !== undefined && value !== null && String(value).length > 0;
}

// Distance: per vehicle row end − begin; without such rows the differences of
// the midnight odometer readings in day order.
function distanceSeries(vehicleRows, dayRows) {
    var points = [];
    for (var i = 0; i < vehicleRows.length; ++i) {
        var begin = number(vehicleRows[i].vehicleOdometerBegin);
        var end = number(vehicleRows[i].vehicleOdometerEnd);
        if (isFinite(begin) && isFinite(end) && end >= begin)
            points.push({ label: present(vehicleRows[i].vehicleRegistrationNumber1)
                                 ? String(vehicleRows[i].vehicleRegistrationNumber1) : String(i + 1),
                          value: end - begin, color: kBlue });
    }
    if (points.length > 0)
        return points;
    var ordered = [];
    for (var d = 0; d < dayRows.length; ++d)
        ordered.push({ row: dayRows[d], time: utcTime(dayRows[d].timeReal),
                       dayNo: number(dayRows[d].dayNo), index: d });
    ordered.sort(function (a, b) {
        var ra = isNaN(a.time), rb = isNaN(b.time);
        if (ra !== rb)
            return ra ? 1 : -1;
        if (!ra && a.time !== b.time)
            return a.time - b.time;
        var na = isNaN(a.dayNo), nb = isNaN(b.dayNo);
        if (!na && !nb && a.dayNo !== b.dayNo)
            return a.dayNo - b.dayNo;
        return a.index - b.index;
    });
    var previous = NaN;
    for (var k = 0; k < ordered.length; ++k) {
        var reading = number(ordered[k].row.odometerValueMidnight);
        if (!(reading > 0))
            continue;
        if (!isNaN(previous) && reading >= previous) {
            var row = ordered[k].row;
            points.push({ label: present(row.dayNo) ? String(row.dayNo)
                                 : (present(row.timeReal) ? String(row.timeReal) : String(ordered[k].index + 1)),
                          value: reading - previous, color: kBlue });
        }
        previous = reading;
    }
    return points;
}

// The points of any chart but the activity timeline.
function series(chartType, visualization, data, english, width, zoom) {
    var points;
    switch (chartType) {
    case 0:
        if (visualization === 5)
            points = countBy(data.activityRows, function (r) { return String(r.activity || "—"); }, kBlue);
        else {
            points = countBy(data.activityRows, function (r, i) {
                var key = dayKeyOf(r);
                return key === "0" ? String(i + 1) : key;
            }, kBlue);
            points.sort(function (a, b) {
                var ia = /^\d+$/.test(a.label), ib = /^\d+$/.test(b.label);
                if (ia && ib)
                    return Number(a.label) - Number(b.label);
                if (ia !== ib)
                    return ia ? -1 : 1;
                return 0;
            });
        }
        break;
    case 1:
        points = speedSeries(data.speedRows, width, zoom);
        break;
    case 2:
        points = distanceSeries(data.vehicleRows, data.dayRows);
        break;
    case 3:
        points = countByType(data.eventRows, english ? "eventTypeEnglish" : "eventType", kPurple);
        break;
    case 4:
        points = countByType(data.faultRows, english ? "faultTypeEnglish" : "faultType", kRed);
        break;
    case 5:
        points = [];
        for (var i = 0; i < data.dayRows.length; ++i)
            points.push({ label: present(data.dayRows[i].dayNo) ? String(data.dayRows[i].dayNo) : String(i + 1),
                          value: number(data.dayRows[i].odometerValueMidnight), color: kBlue });
        break;
    case 6:
        points = countBy(data.placeRows, function (r) {
            var c = present(r.dailyWorkPeriodCountry) ? r.dailyWorkPeriodCountry : (present(r.country) ? r.country : "—");
            var g = present(r.dailyWorkPeriodRegion) ? r.dailyWorkPeriodRegion : (present(r.region) ? r.region : "—");
            return String(c) + " / " + String(g);
        }, kGreen);
        break;
    case 7:
        points = [];
        var names = ["W", "K", "L", "Разрешённая скорость", "Старый одометр", "Новый одометр"];
        var keys = ["wVehicleCharacteristicConstant", "kConstantOfRecordingEquipment",
                    "iTyreCircumference", "authorisedSpeed", "oldOdometerValue", "newOdometerValue"];
        for (var c = 0; c < data.calibrationRows.length; ++c)
            for (var k = 0; k < keys.length; ++k)
                points.push({ label: names[k], value: number(data.calibrationRows[c][keys[k]]), color: kAmber });
        break;
    case 8:
        points = [];
        for (var w = 0; w < data.workingRows.length; ++w) {
            var row = data.workingRows[w];
            points.push({ label: present(row.dayNumber) ? String(row.dayNumber)
                                 : (present(row.dayKey) ? String(row.dayKey) : String(w + 1)),
                          value: number(row.workMinutes), color: kGreen });
        }
        break;
    default:
        points = [];
    }
    var kept = [];
    for (var p = 0; p < points.length; ++p)
        if (isFinite(points[p].value))
            kept.push({ label: points[p].label, value: Math.max(0, points[p].value),
                        color: points[p].color, min: points[p].min, max: points[p].max });
    return kept;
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

// Where the speed labels go: each wanted label is {x, width} with x its point's
// centre; a label is kept whole inside [left, right], and skipped when it would
// come closer than `gap` to the label before it. The last label is always
// shown: labels before it give way to it. Returns the kept labels as
// {index, x} (x the drawn centre).
function placeSpeedLabels(wanted, left, right, gap) {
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

// The part of the zoomed surface that is drawn: the visible window only, so
// that no surface is ever wider than the view (a 20× zoom of a 1200 pixel view
// would need 24 000 pixels).
function drawnWindow(viewWidth, zoom, scrollX) {
    var extent = viewWidth * Math.max(1, zoom);
    var start = Math.max(0, Math.min(scrollX, extent - viewWidth));
    return { extent: extent, start: start, width: Math.min(viewWidth, extent) };
}

// The value axis top: the largest value on a round scale (at least 4); for
// speed the largest bucket maximum rounded up to tens, at least 20.
function axisTop(points, speed) {
    var top = 0;
    for (var i = 0; i < points.length; ++i)
        top = Math.max(top, speed && points[i].max !== undefined ? points[i].max : points[i].value);
    if (speed)
        return Math.max(20, Math.ceil(top / 10) * 10);
    return roundAxisTop(top);
}

function dataCount(chartType, data, seriesPoints, speedSamples) {
    switch (chartType) {
    case 0: return data.activityRows.length;
    case 1: return speedSamples;
    case 2: return seriesPoints.length;
    case 3: return data.eventRows.length;
    case 4: return data.faultRows.length;
    case 5: return data.dayRows.length;
    case 6: return data.placeRows.length;
    case 7: return data.calibrationRows.length;
    case 8: return data.workingRows.length;
    }
    return 0;
}

function emptyText(chartType, english) {
    if (chartType === 1)
        return english ? "The file holds no detailed speed data" : "В файле нет данных детальной скорости";
    return english ? "Not enough data for a chart" : "Недостаточно данных для графика";
}
