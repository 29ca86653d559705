/*
 * Serves one logger from a thread of its own: requests wait in a queue, readings are judged
 * against their limits, and object states, data rows, journal entries and alarm notices follow
 * from them. StoreElementReading puts a reading into the model's atomics, FOnLine and DataOnline;
 * ElementToObject then folds the elements into one state per object, calls AlarmHandling and
 * writes the page's rows. Database work runs in Step, whose outermost level is a transaction and
 * which holds back e-mails until the commit. FcriSec guards the queue, the configuration is a
 * snapshot swapped whole, and changes to model rows go to the main thread through Post.
 * OpenSession must come first, as it finds out which tables exist; BeginPass opens a pass, and the
 * reading time and FSaveTime_id must be set before readings are stored.
 */
#include "comm/qor_dlr_thread.h"

#include "comm/u_comm_rules.h"
#include "comm/u_http_export.h"
#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_db_procedures.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/util/u_string_utils.h"

#include <QRegularExpression>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

// An EqorError holds its text as a QString and gives it unchanged; the text of other exceptions is
// bytes, read here as UTF-8 so that accented letters survive.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EqorError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

// A null that still carries the date-time type, so that it is bound as a NULL of that type and not
// as an untyped value.
QVariant NullTime() { return QVariant(QMetaType(QMetaType::QDateTime)); }
QVariant TimeOrNull(const QDateTime& t) { return t.isValid() ? QVariant(t) : NullTime(); }

// An invalid time becomes 0, which the callers read as "no time": with LastDataloggerTime at 0,
// ElementToObject measures alarm repeats by the model's clock instead.
qint64 Ms(const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }

// The log file name keeps only characters that cannot leave the folder.
QString SafeFilePart(const QString& s)
{
    // Other characters are dropped, not replaced, so "COM 3/a" gives "COM3a". Two inputs can thus
    // give the same part; the logger id that LogFileName appends keeps the names apart.
    QString out;
    for (QChar ch : s)
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'.'
            || ch == u'_' || ch == u'-')
            out += ch;
    return out;
}

// Send condition of a channel (alarm and crash flags) for the object state
// of this pass S after P.
bool SendCondition(bool xAlarm, bool xCrash, int S, int P)
{
    // A crash channel takes states from 10 up and an alarm channel from 7 up, so a crash also
    // reaches a channel with the alarm flag alone. A return to 1 is told to a channel that was due
    // the trouble before it: S=1 after P=8 is true for xAlarm and false for a channel with xCrash
    // alone. States 2 to 6 give false with any flags.
    return (xCrash && S >= 10) || (xAlarm && S >= 7) || (S == 1 && P >= 10 && xCrash) || (S == 1 && P >= 7 && xAlarm);
}

// The word for the e-mail subject. States outside 1 and 7 to 12 give a blank: 11 gives the crash
// word, 5 the single space.
QString StateText(int S)
{
    if (S == 1)
        return QStringLiteral("OK ");
    if (S >= 7 && S <= 9)
        return QStringLiteral("ALARM");
    if (S >= 10 && S <= 12)
        return QStringLiteral("HAVÁRIE");
    return QStringLiteral(" ");
}

// Columns value0..15 / state0..15 of the wide data tables.
constexpr int kValueColumns = 16;

}  // namespace

// ---------------------------------------------------------------------------
Tqor_dlr_base::Tqor_dlr_base(TqorDatalogger* aDatalogger, TRemoteServerConnection* rsc, TqorReaderOptions options)
    : FOptions(std::move(options)), FRsc(rsc)
{
    // BuildReaderConfig may run on the main thread alone, so a reader must be constructed there.
    // The snapshot is set before anything else because Config() below already reads it.
    FConfig.Set(BuildReaderConfig(aDatalogger));
    const auto c = Config();
    // The folder gets its closing slash when it lacks one: "data" leads to "data/log/". An empty
    // folder stays empty, and the log then goes to "log/" relative to the working directory.
    QString folder = FOptions.StorageFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    folder += QStringLiteral("log/");
    ForceDirectoryTree(folder);
    // The log must exist before the first Log call below; until FLog is set, a line reaches just
    // the OnLog hook.
    FLogName = LogFileName(c->ip_address, c->datalogger_id);
    FLog = std::make_unique<TqorLogging>(folder, FLogName);
    FLog->Start();
    FLog->set_p_runningState(1);

    // Held as a member and taken again from the snapshot for each object in ElementToObject, so an
    // edit of the setting takes effect without a new reader.
    Fsirena_dlrid = c->sirena_dlrid;
    Log(QStringLiteral("Sirena predavat na:") + QString::number(Fsirena_dlrid));
    Log(c->digital_siren ? QStringLiteral("Sirena na digital:  ANO") : QStringLiteral("Sirena na digital:  NE"));
    Log(QStringLiteral("ntf_nocomm_first: ") + QString::number(c->ntf_nocomm_first));
    Log(QStringLiteral("ntf_nocomm_repeat: ") + QString::number(c->ntf_nocomm_repeat));
}

Tqor_dlr_base::~Tqor_dlr_base()
{
    // The thread works on this object's members, so it must have ended before they are destroyed.
    // The log is stopped after it, because a reader that is closing its session may still write
    // lines.
    StopAndWait();
    if (FLog)
        FLog->StopThread();
}

void Tqor_dlr_base::Start()
{
    // A QThread: the reader's sockets and serial port need the event
    // dispatcher such a thread has (an adopted thread has none).
    if (!FThread) {
        // FThread stays set after the thread has ended, so a second Start does nothing: an object
        // runs its reader once. A stopped logger needs a new reader object.
        FThread.reset(QThread::create([this] { Run(); }));
        FThread->setObjectName(QStringLiteral("logger-reader"));
        FThread->start();
    }
}

void Tqor_dlr_base::StopAndWait()
{
    // The flag is raised first, so that a reader woken below already sees it. A reader in the
    // middle of a request notices it when that work lets it look, and the wait below lasts as long
    // as that takes.
    FTerminated.store(true);
    {
        // The signal is set under the lock WaitForWork sleeps with. Set without it, it could fall
        // between that method's test of the condition and its falling asleep, and the reader would
        // sleep out its full time.
        std::lock_guard<std::mutex> l(FWorkLock);
        FWorkSignal = true;
    }
    FWorkChanged.notify_all();
    // A thread cannot wait for its own end, so a call from the reader itself raises the flags and
    // returns.
    if (FThread && FThread.get() != QThread::currentThread())
        FThread->wait();
}

// Main thread only, like the builder it calls. Work in progress keeps the snapshot it took from
// Config() until it lets go of the pointer, so a method should take Config() once and use that
// copy throughout; two calls could return different configurations.
void Tqor_dlr_base::UpdateConfig(TqorDatalogger* aDatalogger) { FConfig.Set(BuildReaderConfig(aDatalogger)); }

// The thread's body. The session is opened and closed here and not in the constructor because a Qt
// database connection may be used only by the thread that created it. Execute runs even after a
// failed opening: its steps then end with a log line, not with a crash.
void Tqor_dlr_base::Run()
{
    OpenSession();
    try {
        Execute();
    } catch (const std::exception& e) {
        // An exception that leaves Execute ends the reader's work but not the program, and the
        // session below is still closed by the thread that owns it.
        LogException(QStringLiteral("Execute"), e, QStringLiteral("000"));
    }
    CloseSession();
}

// The address part is filtered and the id added, so "COM3" and 12 give "COM3_ID_12". An empty
// address still gives a usable name, "_ID_12".
QString Tqor_dlr_base::LogFileName(const QString& ip_address, int datalogger_id)
{
    return SafeFilePart(ip_address) + QStringLiteral("_ID_") + QString::number(datalogger_id);
}

// Without a connection this is an empty QSqlDatabase, which is not open; Step and Prepared turn
// that into an error with a clear text, so callers need no test of their own.
QSqlDatabase Tqor_dlr_base::Db() const { return FDB ? FDB->Database() : QSqlDatabase(); }

QString Tqor_dlr_base::Identification() const { return Config()->ip_address; }

QString Tqor_dlr_base::LogFilePath() const { return FLog ? FLog->filePathState() : QString(); }

// ---------------------------------------------------------------------------
// Session

