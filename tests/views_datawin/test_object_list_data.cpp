// The window's data: statistics of a fixture period, the day-grouped table
// model (no zero for a NULL value, cell styles by state) and chart keys.
#include "views/datawin/u_object_list_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An hour before midnight, so with half-hour steps the first two rows fall on one day and the rest
// on the next.
const QDateTime kT0(QDate(2024, 3, 30), QTime(23, 0));

// Rows every 30 minutes from kT0, one column per value list.
std::unique_ptr<TqorObjectListData> Fixture(const std::vector<std::vector<double>>& values,
                                            const std::vector<std::vector<int>>& states)
{
    auto d = std::make_unique<TqorObjectData>();
    // The first column sets the number of rows, so all value and state lists must have its length.
    const size_t n = values.empty() ? 0 : values[0].size();
    for (size_t i = 0; i < n; ++i) {
        d->TimeMs.push_back(qor_object_data::WallClockMs(kT0.addSecs(qint64(i) * 1800)));
        d->ObjectState.push_back(1);
        d->SaveReason.push_back(0);
    }
    d->Values = values;
    d->States = states;
    // Ownership goes to the list data; d is empty after this.
    return MakeObjectListData(std::move(d));
}

TEST(ObjectListData, StatisticsOfAFixturePeriod)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<int> states;
        int count;
        double min, max, avg;
    };
    const double N = NAN;
    // States 1, 8, 9, 11 and 12 count; 7 and 10 do not, although the chart plots them. In the
    // second case 2 + 9 + 12 + 15 = 38 over 4 rows gives 9.5. When nothing counts, the minimum and
    // maximum keep their starting values of 999999 and -999999.
    const Case cases[] = {
        {"ok states only", {4, 5, 6}, {1, 1, 1}, 3, 4, 6, 5},
        {"alarms and crashes count", {2, 9, 12, 15}, {8, 9, 11, 12}, 4, 2, 15, 9.5},
        {"warnings 7 and 10, errors and NULL do not", {3, 100, -50, 7, N}, {1, 7, 10, 4, 1}, 1, 3, 3, 3},
        {"no row of a counted state", {1, 2}, {0, 16}, 0, 999999, -999999, 0},
        {"negative values", {-18.5, -20.1, -17.9}, {1, 1, 1}, 3, -20.1, -17.9, (-18.5 - 20.1 - 17.9) / 3},
    };
    for (const Case& c : cases) {
        auto d = Fixture({c.values}, {c.states});
        TElementStatistics st;
        AddColumnStatistics(st, *d, 0);
        EXPECT_EQ(st.ValuesCount, c.count) << c.name;
        EXPECT_DOUBLE_EQ(st.MinValue, c.min) << c.name;
        EXPECT_DOUBLE_EQ(st.MaxValue, c.max) << c.name;
        // Without counted rows the average would divide by zero.
        if (c.count > 0)
            EXPECT_NEAR(st.ValuesSUM / st.ValuesCount, c.avg, 1e-9) << c.name;
        // The cut fields stay as a fresh entry has them.
        EXPECT_EQ(st.MinValueCut, 999999) << c.name;
        EXPECT_EQ(st.ValuesCountCut, 0) << c.name;
    }
}

TEST(ObjectListData, DaysColumnsAndChartKeys)
{
    // 23:00, 23:30 on one day; 0:00 .. 1:00 on the next (five rows).
    auto d = Fixture({{1, 2, NAN, 4, 5}, {10, 20, 30, 40, 50}}, {{1, 1, 1, 1, 1}, {1, 8, 7, 11, -1}});
    ASSERT_EQ(d->Count(), 5);
    // Each entry is the index of a day's first reading: the second day starts at reading 2, which
    // is 0:00.
    EXPECT_EQ(d->DayStart, (std::vector<int>{0, 2}));
    // The columns moved into the chart's form; the rows keep the times.
    EXPECT_TRUE(d->Rows->Values[0].empty());
    EXPECT_TRUE(std::isnan(d->Value(0, 2)));
    // States are kept as they came, even a negative one.
    EXPECT_EQ(d->State(1, 4), -1);
    for (int i = 0; i < d->Count(); ++i)
        EXPECT_DOUBLE_EQ(d->Chart.Time[i], TqorChart::TimeToKey(kT0.addSecs(i * 1800))) << i;

    TqorObjectListModel m;
    TqorObjectListColumn a, b;
    a.Caption = QStringLiteral("Teplota [°C]");
    a.Column = 0;
    b.Caption = QStringLiteral("Vlhkost");
    b.Column = 1;
    b.Decimals = 0;
    // The model gets a plain pointer; d is declared first and so outlives it.
    m.SetData(d.get(), {a, b});
    // Two group rows and five readings.
    ASSERT_EQ(m.rowCount(), 7);
    // Two leading columns, then a value and a state column for each element: 2 and 3 for the
    // first, 4 and 5 for the second.
    EXPECT_EQ(m.columnCount(), 6);
    EXPECT_EQ(m.DayRow(0), 0);
    // Row 0 is the first day's heading and rows 1 and 2 its readings, so the second heading is row
    // 3 and its readings are rows 4 to 6.
    EXPECT_EQ(m.DayRow(1), 3);
    EXPECT_EQ(m.index(0, 0).data().toString(), TqorObjectListModel::DayText(QDate(2024, 3, 30)));
    EXPECT_EQ(m.index(3, 0).data().toString(), TqorObjectListModel::DayText(QDate(2024, 3, 31)));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Teplota [°C]"));
    EXPECT_EQ(m.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Vlhkost"));

    const QModelIndex nullCell = m.index(4, 2);  // row 2, column p0: NULL
    EXPECT_EQ(m.RowOf(nullCell), 2);
    EXPECT_EQ(nullCell.data().toString(), QString());
    // Only the first character is compared, so the number of decimals and the decimal separator do
    // not matter.
    EXPECT_EQ(m.index(5, 2).data().toString().left(1), QStringLiteral("4"));
    EXPECT_EQ(m.index(5, 5).data().toInt(), 11);  // the state column of the second element
    EXPECT_EQ(m.IndexOfRow(3).row(), 5);
    EXPECT_EQ(m.RowOf(m.IndexOfRow(3)), 3);
    // A day heading belongs to no reading, which RowOf reports as -1.
    EXPECT_EQ(m.RowOf(m.index(3, 1)), -1);

    struct StyleCase {
        QVariant state;
        TqorObjectListStyle style;
    };
    // An empty state counts as OK, while text that is no number gets the default style. States 7
    // and 10 look OK in the table even though the statistics leave them out.
    const StyleCase styles[] = {{QVariant(), stObjectListOK}, {1, stObjectListOK}, {7, stObjectListOK},
                                {10, stObjectListOK},         {2, stObjectListERR}, {6, stObjectListERR},
                                {15, stObjectListERR},        {8, stObjectListAlarm}, {9, stObjectListAlarm},
                                {11, stObjectListCrash},      {12, stObjectListCrash},
                                {QStringLiteral("x"), stObjectListDefault}};
    for (const StyleCase& c : styles)
        EXPECT_EQ(ObjectListStyleOf(c.state), c.style) << c.state.toString().toStdString();
}

}  // namespace
