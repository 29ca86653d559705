// The two cache levels on the large demo installation (2,000 objects,
// 10,000 elements) on PostgreSQL:
//   - LoadData on the UI thread (target: under 50 ms), with the on-line
//     tables changed (every refresh), with every table changed, and unchanged;
//   - what SQL on level 2 pays afterwards: one query after every table
//     changed, and the SQL copy of all tables with every row changed;
//   - one refresh pass of the cache thread (its specified sleeps taken out)
//     beside a plain copy of the same tables from PostgreSQL into SQLite
//     (target: the pass within 3x of the copy).
// Needs the TAVRIN_TEST_PG_* variables; builds the database
// "tavrin_bench_large" on first use and keeps it for later runs.

#include "core/base/u_logging.h"
#include "core/db/u_db_main.h"
#include "demo_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Measures the cache on one shared installation, which the first benchmark to ask for it connects
// and, where needed, builds. The LoadData benchmarks change versions or rows of the level-1 tables
// under the lock, where their case asks for it, and then time the load, with or without SQL after
// it. The pass benchmarks change the source or close the tables, signal the cache thread and wait
// for its pass counter to move. The means collect in g_results, and main prints them together,
// with the passes set against the plain copy.
const QString kDatabase = QStringLiteral("tavrin_bench_large");

// Serves the settings from memory: Large() fills Storage and Entries before the database layer is
// built on this object.
struct Config : IConfigFile {
    QString Storage;
    QList<RCustomerInfo> Entries;
    QString GetTempStorage() const override { return Storage; }
    int GetCustomersCount() const override { return static_cast<int>(Entries.size()); }
    RCustomerInfo GetCustomerInfo(int i) const override { return Entries.at(i); }
    bool GetAdministrativa() const override { return false; }
};

// What the benchmarks share. A non-empty Error means the set-up stopped early and Db may be null,
// so each benchmark checks it before touching Db. Db is built with the address of Cfg, so the
// struct must not move while Db lives.
struct Installation {
    QTemporaryDir Storage;
    Config Cfg;
    RDatabaseAccount Account;
    std::unique_ptr<TdbMain> Db;
    RCustomerInfo Ci;
    QString Error;
    int Level1Tables = 0;
};

std::map<std::string, double> g_results;  // ms per benchmark, for the summary

