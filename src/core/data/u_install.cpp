/*
 * Sets up a workstation against a PostgreSQL server: it lists the databases and customers found
 * there, inserts a row for this machine into Client, and writes the XML configuration and desktop
 * launchers. The server-side functions each open a connection under a name of their own, held by a
 * scope guard that removes it on return. Failures come back as false or -1 with a text in `error`,
 * while the driver's own wording of a failed connection goes to the log. The client_id returned by
 * registration is what the configuration writers store, so registration comes before them. Both
 * writers check the existing file first and save through the same routine.
 */
#include "core/data/u_install.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_sql_dialect.h"
#include "core/util/u_general_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <pugixml.hpp>

#include <sstream>

namespace {

// Attempts at a new workstation number when others take it meanwhile.
constexpr int kRegisterAttempts = 20;

// Removes a Qt connection when it goes out of scope.
class TScopedConnection {
public:
    // Takes only the name and opens nothing. A function declares this guard before its
    // QSqlDatabase and QSqlQuery locals, so those are destroyed first; Qt requires that no handle
    // is left when a connection is removed.
    explicit TScopedConnection(QString name) : FName(std::move(name)) {}
    ~TScopedConnection()
    {
        // The handle used for closing is a temporary that is gone before removeDatabase runs.
        // Passing false keeps a connection that is not open from being opened here.
        if (QSqlDatabase::contains(FName)) {
            QSqlDatabase::database(FName, false).close();
            QSqlDatabase::removeDatabase(FName);
        }
    }
    const QString& Name() const { return FName; }

private:
    QString FName;
};

// Turns a failed open into the text for the user. A refused login also arrives as a
// ConnectionError, so its wording is tested first; otherwise a wrong password would be reported as
// an unreachable server.
QString ConnectionErrorText(const QSqlError& e, const RInstallServer& server)
{
    const QString reason = e.text();
    if (reason.contains(QLatin1String("password authentication failed"))
        || reason.contains(QLatin1String("no password supplied")))
        return QStringLiteral("Chyba: Přihlášení uživatele %1 k PostgreSQL serveru bylo odmítnuto")
            .arg(server.Account.UserName);
    if (e.type() == QSqlError::ConnectionError)
        return QString::fromUtf8(TqorInstall::kServerUnreachable);
    return QString::fromUtf8(TqorInstall::kErrorNumber) + e.nativeErrorCode();
}

// The PostgreSQL driver gives the SQLSTATE as native code, so a missing table ends the text with
// 42P01.
QString StatementErrorText(const QSqlError& e)
{
    return QString::fromUtf8(TqorInstall::kErrorNumber) + e.nativeErrorCode();
}

// Finds the first child element by name, ignoring case, and appends one when there is none. An
// existing "Application" is thus reused for "application" instead of being doubled. Merely looking
// up a name this way changes the document.
pugi::xml_node Child(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node c : parent.children())
        if (qstricmp(c.name(), name) == 0)
            return c;
    return parent.append_child(name);
}

// Settings are kept in an attribute, as in <language value="CZ"/>, not as element text. An
// existing value is overwritten and its element stays in place.
void SetValue(pugi::xml_node parent, const char* name, const QString& value)
{
    pugi::xml_node n = Child(parent, name);
    pugi::xml_attribute a = n.attribute("value");
    if (!a)
        a = n.append_attribute("value");
    a.set_value(value.toUtf8().constData());
}

