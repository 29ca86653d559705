// Pictures of the browse view (both pages), the object search, the hardware
// map in edit mode and a logger / module / element harness on the grid
// adapters, over the normal demo installation, for looking at what an
// operator sees.
//
//   browse_shots <folder>    (writes browse_*.png there; offscreen or under xvfb-run)
#include "bench_demo_shots.h"
#include "core/data/dm_main.h"
#include "views/adapters/u_qor_cx_data_source.h"
#include "views/browse/fm_object_search.h"
#include "views/browse/fr_browse2.h"
#include "views/main/fm_main.h"
#include "views/map/fr_map.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

// Locals are destroyed in reverse order here: the main window first, then the data module, then
// the demo with its model and database, and the application last. A widget or model reference
// therefore never outlives what it points to, and new locals must keep to that order.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TBenchDemoShots demo(argc, argv, QStringLiteral("browse"), 1);
    // Ready() is false when the demo's database did not connect. Its model is then null, and the
    // references taken below would be bound through null pointers.
    if (!demo.Ready())
        return 1;
    TqorCustomer* customer = demo.Customer();
    // The context below takes plain addresses of these objects. The demo keeps ownership, so it
    // has to stay alive as long as the window.
    TqorCustomersModel& model = *demo.model;
    TdbMain& db = *demo.db;
    TqorConfigFile& config = *demo.config;

    TMainDataModule dm;
    TfrmMainContext ctx;
    ctx.Customers = &model.Customers();
    ctx.DBMain = &db;
    ctx.Config = &config;
    ctx.ConfigFileName = config.FileName();
    ctx.Arguments = {QStringLiteral("X")};
    TfrmMain main(ctx);
    // The probe is replaced by one that answers false at once, so the pictures do not depend on a
    // service running on this machine.
    main.ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
    // Both timers are stopped before the window is shown, so that no tick changes it between two
    // pictures. The refresh is called by hand instead.
    main.MainTimer()->stop();
    main.TimUpdate()->stop();
    main.resize(1600, 1000);
    main.show();
    main.MainRefresh();
    QApplication::processEvents();
    auto shot = [&](QWidget* w, const char* name) { demo.Shot(w, name); };

    // The browse view: the objects with one object moved (not saved yet), then the plan.
    main.findChild<QToolButton*>(QStringLiteral("btnPrehled"))->click();
    TfrBrowse2* b = main.BrowseFrame();
    // Row 2 is the third object: its column 1 gets the value 2 through the edit role, and its
    // column 0 is ticked through the check role, the way a grid editor hands values to the model.
    b->ObjectsGrid()->setData(b->ObjectsGrid()->index(2, 1), 2, Qt::EditRole);
    b->ObjectsGrid()->setData(b->ObjectsGrid()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    shot(&main, "objects");
    b->nxFilter->setText(QStringLiteral("mraz"));
    shot(&main, "filter");
    // The filter is emptied before the page changes, so its text does not carry over into the
    // later pictures.
    b->nxFilter->clear();
    b->pcMain->setCurrentWidget(b->tsKVK);
    shot(&main, "kvk");

    // The search.
    {
        TfmObjectSearch s(customer, &main);
        // The handler of this timer is called directly once the text is set, so the picture need
        // not wait for the timer to fire.
        s.Timer1->stop();
        s.show();
        s.edText->setText(QStringLiteral("led"));
        s.Timer1Timer();
        shot(&s, "search");
    }

    // The map in edit mode with the nodes around the first box.
    main.findChild<QToolButton*>(QStringLiteral("btnMapa"))->click();
    // The user gets the super user's rights before the layout action runs.
    dm.ActualUser.UserID = SuperUserId;
    dm.ActualUser.SuperUser = true;
    dm.ActualUser.Permanent = true;
    TfrMap* map = main.MapFrame();
    map->aObjectsLayoutExecute();
    // The box is found by its object name. Without such a box the pointer is null, the click is
    // left out and the picture is still taken.
    if (TfrMapObject* box = map->findChild<TfrMapObject*>(QStringLiteral("MapObject0_0"))) {
        QWidget* gb = box->gbMapObject;
        // A mouse event carries its position twice, relative to the widget and on the screen, so
        // the same point is mapped once for both events.
        const QPoint g = gb->mapToGlobal(QPoint(10, 10));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gb, &press);
        // The fifth argument tells which buttons are down after the event: the left one for the
        // press, none for the release.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), g, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(gb, &release);
    }
    shot(&main, "map_edit");
    // Edit mode is left by aborting, and only after the picture, as the nodes belong in it.
    map->aLayoutAbortExecute();

    // The adapters: loggers, the focused logger's modules and the focused module's elements.
    {
        // The host comes before the sources, so the sources go first at the end of the block. A Qt
        // item view copes with its model being destroyed, and the host then deletes the views as
        // its children.
        QWidget h;
        h.resize(1200, 520);
        auto* l = new QHBoxLayout(&h);
        TcxTableView lv{{{QStringLiteral("tvDLR_serial_number"), -1, QStringLiteral("Sériové číslo")},
                         {QStringLiteral("tvDLR_ip_address"), -1, QStringLiteral("IP adresa")},
                         {QStringLiteral("tvDLR_version"), -1, QStringLiteral("Verze")}}};
        TcxTableView mv{{{QStringLiteral("tvMDL_serial_number"), -1, QStringLiteral("Modul")},
                         {QStringLiteral("tvMDL_address"), -1, QStringLiteral("Adresa")},
                         {QStringLiteral("tvMDL_modul_type"), -1, QStringLiteral("Typ")}}};
        TcxTableView ev{{{QStringLiteral("tvELE_name"), -1, QStringLiteral("Prvek")},
                         {QStringLiteral("tvELE_element_address"), -1, QStringLiteral("Adresa")},
                         {QStringLiteral("tvELE_type"), -1, QStringLiteral("Typ")},
                         {QStringLiteral("tvELE_UsedCount"), -1, QStringLiteral("Použito")}}};
        TcxDataSource_Datalogger loggers(&lv, TcxList<TqorDatalogger>::Of(&customer->Dataloggers));
        // Each source takes the one before it as its master, so the three must be created from
        // logger to element.
        TcxDataSource_Module modules(&mv, &loggers);
        TcxDataSource_Element elements(&ev, &modules, false);
        QTableView* views[3];
        TcxCustomDataSource* sources[3] = {&loggers, &modules, &elements};
        for (int i = 0; i < 3; ++i) {
            views[i] = new QTableView(&h);
            views[i]->setModel(sources[i]);
            views[i]->setSelectionBehavior(QAbstractItemView::SelectRows);
            views[i]->verticalHeader()->hide();
            views[i]->horizontalHeader()->setStretchLastSection(true);
            // setModel gives the view a new selection model, so the focus is bound after it.
            sources[i]->BindFocus(views[i]);
            l->addWidget(views[i]);
        }
        h.show();
        // The focus is set from the top down: the logger chosen here decides which modules exist
        // when index(2, 0), the third module, is looked up on the next line.
        views[0]->setCurrentIndex(loggers.index(0, 0));
        views[1]->setCurrentIndex(modules.index(2, 0));
        shot(&h, "adapters");
    }
    return 0;
}
