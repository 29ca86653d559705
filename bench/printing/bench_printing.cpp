// Printing a year of one-minute data of one object (527,040 rows, 8 values)
// as the object data window hands it over (its loaded columns, no copy):
// the chart page of kind 1 written as PDF, and the table of kind 1 laid out
// and written, with its time per page beside the engine's own journal
// layout per page (the reference of bench_report, run here alike); the
// process's peak memory.
// Targets: chart page under 0.5 s and 1 MB; table per page within 2x of
// the journal per page; peak memory under 1.5 GB.
// TAVRIN_BENCH_PDF=<folder> keeps the chart and the table PDF there.
#include "bench_year_data.h"
#include "printing/dm_print.h"
#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_loader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

using namespace bench_year;

// Times kind 1 prints of one loaded year and reports the figures with an ok or OVER verdict. main
// loads the data once, prepares a chart on it, and runKind1 hands both to TdmPrint through a
// numbered parameter list. The ShowReport hook turns the report into PDF bytes in memory, so the
// export belongs to the measured time. The chart run and the table run share that one byte buffer,
// which is why the chart file is saved before the table run starts. JournalMsPerPage supplies the
// reference, and RssKb reads memory figures from the Linux process status, giving 0 when the file
// or key is absent.
long RssKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go because files under /proc report size 0, which would end a loop on atEnd() at
    // once. For "VmRSS:   123456 kB", cutting the key and trimming leaves "123456 kB", and the
    // first word gives 123456.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Result of the fastest pass: time, PDF size and page count are replaced together, so they belong
// to the same pass.
struct Run {
    double ms = 0;
    qint64 bytes = 0;
    int pages = 0;
};

