// Time of each step of Decoder::decode on the real downloads and on 1 MB of
// random bytes (also behind a vehicle-unit and a driver-card header), to find where a decode spends
// its time. Each step runs on a copy of the report that the steps before it produced, in the
// pipeline's order; the copy is made outside the timed part.

#include "bench_fixtures.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_fields.h"
#include "decode_now.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>

#include <functional>

using ovrant::test::kDecodeNow;

namespace {

using ovrant::ddd::DddFileType;
using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;

// Builds one of five inputs: 0 is the card, 1 the vehicle unit, 2 plain random bytes, and 3 and 4
// random bytes with a two-byte header, 1048578 bytes in all.
QByteArray input(int which)
{
    if (which >= 2) {
        // The fixed seed gives the same bytes in every run, so timings can be compared and inputs
        // 2 to 4 differ only in their header.
        QRandomGenerator generator(18);
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(generator.bounded(256));
        // The same megabyte behind a vehicle-unit and a driver-card header.
        if (which == 3)
            bytes.prepend(QByteArray::fromHex("7601"));
        if (which == 4)
            bytes.prepend(QByteArray::fromHex("0002"));
        return bytes;
    }
    return ovrant::bench::realFixture(which == 0 ? "card-gen1-wrapped.ddd"
                                                 : "vu-gen1-30days-activity.ddd");
}

using Step = std::function<void(DddReport&, const QByteArray&)>;

// The pipeline's steps in order.
const QList<std::pair<const char*, Step>>& steps()
{
    static const QList<std::pair<const char*, Step>> list = {
        {"printableStrings",
         [](DddReport& r, const QByteArray& d) {
             // The type found here steers the next two steps, so this entry has to stay first.
             // Detection is timed together with the string search.
             r.fileType = Decoder::detectType(d);
             r.size = qint32(d.size());
             r.printableStrings = ovrant::ddd::detail::printableStrings(d);
         }},
        {"split",
         [](DddReport& r, const QByteArray& d) {
             // A file of neither type passes through this step and the next one untouched, so
             // their times are then close to zero.
             if (r.fileType == DddFileType::DriverCard)
                 Decoder::splitDriverCardBlocks(r, d);
             else if (r.fileType == DddFileType::Tachograph)
                 Decoder::splitTachographBlocks(r, d);
         }},
        {"records",
         [](DddReport& r, const QByteArray&) {
             if (r.fileType == DddFileType::DriverCard)
                 Decoder::parseDriverCardData(r, kDecodeNow);
             else if (r.fileType == DddFileType::Tachograph)
                 Decoder::parseTachographData(r, kDecodeNow);
         }},
        {"parseAsn1Data", [](DddReport& r, const QByteArray& d) { Decoder::parseAsn1Data(r, d); }},
        {"extractMetadata",
         [](DddReport& r, const QByteArray& d) { Decoder::extractMetadata(r, d); }},
        {"buildSectionInventory",
         [](DddReport& r, const QByteArray&) { Decoder::buildSectionInventory(r); }},
        {"buildTachographChildInventory",
         [](DddReport& r, const QByteArray&) { Decoder::buildTachographChildInventory(r); }},
        {"buildAnalysis", [](DddReport& r, const QByteArray&) { Decoder::buildAnalysis(r); }},
        {"summary+blockRows",
         [](DddReport& r, const QByteArray&) {
             // Both results are otherwise unused; DoNotOptimize keeps the calls from being
             // dropped.
             benchmark::DoNotOptimize(r.summary());
             benchmark::DoNotOptimize(r.blockRows());
         }},
    };
    return list;
}

// The first argument picks the input, the second the step to time.
void BM_Step(benchmark::State& state)
{
    // Built once, on the first call, and all five together, so both real downloads are read even
    // when a filter selects only random input.
    static const QByteArray inputs[] = {input(0), input(1), input(2), input(3), input(4)};
    const QByteArray& data = inputs[state.range(0)];
    DddReport prepared;
    // Runs only the steps before the timed one: for step 3, parseAsn1Data, these are 0 to 2; for
    // step 0 the report stays empty.
    for (int i = 0; i < state.range(1); ++i)
        steps().at(i).second(prepared, data);
    const Step& step = steps().at(state.range(1)).second;
    for (auto _ : state) {
        state.PauseTiming();
        // Qt containers in the copy share their data with prepared until written, so a step that
        // changes a filled one pays for detaching it within its time.
        DddReport report = prepared;
        state.ResumeTiming();
        step(report, data);
        // The report is destroyed at the end of the loop body with the clock running, so freeing
        // it counts too.
        benchmark::DoNotOptimize(report);
    }
    static const char* names[] = {"card", "vu30days", "random1MB", "random1MB-as-vu",
                                  "random1MB-as-card"};
    state.SetLabel(std::string(names[state.range(0)]) + " " + steps().at(state.range(1)).first);
}

void stepArguments(benchmark::internal::Benchmark* benchmark)
{
    // 45 cases. The limits must match inputs and names in BM_Step and the list in steps(): a new
    // step is not timed until 9 is raised.
    for (int file = 0; file < 5; ++file)
        for (int step = 0; step < 9; ++step)
            benchmark->Args({file, step});
}

BENCHMARK(BM_Step)->Apply(stepArguments)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
