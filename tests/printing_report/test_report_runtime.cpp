// Changes by name before and during preparation, and vector pictures.
#include "report_test_util.h"

#include <QPainter>
#include <QPicture>

namespace {

// The first MasterData band repeats over the data set, while the second has none and is there to
// be hidden by name. Text in square brackets is asked for through OnGetValue.
const QString kRows = QStringLiteral(R"(
<band type="ReportTitle" name="ReportTitle1" height="30"><text name="mvTitle" width="718" height="20">původní titulek</text></band>
<band type="MasterData" name="MasterData1" height="20" dataset="frxUDS_Count">
  <text name="mdb_name" left="0" width="200" height="18">[obj]</text>
  <text name="Memo9" left="200" width="200" height="18">SKRYTO-[obj]</text>
  <text name="udb_note" left="400" width="200" height="18">poznámka</text>
</band>
<band type="MasterData" name="ddJournalTitle" height="20"><text name="jt" width="300" height="18">ŽURNÁL</text></band>)");

}  // namespace

TEST(ReportRuntime, ChangesByNameBeforeAndWhilePrinting)
{
    TqorUserDataset count(QStringLiteral("frxUDS_Count"));
    // Three records, so RecNo runs from 0 to 2 and the rows print Objekt 1 to Objekt 3.
    count.RangeEndCount = 3;
    TqorReport rep;
    rep.LoadFromXml(Template(kRows), QStringLiteral("repTest"));
    rep.RegisterDataset(&count);
    // The data set is captured by reference, so each question is answered for the record being
    // printed at that moment.
    rep.OnGetValue = [&](const QString& name, QVariant& v) {
        if (name != QLatin1String("obj")) return false;
        v = QStringLiteral("Objekt %1").arg(count.RecNo() + 1);
        return true;
    };
    // Before preparing: a title text, a band hidden, as a print kind's set-up does.
    rep.FindText(QStringLiteral("mvTitle"))->Text = QStringLiteral("Nastavení monitorovacího systému Tavrin");
    rep.FindBand(QStringLiteral("ddJournalTitle"))->Visible = false;
    // An unknown name gives null and does not throw, so a caller has to test the result before
    // using it.
    EXPECT_EQ(rep.FindBand(QStringLiteral("NoSuchBand")), nullptr);

    // While printing: per row, by object name.
    QStringList seen;
    // Called for bands as well as for the texts in them, which is why the names of both kinds turn
    // up in the collected list.
    rep.OnBeforePrint = [&](TqorReportComponent& c) {
        seen << c.Name();
        // Visibility is worked out anew on each call: RecNo 1 hides the memo in the second row,
        // and the rows before and after it keep theirs.
        if (c.Name() == QLatin1String("Memo9")) c.Visible = count.RecNo() != 1;
        if (c.Name() == QLatin1String("udb_note") && count.RecNo() == 2) {
            // The cast holds because the name was tested first and udb_note is declared as a text
            // in the template above.
            auto& t = static_cast<TqorReportText&>(c);
            t.Text = QStringLiteral("změněno za běhu");
            t.Bold = true;
            t.Left = 450;
            t.Width = 250;
        }
        // A rule on one memo may change another of the same band.
        if (c.Name() == QLatin1String("mdb_name") && count.RecNo() == 0)
            c.Report()->FindText(QStringLiteral("udb_note"))->Text = QStringLiteral("první řádek");
    };
    const QString text = Squeeze(PdfText(PreparePdf(rep), true));
    // Row 2 shows the template's own note again, so the change made in row 1 did not carry over to
    // it. Row 2 also lacks its SKRYTO text, and the hidden band's ŽURNÁL does not appear.
    EXPECT_EQ(text, QStringLiteral("Nastavení monitorovacího systému Tavrin Objekt 1 SKRYTO-Objekt 1 první řádek "
                                   "Objekt 2 poznámka Objekt 3 SKRYTO-Objekt 3 změněno za běhu"));
    EXPECT_TRUE(seen.contains(QStringLiteral("MasterData1")));
    EXPECT_TRUE(seen.contains(QStringLiteral("ReportTitle1")));

    // Changes made while printing lasted for that print only.
    EXPECT_EQ(rep.FindText(QStringLiteral("udb_note"))->Text, QStringLiteral("poznámka"));
    EXPECT_TRUE(rep.FindText(QStringLiteral("Memo9"))->Visible);
    const auto& items = rep.Prepared()->Pages[0].Items;
    const auto changed = std::find_if(items.begin(), items.end(), [](const TqorPreparedItem& it) {
        return it.Text() == QStringLiteral("změněno za běhu");
    });
    ASSERT_NE(changed, items.end());
    // Prepared rectangles are measured from the page's edge, so the 10 mm margin is added to the
    // Left of 450 set while printing.
    EXPECT_NEAR(changed->Rect.left(), MmToUnits(10) + 450, 0.01);
    EXPECT_NEAR(changed->Rect.width(), 250, 0.01);
    // An item holds only an index into the style list of the prepared report. The bold set for one
    // row therefore has to show up in the entry that this index names.
    EXPECT_TRUE(rep.Prepared()->Styles[changed->Style].Bold);
}

