// The demo installation: built on either engine, read back through the
// workstation's configuration file, connected and cached like a first start.
#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "db_test_support.h"
#include "demo_builder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs each test once per engine, with a true parameter standing for PostgreSQL. SetUp prepares a
// private data directory or the server's settings, the test fills the builder's options from them,
// and TearDown drops the database named in FDropName. A PostgreSQL test therefore sets that name
// before it builds, so that a failed build is cleaned up too.
class DemoOnEngine : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Qt takes its generic data location from this variable on Unix, so whatever is stored
        // there lands in FData and goes away with it.
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        if (GetParam()) {
            const auto server = RequirePgTestServer();
            if (!server)
                return;
            FServer = *server;
        }
    }
    void TearDown() override
    {
        // The name stays empty on SQLite and when a test ended before choosing one, and then there
        // is nothing to drop. FORCE ends sessions still connected, which would otherwise make the
        // server refuse the drop.
        if (GetParam() && !FDropName.isEmpty())
            PgAdminExec(FServer, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FDropName));
        qunsetenv("XDG_DATA_HOME");
    }
    QTemporaryDir FData;
    QTemporaryDir FDir;
    TqorPgTestServer FServer;
    QString FDropName;
};

TEST_P(DemoOnEngine, FirstStartConnectsAndCachesTheDemo)
{
    TqorDemoOptions o;
    o.PostgreSQL = GetParam();
    o.Days = 2;
    o.ConfigFile = FDir.filePath(QStringLiteral("tavrin.XML"));
    if (o.PostgreSQL) {
        o.Host = FServer.Host;
        o.Port = FServer.Port;
        o.User = FServer.User;
        o.Password = FServer.Password;
        // The process id keeps test runs that share one server from building into each other's
        // database.
        o.Database = QStringLiteral("tavrin_demo_t%1").arg(QCoreApplication::applicationPid());
        o.Replace = true;
        FDropName = o.Database;
    }
    TqorDemoBuilder builder(o);
    ASSERT_NO_THROW(builder.Build());
    ASSERT_NO_THROW(builder.WriteConfig());
    EXPECT_EQ(builder.Objects, 40);
    // 40 objects over 2 days of 24 hours with 4 rows an hour make 7680 rows, and the build has to
    // store more than that.
    EXPECT_GT(builder.DataRows, 40 * 2 * 24 * 4);
    EXPECT_EQ(QFileInfo(o.ConfigFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // The configuration is the workstation's own file beside its executable.
    TqorStartEnvironment env;
    env.exePath = FDir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = FDir.filePath(QStringLiteral("etc"));
    env.tempDir = FDir.filePath(QStringLiteral("tmp"));
    TqorConfigFile config(env);
    ASSERT_TRUE(config.ConfigFileExist());
    config.ReadConfiguration();
    ASSERT_EQ(config.CustomersCount(), 1);
    const RCustomerInfo ci = config.GetCustomerInfo(0);
    EXPECT_EQ(ci.database_name, o.Database);

    LogCapture log;
    RecordingGui gui;
    TdbMain db(&config, RDatabaseAccount::FromConfigFile(config.FileName()));
    db.SetGuiInfo(&gui);
    ASSERT_TRUE(db.Connect()) << db.ConnectErrors().join(u'\n').toStdString();
    db.PrepareMainThread();
    // Detaching the recorder here limits the counts below to what Connect and PrepareMainThread
    // reported.
    db.SetGuiInfo(nullptr);
    EXPECT_EQ(gui.Rows.size(), 19);
    EXPECT_EQ(gui.Results.count(QStringLiteral("OK")), 19);
    ASSERT_NE(db.GetEDS(ci, QStringLiteral("Object")), nullptr);
    // The demo customer's 40 objects and the laboratory's 5 (customer 900).
    EXPECT_EQ(db.GetEDS(ci, QStringLiteral("Object"))->RecordCount(), 45);
    EXPECT_EQ(db.GetEDS(ci, QStringLiteral("Location"))->RecordCount(), 3);
    // The inner join counts a link only when its element exists for the same customer, so a
    // dangling element_id would lower the number.
    auto q = db.GetEQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1_ObjectElement oe JOIN %1_Element e "
                                         "ON e.customer_id = oe.customer_id AND e.element_id = oe.element_id")
                              .arg(ci.DatabaseKey()));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->FieldByName(QStringLiteral("n")).AsInteger(), 80);
    // Recorded data by object and time, on the server.
    const TqorParams p{{QStringLiteral("sn"), QStringLiteral("100001")},
                       {QStringLiteral("from"), QDateTime::currentDateTime().addDays(-1)},
                       {QStringLiteral("to"), QDateTime::currentDateTime()}};
    auto data = db.OpenRSql(ci, QStringLiteral("SELECT time_object, value0 FROM ObjectDataUser WHERE object_sn = :sn "
                                               "AND time_object >= :from AND time_object <= :to ORDER BY time_object"),
                            &p);
    ASSERT_NE(data, nullptr);
    // One row each quarter of an hour gives 24 * 4 = 96 for a day. The tolerance of 2 covers rows
    // that fall on either end of the range.
    EXPECT_NEAR(data->RecordCount(), 96, 2);
    EXPECT_EQ(data->FieldByName(QStringLiteral("time_object")).DataType(), ftDateTime);
    EXPECT_GT(data->FieldByName(QStringLiteral("value0")).AsFloat(), 1.0);
    EXPECT_LT(data->FieldByName(QStringLiteral("value0")).AsFloat(), 9.0);
}

TEST_P(DemoOnEngine, AnExistingDatabaseIsKeptUnlessReplaced)
{
    TqorDemoOptions o;
    o.PostgreSQL = GetParam();
    o.Days = 1;
    if (o.PostgreSQL) {
        o.Host = FServer.Host;
        o.Port = FServer.Port;
        o.User = FServer.User;
        o.Password = FServer.Password;
        o.Database = QStringLiteral("tavrin_demo_k%1").arg(QCoreApplication::applicationPid());
        // A database left behind under a reused process id must not make the first build throw.
        // SQLite starts in a fresh FData instead.
        o.Replace = true;
        FDropName = o.Database;
    }
    TqorDemoBuilder(o).Build();
    // The first builder was a temporary and is already destroyed, so the second one meets a
    // finished database with the same options except Replace.
    o.Replace = false;
    EXPECT_THROW(TqorDemoBuilder(o).Build(), EqorError);
    o.Database = QStringLiteral("bad-name");
    EXPECT_THROW(TqorDemoBuilder(o).Build(), EqorError);
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoOnEngine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
