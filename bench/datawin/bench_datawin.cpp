// The object data window on a year of one-minute data of one object
// (527,040 rows, 8 values): from the request to chart and table ready,
// beside a plain forward-only read of the same rows with the engine's C API
// (sqlite3, libpq); a replot after a zoom; the process's peak memory.
// Targets: window within 1.5x of the plain read, replot under 50 ms, peak
// memory under 300 MB. TAVRIN_BENCH_PNG=<file> grabs the window to a picture.
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_model.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object_data.h"
#include "views/datawin/fm_object_list.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int kValues = 8;
constexpr int kRows = 366 * 1440;
const QDateTime kFrom(QDate(2024, 1, 1), QTime(0, 0));
const QDateTime kTo(QDate(2024, 12, 31), QTime(23, 59));

class BenchDb : public IqorModelDb {
public:
    explicit BenchDb(QString conn) : FConn(std::move(conn)) {}
    void Refresh()
    {
        for (const char* t : {"Element", "ObjectElement", "Object", "ObjectOnLine"}) {
            QSqlQuery q(QSqlDatabase::database(FConn, false));
            q.setForwardOnly(true);
            TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(t)), {});
            TqorTableData data;
            TqorDataSet::ReadQuery(q, data);
            auto& ds = FCache[QString::fromLatin1(t).toLower()];
            ds = std::make_unique<TqorDataSet>();
            ds->AssignData(data);
        }
    }
    TqorDataSet* GetEDS(const RCustomerInfo&, const QString& n) override
    {
        auto it = FCache.find(n.toLower());
        return it == FCache.end() ? nullptr : it->second.get();
    }
    TqorDataSet* GetRemoteTable(const RCustomerInfo&, const QString&) override { return nullptr; }
    QString ServerConnectionName(const RCustomerInfo&) override { return FConn; }

private:
    QString FConn;
    std::map<QString, std::unique_ptr<TqorDataSet>> FCache;
};

// What both reads fill: the same column vectors.
struct Columns {
    std::vector<qint64> t;
    std::vector<int> os, sr;
    std::vector<std::vector<double>> v{kValues};
    std::vector<std::vector<int>> s{kValues};
    void Clear()
    {
        t.clear(), os.clear(), sr.clear();
        for (auto& x : v)
            x.clear();
        for (auto& x : s)
            x.clear();
    }
};

struct Engine {
    QString name;
    QString conn;
    std::unique_ptr<BenchDb> db;
    std::unique_ptr<TqorObject> object;
    RCustomerInfo ci;
    sqlite3* lite = nullptr;  // the plain read's own handle
    PGconn* pg = nullptr;
    int rows = 0;
};

void Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        std::exit(1);
    }
}

void Seed(QSqlDatabase db, bool pg)
{
    TqorSchema::Create(db);
    TqorSchema::EnsureYearTable(db, 2024);
    Exec(db, QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, name, state) VALUES (5, 1, 'SN1', 'B', 1)"));
    for (int i = 0; i < kValues; ++i)
        Exec(db, QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_id, "
                                "element_order_number) VALUES (5, %1, 1, %1, %1)")
                     .arg(i + 1));
    QString vals;
    for (int i = 0; i < kValues; ++i)
        vals += QStringLiteral(", %1 + (n %% 97) * 0.013, 1").arg(i);
    vals.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString cols;
    for (int i = 0; i < kValues; ++i)
        cols += QStringLiteral(", value%1, state%1").arg(i);
    if (pg) {
        Exec(db, QStringLiteral("INSERT INTO ObjectDataUser_2024 (customer_id, object_id, object_sn, time_object, "
                                "objectstate, savereason%1) SELECT 5, 1, 'SN1', TIMESTAMP '2024-01-01' + n * INTERVAL "
                                "'1 minute', 1, 0%2 FROM generate_series(0, %3) AS g(n)")
                     .arg(cols, vals.replace(QStringLiteral("(n % 97)"), QStringLiteral("(n % 97)")))
                     .arg(kRows - 1));
        Exec(db, QStringLiteral("ANALYZE ObjectDataUser_2024"));
    } else {
        // The same text form Qt binds date-times in.
        Exec(db, QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM g WHERE n < %3) "
                                "INSERT INTO ObjectDataUser_2024 (customer_id, object_id, object_sn, time_object, "
                                "objectstate, savereason%1) SELECT 5, 1, 'SN1', strftime('%Y-%m-%dT%H:%M:%f', "
                                "'2024-01-01', '+' || n || ' minutes'), 1, 0%2 FROM g")
                     .arg(cols, vals)
                     .arg(kRows - 1));
    }
}

