// The updater's steps, with single steps made to fail.

#include "app/updater/u_updater.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The hand-over is one string of parts split by stars: the letter U, then the program, backup and
// download paths, then an optional process id. Without that id the parsed Pid is 0.
TEST(Updater, ParsesTheHandOver)
{
    struct Case {
        std::string arg;
        bool valid;
        long pid;
    };
    // Each refused row breaks one rule: a wrong first letter, paths that are not absolute, a
    // backup or a download in another directory, a backup name without .ex_, a process id with
    // letters behind it, and a missing third path.
    const Case cases[] = {
        {"U*/opt/t/tavrin*/opt/t/tavrin.ex_*/opt/t/tavrin.ex1", true, 0},
        {"U*/opt/t/tavrin*/opt/t/tavrin.ex_*/opt/t/tavrin.ex1*4242", true, 4242},
        {"X*/opt/t/tavrin*/opt/t/tavrin.ex_*/opt/t/tavrin.ex1", false, 0},
        {"U*tavrin*tavrin.ex_*tavrin.ex1", false, 0},
        {"U*/opt/t/tavrin*/tmp/tavrin.ex_*/opt/t/tavrin.ex1", false, 0},
        {"U*/opt/t/tavrin*/opt/t/tavrin.ex_*/etc/passwd", false, 0},
        {"U*/opt/t/tavrin*/opt/t/tavrin.bak*/opt/t/tavrin.ex1", false, 0},
        {"U*/opt/t/tavrin*/opt/t/tavrin.ex_*/opt/t/tavrin.ex1*12x", false, 0},
        {"U*/opt/t/tavrin*/opt/t/tavrin.ex_", false, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto a = ParseUpdaterCommandLine(c.arg, &why);
        EXPECT_EQ(a.has_value(), c.valid) << c.arg;
        if (a)
            EXPECT_EQ(a->Pid, c.pid) << c.arg;
        else
            EXPECT_FALSE(why.empty()) << c.arg;
    }
}

class UpdaterSteps : public ::testing::Test {
protected:
    // The three contents differ, so a test can tell by content which file ended up under which
    // name. Only the program gets the executable bit.
    void SetUp() override
    {
        m_args.Program = m_dir.filePath("tavrin").toStdString();
        m_args.Backup = m_dir.filePath("tavrin.ex_").toStdString();
        m_args.Download = m_dir.filePath("tavrin.ex1").toStdString();
        Write(m_args.Program, "old", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Write(m_args.Backup, "older", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Write(m_args.Download, "new", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_ops = TUpdaterOps::Default();
    }
    static void Write(const std::string& path, const QByteArray& data, QFileDevice::Permissions perms)
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        f.setPermissions(perms);
    }
    // An absent file reads as "<missing>", which keeps it apart from an empty one.
    static QByteArray Read(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir m_dir;
    TUpdaterArgs m_args;
    TUpdaterOps m_ops;
};

TEST_F(UpdaterSteps, ReplacesAndKeepsTheExecutableBit)
{
    EXPECT_EQ(RunUpdate(m_args, m_ops), urReplaced);
    EXPECT_EQ(Read(m_args.Program), "new");
    EXPECT_EQ(Read(m_args.Backup), "old");
    EXPECT_EQ(Read(m_args.Download), "<missing>");
    // SetUp wrote the download without the executable bit, so finding it here means the update set
    // it.
    EXPECT_TRUE(QFile::permissions(QString::fromStdString(m_args.Program)) & QFileDevice::ExeOwner);
}

TEST_F(UpdaterSteps, AFailedStepLeavesAWorkingProgram)
{
    struct Case {
        const char* name;
        int failingRename;  // 1: program -> backup, 2: download -> program, 3: also the restore
        TUpdaterResult result;
        const char* program;
    };
    const Case cases[] = {
        {"backup fails", 1, urBackupFailed, "old"},
        {"move fails, old restored", 2, urMoveFailed, "old"},
        {"move and restore fail", 23, urRestoreFailed, "<missing>"},
    };
    for (const Case& c : cases) {
        // Runs again for each case, because the previous one has moved the files and replaced the
        // rename step.
        SetUp();
        int n = 0;
        // A copy of the real rename; calling it through m_ops would end in the replacement itself.
        const auto rename = TUpdaterOps::Default().Rename;
        m_ops.Rename = [&](const std::string& from, const std::string& to) {
            ++n;
            // 23 stands for calls 2 and 3: the backup succeeds, then both the move and the restore
            // fail, so the old program is left only under its backup name. With plain 2 the third
            // call restores it.
            const bool fail = c.failingRename == n || (c.failingRename == 23 && n >= 2);
            return fail ? false : rename(from, to);
        };
        EXPECT_EQ(RunUpdate(m_args, m_ops), c.result) << c.name;
        EXPECT_EQ(Read(m_args.Program), c.program) << c.name;
        EXPECT_EQ(Read(m_args.Download), "new") << c.name;
    }
}

TEST_F(UpdaterSteps, GivesUpWhenTheProgramDoesNotEnd)
{
    m_args.Pid = 12345;
    // Answers "not ended" at once, so the test neither waits nor depends on whether process 12345
    // exists.
    m_ops.WaitForExit = [](long, int) { return false; };
    EXPECT_EQ(RunUpdate(m_args, m_ops), urStillRunning);
    EXPECT_EQ(Read(m_args.Program), "old");
    EXPECT_EQ(Read(m_args.Download), "new");
    // The test's own process is one that surely runs.
    EXPECT_TRUE(ProcessRunning(static_cast<long>(::getpid())));
    EXPECT_FALSE(ProcessRunning(0));
}

}  // namespace
