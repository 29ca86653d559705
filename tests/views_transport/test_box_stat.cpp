// Transport-box statistics: bands, modes, crossings and episodes on row
// fixtures in memory; items cut from the yearly tables and summed per box on
// both engines.
#include "fixtures/transport_fixture.h"
#include "core/model/u_qor_object_data.h"
#include "views/transport/box_stat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace box_stat;

namespace {

struct RRow {
    const char* time;  // "HH:mm[:ss]" on 1.3.2021
    int state;
    double in;
    double out;
};

qint64 Ms(const QDateTime& t) { return qor_object_data::WallClockMs(t); }

QDateTime OnDay(const char* time)
{
    // fromString must match the whole format, so "10:00" is invalid with seconds and falls through
    // to the shorter form; a row time may be given either way.
    QTime t = QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm"));
    return QDateTime(QDate(2021, 3, 1), t);
}

std::unique_ptr<TqorObjectStat> Eval(const std::vector<RRow>& rows)
{
    TqorObjectsStat::RBoxRows r;
    for (const RRow& x : rows) {
        r.Time.push_back(Ms(OnDay(x.time)));
        r.State.push_back(x.state);
        r.Inside.push_back(x.in);
        r.Outside.push_back(x.out);
    }
    // The period runs from the first row to the last, so the rows must be given in time order.
    // Without rows both ends are 0.
    const qint64 from = r.Time.empty() ? 0 : r.Time.front(), to = r.Time.empty() ? 0 : r.Time.back();
    return TqorObjectsStat::Evaluate(QStringLiteral("B1"), from, to, r);
}

using Band = RHapInfo TqorObjectStat::*;
// The order matches the enum in EdgesOfBothChannels (crash low, alarm low, OK, alarm high, crash
// high), whose values are compared with the indexes into both tables.
const Band kInBands[] = {&TqorObjectStat::FCrashMin, &TqorObjectStat::FAlarmMin, &TqorObjectStat::FValueOK,
                         &TqorObjectStat::FAlarmMax, &TqorObjectStat::FCrashMax};
const Band kOutBands[] = {&TqorObjectStat::FECrashMin, &TqorObjectStat::FEAlarmMin, &TqorObjectStat::FEValueOK,
                          &TqorObjectStat::FEAlarmMax, &TqorObjectStat::FECrashMax};
int Booked(const TqorObjectStat& s, const Band (&bands)[5])
{
    int n = 0;
    for (Band b : bands)
        n += (s.*b).FCount;
    return n;
}

}  // namespace

TEST(BoxStatBands, EdgesOfBothChannels)
{
    enum { CM, AM, OK, AX, CX };
    // A limit belongs to the band nearer to OK. Inside: alarm low from 1.6 to below 2.0, OK 2.0 to
    // 10.0, alarm high up to 13.0. Outside: alarm low from 2.0 to below 5.0, OK 5.0 to 25.0, alarm
    // high up to 30.0. What lies beyond is a crash band, so 1.59 and 13.1 are crash values inside,
    // 1.9 and 30.1 outside.
    const struct {
        double in, out;
        int inBand, outBand;
    } cases[] = {
        {2.0, 5.0, OK, OK},   {10.0, 25.0, OK, OK}, {1.6, 30.0, AM, AX},
        {1.59, 1.9, CM, CM},  {13.0, 4.9, AX, AM},  {13.1, 30.1, CX, CX},
        {1.99, 2.0, AM, AM},  {10.01, 25.01, AX, AX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " / " << c.out);
        const auto s = Eval({{"10:00", 16, c.in, c.out}});
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ((s.get()->*kInBands[b]).FCount, b == c.inBand ? 1 : 0) << "inside band " << b;
            EXPECT_EQ((s.get()->*kOutBands[b]).FCount, b == c.outBand ? 1 : 0) << "outside band " << b;
        }
        EXPECT_EQ(s->FDUCnt, 1);
    }
}

