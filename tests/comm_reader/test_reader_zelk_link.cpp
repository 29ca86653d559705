// The reader of the maker's loggers on its links: what each request kind
// ends in and sends, over TCP, a serial line and listening, with the
// connection check, the idle request, the logger selection, bad answers and
// what the reader leaves in the logger's row when it goes.

#include "logger_simulator/sim_socat_pair.h"
#include "zelk_fixture.h"

#include <gtest/gtest.h>

namespace {

// Most tests here take Config() and Settings(), change the few fields that decide the link, call
// Start and then judge a Request or Drain by its final status, by the requests the simulator
// recorded and by the reader's log lines. The class adds the dialog's part of a request to the
// shared fixture.
class ReaderZelkLink : public TqorZelkTest {
public:
    // What a dialog prepares: an IDVAR read for the kinds that carry their
    // own frame, nothing for the others.
    static std::function<void(TDLRCommInterface&)> DialogFrame(RRequestType k)
    {
        // These two kinds send a frame that the caller has filled in, so it has to be built before
        // the request is processed. The empty function returned for the other kinds means there is
        // nothing to prepare.
        if (k == rtReadIdVar || k == rtDevelop)
            return [](TDLRCommInterface& r) { ReadIdVarFrame(r, 0x1005); };
        return {};
    }
};

// One row sets a fault in the simulator, sends one request and names the status it must end in,
// together with a command the logger must have seen.
struct KindCase {
    const char* name;
    RRequestType kind;
    TSimFault fault;
    TDLRCommStatus state;
    std::uint8_t sentCommand;  // 0: nothing may reach the logger
};

// Every kind against a working and a silent logger, over TCP and serial.
const KindCase kKinds[] = {
    {"version", rtReadVersion, TSimFault::None, msOK, qorframe::cmdReadVersion},
    {"version, silent logger", rtReadVersion, TSimFault::Silent, msTimeOut, qorframe::cmdReadVersion},
    {"dialog's IDVAR read", rtReadIdVar, TSimFault::None, msOK, qorframe::cmdReadIdVar},
    {"dialog's IDVAR read, bad CRC", rtReadIdVar, TSimFault::BadCrc, msTimeOut, qorframe::cmdReadIdVar},
    {"develop frame", rtDevelop, TSimFault::None, msOK, qorframe::cmdReadIdVar},
    {"restart", rtRestartDatalogger, TSimFault::None, msOK, qorframe::cmdRestart},
    {"restart, half an answer", rtRestartDatalogger, TSimFault::HalfFrame, msTimeOut, qorframe::cmdRestart},
    {"clock", rtSetCurrentTime, TSimFault::None, msOK, qorframe::cmdWriteMemory},
    {"clear FIFO", rtClearFifo, TSimFault::None, msOK, qorframe::cmdReadIdVar},
    {"clear FIFO, silent logger", rtClearFifo, TSimFault::Silent, msTimeOut, qorframe::cmdReadIdVar},
    {"connection check", rtCheckComm, TSimFault::None, msOK, qorframe::cmdReadVersion},
    {"write kind", rtWriteIdvar, TSimFault::None, msUnknown, 0},
    {"simulated check", rtCheckCommTest, TSimFault::None, msOK, 0},
    {"nothing", rtNothing, TSimFault::None, msUnknown, 0},
    {"system data", rtGetSystemData, TSimFault::None, msUnknown, 0},
    {"event data", rtGetEventData, TSimFault::None, msNotConnected, 0},
    {"page drain, garbage", rtGetTimeData, TSimFault::Garbage, msOK, qorframe::cmdReadIdVar},
};

// Takes the simulator and the way to send a request from the caller, so the same table runs over
// TCP and over the serial line, each judged by the device at its own end.
void RunKinds(ReaderZelkLink& t, TLoggerSimulatorRunner& sim,
              const std::function<std::unique_ptr<TDLRCommInterface>(RRequestType)>& request)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        // The device keeps its requests from row to row; without this a command sent for an
        // earlier row could satisfy the present one.
        sim.Device().ClearRequests();
        sim.Device().SetFault(c.fault);
        const auto r = request(c.kind);
        EXPECT_EQ(r->FCommStatus, c.state);
        bool sent = false;
        // One matching frame is enough, since a kind may send several commands: clearing the FIFO,
        // for one, sends its read and three commands more.
        for (const RQORRequestFrame& f : sim.Device().Requests())
            sent = sent || f.typ == c.sentCommand;
        // For rows with 0 not a single request may arrive, even where the status is msOK as with
        // the simulated check.
        if (c.sentCommand != 0)
            EXPECT_TRUE(sent);
        else
            EXPECT_TRUE(sim.Device().Requests().isEmpty());
    }
    // The last row leaves Garbage set, and the callers go on using the same simulator with whole
    // answers.
    sim.Device().SetFault(TSimFault::None);
}

