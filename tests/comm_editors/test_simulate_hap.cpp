// The alarm simulation dialog against the logger simulator: what the logger
// receives for a correction, the logger reached at the row's own bus
// address, failing links with the window alive, refused corrections, a
// correction given up on that never arrives later, and closing mid-wait.
#include "comm/editors/fm_object_simulate_hap.h"
#include "hw_fixture.h"
#include "logger_simulator/sim_socat_pair.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

// The dialog's log table is read by position: row 0 is connecting, row 1 writing, row 2 the
// announcement of the alarm, with the text in column 1 and the verdict in column 2. A row left
// empty means the run did not get that far.
class SimulateHap : public THwWindowTest {
protected:
    void SetUp() override
    {
        THwWindowTest::SetUp();
        if (!InstallationReady())
            return;
        Object = Customer()->GetObjectById(1);
        ASSERT_NE(Object, nullptr);
        Logger = LoggerOf(Object);
        ASSERT_NE(Logger, nullptr);
        // Index stays zero-based, as the dialog's label shows it; in the command to the logger the
        // same object is Index + 1.
        for (size_t i = 0; i < Logger->Objects.size(); ++i)
            if (Logger->Objects[i] == Object)
                Index = int(i);
    }
    QString Cell(TfmrObjectSimulateHap& w, int row, int col)
    {
        // item() is null for a cell without an item, so ask just for cells the dialog has set up,
        // even if their text is empty.
        return w.findChild<QTableWidget*>(QStringLiteral("ngLog"))->item(row, col)->text();
    }
    // The click runs the whole simulation before it returns, so callers can check the log and the
    // simulator straight away.
    void Run(TfmrObjectSimulateHap& w, const QString& correction)
    {
        w.findChild<QLineEdit*>(QStringLiteral("edCorrection"))->setText(correction);
        w.findChild<QPushButton*>(QStringLiteral("btnSimulate"))->click();
    }
    TqorObject* Object = nullptr;
    TqorDatalogger* Logger = nullptr;
    int Index = -1;
};

// The row's address text " A07 " has blanks around it and no leading zero, and must still reach
// the logger at 0x0A07.
TEST_P(SimulateHap, TheLoggerReceivesTheCorrectionInTenthsLeastSignificantByteFirst)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* text;
        std::uint8_t lo, hi;
    };
    // The logger at another bus address than its usual one, reached through the row.
    StartSimulator(Logger, 0x0A07, QStringLiteral(" A07 "));
    TfmrObjectSimulateHap w;
    w.SetObject(Object);
    EXPECT_EQ(w.FDatalogger, Logger);
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("btnSimulate"))->isEnabled());
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("lblDatalogger"))->text().endsWith(
        QStringLiteral(" idx:%1").arg(Index)));
    // Corrections travel as tenths in 16-bit two's complement: 7.0 is 70, or 46 00 in hex; -1.5 is
    // -15, which is FFF1 and is sent as F1 FF; 0.3 is 3.
    for (const Case& c : {Case{"7.0", 70, 0}, Case{"-1.5", 0xF1, 0xFF}, Case{"0.3", 3, 0}}) {
        SCOPED_TRACE(c.text);
        const qsizetype before = Sim->Device().ObjectCommands().size();
        Run(w, QString::fromLatin1(c.text));
        EXPECT_TRUE(Cell(w, 0, 1).startsWith(QStringLiteral("Připojeno SIM-LOGGER"))) << Cell(w, 0, 1).toStdString();
        EXPECT_EQ(Cell(w, 0, 2), QStringLiteral("OK"));
        EXPECT_EQ(Cell(w, 1, 1), QStringLiteral("Hodnota zapsána"));
        EXPECT_EQ(Cell(w, 1, 2), QStringLiteral("OK"));
        EXPECT_EQ(Cell(w, 2, 1), QStringLiteral("Do 2 minut proběhne alarm/havárie"));
        EXPECT_TRUE(Cell(w, 3, 1).isEmpty());
        const QList<QByteArray> got = Sim->Device().ObjectCommands();
        ASSERT_EQ(got.size(), before + 1);
        // Eleven bytes: for Index 0 and -1.5 they are 02 01 02 01 03 F1 FF 00 00 00 00, where the
        // fourth byte is the one-based position of the object.
        const QByteArray expected = QByteArray::fromHex("0201") + QByteArray(1, char(2)) + QByteArray(1, char(Index + 1))
                                    + QByteArray(1, char(3)) + QByteArray(1, char(c.lo)) + QByteArray(1, char(c.hi))
                                    + QByteArray(4, '\0');
        EXPECT_EQ(got.last().toHex().toStdString(), expected.toHex().toStdString());
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_P(SimulateHap, FailingLinksShowTheErrorRowsAndSendNoCorrection)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* name;
        TSimFault fault;
        const char* rowAddress;
    };
    StartSimulator(Logger);
    // The first three cases keep a good address and spoil the answer; the last two leave the link
    // whole and give an address that cannot be used, one not hexadecimal and one zero.
    for (const Case& c : {Case{"silent", TSimFault::Silent, "0502"}, Case{"half frame", TSimFault::HalfFrame, "0502"},
                          Case{"bad CRC", TSimFault::BadCrc, "0502"}, Case{"unreadable address", TSimFault::None, "05X2"},
                          Case{"address 0", TSimFault::None, "0000"}}) {
        SCOPED_TRACE(c.name);
        Sim->Device().SetFault(c.fault);
        // Cleared per case, so the check for no requests at the end does not see those of the
        // faulty links before it.
        Sim->Device().ClearRequests();
        Logger->qorRecord->FieldByName(QStringLiteral("address"))->SetAsString(QString::fromLatin1(c.rowAddress));
        TfmrObjectSimulateHap w;
        w.show();
        w.SetObject(Object);
        Run(w, QStringLiteral("7.0"));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(Cell(w, 0, 1), QStringLiteral("nelze se pořipojit"));
        EXPECT_EQ(Cell(w, 0, 2), QStringLiteral("chyba"));
        EXPECT_TRUE(Cell(w, 1, 1).isEmpty());
        EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
        if (c.fault == TSimFault::None)
            EXPECT_TRUE(Sim->Device().Requests().isEmpty()) << "nothing goes to an address that is none";
    }
}

