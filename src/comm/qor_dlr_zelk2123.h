#pragma once
// Tqor_dlr_zelk2123: the reader thread of one logger of the maker's own
// family. It reaches the logger over a serial line, as a TCP client, or by
// waiting for the logger to connect (listening), serves the requests its
// dialog queues, and when left idle drains the logger's page memory into
// on-line values, states and (through the base) object data and notices.
//
// The link (a TComm) is made on the reader thread and lives there; every
// request opens and closes it, except in listening mode, where the
// connection the logger made stays open between requests.

#include "comm/qor_dlr_thread.h"
#include "core/db/u_dataset.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class TComm;
class QElapsedTimer;
class QSettings;

// A row of ChangeHandling as the reader serves it.
struct RChangeRow {
    int customer_id = 0;
    int change_id = 0;
    int change_type = 0;
    int state = 0;
    int progress = 0;
    QString request;
    QString response;
};

// Time limits and stand-ins of the reader; the defaults are the ones a
// logger dialog uses, tests shorten them.
struct TqorZelkSettings {
    int IdleMs = 10000;          // a queue idle this long asks for the logger's pages itself
    int ListenWaitMs = 45000;    // waiting for the logger to connect
    int TcpExchangeMs = 20000;   // TCP: a whole exchange ...
    int TcpReceiveMs = 5000;     // ... and one receive call, which ends it when it gets nothing
    int Tcp5ExchangeMs = 10000;  // connection type 5: a whole exchange ...
    int Tcp5ReceiveMs = 1000;    // ... waiting for data in steps of this
    int SerialExchangeMs = 5000;
    int SerialReceiveMs = 5000;
    int ConnectMs = 10000;
    int PingTimeoutMs = 1000;
    double PauseFactor = 1.0;    // scales the pauses the logger needs between commands
    int FifoClearPauseMs = 500;  // after each FIFO-clear command
    int SirenGapMs = 3000;       // between the siren commands of one request
    int EraseWaitMs = 10000;     // the logger erasing its flash after an upload
    int UploadStartWaitMs = 10000;  // the logger preparing for an image upload
    // The device of the serial port named "COM" + n; empty: /dev/ttyS<n-1>.
    // The dialog passes the workstation's own mapping.
    std::function<QString(int n)> SerialDevice;
    // Round trip to host in ms (0 or more), -1 without an answer; empty:
    // an ICMP echo, else a TCP connect to port.
    std::function<int(const QString& host, int port, int timeoutMs)> Ping;
    // "sim.ini" of simulated readings; empty: beside the program.
    QString SimIniPath;
};

class Tqor_dlr_zelk2123 : public Tqor_dlr_base {
public:
    static constexpr std::int32_t kOwnRequestId = -999;
    static constexpr int kPagesPerRequest = 25;
    static constexpr int kElementsPerPart = 75;
    static constexpr int kPageHeader = 15;

    Tqor_dlr_zelk2123(TqorDatalogger* aDatalogger, TRemoteServerConnection* rsc, TqorReaderOptions options,
                      TqorZelkSettings settings = {});
    ~Tqor_dlr_zelk2123() override;

    // The data of the last version or connection-check answer; false (and
    // aOut unchanged) while the reader holds it.
    bool p_mdl_version(QByteArray& aOut) const;

    // ---- reader thread ----------------------------------------------------
    int Connect();
    void Disconnect();
    // 0 answer complete, -1 none in time (or a pending link error), -2
    // exception, -3 send error, -6 receive error.
    int DoComm(TDLRCommInterface& aRequest);
    int SetDataloggerMode(int mode);

    int FifoGetUser(int idvar);
    int GetModuleFifoCount(const RReaderModuleCfg& aModule, int idvar);
    int ReadPageToOnLineData();
    int ReadPageToOnLineData2();
    int ReadSimulatedPage(QSettings& aIni);

