// Pictures of the object data window on the large demo installation's
// object with a year of one-minute data, for looking at what an operator
// sees: the progress while the year loads, a day, a month and a year in the
// chart, the table and the statistics.
//
//   datawin_shots <folder>    (writes datawin_*.png there; run under xvfb-run or offscreen)
#include "bench_memory.h"
#include "bench_large_demo.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "views/datawin/fm_object_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {


// Opens the data window on object 1 of customer 1, loads a day, a month and a year into it, and
// saves pictures on the way. Load starts a range and waits for the window's signal; the shot
// lambda redraws the chart and grabs the window. The tab pages come last, so they are grabbed with
// the year as the loaded range.
bool Load(TfrmObjectList& w, const QDateTime& from, const QDateTime& to, const QString& progressPng = {})
{
    // The spy must listen before ShowChart, or a signal sent early would be lost.
    QSignalSpy done(&w, &TfrmObjectList::DataLoaded);
    w.ShowChart(from, to);
    if (!progressPng.isEmpty()) {
        QCoreApplication::processEvents();
        w.grab().save(progressPng);
    }
    // The load may have ended while events were processed for the progress picture. Waiting then
    // would be for a second signal, so the signals already caught are checked first.
    return (!done.isEmpty() || done.wait(120000)) && done.first().at(0).toBool();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    ObjectListHooks().Notice = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    ObjectListHooks().Warning = ObjectListHooks().Notice;
    ObjectListHooks().IsRight = [](int) { return true; };
    SetModelLogSink([](const QString&, TqorLoggingType) {});

    TBenchLargeInstallation l(365);
    l.model->Customers().LoadData();
    TqorCustomer* c = l.model->Customers().GetCustomerById(1);
    TqorObject* object = nullptr;
    // A missing customer gives an empty list, so it ends in the same error exit as a missing
    // object.
    for (TqorObject* o : c ? c->AllObjects() : std::vector<TqorObject*>{})
        if (o->Id() == 1)
            object = o;
    if (!object) {
        std::fprintf(stderr, "the demo object is missing\n");
        return 1;
    }
    const long before = RssKb("VmRSS:");
    TfrmObjectList w(nullptr, nullptr, object);
    // The hint is first raised to the minimum, then capped: 1000x900 becomes 1280x900 and then
    // 1280x740.
    w.resize(w.sizeHint().expandedTo(QSize(1280, 720)).boundedTo(QSize(1366, 740)));
    w.show();
    QSignalSpy first(&w, &TfrmObjectList::DataLoaded);
    if (w.Loading())
        first.wait(60000);

    // Taken once, so that the day, the month and the year all end at the same moment.
    const QDateTime end = QDateTime::currentDateTime();
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    const auto shot = [&](const char* name) {
        QCoreApplication::processEvents();
        w.FqorChart->replot(QCustomPlot::rpImmediateRefresh);
        const QString file = QDir(out).filePath(QStringLiteral("datawin_%1.png").arg(QString::fromLatin1(name)));
        w.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    Load(w, end.addDays(-1), end);
    shot("day");
    Load(w, end.addMonths(-1), end);
    shot("month");
    Load(w, end.addDays(-365), end, QDir(out).filePath(QStringLiteral("datawin_year_loading.png")));
    std::printf("%s\n", qPrintable(QDir(out).filePath(QStringLiteral("datawin_year_loading.png"))));
    shot("year");
    pages->setCurrentIndex(1);
    shot("year_table");
    pages->setCurrentIndex(2);
    shot("year_statistics");
    pages->setCurrentIndex(3);
    shot("settings");
    std::printf("memory: RSS with the installation open %.1f MB, peak with the window and its year %.1f MB "
                "(%d rows)\n",
                before / 1024.0, RssKb("VmHWM:") / 1024.0, w.MemData() ? w.MemData()->Count() : 0);
    return 0;
}
