/*
 * Builds the workstation's settings in two stages. Construction works out the connection string,
 * the file location, the storage folder and the logger selection; ReadConfiguration later fills
 * the customer list, from the connection string if there is one, otherwise from the XML file. The
 * XML path converts the bytes to UTF-8, parses them, runs a table of keys whose setters store each
 * value in a member, then reads the customer entries and finally writes back keys that were
 * missing. Problems met along the XML path travel as ConfigError to one catch block, which stores,
 * logs and reports them. The storage of uploadconfig must precede the customer loop, because each
 * entry copies it.
 */
#include "core/base/u_config_file.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

// Lookups ignore case, but kApplication is also the spelling written when that branch has to be
// created.
const char* const kRoot = "xml";
const char* const kApplication = "application";
const char* const kCustomers = "customers";

// A configuration error with its reason; caught inside ReadFromFile.
struct ConfigError {
    // Goes to ReportConfigError, which puts the common prefix in front, so the text needs no
    // introduction of its own.
    QString reason;
};

// Converting from UTF-8 first makes the case folding work on characters, so names with accented
// letters compare correctly too.
bool SameName(const char* a, const char* b)
{
    return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Looks at direct children only and takes the first match, so a repeated element further down is
// ignored. Text and comment nodes are passed over.
pugi::xml_node ChildNoCase(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameName(c.name(), name))
            return c;
    // A null node tests as false, which is how the callers recognise a missing element.
    return {};
}

// First descendant (document order) with that name, parent itself excluded.
// Iterative, so a deeply nested file cannot exhaust the stack.
pugi::xml_node DescendantNoCase(pugi::xml_node parent, const char* name)
{
    // Walks depth first: down to the first child, else on to the next sibling, else up until an
    // ancestor has one. In a tree where a holds b and c follows a, the order visited is a, b, c.
    pugi::xml_node cur = parent.first_child();
    while (cur) {
        if (cur.type() == pugi::node_element && SameName(cur.name(), name))
            return cur;
        if (cur.type() == pugi::node_element && cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // The test against parent comes first: without it the climb would go past the starting
        // element and the search would continue in its siblings, for instance in the next
        // customer's entry.
        while (cur != parent && !cur.next_sibling())
            cur = cur.parent();
        if (cur == parent)
            return {};
        cur = cur.next_sibling();
    }
    return {};
}

// The file as UTF-8: a file declared in another encoding (windows-1250 from
// older installations) is converted. False when that encoding is unknown.
bool ToUtf8(const QByteArray& bytes, QByteArray& utf8, QString& encoding)
{
    // Static, so the pattern is compiled once. It accepts either kind of quote around the encoding
    // name and expects the declaration at the start of the file.
    static const QRegularExpression decl(
        QStringLiteral(R"(^\s*<\?xml[^>]*\bencoding\s*=\s*["']([^"']+)["'])"));
    // Latin-1 maps each byte to one character, so this peek cannot fail whatever the real encoding
    // is, and the declaration itself is plain ASCII. The first 256 bytes are enough to hold it.
    const QRegularExpressionMatch m = decl.match(QString::fromLatin1(bytes.left(256)));
    encoding = m.hasMatch() ? m.captured(1) : QString();
    const QString e = encoding.toLower();
    // A UTF-8 byte order mark outranks the declaration: such bytes pass through unchanged even
    // when another encoding is declared.
    if (bytes.startsWith("\xEF\xBB\xBF") || e.isEmpty() || e == QLatin1String("utf-8") || e == QLatin1String("utf8")) {
        utf8 = bytes;
        return true;
    }
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid())
        return false;
    const QString text = decoder.decode(bytes);
    utf8 = text.toUtf8();
    // Also false when the encoding is known but some bytes do not decode in it, so damaged text is
    // rejected rather than stored with replacement characters.
    return !decoder.hasError();
}

// Settings live in the "value" attribute, not in the element's text. A missing attribute gives the
// same empty string as an empty one.
QString ValueOf(pugi::xml_node node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (SameName(a.name(), "value"))
            return QString::fromUtf8(a.value());
    return {};
}

