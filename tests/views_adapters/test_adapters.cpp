// The grid adapters over the demo installation's model: cells read live from
// the model, writes land in rows and settings (never on the server), details
// follow the master's focused row, and nothing a cell does leaves data().
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Prepares the demo customer and picks the rows that the tests share. Object and Logger point into
// the customer's model and are not owned here. Each test runs once for each engine listed at the
// end of the file.
class Adapters : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_adapters"));
        // Without a ready installation there is no customer to search, so both pointers stay null.
        if (!InstallationReady())
            return;
        // Keeps the first object with at least two object elements, because tests take items 0 and
        // 1 without checking the count. The loops run on to the end, and the !Object test stops
        // later ones from replacing it.
        for (const auto& l : Customer()->Locations)
            for (const auto& o : l->Objects())
                if (o->ObjectElements.Count() >= 2 && !Object)
                    Object = o.get();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers without checking them.
        ASSERT_NE(Object, nullptr);
        Logger = Customer()->Dataloggers.GetItem(0);
        ASSERT_NE(Logger, nullptr);
    }
    void TearDown() override { TearDownInstallation(); }

    // Reads a cell as a view would, through index and data. An invalid QVariant becomes an empty
    // string here, so checks for no value at all compare data() directly.
    static QString Cell(const QAbstractItemModel& m, int r, int c, int role = Qt::DisplayRole)
    {
        return m.data(m.index(r, c), role).toString();
    }
    static void SetXml(TqorBaseObject* o, const char* name, const QString& v)
    {
        TqorXMLField* f = o->XmlFields()->GetFieldByName(QLatin1String(name));
        // The assertion leaves only this helper. The test that called it goes on, now marked as
        // failed.
        ASSERT_NE(f, nullptr) << name;
        f->SetAsString(v);
    }
    static QString Xml(const TqorBaseObject* o, const char* name)
    {
        const TqorXMLField* f = o->XmlFields()->GetFieldByName(QLatin1String(name));
        // The marker keeps a field that does not exist apart from one that is empty.
        return f ? f->AsString() : QStringLiteral("<missing>");
    }

    TqorObject* Object = nullptr;
    TqorDatalogger* Logger = nullptr;
};

// Builds columns known by name, with -1 as the identifier. The adapters receive the address of the
// result, so each test keeps it in a local declared before the grid.
TcxTableView View(std::initializer_list<const char*> names)
{
    TcxTableView v;
    for (const char* n : names)
        v.Columns << TcxColumn{QLatin1String(n), -1, {}};
    return v;
}

// The counterpart of View: columns with an identifier and no name, for adapters that are used
// without a view.
QList<TcxColumn> Ids(std::initializer_list<int> ids)
{
    QList<TcxColumn> c;
    for (int i : ids)
        c << TcxColumn{{}, i, {}};
    return c;
}

TEST_P(Adapters, LoggerCellsByNameAndByIdentifierWithTheirMarkers)
{
    // One good column and two kinds of bad one: a known prefix with an unknown field, which shows
    // the column's name after a question mark, and a foreign prefix, which shows a fixed marker.
    const TcxTableView view = View({"tvDLR_serial_number", "tvDLR_nosuchfield", "xyDLR_serial_number"});
    TcxDataSource_Datalogger named(&view, TcxList<TqorDatalogger>::Of(&Customer()->Dataloggers));
    ASSERT_EQ(named.rowCount(), Customer()->Dataloggers.Count());
    EXPECT_EQ(Cell(named, 0, 0), Logger->FieldStr(QStringLiteral("serial_number")));
    EXPECT_EQ(Cell(named, 0, 1), QStringLiteral("? tvDLR_nosuchfield"));
    EXPECT_EQ(Cell(named, 0, 2), QStringLiteral("[ ?? ]"));

    TcxDataSource_Datalogger byId(nullptr, TcxList<TqorDatalogger>::Of(&Customer()->Dataloggers));
    // Identifiers 0 to 2 stand for address, serial number and version. 3 is the first one without
    // a column and gives the marker.
    byId.SetColumns(Ids({0, 1, 2, 3}));
    EXPECT_EQ(Cell(byId, 0, 0), Logger->FieldStr(QStringLiteral("address")));
    EXPECT_EQ(Cell(byId, 0, 1), Logger->FieldStr(QStringLiteral("serial_number")));
    EXPECT_EQ(Cell(byId, 0, 2), Logger->FieldStr(QStringLiteral("version")));
    EXPECT_EQ(Cell(byId, 0, 3), QStringLiteral("[ ??? ]"));

    // The model is read at each question: a changed row shows at once.
    Logger->qorRecord->FieldByName(QStringLiteral("serial_number"))->SetAsString(QStringLiteral("NEW-SN"));
    EXPECT_EQ(Cell(named, 0, 0), QStringLiteral("NEW-SN"));
    EXPECT_FALSE(named.flags(named.index(0, 0)) & Qt::ItemIsEditable) << "the logger grid is read-only";
}

