// Alarm notifications and no-communication notices of a reader, against a
// local SMTP server and a local HTTP gateway, on SQLite and PostgreSQL.
#include "comm/comm_test_support.h"
#include "comm/u_http_export.h"
#include "reader_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Feeds a reader timed readings and counts what reaches each recipient. E-mails show up as files
// the local SMTP server writes to FMail, SMS and calls as GsmTask rows or as lines posted to the
// HTTP gateway. SetUp starts the mail server and seeds five users with different notification
// flags. A test then takes a config from NotifyConfig, adjusts it, starts the reader, and moves
// the clock before each reading or state call. TearDown unhooks the gateway before destroying it.
class ReaderNotify : public TqorReaderTest {
protected:
    void SetUp() override
    {
        TqorReaderTest::SetUp();
        // This return leaves only SetUp. GoogleTest still runs the test body unless a fatal
        // failure or a skip was recorded, so each test repeats the check.
        if (!InstallationReady())
            return;
        // The server writes into the directory that Mails() reads. A failed start is fatal here,
        // which keeps the test body from running against a dead port.
        ASSERT_TRUE(FSmtp.Start(QStringLiteral("smtp_test_server.py"),
                                {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--out"), FMail.path()}))
            << FSmtp.Output().toStdString();
        // Recipients of object 1: who gets what is the point of each case.
        Server(QStringLiteral("DELETE FROM ALARMLINK WHERE object_id = 1"));
        // The flags stand in the order of the ALARMLINK columns bound below. 101 gets alarm e-mail
        // and SMS, 102 only crash e-mail, 103 only crash SMS, 105 only alarm calls. 104 has the
        // three alarm flags set but a short phone number and address, so silence there comes from
        // the contact data and not from the flags.
        const struct {
            int user;
            const char* phone;
            const char* email;
            bool ea, ec, sa, sc, ca, cc;
        } links[] = {
            {101, "+420601000001", "alarm@example.cz", true, false, true, false, false, false},
            {102, "", "crash@example.cz", false, true, false, false, false, false},
            {103, "+420601000003", "", false, false, false, true, false, false},
            {104, "12345678", "a@b.c", true, false, true, false, true, false},
            {105, "+420601000005", "", false, false, false, false, true, false},
        };
        for (const auto& l : links) {
            Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, phone3, email1, "
                                  "active) VALUES (:u, 1, 'Test', 'Příjemce', :p, :e, :a)"),
                   {{QStringLiteral("u"), l.user},
                    {QStringLiteral("p"), QString::fromUtf8(l.phone)},
                    {QStringLiteral("e"), QString::fromUtf8(l.email)},
                    {QStringLiteral("a"), true}});
            // Link ids are derived from the user, e.g. 101 gives 1101, so the five rows cannot
            // collide with each other.
            Server(QStringLiteral("INSERT INTO ALARMLINK (link_id, customer_id, object_id, user_id, email_alarm, "
                                  "email_crash, sms_alarm, sms_crash, call_alarm, call_crash, active) VALUES (:id, 1, 1, "
                                  ":u, :ea, :ec, :sa, :sc, :ca, :cc, :a)"),
                   {{QStringLiteral("id"), 1000 + l.user},
                    {QStringLiteral("u"), l.user},
                    {QStringLiteral("ea"), l.ea},
                    {QStringLiteral("ec"), l.ec},
                    {QStringLiteral("sa"), l.sa},
                    {QStringLiteral("sc"), l.sc},
                    {QStringLiteral("ca"), l.ca},
                    {QStringLiteral("cc"), l.cc},
                    {QStringLiteral("a"), true}});
        }
        // Start from state 1, so that a first reading inside the limits is no change and triggers
        // no notice.
        Server(QStringLiteral("UPDATE Object SET state = 1 WHERE customer_id = 1 AND object_id = 1"));
        // Gsm() counts rows absolutely; rows left in the table would shift the totals.
        Server(QStringLiteral("DELETE FROM GsmTask"));
    }

    void TearDown() override
    {
        // The order matters: the reader goes first, then the registered pointer is cleared, and
        // only then is the export destroyed. SetHttpExport received a raw pointer, which would
        // dangle if FExport were reset earlier.
        Reader.reset();
        SetHttpExport(nullptr);
        FExport.reset();
        TqorReaderTest::TearDown();
    }

    // The port decides which mail server the reader talks to, the accepting FSmtp or one that a
    // test starts itself. Callers change the returned config further before passing it to
    // StartReader.
    std::shared_ptr<RReaderConfig> NotifyConfig(int smtpPort)
    {
        auto c = BaseConfig();
        c->smtp.smtp_host = QStringLiteral("127.0.0.1");
        c->smtp.smtp_port = smtpPort;
        c->smtp.smtp_sender = QStringLiteral("tavrin@example.cz");
        c->smtp.timeout_ms = 10000;
        return c;
    }

    // E-mails the server accepted, by recipient.
    int Mails(const char* to) const
    {
        int n = 0;
        for (const QString& f : QDir(FMail.path()).entryList({QStringLiteral("*.env")})) {
            QFile file(FMail.filePath(f));
            file.open(QIODevice::ReadOnly);
            // Adds at most one per file, however often the address occurs in it. It is a substring
            // match, so test addresses must not contain one another.
            n += QString::fromUtf8(file.readAll()).contains(QString::fromUtf8(to)) ? 1 : 0;
        }
        return n;
    }
    // The phone must match exactly, while the message is a LIKE pattern. The default counts SMS
    // and calls together; "DIAL" picks calls only.
    int Gsm(const char* phone, const QString& like = QStringLiteral("%"))
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM GsmTask WHERE phone_number = :p AND message LIKE :m"),
                     {{QStringLiteral("p"), QString::fromUtf8(phone)}, {QStringLiteral("m"), like}});
    }

    TScriptServer FSmtp;
    // GoogleTest builds a new fixture for each test, so the directory starts empty and Mails()
    // starts at 0.
    QTemporaryDir FMail;
    // Owns the gateway client; code reached through SetHttpExport only borrows it. Stays null in
    // tests that use no gateway.
    std::unique_ptr<THttpExport> FExport;
};

