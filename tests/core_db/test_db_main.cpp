// The database layer and its two cache levels against real PostgreSQL and SQLite.
#include "core/db/u_db_main.h"
#include "db_test_support.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Two customer databases (A and B) on one server of the engine under test.
class CacheOnEngine : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        FPg = GetParam();
        // Sends the embedded databases to a temporary folder instead of the user's own data. It
        // must be set before a TdbMain is created.
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FConfig.Storage = FStorage.path() + QStringLiteral("/Tavrinix/");
        if (FPg) {
            const auto server = RequirePgTestServer();
            if (!server)
                return;
            FServer = *server;
            for (int i = 0; i < 2; ++i) {
                auto db = std::make_unique<TqorPgTestDatabase>(FServer, QStringLiteral("tavrin_cache"));
                ASSERT_TRUE(db->Ok()) << db->Error().toStdString();
                // The helper connects through the function it is given, under a name of its own
                // choosing, and returns an empty string on success.
                ASSERT_EQ(CreateSchemaIn([&](const QString& n) { return db->Connect(n); }), QString());
                FPgDbs.push_back(std::move(db));
            }
            FAccount.UserName = FServer.User;
            FAccount.Password = FServer.Password;
        }
    }
    // The environment belongs to the whole process, so the variable must not go on pointing at a
    // folder that is deleted with this fixture.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // Gives the same entry each time it is called with the same index, so tests can use it again
    // as the key to a database. The host local selects the embedded SQLite engine.
    RCustomerInfo Entry(int which) const
    {
        if (FPg)
            return TestConfig::Entry(FServer.Host, FServer.Port, FPgDbs.at(which)->Name(), 10 + which);
        return TestConfig::Entry(QStringLiteral("local"), 0, which == 0 ? QStringLiteral("cust_a") : QStringLiteral("cust_b"),
                                 10 + which);
    }
    // Connects but does not start the cache thread; PrepareMainThread does that. Tests seed rows
    // in between, so the first load already finds them. An index may be repeated to name a
    // database twice.
    std::unique_ptr<TdbMain> Connected(const QList<int>& entries)
    {
        FConfig.Entries.clear();
        for (int e : entries)
            FConfig.Entries << Entry(e);
        auto db = std::make_unique<TdbMain>(&FConfig, FAccount);
        db->SetGuiInfo(&FGui);
        // EXPECT is used because the ASSERT macros cannot appear in a function that returns a
        // value.
        EXPECT_TRUE(db->Connect()) << db->ConnectErrors().join(u'\n').toStdString();
        return db;
    }
    // Rows the model tables need to show something.
    void Seed(TdbMain& db, const RCustomerInfo& ci)
    {
        const TqorParams p{{QStringLiteral("c"), ci.customer_id}};
        db.ExecRSQL(ci, QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (:c, 'Zákazník')"), &p);
        for (int e = 1; e <= 3; ++e) {
            const TqorParams pe{{QStringLiteral("c"), ci.customer_id}, {QStringLiteral("e"), e}};
            // Three elements for the customer, each with the online value 4.5. Later tests treat
            // 4.5 as the old value, so a change here has to be followed there.
            db.ExecRSQL(ci, QStringLiteral("INSERT INTO Element (customer_id, element_id, modul_id, name) VALUES (:c, :e, 1, 'T')"), &pe);
            db.ExecRSQL(ci, QStringLiteral("INSERT INTO DataOnline (customer_id, element_id, value, state) VALUES (:c, :e, 4.5, 1)"), &pe);
        }
        // The liveness report is counted in this row, so client_id has to stay 1 to match the
        // query that reads the counter.
        db.ExecRSQL(ci, QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc) VALUES (:c, 1, 'PC')"), &p);
        db.ExecRSQL(ci, QStringLiteral("INSERT INTO TableState (table_name) VALUES ('Object')"));
    }

    bool FPg = false;
    QTemporaryDir FData;
    QTemporaryDir FStorage;
    // TdbMain is given pointers to FConfig and FGui. The tests hold it in a local variable, so it
    // is destroyed before these members.
    TestConfig FConfig;
    RecordingGui FGui;
    RDatabaseAccount FAccount;
    TqorPgTestServer FServer;
    std::vector<std::unique_ptr<TqorPgTestDatabase>> FPgDbs;
    LogCapture FLog;
};

