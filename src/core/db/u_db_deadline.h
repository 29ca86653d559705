#pragma once
// Client-side deadlines of server statements.
//
// A server that hangs (stopped processes, a half-dead machine, a network that
// drops packets) never enforces its own statement_timeout, and libpq waits
// for its answer without limit. So every statement on a PostgreSQL session of
// the database layer is armed with a deadline: when it passes, a watchdog
// thread sends libpq's cancel request (so a live but slow server stops the
// work) and cuts the session's socket (so the waiting thread gets its error
// at once, whatever the server does). The session is lost from then on, and
// the caller takes the reconnection path.
//
// Usage, around everything that talks to the server (prepare, execute, fetch):
//     TqorStatementDeadline deadline(query);
//     if (!query.exec()) ...; if (deadline.Expired()) -> the session is lost

#include "core/db/u_db_types.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

class QSqlDriver;

// A session that no longer reaches its server: cut by its deadline, closed
// by the server, or refused because the server is known not to answer.
class EqorConnectionLost : public EqorDatabaseError {
public:
    using EqorDatabaseError::EqorDatabaseError;
};

class TqorStatementDeadline {
public:
    // Arms the deadline of the session (see MarkSession); does nothing for
    // SQLite and for sessions without a deadline. A guard that only covers
    // what a query does when it goes (the deallocation of its prepared
    // statement on the server) is not reported as a statement.
    explicit TqorStatementDeadline(const QSqlDriver* driver, bool isStatement = true);
    explicit TqorStatementDeadline(const QSqlDatabase& db, bool isStatement = true)
        : TqorStatementDeadline(db.driver(), isStatement) {}
    explicit TqorStatementDeadline(const QSqlQuery& q) : TqorStatementDeadline(q.driver()) {}
    ~TqorStatementDeadline();
    TqorStatementDeadline(const TqorStatementDeadline&) = delete;
    TqorStatementDeadline& operator=(const TqorStatementDeadline&) = delete;

    bool Armed() const { return FId != 0; }
    int LimitMs() const { return FLimitMs; }
    // Whether the deadline passed and the session was cut (stays true after
    // the statement ended).
    bool Expired() const;
    // The error text for an expired statement.
    QString ExpiredMessage() const;

    // Marks a PostgreSQL session of the database layer: its Qt connection
    // name, and the deadline of its statements (0: none). Call on the thread
    // that owns the session, right after it opened.
    static void MarkSession(QSqlDriver* driver, const QString& connectionName, int limitMs);
    // The connection name given by MarkSession; empty for other sessions.
    static QString SessionName(const QSqlDriver* driver);

    // While it lives, statements this thread arms get at most limitMs
    // (the main refresh bounds its server statements well under a second).
    class TThreadCap {
    public:
        explicit TThreadCap(int limitMs);
        ~TThreadCap();
        TThreadCap(const TThreadCap&) = delete;
        TThreadCap& operator=(const TThreadCap&) = delete;

    private:
        int FPrevious;
    };

    // Cuts the statement running now on the named session, if any (a thread
    // that is told to end does not wait for a hung server).
    static void Abort(const QString& connectionName);

private:
    quint64 FId = 0;
    int FLimitMs = 0;
};

// PostgreSQL session checks, on the thread that owns the session. Both are
// false for SQLite.
// Whether libpq has given the session up (it saw the connection break).
bool SessionBroken(const QSqlDriver* driver);
// Like SessionBroken, but first reads what the server sent while the session
// was idle, without waiting: a server that closed the session (restart,
// administrator) is found before a statement is sent into the void.
bool SessionFoundClosed(const QSqlDriver* driver);

// What the connection layer does on the network, reported on the thread that
// does it (tests check that the user interface thread never connects or runs
// a statement on a server that does not answer).
enum class TqorServerTraffic { stConnect, stStatement };
using TqorServerTrafficObserver = std::function<void(TqorServerTraffic, const QString& connectionName)>;
void SetServerTrafficObserver(TqorServerTrafficObserver observer);
void ReportServerTraffic(TqorServerTraffic kind, const QString& connectionName);
