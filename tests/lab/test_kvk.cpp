// Plans of orders "KVK" on both engines: a plan made for an order (or found),
// the object picker's three-state checks and the sets it makes, the sets of
// a calibration protocol attached to a plan, and the values of the print.
#include "lab_fixture.h"

#include "core/model/u_qor_location.h"
#include "core/rows/u_qor_xml.h"
#include "lab/fm_kvk.h"

#include <QPushButton>
#include <QTreeWidget>

// Checks calibration plans at three levels: the texts printed from a plan's flags, the tick boxes
// of the object picker on a hand-built tree, and the plan window working on a database. The
// database cases share one path: rows are inserted with SQL, Open() builds the window over them, a
// method or button is driven, and the outcome is read back with SQL or from the tables of dmCV.
// Questions and messages of the window go to hooks, which record the text and answer with the
// fixture's Yes. Rows therefore have to exist before Open(), and Yes has to be set before the call
// that asks.
TEST(KvkReport, ValuesOfTheFlags)
{
    const struct {
        // Indexes into RKvkFlags::info that are switched on. Flag 1 alone drives the BTK text and
        // adds no condition; the flags of the other two cases add conditions and leave BTK alone.
        std::vector<int> Set;
        // The value without the flag is one blank, not an empty string, so a comparison with an
        // empty text would fail.
        const char* Btk;
        const char* Conditions;
    } cases[] = {
        {{}, " ", ""},
        {{1}, "BTK", ""},
        {{2, 5},
         " ",
         "- počet snímačů při THP < 9 výjimka z normy ČSN600068-3-5\r\n"
         "- zákazník požaduje uvést lhůtu platnosti kalibrace v kalibračním listu\r\n"},
        {{6, 3, 7},
         " ",
         "- měření THP pouze v prostoru určeném pro skladnování definovaným zákazníkem \r\n"
         "- sdělit hodnoty v kalibračním listu před justováním\r\n"},
    };
    // The third case lists its flags as 2, 5 and the fourth as 6, 3, 7. Three flags give just two
    // lines there, so the number of lines is not the number of flags set.
    for (const auto& c : cases) {
        // A new set of flags for each case, so nothing ticked by an earlier one carries over.
        RKvkFlags f;
        for (int i : c.Set)
            f.info[i] = true;
        EXPECT_EQ(KvkReportBtk(f), QString::fromUtf8(c.Btk));
        // Each condition ends with its own line break, the last one too, and no flags give an
        // empty text.
        EXPECT_EQ(KvkReportConditions(f), QString::fromUtf8(c.Conditions));
    }
}

