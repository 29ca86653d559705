/*
 * Loads an object's recorded rows on a worker thread with a database connection of its own. Start
 * leaves a request for Run, which calls LoadObjectList and queues the result back to Deliver,
 * which emits Loaded. A single request can wait at a time, and a newer one replaces it and cancels
 * the running read. FRequestLock guards the handover, while serial numbers decide whether a
 * finished result is still wanted.
 */
#include "views/datawin/u_object_list_loader.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_object_data.h"

#include <QSqlError>
#include <QUuid>

// The presence of ObjectDataUser decides the layout for the whole database and is reported in
// wide. Detail data take precedence over custom values, and custom values matter only in the wide
// layout.
QString ChooseObjectListTable(QSqlDatabase db, const TqorObjectListRequest& r, bool& wide)
{
    wide = TqorSqlDialect::TableExists(db, QStringLiteral("ObjectDataUser"));
    if (!wide)
        return r.DetailData ? QStringLiteral("DataDetail") : QStringLiteral("DataUser");
    if (r.DetailData)
        return QStringLiteral("ObjectDataDetail");
    if (r.CustomValues)
        return QStringLiteral("ObjectDataUserC");
    // The yearly table of the start year stands for every year the period
    // touches: the read takes each yearly table it needs.
    const QString year = TqorSchema::YearTableName(r.From.date().year());
    if (!year.isEmpty() && TqorSqlDialect::TableExists(db, year))
        return year;
    return QStringLiteral("ObjectDataUser");
}

std::unique_ptr<TqorObjectListResult> LoadObjectList(QSqlDatabase db, const TqorObjectListRequest& r,
                                                     const std::atomic<bool>* cancel)
{
    auto out = std::make_unique<TqorObjectListResult>();
    // Must come before the read, since it also sets out->Wide, which picks the reader below.
    out->Table = ChooseObjectListTable(db, r, out->Wide);
    std::unique_ptr<TqorObjectData> rows =
        out->Wide ? qor_object_data::ReadWide(db, r.object_sn, int(r.OeIds.size()), r.From, r.To, out->Table, &out->Sql,
                                              cancel)
                  : qor_object_data::ReadPerElement(db, r.customer_id, r.object_id, r.OeIds, r.From, r.To, out->Table,
                                                    &out->Sql, cancel);
    rows->object_sn = r.object_sn;
    rows->object_id = r.object_id;
    if (!r.ServiceIdVars.isEmpty()) {
        auto ds = qor_object_data::ReadServiceData(db, r.object_sn, r.From, r.To, r.ServiceIdVars);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            TqorServiceRow s;
            s.IDVar = ds->FieldByName(QStringLiteral("idvar")).AsInteger();
            s.Value = ds->FieldByName(QStringLiteral("value")).AsInteger();
            s.Dt = TqorChart::TimeToKey(ds->FieldByName(QStringLiteral("dt")).Value().toDateTime());
            out->Service.append(s);
        }
    }
    // The service read above gets no cancel flag, so a cancel during it is noticed here, before
    // the columns are converted.
    if (cancel && cancel->load())
        throw EqorReadCancelled();
    out->Data = MakeObjectListData(std::move(rows), out->Table);
    return out;
}

// ---------------------------------------------------------------------------
TqorObjectListLoader::TqorObjectListLoader(QObject* parent) : QObject(parent)
{
    // Started in the constructor's body, when the members that Run uses already exist.
    FThread = std::thread([this] { Run(); });
}

// Drops the waiting request, asks the running read to stop and waits for the thread. The join must
// come before the members are destroyed, as Run still uses them; it can last as long as the read
// takes to notice the flag.
TqorObjectListLoader::~TqorObjectListLoader()
{
    {
        std::lock_guard lock(FRequestLock);
        FStop = true;
        FNext.reset();
        if (FRunningCancel)
            FRunningCancel->store(true);
    }
    FWake.notify_all();
    FThread.join();
}

