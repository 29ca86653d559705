/*
 * Checks a logger that takes lines from callers and writes them on its own thread, one file per
 * level. Because the writing is asynchronous, tests poll the files with a time limit before they
 * compare anything. They cover the choice of file, order per thread, rotation by size, recovery
 * after a failed write and the rule that one call makes one line. The folder helpers that come
 * with the logger are tested as well.
 */
#include "core/base/u_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A file that cannot be opened gives an empty list, so callers can poll before the logger has
// created it. Empty parts are dropped, which also removes the one after the last line end.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// The logger writes asynchronously: wait (generously) until n lines are there.
QStringList WaitForLines(const QString& path, int n)
{
    // Tries up to 1000 times with 10 ms between, about ten seconds. On a timeout it returns what
    // is there, so callers must check the size before they index.
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines = ReadLines(path);
        if (lines.size() >= n)
            break;
        QThread::msleep(10);
    }
    return lines;
}

}  // namespace

TEST(Logging, LinesGoToTheFileOfTheirLevelWithTimeStamp)
{
    QTemporaryDir dir;
    // Neither folder exists yet, so the logger has to create both levels.
    TqorLogging log(dir.path() + "/sub/deeper", "app");
    log.Start();
    log.AddLoggingData("first state", ltState);
    log.AddLoggingData("an error", ltError);
    log.AddLoggingData("journal only", ltJournal);
    log.AddLoggingData(QString::fromUtf8("Příliš žluťoučký"), ltState);
    log.AddLoggingData("sql", ltDebug);

    // Of the five lines only two are for the state file. The debug line goes to the SQL file and
    // the journal line to none of the three.
    const QStringList state = WaitForLines(log.filePathState(), 2);
    ASSERT_EQ(state.size(), 2);
    const QRegularExpression stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d,\d{3}: )");
    EXPECT_TRUE(stamp.match(state[0]).hasMatch()) << state[0].toStdString();
    EXPECT_TRUE(state[0].endsWith(": first state"));
    EXPECT_TRUE(state[1].endsWith(QString::fromUtf8(": Příliš žluťoučký")));
    EXPECT_EQ(WaitForLines(log.filePathError(), 1).size(), 1);
    EXPECT_EQ(WaitForLines(log.filePathSql(), 1).size(), 1);
    // Runs after the waits above, so the lines queued after the journal line have already been
    // written.
    for (const QString& l : state + ReadLines(log.filePathError()) + ReadLines(log.filePathSql()))
        EXPECT_FALSE(l.contains("journal only"));
}

TEST(Logging, LinesFromSeveralThreadsKeepTheirOrderPerThread)
{
    QTemporaryDir dir;
    TqorLogging log(dir.path(), "mt");
    log.Start();
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.AddLoggingData(QStringLiteral("t%1 n%2").arg(t).arg(i), ltState);
        });
    // All 800 lines are queued once the threads have ended. Only the writing may still be going
    // on.
    for (auto& th : threads)
        th.join();
    const QStringList lines = WaitForLines(log.filePathState(), kThreads * kLines);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // Holds the next number expected from each thread. Lines of different threads may mix freely,
    // but "t2 n5" must be the sixth line of thread 2.
    std::vector<int> next(kThreads, 0);
    const QRegularExpression re(R"(: t(\d+) n(\d+)$)");
    for (const QString& l : lines) {
        auto m = re.match(l);
        ASSERT_TRUE(m.hasMatch());
        const int t = m.captured(1).toInt();
        EXPECT_EQ(m.captured(2).toInt(), next[t]++);
    }
}

TEST(Logging, RotationKeepsThreeOldFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/x_state.log";
    const QByteArray big(TqorLogging::kRotateSize + 1, 'a');
    // The first byte marks the generation. Five rotations leave 5, 4 and 3 in the old files, and
    // generations 1 and 2 have dropped out.
    for (char gen = '1'; gen <= '5'; ++gen) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1, gen) + big);
        f.close();
        TqorLogging::CheckFileSize(path);
        EXPECT_FALSE(QFile::exists(path));
    }
    auto first = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.read(1) : QByteArray();
    };
    EXPECT_EQ(first(dir.path() + "/x_state.001"), "5");
    EXPECT_EQ(first(dir.path() + "/x_state.002"), "4");
    EXPECT_EQ(first(dir.path() + "/x_state.003"), "3");

    // A file at the limit is not rotated.
    QFile f(path);
    // Exactly kRotateSize bytes must stay in place, so only a larger file is rotated.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(TqorLogging::kRotateSize, 'b'));
    f.close();
    TqorLogging::CheckFileSize(path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(Logging, LineAfterTheLimitStartsANewFile)
{
    QTemporaryDir dir;
    TqorLogging log(dir.path(), "big");
    {
        // The oversized file is in place before the logger starts, so the first line written has
        // to trigger the rotation.
        QFile f(log.filePathState());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(TqorLogging::kRotateSize + 10, 'o') + "\r\n");
    }
    log.Start();
    log.AddLoggingData("fresh", ltState);
    // Wait for the rotated file first. The old file already holds one line, so waiting for a
    // single line could return that one.
    for (int i = 0; i < 1000 && !QFile::exists(dir.path() + "/big_state.001"); ++i)
        QThread::msleep(10);
    const QStringList lines = WaitForLines(log.filePathState(), 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(": fresh"));
    EXPECT_GT(QFileInfo(dir.path() + "/big_state.001").size(), TqorLogging::kRotateSize);
}

