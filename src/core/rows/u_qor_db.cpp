#include "core/rows/u_qor_db.h"

#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_cache.h"
#include "core/rows/u_qor_xml.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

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

// ---- key index over an in-memory table -------------------------------------
//
// The model loads some 24,000 records from the same few level-2 tables on
// every reload. Instead of a search per record, each (table, key list) gets
// one hash index from integer key to row, built once per content version of
// the table and shared by all records on that thread.

constexpr int kMaxIndexedKeyParts = 4;

struct TIntKey {
    std::array<qint64, kMaxIndexedKeyParts> Parts{};
    int Count = 0;
    bool operator==(const TIntKey& o) const
    {
        return Count == o.Count && std::equal(Parts.begin(), Parts.begin() + Count, o.Parts.begin());
    }
};

size_t qHash(const TIntKey& k, size_t seed = 0)
{
    return qHashRange(k.Parts.begin(), k.Parts.begin() + k.Count, seed);
}

enum class TKeyPart { Integer, NeverMatches, Other };

// The integer a key value stands for, the way the dataset's search compares
// key values (numbers by value, booleans as 0 and 1). A null, or a number
// that is not whole, never equals an integer; anything else (texts, dates)
// is left to the search itself.
TKeyPart IntKeyPart(const QVariant& v, qint64& out)
{
    if (!v.isValid() || v.isNull())
        return TKeyPart::NeverMatches;
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return TKeyPart::Integer;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        out = v.toLongLong();
        return TKeyPart::Integer;
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return TKeyPart::Other;
        out = qint64(u);
        return TKeyPart::Integer;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            out = qint64(d);
            return TKeyPart::Integer;
        }
        return TKeyPart::NeverMatches;
    }
    default:
        return TKeyPart::Other;
    }
}

struct TKeyIndex {
    QPointer<TqorDataSet> DataSet;
    QString KeyFields;
    quint64 Version = 0;
    bool Built = false;
    // False when a key column holds values the index cannot stand for;
    // the records then search the table themselves.
    bool Usable = false;
    QHash<TIntKey, int> Rows;
    // The table's columns, and a number that stays the same while a new
    // copy of the table keeps the same column names in the same order.
    QList<TqorFieldDef> Defs;
    quint64 DefsGeneration = 0;

    void Rebuild(TqorDataSet* ds)
    {
        Rows.clear();
        Built = true;
        Version = ds->DataVersion();
        const QList<TqorFieldDef>& defs = ds->FieldDefs();
        bool sameNames = DefsGeneration != 0 && defs.size() == Defs.size();
        for (int c = 0; sameNames && c < defs.size(); ++c)
            sameNames = defs.at(c).Name == Defs.at(c).Name;
        if (!sameNames) {
            static std::atomic<quint64> generations{0};
            DefsGeneration = generations.fetch_add(1, std::memory_order_relaxed) + 1;
        }
        Defs = defs;
        Usable = false;
        const QStringList names = SplitFieldList(KeyFields);
        if (names.isEmpty() || names.size() > kMaxIndexedKeyParts)
            return;
        std::array<int, kMaxIndexedKeyParts> cols{};
        for (int i = 0; i < names.size(); ++i) {
            cols[size_t(i)] = ds->FieldIndex(names.at(i));
            if (cols[size_t(i)] < 0)
                return;
        }
        const int n = ds->RecordCount();
        Rows.reserve(n);
        TIntKey key;
        key.Count = int(names.size());
        // Backwards, so that of two rows with the same key the first one
        // stays, as a search from the top finds it.
        for (int r = n - 1; r >= 0; --r) {
            bool matchable = true;
            for (int i = 0; i < key.Count; ++i) {
                switch (IntKeyPart(ds->RowValue(r, cols[size_t(i)]), key.Parts[size_t(i)])) {
                case TKeyPart::Integer:
                    break;
                case TKeyPart::NeverMatches:
                    matchable = false;
                    break;
                case TKeyPart::Other:
                    Rows.clear();
                    return;
                }
            }
            if (matchable)
                Rows.insert(key, r);
        }
        Usable = true;
    }
};