TEST_P(CacheOnEngine, EntriesShareOneServerAndADatabaseNamedTwiceOneConnection)
{
    auto db = Connected({0, 1, 0});
    // Three entries, but one server, and two databases because the first is named twice.
    EXPECT_EQ(db->rsc().Count(), 1);
    EXPECT_EQ(db->dbc().Count(), 2);
    // A database is found equally by its entry and by its key, and both ways must return the same
    // object.
    EXPECT_EQ(db->GetDDB(Entry(0)), db->GetDDB(Entry(0).DatabaseKey()));
    EXPECT_NE(db->GetDDB(Entry(0)), db->GetDDB(Entry(1)));
}

TEST_P(CacheOnEngine, HelpersOnServerAndCache)
{
    auto db = Connected({0});
    const RCustomerInfo ci = Entry(0);
    Seed(*db, ci);
    db->PrepareMainThread();

    // One splash row per cached table, each answered "OK"; the x-tables do not exist.
    ASSERT_TRUE(FGui.Rows.contains(ci.DatabaseKey() + QStringLiteral("_Object")));
    EXPECT_FALSE(FGui.Rows.contains(ci.DatabaseKey() + QStringLiteral("_xAlarmLink")));
    // With one database connected there are exactly 19 rows, so a table added to the cache or
    // taken from it has to change this number.
    EXPECT_EQ(FGui.Rows.size(), 19);
    EXPECT_EQ(FGui.Results.count(QStringLiteral("OK")), 19);

    // GetEDS ignores case; the level-2 table has the server's rows and its server table.
    TjsnxCachedDataSet* eds = db->GetEDS(ci, QStringLiteral("dataONLINE"));
    ASSERT_NE(eds, nullptr);
    // The spelling must not create a second dataset: both calls return the same pointer.
    EXPECT_EQ(eds, db->GetEDS(ci, QStringLiteral("DataOnline")));
    EXPECT_EQ(eds->RecordCount(), 3);
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id;element_id"), {ci.customer_id, 2}));
    EXPECT_DOUBLE_EQ(eds->FieldByName(QStringLiteral("value")).AsFloat(), 4.5);
    // The link to the server table is what writes go through, since the cached rows are only a
    // copy.
    ASSERT_NE(eds->RemoteDataSet(), nullptr);
    EXPECT_EQ(db->GetEDS(ci, QStringLiteral("NoSuchTable")), nullptr);

    // SQL on the level-2 cache names tables identification_table.
    const TqorParams byCustomer{{QStringLiteral("c"), ci.customer_id}};
    // The database key is put into the table name because all the customer databases share one
    // level-2 cache, while the customer number stays a bound value.
    auto q = db->GetEQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1_Element WHERE customer_id = :c").arg(ci.DatabaseKey()),
                           &byCustomer);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->FieldByName(QStringLiteral("n")).AsInteger(), 3);

    // Unknown database: null and -1, no exception.
    RCustomerInfo unknown = ci;
    // A copy of a valid entry with only the database name changed, so nothing else can be the
    // reason for the refusal.
    unknown.database_name = QStringLiteral("nowhere");
    EXPECT_EQ(db->OpenRSql(unknown, QStringLiteral("SELECT 1")), nullptr);
    EXPECT_EQ(db->ExecRSQL(unknown, QStringLiteral("DELETE FROM Journal")), -1);
    // Caught by hand because the beginning of the message is checked too. Unlike an unknown
    // database, a bad statement on a known one throws.
    try {
        db->OpenRSql(ci, QStringLiteral("SELECT * FROM NoSuchTable"));
        ADD_FAILURE() << "no exception";
    } catch (const EqorDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Dotaz nevratil vysledek ! "))) << e.Message().toStdString();
    }

    // A failing GetEQuery: null and exactly one log line.
    EXPECT_EQ(db->GetEQuery(QStringLiteral("SELECT * FROM no_such_cached_table")), nullptr);
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral(" EqorDatabaseError | ")));
    // Lines are written in the order queued: once a marker queued after the
    // call is written, every line of the call is.
    AppLog(QStringLiteral("marker: after the failing query"));
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("marker: after the failing query")));
    EXPECT_EQ(FLog.Count(QStringLiteral(" EqorDatabaseError | ")), 1);

    // The liveness report (sent by the cache thread, one at a time), and the server statistics.
    auto liveCounter = [&] {
        auto live = db->OpenRSql(ci, QStringLiteral("SELECT live_counter FROM Client WHERE customer_id = :c AND client_id = 1"),
                                 &byCustomer);
        return live ? live->FieldByName(QStringLiteral("live_counter")).AsInteger() : -1;
    };
    db->qor_client_live(ci);
    ASSERT_TRUE(WaitUntil([&] { return liveCounter() == 1; }));
    // Sent only after the first report has been seen on the server, so the counter must go through
    // 1 to reach 2.
    db->qor_client_live(ci);
    ASSERT_TRUE(WaitUntil([&] { return liveCounter() == 2; }));
    QStringList stats;
    db->GetDDB(ci)->GetServerStatsAll(stats);
    // One line per figure, in a fixed order, with a label and a bar before the value.
    ASSERT_EQ(stats.size(), 3);
    EXPECT_TRUE(stats.at(0).startsWith(QStringLiteral("Čas SQL serveru|")));
    EXPECT_TRUE(stats.at(1).startsWith(QStringLiteral("Verze SQL serveru|")));
    EXPECT_TRUE(stats.at(2).startsWith(QStringLiteral("SQL doba běhu|")));
}

