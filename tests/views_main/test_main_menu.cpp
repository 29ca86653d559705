// The main window's menu over the demo installation on both engines, driven
// by object names: entries per customer and per rights of the reduced menu,
// entries hidden while their window is missing, refused rights, one-shot and
// permanent logins, new customers and locations through the input box, the
// logout refused during layout editing, the system overview handed to the
// print opener, help, the view buttons following the workstation settings
// and the demo users' locations. The about box on its own.

#include "core/data/dm_main.h"
#include "core/data/u_param_list.h"
#include "core/data/u_password.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/gf_mem_tree.h"
#include "fixtures/demo_installation.h"
#include "views/main/fm_about.h"
#include "views/main/fm_main.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/u_grcustomer.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using TOpenMember = TqorWindowOpeners::TOpen TqorWindowOpeners::*;
// Pairs each opener slot that shares the plain TOpen signature with the name its stub writes to
// Opened; SetUp walks the table. Openers with further arguments, such as UsersEdit or
// ObjectChartPKJ, do not fit TOpenMember and get their own stubs there. A new opener of the plain
// kind needs a row here, or its slot stays without a stub.
const std::pair<TOpenMember, const char*> kOpeners[] = {
    {&TqorWindowOpeners::Journal, "Journal"},
    {&TqorWindowOpeners::Documents, "Documents"},
    {&TqorWindowOpeners::DataExport, "DataExport"},
    {&TqorWindowOpeners::ExternalLogger, "ExternalLogger"},
    {&TqorWindowOpeners::ObjectSearch, "ObjectSearch"},
    {&TqorWindowOpeners::BoxStatus, "BoxStatus"},
    {&TqorWindowOpeners::BoxAlarmReport, "BoxAlarmReport"},
    {&TqorWindowOpeners::ObjectDiagnostic, "ObjectDiagnostic"},
    {&TqorWindowOpeners::Freezer, "Freezer"},
    {&TqorWindowOpeners::KarsolitBrenlo, "KarsolitBrenlo"},
    {&TqorWindowOpeners::KarsolitOzonator, "KarsolitOzonator"},
    {&TqorWindowOpeners::PrintAll, "PrintAll"},
    {&TqorWindowOpeners::PrintCard, "PrintCard"},
    {&TqorWindowOpeners::UserReports, "UserReports"},
    {&TqorWindowOpeners::ObjectGroupChange, "ObjectGroupChange"},
    {&TqorWindowOpeners::ShowTypeEdit, "ShowTypeEdit"},
    {&TqorWindowOpeners::ImagesEdit, "ImagesEdit"},
    {&TqorWindowOpeners::BatchProcess, "BatchProcess"},
    {&TqorWindowOpeners::Orders, "Orders"},
    {&TqorWindowOpeners::KVK, "KVK"},
    {&TqorWindowOpeners::DataMaintenance, "DataMaintenance"},
    {&TqorWindowOpeners::LegacyImport, "LegacyImport"},
    {&TqorWindowOpeners::AddressBook, "AddressBook"},
    {&TqorWindowOpeners::BoxServiceTool, "BoxServiceTool"},
    {&TqorWindowOpeners::About, "About"},
    {&TqorWindowOpeners::ProgramUpdate, "ProgramUpdate"},
    {&TqorWindowOpeners::SystemTest, "SystemTest"},
    {&TqorWindowOpeners::ControlRoomState, "ControlRoomState"},
    {&TqorWindowOpeners::HardwareConfig, "HardwareConfig"},
};

// Answers the next input box by its object name: a text accepts, none cancels.
void AnswerInputBox(std::optional<QString> text, QString* captionSeen = nullptr)
{
    // Triggering the action blocks inside the input box, so the answer has to be scheduled
    // beforehand and given from within the box's own event loop. The timer lives on the heap
    // because this function returns long before the box appears. Call it right before the action
    // that opens the box: a timer that meets no box keeps polling and would answer a later one.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, captionSeen] {
        // There is no modal widget until the box is up, and another dialog may stand in front;
        // both cases just wait for the next tick 5 ms later.
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != QLatin1String("InputQuery"))
            return;
        // Read before the text is replaced, so the third part is the value the box offers by
        // default. The caller's string must live until the box has closed.
        if (captionSeen)
            *captionSeen = dlg->windowTitle() + u'|' + dlg->labelText() + u'|' + dlg->textValue();
        if (text) {
            dlg->setTextValue(*text);
            dlg->accept();
        } else {
            dlg->reject();
        }
        // deleteLater() takes effect only back in the event loop, so the timer is stopped first
        // and cannot tick again in between.
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

