/*
 * Runs the application's main window: it builds the widgets, fills them from the first customer,
 * and then lives on two timers. The one-second timer drives the clock and, at intervals,
 * MainRefresh, which loads data, checks the server, handles the event queue and updates the views.
 * The other timer fires once for the service probe and the program update check. FCurrent holds
 * the selected customer, and GUI_CustomerChange replaces it and rebuilds the dependent views.
 * Dialogs, sound and document opening go through replaceable function members, so the logic does
 * not depend on real windows.
 */
#include "views/main/fm_main.h"
#include "comm/editors/fr_technology.h"

#include "core/net/u_http.h"
#include "core/base/u_config_file.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"
#include "core/rows/u_qor_xml.h"
#include "views/common/u_view_rules.h"
#include "views/browse/fr_browse2.h"
#include "views/main/u_main_customer.h"
#include "views/map/fr_map.h"
#include "views/main/u_main_tiles.h"
#include "views/tiles/u_grobject.h"
#include "views/update/u_program_update.h"

#include <pugixml.hpp>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <tuple>

namespace {

const QString kEventSound = QStringLiteral("PP");
const QString kNewEventText = QStringLiteral("Pozor nová událost");
// Image indexes of the database icon: server reachable / not.
constexpr int kImageDbOk = 23;
constexpr int kImageDbDown = 22;
// What one server statement of the main refresh may take before its session
// counts as lost: the window must not stand still for a hung server.
constexpr int kRefreshStatementLimitMs = 500;

// The button is only checkable here; whether it excludes others is decided by the caller, through
// a button group.
QToolButton* ViewButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// The function members get their defaults first, then the widgets and the menu are made, and
// FormCreate comes last because it writes into those widgets and may already report an error
// through ShowError.
TfrmMain::TfrmMain(const TfrmMainContext& context, QWidget* parent) : QMainWindow(parent), FContext(context)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tavrin"));
    ShowMessage = [](const QString& text, TMessageDialogType type) {
        return ShowMessageDialogModal(text, type, {mbtOK}, -1);
    };
    ShowNotice = [](const QString& text, std::function<void()> confirm) {
        ShowMessageDialog(text, mbtWarningBackgroundYellow, {mbtOK}, -1, -1,
                          [confirm] {
                              if (confirm)
                                  confirm();
                          });
    };
    ShowError = [](const QString& text) { ShowMessageDialog(text, mdtError, {mbtOK}, -1); };
    ShowTimedNotice = [this](const QString& text) {
        // Not modal: the clock, the refresh and the alarms go on while it is
        // shown. OK is its default button, so the countdown presses it.
        if (!FNewEventNotice) {
            // The dialog is made on the first notice and kept. Later notices rebuild the same one,
            // so several events in a row do not pile up windows.
            FNewEventNotice = new TfmMessageDialog(this);
            FNewEventNotice->setObjectName(QStringLiteral("fmNewEventNotice"));
        }
        FNewEventNotice->Build(text, mbtWarningBackgroundYellow, {mbtOK}, mbtOK, NewEventNoticeTimeout);
        FNewEventNotice->show();
        FNewEventNotice->raise();
    };
    // The service counts as reachable when the GET succeeds and its first line begins with
    // "version" in any letter case: "Version 3" passes, an HTML error page does not.
    // StartServiceApiProbe calls this on a worker thread, so it must not touch widgets.
    ProbeServiceApi = [](const RProxySettings& proxy, const QString& url) {
        int code = 0;
        QStringList lines;
        QString text;
        if (!HttpGetViaCustomerProxy(proxy, url, code, lines, text) || lines.isEmpty())
            return false;
        return lines.first().left(7).compare(QLatin1String("version"), Qt::CaseInsensitive) == 0;
    };
    Talk = [](const QString& sequence) {
        if (MainDataModule && MainDataModule->FVoice)
            MainDataModule->FVoice->Talk(sequence);
    };
    RefillEventGrid = [this] { RefillObjectEvents(); };
    ShowPlain = [this](const QString& text) { QMessageBox::information(this, QStringLiteral("Tavrin"), text); };
    OpenDocument = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    BuildComponents();
    BuildMenu();
    // The data module is a global that can be used without this window, and the callback captures
    // this; the destructor therefore clears it.
    if (TMainDataModule* dm = MainDataModule)
        dm->OnPermanentLogin = [this](const TLoginUser&) {
            UpdateLoginState();
            ApplyCustomerMenu();
        };
    FormCreate();
}

// The timer stops first so that no refresh meets a half-destroyed window. The two callbacks are
// then removed from the data module, since they hold pointers to this window and to the customers
// model.
TfrmMain::~TfrmMain()
{
    FMainTimer->stop();
    FreeCustomerView();
    if (TMainDataModule* dm = MainDataModule) {
        dm->OnPermanentLogin = nullptr;
        dm->LoadedCustomerIds = nullptr;
    }
    // FCurrent dies with the window, so the data module must let go of it. The comparison leaves a
    // customer set by somebody else alone.
    if (MainDataModule && FCurrent && MainDataModule->ActualCustomer == FCurrent.get())
        MainDataModule->CustomerChange(nullptr);
}