TEST_P(CacheOnEngine, ServerValueReachesLevel2AfterOnePassAndOneLoadData)
{
    auto db = Connected({0, 1});
    const RCustomerInfo ci = Entry(1);
    // Both databases get the same element numbers, so a mix-up between them would show in the
    // checks on the second one.
    Seed(*db, Entry(0));
    Seed(*db, ci);
    db->PrepareMainThread();

    const TqorParams p{{QStringLiteral("c"), ci.customer_id}};
    // ExecRSQL returns the number of rows changed; a 1 here rules out an update that missed its
    // row.
    ASSERT_EQ(db->ExecRSQL(ci, QStringLiteral("UPDATE DataOnline SET value = 21.5 WHERE customer_id = :c AND element_id = 2"), &p), 1);
    TjsnxCachedDataSet* eds = db->GetEDS(ci, QStringLiteral("DataOnline"));
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id;element_id"), {ci.customer_id, 2}));
    // The write went to the server alone, so level 2 must still show the old value.
    EXPECT_DOUBLE_EQ(eds->FieldByName(QStringLiteral("value")).AsFloat(), 4.5);

    // One whole pass that starts after the write, then one LoadData.
    const quint64 before = db->MainThread()->PassCount();
    ASSERT_TRUE(WaitUntil([&] {
        // Signalled on every poll because a single signal need not bring both of the passes that
        // are waited for.
        db->MainThread()->Signal();
        return db->MainThread()->PassCount() >= before + 2;
    }));
    ASSERT_TRUE(LoadDataWhenIdle(*db, FLog));
    // The row is located again, as the position from before LoadData is not relied on.
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id;element_id"), {ci.customer_id, 2}));
    EXPECT_DOUBLE_EQ(eds->FieldByName(QStringLiteral("value")).AsFloat(), 21.5);
    // The SQL copy is kept beside the dataset and brought up to date separately, so the same value
    // is checked there too.
    auto q = db->GetEQuery(QStringLiteral("SELECT value FROM %1_DataOnline WHERE customer_id = :c AND element_id = 2").arg(ci.DatabaseKey()),
                           &p);
    ASSERT_NE(q, nullptr);
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("value")).AsFloat(), 21.5);
}