TEST(BoxStatModes, MinutesAndBookingByState)
{
    // The ten minutes between the rows go to the mode of the second row: 200 then 16 gives ten
    // active minutes, 191 then 175 gives none although the first row is passive. The last two
    // numbers count booked values, so 31 then 143 has one on both channels, from the active row.
    const struct {
        int first, second;
        qint64 startup, active, passive;
        int inside, outside;
    } cases[] = {
        {16, 16, 0, 10, 0, 2, 2},     // active: both channels
        {128, 128, 10, 0, 0, 0, 0},   // start-up books neither
        {176, 176, 0, 0, 10, 0, 2},   // passive: outside only
        {128, 200, 10, 0, 0, 0, 1},   // 200 keeps start-up, its outside is booked
        {16, 200, 0, 10, 0, 2, 2},    // 200 after active counts as active
        {0, 0, 0, 0, 0, 0, 2},        // no mode: minutes nowhere
        {200, 16, 0, 10, 0, 1, 2},    // 200 on the first row: no mode yet
        {31, 143, 10, 0, 0, 1, 1},    // the edges of the active and start-up states
        {191, 175, 0, 0, 0, 0, 2},    // passive, then a state of no mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second);
        const auto s = Eval({{"10:00", c.first, 5.0, 10.0}, {"10:10", c.second, 5.0, 10.0}});
        EXPECT_EQ(s->FStartupMinute, c.startup);
        EXPECT_EQ(s->FActiveMinute, c.active);
        EXPECT_EQ(s->FPassiveMinute, c.passive);
        EXPECT_EQ(Booked(*s, kInBands), c.inside);
        EXPECT_EQ(Booked(*s, kOutBands), c.outside);
        EXPECT_EQ(s->FDUCnt, 2);
    }
}

