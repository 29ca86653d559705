// The customer: load order, lookups, worst state, new locations and
// loggers, and the cached reverse geocoding of GPS positions.
#include "core/model/u_qor_customer.h"

#include "core/base/u_logging.h"
#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_internal.h"
#include "core/util/u_general_utils.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>

#include <pugixml.hpp>

#include <algorithm>

using namespace qor_model;

namespace {

// The one service setting shared by the setter, the getter and the address lookup. It is built on
// first use, so it does not depend on the start-up order of other static objects.
TqorGeocodingService& Service()
{
    static TqorGeocodingService s;
    return s;
}

// Decimal text in general format with up to 15 significant digits and "."
// whatever the locale.
QString GeneralNumber(double v) { return QString::number(v, 'g', 15); }

// An answer worth keeping: an XML document of the service that carries a
// place (not its error element, not an HTML page of a proxy).
bool IsRealAddress(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    // An error element anywhere in the document rejects the answer, even if a place element is
    // there too.
    if (doc.find_node([](const pugi::xml_node& n) { return std::string_view(n.name()) == "error"; }))
        return false;
    return bool(doc.find_node([](const pugi::xml_node& n) {
        const std::string_view name(n.name());
        return name == "result" || name == "addressparts";
    }));
}

}  // namespace

void SetGeocodingService(const TqorGeocodingService& service) { Service() = service; }

const TqorGeocodingService& GeocodingService() { return Service(); }

QString GeocodingUrl(double dLat, double dLon)
{
    // Trailing slashes come off, so a base address with or without them gives the same result. The
    // arg() call binds to the query literal alone, which means a percent sign in the base or path
    // is not taken for a placeholder.
    QString base = Service().BaseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + Service().Path + QStringLiteral("?format=xml&lat=%1&lon=%2&zoom=12&addressdetails=0")
                                       .arg(GeneralNumber(dLat), GeneralNumber(dLon));
}

// Hands two functions to layers that know TqorCustomer just as a pointer: one converts it to its
// model interface, the other reads the user id. The conversion needs the full class, which is
// known here. Without a customer the user id is an invalid variant.
void InstallCustomerModelHooks()
{
    SetModelCustomerResolver([](TqorCustomer* c) -> IqorModelCustomer* { return c; });
    SetRecordUserIdSource([](const TqorCustomer* c) -> QVariant { return c ? c->UserID() : QVariant(); });
}

// ---------------------------------------------------------------------------
TqorCustomer::TqorCustomer(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, TdmPrint* aDMPrint,
                           const RRecordKey& pRecordKey)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey), FDmPrint(aDMPrint)
{
    // ci has to be complete before LoadAll, which passes it to every template, workstation, logger
    // and location it creates.
    ci.RemoteServerAvailable = true;
    ci.customer = this;
    LoadAll();
}

TqorCustomer::~TqorCustomer()
{
    // Locations and loggers first: nothing may point into them afterwards.
    Objects.Clear();
    Modules.Clear();
    // Assigning an empty list frees the members here, in this chosen order, instead of leaving it
    // to the order in which the class declares its fields. Objects and Modules hold plain pointers
    // into these lists, which is why they were emptied before.
    Locations = TqorLocations();
    Dataloggers = TqorDataloggers();
    Client.reset();  // checks this workstation out
    XmlTemplates = TqorXmlTemplates();
    Clients = TqorClients();
    AvailableDataloggers.reset();
}

// Reads the identifiers of this customer's rows from the mirrored table, without a query to the
// server. A missing connection, table or column gives an empty list, so the caller simply creates
// no children.
std::vector<int> TqorCustomer::ChildIds(const QString& table, const QString& idField, bool sorted)
{
    std::vector<int> ids;
    TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, table) : nullptr;
    if (!eds || !eds->Active())
        return ids;
    const int cc = eds->FieldIndex(QStringLiteral("customer_id"));
    const int ic = eds->FieldIndex(idField);
    if (cc < 0 || ic < 0)
        return ids;
    // r counts the visible rows, while RowValue takes the row's own index; VisibleRowIndex
    // translates between them.
    for (int r = 0, n = eds->RecordCount(); r < n; ++r) {
        const int row = eds->VisibleRowIndex(r);
        if (eds->RowValue(row, cc).toInt() == ci.customer_id)
            ids.push_back(eds->RowValue(row, ic).toInt());
    }
    // Without sorting, the identifiers keep the order of the table, which then becomes the order
    // of the list built from them.
    if (sorted)
        std::stable_sort(ids.begin(), ids.end());
    return ids;
}

