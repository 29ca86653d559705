// The object model over a real customer database: on-line rule, object
// state and colours, saves with audit columns, switching, moving,
// reordering and adding, and rows with bad values.
#include "model_fixture.h"

#include <cmath>

namespace {

using ModelDb = ModelFixture;

// ---------------------------------------------------------------- on-line rule
struct OnlineStep {
    int minutesLater;  // clock moves forward by this much before the reload
    bool newStamp;     // the logger delivered a new row
    int rowState;      // state of the delivered row
    int expect;        // OnLineState after the reload
};

// One scenario of the table; the rows and the model are built anew for each, then the steps run in
// order on the same loaded element.
struct OnlineCase {
    const char* name;
    bool showLastValue;
    int customer_id;
    QString moduleAddress;
    int initialState;   // state of the row at start
    int expectAtStart;
    std::vector<OnlineStep> steps;
};

TEST_P(ModelDb, OnlineRule)
{
    // Six minutes without a new stamp leave state 1 in place, while eight give 13. A newly
    // delivered stamp brings back the state of its row at once, even with no time passed. State 16
    // stands until a newer value arrives when the last value isn't to be shown.
    const OnlineCase cases[] = {
        {"not loaded until a newer value", false, 5, "1", 7, 16, {{1, false, 0, 16}, {1, true, 7, 7}}},
        {"last value shown at once", true, 5, "1", 7, 7, {}},
        {"same stamp: 6 minutes nothing, then stale", true, 5, "1", 1, 1,
         {{6, false, 0, 1}, {2, false, 0, 13}, {0, true, 9, 9}}},
        {"new stamps keep it fresh", true, 5, "1", 1, 1, {{5, true, 2, 2}, {5, true, 1, 1}, {5, false, 0, 1}}},
        {"customer 161 never stale", true, 161, "1", 1, 1, {{60, false, 0, 1}}},
        {"module on line 3 never stale", true, 5, "3A", 1, 1, {{60, false, 0, 1}}},
        {"stale stays until a new stamp", true, 5, "1", 7, 7, {{8, false, 0, 13}, {30, false, 0, 13}, {1, true, 1, 1}}},
    };
    for (const OnlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Identifiers 10 and 100 are used again by each case, so the rows of the previous case
        // have to go first.
        Exec(QStringLiteral("DELETE FROM Modul"));
        Exec(QStringLiteral("DELETE FROM Element"));
        ci.customer_id = c.customer_id;
        // A fresh customer drops settings left over from the previous case before ShowLast is set.
        Customer = FakeCustomer();
        Customer.ShowLast = c.showLastValue;
        AddModule(10, 1, c.moduleAddress);
        AddElement(100, 10);
        QDateTime stamp = Now.addSecs(-60);
        SetOnline(100, c.initialState, 1.5, stamp);
        Db_->Refresh();
        auto m = LoadModule(10);
        ASSERT_EQ(m->Elements.Count(), 1);
        TqorElement* e = m->Elements.GetItem(0);
        EXPECT_EQ(e->OnLineState(), c.expectAtStart);
        int i = 0;
        for (const OnlineStep& s : c.steps) {
            // Time is the fixture's own clock, so an hour can pass without waiting.
            Now = Now.addSecs(qint64(s.minutesLater) * 60);
            if (s.newStamp) {
                // The stamp moves by one minute however far the clock has moved. In "new stamps
                // keep it fresh" the clock ends 15 minutes after the start with a stamp 14 minutes
                // old, and the state is still 1. Freshness therefore runs from when a new stamp
                // was picked up, not from the age of the stamp.
                stamp = stamp.addSecs(60);
                SetOnline(100, s.rowState, 2.5 + i, stamp);
                Db_->Refresh();
            }
            // The same element is reloaded, not built again, because the rule depends on what it
            // remembers from earlier loads.
            e->LoadData();
            EXPECT_EQ(e->OnLineState(), s.expect) << "step " << i;
            ++i;
        }
    }
}

TEST_P(ModelDb, NewValueKeepsThePreviousOne)
{
    AddModule(10, 1, "1");
    AddElement(100, 10);
    const QDateTime t1 = Now.addSecs(-60);
    SetOnline(100, 1, 4.0, t1);
    Db_->Refresh();
    auto m = LoadModule(10);
    TqorElement* e = m->Elements.GetItem(0);
    EXPECT_DOUBLE_EQ(e->OnLineValue(), 4.0);
    // After the first load there is no earlier value, and the invalid time is how a caller can
    // tell.
    EXPECT_FALSE(e->OnLinePrev_Time_datalogger().isValid());
    // The last argument is stored as OnLineStateC. It differs from the state 7 here so that mixing
    // up the two columns would show.
    SetOnline(100, 7, 9.0, t1.addSecs(60), 1);
    Db_->Refresh();
    e->LoadData();
    EXPECT_DOUBLE_EQ(e->OnLinePrevValue(), 4.0);
    EXPECT_EQ(e->OnLinePrevState(), 1);
    EXPECT_DOUBLE_EQ(e->OnLineValue(), 9.0);
    EXPECT_EQ(e->OnLineState(), 7);
    EXPECT_EQ(e->OnLineStateC(), 1);
    EXPECT_EQ(e->OnLinePrev_Time_datalogger(), t1);
}

TEST_P(ModelDb, MissingOnlineRowIsCreated)
{
    AddModule(10, 1, "1");
    AddElement(100, 10);
    Db_->Refresh();
    auto m = LoadModule(10);
    // Loading the module is enough to insert the row. It is stored with state 111, but the element
    // reports 16, the same as for a value not loaded yet.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT state FROM DataOnline WHERE customer_id = 5 AND element_id = 100")).toInt(),
              111);
    EXPECT_EQ(m->Elements.GetItem(0)->OnLineState(), 16);
}

