// Elements with their on-line rule, and modules with their elements.
#include "core/db/u_dataset.h"
#include "core/model/u_qor_available_element.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_model_rules.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_model_internal.h"
#include "core/util/qor_utils.h"
#include "core/util/u_string_utils.h"

#include <pugixml.hpp>

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>

using namespace qor_model;

// Loads elements and modules from cached rows and turns the logger's time-stamped on-line rows
// into current and previous values. A module's constructor builds its elements; each then creates
// its records, reads its settings and, where needed, stores a first on-line row. Later LoadData
// calls refresh an element and decide whether its value is new or stale. FillUpModel links the
// module afterwards through the customer, and leaves the pointer null when there is none. Modules
// also list the channels their device offers and store new elements. Hardware readings are kept
// apart, under a mutex of their own.
TqorChangeResponse::~TqorChangeResponse() = default;

namespace {

constexpr qint64 kFiveMinutesMs = 5 * 60 * 1000;

// A settings field's integer, the default when empty; a text that is not an
// integer gives the default and one log line, never an error.
int SettingInt(TqorXmlRecord* x, const char* name, int def, const QString& owner)
{
    // Blanks around the number are ignored: " 3 " gives 3, while "2.5" is logged and gives the
    // default. A missing field or record gives the default without a log line.
    const TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    const QString t = f ? f->AsString().trimmed() : QString();
    if (t.isEmpty())
        return def;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        return v;
    ModelLog(QStringLiteral("%1: nastavení %2 \"%3\" není celé číslo, použito %4")
                 .arg(owner, QString::fromLatin1(name), t)
                 .arg(def),
             ltState);
    return def;
}

// A template's format text with the channel number, through the one
// formatter for database texts; a text it refuses is logged and kept as is.
QString FormatWithInt(const QString& fmt, int n)
{
    const std::optional<QString> out = FormatOneInteger(fmt, n);
    // The refused text goes into the element unformatted, so one bad template does not stop the
    // others.
    if (!out) {
        ModelLog(QStringLiteral("Šablona prvku: formát \"%1\" nelze použít").arg(fmt), ltState);
        return fmt;
    }
    return *out;
}

// Logger time stamps compared by their local date and time: no time zone
// work on every reload.
bool SameStamp(const QDateTime& a, const QDateTime& b)
{
    // Two missing stamps count as equal, so a row still without a logger time is not a new value;
    // missing against present is a change.
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.date() == b.date() && a.time() == b.time());
}

QString PadUserAddress(const QString& s)
{
    // Only two-character addresses change: A1 becomes A01, while A12 stays as it is.
    return s.size() == 2 ? s.left(1) + QLatin1Char('0') + s.mid(1) : s;
}

}  // namespace

// ---------------------------------------------------------------------------
TqorElement::TqorElement(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                         TqorCreateRecordMode aCreateMode)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("Element"), FRecordKey);
    FOnLineIdleMs = ModelNowMs();
    // In any other mode OnLine stays unset, as for elements from CreateElement, and LoadData then
    // handles the element's own row only.
    if (aCreateMode == crmDefault)
        ReinitializeAfterCreate();
}

TqorElement::~TqorElement() = default;

