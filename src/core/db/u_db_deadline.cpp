#include "core/db/u_db_deadline.h"

#include "core/base/u_logging.h"

#include <QSqlDriver>
#include <QVariant>

#include "core/db/u_pg_direct.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kSessionProperty = "tavrin_session";
constexpr const char* kLimitProperty = "tavrin_deadline_ms";
// Cancel requests that may wait at once for a server that does not answer
// them; more are not sent (the socket is cut all the same).
constexpr int kMaxPendingCancels = 4;
// How often the watchdog looks at the sessions' sockets.
constexpr int kScanMs = 100;

thread_local int t_cap = 0;
std::atomic<int> g_pendingCancels{0};

struct TSocketId {
    sockaddr_storage Local{};
    sockaddr_storage Peer{};
    socklen_t LocalLen = 0;
    socklen_t PeerLen = 0;

    static TSocketId Of(int fd)
    {
        TSocketId s;
        s.LocalLen = sizeof s.Local;
        s.PeerLen = sizeof s.Peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&s.Local), &s.LocalLen) != 0)
            s.LocalLen = 0;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&s.Peer), &s.PeerLen) != 0)
            s.PeerLen = 0;
        return s;
    }
    bool operator==(const TSocketId& o) const
    {
        return LocalLen == o.LocalLen && PeerLen == o.PeerLen && std::memcmp(&Local, &o.Local, LocalLen) == 0
               && std::memcmp(&Peer, &o.Peer, PeerLen) == 0;
    }
};

void SendCancel(PGcancel* cancel)
{
    if (!cancel)
        return;
    if (g_pendingCancels.fetch_add(1) >= kMaxPendingCancels) {
        g_pendingCancels.fetch_sub(1);
        PQfreeCancel(cancel);
        return;
    }
    // PQcancel waits for the server to take the request; a stopped server
    // takes it only when it runs again, so nobody waits for it here.
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        g_pendingCancels.fetch_sub(1);
    }).detach();
}

class TWatchdog {
public:
    struct TEntry {
        QString Session;
        int Fd = -1;
        TSocketId Socket;
        PGcancel* Cancel = nullptr;
        TClock::time_point Deadline;
        int LimitMs = 0;
        bool Fired = false;
    };

    // A session watched as a whole: every round trip on it (also those no
    // statement arms, such as a commit) must get an answer within the limit.
    // The kernel tells when data was last sent and last received on the
    // socket: sent later than received means the client waits for the
    // server. Its clock ticks in milliseconds at best, so a request sent at
    // once after an answer is seen only by the statement deadlines.
    struct TSession {
        int Fd = -1;
        TSocketId Socket;
        PGcancel* Cancel = nullptr;
        int LimitMs = 0;
    };

    ~TWatchdog()
    {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
        for (auto& [name, w] : FSessions)
            if (w.Cancel)
                PQfreeCancel(w.Cancel);
    }

    void Watch(const QString& session, TSession w)
    {
        PGcancel* old = nullptr;
        {
            std::lock_guard lock(FLock);
            if (!FThread.joinable())
                FThread = std::thread([this] { Run(); });
            if (auto it = FSessions.find(session); it != FSessions.end())
                old = it->second.Cancel;
            FSessions[session] = w;
            FWake.notify_all();
        }
        if (old)
            PQfreeCancel(old);
    }

    quint64 Arm(TEntry e)
    {
        std::lock_guard lock(FLock);
        if (!FThread.joinable())
            FThread = std::thread([this] { Run(); });
        const quint64 id = FNextId++;
        FEntries.emplace(id, std::move(e));
        FWake.notify_all();
        return id;
    }

    void Disarm(quint64 id)
    {
        PGcancel* cancel = nullptr;
        {
            std::lock_guard lock(FLock);
            const auto it = FEntries.find(id);
            if (it == FEntries.end())
                return;
            cancel = it->second.Cancel;
            FEntries.erase(it);
        }
        if (cancel)
            PQfreeCancel(cancel);
    }

    bool Fired(quint64 id)
    {
        std::lock_guard lock(FLock);
        const auto it = FEntries.find(id);
        return it != FEntries.end() && it->second.Fired;
    }

