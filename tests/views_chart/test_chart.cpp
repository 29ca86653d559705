// The chart component: axis placement, state band, data loading, limit
// lines, scale settings, marks, moving average, zoom and cross-hair.

#include "views/chart/u_chart.h"

#include "core/base/u_exception.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// One element: show type, order number, alarm limits (NaN: none).
TqorChartElement El(int showType, int order, double amin = NAN, double amax = NAN, int oeid = -1)
{
    TqorChartElement e;
    e.ShowType = showType;
    e.OrderNumber = order;
    // An element without an explicit oeid gets 100 plus its order number, so El(33, 2) has OEID
    // 102, which is the id the axis lookups below ask for. Any negative oeid counts as not given.
    e.OEID = oeid < 0 ? 100 + order : oeid;
    e.Name = QStringLiteral("E%1").arg(order);
    e.HasElement = true;
    e.AlarmMin = amin;
    e.AlarmMax = amax;
    return e;
}

const QDateTime kT0(QDate(2024, 3, 1), QTime(0, 0));
// Minutes from kT0 on the chart's own key scale, so expected keys and loaded keys pass through the
// same conversion and can be compared exactly. The 60LL keeps the multiplication in 64 bits.
double Key(int minute) { return TqorChart::TimeToKey(kT0.addSecs(60LL * minute)); }

// A chart of a fixed size, laid out and replotted.
std::unique_ptr<TqorChart> MakeChart(const QVector<TqorChartElement>& els, const TqorChartSettings& s = {})
{
    // The size is set before Initialize and the replot comes last, because the pixel checks need
    // axis rectangles that QCustomPlot has already laid out.
    auto c = std::make_unique<TqorChart>();
    c->resize(900, 600);
    c->Initialize(els, s);
    c->replot();
    return c;
}

// Rows at the given minutes with one value and one state column per value list.
TqorChartData Rows(const QVector<int>& minutes, const QVector<QVector<double>>& values,
                   const QVector<QVector<int>>& states = {})
{
    // Lengths are not checked against each other here, which lets a test pass too few columns on
    // purpose. Leaving out the states means that no element has a state column.
    TqorChartData d;
    for (int m : minutes)
        d.Time.append(Key(m));
    d.Values = values;
    d.States = states;
    return d;
}

// The points come back in ascending key order, because QCustomPlot keeps a graph's data sorted by
// key, whatever the order of adding.
QVector<double> Keys(const QCPGraph* g)
{
    QVector<double> k;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        k.append(it->key);
    return k;
}
QVector<double> Vals(const QCPGraph* g)
{
    // NaN points are kept in the list. A vector holding one cannot be compared with ==, since NaN
    // differs from itself, so such a test must look at the element with isnan.
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        v.append(it->value);
    return v;
}

}  // namespace

// ------------------------------------------------------------- axis placement

struct AxisExpect {
    int showType;
    bool right;
    int offset;  // PositionOffset
    // Percent of the plot height measured from the top: 0 to 90 leaves the lowest tenth free, and
    // 90 to 100 is that lowest tenth.
    double start, end;
};
struct PlacementCase {
    const char* name;
    QVector<TqorChartElement> elements;
    QString oeHide;
    QVector<AxisExpect> axes;
    // In the cases below each left axis costs 50 pixels, so two need 100. The right side has 10
    // without an axis and 50 with one.
    int leftMargin, rightMargin;
};

class AxisPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(AxisPlacement, AxesSidesBandsAndMargins)
{
    const PlacementCase& pc = GetParam();
    TqorChartSettings s;
    s.OeHide = pc.oeHide;
    auto c = MakeChart(pc.elements, s);
    // The loop indexes both lists by the same i, so a different count has to stop the test here.
    ASSERT_EQ(c->Axes().size(), pc.axes.size());
    for (int i = 0; i < pc.axes.size(); ++i) {
        SCOPED_TRACE(i);
        const TQorAxis* a = c->Axes()[i];
        EXPECT_EQ(a->ShowType(), pc.axes[i].showType);
        EXPECT_EQ(a->OtherSide(), pc.axes[i].right);
        EXPECT_EQ(a->PositionOffset, pc.axes[i].offset);
        EXPECT_DOUBLE_EQ(a->StartPosition, pc.axes[i].start);
        EXPECT_DOUBLE_EQ(a->EndPosition, pc.axes[i].end);
        // Show types from 16 up are digital. Their range is fixed at -1 to 3, so the states 0 and
        // 1 stay off the edges of the narrow band.
        if (a->ShowType() >= 16) {
            EXPECT_DOUBLE_EQ(a->range().lower, -1);
            EXPECT_DOUBLE_EQ(a->range().upper, 3);
        }
        // The band really is where the numbers say, in pixels.
        const QRect plot = c->PlotRect()->rect();
        // Percentages rarely give whole pixels while the rectangles are integer, hence the
        // tolerance of 1.5.
        EXPECT_NEAR(a->axisRect()->top(), plot.top() + plot.height() * pc.axes[i].start / 100.0, 1.5);
        // Top plus height is used because QRect::bottom() is one pixel less than that sum.
        EXPECT_NEAR(a->axisRect()->top() + a->axisRect()->height(),
                    plot.top() + plot.height() * pc.axes[i].end / 100.0, 1.5);
        // The sign of PositionOffset tells the side, the axis itself takes the plain distance: -50
        // for the outer left axis becomes an offset of 50.
        EXPECT_EQ(a->offset(), std::abs(pc.axes[i].offset));
    }
    EXPECT_EQ(c->PlotRect()->margins().left(), pc.leftMargin);
    EXPECT_EQ(c->PlotRect()->margins().right(), pc.rightMargin);
    // One series per element; digital ones step, the hidden one is off.
    ASSERT_EQ(c->Series().size(), pc.elements.size());
    for (TqorSerie* s : c->Series()) {
        // The hidden type 65 is also above 15, so its line steps as well, although it is not
        // drawn.
        EXPECT_EQ(s->lineStyle() == QCPGraph::lsStepLeft, s->ShowType() > 15);
        EXPECT_EQ(s->visible(), s->ShowType() != 65);
        EXPECT_EQ(s->valueAxis()->visible(), s->ShowType() != 65);
    }
}

