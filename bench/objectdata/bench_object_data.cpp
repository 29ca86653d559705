// A year of one-minute data of one object (527,040 rows, 8 values) read by
// GetObjectData, beside a plain forward-only read of the same rows with the
// engine's own C API (sqlite3, libpq). The target: GetObjectData within
// 1.5x of the plain read on both engines.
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
        benchmark::RegisterBenchmark(("PlainCApiRead/" + e->name).toStdString().c_str(), Run, e.get(), PlainRead(*e))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-12s %18s %18s %8s  (%d rows, %d values; best of 3)\n", "engine", "GetObjectData [ms]",
                "plain C API [ms]", "ratio", kRows, kValues);
    for (auto& e : engines) {
        const double model = BestMs(*e, ReadWithModel);
        const double plain = BestMs(*e, PlainRead(*e));
        std::printf("%-12s %18.1f %18.1f %8.2f %s\n", qPrintable(e->name), model, plain, model / plain,
                    model / plain <= 1.5 ? "ok" : "OVER 1.5x");
    }
    engines.clear();
    benchmark::Shutdown();
    return 0;
}
