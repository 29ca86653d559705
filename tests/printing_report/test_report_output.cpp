// Exports read back: PDF metadata, printing, CSV, XLSX, HTML, ODT, images.
#include "report_test_util.h"

#include <QPrinter>
#include <QRegularExpression>

namespace {

// SetUp fills the table, loads the template and prepares it, so each test only exports pages that
// already exist. The members are destroyed in reverse order: the report first, then the dataset it
// uses, then the table behind that.
class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.SetColumns({QStringLiteral("time"), QStringLiteral("object"), QStringLiteral("value")});
        // 60 rows ten minutes apart run from 08:00 to 17:50, so all share the date 01.05.2024. Row
        // i = 3 carries quotes and a semicolon to test escaping; values rise by 0.5 from -18.25.
        for (int i = 0; i < 60; ++i)
            table.AppendRow({QDateTime(QDate(2024, 5, 1), QTime(8, 0)).addSecs(i * 600),
                             i == 3 ? QStringLiteral("Box \"7\"; mrazák") : QStringLiteral("Lednice %1").arg(i % 4),
                             -18.25 + i * 0.5});
        ds.SetTable(&table);
        rep.RegisterDataset(&ds);
        rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="PageHeader" name="PageHeader1" height="20"><text name="h" width="300" height="18" bold="1">Naměřené hodnoty</text></band>
<band type="ColumnHeader" name="ColumnHeader1" height="20">
  <text name="c1" left="0" width="120" height="18" bold="1">Čas</text>
  <text name="c2" left="120" width="200" height="18" bold="1">Objekt</text>
  <text name="c3" left="320" width="80" height="18" bold="1" halign="right">Teplota</text>
</band>
<band type="MasterData" name="MasterData1" height="20" dataset="Data">
  <text name="d1" left="0" width="120" height="18" format="date:dd.mm.yyyy hh:nn">[Data."time"]</text>
  <text name="d2" left="120" width="200" height="18">[Data."object"]</text>
  <text name="d3" left="320" width="80" height="18" halign="right" format="number:%.1f">[Data."value"]</text>
</band>
<band type="PageFooter" name="PageFooter1" height="20"><text name="f" left="500" width="200" height="18">[Page#] / [TotalPages#]</text></band>)")),
                        QStringLiteral("repOutput"));
        rep.PrepareReport();
        // The checks for repeated headers, page breaks and page numbers need a second page. A page
        // holds (1046.9 - 60) / 20 = 49 rows, so 60 rows take two.
        ASSERT_GE(rep.PreparedPageCount(), 2);
    }

    QString FilePath(const QString& name) { return dir.filePath(name); }

    QTemporaryDir dir;
    TqorReportTable table;
    TqorTableDataset ds{QStringLiteral("Data")};
    TqorReport rep;
};

}  // namespace

TEST_F(ReportOutput, PdfToMemoryCarriesTitleAuthorAndSubject)
{
    rep.PdfExport.Title = QStringLiteral("Žurnál");
    rep.PdfExport.Author = QStringLiteral("Výrobce s.r.o.");
    rep.PdfExport.Subject = QStringLiteral("Tavrin");
    QBuffer buf;
    // The buffer is passed unopened, so the export has to open it.
    rep.ExportPdf(buf);
    const QByteArray pdf = buf.data();
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QString path = FilePath(QStringLiteral("m.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closed here so that all bytes are on disk before pdfinfo, a separate process, reads the
    // file.
    f.close();
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {path}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Žurnál")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Výrobce s.r.o.")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Tavrin")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1").arg(rep.PreparedPageCount()))));
    // Text stays text.
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Box \"7\"; mrazák")));
    EXPECT_TRUE(text.contains(QStringLiteral("01.05.2024 08:00")));
    // This is -18.25 with one decimal and a decimal comma: the half is rounded away from zero.
    EXPECT_TRUE(text.contains(QStringLiteral("-18,3")));
}

TEST_F(ReportOutput, PrintsThroughQtPrintSupport)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = FilePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(path);
    // The arguments are the first and last page, counted from 1 and both included, so one page
    // comes out; it keeps its own number from the prepared report.
    rep.Print(printer, 2, 2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList pages = PdfPages(f.readAll());
    ASSERT_EQ(pages.size(), 1);
    // Spaces aside: the printer path writes the PDF without our text fixes.
    EXPECT_TRUE(QString(pages[0]).remove(QLatin1Char(' ')).contains(QStringLiteral("2/%1").arg(rep.PreparedPageCount())))
        << pages[0].toStdString();
}

TEST_F(ReportOutput, CsvIsSemicolonSeparatedQuotedWithHeadersOnce)
{
    const QString path = FilePath(QStringLiteral("d.csv"));
    rep.Export(TqorExportFormat::efCsv, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark lets Excel recognise the encoding; mid(3) below skips it,
    // otherwise it would stick to the first field.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("\"Naměřené hodnoty\""));
    EXPECT_EQ(lines[1], QStringLiteral("\"Čas\";\"Objekt\";\"Teplota\""));
    // Data row i is at index 2 + i, after the page header and the column titles.
    EXPECT_EQ(lines[2], QStringLiteral("\"01.05.2024 08:00\";\"Lednice 0\";\"-18,3\""));
    // i = 3: 08:00 plus 30 minutes, and -18.25 + 1.5 = -16.75, shown as -16,8. Quotes inside a
    // field are doubled, and the semicolon stays text because the field is quoted.
    EXPECT_EQ(lines[5], QStringLiteral("\"01.05.2024 08:30\";\"Box \"\"7\"\"; mrazák\";\"-16,8\""));
    // The titles print on every page but may reach the file only once, or the later copies would
    // sit among the data.
    EXPECT_EQ(lines.count(QStringLiteral("\"Čas\";\"Objekt\";\"Teplota\"")), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("01.05.2024")).size(), 60);
    // The page footer of the first page only.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^(\"\";)*\"\\d+ / \\d+\"$"))).size(), 1);
}

