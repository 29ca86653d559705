#include "core/db/u_db_procedures.h"

#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"

#include <QSqlQuery>

namespace {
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
    TqorDataSet::ExecQuery(q, QStringLiteral("UPDATE ObjectOnline SET dt_gps = :dg WHERE object_sn = :sn"),
                           TqorParams{{QStringLiteral("dg"), TimeOrNull(dtGps)}, {QStringLiteral("sn"), object_sn}});
}
