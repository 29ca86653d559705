// The update component and wizard against a local HTTP server, and the
// hand-over to the real updater program with a stand-in for Tavrin.

#include "update_fixture.h"

#include "views/update/fm_update_wizard.h"
#include "views/update/u_program_update.h"
#include "views/update/u_web_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The last two parts, 144 and 3, are the numbers SetUp gives to Configure; a route published under
// another path would not be found by the check.
const char* kControlPath = "/zorvik/update/TAVRIN/144/3";

// Polls a condition while running the event loop, so the wizard's timers and queued calls go on
// during the wait. The condition is tested before the deadline, so one that already holds succeeds
// even with no time left.
bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A missing file gives the same empty result as an empty one; where the difference matters, the
// tests ask QFile::exists as well.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed open leaves only this
// helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A temporary installation: "tavrin" (a shell script that records its start)
// and the program update pointed at the local server.
class UpdateTest : public ::testing::Test {
protected:
    // Replaces every contact with the user by a recorder: status texts and messages go into lists,
    // the postponed day comes from a member and the wizard is only counted. The start-up tests
    // therefore open no dialog.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = m_dir.filePath("tavrin");
        WriteFile(m_app, OldProgram(), true);
        TqorUpdateSettings s;
        s.DevelopmentServer = QStringLiteral("127.0.0.1:%1").arg(m_server.Port());
        s.PublicKey = m_key.PublicBase64();
        m_pu.Configure(s, 144, 3, true, m_dir.path());
        m_pu.wu()->ApplicationFile = m_app;
        // The version that each published one is compared with: 1.0.0 and 0.9 count as nothing
        // new, 1.1.0 as an update.
        m_pu.wu()->LocalVersion = "1.0.0";
        m_pu.SetStatusText = [this](const QString& t) { m_status << t; };
        m_pu.ShowMessage = [this](const QString& t) { m_messages << t; };
        m_pu.GetPostponed = [this] { return m_postponed; };
        m_pu.RunWizard = [this](QWidget*) { ++m_wizardRuns; return int(wrClosed); };
    }

    // When started, the script writes "old" or "new" and its arguments into the marker file. The
    // marker thus shows whether a program was started, which one, and with what arguments.
    QByteArray OldProgram() const { return "#!/bin/sh\necho old \"$@\" > " + Marker().toUtf8() + "\n"; }
    QByteArray NewProgram() const { return "#!/bin/sh\necho new \"$@\" > " + Marker().toUtf8() + "\n"; }
    QString Marker() const { return m_dir.filePath("started.txt"); }

    // The signature is handed in instead of being made here, so a test can publish one that does
    // not fit the served bytes. The announced length can likewise differ from the real one.
    void Publish(const QString& version, const QByteArray& program, const QByteArray& signature,
                 qint64 announcedLength = -1)
    {
        m_server.Set(kControlPath, {"# update control\nversion=" + version.toUtf8() +
                                        "\nurl=/qoris/update/Tavrin.ex1\nsignature=" + signature.toBase64() +
                                        "\n"});
        TqorHttpTestServer::Route exe;
        exe.Body = program;
        exe.AnnouncedLength = announcedLength;
        m_server.Set("/qoris/update/Tavrin.ex1", exe);
    }

    QTemporaryDir m_dir;
    TqorHttpTestServer m_server;
    TestKeyPair m_key;
    TqorProgramUpdate m_pu;
    QString m_app;
    QStringList m_status;
    QStringList m_messages;
    int m_postponed = 0;
    int m_wizardRuns = 0;
};

TEST_F(UpdateTest, StartupCheckWithoutNewVersion)
{
    Publish("1.0.0", NewProgram(), m_key.Sign(NewProgram()));
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status, QStringList({"Detekce nové verze...", "Máte aktuální verzi programu"}));
    EXPECT_EQ(m_wizardRuns, 0);
    // Only the control file may be fetched by a check; the program itself is left for the wizard.
    EXPECT_EQ(m_server.Hits("/qoris/update/Tavrin.ex1"), 0);
    // The control file is kept under its fixed name; the log hides the address.
    EXPECT_TRUE(ReadAll(m_dir.filePath("qorupdcf.inf")).contains("version=1.0.0"));
    const QByteArray log = ReadAll(m_dir.filePath("WUPDATE.LOG"));
    // Without this check the two negative ones below would also pass on a missing log.
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains("127.0.0.1"));
    EXPECT_FALSE(log.contains("TAVRIN/144"));

    m_status.clear();
    // An older version on the server is treated like the same one, not offered as a step back.
    Publish("0.9", NewProgram(), m_key.Sign(NewProgram()));
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status.last(), "Máte aktuální verzi programu");
}