bool Tqor_dlr_base::OpenSession()
{
    // Opens the reader's connection and finds out what the customer's database holds, keeping the
    // answers in flags for the session. False means that the connection could not be opened; an
    // error while looking at the tables is logged and the session goes on.
    const auto c = Config();
    // Qt keeps connections by name, and adding one under a name in use replaces the old one. A new
    // name for each session keeps readers from closing each other's connections.
    FDB = std::make_unique<TDataBaseConnection>(c->ci, FRsc, NewConnectionName(QStringLiteral("reader")));
    FDB->FDatabaseIdentification = c->ci.DatabaseKey();
    QString error;
    if (!FDB->Open(FOptions.Account, &error, false)) {
        Log(QStringLiteral("Err: F0A57F5B-5DD8-4377-AB94-3D5D51581232 ") + error, ltError);
        return false;
    }
    if (!IsPostgres()) {
        // The reader commits a page at a time; in WAL mode a commit then
        // needs no wait for the disk (what is committed survives a crash of
        // the program, the last pages may not survive a power cut).
        QSqlQuery pragma(Db());
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    try {
        const QSqlDatabase db = Db();
        auto exists = [&db](const char* t) { return TqorSqlDialect::TableExists(db, QString::fromLatin1(t)); };
        // The choice of table layout for everything written later. With ObjectDataUser an object
        // gets one row holding its elements side by side (MakeDataRow); without it each element
        // gets a row of its own (WriteElementRows), which needs the three older tables.
        if (exists("ObjectDataUser")) {
            Log(QStringLiteral("ObjectDataUser"));
            FObjectData = true;
            Log(QStringLiteral("ObjectDataUser ..."));
        } else {
            Log(QStringLiteral("DataUserObject"));
            FObjectData = false;
            if (!exists("DataDetail") || !exists("DataUser") || !exists("DataUserObject"))
                throw EqorDatabaseError(QStringLiteral("chybí tabulky DataDetail, DataUser nebo DataUserObject"));
            Log(QStringLiteral("DataUserObject done ..."));
        }
        {
            QSqlQuery q(Db());
            // The condition 1 = 0 fetches nothing: the query is there to fail when the column is
            // missing. A QOR_State table without ntf_nocomm_counter thus switches SetQOrState off,
            // as a missing table does.
            FCanCheckNoCOmm = exists("QOR_State")
                              && q.exec(QStringLiteral("SELECT ntf_nocomm_counter FROM QOR_State WHERE 1 = 0"));
        }
        FHasGps = exists("QorObjectGPS");
        FHasMessage = exists("QORD_MESSAGE");
        FHasODUC = false;
        // Calibrated rows need both the table and a customer who is not exempt from them;
        // ElementToObject asks the customer rule again before it queues such a row.
        if (exists("ObjectDataUserC") && !TqorCommRules::NoCalibratedData(c->customer_id)) {
            FHasODUC = true;
            Log(QStringLiteral("ObjectDataUserC ..."));
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("Err: F0A57F5B-5DD8-4377-AB94-3D5D51581232 ") + MessageOf(e), ltError);
    }
    LogHardware(*c);
    return true;
}

// Written once per session, so the log shows the hardware the reader began with. A configuration
// swapped in later by UpdateConfig is not listed again.
void Tqor_dlr_base::LogHardware(const RReaderConfig& c)
{
    Log(QStringLiteral("Modules:") + QString::number(c.modules.size()) + QStringLiteral(" cnt"));
    for (const auto& m : c.modules)
        Log(QStringLiteral("Module: ") + m.address + QStringLiteral("  type:") + QString::number(m.type));
    Log(QStringLiteral("Elements:") + QString::number(c.elements.size()) + QStringLiteral(" cnt"));
    for (const auto& e : c.elements)
        Log(QStringLiteral("Element: ") + QString::number(e.element_id) + QStringLiteral("  adr:") + e.element_address);
    Log(QStringLiteral("Objects:") + QString::number(c.objects.size()) + QStringLiteral(" cnt"));
    for (const auto& o : c.objects)
        Log(QStringLiteral("Object: ") + QString::number(o.object_id) + QStringLiteral("  SN:") + o.object_sn);
}

void Tqor_dlr_base::CloseSession()
{
    FPrepared.clear();  // before the connection they belong to
    // FDB is set even when its opening failed, so such a connection is closed here too. Db() gives
    // an unopened database afterwards, and a late step fails with a message.
    if (FDB) {
        FDB->Close();
        FDB.reset();
    }
}

// Tells whether a table can be written, with the name in lower case as the key, so "DataUser" and
// "datauser" share one answer. Only a found table is remembered: a missing one is looked for and
// logged at each call, and is seen as soon as somebody creates it.
bool Tqor_dlr_base::TestTable(const QString& aTable)
{
    // The catalogue is asked once per pass: a page would otherwise pay a
    // round trip per table it writes.
    const QString key = aTable.toLower();
    if (FTablesFound.count(key))
        return true;
    bool ok = false;
    try {
        ok = FDB && FDB->EnsureFresh() && TqorSqlDialect::TableExists(Db(), aTable);
    } catch (const std::exception&) {
        // A failing catalogue query counts as a missing table. The callers want a yes or no, and
        // the log line below covers both cases.
        ok = false;
    }
    if (!ok)
        Log(QStringLiteral("Testtable: ") + aTable + QStringLiteral(" error"), ltError);
    else
        FTablesFound[key] = true;
    return ok;
}

// To be called at the start of a pass. It also empties FDetailCleaned, which ForgetPass leaves
// alone: a step that fails in mid-pass drops the caches but does not make the deletion of old
// detail rows run again.
void Tqor_dlr_base::BeginPass()
{
    ForgetPass();
    FDetailCleaned.clear();
}

// Drops what depends on the session or may have changed since the last pass. Step calls it after a
// failure too, so a reference from Prepared or AlarmLinks must not be used across a Step that can
// fail.
void Tqor_dlr_base::ForgetPass()
{
    FTablesFound.clear();
    FPrepared.clear();
    FAlarmLinks.clear();
    FAlarmLinksRead = false;
}

// Asks the live driver, so without a connection the answer is false and the SQLite forms are used.
bool Tqor_dlr_base::IsPostgres() const
{
    const QSqlDatabase db = Db();
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

// PostgreSQL takes a bare parameter in a VALUES list as text, and comparing that with an integer
// column fails; the cast names the type. "INTEGER" gives "CAST(? AS INTEGER)" there and a plain
// "?" elsewhere.
QString Tqor_dlr_base::TypedMark(const char* sqlType) const
{
    return IsPostgres() ? QStringLiteral("CAST(? AS %1)").arg(QString::fromLatin1(sqlType)) : QStringLiteral("?");
}

// Keeps one prepared statement per SQL text, so a page repeats it without another prepare. Throws
// when the connection is closed, does not answer or refuses the statement. A caller that reads
// rows must call finish() on the query when done, since the statement outlives the call and would
// otherwise hold its result open.
QSqlQuery& Tqor_dlr_base::Prepared(const QString& sql)
{
    auto it = FPrepared.find(sql);
    // After a reconnect the driver is another object and a statement of the old one is of no use;
    // it is prepared again and replaces the entry below.
    if (it != FPrepared.end() && it->second->driver() == Db().driver())
        return *it->second;
    const QSqlDatabase db = Db();
    if (!db.isOpen())
        throw EqorDatabaseError(QStringLiteral("Databáze není připojena"));
    // Preparing can be a round trip to the server, so a session known not to answer is refused
    // here before the reader gets stuck in it. An empty session name skips the question.
    const QString session = TqorStatementDeadline::SessionName(db.driver());
    if (!session.isEmpty() && !ConnectionMaySend(session))
        throw EqorConnectionLost(QStringLiteral("Server databáze neodpovídá, příkaz nebyl odeslán"));
    auto q = std::make_unique<QSqlQuery>(db);
    {
        // The deadline covers the prepare alone; its block ends before the query is moved into the
        // cache, where it lives on without it.
        TqorStatementDeadline deadline(*q);
        if (!q->prepare(sql))
            throw EqorDatabaseError(q->lastError().text());
    }
    // The query stays where it is on the heap when its owner moves into the map, so this reference
    // holds until the entry is replaced or ForgetPass clears the map.
    QSqlQuery& out = *q;
    FPrepared[sql] = std::move(q);
    return out;
}

// Binds the values by position and runs the statement; the list must be as long as the statement
// has marks and in their order. Throws EqorConnectionLost when the session does not answer or the
// deadline ran out, and EqorDatabaseError for other failures, so callers belong inside a Step or a
// try.
void Tqor_dlr_base::ExecPrepared(QSqlQuery& q, const QVariantList& values)
{
    const QString session = TqorStatementDeadline::SessionName(q.driver());
    if (!session.isEmpty() && !ConnectionMaySend(session))
        throw EqorConnectionLost(QStringLiteral("Server databáze neodpovídá, příkaz nebyl odeslán"));
    const bool pg = q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    for (const QVariant& value : values) {
        // A bool goes out as the text "1" or "0" to PostgreSQL and as the number 1 or 0 elsewhere,
        // since the flag columns are not of a boolean type the drivers would agree on.
        QVariant v = value;
        // As every other statement of the database layer binds them.
        if (v.typeId() == QMetaType::Bool)
            v = pg ? QVariant(QString(v.toBool() ? u'1' : u'0')) : QVariant(v.toBool() ? 1 : 0);
        q.addBindValue(v);
    }
    TqorStatementDeadline deadline(q);
    if (!q.exec()) {
        // The deadline is asked first: once it has expired, the driver's own text tells of a
        // broken-off statement and not of the server that failed to answer.
        const QString text = deadline.Expired() ? deadline.ExpiredMessage() : q.lastError().text();
        if (deadline.Expired())
            throw EqorConnectionLost(text);
        throw EqorDatabaseError(text);
    }
}

namespace {
// Depth of open steps per reader thread: the outermost is a transaction,
// inner ones are savepoints, so a failing inner step leaves the rest of its
// outer step usable (PostgreSQL aborts a transaction on any error).
thread_local int tStepDepth = 0;
}  // namespace

// Runs f so that its database work is kept whole or undone whole. True means kept, which for an
// inner step is until the outer one commits; a std::exception from f ends as a log line and false.
// A GetNewTimeId called inside another step, for instance, has depth 1, works under the savepoint
// reader_step_1, and its failure leaves the outer transaction usable.
template <class F>
bool Tqor_dlr_base::Step(const QString& failText, F&& f)
{
    QSqlDatabase db = Db();
    const int depth = tStepDepth;
    const QString sp = QStringLiteral("reader_step_%1").arg(depth);
    bool open = false;
    // Raised before f runs, so that a Step opened inside f sees a depth above 0 and sets a
    // savepoint; a second transaction on the same connection would fail.
    ++tStepDepth;
    try {
        if (!db.isOpen())
            throw EqorDatabaseError(QStringLiteral("databáze není připojena"));
        if (depth == 0) {
            if (!db.transaction())
                throw EqorDatabaseError(db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SAVEPOINT ") + sp))
                throw EqorDatabaseError(q.lastError().text());
        }
        // Set once the transaction or savepoint really exists. Without it, the handler below would
        // roll back to a savepoint that was never made.
        open = true;
        f();
        if (depth == 0) {
            if (!db.commit())
                throw EqorDatabaseError(db.lastError().text());
            // The depth is back at 0 before the held work runs, so a Step inside that work opens a
            // transaction of its own and is not taken for an inner one.
            --tStepDepth;
            RunAfterCommit();
            return true;
        } else {
            QSqlQuery q(db);
            // Releasing a savepoint does not write anything for good; it hands the inner work over
            // to the outer step, whose commit or rollback decides about it.
            q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        }
        --tStepDepth;
        return true;
    } catch (const std::exception& e) {
        if (open) {
            if (depth == 0) {
                db.rollback();
            } else {
                QSqlQuery q(db);
                // Rolling back to a savepoint undoes its work but leaves the savepoint standing,
                // so it is released afterwards. In PostgreSQL this is also what makes the
                // transaction accept statements again.
                q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
                q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
            }
        }
        --tStepDepth;
        // Whatever failed may have been the session: check and prepare again.
        ForgetPass();
        // During the joint attempt of StepParts a failure stays silent, because its parts are
        // about to run again one by one and will report their own errors.
        if (FQuietStep)
            return false;
        // Notices waiting for this commit tell of readings that have just been rolled back, so
        // they are dropped and their number is logged. A failed inner step leaves them alone: its
        // outer step may still commit.
        if (depth == 0 && !FAfterCommit.empty()) {
            Log(QStringLiteral("Upozorneni neodeslana, data nebyla ulozena: %1").arg(FAfterCommit.size()), ltError);
            FAfterCommit.clear();
        }
        Log(failText + MessageOf(e), ltError);
        HandleDbError();
        return false;
    }
}

// The form of Step for callers elsewhere: the template's body is in this file alone, so other
// units cannot instantiate it.
bool Tqor_dlr_base::RunStep(const QString& failText, const std::function<void()>& f)
{
    return Step(failText, f);
}

// Runs the parts in one transaction and, when one fails, runs each again in a step of its own, so
// a bad part costs itself and not the page. The answers follow the order of the parts. With
// detail, user and save-time parts of which the user part fails, the result is true, false, true.
// A part may therefore run twice and must reset the variables it sets outside the database.
std::vector<bool> Tqor_dlr_base::StepParts(const std::vector<std::pair<QString, std::function<void()>>>& parts)
{
    FQuietStep = true;
    bool whole = false;
    try {
        whole = Step(QString(), [&] {
            for (const auto& p : parts)
                p.second();
        });
    } catch (...) {
        // Step handles std::exception itself; anything else is stopped here, so that FQuietStep is
        // lowered again and later failures are logged.
        whole = false;
    }
    FQuietStep = false;
    if (whole)
        return std::vector<bool>(parts.size(), true);
    // The joint attempt was rolled back whole, so nothing of it is left to be written twice.
    std::vector<bool> done;
    for (const auto& p : parts)
        done.push_back(Step(p.first, p.second));
    return done;
}

// With no step open there is no commit to wait for, and f runs at once; otherwise it runs after
// the outermost commit or is dropped with the rollback. By then the caller has usually returned,
// so f must hold copies of what it needs, not references.
void Tqor_dlr_base::AfterCommit(std::function<void()> f)
{
    if (tStepDepth == 0)
        f();
    else
        FAfterCommit.push_back(std::move(f));
}

// The list is emptied by the swap before the work starts. A Step inside f commits at depth 0 and
// comes here again; it then finds an empty list and does not run the same work twice.
void Tqor_dlr_base::RunAfterCommit()
{
    std::vector<std::function<void()>> work;
    work.swap(FAfterCommit);
    for (auto& f : work)
        f();
}

// ---------------------------------------------------------------------------
// Queue

std::int32_t Tqor_dlr_base::AddRequest(std::unique_ptr<TDLRCommInterface>& aJobRequest, bool NotExists)
{
    // Queues a request and returns its id, or -1. After a busy lock the caller still owns the
    // request and can try again; after a duplicate the request is destroyed and the pointer empty,
    // which tells the two cases apart. On success the queue owns it.
    if (!aJobRequest)
        return -1;
    // Tried and not waited for, so that a dialog on the main thread does not stand still behind
    // the reader.
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return -1;
    aJobRequest->FCommStatus = msRequest;
    if (NotExists) {
        // Only a request of the same type that still waits counts as a duplicate. One already
        // being processed does not, since it may have missed what led to the new request. The
        // contents are not compared.
        for (const auto& r : FQueue)
            if (r->FReqType == aJobRequest->FReqType && r->FCommStatus == msRequest) {
                aJobRequest.reset();
                return -1;
            }
    }
    // After kMaxRequestId the count goes on with 0 and then 1, so ids do not overflow into the
    // negative numbers, where -1 means failure.
    FRequestId = FRequestId >= kMaxRequestId ? 0 : FRequestId + 1;
    aJobRequest->FID = FRequestId;
    // Copied while the lock is held: once it is released another thread may raise FRequestId, and
    // after the move below the request can no longer be asked.
    const std::int32_t id = FRequestId;
    FQueue.push_back(std::move(aJobRequest));
    // The queue's lock is given back before the work lock is taken, so the two are not held
    // together and cannot block each other in opposite order.
    l.unlock();
    {
        std::lock_guard<std::mutex> w(FWorkLock);
        FWorkSignal = true;
    }
    FWorkChanged.notify_all();
    return id;
}

// Gives the oldest waiting request and marks it as being processed under the same lock, so it is
// not handed out twice and can no longer be withdrawn. The queue keeps the ownership; the pointer
// holds because only waiting or finished requests are removed. A null pointer can also mean a busy
// lock, so the reader simply asks again later.
TDLRCommInterface* Tqor_dlr_base::GetRequest()
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return nullptr;
    for (const auto& r : FQueue)
        if (r->FCommStatus == msRequest) {
            r->FCommStatus = msProcessed;
            return r.get();
        }
    return nullptr;
}

void Tqor_dlr_base::FinishRequest(TDLRCommInterface* aRequest, TDLRCommStatus aStatus)
{
    // The reader's own short wait: nobody holds this lock for long.
    std::lock_guard<std::mutex> l(FcriSec);
    // With a final status another thread may take the request out and delete it at once. The
    // answer must therefore be complete before this call, and the reader must not touch the
    // request after it.
    if (aRequest)
        aRequest->FCommStatus = aStatus;
}

// Does not wait: it tells whether the request has reached a final status. False also covers a busy
// lock and an unknown id, so a caller polling with it needs a time limit of its own.
bool Tqor_dlr_base::WaitForRequest(std::int32_t aRequestID)
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return false;
    for (const auto& r : FQueue)
        if (r->FID == aRequestID)
            return IsFinalCommStatus(r->FCommStatus);
    return false;
}

// Moves a finished request out of the queue to the caller, who owns it from then on; a second call
// with the same id finds nothing. Null stands for unfinished, unknown or a busy lock alike.
std::unique_ptr<TDLRCommInterface> Tqor_dlr_base::GetResponse(std::int32_t aRequestID)
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return nullptr;
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
        if ((*it)->FID == aRequestID) {
            if (!IsFinalCommStatus((*it)->FCommStatus))
                return nullptr;
            std::unique_ptr<TDLRCommInterface> r = std::move(*it);
            FQueue.erase(it);
            return r;
        }
    return nullptr;
}

