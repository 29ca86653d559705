#pragma once
// Statistics of transport boxes: the recorded rows of a box over a period are
// cut into items (a new item at every change of calendar day and after a gap
// of more than 30 minutes); each item counts its rows and GPS fixes, measures
// the minutes of start-up, active and passive operation and books the inside
// and outside temperatures into five bands each. The items of a box are then
// summed into one record per box.
//
// The diagnostics window has run statistics with the same class names but
// other rules (modes from service rows); these live in their own namespace.
//
// Periods are kept as date numbers (days since 30.12.1899) so that an empty
// sum can hold the sentinels the combination needs; minutes are always taken
// from integer wall-clock milliseconds, so they are exact.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

namespace box_stat {

enum class TObjectStatType { interval, month, week, day, item };

// One temperature band of a statistics record.
struct RHapInfo {
    int FCount = 0;
    qint64 FMinutes = 0;
    qint64 FInterval = 0;     // longest closed episode, minutes
    qint64 FIntervalCur = 0;  // episode in progress, minutes
    double FExtrem = 0;
    double FAvg = 0;
    bool FMax = false;
};

// Sentinels of an empty record: any real start is smaller, any end larger.
inline constexpr double kFromNone = 1.7e308;
inline constexpr double kToNone = std::numeric_limits<double>::denorm_min();

// Date number <-> wall-clock milliseconds (as TqorObjectData::TimeMs).
double DateNumberOfMs(qint64 ms);
qint64 MsOfDateNumber(double d);
QDateTime DateTimeOfNumber(double d);
// Whole minutes between two wall-clock times (absolute, truncated).
qint64 WholeMinutes(qint64 a, qint64 b);

class TqorObjectStat {
public:
    TqorObjectStat();
    virtual ~TqorObjectStat() = default;

    // The record as one text (rows, minutes and the inside bands).
    virtual QString AsText();
    // FTotalMInute from the period, and the rows per hour.
    void Update();

    QString FObjectSN;
    TObjectStatType FStatType = TObjectStatType::interval;
    double FFrom = kFromNone;
    double FTo = kToNone;
    qint64 FTotalMInute = 0;
    int FDUCnt = 0;
    double FCntPerHour = 0;
    qint64 FStartupMinute = 0;
    int FStartupError = 0;
    int FBatteryError = 0;
    int FGPSRecords = 0;
    qint64 FActiveMinute = 0;
    qint64 FPassiveMinute = 0;
    int FSensorError = 0;
    RHapInfo FValueOK, FAlarmMin, FAlarmMax, FCrashMax, FCrashMin;
    RHapInfo FEValueOK, FEAlarmMin, FEAlarmMax, FECrashMax, FECrashMin;
    TqorObjectStat* FDetail = nullptr;  // not owned; nothing sets it
};

class TqorObjectInfo {
public:
    QString object_sn;
    std::vector<TqorObjectStat*> Fstats;  // the box's items, owned by the list
    std::unique_ptr<TqorObjectStat> FStat;
    double FFrom = 0;
    double FTo = 0;
};

class TqorObjectsStat {
public:
    // The rows of one box as the evaluation needs them, in time order.
    struct RBoxRows {
        std::vector<qint64> Time;  // wall-clock ms
        std::vector<int> State;    // -1: none
        std::vector<double> Inside, Outside;  // NaN: none
        std::vector<qint64> Gps;   // fix times in order
    };

    // aTableName: the recorded-data table read (through the model's
    // recorded-data read); a yearly name ("ObjectDataUser_2024") reads every
    // yearly table the period touches.
    explicit TqorObjectsStat(QSqlDatabase aDB, const QString& aTableName = QStringLiteral("ObjectDataUser"));
    ~TqorObjectsStat();

    // Appends the items of the box between aFrom and aTo (both inclusive);
    // the list is not cleared. Two statements (rows, GPS fixes); the items
    // are evaluated from them in memory. Database errors pass through.
    void DoStat(const QString& aObject_sn, const QDateTime& aFrom, const QDateTime& aTo);
    // The same up to the end of the day of aTo.
    void DoStat2(const QString& aObject_sn, const QDateTime& aFrom, const QDateTime& aTo);
    // One item over [aStartTime, aEndTime] with statements of its own.
    std::unique_ptr<TqorObjectStat> ProcessItem(const QString& aObjectsn, const QDateTime& aStartTime,
                                                const QDateTime& aEndTime);
    static void CombineItem(TqorObjectStat& aDst, const TqorObjectStat& aSrc);
    void MakeTimeTree();
    void Clear();

    // The evaluation of one item from rows that may cover more than it.
    static std::unique_ptr<TqorObjectStat> Evaluate(const QString& sn, qint64 startMs, qint64 endMs,
                                                    const RBoxRows& rows);
    RBoxRows ReadRows(const QString& sn, qint64 fromMs, qint64 toMs);

    const std::vector<std::unique_ptr<TqorObjectStat>>& Items() const { return FItems; }
    const std::vector<std::unique_ptr<TqorObjectInfo>>& Objects() const { return FObjects; }
    int Statements() const { return FStatements; }

private:
    QSqlDatabase FnxDB;
    QString FTableName;
    std::vector<std::unique_ptr<TqorObjectStat>> FItems;
    std::vector<std::unique_ptr<TqorObjectInfo>> FObjects;
    int FStatements = 0;
};

}  // namespace box_stat
