// Layout of bands into pages, read back from the PDF text.
#include "report_test_util.h"

#include <QRegularExpression>

namespace {

// A table of `n` journal-like rows: id, name, day (three rows per day).
TqorReportTable NumberedTable(int n)
{
    TqorReportTable t({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("day")});
    // Integer division keeps three ids on one day: ids 1 to 3 add 0 days, 4 to 6 add 1 and 7 adds
    // 2, so with n = 7 the last day has a single row.
    for (int i = 1; i <= n; ++i)
        t.AppendRow({i, QStringLiteral("Řádek %1").arg(i), QDate(2024, 3, 1).addDays((i - 1) / 3)});
    return t;
}

// A report using these bands needs a dataset named "Data" and a value for [RowCount], otherwise
// its preparation fails. Each band has a text of its own, so a page can be searched for it.
const QString kAllBands = QStringLiteral(R"(
<band type="ReportTitle" name="ReportTitle1" height="30"><text name="tTitle" width="718" height="20">NADPIS SESTAVY</text></band>
<band type="PageHeader" name="PageHeader1" height="20"><text name="tHead" width="718" height="18">Hlavička stránky</text></band>
<band type="ColumnHeader" name="ColumnHeader1" height="20"><text name="tCols" width="718" height="18">Sloupce</text></band>
<band type="MasterData" name="MasterData1" height="20" dataset="Data">
  <text name="tName" width="300" height="18">[Data."name"]</text>
</band>
<band type="Summary" name="Summary1" height="20"><text name="tSum" width="718" height="18">SOUHRN [RowCount]</text></band>
<band type="PageFooter" name="PageFooter1" height="20"><text name="tPage" width="718" height="18" halign="right">Strana [Page#] / [TotalPages#]</text></band>
)");

}  // namespace

// The rows alone take 120 * 20 = 2400 units, more than two A4 page bodies, so there is a first, a
// middle and a last page to compare.
TEST(ReportLayout, BandsRepeatPerPageAndPageNumbersCountAllPages)
{
    TqorReportTable table = NumberedTable(120);
    TqorTableDataset ds(QStringLiteral("Data"), &table);
    TqorReport rep;
    rep.LoadFromXml(Template(kAllBands), QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    rep.SetVariable(QStringLiteral("RowCount"), 120);
    const QStringList pages = PdfPages(PreparePdf(rep));
    ASSERT_GE(pages.size(), 3);
    const int n = pages.size();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].contains(QStringLiteral("NADPIS SESTAVY")), i == 0);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Hlavička stránky")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Sloupce")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Strana %1 / %2").arg(i + 1).arg(n)));
        EXPECT_EQ(pages[i].contains(QStringLiteral("SOUHRN 120")), i == n - 1);
    }
    // Every row once, in order, none lost at the page breaks.
    const QString all = pages.join(QLatin1Char('\n'));
    // Each search starts where the previous row ended, so a row printed out of order is reported
    // as missing.
    int pos = 0;
    for (int i = 1; i <= 120; ++i) {
        // The line break after the number is part of the pattern: without it "Řádek 1" would also
        // match "Řádek 10" and "Řádek 100".
        const QRegularExpression re(QStringLiteral("Řádek %1\\n").arg(i));
        const auto m = re.match(all, pos);
        // ASSERT rather than EXPECT, because capturedEnd() of a failed match is -1 and would spoil
        // the start of the later searches.
        ASSERT_TRUE(m.hasMatch()) << "row " << i;
        pos = m.capturedEnd();
        EXPECT_FALSE(re.match(all, pos).hasMatch()) << "row " << i << " twice";
    }
}