// Takes the first finished request in the order of queueing, which need not be the order of
// finishing. It does not look at ids, so it can also take an answer that somebody else is polling
// for with WaitForRequest.
std::unique_ptr<TDLRCommInterface> Tqor_dlr_base::GetFirstResponse()
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return nullptr;
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
        if (IsFinalCommStatus((*it)->FCommStatus)) {
            std::unique_ptr<TDLRCommInterface> r = std::move(*it);
            FQueue.erase(it);
            return r;
        }
    return nullptr;
}

// True when the request was still waiting and is now gone. One that is being processed or finished
// stays in the queue, and its answer has to be fetched with GetResponse or GetFirstResponse.
bool Tqor_dlr_base::WithdrawRequest(std::int32_t aRequestID)
{
    // Waited for, unlike the dialogs' other calls: a give-up that found the
    // lock busy would leave the request to be sent after all, and nobody
    // holds this lock for long.
    std::lock_guard<std::mutex> l(FcriSec);
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
        if ((*it)->FID == aRequestID) {
            if ((*it)->FCommStatus != msRequest)
                return false;
            FQueue.erase(it);
            return true;
        }
    return false;
}

// Counts what is in the queue whatever its status, so answers nobody has fetched are included. -1
// means a busy lock, not an empty queue.
int Tqor_dlr_base::GetCommCount()
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return -1;
    return int(FQueue.size());
}

void Tqor_dlr_base::WaitForWork(int ms)
{
    // Sleeps until a request is queued, the reader is stopped or the time is up. A signal given
    // while the reader was busy is still set and ends the wait at once. Several requests can share
    // one signal, so the reader should take requests until GetRequest has none; one passed over
    // because of a busy lock is found after the timeout at the latest.
    std::unique_lock<std::mutex> l(FWorkLock);
    FWorkChanged.wait_for(l, std::chrono::milliseconds(ms), [this] { return FWorkSignal || FTerminated.load(); });
    FWorkSignal = false;
}

// Raises the flag for the request in progress and returns at once, without waiting for it to stop.
// The queue is not touched: a request that still waits is taken back with WithdrawRequest.
int Tqor_dlr_base::DoCancelCurrentRequest()
{
    FCancelCurrentRequest.store(true);
    return 0;
}

void Tqor_dlr_base::SetRequestProgress(TDLRCommInterface& aRequest, int aPercent)
{
    // Waits for the lock, unlike RequestProgress: the reader's write must not get lost, while a
    // dialog can ask for the progress again.
    std::lock_guard<std::mutex> l(FcriSec);
    aRequest.FCommStatusParam = aPercent;
}

// -1 stands for a busy lock or an id no longer in the queue, so a dialog should keep showing the
// last value and not take it for progress.
int Tqor_dlr_base::RequestProgress(std::int32_t aRequestID)
{
    std::unique_lock<std::mutex> l(FcriSec, std::try_to_lock);
    if (!l.owns_lock())
        return -1;
    for (const auto& r : FQueue)
        if (r->FID == aRequestID)
            return r->FCommStatusParam;
    return -1;
}

// ---------------------------------------------------------------------------
// Logging

void Tqor_dlr_base::Log(const QString& sText, TqorLoggingType aState)
{
    // The hook runs on the thread that logs, mostly the reader's, so it must not touch windows or
    // model rows directly. It is called first and gets the line even when there is no log.
    if (FOptions.OnLog)
        FOptions.OnLog(sText, aState);
    if (FLog)
        FLog->AddLoggingData(sText, aState);
}

void Tqor_dlr_base::LogException(const QString& aName, const std::exception& aException, const QString& aPosition)
{
    // The narrower class is tested before EqorError, so a database error is not logged under the
    // general name. The result reads, for a failure in Execute, "Execute
    // msg:EqorDatabaseError|text:000 STACKTRACE:".
    const char* cls = dynamic_cast<const EqorDatabaseError*>(&aException) ? "EqorDatabaseError"
                      : dynamic_cast<const EqorError*>(&aException)       ? "EqorError"
                                                                          : "std::exception";
    Log(aName + QStringLiteral(" msg:") + QString::fromLatin1(cls) + u'|' + MessageOf(aException) + u':' + aPosition
            + QStringLiteral(" STACKTRACE:"),
        ltError);
}

void Tqor_dlr_base::LogExceptionStack(const QString& aName, const QString& aTest)
{
    Log(aName + QStringLiteral(" EXC:") + aTest, ltError);
}

// ---------------------------------------------------------------------------
// Time ids and journal

int Tqor_dlr_base::GetNewTimeId(const QDateTime& aTime)
{
    // Writes a TimeData row and returns its id, or -1 when that failed. The logger's time in it is
    // FReadingTime, so SetReadingTime must have been called for the page; aTime is the computer's
    // time and defaults to now.
    const auto c = Config();
    // A closed connection is reopened before the step starts, since Step refuses to begin on a
    // closed one.
    if (FDB && !FDB->IsOpen()) {
        Log(QStringLiteral("WAR GetNewTimeId reopening"));
        FDB->EnsureFresh();
    }
    int id = -1;
    const bool ok = Step(QStringLiteral("GetNewTimeId exception "), [&] {
        QSqlQuery& q = Prepared(QStringLiteral("INSERT INTO TimeData (customer_id, datalogger_id, time_datalogger, "
                                               "time_pc) VALUES (?, ?, ?, ?) RETURNING time_id"));
        ExecPrepared(q, {c->customer_id, c->datalogger_id, TimeOrNull(FReadingTime),
                         aTime.isValid() ? aTime : ModelNow()});
        const bool got = q.next();
        // The id is read and the statement finished before the test for an error throws, so that
        // the cached statement is left free on both paths.
        if (got)
            id = q.value(0).toInt();
        q.finish();
        if (!got)
            throw EqorDatabaseError(QStringLiteral("TimeData nevrátila time_id"));
    });
    // The commit can fail after the id has been read. That id then belongs to no row, so the
    // caller gets -1 and not a number that rows would refer to in vain.
    return ok ? id : -1;
}

void Tqor_dlr_base::ObjectNewJournal(const RReaderObjectCfg* aObject, const QDateTime& aTime, const QString& aLong,
                                     const QString& aShort)
{
    // Without an object the entry is written for each object of the logger, otherwise for the one
    // with the same id. Each has its own step, so one refused entry does not take the others with
    // it.
    const auto c = Config();
    for (const auto& o : c->objects) {
        if (aObject && aObject->object_id != o.object_id)
            continue;
        Step(QStringLiteral("ObjectNewJournal #001 "), [&] {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(
                q,
                QStringLiteral("INSERT INTO Journal (customer_id, location_id, object_sn, object_id, element_id, "
                               "datalogger_id, modul_id, sensor_id, user_id, client_id, journal_type, message_type, "
                               "message_short, message_long, timestamp_created) VALUES (:c, :l, :sn, :o, 0, 0, 0, 0, "
                               "0, 0, 12, 2, :ms, :ml, :t)"),
                TqorParams{{QStringLiteral("c"), c->customer_id},
                           {QStringLiteral("l"), o.location_id},
                           {QStringLiteral("sn"), o.object_sn},
                           {QStringLiteral("o"), o.object_id},
                           {QStringLiteral("ms"), aShort},
                           {QStringLiteral("ml"), aLong},
                           {QStringLiteral("t"), aTime.isValid() ? aTime : ModelNow()}});
        });
    }
}

int Tqor_dlr_base::JournalAppend(int /*aCustomerId*/, int aObjectId, int aJournalId, int aClientId, int aUserId,
                                 QChar /*aKind*/, const QString& aLines, const QString& aShort, const QDateTime& aTime)
{
    // An entry without a time is refused with 0, the same answer as for a failure; there is no
    // fallback to the current time here.
    if (!aTime.isValid()) {
        Log(QStringLiteral("Zurnal append datum=0 -> exit"), ltDebug);
        return 0;
    }
    const auto c = Config();
    int result = 0;
    Step(QStringLiteral("JournalAppend "), [&] {
        QSqlQuery q(Db());
        // With an id the lines are added to that entry: "A" and new lines "B" become "A", a line
        // break and "B", and an empty text simply takes the new lines. When the id is not found
        // for this customer and object, the code goes on and makes a new entry.
        if (aJournalId != 0) {
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("SELECT message_long FROM Journal WHERE customer_id = :c AND "
                                                  "object_id = :o AND journal_id = :j"),
                                   TqorParams{{QStringLiteral("c"), c->customer_id},
                                              {QStringLiteral("o"), aObjectId},
                                              {QStringLiteral("j"), aJournalId}});
            if (q.next()) {
                const QString old = q.value(0).toString();
                q.finish();
                Log(QStringLiteral(" Journal Edit+"), ltDebug);
                TqorDataSet::ExecQuery(q,
                                       QStringLiteral("UPDATE Journal SET message_long = :ml WHERE customer_id = :c "
                                                      "AND object_id = :o AND journal_id = :j"),
                                       TqorParams{{QStringLiteral("ml"), old.isEmpty() ? aLines : old + u'\n' + aLines},
                                                  {QStringLiteral("c"), c->customer_id},
                                                  {QStringLiteral("o"), aObjectId},
                                                  {QStringLiteral("j"), aJournalId}});
                result = aJournalId;
                return;
            }
            q.finish();
        }
        Log(QStringLiteral(" Journal Append+"), ltDebug);
        // A known object's entry carries its location and serial number, as
        // the reader's other entries do.
        const RReaderCustomerObjectCfg* known = c->CustomerObjectById(aObjectId);
        // Returns the new entry's id, which the caller can pass as aJournalId later to add lines
        // to the same entry. An object the snapshot does not know gets NULL for location and
        // serial number.
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral("INSERT INTO Journal (customer_id, object_id, location_id, object_sn, timestamp_created, "
                           "time_id_created, message_short, message_long, journal_type, message_type, user_id, "
                           "client_id) VALUES (:c, :o, :l, :sn, :t, 0, :ms, :ml, 4, 20, :u, :cl) RETURNING journal_id"),
            TqorParams{{QStringLiteral("c"), c->customer_id},
                       {QStringLiteral("o"), aObjectId},
                       {QStringLiteral("l"), known ? QVariant(known->location_id) : QVariant(QMetaType(QMetaType::Int))},
                       {QStringLiteral("sn"), known ? QVariant(known->object_sn) : QVariant(QMetaType(QMetaType::QString))},
                       {QStringLiteral("t"), aTime},
                       {QStringLiteral("ms"), aShort},
                       {QStringLiteral("ml"), aLines},
                       {QStringLiteral("u"), aUserId},
                       {QStringLiteral("cl"), aClientId}});
        if (!q.next())
            throw EqorDatabaseError(QStringLiteral("Journal nevrátil journal_id"));
        result = q.value(0).toInt();
    });
    return result;
}

void Tqor_dlr_base::ClearObjectDataDetail(const QString& aObjectSn, const QDateTime& aFromDate)
{
    // Rows are chosen by serial number, and one dated exactly aFromDate stays, since the
    // comparison is strict. A failure is logged and undone by the step and the caller is not told.
    Step(QStringLiteral(" ClearObjectDataDetail: ") + aObjectSn
             + QStringLiteral("  - {80D16AB2-559B-4B4F-A4B0-C6119466643D} "),
         [&] {
             QSqlQuery q(Db());
             TqorDataSet::ExecQuery(
                 q, QStringLiteral("DELETE FROM ObjectDataDetail WHERE object_sn = :sn AND time_object < :t"),
                 TqorParams{{QStringLiteral("sn"), aObjectSn}, {QStringLiteral("t"), aFromDate}});
             Log(QStringLiteral("ClearObjectDataDetail: ") + aObjectSn + u' ' + QString::number(q.numRowsAffected())
                 + QStringLiteral(" deleted"));
         });
}

void Tqor_dlr_base::InsertJournal(const RReaderObjectCfg& o, const RReaderObjectElementCfg* oe,
                                  const RReaderElementCfg* e, int journalType, int messageType,
                                  const QString& shortText, const QString& longText)
{
    // Opens no step and throws on failure, so it has to be called inside one. Without an object
    // element or element their columns get 0; the time id is that of the current page, or NULL
    // when it has none.
    const auto c = Config();
    QSqlQuery q(Db());
    TqorDataSet::ExecQuery(
        q,
        QStringLiteral("INSERT INTO Journal (customer_id, location_id, object_id, object_sn, element_id, datalogger_id, "
                       "modul_id, sensor_id, user_id, journal_type, message_type, message_short, message_long, "
                       "client_id, time_id_created, timestamp_created) VALUES (:c, :l, :o, :sn, :e, :d, :m, :s, 0, "
                       ":jt, :mt, :ms, :ml, 0, :ti, :t)"),
        TqorParams{{QStringLiteral("c"), c->customer_id},
                   {QStringLiteral("l"), o.location_id},
                   {QStringLiteral("o"), o.object_id},
                   {QStringLiteral("sn"), o.object_sn},
                   {QStringLiteral("e"), e ? e->element_id : 0},
                   {QStringLiteral("d"), c->datalogger_id},
                   {QStringLiteral("m"), e ? e->modul_id : 0},
                   {QStringLiteral("s"), oe ? oe->objectelement_id : 0},
                   {QStringLiteral("jt"), journalType},
                   {QStringLiteral("mt"), messageType},
                   {QStringLiteral("ms"), shortText},
                   {QStringLiteral("ml"), longText},
                   {QStringLiteral("ti"), TimeIdValue()},
                   {QStringLiteral("t"), ModelNow()}});
}

