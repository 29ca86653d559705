// The request queue between dialogs and a reader: what a dialog gets back
// in every situation, without a reader thread taking requests meanwhile.
#include "reader_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

// Exercises the request queue of a reader that is never started, so the test plays both sides in a
// fixed order. As the dialog it calls AddRequest, WaitForRequest and GetResponse; as the reader it
// calls GetRequest and FinishRequest. One test holds the queue lock from a second thread to see
// what callers get meanwhile. The last test checks only how log file names are built.
struct QueueFixture {
    // Declared before the reader, so it is destroyed after it and the storage folder outlives its
    // user.
    QTemporaryDir dir;
    std::unique_ptr<TTestReader> reader;
    QueueFixture()
    {
        TqorReaderOptions o;
        o.StorageFolder = dir.path();
        reader = std::make_unique<TTestReader>(nullptr, nullptr, o);  // not started
    }
    // Returns the request id, or a negative number on refusal. A request that AddRequest leaves in
    // r is freed on return.
    std::int32_t Add(RRequestType t, bool notExists)
    {
        auto r = std::make_unique<TDLRCommInterface>(t);
        return reader->AddRequest(r, notExists);
    }
};

}  // namespace

TEST(ReaderQueue, NotExistsRefusesOnlyAWaitingRequestOfTheSameKind)
{
    struct Case {
        const char* name;
        bool takeFirst;        // the reader has taken the first request (msProcessed)
        RRequestType second;
        bool notExists;
        bool queued;
    } cases[] = {
        {"same kind waiting", false, rtReadVersion, true, false},
        {"same kind being processed", true, rtReadVersion, true, true},
        {"other kind waiting", false, rtGetTimeData, true, true},
        {"same kind, dialog passes false", false, rtReadVersion, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueFixture f;
        ASSERT_GE(f.Add(rtReadVersion, false), 0);
        // Taking the request changes its status but does not remove it, which is why the count
        // below is still 2 in that case.
        if (c.takeFirst)
            ASSERT_NE(f.reader->GetRequest(), nullptr);
        auto second = std::make_unique<TDLRCommInterface>(c.second);
        const std::int32_t id = f.reader->AddRequest(second, c.notExists);
        EXPECT_EQ(id >= 0, c.queued);
        // The pointer is emptied on refusal as a duplicate too, unlike refusal for a busy lock,
        // where the caller keeps it.
        EXPECT_EQ(second, nullptr) << "queued or freed, never left half-owned";
        EXPECT_EQ(f.reader->GetCommCount(), c.queued ? 2 : 1);
    }
}

TEST(ReaderQueue, IdsWrapToZeroAfterTheLimit)
{
    QueueFixture f;
    // The next id is the last one plus one: the limit itself, then 0, then 1. Since 0 is a valid
    // id, success has to be tested as >= 0.
    f.reader->SetLastRequestId(Tqor_dlr_base::kMaxRequestId - 1);
    EXPECT_EQ(f.Add(rtCheckComm, false), Tqor_dlr_base::kMaxRequestId);
    EXPECT_EQ(f.Add(rtCheckComm, false), 0);
    EXPECT_EQ(f.Add(rtCheckComm, false), 1);
}

TEST(ReaderQueue, ABusyLockNeverBlocksTheDialog)
{
    QueueFixture f;
    const std::int32_t id = f.Add(rtReadVersion, false);
    ASSERT_GE(id, 0);
    ASSERT_NE(f.reader->GetRequest(), nullptr);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The lock must be held by another thread, because a thread must not lock a std::mutex it
    // already owns. Until the join only EXPECT is used: a failing ASSERT would return and destroy
    // a joinable thread, which terminates the program.
    std::thread holder([&] {
        std::lock_guard<std::mutex> queue(f.reader->QueueLockForTests());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers a notification sent before this wait began.
        cv.wait(l, [&] { return held; });
    }
    auto r = std::make_unique<TDLRCommInterface>(rtCheckComm);
    EXPECT_EQ(f.reader->AddRequest(r, false), -1);
    EXPECT_NE(r, nullptr) << "a request refused for a busy lock stays the caller's";
    EXPECT_EQ(f.reader->GetRequest(), nullptr);
    EXPECT_FALSE(f.reader->WaitForRequest(id));
    EXPECT_EQ(f.reader->GetResponse(id), nullptr);
    // -1 means the count could not be read, as opposed to 0 for an empty queue.
    EXPECT_EQ(f.reader->GetCommCount(), -1);
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    // After the join the queue lock is free again. The count of 1 is the first request; the
    // refused one never got in.
    holder.join();
    EXPECT_EQ(f.reader->GetCommCount(), 1);
}

TEST(ReaderQueue, UnknownAndUnfinishedRequestsStayWhereTheyAre)
{
    QueueFixture f;
    const std::int32_t id = f.Add(rtReadVersion, false);
    // A borrowed pointer: the request stays in the queue, as the count of 1 below shows.
    TDLRCommInterface* taken = f.reader->GetRequest();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->FCommStatus, msProcessed);

    EXPECT_FALSE(f.reader->WaitForRequest(id + 1000));
    EXPECT_EQ(f.reader->GetResponse(id + 1000), nullptr);
    EXPECT_FALSE(f.reader->WaitForRequest(id));
    EXPECT_EQ(f.reader->GetResponse(id), nullptr);
    EXPECT_EQ(f.reader->GetFirstResponse(), nullptr);
    EXPECT_EQ(f.reader->GetCommCount(), 1);

    // A timeout finishes a request like any other result, so the dialog can collect it.
    f.reader->FinishRequest(taken, msTimeOut);
    EXPECT_TRUE(f.reader->WaitForRequest(id));
    auto back = f.reader->GetResponse(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FCommStatus, msTimeOut);
    // Collecting the response removed the request.
    EXPECT_EQ(f.reader->GetCommCount(), 0);
}

TEST(ReaderQueue, LogFileNameKeepsOnlySafeCharacters)
{
    // Letters, digits, dots, hyphens and underscores stay; slashes, spaces and semicolons are
    // dropped without a replacement. An empty address leaves just the suffix with the id.
    const struct {
        const char* ip;
        const char* name;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20_ID_7"},
        {"../../etc/passwd", "....etcpasswd_ID_7"},
        {"host name;rm -rf", "hostnamerm-rf_ID_7"},
        {"logger-1.example_cz", "logger-1.example_cz_ID_7"},
        {"", "_ID_7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tqor_dlr_base::LogFileName(QString::fromUtf8(c.ip), 7), QString::fromUtf8(c.name)) << c.ip;
}