TEST_P(CacheOnEngine, SqlOnLevel2SeesEveryChangeOfTheLastLoadDataAndNoLater)
{
    auto db = Connected({0});
    const RCustomerInfo ci = Entry(0);
    const QString key = ci.DatabaseKey();
    Seed(*db, ci);
    const TqorParams p{{QStringLiteral("c"), ci.customer_id}};
    db->ExecRSQL(ci, QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn) VALUES (:c, 1, 'A'), (:c, 2, 'B')"), &p);
    db->ExecRSQL(ci, QStringLiteral("INSERT INTO ObjectOnline (customer_id, object_id, state) VALUES (:c, 1, 1)"), &p);
    db->PrepareMainThread();
    // Besides the two further passes it waits until no pass is running, so the checks that follow
    // do not look at a cache that is still being filled.
    auto pass = [&] {
        const quint64 before = db->MainThread()->PassCount();
        return WaitUntil([&] {
                   db->MainThread()->Signal();
                   return db->MainThread()->PassCount() >= before + 2;
               })
               && WaitUntil([&] { return !db->MainThread()->UpdateInProgress(); });
    };
    // Runs SQL on level 2 and joins the first column with commas. A failed query gives (null),
    // which cannot be mistaken for an empty result. One arg call replaces each %1 in the text, so
    // a join may name several tables.
    auto text = [&](const QString& sql) {
        auto q = db->GetEQuery(sql.arg(key), &p);
        if (!q)
            return QStringLiteral("(null)");
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString();
        return out.join(u',');
    };
    const QString elements = QStringLiteral("SELECT name FROM %1_Element WHERE customer_id = :c ORDER BY element_id");
    // Quoted and in capitals, yet it has to reach the Object table, because SQLite ignores case in
    // quoted names as well.
    const QString objects = QStringLiteral("SELECT object_sn FROM \"%1_OBJECT\" WHERE customer_id = :c ORDER BY object_id");
    const QString online = QStringLiteral("SELECT COUNT(*) FROM %1_ObjectOnline WHERE customer_id = :c");
    EXPECT_EQ(text(elements), QStringLiteral("T,T,T"));
    EXPECT_EQ(text(objects), QStringLiteral("A,B"));

    // A row changed, one deleted, rows added, in tables whose names begin alike.
    db->ExecRSQL(ci, QStringLiteral("UPDATE Element SET name = 'U' WHERE customer_id = :c AND element_id = 2"), &p);
    db->ExecRSQL(ci, QStringLiteral("DELETE FROM Element WHERE customer_id = :c AND element_id = 1"), &p);
    db->ExecRSQL(ci, QStringLiteral("UPDATE Object SET object_sn = 'Z' WHERE customer_id = :c AND object_id = 2"), &p);
    db->ExecRSQL(ci, QStringLiteral("INSERT INTO ObjectOnline (customer_id, object_id, state) VALUES (:c, 2, 1), (:c, 3, 1)"), &p);
    ASSERT_TRUE(pass());
    // Level 1 changed, level 2 not yet: SQL still sees the last LoadData.
    EXPECT_EQ(text(elements), QStringLiteral("T,T,T"));
    EXPECT_EQ(text(online), QStringLiteral("1"));
    ASSERT_TRUE(LoadDataWhenIdle(*db, FLog));
    // The expected texts follow from the changes above: object 2 became Z, one online row grew to
    // three, and of the elements 1, 2 and 3 the first is gone and the second is U. The join then
    // gives 2, since element 1 still has an online row but no partner.
    EXPECT_EQ(text(objects), QStringLiteral("A,Z"));
    EXPECT_EQ(text(online), QStringLiteral("3"));
    EXPECT_EQ(text(elements), QStringLiteral("U,T"));
    // A join over several tables, and the raw connection, see the same picture.
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM %1_Element e JOIN %1_DataOnline d ON d.element_id = e.element_id "
                                  "WHERE e.customer_id = :c")),
              QStringLiteral("2"));
    db->ExecRSQL(ci, QStringLiteral("DELETE FROM Element WHERE customer_id = :c"), &p);
    ASSERT_TRUE(pass());
    ASSERT_TRUE(LoadDataWhenIdle(*db, FLog));
    // No GetEQuery has run since the last LoadData, so the copy must be up to date for a reader
    // that uses the connection directly.
    QSqlQuery raw(QSqlDatabase::database(db->Level2ConnectionName(), false));
    ASSERT_TRUE(raw.exec(QStringLiteral("SELECT COUNT(*) FROM %1_Element").arg(key)));
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.value(0).toInt(), 0);
    EXPECT_EQ(db->GetEDS(ci, QStringLiteral("Element"))->RecordCount(), 0);
}

