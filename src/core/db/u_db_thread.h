#pragma once
// TdbThread: the cache thread. It owns level 1 and its own database
// sessions (opened in the thread, since a Qt SQL connection belongs to the
// thread that opened it), builds level 1 while the main thread shows the
// progress, and then refreshes every cached table of every database in
// turn, every 60 s or sooner when signalled.

#include "core/base/u_interface.h"
#include "core/db/u_db_cache.h"
#include "core/db/u_db_connection.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TdbThread {
public:
    // The thread is created suspended: nothing runs before CreateCachedDataSet.
    TdbThread(IConfigFile* config, TRemoteServerConnections* rsc, const RDatabaseAccount& account,
              const QString& level1File, std::recursive_mutex& lockRE);
    ~TdbThread();
    TdbThread(const TdbThread&) = delete;
    TdbThread& operator=(const TdbThread&) = delete;

    // How long the thread's sessions wait for a server; set before
    // CreateCachedDataSet.
    void SetTimeouts(const RDatabaseTimeouts& t) { FTimeouts = t; }
    // Builds level 1 on the thread and waits for it, reporting one row per
    // cached table through gui (when set) and keeping the user interface alive.
    void CreateCachedDataSet(IGuiInfo* gui);
    // Starts the refresh passes.
    void Start();
    void Signal();
    // Marks the thread terminated, cuts a statement it waits for, signals it
    // and waits for it to end.
    void Terminate();
    // Runs a statement on the thread's session of the entry's database
    // between two tables (or at once while the thread waits), so that the
    // caller never waits for the server. A statement with the same key
    // still waiting is not queued twice. Failures are logged as
    // "Exception call " + key + reason. False when the thread does not run.
    bool PostStatement(const RCustomerInfo& ci, const QString& key, const QString& sql, const TqorParams& params);

    bool RemoteServerAvailable() const { return FRemoteServerAvailable.load(); }
    void SetRemoteServerAvailable(bool v) { FRemoteServerAvailable.store(v); }
    bool PauseThread() const { return FPauseThread.load(); }
    void SetPauseThread(bool v) { FPauseThread.store(v); }
    bool UpdateInProgress() const { return FUpdateInProgress.load(); }
    // Completed refresh passes (diagnostics and tests).
    quint64 PassCount() const { return FPassCount.load(); }

    // Level-1 tables in build order (database by database). The list is
    // fixed once CreateCachedDataSet returned; the tables' guarded fields
    // are read under the RE lock.
    std::vector<TqorLevel1Table*> Level1Tables() const;
    const QString& Level1File() const { return FLevel1File; }

    // Runs in the thread before each table's refresh; set before CreateCachedDataSet.
    std::function<void(const TqorLevel1Table&)> OnBeforeTable;

private:
    struct TThreadConnection {
        RCustomerInfo ci;
        std::unique_ptr<TDataBaseConnection> db;
        std::vector<std::unique_ptr<TqorLevel1Table>> cds;
    };
    struct TProgress {
        bool IsResult;
        QString Text;
    };
    struct TJob {
        QString DatabaseKey;
        QString Key;
        QString Sql;
        TqorParams Params;
    };

    void ThreadMain();
    void Build();
    void Execute();
    void ClosePaused();
    void BuildTablesOf(TThreadConnection& c, bool report);
    void ExecuteOneDataSet(TThreadConnection& c, TqorLevel1Table& t);
    TqorTableData FetchSource(TThreadConnection& c, const TqorLevel1Table& t);
    void Publish(TqorLevel1Table& t, TqorTableData&& data);
    bool Reconnect(TThreadConnection& c);
    void Progress(bool isResult, const QString& text);
    bool Sleep(int ms);  // false when terminated meanwhile
    void WaitForEvent(int ms);
    void RunJobs();
    void RunJob(const TJob& job);

    IConfigFile* FConfig;
    TRemoteServerConnections* Frsc;  // not owned
    RDatabaseAccount FAccount;
    RDatabaseTimeouts FTimeouts;
    QString FLevel1File;
    QString FLevel1Connection;
    std::recursive_mutex& FLockRE;

    std::vector<std::unique_ptr<TThreadConnection>> tdbc;

    std::atomic<bool> FRemoteServerAvailable{true};
    std::atomic<bool> FPauseThread{false};
    std::atomic<bool> FUpdateInProgress{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<quint64> FPassCount{0};

    std::mutex FStateLock;  // guards the fields below
    std::condition_variable FStateChanged;
    bool FEvent = false;  // the manual-reset event
    bool FBuilt = false;
    bool FRunPasses = false;
    std::deque<TProgress> FProgress;
    std::deque<TJob> FJobs;

    std::thread FThread;
};
