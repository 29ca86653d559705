// The tile and location menus on the demo installation (SQLite and
// PostgreSQL) in a real customer view: how the object menu adapts to its
// object, switching off by reason and on again with what is stored, the
// location menu's rights, the plain object and the failures that must not
// escape as exceptions.
#include "fixtures/model_view_customer.h"
#include "fixtures/wizard_fixture.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/u_grcustomer.h"
#include "views/tiles/u_tile_menus.h"

#include <QAction>
#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using TMenuViewCustomer = TqorModelViewCustomer;

// Runs the tile and location menus in a real customer view and compares the menu items, messages
// and server rows with what is expected. Callbacks such as AskReason and RunLoginDialog stand in
// for the dialogs, so a test decides what the user would answer. MainDataModule and the table
// behind WindowOpeners() are shared outside the fixture, so SetUp sets the one and saves the
// other, and TearDown puts them back. A menu reflects an object only after Adapt, so MenuFor is
// called again after a change to the object.
class TileMenus : public TqorWizardTest {
protected:
    void SetUp() override
    {
        SetUpWizards(QStringLiteral("tavrin_menus"));
        if (!InstallationReady())
            return;
        // A copy, taken before a test replaces or clears single openers.
        FSavedOpeners = WindowOpeners();
        MainDataModule = FDm.get();
        MakeView();
    }
    void TearDown() override
    {
        // The view holds a raw pointer to the customer model and therefore goes first.
        FView.reset();
        FViewCustomer.reset();
        MainDataModule = nullptr;
        WindowOpeners() = FSavedOpeners;
        TearDownWizards();
    }
    void MakeView()
    {
        // On a second call the old view must go before the next line replaces the model it points
        // to. Tiles and menus taken from the old view are invalid afterwards, and Loc is set anew
        // below.
        FView.reset();
        FViewCustomer = std::make_unique<TMenuViewCustomer>(Customer());
        FView = std::make_unique<TGrCustomer>(nullptr, FViewCustomer.get(), nullptr);
        FView->resize(1200, 800);
        FView->show();
        Loc = FView->FgrLocation().front();
        // Reads FView at the time of the call, so it follows the view that MakeView built last.
        FDm->CurrentLocationTab = [this]() -> IqorLocationTab* { return FView->CurrentLocationTab(); };
    }
    // The object menu opened for the first tile of the first tab.
    TGrObjectPopupMenu* MenuFor(TqorGrObject* tile)
    {
        TGrObjectPopupMenu* m = FView->ObjectMenu();
        // The menu belongs to the view, not to a tile, so the object has to be set before Adapt
        // looks at it.
        m->qorGrObject = tile;
        m->Adapt();
        return m;
    }
    TqorGrObject* Tile(int i = 0) { return Loc->GrObjects().at(size_t(i)); }
    TqorObject* Obj(int i = 0) { return Tile(i)->qorObject(); }
    QList<QStringList> LastJournal(int objectId)
    {
        // The highest journal_id is the newest row. mid(0, 1) keeps that one row and gives an
        // empty list when there is none, so a missing entry shows up as a failed comparison.
        return Rows(QStringLiteral("SELECT journal_type, message_type, message_short, message_long FROM Journal WHERE "
                                   "customer_id = %1 AND object_id = :o ORDER BY journal_id DESC")
                        .arg(Ci().customer_id),
                    {{QStringLiteral("o"), objectId}})
            .mid(0, 1);
    }
    QString LastRequest()
    {
        // Not limited to an object: this is the newest request of type 741 from anywhere, so it
        // has to be read right after the action it belongs to.
        return ServerValue(QStringLiteral("SELECT request FROM ChangeHandling WHERE change_type = 741 ORDER BY change_id DESC"))
            .toString();
    }

    TqorWindowOpeners FSavedOpeners;
    std::unique_ptr<TMenuViewCustomer> FViewCustomer;
    std::unique_ptr<TGrCustomer> FView;
    TGrLocation* Loc = nullptr;
};