// The first analog type goes left, the second right, the third left again at -50. A digital axis
// gets a tenth of the height counted from the bottom: as second element it has 90 to 100, as third
// 80 to 90, whether the second was digital or a right analog. With more than one axis the analog
// ones end at 90, so a band at 80 to 90 lies over them. The hide list "2" matches the element with
// order number 2, whose OEID is 102, and turns it into type 65 with its own band.
INSTANTIATE_TEST_SUITE_P(
    Chart, AxisPlacement,
    ::testing::Values(
        PlacementCase{"one_analog", {El(1, 1)}, "", {{1, false, 0, 0, 100}}, 50, 10},
        PlacementCase{"shared_type_one_axis", {El(1, 1), El(1, 2)}, "", {{1, false, 0, 0, 100}}, 50, 10},
        PlacementCase{"second_analog_right",
                      {El(1, 1), El(3, 2)}, "",
                      {{1, false, 0, 0, 90}, {3, true, 0, 0, 90}}, 50, 50},
        PlacementCase{"third_analog_left_further_out",
                      {El(1, 1), El(3, 2), El(2, 3)}, "",
                      {{1, false, 0, 0, 90}, {3, true, 0, 0, 90}, {2, false, -50, 0, 90}}, 100, 50},
        PlacementCase{"digitals_stack_from_bottom",
                      {El(1, 1), El(33, 2), El(33, 3)}, "",
                      {{1, false, 0, 0, 90}, {33, true, 0, 90, 100}, {33, true, 0, 80, 90}}, 50, 50},
        PlacementCase{"digital_after_right_analog_one_band_up",
                      {El(1, 1), El(3, 2), El(33, 3)}, "",
                      {{1, false, 0, 0, 90}, {3, true, 0, 0, 90}, {33, true, 0, 80, 90}}, 50, 50},
        PlacementCase{"hidden_element_own_axis",
                      {El(1, 1), El(3, 2)}, "2",
                      {{1, false, 0, 0, 90}, {65, true, 0, 90, 100}}, 50, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chart, RightAnalogNumbersStayClearOfTheDigitalStates)
{
    // Temperature left, humidity right (0-90 %), a door laid over 80-90 %:
    // the humidity numbers level with the door band would stand beside its
    // "0" and "1".
    auto c = MakeChart({El(1, 1), El(3, 2), El(33, 3)});
    // The columns follow the order of the elements: temperature, humidity, door.
    const TqorChartData d = Rows({0, 60, 120}, {{4, 5, 6}, {20, 50, 80}, {0, 1, 0}});
    c->Prepare(&d);
    c->replot();
    const TQorAxis* right = c->Axes()[1];
    const TQorAxis* door = c->Axes()[2];
    ASSERT_TRUE(right->OtherSide());
    ASSERT_GE(door->ShowType(), 16);
    const QRect band = door->axisRect()->rect();
    // Here left counts the labels left out, not those on the left side.
    int shown = 0, left = 0;
    for (int i = 0; i < right->tickVector().size(); ++i) {
        const double y = right->coordToPixel(right->tickVector()[i]);
        const QString label = right->tickVectorLabels().value(i);
        // The band is widened by 7 pixels on both sides, because a number is centred on its tick
        // and can reach into the band from a tick just outside it.
        const bool beside = y >= band.top() - 7 && y <= band.bottom() + 7;
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(label.isEmpty(), beside);
        (label.isEmpty() ? left : shown) += 1;
    }
    // Without these two counts the test would also pass with no ticks at all, or with no number
    // near the door band.
    EXPECT_GT(shown, 2);
    EXPECT_GE(left, 1);
    // The left axis is on the other edge: all its numbers stay.
    for (const QString& l : c->Axes()[0]->tickVectorLabels())
        EXPECT_FALSE(l.isEmpty());
}

TEST(Chart, AxesSurvivePrepareAndAreReused)
{
    auto c = MakeChart({El(1, 1), El(33, 2)});
    const TqorAxes before = c->Axes();
    // A title set from outside must outlive Prepare; it would be lost if Prepare built the axes or
    // their titles again.
    c->Axes()[0]->setLabel(QStringLiteral("owner's"));
    c->Prepare(nullptr);
    EXPECT_EQ(c->Axes(), before);
    EXPECT_EQ(c->Axes()[0]->label(), QStringLiteral("owner's"));
    // A digital axis is found by show type and element together, so the unknown element 999 finds
    // nothing.
    EXPECT_EQ(c->Axes().getByShowTypeOEid(33, 102), c->Axes()[1]);
    EXPECT_EQ(c->Axes().getByShowTypeOEid(33, 999), nullptr);
    EXPECT_EQ(c->Axes().getByShowTypeOEid(1, 999), c->Axes()[0]);  // analog ignores the element
}

TEST(Chart, AxisTitlesFollowLanguage)
{
    // MakeChart is not used because it initializes at once, and the language has to be set before
    // Initialize creates the titles.
    auto c = std::make_unique<TqorChart>();
    c->SetLanguage(QStringLiteral("EN"));
    c->Initialize({El(1, 1), El(3, 2)});
    EXPECT_EQ(c->Axes()[0]->label(), QStringLiteral("Temperature [°C]"));
    EXPECT_EQ(c->Axes()[1]->label(), QStringLiteral("Humidity [% rh]"));
}

// ------------------------------------------------------------- state band

struct GapCase {
    const char* name;
    QVector<int> minutes;
    // The colour index is the state divided by 16 without the remainder: 16 gives 1, 128 gives 8,
    // 176 gives 11. Index 6 marks a gap in time.
    QVector<int> objectStates;
    QVector<std::tuple<int, int, int>> bars;  // from minute, to minute, colour index
};

class StateBandGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(StateBandGap, Bars)
{
    const GapCase& gc = GetParam();
    auto c = MakeChart({El(1, 1)});
    // The value column only has to be there and be as long as the times, since the chart has one
    // element; the bars come from ObjectState.
    TqorChartData d = Rows(gc.minutes, {QVector<double>(gc.minutes.size(), 1.0)});
    d.ObjectState = gc.objectStates;
    c->Prepare(&d);
    c->ShowState(d);
    std::vector<TqorStateBar> want;
    for (const auto& [a, b, idx] : gc.bars)
        want.push_back({Key(a), Key(b), idx});
    EXPECT_EQ(c->StateBars(), want);
    // The band object exists even in the single_row case, where it holds no rectangles.
    ASSERT_NE(c->StateBand(), nullptr);
    ASSERT_EQ(c->StateBand()->Rects.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(c->StateBand()->Rects[i].Color, TqorChart::StateColor(want[i].ColorIndex));
    // The band sits on the hidden information axis at the top.
    const TQorAxis* info = c->Axes().getByShowTypeOEid(-1, -1);
    // The band's axis is looked up with show type -1 and element -1, apart from the axes that
    // belong to elements.
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->visible());
    EXPECT_TRUE(info->OtherSide());
    EXPECT_DOUBLE_EQ(info->EndPosition, 15);
}

// A run reaches up to the first row of the next state: with 16, 16, 128, 128 at 0, 10, 20, 30 the
// first bar is 0 to 20. Before a gap it ends at its last row instead, and the gap bar fills the
// space to the next row. Only more than 35 minutes is a gap. In 36_minutes_break the run before
// the gap is a single row, has no length and gives no bar, as in single_row. State 300 gives index
// 18, since 300 / 16 is 18.75.
INSTANTIATE_TEST_SUITE_P(
    Chart, StateBandGap,
    ::testing::Values(
        GapCase{"steady", {0, 10, 20}, {16, 16, 16}, {{0, 20, 1}}},
        GapCase{"exactly_35_minutes_no_break", {0, 35, 40}, {16, 16, 16}, {{0, 40, 1}}},
        GapCase{"36_minutes_break", {0, 36, 40}, {16, 16, 16}, {{0, 36, 6}, {36, 40, 1}}},
        GapCase{"gap_after_run", {0, 10, 60, 70}, {16, 16, 16, 16}, {{0, 10, 1}, {10, 60, 6}, {60, 70, 1}}},
        GapCase{"state_change", {0, 10, 20, 30}, {16, 16, 128, 128}, {{0, 20, 1}, {20, 30, 8}}},
        GapCase{"gap_and_change_together", {0, 10, 50, 60}, {16, 16, 176, 176},
                {{0, 10, 1}, {10, 50, 6}, {50, 60, 11}}},
        GapCase{"low_bits_ignored", {0, 10}, {17, 31}, {{0, 10, 1}}},
        GapCase{"beyond_table_is_white", {0, 10}, {300, 300}, {{0, 10, 18}}},
        GapCase{"single_row", {0}, {16}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chart, StateColourTable)
{
    EXPECT_EQ(TqorChart::StateColor(0), QColor(255, 255, 255));
    EXPECT_EQ(TqorChart::StateColor(1), QColor(192, 220, 192));
    // Index 6, the colour of a time gap, is among these greys, so a gap looks the same as several
    // states.
    for (int i : {2, 3, 4, 5, 6, 7, 9, 10})
        EXPECT_EQ(TqorChart::StateColor(i), QColor(192, 192, 192)) << i;
    EXPECT_EQ(TqorChart::StateColor(8), QColor(255, 255, 0));
    EXPECT_EQ(TqorChart::StateColor(11), QColor(0, 0, 255));
    // Indexes outside the colours, -1 included, must give white rather than read past a table;
    // state 300 arrives here as 18.
    for (int i : {12, 15, 16, 18, -1})
        EXPECT_EQ(TqorChart::StateColor(i), QColor(255, 255, 255)) << i;
}

// ------------------------------------------------------------- data

TEST(Chart, NullValueIsAGapAndOnlyPlottedStatesAreDrawn)
{
    auto c = MakeChart({El(1, 1), El(1, 2)});
    // States 1, 7, 12 and 1 stand at minutes 0, 3, 4 and 7. The 7 and 12 are the two ends of the
    // plotted range, and 13 is the first value past it.
    const QVector<int> states{1, 0, 2, 7, 12, 13, 16, 1};
    TqorChartData d = Rows({0, 1, 2, 3, 4, 5, 6, 7},
                           {{1, 2, 3, 4, 5, 6, 7, 8}, {1, NAN, 3, 4, 5, 6, 7, 8}}, {states});
    c->Prepare(&d);
    // Column 0 has states: rows with 0, 2, 13 and 16 are left out.
    EXPECT_EQ(Keys(c->Series()[0]), (QVector<double>{Key(0), Key(3), Key(4), Key(7)}));
    // Column 1 has no state field: every row, the NULL one as NaN, never 0.
    const QVector<double> v = Vals(c->Series()[1]);
    ASSERT_EQ(v.size(), 8);
    // The gap has to stay in the data as NaN, because QCustomPlot breaks the line there. Dropping
    // the row would join its neighbours with a straight line.
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_EQ(v[2], 3);
}

TEST(Chart, PlottedStates)
{
    // The loop goes beyond the plotted states on both sides, so a shifted bound fails: 0, 2, 6 and
    // 13 must be refused, while 1 and 7 to 12 are accepted.
    for (int s = -1; s <= 17; ++s)
        EXPECT_EQ(TqorChart::IsPlottedState(s), s == 1 || (s >= 7 && s <= 12)) << s;
}

TEST(Chart, TimeBoundsLimitRowsAndLimitLines)
{
    auto c = MakeChart({El(1, 1, -20, -10), El(1, 2, 0, 5)});
    TqorChartData d = Rows({0, 10, 20, 30, 40}, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}});
    // The bounds are minutes 10 and 30, and both belong to the period: the rows exactly on them
    // are kept.
    c->Prepare(&d, kT0.addSecs(600), kT0.addSecs(1800));
    EXPECT_EQ(Keys(c->Series()[0]), (QVector<double>{Key(10), Key(20), Key(30)}));
    // One pair per analog show type, from the first element with both limits.
    ASSERT_EQ(c->Limits().Count(), 1);
    // Both elements have type 1 and both limits, so the second one's 0 to 5 must not replace the
    // first one's -20 to -10.
    const TqorLImit* l = c->Limits().Item(0);
    EXPECT_EQ(l->LimitValueMin, -20);
    EXPECT_EQ(l->LimitValueMax, -10);
    ASSERT_NE(l->LineSeriesMin(), nullptr);
    // A limit line is just two points with the same value, at the first and the last time shown.
    EXPECT_EQ(Keys(l->LineSeriesMin()), (QVector<double>{Key(10), Key(30)}));
    EXPECT_EQ(Vals(l->LineSeriesMax()), (QVector<double>{-10, -10}));
    EXPECT_EQ(l->LineSeriesMin()->valueAxis(), c->Axes()[0]);
    // Limit lines are plottables too, and QCustomPlot adds plottables to the legend by default, so
    // they have to be taken out of it.
    EXPECT_EQ(c->legend->itemWithPlottable(l->LineSeriesMin()), nullptr);
}

TEST(Chart, LimitsNeedBothNumbersAndAnAnalogType)
{
    // The first element has no lower limit and is passed over, so the pair comes from the second,
    // 1 to 6. The digital one has both numbers but gets no pair, which keeps the count at 1.
    auto c = MakeChart({El(1, 1, NAN, 5), El(1, 2, 1, 6), El(33, 3, 0, 1)});
    ASSERT_EQ(c->Limits().Count(), 1);
    EXPECT_EQ(c->Limits().Item(0)->LimitValueMin, 1);
    // Without data the pair exists but no line is on the chart.
    EXPECT_EQ(c->Limits().Item(0)->LineSeriesMin(), nullptr);
    for (TqorSerie* s : c->Series())
        EXPECT_TRUE(s->data()->isEmpty());
}

TEST(Chart, NoRowsInBoundsGivesNoLimitLines)
{
    auto c = MakeChart({El(1, 1, 0, 5)});
    TqorChartData d = Rows({0, 10}, {{1, 2}});
    // The start lies a day after both rows, so none is left. The pair itself still exists, as
    // Item(0) shows; only its lines are absent.
    c->Prepare(&d, kT0.addDays(1), {});
    EXPECT_EQ(c->Limits().Item(0)->LineSeriesMin(), nullptr);
}

TEST(Chart, ColumnsByPositionOrByOrderNumberInVersion5)
{
    // Each column holds a different value, so the value a series ends up with tells which column
    // it read.
    TqorChartData d = Rows({0}, {{10}, {20}, {30}});
    {
        auto c = MakeChart({El(1, 3), El(1, 1)});
        c->Prepare(&d);
        EXPECT_EQ(Vals(c->Series()[0]), QVector<double>{10});
        EXPECT_EQ(Vals(c->Series()[1]), QVector<double>{20});
    }
    {
        TqorChartSettings s;
        // In version 5 the column is the order number less one: order 3 reads the third column,
        // 30, and order 1 the first, 10. Otherwise the position in the element list decides.
        s.Version = 5;
        auto c = MakeChart({El(1, 3), El(1, 1)}, s);
        c->Prepare(&d);
        EXPECT_EQ(Vals(c->Series()[0]), QVector<double>{30});
        EXPECT_EQ(Vals(c->Series()[1]), QVector<double>{10});
    }
}

TEST(Chart, MissingValueColumnIsAnError)
{
    // Two elements need two value columns. With one, Prepare must throw instead of leaving the
    // second series empty without notice.
    auto c = MakeChart({El(1, 1), El(1, 2)});
    TqorChartData d = Rows({0}, {{1}});
    EXPECT_THROW(c->Prepare(&d), EqorError);
}

TEST(Chart, SeriesLook)
{
    TqorChartSettings s;
    s.ChPenWidth = QStringLiteral("2");
    auto c = MakeChart({El(1, 1), El(1, 9)}, s);
    EXPECT_EQ(c->Series()[0]->pen().color(), QColor(255, 0, 0));
    // The pen is one wider than the setting, so "2" gives 3. Text that is no number counts as 0,
    // which is why "x" gives 1 below.
    EXPECT_EQ(c->Series()[0]->pen().width(), 3);
    EXPECT_EQ(c->Series()[0]->name(), QStringLiteral("E1"));
    // Order 9 has the same red as order 1 in the element colour table, and the dashes tell the two
    // lines apart.
    EXPECT_EQ(c->Series()[1]->pen().style(), Qt::CustomDashLine);
    EXPECT_TRUE(c->Series()[0]->adaptiveSampling());
    s.ChPenWidth = QStringLiteral("x");
    auto c2 = MakeChart({El(1, 1)}, s);
    EXPECT_EQ(c2->Series()[0]->pen().width(), 1);
}

// ------------------------------------------------------------- scale settings

struct ScaleCase {
    const char* name;
    QString type, start, end;
    bool automatic;
    // Read only when the scale is not automatic, so the automatic cases leave them at 0.
    double lo, hi;
};
class ScaleType : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleType, Range)
{
    const ScaleCase& sc = GetParam();
    // The limits lie far below the data of 2 and 4, so a range from the limits, from the data or
    // from both can be told apart.
    TqorChartElement e = El(1, 1, -25, -15);
    e.ScaleType = sc.type;
    e.ScaleStart = sc.start;
    e.ScaleEnd = sc.end;
    auto c = MakeChart({e});
    TqorChartData d = Rows({0, 10}, {{2, 4}});
    c->Prepare(&d);
    const TQorAxis* a = c->Axes()[0];
    EXPECT_EQ(a->Automatic, sc.automatic);
    if (sc.automatic) {
        // Data and limit lines inside, with a little room at the ends.
        EXPECT_LT(a->range().lower, -25);
        EXPECT_GT(a->range().upper, 4);
    } else {
        EXPECT_DOUBLE_EQ(a->range().lower, sc.lo);
        EXPECT_DOUBLE_EQ(a->range().upper, sc.hi);
    }
}

// Type "2" takes the alarm limits and type "3" the two texts. A start that cannot be read becomes
// -999 while the readable end of 10 still holds, and an unreadable type falls back to automatic.
INSTANTIATE_TEST_SUITE_P(Chart, ScaleType,
                         ::testing::Values(ScaleCase{"automatic", "1", "", "", true, 0, 0},
                                           ScaleCase{"alarm_limits", "2", "", "", false, -25, -15},
                                           ScaleCase{"fixed", "3", "-30", "10", false, -30, 10},
                                           ScaleCase{"fixed_start_not_a_number", "3", "a", "10", false, -999, 10},
                                           ScaleCase{"not_a_number", "x", "", "", true, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- service marks

TEST(Chart, ServiceMarks)
{
    auto c = MakeChart({El(1, 1)});
    TqorChartData d = Rows({0, 100}, {{1, 2}});
    c->Prepare(&d);
    // The rows are grouped by their first number, with times ascending inside a group. An open
    // mark belongs to its group, so the change to the next number has to settle it.
    const QVector<TqorServiceRow> rows{
        {28673, 1, Key(10)}, {28673, 0, Key(20)}, {28673, 0, Key(25)},  // second off: start is 0, no mark
        {28673, 1, Key(30)},                                              // never switched off: no mark
        {28679, 1, Key(0)},  {28679, 1, Key(5)},  {28679, 2, Key(40)},    // mode 1 from 5 to 40
        {28679, 0, Key(60)},                                              // mode 2 from 40 to 60; 0 runs to the end
        {28681, 1, Key(1)},  {28681, 0, Key(3)},
    };
    // Prepare has to run first, because a mode still running is closed at the end of the X axis,
    // which comes from the loaded data.
    c->PrepareService(&rows);
    const TqorMarks& m = c->Marks();
    // One mark from 28673, three from 28679 and one from 28681. The indexing below needs this
    // count.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].Label, QStringLiteral("Chlazení"));
    EXPECT_EQ(m[0].Start, Key(10));
    EXPECT_EQ(m[0].End, Key(20));
    // Marks of 28673 stand at heights 4 to 8 while those of 28681 start at 0, so the two kinds
    // keep different places in the band.
    EXPECT_EQ(m[0].YFrom, 4);
    EXPECT_EQ(m[0].YTo, 8);
    EXPECT_EQ(m[1].Label, QStringLiteral("Akt."));
    // The repeated mode 1 at minute 5 moves the start, so the mark does not begin at minute 0.
    EXPECT_EQ(m[1].Start, Key(5));
    EXPECT_EQ(m[1].End, Key(40));
    EXPECT_EQ(m[2].Label, QStringLiteral("Pas."));
    EXPECT_EQ(m[2].End, Key(60));
    // The running "off" mode is closed at the X axis' end when the idvar changes.
    EXPECT_EQ(m[3].Label, QStringLiteral("Vyp."));
    EXPECT_EQ(m[3].Start, Key(60));
    EXPECT_DOUBLE_EQ(m[3].End, c->BottomAxis()->range().upper);
    EXPECT_EQ(m[4].Label, QStringLiteral("Náběh"));
    EXPECT_EQ(m[4].YFrom, 0);
    // The first axis leaves the top band free.
    EXPECT_DOUBLE_EQ(c->Axes()[0]->StartPosition, 15);
    // Without service rows the earlier marks must go, or they would stay over newly loaded data.
    c->PrepareService(nullptr);
    EXPECT_TRUE(c->Marks().empty());
}

// ------------------------------------------------------------- moving average

struct AvgCase {
    const char* name;
    // The count is the window width and also the number of points left out of the averaging at
    // each end, so at least 2 * count + 1 points are needed: 7 for a count of 3.
    int count;
    QVector<double> in;
    QVector<double> out;
};
class MovingAverage : public ::testing::TestWithParam<AvgCase> {};

TEST_P(MovingAverage, Values)
{
    const AvgCase& ac = GetParam();
    auto c = MakeChart({El(1, 1)});
    QVector<int> minutes;
    for (int i = 0; i < ac.in.size(); ++i)
        minutes.append(i);
    TqorChartData d = Rows(minutes, {ac.in});
    c->Prepare(&d);
    TqorSerie* avg = c->AvgSeries(c->Series()[0], ac.count);
    EXPECT_EQ(Vals(avg), ac.out);
    // The average keeps a point for every source point, ends included, so both lines cover the
    // same time.
    EXPECT_EQ(Keys(avg), Keys(c->Series()[0]));
    EXPECT_EQ(avg->name(), QStringLiteral("XX"));
    EXPECT_EQ(avg->valueAxis(), c->Series()[0]->valueAxis());
    // The average is returned to the caller but stays out of Series(), which holds one entry per
    // element.
    EXPECT_FALSE(c->Series().contains(avg));
}

// With a count of 3, the first three values are copied, the averages run from index 3 to the
// fourth from the end, and the last average is repeated to the end. In rounded_two_decimals index
// 3 is (0 + 1 + 1) / 3 = 0.67, and the three points after it repeat that. Index 2 stays 0 though
// its neighbours would give 0.33. Six points are one too few, so they come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Chart, MovingAverage,
    ::testing::Values(AvgCase{"three_centred", 3, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 4, 4, 4}},
                      AvgCase{"three_longer", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 6, 6, 6}},
                      AvgCase{"one_is_the_point_itself", 1, {1, 2, 3, 4}, {1, 2, 3, 3}},
                      AvgCase{"rounded_two_decimals", 3, {0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0.67, 0.67, 0.67, 0.67}},
                      AvgCase{"too_few_points_unchanged", 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- zoom, cross-hair

TEST(Chart, ZoomTakesLeftAxesAndUndoMakesThemAutomatic)
{
    // Axis 0 and axis 2 are on the left and axis 1 on the right, so the test sees both left axes
    // change and the right one stay.
    auto c = MakeChart({El(1, 1), El(3, 2), El(2, 3)});
    TqorChartData d = Rows({0, 60, 120}, {{1, 5, 3}, {40, 60, 50}, {10, 12, 11}});
    c->Prepare(&d);
    c->replot();
    const QCPRange right = c->Axes()[1]->range();
    const QCPRange left = c->Axes()[0]->range();
    QSignalSpy zoomed(c.get(), &TqorChart::Zoomed);
    const QRect plot = c->PlotRect()->rect();
    const QRect r(plot.left() + plot.width() / 4, plot.top() + 50, plot.width() / 2, 100);
    // The expected limits must be read before the zoom, since ZoomToRect changes the very ranges
    // that pixelToCoord uses.
    const double top0 = c->Axes()[0]->pixelToCoord(r.top());
    const double bottom2 = c->Axes()[2]->pixelToCoord(r.bottom());
    c->ZoomToRect(r);
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_FALSE(c->Axes()[0]->Automatic);
    EXPECT_FALSE(c->Axes()[2]->Automatic);
    EXPECT_TRUE(c->Axes()[1]->Automatic);
    EXPECT_DOUBLE_EQ(c->Axes()[0]->range().upper, top0);
    EXPECT_DOUBLE_EQ(c->Axes()[2]->range().lower, bottom2);
    EXPECT_LT(c->Axes()[0]->range().size(), left.size());
    EXPECT_EQ(c->Axes()[1]->range(), right);
    // The rectangle starts a quarter into an axis of 0 to 120 minutes, which is minute 30. The
    // tolerance covers its rounding to whole pixels.
    EXPECT_NEAR(c->BottomAxis()->range().lower, Key(30), 120);
    // The right button drags the view: time and left axes, never the right one.
    const QCPRange x0 = c->BottomAxis()->range();
    const QCPRange l0 = c->Axes()[0]->range();
    // The content follows the drag: 40 pixels to the right bring earlier times into view, and 20
    // pixels up (screen y grows downwards) bring lower values.
    c->ScrollBy(40, -20);
    EXPECT_LT(c->BottomAxis()->range().lower, x0.lower);
    EXPECT_NEAR(c->BottomAxis()->range().size(), x0.size(), 1e-3);
    EXPECT_LT(c->Axes()[0]->range().lower, l0.lower);
    EXPECT_EQ(c->Axes()[1]->range(), right);
    // Undo goes back to the full range of the data, not to the view before the scroll, and the
    // left axis computes its range again.
    c->UndoZoom();
    EXPECT_TRUE(c->Axes()[0]->Automatic);
    EXPECT_DOUBLE_EQ(c->BottomAxis()->range().lower, Key(0));
    EXPECT_DOUBLE_EQ(c->BottomAxis()->range().upper, Key(120));
    EXPECT_NEAR(c->Axes()[0]->range().lower, left.lower, 1e-6);
}

TEST(Chart, CrossHairReadOut)
{
    auto c = MakeChart({El(1, 1), El(3, 2)});
    TqorChartData d = Rows({0, 60}, {{0, 10}, {40, 60}});
    c->Prepare(&d);
    c->replot();
    QSignalSpy spy(c.get(), &TqorChart::RefreshChartMouseValue);
    const QRect plot = c->PlotRect()->rect();
    const QPoint mid = plot.center();
    c->MouseMoveAt(mid);
    ASSERT_EQ(spy.count(), 1);
    // takeFirst also removes the signal from the spy, so the later count of 1 belongs to the
    // second mouse move alone.
    const QDateTime t = spy.takeFirst().at(0).toDateTime();
    EXPECT_TRUE(t.isValid());
    EXPECT_NEAR(TqorChart::TimeToKey(t), c->BottomAxis()->pixelToCoord(mid.x()), 1.0);
    EXPECT_TRUE(c->CrossHairVisible());
    const double y0 = c->Series()[0]->qorYValue();
    // The read-out is the height of the mouse on the series' own axis, not the nearest data value.
    // One pixel row therefore gives a different number for temperature and humidity.
    EXPECT_NEAR(y0, c->Axes()[0]->pixelToCoord(mid.y()), 1e-9);
    EXPECT_NEAR(c->Series()[1]->qorYValue(), c->Axes()[1]->pixelToCoord(mid.y()), 1e-9);
    // Outside the plot: no time, the values stay.
    c->MouseMoveAt(QPoint(2, 2));
    ASSERT_EQ(spy.count(), 1);
    // Leaving the plot is reported as well, with an invalid time, so a listener can clear its
    // display.
    EXPECT_FALSE(spy.takeFirst().at(0).toDateTime().isValid());
    EXPECT_FALSE(c->CrossHairVisible());
    EXPECT_EQ(c->Series()[0]->qorYValue(), y0);
}

TEST(Chart, CrossHairIsClearedWheneverThePlotChanges)
{
    auto c = MakeChart({El(1, 1)});
    // Qt holds back the resize event of a hidden widget until it is shown, so without this the
    // "resize" change would not reach the chart.
    c->show();
    TqorChartData d = Rows({0, 60, 120}, {{1, 2, 3}});
    c->Prepare(&d);
    c->replot();
    QSignalSpy spy(c.get(), &TqorChart::RefreshChartMouseValue);
    const QRect plot = c->PlotRect()->rect();
    // Each change of the plot under a drawn cross-hair takes it away and
    // reports that no time is under it.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Prepare", [&] { c->Prepare(&d); }},
        {"zoom", [&] { c->ZoomToRect(plot.adjusted(50, 20, -50, -20)); }},
        {"undo zoom", [&] { c->UndoZoom(); }},
        {"scroll", [&] { c->ScrollBy(10, 0); }},
        {"resize", [&] { c->resize(c->width() - 40, c->height()); }},
    };
    // The changes build on each other: undo follows the zoom, and resize is last because the zoom
    // rectangle comes from the plot measured before the loop.
    for (const auto& [name, change] : changes) {
        c->replot();
        c->MouseMoveAt(c->PlotRect()->rect().center());
        // An OldX of -1 means that no cross-hair is drawn. This check makes sure there is one to
        // take away.
        ASSERT_NE(c->OldX(), -1) << name;
        ASSERT_TRUE(c->CrossHairVisible()) << name;
        // MouseMoveAt has just sent a signal of its own; clearing it leaves only what the change
        // sends.
        spy.clear();
        change();
        EXPECT_EQ(c->OldX(), -1) << name;
        EXPECT_FALSE(c->CrossHairVisible()) << name;
        ASSERT_EQ(spy.size(), 1) << name;
        EXPECT_FALSE(spy.first().at(0).toDateTime().isValid()) << name;
    }
}

TEST(Chart, NoSeriesOrLegendEntryInTheBackgroundColour)
{
    // Order number 0 has the colour white, the chart's background.
    auto c = MakeChart({El(1, 0), El(1, 1), El(3, 2)});
    const QRgb background = c->BackgroundColor().rgb();
    ASSERT_EQ(background, QColor(Qt::white).rgb());
    for (TqorSerie* s : c->Series()) {
        EXPECT_NE(s->pen().color().rgb(), background) << s->name().toStdString();
        // itemWithPlottable gives null for a series without a legend entry, so the next check also
        // proves that each series is listed.
        auto* item = qobject_cast<QCPPlottableLegendItem*>(c->legend->itemWithPlottable(s));
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->textColor().rgb(), background) << s->name().toStdString();
        EXPECT_EQ(item->textColor(), s->pen().color());
    }
    // Other order numbers keep their colours.
    EXPECT_EQ(c->Series()[1]->pen().color(), QColor(255, 0, 0));
}

TEST(Chart, EmptyPeriodShowsItsAxisAndANote)
{
    auto c = MakeChart({El(1, 1)});
    TqorChartData full = Rows({0, 60}, {{1, 2}});
    c->SetPeriod(kT0, kT0.addSecs(3600));
    c->Prepare(&full);
    EXPECT_FALSE(c->NoDataShown());
    // A later period without rows: its own axis, not the previous one's.
    const QDateTime from = kT0.addDays(10), to = kT0.addDays(11);
    // No rows, but still one empty column: the element needs its column, or Prepare would throw.
    TqorChartData empty = Rows({}, {{}});
    c->SetPeriod(from, to);
    c->Prepare(&empty);
    EXPECT_TRUE(c->NoDataShown());
    EXPECT_DOUBLE_EQ(c->BottomAxis()->range().lower, TqorChart::TimeToKey(from));
    EXPECT_DOUBLE_EQ(c->BottomAxis()->range().upper, TqorChart::TimeToKey(to));
    // The note depends on the rows, not on the period. The later period is still set and these
    // rows lie ten days before it, yet the note goes.
    c->Prepare(&full);
    EXPECT_FALSE(c->NoDataShown());
}

TEST(Chart, ValidationLayoutPutsLegendRight)
{
    auto c = std::make_unique<TqorChart>();
    // This has to come before Initialize, which is where the legend gets its place in the layout.
    c->SetValidation(true);
    c->Initialize({El(1, 1)});
    EXPECT_EQ(c->plotLayout()->columnCount(), 2);
    EXPECT_EQ(c->plotLayout()->element(0, 1), c->legend);
    auto n = std::make_unique<TqorChart>();
    n->Initialize({El(1, 1)});
    // The normal layout has the legend in the first of two rows, above the plot.
    EXPECT_EQ(n->plotLayout()->rowCount(), 2);
    EXPECT_EQ(n->plotLayout()->element(0, 0), n->legend);
}

// A picture for a person to look at: set TAVRIN_CHART_PNG to a file name.
TEST(Chart, RendersSample)
{
    TqorChartElement door = El(33, 3);
    door.Name = QStringLiteral("Dveře");
    TqorChartElement temp = El(1, 1, 2, 8);
    temp.Name = QStringLiteral("Teplota");
    TqorChartElement hum = El(3, 2);
    hum.Name = QStringLiteral("Vlhkost");
    // The door has order number 3 and stands last, so its values are column 2, as filled below.
    auto c = MakeChart({temp, hum, door});
    c->resize(1200, 600);
    c->show();
    TqorChartData d;
    d.Values.resize(3);
    d.States.resize(3);
    // One row a minute for three days, 4320 rows in all.
    const int n = 3 * 24 * 60;
    for (int i = 0; i < n; ++i) {
        d.Time.append(Key(i));
        const double day = std::sin(i / 1440.0 * 2 * M_PI);
        const bool gap = i > 2000 && i < 2100;
        // The wave stays between 3 and 7, and every seventh hour adds 0.8, which lifts it above 7
        // only near the top of a day, for example to about 7.7 at minute 420.
        d.Values[0].append(gap ? NAN : 5 + 2 * day + ((i / 60) % 7 == 0 ? 0.8 : 0));
        d.Values[1].append(55 + 10 * day);
        d.Values[2].append((i % 180) < 10 ? 1 : 0);
        // Values above 7 get state 9. A NaN compares false and gets state 1, so the gap stays in
        // the plotted rows.
        d.States[0].append(d.Values[0].back() > 7 ? 9 : 1);
        d.States[1].append(1);
        d.States[2].append(1);
        d.ObjectState.append(i > 3000 && i < 3300 ? 128 : 16);
    }
    // The same 60 rows leave every column, or values and states would slip against the times. The
    // neighbours are then 61 minutes apart, more than the 35 allowed, so the state band shows a
    // gap.
    d.Time.remove(2500, 60);
    for (auto* v : {&d.Values[0], &d.Values[1], &d.Values[2]})
        v->remove(2500, 60);
    for (auto* v : {&d.States[0], &d.States[1], &d.States[2], &d.ObjectState})
        v->remove(2500, 60);
    c->Prepare(&d);
    c->ShowState(d);
    const QVector<TqorServiceRow> svc{{28673, 1, Key(100)}, {28673, 0, Key(400)},
                                      {28681, 1, Key(1000)}, {28681, 0, Key(1300)}};
    c->PrepareService(&svc);
    c->replot();
    c->MouseMoveAt(c->PlotRect()->rect().center());
    // grab paints the widget into a pixmap, so drawing is exercised even when no file name is set.
    const QPixmap pm = c->grab();
    EXPECT_FALSE(pm.isNull());
    const QString file = qEnvironmentVariable("TAVRIN_CHART_PNG");
    if (!file.isEmpty())
        EXPECT_TRUE(pm.save(file));
}
