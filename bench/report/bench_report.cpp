// A 5,000-row journal laid out and written as PDF (target: under 1 s for
// about 100 pages). Reports the time per page as well.
#include "printing/report/u_report.h"

#include <QApplication>
#include <QBuffer>

#include <benchmark/benchmark.h>

namespace {

// Lays out a generated journal with the report engine and measures the layout alone and the layout
// with PDF export. A Journal holds rows, dataset and report wired together, built once per
// benchmark before timing starts, so the loops repeat just the work on unchanged data. Both
// benchmarks hand their page count to SetPerPage after the loop.
struct Journal {
    TqorReportTable table{{QStringLiteral("pc_date"), QStringLiteral("pc_time"), QStringLiteral("obj_name"),
                           QStringLiteral("message_short")}};
    TqorTableDataset ds{QStringLiteral("Journal")};
    TqorReport rep;

    explicit Journal(int rows)
    {
        // Used in turn by row number. The third text is far longer than the others, so row lengths
        // vary in a fixed cycle of five.
        const QStringList messages = {
            QStringLiteral("Překročena horní mez alarmu teploty"),
            QStringLiteral("Návrat do mezí"),
            QStringLiteral("Otevřené dveře déle než 5 minut, obsluha upozorněna hlasovou zprávou a SMS zprávou "
                           "na telefon pohotovosti"),
            QStringLiteral("Výpadek napájení dataloggeru"),
            QStringLiteral("Komentář obsluhy: zkontrolováno, mrazák byl doplněn zbožím"),
        };
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            const QDateTime t = start.addSecs(i * 29 * 60);
            table.AppendRow({t.date(), t.time().toString(QStringLiteral("hh:mm:ss")),
                             QStringLiteral("%1 - Mrazicí box %2").arg(100 + i % 37).arg(i % 37),
                             messages[i % messages.size()]});
        }
        // The dataset and the report are given addresses of members here, so a Journal has to stay
        // where it was built; a copy would still refer to the original.
        ds.SetTable(&table);
        rep.LoadTemplate(QStringLiteral("repSampleJournal"), false);
        rep.RegisterDataset(&ds);
        // rows is captured by value, as the report asks long after the constructor has returned.
        // Returning false for other names leaves them unanswered.
        rep.OnGetValue = [rows](const QString& name, QVariant& v) {
            if (name == QLatin1String("JournalTypeText")) v = QStringLiteral("Typ žurnálu: všeobecný");
            else if (name == QLatin1String("RecordCount")) v = rows;
            else return false;
            return true;
        };
    }
};

// Takes the pages of one iteration. The flags multiply by the iterations, divide by the time and
// invert: 100 pages in 10 iterations over 8 s are 125 pages per second, shown as 0.008 s per page.
void SetPerPage(benchmark::State& state, int pages)
{
    state.counters["pages"] = pages;
    // Seconds per page.
    state.counters["per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JournalLayout(benchmark::State& state)
{
    Journal j(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        j.rep.PrepareReport();
        benchmark::DoNotOptimize(j.rep.PreparedPageCount());
    }
    SetPerPage(state, j.rep.PreparedPageCount());
}

void BM_JournalLayoutAndPdf(benchmark::State& state)
{
    Journal j(static_cast<int>(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        j.rep.PrepareReport();
        // A new buffer for each pass, so bytes ends up as the size of one PDF and not a running
        // sum.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        j.rep.ExportPdf(buf);
        bytes = buf.size();
    }
    SetPerPage(state, j.rep.PreparedPageCount());
    state.counters["pdf_kB"] = bytes / 1024.0;
}

}  // namespace

// The argument arrives as state.range(0) and becomes the number of rows.
BENCHMARK(BM_JournalLayout)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalLayoutAndPdf)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
