// The preview widget, driven by its controls' names.
#include "report_test_util.h"

#include "printing/report/fm_report_preview.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Fills the caller's table, links it to the data set and prepares the sample journal. The table,
// data set and report are handed over by address and used again by later preparations, so the
// caller keeps them alive for the whole test.
void PrepareJournal(TqorReport& rep, TqorReportTable& table, TqorTableDataset& ds, int rows)
{
    table.SetColumns({QStringLiteral("pc_date"), QStringLiteral("pc_time"), QStringLiteral("obj_name"),
                      QStringLiteral("message_short")});
    // Twenty rows share a date, so row 193 falls on 10 January. The row seven from the end carries
    // the search text: row 193 of 200, row 23 of 30.
    for (int i = 0; i < rows; ++i)
        table.AppendRow({QDate(2024, 1, 1).addDays(i / 20), QStringLiteral("%1:00").arg(i % 24),
                         QStringLiteral("Objekt %1").arg(i), i == rows - 7 ? QStringLiteral("Hledaná zpráva") : QStringLiteral("Zpráva %1").arg(i)});
    ds.SetTable(&table);
    rep.LoadTemplate(QStringLiteral("repSampleJournal"), false);
    rep.RegisterDataset(&ds);
    // Returning false leaves a name to the report, and true means that v was filled. The handler
    // captures no locals because the report goes on using it after this function has returned.
    rep.OnGetValue = [](const QString& name, QVariant& v) {
        if (name == QLatin1String("JournalTypeText")) v = QStringLiteral("Typ žurnálu: všeobecný");
        else if (name == QLatin1String("RecordCount")) v = 0;
        else return false;
        return true;
    };
    rep.PrepareReport();
}

}  // namespace

TEST(ReportPreview, NavigatesFindsAndExportsEmbeddedAtReducedZoom)
{
    TqorReport rep;
    TqorReportTable table;
    TqorTableDataset ds(QStringLiteral("Journal"));
    PrepareJournal(rep, table, ds, 200);
    const int pages = rep.PreparedPageCount();
    // The page steps below need at least four pages, so that 2, 3, the last page and the one
    // before it can be told from page 1.
    ASSERT_GE(pages, 4);

    // Embedded in another form, as the label preview of the object editor.
    QWidget host;
    // The host owns the preview. It is declared after the report, so it is destroyed first and
    // takes the preview with it while the report still exists.
    auto* preview = new TqorReportPreview(&host);
    preview->resize(700, 800);
    rep.SetPreview(preview);
    preview->SetZoom(0.79);
    rep.ShowPreparedReport();  // shows in the bound preview, no window
    EXPECT_DOUBLE_EQ(preview->Zoom(), 0.79);
    EXPECT_EQ(preview->PageCount(), pages);
    EXPECT_EQ(preview->PageNo(), 1);
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("lblPageCount"))->text(), QStringLiteral("/ %1").arg(pages));

    auto* next = preview->findChild<QToolButton*>(QStringLiteral("btnNext"));
    auto* last = preview->findChild<QToolButton*>(QStringLiteral("btnLast"));
    auto* first = preview->findChild<QToolButton*>(QStringLiteral("btnFirst"));
    auto* prior = preview->findChild<QToolButton*>(QStringLiteral("btnPrior"));
    // findChild gives null when the name or the widget class does not match, so the buttons are
    // checked before the first click.
    ASSERT_TRUE(next && last && first && prior);
    EXPECT_FALSE(prior->isEnabled());
    next->click();
    EXPECT_EQ(preview->PageNo(), 2);
    last->click();
    EXPECT_EQ(preview->PageNo(), pages);
    EXPECT_FALSE(next->isEnabled());
    prior->click();
    EXPECT_EQ(preview->PageNo(), pages - 1);
    first->click();
    EXPECT_EQ(preview->PageNo(), 1);
    // Setting the value of the spin box is enough to turn the page; no Enter key is needed.
    preview->findChild<QSpinBox*>(QStringLiteral("edPageNo"))->setValue(3);
    EXPECT_EQ(preview->PageNo(), 3);

    // Find text: the page that holds it, then no further match.
    preview->findChild<QLineEdit*>(QStringLiteral("edFind"))->setText(QStringLiteral("hledaná ZPRÁVA"));
    ASSERT_TRUE(preview->Find(QStringLiteral("hledaná ZPRÁVA"), true));
    // The found page counts from 0 and PageNo from 1, so a hit with Page 3 shows as page 4.
    const TqorFoundText found = preview->LastFound();
    EXPECT_EQ(preview->PageNo(), found.Page + 1);
    EXPECT_EQ(rep.Prepared()->Pages[found.Page].Items[found.Item].Text(), QStringLiteral("Hledaná zpráva"));
    EXPECT_FALSE(preview->Find(QStringLiteral("hledaná ZPRÁVA")));
    // With true the search does not go on from the last hit: page 2 is found although the previous
    // match lay near the end of the journal.
    EXPECT_TRUE(preview->Find(QStringLiteral("Strana 2 /"), true));
    EXPECT_EQ(preview->PageNo(), 2);

    // Painting at the reduced zoom draws the page.
    QImage shot(preview->size(), QImage::Format_RGB32);
    preview->render(&shot);
    EXPECT_FALSE(shot.isNull());

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(preview->ExportTo(TqorExportFormat::efPdf, dir.filePath(QStringLiteral("p.pdf")), &error)) << error.toStdString();
    // The directory no/dir does not exist below the temporary one, so the export fails and the
    // message has to name the path.
    EXPECT_FALSE(preview->ExportTo(TqorExportFormat::efPdf, dir.filePath(QStringLiteral("no/dir/p.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/dir/p.pdf")));

    // A new preparation replaces the pages shown.
    table.Clear();
    // The data set is still linked to this table, so the next preparation sees the single row. The
    // preview stood on page 2 and has to return to page 1.
    table.AppendRow({QDate(2024, 1, 1), QStringLiteral("1:00"), QStringLiteral("Objekt"), QStringLiteral("jediná")});
    rep.PrepareReport();
    rep.ShowPreparedReport();
    EXPECT_EQ(preview->PageCount(), 1);
    EXPECT_EQ(preview->PageNo(), 1);
}

TEST(ReportPreview, WindowHoldsThePreviewOfTheReport)
{
    TqorReport rep;
    TqorReportTable table;
    TqorTableDataset ds(QStringLiteral("Journal"));
    PrepareJournal(rep, table, ds, 30);
    // The report is already prepared here, and the dialog takes over its pages without a call of
    // ShowPreparedReport.
    TqorReportPreviewDialog dlg(&rep);
    EXPECT_EQ(dlg.objectName(), QStringLiteral("fmReportPreview"));
    // The template's internal name is never the window's title; a title given
    // by the caller is.
    EXPECT_FALSE(rep.TemplateName().isEmpty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Náhled sestavy"));
    rep.PdfExport.Title = QStringLiteral("Deník událostí");
    // The title is set after the first dialog was built, so a second, temporary one is made to
    // pick it up.
    EXPECT_EQ(TqorReportPreviewDialog(&rep).windowTitle(), QStringLiteral("Náhled sestavy - Deník událostí"));
    EXPECT_EQ(dlg.Preview()->PageCount(), rep.PreparedPageCount());
    EXPECT_NE(dlg.findChild<QToolButton*>(QStringLiteral("btnPrint")), nullptr);
    EXPECT_NE(dlg.findChild<QToolButton*>(QStringLiteral("btnExport")), nullptr);
}