TEST_P(ReaderZelkLink, EveryKindEndsInAFinalStateOverTcp)
{
    if (!InstallationReady())
        return;
    Start(Config());
    RunKinds(*this, *Sim, [this](RRequestType k) { return Request(k, DialogFrame(k)); });
    // The clock went to the logger as the model's time.
    EXPECT_LE(std::abs(Sim->Device().Clock().secsTo(T0())), 5);
    // The clear request to the silent logger counts as well: its commands arrive although no
    // answer comes back, so 2 x 3 = 6.
    EXPECT_EQ(Sim->Device().CommandLog0206().count(5), 6);  // two clear requests of three commands
    // A closed port: nothing to connect to.
    Sim.reset();
    // With the simulator gone its port no longer accepts, and both a plain request and a drain
    // have to report that as not connected, not as a timeout.
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msNotConnected);
    EXPECT_EQ(Drain(), msNotConnected);
    EXPECT_GT(Logger->CommErrCnt(), 0);
}

// The simulator sits on one end of a socat pair and the reader opens the other, so the whole table
// and a page drain run over a serial device without hardware.
TEST_P(ReaderZelkLink, SerialLineServesKindsAndDrainsPages)
{
    if (!InstallationReady())
        return;
    TSocatPair pair;
    ASSERT_TRUE(pair.Start()) << pair.ErrorText().toStdString();
    TLoggerSimulatorRunner serialSim;
    QString err;
    ASSERT_TRUE(serialSim.StartSerial(pair.EndA(), 57600, &err)) << err.toStdString();
    auto c = Config();
    // Type 2 is the serial line, and port then means the number of the serial port instead of a
    // TCP port.
    c->connection_type = 2;
    c->port = 4;
    auto s = Settings();
    QString device;
    // Stands in for the lookup of the port: it notes the number it was asked for and hands back
    // the reader's end of the pair. The check for COM4 below proves that the configured port 4
    // arrived here.
    s.SerialDevice = [&pair, &device](int n) {
        device = QStringLiteral("COM%1").arg(n);
        return pair.EndB();
    };
    Start(c, s);
    // The device to inspect is serialSim; the fixture's own Sim is not on this line and would show
    // no requests.
    RunKinds(*this, serialSim, [this](RRequestType k) { return Request(k, DialogFrame(k)); });
    EXPECT_EQ(device, QStringLiteral("COM4"));
    const int e = FirstElement();
    serialSim.Device().PushPage(TSimDevice::MakePage(T0().addSecs(-120), Same(55)));
    serialSim.Device().PushPage(TSimDevice::MakePage(T0().addSecs(-60), Same(56)));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(serialSim.Device().PageCount(), 0);
    // Both pages are taken in one drain, and the later one decides the online value: raw 56 is
    // shown as 5.6.
    EXPECT_DOUBLE_EQ(Stored(e).value, 5.6);
}

