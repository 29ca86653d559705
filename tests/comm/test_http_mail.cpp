// HTTP requests and customer e-mail against local servers on 127.0.0.1: an
// HTTP server that also plays the proxy, and an SMTP server (aiosmtpd) in
// plain, STARTTLS and implicit-TLS modes on a self-signed certificate that
// only these tests trust.

#include "comm/u_http_mail.h"
#include "comm_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Runs the HTTP and mail helpers against local script servers and checks both what the helpers
// return and what the servers saw. HttpHelpers starts one server per test, whose port serves as
// origin or as proxy, and the tests search the name=value lines it answers with. MailHelpers
// shares one output directory between the SMTP server, which files accepted messages there, and
// the readers Envelope and Message. Settings copies the certificate path that StartServer fills in
// for the TLS modes, so it has to be called after it. The remaining tests need no server and check
// boundaries, body layout, line splitting and settings lookup.
QString Url(quint16 port, const QString& path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own server and port
// and inherits nothing from an earlier test.
class HttpHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no request goes out with
        // m_port still 0.
        ASSERT_TRUE(m_server.Start(QStringLiteral("http_test_server.py"), {}))
            << m_server.Output().toStdString();
        m_port = m_server.Port();
    }
    TScriptServer m_server;
    quint16 m_port = 0;
};

// Both requests end at the same server. Only the proxied and path lines it echoes tell the two
// routes apart.
TEST_F(HttpHelpers, GetDirectAndThroughAProxy)
{
    QStringList lines;
    // An empty proxy host with port 0 means a direct request.
    ASSERT_TRUE(HttpGetTextViaProxy(Url(m_port, QStringLiteral("/text")), lines, QString(), 0));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("OK"));
    // The accented letters match only if the body's bytes are decoded with the encoding the server
    // wrote them in.
    EXPECT_EQ(lines[1], QStringLiteral("Příliš žluťoučký kůň"));
    EXPECT_TRUE(lines.contains(QStringLiteral("proxied=0")));

    // The origin's name is never resolved: the proxy gets the whole URL.
    ASSERT_TRUE(HttpGetTextViaProxy(QStringLiteral("http://origin.test/text"), lines,
                                    QStringLiteral("127.0.0.1"), m_port));
    EXPECT_TRUE(lines.contains(QStringLiteral("proxied=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("path=/text")));
}

// The server echoes the proxy login it received as user:password, so the test sees what was really
// sent and not just that the request passed.
TEST_F(HttpHelpers, CustomerProxyWithItsCredentials)
{
    RProxySettings proxy{QStringLiteral("127.0.0.1"), m_port, QStringLiteral("puser"), QStringLiteral("ppass")};
    int code = 0;
    QString text;
    QStringList lines;
    ASSERT_TRUE(HttpGetViaCustomerProxy(proxy, QStringLiteral("http://origin.test/needauth"), code, lines, text));
    // The helper reports in three places: code takes the status number, text the reason phrase and
    // lines the body.
    EXPECT_EQ(code, 200);
    EXPECT_EQ(text, QStringLiteral("OK"));
    EXPECT_TRUE(lines.contains(QStringLiteral("proxy_auth=puser:ppass")));

    // Only the password changes. The proxy's own 407 must then reach the caller as the status,
    // together with its body, although the call returns false.
    proxy.web_proxy_pass = QStringLiteral("wrong");
    EXPECT_FALSE(HttpGetViaCustomerProxy(proxy, QStringLiteral("http://origin.test/needauth"), code, lines, text));
    EXPECT_EQ(code, 407);
    EXPECT_TRUE(lines.contains(QStringLiteral("proxy auth required")));
}

// All three helpers return false on an error status, but they differ in what they leave in their
// output arguments.
TEST_F(HttpHelpers, ErrorStatusIsAFailure)
{
    // The list starts with an old entry so that the check below proves a failed GET empties it. An
    // empty list would pass either way.
    QStringList lines{QStringLiteral("stale")};
    EXPECT_FALSE(HttpGetTextViaProxy(Url(m_port, QStringLiteral("/status/404")), lines, QString(), 0));
    EXPECT_TRUE(lines.isEmpty());

    int code = 0;
    QString text;
    EXPECT_FALSE(HttpGetViaCustomerProxy(RProxySettings{}, Url(m_port, QStringLiteral("/status/500")), code,
                                         lines, text));
    EXPECT_EQ(code, 500);
    EXPECT_EQ(text, QStringLiteral("Internal Server Error"));
    EXPECT_TRUE(lines.contains(QStringLiteral("status=500")));  // the body comes in every case

    QByteArray response;
    // The response starts out empty, so the check after this call shows that nothing was put into
    // it on a 403, not that old content is cleared.
    EXPECT_FALSE(HttpPostUrlEncoded(Url(m_port, QStringLiteral("/status/403")), QStringLiteral("a=1"), response,
                                    QString(), 0));
    EXPECT_TRUE(response.isEmpty());
}

// Sends a binary payload that is awkward for a multipart parser and compares its size and SHA-1
// with what the server computed on arrival.
TEST_F(HttpHelpers, ZipUploadIsAStandardMultipartBody)
{
    QByteArray zip("PK\x03\x04", 4);
    // Looks like a delimiter line inside the file. A body cut at any line starting with two dashes
    // would lose everything from here on.
    zip += QByteArray("\r\n--not-a-boundary\r\n", 20);
    // 7 and 256 share no factor, so 256 steps in a row give each byte value once, zero, CR and LF
    // included. 600 steps cover that twice, and the payload totals 4 + 20 + 600 = 624 bytes.
    for (int i = 0; i < 600; ++i)
        zip += char(i * 7);
    QStringList lines;
    ASSERT_TRUE(HttpUploadZipMultipart(Url(m_port, QStringLiteral("/upload")), QStringLiteral("file"),
                                       QStringLiteral("QOR_export_001_x.ZIP"), QString(), 0, lines, zip));
    // value(0) yields an empty string when the server reported no such line, so the match below
    // fails instead of an index running out of range.
    const QString ct = lines.filter(QStringLiteral("content_type=")).value(0);
    // The anchors at both ends also rule out quotes around the boundary or parameters after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^content_type=multipart/form-data; boundary=[0-9A-F]{8}_Synapse_boundary$"))
                    .match(ct)
                    .hasMatch())
        << ct.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("final_boundary=1")));
    // The caller never passes this field: the upload helper adds do=uploadForm-submit itself, in
    // front of the file part.
    EXPECT_TRUE(lines.contains(QStringLiteral("value=do=uploadForm-submit")));
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha1).toHex());
    // The server reports the part's type in lower case, though the body spells it with a capital
    // A, as the exact comparison in the next test shows.
    EXPECT_TRUE(lines.contains(QStringLiteral("part=file|QOR_export_001_x.ZIP|application/zip|%1|%2")
                                   .arg(zip.size())
                                   .arg(sha)))
        << lines.join('\n').toStdString();
}

