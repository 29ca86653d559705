/*
 * Keeps the level-1 copies of server tables fresh on a thread with its own database sessions.
 * CreateCachedDataSet starts the thread and waits for the first build, Start then releases the
 * refresh passes, and Terminate ends and joins it. A pass fetches a table, compares it with the
 * rows held and publishes it under a new version when it differs. FStateLock covers the flags, the
 * job queue and the progress queue, while FLockRE covers the table lists and what readers see of a
 * table. Statements posted by other threads run between tables and while waiting for the next
 * pass.
 */
#include "core/db/u_db_thread.h"

#include "core/base/u_logging.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Compares by position, so the same columns in another order count as a change. The comparison of
// names respects case.
bool SameColumns(const QList<TqorFieldDef>& a, const QList<TqorFieldDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).Name != b.at(i).Name || a.at(i).DataType != b.at(i).DataType)
            return false;
    return true;
}

// Turns a false return of exec into an exception, so Publish leaves its transaction before
// reaching Commit.
void ExecOrThrow(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw EqorDatabaseError(q.lastError().text());
}

}  // namespace

// Stores its arguments; no thread runs and no database is opened until CreateCachedDataSet. The
// config, the server list and the mutex are not copied and must outlive this object.
TdbThread::TdbThread(IConfigFile* config, TRemoteServerConnections* rsc, const RDatabaseAccount& account,
                     const QString& level1File, std::recursive_mutex& lockRE)
    : FConfig(config), Frsc(rsc), FAccount(account), FLevel1File(level1File),
      FLevel1Connection(NewConnectionName(QStringLiteral("re"))), FLockRE(lockRE)
{
}

TdbThread::~TdbThread() { Terminate(); }