TEST_P(ReaderZelkLink, ListeningServesOnlyTheRowsPeerAndKeepsItsConnection)
{
    if (!InstallationReady())
        return;
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The probe is closed at the end of the block,
        // as the reader has to listen on that port itself.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    auto c = Config();
    // With this text in version the reader waits for the logger to call in on the port and does
    // not connect to it.
    c->version = QStringLiteral("XXXXXXXX");
    c->port = port;
    auto s = Settings();
    // Bounds the wait for the right peer, and so the time the request takes while only the foreign
    // device calls.
    s.ListenWaitMs = 1500;
    Start(c, s);

    // A foreign device (another address) is turned away; the request ends
    // when the wait runs out.
    {
        // The last argument is the address the foreign device calls from, which differs from the
        // one in the logger's row. The block ends its life before the row's own device starts
        // calling.
        TLoggerSimulatorRunner foreign;
        foreign.StartTcpClient(QStringLiteral("127.0.0.1"), port, 50, QStringLiteral("127.0.0.2"));
        EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msNotConnected);
        EXPECT_TRUE(Lines.Has(QStringLiteral("cizi spojeni odmitnuto z 127.0.0.2")));
        // Being turned away means that not even the first command was sent to it.
        EXPECT_TRUE(foreign.Device().Requests().isEmpty());
    }
    // The row's own device is served, and its connection stays for the next request.
    TLoggerSimulatorRunner own;
    own.StartTcpClient(QStringLiteral("127.0.0.1"), port, 50);
    // From here on the listening lines belong to the row's own device alone, which the count
    // further down depends on.
    Lines.Clear();
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msOK);
    QByteArray version;
    EXPECT_TRUE(Reader->p_mdl_version(version));
    EXPECT_TRUE(version.startsWith("SIM-LOGGER"));
    own.Device().PushPage(TSimDevice::MakePage(T0().addSecs(-60), Same(71)));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(own.Device().PageCount(), 0);
    // Two requests, the version and the drain, but one listening: the second one used the
    // connection that the first had left open.
    EXPECT_EQ(Lines.Count(QStringLiteral("Listening:")), 1);
    EXPECT_DOUBLE_EQ(Stored(FirstElement()).value, 7.1);
}

TEST_P(ReaderZelkLink, ListeningWithoutAUsableAddressNeverListens)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    c->version = QStringLiteral("XXXXXXXX");
    // Without an address there is no peer to compare a caller with, so the reader refuses to open
    // the port at all and the request ends as not connected.
    c->ip_address = QString();
    Start(c);
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msNotConnected);
    EXPECT_FALSE(Lines.Has(QStringLiteral("Listening:")));
    EXPECT_TRUE(Lines.Has(QStringLiteral("naslouchani odmitnuto")));
}

// The receive time of 20 ms limits one wait for data, not the whole answer. A slow answer in
// single bytes must therefore still be read to its end.
TEST_P(ReaderZelkLink, ConnectionTypeFiveKeepsWaitingBetweenChunks)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    c->connection_type = 5;
    auto s = Settings();
    s.Tcp5ReceiveMs = 20;  // shorter than the gaps of a byte-by-byte answer under load
    Start(c, s);
    Sim->Device().SetFault(TSimFault::ByteByByte);
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msOK);
    // The other side of the rule: an answer that trickles in too slowly has to end in a timeout,
    // so the repeated waiting has a limit as well.
    Sim->Device().SetFault(TSimFault::Trickle);
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msTimeOut);
}

TEST_P(ReaderZelkLink, ConnectionCheck)
{
    if (!InstallationReady())
        return;
    // As the rows show, param tells how far the check came: 0 for a link that is not checked, 1
    // for no echo, 2 for an echo with a closed port, 3 for both in order. A pingMs of -1 is no
    // echo, while 0 is a good one, so the test for success must include zero.
    struct Case {
        const char* name;
        int connectionType;
        int pingMs;     // what every echo reports
        bool portOpen;
        TDLRCommStatus state;
        int param;
        int pings;
    } cases[] = {
        {"no direct link", 3, -1, true, msOK, 0, 0},
        {"echo within the first millisecond", 1, 0, true, msOK, 3, 1},
        {"slower echo", 1, 4, true, msOK, 3, 1},
        {"no echo, asked twice", 1, -1, true, msNotConnected, 1, 2},
        {"echo, closed port", 1, 0, false, msNotConnected, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reader.reset();
        auto c = Config();
        c->connection_type = k.connectionType;
        // The probe finds a free port and gives it up at the end of the block, so nothing listens
        // there when the check tries to connect.
        if (!k.portOpen) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            c->port = probe.serverPort();
        }
        auto s = Settings();
        std::atomic<int> pings{0};
        // Replaces the real echo: counts the calls, checks that the logger's own address is asked,
        // and reports the time the case prescribes.
        s.Ping = [&pings, &k](const QString& host, int, int) {
            ++pings;
            EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
            return k.pingMs;
        };
        Start(c, s);
        // The counter belongs to the logger's model, which is kept while readers come and go, so
        // errors of the earlier cases would add up.
        Logger->SetPingErrCnt(0);
        const auto r = Request(rtCheckComm);
        EXPECT_EQ(r->FCommStatus, k.state);
        EXPECT_EQ(r->FCommStatusParam, k.param);
        EXPECT_EQ(pings.load(), k.pings);
        // A failed check counts as one error however often it asked: the case without an echo
        // pings twice and still raises the counter by 1. A closed port behind a good echo counts
        // too.
        EXPECT_EQ(Logger->PingErrCnt(), k.state == msOK ? 0 : 1);
    }
}