TEST_F(ReportOutput, XlsxHoldsTextsNumbersAndDatesInColumns)
{
    const QString path = FilePath(QStringLiteral("d.xlsx"));
    rep.Export(TqorExportFormat::efXlsx, path);
    // An XLSX file is a ZIP archive: the sheet holds the cell values, while texts and formats are
    // kept in parts of their own and referred to by index.
    const QString sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
    const QString strings = ZipEntry(path, "xl/sharedStrings.xml");
    const QString styles = ZipEntry(path, "xl/styles.xml");
    ASSERT_FALSE(sheet.isEmpty());
    for (const char* s : {"Naměřené hodnoty", "Čas", "Objekt", "Teplota", "Lednice 0", "Box \"7\"; mrazák"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s;
    // Row 3 (first data row): A3 a date serial, B3 a shared string, C3 the number itself.
    const QRegularExpression row3(QStringLiteral("<row r=\"3\"[^>]*>(.*?)</row>"));
    const auto m = row3.match(sheet);
    ASSERT_TRUE(m.hasMatch()) << sheet.left(2000).toStdString();
    const QString cells = m.captured(1);
    // Excel stores a date as a count of days with the time as a fraction: 45413 is 1 May 2024, and
    // 8 of 24 hours is 0.333333.
    EXPECT_TRUE(cells.contains(QRegularExpression(QStringLiteral("<c r=\"A3\" s=\"\\d+\"><v>45413\\.333333"))))
        << cells.toStdString();
    EXPECT_TRUE(cells.contains(QRegularExpression(QStringLiteral("<c r=\"B3\"( s=\"\\d+\")? t=\"s\">"))));
    // The cell keeps the full -18.25; only the number format shortens it on display, so formulas
    // work with the real value.
    EXPECT_TRUE(cells.contains(QRegularExpression(QStringLiteral("<c r=\"C3\" s=\"\\d+\"><v>-18.25</v>"))));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"0.0\"")));
    // The report's nn for minutes has to become mm in Excel's format language.
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy hh:mm\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks")));  // page breaks kept
    EXPECT_EQ(sheet.count(QStringLiteral("<v>-18.25</v>")), 1);
}

TEST_F(ReportOutput, HtmlOdtAndPageImages)
{
    const QString html = FilePath(QStringLiteral("d.html"));
    rep.Export(TqorExportFormat::efHtml, html);
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(htmlText.contains(QStringLiteral("Box &quot;7&quot;; mrazák")));
    EXPECT_EQ(htmlText.count(QStringLiteral("class=\"page\"")), rep.PreparedPageCount());

    const QString odt = FilePath(QStringLiteral("d.odt"));
    rep.Export(TqorExportFormat::efOdt, odt);
    const QString content = ZipEntry(odt, "content.xml");
    EXPECT_TRUE(content.contains(QStringLiteral("Lednice 3")));
    EXPECT_TRUE(content.contains(QStringLiteral("table:table")));

    for (auto [format, ext] : {std::pair{TqorExportFormat::efPng, "png"}, std::pair{TqorExportFormat::efJpeg, "jpg"},
                               std::pair{TqorExportFormat::efBmp, "bmp"}, std::pair{TqorExportFormat::efTiff, "tif"}}) {
        SCOPED_TRACE(ext);
        // The name given is only a pattern: page.png becomes page_1.png, page_2.png and so on, one
        // file per page.
        rep.Export(format, FilePath(QStringLiteral("page.") + QString::fromLatin1(ext)));
        for (int i = 1; i <= rep.PreparedPageCount(); ++i) {
            const QImage img(FilePath(QStringLiteral("page_%1.").arg(i) + QString::fromLatin1(ext)));
            ASSERT_FALSE(img.isNull());
            // 210 / 25.4 * 150 is about 1240 pixels, with 2 allowed for rounding.
            EXPECT_NEAR(img.width(), 210 / 25.4 * 150, 2);  // A4 at 150 dpi
        }
    }
}

TEST_F(ReportOutput, AFailedExportReportsTheFileAndLeavesNothing)
{
    const QString bad = FilePath(QStringLiteral("no/such/folder/d.pdf"));
    for (TqorExportFormat f : {TqorExportFormat::efPdf, TqorExportFormat::efCsv, TqorExportFormat::efXlsx}) {
        try {
            rep.Export(f, bad);
            ADD_FAILURE() << "no error";
        } catch (const EqorReport& e) {
            EXPECT_TRUE(e.Message().contains(bad)) << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(bad));
    TqorReport empty;
    // This report was never prepared, so it has no pages; the error must not leave an empty x.pdf
    // behind.
    EXPECT_THROW(empty.ExportPdf(FilePath(QStringLiteral("x.pdf"))), EqorReport);
    EXPECT_FALSE(QFileInfo::exists(FilePath(QStringLiteral("x.pdf"))));
}