// Builds the whole model in an order that matters: loggers exist before locations, so object
// elements can be matched with hardware elements; the object index is made after the locations;
// and the links and use counts come after both. A step moved forward would work on lists that are
// still empty.
void TqorCustomer::LoadAll()
{
    QElapsedTimer timer;
    timer.start();
    // Held for the entire load. LoadData and the TqorClient constructor take the same kind of lock
    // again inside it, so it has to be one that a thread can take repeatedly.
    TqorLockE lock(FDBMain);

    // 1. The customer's own row and settings.
    qorRecord = MakeRecord(QStringLiteral("Customer"), FRecordKey);
    CreateXmlFields(8);
    // When called from the constructor, the child lists are still empty, so this reads just the
    // customer's row and settings.
    LoadData();

    // 2. Every template of the database, whatever its kind.
    if (TqorDataSet* t = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("XmlTemplate")) : nullptr; t && t->Active()) {
        // A missing key column gives -1, and the loop below then does not run.
        const int kc = t->FieldIndex(QStringLiteral("key"));
        QStringList keys;
        for (int r = 0, n = t->RecordCount(); kc >= 0 && r < n; ++r)
            keys << t->RowValue(t->VisibleRowIndex(r), kc).toString();
        // The keys were collected in full first, so creating a template cannot disturb the walk
        // over the table.
        for (const QString& k : keys)
            XmlTemplates.Add(std::make_unique<TqorXmlTemplate>(ci, FDBMain, RRecordKey{QStringLiteral("key"), {k}}));
    }

    // 3. This workstation, checked in.
    Client = std::make_unique<TqorClient>(
        ci, FDBMain, RRecordKey{QStringLiteral("customer_id;client_id"), {ci.customer_id, ci.client_id}}, true);

    // 4. Loggers with their modules and elements.
    for (int id : ChildIds(QStringLiteral("Datalogger"), QStringLiteral("datalogger_id")))
        Dataloggers.Add(std::make_unique<TqorDatalogger>(
            ci, FDBMain, RRecordKey{QStringLiteral("customer_id;datalogger_id"), {ci.customer_id, id}}, crmDefault));

    // 5. Every workstation of the customer, by client_id.
    for (int id : ChildIds(QStringLiteral("Client"), QStringLiteral("client_id"), true))
        Clients.Add(std::make_unique<TqorClient>(
            ci, FDBMain, RRecordKey{QStringLiteral("customer_id;client_id"), {ci.customer_id, id}}, false));

    // 6. Locations with their objects and object elements.
    {
        // Serves GetElementById while the locations are built, replacing a search through the
        // loggers with one hash lookup. The plain pointers hold because the logger lists do not
        // change during this step.
        FElementsById = std::make_unique<QHash<int, TqorElement*>>();
        for (const auto& d : Dataloggers)
            for (const auto& m : d->Modules)
                for (const auto& e : m->Elements)
                    if (!FElementsById->contains(e->Id()))  // the first, as the search finds
                        FElementsById->insert(e->Id(), e.get());
        // Drops the index at the end of the block, also when creating a location throws. If it
        // stayed, GetElementById would keep answering from it and miss loggers added later.
        const auto done = qScopeGuard([this] { FElementsById.reset(); });
        for (int id : ChildIds(QStringLiteral("Location"), QStringLiteral("location_id")))
            Locations.Add(std::make_unique<TqorLocation>(
                ci, FDBMain, RRecordKey{QStringLiteral("customer_id;location_id"), {ci.customer_id, id}}));
    }

    // 7.
    LoadData();

    // 8. Objects of each location in location order.
    Objects.Clear();
    for (const auto& l : Locations)
        for (const auto& o : l->Objects())
            Objects.Add(o.get());

    // 9. Object side to hardware side.
    for (const auto& d : Dataloggers)
        d->FillUpModel();

    // 10.
    RecalcUsedCount();

    // 11.
    const TqorXMLField* v = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("version")) : nullptr;
    // A missing version field, or a text that is not a whole number, gives 0; " 12 " gives 12.
    ci.dbversion = v ? v->AsString().trimmed().toInt() : 0;

    Log(QStringLiteral("Customer:%1 created in: %2 [ms]").arg(ci.customer_id).arg(timer.elapsed()));
}

