#pragma once
// Asynchronous line logger: callers queue a line, the logger's own thread
// appends it to one file per level, so no caller ever waits for the disk.
// Files are UTF-8 text with CR LF line ends.

#include "core/base/u_global_constant.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TqorLoggingData {
public:
    TqorLoggingData(QString line, TqorLoggingType type)
        : m_loggingString(std::move(line)), m_loggingType(type) {}
    const QString& p_loggingString() const { return m_loggingString; }
    TqorLoggingType p_loggingType() const { return m_loggingType; }

private:
    QString m_loggingString;
    TqorLoggingType m_loggingType;
};

class TqorLogging {
public:
    // Files: <logPath>/<fileNameBegin>_state.log, _error.log, _debug.log.
    // The thread is created suspended; call Start().
    TqorLogging(const QString& logPath, const QString& fileNameBegin);
    ~TqorLogging();
    TqorLogging(const TqorLogging&) = delete;
    TqorLogging& operator=(const TqorLogging&) = delete;

    void Start();
    void set_p_runningState(int state) { m_runningState.store(state); }

    // Safe from any thread; never touches the disk. Returns 0.
    int AddLoggingData(const QString& loggingString, TqorLoggingType loggingType);

    void StopThread();
    // True from a failed write until the next successful one.
    bool WriteFailing() const { return m_writeFailed.load(); }

    const QString& filePathState() const { return m_filePathState; }
    const QString& filePathError() const { return m_filePathError; }
    const QString& filePathSql() const { return m_filePathSql; }

    // Formats "dd.mm.yyyy hh:nn:ss,zzz: text" with the current local time;
    // the text is made one line first (OneLine).
    static QString FormatLine(const QString& text);
    // The text as one line: each run of line breaks (LF, CR LF, CR, and the
    // other Unicode line ends) inside it becomes " | "; breaks at its start
    // and end are dropped.
    static QString OneLine(const QString& text);

    static constexpr qint64 kRotateSize = 2000000;

    // Moves path to .001 (.001 to .002, .002 to .003, dropping .003) when it
    // is larger than kRotateSize.
    static void CheckFileSize(const QString& path);

private:
    void Execute();
    void WriteQueuedData();
    bool WriteLine(const QString& path, const QString& text);

    QString m_filePathState;
    QString m_filePathError;
    QString m_filePathSql;
    std::mutex m_criticalSection;  // guards m_logDataQueue
    std::condition_variable m_waitEvent;
    bool m_eventSet = false;        // under m_criticalSection
    std::deque<std::unique_ptr<TqorLoggingData>> m_logDataQueue;
    std::atomic<int> m_runningState{1};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_writeFailed{false};  // reported once, cleared when a write succeeds
    std::thread m_thread;
};

// The application's logger: null before the application object creates it
// and after it frees it.
extern std::atomic<TqorLogging*> ApplicationLog;

// Queues a line on ApplicationLog when it exists; a no-op otherwise.
void AppLog(const QString& text, TqorLoggingType type = ltState);

// 1 when the folder exists; otherwise ForceDirectoryTree when create == 1,
// otherwise -1.
int EnsureDirectory(const QString& path, int create);
// Creates the folder and every missing parent; the number of folders
// created, or -1 when a level cannot be created.
int ForceDirectoryTree(const QString& path);