// The picker's checks on a tree of its own: a location with two objects,
// the first with three children.
TEST(KvkPicker, ThreeStateChecks)
{
    using C = Qt::CheckState;
    // Each row gives the ticks before a click, the click, and the states expected one and two
    // levels up. In the third row O1 has children ticked, ticked, unticked; ticking child 2
    // completes O1, so it becomes Checked, but O2 is unticked, so the location is only
    // PartiallyChecked.
    const struct {
        const char* What;
        std::vector<C> Before;                 // the first object's three children
        C OtherObject;                         // the second object, whole
        int Child;                             // the child clicked
        // Differs from Before[Child] in all four rows. Qt reports no item change when a state is
        // set to the value it already has, so a row without a difference would test nothing.
        C Click;
        C Object;
        C Location;
    } cases[] = {
        {"clearing one of three ticked", {Qt::Checked, Qt::Checked, Qt::Checked}, Qt::Checked, 1, Qt::Unchecked,
         Qt::PartiallyChecked, Qt::PartiallyChecked},
        {"ticking the last unticked", {Qt::Checked, Qt::Unchecked, Qt::Checked}, Qt::Checked, 1, Qt::Checked,
         Qt::Checked, Qt::Checked},
        {"the last, another object unticked", {Qt::Checked, Qt::Checked, Qt::Unchecked}, Qt::Unchecked, 2, Qt::Checked,
         Qt::Checked, Qt::PartiallyChecked},
        {"one of three unticked", {Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}, Qt::Unchecked, 0, Qt::Checked,
         Qt::PartiallyChecked, Qt::PartiallyChecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A picker that is never filled: its tree starts empty and the case hangs its own nodes in
        // it. The nodes belong to the tree and go with it at the end of the round.
        TfmKVKObjects picker(nullptr);
        auto* loc = new QTreeWidgetItem(picker.tlObjects, {QStringLiteral("L")});
        auto* first = new QTreeWidgetItem(loc, {QStringLiteral("O1")});
        auto* second = new QTreeWidgetItem(loc, {QStringLiteral("O2")});
        new QTreeWidgetItem(second, {QStringLiteral("e")});
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(first, {QStringLiteral("c%1").arg(i)});
        // Boxes are made in two columns although only colC is clicked. The untouched colV is there
        // to show that the states of one column do not spill into another.
        for (int col : {int(TfmKVKObjects::colC), int(TfmKVKObjects::colV)}) {
            for (QTreeWidgetItem* it : {loc, first, second, second->child(0)})
                it->setCheckState(col, Qt::Unchecked);
            for (int i = 0; i < 3; ++i)
                first->child(i)->setCheckState(col, Qt::Unchecked);
        }
        // The starting state is built through SetCheck, from the second object to the children of
        // the first, so the parents are already worked out when the click comes.
        picker.SetCheck(second, TfmKVKObjects::colC, c.OtherObject);
        for (int i = 0; i < 3; ++i)
            picker.SetCheck(first->child(i), TfmKVKObjects::colC, c.Before[size_t(i)]);
        // The user's click, through the tree.
        first->child(c.Child)->setCheckState(TfmKVKObjects::colC, c.Click);
        // The click changed only the child's item, so these states can be right only if the picker
        // reacts to the tree's own change and passes it up: first to the object, then from both
        // objects to the location.
        EXPECT_EQ(first->checkState(TfmKVKObjects::colC), c.Object);
        EXPECT_EQ(loc->checkState(TfmKVKObjects::colC), c.Location);
        // Another column is another matter.
        EXPECT_EQ(loc->checkState(TfmKVKObjects::colV), Qt::Unchecked);
    }
    // Ticking a node ticks all below it.
    TfmKVKObjects picker(nullptr);
    auto* loc = new QTreeWidgetItem(picker.tlObjects, {QStringLiteral("L")});
    // The inner item becomes the location's only child, which is why loc->child(0) can name it in
    // the next loop.
    auto* leaf = new QTreeWidgetItem(new QTreeWidgetItem(loc, {QStringLiteral("O")}), {QStringLiteral("e")});
    for (QTreeWidgetItem* it : {loc, loc->child(0), leaf})
        it->setCheckState(TfmKVKObjects::colBTK, Qt::Unchecked);
    // The opposite direction: only the top node is set, and the tick has to travel down two levels
    // to reach the leaf.
    loc->setCheckState(TfmKVKObjects::colBTK, Qt::Checked);
    EXPECT_EQ(leaf->checkState(TfmKVKObjects::colBTK), Qt::Checked);
}

// Fixture for the cases that need the plan window. It puts the lab's two data modules in the place
// of the program's globals, empties the order and plan tables, and keeps the window alive until
// TearDown.
class Kvk : public LabFixture {
protected:
    void SetUp() override
    {
        SetUpLab();
        // Returning here does not stop the test body, which GoogleTest still runs, so each
        // database case repeats this check as its first step.
        if (!InstallationReady())
            return;
        // The cases count plans and predict the next plan number, so rows already in these two
        // tables would change the expected 2 and 13.
        for (const char* t : {"cv_order", "cv_kvk"})
            Sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // The global is remembered before it is overwritten, since TearDown has to put the earlier
        // module back for the tests that follow.
        FPrev = MainDataModule;
        MainDataModule = Main.get();
        // Ownership moves from the fixture's Cv to the global, which FreeDmCV() gives up in
        // TearDown. After this line Cv is empty and the cases use dmCV.
        dmCV = Cv.release();
    }
    void TearDown() override
    {
        // The order matters: the window works on the tables of dmCV, so it goes first, then the
        // module, then the global is restored, and the base fixture cleans up last.
        W.reset();
        FreeDmCV();
        MainDataModule = FPrev;
        LabFixture::TearDown();
    }
    // Builds the window for the lab's customer and replaces its dialogs, so no case waits for a
    // person. The hooks are set after the constructor and catch what the window says from then on.
    // The returned pointer is only a view; W keeps ownership.
    TfrmKVK* Open()
    {
        W = std::make_unique<TfrmKVK>(Customer());
        W->ShowMessage = [this](const QString& t) { Messages << t; };
        // Reads Yes at the moment of the question, so a case may change the answer after Open().
        // The question lands in the same list as plain messages.
        W->Ask = [this](const QString& t) {
            Messages << t;
            return Yes;
        };
        // Kept in a list of its own, so a case can tell the text to be confirmed from the message
        // that reports the result.
        W->Confirm = [this](const QString& t) {
            Confirmed << t;
            return Yes;
        };
        return W.get();
    }
    TqorLocation* Location() { return Customer()->Locations.GetItem(0); }
    TqorObject* Object(int i) { return Location()->Objects().GetItem(i); }
    // Writes the plan into the object's "plankvk" field in the model, where the picker finds it.
    // The inner text is the sections only; an empty one still gives a complete document, a plan
    // that names nothing.
    void SetPlan(TqorObject* o, const QString& inner)
    {
        o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->SetValue(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml>%1</xml>").arg(inner));
    }
    // Finds the node by the object's address, which the picker stores in the name column, so two
    // objects with the same name cannot be mixed up. Walks the whole tree and gives null when the
    // object has no node.
    QTreeWidgetItem* NodeOf(TfmKVKObjects& p, TqorObject* o)
    {
        for (QTreeWidgetItemIterator it(p.tlObjects); *it; ++it)
            if ((*it)->data(TfmKVKObjects::colName, TfmKVKObjects::PointerRole).value<quintptr>() == quintptr(o))
                return *it;
        return nullptr;
    }
    QStringList Children(QTreeWidgetItem* n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << n->child(i)->text(0);
        return out;
    }

    std::unique_ptr<TfrmKVK> W;
    // A guarded pointer: if the earlier module is destroyed during the test, it turns null and
    // TearDown does not restore a dangling address.
    QPointer<TMainDataModule> FPrev;
    // The answer given to both Ask and Confirm; a case sets it to false to decline.
    bool Yes = true;
    QStringList Confirmed;
};

TEST_P(Kvk, SetOrderIdFindsOrMakesThePlan)
{
    if (!InstallationReady()) return;
    // Another customer's plan holds the largest number.
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id) VALUES (12, 5, 99)"));
    // Order 5 already has plan 3, a number smaller than the 12 above, so finding it shows that the
    // search goes by the order and not by the newest plan.
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id) VALUES (3, 1, 5)"));
    Sql(QStringLiteral("INSERT INTO cv_order (order_id, customer_id, dept_address_id, order_created) VALUES "
                       "(5, 1, 44, ?)"),
        {QDate(2026, 2, 1)});
    // Customer 8 and address 45 occur only in this order row, so finding them in the new plan
    // shows that they were copied from the order.
    Sql(QStringLiteral("INSERT INTO cv_order (order_id, customer_id, dept_address_id) VALUES (6, 8, 45)"));
    Open();
    // An order with a plan: no question, nothing new.
    EXPECT_TRUE(W->SetOrderId(5, QDateTime(QDate(2026, 2, 1), QTime()), false));
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(W->CurrentKvkId(), 3);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_kvk")).toInt(), 2);
    // Order 0 is accepted without a plan being made. Messages is not cleared before the next
    // check, which expects exactly one text, so a question asked here would show up there.
    EXPECT_TRUE(W->SetOrderId(0, QDateTime(), false));

    // Declined: nothing.
    Yes = false;
    // The third argument is false, so the missing plan leads to a question; the declined answer
    // makes the call return false and insert nothing.
    EXPECT_FALSE(W->SetOrderId(6, QDateTime(), false));
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("KVK plán k této objnávce neexistuje, přejete si plán vytvořit ? ")});
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_kvk")).toInt(), 2);

    // Automatic with no date: today's plan, and the order names it.
    Messages.clear();
    // With the third argument true the plan is made without asking, although Yes is still false
    // from the step before.
    EXPECT_TRUE(W->SetOrderId(6, QDateTime(), true));
    EXPECT_TRUE(Messages.isEmpty());
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT kvk_id, kvk_state, created, customer_id, address_id FROM cv_kvk WHERE "
                                      "order_id = 6")));
    ASSERT_TRUE(q.next());
    // The number follows the largest of all customers: 12 + 1 = 13. Counting from plan 3 would
    // give 4.
    EXPECT_EQ(q.value(0).toInt(), 13);
    EXPECT_EQ(q.value(1).toInt(), 0);
    // The date passed in was not valid, so the current day stands in for it.
    EXPECT_EQ(q.value(2).toDate(), QDate::currentDate());
    EXPECT_EQ(q.value(3).toInt(), 8);
    EXPECT_EQ(q.value(4).toInt(), 45);
    // The link is stored on both sides: the plan holds the order's number and the order holds the
    // plan's.
    EXPECT_EQ(Value(QStringLiteral("SELECT kvk_id FROM cv_order WHERE order_id = 6")).toInt(), 13);
}