// Tells whether an equal change still waits, state 1 being what InsertChange writes. The question
// covers the whole customer, so several objects in crash share one request to the siren logger.
// Ask and insert belong in the same Step; both throw on failure.
bool Tqor_dlr_base::PendingChange(int changeType, const QString& request)
{
    QSqlQuery q(Db());
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT COUNT(*) FROM ChangeHandling WHERE customer_id = :c AND "
                                          "change_type = :t AND request = :r AND state = 1"),
                           TqorParams{{QStringLiteral("c"), Config()->customer_id},
                                      {QStringLiteral("t"), changeType},
                                      {QStringLiteral("r"), request}});
    return q.next() && q.value(0).toInt() > 0;
}

void Tqor_dlr_base::InsertChange(int changeType, const QString& request)
{
    // Called inside a step, this opens an inner one, so when the time row fails the change can
    // still be written, with NULL as its time id.
    const int timeId = GetNewTimeId();
    QSqlQuery q(Db());
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("INSERT INTO ChangeHandling (customer_id, client_id, client_id_source, "
                                          "client_id_destination, change_type, state, request, time_id_created) "
                                          "VALUES (:c, 0, 0, 0, :t, 1, :r, :ti)"),
                           TqorParams{{QStringLiteral("c"), Config()->customer_id},
                                      {QStringLiteral("t"), changeType},
                                      {QStringLiteral("r"), request},
                                      {QStringLiteral("ti"), timeId < 0 ? QVariant(QMetaType(QMetaType::Int))
                                                                        : QVariant(timeId)}});
}

// ---------------------------------------------------------------------------
// Element state

int Tqor_dlr_base::GetElementState(const RReaderElementCfg& aElement, double aValue, int aState, int aStateOrg,
                                   const QDateTime& dtNow, RDelayStarts* aOwnStarts)
{
    // Turns a value into a state: 1 in order, 2 and 3 beyond the hardware limits, 8 and 9 beyond
    // the alarm limits, 11 and 12 beyond the crash limits, the even or odd one telling the side.
    // Delays are measured by the time passed in, so stored readings that arrive late are judged by
    // their own times. With aOwnStarts the delay starts and the previous state come from the
    // caller's record, and the model's are left alone.
    const qint64 now = dtNow.isValid() ? dtNow.toMSecsSinceEpoch() : ModelNowMs();
    TqorElement* m = aElement.model;
    auto logState = [&](const char* valText, int computed) {
        Log(QString::asprintf("ELE_STE: EID=%d  HAP(PC=:%d  DLR=:%d  DORG=%d (%s %f | %f | %f)", aElement.element_id,
                              computed, aState, aStateOrg, valText, aValue, aElement.alarm_min, aElement.alarm_max));
    };
    // A digital element has no limits to compare; the state reported by the logger is taken as it
    // is.
    if (aElement.type > 15) {
        logState("DVal", 0);
        return aState;
    }
    // An element switched off counts as in order whatever its value. Its delay starts are left as
    // they were.
    if (aElement.active == 0)
        return 1;
    // The state to hold while a delay runs. In the model it is the reading before this one, which
    // is why StoreElementReading sets HW_Prev before it calls here; 0 means that there was none.
    const int prev = aOwnStarts ? aOwnStarts->prevState : m ? m->HW_Prev().State : 0;
    // The time at which a limit was first exceeded, in milliseconds, or 0 when no delay is
    // running. Alarm and crash have separate starts.
    auto startOf = [&](bool crash) -> qint64 {
        if (aOwnStarts)
            return crash ? aOwnStarts->crash : aOwnStarts->alarm;
        return m ? (crash ? m->CrashStart() : m->AlarmStart()) : 0;
    };
    auto setStart = [&](bool crash, qint64 v) {
        if (aOwnStarts)
            (crash ? aOwnStarts->crash : aOwnStarts->alarm) = v;
        else if (m)
            crash ? m->SetCrashStart(v) : m->SetAlarmStart(v);
    };
    // Holds a worse state back until its delay has passed. The first reading over the limit notes
    // the time, and until the delay is over the previous state stays, at least 1. With a delay of
    // 600000 ms a reading 599999 ms after the start still keeps it and one at 600000 ms gives the
    // candidate. An element at 8 that passes its crash limit thus stays at 8 meanwhile. The start
    // stays set, so later readings over the limit pass at once.
    auto delayed = [&](int candidate, bool crash) {
        const qint64 delay = m ? (crash ? m->CrashDelay() : m->AlarmDelay()) : 0;
        if (delay <= 0)
            return candidate;
        const qint64 start = startOf(crash);
        if (start == 0) {
            setStart(crash, now);
            return std::max(prev, 1);
        }
        if (now < start + delay)
            return std::max(prev, 1);
        return candidate;
    };
    // The order decides. A hardware fault reported by the logger, 2 to 6, goes before the value,
    // which then means nothing; the hardware limits follow, then crash, then alarm. A value beyond
    // a crash limit is normally beyond the alarm limit too, so crash must be asked first: with
    // crash_min -30 and alarm_min -25, -32 gives 11 and -27 gives 8, delays aside. A limit that is
    // NaN is not set and is skipped.
    int st = 1;
    const double v = aValue;
    const auto& e = aElement;
    if (aState >= 2 && aState <= 6)
        st = aState;
    else if (!std::isnan(e.hw_min) && v < e.hw_min)
        st = 2;
    else if (!std::isnan(e.hw_max) && v > e.hw_max)
        st = 3;
    else if (!std::isnan(e.crash_min) && v < e.crash_min)
        st = delayed(11, true);
    else if (!std::isnan(e.crash_max) && v > e.crash_max)
        st = delayed(12, true);
    else if (!std::isnan(e.alarm_min) && v < e.alarm_min)
        st = delayed(8, false);
    else if (!std::isnan(e.alarm_max) && v > e.alarm_max)
        st = delayed(9, false);
    else {
        // A value within the limits ends both delays, so the next excursion waits its full time
        // again. A hardware fault does not come here and leaves the starts running.
        st = 1;
        setStart(false, 0);
        setStart(true, 0);
    }
    logState("Val", st);
    // The logger's own state can raise the result but not lower it: 1 computed and 8 reported give
    // 8. For customers of the computed state alone the result is 1, though a reported 2 to 6 has
    // already been taken over above.
    const int result = TqorCommRules::ComputedStateOnly(Config()->customer_id) ? st : std::max(st, aState);
    if (aOwnStarts)
        aOwnStarts->prevState = result;
    return result;
}

// The last reading of an element, or null when there is none yet. The pointer leads into FOnLine,
// so a later SetOnLine for the same element changes what it shows; copy the record before altering
// it.
const RReaderOnLine* Tqor_dlr_base::OnLineOf(int aElementId) const
{
    const auto it = FOnLine.find(aElementId);
    return it == FOnLine.end() || !it->second.Valid ? nullptr : &it->second;
}

// A negative id means that no time row could be made. It becomes a NULL of integer type, so rows
// do not refer to a time that does not exist.
QVariant Tqor_dlr_base::TimeIdValue() const
{
    return FSaveTime_id < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(FSaveTime_id);
}

void Tqor_dlr_base::SetOnLine(int aElementId, const RReaderOnLine& aRecord, bool aPost)
{
    // The reader's copy in FOnLine is updated at once, because ElementToObject reads it on this
    // thread. The model's row belongs to the main thread and follows later.
    RReaderOnLine r = aRecord;
    r.Valid = true;
    FOnLine[aElementId] = r;
    if (!aPost)
        return;
    const auto c = Config();
    const RReaderElementCfg* e = c->ElementById(aElementId);
    TqorElement* m = e ? e->model : nullptr;
    if (!m)
        return;
    // The record is captured by value, as the reader may already hold a newer one when this runs.
    // Whether the model has an on-line row is tested there and not here, since only the main
    // thread may look at it.
    Post([m, r] {
        if (!m->OnLine)
            return;
        auto set = [&m](const char* name, const QVariant& v) {
            if (TqorField* f = m->OnLine->GetFieldByName(QString::fromLatin1(name)))
                f->SetValue(v);
        };
        set("time_datalogger", r.time_datalogger);
        set("value", r.value);
        set("state", r.state);
        set("valuec", r.valuec);
        set("statec", r.statec);
        set("time_id", r.time_id < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(r.time_id));
    });
}

// To be set before GetNewTimeId, which writes this time into the TimeData row. The model gets it
// directly and not through Post, as an atomic of its own.
void Tqor_dlr_base::SetReadingTime(const QDateTime& t)
{
    FReadingTime = t;
    if (TqorDatalogger* d = Config()->model)
        d->SetReadingTime(t);
}

// Takes in one reading: it judges the value, then passes it to the model, to FOnLine and to
// DataOnline, and returns the state. An element outside the configuration gives 0, which is not a
// state a judged value can have. FSaveTime_id must already hold the page's time id, since it is
// stored with the reading. All elements of a page go through here before ElementToObject.
int Tqor_dlr_base::StoreElementReading(int aElementId, const QDateTime& aTime, double aValue, int aReportedState,
                                       const QVariant& aValueC, const QVariant& aStateC)
{
    const auto c = Config();
    const RReaderElementCfg* e = c->ElementById(aElementId);
    if (!e || !e->model) {
        Log(QStringLiteral("Element %1 neni v konfiguraci dataloggeru").arg(aElementId), ltError);
        return 0;
    }
    TqorElement* m = e->model;
    // The order matters: the current reading becomes the previous one first, since GetElementState
    // holds that state during a delay, and the new reading is set last, as it needs the state just
    // computed.
    const RHwReading before = m->HW();
    m->SetHW_Prev(before.Value, before.State);
    const int st = GetElementState(*e, aValue, aReportedState, aReportedState, aTime);
    m->SetHW(aValue, st);
    RReaderOnLine r;
    r.time_datalogger = aTime;
    r.value = aValue;
    r.state = st;
    r.valuec = aValueC;
    r.statec = aStateC;
    r.time_id = FSaveTime_id;
    // Kept in memory before the database is tried, so that a failed write of DataOnline does not
    // stop the object's state and alarms from following this reading.
    SetOnLine(aElementId, r);
    Step(QStringLiteral("Err: DataOnline "), [&] {
        const TqorParams p{{QStringLiteral("v"), aValue},
                           {QStringLiteral("s"), st},
                           {QStringLiteral("vc"), aValueC.isValid() ? aValueC : QVariant(QMetaType(QMetaType::Double))},
                           {QStringLiteral("sc"), aStateC.isValid() ? aStateC : QVariant(QMetaType(QMetaType::Int))},
                           {QStringLiteral("ti"), TimeIdValue()},
                           {QStringLiteral("tp"), ModelNow()},
                           {QStringLiteral("td"), aTime},
                           {QStringLiteral("c"), c->customer_id},
                           {QStringLiteral("e"), aElementId},
                           {QStringLiteral("d"), c->datalogger_id},
                           {QStringLiteral("m"), e->modul_id}};
        // The row is updated first and inserted when the update met none, so an element keeps one
        // on-line row. Both statements take their values by name from the same list.
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE DataOnline SET value = :v, state = :s, valuec = :vc, statec = "
                                              ":sc, time_id = :ti, time_pc = :tp, time_datalogger = :td, "
                                              "datalogger_id = :d, modul_id = :m WHERE customer_id = :c AND "
                                              "element_id = :e"),
                               p);
        if (q.numRowsAffected() > 0)
            return;
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("INSERT INTO DataOnline (value, state, valuec, statec, time_id, time_pc, "
                                              "time_datalogger, customer_id, element_id, datalogger_id, modul_id) "
                                              "VALUES (:v, :s, :vc, :sc, :ti, :tp, :td, :c, :e, :d, :m)"),
                               p);
    });
    return st;
}

void Tqor_dlr_base::Post(std::function<void()> fn)
{
    // Without the hook the work is dropped, so nothing the reader itself relies on may be done
    // through Post.
    if (FOptions.PostToMain)
        FOptions.PostToMain(std::move(fn));
}

