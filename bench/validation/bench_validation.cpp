// Validation measurements at size: a 100,000-line "Export VAL" file loaded
// by the import frame and made a chart of the validation set, against the
// floor of the same rows written by one prepared insert in one transaction
// (SQLite and PostgreSQL side by side); and that chart opened with its
// statistics recomputed.
//
// Targets: import and chart within 2x of the batch insert; opening the chart
// and "Přepočet hodnot" under 300 ms.
#include "core/db/u_db_transaction.h"
#include "core/db/u_schema.h"
#include "core/util/u_general_utils.h"
#include "lab/dm_cv.h"
#include "lab/fr_validation_chart.h"
#include "lab/fr_validation_import.h"
#include "lab/u_validation_data.h"

#include <QApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// CreateChart has to return exactly this count, or the import benchmark stops with an error, and
// the items-per-second figures are computed from it too. At one row a minute the data covers about
// 69 days.
constexpr int kRows = 100000;
// The same number stands as a literal in the INSERT of Seed. Change both together, or the
// reference rows and the opened chart would belong to an object that has no validation row.
const QString kSn = QStringLiteral("123456");

// Points at a local of main, so it is valid only while main runs. AddEngines reads it for the
// SQLite file path, which is why main sets it first.
QTemporaryDir* Dir = nullptr;
QString ValFileName;
// One source for both sides of the comparison: the reference benchmark inserts these rows
// directly, and main writes them to the file that the import reads.
RValRows SourceRows;

struct REngine {
    QString Name;
    QString Conn;
    std::unique_ptr<TdmCV> Dm;
    int OpenChart = 0;  // a chart of kRows rows for the opening benchmark
};
// A benchmark receives an index into this vector as its argument, so the vector must not be
// reordered or shortened between registration and the end of the run.
std::vector<std::unique_ptr<REngine>> Engines;

// A failed statement is printed and the run goes on, so look at stderr first when a benchmark
// later reports missing rows.
void Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
}

// The connection must already be open, because the handle is fetched with the flag that forbids
// opening it. The validation row is inserted before the datasets are opened, so that First has a
// row to stand on.
void Seed(REngine& e)
{
    QSqlDatabase db = QSqlDatabase::database(e.Conn, false);
    TqorSchema::Create(db);
    Exec(db, QStringLiteral("INSERT INTO cv_validation (object_number, protocol_number, set_id, object_name) "
                            "VALUES ('123456', 'KP-123-0001', 1, 'Mrazák')"));
    e.Dm = std::make_unique<TdmCV>(e.Conn);
    e.Dm->ShowMessage = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    for (TqorDataSet* ds : {e.Dm->tbCvValidation, e.Dm->tbCvValidationChart, e.Dm->tbCvValidationChartData})
        ds->Open();
    e.Dm->tbCvValidation->First();
}

void AddEngines()
{
    {
        auto e = std::make_unique<REngine>();
        e->Name = QStringLiteral("SQLite");
        e->Conn = QStringLiteral("bench_val_lite");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), e->Conn);
        db.setDatabaseName(Dir->filePath(QStringLiteral("val.sqlite")));
        db.open();
        Seed(*e);
        Engines.push_back(std::move(e));
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    // Without a host only the SQLite engine is registered, and its benchmarks still run.
    if (host.isEmpty()) {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
        return;
    }
    const int port = qEnvironmentVariableIntValue("TAVRIN_TEST_PG_PORT");
    const QString user = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
    const QString pass = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
    // The database of this name is dropped and created again on each run that reaches the server,
    // so it must never hold data worth keeping.
    const QString dbName = QStringLiteral("tavrin_bench_validation");
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
        // removeDatabase is called. It connects to the "postgres" database since PostgreSQL
        // refuses to drop the database a session is connected to.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_val_admin"));
        admin.setHostName(QString::fromLocal8Bit(host));
        admin.setPort(port);
        admin.setUserName(user);
        admin.setPassword(pass);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (admin.open()) {
            Exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dbName));
            Exec(admin, QStringLiteral("CREATE DATABASE %1").arg(dbName));
            admin.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_val_admin"));
    auto e = std::make_unique<REngine>();
    e->Name = QStringLiteral("PostgreSQL");
    e->Conn = QStringLiteral("bench_val_pg");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), e->Conn);
    db.setHostName(QString::fromLocal8Bit(host));
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(pass);
    db.setDatabaseName(dbName);
    if (!db.open()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
        return;
    }
    Seed(*e);
    Engines.push_back(std::move(e));
}