TEST(ReportRuntime, BandSizeAndPicturePlacedAtRunTime)
{
    // The chart print's layout step: band height from the body and charts
    // per page, the picture as wide as the band and 40 units lower.
    TqorUserDataset count(QStringLiteral("frxUDS_Count"));
    count.RangeEndCount = 4;
    TqorReport rep;
    rep.LoadTemplate(QStringLiteral("repSampleChart"));
    rep.RegisterDataset(&count);
    rep.OnGetValue = [&](const QString&, QVariant& v) {
        v = QStringLiteral("Box %1").arg(count.RecNo() + 1);
        return true;
    };
    // The page is turned before the band gets its landscape width and height, so that the sizes
    // fit the page they are laid out on.
    rep.FindPage(QStringLiteral("Page1"))->SetOrientation(TqorPageOrientation::poLandscape);
    TqorReportBand* band = rep.FindBand(QStringLiteral("MasterData1"));
    band->Width = kReportBodyWidthLandscape;
    // Half the body height puts two bands on a page, so the four records fill two pages.
    band->Height = kReportBodyHeightLandscape / 2;
    TqorReportPicture* chart = rep.FindPicture(QStringLiteral("pdb_chart"));
    chart->Width = band->Width;
    chart->Height = band->Height - 40;
    int paints = 0;
    // The handler draws on whatever device it is given and takes its extent from size. The painter
    // is local, so it ends before the device goes back to the report.
    chart->OnPaint = [&](QPaintDevice& dev, const QSizeF& size) {
        ++paints;
        QPainter p(&dev);
        p.drawRect(QRectF(QPointF(0, 0), size));
    };
    rep.PrepareReport();
    // The count is taken before any export or display, so the drawing happens during preparation,
    // once for each of the four records.
    EXPECT_EQ(paints, 4);
    ASSERT_EQ(rep.PreparedPageCount(), 2);
    int pictures = 0;
    for (const auto& page : rep.Prepared()->Pages)
        for (const auto& it : page.Items)
            if (it.ItemKind == TqorPreparedItem::ikPicture) {
                ++pictures;
                EXPECT_NEAR(it.Rect.width(), 1028, 0.01);
                // Half of 578 is 289, less the 40 units kept free above, which leaves 249.
                EXPECT_NEAR(it.Rect.height(), 578 / 2.0 - 40, 0.01);
            }
    EXPECT_EQ(pictures, 4);
}

TEST(ReportRuntime, VectorPictureStaysVectorWithItsText)
{
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="320">
  <picture name="pdb_chart" left="0" top="0" width="600" height="300"/>
</band>)")),
                    QStringLiteral("repTest"));
    rep.FindPicture(QStringLiteral("pdb_chart"))->OnPaint = [](QPaintDevice& dev, const QSizeF& size) {
        QPainter p(&dev);
        p.setPen(QPen(QColor(200, 0, 0), 3));
        QPolygonF line;
        // The wave swings 80 around the middle: at a height of 300 it stays between 70 and 230,
        // inside the picture.
        for (int i = 0; i <= 20; ++i) line << QPointF(i * size.width() / 20, size.height() / 2 + 80 * std::sin(i / 3.0));
        p.drawPolyline(line);
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(12);
        p.setFont(f);
        p.setPen(Qt::black);
        // The point is the start of the text's baseline, so y = 30 leaves room for the 12 point
        // letters above it.
        p.drawText(QPointF(20, 30), QStringLiteral("Teplota °C"));
    };
    const QByteArray pdf = PreparePdf(rep);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Teplota °C")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing writes out what is still buffered, because the tools below open the file from disk.
    f.close();
    // No raster image in the file: the chart is drawn with paths.
    const QString images = QString::fromUtf8(RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}));
    // pdfimages prints two header lines and then one line for each image. Trimming removes the
    // final line break, which would otherwise count as a third piece.
    EXPECT_EQ(images.trimmed().split(QLatin1Char('\n')).size(), 2) << images.toStdString();  // header lines only
    // And it is where the picture is: red pixels inside its box.
    const QString png = dir.filePath(QStringLiteral("v"));
    // At 48 dots per inch a pixel covers two report units, hence the division by 2 in the bounds
    // below. With -singlefile the tool writes v.png with no page number in the name.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("48"),
                                         QStringLiteral("-singlefile"), path, png});
    QImage img(png + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The pen colour is (200, 0, 0). The limits let through slightly blended edge pixels
            // and leave out the black text and the white page.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                ++red;
                // The margin of 10 mm is about 37.8 units, so the right bound is (37.8 + 605) / 2,
                // about 321 pixels. The 605 is the width of 600 with 5 units to spare for the pen.
                EXPECT_LT(x, (MmToUnits(10) + 605) / 2);
                EXPECT_LT(y, (MmToUnits(10) + 305) / 2);
            }
        }
    // Without a minimum the bounds above would also pass on a page with no red at all.
    EXPECT_GT(red, 50);
}