// After a crossing into a band only the minutes from the crossing of the
// booked value's own line with the edge of the band it entered count (at
// least one).
TEST(BoxStatCrossing, MinutesFromTheCrossingOfTheOwnLine)
{
    // In the first case 3.0 to 1.8 over ten minutes passes 2.0 after 10 x 1.0 / 1.2 = 8:20, which
    // leaves 1:40, counted as 1 whole minute. From 1.8 to 1.0 the edge 1.6 is passed after 2:30,
    // which leaves 7:30, counted as 7. In the second case the 6 s left would be 0 and are raised
    // to 1.
    const struct {
        const char* name;
        double in0, in1, out0, out1;
        Band band;
        qint64 minutes;
    } cases[] = {
        {"inside falls through 2.0 after 8:20", 3.0, 1.8, 10, 10, &TqorObjectStat::FAlarmMin, 1},
        {"crossing 6 s before the row", 3.0, 1.99, 10, 10, &TqorObjectStat::FAlarmMin, 1},
        {"alarm low into crash low at 1.6", 1.8, 1.0, 10, 10, &TqorObjectStat::FCrashMin, 7},
        {"back into OK at 2.0", 1.0, 3.0, 10, 10, &TqorObjectStat::FValueOK, 5},
        {"up into alarm high at 10.0", 8.0, 12.0, 10, 10, &TqorObjectStat::FAlarmMax, 5},
        {"outside uses its own line and 5.0", 5, 5, 6.0, 4.0, &TqorObjectStat::FEAlarmMin, 5},
        {"outside keeps its minutes when only inside crosses", 3.0, 1.8, 10, 10, &TqorObjectStat::FEValueOK, 10},
        {"outside up through 25.0", 5, 5, 24.0, 26.0, &TqorObjectStat::FEAlarmMax, 5},
        {"no crossing: the row's minutes", 1.9, 1.7, 10, 10, &TqorObjectStat::FAlarmMin, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = Eval({{"10:00", 16, c.in0, c.out0}, {"10:10", 16, c.in1, c.out1}});
        EXPECT_EQ((s.get()->*c.band).FMinutes, c.minutes);
    }
}

TEST(BoxStatEpisodes, EndWhenTheOwnValueLeavesOrTheModeChanges)
{
    const double N = 5.0;  // inside OK
    // FInterval is the longest single episode, FMinutes the sum over all of them. First case:
    // 10:00 to 10:20 is 20 minutes. Falling from 5 to 1.8 later crosses 2.0 after about 9:22,
    // which gives the minimum of 1, and ten more minutes make 11. The longest is 20 and the sum
    // 31.
    const struct {
        const char* name;
        std::vector<RRow> rows;
        Band band;
        qint64 interval, minutes;
    } cases[] = {
        {"inside alarm low twice: the longer episode",
         {{"10:00", 16, 1.8, 10}, {"10:10", 16, 1.8, 10}, {"10:20", 16, 1.8, 10}, {"10:30", 16, 5, 10},
          {"10:40", 16, 5, 10}, {"10:50", 16, 1.8, 10}, {"11:00", 16, 1.8, 10}},
         &TqorObjectStat::FAlarmMin, 20, 31},
        {"outside episode across a change of the inside band",
         {{"10:00", 16, N, 4}, {"10:10", 16, N, 4}, {"10:20", 16, 1.8, 4}, {"10:30", 16, 1.8, 4}},
         &TqorObjectStat::FEAlarmMin, 30, 30},
        {"outside leaves and re-enters under an unchanged inside band",
         {{"10:00", 16, N, 4}, {"10:10", 16, N, 4}, {"10:20", 16, N, 10}, {"10:30", 16, N, 4}, {"10:40", 16, N, 4}},
         &TqorObjectStat::FEAlarmMin, 11, 21},
        {"a passive row ends the inside episode",
         {{"10:00", 16, 1.8, 10}, {"10:10", 16, 1.8, 10}, {"10:20", 176, 1.8, 10}, {"10:30", 16, 1.8, 10},
          {"10:40", 16, 1.8, 10}},
         &TqorObjectStat::FAlarmMin, 20, 30},
        {"a start-up row ends the outside episode",
         {{"10:00", 16, N, 4}, {"10:10", 16, N, 4}, {"10:20", 128, N, 4}, {"10:30", 16, N, 4}},
         &TqorObjectStat::FEAlarmMin, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An episode ended by a change of mode starts anew with the next active row and counts
        // that row's full minutes: after the passive row at 10:20 the second episode gets ten
        // minutes each from 10:30 and 10:40, so 20 is the longest and 30 the sum.
        const auto s = Eval(c.rows);
        EXPECT_EQ((s.get()->*c.band).FInterval, c.interval);
        EXPECT_EQ((s.get()->*c.band).FMinutes, c.minutes);
        EXPECT_EQ((s.get()->*c.band).FIntervalCur, 0) << "every episode is closed at the end";
    }
}

TEST(BoxStatRecord, NewRecordAndSums)
{
    TqorObjectStat n;
    EXPECT_EQ(n.FFrom, kFromNone);
    EXPECT_GT(n.FTo, 0.0);
    EXPECT_LT(n.FTo, 1e-300);
    // The extremes start on the far side, 999 for a low band and -999 for a high one, so that a
    // first measured value replaces them.
    EXPECT_EQ(n.FAlarmMin.FExtrem, 999.0);
    EXPECT_EQ(n.FECrashMax.FExtrem, -999.0);
    EXPECT_TRUE(n.FECrashMax.FMax);
    EXPECT_FALSE(n.FEValueOK.FMax);
    n.Update();
    EXPECT_EQ(n.FTotalMInute, 0) << "an empty record has no period";
    EXPECT_TRUE(n.AsText().startsWith(QStringLiteral("ID:   typ: 0  od:  do   Minutes: 0 pocet: 0")));

    // Extremes, means and the outside OK band that is never summed.
    const auto a = Eval({{"10:00", 16, 1.7, 10}, {"10:10", 16, 1.9, 12}});
    const auto b = Eval({{"11:00", 16, 1.65, 20}, {"11:30", 16, 1.95, 20}, {"12:00", 16, 1.8, 20}});
    EXPECT_EQ(a->FTotalMInute, 10);
    // Two rows in ten minutes are 12 an hour; the three rows of b in 60 minutes are 3 an hour.
    EXPECT_DOUBLE_EQ(a->FCntPerHour, 12.0);
    TqorObjectStat sum;
    sum.FObjectSN = QStringLiteral("B1");
    TqorObjectsStat::CombineItem(sum, *a);
    TqorObjectsStat::CombineItem(sum, *b);
    // 10 + 60: the 50 minutes between the two items are not counted, although FFrom and FTo of the
    // sum enclose them. The rates are weighted by these minutes, (120 + 180) / 70, and not simply
    // averaged to 7.5.
    EXPECT_EQ(sum.FTotalMInute, 70);
    EXPECT_DOUBLE_EQ(sum.FCntPerHour, (10 * 12.0 + 60 * 3.0) / 70);
    EXPECT_EQ(sum.FDUCnt, 5);
    EXPECT_EQ(sum.FAlarmMin.FCount, 5);
    EXPECT_NEAR(sum.FAlarmMin.FAvg, (1.7 + 1.9 + 1.65 + 1.95 + 1.8) / 5, 1e-9);
    EXPECT_DOUBLE_EQ(sum.FAlarmMin.FExtrem, 1.65);
    EXPECT_EQ(sum.FEValueOK.FCount, 0);
    EXPECT_EQ(sum.FFrom, a->FFrom);
    EXPECT_EQ(sum.FTo, b->FTo);

    TqorObjectStat other;
    other.FObjectSN = QStringLiteral("B2");
    TqorObjectsStat::CombineItem(other, *a);
    EXPECT_EQ(other.FDUCnt, 0) << "another box's item is not added";
}

// ---------------------------------------------------------------------------
class BoxStatDb : public TqorTransportDbTest {};

namespace {
QString Span(const TqorObjectStat& s)
{
    // Prints to the minute and drops the seconds, which is why a last row at 10:30:59 is expected
    // as 10:30.
    return DateTimeOfNumber(s.FFrom).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('/') +
           DateTimeOfNumber(s.FTo).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
}  // namespace

TEST_P(BoxStatDb, ItemsCutAtDaysAndGaps)
{
    if (!Ready())
        return;
    // A gap is measured in whole minutes: 35 cuts, 30 does not, and 30:59 still counts as 30. A
    // change of day cuts whatever the gap, here after 15 and 20 minutes. A box without rows still
    // yields one item, with a row count of 0 and both ends at the zero date 1899-12-30.
    const struct {
        const char* name;
        std::vector<const char*> times;
        QStringList items;
    } cases[] = {
        {"gap over 30 minutes", {"2021-03-01T10:00", "2021-03-01T10:20", "2021-03-01T10:55"},
         {"2021-03-01 10:00/2021-03-01 10:20", "2021-03-01 10:55/2021-03-01 10:55"}},
        {"gaps up to 30 minutes", {"2021-03-01T10:00", "2021-03-01T10:20", "2021-03-01T10:50"},
         {"2021-03-01 10:00/2021-03-01 10:50"}},
        {"30 whole minutes and 59 s", {"2021-03-01T10:00", "2021-03-01T10:30:59"},
         {"2021-03-01 10:00/2021-03-01 10:30"}},
        {"midnight", {"2021-03-01T23:50", "2021-03-02T00:05"},
         {"2021-03-01 23:50/2021-03-01 23:50", "2021-03-02 00:05/2021-03-02 00:05"}},
        {"new year", {"2020-12-31T23:50", "2021-01-01T00:10"},
         {"2020-12-31 23:50/2020-12-31 23:50", "2021-01-01 00:10/2021-01-01 00:10"}},
        {"no rows", {}, {"1899-12-30 00:00/1899-12-30 00:00"}},
    };
    int box = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of earlier cases stay in the table, so each case gets its own box; the rows of
        // OTHER must not show up in the count below.
        const QString sn = QStringLiteral("C%1").arg(++box);
        for (const char* t : c.times)
            Row(sn, t, 16, 5.0);
        Row(QStringLiteral("OTHER"), "2021-03-01T10:10", 16, 5.0);
        TqorObjectsStat s(FDb);
        ASSERT_NO_THROW(s.DoStat(sn, At("2020-12-01T00:00"), At("2021-03-02T23:59:59")));
        QStringList got;
        int rows = 0;
        for (const auto& it : s.Items()) {
            got << Span(*it);
            rows += it->FDUCnt;
            EXPECT_EQ(it->FStatType, TObjectStatType::item);
        }
        EXPECT_EQ(got, c.items);
        EXPECT_EQ(rows, int(c.times.size()));
    }
}

TEST_P(BoxStatDb, GpsPerItemAndOneRecordPerBox)
{
    if (!Ready())
        return;
    // The 40 minutes from 10:20 to 11:00 cut B1 into two items. Of its GPS rows 10:05 and 10:10
    // fall into the first and 11:59 into the second; 10:40 lies in the gap and counts nowhere,
    // hence 3 in all.
    for (const char* t : {"2021-03-01T10:00", "2021-03-01T10:10", "2021-03-01T10:20", "2021-03-01T11:00",
                          "2021-03-01T11:30", "2021-03-01T12:00"})
        Row(QStringLiteral("B1"), t, 16, 5.0);
    Row(QStringLiteral("B2"), "2021-03-01T09:00", 176, 5.0);
    for (const char* t : {"2021-03-01T10:05", "2021-03-01T10:10", "2021-03-01T10:40", "2021-03-01T11:59"})
        Gps(QStringLiteral("B1"), t);
    Gps(QStringLiteral("B2"), "2021-03-01T10:05");

    TqorObjectsStat s(FDb);
    ASSERT_NO_THROW(s.DoStat(QStringLiteral("B1"), At("2021-03-01T00:00"), At("2021-03-01T23:59")));
    ASSERT_NO_THROW(s.DoStat2(QStringLiteral("B2"), At("2021-03-01T00:00"), At("2021-03-01T00:00")));
    ASSERT_EQ(s.Items().size(), 3u);
    EXPECT_EQ(s.Items()[0]->FGPSRecords, 2);
    EXPECT_EQ(s.Items()[1]->FGPSRecords, 1);
    // A single row spans no time, so the passive minutes are 0 although its state is a passive
    // one.
    EXPECT_EQ(s.Items()[2]->FPassiveMinute, 0);
    EXPECT_EQ(s.Items()[2]->FDUCnt, 1) << "DoStat2 reads to the end of the day";
    EXPECT_EQ(s.Statements(), 4);

    s.MakeTimeTree();
    ASSERT_EQ(s.Objects().size(), 2u);
    TqorObjectStat& b1 = *s.Objects()[0]->FStat;
    EXPECT_EQ(s.Objects()[0]->Fstats.size(), 2u);
    EXPECT_EQ(b1.FStatType, TObjectStatType::interval);
    EXPECT_EQ(Span(b1), QStringLiteral("2021-03-01 10:00/2021-03-01 12:00"));
    EXPECT_EQ(b1.FTotalMInute, 80);
    // The first item has three rows in 20 minutes, 9 an hour, the second three in 60, 3 an hour;
    // weighted by minutes this gives 360 / 80 = 4.5.
    EXPECT_DOUBLE_EQ(b1.FCntPerHour, (20 * 9.0 + 60 * 3.0) / 80);
    EXPECT_EQ(b1.FGPSRecords, 3);
    EXPECT_EQ(b1.FActiveMinute, 80);
    EXPECT_TRUE(b1.AsText().contains(QStringLiteral(" OK: 6 \r\n")));

    const auto one = s.ProcessItem(QStringLiteral("B1"), At("2021-03-01T10:00"), At("2021-03-01T10:20"));
    EXPECT_EQ(one->FDUCnt, 3);
    EXPECT_EQ(one->FGPSRecords, 2);
}

TEST_P(BoxStatDb, YearlyTablesAcrossTheNewYear)
{
    if (!Ready())
        return;
    Row(QStringLiteral("Y1"), "2020-12-31T23:40", 16, 5.0, 10.0, true);
    Row(QStringLiteral("Y1"), "2020-12-31T23:50", 16, 5.0, 10.0, true);
    Row(QStringLiteral("Y1"), "2021-01-01T00:10", 16, 5.0, 10.0, true);
    Row(QStringLiteral("Y1"), "2021-01-01T00:20", 16, 5.0, 10.0);  // not in a yearly table
    TqorObjectsStat s(FDb, QStringLiteral("ObjectDataUser_2020"));
    ASSERT_NO_THROW(s.DoStat(QStringLiteral("Y1"), At("2020-12-31T00:00"), At("2022-01-01T00:00")));
    s.MakeTimeTree();
    ASSERT_EQ(s.Items().size(), 2u);
    EXPECT_EQ(s.Items()[0]->FActiveMinute, 10);
    // The fourth row, at 00:20, was written outside the yearly tables. Reading it would give 4, so
    // the 3 also shows that only yearly tables are read here.
    EXPECT_EQ(s.Objects().front()->FStat->FDUCnt, 3) << "the year 2022 without a table is skipped";
}

INSTANTIATE_TEST_SUITE_P(Engines, BoxStatDb, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