// Returns at once with the serial that the result will carry. Of three quick calls, the first read
// is cancelled if it is running, the second request is overwritten and the third is loaded.
quint64 TqorObjectListLoader::Start(TqorObjectListRequest r)
{
    quint64 serial;
    {
        std::lock_guard lock(FRequestLock);
        serial = ++FNextSerial;
        FLatest = serial;
        FNext = std::move(r);
        if (FRunningCancel)
            FRunningCancel->store(true);
        FBusy = true;
    }
    FWake.notify_all();
    return serial;
}

// Taking a new serial makes the old one stale: after Start returned 5, FLatest becomes 6, result 5
// is dropped and the next Start returns 7.
void TqorObjectListLoader::Cancel()
{
    std::lock_guard lock(FRequestLock);
    FLatest = ++FNextSerial;  // whatever comes back now is stale
    FNext.reset();
    if (FRunningCancel)
        FRunningCancel->store(true);
    FBusy = false;
}

void TqorObjectListLoader::Run()
{
    // Connection names are shared by the whole process, so a random part keeps several loaders
    // apart. The connection is made, used and removed in this thread, as Qt requires.
    const QString own = QStringLiteral("object_list_") + QUuid::createUuid().toString(QUuid::Id128);
    QString source;  // the connection whose settings the own one copies
    for (;;) {
        TqorObjectListRequest r;
        quint64 serial;
        // A new flag for each request, so a late cancel of the previous read cannot stop this one.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        {
            std::unique_lock lock(FRequestLock);
            // The condition also catches a request left while the thread was busy, when nobody was
            // waiting for the signal.
            FWake.wait(lock, [this] { return FStop || FNext.has_value(); });
            if (FStop)
                break;
            r = std::move(*FNext);
            FNext.reset();
            // Under the lock this is the serial of the request just taken: a later Start would
            // have replaced FNext and a Cancel would have cleared it.
            serial = FNextSerial;
            FRunningCancel = cancel;
        }
        auto result = std::make_shared<TqorObjectListResult>();
        try {
            // The clone is reused, and stays open, as long as requests name the same source
            // connection.
            if (source != r.ConnectionName || !QSqlDatabase::contains(own)) {
                if (QSqlDatabase::contains(own))
                    QSqlDatabase::removeDatabase(own);
                QSqlDatabase::cloneDatabase(r.ConnectionName, own);
                source = r.ConnectionName;
            }
            // The false keeps Qt from opening it here, so that a failed open below can be reported
            // with its error text.
            QSqlDatabase db = QSqlDatabase::database(own, false);
            if (!db.isValid())
                throw EqorError(QStringLiteral("Databáze zákazníka není připojena"));
            if (!db.isOpen() && !db.open())
                throw EqorError(db.lastError().text());
            auto loaded = LoadObjectList(db, r, cancel.get());
            *result = std::move(*loaded);
        } catch (const EqorReadCancelled&) {
            // A cancelled read delivers nothing, not even an error.
            result.reset();
        } catch (const EqorError& e) {
            result->Error = e.Message();
        } catch (const std::exception& e) {
            result->Error = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard lock(FRequestLock);
            FRunningCancel.reset();
        }
        if (!result)
            continue;
        result->Serial = serial;
        // Handed to the loader's thread; dropped there when a newer request
        // came meanwhile, and never delivered after the loader is gone.
        QMetaObject::invokeMethod(this, [this, result] { Deliver(result); }, Qt::QueuedConnection);
    }
    // The handle used for loading went out of scope with its block, so the connection can be
    // removed without one still in use.
    if (QSqlDatabase::contains(own)) {
        QSqlDatabase::database(own, false).close();
        QSqlDatabase::removeDatabase(own);
    }
}

// Runs in the loader's thread. The serial is compared here because a Start or Cancel may come
// while the result waits in the event queue. Failed loads are emitted too, with Error filled.
void TqorObjectListLoader::Deliver(std::shared_ptr<TqorObjectListResult> r)
{
    if (r->Serial != FLatest.load())
        return;
    FBusy = false;
    Q_EMIT Loaded(std::move(r));
}