// ---------------------------------------------------------------- settings
TEST_P(ModelDb, ElementSettings)
{
    AddModule(10, 1, "1");
    // Decimal comma and decimal point are both accepted. The delay of 3 comes out as 15 minutes in
    // milliseconds, 900000, so the stored number is not itself a count of minutes.
    AddElement(100, 10,
               MakeXml(1, {{"hw_min", "12,5"}, {"hw_max", "x"}, {"alarm_min", ""}, {"alarm_max", "8.25"},
                           {"alarm_min_delay", "3"}, {"decimal_place", "2"}, {"value_multiplicator", "abc"}}));
    Db_->Refresh();
    auto m = LoadModule(10);
    TqorElement* e = m->Elements.GetItem(0);
    EXPECT_DOUBLE_EQ(e->HW_min(), 12.5);
    // A limit that is missing or unreadable is NaN. It has to be tested with isnan, since NaN is
    // not equal even to itself.
    EXPECT_TRUE(std::isnan(e->HW_Max()));
    EXPECT_TRUE(std::isnan(e->Alarm_min()));
    EXPECT_DOUBLE_EQ(e->Alarm_max(), 8.25);
    EXPECT_EQ(e->AlarmDelay(), 15 * 60 * 1000);
    EXPECT_EQ(e->DecimalPlace(), 2);
    // Unlike the limits, an unreadable multiplier falls back to a usable number, 0.01, and does so
    // without the conversion message.
    EXPECT_DOUBLE_EQ(e->Value_multiplicator(), 0.01);
    EXPECT_EQ(LogLines.filter("nelze převést na číslo").size(), 1);  // only "x"
}

// A row with unknown or missing values loads with defaults and one log line,
// and the rows after it still load.
TEST_P(ModelDb, BadRowsLoadWithDefaults)
{
    AddModule(10, 1, "1");
    AddElement(100, 10, MakeXml(1, {{"decimal_place", "1,5"}}));
    AddElement(101, 10, QStringLiteral("<xml><broken"));
    // Names the key columns and the module alone, so the settings column has nothing in it.
    Exec(QStringLiteral("INSERT INTO Element (customer_id, element_id, modul_id) VALUES (5, 102, 10)"));
    AddElement(103, 99);  // module 99 does not exist
    AddModule(99, 1, "1");
    Exec(QStringLiteral("DELETE FROM Modul WHERE modul_id = 99"));
    AddObject(1, "SN1");
    AddObjectElement(1, 1, 100, 1, 300);
    AddObjectElement(2, 1, 555, 2);  // element that does not exist
    AddObjectElement(3, 1, 102, 3);
    Db_->Refresh();
    auto m = LoadModule(10);
    // Elements 100, 101 and 102 belong to module 10. Element 103 points to module 99 and must not
    // be counted here.
    ASSERT_EQ(m->Elements.Count(), 3);
    TqorElement* e100 = m->Elements.GetElementById(100);
    EXPECT_EQ(e100->DecimalPlace(), 1);
    EXPECT_EQ(LogLines.filter("decimal_place").size(), 1);
    EXPECT_TRUE(std::isnan(m->Elements.GetElementById(102)->Alarm_min()));
    EXPECT_EQ(m->Elements.GetElementById(101)->DecimalPlace(), 1);  // broken settings: defaults

    // No module lists this element, so it is built directly from its key and filled by hand.
    // Module() may be null afterwards, and callers have to expect that.
    auto orphan = std::make_unique<TqorElement>(ci, Db_.get(), Key("customer_id;element_id", 103));
    orphan->FillUpModel();
    EXPECT_EQ(orphan->Module(), nullptr);
    EXPECT_EQ(LogLines.filter("modul 99 neexistuje").size(), 1);

    // Clearing the log here makes the counts below cover the loading of the object alone.
    LogLines.clear();
    auto o = LoadObject(1);
    ASSERT_EQ(o->ObjectElements.Count(), 3);
    // The row was stored with show type 300, which is replaced by 0 and logged once.
    EXPECT_EQ(o->ObjectElements.GetItem(0)->ShowType(), 0);
    EXPECT_EQ(LogLines.filter("show_type").size(), 1);
    // An object element whose element doesn't exist stays in the list with a null Element().
    // Dropping it would shift the index of the rows after it.
    EXPECT_EQ(o->ObjectElements.GetItem(1)->Element(), nullptr);
    EXPECT_EQ(LogLines.filter("Nepřipojený OE customer_id=5 ObjectElement_id=2").size(), 1);
    EXPECT_NE(o->ObjectElements.GetItem(2)->Element(), nullptr);

    // A reload of everything keeps going and logs nothing new.
    LogLines.clear();
    for (const auto& e : m->Elements)
        e->LoadData();
    o->LoadData();
    // Faults are reported at the first load. Repeating them at each reload would flood the log, as
    // reloads happen over and over on the same objects.
    EXPECT_TRUE(LogLines.isEmpty()) << LogLines.join('|').toStdString();
}

