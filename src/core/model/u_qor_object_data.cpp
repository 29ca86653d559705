// Recorded data, per-day statistics, service readings and the last GPS
// position of an object, read on the server.
#include "core/model/u_qor_object_data.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/db/u_sql_dialect.h"
#include "core/db/u_sqlite_direct.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_model_internal.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlQuery>

#include "core/db/u_pg_direct.h"
#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>
#include <bit>

using namespace qor_model;

namespace {

// Recorded times are kept as wall-clock milliseconds, counted as if each day had exactly this
// length. Changes between summer and winter time therefore do not shift them.
constexpr qint64 kDayMs = 86400000;
// The Julian day number of 1970-01-01, subtracted or added wherever a QDate is turned into the day
// count used here or back.
constexpr qint64 kJulian1970 = 2440588;

// A template so that the same code reads the UTF-8 bytes SQLite returns and the UTF-16 units of a
// QString. The caller must make sure that n characters can be read. A character that is not a
// digit gives -1, which the range checks of ParseClock then refuse.
template <class C>
int Digits(const C* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = s[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + int(c - '0');
    }
    return v;
}

// Reads "yyyy-MM-dd HH:mm:ss" with a blank or a T in the middle and an optional fraction. It works
// at fixed positions and allocates nothing, because it runs for each recorded row. Whatever
// follows the seconds or the fraction is not looked at. When it returns false, ms is left as it
// was and the callers fall back to Qt's ISO parser.
template <class C>
bool ParseClock(const C* s, qsizetype n, qint64& ms)
{
    if (n < 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
        return false;
    const int y = Digits(s, 4), mo = Digits(s + 5, 2), d = Digits(s + 8, 2);
    const int h = Digits(s + 11, 2), mi = Digits(s + 14, 2), se = Digits(s + 17, 2);
    // The lower bounds also catch the -1 that Digits returns for a character that is not a digit,
    // so no separate test is needed.
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    int frac = 0;
    // The first digit after the point counts hundreds of milliseconds: ".5" gives 500 and ".1234"
    // gives 123, as scale reaches 0 after three digits and ends the loop.
    if (n > 20 && s[19] == '.') {
        int scale = 100;
        for (qsizetype i = 20; i < n && scale > 0; ++i, scale /= 10) {
            if (s[i] < '0' || s[i] > '9')
                break;
            frac += int(s[i] - '0') * scale;
        }
    }
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2);
    // The year is counted from March (January and February belong to the year before), which puts
    // the leap day at its end. The correction by 399 makes the division round down for years below
    // zero.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // The day within the year that starts in March: 1 March gives (0 + 2) / 5 + 0 = 0, and 1
    // January gives (153 * 10 + 2) / 5 + 0 = 306.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01, era is 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    ms = days * kDayMs + qint64(h) * 3600000 + qint64(mi) * 60000 + qint64(se) * 1000 + frac;
    return true;
}

// The time of a value read through Qt SQL, which arrives as a QDateTime or as text depending on
// the driver. A null or unreadable value ends as 0, because WallClockMs gives 0 for an invalid
// time.
qint64 ClockOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return qor_object_data::WallClockMs(v.toDateTime());
    const QString s = v.toString();
    qint64 ms = 0;
    if (ParseClock(s.utf16(), s.size(), ms))
        return ms;
    // The slower way for texts ParseClock refuses, for instance a date without a time.
    return qor_object_data::WallClockMs(QDateTime::fromString(s, Qt::ISODate));
}

bool IsPostgres(const QSqlDatabase& db) { return TqorSqlDialect::EngineOf(db) == TqorSqlEngine::sePostgreSQL; }

// The date of a time column in either engine (SQLite keeps ISO texts).
QString DateExpr(const QSqlDatabase& db, const QString& col)
{
    return IsPostgres(db) ? QStringLiteral("CAST(%1 AS DATE)").arg(col) : QStringLiteral("date(%1)").arg(col);
}

// ---- the scan of recorded rows into columns -------------------------------
//
// A year of minute data is half a million rows of 19 columns: the rows go
// straight from the engine's own API into the column vectors, no value
// passes through a QVariant, and the statement reads the stored columns as
// they are (the one-decimal rounding is done here, identically for both
// engines).

// One statement parameter, bound by name (":name" in the statement).
struct RBind {
    // The name without its colon. The pointer is not owned and must outlive the bind, so string
    // literals or entries of static name lists are used.
    const char* Name;
    // Tells the SQLite and Qt paths which of the two values to bind. The PostgreSQL path sends
    // Text in both cases.
    bool IsInt = false;
    qint64 Int = 0;
    QByteArray Text;
};

// Text is filled with the decimal digits as well, because the PostgreSQL path passes its
// parameters as texts and lets the server infer their types.
RBind IntBind(const char* name, qint64 v) { return RBind{name, true, v, QByteArray::number(v)}; }
RBind TextBind(const char* name, const QString& v) { return RBind{name, false, 0, v.toUtf8()}; }

// Column layout of a scan: [time_id], time, objectstate, savereason, then
// value and state of each element.
struct RScan {
    // When set, column 0 is time_id and the remaining columns move one place to the right. The
    // scans express this as c0.
    bool WithTimeId = false;
    bool Round = false;  // the wide form shows values to one decimal
    // The caller's flag, polled during the scan. Null means that the read cannot be cancelled.
    const std::atomic<bool>* Cancel = nullptr;
    // Few enough rows for one result (PostgreSQL answers without a cursor).
    bool OneResult = false;
};

// Periods up to a month read in one result when nothing can cancel them:
// the cursor's four extra round trips cost more than such a result takes
// to build (a box evaluation reads a month per object).
constexpr qint64 kOneResultMs = 31 * kDayMs + kDayMs - 1;

// The limit is 32 days less one millisecond, so 1 March 00:00:00.000 to 1 April 23:59:59.999 still
// fits. A read with a cancel flag is kept out, because the flag is tested between the chunks of a
// cursor and a single result has no such points.
bool FitsOneResult(const QDateTime& from, const QDateTime& to, const std::atomic<bool>* cancel)
{
    return !cancel && qor_object_data::WallClockMs(to) - qor_object_data::WallClockMs(from) <= kOneResultMs;
}

// Relaxed order is enough, as the flag is a plain stop signal and nothing else is read on the
// strength of it.
bool IsCancelled(const std::atomic<bool>* c) { return c && c->load(std::memory_order_relaxed); }

// Room for the rows of a period saved once a minute (the common interval);
// pages reserved beyond the rows read are never touched.
void ReserveRows(TqorObjectData& d, const QDateTime& from, const QDateTime& to, bool withTimeId)
{
    // Both ends count: 00:00 to 00:10 gives 11 rows.
    const qint64 minutes = (qor_object_data::WallClockMs(to) - qor_object_data::WallClockMs(from)) / 60000 + 1;
    // The upper bound is the 366 days CheckPeriod allows, in minutes. This sets capacity only, so
    // denser data still fits and merely makes the vectors grow.
    const size_t rows = size_t(std::clamp<qint64>(minutes, 0, 366 * 1440 + 1));
    d.TimeMs.reserve(rows);
    d.ObjectState.reserve(rows);
    d.SaveReason.reserve(rows);
    if (withTimeId)
        d.TimeId.reserve(rows);
    for (auto& v : d.Values)
        v.reserve(rows);
    for (auto& v : d.States)
        v.reserve(rows);
}

