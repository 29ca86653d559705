/*
 * Opens the customers' databases and serves their tables from two cache levels. Connect must run
 * before PrepareMainThread, which has the cache thread object set up the level-1 tables, copies
 * them to level 2 and starts the thread. LoadData then hands changed level-1 rows over to the
 * level-2 datasets, and the in-memory SQL copy catches up only when a query names the table. Level
 * 2 is synced under FLockE, its rows are taken from level 1 under FLockRE as well, and E is locked
 * first. The OpenR and ExecR methods bypass the cache and go to the server session.
 */
#include "core/db/u_db_main.h"

#include "core/base/u_logging.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_transaction.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>
#include <vector>

namespace {

// The side files must go with the database: SQLite could try to apply a leftover -wal or -journal
// to a new file of the same name. The results are ignored, so a missing file is no error.
void RemoveSqliteFiles(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// QSqlQuery reports failure only by its return value. Throwing lets the level-2 sync abandon a
// table halfway and have its caller mark it for a rebuild.
void ExecOrThrow(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw EqorDatabaseError(q.lastError().text());
}

// Columns must agree in order as well as in name and type, because a reordered table is rebuilt
// too.
bool SameColumns(const QList<TqorFieldDef>& a, const QList<TqorFieldDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).Name != b.at(i).Name || a.at(i).DataType != b.at(i).DataType)
            return false;
    // Two empty lists count as different. A table that was never built, or was reset after an
    // error, has no fields in SqlRows and so always takes the rebuild path.
    return !a.isEmpty();
}

bool IdentifierChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Whether the (lower-case) SQL text names the (lower-case) table as a whole
// identifier, quoted or not: "x_object" is not named by "x_objectelement".
bool NamesTable(const QString& sql, const QString& table)
{
    // Moves on by one character after a rejected hit. In "from x_objectelement, x_object" the
    // first hit for x_object is followed by "e" and rejected; the second ends the text and counts.
    // A name inside a string literal counts too, which costs only a needless sync.
    for (qsizetype at = sql.indexOf(table); at >= 0; at = sql.indexOf(table, at + 1)) {
        const qsizetype end = at + table.size();
        if ((at == 0 || !IdentifierChar(sql.at(at - 1))) && (end == sql.size() || !IdentifierChar(sql.at(end))))
            return true;
    }
    return false;
}

}  // namespace

TdbMain::TdbMain(IConfigFile* pConfig, const RDatabaseAccount& account)
    : FConfig(pConfig), FAccount(account), FLevel2Connection(NewConnectionName(QStringLiteral("ee")))
{
    FStorage = FConfig ? FConfig->GetTempStorage() : QDir::tempPath() + QStringLiteral("/Tavrinix/");
    // Paths below are joined by plain concatenation, so the separator must be there.
    if (!FStorage.endsWith(u'/'))
        FStorage += u'/';
    QDir().mkpath(FStorage + QStringLiteral("RE"));
    QDir().mkpath(FStorage + QStringLiteral("EE"));
    FLevel1File = FStorage + QStringLiteral("RE/cache.sqlite");
    // Level 1 is rebuilt at every start.
    RemoveSqliteFiles(FLevel1File);
    // The in-memory database lives only as long as this connection stays open. The other methods
    // therefore fetch it with database(name, false), which does not open it: a reopened connection
    // would start with no tables.
    QSqlDatabase ee = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FLevel2Connection);
    // Level 2 lives in memory: it is rebuilt at every start and read only here.
    ee.setDatabaseName(QStringLiteral(":memory:"));
    ee.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    if (!ee.open()) {
        AppLog(QStringLiteral("Mezipaměť EE nelze otevřít: %1").arg(ee.lastError().text()), ltError);
        return;
    }
    QSqlQuery q(ee);
    q.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
    q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    q.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // A negative cache_size counts KiB, so this allows 65536 KiB, or 64 MiB.
    q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
}