TEST_P(TileMenus, ObjectMenuAdaptsToItsObject)
{
    // Both openers get an empty function, since a menu item without its opener stays hidden
    // whatever the object is. What the cases show then depends on the object.
    WindowOpeners().FreezerTime = [](QWidget*, TqorObject*) {};
    WindowOpeners().GpsJournal = [](QWidget*, TqorObject*) {};
    TqorObject* o = Obj();
    auto set = [o](const char* field, const QVariant& v) { o->qorRecord->FieldByName(QString::fromLatin1(field))->SetValue(v); };
    // Of these states only 4 offers switching on; 11, 8 and 1 offer switching off. For the freezer
    // item the shortened "zmrazova" is already enough, while an empty criterion is not.
    const struct {
        int state;
        const char* criterion2;
        bool activate, deactivate, freezer;
    } cases[] = {
        {11, "zmrazovač šokový", false, true, true},
        {4, "Zmrazovač šokový", true, false, false},
        {8, "", false, true, false},
        {1, "zmrazova", false, true, true},
    };
    for (const auto& c : cases) {
        set("state", c.state);
        set("criterion2", QString::fromUtf8(c.criterion2));
        TGrObjectPopupMenu* m = MenuFor(Tile());
        EXPECT_EQ(m->FActivateMenuItem->isVisible(), c.activate) << c.state;
        EXPECT_EQ(m->FDeactivateMenuItem->isVisible(), c.deactivate) << c.state;
        QAction* shown = c.activate ? m->FActivateMenuItem : m->FDeactivateMenuItem;
        EXPECT_TRUE(shown->isEnabled());
        EXPECT_EQ(shown->text(), c.activate ? QStringLiteral("Zapnout objekt") : QStringLiteral("Vypnout objekt"));
        EXPECT_EQ(m->FFreezerMenuItem->isVisible(), c.freezer) << c.criterion2;
        // A demo fridge is no box: the GPS journal is not offered to customer 1.
        EXPECT_FALSE(m->FGpsMenuItem->isVisible());
    }
    // An element of unit type 43 switches the object remotely.
    TqorObjectElement* oe = o->ObjectElements.GetItem(0);
    // The new type is saved and the element reinitialized before the menu adapts again. In state 4
    // the item for switching on is still visible, but it is disabled and carries the text for
    // remote switching.
    oe->XmlFields()->GetFieldByName(QStringLiteral("unit_type"))->SetAsInteger(43);
    oe->SaveToServer();
    oe->ReinitializeAfterCreate();
    set("state", 4);
    TGrObjectPopupMenu* m = MenuFor(Tile());
    EXPECT_TRUE(m->FActivateMenuItem->isVisible());
    EXPECT_FALSE(m->FActivateMenuItem->isEnabled());
    EXPECT_EQ(m->FActivateMenuItem->text(), QStringLiteral("Vzdálené ZAP/VYP "));
    // Windows that are not in the build keep their items hidden.
    WindowOpeners().FreezerTime = nullptr;
    set("criterion2", QString::fromUtf8("zmrazovač"));
    EXPECT_FALSE(MenuFor(Tile())->FFreezerMenuItem->isVisible());
    // The counterpart of customer 144 below, for whom this pointer is null.
    EXPECT_NE(MenuFor(Tile())->FServiceRequestMenuItem, nullptr);

    // Customer 144: no service request item at all, GPS journal for any object.
    FActual->IdShown = 144;
    // The service request item is absent for this customer, not merely hidden, so a new view with
    // a new menu is needed after the customer number changes. The old m is dead from here on and
    // is fetched again.
    MakeView();
    m = MenuFor(Tile());
    EXPECT_EQ(m->FServiceRequestMenuItem, nullptr);
    EXPECT_TRUE(m->FGpsMenuItem->isVisible());
}

