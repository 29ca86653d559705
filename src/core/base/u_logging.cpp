/*
 * Turns log calls from any thread into lines on disk. AddLoggingData stamps a line and queues it
 * under the mutex, and the worker in Execute drains the queue, picks a file by level and rotates
 * that file before an append. Callers pay for the formatting and a short lock, not for the disk.
 * Nothing is written until Start has run, and StopThread ends the worker for good. Code without a
 * logger at hand goes through AppLog.
 */
#include "core/base/u_logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

std::atomic<TqorLogging*> ApplicationLog{nullptr};

void AppLog(const QString& text, TqorLoggingType type)
{
    if (TqorLogging* log = ApplicationLog.load())
        log->AddLoggingData(text, type);
}

TqorLogging::TqorLogging(const QString& logPath, const QString& fileNameBegin)
{
    const QString base = QDir::fromNativeSeparators(logPath);
    const QString prefix = (base.endsWith('/') ? base : base + '/') + fileNameBegin;
    m_filePathState = prefix + "_state.log";
    m_filePathError = prefix + "_error.log";
    m_filePathSql = prefix + "_debug.log";
    // The result is not looked at: a folder that cannot be created shows up later as a failed open
    // in WriteLine.
    EnsureDirectory(base, 1);
}

TqorLogging::~TqorLogging()
{
    // The worker is joined first, so nothing else takes from the queue while it is cleared. Lines
    // still queued are dropped, not written.
    StopThread();
    std::lock_guard lock(m_criticalSection);
    m_logDataQueue.clear();
}

void TqorLogging::Start()
{
    // A second call does nothing, and neither does a call after StopThread, because m_terminated
    // is not reset.
    if (!m_thread.joinable() && !m_terminated.load())
        m_thread = std::thread([this] { Execute(); });
}

namespace {

bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\v': case u'\f': case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString TqorLogging::OneLine(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && !IsLineBreak(text.at(i)))
        ++i;
    if (i == text.size())
        return text;
    // Server error texts come with LF inside and at the end: a record that
    // spread over lines would leave lines without a time stamp.
    QString out = text.left(i);
    // A break is only remembered and written before the next ordinary character. "a\r\nb\n" gives
    // "a", one pending break for CR and LF together, then " | b"; the last LF stays pending and
    // vanishes.
    bool pendingBreak = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsLineBreak(c)) {
            pendingBreak = !out.isEmpty();
            continue;
        }
        if (pendingBreak) {
            out += QLatin1String(" | ");
            pendingBreak = false;
        }
        out += c;
    }
    return out;
}

QString TqorLogging::FormatLine(const QString& text)
{
    // Both values go into one arg call, so a "%1" inside the logged text is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss,zzz")), OneLine(text));
}

int TqorLogging::AddLoggingData(const QString& loggingString, TqorLoggingType loggingType)
{
    // Formatted before the lock is taken: the stamp is the time of the call, and the lock covers
    // only the push.
    auto item = std::make_unique<TqorLoggingData>(FormatLine(loggingString), loggingType);
    {
        std::lock_guard lock(m_criticalSection);
        m_logDataQueue.push_back(std::move(item));
        m_eventSet = true;
    }
    m_waitEvent.notify_one();
    return 0;
}

void TqorLogging::StopThread()
{
    {
        // Set under the mutex, so the worker cannot miss it between testing m_eventSet and falling
        // asleep.
        std::lock_guard lock(m_criticalSection);
        m_terminated.store(true);
        m_eventSet = true;
    }
    m_waitEvent.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TqorLogging::Execute()
{
    while (!m_terminated.load()) {
        // In states other than 1 and 2 lines only gather in memory.
        const int state = m_runningState.load();
        if (state == 1 || state == 2)
            WriteQueuedData();
        if (m_terminated.load())
            break;
        std::unique_lock lock(m_criticalSection);
        // m_eventSet catches a line queued while the worker was writing. The 5 s limit lets it
        // retry a failed line or notice a new running state without a call.
        m_waitEvent.wait_for(lock, std::chrono::milliseconds(5000), [this] { return m_eventSet; });
        m_eventSet = false;
    }
}

void TqorLogging::WriteQueuedData()
{
    while (!m_terminated.load()) {
        std::unique_ptr<TqorLoggingData> item;
        {
            // Held only to take one line, so callers can queue during the disk write.
            std::lock_guard lock(m_criticalSection);
            if (m_logDataQueue.empty())
                return;
            item = std::move(m_logDataQueue.front());
            m_logDataQueue.pop_front();
        }
        const QString* path = nullptr;
        switch (item->p_loggingType()) {
        case ltState: path = &m_filePathState; break;
        case ltError: path = &m_filePathError; break;
        case ltDebug: path = &m_filePathSql; break;
        default: break;  // journal lines are never written to a file
        }
        if (!path)
            continue;
        if (!WriteLine(*path, item->p_loggingString())) {
            // Keep the line and retry on the next wake-up: a full or
            // unmounted disk must not silence the log for good.
            std::lock_guard lock(m_criticalSection);
            // Back to the front, ahead of newer lines, to keep the order.
            m_logDataQueue.push_front(std::move(item));
            return;
        }
    }
}

bool TqorLogging::WriteLine(const QString& path, const QString& text)
{
    CheckFileSize(path);
    QFile f(path);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray bytes = text.toUtf8() + "\r\n";
        ok = f.write(bytes) == bytes.size();
        f.close();
        // Tested after close, since buffered bytes may reach the disk only then.
        ok = ok && f.error() == QFileDevice::NoError;
    }
    if (!ok) {
        // exchange gives the former state, so a run of failures is reported once.
        if (!m_writeFailed.exchange(true))
            std::fprintf(stderr, "tavrin: cannot write log file %s: %s\n",
                         qPrintable(path), qPrintable(f.errorString()));
    } else {
        m_writeFailed.store(false);
    }
    return ok;
}

void TqorLogging::CheckFileSize(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() || info.size() <= kRotateSize)
        return;
    const QString ext = '.' + info.suffix();
    auto rotated = [&](const char* n) {
        QString p = path;
        if (info.suffix().isEmpty())
            return p + QString::fromLatin1(n);  // no extension to replace
        return p.replace(ext, QString::fromLatin1(n), Qt::CaseInsensitive);
    };
    const QString r1 = rotated(".001"), r2 = rotated(".002"), r3 = rotated(".003");
    // QFile::rename refuses an existing target, so the chain is moved from the oldest file on,
    // each step freeing the name the next one needs.
    QFile::remove(r3);
    QFile::rename(r2, r3);
    QFile::rename(r1, r2);
    QFile::rename(path, r1);
}

int EnsureDirectory(const QString& path, int create)
{
    if (QFileInfo(path).isDir())
        return 1;
    if (create == 1)
        return ForceDirectoryTree(path);
    return -1;
}

// Walks down from the root and creates what is missing: "/a/b/c" with only "/a" present gives 2, a
// complete path 0. Folders made before a failure stay.
int ForceDirectoryTree(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QStringList parts = clean.split('/');
    QString cur = clean.startsWith('/') ? QStringLiteral("/") : QString();
    int created = 0;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        cur = cur.isEmpty() || cur.endsWith('/') ? cur + part : cur + '/' + part;
        if (QFileInfo(cur).isDir())
            continue;
        if (!QDir().mkdir(cur))
            return -1;
        ++created;
    }
    return created;
}