TEST_F(UpdateTest, StartupCheckOffersTheWizardUnlessPostponedOrDisabled)
{
    Publish("1.1.0", NewProgram(), m_key.Sign(NewProgram()));
    // Postponing is kept as a day number. The wizard is due once that day has come: a value of
    // today opens it, today + 1 does not, and 0 means it was not postponed.
    const int today = UpdateDayNumber(QDate::currentDate());
    struct Case {
        const char* name;
        QStringList args;
        int postponed;
        int wizardRuns;
        const char* lastStatus;
    };
    // A postponed check still asks the server and reports the new version, it only leaves the
    // wizard closed. The argument X stops the check before any request, whatever other arguments
    // come with it.
    const Case cases[] = {
        {"due", {}, 0, 1, "Je k dispozici nová verze"},
        {"postponed to today", {}, today, 1, "Je k dispozici nová verze"},
        {"postponed to tomorrow", {}, today + 1, 0, "Je k dispozici nová verze"},
        {"argument X", {"X", "D5"}, 0, 0, "Detekce nové verze zakázána"},
    };
    for (const Case& c : cases) {
        m_status.clear();
        m_wizardRuns = 0;
        m_postponed = c.postponed;
        // The server counts requests over all cases, so each case compares with the count from
        // before its own check.
        const int hits = m_server.TotalHits();
        m_pu.StartupCheck(c.args);
        EXPECT_EQ(m_wizardRuns, c.wizardRuns) << c.name;
        EXPECT_EQ(m_status.value(0), "Detekce nové verze...") << c.name;
        EXPECT_EQ(m_status.last(), QString::fromUtf8(c.lastStatus)) << c.name;
        EXPECT_EQ(m_server.TotalHits() - hits, c.args.isEmpty() ? 1 : 0) << c.name;
    }
    // The start-up check does not pop up the version message.
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(UpdateTest, StartupCheckReportsServerFailures)
{
    // No control file on the server, then a garbled one, then no server at all.
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status.last(), "Nelze zjistit aktualizace");
    m_server.Set(kControlPath, {"<html>maintenance</html>"});
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status.last(), "Nelze zjistit aktualizace");
    // A redirect is not followed, and its body is no control file.
    m_server.Set(kControlPath, {"version=9.0\nsignature=" + QByteArray(64, 'S').toBase64() + "\n", 302});
    // The earlier failures ended with the same text; with the list emptied, the text below must
    // come from this check.
    m_status.clear();
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status.last(), "Nelze zjistit aktualizace");
    // Nothing is expected to listen on port 1, so the connection itself fails. This is the one
    // failure here with its own message; the others reached a server that gave no usable control
    // file.
    m_pu.wu()->URL = "http://127.0.0.1:1/zorvik/update/TAVRIN/144/3";
    m_pu.StartupCheck({});
    EXPECT_EQ(m_status.last(), "Nelze se připojit k serveru");
    EXPECT_EQ(m_wizardRuns, 0);
}

// Whatever goes wrong with a download, three things must hold afterwards: no finished file, no
// .part file, and the installed program unchanged.
TEST_F(UpdateTest, RefusesBadOrMissingSignaturesAndInterruptedDownloads)
{
    TestKeyPair other;
    QByteArray tampered = NewProgram();
    // The replacement is as long as the original, so the size gives nothing away and only the
    // signature can reveal the change.
    tampered.replace("new", "bad");
    struct Case {
        const char* name;
        QByteArray served;
        QByteArray signature;
        qint64 announced;
        QString publicKey;
        int status;
        const char* message;
    };
    // In the last two rows the signature fits the program, so the refusal comes from the missing
    // public key and from the short transfer. The dropped connection is made by announcing 5000
    // bytes more than are sent.
    const Case cases[] = {
        {"other signer", NewProgram(), other.Sign(NewProgram()), -1, m_key.PublicBase64(), wusSignatureError,
         "nemá platný podpis"},
        {"changed on the way", tampered, m_key.Sign(NewProgram()), -1, m_key.PublicBase64(), wusSignatureError,
         "nemá platný podpis"},
        {"no key installed", NewProgram(), m_key.Sign(NewProgram()), -1, QString(), wusSignatureError,
         "veřejný klíč"},
        {"connection dropped", NewProgram(), m_key.Sign(NewProgram()), NewProgram().size() + 5000,
         m_key.PublicBase64(), wusDownloadError, "přerušeno"},
    };
    for (const Case& c : cases) {
        Publish("1.1.0", c.served, c.signature, c.announced);
        m_pu.wu()->PublicKey = c.publicKey;
        int last = -1;
        m_pu.wu()->OnStatus = [&last](int s) { last = s; };
        // The check has to succeed first, because it reads the control file with the address and
        // the signature that the download depends on.
        ASSERT_TRUE(m_pu.wu()->NewVersionAvailable()) << c.name;
        EXPECT_FALSE(m_pu.wu()->DownloadUpdate()) << c.name;
        EXPECT_EQ(last, c.status) << c.name;
        EXPECT_TRUE(m_pu.wu()->LastError().contains(QString::fromUtf8(c.message)))
            << c.name << ": " << m_pu.wu()->LastError().toStdString();
        EXPECT_FALSE(QFile::exists(m_pu.wu()->DownloadedFile())) << c.name;
        EXPECT_FALSE(QFile::exists(m_pu.wu()->DownloadedFile() + ".part")) << c.name;
        EXPECT_EQ(ReadAll(m_app), OldProgram()) << c.name;
    }
}

