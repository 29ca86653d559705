// A year of 1-minute data (527,040 rows x 8 series) set into the chart, and
// replots of the whole year and after a zoom to one week.

#include "views/chart/u_chart.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// 2024 is a leap year: 366 days of 1,440 minutes.
constexpr int kRows = 366 * 24 * 60;  // 527,040
constexpr int kSeries = 8;

// Built on the first call and shared read-only by the benchmarks below. The charts are handed its
// address, and being static it outlives each of them.
const TqorChartData& YearData()
{
    static const TqorChartData d = [] {
        TqorChartData d;
        const double t0 = TqorChart::TimeToKey(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        d.Time.resize(kRows);
        d.Values.resize(kSeries);
        d.States.resize(kSeries);
        d.ObjectState.resize(kRows);
        for (int s = 0; s < kSeries; ++s) {
            d.Values[s].resize(kRows);
            d.States[s].resize(kRows);
        }
        for (int r = 0; r < kRows; ++r) {
            d.Time[r] = t0 + 60.0 * r;
            // The state changes in blocks of 5,000 rows, and every seventh block gets 128: rows 0
            // to 4,999 have 128, rows 5,000 to 34,999 have 16, and 35,000 starts the next 128.
            d.ObjectState[r] = (r / 5000) % 7 == 0 ? 128 : 16;
            for (int s = 0; s < kSeries; ++s) {
                // The last series is digital: 1 in the first five of every 97 rows, otherwise 0.
                // The others swing by 2 around 4 + 3s once a day (1,440 rows), with a ripple of
                // 0.3 on top.
                const bool digital = s == kSeries - 1;
                const double v = digital ? ((r % 97) < 5 ? 1 : 0)
                                         : 4 + s * 3 + 2 * std::sin(r / 1440.0 * 6.283) + 0.3 * std::sin(r * 0.37 + s);
                // A NULL now and then, and a few rows in an error state.
                d.Values[s][r] = (r % 10007 == 0) ? NAN : v;
                // Row 0 satisfies both remainders, so each series starts with a NAN in state 5.
                d.States[s][r] = (r % 4001 == 0) ? 5 : 1;
            }
        }
        return d;
    }();
    return d;
}

// One element per series, in the order of the data's Values. With the limit of 20, series 0 to 4
// stay below it (at most 16 + 2.3), while series 5 and 6, around 19 and 22, cross it.
QVector<TqorChartElement> Elements()
{
    QVector<TqorChartElement> els;
    const int types[kSeries] = {1, 1, 1, 1, 3, 3, 2, 33};
    for (int s = 0; s < kSeries; ++s) {
        TqorChartElement e;
        e.OEID = 100 + s;
        e.OrderNumber = s + 1;
        e.Name = QStringLiteral("Čidlo %1").arg(s + 1);
        e.ShowType = types[s];
        e.HasElement = true;
        e.AlarmMin = 0;
        e.AlarmMax = 20;
        els.append(e);
    }
    return els;
}

// The fixed size makes the benchmarks draw the same number of pixels, so their times can be
// compared.
std::unique_ptr<TqorChart> MakeChart()
{
    auto c = std::make_unique<TqorChart>();
    c->resize(1400, 800);
    c->show();
    c->Initialize(Elements());
    return c;
}

void BM_PrepareYear(benchmark::State& state)
{
    const TqorChartData& d = YearData();
    auto c = MakeChart();
    for (auto _ : state) {
        // Only handing over the data and the states is called in the loop; no replot is requested
        // here.
        c->Prepare(&d);
        c->ShowState(d);
        benchmark::DoNotOptimize(c->Series().size());
    }
    state.counters["points"] = double(kRows) * kSeries;
}
BENCHMARK(BM_PrepareYear)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplotWholeYear(benchmark::State& state)
{
    const TqorChartData& d = YearData();
    auto c = MakeChart();
    c->Prepare(&d);
    c->ShowState(d);
    // The first drawing happens before the loop, so its one-time costs stay out of the measured
    // replots.
    c->replot();
    // A picture of the whole year for a person: TAVRIN_CHART_PNG=<file>.
    const QString file = qEnvironmentVariable("TAVRIN_CHART_PNG");
    if (!file.isEmpty())
        c->grab().save(file);
    // The immediate refresh repaints the widget inside the call. A queued one would leave the
    // painting to a later event, outside the measured time.
    for (auto _ : state)
        c->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ReplotWholeYear)->Unit(benchmark::kMillisecond);

void BM_ReplotAfterZoomToWeek(benchmark::State& state)
{
    const TqorChartData& d = YearData();
    auto c = MakeChart();
    c->Prepare(&d);
    c->ShowState(d);
    c->replot();
    const QRect plot = c->PlotRect()->rect();
    // A week out of the year's width, a middle slice of the height.
    const int w = std::max(4, plot.width() * 7 / 366);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the whole year is preparation, so the clock stands still for it; each pass
        // then zooms from the same starting view.
        c->UndoZoom();
        c->replot();
        // The week moves 37 pixels further on each pass, and the remainder keeps its right edge
        // within the plot.
        const int x = plot.left() + (i++ * 37) % (plot.width() - w);
        state.ResumeTiming();
        c->ZoomToRect(QRect(x, plot.top() + plot.height() / 4, w, plot.height() / 2));
        c->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_ReplotAfterZoomToWeek)->Unit(benchmark::kMillisecond);

void BM_UndoZoomReplot(benchmark::State& state)
{
    const TqorChartData& d = YearData();
    auto c = MakeChart();
    c->Prepare(&d);
    c->replot();
    const QRect plot = c->PlotRect()->rect();
    for (auto _ : state) {
        state.PauseTiming();
        // The reverse of the benchmark above: here the zoom is the preparation, and the way back
        // to the whole year is timed.
        c->ZoomToRect(QRect(plot.left() + 10, plot.top() + 10, 40, 40));
        c->replot();
        state.ResumeTiming();
        c->UndoZoom();
        c->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_UndoZoomReplot)->Unit(benchmark::kMillisecond);

void BM_CrossHairMove(benchmark::State& state)
{
    const TqorChartData& d = YearData();
    auto c = MakeChart();
    c->Prepare(&d);
    c->replot();
    const QRect plot = c->PlotRect()->rect();
    int i = 0;
    // The pointer advances 13 pixels a pass and wraps at the plot's right edge, so successive
    // moves fall on different positions.
    for (auto _ : state)
        c->MouseMoveAt(QPoint(plot.left() + (i++ * 13) % plot.width(), plot.center().y()));
}
BENCHMARK(BM_CrossHairMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is constructed, so this comes first. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Chart: %d rows x %d series; target: replot after zoom < 50 ms\n", kRows, kSeries);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