TEST(Logging, WriteFailureDoesNotEndTheLogger)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/logs";
    TqorLogging log(folder, "f");
    log.Start();
    // Make the state log a folder: writing fails until it is removed again.
    ASSERT_TRUE(QDir().mkdir(log.filePathState()));
    log.AddLoggingData("kept while failing", ltState);
    // The line must have failed once before the folder is removed, or the test would only show an
    // ordinary write.
    for (int i = 0; i < 1000 && !log.WriteFailing(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(log.WriteFailing()) << "the write was tried and failed";
    ASSERT_TRUE(QDir().rmdir(log.filePathState()));
    log.AddLoggingData("after recovery", ltState);
    const QStringList lines = WaitForLines(log.filePathState(), 2);
    // The failed line is kept and written before the newer one, so nothing is lost and the order
    // holds.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("kept while failing"));
    EXPECT_TRUE(lines[1].endsWith("after recovery"));
}

TEST(Logging, ForceDirectoryTreeCountsCreatedLevels)
{
    QTemporaryDir dir;
    // The result is the number of levels created: a, b and c.
    EXPECT_EQ(ForceDirectoryTree(dir.path() + "/a/b/c"), 3);
    EXPECT_EQ(EnsureDirectory(dir.path() + "/a/b/c", 0), 1);
    // With 0 a missing folder is only reported as -1. With 1, as in the next line, it is created
    // and the result is 1.
    EXPECT_EQ(EnsureDirectory(dir.path() + "/none", 0), -1);
    EXPECT_EQ(EnsureDirectory(dir.path() + "/a/d", 1), 1);
    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file stands where a folder is needed, so the tree cannot be made.
    EXPECT_EQ(ForceDirectoryTree(dir.path() + "/plain/sub"), -1);
}

TEST(Logging, OneCallWritesOneLineWhateverBreaksTheTextHolds)
{
    struct Case {
        const char* text;
        const char* written;
    };
    // A run of line breaks becomes one " | ", and breaks at either end vanish. Text that is only a
    // break still gives a record, with nothing after the time stamp.
    const Case cases[] = {
        {"plain", "plain"},
        {"ERROR:  relation \"x\" does not exist\nLINE 1: SELECT * FROM x\n",
         "ERROR:  relation \"x\" does not exist | LINE 1: SELECT * FROM x"},
        {"first\r\nsecond", "first | second"},
        {"first\rsecond", "first | second"},
        {"first\n\r\n\nsecond", "first | second"},
        {"\r\nleading and trailing\r\n", "leading and trailing"},
        {"tab\tstays | and bars too", "tab\tstays | and bars too"},
        {"unicode\u2028line end", "unicode | line end"},
        {"\n", ""},
    };
    QTemporaryDir dir;
    TqorLogging log(dir.path(), "lines");
    log.Start();
    for (const Case& c : cases)
        log.AddLoggingData(QString::fromUtf8(c.text), ltError);
    const int n = static_cast<int>(std::size(cases));
    QStringList lines;
    // The file is split here without dropping empty parts, as ReadLines would hide a blank line
    // that broke the rule.
    for (int i = 0; i < 1000 && lines.size() < n; ++i) {
        QThread::msleep(10);
        QFile f(log.filePathError());
        if (f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();  // after the last CR LF
    }
    // Every record is one CR LF line: no bare CR or LF anywhere in the file.
    ASSERT_EQ(lines.size(), n);
    const QRegularExpression stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d,\d{3}: )");
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_FALSE(lines[i].contains(u'\n') || lines[i].contains(u'\r')) << lines[i].toStdString();
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
        // The time stamp takes 25 characters: 10 for the date, a space, 12 for the time with
        // milliseconds, then a colon and a space.
        EXPECT_EQ(lines[i].mid(25), QString::fromUtf8(cases[i].written));
    }
}
