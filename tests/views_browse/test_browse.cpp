// The browse view over the demo installation on both engines: moves written
// to the server and made in the model, moves the server refuses, the filter
// and the calibration plan grid.
#include "core/model/u_kvk.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/browse/fr_browse2.h"
#include "views/openers/u_window_openers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Each test builds the installation, lays the frame over its customer and then drives the frame
// through its grids, buttons and handlers. Texts meant for the user are collected in Messages, so
// a test can demand that none or exactly one appeared. A move is checked in up to three places
// that must agree: the row on the server, the object and its location in the model, and the log
// memo. The bool parameter picks the engine, true for PostgreSQL and false for SQLite.
class Browse : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_browse"));
        // Without an installation Frame stays null. TearDown copes with that: resetting a null
        // pointer does nothing, and the trigger is dropped only when the installation is ready.
        if (!InstallationReady())
            return;
        Frame = std::make_unique<TfrBrowse2>();
        // Set before Initialize, so that whatever the frame reports from its first step on lands
        // in Messages.
        Frame->ShowPlain = [this](const QString& t) { Messages << t; };
        Frame->Initialize();
        Frame->SetCustomer(Customer());
    }
    void TearDown() override
    {
        // The frame works on the customer of the installation, so it has to go before the
        // installation does.
        Frame.reset();
        // IF EXISTS is needed because only tests that call RefuseMoves create the trigger; for the
        // others the statement must still succeed, as RawServer asserts it.
        if (InstallationReady() && GetParam())
            RawServer(QStringLiteral("DROP TRIGGER IF EXISTS refuse_move ON locationobject"));
        TearDownInstallation();
    }

    // Statements the parameter helper cannot take (triggers, functions).
    void RawServer(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(Customer()->DbMain()->ServerConnectionName(Ci())));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // The server refuses every update of the object's link row (all rows
    // when sn is empty).
    void RefuseMoves(const QString& sn)
    {
        // For 100002 the condition reads OLD.object_sn = '100002'. An empty sn gives an empty
        // condition, which each engine's branch below turns into "every row".
        const QString when = sn.isEmpty() ? QString() : QStringLiteral("OLD.object_sn = '%1'").arg(sn);
        if (GetParam()) {
            // PostgreSQL keeps the trigger's body in a function of its own, so the condition goes
            // into the IF there, with TRUE standing for every row. RETURN NEW lets the other rows
            // through; a BEFORE trigger that returned NULL would skip their update without an
            // error.
            RawServer(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_move() RETURNS trigger AS $$ BEGIN IF %1 THEN "
                                     "RAISE EXCEPTION 'pohyb odmítnut'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                          .arg(when.isEmpty() ? QStringLiteral("TRUE") : when));
            RawServer(QStringLiteral("CREATE TRIGGER refuse_move BEFORE UPDATE ON locationobject FOR EACH ROW "
                                     "EXECUTE FUNCTION refuse_move()"));
        } else {
            // SQLite takes the body in the trigger itself and the condition as a WHEN clause. With
            // no condition the clause is left out and the trigger fires for every updated row.
            RawServer(QStringLiteral("CREATE TRIGGER refuse_move BEFORE UPDATE ON LocationObject %1 BEGIN "
                                     "SELECT RAISE(ABORT, 'pohyb odmítnut'); END")
                          .arg(when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when));
        }
    }

    TqorBrowseGrid& Objects() { return *Frame->ObjectsGrid(); }
    // Searches from the top and gives -1 when no row has the number. Ask again after a revert: the
    // grid is rebuilt from the model, and a moved object then stands in another row.
    int RowOf(const QString& sn)
    {
        for (int r = 0; r < Objects().rowCount(); ++r)
            if (Objects().Row(r).Object->FieldStr(QStringLiteral("object_sn")) == sn)
                return r;
        return -1;
    }
    // Chooses the location in the row's location column, as the list does.
    void Choose(const QString& sn, int location)
    {
        const int r = RowOf(sn);
        ASSERT_GE(r, 0) << sn.toStdString();
        ASSERT_TRUE(Objects().setData(Objects().index(r, 1), location, Qt::EditRole));
    }
    // Asks the server and not the model, so a test can notice when only one of the two was
    // changed. The mixed case of the table name does not matter, since both engines ignore case in
    // unquoted names.
    int ServerLocation(const QString& sn)
    {
        return ServerValue(QStringLiteral("SELECT location_id FROM LocationObject WHERE object_sn = :sn"),
                           {{QStringLiteral("sn"), sn}})
            .toInt();
    }
    void Save()
    {
        // Saving depends on the page shown, and nothing is written from the plan page, so the
        // overview page is chosen first. The click goes through the real button and so covers its
        // connection to the handler as well.
        Frame->pcMain->setCurrentWidget(Frame->tsOverView);
        Frame->findChild<QPushButton*>(QStringLiteral("btnSaveValues"))->click();
    }

    // Its ShowPlain callback writes to this fixture, which is one more reason why TearDown
    // destroys the frame itself.
    std::unique_ptr<TfrBrowse2> Frame;
    QStringList Messages;
};