// The other checks replace the ping by a function; with none set the reader has to use its own and
// reach the same result, 3.
TEST_P(ReaderZelkLink, TheDefaultPingReachesTheLoopback)
{
    if (!InstallationReady())
        return;
    auto s = Settings();
    s.Ping = nullptr;  // the reader's own echo (or its TCP stand-in)
    Start(Config(), s);
    const auto r = Request(rtCheckComm);
    EXPECT_EQ(r->FCommStatus, msOK);
    EXPECT_EQ(r->FCommStatusParam, 3);
}

TEST_P(ReaderZelkLink, AnIdleQueueAsksForThePagesItself)
{
    if (!InstallationReady())
        return;
    auto s = Settings();
    s.IdleMs = 300;
    auto c = Config();
    // The page waits before the reader starts, and the test sends no request of its own, so the
    // page can disappear only through the reader's idle request.
    Sim->Device().PushPage(TSimDevice::MakePage(T0().addSecs(-60), Same(42, 1, c->elements.size())));
    Start(c, s);
    QElapsedTimer t;
    t.start();
    // Both conditions are needed: the page leaves the device before it has been stored, and the
    // exit line marks the end of that work.
    while (Sim->Device().PageCount() > 0 || !Lines.Has(QStringLiteral("Exit:rtGetTimeData"))) {
        ASSERT_LT(t.elapsed(), 30000);
        // Lets events queued for this thread run while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_TRUE(Lines.Has(QStringLiteral("WAR No data in queue - autoRequest TimeData")));
    EXPECT_DOUBLE_EQ(Stored(FirstElement()).value, 4.2);
}

TEST_P(ReaderZelkLink, SelectionAndInactiveLoggerAnswerWithoutTalking)
{
    if (!InstallationReady())
        return;
    // Each row blocks the logger in its own way: by a selection that names another logger, or by
    // active at 0 with no selection made.
    struct Case {
        const char* name;
        int selection;  // -1: none
        int active;
        const char* line;
    } cases[] = {
        {"another logger selected", 9999, 1, " Datalogger selection, only dlr_id:9999"},
        {"inactive, no selection", -1, 0, " Datalogger is NOT active"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reader.reset();
        auto c = Config();
        c->ci.DataloggerSelection = k.selection;
        c->active = k.active;
        Start(c);
        PushPage(T0().addSecs(-60), Same(42));
        // Cleared after the start and after pushing the page, so that the check below speaks about
        // the three requests alone.
        Sim->Device().ClearRequests();
        // A blocked logger is not an error: each kind ends in msOK, although nothing was sent and
        // the page still waits in the device.
        for (RRequestType kind : {rtReadVersion, rtGetTimeData, rtCheckComm})
            EXPECT_EQ(Request(kind)->FCommStatus, msOK);
        EXPECT_TRUE(Sim->Device().Requests().isEmpty());
        EXPECT_TRUE(Lines.Has(QString::fromLatin1(k.line)));
    }
}

TEST_P(ReaderZelkLink, BadAnswersStoreNoHalfPageAndTheReaderGoesOn)
{
    if (!InstallationReady())
        return;
    // fault spoils the answers in general, script hits one chosen request, and dropServer takes
    // the simulator away before the drain. IDVARs 0x0308 and 0x0309 are the second and third part
    // of a page.
    struct Case {
        const char* name;
        TSimFault fault;
        std::optional<TSimScriptedFault> script;
        bool dropServer;
    } cases[] = {
        {"silent", TSimFault::Silent, {}, false},
        {"half a frame", TSimFault::HalfFrame, {}, false},
        {"garbage", TSimFault::Garbage, {}, false},
        {"bad CRC", TSimFault::BadCrc, {}, false},
        {"second part lost", TSimFault::None, TSimScriptedFault{qorframe::cmdReadIdVar, 0x0308, 1, TSimScriptKind::Silence}, false},
        {"second part cut short", TSimFault::None,
         TSimScriptedFault{qorframe::cmdReadIdVar, 0x0308, 1, TSimScriptKind::ShortPart}, false},
        {"third part lost", TSimFault::None, TSimScriptedFault{qorframe::cmdReadIdVar, 0x0309, 1, TSimScriptKind::Silence}, false},
        {"dropped link", TSimFault::None, {}, true},
    };
    // 160 elements are needed to make a page of three parts; with a short page the scripted faults
    // would have nothing to hit.
    auto c = Config(Logger160);
    Start(c);
    // The last element lies in the third part, so its stored value would change if a page were put
    // together from incomplete parts.
    const int last = c->elements.back().element_id;
    int round = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ++round;
        if (!Sim) {
            Sim = std::make_unique<TLoggerSimulatorRunner>();
            ASSERT_EQ(Sim->StartTcpServer(QStringLiteral("127.0.0.1"), Port), Port);
        }
        const ROnLine before = Stored(last);
        const int rows = TimeRows();
        // Time and value move with the round, so a page cannot pass for a duplicate of an earlier
        // one. Round 1 gives T0 - 590 s and raw 301, which would show as 30.1.
        PushPage(T0().addSecs(-600 + 10 * round), Same(300 + round, 1, 160));
        if (k.script) {
            // The count and the first part come whole; the fault hits later.
            Sim->Device().ScriptFault(*k.script);
        } else {
            Sim->Device().SetFault(k.fault);
        }
        if (k.dropServer)
            Sim.reset();
        // The status is left unchecked; what counts for each fault is that no time row is added
        // and the stored value stays as it was.
        Drain();
        EXPECT_EQ(TimeRows(), rows);
        EXPECT_DOUBLE_EQ(Stored(last).value, before.value);
        if (Sim)
            Sim->Device().SetFault(TSimFault::None);
        else {
            Sim = std::make_unique<TLoggerSimulatorRunner>();
            // Listens on the same port as before, because the running reader keeps the
            // configuration it was started with.
            ASSERT_EQ(Sim->StartTcpServer(QStringLiteral("127.0.0.1"), Port), Port);
        }
        // The reader is still there and serves the next request.
        EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msOK);
        // Clears the page that the failed drain may have left in the logger, which the next round
        // would otherwise read before its own.
        EXPECT_EQ(Request(rtClearFifo)->FCommStatus, msOK);
    }
    // A whole page afterwards is stored whole.
    PushPage(T0().addSecs(-5), Same(399, 1, 160));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_DOUBLE_EQ(Stored(last).value, 39.9);
}

