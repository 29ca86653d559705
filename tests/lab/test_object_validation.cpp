// The object editor's page "Validace" on both engines, driven by component
// names: a new validation with its defaults, predefined texts by drag only
// from the picker's grid and of the memo's type, the reference standard
// choice, charts reopened after an import, and the protocol printed to PDF
// (its path, overwriting, the rules of customer 144 and of a protocol
// outside the accreditation, the markers burnt into "val_02.bmp").
#include "object_edit_fixture.h"

#include "lab/fr_object_validation.h"
#include "lab/fr_validation_chart.h"
#include "lab/fr_validation_import.h"
#include "lab/u_sensor_places.h"
#include "lab/u_validation_data.h"
#include "printing/u_output_folder.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QPainter>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// The description is compared without regard to case or to blanks around it, also for letters such
// as Š and Ý. The language comes first: the last case has the description of a shock freezer and
// still gets the plain English template.
TEST(ValidationTemplate, ByLanguageAndDescription)
{
    const struct {
        bool english;
        const char* description;
        const char* name;
    } cases[] = {
        {false, "Mraznička", "repQORValidation_11"},
        {false, "ŠOKOVÝ ZMRAZOVAČ", "repQORValidationSok_11"},
        {false, "šokový zmrazovač ", "repQORValidationSok_11"},
        {false, "  Šokový Zmrazovač", "repQORValidationSok_11"},
        {true, "ŠOKOVÝ ZMRAZOVAČ", "repQORValidation_11_ENG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrObjectValidation::TemplateName(c.english, QString::fromUtf8(c.description)), QLatin1String(c.name))
            << c.description;
}

// The page and the tests share one data module, dmCV, and its current validation row. A test opens
// the page, creates a validation, changes it through the page and posts it, then checks the row,
// the database or the printed file. Messages from the page and from its import frame are collected
// in Messages.
class ObjectValidation : public LabObjectEditFixture {
protected:
    void SetUp() override
    {
        SetUpEditor();
        if (!InstallationReady())
            return;
        // Ownership passes to dmCV here, which is why TearDown has to free it.
        dmCV = Cv.release();
        // A preview is only counted, so no window opens during the tests.
        dmCV->ShowReport = [this](TqorReport&) { ++Previews; };
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsValidation"), MakeObjectValidationPage);
        // Gives the import sixteen sensors with order numbers 1 to 16 without asking the user for
        // a source.
        ValidationSourceFinder = [] {
            QVector<TqorChartElement> e;
            for (int i = 0; i < 16; ++i) {
                TqorChartElement x;
                x.OrderNumber = i + 1;
                x.ShowType = 1;
                x.Name = QStringLiteral("Čidlo %1").arg(i + 1);
                e.append(x);
            }
            return std::optional<QVector<TqorChartElement>>(e);
        };
    }
    void TearDown() override
    {
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsValidation"), {});
        // The editor goes first, because its page works with dmCV; freeing the data module before
        // it would leave the page with a dead pointer.
        FEditor.reset();
        FreeDmCV();
        ValidationSourceFinder = nullptr;
        LabObjectEditFixture::TearDown();
    }
    TqorObject* LabObject()
    {
        TqorObject* o = Object(0);
        // The serial number is fixed because it becomes part of the name of the printed file.
        o->qorRecord->FieldByName(QStringLiteral("object_sn"))->SetAsString(QStringLiteral("123456"));
        return o;
    }
    TfrObjectValidation* OpenPage()
    {
        Open(LabObject());
        FEditor->resize(1200, 750);
        ShowPage(FEditor->tsValidation);
        TfrObjectValidation* f = ObjectValidationFrame(*FEditor);
        // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that returns a
        // value; callers get the null and assert on it themselves.
        EXPECT_NE(f, nullptr);
        if (f) {
            f->ShowMessage = [this](const QString& t) { Messages << t; };
            f->ValidationTeam = QStringLiteral("Ing. Petr Validátor");
        }
        return f;
    }
    // Reads the dataset's current row, which may hold values not yet posted; tests that need the
    // stored value query the table.
    QString Row(const char* field) { return dmCV->tbCvValidation->FieldByName(QLatin1String(field)).AsString(); }
    // The rows written as an "Export VAL" file and loaded by the page's
    // import frame, as a technician picks a file.
    bool LoadRows(TfrObjectValidation* f, const RValRows& rows)
    {
        const QString file = FFiles.filePath(QStringLiteral("export.txt"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(ValExportVal(rows)) < 0)
            return false;
        // Closed before loading, so that buffered bytes are in the file when the import reads it.
        out.close();
        f->frImport->Hooks.ShowMessage = [this](const QString& t) { Messages << t; };
        return f->frImport->LoadFile(file);
    }
    QTemporaryDir FFiles;
    static QString PdfText(const QString& file)
    {
        QProcess p;
        // The "-" sends the text to standard output. If the tool cannot be started, the result is
        // an empty text.
        p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    int Previews = 0;
};

TEST_P(ObjectValidation, NewValidationAndPredefinedTextsByDrag)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    Child<QPushButton>("btnValNew")->click();
    EXPECT_EQ(Row("protocol_number"), QStringLiteral("KP-123-0001"));
    EXPECT_EQ(Row("podminky"), QStringLiteral("Teplota okolního prostředí 23 °C ± 5 °C"));
    EXPECT_EQ(Row("team_wexa"), QStringLiteral("Ing. Petr Validátor"));
    // The click alone has already posted the new row; no separate save is needed.
    EXPECT_EQ(dmCV->tbCvValidation->State(), dsBrowse);
    EXPECT_EQ(Child<QPlainTextEdit>("memPodminky")->toPlainText(), Row("podminky"));

    // A text of type ZAVER current in the picker's list.
    dmCV->SetPredefinedText(QStringLiteral("ZAVER"), QStringLiteral("vyhovuje"), QStringLiteral("Zařízení vyhovuje."));
    // The order matters: the text is added, the list is narrowed to its type, and First() makes it
    // the current row, which is the one a drop takes.
    dmCV->SetTextType(QStringLiteral("ZAVER"));
    dmCV->tbValidationText->First();
    // Two bare views that differ only in their object name, so it is the name that decides whether
    // a drag is accepted.
    QTableView picker, other;
    picker.setObjectName(QStringLiteral("dbgrValTextPredef"));
    other.setObjectName(QStringLiteral("grOther"));
    auto* zaver = Child<QPlainTextEdit>("memZaver");
    auto* kriterium = Child<QPlainTextEdit>("memKriterium");
    auto* podmKal = Child<QPlainTextEdit>("memPodmKal");
    EXPECT_FALSE(f->AcceptTextDrag(&other, zaver));      // another grid
    EXPECT_FALSE(f->AcceptTextDrag(&picker, kriterium)); // another type
    EXPECT_FALSE(f->AcceptTextDrag(&picker, podmKal));   // double click only
    EXPECT_FALSE(f->TextDrop(&other, zaver));
    // The refused drop must leave the field as it was, not just return false.
    EXPECT_EQ(Row("zaver"), QString());
    EXPECT_TRUE(f->TextDrop(&picker, zaver));
    EXPECT_EQ(Row("zaver"), QStringLiteral("Zařízení vyhovuje."));
    EXPECT_EQ(dmCV->tbCvValidation->State(), dsBrowse);  // posted
    // Asked from the table itself, because the dataset would show the text even before it was
    // posted.
    EXPECT_EQ(Value(QStringLiteral("SELECT zaver FROM cv_validation WHERE protocol_number = 'KP-123-0001'")).toString(),
              QStringLiteral("Zařízení vyhovuje."));
}

TEST_P(ObjectValidation, UnknownStandardEmptiesOnlyTheRowsFields)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    f->NewValidation();
    ASSERT_TRUE(Main->mdEtalon && Main->mdEtalon->Active() && Main->mdEtalon->RecordCount() > 0);
    // The number comes from the first visible row, so the test does not depend on which standards
    // the test data holds.
    const QString number = Main->mdEtalon->RowValue(Main->mdEtalon->VisibleRowIndex(0),
                                                    Main->mdEtalon->FieldIndex(QStringLiteral("number")))
                               .toString();
    // Counted before any choice, so that the last check can show that neither the known nor the
    // unknown standard added or removed points.
    const QVariant points = Value(QStringLiteral("SELECT COUNT(*) FROM cv_element_point"));
    f->ChooseEtalon(number);
    EXPECT_EQ(Row("etalon_name"), number);
    EXPECT_FALSE(Row("etalon_ref_number").isEmpty());
    f->ChooseEtalon(QStringLiteral("no-such-standard"));
    for (const char* field : {"etalon_name", "etalon_ref_number", "etalon_calibration_list_id"})
        EXPECT_EQ(Row(field), QString()) << field;
    // The date has to be null, whereas the three fields above are compared as empty texts.
    EXPECT_TRUE(dmCV->tbCvValidation->FieldByName(QStringLiteral("etalon_list_valid_to")).IsNull());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_element_point")), points);
    EXPECT_EQ(Row("podminky"), QStringLiteral("Teplota okolního prostředí 23 °C ± 5 °C"));
}

TEST_P(ObjectValidation, PrintToPdfWithChartsMarkersAndRules)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    f->NewValidation();
    // A chart imported from a file.
    {
        RValRows rows;
        for (int k = 0; k < 30; ++k) {
            RValRow r;
            r.Time = QDateTime(QDate(2024, 6, 1), QTime(8, 0)).addSecs(60 * k);
            // One row a minute; sensor i starts at -20 + 0.2 * i and rises by 0.1 a row. The
            // lowest value is sensor 0 in the first row, -20.0, which the protocol prints as
            // "-20,0 °C (A0)"; the highest is -20 + 3 + 2.9 = -14.1.
            for (int i = 0; i < 16; ++i)
                r.P[size_t(i)] = -20 + i * 0.2 + k * 0.1;
            rows.push_back(r);
        }
        ASSERT_TRUE(LoadRows(f, rows));
    }
    // The return value is the number of rows taken over into the chart.
    EXPECT_EQ(f->frImport->CreateChart(), 30);
    EXPECT_EQ(f->pnlValCharts->count(), 1);
    f->pcValidation->setCurrentWidget(f->tsValCharts);
    // A missing chart and a chart of another class both end as null here, so the one assertion
    // below covers both.
    auto* chart = dynamic_cast<TfrValidationChart*>(dmCV->FValCharts.empty() ? nullptr : dmCV->FValCharts.front());
    ASSERT_NE(chart, nullptr);
    // The statistics must be calculated and posted before printing, as the "Minimum:" line of the
    // protocol is printed from the stored values.
    chart->Recalculate();
    chart->tbChart->Post();
    // A marker on the picture.
    f->SensorPlaces->DestinationDragDrop(f->SensorPlaces->FShapes[1], QPoint(100, 50));
    // Posts the validation with the placed marker before the print.
    f->Post();

    // False prints to a file and returns its path; true stands for the Shift key and shows the
    // preview.
    const QString pdf = f->btnPrintValClick(false);
    // The folders are the customer's id and the location's name made fit for a path; the file name
    // joins the protocol number and the object's serial number.
    const QString want = FOut.path() + QStringLiteral("/PDF/%1/%2/KP-123-0001_123456.PDF")
                                           .arg(Customer()->ci.customer_id)
                                           .arg(SafePathComponent(Location()->LocationName()));
    EXPECT_EQ(pdf, want);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = PdfText(pdf);
    // The statistics the chart frame stored are printed with its chart.
    EXPECT_TRUE(text.contains(QStringLiteral("Minimum:")));
    EXPECT_TRUE(text.contains(QStringLiteral("PROTOKOL O VALIDACI"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KP-123-0001")));
    EXPECT_TRUE(text.contains(QStringLiteral("-20,0 °C (A0)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Měřil:")));
    EXPECT_TRUE(text.contains(QStringLiteral("akreditovaná")));
    // The markers burnt into the printed picture at (left, top - 28).
    const QImage burnt(FOut.filePath(QStringLiteral("val_02.bmp")));
    ASSERT_FALSE(burnt.isNull());
    EXPECT_EQ(burnt.pixelColor(122, 67), QColor(0, 0, 255));
    EXPECT_TRUE(QFileInfo::exists(FOut.filePath(QStringLiteral("val_01.bmp"))));
    // The same pixel in the other picture stays white, so the blue one above comes from the marker
    // and not from the background.
    EXPECT_EQ(QImage(FOut.filePath(QStringLiteral("val_01.bmp"))).pixelColor(122, 67), QColor(Qt::white));

    // Printing again overwrites the same file; outside the accreditation and
    // for customer 144 their texts are gone.
    f->cbNeakreditovana->setChecked(true);
    f->Post();
    // Changes only the id the printing rules see. The customer itself stays, so the path is the
    // same as in the first print.
    dmCV->RuleCustomerId = [] { return 144; };
    // Emptied first, so that a size above 0 proves that the second print wrote the file again.
    QFile(pdf).resize(0);
    EXPECT_EQ(f->btnPrintValClick(false), pdf);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    const QString again = PdfText(pdf);
    // This text must be found before the missing ones mean anything: a PDF whose text could not be
    // read would pass the three checks below.
    EXPECT_TRUE(again.contains(QStringLiteral("KP-123-0001")));
    EXPECT_FALSE(again.contains(QStringLiteral("Měřil:")));
    EXPECT_FALSE(again.contains(QStringLiteral("Za zákazníka")));
    EXPECT_FALSE(again.contains(QStringLiteral("akreditovaná")));
    // Shift: the preview, no file written.
    EXPECT_EQ(f->btnPrintValClick(true), QString());
    // Exactly one preview, so the two prints to a file did not open one.
    EXPECT_EQ(Previews, 1);
    // The rows are as before the print.
    EXPECT_EQ(dmCV->tbCvValidation->RecordCount(), 1);
}

TEST_P(ObjectValidation, TextsLongerThanTheirColumnsAreCutAndTheRowIsSaved)
{
    if (!InstallationReady()) return;
    // A reference standard whose name is longer than the row keeps.
    const QString name = QStringLiteral("Referenční teploměr Pt100 č. 7");
    Sql(QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name, object_description, active, "
                       "state) VALUES (900, 90077, '900077', '77', ?, 'Etalon', 1, 1)"),
        {name});
    // The list of standards is filled again after the insert and before the page opens, so that
    // number 77 can be chosen.
    Main->FillUpSystemLists(Conn());
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->NewValidation());
    f->ChooseEtalon(QStringLiteral("77"));
    f->Post();
    // The cut is silent: no message, and the row is back in browse state after the post.
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(dmCV->tbCvValidation->State(), dsBrowse);
    EXPECT_EQ(Value(QStringLiteral("SELECT etalon_ref_number FROM cv_validation WHERE protocol_number = 'KP-123-0001'"))
                  .toString(),
              name.left(20));
    // What is typed stops at the column's width.
    EXPECT_EQ(Child<QLineEdit>("ed_object_capacity")->maxLength(), 20);
    EXPECT_EQ(Child<QLineEdit>("ed_object_name")->maxLength(), 60);
}

TEST_P(ObjectValidation, DatesAndChoicesShowOnlyWhatTheRowHolds)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    // No validation yet: no standard, method or date shown.
    EXPECT_EQ(f->cbEtalon->currentText(), QString());
    EXPECT_EQ(f->cbMetod->currentText(), QString());
    EXPECT_EQ(f->deMereno->text().trimmed(), QString());
    // A new one has no dates either, until one is chosen; the box shows it
    // in the Czech form.
    ASSERT_TRUE(f->NewValidation());
    EXPECT_TRUE(dmCV->tbCvValidation->FieldByName(QStringLiteral("mereno")).IsNull());
    for (QDateEdit* de : {f->deMereno, f->deVydano})
        EXPECT_EQ(de->text().trimmed(), QString()) << de->objectName().toStdString();
    // Only one of the two dates is chosen, so the null check at the end shows that posting does
    // not fill the other one.
    f->deMereno->setDate(QDate(2026, 12, 3));
    f->Post();
    EXPECT_EQ(dmCV->tbCvValidation->FieldByName(QStringLiteral("mereno")).AsDateTime().date(), QDate(2026, 12, 3));
    // Day and month are shown without leading zeros.
    EXPECT_EQ(f->deMereno->text(), QStringLiteral("3.12.2026"));
    EXPECT_TRUE(dmCV->tbCvValidation->FieldByName(QStringLiteral("vydano")).IsNull());
}

TEST_P(ObjectValidation, TheMappingListsStandUnderTheirSensorColumns)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    // Column positions are settled only once the window is shown and laid out, hence the short
    // wait before measuring.
    FEditor->show();
    f->pcValidation->setCurrentWidget(f->tsValImport);
    QTest::qWait(50);
    TfrValidationImport* im = f->frImport;
    for (int i = 0; i < 16; ++i) {
        // Column i + 1 of the grid is sensor i (column 0 is the time).
        const int column = im->grData->viewport()->mapTo(im, QPoint(im->grData->columnViewportPosition(i + 1), 0)).x();
        const int list = im->cbImportIdx[size_t(i)]->mapTo(im, QPoint(0, 0)).x();
        EXPECT_LE(std::abs(list - column), 4) << "list " << i;
    }
}

