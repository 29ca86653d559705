// The main window's menu bar, its popup menu on the customer buttons and the
// actions the main window carries out itself (login and logout, users
// editor, new customer and location, system overview print, help). Every
// other window is opened through the window-opener registry; an item whose
// window is not registered stays hidden.

#include "views/main/fm_main.h"

#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/data/u_param_list.h"
#include "core/data/u_resource_strings.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/util/gf_mem_tree.h"
#include "views/main/u_main_customer.h"
#include "views/common/u_view_rules.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/u_grcustomer.h"
#include "views/update/u_program_update.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>

#include <algorithm>

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace.
// That is why this wrapper stands alone at file scope and not in the anonymous namespace below.
static void InitManualResource()
{
    // The manual lives in a static library: make sure it is linked in.
    Q_INIT_RESOURCE(manual);
}

namespace {

// Gives the opener registry a short name. The menu lambdas call it each time they run and keep no
// copy of an entry, so they work with whatever is registered at that moment.
TqorWindowOpeners& O() { return WindowOpeners(); }

// A super user counts as logged in even with a null UserID; any other user needs a non-null one. A
// missing data module counts as logged out, so callers may pass the pointer unchecked.
bool LoggedIn(const TMainDataModule* dm) { return dm && (dm->ActualUser.SuperUser || !dm->ActualUser.UserID.isNull()); }

// What the reduced menu hides first; the user's rights give some back.
const char* const kReducedHidden[] = {
    "aZmrazovac",  "aObjectChartPKJ",   "mnuService",         "HelpContents1",   "aProgramUpdate",
    "miDocuments", "aExport",           "aPrintAll",          "aPrintCard",      "aShowCustomerEdit",
    "aShowUsersEdit", "aObjectGroupChange", "aShowShowTypeEdit", "aShowImagesEdit", "aBatchProcess",
    "aSystemControl", "btnTechnologie", "btnPrehled",         "aShowVelin",      "aShowHW",
    "miExternalLogger", "mnuPrint",     "mnuSettings"};
// The names taken out of the hidden set again for an administrator. Eight of the ten are in
// kReducedHidden, so 23 hidden names become 15; miUserReports and miSystemOverview are not in that
// list, and removing an absent name does nothing.
const char* const kAdministratorBack[] = {"miUserReports",     "miSystemOverview", "mnuPrint",       "mnuSettings",
                                          "aShowCustomerEdit", "aShowUsersEdit",   "aBatchProcess",  "aSystemControl",
                                          "btnTechnologie",    "btnPrehled"};
// Used only when the administrator right is missing. Giving back a submenu name is not enough to
// show it: UpdateMenu also wants at least one visible item inside, and the items stay hidden by
// their own names.
const char* const kJournalEditorBack[] = {"miUserReports", "miSystemOverview", "mnuPrint", "mnuSettings"};

// The captions of the system check columns of the overview print, in row
// order; the unchecked rows are left out of the print by default.
const char* const kSystemCheckFields[22] = {
    "Typ",      "Havárie min", "Alarm min", "Alarm max", "Havárie max", "Jednotky",    "Zobrazení", "SN Modul",
    "Modul",    "Umístění",    "Funkce",    "Kalibrace", "Závěr",       "Název",       "Typ2 (hw)", "Vstup",
    "Čidlo",    "Jednotky",    "R. kab",    "Linka",     "Velín alarm", "Velín havárie"};
// Zero-based rows of kSystemCheckFields, so the two tables must be changed together. Row 7 is "SN
// Modul" and row 19 is "Linka"; these 9 rows start unchecked and the other 13 checked.
constexpr int kSystemCheckUnchecked[] = {7, 8, 9, 10, 12, 13, 16, 18, 19};

}  // namespace

// Creates an action owned by the window and records it in FMenuItems with its availability test,
// which UpdateMenu evaluates later. The object name is the key by which the hidden sets find the
// item, so it must match the names used in the tables and in ApplyCustomerRules. The action is
// returned so that callers can add a shortcut, disable it or place it on a bar.
QAction* TfrmMain::MenuItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> run,
                            std::function<bool()> available)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // A null menu means the caller places the action itself, as is done for the menu bar, the view
    // bar and the popup menu.
    if (menu)
        menu->addAction(a);
    // With a null run nothing is connected; the two items without an effect, miFileManager and
    // aTest, use this.
    if (run)
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // An empty availability function is stored as it is, and UpdateMenu takes it to mean that the
    // item is available.
    FMenuItems.append({a, std::move(available)});
    return a;
}