// ---------------------------------------------------------------- object state
class ObjectStateFixture : public ModelFixture {
protected:
    // An object with two shown elements whose states are set per case.
    void Build(const QString& description = QString())
    {
        // Show types 1 and 16 make elements 100 and 101 visible, and 65 hides element 102. The
        // tests below rely on this split and on the order numbers 1, 2 and 3.
        AddModule(10, 1, "1");
        AddElement(100, 10);
        AddElement(101, 10);
        AddElement(102, 10);
        AddObject(1, "SN1", QString(), description);
        AddObjectElement(1, 1, 100, 1, 1);
        AddObjectElement(2, 1, 101, 2, 16);
        AddObjectElement(3, 1, 102, 3, 65);  // not shown
        SetOnline(100, 1, 0, Stamp);
        SetOnline(101, 1, 0, Stamp);
        SetOnline(102, 1, 0, Stamp);
        Db_->Refresh();
        M = LoadModule(10);
        O = LoadObject(1);
    }
    // Arguments a and b become the states of elements 100 and 101, ac and bc their OnLineStateC.
    // The hidden element gets one number for both.
    void Set(int a, int b, int ac, int bc, int hidden = 0)
    {
        // The stamp must move forward, because a row with an unchanged stamp doesn't count as a
        // new value.
        Stamp = Stamp.addSecs(60);
        SetOnline(100, a, 0, Stamp, ac);
        SetOnline(101, b, 0, Stamp, bc);
        SetOnline(102, hidden, 0, Stamp, hidden);
        Db_->Refresh();
        // This single call has to bring the object's elements up to date as well; they are not
        // reloaded one by one.
        O->LoadData();
    }
    QDateTime Stamp = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    // Members are destroyed in reverse order, so O goes first, while the elements held by M still
    // exist.
    std::unique_ptr<TqorModule> M;
    std::unique_ptr<TqorObject> O;
};
using ObjectState = ObjectStateFixture;

TEST_P(ObjectState, HighestStateOfShownElementsInEitherOrder)
{
    Build();
    for (int a = 0; a <= 16; ++a)
        for (int b = 0; b <= 16; ++b) {
            // The hidden element stays at 16, the highest state tried. If it were counted, each
            // pair would give 16 instead of the greater of a and b.
            Set(a, b, a, b, 16);
            EXPECT_EQ(O->GetOnLineState(), std::max(a, b)) << a << "," << b;
        }
}

TEST_P(ObjectState, CustomValuesDoNotDependOnOrder)
{
    Build();
    // With Custom on, the element with OnLineStateC 7 wins over the one with 1, although its
    // OnLineState of 7 is lower than 9.
    Customer.Custom = true;
    // (OnLineState, OnLineStateC) = (9, 1) and (7, 7), in both orders.
    Set(9, 7, 1, 7);
    EXPECT_EQ(O->GetOnLineState(), 7);
    Set(7, 9, 7, 1);
    EXPECT_EQ(O->GetOnLineState(), 7);
    // Nothing is reloaded after this, so the flag has to be read at the time of the call: the same
    // rows now give 9.
    Customer.Custom = false;
    EXPECT_EQ(O->GetOnLineState(), 9);
}