class MainMenu : public TqorDemoInstallationTest {
protected:
    // Builds the data module and fills the opener registry with stubs that note their name in
    // Opened instead of showing a window. The main window is not created here: tests call Open()
    // themselves, because some must change the customer id, the users or the openers before it is
    // built. When the installation is not ready, FDm and FMain stay null.
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_menu"));
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        // Messages are recorded and answered with OK at once, as a real message box would block
        // the test.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            return int(mrOk);
        };
        TqorWindowOpeners& o = WindowOpeners();
        // A structured binding cannot be captured by name in C++17, hence the init capture.
        // Copying the pointer is enough, because the names are string literals.
        for (const auto& [member, name] : kOpeners)
            o.*member = [this, name = name](QWidget*) { Opened << QLatin1String(name); };
        // The row count is taken while the editor is being opened, so it is what the editor would
        // find, whatever happens to the user set afterwards.
        o.UsersEdit = [this](QWidget*, bool restricted) {
            Opened << (restricted ? QStringLiteral("UsersEdit restricted") : QStringLiteral("UsersEdit"));
            UsersInEditor = FDm->mdUsersEdit->RecordCount();
        };
        o.CustomerEdit = [this](QWidget*, TqorCustomer*) { Opened << QStringLiteral("CustomerEdit"); };
        o.PrintParams = [this](QWidget*, TqorParamList&) { Opened << QStringLiteral("PrintParams"); };
        o.ProtocolStorage = [this](QWidget*, bool) { Opened << QStringLiteral("ProtocolStorage"); };
        // Returns true with the serial "nic", so the caller goes on and searches for an object
        // with that serial. The test of the unknown serial number relies on this default answer.
        o.ObjectChartPKJ = [this](QWidget*, QString& sn, QDateTime&, QDateTime&) {
            Opened << QStringLiteral("ObjectChartPKJ");
            sn = QStringLiteral("nic");
            return true;
        };
        o.ObjectData = [this](QWidget*, TqorObject*, TqorLocationBase*, const QDateTime&, const QDateTime&) {
            Opened << QStringLiteral("ObjectData");
        };
    }
    void TearDown() override
    {
        // The window goes first, since it works with the data module and holds raw pointers to the
        // fixture's database and configuration. The registry outlives the fixture while its stubs
        // capture this, so it is emptied before the next test. If SetUp returned early the two
        // resets act on null pointers and do nothing.
        FMain.reset();
        FDm.reset();
        WindowOpeners() = TqorWindowOpeners{};
        TearDownInstallation();
    }

    // Reads the id the customer record holds at this moment, so after Open(161) it gives 161, not
    // the id of the demo data.
    int DemoId() { return Customer()->FieldInt(QStringLiteral("customer_id")); }

    // The main window over the demo customer, optionally under another id.
    void Open(int customerId = 0)
    {
        // The id is written before the window is built, so the window starts under it. Zero leaves
        // the record as it is and does not bring the demo id back; in a table of cases the one
        // with 0 therefore has to stand before those with a number.
        if (customerId)
            Customer()->qorRecord->GetFieldByName(QStringLiteral("customer_id"))->SetAsInteger(customerId);
        // The context carries raw pointers into the fixture, which keeps ownership of the
        // customers, the database and the configuration.
        TfrmMainContext ctx;
        ctx.Customers = &FModel->Customers();
        ctx.DBMain = FDb.get();
        ctx.Config = FConfig.get();
        ctx.ConfigFileName = FConfig->FileName();
        ctx.PDFManual = FManualDir.filePath(QStringLiteral("help/manual.pdf"));
        FMain = std::make_unique<TfrmMain>(ctx);
        // These hooks are members of the window, so they can be replaced only once it exists;
        // whatever the constructor does runs before them.
        FMain->ShowError = [this](const QString& t) { Errors << t; };
        FMain->ShowMessage = [this](const QString& t, TMessageDialogType) {
            Messages << t;
            return int(mrOk);
        };
        FMain->ShowPlain = [this](const QString& t) { Messages << t; };
        FMain->OpenDocument = [this](const QString& p) { Opened << QStringLiteral("document ") + p; };
        // Answers "not available" straight away, so no test depends on a reachable service.
        FMain->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
        // Some tests run the event loop, for the input box or to lay out widgets. With both timers
        // stopped, no periodic work can slip in between their steps.
        FMain->MainTimer()->stop();
        FMain->TimUpdate()->stop();
    }

    // Inserts an active user straight into the server table. The password is stored as the check
    // value made by PasswordCheckValue, not as typed, so the login must go through the same
    // calculation. The level is a bit mask: 1 << 15 stores 32768, 1 << 5 stores 32.
    void AddUser(int id, int customer, const QString& last, const QString& password, int level)
    {
        Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, title1, title2, "
                              "password, level, active, only_contact) VALUES (:i, :c, 'T', :l, '', '', :p, :v, :a, :o)"),
               TqorParams{{QStringLiteral("i"), id},          {QStringLiteral("c"), customer},
                          {QStringLiteral("l"), last},        {QStringLiteral("p"), PasswordCheckValue(password, 1000)},
                          {QStringLiteral("v"), level},       {QStringLiteral("a"), true},
                          {QStringLiteral("o"), false}});
    }

    // The login dialog answers with this password (and the permanent box).
    void Password(const QString& password, bool permanent = false)
    {
        // Stays in force until the next call of Password, so several logins in a row may use the
        // same answer. The result is that of VerifyLogin, so a wrong password goes through the
        // real check and is refused there.
        FDm->RunLoginDialog = [this, password, permanent](bool, bool& checked) {
            checked = permanent;
            return FDm->VerifyLogin(password);
        };
    }

    // Gives null for an unknown name; Visible and Trigger turn that into a test failure.
    QAction* Action(const char* name) { return FMain->findChild<QAction*>(QLatin1String(name)); }
    bool Visible(const char* name)
    {
        // A missing action counts as a failure and not merely as invisible. Otherwise a mistyped
        // name in a list of hidden entries would pass unnoticed.
        QAction* a = Action(name);
        EXPECT_NE(a, nullptr) << name;
        return a && a->isVisible();
    }
    // trigger() runs the connected slots before it returns, so the caller can look at Opened and
    // Messages on the next line. The assertion leaves only this helper, and the calling test goes
    // on.
    void Trigger(const char* name)
    {
        QAction* a = Action(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // Either sign is enough: the super user flag, or a user id that is not null.
    bool LoggedIn() const { return FDm->ActualUser.SuperUser || !FDm->ActualUser.UserID.isNull(); }

    // Members are destroyed in reverse order, so the window declared after the data module would
    // also go before it without TearDown.
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TfrmMain> FMain;
    QTemporaryDir FManualDir;
    QStringList Opened, Messages, Errors;
    // -1 means that no users editor was opened yet, which keeps that apart from an editor with 0
    // rows.
    int UsersInEditor = -1;
};

}  // namespace