// Accepts the database only if it opens and holds exactly 2,000 objects. A failed connection, a
// missing table or another count, such as 1,999 after a broken build, gives false, and the caller
// then builds the demo.
bool LargeDemoExists(const QString& host, int port, const QString& user, const QString& password)
{
    const QString name = QStringLiteral("bench_probe");
    bool ok = false;
    {
        // The inner block ends the life of this handle before removeDatabase below; Qt warns about
        // a connection still in use when a handle to it is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(kDatabase);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT COUNT(*) FROM object")) && q.next() && q.value(0).toInt() == 2000;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The lambda runs once, on the first call. On a failure it returns the half-filled instance with
// Error set, so later calls get the same error instead of trying again. The instance is never
// deleted; main releases its Db.
Installation& Large()
{
    static Installation* inst = [] {
        auto* i = new Installation;
        const QString host = qEnvironmentVariable("TAVRIN_TEST_PG_HOST");
        const int port = qEnvironmentVariableIntValue("TAVRIN_TEST_PG_PORT");
        i->Account.UserName = qEnvironmentVariable("TAVRIN_TEST_PG_USER");
        i->Account.Password = qEnvironmentVariable("TAVRIN_TEST_PG_PASSWORD");
        if (host.isEmpty() || port == 0) {
            i->Error = QStringLiteral("TAVRIN_TEST_PG_* not set");
            return i;
        }
        if (!LargeDemoExists(host, port, i->Account.UserName, i->Account.Password)) {
            std::fprintf(stderr, "building the large demo installation in %s ...\n", qPrintable(kDatabase));
            TqorDemoOptions o;
            o.PostgreSQL = true;
            o.Large = true;
            o.Replace = true;
            o.Host = host;
            o.Port = port;
            o.User = i->Account.UserName;
            o.Password = i->Account.Password;
            o.Database = kDatabase;
            try {
                TqorDemoBuilder(o).Build();
            } catch (const EqorError& e) {
                i->Error = e.Message();
                return i;
            }
        }
        i->Cfg.Storage = i->Storage.path() + QStringLiteral("/Tavrinix/");
        RCustomerInfo ci;
        ci.customer_id = 1;
        ci.client_id = 1;
        ci.server_name_cfg = host;
        // The dots of the host name become underscores: db.local gives qor_db_local.
        ci.server_name_unf = QStringLiteral("qor_") + QString(host).replace(u'.', u'_');
        ci.server_port = port;
        ci.database_name = kDatabase;
        i->Cfg.Entries = {ci};
        i->Ci = ci;
        i->Db = std::make_unique<TdbMain>(&i->Cfg, i->Account);
        if (!i->Db->Connect()) {
            i->Error = i->Db->ConnectErrors().join(u' ');
            return i;
        }
        i->Db->PrepareMainThread();
        // Kept for PassBench, which works out the sleeps of a pass from the number of tables.
        i->Level1Tables = static_cast<int>(i->Db->MainThread()->Level1Tables().size());
        return i;
    }();
    return *inst;
}

// Lets a running pass finish, looking every 5 ms, so that its work does not fall into a
// measurement. It does not keep a new pass from starting afterwards.
void WaitForIdleThread(TdbMain& db)
{
    while (db.MainThread()->UpdateInProgress())
        QThread::msleep(5);
}

// Marks level-1 tables as replaced by the thread, as a pass that found them changed would.
void BumpLevel1(TdbMain& db, bool onlineOnly)
{
    // Held over the whole loop, because the cache thread works on the same tables; all versions
    // move as one step.
    auto lock = db.LockGuard_RE();
    for (TqorLevel1Table* t : db.MainThread()->Level1Tables())
        if (!onlineOnly || t->TableName == QLatin1String("DataOnline") || t->TableName == QLatin1String("ObjectOnline"))
            ++t->Version;
}

// Mode 0 changes nothing, 1 marks the two on-line tables and 2 marks every table. The key names
// the entry in g_results under which main finds the mean.
void LoadDataBench(benchmark::State& state, int mode, const char* key)
{
    Installation& in = Large();
    if (!in.Error.isEmpty()) {
        state.SkipWithError(in.Error.toStdString().c_str());
        return;
    }
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The wait and the marking happen with the clock paused, so only LoadData is measured.
        WaitForIdleThread(*in.Db);
        if (mode > 0)
            BumpLevel1(*in.Db, mode == 1);
        state.ResumeTiming();
        // A second clock beside the library's own: it supplies the mean for the summary that main
        // prints.
        QElapsedTimer t;
        t.start();
        in.Db->LoadData();
        totalMs += t.nsecsElapsed() / 1e6;
    }
    g_results[key] = totalMs / static_cast<double>(state.iterations());
}

void BM_LoadData_OnlineTablesChanged(benchmark::State& state) { LoadDataBench(state, 1, "load_online"); }


void BM_LoadData_AllTablesChanged(benchmark::State& state) { LoadDataBench(state, 2, "load_all"); }
void BM_LoadData_NothingChanged(benchmark::State& state) { LoadDataBench(state, 0, "load_none"); }

// The SQL copy of level 2 follows LoadData when SQL runs on a table. A query
// on the 10,000 elements right after LoadData with every table changed
// (rows compared, none rewritten); and the worst case: every row of every
// table different, and SQL on all of them (LoadData + the sync of all).
void BM_LoadDataAndQuery_AllTablesChanged(benchmark::State& state)
{
    Installation& in = Large();
    if (!in.Error.isEmpty()) {
        state.SkipWithError(in.Error.toStdString().c_str());
        return;
    }
    const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM %1_Element WHERE customer_id = 1").arg(in.Ci.DatabaseKey());
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WaitForIdleThread(*in.Db);
        BumpLevel1(*in.Db, false);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        in.Db->LoadData();
        auto q = in.Db->GetEQuery(sql);
        // No result, or a count other than 10,000, marks the run as failed, so that a query on an
        // empty copy cannot pass for a fast one.
        if (!q || q->Fields(0).AsInteger() != 10000)
            state.SkipWithError("query on level 2 failed");
        totalMs += t.nsecsElapsed() / 1e6;
    }
    g_results["load_query"] = totalMs / static_cast<double>(state.iterations());
}