TEST_P(SimulateHap, RefusedCorrectionsAndAMissingLoggerSendNothing)
{
    if (!InstallationReady())
        return;
    StartSimulator(Logger);
    {
        TfmrObjectSimulateHap w;
        w.SetObject(Object);
        // 5000 would be 50000 tenths, beyond 32767. -3276.8 would just fit as -32768 but is
        // refused, so the range is the symmetric one checked below. The others are no number, a
        // decimal comma and empty text.
        for (const char* text : {"5000", "-3276.8", "abc", "7,0", ""}) {
            SCOPED_TRACE(text);
            Messages.clear();
            Run(w, QString::fromLatin1(text));
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].Type, mdtWarning);
            EXPECT_TRUE(Messages[0].Text.contains(QStringLiteral("Korekční hodnota")));
            EXPECT_TRUE(Cell(w, 0, 1).isEmpty());
        }
        EXPECT_TRUE(Sim->Device().Requests().isEmpty());
        EXPECT_EQ(TfmrObjectSimulateHap::CorrectionValue(QStringLiteral("3276.7")), std::int16_t(32767));
        EXPECT_EQ(TfmrObjectSimulateHap::CorrectionValue(QStringLiteral("-3276.7")), std::int16_t(-32767));
    }
    // An object no logger of the customer holds.
    const int made = ReadersMade;
    // Takes the object off the loggers' lists without deleting it, so the dialog gets a live
    // object and finds no logger for it.
    for (const auto& d : Customer()->Dataloggers)
        std::erase(d->Objects, Object);
    TfmrObjectSimulateHap w;
    w.SetObject(Object);
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("btnSimulate"))->isEnabled());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblDatalogger"))->text(),
              QStringLiteral("Nelze dohledat datalogger, simulaci nelze provést ! "));
    EXPECT_EQ(ReadersMade, made) << "no reader without a logger";
}

TEST_P(SimulateHap, ACorrectionGivenUpOnNeverReachesTheLoggerLater)
{
    if (!InstallationReady())
        return;
    // The two times must keep this relation: the unanswered read holds the reader for 2500 ms,
    // while the dialog stops waiting after 800 ms, so it gives up with the correction still
    // queued.
    SilentReceiveMs = 2500;
    HwHooks().RequestTimeoutMs = 800;
    StartSimulator(Logger);
    // A read the logger never answers keeps the reader busy while the
    // correction waits behind it.
    Sim->Device().ScriptFault({qorframe::cmdReadIdVar, 0x0E0E, 1, TSimScriptKind::Silence});
    TfmrObjectSimulateHap w;
    w.SetObject(Object);
    std::int32_t blocker = -1;
    QTimer poll;
    // Fires from the event processing inside the dialog's own wait. The write text in row 1 shows
    // that connecting is over, and the test on blocker lets the read be queued just once.
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (blocker < 0 && Cell(w, 1, 1) == QStringLiteral("Zápis korekční hodnoty")) {
            auto r = HwLoggerRequest(rtReadIdVar, qorframe::cmdReadIdVar, 0x0E0E, QByteArray(), 0x0502);
            while ((blocker = w.FHWDatalogger->AddRequest(r, false)) < 0)
                QThread::msleep(1);
        }
    });
    poll.start(5);
    Run(w, QStringLiteral("7.0"));
    poll.stop();
    // Without the blocker in the queue, the failure below could have another cause.
    ASSERT_GE(blocker, 0);
    EXPECT_EQ(Cell(w, 1, 1), QStringLiteral("nelze zapast hodnotu"));
    EXPECT_EQ(Cell(w, 1, 2), QStringLiteral("chyba"));
    EXPECT_TRUE(Cell(w, 2, 1).isEmpty());
    // The queue runs in order: once a later request is answered, a
    // correction still queued would have been sent before it.
    HwHooks().RequestTimeoutMs = 20000;
    // First the blocker has to come back, then the version request behind it; its good answer
    // proves that the queue was worked off past the place of the correction.
    ASSERT_TRUE(WaitFor([&] { return w.FHWDatalogger->GetResponse(blocker) != nullptr; }));
    const RHwAnswer later = HwAsk(w.FHWDatalogger.get(),
                                  HwLoggerRequest(rtReadVersion, qorframe::cmdReadVersion, 0, QByteArray(), 0x0502));
    EXPECT_TRUE(later.Ok());
    EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
}

