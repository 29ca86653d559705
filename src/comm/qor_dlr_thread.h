#pragma once
// Tqor_dlr_base: the base of the per-logger reader threads. One instance
// serves one logger while a logger dialog is open: a request queue through
// which dialogs hand it requests without ever waiting, its own database
// session and log, and the services its descendants build on: new time
// identifiers, journal rows, element and object states with their data rows,
// alarm notifications and the reader's row in QOR_State.
//
// Threads. The creator (main thread) builds the reader, then calls Start().
// The reader thread opens its own session, runs Execute() and closes the
// session. It reads the model's configuration only from the snapshot in
// Config() (rebuilt on the main thread by UpdateConfig after model reloads),
// writes only the model's atomics, and posts every other in-memory change
// (on-line records, object state, save_datalogger) to the main thread
// through Options().PostToMain. A descendant must call StopAndWait() in its
// destructor, before its own members go.

#include "comm/qor_dlr_config.h"
#include "comm/qor_dlr_request.h"
#include "core/base/u_global_constant.h"
#include "core/db/u_db_connection.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QThread;
class TqorLogging;
class TqorDatalogger;

enum TCoreModeType { cmTavrin, cmEmbeded };

// The element's on-line record as the reader keeps it.
struct RReaderOnLine {
    bool Valid = false;
    QDateTime time_datalogger;
    double value = 0;
    int state = 0;
    QVariant valuec;  // null when the logger gave none
    QVariant statec;
    int time_id = 0;
};

// GPS position of the logger as the reader keeps it.
struct RReaderGps {
    double Latitude = 0;
    double Longitude = 0;
    QDateTime TimeStamp;
};

// Start times of an element's alarm and crash delays, and the state they
// hold back to. The model keeps the ones of the element's own value; a
// second evaluation of the same element (its calibrated value) keeps its
// own, so that it never restarts the delays of the first.
struct RDelayStarts {
    qint64 alarm = 0;  // ms since the epoch, 0 when not running
    qint64 crash = 0;
    int prevState = 0;
};

struct TqorReaderOptions {
    // The folder under which the reader's log goes ("log/" inside it).
    QString StorageFolder;
    RDatabaseAccount Account;
    // Runs a function on the main thread (queued); empty: nothing is posted.
    std::function<void(std::function<void()>)> PostToMain;
    // Every log line, as well (tests wait for their markers with it).
    std::function<void(const QString&, TqorLoggingType)> OnLog;
};

class Tqor_dlr_base {
public:
    static constexpr std::int32_t kMaxRequestId = 214748363;

    // aDatalogger's snapshot is built here (main thread); rsc is the
    // remote server connection of the customer database.
    Tqor_dlr_base(TqorDatalogger* aDatalogger, TRemoteServerConnection* rsc, TqorReaderOptions options);
    virtual ~Tqor_dlr_base();
    Tqor_dlr_base(const Tqor_dlr_base&) = delete;
    Tqor_dlr_base& operator=(const Tqor_dlr_base&) = delete;

    // Starts the reader thread (the session opens on it, then Execute runs).
    void Start();
    // Asks Execute to end, wakes its waits and joins the thread.
    void StopAndWait();
    bool Terminated() const { return FTerminated.load(); }

    // Main thread: rebuilds the snapshot after a model reload.
    void UpdateConfig(TqorDatalogger* aDatalogger);
    // Hands the reader a snapshot built elsewhere (an embedded reader, tests).
    void SetConfig(std::shared_ptr<const RReaderConfig> aConfig) { FConfig.Set(std::move(aConfig)); }
    std::shared_ptr<const RReaderConfig> Config() const { return FConfig.Get(); }

