// A year of one-minute data of one object (527,040 rows, 8 values) on SQLite
// and, where TAVRIN_TEST_PG_HOST names a server, on PostgreSQL; beside it the
// floor to set the model's reads against: the bare scan of the same stored
// columns through the same key with the engine's own C API (sqlite3; libpq
// with binary results), nothing rounded or converted in SQL.
#pragma once

#include "bench_model_db.h"
#include "core/model/u_qor_object.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>
#include <vector>

struct sqlite3;
struct pg_conn;

namespace bench_year {

constexpr int kValues = 8;
constexpr int kRows = 366 * 1440;
inline const QDateTime kFrom(QDate(2024, 1, 1), QTime(0, 0));
inline const QDateTime kTo(QDate(2024, 12, 31), QTime(23, 59));

// What both reads fill: the same column vectors.
struct Columns {
    std::vector<qint64> t;
    std::vector<int> os, sr;
    std::vector<std::vector<double>> v{kValues};
    std::vector<std::vector<int>> s{kValues};
    void Clear();
};

struct Engine {
    QString name;
    QString conn;
    std::unique_ptr<TBenchModelDb> db;
    std::unique_ptr<TqorObject> object;
    RCustomerInfo ci;
    sqlite3* lite = nullptr;  // the plain read's own handle
    pg_conn* pg = nullptr;     // the libpq handle of the Qt connection (not owned)
    pg_conn* pgOwn = nullptr;  // a libpq session of its own
    int rows = 0;
    ~Engine();
};

using Reader = void (*)(Engine&, Columns&, int&);

// Objects whose year lies in the table (TAVRIN_BENCH_OBJECTS, default 1),
// written minute by minute across them; the reads take the first.
int ObjectsInTable();

// Runs a statement of the set-up; a failure ends the program.
void Exec(QSqlDatabase db, const QString& sql);
// The bare C-API scan of the engine.
void ReadSqlite(Engine& e, Columns& c, int& count);
void ReadPg(Engine& e, Columns& c, int& count);
// The same scan in a libpq session of its own (for comparison).
void ReadPgOwnSession(Engine& e, Columns& c, int& count);
// PostgreSQL's rows in one binary result instead of chunks (for comparison).
void ReadPgOneResult(Engine& e, Columns& c, int& count);
// Rows per chunk of the bare PostgreSQL scan.
constexpr int kPgChunkRows = 10000;
inline Reader PlainRead(const Engine& e) { return e.lite ? ReadSqlite : ReadPg; }
// The best of three reads, in milliseconds.
double BestMs(Engine& e, Reader read);
// The best of each read over rounds in which the reads take turns, so that
// a busy machine weighs on all of them alike.
std::vector<double> BestMs(Engine& e, const std::vector<Reader>& reads, int rounds = 3);

// The year seeded on SQLite in a temporary folder and on PostgreSQL when a
// server is named; each with the object ready in the model.
struct Engines {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Engine>> All;
    Engines();
};

}  // namespace bench_year
