/*
 * Keeps one named Qt SQL session per TDataBaseConnection and decides, before a statement runs,
 * whether that session is usable, may be reopened or has to wait for its server. Each connection
 * enters itself in a registry under its Qt connection name, so the free functions can reach it
 * from the name alone. Open remembers the account and time limit and leaves the work to
 * OpenSession; EnsureFresh later repeats it with the remembered values, so one successful Open
 * must come first. Sessions on the same server share the atomic state of TRemoteServerConnection,
 * whose loss count and answering bit settle who reports a loss and when a reconnect is allowed.
 */
#include "core/db/u_db_connection.h"

#include "core/base/u_logging.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimeZone>

#include <pugixml.hpp>

#include <mutex>

namespace {

std::atomic<int> g_connectionCounter{0};

// Connections by Qt connection name, for EnsureConnectionFresh.
std::mutex g_registryLock;
// The pointers are not owned: a connection enters itself in its constructor and leaves in its
// destructor. Hold g_registryLock for each use, since QHash does no locking of its own.
QHash<QString, TDataBaseConnection*>& Registry()
{
    static QHash<QString, TDataBaseConnection*> r;
    return r;
}

// Splits seconds into days and a zero-padded clock. 93784 s is 1 day with 7384 s left, which gives
// 2 h, 3 min and 4 s: "1 d 02:03:04".
QString Elapsed(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    seconds %= 86400;
    return QStringLiteral("%1 d %2:%3:%4")
        .arg(days)
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// SQLite keeps its write-ahead log, shared memory and rollback journal beside the main file. A
// leftover journal could be applied to a later database of the same name, so they go together.
// Files that do not exist are passed over. Close the session first.
void RemoveSqliteFiles(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}

}  // namespace

QString NewConnectionName(const QString& what)
{
    // fetch_add returns the old value in one atomic step, so two threads cannot draw the same
    // number. The counter is shared by all values of what: "a" and then "b" give tavrin_a_0 and
    // tavrin_b_1.
    return QStringLiteral("tavrin_%1_%2").arg(what).arg(g_connectionCounter.fetch_add(1));
}

namespace {

// Runs f on the registered connection of that name, under the registry lock
// (so the connection cannot go away meanwhile); def when there is none.
template <typename F, typename R>
R WithConnection(const QString& connectionName, R def, F f)
{
    // The mutex is not recursive, so f must not create, destroy or look up a connection through
    // the registry; that would deadlock.
    std::lock_guard lock(g_registryLock);
    TDataBaseConnection* c = Registry().value(connectionName, nullptr);
    return c ? f(*c) : def;
}

}  // namespace

bool EnsureConnectionFresh(const QString& connectionName)
{
    // Reopening runs outside the registry lock: it may take a while, and the
    // owning thread is the only one that can remove the connection.
    TDataBaseConnection* c = nullptr;
    {
        std::lock_guard lock(g_registryLock);
        c = Registry().value(connectionName, nullptr);
    }
    // An unregistered name counts as fresh, so statements on connections that no
    // TDataBaseConnection owns go ahead.
    return !c || c->EnsureFresh();
}

bool ConnectionMaySend(const QString& connectionName)
{
    return WithConnection(connectionName, true, [](TDataBaseConnection& c) { return c.MaySend(); });
}

void NoteConnectionLost(const QString& connectionName)
{
    // The 0 passed and returned only gives the template a result type, as it cannot take void.
    WithConnection(connectionName, 0, [](TDataBaseConnection& c) {
        c.NoteLost();
        return 0;
    });
}

// ------------------------------------------------------------------ account

RDatabaseAccount RDatabaseAccount::FromConfigFile(const QString& configFileName)
{
    // Every return hands back this object, so an empty name, an unreadable file or a missing
    // element leaves the default user name and an empty password.
    RDatabaseAccount a;
    pugi::xml_document doc;
    if (configFileName.isEmpty() || !doc.load_file(QFile::encodeName(configFileName).constData()))
        return a;
    // Element names are matched ignoring case, as everywhere in the file.
    auto child = [](const pugi::xml_node& n, const char* name) {
        // Returns the first match, or a null node. A null pugixml node has no children and no
        // attributes, so the nested lookups below need no check at each level.
        for (pugi::xml_node c : n.children())
            if (qstricmp(c.name(), name) == 0)
                return c;
        return pugi::xml_node();
    };
    const pugi::xml_node database = child(child(child(doc, "xml"), "application"), "database");
    // The attribute has to exist, but it may be empty: value="" replaces the default, while a
    // missing attribute keeps it.
    if (const pugi::xml_node user = child(database, "user"); user && user.attribute("value"))
        a.UserName = QString::fromUtf8(user.attribute("value").value());
    if (const pugi::xml_node pw = child(database, "password"); pw && pw.attribute("value"))
        a.Password = QString::fromUtf8(pw.attribute("value").value());
    return a;
}

// -------------------------------------------------------------------- server

TRemoteServerConnection::TRemoteServerConnection(const RCustomerInfo& ci)
    : FServer(ci.server_name_unf), FServerCfg(ci.server_name_cfg), FPort(ci.server_port)
{
}

bool TRemoteServerConnection::IsEmbeddedServer(const QString& serverNameCfg)
{
    const QString s = serverNameCfg.trimmed();
    // Surrounding blanks and case do not matter, so " LOCAL " is embedded as well.
    return s.isEmpty() || s.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0;
}

// Connecting and waiting for the answer share one time budget. With 3000 ms and a connect that
// took 1200 ms, 1800 ms remain for the answer.
bool TRemoteServerConnection::OpenTransport(QString* error, int timeoutMs)
{
    if (IsEmbedded())
        return true;
    QElapsedTimer clock;
    clock.start();
    // Never below 1: Qt takes -1 as "wait without limit", so an overspent budget must not turn
    // negative.
    auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(clock.elapsed())); };
    QTcpSocket socket;
    socket.connectToHost(FServerCfg, static_cast<quint16>(FPort));
    if (!socket.waitForConnected(timeoutMs)) {
        if (error)
            *error = socket.errorString();
        return false;
    }
    // The TLS request of the PostgreSQL protocol: the server answers it with
    // one byte before anything else. No start-up packet follows, so the
    // server ends the attempt without logging it.
    static const char request[8] = {0, 0, 0, 8, 0x04, static_cast<char>(0xd2), 0x16, 0x2f};
    // The size is passed explicitly because the request begins with zero bytes, which would end a
    // C string at once.
    socket.write(request, sizeof request);
    // Only the arrival of a byte counts. Its value is not read, so a server that declines TLS also
    // passes as answering.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(left())) {
            if (error)
                *error = QStringLiteral("Server %1:%2 přijal spojení, ale do %3 ms neodpověděl")
                             .arg(FServerCfg)
                             .arg(FPort)
                             .arg(timeoutMs);
            socket.abort();
            return false;
        }
    }
    socket.abort();
    return true;
}

