// Print requests by kind against the demo installation (SQLite and
// PostgreSQL): template choice, page layout, what the printed PDF says,
// and the errors of bad requests.
#include "print_fixture.h"

#include "core/model/u_qor_customer.h"
#include "printing/u_print_types.h"
#include "views/chart/u_chart.h"

#include <QDir>

namespace {

// Adds nothing to the base class and only gives these tests a parameterized suite of their own.
class PrintRequests : public PrintFixture {};

// Checks the choice of template by itself, without printing. The request kind, its extra items,
// the customer's id and the switch for custom values all take part in it.
TEST_P(PrintRequests, TemplateChoiceByKindItemsAndCustomer)
{
    if (!InstallationReady())
        return;
    TqorCustomer* c = Customer();
    TqorObject* o = FirstObject();
    // The loop overwrites the id in the shared customer object, so the real one is kept for the
    // ordinary cases and for putting it back.
    const int realId = c->ci.customer_id;
    struct Case {
        int kind;
        std::vector<std::pair<int, QVariant>> items;
        int customerId;
        bool custom;
        const char* expected;
    };
    // Item 34 turns kind 1 into a table. Customer 147 gets the English chart and customer 70 its
    // own label, while with custom values on the other charts take the "C" variant. For kind 2 the
    // first part of item 21 is the style: 0 and 1 lead to a chart, 3 to the journal.
    const Case cases[] = {
        {1, {{34, 3}}, 147, false, "repQORObjectTable_10"},
        {1, {}, 147, true, "repQORObjectChart_ENG_10"},
        {1, {}, realId, true, "repQORObjectChartC_10"},
        {1, {}, realId, false, "repQORObjectChart_10"},
        {2, {{21, QStringLiteral("0|1|1|0|0|0")}}, realId, true, "repQORObjectChartC_11"},
        {2, {{21, QStringLiteral("1|1|1|0|0|0")}}, realId, false, "repQORObjectChart_11"},
        {2, {{21, QStringLiteral("3")}}, realId, true, "repQORJournal_10"},
        {4, {}, 70, false, "REPQOROBJECTLABEL_12"},
        {6, {}, 70, false, "REPQOROBJECTLABEL_12"},
        {6, {}, realId, false, "REPQOROBJECTLABEL_11"},
        {3, {}, realId, false, "repQORSystemOverview_10"},
        {5, {}, realId, false, "repQORJournal_10"},
        {7, {}, realId, false, "repQORCustomerOverview_10"},
        {8, {}, realId, false, "repQORSystemOverviewCust_10"},
        {9, {}, realId, false, "repQORStorageProtocol"},
        {10, {}, realId, false, "repQORObjectInfo_10"},
        {11, {}, realId, false, "repQORSystemOverviewKVKDC_10"},
    };
    for (const Case& k : cases) {
        c->ci.customer_id = k.customerId;
        c->SetCustomValues(k.custom);
        TqorParamList pl;
        // Kind 4 carries its label size as the value of its own item, so it needs a number here.
        // The other kinds in the table are chosen without one.
        pl.Add(k.kind, o, k.kind == 4 ? QVariant(1) : QVariant());
        for (const auto& [type, v] : k.items)
            pl.Add(type, nullptr, v);
        EXPECT_EQ(Print->ReportTemplateName(&pl), QString::fromLatin1(k.expected)) << "kind " << k.kind;
        // Every chosen template is built in and loads.
        EXPECT_NO_THROW(Print->SelectReportTemplate(&pl)) << k.expected;
    }
    // Labels of normal size by item 4 = 0.
    c->ci.customer_id = realId;
    TqorParamList labels;
    labels.Add(4, nullptr, 0);
    EXPECT_EQ(Print->ReportTemplateName(&labels), QStringLiteral("REPQOROBJECTLABEL_10"));
    // Switches the custom values off again, since the last cases of the loop may have changed them
    // on an object that others use too.
    c->SetCustomValues(false);
}

// Follows one chart request from the loaded readings to the text of the PDF. It also checks what
// the request leaves behind on the object and on the chart.
TEST_P(PrintRequests, ObjectChartPrintsTheObjectAndLeavesNoChartHung)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    TqorChart chart;
    // The chart is never shown in a window here, so it gets its size by hand.
    chart.resize(900, 500);
    chart.Initialize(o);
    const TqorObjectListData* data = LoadData(o);
    ASSERT_GT(data->Count(), 0);
    chart.Prepare(&data->Chart, From, To);
    TqorParamList pl;
    pl.Add(1, o);
    pl.Add(22, data);
    pl.Add(24, &chart);
    pl.Add(20, nullptr, QVariantList{From, To});
    pl.Add(33, nullptr, 1);
    // Asks for landscape. The body is then 1028 units wide, against the 718 units that the table
    // test divides into columns.
    pl.Add(25, nullptr, 1);
    pl.Add(26, nullptr, 2);
    Print->AddNewTask(&pl, true);
    EXPECT_EQ(Shown, 1);
    // The chart hangs on the object only while the report is being printed. A pointer left here
    // would outlive the local chart.
    EXPECT_EQ(o->TagO, nullptr);
    // The request turns the background white for the paper, and the chart keeps that colour
    // afterwards.
    EXPECT_EQ(chart.BackgroundColor(), QColor(Qt::white));
    TqorReportBand* band = Print->frxMain.FindBand(QStringLiteral("MasterData1"));
    ASSERT_NE(band, nullptr);
    EXPECT_DOUBLE_EQ(band->Width, 1028);
    // Item 26 is 2, so the full height of 578 is halved to 289. The picture inside the band stays
    // 40 units lower, at 249.
    EXPECT_DOUBLE_EQ(band->Height, 578 / 2.0);
    EXPECT_DOUBLE_EQ(Print->frxMain.FindPicture(QStringLiteral("pdb_chart"))->Height, 578 / 2.0 - 40);
    // The portrait-drawn header and footer reach across the landscape body.
    const TqorReportText* pageNo = Print->frxMain.FindText(QStringLiteral("pfPage"));
    ASSERT_NE(pageNo, nullptr);
    // The right edge is what counts: left plus width has to reach the 1028 units of the landscape
    // body.
    EXPECT_NEAR(pageNo->Left + pageNo->Width, 1028, 0.01);
    const TqorReportComponent* footerLine = Print->frxMain.FindObject(QStringLiteral("pfLine"));
    ASSERT_NE(footerLine, nullptr);
    // FindObject returns the general component type, so the cast is needed to get at the width.
    EXPECT_NEAR(static_cast<const TqorReportObject*>(footerLine)->Width, 1028, 0.01);
    const QString text = PdfPlain();
    EXPECT_TRUE(text.contains(o->FieldStr(QStringLiteral("name")))) << text.toStdString();
    EXPECT_TRUE(text.contains(From.toString(QStringLiteral("dd.MM.yyyy")))) << text.toStdString();
    // The chart is drawn as vector drawing: its legend text is text in the PDF.
    EXPECT_TRUE(text.contains(o->ObjectElements.GetItem(0)->ElementName())) << text.toStdString();
}

