// Servers that hang, refuse or restart: statement deadlines with the
// server's cancel, a machine that accepts TCP but never answers, a frozen
// server during the cache thread's passes, and one reconnect per session
// after a restart, with nothing said on stderr.
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_main.h"
#include "db_test_support.h"
#include "fixtures/stderr_capture.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

// Short waits, so that the outages of these tests last a second or two.
RDatabaseTimeouts ShortTimeouts()
{
    RDatabaseTimeouts t;
    t.ConnectS = 2;
    t.StatementMs = 400;
    t.ThreadStatementMs = 400;
    t.DeadlineGraceMs = 300;
    t.ProbeMs = 300;
    return t;
}

// Records the connection attempts and statements the calling thread makes
// while recording, when it is the thread that created the recorder.
class MainThreadTraffic {
public:
    MainThreadTraffic()
        : FThread(QThread::currentThread())
    {
        SetServerTrafficObserver([this](TqorServerTraffic kind, const QString&) {
            if (QThread::currentThread() != FThread || !Recording.load())
                return;
            (kind == TqorServerTraffic::stConnect ? Connects : Statements).fetch_add(1);
        });
    }
    ~MainThreadTraffic() { SetServerTrafficObserver({}); }

    std::atomic<bool> Recording{false};
    std::atomic<int> Connects{0};
    std::atomic<int> Statements{0};

private:
    QThread* FThread;
};

bool QtSqlWarned(const QString& err)
{
    for (const char* mark : {"QSql", "QPSQL", "database not open", "still in use", "does not belong"})
        if (err.contains(QLatin1String(mark)))
            return true;
    return false;
}

// A private server with one customer database holding the schema and a few rows.
struct PrivateInstallation {
    TqorPgPrivateServer Priv;
    TqorPgTestServer Server;
    std::unique_ptr<TqorPgTestDatabase> Db;
    QTemporaryDir Storage;
    TestConfig Config;

    QString Start()
    {
        if (!Priv.Start())
            return Priv.Error();
        Server = Priv.Server();
        Db = std::make_unique<TqorPgTestDatabase>(Server, QStringLiteral("tavrin_outage"));
        if (!Db->Ok())
            return Db->Error();
        const QString schema = CreateSchemaIn([&](const QString& n) { return Db->Connect(n); });
        if (!schema.isEmpty())
            return schema;
        const QString rows = ExecIn([&](const QString& n) { return Db->Connect(n); },
                                    {QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (1, 'A')"),
                                     QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc) VALUES (1, 1, 'PC')"),
                                     QStringLiteral("INSERT INTO TableState (table_name) VALUES ('Object')")});
        if (!rows.isEmpty())
            return rows;
        Config.Storage = Storage.path() + QStringLiteral("/Tavrinix/");
        Config.Entries = {TestConfig::Entry(Server.Host, Server.Port, Db->Name())};
        return {};
    }
    RCustomerInfo Ci() const { return Config.Entries.first(); }
    std::unique_ptr<TdbMain> Layer()
    {
        auto db = std::make_unique<TdbMain>(&Config, RDatabaseAccount{Server.User, Server.Password});
        db->SetTimeouts(ShortTimeouts());
        return db;
    }
};

// ------------------------------------------------------------ deadlines

