// Decoding speed and memory of Decoder::decode (analysis included) over a
// driver-card download, a 30-day vehicle-unit download with a full day of
// detailed speed (the real fixtures, found through OVRANT_FIXTURES_DIR), a
// 1 MB synthetic vehicle-unit file and 1 MB of random bytes.
//
// The time of a case is the time Decoder::decode takes to hand over its
// report; freeing the report afterwards is timed apart ("release_ms", and
// "then … to free" in the target lines). Besides, every case reports the input
// size, the peak of the live heap during one decode (all allocations of the
// process go through the malloc below, which counts them during one extra
// decode made after the timed ones, so that the counting does not weigh on the
// times) and the process's peak resident size so far.
// Targets on one core: card < 20 ms, ~100 KB vehicle unit < 50 ms, 1 MB of
// random bytes < 1 s and < 200 MB peak; main() prints each as met or missed.
//
// The card's target is judged on two medians measured by hand besides the
// Google Benchmark case (whose figure, in a short run such as the smoke
// run's, is one or two decodes): the first decode of each of kCardFirstRuns
// new processes, which pays the one-time costs a user meets on opening one
// file (mostly the heap, taken from the system one page fault at a time; the
// page faults are printed too), and kCardLaterRuns decodes of one process
// after a warm-up. Both must be below the target; min and max are printed
// beside them.

#include "bench_fixtures.h"
#include "bench_heap.h"
#include "bench_timing.h"
#include "ddd/ddd_decoder.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>

using ovrant::test::kDecodeNow;

