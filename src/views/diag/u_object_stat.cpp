/*
 * Computes run statistics of a box: minutes active, passive and in start-up, row and GPS counts,
 * and how long and how far the first value stayed in each of five bands. DoStat reads a span of
 * days once, cuts its rows into runs and has Evaluate measure each run from the same rows;
 * ProcessItem does the same for one run with given bounds. Times are wall-clock milliseconds
 * counted from 1970, and all rows must be in time order, as they are searched by halving and
 * walked by forward-only cursors. MakeTimeTree comes last and groups the collected runs by object.
 */
#include "views/diag/u_object_stat.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_object_data.h"
#include "views/common/u_run_tree.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kDayMs = 86400000;
constexpr qint64 kJulian1970 = 2440588;
constexpr qint64 kHundredDaysMs = 100 * kDayMs;
constexpr qint64 kRunGapMinutes = 30;

// Rounds down for times before 1970 too: -1 ms belongs to day -1, where plain division would give
// day 0.
qint64 DayOf(qint64 ms) { return ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs; }

// Date and time are built separately from the milliseconds, so no time zone shift is applied to
// the wall-clock value.
QDateTime ClockToDateTime(qint64 ms)
{
    const qint64 day = DayOf(ms);
    return QDateTime(QDate::fromJulianDay(day + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

// The first period of a variable that holds a time, found by a cursor that
// only moves forward: the rows of a run are walked in time order, and the
// periods of one variable follow each other with non-decreasing ends.
class TModeCursor {
public:
    TModeCursor(const std::vector<RDtRecMode>& periods, int idVar)
    {
        auto lo = std::find_if(periods.begin(), periods.end(), [idVar](const RDtRecMode& p) { return p.IdVar == idVar; });
        auto hi = std::find_if(lo, periods.end(), [idVar](const RDtRecMode& p) { return p.IdVar != idVar; });
        FCur = &*periods.begin() + (lo - periods.begin());
        FEnd = &*periods.begin() + (hi - periods.begin());
        if (periods.empty())
            FCur = FEnd = nullptr;
    }
    int At(qint64 x)
    {
        // A period includes its end. If mode 1 ends and mode 2 starts at 10:30, a row at 10:30
        // still gets 1 and a row at 10:31 gets 2.
        while (FCur != FEnd && FCur->dtEnd < x)
            ++FCur;
        // -1 stands for a time before the variable's first period, or for a variable without any.
        return FCur != FEnd && FCur->dtStart <= x ? FCur->Value : -1;
    }

private:
    const RDtRecMode* FCur = nullptr;
    const RDtRecMode* FEnd = nullptr;
};

// Bands in the order a value is tested.
enum TBand { bCrashMin, bAlarmMin, bCrashMax, bAlarmMax, bOK };

// The limits themselves belong to the milder band: 1.6 is bAlarmMin, 2 and 10 are bOK, 13 is
// bAlarmMax. NaN fails every comparison and would come out as bOK, so callers must filter it
// first.
TBand BandOf(double x)
{
    if (x < 1.6)
        return bCrashMin;
    if (x < 2)
        return bAlarmMin;
    if (x > 13)
        return bCrashMax;
    if (x > 10)
        return bAlarmMax;
    return bOK;
}

// The edge of band b that a line coming from value v crossed to enter it;
// NaN when v lies in the band already.
double EntryEdge(TBand b, double v)
{
    if (BandOf(v) == b)
        return std::nan("");
    switch (b) {
    case bCrashMin: return 1.6;
    // This band can be entered from either side: a rise from 1.2 crosses 1.6, a fall from 5
    // crosses 2.0.
    case bAlarmMin: return v < 1.6 ? 1.6 : 2.0;
    case bOK: return v < 2 ? 2.0 : 10.0;
    case bAlarmMax: return v <= 10 ? 10.0 : 13.0;
    case bCrashMax: return 13.0;
    }
    return std::nan("");
}

void PutIntoBand(RHapInfo& h, TBand b, qint64 p, double v, qint64 t, double x, qint64 m)
{
    // Uses the count before it is raised. With a count of 0 the value replaces the average, so the
    // starting 999 or -999 never enters it.
    h.FAvg = h.FCount == 0 ? x : (h.FCount * h.FAvg + x) / (h.FCount + 1);
    ++h.FCount;
    qint64 minutes = m;
    const double edge = EntryEdge(b, v);
    // Without a crossed edge, as when both values lie in the same band, the whole interval m
    // counts for the band.
    if (!std::isnan(edge) && x != v && t > p) {
        // Where the straight line from (p, v) to (t, x) meets the edge.
        const double c = double(p) + double(t - p) * (edge - v) / (x - v);
        // Going from 8 to 12 in ten minutes meets the edge 10 halfway, so bAlarmMax gets 5
        // minutes. A previous value right on the edge, such as 2.0 before 1.8, puts the crossing
        // at p itself, and all of m counts.
        if (c > double(p) && c < double(t)) {
            minutes = qint64(std::floor((double(t) - c) / double(kMinuteMs)));
            if (minutes == 0)
                minutes = 1;
        }
    }
    h.FMinutes += minutes;
    h.FExtrem = h.FMax ? std::max(h.FExtrem, x) : std::min(h.FExtrem, x);
}

void CombineBand(RHapInfo& d, const RHapInfo& s)
{
    // The average is weighted by the counts and so must be worked out before they are added: 2
    // values averaging 5 and 6 averaging 9 give 8. Two empty bands keep the average as it is and
    // avoid a division by zero.
    if (d.FCount + s.FCount > 0)
        d.FAvg = (d.FCount * d.FAvg + s.FCount * s.FAvg) / (d.FCount + s.FCount);
    d.FCount += s.FCount;
    d.FMinutes += s.FMinutes;
    d.FExtrem = s.FMax ? std::max(d.FExtrem, s.FExtrem) : std::min(d.FExtrem, s.FExtrem);
}

}  // namespace

// ---------------------------------------------------------------------------
qint64 WholeMinutes(qint64 a, qint64 b) { return (a > b ? a - b : b - a) / kMinuteMs; }

QString FormatMinutes(qint64 m)
{
    // 1505 minutes are 1 day, 1 hour and 5 minutes and give "1.1:05"; 65 minutes give "1:05"
    // without a day part.
    const qint64 d = m / 1440, h = (m % 1440) / 60, n = m % 60;
    // "%.d" writes hour 0 as "0" here, as the operators know the column.
    const QString hn = QStringLiteral("%1:%2").arg(h).arg(n, 2, 10, QLatin1Char('0'));
    return d > 0 ? QStringLiteral("%1.%2").arg(d).arg(hn) : hn;
}

TqorObjectStat::TqorObjectStat()
{
    FAlarmMax.FMax = FCrashMax.FMax = true;
    // The extremes start beyond the expected values, on the side that lets the first real value
    // replace them: high for the minimum bands, low for the maximum ones.
    FCrashMin.FExtrem = FCrashMin.FAvg = FAlarmMin.FExtrem = FAlarmMin.FAvg = 999.0;
    FAlarmMax.FExtrem = FAlarmMax.FAvg = FCrashMax.FExtrem = FCrashMax.FAvg = -999.0;
}

void TqorObjectStat::Update()
{
    FTotalMInute = WholeMinutes(FTo, FFrom);
    // 30 rows in 90 minutes give 20 per hour. A run shorter than a minute keeps the rate it had,
    // as there is nothing to divide by.
    if (FDUCnt > 0 && FTotalMInute > 0)
        FCntPerHour = FDUCnt / (double(FTotalMInute) / 60.0);
}

// Without rows the result is an invalid date and time, not the start of 1970.
QDateTime TqorObjectStat::From() const { return HasRows() ? ClockToDateTime(FFrom) : QDateTime(); }
QDateTime TqorObjectStat::To() const { return HasRows() ? ClockToDateTime(FTo) : QDateTime(); }

// ---------------------------------------------------------------------------
TqorObjectsStat::TqorObjectsStat(QSqlDatabase aDB) : FnxDB(aDB) {}

TqorObjectsStat::~TqorObjectsStat() = default;

TqorObjectsStat::RObjectRows TqorObjectsStat::ReadRows(const QString& sn, qint64 from, qint64 to)
{
    RObjectRows r;
    const QDateTime dFrom = ClockToDateTime(from), dTo = ClockToDateTime(to);
    ++FStatements;
    const auto data = qor_object_data::ReadWideRaw(FnxDB, sn, 1, dFrom, dTo, QStringLiteral("ObjectDataUser"));
    r.Time = data->TimeMs;
    if (!data->Values.empty())
        r.Value = data->Values[0];
    // Keeps Value as long as Time, so that Evaluate can use one index for both; rows without a
    // value read as NaN.
    r.Value.resize(r.Time.size(), std::nan(""));

    ++FStatements;
    r.Service = qor_object_data::ReadServiceRows(FnxDB, sn, dFrom, dTo, {kIdVarMode, kIdVarStartUp});
    ++FStatements;
    r.Gps = qor_object_data::ReadGpsTimes(FnxDB, sn, dFrom, dTo);
    return r;
}

std::unique_ptr<TqorObjectStat> TqorObjectsStat::Evaluate(const QString& sn, qint64 start, qint64 end,
                                                          const RObjectRows& rows)
{
    auto s = std::make_unique<TqorObjectStat>();
    s->FStatType = TObjectStatType::item;
    s->FFrom = start;
    s->FTo = end;
    s->FObjectSN = sn;

    // The periods of the service rows inside the run: a value holds until
    // the variable's next change inside the run, the last one for 100 days.
    FAdtRecMode.clear();
    // The rows may cover more than this run, since DoStat passes those of its whole span. A change
    // made before the run is left out, so the mode stays -1 until the first change inside it.
    for (size_t i = 0; i < rows.Service.size(); ++i) {
        const auto& sr = rows.Service[i];
        if (sr.Dt < start || sr.Dt > end)
            continue;
        FAdtRecMode.push_back({sr.IdVar, sr.Dt, sr.Dt + kHundredDaysMs, sr.Value});
    }
    // The neighbour test keeps the last period of one variable from being cut by the first period
    // of the next. Writing i + 1 < size also holds for an empty list, where size - 1 would wrap
    // round.
    for (size_t i = 0; i + 1 < FAdtRecMode.size(); ++i)
        if (FAdtRecMode[i + 1].IdVar == FAdtRecMode[i].IdVar)
            FAdtRecMode[i].dtEnd = FAdtRecMode[i + 1].dtStart;

    // Both ends of the run count, as the difference of two binary searches over the sorted times.
    s->FGPSRecords = int(std::upper_bound(rows.Gps.begin(), rows.Gps.end(), end) -
                         std::lower_bound(rows.Gps.begin(), rows.Gps.end(), start));
    if (end < start)
        s->FGPSRecords = 0;

    // The cursors keep pointers into FAdtRecMode, so the list must not grow or be cleared while
    // they are in use.
    TModeCursor mode(FAdtRecMode, kIdVarMode), startUp(FAdtRecMode, kIdVarStartUp);
    const size_t first = size_t(std::lower_bound(rows.Time.begin(), rows.Time.end(), start) - rows.Time.begin());
    const size_t last = size_t(std::upper_bound(rows.Time.begin(), rows.Time.end(), end) - rows.Time.begin());
    // The first row is its own predecessor, which gives it 0 minutes and no crossed edge.
    size_t prev = first;
    for (size_t i = first; i < last; ++i) {
        const qint64 t = rows.Time[i], p = rows.Time[prev];
        const double x = rows.Value[i], v = rows.Value[prev];
        const qint64 m = WholeMinutes(p, t);
        const int md = mode.At(t);
        const int su = startUp.At(t);
        // An unknown mode (-1) counts as active, here and for the bands below.
        if (md == 1 || md == -1)
            s->FActiveMinute += m;
        else if (md == 2)
            s->FPassiveMinute += m;
        if (su == 1)
            s->FStartupMinute += m;
        // A row without a value is counted but put into no band.
        if ((md == 1 || md == -1) && su != 1 && !std::isnan(x)) {
            const TBand b = BandOf(x);
            RHapInfo& h = b == bCrashMin ? s->FCrashMin
                        : b == bAlarmMin ? s->FAlarmMin
                        : b == bCrashMax ? s->FCrashMax
                        : b == bAlarmMax ? s->FAlarmMax
                                         : s->FValueOK;
            // After a row without a value the current one stands in for it, so no crossing is
            // computed and all of m counts.
            PutIntoBand(h, b, p, std::isnan(v) ? x : v, t, x, m);
        }
        ++s->FDUCnt;
        prev = i;
    }
    // Needs the final row count, so it comes after the loop.
    s->Update();
    return s;
}

std::unique_ptr<TqorObjectStat> TqorObjectsStat::ProcessItem(const QString& aObjectsn, qint64 aStartTime,
                                                             qint64 aEndTime)
{
    const RObjectRows rows = ReadRows(aObjectsn, aStartTime, aEndTime);
    return Evaluate(aObjectsn, aStartTime, aEndTime, rows);
}

void TqorObjectsStat::DoStat(const QString& aObject_sn, const QDate& aFrom, const QDate& aTo)
{
    const qint64 from = (aFrom.toJulianDay() - kJulian1970) * kDayMs;
    // The last day is included up to its final millisecond.
    const qint64 to = (aTo.toJulianDay() - kJulian1970) * kDayMs + kDayMs - 1;
    const RObjectRows rows = ReadRows(aObject_sn, from, to);
    // An object without data still gets one empty item, so it does not vanish from the results.
    if (rows.Time.empty()) {
        FItems.push_back(Evaluate(aObject_sn, 0, 0, RObjectRows{}));
        return;
    }
    qint64 runStart = rows.Time.front(), prevT = runStart, runDay = DayOf(runStart);
    for (size_t i = 1; i < rows.Time.size(); ++i) {
        const qint64 t = rows.Time[i];
        // A run ends at midnight or at a gap of more than 30 whole minutes. Rows at 8:00, 8:20 and
        // 9:00 make two runs, 8:00 to 8:20 and one starting at 9:00; a gap of 30 minutes 59
        // seconds does not split.
        if (DayOf(t) != runDay || WholeMinutes(prevT, t) > kRunGapMinutes) {
            FItems.push_back(Evaluate(aObject_sn, runStart, prevT, rows));
            runStart = t;
            runDay = DayOf(t);
        }
        prevT = t;
    }
    // The loop stores a run only when the next one begins, so the last is stored here.
    FItems.push_back(Evaluate(aObject_sn, runStart, prevT, rows));
}

void TqorObjectsStat::CombineItem(TqorObjectStat& aDst, const TqorObjectStat& aSrc)
{
    if (aDst.FObjectSN != aSrc.FObjectSN)
        return;
    aDst.FFrom = std::min(aDst.FFrom, aSrc.FFrom);
    aDst.FTo = std::max(aDst.FTo, aSrc.FTo);
    // Weighted by minutes, hence before the totals are added: 60 minutes at 10 per hour and 180 at
    // 20 give 17.5.
    if (aDst.FTotalMInute + aSrc.FTotalMInute > 0)
        aDst.FCntPerHour = (aDst.FTotalMInute * aDst.FCntPerHour + aSrc.FTotalMInute * aSrc.FCntPerHour) /
                           double(aDst.FTotalMInute + aSrc.FTotalMInute);
    aDst.FTotalMInute += aSrc.FTotalMInute;
    aDst.FDUCnt += aSrc.FDUCnt;
    aDst.FStartupMinute += aSrc.FStartupMinute;
    aDst.FStartupError += aSrc.FStartupError;
    aDst.FBatteryError += aSrc.FBatteryError;
    aDst.FGPSRecords += aSrc.FGPSRecords;
    aDst.FActiveMinute += aSrc.FActiveMinute;
    aDst.FPassiveMinute += aSrc.FPassiveMinute;
    aDst.FSensorError += aSrc.FSensorError;
    CombineBand(aDst.FValueOK, aSrc.FValueOK);
    CombineBand(aDst.FAlarmMin, aSrc.FAlarmMin);
    CombineBand(aDst.FAlarmMax, aSrc.FAlarmMax);
    CombineBand(aDst.FCrashMax, aSrc.FCrashMax);
    CombineBand(aDst.FCrashMin, aSrc.FCrashMin);
}

// Needs FItems filled by DoStat; CombineItem is handed over as the way to merge two items of one
// object.
void TqorObjectsStat::MakeTimeTree() { GroupRunsByObject(FItems, FObjectList, &TqorObjectsStat::CombineItem); }
