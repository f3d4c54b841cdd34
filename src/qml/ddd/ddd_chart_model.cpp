/*
 * Runs chart::prepare on a job and publishes its result, so the interface thread never walks the
 * rows itself. prepare() reduces its arguments to a Request, returns early when that is pending or
 * shown, and otherwise replaces the running job. The job reads a shared, constant set of rows and
 * returns an Outcome, which finish() moves into the members before it signals. m_pending describes
 * the running job, m_shown what the members hold. setRows() must cancel first, so that a result of
 * the old rows can't land after the new ones are in.
 */
#include "qml/ddd/ddd_chart_model.h"

#include "jobs/job.h"

#include <QVariantMap>

#include <cmath>

namespace ovrant::qml {

namespace {

QVariantMap pointMap(const chart::Point& point)
{
    QVariantMap map{{QStringLiteral("label"), point.label},
                    {QStringLiteral("value"), point.value},
                    {QStringLiteral("color"), point.color}};
    // Other points leave these keys out, so a reader of the map must expect them to be missing.
    if (point.speed) {
        map.insert(QStringLiteral("min"), point.min);
        map.insert(QStringLiteral("max"), point.max);
        map.insert(QStringLiteral("time"), point.time);
        map.insert(QStringLiteral("end"), point.end);
        map.insert(QStringLiteral("gapBefore"), point.gapBefore);
    }
    return map;
}

struct Outcome {
    chart::Prepared prepared;
    QVariantList points;
};

} // namespace

DddChartModel::DddChartModel(QObject* parent)
    : QObject(parent), m_rows(std::make_shared<const chart::ChartRows>())
{
}

DddChartModel::~DddChartModel()
{
    if (m_job)
        m_job->requestStop();
    m_job.reset();
}

void DddChartModel::setRows(chart::ChartRows rows)
{
    // Comes before the swap: a job still running would hand finish() series made from the old
    // rows.
    cancel();
    m_rows = std::make_shared<const chart::ChartRows>(std::move(rows));
    ++m_rowsRevision;
    m_prepared = chart::Prepared();
    m_points.clear();
    // The default chart type of -1 matches no real chart, so the next prepare() starts a job even
    // for the chart shown before.
    m_shown = Request();
    emit preparedChanged();
    emit rowsChanged();
}

DddChartModel::Request DddChartModel::requestOf(int chartType, int style, bool english,
                                                double drawnWidth)
{
    // Only detailed speed depends on the width, and only through its bucket
    // count; only the event and fault types on the language.
    Request request;
    request.chartType = chartType;
    request.style = style;
    request.english = (chartType == 3 || chartType == 4) && english;
    request.bucketCount = chartType == 1 ? chart::bucketCount(drawnWidth) : 0;
    return request;
}

void DddChartModel::prepare(int chartType, int style, bool english, double drawnWidth)
{
    // NaN or infinity becomes 0, which gives detailed speed its smallest bucket count.
    if (!std::isfinite(drawnWidth))
        drawnWidth = 0;
    const Request request = requestOf(chartType, style, english, drawnWidth);
    if (m_preparing && request == m_pending)
        return;
    // The shown chart only counts while nothing is pending; otherwise the running job would still
    // replace it with another one.
    if (!m_preparing && request == m_shown)
        return;
    if (m_job)
        m_job->requestStop();
    // A stopped preparation looks at its flag every few hundred rows: the
    // wait here is short, and its result, if any, is dropped with the job.
    m_job.reset();
    m_pending = request;
    setPreparing(true);
    jobs::JobStop stop;
    stop.name = QStringLiteral("chart");
    stop.boundMs = 5000;
    // The job holds its own reference to the rows, so setRows() can replace m_rows without pulling
    // them away.
    m_job = jobs::startJob(
        this,
        [rows = m_rows, chartType, style, english = request.english,
         drawnWidth](const std::atomic<bool>& stopFlag) {
            Outcome outcome;
            outcome.prepared =
                chart::prepare(*rows, chartType, style, english, drawnWidth, stopFlag);
            // The points' maps are built here too, so that the interface
            // thread only hands them on.
            outcome.points.reserve(outcome.prepared.points.size());
            for (const chart::Point& point : outcome.prepared.points)
                outcome.points.append(pointMap(point));
            return outcome;
        },
        [this](Outcome outcome) { finish(std::move(outcome.prepared), std::move(outcome.points)); },
        std::move(stop));
}

void DddChartModel::finish(chart::Prepared prepared, QVariantList points)
{
    // A cancelled result has had its series emptied and must not replace the chart on show.
    if (prepared.cancelled)
        return;
    m_prepared = std::move(prepared);
    m_points = std::move(points);
    // Set before the signals, so that a handler calling prepare() with the same arguments finds
    // nothing to do.
    m_shown = m_pending;
    setPreparing(false);
    emit preparedChanged();
}

void DddChartModel::cancel()
{
    if (m_job)
        m_job->requestStop();
    m_job.reset();
    // m_prepared and m_shown stay, so the last finished chart remains and asking for it again is
    // free.
    setPreparing(false);
}

void DddChartModel::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    emit preparingChanged();
}

QVariantList DddChartModel::lanes(int first, int last) const
{
    QVariantList out;
    const auto& lanes = m_prepared.lanes;
    first = std::max(0, first);
    // With no lanes this is at most -1, so the loop doesn't run and the list is empty.
    last = std::min(int(lanes.size()) - 1, last);
    for (int d = first; d <= last; ++d) {
        QVariantList bars;
        bars.reserve(lanes[d].bars.size());
        for (const chart::Bar& bar : lanes[d].bars)
            bars.append(QVariantMap{{QStringLiteral("from"), bar.from},
                                    {QStringLiteral("to"), bar.to},
                                    {QStringLiteral("color"), bar.color}});
        out.append(
            QVariantMap{{QStringLiteral("day"), lanes[d].day}, {QStringLiteral("bars"), bars}});
    }
    return out;
}

} // namespace ovrant::qml
