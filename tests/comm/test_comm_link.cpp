// TComm, the direct synchronous link, against the logger simulator over TCP
// and over a serial line made of a socat pseudo-terminal pair.

#include "comm/qor_usart_handler.h"
#include "comm/u_comm.h"
#include "comm_test_support.h"
#include "core/util/qor_utils.h"
#include "logger_simulator/sim_runner.h"
#include "logger_simulator/sim_socat_pair.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <memory>

namespace {

// Drives TComm against a simulated logger and checks values, error codes and the frames that
// travel. The CommLink tests run twice, over TCP and over a pseudo-terminal pair: the fixture
// starts the simulator and connects TComm to it, and a test then arranges variables or faults
// through Sim() before it reads or writes. The simulator has to be running before Connect. The
// tests after them build their own simulators, for default time limits, refused and dropped
// connections, and listening for the device.
enum class TLink { Tcp, Serial };

class CommLink : public ::testing::TestWithParam<TLink> {
protected:
    void SetUp() override
    {
        m_sim = std::make_unique<TLoggerSimulatorRunner>();
        m_comm = std::make_unique<TComm>();
        if (GetParam() == TLink::Tcp) {
            const quint16 port = m_sim->StartTcpServer();
            ASSERT_NE(port, 0);
            m_comm->SetConnType(0);
            m_comm->SetIPAdress(QStringLiteral("127.0.0.1"));
            m_comm->SetPort(QString::number(port));
        } else {
            m_pair = std::make_unique<TSocatPair>();
            ASSERT_TRUE(m_pair->Start()) << m_pair->ErrorText().toStdString();
            QString err;
            // The simulator opens its end at the speed TComm has by default; the check on BaudRate
            // below shows if that default moves.
            ASSERT_TRUE(m_sim->StartSerial(m_pair->EndA(), 57600, &err)) << err.toStdString();
            m_comm->SetConnType(1);
            // On a serial link the port is the device path, on TCP the port number as text.
            m_comm->SetPort(m_pair->EndB());
            EXPECT_EQ(m_comm->BaudRate(), 57600u);
        }
        ASSERT_EQ(m_comm->Connect(), 0);
    }

    void TearDown() override
    {
        // TComm goes first and the terminal pair last, as both sides still hold its ends. On TCP
        // m_pair is empty and its reset does nothing.
        m_comm.reset();
        m_sim.reset();
        m_pair.reset();
    }

    TSimDevice& Sim() { return m_sim->Device(); }

    std::unique_ptr<TSocatPair> m_pair;
    std::unique_ptr<TLoggerSimulatorRunner> m_sim;
    std::unique_ptr<TComm> m_comm;
};

struct TTypedCase {
    const char* name;
    std::uint8_t type;
    QVariant written;
    QVariant read;  // as the codec decodes the answer
};

std::vector<TTypedCase> TypedCases()
{
    return {
        {"u8", 0, 200, QVariant(200u)},
        {"u8_code_7", 7, 17, QVariant(17u)},
        {"u16", 8, 65000, QVariant(65000u)},
        {"u32", 16, QStringLiteral("4000000000"), QVariant(4000000000u)},
        {"bit", 24, 1, QVariant(1u)},
        {"s8", 64, -100, QVariant(-100)},
        {"s16", 72, -30000, QVariant(-30000)},
        {"s32", 80, -2000000000, QVariant(-2000000000)},
        {"float", 120, 12.5, QVariant(12.5f)},
        {"text4", 128, QStringLiteral("ABCD"), QVariant(QStringLiteral("ABCD"))},
        {"text8", 136, QStringLiteral("Tavrin01"), QVariant(QStringLiteral("Tavrin01"))},
        {"text16", 144, QStringLiteral("0123456789ABCDEF"), QVariant(QStringLiteral("0123456789ABCDEF"))},
        {"text16_short", 144, QStringLiteral("abc"), QVariant(QStringLiteral("abc"))},
        {"text32", 152, QStringLiteral("0123456789abcdefghijklmnopqrstuv"),
         QVariant(QStringLiteral("0123456789abcdefghijklmnopqrstuv"))},
        // Raw blocks show every answer byte, the frame's 0x93 marker included.
        {"block4", 192, QStringLiteral("A5FF0001"), QVariant(QStringLiteral("A5FF000193"))},
        {"block8", 200, QStringLiteral("0102030405060708"), QVariant(QStringLiteral("010203040506070893"))},
    };
}

TEST_P(CommLink, EveryTypeCodeWritesAndReadsBack)
{
    std::uint16_t idvar = 0x2000;
    for (const TTypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.name);
        ++idvar;
        // Creates the variable with its type but no bytes, so the value read below can come from
        // the write alone. A new idvar for each type, from 0x2001 on, keeps earlier values out.
        Sim().SetVariable(idvar, c.type, QByteArray());
        const RCommValue w = m_comm->WriteIDVar(idvar, c.type, c.written);
        ASSERT_EQ(w.Error, 0) << w.Value.toString().toStdString();
        const RCommValue r = m_comm->ReadIDVar(idvar);
        ASSERT_EQ(r.Error, 0) << r.Value.toString().toStdString();
        EXPECT_EQ(r.IDVType, c.type);
        EXPECT_EQ(r.Value, c.read) << r.Value.toString().toStdString();
        EXPECT_TRUE(r.RawValue.endsWith(QStringLiteral("93")));
    }
}

