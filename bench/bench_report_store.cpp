// Saving and loading decoded reports in the report store: a vehicle-unit
// report with a full day of detailed speed (1440 one-minute blocks), and a
// saved report of 50 000 dataset rows loaded back.

#include "ddd/ddd_decoder.h"
#include "decode_now.h"
#include "reports/ddd_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::reports;

namespace {

QVariantList speedValues(int second)
{
    QVariantList values;
    for (int i = 0; i < 60; ++i)
        values << (second + i) % 90;
    return values;
}

// A vehicle-unit report with a full day of detailed speed: the real download
// when the real fixtures are there, else a synthetic day.
DddReport fullDayReport()
{
    DddReport report = Decoder::decodeFile(
        QStringLiteral(OVRANT_FIXTURES_DIR "/real/vu-gen1-30days-activity.ddd"), kDecodeNow);
    if (report.fileType == DddFileType::Tachograph && report.detailedSpeed.size() >= 1440)
        return report;
    report = DddReport();
    report.fileType = DddFileType::Tachograph;
    report.vin = QStringLiteral("ZZZ00000000000002");
    for (int minute = 0; minute < 1440; ++minute) {
        const QVariantList values = speedValues(minute);
        QStringList text;
        for (const QVariant& v : values)
            text << v.toString();
        report.detailedSpeed.append(QVariantMap{
            {QStringLiteral("speedBlockBeginDate"), QStringLiteral("31.07.2022 %1:%2:00")
                                                        .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                                        .arg(minute % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("speedsPerSecond"), text.join(QLatin1Char(' '))},
            {QStringLiteral("speedValues"), values}});
    }
    return report;
}

DddReport fiftyThousandRows()
{
    DddReport report;
    report.fileType = DddFileType::Tachograph;
    report.analysis = {{QStringLiteral("workingHours"), QVariantList{}}};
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

void BM_SaveFullDayOfSpeed(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ReportsDB.db"));
    DddRepository store(path);
    const DddReport report = fullDayReport();
    const qint64 before = QFileInfo(path).size();
    qint64 saves = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.save(report));
        ++saves;
    }
    const qint64 growth = QFileInfo(path).size() - before;
    state.counters["speed_rows"] = static_cast<double>(report.detailedSpeed.size());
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
        const DddReport loaded = store.loadReport(id, DddFileType::Tachograph);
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
    qputenv("LOCALAPPDATA", profile.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