QString DocumentText(const pugi::xml_document& doc)
{
    std::ostringstream out;
    // Without format_no_declaration pugixml puts a default XML declaration in front when the
    // document has none, so the text is a complete XML document.
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// A string value of a ".desktop" file.
QString DesktopString(const QString& s)
{
    // Works character by character into a new string, so a backslash added as an escape is not
    // escaped again.
    QString out;
    for (const QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    // Blanks after the equals sign are dropped by readers of the format. Escaping the first one is
    // enough, since those behind it are then no longer leading.
    if (out.startsWith(u' '))
        out = QStringLiteral("\\s") + out.mid(1);
    return out;
}

// One argument of an Exec line: always quoted, with the characters the
// quoting reserves escaped, then written as a string value.
QString ExecArgument(const QString& arg)
{
    // Two layers of escaping are applied in this order: a dollar sign becomes \$ by the quoting
    // and then \\$ by DesktopString, and a single backslash ends up as four. The reader undoes
    // them in the reverse order.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A percent sign starts a field code in an Exec line, so a literal one is doubled: "50%"
        // is written as "50%%".
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return DesktopString(quoted);
}

// Writes the document whole (never half-written) as UTF-8 with its
// declaration; the file holds the database password: owner only.
bool SaveConfigDocument(pugi::xml_document& doc, const QString& configFile, QString& error)
{
    // Written as UTF-8, so the declaration says so.
    pugi::xml_node decl = doc.first_child();
    // A declaration is valid only at the very start, so a new one is prepended. Its version is
    // added before the encoding because XML prescribes that order.
    if (decl.type() != pugi::node_declaration) {
        decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
    }
    if (!decl.attribute("encoding"))
        decl.append_attribute("encoding");
    decl.attribute("encoding").set_value("UTF-8");
    std::ostringstream out;
    // The flag suppresses only pugixml's automatic declaration; the node prepared above is still
    // written.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);

    // The file holds the database password: written whole, owner only.
    QSaveFile file(configFile);
    // QSaveFile writes to a temporary file beside the target, so the old configuration stays
    // intact until commit succeeds.
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Konfigurační soubor %1 nelze uložit: %2").arg(configFile, file.errorString());
        return false;
    }
    // Set before the first byte is written, so the password is not in the temporary file while it
    // has wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = out.str();
    file.write(text.data(), qint64(text.size()));
    // commit also fails when an earlier write failed, which is why the result of write is not
    // tested.
    if (!file.commit()) {
        error = QStringLiteral("Konfigurační soubor %1 nelze uložit: %2").arg(configFile, file.errorString());
        return false;
    }
    QFile::setPermissions(configFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

// Surrounding blanks are ignored, so " 5433 " gives 5433. Empty text, "abc", "0" and "70000" all
// give DefaultPort.
int RInstallServer::Port() const
{
    bool ok = false;
    const int p = PortText.trimmed().toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : DefaultPort;
}

namespace TqorInstall {

// Registers the connection under the given name and leaves it registered even when opening fails.
// The caller owns the name and removes it, here through TScopedConnection. On failure `error`
// holds the user's text.
bool OpenServerDatabase(const RInstallServer& server, const QString& database, const QString& connectionName,
                        QString& error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(server.Server.trimmed());
    db.setPort(server.Port());
    db.setUserName(server.Account.UserName);
    db.setPassword(server.Account.Password);
    db.setDatabaseName(database);
    // Limits the wait for a host that does not answer to about five seconds; without it the call
    // could block for as long as the system's own network timeout.
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (db.open())
        return true;
    error = ConnectionErrorText(db.lastError(), server);
    AppLog(QStringLiteral("Instalace: server %1:%2 databáze %3: %4")
               .arg(server.Server, QString::number(server.Port()), database, db.lastError().text().trimmed()),
           ltError);
    return false;
}

// Logs in to the "postgres" database just to read the catalogue, so it serves both as the test of
// the account and as the source of the list. The list is cleared first and stays empty on failure.
bool ConnectServer(const RInstallServer& server, QStringList& databases, QString& error)
{
    databases.clear();
    // An empty host would make the PostgreSQL client library try its default, usually the local
    // socket, and so perhaps reach a server nobody entered.
    if (server.Server.trimmed().isEmpty()) {
        error = QString::fromUtf8(kServerUnreachable);
        return false;
    }
    TScopedConnection conn(NewConnectionName(QStringLiteral("install")));
    if (!OpenServerDatabase(server, QStringLiteral("postgres"), conn.Name(), error))
        return false;
    // Fetches the connection already opened under this name; false means it is not opened again.
    QSqlQuery q(QSqlDatabase::database(conn.Name(), false));
    // By oid: a database dropped meanwhile gives no row instead of an error.
    if (!q.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                               "AND has_database_privilege(oid, 'CONNECT') IS TRUE ORDER BY datname"))) {
        error = StatementErrorText(q.lastError());
        return false;
    }
    while (q.next())
        databases << q.value(0).toString();
    return true;
}

// A true result with an empty list means the database was read but has no customers or no Customer
// table. False means it could not be read.
bool ReadCustomers(const RInstallServer& server, const QString& database, QList<RInstallCustomer>& customers,
                   QString& error)
{
    customers.clear();
    TScopedConnection conn(NewConnectionName(QStringLiteral("install")));
    if (!OpenServerDatabase(server, database, conn.Name(), error))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(conn.Name(), false);
    // A database dropped while the list is read ends its sessions: it is a
    // database that went away, not an error of the listing.
    const auto wentAway = [&db](const QString& text) {
        // The SQLSTATEs 57P01 (session ended by the server) and 3D000 (no such database) are
        // looked for beside the message wording, since the text may carry either.
        return !db.isOpen() || text.contains(QLatin1String("57P01")) || text.contains(QLatin1String("3D000"))
               || text.contains(QLatin1String("terminating connection"))
               || text.contains(QLatin1String("does not exist"));
    };
    // TableExists reports trouble by an exception, whereas the query below reports it through
    // lastError, so wentAway is applied in both places.
    try {
        // Any database of the server may be asked, so one without this table is a normal answer
        // and not an error.
        if (!TqorSqlDialect::TableExists(db, QStringLiteral("Customer")))
            return true;
    } catch (const EqorError& e) {
        error = wentAway(e.Message()) ? QString::fromUtf8(kServerUnreachable) : e.Message();
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT customer_id, name FROM Customer ORDER BY customer_id"))) {
        const QString text = q.lastError().text();
        error = wentAway(text) ? QString::fromUtf8(kServerUnreachable) : StatementErrorText(q.lastError());
        return false;
    }
    while (q.next())
        customers.append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}

// Builds the text stored in the xmlcfg column: an empty application element, then install with os
// and path. The document is new, so elements are appended without looking for existing ones.
QString WorkstationXml(const QString& osName, const QString& exePath)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xml");
    root.append_child("application");
    pugi::xml_node install = root.append_child("install");
    install.append_child("os").append_attribute("value").set_value(osName.toUtf8().constData());
    install.append_child("path").append_attribute("value").set_value(exePath.toUtf8().constData());
    return DocumentText(doc);
}

// Inserts the row and returns its client_id, or -1 with `error` set. Numbers count per customer:
// with stations 1, 2 and 5 the new one is 6. With none, MAX is null and COALESCE makes it 0 + 1 =
// 1; the aggregate yields one row even then, so there is something to insert.
int RegisterWorkstationRow(QSqlDatabase& db, int customerId, const RWorkstationRow& row, QString& error)
{
    // A database of an older program that was not upgraded yet has no
    // column for the MAC address; the workstation is registered all the same.
    const QString table = TqorSqlDialect::CatalogueTableName(db, QStringLiteral("Client"));
    const bool withMac = !table.isEmpty() && db.record(table).indexOf(QStringLiteral("mac_address")) >= 0;
    // Each fragment brings its own leading blank and trailing comma, so the statement stays valid
    // when both are empty. The two must change together, or columns and values no longer match.
    const QString macColumn = withMac ? QStringLiteral(" mac_address,") : QString();
    const QString macValue = withMac ? QStringLiteral(" :MAC_ADDRESS,") : QString();
    for (int attempt = 0; attempt < kRegisterAttempts; ++attempt) {
        try {
            // Each attempt has its own transaction, because PostgreSQL accepts no further
            // statement in one where an insert has failed. Declared inside the try block, it is
            // destroyed before the handler runs and the next attempt begins.
            TqorTransaction tr(db, QStringLiteral("Registrace pracovní stanice"));
            QSqlQuery ins(db);
            // The customer's number is bound under two names because the statement needs it twice,
            // as inserted value and as filter.
            TqorParams params{{QStringLiteral("CUSTOMER_ID"), customerId},
                              {QStringLiteral("NAME_PC"), row.NamePc},
                              {QStringLiteral("PLACE"), row.Place},
                              {QStringLiteral("IP_ADDRESS"), row.IpAddress},
                              {QStringLiteral("XMLCFG"), row.XmlCfg},
                              {QStringLiteral("CUSTOMER_ID2"), customerId}};
            // Bound only when the statement contains the placeholder.
            if (withMac)
                params.Add(QStringLiteral("MAC_ADDRESS"), row.MacAddress);
            // The number is taken by the statement that inserts the row, and
            // the row's own number comes back from it: a row another
            // workstation inserts at the same moment cannot be read instead.
            TqorDataSet::ExecQuery(ins,
                QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc, place, ip_address,%1 xmlcfg) "
                               "SELECT :CUSTOMER_ID, COALESCE(MAX(client_id), 0) + 1, :NAME_PC, :PLACE, "
                               ":IP_ADDRESS,%2 :XMLCFG FROM Client WHERE customer_id = :CUSTOMER_ID2 "
                               "RETURNING client_id")
                    .arg(macColumn, macValue),
                params);
            if (!ins.next())
                throw EqorDatabaseError(QStringLiteral("Záznam pracovní stanice nebyl uložen."));
            // The number is read before finish discards the result. The query is finished before
            // the commit, since a statement still active can hinder one, as in SQLite.
            const int clientId = ins.value(0).toInt();
            ins.finish();
            tr.Commit();
            return clientId;
        } catch (const EqorError& e) {
            // Another workstation took the number: take the next one.
            const bool taken = e.Message().contains(QLatin1String("duplicate key"))
                               || e.Message().contains(QLatin1String("UNIQUE constraint"))
                               || e.Message().contains(QLatin1String("could not serialize"));
            // Only a collision over the number is worth repeating; any other error would recur, so
            // it ends the loop at once with its own text.
            if (!taken) {
                error = QStringLiteral("Pracovní stanici nelze zaregistrovat: ") + e.Message().trimmed();
                return -1;
            }
        }
    }
    error = QStringLiteral("Pracovní stanici nelze zaregistrovat: číslo stanice je stále obsazeno.");
    return -1;
}

