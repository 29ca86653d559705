// Recorded data, per-day statistics, service readings and the last GPS
// position of an object, read on the server.
#include "core/model/u_qor_object_data.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_model_internal.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace qor_model;

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kJulian1970 = 2440588;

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

template <class C>
bool ParseClock(const C* s, qsizetype n, qint64& ms)
{
    if (n < 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
        return false;
    const int y = Digits(s, 4), mo = Digits(s + 5, 2), d = Digits(s + 8, 2);
    const int h = Digits(s + 11, 2), mi = Digits(s + 14, 2), se = Digits(s + 17, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    int frac = 0;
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
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    ms = days * kDayMs + qint64(h) * 3600000 + qint64(mi) * 60000 + qint64(se) * 1000 + frac;
    return true;
}

qint64 ClockOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return qor_object_data::WallClockMs(v.toDateTime());
    const QString s = v.toString();
    qint64 ms = 0;
    if (ParseClock(s.utf16(), s.size(), ms))
        return ms;
    return qor_object_data::WallClockMs(QDateTime::fromString(s, Qt::ISODate));
}

// A value column: a number, or NaN for NULL.
inline double NumberOf(const QVariant& v)
{
    if (v.isNull())
        return NAN;
    return v.toDouble();
}

inline int StateOf(const QVariant& v) { return v.isNull() ? -1 : v.toInt(); }

bool IsPostgres(const QSqlDatabase& db) { return TqorSqlDialect::EngineOf(db) == TqorSqlEngine::sePostgreSQL; }

// The date of a time column in either engine (SQLite keeps ISO texts).
QString DateExpr(const QSqlDatabase& db, const QString& col)
{
    return IsPostgres(db) ? QStringLiteral("CAST(%1 AS DATE)").arg(col) : QStringLiteral("date(%1)").arg(col);
}

void ReadRows(QSqlQuery& q, TqorObjectData& d, int firstValue, bool withTimeId)
{
    const int n = d.ElementCount();
    while (q.next()) {
        int c = 0;
        if (withTimeId)
            d.TimeId.push_back(q.value(c++).toInt());
        d.TimeMs.push_back(ClockOf(q.value(c++)));
        d.ObjectState.push_back(q.value(c++).toInt());
        d.SaveReason.push_back(q.value(c++).toInt());
        c = firstValue;
        for (int i = 0; i < n; ++i) {
            d.Values[size_t(i)].push_back(NumberOf(q.value(c++)));
            d.States[size_t(i)].push_back(StateOf(q.value(c++)));
        }
    }
}

// The SQLite handle of a Qt connection, or null for another engine.
sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.data());
    return nullptr;
}

// A year of minute data is half a million rows: on SQLite the statement
// runs on the connection's own handle, so no value passes through a
// QVariant. Date-times are bound in the text form Qt writes them in.
void ReadWideSqlite(sqlite3* h, const QString& sql, const QString& object_sn, const QDateTime& from,
                    const QDateTime& to, TqorObjectData& d)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    const QByteArray sn = object_sn.toUtf8();
    const QByteArray a = from.toString(Qt::ISODateWithMs).toUtf8(), b = to.toString(Qt::ISODateWithMs).toUtf8();
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":object_sn"), sn.constData(), int(sn.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":dtStart"), a.constData(), int(a.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":dtStop"), b.constData(), int(b.size()), SQLITE_STATIC);
    const int n = d.ElementCount();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        qint64 ms = 0;
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!t || !ParseClock(t, sqlite3_column_bytes(st, 0), ms))
            ms = qor_object_data::WallClockMs(QDateTime::fromString(QString::fromUtf8(t), Qt::ISODate));
        d.TimeMs.push_back(ms);
        d.ObjectState.push_back(sqlite3_column_int(st, 1));
        d.SaveReason.push_back(sqlite3_column_int(st, 2));
        for (int i = 0; i < n; ++i) {
            const int vc = 3 + 2 * i;
            d.Values[size_t(i)].push_back(sqlite3_column_type(st, vc) == SQLITE_NULL ? NAN : sqlite3_column_double(st, vc));
            d.States[size_t(i)].push_back(sqlite3_column_type(st, vc + 1) == SQLITE_NULL ? -1
                                                                                       : sqlite3_column_int(st, vc + 1));
        }
    }
    if (rc != SQLITE_DONE)
        throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
}

}  // namespace

