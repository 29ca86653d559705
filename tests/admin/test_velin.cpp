// The control-room hand-over over the demo installation on both engines:
// the flag texts each button leaves behind (filling up, the workstation's
// position, the shared position, excluded locations), the journal entry per
// customer, the model re-reading the rows, two workstations acting on the
// same objects, and the window "Velín - stav" driven by component names.

#include "admin/fm_velin.h"
#include "admin/u_velin_handover.h"
#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"

#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// "0" x 65 with "1" at the given 1-based positions.
QString Flags(std::initializer_list<int> ones, int length = 65)
{
    // Flags({1, 3}, 5) gives "10100". Positions must lie between 1 and length, because p - 1 is
    // used as the index without a check.
    QString s(length, u'0');
    for (int p : ones)
        s[p - 1] = u'1';
    return s;
}

// Works on one demo customer with at least two locations that hold objects. Watch reads a flag
// text from the database and ModelWatch from the loaded rows, so comparing both shows whether the
// model was refreshed.
class Velin : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_velin"));
        // A plain return from SetUp does not keep the test body from running, so each TEST_P asks
        // InstallationReady() again before it touches the customer.
        if (!InstallationReady())
            return;
        // The tests take the first object of locations 0 and 1, so both must exist and neither may
        // be empty.
        ASSERT_GE(Customer()->Locations.Count(), 2);
        ASSERT_GT(Loc(0)->Objects().Count(), 0);
        ASSERT_GT(Loc(1)->Objects().Count(), 0);
    }
    void TearDown() override { TearDownInstallation(); }

    TqorLocation* Loc(int i) { return Customer()->Locations.GetItem(i); }
    TqorObject* First(int location) { return Loc(location)->Objects().GetItem(0); }
    QString ConnectionName() { return Customer()->DbMain()->ServerConnectionName(Customer()->ci); }

    void SetWatch(TqorObject* o, const QVariant& watch)
    {
        // The value is passed on as a QVariant, so a null variant stores NULL and a QString stores
        // its text; the cases below need both.
        Server(QStringLiteral("UPDATE ObjectOnline SET clients_watch = :w WHERE customer_id = :c AND object_id = :o"),
               {{QStringLiteral("w"), watch}, {QStringLiteral("c"), Customer()->ci.customer_id},
                {QStringLiteral("o"), o->Id()}});
    }
    void SetAllWatch(const QString& watch)
    {
        // There is no WHERE here: the text goes to every row of the table, whatever its customer
        // or location.
        Server(QStringLiteral("UPDATE ObjectOnline SET clients_watch = :w"), {{QStringLiteral("w"), watch}});
    }
    QString Watch(TqorObject* o)
    {
        // toString() turns NULL into an empty string, so a test cannot tell the two apart through
        // this helper.
        return ServerValue(QStringLiteral("SELECT clients_watch FROM ObjectOnline WHERE customer_id = :c AND "
                                          "object_id = :o"),
                           {{QStringLiteral("c"), Customer()->ci.customer_id}, {QStringLiteral("o"), o->Id()}})
            .toString();
    }
    QString ModelWatch(TqorObject* o) { return o->OnLine->FieldByName(QStringLiteral("clients_watch"))->AsString(); }
    int JournalRows(const QString& text)
    {
        // The entry must carry the same text in its short and its long message. The text is bound
        // under two names, one for each column.
        return ServerValue(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE journal_type = 11 AND message_type = 5 "
                                          "AND message_short = :t AND message_long = :t2"),
                           {{QStringLiteral("t"), text}, {QStringLiteral("t2"), text}})
            .toInt();
    }
    // Statements that PostgreSQL does not prepare (DDL).
    void Ddl(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(ConnectionName()));
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    void SetExcluded(const QString& list)
    {
        // Sets the list of excluded locations in the client's XML field, where the hand-over is
        // expected to find it. A missing field fails here but ends just this helper.
        TqorXMLField* f = Customer()->Client->XmlFields()->GetFieldByName(QStringLiteral("loc_non_velin"));
        ASSERT_NE(f, nullptr);
        f->SetValue(list);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, Velin, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

TEST(VelinHandover, PositionsAndLocationLists)
{
    // The ids 1, 7 and 60 keep a position of their own. From 61 up, and for zero or negative ids,
    // the workstations share position 61: 75 gives 61 and so does -1.
    const struct {
        int client_id;
        int position;
    } positions[] = {{1, 1}, {7, 7}, {60, 60}, {61, 61}, {75, 61}, {0, 61}, {-1, 61}};
    for (const auto& c : positions)
        EXPECT_EQ(TqorVelinHandover::Position(c.client_id), c.position) << c.client_id;
    // The list is split at commas and each part trimmed; a part that is not a whole number is
    // dropped. So "a1,2b,,4" leaves 4, and "1.5,-2, 9 " leaves -2 and 9.
    const struct {
        const char* list;
        QList<int> ids;
    } lists[] = {{"", {}}, {"3", {3}}, {"3, 12 ,7", {3, 12, 7}}, {"a1,2b,,4", {4}}, {"1.5,-2, 9 ", {-2, 9}}};
    for (const auto& c : lists)
        EXPECT_EQ(TqorVelinHandover::LocationIds(QString::fromLatin1(c.list)), c.ids) << c.list;
}

TEST_P(Velin, ButtonsLeaveTheFlagsTheyShould)
{
    if (!InstallationReady())
        return;
    TqorObject* a = First(0);
    TqorObject* b = First(1);
    // Both objects start from the same text, and only the second can lie in an excluded location,
    // so a difference between a and b comes from the exclusion alone. Example: "0011" with client
    // 4 handing over loses its fourth digit and is filled with zeros, leaving position 3. " 1 " is
    // trimmed first, so its digit counts as position 1, not 2.
    const struct {
        const char* name;
        QVariant before;  // the stored flag text of both objects (null: NULL)
        int client_id;
        TVelinAction action;
        bool excludeSecond;  // the second object's location is in loc_non_velin
        QString a, b;        // expected texts
    } cases[] = {
        {"empty, take back", QString(), 1, vaTakeBack, false, Flags({1}), Flags({1})},
        {"null, hand over", QVariant(), 1, vaHandOver, false, Flags({}), Flags({})},
        {"short text filled up", QStringLiteral("0011"), 4, vaHandOver, false, Flags({3}), Flags({3})},
        {"blanks trimmed before filling", QStringLiteral(" 1 "), 2, vaTakeBack, false, Flags({1, 2}), Flags({1, 2})},
        // (a column of 65 characters on PostgreSQL holds no longer text)
        {"a longer text is cut", GetParam() ? QVariant(Flags({2})) : QVariant(Flags({2}) + QStringLiteral("1111")), 5,
         vaTakeBack, false, Flags({2, 5}), Flags({2, 5})},
        {"client 75 uses position 61", Flags({}), 75, vaTakeBack, false, Flags({61}), Flags({61})},
        {"client 0 uses position 61", Flags({61, 3}), 0, vaHandOver, false, Flags({3}), Flags({3})},
        {"all handed over keeps 62-65", Flags({3, 63}), 1, vaHandOverAll, false, Flags({63}), Flags({63})},
        {"excluded location only filled up", QStringLiteral("01"), 1, vaTakeBack, true, Flags({1, 2}), Flags({2})},
        {"excluded location keeps a full text", Flags({1, 9}), 9, vaHandOverAll, true, Flags({}), Flags({1, 9})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts all objects back to full zero texts, so nothing an earlier case wrote takes part in
        // this one.
        SetAllWatch(Flags({}));
        SetWatch(a, c.before);
        SetWatch(b, c.before);
        Customer()->ci.client_id = c.client_id;
        // "x7" is not a number and is skipped, so just the second object's location is excluded.
        // Without an exclusion the list is emptied, or the previous case's list would still apply.
        SetExcluded(c.excludeSecond ? QStringLiteral("x7,%1").arg(Loc(1)->LocationId()) : QString());
        // Run takes the position from the client id set above. For an excluded location it may
        // fill the text up but not change a flag: "01" with client 1 taking back stays at position
        // 2 alone.
        TqorVelinHandover::Run(Customer(), c.action);
        EXPECT_EQ(Watch(a), c.a);
        EXPECT_EQ(Watch(b), c.b);
        EXPECT_EQ(ModelWatch(a), c.a) << "the on-line rows are read again";
        EXPECT_EQ(ModelWatch(b), c.b);
    }
}

TEST_P(Velin, EveryLocatedObjectAndOneJournalEntryPerCustomer)
{
    if (!InstallationReady())
        return;
    // A one-character text in each row means that the action has to fill up as well as clear
    // before the comparison with 65 zeros can hold.
    SetAllWatch(QStringLiteral("1"));
    const QString text = QString::fromUtf8("Všechna hlášení předána na velín");
    // Counted beforehand so that the check is about the one entry added, not about what the
    // journal already holds.
    const int before = JournalRows(text);
    TqorVelinHandover::Run(Customer(), vaHandOverAll);
    // Counts the located objects whose text still differs from 65 zeros. A NULL would not be
    // counted, as NULL <> :z is not true, but the preset above leaves none.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM ObjectOnline o WHERE o.clients_watch <> :z AND "
                                         "o.object_id IN (SELECT object_id FROM LocationObject)"),
                          {{QStringLiteral("z"), Flags({})}})
                  .toInt(),
              0);
    EXPECT_EQ(JournalRows(text), before + 1);
    // The entry must name the workstation that pressed the button, taken from the customer's
    // current client id.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT client_id FROM Journal WHERE journal_type = 11 AND message_short = :t"),
                          {{QStringLiteral("t"), text}})
                  .toInt(),
              Customer()->ci.client_id);
    // The other two actions write texts of their own, so each is counted separately and must
    // appear exactly once.
    TqorVelinHandover::Run(Customer(), vaTakeBack);
    EXPECT_EQ(JournalRows(QString::fromUtf8("Hlášení převzato z velína")), 1);
    TqorVelinHandover::Run(Customer(), vaHandOver);
    EXPECT_EQ(JournalRows(QString::fromUtf8("Hlášení předáno na velín")), 1);
}