TEST_P(Kvk, PickerShowsWhatEachPlanNames)
{
    if (!InstallationReady()) return;
    TqorObject* a = Object(0);
    TqorObject* b = Object(1);
    // Active entries come in two spellings, "True" and "-1"; the entry with "0" must not appear.
    // The oeorder attribute carries the order number of the object's first element, which ties the
    // two points to that element.
    SetPlan(a, QStringLiteral("<validation><validation name=\"THP\" active=\"True\"/></validation><calibration>"
                              "<calibration oeorder=\"%1\" active=\"True\" point0=\"2 °C\" point1=\"8 °C\"/></calibration>"
                              "<btk><btk note=\"leden\" active=\"-1\"/></btk><clean><clean note=\"jaro\" active=\"-1\"/>"
                              "</clean><function><function note=\"ne\" active=\"0\"/></function>")
                   .arg(a->ObjectElements.GetItem(0)->ElementOrderNumber()));
    // The second object gets an empty plan on purpose: entries left over from the object before it
    // would appear under its node.
    SetPlan(b, QString());
    TfmKVKObjects picker(nullptr);
    picker.Fill(Customer());
    ASSERT_EQ(picker.tlObjects->topLevelItemCount(), Customer()->Locations.Count());
    QTreeWidgetItem* na = NodeOf(picker, a);
    QTreeWidgetItem* nb = NodeOf(picker, b);
    ASSERT_TRUE(na && nb);
    // The expected order is all elements first, whether planned or not, then the entries of
    // validation, btk and clean. The inactive "ne" is left out.
    QStringList want;
    for (int i = 0; i < a->ObjectElements.Count(); ++i)
        want << a->ObjectElements.GetItem(i)->ElementName();
    want << QStringLiteral("THP") << QStringLiteral("leden") << QStringLiteral("jaro");
    EXPECT_EQ(Children(na), want);
    // Points hang one level deeper, under the element they belong to, in the order point0, point1.
    EXPECT_EQ(Children(na->child(0)), (QStringList{QString::fromUtf8("2 °C"), QString::fromUtf8("8 °C")}));
    // Right after an object with checks: only its elements.
    EXPECT_EQ(nb->childCount(), b->ObjectElements.Count());
    for (int i = 0; i < nb->childCount(); ++i)
        EXPECT_EQ(nb->child(i)->childCount(), 0);
}