TEST_P(Browse, TheObjectsGridHasEveryFieldAndOnlyTheCheckAndLocationEdit)
{
    // The grid has one row for each object of each location, so the expected count is summed over
    // the locations.
    int objects = 0;
    for (const auto& l : Customer()->Locations)
        objects += l->Objects().Count();
    ASSERT_EQ(Objects().rowCount(), objects);
    const auto& cols = Objects().Cols();
    const TqorObject* first = Customer()->Locations.GetItem(0)->Objects().GetItem(0);
    // Two columns of the grid's own come first, then the record's fields in their order: field 0
    // is in column 2, field 5 in column 7. The number 2 in the index sums below is this shift.
    ASSERT_EQ(int(cols.size()), 2 + first->qorRecord->FieldList().Count());
    EXPECT_EQ(cols[0].Caption, QStringLiteral(" X "));
    EXPECT_EQ(cols[0].Tag, -1);
    EXPECT_EQ(cols[1].Caption, QStringLiteral("Lokalita"));
    EXPECT_EQ(cols[1].Tag, -2);
    EXPECT_EQ(Frame->ngObjects->columnWidth(0), 20);
    EXPECT_EQ(Frame->ngObjects->columnWidth(1), 80);
    for (size_t c = 2; c < cols.size(); ++c) {
        EXPECT_EQ(cols[c].Caption, first->qorRecord->FieldList().GetItem(int(c) - 2)->Name);
        // Field edits are never written back, so the grid does not take them.
        EXPECT_FALSE(Objects().flags(Objects().index(0, int(c))) & Qt::ItemIsEditable) << cols[c].Caption.toStdString();
    }
    EXPECT_TRUE(Objects().flags(Objects().index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(Objects().flags(Objects().index(0, 1)) & Qt::ItemIsEditable);
    // Row 0 is the first object of the first location, which is why its cells can be compared with
    // that location and with first.
    EXPECT_EQ(Objects().CellText(0, 1), Customer()->Locations.GetItem(0)->LocationName());
    const int nameCol = first->qorRecord->FieldList().IndexOf(QStringLiteral("name")) + 2;
    EXPECT_EQ(Objects().CellText(0, nameCol), first->FieldStr(QStringLiteral("name")));
}

TEST_P(Browse, AMoveIsWrittenAndMadeInTheModelAndRevertShowsTheNewPlace)
{
    TqorLocation* to = Customer()->Locations.GetItem(2);
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100002"));
    ASSERT_NE(o, nullptr);
    TqorLocationBase* from = o->Location();
    // If the object already stood in the target there would be nothing to write and the test would
    // prove nothing. The cast gives both sides the same pointer type for the comparison.
    ASSERT_NE(static_cast<TqorLocationBase*>(to), from);
    // The count before the move is also the index the object gets when it is appended: with 4
    // objects before, the count becomes 5 and the new one is item 4.
    const int before = to->Objects().Count();

    Choose(QStringLiteral("100002"), 2);
    Save();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_EQ(ServerLocation(QStringLiteral("100002")), to->LocationId());
    EXPECT_EQ(o->Location(), static_cast<TqorLocationBase*>(to));
    EXPECT_EQ(to->Objects().Count(), before + 1);
    EXPECT_EQ(to->Objects().GetItem(before), o) << "appended to the new location";
    EXPECT_EQ(from->Objects().IndexOf(o), -1);
    // The whole memo is compared, so a second log line for the same move would fail here too.
    EXPECT_EQ(Frame->memLog->toPlainText(), o->GetUserObjectName() + QStringLiteral(" zmena lokality"));

    // Revert fills the grid from the model again, so the new place shows up only if the move was
    // made there. The row is looked up afterwards because the object has changed its position.
    Frame->findChild<QPushButton*>(QStringLiteral("btnRevert"))->click();
    const int r = RowOf(QStringLiteral("100002"));
    EXPECT_EQ(Objects().CellText(r, 1), to->LocationName());
    EXPECT_EQ(r, Objects().rowCount() - 1) << "the last object of the last location";
}

TEST_P(Browse, TheSameLocationAgainWritesNothing)
{
    RefuseMoves(QString());  // any statement would be refused and reported
    const int r = RowOf(QStringLiteral("100003"));
    // Row(r).Location is the index of the location chosen in the row. With three locations, (here
    // + 1) % 3 always names another one: 0 gives 1, and 2 gives 0.
    const int here = Objects().Row(r).Location;
    Choose(QStringLiteral("100003"), (here + 1) % 3);
    // Back to the start before saving. What counts is the location at the moment of saving, not
    // that the cell was edited on the way.
    Choose(QStringLiteral("100003"), here);
    Save();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_TRUE(Frame->memLog->toPlainText().isEmpty());
}

TEST_P(Browse, AMoveTheServerRefusesIsReportedAndTheNextMoveRuns)
{
    RefuseMoves(QStringLiteral("100002"));
    TqorObject* refused = Customer()->GetObjectBySn(QStringLiteral("100002"));
    TqorObject* moved = Customer()->GetObjectBySn(QStringLiteral("100004"));
    TqorLocationBase* stays = refused->Location();
    TqorLocation* to = Customer()->Locations.GetItem(1);
    // Both moves are pending in the same save. The refused one must not stop the other, and the
    // other must not hide the refusal.
    Choose(QStringLiteral("100002"), 1);
    Choose(QStringLiteral("100004"), 1);
    Save();
    // Exactly one message: the move that succeeded is noted in the log and not announced. The
    // message names the object first and then carries the failed statement.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Objekt ") + refused->GetUserObjectName()
                                       + QStringLiteral(" neuložen\n\n")))
        << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains(QStringLiteral(" sql: UPDATE locationobject SET location_id = :location_id")));
    // The model may follow only after the server has accepted the move, otherwise the two would
    // disagree until the next load.
    EXPECT_EQ(refused->Location(), stays);
    EXPECT_NE(ServerLocation(QStringLiteral("100002")), to->LocationId());
    EXPECT_EQ(moved->Location(), static_cast<TqorLocationBase*>(to));
    EXPECT_EQ(ServerLocation(QStringLiteral("100004")), to->LocationId());
    EXPECT_EQ(Frame->memLog->toPlainText(), moved->GetUserObjectName() + QStringLiteral(" zmena lokality"));
}