// The flags are set under FStateLock, so a waiting thread cannot test them, miss the change and
// then sleep through the notification. A second call, such as the destructor's after an explicit
// one, finds nothing to join.
void TdbThread::Terminate()
{
    {
        std::lock_guard lock(FStateLock);
        FTerminated.store(true);
        FEvent = true;
    }
    {
        // The end of the program does not wait for a hung server.
        std::lock_guard lock(FLockRE);
        // Build appends to tdbc under the same lock, so the list cannot grow during this walk.
        for (const auto& c : tdbc)
            if (c->db)
                TqorStatementDeadline::Abort(c->db->ConnectionName());
    }
    FStateChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

// The event stays set until WaitForEvent takes it. A signal sent during a pass therefore starts
// the next pass without a wait, and several signals before that count as one.
void TdbThread::Signal()
{
    {
        std::lock_guard lock(FStateLock);
        FEvent = true;
    }
    FStateChanged.notify_all();
}

void TdbThread::Start()
{
    // From now on this thread tells the main thread's sessions whether
    // their servers answer.
    for (int i = 0; i < Frsc->Count(); ++i)
        Frsc->Item(i)->FWatched.store(true);
    {
        std::lock_guard lock(FStateLock);
        FRunPasses = true;
    }
    FStateChanged.notify_all();
}

// False means nothing was queued, because passes have not started or the thread is ending. True
// means a statement with this database and key is waiting; if one was waiting already, it keeps
// its own SQL and parameters and the new ones are dropped.
bool TdbThread::PostStatement(const RCustomerInfo& ci, const QString& key, const QString& sql, const TqorParams& params)
{
    {
        std::lock_guard lock(FStateLock);
        if (!FRunPasses || FTerminated.load() || !FThread.joinable())
            return false;
        for (const TJob& j : FJobs)
            if (j.DatabaseKey == ci.DatabaseKey() && j.Key == key)
                return true;
        FJobs.push_back({ci.DatabaseKey(), key, sql, params});
    }
    FStateChanged.notify_all();
    return true;
}

// Takes one job at a time under the lock and runs it outside, so PostStatement does not wait for
// the server. Jobs still queued at termination are not sent.
void TdbThread::RunJobs()
{
    for (;;) {
        TJob job;
        {
            std::lock_guard lock(FStateLock);
            if (FJobs.empty() || FTerminated.load())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        RunJob(job);
    }
}

// Runs a job once on this thread's session for its database. A failure is logged and the job is
// gone; it is not put back in the queue.
void TdbThread::RunJob(const TJob& job)
{
    TThreadConnection* c = nullptr;
    for (const auto& cp : tdbc)
        if (cp->ci.DatabaseKey() == job.DatabaseKey)
            c = cp.get();
    try {
        // A lost server is the passes' business: they reconnect it.
        if (!c || !FRemoteServerAvailable.load() || !c->db->IsOpen())
            throw EqorDatabaseError(QStringLiteral("server databáze %1 není dostupný").arg(job.DatabaseKey));
        TRemoteServerConnection* server = c->db->FServer;
        // The loss count is read before the statement and handed to MarkAnswering afterwards, so a
        // loss counted in between shows as a different number.
        const quint64 losses = server ? server->LossCount() : 0;
        const TqorStatementDeadline cleanup(c->db->Database(), false);
        QSqlQuery q(c->db->Database());
        TqorDataSet::ExecQuery(q, job.Sql, job.Params);
        if (server)
            server->MarkAnswering(losses);
    } catch (const EqorConnectionLost& e) {
        // A lost connection lowers the flag, which makes the next table refresh reconnect first.
        // Other errors below are logged and leave the flag up.
        FRemoteServerAvailable.store(false);
        AppLog(QStringLiteral("Exception call ") + job.Key + QStringLiteral(": ") + e.Message());
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("Exception call ") + job.Key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// A pause that termination cuts short; false tells the caller to stop. Signal and new jobs also
// notify this condition, but the predicate ignores them and the wait goes on.
bool TdbThread::Sleep(int ms)
{
    std::unique_lock lock(FStateLock);
    FStateChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FTerminated.load(); });
    return !FTerminated.load();
}

void TdbThread::WaitForEvent(int ms)
{
    // The end time is fixed once, so running jobs does not lengthen the wait: with 60000 ms and a
    // job after 20 s, about 40 s remain.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::unique_lock lock(FStateLock);
            FStateChanged.wait_until(lock, until, [this] { return FEvent || FTerminated.load() || !FJobs.empty(); });
            // An empty queue without an event means the time is up. The event is cleared under the
            // lock that saw it, so a later Signal is not lost. Jobs that arrive together with an
            // event wait for the next pass, which runs them between tables.
            if (FEvent || FTerminated.load() || FJobs.empty()) {
                FEvent = false;
                return;
            }
        }
        // Statements posted meanwhile run now; the pass waits for its time.
        RunJobs();
    }
}

// Queues the row for the thread inside CreateCachedDataSet, so the cache thread makes no call on
// the GUI object itself.
void TdbThread::Progress(bool isResult, const QString& text)
{
    {
        std::lock_guard lock(FStateLock);
        FProgress.push_back({isResult, text});
    }
    FStateChanged.notify_all();
}

// Returns plain pointers after releasing the lock. The tables sit behind unique_ptr, so a growing
// list does not move them, but reading their rows still needs FLockRE.
std::vector<TqorLevel1Table*> TdbThread::Level1Tables() const
{
    std::lock_guard lock(FLockRE);
    std::vector<TqorLevel1Table*> out;
    for (const auto& c : tdbc)
        for (const auto& t : c->cds)
            out.push_back(t.get());
    return out;
}

// Returns when the first build has ended, whether or not it succeeded; a further call while the
// thread exists returns at once.
void TdbThread::CreateCachedDataSet(IGuiInfo* gui)
{
    if (FThread.joinable())
        return;
    FThread = std::thread([this] { ThreadMain(); });
    // The build runs on the cache thread; this thread shows its progress.
    for (;;) {
        std::deque<TProgress> items;
        bool built = false;
        {
            std::unique_lock lock(FStateLock);
            // The 20 ms limit keeps processEvents running below, even while one slow table
            // produces no progress rows.
            FStateChanged.wait_for(lock, std::chrono::milliseconds(20),
                                   [this] { return FBuilt || !FProgress.empty(); });
            items.swap(FProgress);
            built = FBuilt;
        }
        for (const TProgress& p : items) {
            if (!gui)
                continue;
            if (p.IsResult)
                gui->AddResult(p.Text, -1);
            else
                gui->AddMessage(p.Text);
        }
        QCoreApplication::processEvents();
        // Being built is not enough to leave: the last rows may have been queued just before
        // FBuilt was set. The loop ends after a round without rows, once the queue is also found
        // empty under the lock.
        if (built && items.empty()) {
            std::lock_guard lock(FStateLock);
            if (FProgress.empty())
                break;
        }
    }
}

