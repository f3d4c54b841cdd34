// How long the interface thread is blocked while the data-file page is used:
// the page is opened offscreen over the real data-file controller with the
// software renderer, and a 10 ms timer on the interface thread records the
// longest gap between its ticks during each step: opening the file, choosing
// the charts, switching between the nine charts, scrolling the timeline to
// its last day and zooming. The time from choosing the charts to the first
// drawn chart is measured too.
//
// Inputs: the real downloads, and, made from them at run time, a driver card
// of 1080 days and 2000 vehicles and a vehicle unit of 365 days
// (bench_large_inputs.h). Bounds: no step blocks for more than 50 ms; the
// first chart appears within 300 ms. Each bound is printed as met or MISSED;
// the exit code is 3 when one was missed.
//
// A plain program, not a Google Benchmark case. Given --small (or the smoke
// run's --benchmark_min_time) it takes the real downloads only.

#include "bench_fixtures.h"
#include "bench_large_inputs.h"
#include "bench_offscreen.h"
#include "qml/ddd/ddd_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

namespace {

using ovrant::bench::settle;
using ovrant::bench::waitFor;

constexpr qint64 kGapBoundMs = 50;
constexpr qint64 kFirstChartBoundMs = 300;

// What the page reaches of the application controller.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* ddd READ ddd CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)

public:
    explicit AppStandIn(QObject* ddd) : m_ddd(ddd) {}
    QObject* ddd() const { return m_ddd; }
    QObject* settings() const { return nullptr; }
    Q_INVOKABLE void resumeDeviceMonitoring() {}
    Q_INVOKABLE void quit() {}
    Q_INVOKABLE void writeDiagnosticLog(const QString&) {}

private:
    QObject* m_ddd;
};

// The longest time between two ticks of a 10 ms timer since begin().
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void begin()
    {
        m_last = m_clock.elapsed();
        m_longest = 0;
    }
    // The gap still open counts too.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Input {
    QString name;
    QByteArray bytes;
};

class Run {
public:
    explicit Run(const Input& input) : m_input(input) {}

    bool exec(const QString& folder)
    {
        const QString path = QDir(folder).filePath(m_input.name + QStringLiteral(".ddd"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_input.bytes) != m_input.bytes.size())
            return fail("the input could not be written");
        file.close();

        ovrant::qml::QmlDddController controller;
        AppStandIn app(&controller);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(&app)},
                                   {QStringLiteral("navigationStack"), QVariant()}});
        view.setSource(QUrl(QStringLiteral("qrc:/qml/Ovrant/ddd/DddPage.qml")));
        if (view.status() != QQuickView::Ready)
            return fail("the page did not load");
        view.show();
        QObject* page = view.rootObject();
        auto* chart = page->findChild<QObject*>(QStringLiteral("chart"));
        if (!chart)
            return fail("the page has no chart");
        qint64 frames = 0;
        QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        settle(300);

        GapMeter meter;
        // Open the file.
        meter.begin();
        if (!controller.openFile(path))
            return fail("the file was not opened");
        if (!waitFor([&] { return !controller.busy(); }, 60000))
            return fail("the decode did not end");
        settle(300);
        step("open file", meter.longest());

        const auto ready = [&] {
            return chart->property("current").toBool() && !chart->property("preparing").toBool();
        };
        // Choose the charts: the first chart is the activity timeline.
        meter.begin();
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(page, "openCharts");
        if (!waitFor(ready, 20000))
            return fail("the first chart was not prepared");
        if (qEnvironmentVariableIsSet("OVRANT_BENCH_VERBOSE"))
            std::printf("%-26s   prepared after %lld ms\n", qPrintable(m_input.name),
                        static_cast<long long>(clock.elapsed()));
        // Its canvas paints on a thread of its own; then a frame shows it.
        if (!waitFor([&] { return chart->property("drawn").toBool(); }, 20000))
            return fail("the first chart was not painted");
        const qint64 drawnAfter = frames;
        waitFor([&] { return frames > drawnAfter; }, 5000);
        const qint64 firstChart = clock.elapsed();
        std::printf("%-26s %-20s %d days, %d activity changes\n", qPrintable(m_input.name), "",
                    chart->property("laneCount").toInt(), chart->property("count").toInt());
        settle(300);
        step("choose charts", meter.longest());
        bound("first chart", firstChart, kFirstChartBoundMs);

        // Every other chart, in every style of the first one, and back.
        qint64 worstSwitch = 0;
        QString worstChart;
        const auto choose = [&](int metric, int style) {
            meter.begin();
            page->setProperty("selectedChartMetric", metric);
            page->setProperty("selectedChartStyle", style);
            waitFor(ready, 20000);
            settle(150);
            if (qEnvironmentVariableIsSet("OVRANT_BENCH_VERBOSE"))
                std::printf("%-26s   metric %d style %d: %lld ms\n", qPrintable(m_input.name),
                            metric, style, static_cast<long long>(meter.longest()));
            if (meter.longest() > worstSwitch) {
                worstSwitch = meter.longest();
                worstChart = QStringLiteral("metric %1, style %2").arg(metric).arg(style);
            }
        };
        for (int metric = 1; metric <= 8; ++metric)
            choose(metric, 0);
        for (int style = 1; style <= 5; ++style)
            choose(0, style);
        choose(0, 0);
        step("switch charts", worstSwitch);
        std::printf("%-26s %-20s (the longest: %s)\n", qPrintable(m_input.name), "",
                    qPrintable(worstChart));

        // The timeline's newest day.
        meter.begin();
        QMetaObject::invokeMethod(chart, "scrollToLastDay");
        settle(300);
        step("scroll to last day", meter.longest());

        // Zoom the timeline, then the detailed speed to its largest factor.
        meter.begin();
        chart->setProperty("zoomFactor", 3.0);
        settle(200);
        QMetaObject::invokeMethod(chart, "scrollToEnd");
        settle(200);
        page->setProperty("selectedChartMetric", 1);
        waitFor(ready, 20000);
        for (double zoom = 2.0; zoom <= 20.0; zoom += 6.0) {
            chart->setProperty("zoomFactor", zoom);
            settle(60);
        }
        settle(400);
        waitFor(ready, 20000);
        QMetaObject::invokeMethod(chart, "scrollToEnd");
        settle(200);
        step("zoom", meter.longest());
        view.setSource(QUrl());
        return !m_missed;
    }

    bool missed() const { return m_missed; }