    void Abort(const QString& session)
    {
        std::lock_guard lock(FLock);
        for (auto& [id, e] : FEntries)
            if (!e.Fired && e.Session == session)
                Fire(e, false);
    }

private:
    void Run()
    {
        std::unique_lock lock(FLock);
        while (!FStop) {
            TClock::time_point next = TClock::time_point::max();
            const TClock::time_point now = TClock::now();
            for (auto& [id, e] : FEntries) {
                if (e.Fired)
                    continue;
                if (e.Deadline <= now)
                    Fire(e, true);
                else if (e.Deadline < next)
                    next = e.Deadline;
            }
            if (!FSessions.empty()) {
                ScanSessions();
                next = std::min(next, now + std::chrono::milliseconds(kScanMs));
            }
            if (next == TClock::time_point::max())
                FWake.wait(lock);
            else
                FWake.wait_until(lock, next);
        }
    }

    // Under FLock.
    void ScanSessions()
    {
        for (auto it = FSessions.begin(); it != FSessions.end();) {
            TSession& w = it->second;
            tcp_info info{};
            socklen_t len = sizeof info;
            // A socket that is no longer the session's: the session closed.
            if (!(TSocketId::Of(w.Fd) == w.Socket)) {
                if (w.Cancel)
                    PQfreeCancel(w.Cancel);
                it = FSessions.erase(it);
                continue;
            }
            if (::getsockopt(w.Fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0
                && info.tcpi_last_data_recv > info.tcpi_last_data_sent
                && info.tcpi_last_data_sent >= static_cast<quint32>(w.LimitMs)) {
                SendCancel(w.Cancel);
                ::shutdown(w.Fd, SHUT_RDWR);
                AppLog(QStringLiteral("Server neodpověděl na spojení %1 do %2 ms: spojení je přerušeno")
                           .arg(it->first)
                           .arg(w.LimitMs),
                       ltError);
                it = FSessions.erase(it);
                continue;
            }
            ++it;
        }
    }

    // Under FLock. The owner of the session is inside libpq now; its socket
    // stays open until the statement returns, unless libpq itself dropped
    // it, so the socket is cut only when it is still the very same one.
    void Fire(TEntry& e, bool deadline)
    {
        e.Fired = true;
        SendCancel(e.Cancel);
        e.Cancel = nullptr;
        if (TSocketId::Of(e.Fd) == e.Socket)
            ::shutdown(e.Fd, SHUT_RDWR);
        // The session is cut: the other guards on it and its watch have
        // nothing more to do.
        for (auto& [id, other] : FEntries)
            if (other.Session == e.Session)
                other.Fired = true;
        if (auto it = FSessions.find(e.Session); it != FSessions.end()) {
            if (it->second.Cancel)
                PQfreeCancel(it->second.Cancel);
            FSessions.erase(it);
        }
        if (deadline)
            AppLog(QStringLiteral("Server neodpověděl na příkaz spojení %1 do %2 ms: spojení je přerušeno")
                       .arg(e.Session)
                       .arg(e.LimitMs),
                   ltError);
    }

    std::mutex FLock;  // guards everything below
    std::condition_variable FWake;
    std::map<quint64, TEntry> FEntries;
    std::map<QString, TSession> FSessions;
    quint64 FNextId = 1;
    bool FStop = false;
    std::thread FThread;
};

// When a session is lost, each of its prepared queries still tries to
// deallocate its statement on the server as it goes, and the Qt driver warns
// about every one on stderr. The loss itself is logged once by the layer;
// these follow-up warnings say nothing more and are dropped. Everything else
// goes on to the handler that was there before.
QtMessageHandler g_previousHandler = nullptr;

void QuietLostSessionWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement: "))
        && (message.contains(QLatin1String("no connection to the server"))
            || message.contains(QLatin1String("server closed the connection"))))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void InstallWarningFilter()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = qInstallMessageHandler(QuietLostSessionWarnings); });
}

TWatchdog& Watchdog()
{
    static TWatchdog w;
    return w;
}

