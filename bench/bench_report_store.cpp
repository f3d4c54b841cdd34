// Saving and loading decoded reports in the report store: a vehicle-unit
// report with a full day of detailed speed (1440 one-minute blocks), and a
// saved report of 50 000 dataset rows loaded back.

#include "bench_fixtures.h"
#include "ddd/ddd_decoder.h"
#include "decode_now.h"
#include "reports/ddd_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::reports;

namespace {

// The real vehicle-unit download, which holds a full day of detailed speed.
// Without it the figures would be of other data: the program stops instead.
DddReport fullDayReport()
{
    const QString path = ovrant::bench::realFixturePath("vu-gen1-30days-activity.ddd");
    QString error;
    const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
    // 1440 is one row for each minute of a day, so a file of the right type with only 1439 rows is
    // refused too.
    if (report.fileType != DddFileType::Tachograph || report.detailedSpeed.size() < 1440) {
        std::fprintf(stderr,
                     "input missing: %s is not a vehicle-unit download with a day of "
                     "detailed speed (%s)\n",
                     qPrintable(path), qPrintable(error));
        std::exit(2);
    }
    return report;
}

DddReport fiftyThousandRows()
{
    DddReport report;
    report.fileType = DddFileType::Tachograph;
    report.analysis = {{QStringLiteral("workingHours"), QVariantList{}}};
    // i / 100 puts 100 rows on each dayNo: rows 0 to 99 get 0, row 39999 gets 399. The other
    // fields are the same in every row.
    for (int i = 0; i < 40000; ++i)
        report.activityDaily.append(
            QVariantMap{{QStringLiteral("dayNo"), i / 100},
                        {QStringLiteral("slot"), QStringLiteral("Водитель")},
                        {QStringLiteral("activity"), QStringLiteral("Drive")},
                        {QStringLiteral("timeOfChange"), QStringLiteral("10:00")}});
    for (int i = 0; i < 10000; ++i)
        report.tachoEvents.append(
            QVariantMap{{QStringLiteral("eventType"), QStringLiteral("Превышение скорости")},
                        {QStringLiteral("eventBeginTime"), QStringLiteral("01.08.2022 10:00:00")}});
    return report;
}

// The report is decoded before the timed loop, so only the save is measured. The library may call
// this function again with other iteration counts, and each call then starts on a new folder. dir
// is declared before store so that it is destroyed after it, and the folder outlives its user.
void BM_SaveFullDayOfSpeed(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ReportsDB.db"));
    DddRepository store(path);
    const DddReport report = fullDayReport();
    // Taken after store is constructed, so whatever the constructor wrote is not counted as
    // growth.
    const qint64 before = QFileInfo(path).size();
    qint64 saves = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.save(report));
        ++saves;
    }
    const qint64 growth = QFileInfo(path).size() - before;
    state.counters["speed_rows"] = static_cast<double>(report.detailedSpeed.size());
    // An average over the repeated saves of one report: growth of 6000 bytes over 3 saves gives
    // 2000. The cast comes before the division to keep the fraction, and zero saves give 0.
    state.counters["db_growth_bytes_per_save"] = saves ? static_cast<double>(growth) / saves : 0;
}
BENCHMARK(BM_SaveFullDayOfSpeed)->Unit(benchmark::kMillisecond);

void BM_LoadFiftyThousandRows(benchmark::State& state)
{
    QTemporaryDir dir;
    DddRepository store(QDir(dir.path()).filePath(QStringLiteral("ReportsDB.db")));
    const qint64 id = store.save(fiftyThousandRows());
    qint64 rows = 0;
    for (auto _ : state) {
        // loaded is destroyed at the end of each pass, so the time includes freeing its rows as
        // well as reading them.
        const DddReport loaded = store.loadReport(id, DddFileType::Tachograph);
        // Assigned, not added up, so the counter shows the rows of one load: 40000 + 10000 when
        // all come back.
        rows = loaded.activityDaily.size() + loaded.tachoEvents.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadFiftyThousandRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir profile;
    // Set before the benchmarks run, so that code reading this variable during them gets the
    // temporary folder, which lasts until main returns.
    qputenv("LOCALAPPDATA", profile.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
