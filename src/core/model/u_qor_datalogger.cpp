// Loggers and the customer's list of loggers.
#include "core/model/u_qor_datalogger.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_internal.h"
#include "core/util/constants.h"

#include <QSet>
#include <QSqlQuery>

#include <typeinfo>

using namespace qor_model;

// Turns a logger's cached rows into the running model and keeps it current.
// ReinitializeAfterCreate loads settings and modules; the modules own the elements, while Elements
// holds bare pointers to them and must be cleared or rebuilt whenever modules go. FillUpModel
// comes later, once the customer's objects and modules exist, and links them. A new module goes
// through CreateModule and then AddModule, which lists it only after the commit. Values shared
// with a reader thread sit behind small mutexes, apart from the database lock.
TqorElement* TqorElementIndex::GetElementById(int pId) const
{
    for (TqorElement* e : FItems)
        if (e->Id() == pId)
            return e;
    return nullptr;
}

// ---------------------------------------------------------------------------
TqorDatalogger::TqorDatalogger(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                               TqorCreateRecordMode aCreateMode)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey), FHW_ci(CustomerInfo)
{
    // The record has to exist before any load, because LoadData uses qorRecord without a check.
    qorRecord = MakeRecord(QStringLiteral("DataLogger"), FRecordKey);
    if (aCreateMode == crmDefault)
        ReinitializeAfterCreate();
}

TqorDatalogger::~TqorDatalogger()
{
    // Members are destroyed in reverse order of declaration, so Modules frees the elements while
    // the index still exists. Emptying it first leaves no pointers to freed elements.
    Elements.Clear();
}

void TqorDatalogger::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    // The id is latched from the first row that has one; later reloads keep it.
    if (FDatalogger_id == 0)
        FDatalogger_id = FieldInt(QStringLiteral("datalogger_id"));
    if (FxmlFields)
        LoadXmlFields();
}