TEST_P(Kvk, SetsOfTheTickedNodesInTheCurrentPlan)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id) VALUES (21, 1, 1)"));
    TqorObject* a = ObjectWithSn(0, QStringLiteral("100001"));
    TqorObject* b = ObjectWithSn(1, QStringLiteral("100002"));
    TqorObject* c = ObjectWithSn(2, QStringLiteral("100003"));
    // All three objects get the same plan, three points on the first element, so the differences
    // in the result come from the ticks alone.
    for (TqorObject* o : {a, b, c})
        SetPlan(o, QStringLiteral("<calibration><calibration oeorder=\"%1\" active=\"True\" point0=\"P1\" point1=\"P2\" "
                                  "point2=\"P3\"/></calibration>")
                       .arg(o->ObjectElements.GetItem(0)->ElementOrderNumber()));
    Open();
    ASSERT_EQ(W->CurrentKvkId(), 21);
    TfmKVKObjects picker(W.get());
    picker.Fill(Customer());
    // a whole; b undetermined: two points of its first element; c nothing.
    picker.SetCheck(NodeOf(picker, a), TfmKVKObjects::colC, Qt::Checked);
    QTreeWidgetItem* be = NodeOf(picker, b)->child(0);
    // Points 0 and 2 are ticked and 1 is left, so element and object become PartiallyChecked. Such
    // a node still has to give a set, with just its ticked points.
    picker.SetCheck(be->child(0), TfmKVKObjects::colC, Qt::Checked);
    picker.SetCheck(be->child(2), TfmKVKObjects::colC, Qt::Checked);
    ASSERT_EQ(NodeOf(picker, b)->checkState(TfmKVKObjects::colC), Qt::PartiallyChecked);
    // V and BTK make nothing.
    picker.SetCheck(NodeOf(picker, c), TfmKVKObjects::colV, Qt::Checked);
    picker.SetCheck(NodeOf(picker, c), TfmKVKObjects::colBTK, Qt::Checked);

    // The result is the number of sets made: one for a, one for b, none for c, whose ticks are in
    // other columns.
    EXPECT_EQ(picker.CreateSets(), 2);
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT object_number, cv_set_id, kvk_id FROM cv_set ORDER BY object_number")));
    QStringList sets;
    while (q.next())
        sets << QStringLiteral("%1/%2/%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    // Read as object, set, plan. Both sets have number 1, because set numbers count within an
    // object, and both carry the window's plan 21.
    EXPECT_EQ(sets, (QStringList{"100001/1/21", "100002/1/21"}));
    // Elements with points only, each in its own object's set.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT object_number, element_id FROM cv_element ORDER BY object_number")));
    QStringList elements;
    while (q.next())
        elements << q.value(0).toString() + u'/' + q.value(1).toString();
    EXPECT_EQ(elements, (QStringList{QStringLiteral("100001/%1").arg(a->ObjectElements.GetItem(0)->FieldInt(QStringLiteral("objectelement_id"))),
                                     QStringLiteral("100002/%1").arg(b->ObjectElements.GetItem(0)->FieldInt(QStringLiteral("objectelement_id")))}));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT object_number, point_name FROM cv_element_point ORDER BY object_number, "
                                      "calibration_point_id")));
    QStringList points;
    while (q.next())
        points << q.value(0).toString() + u'/' + q.value(1).toString();
    // Three points for the wholly ticked object and two for the other, where the unticked P2 is
    // missing: 3 + 2 = 5 rows.
    EXPECT_EQ(points, (QStringList{"100001/P1", "100001/P2", "100001/P3", "100002/P1", "100002/P3"}));
    // The window shows its plan's sets again.
    EXPECT_EQ(W->CurrentKvkId(), 21);
    EXPECT_EQ(dmCV->tbCvSet->RecordCount(), 2);
    // ... and the sensors and points of the current one.
    ASSERT_EQ(Str(dmCV->tbCvSet, "object_number"), QStringLiteral("100001"));
    ASSERT_TRUE(dmCV->tbCvElement->Active());
    // These tables follow the current set, so they show the one element and three points of 100001
    // and not all five points.
    EXPECT_EQ(dmCV->tbCvElement->RecordCount(), 1);
    ASSERT_TRUE(dmCV->tbCvElementPoint->Active());
    EXPECT_EQ(dmCV->tbCvElementPoint->RecordCount(), 3);
}