TEST(StatementDeadline, TheServersOwnLimitKeepsTheSessionTheClientsCutsItAndCancelsTheStatement)
{
    TAVRIN_REQUIRE_PG(server);
    TqorPgTestDatabase pgdb(server, QStringLiteral("tavrin_deadline"));
    ASSERT_TRUE(pgdb.Ok()) << pgdb.Error().toStdString();
    ASSERT_EQ(CreateSchemaIn([&](const QString& n) { return pgdb.Connect(n); }), QString());
    LogCapture log;
    QTemporaryDir storage;
    TestConfig config;
    config.Storage = storage.path() + QStringLiteral("/Tavrinix/");
    config.Entries = {TestConfig::Entry(server.Host, server.Port, pgdb.Name())};
    const RCustomerInfo ci = config.Entries.first();

    struct Case {
        const char* name;
        int serverLimitMs;  // the server's statement_timeout
        int graceMs;        // the session's client-side limit is the server's plus this
        int capMs;          // a lower limit for the statement (0: none)
        bool raw;           // sent past the layer's statement helpers
        bool lost;
    };
    const Case cases[] = {
        // A live server ends a long statement itself: an error, the session stays.
        {"server limit first", 300, 20000, 0, false, false},
        // The statement's deadline passes first: the session is cut and lost,
        // and the cancel request stops the statement on the server.
        {"statement deadline first", 60000, 5000, 300, false, true},
        // A round trip that no statement helper arms (a commit, the
        // deallocation of a prepared query) is bounded by the session's watch.
        {"session watch", 3000, -2700, 0, true, true},
    };
    int cut = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RDatabaseTimeouts t;
        t.StatementMs = c.serverLimitMs;
        t.DeadlineGraceMs = c.graceMs;
        TdbMain db(&config, RDatabaseAccount{server.User, server.Password});
        db.SetTimeouts(t);
        ASSERT_TRUE(db.Connect());
        const QString marker = QStringLiteral("deadline_case_%1_%2").arg(cut).arg(QCoreApplication::applicationPid());
        const QString sql = QStringLiteral("SELECT pg_sleep(30) AS %1").arg(marker);
        bool lost = false;
        if (c.raw) {
            // The kernel must see the request after the session's last
            // answer (the log-in's), not in the same millisecond.
            QThread::msleep(20);
            QSqlQuery q(db.GetDDB(ci)->Database());
            EXPECT_FALSE(q.exec(sql));
            lost = !db.GetDDB(ci)->IsOpen();
        } else {
            try {
                TqorStatementDeadline::TThreadCap cap(c.capMs);
                db.ExecRSQL(ci, sql);
                ADD_FAILURE() << "the statement ended by itself";
            } catch (const EqorConnectionLost&) {
                lost = true;
            } catch (const EqorDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("statement timeout"))) << e.Message().toStdString();
            }
        }
        cut += lost ? 1 : 0;
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(db.GetDDB(ci)->IsOpen(), !c.lost);
        // Nothing of it keeps running on the server.
        EXPECT_TRUE(WaitUntil([&] {
            return PgAdminExec(server, QStringLiteral("DO $x$BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity "
                                                      "WHERE state = 'active' AND query LIKE '%%%1%%' AND query NOT LIKE '%%pg_stat_activity%%') "
                                                      "THEN RAISE EXCEPTION 'running'; END IF; END$x$")
                                               .arg(marker))
                .isEmpty();
        }, 10000));
        // The next statement works: on the same session, or (without a cache
        // thread watching the server) on a session reopened once.
        EXPECT_EQ(db.ExecRSQL(ci, QStringLiteral("INSERT INTO Journal (customer_id, message_short) VALUES (1, 'x')")), 1);
        EXPECT_EQ(db.ExecRSQL(ci, QStringLiteral("DELETE FROM Journal")), 1);
    }
    ASSERT_TRUE(log.WaitFor(QStringLiteral("znovu připojena"), cut));
    QThread::msleep(100);
    EXPECT_EQ(log.Count(QStringLiteral("znovu připojena")), cut);
    EXPECT_EQ(log.Count(QStringLiteral("Server neodpověděl"), true), cut);
}

// A machine that accepts TCP connections and then says nothing.
TEST(BlackHoleServer, IsReportedUnavailableWithoutASessionBeingOpened)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);  // never accepted, never read
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    QTemporaryDir storage;
    TestConfig config;
    config.Storage = storage.path() + QStringLiteral("/Tavrinix/");
    config.Entries = {TestConfig::Entry(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port), QStringLiteral("anything"))};
    MainThreadTraffic traffic;
    traffic.Recording = true;
    RecordingGui gui;
    TdbMain db(&config, RDatabaseAccount{QStringLiteral("tavrin"), QStringLiteral("x")});
    db.SetTimeouts(ShortTimeouts());
    db.SetGuiInfo(&gui);
    EXPECT_FALSE(db.Connect());
    EXPECT_TRUE(gui.Rows.contains(QStringLiteral("Server: 127.0.0.1 není dostupný"))) << gui.Rows.join(u'|').toStdString();
    EXPECT_EQ(traffic.Connects.load(), 0);
    EXPECT_EQ(db.dbc().Count(), 0);
    ::close(fd);
}

// ------------------------------------------------------------ outages

