// Rendering the PDF report of a decoded data file: the real 30-day
// vehicle-unit download with every section and every chart, and a synthetic
// vehicle-unit report of 10 000 table rows. Each case reports its time, its
// page count, the peak of the live heap during one extra render (all
// allocations of the process go through the malloc below, which counts them
// only then) and the process's peak resident size so far.
// Target: 10 000 rows < 3 s; main() prints it as met or missed.

#include "bench_fixtures.h"
#include "bench_heap.h"
#include "ddd/ddd_decoder.h"
#include "documents/ddd_report_renderer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

using ovrant::ddd::DddFileType;
using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;
using ovrant::documents::DddReportRenderer;

// Built once on first use and returned by reference, so the timed renders and the heap render
// share one map and building it does not recur inside the timed loop.
const QVariantMap& everyChart()
{
    static const QVariantMap options{
        {QStringLiteral("graphs"),
         QStringList{"activity", "speed", "mileage", "events", "faults", "odometer", "places",
                     "calibration", "workingTime"}}};
    return options;
}

DddReport realVehicleUnit()
{
    // realFixture() ends the process with code 2 on a missing or empty file, so the decoder is not
    // handed empty bytes.
    const QByteArray bytes = ovrant::bench::realFixture("vu-gen1-30days-activity.ddd");
    // A fixed date and time in place of the clock's, so every run gives the decoder the same
    // arguments.
    return Decoder::decode(bytes, QStringLiteral("vu-gen1-30days-activity.ddd"),
                           QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
}

// 10 000 rows: activity changes, events and places of a busy vehicle unit.
DddReport tenThousandRows()
{
    DddReport report;
    // Set by hand as no decoder runs here; renderBenchmark() skips a report whose type is Unknown.
    report.fileType = DddFileType::Tachograph;
    report.fileName = QStringLiteral("bench.ddd");
    report.vin = QStringLiteral("ZZZ00000000000003");
    // The day advances every 200 rows, the time by a minute a row, wrapping after 1440. Row 1500
    // gets day 8 (1500 / 200 + 1) and 01:00 (1500 % 1440 = 60 minutes).
    for (int i = 0; i < 8000; ++i)
        report.activityDaily.append(QVariantMap{
            {QStringLiteral("dayNo"), i / 200 + 1},
            {QStringLiteral("timeOfChange"), QStringLiteral("%1:%2")
                                                 .arg(i % 1440 / 60, 2, 10, QLatin1Char('0'))
                                                 .arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("cardStatus"), QStringLiteral("Вставлена")},
            {QStringLiteral("activity"), QStringLiteral("Вождение")}});
    for (int i = 0; i < 1000; ++i)
        report.tachoEvents.append(QVariantMap{
            {QStringLiteral("eventType"), QStringLiteral("Движение без соответствующей карты")},
            {QStringLiteral("eventRecordPurpose"), QStringLiteral("Одно из 10 последних")},
            {QStringLiteral("eventBeginTime"), QStringLiteral("07.07.2022 10:14:53")},
            {QStringLiteral("eventEndTime"), QStringLiteral("07.07.2022 10:15:22")}});
    // Two rows a day, so days run from 1 to 500. The three loops must keep adding up to 10 000
    // (8000 + 1000 + 1000), the count the target is stated for.
    for (int i = 0; i < 1000; ++i)
        report.placeDailyWorkPeriod.append(
            QVariantMap{{QStringLiteral("dayNo"), i / 2 + 1},
                        {QStringLiteral("entryTime"), QStringLiteral("15.08.2022 5:13:14")},
                        {QStringLiteral("entryTypeDailyWorkPeriod"), QStringLiteral("Begin")},
                        {QStringLiteral("dailyWorkPeriodCountry"), QStringLiteral("0X0F")},
                        {QStringLiteral("vehicleOdometerValue"), 266236 + i}});
    return report;
}

// In kilobytes on Linux. It is the high-water mark of the whole process and never falls, so a
// later case's figure includes what earlier ones needed.
long long maxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Measured {
    double ms = 0;
    double peakHeapMb = 0;
    long long pdfBytes = 0;
};
// Outlives the benchmark functions, so main() can read it after the runs. The map is ordered by
// label, and a repeated run under one label overwrites its entry.
std::map<std::string, Measured>& measurements()
{
    static std::map<std::string, Measured> table;
    return table;
}

void renderBenchmark(benchmark::State& state, const DddReport& report, const char* label)
{
    if (report.fileType == DddFileType::Unknown) {
        state.SkipWithError("input missing (set OVRANT_FIXTURES_DIR to the fixtures folder)");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    // Summed separately from the library's own timing, because main() needs the mean to judge the
    // target.
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        if (!DddReportRenderer::writePdf(path, report, everyChart(), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // One more render with the heap counted from zero.
    ovrant::bench::startHeapCount();
    // Outside the timed loop, so counting does not slow the measured renders. The report was
    // allocated before the count began and is not part of the figure.
    DddReportRenderer::writePdf(path, report, everyChart());
    const long long peakGrowth = ovrant::bench::stopHeapCount();
    const double mb = 1024.0 * 1024.0;
    Measured& entry = measurements()[label];
    // The mean per render: 6 s over 3 iterations gives 2000 ms.
    entry.ms = seconds * 1000.0 / double(state.iterations());
    entry.peakHeapMb = double(peakGrowth) / mb;
    // Read while the temporary folder still exists; it goes when the function returns.
    entry.pdfBytes = QFile(path).size();
    state.counters["peak_heap_MB"] = entry.peakHeapMb;
    state.counters["max_rss_MB"] = double(maxResidentKb()) / 1024.0;
    state.counters["pdf_KB"] = double(entry.pdfBytes) / 1024.0;
}

void BM_ReportRealVehicleUnit(benchmark::State& state)
{
    // Decoded on the first call and before the timed loop, so decoding is not in the render time.
    static const DddReport report = realVehicleUnit();
    renderBenchmark(state, report, "vu30");
}

void BM_ReportTenThousandRows(benchmark::State& state)
{
    static const DddReport report = tenThousandRows();
    renderBenchmark(state, report, "rows10k");
}

} // namespace

BENCHMARK(BM_ReportRealVehicleUnit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Fonts and PDF writing need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own arguments out of argc and argv first, then the benchmark library takes its
    // flags; whatever remains is reported as unrecognized and ends the program with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nReport PDF (one core):\n");
    int missed = 0;
    for (const auto& [label, entry] : measurements()) {
        const bool target = label == "rows10k";
        // Only rows10k can miss; a mean of exactly 3000 ms already counts as missed.
        const bool met = !target || entry.ms < 3000;
        std::printf("  %-8s %9.1f ms%s  peak heap %7.1f MB  PDF %7lld KB  %s\n", label.c_str(),
                    entry.ms, target ? " (< 3000)" : "", entry.peakHeapMb, entry.pdfBytes / 1024,
                    target ? (met ? "met" : "MISSED") : "");
        if (!met)
            ++missed;
    }
    std::printf("  max resident %.1f MB\n", double(maxResidentKb()) / 1024.0);
    // 3 marks a missed target, distinct from 1 for bad arguments and 2 for a missing input.
    return missed == 0 ? 0 : 3;
}