// SQLITE_STATIC tells SQLite not to copy the texts, so the binds must stay alive and unchanged
// until the statement has been stepped to its end.
void BindSqlite(sqlite3_stmt* st, const std::vector<RBind>& binds)
{
    for (const RBind& b : binds) {
        // SQLite gives a name that occurs several times in the statement one index, so one bind
        // serves all its places. A name that does not occur gives 0 and is skipped.
        const int i = sqlite3_bind_parameter_index(st, (QByteArray(":") + b.Name).constData());
        if (i <= 0)
            continue;
        if (b.IsInt)
            sqlite3_bind_int64(st, i, b.Int);
        else
            sqlite3_bind_text(st, i, b.Text.constData(), int(b.Text.size()), SQLITE_STATIC);
    }
}

// A prepared statement with its parameters bound, finalised when it goes.
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// The returned statement points into the texts of binds, so it must not outlive them. A statement
// that cannot be prepared raises EqorDatabaseError with SQLite's own message.
TSqliteStatement PrepareSqlite(sqlite3* h, const QString& sql, const std::vector<RBind>& binds)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    // Ownership passes to the guard before anything else happens, so the statement is finalised on
    // each way out from here.
    TSqliteStatement guard(st, sqlite3_finalize);
    BindSqlite(st, binds);
    return guard;
}

// Reads a time column straight from SQLite's buffer. NULL gives 0, and a text ParseClock refuses
// goes through Qt's ISO parser.
qint64 SqliteClock(sqlite3_stmt* st, int c)
{
    qint64 ms = 0;
    // The text has to be asked for before its byte count, so that the count belongs to the UTF-8
    // form. The pointer holds only until the next step, hence the parsing on the spot.
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (!t)
        return 0;
    if (!ParseClock(t, sqlite3_column_bytes(st, c), ms))
        ms = qor_object_data::WallClockMs(QDateTime::fromString(QString::fromUtf8(t), Qt::ISODate));
    return ms;
}

// Appends each row to all column vectors, which keeps them the same length, so that one row index
// is valid in all of them. If it throws, d is left with the rows read so far, and the readers in
// this file then discard it.
void ScanSqlite(sqlite3* h, const QString& sql, const std::vector<RBind>& binds, const RScan& how, TqorObjectData& d)
{
    const TSqliteStatement guard = PrepareSqlite(h, sql, binds);
    sqlite3_stmt* st = guard.get();
    const int n = d.ElementCount();
    const int c0 = how.WithTimeId ? 1 : 0;
    if (IsCancelled(how.Cancel))
        throw EqorReadCancelled();
    int rc;
    unsigned rows = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The flag is looked at once in 4096 rows, which keeps the atomic load out of the cost per
        // row.
        if ((++rows & 4095u) == 0 && IsCancelled(how.Cancel))
            throw EqorReadCancelled();
        if (how.WithTimeId)
            d.TimeId.push_back(sqlite3_column_int(st, 0));
        d.TimeMs.push_back(SqliteClock(st, c0));
        d.ObjectState.push_back(sqlite3_column_int(st, c0 + 1));
        d.SaveReason.push_back(sqlite3_column_int(st, c0 + 2));
        for (int i = 0; i < n; ++i) {
            // Each element takes a value column and a state column after the three fixed ones.
            // Without time_id, element 2 has its value in column 3 + 2 * 2 = 7 and its state in
            // column 8.
            const int vc = c0 + 3 + 2 * i;
            double v = NAN;
            // SQLite would turn NULL into 0.0, which could not be told from a measured zero. NaN
            // marks the missing value instead.
            if (sqlite3_column_type(st, vc) != SQLITE_NULL) {
                v = sqlite3_column_double(st, vc);
                if (how.Round)
                    v = qor_object_data::RoundOneDecimal(v);
            }
            d.Values[size_t(i)].push_back(v);
            // A missing state becomes -1 for the same reason, since 0 can be a stored state.
            d.States[size_t(i)].push_back(sqlite3_column_type(st, vc + 1) == SQLITE_NULL ? -1
                                                                                        : sqlite3_column_int(st, vc + 1));
        }
    }
    // An interrupted statement counts as a cancelled read only when the flag is set. An interrupt
    // from elsewhere is reported as a database error below.
    if (rc == SQLITE_INTERRUPT && IsCancelled(how.Cancel))
        throw EqorReadCancelled();
    // The loop also ends on an error. Without this test a read that broke off halfway would pass
    // for a complete one.
    if (rc != SQLITE_DONE)
        throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
}

// ---- PostgreSQL binary results --------------------------------------------

// Type oids of the binary values read.
constexpr Oid kOidInt8 = 20, kOidInt2 = 21, kOidInt4 = 23, kOidFloat4 = 700, kOidFloat8 = 701,
              kOidTimestamp = 1114, kOidTimestampTz = 1184;
// Milliseconds from 1970-01-01 to PostgreSQL's epoch 2000-01-01.