TEST_F(UpdateTest, WizardRefusesABadSignatureWithACzechMessage)
{
    // The signature fits the program but comes from a key pair made just for this line, not from
    // the one whose public key is installed.
    Publish("1.1.0", NewProgram(), TestKeyPair().Sign(NewProgram()));
    TqorWebUpdateWizard wizard(m_pu.wu());
    wizard.show();
    auto* info = wizard.findChild<QLabel*>("lblInfo");
    auto* start = wizard.findChild<QPushButton*>("btnStart");
    ASSERT_TRUE(info && start);
    // The wizard starts its check by itself once shown. Waiting for this text matters, since the
    // same button means "start the check" before it and "download" after it.
    ASSERT_TRUE(WaitFor([&] { return info->text() == "Nová verze je k dispozici."; }));
    start->click();
    EXPECT_TRUE(info->text().startsWith("Stažený soubor nemá platný podpis")) << info->text().toStdString();
    EXPECT_FALSE(QFile::exists(m_pu.wu()->DownloadedFile()));
    auto* close = wizard.findChild<QPushButton*>("btnClose");
    close->click();
    EXPECT_EQ(wizard.result(), wrClosed);
}

TEST_F(UpdateTest, WizardPostponeButtons)
{
    Publish("1.1.0", NewProgram(), m_key.Sign(NewProgram()));
    // A postpone button ends the wizard with a negative result, -1 for three days and -2 for
    // seven, so each button gets a wizard of its own.
    for (auto [button, result] : {std::pair{"btnPostpone3", -1}, std::pair{"btnPostpone7", -2}}) {
        TqorWebUpdateWizard wizard(m_pu.wu());
        EXPECT_EQ(wizard.windowTitle(), "Aktualizace programu Tavrin");
        wizard.show();
        auto* info = wizard.findChild<QLabel*>("lblInfo");
        ASSERT_TRUE(WaitFor([&] { return info->text() == "Nová verze je k dispozici."; }));
        wizard.findChild<QPushButton*>(button)->click();
        EXPECT_EQ(wizard.result(), result) << button;
    }
    // The interactive check tells the versions in a plain message.
    EXPECT_EQ(m_messages.value(0), "1.1.0 --- 1.0.0");
}

TEST_F(UpdateTest, WizardOffersTheDownloadOnEnterWithEveryCaptionWhole)
{
    Publish("1.1.0", NewProgram(), m_key.Sign(NewProgram()));
    TqorWebUpdateWizard wizard(m_pu.wu());
    wizard.show();
    auto* info = wizard.findChild<QLabel*>("lblInfo");
    auto* start = wizard.findChild<QPushButton*>("btnStart");
    ASSERT_TRUE(WaitFor([&] { return info->text() == "Nová verze je k dispozici."; }));
    EXPECT_EQ(start->text(), "Stáhnout");
    EXPECT_TRUE(start->isDefault());
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnClose")->isDefault());
    // Lets the pending layout work finish before sizes and positions are measured.
    QCoreApplication::processEvents();
    for (const char* name : {"btnPostpone3", "btnPostpone7", "btnStart", "btnClose"}) {
        auto* b = wizard.findChild<QPushButton*>(name);
        ASSERT_TRUE(b->isVisible()) << name;
        // A button narrower than its size hint would cut its caption; the next check finds buttons
        // pushed outside the window.
        EXPECT_GE(b->width(), b->sizeHint().width()) << name << ": " << b->text().toStdString();
        EXPECT_TRUE(wizard.rect().contains(b->geometry())) << name;
    }
    // Enter starts the download (the wizard ends on the verified file).
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&wizard, &enter);
    ASSERT_TRUE(WaitFor([&] { return info->text() == "Stažení nové verze ukončeno..."; }))
        << info->text().toStdString();
    EXPECT_TRUE(QFile::exists(m_pu.wu()->DownloadedFile()));
}

