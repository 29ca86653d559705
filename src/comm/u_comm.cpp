/*
 * Runs one request-answer exchange at a time with a device over TCP or a serial port, blocking the
 * caller while a nested event loop keeps running. The public reads and writes fill a request
 * record and pass it to Exchange, which prepares the frame, has DoComm send it and collect the
 * answer, and turns the result into an RCommValue. Every wait goes through PumpUntil, which
 * rechecks a condition whenever a device signals. FConnType picks the transport, and both
 * transports share one pending error, FSockWError, which keeps the first fault until it is reset.
 * A link must be opened with Connect or Listen before an exchange can succeed.
 */
#include "comm/u_comm.h"

#include "comm/qor_usart_handler.h"
#include "core/util/qor_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace {

// Error codes in the style of the system's socket errors, so callers and logs
// see the same numbers a failing connect reports.
int SocketErrorCode(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return EOPNOTSUPP;
    case QAbstractSocket::UnknownSocketError: return EIO;
    // Errors without a system counterpart move to a range of their own, so enum value 13 becomes
    // 10013 and cannot be mistaken for an errno number.
    default: return 10000 + int(e);
    }
}

void SetLinger(QTcpSocket* s)
{
    const qintptr fd = s ? s->socketDescriptor() : -1;
    // The descriptor is -1 while the socket has no native handle, so there is nothing to set the
    // option on.
    if (fd < 0)
        return;
    linger l{};
    l.l_onoff = 1;
    l.l_linger = TComm::kLingerSeconds;
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Keeps the busy flag for the duration of one exchange.
struct TBusyGuard {
    bool& flag;
    explicit TBusyGuard(bool& f) : flag(f) { flag = true; }
    // Runs on every way out of the exchange, exceptions included. A second guard on the same flag
    // would clear it too early, so DoComm tests the flag before it creates one.
    ~TBusyGuard() { flag = false; }
};

// An IDVAR request from the PC: to the logger itself, or through it to the
// module at mdlAdr when that is not 0.
void AddressIdVarRequest(RQORMessage& m, std::uint8_t cmd, std::uint16_t idvar, std::uint16_t mdlAdr,
                         std::uint16_t loggerAddr)
{
    m.typ = cmd;
    m.addr_src = qorframe::kPcAddress;
    m.idvar = idvar;
    // With mdlAdr 5 the request goes to address 5 with resend set; with 0 it goes to loggerAddr
    // with resend clear.
    m.resend = mdlAdr != 0;
    m.addr_dst = mdlAdr != 0 ? mdlAdr : loggerAddr;
}

}  // namespace

// Both transports are created here whatever FConnType is, so later code can use FSockW and FSerial
// after testing only the connection type.
TComm::TComm(QObject* AOwner) : QObject(AOwner)
{
    FSockL = new QTcpServer(this);
    SetWorkingSocket(new QTcpSocket(this));
    FSerial = new QSerialPort(this);
    connect(FSerial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Only the first serial fault is kept, and only while a serial link is selected. A timeout
        // is an ordinary result of waiting and is not recorded.
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError && FSockWError == 0
            && FConnType != 0) {
            // The offset keeps serial faults apart from socket codes: a permission error, enum
            // value 2, becomes 20002.
            FSockWError = 20000 + int(e);
            FSockWErrorText = FSerial->errorString();
        }
    });
}

// Closes the links at once, without waiting for unsent data. The device objects are children of
// this one, so QObject deletes them afterwards.
TComm::~TComm()
{
    if (FSerial && FSerial->isOpen())
        FSerial->close();
    if (FSockW)
        FSockW->abort();
}

void TComm::SetWorkingSocket(QTcpSocket* s)
{
    if (FSockW && FSockW != s) {
        // Must come before abort(), or a signal from the old socket could be recorded as a fault
        // of the new one.
        FSockW->disconnect(this);
        FSockW->abort();
        // Deletion is left to the event loop, because this may run while the old socket still has
        // events or signal handlers under way.
        FSockW->deleteLater();
    }
    FSockW = s;
    if (!s)
        return;
    // A socket accepted by the server starts as the server's child; from here on it belongs to
    // this object.
    s->setParent(this);
    connect(s, &QAbstractSocket::errorOccurred, this, [this] { OnSocketError(); });
}