const QString kIso = QStringLiteral("yyyy-MM-dd HH:mm:ss");

void ReadSqlite(Engine& e, Columns& c, int& count)
{
    c.Clear();
    const QByteArray sql = qor_object_data::WideStatement(QStringLiteral("ObjectDataUser_2024"), kValues).toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(e.lite, sql.constData(), -1, &st, nullptr);
    const QByteArray from = kFrom.toString(Qt::ISODateWithMs).toUtf8(), to = kTo.toString(Qt::ISODateWithMs).toUtf8();
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":object_sn"), "SN1", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":dtStart"), from.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":dtStop"), to.constData(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        qint64 ms = 0;
        qor_object_data::ParseWallClock(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                        sqlite3_column_bytes(st, 0), ms);
        c.t.push_back(ms);
        c.os.push_back(sqlite3_column_int(st, 1));
        c.sr.push_back(sqlite3_column_int(st, 2));
        for (int i = 0; i < kValues; ++i) {
            c.v[size_t(i)].push_back(sqlite3_column_type(st, 3 + 2 * i) == SQLITE_NULL ? NAN
                                                                                     : sqlite3_column_double(st, 3 + 2 * i));
            c.s[size_t(i)].push_back(sqlite3_column_int(st, 4 + 2 * i));
        }
    }
    sqlite3_finalize(st);
    count = int(c.t.size());
}

void ReadPg(Engine& e, Columns& c, int& count)
{
    c.Clear();
    QString sql = qor_object_data::WideStatement(QStringLiteral("ObjectDataUser_2024"), kValues);
    sql.replace(QStringLiteral(":object_sn"), QStringLiteral("$1"))
        .replace(QStringLiteral(":dtStart"), QStringLiteral("$2"))
        .replace(QStringLiteral(":dtStop"), QStringLiteral("$3"));
    const QByteArray s = sql.toUtf8();
    const QByteArray from = kFrom.toString(kIso).toUtf8(), to = kTo.toString(kIso).toUtf8();
    const char* params[3] = {"SN1", from.constData(), to.constData()};
    PGresult* r = PQexecParams(e.pg, s.constData(), 3, nullptr, params, nullptr, nullptr, 0);
    const int n = PQntuples(r);
    for (int row = 0; row < n; ++row) {
        qint64 ms = 0;
        qor_object_data::ParseWallClock(PQgetvalue(r, row, 0), PQgetlength(r, row, 0), ms);
        c.t.push_back(ms);
        c.os.push_back(std::atoi(PQgetvalue(r, row, 1)));
        c.sr.push_back(std::atoi(PQgetvalue(r, row, 2)));
        for (int i = 0; i < kValues; ++i) {
            c.v[size_t(i)].push_back(PQgetisnull(r, row, 3 + 2 * i) ? NAN : std::strtod(PQgetvalue(r, row, 3 + 2 * i), nullptr));
            c.s[size_t(i)].push_back(std::atoi(PQgetvalue(r, row, 4 + 2 * i)));
        }
    }
    PQclear(r);
    count = int(c.t.size());
}

using Reader = void (*)(Engine&, Columns&, int&);

