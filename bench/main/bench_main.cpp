// One main refresh on the large demo installation (2,000 objects, 10,000
// elements) with the customer view drawn offscreen; target under 100 ms on
// the UI thread. Its parts side by side: level-2 reload, model reload and
// the redraw of tabs and tiles.
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"
#include "views/main/fm_main.h"
#include "views/main/u_main_tiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Bench {
    QTemporaryDir data, dir;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;
    std::unique_ptr<TMainDataModule> dm;
    std::unique_ptr<TfrmMain> main;

    Bench()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        TqorDemoOptions o;
        o.Large = true;
        o.Days = 1;
        o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
        TqorDemoBuilder b(o);
        b.Build();
        b.WriteConfig();
        TqorStartEnvironment env;
        env.exePath = dir.filePath(QStringLiteral("tavrin"));
        env.commonDataDir = dir.filePath(QStringLiteral("etc"));
        env.tempDir = dir.filePath(QStringLiteral("tmp"));
        config = std::make_unique<TqorConfigFile>(env);
        config->ReadConfiguration();
        db = std::make_unique<TdbMain>(config.get(), RDatabaseAccount::FromConfigFile(config->FileName()));
        if (!db->Connect())
            std::abort();
        db->PrepareMainThread();
        model = std::make_unique<TqorCustomersModel>(*config, db.get(), nullptr);
        dm = std::make_unique<TMainDataModule>();
        TfrmMainContext ctx;
        ctx.Customers = &model->Customers();
        ctx.DBMain = db.get();
        ctx.Config = config.get();
        ctx.ConfigFileName = config->FileName();
        main = std::make_unique<TfrmMain>(ctx);
        main->MainTimer()->stop();
        main->TimUpdate()->stop();
        main->resize(1600, 1000);
        main->show();
        QApplication::processEvents();
        main->MainRefresh();
    }
};

Bench& B()
{
    static Bench b;
    return b;
}

void BM_MainRefresh(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        b.main->MainRefresh();
}
BENCHMARK(BM_MainRefresh)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Part_Level2(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        b.db->LoadData();
}
BENCHMARK(BM_Part_Level2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Part_Model(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        b.model->Customers().LoadData();
}
BENCHMARK(BM_Part_Model)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Part_Drawing(benchmark::State& state)
{
    B();
    for (auto _ : state)
        UpdateCustomerView();
}
BENCHMARK(BM_Part_Drawing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
