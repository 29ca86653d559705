/*
 * Serves one ZELK datalogger from a reader thread: Execute takes requests from the queue, or makes
 * a time-data request of its own after an idle period, and Serve picks the work by request kind.
 * Bus traffic goes through Ask and DoComm over the single FLink, so LinkSettings and MakeLink must
 * run first and Connect must succeed before a question is asked. Logged pages are assembled by
 * ReadPage and decoded by StorePage, which updates the element models and on-line records and
 * queues rows in FPendingOnline. FlushDataOnline then writes those rows in the same step. Each
 * request ends in SetState, which separates the reader's own requests from those of the queue.
 */
#include "comm/qor_dlr_zelk2123.h"

#include "comm/qor_usart_handler.h"
#include "comm/u_comm.h"
#include "comm/u_comm_rules.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/util/qor_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// The null carries its column type, so a bound parameter stays an integer even when there is no
// value to store.
QVariant NullInt() { return QVariant(QMetaType(QMetaType::Int)); }
QVariant NullDouble() { return QVariant(QMetaType(QMetaType::Double)); }

double RoundTo(double v, int places)
{
    const double f = std::pow(10.0, std::clamp(places, 0, 9));
    return std::round(v * f) / f;
}

// A reading's time as the workstation writes it in "sim.ini".
QDateTime ParseIniTime(const QString& text)
{
    const QString t = text.trimmed();
    // A format must match the whole text, so each shape needs its own entry and the first match
    // wins. A text with the date alone gives midnight.
    for (const char* f : {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    // An invalid time tells ReadSimulatedPage to use the model clock instead.
    return QDateTime();
}

double ParseIniNumber(const QString& text, double fallback)
{
    bool ok = false;
    const double v = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// An ICMP echo through the unprivileged datagram socket; -1 when the
// system offers none (the caller then tries a TCP connect) or -2 when no
// answer came.
int IcmpEcho(const QHostAddress& host, int timeoutMs)
{
    // The socket below speaks IPv4 alone, so another protocol is reported as "no ICMP here" and
    // Ping goes on to the TCP connect.
    if (host.protocol() != QAbstractSocket::IPv4Protocol)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // toIPv4Address returns the number in host byte order, while the socket address needs network
    // order.
    to.sin_addr.s_addr = htonl(host.toIPv4Address());
    icmphdr h{};
    h.type = ICMP_ECHO;
    // The identifier and checksum stay zero because Linux fills them in for an ICMP datagram
    // socket.
    h.un.echo.sequence = htons(1);
    QElapsedTimer t;
    t.start();
    if (::sendto(fd, &h, sizeof h, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        ::close(fd);
        // A send that fails also counts as "no ICMP", so Ping still makes its TCP attempt.
        return -1;
    }
    // Stays -2 unless an echo reply is received. Other messages that arrive are read and dropped,
    // and the loop goes on.
    int result = -2;
    while (t.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // On Linux a datagram ICMP socket delivers the message without the IP header, so the
        // buffer starts with the ICMP header itself.
        if (n >= ssize_t(sizeof(icmphdr)) && reinterpret_cast<icmphdr*>(buf)->type == ICMP_ECHOREPLY) {
            result = int(t.elapsed());
            break;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------

Tqor_dlr_zelk2123::Tqor_dlr_zelk2123(TqorDatalogger* aDatalogger, TRemoteServerConnection* rsc,
                                     TqorReaderOptions options, TqorZelkSettings settings)
    : Tqor_dlr_base(aDatalogger, rsc, std::move(options)), FSettings(std::move(settings))
{
    Log(QStringLiteral("Thread id: %1 CurrentThreadID: %2 action: create")
            .arg(Config()->datalogger_id)
            .arg(quintptr(QThread::currentThreadId())));
    // Inside a constructor the call resolves to this class's Initialize, so LinkSettings has run
    // and FTimeOfset is set when the next line logs it.
    Initialize(aDatalogger);
    Log(QStringLiteral("Time ofset: %1").arg(FTimeOfset));
}

Tqor_dlr_zelk2123::~Tqor_dlr_zelk2123()
{
    Log(QStringLiteral("Thread id: %1 CurrentThreadID: %2 action: destroy")
            .arg(Config()->datalogger_id)
            .arg(quintptr(QThread::currentThreadId())));
    // The thread has to be finished here rather than in the base destructor: Execute works with
    // members of this class, and they are destroyed as soon as this body returns.
    StopAndWait();
}

void Tqor_dlr_zelk2123::Initialize(TqorDatalogger* aDLR)
{
    // The base goes first because LinkSettings reads the configuration through Config().
    Tqor_dlr_base::Initialize(aDLR);
    LinkSettings();
}

// Copies the connection values of the current snapshot into members. It runs at construction and
// again at the start of Execute, and MakeLink and Connect rely on the result, so a change made
// here must come before MakeLink.
void Tqor_dlr_zelk2123::LinkSettings()
{
    const auto c = Config();
    FTimeOfset = c->time_ofset;
    FConnectionType = c->connection_type;
    FAddress = BusAddress(c->address);
    FWSC = TqorCommRules::IsListeningVersion(c->version);
    if (FWSC) {
        // Only the logger of this row may connect: its address must be usable.
        QHostAddress a(c->ip_address.trimmed());
        // Text that is not a literal address is looked up as a host name. The lookup blocks, and
        // the first address found becomes the single permitted peer.
        if (a.isNull() && !c->ip_address.trimmed().isEmpty()) {
            const QHostInfo info = QHostInfo::fromName(c->ip_address.trimmed());
            if (!info.addresses().isEmpty())
                a = info.addresses().first();
        }
        // The port must lie in 1 to 65535 and the peer must be known. Otherwise Connect returns -1
        // in listening mode without opening the port.
        FListenUsable = !a.isNull() && c->port > 0 && c->port < 65536;
        FListenPeer = FListenUsable ? a.toString() : QString();
        if (!FListenUsable)
            Log(QStringLiteral("Tqor_dlr_zelk2123.Create: naslouchani odmitnuto, ip_address '%1' port %2 nejsou pouzitelne")
                    .arg(c->ip_address)
                    .arg(c->port),
                ltError);
    }
}

// Reads the address as hexadecimal whatever its digits look like: "12" is padded to "0012" and
// gives 18, not 12. Text that is empty, not hexadecimal or above FFFF gives 0.
std::uint16_t Tqor_dlr_zelk2123::BusAddress(const QString& aAddress)
{
    QString a = aAddress.trimmed().toUpper();
    while (a.size() < 4)
        a.prepend(u'0');
    bool ok = false;
    const uint v = a.toUInt(&ok, 16);
    return ok && v <= 0xFFFF ? std::uint16_t(v) : std::uint16_t(0);
}

// Decodes seven BCD bytes from aAt in the order second, minute, hour, one unused byte, day, month,
// two-digit year. Bytes 30 15 08 02 24 12 24 give 24 December 2024, 08:15:30. The unused byte must
// still be valid BCD, or the whole time is refused.
QDateTime Tqor_dlr_zelk2123::BcdTime(const QByteArray& aBytes, int aAt)
{
    // Checked before any byte is read, so a short page gives an invalid time instead of a read
    // past its end.
    if (aBytes.size() < aAt + 7)
        return QDateTime();
    int v[7];
    for (int i = 0; i < 7; ++i) {
        const auto b = BcdToByte(std::uint8_t(aBytes[aAt + i]));
        if (!b)
            return QDateTime();
        v[i] = *b;
    }
    const QDate d(2000 + v[6], v[5], v[4]);
    const QTime t(v[2], v[1], v[0]);
    // Correct BCD can still name a day or hour that does not exist, such as 31 February or hour
    // 24.
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t);
}

// Tries the lock without waiting, so a caller on another thread is not held up by the reader. On
// false aOut is unchanged and the caller has to ask again later; an empty value with true means no
// version is held.
bool Tqor_dlr_zelk2123::p_mdl_version(QByteArray& aOut) const
{
    std::unique_lock<std::mutex> l(FVersionLock, std::try_to_lock);
    if (!l.owns_lock())
        return false;
    aOut = m_mdl_version;
    return true;
}

// ---------------------------------------------------------------------------
// The link

void Tqor_dlr_zelk2123::MakeLink()
{
    const auto c = Config();
    FLink = std::make_unique<TComm>();
    // Lets a running exchange notice that the thread is to end, instead of waiting out its full
    // timeout.
    FLink->SetAbortCheck([this] { return Terminated(); });
    FLink->SetOnNewData([this](const QString& hex) { Log(QStringLiteral("DoComm DATA:") + hex); });
    FLink->SetDataLoggerAddr(FAddress);
    if (FWSC) {
        FLink->SetConnType(0);
        FLink->SetListenAddress(QStringLiteral("0.0.0.0"));
        FLink->SetPort(QString::number(c->port));
        // FListenPeer is empty when the configured address was unusable, but Connect has then
        // already refused before Listen is reached.
        FLink->SetAllowedPeer(QHostAddress(FListenPeer));
        FLink->SetOnRefusedPeer([this](const QString& peer) {
            Log(QStringLiteral("Naslouchani: cizi spojeni odmitnuto z ") + peer, ltError);
        });
    } else if (FConnectionType == 2) {
        FLink->SetConnType(1);
        // Configured serial ports count from 1 and the ttyS devices from 0, so port 3 becomes
        // /dev/ttyS2. Port 0 is held at ttyS0. A SerialDevice function in the settings replaces
        // this mapping.
        const QString device = FSettings.SerialDevice ? FSettings.SerialDevice(c->port)
                                                      : QStringLiteral("/dev/ttyS%1").arg(std::max(0, c->port - 1));
        FLink->SetPort(device);
        FLink->SetBaudRate(TComm::kDefaultBaudRate);
        Log(QStringLiteral("COM%1 -> ").arg(c->port) + device);
    } else {
        FLink->SetConnType(0);
        // In embedded mode both the address and the port come from the embedded settings, and the
        // logger's row is not used for either.
        FLink->SetIPAdress(FCoreMode == cmEmbeded ? FEmbededIP : c->ip_address.trimmed());
        FLink->SetPort(FCoreMode == cmEmbeded ? FEmbededPort : QString::number(c->port));
    }
    // Listening is tested too because a listening logger uses a TCP socket even if its row says
    // type 2, and so must not get the serial limits.
    if (FConnectionType == 2 && !FWSC) {
        FLink->SetTimeouts(FSettings.SerialExchangeMs, FSettings.SerialReceiveMs, FSettings.ConnectMs);
    } else if (FConnectionType == 5) {
        FLink->SetTimeouts(FSettings.Tcp5ExchangeMs, FSettings.Tcp5ReceiveMs, FSettings.ConnectMs);
        FLink->SetIdleWaitEndsExchange(false);
    } else {
        FLink->SetTimeouts(FSettings.TcpExchangeMs, FSettings.TcpReceiveMs, FSettings.ConnectMs);
    }
}

// Returns 0 when FLink is ready for DoComm and another value otherwise. Listening loggers reuse or
// await an incoming connection, type 5 dials and reports every failure as -2, and the rest dial
// and pass on the link's own code.
int Tqor_dlr_zelk2123::Connect()
{
    if (!FLink)
        return -2;
    if (FWSC) {
        if (!FListenUsable)
            return -1;
        // Let the link see what happened to the kept connection meanwhile.
        QCoreApplication::processEvents();
        // Disconnect leaves a listening link open, so the connection of an earlier request is
        // normally reused here.
        if (FLink->IsConnected())
            return 0;
        // An error held from the last connection has to be cleared before listening, since DoComm
        // sends nothing while the link still holds one.
        if (FLink->SocketError() != 0) {
            Log(QStringLiteral("Connect Err before listening: err:%1").arg(FLink->SocketError()));
            FLink->ResetError();
            Log(QStringLiteral("Connect Err after Cose: err:%1").arg(FLink->SocketError()));
        }
        Log(QStringLiteral("Listening: port %1").arg(Config()->port));
        // Blocks for up to ListenWaitMs while the logger dials in. During that time the reader
        // serves no other request.
        if (FLink->Listen(FSettings.ListenWaitMs) != 0) {
            Log(QStringLiteral("Timeout"));
            return -1;
        }
        return 0;
    }
    if (FConnectionType == 5) {
        Log(QStringLiteral("ID Connect"));
        const int rc = FLink->Connect();
        if (rc != 0) {
            Log(QStringLiteral("ID Connect EXC:") + QString::number(rc));
            return -2;
        }
        Log(QStringLiteral("ID Connect OK"));
        return 0;
    }
    // The serial device is closed first so that each request opens it afresh.
    if (FConnectionType == 2)
        FLink->Disconnect();
    const int rc = FLink->Connect();
    if (rc != 0)
        Log(QStringLiteral("Connect: %1 %2 err:%3").arg(FLink->IPAdress(), FLink->Port()).arg(rc), ltError);
    return rc;
}

void Tqor_dlr_zelk2123::Disconnect()
{
    // A listening link stays open between requests: the logger makes that connection, and the
    // reader could not restore it by dialling.
    if (FLink && !FWSC)
        FLink->Disconnect();
    ExitExecSubFunction(QStringLiteral("Disconnect:before"));
}

// Sends the prepared frame of aRequest and stores the answer in the same object. Returns 0 for an
// answer and a negative value for a failure, so callers may test either for nonzero or for below
// zero.
int Tqor_dlr_zelk2123::DoComm(TDLRCommInterface& aRequest)
{
    if (!FLink)
        return -2;
    // Both parts of the old answer are emptied first, so a failed exchange cannot leave the
    // previous answer to be decoded as new.
    aRequest.DLRInputData = R_USART_QOR{};
    aRequest.ResponseMessage = RQORMessage{};
    int rc = FLink->DoComm(aRequest);
    if (rc > 0)
        rc = -1;  // an error the link held from before: nothing was sent
    if (rc != 0)
        Log(QStringLiteral("DoComm exit 0 (%1)").arg(rc));
    else
        Log(QStringLiteral("DoComm exit 00"));
    return rc;
}

// Fills in the message, builds the frame and runs the exchange. A nonzero moduleAddress becomes
// the destination and sets the resend flag, so "0012" is sent to 0x0012 with resend on. Zero
// addresses the logger itself through FAddress. Connect must have succeeded beforehand.
int Tqor_dlr_zelk2123::Ask(TDLRCommInterface& q, std::uint8_t cmd, std::uint16_t idvar, const QByteArray& data,
                           std::uint16_t moduleAddress)
{
    RQORMessage& m = q.RequestMessage;
    m.typ = cmd;
    m.addr_src = qorframe::kPcAddress;
    m.idvar = idvar;
    m.data = data;
    m.resend = moduleAddress != 0;
    m.addr_dst = moduleAddress != 0 ? moduleAddress : FAddress;
    // A frame that cannot be built gives -2 before anything is sent.
    if (!q.PrepareRequest())
        return -2;
    return DoComm(q);
}

QByteArray Tqor_dlr_zelk2123::ValueBytes(const TDLRCommInterface& q)
{
    // An IDVAR answer's data ends with the frame's closing marker.
    const QByteArray& d = q.ResponseMessage.data;
    // Without data there is no marker to cut off. Otherwise an answer of three bytes carries a
    // value of two.
    return d.isEmpty() ? d : d.left(d.size() - 1);
}

// Sends the mode command to the logger, not to a module. The outcome of the exchange goes to the
// log alone, and 0 is returned either way, so callers cannot tell from the result whether the mode
// has changed.
int Tqor_dlr_zelk2123::SetDataloggerMode(int mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    const QString what = mode == 0 ? QStringLiteral(" Set: service mode") : QStringLiteral(" Set: normal mode");
    Log(what);
    TDLRCommInterface q(rtReadIdVar);
    const int rc = Ask(q, qorframe::cmdSetMode, 0x011A, QByteArray(1, char(mode == 0 ? 30 : 3)));
    Log(what + (rc < 0 ? QStringLiteral("... error") : QStringLiteral("... ok")));
    return 0;
}

// Returns the round trip in milliseconds, where 0 is a valid fast answer, or -1 for no answer. A
// Ping function in the settings replaces the network test; without one ICMP is tried first and a
// TCP connect only where ICMP is not available.
int Tqor_dlr_zelk2123::Ping(const QString& host)
{
    const int port = Config()->port;
    if (FSettings.Ping)
        return FSettings.Ping(host, port, FSettings.PingTimeoutMs);
    // The host goes to the socket calls as an address, never through a shell.
    QHostAddress a(host.trimmed());
    if (a.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host.trimmed());
        if (info.addresses().isEmpty())
            return -1;
        a = info.addresses().first();
    }
    const int icmp = IcmpEcho(a, FSettings.PingTimeoutMs);
    // The two negative codes differ: -2 means the echo was sent and nobody answered, which is
    // final, while -1 means no echo could be sent and leads on to the TCP attempt.
    if (icmp != -1)
        return icmp >= 0 ? icmp : -1;
    // Without ICMP for this user: does the logger's port answer?
    QTcpSocket s;
    QElapsedTimer t;
    t.start();
    s.connectToHost(a, quint16(port));
    if (!s.waitForConnected(FSettings.PingTimeoutMs)) {
        const bool refused = s.error() == QAbstractSocket::ConnectionRefusedError;
        return refused ? int(t.elapsed()) : -1;  // a refusal is an answer of the host
    }
    const int rtt = int(t.elapsed());
    s.abort();
    return rtt;
}

// ---------------------------------------------------------------------------
// The loop

void Tqor_dlr_zelk2123::Execute()
{
    Log(QStringLiteral("Thread id: %1 CurrentThreadID: %2 action: execute start")
            .arg(Config()->datalogger_id)
            .arg(quintptr(QThread::currentThreadId())));
    // The snapshot may have been replaced since the reader was created.
    LinkSettings();
    // Built after LinkSettings, whose members it reads, and on the thread that uses the link and
    // drops it at the end of this method.
    MakeLink();
    // Seeds the reading time from the model, so StorePage can recognise a page that was already
    // stored before this reader started.
    if (TqorDatalogger* d = Config()->model)
        Tqor_dlr_base::SetReadingTime(d->ReadingTime());
    {
        QSqlQuery q(Db());
        // The query returns no rows. Its success alone shows that both calibration columns exist,
        // and FHasValueC then decides whether they are computed and written.
        FHasValueC = q.exec(QStringLiteral("SELECT valuec, statec FROM DataOnline WHERE 1 = 0"));
    }
    QElapsedTimer idle;
    idle.start();
    while (!Terminated()) {
        TDLRCommInterface* r = GetRequest();
        std::unique_ptr<TDLRCommInterface> own;
        if (!r) {
            // The wait is cut into pieces of at most one second, so the loop looks at Terminated
            // regularly. With 60000 ms allowed and 59500 passed, it waits 500 ms.
            const qint64 left = FSettings.IdleMs - idle.elapsed();
            if (left > 0) {
                WaitForWork(int(std::min<qint64>(left, 1000)));
                continue;
            }
            Log(QStringLiteral("WAR No data in queue - autoRequest TimeData"));
            own = std::make_unique<TDLRCommInterface>(rtGetTimeData);
            own->FID = kOwnRequestId;
            // This request never entered the queue, so its status is set directly; SetState treats
            // it the same way through the own flag.
            own->FCommStatus = msProcessed;
            r = own.get();
        }
        // Cleared for each request. SetState sets it on a final status, and the handler below
        // relies on it to know whether the request may still be written.
        FAnswered = false;
        try {
            Serve(*r, own != nullptr);
        } catch (const std::exception& e) {
            LogExceptionStack(QStringLiteral("Tqor_dlr_zelk2123.Execute"), QString::fromUtf8(e.what()));
            LogException(QStringLiteral("Tqor_dlr_zelk2123.Execute"), e, QStringLiteral("general error"));
            // The dialog is told, instead of waiting into its own limit. A
            // request already answered may be the dialog's by now: untouched.
            if (!FAnswered)
                SetState(*r, msTimeOut, own != nullptr);
        }
        // Idle time counts from the end of the work. Counted from its start, a long pass would
        // trigger the next automatic read at once.
        idle.restart();
    }
    // Drops the link on its own thread, including a listening connection that Disconnect had left
    // open.
    FLink.reset();
    SaveStateOff();
    Log(QStringLiteral("Thread id: %1 CurrentThreadID: %2 action: execute end")
            .arg(Config()->datalogger_id)
            .arg(quintptr(QThread::currentThreadId())));
}

// The reader going away marks its logger with state 0. Only that column (and
// the time id of its change) is written: the row's other columns may hold
// edits of the dialog that are not the reader's to save.
void Tqor_dlr_zelk2123::SaveStateOff()
{
    const auto c = Config();
    // A negative id means none was obtained, and the column is then written as null.
    const int timeId = GetNewTimeId();
    const bool saved = RunStep(QStringLiteral("Err: Datalogger state "), [&] {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE Datalogger SET state = 0, time_id_state_changed = :t WHERE "
                                              "customer_id = :c AND datalogger_id = :d"),
                               TqorParams{{QStringLiteral("t"), timeId < 0 ? NullInt() : QVariant(timeId)},
                                          {QStringLiteral("c"), c->customer_id},
                                          {QStringLiteral("d"), c->datalogger_id}});
    });
    TqorDatalogger* d = c->model;
    // The model follows the database: its state field is changed only after the update succeeded,
    // and through PostToMain instead of directly from this thread.
    if (saved && d && Options().PostToMain)
        Options().PostToMain([d] {
            if (TqorField* f = d->qorRecord ? d->qorRecord->GetFieldByName(QStringLiteral("state")) : nullptr)
                f->SetValue(0);
        });
}

// The one place where a request changes state. A queued request goes through FinishRequest, and
// the reader's own simply takes the value. After a final state the request may belong to the
// dialog again, so result fields must be filled in before this call.
void Tqor_dlr_zelk2123::SetState(TDLRCommInterface& r, TDLRCommStatus s, bool own)
{
    // Noted before FinishRequest hands the request over, so an exception raised afterwards does
    // not make Execute answer it a second time.
    if (IsFinalCommStatus(s))
        FAnswered = true;
    if (own)
        r.FCommStatus = s;
    else
        FinishRequest(&r, s);
}

// Filters requests by logger and then branches on the kind. Each branch has to end in a final
// state, because the dialog waits for one.
void Tqor_dlr_zelk2123::Serve(TDLRCommInterface& r, bool own)
{
    BeginPass();
    const auto c = Config();
    if (r.FReqType != rtNothing) {
        // A selection of 0 or more names one logger. With 7 selected, logger 7 is served even when
        // inactive, while logger 8 answers msOK without doing any work. A negative selection means
        // all loggers, and then the inactive ones are passed over.
        const int selection = c->ci.DataloggerSelection;
        if (selection >= 0 && selection != c->datalogger_id) {
            Log(QStringLiteral(" Datalogger selection, only dlr_id:") + QString::number(selection));
            SetState(r, msOK, own);
            return;
        }
        if (selection < 0 && c->active == 0) {
            Log(QStringLiteral(" Datalogger is NOT active"));
            SetState(r, msOK, own);
            return;
        }
    }
    auto unknown = [&] {
        r.FCommStatusParam = 0;
        SetState(r, msUnknown, own);
    };
    switch (r.FReqType) {
    case rtNothing:
        // Nothing to do is still an answer: the dialog must not wait for it.
        unknown();
        break;
    case rtDevelop:
        ServeExchange(r, own, false, QStringLiteral("rtDevelop"));
        break;
    case rtReadIdVar:
        ServeExchange(r, own, false, QStringLiteral("rtReadIdVar"));
        break;
    case rtReadVersion:
        // The true flag clears the remembered version once connected and stores the new one, which
        // the two kinds above leave alone.
        ServeExchange(r, own, true, QStringLiteral("rtReadVersion"));
        break;
    case rtCheckComm:
        CheckComm(r, own);
        break;
    case rtWriteIdvar:
        // Writes travel as rtReadIdVar requests; this kind is not served.
        unknown();
        break;
    case rtGetTimeData:
        EnterExecSubFunction(QStringLiteral("rtGetTimeData"));
        TimeData(r, own);
        ExitExecSubFunction(QStringLiteral("rtGetTimeData"));
        break;
    case rtGetEventData:
        SetState(r, msNotConnected, own);
        break;
    case rtChangeHandling:
        EnterExecSubFunction(QStringLiteral("rtChangeHandling"));
        ChangeHandlingRequest(r, own);
        ExitExecSubFunction(QStringLiteral("rtChangeHandling"));
        break;
    case rtRestartDatalogger:
        ServeOwnCommand(r, own, qorframe::cmdRestart, QByteArray(), QStringLiteral("rtRestartDatalogger"));
        break;
    case rtSetCurrentTime: {
        TBcdTime bcd{};
        // A time that does not fit into BCD ends the request before the link is opened.
        if (!DateTimeToBcd(bcd, ModelNow())) {
            SetState(r, msTimeOut, own);
            break;
        }
        // Seven fixed bytes are followed by the seven BCD bytes of the time, 14 in all. The time
        // is that of the model clock, not read directly from the system.
        QByteArray data = QByteArray::fromHex("00000000070003");
        data.append(reinterpret_cast<const char*>(bcd.data()), 7);
        ServeOwnCommand(r, own, qorframe::cmdWriteMemory, data, QStringLiteral("rtSetCurrentTime"));
        break;
    }
    case rtGetTimeDataTest:
        EnterExecSubFunction(QStringLiteral("rtGetTimeDataTest"));
        TimeDataTest(r, own);
        ExitExecSubFunction(QStringLiteral("rtGetTimeDataTest"));
        break;
    case rtCheckCommTest: {
        EnterExecSubFunction(QStringLiteral("rtCheckCommTest"));
        SetState(r, msConnecting, own);
        const QString path = FSettings.SimIniPath.isEmpty()
                                 ? QCoreApplication::applicationDirPath() + QStringLiteral("/sim.ini")
                                 : FSettings.SimIniPath;
        QSettings ini(path, QSettings::IniFormat);
        // Reported from the settings file without using the link; a missing entry gives 0. It is
        // set before the final state because r must not be written after that.
        r.FCommStatusParam = ini.value(QStringLiteral("datalogger/status"), 0).toInt();
        SetState(r, msOK, own);
        ExitExecSubFunction(QStringLiteral("rtCheckCommTest"));
        break;
    }
    case rtClearFifo:
        ClearFifo(r, own);
        break;
    case rtDownloadConfiguration:
        DownloadConfiguration(r, own, false);
        break;
    case rtDownloadFlashConfiguration:
        DownloadConfiguration(r, own, true);
        break;
    case rtUploadConfiguration:
        UploadConfiguration(r, own);
        break;
    case rtUploadConfiguration_2:
        UploadConfiguration2(r, own);
        break;
    default:
        // The kinds without work here.
        unknown();
        break;
    }
}

// Wraps work in the common sequence: msConnecting, Connect, work, Disconnect, final state. The
// work returns the state and leaves its results in r, and it must not call SetState with a final
// status itself.
void Tqor_dlr_zelk2123::ServeLinked(TDLRCommInterface& r, bool own, const QString& name, bool clearVersion,
                                    const std::function<TDLRCommStatus()>& work,
                                    const std::function<void(int)>& notConnected)
{
    EnterExecSubFunction(name);
    SetState(r, msConnecting, own);
    const int rc = Connect();
    if (rc != 0) {
        // Runs before the final state, so the callback can still write to the request.
        if (notConnected)
            notConnected(rc);
        SetState(r, msNotConnected, own);
        Disconnect();
        ExitExecSubFunction(name);
        return;
    }
    // Cleared only after a successful connect, so a logger that cannot be reached keeps the
    // version last read from it.
    if (clearVersion) {
        std::lock_guard<std::mutex> l(FVersionLock);
        m_mdl_version.clear();
    }
    TDLRCommStatus state = msTimeOut;
    try {
        state = work();
    } catch (...) {
        // The link closes and the dialog gets its answer; the pass logs it.
        Disconnect();
        ExitExecSubFunction(name);
        // No final state has been set yet, so Execute can still answer the request with msTimeOut
        // after logging a standard exception.
        throw;
    }
    // The link is closed before the answer is given. Once the dialog has its answer, nothing here
    // touches the request again.
    Disconnect();
    SetState(r, state, own);
    ExitExecSubFunction(name);
}

void Tqor_dlr_zelk2123::ServeExchange(TDLRCommInterface& r, bool own, bool keepAnswer, const QString& name)
{
    ServeLinked(r, own, name, keepAnswer, [&] {
        // The dialog built the frame; a version request it left unbuilt asks
        // the logger itself.
        if (r.RequestMessage.qor_message.isEmpty()) {
            // Only a version request without a command is completed here. Other kinds are expected
            // to come with their message filled in, and just have the frame built from it.
            if (r.FReqType == rtReadVersion && r.RequestMessage.typ == 0) {
                r.RequestMessage.typ = qorframe::cmdReadVersion;
                r.RequestMessage.addr_src = qorframe::kPcAddress;
                r.RequestMessage.addr_dst = FAddress;
            }
            r.PrepareRequest();
        }
        const int rc = DoComm(r);
        if (rc == 0 && keepAnswer) {
            // The lock covers the copy and not the exchange before it, so p_mdl_version is refused
            // only for a moment.
            std::lock_guard<std::mutex> l(FVersionLock);
            m_mdl_version = r.ResponseMessage.data;
        }
        return rc == 0 ? msOK : msTimeOut;
    });
}

void Tqor_dlr_zelk2123::ServeOwnCommand(TDLRCommInterface& r, bool own, std::uint8_t cmd, const QByteArray& data,
                                        const QString& name)
{
    // The true flag also drops the remembered version, so it has to be read again after one of
    // these commands.
    ServeLinked(r, own, name, true, [&] { return Ask(r, cmd, 0, data) == 0 ? msOK : msTimeOut; });
}

// Tests the logger in stages and reports in FCommStatusParam how far it got: 1 for no ping, 2 for
// a ping without a connection, 3 for a version answer. If the version question fails, the state is
// msTimeOut and the parameter keeps the value it came with.
void Tqor_dlr_zelk2123::CheckComm(TDLRCommInterface& r, bool own)
{
    EnterExecSubFunction(QStringLiteral("rtCheckComm"));
    SetState(r, msConnecting, own);
    const auto c = Config();
    TqorDatalogger* d = c->model;
    // Connection type 3 is answered with msOK without a ping or a connect.
    if (FConnectionType == 3) {
        SetState(r, msOK, own);
        ExitExecSubFunction(QStringLiteral("rtCheckComm"));
        return;
    }
    auto pingErr = [d] {
        // The counter stops at 100. It rises when ping or connect fails, and goes back to 0 only
        // when the version was read.
        if (d)
            d->SetPingErrCnt(std::min(100, d->PingErrCnt() + 1));
    };
    // Any echo counts: a logger on the same network answers within the
    // first millisecond.
    int rtt = Ping(c->ip_address);
    // A second try, so that one lost packet does not count as an unreachable logger.
    if (rtt < 0)
        rtt = Ping(c->ip_address);
    TDLRCommStatus state;
    if (rtt < 0) {
        pingErr();
        r.FCommStatusParam = 1;
        state = msNotConnected;
    } else if (Connect() != 0) {
        pingErr();
        r.FCommStatusParam = 2;
        state = msNotConnected;
    } else {
        {
            std::lock_guard<std::mutex> l(FVersionLock);
            m_mdl_version.clear();
        }
        if (Ask(r, qorframe::cmdReadVersion, 0, QByteArray()) != 0) {
            state = msTimeOut;
        } else {
            if (d)
                d->SetPingErrCnt(0);
            r.FCommStatusParam = 3;
            std::lock_guard<std::mutex> l(FVersionLock);
            m_mdl_version = r.ResponseMessage.data;
            state = msOK;
        }
    }
    Disconnect();
    // Logged before SetState, since the parameter belongs to the request and may not be read after
    // the final answer.
    Log(QStringLiteral("Kontrola komunikace %1 IP:").arg(r.FCommStatusParam) + c->ip_address);
    SetState(r, state, own);
    ExitExecSubFunction(QStringLiteral("rtCheckComm"));
}

void Tqor_dlr_zelk2123::ClearFifo(TDLRCommInterface& r, bool own)
{
    // Sends the command up to three times. One failure makes the result msTimeOut, but the
    // remaining commands are still sent.
    ServeLinked(r, own, QStringLiteral("rtClearFifo"), false, [&] {
        Log(QStringLiteral("Fifo value: "));
        bool all = true;
        for (int i = 0; i < 3 && !Terminated(); ++i) {
            TDLRCommInterface q(rtClearFifo);
            if (Ask(q, qorframe::cmdReadIdVar, 0x0206, QByteArray(1, char(5))) != 0)
                all = false;
            Pause(FSettings.FifoClearPauseMs);
        }
        return all ? msOK : msTimeOut;
    });
}

// Sleeps in steps of 5 ms so that a stop request is noticed quickly. PauseFactor scales the wait:
// 500 ms with a factor of 0.5 lasts 250 ms, and a negative product counts as no wait.
void Tqor_dlr_zelk2123::Pause(int ms)
{
    const auto until = std::chrono::steady_clock::now()
                       + std::chrono::milliseconds(qint64(std::max(0.0, ms * FSettings.PauseFactor)));
    while (!Terminated() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Tqor_dlr_zelk2123::IncCommErr()
{
    if (TqorDatalogger* d = Config()->model)
        d->SetCommErrCnt(std::min(100, d->CommErrCnt() + 1));
}

// ---------------------------------------------------------------------------
// Logged data

void Tqor_dlr_zelk2123::TimeData(TDLRCommInterface& r, bool own)
{
    const auto c = Config();
    TqorDatalogger* d = c->model;
    UpdateChangeHandling();
    Log(QStringLiteral(" Pocet prvku: ") + QString::number(c->elements.size()));
    auto unableToConnect = [&] {
        SetState(r, msNotConnected, own);
        IncCommErr();
        Log(QStringLiteral(" Unable to connect (rtGetTimeData)"));
    };
    if (c->protver == 2) {
        UpdateObjects();
        if (Connect() != 0) {
            unableToConnect();
        } else {
            Log(QStringLiteral(" IP:") + c->ip_address + QStringLiteral(" rtGetTimeData"));
            UpdateElements_2();
            const int n = FifoGetUser(-1);
            // An empty FIFO and a failed count (-1) are treated alike, and both raise the error
            // counter.
            if (n < 1) {
                IncCommErr();
            } else {
                // The page limit keeps one request from occupying the reader for too long; the
                // remaining pages wait for the next request. The error counter is reset only by a
                // page that was really stored.
                for (int i = 0; i < std::min(n, kPagesPerRequest) && !Terminated(); ++i)
                    if (ReadPage(TPageKind::Version2, true) == 1 && d)
                        d->SetCommErrCnt(0);
            }
            // The request is answered before the module checks and events, so r must not be used
            // further down in this branch.
            SetState(r, msOK, own);
        }
        const QTime now = ModelNow().time();
        // The check runs when a request happens to fall on minute 0, 20 or 40 of the hours 7 to
        // 17: 07:20 and 17:40 qualify, 18:00 does not.
        if (TqorCommRules::ChecksFreezerModulesByClock(c->customer_id) && now.hour() >= 7 && now.hour() <= 17
            && now.minute() % 20 == 0)
            for (const auto& m : c->modules)
                if (TqorCommRules::IsFreezerModule(m.modul_type))
                    ModuleCheck(m);
        Log(QStringLiteral(" MFREZ2 TEST"));
        const int events = FifoGetUser(0x0405);
        Log(QStringLiteral(" Pocet udalosti: ") + QString::number(events));
        ReadEvents(events, TEventSource::Logger2, nullptr);
        Disconnect();
    } else {
        UpdateObjects();
        SetState(r, msConnecting, own);
        if (Connect() != 0) {
            unableToConnect();
        } else {
            Log(QStringLiteral(" IP:") + c->ip_address + QStringLiteral(" rtGetTimeData"));
            UpdateDatalogger();
            UpdateElements();
            const int n = FifoGetUser(-1);
            if (n < 1) {
                IncCommErr();
            } else {
                const bool freezer = TqorCommRules::IsFreezerVersion(c->version);
                // Freezer pages are read without carrying into the objects, because StorePage
                // calls ElementToObject itself when the page time changes.
                for (int i = 0; i < std::min(n, kPagesPerRequest) && !Terminated(); ++i)
                    if (ReadPage(freezer ? TPageKind::Freezer : TPageKind::Version1, !freezer) == 1 && d)
                        d->SetCommErrCnt(0);
            }
            for (const auto& m : c->modules)
                if (TqorCommRules::IsFreezerModule(m.modul_type))
                    ModuleCheck(m);
            if (TqorCommRules::IsLoggerFreezerVersion(c->version)) {
                const int e = FifoGetUser(0x0301);
                Log(QStringLiteral("Datalogger event: ") + QString::number(e));
                ReadEvents(e, TEventSource::Logger, nullptr);
            }
            SetState(r, msOK, own);
        }
        Disconnect();
    }
    SetQOrState(0, d ? d->CommErrCnt() : 0, ModelNow());
}

// Puts the logger into service mode, reads the module's events and returns to normal mode. The
// logger must already be connected.
void Tqor_dlr_zelk2123::ModuleCheck(const RReaderModuleCfg& m)
{
    Log(QStringLiteral(" Kontrola modulu FREZ ") + m.address);
    const int pauses[4] = {500, 500, 500, 1500};
    // The mode command is repeated before each pause, four times in all, because its result is not
    // checked. The pauses add up to three seconds at a PauseFactor of 1.
    for (int p : pauses) {
        SetDataloggerMode(0);
        Pause(p);
    }
    const int k = GetModuleFifoCount(m, 0x0301);
    ReadEvents(k, TEventSource::Module, &m);
    // A failed count does not skip this step: GetModuleFifoCount turns standard exceptions into -2
    // instead of passing them on.
    SetDataloggerMode(1);
}

// Asks the logger for a number of waiting entries. The argument -1 selects the main FIFO, 0x0301
// for freezer versions and 0x0305 otherwise; another value is used as the variable itself. Returns
// -1 when there is no answer, no data, or a value that is not a number.
int Tqor_dlr_zelk2123::FifoGetUser(int idvar)
{
    const auto c = Config();
    std::uint16_t id = std::uint16_t(idvar);
    if (idvar == -1) {
        id = TqorCommRules::IsFreezerVersion(c->version) ? 0x0301 : 0x0305;
        if (TqorCommRules::IsFreezerVersion(c->version))
            Log(QStringLiteral(" IP:") + c->ip_address + QStringLiteral(" FREZ"));
    }
    TDLRCommInterface q(rtReadIdVar);
    int result = -1;
    if (Ask(q, qorframe::cmdReadIdVar, id, QByteArray()) == 0) {
        // The count is the value bytes alone, in the type the logger names.
        const QByteArray v = ValueBytes(q);
        QVariant value;
        if (!v.isEmpty() && DecodeTypedValue(q.ResponseMessage.idvart, v, value)) {
            bool ok = false;
            const int n = value.toInt(&ok);
            result = ok ? n : -1;
        }
    }
    Log(QStringLiteral("Fifo:") + QString::number(result));
    return result;
}

// Like FifoGetUser, but addressed to a module and decoded without the type field. Two bytes are
// taken low byte first, so 2C 01 gives 300, and a single byte stands for itself. Returns -1
// without a usable answer and -2 after an exception.
int Tqor_dlr_zelk2123::GetModuleFifoCount(const RReaderModuleCfg& aModule, int idvar)
{
    int result = -1;
    try {
        TDLRCommInterface q(rtReadIdVar);
        const std::uint16_t id = idvar == -1 ? 0x0301 : std::uint16_t(idvar);
        if (Ask(q, qorframe::cmdReadIdVar, id, QByteArray(), BusAddress(aModule.address)) == 0) {
            const QByteArray v = ValueBytes(q);
            if (v.size() >= 2)
                result = std::uint8_t(v[0]) | (std::uint8_t(v[1]) << 8);
            else if (v.size() == 1)
                result = std::uint8_t(v[0]);
        }
    } catch (const std::exception&) {
        result = -2;
    }
    Log(QStringLiteral("Fifo:") + QString::number(result));
    return result;
}

int Tqor_dlr_zelk2123::ReadPageToOnLineData()
{
    // The false flag leaves the objects alone after the page, so for a Version1 page the caller
    // has to run ElementToObject itself.
    return ReadPage(TqorCommRules::IsFreezerVersion(Config()->version) ? TPageKind::Freezer : TPageKind::Version1,
                    false);
}

int Tqor_dlr_zelk2123::ReadPageToOnLineData2() { return ReadPage(TPageKind::Version2, false); }

// Gets the time id under which the page's rows are saved, with one retry. ReadingTime must already
// hold the page's time, since it is copied into the model here. Without an id the page is still
// stored.
bool Tqor_dlr_zelk2123::NewTimeId()
{
    int id = GetNewTimeId();
    if (id < 0) {
        Log(QStringLiteral("GetNewTimeId() (retry)"), ltError);
        id = GetNewTimeId();
        Log(QStringLiteral("GetNewTimeId() (retry) done ") + QString::number(id));
    }
    if (id < 0)
        Log(QStringLiteral("GetNewTimeId() selhalo dvakrat: radky stranky se ulozi bez time_id"), ltError);
    SetSaveTime_id(id < 0 ? -1 : id);
    if (TqorDatalogger* d = Config()->model) {
        RCustomerInfo ci = d->HW_ci();
        // The two holders mark a missing id differently: the reader keeps -1, the model 0.
        ci.SaveTime_id = id < 0 ? 0 : id;
        ci.SaveTimeStamp = ReadingTime();
        d->SetHW_ci(ci);
    }
    return id >= 0;
}

// Fetches one page from the logger and stores it. Returns 1 when stored, 0 when it was incomplete,
// refused or not saved, and -1 when the DataOnline table is unavailable. Callers reset the error
// counter on 1 alone.
int Tqor_dlr_zelk2123::ReadPage(TPageKind kind, bool carryIntoObjects)
{
    const auto c = Config();
    if (!TestTable(QStringLiteral("DataOnline"))) {
        Log(QStringLiteral("ReadPageToOnLineData - table reopen"));
        // The second test gives the table another chance; only a repeated failure gives up and
        // goes to HandleDbError.
        if (!TestTable(QStringLiteral("DataOnline"))) {
            Log(QStringLiteral("ReadPageToOnLineData #001"), ltError);
            HandleDbError();
            return -1;
        }
    }
    const int count = int(c->elements.size());
    QByteArray page;
    bool complete = true;
    if (kind == TPageKind::Freezer) {
        TDLRCommInterface q(rtReadIdVar);
        const int rc = Ask(q, qorframe::cmdReadIdVar, 0x0F11, QByteArray());
        page = ValueBytes(q);
        Log(QStringLiteral("ReadPageToOnLineData: iComm=%1  data %2 B ").arg(rc).arg(page.size()));
        // A freezer page is a single answer of exactly 32 bytes. StorePage relies on that size
        // when it reads the entries at fixed places.
        if (rc != 0 || page.size() != 32) {
            Log(QStringLiteral("ReadPageToOnLineData: Responsedata length %1").arg(page.size()));
            Log(QStringLiteral("ReadPageToOnLineData: data: ") + Hex(page));
            complete = false;
        }
    } else {
        // Positions the page must cover: the logger's elements, and in the
        // newer protocol every object element as well.
        int positions = count;
        if (kind == TPageKind::Version2) {
            int oe = 0;
            for (const auto& o : c->objects)
                oe += int(o.elements.size());
            // With 40 logger elements and 45 object elements the page gets 45 positions, which is
            // the header plus 135 bytes. Positions for which no bytes arrive stay zero.
            positions = std::max(positions, oe);
        }
        page = QByteArray(kPageHeader + 3 * positions, '\0');
        // Rounds up, so kElementsPerPart elements need one part and one element more needs two.
        // With no elements one part is still read, because it holds the header with the time.
        const int parts = count == 0 ? 1 : (count - 1) / kElementsPerPart + 1;
        for (int p = 0; p < parts && !Terminated(); ++p) {
            // Each part has a variable of its own, counting up from 0x0307.
            const std::uint16_t idvar = std::uint16_t(0x0307 + p);
            TDLRCommInterface q(rtReadIdVar);
            const int rc = Ask(q, qorframe::cmdReadIdVar, idvar, QByteArray());
            const QByteArray v = ValueBytes(q);
            Log(QStringLiteral("ReadPageToOnLineData (idvar:%1  ): iComm=%2 Len:%3").arg(idvar).arg(rc).arg(v.size()));
            if (rc != 0 || v.size() < 3) {
                Log(QStringLiteral("ReadPageToOnLineData: Responsedata length %1").arg(v.size()));
                Log(QStringLiteral("ReadPageToOnLineData: data: ") + Hex(v));
                complete = false;
                // The other parts are still read and logged, although the page will no longer be
                // stored.
                continue;
            }
            Log(QStringLiteral(" DETAIL Buffer data:") + Hex(v));
            // Each part has its own place in the page, whatever came before.
            const int at = p == 0 ? 0 : kPageHeader + 3 * kElementsPerPart * p;
            const int inPart = std::min(kElementsPerPart, count - kElementsPerPart * p);
            // The last part may be shorter: five elements left over need 15 bytes, and the header
            // counts in the first part alone.
            const int want = (p == 0 ? kPageHeader : 0) + 3 * std::max(0, inPart);
            if (v.size() < want) {
                Log(QStringLiteral("Error: part %1 to short: %2 of %3").arg(p).arg(v.size()).arg(want));
                complete = false;
            }
            // An answer longer than expected is cut at the end of the page. Replacing the same
            // number of bytes keeps the page at its size.
            const int fits = std::min<int>(v.size(), int(page.size()) - at);
            if (fits > 0)
                page.replace(at, fits, v.left(fits));
        }
        Log(QStringLiteral(" Buffer data:") + Hex(page));
        if (!complete)
            Log(QStringLiteral("Error: message to short: Ele len=%1").arg(3 * count));
    }
    if (!complete)
        return 0;
    // The page, its on-line rows and what it carries into the objects are
    // stored together or not at all.
    int result = 0;
    const bool stored = RunStep(QStringLiteral("Err: stranka neulozena "), [&] {
        result = StorePage(kind, page);
        if (result == 1) {
            // The on-line rows go out before the objects are updated, both inside the same step.
            FlushDataOnline();
            if (carryIntoObjects)
                ElementToObject();
        }
    });
    // When the step fails, its rows are still queued. Left there, they would be written together
    // with the next page.
    FPendingOnline.clear();
    return stored ? result : 0;
}

// Checks the page, takes over its time, gets a time id and decodes the elements, in that order.
// Returns 0 when the page is refused, before any reading has been changed. The page must be
// complete, and FlushDataOnline must follow to write the rows.
int Tqor_dlr_zelk2123::StorePage(TPageKind kind, const QByteArray& page)
{
    const auto c = Config();
    const int count = int(c->elements.size());
    if (TqorCommRules::IgnoresMostlyZeroPages(c->customer_id)) {
        const qsizetype zeros = page.count('\0');
        // Refuses a page with more than three quarters zero bytes. Of 32 bytes, 25 zeros are too
        // many (100 against 96), while 24 are just allowed.
        if (zeros * 4 > page.size() * 3) {
            Log(QStringLiteral("HAP=0 - prislis mnoho 0x00 ve zprave - zpravu ignoruji"), ltError);
            return 0;
        }
    }
    QDateTime t;
    if (kind == TPageKind::Freezer) {
        // Byte 0 of a freezer page is its type, so the time begins at byte 1. FTimeOfset is in
        // minutes: 60 moves the time one hour forward.
        t = BcdTime(page, 1);
        if (t.isValid())
            t = t.addSecs(qint64(FTimeOfset) * 60);
    } else {
        t = BcdTime(page, 0);
        // Half a day ahead of the model clock is tolerated; anything later is refused. Old times
        // are not limited, since the logger may deliver stored pages late.
        if (t.isValid() && t > ModelNow().addSecs(12 * 3600)) {
            Log(QStringLiteral("Nekonzistentni datum ") + t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), ltError);
            t = QDateTime();
        }
    }
    if (!t.isValid()) {
        Log(QStringLiteral("ReadPageToOnLineData: err timestamp"));
        return 0;
    }
    // The same time as the last page means the page was read twice. Freezer pages are exempt
    // because several of them may share one time.
    if (kind != TPageKind::Freezer && ReadingTime().isValid() && t == ReadingTime()) {
        Log(QStringLiteral("Duplicated page read:") + t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
            + QStringLiteral(" old time_id:") + QString::number(SaveTime_id()));
        return 0;
    }
    Log(QStringLiteral("rtReadIdVar: (time OK)") + t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
        + QStringLiteral(" IP:") + c->ip_address);
    Log(QStringLiteral("Nuly ve zprave delka: %1 nul: %2 ").arg(page.size()).arg(page.count('\0')));
    if (kind == TPageKind::Freezer) {
        if (t != ReadingTime()) {
            Log(QStringLiteral("ElementToObject in ReadPageToOnLineData"));
            // Freezer pages of one time belong together. When a new time appears, the values
            // gathered so far go into the objects first, while the reading time and time id are
            // still the old ones.
            ElementToObject();
            SetReadingTime(t);
        }
    } else {
        SetReadingTime(t);
    }
    // Must come after SetReadingTime, which it copies from, and before the decoding, where each
    // record takes the new id.
    NewTimeId();

    // Values are signed 16-bit numbers with the low byte first, so F6 FF gives -10.
    auto raw16 = [&page](int at) { return int(std::int16_t(std::uint8_t(page[at]) | (std::uint8_t(page[at + 1]) << 8))); };
    if (kind == TPageKind::Version1) {
        for (int i = 0; i < count; ++i)
            DecodeElement(c->elements[size_t(i)], raw16(kPageHeader + 3 * i),
                          std::uint8_t(page[kPageHeader + 3 * i + 2]), t, false);
    } else if (kind == TPageKind::Version2) {
        // Counts positions across all objects, in the order of the configuration. That order
        // decides which bytes an element gets; a differing ram_address is only logged.
        int pos = 0;
        for (const auto& o : c->objects) {
            Log(QStringLiteral("OBJ: ") + o.object_sn + QStringLiteral("  ") + o.user_name);
            for (const auto& oe : o.elements) {
                const int at = kPageHeader + 3 * pos;
                const RReaderElementCfg* e = oe.element_id ? c->ElementById(oe.element_id) : nullptr;
                if (e && at + 2 < page.size()) {
                    if (pos != e->ram_address)
                        Log(QStringLiteral("RAM_ADDRESS nesoulad elePos:%1  RAM A:%2").arg(pos).arg(e->ram_address),
                            ltError);
                    DecodeElement(*e, raw16(at), std::uint8_t(page[at + 2]), t, true);
                } else if (!e) {
                    Log(QStringLiteral("OBJ: prvek objektu %1 nema prvek dataloggeru, pozice %2 preskocena")
                            .arg(oe.objectelement_id)
                            .arg(pos));
                }
                ++pos;  // the position is the object element's, bound or not
            }
        }
    } else {
        const int type = std::uint8_t(page[0]);
        if (type == 1) {
            // Five entries of four bytes start at byte 12, the last at 28, so all fit into the 32
            // bytes checked by ReadPage. An entry is an element id followed by a 16-bit value; its
            // fourth byte is not used. Unknown ids are passed over.
            for (int k = 0; k < 5; ++k) {
                const int at = 12 + 4 * k;
                const RReaderElementCfg* e = c->ElementById(std::uint8_t(page[at]));
                if (e)
                    StoreFreezerEntry(*e, raw16(at + 1), t);
            }
        } else {
            ReadFreezerEventPage(page, t);
        }
    }
    Log(QStringLiteral("ReadPageToOnLineData: exit"));
    return 1;
}

// Returns the reader's record of the element, loading it from DataOnline on first use and keeping
// it afterwards. A missing row or a failed query leaves the default values, which are then kept in
// the same way.
const RReaderOnLine& Tqor_dlr_zelk2123::OnLineRecord(const RReaderElementCfg& e)
{
    if (const RReaderOnLine* r = OnLineOf(e.element_id))
        return *r;
    // The first reading of this element in this session: its stored row.
    RReaderOnLine r;
    try {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT value, state, time_id, time_datalogger FROM DataOnline WHERE "
                                              "customer_id = :c AND element_id = :e"),
                               TqorParams{{QStringLiteral("c"), Config()->customer_id},
                                          {QStringLiteral("e"), e.element_id}});
        if (q.next()) {
            r.value = q.value(0).toDouble();
            r.state = q.value(1).toInt();
            r.time_id = q.value(2).toInt();
            r.time_datalogger = q.value(3).toDateTime();
        }
    } catch (const std::exception& ex) {
        Log(QStringLiteral("DataOnline: ") + QString::fromUtf8(ex.what()), ltError);
    }
    SetOnLine(e.element_id, r, false);
    return *OnLineOf(e.element_id);
}

// Moves the current hardware reading and the shown on-line value into the "previous" fields that
// Refuse falls back on. It has to run before SetHW and SetOnLine store the new reading, and
// e.model must not be null.
void Tqor_dlr_zelk2123::RememberPrevious(const RReaderElementCfg& e)
{
    TqorElement* m = e.model;
    const RReaderOnLine& rec = OnLineRecord(e);
    const RHwReading hw = m->HW();
    m->SetHW_Prev(hw.Value, hw.State);
    m->SetOnLinePrevValue(rec.value);
    m->SetOnLinePrevState(rec.state);
}

// Only queues the row. Nothing reaches the database until FlushDataOnline, so true means queued,
// not saved.
bool Tqor_dlr_zelk2123::WriteDataOnline(const RReaderElementCfg& e, double value, int s, const QVariant& vc,
                                        const QVariant& sc, const QDateTime& t, const QString& failPosition)
{
    FPendingOnline.push_back({e.element_id, value, s, vc, sc, t, failPosition});
    return true;
}

// The page's on-line rows: one statement for all of them (one for those
// with a calibrated value beside), prepared once a pass.
void Tqor_dlr_zelk2123::FlushDataOnline()
{
    if (FPendingOnline.empty())
        return;
    const auto c = Config();
    const QDateTime now = ModelNow();
    for (const bool withC : {false, true}) {
        std::vector<const RPendingOnline*> rows;
        // Rows with and without a calibrated value need different column lists, so they are split
        // into two groups. Without the calibration columns every row falls into the first.
        for (const RPendingOnline& p : FPendingOnline)
            if ((FHasValueC && p.vc.isValid()) == withC)
                rows.push_back(&p);
        if (rows.empty())
            continue;
        RunStep(QStringLiteral("POST/CANCEL ") + rows.front()->failPosition + u' ', [&] {
            // The first row names the types; the others take them.
            QString first = u'(' + TypedMark("INTEGER") + QStringLiteral(", ") + TypedMark("DOUBLE PRECISION")
                            + QStringLiteral(", ") + TypedMark("INTEGER") + QStringLiteral(", ") + TypedMark("TIMESTAMP");
            QString other = QStringLiteral("(?, ?, ?, ?");
            if (withC) {
                first += QStringLiteral(", ") + TypedMark("DOUBLE PRECISION") + QStringLiteral(", ") + TypedMark("INTEGER");
                other += QStringLiteral(", ?, ?");
            }
            first += u')';
            other += u')';
            // Three rows give one tuple with typed marks and two plain ones. The text depends only
            // on the number of rows and the calibration columns, so a prepared statement can serve
            // later pages of the same shape.
            QStringList tuples{first};
            for (size_t k = 1; k < rows.size(); ++k)
                tuples << other;
            const QString sql =
                QStringLiteral("WITH v(element_id, value, state, time_datalogger%1) AS (VALUES %2) UPDATE DataOnline "
                               "SET value = v.value, state = v.state, time_id = ?, time_pc = ?, time_datalogger = "
                               "v.time_datalogger%3 FROM v WHERE DataOnline.customer_id = ? AND DataOnline.element_id = "
                               "v.element_id")
                    .arg(withC ? QStringLiteral(", valuec, statec") : QString(), tuples.join(QStringLiteral(", ")),
                         withC ? QStringLiteral(", valuec = v.valuec, statec = v.statec") : QString());
            QVariantList values;
            for (const RPendingOnline* p : rows) {
                values << p->elementId << p->value << p->state << p->time;
                if (withC)
                    values << p->vc << p->sc;
            }
            // The order must follow the marks in the text: the tuples come first, then time_id,
            // time_pc and customer_id. Three rows with calibration bind 18 values plus these
            // three.
            values << TimeIdValue() << now << c->customer_id;
            ExecPrepared(Prepared(sql), values);
        });
    }
    FPendingOnline.clear();
}

// Requests the siren for a digital element whose alarm has run too long. It writes a journal entry
// for the object and then a change request for the logger. DecodeElement calls it once per run of
// the alarm timer.
void Tqor_dlr_zelk2123::DigitalSiren(const RReaderElementCfg& e)
{
    const auto c = Config();
    Log(QStringLiteral("DIG sirena "));
    const RReaderObjectCfg* obj = nullptr;
    for (const auto& o : c->objects)
        for (const auto& oe : o.elements)
            if (!obj && oe.element_id == e.element_id)
                obj = &o;
    if (!obj) {
        Log(QStringLiteral("DIG sirena: prvek %1 nepouziva zadny objekt").arg(e.element_id));
        return;
    }
    int state = 0;
    try {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT state FROM Object WHERE customer_id = :c AND object_id = :o"),
                               TqorParams{{QStringLiteral("c"), c->customer_id}, {QStringLiteral("o"), obj->object_id}});
        // A missing row leaves the state at 0, which the test below treats as a reason for no
        // siren.
        if (q.next())
            state = q.value(0).toInt();
    } catch (const std::exception&) {
        return;
    }
    if (state == 0 || (state >= 4 && state <= 10) || state == 16 || state == 17)
        return;
    const QString text = QStringLiteral("Siréna digitální prvek");
    // The journal is written before the pending request is looked up, so the event is recorded
    // even when a siren request is already waiting.
    ObjectNewJournal(obj, ModelNow(), text, text);
    const QString request = QString::number(c->datalogger_id);
    // One siren request of the logger at a time.
    RunStep(QStringLiteral(" Exception: Sirena na digital  "), [&] {
        if (PendingChange(2, request))
            return;
        InsertChange(2, request);
    });
}

// Turns one raw entry into a value and state. The steps depend on each other: scaling by type, the
// digital alarm timer, replacement of implausible readings, GetElementState, and finally the
// choice between Accept and Refuse. The argument b is the logger's unchanged state byte, while s
// is reworked on the way.
void Tqor_dlr_zelk2123::DecodeElement(const RReaderElementCfg& e, int raw, int b, const QDateTime& t, bool v2)
{
    const auto c = Config();
    TqorElement* m = e.model;
    if (!m)
        return;
    // 13 has to be mapped before the mask, which would leave it as it is. Other bytes keep their
    // low four bits, so 28 becomes 12.
    int s = b == 13 ? 1 : b;
    s &= 0x0F;
    double value = 0;
    if (TqorCommRules::InvertedDigital(c->customer_id, e.element_id))
        raw = raw != 1 ? 1 : 0;
    if (e.type <= 15) {
        // A raw 235 with multiplicator 0.1 and one decimal place gives 23.5.
        value = RoundTo(raw * e.value_multiplicator, e.decimal_place);
    } else if (e.type == 20 || e.type == 26) {
        if (v2 && TqorCommRules::IsScaledDigital(e.element_address)) {
            // A raw 100 becomes 1, while values up to 10 are taken as already unscaled.
            if (raw > 10)
                raw = raw / 100;
            if (s == 0)
                s = 1;
        }
        if (!v2)
            Log(QString::asprintf("CID :  %d  evalue: %d", c->customer_id, raw));
        value = raw;
        if (TqorCommRules::DigitalInHundreds(c->customer_id)) {
            // The protocols differ here: for a raw 150 the newer one takes the whole number 1,
            // while the older one keeps 1.5 as its value. The raw number becomes 1 in both.
            if (raw >= 100)
                raw = raw / 100;
            if (v2)
                value = raw;
            else if (value >= 100)
                value = value / 100;
        } else if (raw >= 500) {
            // No reading: shown as 0, as the newer protocol does.
            raw = 0;
            value = 0;
        }
        if (!v2)
            Log(QString::asprintf("CID :  %d  evalue: %d", c->customer_id, raw));
        const qint64 now = ModelNowMs();
        // The timer starts with the first nonzero reading and keeps its start while the value
        // stays nonzero. A zero clears it and allows a new siren next time.
        if (value != 0) {
            if (m->DigitalAlarmTimeStart() == 0) {
                m->SetDigitalAlarmTimeStart(now);
                m->SetDigitalAlarmHandled(0);
            }
        } else {
            m->SetDigitalAlarmTimeStart(0);
            m->SetDigitalAlarmHandled(0);
        }
        if (v2)
            Log(QStringLiteral("Digital alarm:") + QString::number(e.alarm_max_delay));
        if (m->DigitalAlarmTimeStart() != 0 && e.alarm_max_delay >= 0) {
            // The limit is four minutes per unit of alarm_max_delay, so 15 gives 60 minutes; after
            // 59 min 59 s the count is still 59 and there is no alarm. A negative delay turns the
            // alarm off, and 0 raises it at once.
            const qint64 limit = 4LL * e.alarm_max_delay;
            const qint64 minutes = (now - m->DigitalAlarmTimeStart()) / 60000;
            if (minutes >= limit) {
                s = 12;
                // The siren and its journal once per run of the timer.
                if (m->DigitalAlarmHandled() == 0) {
                    m->SetDigitalAlarmHandled(1);
                    if (c->digital_siren)
                        DigitalSiren(e);
                    Log(QStringLiteral("DIG Alarm timeout: start:")
                        + QDateTime::fromMSecsSinceEpoch(m->DigitalAlarmTimeStart()).toString(Qt::ISODate)
                        + QStringLiteral("   ") + QDateTime::fromMSecsSinceEpoch(now).toString(Qt::ISODate)
                        + QStringLiteral("  timeout:") + QString::number(limit));
                }
            }
        }
        // Runs after the timer, so it has the last word on the digital state. Type 26 follows the
        // raw value alone, which replaces even the 12 set above. Type 20 keeps 9 and 12 and turns
        // every other state into 1.
        if (TqorCommRules::IsMappedDigital(e.element_address)) {
            if (e.type == 26) {
                Log(QString::asprintf("DIG TREP: eid: %d PC hap:%d  DLR hap:%d (value %d)", e.element_id, s, b, raw));
                s = raw == 1 ? 9 : 1;
            } else {
                Log(QString::asprintf("RPTOLD: eid: %d PC hap:%d  DLR hap:%d (value %f)", e.element_id, s, b, value));
                s = In(s, {0, 1, 2}) ? 1 : s == 9 ? 9 : s == 12 ? 12 : 1;
                Log(QString::asprintf("RPTOLD2: eid: %d PC hap:%d  DLR hap:%d (value %f)", e.element_id, s, b, value));
            }
        }
    } else {
        if (!v2 && TqorCommRules::KeepsPreviousOnCode(e.element_address)) {
            Log(QString::asprintf("E20: eid: %d DLR hap:%d (value %d)", e.element_id, s, raw));
            // These two codes are not readings, so the previous value and state are used again
            // instead of showing the code as a value.
            if (raw == 1020 || raw == 1030) {
                const RHwReading prev = m->HW_Prev();
                Log(QStringLiteral("Set dVAlue: ") + QString::number(prev.Value));
                value = prev.Value;
                s = prev.State;
            } else {
                value = raw;
            }
        } else {
            value = raw;
            s = 1;
        }
    }
    if (e.type == 8) {
        s = 1;
        value = std::fabs(value);
    }

    // Implausible readings are replaced by the last good one, at most 12
    // times in a row.
    const RHwReading hw = m->HW();
    const RHwReading hwPrev = m->HW_Prev();
    // Replaces the reading and marks it as good while the error counter is below 12. Once the
    // count is used up it returns false and leaves the reading unchanged, so a lasting fault
    // becomes visible.
    auto substitute = [&](const char* text, double with) {
        if (m->ErrCounter() < 12) {
            m->SetErrCounter(m->ErrCounter() + 1);
            Log(QString::fromLatin1(text) + QString::number(hw.Value) + QStringLiteral("   PREV:")
                + QString::number(hwPrev.Value) + QStringLiteral(" err_cnt:") + QString::number(m->ErrCounter()));
            s = 1;
            value = with;
            return true;
        }
        return false;
    };
    if (!v2) {
        if (In(s, {0, 2, 5, 6}) && hw.Value < 180) {
            substitute(" Oprava ERR 2,5 - #A : VAL:", hw.Value);
        } else {
            Log(QStringLiteral(" ErrC #A - 0"));
            m->SetErrCounter(0);
        }
        // A type up to 15 whose last value is 0 keeps the new reading, since there is no useful
        // value to put in its place.
        if ((In(s, {0, 2, 5, 6}) || value > 1000) && !(hw.Value == 0 && e.type <= 15)) {
            substitute(" Oprava ERR 1000 - predchozi : VAL:", hw.Value);
        } else if (e.type > 15) {
            Log(QStringLiteral(" ErrC #B - 0"));
            m->SetErrCounter(0);
        }
    } else {
        // The original byte b is tested as well, because the steps above may have turned a bad
        // state into 1.
        if (In(s, {0, 2, 5, 6}) || In(b, {0, 2, 5, 6})) {
            if (substitute(" Oprava ERR 0,2,5 - predchozi : VAL:", hwPrev.Value))
                m->SetHW(hwPrev.Value, hw.State);
        } else {
            Log(QStringLiteral(" ErrC #C - 0  esOrg:") + QString::number(b));
            m->SetErrCounter(0);
        }
    }
    s = GetElementState(e, value, s, b, QDateTime());
    // Placed after GetElementState so that it overrides whatever state the zero was given.
    if (TqorCommRules::ZeroIsPeak(c->customer_id) && value == 0) {
        Log(QStringLiteral(" Oprava piku 0 - bez alarmu"));
        s = 1;
    }
    const RReaderOnLine& rec = OnLineRecord(e);
    // Copied as a number because the record changes later in this pass, and the comparison below
    // needs the state that was shown before it.
    const int shown = rec.state;
    // Only a reading shown in one of these states is worth returning to. In any other state the
    // older previous values are kept for Refuse.
    if (In(shown, {1, 8, 9, 11, 12}))
        RememberPrevious(e);

    // A suspicious reading must repeat before it is shown; one in the state
    // already shown needs no repeating.
    const int cnt = m->OnLInePrevCnt();
    bool accepted;
    if (In(s, {1, 11, 12}) || s == shown)
        accepted = true;
    else if ((s >= 2 && s <= 6) || s == 8 || s == 9)
        accepted = cnt > 1;
    else
        accepted = cnt > 3;
    if (accepted)
        Accept(e, value, s, t, v2);
    else
        Refuse(e, t, v2);
}

void Tqor_dlr_zelk2123::Accept(const RReaderElementCfg& e, double value, int s, const QDateTime& t, bool v2)
{
    TqorElement* m = e.model;
    // After more than two refusals the old previous values are out of date, so the accepted
    // reading replaces them. The test must come before the counter is reset below.
    if (!v2 && m->OnLInePrevCnt() > 2) {
        m->SetHW_Prev(value, s);
        m->SetOnLinePrevValue(value);
        m->SetOnLinePrevState(s);
    }
    QVariant vc, sc;
    if (FHasValueC) {
        // The calibrated value is the accepted one plus the customer's correction and gets a state
        // of its own. Without the database columns both stay invalid, and FlushDataOnline writes
        // the row without them.
        const double cv = value + e.cust_calibration;
        vc = cv;
        // Its own delays: the calibrated value never restarts those of the value.
        sc = GetElementState(e, cv, 0, 0, QDateTime(), &FCalStarts[e.element_id]);
    }
    WriteDataOnline(e, value, s, vc, sc, t, QStringLiteral("#002"));
    m->SetOnLInePrevCnt(0);
    m->SetHW(value, s);
    RReaderOnLine r;
    r.time_datalogger = t;
    r.value = value;
    r.state = s;
    r.valuec = FHasValueC ? vc : QVariant();
    r.statec = FHasValueC ? sc : QVariant();
    r.time_id = SaveTime_id();
    SetOnLine(e.element_id, r);
}

// Keeps the previous reading in place of a suspicious one and counts the refusal. The in-memory
// record gets the old value with the new time and time id, but no row is queued, so DataOnline
// keeps what it had.
void Tqor_dlr_zelk2123::Refuse(const RReaderElementCfg& e, const QDateTime& t, bool v2)
{
    TqorElement* m = e.model;
    m->SetOnLInePrevCnt(m->OnLInePrevCnt() + 1);
    const RHwReading prev = m->HW_Prev();
    // Without this the suspicious value could be used as the last good one when the next page is
    // decoded.
    m->SetHW(prev.Value, prev.State);
    if (v2)
        Log(QStringLiteral("USING prev value ") + QString::number(e.element_id));
    RReaderOnLine r = OnLineRecord(e);
    r.value = m->OnLinePrevValue();
    r.state = m->OnLinePrevState();
    r.time_id = SaveTime_id();
    r.time_datalogger = t;
    SetOnLine(e.element_id, r);
}

// Stores one freezer value directly, without the plausibility checks and repeat counting of
// DecodeElement.
void Tqor_dlr_zelk2123::StoreFreezerEntry(const RReaderElementCfg& e, int raw, const QDateTime& t)
{
    TqorElement* m = e.model;
    if (!m)
        return;
    // Types below 20 come in tenths, so a raw -185 is -18.5. From 20 up the number is used as it
    // is.
    const double value = e.type >= 20 ? double(raw) : raw / 10.0;
    // The entry carries no state of its own: it counts as a good reading.
    const int s = GetElementState(e, value, 1, 0, QDateTime());
    RememberPrevious(e);
    m->SetHW(value, s);
    WriteDataOnline(e, value, s, QVariant(), QVariant(), t, QStringLiteral("#003"));
    RReaderOnLine r = OnLineRecord(e);
    r.value = value;
    r.state = s;
    r.time_id = SaveTime_id();
    r.time_datalogger = t;
    SetOnLine(e.element_id, r);
}

void Tqor_dlr_zelk2123::StoreSimulated(const RReaderElementCfg& e, double value, const QDateTime& t)
{
    TqorElement* m = e.model;
    if (!m)
        return;
    const int s = GetElementState(e, value, 1, 0, QDateTime());
    // As with real pages, the old reading has to be saved before SetHW replaces it.
    RememberPrevious(e);
    m->SetHW(value, s);
    WriteDataOnline(e, value, s, QVariant(), QVariant(), t, QStringLiteral("#001"));
    RReaderOnLine r = OnLineRecord(e);
    r.value = value;
    r.state = s;
    r.time_id = SaveTime_id();
    r.time_datalogger = t;
    SetOnLine(e.element_id, r);
}

// ---------------------------------------------------------------------------
// Simulated readings

void Tqor_dlr_zelk2123::TimeDataTest(TDLRCommInterface& r, bool own)
{
    const auto c = Config();
    UpdateObjects();
    UpdateDatalogger();
    Log(QStringLiteral(" IP:") + c->ip_address + QStringLiteral(" rtGetTimeData"));
    const QString path = FSettings.SimIniPath.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/sim.ini")
                             : FSettings.SimIniPath;
    QSettings ini(path, QSettings::IniFormat);
    const int n = ini.value(QStringLiteral("datalogger/fifo"), 0).toInt();
    // The count is taken once and written back as 0 before the work, so the next request does not
    // play the same pages again.
    ini.setValue(QStringLiteral("datalogger/fifo"), 0);
    ini.sync();
    // At most 100 pages per request. Each page is written by ReadSimulatedPage before
    // ElementToObject carries it into the objects.
    for (int i = 0; i < std::min(n, 100) && !Terminated(); ++i) {
        ReadSimulatedPage(ini);
        ElementToObject();
    }
    SetState(r, msOK, own);
}

int Tqor_dlr_zelk2123::ReadSimulatedPage(QSettings& aIni)
{
    const auto c = Config();
    QDateTime t = ParseIniTime(aIni.value(QStringLiteral("datalogger/datetime")).toString());
    if (!t.isValid())
        t = ModelNow();
    Log(QStringLiteral("rtReadIdVar: (time OK)") + t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
        + QStringLiteral(" IP:") + c->ip_address);
    SetReadingTime(t);
    const int id = GetNewTimeId();
    SetSaveTime_id(id < 0 ? -1 : id);
    // The file describes up to ten elements. Entry "element/1" belongs to the first element of the
    // configuration, and a missing entry is read as -1.5.
    const int count = std::min<int>(int(c->elements.size()), 10);
    for (int i = 0; i < count; ++i) {
        const double v = ParseIniNumber(aIni.value(QStringLiteral("element/%1").arg(i + 1)).toString(), -1.5);
        // Imitates a logger value, a whole number of tenths cut towards zero: 23.47 becomes 234
        // and is stored as 23.4.
        const std::int16_t raw = std::int16_t(std::int32_t(std::trunc(v * 10)));
        StoreSimulated(c->elements[size_t(i)], raw * 0.1, t);
    }
    // These pages do not pass through ReadPage, so the queued rows have to be written here.
    FlushDataOnline();
    return 1;
}