// A column finds its field once and reaches it by position; a row whose
// fields come in another order (built from other columns, or given a field
// since) still shows its own field, and the other rows theirs.
TEST_P(Adapters, RowsWithAnotherFieldOrderShowTheirOwnFields)
{
    // The rows 0, 1 and 2 are used below: an ordinary one, the reversed one, and one that gets a
    // field later.
    ASSERT_GE(Customer()->Dataloggers.Count(), 3);
    TqorDatalogger* second = Customer()->Dataloggers.GetItem(1);
    TqorDatalogger* third = Customer()->Dataloggers.GetItem(2);
    const TqorFields& own = second->qorRecord->FieldList();
    TqorDataSet reversed;
    // Defining the fields from last to first gives a record with the same names and types at other
    // positions.
    for (int i = own.Count() - 1; i >= 0; --i)
        reversed.AddFieldDef(own.GetItem(i)->Name, own.GetItem(i)->DataType, own.GetItem(i)->Size);
    reversed.CreateDataSet();
    auto other = std::make_unique<TqorRecord>(second->qorRecord->RecordKey(), &reversed);
    ASSERT_EQ(other->FieldList().Count(), own.Count());
    // Values are copied across the mirrored order: with five fields, field 0 goes to position 4.
    for (int i = 0; i < own.Count(); ++i)
        other->FieldList().GetItem(own.Count() - 1 - i)->SetValue(own.GetItem(i)->Value());
    // A value of its own, so a cell read from the old position or from the old record cannot pass
    // by chance.
    other->FieldByName(QStringLiteral("serial_number"))->SetAsString(QStringLiteral("REVERSED-SN"));
    std::swap(second->qorRecord, other);
    // Puts the original record back however the test ends. The guard is declared after the data
    // set and the spare record, so it runs before they are destroyed and the customer is not left
    // with a row built on a local.
    const auto restore = qScopeGuard([&] { std::swap(second->qorRecord, other); });

    const TcxTableView view = View({"tvDLR_serial_number", "tvDLR_address"});
    TcxDataSource_Datalogger grid(&view, TcxList<TqorDatalogger>::Of(&Customer()->Dataloggers));
    const auto expectRows = [&](const char* when) {
        // The order goes forward and back, so the odd row is entered from and left towards an
        // ordinary one in both directions, and a position remembered from one row is tried on the
        // next.
        for (int r : {0, 1, 2, 1, 0}) {
            const TqorDatalogger* d = Customer()->Dataloggers.GetItem(r);
            EXPECT_EQ(Cell(grid, r, 0), d->FieldStr(QStringLiteral("serial_number"))) << when << " row " << r;
            EXPECT_EQ(Cell(grid, r, 1), d->FieldStr(QStringLiteral("address"))) << when << " row " << r;
        }
    };
    expectRows("reversed row");
    EXPECT_EQ(Cell(grid, 1, 0), QStringLiteral("REVERSED-SN"));

    // A field added to a row of the common order puts the row out of it.
    auto added = std::make_unique<TqorField>();
    added->Name = QStringLiteral("added_here");
    // The list takes over the field. The same grid has already read this row, so the position it
    // found earlier has to be checked again.
    third->qorRecord->FieldList().Add(std::move(added));
    third->qorRecord->FieldByName(QStringLiteral("serial_number"))->SetAsString(QStringLiteral("THIRD-SN"));
    expectRows("field added");
    EXPECT_EQ(Cell(grid, 2, 0), QStringLiteral("THIRD-SN"));
}