TdbMain::~TdbMain()
{
    // Level 2 first, then the thread (its sessions and level 1), then the
    // main thread's sessions and the server connections.
    FcdsByName.clear();
    // FcdsByName holds plain pointers to datasets owned by Fcds, so it is emptied before them.
    Fcds.clear();
    {
        // The inner block ends the life of this handle before removeDatabase; Qt warns that the
        // connection is still in use while a copy of it exists.
        QSqlDatabase ee = QSqlDatabase::database(FLevel2Connection, false);
        ee.close();
    }
    QSqlDatabase::removeDatabase(FLevel2Connection);
    if (FMainThread)
        FMainThread->Terminate();
    FMainThread.reset();
    // Connections were built with pointers to servers in Frsc, and the thread was given Frsc
    // itself, so the servers go last.
    Fdbc.Clear();
    Frsc.Clear();
}

void TdbMain::Report(const QString& text)
{
    FConnectErrors << text;
    AppLog(text, ltError);
    if (GuiInfo)
        GuiInfo->AddMessage(text);
}

// Returns true only if no customer's database was left unopened; without a configuration or
// customers that is true as well. One failure does not stop the loop, so the remaining customers
// still get their sessions.
bool TdbMain::Connect()
{
    FConnectErrors.clear();
    bool result = true;
    const int n = FConfig ? FConfig->GetCustomersCount() : 0;
    for (int i = 0; i < n; ++i) {
        const RCustomerInfo ci = FConfig->GetCustomerInfo(i);
        TRemoteServerConnection* server = Frsc.GetRemoteServerConnection(ci.server_name_unf);
        if (!server) {
            auto s = std::make_unique<TRemoteServerConnection>(ci);
            QString error;
            if (s->OpenTransport(&error, FTimeouts.ProbeMs)) {
                s->FConnected = true;
            } else {
                Report(QStringLiteral("Server: ") + ci.server_name_cfg + QStringLiteral(" není dostupný"));
                AppLog(QStringLiteral("Server %1:%2: %3").arg(ci.server_name_cfg).arg(ci.server_port).arg(error), ltError);
                s->FConnected = false;
            }
            // An unreachable server is added too, with FConnected false. If three customers share
            // it, the first one pays for the probe and the other two are skipped at once.
            server = Frsc.Add(std::move(s));
        }
        // Customers may share a database: the first opens it and the rest use the same session.
        if (Fdbc.GetDatabase(ci.DatabaseKey()))
            continue;
        if (!server->FConnected) {
            result = false;
            continue;
        }
        auto conn = std::make_unique<TDataBaseConnection>(ci, server, NewConnectionName(QStringLiteral("main")));
        conn->SetTimeouts(FTimeouts);
        QString error;
        // A connection that fails to open is not added to Fdbc and is destroyed here, so a later
        // Connect tries that database again.
        if (!conn->Open(FAccount, &error, true, FTimeouts.StatementMs)) {
            Report(error);
            result = false;
            continue;
        }
        Fdbc.Add(std::move(conn));
    }
    return result;
}

void TdbMain::PrepareMainThread()
{
    FMainThread = std::make_unique<TdbThread>(FConfig, &Frsc, FAccount, FLevel1File, FLockRE);
    FMainThread->SetTimeouts(FTimeouts);
    FMainThread->OnBeforeTable = OnBeforeCacheTable;
    FMainThread->CreateCachedDataSet(GuiInfo);
    // Reads the thread's level-1 tables, so it comes after CreateCachedDataSet. Start is last, so
    // that timeouts, the hook and level 2 are in place before it.
    CreateLevel2Cache();
    FMainThread->SetRemoteServerAvailable(true);
    FMainThread->Start();
}