// The engine's journal layout and PDF per page (5,000 rows), as bench_report.
double JournalMsPerPage(int& pages)
{
    TqorReportTable table{{QStringLiteral("pc_date"), QStringLiteral("pc_time"), QStringLiteral("obj_name"),
                           QStringLiteral("message_short")}};
    TqorTableDataset ds{QStringLiteral("Journal")};
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < 5000; ++i) {
        // Rows lie 29 minutes apart, so the date changes about every 50 rows: row 49 is 1 January
        // 23:41, row 50 is 2 January 00:10.
        const QDateTime t = start.addSecs(i * 29 * 60);
        table.AppendRow({t.date(), t.time().toString(QStringLiteral("hh:mm:ss")),
                         QStringLiteral("%1 - Mrazicí box %2").arg(100 + i % 37).arg(i % 37),
                         i % 3 ? QStringLiteral("Návrat do mezí") : QStringLiteral("Překročena horní mez alarmu teploty")});
    }
    ds.SetTable(&table);
    // Declared after table and ds, which it uses by address, so it is destroyed before them.
    TqorReport rep;
    rep.LoadTemplate(QStringLiteral("repSampleJournal"), false);
    rep.RegisterDataset(&ds);
    // Answers whatever name the template asks for with an empty string; returning true marks it as
    // resolved.
    rep.OnGetValue = [](const QString&, QVariant& v) {
        v = QString();
        return true;
    };
    // Starts above any real time, so the first of the three passes replaces it. Layout and PDF
    // export are timed together, as they are for the chart and the table.
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        rep.PrepareReport();
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        rep.ExportPdf(b);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        pages = rep.PreparedPageCount();
    }
    return best / pages;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    Engines installs;
    benchmark::Initialize(&argc, argv);
    const QString keep = QString::fromLocal8Bit(qgetenv("TAVRIN_BENCH_PDF"));
    Engine& e = *installs.All.front();
    TqorObject* o = e.object.get();

    // The window's load of the year.
    TqorObjectListRequest r;
    r.object_sn = o->FieldStr(QStringLiteral("object_sn"));
    r.customer_id = o->ci.customer_id;
    r.object_id = o->Id();
    for (int i = 0; i < o->ObjectElements.Count(); ++i)
        r.OeIds.push_back(o->ObjectElements.GetItem(i)->Id());
    r.From = kFrom;
    r.To = kTo;
    auto loaded = LoadObjectList(QSqlDatabase::database(e.conn, false), r, nullptr);
    // Kept until the end of main, since the chart and the parameter lists are given pointers into
    // it.
    std::unique_ptr<TqorObjectListData> data = std::move(loaded->Data);
    TqorChart chart;
    chart.resize(1400, 700);
    chart.Initialize(o);
    chart.Prepare(&data->Chart, kFrom, kTo);
    // Taken after the load and the chart's preparation, so the difference from the later peak
    // shows what came on top.
    const long before = RssKb("VmRSS:");

    TdmPrint print;
    QByteArray pdf;
    print.ShowReport = [&pdf](TqorReport& rep) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        rep.ExportPdf(b);
        pdf = b.data();
    };
    // With 0 the list has no item 34 and the chart page is printed three times, keeping the
    // fastest; with another value item 34 is added and the table is printed once.
    auto runKind1 = [&](int tableColumns) {
        Run best;
        best.ms = 1e18;
        for (int i = 0; i < (tableColumns ? 1 : 3); ++i) {
            TqorParamList pl;
            pl.Add(1, o);
            pl.Add(22, static_cast<const TqorObjectListData*>(data.get()));
            pl.Add(24, &chart);
            pl.Add(20, nullptr, QVariantList{kFrom, kTo});
            pl.Add(33, nullptr, 1);
            if (tableColumns)
                pl.Add(34, nullptr, tableColumns);
            QElapsedTimer t;
            t.start();
            print.AddNewTask(&pl, true);
            const double ms = t.nsecsElapsed() / 1e6;
            if (ms < best.ms)
                best = {ms, pdf.size(), print.frxMain.PreparedPageCount()};
        }
        return best;
    };
    const Run chartRun = runKind1(0);
    if (!keep.isEmpty()) {
        QFile f(QDir(keep).filePath(QStringLiteral("year_chart.pdf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(pdf);
    }
    const Run tableRun = runKind1(1);
    if (!keep.isEmpty()) {
        QFile f(QDir(keep).filePath(QStringLiteral("year_table.pdf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(pdf);
    }
    int journalPages = 0;
    const double journalPerPage = JournalMsPerPage(journalPages);
    // Counting at least one page avoids a division by zero when nothing was laid out.
    const double tablePerPage = tableRun.ms / std::max(1, tableRun.pages);

    std::printf("\n%s: %d rows, %d values, loaded %d rows\n", qPrintable(e.name), kRows, kValues, data->Count());
    std::printf("%-28s %12s %12s %8s  %s\n", "print", "time [ms]", "PDF [KB]", "pages", "target");
    std::printf("%-28s %12.1f %12.1f %8d  %s\n", "chart page (kind 1)", chartRun.ms, chartRun.bytes / 1024.0,
                chartRun.pages,
                chartRun.ms < 500 && chartRun.bytes < 1024 * 1024 ? "ok (< 500 ms, < 1 MB)" : "OVER 500 ms or 1 MB");
    std::printf("%-28s %12.1f %12.1f %8d\n", "table (kind 1, item 34 = 1)", tableRun.ms, tableRun.bytes / 1024.0,
                tableRun.pages);
    std::printf("%-28s %12.3f %12s %8s  reference: journal %.3f ms per page (%d pages); ratio %.2f %s\n",
                "table per page", tablePerPage, "", "", journalPerPage, journalPages, tablePerPage / journalPerPage,
                tablePerPage <= 2 * journalPerPage ? "ok (<= 2x)" : "OVER 2x");
    // VmHWM is the high-water mark of the whole process, so loading the year and the journal
    // reference count towards it too.
    const double peakMb = RssKb("VmHWM:") / 1024.0;
    std::printf("memory: RSS before printing %.1f MB, peak of the process %.1f MB %s\n", before / 1024.0, peakMb,
                peakMb < 1536 ? "ok (< 1.5 GB)" : "OVER 1.5 GB");
    installs.All.clear();
    benchmark::Shutdown();
    return 0;
}