    // ---- request queue (any thread; the lock is only ever tried) ---------
    // -1 when the lock is busy (the request stays the caller's) or when
    // NotExists finds a waiting request of the same kind (the request is
    // freed). Otherwise the queue takes it and its new id is returned.
    std::int32_t AddRequest(std::unique_ptr<TDLRCommInterface>& aJobRequest, bool NotExists);
    // Reader: the first waiting request, now msProcessed (it stays queued),
    // or null.
    TDLRCommInterface* GetRequest();
    // Reader: ends a request it took; from now on it belongs to the dialog.
    void FinishRequest(TDLRCommInterface* aRequest, TDLRCommStatus aStatus);
    bool WaitForRequest(std::int32_t aRequestID);
    std::unique_ptr<TDLRCommInterface> GetResponse(std::int32_t aRequestID);
    std::unique_ptr<TDLRCommInterface> GetFirstResponse();
    // A dialog that gave up on a request takes it back while the reader has
    // not taken it yet (still msRequest): true, and it is never sent. False
    // when the reader has it already; it is then left to run.
    bool WithdrawRequest(std::int32_t aRequestID);
    int GetCommCount();
    // Reader: waits until a request is added, the reader is stopped, or ms pass.
    void WaitForWork(int ms);

    int DoCancelCurrentRequest();
    bool CancelCurrentRequest() const { return FCancelCurrentRequest.load(); }
    // Reader: a transfer starting forgets a cancellation of an earlier one.
    void ClearCancelCurrentRequest() { FCancelCurrentRequest.store(false); }
    // Reader: the progress (percent) of the request in hand, which the
    // dialog may read meanwhile.
    void SetRequestProgress(TDLRCommInterface& aRequest, int aPercent);
    // Any thread: the progress of a queued request; -1 when the lock is busy
    // or no such request is queued.
    int RequestProgress(std::int32_t aRequestID);
    QString Identification() const;

    // ---- logging ---------------------------------------------------------
    void Log(const QString& sText, TqorLoggingType aState = ltState);
    void EnterExecSubFunction(const QString& aName) { Log(QStringLiteral("Enter:") + aName); }
    void ExitExecSubFunction(const QString& aName) { Log(QStringLiteral("Exit:") + aName); }
    void TraceExecSubFunction(const QString& aName, const QString& aPosition)
    {
        Log(QStringLiteral("Trace:") + aName + u':' + aPosition);
    }
    void LogException(const QString& aName, const std::exception& aException, const QString& aPosition);
    void LogExceptionStack(const QString& aName, const QString& aTest);
    // The file the state lines go to.
    QString LogFilePath() const;
    // ip_address + "_ID_" + datalogger_id, the address reduced to
    // [A-Za-z0-9._-] so that it can never leave the log folder.
    static QString LogFileName(const QString& ip_address, int datalogger_id);

    // ---- reader-thread services ------------------------------------------
    int GetNewTimeId(const QDateTime& aTime = QDateTime());
    void ObjectNewJournal(const RReaderObjectCfg* aObject, const QDateTime& aTime, const QString& aLong,
                          const QString& aShort);
    int JournalAppend(int aCustomerId, int aObjectId, int aJournalId, int aClientId, int aUserId, QChar aKind,
                      const QString& aLines, const QString& aShort, const QDateTime& aTime);
    void ClearObjectDataDetail(const QString& aObjectSn, const QDateTime& aFromDate);
    // Whether the table is there; a table found once is taken as found
    // until the pass ends (BeginPass) or a step fails.
    bool TestTable(const QString& aTable);
    virtual void HandleDbError() {}
    // A new pass over the logger (one request): the tables are checked again,
    // the retention clean-up of detail rows runs once more and the
    // statements are prepared afresh.
    void BeginPass();

    int GetElementState(const RReaderElementCfg& aElement, double aValue, int aState, int aStateOrg,
                        const QDateTime& dtNow = QDateTime(), RDelayStarts* aOwnStarts = nullptr);
    // aObjectId 0: every object of the logger.
    void ElementToObject(int aObjectId = 0);

    void SetQOrState(int aType, int v1, const QDateTime& v2 = QDateTime());
    int GetQORState();
    // True when every recipient's notice was handed over.
    bool SendNotification(const QString& aText);