// Surrounding blanks are allowed, so " 80 " gives 80, while "80a" and an empty text throw. The
// second argument names the key in the message.
int ToInt(const QString& text, const QString& what)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw ConfigError{QStringLiteral("hodnota „%1“ klíče %2 není celé číslo").arg(text, what)};
    return v;
}

// Yes is true for exactly "YES"; Ano accepts "ANO" in any letter case. Int must parse as a whole
// number, otherwise the reading of the file stops with an error.
enum class KeyKind { Text, Int, Yes, Ano };

struct KeyDef {
    const char* path;  // below /xml/application, "/"-separated
    KeyKind kind;
    QString defaultValue;
    // When set, a missing key is added to the file with defaultValue; otherwise the default is
    // used for this run and the file is not changed on its account.
    bool created;
};

}  // namespace

// ---------------------------------------------------------------------------

QString TqorStartEnvironment::SystemConfigDir()
{
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Entries that are not absolute are skipped: "cfg:/opt/cfg/:/srv" gives "/opt/cfg". cleanPath
    // drops the trailing slash, which LocateConfigFile relies on when it appends "/wexa/".
    for (const QString& d : dirs.split(':', Qt::SkipEmptyParts))
        if (d.startsWith('/'))
            return QDir::cleanPath(d);
    return QStringLiteral("/etc/xdg");
}

// Needs an existing QCoreApplication, since the executable path and the arguments come from it.
TqorStartEnvironment TqorStartEnvironment::FromProcess()
{
    TqorStartEnvironment env;
    env.exePath = QCoreApplication::applicationFilePath();
    QStringList args = QCoreApplication::arguments();
    // Qt lists the program name first. Removing it makes index 0 the first real switch, which the
    // constructor's positional tests depend on.
    if (!args.isEmpty())
        args.removeFirst();
    env.args = args;
    env.envTavrinix = qEnvironmentVariable("Tavrinix");
    env.commonDataDir = SystemConfigDir();
    env.tempDir = QDir::tempPath();
    return env;
}

TqorConfigFile::TqorConfigFile() : TqorConfigFile(TqorStartEnvironment::FromProcess()) {}

TqorConfigFile::TqorConfigFile(const TqorStartEnvironment& env)
{
    // 1. The connection string: the environment, then the first -QOR argument.
    m_envTavrinix = env.envTavrinix;
    // The switch may stand at any position and in any letter case. "-qorsrv;5000;7;2;db" yields
    // "srv;5000;7;2;db", limited to 64 characters. A bare "-QOR" yields an empty string, which
    // overrides the environment and leads back to the file.
    for (const QString& a : env.args) {
        if (a.left(4).toUpper() == QLatin1String("-QOR")) {
            m_envTavrinix = a.mid(4, 64);
            break;
        }
    }

    // 2. The file.
    const QFileInfo exe(env.exePath);
    m_exeDir = QDir::fromNativeSeparators(exe.absolutePath());
    if (!m_exeDir.endsWith('/'))
        m_exeDir += '/';
    // Must follow the two steps above: it reads both m_exeDir and m_envTavrinix.
    LocateConfigFile(env);

    // 3. The storage folder.
    QString storage;
    // Tested by position and letter case: an "X" counts only as the very first argument.
    if (!env.args.isEmpty() && env.args.at(0) == QLatin1String("X"))
        storage = m_exeDir;
    else
        storage = QDir::fromNativeSeparators(env.tempDir);
    if (!storage.endsWith('/'))
        storage += '/';
    m_tempStorage = storage + QStringLiteral("Tavrinix/");
    EnsureDirectory(m_tempStorage + QStringLiteral("RE/"), 1);
    EnsureDirectory(m_tempStorage + QStringLiteral("EE/"), 1);

    // 4. The logger selection.
    m_dataloggerSelection = -1;
    // Only the second argument is examined, with at most three characters after the "D": "D12"
    // gives 12 and "D1234" gives 123. A "D" without a number gives -2, which keeps it distinct
    // from -1, no selection at all.
    if (env.args.size() >= 2 && env.args.at(1).startsWith('D')) {
        bool ok = false;
        const int v = env.args.at(1).mid(1, 3).toInt(&ok);
        m_dataloggerSelection = ok ? v : -2;
    }
}

