// The customers reload on the large demo installation (2,000 objects,
// 10,000 elements) through the real database layer: when nothing changed
// (target: under 30 ms) and when every on-line value changed.
#include "core/base/u_config_file.h"
#include "core/db/u_db_cache.h"
#include "core/db/u_db_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct LargeInstallation {
    QTemporaryDir dir;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;
    TqorTableData same, changed;
    TqorDataSet* online = nullptr;

    LargeInstallation()
    {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        TqorDemoOptions o;
        o.Large = true;
        o.Days = 1;
        o.Database = QStringLiteral("large");
        o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
        TqorDemoBuilder builder(o);
        builder.Build();
        builder.WriteConfig();
        TqorStartEnvironment env;
        env.exePath = dir.filePath(QStringLiteral("tavrin"));
        env.commonDataDir = dir.filePath(QStringLiteral("etc"));
        env.tempDir = dir.filePath(QStringLiteral("tmp"));
        config = std::make_unique<TqorConfigFile>(env);
        config->ReadConfiguration();
        db = std::make_unique<TdbMain>(config.get(), RDatabaseAccount::FromConfigFile(config->FileName()));
        db->Connect();
        db->PrepareMainThread();
        model = std::make_unique<TqorCustomersModel>(*config, db.get(), nullptr);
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
            r[vc] = r[vc].toDouble() + 0.1;
            r[tc] = r[tc].toDateTime().addSecs(60);
        }
        std::fprintf(stderr, "objects %d, elements %d, on-line rows %lld\n", builder.Objects, builder.Elements,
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