TEST_P(TileMenus, SwitchingOffStoresTheReasonsStateAndJournal)
{
    // Three reasons write the state column (5, 6, 4) and leave the control-room state at 0; the
    // two delays do the opposite (9, 8). A description is trimmed and added in brackets: "
    // Porucha kompresoru  " becomes "(Porucha kompresoru)".
    const struct {
        TSwitchOffReason reason;
        const char* description;
        int state;        // 0: the state column stays
        int velin;        // 0: the control-room state stays
        const char* text;
    } cases[] = {
        {sorService, "", 5, 0, "Vypnutí objektu: Servis"},
        {sorTemporary, "", 6, 0, "Vypnutí objektu: Dezinfekce"},
        {sorMaintenance, "  Porucha kompresoru  ", 4, 0, "Vypnutí objektu: Odstavený / vypnutý (Porucha kompresoru)"},
        {sorDelayEvent, "", 0, 9, "Vypnutí objektu: Kvitance událost"},
        {sorDelayTime, "", 0, 8, "Vypnutí objektu: Kvitance čas"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case takes the next object, so no case sees the state left by the one before. As i
        // has already moved on, the tile of the same object is Tile(i - 1).
        TqorObject* o = Obj(i++);
        const int id = o->Id();
        const QString sn = o->FieldStr(QStringLiteral("object_sn"));
        const QDateTime accepted(QDate(2026, 3, 1), QTime(10, 0));
        // A fixed time of acceptance, from which the delay by time is counted below.
        o->OnLine->FieldByName(QStringLiteral("accepted"))->SetAsDateTime(accepted);
        TGrObjectPopupMenu* m = MenuFor(Tile(i - 1));
        // Stands in for the reason dialog; returning true means that the user confirmed it.
        m->AskReason = [&c](RSwitchOff& r) {
            r.Reason = c.reason;
            r.Description = QString::fromUtf8(c.description);
            return true;
        };
        m->DeactivateObject();
        // Asked from the server, so that a change made only in the object in memory would not
        // pass.
        const int state = ServerValue(QStringLiteral("SELECT state FROM Object WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id), {{QStringLiteral("o"), id}}).toInt();
        // A 0 in the table means that the column is untouched, and an untouched demo object has
        // state 1.
        EXPECT_EQ(state, c.state ? c.state : 1) << c.text;
        EXPECT_EQ(ServerValue(QStringLiteral("SELECT velin_state FROM ObjectOnline WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id), {{QStringLiteral("o"), id}}).toInt(),
                  c.velin)
            << c.text;
        EXPECT_EQ(LastJournal(id), (QList<QStringList>{{"4", "5", QString::fromUtf8("Vypnutí objektu"), QString::fromUtf8(c.text)}}))
            << c.text;
        // The request is checked for the reasons that write a state. It has the form
        // logger|serial|OFF, with the logger found through the module of the object's first
        // element.
        if (c.state) {
            const QString logger = QString::number(o->ObjectElements.GetItem(0)->Element()->Module()->FieldInt(QStringLiteral("datalogger_id")));
            EXPECT_EQ(LastRequest(), logger + QStringLiteral("|") + sn + QStringLiteral("|OFF")) << c.text;
        }
        // Accepted at 10:00 plus 15 * 60 seconds gives 10:15.
        if (c.velin == 8)
            EXPECT_EQ(ServerValue(QStringLiteral("SELECT delayedto FROM ObjectOnline WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id), {{QStringLiteral("o"), id}})
                          .toDateTime(),
                      accepted.addSecs(15 * 60));
    }
    // And on again.
    TqorObject* o = Obj(0);
    // The first case left this object in state 5. ActivateObject needs only the object set on the
    // menu, without Adapt before it.
    FView->ObjectMenu()->qorGrObject = Tile(0);
    FView->ObjectMenu()->ActivateObject();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM Object WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id), {{QStringLiteral("o"), o->Id()}}).toInt(), 1);
    EXPECT_TRUE(LastRequest().endsWith(QStringLiteral("|ON")));
    // value() gives an empty string when there is no row or column, so a missing entry fails the
    // comparison and does not stop the run. Column 3 is message_long.
    EXPECT_EQ(LastJournal(o->Id()).value(0).value(3), QString::fromUtf8("Zapnutí objektu"));
}

TEST_P(TileMenus, ARefusedStateIsToldNamingTheObject)
{
    // From here on the server turns down every update of Object, which makes storing the new state
    // fail.
    RefuseWrites(QStringLiteral("Object"), QStringLiteral("UPDATE"));
    // Counted before the attempt, because a state that was not stored must not leave a journal
    // entry either.
    const int journal = Count(QStringLiteral("Journal"));
    TGrObjectPopupMenu* m = MenuFor(Tile());
    m->AskReason = [](RSwitchOff& r) {
        r.Reason = sorTemporary;
        return true;
    };
    EXPECT_NO_THROW(m->DeactivateObject());
    // Has to hold before first() may be called on the list.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().startsWith(QStringLiteral("Stav objektu %1").arg(Obj()->GetUserObjectName())))
        << Messages.first().toStdString();
    EXPECT_EQ(Count(QStringLiteral("Journal")), journal);
    // Switching the whole tab stops at the first refusal.
    Messages.clear();
    // The same answer as for the single tile, so the tab fails for the refused write and not for a
    // missing reason.
    Loc->LocationMenu()->AskReason = m->AskReason;
    EXPECT_NO_THROW(Loc->LocationMenu()->AllOff());
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(Count(QStringLiteral("Journal")), journal);
}

TEST_P(TileMenus, LocationMenuNeedsALoginAndTheTabsRights)
{
    // Nobody logged in: no menu.
    FDm->ActualUser = TLoginUser{};
    Loc->LocationMenu()->BackgroundMouseUp(Qt::RightButton, QPoint(100, 100));
    EXPECT_FALSE(Loc->LocationMenu()->isVisible());
    EXPECT_TRUE(Prompts.empty());

    // The operator may switch objects but holds only the first two locations:
    // switching the third tab off is refused and changes nothing.
    FDm->SelectUsers(-1, true);
    FDm->RunLoginDialog = [this](bool, bool& permanent) {
        // The login dialog is replaced by a direct check of the operator's login, and its result
        // is the dialog's result.
        permanent = true;
        return FDm->VerifyLogin(QStringLiteral("obsluha"));
    };
    FDm->aLoginUserExecute();
    // Without a user the refusal below would come from the missing login and would prove nothing
    // about the rights to the tab.
    ASSERT_FALSE(FDm->ActualUser.UserID.isNull());
    TGrLocation* third = FView->FgrLocation().at(2);
    // On an empty tab there would be nothing to switch off, and the test would pass for the wrong
    // reason.
    ASSERT_FALSE(third->GrObjects().empty());
    bool asked = false;
    // The assignment also serves as the return value, so the reason counts as confirmed once it is
    // asked for. A missing check of the rights would then really switch the objects off.
    third->LocationMenu()->AskReason = [&asked](RSwitchOff&) { return asked = true; };
    third->LocationMenu()->AllOff();
    // The rights are checked before the user is asked for a reason.
    EXPECT_FALSE(asked);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Object WHERE state <> 1")).toInt(), 0);
    // On a tab of his, all objects go off with the one reason.
    Loc->LocationMenu()->AskReason = [](RSwitchOff& r) {
        r.Reason = sorMaintenance;
        return true;
    };
    Loc->LocationMenu()->AllOff();
    // No object was off before this call, as the count above shows, so the rows in state 4 come
    // from this tab alone and must equal its number of tiles.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Object WHERE state = 4")).toInt(), int(Loc->GrObjects().size()))
        << Messages.join(u'|').toStdString();

    // Creating hardware from the dialog needs the right to create objects.
    bool opened = false;
    // The operator is still logged in; the flag would show that the dialog was opened in spite of
    // his rights.
    Loc->LocationMenu()->RunNewObjectDialog = [&opened](TGrLocation*) { opened = true; };
    Loc->LocationMenu()->OpenNewObjectDialog();
    EXPECT_FALSE(opened);
}

TEST_P(TileMenus, PlainObjectGetsTheNextPlaceAndATile)
{
    const size_t tiles = Loc->GrObjects().size();
    // The reply to the prompt for the serial number. std::nullopt, used further down, stands for a
    // cancelled prompt.
    Answers = {QStringLiteral("700901")};
    Loc->LocationMenu()->CreatePlainObject();
    ASSERT_EQ(Loc->GrObjects().size(), tiles + 1);
    // The new tile is appended, so it is the last one of the tab.
    TqorObject* o = Loc->GrObjects().back()->qorObject();
    EXPECT_EQ(o->FieldStr(QStringLiteral("object_sn")), QStringLiteral("700901"));
    EXPECT_EQ(o->Position().Width(), 145);
    EXPECT_EQ(o->Position().Height(), 145);
    EXPECT_EQ(o->GetQORState(), 1);
    // The object must also be placed on this very tab on the server, and exactly once.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM LocationObject WHERE object_sn = '700901' AND location_id = :l"),
                          {{QStringLiteral("l"), Loc->Location()->LocationId()}})
                  .toInt(),
              1);
    // A cancelled serial creates nothing and says so.
    Answers = {std::nullopt};
    Loc->LocationMenu()->CreatePlainObject();
    // Still one more than at the start: the tile of the first creation, and none from the
    // cancelled one.
    EXPECT_EQ(Loc->GrObjects().size(), tiles + 1);
    EXPECT_EQ(Notices, QStringList{QString::fromUtf8(" Objekt nebude vytvořen")});
}

TEST_P(TileMenus, ReasonDialogListsTheCustomersReasonsFirst)
{
    // The settings have to be there before the dialog is constructed below, as nothing fills its
    // list afterwards. The second one holds only spaces and must not become an entry.
    FActual->Settings.insert(QStringLiteral("ooffreason_1"), QStringLiteral("Stěhování"));
    FActual->Settings.insert(QStringLiteral("ooffreason_3"), QStringLiteral("Revize"));
    FActual->Settings.insert(QStringLiteral("ooffreason_2"), QStringLiteral("   "));
    TfrmObjectState dlg;
    QComboBox* box = dlg.findChild<QComboBox*>(QStringLiteral("cxComboBox1"));
    ASSERT_NE(box, nullptr);
    // Two reasons of the customer plus six built-in ones. The blank second reason leaves no gap,
    // so number 3 moves up to index 1 and the built-in ones start at index 2.
    ASSERT_EQ(box->count(), 8);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Stěhování"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Revize"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("Manipulace s termolabilním materiálem"));
    EXPECT_TRUE(dlg.rbMaintenance->isChecked());
    // Nothing has been clicked, so this is the choice of a user who confirms the dialog as it
    // opens.
    EXPECT_EQ(dlg.Choice().Reason, sorMaintenance);
}

// Every test of the suite runs once per engine; the parameter is false for SQLite and true for
// PostgreSQL, and the test names show the engine.
INSTANTIATE_TEST_SUITE_P(Engines, TileMenus, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
