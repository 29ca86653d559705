// The transport-box statistics over a year of one-minute data of one object
// (527,040 rows, cut into 366 daily items), beside the floor: the bare scan of
// the same rows with the engine's own C API (bench/common; it reads every
// stored value column, the statistics read two). SQLite and, where
// TAVRIN_TEST_PG_HOST names a server, PostgreSQL. The target: DoStat within
// 2x of the bare scan on both engines.
#include "bench_year_data.h"
#include "views/transport/box_stat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

using namespace bench_year;

void DoStatYear(Engine& e, Columns&, int& count)
{
    box_stat::TqorObjectsStat s(QSqlDatabase::database(e.conn, false), QStringLiteral("ObjectDataUser_2024"));
    s.DoStat(QStringLiteral("SN1"), kFrom, kTo);
    s.MakeTimeTree();
    count = s.Objects().empty() ? 0 : s.Objects().front()->FStat->FDUCnt;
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
        benchmark::RegisterBenchmark(("DoStat/" + e->name).toStdString().c_str(), Run, e.get(), DoStatYear)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BareCApiScan/" + e->name).toStdString().c_str(), Run, e.get(), PlainRead(*e))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-12s %14s %16s %8s  (%d rows; best of 5, taking turns)\n", "engine", "DoStat [ms]",
                "bare scan [ms]", "ratio", kRows);
    for (auto& e : engines) {
        const std::vector<double> ms = BestMs(*e, {DoStatYear, PlainRead(*e)}, 5);
        std::printf("%-12s %14.1f %16.1f %8.2f %s\n", qPrintable(e->name), ms[0], ms[1], ms[0] / ms[1],
                    ms[0] / ms[1] <= 2.0 ? "ok" : "OVER 2x");
    }
    engines.clear();
    benchmark::Shutdown();
    return 0;
}