// The indexes of this thread; a dataset belongs to one thread at a time.
std::shared_ptr<TKeyIndex> KeyIndexFor(TqorDataSet* ds, const QString& keyFields)
{
    thread_local std::vector<std::shared_ptr<TKeyIndex>> indexes;
    for (const auto& idx : indexes)
        if (idx->DataSet == ds && idx->KeyFields == keyFields)
            return idx;
    // Indexes of datasets that are gone go with the next new one.
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [](const auto& i) { return i->DataSet.isNull(); }),
                  indexes.end());
    auto idx = std::make_shared<TKeyIndex>();
    idx->DataSet = ds;
    idx->KeyFields = keyFields;
    indexes.push_back(idx);
    return idx;
}

// Texts and byte arrays that compare equal are the same data, so the field
// may take the source's copy and later compare by identity.
bool ShareableEqual(const QVariant& local, const QVariant& source)
{
    const int t = local.typeId();
    return (t == QMetaType::QString || t == QMetaType::QByteArray) && source.typeId() == t;
}

}  // namespace

void TqorFields::Touch()
{
    // One counter for all lists: a stamp is never handed out twice, not even
    // to a list that later takes the place of a freed one.
    static std::atomic<quint64> counter{0};
    m_stamp = counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct TqorRecord::TLoadCache {
    // The key as the last search used it (shared copies: a changed key no
    // longer shares its data with them).
    QString KeyFields;
    QVariantList KeyValues;
    bool KeyIsInt = false;
    TIntKey IntKey;
    std::shared_ptr<TKeyIndex> Index;
    // The table, its content version and the row found there (-1: none).
    QPointer<TqorDataSet> Source;
    quint64 Version = 0;
    int Row = -1;
    // The columns the field map was built for.
    QList<TqorFieldDef> MapDefs;
    quint64 MapGeneration = 0;
    bool MapComplete = false;
};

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
    if (m_owner)
        m_owner->Touch();
}

void TqorField::Stored()
{
    RefreshRetry = 0;
    if (m_owner)
        m_owner->Touch();
}

void TqorField::AssignTyped(const QVariant& v, TSetRule rule)
{
    if (rule == TSetRule::Compare && !IsNull() && QorVarEquals(RawValue(), v))
        return;
    StoreValue(v);
}

// ---- TqorFields -------------------------------------------------------------

void TqorFields::ThrowOutOfBounds(int i)
{
    throw EqorRecordError(QStringLiteral("List index out of bounds (%1)").arg(i));
}

namespace {
// FNV-1a over the case-folded UTF-16 units: equal for names that compare
// equal ignoring case, without making a folded copy of the name.
quint32 FoldedNameHash(const QString& name)
{
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z')
                u = char16_t(u | 0x20);
        } else if (QChar::isSurrogate(u)) {
            u = 0xD800;  // folded per code point by the compare; left to it
        } else {
            u = QChar::toCaseFolded(u);
        }
        h = (h ^ u) * 16777619u;
    }
    return h;
}
}  // namespace

TqorField* TqorFields::Add(std::unique_ptr<TqorField> field)
{
    field->m_owner = this;
    Touch();
    const std::pair<quint32, int> entry(FoldedNameHash(field->Name), int(m_items.size()));
    m_byName.insert(std::upper_bound(m_byName.begin(), m_byName.end(), entry), entry);
    m_items.push_back(std::move(field));
    return m_items.back().get();
}

