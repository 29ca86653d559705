#pragma once
// Mirrored database rows: a TqorRecord keeps one row of a customer table as
// a list of TqorField objects, reads it from the level-2 cached table and
// writes the changed fields with the audit columns straight into the table on
// the server. A field changed or written here keeps its local value against a
// stale cache for a few loads.

#include "core/base/u_interface.h"
#include "core/rows/u_qor_field_value.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class TqorDataSet;
class TqorXmlRecord;

enum TLoadDataResult { ldNoChange, ldChanged };

// Key field list ("customer_id;object_id") and key values that locate a row.
struct RRecordKey {
    QString KeyFields;
    QVariantList KeyValues;
};

// How many loads that see another value in the source a local change
// outlives before the source's value is taken back.
constexpr int kRefreshRetryLimit = 6;

// One column of a mirrored row.
class TqorField : public TqorValueField {
public:
    TqorField() = default;

    // Loads that found another source value while the field was changed or
    // written here. A new local change, a load that finds the source equal
    // and a load that gives the source value back start it again at 0.
    int RefreshRetry = 0;

    // Makes the field null and marks it changed, so a save writes NULL.
    void Clear();

protected:
    void AssignTyped(const QVariant& v, TSetRule rule) override;
    // A new local change gets the full protection against a stale cache.
    void Stored() override;

private:
    friend class TqorRecord;
    friend class TqorFields;
    // The list that owns the field; told of every change made here.
    class TqorFields* m_owner = nullptr;
};

// Owning list of a record's fields in column order.
class TqorFields {
public:
    int Count() const { return int(m_items.size()); }
    // The i-th field; an index outside the list raises EqorRecordError
    // "List index out of bounds (i)".
    TqorField* GetItem(int i) const
    {
        if (i < 0 || i >= Count()) [[unlikely]]
            ThrowOutOfBounds(i);
        return m_items[size_t(i)].get();
    }
    TqorField* Add(std::unique_ptr<TqorField> field);
    // Position of the first field of that name ignoring case; -1 when none.
    // Found through a small hash index kept in step with Add (names do not
    // change once a field is in the list), so wide rows are not scanned.
    int IndexOf(const QString& name) const;
    // Changes with every value set on a field of the list (setters,
    // Clear, a value a load or save takes) and with every field added;
    // never the same for two different states of any list.
    quint64 Stamp() const { return m_stamp; }

private:
    [[noreturn]] static void ThrowOutOfBounds(int i);

public:
    void Touch();

private:
    std::vector<std::unique_ptr<TqorField>> m_items;
    // (case-insensitive name hash, position), ordered by hash and then by
    // position: 8 bytes a field.
    std::vector<std::pair<quint32, int>> m_byName;
    quint64 m_stamp = 0;
};

// The logged-in user of a customer object, written into `user_id_changed`.
// The customers model installs it; without it, or without a customer, the
// column is written as NULL.
using TqorCustomerUserId = std::function<QVariant(const TqorCustomer*)>;
void SetRecordUserIdSource(TqorCustomerUserId source);

class TqorRecord {
public:
    // Builds one field per column of the source (values are loaded by
    // LoadData). A level-2 cached table (TjsnxCachedDataSet, or any dataset
    // given with a remote table) becomes the embedded table that loads read,
    // and its server table the remote table that writes go to; any other
    // source alone (or a remote table alone) is the remote table and loads
    // read it. A missing or closed source
    // leaves a record without fields and writes an error line to the log.
    TqorRecord(const RRecordKey& pRecordKey, TqorDataSet* pSourceDataSet,
               TqorDataSet* pRemoteDataSet = nullptr);
    ~TqorRecord();
    TqorRecord(const TqorRecord&) = delete;
    TqorRecord& operator=(const TqorRecord&) = delete;

    TqorFields& FieldList() { return m_fieldList; }
    const TqorFields& FieldList() const { return m_fieldList; }
    bool RecordExist() const { return m_recordExist; }
    RRecordKey& RecordKey() { return m_recordKey; }
    const RRecordKey& RecordKey() const { return m_recordKey; }
    TqorDataSet* RemoteTable() const { return m_remote; }
    TqorDataSet* EmbeddedTable() const { return m_embedded; }

    // The row's XML settings; set by the owning model object, not owned.
    TqorXmlRecord* XmlFields = nullptr;

    // First field of that name ignoring case; null when none.
    TqorField* GetFieldByName(const QString& fieldName) const;
    // Same, but a missing field raises EqorRecordError.
    TqorField* FieldByName(const QString& fieldName) const;
    // The field at list position aId; outside the list raises EqorRecordError.
    TqorField* FiledById(int aId) const;

    // Refreshes the fields from the row in pSource, else the embedded table,
    // else the remote table. ldChanged when a value that was not changed
    // here was taken from the source.
    TLoadDataResult LoadData(TqorDataSet* pSource = nullptr);

    // Writes the changed fields and the audit columns to the remote table;
    // inserts the row (with every field and the XML settings) when it is not
    // there. Raises EqorError when the table cannot be opened or searched,
    // or when the write fails; the fields then stay as they were.
    void SaveData(RCustomerInfo& ci);
    // Writes only `state` and `time_id_state_changed`. False when the row is
    // not in the table; raises EqorError when the table cannot be searched
    // (after one reopen) or the write fails.
    bool SaveStateData(RCustomerInfo& ci);

    // The journal text of the pending changes, or of a new row.
    QString GetDataForJournal();

    // Changes whenever a field value may have changed (a load that took a
    // value, a setter, a save); equal stamps mean equal values, so owners
    // can skip re-reading what they derive from the fields.
    quint64 ValueStamp() const { return m_fieldList.Stamp(); }

    // What the last load of this record found, so that the next load over
    // the same unchanged table skips the search (defined in the source).
    struct TLoadCache;

private:
    void BuildFields(TqorDataSet* source);
    bool LocateRow(TqorDataSet* table);
    // Storage row of the record's key in a load source; -1 when not there.
    int FindSourceRow(TqorDataSet* source);
    // Field of each source column; rebuilt when the columns differ.
    const std::vector<TqorField*>& ColumnMap(TqorDataSet* source);
    // Writes the XML settings into the `xmlcfg` (or `xml`) field.
    void StoreXmlSettings();

    TqorFields m_fieldList;
    RRecordKey m_recordKey;
    TqorDataSet* m_remote = nullptr;    // not owned
    TqorDataSet* m_embedded = nullptr;  // not owned
    bool m_recordExist = false;
    std::vector<TqorField*> m_columnMap;
    std::unique_ptr<TLoadCache> m_loadCache;
    // The last load found every column of this row equal to its field.
    struct {
        bool Active = false;
        QPointer<TqorDataSet> Source;
        quint64 Version = 0;
        quint64 Stamp = 0;
        int Row = -1;
        const void* KeyFields = nullptr;
        qsizetype KeyFieldsSize = 0;
        const void* KeyValues = nullptr;
        qsizetype KeyValuesSize = 0;
    } m_settled;
};
