// Redrawing the tiles of a big location of the large demo installation.
// Target: all tiles of the location redrawn in under 50 ms; when only values
// changed, only the changed panels are repainted.
//
// The large demo spreads its 2,000 objects over 20 locations of 100; the
// benchmark moves the objects of the first six into the first location, so
// that it holds 600 tiles.
#include "fixtures/tiles_demo_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>

#include <cstdio>

namespace {

struct Bench {
    TqorTilesDemoModel demo{true};
    QWidget host;
    std::unique_ptr<TGrCustomer> view;
    TGrLocation* big = nullptr;
    int step = 0;

    Bench()
    {
        demo.Exec(QStringLiteral("UPDATE LocationObject SET location_id = 1 WHERE location_id <= 6"));
        demo.Load();
        host.resize(1600, 1000);
        view = std::make_unique<TGrCustomer>(nullptr, &demo, &host);
        view->setGeometry(host.rect());
        host.show();
        QApplication::processEvents();
        big = view->FgrLocation()[0];
        big->UpdateValue();
        // TAVRIN_TILES_DUMP=<folder>: the drawn tiles as PNG files, to compare
        // the pictures of two builds pixel for pixel.
        const QString dump = qEnvironmentVariable("TAVRIN_TILES_DUMP");
        if (!dump.isEmpty())
            for (size_t i = 0; i < big->GrObjects().size(); ++i)
                big->GrObjects()[i]->BackGround().save(QStringLiteral("%1/%2.png").arg(dump).arg(i));
    }
    int Full() const
    {
        int n = 0;
        for (const TqorGrObject* t : big->GrObjects())
            n += t->FullDraws();
        return n;
    }
    int Panels() const
    {
        int n = 0;
        for (const TqorGrObject* t : big->GrObjects())
            n += t->PanelDraws();
        return n;
    }
    // New values for every tenth element of the big location, as a reader writes them.
    void ChangeSomeValues()
    {
        ++step;
        demo.Exec(QStringLiteral("UPDATE DataOnline SET value = value + 0.1, time_datalogger = ? "
                                 "WHERE element_id % 10 = 1 AND element_id IN (SELECT oe.element_id FROM "
                                 "ObjectElement oe JOIN LocationObject lo ON lo.object_id = oe.object_id "
                                 "WHERE lo.location_id = 1)"),
                  {QDateTime::currentDateTime().addSecs(step)});
        demo.Reload();
    }
};

std::unique_ptr<Bench> gBench;
Bench& B()
{
    if (!gBench)
        gBench = std::make_unique<Bench>();
    return *gBench;
}

void BM_RedrawAllTilesFull(benchmark::State& state)
{
    Bench& b = B();
    const int before = b.Full();
    for (auto _ : state) {
        for (TqorGrObject* t : b.big->GrObjects())
            t->Invalidate();
        b.big->UpdateValue();
    }
    state.counters["tiles"] = double(b.big->GrObjects().size());
    state.counters["full_draws_per_redraw"] = double(b.Full() - before) / double(state.iterations());
}
BENCHMARK(BM_RedrawAllTilesFull)->Unit(benchmark::kMillisecond);

void BM_RedrawValuesChanged(benchmark::State& state)
{
    Bench& b = B();
    const int full = b.Full(), panels = b.Panels();
    for (auto _ : state) {
        state.PauseTiming();
        b.ChangeSomeValues();
        state.ResumeTiming();
        b.big->UpdateValue();
    }
    state.counters["tiles"] = double(b.big->GrObjects().size());
    state.counters["full_draws_per_redraw"] = double(b.Full() - full) / double(state.iterations());
    state.counters["panel_draws_per_redraw"] = double(b.Panels() - panels) / double(state.iterations());
}
BENCHMARK(BM_RedrawValuesChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RedrawNothingChanged(benchmark::State& state)
{
    Bench& b = B();
    const int full = b.Full(), panels = b.Panels();
    for (auto _ : state)
        b.big->UpdateValue();
    state.counters["full_draws_per_redraw"] = double(b.Full() - full) / double(state.iterations());
    state.counters["panel_draws_per_redraw"] = double(b.Panels() - panels) / double(state.iterations());
}
BENCHMARK(BM_RedrawNothingChanged)->Unit(benchmark::kMillisecond);

// Putting the visible part of the tab on screen after a redraw.
void BM_PaintVisibleTab(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.big->ScrollBox()->viewport()->grab());
}
BENCHMARK(BM_PaintVisibleTab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    TileEnvironment().Log = [](const QString&, TqorLoggingType) {};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench.reset();  // widgets go before the application
    return 0;
}
