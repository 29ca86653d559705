// The validation chart frame over a chart of the demo's validation set on
// both engines: statistics written to the chart row, the header glyph, the
// corrections as bound statements on the chart's own rows, averaging into
// the rows of the same time, deleting in one transaction and the exports.
#include "val_fixture.h"

#include "lab/fr_validation_chart.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

// Tests call Open after MakeChart, because the frame reads an existing chart; a setting that must
// be in force while the frame opens, such as ValidationSourceFinder, also has to be made first.
class ValChart : public ValFixture {
protected:
    void SetUp() override { SetUpVal(); }
    void TearDown() override
    {
        // The frame works on the raw pointer from Cv.get(), so it goes before the fixture's own
        // teardown. Deleting a null pointer does nothing, which covers tests that returned before
        // Open.
        delete Frame;
        ValFixture::TearDown();
    }
    // Call it once per test: a second call would overwrite Frame and leak the first one. A failed
    // Initialize is recorded without stopping the test, so the frame is returned either way.
    TfrValidationChart* Open(int chart)
    {
        Frame = new TfrValidationChart(nullptr, Cv.get());
        // The hooks are set before Initialize so that messages raised while opening already land
        // in Messages.
        Frame->Hooks = ScriptedHooks();
        Frame->resize(1400, 900);
        EXPECT_TRUE(Frame->Initialize(Object, SetId, chart, false, QString()));
        return Frame;
    }
    TfrValidationChart* Frame = nullptr;
};

TEST_P(ValChart, StatisticsOfVisibleSensorsAreStoredWithTheirNames)
{
    if (!InstallationReady()) return;
    // Four rows of 16 sensors, all 5.0, so each value changed below can be told apart in the
    // results.
    std::vector<std::vector<double>> v(4, std::vector<double>(16, 5.0));
    v[0][1] = 1.0;
    v[2][5] = 1.0;
    // The hidden list "3A" holds one hexadecimal digit per sensor, so it hides sensors 3 and 10.
    // If they counted, the minimum would be -40 and the maximum 90.
    v[1][3] = -40.0;  // hidden
    v[1][10] = 90.0;  // hidden
    // A gap, not a zero: read as 0 it would undercut the expected minimum of 1,0.
    v[3][2] = NAN;
    v[1][7] = 8.5;
    const int chart = MakeChart(v, QStringLiteral("3A"));
    Open(chart);
    Frame->Recalculate();
    // Post comes before the ChartText checks. The stable values further down are checked without a
    // Post, straight from the fields of tbChart.
    Frame->tbChart->Post();
    EXPECT_EQ(ChartText(chart, QStringLiteral("value_min")), QStringLiteral("1,0 °C"));
    EXPECT_EQ(ChartText(chart, QStringLiteral("value_max")), QStringLiteral("8,5 °C"));
    EXPECT_EQ(ChartText(chart, QStringLiteral("value_min_sensor")), QStringLiteral("A1, A5"));
    EXPECT_EQ(ChartText(chart, QStringLiteral("value_max_sensor")), QStringLiteral("A7"));
    EXPECT_EQ(ChartText(chart, QStringLiteral("value_min_stable")), QString());
    // No stable marks without stable times.
    EXPECT_FALSE(Frame->FChartStableStart->visible());
    EXPECT_FALSE(Frame->FChartStableStop->visible());
    // The stable window runs from 8:01 to 8:02. The 1.0 of A1 lies in the 8:00 row and drops out,
    // the one of A5 lies in the 8:02 row and stays, so only A5 is named.
    Frame->SetStableStart(T0().addSecs(60));
    Frame->SetStableEnd(T0().addSecs(120));
    EXPECT_TRUE(Frame->FChartStableStart->visible());
    Frame->Recalculate();
    EXPECT_EQ(Frame->tbChart->FieldByName(QStringLiteral("value_min_stable")).AsString(), QStringLiteral("1,0 °C"));
    EXPECT_EQ(Frame->tbChart->FieldByName(QStringLiteral("value_min_s_sensor")).AsString(), QStringLiteral("A5"));
    Frame->ClearStable();
    EXPECT_FALSE(Frame->FChartStableStop->visible());
    // Footer in the chart's time axis.
    EXPECT_TRUE(Frame->FqorChart->BottomAxis()->label().endsWith(QStringLiteral("doba měření: 0:03:00")));
}

