// A year of one-minute data of one object (527,040 rows, 8 values) on SQLite
// and, where TAVRIN_TEST_PG_HOST names a server, on PostgreSQL; beside it a
// plain forward-only read of the same rows with the engine's own C API
// (sqlite3, libpq) to set the model's reads against.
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
    pg_conn* pg = nullptr;
    int rows = 0;
    ~Engine();
};

using Reader = void (*)(Engine&, Columns&, int&);

// Runs a statement of the set-up; a failure ends the program.
void Exec(QSqlDatabase db, const QString& sql);
// The plain C-API read of the engine.
void ReadSqlite(Engine& e, Columns& c, int& count);
void ReadPg(Engine& e, Columns& c, int& count);
inline Reader PlainRead(const Engine& e) { return e.lite ? ReadSqlite : ReadPg; }
// The best of three reads, in milliseconds.
double BestMs(Engine& e, Reader read);

// The year seeded on SQLite in a temporary folder and on PostgreSQL when a
// server is named; each with the object ready in the model.
struct Engines {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Engine>> All;
    Engines();
};

}  // namespace bench_year