TEST_P(ReaderNotify, WhoIsToldOfAlarmsRepeatsAndAllClear)
{
    if (!InstallationReady())
        return;
    auto cfg = NotifyConfig(FSmtp.Port());
    const int eid = FirstElement(*cfg);
    StartReader(cfg);
    // The numbers are running totals, not increments. The alarm starts at minute 2: at minute 32
    // exactly 30 minutes have passed and nothing is sent, at 33 it is 31 and the repeat goes out.
    // The repeat raises mailsAlarm from 1 to 2 and dialE from 1 to 2 but leaves smsA at 1.
    struct Step {
        const char* name;
        int minute;
        double value;
        int reported;
        int mailsAlarm, mailsCrash, smsA, smsC, dialE;  // totals after the step
    } steps[] = {
        {"first reading at 1", 0, 5, 1, 0, 0, 0, 0, 0},
        {"settled at 1", 1, 5, 1, 0, 0, 0, 0, 0},
        {"1 -> 9: e-mail, SMS and call", 2, 10, 1, 1, 0, 1, 0, 1},
        {"alarm lasts, no repeat yet", 32, 10, 1, 1, 0, 1, 0, 1},
        {"repeat after the interval: e-mail, call, no SMS", 33, 10, 1, 2, 0, 1, 0, 2},
        {"all clear: e-mail and SMS; crash-only e-mail gets nothing", 34, 5, 1, 3, 0, 2, 0, 3},
        {"communication error: SMS to sms_crash and sms_alarm", 35, 5, 5, 3, 0, 3, 1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SetClock(s.minute);
        // With the element's alarm limit of 8 and crash limit of 15, the value 5 gives state 1 and
        // 10 gives state 9. In the last step the value is fine and the reported 5 alone causes the
        // notices.
        Pass(eid, s.value, s.reported);
        EXPECT_EQ(Mails("alarm@example.cz"), s.mailsAlarm);
        EXPECT_EQ(Mails("crash@example.cz"), s.mailsCrash);
        // The prefix separates text messages from DIAL rows.
        EXPECT_EQ(Gsm("+420601000001", QStringLiteral("Tavrin ID:%")), s.smsA);
        EXPECT_EQ(Gsm("+420601000003"), s.smsC);
        EXPECT_EQ(Gsm("+420601000005", QStringLiteral("DIAL")), s.dialE);
        EXPECT_EQ(Gsm("12345678"), 0) << "a phone number of 8 characters gets neither SMS nor call";
        EXPECT_EQ(Mails("a@b.c"), 0) << "an address of 5 characters gets no e-mail";
    }
    // The e-mail carries the object's values and the notice counter.
    EXPECT_TRUE(Lines.Has(QStringLiteral(" SendEmail result:0")));
}

TEST_P(ReaderNotify, GatewayLinesAndRefusingMailServer)
{
    if (!InstallationReady())
        return;
    // A second mail server, separate from the fixture's FSmtp, with its own output directory.
    TScriptServer refusing;
    QTemporaryDir refusedDir;
    ASSERT_TRUE(refusing.Start(QStringLiteral("smtp_test_server.py"),
                               {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--reject-data"),
                                QStringLiteral("--out"), refusedDir.path()}));
    TScriptServer http;
    ASSERT_TRUE(http.Start(QStringLiteral("http_test_server.py"), {}));
    auto cfg = NotifyConfig(refusing.Port());
    ObjectCfg(*cfg).dc_active = true;
    const int eid = FirstElement(*cfg);
    StartReader(cfg);

    // Without a gateway the SMS becomes a GsmTask row.
    SetClock(0);
    // The reading at minute 0 sets the normal state; the one at minute 1 exceeds the limit and
    // raises the alarm.
    Pass(eid, 5);
    SetClock(1);
    Pass(eid, 10);
    // Log texts are compared as the reader writes them, spelling included, so changing a message
    // there means changing it here.
    EXPECT_TRUE(Lines.Has(QStringLiteral("ERROR: HttpExport is not craeted")));
    EXPECT_EQ(Gsm("+420601000001", QStringLiteral("Tavrin ID:%")), 1);
    EXPECT_EQ(Gsm("+420601000005", QStringLiteral("DIAL")), 1);
    EXPECT_TRUE(Lines.Has(QStringLiteral(" SendEmail result:-999"))) << "a refused e-mail is reported as failed";
    EXPECT_EQ(Mails("alarm@example.cz"), 0);

    // With the gateway: lines are posted, nothing goes to GsmTask.
    THttpExport::ROptions o;
    o.GatewayBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(http.Port());
    // A short retry keeps the wait below brief even if a first attempt fails.
    o.RetryMs = 100;
    FExport = std::make_unique<THttpExport>(o);
    SetHttpExport(FExport.get());
    SetClock(2);
    Pass(eid, 5);  // all clear: SMS to A and call to E
    // Delivery runs beside the test, so the count is polled for up to 20 seconds. Two lines are
    // due: the SMS to 101 and the call to 105.
    EXPECT_TRUE(WaitUntil([&] { return FExport->DeliveredCount() >= 2; }, 20000));
    EXPECT_TRUE(FExport->PendingLines().isEmpty());
    // Still the one row from the alarm before the gateway existed; the all-clear SMS added none.
    EXPECT_EQ(Gsm("+420601000001", QStringLiteral("Tavrin ID:%")), 1);
    // The values are percent-encoded: the plus sign becomes %2B and the space %20. A bare plus in
    // form data would be read as a space.
    EXPECT_TRUE(Lines.Has(QStringLiteral("HttpExport.AddData:cid=1&phone=%2B420601000001&message=Tavrin%20ID")));
    EXPECT_TRUE(Lines.Has(QStringLiteral("HttpExport.AddData:cid=1&phone=%2B420601000005&message=DIAL&status=0")));

    // A gateway that does not answer "OK" keeps the line for later.
    SetHttpExport(nullptr);
    // Safe to replace only after the pointer was cleared above, otherwise the reader could reach a
    // destroyed object.
    FExport.reset();
    o.GatewayBaseUrl = QStringLiteral("http://127.0.0.1:%1/status/500").arg(http.Port());
    // Longer than the 20-second wait below, so the line is still pending when it is checked.
    o.RetryMs = 60000;
    o.Log = [this](const QString& t, TqorLoggingType) { Lines.Add(t); };
    FExport = std::make_unique<THttpExport>(o);
    SetHttpExport(FExport.get());
    // Handed over directly, without a reading, so exactly one line is involved.
    FExport->AddData(GatewayLine(1, QStringLiteral("+420601000009"), QStringLiteral("zkouška")));
    EXPECT_TRUE(WaitUntil([&] { return Lines.Has(QStringLiteral("brána řádek nepřijala")); }, 20000));
    EXPECT_EQ(FExport->DeliveredCount(), 0);
    EXPECT_EQ(FExport->PendingLines().size(), 1);
}

TEST_P(ReaderNotify, NoCommunicationTimeline)
{
    if (!InstallationReady())
        return;
    auto cfg = NotifyConfig(FSmtp.Port());
    // Notice n falls due once the outage has lasted more than 15 + 60 * (n - 1) minutes, that is
    // after 15, 75 and 135.
    cfg->ntf_nocomm_first = 15;
    cfg->ntf_nocomm_repeat = 60;
    StartReader(cfg);
    auto counter = [&] {
        return ServerValue(QStringLiteral("SELECT ntf_nocomm_counter FROM QOR_State WHERE customer_id = 1 AND row_type = 1 "
                                          "AND id = :d"),
                           {{QStringLiteral("d"), cfg->datalogger_id}})
            .toInt();
    };
    // A wildcard is put in front but none behind, so the text must end the message. A % inside the
    // text bridges the optional count of earlier notices.
    auto notices = [&](const char* text) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM GsmTask WHERE phone_number = '+420601000001' AND message LIKE :m"),
                     {{QStringLiteral("m"), QStringLiteral("%") + QString::fromUtf8(text)}});
    };
    // The outage begins at minute 1, so its length is the minute minus one. The number of errors
    // does not set the pace: 3 errors at minute 10 and 6 at minute 30 bring no new notice. Zero
    // errors ends the outage, resets the counter and sends one restored notice.
    struct Step {
        int minute;
        int errors;
        int counter;
        int outageNotices;   // "PORUCHA komunikace" notices so far
        int restoredNotices;
    } steps[] = {
        {0, 0, 0, 0, 0},    // the row is created
        {1, 1, 0, 0, 0},    // first failed reading: the outage starts
        {10, 3, 0, 0, 0},
        {17, 4, 1, 1, 0},   // 16 minutes > 15: first notice
        {30, 6, 1, 1, 0},
        {77, 9, 2, 2, 0},   // 76 > 15 + 60: second
        {138, 12, 3, 3, 0}, // 137 > 15 + 120: third, with its count
        {139, 0, 0, 3, 1},  // communication works again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.minute);
        SetClock(s.minute);
        OnReader([&](TTestReader& r) { r.SetQOrState(0, s.errors); });
        EXPECT_EQ(counter(), s.counter);
        EXPECT_EQ(notices("PORUCHA komunikace%monitorovani neprobiha"), s.outageNotices);
        EXPECT_EQ(notices("komunikace obnovena"), s.restoredNotices);
    }
    // Only the third notice carries the count 2, the number sent before it.
    EXPECT_EQ(notices("PORUCHA komunikace (2 upozorneni) - monitorovani neprobiha"), 1);

    // A notice that cannot be handed over is not counted: tried again next time.
    {
        // The inner scope destroys the query before the reader works on the database again.
        QSqlQuery q(FDb->GetDDB(Ci())->Database());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE GsmTask")));
    }
    // A new outage starts at 200, as the last one ended at 139. At 220 it has lasted 20 minutes,
    // more than 15, so a notice is due, but its table is gone and the counter must stay 0.
    SetClock(200);
    OnReader([&](TTestReader& r) { r.SetQOrState(0, 1); });
    SetClock(220);
    OnReader([&](TTestReader& r) { r.SetQOrState(0, 2); });
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(Lines.Has(QStringLiteral("SMS: porucha komunikace 0")));
    EXPECT_TRUE(Lines.Has(QStringLiteral("Exception FTbGsmTask.Cancel ")));
}

// Runs each test once per engine; the flag also forms the test name's suffix, which GoogleTest
// requires to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Engines, ReaderNotify, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
