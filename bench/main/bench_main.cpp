// One main refresh on the large demo installation (2,000 objects, 10,000
// elements) with the customer view drawn offscreen; target under 100 ms on
// the UI thread. Its parts side by side: level-2 reload, model reload, the
// redraw of tabs and tiles, and the announcements' pass that follows the
// refresh (target under 5 ms) beside its floor.
#include "bench_large_demo.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "views/main/fm_main.h"
#include "views/main/u_main_tiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

namespace {

struct Bench : TBenchLargeInstallation {
    std::unique_ptr<TMainDataModule> dm;
    std::unique_ptr<TfrmMain> main;
    long spoken = 0;

    Bench()
    {
        dm = std::make_unique<TMainDataModule>();
        TfrmMainContext ctx;
        ctx.Customers = &model->Customers();
        ctx.DBMain = db.get();
        ctx.Config = config.get();
        ctx.ConfigFileName = config->FileName();
        main = std::make_unique<TfrmMain>(ctx);
        main->MainTimer()->stop();
        main->TimUpdate()->stop();
        main->Talk = [this](const QString&) { ++spoken; };
        main->resize(1600, 1000);
        main->show();
        QApplication::processEvents();
        main->MainRefresh();
    }
};

// Held so that main() can close the window while the application still runs.
std::unique_ptr<Bench>& Instance()
{
    static std::unique_ptr<Bench> b;
    return b;
}

Bench& B()
{
    if (!Instance())
        Instance() = std::make_unique<Bench>();
    return *Instance();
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

// The announcements' pass after each refresh (event queue off): every
// location's lists checked, every object asked for its due announcement.
void BM_Part_MainAudio(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        b.main->aMainAudioExecute();
    state.counters["objects"] = double(b.counts.Objects);
    state.counters["spoken"] = double(b.spoken);
}
BENCHMARK(BM_Part_MainAudio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its floor: the same walk over customers, locations, objects and object
// elements reading each element's on-line state, nothing decided or queued.
void BM_Part_MainAudio_Reference(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state) {
        long sum = 0;
        for (const auto& c : b.model->Customers())
            for (const auto& l : c->Locations)
                for (const auto& o : l->Objects())
                    for (const auto& oe : o->ObjectElements)
                        if (TqorElement* e = oe->Element())
                            sum += e->OnLineState();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Part_MainAudio_Reference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Instance().reset();
    benchmark::Shutdown();
    return 0;
}
