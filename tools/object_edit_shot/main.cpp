// object_edit_shot <folder>: pictures of the object editor's pages over the
// demo installation: "Info" (browsing and editing), "Meze", "Servis",
// "Grafika" (the tile shown in the alarm state) and "Štítek".

#include "admin/fm_object_edit.h"
#include "admin/fr_object_graphics.h"
#include "admin/fr_object_service.h"
#include "admin/fr_object_sticker.h"
#include "admin/u_object_edit_limits.h"
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "demo_builder.h"
#include "printing/dm_print.h"
#include "printing/u_object_label_preview.h"
#include "views/main/u_main_customer.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

// Builds a throwaway demo installation in a temporary directory, opens the object editor on the
// first object of the first customer's first location, and saves a PNG of each page. Data flows
// from the demo builder through the written configuration to the database and the customer model,
// whose pointers the data module, the printing module and the editor then share. The screenshots
// form one continuous session, so each starts from the state the previous steps left behind. Exit
// code 1 means the demo could not be built, 2 that the database did not connect.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the system temp folder, not into dir, which is
    // deleted with its contents when main returns.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    TqorDemoOptions o;
    o.Days = 1;
    o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
    try {
        TqorDemoBuilder b(o);
        b.Build();
        b.WriteConfig();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo: %s\n", e.what());
        return 1;
    }
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    TqorConfigFile config(env);
    config.ReadConfiguration();
    TdbMain db(&config, RDatabaseAccount::FromConfigFile(config.FileName()));
    if (!db.Connect())
        return 2;
    db.PrepareMainThread();
    TqorCustomersModel model(config, &db, nullptr);
    TqorCustomer* customer = model.Customers().GetItem(0);
    TMainDataModule dm;
    TqorMainCustomer current(customer);
    dm.CustomerChange(&current);
    dm.ActualUser.SuperUser = true;
    dm.ActualUser.Permanent = true;
    // Every question is answered Yes at once, because a modal box would stop this unattended run.
    dm.ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrYes); };
    TdmPrint print;
    print.CurrentCustomer = [customer] { return customer; };
    TqorLocation* location = customer->Locations.GetItem(0);
    TqorObject* object = location->Objects().GetItem(0);

    TfrmObjectEdit::RegisterPage(QStringLiteral("tsService"), MakeObjectServicePage);
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsGraphics"), MakeObjectGraphicsPage);
    // The factory keeps a reference to print, so print must outlive the editor; being declared
    // before w, it is destroyed after it.
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsSticker"), [&print](TfrmObjectEdit& e, QWidget* p, QGroupBox* b) {
        return MakeObjectStickerPage(e, p, b, [&print](TqorObject* ob, QWidget* parent) -> std::unique_ptr<IqorLabelPreview> {
            return std::make_unique<TqorLabelPreviewOf<TqorObjectLabelPreview>>(
                std::make_unique<TqorObjectLabelPreview>(&print, ob, parent));
        });
    });

    TfrmObjectEdit w(nullptr, location, object, &dm);
    w.show();
    auto shot = [&](const char* name) {
        // Handling one event can post others, such as layout and repaint requests, so several
        // passes let the page settle before it is grabbed.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString file = QDir(out).filePath(QLatin1String(name));
        w.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    shot("editor_info.png");
    w.aEditExecute();
    shot("editor_info_edit.png");
    w.PageControl->setCurrentWidget(w.tsLimits);
    w.gridLimits->setCurrentIndex(w.LimitsModel()->index(0, TObjectElementLimitsModel::lcAlarmMax));
    shot("editor_meze.png");
    w.PageControl->setCurrentWidget(w.tsService);
    if (auto* s = w.findChild<TframeObjectService*>(QStringLiteral("frObjectService"))) {
        s->ObjectElementButton(0);  // a third measuring point
        // Rows count from 0, so row 2 is the third point, which exists only after the button call
        // above.
        s->cxGridService->setCurrentIndex(s->Model()->index(2, TObjectServiceModel::scShowType));
    }
    shot("objtabs_service.png");
    w.PageControl->setCurrentWidget(w.tsGraphics);
    // click() also emits clicked(), which setChecked() would not, so handlers tied to either
    // signal run.
    if (auto* b = w.findChild<QRadioButton*>(QStringLiteral("rbTest5")))
        b->click();  // "Alarm max"
    shot("objtabs_graphics.png");
    w.PageControl->setCurrentWidget(w.tsSticker);
    shot("objtabs_sticker.png");
    w.close();
    return 0;
}