// An update that finds no link row (removed meanwhile by another
// workstation) has moved nothing on the server: it is reported like a refused
// move, and the model keeps the object where it was.
TEST_P(Browse, AMoveThatUpdatesNoRowIsReportedAndTheObjectStays)
{
    TqorObject* gone = Customer()->GetObjectBySn(QStringLiteral("100002"));
    TqorObject* moved = Customer()->GetObjectBySn(QStringLiteral("100004"));
    TqorLocationBase* stays = gone->Location();
    TqorLocation* to = Customer()->Locations.GetItem(1);
    ASSERT_NE(static_cast<TqorLocationBase*>(to), stays);
    // The row is deleted after the frame was filled, so the grid still offers the object. An
    // UPDATE that matches no row is no SQL error, so success of the statement alone does not show
    // that the object was moved.
    RawServer(QStringLiteral("DELETE FROM locationobject WHERE object_sn = '100002'"));
    Choose(QStringLiteral("100002"), 1);
    Choose(QStringLiteral("100004"), 1);
    Save();
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'|').toStdString();
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Objekt ") + gone->GetUserObjectName()
                                       + QStringLiteral(" neuložen\n\n")))
        << Messages[0].toStdString();
    EXPECT_EQ(gone->Location(), stays);
    // The link between object and location is kept on both sides, so the location's list is
    // checked as well as the object's own pointer.
    EXPECT_NE(stays->Objects().IndexOf(gone), -1);
    EXPECT_EQ(moved->Location(), static_cast<TqorLocationBase*>(to));
    EXPECT_EQ(ServerLocation(QStringLiteral("100004")), to->LocationId());
    EXPECT_EQ(Frame->memLog->toPlainText(), moved->GetUserObjectName() + QStringLiteral(" zmena lokality"));
}