// Collects name, addresses and system of the machine it runs on, so it has to be called on the
// workstation being registered. Place is not filled in here.
int RegisterWorkstation(QSqlDatabase& db, int customerId, const QString& exePath, QString& error)
{
    RWorkstationRow row;
    row.NamePc = GetComputerNameText();
    row.IpAddress = GetLocalIpAddress();
    row.MacAddress = GetMacAddress();
    row.XmlCfg = WorkstationXml(GetWindowsVersionName(), exePath);
    return RegisterWorkstationRow(db, customerId, row, error);
}

// Opens a connection for this one registration. The guard is declared before `db`, so the handle
// is gone when the connection is removed.
int RegisterWorkstation(const RInstallServer& server, const QString& database, int customerId,
                        const QString& exePath, QString& error)
{
    TScopedConnection conn(NewConnectionName(QStringLiteral("install")));
    if (!OpenServerDatabase(server, database, conn.Name(), error))
        return -1;
    QSqlDatabase db = QSqlDatabase::database(conn.Name(), false);
    return RegisterWorkstation(db, customerId, exePath, error);
}

// The configuration lies beside the program: /opt/app/prog.exe gives /opt/app/prog.XML. Only the
// last suffix is cut, so prog.1.exe gives prog.1.XML. The upper-case suffix matters where file
// names are case-sensitive.
QString LocalConfigFile(const QString& exePath)
{
    const QFileInfo fi(exePath);
    return fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral(".XML");
}