Tqor_dlr_base::RObjectWork& Tqor_dlr_base::Work(const RReaderObjectCfg& o)
{
    // The later of the two save times wins: with 10:00 here and 9:50 in the snapshot, 10:00 stays
    // and the save interval is not counted from the older time. An object asked for the first time
    // gets its record here.
    RObjectWork& w = FObjectWork[o.object_id];
    // The snapshot may be newer than the reader's own copy (an edit on the
    // main thread), or older (the reader's save not yet reloaded).
    if (o.save_datalogger.isValid() && (!w.save_datalogger.isValid() || o.save_datalogger > w.save_datalogger))
        w.save_datalogger = o.save_datalogger;
    return w;
}

// ---------------------------------------------------------------------------
// Object update

void Tqor_dlr_base::ElementToObject(int aObjectId)
{
    // Makes object states and rows from the elements' last readings, for one object or, with 0,
    // for those of the whole logger. The loop judges each object, handles its alarms and decides
    // what is to be saved; in the newer layout the rows are collected and written together after
    // it. The on-line states, the memory of the last rows and the model follow once the writes
    // have succeeded.
    Log(QStringLiteral("ENTER ElementToObject"));
    // cfg keeps the snapshot alive to the end of the pass. The lists below hold pointers to its
    // objects, and UpdateConfig may put a new one in its place at any moment.
    const auto cfg = Config();
    const RReaderConfig& c = *cfg;
    // These tests only leave traces in the log. The pass goes on in either case, and a write to a
    // missing table reports its own failure.
    if (!FObjectData) {
        Log(FDB && FDB->IsOpen() ? QStringLiteral("Sessiong IsConnected") : QStringLiteral("Session Is NOT Connected"));
        if (!TestTable(QStringLiteral("DataDetail")))
            Log(QStringLiteral("TbDD NOT Active"));
        if (!TestTable(QStringLiteral("DataUser")))
            Log(QStringLiteral("TbDU NOT Active"));
        if (!TestTable(QStringLiteral("DataUserObject")))
            Log(QStringLiteral("TbDUO NOT Active"));
    } else if (!TestTable(QStringLiteral("ObjectDataDetail"))) {
        Log(QStringLiteral("TbODD not OK"));
    }

    // What the pass writes for its objects goes out together after the
    // objects are done: one statement per table instead of one per object.
    const std::unordered_map<int, int> objectStates = ReadObjectStates(c, aObjectId);
    struct ROnlineState {
        const RReaderObjectCfg* o;
        int S;
    };
    struct RSaveTime {
        const RReaderObjectCfg* o;
        QDateTime lastTime;
    };
    std::vector<ROnlineState> onlineStates;
    std::vector<RDataRow> detailRows, userRows, userCRows;
    std::vector<RSaveTime> saveTimes;  // set once the object's data row is stored

    // Counted before the filter below, so it is the object's position in the configuration also
    // when a single object is processed.
    int i = -1;
    for (const RReaderObjectCfg& o : c.objects) {
        ++i;
        if (aObjectId != 0 && o.object_id != aObjectId)
            continue;
        TqorObject* mo = o.model;
        RObjectWork& work = Work(o);
        // Two records of why a row is saved. L is a level, raised but not lowered: 0 no row is
        // due, 1 the interval, 2 a digital change, 3 a change of state or remote switching; the
        // older layout stores it. R collects bits, which the newer layout stores, with bit 15
        // always set. A monitored object with a changed state has bits 15, 0 and 3, so 32768 + 1 +
        // 8 = 32777.
        int L = 0;
        quint32 R = 1u << 15;
        const auto uv = FUserValues.find(28679);
        if (uv != FUserValues.end() && uv->second.toDouble() > 0)
            R |= 1u << 4;
        if (FGpsCurrent.Latitude > 0)
            R |= 1u << 5;
        // C notes that some element changed its state. S starts at 1 and takes the worst element,
        // so an object without elements is in order.
        bool C = false;
        int S = 1;
        const int interval = c.hap_repeat_interval;

        // The object's state in the database, read for this pass. An object missing from the
        // answer gets 0 and is treated below as out of service.
        const auto known = objectStates.find(o.object_id);
        const bool haveO = known != objectStates.end();
        const int O = haveO ? known->second : 0;
        if (!haveO)
            Log(QStringLiteral("neni prirazen"));
        Log(QStringLiteral("ELE2OBJ START SN:%1 iObj:%2 hap int.:%3 iObjState: %4")
                .arg(o.object_sn)
                .arg(i)
                .arg(interval)
                .arg(O));
        // The two states in which limits count. In others the elements still give rows, but
        // neither their states nor the journal entries about them.
        const bool monitored = O == 1 || O == 11;

        // Element pass.
        for (const RReaderObjectElementCfg& oe : o.elements) {
            const RReaderElementCfg* e = oe.element_id ? c.ElementById(oe.element_id) : nullptr;
            if (!e || !e->model) {
                Log(QString::asprintf("ObjectElement : %d  nemá Element", oe.objectelement_id), ltError);
                continue;
            }
            // The object's logger time follows each element with a reading, so after the loop it
            // is that of the last one. The alarm repeats below are measured by it.
            TqorElement* m = e->model;
            if (const RReaderOnLine* ol = OnLineOf(e->element_id); ol && mo)
                mo->LastDataloggerTime.store(Ms(ol->time_datalogger));

            // An element of this unit type is a remote switch: 1 turns an object in state 1 to 10,
            // and 0 turns it back to 1. O is not changed by it, so the rest of this pass still
            // treats the object as before, and the new state counts from the next pass on.
            if (oe.unit_type == 27) {
                const double v = m->HW().Value;
                Log(QStringLiteral("ELE2OBJ: RemoteChange: *:%1 HW value:%2").arg(O).arg(v));
                int target = 0;
                QString shortText, longText;
                if (O == 1 && v == 1) {
                    target = 10;
                    shortText = QStringLiteral("Vypnutí objektu");
                    longText = QStringLiteral("Vypnutí objektu: vzdálené vypnutí");
                } else if (O != 1 && O != 11 && O != 5 && v == 0) {
                    // A switch at rest turns on what it switched off, never
                    // an object in service or in its special monitored state.
                    target = 1;
                    shortText = QStringLiteral("Zapnutí objektu");
                    longText = QStringLiteral("Zapnutí objektu: vzdálené zapnutí");
                }
                if (target != 0) {
                    Log(QStringLiteral("ElementToObject: RemoteChange: ") + QString::number(target));
                    const bool stored = Step(QStringLiteral("ElementToObject #001 "), [&] {
                        QSqlQuery q(Db());
                        TqorDataSet::ExecQuery(q,
                                               QStringLiteral("UPDATE Object SET state = :s WHERE customer_id = :c AND "
                                                              "object_id = :o"),
                                               TqorParams{{QStringLiteral("s"), target},
                                                          {QStringLiteral("c"), c.customer_id},
                                                          {QStringLiteral("o"), o.object_id}});
                    });
                    // The model's row follows only a stored change, so the windows do not show a
                    // switching the database does not have.
                    if (stored && mo)
                        Post([mo, target] {
                            if (TqorField* f = mo->qorRecord ? mo->qorRecord->GetFieldByName(QStringLiteral("state"))
                                                             : nullptr)
                                f->SetValue(target);
                        });
                    // A step of its own, so that a refused journal entry does not undo the
                    // switching.
                    Step(QStringLiteral("ElementToObject #002 "),
                         [&] { InsertJournal(o, &oe, e, 4, 5, shortText, longText); });
                    L = std::max(L, 3);
                    R |= 1u << 2;
                }
            }

            if (monitored) {
                // In state 11 an element marked so is free of limits: its state becomes 1 in the
                // model and in the reader's record, so neither the object's state nor the rows
                // below show an excess. This must come before the state is read.
                if (O == 11 && e->bp_nolimits) {
                    m->SetHW_State(1);
                    if (const RReaderOnLine* ol = OnLineOf(e->element_id)) {
                        RReaderOnLine r = *ol;
                        r.state = 1;
                        SetOnLine(e->element_id, r);
                    }
                }
                const RHwReading now = m->HW();
                const RHwReading prev = m->HW_Prev();
                // The highest number wins, so one element in crash makes 11 or 12 of an object
                // whose others are in alarm or in order.
                S = std::max(S, now.State);
                R |= 1u << 0;
                // A previous state of 0 means that there was no reading before, so the first one
                // after a start is not entered as a change.
                if (prev.State != 0 && prev.State != now.State) {
                    C = true;
                    const QString text = ObjectElementValueText(c.ObjectElementText(oe), 1);
                    Step(QStringLiteral("ElementToObject #003 "),
                         [&] { InsertJournal(o, &oe, e, 10, now.State, text, QString()); });
                    L = std::max(L, 3);
                    R |= 1u << 3;
                }
            }
            // Digital types from 16 count while the object is monitored, otherwise only those from
            // 20. Type 17 thus saves a row on a change in states 1 and 11 and is ignored in the
            // rest.
            if (e->type >= (monitored ? 16 : 20) && m->HW().Value != m->HW_Prev().Value) {
                L = std::max(L, 2);
                R |= 1u << 1;
                Log(QString::number(e->element_id) + QStringLiteral(" digital change"));
            }
        }

        // Back in order, the time and count of the last trouble are cleared, so the next one
        // starts its repeats from the beginning. This comes before the alarm handling, which still
        // reports the return itself through P.
        if (mo && S == 1) {
            mo->LastHapChangeTime.store(0);
            mo->LastHapInfoCounter.store(0);
        }

        // Alarm handling: on a change, and repeated every interval while the
        // object stays out of order.
        if (mo) {
            // Repeats go by the logger's time when it is known, so pages read with delay repeat as
            // they would have at the time.
            const qint64 ref = mo->LastDataloggerTime.load() != 0 ? mo->LastDataloggerTime.load() : ModelNowMs();
            // The state of the previous pass; this pass's is stored in its place after the alarms.
            // SendCondition needs both to recognize a return to order.
            const int P = mo->DLR_PrevHapState.load();
            // The next repeat is due one more interval after the first report for each report
            // made. With 10 minutes and trouble since T, a count of 1 waits until after T + 10
            // minutes and a count of 2 until after T + 20. With an interval of 0 each later
            // reading repeats.
            const bool repeat = S > 1
                                && ref > mo->LastHapChangeTime.load()
                                             + qint64(mo->LastHapInfoCounter.load()) * interval * 60000;
            if (C || P != S || repeat) {
                // Set when the trouble starts and kept through changes between alarm and crash, so
                // the repeats are counted from its beginning.
                if (S > 1 && mo->LastHapChangeTime.load() == 0)
                    mo->LastHapChangeTime.store(ref);
                mo->LastHapInfoCounter.fetch_add(1);
                // Packs the reason into one number: S in the low 8 bits, R in the next 16, then
                // bit 24 for a change of an element or bit 25 without one. S=8 with R=32777 and a
                // change gives 8 + 8390912 + 16777216 = 25168136. R has no interval bit yet at
                // this point.
                mo->EmailReason.store(int(S + 256 * R + (C ? 0x1000000u : 0x2000000u)));
                // A failure in the notices is logged here, so that the object's rows are still
                // written.
                try {
                    AlarmHandling(c, o, S, P);
                } catch (const std::exception& e) {
                    Log(QStringLiteral("ElementToObject #004 ") + MessageOf(e), ltError);
                    HandleDbError();
                }
            }
        }

        // Save interval (seconds).
        int I = std::max(0, o.save_interval_on - 60);
        // 60 seconds are taken off the interval, so a reading that comes a little early is not put
        // off to the next one: a setting of 600 saves after more than 540 seconds. Settings up to
        // 60 give 0, and each newer reading is saved. B is the bit of R that tells which of the
        // three intervals applied.
        int B = 10;
        if (S == 8 || S == 9 || S == 11 || S == 12) {
            I = std::max(0, o.save_interval_ac - 60);
            B = 11;
        }
        // Out of service the third interval applies, whatever S is, so this test comes after the
        // one for alarms.
        if (O == 0 || (O >= 4 && O <= 7) || O == 10) {
            I = std::max(0, o.save_interval_off - 60);
            B = 12;
            if (mo)
                mo->LastHapInfoCounter.store(0);
            for (const auto& oe : o.elements)
                if (const RReaderElementCfg* e = c.ElementById(oe.element_id); e && e->model) {
                    // The elements are set back to order with no delay running. When the object
                    // returns to service, an old alarm is neither entered as a change nor held as
                    // the previous state, and the delays run from their start.
                    e->model->SetAlarmStart(0);
                    e->model->SetCrashStart(0);
                    e->model->SetHW_State(1);
                    e->model->SetHW_StatePrev(1);
                }
        }
        // The time of the last object element's reading; when that one has no
        // element, the latest reading of the bound ones.
        QDateTime last;
        if (!o.elements.empty())
            if (const RReaderOnLine* ol = OnLineOf(o.elements.back().element_id))
                last = ol->time_datalogger;
        if (!last.isValid())
            for (const auto& oe : o.elements)
                if (const RReaderOnLine* ol = oe.element_id ? OnLineOf(oe.element_id) : nullptr)
                    if (!last.isValid() || ol->time_datalogger > last)
                        last = ol->time_datalogger;
        if (last.isValid() && (!work.save_datalogger.isValid() || last > work.save_datalogger.addSecs(I))) {
            L = std::max(L, 1);
            R |= 1u << B;
            work.save_datalogger = last;
        }

        // A crash is forwarded to the siren logger, once per pending request.
        Fsirena_dlrid = c.sirena_dlrid;
        if (Fsirena_dlrid > 0 && O == 1 && (S == 11 || S == 12)) {
            Log(QStringLiteral(" Objekt ") + o.object_sn + QStringLiteral("predani sireny HAP:") + QString::number(S));
            const QString target = QString::number(Fsirena_dlrid);
            // Tells the second step that a request was newly filed. While an earlier one waits it
            // stays false, so the journal does not get the same line with each page.
            bool filed = false;
            Step(QStringLiteral(" Exception: Predana sirena changechandlig "), [&] {
                if (PendingChange(5, target))
                    return;
                InsertChange(5, target);
                filed = true;
            });
            if (filed)
                Step(QStringLiteral(" Exception: JournalNew"), [&] {
                    InsertJournal(o, nullptr, nullptr, 4, 5, QStringLiteral("Siréna předána"),
                                  QStringLiteral("Předání sirény na datalogger: ") + target);
                });
        }
        // Objects picked by serial number file a request already for an alarm and not for a crash
        // alone, and without a journal entry. The request is a fixed one and is filed again only
        // when none like it waits.
        if (TqorCommRules::IsSirenObject(o.object_sn) && O == 1) {
            Log(QStringLiteral("Objekt 066012 HAP:") + QString::number(S));
            if (S == 8 || S == 9 || S == 11 || S == 12) {
                Log(QStringLiteral(" Objekt 066012 HAP:") + QString::number(S));
                Step(QStringLiteral(" Exception: Predana sirena changechandlig "), [&] {
                    if (!PendingChange(2, QStringLiteral("2")))
                        InsertChange(2, QStringLiteral("2"));
                });
            }
        }

        // The object's on-line state.
        if (mo)
            mo->DLR_PrevHapState.store(S);
        onlineStates.push_back({&o, S});

        SaveGpsPosition(c, &o);

        // The object's state goes into the upper four bits and the pass's state into the lower:
        // O=1 with S=8 gives 24. Both are capped at 15, so the number stays within 0 to 255.
        const int objState = std::max(0, 16 * std::min(O, 15) + std::min(S, 15));
        // A row built for the page; a failure is the step's, as if written.
        auto queueRow = [&](const QString& table, const QString& failText, bool calibrated,
                            std::vector<RDataRow>& rows) {
            // The answer is false only after an exception, such as a row already stored. An object
            // with nothing read gives true without a row.
            try {
                RDataRow r;
                if (MakeDataRow(table, c, o, int(R), objState, calibrated, r)) {
                    r.objectIndex = i;
                    rows.push_back(std::move(r));
                }
                return true;
            } catch (const std::exception& e) {
                Log(failText + MessageOf(e), ltError);
                HandleDbError();
                return false;
            }
        };
        // The newer layout queues its detail row for the joint write after the loop; the older one
        // writes its rows right here in a step per object. Detail rows are due in each pass, user
        // rows only with a reason to save.
        if (FObjectData) {
            // Detail rows older than a week go once a pass, not with every page.
            if (!FDetailCleaned.count(o.object_sn)) {
                ClearObjectDataDetail(o.object_sn, ModelNow().addDays(-7));
                FDetailCleaned[o.object_sn] = true;
            }
            queueRow(QStringLiteral("ObjectDataDetail"), QStringLiteral("ElementToObject #006 "), false, detailRows);
        } else {
            Step(QStringLiteral("ElementToObject #006 "), [&] {
                WriteElementRows(QStringLiteral("DataDetail"), c, o);
            });
        }

        if (L > 0) {
            bool written = false;
            QDateTime lastTime;
            int lastTimeId = 0;
            // The time and time id of the last element that has a reading, the same one that
            // MakeDataRow dates its row by.
            for (const auto& oe : o.elements)
                if (const RReaderOnLine* ol = oe.element_id ? OnLineOf(oe.element_id) : nullptr) {
                    lastTime = ol->time_datalogger;
                    lastTimeId = ol->time_id;
                }
            if (FObjectData) {
                // The save time is noted only when the row could be built, so a refused row does
                // not move it.
                if (queueRow(QStringLiteral("ObjectDataUser"), QStringLiteral("ElementToObject #007 "), false, userRows)
                    && lastTime.isValid())
                    saveTimes.push_back({&o, lastTime});
                // The same object once more with calibrated values. A failure here has no bearing
                // on the plain row or on the save time.
                if (FHasODUC && !TqorCommRules::NoCalibratedData(c.customer_id))
                    queueRow(QStringLiteral("ObjectDataUserC"), QStringLiteral("ElementToObject #007a nelze ulozit C hodnotu "),
                             true, userCRows);
            } else {
                written = Step(QStringLiteral("ElementToObject #007 "), [&] {
                    WriteElementRows(QStringLiteral("DataUser"), c, o);
                });
                Step(QStringLiteral("ElementToObject #008 "), [&] {
                    // DataUserObject is tied to a time id, so without one the row is left out. The
                    // step itself then ends as done, with nothing written.
                    if (lastTimeId < 0) {
                        Log(QStringLiteral("DataUserObject: objekt ") + o.object_sn
                                + QStringLiteral(" nemá time_id, řádek se neukládá"),
                            ltError);
                        return;
                    }
                    QSqlQuery q(Db());
                    TqorDataSet::ExecQuery(q,
                                           QStringLiteral("INSERT INTO DataUserObject (customer_id, object_id, "
                                                          "objectstate, savereason, time_id, time_object) VALUES (:c, "
                                                          ":o, :os, :sr, :t, :to)"),
                                           TqorParams{{QStringLiteral("c"), c.customer_id},
                                                      {QStringLiteral("o"), o.object_id},
                                                      {QStringLiteral("os"), S},
                                                      {QStringLiteral("sr"), L},
                                                      {QStringLiteral("t"), lastTimeId},
                                                      {QStringLiteral("to"), TimeOrNull(lastTime)}});
                });
            }
            // True in the older layout alone, after its data rows are stored; the newer one goes
            // through saveTimes. The save time must not run ahead of the data, or the next row
            // would come an interval too late.
            if (written && lastTime.isValid()) {
                const bool saved = Step(QStringLiteral("ElementToObject #009 "), [&] {
                    QSqlQuery q(Db());
                    TqorDataSet::ExecQuery(q,
                                           QStringLiteral("UPDATE Object SET save_datalogger = :t WHERE customer_id = "
                                                          ":c AND object_id = :o"),
                                           TqorParams{{QStringLiteral("t"), lastTime},
                                                      {QStringLiteral("c"), c.customer_id},
                                                      {QStringLiteral("o"), o.object_id}});
                });
                if (saved) {
                    work.save_datalogger = lastTime;
                    if (mo)
                        Post([mo, lastTime] {
                            if (TqorField* f = mo->qorRecord ? mo->qorRecord->GetFieldByName(
                                                                   QStringLiteral("save_datalogger"))
                                                             : nullptr)
                                f->SetValue(lastTime);
                        });
                }
            }
        }
        Log(QStringLiteral(" Element to object END:") + o.object_sn);
    }

    // The pass's writes, normally all in one step.
    std::vector<std::pair<QString, std::function<void()>>> parts;
    // A part is added only when it has rows, so its place in the list varies. kinds keeps which is
    // which, and the answers are sorted back by it below.
    enum { kOnline, kDetail, kUser, kUserC, kSaveTime };
    std::vector<int> kinds;
    auto add = [&](int kind, const QString& failText, std::function<void()> f) {
        kinds.push_back(kind);
        parts.emplace_back(failText, std::move(f));
    };
    // A first row naming the value types, the others taking them.
    auto tuples = [this](int n, const std::vector<const char*>& types) {
        // Builds the VALUES list for n rows. Two rows of two integers give "(CAST(? AS INTEGER),
        // CAST(? AS INTEGER)), (?, ?)" on PostgreSQL and "(?, ?), (?, ?)" on SQLite.
        QStringList first, other;
        for (const char* t : types) {
            first << TypedMark(t);
            other << QStringLiteral("?");
        }
        QStringList all{u'(' + first.join(QStringLiteral(", ")) + u')'};
        for (int k = 1; k < n; ++k)
            all << u'(' + other.join(QStringLiteral(", ")) + u')';
        return all.join(QStringLiteral(", "));
    };
    if (!onlineStates.empty())
        add(kOnline, QStringLiteral("ElementToObject #005 "), [&] {
            // The order of the values is that of the marks: the pairs of the VALUES list first,
            // the customer last, as the WITH part stands before the WHERE. An object without a row
            // in ObjectOnline is passed over, since this is an update alone.
            QVariantList values;
            for (const ROnlineState& x : onlineStates)
                values << x.o->object_id << x.S;
            values << c.customer_id;
            // A state of 1 clears the times of the alarm that was.
            ExecPrepared(Prepared(QStringLiteral("WITH v(object_id, state) AS (VALUES %1) UPDATE ObjectOnline SET "
                                                 "state = v.state, created = CASE WHEN v.state = 1 THEN NULL ELSE "
                                                 "created END, accepted = CASE WHEN v.state = 1 THEN NULL ELSE accepted "
                                                 "END, delayedto = CASE WHEN v.state = 1 THEN NULL ELSE delayedto END "
                                                 "FROM v WHERE ObjectOnline.customer_id = ? AND ObjectOnline.object_id "
                                                 "= v.object_id")
                                      .arg(tuples(int(onlineStates.size()), {"INTEGER", "INTEGER"}))),
                         values);
        });
    if (!detailRows.empty())
        add(kDetail, QStringLiteral("ElementToObject #006 "),
            [&] { InsertDataRows(QStringLiteral("ObjectDataDetail"), detailRows); });
    // The save time follows the data row: when that failed, it is not written.
    bool userStored = userRows.empty();
    // The save-time part ends without an error also when it writes nothing, so the answer of
    // StepParts is not enough to tell. This flag says whether the times were really written.
    bool saveTimeStored = false;
    if (!userRows.empty())
        add(kUser, QStringLiteral("ElementToObject #007 "), [&] {
            // Lowered first because StepParts may run this twice: a joint attempt can get past
            // this part and fail later, and the true left from it must not count in the second
            // run.
            userStored = false;
            InsertDataRows(QStringLiteral("ObjectDataUser"), userRows);
            userStored = true;
        });
    if (!userCRows.empty())
        add(kUserC, QStringLiteral("ElementToObject #007a nelze ulozit C hodnotu "),
            [&] { InsertDataRows(QStringLiteral("ObjectDataUserC"), userCRows); });
    if (!saveTimes.empty())
        add(kSaveTime, QStringLiteral("ElementToObject #009 "), [&] {
            saveTimeStored = false;
            // This relies on the order of the parts: the user rows are added before, so their
            // result is known by now.
            if (!userStored)
                return;
            QVariantList values;
            for (const RSaveTime& x : saveTimes)
                values << x.o->object_id << x.lastTime;
            values << c.customer_id;
            ExecPrepared(Prepared(QStringLiteral("WITH v(object_id, t) AS (VALUES %1) UPDATE Object SET save_datalogger "
                                                 "= v.t FROM v WHERE Object.customer_id = ? AND Object.object_id = "
                                                 "v.object_id")
                                      .arg(tuples(int(saveTimes.size()), {"INTEGER", "TIMESTAMP"}))),
                         values);
            saveTimeStored = true;
        });
    if (!parts.empty()) {
        const std::vector<bool> done = StepParts(parts);
        // A kind that was not added counts as done. That does no harm, as its list is empty and
        // the loops below have nothing to do.
        std::vector<bool> ok(5, true);
        for (size_t k = 0; k < kinds.size(); ++k)
            ok[size_t(kinds[k])] = done[k];
        // The model follows the database: the same changes as in the statement above, made on the
        // main thread and only after they were stored.
        if (ok[kOnline])
            for (const ROnlineState& x : onlineStates)
                if (TqorObject* mo = x.o->model)
                    Post([mo, S = x.S] {
                        if (!mo->OnLine)
                            return;
                        if (TqorField* f = mo->OnLine->GetFieldByName(QStringLiteral("state")))
                            f->SetValue(S);
                        if (S == 1)
                            for (const char* n : {"created", "accepted", "delayedto"})
                                if (TqorField* f = mo->OnLine->GetFieldByName(QString::fromLatin1(n)))
                                    f->SetValue(NullTime());
                    });
        // The time of a row is remembered once it is stored. Noted when the row was built, it
        // would make MakeDataRow refuse the same reading on a second attempt after a failed write.
        auto remember = [this](const std::vector<RDataRow>& rows) {
            for (const RDataRow& r : rows)
                FLastRowTime[r.lastKey] = r.timeObject;
        };
        if (ok[kDetail])
            remember(detailRows);
        if (ok[kUser])
            remember(userRows);
        if (ok[kUserC])
            remember(userCRows);
        if (ok[kSaveTime] && saveTimeStored)
            for (const RSaveTime& x : saveTimes) {
                // The reader's own copy is moved to the stored time, so that the interval counts
                // from it even before the main thread builds a new snapshot.
                Work(*x.o).save_datalogger = x.lastTime;
                if (TqorObject* mo = x.o->model)
                    Post([mo, lastTime = x.lastTime] {
                        if (TqorField* f = mo->qorRecord ? mo->qorRecord->GetFieldByName(QStringLiteral("save_datalogger"))
                                                         : nullptr)
                            f->SetValue(lastTime);
                    });
            }
    }
    Log(QStringLiteral("EXIT ElementToObject"));
}

