/*
 * Runs two server procedures over a connection the caller passes in, choosing the form by its
 * engine. PostgreSQL gets a SELECT of the function with its arguments cast to fixed types; on
 * another engine the first call falls back to a plain UPDATE, while the second throws before it
 * creates a query.
 */
#include "core/db/u_db_procedures.h"

#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"

#include <QSqlQuery>

namespace {
// An invalid time becomes a null that still carries the QDateTime type, so the bound parameter is
// a typed NULL and not an empty value.
QVariant TimeOrNull(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(QMetaType(QMetaType::QDateTime)); }
}  // namespace

void qors_p_objectonline_dt(QSqlDatabase db, int mode, const QString& object_sn, const QDateTime& dtDatalogger,
                            const QDateTime& dtGps)
{
    QSqlQuery q(db);
    if (TqorSqlDialect::EngineOf(db) == TqorSqlEngine::sePostgreSQL) {
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT qors_p_objectonline_dt(CAST(:m AS INTEGER), CAST(:sn AS VARCHAR), "
                                              "CAST(:dd AS TIMESTAMP), CAST(:dg AS TIMESTAMP))"),
                               TqorParams{{QStringLiteral("m"), mode},
                                          {QStringLiteral("sn"), object_sn},
                                          {QStringLiteral("dd"), TimeOrNull(dtDatalogger)},
                                          {QStringLiteral("dg"), TimeOrNull(dtGps)}});
        return;
    }
    if (mode != 1)
        return;
    // An object_sn without a row changes nothing, because the UPDATE does not insert. An invalid
    // dtGps overwrites the stored time with NULL.
    TqorDataSet::ExecQuery(q, QStringLiteral("UPDATE ObjectOnline SET dt_gps = :dg WHERE object_sn = :sn"),
                           TqorParams{{QStringLiteral("dg"), TimeOrNull(dtGps)}, {QStringLiteral("sn"), object_sn}});
}

void qorc_cust_call_update(QSqlDatabase db, int customer_id, const QString& object_sn, int element_id,
                           int element_order_number, int mode, const QString& value)
{
    if (TqorSqlDialect::EngineOf(db) != TqorSqlEngine::sePostgreSQL)
        throw EqorDatabaseError(QString::fromUtf8("Procedura qorc_cust_call_update není v této databázi k dispozici"));
    QSqlQuery q(db);
    // The offset travels as text and the server casts it to NUMERIC, so "0.10" arrives as exactly
    // 0.10 with no binary rounding. Text that is not a number fails in the cast.
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT qorc_cust_call_update(CAST(:c AS INTEGER), CAST(:sn AS VARCHAR), "
                                          "CAST(:e AS INTEGER), CAST(:o AS INTEGER), CAST(:m AS INTEGER), "
                                          "CAST(:v AS NUMERIC))"),
                           TqorParams{{QStringLiteral("c"), customer_id},
                                      {QStringLiteral("sn"), object_sn},
                                      {QStringLiteral("e"), element_id},
                                      {QStringLiteral("o"), element_order_number},
                                      {QStringLiteral("m"), mode},
                                      {QStringLiteral("v"), value}});
}
