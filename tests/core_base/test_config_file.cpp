/*
 * Checks how the configuration object finds its source, reads it, fills in missing keys and
 * reports errors. A table of cases runs through one parameterised test, and separate tests cover
 * the written defaults, encodings, extreme documents, the system folder, connection strings and
 * the log. Each test writes its input into a temporary folder, closes the file, constructs the
 * object and then calls ReadConfiguration. Two kinds of error are kept apart: a bad XML document
 * is reported by callback and last error while the call still returns 0, but a bad connection
 * string throws.
 */
#include "core/base/u_config_file.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <optional>

namespace {

// Every key of /xml/application that is created when missing, with its default
// (DocRoot depends on the executable's folder and is checked apart).
const std::vector<std::pair<const char*, const char*>> kCreatedKeys = {
    {"freezer/export_dir", "export/"},
    {"qordlm_server/active", "YES"},
    {"http_server/active", "NO"},
    {"http_server/port", "80"},
    {"http_server/bind_ip", "*"},
    {"http_server/documentroot", nullptr},
    {"gsm_server/active", "NO"},
    {"gsm_server/server_ip_address", "127.0.0.1"},
    {"gsm_server/server_port", "16000"},
    {"gsm_server/client_id", "9999"},
    {"gsm_server/com_port", "1"},
    {"gsm_server/GsmDriver", "0"},
    {"gsm_server/GsmPin", "0000"},
    {"gsm_server/database", "*"},
    {"gsm_server/timeout", "5"},
    {"gsm_server/timeout_phone", ""},
    {"gsm_server/timeout_message_err", ""},
    {"gsm_server/timeout_message_ok", ""},
    {"gsm_server/timeout_sms_retry_count", "2"},
    {"replication/active", "NO"},
    {"replication/host", "127.0.0.1"},
    {"replication/database", "tavrinix"},
    {"replication/user", "wexa"},
    {"replication/password", ""},
    {"replication/port", "3306"},
    {"replication/driver", "mysql-5"},
    {"replication/gps", "YES"},
    {"replication/message", "YES"},
    {"replication/gpsreverse", "YES"},
    {"replication/logsql", "YES"},
    {"watchdog/active", "NO"},
    {"watchdog/server_ip_address", "127.0.0.1"},
    {"watchdog/server_port", "16000"},
    {"watchdog/client_id", "9999"},
    {"watchdog/database", "*"},
    {"watchdog/database_gsm", "*"},
    {"watchdog/timeout", "5"},
    {"watchdog/timeout_phone", ""},
    {"watchdog/timeout_message_err", ""},
    {"watchdog/timeout_message_ok", ""},
    {"watchdog/timeout_sms_retry_count", "2"},
};

// All created keys on one line (no indentation), so a rewrite shows.
QByteArray FullApplication(const QByteArray& extra = {})
{
    // Keys of one group must stand together in the table, because a group is closed as soon as the
    // first path part changes. For example, "freezer/export_dir" opens freezer, and the following
    // "qordlm_server/active" closes it and opens qordlm_server. If a group were split, its element
    // would appear twice.
    QByteArray out = "<application>" + extra;
    QByteArray open;
    for (const auto& [path, def] : kCreatedKeys) {
        const QList<QByteArray> parts = QByteArray(path).split('/');
        if (parts[0] != open) {
            // Nothing is open before the first key, so there is nothing to close.
            if (!open.isEmpty())
                out += "</" + open + ">";
            open = parts[0];
            out += "<" + open + ">";
        }
        // The table has no fixed default for the document root and holds a null pointer there. Any
        // text will do, since the key only has to be present.
        out += "<" + parts[1] + " value=\"" + QByteArray(def ? def : "x") + "\"/>";
    }
    // The loop closes a group only when the next one begins, so the last group is closed here.
    return out + "</" + open + "></application>";
}

// One customer entry with its database keys directly inside it, not in a nested database element.
// The fixed numbers match kDb01, so only the server varies.
QByteArray Flat(const char* server, const char* extra = "")
{
    return QByteArray("<customer><customer_id value=\"12\"/><client_id value=\"3\"/>") + extra +
           "<server_ip_address value=\"" + server +
           "\"/><server_port value=\"16000\"/><database_name value=\"DATA\"/></customer>";
}

// The values after count describe the first entry only and are not compared when count is 0. A
// client_id of -1 is what a value that is no number reads as.
struct Expected {
    int count = 0;
    int customer_id = 0, client_id = -1, port = 0;
    QString server, unf, database;
};

// One row of the table: the sources offered to the object, then what must come out. The defaults
// describe a configuration that is found, read without error and left unchanged on disk, so a case
// names only what differs.
struct ConfigCase {
    const char* name;
    QStringList args;
    QString env;                      // the variable "Tavrinix"
    // Without a value no file is written at all, which is different from an empty file.
    std::optional<QByteArray> file;   // beside the executable
    // expectations
    bool exists = true;
    // Without a value the customer checks are skipped. Expected{} instead demands a list with no
    // entries.
    std::optional<Expected> customers;
    bool rewritten = false;
    bool administrativa = false;
    bool uploadConfig = false;
    // -1 means that no selection was given, and -2 that the switch was there but its number could
    // not be read.
    int dataloggerSelection = -1;
    bool storageBesideExe = false;
    QString error;                    // expected start of the error message
};

// GoogleTest finds this overload by the parameter's type and prints the name when a case fails,
// instead of a dump of the bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigTable : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTable, Reads)
{
    const ConfigCase& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/bin"));
    TqorStartEnvironment env;
    env.exePath = tmp.path() + "/bin/tavrin";
    env.args = c.args;
    env.envTavrinix = c.env;
    env.commonDataDir = tmp.path() + "/etc";
    env.tempDir = tmp.path() + "/temp";
    const QString file = tmp.path() + "/bin/tavrin.XML";
    // The file is closed at the end of this block, so its text is on disk before the object is
    // constructed.
    if (c.file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*c.file);
    }