inline quint64 Be(const char* p, int n)
{
    // PostgreSQL sends binary numbers with the highest byte first. Putting them together by shifts
    // gives the same result on any processor. The eight bytes of a quint64 are the limit for n.
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// Reports the column by its name and type number. As it does not return, the code after a failed
// type check may rely on the type.
[[noreturn]] void UnreadableColumn(PGresult* r, int c)
{
    throw EqorDatabaseError(QStringLiteral("Sloupec %1 nemá očekávaný typ (%2)")
                                .arg(QString::fromUtf8(PQfname(r, c)))
                                .arg(PQftype(r, c)));
}

// The casts through the signed type of the same width restore the sign: a two-byte -1 arrives as
// 65535 and becomes -1 again through qint16. The default branch reads eight bytes, so the type
// must have passed IsNumberOid first.
inline double PgDouble(const char* p, Oid t)
{
    switch (t) {
    case kOidFloat8: return std::bit_cast<double>(Be(p, 8));
    case kOidFloat4: return double(std::bit_cast<float>(quint32(Be(p, 4))));
    case kOidInt2: return double(qint16(Be(p, 2)));
    case kOidInt4: return double(qint32(Be(p, 4)));
    default: return double(qint64(Be(p, 8)));  // int8
    }
}

// As PgDouble, for columns that passed IsIntOid. An int8 is narrowed to int, so its values have to
// fit 32 bits.
inline int PgInt(const char* p, Oid t)
{
    switch (t) {
    case kOidInt2: return qint16(Be(p, 2));
    case kOidInt4: return qint32(Be(p, 4));
    default: return int(qint64(Be(p, 8)));  // int8
    }
}

// A timestamp without a zone already holds the wall-clock time and is taken as it is. A zoned one
// is an instant in UTC: on a workstation at UTC+2, 12:00 UTC becomes 14:00.
inline qint64 PgClockMs(const char* p, Oid t)
{
    const qint64 ms = PgTimestampMs(p);
    if (t == kOidTimestamp)
        return ms;
    // A zoned column: the wall-clock time of the workstation.
    return qor_object_data::WallClockMs(QDateTime::fromMSecsSinceEpoch(ms));
}

bool IsIntOid(Oid t) { return t == kOidInt2 || t == kOidInt4 || t == kOidInt8; }
bool IsNumberOid(Oid t) { return IsIntOid(t) || t == kOidFloat4 || t == kOidFloat8; }


// Runs a statement without parameters and insists on the given status: PGRES_COMMAND_OK for
// commands, PGRES_TUPLES_OK for rows. libpq returns a null result when it could not send the
// statement or ran out of memory, and that is treated as the same failure.
PgResult PgExec(PGconn* c, const char* sql, ExecStatusType expected)
{
    PgResult r(PQexec(c, sql), PQclear);
    if (!r || PQresultStatus(r.get()) != expected)
        throw EqorDatabaseError(QString::fromUtf8(PQerrorMessage(c)).trimmed());
    return r;
}

// Appends the rows of one binary result.
void TakePgRows(PGresult* r, const RScan& how, TqorObjectData& d)
{
    const int rows = PQntuples(r);
    const int n = d.ElementCount();
    const int c0 = how.WithTimeId ? 1 : 0;
    // An empty result, such as the last chunk of a cursor, has nothing to decode and needs no
    // check of its columns.
    if (rows == 0)
        return;
    if (PQnfields(r) < c0 + 3 + 2 * n)
        throw EqorDatabaseError(QStringLiteral("Dotaz vrátil málo sloupců"));
    // The types are the same for all rows of a result, so they are looked up and checked once per
    // result and not per value.
    std::vector<Oid> type(size_t(PQnfields(r)));
    for (int c = 0; c < PQnfields(r); ++c) {
        type[size_t(c)] = PQftype(r, c);
        const bool time = c == c0;
        // The integer columns are time_id, objectstate, savereason and the state of each element.
        // With time_id, c0 is 1 and element 0 has its value in column 4 and its state in column 5,
        // where (5 - 1 - 3) % 2 is 1.
        const bool isInt = (how.WithTimeId && c == 0) || c == c0 + 1 || c == c0 + 2 || (c > c0 + 2 && (c - c0 - 3) % 2 == 1);
        // The bytes are decoded by type without further tests, so a type the Pg functions do not
        // know, such as numeric, must stop the read here and not turn into wrong numbers.
        if (time ? type[size_t(c)] != kOidTimestamp && type[size_t(c)] != kOidTimestampTz
                 : isInt ? !IsIntOid(type[size_t(c)]) : !IsNumberOid(type[size_t(c)]))
            UnreadableColumn(r, c);
    }
    for (int row = 0; row < rows; ++row) {
        // Nulls follow the rules of the SQLite scan: 0 in the fixed columns, NaN for a value and
        // -1 for a state.
        if (how.WithTimeId)
            d.TimeId.push_back(PQgetisnull(r, row, 0) ? 0 : PgInt(PQgetvalue(r, row, 0), type[0]));
        d.TimeMs.push_back(PQgetisnull(r, row, c0) ? 0 : PgClockMs(PQgetvalue(r, row, c0), type[size_t(c0)]));
        d.ObjectState.push_back(PQgetisnull(r, row, c0 + 1) ? 0 : PgInt(PQgetvalue(r, row, c0 + 1), type[size_t(c0 + 1)]));
        d.SaveReason.push_back(PQgetisnull(r, row, c0 + 2) ? 0 : PgInt(PQgetvalue(r, row, c0 + 2), type[size_t(c0 + 2)]));
        for (int i = 0; i < n; ++i) {
            const int vc = c0 + 3 + 2 * i;
            double v = NAN;
            if (!PQgetisnull(r, row, vc)) {
                v = PgDouble(PQgetvalue(r, row, vc), type[size_t(vc)]);
                if (how.Round)
                    v = qor_object_data::RoundOneDecimal(v);
            }
            d.Values[size_t(i)].push_back(v);
            d.States[size_t(i)].push_back(PQgetisnull(r, row, vc + 1) ? -1
                                                                      : PgInt(PQgetvalue(r, row, vc + 1), type[size_t(vc + 1)]));
        }
    }
}

// Rows fetched per round trip: enough that the trips cost little on a
// network, few enough that a chunk's result stays in the processor's cache
// (a year in one result is slower to build than to read in chunks).
constexpr int kPgFetchRows = 10000;

// The statement runs as a binary cursor inside a read-only transaction of
// its own (or inside the caller's open one) and is fetched in chunks.
// The statement with its ":name" parameters as libpq's "$n", and the
// parameters' texts in that order.
QString PgStatement(QString sql, const std::vector<RBind>& binds, std::vector<const char*>& values)
{
    // Parameter k becomes "$k+1", at each place where its name occurs, so a name used in several
    // joins is still sent once. The word boundary keeps names apart that begin alike: without it,
    // replacing ":oe1" by "$6" would turn ":oe10" into "$60".
    for (size_t k = 0; k < binds.size(); ++k) {
        sql.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(QString::fromLatin1(binds[k].Name))),
                    QStringLiteral("$%1").arg(k + 1));
        // These are pointers into the texts of binds, which must therefore stay alive until the
        // statement has been executed.
        values.push_back(binds[k].Text.constData());
    }
    return sql;
}

