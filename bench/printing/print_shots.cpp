// Pictures of printing for looking at what an operator sees, on the demo
// installation: each tab of the print and export dialog, the mass-print,
// user report and label windows, and the first page of an object chart, an
// object table, the system overview (kind 8), a user report, labels and an
// info card as PDF and as PNG (through pdftoppm).
//
//   print_shots <folder>    (writes print_*.png and print_*.pdf there; run under xvfb-run or offscreen)
#include "bench_demo_shots.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_template.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/gf_mem_tree.h"
#include "printing/dm_print.h"
#include "printing/fm_group_print.h"
#include "printing/fm_object_action.h"
#include "printing/fm_print_export.h"
#include "printing/fm_user_reports.h"
#include "printing/report/fm_report_preview.h"
#include "printing/u_object_check_tree.h"
#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QDateEdit>
#include <QTreeWidget>

#include <cstdio>

// Walks through the printing windows and prints one after another, saving a picture or a PDF of
// each. The demo installation supplies a customer, whose first object gives the data, the chart
// and one parameter list shared by the export dialog, the chart print and the table print. The
// helper page() installs a ShowReport hook that writes the next report under a given name, so it
// has to be called before the print it names. The later windows work on the same customer, each in
// its own block so that it is gone before the next opens. The global dmPrint points at the local
// print module meanwhile.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before the first window is built, because a QLocale created by default takes the default
    // in force at that moment.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    TBenchDemoShots demo(argc, argv, QStringLiteral("print"), 2);
    if (!demo.Ready())
        return 1;
    const QString& out = demo.out;
    TqorCustomer* c = demo.Customer();
    TqorObject* object = c->Objects.GetItem(0);
    TMainDataModule dm;  // the code lists of the mass-print grid

    // Covers the last complete day: a run on 10 May at any hour takes 9 May 00:00 to 10 May 00:00.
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
    // Must outlive the chart and the parameter list, which both receive pointers into it.
    std::unique_ptr<TqorObjectListData> data =
        std::move(LoadObjectList(QSqlDatabase::database(object->DbMain()->ServerConnectionName(object->ci), false), r, nullptr)->Data);
    TqorChart chart;
    chart.resize(1200, 600);
    chart.Initialize(object);
    chart.Prepare(&data->Chart, from, to);

    TdmPrint print;
    dmPrint = &print;
    print.CurrentCustomer = [c] { return c; };
    // Prints nothing by itself; it replaces the hook used by later reports. name is captured by
    // value because the hook lives on after page() has returned, while the references lead to
    // locals of main.
    auto page = [&](const char* name) {
        print.ShowReport = [&, name](TqorReport& rep) {
            const QString pdf = QDir(out).filePath(QStringLiteral("print_%1.pdf").arg(QString::fromLatin1(name)));
            rep.ExportPdf(pdf);
            const QString png = QDir(out).filePath(QStringLiteral("print_%1").arg(QString::fromLatin1(name)));
            // Renders page 1 at 80 dpi and waits for the tool to finish. With -singlefile,
            // pdftoppm adds ".png" but no page number, so the target is passed without an
            // extension: print_chart becomes print_chart.png.
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                               pdf, png});
            std::printf("%s\n%s.png\n", qPrintable(pdf), qPrintable(png));
        };
    };

    // This list describes the chart page at first; items 34 and 35, added further down, turn the
    // same list into the table print.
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
    // Matched to the tabs by position. The loop runs to the dialog's own tab count, so a sixth tab
    // would need a sixth name here.
    const char* names[] = {"tab_print", "tab_export", "tab_send", "tab_validation", "tab_printer"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setTabVisible(i, true);  // the validation tab shown for the picture
        tabs->setCurrentIndex(i);
        // Lets the tab change be laid out and painted before the picture is taken.
        QCoreApplication::processEvents();
        demo.Shot(&dlg, names[i]);
    }
    dlg.hide();

    page("chart");
    print.AddNewTask(&pl, true);
    page("table");
    pl.Add(34, nullptr, 1);
    pl.Add(35, nullptr, true);
    print.AddNewTask(&pl, true);

    // The preview window over the table.
    {
        // Shows what frxMain holds from the last task, so this has to stay between the table print
        // and the next task.
        TqorReportPreviewDialog pv(&print.frxMain);
        pv.resize(1200, 900);
        pv.show();
        demo.Shot(&pv, "preview");
    }

    // The system overview of the main menu's "Nastavení systému".
    TMemTree tree;
    for (const auto& l : c->Locations) {
        // Two levels: a node per location with its objects as children. The nodes hold plain
        // pointers; the customer keeps ownership.
        TMemTreeNode* ln = tree.Add(nullptr);
        ln->Data = l.get();
        for (int i = 0; i < l->Objects().Count(); ++i)
            tree.AddChild(ln)->Data = l->Objects().GetItem(i);
    }
    QListWidget checks;
    // The row number goes into UserRole, linking the item to its entry in SystemOverviewFields.
    // Rows 0 to 13 are checked and rows 14 to 21 are not.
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

    // The windows of "Tisk": a mass-print definition in edit mode with its
    // dialog, the user reports and the label and card window with their prints.
    {
        TfrmGroupPrint w(c);
        w.resize(1100, 680);
        w.show();
        if (w.FPrintings->Count() == 0) {
            w.SetEditMode(true);
            // Fills in the new definition in code and returns true to accept it, so AddExecute
            // gets its values without an operator.
            w.EditItem = [](TqorMassPrinting* p) {
                p->qorRecord->FieldByName(QStringLiteral("report_name"))->SetAsString(QString::fromUtf8("Týdenní mrazáky"));
                for (auto [name, value] : {std::pair{"style", "0"}, {"orientation", "1"}, {"objectsperpage", "2"},
                                           {"journal", "1"}, {"datadetail", "0"}, {"sensoraverage", "1"}})
                    p->XmlFields()->GetFieldByName(QLatin1String(name))->SetAsString(QLatin1String(value));
                return true;
            };
            w.AddExecute();
        }
        // Needed again for the case where definitions already existed and the block above was
        // skipped.
        w.SetEditMode(true);
        w.tvObjects->expandAll();
        // Runs only if the first location has at least two objects; the second is dropped before
        // the first.
        if (QTreeWidgetItem* l = w.tvObjects->topLevelItem(0); l && l->childCount() > 1) {
            w.DropTreeNodeOnList(l->child(1));
            w.DropTreeNodeOnList(l->child(0));
        }
        demo.Shot(&w, "group_print");
        TfmGroupPrintEditItem e(&w);
        e.SetPrintItem(w.Focused());
        e.show();
        demo.Shot(&e, "group_print_item");
    }
    {
        TfrmUserReports w(c);
        w.resize(760, 560);
        w.show();
        w.MoveField(14, 0);
        w.tvObjects->expandAll();
        demo.Shot(&w, "user_reports");
        // Clears the checks first, so that the five rows set below are the only ones in the
        // printed report. The picture was taken before this and still shows the earlier selection.
        w.CheckAllFields(false);
        for (int row : {0, 1, 3, 4, 5})
            w.clbFields->item(row)->setCheckState(Qt::Checked);
        page("user_report");
        w.PrintExecute();
    }
    {
        TfrmObjectAction w;
        w.Initialize(c);
        w.resize(720, 560);
        w.show();
        w.tvObjects->expandAll();
        QTreeWidgetItem* l = w.tvObjects->topLevelItem(0);
        // Toggles at most the first three objects; the test of l covers a tree without locations.
        for (int i = 0; l && i < l->childCount() && i < 3; ++i)
            w.tvObjects->Toggle(l->child(i));
        w.deValidTo->setDate(QDate::currentDate().addYears(1));
        demo.Shot(&w, "object_action");
        // Labels and card are two prints from one window, so the hook is renamed before each of
        // them.
        page("labels");
        w.PrintLabelsExecute();
        page("card");
        w.PrintCardExecute();
    }
    // Cleared while print still exists, so the global is not left pointing at a destroyed object.
    dmPrint = nullptr;
    return 0;
}