void TqorElement::ReinitializeAfterCreate()
{
    // The on-line row has the same key as the element. The field pointers below save a name search
    // on every reload; they belong to this record and must be fetched again whenever OnLine is
    // replaced.
    OnLine = MakeRecord(QStringLiteral("DataOnLine"), FRecordKey);
    FTimeField = OnLine->GetFieldByName(QStringLiteral("time_datalogger"));
    FValueField = OnLine->GetFieldByName(QStringLiteral("value"));
    FStateField = OnLine->GetFieldByName(QStringLiteral("state"));
    FValueCField = OnLine->GetFieldByName(QStringLiteral("valuec"));
    FStateCField = OnLine->GetFieldByName(QStringLiteral("statec"));
    CreateXmlFields(1);
    LoadData();
    SetAlarmStart(0);
    SetCrashStart(0);
    // The settings count steps of five minutes: 3 gives 3 * 300000 = 900000 ms. The delays are
    // read only here, so a changed setting needs a reinitialisation, not just LoadData.
    SetAlarmDelay(SettingInt(FxmlFields.get(), "alarm_min_delay", 0, OwnerText()) * kFiveMinutesMs);
    SetCrashDelay(SettingInt(FxmlFields.get(), "crash_min_delay", 0, OwnerText()) * kFiveMinutesMs);
    // A stored element without an on-line row gets one. The checks leave out new elements, whose
    // id is not positive, and a table with no known fields.
    if (!OnLine->RecordExist() && Id() > 0 && OnLine->FieldList().Count() > 0) {
        try {
            auto set = [this](const char* name, const QVariant& v) {
                if (TqorField* f = OnLine->GetFieldByName(QString::fromLatin1(name))) {
                    if (v.isValid())
                        f->SetValue(v);
                    else
                        f->Clear();
                }
            };
            set("customer_id", ci.customer_id);
            set("element_id", Id());
            set("state", osNewOnLineRow);
            set("time_id", 1);
            set("time_pc", QVariant());
            set("time_datalogger", QVariant());
            set("value", 0.0);
            // The logger time in this row is null, so the first real stamp differs from it and
            // counts as a new value. A failed save is logged and does not stop the element from
            // loading.
            OnLine->SaveData(ci);
        } catch (const std::exception& e) {
            Log(QStringLiteral("%1: on-line řádek nelze založit: %2").arg(OwnerText(), QString::fromUtf8(e.what())),
                ltError);
        }
    }
    FOnLineIdleMs = ModelNowMs();
}

QString TqorElement::OwnerText() const
{
    return QStringLiteral("Prvek customer_id=%1 element_id=%2").arg(ci.customer_id).arg(Id());
}

void TqorElement::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
        if (OnLine) {
            OnLine->LoadData();
            const QDateTime t = FTimeField && !FTimeField->IsNull() ? FTimeField->AsDateTime() : QDateTime();
            // The stamp alone decides: a changed value under an unchanged time_datalogger is not
            // taken over, while any different stamp, even an older one, is.
            if (!SameStamp(t, FOnLine_Time_datalogger)) {
                // A new value from the logger.
                FOnLinePrevValue = FOnLineValue;
                // The old reading moves to the previous fields before it is overwritten. If it had
                // gone stale, the previous state is osErrRead.
                FOnLInePrevState = FOnLineState;
                FOnLinePrev_Time_datalogger = FOnLine_Time_datalogger;
                FOnLineValue = FValueField && !FValueField->IsNull() ? FValueField->AsFloat() : 0.0;
                FOnLineState = FStateField && !FStateField->IsNull() ? FStateField->AsInteger() : 0;
                if (FValueCField) {
                    FOnLineValueC = !FValueCField->IsNull() ? FValueCField->AsFloat() : 0.0;
                    FOnLineStateC = FStateCField && !FStateCField->IsNull() ? FStateCField->AsInteger() : 0;
                }
                FOnLine_Time_datalogger = t;
                FOnLineIdleMs = ModelNowMs();
                if (!FOnLinePrev_Time_datalogger.isValid()) {
                    // A value that was in the database before this program
                    // started shows as not loaded until a newer one comes.
                    IqorModelCustomer* c = ModelCustomer(ci);
                    // Only the states are overridden; the loaded value is kept. An element whose
                    // customer is not found is treated as not showing last values.
                    if (!(c && c->ShowLastValue())) {
                        FOnLineState = osNotLoaded;
                        FOnLineStateC = osNotLoaded;
                    }
                }
            } else if (ModelNowMs() - FOnLineIdleMs > qint64(OnLineStaleMinutes) * 60 * 1000) {
                // Idle time runs on this program's clock from the last new stamp, so the logger's
                // own clock does not matter. The exemption for addresses starting with 3 works
                // only once FModule is set.
                const bool exempt = TqorModelRules::NeverStale(ci.customer_id)
                                    || (FModule && FModule->FieldStr(QStringLiteral("address")).startsWith(QLatin1Char('3')));
                // Value and time stay as they were; the next new stamp brings a fresh state.
                if (!exempt)
                    FOnLineState = osErrRead;
            }
        }
    }
    // This runs after the database lock is released, and only a true result from LoadXmlFields
    // leads to ReadSettings.
    if (FxmlFields && LoadXmlFields())
        ReadSettings();
}

