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

// How long the database layer waits for a server. Tests shorten them.
struct RDatabaseTimeouts {
    int ConnectS = 10;              // connecting (libpq's connect_timeout, at least 2 s)
    int StatementMs = 45000;        // the server's own limit of a main-thread statement
    int ThreadStatementMs = 30000;  // ... of a cache-thread statement
    // The client gives a statement up this long after the server's own
    // limit: only a server that does not answer at all reaches it.
    int DeadlineGraceMs = 5000;
    int ProbeMs = 3000;             // does the server answer on its port
};

class TRemoteServerConnection {
public:
    explicit TRemoteServerConnection(const RCustomerInfo& ci);

    QString FServer;       // server_name_unf
    QString FServerCfg;    // server_name_cfg (host name or address)
    int FPort = 0;
    // Written by the main thread's connect, read by the cache thread.
    std::atomic<bool> FConnected{false};

    bool IsEmbedded() const { return IsEmbeddedServer(FServerCfg); }
    static bool IsEmbeddedServer(const QString& serverNameCfg);

    // The transport: whether the server answers on its port within the
    // time (always true for the embedded engine). A PostgreSQL server must
    // answer the TLS request byte, so a machine that accepts TCP but whose
    // server hangs counts as not answering. Safe from any thread.
    bool OpenTransport(QString* error, int timeoutMs = 3000);
    void CloseTransport() {}

    // Whether the server answers, as far as the sessions know. A session
    // that loses its connection marks the server lost; the cache thread,
    // which watches every server, marks it answering again after a statement
    // or reconnect that began after the loss succeeded. Sessions that follow
    // the watcher (the main thread's) neither run statements nor connect
    // while it is lost, so the user interface never waits for a dead server.
    bool Answering() const { return (FState.load() & 1) != 0; }
    // Returns the new loss count.
    quint64 MarkLost();
    quint64 LossCount() const { return FState.load() >> 1; }
    // Marks the server answering when no loss was marked since lossCount was read.
    void MarkAnswering(quint64 lossCount);
    // Set by the cache thread once it watches the server; until then (and
    // in programs without the cache thread) sessions reconnect themselves.
    std::atomic<bool> FWatched{false};

private:
    std::atomic<quint64> FState{1};  // loss count << 1 | answering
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

    // Opens the database (or reopens it under the same Qt connection, so
    // handles that others hold stay valid); for the embedded engine creates
    // the file with the schema when it is missing. On failure returns false
    // and a Czech message that names the database (never the password); the
    // Qt connection then stays registered but closed.
    bool Open(const RDatabaseAccount& account, QString* error, bool createMissing = true, int statementTimeoutMs = 45000);
    // Closes and removes the Qt connection; nobody may hold a handle to it.
    void Close();
    // Open and, for PostgreSQL, not given up by libpq.
    bool IsOpen() const;
    // True when the session can run a statement now: open, not closed by
    // the server meanwhile, and its server not known to be lost. Otherwise
    // reopens it once when that is allowed (the server answers again, or
    // nobody watches it) and logs the reconnect; false with LastError()
    // when it stays unusable. Never connects to a server known to be lost.
    bool EnsureFresh();
    const QString& LastError() const { return FLastError; }

    void SetTimeouts(const RDatabaseTimeouts& t) { FTimeouts = t; }
    // Main-thread sessions follow the server state the cache thread keeps;
    // the cache thread's own sessions find the state out themselves.
    void SetFollowsServerState(bool v) { FFollowsServerState = v; }
    bool FollowsServerState() const { return FFollowsServerState; }
    // Whether a statement may be sent on the session now (not while its
    // server is known lost, for a session that follows the server state).
    bool MaySend() const;
    // Marks the server lost after this session lost its connection.
    void NoteLost();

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
    QString OpenSession(const RDatabaseAccount& account, bool createMissing, int statementTimeoutMs);

    QString FConnectionName;
    RDatabaseAccount FAccount;
    RDatabaseTimeouts FTimeouts;
    int FStatementTimeoutMs = 45000;
    bool FHasBeenOpen = false;
    quint64 FOpenedLossCount = 0;  // the server's loss count when the session opened
    bool FFollowsServerState = true;
    bool FWaitLogged = false;  // "waits for the server" logged for this outage
    QString FLastError;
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
// reopen when it was lost and its server answers again. Call only from the
// thread that owns the connection; other names are left alone (true).
bool EnsureConnectionFresh(const QString& connectionName);
// For the statement helpers, on the owning thread: whether a statement may be
// sent on the named session now (see TDataBaseConnection::MaySend), and the
// note that the session lost its connection. Other names: true / nothing.
bool ConnectionMaySend(const QString& connectionName);
void NoteConnectionLost(const QString& connectionName);