TEST_P(CacheOnEngine, LoadDataDuringAPassChangesNothing)
{
    // Both flags are shared with the cache thread, hence atomic. They are declared before db so
    // that they still exist while db is being destroyed and its thread ends.
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    auto db = Connected({0});
    const RCustomerInfo ci = Entry(0);
    Seed(*db, ci);
    // Stops a pass in the middle of a table, from inside the thread.
    db->OnBeforeCacheTable = [&](const TqorLevel1Table&) {
        while (hold.load()) {
            held.store(true);
            QThread::msleep(5);
        }
    };
    db->PrepareMainThread();
    // The first pass ends before the change, so the held pass below is one
    // that started after it (on a slow machine the first pass could still
    // be reading the table while the change is made).
    ASSERT_TRUE(WaitUntil([&] { return db->MainThread()->PassCount() > 0 && !db->MainThread()->UpdateInProgress(); }));
    const TqorParams p{{QStringLiteral("c"), ci.customer_id}};
    db->ExecRSQL(ci, QStringLiteral("UPDATE DataOnline SET value = 99 WHERE customer_id = :c"), &p);
    // Set before the signal, so the pass it starts is sure to stop at its first table.
    hold.store(true);
    db->MainThread()->Signal();
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    ASSERT_TRUE(db->MainThread()->UpdateInProgress());
    // Has to return without copying anything, because level 1 may be half updated at this point.
    // The log line gives the reason and the row keeps 4.5.
    db->LoadData();
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("MainThread.UpdateInProgress = 1")));
    TjsnxCachedDataSet* eds = db->GetEDS(ci, QStringLiteral("DataOnline"));
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id;element_id"), {ci.customer_id, 1}));
    EXPECT_DOUBLE_EQ(eds->FieldByName(QStringLiteral("value")).AsFloat(), 4.5);
    // Read while the pass is still held, so a higher count later means that this very pass has
    // finished.
    const quint64 passes = db->MainThread()->PassCount();
    hold.store(false);
    ASSERT_TRUE(WaitUntil([&] { return db->MainThread()->PassCount() > passes && !db->MainThread()->UpdateInProgress(); }));
    db->LoadData();
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id;element_id"), {ci.customer_id, 1}));
    EXPECT_DOUBLE_EQ(eds->FieldByName(QStringLiteral("value")).AsFloat(), 99.0);
}

TEST_P(CacheOnEngine, Level2SyncWhoseCommitFailsIsRedoneByTheNextQuery)
{
    auto db = Connected({0});
    const RCustomerInfo ci = Entry(0);
    Seed(*db, ci);
    db->PrepareMainThread();
    const QString table = ci.DatabaseKey() + QStringLiteral("_DataOnline");
    // The level-2 connection itself, since the sync runs on it and the setting made below applies
    // to one connection only.
    QSqlDatabase ee = QSqlDatabase::database(db->Level2ConnectionName(), false);
    // Every row the sync writes adds one whose parent is checked only at
    // COMMIT: the sync's commit fails until the parent exists.
    for (const QString& sql : {QStringLiteral("PRAGMA foreign_keys = ON"),
                               QStringLiteral("CREATE TABLE main.guard_parent (id INTEGER PRIMARY KEY)"),
                               QStringLiteral("CREATE TABLE main.guard_child (pid INTEGER REFERENCES guard_parent (id) "
                                              "DEFERRABLE INITIALLY DEFERRED)"),
                               QStringLiteral("CREATE TRIGGER main.guard_sync AFTER INSERT ON %1 "
                                              "BEGIN INSERT INTO guard_child VALUES (99); END").arg(table)}) {
        QSqlQuery q(ee);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    const TqorParams p{{QStringLiteral("c"), ci.customer_id}};
    ASSERT_EQ(db->ExecRSQL(ci, QStringLiteral("UPDATE DataOnline SET value = 21.5 WHERE customer_id = :c AND element_id = 2"), &p), 1);
    const quint64 before = db->MainThread()->PassCount();
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return db->MainThread()->PassCount() >= before + 2;
    }));
    ASSERT_TRUE(LoadDataWhenIdle(*db, FLog));
    // Each call goes through GetEQuery and so gives the sync another chance to run. The -1 marks a
    // query that returned nothing, which neither expected value can be confused with.
    const auto value = [&] {
        auto q = db->GetEQuery(QStringLiteral("SELECT value FROM %1 WHERE customer_id = :c AND element_id = 2").arg(table), &p);
        return q ? q->FieldByName(QStringLiteral("value")).AsFloat() : -1.0;
    };
    // The refused commit leaves the last stored copy and says so.
    EXPECT_DOUBLE_EQ(value(), 4.5);
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("Transakci nelze potvrdit"), 1, 60000, true));
    // The table was not taken as synced: the next query writes it again.
    QSqlQuery allow(ee);
    // With parent 99 present the deferred check passes. No LoadData follows, so the value 21.5 can
    // only come from the query repeating the sync that failed.
    ASSERT_TRUE(allow.exec(QStringLiteral("INSERT INTO main.guard_parent (id) VALUES (99)")));
    EXPECT_DOUBLE_EQ(value(), 21.5);
}

