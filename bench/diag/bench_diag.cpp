// The run evaluation and the box alarm report over 100 boxes x 30 days
// (10-minute saves, a GPS fix every 20 minutes of the working day, mode and
// start-up rows) on SQLite and, where TAVRIN_TEST_PG_* name a server, on
// PostgreSQL, beside the floor: a plain scan of the same rows with the
// engine's own C API (sqlite3; libpq with binary results), the same
// statements per box. The target: each within 1.5x of its floor.
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object_data.h"
#include "views/diag/u_box_alarm.h"
#include "views/diag/u_object_stat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Fills a fresh database per engine with fixed synthetic readings, then times three workloads over
// it through one function-pointer signature: the run evaluation, the alarm report and a bare read.
// An Engine holds two handles on the same data: a named Qt connection that seeds it and serves the
// first two workloads, and a native C handle that serves the bare read. Seeding must be committed
// before the native SQLite handle opens. The workloads run first under Google Benchmark, then
// three more times each for the ratio table, and the engines are released last.
constexpr int kBoxes = 100;
constexpr int kDays = 30;
const QDate kFirst(2025, 6, 1);
// Both ends are inclusive, hence the minus one: 30 days from 1 June end on 30 June.
const QDate kLast = kFirst.addDays(kDays - 1);

// Zero-padded to three digits, so box 7 is BOX007. Seeding and all three workloads build the key
// here and must agree on it.
QString Sn(int b) { return QStringLiteral("BOX%1").arg(b, 3, 10, QLatin1Char('0')); }

// Owns both handles and is held by unique_ptr, so its address stays valid for the registered
// benchmarks. At most one of lite and pg is set, and that choice selects the floor's reader. The
// statements counter is added to by each workload and reset by Run.
struct Engine {
    QString name;
    QString conn;
    sqlite3* lite = nullptr;
    PGconn* pg = nullptr;
    int statements = 0;
    ~Engine()
    {
        if (lite)
            sqlite3_close(lite);
        if (pg)
            PQfinish(pg);
        // Qt wants no QSqlDatabase copy alive when a connection is removed. The copies in main are
        // declared after their Engine or in an inner scope, so they are gone by now.
        QSqlDatabase::removeDatabase(conn);
    }
    // Passing false returns the registered connection without trying to open it.
    QSqlDatabase Db() const { return QSqlDatabase::database(conn, false); }
};

void Exec(QSqlDatabase db, const QString& sql, const TqorParams& p = {})
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, p);
}

// Produces 144 readings, 37 GPS fixes and 4 service rows per box and day, which makes 432,000,
// 111,000 and 12,000 rows in all. The values come from formulas, not random numbers, so each
// engine and each run gets the same data.
void Seed(QSqlDatabase db)
{
    TqorSchema::Create(db);
    // One transaction around all three batches spares a commit per row, which would dominate the
    // seeding time.
    db.transaction();
    QSqlQuery data(db), serv(db), gps(db);
    data.prepare(QStringLiteral("INSERT INTO ObjectDataUser (object_sn, time_object, value0, state0, value1, state1) "
                                "VALUES (?, ?, ?, 1, ?, 1)"));
    serv.prepare(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) VALUES (?, ?, ?, ?)"));
    gps.prepare(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES (?, ?, ?, ?)"));
    QVariantList dsn, dt, v0, v1, ssn, sdt, svar, sval, gsn, gdt, glat, glon;
    for (int b = 0; b < kBoxes; ++b)
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            const QDateTime start(d, QTime(0, 0));
            for (int m = 0; m < 1440; m += 10) {
                const QDateTime t = start.addSecs(m * 60);
                dsn << Sn(b);
                dt << t;
                // Swings between -1.5 and 13.5, so it crosses all four limits that AlarmReport
                // sets (0, 2, 8 and 12). The b * 37 term shifts each box's curve by 37 minutes, so
                // the boxes do not all cross at the same moment.
                v0 << 6.0 + 7.5 * std::sin((m + b * 37) / 90.0);
                v1 << 15.0 + 10 * std::sin(m / 200.0);
                // Minutes 360 to 1080 are 06:00 to 18:00 with both ends included; at 20-minute
                // steps that gives 37 fixes a day.
                if (m >= 360 && m <= 1080 && m % 20 == 0) {
                    gsn << Sn(b);
                    gdt << t;
                    glat << 50.0 + m / 10000.0;
                    glon << 14.0 + b / 1000.0;
                }
            }
            const std::tuple<int, int, int> rows[] = {{360, 28679, 1}, {360, 28681, 1}, {380, 28681, 0}, {1080, 28679, 2}};
            for (const auto& [m, var, val] : rows) {
                ssn << Sn(b);
                sdt << start.addSecs(m * 60);
                svar << var;
                sval << val;
            }
        }
    // Binds whole columns by position, so the lists must come in the order of the question marks
    // and have equal lengths. A failed batch ends the program, because timings over partly filled
    // tables would mean nothing.
    auto batch = [](QSqlQuery& q, std::initializer_list<QVariantList*> cols) {
        for (QVariantList* c : cols)
            q.addBindValue(*c);
        if (!q.execBatch()) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(q.lastError().text()));
            std::exit(1);
        }
    };
    batch(data, {&dsn, &dt, &v0, &v1});
    batch(serv, {&ssn, &sdt, &svar, &sval});
    batch(gps, {&gsn, &gdt, &glat, &glon});
    db.commit();
    // Runs after the commit so that the planner's statistics describe the full tables before
    // anything is timed.
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

