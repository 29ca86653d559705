#include "core/model/u_qor_model_dbmain.h"

#include "core/db/u_db_cache.h"
#include "core/db/u_db_connection.h"
#include "core/db/u_db_main.h"

TqorDataSet* TqorModelDbMain::GetEDS(const RCustomerInfo& ci, const QString& sTableName)
{
    return FDb ? FDb->GetEDS(ci, sTableName) : nullptr;
}

TqorDataSet* TqorModelDbMain::GetRemoteTable(const RCustomerInfo& ci, const QString& sTableName)
{
    TjsnxCachedDataSet* eds = FDb ? FDb->GetEDS(ci, sTableName) : nullptr;
    return eds ? eds->RemoteDataSet() : nullptr;
}

QString TqorModelDbMain::ServerConnectionName(const RCustomerInfo& ci)
{
    TDataBaseConnection* c = FDb ? FDb->GetDDB(ci) : nullptr;
    if (!c)
        return QString();
    // A lost session reopens here when its server answers again; while it
    // does not, the statement is refused without waiting.
    c->EnsureFresh();
    return c->ConnectionName();
}

void TqorModelDbMain::qor_client_live(const RCustomerInfo& ci)
{
    if (!FDb)
        throw EqorDatabaseError(QStringLiteral("Databázová vrstva není vytvořena"));
    FDb->qor_client_live(ci);
}

// The layer's brackets are recursive locks, so nested model loads are fine.
void TqorModelDbMain::Lock_E() { if (FDb) FDb->Lock_E(); }
void TqorModelDbMain::UnLock_E() { if (FDb) FDb->UnLock_E(); }
void TqorModelDbMain::Lock_RE() { if (FDb) FDb->Lock_RE(); }
void TqorModelDbMain::UnLock_RE() { if (FDb) FDb->UnLock_RE(); }