// Every row moved on: the last number or text of each row changed.
TqorTableData EveryRowChanged(const TqorTableData& d)
{
    // Works on a copy, so the caller's picture stays as it was. Each row is searched from its last
    // column back to the first one that can be changed: (7, "ab", null) skips the null, turns "ab"
    // into "abx" and leaves the 7 alone.
    TqorTableData out = d;
    for (TqorRow& r : out.Rows)
        for (qsizetype c = r.size() - 1; c >= 0; --c) {
            QVariant& v = r[c];
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QString) {
                v = v.toString() + u'x';
                break;
            }
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
                // The result is stored as a double whatever the type was: the integer 7 becomes
                // 8.0.
                v = v.toDouble() + 1;
                break;
            }
        }
    return out;
}

void BM_LoadDataAndSqlSync_EveryRowChanged(benchmark::State& state)
{
    Installation& in = Large();
    if (!in.Error.isEmpty()) {
        state.SkipWithError(in.Error.toStdString().c_str());
        return;
    }
    // Picture 0 holds the tables as found, picture 1 the same tables with their rows changed. Both
    // follow the order of Level1Tables(), which the rounds below rely on when they match them by
    // index.
    std::vector<TqorTableData> pictures[2];
    {
        WaitForIdleThread(*in.Db);
        auto lock = in.Db->LockGuard_RE();
        for (TqorLevel1Table* t : in.Db->MainThread()->Level1Tables()) {
            pictures[0].push_back(t->Data);
            pictures[1].push_back(EveryRowChanged(t->Data));
        }
    }
    in.Db->Level2ConnectionName();  // the SQL copy up to date before the first round
    double totalMs = 0;
    // The tables already hold picture 0, so the first round has to bring in picture 1.
    int k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        WaitForIdleThread(*in.Db);
        {
            auto lock = in.Db->LockGuard_RE();
            const auto tables = in.Db->MainThread()->Level1Tables();
            for (size_t i = 0; i < tables.size(); ++i) {
                // Data and version change under the same lock, so no holder of the lock sees new
                // rows with an old version.
                tables[i]->Data = pictures[k][i];
                ++tables[i]->Version;
            }
        }
        k = 1 - k;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        in.Db->LoadData();
        // Called for its effect, bringing the SQL copy up to date; the returned name is not
        // needed.
        in.Db->Level2ConnectionName();
        totalMs += t.nsecsElapsed() / 1e6;
    }
    g_results["load_sync_all"] = totalMs / static_cast<double>(state.iterations());
}