TEST_P(ReaderZelkLink, GoingAwayWritesOnlyTheLoggersState)
{
    if (!InstallationReady())
        return;
    const int id = Logger->Datalogger_id();
    // Remembered to show that writing the state does not also mark the row as changed.
    const QVariant changedBefore =
        ServerValue(QStringLiteral("SELECT time_id_changed FROM Datalogger WHERE datalogger_id = :d"),
                    {{QStringLiteral("d"), id}});
    // Puts a 1 into the row first, so that the 0 found at the end must have been written after
    // this point.
    Server(QStringLiteral("UPDATE Datalogger SET state = 1 WHERE datalogger_id = :d"), {{QStringLiteral("d"), id}});
    Start(Config());
    EXPECT_EQ(Request(rtReadVersion)->FCommStatus, msOK);
    // An edit of the dialog that was not saved.
    Logger->qorRecord->FieldByName(QStringLiteral("ip_address"))->SetValue(QStringLiteral("10.9.9.9"));
    // Destroying the reader is the step under test; the three queries after it look at what it
    // wrote.
    Reader.reset();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM Datalogger WHERE datalogger_id = :d"),
                          {{QStringLiteral("d"), id}})
                  .toInt(),
              0);
    EXPECT_NE(ServerValue(QStringLiteral("SELECT ip_address FROM Datalogger WHERE datalogger_id = :d"),
                          {{QStringLiteral("d"), id}})
                  .toString(),
              QStringLiteral("10.9.9.9"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT time_id_changed FROM Datalogger WHERE datalogger_id = :d"),
                          {{QStringLiteral("d"), id}}),
              changedBefore);
}

// The parameter switches the database engine, so the links are tried with both.
INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkLink, ::testing::Values(false, true), EngineName);

}  // namespace
