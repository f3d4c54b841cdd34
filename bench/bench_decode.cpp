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
// Targets on one core: card and ~100 KB vehicle unit: first decode < 15 ms,
// later decodes < 8 ms (medians); the 1 MB synthetic vehicle unit < 300 ms
// and < 80 MB peak heap; 1 MB of random bytes < 1 s and < 200 MB peak;
// main() prints each as met or missed. The driver card of 1080 days and the
// vehicle unit of 365 days made from the real downloads (bench_large_inputs.h)
// are timed too, without a time target. Every case, those included, is held
// to a peak heap below 60 times its input plus 20 MB.
//
// The card's and the vehicle unit's targets are judged on two medians
// measured by hand besides the Google Benchmark case (whose figure, in a short
// run such as the smoke run's, is one or two decodes): the first decode of
// each of kFirstRuns new processes, which pays the one-time costs a user
// meets on opening one file (mostly the heap, taken from the system one page
// fault at a time; the page faults are printed too), and kLaterRuns decodes
// of one process after a warm-up. Both must be below their targets; min and
// max are printed beside them.

#include "bench_fixtures.h"
#include "bench_heap.h"
#include "bench_large_inputs.h"
#include "bench_synthetic_inputs.h"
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
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using ovrant::test::kDecodeNow;