TEST(ReportLayout, RowsStayInsideTheBodyAboveThePageFooter)
{
    TqorReportTable table = NumberedTable(200);
    TqorTableDataset ds(QStringLiteral("Data"), &table);
    TqorReport rep;
    rep.LoadFromXml(Template(kAllBands, QStringLiteral("margintop=\"15\" marginbottom=\"20\"")), QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    rep.SetVariable(QStringLiteral("RowCount"), 200);
    rep.PrepareReport();
    const auto prepared = rep.Prepared();
    for (const auto& page : prepared->Pages) {
        const double bottom = page.Size.height() - MmToUnits(20);
        // Starting at the margin line lets std::min find the highest footer item. On a page
        // without a footer the value stays at bottom and the check after the loop fails.
        double footerTop = bottom;
        for (const auto& it : page.Items)
            if (it.BandType == TqorBandType::btPageFooter) footerTop = std::min(footerTop, it.Rect.top());
        // Two units meet here: the bottom margin of 20 is in millimetres, about 75.6 units, while
        // the footer's height of 20 is already in units. On A4, 297 mm high, bottom is about
        // 1046.9 and the footer starts at 1026.9.
        EXPECT_NEAR(footerTop, bottom - 20, 0.01);
        for (const auto& it : page.Items) {
            EXPECT_GE(it.Rect.top(), MmToUnits(15) - 0.01);
            if (it.BandType == TqorBandType::btMasterData) EXPECT_LE(it.Rect.bottom(), footerTop + 0.01);
        }
    }
}

TEST(ReportLayout, MasterDetailOverTablesFeedsDetailsPerMasterRow)
{
    TqorReportTable orders({QStringLiteral("order_id"), QStringLiteral("customer")});
    orders.AppendRow({1, QStringLiteral("Nemocnice Brno")});
    orders.AppendRow({2, QStringLiteral("Lékárna Praha")});
    orders.AppendRow({3, QStringLiteral("Sklad bez položek")});
    TqorReportTable items({QStringLiteral("order_id"), QStringLiteral("item")});
    // The orders are mixed: order 1 owns the second and third row, order 2 the first and fourth.
    // Details must therefore be picked from the whole table, in table order, not read as one run.
    items.AppendRow({2, QStringLiteral("Položka 2A")});
    items.AppendRow({1, QStringLiteral("Položka 1A")});
    items.AppendRow({1, QStringLiteral("Položka 1B")});
    items.AppendRow({2, QStringLiteral("Položka 2B")});
    TqorTableDataset master(QStringLiteral("Orders"), &orders);
    TqorTableDataset detail(QStringLiteral("Items"), &items);
    // The key is written once in lower and once in upper case, though both columns are called
    // order_id, so the link works only if column names are compared without regard to case.
    detail.SetMaster(&master, QStringLiteral("order_id"), QStringLiteral("ORDER_ID"));

    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="20" dataset="Orders">
  <text name="tCustomer" width="400" height="18">Zakázka: [Orders."customer"]</text>
  <band type="DetailData" name="DetailData1" height="18" dataset="Items">
    <text name="tItem" left="20" width="400" height="16">- [Items."item"] ([Line#])</text>
  </band>
</band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&master);
    rep.RegisterDataset(&detail);
    const QString text = Squeeze(PdfText(PreparePdf(rep)));
    // [Line#] counts within one master: it gives 1 and 2 for the first order and starts again at 1
    // for the second.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Zakázka: Nemocnice Brno - Položka 1A (1) - Položka 1B (2) Zakázka: Lékárna Praha - Položka 2A (1) - "
        "Položka 2B (2) Zakázka: Sklad bez položek")))
        << text.toStdString();
}