TEST_P(ValChart, HeaderGlyphTogglesTheSensorAndPostsTheRow)
{
    if (!InstallationReady()) return;
    const int chart = MakeChart({{1, 2, 3}, {1, 2, 3}});
    Open(chart);
    // The click positions below come from the header's geometry, so the frame is shown and the
    // data page brought to the front first.
    Frame->show();
    auto* grid = Frame->findChild<QTableView*>(QStringLiteral("grData"));
    ASSERT_NE(grid, nullptr);
    Frame->pcChart->setCurrentWidget(Frame->tsData);
    QHeaderView* h = grid->horizontalHeader();
    const int x = h->sectionViewportPosition(3);  // sensor 2
    // Six pixels from the left edge of the section hits the glyph; the later click four pixels
    // from the right edge misses it. No Post follows, so the click itself has to store the row.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x + 6, h->height() / 2));
    EXPECT_EQ(ChartText(chart, QStringLiteral("invisibleelement")), QStringLiteral("2"));
    EXPECT_FALSE(Frame->FqorChart->Series()[2]->visible());
    // A click elsewhere in the header changes nothing.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x + h->sectionSize(3) - 4, h->height() / 2));
    EXPECT_EQ(ChartText(chart, QStringLiteral("invisibleelement")), QStringLiteral("2"));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x + 6, h->height() / 2));
    EXPECT_EQ(ChartText(chart, QStringLiteral("invisibleelement")), QString());
    EXPECT_TRUE(Frame->FqorChart->Series()[2]->visible());
}

TEST_P(ValChart, TimeShiftMovesOnlyThisChartsRows)
{
    if (!InstallationReady()) return;
    const int other = MakeChart({{1}, {2}});
    const int chart = MakeChart({{1}, {2}, {3}});
    Open(chart);
    // The shifts add up, because each one starts from the times the previous one left: -5 gives
    // -5, then 0 leaves -5, then 7 gives 2.
    const struct {
        int minutes;
        int firstMinute;
    } cases[] = {{-5, -5}, {0, -5}, {7, 2}};
    for (const auto& c : cases) {
        Messages.clear();
        Frame->seTimeShift->setValue(c.minutes);
        // The result counts the rows addressed, so a shift of 0 minutes still reports 3.
        EXPECT_EQ(Frame->ShiftTime(), 3);
        EXPECT_EQ(Messages.value(0), QStringLiteral(" Opraveno 3 zaznamu"));
        EXPECT_EQ(Column(chart, QStringLiteral("time_datalogger")).value(0).toDateTime(), T0().addSecs(60 * c.firstMinute))
            << c.minutes;
    }
    EXPECT_EQ(Column(other, QStringLiteral("time_datalogger")).value(0).toDateTime(), T0());
}

TEST_P(ValChart, OffsetCopyAndMeasurementDate)
{
    if (!InstallationReady()) return;
    // A NAN in a chart row reads back from Column as a null QVariant. The second chart has the
    // same first row and must come out of all the corrections below unchanged.
    const int chart = MakeChart({{1, 10}, {2, 20}, {3, NAN}});
    const int other = MakeChart({{1, 10}});
    Open(chart);
    // One sensor from a time on.
    Frame->cbSensor->setCurrentIndex(Frame->cbSensor->findData(1));
    Frame->edPosun->setText(QStringLiteral("0,5"));
    // Rows from 8:01 on are addressed, the given time included. The 8:02 row counts towards the 2
    // although its value is a gap, and the gap stays a gap instead of becoming 0.5.
    EXPECT_EQ(Frame->ApplyOffset(T0().addSecs(60)), 2);
    EXPECT_EQ(Column(chart, QStringLiteral("p1")), (QVariantList{10.0, 20.5, QVariant()}));
    EXPECT_EQ(Column(chart, QStringLiteral("p0")), (QVariantList{1.0, 2.0, 3.0}));
    // "vše" on all rows; a text that is no number adds 0.
    Frame->cbSensor->setCurrentIndex(0);
    Frame->edPosun->setText(QStringLiteral("-1"));
    // An invalid QDateTime means no lower limit. On top of the earlier offset p1 goes from 10 to 9
    // and from 20.5 to 19.5.
    EXPECT_EQ(Frame->ApplyOffset(QDateTime()), 3);
    EXPECT_EQ(Column(chart, QStringLiteral("p0")), (QVariantList{0.0, 1.0, 2.0}));
    EXPECT_EQ(Column(chart, QStringLiteral("p1")), (QVariantList{9.0, 19.5, QVariant()}));
    Frame->edPosun->setText(QStringLiteral("abc"));
    Frame->ApplyOffset(QDateTime());
    EXPECT_EQ(Column(chart, QStringLiteral("p0")), (QVariantList{0.0, 1.0, 2.0}));
    // Copy sensor 1 into sensor 5.
    Frame->cbCopyFrom->setCurrentIndex(1);
    // In the two copy lists the position is the sensor number itself, without a leading "vše".
    Frame->cbCopyTo->setCurrentIndex(5);
    Messages.clear();
    EXPECT_EQ(Frame->CopySensor(), 3);
    EXPECT_EQ(Messages.value(0), QStringLiteral(" Aktualizovano  3 zaznamu"));
    // The copy takes gaps along: the null of the third row arrives in p5 as null.
    EXPECT_EQ(Column(chart, QStringLiteral("p5")), (QVariantList{9.0, 19.5, QVariant()}));
    // Measurement date: the first row lands on the box's time, the others keep their distance.
    Frame->dtMeasureDate->setDateTime(QDateTime(QDate(2024, 7, 2), QTime(9, 30)));
    EXPECT_EQ(Frame->SetMeasurementDate(), 3);
    EXPECT_EQ(Column(chart, QStringLiteral("time_datalogger")).value(2).toDateTime(), QDateTime(QDate(2024, 7, 2), QTime(9, 32)));
    EXPECT_EQ(Column(other, QStringLiteral("p0")), (QVariantList{1.0}));
    EXPECT_EQ(Column(other, QStringLiteral("time_datalogger")).value(0).toDateTime(), T0());
}

