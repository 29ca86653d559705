#pragma once
// Installing a workstation: connecting to a database server, listing its
// databases and customers, registering the workstation in the customer's
// `CLIENT` table, writing the local configuration file and creating the
// launchers. The installation wizard and the customer editor's workstation
// page use these; nothing here shows a window.

#include "core/db/u_db_connection.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A database server as the operator typed it, with the database account.
struct RInstallServer {
    QString Server;    // host name or address, as typed
    QString PortText;  // as typed
    RDatabaseAccount Account;

    // The port connected to: the text as a number, 5432 when it is not one.
    int Port() const;
    static constexpr int DefaultPort = 5432;
};

struct RInstallCustomer {
    int CustomerId = 0;
    QString Name;
};

namespace TqorInstall {

// The messages the wizard shows.
inline constexpr const char* kServerUnreachable = "Chyba: Nelze se připojit k PostgreSQL serveru";
inline constexpr const char* kErrorNumber = "Chyba č.:";

// Opens a connection of that name to a database of the server (the caller
// removes it). False with the message (kServerUnreachable, or kErrorNumber
// and the SQLSTATE) when it cannot.
bool OpenServerDatabase(const RInstallServer& server, const QString& database, const QString& connectionName,
                        QString& error);

// Connects to the server and lists the databases the account may connect
// to, by name. False with the wizard's message on failure.
bool ConnectServer(const RInstallServer& server, QStringList& databases, QString& error);

// The customers of a database (rows of `Customer`), by number.
bool ReadCustomers(const RInstallServer& server, const QString& database, QList<RInstallCustomer>& customers,
                   QString& error);

// The workstation's `xmlcfg`: the operating system and the program's path.
QString WorkstationXml(const QString& osName, const QString& exePath);

// The columns of a new workstation row.
struct RWorkstationRow {
    QString NamePc;
    QString Place;
    QString IpAddress;
    QString MacAddress;
    QString XmlCfg;
};

// Registers a workstation row for the customer and returns its number: the
// customer's largest plus one, taken by the insert itself inside one
// transaction (the table's key stands behind it) and read back from that
// statement; tried again when another workstation took the number meanwhile.
// -1 with the reason on failure (nothing is written then).
int RegisterWorkstationRow(QSqlDatabase& db, int customerId, const RWorkstationRow& row, QString& error);

// Registers this computer as a new workstation of the customer and returns
// its number (the customer's largest plus one, taken in one transaction;
// tried again when another workstation took the same number meanwhile),
// or -1 with the reason.
int RegisterWorkstation(QSqlDatabase& db, int customerId, const QString& exePath, QString& error);
int RegisterWorkstation(const RInstallServer& server, const QString& database, int customerId,
                        const QString& exePath, QString& error);

// The configuration file the wizard writes: beside the program, named after
// it with the extension ".XML".
QString LocalConfigFile(const QString& exePath);

// Whether the configuration can be written: its folder is writable and an
// existing file parses. False with the reason.
bool CheckLocalConfig(const QString& configFile, QString& error);

// Appends the customer database to the configuration file (created when
// missing) and sets the language and the database account. The file is
// replaced whole (never left half-written) and readable by its owner only;
// a file that does not parse is left alone (false with the reason).
bool WriteLocalConfig(const QString& configFile, const RInstallServer& server, const QString& database,
                      int customerId, int clientId, QString& error);

// One customer entry of the configuration the customer editor's
// installation page writes.
struct RInstalledCustomer {
    int CustomerId = 0;
    int ClientId = -1;
    QString Database;
};

// Sets the language and replaces the customer entries of the configuration
// file (created when missing) with these, all on one server; every other
// setting of an existing file stays. The database account is written only
// when the file holds none. Replaced whole, readable by its owner only; a
// file that does not parse is left alone (false with the reason).
bool WriteInstallConfig(const QString& configFile, const RInstallServer& server, const QString& instance,
                        const QString& language, const QList<RInstalledCustomer>& customers, QString& error);

// The launcher folders: the user's desktop and the autostart folder.
QString DesktopFolder();
QString AutostartFolder();

// Writes a launcher (a ".desktop" file; any other extension is refused)
// for the target with its arguments, started in the target's folder.
bool CreateShortcut(const QString& target, const QString& arguments, const QString& linkFile,
                    const QString& description);

// "Tavrin.desktop" in the checked folders; the files written.
QStringList CreateShortcuts(bool desktop, bool startup, const QString& exePath);

} // namespace TqorInstall