// Qt allows a connection to be used only in the thread that opened it, so the level-1 connection
// is opened, used and removed within this method.
void TdbThread::ThreadMain()
{
    {
        QSqlDatabase re = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FLevel1Connection);
        re.setDatabaseName(FLevel1File);
        re.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        if (re.open()) {
            QSqlQuery q(re);
            // With WAL, readers on other connections keep seeing the last committed tables during
            // a write. Without syncing, a power failure can damage the file, but its content comes
            // from the servers and Build fetches it again.
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        } else {
            AppLog(QStringLiteral("Mezipaměť RE nelze otevřít: %1").arg(re.lastError().text()), ltError);
        }
    }
    // A failed build must still reach FBuilt below, or CreateCachedDataSet would wait forever.
    try {
        Build();
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("Create cached dataset: %1").arg(QString::fromUtf8(e.what())), ltError);
    }
    {
        std::lock_guard lock(FStateLock);
        FBuilt = true;
    }
    FStateChanged.notify_all();
    {
        std::unique_lock lock(FStateLock);
        // Terminate without Start also ends this wait; Execute is then skipped and the sessions
        // are closed.
        FStateChanged.wait(lock, [this] { return FRunPasses || FTerminated.load(); });
    }
    if (!FTerminated.load()) {
        try {
            Execute();
        } catch (const std::exception& e) {
            AppLog(QStringLiteral("TdbThread.Execute: %1").arg(QString::fromUtf8(e.what())), ltError);
        }
    }
    FUpdateInProgress.store(false);
    // The sessions belong to this thread: close them here.
    for (auto& c : tdbc)
        if (c->db)
            c->db->Close();
    {
        // The block destroys this handle before removeDatabase, which requires that no copy of the
        // connection is still in use.
        QSqlDatabase re = QSqlDatabase::database(FLevel1Connection, false);
        re.close();
    }
    QSqlDatabase::removeDatabase(FLevel1Connection);
}

// Opens one session per distinct DatabaseKey, so two customers on the same database share its
// tables. A database that does not open is logged and still listed, without tables.
void TdbThread::Build()
{
    QElapsedTimer timer;
    timer.start();
    FUpdateInProgress.store(true);
    const int n = FConfig ? FConfig->GetCustomersCount() : 0;
    for (int i = 0; i < n; ++i) {
        const RCustomerInfo ci = FConfig->GetCustomerInfo(i);
        bool known = false;
        for (const auto& c : tdbc)
            if (c->ci.DatabaseKey() == ci.DatabaseKey())
                known = true;
        if (known)
            continue;
        auto c = std::make_unique<TThreadConnection>();
        c->ci = ci;
        TRemoteServerConnection* server = Frsc->GetRemoteServerConnection(ci.server_name_unf);
        c->db = std::make_unique<TDataBaseConnection>(ci, server, NewConnectionName(QStringLiteral("thread")));
        c->db->SetTimeouts(FTimeouts);
        c->db->SetFollowsServerState(false);
        QString error;
        if (!server || !server->FConnected)
            AppLog(QStringLiteral("Mezipaměť: server databáze %1 není připojen").arg(ci.DatabaseKey()), ltError);
        else if (!c->db->Open(FAccount, &error, false, FTimeouts.ThreadStatementMs))
            AppLog(QStringLiteral("Mezipaměť: %1").arg(error), ltError);
        // The lock covers the append and not the Open above, which may wait long for a server
        // while readers need the lock.
        std::lock_guard lock(FLockRE);
        tdbc.push_back(std::move(c));
    }
    for (auto& c : tdbc)
        if (c->db->IsOpen())
            BuildTablesOf(*c, true);
    AppLog(QStringLiteral("Create cached dataset: %1").arg(timer.elapsed()));
    FUpdateInProgress.store(false);
}

