#pragma once
// Server and database connections of the database layer.
//
// A server named "local" (or with no name) is the embedded engine: each of
// its databases is an SQLite file in the user's data folder, created from
// the schema when missing. Any other server is PostgreSQL over TCP, logged in
// with the database account from the settings.

#include "core/base/u_interface.h"
#include "core/db/u_dataset.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// The one database account every session logs in with. Never logged.
struct RDatabaseAccount {
    QString UserName = QStringLiteral("tavrin");
    QString Password;

    // Reads /xml/application/database/user and .../password of the XML
    // configuration file; missing keys keep the defaults.
    static RDatabaseAccount FromConfigFile(const QString& configFileName);
};

class TRemoteServerConnection {
public:
    explicit TRemoteServerConnection(const RCustomerInfo& ci);

    QString FServer;       // server_name_unf
    QString FServerCfg;    // server_name_cfg (host name or address)
    int FPort = 0;
    bool FConnected = false;

    bool IsEmbedded() const { return IsEmbeddedServer(FServerCfg); }
    static bool IsEmbeddedServer(const QString& serverNameCfg);

    // The transport: whether the server answers on its port (always true
    // for the embedded engine). Safe from any thread.
    bool OpenTransport(QString* error, int timeoutMs = 5000);
    void CloseTransport() {}

    // Raised by the cache thread after it reconnected to this server, so
    // that the main thread's sessions reopen before their next statement.
    std::atomic<int> FGeneration{0};
};

class TRemoteServerConnections {
public:
    // The first whose FServer equals aServer exactly, or null.
    TRemoteServerConnection* GetRemoteServerConnection(const QString& aServer) const;
    TRemoteServerConnection* Add(std::unique_ptr<TRemoteServerConnection> c);
    int Count() const { return static_cast<int>(FItems.size()); }
    TRemoteServerConnection* Item(int i) const { return FItems.at(i).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TRemoteServerConnection>> FItems;
};

class TClinetCachedDataSet;

// One customer database opened by one thread (a Qt SQL connection belongs
// to the thread that opened it).
class TDataBaseConnection {
public:
    TDataBaseConnection(const RCustomerInfo& ci, TRemoteServerConnection* server, const QString& connectionName);
    ~TDataBaseConnection();
    TDataBaseConnection(const TDataBaseConnection&) = delete;
    TDataBaseConnection& operator=(const TDataBaseConnection&) = delete;

    QString FDatabaseIdentification;
    RCustomerInfo FCustomerInfo;
    TRemoteServerConnection* FServer = nullptr;  // not owned

    // Opens the database; for the embedded engine creates the file with the
    // schema when it is missing. On failure returns false and a Czech
    // message that names the database (never the password).
    bool Open(const RDatabaseAccount& account, QString* error, bool createMissing = true, int statementTimeoutMs = 45000);
    void Close();
    bool IsOpen() const;
    // Reopens when the cache thread reconnected the server meanwhile, or when
    // the connection was lost; true when it is usable.
    bool EnsureFresh();

    const QString& ConnectionName() const { return FConnectionName; }
    QSqlDatabase Database() const;
    TqorSqlEngine Engine() const;

    // "Čas SQL serveru|...", "Verze SQL serveru|...", "SQL doba běhu|...",
    // or "Problém s připojením na SQL server".
    void GetServerStatsAll(QStringList& aStats);

    // The SQLite file of an embedded database (user's data folder).
    static QString EmbeddedDatabaseFile(const QString& databaseName);
    // Database names become file and table names: letters, digits and '_'.
    static bool IsValidDatabaseName(const QString& databaseName);

private:
    QString FConnectionName;
    RDatabaseAccount FAccount;
    int FStatementTimeoutMs = 45000;
    int FGeneration = 0;
    bool FHasBeenOpen = false;
    QDateTime FOpenedAt;
};

class TDataBaseConnections {
public:
    // The first whose identification equals the argument exactly, or null.
    TDataBaseConnection* GetDatabase(const QString& aDatabaseIdentification) const;
    TDataBaseConnection* Add(std::unique_ptr<TDataBaseConnection> c);
    int Count() const { return static_cast<int>(FItems.size()); }
    TDataBaseConnection* Item(int i) const { return FItems.at(i).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDataBaseConnection>> FItems;
};

// A process-wide unique Qt connection name.
QString NewConnectionName(const QString& what);

// Before a statement on a connection that a TDataBaseConnection owns: lets it
// reopen when its server was reconnected meanwhile. Call only from the thread
// that owns the connection; other names are left alone.
void EnsureConnectionFresh(const QString& connectionName);
