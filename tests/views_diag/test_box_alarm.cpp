// Alarm and crash episodes of a box's first two sensors, from rows given in
// memory: the cases of the report in one table.
#include "core/model/u_qor_object_data.h"
#include "views/diag/u_box_alarm.h"
#include "views/diag/u_object_stat.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// One minute in milliseconds.
constexpr qint64 kMin = 60000;
// Minutes after a fixed day start as wall-clock ms.
qint64 M(int minutes) { return qint64(20000) * 86400000 + minutes * kMin; }

// One recorded row: its minute and the values of both sensors.
struct RRow {
    int Minute;
    double P0, P1;
};

// Turns the rows into the column layout of the data object: one time per row, and one value and
// one state column per sensor, all of equal length.
TqorObjectData Rows(std::initializer_list<RRow> rows)
{
    TqorObjectData d;
    d.Values.resize(2);
    d.States.resize(2);
    for (const RRow& r : rows) {
        d.TimeMs.push_back(M(r.Minute));
        d.ObjectState.push_back(1);
        d.SaveReason.push_back(0);
        d.Values[0].push_back(r.P0);
        d.Values[1].push_back(r.P1);
        d.States[0].push_back(1);
        d.States[1].push_back(1);
    }
    return d;
}

// Every sensor gets the same limits: alarm outside 2 to 8, crash outside 0 to 10.
std::vector<RBoxAlarmRow> Evaluate(const TqorObjectData& d, std::vector<RBoxAlarmService> service)
{
    RHap haps[8];
    for (RHap& h : haps) {
        h.am = 2;
        h.ax = 8;
        h.hm = 0;
        h.hx = 10;
    }
    return EvaluateBoxAlarms(d, service, haps);
}

// Active without start-up from minute 0 (rows before the period count).
std::vector<RBoxAlarmService> Active(int from = -100)
{
    return {{kIdVarMode, M(from), 1}, {kIdVarStartUp, M(from), 0}};
}

TEST(BoxAlarm, EpisodesOfBothSensors)
{
    // In the crash case, 9 at minute 10 opens an alarm. The 11 at minute 20 ends it and starts a
    // crash, so the alarm keeps 9 as its maximum and the crash runs from 11 to 12. In the rounding
    // case 8.04 becomes 8.0 and stays inside, while 8.06 becomes 8.1 and opens an alarm at minute
    // 20.
    const struct {
        const char* name;
        TqorObjectData data;
        std::vector<RBoxAlarmService> service;
        // expected rows: sensor, from, to (-1: open), min, max, state
        std::vector<std::tuple<int, int, int, double, double, int>> rows;
    } cases[] = {
        {"alarm max, then back", Rows({{0, 5, 5}, {10, 9, 5}, {20, 9.5, 5}, {30, 5, 5}}), Active(),
         {{0, 10, 30, 9, 9.5, 9}}},
        {"a value on a limit is inside", Rows({{0, 8, 2}, {10, 2, 8}, {20, 5, 5}}), Active(), {}},
        {"alarm turns into crash: the changing row opens the crash's extremes",
         Rows({{0, 5, 5}, {10, 9, 5}, {20, 11, 5}, {30, 12, 5}, {40, 5, 5}}), Active(),
         {{0, 10, 20, 9, 9, 9}, {0, 20, 40, 11, 12, 12}}},
        {"an episode open at the end is listed without end", Rows({{0, 5, 5}, {10, 1, 5}, {20, 0.5, 5}}), Active(),
         {{0, 10, -1, 0.5, 1, 8}}},
        {"a passive box lists sensor 1 only",
         Rows({{0, 5, 5}, {10, 9, 9}, {20, 5, 5}}), {{kIdVarMode, M(-5), 2}, {kIdVarStartUp, M(-5), 0}},
         {{1, 10, 20, 9, 9, 9}}},
        {"a box that never sent its start-up flag is not evaluated", Rows({{0, 5, 5}, {10, 9, 9}, {20, 5, 5}}),
         {{kIdVarMode, M(-5), 1}}, {}},
        {"start-up rows are not evaluated",
         Rows({{0, 5, 5}, {10, 9, 5}, {20, 5, 5}}), {{kIdVarMode, M(-5), 1}, {kIdVarStartUp, M(-5), 1}}, {}},
        {"a mode from long before the period holds",
         Rows({{0, 5, 5}, {10, 12, 5}, {20, 5, 5}}), {{kIdVarMode, M(-100000), 1}, {kIdVarStartUp, M(-100000), 0}},
         {{0, 10, 20, 12, 12, 12}}},
        {"values are rounded to one decimal before the limits", Rows({{0, 5, 5}, {10, 8.04, 5}, {20, 8.06, 5}, {30, 5, 5}}),
         Active(), {{0, 20, 30, 8.1, 8.1, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = Evaluate(c.data, c.service);
        // Stops this test on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& [sensor, from, to, mn, mx, state] = c.rows[i];
            EXPECT_EQ(rows[i].Sensor, sensor);
            EXPECT_EQ(rows[i].From, M(from));
            // An episode without an end has To equal to 0; the table writes it as -1.
            EXPECT_EQ(rows[i].To, to < 0 ? 0 : M(to));
            EXPECT_DOUBLE_EQ(rows[i].Min, mn);
            EXPECT_DOUBLE_EQ(rows[i].Max, mx);
            EXPECT_EQ(rows[i].State, state);
        }
    }
}

TEST(BoxAlarm, StatesAndTheirTexts)
{
    RHap h;
    h.am = 2;
    h.ax = 8;   // no crash limits: not checked
    // With the crash limits unset, even 100 is just an alarm: 9 above the maximum, 8 below the
    // minimum. NaN gives 1, so a missing value raises no alarm.
    EXPECT_EQ(BoxAlarmState(h, 100), 9);
    EXPECT_EQ(BoxAlarmState(h, -100), 8);
    EXPECT_EQ(BoxAlarmState(h, NAN), 1);
    h.hx = 10;
    // 10.1 is over both maxima, 8 and 10; the crash state takes precedence.
    EXPECT_EQ(BoxAlarmState(h, 10.1), 12);
    EXPECT_EQ(BoxAlarmStateText(8).toStdString(), "AL min");
    EXPECT_EQ(BoxAlarmStateText(12).toStdString(), "Hav max");
}

}  // namespace