TEST_P(Velin, TwoWorkstationsKeepEachOthersPositions)
{
    if (!InstallationReady())
        return;
    // Workstation 7 works through a connection of its own.
    const QString other = QStringLiteral("velin_ws7");
    {
        // cloneDatabase copies the settings but not the open state, so the copy has to be opened
        // before use.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(ConnectionName(), other);
        ASSERT_TRUE(db.open());
    }
    QSqlDatabase mine = QSqlDatabase::database(ConnectionName());
    QSqlDatabase theirs = QSqlDatabase::database(other);
    SetAllWatch(QString());
    const int c = Customer()->ci.customer_id;
    TqorObject* a = First(0);
    // The steps alternate so that each workstation acts on a text the other has just changed.
    // After 3 and then 7 take over, 3 hands over and just 7 may remain; a whole text written back
    // from an older reading would lose the other's digit.
    const struct {
        bool seven;  // else workstation 3
        TVelinAction action;
        QString expected;
    } steps[] = {
        {false, vaTakeBack, Flags({3})},    {true, vaTakeBack, Flags({3, 7})},
        {false, vaHandOver, Flags({7})},    {true, vaHandOver, Flags({})},
        {true, vaTakeBack, Flags({7})},     {false, vaTakeBack, Flags({3, 7})},
    };
    for (const auto& s : steps) {
        // Apply is called directly with a connection and an id, which lets one process play both
        // workstations without changing the customer's own client id.
        TqorVelinHandover::Apply(s.seven ? theirs : mine, c, s.seven ? 7 : 3, {}, s.action);
        EXPECT_EQ(Watch(a), s.expected);
    }
    theirs.close();
    QSqlDatabase::removeDatabase(other);
}