    // ---- what a descendant stores before ElementToObject -------------------
    // The reading of one element: HW_Prev takes the current reading, the
    // state is evaluated (GetElementState), the model's reading (value with
    // its state, one unit) and the reader's on-line record are set, the DataOnline row is
    // written and the record is posted to the main thread. Returns the state.
    int StoreElementReading(int aElementId, const QDateTime& aTime, double aValue, int aReportedState,
                            const QVariant& aValueC = QVariant(), const QVariant& aStateC = QVariant());
    const RReaderOnLine* OnLineOf(int aElementId) const;
    // aPost false: the reader's copy only (a record read back from the database).
    void SetOnLine(int aElementId, const RReaderOnLine& aRecord, bool aPost = true);
    // The logger's reading time and the time id of the current reading.
    QDateTime ReadingTime() const { return FReadingTime; }
    void SetReadingTime(const QDateTime& t);
    int SaveTime_id() const { return FSaveTime_id; }
    void SetSaveTime_id(int v) { FSaveTime_id = v; }
    // The time id as a column value: NULL while there is none (a negative
    // id, the database refused a new one), never the error code itself.
    QVariant TimeIdValue() const;
    void SetGps(const RReaderGps& aCurrent) { FGpsCurrent = aCurrent; }
    void SetUserValue(int aIdVar, const QVariant& aValue) { FUserValues[aIdVar] = aValue; }

    // State of the session (reader thread).
    bool ObjectData() const { return FObjectData; }
    bool CanCheckNoComm() const { return FCanCheckNoCOmm; }
    QSqlDatabase Db() const;

    const TqorReaderOptions& Options() const { return FOptions; }

    // Tests: the last id given.
    void SetLastRequestId(std::int32_t id) { FRequestId = id; }
    // Tests: holds the queue lock as another thread would.
    std::mutex& QueueLockForTests() { return FcriSec; }

protected:
    // The request loop of the descendant; runs on the reader thread with the
    // session open.
    virtual void Execute() = 0;
    virtual void Initialize(TqorDatalogger* aDLR) { (void)aDLR; }

    // One database step in its own transaction; a failure is rolled back,
    // logged with failText and the message, and the pass goes on.
    template <class F>
    bool Step(const QString& failText, F&& f);
    bool RunStep(const QString& failText, const std::function<void()>& f);
    // Runs f once the outermost open step has committed (at once outside
    // any); dropped when that step is rolled back.
    void AfterCommit(std::function<void()> f);
    // A change request of this customer still waiting (state 1), and a new one.
    bool PendingChange(int changeType, const QString& request);
    void InsertChange(int changeType, const QString& request);

    // A statement that runs for every page: prepared once per pass and
    // reused (a PostgreSQL session then parses and plans it once, and each
    // run is one round trip). Values bind to the "?" in order.
    QSqlQuery& Prepared(const QString& sql);
    void ExecPrepared(QSqlQuery& q, const QVariantList& values);
    bool IsPostgres() const;
    // "?" with the type the server must give a value that has no column to
    // take its type from (PostgreSQL); SQLite keeps the value as bound.
    QString TypedMark(const char* sqlType) const;

    TCoreModeType FCoreMode = cmTavrin;
    QLocale FormatSettings = QLocale::c();  // "." as the decimal separator
    int Fsirena_dlrid = 0;

private:
    struct RObjectWork;
    struct RAlarmLink {
        bool active, ea, ec, sa, sc, ca, cc;
        QString email1, phone3;
    };
    // The alarm links of the logger's objects, read once a pass.
    const std::vector<RAlarmLink>& AlarmLinks(const RReaderConfig& c, int objectId);
    // Work that normally succeeds whole: one step for all parts; when it
    // fails, each part again in its own step (logged under its own text),
    // so one failing part keeps the others. The parts' results, in order.
    std::vector<bool> StepParts(const std::vector<std::pair<QString, std::function<void()>>>& parts);
    // One row of a wide data table, built for the page and written with the
    // rows of the other objects in one statement.
    struct RDataRow {
        QStringList columns;
        QVariantList values;
        QString lastKey;
        QDateTime timeObject;
        int objectIndex = 0;
    };