TEST_P(Kvk, AttachTheSetsOfAProtocol)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id) VALUES (4, 1, 1)"));
    // This set already belongs to plan 9 and must keep it, even though the protocol names it.
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, kvk_id) VALUES (1, '123456', 1, 9)"));
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id) VALUES (1, '123456', 2)"));
    // A set without a plan that the protocol does not name; it shows that the update is limited to
    // the protocol's sets.
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id) VALUES (1, '654321', 1)"));
    // Three links, of which the one for 999999 has no row in cv_set. It counts in the total but
    // gives nothing to update.
    for (const auto& [sn, set] : {std::pair{"123456", 1}, std::pair{"123456", 2}, std::pair{"999999", 1}})
        Sql(QStringLiteral("INSERT INTO cv_protocol_link (protocol_number, object_number, cv_set_id) VALUES "
                           "('KL-001-0004', ?, ?)"),
            {QLatin1String(sn), set});
    Open();
    ASSERT_EQ(W->CurrentKvkId(), 4);
    QString asked;
    // Plays the input box: notes what was offered, with "KL-" already filled in, before
    // overwriting it with the full number. Returning true stands for OK.
    W->InputQuery = [&](const QString& caption, const QString& prompt, QString& text) {
        asked = caption + u'|' + prompt + u'|' + text;
        text = QStringLiteral("KL-001-0004");
        return true;
    };
    W->btnKvkAttachProtocol->click();
    EXPECT_EQ(asked, QString::fromUtf8("Zadejte protokol|číslo|KL-"));
    // The total of 3 is the three links. The last count is 1, because of the linked sets only
    // number 2 of 123456 has no plan.
    EXPECT_EQ(Confirmed, QStringList{"Celkem:3\n\rObjekty v KL:2\n\rObjekty v KL bez KVK:1\n\r"});
    EXPECT_EQ(Messages, QStringList{" Upraveno: 1 zaznamu"});
    EXPECT_EQ(Value(QStringLiteral("SELECT kvk_id FROM cv_set WHERE object_number = '123456' AND cv_set_id = 2")).toInt(), 4);
    EXPECT_EQ(Value(QStringLiteral("SELECT kvk_id FROM cv_set WHERE object_number = '123456' AND cv_set_id = 1")).toInt(), 9);
    EXPECT_TRUE(Value(QStringLiteral("SELECT kvk_id FROM cv_set WHERE object_number = '654321'")).isNull());

    // Every set has a plan now: nothing to change.
    Messages.clear();
    Confirmed.clear();
    // A second run with the same number still asks for confirmation, but updates nothing, since
    // the set attached before now has a plan.
    W->btnKvkAttachProtocol->click();
    EXPECT_EQ(Confirmed, QStringList{"Celkem:3\n\rObjekty v KL:2\n\rObjekty v KL bez KVK:0\n\r"});
    EXPECT_EQ(Messages, QStringList{" Upraveno: 0 zaznamu"});
    // Declined: nothing changes.
    Sql(QStringLiteral("UPDATE cv_set SET kvk_id = NULL WHERE cv_set_id = 2"));
    Yes = false;
    Messages.clear();
    W->btnKvkAttachProtocol->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Value(QStringLiteral("SELECT kvk_id FROM cv_set WHERE object_number = '123456' AND cv_set_id = 2")).isNull());
}

