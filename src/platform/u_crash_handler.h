#pragma once
// Crash handler: on a fatal signal (or std::terminate) it appends the signal
// and a backtrace to the error log, then lets the process die as it would
// have without the handler.

#include <QString>

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and
// std::terminate. Safe to call more than once.
void InstallCrashHandler();

// The file the report is appended to (the application's error log). Until it
// is set the report goes to stderr only.
void SetCrashLogPath(const QString& path);
