#pragma once
// How a transport box ran over a period: its recorded rows cut into runs
// (no run crosses midnight or holds a gap of more than 30 minutes), each run
// with its rows per hour, GPS fixes, active, passive and start-up minutes and
// the rows and minutes in five temperature bands; the runs of one object are
// summed into one entry per object. No widgets: the diagnostics window shows
// the result.
//
// Times are wall-clock milliseconds as the recorded-data reader gives them
// (TqorObjectData::TimeMs), so whole minutes are exact integer divisions.

#include "core/model/u_qor_object_data.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

enum class TObjectStatType { interval, month, week, day, item };

// One temperature band of a run.
struct RHapInfo {
    int FCount = 0;
    qint64 FMinutes = 0;
    double FExtrem = 0;
    double FAvg = 0;
    bool FMax = false;
};

// One period of a service variable inside a run.
struct RDtRecMode {
    int IdVar = 0;
    qint64 dtStart = 0;
    qint64 dtEnd = 0;
    int Value = 0;
};

// The operating-mode and start-up variables of a box.
inline constexpr int kIdVarMode = 28679;
inline constexpr int kIdVarStartUp = 28681;

class TqorObjectStat {
public:
    // Start of an empty sum: any run's start is smaller, any end greater.
    static constexpr qint64 kFromNone = std::numeric_limits<qint64>::max();
    static constexpr qint64 kToNone = std::numeric_limits<qint64>::min();

    TqorObjectStat();
    virtual ~TqorObjectStat() = default;

    // FTotalMInute from FFrom and FTo, and the rows per hour.
    void Update();
    // A run (or sum) that holds recorded rows; a period without rows gives
    // a run with start and end 0.
    bool HasRows() const { return FFrom > 0 && FFrom != kFromNone; }
    QDateTime From() const;
    QDateTime To() const;

    QString FObjectSN;
    TObjectStatType FStatType = TObjectStatType::interval;
    qint64 FFrom = kFromNone;
    qint64 FTo = kToNone;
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
};

class TqorObjectInfo {
public:
    QString object_sn;
    std::vector<TqorObjectStat*> Fstats;  // the object's runs; owned by the set
    std::unique_ptr<TqorObjectStat> FStat;
};

// Whole minutes between two wall-clock times (absolute, truncated).
qint64 WholeMinutes(qint64 a, qint64 b);
// "h:nn" with days in front ("1.1:00" for 1500 minutes); hour 0 gives "0:..".
QString FormatMinutes(qint64 m);

class TqorObjectsStat {
public:
    // The recorded rows of one object inside a period, as the evaluation
    // reads them: times and first values, service rows ordered by variable
    // and time, GPS fix times in order.
    struct RObjectRows {
        std::vector<qint64> Time;
        std::vector<double> Value;
        using RService = qor_object_data::RServiceRow;
        std::vector<RService> Service;
        std::vector<qint64> Gps;
    };

    explicit TqorObjectsStat(QSqlDatabase aDB);
    ~TqorObjectsStat();

    // Appends the runs of one object over the days aFrom to aTo (the whole
    // day of aTo included). Three statements per object: its data rows,
    // service rows and GPS fixes of the period; the runs are cut and
    // evaluated from them in memory. Database errors pass through.
    void DoStat(const QString& aObject_sn, const QDate& aFrom, const QDate& aTo);
    // The same evaluation for the alarm report page.
    void DoStat2(const QString& aObject_sn, const QDate& aFrom, const QDate& aTo) { DoStat(aObject_sn, aFrom, aTo); }
    // One run over [aStartTime, aEndTime] with statements of its own (the
    // caller keeps it or adds it to a list).
    std::unique_ptr<TqorObjectStat> ProcessItem(const QString& aObjectsn, qint64 aStartTime, qint64 aEndTime);
    static void CombineItem(TqorObjectStat& aDst, const TqorObjectStat& aSrc);
    void MakeTimeTree();

    // The evaluation of one run from the rows of its period (the rows given
    // may cover more: only those inside [start, end] count).
    std::unique_ptr<TqorObjectStat> Evaluate(const QString& sn, qint64 start, qint64 end, const RObjectRows& rows);
    // The rows of an object over [from, to] with three statements.
    RObjectRows ReadRows(const QString& sn, qint64 from, qint64 to);

    const std::vector<std::unique_ptr<TqorObjectStat>>& Items() const { return FItems; }
    const std::vector<std::unique_ptr<TqorObjectInfo>>& FObjects() const { return FObjectList; }
    const std::vector<RDtRecMode>& AdtRecMode() const { return FAdtRecMode; }
    // Statements run so far (for the benchmark and tests).
    int Statements() const { return FStatements; }

private:
    QSqlDatabase FnxDB;
    std::vector<std::unique_ptr<TqorObjectStat>> FItems;
    std::vector<RDtRecMode> FAdtRecMode;
    std::vector<std::unique_ptr<TqorObjectInfo>> FObjectList;
    int FStatements = 0;
};
