#pragma once
// The common base of the model objects over mirrored rows.
//
// Ownership: owning lists hold std::unique_ptr; every other link between
// model objects (object element -> element, element -> module, module ->
// logger, object -> location) is a plain non-owning pointer.
//
// The model lives on the main thread. What a logger reader thread keeps on
// it is safe to write while the main thread reads: an element's reading
// (value with its state, TqorElement::HW) under the element's lock, the
// counters and alarm starts as atomics, a logger's GPS and customer values
// through its locked accessors.

#include "core/base/u_global_constant.h"
#include "core/base/u_interface.h"
#include "core/model/u_qor_model_env.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

class IqorModelDb;
class TqorDataSet;

// A request row read back: the record and the copy of the row it reads.
struct TqorChangeResponse {
    std::unique_ptr<TqorDataSet> DataSet;
    std::unique_ptr<TqorRecord> Record;  // destroyed first
    ~TqorChangeResponse();
};

class TqorBaseObject {
public:
    TqorBaseObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    virtual ~TqorBaseObject();
    TqorBaseObject(const TqorBaseObject&) = delete;
    TqorBaseObject& operator=(const TqorBaseObject&) = delete;

    // Slot 0: appends a TimeData row and gives its time_id; -1 on failure.
    // A null timeClient means now.
    virtual int GetNewTimeId(const QDateTime& timeClient = QDateTime());
    // Slot 1: writes the row with fresh audit values; 0. Raises EqorError
    // (and writes nothing) when no time identifier can be had.
    virtual int SaveToServer();
    // Slot 2: sets and writes the row's state.
    virtual void SetQORState(int aQorState, int aStateFlag, int aInterval);
    // Slot 3: sets the row's active and writes the row.
    virtual void SetQorActive(int aQorActive, int aActiveFlag, int aInterval);

    // Writes the row with the audit values the caller prepared in aCi.
    int SaveToServer(RCustomerInfo& aCi);

    QString GetDataForJournal();
    QString GetXmlTemplate(const QString& aKeyName);
    // Files a request for the logger service; the new change_id, -1 on failure.
    int ChangeHandlingRequest(int aChangeType, int aClientDestination, const QString& aRequest);
    // The whole request row, or null.
    std::unique_ptr<TqorChangeResponse> ChangeHandlingResponse(int aChangeId);
    void Log(const QString& aText, TqorLoggingType loggingType = ltState) const;

    TqorXmlRecord* XmlFields() const { return FxmlFields.get(); }
    int HW_time_id_changed() const { return FHW_time_id_changed.load(); }
    void SetHW_time_id_changed(int v) { FHW_time_id_changed.store(v); }
    const RRecordKey& RecordKey() const { return FRecordKey; }
    IqorModelDb* DbMain() const { return FDBMain; }

    // The second key value (the row's own identifier).
    int Id() const;
    // A column of the row as integer / text; 0 / empty when missing or null.
    int FieldInt(const QString& name) const;
    QString FieldStr(const QString& name) const;

    // Sets the identifier of a newly stored row into the key, the record's
    // key and the row's field.
    void SetNewId(const QString& idField, int id);

    RCustomerInfo ci;
    std::unique_ptr<TqorRecord> qorRecord;

protected:
    // A record over the level-2 cached table of this class, writing to its
    // remote table. A table the cache does not have gives a record without
    // fields (and a log line).
    std::unique_ptr<TqorRecord> MakeRecord(const QString& table, const RRecordKey& key);
    // Settings of the record type when the row has an xmlcfg column.
    void CreateXmlFields(int recordType);
    // Takes the row's xmlcfg text into the settings; true when a changed
    // text was parsed. A broken document is logged, never raised.
    bool LoadXmlFields();
    // Inserts one Journal row with these columns (time ids and texts added).
    void InsertJournal(const QList<QPair<QString, QVariant>>& keyColumns, int JournalType, int MessageType,
                       const QString& MessageShort, const QString& MessageLog);
    // ci.SaveTime_id := a new time identifier; raises EqorError when none.
    void TakeSaveTimeId();
    // Appends the TimeData row, with the logger when given.
    int NewTimeId(const QDateTime& timeClient, const QVariant& datalogger_id);

    RRecordKey FRecordKey;
    std::unique_ptr<TqorXmlRecord> FxmlFields;
    std::atomic<int> FHW_time_id_changed{0};
    IqorModelDb* FDBMain = nullptr;  // not owned
    QString FLastXmlText;
    bool FXmlTextSeen = false;
    quint64 FLastXmlStamp = 0;  // the row's value stamp when FLastXmlText was taken
};

// Number in a settings field; NaN when empty or not a number (logged).
double XmlValueToNumber(const TqorXMLField* field);

// Reader-thread values that are date-times: milliseconds since the epoch,
// 0 when none.
using TqorAtomicTime = std::atomic<qint64>;