private:
    bool fail(const char* what)
    {
        std::printf("%-26s %s\n", qPrintable(m_input.name), what);
        m_missed = true;
        return false;
    }
    void step(const char* name, qint64 gapMs) { bound(name, gapMs, kGapBoundMs, "longest gap"); }
    void bound(const char* name, qint64 ms, qint64 limit, const char* what = "after")
    {
        const bool met = ms <= limit;
        m_missed = m_missed || !met;
        std::printf("%-26s %-20s %s %4lld ms (bound %lld ms): %s\n", qPrintable(m_input.name), name,
                    what, static_cast<long long>(ms), static_cast<long long>(limit),
                    met ? "met" : "MISSED");
        std::fflush(stdout);
    }

    Input m_input;
    bool m_missed = false;
};

} // namespace

int main(int argc, char** argv)
{
    bool small = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--small" || arg.startsWith("--benchmark_min_time"))
            small = true;
    }
    QTemporaryDir profile;
    if (!profile.isValid())
        return 2;
    // The bounds are for the software renderer, which draws on this thread.
    ovrant::bench::useOffscreenProfile(profile.path());
    QGuiApplication app(argc, argv);

    const QByteArray card = ovrant::bench::realFixture("card-gen1-wrapped.ddd");
    const QByteArray unit = ovrant::bench::realFixture("vu-gen1-30days-activity.ddd");
    QList<Input> inputs{{QStringLiteral("card-real-227-days"), card},
                        {QStringLiteral("vu-real-30-days"), unit}};
    if (!small) {
        inputs.append(
            {QStringLiteral("card-1080-days"), ovrant::bench::largeCard(card, 1080, 2000)});
        inputs.append({QStringLiteral("vu-365-days"), ovrant::bench::largeVehicleUnit(unit, 365)});
    }
    bool missed = false;
    for (const Input& input : inputs) {
        std::printf("%-26s %lld bytes\n", qPrintable(input.name),
                    static_cast<long long>(input.bytes.size()));
        Run run(input);
        run.exec(profile.path());
        missed = missed || run.missed();
    }
    std::printf("%s\n", missed ? "bounds: some MISSED" : "bounds: all met");
    return missed ? 3 : 0;
}

#include "bench_chart_gaps.moc"
