/*
 * Limits how many instances of one executable a user can run at a time, using a counter in shared
 * memory guarded by the block's own lock. CheckOneInstance either takes a place, keeps the block
 * attached and starts listening on a local socket, or reports refusal and can ask the running
 * instance over that socket to come forward. ReleaseOneInstance gives the place back and is
 * registered to run when the application object is destroyed. The block and the server live in one
 * process-wide state.
 */
#include "platform/u_one_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

// Block layout (8 bytes, little-endian): process id of the admitted
// instance, then the signed number of running admitted instances.
constexpr int kBlockSize = 8;
const char kActivateRequest[] = "activate\n";

struct State {
    std::unique_ptr<QSharedMemory> block;
    std::unique_ptr<QLocalServer> server;
    bool counted = true;  // cleared when this start is refused
    bool admitted = false;
    std::function<void()> activate;
};

State& S()
{
    static State s;
    return s;
}

// Symbolic links are resolved, so starts through different links count against the same limit. The
// canonical path is empty for a file that does not exist, hence the absolute fallback.
QString CanonicalExe(const QString& exePath)
{
    QString p = exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
    const QFileInfo fi(p);
    const QString canon = fi.canonicalFilePath();
    return canon.isEmpty() ? fi.absoluteFilePath() : canon;
}

// The block is per executable path and per user, as a Windows session keeps
// its own named objects.
QString Key(const QString& exe)
{
    return QStringLiteral("tavrin-instance:%1:%2").arg(getuid()).arg(exe);
}

// Hashing gives a short name of fixed length without the slashes of the path; both sides must
// derive it from the same canonical path.
QString ServerName(const QString& exe)
{
    const QByteArray h = QCryptographicHash::hash(Key(exe).toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral("tavrin-%1-%2").arg(getuid()).arg(QString::fromLatin1(h));
}

// Assembled byte by byte, so the layout does not depend on the host: 02 01 00 00 reads as 258.
qint32 ReadI32(const void* base, int offset)
{
    const auto* b = static_cast<const unsigned char*>(base) + offset;
    return static_cast<qint32>(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
}

void WriteI32(void* base, int offset, qint32 value)
{
    auto* b = static_cast<unsigned char*>(base) + offset;
    const auto v = static_cast<quint32>(value);
    b[0] = v & 0xff;
    b[1] = (v >> 8) & 0xff;
    b[2] = (v >> 16) & 0xff;
    b[3] = (v >> 24) & 0xff;
}

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but may
// not be signalled. Zero and negative ids are rejected because kill() would take them as process
// groups.
bool ProcessAlive(qint32 pid)
{
    if (pid <= 0)
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RaiseWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        if (w->isMinimized())
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->raise();
        w->activateWindow();
    }
}

void Listen(const QString& exe)
{
    State& s = S();
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(exe);
    // Only the admitted instance listens, so a socket file that is still
    // there was left by an instance that died.
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return;  // activation is a convenience; the guard still holds
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [srv = server.get()] {
        while (QLocalSocket* c = srv->nextPendingConnection()) {
            QObject::connect(c, &QLocalSocket::readyRead, c, [c] {
                if (c->readAll().contains("activate")) {
                    if (S().activate)
                        S().activate();
                    else
                        RaiseWindows();
                }
                c->disconnectFromServer();
            });
            // Frees each connection once it closes, rather than keeping it until the server is
            // destroyed.
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        }
    });
    s.server = std::move(server);
}

// Each step blocks for up to two seconds, so a refused start can be delayed by about six. The last
// wait ends early when the other side hangs up after reading the request.
void AskToActivate(const QString& exe)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName(exe));
    if (!socket.waitForConnected(2000))
        return;
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(2000);
    socket.waitForDisconnected(2000);
}

QString BlockError(const QSharedMemory& m)
{
    return QStringLiteral("Sdílenou paměť instance nelze vytvořit: %1").arg(m.errorString());
}

}  // namespace

// Returns true when this start is refused and throws EOneInstanceError when the block cannot be
// created, attached or locked. With an empty exePath the application object must already exist.
bool CheckOneInstance(int limit, bool activate, const QString& exePath)
{
    State& s = S();
    const QString exe = CanonicalExe(exePath);
    auto block = std::make_unique<QSharedMemory>(Key(exe));
    if (!block->create(kBlockSize)) {
        if (block->error() != QSharedMemory::AlreadyExists || !block->attach())
            throw EOneInstanceError(BlockError(*block));
    }
    // Reading, deciding and writing happen under one lock; otherwise two simultaneous starts could
    // both take the last place.
    if (!block->lock())
        throw EOneInstanceError(BlockError(*block));
    void* data = block->data();
    qint32 count = ReadI32(data, 4);
    // The last admitted instance died without giving its place back.
    if (count >= limit && !ProcessAlive(ReadI32(data, 0)))
        count = 0;
    if (count < 0)
        count = 0;
    const bool refused = count >= limit;
    if (!refused) {
        WriteI32(data, 0, static_cast<qint32>(getpid()));
        WriteI32(data, 4, count + 1);
    }
    block->unlock();

    // The lock is already released here, so the waits in AskToActivate do not hold up other
    // starts. The state's block stays empty, which makes a later ReleaseOneInstance leave the
    // counter alone.
    if (refused) {
        s.counted = false;
        block->detach();
        if (activate)
            AskToActivate(exe);
        return true;
    }
    // The block has to stay attached while the program runs, since the segment can vanish once its
    // last user detaches.
    s.block = std::move(block);
    s.counted = true;
    s.admitted = true;
    Listen(exe);
    qAddPostRoutine(ReleaseOneInstance);
    return false;
}

// Can be called early and again by the post routine: the second call finds no block and returns.
void ReleaseOneInstance()
{
    State& s = S();
    s.server.reset();
    if (!s.block)
        return;
    if (s.counted && s.admitted && s.block->lock()) {
        void* data = s.block->data();
        const qint32 count = ReadI32(data, 4);
        WriteI32(data, 4, count > 0 ? count - 1 : 0);
        // The id is cleared only if it is still ours; an instance admitted later has written its
        // own.
        if (ReadI32(data, 0) == static_cast<qint32>(getpid()))
            WriteI32(data, 0, 0);
        s.block->unlock();
    }
    s.block->detach();
    s.block.reset();
    s.admitted = false;
}

// Replaces the default raising of windows when a request arrives; an empty function restores it.
void SetOneInstanceActivateHandler(std::function<void()> handler)
{
    S().activate = std::move(handler);
}

// Gives 0 when no block exists or it cannot be locked. The stored number is returned as it is,
// without the process check made at admission.
int OneInstanceCount(const QString& exePath)
{
    QSharedMemory block(Key(CanonicalExe(exePath)));
    if (!block.attach(QSharedMemory::ReadOnly))
        return 0;
    int count = 0;
    if (block.lock()) {
        count = ReadI32(block.constData(), 4);
        block.unlock();
    }
    block.detach();
    return count;
}