quint64 TRemoteServerConnection::MarkLost()
{
    // One word holds the loss count and the answering bit, so that a loss
    // and a recovery marked at the same moment cannot mix.
    quint64 old = FState.load();
    quint64 next = 0;
    do {
        // Adds one loss and clears the answering bit. State 1 (no loss, answering) becomes 2 (one
        // loss, lost), and a further loss makes it 4. When another thread got in between, the
        // failed exchange reloads old and the sum is done again.
        next = ((old >> 1) + 1) << 1;
    } while (!FState.compare_exchange_weak(old, next));
    return next >> 1;
}

void TRemoteServerConnection::MarkAnswering(quint64 lossCount)
{
    // A loss marked while the successful work ran wins: it may be news.
    quint64 expected = lossCount << 1;
    // Succeeds only if the state is still "lost" with the same count. For lossCount 1 it turns 2
    // into 3; if another loss has moved the state to 4, nothing changes and the server stays lost.
    FState.compare_exchange_strong(expected, expected | 1);
}

TRemoteServerConnection* TRemoteServerConnections::GetRemoteServerConnection(const QString& aServer) const
{
    for (const auto& c : FItems)
        if (c->FServer == aServer)
            return c.get();
    return nullptr;
}

TRemoteServerConnection* TRemoteServerConnections::Add(std::unique_ptr<TRemoteServerConnection> c)
{
    // The list owns the object. The returned pointer survives growth of the vector, because only
    // the unique_ptr moves, and it ends with Clear or the list.
    FItems.push_back(std::move(c));
    return FItems.back().get();
}