// Customer 147 gets its English page from a request with nothing but the object, the chart and the
// period. No readings and no layout items are passed.
TEST_P(PrintRequests, EnglishStorageLogPageOfItsCustomer)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    const int own = o->ci.customer_id;
    o->ci.customer_id = 147;
    // The object and the customer each carry a copy of the id, so both are changed and both are
    // put back after printing.
    Customer()->ci.customer_id = 147;
    TqorChart chart;
    chart.Initialize(o);
    TqorParamList pl;
    pl.Add(1, o);
    pl.Add(24, &chart);
    pl.Add(20, nullptr, QVariantList{From, To});
    Print->AddNewTask(&pl, true);
    // Put back before the checks, none of which depends on the changed id.
    o->ci.customer_id = own;
    Customer()->ci.customer_id = own;
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectChart_ENG_10"));
    const QString text = PdfPlain();
    // The heading is the object's name followed directly by the fixed title, so finding both in
    // one string also proves their order.
    EXPECT_TRUE(text.contains(o->FieldStr(QStringLiteral("name")) + QStringLiteral(" TAVRIN ONSITE TEMPERATURE STORAGE LOG")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("printed out: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("OBJECT NAME:")));  // hidden
}

TEST_P(PrintRequests, ObjectTableColumnsAndCells)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    const TqorObjectListData* data = LoadData(o);
    struct Case {
        int columns;
        int bandColumns;
    };
    // A single column is expressed as 0 columns in the band, which switches the column layout off.
    // Three columns are passed on as they are.
    for (const Case& k : {Case{1, 0}, Case{3, 3}}) {
        TqorParamList pl;
        pl.Add(1, o);
        pl.Add(22, data);
        pl.Add(20, nullptr, QVariantList{From, To});
        pl.Add(34, nullptr, k.columns);
        Print->AddNewTask(&pl, true);
        TqorReportBand* band = Print->frxMain.FindBand(QStringLiteral("MasterData1"));
        EXPECT_EQ(band->Columns, k.bandColumns);
        // The width is shared evenly: 718 / 3 is about 239.33 units. Without a column layout there
        // is no width to check.
        if (k.columns == 3)
            EXPECT_NEAR(band->ColumnWidth, 718.0 / 3, 0.01);
    }
    // One title per object element: its name and unit; cells of the first row.
    const QString text = PdfPlain();
    // From here on the text is that of the last printed report, the one with three columns.
    const QString title = o->ObjectElements.GetItem(0)->ElementName();
    EXPECT_TRUE(text.contains(title)) << text.toStdString();
    // The expected text comes from the same formatting function with the same show type, state and
    // value, so the check does not depend on the demo data having a particular reading.
    const QString cell = TdmPrint::ReportValueText(o->ObjectElements.GetItem(0)->ShowType(), data->State(0, 0),
                                                   data->Value(0, 0));
    EXPECT_TRUE(text.contains(cell)) << cell.toStdString();
}

// Prints two objects in one request into a stream, then repeats the request with the journal style
// and lets it be shown. Both use the same serial numbers and period.
TEST_P(PrintRequests, ObjectsLayoutStreamAndJournalStyle)
{
    if (!InstallationReady())
        return;
    TqorObject* a = Customer()->Objects.GetItem(0);
    TqorObject* b = Customer()->Objects.GetItem(1);
    // Kind 2 takes its objects as serial numbers separated by commas, looked up in the customer
    // passed with the item.
    const QString serials = a->FieldStr(QStringLiteral("object_sn")) + QLatin1Char(',') + b->FieldStr(QStringLiteral("object_sn"));
    QBuffer stream;
    // The buffer is opened for writing before the request receives it.
    stream.open(QIODevice::WriteOnly);
    TqorParamList pl;
    pl.Add(2, Customer(), serials);
    pl.Add(20, nullptr, QVariantList{From, To});
    pl.Add(21, nullptr, QStringLiteral("1|1|2|1|0|1"));
    pl.Add(101, static_cast<QIODevice*>(&stream));
    Print->AddNewTask(&pl, true);
    EXPECT_EQ(Shown, 0);  // written into the stream, nothing shown
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectChart_11"));
    TqorReportBand* band = Print->frxMain.FindBand(QStringLiteral("MasterData1"));
    EXPECT_DOUBLE_EQ(band->Height, 249);
    EXPECT_EQ(Print->frxMain.FindPage(QStringLiteral("Page1"))->Orientation, TqorPageOrientation::poLandscape);
    // These bands print the journal and the minimum and maximum values beside the charts, and this
    // layout string must leave all four visible.
    for (const char* n : {"ddJournalTitle", "ddJournalDetail", "ddSensorMinMaxTitle", "ddSensorMinMax"})
        EXPECT_TRUE(Print->frxMain.FindBand(QString::fromLatin1(n))->Visible) << n;
    EXPECT_TRUE(stream.data().startsWith("%PDF"));
    // Read from the buffer itself, because PdfPlain belongs to reports that were shown and none
    // has been so far.
    const QString text = PdfText(stream.data());
    EXPECT_TRUE(text.contains(a->FieldStr(QStringLiteral("name")))) << text.toStdString();
    EXPECT_TRUE(text.contains(b->FieldStr(QStringLiteral("name"))));
    EXPECT_EQ(a->TagO, nullptr);
    EXPECT_EQ(b->TagO, nullptr);

    // Style 2: the journal template has none of the four bands; the journal prints.
    TqorReportTable journal({QStringLiteral("pc_date"), QStringLiteral("pc_time"), QStringLiteral("name_pc"),
                             QStringLiteral("full_name"), QStringLiteral("obj_number"), QStringLiteral("obj_name"),
                             QStringLiteral("jmessage"), QStringLiteral("message_short")});
    journal.AppendRow({From.date(), QTime(8, 15), QStringLiteral("PC1"), QStringLiteral("Jan Novák"), QStringLiteral("12"),
                       QStringLiteral("Mrazák"), QStringLiteral("Alarm"), QStringLiteral("Teplota nad mezí")});
    // Replaces the database query of the journal. The hook ignores its filters and hands the
    // prepared table to the data set, so the table has to live as long as requests are made.
    Print->SelectJournal = [&](const QDateTime&, const QDateTime&, const QVariant&, const QVariant&, const QString&) {
        Print->frxDS_Level1.SetTable(&journal);
    };
    // This list has no item 101, so the report is shown and the counter goes to 1.
    TqorParamList jl;
    jl.Add(2, Customer(), serials);
    jl.Add(20, nullptr, QVariantList{From, To});
    jl.Add(21, nullptr, QStringLiteral("2|0|1|1|0|1"));
    Print->AddNewTask(&jl, true);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Print->frxMain.Variable(QStringLiteral("JournalType")).toInt(), 4);
    EXPECT_EQ(Print->frxMain.Variable(QStringLiteral("JournalObjectFilter")).toInt(), 2);
    // The message exists only in the prepared table, so finding it proves that the request called
    // the hook and printed its rows.
    EXPECT_TRUE(PdfPlain().contains(QStringLiteral("Teplota nad mezí"))) << PdfPlain().toStdString();
}