    TqorConfigFile cfg(env);
    QStringList shown;
    // Set after construction and before reading, so it collects the errors that the read reports.
    cfg.OnConfigError = [&](const QString& m) { shown << m; };

    // A connection string counts as a configuration too, so this can be true without any file.
    EXPECT_EQ(cfg.ConfigFileExist(), c.exists);
    // With no file beside the executable the name falls back to the system folder, even when no
    // file exists there either.
    EXPECT_EQ(cfg.FileName(), c.file ? file : tmp.path() + "/etc/wexa/tavrin.XML");
    EXPECT_EQ(cfg.PDFManual(), tmp.path() + "/etc/wexa/tavrin.PDF");
    // The storage lies in the temporary folder unless the upper-case X switch moves it beside the
    // executable. A lower-case x does not move it.
    const QString storage = (c.storageBesideExe ? tmp.path() + "/bin/" : tmp.path() + "/temp/") + "Tavrinix/";
    EXPECT_EQ(cfg.TempStorage(), storage);
    // Both subfolders must exist already, before the configuration is read.
    EXPECT_TRUE(QFileInfo(storage + "RE").isDir());
    EXPECT_TRUE(QFileInfo(storage + "EE").isDir());
    EXPECT_EQ(cfg.DataloggerSelection(), c.dataloggerSelection);
    // The remaining checks need a configuration to read. Cases without one end after the paths,
    // folders and switches.
    if (!c.exists)
        return;

    // The result is 0 for cases with an XML error as well, so a caller cannot detect the error
    // from it.
    EXPECT_EQ(cfg.ReadConfiguration(), 0);
    if (c.error.isEmpty()) {
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    } else {
        // An error must be reported once, not once for each key or entry it affects.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("Chyba v XML konfiguraci:")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.error)) << shown[0].toStdString();
    }
    EXPECT_EQ(cfg.Administrativa(), c.administrativa);
    EXPECT_EQ(cfg.GetAdministrativa(), c.administrativa);
    EXPECT_EQ(cfg.UploadConfig(), c.uploadConfig);

    if (c.file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // Missing keys cause a rewrite only when the read succeeds. The cases with an error also
        // lack keys or branches, yet their files must keep the same bytes.
        EXPECT_EQ(now != *c.file, c.rewritten) << now.toStdString();
    }

