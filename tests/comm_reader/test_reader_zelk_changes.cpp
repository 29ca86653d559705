// Change requests a reader serves for its logger: siren rows (once, six
// times) and switching of the logger's objects, each performed once and
// answered in its row, over the simulator on both engines.

#include "zelk_fixture.h"

#include <gtest/gtest.h>

namespace {

// Drives the reader's handling of change requests from database row to logger and back. A test
// files rows in ChangeHandling, issues one rtChangeHandling request and then reads the state,
// progress and response left in each row. What reached the logger is checked separately through
// the simulator's recorded requests and object commands. The table is emptied before each test,
// and between siren cases too, so a request finds just the rows its own case filed. Start has to
// come before requests are built from Sn(), which reads the current configuration.
class ReaderZelkChanges : public TqorZelkTest {
protected:
    void SetUp() override
    {
        // The base class sets up the installation first; without one there is no table to empty.
        TqorZelkTest::SetUp();
        if (!InstallationReady())
            return;
        Server(QStringLiteral("DELETE FROM ChangeHandling"));
    }
    TqorZelkSettings Quick()
    {
        TqorZelkSettings s = Settings();
        s.SirenGapMs = 0;
        return s;
    }
    // Falls back to the model's logger while Cfg is not set, so an id is available before and
    // after a configuration exists.
    int DlrId() const { return Cfg ? Cfg->datalogger_id : Logger->Datalogger_id(); }
    // A pending row; its change_id.
    int File(int type, const QString& request, int destination = 0, int state = 1, int customer = 1)
    {
        Server(QStringLiteral("INSERT INTO ChangeHandling (customer_id, client_id, client_id_source, "
                              "client_id_destination, change_type, state, progress, request) VALUES (:c, 5, 5, :d, :t, "
                              ":s, 0, :r)"),
               {{QStringLiteral("c"), customer},
                {QStringLiteral("d"), destination},
                {QStringLiteral("t"), type},
                {QStringLiteral("s"), state},
                {QStringLiteral("r"), request}});
        // The highest id is the row just inserted as long as ids ascend and nothing else files
        // rows meanwhile. The tests file theirs one after another.
        return ServerValue(QStringLiteral("SELECT MAX(change_id) FROM ChangeHandling")).toInt();
    }
    struct RRow {
        int state = -1, progress = -1;
        QString response;
    };
    // Reads the columns with three separate queries, so the result is consistent only after the
    // request has finished. A NULL response becomes an empty string, which is how an unanswered
    // row is recognised.
    RRow Row(int id)
    {
        RRow r;
        r.state = ServerValue(QStringLiteral("SELECT state FROM ChangeHandling WHERE change_id = :i"),
                              {{QStringLiteral("i"), id}})
                      .toInt();
        r.progress = ServerValue(QStringLiteral("SELECT progress FROM ChangeHandling WHERE change_id = :i"),
                                 {{QStringLiteral("i"), id}})
                         .toInt();
        r.response = ServerValue(QStringLiteral("SELECT response FROM ChangeHandling WHERE change_id = :i"),
                                 {{QStringLiteral("i"), id}})
                         .toString();
        return r;
    }
    // Counts entries of object 1 only, matching the short message exactly.
    int Journal(const QString& text)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE object_id = 1 AND message_short = :t"),
                     {{QStringLiteral("t"), text}});
    }
    // Dereferences Cfg and takes the first object unchecked, so it needs a current configuration
    // with at least one object.
    QString Sn() const { return Cfg->objects.at(0).object_sn; }
    void Silence(std::uint8_t cmd, std::uint16_t idvar, int times)
    {
        // Queues one script entry per command to be left unanswered; zero times leaves the logger
        // answering normally.
        for (int k = 0; k < times; ++k)
            Sim->Device().ScriptFault({cmd, idvar, 1, TSimScriptKind::Silence});
    }
    // A port nobody listens on.
    static quint16 DeadPort()
    {
        // Port 0 lets the system pick a free port. The server is destroyed on return and stops
        // listening, so a connection to that number finds no listener.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
};

