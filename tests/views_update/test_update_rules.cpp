// Control file, versions, download address policy, signatures, status texts
// and the postponement of the automatic offer.

#include "update_fixture.h"

#include "views/update/fm_update_wizard.h"
#include "views/update/u_program_update.h"
#include "views/update/u_update_control.h"
#include "views/update/u_update_http.h"
#include "views/update/u_update_verify.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks the rules of the program update one by one, mostly as tables of inputs and expected
// answers. They follow the path of an update: the control file is parsed, versions are compared,
// the address is judged, the file is downloaded and its signature verified, and then come the
// status texts, the settings and the postponed offer. Downloads run against a local test server,
// and the wizard and the saving of the postponement are replaced by hooks, so no window or real
// server is needed.
const QByteArray kSig64 = QByteArray(64, 'S').toBase64();

TEST(UpdateControl, ParsesOrRefuses)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool valid;
        const char* version;
        const char* url;
    };
    // A signature must be valid base64 and decode to 64 bytes, the length of an Ed25519 signature;
    // ten bytes are refused although they decode. Without a url line the default path is used, and
    // an unknown key such as size is skipped, while a line without an equals sign refuses the
    // whole file.
    const Case cases[] = {
        {"full", "# c\nversion=1.4.2\nurl=/x/T.ex1\nsignature=" + kSig64 + "\n", true, "1.4.2", "/x/T.ex1"},
        {"default url, CRLF, spaces, unknown key",
         "version = 2.0\r\n\r\nsize=5\r\nsignature=" + kSig64 + "\r\n", true, "2.0", "/qoris/update/Tavrin.ex1"},
        {"no signature", "version=1.0\n", false, "", ""},
        {"signature not base64", "version=1.0\nsignature=***\n", false, "", ""},
        {"signature too short", "version=1.0\nsignature=" + QByteArray(10, 'S').toBase64() + "\n", false, "", ""},
        {"no version", "signature=" + kSig64 + "\n", false, "", ""},
        {"bad version", "version=1.x\nsignature=" + kSig64 + "\n", false, "", ""},
        {"line without =", "version=1.0\ngarbage\nsignature=" + kSig64 + "\n", false, "", ""},
        {"HTML error page", "<html><body>Not here</body></html>", false, "", ""},
        {"too large", QByteArray(70000, '#'), false, "", ""},
    };
    for (const Case& c : cases) {
        QString why;
        const auto control = TqorUpdateControl::Parse(c.text, &why);
        EXPECT_EQ(control.has_value(), c.valid) << c.name;
        if (control) {
            EXPECT_EQ(control->Version, QString::fromLatin1(c.version)) << c.name;
            EXPECT_EQ(control->Url, QString::fromLatin1(c.url)) << c.name;
            EXPECT_EQ(control->Signature, QByteArray(64, 'S')) << c.name;
        } else {
            // Every refusal has to give a reason, since the empty optional alone does not say
            // which rule failed.
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
    }
}

TEST(UpdateControl, ComparesVersions)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"2", "1.99.99", 1}, {"1.0.0.1", "1.0.0", 1},
        {"1.0", "1.0.1", -1}, {"garbage", "1.0", -1}, {"1.0", "", 1}, {"1.2.3.4.5", "1.0", -1},
    };
    for (const Case& c : cases) {
        const int r = CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so CompareVersions is held to the sign only and not to
        // a certain size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(UpdateHttp, AcceptsHttpsAnywhereButHttpOnlyToThisMachine)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.example.com/zorvik/update/TAVRIN/1/2", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.0.0.5/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:81/x", true},
        {"http://update.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUpdateUrl(QString::fromLatin1(c.url)), c.allowed) << c.url;

    // Refused before any connection is tried; no file is left.
    QTemporaryDir dir;
    const QString path = dir.filePath("x");
    const auto r = UpdateHttpGetFile("http://update.example.com/x", path, {});
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(UpdateHttp, ADownloadThatDoesNotEndWellLeavesNoFile)
{
    // An error page, a refused size, a cancel from the progress callback and
    // a cut connection each leave nothing behind; a good answer is written
    // whole and its progress reaches the total.
    TqorHttpTestServer server;
    const QByteArray body(200000, 'x');
    server.Set("/ok", {body});
    server.Set("/missing", {"error page", 404});
    // The answer announces 5000 bytes more than it sends, 205000 against 200000, so the client
    // sees the connection end too early.
    server.Set("/cut", {body, 200, body.size() + 5000});
    struct Case {
        const char* path;
        qint64 maxBytes;
        bool cancel;
        bool ok;
        const char* error;  // part of the message
    };
    // A maxBytes of -1 means no limit. The limit of 1000 refuses the 200000 byte body that the
    // first case accepts.
    const Case cases[] = {
        {"/ok", -1, false, true, ""},
        {"/missing", -1, false, false, "chybou HTTP 404"},
        {"/ok", 1000, false, false, "příliš velký"},
        {"/ok", -1, true, false, "přerušeno uživatelem"},
        {"/cut", -1, false, false, "není úplný"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.cancel ? " cancelled" : ""));
        const QString path = dir.filePath(QStringLiteral("download"));
        qint64 lastReceived = 0, lastTotal = 0;
        const auto progress = [&](qint64 received, qint64 total) {
            lastReceived = received;
            lastTotal = total;
            // Returning false cancels the download. The cancelling case waits until some bytes
            // have arrived, so it stops a transfer already under way.
            return !(c.cancel && received > 0);
        };
        const auto r = UpdateHttpGetFile(server.Base() + QLatin1String(c.path), path, {}, progress, c.maxBytes);
        EXPECT_EQ(r.Ok, c.ok);
        // Connected says only that the server was reached, so it stays true for the 404, the
        // refused size, the cancel and the cut connection.
        EXPECT_TRUE(r.Connected);
        EXPECT_TRUE(r.Error.contains(QString::fromUtf8(c.error))) << r.Error.toStdString();
        EXPECT_EQ(QFile::exists(path), c.ok);
        if (c.ok) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), body);
            EXPECT_EQ(lastReceived, body.size());
            EXPECT_EQ(lastTotal, body.size());
            f.close();
            // All cases download to the same path, so the good file has to go, or the next case
            // would find it and seem to have left one behind. It is closed first because Windows
            // does not remove an open file.
            QFile::remove(path);
        }
    }
}