TEST_P(ValChart, AverageIsWrittenIntoTheRowsOfTheSameTime)
{
    if (!InstallationReady()) return;
    std::vector<std::vector<double>> v;
    // Squares are used because the mean of three neighbours then differs from the middle value, so
    // an unaveraged row would show.
    for (int k = 0; k < 12; ++k)
        v.push_back({0, 0, double(k * k)});
    // The window starts late: the averaged series begins at row 4.
    const int chart = MakeChart(v, QString(), T0().addSecs(4 * 60), T0().addSecs(11 * 60));
    Open(chart);
    Frame->cbSensor->setCurrentIndex(0);
    // Averaging works on one sensor only; with "vše" selected it refuses with a message and
    // returns false.
    EXPECT_FALSE(Frame->MakeAverage());
    EXPECT_EQ(Messages.value(0), QStringLiteral("Nelze provést změnu na všech čidlech hromadně, vyberte jedno z čidel."));
    Frame->cbSensor->setCurrentIndex(Frame->cbSensor->findData(2));
    Frame->seAvgPoints->setValue(3);
    ASSERT_TRUE(Frame->MakeAverage());
    ASSERT_NE(Frame->FSeriesAvg, nullptr);
    // The averaged points are copied before ApplyAverage so that the stored rows are compared with
    // what the chart showed. Keys are doubles and are rounded to whole numbers on both sides to be
    // usable for lookup.
    QHash<qint64, double> avg;
    for (auto it = Frame->FSeriesAvg->data()->constBegin(); it != Frame->FSeriesAvg->data()->constEnd(); ++it)
        avg.insert(qRound64(it->key), it->value);
    ASSERT_TRUE(Frame->ApplyAverage());
    const QVariantList p2 = Column(chart, QStringLiteral("p2"));
    const QVariantList t = Column(chart, QStringLiteral("time_datalogger"));
    for (int k = 0; k < 12; ++k) {
        // Matching goes by time and not by position: the first averaged point belongs to row 4, so
        // writing by index would land four rows too early. A key without a point yields 0 from the
        // hash, which fails against the untouched square.
        const qint64 key = qRound64(TqorChart::TimeToKey(t[k].toDateTime()));
        if (k < 4)
            EXPECT_DOUBLE_EQ(p2[k].toDouble(), double(k * k)) << k;  // outside the window: untouched
        else
            EXPECT_DOUBLE_EQ(p2[k].toDouble(), avg.value(key)) << k;
    }
    // Row 7 (the window's fourth) is the mean of rows 6, 7, 8.
    EXPECT_DOUBLE_EQ(p2[7].toDouble(), std::round((36.0 + 49.0 + 64.0) / 3 * 100) / 100);
}

