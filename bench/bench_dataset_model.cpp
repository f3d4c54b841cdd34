// The data-file page's table over each dataset of the real 30-day vehicle-unit
// download: the time to hand the model a dataset and its columns (the column
// keys of the dataset's first row) and to read one screen of cells (40 rows,
// every column), as the view does when the user picks a section. The largest
// dataset (detailed-speed chart rows, one per second) must stay under 50 ms.

#include "ddd/ddd_decoder.h"
#include "qml/ddd/ddd_dataset_model.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

ovrant::ddd::DddReport& report()
{
    static ovrant::ddd::DddReport decoded = [] {
        QFile file(QStringLiteral(OVRANT_FIXTURES_DIR "/real/vu-gen1-30days-activity.ddd"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "input missing: %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        return ovrant::ddd::Decoder::decode(file.readAll(), file.fileName(),
                                            QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    }();
    return decoded;
}

// Picks the dataset and reads one screen; returns the cells read.
int showOneScreen(ovrant::qml::DddDatasetModel& model, const QString& dataset)
{
    const QVariantList* rows = ovrant::ddd::datasetByName(report(), dataset);
    model.setDataset(QString());
    model.setColumnKeys(rows && !rows->isEmpty() ? rows->first().toMap().keys() : QStringList());
    model.setDataset(dataset);
    int cells = 0;
    const int shown = std::min(40, model.rowCount());
    for (int r = 0; r < shown; ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            benchmark::DoNotOptimize(model.data(model.index(r, c)));
            ++cells;
        }
    }
    return cells;
}

void BM_ShowDataset(benchmark::State& state, const QString& dataset)
{
    ovrant::qml::DddDatasetModel model;
    model.setReport(&report());
    int cells = 0;
    for (auto _ : state)
        cells = showOneScreen(model, dataset);
    state.counters["rows"] = double(ovrant::ddd::datasetByName(report(), dataset)->size());
    state.counters["cells_read"] = cells;
}

} // namespace

int main(int argc, char** argv)
{
    report();
    QString largest;
    qsizetype largestRows = -1;
    for (const QString& name : ovrant::ddd::datasetNames()) {
        const qsizetype rows = ovrant::ddd::datasetByName(report(), name)->size();
        if (rows > largestRows) {
            largestRows = rows;
            largest = name;
        }
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("show/") + name), BM_ShowDataset,
                                     name)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ovrant::qml::DddDatasetModel model;
    model.setReport(&report());
    const auto start = std::chrono::steady_clock::now();
    showOneScreen(model, largest);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("largest dataset %s (%lld rows): %.3f ms, target < 50 ms: %s\n",
                qPrintable(largest), static_cast<long long>(largestRows), ms,
                ms < 50.0 ? "met" : "missed");
    return 0;
}
