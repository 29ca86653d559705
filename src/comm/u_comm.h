#pragma once
// TComm: the small synchronous link with which service dialogs talk to one
// device in the logger frame protocol without a reader thread. It opens a
// TCP connection or a serial port and performs one request-answer exchange
// at a time on the calling thread. While it waits it keeps running the
// thread's event loop, so windows stay painted and timers keep firing; a
// call made from such an event while an exchange is in progress is refused
// (-2) instead of interleaving frames on the line.

#include "comm/qor_dlr_request.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QSerialPort;
class QIODevice;

// Each received chunk as lower-case hex text.
using TOnNewData = std::function<void(const QString& aData)>;
// The whole frame before it is sent.
using TOnOutMessage = std::function<void(const TQORBuffer& aData)>;

// Result of every read and write.
struct RCommValue {
    std::int32_t Error = -1;    // 0 = success
    QVariant Value;             // decoded value, or on failure the answer's data text
    QString RawValue;           // answer data as lower-case hex
    std::uint8_t IDVType = 0;   // the answer's IDVAR type code
    std::int32_t Interval = 0;  // ms from the start of the call to the end of the exchange
};

class TComm : public QObject {
    Q_OBJECT
public:
    // Result codes of DoComm besides 0 (answer complete) and a positive
    // pending socket error.
    static constexpr int kNoAnswer = -1;
    static constexpr int kException = -2;
    static constexpr int kSendError = -3;
    static constexpr int kReceiveError = -6;

    explicit TComm(QObject* AOwner = nullptr);
    ~TComm() override;

    // ConnType 0: TCP to IPAdress:Port (linger 10 s); 0 when connected, else
    // the socket's error code. Otherwise the serial port named Port at
    // BaudRate, 8N1, no flow control; 0, or -1 when it cannot be opened.
    int Connect();
    // Closes the serial port, or the listening and working sockets, and
    // resets their error codes.
    void Disconnect();
    // One exchange: 0, -1, -2, -3, -6 or a pending socket error.
    int DoComm(TDLRCommInterface& CommInterface);

    // Command 21 / 20 to the logger (aMdlAdr 0) or routed to module aMdlAdr.
    RCommValue ReadIDVar(std::uint16_t aIDVar, std::uint16_t aMdlAdr = 0);
    RCommValue WriteIDVar(std::uint16_t aIDVar, std::uint8_t idvar_type, const QVariant& aValue,
                          std::uint16_t aMdlAdr = 0);
    void ResetError();

    // Listening mode: waits up to aWaitTimeOut ms for the device to connect to
    // ListenAddress:Port; 0 when it did, else -1.
    int Listen(int aWaitTimeOut);
    RCommValue ReadVersion();
    RCommValue ReadClock();
    RCommValue WriteClock(const QDateTime& aClock);
    // "name -> location" of every serial port, comma separated.
    static QString GetSerialPortNames();

    QString IPAdress() const { return FIPAdress; }
    void SetIPAdress(const QString& v) { FIPAdress = v; }
    QString Port() const { return FPort; }
    void SetPort(const QString& v) { FPort = v; }
    std::uint32_t BaudRate() const { return FBaudRate; }
    void SetBaudRate(std::uint32_t v) { FBaudRate = v; }
    std::uint8_t ConnType() const { return FConnType; }
    void SetConnType(std::uint8_t v) { FConnType = v; }
    std::uint16_t DataLoggerAddr() const { return FDataLoggerAddr; }
    void SetDataLoggerAddr(std::uint16_t v) { FDataLoggerAddr = v; }
    TOnNewData OnNewData() const { return FOnNewData; }
    void SetOnNewData(TOnNewData v) { FOnNewData = std::move(v); }
    TOnOutMessage OnOutMessage() const { return FOnOutMessage; }
    void SetOnOutMessage(TOnOutMessage v) { FOnOutMessage = std::move(v); }

    // Address the listening socket binds to (all interfaces by default).
    QString ListenAddress() const { return FListenAddress; }
    void SetListenAddress(const QString& v) { FListenAddress = v; }

    // Time limits in ms: the whole exchange (5000), one receive call (5000;
    // a receive that gets nothing for so long is a receive error), and
    // establishing a TCP connection (10000).
    int ExchangeTimeout() const { return FExchangeTimeout; }
    int ReceiveWait() const { return FReceiveWait; }
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetTimeouts(int exchangeMs, int receiveWaitMs, int connectMs = 10000);

    // The pending error code of the working socket (0 = none).
    int SocketError() const { return FSockWError; }
    // True while the working TCP socket is connected without a pending error.
    bool IsConnected() const;

    // A receive call that gets nothing within ReceiveWait ends the exchange
    // as a receive error (default); off: the exchange keeps waiting until
    // ExchangeTimeout.
    void SetIdleWaitEndsExchange(bool v) { FIdleWaitEnds = v; }
    // Checked while the link waits: true ends every wait at once (the owner
    // is shutting down).
    void SetAbortCheck(std::function<bool()> v) { FAbort = std::move(v); }
    // Listening accepts only a connection from this address; any other peer
    // is closed and reported through OnRefusedPeer. Null: any peer.
    void SetAllowedPeer(const QHostAddress& v);
    void SetOnRefusedPeer(std::function<void(const QString& aPeer)> v) { FOnRefusedPeer = std::move(v); }

    static constexpr int kLingerSeconds = 10;
    static constexpr std::uint32_t kDefaultBaudRate = 57600;

private:
    enum class TRecv { Data, Timeout, Error };
    TRecv Receive(QByteArray& chunk, int waitMs, QString& errorText);
    QIODevice* Device() const;
    void SetWorkingSocket(QTcpSocket* s);
    void OnSocketError();
    RCommValue Exchange(TDLRCommInterface& req, bool isWrite, int decodeAs = -1);
    // Runs the event loop until done() holds or ms pass; wakes on device activity.
    template <class Pred>
    bool PumpUntil(Pred done, int ms);

    QTcpServer* FSockL = nullptr;
    QTcpSocket* FSockW = nullptr;
    QSerialPort* FSerial = nullptr;
    QString FIPAdress;
    QString FPort;
    std::uint32_t FBaudRate = kDefaultBaudRate;
    TOnNewData FOnNewData;
    std::uint8_t FConnType = 0;
    TOnOutMessage FOnOutMessage;
    std::uint16_t FDataLoggerAddr = qorframe::kLoggerAddress;

    QString FListenAddress = QStringLiteral("0.0.0.0");
    int FExchangeTimeout = 5000;
    int FReceiveWait = 5000;
    int FConnectTimeout = 10000;
    int FSockWError = 0;
    QString FSockWErrorText;
    bool FBusy = false;
    bool FIdleWaitEnds = true;
    std::function<bool()> FAbort;
    QString FAllowedPeer;  // empty: any peer
    std::function<void(const QString&)> FOnRefusedPeer;
    bool Aborted() const { return FAbort && FAbort(); }
};