// Tells in advance whether the configuration can be written; a file that does not exist yet is
// fine. Nothing is changed.
bool CheckLocalConfig(const QString& configFile, QString& error)
{
    const QFileInfo fi(configFile);
    // The folder itself must be writable, since saving creates a temporary file in it and renames
    // that over the target.
    const QFileInfo dir(fi.absolutePath());
    if (!dir.isDir() || !dir.isWritable()) {
        error = QStringLiteral("Do složky programu %1 nelze zapisovat, konfiguraci nelze uložit.").arg(fi.absolutePath());
        return false;
    }
    if (fi.exists()) {
        pugi::xml_document doc;
        // An unreadable file is refused here because the writers load it again without testing the
        // result; they would otherwise start from an incomplete document and save over the user's
        // settings.
        const pugi::xml_parse_result r = doc.load_file(QFile::encodeName(configFile).constData());
        if (!r) {
            error = QStringLiteral("Chyba v XML konfiguraci: %1 (%2)").arg(QString::fromUtf8(r.description()), configFile);
            return false;
        }
        if (fi.exists() && !fi.isWritable()) {
            error = QStringLiteral("Konfigurační soubor %1 nelze přepsat.").arg(configFile);
            return false;
        }
    }
    return true;
}

// Adds one customer to the configuration and keeps those already listed. Language and database
// account are overwritten with the given ones, in contrast to WriteInstallConfig, which leaves an
// existing account alone.
bool WriteLocalConfig(const QString& configFile, const RInstallServer& server, const QString& database,
                      int customerId, int clientId, QString& error)
{
    if (!CheckLocalConfig(configFile, error))
        return false;
    pugi::xml_document doc;
    if (QFileInfo::exists(configFile))
        doc.load_file(QFile::encodeName(configFile).constData());
    // Elements that are not touched below survive, because the loaded document is edited and saved
    // again. The root must be named exactly "xml"; the names under it are matched without regard
    // to case.
    pugi::xml_node root = doc.child("xml");
    if (!root)
        root = doc.append_child("xml");
    pugi::xml_node app = Child(root, "application");
    SetValue(app, "language", QStringLiteral("CZ"));
    pugi::xml_node account = Child(app, "database");
    SetValue(account, "user", server.Account.UserName);
    SetValue(account, "password", server.Account.Password);

    // The entry is appended on each call, without a search for one with the same customer_id.
    pugi::xml_node customer = Child(root, "customers").append_child("customer");
    SetValue(customer, "customer_id", QString::number(customerId));
    SetValue(customer, "client_id", QString::number(clientId));
    pugi::xml_node db = customer.append_child("database");
    SetValue(db, "server_ip_address", server.Server.trimmed());
    // The port connected to, so that the next start reaches the same server.
    SetValue(db, "server_port", QString::number(server.Port()));
    SetValue(db, "database_name", database);

    return SaveConfigDocument(doc, configFile, error);
}

