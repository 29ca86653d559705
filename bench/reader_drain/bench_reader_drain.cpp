// One logger's full page memory (1,000 pages) drained by its reader thread
// from the logger simulator on loopback into on-line values and object data,
// on the large demo installation, beside a plain bulk insert of the same
// object-data rows (one prepared statement, one transaction). Both engines
// (PostgreSQL when TAVRIN_TEST_PG_HOST names the test server). Target: the
// drain under 10 s.
//
//   bench_reader_drain [--shot <png>] [benchmark options]
//     --shot: after the SQLite drain, the object data window over the drained
//     period is saved as a picture (run under xvfb-run or offscreen).
#include "comm/qor_dlr_zelk2123.h"
#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_object.h"
#include "demo_builder.h"
#include "logger_simulator/sim_runner.h"
#include "views/datawin/fm_object_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// TAVRIN_BENCH_PAGES shortens a run while looking into it.
const int kPages = qEnvironmentVariableIsSet("TAVRIN_BENCH_PAGES") ? qEnvironmentVariableIntValue("TAVRIN_BENCH_PAGES") : 1000;

// What one engine needs for its run, passed by pointer to the benchmarks. Members are destroyed in
// reverse order, so the model goes before the database, the database before the configuration, and
// the temporary folder last. logger points into the model and is not owned. FillLogger sets
// firstPage and Drain sets odRows; BulkInsert and Shot read what the drain left here.
struct Install {
    QString name;
    bool pg = false;
    QTemporaryDir dir;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;
    TqorDatalogger* logger = nullptr;
    QString pgDatabase;
    QDateTime firstPage;
    int odRows = 0;  // object-data rows of the last drain
};

// Builds the large demo installation, then opens it as the program would: configuration,
// connection, customer model. Returns null if the build throws, the connection fails or the
// customer has no logger with id 1; main then leaves that engine out.
std::unique_ptr<Install> Open(bool pg)
{
    auto in = std::make_unique<Install>();
    in->pg = pg;
    in->name = pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    TqorDemoOptions o;
    o.Large = true;
    o.Days = 1;
    o.Database = pg ? QStringLiteral("tavrin_bench_reader") : QStringLiteral("large");
    // The configuration and the folders given to the environment below lie in the installation's
    // own temporary folder, so they vanish with it.
    o.ConfigFile = in->dir.filePath(QStringLiteral("tavrin.XML"));
    if (pg) {
        o.PostgreSQL = true;
        o.Host = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_HOST"));
        o.Port = qEnvironmentVariableIntValue("TAVRIN_TEST_PG_PORT");
        o.User = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
        o.Password = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
        // The server's database is not part of the temporary folder, so one left by an earlier run
        // may still be there.
        o.Replace = true;
    }
    try {
        TqorDemoBuilder b(o);
        b.Build();
        b.WriteConfig();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the large demo installation cannot be built: %s\n", qPrintable(in->name), e.what());
        return nullptr;
    }
    TqorStartEnvironment env;
    env.exePath = in->dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = in->dir.filePath(QStringLiteral("etc"));
    env.tempDir = in->dir.filePath(QStringLiteral("tmp"));
    in->config = std::make_unique<TqorConfigFile>(env);
    in->config->ReadConfiguration();
    // Reads the account from the configuration file, whose name is known from config, so the
    // configuration has to be read first.
    in->db = std::make_unique<TdbMain>(in->config.get(), RDatabaseAccount::FromConfigFile(in->config->FileName()));
    if (!in->db->Connect())
        return nullptr;
    in->db->PrepareMainThread();
    in->model = std::make_unique<TqorCustomersModel>(*in->config, in->db.get(), nullptr);
    TqorCustomer* c = in->model->Customers().GetItem(0);
    // Stops at the first logger with id 1; the test of c covers an installation without customers.
    for (int i = 0; c && i < c->Dataloggers.Count() && !in->logger; ++i)
        if (c->Dataloggers.GetItem(i)->Datalogger_id() == 1)
            in->logger = c->Dataloggers.GetItem(i);
    return in->logger ? std::move(in) : nullptr;
}

// Counts the rows of objects up to id 5 from firstPage on, summed over both object-data tables. It
// needs firstPage, so it is called after FillLogger and once the reader is gone. A query that
// yields no dataset or no row adds 0.
int ObjectDataRows(Install& in)
{
    const RCustomerInfo ci = in.config->GetCustomerInfo(0);
    const TqorParams p{{QStringLiteral("f"), in.firstPage}};
    int n = 0;
    // A table name cannot be bound as a parameter, so it is put into the text, while the time is
    // bound.
    for (const char* t : {"ObjectDataUser", "ObjectDataDetail"}) {
        auto ds = in.db->OpenRSql(ci, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE time_object >= :f AND object_id <= 5")
                                          .arg(QString::fromLatin1(t)),
                                  &p);
        n += ds && ds->RecordCount() > 0 ? ds->RowValue(ds->VisibleRowIndex(0), 0).toInt() : 0;
    }
    return n;
}

