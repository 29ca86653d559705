// Locations: loading their objects, new objects, state and visibility.
#include "core/model/u_qor_location.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_internal.h"
#include "core/util/u_general_utils.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>

using namespace qor_model;

namespace {

// Settings text that CreateObject gives a new object: tile at 0,0 and 145 by 145 in size.
// CreateObject decodes these bytes as UTF-8 although the header names windows-1250; that makes no
// difference while the text is plain ASCII.
constexpr const char* kNewObjectXml =
    "<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml>  <object>    <position>      <x value=\"0\"></x>      "
    "<y value=\"0\"></y>      <width value=\"145\"></width>      <height value=\"145\"></height>    </position>  "
    "</object></xml>";

}  // namespace

// Reads the location's own row first, then builds one TqorObject for each active link whose Object
// row exists, and parses the location's own settings last.
TqorLocation::TqorLocation(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("Location"), FRecordKey);
    // At this point Objects() is empty and FxmlFields is null, so this call reads only the row;
    // the settings follow at the end of the constructor.
    LoadData();

    QElapsedTimer timer;
    timer.start();
    {
        // Held while rows is in use, because it contains row numbers into the cached link table.
        TqorLockE lock(FDBMain);
        TqorDataSet* links = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("LocationObject")) : nullptr;
        TqorDataSet* objects = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("Object")) : nullptr;
        std::vector<int> rows = ChildIndex().Rows(links, QStringLiteral("location_id"), ci.customer_id, Id());
        if (!rows.empty() && objects && objects->Active()) {
            const int oidCol = links->FieldIndex(QStringLiteral("object_id"));
            const int activeCol = links->FieldIndex(QStringLiteral("active"));
            std::vector<int> ids;
            for (int r : rows)
                if (links->RowValue(r, activeCol).toInt() == 1)
                    ids.push_back(links->RowValue(r, oidCol).toInt());
            // std::unique drops only adjacent duplicates, so the sort must come first: links to 7,
            // 3, 7 become 3, 7. It also makes the objects load in ascending object_id.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            // Only links whose Object row exists.
            const int objIdCol = objects->FieldIndex(QStringLiteral("object_id"));
            const int objCustCol = objects->FieldIndex(QStringLiteral("customer_id"));
            // Collected in one pass, so that each linked id needs a set lookup and not another
            // scan of the table. The customer is compared too, because an object_id identifies a
            // row only together with its customer_id.
            QSet<int> present;
            for (int r = 0, n = objects->RecordCount(); r < n; ++r) {
                const int row = objects->VisibleRowIndex(r);
                if (objects->RowValue(row, objCustCol).toInt() == ci.customer_id)
                    present.insert(objects->RowValue(row, objIdCol).toInt());
            }
            for (int id : ids) {
                if (!present.contains(id))
                    continue;
                TqorObject* o = Objects().Add(std::make_unique<TqorObject>(
                    ci, FDBMain, RRecordKey{QStringLiteral("customer_id;object_id"), {ci.customer_id, id}}, crmDefault));
                o->SetLocation(this);
            }
        }
    }
    Log(QStringLiteral("Location of customer:%1 created in: %2 [ms]").arg(ci.customer_id).arg(timer.elapsed()),
        ltState);

    // Must precede LoadXmlFields; from here on LoadData refreshes the settings too.
    CreateXmlFields(5);
    LoadXmlFields();
}

TqorLocation::~TqorLocation() = default;

// Refreshes the row, the settings and the objects already in the list. Links are not read again,
// so an object linked or unlinked since construction does not appear or vanish here.
void TqorLocation::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    if (FxmlFields)
        LoadXmlFields();
    for (const auto& o : Objects())
        o->LoadData();
}

// Builds the object in memory only, with -1 as its object_id. The caller owns it, and it joins
// Objects() only through AddObject, which replaces the -1 by a real id.
std::unique_ptr<TqorObject> TqorLocation::CreateObject()
{
    auto o = std::make_unique<TqorObject>(ci, FDBMain,
                                          RRecordKey{QStringLiteral("customer_id;object_id"), {ci.customer_id, -1}},
                                          crmCreate);
    TqorRecord* r = o->qorRecord.get();
    r->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    r->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Nový objekt"));
    r->FieldByName(QStringLiteral("active"))->SetAsInteger(1);
    // Save intervals: 15 min on, 1 h off, 5 min in alarm, kept in seconds.
    for (const auto& [name, seconds] : {std::pair{"SAVE_INTERVAL_ON", 900}, std::pair{"SAVE_INTERVAL_OFF", 3600},
                                        std::pair{"SAVE_INTERVAL_AC", 300}})
        if (TqorField* f = r->GetFieldByName(QString::fromLatin1(name)))
            f->SetAsInteger(seconds);
    // Has to be set before the LoadData call below, which reads this text.
    r->FieldByName(QStringLiteral("xmlcfg"))->SetAsString(QString::fromUtf8(kNewObjectXml));
    // Parses the settings and takes the tile position from them.
    o->LoadData();
    o->SetLocation(this);
    // Lets the unsaved record name its location while no LocationObject row exists. A field
    // already present keeps its value.
    if (!r->GetFieldByName(QStringLiteral("location_id"))) {
        auto f = std::make_unique<TqorField>();
        f->Name = QStringLiteral("location_id");
        f->DataType = ftInteger;
        f->Size = 5;
        r->FieldList().Add(std::move(f))->SetAsInteger(LocationId());
    }
    return o;
}