// Writes the configuration for a whole set of customers: the list in the file is replaced by the
// given one, while other settings are kept.
bool WriteInstallConfig(const QString& configFile, const RInstallServer& server, const QString& instance,
                        const QString& language, const QList<RInstalledCustomer>& customers, QString& error)
{
    if (!CheckLocalConfig(configFile, error))
        return false;
    pugi::xml_document doc;
    if (QFileInfo::exists(configFile))
        doc.load_file(QFile::encodeName(configFile).constData());
    pugi::xml_node root = doc.child("xml");
    if (!root)
        root = doc.append_child("xml");
    pugi::xml_node app = Child(root, "application");
    SetValue(app, "language", language.toLower());
    // The account of an existing installation stays; a new file needs the
    // one the server was reached with, or the program could not log in.
    pugi::xml_node account = Child(app, "database");
    // Tests whether the attribute exists, not whether it has text, so an empty user or password
    // already in the file counts as set. The two are decided separately.
    if (!Child(account, "user").attribute("value"))
        SetValue(account, "user", server.Account.UserName);
    if (!Child(account, "password").attribute("value"))
        SetValue(account, "password", server.Account.Password);

    // Child creates the element when it is missing, so there is one to remove in either case. The
    // new list then holds exactly the given customers, and an empty list leaves an empty element.
    root.remove_child(Child(root, "customers"));
    pugi::xml_node list = root.append_child("customers");
    for (const RInstalledCustomer& c : customers) {
        pugi::xml_node customer = list.append_child("customer");
        SetValue(customer, "customer_id", QString::number(c.CustomerId));
        SetValue(customer, "client_id", QString::number(c.ClientId));
        pugi::xml_node db = customer.append_child("database");
        SetValue(db, "server_ip_address", server.Server);
        SetValue(db, "server_port", QString::number(server.Port()));
        SetValue(db, "database_server_instance",
                 instance.trimmed().isEmpty() ? QStringLiteral("PostgreSQL") : instance.trimmed());
        SetValue(db, "database_name", c.Database);
    }
    return SaveConfigDocument(doc, configFile, error);
}

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Desktop sessions following the XDG rules start the launchers in this folder at login; on Linux
// it is normally ~/.config/autostart.
QString AutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

