#pragma once
// TdbMain: the database layer. Connects every configured customer database,
// owns both cache levels and the cache thread, and runs SQL on the server
// (OpenRSql, ExecRSQL) and on the level-2 cache (OpenESql, GetEQuery).
//
// Start, as the application object runs it:
//   auto db = std::make_unique<TdbMain>(&config, RDatabaseAccount::FromConfigFile(config.FileName()));
//   db->SetGuiInfo(&splash);
//   if (db->Connect()) { db->PrepareMainThread(); ... ; db->SetGuiInfo(nullptr); }
// The main refresh calls LoadData() every 15 s; shutdown frees the object.
//
// Everything here runs on the main thread, except Lock_RE/UnLock_RE, which
// reader threads may take as well.

#include "core/base/u_interface.h"
#include "core/db/u_db_cache.h"
#include "core/db/u_db_connection.h"
#include "core/db/u_db_thread.h"
#include "core/db/u_db_transaction.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TdbMain {
public:
    // Opens the level-2 cache database (in memory) and prepares level 1 in
    // the storage folder's "RE/"; empty server and database lists. The
    // config outlives this object.
    explicit TdbMain(IConfigFile* pConfig, const RDatabaseAccount& account = RDatabaseAccount());
    ~TdbMain();
    TdbMain(const TdbMain&) = delete;
    TdbMain& operator=(const TdbMain&) = delete;

    // How long the layer waits for servers; set before Connect (tests
    // shorten them).
    void SetTimeouts(const RDatabaseTimeouts& t) { FTimeouts = t; }
    const RDatabaseTimeouts& Timeouts() const { return FTimeouts; }

    // Progress and error rows of the start; null outside the start.
    void SetGuiInfo(IGuiInfo* gui) { GuiInfo = gui; }
    IGuiInfo* GetGuiInfo() const { return GuiInfo; }

    // Connects every configured database; true when every one is open and
    // holds the schema. Unreachable servers and databases that cannot be
    // opened are reported through GuiInfo and the log.
    bool Connect();
    // Builds level 1 (one progress row per table), then level 2, marks the
    // servers available and starts the cache thread.
    void PrepareMainThread();
    // Hands every changed level-1 table to level 2 (the rows are shared, not
    // copied; the SQL copy follows on the next SQL that names the table) and
    // signals the thread; never throws.
    void LoadData();
    // Closes the server table of every level-2 table.
    void CloseTables();

    TDataBaseConnection* GetDBConnection(const RCustomerInfo& ci) const;
    // The remote database of the entry (main-thread session), or null.
    TDataBaseConnection* GetDDB(const RCustomerInfo& ci) const;
    TDataBaseConnection* GetDDB(const QString& pDBIdentification) const;
    // The level-2 table identification + "_" + sTableName (ignoring case), or null.
    TjsnxCachedDataSet* GetEDS(const RCustomerInfo& ci, const QString& sTableName) const;

    // A new open query on the entry's remote database; null when the
    // database is unknown. A failing statement, or a session that cannot be
    // made usable (reopened at most once), throws
    // "Dotaz nevratil vysledek ! " + reason. pRequestLive is accepted for
    // the callers' sake; a query that must write names its table with
    // TqorDataSet::SetUpdateTable.
    std::unique_ptr<TqorDataSet> OpenRSql(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam = nullptr,
                                          bool pRequestLive = false);
    // Rows affected; -1 when the database is unknown; a failing statement or
    // an unusable session throws the database error.
    int ExecRSQL(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam = nullptr);
    // A new server table dataset (opened: columns only, rows on demand), or
    // null when the database is unknown. The name comes from code, never input.
    std::unique_ptr<TqorDataSet> OpenRTable(const RCustomerInfo& ci, const QString& tableName);
    // A new open query on the level-2 cache; throws on failure. The tables
    // the statement names are first brought up to the last LoadData.
    std::unique_ptr<TqorDataSet> OpenESql(const RCustomerInfo& ci, const QString& sSql, const TqorParams* pParam = nullptr);
    // A new open query on the level-2 cache, or null after one log line.
    std::unique_ptr<TqorDataSet> GetEQuery(const QString& sSql, const TqorParams* pParam = nullptr);

    // The workstation's liveness report (the stored procedure
    // qor_client_live on PostgreSQL, the same update on the embedded engine).
    // Once the cache thread runs it sends the report, so the main refresh
    // never waits for the server; its failures go to the state log.
    void qor_client_live(const RCustomerInfo& ci);

    // RE guards level 1 against the cache thread replacing a table; E guards
    // level 2. Both nest. The RAII forms release on exceptions.
    void Lock_RE() { FLockRE.lock(); }
    void UnLock_RE() { FLockRE.unlock(); }
    void Lock_E() { FLockE.lock(); }
    void UnLock_E() { FLockE.unlock(); }
    std::unique_lock<std::recursive_mutex> LockGuard_RE() { return std::unique_lock(FLockRE); }
    std::unique_lock<std::recursive_mutex> LockGuard_E() { return std::unique_lock(FLockE); }

    bool PauseLoad = false;
    // Handed to the cache thread when it is created (tests: runs in the
    // thread before each table's refresh).
    std::function<void(const TqorLevel1Table&)> OnBeforeCacheTable;
    TdbThread* MainThread() const { return FMainThread.get(); }
    // The cache thread's server flag (true before the thread exists).
    bool RemoteServerAvailable() const { return !FMainThread || FMainThread->RemoteServerAvailable(); }

    TRemoteServerConnections& rsc() { return Frsc; }
    TDataBaseConnections& dbc() { return Fdbc; }
    const TClinetCachedDataSets& Level2() const { return Fcds; }
    // The Qt connection name of the level-2 cache (main thread); brings the
    // SQL copy of every table up to the last LoadData first.
    const QString& Level2ConnectionName()
    {
        SyncLevel2Sql(nullptr);
        return FLevel2Connection;
    }
    // Connection errors of the last Connect (for messages and tests).
    const QStringList& ConnectErrors() const { return FConnectErrors; }

private:
    void CreateLevel2Cache();
    void Report(const QString& text);
    void CreateLevel2Table(TClinetCachedDataSet& item);
    // Brings the SQL copy of the tables the statement names (all when null)
    // up to their snapshots; errors are logged.
    void SyncLevel2Sql(const QString* sql);
    void SyncLevel2Sql(TClinetCachedDataSet& item);
    // Commits a level-2 sync; when the commit fails the synced tables are
    // marked stale again (with no known content), so the next query rebuilds them.
    void CommitLevel2(TqorTransaction& tr, const std::vector<TClinetCachedDataSet*>& synced);

    IConfigFile* FConfig;
    RDatabaseAccount FAccount;
    RDatabaseTimeouts FTimeouts;
    IGuiInfo* GuiInfo = nullptr;
    QString FStorage;
    QString FLevel1File;
    QString FLevel2Connection;

    TRemoteServerConnections Frsc;
    TDataBaseConnections Fdbc;
    TClinetCachedDataSets Fcds;
    QHash<QString, TjsnxCachedDataSet*> FcdsByName;  // lower-case cache name
    std::unique_ptr<TdbThread> FMainThread;
    QStringList FConnectErrors;

    std::recursive_mutex FLockRE;
    std::recursive_mutex FLockE;
};
