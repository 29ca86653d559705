/*
 * Surrounds a hardware window with a controlled world: SetUp builds the main data module and the
 * current customer, then swaps the global HwHooks() for lambdas that read the fixture's members at
 * call time. A test therefore steers a window by changing Rights or Answer and judges it by
 * Messages and the reader counters. Readers made through the hooks talk to the simulator that
 * StartSimulator starts and the logger's record points at. TearDown puts the saved hooks back
 * before it releases what the lambdas use.
 */
#pragma once
// The hardware windows over the demo installation: the windows' hooks point
// at the test's customer, a message recorder and readers of the maker's
// loggers with short time limits, talking to the logger simulator.

#include "comm/editors/u_hw_common.h"
#include "comm/qor_dlr_zelk2123.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_object.h"
#include "fixtures/demo_installation.h"
#include "fixtures/wizard_fixture.h"
#include "logger_simulator/sim_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

// A reader that says when its thread has ended.
class TEndingReader : public Tqor_dlr_zelk2123 {
public:
    TEndingReader(TqorDatalogger* d, TRemoteServerConnection* rsc, TqorReaderOptions o, TqorZelkSettings s,
                  std::atomic<int>* ended)
        : Tqor_dlr_zelk2123(d, rsc, std::move(o), std::move(s)), FEnded(ended)
    {
    }
    ~TEndingReader() override
    {
        // The thread is waited for before the count goes up, so a raised counter proves that it
        // has ended. It happens here, while the derived object is still whole.
        StopAndWait();
        if (FEnded)
            ++*FEnded;
    }

private:
    // Not owned; null turns the counting off.
    std::atomic<int>* FEnded;
};

struct RShownMessage {
    QString Text;
    TMessageDialogType Type;
};

