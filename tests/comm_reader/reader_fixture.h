/*
 * Lets a test run code on a reader's own thread under a clock that moves only when told to. A job
 * enters the reader's queue as a request; the thread finds it by request id, runs it and finishes
 * the request, while the test waits and keeps the main event loop turning. The usual order is to
 * take a snapshot with BaseConfig, adjust it, start the reader with it, then set the clock and
 * make readings. Clock and log lines are shared between threads, the first atomic, the second
 * behind a lock.
 */
#pragma once
// A reader over the demo installation for the reader tests: a descendant
// whose Execute serves its queue, running each request's job on the reader
// thread, with the model clock in the test's hand and every log line kept.

#include "comm/qor_dlr_thread.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "fixtures/demo_installation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class TTestReader : public Tqor_dlr_base {
public:
    using Tqor_dlr_base::Tqor_dlr_base;
    // The thread must end here and not in the base class: it runs this class's Execute and uses
    // FJobs, which are gone by then.
    ~TTestReader() override { StopAndWait(); }

    // Queues a job as a request; the reader runs it and ends the request.
    std::int32_t Queue(std::function<void(TTestReader&)> job)
    {
        // Held until the job is entered. The reader may fetch the request at once, but then waits
        // at this lock; otherwise it could look too early and finish the request as msUnknown. The
        // result is -1 if the queue refuses 1000 times.
        std::lock_guard<std::mutex> l(FJobsLock);
        auto r = std::make_unique<TDLRCommInterface>(rtDevelop);
        std::int32_t id = -1;
        for (int i = 0; i < 1000 && id < 0; ++i)
            id = AddRequest(r, false);
        if (id >= 0)
            FJobs[id] = std::move(job);
        return id;
    }

    std::atomic<int> Served{0};

protected:
    void Execute() override
    {
        while (!Terminated()) {
            WaitForWork(200);
            while (TDLRCommInterface* r = GetRequest()) {
                std::function<void(TTestReader&)> job;
                {
                    // The job is moved out and the lock released before it runs, so a job can call
                    // Queue itself without blocking on its own lock.
                    std::lock_guard<std::mutex> l(FJobsLock);
                    auto it = FJobs.find(r->FID);
                    if (it != FJobs.end()) {
                        job = std::move(it->second);
                        FJobs.erase(it);
                    }
                }
                if (job)
                    job(*this);
                ++Served;
                FinishRequest(r, job ? msOK : msUnknown);
            }
        }
    }

private:
    std::mutex FJobsLock;  // guards FJobs
    std::map<std::int32_t, std::function<void(TTestReader&)>> FJobs;
};