// Builds everything once and ends with UpdateMenu, which sets the first visibility. The view bar
// and the widgets that get the popup menu are looked up by object name, so they must exist before
// this runs; a lookup that finds nothing is skipped without a message.
void TfrmMain::BuildMenu()
{
    FMenuBar = new QMenuBar(this);
    FMenuBar->setObjectName(QStringLiteral("MainMenuBar"));
    setMenuBar(FMenuBar);
    // The name goes on both the menu and its menu action. UpdateMenu reads the menu's name and
    // looks it up in the hidden sets, so a whole submenu can be hidden by one entry such as
    // mnuService.
    auto submenu = [this](const char* name, const QString& caption) {
        QMenu* m = FMenuBar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        FSubmenus << m;
        return m;
    };
    // An item that only opens its registered window.
    auto opener = [this](QMenu* menu, const char* name, const QString& caption, TqorWindowOpeners::TOpen TqorWindowOpeners::*member) {
        return MenuItem(menu, name, caption, [this, member] { if ((O().*member)) (O().*member)(this); },
                        [member] { return bool(O().*member); });
    };
    // Like opener, but the window opens only with a current customer. EndOneShotLogin runs after
    // the opener returns, and also when nothing was opened, so a login that is not permanent does
    // not outlast the action.
    auto customerOpener = [this](QMenu* menu, const char* name, const QString& caption,
                                 TqorWindowOpeners::TOpen TqorWindowOpeners::*member) {
        return MenuItem(menu, name, caption, [this, member] {
            if (CurrentCustomer() && (O().*member))
                (O().*member)(this);
            EndOneShotLogin();
        }, [member] { return bool(O().*member); });
    };
    // The rights check comes before the window. UpdateLoginState follows a passed check and runs
    // before the opener, so the login display is up to date while the window is open. A failed
    // check ends the action with no further message from here.
    auto guarded = [this](QMenu* menu, const char* name, const QString& caption, bool onlySuperUser, TRight right,
                          TqorWindowOpeners::TOpen TqorWindowOpeners::*member) {
        return MenuItem(menu, name, caption, [this, member, onlySuperUser, right] {
            TMainDataModule* dm = MainDataModule;
            if (!dm || !dm->CheckRights(onlySuperUser, right, nullptr))
                return;
            UpdateLoginState();
            if (O().*member)
                (O().*member)(this);
        }, [member] { return bool(O().*member); });
    };

    // ---- Systém
    QMenu* system = submenu("mnuSystem", QString::fromUtf8("Systém"));
    customerOpener(system, "aShowJournal", QString::fromUtf8("Žurnál"), &TqorWindowOpeners::Journal);
    opener(system, "miDocuments", QString::fromUtf8("Přehled dokumentů"), &TqorWindowOpeners::Documents);
    opener(system, "aExport", QStringLiteral("Export dat"), &TqorWindowOpeners::DataExport);
    opener(system, "miExternalLogger", QString::fromUtf8("Externí logger"), &TqorWindowOpeners::ExternalLogger);
    system->addSeparator();
    QAction* aClose = MenuItem(system, "aClose", QStringLiteral("Konec"), [this] { close(); });
    aClose->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));

    // ---- Objekt
    QMenu* object = submenu("mnuObject", QStringLiteral("Objekt"));
    opener(object, "aFindObject", QString::fromUtf8("Vyhledání objektu"), &TqorWindowOpeners::ObjectSearch)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    // Works in two stages: the first opener fills the serial number and the time range, the second
    // shows the data of the object found. The item is available only when both openers are
    // registered. A false result from the first one ends the action silently, while a conversion
    // error is shown as text.
    QAction* pkj = MenuItem(object, "aObjectChartPKJ", QString::fromUtf8("Výběr dat dle PKJ"), [this] {
        QString serial;
        QDateTime from, to;
        try {
            if (!O().ObjectChartPKJ || !O().ObjectChartPKJ(this, serial, from, to))
                return;
        } catch (const EConvertError& e) {
            ShowPlain(e.Message());
            return;
        }
        TqorCustomer* c = CurrentCustomer();
        // The search covers only the current customer. Without a customer the object stays null
        // too, so both cases end in the same "not found" message.
        TqorObject* o = c ? c->GetObjectBySn(serial) : nullptr;
        if (!o) {
            ShowPlain(QStringLiteral("Objekt nebyl nalezen"));
            return;
        }
        if (O().ObjectData)
            O().ObjectData(this, o, o->Location(), from, to);
    }, [] { return O().ObjectChartPKJ && O().ObjectData; });
    pkj->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    opener(object, "aBoxStatus", QStringLiteral("Box status"), &TqorWindowOpeners::BoxStatus);
    opener(object, "aBoxAlarmReport", QString::fromUtf8("Report alarmu boxů"), &TqorWindowOpeners::BoxAlarmReport);
    opener(object, "aObjectDiagnostic", QString::fromUtf8("Kontrola objektů"), &TqorWindowOpeners::ObjectDiagnostic)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    opener(object, "aZmrazovac", QString::fromUtf8("Šokový zmrazovač"), &TqorWindowOpeners::Freezer);
    opener(object, "miKarsolitBrenlo", QStringLiteral("Karsolit - Brenlo"), &TqorWindowOpeners::KarsolitBrenlo);
    opener(object, "miKarsolitOzonator", QString::fromUtf8("Karsolit - Ozonátor"), &TqorWindowOpeners::KarsolitOzonator);

    // ---- Tisk
    QMenu* print = submenu("mnuPrint", QStringLiteral("Tisk"));
    opener(print, "aPrintAll", QString::fromUtf8("Hromadný tisk"), &TqorWindowOpeners::PrintAll);
    opener(print, "aPrintCard", QString::fromUtf8("Štítky na objekt"), &TqorWindowOpeners::PrintCard);
    opener(print, "miUserReports", QString::fromUtf8("Uživatelské sestavy"), &TqorWindowOpeners::UserReports);
    MenuItem(print, "miSystemOverview", QString::fromUtf8("Nastavení systému"), [this] { PrintSystemOverview(); },
             [] { return bool(O().PrintParams); });
    MenuItem(print, "aStorageProtocol", QString::fromUtf8("Protokol o přepravě"), [this] {
        if (O().ProtocolStorage)
            O().ProtocolStorage(this, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    }, [] { return bool(O().ProtocolStorage); });

    // ---- Nastavení
    QMenu* settings = submenu("mnuSettings", QString::fromUtf8("Nastavení"));
    // Shared by the settings item and the popup item, so both behave alike. The bar colour is set
    // again after the editor returns because it depends on the customer's CustomValues, which may
    // have changed by then.
    auto customerEdit = [this] {
        TqorCustomer* c = CurrentCustomer();
        if (c && O().CustomerEdit)
            O().CustomerEdit(this, c);
        EndOneShotLogin();
        ApplyMenuBarColour();
    };
    MenuItem(settings, "aShowCustomerEdit", QString::fromUtf8("Nastavení zákazníka"), customerEdit,
             [] { return bool(O().CustomerEdit); });
    MenuItem(settings, "aShowUsersEdit", QString::fromUtf8("Přístupová práva"), [this] { aShowUsersEditExecute(); },
             [] { return bool(O().UsersEdit); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+U")));
    // Both change many objects at once: they ask for the object editor's right.
    guarded(settings, "aObjectGroupChange", QString::fromUtf8("Hromadné změny"), false, rObjectEdit,
            &TqorWindowOpeners::ObjectGroupChange);
    // The check asks for a super user. The conditions then run from left to right: the category is
    // selected first, the show type only if that returned true, and the editor opens only after
    // both.
    MenuItem(settings, "aShowShowTypeEdit", QStringLiteral("Seznamy"), [this] {
        TMainDataModule* dm = MainDataModule;
        if (!dm || !dm->CheckRights(true, rUnknown, nullptr))
            return;
        try {
            if (dm->SelectTypesCategory() && dm->SelectShowType() && O().ShowTypeEdit)
                O().ShowTypeEdit(this);
        } catch (const EqorError& e) {
            ShowMessage(e.Message(), mdtError);
        }
    }, [] { return bool(O().ShowTypeEdit); });
    MenuItem(settings, "aShowImagesEdit", QStringLiteral("Obrazové podklady"), [this] {
        TMainDataModule* dm = MainDataModule;
        if (!dm || !dm->CheckRights(true, rUnknown, nullptr))
            return;
        // The images data set must be active before the editor opens; if it is not, the click does
        // nothing.
        if (dm->mdImages->Active() && O().ImagesEdit)
            O().ImagesEdit(this);
    }, [] { return bool(O().ImagesEdit); });
    guarded(settings, "aBatchProcess", QString::fromUtf8("Dávkové procesy"), false, rObjectEdit,
            &TqorWindowOpeners::BatchProcess);

    // ---- Servis
    QMenu* service = submenu("mnuService", QStringLiteral("Servis"));
    opener(service, "aOrders", QString::fromUtf8("Objednávky"), &TqorWindowOpeners::Orders);
    // Acts as a switch on object_sn: the other listed fields are set to true on every click, and
    // only object_sn alternates. If it was false, it is true after the first click and false again
    // after the second.
    MenuItem(service, "aShowUserValues", QString::fromUtf8("Vybrat zobrazení údajů"), [this] {
        if (TMainDataModule* dm = MainDataModule) {
            RShowUserValues& v = dm->ShowUserValues;
            // The inverted value must be read before the next line resets the whole structure,
            // otherwise the old state would be lost and the item could not alternate.
            const bool sn = !v.object_sn;
            v = RShowUserValues{};
            for (bool* f : {&v.object_id, &v.alarm_limit, &v.crash_limit, &v.name_long, &v.room_name, &v.room_number,
                            &v.socket_number, &v.manufacturer, &v.model, &v.serial_number, &v.inventory_number})
                *f = true;
            v.object_sn = sn;
        }
        MainRefresh();
    });
    opener(service, "aKVK", QStringLiteral("KVK"), &TqorWindowOpeners::KVK);
    // The file manager item has no effect: shown disabled.
    MenuItem(service, "miFileManager", QString::fromUtf8("Správce souborů"), nullptr)->setEnabled(false);
    guarded(service, "aDataMaintenance", QString::fromUtf8("Správa dat"), true, rServiceTabSheet,
            &TqorWindowOpeners::DataMaintenance);
    guarded(service, "miLegacyImport", QStringLiteral("Konverze dat"), true, rServiceTabSheet,
            &TqorWindowOpeners::LegacyImport);
    opener(service, "miAddressBook", QString::fromUtf8("Adresář"), &TqorWindowOpeners::AddressBook);
    opener(service, "miBoxServiceTool", QStringLiteral("Box - status"), &TqorWindowOpeners::BoxServiceTool);

    // ---- Nápověda
    QMenu* help = submenu("mnuHelp", QString::fromUtf8("Nápověda"));
    MenuItem(help, "HelpContents1", QString::fromUtf8("&Nápověda"), [this] { HelpContents(); })
        ->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    opener(help, "aShowAbout", QStringLiteral("O aplikaci ..."), &TqorWindowOpeners::About);
    opener(help, "aProgramUpdate", QStringLiteral("Aktualizace programu"), &TqorWindowOpeners::ProgramUpdate);

    // ---- items of the bar itself
    FMenuBar->addAction(MenuItem(nullptr, "aWhatIsThis", QStringLiteral("Co je to ?"), [] {
        QWhatsThis::enterWhatsThisMode();
    }));
    // The development test item has no effect: shown disabled in development mode.
    QAction* aTest = MenuItem(nullptr, "aTest", QString::fromUtf8("Testování"), nullptr,
                              [this] { return FContext.Development; });
    aTest->setEnabled(false);
    FMenuBar->addAction(aTest);
    FMenuBar->addAction(MenuItem(nullptr, "aSystemControl", QStringLiteral("Kontrola"), [this] {
        if (O().SystemTest)
            O().SystemTest(this);
    }, [] { return bool(O().SystemTest); }));
    FMenuBar->addAction(MenuItem(nullptr, "aShowHW", QStringLiteral("Hardware"), [this] {
        if (!O().HardwareConfig)
            return;
        try {
            O().HardwareConfig(this);
        } catch (const EqorError&) {
            ShowPlain(QString::fromUtf8(" Chyba při ukonční formuláře, data nejsou uložena. "));
        }
    }, [] { return bool(O().HardwareConfig); }));

    // The control-room state window sits beside the view buttons.
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("ViewBar"))) {
        bar->addSeparator();
        bar->addAction(MenuItem(nullptr, "aShowVelin", QString::fromUtf8("Velín"), [this] {
            if (O().ControlRoomState)
                O().ControlRoomState(this);
        }, [] { return bool(O().ControlRoomState); }));
    }

    // Right end of the menu bar: user, login, database icon, customer id, clock.
    auto* corner = new QWidget(FMenuBar);
    corner->setObjectName(QStringLiteral("ccClock"));
    auto* h = new QHBoxLayout(corner);
    h->setContentsMargins(4, 0, 4, 0);
    FLoginName = new QLabel(corner);
    FLoginName->setObjectName(QStringLiteral("lLoginName"));
    // The login and logout actions are made directly and not through MenuItem. They are therefore
    // not in FMenuItems, and UpdateMenu never hides them.
    FaLoginUser = new QAction(QString::fromUtf8("Přihlášení"), this);
    FaLoginUser->setObjectName(QStringLiteral("aLoginUser"));
    connect(FaLoginUser, &QAction::triggered, this, &TfrmMain::aLoginUserExecute);
    FaCheckOut = new QAction(QString::fromUtf8("Odhlášení"), this);
    FaCheckOut->setObjectName(QStringLiteral("aCheckOut"));
    connect(FaCheckOut, &QAction::triggered, this, &TfrmMain::aCheckOutExecute);
    FLogin = new QToolButton(corner);
    FLogin->setObjectName(QStringLiteral("bLogin"));
    FLogin->setDefaultAction(FaLoginUser);
    FDBStatus = new QLabel(corner);
    FDBStatus->setObjectName(QStringLiteral("sbDBStatus"));
    FBarCID = new QLabel(QStringLiteral("000"), corner);
    FBarCID->setObjectName(QStringLiteral("barCID"));
    FClock = new QLabel(corner);
    FClock->setObjectName(QStringLiteral("lClock"));
    QFont f = FClock->font();
    f.setBold(true);
    f.setPixelSize(24);
    FClock->setFont(f);
    // The order of this list is the order on screen. The casts give the elements one common type,
    // which the braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(FLoginName), static_cast<QWidget*>(FLogin),
                       static_cast<QWidget*>(FDBStatus), static_cast<QWidget*>(FBarCID), static_cast<QWidget*>(FClock)})
        h->addWidget(w);
    FMenuBar->setCornerWidget(corner, Qt::TopRightCorner);

    // The popup menu of the customer buttons and the strip above the views.
    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    FPopupMenu1->addAction(MenuItem(nullptr, "aNewCustomer", QString::fromUtf8("Vytvořit nového zákazníka"),
                                    [this] { aNewCustomerExecute(); }));
    FPopupMenu1->addAction(MenuItem(nullptr, "aShowCustomerInfo", QString::fromUtf8("Údaje o zákazníkovi"),
                                    customerEdit, [] { return bool(O().CustomerEdit); }));
    FPopupMenu1->addSeparator();
    FPopupMenu1->addAction(MenuItem(nullptr, "miNewLocation", QString::fromUtf8("Vytvořit novou lokalitu"),
                                    [this] { NewLocationClick(); }));
    // Qt emits this signal only for widgets whose context menu policy is Qt::CustomContextMenu.
    // The position arrives in the widget's own coordinates, while popup expects global ones, hence
    // the mapping.
    for (const char* name : {"cbCustomers", "Panel1"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            connect(w, &QWidget::customContextMenuRequested, this,
                    [this, w](const QPoint& pos) { FPopupMenu1->popup(w->mapToGlobal(pos)); });
    UpdateMenu();
}

// ---------------------------------------------------------------------------

void TfrmMain::UpdateMenu()
{
    // An item is visible only if its availability test passes and neither hidden set holds its
    // name. The two sets are kept apart so that customer rules and user rights can each be rebuilt
    // without losing the other.
    for (const RMenuItem& item : FMenuItems) {
        const QString name = item.Action->objectName();
        item.Action->setVisible((!item.Available || item.Available()) && !FHiddenByCustomer.contains(name) &&
                                !FHiddenByRights.contains(name));
    }
    // This loop must follow the one above because it reads the visibility just set there. A
    // submenu whose items are all hidden disappears as well, and separators do not count as
    // content; a submenu with visible items still vanishes if its own name is in a hidden set.
    for (QMenu* m : FSubmenus) {
        bool any = false;
        for (QAction* a : m->actions())
            any = any || (!a->isSeparator() && a->isVisible());
        const QString name = m->objectName();
        m->menuAction()->setVisible(any && !FHiddenByCustomer.contains(name) && !FHiddenByRights.contains(name));
    }
    if (FActVelin)
        ApplyViewButtons();
}

// Rebuilds FHiddenByCustomer from the view rules of the current customer, using id 0 when there is
// none. The set is cleared first, so nothing carries over from the previous customer.
// FHiddenByRights is left alone.
void TfrmMain::ApplyCustomerRules()
{
    const TqorViewRules& rules = ViewRules(FCurrent ? FCurrent->CustomerId() : 0);
    FHiddenByCustomer.clear();
    if (!rules.MenuPkjAndBoxStatus)
        FHiddenByCustomer << QStringLiteral("aObjectChartPKJ") << QStringLiteral("aBoxStatus");
    if (!rules.MenuBoxReports)
        FHiddenByCustomer << QStringLiteral("aBoxAlarmReport") << QStringLiteral("aObjectDiagnostic");
    if (!rules.MenuTransportProtocol)
        FHiddenByCustomer << QStringLiteral("aStorageProtocol");
    const bool karsolit = rules.MenuKarsolitTools;
    if (!karsolit)
        FHiddenByCustomer << QStringLiteral("miKarsolitBrenlo") << QStringLiteral("miKarsolitOzonator");
    // The logo is hidden only when the Karsolit tools are off; otherwise its state is left as it
    // is.
    if (auto* logo = findChild<QLabel*>(QStringLiteral("imgLogo")); logo && !karsolit)
        logo->hide();
    UpdateMenu();
}

// Rebuilds FHiddenByRights from the current customer and user, so it has to run again after each
// change of either; login and logout do so. Without a reduced menu the set stays empty and rights
// hide nothing here.
void TfrmMain::ApplyCustomerMenu()
{
    FHiddenByRights.clear();
    if (FCurrent && ViewRules(FCurrent->CustomerId()).MenuReduced) {
        for (const char* n : kReducedHidden)
            FHiddenByRights << QLatin1String(n);
        TMainDataModule* dm = MainDataModule;
        // The administrator right is tested first and wins, so a user with both rights gets the
        // longer list back.
        if (dm && dm->IsRight(TMainDataModule::RightBit(rAdministrator))) {
            for (const char* n : kAdministratorBack)
                FHiddenByRights.remove(QLatin1String(n));
        } else if (dm && dm->IsRight(TMainDataModule::RightBit(rJournalEdit))) {
            for (const char* n : kJournalEditorBack)
                FHiddenByRights.remove(QLatin1String(n));
        } else {
            // Without either right the two submenu names are given back, but the user reports and
            // the system overview are hidden item by item. The print menu then shows only if
            // another of its items is visible, for instance aStorageProtocol.
            FHiddenByRights.remove(QStringLiteral("mnuPrint"));
            FHiddenByRights.remove(QStringLiteral("mnuSettings"));
            FHiddenByRights << QStringLiteral("miUserReports") << QStringLiteral("miSystemOverview");
        }
    }
    UpdateMenu();
}

void TfrmMain::ApplyMenuBarColour()
{
    TqorCustomer* c = CurrentCustomer();
    if (c && c->CustomValues())
        FMenuBar->setStyleSheet(QStringLiteral("QMenuBar { background-color: #F0C5D0; }"));
    else
        FMenuBar->setStyleSheet(QString());
}

// ---------------------------------------------------------------------------
// Login and logout

void TfrmMain::EndOneShotLogin()
{
    TMainDataModule* dm = MainDataModule;
    if (dm && !dm->ActualUser.Permanent && LoggedIn(dm))
        dm->CheckOutUser();
    UpdateLoginState();
}

void TfrmMain::aLoginUserExecute()
{
    TMainDataModule* dm = MainDataModule;
    if (!dm)
        return;
    // The window's own login is permanent: no check box.
    dm->ActualUser = dm->LoginUser(false);
    if (!LoggedIn(dm))
        ShowMessage(GetResourceString("MAIN_WrongPassword"), mdtWarning);
    UpdateLoginState();
    // The rights belong to the user, so the reduced menu has to be worked out again after every
    // login attempt.
    ApplyCustomerMenu();
}

void TfrmMain::aCheckOutExecute()
{
    TMainDataModule* dm = MainDataModule;
    if (!dm)
        return;
    // Logout is refused while either kind of layout editing is active, and the user stays logged
    // in. Both tests must come before CheckOutUser.
    if (dm->FObjectLayoutEdit) {
        ShowMessage(GetResourceString("MAIN_LayoutEditCheckOut"), mdtWarning);
        return;
    }
    if (dm->FMapObjectLayoutEdit) {
        ShowMessage(GetResourceString("MAIN_MapLayoutEditCheckOut"), mdtWarning);
        return;
    }
    dm->CheckOutUser();
    UpdateLoginState();
    ApplyCustomerMenu();
}

// Opens the users editor, for the user's own record only when the right rUserEdit is missing. If
// nobody is logged in, the data module's login is used instead of this window's permanent one, and
// EndOneShotLogin at the end closes it again unless it is permanent.
void TfrmMain::aShowUsersEditExecute()
{
    TMainDataModule* dm = MainDataModule;
    if (!dm || !O().UsersEdit)
        return;
    if (!LoggedIn(dm))
        dm->aLoginUserExecute();
    if (LoggedIn(dm)) {
        try {
            dm->SelectUsers(-1, false);
            // A super user is never restricted; anyone else needs rUserEdit. The flag both narrows
            // the selection to the user's own id and is passed to the editor.
            const bool restricted = !dm->ActualUser.SuperUser && !dm->IsRight(TMainDataModule::RightBit(rUserEdit));
            if (restricted) {
                if (dm->ActualUser.UserID.isNull())
                    dm->mdUsersEdit->Close();
                else
                    dm->SelectUsers(dm->ActualUser.UserID.toInt(), false);
            }
            if (dm->mdUsersEdit->Active()) {
                O().UsersEdit(this, restricted);
                // The selection is run again after the editor returns, with -1 instead of a user
                // id, so the narrowed selection of a restricted user does not remain.
                dm->SelectUsers(-1, true);
            }
        } catch (const EqorError& e) {
            ShowMessage(e.Message(), mdtError);
        }
    }
    EndOneShotLogin();
}

// ---------------------------------------------------------------------------
// New customer and location

bool TfrmMain::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("InputQuery"));
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