TEST_P(CommLink, VariableLengthRawValuesReadAsLowerCaseHex)
{
    for (std::uint8_t type : {224, 232}) {
        Sim().SetVariable(0x3000, type, QByteArray::fromHex("deadbeef01"));
        const RCommValue r = m_comm->ReadIDVar(0x3000);
        ASSERT_EQ(r.Error, 0);
        EXPECT_EQ(r.IDVType, type);
        EXPECT_EQ(r.Value.toString(), QStringLiteral("deadbeef0193"));
        EXPECT_EQ(r.RawValue, QStringLiteral("deadbeef0193"));
    }
    // These types carry no written form: nothing is sent.
    Sim().ClearRequests();
    // The reads above left requests in the simulator's list, hence the clearing. The write must
    // fail with -1 and put no frame on the wire.
    EXPECT_EQ(m_comm->WriteIDVar(0x3000, 224, QStringLiteral("00")).Error, -1);
    EXPECT_TRUE(Sim().Requests().isEmpty());
}

TEST_P(CommLink, RoutedReadReachesTheModuleWhateverTheLoggerAddress)
{
    Sim().AddModule(0x0007);
    Sim().SetVariable(0x1234, 8, QByteArray::fromHex("0500"), 0x0007);
    Sim().PushFreezerRecord(QByteArray(32, '\x02'), 0x0007);
    // An address no simulated device has. The routed reads must still work, because their frame
    // goes to 0x0502 with the module's address inside it.
    m_comm->SetDataLoggerAddr(0x0999);
    const RCommValue r = m_comm->ReadIDVar(0x1234, 0x0007);
    ASSERT_EQ(r.Error, 0);
    EXPECT_EQ(r.Value.toUInt(), 5u);
    // The module's event FIFO: its count, then one 32-byte record.
    EXPECT_EQ(m_comm->ReadIDVar(0x0301, 0x0007).Value.toUInt(), 1u);
    EXPECT_EQ(m_comm->ReadIDVar(0x0F11, 0x0007).RawValue,
              QString::fromLatin1(QByteArray(32, '\x02').toHex() + "93"));
    const RQORRequestFrame f = Sim().Requests().constLast();
    // 0x1F wraps the real request type 21, which moves into the content together with the module
    // address.
    EXPECT_EQ(f.typ, 0x1F);
    EXPECT_EQ(f.addr_dst, 0x0502);
    // A direct read to an address nobody has is not answered.
    m_comm->SetTimeouts(800, 400);
    EXPECT_NE(m_comm->ReadIDVar(0x0301).Error, 0);
}

