// Run statistics of boxes on both engines: how rows are cut into runs, how
// a run's minutes, modes and bands come out, the sum per object, and the
// batched evaluation (three statements per box) against runs evaluated with
// statements of their own.
#include "fixtures/box_db_fixture.h"
#include "views/diag/u_object_stat.h"

#include <QDate>

#include <limits>

namespace {

const QString kSn = QStringLiteral("B1");

class ObjectStat : public TqorBoxDbTest {
protected:
    std::unique_ptr<TqorObjectsStat> Run(const QDate& from, const QDate& to)
    {
        auto s = std::make_unique<TqorObjectsStat>(FDb);
        s->DoStat(kSn, from, to);
        s->MakeTimeTree();
        return s;
    }
    static QDate Day() { return QDate(2026, 3, 10); }
};

TEST(ObjectStatFormat, FormatMinutes)
{
    const struct {
        qint64 m;
        const char* text;
    } cases[] = {{0, "0:00"}, {30, "0:30"}, {75, "1:15"}, {1500, "1.1:00"}, {2880, "2.0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatMinutes(c.m).toStdString(), c.text) << c.m;
}

TEST(ObjectStatFormat, CombineRatesWeighByDuration)
{
    TqorObjectStat sum, a, b;
    sum.FObjectSN = a.FObjectSN = b.FObjectSN = kSn;
    a.FTotalMInute = 60;
    a.FCntPerHour = 6;
    b.FTotalMInute = 30;
    b.FCntPerHour = 12;
    TqorObjectsStat::CombineItem(sum, a);
    TqorObjectsStat::CombineItem(sum, b);
    EXPECT_EQ(sum.FTotalMInute, 90);
    EXPECT_DOUBLE_EQ(sum.FCntPerHour, 8.0);
    // Another object's run is not added.
    TqorObjectStat other;
    other.FObjectSN = QStringLiteral("B2");
    other.FTotalMInute = 10;
    TqorObjectsStat::CombineItem(sum, other);
    EXPECT_EQ(sum.FTotalMInute, 90);
}

TEST_P(ObjectStat, RunsAreCutAtMidnightAndGapsOverThirtyMinutes)
{
    if (!Ready())
        return;
    Data(kSn, "2026-03-10T23:10:00", 5);
    Data(kSn, "2026-03-10T23:40:00", 5);   // 30 minutes: same run
    Data(kSn, "2026-03-10T23:50:00", 5);
    Data(kSn, "2026-03-11T00:10:00", 5);   // 20 minutes, but another day
    Data(kSn, "2026-03-11T00:42:00", 5);   // 32 minutes: a new run
    Data(kSn, "2026-03-11T01:12:59", 5);   // 30 whole minutes: same run
    const auto s = Run(Day(), Day().addDays(1));
    const auto& runs = s->Items();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]->From(), At("2026-03-10T23:10:00"));
    EXPECT_EQ(runs[0]->To(), At("2026-03-10T23:50:00"));
    EXPECT_EQ(runs[0]->FTotalMInute, 40);
    EXPECT_EQ(runs[0]->FDUCnt, 3);
    EXPECT_EQ(runs[1]->FDUCnt, 1);
    EXPECT_EQ(runs[1]->FTotalMInute, 0);
    EXPECT_EQ(runs[1]->FCntPerHour, 0);
    EXPECT_EQ(runs[2]->From(), At("2026-03-11T00:42:00"));
    EXPECT_EQ(runs[2]->FTotalMInute, 30);   // whole minutes of exact milliseconds
    EXPECT_DOUBLE_EQ(runs[2]->FCntPerHour, 4.0);
    ASSERT_EQ(s->FObjects().size(), 1u);
    const TqorObjectStat& sum = *s->FObjects()[0]->FStat;
    EXPECT_EQ(sum.FTotalMInute, 70);   // the runs' durations, not the span
    EXPECT_EQ(sum.FDUCnt, 6);
    EXPECT_EQ(sum.From(), At("2026-03-10T23:10:00"));
    EXPECT_EQ(sum.To(), At("2026-03-11T01:12:59"));
}

TEST_P(ObjectStat, PeriodWithoutRowsGivesOneEmptyRun)
{
    if (!Ready())
        return;
    Data(kSn, "2026-03-12T10:00:00", 5);   // outside the period
    const auto s = Run(Day(), Day());
    ASSERT_EQ(s->Items().size(), 1u);
    EXPECT_FALSE(s->Items()[0]->HasRows());
    EXPECT_EQ(s->Items()[0]->FFrom, 0);
    EXPECT_EQ(s->Items()[0]->FTo, 0);
    const TqorObjectStat& sum = *s->FObjects()[0]->FStat;
    EXPECT_FALSE(sum.HasRows());
    EXPECT_EQ(sum.FDUCnt, 0);
    EXPECT_EQ(sum.FAlarmMin.FExtrem, 999.0);
    EXPECT_EQ(sum.FCrashMax.FAvg, -999.0);
    EXPECT_EQ(s->Statements(), 3);
}

// Rows 10 minutes apart from 10:00; with every row in its band, and the
// band each value falls in (the band order decides, the edge the line came
// through decides where the row's minutes start).
TEST_P(ObjectStat, BandsAndMinutesFromTheEdgeCrossed)
{
    if (!Ready())
        return;
    const struct {
        double prev, value;
        int band;   // 0 crash min, 1 alarm min, 2 in range, 3 alarm max, 4 crash max
        qint64 minutes;
    } cases[] = {
        // 1.6 is an alarm minimum entered through 2.0 (at 10:08:49); 2.0 and
        // 10.0 are in range; 13.0 an alarm maximum entered through 10.0 at
        // 10:06:15; 13.1 a crash maximum entered through 13.0 less than a
        // minute before the row (counted as 1)
        {5.0, 1.6, 1, 1},  {5.0, 2.0, 2, 10},  {5.0, 10.0, 2, 10}, {5.0, 13.0, 3, 3}, {5.0, 13.1, 4, 1},
        // falls from 2.5 to 1.5: a crash minimum, from where it crossed 1.6 (10:09) on
        {2.5, 1.5, 0, 1},
        // from 2.5 to 1.8: crosses 2.0 at 10:07:08.6, two whole minutes remain
        {2.5, 1.8, 1, 2},
        // rises from 1.0 to 1.8: entered the alarm minimum through 1.6 at 10:07:30
        {1.0, 1.8, 1, 2},
        // rises from 9.0 to 11.0 through 10.0 at 10:05
        {9.0, 11.0, 3, 5},
        // from 12.0 to 14.0 through 13.0 at 10:05
        {12.0, 14.0, 4, 5},
        // back into range from 1.0 through 2.0 at 10:09:05: 0 whole minutes count as 1
        {1.0, 2.1, 2, 1},
        // a value that stays in its band keeps the 10 minutes
        {1.7, 1.8, 1, 10},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString sn = QStringLiteral("C%1").arg(k++);
        Data(sn, "2026-03-10T10:00:00", c.prev);
        Data(sn, "2026-03-10T10:10:00", c.value);
    }
    TqorObjectsStat s(FDb);
    k = 0;
    for (const auto& c : cases) {
        const QString sn = QStringLiteral("C%1").arg(k++);
        s.DoStat(sn, Day(), Day());
        const TqorObjectStat& r = *s.Items().back();
        const RHapInfo* bands[] = {&r.FCrashMin, &r.FAlarmMin, &r.FValueOK, &r.FAlarmMax, &r.FCrashMax};
        const RHapInfo& b = *bands[c.band];
        SCOPED_TRACE(testing::Message() << c.prev << " -> " << c.value);
        // The second row is in its band; the first one too (or the same one).
        EXPECT_GE(b.FCount, 1);
        // The first row adds no minutes wherever it lies.
        EXPECT_EQ(b.FMinutes, c.minutes);
        EXPECT_EQ(r.FActiveMinute, 10);   // no mode rows: active
    }
}

TEST_P(ObjectStat, ModesAndStartUpFromServiceRowsInsideTheRun)
{
    if (!Ready())
        return;
    // 10:00 .. 11:00 every 10 minutes; passive from 10:20, active again from
    // 10:40; start-up from 10:50.
    for (const char* t : {"2026-03-10T10:00:00", "2026-03-10T10:10:00", "2026-03-10T10:20:00", "2026-03-10T10:30:00",
                          "2026-03-10T10:40:00", "2026-03-10T10:50:00", "2026-03-10T11:00:00"})
        Data(kSn, t, 1.0);
    Service(kSn, "2026-03-10T10:00:00", kIdVarMode, 1);
    Service(kSn, "2026-03-10T10:20:00", kIdVarMode, 2);
    Service(kSn, "2026-03-10T10:40:00", kIdVarMode, 1);
    Service(kSn, "2026-03-10T10:50:00", kIdVarStartUp, 1);
    // Outside the run (before its first row): not taken into account.
    Service(kSn, "2026-03-10T08:00:00", kIdVarStartUp, 1);
    Gps(kSn, "2026-03-10T10:05:00");
    Gps(kSn, "2026-03-10T10:55:00");
    Gps(kSn, "2026-03-10T12:00:00");   // after the run
    const auto s = Run(Day(), Day());
    ASSERT_EQ(s->Items().size(), 1u);
    const TqorObjectStat& r = *s->Items()[0];
    // A row's minutes go to the mode that holds at its time; a period ends
    // at the next change (inclusive), so the 10:20 row is still active and
    // the 10:40 row still passive.
    EXPECT_EQ(r.FActiveMinute, 10 + 10 + 10 + 10);
    EXPECT_EQ(r.FPassiveMinute, 20);
    EXPECT_EQ(r.FStartupMinute, 20);
    EXPECT_EQ(r.FGPSRecords, 2);
    EXPECT_EQ(r.FDUCnt, 7);
    // Rows at 10:00 .. 10:20 are active without start-up.
    EXPECT_EQ(r.FCrashMin.FCount, 3);
    EXPECT_EQ(r.FCrashMin.FExtrem, 1.0);
    EXPECT_EQ(r.FSensorError, 0);
}

// The batched evaluation gives exactly what each run evaluated with its own
// statements gives.
TEST_P(ObjectStat, BatchedRunsEqualRunsWithTheirOwnStatements)
{
    if (!Ready())
        return;
    const QDateTime base = At("2026-03-10T06:00:00");
    for (int i = 0; i < 300; ++i) {
        // gaps of 45 minutes every 50 rows, a wave through every band
        const QDateTime t = base.addSecs(qint64(i) * 300 + (i / 50) * 2700);
        const double v = 7.0 + 7.5 * std::sin(i / 7.0);
        Data(kSn, t.toString(Qt::ISODate).toLatin1().constData(), v);
        if (i % 23 == 0)
            Service(kSn, t.addSecs(60).toString(Qt::ISODate).toLatin1().constData(), kIdVarMode, (i / 23) % 3);
        if (i % 31 == 0)
            Service(kSn, t.toString(Qt::ISODate).toLatin1().constData(), kIdVarStartUp, (i / 31) % 2);
        if (i % 4 == 0)
            Gps(kSn, t.addSecs(30).toString(Qt::ISODate).toLatin1().constData());
    }
    TqorObjectsStat batched(FDb);
    batched.DoStat(kSn, Day(), Day().addDays(1));
    EXPECT_EQ(batched.Statements(), 3);
    ASSERT_GE(batched.Items().size(), 6u);
    TqorObjectsStat single(FDb);
    for (const auto& run : batched.Items()) {
        const auto r = single.ProcessItem(kSn, run->FFrom, run->FTo);
        SCOPED_TRACE(run->From().toString(Qt::ISODate).toStdString());
        EXPECT_EQ(r->FDUCnt, run->FDUCnt);
        EXPECT_EQ(r->FTotalMInute, run->FTotalMInute);
        EXPECT_EQ(r->FActiveMinute, run->FActiveMinute);
        EXPECT_EQ(r->FPassiveMinute, run->FPassiveMinute);
        EXPECT_EQ(r->FStartupMinute, run->FStartupMinute);
        EXPECT_EQ(r->FGPSRecords, run->FGPSRecords);
        const RHapInfo TqorObjectStat::*bands[] = {&TqorObjectStat::FValueOK, &TqorObjectStat::FAlarmMin,
                                                   &TqorObjectStat::FAlarmMax, &TqorObjectStat::FCrashMax,
                                                   &TqorObjectStat::FCrashMin};
        for (auto b : bands) {
            EXPECT_EQ(((*r).*b).FCount, ((*run).*b).FCount);
            EXPECT_EQ(((*r).*b).FMinutes, ((*run).*b).FMinutes);
            EXPECT_DOUBLE_EQ(((*r).*b).FExtrem, ((*run).*b).FExtrem);
            EXPECT_DOUBLE_EQ(((*r).*b).FAvg, ((*run).*b).FAvg);
        }
    }
    EXPECT_GT(single.Statements(), batched.Statements());
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectStat, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