TEST_F(UpdateTest, WizardTellsAFailedConnectionInCzechBeforeTheReason)
{
    m_pu.wu()->URL = "http://127.0.0.1:1/zorvik/update/TAVRIN/144/3";
    TqorWebUpdateWizard wizard(m_pu.wu());
    wizard.show();
    auto* info = wizard.findChild<QLabel*>("lblInfo");
    ASSERT_TRUE(WaitFor([&] { return info->text().startsWith("Nelze"); })) << info->text().toStdString();
    const QStringList lines = info->text().split('\n');
    // Exactly two lines: the Czech sentence for the user, then the technical reason.
    ASSERT_EQ(lines.size(), 2) << info->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("Nelze se připojit k serveru aktualizací.")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Podrobnosti: ")) << lines[1].toStdString();
    // As plain text, characters such as < in the reason are shown and not read as markup.
    EXPECT_EQ(info->textFormat(), Qt::PlainText);
    QCoreApplication::processEvents();
    // The label wraps its text, so the height needed depends on the width it got.
    EXPECT_GE(info->height(), info->heightForWidth(info->width())) << "the whole text is shown";
    EXPECT_GE(info->y(), 0);
    // With nothing to download the start button is hidden, and Enter falls to the close button.
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnStart")->isVisible());
    EXPECT_TRUE(wizard.findChild<QPushButton*>("btnClose")->isDefault());
}

TEST_F(UpdateTest, WizardWithoutNewVersion)
{
    Publish("1.0.0", NewProgram(), m_key.Sign(NewProgram()));
    TqorWebUpdateWizard wizard(m_pu.wu());
    auto* info = wizard.findChild<QLabel*>("lblInfo");
    // Before show() no check has run yet, so the wizard still has its first text and caption.
    EXPECT_EQ(info->text(), "Stiskněte spustit pro ověření existence nové verze aplikace ...");
    EXPECT_EQ(wizard.findChild<QPushButton*>("btnStart")->text(), "Spustit");
    wizard.show();
    ASSERT_TRUE(WaitFor([&] { return info->text() == "Nová verze není k dispozici."; }));
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnPostpone3")->isVisible());
}

#ifdef TAVRIN_UPDATER_PATH
// The whole path with the real updater program: check, download, verification, hand-over, waiting
// for the old program to end, replacement and start of the new one.
TEST_F(UpdateTest, NewVersionDownloadedVerifiedHandedOverAndStarted)
{
    Publish("1.1.0", NewProgram(), m_key.Sign(NewProgram()));
    TqorWebUpdateWizard wizard(m_pu.wu());
    wizard.show();
    auto* info = wizard.findChild<QLabel*>("lblInfo");
    auto* start = wizard.findChild<QPushButton*>("btnStart");
    ASSERT_TRUE(WaitFor([&] { return info->text() == "Nová verze je k dispozici."; }));
    start->click();  // download
    ASSERT_EQ(info->text(), "Stažení nové verze ukončeno...");
    EXPECT_EQ(ReadAll(m_dir.filePath("tavrin.ex1")), NewProgram());
    // The bit is set already on the download, so the file can be started once it has been moved
    // into place.
    EXPECT_TRUE(QFile::permissions(m_dir.filePath("tavrin.ex1")) & QFileDevice::ExeOwner);
    start->click();  // finish
    EXPECT_EQ(wizard.result(), wrUpdateReady);

    // "Tavrin" still runs while the updater starts: it must wait for it. The
    // stand-in runs until the test ends it, once the updater says it waits.
    QProcess running;
    running.start("sleep", {"600"});
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(m_pu.wu()->StartUpdater(TAVRIN_UPDATER_PATH, running.processId()));
    // Once the log has this line, the updater has reached its wait. Only then do the checks below
    // show that it holds back, and not merely that it has not got going yet.
    const QByteArray waiting = "waiting for program (pid " + QByteArray::number(running.processId()) + ") to end";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(m_dir.filePath("tavrin-updater.log")).contains(waiting); }));
    EXPECT_FALSE(QFile::exists(Marker()));
    EXPECT_EQ(ReadAll(m_app), OldProgram());
    running.kill();
    // Also collects the ended child; until then its process id would still exist for the updater.
    ASSERT_TRUE(running.waitForFinished());

    // The shell creates the marker before echo writes into it, so its existence alone could be
    // seen too early.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Marker()) && !ReadAll(Marker()).isEmpty(); }));
    // The bare word also shows that the new program was started without arguments.
    EXPECT_EQ(ReadAll(Marker()).trimmed(), "new");
    EXPECT_EQ(ReadAll(m_app), NewProgram());
    EXPECT_EQ(ReadAll(m_dir.filePath("tavrin.ex_")), OldProgram());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("tavrin.ex1")));
    EXPECT_TRUE(QFile::permissions(m_app) & QFileDevice::ExeOwner);
}