TEST_P(CommLink, VersionAndClock)
{
    const RCommValue v = m_comm->ReadVersion();
    ASSERT_EQ(v.Error, 0);
    EXPECT_EQ(v.IDVType, 144);
    EXPECT_EQ(v.Value.toString(), QStringLiteral("SIM-LOGGER 1.00 "));

    const QDateTime set(QDate(2024, 3, 5), QTime(14, 7, 9));
    ASSERT_EQ(m_comm->WriteClock(set).Error, 0);
    EXPECT_LE(qAbs(Sim().Clock().secsTo(set)), 60);

    const RCommValue c = m_comm->ReadClock();
    ASSERT_EQ(c.Error, 0);
    const QByteArray bcd = QByteArray::fromHex(c.RawValue.toLatin1());
    ASSERT_GE(bcd.size(), 7);
    // Bytes 3 to 6 are weekday, day, month and year in BCD: 0x24 stands for 24. value_or(0) turns
    // a byte that is no BCD into 0, which matches none of the expected numbers.
    EXPECT_EQ(BcdToByte(std::uint8_t(bcd[6])).value_or(0), 24);
    EXPECT_EQ(BcdToByte(std::uint8_t(bcd[5])).value_or(0), 3);
    EXPECT_EQ(BcdToByte(std::uint8_t(bcd[4])).value_or(0), 5);
    EXPECT_EQ(BcdToByte(std::uint8_t(bcd[3])).value_or(0), 2);  // Tuesday
}

TEST_P(CommLink, DataPageFifoAndMemoryThroughRawExchanges)
{
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QByteArray page = TSimDevice::MakePage(t, {{215, 1}, {-40, 7}});
    Sim().PushPage(page);
    Sim().PushPage(TSimDevice::MakePage(t.addSecs(300), {{216, 1}, {-41, 1}}));
    // Two pages wait. Reading 0x0307 hands out the oldest and removes it, so the count at 0x0305
    // falls from 2 to 1.
    EXPECT_EQ(m_comm->ReadIDVar(0x0305).Value.toUInt(), 2u);
    const RCommValue p = m_comm->ReadIDVar(0x0307);
    ASSERT_EQ(p.Error, 0);
    EXPECT_EQ(p.RawValue, BytesToHex(page) + QStringLiteral("93"));
    EXPECT_EQ(m_comm->ReadIDVar(0x0305).Value.toUInt(), 1u);

    // Memory write and read of the configuration area (no IDVAR).
    TDLRCommInterface w(rtReadIdVar);
    w.RequestMessage.typ = 16;
    w.RequestMessage.addr_src = 0x0101;
    w.RequestMessage.addr_dst = 0x0502;
    // 60000000 is the place, 0400 the count 4 with its low byte first, then come one more byte and
    // the four data bytes 11223344.
    w.RequestMessage.data = QByteArray::fromHex("6000000004000111223344");
    ASSERT_TRUE(w.PrepareRequest());
    ASSERT_EQ(m_comm->DoComm(w), 0);
    TDLRCommInterface r(rtReadIdVar);
    // The copy brings the addresses but also the finished write frame, so after the change of typ
    // and data PrepareRequest has to run again.
    r.RequestMessage = w.RequestMessage;
    r.RequestMessage.typ = 17;
    r.RequestMessage.data = QByteArray::fromHex("60000000060001");
    ASSERT_TRUE(r.PrepareRequest());
    ASSERT_EQ(m_comm->DoComm(r), 0);
    // Six bytes were asked for and four written, so the last two come back as ff. The answer's
    // header is gone from data, and no 0x93 follows as it does in variable reads.
    EXPECT_EQ(r.ResponseMessage.data.toHex(), QByteArray("11223344ffff"));
}

struct TFaultCase {
    const char* name;
    TSimFault fault;
    int error;  // the read's Error
};