// Brings the tables back to the same size between iterations, so that later ones do not write into
// ever larger tables. With keep at 0, as long as no chart to open has been made, the charts just
// written all go; afterwards the chart with id OpenChart is spared.
void DeleteCharts(REngine& e, int keep)
{
    QSqlDatabase db = QSqlDatabase::database(e.Conn, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM cv_validation_chart_data WHERE chart_id <> ?"));
    q.addBindValue(keep);
    q.exec();
    q.prepare(QStringLiteral("DELETE FROM cv_validation_chart WHERE chart_id <> ?"));
    q.addBindValue(keep);
    q.exec();
}

// The floor: the same rows by one prepared insert in one transaction.
void BM_BatchInsertReference(benchmark::State& state)
{
    REngine& e = *Engines[size_t(state.range(0))];
    state.SetLabel(e.Name.toStdString());
    QSqlDatabase db = QSqlDatabase::database(e.Conn, false);
    int chart = 1000;
    for (auto _ : state) {
        ++chart;
        TqorTransaction tr(db);
        QSqlQuery q(db);
        QString cols, marks;
        // Builds ", p0, p1, ..." and as many ", ?" marks. The four fixed columns take bind
        // positions 0 to 3, so sensor i is bound at 4 + i, and p2 for example at 6.
        for (int i = 0; i < kValSensors; ++i) {
            cols += QStringLiteral(", p%1").arg(i);
            marks += QStringLiteral(", ?");
        }
        q.prepare(QStringLiteral("INSERT INTO cv_validation_chart_data (object_number, set_id, chart_id, time_datalogger%1) "
                                 "VALUES (?, ?, ?, ?%2)")
                      .arg(cols, marks));
        for (const RValRow& r : SourceRows) {
            q.bindValue(0, kSn);
            q.bindValue(1, 1);
            q.bindValue(2, chart);
            q.bindValue(3, r.Time);
            for (int i = 0; i < kValSensors; ++i)
                q.bindValue(4 + i, r.P[size_t(i)]);
            q.exec();
        }
        tr.Commit();
        // The clean-up must stay outside the timed part, or the deletes would count as insert
        // time.
        state.PauseTiming();
        DeleteCharts(e, e.OpenChart);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The import frame: the file read, shown as a chart, and the new chart of
// the set written.
void BM_ImportFileAndMakeChart(benchmark::State& state)
{
    REngine& e = *Engines[size_t(state.range(0))];
    state.SetLabel(e.Name.toStdString());
    // The frame is built once, outside the loop, so the time covers reading the file and making
    // the chart but not creating the widget.
    TfrValidationImport frame(nullptr, e.Dm.get());
    frame.Hooks.ShowMessage = [](const QString&) {};
    frame.Initialize();
    for (auto _ : state) {
        frame.LoadFile(ValFileName);
        if (frame.CreateChart() != kRows) {
            state.SkipWithError("not every row imported");
            break;
        }
        state.PauseTiming();
        DeleteCharts(e, e.OpenChart);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A chart of kRows rows opened on its tab and "Přepočet hodnot" run.
void BM_OpenChartAndRecalculate(benchmark::State& state)
{
    REngine& e = *Engines[size_t(state.range(0))];
    state.SetLabel(e.Name.toStdString());
    // The chart is made on the first run for an engine and its id remembered, so repeated runs
    // reuse it. This happens before the timed loop. The highest chart_id is taken to be the chart
    // just written.
    if (!e.OpenChart) {
        TfrValidationImport frame(nullptr, e.Dm.get());
        frame.Hooks.ShowMessage = [](const QString&) {};
        frame.LoadFile(ValFileName);
        frame.CreateChart();
        QSqlQuery q(QStringLiteral("SELECT MAX(chart_id) FROM cv_validation_chart"), QSqlDatabase::database(e.Conn, false));
        e.OpenChart = q.next() ? q.value(0).toInt() : 0;
    }
    for (auto _ : state) {
        TfrValidationChart chart(nullptr, e.Dm.get());
        chart.Hooks.ShowMessage = [](const QString&) {};
        chart.resize(1400, 900);
        chart.show();
        chart.InitializeFor(kSn, QString(), 1, e.OpenChart, false, QString());
        chart.Recalculate();
        // An empty minimum means that the recalculation produced nothing; without this check a
        // fast time could hide a run that did no work.
        if (chart.tbChart->FieldByName(QStringLiteral("value_min")).AsString().isEmpty()) {
            state.SkipWithError("no statistics");
            break;
        }
        chart.FqorChart->replot();
        state.PauseTiming();
        // Only Cancel is left out of the timing. The chart widget is a local of the loop body, so
        // both its construction and its destruction are measured.
        chart.tbChart->Cancel();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();  // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Dir = &dir;
    // A freezer's cooling curve over the 16 sensors, a minute apart.
    const QDateTime t0(QDate(2024, 6, 1), QTime(8, 0));
    for (int k = 0; k < kRows; ++k) {
        RValRow r;
        r.RecNo = k + 1;
        r.Time = t0.addSecs(60 * qint64(k));
        // A swing of 5 degrees around about -20, shifted for each sensor and rounded to two
        // decimals. For k = 0 and i = 1 it is -20 + 4.207 + 0.1 = -15.693, stored as -15.69. One
        // full wave takes about 1,885 rows, or 31 hours.
        for (int i = 0; i < kValSensors; ++i)
            r.P[size_t(i)] = std::round((-20.0 + 5 * std::sin(k / 300.0 + i) + i * 0.1) * 100) / 100;
        SourceRows.push_back(r);
    }
    ValFileName = dir.filePath(QStringLiteral("export.txt"));
    {
        // The block closes the file, and so flushes it, before a benchmark reads it.
        QFile f(ValFileName);
        f.open(QIODevice::WriteOnly);
        f.write(ValExportVal(SourceRows));
    }
    // Answers with one element per sensor, order numbers from 1 and ids from 90001, in the order
    // of the values in RValRow::P.
    ValidationSourceFinder = [] {
        QVector<TqorChartElement> e;
        for (int i = 0; i < kValSensors; ++i) {
            TqorChartElement x;
            x.OEID = 90001 + i;
            x.OrderNumber = i + 1;
            x.Name = QStringLiteral("Čidlo %1").arg(i + 1);
            x.ShowType = 1;
            e.append(x);
        }
        return std::optional<QVector<TqorChartElement>>(e);
    };
    AddEngines();
    std::printf("Validation: %d lines of Export VAL; targets: import + chart < 2x batch insert, open + recalculate < 300 ms\n",
                kRows);
    // Registration happens at run time because the number of engines depends on the environment.
    // For one engine the import comes before the opening benchmark.
    for (size_t i = 0; i < Engines.size(); ++i) {
        benchmark::RegisterBenchmark("BM_BatchInsertReference", BM_BatchInsertReference)
            ->Arg(int(i))->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_ImportFileAndMakeChart", BM_ImportFileAndMakeChart)
            ->Arg(int(i))->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_OpenChartAndRecalculate", BM_OpenChartAndRecalculate)
            ->Arg(int(i))->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Engines is a global and would otherwise outlive main's locals. Clearing it here destroys the
    // data modules while the application and the temporary directory still exist.
    Engines.clear();
    return 0;
}
