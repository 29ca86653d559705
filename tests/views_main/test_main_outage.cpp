// The main window while its server hangs: the demo installation on a private
// PostgreSQL server whose processes are stopped for longer than the
// statement deadline. The clock and the refresh go on from level 2, the user
// interface thread neither connects nor sends anything, the cache thread
// reports the loss and recovers after the server resumes, each session
// reconnects at most once, and Qt says nothing on stderr.
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_main.h"
#include "core/db/u_db_thread.h"
#include "core/model/u_qor_customers.h"
#include "core_db/db_test_support.h"
#include "demo_builder.h"
#include "fixtures/pg_fixture.h"
#include "fixtures/stderr_capture.h"
#include "views/main/fm_main.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(MainWindowOutage, HungServerLeavesTheWindowTickingAndTheCacheRecovers)
{
    TAVRIN_REQUIRE_PG(shared);
    (void)shared;
    // A server of this test's own: stopping the shared one would break others.
    TqorPgPrivateServer priv;
    ASSERT_TRUE(priv.Start()) << priv.Error().toStdString();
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
    o.Database = QStringLiteral("tavrin_main_outage");
    o.Replace = true;
    TqorDemoBuilder builder(o);
    ASSERT_NO_THROW(builder.Build());
    ASSERT_NO_THROW(builder.WriteConfig());
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    auto config = std::make_unique<TqorConfigFile>(env);
    config->ReadConfiguration();

    LogCapture log;
    auto db = std::make_unique<TdbMain>(config.get(), RDatabaseAccount::FromConfigFile(config->FileName()));
    RDatabaseTimeouts t;
    t.ConnectS = 2;
    t.ThreadStatementMs = 400;
    t.DeadlineGraceMs = 300;
    t.ProbeMs = 300;
    db->SetTimeouts(t);
    ASSERT_TRUE(db->Connect());
    db->PrepareMainThread();
    auto model = std::make_unique<TqorCustomersModel>(*config, db.get(), nullptr);
    auto dm = std::make_unique<TMainDataModule>();
    dm->ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrOk); };
    TfrmMainContext ctx;
    ctx.Customers = &model->Customers();
    ctx.DBMain = db.get();
    ctx.Config = config.get();
    ctx.ConfigFileName = config->FileName();
    ctx.Arguments = {QStringLiteral("X")};
    auto main = std::make_unique<TfrmMain>(ctx);
    main->ShowError = [](const QString&) {};
    main->ShowMessage = [](const QString&, TMessageDialogType) { return int(mrOk); };
    main->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
    main->TimUpdate()->stop();
    int refreshes = 0;
    main->OnRefreshStep = [&](const QString& s) {
        if (s == QLatin1String("Colors"))
            ++refreshes;
    };
    // The timer runs by itself, fast: a refresh every 15 ticks of 20 ms.
    int ticks = 0;
    QObject::connect(main->MainTimer(), &QTimer::timeout, [&] { ++ticks; });
    main->MainTimer()->start(20);
    auto* icon = main->findChild<QLabel*>(QStringLiteral("sbDBStatus"));
    ASSERT_NE(icon, nullptr);
    auto* clock = main->findChild<QLabel*>(QStringLiteral("lClock"));
    ASSERT_NE(clock, nullptr);

    QThread* ui = QThread::currentThread();
    std::atomic<bool> recording{false};
    std::atomic<int> uiConnects{0};
    std::atomic<int> uiStatements{0};
    SetServerTrafficObserver([&](TqorServerTraffic kind, const QString&) {
        if (QThread::currentThread() == ui && recording.load())
            (kind == TqorServerTraffic::stConnect ? uiConnects : uiStatements).fetch_add(1);
    });
    ASSERT_TRUE(WaitUntil([&] { return refreshes >= 2; }));
    TqorStderrCapture err;

    ASSERT_TRUE(priv.Freeze()) << priv.Error().toStdString();
    const int ticksAtFreeze = ticks;
    // The cache thread runs into its deadline and reports the loss.
    ASSERT_TRUE(WaitUntil([&] { return !db->RemoteServerAvailable(); }));
    EXPECT_TRUE(log.WaitFor(QStringLiteral("Server neodpověděl"), 1, 60000, true));
    // The cache thread either runs into the cut itself or finds the server
    // already marked lost by the session watch and goes the reconnect way.
    EXPECT_TRUE(WaitUntil([&] {
        return log.Count(QStringLiteral("Exception: ExecuteOneDataSet aCDS.Open ")) > 0
            || log.Count(QStringLiteral("POkud o reconnect #RC1")) > 0;
    }));
    // From now on the window's thread never touches the network, while the
    // timer keeps ticking and the refresh keeps running from level 2.
    recording = true;
    const int refreshesAtLoss = refreshes;
    const int ticksAtLoss = ticks;
    ASSERT_TRUE(WaitUntil([&] { return refreshes >= refreshesAtLoss + 3; }));
    // Three refreshes are fifteen ticks apart from one another.
    EXPECT_GT(ticks - ticksAtLoss, 2 * 15);
    EXPECT_GT(ticksAtLoss, ticksAtFreeze);
    EXPECT_EQ(icon->property("ImageIndex").toInt(), 22);
    EXPECT_FALSE(clock->text().isEmpty());
    EXPECT_EQ(uiConnects.load(), 0);
    EXPECT_EQ(uiStatements.load(), 0);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("#RC1 nxWT")));
    recording = false;

    ASSERT_TRUE(priv.Thaw());
    ASSERT_TRUE(WaitUntil([&] { return db->RemoteServerAvailable() && log.Count(QStringLiteral("Reconnection OK")) >= 1; }));
    const int refreshesAtRecovery = refreshes;
    ASSERT_TRUE(WaitUntil([&] {
        return refreshes >= refreshesAtRecovery + 3 && icon->property("ImageIndex").toInt() == 23;
    }));
    // The main session works (reopened at most once), the cache reconnected once.
    const RCustomerInfo ci = config->GetCustomerInfo(0);
    const TqorParams byClient{{QStringLiteral("c"), ci.client_id}};
    EXPECT_EQ(db->ExecRSQL(ci, QStringLiteral("UPDATE Client SET name_pc = name_pc WHERE client_id = :c"), &byClient), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Reconnection OK")), 1);
    EXPECT_LE(log.Count(QStringLiteral("znovu připojena")), 1);

    SetServerTrafficObserver({});
    main.reset();
    dm.reset();
    model.reset();
    db.reset();
    const QString said = err.Stop();
    for (const char* mark : {"QSql", "QPSQL", "database not open", "still in use", "does not belong"})
        EXPECT_FALSE(said.contains(QLatin1String(mark))) << said.toStdString();
    config.reset();
    qunsetenv("XDG_DATA_HOME");
}

}  // namespace