int TqorLocation::AddObject(std::unique_ptr<TqorObject> AObject, TqorObject** aStored)
{
    // Cleared first, so the caller finds null after an early return or a failed write.
    if (aStored)
        *aStored = nullptr;
    if (!AObject)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        // The Object row, its settings and its link row are one transaction:
        // an object is never stored without its location.
        TqorServerTransaction tr(FDBMain, ci);
        // An id from 1 up is kept. The -1 from CreateObject is replaced by the customer's highest
        // id plus one: 1, 2, 7 give 8, and a customer without objects gets 1.
        int id = AObject->Id();
        if (id < 1) {
            QSqlQuery q(tr.Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("SELECT COALESCE(MAX(object_id) + 1, 1) AS oid FROM Object WHERE "
                                                  "customer_id = :customer_id"),
                                   {{QStringLiteral("customer_id"), ci.customer_id}});
            id = q.next() ? q.value(0).toInt() : 1;
        }
        {
            QSqlQuery ins(tr.Db());
            TqorDataSet::ExecQuery(ins,
                                   QStringLiteral("INSERT INTO Object (customer_id, object_id, name, xmlcfg) VALUES "
                                                  "(:customer_id, :object_id, :name, :xmlcfg)"),
                                   {{QStringLiteral("customer_id"), ci.customer_id},
                                    {QStringLiteral("object_id"), id},
                                    {QStringLiteral("name"), AObject->FieldStr(QStringLiteral("name"))},
                                    {QStringLiteral("xmlcfg"), AObject->FieldStr(QStringLiteral("xmlcfg"))}});
        }
        // The row inserted above has only four columns. The key must carry the new id before
        // SaveToServer writes the remaining fields to that row.
        AObject->SetNewId(QStringLiteral("object_id"), id);
        // The extra location_id field has no column in Object and is not written.
        AObject->SaveToServer();
        {
            QSqlQuery link(tr.Db());
            TqorDataSet::ExecQuery(link,
                                   QStringLiteral("INSERT INTO LocationObject (customer_id, location_id, object_id, "
                                                  "active, object_sn) VALUES (:customer_id, :location_id, :object_id, "
                                                  "1, :object_sn)"),
                                   {{QStringLiteral("customer_id"), ci.customer_id},
                                    {QStringLiteral("location_id"), LocationId()},
                                    {QStringLiteral("object_id"), id},
                                    {QStringLiteral("object_sn"), AObject->FieldStr(QStringLiteral("object_sn"))}});
        }
        // The list and the customer learn of the object only after the commit, so an exception in
        // the writes above leaves both unchanged.
        tr.Commit();
        TqorObject* o = Objects().Add(std::move(AObject));
        o->SetLocation(this);
        if (aStored)
            *aStored = o;
        if (IqorModelCustomer* c = ModelCustomer(ci))
            c->ObjectAdded(o);
        return 0;
    } catch (const std::exception& e) {
        Log(QStringLiteral("AddObject: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

// Highest on-line state among the objects whose own state is 1, or 0 when there are none. With
// on-line states 1 and 8 in such objects and 12 in an object of state 0, the result is 8.
int TqorLocation::GetState() const
{
    int s = 0;
    for (const auto& o : const_cast<TqorLocation*>(this)->Objects())
        if (o->GetQORState() == 1)
            s = std::max(s, o->GetOnLineState());
    return s;
}

// The bytes run blue, green, red: 0x00FFFF is yellow, 0x0000FF red and 0x4080FF orange. A location
// without counted objects has state 0 and is therefore orange, not green.
quint32 TqorLocation::GUIGetColorStatus() const
{
    const int s = GetState();
    if (s == 1)
        return 0x00B000;
    if (s >= 7 && s <= 9)
        return 0x00FFFF;
    if (s >= 10 && s <= 13)
        return 0x0000FF;
    // 0, 2 to 6, 14 to 16 and anything above.
    return 0x4080FF;
}

// True when this location's id is in the named list of the workstation's Client row. Without a
// customer, or when reading the setting raises, the answer is false, so IsVisible and IsVelin then
// both return true.
bool TqorLocation::InClientList(const char* setting) const
{
    IqorModelCustomer* c = ModelCustomer(ci);
    if (!c)
        return false;
    try {
        return IsIdInList(QString::number(LocationId()), c->ClientSetting(QString::fromLatin1(setting)));
    } catch (const std::exception&) {
        return false;
    }
}

bool TqorLocation::IsVisible() const { return !InClientList("loc_non_visible"); }

bool TqorLocation::IsVelin() const { return !InClientList("loc_non_velin"); }