TqorConfigFile::~TqorConfigFile() = default;

void TqorConfigFile::LocateConfigFile(const TqorStartEnvironment& env)
{
    // Strips only the last suffix, so an executable named app.v2.exe looks for app.v2.XML. The
    // upper-case extension matters on case-sensitive file systems.
    const QString base = QFileInfo(env.exePath).completeBaseName();
    const QString besideExe = m_exeDir + base + QStringLiteral(".XML");
    const QString commonDir = QDir::fromNativeSeparators(env.commonDataDir) + QStringLiteral("/wexa/");
    // A file beside the executable wins over the system-wide one. If neither exists, the
    // system-wide path is still kept, so FileName() is filled in any case.
    if (QFileInfo(besideExe).isFile())
        m_fileName = besideExe;
    else
        m_fileName = commonDir + base + QStringLiteral(".XML");
    // A connection string counts as a configuration, because ReadConfiguration then needs no file.
    m_configFileExist = QFileInfo(m_fileName).isFile() || !m_envTavrinix.isEmpty();
    m_pdfManual = commonDir + base + QStringLiteral(".PDF");
}

RCustomerInfo TqorConfigFile::GetCustomerInfo(int i) const
{
    // The negative test must come before the cast below, which would turn -1 into a huge index.
    // The record is returned as a copy, so it outlives a later ReadConfiguration that clears the
    // list.
    if (i < 0 || i >= CustomersCount())
        throw std::out_of_range("GetCustomerInfo: index outside the customer list");
    return m_customers[static_cast<size_t>(i)];
}

// For example "db-1.local" becomes "qor_db_1_local". The mapping is not reversible: "a.b" and
// "a-b" give the same name, so the original address is kept beside it in server_name_cfg.
QString TqorConfigFile::ServerNameUnf(const QString& address)
{
    QString s = address;
    s.replace('.', '_');
    s.replace('-', '_');
    return QStringLiteral("qor_") + s;
}

// Clearing first allows repeated calls without doubling the customers. The two sources are never
// merged: with a connection string the file is not opened and its service blocks keep their
// current values. A failed file read also ends in 0, so success has to be judged by LastError().
int TqorConfigFile::ReadConfiguration()
{
    m_customers.clear();
    m_lastError.clear();
    if (!m_envTavrinix.isEmpty())
        ReadFromConnectionString();
    else
        ReadFromFile();
    return 0;
}

// Builds exactly one customer. "srv;5000;7;2;db" gives server srv, port 5000, customer 7,
// workstation 2 and database db; fields after the fifth are ignored.
void TqorConfigFile::ReadFromConnectionString()
{
    // server;port;customer;workstation;database - empty fields count.
    QStringList f = m_envTavrinix.split(';');
    // Padding keeps the at() calls below within range. A missing database name just stays empty,
    // but a missing port, customer or workstation is an empty text and fails in toInt.
    while (f.size() < 5)
        f.append(QString());
    auto toInt = [](const QString& text, const QString& field) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        // Not a ConfigError: no handler surrounds this path, so the exception leaves
        // ReadConfiguration and reaches its caller.
        if (!ok)
            throw EConvertError(
                QStringLiteral("Chybný připojovací řetězec: %1 „%2“ není celé číslo.").arg(field, text));
        return v;
    };
    RCustomerInfo ci;
    ci.server_name_cfg = f.at(0);
    ci.server_name_unf = ServerNameUnf(f.at(0));
    ci.server_port = toInt(f.at(1), QStringLiteral("port"));
    ci.customer_id = toInt(f.at(2), QStringLiteral("číslo zákazníka"));
    ci.client_id = toInt(f.at(3), QStringLiteral("číslo pracovní stanice"));
    ci.database_name = f.at(4);
    ci.UploadConfig = false;
    ci.DataloggerSelection = m_dataloggerSelection;
    m_uploadConfig = false;
    // Added last, after every conversion has succeeded, so an exception leaves the list empty.
    m_customers.push_back(ci);
}