TEST_P(Adapters, DetailsFollowTheMastersFocusedRowAndHaveNoRowsWithoutOne)
{
    const TcxTableView lv = View({"tvDLR_serial_number"});
    const TcxTableView mv = View({"tvMDL_serial_number"});
    const TcxTableView ev = View({"tvELE_name", "tvELE_UsedCount"});
    TcxDataSource_Datalogger loggers(&lv, TcxList<TqorDatalogger>::Of(&Customer()->Dataloggers));
    // Each detail gets its master by address, and the masters are declared first so that they
    // outlive the details.
    TcxDataSource_Module modules(&mv, &loggers);
    TcxDataSource_Element elements(&ev, &modules, false);
    // The last argument picks the list: false shows the module's elements, true its available
    // ones. Both grids follow the same module grid.
    TcxDataSource_Element available(nullptr, &modules, true);
    available.SetColumns(Ids({4, 5, 8, 9}));

    EXPECT_EQ(modules.rowCount(), 0) << "no logger focused";
    EXPECT_EQ(elements.rowCount(), 0);
    EXPECT_EQ(available.rowCount(), 0);
    EXPECT_EQ(available.GetAvailableElement(0), nullptr);

    // The spy is attached before the master moves, since it records only the signals sent after it
    // was made.
    QSignalSpy reset(&modules, &QAbstractItemModel::modelReset);
    loggers.SetFocusedRecord(0);
    EXPECT_GE(reset.count(), 1) << "the detail re-reads when the master moves";
    ASSERT_EQ(modules.rowCount(), Logger->Modules.Count());
    EXPECT_EQ(modules.GetMasterRecordIndex(), 0);
    EXPECT_EQ(elements.rowCount(), 0) << "no module focused yet";

    // The second module is used, so a detail that read row 0 regardless of the focus would be
    // likely to show.
    modules.SetFocusedRecord(1);
    TqorModule* m = Logger->Modules.GetItem(1);
    ASSERT_EQ(elements.rowCount(), m->Elements.Count());
    EXPECT_EQ(Cell(elements, 0, 0), m->Elements.GetItem(0)->FieldStr(QStringLiteral("name")));
    // AvailableElements can be null, which has to count as no rows.
    EXPECT_EQ(available.rowCount(), m->AvailableElements ? m->AvailableElements->Count() : 0)
        << "a module whose list does not exist yet has none";

    // Another logger: the module detail loses its focus and the element grid its rows.
    loggers.SetFocusedRecord(1);
    EXPECT_EQ(modules.FocusedRecord(), -1);
    // The change passes through two levels: the new logger clears the module focus, and without a
    // focused module the element grid is empty.
    EXPECT_EQ(elements.rowCount(), 0);
}

TEST_P(Adapters, ElementUsedCountShowsHowManyObjectElementsUseEachElement)
{
    TqorObjectElement* first = Object->ObjectElements.GetItem(0);
    TqorObjectElement* second = Object->ObjectElements.GetItem(1);
    TqorElement* shared = first->Element();
    TqorElement* orphan = second->Element();
    // The elements have to differ, or moving the second object element to the first one's element
    // would change nothing.
    ASSERT_TRUE(shared && orphan && shared != orphan);
    second->SetElement(shared);
    // The counts are worked out by this call, so it has to follow the change of element. The
    // shared one then has two users and the orphan none.
    Customer()->RecalcUsedCount();

    // The grids read this list through its address, so it is declared before them and its order
    // gives the rows: shared is row 0 and orphan row 1.
    std::vector<TqorElement*> list{shared, orphan};
    const TcxTableView view = View({"tvELE_UsedCount", "tvELE_element_id", "tvXXX_name"});
    TcxDataSource_Element grid(&view, nullptr, false, TcxList<TqorElement>::Of(&list));
    EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("2"));
    EXPECT_EQ(Cell(grid, 1, 0), QStringLiteral("0"));
    EXPECT_EQ(Cell(grid, 0, 1), shared->FieldStr(QStringLiteral("element_id")));
    EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("[ ??? ]"));

    TcxDataSource_Element byId(nullptr, nullptr, false, TcxList<TqorElement>::Of(&list));
    byId.SetColumns(Ids({0, 1, 9999}));
    EXPECT_EQ(Cell(byId, 0, 0), QStringLiteral("2")) << "identifier 0 is the use count";
    // Identifier 1 is a position in the record's field list, while 0 is taken by the use count.
    // 9999 lies past the end and gives the marker.
    EXPECT_EQ(Cell(byId, 0, 1), shared->qorRecord->FieldList().GetItem(1)->AsString());
    EXPECT_EQ(Cell(byId, 0, 2), QStringLiteral("[ ??? ]"));
}