void TqorElement::ReadSettings()
{
    TqorXmlRecord* x = FxmlFields.get();
    FEType = FieldInt(QStringLiteral("type"));
    FHW_min = XmlValueToNumber(x->GetFieldByName(QStringLiteral("hw_min")));
    FHW_Max = XmlValueToNumber(x->GetFieldByName(QStringLiteral("hw_max")));
    FAlarm_min = XmlValueToNumber(x->GetFieldByName(QStringLiteral("alarm_min")));
    FAlarm_max = XmlValueToNumber(x->GetFieldByName(QStringLiteral("alarm_max")));
    FCrash_min = XmlValueToNumber(x->GetFieldByName(QStringLiteral("crash_min")));
    FCrash_max = XmlValueToNumber(x->GetFieldByName(QStringLiteral("crash_max")));
    FDecimalPlace = SettingInt(x, "decimal_place", 1, OwnerText());
    const TqorXMLField* m = x->GetFieldByName(QStringLiteral("value_multiplicator"));
    bool ok = false;
    const QString mt = m ? m->AsString().trimmed() : QString();
    // The system locale is tried first, then a point in place of the comma, so a "0,1" refused by
    // the first step gives 0.1 in the second. Text that still fails, an empty one and 0 give 0.01,
    // so the multiplier is never 0.
    double mv = QLocale::system().toDouble(mt, &ok);
    if (!ok)
        mv = QString(mt).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || mv == 0.0)
        mv = 0.01;
    Fvalue_multiplicator = mv;
}

void TqorElement::FillUpModel()
{
    IqorModelCustomer* c = ModelCustomer(ci);
    const int modul_id = FieldInt(QStringLiteral("modul_id"));
    // The customer must hold its modules by now. A missing module is logged and leaves FModule
    // null, which code using it has to check.
    FModule = c ? c->GetModuleById(modul_id) : nullptr;
    if (!FModule)
        Log(QStringLiteral("%1: modul %2 neexistuje").arg(OwnerText()).arg(modul_id), ltState);
}

void TqorElement::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                                const QString& MessageLog)
{
    InsertJournal({{QStringLiteral("customer_id"), ci.customer_id},
                   {QStringLiteral("datalogger_id"), FieldInt(QStringLiteral("datalogger_id"))},
                   {QStringLiteral("modul_id"), FieldInt(QStringLiteral("modul_id"))},
                   {QStringLiteral("element_id"), Id()}},
                  JournalType, MessageType, MessageShort, MessageLog);
}

TqorElement* TqorElements::GetElementById(int pId) const
{
    // The key holds the id (kept equal to the row's element_id by
    // SetNewId); reading it spares a search of the row's fields by name,
    // which made loading a large installation quadratic in name look-ups.
    for (const auto& e : FItems)
        if (e->Id() == pId)
            return e.get();
    return nullptr;
}

TqorAvailableElement* TqorAvailableElements::Add(std::unique_ptr<TqorAvailableElement> item)
{
    FOwned.push_back(std::move(item));
    FItems.push_back(FOwned.back().get());
    return FItems.back();
}