// The message is stored before the handler runs, so a handler that asks LastError() already sees
// it. The log entry is written with or without a handler.
void TqorConfigFile::ReportConfigError(const QString& reason)
{
    m_lastError = QString::fromUtf8(kConfigErrorPrefix) + ' ' + reason;
    AppLog(m_lastError, ltError);
    if (OnConfigError)
        OnConfigError(m_lastError);
    else
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(m_lastError));
}

// Reads, converts, parses, applies the key table, reads the customers and only then saves. As
// saving comes last, an error in any earlier step leaves the file on disk as it was.
void TqorConfigFile::ReadFromFile()
{
    // The row-settings text: the file as it is.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportConfigError(QStringLiteral("soubor %1 nelze otevřít (%2)").arg(m_fileName, file.errorString()));
        return;
    }
    const QByteArray raw = file.readAll();
    file.close();

    try {
        QByteArray bytes;
        QString encoding;
        if (!ToUtf8(raw, bytes, encoding))
            throw ConfigError{QStringLiteral("nepodporované kódování „%1“").arg(encoding)};
        // Set before parsing, so the text is available even when the XML turns out to be
        // malformed. It does not contain keys that are added further down.
        m_xmlFieldsText = QString::fromUtf8(bytes);

        pugi::xml_document doc;
        // Declaration and comment nodes are dropped by the default options; keeping them here lets
        // the later save write them back. The encoding is forced because the bytes are already
        // UTF-8, while the declaration may still name the old one.
        const pugi::xml_parse_result parsed = doc.load_buffer(
            bytes.constData(), static_cast<size_t>(bytes.size()),
            pugi::parse_default | pugi::parse_declaration | pugi::parse_comments, pugi::encoding_utf8);
        if (!parsed)
            throw ConfigError{QStringLiteral("%1 (znak %2)")
                                  .arg(QString::fromUtf8(parsed.description()))
                                  .arg(parsed.offset)};
        pugi::xml_node root = doc.document_element();
        if (!root || !SameName(root.name(), kRoot))
            throw ConfigError{QStringLiteral("chybí kořenový prvek xml")};

        // Set by findKey whenever it adds an element; it decides at the end whether the file is
        // written at all.
        bool changed = false;
        pugi::xml_node app = ChildNoCase(root, kApplication);

        // Finds path below /xml/application; creates it (with the default as
        // its value) when create is set.
        auto findKey = [&](const char* path, const QString& def, bool create) -> pugi::xml_node {
            const QStringList parts = QString::fromLatin1(path).split('/');
            if (!app) {
                if (!create)
                    return {};
                app = root.append_child(kApplication);
                changed = true;
            }
            pugi::xml_node cur = app;
            // Descends one path part at a time. For "http_server/port" in a file without that
            // branch, it adds http_server, then port with value "80"; if http_server exists, only
            // port is added.
            for (int i = 0; i < parts.size(); ++i) {
                const QByteArray part = parts.at(i).toUtf8();
                pugi::xml_node next = ChildNoCase(cur, part.constData());
                if (!next) {
                    if (!create)
                        return {};
                    next = cur.append_child(part.constData());
                    // Only the last part carries a value; the parts before it are mere containers.
                    // An existing element is never given the default, even if it has no value
                    // attribute.
                    if (i == parts.size() - 1)
                        next.append_attribute("value").set_value(def.toUtf8().constData());
                    changed = true;
                }
                cur = next;
            }
            return cur;
        };

        const QString docRoot = m_exeDir + QStringLiteral("DocRoot/");
        struct Key {
            KeyDef def;
            std::function<void(const QString&, int, bool)> set;  // text, integer, boolean
        };
        // One row per setting: path, kind, default, whether to create it, and the setter. Each
        // setter receives text, integer and boolean and uses the one matching its kind. Added
        // elements appear in the file in the order of the rows. The setters capture by reference
        // and are used only within this call.
        const std::vector<Key> keys = {
            {{"webport", KeyKind::Text, QString(), false}, [&](const QString& t, int, bool) { m_webPort = t; }},
            {{"webaddress", KeyKind::Text, QStringLiteral("0.0.0.0"), false}, [&](const QString& t, int, bool) { m_webAddress = t; }},
            {{"uploadconfig", KeyKind::Yes, QString(), false}, [&](const QString&, int, bool b) { m_uploadConfig = b; }},
            {{"administrativa", KeyKind::Ano, QString(), false}, [&](const QString&, int, bool b) { m_administrativa = b; }},
            {{"freezer/export_dir", KeyKind::Text, QStringLiteral("export/"), true}, [&](const QString& t, int, bool) { m_xmlFreezerExportDir = t; }},
            {{"qordlm_server/active", KeyKind::Yes, QStringLiteral("YES"), true}, [&](const QString&, int, bool b) { m_qordlm.FActive = b; }},
            {{"http_server/active", KeyKind::Yes, QStringLiteral("NO"), true}, [&](const QString&, int, bool b) { m_httpServer.FActive = b; }},
            {{"http_server/port", KeyKind::Int, QStringLiteral("80"), true}, [&](const QString&, int v, bool) { m_httpServer.FPort = v; }},
            {{"http_server/bind_ip", KeyKind::Text, QStringLiteral("*"), true}, [&](const QString& t, int, bool) { m_httpServer.FBindIp = t; }},
            {{"http_server/documentroot", KeyKind::Text, docRoot, true}, [&](const QString& t, int, bool) { m_httpServer.FDocumentRoot = t; }},
            {{"gsm_server/active", KeyKind::Yes, QStringLiteral("NO"), true}, [&](const QString&, int, bool b) { m_gsmServer.FActive = b; }},
            {{"gsm_server/server_ip_address", KeyKind::Text, QStringLiteral("127.0.0.1"), true}, [&](const QString& t, int, bool) { m_gsmServer.FServerIP = t; }},
            {{"gsm_server/server_port", KeyKind::Int, QStringLiteral("16000"), true}, [&](const QString&, int v, bool) { m_gsmServer.FServerPort = v; }},
            {{"gsm_server/client_id", KeyKind::Int, QStringLiteral("9999"), true}, [&](const QString&, int v, bool) { m_gsmServer.FClientID = v; }},
            {{"gsm_server/com_port", KeyKind::Int, QStringLiteral("1"), true}, [&](const QString&, int v, bool) { m_gsmServer.FComPort = v; }},
            {{"gsm_server/GsmDriver", KeyKind::Int, QStringLiteral("0"), true}, [&](const QString&, int v, bool) { m_gsmServer.FGsmDriver = v; }},
            {{"gsm_server/GsmPin", KeyKind::Text, QStringLiteral("0000"), true}, [&](const QString& t, int, bool) { m_gsmServer.FGsmPin = t; }},
            {{"gsm_server/database", KeyKind::Text, QStringLiteral("*"), true}, [&](const QString& t, int, bool) { m_gsmServer.FDatabase = t; }},
            {{"gsm_server/timeout", KeyKind::Int, QStringLiteral("5"), true}, [&](const QString&, int v, bool) { m_gsmServer.FTimeOut = v; }},
            {{"gsm_server/timeout_phone", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_gsmServer.FTimeOutPhone = t; }},
            {{"gsm_server/timeout_message_err", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_gsmServer.FTimeOutMessageErr = t; }},
            {{"gsm_server/timeout_message_ok", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_gsmServer.FTimeOutMessageOk = t; }},
            {{"gsm_server/timeout_sms_retry_count", KeyKind::Int, QStringLiteral("2"), true}, [&](const QString&, int v, bool) { m_gsmServer.FTimeOutSmsRetryCount = v; }},
            {{"replication/active", KeyKind::Yes, QStringLiteral("NO"), true}, [&](const QString&, int, bool b) { m_replServer.FActive = b; }},
            {{"replication/host", KeyKind::Text, QStringLiteral("127.0.0.1"), true}, [&](const QString& t, int, bool) { m_replServer.FHost = t; }},
            {{"replication/database", KeyKind::Text, QStringLiteral("tavrinix"), true}, [&](const QString& t, int, bool) { m_replServer.FDatabase = t; }},
            {{"replication/user", KeyKind::Text, QStringLiteral("wexa"), true}, [&](const QString& t, int, bool) { m_replServer.FUser = t; }},
            {{"replication/password", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_replServer.FPassword = t; }},
            {{"replication/port", KeyKind::Int, QStringLiteral("3306"), true}, [&](const QString&, int v, bool) { m_replServer.FPort = v; }},
            {{"replication/driver", KeyKind::Text, QStringLiteral("mysql-5"), true}, [&](const QString& t, int, bool) { m_replServer.FDriver = t; }},
            {{"replication/gps", KeyKind::Yes, QStringLiteral("YES"), true}, [&](const QString&, int, bool b) { m_replServer.FGPSActive = b; }},
            {{"replication/message", KeyKind::Yes, QStringLiteral("YES"), true}, [&](const QString&, int, bool b) { m_replServer.FMessage = b; }},
            {{"replication/gpsreverse", KeyKind::Yes, QStringLiteral("YES"), true}, [&](const QString&, int, bool b) { m_replServer.FGPSReverseGeocode = b; }},
            {{"replication/logsql", KeyKind::Yes, QStringLiteral("YES"), true}, [&](const QString&, int, bool b) { m_replServer.FLogSql = b; }},
            {{"watchdog/active", KeyKind::Yes, QStringLiteral("NO"), true}, [&](const QString&, int, bool b) { m_watchDog.FActive = b; }},
            {{"watchdog/server_ip_address", KeyKind::Text, QStringLiteral("127.0.0.1"), true}, [&](const QString& t, int, bool) { m_watchDog.FServerIP = t; }},
            {{"watchdog/server_port", KeyKind::Int, QStringLiteral("16000"), true}, [&](const QString&, int v, bool) { m_watchDog.FServerPort = v; }},
            {{"watchdog/client_id", KeyKind::Int, QStringLiteral("9999"), true}, [&](const QString&, int v, bool) { m_watchDog.FClientID = v; }},
            {{"watchdog/database", KeyKind::Text, QStringLiteral("*"), true}, [&](const QString& t, int, bool) { m_watchDog.FDatabase = t; }},
            {{"watchdog/database_gsm", KeyKind::Text, QStringLiteral("*"), true}, [&](const QString& t, int, bool) { m_watchDog.FDatabaseGSM = t; }},
            {{"watchdog/timeout", KeyKind::Int, QStringLiteral("5"), true}, [&](const QString&, int v, bool) { m_watchDog.FTimeOut = v; }},
            {{"watchdog/timeout_phone", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_watchDog.FTimeOutPhone = t; }},
            {{"watchdog/timeout_message_err", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_watchDog.FTimeOutMessageErr = t; }},
            {{"watchdog/timeout_message_ok", KeyKind::Text, QString(), true}, [&](const QString& t, int, bool) { m_watchDog.FTimeOutMessageOk = t; }},
            {{"watchdog/timeout_sms_retry_count", KeyKind::Int, QStringLiteral("2"), true}, [&](const QString&, int v, bool) { m_watchDog.FTimeOutSmsRetryCount = v; }},
        };

        for (const Key& k : keys) {
            const pugi::xml_node node = findKey(k.def.path, k.def.defaultValue, k.def.created);
            // After a key has been created, its default comes back through ValueOf like any stored
            // value. The fallback on the right serves keys that are not created, such as
            // webaddress.
            const QString text = node ? ValueOf(node) : k.def.defaultValue;
            switch (k.def.kind) {
            case KeyKind::Text:
                k.set(text, 0, false);
                break;
            case KeyKind::Int:
                // An Int element that is present but has no value gives an empty text and
                // therefore an error naming the path, not the default.
                k.set(text, ToInt(text, QString::fromLatin1(k.def.path)), false);
                break;
            case KeyKind::Yes:
                // Testing the node makes a missing key false whatever its default text says; this
                // matters for uploadconfig, which is not created.
                k.set(text, 0, node && text == QLatin1String("YES"));
                break;
            case KeyKind::Ano:
                k.set(text, 0, node && text.toUpper() == QLatin1String("ANO"));
                break;
            }
        }

        // Customer entries: flat, or with the server under a nested element.
        const pugi::xml_node customers = ChildNoCase(root, kCustomers);
        // The branch itself is required, but it may be empty, which gives an empty customer list
        // without an error.
        if (!customers)
            throw ConfigError{QStringLiteral("chybí větev /xml/customers")};
        // Every child element counts as one customer, whatever its name.
        for (pugi::xml_node c = customers.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            RCustomerInfo ci;
            ci.UploadConfig = m_uploadConfig;
            ci.DataloggerSelection = m_dataloggerSelection;
            // Appended before its fields are read, so that size() in the message below is the
            // entry's number counted from 1. The reference taken next stays valid because nothing
            // else is appended until the following pass.
            m_customers.push_back(ci);
            RCustomerInfo& e = m_customers.back();
            // Requires the element, not a value: an element without one yields an empty text,
            // which the integer fields then reject and the text fields accept.
            auto required = [&](const char* name) {
                const pugi::xml_node n = DescendantNoCase(c, name);
                if (!n)
                    throw ConfigError{QStringLiteral("zákazník č. %1: chybí klíč %2")
                                          .arg(m_customers.size())
                                          .arg(QString::fromLatin1(name))};
                return ValueOf(n);
            };
            e.customer_id = ToInt(required("customer_id"), QStringLiteral("customer_id"));
            e.client_id = -1;
            // The workstation number is optional. Missing or not a number, it becomes -1 instead
            // of stopping the read as customer_id would.
            if (const pugi::xml_node n = DescendantNoCase(c, "client_id")) {
                bool ok = false;
                const int v = ValueOf(n).trimmed().toInt(&ok);
                e.client_id = ok ? v : -1;
            }
            e.server_name_cfg = required("server_ip_address");
            e.server_name_unf = ServerNameUnf(e.server_name_cfg);
            e.server_port = ToInt(required("server_port"), QStringLiteral("server_port"));
            e.database_name = required("database_name");
        }

        // Reached only after all keys and customers have been read without error, so a faulty file
        // is not rewritten with added defaults.
        if (changed) {
            // The declared encoding must match what is written.
            for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_declaration && n.attribute("encoding"))
                    n.attribute("encoding").set_value("UTF-8");
            std::ostringstream out;
            doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
            const std::string text = out.str();
            // Written to a temporary file and renamed, so a failed write never
            // leaves a truncated configuration behind.
            QSaveFile save(m_fileName);
            // A short write counts as a failure just like a failed open or commit. The settings
            // and customers read above stay in memory even then; the error is still reported.
            if (!save.open(QIODevice::WriteOnly)
                || save.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
                || !save.commit())
                throw ConfigError{QStringLiteral("soubor %1 nelze zapsat (%2)").arg(m_fileName, save.errorString())};
        }
    } catch (const ConfigError& e) {
        ReportConfigError(e.reason);
        return;
    }
    // Logged only on success, since the catch block returns. The count is the number of customer
    // entries read.
    AppLog(QStringLiteral("Konfigurace %1: %2 zákaznických databází").arg(m_fileName).arg(CustomersCount()));
}