namespace {

using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;
namespace builders = ovrant::test::ddd;

using ovrant::bench::realFixture;

// A vehicle-unit download of about 1 MB: the overview, a year of activity
// days with several cards, many changes and places, full event and fault
// lists, one day (1440 minutes) of detailed speed and the technical data.
QByteArray syntheticVehicleUnit()
{
    QByteArray file = builders::vuOverviewBlock(builders::VuOverview());
    const quint32 firstDay = 1627775999; // 2021-07-31 23:59:59
    builders::VuCardIw card;
    for (int day = 0; day < 365; ++day) {
        builders::VuActivityDay activity;
        activity.timeReal = firstDay + quint32(day) * 86400u;
        activity.odometerMidnight = 200000u + quint32(day) * 400u;
        card.insertion = activity.timeReal - 86399u + 3600u;
        card.withdrawal = card.insertion + 36000u;
        for (int i = 0; i < 4; ++i)
            activity.cardIwRecords.append(builders::vuCardIwRecord(card));
        for (int i = 0; i < 480; ++i) {
            const quint16 slot = (i % 2) ? 0x8000 : 0;
            const quint16 activityBits = quint16((i / 2 % 4) << 11);
            activity.activityChanges.append(quint16(slot | activityBits | quint16(i * 3 % 1440)));
        }
        for (int i = 0; i < 20; ++i)
            activity.places.append(builders::vuPlaceRecord(1, card.cardNumber,
                                                           card.insertion + quint32(i) * 60u,
                                                           quint8(i % 2), 15, 0, 200000u));
        for (int i = 0; i < 10; ++i)
            activity.specificConditions.append(builders::be32(card.insertion + quint32(i)) +
                                               QByteArray(1, char(1 + i % 4)));
        file.append(builders::vuActivityBlock(activity));
    }
    builders::VuEventsFaults events;
    for (int i = 0; i < 255; ++i) {
        const quint32 begin = firstDay + quint32(i) * 3600u;
        events.faults.append(builders::vuFaultRecord(0x31, 1, begin, begin + 600));
        events.events.append(builders::vuEventRecord(0x05, 1, begin, begin + 600, 1));
    }
    file.append(builders::vuEventsFaultsBlock(events));
    QList<QByteArray> speed;
    for (int minute = 0; minute < 1440; ++minute)
        speed.append(builders::vuSpeedBlock(firstDay + quint32(minute) * 60u,
                                            QByteArray(60, char(40 + minute % 50))));
    file.append(builders::vuDetailedSpeedBlock(speed));
    builders::VuTechnicalData technical;
    for (int i = 0; i < 5; ++i)
        technical.calibrations.append(builders::vuCalibrationRecord(builders::VuCalibration()));
    file.append(builders::vuTechnicalBlock(technical));
    return file;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

long long maxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Measured {
    double msPerDecode = 0;
    double peakHeapMb = 0;
    double releaseMs = 0;
    qsizetype inputBytes = 0;
};
std::map<std::string, Measured>& measurements()
{
    static std::map<std::string, Measured> table;
    return table;
}

void decodeBenchmark(benchmark::State& state, const QByteArray& data, const char* label)
{
    // The time of a decode is the time until the report is there; freeing it
    // later, when it is no longer shown, is timed apart.
    double releaseSeconds = 0;
    for (auto _ : state) {
        std::optional<DddReport> report =
            Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow);
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        report.reset();
        releaseSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    // One more decode with the heap counted from zero: only blocks allocated
    // (and freed) during it are seen, so the peak is its own.
    ovrant::bench::startHeapCount();
    {
        DddReport report = Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow);
        benchmark::DoNotOptimize(report);
    }
    const long long peakGrowth = ovrant::bench::stopHeapCount();
    const double mb = 1024.0 * 1024.0;
    state.counters["input_bytes"] = double(data.size());
    state.counters["release_ms"] = releaseSeconds * 1000.0 / double(state.iterations());
    state.counters["peak_heap_MB"] = double(peakGrowth) / mb;
    state.counters["max_rss_MB"] = double(maxResidentKb()) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    Measured& entry = measurements()[label];
    entry.inputBytes = data.size();
    entry.peakHeapMb = double(peakGrowth) / mb;
    entry.releaseMs = releaseSeconds * 1000.0 / double(state.iterations());
}

void BM_DecodeDriverCard(benchmark::State& state)
{
    static const QByteArray data = realFixture("card-gen1-wrapped.ddd");
    decodeBenchmark(state, data, "card");
}

void BM_DecodeVehicleUnit30Days(benchmark::State& state)
{
    static const QByteArray data = realFixture("vu-gen1-30days-activity.ddd");
    decodeBenchmark(state, data, "vu30");
}

void BM_DecodeVehicleUnitSynthetic1MB(benchmark::State& state)
{
    static const QByteArray data = syntheticVehicleUnit();
    decodeBenchmark(state, data, "vu1mb");
}

void BM_DecodeRandom1MB(benchmark::State& state)
{
    static const QByteArray data = randomBytes(1 << 20, 18);
    decodeBenchmark(state, data, "random");
}

// The same random megabyte behind a vehicle-unit and a driver-card header, so
// that the block splitters and record decoders see it too.
void BM_DecodeRandom1MBAsVehicleUnit(benchmark::State& state)
{
    static const QByteArray data = QByteArray::fromHex("7601") + randomBytes(1 << 20, 18);
    decodeBenchmark(state, data, "random_vu");
}

void BM_DecodeRandom1MBAsDriverCard(benchmark::State& state)
{
    static const QByteArray data = QByteArray::fromHex("0002") + randomBytes(1 << 20, 18);
    decodeBenchmark(state, data, "random_card");
}

BENCHMARK(BM_DecodeDriverCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVehicleUnit30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVehicleUnitSynthetic1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom1MBAsVehicleUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom1MBAsDriverCard)->Unit(benchmark::kMillisecond);

// Collects the mean time per decode of every run for the target check.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const double ms = run.real_accumulated_time * 1000.0 / double(run.iterations);
            times[name] = ms;
        }
    }
    std::map<std::string, double> times;
};

// Whether --benchmark_filter selects the benchmark of that name: its regular
// expression found in the name, or not found when it starts with "-".
bool selectedByFilter(const std::string& name)
{
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all")
        return true;
    const bool excluding = filter.front() == '-';
    if (excluding)
        filter.erase(0, 1);
    try {
        return std::regex_search(name, std::regex(filter, std::regex::extended)) != excluding;
    } catch (const std::regex_error&) {
        return true; // Google Benchmark names the bad filter itself
    }
}

constexpr int kCardFirstRuns = 9;
constexpr int kCardLaterRuns = 50;

struct CardSpreads {
    std::optional<ovrant::bench::Spread> first; // none when no child process could run
    ovrant::bench::Spread firstPageFaults;
    ovrant::bench::Spread later;
};

// The argument that starts this program as one first decode of the card.
constexpr const char* kCardFirstRunArgument = "--first-card-decode";

