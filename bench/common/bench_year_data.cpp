/*
 * Creates and fills a one-year table in SQLite and, if a server is named, PostgreSQL, then times
 * ways of reading it. The Engines constructor seeds each database, opens the handles for the bare
 * scans and prepares the model object. The readers fill the same Columns from the same statement,
 * each through its engine's C API, and report the row count. BestMs runs the readers in turn and
 * keeps the shortest time of each.
 */
#include "bench_year_data.h"

#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_object_data.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench_year {

namespace {

const QString kIso = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Object 1 and its elements get their master rows first; the year's rows are then generated inside
// the database by one INSERT ... SELECT, which avoids a round trip per row.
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
    // QString::arg does not shorten a doubled percent sign as printf does, so it is done here. For
    // i = 2 the text becomes ", 2 + (n % 97) * 0.013, 1".
    vals.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString cols;
    for (int i = 0; i < kValues; ++i)
        cols += QStringLiteral(", value%1, state%1").arg(i);
    // Rows are written minute by minute across the objects, as loggers save
    // them: with more than one object, an object's rows lie scattered over
    // the table instead of side by side.
    const int objects = ObjectsInTable();
    if (pg) {
        // The two-argument arg fills %1 and %2 in one pass, and the next calls fill %3 and %4. The
        // series includes both ends, so 0 to kRows - 1 gives kRows minutes for each object.
        Exec(db, QStringLiteral("INSERT INTO ObjectDataUser_2024 (customer_id, object_id, object_sn, time_object, "
                                "objectstate, savereason%1) SELECT 5, j, 'SN' || j, TIMESTAMP '2024-01-01' + n * INTERVAL "
                                "'1 minute', 1, 0%2 FROM generate_series(0, %3) AS g(n) CROSS JOIN generate_series(1, %4) "
                                "AS o(j) ORDER BY n, j")
                     .arg(cols, vals)
                     .arg(kRows - 1)
                     .arg(objects));
        // Fresh planner statistics after the bulk insert, so that the plan does not hang on when
        // the server would collect them itself.
        Exec(db, QStringLiteral("ANALYZE ObjectDataUser_2024"));
    } else {
        // The same text form Qt binds date-times in.
        Exec(db, QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM g WHERE n < %3), "
                                "o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < %4) "
                                "INSERT INTO ObjectDataUser_2024 (customer_id, object_id, object_sn, time_object, "
                                "objectstate, savereason%1) SELECT 5, j, 'SN' || j, strftime('%Y-%m-%dT%H:%M:%f', "
                                "'2024-01-01', '+' || n || ' minutes'), 1, 0%2 FROM g CROSS JOIN o ORDER BY n, j")
                     .arg(cols, vals)
                     .arg(kRows - 1)
                     .arg(objects));
    }
}

void Prepare(Engine& e)
{
    e.ci.customer_id = 5;
    e.db = std::make_unique<TBenchModelDb>(e.conn, std::vector<const char*>{"Element", "ObjectElement", "Object", "ObjectOnLine"});
    // The tables are read before the object is created over them. Its key (5, 1) is the customer
    // and object that Seed inserted.
    e.db->Refresh();
    e.object = std::make_unique<TqorObject>(e.ci, e.db.get(), RRecordKey{QStringLiteral("customer_id;object_id"), {5, 1}});
}

}  // namespace

int ObjectsInTable()
{
    // An unset or non-numeric variable reads as 0, which becomes one object.
    return std::max(1, qEnvironmentVariableIntValue("TAVRIN_BENCH_OBJECTS"));
}

void Columns::Clear()
{
    t.clear(), os.clear(), sr.clear();
    for (auto& x : v)
        x.clear();
    for (auto& x : s)
        x.clear();
}

// The object goes first because it was given a pointer to this engine's db. The handle pg is not
// closed here: it belongs to the Qt connection or, in ReadPgOwnSession, to another engine.
Engine::~Engine()
{
    object.reset();
    if (lite)
        sqlite3_close(lite);
    if (pgOwn)
        PQfinish(pgOwn);
}

void Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        // A failed statement ends the program, since times over a partly filled table would mean
        // nothing.
        std::exit(1);
    }
}