TEST_P(Kvk, PrintAndChainsOfTheWindow)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO cv_order (order_id, customer_id, cust_name, order_number) VALUES "
                       "(1, 1, 'Nemocnice', 'OBJ-7')"));
    Sql(QStringLiteral("INSERT INTO cv_order (order_id, customer_id) VALUES (2, 1)"));
    // Flag 1 is the one behind the BTK text, flags 2 and 5 give one condition each; the values
    // asked of the report further down rest on these three.
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id, info1, info2, info5) VALUES "
                       "(4, 1, 1, ?, ?, ?)"),
        {true, true, true});
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, kvk_id) VALUES (1, '123456', 1, 4)"));
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id) VALUES (1, '123456', 2)"));
    Open();
    // Two sets exist but only one belongs to plan 4, so the window has already narrowed the table
    // to its plan.
    EXPECT_EQ(dmCV->tbCvSet->RecordCount(), 1);
    W->show();
    // Showing the window narrows the orders as well: of the customer's two, only order 1 of the
    // current plan is left.
    EXPECT_EQ(dmCV->tbCvOrder->RecordCount(), 1);
    bool shown = false;
    // Stands in for the report's preview, so the click prepares the report and returns at once.
    W->ShowReport = [&] { shown = true; };
    W->btnKvkPrint->click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    QVariant btk, conditions;
    // The report fetches its variables through this handler, which the print has to install first;
    // an empty one would throw when called. It returns true for a name it knows.
    ASSERT_TRUE(dmCV->frxReport2.OnGetValue);
    EXPECT_TRUE(dmCV->frxReport2.OnGetValue(QStringLiteral("BTK"), btk));
    EXPECT_TRUE(dmCV->frxReport2.OnGetValue(QStringLiteral("Conditions"), conditions));
    EXPECT_EQ(btk.toString(), QStringLiteral("BTK"));
    // Two line breaks mean two conditions, from flags 2 and 5.
    EXPECT_EQ(conditions.toString().count(QStringLiteral("\r\n")), 2);
    W->close();
    // Closed: the module's chains as before.
    EXPECT_EQ(dmCV->tbCvOrder->RecordCount(), 2);
}

