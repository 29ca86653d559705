// Tavrin: the operator's desktop client of a data-logger monitoring
// installation. The start order matters: single-instance guard, data
// modules, application object, start sequence, message loop, shutdown.

#include "core/util/u_general_utils.h"
#include "app/u_register_openers.h"
#include "comm/u_http_export.h"
#include "comm/u_http_mail.h"
#include "core/ui/fm_app_start.h"
#include "core/app/u_main.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/ui/fm_install.h"
#include "core/ui/fm_messagedialog.h"
#include "core/ui/u_core_ui.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_model_db.h"
#include "lab/dm_cv.h"
#include "platform/u_crash_handler.h"
#include "platform/u_one_instance.h"
#include "printing/dm_print.h"
#include "views/main/fm_main.h"
#include "views/main/u_main_customer.h"
#include "views/map/u_tile_map.h"
#include "core/net/u_http.h"

#include <QApplication>
#include <QSettings>
#include <QMessageBox>
#include <QWidget>

#include <memory>

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    InstallCrashHandler();
    QApplication app(argc, argv);

    try {
        if (CheckOneInstance(1, true))
            return 0;  // the running instance has been brought forward
    } catch (const EOneInstanceError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), e.Message());
        return 1;
    }

    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));

    // The main data module is created here, before the printing data module,
    // once it exists (lookup tables, voice thread, install action).
    auto dmMain = std::make_unique<TMainDataModule>();
    InstallCoreUi(dmMain.get());
    auto dmPrintOwned = std::make_unique<TdmPrint>();
    dmPrint = dmPrintOwned.get();
    // Printing follows the main window's current customer.
    dmPrint->CurrentCustomer = [] {
        auto* c = MainDataModule ? dynamic_cast<TqorMainCustomer*>(MainDataModule->ActualCustomer) : nullptr;
        return c ? c->Customer() : nullptr;
    };

    // Reverse geocoding goes through the HTTP helper (direct, 10 s limit,
    // certificates checked).
    TqorGeocodingService geocoding;
    geocoding.HttpGet = [](const QString& url, QStringList& lines) {
        return HttpGetTextViaProxy(url, lines, QString(), 0);
    };
    SetGeocodingService(geocoding);
    // Map tiles of the GPS journal: the server's address template and its
    // attribution from the installation settings (map/tile_url,
    // map/attribution), the OpenStreetMap standard server when none is set;
    // fetched with a User-Agent naming the program, as tile servers ask.
    {
        TqorTileSource tiles;
        const QSettings settings(QStringLiteral("Tavrin"), QStringLiteral("Tavrin"));
        const QString url = settings.value(QStringLiteral("map/tile_url")).toString().trimmed();
        if (!url.isEmpty()) {
            tiles.UrlTemplate = url;
            tiles.Attribution = settings.value(QStringLiteral("map/attribution")).toString();
        }
        tiles.Fetch = [](const QString& u, QByteArray& body) {
            return HttpGetBytes(u, body, "Tavrin/1.0 (monitoring client tile map)", 10000);
        };
        SetTileSource(tiles);
    }
    // The service API's uploads and requests: the customer web client's
    // multipart post.
    SetServiceApiTransport({&HttpPostTextFileProxy2});

    // The customers model outlives the application object's shutdown step.
    // The SMS gateway sender exists only when the configuration names a
    // gateway; it outlives the customers model and every logger reader.
    std::unique_ptr<THttpExport> httpExport;
    std::unique_ptr<TqorCustomersModel> customers;

    auto tavrin = std::make_unique<TqorTavrin>();
    TavrinApp = tavrin.get();
    tavrin->Steps.CreateCustomers = [&customers, &dmPrintOwned, &httpExport](TqorTavrin& t) {
        const QString gateway = GatewayUrlFromConfigFile(t.ConfigFile()->FileName());
        if (!gateway.isEmpty() && !httpExport) {
            THttpExport::ROptions o;
            o.GatewayBaseUrl = gateway;
            httpExport = std::make_unique<THttpExport>(o);
            SetHttpExport(httpExport.get());
        }
        customers = std::make_unique<TqorCustomersModel>(*t.ConfigFile(), t.DBMain(), dmPrintOwned.get(), t.AppStart());
        t.Customers = &customers->Customers();
    };
    tavrin->Steps.LoadCustomers = [&customers](TqorTavrin&) {
        if (customers)
            customers->Customers().LoadData();
    };
    tavrin->Steps.FreeCustomers = [&customers, &httpExport](TqorTavrin& t) {
        SetHttpExport(nullptr);
        httpExport.reset();
        t.Customers = nullptr;
        customers.reset();
    };
    // Without a configuration the main data module's install action runs
    // the installation wizard; the next start finds what it wrote.
    dmMain->RunInstallWizard = [] {
        TfmInstall wizard(QCoreApplication::applicationFilePath());
        wizard.exec();
    };
    tavrin->OnConfigFileNotFound = [&dmMain](TqorTavrin*) { dmMain->aInstallExecute(); };
    tavrin->OnShowError = [](const QString& text) { ShowMessageDialogModal(text, mdtError, {mbtOK}, -1); };

    // The laboratory's lists come from the first configured customer's database.
    tavrin->Steps.FillUpSystemLists = [&dmMain](TqorTavrin& t) {
        TqorCustomer* first = t.Customers && t.Customers->Count() > 0 ? t.Customers->GetItem(0) : nullptr;
        if (!first)
            return;
        try {
            dmMain->FillUpSystemLists(first->DbMain()->ServerConnectionName(first->ci));
        } catch (const EqorError& e) {
            AppLog(QStringLiteral("FillUpSystemLists: ") + e.Message(), ltError);
        }
    };

    RegisterWindowOpeners();

    // The main window; freed before the customers model it shows.
    std::unique_ptr<TfrmMain> mainWindow;
    tavrin->Steps.CreateMainWindow = [&mainWindow, &dmMain](TqorTavrin& t) -> QWidget* {
        dmMain->ServiceApiBase = ServiceApiBaseUrl(t.ConfigFile()->FileName());
        TfrmMainContext ctx;
        ctx.Customers = t.Customers;
        ctx.DBMain = t.DBMain();
        ctx.Config = t.ConfigFile();
        ctx.ConfigFileName = t.ConfigFile()->FileName();
        ctx.Development = t.AppConfig_Develop();
        ctx.Arguments = QCoreApplication::arguments().mid(1);
        ctx.PDFManual = t.ConfigFile()->PDFManual();
        mainWindow = std::make_unique<TfrmMain>(ctx);
        mainWindow->showMaximized();
        return mainWindow.get();
    };

    try {
        tavrin->qorStart();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), QString::fromUtf8(e.what()));
        tavrin->EndApplication(easStartScreen);
    }

    int rc = 0;
    if (tavrin->MainForm() && !tavrin->EndApplicationFlag())
        rc = app.exec();

    mainWindow.reset();
    FreeDmCV();
    TavrinApp = nullptr;
    tavrin.reset();
    dmPrintOwned.reset();
    ReleaseOneInstance();
    return rc;
}