TEST_P(SimulateHap, ClosingWhileARequestWaitsEndsTheThread)
{
    if (!InstallationReady())
        return;
    SilentReceiveMs = 3000;
    StartSimulator(Logger);
    Sim->Device().SetFault(TSimFault::Silent);
    {
        // Held by pointer in a block of its own: no reader may have ended while the window object
        // lives, and one must have ended once the block has destroyed it.
        auto w = std::make_unique<TfmrObjectSimulateHap>();
        w->SetObject(Object);
        TfmrObjectSimulateHap* p = w.get();
        // Closed from inside the test's wait for the logger.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, p, [p, &poll] {
            if (p->ngLog->item(0, 1)->text() == QStringLiteral("Probíhá připojování ...")) {
                poll.stop();
                p->findChild<QPushButton*>(QStringLiteral("btnBack"))->click();
            }
        });
        poll.start(20);
        // Started from the event loop of exec(); called directly, the handler would wait for the
        // logger before exec() began.
        QTimer::singleShot(0, p, [p] { p->btnSimulateClick(); });
        w->exec();
        // The wait ended with the window, not by giving up on the logger.
        EXPECT_EQ(p->ngLog->item(0, 1)->text(), QStringLiteral("Probíhá připojování ..."));
        EXPECT_EQ(ReadersEnded, 0);
    }
    EXPECT_EQ(ReadersEnded, 1);
}

TEST_P(SimulateHap, TheLoggerOnASerialLine)
{
    if (!InstallationReady())
        return;
    // Two joined serial ends: the simulator answers on one, the reader opens the other.
    TSocatPair pair;
    if (!pair.Start())
        GTEST_SKIP() << pair.ErrorText().toStdString();
    TLoggerSimulatorRunner serialSim;
    QString err;
    ASSERT_TRUE(serialSim.StartSerial(pair.EndA(), 57600, &err)) << err.toStdString();
    PointAt(Logger, 4, QStringLiteral("0502"));
    Logger->qorRecord->FieldByName(QStringLiteral("connection_type"))->SetAsInteger(2);
    const QString end = pair.EndB();
    auto make = HwHooks().CreateReader;
    // Makes a reader whose SerialDevice returns the pair's end for whatever port number it is
    // asked. The end is captured by value, and the reader is started before it is handed over.
    HwHooks().CreateReader = [this, end](TqorDatalogger* d) -> std::unique_ptr<Tqor_dlr_base> {
        TqorReaderOptions opt;
        opt.StorageFolder = FDir.filePath(QStringLiteral("storage"));
        opt.Account = RDatabaseAccount::FromConfigFile(FConfig->FileName());
        TqorZelkSettings s = ReaderSettings();
        s.SerialDevice = [end](int) { return end; };
        auto r = std::make_unique<Tqor_dlr_zelk2123>(d, FDb->GetDDB(Ci())->FServer, opt, s);
        r->Start();
        return r;
    };
    TfmrObjectSimulateHap w;
    w.SetObject(Object);
    Run(w, QStringLiteral("-1.5"));
    EXPECT_EQ(Cell(w, 1, 1), QStringLiteral("Hodnota zapsána"));
    ASSERT_EQ(serialSim.Device().ObjectCommands().size(), 1);
    // Bytes 2 to 6 leave out the two leading and four trailing ones; Index 0 gives 02 01 03 F1 FF,
    // with the position padded to two hex digits.
    EXPECT_EQ(serialSim.Device().ObjectCommands().first().mid(2, 5).toHex().toStdString(),
              QByteArray::fromHex("02" + QByteArray::number(Index + 1, 16).rightJustified(2, '0') + "03f1ff")
                  .toHex()
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(Engines, SimulateHap, ::testing::Values(false, true), EngineName);