// Reads the states in one query, since the snapshot carries none. A failure gives an empty map,
// and ElementToObject then logs each object as not assigned and takes its state as 0.
std::unordered_map<int, int> Tqor_dlr_base::ReadObjectStates(const RReaderConfig& c, int aObjectId)
{
    std::unordered_map<int, int> out;
    QVariantList values{c.customer_id};
    QString marks;
    for (const RReaderObjectCfg& o : c.objects)
        if (aObjectId == 0 || o.object_id == aObjectId) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            values << o.object_id;
        }
    // Without objects there is nothing to ask, and an empty IN () would be a syntax error in
    // PostgreSQL.
    if (marks.isEmpty())
        return out;
    try {
        QSqlQuery& q = Prepared(QStringLiteral("SELECT object_id, state FROM Object WHERE customer_id = ? AND object_id "
                                               "IN (%1)").arg(marks));
        ExecPrepared(q, values);
        while (q.next())
            out[q.value(0).toInt()] = q.value(1).toInt();
        q.finish();
    } catch (const std::exception&) {
        // What was read before the failure is dropped, so the pass does not work with states for a
        // part of the objects.
        out.clear();
    }
    return out;
}

// The older layout keeps one row per element instead of one per object.
void Tqor_dlr_base::WriteElementRows(const QString& table, const RReaderConfig& c, const RReaderObjectCfg& o)
{
    // An insert that fails throws, so the caller's step takes back the object's other rows too. An
    // element without a reading is passed over in silence, one without a time id with a log line.
    for (const auto& oe : o.elements)
        if (const RReaderOnLine* ol = oe.element_id ? OnLineOf(oe.element_id) : nullptr) {
            // These tables key their rows by the time id: without one the
            // row cannot be stored.
            if (ol->time_id < 0) {
                Log(table + QStringLiteral(": prvek %1 nemá time_id, řádek se neukládá").arg(oe.objectelement_id),
                    ltError);
                continue;
            }
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("INSERT INTO %1 (customer_id, element_id, time_id, value, state) "
                                                  "VALUES (:c, :e, :t, :v, :s)").arg(table),
                                   TqorParams{{QStringLiteral("c"), c.customer_id},
                                              {QStringLiteral("e"), oe.objectelement_id},
                                              {QStringLiteral("t"), ol->time_id},
                                              {QStringLiteral("v"), ol->value},
                                              {QStringLiteral("s"), ol->state}});
        }
}