    void Run();
    bool OpenSession();
    void CloseSession();
    void LogHardware(const RReaderConfig& c);


    void InsertJournal(const RReaderObjectCfg& o, const RReaderObjectElementCfg* oe, const RReaderElementCfg* e,
                       int journalType, int messageType, const QString& shortText, const QString& longText);
    void AlarmHandling(const RReaderConfig& c, const RReaderObjectCfg& o, int S, int P);
    bool HandOverGatewayLine(const QString& line, const QString& phone, const QString& message);
    void InsertGsmTask(const QString& phone, const QString& message);
    // `table` is one of the fixed older table names, never outside input.
    void WriteElementRows(const QString& table, const RReaderConfig& c, const RReaderObjectCfg& o);
    // The object's row of a wide table; false when the object has no reading
    // (nothing to store). Throws when the row was stored already.
    bool MakeDataRow(const QString& table, const RReaderConfig& c, const RReaderObjectCfg& o, int R, int objState,
                     bool calibrated, RDataRow& out);
    // Rows of one table, as few statements as the server takes.
    void InsertDataRows(const QString& table, const std::vector<RDataRow>& rows);
    // The states of the pass's objects, read at once: object_id -> state.
    std::unordered_map<int, int> ReadObjectStates(const RReaderConfig& c, int aObjectId);
    void SaveGpsPosition(const RReaderConfig& c, const RReaderObjectCfg* o);
    void Post(std::function<void()> fn);
    RObjectWork& Work(const RReaderObjectCfg& o);

    TqorReaderOptions FOptions;
    TqorReaderConfigHolder FConfig;
    TRemoteServerConnection* FRsc = nullptr;  // not owned
    std::unique_ptr<TDataBaseConnection> FDB;
    std::unique_ptr<TqorLogging> FLog;
    QString FLogName;

    std::mutex FcriSec;  // guards FQueue and FRequestId; only tried, except by FinishRequest
    std::deque<std::unique_ptr<TDLRCommInterface>> FQueue;
    std::int32_t FRequestId = 0;
    std::mutex FWorkLock;  // guards FWorkSignal
    std::condition_variable FWorkChanged;
    bool FWorkSignal = false;

    std::atomic<bool> FCancelCurrentRequest{false};
    std::atomic<bool> FTerminated{false};
    std::unique_ptr<QThread> FThread;

    // Reader thread only.
    bool FObjectData = false;
    bool FCanCheckNoCOmm = false;
    bool FHasODUC = false;
    bool FHasGps = false;
    bool FHasMessage = false;
    std::unordered_map<int, RReaderOnLine> FOnLine;
    // Time of the last recorded-data row written per "table|object_sn".
    std::unordered_map<QString, QDateTime> FLastRowTime;
    struct RObjectWork {
        QDateTime save_datalogger;
    };
    std::unordered_map<int, RObjectWork> FObjectWork;
    QDateTime FReadingTime;
    int FSaveTime_id = 0;
    RReaderGps FGpsCurrent, FGpsPrevious;
    std::unordered_map<int, QVariant> FUserValues;
    std::vector<std::function<void()>> FAfterCommit;
    void RunAfterCommit();
    void ForgetPass();
    std::unordered_map<QString, bool> FTablesFound;     // tables found in this pass
    std::unordered_map<QString, bool> FDetailCleaned;   // object_sn whose old detail rows went in this pass
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> FPrepared;
    std::unordered_map<int, std::vector<RAlarmLink>> FAlarmLinks;  // by object_id, this pass
    bool FAlarmLinksRead = false;
    bool FQuietStep = false;  // a failing step is not logged (it is done again part by part)
};