CardSpreads measureCardSpreads(const QByteArray& data)
{
    std::optional<DddReport> report;
    const auto decode = [&] {
        report = Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow);
    };
    CardSpreads spreads;
    if (const auto first =
            ovrant::bench::firstRunsInNewProcesses(kCardFirstRuns, kCardFirstRunArgument)) {
        spreads.first = ovrant::bench::spreadOf(first->times);
        spreads.firstPageFaults = ovrant::bench::spreadOf(first->pageFaults);
    }
    spreads.later = ovrant::bench::spreadOf(ovrant::bench::laterRuns(kCardLaterRuns, decode, [&] {
        benchmark::DoNotOptimize(report);
        report.reset();
    }));
    return spreads;
}

void printSpread(const char* what, const ovrant::bench::Spread& spread)
{
    std::printf("  %-46s %3d runs: min %7.2f  median %7.2f  max %7.2f ms\n", what, spread.runs,
                spread.min, spread.median, spread.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (ovrant::bench::startedForFirstRun(argc, argv, kCardFirstRunArgument)) {
        const QByteArray data = realFixture("card-gen1-wrapped.ddd");
        std::optional<DddReport> report;
        ovrant::bench::answerFirstRun(
            [&] { report = Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow); });
        benchmark::DoNotOptimize(report);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Both real inputs are read before anything runs: a missing one ends the
    // program with exit code 2 (realFixture), whatever the filter selects.
    const QByteArray card = realFixture("card-gen1-wrapped.ddd");
    realFixture("vu-gen1-30days-activity.ddd");
    std::optional<CardSpreads> cardSpreads;
    if (selectedByFilter("BM_DecodeDriverCard"))
        cardSpreads = measureCardSpreads(card);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (cardSpreads) {
        std::printf("\nDriver card, %lld bytes, Decoder::decode:\n",
                    static_cast<long long>(card.size()));
        if (cardSpreads->first) {
            printSpread("first decode of a new process", *cardSpreads->first);
            std::printf("  %-46s median %.0f (each a page the system hands out)\n",
                        "  page faults during it", cardSpreads->firstPageFaults.median);
        } else
            std::printf("  first decode of a new process: not measured (no child process)\n");
        printSpread("later decodes of one process (after a warm-up)", cardSpreads->later);
    }

    struct Target {
        const char* benchmark;
        const char* label;
        double maxMs;
        double maxHeapMb; // 0: no memory target
    };
    const Target targets[] = {
        {"BM_DecodeDriverCard", "card", 20, 0},
        {"BM_DecodeVehicleUnit30Days", "vu30", 50, 0},
        {"BM_DecodeRandom1MB", "random", 1000, 200},
    };
    int missed = 0;
    int notRun = 0;
    std::printf("\nTargets (one core):\n");
    for (const Target& target : targets) {
        const auto time = reporter.times.find(target.benchmark);
        const auto measured = measurements().find(target.label);
        if (time == reporter.times.end() || measured == measurements().end()) {
            std::printf("  %-28s not run\n", target.benchmark);
            ++notRun;
            continue;
        }
        bool fast = time->second < target.maxMs;
        char figure[96];
        std::snprintf(figure, sizeof figure, "%9.2f ms", time->second);
        if (std::strcmp(target.label, "card") == 0) {
            // The medians by hand, both of them (see the top of this file).
            if (!cardSpreads || !cardSpreads->first) {
                std::printf("  %-28s first decodes not measured\n", target.benchmark);
                ++notRun;
                continue;
            }
            fast = cardSpreads->first->median < target.maxMs &&
                   cardSpreads->later.median < target.maxMs;
            std::snprintf(figure, sizeof figure, "first %.2f, later %.2f ms (medians)",
                          cardSpreads->first->median, cardSpreads->later.median);
        }
        const bool small = target.maxHeapMb == 0 || measured->second.peakHeapMb < target.maxHeapMb;
        std::printf("  %-28s %8lld bytes  %s (< %.0f, then %.2f ms to free)  peak heap "
                    "%7.1f MB%s  %s\n",
                    target.benchmark, static_cast<long long>(measured->second.inputBytes), figure,
                    target.maxMs, measured->second.releaseMs, measured->second.peakHeapMb,
                    target.maxHeapMb > 0 ? " (< 200)" : "", fast && small ? "met" : "MISSED");
        if (!(fast && small))
            ++missed;
    }
    // A target left out by --benchmark_filter is not a failure; one that was
    // selected and did not run is.
    const bool filtered = reporter.times.size() < std::size(targets);
    if (notRun > 0 && !filtered)
        return 2;
    return missed == 0 ? 0 : 3;
}