class THwWindowTest : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("hwwin"));
        if (!InstallationReady())
            return;
        // The main data module with the customer current (show types, ids).
        FDm = std::make_unique<TMainDataModule>();
        // FDm keeps a plain pointer to this object, so the pointer has to be cleared or replaced
        // before FActual goes.
        FActual = std::make_unique<TqorModelActualCustomer>(Customer());
        FDm->ActualCustomer = FActual.get();
        TqorHwHooks& h = HwHooks();
        // Copied before the first change, so that TearDown can restore the hooks for the next
        // test.
        FSaved = h;
        // Looked up at each call, so after ReloadModel the windows get the customer of the new
        // model.
        h.CurrentCustomer = [this] { return Customer(); };
        h.ShowMessage = [this](const QString& t, TMessageDialogType type, TMessageButtons, int) {
            Messages.push_back({t, type});
            return Answer;
        };
        h.CheckRights = [this](bool, TRight) { return Rights; };
        h.RequestTimeoutMs = 6000;
        h.CreateReader = [this](TqorDatalogger* d) -> std::unique_ptr<Tqor_dlr_base> {
            TqorReaderOptions opt;
            opt.StorageFolder = FDir.filePath(QStringLiteral("storage"));
            opt.Account = RDatabaseAccount::FromConfigFile(FConfig->FileName());
            // The reader's callbacks are queued to the application's thread and run only when
            // events are processed there; a wait that blocks without doing so would never see
            // them.
            opt.PostToMain = [](std::function<void()> fn) {
                QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
            };
            TDataBaseConnection* db = FDb->GetDDB(Ci());
            if (!db)
                return nullptr;
            // Counted only past the connection check; a null result leaves the counter alone.
            ++ReadersMade;
            auto r = std::make_unique<TEndingReader>(d, db->FServer, opt, ReaderSettings(), &ReadersEnded);
            r->Start();
            // Borrowed: the caller owns the reader and LastReader dangles once the window has
            // dropped it.
            LastReader = r.get();
            return r;
        };
    }

    void TearDown() override
    {
        HwHooks() = FSaved;
        if (FDm)
            FDm->ActualCustomer = nullptr;
        FDm.reset();
        FActual.reset();
        // Calls still queued for the main thread run here, before the simulator and the
        // installation are taken down.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Sim.reset();
        TearDownInstallation();
    }

    TqorZelkSettings ReaderSettings() const
    {
        TqorZelkSettings s;
        s.IdleMs = 3600 * 1000;  // only the window's own requests
        s.TcpExchangeMs = 2000;
        // Copied when a reader is made, so a test must change SilentReceiveMs before it opens the
        // window.
        s.TcpReceiveMs = SilentReceiveMs;
        s.ConnectMs = 2000;
        s.PauseFactor = 0;
        s.Ping = [](const QString&, int, int) { return 0; };
        return s;
    }

    // A simulator over TCP at bus address `address`, and the logger's row
    // pointing at it with the row address text `rowAddress`.
    void StartSimulator(TqorDatalogger* d, std::uint16_t address = 0x0502, const QString& rowAddress = QStringLiteral("0502"))
    {
        Sim = std::make_unique<TLoggerSimulatorRunner>();
        Sim->Device().SetAddress(address);
        const quint16 port = Sim->StartTcpServer();
        // A failed ASSERT leaves only this helper, and the logger's record then keeps its former
        // address and port.
        ASSERT_NE(port, 0);
        PointAt(d, port, rowAddress);
    }
    static void PointAt(TqorDatalogger* d, quint16 port, const QString& rowAddress)
    {
        d->qorRecord->FieldByName(QStringLiteral("ip_address"))->SetAsString(QStringLiteral("127.0.0.1"));
        d->qorRecord->FieldByName(QStringLiteral("port"))->SetAsInteger(port);
        d->qorRecord->FieldByName(QStringLiteral("connection_type"))->SetAsInteger(1);
        d->qorRecord->FieldByName(QStringLiteral("address"))->SetAsString(rowAddress);
        d->qorRecord->FieldByName(QStringLiteral("version"))->SetAsString(QStringLiteral("3.2"));
        d->qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(1);
    }

    TqorDatalogger* LoggerOf(TqorObject* o)
    {
        TqorDatalogger* found = nullptr;
        // Compares object pointers, not ids; an object that no logger of the customer holds gives
        // null.
        for (const auto& d : Customer()->Dataloggers)
            for (TqorObject* x : d->Objects)
                if (x == o)
                    found = d.get();
        return found;
    }

    // Runs f as soon as the modal loop of the next window is running.
    static void WhenModal(std::function<void()> f)
    {
        // Must be armed before the call that opens the window, because that call blocks in its own
        // event loop, where this timer then fires. After 10 seconds f runs even without a modal
        // window, so callers check what they find.
        QTimer::singleShot(0, qApp, [f = std::move(f)] {
            QElapsedTimer t;
            t.start();
            while (!QApplication::activeModalWidget() && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            f();
        });
    }

    // Waits (window alive) until done() holds.
    static bool WaitFor(const std::function<bool()>& done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before the time, so one that already holds succeeds even with ms
        // = 0.
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }

    // A fresh model of the customer read again from the cache, as a later
    // start of the program would have it.
    void ReloadModel()
    {
        // The cache has to catch up with the server before it is loaded, or the new model would
        // show old rows. Pointers into the former model, such as a logger a test kept, are invalid
        // afterwards.
        WaitForCachePass();
        FDb->LoadData();
        if (FDm)
            FDm->ActualCustomer = nullptr;
        FModel = std::make_unique<TqorCustomersModel>(*FConfig, FDb.get(), nullptr);
        FActual = std::make_unique<TqorModelActualCustomer>(Customer());
        if (FDm)
            FDm->ActualCustomer = FActual.get();
    }

    std::vector<RShownMessage> Messages;
    int Answer = mrOk;
    bool Rights = true;
    int SilentReceiveMs = 700;
    std::atomic<int> ReadersMade{0};
    std::atomic<int> ReadersEnded{0};
    Tqor_dlr_base* LastReader = nullptr;
    std::unique_ptr<TLoggerSimulatorRunner> Sim;
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TqorModelActualCustomer> FActual;

private:
    TqorHwHooks FSaved;
};

// Supplies the suffix of the test names: false gives SQLite, true PostgreSQL.
inline const char* EngineName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "PostgreSQL" : "SQLite";
}