TEST_P(Velin, WindowHandsOverAndShowsTheState)
{
    if (!InstallationReady())
        return;
    SetAllWatch(Flags({}));
    // With client id 1 the state shown in the window depends on the first digit, and the preset
    // zeros make it start as handed over.
    Customer()->ci.client_id = 1;
    // Declared outside the block because the window's callbacks refer to them and must not outlive
    // them; the window is gone when the block ends.
    TqorObject* opened = nullptr;
    QStringList errors;
    {
        TfrmVelin w;
        // Both callbacks are set before anything is clicked, so errors and opened objects land in
        // the test's variables.
        w.ShowError = [&](const QString& t) { errors << t; };
        w.OpenObject = [&](QWidget*, TqorObject* o) { opened = o; };
        w.LoadCustomers(&Customers(), 0);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Velín - stav"));
        auto* customers = w.findChild<QTableView*>(QStringLiteral("cxGridCustomers"));
        auto* locations = w.findChild<QTableView*>(QStringLiteral("cxGridLocations"));
        auto* objects = w.findChild<QTableView*>(QStringLiteral("cxGridObjects"));
        ASSERT_TRUE(customers && locations && objects);
        ASSERT_EQ(customers->model()->rowCount(), 1);
        EXPECT_EQ(customers->model()->index(0, 0).data().toString(), Customer()->FieldStr(QStringLiteral("name")));
        EXPECT_EQ(locations->model()->rowCount(), Customer()->Locations.Count());
        // Choosing the second location fills the objects grid with that location's objects. From
        // here on row 0 of m is First(1).
        locations->setCurrentIndex(locations->model()->index(1, 0));
        QAbstractItemModel* m = objects->model();
        ASSERT_EQ(m->rowCount(), Loc(1)->Objects().Count());
        // Column 0 is the button column with a fixed text, column 3 the serial number and column 4
        // the state for this workstation.
        EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Objekt"));
        EXPECT_EQ(m->index(0, 3).data().toString(), First(1)->FieldStr(QStringLiteral("object_sn")));
        EXPECT_EQ(m->index(0, 4).data().toString(), QString::fromUtf8("Předáno na velín"));

        w.findChild<QPushButton*>(QStringLiteral("btnTakeBack"))->click();
        EXPECT_EQ(Watch(First(1)), Flags({1}));
        // The same model is read again without reloading the window, so the click itself must have
        // refreshed the state column.
        EXPECT_EQ(m->index(0, 4).data().toString(), QString::fromUtf8("Převzato"));
        w.findChild<QPushButton*>(QStringLiteral("btnHandOverAll"))->click();
        // First(0) lies in a location that is not selected: the button works on the customer's
        // objects, not just on those shown in the grid.
        EXPECT_EQ(Watch(First(0)), Flags({}));
        EXPECT_EQ(m->index(0, 4).data().toString(), QString::fromUtf8("Předáno na velín"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

        // A failing statement is reported, not passed off as done.
        Ddl(QStringLiteral("ALTER TABLE ObjectOnline RENAME COLUMN clients_watch TO clients_watch_x"));
        // With the column renamed the update has to fail. One error must be reported and no
        // journal entry written; zero is a valid expectation because this button was not pressed
        // earlier in the test.
        w.findChild<QPushButton*>(QStringLiteral("btnHandOver"))->click();
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(JournalRows(QString::fromUtf8("Hlášení předáno na velín")), 0);
        // The name is put back at once, since the steps that follow and the model rely on the real
        // column.
        Ddl(QStringLiteral("ALTER TABLE ObjectOnline RENAME COLUMN clients_watch_x TO clients_watch"));

        // The button column opens the row's object.
        w.show();
        // The window is shown first so that the grid is laid out and visualRect gives a usable
        // place. The click goes to the viewport, which is the widget that receives mouse events
        // for the cells.
        QTest::mouseClick(objects->viewport(), Qt::LeftButton, {}, objects->visualRect(m->index(0, 0)).center());
        EXPECT_EQ(opened, First(1));

        w.findChild<QPushButton*>(QStringLiteral("btnBack"))->click();
        // From here on m must not be used: the grid no longer has a model.
        EXPECT_EQ(objects->model(), nullptr) << "Zpět detaches the grids";
    }
}

// Every configured customer: its own objects' flags and its own journal entry.
class VelinTwoCustomers : public TqorDemoInstallationTest {
protected:
    // The last argument asks for two customers; the tests of this class rely on that number.
    void SetUp() override { SetUpInstallation(QStringLiteral("tavrin_velin2"), {}, 2); }
    void TearDown() override { TearDownInstallation(); }
    QVariant Value(TqorCustomer* c, const QString& sql, const QString& text = QString())
    {
        // The connection name is built from the given customer, so each statement reaches that
        // customer's own data.
        QSqlQuery q(QSqlDatabase::database(c->DbMain()->ServerConnectionName(c->ci)));
        q.prepare(sql);
        if (!text.isEmpty())
            q.bindValue(QStringLiteral(":t"), text);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        // An UPDATE returns no row, so next() is false and the result is an empty QVariant, which
        // the callers that only write ignore.
        return q.next() ? q.value(0) : QVariant();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, VelinTwoCustomers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

TEST_P(VelinTwoCustomers, EachCustomerGetsItsFlagsAndItsJournalEntry)
{
    if (!InstallationReady())
        return;
    // All 65 positions start at 1, so a digit that is wrongly kept and one that is wrongly cleared
    // both show up afterwards.
    for (int i = 0; i < 2; ++i)
        Value(Customers().GetItem(i), QStringLiteral("UPDATE ObjectOnline SET clients_watch = '%1'")
                                          .arg(QString(65, u'1')));
    TfrmVelin w;
    QStringList errors;
    w.ShowError = [&](const QString& t) { errors << t; };
    w.LoadCustomers(&Customers(), 0);
    ASSERT_EQ(w.cxGridCustomers->model()->rowCount(), 2);
    // No customer is selected by the test, and one click has to serve both rows of the grid.
    w.btnHandOverAll->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    const QString text = QString::fromUtf8("Všechna hlášení předána na velín");
    for (int i = 0; i < 2; ++i) {
        TqorCustomer* c = Customers().GetItem(i);
        SCOPED_TRACE(c->ci.customer_id);
        // Handing over everything clears positions 1 to 61 and leaves 62 to 65, so the expected
        // text is 61 zeros followed by "1111", and no row may differ from it.
        EXPECT_EQ(Value(c, QStringLiteral("SELECT COUNT(*) FROM ObjectOnline WHERE clients_watch <> :t"),
                        QString(61, u'0') + QStringLiteral("1111"))
                      .toInt(),
                  0);
        // Exactly one entry for each customer: none would mean that a customer was left out, two
        // that an entry was written to the wrong journal or repeated.
        EXPECT_EQ(Value(c, QStringLiteral("SELECT COUNT(*) FROM Journal WHERE journal_type = 11 AND message_type = 5 "
                                          "AND message_short = :t"),
                        text)
                      .toInt(),
                  1);
    }
}

}  // namespace
