#pragma once

#include "qml/ddd/ddd_chart_series.h"

#include <QObject>
#include <QVariantList>

#include <memory>

namespace ovrant::jobs {
class Job;
}

namespace ovrant::qml {

// The data-file page's chart series: prepared on the job host when a chart
// is chosen (its rows are never read into the page), then handed to the
// chart, which draws only what is in view. Choosing another chart, or other
// rows (another file), stops a preparation that is under way.
class DddChartModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    // What the prepared series are of; -1 before the first one.
    Q_PROPERTY(int chartType READ chartType NOTIFY preparedChanged)
    Q_PROPERTY(int style READ style NOTIFY preparedChanged)
    Q_PROPERTY(bool english READ english NOTIFY preparedChanged)
    Q_PROPERTY(int bucketCount READ bucketCount NOTIFY preparedChanged)
    Q_PROPERTY(double count READ count NOTIFY preparedChanged)
    Q_PROPERTY(int laneCount READ laneCount NOTIFY preparedChanged)
    // The points of a series ({label, value, color}, speed also {min, max,
    // time, end, gapBefore}); at most a few thousand.
    Q_PROPERTY(QVariantList points READ points NOTIFY preparedChanged)
    // Counts the row sets handed in, so that a chart asks again for new rows.
    Q_PROPERTY(int rowsRevision READ rowsRevision NOTIFY rowsChanged)

public:
    explicit DddChartModel(QObject* parent = nullptr);
    ~DddChartModel() override;

    // New rows: what was prepared goes, a preparation under way stops.
    void setRows(chart::ChartRows rows);

    bool preparing() const { return m_preparing; }
    int chartType() const { return m_prepared.chartType; }
    int style() const { return m_prepared.style; }
    bool english() const { return m_prepared.english; }
    int bucketCount() const { return m_prepared.bucketCount; }
    double count() const { return m_prepared.count; }
    int laneCount() const { return int(m_prepared.lanes.size()); }
    QVariantList points() const { return m_points; }
    int rowsRevision() const { return m_rowsRevision; }
    const chart::Prepared& prepared() const { return m_prepared; }

    // Starts preparing the chart (drawnWidth is the view's width × zoom,
    // which only detailed speed uses) unless it is what is prepared or being
    // prepared; one under way for another chart is stopped.
    Q_INVOKABLE void prepare(int chartType, int style, bool english, double drawnWidth);
    // Stops a preparation under way (leaving the charts).
    Q_INVOKABLE void cancel();
    // The lanes first .. last of the timeline as {day, bars: [{from, to,
    // color}]}, for drawing the ones in view.
    Q_INVOKABLE QVariantList lanes(int first, int last) const;

signals:
    void preparingChanged();
    void preparedChanged();
    void rowsChanged();

private:
    struct Request {
        int chartType = -1;
        int style = -1;
        bool english = false;
        int bucketCount = 0;
        bool operator==(const Request& other) const
        {
            return chartType == other.chartType && style == other.style &&
                   english == other.english && bucketCount == other.bucketCount;
        }
    };
    static Request requestOf(int chartType, int style, bool english, double drawnWidth);
    void finish(chart::Prepared prepared, QVariantList points);
    void setPreparing(bool preparing);

    std::shared_ptr<const chart::ChartRows> m_rows;
    int m_rowsRevision = 0;
    chart::Prepared m_prepared;
    QVariantList m_points;
    Request m_shown;
    Request m_pending;
    bool m_preparing = false;
    std::unique_ptr<jobs::Job> m_job;
};

} // namespace ovrant::qml