TEST(ReportRuntime, BitmapAndJpegPicturesAreDrawn)
{
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="120">
  <picture name="pBmp" left="0" top="0" width="100" height="100"/>
  <picture name="pJpeg" left="200" top="0" width="100" height="100"/>
</band>)")),
                    QStringLiteral("repTest"));
    QImage src(20, 20, QImage::Format_RGB32);
    src.fill(QColor(0, 0, 255));
    for (auto [name, format] : {std::pair{"pBmp", "BMP"}, std::pair{"pJpeg", "JPEG"}}) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(src.save(&b, format));
        // Only the bytes are passed, not the format, so the picture has to recognise BMP and JPEG
        // from the data.
        EXPECT_TRUE(rep.FindPicture(QString::fromLatin1(name))->LoadImage(bytes));
    }
    // A failed load keeps the picture loaded before, as the blue pixel checked at the end shows.
    EXPECT_FALSE(rep.FindPicture(QStringLiteral("pBmp"))->LoadImage("not a picture"));
    rep.PrepareReport();
    QTemporaryDir dir;
    // At 96 dots per inch one pixel equals one report unit, so template positions can be used
    // directly as pixel offsets from the margin.
    const QStringList files = ExportReportImages(*rep.Prepared(), dir.filePath(QStringLiteral("p.png")), "png", 96);
    ASSERT_EQ(files.size(), 1);
    QImage page(files[0]);
    const QPoint origin(qRound(MmToUnits(10)), qRound(MmToUnits(10)));
    EXPECT_EQ(page.pixelColor(origin + QPoint(50, 50)), QColor(0, 0, 255));
    const QColor jpeg = page.pixelColor(origin + QPoint(250, 50));
    // JPEG is lossy, so its blue is checked by range, while the BMP has to match exactly.
    EXPECT_LT(jpeg.red(), 30);
    EXPECT_GT(jpeg.blue(), 220);
    // The point 150 lies in the gap between the pictures, which end at 100 and start at 200.
    EXPECT_EQ(page.pixelColor(origin + QPoint(150, 50)), QColor(Qt::white));
}

TEST(ReportRuntime, ObjectsAddedAtRunTimeGetUniqueNames)
{
    TqorReport rep;
    rep.LoadFromXml(Template(QStringLiteral(R"(
<band type="ColumnHeader" name="ColumnHeader1" height="20"><text name="Memo1" width="80" height="18">Čas</text></band>
<band type="MasterData" name="MasterData1" height="20" rows="1"/>)")),
                    QStringLiteral("repTest"));
    // Names are numbered across the whole report and not within a band: Memo1 is taken, so this
    // text becomes Memo2 and the one in the other band Memo3.
    TqorReportText* title = rep.FindBand(QStringLiteral("ColumnHeader1"))->AddText();
    TqorReportText* cell = rep.FindBand(QStringLiteral("MasterData1"))->AddText();
    EXPECT_EQ(title->Name(), QStringLiteral("Memo2"));
    EXPECT_EQ(cell->Name(), QStringLiteral("Memo3"));
    title->SetBounds(90, 0, 100, 20);
    title->HAlign = TqorHAlign::haRight;
    title->Text = QStringLiteral("Teplota°C");
    cell->SetBounds(90, 0, 100, 20);
    // The whole text between the brackets, bars included, reaches OnGetValue as one name.
    cell->Text = QStringLiteral("[EV|0|1]");
    rep.OnGetValue = [](const QString& name, QVariant& v) {
        v = name == QLatin1String("EV|0|1") ? QVariant(21.5) : QVariant();
        return true;
    };
    EXPECT_EQ(rep.FindText(QStringLiteral("memo3")), cell);
    // Names are compared without regard to case, so MEMO1 clashes with the template's Memo1 and
    // the call throws.
    EXPECT_THROW(rep.FindBand(QStringLiteral("MasterData1"))->AddText(QStringLiteral("MEMO1")), EqorReport);
    // The number 21.5 is printed with a decimal comma.
    EXPECT_EQ(Squeeze(PdfText(PreparePdf(rep), true)), QStringLiteral("Čas Teplota°C 21,5"));
}