// Writes a launcher for `target`, replacing an existing one. Any link name without the suffix
// .desktop, in upper or lower case, is refused before anything is created.
bool CreateShortcut(const QString& target, const QString& arguments, const QString& linkFile,
                    const QString& description)
{
    if (QFileInfo(linkFile).suffix().toUpper() != QLatin1String("DESKTOP"))
        return false;
    const QFileInfo fi(target);
    // The autostart folder often does not exist for a new user, so it is created; mkpath also
    // succeeds when it is already there.
    if (!QDir().mkpath(QFileInfo(linkFile).absolutePath()))
        return false;
    // The finished line is inserted below by one arg call with all three values. Chained calls
    // would search the inserted path again and could replace a "%1" within it.
    QString exec = ExecArgument(fi.absoluteFilePath());
    // splitCommand honours quotes, so -a "b c" gives the two arguments -a and b c, each quoted
    // anew. Empty arguments add nothing.
    for (const QString& a : QProcess::splitCommand(arguments))
        exec += u' ' + ExecArgument(a);
    // The description is the launcher's name.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n"
                                        "Terminal=false\n")
                             .arg(DesktopString(description), exec, DesktopString(fi.absolutePath()));
    QSaveFile file(linkFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only launchers marked executable.
    QFile::setPermissions(linkFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
    return true;
}

// Returns the paths of the launchers actually written. One that fails is logged and does not stop
// the other, so the caller compares the list with what it asked for.
QStringList CreateShortcuts(bool desktop, bool startup, const QString& exePath)
{
    QStringList written;
    QStringList folders;
    if (desktop)
        folders << DesktopFolder();
    if (startup)
        folders << AutostartFolder();
    for (const QString& folder : folders) {
        // True only for an empty folder name, when the system reports no such location; the link
        // would otherwise land in the root directory.
        if ((folder + u'/').size() <= 1)
            continue;
        const QString link = folder + QStringLiteral("/Tavrin.desktop");
        if (CreateShortcut(exePath, QString(), link, QStringLiteral("Tavrin")))
            written << link;
        else
            AppLog(QStringLiteral("Instalace: zástupce %1 nelze vytvořit").arg(link), ltError);
    }
    return written;
}

} // namespace TqorInstall