void TqorDatalogger::ReinitializeAfterCreate()
{
    // The settings fields come before LoadData, which fills them only if they exist.
    CreateXmlFields(7);
    LoadData();

    // Starting from an empty list keeps a reload from adding the status values a second time.
    UserValues = TqorOwnedList<TqorUserValue>();
    // For customer 161 the prefix is Zelk3, so a Zelk32BOX version passes there too; for other
    // customers Zelk31 fails.
    if (FieldStr(QStringLiteral("version")).startsWith(TqorDataloggerRules::StatusBitsVersionPrefix(ci.customer_id))) {
        for (const RDlrStatus& s : DlrStatusBits) {
            auto v = std::make_unique<TqorUserValue>();
            v->Nazev = QString::fromUtf8(s.name);
            v->IDVAr = quint16(s.idvar);
            v->Position = quint16(s.position);
            v->Mask = quint8(s.mask);
            UserValues.Add(std::move(v));
        }
    }
    for (int i = 0; i <= 6; ++i) {
        // Settings SE0 to SE6 each add a value when not empty. Only its name is set; IDVAr,
        // Position and Mask stay 0.
        const TqorXMLField* f = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("SE%1").arg(i)) : nullptr;
        if (f && !f->AsString().isEmpty()) {
            auto v = std::make_unique<TqorUserValue>();
            v->Nazev = f->GetAttribValueByName(QStringLiteral("description"));
            UserValues.Add(std::move(v));
        }
    }

    // Modules in modul_id order. A reload after an edit keeps the modules it
    // already holds (their elements are linked from objects) and adds only
    // new rows; a module whose row is gone is dropped.
    {
        // Held from the lookup to the last row read. Module constructors and reloads inside take
        // the same lock again, so it must allow nesting.
        TqorLockE lock(FDBMain);
        TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("Modul")) : nullptr;
        const int loggerId = FRecordKey.KeyValues.size() > 1 ? FRecordKey.KeyValues.at(1).toInt() : 0;
        // A copy, because the sort below must not reorder the rows kept by the index.
        std::vector<int> rows = ChildIndex().Rows(eds, QStringLiteral("datalogger_id"), ci.customer_id, loggerId);
        TqorOwnedList<TqorModule> kept;
        if (!rows.empty()) {
            const int idCol = eds->FieldIndex(QStringLiteral("modul_id"));
            std::sort(rows.begin(), rows.end(),
                      [&](int a, int b) { return eds->RowValue(a, idCol).toInt() < eds->RowValue(b, idCol).toInt(); });
            // With modules 3, 4 and 5 held and rows 9, 5, 3 in the table, the order becomes 3, 5,
            // 9: modules 3 and 5 are moved over and reloaded, 9 is built, and 4 stays behind in
            // Modules.
            for (int r : rows) {
                const int id = eds->RowValue(r, idCol).toInt();
                std::unique_ptr<TqorModule> m;
                if (TqorModule* old = GetModuleById(id)) {
                    m = Modules.Extract(old);
                    // This refreshes the module's own row; its element objects stay the same, so
                    // pointers to them remain good.
                    m->LoadData();
                } else {
                    m = std::make_unique<TqorModule>(ci, FDBMain,
                                                     RRecordKey{QStringLiteral("customer_id;modul_id"), {ci.customer_id, id}});
                }
                m->Datalogger = this;
                kept.Add(std::move(m));
            }
        }
        // The assignment frees the modules left behind together with their elements, so the index
        // must let go of its pointers first.
        Elements.Clear();
        Modules = std::move(kept);
    }

    {
        TqorLockE lock(FDBMain);
        TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("HardwareArea")) : nullptr;
        const std::vector<int>& rows
            = ChildIndex().Rows(eds, QStringLiteral("hardware_area_id"), ci.customer_id,
                                FieldInt(QStringLiteral("hardware_area_id")));
        // If several rows match, the last one wins; if none does, the names keep their earlier
        // values.
        for (int r : rows) {
            FHW_Area_name = eds->RowValue(r, eds->FieldIndex(QStringLiteral("hardware_area_name"))).toString();
            FHW_Area_description
                = eds->RowValue(r, eds->FieldIndex(QStringLiteral("hardware_area_description"))).toString();
        }
    }

    // Rebuilt from the final module list. The back pointer is set here too, so elements know their
    // module before FillUpModel runs.
    Elements.Clear();
    for (const auto& m : Modules)
        for (const auto& e : m->Elements)
        {
            e->SetModule(m.get());
            Elements.Add(e.get());
        }

    // The text is "first;repeat": "20;90" gives 20 and 90, "20" gives 20 and 60, and an empty or
    // missing setting gives 15 and 60. Any number that parses is taken as it is, 0 and negatives
    // included.
    const TqorXMLField* n = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("ntf_nocomm")) : nullptr;
    Fntf_nocomm = n ? n->AsString() : QString();
    const QStringList parts = Fntf_nocomm.split(u';');
    bool ok = false;
    Fntf_nocomm_first = parts.value(0).trimmed().toInt(&ok);
    if (!ok)
        Fntf_nocomm_first = 15;
    Fntf_nocomm_repeat = parts.value(1).trimmed().toInt(&ok);
    if (!ok)
        Fntf_nocomm_repeat = 60;
}

// Needs Elements and the object elements' own links in place. Objects is not cleared, so a
// repeated call only adds objects not yet listed.
void TqorDatalogger::FillUpModel()
{
    if (IqorModelCustomer* c = ModelCustomer(ci)) {
        // Every logger looks at every object element of the customer: its
        // own element ids are gathered once, not searched for each one.
        QSet<int> ids;
        ids.reserve(Elements.Count());
        for (const TqorElement* e : Elements)
            ids.insert(e->Id());
        for (TqorObject* o : c->AllObjects()) {
            for (const auto& oe : o->ObjectElements) {
                if (!oe->Element())
                    continue;
                if (ids.contains(oe->Element()->Id()) && std::find(Objects.begin(), Objects.end(), o) == Objects.end())
                    Objects.push_back(o);
            }
        }
    }
    // This runs even without a customer; each element then logs that its module was not found and
    // loses its module pointer.
    for (TqorElement* e : Elements)
        e->FillUpModel();
}

// Inserts a TimeData row and returns the identifier the server gave it. An exception is logged and
// becomes -1, so callers must test the result.
int TqorDatalogger::GetNewTimeId(const QDateTime& timeClient)
{
    try {
        // Without a valid reading time time_datalogger is stored as null, while time_pc falls back
        // to the present time.
        const QVariant id = ServerScalar(
            FDBMain, ci,
            QStringLiteral("INSERT INTO TimeData (customer_id, datalogger_id, time_datalogger, time_pc) "
                           "VALUES (:customer_id, :datalogger_id, :time_datalogger, :time_pc) RETURNING time_id"),
            {{QStringLiteral("customer_id"), ci.customer_id},
             {QStringLiteral("datalogger_id"), FieldInt(QStringLiteral("datalogger_id"))},
             {QStringLiteral("time_datalogger"), ReadingTime().isValid() ? QVariant(ReadingTime()) : QVariant()},
             {QStringLiteral("time_pc"), timeClient.isValid() ? timeClient : ModelNow()}});
        bool ok = false;
        const int v = id.toInt(&ok);
        return ok && v > 0 ? v : -1;
    } catch (const std::exception& e) {
        Log(QStringLiteral("GetNewTimeId excepyion: %1, %2")
                .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what())),
            ltError);
        return -1;
    }
}