TEST_P(CacheOnEngine, PausedThreadClosesLevel1AndPauseLoadStopsLoadData)
{
    auto db = Connected({0});
    Seed(*db, Entry(0));
    db->PrepareMainThread();
    // PauseLoad stops only the copying into level 2, whereas SetPauseThread below stops the cache
    // thread. The two are independent switches.
    db->PauseLoad = true;
    db->LoadData();
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("TdbMain.LoadData - paused")));
    db->PauseLoad = false;

    db->MainThread()->SetPauseThread(true);
    // The signal wakes the thread so that it notices the pause; the log line shows that it has.
    db->MainThread()->Signal();
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("TdbThread.Execute - paused")));
    ASSERT_TRUE(WaitUntil([&] { return !db->MainThread()->UpdateInProgress(); }));
    // The pause has closed the level-1 tables. LoadData finds them inactive and tries to open them
    // again, which the two log lines report.
    db->LoadData();
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral(" active = .F. try REOPEN")));
    EXPECT_TRUE(FLog.WaitFor(QStringLiteral("OK: #745A OK")));
    // The rows stay readable.
    EXPECT_EQ(db->GetEDS(Entry(0), QStringLiteral("Element"))->RecordCount(), 3);
    db->CloseTables();
    db->MainThread()->SetPauseThread(false);
}

INSTANTIATE_TEST_SUITE_P(Engines, CacheOnEngine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------- bad input

class BadInput : public ::testing::Test {
protected:
    // Storage and data folders are temporary here as well, so each test starts without any
    // databases left from another.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FConfig.Storage = FStorage.path() + QStringLiteral("/Tavrinix/");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    // Builds a new TdbMain for the single entry; one from an earlier call in the same test is
    // destroyed when it is replaced. The default account is enough for embedded databases.
    bool ConnectWith(const RCustomerInfo& ci, const RDatabaseAccount& account = RDatabaseAccount())
    {
        FConfig.Entries = {ci};
        FDb = std::make_unique<TdbMain>(&FConfig, account);
        FDb->SetGuiInfo(&FGui);
        return FDb->Connect();
    }
    QTemporaryDir FData;
    QTemporaryDir FStorage;
    TestConfig FConfig;
    RecordingGui FGui;
    LogCapture FLog;
    // Declared last and therefore destroyed first, while the configuration and the splash recorder
    // it points to still exist.
    std::unique_ptr<TdbMain> FDb;
};

TEST_F(BadInput, UnreachableServerIsReportedInTheSplash)
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. After the probe is closed the number is known to
    // have been free, so the connection is refused instead of reaching some other service.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();  // nothing listens there now
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(QStringLiteral("127.0.0.1"), port, QStringLiteral("data"))));
    EXPECT_TRUE(FGui.Rows.contains(QStringLiteral("Server: 127.0.0.1 není dostupný")));
    EXPECT_EQ(FDb->dbc().Count(), 0);
}

TEST_F(BadInput, WrongPasswordIsRefusedWithoutShowingIt)
{
    TAVRIN_REQUIRE_PG(server);
    TqorPgTestDatabase pgdb(server, QStringLiteral("tavrin_bad"));
    ASSERT_TRUE(pgdb.Ok());
    // An unusual text, so that finding it anywhere in the log or the splash can only mean that the
    // password was written out.
    RDatabaseAccount account{server.User, QStringLiteral("Wr0ng-Secret-xyz")};
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(server.Host, server.Port, pgdb.Name()), account));
    ASSERT_EQ(FDb->ConnectErrors().size(), 1);
    EXPECT_TRUE(FDb->ConnectErrors().first().contains(QStringLiteral("chybné jméno nebo heslo")))
        << FDb->ConnectErrors().first().toStdString();
    // Closing is done first so that messages written while the connections end are searched too.
    // The marker then shows that the log is complete up to this point.
    FDb.reset();
    AppLog(QStringLiteral("marker: connections closed"));
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("marker: connections closed")));
    EXPECT_FALSE(FLog.Text().contains(QStringLiteral("Wr0ng-Secret-xyz")));
    EXPECT_FALSE(FLog.Text(true).contains(QStringLiteral("Wr0ng-Secret-xyz")));
    EXPECT_FALSE(FGui.Rows.join(u' ').contains(QStringLiteral("Wr0ng-Secret-xyz")));
}