// Finds available elements directly by name, or through a show type that lists several names.
// Returns 1 for a direct match, -1 when two or more show types fit, -2 when none fits or the table
// cannot be used, and otherwise the size of aOutElements. That size includes entries held before
// the call, and can be 0 when the listed names are unknown here.
int TqorAvailableElements::GetElementByUserAddress(TqorAvailableElements& aOutElements,
                                                   const QString& aElementIdentification) const
{
    const QString ident = PadUserAddress(aElementIdentification);
    auto byName = [this](const QString& name) -> TqorAvailableElement* {
        for (TqorAvailableElement* a : FItems)
            if (a->ElementName == name)
                return a;
        return nullptr;
    };
    if (TqorAvailableElement* a = byName(ident)) {
        aOutElements.AddRef(a);
        return 1;
    }
    // The show types are the customer's: reached through a module of the list.
    const TqorModule* module = nullptr;
    for (const TqorAvailableElement* a : FItems)
        if (a->Module) {
            module = a->Module;
            break;
        }
    if (!module || !module->DbMain())
        return -2;
    QStringList found;
    {
        TqorLockE lock(module->DbMain());
        TqorDataSet* eds = module->DbMain()->GetEDS(module->ci, QStringLiteral("nShowTypes"));
        if (!eds || !eds->Active())
            return -2;
        const int tc = eds->FieldIndex(QStringLiteral("cz_type_text"));
        const int cc = eds->FieldIndex(QStringLiteral("category_id"));
        const int cu = eds->FieldIndex(QStringLiteral("customer_id"));
        // The customer_id column may be missing, since it only narrows the rows; the other two are
        // required.
        if (tc < 0 || cc < 0)
            return -2;
        // For A01 the head is "A01 - [", so "A01 - [A2, A3]" fits and "A011 - [A2]" does not.
        const QString head = ident + QStringLiteral(" - [");
        const TqorTableData data = eds->Data();
        for (const TqorRow& row : data.Rows) {
            if (row.at(cc).toInt() != 8)
                continue;
            // Rows without a customer apply to everyone; rows of another customer are passed over.
            if (cu >= 0 && !row.at(cu).isNull() && row.at(cu).toInt() != module->ci.customer_id)
                continue;
            const QString text = row.at(tc).toString();
            if (text.startsWith(head))
                found << text;
        }
    }
    if (found.size() >= 2)
        return -1;
    if (found.isEmpty())
        return -2;
    const QString& text = found.first();
    const qsizetype open = text.indexOf(u'[');
    const qsizetype close = text.indexOf(u']', open + 1);
    // In "A01 - [A2, A3]" the brackets are at 6 and 13, so 6 characters from position 7 give "A2,
    // A3", and the loop looks up A02 and A03. Without a closing bracket the rest of the text is
    // taken.
    const QString names = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
    for (const QString& raw : names.split(u',')) {
        if (TqorAvailableElement* a = byName(PadUserAddress(raw.trimmed())))
            aOutElements.AddRef(a);
    }
    return aOutElements.Count();
}

// ---------------------------------------------------------------------------
TqorModule::TqorModule(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("Modul"), FRecordKey);
    LoadData();
    // Each element built below locks the same database again on this thread, so the lock must
    // allow nesting.
    TqorLockE lock(FDBMain);
    TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("Element")) : nullptr;
    std::vector<int> rows = ChildIndex().Rows(eds, QStringLiteral("modul_id"), ci.customer_id, Id());
    if (rows.empty())
        return;
    const int idCol = eds->FieldIndex(QStringLiteral("element_id"));
    const int orderCol = TqorModelRules::ElementsByIndexId(ci.customer_id) ? eds->FieldIndex(QStringLiteral("index_id"))
                                                                           : idCol;
    // Stable, so that elements with equal index_id values keep their row order; an empty value
    // sorts as 0.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return eds->RowValue(a, orderCol).toInt() < eds->RowValue(b, orderCol).toInt();
    });
    for (int row : rows) {
        const int id = eds->RowValue(row, idCol).toInt();
        Elements.Add(std::make_unique<TqorElement>(
            ci, FDBMain, RRecordKey{QStringLiteral("customer_id;element_id"), {ci.customer_id, id}}, crmDefault));
    }
}

TqorModule::~TqorModule() = default;

void TqorModule::LoadData()
{
    // Refreshes the module's row only; the elements are built in the constructor and reloaded
    // through their own LoadData.
    TqorLockE lock(FDBMain);
    qorRecord->LoadData();
}

QString TqorModule::ModulLine() const { return FieldStr(QStringLiteral("address")).left(1); }

TqorElement* TqorModule::GetElementByAddress(const QString& aAddress) const
{
    for (const auto& e : Elements)
        if (e->FieldStr(QStringLiteral("element_address")) == aAddress)
            return e.get();
    return nullptr;
}