// Reads the customer's row and settings again, then lets the existing loggers, locations and
// workstations reload themselves. It adds no members to these three lists, so a row that appeared
// in their tables after LoadAll gets no object here.
void TqorCustomer::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    if (FxmlFields)
        LoadXmlFields();
    for (const auto& d : Dataloggers)
        d->LoadData();
    for (const auto& l : Locations)
        l->LoadData();
    // This list can hold a second object for the workstation that Client represents. It was
    // created without start-up, so freeing it does not check the workstation out.
    for (const auto& c : Clients)
        c->LoadData();
}

// ---------------------------------------------------------------------------
TqorLocation* TqorCustomer::GetLocationById(int pId) const
{
    // Compares the column of the row, not the record key. FieldInt gives 0 for a missing or null
    // column, so a search for 0 can find a row that has no identifier yet.
    for (const auto& l : Locations)
        if (l->FieldInt(QStringLiteral("location_id")) == pId)
            return l.get();
    return nullptr;
}

TqorObject* TqorCustomer::GetObjectById(int pId) const
{
    for (TqorObject* o : Objects)
        if (o->FieldInt(QStringLiteral("object_id")) == pId)
            return o;
    return nullptr;
}

// The comparison is exact, including case. An empty pSN finds the first object that has no serial
// number.
TqorObject* TqorCustomer::GetObjectBySn(const QString& pSN) const
{
    for (TqorObject* o : Objects)
        if (o->FieldStr(QStringLiteral("object_sn")) == pSN)
            return o;
    return nullptr;
}

// A number is the customer id and a counter, each padded to three digits: for customer 7 with
// 007001 and 007002 in use, the result is 007003. Padding does not shorten, so customer 1234
// starts at 1234001. The counter runs from 1 to 499.
QString TqorCustomer::GetFreeObjectSN() const
{
    QSet<QString> used;
    for (TqorObject* o : Objects)
        used.insert(o->FieldStr(QStringLiteral("object_sn")));
    const QString prefix = QString::number(ci.customer_id).rightJustified(3, u'0');
    QString text;
    for (int n = 1; n < 500; ++n) {
        text = prefix + QString::number(n).rightJustified(3, u'0');
        if (!used.contains(text))
            return text;
    }
    return text;
}

// While LoadAll creates the locations, the temporary index answers; at other times the loggers are
// searched. The index keeps the first element of an identifier, so both ways agree when an
// identifier occurs twice.
TqorElement* TqorCustomer::GetElementById(int pId)
{
    if (FElementsById)
        return FElementsById->value(pId, nullptr);
    return Dataloggers.GetElementById(pId);
}

TqorDatalogger* TqorCustomer::GetDataloggerBySN(const QString& pSN) const
{
    for (const auto& d : Dataloggers)
        if (d->FieldStr(QStringLiteral("datalogger_sn")) == pSN)
            return d.get();
    return nullptr;
}

TqorDatalogger* TqorCustomer::GetDataloggerById(int pId) const
{
    for (const auto& d : Dataloggers)
        if (d->FieldInt(QStringLiteral("datalogger_id")) == pId)
            return d.get();
    return nullptr;
}

// Asks the loggers in list order and stops at the first that knows the module; null when none
// does.
TqorModule* TqorCustomer::GetModuleById(int pId)
{
    for (const auto& d : Dataloggers)
        if (TqorModule* m = d->GetModuleById(pId))
            return m;
    return nullptr;
}

TqorModule* TqorCustomer::GetModuleBySN(const QString& pSN) const
{
    for (const auto& d : Dataloggers)
        if (TqorModule* m = d->GetModuleBySN(pSN))
            return m;
    return nullptr;
}