void TdbMain::CreateLevel2Table(TClinetCachedDataSet& item)
{
    // Only the names of the level-1 table are read here; they never change.
    const TqorLevel1Table& t = *item.Level1;
    QSqlDatabase ee = QSqlDatabase::database(FLevel2Connection, false);
    QSqlQuery q(ee);
    // The table is addressed as main.name throughout, since SQLite resolves an unqualified name to
    // a temporary table first.
    const QString name = TqorSqlDialect::QuoteIdentifier(t.CacheName);
    ExecOrThrow(q, QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(name));
    // The columns of the snapshot copied under RE: t.Data belongs to the
    // cache thread, which replaces it under RE while this runs under E only.
    ExecOrThrow(q, TqorCacheStore::CreateTableSql(t.CacheName, item.Snapshot.Fields)
                       .replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE main.")));
    // The server's keys and indexes serve the queries on the cache as well.
    TDataBaseConnection* conn = Fdbc.GetDatabase(t.DatabaseIdentification);
    // Without a connection the keys are unknown; the table still works, only without indexes.
    if (!conn)
        return;
    QList<QStringList> indexes;
    // Failing to read the keys costs only speed, so it is logged and the sync goes on. Errors from
    // CREATE INDEX below are outside this block and reach the caller.
    try {
        const QStringList pk = TqorSqlDialect::PrimaryKeyColumns(conn->Database(), t.OriginalTableName);
        if (!pk.isEmpty())
            indexes << pk;
        for (const auto& ix : TqorSqlDialect::Indexes(conn->Database(), t.OriginalTableName))
            indexes << ix.Columns;
    } catch (const EqorDatabaseError& e) {
        AppLog(QStringLiteral("Indexy tabulky %1: %2").arg(t.CacheName, e.Message()), ltError);
    }
    int n = 0;
    for (const QStringList& cols : std::as_const(indexes)) {
        QString list;
        for (const QString& c : cols)
            list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + TqorSqlDialect::QuoteIdentifier(c);
        // Numbered by position, the primary key first if there is one: key (id) and index (a, b)
        // on table T give T_ix0 and T_ix1. The DROP TABLE above removed the old indexes, so the
        // names are free again.
        const QString index = TqorSqlDialect::QuoteIdentifier(QStringLiteral("%1_ix%2").arg(t.CacheName).arg(n++));
        // SQLite takes the schema on the index name, not after ON. The index is a plain one even
        // for the primary key, so it does not reject duplicate rows.
        ExecOrThrow(q, QStringLiteral("CREATE INDEX main.%1 ON %2 (%3)").arg(index, name, list));
    }
}

// SqlRows records what the SQL table holds and Snapshot what it should hold; SyncRows gets both to
// bring the table from one to the other.
void TdbMain::SyncLevel2Sql(TClinetCachedDataSet& item)
{
    // The caller holds E and the level-2 transaction.
    QSqlDatabase ee = QSqlDatabase::database(FLevel2Connection, false);
    if (!SameColumns(item.SqlRows.Fields, item.Snapshot.Fields)) {
        // A new table, or the server table changed its columns: start afresh.
        item.SqlRows = TqorTableData();
        CreateLevel2Table(item);
        // Set only after the table exists. If its creation throws, SqlRows stays without fields
        // and the next attempt builds the table again.
        item.SqlRows.Fields = item.Snapshot.Fields;
    }
    TqorCacheStore::SyncRows(ee, QStringLiteral("main.") + TqorSqlDialect::QuoteIdentifier(item.Level1->CacheName),
                             item.SqlRows, item.Snapshot);
    // Recorded before the commit, so a failed commit must take it back; CommitLevel2 does that.
    item.SqlRows = item.Snapshot;
    item.SqlStale = false;
}

// Brings stale tables up to date before a query: those named in the SQL text, or all stale ones
// when sql is null.
void TdbMain::SyncLevel2Sql(const QString* sql)
{
    std::lock_guard lockE(FLockE);
    const QString lower = sql ? sql->toLower() : QString();
    QSqlDatabase ee = QSqlDatabase::database(FLevel2Connection, false);
    // Begun at the first table that needs work, so a query on current tables costs no transaction.
    std::optional<TqorTransaction> tr;
    std::vector<TClinetCachedDataSet*> synced;
    for (auto& item : Fcds) {
        if (!item->SqlStale || (sql && !NamesTable(lower, item->Level1->CacheName.toLower())))
            continue;
        // Caught for each table on its own: one that fails does not keep the others from being
        // synced.
        try {
            if (!tr)
                tr.emplace(ee, QStringLiteral("Mezipaměť SQL"));
            SyncLevel2Sql(*item);
            synced.push_back(item.get());
        } catch (const EqorDatabaseError& e) {
            AppLog(QStringLiteral("EXCEPTION: #741C ") + e.Message() + QStringLiteral("  TN:") + item->Level1->CacheName);
            // Retried by the next query: what the table holds is unknown now.
            item->SqlRows = TqorTableData();
            item->SqlStale = true;
        }
    }
    if (tr)
        CommitLevel2(*tr, synced);
}

// Takes only the tables whose sync succeeded, because the callers have already reset those that
// failed. Does not throw on a failed commit: the cleared SqlRows force a full rebuild.
void TdbMain::CommitLevel2(TqorTransaction& tr, const std::vector<TClinetCachedDataSet*>& synced)
{
    try {
        tr.Commit();
    } catch (const EqorDatabaseError& e) {
        AppLog(QStringLiteral("EXCEPTION: #741C ") + e.Message(), ltError);
        // Nothing of the sync is stored: the tables are rebuilt by the next query.
        for (TClinetCachedDataSet* item : synced) {
            item->SqlRows = TqorTableData();
            item->SqlStale = true;
        }
    }
}

void TdbMain::CreateLevel2Cache()
{
    QSqlDatabase ee = QSqlDatabase::database(FLevel2Connection, false);
    // E before RE, as in LoadData; taking them in opposite orders on two threads could deadlock.
    std::lock_guard lockE(FLockE);
    std::lock_guard lockRE(FLockRE);
    TqorTransaction tr(ee, QStringLiteral("Mezipaměť SQL"));
    std::vector<TClinetCachedDataSet*> synced;
    for (TqorLevel1Table* t : FMainThread->Level1Tables()) {
        auto item = std::make_unique<TClinetCachedDataSet>();
        item->FDatabaseName = t->DatabaseIdentification;
        item->FTableName = t->OriginalTableName;
        item->Level1 = t;
        item->nxCDSRE = std::make_unique<TjsnxCachedDataSet>();
        item->nxCDSRE->SetCacheName(t->CacheName);
        item->nxCDSRE->SetOriginalTableName(t->OriginalTableName);
        if (TDataBaseConnection* conn = Fdbc.GetDatabase(t->DatabaseIdentification)) {
            auto remote = std::make_unique<TqorDataSet>();
            remote->SetConnectionName(conn->ConnectionName());
            remote->SetTableName(t->OriginalTableName);
            item->nxCDSRE->SetRemoteDataSet(std::move(remote));
        }
        item->Snapshot = t->Data;
        item->nxCDSRE->AssignData(item->Snapshot);
        // Copied under the same RE lock as the rows, so the number belongs to exactly this
        // snapshot and LoadData skips the table until it changes.
        item->CopiedVersion = t->Version;
        // The SQL copy is built at once, so the start pays for it, not the first query.
        try {
            SyncLevel2Sql(*item);
            synced.push_back(item.get());
        } catch (const EqorDatabaseError& e) {
            AppLog(QStringLiteral("EXCEPTION: #741C ") + e.Message() + QStringLiteral("  TN:") + t->CacheName);
            item->SqlRows = TqorTableData();
            item->SqlStale = true;
        }
        // The plain pointer stays valid when item is moved into Fcds, as the dataset itself does
        // not move.
        FcdsByName.insert(t->CacheName.toLower(), item->nxCDSRE.get());
        Fcds.push_back(std::move(item));
    }
    CommitLevel2(tr, synced);
}

void TdbMain::LoadData()
{
    if (PauseLoad) {
        AppLog(QStringLiteral("TdbMain.LoadData - paused"));
        return;
    }
    if (!FMainThread)
        return;
    if (FMainThread->UpdateInProgress()) {
        AppLog(QStringLiteral("MainThread.UpdateInProgress = 1"));
        return;
    }
    AppLog(QStringLiteral("TdbMain.LoadData - start"));
    {
        std::lock_guard lockE(FLockE);
        // The thread replaces a level-1 table only under RE: hold it for the
        // whole hand-over, so level 2 is one consistent picture of level 1.
        // The datasets and snapshots share the level-1 rows; the SQL copy
        // follows when SQL next runs on the table (SyncLevel2Sql).
        std::lock_guard lockRE(FLockRE);
        for (auto& item : Fcds) {
            TqorLevel1Table& t = *item->Level1;
            try {
                if (!t.Active) {
                    AppLog(QStringLiteral("ERR: #745A ") + t.CacheName + QStringLiteral(" active = .F. try REOPEN"));
                    // Closing keeps the rows; reopening makes them current again.
                    t.Active = true;
                    AppLog(QStringLiteral("OK: #745A OK"));
                }
                // If version 7 was copied and the table still has 7, nothing is done; at 8 the
                // rows are taken over. CopiedVersion changes only after AssignData, so a table
                // that throws there is tried again by the next LoadData.
                if (t.Version != item->CopiedVersion) {
                    item->Snapshot = t.Data;
                    item->nxCDSRE->AssignData(item->Snapshot);
                    item->CopiedVersion = t.Version;
                    item->SqlStale = true;
                }
            } catch (const std::exception& e) {
                AppLog(QStringLiteral("EXCEPTION: #741C ") + QString::fromUtf8(e.what()) + QStringLiteral("  TN:") + t.CacheName);
            }
        }
    }
    // Both locks are released by now, so a thread woken here does not run into an RE lock still
    // held by this call.
    FMainThread->Signal();
    AppLog(QStringLiteral("TdbMain.LoadData - end"));
}

void TdbMain::CloseTables()
{
    for (auto& item : Fcds)
        if (TqorDataSet* remote = item->nxCDSRE->RemoteDataSet())
            remote->Close();
}

TDataBaseConnection* TdbMain::GetDBConnection(const RCustomerInfo& ci) const
{
    return Fdbc.GetDatabase(ci.DatabaseKey());
}

TDataBaseConnection* TdbMain::GetDDB(const RCustomerInfo& ci) const { return GetDBConnection(ci); }

TDataBaseConnection* TdbMain::GetDDB(const QString& pDBIdentification) const
{
    return Fdbc.GetDatabase(pDBIdentification);
}

TjsnxCachedDataSet* TdbMain::GetEDS(const RCustomerInfo& ci, const QString& sTableName) const
{
    // The key must match the lower-cased CacheName, so this lookup relies on cache names of the
    // form database key, underscore, table name. An unknown table gives null; the dataset found
    // stays owned by Fcds.
    return FcdsByName.value((ci.DatabaseKey() + u'_' + sTableName).toLower(), nullptr);
}

// A null result means that the database is not connected; a failed reopen or query throws instead.
std::unique_ptr<TqorDataSet> TdbMain::OpenRSql(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam,
                                               bool pRequestLive)
{
    Q_UNUSED(pRequestLive);
    TDataBaseConnection* conn = GetDBConnection(ci);
    if (!conn)
        return nullptr;
    // The one reopen of this call; the dataset then finds the session fresh.
    if (!conn->EnsureFresh())
        throw EqorDatabaseError(QStringLiteral("Dotaz nevratil vysledek ! ") + conn->LastError());
    auto ds = std::make_unique<TqorDataSet>();
    ds->SetConnectionName(conn->ConnectionName());
    ds->SetSql(sSql);
    if (pParam)
        ds->SetParams(*pParam);
    // An EqorError from Open leaves as EqorDatabaseError with the same prefix as a failed reopen,
    // so the caller has one type to handle.
    try {
        ds->Open();
    } catch (const EqorError& e) {
        throw EqorDatabaseError(QStringLiteral("Dotaz nevratil vysledek ! ") + e.Message());
    }
    return ds;
}

// Returns -1 when the database is not connected, but Qt also gives -1 when it cannot tell the
// number of rows. An UPDATE that matches nothing gives 0.
int TdbMain::ExecRSQL(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam)
{
    TDataBaseConnection* conn = GetDBConnection(ci);
    if (!conn)
        return -1;
    if (!conn->EnsureFresh())
        throw EqorDatabaseError(conn->LastError());
    // Declared before q and so destroyed after it: the deadline still covers the release of the
    // prepared statement in q's destructor. Its time starts here, so the execution counts towards
    // it too.
    const TqorStatementDeadline cleanup(conn->Database(), false);
    QSqlQuery q(conn->Database());
    TqorDataSet::ExecQuery(q, sSql, pParam ? *pParam : TqorParams());
    return q.numRowsAffected();
}

std::unique_ptr<TqorDataSet> TdbMain::OpenRTable(const RCustomerInfo& ci, const QString& tableName)
{
    TDataBaseConnection* conn = GetDBConnection(ci);
    if (!conn)
        return nullptr;
    if (!conn->EnsureFresh())
        throw EqorDatabaseError(conn->LastError());
    auto ds = std::make_unique<TqorDataSet>();
    ds->SetConnectionName(conn->ConnectionName());
    ds->SetTableName(tableName);
    // Errors from Open pass through unchanged here, without the prefix OpenRSql adds.
    ds->Open();
    return ds;
}

std::unique_ptr<TqorDataSet> TdbMain::OpenESql(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam)
{
    Q_UNUSED(ci);
    // Held over both the sync and Open, so LoadData cannot swap the snapshots between them.
    std::lock_guard lock(FLockE);
    SyncLevel2Sql(&sSql);
    auto ds = std::make_unique<TqorDataSet>();
    ds->SetConnectionName(FLevel2Connection);
    ds->SetSql(sSql);
    if (pParam)
        ds->SetParams(*pParam);
    ds->Open();
    return ds;
}

// The variant of OpenESql that does not pass on an EqorError: it is logged and the caller gets
// null. The empty customer info is enough, as OpenESql does not use it.
std::unique_ptr<TqorDataSet> TdbMain::GetEQuery(const QString& sSql, const TqorParams* pParam)
{
    try {
        return OpenESql(RCustomerInfo(), sSql, pParam);
    } catch (const EqorError& e) {
        AppLog(QStringLiteral(" %1 | %2 | %3 ").arg(QStringLiteral("EqorDatabaseError"), e.Message(), QString()));
        return nullptr;
    }
}

void TdbMain::qor_client_live(const RCustomerInfo& ci)
{
    TDataBaseConnection* conn = GetDBConnection(ci);
    if (!conn)
        throw EqorDatabaseError(QStringLiteral("Databáze %1 není připojena").arg(ci.DatabaseKey()));
    const TqorParams params{{QStringLiteral("customer_id"), ci.customer_id}, {QStringLiteral("client_id"), ci.client_id}};
    // In the UPDATE, COALESCE lets a counter that is still NULL start at 0 + 1 = 1; adding to NULL
    // would leave it NULL.
    const QString sql = conn->Engine() == TqorSqlEngine::sePostgreSQL
                            ? QStringLiteral("SELECT qor_client_live(:customer_id, :client_id)")
                            : QStringLiteral("UPDATE Client SET live_counter = COALESCE(live_counter, 0) + 1 "
                                             "WHERE customer_id = :customer_id AND client_id = :client_id");
    // If the cache thread takes the statement, the work here is done. Otherwise, also before
    // PrepareMainThread, it runs on the calling thread, which then waits for the server and gets
    // its errors.
    if (FMainThread && FMainThread->PostStatement(ci, QStringLiteral("qor_client_live"), sql, params))
        return;
    ExecRSQL(ci, sql, &params);
}