// The datasets hold only counts and positions; the printed numbers come from OnGetValue, which
// reads the RecNo of each level. Moving l1 sets the size of l2 and moving l2 sets the size of l3,
// so a level must be positioned before the one below it is started.
TEST(ReportLayout, ThreeNestedUserDatasetLevelsWithCountsSetWhileWalking)
{
    // Locations -> objects -> elements, as the overview prints walk a tree:
    // each level's count is set when its master moves.
    const QVector<QVector<int>> tree = {{2, 0}, {}, {1}};  // elements per object, per location
    TqorUserDataset l1(QStringLiteral("frxUDS_Level1")), l2(QStringLiteral("frxUDS_Level2")),
        l3(QStringLiteral("frxUDS_Level3"));
    l1.RangeEndCount = tree.size();
    // RecNo counts from 0, so after the last location it can equal tree.size(); the comparison
    // then gives a count of 0 instead of reading past the end of the vector.
    auto setL2 = [&] { l2.RangeEndCount = l1.RecNo() < tree.size() ? tree[l1.RecNo()].size() : 0; };
    // Relies on l1 standing on a real location. For location 2 the object list is empty, so RecNo
    // 0 is not below size 0 and the count becomes 0; for the first object of location 1 it is
    // tree[0][0] = 2.
    auto setL3 = [&] { l3.RangeEndCount = l2.RecNo() < tree[l1.RecNo()].size() ? tree[l1.RecNo()][l2.RecNo()] : 0; };
    // Both events are needed: OnFirst sets the count for the opening row, OnNext for each later
    // one.
    l1.OnFirst = setL2;
    l1.OnNext = setL2;
    l2.OnFirst = setL3;
    l2.OnNext = setL3;

    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="18" dataset="frxUDS_Level1">
  <text name="a" width="400" height="16">LOK[loc]</text>
  <band type="DetailData" name="DetailData1" height="18" dataset="frxUDS_Level2">
    <text name="b" left="20" width="400" height="16">OBJ[loc].[obj]</text>
    <band type="DetailData" name="DetailData2" height="18" dataset="frxUDS_Level3">
      <text name="c" left="40" width="400" height="16">ELE[loc].[obj].[ele]</text>
    </band>
  </band>
</band>)")),
                    QStringLiteral("repTest"));
    for (auto* ds : {&l1, &l2, &l3}) rep.RegisterDataset(ds);
    // The + 1 turns positions counted from 0 into printed numbers counted from 1. Returning false
    // marks a name as not handled.
    rep.OnGetValue = [&](const QString& name, QVariant& v) {
        if (name == QLatin1String("loc")) v = l1.RecNo() + 1;
        else if (name == QLatin1String("obj")) v = l2.RecNo() + 1;
        else if (name == QLatin1String("ele")) v = l3.RecNo() + 1;
        else return false;
        return true;
    };
    const QString text = Squeeze(PdfText(PreparePdf(rep)));
    // Comparing the whole text also catches surplus bands: OBJ1.2 has no ELE line, and LOK2 is
    // followed directly by LOK3.
    EXPECT_EQ(text, QStringLiteral("LOK1 OBJ1.1 ELE1.1.1 ELE1.1.2 OBJ1.2 LOK2 LOK3 OBJ3.1 ELE3.1.1"));
}

TEST(ReportLayout, MultiColumnMasterDataPrintsAcrossThenDown)
{
    TqorReportTable table = NumberedTable(7);
    TqorTableDataset ds(QStringLiteral("Data"), &table);
    TqorReport rep;
    // The template says two columns and the test sets three below, so a layout that kept the
    // loaded value would put cell 3 on the second line.
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="30" dataset="Data" columns="2">
  <text name="tCell" width="200" height="18">Buňka [Data."id"]</text>
</band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    // The column count is changed at run time, as the table prints do.
    TqorReportBand* band = rep.FindBand(QStringLiteral("MasterData1"));
    ASSERT_NE(band, nullptr);
    band->Columns = 3;
    rep.PrepareReport();
    const auto& items = rep.Prepared()->Pages[0].Items;
    ASSERT_EQ(items.size(), 7u);
    // The body is 190 mm wide, the 210 of A4 less two margins of 10, so one column is about 239.4
    // units.
    const double colWidth = MmToUnits(190) / 3;
    for (int i = 0; i < 7; ++i) {
        // i % 3 is the column and i / 3 the line: cell 5 has i = 4, so it sits one column width to
        // the right and 30 units down.
        EXPECT_NEAR(items[i].Rect.left(), MmToUnits(10) + (i % 3) * colWidth, 0.01) << i;
        EXPECT_NEAR(items[i].Rect.top(), MmToUnits(10) + (i / 3) * 30, 0.01) << i;
    }
    const QStringList lines = PdfText(PreparePdf(rep), true).split(QLatin1Char('\n'));
    QStringList rows;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) rows << Squeeze(l);
    EXPECT_EQ(rows, QStringList({QStringLiteral("Buňka 1 Buňka 2 Buňka 3"), QStringLiteral("Buňka 4 Buňka 5 Buňka 6"),
                                 QStringLiteral("Buňka 7")}));
}

