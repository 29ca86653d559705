// The customers list: creation per configuration, reload, new customers and
// the control-room event queue.
#include "core/model/u_qor_customers.h"

#include "core/base/u_exception.h"
#include "core/base/u_interface.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_dbmain.h"
#include "core/model/u_qor_model_internal.h"

#include <QSqlQuery>

using namespace qor_model;

// Decides whether an alarm or crash goes into the queue. Mode 2 takes it regardless of watchers,
// and mode 1 only when no client within the first WatchPositions characters of clients_watch has a
// '1'. Other modes, 0 included, take nothing.
bool TqorEventQueueRules::Takes(int mode, const QString& clients_watch)
{
    if (mode == 2)
        return true;
    if (mode == 1) {
        // Positions count from 1; a watcher beyond the known positions is none.
        const int first = clients_watch.indexOf(u'1');
        // indexOf gives -1 when there is no '1', and an empty string ends the same way. For "001"
        // first is 2, so the watcher sits at position 3 and blocks the event unless WatchPositions
        // is below 3.
        return first < 0 || first + 1 > WatchPositions;
    }
    return false;
}

TqorCustomers::TqorCustomers(const IConfigFile& ConfigFile, IqorModelDb* DbMain, TdmPrint* aDMPrint, IGuiInfo* gui)
    : FDBMain(DbMain), FDmPrint(aDMPrint)
{
    InstallCustomerModelHooks();
    const int count = ConfigFile.GetCustomersCount();
    if (count > 0)
        ci = ConfigFile.GetCustomerInfo(0);
    // In administrative mode at most the first configured customer is loaded. With 0 configured
    // customers the loop does not run and ci keeps its defaults.
    const int loaded = ConfigFile.GetAdministrativa() ? std::min(count, 1) : count;
    for (int i = 0; i < loaded; ++i) {
        const RCustomerInfo info = ConfigFile.GetCustomerInfo(i);
        // Shown before the constructor call, which loads the whole customer, so the message names
        // the one being loaded.
        if (gui)
            gui->AddMessage(QStringLiteral("Customer: %1").arg(info.customer_id));
        Append(std::make_unique<TqorCustomer>(info, FDBMain, FDmPrint,
                                              RRecordKey{QStringLiteral("customer_id"), {info.customer_id}}));
    }
}

TqorCustomers::~TqorCustomers()
{
    // The queue points at objects of the customers.
    MultiClientEvents.reset();
    // Customers are destroyed from the last to the first, while the list itself still exists.
    while (Count() > 0)
        FItems.pop_back();
}

TqorCustomer* TqorCustomers::Append(std::unique_ptr<TqorCustomer> c)
{
    // The lambda keeps a raw pointer to this list, so a customer must not ask for the count after
    // the list is gone.
    c->CustomersCountSource = [this] { return Count(); };
    return Add(std::move(c));
}

void TqorCustomers::LoadData()
{
    for (const auto& c : FItems)
        c->LoadData();
}

TqorCustomer* TqorCustomers::GetCustomerById(int pCustomer_id) const
{
    // Compares the identifier in the loaded record, not the one in the configuration. The first
    // match wins.
    for (const auto& c : FItems)
        if (c->FieldInt(QStringLiteral("customer_id")) == pCustomer_id)
            return c.get();
    return nullptr;
}

std::unique_ptr<TqorCustomer> TqorCustomers::CreateCustomer()
{
    // Built on the first database but with its own (not yet known)
    // identifier, so it holds none of the first customer's lists.
    RCustomerInfo info = ci;
    // The same -1 goes into the description and the record key.
    info.customer_id = -1;
    auto c = std::make_unique<TqorCustomer>(info, FDBMain, FDmPrint, RRecordKey{QStringLiteral("customer_id"), {-1}});
    // Until the caller sets one, the identifier is unknown (-1), never 0.
    if (TqorField* f = c->qorRecord->GetFieldByName(QStringLiteral("customer_id")))
        f->SetAsInteger(-1);
    if (TqorField* f = c->qorRecord->GetFieldByName(QStringLiteral("name")))
        f->SetAsString(QStringLiteral("Nový zákazník"));
    if (TqorField* f = c->qorRecord->GetFieldByName(QStringLiteral("xmlcfg")))
        f->SetAsString(QStringLiteral("<xml></xml>"));
    return c;
}

