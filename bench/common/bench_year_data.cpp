#include "bench_year_data.h"

#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_object_data.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench_year {

namespace {

const QString kIso = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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
                     .arg(cols, vals)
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

void Prepare(Engine& e)
{
    e.ci.customer_id = 5;
    e.db = std::make_unique<TBenchModelDb>(e.conn, std::vector<const char*>{"Element", "ObjectElement", "Object", "ObjectOnLine"});
    e.db->Refresh();
    e.object = std::make_unique<TqorObject>(e.ci, e.db.get(), RRecordKey{QStringLiteral("customer_id;object_id"), {5, 1}});
}

}  // namespace

void Columns::Clear()
{
    t.clear(), os.clear(), sr.clear();
    for (auto& x : v)
        x.clear();
    for (auto& x : s)
        x.clear();
}

Engine::~Engine()
{
    object.reset();
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

void Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        std::exit(1);
    }
}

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

Engines::Engines()
{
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
        All.push_back(std::move(e));
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
        return;
    }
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
        All.push_back(std::move(e));
    } else {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
    }
}

}  // namespace bench_year