TEST_P(ObjectValidation, ThePrintedChartCarriesNoCrossHair)
{
    if (!InstallationReady()) return;
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    f->NewValidation();
    RValRows rows(10);
    for (int k = 0; k < 10; ++k) {
        rows[size_t(k)].Time = QDateTime(QDate(2024, 6, 1), QTime(8, k));
        // All sensors share one value per row, from 5 to 14.
        rows[size_t(k)].P.fill(5.0 + k);
    }
    ASSERT_TRUE(LoadRows(f, rows));
    ASSERT_EQ(f->frImport->CreateChart(), 10);
    // The editor is shown and the chart tab is current before the plot's rectangle is read, since
    // its centre is where the mouse move goes.
    FEditor->show();
    f->pcValidation->setCurrentWidget(f->tsValCharts);
    auto* chart = dynamic_cast<TfrValidationChart*>(dmCV->FValCharts.empty() ? nullptr : dmCV->FValCharts.front());
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->FqorChart, nullptr);
    // The mouse went over the chart and left it for the print button.
    const QRect plot = chart->FqorChart->axisRect()->rect();
    chart->FqorChart->MouseMoveAt(plot.center());
    // Without a visible cross hair at this point, the last check would hold even if printing did
    // nothing about it.
    ASSERT_TRUE(chart->FqorChart->CrossHairVisible());
    ASSERT_FALSE(f->btnPrintValClick(false).isEmpty());
    EXPECT_FALSE(chart->FqorChart->CrossHairVisible());
}