namespace {

// The bare scan: the stored columns of the object's rows through the
// (object_sn, time_object) key, as they are, into reserved vectors.
QString BareStatement(const char* sn, const char* from, const char* to)
{
    // The columns come out as time, object state, save reason, then value and state in pairs, so
    // value i is column 3 + 2i and its state 4 + 2i. Both engines' row loops rely on this order.
    // The parameter marks are passed in because the engines write them differently.
    QString cols;
    for (int i = 0; i < kValues; ++i)
        cols += QStringLiteral(", value%1, state%1").arg(i);
    return QStringLiteral("SELECT time_object, objectstate, savereason%1 FROM ObjectDataUser_2024 WHERE object_sn = %2 "
                          "AND time_object >= %3 AND time_object <= %4 ORDER BY time_object")
        .arg(cols, QString::fromLatin1(sn), QString::fromLatin1(from), QString::fromLatin1(to));
}

void Reserve(Columns& c)
{
    c.t.reserve(kRows), c.os.reserve(kRows), c.sr.reserve(kRows);
    for (auto& x : c.v)
        x.reserve(kRows);
    for (auto& x : c.s)
        x.reserve(kRows);
}

// Puts n bytes together, the most significant first: 00 00 01 02 gives 258. The cast to quint8
// keeps a byte of 0x80 or more from being sign-extended over the higher bits.
inline quint64 Be(const char* p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

}  // namespace

void ReadSqlite(Engine& e, Columns& c, int& count)
{
    c.Clear();
    Reserve(c);
    const QByteArray sql = BareStatement(":sn", ":a", ":b").toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(e.lite, sql.constData(), -1, &st, nullptr);
    // The times are stored as text, so the bounds must have the same form, with the T and three
    // decimals. Text order is then time order.
    const QByteArray from = kFrom.toString(Qt::ISODateWithMs).toUtf8(), to = kTo.toString(Qt::ISODateWithMs).toUtf8();
    // SQLITE_STATIC means that SQLite keeps the pointers without copying, so both byte arrays must
    // live until the statement is finished.
    sqlite3_bind_text(st, 1, "SN1", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, from.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, to.constData(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        qint64 ms = 0;
        qor_object_data::ParseWallClock(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                        sqlite3_column_bytes(st, 0), ms);
        c.t.push_back(ms);
        c.os.push_back(sqlite3_column_int(st, 1));
        c.sr.push_back(sqlite3_column_int(st, 2));
        for (int i = 0; i < kValues; ++i) {
            c.v[size_t(i)].push_back(sqlite3_column_double(st, 3 + 2 * i));
            c.s[size_t(i)].push_back(sqlite3_column_int(st, 4 + 2 * i));
        }
    }
    sqlite3_finalize(st);
    count = int(c.t.size());
}

namespace {

void TakePgRows(PGresult* r, Columns& c)
{
    const int n = PQntuples(r);
    for (int row = 0; row < n; ++row) {
        // Microseconds become milliseconds, and 946684800000 moves the start from 2000 to 1970.
        // For 2024-01-01 00:00, 8,766 days after 2000-01-01, that is 757382400000 + 946684800000 =
        // 1704067200000.
        c.t.push_back(qint64(Be(PQgetvalue(r, row, 0), 8)) / 1000 + 946684800000LL);
        c.os.push_back(qint32(Be(PQgetvalue(r, row, 1), 4)));
        c.sr.push_back(qint32(Be(PQgetvalue(r, row, 2), 4)));
        for (int i = 0; i < kValues; ++i) {
            // The eight bytes are the double's bit pattern, so they are reinterpreted and not
            // converted as a number. The widths read here, 8 for values and 2 for their states,
            // must match the column types.
            c.v[size_t(i)].push_back(std::bit_cast<double>(Be(PQgetvalue(r, row, 3 + 2 * i), 8)));
            c.s[size_t(i)].push_back(qint16(Be(PQgetvalue(r, row, 4 + 2 * i), 2)));
        }
    }
}

void PgCommand(PGconn* c, const char* sql) { PQclear(PQexec(c, sql)); }

}  // namespace

// Binary results: timestamps as microseconds from 2000-01-01, integers and
// doubles big-endian. The rows come through a binary cursor in chunks of
// kPgChunkRows: a year in one result is slower to build than in chunks.
void ReadPg(Engine& e, Columns& c, int& count)
{
    c.Clear();
    Reserve(c);
    const QByteArray s = "DECLARE bare BINARY NO SCROLL CURSOR FOR " + BareStatement("$1", "$2", "$3").toUtf8();
    const QByteArray from = kFrom.toString(kIso).toUtf8(), to = kTo.toString(kIso).toUtf8();
    const char* params[3] = {"SN1", from.constData(), to.constData()};
    // A cursor declared without HOLD exists only inside a transaction, so one is opened around the
    // whole scan.
    PgCommand(e.pg, "BEGIN READ ONLY");
    // The last argument concerns only the reply to DECLARE itself. The rows arrive in binary
    // because the cursor is declared BINARY, even though FETCH goes through the plain PQexec.
    PQclear(PQexecParams(e.pg, s.constData(), 3, nullptr, params, nullptr, nullptr, 0));
    const QByteArray fetch = "FETCH " + QByteArray::number(kPgChunkRows) + " FROM bare";
    for (;;) {
        PGresult* r = PQexec(e.pg, fetch.constData());
        const int n = PQntuples(r);
        TakePgRows(r, c);
        PQclear(r);
        // A chunk that is not full is the last one. If the row count is an exact multiple of the
        // chunk size, one more FETCH returns 0 rows and ends the loop.
        if (n < kPgChunkRows)
            break;
    }
    PgCommand(e.pg, "CLOSE bare");
    PgCommand(e.pg, "COMMIT");
    count = int(c.t.size());
}

void ReadPgOwnSession(Engine& e, Columns& c, int& count)
{
    // A temporary engine lends the second session to ReadPg. Only its pg is set, which the
    // destructor does not close, so the session stays open for further rounds.
    Engine own;
    own.pg = e.pgOwn;
    ReadPg(own, c, count);
    own.pg = nullptr;
}

void ReadPgOneResult(Engine& e, Columns& c, int& count)
{
    c.Clear();
    Reserve(c);
    const QByteArray s = BareStatement("$1", "$2", "$3").toUtf8();
    const QByteArray from = kFrom.toString(kIso).toUtf8(), to = kTo.toString(kIso).toUtf8();
    const char* params[3] = {"SN1", from.constData(), to.constData()};
    // Here the final 1 asks for binary values directly, so no cursor or explicit transaction is
    // needed and the whole year sits in one result.
    PGresult* r = PQexecParams(e.pg, s.constData(), 3, nullptr, params, nullptr, nullptr, 1);
    TakePgRows(r, c);
    PQclear(r);
    count = int(c.t.size());
}

double BestMs(Engine& e, Reader read)
{
    return BestMs(e, std::vector<Reader>{read}).front();
}

std::vector<double> BestMs(Engine& e, const std::vector<Reader>& reads, int rounds)
{
    // The start value is larger than any real time, so the first round replaces it. The readers
    // alternate within a round, so a slow spell of the machine does not fall on one of them alone,
    // and the minimum drops disturbed rounds.
    std::vector<double> best(reads.size(), 1e18);
    for (int i = 0; i < rounds; ++i)
        for (size_t k = 0; k < reads.size(); ++k) {
            // Each read gets its own vectors, as a caller would.
            Columns c;
            int count = 0;
            QElapsedTimer t;
            t.start();
            // The vectors start empty for each read, so the memory a reader reserves for them
            // counts towards its time.
            reads[k](e, c, count);
            best[k] = std::min(best[k], t.nsecsElapsed() / 1e6);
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
        // The second handle on the same file serves the bare scan. It is opened after seeding
        // because a read-only open does not create a missing file.
        sqlite3_open_v2(file.toUtf8().constData(), &e->lite, SQLITE_OPEN_READONLY, nullptr);
        Prepare(*e);
        All.push_back(std::move(e));
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    // Without a server the list holds SQLite alone, so callers must go through All and not expect
    // two entries.
    if (host.isEmpty()) {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
        return;
    }
    const QString port = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PORT"));
    const QString user = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
    const QString pass = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
    const QString dbName = QStringLiteral("tavrin_bench_objectdata");
    {
        // The work goes through the postgres database, since a database cannot be dropped by a
        // session connected to it. The inner block ends the handle's life before removeDatabase,
        // which Qt requires for a connection no longer in use.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_od_admin"));
        admin.setHostName(QString::fromLocal8Bit(host));
        admin.setPort(port.toInt());
        admin.setUserName(user);
        admin.setPassword(pass);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (admin.open()) {
            // Starting from a new database keeps rows of an earlier run out of the count.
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
        // The bare scan runs in the program's own session (the libpq handle
        // under its Qt connection), so that session settings weigh on both
        // reads alike; a session of its own is measured beside it.
        e->pgOwn = PQconnectdb(info.constData());
        // Qt returns the handle as a variant that holds a PGconn pointer, so data() is the address
        // of that pointer and is read through once. The connection stays Qt's property.
        const QVariant h = db.driver()->handle();
        e->pg = *static_cast<PGconn* const*>(h.data());
        Prepare(*e);
        // Added only after a successful open, so a server that cannot be reached is reported and
        // the SQLite results still come out.
        All.push_back(std::move(e));
    } else {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
    }
}

}  // namespace bench_year