// Log lines of a reader, safe to read while it runs.
class TLogLines {
public:
    void Add(const QString& s)
    {
        std::lock_guard<std::mutex> l(FLock);
        FLines << s;
    }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> l(FLock);
        return FLines;
    }
    int Count(const QString& part) const
    {
        int n = 0;
        for (const QString& s : Lines())
            n += s.contains(part) ? 1 : 0;
        return n;
    }
    bool Has(const QString& part) const { return Count(part) > 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> l(FLock);
        FLines.clear();
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

class TqorReaderTest : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("reader"));
        if (!InstallationReady())
            return;
        FClockMs.store(QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch());
        SetModelClock([this] { return QDateTime::fromMSecsSinceEpoch(FClockMs.load()); });
        Object1 = Customer()->GetObjectById(1);
        ASSERT_NE(Object1, nullptr);
        for (int i = 0; i < Customer()->Dataloggers.Count() && !Logger; ++i) {
            TqorDatalogger* d = Customer()->Dataloggers.GetItem(i);
            for (TqorObject* o : d->Objects)
                if (o == Object1)
                    Logger = d;
        }
        ASSERT_NE(Logger, nullptr);
    }

    void TearDown() override
    {
        // The reader goes first, as its thread still uses the clock, the database and Lines. Lines
        // is declared after Reader and so is destroyed before it, which makes the destructor too
        // late for this.
        Reader.reset();
        SetModelClock(nullptr);
        TearDownInstallation();
    }

    // The snapshot of the logger with object 1 first, its first element with
    // alarm limit 8 above, crash limit 15 above and no delays, as tests start.
    std::shared_ptr<RReaderConfig> BaseConfig()
    {
        // A copy, so tests can change limits freely. e.model still points to the model's element,
        // though, so the delays set below change the model itself.
        auto c = std::make_shared<RReaderConfig>(*BuildReaderConfig(Logger));
        c->hap_repeat_interval = 30;
        for (auto& e : c->elements) {
            e.alarm_max = 8;
            e.crash_max = 15;
            // NAN switches a limit off, as no reading compares as above or below it.
            e.alarm_min = e.crash_min = e.hw_min = e.hw_max = NAN;
            e.has_limit = true;
            e.type = 1;
            e.active = 1;
            if (e.model) {
                e.model->SetAlarmDelay(0);
                e.model->SetCrashDelay(0);
            }
        }
        for (auto& o : c->objects) {
            o.save_interval_on = 900;
            o.save_interval_ac = 300;
            o.save_interval_off = 3600;
            o.save_datalogger = QDateTime();
            o.dc_active = false;
        }
        return c;
    }

    void StartReader(std::shared_ptr<RReaderConfig> config)
    {
        TqorReaderOptions opt;
        opt.StorageFolder = FDir.filePath(QStringLiteral("storage"));
        opt.Account = RDatabaseAccount::FromConfigFile(FConfig->FileName());
        // Posted functions run on the main thread, and only while it processes events, which
        // OnReader does as it waits.
        opt.PostToMain = [](std::function<void()> fn) {
            QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
        };
        opt.OnLog = [this](const QString& s, TqorLoggingType) { Lines.Add(s); };
        TDataBaseConnection* db = FDb->GetDDB(Ci());
        ASSERT_NE(db, nullptr);
        Reader = std::make_unique<TTestReader>(Logger, db->FServer, opt);
        Reader->SetConfig(config);
        Reader->Start();
    }

    // Runs a job on the reader thread and waits until it has been served.
    void OnReader(std::function<void(TTestReader&)> job)
    {
        const std::int32_t id = Reader->Queue(std::move(job));
        ASSERT_GE(id, 0);
        QElapsedTimer t;
        t.start();
        while (!Reader->WaitForRequest(id)) {
            ASSERT_LT(t.elapsed(), 60000) << "reader did not serve the request";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        std::unique_ptr<TDLRCommInterface> r;
        // The response may lag a moment behind WaitForRequest, hence the second wait.
        while (!(r = Reader->GetResponse(id)))
            QThread::msleep(1);
        EXPECT_EQ(r->FCommStatus, msOK);
        QCoreApplication::processEvents();
    }

    // One reading of element e at the test clock, then the object update.
    void Pass(int elementId, double value, int reported = 1, int objectId = 1)
    {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(FClockMs.load());
        // The time id is set before the reading is stored, and the object is updated after it. The
        // second value lies 0.5 above the first, so 4.0 goes with 4.5 and the two can be told
        // apart.
        OnReader([=](TTestReader& r) {
            r.SetReadingTime(t);
            r.SetSaveTime_id(r.GetNewTimeId());
            r.StoreElementReading(elementId, t, value, reported, value + 0.5, reported);
            r.ElementToObject(objectId);
        });
    }

    void SetClock(int minutesAfterTen, int seconds = 0)
    {
        // Counted from ten o'clock, not from the last setting: SetClock(90, 30) is 11:30:30, and
        // calling it twice changes nothing more.
        FClockMs.store(QDateTime(QDate(2026, 3, 2), QTime(10, 0)).addSecs(minutesAfterTen * 60 + seconds)
                           .toMSecsSinceEpoch());
    }

    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }

    static RReaderObjectCfg& ObjectCfg(RReaderConfig& c, int objectId = 1)
    {
        // Returns a reference into the snapshot, so a test can edit it in place before starting
        // the reader.
        for (auto& o : c.objects)
            if (o.object_id == objectId)
                return o;
        throw std::runtime_error("object not in the snapshot");
    }
    // The first bound element of object 1 in the snapshot.
    static int FirstElement(RReaderConfig& c)
    {
        // Object elements with id 0 are bound to nothing and are skipped; 0 comes back if none is
        // bound.
        for (const auto& oe : ObjectCfg(c).elements)
            if (oe.element_id)
                return oe.element_id;
        return 0;
    }

    std::atomic<qint64> FClockMs{0};
    TqorObject* Object1 = nullptr;
    TqorDatalogger* Logger = nullptr;
    std::unique_ptr<TTestReader> Reader;
    TLogLines Lines;
};