// Takes ownership in every case: on -1 the customer is freed with the parameter, and aStored, if
// given, stays null. A negative identifier is refused, so a customer from CreateCustomer needs a
// real one first; 0 is accepted.
int TqorCustomers::AddCustomer(std::unique_ptr<TqorCustomer> aCustomer, TqorCustomer** aStored)
{
    if (aStored)
        *aStored = nullptr;
    if (!aCustomer)
        return -1;
    const int id = aCustomer->FieldInt(QStringLiteral("customer_id"));
    if (id < 0)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        // Opened on ci, the first configured database. An exception before Commit leaves this
        // scope uncommitted and ends in the handler below.
        TqorServerTransaction tr(FDBMain, ci);
        QSqlQuery q(tr.Db());
        TqorDataSet::ExecQuery(q, QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (:customer_id, :name)"),
                               {{QStringLiteral("customer_id"), id},
                                {QStringLiteral("name"), aCustomer->FieldStr(QStringLiteral("name"))}});
        q.finish();
        // The new customer's own description carries its identifier; the
        // list keeps describing the first database.
        aCustomer->SetCustomerId(id);
        aCustomer->SaveToServer();
        tr.Commit();
        // Appended only after the commit, so a failed write never leaves an unsaved customer in
        // the list.
        TqorCustomer* c = Append(std::move(aCustomer));
        if (aStored)
            *aStored = c;
        return 0;
    } catch (const std::exception& e) {
        ModelLog(QStringLiteral("AddCustomer: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

void TqorCustomers::ActualizeEvents()
{
    if (!MultiClientEvents)
        return;
    // The queue is rebuilt from the on-line rows on each call; what must outlast a call is kept in
    // the objects and their on-line records.
    MultiClientEvents->Clear();
    for (const auto& owner : FItems) {
        IqorModelDb* db = owner->DbMain();
        TqorLockE lock(db);
        TqorDataSet* eds = db ? db->GetEDS(owner->ci, QStringLiteral("ObjectOnLine")) : nullptr;
        if (!eds || !eds->Active())
            continue;
        const int cc = eds->FieldIndex(QStringLiteral("customer_id"));
        const int oc = eds->FieldIndex(QStringLiteral("object_id"));
        const int sc = eds->FieldIndex(QStringLiteral("state"));
        if (cc < 0 || oc < 0 || sc < 0)
            continue;
        for (int r = 0, n = eds->RecordCount(); r < n; ++r) {
            const int row = eds->VisibleRowIndex(r);
            const int customer_id = eds->RowValue(row, cc).toInt();
            const int object_id = eds->RowValue(row, oc).toInt();
            // The row's own customer_id picks the customer, which need not be the owner whose data
            // set is being read.
            TqorCustomer* c = GetCustomerById(customer_id);
            if (!c)
                continue;
            TqorObject* o = c->GetObjectById(object_id);
            if (!o || !o->OnLine)
                continue;
            const auto* loc = dynamic_cast<const TqorLocation*>(o->Location());
            if (!loc || !loc->IsVelin())
                continue;
            const int A = o->FieldInt(QStringLiteral("central_alarm_mode"));
            const int C = o->FieldInt(QStringLiteral("central_crash_mode"));
            const TqorField* sf = o->OnLine->GetFieldByName(QStringLiteral("state"));
            const TqorField* vf = o->OnLine->GetFieldByName(QStringLiteral("velin_state"));
            const TqorField* wf = o->OnLine->GetFieldByName(QStringLiteral("clients_watch"));
            const int S = sf ? sf->AsInteger() : 0;
            const int V = vf ? vf->AsInteger() : 0;
            const QString watch = wf ? wf->AsString() : QString();
            // Stays -1 when the state is neither alarm nor crash, and the row is then skipped.
            // Alarm is tested first and uses central_alarm_mode; crash uses central_crash_mode.
            int mode = -1;
            if (TqorEventQueueRules::IsAlarm(S))
                mode = A;
            else if (TqorEventQueueRules::IsCrash(S))
                mode = C;
            // The choice above rests on the object's on-line record, while the state handed on
            // comes from the data set row.
            if (mode >= 0 && TqorEventQueueRules::Takes(mode, watch))
                QueueObject(o, customer_id, object_id, eds->RowValue(row, sc).toInt(), V);
        }
    }
}

void TqorCustomers::QueueObject(TqorObject* aObject, int customer_id, int object_id, int S, int V)
{
    TqorRecord* online = aObject->OnLine.get();
    const QDateTime T = ModelNow();
    const TqorField* delayed = online->GetFieldByName(QStringLiteral("delayedto"));
    // Once delayedto has passed, or when it is null, the object can be queued again.
    if (V == 8 && delayed && !delayed->IsNull() && delayed->AsDateTime() > T)
        return;  // the acknowledgement for a time still runs
    if (V == 9 && aObject->OldState() == S)
        return;  // the operator acknowledged this state
    if (aObject->GetQORState() != 1)
        return;
    // Remembered for the velin_state 9 test above: with 3 stored here, a later S of 3 returns
    // early, while 4 goes on.
    aObject->SetOldState(S);
    IqorModelDb* db = aObject->DbMain();
    // Setting velin_state back to 1 ends the acknowledgement, so the next pass queues the object
    // even though OldState now equals S. A failed save is only logged and the event is still
    // queued.
    if (V == 9) {
        // A new state after an acknowledged one.
        try {
            TqorLockRE lock(db);
            online->FieldByName(QStringLiteral("velin_state"))->SetAsInteger(1);
            online->SaveData(aObject->ci);
        } catch (const std::exception& e) {
            ModelLog(QStringLiteral("ActualizeEvents velin_state: %1").arg(QString::fromUtf8(e.what())), ltError);
        }
    }
    auto ev = std::make_unique<TqorMultiClientEvent>();
    ev->customer_id = customer_id;
    ev->Object_id = object_id;
    ev->State_id = S;
    // Not owned, so the queue has to be emptied before the customer holding this object is
    // destroyed.
    ev->QorObject = aObject;
    MultiClientEvents->Add(std::move(ev));

    TqorField* created = online->GetFieldByName(QStringLiteral("created"));
    // An empty created marks an object not yet announced. The journal entry and NewEventAdded
    // happen only then; later passes find the time filled in and just add the event again.
    if (created && created->IsNull()) {
        aObject->CreateJournal(4, 24, QStringLiteral("Vloženo do fronty velín"), QStringLiteral("Vloženo do fronty velín."));
        MultiClientEvents->NewEventAdded = true;
        try {
            TqorLockRE lock(db);
            created->SetAsDateTime(T);
            online->SaveData(aObject->ci);
        } catch (const std::exception& e) {
            ModelLog(QStringLiteral("ActualizeEvents created: %1").arg(QString::fromUtf8(e.what())), ltError);
        }
    }
}

// ---------------------------------------------------------------------------
TqorCustomersModel::TqorCustomersModel(const IConfigFile& ConfigFile, TdbMain* DbMain, TdmPrint* aDMPrint,
                                       IGuiInfo* gui)
    : FDb(std::make_unique<TqorModelDbMain>(DbMain))
{
    // The customers keep a plain pointer to the adapter in FDb, so it has to exist first.
    FCustomers = std::make_unique<TqorCustomers>(ConfigFile, FDb.get(), aDMPrint, gui);
}

TqorCustomersModel::~TqorCustomersModel()
{
    // Released before FDb, because the customers still hold its address.
    FCustomers.reset();
    FDb.reset();
}