TEST(ReportLayout, GroupsOpenAndCloseOnConditionChange)
{
    TqorReportTable table = NumberedTable(7);  // days 1.3. (1-3), 2.3. (4-6), 3.3. (7)
    TqorTableDataset ds(QStringLiteral("Data"), &table);
    TqorReport rep;
    // The band order matters: the header must come straight before its data band and the footer
    // after it. The condition attribute is in single quotes because the expression itself contains
    // double quotes.
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="GroupHeader" name="GroupHeader1" height="18" condition='[Data."day"]'>
  <text name="gh" width="400" height="16" format="date:d.m.yyyy">Den [Data."day"]</text>
</band>
<band type="MasterData" name="MasterData1" height="18" dataset="Data">
  <text name="md" left="20" width="300" height="16">[Data."id"]</text>
</band>
<band type="GroupFooter" name="GroupFooter1" height="18">
  <text name="gf" width="400" height="16">Konec dne</text>
</band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    // No row follows the last group to change the condition, so its "Konec dne" has to come from
    // the end of the data.
    EXPECT_EQ(Squeeze(PdfText(PreparePdf(rep))),
              QStringLiteral("Den 1.3.2024 1 2 3 Konec dne Den 2.3.2024 4 5 6 Konec dne Den 3.3.2024 7 Konec dne"));
}

TEST(ReportLayout, KeepTogetherMovesMasterWithItsDetailsToTheNextPage)
{
    // Two masters with 30 details each: the second does not fit the rest of
    // the first page and moves whole.
    TqorReportTable masters({QStringLiteral("m")});
    masters.AppendRow({1});
    masters.AppendRow({2});
    TqorReportTable details({QStringLiteral("m"), QStringLiteral("d")});
    // A master with its details takes 20 + 30 * 20 = 620 units. The body less the footer has about
    // 1026.9, so one block fits a page but two, 1240, do not.
    for (int m = 1; m <= 2; ++m)
        for (int d = 1; d <= 30; ++d) details.AppendRow({m, d});
    TqorTableDataset md(QStringLiteral("M"), &masters), dd(QStringLiteral("D"), &details);
    dd.SetMaster(&md, QStringLiteral("m"), QStringLiteral("m"));
    // The run without keeptogether is the control: the same data must then start the second master
    // on the first page, so the move in the other run is due to the attribute.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TqorReport rep;
        rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="20" dataset="M" keeptogether="%1">
  <text name="mm" width="400" height="18">MASTER [M."m"]</text>
  <band type="DetailData" name="DetailData1" height="20" dataset="D">
    <text name="dd" left="20" width="400" height="18">detail [D."m"]-[D."d"]</text>
  </band>
</band>
<band type="PageFooter" name="PageFooter1" height="20"><text name="pf" width="300" height="18">[Page#] / [TotalPages#]</text></band>)")
                                     .arg(keep ? 1 : 0)),
                        QStringLiteral("repTest"));
        rep.RegisterDataset(&md);
        rep.RegisterDataset(&dd);
        const QStringList pages = PdfPages(PreparePdf(rep));
        ASSERT_GE(pages.size(), 2);
        if (keep) {
            EXPECT_FALSE(pages[0].contains(QStringLiteral("detail 2-")));
            EXPECT_TRUE(pages[1].contains(QStringLiteral("MASTER 2")));
            EXPECT_TRUE(pages[1].contains(QStringLiteral("detail 2-1\n")));
            EXPECT_TRUE(pages[1].contains(QStringLiteral("detail 2-30")));
            EXPECT_TRUE(pages[1].contains(QStringLiteral("2 / 2")));
        } else {
            EXPECT_TRUE(pages[0].contains(QStringLiteral("MASTER 2")));
        }
    }
}

TEST(ReportLayout, StartNewPagePutsEveryRowOnItsOwnPage)
{
    TqorReportTable table = NumberedTable(3);
    TqorTableDataset ds(QStringLiteral("Data"), &table);
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="PageHeader" name="PageHeader1" height="20"><text name="h" width="300" height="18">HLAVA</text></band>
<band type="MasterData" name="MasterData1" height="20" dataset="Data" startnewpage="1">
  <text name="md" width="300" height="18">[Data."name"]</text>
</band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    const QStringList pages = PdfPages(PreparePdf(rep));
    // Exactly three pages: the first row must not leave an empty page before it, although its band
    // asks for a new one.
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Squeeze(pages[i]), QStringLiteral("HLAVA Řádek %1").arg(i + 1));
}