void TfrmMain::aNewCustomerExecute()
{
    TMainDataModule* dm = MainDataModule;
    TqorCustomers* cs = FContext.Customers;
    if (!dm || !cs || !dm->CheckRights(false, rCustomerNew, nullptr))
        return;
    QString text = QStringLiteral("000");
    if (!InputQuery(GetResourceString("MAIN_NewCustomer"), GetResourceString("MAIN_InputCustomerID"), text))
        return;
    // The text must be a whole decimal number above zero. "012" gives 12, while the preset "000"
    // gives 0 and is refused; "abc" or a number too large for int fails to convert, becomes -1 and
    // is refused in the same way.
    bool ok = false;
    int id = text.trimmed().toInt(&ok);
    if (!ok)
        id = -1;
    if (id <= 0) {
        ShowMessage(GetResourceString("MAIN_InvalidCustomerID"), mdtWarning);
        return;
    }
    // The id must be new. This test comes before a customer object is created, so a duplicate is
    // reported with the name of the existing customer and nothing is stored.
    if (TqorCustomer* existing = cs->GetCustomerById(id)) {
        QString msg = GetResourceString("MAIN_CustomerIDExist");
        msg.replace(msg.indexOf(QStringLiteral("%d")), 2, QString::number(id));
        msg.replace(msg.indexOf(QStringLiteral("%s")), 2, existing->FieldStr(QStringLiteral("Name")));
        ShowMessage(msg, mdtWarning);
        return;
    }
    QString reason;
    try {
        std::unique_ptr<TqorCustomer> c = cs->CreateCustomer();
        if (TqorField* f = c->qorRecord->GetFieldByName(QStringLiteral("customer_id")))
            f->SetAsInteger(id);
        // AddCustomer takes over the object, and 0 means success. Any other result falls through
        // to the error message below without a reason; an exception reaches the same message with
        // its text added.
        if (cs->AddCustomer(std::move(c)) == 0) {
            CreateCustomersGroup();
            return;
        }
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // The new customer is gone; the operator must know it was not created.
    ShowMessage(QString::fromUtf8("Zákazník %1 nebyl vytvořen: uložení do databáze se nezdařilo.").arg(id) +
                    (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason),
                mdtError);
}

void TfrmMain::NewLocationClick()
{
    TMainDataModule* dm = MainDataModule;
    TqorCustomer* c = CurrentCustomer();
    if (!dm || !c || !dm->CheckRights(false, rLocationNew, nullptr))
        return;
    QString name = QStringLiteral("Lokalita");
    if (!InputQuery(QString::fromUtf8("Název lokality"), QString::fromUtf8("Název:"), name))
        name = QStringLiteral("Lokalita");  // a cancelled box gives the default
    try {
        std::unique_ptr<TqorLocation> l = c->CreateLocation();
        if (TqorField* f = l->qorRecord->GetFieldByName(QStringLiteral("name")))
            f->SetAsString(name);
        // The new location is moved into AddLocation, so l may not be used afterwards. The pointer
        // for the view comes back through stored, and both a nonzero result and a null pointer
        // count as failure.
        TqorLocation* stored = nullptr;
        if (c->AddLocation(std::move(l), &stored) != 0 || !stored)
            throw EqorError(QString::fromUtf8("Lokalita nebyla uložena."));
        // The view is told only after the location has been stored, and it gets the stored object.
        if (GrCustomer)
            GrCustomer->CreateNewLocation(stored);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8("Lokalita nebyla vytvořena: %1").arg(QString::fromUtf8(e.what())), mdtError);
    }
}