// The check list decides both which columns appear and in what order. Kinds 3 and 8 follow it,
// while kind 11 is given the same list and must ignore it.
TEST_P(PrintRequests, OverviewColumnsFollowTheCheckListOrder)
{
    if (!InstallationReady())
        return;
    TMemTree tree;
    BuildTree(tree);
    QListWidget checks;
    // Rows 13 (Název), 0 (Typ) and 3 (Alarm max) checked in that order, 1 unchecked.
    for (auto [row, on] : {std::pair{13, true}, {0, true}, {1, false}, {3, true}}) {
        // The list now and then differs in order from the field table, so the original row travels
        // in the user role. The new item belongs to the list widget, which deletes it.
        auto* it = new QListWidgetItem(QString::number(row), &checks);
        it->setData(Qt::UserRole, row);
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    for (int kind : {3, 8}) {
        TqorParamList pl;
        pl.Add(kind, nullptr);
        pl.Add(102, nullptr, QStringLiteral("Nastavení monitorovacího systému Tavrin"));
        pl.Add(90, nullptr, Customer()->Locations.Count());
        pl.Add(52, &tree);
        pl.Add(100, &checks);
        Print->AddNewTask(&pl, true);
        // The names in the template do not follow the row numbers: row 13 is E1, row 0 is E2, row
        // 1 is E7 and row 3 is E9.
        auto* name = Print->frxMain.FindText(QStringLiteral("E1"));
        auto* type = Print->frxMain.FindText(QStringLiteral("E2"));
        auto* crash = Print->frxMain.FindText(QStringLiteral("E7"));
        auto* alarm = Print->frxMain.FindText(QStringLiteral("E9"));
        EXPECT_DOUBLE_EQ(name->Left, 0);
        // Columns are packed from the left. The first is 22 mm wide and the second 17 mm, so the
        // third starts at 39 mm; the unchecked row between them takes no space.
        EXPECT_NEAR(type->Left, MmToUnits(22), 0.01);
        EXPECT_NEAR(alarm->Left, MmToUnits(22 + 17), 0.01);
        EXPECT_FALSE(crash->Visible);
        // The heading has to be hidden together with its data field, or a title would stand over
        // nothing.
        EXPECT_FALSE(Print->frxMain.FindText(QStringLiteral("ET7"))->Visible);
        // For these kinds AddNewTask only loads and arranges the template. Preparing and showing
        // are left to the caller, after the positions have been checked.
        Print->frxMain.PrepareReport();
        Print->ShowReport(Print->frxMain);
        const QString text = PdfPlain();
        EXPECT_TRUE(text.contains(QStringLiteral("Nastavení monitorovacího systému Tavrin"))) << kind;
        EXPECT_TRUE(text.contains(Customer()->Locations.GetItem(0)->FieldStr(QStringLiteral("name"))));
        EXPECT_FALSE(text.contains(QStringLiteral("Havárie min")));
    }
    // Kind 11 shows all 17 columns whatever the list holds.
    TqorParamList kvk;
    kvk.Add(11, nullptr);
    kvk.Add(90, nullptr, Customer()->Locations.Count());
    kvk.Add(52, &tree);
    kvk.Add(100, &checks);
    Print->AddNewTask(&kvk, true);
    double left = 0;
    // Walks the fields in table order and adds up their minimal widths. Each data field is 10 mm
    // wider than its step, so a field of 22 mm is drawn 32 mm wide while the next one starts 22 mm
    // further on.
    for (const TRSystemCheckFields& f : KvkPlanOverviewFields) {
        auto* d = Print->frxMain.FindText(QString::fromLatin1(f.FieldName));
        ASSERT_NE(d, nullptr) << f.FieldName;
        EXPECT_TRUE(d->Visible);
        EXPECT_NEAR(d->Left, left, 0.01) << f.FieldName;
        EXPECT_NEAR(d->Width, MmToUnits(f.MinimalWidth + 10), 0.01);
        left += MmToUnits(f.MinimalWidth);
    }
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    EXPECT_TRUE(PdfPlain().contains(QStringLiteral("Počet objektů")));
}

// Only checked objects get a label. The location above them is checked as well, to show that the
// walk takes objects and passes over the groups.
TEST_P(PrintRequests, LabelsOfCheckedObjectsOnly)
{
    if (!InstallationReady())
        return;
    TMemTree tree;
    // Starts with nothing checked, so the tags set below are the only marks in the tree. A tag of
    // 2 means checked.
    BuildTree(tree, 0);
    TMemTreeNode* loc = tree.GetRootNode(0);
    loc->Tag = 2;  // a checked location is not printed itself
    loc->GetChild(1)->Tag = 2;
    // Nodes carry an untyped pointer. Below a location it is an object, so the cast holds for
    // children but not for the root nodes.
    TqorObject* printed = static_cast<TqorObject*>(loc->GetChild(1)->Data);
    TqorParamList pl;
    pl.Add(4, &tree, 1);
    Print->AddNewTask(&pl, true);
    // The records are what the label report runs through, so their count is checked before the
    // first one is read.
    ASSERT_EQ(Print->FRecords.size(), 1u);
    EXPECT_EQ(Print->FRecords[0], printed);
    // The value 1 in item 4 selects this label for an ordinary customer, where 0 would give label
    // 10.
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("REPQOROBJECTLABEL_11"));
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    const QString text = PdfPlain();
    EXPECT_TRUE(text.contains(printed->FieldStr(QStringLiteral("object_sn")))) << text.toStdString();
    // The neighbour in the same location was not checked, so its serial number must not turn up in
    // the PDF.
    EXPECT_FALSE(text.contains(static_cast<TqorObject*>(loc->GetChild(0)->Data)->FieldStr(QStringLiteral("object_sn"))));
}