// Builds a row for the newer layout without writing it. False means that no element has a reading;
// a time equal to that of the last stored row throws. With calibrated the values come from valuec
// and statec.
bool Tqor_dlr_base::MakeDataRow(const QString& table, const RReaderConfig& c, const RReaderObjectCfg& o, int R,
                                int objState, bool calibrated, RDataRow& out)
{
    out.columns = QStringList{QStringLiteral("customer_id"), QStringLiteral("object_id"), QStringLiteral("object_sn"),
                              QStringLiteral("time_id"), QStringLiteral("objectstate"), QStringLiteral("savereason")};
    out.values = QVariantList{c.customer_id, o.object_id, o.object_sn, TimeIdValue(), objState, R};
    QDateTime timeObject;
    QStringList dropped;
    // The element's position in the object is also the number of its columns, so elements without
    // a reading leave a gap: with the first and third read, the row has value0, state0, value2 and
    // state2. Positions from 16 on have no column and are logged, though their time still counts
    // for the row. Names and values must be added in step, as they are matched by order.
    for (int k = 0; k < int(o.elements.size()); ++k) {
        const auto& oe = o.elements[size_t(k)];
        const RReaderOnLine* ol = oe.element_id ? OnLineOf(oe.element_id) : nullptr;
        if (!ol)
            continue;
        // Overwritten by each element with a reading, so the row is dated by the last one.
        timeObject = ol->time_datalogger;
        if (k >= kValueColumns) {
            dropped << QString::number(oe.objectelement_id);
            continue;
        }
        // An element without a calibrated value gives a NULL of the column's type and keeps its
        // columns.
        QVariant v = calibrated ? ol->valuec : QVariant(ol->value);
        QVariant s = calibrated ? ol->statec : QVariant(ol->state);
        out.columns << QStringLiteral("value%1").arg(k) << QStringLiteral("state%1").arg(k);
        out.values << (v.isValid() ? v : QVariant(QMetaType(QMetaType::Double)))
                   << (s.isValid() ? s : QVariant(QMetaType(QMetaType::Int)));
    }
    if (!timeObject.isValid()) {
        Log(table + QStringLiteral(": objekt ") + o.object_sn + QStringLiteral(" nemá načtenou hodnotu, řádek se neukládá"));
        return false;
    }
    if (!dropped.isEmpty())
        Log(table + QStringLiteral(": objekt ") + o.object_sn + QStringLiteral(" má víc prvků než sloupců, neuloženy: ")
                + dropped.join(QStringLiteral(", ")),
            ltError);
    // The tables take rows of equal local time (the repeated autumn hour has
    // no key to refuse them), so the same reading is never written twice
    // here: a row whose time is the last one written for the object is refused.
    out.lastKey = table.toLower() + u'|' + o.object_sn;
    // The key holds the table too, because the same reading rightly goes into the detail and the
    // user table once each. The exception ends in queueRow, which logs it and goes on with the
    // other objects.
    const auto last = FLastRowTime.find(out.lastKey);
    if (last != FLastRowTime.end() && last->second == timeObject)
        throw EqorDatabaseError(QStringLiteral("%1: řádek objektu %2 s časem %3 je již uložen")
                                    .arg(table, o.object_sn, timeObject.toString(Qt::ISODateWithMs)));
    out.columns << QStringLiteral("time_object");
    out.values << timeObject;
    out.timeObject = timeObject;
    return true;
}

// Writes the rows with as few statements as the grouping allows. An error throws and leaves the
// rows written so far to the caller's step, which undoes them.
void Tqor_dlr_base::InsertDataRows(const QString& table, const std::vector<RDataRow>& rows)
{
    // Rows of the same columns share a statement; a statement takes at most
    // this many values (the smallest limit of the engines, with room).
    constexpr int kMaxValues = 900;
    std::vector<bool> done(rows.size(), false);
    for (size_t first = 0; first < rows.size(); ++first) {
        if (done[first])
            continue;
        const QStringList& columns = rows[first].columns;
        std::vector<size_t> same;
        // Starts at the first row not yet written, so the group contains at least that one and the
        // outer loop moves on. Rows differ in columns when their objects have different numbers of
        // elements or gaps among them.
        for (size_t k = first; k < rows.size(); ++k)
            if (!done[k] && rows[k].columns == columns) {
                same.push_back(k);
                done[k] = true;
            }
        const int perRow = int(columns.size());
        // An object with 4 elements has 6 + 2 * 4 + 1 = 15 columns, so 900 values make 60 rows;
        // with 16 elements it is 39 columns and 23 rows. At least one row goes in each statement.
        const size_t chunk = size_t(std::max(1, kMaxValues / perRow));
        const QString marks = u'(' + QStringList(perRow, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
        for (size_t at = 0; at < same.size(); at += chunk) {
            const size_t n = std::min(chunk, same.size() - at);
            QVariantList values;
            for (size_t k = 0; k < n; ++k)
                values += rows[same[at + k]].values;
            // The text depends on the number of rows, so full statements share one prepared query
            // and a shorter last one gets its own.
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                    .arg(TqorSqlDialect::QuoteIdentifier(table), columns.join(QStringLiteral(", ")),
                                         QStringList(int(n), marks).join(QStringLiteral(", ")));
            ExecPrepared(Prepared(sql), values);
        }
    }
}

// Stores the current position for an object, or for the logger itself under "G1" and its serial
// number when o is null. The caller sets FGpsCurrent before.
void Tqor_dlr_base::SaveGpsPosition(const RReaderConfig& c, const RReaderObjectCfg* o)
{
    Log(QStringLiteral("Call SAVE GPS param: Lat%1 Long:%2").arg(FGpsCurrent.Latitude).arg(FGpsCurrent.Longitude));
    if (!FHasGps || !TestTable(QStringLiteral("QorObjectGPS"))) {
        Log(QStringLiteral("Save GPS, unable save #145"));
        return;
    }
    const QString sn = o ? o->object_sn : QStringLiteral("G1") + c.datalogger_sn;
    // Coordinates up to 1 count as no position, and one equal to the last stored is not written
    // again, so a resting unit adds no rows.
    if (FGpsCurrent.Latitude > 1 && FGpsCurrent.Longitude > 1
        && (FGpsCurrent.Latitude != FGpsPrevious.Latitude || FGpsCurrent.Longitude != FGpsPrevious.Longitude)) {
        const bool ok = Step(QStringLiteral("ElementToObject #007 "), [&] {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) "
                                                  "VALUES (:sn, :dt, :la, :lo)"),
                                   TqorParams{{QStringLiteral("sn"), sn},
                                              {QStringLiteral("dt"), TimeOrNull(FGpsCurrent.TimeStamp)},
                                              {QStringLiteral("la"), FGpsCurrent.Latitude},
                                              {QStringLiteral("lo"), FGpsCurrent.Longitude}});
        });
        // The previous position moves on only after a stored row, so one that failed is tried
        // again at the next call.
        if (ok) {
            FGpsPrevious = FGpsCurrent;
            if (TqorDatalogger* d = c.model) {
                // A copy for the main thread, as the reader may overwrite FGpsCurrent before the
                // posted work runs.
                const RReaderGps cur = FGpsCurrent;
                Post([d, cur] {
                    RGspPoint p;
                    p.Latitude = cur.Latitude;
                    p.Longitude = cur.Longitude;
                    p.TimeStamp = cur.TimeStamp;
                    d->AddGpsPoint(p);
                });
            }
            Log(QStringLiteral("Save GPS, saved OK"));
        }
    }
    // The time of the position is passed on even when the place has not changed, so a unit at rest
    // still shows that it reports.
    if (FGpsCurrent.TimeStamp.isValid()) {
        // The step deals with ordinary errors itself; anything else is dropped here, since this
        // time is an extra that must not stop the pass.
        try {
            Step(QStringLiteral("Exception: #765 "),
                 [&] { qors_p_objectonline_dt(Db(), 1, sn, FReadingTime, FGpsCurrent.TimeStamp); });
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------
// Notifications

void Tqor_dlr_base::InsertGsmTask(const QString& phone, const QString& message)
{
    // Leaves a message for the GSM service as a table row. It throws on failure, so callers wrap
    // it in a Step; inside an outer step the row is rolled back with it.
    QSqlQuery q(Db());
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("INSERT INTO GsmTask (phone_number, message, item_type, timestamp, status, "
                                          "refid) VALUES (:p, :m, 0, :t, 1, 0)"),
                           TqorParams{{QStringLiteral("p"), phone},
                                      {QStringLiteral("m"), message},
                                      {QStringLiteral("t"), ModelNow()}});
}

bool Tqor_dlr_base::HandOverGatewayLine(const QString& line, const QString& phone, const QString& message)
{
    Log(QStringLiteral("HttpExport.AddData:") + line);
    // True means that one of the two ways took the notice. SendNotification passes this on, and
    // SetQOrState counts a warning by it.
    if (THttpExport* h = HttpExport()) {
        h->AddData(line);
        return true;
    }
    // Without a gateway the notice goes the GSM service's way.
    Log(QStringLiteral("ERROR: HttpExport is not craeted"), ltError);
    return Step(QStringLiteral("Exception FTbGsmTask.Cancel "), [&] { InsertGsmTask(phone, message); });
}

void Tqor_dlr_base::AlarmHandling(const RReaderConfig& c, const RReaderObjectCfg& o, int S, int P)
{
    // Goes through the object's links and sends over the channels each one has chosen. The three
    // channels differ in when they repeat: e-mails and calls go out with each repeated handling,
    // an SMS only when the state has changed.
    Log(QStringLiteral("AlarmLink handling: ") + o.user_name);
    // The links are read here first so that a failure is logged and ends the notices of this
    // object alone. The cache stays marked as unread, and the next object asks again.
    if (!FAlarmLinksRead) {
        try {
            AlarmLinks(c, o.object_id);
        } catch (const std::exception& e) {
            Log(QStringLiteral("AlarmLink handling EXC: ") + MessageOf(e), ltError);
            return;
        }
    }
    // A copy on purpose. A step that fails in the loop below calls ForgetPass, which empties the
    // cache, and a reference into it would then point to freed memory.
    const std::vector<RAlarmLink> links = AlarmLinks(c, o.object_id);
    const RObjectText text = c.ObjectText(o);
    // Accented letters are taken out of the SMS text; the e-mail keeps them.
    const QString smsText = RemoveDiacritics(ObjectValuesText(text, 3));
    RSmtpSettings smtp = c.smtp;
    // Set on a copy, as the snapshot is shared and constant. The hook sends the mail protocol's
    // messages into this reader's log.
    smtp.log = [this](const QString& t, TqorLoggingType type) { Log(t, type); };

    for (const RAlarmLink& l : links) {
        if (!l.active)
            continue;
        if (l.ec || l.ea) {
            try {
                Log(QStringLiteral(" AlarmLink - email action %1 HAP: %2PREV HAP:%3").arg(l.email1).arg(S).arg(P));
                Log(QStringLiteral(" SMTP host: ") + smtp.smtp_host);
                Log(smsText);
                // Addresses of 5 characters or fewer are taken for not filled in.
                const QString address = TrimBoth(l.email1);
                if (address.size() > 5 && SendCondition(l.ea, l.ec, S, P)) {
                    const QString subject = ObjectEmailSubject(text, StateText(S));
                    const QString body = ObjectValuesText(text, 4);
                    // Sent once the reading that caused it is stored: an
                    // e-mail never waits inside an open transaction, and none
                    // goes out for a reading that was rolled back.
                    AfterCommit([this, smtp, address, subject, body] {
                        try {
                            const int r = SendCustomerMailText(smtp, address, subject, body);
                            Log(QStringLiteral(" SendEmail result:") + QString::number(r));
                        } catch (const std::exception& e) {
                            Log(QStringLiteral("Exception AlarmLink - email ") + MessageOf(e), ltError);
                        }
                    });
                }
            } catch (const std::exception& e) {
                Log(QStringLiteral("Exception AlarmLink - email ") + MessageOf(e), ltError);
            }
        }
        if (l.sc || l.sa) {
            Log(QStringLiteral(" AlarmLink - sms action %1 HAP: %2 PREV HAP:%3").arg(l.phone3).arg(S).arg(P));
            Log(smsText);
            // A number needs at least 9 characters. State 5 is sent to a link with any SMS flag,
            // although SendCondition is false for it. From 8 to 11 an alarm link gets a message,
            // while 8 repeated gives none.
            const QString number = l.phone3.trimmed();
            if (number.size() > 8 && P != S && (SendCondition(l.sa, l.sc, S, P) || S == 5)) {
                if (o.dc_active)
                    HandOverGatewayLine(GatewayLine(c.customer_id, number, smsText), number, smsText);
                else
                    Step(QStringLiteral("Exception FTbGsmTask.Cancel "), [&] { InsertGsmTask(number, smsText); });
            }
        }
        if (l.cc || l.ca) {
            Log(QStringLiteral(" AlarmLink - CALL action %1 HAP: %2").arg(l.phone3).arg(S));
            Log(smsText);
            const QString number = l.phone3.trimmed();
            // Too short a number ends this link. Calls are the last channel, so nothing else of
            // the link is skipped.
            if (number.size() < 9)
                continue;
            // There is no test for a change here, unlike the SMS: an unanswered alarm calls again
            // at each repeat.
            if (SendCondition(l.ca, l.cc, S, P)) {
                // For a call this word takes the place of the message, on both ways out.
                const QString dial = QStringLiteral("DIAL");
                if (o.dc_active)
                    HandOverGatewayLine(GatewayLine(c.customer_id, number, dial), number, dial);
                else
                    Step(QStringLiteral("Exception FTbGsmTask.Cancel "), [&] { InsertGsmTask(number, dial); });
            }
        }
    }
}

// The links of one object, from a cache filled for the logger's objects at the first question of a
// pass. The reference holds until ForgetPass; the first call can throw.
const std::vector<Tqor_dlr_base::RAlarmLink>& Tqor_dlr_base::AlarmLinks(const RReaderConfig& c, int objectId)
{
    // An object without links also needs something to refer to, and a static empty list outlives
    // the call.
    static const std::vector<RAlarmLink> none;
    if (!FAlarmLinksRead) {
        // The links of every object of the logger at once: an object in
        // alarm asks again with every page.
        QVariantList values{c.customer_id};
        QString marks;
        for (const RReaderObjectCfg& o : c.objects) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            values << o.object_id;
        }
        // Filled aside and moved into the cache at the end, so an error halfway leaves the cache
        // unread and not half full.
        std::unordered_map<int, std::vector<RAlarmLink>> links;
        if (!marks.isEmpty()) {
            QSqlQuery& q = Prepared(
                QStringLiteral("SELECT a.object_id, a.active, a.email_alarm, a.email_crash, a.sms_alarm, a.sms_crash, "
                               "a.call_alarm, a.call_crash, u.email1, u.phone3 FROM ALARMLINK a JOIN nUSERS u ON "
                               "u.customer_id = a.customer_id AND u.user_id = a.user_id WHERE a.customer_id = ? AND "
                               "a.object_id IN (%1) ORDER BY a.object_id, a.link_id")
                    .arg(marks));
            ExecPrepared(q, values);
            while (q.next()) {
                // The fields are filled in their declared order, so the SELECT list, these numbers
                // and the order in the struct have to be changed together.
                RAlarmLink l{q.value(1).toBool(), q.value(2).toBool(), q.value(3).toBool(), q.value(4).toBool(),
                             q.value(5).toBool(), q.value(6).toBool(), q.value(7).toBool(), q.value(8).toString(),
                             q.value(9).toString()};
                // Any of the six channels selects a link (call-only links too).
                if (l.ea || l.ec || l.sa || l.sc || l.ca || l.cc)
                    links[q.value(0).toInt()].push_back(l);
            }
            q.finish();
        }
        // No links found also counts as read; without the flag, a customer who has none would be
        // asked about with each object.
        FAlarmLinks = std::move(links);
        FAlarmLinksRead = true;
    }
    const auto it = FAlarmLinks.find(objectId);
    return it == FAlarmLinks.end() ? none : it->second;
}