// One pass of the cache thread, timed from the signal to its end, less the
// specified sleeps (50 ms for the state table, then 5 + 50 ms per table).
void PassBench(benchmark::State& state, bool rewriteAll, const char* key)
{
    Installation& in = Large();
    if (!in.Error.isEmpty()) {
        state.SkipWithError(in.Error.toStdString().c_str());
        return;
    }
    // With 20 tables this is 50 + 55 * 20 = 1,150 ms.
    const double sleepsMs = 50.0 + 55.0 * in.Level1Tables;
    double totalMs = 0;
    for (auto _ : state) {
        WaitForIdleThread(*in.Db);
        if (rewriteAll) {
            // A closed level-1 table is rewritten whatever its rows.
            auto lock = in.Db->LockGuard_RE();
            for (TqorLevel1Table* t : in.Db->MainThread()->Level1Tables())
                t->Active = false;
        } else {
            // Changes the rows on the server itself, so the pass has to find and fetch them. This
            // runs before the clock starts and does not count.
            in.Db->ExecRSQL(in.Ci, QStringLiteral("UPDATE dataonline SET value = value + 0.1, time_pc = LOCALTIMESTAMP"));
            in.Db->ExecRSQL(in.Ci, QStringLiteral("UPDATE objectonline SET state = 1, title2 = CAST(LOCALTIMESTAMP AS VARCHAR)"));
        }
        // Must be read before the signal. Read afterwards, it could already include the pass just
        // asked for, and the loop would wait for one more.
        const quint64 before = in.Db->MainThread()->PassCount();
        QElapsedTimer t;
        t.start();
        in.Db->MainThread()->Signal();
        // Looks every 0.2 ms, which keeps the error of the measured end small beside a pass of
        // many milliseconds.
        while (in.Db->MainThread()->PassCount() == before)
            QThread::usleep(200);
        const double ms = t.nsecsElapsed() / 1e6 - sleepsMs;
        // The library expects seconds: 1,400 ms measured less 1,150 ms of sleeps is 250 ms, passed
        // on as 0.25.
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    g_results[key] = totalMs / static_cast<double>(state.iterations());
}

void BM_RefreshPass_OnlineTablesChanged(benchmark::State& state) { PassBench(state, false, "pass_online"); }
void BM_RefreshPass_EveryTableRewritten(benchmark::State& state) { PassBench(state, true, "pass_all"); }

// The same tables copied the plain way: read from PostgreSQL, written into
// a new SQLite table with one prepared statement, in one transaction.
void BM_PlainCopy(benchmark::State& state)
{
    const char* key = "copy";
    Installation& in = Large();
    if (!in.Error.isEmpty()) {
        state.SkipWithError(in.Error.toStdString().c_str());
        return;
    }
    QStringList tables;
    // Takes the source names of the cached tables, so that the copy and the pass cover the same
    // tables.
    for (TqorLevel1Table* t : in.Db->MainThread()->Level1Tables())
        tables << t->OriginalTableName;
    QTemporaryDir dir;
    const QString liteName = QStringLiteral("bench_plain_lite");
    QSqlDatabase lite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), liteName);
    lite.setDatabaseName(dir.filePath(QStringLiteral("plain.sqlite")));
    lite.open();
    {
        QSqlQuery p(lite);
        p.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        p.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    // The driver wraps its sqlite3 pointer in a QVariant, and data() points at that pointer, hence
    // the extra dereference. The handle belongs to the Qt connection and is good only while that
    // stays open.
    sqlite3* h = *static_cast<sqlite3* const*>(lite.driver()->handle().data());
    QSqlDatabase pg = in.Db->GetDDB(in.Ci)->Database();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString& table : std::as_const(tables)) {
            QSqlQuery q(pg);
            // Has to be set before exec to take effect. The rows are read once, from first to
            // last.
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT * FROM %1").arg(TqorSqlDialect::QuoteIdentifier(table)));
            // The columns are known from the result itself, so an empty table is created with its
            // columns too.
            const QSqlRecord rec = q.record();
            const int n = rec.count();
            // One transaction per table covers the drop, the creation and all the inserts; without
            // it SQLite would commit every row on its own.
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_exec(h, QStringLiteral("DROP TABLE IF EXISTS c_%1").arg(table).toUtf8().constData(), nullptr, nullptr, nullptr);
            QStringList cols;
            for (int i = 0; i < n; ++i)
                cols << TqorSqlDialect::QuoteIdentifier(rec.fieldName(i));
            // The columns have no declared type, so SQLite stores each value as it was bound,
            // without conversion.
            sqlite3_exec(h, QStringLiteral("CREATE TABLE c_%1 (%2)").arg(table, cols.join(u',')).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            // One placeholder per column: three columns give VALUES (?,?,?).
            const QByteArray ins = QStringLiteral("INSERT INTO c_%1 VALUES (%2)")
                                       .arg(table, QStringList(n, QStringLiteral("?")).join(u','))
                                       .toUtf8();
            sqlite3_prepare_v2(h, ins.constData(), -1, &st, nullptr);
            while (q.next()) {
                for (int i = 0; i < n; ++i) {
                    const QVariant v = q.value(i);
                    if (v.isNull()) {
                        sqlite3_bind_null(st, i + 1);
                    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool) {
                        sqlite3_bind_int64(st, i + 1, v.toLongLong());
                    } else if (v.typeId() == QMetaType::Double) {
                        sqlite3_bind_double(st, i + 1, v.toDouble());
                    } else {
                        const QByteArray s = v.toString().toUtf8();
                        // SQLite has to take its own copy of the text, because the byte array is
                        // gone before the statement is stepped. Parameters count from 1, hence i +
                        // 1.
                        sqlite3_bind_text(st, i + 1, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                    }
                }
                sqlite3_step(st);
                // Makes the statement ready for the next row. A reset keeps the old bindings, so
                // the loop binds every column again, nulls included.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    g_results[key] = totalMs / static_cast<double>(state.iterations());
    lite.close();
    // Drops the last handle to the connection, which has to happen before its name is removed.
    lite = QSqlDatabase();
    QSqlDatabase::removeDatabase(liteName);
}

BENCHMARK(BM_LoadData_OnlineTablesChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadData_AllTablesChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadData_NothingChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadDataAndQuery_AllTablesChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
// The even number of rounds ends on picture 0: the rounds use 1, 0, 1, 0, 1, 0.
BENCHMARK(BM_LoadDataAndSqlSync_EveryRowChanged)->Unit(benchmark::kMillisecond)->Iterations(6);
// UseManualTime belongs with the SetIterationTime call in PassBench; without it the report would
// show the sleeps and the preparation as well.
BENCHMARK(BM_RefreshPass_OnlineTablesChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RefreshPass_EveryTableRewritten)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark that was filtered out or skipped has no entry and shows as -1. The ratios below
    // are then guarded by copy > 0 and print 0.00 when there is no copy to compare with.
    auto r = [](const char* n) {
        const auto it = g_results.find(n);
        return it == g_results.end() ? -1.0 : it->second;
    };
    const double copy = r("copy");
    std::printf("\nLarge demo installation (2,000 objects, 10,000 elements), PostgreSQL:\n");
    std::printf("  LoadData, on-line tables changed : %8.1f ms (target < 50 ms)\n", r("load_online"));
    std::printf("  LoadData, every table changed    : %8.1f ms (target < 50 ms)\n", r("load_all"));
    std::printf("  LoadData, nothing changed        : %8.1f ms\n", r("load_none"));
    std::printf("  LoadData + a query on the elements, every table changed : %8.1f ms\n", r("load_query"));
    std::printf("  LoadData + SQL copy of all tables, every row changed     : %8.1f ms (worst case; paid only when SQL runs)\n",
                r("load_sync_all"));
    const double passOnline = r("pass_online");
    const double passAll = r("pass_all");
    std::printf("  refresh pass (sleeps excluded), on-line tables changed : %8.1f ms  = %.2fx plain copy\n", passOnline,
                copy > 0 ? passOnline / copy : 0.0);
    std::printf("  refresh pass (sleeps excluded), every table rewritten  : %8.1f ms  = %.2fx plain copy\n", passAll,
                copy > 0 ? passAll / copy : 0.0);
    std::printf("  plain copy of the same tables (PostgreSQL -> SQLite)    : %8.1f ms (target: pass within 3x)\n", copy);
    benchmark::Shutdown();
    // The shared instance is never destroyed, so the database layer is shut down here, while the
    // application object still exists. After a failed set-up Db may be null, and the reset does
    // nothing.
    Large().Db.reset();
    return 0;
}