// The same rule of list order as in the system overview, but for kind 7, which has its own fields
// and keeps the title of its template.
TEST_P(PrintRequests, CustomerOverviewColumnsInTheListOrder)
{
    if (!InstallationReady())
        return;
    TMemTree tree;
    BuildTree(tree);
    QListWidget checks;
    // "Stav" moved first, then "Název" and "ID Zařízení"; "Model" unchecked.
    for (auto [row, on] : {std::pair{14, true}, {2, true}, {0, true}, {6, false}}) {
        // The row is an index into the field table, here used for the caption as well. The report
        // goes by the user role and the check state.
        auto* it = new QListWidgetItem(QString::fromUtf8(CustomerOverviewFields[size_t(row)].DisplayName), &checks);
        it->setData(Qt::UserRole, row);
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    TqorParamList pl;
    pl.Add(7, nullptr);
    // A title is passed on purpose, to show below that this kind does not use it.
    pl.Add(102, nullptr, QStringLiteral("Titulek jen pro přehledy systému"));
    pl.Add(90, nullptr, Customer()->Locations.Count());
    pl.Add(52, &tree);
    pl.Add(100, &checks);
    Print->AddNewTask(&pl, true);
    EXPECT_EQ(Shown, 0);  // the caller prepares and shows
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORCustomerOverview_10"));
    struct Column {
        const char* data;
        const char* title;
        double left;  // mm; negative = hidden
    };
    // The field number is the row plus one: row 14 is O15, row 2 is O3, row 0 is O1 and row 6 is
    // O7. The first column is 20 mm wide and the second 30 mm, which puts the third at 50 mm.
    for (const Column& c : {Column{"O15", "OT15", 0}, {"O3", "OT3", 20}, {"O1", "OT1", 20 + 30}, {"O7", "OT7", -1}}) {
        auto* d = Print->frxMain.FindText(QString::fromLatin1(c.data));
        auto* t = Print->frxMain.FindText(QString::fromLatin1(c.title));
        ASSERT_TRUE(d && t) << c.data;
        // Data field and heading are checked as a pair, because both have to move and hide
        // together.
        EXPECT_EQ(d->Visible, c.left >= 0) << c.data;
        EXPECT_EQ(t->Visible, c.left >= 0) << c.title;
        if (c.left >= 0) {
            EXPECT_NEAR(d->Left, MmToUnits(c.left), 0.01) << c.data;
            EXPECT_NEAR(t->Left, MmToUnits(c.left), 0.01) << c.title;
        }
    }
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    const QString text = PdfPlain();
    // No title item for this kind: the template's own title stays.
    EXPECT_TRUE(text.contains(QStringLiteral("Přehled objektů zákazníka"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Titulek jen pro přehledy systému")));
    EXPECT_TRUE(text.contains(Customer()->Locations.GetItem(0)->FieldStr(QStringLiteral("name"))));
    TqorObject* o = static_cast<TqorObject*>(tree.GetRootNode(0)->GetChild(0)->Data);
    EXPECT_TRUE(text.contains(o->FieldStr(QStringLiteral("object_sn")))) << text.toStdString();
    // The state column, moved first, stands left of the serial number on the object's line.
    const QString sn = o->FieldStr(QStringLiteral("object_sn"));
    // Looks for the first line holding both texts, since the name may also occur elsewhere on the
    // page. The name is second in the list and the serial number third, so the name has to come
    // first in the line.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(sn) && line.contains(o->FieldStr(QStringLiteral("name")))) {
            EXPECT_LT(line.indexOf(o->FieldStr(QStringLiteral("name"))), line.indexOf(sn)) << line.toStdString();
            break;
        }
    EXPECT_FALSE(text.contains(QStringLiteral("Model")));
}

// Kind 9 prints by itself, unlike the overviews, and needs the object, the period, the readings,
// the chart and the entries of the protocol form. The second part leaves the readings out to see
// how the request fails.
TEST_P(PrintRequests, StorageProtocolPrintsItselfWithItsChosenColumns)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    const TqorObjectListData* data = LoadData(o);
    // The checks of the first printed reading further down need at least one row.
    ASSERT_GT(data->Count(), 0);
    TqorChart chart;
    chart.resize(900, 500);
    chart.Initialize(o);
    chart.Prepare(&data->Chart, From, To);
    TqorParamList pl;
    pl.Add(9, o);
    pl.Add(20, nullptr, QVariantList{From, To});
    pl.Add(22, data);
    pl.Add(24, &chart);
    pl.Add(33, nullptr, 1);
    // Driver, vehicle, route, document, note, serial; only the inner column
    // shown (the demo object measures two values, a box four).
    pl.Add(103, nullptr,
           QVariantList{QStringLiteral("Jan Novák"), QStringLiteral("1AB 2345"), QStringLiteral("Praha - Brno"),
                        QStringLiteral("12/2026"), QStringLiteral("---"), o->FieldStr(QStringLiteral("object_sn")),
                        true, false, false, false});
    Print->AddNewTask(&pl, true);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(o->TagO, nullptr);
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORStorageProtocol"));
    // The protocol is about a single object, so it becomes the one record of the report.
    ASSERT_EQ(Print->FRecords.size(), 1u);
    EXPECT_EQ(Print->FRecords[0], o);
    EXPECT_EQ(chart.BackgroundColor(), QColor(Qt::white));
    // Each of the four columns consists of three template objects that must be shown or hidden
    // together. Only the group of the first column, chosen by the first flag in item 103, stays
    // visible.
    const std::pair<const char*, bool> shown[] = {{"hTINT", true},   {"hTINT1", true},   {"Memo7", true},
                                                  {"hTEXTD", false}, {"hTEXTD1", false}, {"Memo18", false},
                                                  {"hTEXT", false},  {"hTEXT1", false},  {"Memo20", false},
                                                  {"hTINTD", false}, {"hTINTD1", false}, {"Memo21", false}};
    for (auto [name, visible] : shown)
        EXPECT_EQ(Print->frxMain.FindObject(QString::fromLatin1(name))->Visible, visible) << name;
    const QString text = PdfPlain();
    for (const char* expected : {"Jan Novák", "1AB 2345", "Praha - Brno", "12/2026", "T vnitřní"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("T venkovní")));
    // The longer caption is searched for because "T vnitřní" alone is expected on the page and
    // would match.
    EXPECT_FALSE(text.contains(QStringLiteral("T vnitřní D")));
    // The readings: the first row's time and its value of the first column.
    EXPECT_TRUE(text.contains(data->Time(0).toString(QStringLiteral("dd.MM.yyyy hh:mm")))) << text.toStdString();
    // Formatted by the same function as in the report, so state texts and decimals agree whatever
    // the demo reading is.
    const QString cell = TdmPrint::ReportValueText(o->ObjectElements.GetItem(0)->ShowType(), data->State(0, 0),
                                                   data->Value(0, 0));
    EXPECT_TRUE(text.contains(cell)) << cell.toStdString();

    // Without the readings the request fails before anything is shown, and no chart stays hung.
    TqorParamList bad;
    // The same request as before without item 22 and without the form entries. The counter must
    // stay at 1, the value left by the successful print.
    bad.Add(9, o);
    bad.Add(20, nullptr, QVariantList{From, To});
    bad.Add(24, &chart);
    EXPECT_THROW(Print->AddNewTask(&bad, true), std::exception);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(o->TagO, nullptr);
}

// The cards follow the order of the tree, not the order in which the nodes were checked. A second,
// unmarked tree then shows that an empty selection is a valid request.
TEST_P(PrintRequests, InfoCardsOfCheckedObjectsInTreeOrder)
{
    if (!InstallationReady())
        return;
    TMemTree tree;
    BuildTree(tree, 0);
    ASSERT_GE(tree.RootNodeCount(), 2);
    // The second location's first object, then the first location's second;
    // printed in the tree's order, the checked location itself never.
    TMemTreeNode* l0 = tree.GetRootNode(0);
    TMemTreeNode* l1 = tree.GetRootNode(1);
    ASSERT_GE(l0->ChildCount(), 2);
    ASSERT_GE(l1->ChildCount(), 1);
    // Marked from the back to the front, so that a report following the order of marking would
    // come out the wrong way round.
    l1->GetChild(0)->Tag = 2;
    l0->GetChild(1)->Tag = 2;
    l0->Tag = 2;
    auto* first = static_cast<TqorObject*>(l0->GetChild(1)->Data);
    auto* second = static_cast<TqorObject*>(l1->GetChild(0)->Data);
    auto* unchecked = static_cast<TqorObject*>(l0->GetChild(0)->Data);
    TqorParamList pl;
    pl.Add(10, &tree);
    Print->AddNewTask(&pl, true);
    EXPECT_EQ(Shown, 0);
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectInfo_10"));
    // Two records for three marked nodes: the location is marked too but does not count.
    ASSERT_EQ(Print->FRecords.size(), 2u);
    EXPECT_EQ(Print->FRecords[0], first);
    EXPECT_EQ(Print->FRecords[1], second);
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    const QString text = PdfPlain();
    const QString sn1 = first->FieldStr(QStringLiteral("object_sn"));
    const QString sn2 = second->FieldStr(QStringLiteral("object_sn"));
    EXPECT_TRUE(text.contains(QStringLiteral("ID zařízení:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(sn1)) << text.toStdString();
    EXPECT_TRUE(text.contains(sn2)) << text.toStdString();
    EXPECT_LT(text.indexOf(sn1), text.indexOf(sn2));
    const QString usn = unchecked->FieldStr(QStringLiteral("object_sn"));
    // Serial numbers may contain one another. If the unchecked one is part of a printed one it
    // would be found without having a card, so the check is made only when it can tell the two
    // apart.
    if (!sn1.contains(usn) && !sn2.contains(usn))
        EXPECT_FALSE(text.contains(usn)) << text.toStdString();

    // Nothing checked: no card.
    TMemTree none;
    BuildTree(none, 0);
    TqorParamList empty;
    empty.Add(10, &none);
    Print->AddNewTask(&empty, true);
    // The previous request left two records, so the list has to be replaced by each request rather
    // than extended.
    EXPECT_TRUE(Print->FRecords.empty());
    // A report without records can still be prepared and shown, and PdfPlain then reads this newer
    // output.
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    EXPECT_FALSE(PdfPlain().contains(QStringLiteral("ID zařízení:")));
}

// Prints the journal first with the built-in template, then with one from a file, then with a
// damaged file. The parameter list stays the same throughout, so any difference comes from the
// template.
TEST_P(PrintRequests, JournalKindVariablesAndRepoOverride)
{
    if (!InstallationReady())
        return;
    TqorReportTable journal({QStringLiteral("pc_date"), QStringLiteral("pc_time"), QStringLiteral("name_pc"),
                             QStringLiteral("full_name"), QStringLiteral("obj_number"), QStringLiteral("obj_name"),
                             QStringLiteral("jmessage"), QStringLiteral("message_short")});
    // The values follow the order of the eight column names above. The user's full name is left
    // empty on purpose or not, the row still has to print.
    journal.AppendRow({From.date(), QTime(9, 0), QStringLiteral("PC1"), QString(), QStringLiteral("7"),
                       QStringLiteral("Chladnička"), QStringLiteral("Zásah"), QStringLiteral("Dveře zavřeny")});
    TqorParamList pl;
    pl.Add(5, &journal);
    pl.Add(20, nullptr, QVariantList{From, To});
    Print->AddNewTask(&pl, true);
    // A journal requested directly has no type of its own and no filter by object, so the
    // variables are -1 and 0, and the page says "všeobecný". The journal style of kind 2 gives 4
    // and 2 instead.
    EXPECT_EQ(Print->frxMain.Variable(QStringLiteral("JournalType")).toInt(), -1);
    EXPECT_EQ(Print->frxMain.Variable(QStringLiteral("JournalObjectFilter")).toInt(), 0);
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    EXPECT_TRUE(PdfPlain().contains(QStringLiteral("Typ žurnálu: všeobecný")));
    EXPECT_TRUE(PdfPlain().contains(QStringLiteral("Dveře zavřeny")));

    // A file in "repo" replaces the built-in journal; a damaged one is named in the error.
    QTemporaryDir work;
    const QString old = QDir::currentPath();
    // The "repo" folder is looked up relative to the current directory, so the test moves into a
    // temporary one. The old directory is restored at the end, before the temporary one is
    // deleted.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    QDir().mkdir(QStringLiteral("repo"));
    QFile f(QStringLiteral("repo/repQORJournal_10.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The prefix "Vlastní: " does not occur in the journal data, so finding it proves that this
    // file was used and that its field was still filled from the data set.
    f.write(Template(QStringLiteral(R"(<band type="MasterData" name="MasterData1" height="20" dataset="frxDS_Level1">
  <text name="m" left="0" top="0" width="400" height="18">Vlastní: [frxDS_Level1."message_short"]</text></band>)")));
    f.close();
    // The file is picked up by the next request on the same print module, so the template is
    // looked up anew each time.
    Print->AddNewTask(&pl, true);
    Print->frxMain.PrepareReport();
    Print->ShowReport(Print->frxMain);
    EXPECT_TRUE(PdfPlain().contains(QStringLiteral("Vlastní: Dveře zavřeny"))) << PdfPlain().toStdString();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside an attribute, which no XML reader can accept.
    f.write("<report><page name=");
    f.close();
    try {
        Print->AddNewTask(&pl, true);
        // Reached only when nothing was thrown, so a template that loads after all fails the test.
        ADD_FAILURE() << "a damaged template loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("repQORJournal_10.fr3"))) << e.what();
    }
    QDir::setCurrent(old);
}

// Each case leaves out or spoils one item. The error has to reach the caller as an exception whose
// text names the item or the serial number, so that the user can tell what was wrong.
TEST_P(PrintRequests, BadRequestsReachTheCallerAsCzechErrors)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    struct Case {
        const char* what;
        // Fills an empty list with the faulty request. The lambdas refer to the object and the
        // chart of this test, which is why both are declared before the table.
        std::function<void(TqorParamList&)> build;
        // Only the telling part of the message, such as the number of the missing item, so the
        // rest of the wording may change.
        const char* message;
    };
    TqorChart chart;
    const Case cases[] = {
        {"kind 1 without period", [&](TqorParamList& l) { l.Add(1, o); l.Add(24, &chart); }, "položka 20"},
        {"kind 1 chart without chart", [&](TqorParamList& l) { l.Add(1, o); l.Add(20, nullptr, QVariantList{From, To}); },
         "položka 24"},
        {"kind 2 unknown serial",
         [&](TqorParamList& l) {
             l.Add(2, Customer(), QStringLiteral("NOSUCH"));
             l.Add(20, nullptr, QVariantList{From, To});
             // The style is 0, an ordinary chart request, so the unknown serial number is the only
             // thing wrong here.
             l.Add(21, nullptr, QStringLiteral("0|0|1|0|0|0"));
         },
         "NOSUCH"},
        {"kind 8 without tree", [&](TqorParamList& l) { l.Add(8, nullptr); l.Add(90, nullptr, 1); }, "položka 52"},
        {"item of a wrong type",
         [&](TqorParamList& l) {
             l.Add(1, &chart);  // a chart where the object belongs
             l.Add(20, nullptr, QVariantList{From, To});
         },
         "jiného typu"},
    };
    for (const Case& k : cases) {
        TqorParamList l;
        k.build(l);
        try {
            Print->AddNewTask(&l, true);
            ADD_FAILURE() << k.what;
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(k.message))) << k.what << ": " << e.what();
        }
        // A failed request must not leave a chart hanging on the object either, because the next
        // print would find it there.
        EXPECT_EQ(o->TagO, nullptr) << k.what;
    }
    // Kinds 12 to 18 do nothing.
    TqorParamList free;
    free.Add(14, nullptr);
    EXPECT_NO_THROW(Print->AddNewTask(&free, true));
    // The counter covers the whole test: neither the failing requests nor this one has shown a
    // report.
    EXPECT_EQ(Shown, 0);
}

PRINT_ENGINES(PrintRequests);

}  // namespace