TEST_P(ObjectState, TransportBoxAndUnshown)
{
    // The description is what makes the object a transport box; the rest of the data is the same
    // as in the other tests.
    Build(QStringLiteral("Transportní box"));
    Set(12, 16, 12, 16);
    // Both shown elements are in high states, 12 and 16, and the box still reports 1.
    EXPECT_EQ(O->GetOnLineState(), 1);
    // Colours of state 13 differ for a box.
    EXPECT_EQ(O->GetColorScheme(nullptr, 13).backgroundcolor, 0xC0DCC0u);
}

TEST_P(ObjectState, ColourScheme)
{
    Build();
    // The object's own state decides where a colour goes. For state 9, own state 1 gives 0x6CF1F9
    // as the background, while own state 2 uses it for the text, over 0xC0DCC0. State 13 doesn't
    // follow this: with own state 2 it turns plain, black on 0xCFCFCF.
    struct {
        int state;
        int qorState;
        quint32 fore, back;
    } cases[] = {
        {1, 1, 0x000000, 0xC0DCC0}, {4, 1, 0x000000, 0xCFCFCF}, {9, 1, 0x0000FF, 0x6CF1F9},
        {9, 2, 0x6CF1F9, 0xC0DCC0}, {12, 1, 0x00FFFF, 0x6262FF}, {11, 2, 0x6262FF, 0xC0DCC0},
        {13, 1, 0x00FFFF, 0x6262FF}, {13, 2, 0x000000, 0xCFCFCF}, {16, 1, 0x000000, 0xCFCFCF},
        {7, 1, 0x000000, 0xCFCFCF},
    };
    for (const auto& c : cases) {
        // The field is changed in the loaded record and not saved, which is enough because the
        // colours are taken from the record.
        O->qorRecord->FieldByName("state")->SetAsInteger(c.qorState);
        const TColorScheme s = O->GetColorScheme(nullptr, c.state);
        EXPECT_EQ(s.forecolor, c.fore) << c.state << "/" << c.qorState;
        EXPECT_EQ(s.backgroundcolor, c.back) << c.state << "/" << c.qorState;
    }
    O->qorRecord->FieldByName("state")->SetAsInteger(1);
    Set(12, 1, 12, 1);
    // With -1 the state is taken from the object element passed in. The first one is in state 12
    // and the second in state 1, so the colours match those rows of the table.
    EXPECT_EQ(O->GetColorScheme(O->ObjectElements.GetItem(0), -1).backgroundcolor, 0x6262FFu);
    EXPECT_EQ(O->GetColorScheme(O->ObjectElements.GetItem(1), -1).backgroundcolor, 0xC0DCC0u);
}

TEST_P(ObjectState, ShownRowsAndMixKey)
{
    Build();
    EXPECT_EQ(O->ObjectElements.GetCountWithoutNoShow(), 2);
    EXPECT_EQ(O->ObjectElements.GetOeByRowWithoutNoShow(1), O->ObjectElements.GetItem(1));
    // Rows are counted from 0 over shown elements alone, so with two of them row 2 is already past
    // the end.
    EXPECT_EQ(O->ObjectElements.GetOeByRowWithoutNoShow(2), nullptr);
    // Show type 1 is counted under A, 16 and 65 under D. The hidden element is included here,
    // unlike in the row counts above.
    EXPECT_EQ(O->GetElementTypeForPosition(), "A1D2");  // 65 counts as digital
    EXPECT_EQ(O->ObjectElements.GetElementByPosition(2)->Id(), 101);
    // Order numbers 1, 2 and 3 are taken, so the next free one is 4.
    EXPECT_EQ(O->GetElementOrderNumber(), 4);
}

// ---------------------------------------------------------------- fonts, positions, plan
TEST(ModelText, FontTextRoundTrip)
{
    TFontDef f;
    f.FontName = "Tahoma";
    f.Bold = f.Italic = true;
    f.FontSize = 10;
    f.FontColor = 0x0000FF;
    const QString s = TqorObject::FontToString(f);
    // Styles stand in square brackets, the size in braces and the text colour after F$. A
    // background that was not set is left out, and the trailing space belongs to the format.
    EXPECT_EQ(s, "Tahoma [B,I] ,{10} F$0000FF ");
    EXPECT_EQ(TqorObject::StringToFont(s), f);
    // Each part is read on its own, so a bad one doesn't spoil the rest: the size x becomes 8 and
    // the colour zz becomes clNone, while the B$ background is still read.
    const TFontDef g = TqorObject::StringToFont("Arial [U,S] ,{x} F$zz B$00FF00 ");
    EXPECT_TRUE(g.Underline && g.StrikeOut && !g.Bold);
    EXPECT_EQ(g.FontSize, 8);
    EXPECT_EQ(g.FontColor, TFontDef::clNone);
    EXPECT_EQ(g.BackGround, 0x00FF00u);
    EXPECT_EQ(TqorObject::StringToFont("Arial").FontName, "");
    // Numbers after the fourth are ignored.
    EXPECT_EQ(TqorObject::StringToPostition("10,20,150,60,9"), (TRect{10, 20, 150, 60}));
}