TEST(ReportLayout, StretchedTextGrowsItsBandAndWrapsWithinTheField)
{
    TqorReport rep;
    // A band without a dataset prints as many times as its rows attribute says, here twice. The
    // second copy shows whether the grown height of the first pushes the following bands down.
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="16" rows="2">
  <text name="msg" width="120" height="16" stretch="1">[msg]</text>
</band>)")),
                    QStringLiteral("repTest"));
    const QString longText = QStringLiteral("Alarm teploty v mrazicím boxu číslo sedm trvá déle než patnáct minut");
    rep.OnGetValue = [&](const QString&, QVariant& v) {
        v = longText;
        return true;
    };
    rep.PrepareReport();
    const auto& items = rep.Prepared()->Pages[0].Items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_GT(items[0].Lines.size(), 2);
    EXPECT_GT(items[0].Rect.height(), 16 * 2);
    EXPECT_NEAR(items[1].Rect.top(), items[0].Rect.bottom(), 0.01);  // the second row starts under the grown first
    // Joining the lines with spaces must give the original text back, so wrapping may break only
    // at spaces and no word is cut, lost or repeated.
    EXPECT_EQ(items[0].Text().replace(QLatin1Char('\n'), QLatin1Char(' ')), longText);
}

TEST(ReportLayout, LandscapeAtRunTimeChangesThePaperOfThePdf)
{
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(
                        R"(<band type="MasterData" name="MasterData1" height="20"><text name="t" width="100" height="18">x</text></band>)")),
                    QStringLiteral("repTest"));
    rep.FindPage(QStringLiteral("Page1"))->SetOrientation(TqorPageOrientation::poLandscape);
    // A4 landscape less two margins is 297 - 20 = 277 mm, or 1046.9 at 96 units per inch; in
    // portrait it would be 718.1.
    EXPECT_NEAR(rep.FindPage(QStringLiteral("Page1"))->BodyWidth(), 1046.9, 0.1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.pdf"));
    rep.PrepareReport();
    rep.ExportPdf(path);
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {path}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts")))) << info.toStdString();
}

TEST(ReportLayout, CrossTableCountsByRowAndColumn)
{
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="Summary" name="Summary1" height="20">
  <crosstab name="ELE_SUM" left="0" top="0" rowheaderwidth="120" cellwidth="80" cellheight="18" corner="Typ" rowtotals="1" columntotals="1"/>
</band>
<band type="PageFooter" name="PageFooter1" height="20"><text name="pf" width="300" height="18">KONEC</text></band>)")),
                    QStringLiteral("repTest"));
    // Filled just before it prints, as the overview prints do.
    rep.OnBeforePrint = [](TqorReportComponent& c) {
        // The callback runs for other components too, and the unchecked cast below is valid only
        // for the crosstab, so the name is tested first.
        if (c.Name() != QLatin1String("ELE_SUM")) return;
        auto& x = static_cast<TqorReportCrossTab&>(c);
        // Starting empty keeps the sums right when the report is prepared more than once;
        // otherwise the values would add up again.
        x.Clear();
        // The arguments are row, column and value. Teplota in Sklad gets 3 here and 1 later, which
        // end up as one cell of 4.
        x.AddValue(QStringLiteral("Teplota"), QStringLiteral("Sklad"), 3);
        x.AddValue(QStringLiteral("Vlhkost"), QStringLiteral("Sklad"), 1);
        x.AddValue(QStringLiteral("Teplota"), QStringLiteral("Lékárna"), 2);
        x.AddValue(QStringLiteral("Teplota"), QStringLiteral("Sklad"), 1);  // sums
    };
    const QByteArray pdf = PreparePdf(rep);
    QStringList rows;
    for (const QString& l : PdfText(pdf, true).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) rows << Squeeze(l);
    // Columns keep the order in which they were first added, Sklad before Lékárna. The empty cell
    // of Vlhkost prints nothing, so "1 1" is its Sklad value and its row total. The last row is 4
    // + 1 = 5, then 2 and 7.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Typ Sklad Lékárna Celkem"), QStringLiteral("Teplota 4 2 6"),
                                 QStringLiteral("Vlhkost 1 1"), QStringLiteral("Celkem 5 2 7"),
                                 QStringLiteral("KONEC")}));
    // The band grew to hold the table: four rows of 18.
    const auto& items = rep.Prepared()->Pages[0].Items;
    double bottom = 0;
    for (const auto& it : items)
        if (it.Name == QLatin1String("ELE_SUM")) bottom = std::max(bottom, it.Rect.bottom());
    // Heading, Teplota, Vlhkost and Celkem make 72 units, against the 20 the band is designed
    // with.
    EXPECT_NEAR(bottom, MmToUnits(10) + 4 * 18, 0.01);
}