TEST(ServerOutage, FrozenServerEndsTheCachePassWithItsErrorsAndTheMainThreadNeverWaits)
{
    TAVRIN_REQUIRE_PG(shared);
    (void)shared;
    PrivateInstallation inst;  // stopping the shared server would break others
    ASSERT_EQ(inst.Start(), QString());
    LogCapture log;
    auto db = inst.Layer();
    ASSERT_TRUE(db->Connect());
    db->PrepareMainThread();
    const RCustomerInfo ci = inst.Ci();
    MainThreadTraffic traffic;
    TqorStderrCapture err;

    ASSERT_TRUE(inst.Priv.Freeze()) << inst.Priv.Error().toStdString();
    const quint64 passes = db->MainThread()->PassCount();
    // The pass under way (or the next one) stops at its deadline, logs the
    // lost connection and its failed reconnects, and ends.
    ASSERT_TRUE(WaitUntil([&] {
        db->LoadData();
        return !db->RemoteServerAvailable() && db->MainThread()->PassCount() >= passes + 1;
    }));
    EXPECT_GE(log.Count(QStringLiteral("Server neodpověděl"), true), 1);
    EXPECT_GE(log.Count(QStringLiteral("Exception: ExecuteOneDataSet aCDS.Open ")), 1);
    EXPECT_GE(log.Count(QStringLiteral("session not connected")), 1);
    EXPECT_GE(log.Count(QStringLiteral("POkud o reconnect #RC1")), 1);
    EXPECT_GE(log.Count(QStringLiteral("#RC1 nxWT")), 1);

    // What the main refresh does meanwhile neither connects nor sends:
    // level 2 reloads, the liveness report goes to the cache thread, and a
    // statement of the main session is refused at once.
    traffic.Recording = true;
    db->LoadData();
    ASSERT_NE(db->GetEDS(ci, QStringLiteral("Customer")), nullptr);
    EXPECT_EQ(db->GetEDS(ci, QStringLiteral("Customer"))->RecordCount(), 1);
    db->qor_client_live(ci);
    EXPECT_THROW(db->ExecRSQL(ci, QStringLiteral("UPDATE Client SET name_pc = 'PC'")), EqorDatabaseError);
    EXPECT_THROW(db->OpenRSql(ci, QStringLiteral("SELECT 1")), EqorDatabaseError);
    EXPECT_EQ(traffic.Connects.load(), 0);
    EXPECT_EQ(traffic.Statements.load(), 0);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Exception call qor_client_live")));
    traffic.Recording = false;

    ASSERT_TRUE(inst.Priv.Thaw());
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return db->RemoteServerAvailable() && log.Count(QStringLiteral("Reconnection OK")) >= 1;
    }));
    // The main session was never cut: it works on without reconnecting.
    EXPECT_EQ(db->ExecRSQL(ci, QStringLiteral("UPDATE Client SET name_pc = 'PC2'")), 1);
    const quint64 after = db->MainThread()->PassCount();
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return db->MainThread()->PassCount() >= after + 2;
    }));
    db->qor_client_live(ci);
    ASSERT_TRUE(WaitUntil([&] {
        auto live = db->OpenRSql(ci, QStringLiteral("SELECT live_counter FROM Client WHERE client_id = 1"));
        return live && live->FieldByName(QStringLiteral("live_counter")).AsInteger() >= 1;
    }));
    EXPECT_EQ(log.Count(QStringLiteral("Reconnection OK")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("znovu připojena")), 0);
    db.reset();
    const QString said = err.Stop();
    EXPECT_FALSE(QtSqlWarned(said)) << said.toStdString();
}

TEST(ServerOutage, RestartedServerGetsOneReconnectPerSessionAndQtStaysQuiet)
{
    TAVRIN_REQUIRE_PG(shared);
    (void)shared;
    PrivateInstallation inst;
    ASSERT_EQ(inst.Start(), QString());
    LogCapture log;
    auto db = inst.Layer();
    ASSERT_TRUE(db->Connect());
    db->PrepareMainThread();
    const RCustomerInfo ci = inst.Ci();
    TqorStderrCapture err;

    ASSERT_TRUE(inst.Priv.Stop()) << inst.Priv.Error().toStdString();
    // Statements of the main session fail with the database error while the
    // server is away, and prepare nothing on a closed connection.
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(db->ExecRSQL(ci, QStringLiteral("UPDATE Client SET name_pc = 'x'")), EqorDatabaseError);
        EXPECT_THROW(db->OpenRSql(ci, QStringLiteral("SELECT 1")), EqorDatabaseError);
        EXPECT_THROW(db->OpenRTable(ci, QStringLiteral("Client")), EqorDatabaseError);
    }
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return !db->RemoteServerAvailable() && log.Count(QStringLiteral("#RC1 nxWT")) >= 1;
    }));

    ASSERT_TRUE(inst.Priv.Start()) << inst.Priv.Error().toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return db->RemoteServerAvailable() && log.Count(QStringLiteral("Reconnection OK")) >= 1;
    }));
    // Many statements and passes later: each session reconnected once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(db->ExecRSQL(ci, QStringLiteral("UPDATE Client SET name_pc = 'y'")), 1);
        auto q = db->OpenRSql(ci, QStringLiteral("SELECT name_pc FROM Client"));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->FieldByName(QStringLiteral("name_pc")).AsString(), QStringLiteral("y"));
    }
    TqorDataSet* remote = db->GetEDS(ci, QStringLiteral("Customer"))->RemoteDataSet();
    ASSERT_NE(remote, nullptr);
    remote->Open();
    remote->Append();
    remote->FieldByName(QStringLiteral("customer_id")).SetAsInteger(77);
    EXPECT_NO_THROW(remote->Post());
    const quint64 after = db->MainThread()->PassCount();
    ASSERT_TRUE(WaitUntil([&] {
        db->MainThread()->Signal();
        return db->MainThread()->PassCount() >= after + 2;
    }));
    EXPECT_EQ(log.Count(QStringLiteral("Reconnection OK")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Databáze %1 znovu připojena").arg(ci.DatabaseKey())), 1);
    db.reset();
    const QString said = err.Stop();
    EXPECT_FALSE(QtSqlWarned(said)) << said.toStdString();
}

}  // namespace