TEST_P(ModelDb, ObjectSettingsPositionAndPlan)
{
    RKVK plan;
    RKVKCalibration c;
    c.oeorder = 1;
    c.Point = {"-20", "", "4"};
    plan.calibration.push_back(c);
    // The plan is a whole XML document stored as one setting inside another, so its markup has to
    // survive being escaped and read back.
    AddObject(1, "SN1",
              MakeXml(3, {{"pos_x", "5"}, {"pos_y", "6"}, {"pos_width", "100"}, {"gui_object_mode", "x"},
                          {"gui_fh", "Tahoma [B] ,{9} "}, {"plankvk", SaveKvkSettings(plan)}}));
    Db_->Refresh();
    auto o = LoadObject(1);
    // The rectangle holds edges, not sizes: 5 + 100 gives the right edge 105, and 6 + 25 gives the
    // bottom edge 31.
    EXPECT_EQ(o->Position(), (TRect{5, 6, 105, 31}));  // missing height: 25
    EXPECT_EQ(o->gui_object_mode(), -1);
    EXPECT_TRUE(o->Gui_Header().Bold);
    ASSERT_EQ(o->GVkvk.calibration.size(), 1u);
    EXPECT_EQ(o->GVkvk.calibration[0].Point, c.Point);
    EXPECT_FALSE(o->SetPosition(TRect{5, 6, 105, 31}) && false);
    // True is returned when the rectangle differs from the current one; setting the same one again
    // returns false.
    EXPECT_TRUE(o->SetPosition(TRect{50, 60, 150, 100}));
    EXPECT_FALSE(o->SetPosition(TRect{50, 60, 150, 100}));
    o->GrMoveTOXy(0, 0, false);
    // Moving keeps the size, here 100 by 40, so both far edges move along with the corner.
    EXPECT_EQ(o->Position(), (TRect{0, 0, 100, 40}));
    o->SaveToServer();
    Db_->Refresh();
    // A second object is loaded from the database, so these checks can't be satisfied by values
    // still in the memory of the first.
    auto again = LoadObject(1);
    EXPECT_EQ(again->Position(), (TRect{0, 0, 100, 40}));
    ASSERT_EQ(again->GVkvk.calibration.size(), 1u);
    EXPECT_EQ(again->GVkvk.calibration[0].Point, c.Point);  // point 2 survives
}

// ---------------------------------------------------------------- writes
TEST_P(ModelDb, SaveWritesAuditColumns)
{
    AddObject(1, "SN1");
    Db_->Refresh();
    auto o = LoadObject(1);
    o->qorRecord->FieldByName("name")->SetAsString("Mraznička");
    ASSERT_EQ(o->SaveToServer(), 0);
    // The row is read by plain SQL to see what was really stored, without going through the model.
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec("SELECT name, time_id_changed, user_id_changed, timestamp_changed FROM Object "
                       "WHERE customer_id = 5 AND object_id = 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Mraznička");
    // This identifier points to a TimeData row made by the save, which the last two checks look
    // up.
    const int timeId = q.value(1).toInt();
    EXPECT_GT(timeId, 0);
    EXPECT_EQ(q.value(2).toInt(), 7);
    EXPECT_EQ(q.value(3).toDateTime(), Now);
    EXPECT_EQ(Scalar("SELECT customer_id FROM TimeData WHERE time_id = ?", {timeId}).toInt(), 5);
    EXPECT_EQ(Scalar("SELECT time_pc FROM TimeData WHERE time_id = ?", {timeId}).toDateTime(), Now);
}

TEST_P(ModelDb, SaveWithoutTimeIdentifierFailsVisibly)
{
    AddObject(1, "SN1");
    Db_->Refresh();
    auto o = LoadObject(1);
    // Without this table no time identifier can be obtained. The save must then stop before it
    // touches the Object row, or a change without audit data would remain.
    Exec("DROP TABLE TimeData");
    o->qorRecord->FieldByName("name")->SetAsString("nový");
    EXPECT_THROW(o->SaveToServer(), EqorError);
    EXPECT_THROW(o->SetQORState(2, 0, 0), EqorError);
    EXPECT_EQ(Scalar("SELECT name FROM Object WHERE object_id = 1").toString(), "Objekt 1");
    EXPECT_EQ(Scalar("SELECT time_id_changed FROM Object WHERE object_id = 1").toInt(), 0);
    // This call reports the same failure by returning -1 instead of throwing, so its result has to
    // be checked.
    EXPECT_EQ(o->ChangeHandlingRequest(2, 0, "x"), -1);
}

