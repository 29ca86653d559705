// Customers whose loggers are read by rules of their own: each case builds
// the installation under the customer's number and drains the same pages
// as customer 1 does, so the difference is the rule's.

#include "zelk_fixture.h"

#include <gtest/gtest.h>

namespace {

// Compares loggers of customers with special reading rules against customer 1. Build sets up a new
// installation and simulator under a given customer number, Two cuts the test logger down to two
// elements, and Pages feeds it identical pages a minute apart and returns the stored row after
// each. Build must succeed before the other two are used, since they need its logger, simulator
// and clock. With the same input on both sides, a different stored value, state or command count
// comes from the customer number.
class ReaderZelkCustomers : public TqorZelkTest {
protected:
    void SetUp() override {}  // each case builds its own installation

    bool Build(int customerId)
    {
        if (Reader || FModel) {
            // Takes the previous case down in order: the reader first, then the events still
            // queued, while the objects they may concern exist, then the simulator and last the
            // installation.
            Reader.reset();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            Sim.reset();
            TearDownInstallation();
        }
        // These point into the model of the previous installation and must not be used after it is
        // gone.
        Logger = Logger160 = nullptr;
        Lines.Clear();
        SetUpInstallation(QStringLiteral("zelkc"), [customerId](TqorDemoOptions& o) {
            o.ReaderTestLogger = true;
            o.CustomerId = customerId;
            o.Replace = true;
        });
        if (!InstallationReady())
            return false;
        // The model's clock reads FClockMs at each call, so a test moves time by storing a new
        // value.
        FClockMs.store(T0().toMSecsSinceEpoch());
        SetModelClock([this] { return QDateTime::fromMSecsSinceEpoch(FClockMs.load()); });
        // The ids may differ between installations, so the test logger is looked up by its serial
        // number; if it is not found, Build returns false.
        for (int i = 0; i < Customer()->Dataloggers.Count(); ++i) {
            TqorDatalogger* d = Customer()->Dataloggers.GetItem(i);
            if (d->FieldStr(QStringLiteral("serial_number")) == QLatin1String("DL-T160"))
                Logger160 = d;
        }
        Logger = Logger160;
        Sim = std::make_unique<TLoggerSimulatorRunner>();
        Port = Sim->StartTcpServer();
        return Logger160 != nullptr && Port != 0;
    }

    // The test logger reduced to element 110 and the one before it.
    std::shared_ptr<RReaderConfig> Two(int type, double alarmMin = NAN)
    {
        auto c = Config(Logger160);
        std::vector<RReaderElementCfg> two;
        for (const auto& e : c->elements)
            if (e.element_id == 109 || e.element_id == 110)
                two.push_back(e);
        c->elements = two;
        // The type and the lower limit apply to both elements; NAN is passed by the cases that
        // have no limit.
        for (auto& e : c->elements) {
            e.type = type;
            e.alarm_min = alarmMin;
        }
        return c;
    }

    std::vector<ROnLine> Pages(int pages, int raw, int state = 1)
    {
        std::vector<ROnLine> out;
        // Each page is stamped one minute after the last and read 30 seconds after its stamp: from
        // 10:00 the third is 10:02, read at 10:02:30. The caller must ask for at least one page
        // before it takes back().
        for (int i = 0; i < pages; ++i) {
            const QDateTime t = T0().addSecs(60LL * (Minute++));
            SetClock(t.addSecs(30));
            PushPage(t, Same(raw, state));
            EXPECT_EQ(Drain(), msOK);
            out.push_back(Stored(110));
        }
        return out;
    }
    // Runs on across calls so that no stamp repeats; a test sets it to 0 after each Build, when
    // the stored data is new.
    int Minute = 0;
};

TEST_P(ReaderZelkCustomers, RulesOfTheirOwn)
{
    // The cases come in pairs with equal input. Raw 250 of type 20 is stored as 2.5 for customer
    // 417 and as 250 for customer 1. Three zeros under a limit of 2 end in state 1 for customer
    // 114 and in state 8 for customer 1.
    struct Case {
        const char* name;
        int customer;
        int type;
        int pages;
        int raw;
        double alarmMin;
        double value;  // of element 110 after the pages
        int state;
    } cases[] = {
        {"element 110 wired the other way: 1 reads 0", 41, 1, 1, 1, NAN, 0.0, 1},
        {"other customers read 1 as it comes", 1, 1, 1, 1, NAN, 0.1, 1},
        {"digital values in hundreds", 417, 20, 1, 250, NAN, 2.5, 1},
        {"elsewhere 250 stays 250", 1, 20, 1, 250, NAN, 250, 1},
        {"a zero is a peak, never an alarm", 114, 1, 3, 0, 2, 0.0, 1},
        {"elsewhere a zero below the limit is an alarm", 1, 1, 3, 0, 2, 0.0, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!Build(k.customer))
            return;
        Minute = 0;
        Start(Two(k.type, k.alarmMin));
        // Only the row after the last page is compared.
        const ROnLine r = Pages(k.pages, k.raw).back();
        EXPECT_DOUBLE_EQ(r.value, k.value);
        EXPECT_EQ(r.state, k.state);
    }
}

TEST_P(ReaderZelkCustomers, MostlyZeroPagesAreNoise)
{
    for (int customer : {-67, 1}) {
        SCOPED_TRACE(customer);
        if (!Build(customer))
            return;
        Minute = 0;
        Start(Two(1));
        // Counted after the start, so the difference below is due to the one page alone.
        const int rows = TimeRows();
        Pages(1, 0, 0);
        // The rejected page still drains with msOK, checked inside Pages; it shows only in the
        // missing row and the log line.
        EXPECT_EQ(TimeRows(), rows + (customer == -67 ? 0 : 1));
        EXPECT_EQ(Lines.Has(QStringLiteral("HAP=0 - prislis mnoho 0x00 ve zprave")), customer == -67);
    }
}

TEST_P(ReaderZelkCustomers, FreezerModulesOfNewerLoggersCheckedInWorkingHours)
{
    for (int customer : {14, 1}) {
        SCOPED_TRACE(customer);
        if (!Build(customer))
            return;
        auto c = Two(1);
        c->protver = 2;
        ASSERT_FALSE(c->modules.empty());
        // One module of this type is enough; the other modules keep theirs.
        c->modules.front().modul_type = QStringLiteral("MFREZ");
        Start(c);
        SetClock(T0());  // 10:00, a minute divisible by 20
        Sim->Device().ClearRequests();
        EXPECT_EQ(Drain(), msOK);
        // The newer protocol answers before it checks the modules.
        QElapsedTimer t;
        t.start();
        // Drain has returned by now, so counting at once could miss commands still to come, and
        // the 0 expected for customer 1 would prove nothing.
        while (!Lines.Has(QStringLiteral("Exit:rtGetTimeData")) && t.elapsed() < 30000)
            QThread::msleep(5);
        // Four times service mode, then normal mode.
        EXPECT_EQ(Seen(qorframe::cmdSetMode), customer == 14 ? 5 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkCustomers, ::testing::Values(false, true), EngineName);

}  // namespace