TEST(ReportLayout, GroupHeaderIsNotLeftAloneAtThePageFoot)
{
    // Body 1046.9 high: the first group ends at 40 + 48 * 20 = 1000; the
    // second group's header would fit (1040), its first row would not.
    TqorReportTable table({QStringLiteral("g"), QStringLiteral("n")});
    for (int i = 0; i < 48; ++i) table.AppendRow({1, i});
    for (int i = 0; i < 3; ++i) table.AppendRow({2, i});
    TqorTableDataset ds(QStringLiteral("D"), &table);
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="GroupHeader" name="GH" height="40" condition='[D."g"]'><text name="tGroup" width="300" height="18">SKUPINA [D."g"]</text></band>
<band type="MasterData" name="MD" height="20" dataset="D"><text name="tRow" left="20" width="300" height="18">řádek [D."g"]-[D."n"]</text></band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    const QStringList pages = PdfPages(PreparePdf(rep));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("řádek 1-47")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("SKUPINA 2")));
    EXPECT_TRUE(pages[1].startsWith(QStringLiteral("SKUPINA 2\nřádek 2-0"))) << pages[1].toStdString();
}

TEST(ReportLayout, ADatasetThatNeverEndsStopsWithAnError)
{
    TqorUserDataset ds(QStringLiteral("D"));
    // The callback never reports the end of the data, so without a page limit the preparation
    // would go on forever.
    ds.OnCheckEOF = [] { return false; };
    TqorReport rep;
    // At 400 units only two bands fit on a page, so the limit is reached after about 200000 rows;
    // at 20 units it would take over five million.
    rep.LoadFromXml(Template(QStringLiteral(
                        R"(<band type="MasterData" name="MD" height="400" dataset="D"/>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    try {
        rep.PrepareReport();
        ADD_FAILURE() << "no error";
    } catch (const EqorReport& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("přesáhla 100000 stránek"))) << e.Message().toStdString();
    }
}

namespace {

// The shape of the database layer's dataset class: a current row that the
// report moves, read by other code while the report prints.
class FakeCursor {
public:
    QStringList fields{QStringLiteral("obj_number"), QStringLiteral("message_short")};
    QVector<QVariantList> rows;
    int pos = 0;
    void First() { pos = 0; }
    void Next() { ++pos; }
    bool Eof() { return pos >= rows.size(); }
    int RecordCount() { return rows.size(); }
    int RecNo() const { return pos; }
    // Returns -1 for an unknown name. Case is ignored, so "MESSAGE_SHORT" finds column 1.
    int FieldIndex(const QString& n) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(n, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // Needs a current row: call it after First() and while Eof() is false, with an index that
    // FieldIndex() found.
    QVariant CurrentValue(int c) const { return rows[pos][c]; }
};

}  // namespace

TEST(ReportLayout, CursorDatasetMovesTheDatasetItself)
{
    FakeCursor journal;
    journal.rows = {{101, QStringLiteral("Alarm")}, {102, QStringLiteral("Návrat")}};
    TqorCursorDataset<FakeCursor> ds(QStringLiteral("frxDS_Level1"), &journal);
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MD" height="20" dataset="frxDS_Level1">
  <text name="t" width="400" height="18">[frxDS_Level1."MESSAGE_SHORT"] / [JournalItem1]</text>
</band>)")),
                    QStringLiteral("repTest"));
    rep.RegisterDataset(&ds);
    // The get-value callback reads the journal's own current row.
    rep.OnGetValue = [&](const QString&, QVariant& v) {
        // If the report moved a copy of the cursor, pos would stay at 0 here and both rows would
        // print 101.
        v = QStringLiteral("zařízení: %1").arg(journal.CurrentValue(0).toInt());
        return true;
    };
    EXPECT_EQ(Squeeze(PdfText(PreparePdf(rep))), QStringLiteral("Alarm / zařízení: 101 Návrat / zařízení: 102"));
    // FieldIndex() gives -1 for "nic", and the dataset must raise an error for it rather than
    // return an empty value.
    EXPECT_THROW(ds.Value(QStringLiteral("nic")), EqorReport);
}