TEST_P(ReaderZelkChanges, SirenRequestsAreAnsweredInTheirRow)
{
    if (!InstallationReady())
        return;
    // The sent column counts commands that reached the simulator, answered or not. A single siren
    // with one silence is sent once and closed as state 2, progress 1. The sixfold siren with
    // three silences still totals six commands, not nine, and ends as state 10, progress 100.
    struct Case {
        const char* name;
        int type;
        int failing;  // siren commands the logger leaves unanswered first
        bool reachable;
        int sent, state, progress;
        const char* response;
    } cases[] = {
        {"once, answered", 2, 0, true, 1, 10, 100, "Požadavek na sirénu odeslán"},
        {"once, unanswered", 2, 1, true, 1, 2, 1, "Datalogger neodpovedel"},
        {"once, logger unreachable", 2, 0, false, 0, 2, 3, "Nelze se připojit k dataloggeru"},
        {"six times, three unanswered first", 5, 3, true, 6, 10, 100, "Požadavek na sirénu odeslán"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = Config();
        if (!k.reachable)
            c->port = DeadPort();
        Start(c, Quick());
        // Cleared after Start, so that the count below covers only what the change request sends.
        Sim->Device().ClearRequests();
        Silence(qorframe::cmdWriteIdVar, 0x0121, k.failing);
        // A siren row carries just the logger's id as its request text, without the separators of
        // a switching row.
        const int id = File(k.type, QString::number(DlrId()));
        // The request reports msOK even when the siren failed; the failure is told only in the
        // row.
        EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
        const RRow r = Row(id);
        EXPECT_EQ(r.state, k.state);
        EXPECT_EQ(r.progress, k.progress);
        EXPECT_EQ(r.response, QString::fromUtf8(k.response));
        EXPECT_EQ(Seen(qorframe::cmdWriteIdVar, 0x0121), k.sent);
        // Answered rows are not served again.
        Sim->Device().ClearRequests();
        // This holds for failed rows as well: state 2 is final, and an unanswered siren is not
        // tried again by the next request.
        EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
        EXPECT_EQ(Seen(qorframe::cmdWriteIdVar, 0x0121), 0);
        // The reader goes before its row is deleted, and the next case starts a new one with its
        // own port.
        Reader.reset();
        Server(QStringLiteral("DELETE FROM ChangeHandling"));
    }
}

TEST_P(ReaderZelkChanges, SwitchingRequestsSwitchTheObjectOnce)
{
    if (!InstallationReady())
        return;
    Start(Config(), Quick());
    // The request text is logger id, object serial number and ON or OFF, joined by bars. Both rows
    // are pending at once, and the commands must go out in the order filed.
    const int on = File(741, QStringLiteral("%1|%2|ON").arg(DlrId()).arg(Sn()));
    const int off = File(741, QStringLiteral("%1|%2|OFF").arg(DlrId()).arg(Sn()));
    EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
    for (int id : {on, off}) {
        const RRow r = Row(id);
        // Switching rows end with state 2 and progress 100 on success and on failure alike, so
        // only the response tells OK from ERR. Sirens report success as state 10 instead.
        EXPECT_EQ(r.state, 2);
        EXPECT_EQ(r.progress, 100);
        EXPECT_EQ(r.response, QStringLiteral("OK"));
    }
    const QList<QByteArray> sent = Sim->Device().ObjectCommands();
    // An assertion that stops the test, because the next lines index both entries.
    ASSERT_EQ(sent.size(), 2);
    // The two commands differ only in their sixth byte: 01 for ON, 00 for OFF.
    EXPECT_EQ(sent[0].toHex(), QByteArray("02010201010100000000"));
    EXPECT_EQ(sent[1].toHex(), QByteArray("02010201010000000000"));
    EXPECT_EQ(Journal(QStringLiteral("Zapnuto")), 1);
    EXPECT_EQ(Journal(QStringLiteral("Vypnuto")), 1);
    // The time-data request serves them too, and finds nothing left.
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Sim->Device().ObjectCommands().size(), 2);
}

