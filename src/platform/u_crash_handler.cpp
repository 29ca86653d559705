/*
 * Turns a fatal signal or std::terminate into a timestamped report with a backtrace, written to
 * stderr and, once a path is set, to the log file. OnSignal and OnTerminate share one flag, so a
 * process writes at most one report. Both then restore the default action and end the process by
 * signal or abort.
 */
#include "platform/u_crash_handler.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Written before a crash, read inside the signal handler: a fixed buffer,
// no allocation at crash time.
char g_logPath[4096];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_inHandler{false};

// write() may accept only part of the buffer, so the rest is sent again; an error or a zero result
// drops the remainder.
void WriteAll(int fd, const char* s, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void WriteStr(int fd, const char* s)
{
    WriteAll(fd, s, strlen(s));
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (neplatný přístup do paměti)";
    case SIGBUS: return "SIGBUS (chyba sběrnice)";
    case SIGILL: return "SIGILL (neplatná instrukce)";
    case SIGFPE: return "SIGFPE (chyba aritmetiky)";
    case SIGABRT: return "SIGABRT (přerušení programu)";
    default: return "signál";
    }
}

// Same prefix as the log lines: "dd.mm.yyyy hh:nn:ss,zzz: ".
void WriteStamp(int fd)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    char buf[64];
    // tm counts months from 0 and years from 1900; 45678901 ns prints as "045" milliseconds.
    snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d,%03ld: ", t.tm_mday, t.tm_mon + 1,
             t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, ts.tv_nsec / 1000000);
    WriteStr(fd, buf);
}

void Report(const char* what)
{
    // The second slot stays -1 when no path is set or open fails, and the loop then skips it.
    int fds[2] = {STDERR_FILENO, -1};
    if (g_logPath[0])
        fds[1] = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The stack is captured once, so both outputs show the same frames.
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int fd : fds) {
        if (fd < 0)
            continue;
        WriteStamp(fd);
        WriteStr(fd, "Pád programu: ");
        WriteStr(fd, what);
        WriteStr(fd, "\r\n");
        backtrace_symbols_fd(frames, n, fd);
    }
    if (fds[1] >= 0)
        close(fds[1]);
}

void OnSignal(int sig)
{
    if (!g_inHandler.exchange(true)) {
        char what[128];
        snprintf(what, sizeof what, "%s, signál %d", SignalName(sig), sig);
        Report(what);
    }
    // The signal is blocked while its handler runs, so the raised one is delivered on return and
    // ends the process with the original signal as cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnTerminate()
{
    if (!g_inHandler.exchange(true)) {
        char what[512] = "neošetřená výjimka";
        // Rethrowing is the way to reach the type and message; an exception not derived from
        // std::exception keeps the general text.
        if (std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                snprintf(what, sizeof what, "neošetřená výjimka %s: %s",
                         abi::__cxa_current_exception_type()->name(), ex.what());
            } catch (...) {
            }
        }
        Report(what);
    }
    // Without this, abort() would enter OnSignal first.
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

void InstallCrashHandler()
{
    if (g_installed.exchange(true))
        return;
    // backtrace() loads libgcc lazily; do it now, not inside the handler.
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
}

void SetCrashLogPath(const QString& path)
{
    const QByteArray p = path.toLocal8Bit();
    // A path over 4095 bytes is cut, which leaves room for the terminator.
    const size_t n = std::min(static_cast<size_t>(p.size()), sizeof g_logPath - 1);
    memcpy(g_logPath, p.constData(), n);
    g_logPath[n] = '\0';
}