int TqorFields::IndexOf(const QString& name) const
{
    const quint32 h = FoldedNameHash(name);
    auto it = std::lower_bound(m_byName.begin(), m_byName.end(), std::pair<quint32, int>(h, -1));
    for (; it != m_byName.end() && it->first == h; ++it)
        if (SameName(m_items[size_t(it->second)]->Name, name))
            return it->second;
    return -1;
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
    const int i = m_fieldList.IndexOf(fieldName);
    return i < 0 ? nullptr : m_fieldList.GetItem(i);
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

int TqorRecord::FindSourceRow(TqorDataSet* source)
{
    if (!m_loadCache)
        m_loadCache = std::make_unique<TLoadCache>();
    TLoadCache& lc = *m_loadCache;
    // The same data (literal texts have no shared block, hence the pointers).
    const bool sameKey = lc.Index && lc.KeyFields.constData() == m_recordKey.KeyFields.constData()
                         && lc.KeyFields.size() == m_recordKey.KeyFields.size()
                         && lc.KeyValues.isSharedWith(m_recordKey.KeyValues);
    if (sameKey && lc.Source == source && lc.Version == source->DataVersion()) {
        // The table has not changed since the last load: the same row.
        if (lc.Row >= 0 && source->CurrentRowIndex() != lc.Row)
            source->SetRecNo(lc.Row);
        return lc.Row;
    }
    if (!sameKey) {
        lc.KeyFields = m_recordKey.KeyFields;
        lc.KeyValues = m_recordKey.KeyValues;
        lc.KeyIsInt = false;
        const int parts = int(SplitFieldList(lc.KeyFields).size());
        if (parts > 0 && parts <= kMaxIndexedKeyParts && parts == lc.KeyValues.size()) {
            lc.KeyIsInt = true;
            lc.IntKey.Count = parts;
            for (int i = 0; i < parts && lc.KeyIsInt; ++i)
                lc.KeyIsInt = IntKeyPart(lc.KeyValues.at(i), lc.IntKey.Parts[size_t(i)]) == TKeyPart::Integer;
        }
    }
    if (!lc.Index || lc.Index->DataSet != source || lc.Index->KeyFields != lc.KeyFields)
        lc.Index = KeyIndexFor(source, lc.KeyFields);
    if (!lc.Index->Built || lc.Index->Version != source->DataVersion())
        lc.Index->Rebuild(source);
    int row = -1;
    if (lc.KeyIsInt && lc.Index->Usable) {
        row = lc.Index->Rows.value(lc.IntKey, -1);
        if (row >= 0)
            source->SetRecNo(row);
    } else if (LocateRow(source)) {
        row = source->CurrentRowIndex();
    }
    lc.Source = source;
    lc.Version = source->DataVersion();
    lc.Row = row;
    return row;
}

const std::vector<TqorField*>& TqorRecord::ColumnMap(TqorDataSet* source)
{
    if (!m_loadCache)
        m_loadCache = std::make_unique<TLoadCache>();
    TLoadCache& lc = *m_loadCache;
    // The same column list as last time maps to the same fields (fields are
    // only ever added, so a complete map stays complete).
    // A fresh copy of the table with the same column names is known to the
    // shared index of the table.
    const bool indexCurrent = lc.Index && lc.Index->Built && lc.Index->DataSet == source
                              && lc.Index->Version == source->DataVersion();
    if (lc.MapComplete
        && (lc.MapDefs.isSharedWith(source->FieldDefs())
            || (indexCurrent && lc.MapGeneration == lc.Index->DefsGeneration)))
        return m_columnMap;
    const int n = source->FieldCount();
    bool valid = int(m_columnMap.size()) == n;
    for (int c = 0; valid && c < n; ++c)
        valid = m_columnMap[size_t(c)] && SameName(m_columnMap[size_t(c)]->Name, source->FieldDef(c).Name);
    if (!valid) {
        m_columnMap.assign(size_t(n), nullptr);
        for (int c = 0; c < n; ++c)
            m_columnMap[size_t(c)] = GetFieldByName(source->FieldDef(c).Name);
    }
    lc.MapDefs = source->FieldDefs();
    lc.MapGeneration = indexCurrent ? lc.Index->DefsGeneration : 0;
    lc.MapComplete = std::find(m_columnMap.begin(), m_columnMap.end(), nullptr) == m_columnMap.end();
    return m_columnMap;
}

TLoadDataResult TqorRecord::LoadData(TqorDataSet* pSource)
{
    TqorDataSet* source = pSource ? pSource : (m_embedded ? m_embedded : m_remote);
    if (!source || !source->Active())
        return ldNoChange;
    // An in-memory table (the level-2 cache) in browse mode holds all its
    // rows: the row is found through the shared index and read in place.
    // Any other source is searched the ordinary way and read through its cursor.
    const bool inMemory = !source->HasDatabase() && source->State() == dsBrowse && !source->Filtered();
    int row = -1;
    if (inMemory) {
        // The same row of an unchanged table, the same key, and fields that
        // all matched it and were not touched since: a load would find every
        // column equal again and change nothing at all.
        if (m_settled.Active && m_settled.Source == source && m_settled.Version == source->DataVersion()
            && m_settled.Stamp == m_fieldList.Stamp()
            && m_settled.KeyFields == m_recordKey.KeyFields.constData()
            && m_settled.KeyFieldsSize == m_recordKey.KeyFields.size()
            && m_settled.KeyValues == m_recordKey.KeyValues.constData()
            && m_settled.KeyValuesSize == m_recordKey.KeyValues.size()) {
            m_recordExist = true;
            if (source->CurrentRowIndex() != m_settled.Row)
                source->SetRecNo(m_settled.Row);
            return ldNoChange;
        }
        m_settled.Active = false;
        row = FindSourceRow(source);
        m_recordExist = row >= 0;
    } else {
        m_settled.Active = false;
        m_recordExist = LocateRow(source);
    }
    if (!m_recordExist)
        return ldNoChange;
    TLoadDataResult result = ldNoChange;
    const std::vector<TqorField*>& map = ColumnMap(source);
    bool allEqual = inMemory;
    QVariant copy;
    for (int c = 0; c < int(map.size()); ++c) {
        TqorField* field = map[size_t(c)];
        if (!field)
            throw EqorRecordError(QStringLiteral("TqorRecord.LoadData field does not exists"));
        try {
            const QVariant& v = inMemory ? source->RowValue(row, c) : (copy = source->CurrentValue(c));
            const QVariant& local = field->RawValue();
            bool equal = !field->NullFlag() && QorVarSameValue(local, v);
            if (!equal) {
                // Two nulls are equal: a null column is not a change on every load.
                if (field->IsNull()) {
                    equal = QorVarIsEmpty(v);
                } else {
                    equal = QorVarEquals(local, v);
                    if (equal && ShareableEqual(local, v))
                        field->ShareValue(v);
                }
            }
            if (equal) {
                field->State = fsNoChange;
                field->RefreshRetry = 0;
                continue;
            }
            allEqual = false;
            if (field->State == fsChnagedOnClientSide || field->State == fsWrittenToServer) {
                // The cache may still hold the value from before the local
                // change; keep the local one for a few loads.
                if (++field->RefreshRetry < kRefreshRetryLimit)
                    continue;
                field->TakeValue(v);
                m_fieldList.Touch();
                field->State = fsLoadedFromServer;
                field->RefreshRetry = 0;
            } else {
                field->TakeValue(v);
                m_fieldList.Touch();
                field->State = fsLoadedFromServer;
                result = ldChanged;
            }
        } catch (const EqorError&) {
            // A value that cannot be compared or converted keeps the old one.
            allEqual = false;
        }
    }
    if (allEqual) {
        // The load cache holds copies of the key, so its blocks stay
        // allocated: equal pointers later mean the key was not changed.
        m_settled.Active = true;
        m_settled.Source = source;
        m_settled.Version = source->DataVersion();
        m_settled.Row = row;
        m_settled.Stamp = m_fieldList.Stamp();
        m_settled.KeyFields = m_recordKey.KeyFields.constData();
        m_settled.KeyFieldsSize = m_recordKey.KeyFields.size();
        m_settled.KeyValues = m_recordKey.KeyValues.constData();
        m_settled.KeyValuesSize = m_recordKey.KeyValues.size();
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
        // An edit writes the changed fields; an insert writes every field,
        // a null one left to the server's default (identity columns above all).
        const bool inserting = !found;
        if (inserting)
            m_remote->Append();
        else
            m_remote->Edit();
        for (int c = 0; c < m_remote->FieldCount(); ++c) {
            const QString& name = m_remote->FieldDef(c).Name;
            switch (AuditColumnOf(name)) {
            case TAuditColumn::TimeIdCreated:
                if (inserting || QorVarToInt64(m_remote->CurrentValue(c)) == 0)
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
            case TAuditColumn::None: {
                TqorField* f = GetFieldByName(name);
                if (!f || (!inserting && f->State != fsChnagedOnClientSide))
                    break;
                if (!f->IsNull())
                    m_remote->SetCurrentValue(c, f->RawValue());
                else if (!inserting)
                    m_remote->SetCurrentValue(c, QVariant());
                written.push_back(f);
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
    m_settled.Active = false;
}

bool TqorRecord::SaveStateData(RCustomerInfo& ci)
{
    if (!m_remote)
        throw EqorRecordError(QStringLiteral("TqorRecord.SaveStateData nemá přiřazeno FDataSourceRemote"));
    bool found = false;
    try {
        // As for a row save: a server table not opened yet (or closed since)
        // is opened, or the first state of a session would never be written.
        if (!m_remote->Active())
            m_remote->Open();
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
    m_fieldList.Touch();
    m_settled.Active = false;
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
