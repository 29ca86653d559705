// The longest stall of the user interface thread while the server hangs.
//
// The demo installation on a private PostgreSQL server, the main window
// shown offscreen with its timer running fast (a main refresh every
// 15 x 50 ms). A 5 ms probe timer on the same thread measures how long the
// thread does not get to it. Three phases side by side: the server healthy
// (the reference: the refresh's own work), the server's processes stopped
// (SIGSTOP, longer than the statement deadline, so the cache thread runs
// into it and marks the server lost), and the time after they resume until
// the cache thread has reconnected. Goal: the outage phase stays under 50 ms,
// i.e. it adds no network wait to the refresh.
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_main.h"
#include "core/db/u_db_thread.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"
#include "fixtures/pg_fixture.h"
#include "views/main/fm_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Runs the event loop for about ms milliseconds (or until done) and returns
// the longest gap between two runs of a 5 ms timer.
double LongestStallMs(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start(5);
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest / 1e6;
}

void BM_MainThreadStallDuringOutage(benchmark::State& state)
{
    TqorPgPrivateServer priv;
    if (!priv.Start()) {
        state.SkipWithError(priv.Error().toStdString().c_str());
        return;
    }
    const TqorPgTestServer server = priv.Server();
    QTemporaryDir data;
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TqorDemoOptions o;
    o.PostgreSQL = true;
    o.Days = 1;
    o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
    o.Host = server.Host;
    o.Port = server.Port;
    o.User = server.User;
    o.Password = server.Password;
    o.Database = QStringLiteral("tavrin_bench_outage");
    o.Replace = true;
    TqorDemoBuilder builder(o);
    builder.Build();
    builder.WriteConfig();
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    TqorConfigFile config(env);
    config.ReadConfiguration();
    auto db = std::make_unique<TdbMain>(&config, RDatabaseAccount::FromConfigFile(config.FileName()));
    RDatabaseTimeouts t;
    t.ThreadStatementMs = 1000;
    t.DeadlineGraceMs = 500;
    t.ProbeMs = 500;
    db->SetTimeouts(t);
    if (!db->Connect()) {
        state.SkipWithError("no connection to the private server");
        return;
    }
    db->PrepareMainThread();
    auto model = std::make_unique<TqorCustomersModel>(config, db.get(), nullptr);
    auto dm = std::make_unique<TMainDataModule>();
    dm->ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrOk); };
    TfrmMainContext ctx;
    ctx.Customers = &model->Customers();
    ctx.DBMain = db.get();
    ctx.Config = &config;
    ctx.ConfigFileName = config.FileName();
    ctx.Arguments = {QStringLiteral("X")};
    auto main = std::make_unique<TfrmMain>(ctx);
    main->ShowError = [](const QString&) {};
    main->ShowMessage = [](const QString&, TMessageDialogType) { return int(mrOk); };
    main->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
    main->TimUpdate()->stop();
    main->resize(1600, 1000);
    main->show();
    main->MainTimer()->start(50);

    double healthy = 0, outage = 0, recovery = 0;
    // The first refreshes draw every tile for the first time: not measured.
    LongestStallMs(3000);
    for (auto _ : state) {
        healthy = LongestStallMs(5000);
        priv.Freeze();
        outage = LongestStallMs(8000);
        const bool lost = !db->RemoteServerAvailable();
        // What the operator sees meanwhile (the database icon, the clock).
        main->grab().save(QDir::tempPath() + QStringLiteral("/outage_window_hung.png"));
        priv.Thaw();
        recovery = LongestStallMs(30000, [&] { return db->RemoteServerAvailable(); });
        recovery = std::max(recovery, LongestStallMs(3000));
        state.counters["server_marked_lost"] = lost ? 1 : 0;
    }
    state.counters["stall_healthy_ms"] = healthy;
    state.counters["stall_outage_ms"] = outage;
    state.counters["stall_recovery_ms"] = recovery;
    std::printf("longest UI stall: healthy %.1f ms (reference), server hung %.1f ms (goal < 50 ms), "
                "recovery %.1f ms\n", healthy, outage, recovery);
    main.reset();
    dm.reset();
    model.reset();
    db.reset();
    qunsetenv("XDG_DATA_HOME");
}
BENCHMARK(BM_MainThreadStallDuringOutage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
