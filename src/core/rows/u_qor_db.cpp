#include "core/rows/u_qor_db.h"

#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_cache.h"
#include "core/rows/u_qor_xml.h"

namespace {

TqorCustomerUserId& UserIdSource()
{
    static TqorCustomerUserId source;
    return source;
}

QVariant UserIdOf(const RCustomerInfo& ci)
{
    const TqorCustomerUserId& source = UserIdSource();
    if (!source || !ci.customer)
        return QVariant();
    return source(ci.customer);
}

bool SameName(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

enum class TAuditColumn { None, TimeIdCreated, TimeIdChanged, UserIdChanged, TimestampChanged };

TAuditColumn AuditColumnOf(const QString& name)
{
    if (SameName(name, QStringLiteral("time_id_created")))
        return TAuditColumn::TimeIdCreated;
    if (SameName(name, QStringLiteral("time_id_changed")))
        return TAuditColumn::TimeIdChanged;
    if (SameName(name, QStringLiteral("user_id_changed")))
        return TAuditColumn::UserIdChanged;
    if (SameName(name, QStringLiteral("timestamp_changed")))
        return TAuditColumn::TimestampChanged;
    return TAuditColumn::None;
}

const QString kNoRemote = QStringLiteral("TqorRecord.SaveData nemá přiřazeno FDataSourceRemote");

}  // namespace

void SetRecordUserIdSource(TqorCustomerUserId source)
{
    UserIdSource() = std::move(source);
}

// ---- TqorField --------------------------------------------------------------

void TqorField::Clear()
{
    SetNullFlag();
    State = fsChnagedOnClientSide;
    RefreshRetry = 0;
}

void TqorField::AssignTyped(const QVariant& v, TSetRule rule)
{
    if (rule == TSetRule::Compare && !IsNull() && QorVarEquals(RawValue(), v))
        return;
    StoreValue(v);
}

// ---- TqorFields -------------------------------------------------------------

TqorField* TqorFields::GetItem(int i) const
{
    if (i < 0 || i >= Count())
        throw EqorRecordError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return m_items[size_t(i)].get();
}

TqorField* TqorFields::Add(std::unique_ptr<TqorField> field)
{
    m_items.push_back(std::move(field));
    return m_items.back().get();
}

// ---- TqorRecord -------------------------------------------------------------

TqorRecord::TqorRecord(const RRecordKey& pRecordKey, TqorDataSet* pSourceDataSet,
                       TqorDataSet* pRemoteDataSet)
    : m_recordKey(pRecordKey)
{
    // Without a cached copy the server table is read directly.
    if (!pSourceDataSet)
        std::swap(pSourceDataSet, pRemoteDataSet);
    // A level-2 cached table brings its own server table.
    if (auto* cached = qobject_cast<TjsnxCachedDataSet*>(pSourceDataSet); cached && !pRemoteDataSet)
        pRemoteDataSet = cached->RemoteDataSet();
    if (pSourceDataSet && pRemoteDataSet) {
        m_embedded = pSourceDataSet;
        m_remote = pRemoteDataSet;
    } else {
        m_remote = pSourceDataSet;
    }
    if (!pSourceDataSet) {
        m_remote = nullptr;
        m_embedded = nullptr;
        AppLog(QStringLiteral("TqorRecord: nill: %1 | %2 | Error create")
                   .arg(m_recordKey.KeyFields,
                        m_recordKey.KeyValues.isEmpty() ? QString()
                                                        : QorVarToText(m_recordKey.KeyValues.first())),
               ltError);
        return;
    }
    if (!pSourceDataSet->Active()) {
        AppLog(QStringLiteral("TqorRecord: %1 | Error create (zdroj není otevřen)").arg(m_recordKey.KeyFields),
               ltError);
        return;
    }
    BuildFields(pSourceDataSet);
}

TqorRecord::~TqorRecord() = default;

void TqorRecord::BuildFields(TqorDataSet* source)
{
    for (int c = 0; c < source->FieldCount(); ++c) {
        const TqorFieldDef& def = source->FieldDef(c);
        if (GetFieldByName(def.Name))
            continue;
        auto field = std::make_unique<TqorField>();
        field->Name = def.Name;
        field->DataType = def.DataType;
        field->Size = def.Size;
        field->Precision = def.Precision;
        field->State = fsLoadedFromServer;
        m_fieldList.Add(std::move(field));
    }
}

TqorField* TqorRecord::GetFieldByName(const QString& fieldName) const
{
    for (int i = 0; i < m_fieldList.Count(); ++i) {
        TqorField* f = m_fieldList.GetItem(i);
        if (SameName(f->Name, fieldName))
            return f;
    }
    return nullptr;
}

TqorField* TqorRecord::FieldByName(const QString& fieldName) const
{
    if (TqorField* f = GetFieldByName(fieldName))
        return f;
    throw EqorRecordError(QStringLiteral("TqorRecord.FieldByName [pole: \"%1\"] neexistuje").arg(fieldName));
}

TqorField* TqorRecord::FiledById(int aId) const
{
    TqorField* f = m_fieldList.GetItem(aId);
    if (!f)
        throw EqorRecordError(QStringLiteral("TqorRecord.FiledById [pole id: %1] neexistuje").arg(aId));
    return f;
}

bool TqorRecord::LocateRow(TqorDataSet* table)
{
    return table->Locate(m_recordKey.KeyFields, m_recordKey.KeyValues);
}

const std::vector<TqorField*>& TqorRecord::ColumnMap(TqorDataSet* source)
{
    const int n = source->FieldCount();
    bool valid = int(m_columnMap.size()) == n;
    for (int c = 0; valid && c < n; ++c)
        valid = m_columnMap[size_t(c)] && SameName(m_columnMap[size_t(c)]->Name, source->FieldDef(c).Name);
    if (!valid) {
        m_columnMap.assign(size_t(n), nullptr);
        for (int c = 0; c < n; ++c)
            m_columnMap[size_t(c)] = GetFieldByName(source->FieldDef(c).Name);
    }
    return m_columnMap;
}

TLoadDataResult TqorRecord::LoadData(TqorDataSet* pSource)
{
    TqorDataSet* source = pSource ? pSource : (m_embedded ? m_embedded : m_remote);
    if (!source || !source->Active())
        return ldNoChange;
    m_recordExist = LocateRow(source);
    if (!m_recordExist)
        return ldNoChange;
    TLoadDataResult result = ldNoChange;
    const std::vector<TqorField*>& map = ColumnMap(source);
    for (int c = 0; c < int(map.size()); ++c) {
        TqorField* field = map[size_t(c)];
        if (!field)
            throw EqorRecordError(QStringLiteral("TqorRecord.LoadData field does not exists"));
        try {
            const QVariant v = source->CurrentValue(c);
            // Two nulls are equal: a null column is not a change on every load.
            const bool equal = field->IsNull() ? QorVarIsEmpty(v) : QorVarEquals(field->RawValue(), v);
            if (equal) {
                field->State = fsNoChange;
                field->RefreshRetry = 0;
                continue;
            }
            if (field->State == fsChnagedOnClientSide || field->State == fsWrittenToServer) {
                // The cache may still hold the value from before the local
                // change; keep the local one for a few loads.
                if (++field->RefreshRetry < kRefreshRetryLimit)
                    continue;
                field->TakeValue(v);
                field->State = fsLoadedFromServer;
                field->RefreshRetry = 0;
            } else {
                field->TakeValue(v);
                field->State = fsLoadedFromServer;
                result = ldChanged;
            }
        } catch (const EqorError&) {
            // A value that cannot be compared or converted keeps the old one.
        }
    }
    return result;
}

void TqorRecord::StoreXmlSettings()
{
    if (!XmlFields)
        return;
    TqorField* target = GetFieldByName(QStringLiteral("xmlcfg"));
    if (!target)
        target = GetFieldByName(QStringLiteral("xml"));
    if (!XmlFields->SaveData()) {
        // A broken document cannot take the changed settings; refuse the
        // save rather than drop them without a word. Without pending
        // settings the row itself is still written.
        for (int i = 0; i < XmlFields->FieldList().Count(); ++i)
            if (XmlFields->FieldList().GetItem(i)->State == fsChnagedOnClientSide)
                throw EqorRecordError(QStringLiteral("Nastavení záznamu nelze uložit: XML dokument záznamu je poškozen (%1)")
                                          .arg(m_recordKey.KeyFields));
        return;
    }
    if (target)
        target->SetAsString(XmlFields->XmlCfg);
}

void TqorRecord::SaveData(RCustomerInfo& ci)
{
    if (!m_remote)
        throw EqorRecordError(kNoRemote);
    bool found = false;
    try {
        if (!m_remote->Active())
            m_remote->Open();
        found = LocateRow(m_remote);
    } catch (const EqorError& e) {
        // Reported, not swallowed: the caller must know that nothing was written.
        throw EqorRecordError(QStringLiteral("Záznam (%1) nelze uložit, tabulku na serveru nelze otevřít: %2")
                                  .arg(m_recordKey.KeyFields, e.Message()));
    }

    StoreXmlSettings();
    const QVariant userId = UserIdOf(ci);
    std::vector<TqorField*> written;
    try {
        if (found) {
            m_remote->Edit();
            for (int c = 0; c < m_remote->FieldCount(); ++c) {
                const QString& name = m_remote->FieldDef(c).Name;
                switch (AuditColumnOf(name)) {
                case TAuditColumn::TimeIdCreated:
                    if (QorVarToInt64(m_remote->CurrentValue(c)) == 0)
                        m_remote->SetCurrentValue(c, ci.SaveTime_id);
                    break;
                case TAuditColumn::TimeIdChanged:
                    m_remote->SetCurrentValue(c, ci.SaveTime_id);
                    break;
                case TAuditColumn::UserIdChanged:
                    m_remote->SetCurrentValue(c, userId);
                    break;
                case TAuditColumn::TimestampChanged:
                    m_remote->SetCurrentValue(c, ci.SaveTimeStamp);
                    break;
                case TAuditColumn::None:
                    if (TqorField* f = GetFieldByName(name); f && f->State == fsChnagedOnClientSide) {
                        m_remote->SetCurrentValue(c, f->IsNull() ? QVariant() : f->RawValue());
                        written.push_back(f);
                    }
                    break;
                }
            }
        } else {
            m_remote->Append();
            for (int c = 0; c < m_remote->FieldCount(); ++c) {
                const QString& name = m_remote->FieldDef(c).Name;
                switch (AuditColumnOf(name)) {
                case TAuditColumn::TimeIdCreated:
                case TAuditColumn::TimeIdChanged:
                    m_remote->SetCurrentValue(c, ci.SaveTime_id);
                    break;
                case TAuditColumn::UserIdChanged:
                    m_remote->SetCurrentValue(c, userId);
                    break;
                case TAuditColumn::TimestampChanged:
                    m_remote->SetCurrentValue(c, ci.SaveTimeStamp);
                    break;
                case TAuditColumn::None:
                    if (TqorField* f = GetFieldByName(name)) {
                        // A null field leaves the column to the server's
                        // default (identity columns above all).
                        if (!f->IsNull())
                            m_remote->SetCurrentValue(c, f->RawValue());
                        written.push_back(f);
                    }
                    break;
                }
            }
        }
        m_remote->Post();
    } catch (...) {
        m_remote->Cancel();
        throw;
    }
    // Only a posted row marks its fields written.
    for (TqorField* f : written)
        f->State = fsWrittenToServer;
    m_recordExist = true;
}

bool TqorRecord::SaveStateData(RCustomerInfo& ci)
{
    if (!m_remote)
        throw EqorRecordError(QStringLiteral("TqorRecord.SaveStateData nemá přiřazeno FDataSourceRemote"));
    bool found = false;
    try {
        found = LocateRow(m_remote);
    } catch (const EqorError& first) {
        // One reopen of the remote table; the state itself is not written
        // by this call, and the caller learns so.
        try {
            m_remote->Close();
            m_remote->Open();
            LocateRow(m_remote);
        } catch (const EqorError&) {
        }
        throw EqorRecordError(QStringLiteral("Stav záznamu (%1) nelze uložit: %2")
                                  .arg(m_recordKey.KeyFields, first.Message()));
    }
    if (!found)
        return false;
    TqorField* state = FieldByName(QStringLiteral("state"));
    const int stateColumn = m_remote->FieldIndex(QStringLiteral("state"));
    const int timeColumn = m_remote->FieldIndex(QStringLiteral("time_id_state_changed"));
    if (stateColumn < 0 || timeColumn < 0)
        throw EqorRecordError(QStringLiteral("TqorRecord.SaveStateData: tabulka nemá sloupec state nebo time_id_state_changed"));
    try {
        m_remote->Edit();
        m_remote->SetCurrentValue(stateColumn, state->AsInteger());
        m_remote->SetCurrentValue(timeColumn, ci.SaveTime_id);
        m_remote->Post();
    } catch (...) {
        m_remote->Cancel();
        throw;
    }
    // Both local fields now hold what the row holds, marked written, so a
    // later SaveData neither rewrites the state over a newer one nor puts an
    // older time identifier back.
    state->State = fsWrittenToServer;
    state->RefreshRetry = 0;
    if (TqorField* t = GetFieldByName(QStringLiteral("time_id_state_changed"))) {
        t->TakeValue(ci.SaveTime_id);
        t->State = fsWrittenToServer;
        t->RefreshRetry = 0;
    }
    return true;
}

QString TqorRecord::GetDataForJournal()
{
    if (!m_remote)
        throw EqorRecordError(kNoRemote);
    if (!m_remote->Active())
        m_remote->Open();
    const bool found = LocateRow(m_remote);
    QString out;
    for (int c = 0; c < m_remote->FieldCount(); ++c) {
        const TqorFieldDef& def = m_remote->FieldDef(c);
        TqorField* f = GetFieldByName(def.Name);
        if (!f)
            continue;
        const QString newText = f->IsNull() ? QString() : QorVarToText(f->RawValue());
        if (found) {
            if (f->State != fsChnagedOnClientSide)
                continue;
            const QString oldText = QorVarToText(m_remote->CurrentValue(c));
            if (oldText.compare(newText, Qt::CaseInsensitive) == 0)
                continue;
            out += QStringLiteral("%1: %2  -->  %3\r\n").arg(def.Description, oldText, newText);
        } else if (!newText.trimmed().isEmpty()) {
            out += QStringLiteral("%1: %2 \r\n").arg(def.Description, newText);
        }
    }
    if (!out.isEmpty())
        out.prepend(found ? QStringLiteral("Editace záznamu \r\n") : QStringLiteral("Založení nového záznamu \r\n"));
    return out;
}