TEST_F(BadInput, DatabaseWithoutSchemaIsRefusedAndLeftUntouched)
{
    TAVRIN_REQUIRE_PG(server);
    TqorPgTestDatabase pgdb(server, QStringLiteral("tavrin_empty"));
    ASSERT_TRUE(pgdb.Ok());
    RDatabaseAccount account{server.User, server.Password};
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(server.Host, server.Port, pgdb.Name()), account));
    ASSERT_FALSE(FGui.Rows.isEmpty());
    EXPECT_TRUE(FGui.Rows.last().contains(QStringLiteral("neobsahuje schéma"))) << FGui.Rows.last().toStdString();
    // The application's own connections go before the database is inspected.
    FDb.reset();
    const QString name = QStringLiteral("probe_empty");
    {
        QSqlDatabase c = pgdb.Connect(name);
        // An empty list shows that the refused connection did not create the schema on its own, as
        // happens for a missing embedded database.
        EXPECT_TRUE(TqorSqlDialect::TableNames(c).isEmpty());
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(BadInput, MissingDatabaseOnTheServer)
{
    TAVRIN_REQUIRE_PG(server);
    RDatabaseAccount account{server.User, server.Password};
    // The server is reachable and the account is valid, so the missing database is the only reason
    // left. On a server it is reported and not created.
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(server.Host, server.Port, QStringLiteral("tavrin_no_such_db")), account));
    EXPECT_TRUE(FGui.Rows.last().contains(QStringLiteral("neexistuje"))) << FGui.Rows.last().toStdString();
}

TEST_F(BadInput, DamagedSqliteFileIsReportedAndNotOverwritten)
{
    const QString file = TDataBaseConnection::EmbeddedDatabaseFile(QStringLiteral("broken"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Filled to 8192 bytes with a start that is not the SQLite header, so the file exists, has a
    // plausible size and still cannot be opened as a database.
    QByteArray garbage(8192, '\x5a');
    garbage.replace(0, 10, "not sqlite");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(QStringLiteral("local"), 0, QStringLiteral("broken"))));
    ASSERT_FALSE(FGui.Rows.isEmpty());
    EXPECT_TRUE(FGui.Rows.last().contains(QStringLiteral("poškozený"))) << FGui.Rows.last().toStdString();
    FDb.reset();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, because a damaged file may be all that is left of the customer's
    // data.
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(BadInput, MissingEmbeddedDatabaseIsCreatedWithTheSchema)
{
    // An empty host selects the embedded engine just as local does.
    EXPECT_TRUE(ConnectWith(TestConfig::Entry(QString(), 0, QStringLiteral("fresh")))) << FGui.Rows.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(TDataBaseConnection::EmbeddedDatabaseFile(QStringLiteral("fresh"))));
    EXPECT_TRUE(FDb->ConnectErrors().isEmpty());
    // A name that could leave the data folder is refused before any file is touched.
    EXPECT_FALSE(ConnectWith(TestConfig::Entry(QStringLiteral("local"), 0, QStringLiteral("../evil"))));
    EXPECT_TRUE(FGui.Rows.last().contains(QStringLiteral("neplatný")));
    EXPECT_FALSE(QFile::exists(FData.path() + QStringLiteral("/evil.sqlite")));
}