TEST_P(ValChart, DeleteAsksAndRemovesChartAndRowsTogether)
{
    if (!InstallationReady()) return;
    const int chart = MakeChart({{1}, {2}});
    const int other = MakeChart({{1}});
    Open(chart);
    // Answer is the scripted reply to the frame's question. A refusal must leave both rows in
    // place.
    Answer = false;
    EXPECT_FALSE(Frame->DeleteChart());
    EXPECT_EQ(Questions.value(0), QStringLiteral("Přejete si tento graf smazat ?  "));
    EXPECT_EQ(Column(chart, QStringLiteral("p0")).size(), 2);
    Answer = true;
    EXPECT_TRUE(Frame->DeleteChart());
    // The data rows and the chart row are checked separately, since they are in different places
    // and neither may outlive the other.
    EXPECT_EQ(Column(chart, QStringLiteral("p0")).size(), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_validation_chart WHERE chart_id = ?"), {chart}).toInt(), 0);
    EXPECT_EQ(Column(other, QStringLiteral("p0")).size(), 1);
}

TEST_P(ValChart, ExportsAndRecordCopy)
{
    if (!InstallationReady()) return;
    // Sensor 1 is hidden and the window ends at 8:01, so the CSV loses a column and the 8:02 row,
    // while the VAL export keeps both.
    const int chart = MakeChart({{1.5, 2}, {2.25, NAN}, {3, 4}}, QStringLiteral("1"), T0(), T0().addSecs(60));
    Open(chart);
    const QString csv = FOut.filePath(QStringLiteral("e.csv")), val = FOut.filePath(QStringLiteral("e.txt"));
    ASSERT_TRUE(Frame->ExportCsv(csv));
    const QList<QByteArray> lines = ReadFile(csv).split('\n');
    // Header, two rows and the empty piece that split leaves after the last line end.
    ASSERT_EQ(lines.size(), 4);  // the window holds two rows
    EXPECT_TRUE(lines[0].startsWith("datum a cas;A0;A2;"));
    // The CSV uses a decimal comma. The doubled semicolon is the empty field of A2, directly after
    // A0 because A1 is hidden.
    EXPECT_TRUE(lines[2].startsWith("1.6.2024 8:01:00;2,25;;"));
    ASSERT_TRUE(Frame->ExportVal(val));
    const QList<QByteArray> v = ReadFile(val).split('\n');
    ASSERT_EQ(v.size(), 5);  // every row, all sensors
    // The VAL form uses a decimal point, and a gap is an empty value that still carries its state
    // 1.
    EXPECT_TRUE(v[2].startsWith("2,900,1.6.2024 8:01:00,2.25,1,,1,,1,"));
    // A file that cannot be written is reported.
    Messages.clear();
    EXPECT_FALSE(Frame->ExportVal(FOut.filePath(QStringLiteral("no/such/folder/x.txt"))));
    EXPECT_EQ(Messages.size(), 1);

    // Record numbers count from 0 here, so 1 is the row with 2.25, the value that then appears
    // twice.
    Frame->tbChartData->SetRecNo(1);
    Frame->CopyRecord();
    EXPECT_EQ(Column(chart, QStringLiteral("p0")), (QVariantList{1.5, 2.25, 2.25, 3.0}));
}

TEST_P(ValChart, ValuesToTextFillsTheProgressMemo)
{
    if (!InstallationReady()) return;
    const int chart = MakeChart({{10, 5}, {-26, 0}, {-27, -25}, {-31, -30}});
    // The template is written to the chart row before Open, and ValuesToText later replaces its
    // placeholders.
    Sql(QStringLiteral("UPDATE cv_validation_chart SET prubeh_mereni = ? WHERE chart_id = ?"),
        {QStringLiteral("Start #SZ, #d v #T: A0 #0, A1 #1; -25 za #C-25 min (#SP-25), -30 v #P-30"), chart});
    Open(chart);
    // 8:01:05 is nearest to the 8:01 row, hence A0 -26,0 and A1 0,0. A0 is below -25 there
    // already, but A1 gets to -25 only at 8:02, and this later time counts: 2 minutes after 8:00.
    // Both are at -30 or below at 8:03.
    Frame->ValuesToText(T0().addSecs(65));
    EXPECT_EQ(Frame->memPrubehMereni->toPlainText(),
              QStringLiteral("Start 8:00:00, 1.6.2024 v 8:01: A0 -26,0, A1 0,0; -25 za 2 min (8:02:00), -30 v 8:03"));
}

TEST_P(ValChart, WithoutTheSourceCustomerThereIsNoChart)
{
    if (!InstallationReady()) return;
    const int chart = MakeChart({{1}});
    // An empty optional stands for a source customer that was not found. Initialize still returns
    // true, as Open expects; the frame just has no chart, so FqorChart must be tested for null in
    // this state.
    ValidationSourceFinder = [] { return std::optional<QVector<TqorChartElement>>(); };
    Open(chart);
    EXPECT_EQ(Frame->FqorChart, nullptr);
    EXPECT_EQ(Messages.value(0), QStringLiteral("Nelze nalezt validacni objekt, zakaznik 900 nepripojen. Validace nelze pouzivat !!! "));
}

// TEST_P bodies run only once their suite has been instantiated with parameters, so this line has
// to stay for the tests above to run.
LAB_ENGINES(ValChart);
