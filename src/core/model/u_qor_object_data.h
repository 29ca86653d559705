#pragma once
// Recorded data of one object, read forward-only from the server into
// column vectors: one entry per save of the logger, one value and state
// column per object element (in the order of the object's elements).

#include "core/base/u_exception.h"
#include "core/base/u_interface.h"
#include "core/model/u_qor_model_db.h"

#include <QList>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QSqlDatabase>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The message of a period that is reversed or longer than 366 days.
inline constexpr const char* kInvalidPeriodText = "Zadali jste neplatný datumový interval!";

class TqorObjectData {
public:
    QString object_sn;
    int object_id = 0;
    // Tables read, in order (a period across a year boundary reads several).
    QStringList Tables;
    // Wall-clock times as milliseconds of a day count from 1970-01-01 with
    // no time zone applied (cheap to sort and compare; Time() makes the
    // local QDateTime).
    std::vector<qint64> TimeMs;
    std::vector<int> ObjectState;
    std::vector<int> SaveReason;
    // Per-element tables only: the save's time identifier.
    std::vector<int> TimeId;
    // [element][row]; a missing value is NaN, a missing state -1.
    std::vector<std::vector<double>> Values;
    std::vector<std::vector<int>> States;

    int Count() const { return int(TimeMs.size()); }
    int ElementCount() const { return int(Values.size()); }
    QDateTime Time(int row) const;
    QDate Date(int row) const;
    double Value(int element, int row) const { return Values[size_t(element)][size_t(row)]; }
    int State(int element, int row) const { return States[size_t(element)][size_t(row)]; }
    // Column names as the data window and the exports show them:
    // object_sn, objectstate, savereason, time_datalogger, time_date, p0, s0, ...
    QStringList ColumnNames() const;
};

// A read stopped through its cancel flag (the data window's next request).
class EqorReadCancelled : public EqorError {
public:
    EqorReadCancelled() : EqorError(QStringLiteral("Načítání dat bylo přerušeno")) {}
};

namespace qor_object_data {

// The recorded-data tables the object data may be read from (names compare
// ignoring case): wide tables (ObjectDataUser, ObjectDataUserC,
// ObjectDataDetail, ObjectDataUser_YYYY) and per-element tables (DataUser,
// DataDetail). The canonical name, or empty for any other text.
QString WideTableName(const QString& aTableName);
QString ElementTableName(const QString& aTableName);
// The wide tables a period reads: a yearly table stands for the yearly
// tables of every year the period touches; any other table for itself.
QStringList WideTablesOfPeriod(const QString& aTableName, const QDate& from, const QDate& to);
// Throws EqorError with kInvalidPeriodText for a reversed or too long period.
void CheckPeriod(const QDateTime& from, const QDateTime& to);
// Milliseconds of a text "YYYY-MM-DD[ T]HH:MM:SS[.fff]" as in TimeMs; false
// when it is not such a text.
bool ParseWallClock(const char* s, qsizetype n, qint64& ms);
qint64 WallClockMs(const QDateTime& dt);
// The local date-time of a wall-clock time in ms (WallClockMs's inverse).
QDateTime WallClockTime(qint64 ms);

// Chart keys (seconds since the epoch) of wall-clock times in ms. The local
// UTC offset is looked up once per hour of the data, not at every row: the
// zone's rules cost far more than the rest of a row.
class TWallClockKey {
public:
    double operator()(qint64 ms);

private:
    qint64 FHour = std::numeric_limits<qint64>::min();
    qint64 FOffsetMs = 0;
};

// Recorded values are shown to one decimal, rounded half away from zero
// (4.25 -> 4.3, -4.25 -> -4.3) whatever the engine: the rounding is done
// here, never in SQL, where SQLite and PostgreSQL break ties differently.
inline double RoundOneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

// The recorded rows of an object serial number in a wide table over a
// period, nValues value columns, read forward-only on the given connection
// (of the calling thread) through the engine's own API. Yearly tables
// missing on the server are skipped. A set cancel flag ends the read with
// EqorReadCancelled. Throws on database errors.
std::unique_ptr<TqorObjectData> ReadWide(QSqlDatabase sdb, const QString& object_sn, int nValues,
                                         const QDateTime& from, const QDateTime& to, const QString& aTableName,
                                         QString* lastSql = nullptr, const std::atomic<bool>* cancel = nullptr);
// The same with the stored values as they are (no one-decimal rounding):
// evaluations that put values into bands read what the logger measured.
std::unique_ptr<TqorObjectData> ReadWideRaw(QSqlDatabase sdb, const QString& object_sn, int nValues,
                                            const QDateTime& from, const QDateTime& to, const QString& aTableName);
// Milliseconds as in TimeMs of a time value a driver gave (ISO text or a
// date-time); 0 for null or an unreadable value.
qint64 ClockMsOf(const QVariant& v);
// The same on the customer's server connection of the model.
std::unique_ptr<TqorObjectData> ReadWide(IqorModelDb* db, const RCustomerInfo& ci, const QString& object_sn,
                                         int nValues, const QDateTime& from, const QDateTime& to,
                                         const QString& aTableName, QString* lastSql = nullptr);
// The rows of the per-element tables (DataUser, DataDetail) joined per
// object element (objectelement ids in the object's element order).
std::unique_ptr<TqorObjectData> ReadPerElement(QSqlDatabase sdb, int customer_id, int object_id,
                                               const std::vector<int>& oeIds, const QDateTime& from,
                                               const QDateTime& to, const QString& aTableName,
                                               QString* lastSql = nullptr, const std::atomic<bool>* cancel = nullptr);

// The service readings of the object's logger variables over a period,
// ordered by variable and time (no variable: no rows).
std::unique_ptr<TqorDataSet> ReadServiceData(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                             const QDateTime& to, const QList<int>& idvars, QString* lastSql = nullptr);

// One service reading as the evaluations walk them (a null value reads 0).
struct RServiceRow {
    int IdVar;
    qint64 Dt;  // as TqorObjectData::TimeMs
    int Value;
};
// The same readings as ReadServiceData (ordered by variable and time) as
// plain values, straight from the engine's own API.
std::vector<RServiceRow> ReadServiceRows(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                         const QDateTime& to, const QList<int>& idvars);
// Each variable's last reading before the time, however old (a variable
// never read gives no row), ordered by variable; one statement.
std::vector<RServiceRow> ReadLastServiceRows(QSqlDatabase sdb, const QString& object_sn, const QDateTime& before,
                                             const QList<int>& idvars);
// The times of the object's GPS fixes over [from, to] in order.
std::vector<qint64> ReadGpsTimes(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                 const QDateTime& to);

// The statement ReadWide runs on one table (parameters :object_sn,
// :dtStart, :dtStop): the stored columns time_object, objectstate,
// savereason, value0, state0, ... as they are, in time order.
QString WideStatement(const QString& table, int nValues);

}  // namespace qor_object_data

class TqorObjects;
// The recorded data of the object with that serial number among the given
// objects; an unknown serial number gives an empty result and one log line.
std::unique_ptr<TqorObjectData> GetObjectDataBySn(const TqorObjects& objects, const QString& aObject_sn,
                                                  const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName);