// Pages a minute apart, three days back, so the drained period stands apart
// from the installation's own history.
void FillLogger(TSimDevice& d, Install& in, int elements)
{
    in.firstPage = QDateTime::currentDateTime().addDays(-3);
    // Cuts to whole seconds: 10:15:30.482 becomes 10:15:30.000. firstPage is also the lower limit
    // in ObjectDataRows, so a fraction that the stored page time lacked would drop the first page
    // from the count.
    in.firstPage = in.firstPage.addMSecs(-in.firstPage.time().msec());
    for (int p = 0; p < kPages; ++p) {
        std::vector<TSimElementValue> v;
        // A slow sine around a base that depends on the element, repeating about every 251 pages.
        // Page 0 gives 50 for element 0, and for element 1 gives 54 + round(12 * sin 1) = 64. Raw
        // values stay between 38 and 78, well inside 16 bits.
        for (int e = 0; e < elements; ++e)
            v.push_back({std::int16_t(50 + e % 5 * 4 + std::lround(12 * std::sin(p / 40.0 + e))), 1});
        // With 1,000 pages the last one lies 999 minutes, or 16 h 39 min, after the first.
        d.PushPage(TSimDevice::MakePage(in.firstPage.addSecs(60LL * p), v));
    }
}

// Times just the request loop. Starting the simulator, filling its memory, creating the reader,
// destroying it and counting the rows happen while the timer is paused.
void Drain(benchmark::State& state, Install* in)
{
    const RCustomerInfo ci = in->config->GetCustomerInfo(0);
    for (auto _ : state) {
        state.PauseTiming();
        TLoggerSimulatorRunner sim;
        const quint16 port = sim.StartTcpServer();
        // Works on a copy, so pointing the reader at the simulator leaves the configuration that
        // was built for the logger as it is.
        auto cfg = std::make_shared<RReaderConfig>(*BuildReaderConfig(in->logger));
        cfg->ip_address = QStringLiteral("127.0.0.1");
        cfg->port = port;
        cfg->address = QStringLiteral("0502");
        cfg->connection_type = 1;
        for (auto& e : cfg->elements)
            e.value_multiplicator = 0.1;
        // Done after the configuration is known, because a page needs one value per configured
        // element, and before the reader starts, so the memory is full from the first request.
        FillLogger(sim.Device(), *in, int(cfg->elements.size()));
        TqorReaderOptions opt;
        opt.StorageFolder = in->dir.filePath(QStringLiteral("storage"));
        opt.Account = RDatabaseAccount::FromConfigFile(in->config->FileName());
        // Called from the reader's thread, this queues the function for the main thread. It runs
        // only when the main thread processes events, which the waiting loop below does.
        opt.PostToMain = [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn)); };
        TqorZelkSettings s;
        s.IdleMs = 3600 * 1000;
        auto reader = std::make_unique<Tqor_dlr_zelk2123>(in->logger, in->db->GetDDB(ci)->FServer, opt, s);
        reader->SetConfig(cfg);
        reader->Start();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // Sends time-data requests one after another until the simulator has no pages left. The
        // limit of 600,000 ms, ten minutes, is checked between requests and not while waiting for
        // a response.
        while (sim.Device().PageCount() > 0 && t.elapsed() < 600000) {
            auto r = std::make_unique<TDLRCommInterface>(rtGetTimeData);
            std::int32_t id = -1;
            // A negative id means the request was not taken, so the same one is offered again;
            // GetResponse needs the id that was finally given.
            while (id < 0)
                id = reader->AddRequest(r, false);
            std::unique_ptr<TDLRCommInterface> done;
            // Polls for the response while serving the main thread's events. Without processEvents
            // the functions posted by the reader would wait until the drain is over. The 200
            // microsecond sleep keeps the loop from taking a full core.
            while (!(done = reader->GetResponse(id))) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                QThread::usleep(200);
            }
            if (done->FCommStatus != msOK) {
                state.SkipWithError("a drain request failed");
                break;
            }
        }
        state.PauseTiming();
        // The reader goes first, then the functions it still had queued are run, and only then are
        // the rows counted. The simulator, declared earlier, is still alive while the reader shuts
        // down.
        reader.reset();
        QCoreApplication::processEvents();
        in->odRows = ObjectDataRows(*in);
        state.ResumeTiming();
    }
    // kIsRate divides by the measured time: 1,000 pages in 8 s show as 125 pages per second. This
    // holds as the drain is registered with a single iteration.
    state.counters["pages_per_s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsRate);
    state.counters["od_rows_per_s"] = benchmark::Counter(double(in->odRows), benchmark::Counter::kIsRate);
    state.counters["od_rows"] = in->odRows;
}