// Fills a module in memory only: it has the id -1, is in no list and belongs to the caller until
// AddModule takes it.
std::unique_ptr<TqorModule> TqorDatalogger::CreateModule(const QString& aSn, const QString& aAddress)
{
    auto m = std::make_unique<TqorModule>(ci, FDBMain,
                                          RRecordKey{QStringLiteral("customer_id;modul_id"), {ci.customer_id, -1}});
    TqorRecord* r = m->qorRecord.get();
    r->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    r->FieldByName(QStringLiteral("serial_number"))->SetAsString(aSn);
    r->FieldByName(QStringLiteral("address"))->SetAsString(aAddress.isEmpty() ? aSn : aAddress);
    r->FieldByName(QStringLiteral("datalogger_id"))->SetAsInteger(FieldInt(QStringLiteral("datalogger_id")));
    if (TqorField* f = r->GetFieldByName(QStringLiteral("datalogger_sn"))) {
        f->SetAsString(FieldStr(QStringLiteral("datalogger_sn")));
        r->FieldByName(QStringLiteral("modul_sn"))->SetAsString(aSn);
    }
    r->FieldByName(QStringLiteral("state"))->SetAsInteger(0);
    m->Datalogger = this;
    return m;
}

int TqorDatalogger::AddModule(std::unique_ptr<TqorModule> aModule, TqorModule** aStored, bool aNextId)
{
    if (aStored)
        *aStored = nullptr;
    if (!aModule)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        TqorServerTransaction tr(FDBMain, ci);
        QSqlQuery q(tr.Db());
        // With aNextId the number is taken in the insert's own transaction; otherwise the module's
        // modul_id is handed on.
        const int given = aNextId ? NextIdInTransaction(q, QStringLiteral("Modul"), QStringLiteral("modul_id"),
                                                        ci.customer_id)
                                  : aModule->FieldInt(QStringLiteral("modul_id"));
        const TqorParams p{{QStringLiteral("customer_id"), ci.customer_id},
                           {QStringLiteral("datalogger_id"), FieldInt(QStringLiteral("datalogger_id"))}};
        const int id = InsertReturningId(q, QStringLiteral("Modul"), QStringLiteral("modul_id"), given, p,
                                         QStringLiteral("Modul nebyl uložen"));
        // The key must name the inserted row before SaveToServer writes the remaining fields to
        // it.
        aModule->SetNewId(QStringLiteral("modul_id"), id);
        aModule->SaveToServer();
        tr.Commit();
        aModule->Datalogger = this;
        // Only a committed module joins the list. The element index is not touched here;
        // ReinitializeAfterCreate rebuilds it.
        TqorModule* m = Modules.Add(std::move(aModule));
        if (aStored)
            *aStored = m;
        if (IqorModelCustomer* c = ModelCustomer(ci))
            c->RecalcUsedCount();
        return 0;
    } catch (const std::exception& e) {
        Log(QStringLiteral("AddModule: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

TqorModule* TqorDatalogger::GetModuleById(int aModulId) const
{
    // The key holds the id (kept equal to the row's modul_id by SetNewId):
    // every element of the customer asks this of every logger at a load.
    for (const auto& m : Modules)
        if (m->Id() == aModulId)
            return m.get();
    return nullptr;
}

TqorModule* TqorDatalogger::GetModuleBySN(const QString& aModul_SN) const
{
    // Compares modul_sn, whereas TqorDataloggers::GetModuleBySN compares serial_number, so the two
    // may answer differently for the same text.
    for (const auto& m : Modules)
        if (m->FieldStr(QStringLiteral("modul_sn")) == aModul_SN)
            return m.get();
    return nullptr;
}

TqorModule* TqorDatalogger::GetModuleByAddr(const QString& aModul_Addr) const
{
    for (const auto& m : Modules)
        if (m->FieldStr(QStringLiteral("address")) == aModul_Addr)
            return m.get();
    return nullptr;
}

QString TqorDatalogger::GetUserName() const
{
    const TqorXMLField* f = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("protver")) : nullptr;
    const int protver = f ? f->AsString().trimmed().toInt() : 0;
    return QStringLiteral("CID: %1  [%2:%3] sn: %4 ver: %5 prot:%6")
        .arg(ci.customer_id)
        .arg(FieldStr(QStringLiteral("ip_address")))
        .arg(FieldInt(QStringLiteral("port")))
        .arg(FieldStr(QStringLiteral("serial_number")), FieldStr(QStringLiteral("version")))
        .arg(protver);
}

void TqorDatalogger::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                                   const QString& MessageLog)
{
    InsertJournal({{QStringLiteral("customer_id"), ci.customer_id},
                   {QStringLiteral("datalogger_id"), FieldInt(QStringLiteral("datalogger_id"))}},
                  JournalType, MessageType, MessageShort, MessageLog);
}

int TqorDatalogger::HardwareTest_Sirena(int /*aPeriod_ms*/)
{
    return ChangeHandlingRequest(2, 0, QString::number(FieldInt(QStringLiteral("datalogger_id"))));
}

QDateTime TqorDatalogger::ReadingTime() const
{
    // A QDateTime must not be copied while another thread assigns it, so getter and setter share
    // this mutex.
    std::lock_guard lock(FReadingTimeLock);
    return FReadingTime;
}

void TqorDatalogger::SetReadingTime(const QDateTime& v)
{
    std::lock_guard lock(FReadingTimeLock);
    if (v != FReadingTime)
        FReadingTime = v;
}

RCustomerInfo TqorDatalogger::HW_ci() const
{
    std::lock_guard lock(FReaderValuesLock);
    return FHW_ci;
}

void TqorDatalogger::SetHW_ci(const RCustomerInfo& v)
{
    std::lock_guard lock(FReaderValuesLock);
    FHW_ci = v;
}

RGpsInfo TqorDatalogger::GPSInfo() const
{
    std::lock_guard lock(FReaderValuesLock);
    return FGPSInfo;
}

void TqorDatalogger::SetGPSInfo(const RGpsInfo& v)
{
    // Replaces the whole record, previous point and GPSActive included; AddGpsPoint leaves
    // GPSActive alone.
    std::lock_guard lock(FReaderValuesLock);
    FGPSInfo = v;
}

void TqorDatalogger::AddGpsPoint(const RGspPoint& p)
{
    std::lock_guard lock(FReaderValuesLock);
    // The order matters: with A and B as previous and current, adding C leaves B and C. Assigning
    // Current first would put C in both.
    FGPSInfo.Previous = FGPSInfo.Current;
    FGPSInfo.Current = p;
}

// ---------------------------------------------------------------------------
TqorElement* TqorDataloggers::GetElementById(int pId) const
{
    // Walks the modules, not the loggers' indexes, so it also finds elements added to a module
    // since the last rebuild.
    for (const auto& d : FItems)
        for (const auto& m : d->Modules)
            if (TqorElement* e = m->Elements.GetElementById(pId))
                return e;
    return nullptr;
}

TqorModule* TqorDataloggers::GetModuleBySN(const QString& aSn) const
{
    for (const auto& d : FItems)
        for (const auto& m : d->Modules)
            if (m->FieldStr(QStringLiteral("serial_number")) == aSn)
                return m.get();
    return nullptr;
}

TqorModule* TqorDataloggers::GetModuleByAddres(const QString& aAddress) const
{
    for (const auto& d : FItems)
        for (const auto& m : d->Modules)
            if (m->FieldStr(QStringLiteral("address")) == aAddress)
                return m.get();
    return nullptr;
}

void TqorDataloggers::FillUpModel()
{
    for (const auto& d : FItems)
        d->FillUpModel();
}

TqorAvailableDatalogger* TqorAvailableDataloggers::GetDataloggerBySN(const QString& aSn) const
{
    // The serial number is cut to the name's length, but to no less than 5 characters, and must
    // then equal the name. The name ABC12 fits ABC1299, while the short name ABC fits only the
    // serial ABC. The first match in the list wins.
    for (const auto& a : FItems)
        if (a->ModuleName == aSn.left(std::max<qsizetype>(a->ModuleName.size(), 5)))
            return a.get();
    return nullptr;
}