// Expands the capability part of the module's xmlcfg into one available element per channel
// number. It adds to aElements without clearing it and returns 0 in all cases, so callers must
// look at the list to learn whether anything was found.
int TqorModule::GetAvailableElements(TqorAvailableElements& aElements)
{
    const QByteArray text = FieldStr(QStringLiteral("xmlcfg")).toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return 0;
    // Looked for directly under the root first, then anywhere in the document.
    pugi::xml_node cap = doc.document_element().child("capability");
    if (!cap)
        cap = doc.find_node([](const pugi::xml_node& n) { return std::strcmp(n.name(), "capability") == 0; });
    if (!cap)
        return 0;
    for (pugi::xml_node child : cap.children()) {
        // The attributes sit on the first child inside a capability entry; an entry that is empty
        // or starts with text is skipped.
        const pugi::xml_node item = child.first_child();
        if (child.type() != pugi::node_element || item.type() != pugi::node_element)
            continue;
        const QString range = QString::fromUtf8(item.attribute("range").value());
        const QString user = QString::fromUtf8(item.attribute("user_name").value());
        const QString idvar = QString::fromUtf8(item.attribute("idvar").value());
        const QString desc = QString::fromUtf8(item.attribute("description").value());
        QByteArray numbers;
        ParseByteRange(range, numbers);
        // The device describes at most 32 channels per entry.
        if (numbers.size() > 32) {
            Log(QStringLiteral("Modul %1: rozsah \"%2\" zkrácen na 32 prvků").arg(Id()).arg(range), ltState);
            numbers.truncate(32);
        }
        for (char c : numbers) {
            // Plain char may be signed: without the cast channel 200 would become -56.
            const int n = static_cast<unsigned char>(c);
            auto a = std::make_unique<TqorAvailableElement>();
            a->ElementAddress = FormatWithInt(idvar, n);
            a->ElementUserAddress = FormatWithInt(user, n);
            a->ElementName = a->ElementUserAddress;
            a->ElementDescription = FormatWithInt(desc, n);
            // Null when no element of this module has the formatted address, that is, when the
            // channel is not set up yet.
            a->UsedElement = GetElementByAddress(a->ElementAddress);
            a->Module = this;
            aElements.Add(std::move(a));
        }
    }
    return 0;
}

int TqorModule::GetAvailableElementsByUserAddres(TqorAvailableElements& aElementsOut, const QString& sUserNames)
{
    // AvailableElements must be filled beforehand. Matches go to the output list, and the result
    // is 0 with or without them.
    if (!AvailableElements)
        return 0;
    for (const QString& raw : sUserNames.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // "A1,,A12" is looked up as A01 and A12. Names are not trimmed, so the list must have no
        // blanks around the commas.
        const QString name = PadUserAddress(raw);
        for (int i = 0; i < AvailableElements->Count(); ++i)
            if (AvailableElements->GetItem(i)->ElementUserAddress == name)
                aElementsOut.AddRef(AvailableElements->GetItem(i));
    }
    return 0;
}

std::unique_ptr<TqorElement> TqorModule::CreateElement()
{
    // A module not yet stored has the id -1, and an element made from it would belong to no module
    // row.
    if (Id() < 0)
        throw EqorError(QStringLiteral("CreateElement nelze volat pokud není modul  (chybí: modul_id)"));
    // The element stays with the caller until AddElement stores it and replaces the -1 in its key.
    auto e = std::make_unique<TqorElement>(
        ci, FDBMain, RRecordKey{QStringLiteral("customer_id;element_id"), {ci.customer_id, -1}}, crmCreate);
    e->SetModule(this);
    e->SetUsedCount(-1);
    e->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    e->qorRecord->FieldByName(QStringLiteral("datalogger_id"))->SetAsInteger(FieldInt(QStringLiteral("datalogger_id")));
    e->qorRecord->FieldByName(QStringLiteral("modul_id"))->SetAsInteger(Id());
    e->qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(3);
    return e;
}