// ------------------------------------------------------------------ database

TDataBaseConnection::TDataBaseConnection(const RCustomerInfo& ci, TRemoteServerConnection* server,
                                         const QString& connectionName)
    : FDatabaseIdentification(ci.DatabaseKey()), FCustomerInfo(ci), FServer(server), FConnectionName(connectionName)
{
    // From here on other threads can find the object by name. The server is held as a bare pointer
    // and must outlive the use of this connection.
    std::lock_guard lock(g_registryLock);
    Registry().insert(FConnectionName, this);
}

TDataBaseConnection::~TDataBaseConnection()
{
    {
        // The entry goes before the session is closed, so a lookup by name cannot reach a
        // connection that is being taken down. The inner block frees the lock before Close.
        std::lock_guard lock(g_registryLock);
        Registry().remove(FConnectionName);
    }
    Close();
}

// The name goes into the path unchanged, so it has to pass IsValidDatabaseName first, as
// OpenSession makes sure.
QString TDataBaseConnection::EmbeddedDatabaseFile(const QString& databaseName)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Tavrin/") + databaseName + QStringLiteral(".sqlite");
}

bool TDataBaseConnection::IsValidDatabaseName(const QString& databaseName)
{
    return TqorSqlDialect::IsPlainIdentifier(databaseName) && databaseName.size() <= 63;
}

// The false keeps Qt from opening a closed connection by itself, which would bypass the checks in
// Open and EnsureFresh.
QSqlDatabase TDataBaseConnection::Database() const { return QSqlDatabase::database(FConnectionName, false); }

TqorSqlEngine TDataBaseConnection::Engine() const
{
    // A connection without a server reports SQLite, although OpenSession refuses to open it.
    return FServer && !FServer->IsEmbedded() ? TqorSqlEngine::sePostgreSQL : TqorSqlEngine::seSQLite;
}

bool TDataBaseConnection::IsOpen() const
{
    if (!QSqlDatabase::contains(FConnectionName))
        return false;
    const QSqlDatabase db = Database();
    // Qt's isOpen stays true after the network connection has died, hence the second test on the
    // driver.
    return db.isOpen() && !SessionBroken(db.driver());
}