TEST_P(Browse, NothingIsSavedFromThePlanPage)
{
    // A real change is waiting, so only the page can be the reason that nothing is written. The
    // handler is called directly, because Save would switch to the overview page.
    Choose(QStringLiteral("100002"), 2);
    Frame->pcMain->setCurrentWidget(Frame->tsKVK);
    Frame->btnSaveValuesClick();
    EXPECT_NE(ServerLocation(QStringLiteral("100002")), Customer()->Locations.GetItem(2)->LocationId());
}

TEST_P(Browse, TheFilterIgnoresTheCaseOfPlainLettersOnly)
{
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100005"));
    // The name is changed in the model only; the revert that follows brings it into the grid,
    // where the filter looks for it.
    o->qorRecord->FieldByName(QStringLiteral("name_long"))->SetAsString(QStringLiteral("Mrazák ČERVENÝ Kód-QZ"));
    Frame->btnRevertClick();
    struct Case {
        const char* filter;
        int rows;  // -1: every row
    };
    // Only a to z are folded: "á" and "Č" find themselves alone.
    const Case cases[] = {{"kód-qz", 1}, {"KÓD-QZ", 0},  {"mrazák Č", 1},  {"mrazák č", 0},
                          {"mrazÁk", 0}, {"", -1},       {"xyzzyq", 0},    {"lékárna", -2}};
    const int all = Objects().rowCount();
    // The value -2 in the table stands for this count: "lékárna" has to leave as many rows as the
    // first location has objects.
    const int inPharmacy = Customer()->Locations.GetItem(0)->Objects().Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Setting the text filters at once, no button is needed. The filter's button does the
        // opposite and brings all rows back, as the end of the test shows.
        Frame->nxFilter->setText(QString::fromUtf8(c.filter));
        const int want = c.rows == -1 ? all : c.rows == -2 ? inPharmacy : c.rows;
        EXPECT_EQ(Frame->VisibleObjectRows(), want);
    }
    Frame->nxFilter->setText(QStringLiteral("kód-qz"));
    Frame->nxFilterButtonClick();
    EXPECT_EQ(Frame->VisibleObjectRows(), all);
}

TEST_P(Browse, PlanRowsShowEachSensorWithItsEntry)
{
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100002"));
    // Two sensors are needed: the first gets an entry in the plan, the second stays without one
    // for comparison.
    ASSERT_GE(o->ObjectElements.Count(), 2);
    RKVK plan;
    RKVKCalibration entry;
    // An entry belongs to a sensor by this order number, not by its position in the plan.
    entry.oeorder = o->ObjectElements.GetItem(0)->ElementOrderNumber();
    entry.active = QStringLiteral("true");
    entry.interval = QStringLiteral("5");
    entry.service = QStringLiteral("8h / 72h");
    entry.Point = {QStringLiteral("-20"), QStringLiteral("0")};
    plan.calibration.push_back(entry);
    // The object carries its plan as text in an XML field. Setting it changes the model alone, and
    // the plan grid reads it at the next revert.
    o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->SetAsString(SaveKvkSettings(plan));
    Frame->btnRevertClick();
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();

    TqorBrowseGrid& k = *Frame->KvkGrid();
    // An object has a head row, whose Element is null, followed by a row for each sensor in the
    // order of ObjectElements. With the head at row 7, the first sensor is in row 8 and the second
    // in row 9.
    int head = -1;
    for (int r = 0; r < k.rowCount() && head < 0; ++r)
        if (k.Row(r).Object == o && !k.Row(r).Element)
            head = r;
    ASSERT_GE(head, 0);
    EXPECT_EQ(k.CellText(head, 2), QStringLiteral("100002"));
    EXPECT_EQ(k.CellText(head, 4), o->FieldStr(QStringLiteral("name")));
    const int withEntry = head + 1, without = head + 2;
    EXPECT_EQ(k.Row(withEntry).Element, o->ObjectElements.GetItem(0));
    EXPECT_EQ(k.data(k.index(withEntry, 7), Qt::CheckStateRole).toInt(), Qt::Checked) << "\"true\" in any case";
    EXPECT_EQ(k.CellText(withEntry, 8), QStringLiteral("8h / 72h"));
    EXPECT_EQ(k.CellText(withEntry, 9), QString()) << "interval 5 is no item of the list";
    // The points fill the columns from 11 on: "-20" goes to 11, "0" to 12, and 13 stays empty
    // because the entry has only two.
    EXPECT_EQ(k.CellText(withEntry, 11), QStringLiteral("-20"));
    EXPECT_EQ(k.CellText(withEntry, 12), QStringLiteral("0"));
    EXPECT_EQ(k.CellText(withEntry, 13), QString());
    // A sensor without an entry: name and unit, nothing else.
    const TqorObjectElement* oe2 = o->ObjectElements.GetItem(1);
    EXPECT_EQ(k.CellText(without, 6), oe2->XmlFields()->GetFieldByName(QStringLiteral("element_name"))->AsString());
    EXPECT_EQ(k.CellText(withEntry, 10), QString::fromUtf8("°C"));
    // An invalid value means that the cell has no check box at all, which is different from an
    // unchecked one.
    EXPECT_FALSE(k.data(k.index(without, 7), Qt::CheckStateRole).isValid());
    for (int c : {8, 9, 11, 12})
        EXPECT_EQ(k.CellText(without, c), QString()) << c;
    for (int c = 1; c < k.columnCount(); ++c)
        EXPECT_FALSE(k.flags(k.index(withEntry, c)) & Qt::ItemIsEditable) << c;

    // The demo's own plans: interval 3 is "1 rok".
    TqorObject* demo = Customer()->GetObjectBySn(QStringLiteral("100001"));
    for (int r = 0; r < k.rowCount(); ++r)
        if (k.Row(r).Element == demo->ObjectElements.GetItem(0))
            EXPECT_EQ(k.CellText(r, 9), QStringLiteral("1 rok"));
}