// Caches the server tables that have an entry in the parameter list. Tables already present are
// skipped, so Execute may call it again, and one that failed was not added and gets another try
// then.
void TdbThread::BuildTablesOf(TThreadConnection& c, bool report)
{
    const QSqlDatabase db = c.db->Database();
    const QStringList names = TqorSqlDialect::TableNames(db);
    for (const QString& name : names) {
        const TRCachedDataSetParameters* p = FindCachedDataSetParameters(name);
        if (!p)
            continue;
        bool present = false;
        for (const auto& t : c.cds)
            if (t->TableName.compare(QLatin1String(p->TableName), Qt::CaseInsensitive) == 0)
                present = true;
        if (present)
            continue;
        auto t = std::make_unique<TqorLevel1Table>();
        t->DatabaseIdentification = c.ci.DatabaseKey();
        // TableName takes the spelling of the parameter list and OriginalTableName that of the
        // server. A server table tablestate under key abc thus becomes abc_TableState, and the
        // case-sensitive search in Execute still finds it.
        t->TableName = QString::fromLatin1(p->TableName);
        t->OriginalTableName = name;
        t->CacheName = t->DatabaseIdentification + u'_' + t->TableName;
        t->Source = QString::fromLatin1(p->Source);
        t->Params = QString::fromLatin1(p->params);
        t->ReOpenSource = t->Source != QLatin1String("Q");
        if (report)
            Progress(false, t->CacheName);
        try {
            if (!TqorSqlDialect::IsPlainIdentifier(t->CacheName))
                throw EqorDatabaseError(QStringLiteral("neplatný název tabulky mezipaměti %1").arg(t->CacheName));
            t->OrderBy = TqorSqlDialect::PrimaryKeyColumns(db, name);
            TqorTableData data = FetchSource(c, *t);
            Publish(*t, std::move(data));
            if (report)
                Progress(true, QStringLiteral("OK"));
        } catch (const EqorDatabaseError& e) {
            AppLog(QStringLiteral("Tabulku %1 nelze uložit do mezipaměti: %2").arg(t->CacheName, e.Message()), ltError);
            if (report)
                Progress(true, QStringLiteral("Chyba"));
            continue;
        }
        // The table is listed after its first Publish, so Level1Tables does not hand out one
        // without data.
        std::lock_guard lock(FLockRE);
        c.cds.push_back(std::move(t));
    }
}

// Source "Q" means that Params holds the complete SQL; other sources read the whole table. Key
// columns a and b add ORDER BY a, b. That fixed order matters to Publish, which compares rows by
// position; without a key, the same rows in another order count as a change.
TqorTableData TdbThread::FetchSource(TThreadConnection& c, const TqorLevel1Table& t)
{
    QString sql;
    if (t.Source == QLatin1String("Q")) {
        sql = t.Params;
    } else {
        sql = QStringLiteral("SELECT * FROM %1").arg(TqorSqlDialect::QuoteIdentifier(t.OriginalTableName));
        QString order;
        for (const QString& k : t.OrderBy)
            order += (order.isEmpty() ? QStringLiteral(" ORDER BY ") : QStringLiteral(", "))
                     + TqorSqlDialect::QuoteIdentifier(k);
        sql += order;
    }
    // Declared first, so it still covers the query's goodbye to the server.
    const TqorStatementDeadline cleanup(c.db->Database(), false);
    QSqlQuery q(c.db->Database());
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, {});
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    return data;
}