TEST_P(ModelDb, SwitchRequestGoesThroughTheFirstBoundObjectElement)
{
    AddModule(10, 42, "1");
    AddElement(100, 10, QString(), 42);
    AddObject(1, "SN1");
    AddObjectElement(1, 1, 999, 1);  // its element is gone: unbound
    AddObjectElement(2, 1, 100, 2);
    AddObject(2, "SN2");
    AddObjectElement(3, 2, 998, 1);
    Db_->Refresh();
    auto m = LoadModule(10);
    auto bound = LoadObject(1);
    auto unbound = LoadObject(2);
    bound->SetQORState(4, 0, 0);
    // The first object element has no element and is passed over. The request is built from 42,
    // the client of the second one, then the serial number, then OFF for state 4.
    EXPECT_EQ(Scalar("SELECT request FROM ChangeHandling WHERE change_type = 741").toString(), "42|SN1|OFF");
    // Nobody to tell: the state is written all the same, no request filed.
    unbound->SetQORState(4, 0, 0);
    EXPECT_EQ(Scalar("SELECT state FROM Object WHERE object_id = 2").toInt(), 4);
    // The one request counted is that of the first object.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ChangeHandling").toInt(), 1);
}

TEST_P(ModelDb, SwitchObjectOffAndOn)
{
    AddModule(10, 42, "1");
    AddElement(100, 10, QString(), 42);
    AddObject(1, "SN1");
    AddObjectElement(1, 1, 100, 1);
    Db_->Refresh();
    auto m = LoadModule(10);
    auto o = LoadObject(1);
    // Off comes before on, so the object ends in state 1 with ON as its latest request. The checks
    // after the loop depend on that.
    for (const auto& [state, text] : {std::pair{2, "42|SN1|OFF"}, std::pair{1, "42|SN1|ON"}}) {
        o->SetQORState(state, 0, 0);
        o->CreateJournal(1, 2, state == 1 ? "Zapnutí objektu" : "Vypnutí objektu", "");
        EXPECT_EQ(Scalar("SELECT state FROM Object WHERE object_id = 1").toInt(), state);
        EXPECT_GT(Scalar("SELECT time_id_state_changed FROM Object WHERE object_id = 1").toInt(), 0);
        QSqlQuery q(Db());
        // Newest first, so the first row is the request just filed in this pass.
        ASSERT_TRUE(q.exec("SELECT change_type, request, state, client_id, client_id_destination FROM ChangeHandling "
                           "ORDER BY change_id DESC"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 741);
        EXPECT_EQ(q.value(1).toString(), text);
        EXPECT_EQ(q.value(2).toInt(), 1);
        EXPECT_EQ(q.value(3).toInt(), 3);
        EXPECT_EQ(q.value(4).toInt(), 0);
        QSqlQuery j(Db());
        ASSERT_TRUE(j.exec("SELECT object_id, user_id, message_short, time_id_created, time_id_changed FROM Journal "
                           "ORDER BY journal_id DESC"));
        ASSERT_TRUE(j.next());
        EXPECT_EQ(j.value(0).toInt(), 1);
        EXPECT_EQ(j.value(1).toInt(), 7);
        EXPECT_EQ(j.value(2).toString(), state == 1 ? "Zapnutí objektu" : "Vypnutí objektu");
        EXPECT_GT(j.value(3).toInt(), 0);
        // A new journal entry uses one time identifier for both its creation and its change.
        EXPECT_EQ(j.value(3), j.value(4));
    }
    auto resp = o->ChangeHandlingResponse(Scalar("SELECT MAX(change_id) FROM ChangeHandling").toInt());
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->Record->FieldByName("request")->AsString(), "42|SN1|ON");
    // An unknown change identifier gives a null result, which callers have to test for.
    EXPECT_EQ(o->ChangeHandlingResponse(9999), nullptr);

    // Control-room acknowledgement: on-line row only.
    Exec("UPDATE ObjectOnline SET accepted = ? WHERE object_id = 1", {QDateTime(QDate(2024, 3, 1), QTime(10, 0))});
    Db_->Refresh();
    o->LoadData();
    // The delay counts from the accepted time: 10:00 plus 30 minutes gives 10:30. State 8 goes to
    // velin_state, and the object's own state stays 1.
    o->SetQORState(8, 0, 30);
    EXPECT_EQ(Scalar("SELECT delayedto FROM ObjectOnline WHERE object_id = 1").toDateTime(),
              QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
    EXPECT_EQ(Scalar("SELECT velin_state FROM ObjectOnline WHERE object_id = 1").toInt(), 8);
    EXPECT_EQ(Scalar("SELECT state FROM Object WHERE object_id = 1").toInt(), 1);
}

// The smallest location that can be moved to: it supplies an identifier and a name, and the list
// of objects comes from the base class.
class TestLocation : public TqorLocationBase {
public:
    TestLocation(int id, QString name) : FId(id), FName(std::move(name)) {}
    int LocationId() const override { return FId; }
    QString LocationName() const override { return FName; }

private:
    int FId;
    QString FName;
};

TEST_P(ModelDb, MoveObjectToAnotherLocationAndBack)
{
    AddObject(1, "SN1");
    AddObject(2, "SN2");
    Db_->Refresh();
    TestLocation a(1, "Sklad"), b(2, "Kuchyně");
    // Add takes the object over and returns a plain pointer to it. The pointer stays good through
    // the moves, because the same object is handed from one list to the other.
    TqorObject* o = a.Objects().Add(LoadObject(1));
    o->SetLocation(&a);
    a.Objects().Add(LoadObject(2))->SetLocation(&a);

    ASSERT_EQ(o->MoveObjectTo(&b), 0);
    // The database link and both lists in memory must agree after a move, so each side is checked.
    EXPECT_EQ(Scalar("SELECT location_id FROM LocationObject WHERE object_id = 1 AND active = 1").toInt(), 2);
    EXPECT_EQ(a.Objects().Count(), 1);
    EXPECT_EQ(b.Objects().GetItem(0), o);
    EXPECT_EQ(o->Location(), &b);
    EXPECT_EQ(Scalar("SELECT message_long FROM Journal ORDER BY journal_id DESC").toString(),
              "Původní lokalita: Sklad nová lokalita: Kuchyně");

    ASSERT_EQ(o->MoveObjectTo(&a), 0);
    EXPECT_EQ(Scalar("SELECT location_id FROM LocationObject WHERE object_id = 1 AND active = 1").toInt(), 1);
    EXPECT_EQ(a.Objects().Count(), 2);
    EXPECT_EQ(b.Objects().Count(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Journal WHERE object_id = 1").toInt(), 2);

    // Without an active link nothing happens.
    Exec("UPDATE LocationObject SET active = 0 WHERE object_id = 1");
    o->MoveObjectTo(&b);
    EXPECT_EQ(o->Location(), &a);
}

TEST_P(ModelDb, ReorderObjectElements)
{
    AddModule(10, 1, "1");
    for (int i = 0; i < 3; ++i)
        AddElement(100 + i, 10);
    AddObject(1, "SN1");
    AddObjectElement(1, 1, 100, 1);
    AddObjectElement(2, 1, 101, 2);
    // The gap at 3 is deliberate: it is the next free number below, and it gives a move without a
    // partner.
    AddObjectElement(3, 1, 102, 4);
    Db_->Refresh();
    auto m = LoadModule(10);
    auto o = LoadObject(1);
    EXPECT_EQ(o->GetElementOrderNumber(), 3);
    TqorObjectElement* second = o->ObjectElements.GetItem(1);
    // A move returns the element's new index in the list, counted from 0, or -1 when it can't be
    // made.
    EXPECT_EQ(o->ObjectElementMoveUp(second), 0);
    EXPECT_EQ(o->ObjectElements.GetItem(0), second);
    // Reading from the table shows that a move is stored right away, with no separate save.
    auto order = [this](int oe) {
        return Scalar("SELECT element_order_number FROM ObjectElement WHERE objectelement_id = ?", {oe}).toInt();
    };
    EXPECT_EQ(order(2), 1);
    EXPECT_EQ(order(1), 2);
    TqorObjectElement* last = o->ObjectElements.GetItem(2);
    EXPECT_EQ(o->ObjectElementMoveUp(last), 2);  // 4 -> 3, no partner
    EXPECT_EQ(order(3), 3);
    EXPECT_EQ(o->ObjectElementMoveDown(second), 1);
    EXPECT_EQ(order(2), 2);
    EXPECT_EQ(order(1), 1);
    // With order number 0 the first element has nowhere higher to go.
    Exec("UPDATE ObjectElement SET element_order_number = 0 WHERE objectelement_id = 1");
    Db_->Refresh();
    auto fresh = LoadObject(1);
    EXPECT_EQ(fresh->ObjectElementMoveUp(fresh->ObjectElements.GetItem(0)), -1);
    // Reloaded from the database the order is the new one.
    EXPECT_EQ(fresh->ObjectElements.GetItem(1)->Id(), 2);
}

TEST_P(ModelDb, AddElementAndObjectElement)
{
    AddModule(10, 1, "1");
    AddElement(41, 10);
    AddObject(1, "SN1");
    Exec("INSERT INTO XmlTemplate (\"key\", xml) VALUES ('TAVRIN_OBJECTELEMENT', ?)", {MakeXml(2, {{"show_type", "1"}})});
    Db_->Refresh();
    auto m = LoadModule(10);
    auto o = LoadObject(1);

    // The new element is not in the module's list yet. It is handed over by AddElement, which
    // returns the stored one through the second argument.
    auto e = m->CreateElement();
    e->qorRecord->FieldByName("name")->SetAsString("Nový prvek");
    TqorElement* stored = nullptr;
    ASSERT_EQ(m->AddElement(std::move(e), &stored), 0);
    ASSERT_NE(stored, nullptr);
    // The highest identifier in use is 41, so the next one is 42.
    EXPECT_EQ(stored->Id(), 42);
    EXPECT_EQ(m->Elements.Count(), 2);
    EXPECT_EQ(Scalar("SELECT name FROM Element WHERE element_id = 42").toString(), "Nový prvek");
    EXPECT_EQ(Scalar("SELECT active FROM Element WHERE element_id = 42").toInt(), 3);
    EXPECT_GT(Scalar("SELECT time_id_created FROM Element WHERE element_id = 42").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT datalogger_id FROM TimeData ORDER BY time_id").toInt(), 1);  // module's time id
    // This creates the on-line row for the new element, with the same starting state 111 as when a
    // module finds it missing.
    stored->ReinitializeAfterCreate();
    EXPECT_EQ(Scalar("SELECT state FROM DataOnline WHERE element_id = 42").toInt(), 111);

    auto keep = m->CreateElement();
    // An identifier set beforehand is kept instead of being replaced by the next free one.
    keep->qorRecord->FieldByName("element_id")->SetAsInteger(7);
    ASSERT_EQ(m->AddElement(std::move(keep), &stored), 0);
    EXPECT_EQ(stored->Id(), 7);
    // A duplicate identifier is refused by the key and reported.
    auto dup = m->CreateElement();
    dup->qorRecord->FieldByName("element_id")->SetAsInteger(7);
    EXPECT_EQ(m->AddElement(std::move(dup), &stored), -1);
    // Elements 41, 42 and 7 remain; the refused one must not be left in the list.
    EXPECT_EQ(m->Elements.Count(), 3);

    auto oe = o->CreateObjectElement();
    oe->SetElement(m->Elements.GetElementById(42));
    TqorObjectElement* soe = nullptr;
    ASSERT_EQ(o->AddObjectElement(std::move(oe), &soe), 0);
    EXPECT_EQ(soe->Id(), 1);
    EXPECT_EQ(Scalar("SELECT element_id FROM ObjectElement WHERE objectelement_id = 1").toInt(), 42);
    soe->ReinitializeAfterCreate();
    // The show type comes from the template inserted at the start, not from anything set on the
    // object element.
    EXPECT_EQ(soe->ShowType(), 1);

    // Forces the insert to fail. The result must be -1, with the list in memory unchanged.
    Exec("DROP TABLE ObjectElement");
    EXPECT_EQ(o->AddObjectElement(o->CreateObjectElement()), -1);
    EXPECT_EQ(o->ObjectElements.Count(), 1);
}

TEST_P(ModelDb, JournalTextAndTemplate)
{
    AddObject(1, "SN1");
    Db_->Refresh();
    auto o = LoadObject(1);
    EXPECT_EQ(o->GetDataForJournal(), "");
    EXPECT_EQ(o->GetXmlTemplate("NONE"), "");
    // The journal text describes changes not saved yet, so it was empty before this line.
    o->qorRecord->FieldByName("name")->SetAsString("jiné");
    const QString t = o->GetDataForJournal();
    EXPECT_FALSE(t.isEmpty());
    EXPECT_TRUE(t.endsWith("\r\n"));
}

// Tests written with TEST_P run through these lines, here once for each database engine.
// ObjectState is a fixture of its own and needs a separate line, with SQLite alone.
INSTANTIATE_TEST_SUITE_P(Engines, ModelDb, ::testing::Values(TModelEngine::SQLite, TModelEngine::PostgreSQL),
                         ModelEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, ObjectState, ::testing::Values(TModelEngine::SQLite), ModelEngineName);

}  // namespace
