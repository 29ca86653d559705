// Pictures of printing for looking at what an operator sees, on the demo
// installation: each tab of the print and export dialog, and the first page
// of an object chart, an object table and the system overview (kind 8) as
// PDF and as PNG (through pdftoppm).
//
//   print_shots <folder>    (writes print_*.png and print_*.pdf there; run under xvfb-run or offscreen)
#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/util/gf_mem_tree.h"
#include "demo_builder.h"
#include "printing/dm_print.h"
#include "printing/fm_print_export.h"
#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    TqorDemoOptions o;
    o.Days = 2;
    o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
    TqorDemoBuilder builder(o);
    builder.Build();
    builder.WriteConfig();
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    TqorConfigFile config(env);
    config.ReadConfiguration();
    TdbMain db(&config, RDatabaseAccount::FromConfigFile(config.FileName()));
    if (!db.Connect()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    db.PrepareMainThread();
    TqorCustomersModel model(config, &db, nullptr);
    TqorCustomer* c = model.Customers().GetItem(0);
    TqorObject* object = c->Objects.GetItem(0);

    const QDateTime to(QDate::currentDate(), QTime(0, 0));
    const QDateTime from = to.addDays(-1);
    TqorObjectListRequest r;
    r.object_sn = object->FieldStr(QStringLiteral("object_sn"));
    r.customer_id = object->ci.customer_id;
    r.object_id = object->Id();
    for (int i = 0; i < object->ObjectElements.Count(); ++i)
        r.OeIds.push_back(object->ObjectElements.GetItem(i)->Id());
    r.From = from;
    r.To = to;
    std::unique_ptr<TqorObjectListData> data =
        std::move(LoadObjectList(QSqlDatabase::database(object->DbMain()->ServerConnectionName(object->ci), false), r, nullptr)->Data);
    TqorChart chart;
    chart.resize(1200, 600);
    chart.Initialize(object);
    chart.Prepare(&data->Chart, from, to);

    TdmPrint print;
    dmPrint = &print;
    print.CurrentCustomer = [c] { return c; };
    auto page = [&](const char* name) {
        print.ShowReport = [&, name](TqorReport& rep) {
            const QString pdf = QDir(out).filePath(QStringLiteral("print_%1.pdf").arg(QString::fromLatin1(name)));
            rep.ExportPdf(pdf);
            const QString png = QDir(out).filePath(QStringLiteral("print_%1").arg(QString::fromLatin1(name)));
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                               pdf, png});
            std::printf("%s\n%s.png\n", qPrintable(pdf), qPrintable(png));
        };
    };

    TqorParamList pl;
    pl.Add(1, object);
    pl.Add(22, static_cast<const TqorObjectListData*>(data.get()));
    pl.Add(24, &chart);
    pl.Add(20, nullptr, QVariantList{from, to});
    pl.Add(33, nullptr, 1);

    TPrintExport dlg;
    dlg.SetParams(&pl);
    dlg.resize(700, 480);
    dlg.show();
    auto* tabs = dlg.findChild<QTabWidget*>(QStringLiteral("pcMain"));
    const char* names[] = {"tab_print", "tab_export", "tab_send", "tab_validation", "tab_printer"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setTabVisible(i, true);  // the validation tab shown for the picture
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QString file = QDir(out).filePath(QStringLiteral("print_%1.png").arg(QString::fromLatin1(names[i])));
        dlg.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }
    dlg.hide();

    page("chart");
    print.AddNewTask(&pl, true);
    page("table");
    pl.Add(34, nullptr, 1);
    pl.Add(35, nullptr, true);
    print.AddNewTask(&pl, true);

    // The system overview of the main menu's "Nastavení systému".
    TMemTree tree;
    for (const auto& l : c->Locations) {
        TMemTreeNode* ln = tree.Add(nullptr);
        ln->Data = l.get();
        for (int i = 0; i < l->Objects().Count(); ++i)
            tree.AddChild(ln)->Data = l->Objects().GetItem(i);
    }
    QListWidget checks;
    for (int row = 0; row < 22; ++row) {
        auto* it = new QListWidgetItem(QString::fromUtf8(SystemOverviewFields[size_t(row)].DisplayName), &checks);
        it->setData(Qt::UserRole, row);
        it->setCheckState(row < 14 ? Qt::Checked : Qt::Unchecked);
    }
    TqorParamList so;
    so.Add(8, nullptr);
    so.Add(102, nullptr, QString::fromUtf8("Nastavení monitorovacího systému Tavrin"));
    so.Add(90, nullptr, c->Locations.Count());
    so.Add(52, &tree);
    so.Add(100, &checks);
    print.AddNewTask(&so, true);
    page("system_overview");
    print.frxMain.PrepareReport();
    print.ShowReport(print.frxMain);
    dmPrint = nullptr;
    return 0;
}