// Without this line the TEST_P bodies of the fixture would not run. GoogleTest puts them together
// at start-up, so a case written below it is included too.
LAB_ENGINES(Kvk);

// Pictures for a person to look at (run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Picture*').
TEST_P(Kvk, DISABLED_Picture)
{
    // Skips the engine whose parameter is true, so the pictures are made once and the second
    // engine does not overwrite them.
    if (!InstallationReady() || GetParam()) return;
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id, created, address_id, info1, info2) VALUES "
                       "(1, 1, 1, ?, 2, ?, ?)"),
        {QDate(2026, 3, 2), true, true});
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id, created) VALUES (2, 1, 2, ?)"), {QDate(2026, 3, 9)});
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, kvk_id, created) VALUES "
                       "(1, '100001', 1, 1, ?)"),
        {QDateTime(QDate(2026, 3, 3), QTime(9, 0))});
    TqorObject* a = Object(0);
    SetPlan(a, QStringLiteral("<validation><validation name=\"THP\" active=\"True\"/></validation><calibration>"
                              "<calibration oeorder=\"%1\" active=\"True\" point0=\"2 °C\" point1=\"8 °C\"/></calibration>"
                              "<btk><btk note=\"leden\" active=\"-1\"/></btk>")
                   .arg(a->ObjectElements.GetItem(0)->ElementOrderNumber()));
    Open();
    W->show();
    // Lets the pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    W->grab().save(QStringLiteral("/tmp/calib_kvk_window.png"));
    TfmKVKObjects picker(W.get());
    picker.Fill(Customer());
    // One object ticked as a whole and, in the next, only its first element, so that the picture
    // shows ticks set at two levels.
    picker.SetCheck(NodeOf(picker, a), TfmKVKObjects::colC, Qt::Checked);
    picker.SetCheck(NodeOf(picker, Object(1))->child(0), TfmKVKObjects::colC, Qt::Checked);
    picker.show();
    QCoreApplication::processEvents();
    picker.grab().save(QStringLiteral("/tmp/calib_kvk_picker.png"));
}