// Qt's SQLite driver stores date-times as ISO text with a T, and SQLite compares them as text. A
// space sorts before T, so bounds written in the PostgreSQL form would select the wrong rows
// there.
QByteArray TimeText(const QDateTime& t, bool pg)
{
    return (pg ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : t.toString(Qt::ISODateWithMs)).toLatin1();
}

// ---- the floor: the same rows with the engine's own API --------------------
struct RFloor {
    std::vector<qint64> t;
    std::vector<double> v0, v1;
    std::vector<int> var, val;
    std::vector<qint64> st, gt;
    void Clear()
    {
        t.clear();
        v0.clear();
        v1.clear();
        var.clear();
        val.clear();
        st.clear();
        gt.clear();
    }
};

qint64 LiteTime(sqlite3_stmt* s, int c)
{
    qint64 ms = 0;
    // Parses SQLite's own buffer in place, without a QString. The pointer is valid only until the
    // next step or finalize, so the conversion must happen while the row is current.
    qor_object_data::ParseWallClock(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c),
                                    ms);
    return ms;
}

// Binary results arrive in network byte order, so the bytes are joined from the highest down. One
// second past the 2000 epoch arrives as 1000000 and becomes 1000 + 946684800000 = 946684801000.
qint64 PgTime(const char* p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(p[i]);
    // microseconds since 2000-01-01 -> ms since 1970-01-01 wall clock
    return qint64(v) / 1000 + 946684800000LL;
}
double PgDouble(const char* p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(p[i]);
    double d;
    // memcpy reinterprets the assembled bits as a double without breaking the aliasing rules. The
    // column must be an 8-byte float, since exactly eight bytes are read.
    std::memcpy(&d, &v, 8);
    return d;
}
int PgInt(const char* p) { return int((quint8(p[0]) << 24) | (quint8(p[1]) << 16) | (quint8(p[2]) << 8) | quint8(p[3])); }

// The placeholders are filled per engine, ?1 for SQLite and $1 for PostgreSQL. The readers tell
// the three statements apart by comparing these pointers, not the text, so the same variables must
// be used in the loop and in the tests.
const char* kData = "SELECT time_object, value0, value1 FROM ObjectDataUser WHERE object_sn = %1 AND time_object >= %2 AND "
                    "time_object <= %3 ORDER BY time_object";
const char* kServ = "SELECT idvar, dt, value FROM objectdataservis WHERE object_sn = %1 AND dt >= %2 AND dt <= %3 AND "
                    "idvar IN (28679, 28681) ORDER BY idvar, dt";
const char* kGps = "SELECT dt FROM QorObjectGPS WHERE object_sn = %1 AND dt >= %2 AND dt <= %3 ORDER BY dt";