    if (c.customers) {
        const Expected& e = *c.customers;
        ASSERT_EQ(cfg.CustomersCount(), e.count);
        ASSERT_EQ(cfg.GetCustomersCount(), e.count);
        // These two settings belong to the whole configuration and are copied into each customer
        // entry.
        for (int i = 0; i < e.count; ++i) {
            const RCustomerInfo ci = cfg.GetCustomerInfo(i);
            EXPECT_EQ(ci.DataloggerSelection, c.dataloggerSelection);
            EXPECT_EQ(ci.UploadConfig, c.uploadConfig);
        }
        if (e.count > 0) {
            const RCustomerInfo ci = cfg.GetCustomerInfo(0);
            EXPECT_EQ(ci.customer_id, e.customer_id);
            EXPECT_EQ(ci.client_id, e.client_id);
            EXPECT_EQ(ci.server_name_cfg, e.server);
            EXPECT_EQ(ci.server_name_unf, e.unf);
            EXPECT_EQ(ci.server_port, e.port);
            EXPECT_EQ(ci.database_name, e.database);
        }
        // Index count is the first one past the end. With no entries this is index 0, which must
        // throw too.
        EXPECT_THROW(cfg.GetCustomerInfo(e.count), std::out_of_range);
        EXPECT_THROW(cfg.GetCustomerInfo(-1), std::out_of_range);
    }
}

// The sixth value is the server name made usable as an identifier: "qor_" goes in front, and dots
// and hyphens become underscores, so "db-01.local" gives "qor_db_01_local".
const Expected kDb01{1, 12, 3, 16000, "db-01.local", "qor_db_01_local", "DATA"};