// The worst state is the highest number among the locations this workstation does not hide. With
// states 1 and 8 visible and 12 hidden, the result is 8. No visible location gives 0.
int TqorCustomer::GetState() const
{
    const QString hidden = ClientSetting(QStringLiteral("loc_non_visible"));
    int s = 0;
    for (const auto& l : Locations)
        if (!IsIdInList(QString::number(l->LocationId()), hidden))
            s = std::max(s, l->GetState());
    return s;
}

quint32 TqorCustomer::ColorOfState(int aState)
{
    if (aState == 1)
        return 0x008000;
    // The ranges have to agree with GetState, where a higher number counts as worse.
    if (aState >= 7 && aState <= 9)
        return 0x00FFFF;
    if (aState >= 10 && aState <= 13)
        return 0x0000FF;
    // 0, 2 to 6, 14 to 16, and any unknown state: not a known good state.
    return 0x4080FF;
}

// A customer without visible locations has state 0 and so gets the fallback colour, not the one of
// state 1.
quint32 TqorCustomer::GUIGetColorStatus() const { return ColorOfState(GetState()); }

// ---------------------------------------------------------------------------
std::unique_ptr<TqorLocation> TqorCustomer::CreateLocation()
{
    // The key holds -1 because the row has no identifier yet. The new object is neither in the
    // database nor in Locations until AddLocation takes it.
    auto l = std::make_unique<TqorLocation>(
        ci, FDBMain, RRecordKey{QStringLiteral("customer_id;location_id"), {ci.customer_id, -1}});
    TqorRecord* r = l->qorRecord.get();
    // These columns are used without a null check, so the Location table must have them. The ones
    // set through GetFieldByName further down may be missing.
    r->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    r->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Nová lokalita"));
    r->FieldByName(QStringLiteral("active"))->SetAsInteger(1);
    r->FieldByName(QStringLiteral("state"))->SetAsInteger(1);
    r->FieldByName(QStringLiteral("xmlcfg"))->SetAsString(QStringLiteral("<xml></xml>"));
    for (const char* f : {"time_id_created", "time_id_changed", "user_id_changed", "time_id_state_changed"})
        if (TqorField* field = r->GetFieldByName(QString::fromLatin1(f)))
            field->SetAsInteger(0);
    // A time stamp column takes no number: it stays empty until the save.
    if (TqorField* ts = r->GetFieldByName(QStringLiteral("timestamp_changed")))
        ts->Clear();
    return l;
}