namespace {

using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;
namespace builders = ovrant::test::ddd;

using ovrant::bench::realFixture;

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
    static const QByteArray data = ovrant::bench::syntheticVehicleUnit();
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

void BM_DecodeDriverCard1080Days(benchmark::State& state)
{
    static const QByteArray data =
        ovrant::bench::largeCard(realFixture("card-gen1-wrapped.ddd"), 1080, 2000);
    decodeBenchmark(state, data, "card1080");
}

void BM_DecodeVehicleUnit365Days(benchmark::State& state)
{
    static const QByteArray data =
        ovrant::bench::largeVehicleUnit(realFixture("vu-gen1-30days-activity.ddd"), 365);
    decodeBenchmark(state, data, "vu365");
}

BENCHMARK(BM_DecodeDriverCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDriverCard1080Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVehicleUnit365Days)->Unit(benchmark::kMillisecond);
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

constexpr int kFirstRuns = 9;
constexpr int kLaterRuns = 50;

struct Spreads {
    std::optional<ovrant::bench::Spread> first; // none when no child process could run
    ovrant::bench::Spread firstPageFaults;
    ovrant::bench::Spread later;
};

// The arguments that start this program as one first decode of an input.
constexpr const char* kCardFirstRunArgument = "--first-card-decode";
constexpr const char* kUnitFirstRunArgument = "--first-vu-decode";

Spreads measureSpreads(const QByteArray& data, const char* firstRunArgument)
{
    std::optional<DddReport> report;
    const auto decode = [&] {
        report = Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow);
    };
    Spreads spreads;
    if (const auto first = ovrant::bench::firstRunsInNewProcesses(kFirstRuns, firstRunArgument)) {
        spreads.first = ovrant::bench::spreadOf(first->times);
        spreads.firstPageFaults = ovrant::bench::spreadOf(first->pageFaults);
    }
    spreads.later = ovrant::bench::spreadOf(ovrant::bench::laterRuns(kLaterRuns, decode, [&] {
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

void printSpreads(const char* what, qsizetype bytes, const std::optional<Spreads>& spreads)
{
    if (!spreads)
        return;
    std::printf("\n%s, %lld bytes, Decoder::decode:\n", what, static_cast<long long>(bytes));
    if (spreads->first) {
        printSpread("first decode of a new process", *spreads->first);
        std::printf("  %-46s median %.0f (each a page the system hands out)\n",
                    "  page faults during it", spreads->firstPageFaults.median);
    } else
        std::printf("  first decode of a new process: not measured (no child process)\n");
    printSpread("later decodes of one process (after a warm-up)", spreads->later);
}

} // namespace

// "--held-by-dataset": what each part of the synthetic vehicle unit's report
// holds of the heap once decoded (freed one at a time), largest first, to
// show where a decode's memory goes. A part whose rows another part shares is
// counted where the last reference goes.
int printHeldByDataset()
{
    const QByteArray data = ovrant::bench::syntheticVehicleUnit();
    ovrant::bench::startHeapCount();
    DddReport report = Decoder::decode(data, QStringLiteral("bench.ddd"), kDecodeNow);
    const long long peak = ovrant::bench::stopHeapCount();
    ovrant::bench::heap_detail::counting.store(true);
    const long long whole = ovrant::bench::heap_detail::liveHeap.load();
    std::vector<std::pair<long long, std::string>> held;
    const auto release = [&](const std::string& name, const std::function<void()>& free) {
        const long long before = ovrant::bench::heap_detail::liveHeap.load();
        free();
        held.emplace_back(before - ovrant::bench::heap_detail::liveHeap.load(), name);
    };
    for (const auto& entry : ovrant::ddd::datasetTable)
        release(std::string(entry.name.data(), std::size_t(entry.name.size())) + " (" +
                    std::to_string((report.*(entry.member)).size()) + " rows)",
                [&] { report.*(entry.member) = QVariantList(); });
    release("analysis", [&] { report.analysis.clear(); });
    release("blocks", [&] { report.blocks.clear(); });
    release("printableStrings", [&] { report.printableStrings.clear(); });
    release("structureText", [&] { report.structureText.clear(); });
    release("rest", [&] { report = DddReport(); });
    ovrant::bench::heap_detail::counting.store(false);
    std::sort(held.begin(), held.end(), std::greater<>());
    const double mb = 1024.0 * 1024.0;
    std::printf("synthetic vehicle unit, %lld bytes: peak heap %.1f MB, report holds %.1f MB\n",
                static_cast<long long>(data.size()), double(peak) / mb, double(whole) / mb);
    for (const auto& [bytes, name] : held) {
        if (bytes > 0)
            std::printf("  %-26s %8.2f MB\n", name.c_str(), double(bytes) / mb);
    }
    return 0;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--held-by-dataset") == 0)
            return printHeldByDataset();
    }
    for (const auto& [argument, fixture] :
         {std::pair{kCardFirstRunArgument, "card-gen1-wrapped.ddd"},
          std::pair{kUnitFirstRunArgument, "vu-gen1-30days-activity.ddd"}}) {
        if (!ovrant::bench::startedForFirstRun(argc, argv, argument))
            continue;
        const QByteArray data = realFixture(fixture);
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
    const QByteArray unit = realFixture("vu-gen1-30days-activity.ddd");
    std::optional<Spreads> cardSpreads;
    if (selectedByFilter("BM_DecodeDriverCard"))
        cardSpreads = measureSpreads(card, kCardFirstRunArgument);
    std::optional<Spreads> unitSpreads;
    if (selectedByFilter("BM_DecodeVehicleUnit30Days"))
        unitSpreads = measureSpreads(unit, kUnitFirstRunArgument);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printSpreads("Driver card", card.size(), cardSpreads);
    printSpreads("Vehicle unit, 30 days", unit.size(), unitSpreads);

    struct Target {
        const char* benchmark;
        const char* label;
        double maxMs;
        double maxHeapMb; // 0: no memory target
        // Judged on the medians of first and later decodes (0: on the
        // Google Benchmark figure and maxMs).
        double maxFirstMs;
        double maxLaterMs;
        const std::optional<Spreads>* spreads;
    };
    const Target targets[] = {
        {"BM_DecodeDriverCard", "card", 0, 0, 15, 8, &cardSpreads},
        {"BM_DecodeVehicleUnit30Days", "vu30", 0, 0, 15, 8, &unitSpreads},
        {"BM_DecodeVehicleUnitSynthetic1MB", "vu1mb", 300, 80, 0, 0, nullptr},
        {"BM_DecodeRandom1MB", "random", 1000, 200, 0, 0, nullptr},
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
        char figure[128];
        std::snprintf(figure, sizeof figure, "%9.2f ms (< %.0f)", time->second, target.maxMs);
        if (target.spreads) {
            // The medians by hand, both of them (see the top of this file).
            const std::optional<Spreads>& spreads = *target.spreads;
            if (!spreads || !spreads->first) {
                std::printf("  %-32s first decodes not measured\n", target.benchmark);
                ++notRun;
                continue;
            }
            fast = spreads->first->median < target.maxFirstMs &&
                   spreads->later.median < target.maxLaterMs;
            std::snprintf(figure, sizeof figure, "first %.2f (< %.0f), later %.2f (< %.0f) ms",
                          spreads->first->median, target.maxFirstMs, spreads->later.median,
                          target.maxLaterMs);
        }
        const bool small = target.maxHeapMb == 0 || measured->second.peakHeapMb < target.maxHeapMb;
        char heapBound[32] = "";
        if (target.maxHeapMb > 0)
            std::snprintf(heapBound, sizeof heapBound, " (< %.0f)", target.maxHeapMb);
        std::printf("  %-32s %8lld bytes  %s, then %.2f ms to free; peak heap %7.1f MB%s  %s\n",
                    target.benchmark, static_cast<long long>(measured->second.inputBytes), figure,
                    measured->second.releaseMs, measured->second.peakHeapMb, heapBound,
                    fast && small ? "met" : "MISSED");
        if (!(fast && small))
            ++missed;
    }
    // Every case, the generated large inputs included: the peak of one
    // decode's heap below 60 times the input plus 20 MB.
    std::printf("\nHeap bound of every input (60 x input + 20 MB):\n");
    for (const auto& [label, measured] : measurements()) {
        const double boundMb = 60.0 * double(measured.inputBytes) / (1024.0 * 1024.0) + 20.0;
        const bool small = measured.peakHeapMb < boundMb;
        std::printf("  %-10s %8lld bytes  peak heap %7.1f MB (< %.1f)  %s\n", label.c_str(),
                    static_cast<long long>(measured.inputBytes), measured.peakHeapMb, boundMb,
                    small ? "met" : "MISSED");
        if (!small)
            ++missed;
    }
    // A target left out by --benchmark_filter is not a failure; one that was
    // selected and did not run is.
    const bool filtered = reporter.times.size() < std::size(targets);
    if (notRun > 0 && !filtered)
        return 2;
    return missed == 0 ? 0 : 3;
}