// Noise that keeps coming ends in kNoAnswer, while silence or a broken frame ends in
// kReceiveError. Junk before a good frame, or a frame sent in single bytes, must not hurt the
// read.
const TFaultCase kFaults[] = {
    {"never_answers", TSimFault::Silent, TComm::kReceiveError},
    {"half_a_frame", TSimFault::HalfFrame, TComm::kReceiveError},
    {"garbage", TSimFault::Garbage, TComm::kReceiveError},
    {"bad_crc", TSimFault::BadCrc, TComm::kReceiveError},
    {"wrong_end_byte", TSimFault::WrongEnd, TComm::kReceiveError},
    {"endless_noise", TSimFault::Trickle, TComm::kNoAnswer},
    {"noise_before_answer", TSimFault::GarbageBefore, 0},
    {"one_byte_at_a_time", TSimFault::ByteByByte, 0},
};

TEST_P(CommLink, BadAnswersEndInTheErrorValueWhileEventsKeepRunning)
{
    Sim().SetVariable(0x0601, 8, QByteArray::fromHex("2a00"));
    m_comm->SetTimeouts(1000, 400);
    for (const TFaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        Sim().SetFault(c.fault);
        int ticks = 0;
        QTimer ui;
        QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
        // This timer can tick only if ReadIDVar runs the event loop while it waits. Ticks are not
        // checked for the good cases, where the answer may come within the first 20 ms.
        ui.start(20);
        const RCommValue r = m_comm->ReadIDVar(0x0601);
        ui.stop();
        EXPECT_EQ(r.Error, c.error) << r.Value.toString().toStdString();
        if (c.error == 0) {
            EXPECT_EQ(r.Value.toUInt(), 42u);
        } else {
            EXPECT_GT(ticks, 0) << "the event loop did not run during the wait";
            if (c.error == TComm::kReceiveError)
                EXPECT_FALSE(r.Value.toString().isEmpty());
        }
        // A write that gets no complete answer reports -1.
        const RCommValue w = m_comm->WriteIDVar(0x0601, 8, 42);
        // The write meets the same fault, but its failure is -1 whichever code the read gave.
        EXPECT_EQ(w.Error, c.error == 0 ? 0 : -1);
        // The next case starts on a clean link: a request ends whatever the
        // simulator was still sending, so wait until it answers one cleanly.
        Sim().SetFault(TSimFault::None);
        ASSERT_TRUE(WaitUntil([&] { return m_comm->ReadIDVar(0x0601).Error == 0; }, 20000));
    }
}

TEST_P(CommLink, EventsAndFramesAreReported)
{
    Sim().SetVariable(0x0601, 8, QByteArray::fromHex("2a00"));
    QByteArray sent;
    QString received;
    m_comm->SetOnOutMessage([&sent](const TQORBuffer& f) { sent = f; });
    // Appends, because the answer may arrive in pieces; put together they must be the whole frame,
    // framing bytes included.
    m_comm->SetOnNewData([&received](const QString& hex) { received += hex; });
    ASSERT_EQ(m_comm->ReadIDVar(0x0601).Error, 0);
    // Requests carry their addresses high byte first (true), answers low byte first (false).
    EXPECT_EQ(sent, Tqor_comm_handler::BuildFrame(21, 0x0101, 0x0502, QByteArray::fromHex("0601"), true));
    const QByteArray answer = Tqor_comm_handler::BuildFrame(21, 0x0502, 0x0101,
                                                            QByteArray::fromHex("0601082a00"), false);
    EXPECT_EQ(received, BytesToHex(answer));
}

TEST_P(CommLink, CallFromAnEventDuringAnExchangeIsRefused)
{
    Sim().SetFault(TSimFault::Silent);
    m_comm->SetTimeouts(800, 400);
    int nested = 1;
    // Fires 50 ms into the wait that the silent device stretches, from inside the outer ReadIDVar.
    // The nested call must be turned away, or two exchanges would share one link.
    QTimer::singleShot(50, [&] { nested = m_comm->ReadIDVar(0x0601).Error; });
    m_comm->ReadIDVar(0x0601);
    EXPECT_EQ(nested, TComm::kException);
}

INSTANTIATE_TEST_SUITE_P(Links, CommLink, ::testing::Values(TLink::Tcp, TLink::Serial),
                         [](const auto& info) {
                             return info.param == TLink::Tcp ? std::string("Tcp") : std::string("Serial");
                         });

