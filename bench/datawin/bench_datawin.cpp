// The object data window on a year of one-minute data of one object
// (527,040 rows, 8 values): from the request to chart and table ready (the
// read runs on the window's worker thread), beside the bare scan of the same
// stored columns with the engine's C API (sqlite3; libpq binary); a replot
// after a zoom; the process's peak memory.
// Targets: window within 1.5x of the bare scan, replot under 50 ms, peak
// memory under 300 MB. TAVRIN_BENCH_PNG=<file> grabs the window to a picture.
#include "bench_memory.h"
#include "bench_year_data.h"
#include "views/datawin/fm_object_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>

namespace {

using namespace bench_year;


struct WindowRun {
    double loadMs = 0;
    double replotMs = 0;
    int rows = 0;
};

// Opens the window, loads the year and waits until the chart is drawn and
// the table laid out; then zooms into a month and replots.
WindowRun RunWindow(Engine& e, const QString& png)
{
    WindowRun r;
    TfrmObjectList w(nullptr, nullptr, e.object.get());
    w.resize(1400, 900);
    w.show();
    QCoreApplication::processEvents();
    // The window's first load (the last day) is not part of the run.
    if (w.Loading()) {
        QSignalSpy first(&w, &TfrmObjectList::DataLoaded);
        first.wait(60000);
    }
    QSignalSpy done(&w, &TfrmObjectList::DataLoaded);
    QElapsedTimer t;
    t.start();
    w.ShowChart(kFrom, kTo);
    if (!done.wait(120000))
        std::fprintf(stderr, "the year did not load\n");
    w.FqorChart->replot(QCustomPlot::rpImmediateRefresh);
    QCoreApplication::processEvents();
    r.loadMs = t.nsecsElapsed() / 1e6;
    r.rows = w.MemData() ? w.MemData()->Count() : 0;
    if (!png.isEmpty())
        w.grab().save(png);
    const QRect plot = w.FqorChart->PlotRect()->rect();
    w.FqorChart->ZoomToRect(QRect(plot.left() + plot.width() / 3, plot.top() + 10, plot.width() / 12, plot.height() - 20));
    t.restart();
    w.FqorChart->replot(QCustomPlot::rpImmediateRefresh);
    r.replotMs = t.nsecsElapsed() / 1e6;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ObjectListHooks().Notice = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    ObjectListHooks().Warning = ObjectListHooks().Notice;
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    Engines installs;
    auto& engines = installs.All;

    benchmark::Initialize(&argc, argv);
    const QString png = QString::fromLocal8Bit(qgetenv("TAVRIN_BENCH_PNG"));
    std::printf("\n%-12s %16s %16s %7s %12s  (%d rows, %d values; best of 3)\n", "engine", "window [ms]",
                "bare scan [ms]", "ratio", "replot [ms]", kRows, kValues);
    const long before = RssKb("VmRSS:");
    for (auto& e : engines) {
        const double plain = BestMs(*e, PlainRead(*e));
        WindowRun best;
        best.loadMs = best.replotMs = 1e18;
        for (int i = 0; i < 3; ++i) {
            const WindowRun r = RunWindow(*e, i == 0 && e == engines.front() ? png : QString());
            best.loadMs = std::min(best.loadMs, r.loadMs);
            best.replotMs = std::min(best.replotMs, r.replotMs);
            best.rows = r.rows;
        }
        std::printf("%-12s %16.1f %16.1f %7.2f %12.1f  %s%s%s\n", qPrintable(e->name), best.loadMs, plain,
                    best.loadMs / plain, best.replotMs, best.rows == kRows ? "" : "WRONG ROW COUNT ",
                    best.loadMs / plain <= 1.5 ? "ok" : "OVER 1.5x", best.replotMs < 50 ? "" : " REPLOT OVER 50 ms");
    }
    std::printf("memory: RSS before the windows %.1f MB, peak of the process %.1f MB\n", before / 1024.0,
                RssKb("VmHWM:") / 1024.0);
    engines.clear();
    benchmark::Shutdown();
    return 0;
}
