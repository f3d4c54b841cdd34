#pragma once

// The nine charts that the export options ("graphs") can ask for, built from
// the report's datasets and drawn after the last section. Internal to the
// report renderer.

#include "report_painter.h"

#include "ddd/ddd_report.h"

#include <QList>
#include <QVariantMap>

namespace ovrant::documents::report {

// The detailed speed never gets more points than this.
inline constexpr int kMaxSpeedPoints = 800;

// The dataset of that name in the report; empty for an unknown name.
const QVariantList& dataset(const ddd::DddReport& report, const QString& name);

void addRequestedCharts(ReportPainter& painter, const ddd::DddReport& report,
                        const QVariantMap& exportOptions);
// The points of the bar and line charts built from rows, in row order:
// distance per vehicle row (end minus begin reading, rows without a positive
// distance left out), reading per day (a day without a readable reading left
// out, a reading of 0 kept), hours of work per day of the analysis (a day
// without a readable work time as 0).
QList<ChartPoint> mileagePoints(const QVariantList& vehicles);
QList<ChartPoint> odometerPoints(const QVariantList& days);
QList<ChartPoint> workingTimePoints(const QVariantMap& analysis);
// The per-second speeds of all detailed-speed rows in order.
QList<double> speedSamples(const ddd::DddReport& report);
// The speeds averaged in equal buckets, each with its smallest and largest sample.
QList<ChartPoint> decimatedSpeedPoints(const ddd::DddReport& report);

} // namespace ovrant::documents::report