void TDataBaseConnection::Close()
{
    if (!QSqlDatabase::contains(FConnectionName))
        return;
    {
        // The handle must be gone before removeDatabase: Qt demands that no copy of the connection
        // is alive then. A second Close finds no such name and returns early.
        QSqlDatabase db = Database();
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

bool TDataBaseConnection::Open(const RDatabaseAccount& account, QString* error, bool createMissing,
                               int statementTimeoutMs)
{
    // Stored before the attempt, so a failed Open also changes what a later EnsureFresh will use.
    FAccount = account;
    FStatementTimeoutMs = statementTimeoutMs;
    // Read before connecting. A loss that another session marks during the attempt then makes the
    // counts differ, and EnsureFresh treats it as already reported.
    const quint64 losses = FServer ? FServer->LossCount() : 0;
    const QString message = OpenSession(account, createMissing, statementTimeoutMs);
    // Every handle of the attempt is released by now.
    if (!message.isEmpty()) {
        // OpenSession may fail after the database itself was opened, for instance on the schema
        // version, so the session is closed here for all failures alike.
        if (QSqlDatabase::contains(FConnectionName)) {
            QSqlDatabase db = Database();
            db.close();
        }
        FLastError = message;
        if (error)
            *error = message;
        return false;
    }
    FOpenedLossCount = losses;
    FOpenedAt = QDateTime::currentDateTime();
    FHasBeenOpen = true;
    // Lets the next outage be logged again.
    FWaitLogged = false;
    FLastError.clear();
    return true;
}

// Returns an empty string on success, otherwise the message for the user. It does not clean up the
// session on failure; Open does that once the local handles here are gone.
QString TDataBaseConnection::OpenSession(const RDatabaseAccount& account, bool createMissing, int statementTimeoutMs)
{
    const QString dbName = FCustomerInfo.database_name;
    if (!IsValidDatabaseName(dbName))
        return QStringLiteral("Název databáze \"%1\" je neplatný: smí obsahovat jen písmena bez diakritiky, "
                              "číslice a podtržítko.").arg(dbName);
    if (!FServer)
        return QStringLiteral("Databáze %1 nemá server.").arg(FDatabaseIdentification);

    // A reopen keeps the Qt connection: handles held elsewhere stay valid.
    const QString driver = FServer->IsEmbedded() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName) ? QSqlDatabase::database(FConnectionName, false)
                                                              : QSqlDatabase::addDatabase(driver, FConnectionName);
    // Host, file name and options take effect only at the next open, so a reopened session has to
    // be closed first.
    if (db.isOpen())
        db.close();

    if (FServer->IsEmbedded()) {
        const QString file = EmbeddedDatabaseFile(dbName);
        // A missing file has size 0, so an empty file counts as missing too. The test comes before
        // open, because SQLite would create the file.
        const bool existed = QFileInfo(file).size() > 0;
        if (!existed && !createMissing)
            return QStringLiteral("Soubor databáze %1 neexistuje (%2).").arg(dbName, file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        db.setDatabaseName(file);
        // Must be set before open. A statement then waits up to 15 s for a lock held by another
        // connection instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        if (!db.open())
            return QStringLiteral("Soubor databáze %1 nelze otevřít: %2").arg(file, db.lastError().text());
        QStringList tables;
        // SQLite does not read the file when opening it, so this first query is what reveals a
        // damaged or foreign file.
        try {
            tables = TqorSqlDialect::TableNames(db);
        } catch (const EqorDatabaseError& e) {
            return QStringLiteral("Soubor databáze %1 je poškozený nebo to není databáze SQLite (%2).")
                .arg(file, e.Message());
        }
        {
            // With the write-ahead log, readers can go on while another connection writes. The
            // result is not checked, and the block ends the query before the schema is touched.
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        if (tables.isEmpty()) {
            try {
                TqorSchema::Create(db);
                AppLog(QStringLiteral("Vytvořena nová databáze %1 (%2)").arg(dbName, file));
            } catch (const EqorDatabaseError& e) {
                // Only a file that was missing or empty before this attempt is deleted; one with
                // content stays. The session is closed first so that the files are no longer in
                // use.
                if (!existed) {
                    db.close();
                    RemoveSqliteFiles(file);
                }
                return QStringLiteral("Schéma databáze %1 nelze vytvořit: %2").arg(dbName, e.Message());
            }
        }
    } else {
        ReportServerTraffic(TqorServerTraffic::stConnect, FConnectionName);
        db.setHostName(FServer->FServerCfg);
        db.setPort(FServer->FPort);
        db.setUserName(account.UserName);
        db.setPassword(account.Password);
        db.setDatabaseName(dbName);
        // The keepalives expose a vanished peer on an idle connection after about 30 + 3 * 10 = 60
        // s.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;"
                                            "keepalives_interval=10;keepalives_count=3")
                                 .arg(std::max(2, FTimeouts.ConnectS)));
        if (!db.open()) {
            const QString reason = db.lastError().text();
            // These causes get a message of their own; a text that matches none of them ends in
            // the general message, which carries the driver's reason.
            if (reason.contains(QLatin1String("password authentication failed"))
                || reason.contains(QLatin1String("no password supplied")))
                return QStringLiteral("Přihlášení k databázi %1 na serveru %2 bylo odmítnuto: chybné jméno "
                                      "nebo heslo uživatele %3.")
                    .arg(dbName, FServer->FServerCfg, account.UserName);
            if (reason.contains(QLatin1String("does not exist")))
                return QStringLiteral("Databáze %1 na serveru %2 neexistuje.").arg(dbName, FServer->FServerCfg);
            return QStringLiteral("Databázi %1 na serveru %2 nelze otevřít: %3")
                .arg(dbName, FServer->FServerCfg, reason.trimmed());
        }
        // The client's limit is set above the server's, so that the server normally cancels first:
        // with the defaults 45000 + 5000 = 50000 ms. Without a statement limit 0 is passed.
        TqorStatementDeadline::MarkSession(
            db.driver(), FConnectionName, statementTimeoutMs > 0 ? statementTimeoutMs + FTimeouts.DeadlineGraceMs : 0);
        TqorStatementDeadline deadline(db);
        // Times are stored in local time: the session speaks the workstation's zone.
        QSqlQuery q(db);
        // The final false makes the setting last for the session and not just for the current
        // transaction. A failure is logged and the opening goes on.
        q.prepare(QStringLiteral("SELECT set_config('TimeZone', :tz, false)"));
        q.bindValue(QStringLiteral(":tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        if (!q.exec())
            AppLog(QStringLiteral("Databáze %1: časové pásmo nelze nastavit: %2").arg(dbName, q.lastError().text()),
                   ltError);
        // PostgreSQL reads a bare number here as milliseconds. With 0 or less, the server's own
        // default stays in force.
        if (statementTimeoutMs > 0) {
            q.prepare(QStringLiteral("SELECT set_config('statement_timeout', :t, false)"));
            q.bindValue(QStringLiteral(":t"), QString::number(statementTimeoutMs));
            q.exec();
        }
        // A failed setting above does not stop the opening, but an expired deadline does.
        if (deadline.Expired())
            return QStringLiteral("Databázi %1 na serveru %2 nelze otevřít: %3")
                .arg(dbName, FServer->FServerCfg, deadline.ExpiredMessage());
    }

    int version = 0;
    try {
        TqorStatementDeadline deadline(db);
        version = TqorSchema::InstalledVersion(db);
    } catch (const EqorDatabaseError& e) {
        return QStringLiteral("Databázi %1 nelze číst: %2").arg(dbName, e.Message());
    }
    // A new embedded file already has its schema by now, so it passes this check like an existing
    // one.
    if (version == 0)
        return QStringLiteral("Databáze %1 neobsahuje schéma zákaznické databáze Tavrin.").arg(dbName);
    if (version > TqorSchema::kVersion)
        return QStringLiteral("Databáze %1 má novější verzi schématu (%2), než jakou zná tento program (%3).")
            .arg(dbName)
            .arg(version)
            .arg(TqorSchema::kVersion);
    if (version < TqorSchema::kVersion) {
        // An older schema still serves every read and write; the upgrade is
        // tried again at the next opening when it fails (rights, a lock).
        try {
            TqorSchema::Upgrade(db);
            AppLog(QStringLiteral("Databáze %1: schéma upraveno z verze %2 na %3")
                       .arg(dbName).arg(version).arg(TqorSchema::kVersion));
        } catch (const EqorDatabaseError& e) {
            AppLog(QStringLiteral("Databáze %1: schéma nelze upravit na verzi %2: %3")
                       .arg(dbName).arg(TqorSchema::kVersion).arg(e.Message()), ltError);
        }
    }
    // Also reached when the upgrade failed: the session is then used with the older schema.
    return {};
}

bool TDataBaseConnection::MaySend() const
{
    // Holds back only a session that follows the state of a watched remote server. For such a
    // session state 2 (one loss) gives false, and state 3 (answering again) gives true.
    return !FFollowsServerState || !FServer || FServer->IsEmbedded() || !FServer->FWatched.load()
           || FServer->Answering();
}

void TDataBaseConnection::NoteLost()
{
    if (FServer && !FServer->IsEmbedded())
        FServer->MarkLost();
}

bool TDataBaseConnection::EnsureFresh()
{
    // Without an earlier successful Open there is no proven account to reconnect with, so nothing
    // is tried.
    if (!FHasBeenOpen) {
        FLastError = QStringLiteral("Databáze %1 není připojena").arg(FDatabaseIdentification);
        return false;
    }
    const bool watched = FFollowsServerState && FServer && !FServer->IsEmbedded() && FServer->FWatched.load();
    if (!MaySend()) {
        // The server is known lost: no statement and no connection attempt
        // until the cache thread finds it answering again.
        FLastError = QStringLiteral("Server databáze %1 není dostupný").arg(FDatabaseIdentification);
        // Keeps repeated calls during one outage from filling the log; Open resets the flag.
        if (!FWaitLogged) {
            FWaitLogged = true;
            AppLog(QStringLiteral("Databáze %1 čeká na obnovení spojení se serverem").arg(FDatabaseIdentification));
        }
        return false;
    }
    bool open = false;
    // The block ends the handle before Open works on the same connection.
    if (QSqlDatabase::contains(FConnectionName)) {
        QSqlDatabase db = Database();
        open = db.isOpen() && !SessionFoundClosed(db.driver());
    }
    if (open)
        return true;
    // Equal counts mean that no loss was marked since this session opened, so it is the first to
    // notice. Opened at count 0, it marks loss 1 and gives up for now; further calls stop at
    // MaySend. Once the server is marked answering, 1 differs from 0 and the call goes on to Open.
    // Other sessions opened at count 0 skip this branch too.
    if (watched && FServer->LossCount() == FOpenedLossCount) {
        // The loss is news to everybody: the cache thread checks the server
        // before this session tries again.
        NoteLost();
        FLastError = QStringLiteral("Spojení s databází %1 bylo ztraceno").arg(FDatabaseIdentification);
        // The message below already announces the wait, so the one in the branch above is not
        // logged as well.
        FWaitLogged = true;
        AppLog(QStringLiteral("Databáze %1: spojení se serverem ztraceno, obnoví se po ověření serveru")
                   .arg(FDatabaseIdentification));
        return false;
    }
    QString error;
    // createMissing is false, so a reconnect cannot put a new, empty database in place of a file
    // that has disappeared.
    if (!Open(FAccount, &error, false, FStatementTimeoutMs)) {
        AppLog(QStringLiteral("Znovupřipojení databáze %1 selhalo: %2").arg(FDatabaseIdentification, error), ltError);
        // Not again before the server is found answering once more.
        if (watched)
            NoteLost();
        return false;
    }
    AppLog(QStringLiteral("Databáze %1 znovu připojena").arg(FDatabaseIdentification));
    return true;
}

// Appends entries of the form "label|value". On failure it appends a single problem line without
// the separator.
void TDataBaseConnection::GetServerStatsAll(QStringList& aStats)
{
    if (!EnsureFresh()) {
        aStats << QStringLiteral("Problém s připojením na SQL server");
        return;
    }
    QSqlQuery q(Database());
    TqorStatementDeadline deadline(q);
    if (Engine() == TqorSqlEngine::sePostgreSQL) {
        // One row carries all three values. LOCALTIMESTAMP follows the session's time zone, which
        // OpenSession set to the workstation's.
        if (!q.exec(QStringLiteral("SELECT LOCALTIMESTAMP, version(), "
                                   "CAST(EXTRACT(EPOCH FROM now() - pg_postmaster_start_time()) AS BIGINT)"))
            || !q.next()) {
            aStats << QStringLiteral("Problém s připojením na SQL server");
            return;
        }
        aStats << QStringLiteral("Čas SQL serveru|") + q.value(0).toDateTime().toString(QStringLiteral("dd.MM.yyyy HH.mm.ss"));
        aStats << QStringLiteral("Verze SQL serveru|") + q.value(1).toString();
        aStats << QStringLiteral("SQL doba běhu|") + Elapsed(q.value(2).toLongLong());
    } else {
        if (!q.exec(QStringLiteral("SELECT sqlite_version()")) || !q.next()) {
            aStats << QStringLiteral("Problém s připojením na SQL server");
            return;
        }
        aStats << QStringLiteral("Čas SQL serveru|") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH.mm.ss"));
        aStats << QStringLiteral("Verze SQL serveru|SQLite ") + q.value(0).toString();
        // SQLite has no server process, so the running time counts from the last successful Open
        // and starts again after a reopen.
        aStats << QStringLiteral("SQL doba běhu|") + Elapsed(FOpenedAt.secsTo(QDateTime::currentDateTime()));
    }
}

TDataBaseConnection* TDataBaseConnections::GetDatabase(const QString& aDatabaseIdentification) const
{
    for (const auto& c : FItems)
        if (c->FDatabaseIdentification == aDatabaseIdentification)
            return c.get();
    return nullptr;
}

TDataBaseConnection* TDataBaseConnections::Add(std::unique_ptr<TDataBaseConnection> c)
{
    // The list owns the connection. Removing it runs the destructor, which closes the session, so
    // that belongs on the thread that opened it.
    FItems.push_back(std::move(c));
    return FItems.back().get();
}