TEST(CommLinkTcp, SilentDeviceWithTheDefaultTimeLimits)
{
    TLoggerSimulatorRunner sim;
    const quint16 port = sim.StartTcpServer();
    sim.Device().SetFault(TSimFault::Silent);
    TComm comm;
    comm.SetIPAdress(QStringLiteral("127.0.0.1"));
    comm.SetPort(QString::number(port));
    ASSERT_EQ(comm.Connect(), 0);
    // The time limits are left alone here, so this pins the default. The link type is left alone
    // too: TCP is what it starts with.
    EXPECT_EQ(comm.ExchangeTimeout(), 5000);
    const RCommValue r = comm.ReadIDVar(0x0305);
    EXPECT_EQ(r.Error, TComm::kReceiveError);
    EXPECT_EQ(r.Value.toString(), QStringLiteral("Connection timed out"));
    EXPECT_FALSE(r.RawValue.size());
}

TEST(CommLinkTcp, ConnectFailuresAndALostConnection)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, which
        // leaves a port number where nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TComm comm;
    comm.SetIPAdress(QStringLiteral("127.0.0.1"));
    comm.SetPort(QString::number(closedPort));
    EXPECT_EQ(comm.Connect(), ECONNREFUSED);
    // The failed connect stays pending until the next connect or reset.
    EXPECT_EQ(comm.ReadIDVar(0x0305).Error, ECONNREFUSED);
    // Without this the next read would give the old ECONNREFUSED again instead of trying to send.
    comm.ResetError();
    // Never connected: the frame cannot be sent.
    EXPECT_EQ(comm.ReadIDVar(0x0305).Error, TComm::kSendError);

    TComm serial;
    serial.SetConnType(1);
    serial.SetPort(QStringLiteral("/nonexistent/ttyX"));
    EXPECT_EQ(serial.Connect(), -1);

    TLoggerSimulatorRunner sim;
    const quint16 port = sim.StartTcpServer();
    sim.Device().SetVariable(0x0601, 8, QByteArray::fromHex("0700"));
    comm.SetPort(QString::number(port));
    comm.SetTimeouts(1500, 700);
    ASSERT_EQ(comm.Connect(), 0);
    ASSERT_EQ(comm.ReadIDVar(0x0601).Error, 0);
    sim.DropTcpConnections();
    // Runs the event loop so that the socket can notice the drop. The return value is not needed,
    // as the next read shows whether the error arrived.
    WaitUntil([&] { return comm.SocketError() != 0; }, 3000);
    // The link does not reconnect by itself; the pending error comes back.
    EXPECT_EQ(comm.ReadIDVar(0x0601).Error, ECONNRESET);
    comm.Disconnect();
    ASSERT_EQ(comm.Connect(), 0);
    EXPECT_EQ(comm.ReadIDVar(0x0601).Value.toUInt(), 7u);
}

TEST(CommLinkTcp, ListeningModeAcceptsTheDeviceThatConnects)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TLoggerSimulatorRunner sim;
    sim.Device().SetVariable(0x0601, 72, QByteArray::fromHex("feff"));
    // Listen waits for a device to connect, so the client has to be started before it; that is why
    // the port is chosen in advance.
    sim.StartTcpClient(QStringLiteral("127.0.0.1"), port, 100);
    TComm comm;
    comm.SetListenAddress(QStringLiteral("127.0.0.1"));
    comm.SetPort(QString::number(port));
    ASSERT_EQ(comm.Listen(10000), 0);
    const RCommValue r = comm.ReadIDVar(0x0601);
    ASSERT_EQ(r.Error, 0);
    // feff is 0xFFFE with its low byte first, which is -2 as a signed 16-bit number.
    EXPECT_EQ(r.Value.toInt(), -2);
    comm.Disconnect();

    // Nobody connects: -1 after the wait.
    TComm lonely;
    lonely.SetListenAddress(QStringLiteral("127.0.0.1"));
    // With port 0 the system picks the port, and no client is told which.
    lonely.SetPort(QStringLiteral("0"));
    EXPECT_EQ(lonely.Listen(300), -1);
}

}  // namespace