LAB_ENGINES(ObjectValidation);

// Pictures of the page for a person to look at (run by hand with
// --gtest_also_run_disabled_tests): the four sub-tabs with a 16-sensor chart
// and placed markers, and the first page of the printed protocol.
TEST_P(ObjectValidation, DISABLED_Shots)
{
    if (!InstallationReady()) return;
    const QString out = qEnvironmentVariable("TAVRIN_SHOTS", QStringLiteral("/tmp"));
    TfrObjectValidation* f = OpenPage();
    ASSERT_NE(f, nullptr);
    f->NewValidation();
    f->ActualizeObject();
    f->Post();
    {
        RValRows rows;
        // Six hours of data, 8:00 to 13:59, which covers the stable period set further down.
        for (int k = 0; k < 360; ++k) {
            RValRow r;
            r.Time = QDateTime(QDate(2024, 6, 1), QTime(8, 0)).addSecs(60 * k);
            for (int i = 0; i < 16; ++i)
                r.P[size_t(i)] = std::round((-18 - 7 * (1 - std::exp(-k / 60.0)) + i * 0.15 + 0.4 * std::sin(k / 9.0 + i)) * 10) / 10;
            rows.push_back(r);
        }
        ASSERT_TRUE(LoadRows(f, rows));
    }
    QImage room(410, 300, QImage::Format_RGB32);
    room.fill(QColor(235, 240, 245));
    {
        // The painter lives in its own block, so that it has finished with the image before the
        // image is saved.
        QPainter p(&room);
        p.setPen(QPen(Qt::darkGray, 3));
        p.drawRect(20, 20, 370, 260);
        p.drawText(QRect(20, 20, 370, 30), Qt::AlignCenter, QStringLiteral("Chladicí box - půdorys"));
        p.drawRect(40, 200, 120, 60);
        p.drawText(QRect(40, 200, 120, 60), Qt::AlignCenter, QStringLiteral("regály"));
    }
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        room.save(&b, "BMP");
    }
    // The picture is put into the row and posted first; Load() is called after that, so the
    // markers are placed with the picture already in the row.
    dmCV->tbCvValidation->Edit();
    dmCV->tbCvValidation->FieldByName(QStringLiteral("image1")).SetValue(bmp);
    f->Post();
    f->SensorPlaces->Load();
    for (int i = 0; i < 16; ++i)
        f->SensorPlaces->DestinationDragDrop(f->SensorPlaces->FShapes[size_t(i)], QPoint(40 + (i % 4) * 90, 50 + (i / 4) * 60));
    f->SensorPlaces->DestinationDragDrop(f->SensorPlaces->FSensorShape[0], QPoint(370, 250));
    f->Post();
    FEditor->show();
    f->pcValidation->setCurrentWidget(f->tsValImport);
    // Gives the page time to lay out and paint before it is grabbed; the later waits do the same
    // after each change of tab.
    QTest::qWait(200);
    FEditor->grab().save(out + QStringLiteral("/valid_import.png"));
    f->frImport->CreateChart();
    f->pcValidation->setCurrentWidget(f->tsValCharts);
    auto* chart = dynamic_cast<TfrValidationChart*>(dmCV->FValCharts.empty() ? nullptr : dmCV->FValCharts.front());
    ASSERT_NE(chart, nullptr);
    chart->SetStableStart(QDateTime(QDate(2024, 6, 1), QTime(11, 0)));
    chart->SetStableEnd(QDateTime(QDate(2024, 6, 1), QTime(13, 30)));
    // Runs after both ends of the stable period are set, so that the figures in the pictures and
    // in the protocol belong to it.
    chart->Recalculate();
    chart->tbChart->Post();
    QTest::qWait(200);
    FEditor->grab().save(out + QStringLiteral("/valid_chart.png"));
    chart->pcChart->setCurrentWidget(chart->tsData);
    QTest::qWait(100);
    FEditor->grab().save(out + QStringLiteral("/valid_chart_data.png"));
    f->pcValidation->setCurrentWidget(f->tsValPlaces);
    QTest::qWait(100);
    FEditor->grab().save(out + QStringLiteral("/valid_places.png"));
    f->pcValidation->setCurrentWidget(f->tsValOverview);
    QTest::qWait(100);
    FEditor->grab().save(out + QStringLiteral("/valid_overview.png"));
    const QString pdf = f->btnPrintValClick(false);
    // execute() waits for the tool to finish, so the page images are written before the closing
    // line is printed.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), pdf,
                                                   out + QStringLiteral("/valid_pdf")});
    std::printf("pictures in %s, PDF %s\n", qPrintable(out), qPrintable(pdf));
}