// Element names match in any letter case, but the upload value must be upper-case YES, while "ano"
// is accepted in lower case. The number after D uses at most three digits, so D1234 gives 123. The
// first -QOR argument wins over a second one, the environment and the file. An entry with a
// missing sub-key still counts, hence two entries in that case. The lambda supplies the test name
// suffix, so case names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigTable,
    ::testing::Values(
        ConfigCase{.name = "OnlyEmptyCustomersCreatesKeysAndRewrites",
                   .file = "<xml><customers/></xml>",
                   .customers = Expected{},
                   .rewritten = true},
        ConfigCase{.name = "AllKeysPresentIsNotRewritten",
                   .file = "<xml>" + FullApplication() + "<customers>" + Flat("db-01.local") + "</customers></xml>",
                   .customers = kDb01},
        ConfigCase{.name = "LowerCaseAnoIsAdministrativeLowerCaseYesIsNoUpload",
                   .file = "<xml>" + FullApplication("<administrativa value=\"ano\"/><uploadconfig value=\"yes\"/>") +
                           "<customers/></xml>",
                   .customers = Expected{},
                   .administrativa = true},
        ConfigCase{.name = "UpperCaseYesUploadsIntoEveryEntry",
                   .file = "<XML>" + FullApplication("<UploadConfig value=\"YES\"/><administrativa value=\"NE\"/>") +
                           "<Customers>" + Flat("db-01.local") + "</Customers></XML>",
                   .customers = kDb01,
                   .uploadConfig = true},
        ConfigCase{.name = "WizardFormWithNestedDatabase",
                   .file = "<xml>" + FullApplication() +
                           "<customers><customer><customer_id value=\"12\"/><client_id value=\"3\"/>"
                           "<database><server_ip_address value=\"db-01.local\"/><server_port value=\"16000\"/>"
                           "<database_name value=\"DATA\"/></database></customer></customers></xml>",
                   .customers = kDb01},
        ConfigCase{.name = "ClientIdNotANumberIsMinusOne",
                   .file = "<xml>" + FullApplication() +
                           "<customers><c><customer_id value=\"12\"/><client_id value=\"x\"/>"
                           "<server_ip_address value=\"10.0.0.5\"/><server_port value=\"16000\"/>"
                           "<database_name value=\"DATA\"/></c></customers></xml>",
                   .customers = Expected{1, 12, -1, 16000, "10.0.0.5", "qor_10_0_0_5", "DATA"}},
        ConfigCase{.name = "SwitchesXAndD7",
                   .args = {"X", "D7"},
                   .file = "<xml>" + FullApplication() + "<customers>" + Flat("db-01.local") + Flat("db-02") +
                           "</customers></xml>",
                   .customers = Expected{2, 12, 3, 16000, "db-01.local", "qor_db_01_local", "DATA"},
                   .dataloggerSelection = 7,
                   .storageBesideExe = true},
        ConfigCase{.name = "SecondSwitchD1234SelectsThreeDigits",
                   .args = {"x", "D1234"},
                   .exists = false,
                   .dataloggerSelection = 123},
        ConfigCase{.name = "SecondSwitchNotANumber", .args = {"X", "Dabc"}, .exists = false,
                   .dataloggerSelection = -2, .storageBesideExe = true},
        ConfigCase{.name = "ConnectionStringFromEnvironment",
                   .env = "10.0.0.5;16000;12;3;DATA",
                   .customers = Expected{1, 12, 3, 16000, "10.0.0.5", "qor_10_0_0_5", "DATA"}},
        ConfigCase{.name = "QorArgumentReplacesEnvironmentAndFile",
                   .args = {"-qor10.0.0.5;16000;12;3;DATA", "-QOR1.1.1.1;1;1;1;X"},
                   .env = "db;1;1;1;OTHER",
                   .file = "<xml><customers/></xml>",
                   .customers = Expected{1, 12, 3, 16000, "10.0.0.5", "qor_10_0_0_5", "DATA"}},
        ConfigCase{.name = "NoFileNoConnectionString", .exists = false},
        ConfigCase{.name = "DocumentThatDoesNotParseIsLeftAlone",
                   .file = "<xml><customers><customer></xml>",
                   .customers = Expected{},
                   .error = "znak"},
        ConfigCase{.name = "MissingCustomersBranch",
                   .file = "<xml>" + FullApplication() + "</xml>",
                   .customers = Expected{},
                   .error = "/xml/customers"},
        ConfigCase{.name = "MissingRequiredSubKeyKeepsEntriesReadSoFar",
                   .file = "<xml><customers>" + Flat("db-01.local") +
                           "<customer><customer_id value=\"7\"/><server_port value=\"1\"/></customer>"
                           "</customers></xml>",
                   .customers = Expected{2, 12, 3, 16000, "db-01.local", "qor_db_01_local", "DATA"},
                   .error = "server_ip_address"},
        ConfigCase{.name = "IntegerKeyThatIsNoNumber",
                   .file = "<xml><application><http_server><port value=\"osmdesát\"/></http_server>"
                           "</application><customers/></xml>",
                   .error = "http_server/port"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFile, CreatedKeysCarryTheirDefaultsAndNothingElseIsAdded)
{
    QTemporaryDir tmp;
    // The fields are executable path, arguments, environment variable, common data folder and
    // temporary folder.
    TqorStartEnvironment env{tmp.path() + "/tavrin", {}, {}, tmp.path() + "/etc", tmp.path()};
    QFile f(tmp.path() + "/tavrin.XML");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<xml><customers/></xml>");
    // Closing flushes the text, so the object below reads the whole document.
    f.close();
    TqorConfigFile cfg(env);
    cfg.ReadConfiguration();
    EXPECT_TRUE(cfg.LastError().isEmpty()) << cfg.LastError().toStdString();

    pugi::xml_document doc;
    QFile written(tmp.path() + "/tavrin.XML");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // pugixml drops the XML declaration unless parse_declaration is set, and the encoding check
    // below needs it as the first child.
    ASSERT_TRUE(doc.load_buffer(text.constData(), text.size(), pugi::parse_default | pugi::parse_declaration)) << text.toStdString();
    // The input declared windows-1250, so this also shows that the declaration was replaced.
    EXPECT_STREQ(doc.first_child().attribute("encoding").value(), "UTF-8");
    // The declaration is now the first child of the document, so the root is fetched with
    // document_element().
    const pugi::xml_node app = doc.document_element().child("application");
    for (const auto& [path, def] : kCreatedKeys) {
        const QList<QByteArray> p = QByteArray(path).split('/');
        const pugi::xml_node n = app.child(p[0].constData()).child(p[1].constData());
        ASSERT_TRUE(n) << path << "\n" << text.toStdString();
        // Only the document root has no fixed default in the table. It is expected to be the
        // DocRoot folder beside the executable.
        EXPECT_STREQ(n.attribute("value").value(),
                     def ? def : (tmp.path() + "/DocRoot/").toUtf8().constData()) << path;
    }
    // These keys are optional: they are read when present but not created, so a rewrite must not
    // add them.
    for (const char* absent : {"webport", "webaddress", "uploadconfig", "administrativa"})
        EXPECT_FALSE(app.child(absent)) << absent;
    // The key is missing from the file, so this value is a default that exists only in memory. The
    // checks below cover the created keys as they were read into their typed fields.
    EXPECT_EQ(cfg.WebAddress(), "0.0.0.0");
    EXPECT_EQ(cfg.XmlFreezerExportDir(), "export/");
    EXPECT_EQ(cfg.HTTPServer().FPort, 80);
    EXPECT_TRUE(cfg.QORDLM().FActive);
    EXPECT_FALSE(cfg.GSMServer().FActive);
    EXPECT_EQ(cfg.WatchDog().FServerPort, 16000);
    EXPECT_TRUE(cfg.ReplServer().FLogSql);
}

TEST(ConfigFile, OlderFileInWindows1250IsReadAndWrittenBackAsUtf8)
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + "/tavrin.XML");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "Žďár" in windows-1250.
    f.write("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml><customers><c><customer_id value=\"1\"/>"
            "<server_ip_address value=\"db\"/><server_port value=\"1\"/><database_name value=\"\x8e\xef\xe1r\"/>"
            "</c></customers></xml>");
    // The same QFile object is opened again for reading further down, which needs it closed here.
    f.close();
    TqorConfigFile cfg(TqorStartEnvironment{tmp.path() + "/tavrin", {}, {}, tmp.path(), tmp.path()});
    cfg.ReadConfiguration();
    // The entry has no client_id, yet there is no error: that key is optional, unlike the server,
    // port and customer number.
    ASSERT_TRUE(cfg.LastError().isEmpty()) << cfg.LastError().toStdString();
    ASSERT_EQ(cfg.CustomersCount(), 1);
    // The four windows-1250 bytes must arrive as four characters, which shows that the declared
    // encoding was used for decoding.
    EXPECT_EQ(cfg.GetCustomerInfo(0).database_name, QString::fromUtf8("Žďár"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The document lacks the application keys, so reading rewrites it. Declaration and text must
    // change together, or the next read would decode the name wrongly.
    EXPECT_TRUE(written.contains("encoding=\"UTF-8\""));
    EXPECT_TRUE(written.contains(QString::fromUtf8("Žďár").toUtf8()));
}

TEST(ConfigFile, DeeplyNestedOrUnknownEncodingIsAnErrorNotACrash)
{
    QTemporaryDir tmp;
    // The tags are balanced, so only the depth of 200000 levels is unusual. Code that called
    // itself once per level could run out of stack here.
    const QByteArray deep = QByteArray("<xml><customers><c>") + QByteArray("<d>").repeated(200000) +
                            QByteArray("</d>").repeated(200000) + "</c></customers></xml>";
    for (const QByteArray& text : {deep, QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><xml/>")}) {
        QFile f(tmp.path() + "/tavrin.XML");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        TqorConfigFile cfg(TqorStartEnvironment{tmp.path() + "/tavrin", {}, {}, tmp.path(), tmp.path()});
        cfg.OnConfigError = [](const QString&) {};
        // Both documents must end in an ordinary error: the call returns, the last error is set
        // and the file keeps its bytes.
        EXPECT_EQ(cfg.ReadConfiguration(), 0);
        EXPECT_TRUE(cfg.LastError().startsWith("Chyba v XML konfiguraci:"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), text);
        f.close();
    }
}

TEST(ConfigFile, FileInTheSystemFolderIsFoundWhenNoneBesideTheExecutable)
{
    QTemporaryDir tmp;
    // The executable's folder is the temporary folder itself and gets no file, so the search has
    // to go on to the system folder.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/etc/wexa"));
    QFile f(tmp.path() + "/etc/wexa/tavrin.XML");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<xml>" + FullApplication() + "<customers>" + Flat("srv") + "</customers></xml>");
    f.close();
    TqorConfigFile cfg(TqorStartEnvironment{tmp.path() + "/tavrin", {}, {}, tmp.path() + "/etc", tmp.path()});
    EXPECT_TRUE(cfg.ConfigFileExist());
    EXPECT_EQ(cfg.FileName(), tmp.path() + "/etc/wexa/tavrin.XML");
    cfg.ReadConfiguration();
    EXPECT_EQ(cfg.CustomersCount(), 1);
}

TEST(ConfigFile, ConnectionStringWithBadNumberIsAClearError)
{
    // The text is a connection string, and the field is the Czech name that the error message must
    // contain.
    struct Bad {
        const char* text;
        const char* field;
    };
    // The fields are checked from left to right. The last string has only a server, so its missing
    // port is the first one reported. In the third the client number is empty, which is not a
    // number either.
    for (const Bad& b : {Bad{"10.0.0.5;16x000;12;3;DATA", "port"}, Bad{"10.0.0.5;16000;a;3;DATA", "zákazník"},
                         Bad{"10.0.0.5;16000;12;;DATA", "pracovní stanice"}, Bad{"10.0.0.5", "port"}}) {
        QTemporaryDir tmp;
        // The string is passed as the environment variable, so no file is needed.
        TqorConfigFile cfg(TqorStartEnvironment{tmp.path() + "/tavrin", {}, b.text, tmp.path(), tmp.path()});
        try {
            cfg.ReadConfiguration();
            // Reached only when nothing was thrown. Without it a string that was wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << b.text;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(b.field))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("není celé číslo")) << e.Message().toStdString();
        }
    }
}

TEST(ConfigFile, SecretsNeverReachTheLog)
{
    QTemporaryDir tmp;
    // The logger must outlive its use through the global pointer, which is why it is declared
    // before the guard below.
    TqorLogging log(tmp.path() + "/log", "t");
    log.Start();
    ApplicationLog.store(&log);
    // Clears the global pointer on every way out, including a failed ASSERT that returns early. It
    // is declared after the logger and so destroyed before it, and the pointer cannot outlive the
    // object.
    struct Detach {
        ~Detach() { ApplicationLog.store(nullptr); }
    } detach;
    QByteArray app = FullApplication();
    app.replace("<GsmPin value=\"0000\"/>", "<GsmPin value=\"4711\"/>");
    app.replace("<password value=\"\"/>", "<password value=\"Tajne-Heslo\"/>");
    // If the replacements found nothing to replace, the checks at the end would pass without
    // testing anything.
    ASSERT_TRUE(app.contains("4711") && app.contains("Tajne-Heslo"));
    // The first document is read without error. The second has an entry without its required keys,
    // so the error path writes to the log as well.
    for (const QByteArray& customers : {QByteArray("<customers/>"), QByteArray("<customers><c/></customers>")}) {
        QFile f(tmp.path() + "/tavrin.XML");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<xml>" + app + customers + "</xml>");
        f.close();
        TqorConfigFile cfg(TqorStartEnvironment{tmp.path() + "/tavrin", {}, {}, tmp.path(), tmp.path()});
        cfg.OnConfigError = [](const QString&) {};
        cfg.ReadConfiguration();
        // Shows that the values were really read, so their absence from the log means something.
        EXPECT_EQ(cfg.GSMServer().FGsmPin, "4711");
        EXPECT_EQ(cfg.ReplServer().FPassword, "Tajne-Heslo");
    }
    log.AddLoggingData("marker", ltError);
    // The marker is queued last: once it is on disk, everything before it is.
    auto errorLogHasMarker = [&log] {
        QFile f(log.filePathError());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("marker");
    };
    // Waits at most 1000 times 10 ms, about ten seconds, and ends as soon as the marker is found.
    for (int i = 0; i < 1000 && !errorLogHasMarker(); ++i)
        QThread::msleep(10);
    // The pointer is cleared before the thread stops, so nothing reaches the stopped logger
    // through it.
    ApplicationLog.store(nullptr);
    log.StopThread();
    // Gathers all three log files, because a value could turn up at any level. A file that was
    // never created is skipped.
    QByteArray all;
    for (const QString& p : {log.filePathState(), log.filePathError(), log.filePathSql()}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    // These two checks show that the logs were written and that the error was among them. Without
    // them, empty files would satisfy the two checks that follow.
    EXPECT_TRUE(all.contains("marker"));
    EXPECT_TRUE(all.contains("Chyba v XML konfiguraci:"));
    EXPECT_FALSE(all.contains("4711"));
    EXPECT_FALSE(all.contains("Tajne-Heslo"));
}

}  // namespace