// Reads the rows in one binary result or through a cursor, as how.OneResult says. Both ways end in
// TakePgRows, so the decoding is the same.
void ScanPostgres(PGconn* c, QString sql, const std::vector<RBind>& binds, const RScan& how, TqorObjectData& d)
{
    std::vector<const char*> values;
    sql = PgStatement(sql, binds, values);
    if (how.OneResult) {
        const QByteArray text = sql.toUtf8();
        // The last argument asks for binary values, which TakePgRows expects. The parameters
        // themselves go in as texts.
        PgResult r(PQexecParams(c, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 1),
                   PQclear);
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            throw EqorDatabaseError(QString::fromUtf8(PQerrorMessage(c)).trimmed());
        TakePgRows(r.get(), how, d);
        return;
    }
    // A cursor lives only inside a transaction. On an idle connection one is opened here, and
    // otherwise the caller's transaction is used and must be neither committed nor rolled back
    // here.
    const bool ownTransaction = PQtransactionStatus(c) == PQTRANS_IDLE;
    if (ownTransaction)
        PgExec(c, "BEGIN READ ONLY", PGRES_COMMAND_OK);
    // Remembers whether the cursor is open, so that the error path closes it in a transaction that
    // belongs to the caller.
    bool declared = false;
    try {
        // The word BINARY sets the format of the rows fetched later, so the 0 at the end of the
        // call, which asks for text, does not matter for a command without rows. The cursor name
        // is fixed, so one connection can run one such scan at a time.
        const QByteArray declare = "DECLARE tavrin_recorded_rows BINARY NO SCROLL CURSOR FOR " + sql.toUtf8();
        PgResult r(PQexecParams(c, declare.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
                   PQclear);
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw EqorDatabaseError(QString::fromUtf8(PQerrorMessage(c)).trimmed());
        declared = true;
        const QByteArray fetch = "FETCH " + QByteArray::number(kPgFetchRows) + " FROM tavrin_recorded_rows";
        for (;;) {
            // Tested before each fetch, so a cancelled read stops after at most one more chunk of
            // kPgFetchRows rows.
            if (IsCancelled(how.Cancel))
                throw EqorReadCancelled();
            // PgExec sends a plain text command, yet the rows arrive in binary because the cursor
            // was declared that way.
            PgResult chunk = PgExec(c, fetch.constData(), PGRES_TUPLES_OK);
            TakePgRows(chunk.get(), how, d);
            // A short chunk is the last one. With 25000 rows the third fetch brings 5000 and ends
            // the loop, while with exactly 20000 a third, empty fetch is needed to find the end.
            if (PQntuples(chunk.get()) < kPgFetchRows)
                break;
        }
        PgExec(c, "CLOSE tavrin_recorded_rows", PGRES_COMMAND_OK);
        declared = false;
        if (ownTransaction)
            PgExec(c, "COMMIT", PGRES_COMMAND_OK);
    } catch (...) {
        // The connection is left as it was found.
        if (ownTransaction)
            PQclear(PQexec(c, "ROLLBACK"));
        else if (declared)
            PQclear(PQexec(c, "CLOSE tavrin_recorded_rows"));
        throw;
    }
}

// Any other engine through Qt SQL.
void ScanQt(QSqlDatabase db, const QString& sql, const std::vector<RBind>& binds, const RScan& how, TqorObjectData& d)
{
    // The parameters keep their names here, as Qt SQL takes the ":name" form of the statement
    // directly.
    TqorParams p;
    for (const RBind& b : binds)
        p.Add(QString::fromLatin1(b.Name), b.IsInt ? QVariant(b.Int) : QVariant(QString::fromUtf8(b.Text)));
    if (IsCancelled(how.Cancel))
        throw EqorReadCancelled();
    QSqlQuery q(db);
    // Rows are read once from first to last, so Qt need not keep those already passed.
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, p);
    const int n = d.ElementCount();
    const int c0 = how.WithTimeId ? 1 : 0;
    unsigned rows = 0;
    while (q.next()) {
        if ((++rows & 4095u) == 0 && IsCancelled(how.Cancel))
            throw EqorReadCancelled();
        if (how.WithTimeId)
            d.TimeId.push_back(q.value(0).toInt());
        d.TimeMs.push_back(ClockOf(q.value(c0)));
        d.ObjectState.push_back(q.value(c0 + 1).toInt());
        d.SaveReason.push_back(q.value(c0 + 2).toInt());
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(c0 + 3 + 2 * i), st = q.value(c0 + 4 + 2 * i);
            d.Values[size_t(i)].push_back(v.isNull() ? NAN
                                          : how.Round ? qor_object_data::RoundOneDecimal(v.toDouble())
                                                      : v.toDouble());
            d.States[size_t(i)].push_back(st.isNull() ? -1 : st.toInt());
        }
    }
}

// The first native handle that is not null decides the path. The three scans accept the same
// statement text and fill d by the same rules, so callers need not know the engine.
void Scan(QSqlDatabase db, const QString& sql, const std::vector<RBind>& binds, const RScan& how, TqorObjectData& d)
{
    if (sqlite3* h = SqliteHandle(db))
        return ScanSqlite(h, sql, binds, how, d);
    if (PGconn* c = PgHandle(db))
        return ScanPostgres(c, sql, binds, how, d);
    ScanQt(db, sql, binds, how, d);
}

// ---- short rows: a time and whole numbers ---------------------------------
//
// The evaluations of boxes read many short rows (service readings, fix
// times) beside the recorded rows: column 0 a time, then nInts whole
// numbers (a null reads 0), handed to row(time, ints) as they come, with no
// QVariant in between. The results are small, so PostgreSQL answers in one
// binary result without a cursor.

template <class Row>
void ScanClockInts(QSqlDatabase db, const QString& sql, const std::vector<RBind>& binds, int nInts, Row&& row)
{
    // This one buffer is filled anew for each row, so the callback has to copy the numbers it
    // wants to keep. Its size is the limit for nInts, which the assertion checks in debug builds
    // only.
    int v[4] = {};
    Q_ASSERT(nInts <= 4);
    if (sqlite3* h = SqliteHandle(db)) {
        const TSqliteStatement guard = PrepareSqlite(h, sql, binds);
        sqlite3_stmt* st = guard.get();
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < nInts; ++i)
                v[i] = sqlite3_column_int(st, i + 1);
            // The time is column 0 and number i is column i + 1, in all three branches.
            row(SqliteClock(st, 0), static_cast<const int*>(v));
        }
        if (rc != SQLITE_DONE)
            throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        return;
    }
    if (PGconn* c = PgHandle(db)) {
        std::vector<const char*> values;
        const QByteArray text = PgStatement(sql, binds, values).toUtf8();
        PgResult r(PQexecParams(c, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 1),
                   PQclear);
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            throw EqorDatabaseError(QString::fromUtf8(PQerrorMessage(c)).trimmed());
        PGresult* res = r.get();
        if (PQnfields(res) < 1 + nInts)
            throw EqorDatabaseError(QStringLiteral("Dotaz vrátil málo sloupců"));
        const Oid tt = PQftype(res, 0);
        // Unlike in TakePgRows, the types are checked even when the result has no rows, so a wrong
        // column type shows up at once.
        if (tt != kOidTimestamp && tt != kOidTimestampTz)
            UnreadableColumn(res, 0);
        Oid it[4] = {};
        for (int i = 0; i < nInts; ++i)
            if (!IsIntOid(it[i] = PQftype(res, i + 1)))
                UnreadableColumn(res, i + 1);
        for (int k = 0, n = PQntuples(res); k < n; ++k) {
            for (int i = 0; i < nInts; ++i)
                v[i] = PQgetisnull(res, k, i + 1) ? 0 : PgInt(PQgetvalue(res, k, i + 1), it[i]);
            // A null time is handed over as 0, as SqliteClock and ClockOf do.
            row(PQgetisnull(res, k, 0) ? 0 : PgClockMs(PQgetvalue(res, k, 0), tt), static_cast<const int*>(v));
        }
        return;
    }
    TqorParams p;
    for (const RBind& b : binds)
        p.Add(QString::fromLatin1(b.Name), b.IsInt ? QVariant(b.Int) : QVariant(QString::fromUtf8(b.Text)));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, p);
    while (q.next()) {
        for (int i = 0; i < nInts; ++i)
            v[i] = q.value(i + 1).toInt();
        row(ClockOf(q.value(0)), static_cast<const int*>(v));
    }
}