std::mutex g_observerLock;
TqorServerTrafficObserver g_observer;  // under g_observerLock
std::atomic<bool> g_hasObserver{false};

}  // namespace

TqorStatementDeadline::TqorStatementDeadline(const QSqlDriver* driver, bool isStatement)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return;
    const QVariant session = driver->property(kSessionProperty);
    if (!session.isValid())
        return;
    if (isStatement)
        ReportServerTraffic(TqorServerTraffic::stStatement, session.toString());
    int limit = driver->property(kLimitProperty).toInt();
    if (t_cap > 0 && (limit <= 0 || t_cap < limit))
        limit = t_cap;
    if (limit <= 0)
        return;
    PGconn* conn = PgHandle(driver);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    TWatchdog::TEntry e;
    e.Session = session.toString();
    e.Fd = PQsocket(conn);
    if (e.Fd < 0)
        return;
    e.Socket = TSocketId::Of(e.Fd);
    e.Cancel = PQgetCancel(conn);
    e.LimitMs = limit;
    e.Deadline = TClock::now() + std::chrono::milliseconds(limit);
    FLimitMs = limit;
    FId = Watchdog().Arm(std::move(e));
}

TqorStatementDeadline::~TqorStatementDeadline()
{
    if (FId)
        Watchdog().Disarm(FId);
}

bool TqorStatementDeadline::Expired() const { return FId && Watchdog().Fired(FId); }

QString TqorStatementDeadline::ExpiredMessage() const
{
    return QStringLiteral("Server neodpověděl do %1 ms, spojení bylo přerušeno").arg(FLimitMs);
}

void TqorStatementDeadline::MarkSession(QSqlDriver* driver, const QString& connectionName, int limitMs)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return;
    InstallWarningFilter();
    driver->setProperty(kSessionProperty, connectionName);
    driver->setProperty(kLimitProperty, limitMs);
    PGconn* conn = PgHandle(driver);
    if (limitMs <= 0 || !conn || PQsocket(conn) < 0)
        return;
    TWatchdog::TSession w;
    w.Fd = PQsocket(conn);
    w.Socket = TSocketId::Of(w.Fd);
    w.Cancel = PQgetCancel(conn);
    w.LimitMs = limitMs;
    Watchdog().Watch(connectionName, w);
}

QString TqorStatementDeadline::SessionName(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return {};
    return driver->property(kSessionProperty).toString();
}

TqorStatementDeadline::TThreadCap::TThreadCap(int limitMs) : FPrevious(t_cap)
{
    if (limitMs > 0 && (t_cap <= 0 || limitMs < t_cap))
        t_cap = limitMs;
}

TqorStatementDeadline::TThreadCap::~TThreadCap() { t_cap = FPrevious; }

void TqorStatementDeadline::Abort(const QString& connectionName) { Watchdog().Abort(connectionName); }

bool SessionBroken(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    if (!driver->isOpen())
        return true;
    PGconn* conn = PgHandle(driver);
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

bool SessionFoundClosed(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    if (!driver->isOpen())
        return true;
    PGconn* conn = PgHandle(driver);
    if (!conn)
        return false;
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    const int fd = PQsocket(conn);
    if (fd < 0)
        return true;
    // Readable while idle: a notice, or the server's goodbye and the end of
    // the stream. libpq reads what is there without waiting, one piece at a
    // time: the goodbye first, the end of the stream on the next read.
    for (int i = 0; i < 8; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(conn))
            return true;
    }
    return PQstatus(conn) == CONNECTION_BAD;
}

void SetServerTrafficObserver(TqorServerTrafficObserver observer)
{
    std::lock_guard lock(g_observerLock);
    g_observer = std::move(observer);
    g_hasObserver.store(static_cast<bool>(g_observer));
}

void ReportServerTraffic(TqorServerTraffic kind, const QString& connectionName)
{
    if (!g_hasObserver.load())
        return;
    TqorServerTrafficObserver observer;
    {
        std::lock_guard lock(g_observerLock);
        observer = g_observer;
    }
    if (observer)
        observer(kind, connectionName);
}
