/*
 * Swaps a program's executable for a downloaded one by renaming files. The single command-line
 * argument is parsed into paths and an optional process id, and RunUpdate then waits for that
 * process to end, moves the program to the backup name and moves the download into its place. If
 * the second move fails, the backup is moved back. Renaming, waiting and logging go through
 * TUpdaterOps, whose Default supplies the real rename and wait.
 */
#include "app/updater/u_updater.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap around for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<TUpdaterArgs> Fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

}  // namespace

std::optional<TUpdaterArgs> ParseUpdaterCommandLine(const std::string& arg, std::string* why)
{
    std::vector<std::string> parts;
    std::stringstream ss(arg);
    std::string item;
    while (std::getline(ss, item, '*'))
        parts.push_back(item);
    if (parts.size() < 4 || parts.size() > 5 || parts[0] != "U")
        return Fail(why, "expected U*<program>*<backup>*<download>[*<pid>]");
    TUpdaterArgs a;
    a.Program = parts[1];
    a.Backup = parts[2];
    a.Download = parts[3];
    if (parts.size() == 5) {
        try {
            size_t used = 0;
            a.Pid = std::stol(parts[4], &used);
            // stol stops at the first non-digit: "12x" sets used to 2 against a size of 3 and is
            // refused. Empty or overflowing numbers throw and end in the catch.
            if (used != parts[4].size() || a.Pid < 0)
                return Fail(why, "invalid process id");
        } catch (...) {
            return Fail(why, "invalid process id");
        }
    }
    const fs::path program(a.Program), backup(a.Backup), download(a.Download);
    if (!program.is_absolute() || !backup.is_absolute() || !download.is_absolute())
        return Fail(why, "paths must be absolute");
    // The comparison is textual, so two spellings of one folder do not match. A shared folder lets
    // the later renames work as plain moves within it.
    if (backup.parent_path() != program.parent_path() || download.parent_path() != program.parent_path())
        return Fail(why, "backup and download must lie beside the program");
    if (!EndsWith(a.Backup, ".ex_") || !EndsWith(a.Download, ".ex1"))
        return Fail(why, "backup must end with .ex_ and download with .ex1");
    if (a.Program == a.Backup || a.Program == a.Download)
        return Fail(why, "program, backup and download must differ");
    return a;
}

bool ProcessRunning(long pid)
{
    if (pid <= 0)
        return false;
    // Only ESRCH proves the process is gone; a refusal such as EPERM means it exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // An ended child that nobody has reaped yet still answers kill().
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (stat && std::getline(stat, line)) {
        // The state letter follows the parenthesised command name, as in "812 (tavrin) Z". The
        // name may itself contain ")", hence the search from the end.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() &&
            (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return false;
    }
    return true;
}

TUpdaterOps TUpdaterOps::Default()
{
    TUpdaterOps ops;
    ops.Rename = [](const std::string& from, const std::string& to) {
        std::error_code ec;
        fs::rename(from, to, ec);
        return !ec;
    };
    ops.WaitForExit = [](long pid, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ProcessRunning(pid)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    };
    // A do-nothing logger lets RunUpdate log without testing for one.
    ops.Log = [](const std::string&) {};
    return ops;
}

TUpdaterResult RunUpdate(const TUpdaterArgs& args, const TUpdaterOps& ops)
{
    std::error_code ec;
    // Checked before waiting or moving, so a missing download leaves the installed program
    // untouched.
    if (!fs::is_regular_file(args.Download, ec)) {
        ops.Log("downloaded program " + args.Download + " not found");
        return urBadArguments;
    }
    if (args.Pid > 0)
        ops.Log("waiting for program (pid " + std::to_string(args.Pid) + ") to end");
    if (args.Pid > 0 && !ops.WaitForExit(args.Pid, ops.WaitTimeoutMs)) {
        ops.Log("program (pid " + std::to_string(args.Pid) + ") did not end; nothing changed");
        return urStillRunning;
    }
    const bool hadProgram = fs::exists(args.Program, ec);
    // Mode 0755, used when there is no earlier program to copy permissions from.
    fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    if (hadProgram) {
        perms = fs::status(args.Program, ec).permissions();
        fs::remove(args.Backup, ec);
        if (!ops.Rename(args.Program, args.Backup)) {
            ops.Log("cannot move " + args.Program + " to " + args.Backup + "; nothing changed");
            return urBackupFailed;
        }
    }
    if (!ops.Rename(args.Download, args.Program)) {
        ops.Log("cannot move " + args.Download + " to " + args.Program);
        // Without an earlier program there is nothing to move back, and the result is
        // urMoveFailed.
        if (hadProgram && !ops.Rename(args.Backup, args.Program)) {
            ops.Log("cannot restore " + args.Program + " from " + args.Backup);
            return urRestoreFailed;
        }
        ops.Log("old program restored");
        return urMoveFailed;
    }
    // The download takes over the old file's mode plus owner execute, so 0644 becomes 0744.
    fs::permissions(args.Program, perms | fs::perms::owner_exec, fs::perm_options::replace, ec);
    ops.Log("program replaced; previous version kept as " + args.Backup);
    return urReplaced;
}