TEST_F(BadInput, DatabaseWithoutTableStateIsLoggedEveryPassAndOthersStayFresh)
{
    // Two embedded databases; the first loses its TableState.
    FConfig.Entries = {TestConfig::Entry(QStringLiteral("local"), 0, QStringLiteral("nostate"), 1),
                       TestConfig::Entry(QStringLiteral("local"), 0, QStringLiteral("good"), 2)};
    // Built here directly because ConnectWith takes a single entry, and this case needs a healthy
    // database next to the broken one.
    FDb = std::make_unique<TdbMain>(&FConfig);
    ASSERT_TRUE(FDb->Connect());
    const RCustomerInfo bad = FConfig.Entries.at(0);
    const RCustomerInfo good = FConfig.Entries.at(1);
    // Dropped only after Connect, which creates the schema in a missing embedded database and
    // would otherwise bring the table along.
    FDb->ExecRSQL(bad, QStringLiteral("DROP TABLE TableState"));
    FDb->ExecRSQL(good, QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (2, 'A')"));
    FDb->PrepareMainThread();
    // Changed after the caches were prepared, so the name B shows that passes still serve this
    // database although the one listed before it fails.
    FDb->ExecRSQL(good, QStringLiteral("UPDATE Customer SET name = 'B' WHERE customer_id = 2"));
    ASSERT_TRUE(FLog.WaitFor(QStringLiteral("Nelze nalezt TableState client data set"), 1, 60000, true));
    const quint64 before = FDb->MainThread()->PassCount();
    ASSERT_TRUE(WaitUntil([&] {
        FDb->MainThread()->Signal();
        return FDb->MainThread()->PassCount() >= before + 2;
    }));
    // Two finished passes must give at least two lines: the fault is reported anew each time and
    // not just once.
    EXPECT_GE(FLog.Count(QStringLiteral("Nelze nalezt TableState client data set"), true), 2);
    ASSERT_TRUE(LoadDataWhenIdle(*FDb, FLog));
    TjsnxCachedDataSet* eds = FDb->GetEDS(good, QStringLiteral("Customer"));
    ASSERT_NE(eds, nullptr);
    ASSERT_TRUE(eds->Locate(QStringLiteral("customer_id"), 2));
    EXPECT_EQ(eds->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("B"));
}

// ------------------------------------------------------------- server loss

TEST(ServerLoss, ServerStoppedDuringAPassReconnectsAfterRestart)
{
    TAVRIN_REQUIRE_PG(shared);
    (void)shared;
    // A server of this test's own: stopping the shared one would break others.
    TqorPgPrivateServer priv;
    ASSERT_TRUE(priv.Start()) << priv.Error().toStdString();
    const TqorPgTestServer server = priv.Server();
    TqorPgTestDatabase pgdb(server, QStringLiteral("tavrin_loss"));
    // Created inside the private server, so it has to be destroyed while that server is running.
    ASSERT_TRUE(pgdb.Ok()) << pgdb.Error().toStdString();
    ASSERT_EQ(CreateSchemaIn([&](const QString& n) { return pgdb.Connect(n); }), QString());

    LogCapture log;
    QTemporaryDir storage;
    TestConfig config;
    config.Storage = storage.path() + QStringLiteral("/Tavrinix/");
    config.Entries = {TestConfig::Entry(server.Host, server.Port, pgdb.Name())};
    // Counts on the cache thread and is read here, hence atomic. Like the log and the
    // configuration it is declared before db and outlives the thread.
    std::atomic<int> tablesSeen{0};
    auto db = std::make_unique<TdbMain>(&config, RDatabaseAccount{server.User, server.Password});
    ASSERT_TRUE(db->Connect());
    db->OnBeforeCacheTable = [&](const TqorLevel1Table&) { tablesSeen.fetch_add(1); };
    db->PrepareMainThread();
    EXPECT_TRUE(db->RemoteServerAvailable());

    // Stop the server while the thread is inside a pass.
    ASSERT_TRUE(WaitUntil([&] { return tablesSeen.load() >= 3; }));
    ASSERT_TRUE(priv.Stop()) << priv.Error().toStdString();
    // Waits for both signs: a table that could not be opened and the attempt to reconnect. The
    // signals keep the passes coming, since one that began before the stop may not show them.
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return log.Count(QStringLiteral("Exception: ExecuteOneDataSet aCDS.Open ")) >= 1
               && log.Count(QStringLiteral("POkud o reconnect #RC1")) >= 1;
    }));
    EXPECT_FALSE(db->RemoteServerAvailable());

    // The entry still has the old host and port, so reconnecting depends on the server coming back
    // at the same address.
    ASSERT_TRUE(priv.Start()) << priv.Error().toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return log.Count(QStringLiteral("Reconnection OK")) >= 1;
    }));
    // Polled instead of read once, as the log line and the flag need not change at the same
    // moment.
    EXPECT_TRUE(WaitUntil([&] { return db->RemoteServerAvailable(); }));
    // The main thread's sessions reopen too: a write through a cached
    // table's server table, and a statement.
    const RCustomerInfo ci = config.Entries.first();
    TqorDataSet* remote = db->GetEDS(ci, QStringLiteral("Customer"))->RemoteDataSet();
    ASSERT_NE(remote, nullptr);
    // This dataset uses a session of the main thread, which also broke when the server stopped and
    // is not the one the cache thread has just repaired.
    remote->Open();
    remote->Append();
    remote->FieldByName(QStringLiteral("customer_id")).SetAsInteger(77);
    EXPECT_NO_THROW(remote->Post());
    EXPECT_EQ(db->ExecRSQL(ci, QStringLiteral("INSERT INTO Journal (customer_id, message_short) VALUES (1, 'po výpadku')")), 1);
    // Ends the thread and closes its connections while the server is still up, so that the test
    // database can then be removed.
    db.reset();  // the thread ends: not stuck
    // The database goes before the server (its destructor connects to it).
}

}  // namespace