TEST_P(Browse, APlanThatDoesNotFitEndsThePlanGridAndKeepsTheObjects)
{
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100003"));
    RKVK plan;
    RKVKCalibration entry;
    entry.oeorder = o->ObjectElements.GetItem(0)->ElementOrderNumber();
    // Six points, where the plan in the test before has two. Only the points make this plan too
    // large; the entry itself names an existing sensor.
    entry.Point = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                   QStringLiteral("5"), QStringLiteral("6")};
    plan.calibration.push_back(entry);
    o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->SetAsString(SaveKvkSettings(plan));
    Frame->btnRevertClick();
    // One message that names the object is enough to find the plan concerned. The objects grid
    // must still be filled, since moves do not depend on plans.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(o->GetUserObjectName()));
    EXPECT_GT(Objects().rowCount(), 30);
}

TEST_P(Browse, ThePlanPageIsNotOfferedToCustomer144)
{
    const int index = Frame->pcMain->indexOf(Frame->tsKVK);
    EXPECT_TRUE(Frame->pcMain->isTabVisible(index));
    const int id = Customer()->ci.customer_id;
    // The id is changed in the model only and takes effect at the next revert. It is put back
    // before the test ends, which also shows that the page returns. The checks are EXPECT and not
    // ASSERT, so a failure cannot skip the restoring.
    Customer()->ci.customer_id = 144;
    Frame->btnRevertClick();
    EXPECT_FALSE(Frame->pcMain->isTabVisible(index));
    Customer()->ci.customer_id = id;
    Frame->btnRevertClick();
    EXPECT_TRUE(Frame->pcMain->isTabVisible(index));
}

TEST_P(Browse, ADoubleClickOnAPlanRowOpensTheObjectOnItsPlanPage)
{
    TqorObject* opened = nullptr;
    int page = -1;
    // The opener hook is shared beyond this test and the lambda refers to local variables, so it
    // has to be cleared before they go out of scope.
    WindowOpeners().ObjectEdit = [&](QWidget*, TqorObject* o, TqorLocationBase*, int p) {
        opened = o;
        page = p;
    };
    // The column comes first and the row second: this is column 6 of row 3. The object is taken
    // from that row, and 1 is the page asked for.
    Frame->ngKVKCellDblClick(6, 3);
    EXPECT_EQ(opened, Frame->KvkGrid()->Row(3).Object);
    EXPECT_EQ(page, 1);
    WindowOpeners().ObjectEdit = nullptr;
    Frame->ngKVKCellDblClick(6, 3);  // no editor in this build: nothing happens
}

// Every test runs once per engine, and the name generator puts the engine at the end of the test's
// name, so a failure shows at once where it happened.
INSTANTIATE_TEST_SUITE_P(Engines, Browse, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