TEST(UpdateVerify, AcceptsOnlyTheRightKeyAndBytes)
{
    TestKeyPair key;
    TestKeyPair other;
    const QByteArray data("#!/bin/sh\necho new\n");
    const QByteArray sig = key.Sign(data);
    QByteArray tampered = data;
    // Turns the b of /bin into X. QByteArray copies on write, so data keeps the bytes that were
    // signed.
    tampered[3] = 'X';
    struct Case {
        const char* name;
        QByteArray data;
        QByteArray sig;
        QString key;
        bool ok;
    };
    // The key may be given as base64 of the raw bytes or as PEM. An Ed25519 public key has 32
    // bytes, so the 16 byte key is good base64 but still refused. A missing key or signature
    // counts as a failure and does not skip the check.
    const Case cases[] = {
        {"raw key", data, sig, key.PublicBase64(), true},
        {"PEM key", data, sig, key.PublicPem(), true},
        {"changed byte", tampered, sig, key.PublicBase64(), false},
        {"other key", data, sig, other.PublicBase64(), false},
        {"no key", data, sig, QString(), false},
        {"key of wrong length", data, sig, QString::fromLatin1(QByteArray(16, 'k').toBase64()), false},
        {"no signature", data, QByteArray(), key.PublicBase64(), false},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(VerifyEd25519(c.data, c.sig, c.key, &why), c.ok) << c.name;
        // The reason is filled exactly when verification fails and stays empty on success.
        EXPECT_EQ(why.isEmpty(), c.ok) << c.name;
    }
}

