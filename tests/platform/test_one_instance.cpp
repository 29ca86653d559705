/*
 * Runs a small probe program as real child processes to check that one executable path admits one
 * running instance, and that a crash leaves a trace in a log. The probe reports its state in words
 * on standard output, which WaitForOutput collects, and ends when Quit writes to its input. Copies
 * in separate temporary folders stand for separate programs.
 */
#include "platform/u_one_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

// Copies the probe into folder, so each folder is its own executable path.
QString CopyProbe(const QString& folder)
{
    QDir().mkpath(folder);
    const QString target = folder + "/instance_probe";
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(INSTANCE_PROBE_PATH), target));
    return target;
}

// Polls a process's output (generously) until it shows `text`.
bool WaitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen)
{
    // Up to 300 waits of 100 ms, about 30 s. Output is added to seen, so a word split between two
    // reads is still found and a later call can go on with the same buffer.
    for (int i = 0; i < 300; ++i) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
        if (seen.contains(text))
            return true;
        // A process that has ended with nothing left to read will print no more, so waiting on is
        // pointless.
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable())
            return seen.contains(text);
    }
    return false;
}

// The caller owns the process; destroying a QProcess that still runs kills it, so a failed test
// leaves no probe behind.
std::unique_ptr<QProcess> Start(const QString& exe)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(exe);
    p->setArguments({"run"});
    p->start();
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
}

// ASSERT needs a function returning void, and its failure leaves only Quit, not the test.
void Quit(QProcess& p)
{
    p.write("quit\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace

TEST(OneInstance, SecondStartEndsAndRaisesTheFirstOtherFolderRuns)
{
    QTemporaryDir tmp;
    const QString a = CopyProbe(tmp.path() + "/a");
    const QString b = CopyProbe(tmp.path() + "/b");
    // Later counts for this path are compared with this one rather than with fixed numbers.
    const int before = OneInstanceCount(a);

    auto first = Start(a);
    QByteArray firstOut;
    ASSERT_TRUE(WaitForOutput(*first, "ADMITTED", firstOut)) << firstOut.toStdString();
    EXPECT_EQ(OneInstanceCount(a), before + 1);

    // The same path again: refused at once, and the first comes forward.
    auto second = Start(a);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 3);
    EXPECT_TRUE(second->readAllStandardOutput().contains("REFUSED"));
    // firstOut already holds ADMITTED; this waits for the first process to report the second
    // start.
    EXPECT_TRUE(WaitForOutput(*first, "RESTORED", firstOut)) << firstOut.toStdString();
    EXPECT_EQ(OneInstanceCount(a), before + 1);

    // A copy in another folder is another program.
    auto other = Start(b);
    QByteArray otherOut;
    EXPECT_TRUE(WaitForOutput(*other, "ADMITTED", otherOut)) << otherOut.toStdString();
    EXPECT_EQ(OneInstanceCount(b), 1);

    Quit(*first);
    Quit(*other);
    EXPECT_EQ(OneInstanceCount(a), before);
    EXPECT_EQ(OneInstanceCount(b), 0);
}

TEST(OneInstance, KilledInstanceDoesNotBlockTheNextStart)
{
    QTemporaryDir tmp;
    const QString a = CopyProbe(tmp.path() + "/k");

    auto first = Start(a);
    QByteArray out;
    ASSERT_TRUE(WaitForOutput(*first, "ADMITTED", out)) << out.toStdString();
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    // Waits until the killed process is really gone, so the next start does not race with its end.
    ASSERT_TRUE(first->waitForFinished(20000));

    auto next = Start(a);
    QByteArray nextOut;
    EXPECT_TRUE(WaitForOutput(*next, "ADMITTED", nextOut)) << nextOut.toStdString();
    EXPECT_EQ(OneInstanceCount(a), 1);
    Quit(*next);
    EXPECT_EQ(OneInstanceCount(a), 0);
}

TEST(CrashHandler, WritesSignalAndBacktraceIntoTheErrorLog)
{
    QTemporaryDir tmp;
    const QString log = tmp.path() + "/tavrin_error.log";
    QProcess p;
    p.start(QStringLiteral(INSTANCE_PROBE_PATH), {"crash", log});
    ASSERT_TRUE(p.waitForFinished(20000));
    // The handler must still let the process die of the signal; a normal exit after logging would
    // fail here.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("SIGSEGV")) << text.toStdString();
    EXPECT_TRUE(text.contains("instance_probe")) << text.toStdString();  // a frame of the backtrace
    EXPECT_GE(text.count('\n'), 3) << text.toStdString();
}