// Parameter names of variable numbers (":idvar0" ...), kept for the binds.
const char* IdVarName(int i)
{
    // Built once on first use and not changed afterwards, so the pointers stay valid for
    // RBind::Name. There are 64 names, and the callers cut their lists to that length before
    // asking for one.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int k = 0; k < 64; ++k)
            n.push_back("idvar" + QByteArray::number(k));
        return n;
    }();
    return names[size_t(i)].constData();
}

// Date-times as each engine compares them with its stored times: SQLite
// keeps the ISO text Qt writes, PostgreSQL reads the text as a timestamp.
QString TimeParam(const QSqlDatabase& db, const QDateTime& t)
{
    // SQLite compares such texts character by character, so the parameter needs the same separator
    // as the stored times: a blank sorts before a T, and "2024-03-01 23:00" would count as earlier
    // than "2024-03-01T01:00".
    return IsPostgres(db) ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : t.toString(Qt::ISODateWithMs);
}

}  // namespace

// ---------------------------------------------------------------------------
QDateTime TqorObjectData::Time(int row) const
{
    // The row is not checked against the size of the column.
    const qint64 ms = TimeMs[size_t(row)];
    // Rounds down also for times before 1970, where plain division would round towards zero. For
    // ms = -1 the day is -1 and the rest 86399999, which is 1969-12-31 23:59:59.999.
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDateTime(QDate::fromJulianDay(day + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

// The same day calculation as in Time, without building a QDateTime, which is all that grouping or
// comparing by day needs.
QDate TqorObjectData::Date(int row) const
{
    const qint64 ms = TimeMs[size_t(row)];
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDate::fromJulianDay(day + kJulian1970);
}

QStringList TqorObjectData::ColumnNames() const
{
    // Five fixed names come first, then a pair for each element: two elements give nine names
    // ending in p0, s0, p1, s1.
    QStringList c{QStringLiteral("object_sn"), QStringLiteral("objectstate"), QStringLiteral("savereason"),
                  QStringLiteral("time_datalogger"), QStringLiteral("time_date")};
    for (int i = 0; i < ElementCount(); ++i)
        c << QStringLiteral("p%1").arg(i) << QStringLiteral("s%1").arg(i);
    return c;
}

namespace qor_object_data {

// Maps a requested name, in any letter case, to the spelling used in the statements, or to an
// empty string when it is not a table of this kind. A table name cannot be bound as a parameter
// and becomes part of the SQL text, so names have to pass through here first.
QString WideTableName(const QString& aTableName)
{
    static const QStringList fixed{QStringLiteral("ObjectDataUser"), QStringLiteral("ObjectDataUserC"),
                                   QStringLiteral("ObjectDataDetail")};
    for (const QString& t : fixed)
        if (aTableName.compare(t, Qt::CaseInsensitive) == 0)
            return t;
    const QString prefix = QStringLiteral("ObjectDataUser_");
    // Exactly four characters must follow the prefix, as in "ObjectDataUser_2024".
    if (aTableName.size() == prefix.size() + 4 && aTableName.startsWith(prefix, Qt::CaseInsensitive)) {
        bool ok = false;
        const int year = aTableName.mid(prefix.size()).toInt(&ok);
        // toInt also accepts a sign or a leading blank, so "+202" would pass as a number. The
        // first character therefore has to be a digit.
        if (ok && aTableName.mid(prefix.size()).at(0).isDigit())
            return TqorSchema::YearTableName(year);
    }
    return QString();
}

// The counterpart of WideTableName for the tables with one row per element, which ReadPerElement
// joins. An unknown name gives an empty string.
QString ElementTableName(const QString& aTableName)
{
    for (const QString& t : {QStringLiteral("DataUser"), QStringLiteral("DataDetail")})
        if (aTableName.compare(t, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

// A fixed table stands for itself. A year table merely says that the data is split by years: the
// year in its name is ignored and the years come from the period. "ObjectDataUser_2020" with
// 2023-12-30 to 2024-01-02 gives the tables of 2023 and 2024, oldest first.
QStringList WideTablesOfPeriod(const QString& aTableName, const QDate& from, const QDate& to)
{
    const QString t = WideTableName(aTableName);
    if (t.isEmpty())
        throw EqorError(QStringLiteral("Tabulka naměřených dat \"%1\" není známa").arg(aTableName));
    // None of the fixed names has an underscore, so the underscore marks the yearly form.
    if (!t.contains(QLatin1Char('_')))
        return {t};
    QStringList out;
    for (int y = from.year(); y <= to.year(); ++y) {
        // YearTableName may have no name for a year, and such a year is left out.
        const QString name = TqorSchema::YearTableName(y);
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

void CheckPeriod(const QDateTime& from, const QDateTime& to)
{
    // A period of exactly 366 days passes, and so does one whose ends are equal. A whole leap year
    // from 1 January 00:00 to 31 December 23:59:59.999 therefore fits.
    if (!from.isValid() || !to.isValid() || from > to || WallClockMs(to) - WallClockMs(from) > 366 * kDayMs)
        throw EqorError(QString::fromUtf8(kInvalidPeriodText));
}

bool ParseWallClock(const char* s, qsizetype n, qint64& ms) { return ParseClock(s, n, ms); }

// Takes the date and time as they are shown, without converting between zones: 1970-01-02 00:00:01
// gives 86401000 in any zone. An invalid time gives 0, which cannot be told from 1970-01-01 00:00.
qint64 WallClockMs(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    return (dt.date().toJulianDay() - kJulian1970) * kDayMs + dt.time().msecsSinceStartOfDay();
}

// The reverse of WallClockMs. The result is a QDateTime in local time, with the same rounding down
// for times before 1970 as in TqorObjectData::Time.
QDateTime WallClockTime(qint64 ms)
{
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDateTime(QDate::fromJulianDay(day + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

// Turns wall-clock milliseconds into seconds since the epoch in UTC by taking off the local
// offset: at UTC+1, 3600000 gives 0.0. Finding the offset is slow, so it is kept for the hour last
// asked for, which suits rows in time order. The call changes the object, so threads must not
// share one without a lock.
double TWallClockKey::operator()(qint64 ms)
{
    constexpr qint64 kHourMs = 3600000LL;
    const qint64 hour = ms >= 0 ? ms / kHourMs : (ms - kHourMs + 1) / kHourMs;
    if (hour != FHour) {
        FHour = hour;
        // The offset at the start of the hour is used for the whole hour.
        FOffsetMs = qint64(WallClockTime(hour * kHourMs).offsetFromUtc()) * 1000;
    }
    return double(ms - FOffsetMs) / 1000.0;
}

// The column order is what the scans expect without time_id: time, objectstate, savereason, then
// value and state in turn. With nValues = 2 the list ends in value0, state0, value1, state1. Both
// ends of the period are included.
QString WideStatement(const QString& table, int nValues)
{
    QString cols;
    for (int n = 0; n < nValues; ++n)
        cols += QStringLiteral(", value%1, state%1").arg(n);
    return QStringLiteral("SELECT time_object, objectstate, savereason%1 FROM %2 WHERE object_sn = :object_sn AND "
                          "time_object >= :dtStart AND time_object <= :dtStop ORDER BY time_object")
        .arg(cols, TqorSqlDialect::QuoteIdentifier(table));
}

std::unique_ptr<TqorObjectData> ReadWide(QSqlDatabase sdb, const QString& object_sn, int nValues,
                                         const QDateTime& from, const QDateTime& to, const QString& aTableName,
                                         QString* lastSql, const std::atomic<bool>* cancel)
{
    // This comes first, so that the list of years and the memory reserved below stay within 366
    // days.
    CheckPeriod(from, to);
    const QStringList tables = WideTablesOfPeriod(aTableName, from.date(), to.date());
    auto d = std::make_unique<TqorObjectData>();
    d->object_sn = object_sn;
    // At most 16 pairs of columns are asked for. For an object with more elements, the columns
    // beyond that are missing from the result.
    nValues = std::clamp(nValues, 0, 16);
    d->Values.resize(size_t(nValues));
    d->States.resize(size_t(nValues));
    ReserveRows(*d, from, to, false);
    // Declared outside the loop, as the scan of each table uses the same texts and SQLite reads
    // them in place.
    const std::vector<RBind> binds{TextBind("object_sn", object_sn), TextBind("dtStart", TimeParam(sdb, from)),
                                   TextBind("dtStop", TimeParam(sdb, to))};
    const RScan how{false, true, cancel, FitsOneResult(from, to, cancel)};
    // A yearly read within one year has a single table, so the count alone would not show it and
    // the name is tested too. A missing fixed table is not skipped and fails as a database error.
    const bool yearly = tables.size() > 1 || WideTableName(aTableName).contains(QLatin1Char('_'));
    for (const QString& t : tables) {
        // A year without data has no table.
        if (yearly && !TqorSqlDialect::TableExists(sdb, t))
            continue;
        const QString sql = WideStatement(t, nValues);
        // With several tables, the statement of the last one read is what remains.
        if (lastSql)
            *lastSql = sql;
        // Each table is appended to the same columns. As the tables come oldest first and each is
        // sorted by time, the whole stays in time order without another sort.
        Scan(sdb, sql, binds, how, *d);
        d->Tables << t;
    }
    return d;
}

// Reads the one table named and does not spread the period over years. Values keep their stored
// precision, the read cannot be cancelled, and a year table that does not exist raises a database
// error instead of being skipped.
std::unique_ptr<TqorObjectData> ReadWideRaw(QSqlDatabase sdb, const QString& object_sn, int nValues,
                                            const QDateTime& from, const QDateTime& to, const QString& aTableName)
{
    CheckPeriod(from, to);
    const QString table = WideTableName(aTableName);
    if (table.isEmpty())
        throw EqorError(QStringLiteral("Tabulka naměřených dat \"%1\" není známa").arg(aTableName));
    auto d = std::make_unique<TqorObjectData>();
    d->object_sn = object_sn;
    nValues = std::clamp(nValues, 0, 16);
    d->Values.resize(size_t(nValues));
    d->States.resize(size_t(nValues));
    const std::vector<RBind> binds{TextBind("object_sn", object_sn), TextBind("dtStart", TimeParam(sdb, from)),
                                   TextBind("dtStop", TimeParam(sdb, to))};
    Scan(sdb, WideStatement(table, nValues), binds, RScan{false, false, nullptr, FitsOneResult(from, to, nullptr)}, *d);
    d->Tables << table;
    return d;
}

qint64 ClockMsOf(const QVariant& v) { return ClockOf(v); }

std::unique_ptr<TqorObjectData> ReadWide(IqorModelDb* db, const RCustomerInfo& ci, const QString& object_sn,
                                         int nValues, const QDateTime& from, const QDateTime& to,
                                         const QString& aTableName, QString* lastSql)
{
    // Checked before ServerDb is called, so a wrong period fails without asking for a connection.
    CheckPeriod(from, to);
    return ReadWide(ServerDb(db, ci), object_sn, nValues, from, to, aTableName, lastSql);
}

// Builds a wide result from the tables with one row per element: DataUserObject gives the times,
// and each element number adds a join that supplies its value and state. The place in oeIds
// decides the column, so oeIds[2] ends up in Values[2] and States[2].
std::unique_ptr<TqorObjectData> ReadPerElement(QSqlDatabase sdb, int customer_id, int object_id,
                                               const std::vector<int>& oeIds, const QDateTime& from,
                                               const QDateTime& to, const QString& aTableName, QString* lastSql,
                                               const std::atomic<bool>* cancel)
{
    CheckPeriod(from, to);
    const QString table = ElementTableName(aTableName);
    if (table.isEmpty())
        throw EqorError(QStringLiteral("Tabulka naměřených dat \"%1\" není známa").arg(aTableName));
    // Matches the 64 names prepared below. Further elements are left out.
    const int nOE = std::min(int(oeIds.size()), 64);
    // Element numbers go in as parameters named after their place.
    static const std::vector<QByteArray> oeNames = [] {
        std::vector<QByteArray> n;
        for (int i = 0; i < 64; ++i)
            n.push_back("oe" + QByteArray::number(i));
        return n;
    }();
    std::vector<RBind> binds{IntBind("iCustomer_id", customer_id), TextBind("dtStart", TimeParam(sdb, from)),
                             TextBind("dtStop", TimeParam(sdb, to)), IntBind("iObject_id", object_id)};
    QString cols, joins;
    for (int i = 0; i < nOE; ++i) {
        cols += QStringLiteral(", p%1.value AS p%1, p%1.state AS s%1").arg(i);
        // An inner join: a time stays in the result only when all the elements asked for have a
        // row for its time_id.
        joins += QStringLiteral(" INNER JOIN %1 p%2 ON p%2.customer_id = :iCustomer_id AND p%2.time_id = t.time_id "
                                "AND p%2.element_id = :oe%2")
                     .arg(table)
                     .arg(i);
        // The bind name has to agree with the ":oe%2" placed in the join just above for the same
        // i.
        binds.push_back(IntBind(oeNames[size_t(i)].constData(), oeIds[size_t(i)]));
    }
    const QString sql = QStringLiteral("SELECT t.time_id, t.time_object, t.objectstate, t.savereason%1 FROM "
                                       "DataUserObject t%2 WHERE t.customer_id = :iCustomer_id AND t.object_id = "
                                       ":iObject_id AND t.time_object >= :dtStart AND t.time_object <= :dtStop "
                                       "ORDER BY t.time_object")
                            .arg(cols, joins);
    if (lastSql)
        *lastSql = sql;
    auto d = std::make_unique<TqorObjectData>();
    // The serial number is not known here, so object_sn is left for the caller to fill in.
    d->object_id = object_id;
    d->Values.resize(size_t(nOE));
    d->States.resize(size_t(nOE));
    ReserveRows(*d, from, to, true);
    // time_id is read along with the rows, and the values are not rounded in this form.
    Scan(sdb, sql, binds, RScan{true, false, cancel, FitsOneResult(from, to, cancel)}, *d);
    d->Tables << table;
    return d;
}

// Reads whole rows into a dataset that needs no open query afterwards. The idvar list becomes one
// parameter per number, so three numbers give "IN (:idvar0,:idvar1,:idvar2)". An empty list needs
// a condition that is false, because "IN ()" is not standard SQL.
std::unique_ptr<TqorDataSet> ReadServiceData(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                             const QDateTime& to, const QList<int>& idvars, QString* lastSql)
{
    TqorParams p{{QStringLiteral("object_sn"), object_sn}, {QStringLiteral("dtStart"), from}, {QStringLiteral("dtStop"), to}};
    QStringList marks;
    for (int i = 0; i < idvars.size(); ++i) {
        marks << QStringLiteral(":idvar%1").arg(i);
        p.Add(QStringLiteral("idvar%1").arg(i), idvars.at(i));
    }
    // No variable asked for: the columns without rows.
    const QString in = marks.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("idvar IN (%1)").arg(marks.join(u','));
    const QString sql = QStringLiteral("SELECT * FROM objectdataservis WHERE object_sn = :object_sn AND dt >= :dtStart "
                                       "AND dt <= :dtStop AND %1 ORDER BY idvar, dt")
                            .arg(in);
    if (lastSql)
        *lastSql = sql;
    QSqlQuery q(sdb);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, p);
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    auto ds = std::make_unique<TqorDataSet>();
    ds->AssignData(data);
    return ds;
}

// The same readings as ReadServiceData in compact form, sorted by variable and then by time. At
// most the first 64 variables are used, and an empty list returns at once without a query.
std::vector<RServiceRow> ReadServiceRows(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                         const QDateTime& to, const QList<int>& idvars)
{
    std::vector<RServiceRow> out;
    const int n = int(std::min<qsizetype>(idvars.size(), 64));
    if (n == 0)
        return out;
    std::vector<RBind> binds{TextBind("object_sn", object_sn), TextBind("dtStart", TimeParam(sdb, from)),
                             TextBind("dtStop", TimeParam(sdb, to))};
    QStringList marks;
    for (int i = 0; i < n; ++i) {
        marks << QStringLiteral(":%1").arg(QString::fromLatin1(IdVarName(i)));
        binds.push_back(IntBind(IdVarName(i), idvars.at(i)));
    }
    const QString sql = QStringLiteral("SELECT dt, idvar, value FROM objectdataservis WHERE object_sn = :object_sn AND "
                                       "dt >= :dtStart AND dt <= :dtStop AND idvar IN (%1) ORDER BY idvar, dt")
                            .arg(marks.join(u','));
    // The time has to be the first column for ScanClockInts, so idvar arrives as v[0] and the
    // reading as v[1]. A null reading is stored as 0.
    ScanClockInts(sdb, sql, binds, 2, [&out](qint64 t, const int* v) { out.push_back({v[0], t, v[1]}); });
    return out;
}

// Gives the reading that was in force when a period starts. The time itself is excluded, while
// ReadServiceRows includes its start, so calling both with the same time returns no row twice. A
// variable without an earlier reading has no row in the result.
std::vector<RServiceRow> ReadLastServiceRows(QSqlDatabase sdb, const QString& object_sn, const QDateTime& before,
                                             const QList<int>& idvars)
{
    std::vector<RServiceRow> out;
    const int n = int(std::min<qsizetype>(idvars.size(), 64));
    if (n == 0)
        return out;
    std::vector<RBind> binds{TextBind("object_sn", object_sn), TextBind("dtStart", TimeParam(sdb, before))};
    // Each variable's newest row before the time through the index on
    // (object_sn, dt), read backwards until the variable turns up.
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        // SQLite does not accept ORDER BY and LIMIT directly in a part of a UNION ALL, so each
        // part wraps its search in a subquery with an alias of its own.
        parts << QStringLiteral("SELECT dt, idvar, value FROM (SELECT dt, idvar, value FROM objectdataservis WHERE "
                                "object_sn = :object_sn AND idvar = :%1 AND dt < :dtStart ORDER BY dt DESC LIMIT 1) "
                                "AS last%2")
                     .arg(QString::fromLatin1(IdVarName(i)))
                     .arg(i);
        binds.push_back(IntBind(IdVarName(i), idvars.at(i)));
    }
    ScanClockInts(sdb, parts.join(QStringLiteral(" UNION ALL ")), binds, 2,
                  [&out](qint64 t, const int* v) { out.push_back({v[0], t, v[1]}); });
    // UNION ALL promises no order, so the order by variable is made here.
    std::stable_sort(out.begin(), out.end(), [](const RServiceRow& a, const RServiceRow& b) { return a.IdVar < b.IdVar; });
    return out;
}

std::vector<qint64> ReadGpsTimes(QSqlDatabase sdb, const QString& object_sn, const QDateTime& from,
                                 const QDateTime& to)
{
    std::vector<qint64> out;
    const std::vector<RBind> binds{TextBind("object_sn", object_sn), TextBind("dtStart", TimeParam(sdb, from)),
                                   TextBind("dtStop", TimeParam(sdb, to))};
    // No whole numbers are asked for, so the callback gets the time alone and ignores the second
    // argument.
    ScanClockInts(sdb,
                  QStringLiteral("SELECT dt FROM QorObjectGPS WHERE object_sn = :object_sn AND dt >= :dtStart AND "
                                 "dt <= :dtStop ORDER BY dt"),
                  binds, 0, [&out](qint64 t, const int*) { out.push_back(t); });
    return out;
}

}  // namespace qor_object_data

using namespace qor_object_data;

// ---------------------------------------------------------------------------
std::unique_ptr<TqorObjectData> TqorObject::GetObjectData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                          const QString& aTableName, int sqlVer,
                                                          bool /*pRequestLive*/)
{
    const int nOE = ObjectElements.Count();
    // Form 3 reads the tables with one row per element, and any other number falls to the wide
    // tables.
    if (sqlVer != 3) {
        // Every other form reads a wide table (form 4).
        auto d = ReadWide(FDBMain, ci, FieldStr(QStringLiteral("object_sn")), nOE, aFromDate, aToDate, aTableName,
                          &LastSqlStatement);
        // ReadWide knows the serial number but not the object's id, so the id is added here.
        d->object_id = Id();
        return d;
    }
    CheckPeriod(aFromDate, aToDate);
    // Collected in the order of ObjectElements, so that column i of the result belongs to element
    // i, as in the wide form.
    std::vector<int> oes;
    for (int i = 0; i < nOE; ++i)
        oes.push_back(ObjectElements.GetItem(i)->Id());
    auto d = ReadPerElement(ServerDb(FDBMain, ci), ci.customer_id, Id(), oes, aFromDate, aToDate, aTableName,
                            &LastSqlStatement);
    // Here it is the other way round: ReadPerElement set the id, and the serial number is still to
    // be added.
    d->object_sn = FieldStr(QStringLiteral("object_sn"));
    return d;
}

// The server groups the rows by day and returns the minimum, maximum and average of each value,
// one row per day with data. The result has a fixed shape for eight elements, whatever the object
// has.
std::unique_ptr<TqorDataSet> TqorObject::GetObjectDataAVG(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                          const QString& aTableName, int /*sqlVer*/)
{
    CheckPeriod(aFromDate, aToDate);
    const QStringList tables = WideTablesOfPeriod(aTableName, aFromDate.date(), aToDate.date());
    QSqlDatabase sdb = ServerDb(FDBMain, ci);
    const QString day = DateExpr(sdb, QStringLiteral("time_object"));
    QString cols;
    for (int i = 0; i < 8; ++i)
        cols += QStringLiteral(", MIN(value%1), MAX(value%1), AVG(value%1)").arg(i);

    TqorTableData data;
    // The order of the fields must match the order in which the values are appended to each row
    // below: two fixed fields, then five per element, 42 in all.
    data.Fields << TqorFieldDef{QStringLiteral("object_sn"), ftString, 30}
                << TqorFieldDef{QStringLiteral("datum"), ftDate};
    for (int i = 0; i < 8; ++i)
        data.Fields << TqorFieldDef{QStringLiteral("nazev%1").arg(i), ftString, 25}
                    << TqorFieldDef{QStringLiteral("jednotka%1").arg(i), ftString, 8}
                    << TqorFieldDef{QStringLiteral("vmin%1").arg(i), ftFloat}
                    << TqorFieldDef{QStringLiteral("vmax%1").arg(i), ftFloat}
                    << TqorFieldDef{QStringLiteral("vavg%1").arg(i), ftFloat};
    const bool yearly = tables.size() > 1 || WideTableName(aTableName).contains(QLatin1Char('_'));
    for (const QString& t : tables) {
        // A year without a table simply adds no days.
        if (yearly && !TqorSqlDialect::TableExists(sdb, t))
            continue;
        // Sorted by the day, the second column. The years come oldest first, so the days of the
        // whole result ascend as well.
        const QString sql = QStringLiteral("SELECT object_sn, %1 AS datum%2 FROM %3 WHERE object_sn = :object_sn AND "
                                           "time_object >= :dtStart AND time_object <= :dtStop GROUP BY object_sn, %1 "
                                           "ORDER BY 2")
                                .arg(day, cols, TqorSqlDialect::QuoteIdentifier(t));
        LastSqlStatement = sql;
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q, sql,
                               {{QStringLiteral("object_sn"), FieldStr(QStringLiteral("object_sn"))},
                                {QStringLiteral("dtStart"), aFromDate},
                                {QStringLiteral("dtStop"), aToDate}});
        while (q.next()) {
            TqorRow row;
            row << q.value(0);
            const QVariant dv = q.value(1);
            // PostgreSQL returns a real date and SQLite's date() a text such as "2024-03-01", so
            // both are brought to a QDate.
            row << QVariant(dv.typeId() == QMetaType::QDate ? dv.toDate()
                                                             : QDate::fromString(dv.toString().left(10), Qt::ISODate));
            for (int i = 0; i < 8; ++i) {
                // The name and unit of the element are not looked up here. The fields are filled
                // with blanks to their declared widths of 25 and 8.
                row << QVariant(QString(25, QLatin1Char(' '))) << QVariant(QString(8, QLatin1Char(' ')));
                for (int k = 0; k < 3; ++k) {
                    // Columns 0 and 1 are the serial number and the day, then come three per
                    // element. For i = 1 and k = 2 this is column 7, the average of value1.
                    const QVariant v = q.value(2 + i * 3 + k);
                    // A day on which an element has no values gives null aggregates, and these
                    // stay null so that they do not read as 0.
                    row << (v.isNull() ? QVariant() : QVariant(v.toDouble()));
                }
            }
            data.Rows << row;
        }
    }
    auto ds = std::make_unique<TqorDataSet>();
    ds->AssignData(data);
    return ds;
}

std::unique_ptr<TqorDataSet> TqorObject::GetObjectServiceData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                              const QList<int>& IDVAr)
{
    return ReadServiceData(ServerDb(FDBMain, ci), FieldStr(QStringLiteral("object_sn")), aFromDate, aToDate, IDVAr,
                           &LastSqlStatement);
}

// Returns a finished text for display, in which the position is shown as an address and not as
// coordinates. When there is no single newest position, the text says that no GPS information is
// available.
QString TqorObject::GetGpsInfo()
{
    QString result = QStringLiteral("Informace o GPS nejsou k dispozici");
    const QString sn = FieldStr(QStringLiteral("object_sn"));
    QSqlQuery q(ServerDb(FDBMain, ci));
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT dt, latitude, longitude FROM QorObjectGPS WHERE object_sn = :sn AND "
                                          "dt = (SELECT MAX(dt) FROM QorObjectGPS WHERE object_sn = :sn2)"),
                           {{QStringLiteral("sn"), sn}, {QStringLiteral("sn2"), sn}});
    int n = 0;
    QVariant dt;
    double lat = 0, lon = 0;
    // The rows are counted to the end and the first one is kept. Two rows that share the newest
    // time give n = 2, and the result is then the same as for none.
    while (q.next()) {
        if (++n == 1) {
            dt = q.value(0);
            lat = q.value(1).toDouble();
            lon = q.value(2).toDouble();
        }
    }
    if (n != 1)
        return result;
    IqorModelCustomer* c = ModelCustomer(ci);
    // Without a customer the address stays empty, and the time of the last position is still
    // reported.
    const QString address = c ? c->GetAddressText(lat, lon) : QString();
    // A one-row object used as a converter: ClockOf accepts both a QDateTime and a text, and Time
    // turns the result back into a date and time.
    TqorObjectData one;
    one.TimeMs.push_back(ClockOf(dt));
    const QDateTime t = one.Time(0);
    // The date follows the default locale, while the time has a fixed form without a leading zero
    // in the hour, such as 7:05:09.
    const QString when = QLocale().toString(t.date(), QLocale::ShortFormat) + u' ' + t.time().toString(QStringLiteral("H:mm:ss"));
    return QStringLiteral("Poslední aktualizace: ") + when + QStringLiteral("\r\n\r\nAdresa: ") + address
           + QStringLiteral("\r\n");
}

// ---------------------------------------------------------------------------
std::unique_ptr<TqorObjectData> GetObjectDataBySn(const TqorObjects& objects, const QString& aObject_sn,
                                                  const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName)
{
    TqorObject* o = objects.GetObjectBySn(aObject_sn);
    if (!o) {
        // An unknown serial number is logged and not raised. The caller gets an object with no
        // rows and no element columns that carries the number asked for, so it need not test for
        // null.
        ModelLog(QStringLiteral("GetObjectData: objekt s výrobním číslem \"%1\" neexistuje").arg(aObject_sn), ltState);
        auto d = std::make_unique<TqorObjectData>();
        d->object_sn = aObject_sn;
        return d;
    }
    // Form 4 reads the wide tables, so the period and the table name are checked on this path and
    // may raise EqorError.
    return o->GetObjectData(aFromDate, aToDate, aTableName, 4);
}