int TqorModule::AddElement(std::unique_ptr<TqorElement> aElement, TqorElement** aStored)
{
    if (aStored)
        *aStored = nullptr;
    if (!aElement)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        // Taken before the transaction opens. A negative result becomes an exception, so the catch
        // below handles it like a failed write.
        const int time = GetNewTimeId();
        if (time < 0)
            throw EqorDatabaseError(QStringLiteral("Nelze získat nový časový identifikátor (TimeData)"));
        int id = aElement->FieldInt(QStringLiteral("element_id"));
        {
            // The largest identifier plus one and the insert in one
            // transaction; the primary key refuses a duplicate.
            TqorServerTransaction tr(FDBMain, ci);
            // A positive id from the caller is kept. Otherwise ids 1, 2 and 7 give 8, and a
            // customer without elements gets 1.
            if (id <= 0) {
                QSqlQuery q(tr.Db());
                TqorDataSet::ExecQuery(
                    q, QStringLiteral("SELECT COALESCE(MAX(element_id) + 1, 1) AS eid FROM Element WHERE customer_id = :c"),
                    {{QStringLiteral("c"), ci.customer_id}});
                id = q.next() ? q.value(0).toInt() : 1;
            }
            QSqlQuery ins(tr.Db());
            TqorDataSet::ExecQuery(
                ins,
                QStringLiteral("INSERT INTO Element (customer_id, element_id, datalogger_id, modul_id, time_id_created, "
                               "xmlcfg) VALUES (:customer_id, :element_id, :datalogger_id, :modul_id, :time, :xmlcfg)"),
                {{QStringLiteral("customer_id"), ci.customer_id},
                 {QStringLiteral("element_id"), id},
                 {QStringLiteral("datalogger_id"), aElement->FieldInt(QStringLiteral("datalogger_id"))},
                 {QStringLiteral("modul_id"), aElement->FieldInt(QStringLiteral("modul_id"))},
                 {QStringLiteral("time"), time},
                 {QStringLiteral("xmlcfg"), aElement->FieldStr(QStringLiteral("xmlcfg"))}});
            // The rest of the row in the same transaction: a failed write
            // leaves no half-stored element behind.
            aElement->SetNewId(QStringLiteral("element_id"), id);
            aElement->SaveToServer();
            tr.Commit();
        }
        // Reached only after the commit. The logger's element index does not hold the new element
        // until its next ReinitializeAfterCreate.
        TqorElement* e = Elements.Add(std::move(aElement));
        if (aStored)
            *aStored = e;
        return 0;
    } catch (const std::exception& ex) {
        // The element was not listed, so it is freed when the call returns.
        Log(QStringLiteral("AddElement: %1").arg(QString::fromUtf8(ex.what())), ltError);
        return -1;
    }
}

int TqorModule::GetNewTimeId(const QDateTime& timeClient)
{
    return NewTimeId(timeClient, FieldInt(QStringLiteral("datalogger_id")));
}

void TqorModule::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                               const QString& MessageLog)
{
    InsertJournal({{QStringLiteral("customer_id"), ci.customer_id},
                   {QStringLiteral("datalogger_id"), FieldInt(QStringLiteral("datalogger_id"))},
                   {QStringLiteral("modul_id"), Id()}},
                  JournalType, MessageType, MessageShort, MessageLog);
}

RHwReading TqorElement::HW() const
{
    // Value and state are copied under one lock, so a reader cannot catch SetHW halfway.
    std::lock_guard lock(FHWLock);
    return FHW;
}

void TqorElement::SetHW(double value, int state)
{
    // The old reading is not moved: a caller that wants to keep it must hand it to SetHW_Prev
    // itself.
    std::lock_guard lock(FHWLock);
    FHW = RHwReading{value, state};
}

RHwReading TqorElement::HW_Prev() const
{
    std::lock_guard lock(FHWLock);
    return FHW_Prev;
}

void TqorElement::SetHW_Prev(double value, int state)
{
    std::lock_guard lock(FHWLock);
    FHW_Prev = RHwReading{value, state};
}

void TqorElement::SetHW_State(int state)
{
    // Changes the state alone; the value of the last reading stays.
    std::lock_guard lock(FHWLock);
    FHW.State = state;
}

void TqorElement::SetHW_StatePrev(int state)
{
    std::lock_guard lock(FHWLock);
    FHW_Prev.State = state;
}