TEST(HttpMultipart, BoundaryIsNewOnEveryCallAndClosesTheBody)
{
    const QString a = qorhttp::NewMultipartBoundary();
    const QString b = qorhttp::NewMultipartBoundary();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}_Synapse_boundary$")).match(a).hasMatch());
    // A fixed one-letter boundary makes the whole body predictable, so it can be compared byte for
    // byte.
    const QByteArray body = qorhttp::BuildZipUploadBody(QStringLiteral("B"), QStringLiteral("f"),
                                                         QStringLiteral("x.zip"), "ZZ");
    // Each part opens with --B, an empty line parts its headers from its content, and a CRLF
    // closes the content. Only the last delimiter carries two more dashes. The comparison is
    // exact, so the semicolon after name="do" and the header capitals count too.
    EXPECT_EQ(body, QByteArray("--B\r\n"
                               "content-disposition: form-data; name=\"do\";\r\n"
                               "\r\n"
                               "uploadForm-submit\r\n"
                               "--B\r\n"
                               "content-disposition: form-data; name=\"f\"; filename=\"x.zip\"\r\n"
                               "Content-Type: Application/zip\r\n"
                               "\r\n"
                               "ZZ\r\n"
                               "--B--\r\n"));
}

// Fields are given as name=value strings. An entry starting with @ describes the file part
// instead: "@data=val.txt" becomes a part named data with file name val.txt, and its content comes
// from the last argument.
TEST_F(HttpHelpers, FormFieldsAndFilePartOfTheWebClientPost)
{
    const QByteArray data("measured;1;2\r\n3;4\r\n");
    QStringList lines;
    ASSERT_TRUE(HttpPostTextFileProxy2(Url(m_port, QStringLiteral("/upload")),
                                       {QStringLiteral("id=12"), QStringLiteral("popis=Žádost o servis"),
                                        QStringLiteral("@data=val.txt")},
                                       QString(), QString(), lines, data));
    EXPECT_TRUE(lines.contains(QStringLiteral("value=id=12")));
    EXPECT_TRUE(lines.contains(QStringLiteral("value=popis=Žádost o servis")));
    EXPECT_TRUE(lines.contains(QStringLiteral("final_boundary=1")));
    // The pattern stops after the size, 19 bytes here, and leaves the hash open. Exactly one hit
    // also shows that the @ entry produced a single part.
    EXPECT_EQ(lines.filter(QStringLiteral("part=data|val.txt|text/plain|%1|").arg(data.size())).size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(HttpHelpers, UrlEncodedPostAndItsTimeLimit)
{
    QByteArray response;
    ASSERT_TRUE(HttpPostUrlEncoded(Url(m_port, QStringLiteral("/form")), QStringLiteral("a=1&b=x%20y"), response,
                                   QString(), 0));
    const QStringList lines = qorhttp::BodyToLines(response);
    EXPECT_TRUE(lines.contains(QStringLiteral("content_type=application/x-www-form-urlencoded")));
    // The text arrives as the caller wrote it. Encoding it again would have turned %20 into %2520.
    EXPECT_TRUE(lines.contains(QStringLiteral("body=a=1&b=x%20y")));

    // A server that does not answer in time.
    response.clear();
    // The last argument, 800, is the time limit. The other calls leave it out and take the
    // default.
    EXPECT_FALSE(HttpPostUrlEncoded(Url(m_port, QStringLiteral("/slow?s=5")), QStringLiteral("a=1"), response,
                                    QString(), 0, 800));
    EXPECT_TRUE(response.isEmpty());

    // A proxy that is not there.
    quint16 closed = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes when its block
        // ends, so nothing listens there when the request below is made.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    QStringList none;
    EXPECT_FALSE(HttpGetTextViaProxy(QStringLiteral("http://origin.test/text"), none, QStringLiteral("127.0.0.1"),
                                     closed));
}

// The settings readers take a lookup function from name to text, so a hash can stand in for the
// XML file.
TEST(HttpSettings, ReadByTheirSettingNames)
{
    // The values include edge cases: blanks around the mail host, a proxy port that is no number,
    // and no web_proxy_pass entry, for which the lookup returns an empty string.
    const QHash<QString, QString> xml{{"smtp_host", " mail.test "}, {"smtp_port", "2525"},
                                      {"smtp_user", "u"},          {"smtp_pass", "p"},
                                      {"smtp_sender", "a@b.test"}, {"web_proxy_host", "proxy.test"},
                                      {"web_proxy_port", "x"},     {"web_proxy_user", "pu"}};
    auto read = [&xml](const QString& name) { return xml.value(name); };
    const RSmtpSettings s = SmtpSettingsFromXml(read);
    EXPECT_EQ(s.smtp_host, QStringLiteral("mail.test"));
    EXPECT_EQ(s.smtp_port, 2525);
    EXPECT_EQ(s.smtp_sender, QStringLiteral("a@b.test"));
    const RProxySettings p = ProxySettingsFromXml(read);
    EXPECT_EQ(p.web_proxy_host, QStringLiteral("proxy.test"));
    // The text "x" is no number and becomes port 0 instead of raising an error.
    EXPECT_EQ(p.web_proxy_port, 0);
    EXPECT_EQ(p.web_proxy_user, QStringLiteral("pu"));
}

TEST(HttpLines, LinesAsAStringListLoadsThem)
{
    // CRLF, a lone LF and a lone CR each end one line, and a CRLF pair counts once.
    EXPECT_EQ(qorhttp::BodyToLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    // A line end closes a line and does not open another: two of them after "a" give "a" and one
    // empty line, not two. Empty input gives an empty list, not a list with one empty string.
    EXPECT_EQ(qorhttp::BodyToLines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_EQ(qorhttp::BodyToLines(""), QStringList{});
}

// ---------------------------------------------------------------- e-mail

struct TCert {
    // Paths of the PEM files, not their content. An empty cert means that no certificate has been
    // made yet or that openssl failed.
    QString cert, key;
};

TCert MakeSelfSignedCert(const QTemporaryDir& dir)
{
    TCert c{dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem"))};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), c.key,
             QStringLiteral("-out"), c.cert});
    p.waitForFinished(30000);
    if (p.exitCode() != 0)
        return {};
    return c;
}

// A test may start several servers, and all of them write to the same m_out. MessageCount
// therefore looks at the directory, not at one server.
class MailHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_out = m_dir.filePath(QStringLiteral("out"));
        // Messages get a subdirectory of their own; the certificate and key files lie beside it in
        // m_dir.
        QDir().mkpath(m_out);
    }

    // Starts the server; false (test skipped by the caller) when a fixed
    // port cannot be bound.
    bool StartServer(TScriptServer& server, int port, const QString& mode, const QStringList& extra = {})
    {
        QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--mode"), mode,
                         QStringLiteral("--out"), m_out};
        if (mode != QLatin1String("plain")) {
            // The certificate is made for the first TLS server of a test and reused afterwards, so
            // one CA file fits all its servers and the key is generated once.
            if (m_cert.cert.isEmpty())
                m_cert = MakeSelfSignedCert(m_dir);
            // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
            // returning void.
            EXPECT_FALSE(m_cert.cert.isEmpty()) << "openssl failed";
            args << QStringLiteral("--cert") << m_cert.cert << QStringLiteral("--key") << m_cert.key;
        }
        return server.Start(QStringLiteral("smtp_test_server.py"), args + extra);
    }

    // Copies the certificate path as it is at the time of the call; with plain servers alone it
    // stays empty. The log callback captures the fixture, so the settings must not outlive the
    // test.
    RSmtpSettings Settings(int port)
    {
        RSmtpSettings s;
        s.smtp_host = QStringLiteral("127.0.0.1");
        s.smtp_port = port;
        // The display name is there on purpose: the envelope must carry only the address between
        // the angle brackets.
        s.smtp_sender = QStringLiteral("Tavrin <alarm@tavrin.test>");
        s.timeout_ms = 15000;
        s.ca_file = m_cert.cert;
        s.log = [this](const QString& text, TqorLoggingType) { m_log << text; };
        return s;
    }

    // Envelope lines (sender, recipients..., tls=N) of the n-th accepted message.
    QStringList Envelope(int n)
    {
        QFile f(QStringLiteral("%1/msg-%2.env").arg(m_out).arg(n));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Dropping empty pieces removes the one after a final newline, so constLast() is the tls
        // line.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Numbers start at 1. A missing file yields an empty array, on which the content checks fail.
    QByteArray Message(int n)
    {
        QFile f(QStringLiteral("%1/msg-%2.eml").arg(m_out).arg(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Counts only the .eml files, since each message has an .env file beside it.
    int MessageCount() { return QDir(m_out).entryList({QStringLiteral("*.eml")}).size(); }

    QTemporaryDir m_dir;
    QString m_out;
    TCert m_cert;
    QStringList m_log;
};

// Joins the base64 words of an encoded subject. The bytes are collected first and decoded as UTF-8
// once at the end, so a character split between two words survives. The search stops at the empty
// line that ends the headers, so the body cannot match.
QString DecodeSubject(const QByteArray& message)
{
    QRegularExpression re(QStringLiteral("=\\?utf-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    QByteArray utf8;
    auto it = re.globalMatch(QString::fromLatin1(message.left(message.indexOf("\r\n\r\n"))));
    while (it.hasNext())
        utf8 += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(utf8);
}

QString DecodeBody(const QByteArray& message)
{
    // Skips the four bytes of CRLF CRLF between headers and body. The line breaks within the
    // base64 text are removed before decoding.
    const QByteArray b64 = message.mid(message.indexOf("\r\n\r\n") + 4);
    return QString::fromUtf8(QByteArray::fromBase64(QByteArray(b64).replace("\r\n", "")));
}

TEST_F(MailHelpers, PlainSmtpOnTheConfiguredPortWithTwoRecipients)
{
    TScriptServer server;
    ASSERT_TRUE(StartServer(server, 0, QStringLiteral("plain"))) << server.Output().toStdString();
    const QString subject = QStringLiteral("Alarm: Mrazák č. 3 – teplota mimo meze");
    ASSERT_EQ(SendCustomerMail(Settings(server.Port()), QStringLiteral(" a@x.test; ;b@y.test;"), subject,
                               {QStringLiteral("<b>Objekt</b> Mrazák"), QStringLiteral("Teplota: -12,5 °C")}),
              0)
        << m_log.join('\n').toStdString();
    const QStringList env = Envelope(1);
    // Sender without its display name, then one line per recipient, then the TLS flag.
    EXPECT_EQ(env, (QStringList{"alarm@tavrin.test", "a@x.test", "b@y.test", "tls=0"}));
    const QByteArray msg = Message(1);
    EXPECT_TRUE(msg.contains("\r\nContent-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(msg.contains("\r\nX-Mailer: tavrinix\r\n"));
    EXPECT_TRUE(msg.contains("\r\nTo: a@x.test, b@y.test\r\n"));
    EXPECT_EQ(DecodeSubject(msg), subject);
    // Body lines are joined with CRLF, with none after the last line.
    EXPECT_EQ(DecodeBody(msg), QStringLiteral("<b>Objekt</b> Mrazák\r\nTeplota: -12,5 °C"));

    // SendCustomerMailText splits the text into the same lines.
    ASSERT_EQ(SendCustomerMailText(Settings(server.Port()), QStringLiteral("c@z.test"), QStringLiteral("t"),
                                   QStringLiteral("one\ntwo")),
              0);
    EXPECT_EQ(DecodeBody(Message(2)), QStringLiteral("one\r\ntwo"));
}

TEST_F(MailHelpers, RefusalsAreFailuresNeverSuccess)
{
    TScriptServer refusing;
    // This server takes the connection but rejects the message data, so the failure comes late in
    // the dialogue.
    ASSERT_TRUE(StartServer(refusing, 0, QStringLiteral("plain"), {QStringLiteral("--reject-data")}));
    EXPECT_EQ(SendCustomerMail(Settings(refusing.Port()), QStringLiteral("a@x.test"), QStringLiteral("s"),
                               {QStringLiteral("b")}),
              -999);
    ASSERT_FALSE(m_log.isEmpty());
    EXPECT_TRUE(m_log.constLast().startsWith(QStringLiteral("EXC:")));
    // The prefix EXC: takes 4 characters and the detail at most 512, so a long server reply cannot
    // flood the log.
    EXPECT_LE(m_log.constLast().size(), 4 + 512);

    TScriptServer auth;
    ASSERT_TRUE(StartServer(auth, 0, QStringLiteral("plain"),
                            {QStringLiteral("--user"), QStringLiteral("u1"), QStringLiteral("--password"),
                             QStringLiteral("secret")}));
    RSmtpSettings s = Settings(auth.Port());
    s.smtp_user = QStringLiteral("u1");
    s.smtp_pass = QStringLiteral("wrong");
    // Cleared so that the search for the password covers just the login attempt.
    m_log.clear();
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    EXPECT_FALSE(m_log.join('\n').contains(QStringLiteral("wrong")));  // no password in the log
    s.smtp_pass = QStringLiteral("secret");
    // The same server accepts the same mail once the password is right, so the refusal above was
    // due to the password alone.
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), 0);

    // Nothing to send to, and nobody listening.
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral(" ; ;"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    // Read before Stop so that the next call aims at a port whose server has just gone.
    const quint16 port = auth.Port();
    auth.Stop();
    EXPECT_EQ(SendCustomerMail(Settings(port), QStringLiteral("a@x.test"), QStringLiteral("s"), {}), -999);
    // Of all the sends in this test only the one with the correct login left a message.
    EXPECT_EQ(MessageCount(), 1);
}

// The TLS modes on any free port: the port rule itself is one line, the
// modes are what must hold.
TEST_F(MailHelpers, StartTlsRequired)
{
    TScriptServer server;
    ASSERT_TRUE(StartServer(server, 0, QStringLiteral("starttls"),
                            {QStringLiteral("--user"), QStringLiteral("u1"), QStringLiteral("--password"),
                             QStringLiteral("secret")}))
        << server.Output().toStdString();
    RSmtpSettings s = Settings(server.Port());
    s.tls = TSmtpTls::StartTlsRequired;
    s.smtp_user = QStringLiteral("u1");
    s.smtp_pass = QStringLiteral("secret");
    ASSERT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), 0)
        << m_log.join('\n').toStdString();
    // The flag comes from the server's side of the connection, so it shows that the message really
    // travelled inside TLS.
    EXPECT_EQ(Envelope(1).constLast(), QStringLiteral("tls=1"));

    s.smtp_pass = QStringLiteral("wrong");
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);

    // The certificate is not trusted without the test's CA file.
    s.smtp_pass = QStringLiteral("secret");
    // The login is right again here, so the missing CA file is the only thing left that can make
    // the send fail.
    s.ca_file.clear();
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    EXPECT_EQ(MessageCount(), 1);

    // Required means required: a server without TLS gets nothing.
    TScriptServer plain;
    ASSERT_TRUE(StartServer(plain, 0, QStringLiteral("plain")));
    // m_cert is still set from the first server, so these settings carry a valid CA file and the
    // failure can only come from the missing STARTTLS.
    RSmtpSettings p = Settings(plain.Port());
    p.tls = TSmtpTls::StartTlsRequired;
    EXPECT_EQ(SendCustomerMail(p, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    EXPECT_EQ(MessageCount(), 1);
}

TEST_F(MailHelpers, ImplicitTls)
{
    TScriptServer server;
    ASSERT_TRUE(StartServer(server, 0, QStringLiteral("implicit"))) << server.Output().toStdString();
    RSmtpSettings s = Settings(server.Port());
    s.tls = TSmtpTls::Implicit;
    ASSERT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), 0)
        << m_log.join('\n').toStdString();
    EXPECT_EQ(Envelope(1).constLast(), QStringLiteral("tls=1"));

    // Trust given process-wide instead of per call.
    s.ca_file.clear();
    // Fails first without any CA file, so the success after the next line is due to the
    // process-wide setting.
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    SetHttpCaFile(m_cert.cert);
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), 0);
    // The setting outlives the fixture. Without this reset, later tests in the process would go on
    // using this certificate file.
    SetHttpCaFile(QString());
    EXPECT_EQ(MessageCount(), 2);
}

// On any port but 465 and 587 (the port rule, unchanged settings) a server
// that offers STARTTLS gets the login only inside TLS, with its certificate
// checked; only a server without TLS gets plain SMTP.
TEST_F(MailHelpers, OtherPortsUpgradeWheneverTheServerOffersTls)
{
    TScriptServer offering;
    ASSERT_TRUE(StartServer(offering, 0, QStringLiteral("starttls"),
                            {QStringLiteral("--user"), QStringLiteral("u1"), QStringLiteral("--password"),
                             QStringLiteral("secret")}))
        << offering.Output().toStdString();
    // These two ports have rules of their own, so the test would check something else if the
    // system picked one of them.
    ASSERT_NE(offering.Port(), 465);
    ASSERT_NE(offering.Port(), 587);
    RSmtpSettings s = Settings(offering.Port());
    // Settings leaves tls at its default. The test depends on that default being ByPort, so it is
    // checked first.
    ASSERT_EQ(s.tls, TSmtpTls::ByPort);
    s.smtp_user = QStringLiteral("u1");
    s.smtp_pass = QStringLiteral("secret");
    ASSERT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), 0)
        << m_log.join('\n').toStdString();
    EXPECT_EQ(Envelope(1).constLast(), QStringLiteral("tls=1"));

    // An untrusted certificate is a failure, never a fall-back to plain.
    s.ca_file.clear();
    EXPECT_EQ(SendCustomerMail(s, QStringLiteral("a@x.test"), QStringLiteral("s"), {QStringLiteral("b")}), -999);
    EXPECT_EQ(MessageCount(), 1);

    // A server without TLS: plain SMTP.
    TScriptServer plain;
    ASSERT_TRUE(StartServer(plain, 0, QStringLiteral("plain")));
    EXPECT_EQ(SendCustomerMail(Settings(plain.Port()), QStringLiteral("a@x.test"), QStringLiteral("s"),
                               {QStringLiteral("b")}),
              0);
    // The second server numbers its messages from 1 again in the same directory, so this reads its
    // own message, where the first server's had tls=1.
    EXPECT_EQ(Envelope(1).constLast(), QStringLiteral("tls=0"));
}

}  // namespace