// Sends a text to the users linked to the objects this logger measures. False when the users could
// not be read or a notice was handed over neither way; with no number to send to it is true. The
// numbers are collected first, so the query is done before messages are written.
bool Tqor_dlr_base::SendNotification(const QString& aText)
{
    const auto c = Config();
    QStringList phones;
    const bool queried = Step(QStringLiteral("SendNotification EXC: "), [&] {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral("SELECT DISTINCT u.phone3, u.email1 FROM Object o "
                           "JOIN ObjectElement oe ON oe.customer_id = o.customer_id AND oe.object_id = o.object_id "
                           "JOIN Element e ON e.customer_id = oe.customer_id AND e.element_id = oe.element_id "
                           "JOIN Modul m ON m.customer_id = e.customer_id AND m.modul_id = e.modul_id "
                           "JOIN Datalogger d ON d.customer_id = m.customer_id AND d.datalogger_id = m.datalogger_id "
                           "JOIN ALARMLINK a ON a.customer_id = o.customer_id AND a.object_id = o.object_id "
                           "JOIN nUSERS u ON u.customer_id = a.customer_id AND u.user_id = a.user_id "
                           "WHERE o.customer_id = :c AND d.datalogger_id = :d"),
            TqorParams{{QStringLiteral("c"), c->customer_id}, {QStringLiteral("d"), c->datalogger_id}});
        while (q.next())
            phones << q.value(0).toString().trimmed();
    });
    if (!queried)
        return false;
    const QString text = QStringLiteral("Tavrin %1 - Datalogger: %2 (%3/ %4) - %5")
                             .arg(ModelNow().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), c->hw_area_name)
                             .arg(c->customer_id)
                             .arg(c->datalogger_id)
                             .arg(aText);
    bool all = true;
    // DISTINCT works on the pair of phone and e-mail, so one phone with two addresses comes twice,
    // as do numbers that differ by blanks until they are trimmed. This leaves one message per
    // number.
    phones.removeDuplicates();
    for (const QString& phone : std::as_const(phones)) {
        if (phone.isEmpty())
            continue;
        Log(QStringLiteral("SMS Send:") + phone + u':' + text);
        // One failure does not stop the rest. When the caller tries again, however, the text goes
        // to each number once more, also to those already served.
        if (!HandOverGatewayLine(GatewayLine(c->customer_id, phone, text), phone, text))
            all = false;
    }
    return all;
}

// Keeps the logger's link state in its QOR_State row and sends warnings when the link stays down.
// v1 is 0 for a working link and another number for a fault, v2 the time of the change if known.
// With aType other than 0 the call just makes sure that the row exists.
void Tqor_dlr_base::SetQOrState(int aType, int v1, const QDateTime& v2)
{
    if (!FCanCheckNoCOmm)
        return;
    const auto c = Config();
    Log(QStringLiteral("SetQorState: %1  %2  %3")
            .arg(aType)
            .arg(v1)
            .arg(v2.isValid() ? v2.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString()));
    const TqorParams key{{QStringLiteral("c"), c->customer_id}, {QStringLiteral("id"), c->datalogger_id}};
    bool found = false;
    int state = 0, counter = 0;
    QDateTime since;
    try {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT state, state_datetime, ntf_nocomm_counter FROM QOR_State WHERE "
                                              "customer_id = :c AND row_type = 1 AND id = :id"),
                               key);
        if (q.next()) {
            found = true;
            state = q.value(0).toInt();
            since = q.value(1).toDateTime();
            counter = q.value(2).toInt();
        }
    } catch (const std::exception& e) {
        LogException(QStringLiteral("Execute:rtCheckComm"), e, QStringLiteral("001"));
        return;
    }
    // The first call creates the row as "in order since now" and ends there; a fault is entered
    // from the next call on.
    if (!found) {
        Step(QStringLiteral("Execute:rtCheckComm msg:|"), [&] {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("INSERT INTO QOR_State (customer_id, row_type, id, datalogger_id, "
                                                  "state, state_datetime, ntf_nocomm_counter) VALUES (:c, 1, :id, :id, "
                                                  "0, :t, 0)"),
                                   TqorParams{{QStringLiteral("c"), c->customer_id},
                                              {QStringLiteral("id"), c->datalogger_id},
                                              {QStringLiteral("t"), ModelNow()}});
        });
        return;
    }
    Log(QStringLiteral(" State found"));
    if (aType != 0)
        return;
    const bool ok = Step(QStringLiteral("Execute:rtCheckComm msg:|"), [&] {
        const QDateTime now = ModelNow();
        const QDateTime T = v2.isValid() ? v2 : now;
        // The time is kept only while a fault goes on, with both the old and the new state other
        // than 0; in the other cases it starts anew. From 1 to 1 the beginning stays, from 0 to 1
        // it becomes T.
        if (state * v1 == 0 || !since.isValid())
            since = T;
        // The restored link is announced only if a warning had gone out; a short break nobody was
        // told of ends in silence. The counter goes to 0 whatever the sending returned, so this
        // notice is tried once.
        if (v1 == 0 && counter > 0) {
            Log(QStringLiteral("SMS: obnoveni komunikace s Dataloggerem"));
            SendNotification(QStringLiteral("komunikace obnovena"));
            counter = 0;
        } else {
            // The waiting time grows with the warnings sent. With 15 and 60 minutes the first goes
            // out after more than 15 minutes, the second after more than 75 and the third after
            // more than 135, counted from the start of the fault in whole minutes.
            const qint64 m = since.secsTo(now) / 60;
            if (m > c->ntf_nocomm_first + qint64(counter) * c->ntf_nocomm_repeat) {
                Log(QStringLiteral("SMS: porucha komunikace ") + QString::number(counter));
                // From the third warning on the text names how many went out before it.
                const QString text =
                    counter < 2 ? QStringLiteral("PORUCHA komunikace - monitorovani neprobiha")
                                : QStringLiteral("PORUCHA komunikace (%1 upozorneni) - monitorovani neprobiha").arg(counter);
                // Counted only when every recipient's notice was handed over,
                // so a failed hand-over is tried again on the next reading.
                if (SendNotification(text))
                    ++counter;
            }
        }
        // Written at each call, also without a notice, because the next call needs the state and
        // its beginning to tell a lasting fault from a new one.
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE QOR_State SET state = :s, state_datetime = :t, "
                                              "ntf_nocomm_counter = :n WHERE customer_id = :c AND row_type = 1 AND "
                                              "id = :id"),
                               TqorParams{{QStringLiteral("s"), v1},
                                          {QStringLiteral("t"), since},
                                          {QStringLiteral("n"), counter},
                                          {QStringLiteral("c"), c->customer_id},
                                          {QStringLiteral("id"), c->datalogger_id}});
    });
    if (ok)
        Log(QStringLiteral(" State post OK"));
}

// The stored link state, 0 for in order. -1 stands for no row yet as well as for a failed query,
// so it means "not known" and not a fault.
int Tqor_dlr_base::GetQORState()
{
    const auto c = Config();
    try {
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT state FROM QOR_State WHERE customer_id = :c AND row_type = 1 AND "
                                              "id = :id"),
                               TqorParams{{QStringLiteral("c"), c->customer_id}, {QStringLiteral("id"), c->datalogger_id}});
        return q.next() ? q.value(0).toInt() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}
