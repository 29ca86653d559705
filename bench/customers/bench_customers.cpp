// The customers reload on the large demo installation (2,000 objects,
// 10,000 elements) through the real database layer: when nothing changed
// (target: under 30 ms) and when every on-line value changed.
#include "bench_large_demo.h"
#include "core/db/u_dataset.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Times the customers reload against two prepared pictures of the on-line table. The constructor
// reads the table once through SQL and keeps it as loaded and as a copy with values and time
// stamps moved on. A benchmark assigns a picture to the on-line data set and then lets the model
// load from it. Both benchmarks share one installation, so each puts in place the picture it needs
// before it measures.
struct LargeInstallation : TBenchLargeInstallation {
    TqorTableData same, changed;
    TqorDataSet* online = nullptr;

    LargeInstallation()
    {
        const RCustomerInfo ci = config->GetCustomerInfo(0);
        online = db->GetEDS(ci, QStringLiteral("DataOnline"));
        // Two pictures of the on-line rows: as loaded, and with every value
        // and logger time stamp moved on.
        QSqlQuery q(QSqlDatabase::database(db->Level2ConnectionName(), false));
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1_DataOnline").arg(ci.DatabaseKey()), {});
        TqorDataSet::ReadQuery(q, same);
        changed = same;
        int vc = -1, tc = -1;
        for (int i = 0; i < changed.Fields.size(); ++i) {
            if (changed.Fields[i].Name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
                vc = i;
            if (changed.Fields[i].Name.compare(QLatin1String("time_datalogger"), Qt::CaseInsensitive) == 0)
                tc = i;
        }
        for (TqorRow& r : changed.Rows) {
            // Any step that makes the value differ will do: 20.0 becomes 20.1 in the changed
            // picture, while the other picture keeps 20.0.
            r[vc] = r[vc].toDouble() + 0.1;
            r[tc] = r[tc].toDateTime().addSecs(60);
        }
        std::fprintf(stderr, "objects %d, elements %d, on-line rows %lld\n", counts.Objects, counts.Elements,
                     qlonglong(same.Rows.size()));
    }
};

LargeInstallation& Large()
{
    static LargeInstallation l;
    return l;
}

void BM_CustomersLoadData_NothingChanged(benchmark::State& state)
{
    LargeInstallation& l = Large();
    l.online->AssignData(l.same);
    // This untimed load takes up whatever the assignment changed, so the timed loads find nothing
    // new.
    l.model->Customers().LoadData();
    for (auto _ : state)
        l.model->Customers().LoadData();
}
BENCHMARK(BM_CustomersLoadData_NothingChanged)->Unit(benchmark::kMillisecond);

void BM_CustomersLoadData_EveryOnLineValueChanged(benchmark::State& state)
{
    LargeInstallation& l = Large();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The pictures take turns, starting with the changed one; assigning the same picture twice
        // would leave the second load nothing to do.
        l.online->AssignData(flip ? l.same : l.changed);
        flip = !flip;
        state.ResumeTiming();
        l.model->Customers().LoadData();
    }
}
BENCHMARK(BM_CustomersLoadData_EveryOnLineValueChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