// Works in two steps: the slow write goes to a staging table without FLockRE, then a short swap
// under the lock puts it in place.
void TdbThread::Publish(TqorLevel1Table& t, TqorTableData&& data)
{
    // Only this thread writes t.Data, so it may compare it without the lock;
    // an unchanged table is neither rewritten nor given a new version.
    bool active = false;
    {
        std::lock_guard lock(FLockRE);
        active = t.Active;
    }
    // A table made inactive by ClosePaused is published again even when its rows are equal, which
    // also makes it active.
    if (active && SameColumns(t.Data.Fields, data.Fields) && t.Data.Rows == data.Rows)
        return;
    QSqlDatabase re = QSqlDatabase::database(FLevel1Connection, false);
    const QString staging = t.CacheName + QStringLiteral("__new");
    TqorCacheStore::WriteTable(re, staging, data);
    std::lock_guard lock(FLockRE);
    {
        // Drop and rename share one transaction, so a reader of the file finds the old table or
        // the new one, not a gap. If either fails, Commit is not reached and the rows and version
        // in memory stay as they were.
        TqorTransaction tr(re);
        QSqlQuery q(re);
        ExecOrThrow(q, QStringLiteral("DROP TABLE IF EXISTS %1").arg(TqorSqlDialect::QuoteIdentifier(t.CacheName)));
        ExecOrThrow(q, QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                           .arg(TqorSqlDialect::QuoteIdentifier(staging), TqorSqlDialect::QuoteIdentifier(t.CacheName)));
        q.finish();
        tr.Commit();
    }
    // Memory follows the committed file. Rows, version and flag change under one lock, so a reader
    // holding it sees them match.
    t.Data = std::move(data);
    ++t.Version;
    t.Active = true;
}

// Marks the tables inactive but keeps their rows. The lock is taken afresh for each table, with 5
// ms between, so readers get their turn and termination can end the walk.
void TdbThread::ClosePaused()
{
    for (auto& c : tdbc)
        for (auto& t : c->cds) {
            if (!Sleep(5))
                return;
            std::lock_guard lock(FLockRE);
            t->Active = false;
        }
}

// Reopens the transport of the listed servers, not just the one behind this database, and then
// this session. The first failure returns false with the flag still down, so the next table tries
// again.
bool TdbThread::Reconnect(TThreadConnection& c)
{
    TRemoteServerConnection* server = c.db->FServer;
    const quint64 losses = server ? server->LossCount() : 0;
    for (int i = 0; i < Frsc->Count(); ++i) {
        TRemoteServerConnection* s = Frsc->Item(i);
        s->CloseTransport();
        QString error;
        if (!s->OpenTransport(&error, FTimeouts.ProbeMs)) {
            AppLog(QStringLiteral("#RC1 nxWT") + error.left(300));
            AppLog(QStringLiteral("#RC1 EqorDatabaseError Exception reconnect : ") + error);
            return false;
        }
    }
    QString error;
    if (!c.db->Open(FAccount, &error, false, FTimeouts.ThreadStatementMs)) {
        AppLog(QStringLiteral("#RC1 EqorDatabaseError Exception reconnect : ") + error);
        return false;
    }
    // The main thread's sessions may reconnect now (each once, when it is
    // next used and finds its own connection gone).
    if (server)
        server->MarkAnswering(losses);
    FRemoteServerAvailable.store(true);
    AppLog(QStringLiteral("Reconnection OK"));
    return true;
}