// Stores a new location and takes it into the list: insert for the identifier, full save, commit,
// then the list. The object belongs to this method from the call on, so on failure it is freed and
// the caller has nothing left to retry with.
int TqorCustomer::AddLocation(std::unique_ptr<TqorLocation> aLocation, TqorLocation** aStored)
{
    // Cleared first, so the caller does not keep an old pointer when a later step fails.
    if (aStored)
        *aStored = nullptr;
    if (!aLocation)
        return -1;
    // Declared before the transaction, so it is released after the transaction object is gone,
    // whether the block ends normally or by an exception.
    TqorLockRE lock(FDBMain);
    try {
        TqorServerTransaction tr(FDBMain, ci);
        QSqlQuery q(tr.Db());
        const int given = aLocation->FieldInt(QStringLiteral("location_id"));
        // The insert carries these few columns to obtain the row and its identifier; SaveToServer
        // then writes the record in the same block.
        const TqorParams p{{QStringLiteral("customer_id"), aLocation->FieldInt(QStringLiteral("customer_id"))},
                           {QStringLiteral("name"), aLocation->FieldStr(QStringLiteral("name"))},
                           {QStringLiteral("xmlcfg"), aLocation->FieldStr(QStringLiteral("xmlcfg"))}};
        const int id = InsertReturningId(q, QStringLiteral("Location"), QStringLiteral("location_id"), given, p,
                                         QStringLiteral("Lokalita nebyla uložena"));
        // Must come before the save, since the object's key still holds the identifier from before
        // the insert, -1 for one made by CreateLocation.
        aLocation->SetNewId(QStringLiteral("location_id"), id);
        aLocation->SaveToServer();
        tr.Commit();
        // Done after the commit, so a location whose save failed does not show up in the model.
        TqorLocation* l = Locations.Add(std::move(aLocation));
        if (aStored)
            *aStored = l;
        return 0;
    } catch (const std::exception& e) {
        Log(QStringLiteral("AddLocation: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

// Works like CreateLocation: a detached object with the identifier -1 and a few starting values.
// It joins the model through AddDataLogger.
std::unique_ptr<TqorDatalogger> TqorCustomer::CreateDatalogger()
{
    auto d = std::make_unique<TqorDatalogger>(
        ci, FDBMain, RRecordKey{QStringLiteral("customer_id;datalogger_id"), {ci.customer_id, -1}}, crmDefault);
    TqorRecord* r = d->qorRecord.get();
    r->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    r->FieldByName(QStringLiteral("serial_number"))->SetAsString(QStringLiteral("00000000"));
    r->FieldByName(QStringLiteral("port"))->SetAsInteger(10004);
    return d;
}

// Follows the steps of AddLocation, with the same ownership rule: a logger that could not be
// stored is freed. The result is 0 or -1, and aStored gets the stored object.
int TqorCustomer::AddDataLogger(std::unique_ptr<TqorDatalogger> aDataLogger, TqorDatalogger** aStored, bool aNextId)
{
    if (aStored)
        *aStored = nullptr;
    if (!aDataLogger)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        TqorServerTransaction tr(FDBMain, ci);
        QSqlQuery q(tr.Db());
        // With aNextId the number is taken through the transaction's own query, so choosing it and
        // inserting the row happen in the same transaction. Otherwise the identifier already in
        // the record is used.
        const int given = aNextId ? NextIdInTransaction(q, QStringLiteral("Datalogger"),
                                                        QStringLiteral("datalogger_id"), ci.customer_id)
                                  : aDataLogger->FieldInt(QStringLiteral("datalogger_id"));
        const int id = InsertReturningId(
            q, QStringLiteral("Datalogger"), QStringLiteral("datalogger_id"), given,
            {{QStringLiteral("customer_id"), aDataLogger->FieldInt(QStringLiteral("customer_id"))}},
            QStringLiteral("Datalogger nebyl uložen"));
        aDataLogger->SetNewId(QStringLiteral("datalogger_id"), id);
        aDataLogger->SaveToServer();
        tr.Commit();
        // The Modules index and the use counts are not refreshed here; RecalcUsedCount does that.
        TqorDatalogger* d = Dataloggers.Add(std::move(aDataLogger));
        if (aStored)
            *aStored = d;
        return 0;
    } catch (const std::exception& e) {
        Log(QStringLiteral("AddDataLogger: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

// Rebuilds the flat list of modules from the loggers, then sets on every element how many object
// elements use it and which object is the first. It reads Objects, so that index has to be current
// before the call.
void TqorCustomer::RecalcUsedCount()
{
    Modules.Clear();
    for (const auto& d : Dataloggers)
        for (const auto& m : d->Modules)
            Modules.Add(m.get());

    // Uses per element_id in one pass over the objects (the same result as
    // asking every object for every element).
    struct Use {
        int Count = 0;
        // First in the order of Objects, which is also the order of the locations.
        TqorObject* First = nullptr;
    };
    QHash<int, Use> uses;
    for (TqorObject* o : Objects)
        for (const auto& oe : o->ObjectElements)
            if (const TqorElement* e = oe->Element()) {
                // A new entry starts with a count of 0 and no object. An element used twice by
                // object A and once by object B ends with a count of 3 and A as first.
                Use& u = uses[e->Id()];
                ++u.Count;
                if (!u.First)
                    u.First = o;
            }
    for (TqorModule* m : Modules)
        for (const auto& e : m->Elements) {
            // An element nobody uses is not in the hash, and value() then returns an empty Use.
            // This resets a count left over from an earlier run to 0 and its object to null.
            const Use u = uses.value(e->Id());
            e->SetUsedCount(u.Count);
            e->SetFirstUsingObject(u.First);
        }
}

// Builds the list once and keeps it until aRecreate asks for a new one. Recreating frees the old
// list with its items, so pointers taken from it must not be used afterwards.
void TqorCustomer::PrepareAvailableDataloggers(bool aRecreate)
{
    if (AvailableDataloggers && !aRecreate)
        return;
    AvailableDataloggers = std::make_unique<TqorAvailableDataloggers>();
    TqorLockE lock(FDBMain);
    TqorDataSet* t = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("XmlTemplate")) : nullptr;
    // The empty list stays in place, so a later call without aRecreate does not try the table
    // again.
    if (!t || !t->Active())
        return;
    auto col = [t](const char* name) { return t->FieldIndex(QString::fromLatin1(name)); };
    const int typ = col("typ"), tn = col("type_name"), key = col("key"), xml = col("xml"), master = col("master"),
              slave = col("slave");
    // A column the table lacks has index -1 and reads as an empty text. Without the "typ" column
    // no row passes the test below and the list stays empty.
    auto text = [t](int row, int c) { return c >= 0 ? t->RowValue(row, c).toString() : QString(); };
    for (int r = 0, n = t->RecordCount(); r < n; ++r) {
        const int row = t->VisibleRowIndex(r);
        if (text(row, typ) != QLatin1String("D"))
            continue;
        auto a = std::make_unique<TqorAvailableDatalogger>();
        a->ModuleName = text(row, tn);
        a->ModuleKey = text(row, key);
        a->Xml = text(row, xml);
        a->Master = text(row, master);
        a->Slave = text(row, slave);
        a->Typ = text(row, typ);
        a->Customer = this;
        AvailableDataloggers->Add(std::move(a));
    }
}

// ---------------------------------------------------------------------------
QString TqorCustomer::GetAddress(double dLat, double dLon)
{
    // Asks the cache first, then the service, and stores a good answer. found tells whether a row
    // for the position exists even when its content was refused, and so decides between update and
    // insert at the end.
    QString answer;
    bool found = false;
    if (CachedAddress(dLat, dLon, answer, found))
        return answer;
    answer = FetchAddress(dLat, dLon);
    // An empty text means the request failed. The error text goes to the caller but not into the
    // cache, so the next call asks the service again.
    if (answer.isEmpty())
        return QString::fromLatin1(kGeocodingError);
    StoreAddress(dLat, dLon, answer, found);
    return answer;
}

bool TqorCustomer::CachedAddress(double dLat, double dLon, QString& answer, bool& rowExists)
{
    // The coordinates are matched for equality, without any tolerance: a position that differs in
    // its last digit is a miss and gets a row of its own.
    const TqorParams key{{QStringLiteral("lat"), dLat}, {QStringLiteral("lon"), dLon}};
    rowExists = false;
    QSqlQuery q(ServerDb(FDBMain, ci));
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT xmlcfg FROM QorGpsCache WHERE latitude = :lat AND longitude = :lon"),
                           key);
    if (!q.next())
        return false;
    // Set before the content is judged. For a row holding the error text the method returns false
    // with rowExists true, and StoreAddress then overwrites that row.
    rowExists = true;
    answer = q.value(0).toString();
    // Older installations kept failed answers; those are asked again.
    return answer != QLatin1String(kGeocodingError);
}

QString TqorCustomer::FetchAddress(double dLat, double dLon)
{
    const QString url = GeocodingUrl(dLat, dLon);
    QStringList lines;
    bool done = false;
    // A copy, so replacing the service during a request does not take away the function in use.
    const auto get = Service().HttpGet;
    try {
        // Without a request function done stays false, which is handled like a failed request. An
        // exception from the function ends the same way.
        done = get && get(url, lines);
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("GetAddress: %1").arg(QString::fromUtf8(e.what())), ltError);
        done = false;
    }
    const QString answer = lines.join(u'\n');
    // A completed request is not enough: an error document or a page without a place is refused
    // here, before it could reach the cache.
    if (!done || !IsRealAddress(answer)) {
        AppLog(
            QStringLiteral("GetAddress %1 %2: služba nevrátila adresu").arg(GeneralNumber(dLat), GeneralNumber(dLon)),
            ltError);
        return QString();
    }
    return answer;
}

void TqorCustomer::StoreAddress(double dLat, double dLon, const QString& answer, bool rowExists)
{
    // Storing is optional for the caller: a failure is logged, and GetAddress still returns the
    // address it fetched.
    try {
        TqorLockRE lock(FDBMain);
        TqorParams p{{QStringLiteral("lat"), dLat}, {QStringLiteral("lon"), dLon}};
        p.Add(QStringLiteral("xml"), answer);
        if (rowExists)
            ExecServer(FDBMain, ci,
                       QStringLiteral("UPDATE QorGpsCache SET xmlcfg = :xml WHERE latitude = :lat AND longitude = :lon"),
                       p);
        else
            ExecServer(FDBMain, ci,
                       QStringLiteral("INSERT INTO QorGpsCache (latitude, longitude, xmlcfg) VALUES (:lat, :lon, :xml)"),
                       p);
    } catch (const std::exception& e) {
        // Another workstation may have stored the same position meanwhile.
        Log(QStringLiteral("GetAddress: adresu nelze uložit: %1").arg(QString::fromUtf8(e.what())), ltError);
    }
}

// Returns the text of one element of an address document. "---" stands for a document that cannot
// be parsed or lacks the element; an element that is present but empty gives an empty text.
QString TqorCustomer::GetAddressPart(const QString& sXml, const QString& sPart)
{
    QString result = QStringLiteral("---");
    pugi::xml_document doc;
    const QByteArray utf8 = sXml.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return result;
    // The search goes through the whole tree, so the element is found at any depth; the first in
    // document order wins.
    auto first = [&doc](const std::string& name) {
        return doc.find_node([&name](const pugi::xml_node& n) { return n.type() == pugi::node_element && name == n.name(); });
    };
    pugi::xml_node node;
    // Tries the narrower area before the wider one. A document with a state and a country but no
    // county gives the state.
    if (sPart == QLatin1String("BEST")) {
        for (const char* n : {"county", "state", "country"})
            if ((node = first(n)))
                break;
    } else {
        node = first(sPart.toStdString());
    }
    if (node)
        result = QString::fromUtf8(node.text().get());
    return result;
}

// ---------------------------------------------------------------------------
bool TqorCustomer::ShowLastValue() const
{
    // "True" and " 1 " switch it on. Anything else, including a missing setting or another number,
    // means off.
    const QString v = ClientSetting(QStringLiteral("ShowLastValue")).trimmed();
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

// An id of 0 or below gives an invalid variant, so users of the installed user id source see no
// value instead of a number that names nobody.
QVariant TqorCustomer::UserID() const { return FUserID > 0 ? QVariant(FUserID) : QVariant(); }

// The identifier is kept in ci, in this object's key, in the record's key and in the row's field,
// and the four have to agree for later loads and saves. Child objects already created are not
// touched.
void TqorCustomer::SetCustomerId(int id)
{
    ci.customer_id = id;
    FRecordKey.KeyValues = {id};
    if (qorRecord) {
        qorRecord->RecordKey().KeyValues = {id};
        if (TqorField* f = qorRecord->GetFieldByName(QStringLiteral("customer_id")))
            f->SetAsInteger(id);
    }
}

// Without a source the count is 1, this customer itself.
int TqorCustomer::CustomersCount() const { return CustomersCountSource ? CustomersCountSource() : 1; }

// Client is null until LoadAll reaches the workstation and again once the destructor has released
// it; settings then read as empty.
QString TqorCustomer::ClientSetting(const QString& name) const { return Client ? Client->Setting(name) : QString(); }

QString TqorCustomer::GetAddressText(double latitude, double longitude)
{
    return GetAddressPart(GetAddress(latitude, longitude), QStringLiteral("result"));
}

// To be called once the object is in the list of its location, since the index is rebuilt from
// there and the argument itself is not inserted.
void TqorCustomer::ObjectAdded(TqorObject* aObject)
{
    if (!aObject)
        return;
    // The index follows location order, so the object goes after the last
    // object of its location (or of the locations before it).
    std::vector<TqorObject*> all;
    for (const auto& l : Locations)
        for (const auto& o : l->Objects())
            all.push_back(o.get());
    Objects.Clear();
    for (TqorObject* o : all)
        Objects.Add(o);
    // Same order as at the end of LoadAll: first the index, then the links from objects to
    // hardware, then the counts, which read the rebuilt index.
    for (const auto& d : Dataloggers)
        d->FillUpModel();
    RecalcUsedCount();
}