// ---------------------------------------------------------------------------
void TfrmMain::BuildComponents()
{
    // Nothing in this method needs a customer. The callbacks given to the updater look the
    // customer up when they are called, so they follow a later customer change.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainClient"));
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // View buttons: "Velín" toggles on its own; the other four are exclusive.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ViewBar"));
    bar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    FBtnVelin = ViewButton(bar, QStringLiteral("btnVelin"), QStringLiteral("Velín"));
    FBtnClient = ViewButton(bar, QStringLiteral("btnKlient"), QStringLiteral("Klient"));
    FBtnTechnology = ViewButton(bar, QStringLiteral("btnTechnologie"), QStringLiteral("Technologie"));
    FBtnMap = ViewButton(bar, QStringLiteral("btnMapa"), QStringLiteral("Mapa"));
    FBtnBrowse = ViewButton(bar, QStringLiteral("btnPrehled"), QStringLiteral("Přehled"));
    // A widget in a tool bar is shown and hidden through the action addWidget
    // gives; its own setVisible is undone by the bar's layout.
    FActVelin = bar->addWidget(FBtnVelin);
    FActVelin->setObjectName(QStringLiteral("actVelin"));
    bar->addSeparator();
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const std::tuple<QToolButton*, TViewType, QAction**, const char*> views[] = {
        {FBtnClient, vtClient, &FActClient, "actKlient"},
        {FBtnTechnology, vtTechnological, &FActTechnology, "actTechnologie"},
        {FBtnMap, vtMap, &FActMap, "actMapa"},
        {FBtnBrowse, vtBrowse, &FActBrowse, "actPrehled"}};
    // Each entry carries the address of the member that receives the tool bar action, so the loop
    // fills FActClient and the others through the pointer. The view is copied with v = v because
    // C++17 lambdas cannot capture a structured binding directly.
    for (auto [b, v, act, name] : views) {
        group->addButton(b);
        *act = bar->addWidget(b);
        (*act)->setObjectName(QLatin1String(name));
        // The signal is clicked, not toggled, so setChecked() from code does not switch the view.
        // Code that checks a button must call SetViewType itself, as FormShow does.
        connect(b, &QToolButton::clicked, this, [this, v = v] { SetViewType(v); });
    }
    FBtnClient->setChecked(true);
    connect(FBtnVelin, &QToolButton::clicked, this, [this] { SetViewType(vtCentral); });

    // Left panel: customer buttons over the event queue.
    FSplitter = new QSplitter(Qt::Horizontal, central);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    outer->addWidget(FSplitter);
    FLeft = new QWidget(FSplitter);
    FLeft->setObjectName(QStringLiteral("pnlLeft"));
    FLeft->setFixedWidth(185);
    auto* left = new QVBoxLayout(FLeft);
    left->setContentsMargins(0, 0, 0, 0);
    FCustomersBox = new QWidget(FLeft);
    FCustomersBox->setObjectName(QStringLiteral("cbCustomers"));
    FCustomersBox->setAutoFillBackground(true);
    QPalette pal = FCustomersBox->palette();
    pal.setColor(QPalette::Window, Qt::white);
    FCustomersBox->setPalette(pal);
    auto* cats = new QVBoxLayout(FCustomersBox);
    cats->setContentsMargins(2, 2, 2, 2);
    // The stretch stays the last item of this layout and pushes the buttons up; AddCategory relies
    // on it when it inserts at count() - 1.
    cats->addStretch(1);
    FCustomersBox->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(FCustomersBox, 2);
    BuildEventGrid();
    left->addWidget(FEvents, 1);
    FEvents->hide();

    // Right panel: the view frames stacked in one cell; visibility picks one.
    FRight = new QWidget(FSplitter);
    FRight->setObjectName(QStringLiteral("RightPanel"));
    auto* grid = new QGridLayout(FRight);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QWidget(FRight);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setFixedHeight(12);
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(strip, 0, 0);
    auto* logo = new QLabel(FRight);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->hide();
    grid->addWidget(logo, 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->setRowStretch(1, 1);
    // The technology, map and browse frames come with their own windows;
    // until then each is an empty page of the right panel.
    for (auto [w, name] : {std::pair{&FTechnology, "FfrTechnology"}, {&FMap, "ffrMap"}, {&FBrowse, "FFrBrowse"}}) {
        *w = new QWidget(FRight);
        (*w)->setObjectName(QLatin1String(name));
        (*w)->hide();
        // CreateTechnology, CreateMapFrame and CreateBrowseFrame add their frames through layout()
        // without a null check, so each page needs its layout from the start.
        auto* fill = new QVBoxLayout(*w);
        fill->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(*w, 1, 0);
    }
    FSplitter->setStretchFactor(1, 1);

    // Status bar with its six panels.
    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(sb);
    // A width of 0 means that none is fixed. Panels 0 to 3 stand on the left, with panel 3 taking
    // the free space, and panels 4 and 5 are permanent ones on the right.
    const int widths[6] = {150, 150, 250, 0, 0, 20};
    for (int i = 0; i < 6; ++i) {
        FPanels[i] = new QLabel(sb);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (widths[i])
            FPanels[i]->setFixedWidth(widths[i]);
        // The labels have no double-click signal; eventFilter watches for it and acts on panels 2
        // and 5.
        FPanels[i]->installEventFilter(this);
        if (i <= 3)
            sb->addWidget(FPanels[i], i == 3 ? 1 : 0);
        else
            sb->addPermanentWidget(FPanels[i]);
    }
    // "D" stands while custom values are off and "C" while they are on; FormCreate and ShowPanel5
    // keep the letter in step with the customer.
    FPanels[5]->setText(QStringLiteral("D"));

    FMainTimer = new QTimer(this);
    FMainTimer->setObjectName(QStringLiteral("MainTimer"));
    FMainTimer->setInterval(1000);
    connect(FMainTimer, &QTimer::timeout, this, &TfrmMain::MainTimerTimer);
    FTimUpdate = new QTimer(this);
    FTimUpdate->setObjectName(QStringLiteral("TimUpdate"));
    FTimUpdate->setInterval(5000);
    connect(FTimUpdate, &QTimer::timeout, this, &TfrmMain::TimUpdateTimer);

    FUpdate = new TqorProgramUpdate(this);
    FUpdate->setObjectName(QStringLiteral("wu"));
    FUpdate->SetStatusText = [this](const QString& t) { FPanels[2]->setText(t); };
    // Without a customer or a stored value the answer is 0.
    FUpdate->GetPostponed = [this] {
        TqorCustomer* c = CurrentCustomer();
        return c ? SettingInt(WorkstationSetting(c, QStringLiteral("postponed")), 0) : 0;
    };
    FUpdate->SavePostponed = [this](int day) {
        TqorCustomer* c = CurrentCustomer();
        if (!c || !c->Client || !c->Client->XmlFields())
            return;
        // A record without this field is left unsaved. The value has to be in the field before
        // SaveData, and the record saved before the client goes to the server.
        if (TqorXMLField* f = c->Client->XmlFields()->FieldByName(QStringLiteral("postponed"))) {
            f->SetAsInteger(day);
            c->Client->XmlFields()->SaveData();
            c->Client->SaveToServer();
        }
    };
    FUpdate->ShowMessage = [this](const QString& t) { QMessageBox::information(this, QStringLiteral("Tavrin"), t); };
    // Quitting goes through close(), so FormCloseQuery can still refuse it.
    FUpdate->Quit = [this] { close(); };
}

// ---------------------------------------------------------------------------
void TfrmMain::FormCreate()
{
    // The customer-dependent part runs inside one try block. If any of it throws, the refresh
    // timer is stopped and the error reported, yet the method goes on to the login state and
    // FormShow, so the user gets a window rather than a crash.
    FLastJournalShowed = false;
    FAudioVelin = false;
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(QRect(QPoint(0, 0), s->availableSize()));
    // The first tick raises this to 16, which passes the limit of 15 in MainTimerTimer, so the
    // first refresh comes after about one second and not after fifteen.
    RefreshCounter = 15;
    try {
        TqorCustomers* cs = FContext.Customers;
        TqorCustomer* first = FirstCustomer();
        // The exception is caught further down in this method; it skips the frames and the timers,
        // which need a customer.
        if (!first)
            throw std::runtime_error("no customer in the customers model");
        // An administrative workstation gets its buttons from the configuration, and this takes
        // precedence over the multi-client setting, whose buttons come from the customers model.
        if (FContext.Config && FContext.Config->GetAdministrativa())
            CreateAdminCustomersGroup();
        else if (SettingBool(WorkstationSetting(first, QStringLiteral("multiclient_enabled"))))
            CreateCustomersGroup();
        // FCurrent has to be set before the frames are made: CreateBrowseFrame and the voice
        // volume below read it through CurrentCustomer().
        FCurrent = std::make_unique<TqorMainCustomer>(first);
        if (MainDataModule)
            MainDataModule->CustomerChange(FCurrent.get());
        CreateLocationsFrame(first);
        CreateTechnology(first);
        CreateMapFrame(first);
        CreateBrowseFrame();
        CreateObjectsFrameForAllLocations();
        CreateMapObjectsFrame();
        SetVisibleObjectsFrame();
        if (TMainDataModule* dm = MainDataModule) {
            dm->LoadedCustomerIds = [cs] {
                QList<int> ids;
                for (const auto& c : *cs)
                    ids << c->FieldInt(QStringLiteral("customer_id"));
                return ids;
            };
            // Missing voices or pictures are not worth losing the window for, so an EqorError is
            // logged here and the start goes on. Other exceptions reach the outer handler.
            try {
                dm->SelectVoiceData();
                dm->SelectBackGroundImages();
            } catch (const EqorError& e) {
                AppLog(QStringLiteral("Hlas a obrazové podklady nelze načíst: %1").arg(e.Message()), ltError);
            }
            if (dm->FVoice)
                dm->FVoice->SetVolume(LoudnessVolume(WorkstationSetting(CurrentCustomer(), QStringLiteral("loudness"))));
            dm->ChangeMAPBackGround();
        }

        if (SettingBool(WorkstationSetting(first, QStringLiteral("eventqueue_enabled")))) {
            FEvents->show();
            cs->MultiClientEvents = std::make_unique<TqorMultiClientEvents>();
            // Stamping the current time makes the repeated reminder in EventQueueStep count its
            // four minutes from the start of the program.
            cs->MultiClientEvents->LastVoiceNotification = QDateTime::currentDateTime();
        } else {
            FEvents->hide();
        }
        SetScheme();
        SetViewType(vtCentral);
        FUpdate->Configure(TqorUpdateSettings::ReadFromConfigFile(FContext.ConfigFileName), FCurrent->CustomerId(),
                           FCurrent->ClientId(), FContext.Development);
        FMainTimer->start();
        FTimUpdate->start();
        if (!FMainTimer->isActive() || !FTimUpdate->isActive())
            throw std::runtime_error("the timers did not start");
    } catch (const std::exception& e) {
        // The refresh would work on frames that may not have been made, so it must not run after a
        // failed start.
        FMainTimer->stop();
        ReportError(QStringLiteral("timer"),
                    QStringLiteral("Hlavní okno se nepodařilo připravit, obnova zobrazení neběží: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
    if (TqorCustomer* c = CurrentCustomer()) {
        if (ViewRules(FCurrent->CustomerId()).CustomValuesAtStart) {
            c->SetCustomValues(true);
            FPanels[5]->setText(QStringLiteral("C"));
        }
        ApplyCustomerRules();
        ApplyCustomerMenu();
        if (TqorXmlRecord* x = c->XmlFields()) {
            TqorXMLField* fv = x->FieldByName(QStringLiteral("print_fmt_val"));
            TqorXMLField* fc = x->FieldByName(QStringLiteral("print_fmt_cal"));
            // Both formats are written when the first is blank, even if it holds just spaces. Once
            // the first has a value, neither is touched, so the user's choice survives the next
            // start.
            if (fv && fc && fv->AsString().trimmed().isEmpty()) {
                try {
                    fv->SetAsString(QStringLiteral("dd.mm.yyyy"));
                    fc->SetAsString(QStringLiteral("dd.mm.yyyy"));
                    x->SaveData();
                    c->SaveToServer();
                } catch (const std::exception& e) {
                    AppLog(QStringLiteral("Formát data tisku nelze uložit: %1").arg(QString::fromUtf8(e.what())),
                           ltError);
                }
            }
        }
    }
    UpdateLoginState();
    FormShow();
}

// Besides the start, ShowPanel5 calls this after a double-click, so it must be harmless to repeat.
// Each call returns the window to the customer view.
void TfrmMain::FormShow()
{
    ApplyCustomerRules();
    ApplyMenuBarColour();
    UpdateClock();
    FBtnClient->setChecked(true);
    SetViewType(vtClient);
}

TqorCustomer* TfrmMain::FirstCustomer() const
{
    return FContext.Customers && FContext.Customers->Count() > 0 ? FContext.Customers->GetItem(0) : nullptr;
}

TqorCustomer* TfrmMain::CurrentCustomer() const { return FCurrent ? FCurrent->Customer() : nullptr; }

TfrBrowse2* TfrmMain::BrowseFrame() const { return FFrBrowse; }

TfrMap* TfrmMain::MapFrame() const { return FfrMap; }

// An index outside 0 to 5 gives null, so callers must check the result.
QLabel* TfrmMain::StatusPanel(int i) const { return i >= 0 && i < 6 ? FPanels[i] : nullptr; }

QString TfrmMain::WorkstationSetting(TqorCustomer* c, const QString& name) const
{
    return c ? c->ClientSetting(name) : QString();
}

// ---------------------------------------------------------------------------
void TfrmMain::SetScheme()
{
    // The flags are cleared before the customer is looked up; without one, the optional view
    // buttons therefore disappear together with the left panel.
    FSchemeVelin = FSchemeTechnology = FSchemeMap = false;
    TqorCustomer* c = CurrentCustomer();
    if (!c) {
        ApplyViewButtons();
        FLeft->hide();
        return;
    }
    FSchemeVelin = SettingBool(WorkstationSetting(c, QStringLiteral("multiclient_enabled")));
    FBtnVelin->setChecked(FSchemeVelin);
    FLeft->setVisible(FSchemeVelin);
    FSchemeTechnology = SettingBool(WorkstationSetting(c, QStringLiteral("technological_enabled")));
    FSchemeMap = SettingBool(WorkstationSetting(c, QStringLiteral("map_enabled")));
    ApplyViewButtons();
    // A view whose button has just been hidden could not be left by that button, so the window
    // falls back to the customer view.
    for (auto [b, a] : {std::pair{FBtnTechnology, FActTechnology}, {FBtnMap, FActMap}})
        if (b->isChecked() && !a->isVisible()) {
            FBtnClient->setChecked(true);
            SetViewType(vtClient);
        }
}

void TfrmMain::ApplyViewButtons()
{
    // The workstation settings and the user's rights are combined here. Technology needs both, the
    // overview depends on rights alone, and the map and \"Velín\" follow the settings alone.
    FActVelin->setVisible(FSchemeVelin);
    FActTechnology->setVisible(FSchemeTechnology && !FHiddenByRights.contains(QStringLiteral("btnTechnologie")));
    FActMap->setVisible(FSchemeMap);
    FActBrowse->setVisible(!FHiddenByRights.contains(QStringLiteral("btnPrehled")));
}

void TfrmMain::SetViewType(TViewType aViewType)
{
    // vtMap and vtCentral share a branch and look at the map button instead of the argument, so
    // the button must already be in its new state when this is called.
    const bool mapDown = FBtnMap->isChecked();
    bool tech = false, map = false, browse = false, client = false;
    switch (aViewType) {
    case vtCentral:
    case vtMap:
        map = mapDown;
        break;
    case vtClient:
        client = true;
        break;
    case vtTechnological:
        tech = true;
        break;
    case vtBrowse:
        browse = true;
        break;
    default:
        break;
    }
    // This comes before the visibility calls so that they act on the new customer view.
    // FCurrentViewType still says vtBrowse at this point, so the new view starts hidden and
    // appears only if it was asked for.
    if (FCurrentViewType == vtBrowse && aViewType != vtBrowse)
        CreateLocationsFrame(CurrentCustomer());
    FTechnology->setVisible(tech);
    FMap->setVisible(map);
    FBrowse->setVisible(browse);
    if (FCustomerView)
        FCustomerView->setVisible(client);
    // The technology view takes the whole width: the button is released and locked, which hides
    // the left panel below. Leaving the view unlocks the button but does not press it again.
    if (aViewType == vtTechnological) {
        FBtnVelin->setChecked(false);
        FBtnVelin->setEnabled(false);
    } else {
        FBtnVelin->setEnabled(true);
    }
    FLeft->setVisible(FBtnVelin->isChecked() && FActVelin->isVisible());
    FCurrentViewType = aViewType;
}

void TfrmMain::CreateLocationsFrame(TqorCustomer* customer)
{
    if (!customer)
        return;
    auto* layout = static_cast<QGridLayout*>(FRight->layout());
    FCustomerView = NewCustomerView(customer, FRight, FCustomerViewAdapter);
    layout->addWidget(FCustomerView, 1, 0);
    FCustomerView->setVisible(FCurrentViewType == vtClient);
}

// The page and the frame have nearly the same name: FTechnology is the empty page made in
// BuildComponents, FfrTechnology the frame placed in it.
void TfrmMain::CreateTechnology(TqorCustomer* customer)
{
    // Made once; a customer change reloads it.
    if (!FfrTechnology) {
        FfrTechnology = new TfrTechnology(FTechnology);
        FTechnology->layout()->addWidget(FfrTechnology);
    }
    FfrTechnology->LoadCustomer(customer);
}

void TfrmMain::CreateBrowseFrame()
{
    // Deleting a widget also takes it out of its layout, and deleting null does nothing, so the
    // same code serves the first call and later customer changes.
    delete FFrBrowse;
    auto* b = new TfrBrowse2(FBrowse);
    FBrowse->layout()->addWidget(b);
    FFrBrowse = b;
    b->Initialize();
    b->SetCustomer(CurrentCustomer());
}

// FormCreate makes the map frame; GUI_CustomerChange keeps it and has the data module change the
// picture and the visible objects instead.
void TfrmMain::CreateMapFrame(TqorCustomer* customer)
{
    delete FfrMap;
    auto* m = new TfrMap(FMap, customer);
    FMap->layout()->addWidget(m);
    FfrMap = m;
}

void TfrmMain::CreateMapObjectsFrame()
{
    if (!FfrMap || !FContext.Customers)
        return;
    // Clearing first keeps a repeated call from placing the same loggers twice. The loops cover
    // the loggers of every customer in the model, not just the current one.
    FfrMap->ClearMapObjects();
    for (int i = 0; i < FContext.Customers->Count(); ++i) {
        TqorCustomer* c = FContext.Customers->GetItem(i);
        for (int j = 0; j < c->Dataloggers.Count(); ++j) {
            // A logger that cannot be shown is left off the map.
            try {
                FfrMap->AddMapObject(c, c->Dataloggers.GetItem(j), i, j);
            } catch (const std::exception& e) {
                AppLog(QStringLiteral("Mapa: HW jednotku nelze zobrazit: %1").arg(QString::fromUtf8(e.what())), ltError);
            }
        }
    }
}

// ---------------------------------------------------------------------------
void TfrmMain::ClearCategories()
{
    // The buttons are owned by their parent widget too; deleting them here detaches them from it,
    // and the list must be emptied at once because its pointers are dead.
    qDeleteAll(FCategories);
    FCategories.clear();
}

QPushButton* TfrmMain::AddCategory(const QString& caption, TqorCustomer* customer, const QColor& colour)
{
    auto* b = new QPushButton(caption, FCustomersBox);
    b->setObjectName(QStringLiteral("cbCustomersCategory%1").arg(FCategories.size()));
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setFixedWidth(FLeft->width() - 15);
    // The customer travels as an untyped pointer, which may be null, and is cast back in
    // CustomersButtonClicked and RecolourCustomerButtons. The button does not own it, so the
    // customer must outlive the button.
    b->setProperty("customer", QVariant::fromValue(static_cast<void*>(customer)));
    b->setStyleSheet(QStringLiteral("background-color: %1; color: white; padding: 6px;").arg(colour.name()));
    connect(b, &QPushButton::clicked, this, [this, b] { CustomersButtonClicked(b); });
    auto* l = static_cast<QVBoxLayout*>(FCustomersBox->layout());
    l->insertWidget(l->count() - 1, b);
    FCategories << b;
    return b;
}

// There is one button per customer in the configuration. One that the model does not hold gets a
// grey button with a null customer. Painting is switched off meanwhile so that the list does not
// flicker.
void TfrmMain::CreateAdminCustomersGroup()
{
    FCustomersBox->setUpdatesEnabled(false);
    ClearCategories();
    const int n = FContext.Config ? FContext.Config->GetCustomersCount() : 0;
    for (int i = 0; i < n; ++i) {
        const int id = FContext.Config->GetCustomerInfo(i).customer_id;
        TqorCustomer* c = FContext.Customers ? FContext.Customers->GetCustomerById(id) : nullptr;
        AddCategory(QString::number(id), c, c ? ColorFromBGR(c->GUIGetColorStatus()) : QColor(Qt::gray));
    }
    FCustomersBox->setUpdatesEnabled(true);
}

void TfrmMain::CreateCustomersGroup()
{
    FCustomersBox->setUpdatesEnabled(false);
    ClearCategories();
    if (FContext.Customers)
        for (const auto& c : *FContext.Customers) {
            if (!c->qorRecord)
                continue;
            // The workstation's alias wins over the customer's name. With customer 12, a blank
            // alias and the name \"Sklad\", the caption is \"12 - Sklad\".
            QString alias = WorkstationSetting(c.get(), QStringLiteral("ClientAlias")).trimmed();
            if (alias.isEmpty())
                alias = c->FieldStr(QStringLiteral("Name"));
            AddCategory(QStringLiteral("%1 - %2").arg(c->FieldInt(QStringLiteral("customer_id"))).arg(alias), c.get(),
                        ColorFromBGR(0x00B000));
        }
    FCustomersBox->setUpdatesEnabled(true);
}

void TfrmMain::CustomersButtonClicked(QAbstractButton* b)
{
    GUI_CustomerChange(static_cast<TqorCustomer*>(b->property("customer").value<void*>()));
}

// MainRefresh calls this as its last step, after the data has been loaded. Buttons with a null
// customer are passed over and stay grey.
void TfrmMain::RecolourCustomerButtons()
{
    FCustomersBox->setUpdatesEnabled(false);
    for (QPushButton* b : FCategories)
        if (auto* c = static_cast<TqorCustomer*>(b->property("customer").value<void*>()))
            b->setStyleSheet(QStringLiteral("background-color: %1; color: white; padding: 6px;")
                                 .arg(ColorFromBGR(c->GUIGetColorStatus()).name()));
    FCustomersBox->setUpdatesEnabled(true);
}

void TfrmMain::GUI_CustomerChange(TqorCustomer* customer)
{
    // An administrative workstation's buttons of customers the model does not
    // hold carry none; selecting one changes nothing.
    if (!customer)
        return;
    TMainDataModule* dm = MainDataModule;
    // An ordinary user is logged out because the login belongs to the customer being left; a super
    // user stays logged in.
    if (dm && !dm->ActualUser.SuperUser && !dm->ActualUser.UserID.isNull())
        dm->CheckOutUser();
    // The data module gets the new object before the old one goes. After the swap, next holds the
    // old customer object until the method ends, so it is still alive while the views are rebuilt.
    // Resetting FCurrent earlier would leave the data module with a dead pointer.
    auto next = std::make_unique<TqorMainCustomer>(customer);
    if (dm)
        dm->CustomerChange(next.get());
    std::swap(FCurrent, next);
    // The map shows the new customer's picture and each box's visibility.
    if (dm) {
        dm->ChangeMAPBackGround();
        dm->SetMapObjectsVisible();
    }
    CreateLocationsFrame(customer);
    CreateTechnology(customer);
    CreateBrowseFrame();
    CreateObjectsFrameForAllLocations();
    FBtnClient->setChecked(true);
    SetViewType(vtClient);
    SetVisibleObjectsFrame();
    FBarCID->setText(QString::number(FCurrent->CustomerId()));
    UpdateLoginState();
}

// There are three states: super user, named user and nobody. The name appears in the status bar
// and beside the login button, and the button's default action changes between logging in and
// logging out.
void TfrmMain::UpdateLoginState()
{
    QString text;
    bool in = false;
    if (TMainDataModule* dm = MainDataModule) {
        if (dm->ActualUser.SuperUser) {
            text = QStringLiteral("WEXA");
            in = true;
        } else if (!dm->ActualUser.UserID.isNull()) {
            text = dm->ActualUser.FullName;
            in = true;
        }
        if (FCurrent)
            setWindowTitle(dm->MainWindowCaption(QStringLiteral("Tavrin"), QCoreApplication::applicationVersion()));
    }
    FPanels[1]->setText(text);
    FLoginName->setText(text);
    FLogin->setDefaultAction(in ? FaCheckOut : FaLoginUser);
    // The menu bar lays its corner out only when the corner is set or shown;
    // a longer name would push the clock off the window.
    if (QWidget* corner = FMenuBar->cornerWidget(Qt::TopRightCorner))
        FMenuBar->setCornerWidget(corner, Qt::TopRightCorner);
}

// ---------------------------------------------------------------------------
void TfrmMain::UpdateClock()
{
    // One reading of the time serves both displays, so they cannot show different seconds.
    const QDateTime now = QDateTime::currentDateTime();
    FClock->setText(now.toString(QStringLiteral("H:mm:ss")));
    FPanels[0]->setText(QLocale(QLocale::Czech).toString(now, QStringLiteral("ddd d.M.yyyy H:mm:ss")));
}

void TfrmMain::MainTimerTimer()
{
    // A dialog opened during a refresh runs its own event loop, in which this timer can fire
    // again; the flag turns such a nested call away.
    if (TimerBusy)
        return;
    TimerBusy = true;
    try {
        UpdateClock();
        // After a refresh the counter is 0, and the fifteenth tick brings it to 15, so refreshes
        // come about 15 seconds apart.
        if (++RefreshCounter >= 15) {
            RefreshCounter = 0;
            if (MainDataModule)
                MainDataModule->Load_Qorgc_idvar();
            MainRefresh();
            aMainAudioExecute();
        }
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("refresh"), QString::fromUtf8(e.what()));
    } catch (...) {
        // Both handlers swallow the exception so that the line resetting TimerBusy is reached. If
        // one escaped, the flag would stay set and the clock and the refresh would stop for good.
        ReportError(QStringLiteral("refresh"), QStringLiteral("neznámá chyba"));
    }
    TimerBusy = false;
}

// OnRefreshStep is optional and learns the name of each stage just before it runs, which makes the
// order of the refresh observable.
void TfrmMain::Step(const char* name)
{
    if (OnRefreshStep)
        OnRefreshStep(QLatin1String(name));
}

void TfrmMain::MainRefresh()
{
    // The refresh reads level 2; what it still sends to a server (an
    // acknowledged event's state) may hold the window only briefly.
    const TqorStatementDeadline::TThreadCap serverLimit(kRefreshStatementLimitMs);
    // The order matters: data and customers are loaded before the events, tiles, map and button
    // colours that display them. The pointer taken here is used again after the loading, so
    // loading must keep the customer objects in place.
    TqorCustomer* c = CurrentCustomer();
    Step("barCID");
    if (FCurrent)
        FBarCID->setText(QString::number(FCurrent->CustomerId()));
    Step("LoadData");
    if (FContext.DBMain)
        FContext.DBMain->LoadData();
    Step("DBStatus");
    // A missing database object counts as an unreachable server.
    const bool up = FContext.DBMain && FContext.DBMain->RemoteServerAvailable();
    FDBStatus->setProperty("ImageIndex", up ? kImageDbOk : kImageDbDown);
    FDBStatus->setPixmap(style()->standardIcon(up ? QStyle::SP_DriveNetIcon : QStyle::SP_MessageBoxCritical).pixmap(16));
    FDBStatus->setToolTip(up ? QStringLiteral("Server je dostupný") : QStringLiteral("Server není dostupný"));
    Step("Customers");
    if (FContext.Customers)
        FContext.Customers->LoadData();
    // NewEventNotice sets this flag in mode 2, and the sound is then queued with each refresh for
    // as long as the flag stays set.
    if (FAudioVelin)
        QueueEventSound();
    if (!c)
        return;
    Step("Events");
    EventQueueStep();
    Step("Live");
    if (c->Client)
        c->Client->Live();
    Step("UpdateValue");
    if (MainDataModule) {
        // The tile environment is shared by the tiles, so it is brought up to date before
        // UpdateCustomerView uses it.
        TqorTileEnvironment& env = TileEnvironment();
        env.MainDataExists = true;
        env.ShowUserValues = MainDataModule->ShowUserValues;
    }
    UpdateCustomerView();
    if (FfrMap)
        FfrMap->UpdateMapObjectsStatus();
    Step("Colors");
    RecolourCustomerButtons();
}

void TfrmMain::QueueEventSound()
{
    if (Talk)
        Talk(kEventSound);
    // Every queued sound restarts the four-minute wait of the reminder, whatever caused it.
    if (FContext.Customers && FContext.Customers->MultiClientEvents)
        FContext.Customers->MultiClientEvents->LastVoiceNotification = QDateTime::currentDateTime();
}

void TfrmMain::EventQueueStep()
{
    // The queue spans all customers, so its settings are read from the first customer and do not
    // change when another one is selected.
    TqorCustomer* first = FirstCustomer();
    TqorCustomers* cs = FContext.Customers;
    if (!first || !cs || !SettingBool(WorkstationSetting(first, QStringLiteral("eventqueue_enabled"))))
        return;
    cs->ActualizeEvents();
    if (RefillEventGrid)
        RefillEventGrid();
    TqorMultiClientEvents* q = cs->MultiClientEvents.get();
    if (!q)
        return;
    if (q->NewEventAdded) {
        // The flag is taken down before the notice is shown, so the same event is not announced
        // again by a later refresh, even if showing it throws.
        q->NewEventAdded = false;
        NewEventNotice(SettingInt(WorkstationSetting(first, QStringLiteral("EventNoticeMode")), 0));
    }
    // After a sound at 10:00:00 the reminder is due once the time is past 10:04:00. As this runs
    // with the refresh, it is heard at the next refresh after that moment.
    if (q->Count() > 0 && SettingBool(WorkstationSetting(first, QStringLiteral("eventqueue_audiorepeat"))) &&
        QDateTime::currentDateTime() > q->LastVoiceNotification.addSecs(4 * 60))
        QueueEventSound();
}

void TfrmMain::NewEventNotice(int mode)
{
    // Values above 2 are treated as mode 0, so a setting of 5 just plays the sound. Mode 1 shows
    // the timed notice silently, and mode 2 adds a notice to be confirmed.
    if (mode > 2)
        mode = 0;
    if (mode == 0) {
        QueueEventSound();
    } else if (mode == 1) {
        if (ShowTimedNotice)
            ShowTimedNotice(kNewEventText);
    } else if (mode == 2) {
        FAudioVelin = true;
        QueueEventSound();
        // The notice can outlive the window. The QPointer turns null when the window is destroyed,
        // so a late confirmation does nothing.
        if (ShowNotice)
            ShowNotice(kNewEventText, [self = QPointer<TfrmMain>(this)] {
                if (self)
                    self->OnDlgConfirm();
            });
    }
}

void TfrmMain::ReportError(const QString& kind, const QString& text)
{
    // Kind and text together identify an error. A refresh failing the same way every 15 seconds
    // therefore gives one log entry, and FErrorShown keeps further, different errors from opening
    // more dialogs.
    const QString key = kind + QLatin1Char('|') + text;
    if (FReportedErrors.contains(key))
        return;
    FReportedErrors.insert(key);
    AppLog(QStringLiteral("Hlavní okno (%1): %2").arg(kind, text), ltError);
    if (!FErrorShown && ShowError) {
        FErrorShown = true;
        ShowError(text);
    }
}

// ---------------------------------------------------------------------------
QString TfrmMain::ServiceApiUrl() const
{
    return ServiceApiBaseUrl(FContext.ConfigFileName) + QStringLiteral("/zorvik/api3/");
}

void TfrmMain::TimUpdateTimer()
{
    if (FTimUpdate->property("Tag").toInt() == 0) {
        FTimUpdate->setProperty("Tag", 1);
        // Camera pictures start with their tiles (the tiles own the cameras).
    }
    // Stopping the timer makes this a single run, about five seconds after the start.
    FTimUpdate->stop();
    FPanels[2]->setText(QStringLiteral("Detekce nové verze..."));
    // The status text would otherwise not be painted until the update check below returns.
    QCoreApplication::processEvents();
    StartServiceApiProbe();
    FUpdate->StartupCheck(FContext.Arguments, this);
}

void TfrmMain::StartServiceApiProbe()
{
    if (FProbeStarted || !ProbeServiceApi)
        return;
    FProbeStarted = true;
    // The service counts as unreachable until the probe has answered.
    if (MainDataModule)
        MainDataModule->gcZORVIK_API_accessible = false;
    // The probe's proxy settings are read here on the main thread; the GET
    // itself runs on a thread of its own (5 s limit) so the window never waits.
    RProxySettings proxy;
    if (TqorCustomer* c = CurrentCustomer())
        if (TqorXmlRecord* x = c->XmlFields())
            proxy = ProxySettingsFromXml([x](const QString& n) {
                TqorXMLField* f = x->FieldByName(n);
                return f ? f->AsString() : QString();
            });
    const QString url = ServiceApiUrl();
    // The thread gets copies of all it needs and never sees this window, so it can finish even
    // after the window is gone. The result is shared between the thread and the handler below, and
    // lives as long as either needs it.
    auto probe = ProbeServiceApi;
    auto result = std::make_shared<std::atomic<bool>>(false);
    QThread* t = QThread::create([probe, proxy, url, result] {
        try {
            result->store(probe(proxy, url));
        } catch (...) {
            // An exception leaving the thread function would end the whole program, so a failure
            // of any kind becomes a plain \"no\".
            result->store(false);
        }
    });
    t->setObjectName(QStringLiteral("ServiceApiProbe"));
    // With this window as the context object, the handler runs on the main thread, where the data
    // module's flag may be written, and is dropped if the window is destroyed first.
    connect(t, &QThread::finished, this, [result] {
        if (MainDataModule)
            MainDataModule->gcZORVIK_API_accessible = result->load();
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

// ---------------------------------------------------------------------------
bool TfrmMain::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == FPanels[2]) {
            FUpdate->aProgramUpdateExecute(this);
            return true;
        }
        if (o == FPanels[5]) {
            ShowPanel5();
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TfrmMain::ShowPanel5()
{
    TqorCustomer* c = CurrentCustomer();
    // Where the customer's rules do not allow switching, the values stay as they are, but the
    // double-click still brings back the customer view through FormShow.
    if (c && ViewRules(FCurrent->CustomerId()).CustomValuesSwitch) {
        c->SetCustomValues(!c->CustomValues());
        FPanels[5]->setText(c->CustomValues() ? QStringLiteral("C") : QStringLiteral("D"));
    }
    FormShow();
}

// Closing is refused during layout editing. Otherwise a super user or a customer rule lets it
// through, a logged-in user needs right 0, and with nobody logged in either a workstation setting
// allows it or a login is requested. Without a data module there is nothing to ask, and the window
// closes.
bool TfrmMain::FormCloseQuery()
{
    TMainDataModule* dm = MainDataModule;
    if (!dm)
        return true;
    bool can = false;
    if (dm->FObjectLayoutEdit || dm->FMapObjectLayoutEdit) {
        ShowMessage(QStringLiteral("Právě probíhá editace rozmístění objektů, a proto nelze aplikaci ukončit!"),
                    mdtWarning);
    } else {
        if (dm->ActualUser.SuperUser || ViewRules(FCurrent ? FCurrent->CustomerId() : 0).CloseWithoutRight) {
            can = true;
        } else if (dm->ActualUser.UserID.isNull()) {
            if (SettingBool(WorkstationSetting(CurrentCustomer(), QStringLiteral("user_end_no_password")))) {
                can = true;
            } else {
                dm->aLoginUserExecute();
                // The login state is read again here, since the call above may have changed it; if
                // the login was cancelled, the decision rests on IsRight(0).
                can = dm->ActualUser.SuperUser || dm->IsRight(0);
            }
        } else {
            can = dm->IsRight(0);
        }
        // The message names the user, so it is shown when somebody is logged in but lacks the
        // right, and not after a cancelled login.
        if (!can && !dm->ActualUser.SuperUser && !dm->ActualUser.UserID.isNull())
            ShowMessage(QStringLiteral("Pro požadovanou akci nemá uživatel \"%1\" příslušné právo!")
                            .arg(dm->ActualUser.FullName.toHtmlEscaped()),
                        mdtRightAbsent);
    }
    // A login that is not permanent ends here whether or not the window closes, so one made just
    // to confirm closing does not stay behind. It must follow the checks above, which still need
    // the user.
    if (!dm->ActualUser.Permanent && !dm->ActualUser.UserID.isNull())
        dm->CheckOutUser();
    UpdateLoginState();
    return can;
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // The timer is stopped after the consent, so a refused close leaves the clock and the refresh
    // running.
    FMainTimer->stop();
    e->accept();
}
