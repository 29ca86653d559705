// Stored templates and mass-print definitions.
#include "core/model/u_qor_template.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_internal.h"

#include <QSqlQuery>

using namespace qor_model;

namespace {
// Well-formed settings without any entry, giving the parser a root element to read when a
// definition has none stored.
constexpr const char* kEmptySettings = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>";
}

// The row must be loaded first, because its typ and key decide whether a settings record is made
// at all. FxmlFields keeps ownership; qorRecord gets only a plain pointer to it.
TqorXmlTemplate::TqorXmlTemplate(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("XmlTemplate"), FRecordKey);
    LoadData();
    const int type = RecordTypeOf(FieldStr(QStringLiteral("typ")), FieldStr(QStringLiteral("key")));
    if (type != 0) {
        FxmlFields = std::make_unique<TqorXmlRecord>(0, type);
        qorRecord->XmlFields = FxmlFields.get();
        FxmlFields->XmlCfg = FieldStr(QStringLiteral("xml"));
        if (!FxmlFields->XmlCfg.isEmpty()) {
            // Unreadable settings are logged and the template is kept, so one bad row does not
            // stop the construction.
            try {
                FxmlFields->LoadData();
            } catch (const std::exception& e) {
                Log(QStringLiteral("Šablona %1: nastavení nelze přečíst: %2")
                        .arg(FieldStr(QStringLiteral("key")), QString::fromUtf8(e.what())),
                    ltError);
            }
        }
    }
}

TqorXmlTemplate::~TqorXmlTemplate() = default;

// The key is tested before typ, so the mask template has no settings record even with typ "T" or
// "P". Zero tells the constructor to make none.
int TqorXmlTemplate::RecordTypeOf(const QString& typ, const QString& key)
{
    if (key == QLatin1String("TAVRIN_PREDEFINE_ELEMENT_MASK"))
        return 0;
    if (typ == QLatin1String("T"))
        return 101;
    if (typ == QLatin1String("P"))
        return 102;
    return 0;
}

// Reads only the row under the model lock; the constructor calls it before the settings record
// exists.
void TqorXmlTemplate::LoadData()
{
    TqorLockE lock(FDBMain);
    qorRecord->LoadData();
}

// Both comparisons are exact and case-sensitive, and the first match in list order wins. The list
// still owns the returned template.
TqorXmlTemplate* TqorXmlTemplates::GetTemplate(const QString& LookFieldName, const QString& Typ,
                                               const QString& aValue) const
{
    for (const auto& t : FItems)
        if (t->FieldStr(QStringLiteral("typ")) == Typ && t->qorRecord->FieldByName(LookFieldName)->AsString() == aValue)
            return t.get();
    return nullptr;
}

TqorXmlTemplate* TqorXmlTemplates::AddTemplate(std::unique_ptr<TqorXmlTemplate> aTemplate)
{
    return aTemplate ? Add(std::move(aTemplate)) : nullptr;
}

// ---------------------------------------------------------------------------
TqorMassPrinting::TqorMassPrinting(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain,
                                   const RRecordKey& pRecordKey)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("MassPrinting"), FRecordKey);
    {
        // The inner block releases the lock once the row is read, before the settings are built.
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    CreateXmlFields(9);
    if (FxmlFields) {
        LoadXmlFields();
        // A definition with no stored settings gets the empty skeleton, so its settings can be
        // read and filled like those of others.
        if (FxmlFields->XmlCfg.isEmpty()) {
            FxmlFields->XmlCfg = QString::fromUtf8(kEmptySettings);
            FxmlFields->LoadData();
        }
    }
}

TqorMassPrinting::~TqorMassPrinting() = default;

void TqorMassPrinting::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    if (FxmlFields)
        LoadXmlFields();
}

void TqorMassPrintings::LoadData()
{
    for (const auto& p : FItems)
        p->LoadData();
}

// Takes ownership whatever happens: on failure (-1) the definition is destroyed and *aStored stays
// null; on success (0) the list owns it.
int TqorMassPrintings::AddPrinting(std::unique_ptr<TqorMassPrinting> aPrint, TqorMassPrinting** aStored)
{
    if (aStored)
        *aStored = nullptr;
    if (!aPrint)
        return -1;
    IqorModelDb* db = aPrint->DbMain();
    // Declared before the transaction, so it is destroyed after it and the lock covers the commit
    // or the unwinding.
    TqorLockRE lock(db);
    try {
        TqorServerTransaction tr(db, aPrint->ci);
        QSqlQuery q(tr.Db());
        const TqorField* start = aPrint->qorRecord->GetFieldByName(QStringLiteral("report_time_start"));
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral("INSERT INTO MassPrinting (customer_id, report_name, report_time_start, active, "
                           "report_interval) VALUES (:customer_id, :report_name, :report_time_start, :active, "
                           ":report_interval) RETURNING report_id"),
            {{QStringLiteral("customer_id"), aPrint->ci.customer_id},
             {QStringLiteral("report_name"), aPrint->FieldStr(QStringLiteral("report_name"))},
             {QStringLiteral("report_time_start"), start && !start->IsNull() ? start->Value() : QVariant()},
             {QStringLiteral("active"), aPrint->FieldInt(QStringLiteral("active")) != 0},
             {QStringLiteral("report_interval"), aPrint->FieldInt(QStringLiteral("report_interval"))}});
        if (!q.next())
            throw EqorDatabaseError(QStringLiteral("Definice hromadného tisku nebyla uložena"));
        const int id = q.value(0).toInt();
        // Ends the RETURNING result before the transaction goes on to further work.
        q.finish();
        // The generated id must be in the record before SaveToServer, which would otherwise save
        // under the old key.
        aPrint->SetNewId(QStringLiteral("report_id"), id);
        aPrint->SaveToServer();
        // The list is changed only after the commit, so an exception in the insert, the save or
        // the commit leaves no unsaved definition in it.
        tr.Commit();
        TqorMassPrinting* p = Add(std::move(aPrint));
        if (aStored)
            *aStored = p;
        return 0;
    } catch (const std::exception& e) {
        ModelLog(QStringLiteral("AddPrinting: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}