// Refreshes one table, reconnecting first when the server flag is down. If the reconnect or the
// fetch fails, the table keeps its last rows and version.
void TdbThread::ExecuteOneDataSet(TThreadConnection& c, TqorLevel1Table& t)
{
    AppLog(QStringLiteral("Execute: ") + t.CacheName);
    if (OnBeforeTable)
        OnBeforeTable(t);
    if (!FRemoteServerAvailable.load()) {
        AppLog(QStringLiteral("POkud o reconnect #RC1"));
        if (!Reconnect(c))
            return;
        t.ReOpenSource = t.Source != QLatin1String("Q");
    }
    // With the 5 ms in Execute, a table costs at least 55 ms, so a list of 20 tables takes 1.1 s
    // or more even with instant answers.
    if (!Sleep(50))
        return;
    if (!FRemoteServerAvailable.load())
        return;
    TqorTableData data;
    TRemoteServerConnection* server = c.db->FServer;
    const quint64 losses = server ? server->LossCount() : 0;
    try {
        data = FetchSource(c, t);
        if (server)
            server->MarkAnswering(losses);
    } catch (const EqorDatabaseError& e) {
        t.ReOpenSource = true;
        // A failed statement lowers the flag just as a lost connection does, so the next table
        // begins with Reconnect.
        FRemoteServerAvailable.store(false);
        AppLog(QStringLiteral("Exception: ExecuteOneDataSet aCDS.Open ") + t.OriginalTableName + QStringLiteral("  TqorDataSet")
               + (c.db->IsOpen() ? QStringLiteral(" session OK") : QStringLiteral(" session not connected")));
        AppLog(QStringLiteral("Tabulku %1 nelze obnovit: %2").arg(t.CacheName, e.Message()), ltError);
        return;
    }
    // An error here concerns the local cache file, so the server flag stays up and the next table
    // is fetched without a reconnect.
    try {
        Publish(t, std::move(data));
    } catch (const EqorDatabaseError& e) {
        AppLog(QStringLiteral("EqorDatabaseError Exception disconnected #001 message : ") + e.Message());
    }
}

// Repeats passes until termination. While paused it deactivates the tables and waits up to 60 s
// before looking at the flag again.
void TdbThread::Execute()
{
    while (!FTerminated.load()) {
        if (FPauseThread.load()) {
            ClosePaused();
            AppLog(QStringLiteral("TdbThread.Execute - paused"));
            WaitForEvent(60000);
            continue;
        }
        FUpdateInProgress.store(true);
        AppLog(QStringLiteral("Thread refresh - RE start"));
        for (auto& cp : tdbc) {
            if (FTerminated.load())
                break;
            TThreadConnection& c = *cp;
            TqorLevel1Table* tableState = nullptr;
            for (auto& t : c.cds)
                if (t->TableName == QLatin1String("TableState"))
                    tableState = t.get();
            if (!tableState) {
                // Logged loudly and retried next pass, so a database without
                // its state table never freezes the cache unnoticed.
                AppLog(QStringLiteral("Nelze nalezt TableState client data set (%1)").arg(c.ci.DatabaseKey()), ltError);
                if (c.db->IsOpen()) {
                    try {
                        // Reports no progress, because CreateCachedDataSet has returned and
                        // nothing empties that queue any more.
                        BuildTablesOf(c, false);
                    } catch (const EqorDatabaseError& e) {
                        AppLog(QStringLiteral("Mezipaměť %1: %2").arg(c.ci.DatabaseKey(), e.Message()), ltError);
                    }
                }
                continue;
            }
            // TableState is refreshed ahead of the others and met again in the loop, as it is in
            // the same list. If its rows are unchanged, the second Publish writes nothing.
            ExecuteOneDataSet(c, *tableState);
            for (auto& t : c.cds) {
                if (!Sleep(5))
                    break;
                // A posted statement thus waits for the table in hand and not for the whole pass.
                RunJobs();
                AppLog(QStringLiteral("NAZEV: ") + t->OriginalTableName);
                AppLog(QStringLiteral("ExecuteOneDataSet(nxCDS) NF"));
                try {
                    // Errors that ExecuteOneDataSet does not handle itself stop here, so one table
                    // cannot end the pass for the rest.
                    ExecuteOneDataSet(c, *t);
                } catch (const std::exception& e) {
                    AppLog(QStringLiteral("std::exception Exception disconnected #047 message : ")
                           + QString::fromUtf8(e.what()));
                    FRemoteServerAvailable.store(false);
                }
            }
        }
        FUpdateInProgress.store(false);
        // Paused rounds do not reach this line, so the count covers refresh passes alone.
        FPassCount.fetch_add(1);
        AppLog(QStringLiteral("Thread refresh - RE end"));
        // The 60 s run from the end of this pass, not its start; Signal shortens them.
        WaitForEvent(60000);
    }
}