double BestMs(Engine& e, Reader read)
{
    Columns c;
    int count = 0;
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        read(e, c, count);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void Prepare(Engine& e)
{
    e.ci.customer_id = 5;
    e.db = std::make_unique<BenchDb>(e.conn);
    e.db->Refresh();
    e.object = std::make_unique<TqorObject>(e.ci, e.db.get(), RRecordKey{QStringLiteral("customer_id;object_id"), {5, 1}});
}


long RssKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct WindowRun {
    double loadMs = 0;
    double replotMs = 0;
    int rows = 0;
};

// Opens the window, loads the year and waits until the chart is drawn and
// the table laid out; then zooms into a month and replots.
WindowRun RunWindow(Engine& e, const QString& png)
{
    WindowRun r;
    TfrmObjectList w(nullptr, nullptr, e.object.get());
    w.resize(1400, 900);
    w.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w.ShowChart(kFrom, kTo);
    w.FqorChart->replot(QCustomPlot::rpImmediateRefresh);
    QCoreApplication::processEvents();
    r.loadMs = t.nsecsElapsed() / 1e6;
    r.rows = w.MemData() ? w.MemData()->Count() : 0;
    if (!png.isEmpty())
        w.grab().save(png);
    const QRect plot = w.FqorChart->PlotRect()->rect();
    w.FqorChart->ZoomToRect(QRect(plot.left() + plot.width() / 3, plot.top() + 10, plot.width() / 12, plot.height() - 20));
    t.restart();
    w.FqorChart->replot(QCustomPlot::rpImmediateRefresh);
    r.replotMs = t.nsecsElapsed() / 1e6;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ObjectListHooks().Notice = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    ObjectListHooks().Warning = ObjectListHooks().Notice;
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    std::vector<std::unique_ptr<Engine>> engines;

    QTemporaryDir dir;
    {
        auto e = std::make_unique<Engine>();
        e->name = QStringLiteral("SQLite");
        e->conn = QStringLiteral("bench_od_lite");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), e->conn);
        const QString file = dir.filePath(QStringLiteral("od.sqlite"));
        db.setDatabaseName(file);
        db.open();
        Seed(db, false);
        sqlite3_open_v2(file.toUtf8().constData(), &e->lite, SQLITE_OPEN_READONLY, nullptr);
        Prepare(*e);
        engines.push_back(std::move(e));
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    if (!host.isEmpty()) {
        const QString port = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PORT"));
        const QString user = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
        const QString pass = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
        const QString dbName = QStringLiteral("tavrin_bench_objectdata");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_od_admin"));
            admin.setHostName(QString::fromLocal8Bit(host));
            admin.setPort(port.toInt());
            admin.setUserName(user);
            admin.setPassword(pass);
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open()) {
                Exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName));
                Exec(admin, QStringLiteral("CREATE DATABASE %1").arg(dbName));
                admin.close();
            } else {
                std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(admin.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_od_admin"));
        auto e = std::make_unique<Engine>();
        e->name = QStringLiteral("PostgreSQL");
        e->conn = QStringLiteral("bench_od_pg");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), e->conn);
        db.setHostName(QString::fromLocal8Bit(host));
        db.setPort(port.toInt());
        db.setUserName(user);
        db.setPassword(pass);
        db.setDatabaseName(dbName);
        if (db.open()) {
            Seed(db, true);
            const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                        .arg(QString::fromLocal8Bit(host), port, user, pass, dbName)
                                        .toUtf8();
            e->pg = PQconnectdb(info.constData());
            Prepare(*e);
            engines.push_back(std::move(e));
        } else {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
        }
    } else {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
    }

    benchmark::Initialize(&argc, argv);
    const QString png = QString::fromLocal8Bit(qgetenv("TAVRIN_BENCH_PNG"));
    std::printf("\n%-12s %16s %16s %7s %12s  (%d rows, %d values; best of 3)\n", "engine", "window [ms]",
                "plain C API [ms]", "ratio", "replot [ms]", kRows, kValues);
    const long before = RssKb("VmRSS:");
    for (auto& e : engines) {
        const double plain = BestMs(*e, e->lite ? ReadSqlite : ReadPg);
        WindowRun best;
        best.loadMs = best.replotMs = 1e18;
        for (int i = 0; i < 3; ++i) {
            const WindowRun r = RunWindow(*e, i == 0 && e == engines.front() ? png : QString());
            best.loadMs = std::min(best.loadMs, r.loadMs);
            best.replotMs = std::min(best.replotMs, r.replotMs);
            best.rows = r.rows;
        }
        std::printf("%-12s %16.1f %16.1f %7.2f %12.1f  %s%s%s\n", qPrintable(e->name), best.loadMs, plain,
                    best.loadMs / plain, best.replotMs, best.rows == kRows ? "" : "WRONG ROW COUNT ",
                    best.loadMs / plain <= 1.5 ? "ok" : "OVER 1.5x", best.replotMs < 50 ? "" : " REPLOT OVER 50 ms");
    }
    std::printf("memory: RSS before the windows %.1f MB, peak of the process %.1f MB\n", before / 1024.0,
                RssKb("VmHWM:") / 1024.0);
    for (auto& e : engines) {
        e->object.reset();
        if (e->lite)
            sqlite3_close(e->lite);
        if (e->pg)
            PQfinish(e->pg);
    }
    benchmark::Shutdown();
    return 0;
}