void TComm::OnSocketError()
{
    // The first error stays until it is reset, so follow-up errors cannot hide the cause.
    if (!FSockW || FSockWError != 0)
        return;
    // A wait that ran out is not a fault of the connection itself.
    if (FSockW->error() == QAbstractSocket::SocketTimeoutError)
        return;
    FSockWError = SocketErrorCode(FSockW->error());
    FSockWErrorText = FSockW->errorString();
}

void TComm::SetTimeouts(int exchangeMs, int receiveWaitMs, int connectMs)
{
    // The lower bound of 1 ms matters because PumpUntil with 0 returns without running the event
    // loop at all.
    FExchangeTimeout = qMax(1, exchangeMs);
    FReceiveWait = qMax(1, receiveWaitMs);
    FConnectTimeout = qMax(1, connectMs);
}

QIODevice* TComm::Device() const
{
    if (FConnType == 0)
        return FSockW;
    return FSerial;
}

// The return value is the final state of done(), so a condition that comes true just as time runs
// out or an abort is requested still counts as met.
template <class Pred>
bool TComm::PumpUntil(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (Aborted())
            return done();
        const qint64 left = ms - t.elapsed();
        if (left <= 0)
            return done();
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QList<QMetaObject::Connection> cons;
        cons << connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // These signals only end the current turn of the loop; whether the wait is over is decided
        // by done() alone.
        if (FSockW) {
            cons << connect(FSockW, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            cons << connect(FSockW, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
            cons << connect(FSockW, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
            cons << connect(FSockW, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        }
        if (FSockL)
            cons << connect(FSockL, &QTcpServer::newConnection, &loop, &QEventLoop::quit);
        if (FSerial) {
            cons << connect(FSerial, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            cons << connect(FSerial, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
            cons << connect(FSerial, &QSerialPort::errorOccurred, &loop, &QEventLoop::quit);
        }
        // Waiting in slices of at most 50 ms bounds how late an abort request is noticed when no
        // device signals; a quiet 5000 ms wait takes about 100 turns.
        timer.start(int(qMin<qint64>(left, 50)));
        loop.exec();
        // The stored handles are used because an event handler may have replaced FSockW while the
        // loop ran.
        for (const auto& c : cons)
            disconnect(c);
    }
    return true;
}

int TComm::Connect()
{
    if (FConnType == 0) {
        if (FSockW->state() != QAbstractSocket::UnconnectedState)
            FSockW->abort();
        // Cleared after the abort above, so that anything it recorded does not count against the
        // new attempt.
        FSockWError = 0;
        FSockWErrorText.clear();
        bool ok = false;
        const quint16 port = FPort.trimmed().toUShort(&ok);
        // toUShort also fails above 65535, so "70000" ends here just like text or 0.
        if (!ok || port == 0) {
            FSockWError = EINVAL;
            FSockWErrorText = QStringLiteral("Neplatný port: %1").arg(FPort);
            return FSockWError;
        }
        FSockW->connectToHost(FIPAdress.trimmed(), port);
        // Returning to the unconnected state also ends the wait, so a failed attempt does not use
        // up the whole connect timeout.
        PumpUntil([this] {
            return FSockW->state() == QAbstractSocket::ConnectedState || FSockWError != 0
                   || FSockW->state() == QAbstractSocket::UnconnectedState;
        }, FConnectTimeout);
        if (FSockW->state() == QAbstractSocket::ConnectedState) {
            SetLinger(FSockW);
            return 0;
        }
        // No code is recorded when the wait merely ran out or was aborted, since OnSocketError
        // skips timeouts. The caller still needs a nonzero result.
        if (FSockWError == 0) {
            FSockWError = ETIMEDOUT;
            FSockWErrorText = QStringLiteral("Connection timed out");
        }
        FSockW->abort();
        return FSockWError;
    }

    try {
        if (FSerial->isOpen())
            FSerial->close();
        FSockWError = 0;
        FSockWErrorText.clear();
        FSerial->setPortName(FPort.trimmed());
        if (!FSerial->open(QIODevice::ReadWrite))
            return -1;
        // The settings are applied to the open port, and the chain stops at the first one the
        // driver refuses.
        const bool ok = FSerial->setBaudRate(qint32(FBaudRate))
                        && FSerial->setDataBits(QSerialPort::Data8)
                        && FSerial->setParity(QSerialPort::NoParity)
                        && FSerial->setStopBits(QSerialPort::OneStop)
                        && FSerial->setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) {
            FSerial->close();
            return -1;
        }
        // Drops bytes buffered before the link was set up. The error is reset after it, because a
        // leftover code would make the next DoComm report a send error.
        FSerial->clear();
        FSockWError = 0;
        FSockWErrorText.clear();
        return 0;
    } catch (...) {
        return -1;
    }
}

// Closes only the transport that FConnType selects now, so call it before changing the connection
// type.
void TComm::Disconnect()
{
    if (FConnType != 0) {
        if (FSerial->isOpen())
            FSerial->close();
    } else {
        FSockL->close();
        FSockW->abort();
    }
    FSockWError = 0;
    FSockWErrorText.clear();
}

// Clears the pending error without touching the connection. Until that happens, DoComm on a TCP
// link returns the old code without sending.
void TComm::ResetError()
{
    FSockWError = 0;
    FSockWErrorText.clear();
}

int TComm::Listen(int aWaitTimeOut)
{
    FSockWError = 0;
    FSockWErrorText.clear();
    bool ok = false;
    const quint16 port = FPort.trimmed().toUShort(&ok);
    if (!ok)
        return -1;
    // The server keeps listening between calls, so a changed port or listen address takes effect
    // only after Disconnect has closed it.
    if (!FSockL->isListening()) {
        if (!FSockL->listen(QHostAddress(FListenAddress), port))
            return -1;
    }
    QElapsedTimer t;
    t.start();
    while (true) {
        // The limit covers the whole call: after a refused peer only the remaining time is waited,
        // not a fresh aWaitTimeOut.
        const qint64 left = qMax<qint64>(0, aWaitTimeOut - t.elapsed());
        PumpUntil([this] { return FSockL->hasPendingConnections(); }, int(left));
        QTcpSocket* s = FSockL->nextPendingConnection();
        if (!s)
            return -1;
        // The tolerant comparison lets an IPv4 peer match when a dual-stack socket reports it in
        // IPv4-mapped IPv6 form.
        if (!FAllowedPeer.isEmpty()
            && !s->peerAddress().isEqual(QHostAddress(FAllowedPeer), QHostAddress::TolerantConversion)) {
            // Only the configured device may take the line.
            const QString peer = s->peerAddress().toString();
            // The refused socket never becomes the working socket, so an existing link is left as
            // it was.
            s->abort();
            s->deleteLater();
            if (FOnRefusedPeer)
                FOnRefusedPeer(peer);
            if (Aborted() || t.elapsed() >= aWaitTimeOut)
                return -1;
            continue;
        }
        // Takes over the accepted socket and drops the previous working one, so the newest
        // accepted connection wins.
        SetWorkingSocket(s);
        SetLinger(s);
        return 0;
    }
}

bool TComm::IsConnected() const
{
    return FConnType == 0 && FSockW && FSockW->state() == QAbstractSocket::ConnectedState && FSockWError == 0;
}

void TComm::SetAllowedPeer(const QHostAddress& v)
{
    // An empty string is what Listen reads as "any peer".
    FAllowedPeer = v.isNull() ? QString() : v.toString();
}

TComm::TRecv TComm::Receive(QByteArray& chunk, int waitMs, QString& errorText)
{
    chunk.clear();
    QIODevice* d = Device();
    if (!d || !d->isOpen()) {
        errorText = QStringLiteral("Spojení není otevřeno");
        return TRecv::Error;
    }
    auto closed = [this] {
        return FConnType == 0 && FSockW->state() == QAbstractSocket::UnconnectedState;
    };
    PumpUntil([&] { return d->bytesAvailable() > 0 || FSockWError != 0 || closed(); }, waitMs);
    // Data is checked before errors, so an answer that arrived just before the peer closed is
    // still delivered; the error shows up in the next call.
    if (d->bytesAvailable() > 0) {
        chunk = d->readAll();
        return TRecv::Data;
    }
    if (FSockWError != 0) {
        errorText = FSockWErrorText;
        return TRecv::Error;
    }
    if (closed()) {
        // Recorded as pending so that the next DoComm returns it at once instead of writing to a
        // dead link.
        FSockWError = ECONNRESET;
        FSockWErrorText = QStringLiteral("The remote host closed the connection");
        errorText = FSockWErrorText;
        return TRecv::Error;
    }
    // An aborted wait also ends here. No pending error is set, so the link stays usable.
    errorText = QStringLiteral("Connection timed out");
    return TRecv::Timeout;
}

int TComm::DoComm(TDLRCommInterface& CommInterface)
{
    // Reached when an event handler running inside PumpUntil starts another exchange on the same
    // object.
    if (FBusy)
        return kException;
    TBusyGuard busy(FBusy);
    try {
        const TQORBuffer frame = CommInterface.RequestMessage.qor_message;
        if (FOnOutMessage) {
            // An exception from the observer must not stop the exchange, so it is swallowed. The
            // observer is also called for an empty frame, which is rejected only afterwards.
            try {
                FOnOutMessage(frame);
            } catch (...) {
            }
        }
        if (frame.isEmpty())
            return kException;

        QIODevice* d = Device();
        if (FConnType == 0) {
            if (FSockWError != 0)
                return FSockWError;
            if (FSockW->state() != QAbstractSocket::ConnectedState)
                return kSendError;
        } else if (!FSerial->isOpen()) {
            return kSendError;
        }
        // A late answer to an earlier request must not pass for this one.
        if (d->bytesAvailable() > 0)
            d->readAll();
        if (d->write(frame) != frame.size())
            return kSendError;
        // write() only queues the bytes, so the event loop has to run until the device has taken
        // them all.
        PumpUntil([&] { return d->bytesToWrite() == 0 || FSockWError != 0; }, FExchangeTimeout);
        if (d->bytesToWrite() > 0 || FSockWError != 0)
            return kSendError;

        QElapsedTimer t;
        // The answer gets its own clock, started after sending. With a limit of 5000 ms, a slow
        // send and a slow answer can together take nearly 10 s.
        t.start();
        // Stays in force when time runs out although bytes arrived, as long as they did not
        // complete a valid frame.
        int result = kNoAnswer;
        while (t.elapsed() < FExchangeTimeout && !Aborted()) {
            QByteArray chunk;
            QString err;
            // Trims the wait to what is left of the exchange: at 4800 of 5000 ms it is 200 ms, and
            // never less than 1.
            const int wait = int(qMin<qint64>(FReceiveWait, qMax<qint64>(1, FExchangeTimeout - t.elapsed())));
            const TRecv r = Receive(chunk, FIdleWaitEnds ? FReceiveWait : wait, err);
            bool stop = false;
            if (r == TRecv::Timeout && !FIdleWaitEnds)
                continue;
            if (r != TRecv::Data) {
                // The error text travels in the answer's data, from where Exchange hands it to the
                // caller as Value.
                CommInterface.ResponseMessage.data = err.toLatin1();
                result = kReceiveError;
                stop = true;
            }
            if (!chunk.isEmpty()) {
                if (FOnNewData) {
                    try {
                        FOnNewData(BytesToHex(chunk));
                    } catch (...) {
                    }
                }
                // The parser state lives in CommInterface, so a frame split over several chunks is
                // completed over several turns of this loop.
                Tqor_comm_handler::USART_Handler(CommInterface, chunk);
                if (CommInterface.ResponseMessage.ready) {
                    result = 0;
                    stop = true;
                }
            }
            if (stop)
                break;
        }
        return result;
    } catch (...) {
        return kException;
    }
}

RCommValue TComm::Exchange(TDLRCommInterface& req, bool isWrite, int decodeAs)
{
    QElapsedTimer t;
    t.start();
    RCommValue v;
    v.Value = QVariant();
    v.Error = -1;
    if (!req.PrepareRequest()) {
        v.Error = kException;
        return v;
    }
    req.FCommStatus = msConnecting;
    const int rc = DoComm(req);
    // Every failure is shown as msTimeOut; the actual code is in rc.
    req.FCommStatus = rc == 0 ? msOK : msTimeOut;
    const RQORMessage& a = req.ResponseMessage;

    auto fill = [&] {
        v.Interval = std::int32_t(t.elapsed());
        // A decodeAs of 0 or more overrides the type code in the answer; -1 keeps the answer's
        // own.
        v.IDVType = decodeAs >= 0 ? std::uint8_t(decodeAs) : a.idvart;
        v.Error = 0;
        v.RawValue = BytesToHex(a.data);
        QVariant value;
        DecodeTypedValue(v.IDVType, a.data, value);
        v.Value = value;
    };
    // A write counts as done once a valid answer is complete, even one without data. Any failed
    // exchange is reported as -1, whatever DoComm returned.
    if (isWrite) {
        if (a.ready)
            fill();
        else
            v.Error = -1;
        return v;
    }
    if (rc == 0 && !a.data.isEmpty()) {
        fill();
    } else {
        // On failure the caller gets DoComm's code together with the text DoComm left in the data.
        v.Error = rc;
        v.Value = QString::fromLatin1(a.data);
    }
    return v;
}

RCommValue TComm::ReadIDVar(std::uint16_t aIDVar, std::uint16_t aMdlAdr)
{
    TDLRCommInterface req(rtReadIdVar);
    AddressIdVarRequest(req.RequestMessage, qorframe::cmdReadIdVar, aIDVar, aMdlAdr, FDataLoggerAddr);
    return Exchange(req, false);
}

RCommValue TComm::WriteIDVar(std::uint16_t aIDVar, std::uint8_t idvar_type, const QVariant& aValue,
                             std::uint16_t aMdlAdr)
{
    QElapsedTimer t;
    t.start();
    TDLRCommInterface req(rtReadIdVar);
    RQORMessage& m = req.RequestMessage;
    AddressIdVarRequest(m, qorframe::cmdWriteIdVar, aIDVar, aMdlAdr, FDataLoggerAddr);
    QByteArray bytes;
    QString error;
    if (!EncodeTypedValue(idvar_type, aValue, bytes, &error)) {
        // A value the type cannot carry is not sent at all.
        RCommValue v;
        // Value carries the encoder's explanation, and the line is not touched.
        v.Error = -1;
        v.Value = error;
        return v;
    }
    m.data = bytes;
    return Exchange(req, true);
}

RCommValue TComm::ReadVersion()
{
    TDLRCommInterface req(rtReadVersion);
    RQORMessage& m = req.RequestMessage;
    m.typ = qorframe::cmdReadVersion;
    m.addr_src = qorframe::kPcAddress;
    m.addr_dst = FDataLoggerAddr;
    // A version answer (type 1, or 0x81 with its flag bit) is a 16-character text.
    RCommValue v = Exchange(req, false, 144);
    // The mask keeps the low five bits, so 0x01 and 0x81 both give 1 and keep the text decoding.
    // Any other answer is decoded again by its own type code.
    if (v.Error == 0 && (req.ResponseMessage.typ & 0x1F) != 1) {
        v.IDVType = req.ResponseMessage.idvart;
        QVariant value;
        DecodeTypedValue(v.IDVType, req.ResponseMessage.data, value);
        v.Value = value;
    }
    return v;
}

RCommValue TComm::ReadClock()
{
    TDLRCommInterface req(rtReadVersion);
    RQORMessage& m = req.RequestMessage;
    m.typ = qorframe::cmdReadMemory;
    m.addr_src = qorframe::kPcAddress;
    m.addr_dst = FDataLoggerAddr;
    m.data = QByteArray::fromHex("00000000070003");
    return Exchange(req, false);
}

RCommValue TComm::WriteClock(const QDateTime& aClock)
{
    TBcdTime bcd{};
    // Checked before a request is built, so a date that cannot be converted never reaches the
    // device.
    if (!DateTimeToBcd(bcd, aClock)) {
        RCommValue v;
        v.Error = -1;
        v.Value = QStringLiteral("Neplatné datum a čas");
        return v;
    }
    TDLRCommInterface req(rtReadVersion);
    RQORMessage& m = req.RequestMessage;
    // A memory write of the clock routed by hand to the logger itself.
    m.typ = qorframe::kRoutedCommand;
    m.addr_src = qorframe::kPcAddress;
    // Unlike the other requests, this one uses the fixed logger address, so DataLoggerAddr has no
    // effect on it.
    m.addr_dst = qorframe::kLoggerAddress;
    // The last seven of these ten bytes are the same ones ReadClock sends; the BCD time must
    // follow them directly.
    m.data = QByteArray::fromHex("10050200000000070003");
    m.data.append(reinterpret_cast<const char*>(bcd.data()), qsizetype(bcd.size()));
    // Run as a read, so that on failure the caller sees DoComm's own code rather than a plain -1.
    return Exchange(req, false);
}

QString TComm::GetSerialPortNames()
{
    QStringList items;
    // Each entry has the system location first and the port name after the arrow; without ports
    // the result is an empty string.
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        items << p.systemLocation() + QStringLiteral(" -> ") + p.portName();
    return items.join(',');
}