TEST(ProgramUpdate, StatusTextsAndControlAddress)
{
    const std::pair<int, const char*> texts[] = {
        {0, "Máte aktuální verzi programu"}, {1, "Nelze se připojit k serveru"},
        {2, "Nelze zjistit aktualizace"},    {4, "Máte aktuální verzi programu"},
        {5, "Je k dispozici nová verze"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(wuStatusText(code), QString::fromUtf8(text)) << code;
    // Codes without a text give a null string, which callers can tell apart from an empty one.
    for (int code : {-1, 3, 6, 7, 8, 99})
        EXPECT_TRUE(wuStatusText(code).isNull()) << code;

    QString name = "x.bin";
    // The name is passed by reference and replaced: x.bin is gone afterwards, because the control
    // address ends in two numbers and gets the fixed file name.
    wuFileNameFromURL("https://s/zorvik/update/TAVRIN/5/7", name);
    EXPECT_EQ(name, "qorupdcf.inf");
    name = "Tavrin.ex1";
    wuFileNameFromURL("https://s/qoris/update/Tavrin.ex1", name);
    EXPECT_EQ(name, "Tavrin.ex1");
    EXPECT_EQ(wuFileVersionCheckText("1.2", "1.1"), "1.2 --- 1.1");

    TqorUpdateSettings s;
    s.UpdateServer = "update.example.com";
    EXPECT_EQ(UpdateControlAddress(s, 144, 3, false), "https://update.example.com/zorvik/update/TAVRIN/144/3");
    // The last argument switches to the development server and to plain http. That stays within
    // the address rule above because the default development server is 127.0.0.1.
    EXPECT_EQ(UpdateControlAddress(s, 144, 3, true), "http://127.0.0.1/zorvik/update/TAVRIN/144/3");
}

TEST(ProgramUpdate, ReadsSettingsFromTheConfigurationFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tavrin.XML");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><xml><application>"
            "<UpdateServer value=\"upd.example.com:8443\"/><UpdatePublicKey value=\" abc= \"/>"
            "</application></xml>");
    // Closing writes the buffered text to disk; the settings are read through the path and not
    // through this object.
    f.close();
    const TqorUpdateSettings s = TqorUpdateSettings::ReadFromConfigFile(path);
    EXPECT_EQ(s.UpdateServer, "upd.example.com:8443");
    // Spaces around the value are cut off, so a key pasted with blanks still works.
    EXPECT_EQ(s.PublicKey, "abc=");
    // The file does not mention this setting, so it keeps its default.
    EXPECT_EQ(s.DevelopmentServer, "127.0.0.1");
    EXPECT_TRUE(s.CAFile.isEmpty());
}

// The automatic offer runs when now is not earlier than `postponed`.
TEST(ProgramUpdate, PostponementRule)
{
    const QDate today(2024, 3, 15);
    const int day = UpdateDayNumber(today);
    // Days are counted from 30 December 1899, the day zero of Delphi dates, which makes 15 March
    // 2024 day 45366.
    EXPECT_EQ(UpdateDayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(day, 45366);
    struct Offer {
        const char* name;
        QTime time;
        int postponed;
        bool due;
    };
    // Only whole days count. An offer postponed to day 45366 is due from 0:00 of that day, and one
    // postponed to 45367 is not due even at 23:59:59 the evening before.
    const Offer offers[] = {
        {"never postponed", QTime(8, 0), 0, true},
        {"postponed to an earlier day", QTime(8, 0), day - 1, true},
        {"postponed to today, at midnight", QTime(0, 0), day, true},
        {"postponed to today, late", QTime(23, 59), day, true},
        {"postponed to tomorrow", QTime(23, 59, 59), day + 1, false},
        {"postponed a week", QTime(12, 0), day + 7, false},
    };
    for (const Offer& o : offers)
        EXPECT_EQ(UpdateOfferDue(QDateTime(today, o.time), o.postponed), o.due) << o.name;

    struct After {
        int result;
        std::optional<int> postponed;
    };
    // The new day is today plus the delay: 45366 gives 45373 for seven days and 45369 for three.
    // Any other result gives no value, which means the stored day is left as it is.
    const After afters[] = {
        {wrPostpone7Days, day + 7}, {wrPostpone3Days, day + 3}, {wrClosed, std::nullopt},
        {-3, std::nullopt},        {2, std::nullopt},
    };
    for (const After& a : afters)
        EXPECT_EQ(PostponedAfterWizard(a.result, today), a.postponed) << a.result;
}

TEST(ProgramUpdate, WizardResultsStoreThePostponementOnlyForMinusOneAndMinusTwo)
{
    // aProgramUpdateExecute takes no date, so the expected days are worked out from the real
    // current date.
    const int today = UpdateDayNumber(QDate::currentDate());
    struct Case {
        int result;
        int saved;  // -1: nothing saved
    };
    const Case cases[] = {{wrPostpone7Days, today + 7}, {wrPostpone3Days, today + 3}, {wrClosed, -1}, {-5, -1}};
    for (const Case& c : cases) {
        TqorProgramUpdate pu;
        int saved = -1;
        int saves = 0;
        pu.RunWizard = [&](QWidget*) { return c.result; };
        // Counting the calls shows that a postponement is stored exactly once and that the other
        // results do not call the hook at all.
        pu.SavePostponed = [&](int v) { saved = v; ++saves; };
        EXPECT_EQ(pu.aProgramUpdateExecute(), c.result);
        EXPECT_EQ(saved, c.saved) << c.result;
        EXPECT_EQ(saves, c.saved >= 0 ? 1 : 0) << c.result;
    }
    // A failing save is swallowed.
    TqorProgramUpdate pu;
    pu.RunWizard = [](QWidget*) { return wrPostpone3Days; };
    pu.SavePostponed = [](int) { throw std::runtime_error("server gone"); };
    // The wizard's result still comes back when the day could not be stored, so a lost server does
    // not turn the user's choice into an error.
    EXPECT_EQ(pu.aProgramUpdateExecute(), wrPostpone3Days);
}

}  // namespace