// The same number of object-data rows, as one prepared statement in one
// transaction.
void BulkInsert(benchmark::State& state, Install* in)
{
    const RCustomerInfo ci = in->config->GetCustomerInfo(0);
    QSqlDatabase db = in->db->GetDDB(ci)->Database();
    // Takes the row count of the drain that ran before. Without one it assumes two tables, five
    // objects and a row per page: 2 * 5 * 1,000 = 10,000.
    const int rows = in->odRows > 0 ? in->odRows : 2 * 5 * kPages;
    {
        // The table may remain from an earlier run on the server, so it is dropped before being
        // created anew.
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP TABLE IF EXISTS bench_copy"));
        QString sql = QStringLiteral("CREATE TABLE bench_copy (customer_id INTEGER, object_id INTEGER, object_sn "
                                     "VARCHAR(30), time_object TIMESTAMP, time_id INTEGER, objectstate INTEGER, "
                                     "savereason INTEGER");
        // Both %1 in the text get the same number, giving value0 and state0 up to value4 and
        // state4. With the seven fixed columns that makes 17, the number of placeholders in the
        // INSERT; the three places must change together.
        for (int i = 0; i < 5; ++i)
            sql += QStringLiteral(", value%1 DOUBLE PRECISION, state%1 SMALLINT").arg(i);
        if (!q.exec(sql + u')'))
            state.SkipWithError(qPrintable(q.lastError().text()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the table outside the measured time, so the passes start alike.
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM bench_copy"));
        state.ResumeTiming();
        // One transaction around the whole insert; otherwise each row would be committed on its
        // own, and the commits would dominate the time.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO bench_copy VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDateTime t0 = in->firstPage;
        for (int r = 0; r < rows; ++r) {
            q.addBindValue(1);
            q.addBindValue(1 + r % 5);
            q.addBindValue(QString::number(100001 + r % 5));
            // Ten rows share a minute, two for each of the five objects. Row 27 belongs to object
            // 3 with number 100003, two minutes after firstPage.
            q.addBindValue(t0.addSecs(60LL * (r / 10)));
            q.addBindValue(r);
            q.addBindValue(17);
            q.addBindValue(1 << 15);
            for (int i = 0; i < 5; ++i) {
                q.addBindValue(5.0 + 0.1 * ((r + i) % 20));
                q.addBindValue(1);
            }
            if (!q.exec()) {
                state.SkipWithError(qPrintable(q.lastError().text()));
                break;
            }
        }
        db.commit();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = rows;
}

void Shot(Install& in, const QString& png)
{
    in.model->Customers().LoadData();
    TqorCustomer* c = in.model->Customers().GetItem(0);
    TqorObject* object = nullptr;
    // Object 2 is among the ids up to 5 whose rows the drain counts.
    for (TqorObject* o : c ? c->AllObjects() : std::vector<TqorObject*>{})
        if (o->Id() == 2)
            object = o;
    if (!object) {
        std::fprintf(stderr, "object 2 is missing\n");
        return;
    }
    // Answers yes to whatever right the window asks about. The hook is shared, so it has to be set
    // before the window is built.
    ObjectListHooks().IsRight = [](int) { return true; };
    TfrmObjectList w(nullptr, nullptr, object);
    w.resize(1366, 740);
    w.show();
    QSignalSpy first(&w, &TfrmObjectList::DataLoaded);
    // The first load may have ended before the spy was attached. Waiting without this test would
    // then sit out the full 60 seconds.
    if (w.Loading())
        first.wait(60000);
    // Attached before ShowChart so that a signal sent during the call is caught; the wait is
    // needed only if none has arrived yet.
    QSignalSpy done(&w, &TfrmObjectList::DataLoaded);
    // Leaves ten minutes free on either side: 1,000 pages make a window of 1,020 minutes, or 17
    // hours.
    w.ShowChart(in.firstPage.addSecs(-600), in.firstPage.addSecs(60LL * kPages + 600));
    if (done.isEmpty())
        done.wait(60000);
    QCoreApplication::processEvents();
    w.grab().save(png);
    std::fprintf(stderr, "picture: %s\n", qPrintable(png));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    QString shot;
    // Takes out --shot and its file name, which belong to this program and not to the benchmark
    // library. A --shot at the end without a name is passed on.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    int n = int(args.size());
    // The embedded databases are found through the data folder when a
    // session opens, so every installation of the run shares one: the
    // reader's own session opens long after the installations were made.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Declared after data, so the installations are closed before the shared folder is removed.
    std::vector<std::unique_ptr<Install>> installs;
    // SQLite is opened first and so stands in front, where the picture is taken from. If it fails
    // to open, PostgreSQL takes that place.
    if (auto lite = Open(false))
        installs.push_back(std::move(lite));
    if (!qgetenv("TAVRIN_TEST_PG_HOST").isEmpty()) {
        if (auto pg = Open(true))
            installs.push_back(std::move(pg));
    } else {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
    }
    for (auto& in : installs) {
        // Registered ahead of the bulk insert because benchmarks run in this order and the insert
        // reads the row count and firstPage left by the drain. The raw pointer stays valid as
        // installs lives to the end of main.
        benchmark::RegisterBenchmark(("ReaderDrain1000Pages/" + in->name).toStdString().c_str(), Drain, in.get())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BulkInsertSameRows/" + in->name).toStdString().c_str(), BulkInsert, in.get())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseRealTime();
    }
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the benchmarks, since the picture shows the rows that the drain has stored.
    if (!shot.isEmpty() && !installs.empty())
        Shot(*installs.front(), shot);
    return 0;
}