TEST_P(ReaderZelkChanges, UnservableSwitchingRequestsAreClosedWithError)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    c->port = DeadPort();
    Start(c, Quick());
    const int unreachable = File(741, QStringLiteral("%1|%2|ON").arg(DlrId()).arg(Sn()));
    const int unknown = File(741, QStringLiteral("%1|NOSUCHSN|ON").arg(DlrId()));
    const int cut = File(741, QStringLiteral("%1|%2").arg(DlrId()).arg(Sn()));
    // Drops the lines logged so far, so the attempts counted below belong to this request.
    Lines.Clear();
    EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
    for (int id : {unreachable, unknown, cut}) {
        SCOPED_TRACE(id);
        const RRow r = Row(id);
        EXPECT_EQ(r.state, 2);
        EXPECT_EQ(r.progress, 100);
        EXPECT_EQ(r.response, QStringLiteral("ERR"));
    }
    // Four attempts on the unreachable logger, then the error and its entry.
    EXPECT_EQ(Lines.Count(QStringLiteral("UpdateObjects: Nelze se pripojit k DLR")), 4);
    // Three rows fail but the journal gets a single entry: the unknown serial number and the cut
    // request are closed without one.
    EXPECT_EQ(Journal(QStringLiteral("Nelze vypnout/zapnout")), 1);
    EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
}

TEST_P(ReaderZelkChanges, RowsOfOthersAreNeverTouched)
{
    if (!InstallationReady())
        return;
    Start(Config(), Quick());
    const QString mine = QStringLiteral("%1|%2|ON").arg(DlrId()).arg(Sn());
    // Each row differs from a servable one in a single respect, so a filter that is missing shows
    // up under its own id. The second joins a 7 to the logger's id: id 12 would give 127, which a
    // comparison by prefix would accept.
    const std::vector<int> others{
        File(741, QStringLiteral("%1|%2|ON").arg(DlrId() + 1000).arg(Sn())),  // another logger
        File(741, QStringLiteral("%1%2|%3|ON").arg(DlrId()).arg(7).arg(Sn())),  // an id that only begins alike
        File(741, mine, 3),                                                   // another workstation's
        File(741, mine, 0, 2),                                                // already finished
        File(741, mine, 0, 1, 2),                                             // another customer's
        File(2, QString::number(DlrId() + 1000)),                            // another logger's siren
        File(2, QStringLiteral("%1' OR '1'='1").arg(DlrId())),               // a request that is no id
    };
    EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
    for (int id : others) {
        SCOPED_TRACE(id);
        const RRow r = Row(id);
        // Progress alone is not enough, since a failed siren stops at 1 or 3. Such a row would
        // carry a response, which the next check catches.
        EXPECT_NE(r.progress, 100);
        EXPECT_TRUE(r.response.isEmpty());
    }
    EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
    EXPECT_EQ(Seen(qorframe::cmdWriteIdVar, 0x0121), 0);
}

TEST_P(ReaderZelkChanges, AnotherReaderOfTheLoggerServesFirst)
{
    // Runs only for the engine parameter true, as advisory locks are a PostgreSQL feature.
    if (!InstallationReady() || !GetParam())
        return;
    // Another workstation's reader holds the logger's requests.
    Server(QStringLiteral("SELECT pg_advisory_lock(:c, :d)"),
           {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("d"), Logger->Datalogger_id()}});
    // The lock is keyed by customer and logger id. While it is held the request still ends with
    // msOK and the row stays pending at state 1, neither failed nor answered.
    Start(Config(), Quick());
    const int id = File(741, QStringLiteral("%1|%2|ON").arg(DlrId()).arg(Sn()));
    EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
    EXPECT_EQ(Row(id).state, 1);
    EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
    // A session-level advisory lock is released only by the session that took it, so the unlock
    // goes the same way as the lock.
    Server(QStringLiteral("SELECT pg_advisory_unlock(:c, :d)"),
           {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("d"), Logger->Datalogger_id()}});
    EXPECT_EQ(Request(rtChangeHandling)->FCommStatus, msOK);
    EXPECT_EQ(Row(id).response, QStringLiteral("OK"));
    EXPECT_EQ(Sim->Device().ObjectCommands().size(), 1);
    EXPECT_EQ(Journal(QStringLiteral("Zapnuto")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkChanges, ::testing::Values(false, true), EngineName);

}  // namespace