// ---------------------------------------------------------------------------
// System overview print and help

void TfrmMain::PrintSystemOverview()
{
    TqorCustomer* c = CurrentCustomer();
    if (!c || !O().PrintParams)
        return;
    TqorParamList params;
    params.Add(8, nullptr, QVariant());
    params.Add(102, nullptr, QString::fromUtf8("Nastavení monitorovacího systému Tavrin"));
    params.Add(90, nullptr, c->Locations.Count());
    // The parameter list receives the address of this local tree, and its nodes hold plain
    // pointers to the customer's locations and objects. The tree must therefore live until
    // PrintParams returns. Each location is a top node and its objects are its children: two
    // locations with three objects each give 2 top nodes and 6 children.
    TMemTree tree;
    for (const auto& l : c->Locations) {
        TMemTreeNode* ln = tree.Add(nullptr);
        ln->Data = l.get();
        for (int i = 0; i < l->Objects().Count(); ++i)
            tree.AddChild(ln)->Data = l->Objects().GetItem(i);
    }
    params.Add(52, &tree, QVariant());
    // The hidden check list of the columns, on the right panel while the print runs.
    auto* checks = new QListWidget(FRight);
    checks->setObjectName(QStringLiteral("clbSystemCheckFields"));
    checks->hide();
    for (int row = 0; row < 22; ++row) {
        auto* item = new QListWidgetItem(QString::fromUtf8(kSystemCheckFields[row]), checks);
        // The row number identifies the column, because the caption cannot: "Jednotky" stands in
        // both row 5 and row 17.
        item->setData(Qt::UserRole, row);  // the item's tag
        const bool unchecked = std::find(std::begin(kSystemCheckUnchecked), std::end(kSystemCheckUnchecked), row) !=
                               std::end(kSystemCheckUnchecked);
        item->setCheckState(unchecked ? Qt::Unchecked : Qt::Checked);
    }
    params.Add(100, checks, QVariant());
    try {
        O().PrintParams(this, params);
    } catch (...) {
        // The list belongs to FRight, which would keep it until the window is destroyed, so each
        // print would leave one more behind. It is deleted on both ways out, and only after
        // PrintParams has finished with it; the exception is then passed on.
        delete checks;
        throw;
    }
    delete checks;
}

void TfrmMain::HelpContents()
{
    const QString path = FContext.PDFManual;
    if (path.isEmpty())
        return;
    // The manual is unpacked from the program's resources only if the file is missing. An existing
    // file is opened as it is and never overwritten, even if the built-in manual differs.
    if (!QFileInfo::exists(path)) {
        InitManualResource();
        bool written = false;
        QFile res(QStringLiteral(":/manual/QOR3MANUAL.pdf"));
        if (QDir().mkpath(QFileInfo(path).absolutePath()) && res.open(QIODevice::ReadOnly)) {
            // QSaveFile writes to a temporary file and puts it in place only on commit. A failed
            // write thus leaves no partial PDF, which the existence test above would accept as the
            // manual next time.
            QSaveFile out(path);
            written = out.open(QIODevice::WriteOnly) && out.write(res.readAll()) >= 0 && out.commit();
        }
        if (!written)
            ShowPlain(QString::fromUtf8("Manuál k programu nelze uložit."));
    }
    OpenDocument(path);
}
