/*
 * Turns the recorded rows of one object into statistics: minutes by operating mode, and for the
 * inside and outside value how often, how long and how far it lay in each limit band. DoStat reads
 * a period once, cuts the rows into items at midnight or at a long gap, and has Evaluate total
 * each item; ProcessItem evaluates one given period whole. Evaluate walks the rows in time order
 * and books the time since the previous row to the later row. The items gather in FItems until
 * Clear, and MakeTimeTree groups them into FObjects with CombineItem as the merge step, so it has
 * to follow the DoStat calls.
 */
#include "views/transport/box_stat.h"

#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_object_data.h"
#include "core/rows/u_qor_field_value.h"
#include "views/common/u_run_tree.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace box_stat {

namespace {

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kDayMs = 86400000;
// Julian day number of 1.1.1970, added to a day count since 1970 because QDate::fromJulianDay
// counts from its own epoch.
constexpr qint64 kJulian1970 = 2440588;
// Days from 30.12.1899 to 1.1.1970.
constexpr double kDateNumber1970 = 25569.0;
constexpr qint64 kItemGapMinutes = 30;
// The longest period one read of recorded data takes.
constexpr qint64 kMaxReadDays = 366;

// Rounds down for times before 1970 too, where plain integer division would round towards zero: -1
// ms gives day -1, not day 0.
qint64 DayOf(qint64 ms) { return ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs; }

qint64 MsOf(const QDateTime& t) { return qor_object_data::WallClockMs(t); }

// Builds the date and the time of day separately from wall-clock milliseconds, so no time zone
// offset is applied. DayOf rounding down keeps the remainder between 0 and 86399999, which fits
// the int cast.
QDateTime ClockToDateTime(qint64 ms)
{
    const qint64 day = DayOf(ms);
    return QDateTime(QDate::fromJulianDay(day + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

enum TMode { mNone, mActive, mStartup, mPassive };

// The state's block of 16 selects the mode: 16 to 31 active, 128 to 143 startup, 176 to 191
// passive. States from 192 up carry no mode of their own and keep the previous row's, so a 200
// after a 20 still counts as active.
TMode ModeOf(int state, TMode previous)
{
    if (state >= 192)
        return previous;
    switch (state < 0 ? -1 : state / 16) {
    case 1: return mActive;
    case 8: return mStartup;
    case 11: return mPassive;
    default: return mNone;
    }
}

// The limits of one channel: crash low, alarm low, alarm high, crash high.
// Below cLo crash low, below aLo alarm low, up to aHi OK, up to cHi alarm
// high, above crash high.
struct RLimits {
    double cLo, aLo, aHi, cHi;
};
constexpr RLimits kInside{1.6, 2.0, 10.0, 13.0};
constexpr RLimits kOutside{2.0, 5.0, 25.0, 30.0};

// The first five values index RChannel::band, so their order must match the pointer lists in
// Evaluate. bNone has no slot there and must not be booked.
enum TBand { bCrashMin, bAlarmMin, bOK, bAlarmMax, bCrashMax, bNone };

TBand BandOf(double x, const RLimits& l)
{
    // NaN has to be caught first: each comparison below is false for it, so it would end up as
    // crash high.
    if (std::isnan(x))
        return bNone;
    if (x < l.cLo)
        return bCrashMin;
    if (x < l.aLo)
        return bAlarmMin;
    if (x <= l.aHi)
        return bOK;
    if (x <= l.cHi)
        return bAlarmMax;
    return bCrashMax;
}

// The edge of band b that a line coming from value v crossed to enter it;
// NaN when v lies in the band already (or is unknown).
double EntryEdge(TBand b, double v, const RLimits& l)
{
    if (std::isnan(v) || BandOf(v, l) == b)
        return std::nan("");
    // A middle band can be entered from either side, so the side v lies on picks the edge. With
    // the inside limits, alarm high is entered at 10.0 when coming from 9.0 and at 13.0 when
    // coming from 15.0. Bands jumped over in between do not matter.
    switch (b) {
    case bCrashMin: return l.cLo;
    case bAlarmMin: return v < l.cLo ? l.cLo : l.aLo;
    case bOK: return v < l.aLo ? l.aLo : l.aHi;
    case bAlarmMax: return v <= l.aHi ? l.aHi : l.cHi;
    case bCrashMax: return l.cHi;
    case bNone: break;
    }
    return std::nan("");
}

// Keeps the longest episode in FInterval and restarts the running one. Calling it again without
// new minutes changes nothing.
void EndEpisode(RHapInfo& h)
{
    h.FInterval = std::max(h.FInterval, h.FIntervalCur);
    h.FIntervalCur = 0;
}

// The five bands of one channel in band order.
struct RChannel {
    RHapInfo* band[5];
    const RLimits* limits;
    void EndEpisodesBut(TBand keep)
    {
        // The OK band is left out, so its running minutes are not closed into FInterval. Passing
        // bNone closes the four others.
        for (int b : {bCrashMin, bAlarmMin, bAlarmMax, bCrashMax})
            if (b != keep)
                EndEpisode(*band[b]);
    }
    // Books value x of a row at t whose previous row (at p) held v: the
    // minutes of the row, or after a crossing into the band only those from
    // the crossing of the row's own line with the band's edge (at least 1).
    void Book(TBand b, double x, double v, qint64 p, qint64 t, qint64 m)
    {
        RHapInfo& h = *band[b];
        // Running mean weighted by the rows booked so far, so it must be computed before FCount
        // grows. The first row replaces the starting value left by the constructor.
        h.FAvg = h.FCount == 0 ? x : (h.FCount * h.FAvg + x) / (h.FCount + 1);
        ++h.FCount;
        qint64 minutes = m;
        const double edge = EntryEdge(b, v, *limits);
        if (!std::isnan(edge) && x != v && t > p) {
            // Linear interpolation between the two rows. With 9.0 at minute 0 and 12.0 at minute
            // 10, the edge 10.0 is crossed at minute 3.33; the remaining 6.67 minutes are booked
            // as 6. The part before the crossing is not booked to any band.
            const double c = double(p) + double(t - p) * (edge - v) / (x - v);
            if (c > double(p) && c < double(t)) {
                minutes = qint64(std::floor((double(t) - c) / double(kMinuteMs)));
                if (minutes == 0)
                    minutes = 1;
            }
        }
        h.FMinutes += minutes;
        h.FIntervalCur += minutes;
        h.FExtrem = h.FMax ? std::max(h.FExtrem, x) : std::min(h.FExtrem, x);
    }
};

void CombineBand(RHapInfo& d, const RHapInfo& s)
{
    // The averages are weighted by row counts, so this must come before the counts are added. Two
    // empty bands skip it, which avoids dividing by zero.
    if (d.FCount + s.FCount > 0)
        d.FAvg = (d.FCount * d.FAvg + s.FCount * s.FAvg) / (d.FCount + s.FCount);
    d.FCount += s.FCount;
    d.FMinutes += s.FMinutes;
    d.FExtrem = s.FMax ? std::max(d.FExtrem, s.FExtrem) : std::min(d.FExtrem, s.FExtrem);
    // The longest episode of either side is kept; episodes are not joined across two records.
    d.FInterval = std::max(d.FInterval, s.FInterval);
}

bool IsSentinel(double d) { return d >= kFromNone || d <= kToNone; }

}  // namespace

// ---------------------------------------------------------------------------
double DateNumberOfMs(qint64 ms) { return kDateNumber1970 + double(ms) / double(kDayMs); }

// Rounds instead of truncating because a day fraction is rarely exact in a double and could
// otherwise land one millisecond early.
qint64 MsOfDateNumber(double d) { return std::llround((d - kDateNumber1970) * double(kDayMs)); }

QDateTime DateTimeOfNumber(double d) { return ClockToDateTime(MsOfDateNumber(d)); }

// Independent of the argument order and truncating: 30 minutes 59 seconds gives 30.
qint64 WholeMinutes(qint64 a, qint64 b) { return (a > b ? a - b : b - a) / kMinuteMs; }

TqorObjectStat::TqorObjectStat()
{
    // FMax makes Book and CombineBand look for the highest extreme instead of the lowest. The
    // starting extremes lie on the opposite side, 999 for low bands and -999 for high ones, so the
    // first real value replaces them.
    FAlarmMax.FMax = FCrashMax.FMax = FEAlarmMax.FMax = FECrashMax.FMax = true;
    for (RHapInfo* h : {&FAlarmMin, &FCrashMin, &FEAlarmMin, &FECrashMin})
        h->FExtrem = h->FAvg = 999.0;
    for (RHapInfo* h : {&FAlarmMax, &FCrashMax, &FEAlarmMax, &FECrashMax})
        h->FExtrem = h->FAvg = -999.0;
}

void TqorObjectStat::Update()
{
    // A record that never took a period has no minutes (its sentinels would
    // overflow any conversion).
    FTotalMInute = IsSentinel(FFrom) || IsSentinel(FTo) ? 0 : WholeMinutes(MsOfDateNumber(FTo), MsOfDateNumber(FFrom));
    // Without rows or whole minutes the rate keeps its earlier value. 60 rows in 300 minutes give
    // 12 per hour.
    if (FDUCnt > 0 && FTotalMInute > 0)
        FCntPerHour = FDUCnt / (double(FTotalMInute) / 60.0);
}

QString TqorObjectStat::AsText()
{
    // Recomputes the total minutes and the rate from the stored period and row count, so producing
    // the text also changes the record.
    Update();
    auto dt = [](double d) { return IsSentinel(d) ? QString() : QorDateTimeToText(DateTimeOfNumber(d)); };
    QString s = QString::asprintf("ID: %s  typ: %d  od: %s do %s  Minutes: %lld pocet: %d pocet za hodinu: %2.1f  "
                                  "pocet gps: %d ActMinute: %lld,  PasMinute: %lld StartUpMinute:%lld ",
                                  qUtf8Printable(FObjectSN), int(FStatType), qUtf8Printable(dt(FFrom)),
                                  qUtf8Printable(dt(FTo)), FTotalMInute, FDUCnt, FCntPerHour, FGPSRecords,
                                  FActiveMinute, FPassiveMinute, FStartupMinute);
    s += QStringLiteral("\r\n");
    s += QString::asprintf(" OK: %d \r\n", FValueOK.FCount);
    s += QString::asprintf(" HM: %d Extrem: %3.1f\r\n", FCrashMin.FCount, FCrashMin.FExtrem);
    s += QString::asprintf(" AM: %d Minutes: %lld Extrem: %3.1f\r\n", FAlarmMin.FCount, FAlarmMin.FMinutes,
                           FAlarmMin.FExtrem);
    s += QString::asprintf(" AX: %d Extrem: %3.1f\r\n", FAlarmMax.FCount, FAlarmMax.FExtrem);
    s += QString::asprintf(" HX: %d Extrem: %3.1f \r\n", FCrashMax.FCount, FCrashMax.FExtrem);
    return s;
}

// ---------------------------------------------------------------------------
TqorObjectsStat::TqorObjectsStat(QSqlDatabase aDB, const QString& aTableName) : FnxDB(aDB), FTableName(aTableName) {}

TqorObjectsStat::~TqorObjectsStat() = default;

void TqorObjectsStat::Clear()
{
    FObjects.clear();
    FItems.clear();
}

// Time, State, Inside and Outside are parallel arrays, one entry per row. Evaluate searches Time
// and Gps by bisection, so both must come out in ascending order.
TqorObjectsStat::RBoxRows TqorObjectsStat::ReadRows(const QString& sn, qint64 fromMs, qint64 toMs)
{
    RBoxRows r;
    const QDateTime from = ClockToDateTime(fromMs), to = ClockToDateTime(toMs);
    // The stored values as they are (bands need what the logger measured),
    // table by table and at most 366 days per read.
    const bool yearly = qor_object_data::WideTableName(FTableName).contains(QLatin1Char('_'));
    for (const QString& table : qor_object_data::WideTablesOfPeriod(FTableName, from.date(), to.date())) {
        // Only yearly tables may be absent, as a year without data need not have one; a single
        // table is read without the check.
        if (yearly && !TqorSqlDialect::TableExists(FnxDB, table))
            continue;
        for (qint64 a = fromMs; a <= toMs;) {
            // Both ends of a read are inclusive, so it stops one millisecond short of 366 days and
            // the next starts at b + 1. No row is read twice or lost at the seam.
            const qint64 b = std::min(toMs, a + kMaxReadDays * kDayMs - 1);
            ++FStatements;
            const auto data = qor_object_data::ReadWideRaw(FnxDB, sn, 2, ClockToDateTime(a), ClockToDateTime(b), table);
            const size_t n = data->TimeMs.size();
            r.Time.insert(r.Time.end(), data->TimeMs.begin(), data->TimeMs.end());
            if (data->ObjectState.size() == n)
                r.State.insert(r.State.end(), data->ObjectState.begin(), data->ObjectState.end());
            if (data->Values.size() == 2) {
                r.Inside.insert(r.Inside.end(), data->Values[0].begin(), data->Values[0].end());
                r.Outside.insert(r.Outside.end(), data->Values[1].begin(), data->Values[1].end());
            }
            // Fills up columns this read did not deliver: -1 counts as no mode, NaN as no band. It
            // has to happen after every read, or values of a later read would slide onto earlier
            // rows.
            r.State.resize(r.Time.size(), -1);
            r.Inside.resize(r.Time.size(), std::nan(""));
            r.Outside.resize(r.Time.size(), std::nan(""));
            a = b + 1;
        }
    }

    ++FStatements;
    QSqlQuery q(FnxDB);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT dt FROM QorObjectGPS WHERE object_sn = :object_sn AND dt >= :dtStart "
                                          "AND dt <= :dtStop ORDER BY dt"),
                           TqorParams{{QStringLiteral("object_sn"), sn},
                                      {QStringLiteral("dtStart"), from},
                                      {QStringLiteral("dtStop"), to}});
    while (q.next())
        r.Gps.push_back(qor_object_data::ClockMsOf(q.value(0)));
    return r;
}

std::unique_ptr<TqorObjectStat> TqorObjectsStat::Evaluate(const QString& sn, qint64 startMs, qint64 endMs,
                                                          const RBoxRows& rows)
{
    auto s = std::make_unique<TqorObjectStat>();
    s->FStatType = TObjectStatType::item;
    s->FFrom = DateNumberOfMs(startMs);
    s->FTo = DateNumberOfMs(endMs);
    s->FObjectSN = sn;
    // Counts positions from startMs to endMs, both included. A reversed period would make the
    // difference negative, so it is left out.
    if (endMs >= startMs)
        s->FGPSRecords = int(std::upper_bound(rows.Gps.begin(), rows.Gps.end(), endMs) -
                             std::lower_bound(rows.Gps.begin(), rows.Gps.end(), startMs));

    RChannel in{{&s->FCrashMin, &s->FAlarmMin, &s->FValueOK, &s->FAlarmMax, &s->FCrashMax}, &kInside};
    RChannel out{{&s->FECrashMin, &s->FEAlarmMin, &s->FEValueOK, &s->FEAlarmMax, &s->FECrashMax}, &kOutside};

    const size_t first = size_t(std::lower_bound(rows.Time.begin(), rows.Time.end(), startMs) - rows.Time.begin());
    const size_t last = size_t(std::upper_bound(rows.Time.begin(), rows.Time.end(), endMs) - rows.Time.begin());
    TMode prevMode = mNone;
    // The first row is its own predecessor, so it adds to the row counts but brings no minutes.
    // Time before the item's first row is therefore not counted.
    size_t prev = first;
    for (size_t i = first; i < last; ++i) {
        const qint64 t = rows.Time[i], p = rows.Time[prev];
        const int state = rows.State[i];
        const qint64 m = WholeMinutes(p, t);
        const TMode mode = ModeOf(state, prevMode);
        if (mode == mStartup)
            s->FStartupMinute += m;
        else if (mode == mActive)
            s->FActiveMinute += m;
        else if (mode == mPassive)
            s->FPassiveMinute += m;
        // An episode ends when its own value leaves the band, is not booked,
        // or the mode changes.
        if (mode != prevMode && i != first) {
            in.EndEpisodesBut(bNone);
            out.EndEpisodesBut(bNone);
        }
        // The inside value is judged only in active mode; in other modes its open episodes end.
        // The crossing still starts from the previous row's value, even if that row was not
        // booked.
        const TBand bi = mode == mActive ? BandOf(rows.Inside[i], kInside) : bNone;
        in.EndEpisodesBut(bi);
        if (bi != bNone)
            in.Book(bi, rows.Inside[i], rows.Inside[prev], p, t, m);
        // Tests the row's own state, not the carried mode: a 200 after a startup row counts as
        // startup time, yet its outside value is booked.
        const bool ownStartup = state >= 128 && state <= 143;
        const TBand bo = ownStartup ? bNone : BandOf(rows.Outside[i], kOutside);
        out.EndEpisodesBut(bo);
        if (bo != bNone)
            out.Book(bo, rows.Outside[i], rows.Outside[prev], p, t, m);
        ++s->FDUCnt;
        prev = i;
        prevMode = mode;
    }
    // Closes episodes still open at the last row; otherwise their length would never reach
    // FInterval.
    in.EndEpisodesBut(bNone);
    out.EndEpisodesBut(bNone);
    s->Update();
    return s;
}

std::unique_ptr<TqorObjectStat> TqorObjectsStat::ProcessItem(const QString& aObjectsn, const QDateTime& aStartTime,
                                                             const QDateTime& aEndTime)
{
    const qint64 a = MsOf(aStartTime), b = MsOf(aEndTime);
    return Evaluate(aObjectsn, a, b, ReadRows(aObjectsn, a, b));
}

void TqorObjectsStat::DoStat(const QString& aObject_sn, const QDateTime& aFrom, const QDateTime& aTo)
{
    const RBoxRows rows = ReadRows(aObject_sn, MsOf(aFrom), MsOf(aTo));
    if (rows.Time.empty()) {
        // An object without rows still gets one item, with zero counts and a period of zero length
        // at day number 0.
        FItems.push_back(Evaluate(aObject_sn, MsOfDateNumber(0), MsOfDateNumber(0), RBoxRows{}));
        return;
    }
    qint64 itemStart = rows.Time.front(), prevT = itemStart, itemDay = DayOf(itemStart);
    for (size_t i = 1; i < rows.Time.size(); ++i) {
        const qint64 t = rows.Time[i];
        // Rows at 23:50 and 00:10 fall into two items despite the short gap. Within a day the cut
        // needs at least 31 full minutes. The item ends at the last row before the cut, so the gap
        // belongs to neither item.
        if (DayOf(t) != itemDay || WholeMinutes(prevT, t) > kItemGapMinutes) {
            FItems.push_back(Evaluate(aObject_sn, itemStart, prevT, rows));
            itemStart = t;
            itemDay = DayOf(t);
        }
        prevT = t;
    }
    // The loop stores an item only when the next one begins, so the last one is stored here.
    FItems.push_back(Evaluate(aObject_sn, itemStart, prevT, rows));
}

void TqorObjectsStat::DoStat2(const QString& aObject_sn, const QDateTime& aFrom, const QDateTime& aTo)
{
    // Extends the end to the last millisecond of its day, while the start keeps its time.
    DoStat(aObject_sn, aFrom, QDateTime(aTo.date(), QTime(23, 59, 59, 999)));
}

void TqorObjectsStat::CombineItem(TqorObjectStat& aDst, const TqorObjectStat& aSrc)
{
    if (aDst.FObjectSN != aSrc.FObjectSN)
        return;
    aDst.FFrom = std::min(aDst.FFrom, aSrc.FFrom);
    aDst.FTo = std::max(aDst.FTo, aSrc.FTo);
    // Weights the rates by minutes and so must precede the summing of FTotalMInute. 60 minutes at
    // 6 per hour and 120 at 12 give 10 per hour.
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
    // The outside OK band is not summed: the box's record keeps none.
    for (auto band : {&TqorObjectStat::FValueOK, &TqorObjectStat::FCrashMin, &TqorObjectStat::FAlarmMin,
                      &TqorObjectStat::FAlarmMax, &TqorObjectStat::FCrashMax, &TqorObjectStat::FECrashMin,
                      &TqorObjectStat::FEAlarmMin, &TqorObjectStat::FEAlarmMax, &TqorObjectStat::FECrashMax})
        CombineBand(aDst.*band, aSrc.*band);
}

void TqorObjectsStat::MakeTimeTree() { GroupRunsByObject(FItems, FObjects, &TqorObjectsStat::CombineItem); }

}  // namespace box_stat