TEST_P(Adapters, ObjectElementColumnsReadAndWriteRowsSettingsAndFlags)
{
    TqorObjectElement* oe = Object->ObjectElements.GetItem(0);
    TqorElement* e = oe->Element();
    ASSERT_NE(e, nullptr);
    SetXml(oe, "ext_param", QStringLiteral("ES"));
    SetXml(e, "unit_measure", QString());
    SetXml(oe, "sensor_type2", QString());
    // The names say where a value lives: tvOELY is a flag letter in a setting, tvELEX a setting of
    // the element, tvOELX one of the object element, and tvOEL_ a field of its row. tvServiceSN
    // reads the element's module.
    const TcxTableView view = View({"tvOELYext_param_E", "tvELEXUnit_Measure", "tvOELXsensor_type2",
                                    "tvOEL_element_order_number", "tvServiceSN", "tvBOGUS", "tvOELYnofield_E"});
    TcxDataSource_ObjectElements grid(&view, TcxList<TqorObjectElement>::Of(&Object->ObjectElements));

    EXPECT_EQ(grid.data(grid.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("0")) << "an element without a unit";
    EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("0"));
    EXPECT_EQ(Cell(grid, 0, 3), oe->FieldStr(QStringLiteral("element_order_number")));
    EXPECT_EQ(Cell(grid, 0, 4), e->Module()->FieldStr(QStringLiteral("serial_number")));
    EXPECT_EQ(Cell(grid, 0, 5), QStringLiteral("[ ?? ]"));
    EXPECT_EQ(Cell(grid, 0, 6), QStringLiteral("? tvOELYnofield_E"));

    // Clearing the flag removes the letter, setting it appends it again.
    ASSERT_TRUE(grid.setData(grid.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Only the E goes: ES becomes S, and the other flag stays.
    EXPECT_EQ(Xml(oe, "ext_param"), QStringLiteral("S"));
    EXPECT_EQ(grid.data(grid.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(grid.setData(grid.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    // The letter is added at the end, so the text is now SE and not the ES it started as.
    EXPECT_EQ(Xml(oe, "ext_param"), QStringLiteral("SE"));
    // A lower-case letter in the text is the same flag.
    SetXml(oe, "ext_param", QStringLiteral("eSe"));
    ASSERT_TRUE(grid.setData(grid.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Both lower-case letters are removed, so no second e is left to keep the flag set.
    EXPECT_EQ(Xml(oe, "ext_param"), QStringLiteral("S"));

    // The column belongs to the element, so the edit lands in the element's settings and not in
    // those of the object element.
    ASSERT_TRUE(grid.setData(grid.index(0, 1), QStringLiteral("7")));
    EXPECT_EQ(Xml(e, "unit_measure"), QStringLiteral("7"));
    EXPECT_FALSE(grid.flags(grid.index(0, 4)) & Qt::ItemIsEditable) << "the module's serial number is not edited here";

    // Without an element: the element columns say so and are not written.
    oe->SetElement(nullptr);
    EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("??"));
    EXPECT_EQ(Cell(grid, 0, 4), QStringLiteral("[ -- ]"));
    // The result of the call is not checked. What counts is that the element held before keeps its
    // 7.
    grid.setData(grid.index(0, 1), QStringLiteral("9"));
    EXPECT_EQ(Xml(e, "unit_measure"), QStringLiteral("7"));
    oe->SetElement(e);

    TcxDataSource_ObjectElements noView(nullptr, TcxList<TqorObjectElement>::Of(&Object->ObjectElements));
    noView.SetColumns(Ids({0}));
    // The element is linked again by now, so this marker comes from the missing view and not from
    // a missing element.
    EXPECT_EQ(Cell(noView, 0, 0), QStringLiteral("???"));
}

TEST_P(Adapters, LimitsDelaysAreOneValueForMinimumAndMaximum)
{
    TqorObjectElement* oe = Object->ObjectElements.GetItem(0);
    TqorElement* e = oe->Element();
    TcxDataSource_ObjectElementLimits grid(TcxList<TqorObjectElement>::Of(&Object->ObjectElements));
    // Identifier 13 is one past the last column and is there to show the marker.
    grid.SetColumns(Ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    struct Case {
        int column;
        const char* first;
        const char* second;
    };
    // Two columns lead to each delay: 2 and 7 write the alarm delay, 4 and 5 the crash delay. Each
    // write has to set the minimum and the maximum together.
    const Case cases[] = {{2, "alarm_min_delay", "alarm_max_delay"}, {7, "alarm_min_delay", "alarm_max_delay"},
                          {4, "crash_min_delay", "crash_max_delay"}, {5, "crash_min_delay", "crash_max_delay"}};
    // The value grows with each case, from 3 to 6, so a number left by an earlier column cannot
    // pass for the new one.
    int value = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A new spy for each case starts at zero, so exactly one signal is expected for each
        // write.
        QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(grid.setData(grid.index(0, c.column), QString::number(value)));
        EXPECT_EQ(Xml(e, c.first), QString::number(value));
        EXPECT_EQ(Xml(e, c.second), QString::number(value));
        // The whole grid is read again.
        ASSERT_EQ(changed.count(), 1);
        // The signal's first two arguments are the top left and bottom right cells, and here they
        // span the whole grid.
        EXPECT_EQ(changed.at(0).at(0).toModelIndex(), grid.index(0, 0));
        EXPECT_EQ(changed.at(0).at(1).toModelIndex(), grid.index(grid.rowCount() - 1, grid.columnCount() - 1));
        ++value;
    }

    SetXml(oe, "element_name", QString());
    EXPECT_EQ(Cell(grid, 0, 0), e->FieldStr(QStringLiteral("name"))) << "an empty name shows the element's";
    e->qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(3);
    // The active column shows and stores a yes or no: the stored 3 reads as 1, and a typed 2 is
    // saved as 1.
    EXPECT_EQ(Cell(grid, 0, 9), QStringLiteral("1"));
    ASSERT_TRUE(grid.setData(grid.index(0, 9), QStringLiteral("2")));
    EXPECT_EQ(e->FieldInt(QStringLiteral("active")), 1);
    EXPECT_FALSE(grid.flags(grid.index(0, 11)) & Qt::ItemIsEditable);
    EXPECT_EQ(Cell(grid, 0, 13), QStringLiteral("[ ??? ]"));

    // An object element whose element is gone says so and is never written.
    oe->SetElement(nullptr);
    // The text is made of the object element's own order number and identifier, which it still has
    // without an element.
    EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Neexistuje: %1 [%2]")
                                    .arg(oe->FieldStr(QStringLiteral("element_order_number")),
                                         oe->FieldStr(QStringLiteral("objectelement_id"))));
    EXPECT_EQ(Cell(grid, 0, 11), oe->FieldStr(QStringLiteral("element_order_number")));
    EXPECT_EQ(Cell(grid, 0, 3), QStringLiteral("[ ??? ]"));
    grid.setData(grid.index(0, 2), QStringLiteral("99"));
    // The 4 is left from the second case above, which wrote the alarm delay through column 7.
    EXPECT_EQ(Xml(e, "alarm_min_delay"), QStringLiteral("4"));
    oe->SetElement(e);
}

TEST_P(Adapters, TemplatesOfOneKindInAListOfTheirOwn)
{
    TqorXmlTemplates& all = Customer()->XmlTemplates;
    const int before = all.Count();
    int ofKind = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& t : all)
        ofKind += t->FieldStr(QStringLiteral("typ")) == QLatin1String("E");
    ASSERT_GT(ofKind, 0);
    // With templates of kind E only, a grid that ignored the kind would pass the row count below.
    ASSERT_LT(ofKind, before) << "the demo holds templates of other kinds";
    {
        // The block ends the adapter's life before the customer's list is counted again. The
        // adapter's filtered list must not take the templates with it when it goes.
        TcxDataSource_XmlTemplates grid(nullptr, TcxList<TqorXmlTemplate>::Of(&all), QStringLiteral("E"));
        grid.SetColumns(Ids({2, 6, 7}));
        ASSERT_EQ(grid.rowCount(), ofKind);
        for (int r = 0; r < grid.rowCount(); ++r)
            EXPECT_EQ(Cell(grid, r, 1), QStringLiteral("E"));
        EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("[ ??? ]"));
        ASSERT_TRUE(grid.setData(grid.index(0, 0), QStringLiteral("NEW_KEY")));
        // The filtered list refers to the customer's own templates, so the edit is read back from
        // the template itself.
        EXPECT_EQ(grid.Item(0)->FieldStr(QStringLiteral("key")), QStringLiteral("NEW_KEY"));
    }
    EXPECT_EQ(all.Count(), before) << "freeing the adapter leaves the customer's templates";
    for (const auto& t : all)
        EXPECT_FALSE(t->FieldStr(QStringLiteral("typ")).isEmpty());
}

TEST_P(Adapters, CustomerLocationObjectAndWorkstationGrids)
{
    const TcxTableView cv = View({"tvCUS_name", "tvLOC_name"});
    const TcxTableView lv = View({"tvLOC_name"});
    // The two names differ only in case, which the object grid tells apart: the second one gives
    // no value.
    const TcxTableView ov = View({"tvOBJ_name", "tvObj_name"});
    TcxDataSource_Customer customers(&cv, TcxList<TqorCustomer>::Of(&Customers()));
    TcxDataSource_Location locations(&lv, &customers);
    // The three grids form a chain: the focused customer gives the locations, and the focused
    // location gives the objects.
    TcxDataSource_Object objects(&ov, &locations);
    EXPECT_EQ(Cell(customers, 0, 0), Customer()->FieldStr(QStringLiteral("name")));
    EXPECT_EQ(Cell(customers, 0, 1), QStringLiteral("[ ?? ]"));
    EXPECT_EQ(locations.rowCount(), 0);
    customers.SetFocusedRecord(0);
    ASSERT_EQ(locations.rowCount(), Customer()->Locations.Count());
    locations.SetFocusedRecord(0);
    TqorLocation* l = Customer()->Locations.GetItem(0);
    ASSERT_EQ(objects.rowCount(), l->Objects().Count());
    EXPECT_EQ(Cell(objects, 0, 0), l->Objects().GetItem(0)->FieldStr(QStringLiteral("name")));
    EXPECT_EQ(objects.data(objects.index(0, 1), Qt::DisplayRole), QVariant()) << "the detail names its columns tvOBJ_";

    // Without the grand-master's row, the location grid reads its own list.
    std::vector<TqorLocation*> own{Customer()->Locations.GetItem(1)};
    TcxDataSource_Customer noFocus(&cv, TcxList<TqorCustomer>::Of(&Customers()));
    // The master is there but has no focused row, so the grid falls back to the list passed as the
    // last argument.
    TcxDataSource_Location ownList(&lv, &noFocus, TcxList<TqorLocation>::Of(&own));
    ASSERT_EQ(ownList.rowCount(), 1);
    EXPECT_EQ(Cell(ownList, 0, 0), own[0]->FieldStr(QStringLiteral("name")));

    const TcxTableView wv = View({"tvCli_name_pc", "tvCliXState", "tvXXX_a"});
    TcxDataSource_Clients clients(&wv, TcxList<TqorClient>::Of(&Customer()->Clients));
    ASSERT_GT(clients.rowCount(), 0);
    EXPECT_EQ(Cell(clients, 0, 0), Customer()->Clients.GetItem(0)->FieldStr(QStringLiteral("name_pc")));
    EXPECT_EQ(Cell(clients, 0, 1), QStringLiteral("A"));
    EXPECT_EQ(Cell(clients, 0, 2), QStringLiteral("[ ??? ]"));
}

TEST_P(Adapters, MassPrintCellsAndTheStartOfTheEditedRow)
{
    TqorMassPrintings prints;
    for (int i = 0; i < 2; ++i) {
        // The keys are (1, -1) and (1, -2), so the two rows stay distinct.
        auto p = std::make_unique<TqorMassPrinting>(Ci(), Customer()->DbMain(),
                                                    RRecordKey{QStringLiteral("customer_id;report_id"), {1, -1 - i}});
        p->qorRecord->FieldByName(QStringLiteral("report_name"))->SetAsString(QStringLiteral("Tisk %1").arg(i));
        p->qorRecord->FieldByName(QStringLiteral("report_interval"))->SetAsInteger(i == 0 ? 1 : 9);
        // The list takes ownership. The pointers fetched below remain usable as long as prints
        // keeps its items.
        prints.Add(std::move(p));
    }
    TqorMassPrinting* first = prints.GetItem(0);
    TqorMassPrinting* second = prints.GetItem(1);
    SetXml(first, "style", QStringLiteral("3"));
    SetXml(first, "orientation", QStringLiteral("1"));
    SetXml(first, "journal", QStringLiteral("1"));
    SetXml(second, "style", QStringLiteral("x"));

    const TcxTableView view = View({"tvReport_name", "tvReport_time_start", "tvReport_interval", "tvReport_style",
                                    "tvReport_orientation", "tvReport_journal", "tvReport_other"});
    TMainDataModule dm;
    TcxDataSource_MassPrinting grid(&view, TcxList<TqorMassPrinting>::Of(&prints));
    QStringList messages;
    // Collects the messages, so the test can compare their text and count and no dialog waits for
    // an answer.
    grid.ShowMessage = [&](const QString& t) { messages << t; };

    EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Tisk 0"));
    EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("týden"));
    EXPECT_EQ(Cell(grid, 0, 3), QStringLiteral("žurnál - objekty mimo meze"));
    EXPECT_EQ(Cell(grid, 0, 4), QStringLiteral("na šířku"));
    // The journal column is a check box, so its state is read through the check role and not as
    // text.
    EXPECT_EQ(grid.data(grid.index(0, 5), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(grid.data(grid.index(0, 6), Qt::DisplayRole), QVariant());
    // Codes outside the lists show the stored value instead of failing.
    EXPECT_EQ(Cell(grid, 1, 2), QStringLiteral("9"));
    EXPECT_EQ(Cell(grid, 1, 3), QStringLiteral("x"));

    // The start typed into the second row goes into the second row, whichever
    // row has the focus.
    grid.SetFocusedRecord(0);
    ASSERT_TRUE(grid.setData(grid.index(1, 1), QStringLiteral("24.12.2026 6:30:00")));
    // The day comes first and the hour may have a single digit: the text becomes 24 December 2026,
    // 6:30.
    EXPECT_EQ(second->qorRecord->FieldByName(QStringLiteral("report_time_start"))->AsDateTime(),
              QDateTime(QDate(2026, 12, 24), QTime(6, 30)));
    EXPECT_TRUE(first->qorRecord->FieldByName(QStringLiteral("report_time_start"))->IsNull());
    EXPECT_TRUE(messages.isEmpty());
    // The text is no date, so one message is shown and the start stays empty.
    grid.setData(grid.index(0, 1), QStringLiteral("zítra"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Vyplňte, prosím, datum počátku tisku")});
    EXPECT_TRUE(first->qorRecord->FieldByName(QStringLiteral("report_time_start"))->IsNull());

    // A write without a setting name goes to the row's report_interval, the others to the named
    // setting. The cases run in order on one row: abc follows the 2, so the stored 0 comes from
    // that write and is not left from before.
    const struct {
        int column;
        QVariant value;
        const char* setting;
        const char* stored;
    } writes[] = {{2, QStringLiteral("2"), nullptr, "2"},
                  {2, QStringLiteral("abc"), nullptr, "0"},
                  {3, 1, "style", "1"},
                  {4, QStringLiteral("0"), "orientation", "0"},
                  {5, false, "journal", "0"}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.column);
        ASSERT_TRUE(grid.setData(grid.index(0, w.column), w.value));
        if (w.setting)
            EXPECT_EQ(Xml(first, w.setting), QLatin1String(w.stored));
        else
            EXPECT_EQ(first->FieldStr(QStringLiteral("report_interval")), QLatin1String(w.stored));
    }
}

// The parameter selects the engine, and the function turns it into the last part of the test's
// name, so a failure shows which of the two it came from.
INSTANTIATE_TEST_SUITE_P(Engines, Adapters, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