    // Work of other parts of the reader, reached from here.
    virtual int UpdateObjects() { return 0; }
    // Switching requests of the logger's objects (ChangeHandling, type 741).
    virtual int UpdateChangeHandling();
    // The first pending row of this logger: its request is the logger's id
    // (siren rows), or begins with the id and "|" (switching rows).
    std::optional<RChangeRow> GetChangeHandling(int state, int changeType, int destination);
    std::optional<RChangeRow> GetChangeHandlingByPrefix(int state, int changeType, int destination);
    // Writes the outcome back into a row still pending; false when none was.
    bool SetChangeHandlingResponse(const RChangeRow& r);
    // Changed configuration pushed before a reading: the device-variable
    // list of the logger, the element records (older and newer protocol).
    int UpdateDatalogger();
    int UpdateElements();
    int UpdateElements_2();

    // Freezer events: one event of a freezer module, of a logger, of a
    // logger of the newer protocol; 1 when one with a usable time was
    // processed, else 0.
    int ReadModuleEvent(const RReaderModuleCfg& aModule);
    int ReadDataloggerEvent();
    int ReadDataloggerEvent2();
    // An event page (type 2 or 3) of a freezer logger at its page time.
    int ReadFreezerEventPage(const QByteArray& aPage, const QDateTime& aTime);

    // Where the flash keeps the image byte at aPos: pages of 528 bytes of
    // which 512 hold the image, from page 4080 on.
    static std::uint32_t FlashAddress(int aPos);
    // An image of aSize bytes from its hex text; a text shorter than the
    // image leaves 0xFF. Nothing (and the reason) for a character that is no
    // hex digit, an odd count of digits or a text longer than the image.
    static std::optional<QByteArray> DecodeImage(const QString& aText, int aSize, QString* aError = nullptr);

    // The row's bus address as a 16-bit number.
    static std::uint16_t BusAddress(const QString& aAddress);
    // The page time of 7 packed-BCD bytes at aAt; invalid when they hold none.
    static QDateTime BcdTime(const QByteArray& aBytes, int aAt);

protected:
    void Execute() override;
    void Initialize(TqorDatalogger* aDLR) override;

private:
    enum class TPageKind { Version1, Version2, Freezer };

    void Serve(TDLRCommInterface& r, bool own);
    void SetState(TDLRCommInterface& r, TDLRCommStatus s, bool own);
    // A request kind that talks to the logger: msConnecting, the link (a
    // failed connect ends msNotConnected), the work, whose result is the
    // final state, and the link closed again.
    void ServeLinked(TDLRCommInterface& r, bool own, const QString& name, bool clearVersion,
                     const std::function<TDLRCommStatus()>& work, const std::function<void(int)>& notConnected = {});
    void ServeExchange(TDLRCommInterface& r, bool own, bool keepAnswer, const QString& name);
    void ServeOwnCommand(TDLRCommInterface& r, bool own, std::uint8_t cmd, const QByteArray& data,
                         const QString& name);
    void CheckComm(TDLRCommInterface& r, bool own);
    void TimeData(TDLRCommInterface& r, bool own);
    void TimeDataTest(TDLRCommInterface& r, bool own);
    void ClearFifo(TDLRCommInterface& r, bool own);
    void ChangeHandlingRequest(TDLRCommInterface& r, bool own);
    // Configuration transfer.
    void DownloadConfiguration(TDLRCommInterface& r, bool own, bool flash);
    void UploadConfiguration(TDLRCommInterface& r, bool own);
    void UploadConfiguration2(TDLRCommInterface& r, bool own);
    // Blocks of an image written with command 16; false when cancelled (or
    // the thread ends). failed counts the blocks the logger did not answer.
    enum class TImageArea { Configuration, Flash, Configuration2 };
    bool WriteImage(TDLRCommInterface& r, const QByteArray& image, TImageArea area, int& failed);
    // Command 20 with one byte, logged before and after; false when unanswered.
    bool WriteByte(const QString& what, std::uint16_t idvar, std::uint8_t value);
    bool EraseFlash();
    // An upload's end: the line closed, a cancel or unanswered writes logged,
    // the final state (done only when whole and every write answered).
    void EndUpload(TDLRCommInterface& r, bool own, const QString& name, bool whole, int failed);
    // Each element whose configuration changed since the logger took it:
    // send writes it and says whether the logger has it now (else the next
    // reading tries again).
    void PushChangedElements(const QString& name, const std::function<bool(size_t, const RReaderElementCfg&)>& send);
    // Freezer events.
    enum class TEventSource { Page, Module, Logger, Logger2 };
    enum class TEventRead { Empty, Unusable, Processed };
    TEventRead ReadEvent(TEventSource src, const RReaderModuleCfg* module);
    // At most max events, up to the first read that brings none.
    void ReadEvents(int max, TEventSource src, const RReaderModuleCfg* module);
    void ProcessEvent(TEventSource src, const QByteArray& record, const QDateTime& t, const QString& address);
    void StartOfFreezing(TEventSource src, const QByteArray& record, const QDateTime& t, const QString& address);
    void UserCard(TEventSource src, const QByteArray& record, const QString& address);
    void ServeSirenRow(int changeType, int times, const QElapsedTimer& watch);
    std::optional<RChangeRow> FindChange(const QString& where, const TqorParams& params);
    // Readers of one logger (workstations, threads) serve its rows in turn:
    // an advisory lock of the PostgreSQL session, a process lock on SQLite.
    bool LockChanges();
    void UnlockChanges();
    void ModuleCheck(const RReaderModuleCfg& m);
    void LinkSettings();
    void SaveStateOff();
    void MakeLink();
    int Ping(const QString& host);

