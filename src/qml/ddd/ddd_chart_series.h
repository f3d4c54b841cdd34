#pragma once

// The series of the data-file charts, prepared away from the interface
// thread: the activity timeline's lanes and the points of every other chart,
// from the report's rows. The page's chart only draws what these give; its
// layout rules (lane heights, visible lanes, labels, pies) stay in
// DddChartLogic.js.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <atomic>

namespace ovrant::qml::chart {

// The rows each metric is drawn from, as the page chooses them.
struct ChartRows {
    QVariantList activity;
    QVariantList speed;
    QVariantList vehicles;
    QVariantList events;
    QVariantList faults;
    QVariantList days;
    QVariantList places;
    QVariantList calibrations;
    QVariantList working;
    // Where the newest day's data end, as a minute of that day; -1 unknown.
    int lastDayEndMinute = -1;
};

struct Bar {
    double from = 0;
    double to = 0;
    QString color;
};

struct Lane {
    QString day;
    QVector<Bar> bars;
};

// A point of a series. Speed points also carry their bucket's range and
// times (ms since the epoch, NaN without a time).
struct Point {
    QString label;
    double value = 0;
    QString color;
    bool speed = false;
    double min = 0;
    double max = 0;
    double time = 0;
    double end = 0;
    bool gapBefore = false;
};

// What one chart needs to be drawn.
struct Prepared {
    int chartType = -1;
    int style = -1;
    bool english = false;
    int bucketCount = 0;
    // The data count of the legend ("Элементов: %1").
    double count = 0;
    QVector<Lane> lanes;
    QVector<Point> points;
    bool cancelled = false;
};

// Metric 0 in style 0 is the timeline (lanes); every other pair a series.
bool isTimeline(int chartType, int style);

// A number, with a decimal comma accepted; NaN when it is none.
double number(const QVariant& value);
// "dd.MM.yyyy HH:mm:ss" (or "H:mm[:ss]") as UTC milliseconds; NaN.
double utcTime(const QString& text);
// Orders two day keys: as numbers, as dates ("dd.MM.yyyy" or ISO), else as
// texts in the locale's order; < 0, 0 or > 0.
double compareDayKeys(const QString& a, const QString& b);
QString dayKeyOf(const QVariantMap& row);
double minuteOf(const QVariantMap& row);
QString activityColor(const QVariantMap& row);

// The valid speeds of one detailed-speed row (negative ones as 0).
QVector<double> speedValues(const QVariantMap& row);
double sampleCount(const QVariantList& rows);
// The bucket count for a drawn width (view width × zoom): 180 .. 1200.
int bucketCount(double drawnWidth);

// Returns false (leaving out partial) when stop was set.
bool activityLanes(const QVariantList& rows, int lastDayEndMinute, QVector<Lane>* out,
                   const std::atomic<bool>& stop);
bool speedSeries(const QVariantList& rows, double drawnWidth, QVector<Point>* out,
                 const std::atomic<bool>& stop);
QVector<Point> distanceSeries(const QVariantList& vehicleRows, const QVariantList& dayRows);
// The points of any chart but the timeline and detailed speed.
QVector<Point> series(int chartType, int style, const ChartRows& rows, bool english);

// Everything a chart draws, for its metric, style, language and drawn width
// (the width matters to detailed speed only).
Prepared prepare(const ChartRows& rows, int chartType, int style, bool english, double drawnWidth,
                 const std::atomic<bool>& stop);

} // namespace ovrant::qml::chart