// Builds a new window for each customer id and compares three groups of entries with it. Under
// 161, for example, the pkj and box entries show while the karsolit ones are hidden; under 241
// only the box entries remain.
TEST_P(MainMenu, EntriesFollowTheCustomerRules)
{
    struct Case {
        int customer;  // 0: the demo customer
        QStringList shown, hidden;
    };
    // Each case below puts all three groups into either shown or hidden, so none of these entries
    // goes unchecked. A new group has to be added to all the cases.
    const QStringList pkj{QStringLiteral("aObjectChartPKJ"), QStringLiteral("aBoxStatus"),
                          QStringLiteral("aStorageProtocol")};
    const QStringList box{QStringLiteral("aBoxAlarmReport"), QStringLiteral("aObjectDiagnostic")};
    const QStringList karsolit{QStringLiteral("miKarsolitBrenlo"), QStringLiteral("miKarsolitOzonator")};
    const Case cases[] = {
        {0, {}, pkj + box + karsolit},
        {161, pkj + box, karsolit},
        {241, box, pkj + karsolit},
        {700, karsolit, pkj + box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        Open(c.customer);
        for (const QString& n : c.shown)
            EXPECT_TRUE(Visible(n.toLatin1().constData())) << n.toStdString();
        for (const QString& n : c.hidden)
            EXPECT_FALSE(Visible(n.toLatin1().constData())) << n.toStdString();
        // These entries do not depend on the customer and must show under all four ids.
        for (const char* n : {"aShowJournal", "aClose", "aFindObject", "aShowUsersEdit", "aShowAbout", "mnuService",
                              "mnuPrint", "mnuSettings", "aShowHW", "aSystemControl", "aWhatIsThis"})
            EXPECT_TRUE(Visible(n)) << n;
        // The logo is expected to be hidden for 0, 161 and 241; under 700 the test says nothing
        // about it.
        if (c.customer < 700)
            EXPECT_TRUE(FMain->findChild<QLabel*>(QStringLiteral("imgLogo"))->isHidden());
        // Shortcuts of the Part.
        EXPECT_EQ(Action("aClose")->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
        EXPECT_EQ(Action("aShowUsersEdit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+U")));
        EXPECT_EQ(Action("aFindObject")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        EXPECT_EQ(Action("aObjectDiagnostic")->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        EXPECT_EQ(Action("aObjectChartPKJ")->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        // Open() builds the new window before the old one is released by the assignment. Dropping
        // it here keeps two main windows from existing at the same time.
        FMain.reset();
    }
}

TEST_P(MainMenu, CorrectedValuesAndClosingFollowTheCustomerRules)
{
    // Panel 5 shows "C" while the customer's corrected values are shown; a
    // double click switches them only where the customer has the switch.
    // Nobody is logged in and the login is refused: only the customers whose
    // operators may always close get a yes.
    struct Case {
        int customer;  // 0: the demo customer
        const char* atStart;
        const char* afterDoubleClick;
        bool mayClose;
    };
    const Case cases[] = {
        {0, "D", "D", false},
        {144, "D", "D", true},
        {161, "D", "C", true},
        {176, "C", "D", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        // All cases start from the same state, so a "C" at the start comes from opening the
        // window. With 176 the value is set to false here, the window shows "C", and the double
        // click brings it to "D"; with 161 it goes from "D" to "C".
        Customer()->SetCustomValues(false);
        Open(c.customer);
        auto* panel = FMain->findChild<QLabel*>(QStringLiteral("StatusPanel5"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), QLatin1String(c.atStart));
        // The panel text and the customer's own flag are compared separately, so a label that
        // changes without the data, or the reverse, is noticed.
        EXPECT_EQ(Customer()->CustomValues(), QLatin1String(c.atStart) == QLatin1String("C"));
        QTest::mouseDClick(panel, Qt::LeftButton);
        EXPECT_EQ(panel->text(), QLatin1String(c.afterDoubleClick));
        EXPECT_EQ(Customer()->CustomValues(), QLatin1String(c.afterDoubleClick) == QLatin1String("C"));
        // Set before the close query, which may ask for a login. A refused login leaves the answer
        // to the customer rule alone.
        Password(QStringLiteral("nespravne"));
        EXPECT_EQ(FMain->FormCloseQuery(), c.mayClose);
        EXPECT_FALSE(LoggedIn());
        FMain.reset();
    }
}

TEST_P(MainMenu, TheReducedMenuShowsWhatTheRightsAllowAndShrinksAtLogout)
{
    // Three users who differ in one right bit: 1 << 15 should bring back all eight entries of
    // adminBack, 1 << 5 three of them, and 1 << 1 none. They are inserted before the window is
    // opened.
    AddUser(101, 144, QStringLiteral("Správce"), QStringLiteral("bit15"), 1 << 15);
    AddUser(102, 144, QStringLiteral("Žurnál"), QStringLiteral("bit5"), 1 << 5);
    AddUser(103, 144, QStringLiteral("Nikdo"), QStringLiteral("nic"), 1 << 1);
    Open(144);
    const char* const always[] = {"aShowJournal", "aFindObject", "aBoxAlarmReport", "aShowAbout", "aClose"};
    // These stay hidden in all four cases, even for the user with bit 15.
    const char* const neverBack[] = {"aObjectGroupChange", "aShowShowTypeEdit", "aShowImagesEdit", "aShowVelin",
                                     "aShowHW", "mnuService", "aZmrazovac", "aProgramUpdate", "HelpContents1",
                                     "miDocuments", "aExport", "aPrintAll", "aPrintCard", "miExternalLogger"};
    struct Case {
        const char* password;  // nullptr: nobody logged in
        QStringList shown, hidden;
    };
    const QStringList adminBack{QStringLiteral("miUserReports"), QStringLiteral("miSystemOverview"),
                                QStringLiteral("mnuPrint"),      QStringLiteral("mnuSettings"),
                                QStringLiteral("aShowCustomerEdit"), QStringLiteral("aShowUsersEdit"),
                                QStringLiteral("aBatchProcess"), QStringLiteral("aSystemControl")};
    // The cases run one after another in the same window, so each one also starts from the state
    // the previous logout left behind. For bit5 the entry mnuSettings is in neither list and is
    // not checked.
    const Case cases[] = {
        {nullptr, {}, adminBack},
        {"bit15", adminBack, {}},
        {"bit5",
         {QStringLiteral("miUserReports"), QStringLiteral("miSystemOverview"), QStringLiteral("mnuPrint")},
         {QStringLiteral("aShowCustomerEdit"), QStringLiteral("aShowUsersEdit"), QStringLiteral("aBatchProcess"),
          QStringLiteral("aSystemControl")}},
        {"nic", {}, adminBack},
    };
    // One lookup serves the whole loop, because the window is kept from case to case.
    auto* browse = FMain->findChild<QAction*>(QStringLiteral("actPrehled"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "nobody");
        if (c.password) {
            Password(QString::fromLatin1(c.password));
            FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
            ASSERT_TRUE(LoggedIn());
            // The button swaps its default action with the login state. That is why the same click
            // logs in here and logs out at the end of the case.
            EXPECT_EQ(FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->defaultAction(), Action("aCheckOut"));
        }
        for (const QString& n : c.shown)
            EXPECT_TRUE(Visible(n.toLatin1().constData())) << n.toStdString();
        for (const QString& n : c.hidden)
            EXPECT_FALSE(Visible(n.toLatin1().constData())) << n.toStdString();
        for (const char* n : always)
            EXPECT_TRUE(Visible(n)) << n;
        for (const char* n : neverBack)
            EXPECT_FALSE(Visible(n)) << n;
        // The overview action belongs to the bit 15 user alone; with nobody logged in, the null
        // password makes the expected value false.
        EXPECT_EQ(browse->isVisible(), c.password && QLatin1String(c.password) == QLatin1String("bit15"));
        if (c.password) {
            FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
            EXPECT_FALSE(LoggedIn());
            // Logged out: the menu shrinks again.
            EXPECT_FALSE(Visible("aShowUsersEdit"));
            EXPECT_FALSE(Visible("miUserReports"));
            EXPECT_FALSE(browse->isVisible());
        }
    }
}

TEST_P(MainMenu, EntriesWithoutTheirWindowAreHidden)
{
    // SetUp has filled the registry, so it is emptied before the window is built and first decides
    // which entries to show.
    WindowOpeners() = TqorWindowOpeners{};
    Open();
    // mnuPrint is a submenu, not an entry: it has to disappear as well once nothing in it can be
    // opened.
    for (const char* n : {"aShowJournal", "aExport", "aFindObject", "aPrintAll", "miSystemOverview",
                          "aShowCustomerEdit", "aShowUsersEdit", "aObjectGroupChange", "aShowAbout", "aProgramUpdate",
                          "aShowHW", "aSystemControl", "aShowVelin", "aShowCustomerInfo", "mnuPrint"})
        EXPECT_FALSE(Visible(n)) << n;
    // What the window does itself stays.
    for (const char* n : {"aClose", "aShowUserValues", "HelpContents1", "aNewCustomer", "miNewLocation",
                          "aWhatIsThis", "mnuSystem", "mnuService", "mnuHelp"})
        EXPECT_TRUE(Visible(n)) << n;
    // For this entry the enabled state is checked, not the visibility.
    EXPECT_FALSE(Action("miFileManager")->isEnabled());
    // Registered later, an entry shows at the next update.
    WindowOpeners().About = [this](QWidget*) { Opened << QStringLiteral("About"); };
    FMain->UpdateMenu();
    EXPECT_TRUE(Visible("aShowAbout"));
    Trigger("aShowAbout");
    EXPECT_EQ(Opened, QStringList{QStringLiteral("About")});
}

TEST_P(MainMenu, ARefusedRightOpensNothing)
{
    // One window serves all cases. Password() leaves the login one-shot by default, so no right
    // carries over from a case with "admin" to the next one.
    Open();
    struct Case {
        const char* action;
        const char* password;
        const char* opened;  // nullptr: refused
    };
    // The first two actions are refused to the operator and open for the administrator. The next
    // four are refused even to the administrator, and the last case fails earlier, at the password
    // itself.
    const Case cases[] = {
        {"aObjectGroupChange", "obsluha", nullptr},   {"aObjectGroupChange", "admin", "ObjectGroupChange"},
        {"aBatchProcess", "obsluha", nullptr},        {"aBatchProcess", "admin", "BatchProcess"},
        {"aShowShowTypeEdit", "admin", nullptr},      {"aShowImagesEdit", "admin", nullptr},
        {"aDataMaintenance", "admin", nullptr},       {"miLegacyImport", "admin", nullptr},
        {"aObjectGroupChange", "spatne", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.password);
        // Both lists grow over the whole test, so they are cleared to hold the outcome of this
        // case only.
        Opened.clear();
        Messages.clear();
        Password(QString::fromLatin1(c.password));
        Trigger(c.action);
        if (c.opened) {
            EXPECT_EQ(Opened, QStringList{QLatin1String(c.opened)});
        } else {
            EXPECT_TRUE(Opened.isEmpty());
            // Exactly one message: a refusal must be neither silent nor reported twice.
            EXPECT_EQ(Messages.size(), 1) << Messages.join(u'|').toStdString();
        }
        EXPECT_FALSE(LoggedIn()) << "a one-shot login answers one check";
    }
}

TEST_P(MainMenu, AOneShotLoginEndsAfterTheWindowTheButtonLoginStays)
{
    Open();
    // The journal window asks for a login on demand (not permanent).
    WindowOpeners().Journal = [this](QWidget*) {
        // The login happens inside the opener, while the window counts as open. "Journal in" shows
        // that it holds during that time; the check after Trigger shows that it is gone once the
        // opener has returned.
        if (!LoggedIn())
            FDm->aLoginUserExecute();
        Opened << (LoggedIn() ? QStringLiteral("Journal in") : QStringLiteral("Journal out"));
    };
    struct Case {
        const char* action;
        const char* opened;
    };
    // The three actions meet the login at different moments: the journal asks from inside its
    // window, the customer editor runs with a login made beforehand, and for the users editor it
    // is made while the action runs.
    const Case cases[] = {{"aShowJournal", "Journal in"},
                          {"aShowCustomerEdit", "CustomerEdit"},
                          {"aShowUsersEdit", "UsersEdit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Opened.clear();
        Password(QStringLiteral("admin"), false);
        // Without this the customer editor would be triggered with nobody logged in, and the case
        // would not show that a login made elsewhere ends with the window.
        if (QLatin1String(c.action) == QLatin1String("aShowCustomerEdit"))
            FDm->aLoginUserExecute();  // a check elsewhere logged her in for one action
        Trigger(c.action);
        EXPECT_EQ(Opened, QStringList{QLatin1String(c.opened)});
        EXPECT_FALSE(LoggedIn());
        // The button must offer the login again, so the end of the one-shot login has reached the
        // window as well as the data module.
        EXPECT_EQ(FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->defaultAction(), Action("aLoginUser"));
    }
    // The button's login is permanent even though the dialog's box is unchecked.
    Password(QStringLiteral("admin"), false);
    FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
    ASSERT_TRUE(LoggedIn());
    EXPECT_EQ(FMain->findChild<QLabel*>(QStringLiteral("lLoginName"))->text(), QString::fromUtf8("Nováková Jana"));
    // The same actions again under the button's login: none of them may end it. The journal stub
    // finds a user logged in and does not ask a second time.
    for (const Case& c : cases) {
        Trigger(c.action);
        EXPECT_TRUE(LoggedIn()) << c.action;
    }
    // A wrong password at the button: the message, nobody logged in.
    FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
    // The click above logged the user out. Clearing here leaves the refused login as the only
    // source of the message expected below.
    Messages.clear();
    Password(QStringLiteral("spatne"));
    FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Příhlášení neproběhlo úspěšně!")});
}

TEST_P(MainMenu, TheUsersEditorOfAUserWithoutTheUsersRightHoldsHisRowOnly)
{
    // The stub notes whether the editor was opened as restricted and how many rows it got: 3 for
    // the administrator, 1 for the operator.
    Open();
    struct Case {
        const char* password;
        const char* opened;
        int rows;
    };
    const Case cases[] = {{"admin", "UsersEdit", 3}, {"obsluha", "UsersEdit restricted", 1}};
    for (const Case& c : cases) {
        Opened.clear();
        // The login is permanent here, so it lasts beyond the editor and has to be ended at the
        // foot of the loop; otherwise the operator's case would still run as the administrator.
        Password(QString::fromLatin1(c.password), true);
        Trigger("aShowUsersEdit");
        EXPECT_EQ(Opened, QStringList{QLatin1String(c.opened)}) << c.password;
        EXPECT_EQ(UsersInEditor, c.rows) << c.password;
        EXPECT_TRUE(FDm->mdUsersForLogin->Active()) << "the login list is reloaded";
        FDm->CheckOutUser();
    }
    Opened.clear();
    // A wrong password must not lead to the restricted editor either: nothing opens.
    Password(QStringLiteral("spatne"));
    Trigger("aShowUsersEdit");
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_P(MainMenu, ANewCustomerNeedsAFreePositiveNumber)
{
    Open();
    // One permanent login covers all the cases, so the input box is the only dialog to be answered
    // from here on.
    Password(QStringLiteral("admin"), true);
    FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
    ASSERT_TRUE(LoggedIn());
    const QString invalid = QString::fromUtf8("Zákazník nebyl vytvořen. Nebylo zadáno platné ID!");
    const QString name = Customer()->FieldStr(QStringLiteral("Name"));
    struct Case {
        QString typed;
        QString message;
    };
    // "000" is the box's own default, so accepting it unchanged gives 0 and is refused, like text
    // and negative numbers. The customer's own id is a valid number but already taken, and gets a
    // different message that names its holder. An empty message stands for success, as with 905.
    const Case cases[] = {
        {QStringLiteral("000"), invalid},
        {QStringLiteral("abc"), invalid},
        {QStringLiteral("-5"), invalid},
        {QString::number(DemoId()),
         QString::fromUtf8("Zákazník s číslem %1 již existuje: %2, a proto nemohl být nový vytvořen! ")
             .arg(DemoId())
             .arg(name)},
        {QStringLiteral("905"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Messages.clear();
        QString seen;
        // The answer has to be armed before Trigger, which returns only after the box has closed.
        // By then seen is filled and the timer has stopped, so the local string is not used beyond
        // its life.
        AnswerInputBox(c.typed, &seen);
        Trigger("aNewCustomer");
        // Title, label and default value, in the order AnswerInputBox joins them.
        EXPECT_EQ(seen, QString::fromUtf8("Nový zákazník ...|Zadejte číslo zákazníka:|000"));
        EXPECT_EQ(Messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    }
    ASSERT_NE(Customers().GetCustomerById(905), nullptr);
    // The demo customer and 905: the four refused inputs have left no customer behind.
    EXPECT_EQ(Customers().Count(), 2);
    // A cancelled box creates nothing.
    Messages.clear();
    // No value makes the helper reject the box. Unlike an invalid number, this gives no message.
    AnswerInputBox(std::nullopt);
    Trigger("aNewCustomer");
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Customers().Count(), 2);
}

// Cancelling means something else here than for a new customer: the location is created all the
// same, under the name "Lokalita". A second one with a typed name follows, so both ways through
// the box are compared.
TEST_P(MainMenu, ACancelledLocationBoxGivesLokalita)
{
    Open();
    Password(QStringLiteral("admin"), true);
    FMain->findChild<QToolButton*>(QStringLiteral("bLogin"))->click();
    const int before = Customer()->Locations.Count();
    // -1 stands for a missing GrCustomer; the assertion further down then stops the test before
    // the two numbers are compared.
    const int tabs = GrCustomer ? int(GrCustomer->FgrLocation().size()) : -1;
    AnswerInputBox(std::nullopt);
    Trigger("miNewLocation");
    AnswerInputBox(QStringLiteral("Nová hala"));
    Trigger("miNewLocation");
    // Must hold before the two lines below, which read the items at before and before + 1. New
    // locations are added at the end of the list.
    ASSERT_EQ(Customer()->Locations.Count(), before + 2);
    EXPECT_EQ(Customer()->Locations.GetItem(before)->FieldStr(QStringLiteral("name")), QStringLiteral("Lokalita"));
    EXPECT_EQ(Customer()->Locations.GetItem(before + 1)->FieldStr(QStringLiteral("name")), QStringLiteral("Nová hala"));
    // Asks the database itself, so the location is proved stored, and stored once, not merely held
    // in memory.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Location WHERE name = 'Lokalita'")).toInt(), 1);
    ASSERT_NE(GrCustomer, nullptr);
    // Each new location gets its own entry in the tile view, hence two more than at the start.
    EXPECT_EQ(int(GrCustomer->FgrLocation().size()), tabs + 2);
}

// Two separate flags mark editing of the tile layout and of the map layout. Either one blocks the
// logout, each with its own message.
TEST_P(MainMenu, LogoutDuringLayoutEditingIsRefused)
{
    Open();
    Password(QStringLiteral("admin"), true);
    auto* button = FMain->findChild<QToolButton*>(QStringLiteral("bLogin"));
    button->click();
    ASSERT_TRUE(LoggedIn());
    struct Case {
        bool tiles, map;
        const char* message;
    };
    const Case cases[] = {
        {true, false, "Před odhlášením musíte nejprve ukončit editaci rozmístění objektů!"},
        {false, true, "Před odhlášením musíte nejprve ukončit editaci rozmístění objektů nad mapou!"},
    };
    for (const Case& c : cases) {
        Messages.clear();
        // Both flags are written in each case, so the one from the case before does not stay set
        // and decide the message.
        FDm->FObjectLayoutEdit = c.tiles;
        FDm->FMapObjectLayoutEdit = c.map;
        button->click();
        EXPECT_TRUE(LoggedIn());
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(c.message)});
    }
    // The same click succeeds as soon as both flags are down, so nothing else was holding the
    // logout back.
    FDm->FObjectLayoutEdit = FDm->FMapObjectLayoutEdit = false;
    button->click();
    EXPECT_FALSE(LoggedIn());
    EXPECT_TRUE(FMain->findChild<QLabel*>(QStringLiteral("lLoginName"))->text().isEmpty());
}

// Replaces the print opener by one that copies out what the window hands over. All reading takes
// place inside the opener, because the list widget is gone once the action has finished, as the
// last check shows.
TEST_P(MainMenu, TheSystemOverviewGoesToThePrintOpener)
{
    Open();
    std::vector<int> types;
    QString title;
    QVariant locations;
    std::vector<std::pair<void*, std::vector<void*>>> tree;
    QStringList captions;
    std::vector<int> unchecked, tags;
    WindowOpeners().PrintParams = [&](QWidget*, TqorParamList& p) {
        // The order of the parameters is noted as well as their types, so 8, 102, 90, 52, 100 is a
        // fixed sequence for this test.
        for (int i = 0; i < p.Count(); ++i)
            types.push_back(p.GetItem(i)->ItemType);
        title = p.GetItemByType(102)->ValueV.toString();
        locations = p.GetItemByType(90)->ValueV;
        // The value is an untyped object and static_cast checks nothing at run time. Type 52 must
        // therefore carry a TMemTree, and type 100 a QListWidget, or the reads below go astray.
        auto* t = static_cast<TMemTree*>(p.GetItemByType(52)->ValueO);
        for (int i = 0; i < t->RootNodeCount(); ++i) {
            TMemTreeNode* n = t->GetRootNode(i);
            // The tree has two levels that matter here: a root's Data points at a location, its
            // children's Data at that location's objects. The raw pointers are kept and compared
            // by identity below.
            std::vector<void*> children;
            for (int j = 0; j < n->ChildCount(); ++j)
                children.push_back(n->GetChild(j)->Data);
            tree.emplace_back(n->Data, children);
        }
        auto* list = static_cast<QListWidget*>(p.GetItemByType(100)->ValueO);
        // The list serves as a carrier of captions and check marks and must not show up in the
        // main window.
        EXPECT_TRUE(list->isHidden());
        for (int i = 0; i < list->count(); ++i) {
            captions << list->item(i)->text();
            // The number under Qt::UserRole identifies the field. The last of the 22 items has to
            // carry 21.
            tags.push_back(list->item(i)->data(Qt::UserRole).toInt());
            if (list->item(i)->checkState() == Qt::Unchecked)
                unchecked.push_back(i);
        }
    };
    FMain->UpdateMenu();
    Trigger("miSystemOverview");
    EXPECT_EQ(types, (std::vector<int>{8, 102, 90, 52, 100}));
    EXPECT_EQ(title, QString::fromUtf8("Nastavení monitorovacího systému Tavrin"));
    EXPECT_EQ(locations.toInt(), 3);
    // Three roots are needed before the loop indexes the vector; it also compares the order, root
    // i with location i and child j with object j.
    ASSERT_EQ(tree.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        TqorLocation* l = Customer()->Locations.GetItem(i);
        EXPECT_EQ(tree[i].first, l);
        ASSERT_EQ(int(tree[i].second.size()), l->Objects().Count());
        for (int j = 0; j < l->Objects().Count(); ++j)
            EXPECT_EQ(tree[i].second[j], l->Objects().GetItem(j));
    }
    ASSERT_EQ(captions.size(), 22);
    EXPECT_EQ(captions.first(), QStringLiteral("Typ"));
    EXPECT_EQ(captions.at(14), QStringLiteral("Typ2 (hw)"));
    EXPECT_EQ(captions.last(), QString::fromUtf8("Velín havárie"));
    // Positions in the list that start unchecked. These are nine of the 22, so the other thirteen
    // start checked; adding a caption in the middle shifts these numbers.
    EXPECT_EQ(unchecked, (std::vector<int>{7, 8, 9, 10, 12, 13, 16, 18, 19}));
    EXPECT_EQ(tags.back(), 21);
    EXPECT_EQ(FMain->findChild<QListWidget*>(QStringLiteral("clbSystemCheckFields")), nullptr) << "freed afterwards";
}

TEST_P(MainMenu, HelpWritesTheManualOnceAndOpensIt)
{
    Open();
    // The same path that Open() passes as PDFManual. The temporary directory starts empty, so both
    // the help folder and the file have to come from the action.
    const QString path = FManualDir.filePath(QStringLiteral("help/manual.pdf"));
    Trigger("HelpContents1");
    ASSERT_TRUE(QFileInfo::exists(path));
    // The size and the "%PDF" mark show that a real document was written, not just an empty file
    // created.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    EXPECT_EQ(Opened, QStringList{QStringLiteral("document ") + path});
    EXPECT_TRUE(Messages.isEmpty());

    // A folder that cannot be made: the message, and the open request still goes out.
    FMain.reset();
    // A plain file takes the name the folder would need, so "blocked/manual.pdf" cannot be
    // created. This fails regardless of the rights of the user running the test.
    QFile blocker(FManualDir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Open() has a fixed manual path, so this window is built by hand and needs its timers stopped
    // and its hooks set again. OpenDocument notes the bare path here, without the "document "
    // prefix.
    TfrmMainContext ctx;
    ctx.Customers = &FModel->Customers();
    ctx.DBMain = FDb.get();
    ctx.Config = FConfig.get();
    ctx.PDFManual = FManualDir.filePath(QStringLiteral("blocked/manual.pdf"));
    FMain = std::make_unique<TfrmMain>(ctx);
    FMain->MainTimer()->stop();
    FMain->TimUpdate()->stop();
    FMain->ShowPlain = [this](const QString& t) { Messages << t; };
    FMain->OpenDocument = [this](const QString& p) { Opened << p; };
    Opened.clear();
    Trigger("HelpContents1");
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Manuál k programu nelze uložit.")});
    EXPECT_EQ(Opened, QStringList{ctx.PDFManual});
}

TEST_P(MainMenu, HardwareErrorsAndThePkjSerialNotFound)
{
    // Under 161 the entry aObjectChartPKJ is visible, see the customer rules above.
    Open(161);
    // An exception from the opener has to be caught in the window and turned into a message; if it
    // escaped from Trigger, the test would fail here.
    WindowOpeners().HardwareConfig = [](QWidget*) { throw EqorError(QStringLiteral("chyba")); };
    Trigger("aShowHW");
    // Still the opener from SetUp, which answers with the serial "nic". No object carries it, so
    // the second message is that nothing was found.
    Trigger("aObjectChartPKJ");
    EXPECT_EQ(Messages, (QStringList{QString::fromUtf8(" Chyba při ukonční formuláře, data nejsou uložena. "),
                                     QStringLiteral("Objekt nebyl nalezen")}));
    // An existing object, the first of the second location, supplies a serial number that can be
    // found.
    TqorObject* o = Customer()->Locations.GetItem(1)->Objects().GetItem(0);
    WindowOpeners().ObjectChartPKJ = [o](QWidget*, QString& sn, QDateTime& from, QDateTime& to) {
        sn = o->FieldStr(QStringLiteral("object_sn"));
        from = QDateTime::currentDateTime().addDays(-1);
        to = QDateTime::currentDateTime();
        return true;
    };
    // Filled by the ObjectData stub below. Null at the end would mean that the chart request never
    // reached it.
    TqorObject* shown = nullptr;
    TqorLocationBase* at = nullptr;
    WindowOpeners().ObjectData = [&](QWidget*, TqorObject* obj, TqorLocationBase* l, const QDateTime&,
                                     const QDateTime&) {
        shown = obj;
        at = l;
    };
    // The serial returned by the one opener leads the window to the object, and the other opener
    // must receive that very object together with its own location.
    Trigger("aObjectChartPKJ");
    EXPECT_EQ(shown, o);
    EXPECT_EQ(at, o->Location());
}

TEST_P(MainMenu, ViewButtonsFollowTheWorkstationSettings)
{
    Open();
    FMain->show();
    struct Case {
        const char* setting;
        const char* button;
        const char* action;
    };
    const Case cases[] = {{"multiclient_enabled", "btnVelin", "actVelin"},
                          {"technological_enabled", "btnTechnologie", "actTechnologie"},
                          {"map_enabled", "btnMapa", "actMapa"}};
    // The workstation's settings are changed in place, so the window sees them at the next
    // SetScheme().
    TqorXmlRecord* settings = Customer()->Client->XmlFields();
    ASSERT_NE(settings, nullptr);
    // Off, on, off again: the last round shows that buttons which have appeared also go away, not
    // just that they start hidden.
    for (bool on : {false, true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.setting) + (on ? " on" : " off"));
            // Writes all three settings each time, so at most one of them is "True". The names are
            // compared as pointers, which works because both sides come from the same table.
            for (const Case& other : cases)
                settings->FieldByName(QLatin1String(other.setting))
                    ->SetAsString(other.setting == c.setting && on ? QStringLiteral("True") : QStringLiteral("False"));
            // Changing the record does not reach the buttons by itself; SetScheme() applies it,
            // and the event loop then gets a turn before the states are read.
            FMain->SetScheme();
            QCoreApplication::processEvents();
            for (const Case& b : cases) {
                // With map_enabled on, for example, btnMapa is the only one of the three expected
                // to show; in an "off" round none is.
                const bool expected = on && b.setting == c.setting;
                EXPECT_EQ(Action(b.action)->isVisible(), expected) << b.action;
                EXPECT_EQ(FMain->findChild<QToolButton*>(QLatin1String(b.button))->isHidden(), !expected) << b.button;
            }
            // The left panel follows multiclient_enabled alone; the other two settings leave it
            // hidden.
            EXPECT_EQ(FMain->findChild<QWidget*>(QStringLiteral("pnlLeft"))->isHidden(),
                      !(on && QLatin1String(c.setting) == QLatin1String("multiclient_enabled")));
            // This view depends on none of the three settings and has to stay in all the rounds.
            EXPECT_TRUE(Action("actKlient")->isVisible());
        }
    }
}

TEST_P(MainMenu, TheDemoAdministratorHoldsEveryLocationTheOperatorHis)
{
    Open();
    const int n = Customer()->Locations.Count();
    // The expected lists below have three entries and are indexed by location, so the count must
    // match before the loop.
    ASSERT_EQ(n, 3);
    struct Case {
        const char* password;
        std::vector<bool> allowed;
    };
    const Case cases[] = {{"admin", {true, true, true}}, {"obsluha", {true, true, false}}};
    for (const Case& c : cases) {
        // A permanent login, since the loop asks for several rights in a row and a one-shot login
        // would be used up by the first check.
        Password(QString::fromLatin1(c.password), true);
        FDm->aLoginUserExecute();
        ASSERT_TRUE(LoggedIn()) << c.password;
        for (int i = 0; i < n; ++i) {
            TqorLocation* l = Customer()->Locations.GetItem(i);
            // The plain location check and the full rights check are asked in turn and must agree.
            // The operator holds the first two locations and is refused the third.
            EXPECT_EQ(FDm->IsRightLocation(l), c.allowed[i]) << c.password << " " << l->LocationName().toStdString();
            Messages.clear();
            EXPECT_EQ(FDm->CheckRights(false, rObjectSwitch, l), c.allowed[i]);
        }
        // Ends the permanent login, so the next user does not inherit the rights of this one.
        FDm->CheckOutUser();
    }
}

TEST_P(MainMenu, SubmenusShowTheirItemsAndCanBeSeen)
{
    // With TAVRIN_SCREENSHOT_DIR set, each submenu, the window and the about
    // box are saved there as pictures for a person to look at.
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // Under 161 the pkj and box entries show, so the menus are fuller than with the demo id.
    Open(161);
    FMain->resize(1400, 800);
    FMain->show();
    QCoreApplication::processEvents();
    if (!dir.isEmpty())
        FMain->grab().save(dir + QStringLiteral("/menu_window.png"));
    for (const char* name : {"mnuSystem", "mnuObject", "mnuPrint", "mnuSettings", "mnuService", "mnuHelp"}) {
        auto* menu = FMain->findChild<QMenu*>(QLatin1String(name));
        ASSERT_NE(menu, nullptr) << name;
        // popup() returns at once, where exec() would block until the menu closes. The event loop
        // then runs once, so that the menu is laid out before its geometry is read.
        menu->popup(FMain->mapToGlobal(QPoint(20, 30)));
        QCoreApplication::processEvents();
        int shown = 0;
        // Hidden entries and separators are passed over. The rest need a text and an area of their
        // own, or a person could not see them in the menu.
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) {
                ++shown;
                EXPECT_FALSE(a->text().isEmpty()) << name;
                EXPECT_FALSE(menu->actionGeometry(a).isEmpty()) << name << " " << a->text().toStdString();
            }
        // A submenu with nothing to show should not be offered at all, so one visible entry is the
        // minimum.
        EXPECT_GT(shown, 0) << name;
        if (!dir.isEmpty())
            menu->grab().save(dir + QStringLiteral("/menu_%1.png").arg(QLatin1String(name)));
        menu->hide();
    }
    // Built for the picture only; the contents of the about box are checked in the test of its own
    // below.
    if (!dir.isEmpty()) {
        TfmAboutInfo info;
        info.VersionText = QString::fromUtf8("3.2.1.7 vývojová verze - není určeno pro produkční prostředí");
        info.CustomerId = 161;
        info.ClientId = 1;
        info.ConfigFile = FConfig->FileName();
        info.LogFolder = QStringLiteral("/tmp/Tavrinix/");
        TfmAbout about(info);
        about.show();
        QCoreApplication::processEvents();
        about.grab().save(dir + QStringLiteral("/menu_about.png"));
    }
}

// Runs each MainMenu test twice, with the parameter false as SQLite and true as PostgreSQL. The
// generated name ends in the engine, which makes it possible to filter one of them.
INSTANTIATE_TEST_SUITE_P(Engines, MainMenu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------------------

TEST(AboutBox, ShowsVersionCustomerConfigurationAndOpensTheLogFolder)
{
    struct Case {
        QString version, env, configLine;
    };
    // The environment text is printed in square brackets behind the file name, and an empty one
    // still leaves "[]".
    const Case cases[] = {
        {QString::fromUtf8("3.2.1.7 vývojová verze - není určeno pro produkční prostředí"), QString(),
         QStringLiteral("Konf: /etc/xdg/wexa/tavrin.XML []")},
        {QStringLiteral("3.2.1"), QStringLiteral("-QOR127.0.0.1;1;1;1;DATA"),
         QStringLiteral("Konf: /etc/xdg/wexa/tavrin.XML [-QOR127.0.0.1;1;1;1;DATA]")},
    };
    for (const Case& c : cases) {
        TfmAboutInfo info;
        info.VersionText = c.version;
        info.CustomerId = 12;
        info.ClientId = 3;
        info.ConfigFile = QStringLiteral("/etc/xdg/wexa/tavrin.XML");
        info.EnvTavrinix = c.env;
        info.LogFolder = QStringLiteral("/tmp/Tavrinix/");
        // Built from the plain info record, so the box needs no database, no main window and no
        // fixture.
        TfmAbout dlg(info);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("O aplikaci ..."));
        auto* grid = dlg.findChild<QTableWidget*>(QStringLiteral("sgInfo"));
        ASSERT_NE(grid, nullptr);
        // The grid is disabled, so it serves for display and its cells cannot be edited.
        EXPECT_FALSE(grid->isEnabled());
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Verze programu: "));
        EXPECT_EQ(grid->item(0, 1)->text(), c.version);
        EXPECT_EQ(grid->item(1, 0)->text(), QString::fromUtf8("Číslo zákazníka:"));
        EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("12"));
        EXPECT_EQ(grid->item(2, 0)->text(), QString::fromUtf8("Číslo klienta:"));
        EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("3"));
        // The object name is spelt this way in the dialog too; a lookup with other letter case
        // would give null.
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("lblConfigFIle"))->text(), c.configLine);
        auto* logs = dlg.findChild<QLabel*>(QStringLiteral("lblLogs"));
        EXPECT_EQ(logs->text(), QStringLiteral("Log: /tmp/Tavrinix/"));
        QString opened;
        // Stands in for opening the folder, so that the click below is noted and starts no file
        // manager.
        dlg.OpenFolder = [&opened](const QString& f) { opened = f; };
        // The log line is a label that reacts to the mouse; the click has to pass on the folder
        // without the "Log: " in front of it.
        QTest::mouseClick(logs, Qt::LeftButton);
        EXPECT_EQ(opened, QStringLiteral("/tmp/Tavrinix/"));
        // Esc and OK close with OK.
        auto* ok = dlg.findChild<QAction*>(QStringLiteral("aOK"));
        ASSERT_NE(ok, nullptr);
        // QDialog normally rejects on Escape. Here the key belongs to the OK action, so leaving
        // with Esc counts as accepting.
        EXPECT_EQ(ok->shortcut(), QKeySequence(Qt::Key_Escape));
        dlg.show();
        dlg.findChild<QPushButton*>(QStringLiteral("bOK"))->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
}
