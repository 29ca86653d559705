// A year of one-minute data of one object (527,040 rows, 8 values) read by
// GetObjectData, beside the bare scan of the same stored columns (time,
// object state, save reason, value and state of each element) of the same
// table through the same key with the engine's own C API: sqlite3, and
// libpq with binary results. The target: GetObjectData within 1.5x of the
// bare scan on both engines, nearer 1.1x where it can.
#include "bench_year_data.h"
#include "core/model/u_qor_object_data.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

using namespace bench_year;

void ReadWithModel(Engine& e, Columns&, int& count)
{
    auto d = e.object->GetObjectData(kFrom, kTo, QStringLiteral("ObjectDataUser_2024"), 4);
    count = d->Count();
}

void Run(benchmark::State& state, Engine* e, Reader read)
{
    Columns c;
    int count = 0;
    for (auto _ : state) {
        read(*e, c, count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = count;
    if (count != kRows)
        state.SkipWithError("wrong row count");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    Engines installs;
    auto& engines = installs.All;

    for (auto& e : engines) {
        benchmark::RegisterBenchmark(("GetObjectData/" + e->name).toStdString().c_str(), Run, e.get(), ReadWithModel)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BareCApiScan/" + e->name).toStdString().c_str(), Run, e.get(), PlainRead(*e))
            ->Unit(benchmark::kMillisecond);
        if (!e->lite)
            benchmark::RegisterBenchmark(("BareCApiScanOneResult/" + e->name).toStdString().c_str(), Run, e.get(),
                                         ReadPgOneResult)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-12s %18s %18s %8s  (%d rows, %d values, %d object(s) in the table; best of 5, taking turns)\n",
                "engine", "GetObjectData [ms]", "bare scan [ms]", "ratio", kRows, kValues, ObjectsInTable());
    for (auto& e : engines) {
        std::vector<Reader> reads{ReadWithModel, PlainRead(*e)};
        if (!e->lite)
            reads.insert(reads.end(), {ReadPgOneResult, ReadPgOwnSession});
        const std::vector<double> ms = BestMs(*e, reads, 5);
        const double model = ms[0], plain = ms[1];
        std::printf("%-12s %18.1f %18.1f %8.2f %s\n", qPrintable(e->name), model, plain, model / plain,
                    model / plain <= 1.5 ? "ok" : "OVER 1.5x");
        if (!e->lite) {
            std::printf("%-12s %18s %18.1f %8.2f  (bare scan in one result instead of chunks)\n", "", "", ms[2],
                        model / ms[2]);
            std::printf("%-12s %18s %18.1f %8.2f  (bare scan in a libpq session of its own)\n", "", "", ms[3],
                        model / ms[3]);
        }
    }
    engines.clear();
    benchmark::Shutdown();
    return 0;
}
