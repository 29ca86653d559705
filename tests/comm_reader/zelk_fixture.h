/*
 * Runs a logger reader against a simulator on a loopback TCP port and a demo database, so a test
 * can follow a reading from the device to the stored rows. A test takes a configuration from
 * Config, may alter it, hands it to Start, fills the device with PushPage and calls Drain or
 * Request, which block until the reader answers or a time limit passes. Helpers such as TimeRows
 * and FirstElement read Cfg, which Start sets, so they must come after it. The model clock stands
 * still until the test moves it with SetClock.
 */
#pragma once
// The reader of the maker's loggers over the demo installation, talking to
// the logger simulator: the logger of object 1 (reduced to the elements of
// object 1) and the 160-element test logger, with short time limits.

#include "comm/qor_dlr_zelk2123.h"
#include "core/model/u_qor_element.h"
#include "core/util/qor_utils.h"
#include "logger_simulator/sim_runner.h"
#include "reader_fixture.h"

#include <QSettings>
#include <QSqlError>
#include <QTcpServer>

#include <cmath>

class TqorZelkTest : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("zelk"), [](TqorDemoOptions& o) { o.ReaderTestLogger = true; });
        // Returning here does not by itself end the test, so the test bodies ask InstallationReady
        // again before they touch Logger or Sim, which are still null.
        if (!InstallationReady())
            return;
        // Set before the clock is installed, so nobody reads the initial 0, which would be 1970.
        FClockMs.store(T0().toMSecsSinceEpoch());
        SetModelClock([this] { return QDateTime::fromMSecsSinceEpoch(FClockMs.load()); });
        for (int i = 0; i < Customer()->Dataloggers.Count(); ++i) {
            TqorDatalogger* d = Customer()->Dataloggers.GetItem(i);
            if (d->FieldStr(QStringLiteral("serial_number")) == QLatin1String("DL-T160"))
                Logger160 = d;
            for (TqorObject* o : d->Objects)
                if (o == Customer()->GetObjectById(1))
                    Logger = d;
        }
        // A fatal failure in SetUp skips the test body but TearDown still runs, so TearDown has to
        // cope with a null Reader and Sim.
        ASSERT_NE(Logger, nullptr);
        ASSERT_NE(Logger160, nullptr);
        Sim = std::make_unique<TLoggerSimulatorRunner>();
        Port = Sim->StartTcpServer();
        ASSERT_NE(Port, 0);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            // The reader's own account of what went wrong.
            const QStringList l = Lines.Lines();
            // Prints at most the last 80 lines: with 200 lines it starts at 120, and with fewer
            // than 80 the max keeps the start at 0.
            for (qsizetype i = std::max<qsizetype>(0, l.size() - 80); i < l.size(); ++i)
                std::fprintf(stderr, "  reader: %s\n", qPrintable(l[i].left(300)));
        }
        // The reader has to go first. Its log callback uses Lines and OnLine, which are declared
        // after Reader and would otherwise be destroyed before it, and it talks to the simulator
        // reset below.
        Reader.reset();
        // What the reader posted for the model runs while the model is there.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Sim.reset();
        // The installed clock captures this fixture, so it must be removed before the fixture is
        // gone.
        SetModelClock(nullptr);
        TearDownInstallation();
    }

    static QDateTime T0() { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }
    void SetClock(const QDateTime& t) { FClockMs.store(t.toMSecsSinceEpoch()); }

    // The logger of object 1 on the simulator over TCP, reduced to object 1
    // and its elements, analog, limits off, no delays.
    std::shared_ptr<RReaderConfig> Config(TqorDatalogger* d = nullptr)
    {
        // Works on a copy, so the edits below do not reach the built configuration. The copy is
        // shallow for elements: their model pointers still lead to the same model objects.
        auto c = std::make_shared<RReaderConfig>(*BuildReaderConfig(d ? d : Logger));
        c->ip_address = QStringLiteral("127.0.0.1");
        c->port = Port;
        c->address = QStringLiteral("0502");
        c->connection_type = 1;
        c->version = QStringLiteral("3.2");
        c->active = 1;
        c->protver = 0;
        c->smtp = RSmtpSettings{};  // notices stay in the database
        // Only the call without an argument is reduced to object 1. Passing a logger, even Logger
        // itself, keeps all its objects and elements.
        if (!d) {
            std::vector<RReaderObjectCfg> objects;
            std::vector<RReaderElementCfg> elements;
            for (const auto& o : c->objects)
                if (o.object_id == 1) {
                    objects.push_back(o);
                    // Looks the elements up in the full list, so this must happen before
                    // c->elements is replaced. Bindings without a matching element add nothing,
                    // and the result follows the object's own order.
                    for (const auto& oe : o.elements)
                        if (const RReaderElementCfg* e = c->ElementById(oe.element_id))
                            elements.push_back(*e);
                }
            c->objects = objects;
            c->elements = elements;
        }
        for (auto& e : c->elements) {
            e.type = 1;
            e.active = 1;
            e.alarm_min = e.alarm_max = e.crash_min = e.crash_max = e.hw_min = e.hw_max = NAN;
            // A raw value of 1230 from the device becomes 123.0.
            e.value_multiplicator = 0.1;
            e.decimal_place = 1;
            e.alarm_max_delay = -1;
            e.cust_calibration = 0;
            // This changes the shared model element, not just the copied configuration.
            if (e.model) {
                e.model->SetAlarmDelay(0);
                e.model->SetCrashDelay(0);
            }
        }
        return c;
    }

    TqorZelkSettings Settings()
    {
        TqorZelkSettings s;
        // One hour, far beyond the 60 seconds Request waits, so idle work does not mix with the
        // requests under test.
        s.IdleMs = 3600 * 1000;  // only the test's own requests
        s.ListenWaitMs = 3000;
        s.TcpExchangeMs = 2000;
        s.TcpReceiveMs = 700;
        s.Tcp5ExchangeMs = 2000;
        s.Tcp5ReceiveMs = 200;
        s.SerialExchangeMs = 2000;
        s.SerialReceiveMs = 700;
        s.ConnectMs = 2000;
        s.PauseFactor = 0;
        // Answers 0 at once without touching the network.
        s.Ping = [](const QString&, int, int) { return 0; };
        s.SimIniPath = FDir.filePath(QStringLiteral("sim.ini"));
        return s;
    }

    void Start(std::shared_ptr<RReaderConfig> config, TqorZelkSettings settings)
    {
        TqorReaderOptions opt;
        opt.StorageFolder = FDir.filePath(QStringLiteral("storage"));
        opt.Account = RDatabaseAccount::FromConfigFile(FConfig->FileName());
        // Queued calls run only when the test thread processes events, which Request and TearDown
        // do.
        opt.PostToMain = [](std::function<void()> fn) {
            QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
        };
        opt.OnLog = [this](const QString& s, TqorLoggingType) {
            Lines.Add(s);
            if (OnLine)
                OnLine(s);
        };
        TDataBaseConnection* db = FDb->GetDDB(Ci());
        ASSERT_NE(db, nullptr);
        Reader = std::make_unique<Tqor_dlr_zelk2123>(config->model, db->FServer, opt, std::move(settings));
        // The configuration is handed over before Start, so the reader has it from its first step.
        Reader->SetConfig(config);
        // Cfg is the caller's own object, not a copy, and the helpers below judge by it.
        Cfg = config;
        Reader->Start();
    }
    void Start(std::shared_ptr<RReaderConfig> config) { Start(std::move(config), Settings()); }

    // Queues a request and waits for its final state.
    std::unique_ptr<TDLRCommInterface> Request(RRequestType kind,
                                               const std::function<void(TDLRCommInterface&)>& prepare = {})
    {
        auto r = std::make_unique<TDLRCommInterface>(kind);
        if (prepare)
            prepare(*r);
        std::int32_t id = -1;
        // A negative id counts as not accepted. The same r is then offered again, up to 1000 times
        // without a pause.
        for (int i = 0; i < 1000 && id < 0; ++i)
            id = Reader->AddRequest(r, false);
        EXPECT_GE(id, 0);
        QElapsedTimer t;
        t.start();
        std::unique_ptr<TDLRCommInterface> out;
        while (!(out = Reader->GetResponse(id))) {
            if (t.elapsed() > 60000) {
                ADD_FAILURE() << "the request never reached a final state";
                // An unanswered request still yields an object, so callers such as Drain can read
                // its status without a null check.
                return std::make_unique<TDLRCommInterface>(kind);
            }
            // Without this, calls the reader posts to the main thread would stay queued for the
            // whole wait.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // Runs what was posted just before the answer arrived, so the caller checks a settled
        // model.
        QCoreApplication::processEvents();
        return out;
    }
    TDLRCommStatus Drain() { return Request(rtGetTimeData)->FCommStatus; }

    // A read of an IDVAR as the dialogs prepare it.
    static void ReadIdVarFrame(TDLRCommInterface& r, std::uint16_t idvar)
    {
        // Meant for the prepare callback of Request. The fields are filled first because
        // PrepareRequest works on the message as it stands.
        r.RequestMessage.typ = qorframe::cmdReadIdVar;
        r.RequestMessage.addr_src = qorframe::kPcAddress;
        r.RequestMessage.addr_dst = qorframe::kLoggerAddress;
        r.RequestMessage.idvar = idvar;
        r.PrepareRequest();
    }

    // A page of the given raw values and state bytes at t.
    void PushPage(const QDateTime& t, const std::vector<TSimElementValue>& v)
    {
        Sim->Device().PushPage(TSimDevice::MakePage(t, v));
    }
    // Every element of the reduced logger at raw r and state s.
    std::vector<TSimElementValue> Same(int raw, int state = 1, size_t count = 0)
    {
        // A count of 0 takes the size from Cfg, which needs Start; an explicit count does not. The
        // raw value is narrowed to 16 signed bits and the state to 8 unsigned bits.
        return std::vector<TSimElementValue>(count ? count : Cfg->elements.size(),
                                             TSimElementValue{std::int16_t(raw), std::uint8_t(state)});
    }

    // The defaults, NaN and -1, tell a missing row from a stored one.
    struct ROnLine {
        double value = NAN;
        int state = -1;
        QVariant valuec, statec, time_id;
    };
    ROnLine Stored(int elementId)
    {
        const TqorParams p{{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("e"), elementId}};
        auto ds = FDb->OpenRSql(Ci(),
                                QStringLiteral("SELECT value, state, valuec, statec, time_id FROM DataOnline WHERE "
                                               "customer_id = :c AND element_id = :e"),
                                &p);
        ROnLine r;
        if (ds && ds->RecordCount() > 0) {
            // The column numbers below follow the order of the SELECT list.
            const int row = ds->VisibleRowIndex(0);
            r.value = ds->RowValue(row, 0).toDouble();
            r.state = ds->RowValue(row, 1).toInt();
            r.valuec = ds->RowValue(row, 2);
            r.statec = ds->RowValue(row, 3);
            r.time_id = ds->RowValue(row, 4);
        }
        return r;
    }
    // A statement that takes no values (DDL cannot be prepared on every engine).
    void Ddl(const QString& sql)
    {
        QSqlQuery q(FDb->GetDDB(Ci())->Database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }
    int TimeRows()
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM TimeData WHERE datalogger_id = :d"),
                     {{QStringLiteral("d"), Cfg->datalogger_id}});
    }
    // Requests the simulator saw of a command (and IDVAR, when not 0).
    int Seen(std::uint8_t cmd, std::uint16_t idvar = 0)
    {
        int n = 0;
        // The IDVAR is the first two content bytes, high byte first: 0x12 0x34 reads as 0x1234.
        // The casts to unsigned keep bytes from 0x80 up from being sign-extended, and contents
        // shorter than two bytes do not match a given IDVAR.
        for (const RQORRequestFrame& f : Sim->Device().Requests())
            if (f.typ == cmd
                && (idvar == 0
                    || (f.content.size() >= 2
                        && std::uint16_t((std::uint8_t(f.content[0]) << 8) | std::uint8_t(f.content[1])) == idvar)))
                ++n;
        return n;
    }
    int FirstElement() const { return Cfg->elements.at(0).element_id; }
    // Gives null for an element that the configuration does not hold, such as one dropped by the
    // reduction to object 1.
    TqorElement* Model(int elementId) const
    {
        const RReaderElementCfg* e = Cfg->ElementById(elementId);
        return e ? e->model : nullptr;
    }

    std::atomic<qint64> FClockMs{0};
    TqorDatalogger* Logger = nullptr;
    TqorDatalogger* Logger160 = nullptr;
    std::unique_ptr<TLoggerSimulatorRunner> Sim;
    quint16 Port = 0;
    std::shared_ptr<RReaderConfig> Cfg;
    std::unique_ptr<Tqor_dlr_zelk2123> Reader;
    TLogLines Lines;
    // Runs on the reader thread with every log line; set before Start.
    std::function<void(const QString&)> OnLine;
};

// Becomes the suffix of the test name, where googletest allows only letters, digits and
// underscores.
inline const char* EngineName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "PostgreSQL" : "SQLite";
}
