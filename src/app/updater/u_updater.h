#pragma once
// The updater: replaces the program's executable with a downloaded and
// already verified new one once the program has ended, and starts the
// program again.
//
// Its one argument: "U*<program>*<backup .ex_>*<download .ex1>[*<pid>]";
// the program passes its process id last so that the updater can wait for it.

#include <functional>
#include <optional>
#include <string>

struct TUpdaterArgs {
    std::string Program;
    std::string Backup;
    std::string Download;
    long Pid = 0;  // 0: nothing to wait for
};

// Empty (and *why) when the argument is not a valid hand-over: every path
// absolute, the backup and the download beside the program with the
// extensions ".ex_" and ".ex1".
std::optional<TUpdaterArgs> ParseUpdaterCommandLine(const std::string& arg, std::string* why = nullptr);

enum TUpdaterResult : int {
    urReplaced = 0,
    urBadArguments = 1,
    urStillRunning = 2,  // the program did not end in time; nothing changed
    urBackupFailed = 3,  // the old program could not be moved aside; nothing changed
    urMoveFailed = 4,    // the new program could not be moved in; the old one is back
    urRestoreFailed = 5, // ... and the old one could not be put back (left as the backup)
};

struct TUpdaterOps {
    // Both return true on success; replaceable so tests can make a step fail.
    std::function<bool(const std::string& from, const std::string& to)> Rename;
    std::function<bool(long pid, int timeoutMs)> WaitForExit;
    std::function<void(const std::string&)> Log;
    int WaitTimeoutMs = 120000;

    static TUpdaterOps Default();
};

// Waits, keeps the old program as the backup, moves the download into its
// place with the old program's permissions (at least executable by its
// owner). Starting the program again is the caller's part.
TUpdaterResult RunUpdate(const TUpdaterArgs& args, const TUpdaterOps& ops);

// Whether a process with this id still runs (a zombie counts as ended).
bool ProcessRunning(long pid);