void FloorSqlite(Engine& e, RFloor& f, int box, const QDateTime& from, const QDateTime& to)
{
    const QByteArray sn = Sn(box).toLatin1(), a = TimeText(from, false), b = TimeText(to, false);
    for (const char* tpl : {kData, kServ, kGps}) {
        const QByteArray sql = QString::fromLatin1(tpl).arg(QStringLiteral("?1"), QStringLiteral("?2"), QStringLiteral("?3")).toLatin1();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(e.lite, sql.constData(), -1, &s, nullptr);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. The byte arrays
        // are declared outside the loop and so outlive each statement.
        sqlite3_bind_text(s, 1, sn.constData(), int(sn.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, a.constData(), int(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 3, b.constData(), int(b.size()), SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (tpl == kData) {
                f.t.push_back(LiteTime(s, 0));
                f.v0.push_back(sqlite3_column_double(s, 1));
                f.v1.push_back(sqlite3_column_double(s, 2));
            } else if (tpl == kServ) {
                f.var.push_back(sqlite3_column_int(s, 0));
                f.st.push_back(LiteTime(s, 1));
                f.val.push_back(sqlite3_column_int(s, 2));
            } else {
                f.gt.push_back(LiteTime(s, 0));
            }
        }
        sqlite3_finalize(s);
        ++e.statements;
    }
}

void FloorPg(Engine& e, RFloor& f, int box, const QDateTime& from, const QDateTime& to)
{
    const QByteArray sn = Sn(box).toLatin1(), a = TimeText(from, true), b = TimeText(to, true);
    const char* values[] = {sn.constData(), a.constData(), b.constData()};
    for (const char* tpl : {kData, kServ, kGps}) {
        const QByteArray sql =
            QString::fromLatin1(tpl).arg(QStringLiteral("$1"), QStringLiteral("$2::timestamp"), QStringLiteral("$3::timestamp")).toLatin1();
        // The null format array sends the parameters as text, while the final 1 asks for binary
        // results, which PgTime, PgDouble and PgInt rely on. The whole result is in client memory
        // before the loop starts.
        PGresult* r = PQexecParams(e.pg, sql.constData(), 3, nullptr, values, nullptr, nullptr, 1);
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i) {
            if (tpl == kData) {
                f.t.push_back(PgTime(PQgetvalue(r, i, 0)));
                f.v0.push_back(PgDouble(PQgetvalue(r, i, 1)));
                f.v1.push_back(PgDouble(PQgetvalue(r, i, 2)));
            } else if (tpl == kServ) {
                f.var.push_back(PgInt(PQgetvalue(r, i, 0)));
                f.st.push_back(PgTime(PQgetvalue(r, i, 1)));
                f.val.push_back(PgInt(PQgetvalue(r, i, 2)));
            } else {
                f.gt.push_back(PgTime(PQgetvalue(r, i, 0)));
            }
        }
        PQclear(r);
        ++e.statements;
    }
}

qint64 Floor(Engine& e)
{
    RFloor f;
    qint64 rows = 0;
    // The statements compare with <=, so the end is the last millisecond of the final day and not
    // the next midnight.
    const QDateTime from = kFirst.startOfDay(), to = QDateTime(kLast, QTime(23, 59, 59, 999));
    for (int b = 0; b < kBoxes; ++b) {
        f.Clear();
        e.lite ? FloorSqlite(e, f, b, from, to) : FloorPg(e, f, b, from, to);
        // Counts readings only, 4,320 per box; service and GPS rows are read but left out of the
        // figure.
        rows += qint64(f.t.size());
    }
    return rows;
}

qint64 RunEvaluation(Engine& e)
{
    TqorObjectsStat s(e.Db());
    for (int b = 0; b < kBoxes; ++b)
        s.DoStat(Sn(b), kFirst, kLast);
    // Called once, after DoStat has run for all boxes, and inside the timed work. The statement
    // count is taken after it, so it covers the whole evaluation.
    s.MakeTimeTree();
    e.statements += s.Statements();
    qint64 rows = 0;
    for (const auto& o : s.FObjects())
        rows += o->FStat->FDUCnt;
    return rows;
}

// The report's reads of a box (its two values, the mode and start-up before
// and within the period) and the evaluation.
qint64 AlarmReport(Engine& e)
{
    qint64 episodes = 0, rows = 0;
    const QDateTime from = kFirst.startOfDay(), to = kLast.addDays(1).startOfDay();
    for (int b = 0; b < kBoxes; ++b) {
        RHap haps[8];
        // All eight entries get the same limits, although only two values are read per box.
        for (RHap& h : haps) {
            h.am = 2;
            h.ax = 8;
            h.hm = 0;
            h.hx = 12;
        }
        const auto data = qor_object_data::ReadWide(e.Db(), Sn(b), 2, from, to, QStringLiteral("ObjectDataUser"));
        const std::vector<RBoxAlarmService> service = ReadBoxAlarmService(e.Db(), Sn(b), from, to);
        episodes += qint64(EvaluateBoxAlarms(*data, service, haps).size());
        rows += data->Count();
        // A fixed figure per box, not a measured one; it must be adjusted by hand if the reads
        // above change.
        e.statements += 3;
    }
    // The episode count is not returned, so this keeps the compiler from discarding it as unused.
    benchmark::DoNotOptimize(episodes);
    return rows;
}

using Work = qint64 (*)(Engine&);

// Google Benchmark may call this several times while it settles on an iteration count. Resetting
// the counter here and dividing by the passes gives statements per single pass; the check for zero
// covers a loop that never ran.
void Run(benchmark::State& state, Engine* e, Work w)
{
    qint64 rows = 0;
    e->statements = 0;
    int passes = 0;
    for (auto _ : state) {
        rows = w(*e);
        ++passes;
    }
    state.counters["rows"] = double(rows);
    state.counters["statements"] = passes ? double(e->statements) / passes : 0;
}

// The fastest of three runs is the one least disturbed by other activity, which keeps the ratios
// in the table steadier than a mean would.
double BestMs(Engine& e, Work w)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        w(e);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    // Declared before the engines, so it is destroyed after them and the database file is closed
    // before its directory is removed.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Engine>> engines;
    {
        auto e = std::make_unique<Engine>();
        e->name = QStringLiteral("SQLite");
        e->conn = QStringLiteral("bench_diag_lite");
        const QString file = dir.filePath(QStringLiteral("boxes.db"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), e->conn);
        db.setDatabaseName(file);
        db.open();
        Seed(db);
        // A second, read-only connection to the file just seeded; SQLite expects the path in
        // UTF-8.
        sqlite3_open_v2(file.toUtf8().constData(), &e->lite, SQLITE_OPEN_READONLY, nullptr);
        engines.push_back(std::move(e));
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    if (!host.isEmpty()) {
        const QString port = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PORT"));
        const QString user = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
        const QString pass = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
        const QString name = QStringLiteral("tavrin_bench_diag");
        {
            // A database cannot be dropped or created from a connection to itself, so this one
            // goes to the postgres database. The inner scope ends the handle and its query before
            // removeDatabase is called.
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_diag_admin"));
            admin.setHostName(QString::fromLocal8Bit(host));
            admin.setPort(port.toInt());
            admin.setUserName(user);
            admin.setPassword(pass);
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open()) {
                // Statements that cannot be prepared.
                QSqlQuery q(admin);
                // Any existing database of this name is dropped, so each run seeds empty tables.
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
                q.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
                admin.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_diag_admin"));
        auto e = std::make_unique<Engine>();
        e->name = QStringLiteral("PostgreSQL");
        e->conn = QStringLiteral("bench_diag_pg");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), e->conn);
        db.setHostName(QString::fromLocal8Bit(host));
        db.setPort(port.toInt());
        db.setUserName(user);
        db.setPassword(pass);
        db.setDatabaseName(name);
        // If the connection fails, the engine is not added and is destroyed at the end of the
        // block; the SQLite results are still produced.
        if (db.open()) {
            Seed(db);
            e->pg = PQconnectdb(QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                    .arg(QString::fromLocal8Bit(host), port, user, pass, name)
                                    .toUtf8()
                                    .constData());
            engines.push_back(std::move(e));
        } else {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
        }
    }
    for (auto& e : engines) {
        // The last two arguments are passed on to Run as its engine and workload. The raw pointer
        // must stay valid until the benchmarks have run.
        benchmark::RegisterBenchmark(("RunEvaluation/" + e->name).toStdString().c_str(), Run, e.get(), &RunEvaluation)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("AlarmReport/" + e->name).toStdString().c_str(), Run, e.get(), &AlarmReport)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainCApiRead/" + e->name).toStdString().c_str(), Run, e.get(), &Floor)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-12s %14s %14s %14s %8s %8s  (%d boxes x %d days, best of 3)\n", "engine", "runs [ms]",
                "report [ms]", "plain [ms]", "runs/x", "report/x", kBoxes, kDays);
    // Measured separately from the benchmarks above, so a benchmark filter on the command line
    // does not shorten this table.
    for (auto& e : engines) {
        const double plain = BestMs(*e, &Floor), runs = BestMs(*e, &RunEvaluation), report = BestMs(*e, &AlarmReport);
        // With a plain read of 200 ms, runs of 280 ms give 1.40 and a report of 320 ms gives 1.60,
        // so the row ends in OVER 1.5x. Both ratios must hold for ok, and the exit code is 0
        // either way.
        std::printf("%-12s %14.1f %14.1f %14.1f %8.2f %8.2f %s\n", qPrintable(e->name), runs, report, plain, runs / plain,
                    report / plain, runs / plain <= 1.5 && report / plain <= 1.5 ? "ok" : "OVER 1.5x");
    }
    // Closes the connections while the application object and the temporary directory still exist.
    engines.clear();
    benchmark::Shutdown();
    return 0;
}