TEST_F(UpdateTest, UpdaterWithAMissingDownloadLeavesTheProgramAlone)
{
    QProcess p;
    // Three paths without a process id, so there is no program to wait for. The download was never
    // created, and the updater must fail without moving or starting the installed program.
    p.start(TAVRIN_UPDATER_PATH, {QStringLiteral("U*%1*%2*%3").arg(m_app, m_dir.filePath("tavrin.ex_"),
                                                                  m_dir.filePath("tavrin.ex1"))});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_EQ(ReadAll(m_app), OldProgram());
    EXPECT_FALSE(QFile::exists(Marker()));
}
#endif

}  // namespace

namespace {

// A tool that is missing, crashes or runs longer than 30 seconds gives -1, so callers need to
// compare only with 0.
int RunTool(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// HTTPS checks the server's certificate: trusted through the installation's
// CA file, refused without it.
TEST(UpdateHttps, TrustsOnlyTheConfiguredCA)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    WriteFile(dir.filePath("san.ext"), "subjectAltName=IP:127.0.0.1\n");
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    // The first call also shows whether the command exists at all. The order is fixed: the CA
    // comes first, then the server's request, then the CA signs that request, each step reading
    // files of the earlier ones.
    if (RunTool("openssl", QStringList{"req", "-x509"} + ec +
                           QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA"},
            d) != 0)
        FAIL() << "openssl command not available (scripts/install-deps installs it)";
    ASSERT_EQ(RunTool("openssl", QStringList{"req"} + ec +
                                 QStringList{"-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"},
                  d), 0);
    ASSERT_EQ(RunTool("openssl", {"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "srv.pem", "-days", "2", "-extfile", "san.ext"},
                  d), 0);
    // The signature covers only "x"; that is enough, because nothing is downloaded here.
    TestKeyPair key;
    QDir(d).mkpath("www/zorvik/update/TAVRIN/144");
    WriteFile(dir.filePath("www/zorvik/update/TAVRIN/144/3"),
              "version=2.0\nsignature=" + key.Sign("x").toBase64() + "\n");

    QProcess server;
    server.setWorkingDirectory(d);
    // Port 0 lets the system pick a free port, which the script prints for the test to read. It is
    // printed after the socket has been wrapped, so TLS is ready by then, and flushed, because
    // output into a pipe would otherwise stay in Python's buffer.
    server.start("python3", {"-c",
                             "import http.server, ssl, sys\n"
                             "srv = http.server.HTTPServer(('127.0.0.1', 0), lambda *a: "
                             "http.server.SimpleHTTPRequestHandler(*a, directory='www'))\n"
                             "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                             "ctx.load_cert_chain('srv.pem', 'srv.key')\n"
                             "srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
                             "print(srv.server_address[1], flush=True)\n"
                             "srv.serve_forever()\n"});
    if (!server.waitForStarted(10000))
        FAIL() << "python3 not available (scripts/install-deps installs it)";
    ASSERT_TRUE(server.waitForReadyRead(20000));
    // toInt gives 0 for anything that is not a number, which the next check refuses.
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);

    TqorWebUpdate wu;
    wu.TempDirectory = d;
    wu.LocalVersion = "1.0";
    wu.URL = QStringLiteral("https://127.0.0.1:%1/zorvik/update/TAVRIN/144/3").arg(port);
    int status = -1;
    wu.OnStatus = [&status](int s) { status = s; };

    wu.CAFile = dir.filePath("ca.pem");
    EXPECT_TRUE(wu.NewVersionAvailable());
    EXPECT_EQ(status, wusNewVersion);

    wu.CAFile.clear();  // the system store does not know the test CA
    EXPECT_FALSE(wu.NewVersionAvailable());
    // Server and control file are the same as before, so only the missing CA can have caused the
    // failure.
    EXPECT_EQ(status, wusConnectError);

    // The script serves without end and has to be stopped from here.
    server.kill();
    server.waitForFinished();
}

}  // namespace