// ---------------------------------------------------------------------------
QDateTime TqorObjectData::Time(int row) const
{
    const qint64 ms = TimeMs[size_t(row)];
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDateTime(QDate::fromJulianDay(day + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

QDate TqorObjectData::Date(int row) const
{
    const qint64 ms = TimeMs[size_t(row)];
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDate::fromJulianDay(day + kJulian1970);
}

QStringList TqorObjectData::ColumnNames() const
{
    QStringList c{QStringLiteral("object_sn"), QStringLiteral("objectstate"), QStringLiteral("savereason"),
                  QStringLiteral("time_datalogger"), QStringLiteral("time_date")};
    for (int i = 0; i < ElementCount(); ++i)
        c << QStringLiteral("p%1").arg(i) << QStringLiteral("s%1").arg(i);
    return c;
}

namespace qor_object_data {

QString WideTableName(const QString& aTableName)
{
    static const QStringList fixed{QStringLiteral("ObjectDataUser"), QStringLiteral("ObjectDataUserC"),
                                   QStringLiteral("ObjectDataDetail")};
    for (const QString& t : fixed)
        if (aTableName.compare(t, Qt::CaseInsensitive) == 0)
            return t;
    const QString prefix = QStringLiteral("ObjectDataUser_");
    if (aTableName.size() == prefix.size() + 4 && aTableName.startsWith(prefix, Qt::CaseInsensitive)) {
        bool ok = false;
        const int year = aTableName.mid(prefix.size()).toInt(&ok);
        if (ok && aTableName.mid(prefix.size()).at(0).isDigit())
            return TqorSchema::YearTableName(year);
    }
    return QString();
}

QString ElementTableName(const QString& aTableName)
{
    for (const QString& t : {QStringLiteral("DataUser"), QStringLiteral("DataDetail")})
        if (aTableName.compare(t, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

QStringList WideTablesOfPeriod(const QString& aTableName, const QDate& from, const QDate& to)
{
    const QString t = WideTableName(aTableName);
    if (t.isEmpty())
        throw EqorError(QStringLiteral("Tabulka naměřených dat \"%1\" není známa").arg(aTableName));
    if (!t.contains(QLatin1Char('_')))
        return {t};
    QStringList out;
    for (int y = from.year(); y <= to.year(); ++y) {
        const QString name = TqorSchema::YearTableName(y);
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

void CheckPeriod(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid() || from > to || WallClockMs(to) - WallClockMs(from) > 366 * kDayMs)
        throw EqorError(QString::fromUtf8(kInvalidPeriodText));
}

bool ParseWallClock(const char* s, qsizetype n, qint64& ms) { return ParseClock(s, n, ms); }

qint64 WallClockMs(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    return (dt.date().toJulianDay() - kJulian1970) * kDayMs + dt.time().msecsSinceStartOfDay();
}

QString WideStatement(const QString& table, int nValues)
{
    QString cols;
    for (int n = 0; n < nValues; ++n)
        cols += QStringLiteral(", round(value%1*10)/10 AS p%1, state%1 AS s%1").arg(n);
    return QStringLiteral("SELECT CAST(time_object AS VARCHAR(32)) AS time_datalogger, objectstate, savereason%1 "
                          "FROM %2 WHERE object_sn = :object_sn AND time_object >= :dtStart AND "
                          "time_object <= :dtStop ORDER BY time_object")
        .arg(cols, TqorSqlDialect::QuoteIdentifier(table));
}

std::unique_ptr<TqorObjectData> ReadWide(IqorModelDb* db, const RCustomerInfo& ci, const QString& object_sn,
                                         int nValues, const QDateTime& from, const QDateTime& to,
                                         const QString& aTableName, QString* lastSql)
{
    CheckPeriod(from, to);
    const QStringList tables = WideTablesOfPeriod(aTableName, from.date(), to.date());
    auto d = std::make_unique<TqorObjectData>();
    d->object_sn = object_sn;
    nValues = std::clamp(nValues, 0, 16);
    d->Values.resize(size_t(nValues));
    d->States.resize(size_t(nValues));
    QSqlDatabase sdb = ServerDb(db, ci);
    const bool yearly = tables.size() > 1 || WideTableName(aTableName).contains(QLatin1Char('_'));
    for (const QString& t : tables) {
        // A year without data has no table.
        if (yearly && !TqorSqlDialect::TableExists(sdb, t))
            continue;
        const QString sql = WideStatement(t, nValues);
        if (lastSql)
            *lastSql = sql;
        if (sqlite3* h = SqliteHandle(sdb)) {
            ReadWideSqlite(h, sql, object_sn, from, to, *d);
            d->Tables << t;
            continue;
        }
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q, sql,
                               {{QStringLiteral("object_sn"), object_sn},
                                {QStringLiteral("dtStart"), from},
                                {QStringLiteral("dtStop"), to}});
        ReadRows(q, *d, 3, false);
        d->Tables << t;
    }
    return d;
}

}  // namespace qor_object_data

using namespace qor_object_data;

// ---------------------------------------------------------------------------
std::unique_ptr<TqorObjectData> TqorObject::GetObjectData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                          const QString& aTableName, int sqlVer,
                                                          bool /*pRequestLive*/)
{
    const int nOE = ObjectElements.Count();
    if (sqlVer != 3) {
        // Every other form reads a wide table (form 4).
        auto d = ReadWide(FDBMain, ci, FieldStr(QStringLiteral("object_sn")), nOE, aFromDate, aToDate, aTableName,
                          &LastSqlStatement);
        d->object_id = Id();
        return d;
    }
    CheckPeriod(aFromDate, aToDate);
    const QString table = ElementTableName(aTableName);
    if (table.isEmpty())
        throw EqorError(QStringLiteral("Tabulka naměřených dat \"%1\" není známa").arg(aTableName));
    TqorParams p{{QStringLiteral("iCustomer_id"), ci.customer_id},
                 {QStringLiteral("dtStart"), aFromDate},
                 {QStringLiteral("dtStop"), aToDate},
                 {QStringLiteral("iObject_id"), Id()}};
    QString cols, joins;
    for (int i = 0; i < nOE; ++i) {
        cols += QStringLiteral(", p%1.value AS p%1, p%1.state AS s%1").arg(i);
        joins += QStringLiteral(" INNER JOIN %1 p%2 ON p%2.customer_id = :iCustomer_id AND p%2.time_id = t.time_id "
                                "AND p%2.element_id = :oe%2")
                     .arg(table)
                     .arg(i);
        p.Add(QStringLiteral("oe%1").arg(i), ObjectElements.GetItem(i)->Id());
    }
    const QString sql = QStringLiteral("SELECT t.time_id, CAST(t.time_object AS VARCHAR(32)) AS time_datalogger, "
                                       "t.objectstate, t.savereason%1 FROM DataUserObject t%2 WHERE t.customer_id = "
                                       ":iCustomer_id AND t.object_id = :iObject_id AND t.time_object >= :dtStart AND "
                                       "t.time_object <= :dtStop ORDER BY t.time_object")
                            .arg(cols, joins);
    LastSqlStatement = sql;
    auto d = std::make_unique<TqorObjectData>();
    d->object_sn = FieldStr(QStringLiteral("object_sn"));
    d->object_id = Id();
    d->Values.resize(size_t(nOE));
    d->States.resize(size_t(nOE));
    QSqlQuery q(ServerDb(FDBMain, ci));
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, p);
    ReadRows(q, *d, 4, true);
    d->Tables << table;
    return d;
}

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
        if (yearly && !TqorSqlDialect::TableExists(sdb, t))
            continue;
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
            row << QVariant(dv.typeId() == QMetaType::QDate ? dv.toDate()
                                                             : QDate::fromString(dv.toString().left(10), Qt::ISODate));
            for (int i = 0; i < 8; ++i) {
                row << QVariant(QString(25, QLatin1Char(' '))) << QVariant(QString(8, QLatin1Char(' ')));
                for (int k = 0; k < 3; ++k) {
                    const QVariant v = q.value(2 + i * 3 + k);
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
    TqorParams p{{QStringLiteral("object_sn"), FieldStr(QStringLiteral("object_sn"))},
                 {QStringLiteral("dtStart"), aFromDate},
                 {QStringLiteral("dtStop"), aToDate}};
    QStringList marks;
    for (int i = 0; i < IDVAr.size(); ++i) {
        marks << QStringLiteral(":idvar%1").arg(i);
        p.Add(QStringLiteral("idvar%1").arg(i), IDVAr.at(i));
    }
    // No variable asked for: the columns without rows.
    const QString in = marks.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("idvar IN (%1)").arg(marks.join(u','));
    const QString sql = QStringLiteral("SELECT * FROM objectdataservis WHERE object_sn = :object_sn AND dt >= :dtStart "
                                       "AND dt <= :dtStop AND %1 ORDER BY idvar, dt")
                            .arg(in);
    LastSqlStatement = sql;
    QSqlQuery q(ServerDb(FDBMain, ci));
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, p);
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    auto ds = std::make_unique<TqorDataSet>();
    ds->AssignData(data);
    return ds;
}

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
    const QString address = c ? c->GetAddressText(lat, lon) : QString();
    TqorObjectData one;
    one.TimeMs.push_back(ClockOf(dt));
    const QDateTime t = one.Time(0);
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
        ModelLog(QStringLiteral("GetObjectData: objekt s výrobním číslem \"%1\" neexistuje").arg(aObject_sn), ltState);
        auto d = std::make_unique<TqorObjectData>();
        d->object_sn = aObject_sn;
        return d;
    }
    return o->GetObjectData(aFromDate, aToDate, aTableName, 4);
}
