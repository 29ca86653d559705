#include "core/db/u_db_transaction.h"

#include "core/base/u_logging.h"
#include "core/db/u_sql_dialect.h"

#include <QSqlError>

TqorTransaction::TqorTransaction(QSqlDatabase db, QString what) : FDb(std::move(db)), FWhat(std::move(what))
{
    if (!FDb.transaction())
        throw EqorDatabaseError(Failure(QString::fromUtf8("Transakci nelze zahájit"), FDb.lastError().text()));
    FOpen = true;
}

TqorTransaction::~TqorTransaction()
{
    Rollback();
}

void TqorTransaction::Commit()
{
    if (!FOpen)
        throw EqorDatabaseError(Failure(QStringLiteral("Transakce není otevřena"), QString()));
    if (FDb.commit()) {
        FOpen = false;
        return;
    }
    const QString detail = FDb.lastError().text();
    // SQLite keeps the transaction open after a refused COMMIT (a busy file,
    // a deferred constraint): nothing of it may stay behind on this
    // connection. PostgreSQL has ended it already.
    if (TqorSqlDialect::EngineOf(FDb) == TqorSqlEngine::sePostgreSQL)
        FOpen = false;
    else
        Rollback();
    throw EqorDatabaseError(Failure(QStringLiteral("Transakci nelze potvrdit"), detail));
}

void TqorTransaction::Rollback()
{
    if (!FOpen)
        return;
    FOpen = false;
    if (!FDb.rollback())
        AppLog(Failure(QStringLiteral("Transakci nelze vrátit"), FDb.lastError().text()), ltError);
}

QString TqorTransaction::Failure(const QString& step, const QString& detail) const
{
    QString text = FWhat.isEmpty() ? step : FWhat + QStringLiteral(": ") + step;
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral(" (") + detail.trimmed() + u')';
    return text;
}