    // One request of the thread's own: command, IDVAR (0 none) and data to
    // the logger, or routed to module dst; the exchange's result.
    int Ask(TDLRCommInterface& q, std::uint8_t cmd, std::uint16_t idvar, const QByteArray& data,
            std::uint16_t moduleAddress = 0);
    // The value bytes of an IDVAR answer (without the closing marker).
    static QByteArray ValueBytes(const TDLRCommInterface& q);

    int ReadPage(TPageKind kind, bool carryIntoObjects);
    int StorePage(TPageKind kind, const QByteArray& page);
    void FlushDataOnline();
    bool NewTimeId();
    void DecodeElement(const RReaderElementCfg& e, int raw, int b, const QDateTime& t, bool v2);
    void DigitalSiren(const RReaderElementCfg& e);
    void StoreFreezerEntry(const RReaderElementCfg& e, int raw, const QDateTime& t);
    void StoreSimulated(const RReaderElementCfg& e, double value, const QDateTime& t);
    void RememberPrevious(const RReaderElementCfg& e);
    void Accept(const RReaderElementCfg& e, double value, int s, const QDateTime& t, bool v2);
    void Refuse(const RReaderElementCfg& e, const QDateTime& t, bool v2);
    bool WriteDataOnline(const RReaderElementCfg& e, double value, int s, const QVariant& vc, const QVariant& sc,
                         const QDateTime& t, const QString& failPosition);
    const RReaderOnLine& OnLineRecord(const RReaderElementCfg& e);
    void IncCommErr();
    void Pause(int ms);

    TqorZelkSettings FSettings;
    std::unique_ptr<TComm> FLink;  // made and freed on the reader thread

    // Reader thread, from the snapshot at start.
    QString FEmbededIP, FEmbededPort;
    bool FWSC = false;             // listening
    bool FListenUsable = false;    // the row names a peer to accept
    QString FListenPeer;
    int FTimeOfset = 0;
    int FConnectionType = 0;
    std::uint16_t FAddress = qorframe::kLoggerAddress;
    bool FHasValueC = false;
    bool FAnswered = false;        // the request in hand has its final state
    bool FHasValueCKnown = false;
    std::unordered_map<int, RDelayStarts> FCalStarts;  // delays of the calibrated values
    struct RPendingOnline {
        int elementId;
        double value;
        int state;
        QVariant vc, sc;
        QDateTime time;
        QString failPosition;
    };
    std::vector<RPendingOnline> FPendingOnline;  // on-line rows of the page being stored

    bool FChangesLocked = false;
    std::mutex* FChangeMutex = nullptr;  // the process lock taken (SQLite)

    mutable std::mutex FVersionLock;  // guards m_mdl_version
    QByteArray m_mdl_version;
};
