// The common base of model objects: time identifiers, saves with audit
// values, state and active changes, requests to the logger service,
// templates, journal texts and logging.
#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_model_internal.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>

namespace {

// Each holder keeps its callable in a function-local static, built on the first call. A setter may
// therefore run during static initialisation of another source file without depending on the
// order.
TqorModelCustomerResolver& Resolver()
{
    static TqorModelCustomerResolver r;
    return r;
}

TqorModelClock& Clock()
{
    static TqorModelClock c;
    return c;
}

TqorModelLogSink& Sink()
{
    static TqorModelLogSink s;
    return s;
}

}  // namespace

void SetModelCustomerResolver(TqorModelCustomerResolver resolver) { Resolver() = std::move(resolver); }

// Gives nullptr both when no resolver is installed and when ci.customer is not set, so the caller
// must test the result.
IqorModelCustomer* ModelCustomer(const RCustomerInfo& ci)
{
    return Resolver() && ci.customer ? Resolver()(ci.customer) : nullptr;
}

void SetModelClock(TqorModelClock clock) { Clock() = std::move(clock); }

// An installed clock replaces the system time for the whole model: SaveToServer stamps its saves
// from here and NewTimeId falls back to it.
QDateTime ModelNow() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

qint64 ModelNowMs() { return Clock() ? Clock()().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch(); }

void SetModelLogSink(TqorModelLogSink sink) { Sink() = std::move(sink); }

// The sink replaces AppLog rather than adding to it; once one is set, these messages reach AppLog
// only if the sink passes them on.
void ModelLog(const QString& text, TqorLoggingType type)
{
    if (Sink())
        Sink()(text, type);
    else
        AppLog(text, type);
}

// A missing field, a blank text and an unreadable one all give NAN, and only the unreadable one is
// logged. NAN is not equal even to itself, so callers have to test with std::isnan.
double XmlValueToNumber(const TqorXMLField* field)
{
    if (!field)
        return NAN;
    const QString text = field->AsString().trimmed();
    if (text.isEmpty())
        return NAN;
    bool ok = false;
    // The system locale is tried first, then the text with commas turned to dots in the C locale.
    // Under a Czech locale "12,5" is read by the first attempt, while "12.5" fails there and is
    // read by the second.
    double v = QLocale::system().toDouble(text, &ok);
    if (!ok)
        v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) {
        ModelLog(QStringLiteral("XmlValueToNumber \"%1\" nelze převést na číslo").arg(text), ltState);
        return NAN;
    }
    return v;
}

// ---------------------------------------------------------------------------
namespace qor_model {

// Throws when there is no db object, when it gives no connection name, or when that name is not
// registered with Qt. The server helpers here rely on this and make no check of their own.
QSqlDatabase ServerDb(IqorModelDb* db, const RCustomerInfo& ci)
{
    const QString name = db ? db->ServerConnectionName(ci) : QString();
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        throw EqorDatabaseError(QStringLiteral("Databáze zákazníka %1 není připojena").arg(ci.customer_id));
    // The false argument stops Qt from opening a closed connection at this point; the handle is
    // returned in whatever state it is.
    return QSqlDatabase::database(name, false);
}

// The count comes from the driver, and Qt reports -1 when it cannot be determined.
int ExecServer(IqorModelDb* db, const RCustomerInfo& ci, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(ServerDb(db, ci));
    TqorDataSet::ExecQuery(q, sql, params);
    return q.numRowsAffected();
}

// Reads the first column of the first row. No row gives an invalid QVariant. It also serves INSERT
// ... RETURNING statements, which hand back the new id as a result row.
QVariant ServerScalar(IqorModelDb* db, const RCustomerInfo& ci, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(ServerDb(db, ci));
    // Qt requires the forward-only mode to be set before the query is executed.
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Parameter names double as column names and placeholders. With a parameter name, idColumn
// client_id and given 7 the text becomes INSERT INTO T (name, client_id) VALUES (:name,
// :client_id) RETURNING client_id. With given 0 or less the id column is left out and the database
// supplies the value. params is taken by value, so the added id does not reach the caller's set.
int InsertReturningId(QSqlQuery& q, const QString& table, const QString& idColumn, int given, TqorParams params,
                      const QString& failure)
{
    if (given > 0)
        params.Add(idColumn, given);
    QStringList columns, values;
    for (const TqorParam& p : params.Items()) {
        columns << p.Name;
        values << u':' + p.Name;
    }
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                               .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), idColumn),
                           params);
    if (!q.next())
        throw EqorDatabaseError(failure);
    const int id = q.value(0).toInt();
    // Releases the result set, so the caller can go on using the same query object for its next
    // statement.
    q.finish();
    return id;
}

// Ids are counted separately for each customer: a highest id of 4 gives 5, and a customer with no
// rows gets 1 through COALESCE. The query only reads and reserves nothing; the number is taken
// once the caller inserts a row with it.
int NextIdInTransaction(QSqlQuery& q, const QString& table, const QString& idColumn, int customer_id)
{
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2 WHERE customer_id = :c")
                               .arg(idColumn, table),
                           TqorParams{{QStringLiteral("c"), customer_id}});
    const int id = q.next() ? q.value(0).toInt() : 1;
    q.finish();
    return id;
}

// ServerDb runs before the base constructor, so an unconnected customer throws before any
// transaction object exists.
TqorServerTransaction::TqorServerTransaction(IqorModelDb* db, const RCustomerInfo& ci)
    : TqorTransaction(ServerDb(db, ci))
{
}

// Finds child rows by customer and parent without scanning the dataset on every call. The groups
// are built on first use and rebuilt after the data version changes. The returned reference points
// into the index, and a rebuild for the same dataset and field invalidates it, so copy the rows if
// they must outlive further calls.
const std::vector<int>& TqorChildIndex::Rows(TqorDataSet* ds, const QString& parentField, int customer_id,
                                             int parent_id)
{
    // A shared empty vector lets a miss return a reference without adding an empty group to the
    // map.
    static const std::vector<int> none;
    if (!ds || !ds->Active())
        return none;
    const QString key = parentField.toLower();
    Entry& e = FEntries[ds][key];
    // Entries are found by the dataset's address, which a new dataset can reuse after the old one
    // is destroyed. The owner is therefore compared as well as the version.
    if (!e.Valid || e.Owner.data() != ds || e.Version != ds->DataVersion()) {
        e.Groups.clear();
        const int cc = ds->FieldIndex(QStringLiteral("customer_id"));
        const int pc = ds->FieldIndex(parentField);
        // If either column is missing, the groups stay empty and the entry still counts as valid,
        // so lookups find nothing until the data version changes.
        if (cc >= 0 && pc >= 0) {
            const int n = ds->RecordCount();
            for (int r = 0; r < n; ++r) {
                // r counts visible rows, while RowValue takes the underlying row index; it is this
                // underlying index that the groups hold and callers receive.
                const int row = ds->VisibleRowIndex(r);
                // Customer goes to the upper 32 bits and parent to the lower: customer 3 with
                // parent 7 gives 3 * 4294967296 + 7 = 12884901895. The quint32 cast keeps a
                // negative parent from spreading its sign into the customer half.
                const qint64 k = (qint64(ds->RowValue(row, cc).toInt()) << 32)
                                 | quint32(ds->RowValue(row, pc).toInt());
                e.Groups[k].push_back(row);
            }
        }
        e.Version = ds->DataVersion();
        e.Owner = ds;
        e.Valid = true;
    }
    // The key must be packed exactly as in the loop above, or no group would match.
    const auto it = e.Groups.find((qint64(customer_id) << 32) | quint32(parent_id));
    return it == e.Groups.end() ? none : it->second;
}

TqorChildIndex& ChildIndex()
{
    static TqorChildIndex index;
    return index;
}

}  // namespace qor_model

using namespace qor_model;

// On PostgreSQL the work is left to the server function; other engines raise the counter directly,
// where COALESCE makes a NULL counter become 1. If no client row matches, the UPDATE changes
// nothing and raises no error.
void IqorModelDb::qor_client_live(const RCustomerInfo& ci)
{
    QSqlDatabase db = ServerDb(this, ci);
    const TqorParams p{{QStringLiteral("customer_id"), ci.customer_id}, {QStringLiteral("client_id"), ci.client_id}};
    QSqlQuery q(db);
    if (TqorSqlDialect::EngineOf(db) == TqorSqlEngine::sePostgreSQL)
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT qor_client_live(:customer_id, :client_id)"), p);
    else
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE Client SET live_counter = COALESCE(live_counter, 0) + 1 "
                                              "WHERE customer_id = :customer_id AND client_id = :client_id"),
                               p);
}

// ---------------------------------------------------------------------------
TqorBaseObject::TqorBaseObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey)
    : ci(CustomerInfo), FRecordKey(pRecordKey), FDBMain(DbMain)
{
}

TqorBaseObject::~TqorBaseObject()
{
    // The row refers to the settings; drop the reference before either goes.
    if (qorRecord)
        qorRecord->XmlFields = nullptr;
}

// A table missing from the local cache is logged but does not stop the creation: the record is
// then built with a null dataset.
std::unique_ptr<TqorRecord> TqorBaseObject::MakeRecord(const QString& table, const RRecordKey& key)
{
    TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, table) : nullptr;
    TqorDataSet* remote = FDBMain ? FDBMain->GetRemoteTable(ci, table) : nullptr;
    if (!eds)
        Log(QStringLiteral("Tabulka %1 není v lokální cache zákazníka %2").arg(table).arg(ci.customer_id), ltError);
    return std::make_unique<TqorRecord>(key, eds, remote);
}

// Needs qorRecord to be in place already, because the settings object is created only when the row
// has an xmlcfg field. The record's pointer is cleared before reset() frees the old object, so it
// does not dangle.
void TqorBaseObject::CreateXmlFields(int recordType)
{
    if (qorRecord)
        qorRecord->XmlFields = nullptr;
    FxmlFields.reset();
    if (qorRecord && qorRecord->GetFieldByName(QStringLiteral("xmlcfg"))) {
        FxmlFields = std::make_unique<TqorXmlRecord>(0, recordType);
        qorRecord->XmlFields = FxmlFields.get();
    }
    // Forgetting the last text makes the next LoadXmlFields fill the new object even if the row
    // has not changed.
    FLastXmlText.clear();
    FXmlTextSeen = false;
}

// Returns true only when a new text was parsed and LoadData reported success. False covers an
// unchanged text, an empty one and a failed read alike, so it does not by itself mean an error.
bool TqorBaseObject::LoadXmlFields()
{
    if (!FxmlFields || !qorRecord)
        return false;
    // No field of the row changed since the text was last taken: the same text.
    const quint64 stamp = qorRecord->ValueStamp();
    if (FXmlTextSeen && stamp == FLastXmlStamp)
        return false;
    // Stored before the text is compared, so a change in some other field costs one text
    // comparison and later calls stop at the stamp again.
    FLastXmlStamp = stamp;
    const TqorField* f = qorRecord->GetFieldByName(QStringLiteral("xmlcfg"));
    const QString text = f ? f->AsString() : QString();
    // An unchanged text needs not even its checksum.
    if (FXmlTextSeen && text == FLastXmlText)
        return false;
    // Remembered before parsing, so an unreadable text is logged once and not on each call, until
    // the text changes.
    FLastXmlText = text;
    FXmlTextSeen = true;
    // Assigned before the empty check so that a cleared xmlcfg also reaches the settings object.
    FxmlFields->XmlCfg = text;
    if (text.isEmpty())
        return false;
    try {
        return FxmlFields->LoadData();
    } catch (const std::exception& e) {
        Log(QStringLiteral("Nastavení záznamu %1=%2 nelze přečíst: %3")
                .arg(FRecordKey.KeyFields, QString::number(Id()), QString::fromUtf8(e.what())),
            ltError);
        return false;
    }
}

// The object's own id is the second key value: the key customer_id;change_id with values 5 and 12
// gives 12. A key with fewer than two values gives -1.
int TqorBaseObject::Id() const
{
    return FRecordKey.KeyValues.size() > 1 ? FRecordKey.KeyValues.at(1).toInt() : -1;
}

// A missing record or field, a NULL and a value that cannot be converted all give 0, so callers
// cannot tell these from a stored zero.
int TqorBaseObject::FieldInt(const QString& name) const
{
    const TqorField* f = qorRecord ? qorRecord->GetFieldByName(name) : nullptr;
    if (!f || f->IsNull())
        return 0;
    try {
        return f->AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

QString TqorBaseObject::FieldStr(const QString& name) const
{
    const TqorField* f = qorRecord ? qorRecord->GetFieldByName(name) : nullptr;
    return f ? f->AsString() : QString();
}

// The id is written to this object's key, to the record's key and to the id field, so that the
// three agree after an insert. Short keys are padded first, because the id belongs at index 1.
void TqorBaseObject::SetNewId(const QString& idField, int id)
{
    while (FRecordKey.KeyValues.size() < 2)
        FRecordKey.KeyValues.append(QVariant());
    FRecordKey.KeyValues[1] = id;
    if (qorRecord) {
        RRecordKey& rk = qorRecord->RecordKey();
        while (rk.KeyValues.size() < 2)
            rk.KeyValues.append(QVariant());
        rk.KeyValues[1] = id;
        if (TqorField* f = qorRecord->GetFieldByName(idField))
            f->SetAsInteger(id);
    }
}

// Inserts a TimeData row and returns its time_id, or -1 on failure. Exceptions are logged and not
// passed on, so callers must test for a negative result. An invalid timeClient is replaced by
// ModelNow().
int TqorBaseObject::NewTimeId(const QDateTime& timeClient, const QVariant& datalogger_id)
{
    try {
        TqorParams p{{QStringLiteral("customer_id"), ci.customer_id},
                     {QStringLiteral("time_pc"), timeClient.isValid() ? timeClient : ModelNow()}};
        QString sql;
        // An invalid QVariant means that no datalogger is given; the column is then left out of
        // the statement instead of being bound.
        if (datalogger_id.isValid()) {
            p.Add(QStringLiteral("datalogger_id"), datalogger_id);
            sql = QStringLiteral("INSERT INTO TimeData (customer_id, time_pc, datalogger_id) "
                                 "VALUES (:customer_id, :time_pc, :datalogger_id) RETURNING time_id");
        } else {
            sql = QStringLiteral("INSERT INTO TimeData (customer_id, time_pc) VALUES (:customer_id, :time_pc) "
                                 "RETURNING time_id");
        }
        const QVariant id = ServerScalar(FDBMain, ci, sql, p);
        bool ok = false;
        const int v = id.toInt(&ok);
        return ok && v > 0 ? v : -1;
    } catch (const std::exception& e) {
        Log(QStringLiteral("GetNewTimeId: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

int TqorBaseObject::GetNewTimeId(const QDateTime& timeClient) { return NewTimeId(timeClient, QVariant()); }

// Turns the -1 of GetNewTimeId into an exception, so a save stops before writing anything without
// a time id. ci.SaveTime_id changes only on success.
void TqorBaseObject::TakeSaveTimeId()
{
    const int id = GetNewTimeId();
    if (id < 0)
        throw EqorDatabaseError(
            QStringLiteral("Nelze získat nový časový identifikátor (TimeData), záznam nebyl uložen"));
    ci.SaveTime_id = id;
}

// The time id and timestamp must be in ci before SaveData, which receives them through it.
int TqorBaseObject::SaveToServer()
{
    TakeSaveTimeId();
    ci.SaveTimeStamp = ModelNow();
    qorRecord->SaveData(ci);
    return 0;
}

// Saves with the caller's customer info and takes no time id or timestamp itself, so the caller
// must have filled in the audit values of aCi beforehand.
int TqorBaseObject::SaveToServer(RCustomerInfo& aCi)
{
    TqorLockRE lock(FDBMain);
    qorRecord->SaveData(aCi);
    return 0;
}

void TqorBaseObject::SetQORState(int aQorState, int /*aStateFlag*/, int /*aInterval*/)
{
    qorRecord->FieldByName(QStringLiteral("state"))->SetAsInteger(aQorState);
    // Fetched before the lock is taken, so the lock is not held during this extra trip to the
    // server.
    TakeSaveTimeId();
    TqorLockRE lock(FDBMain);
    if (!qorRecord->SaveStateData(ci))
        throw EqorDatabaseError(QStringLiteral("Stav nelze uložit: záznam %1=%2 na serveru neexistuje")
                                    .arg(FRecordKey.KeyFields)
                                    .arg(Id()));
}

// Goes through the general SaveData, whereas SetQORState uses SaveStateData and throws when that
// returns false.
void TqorBaseObject::SetQorActive(int aQorActive, int /*aActiveFlag*/, int /*aInterval*/)
{
    qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(aQorActive);
    TakeSaveTimeId();
    TqorLockRE lock(FDBMain);
    qorRecord->SaveData(ci);
}

// Joins the row's text and the settings' text, with a line break after the row part whenever that
// part is not empty, even if no settings text follows.
QString TqorBaseObject::GetDataForJournal()
{
    TqorLockRE lock(FDBMain);
    QString text = qorRecord ? qorRecord->GetDataForJournal() : QString();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    if (FxmlFields) {
        const QString x = FxmlFields->GetDataForJournal();
        if (!x.isEmpty())
            text += x;
    }
    return text;
}

// Reads from the local dataset, not the server. An uncached or inactive table gives an empty
// string, without a log entry.
QString TqorBaseObject::GetXmlTemplate(const QString& aKeyName)
{
    TqorLockE lock(FDBMain);
    TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("XmlTemplate")) : nullptr;
    if (!eds || !eds->Active())
        return QString();
    return eds->Lookup(QStringLiteral("key"), {aKeyName}, QStringLiteral("xml")).toString();
}

// Stores a request row with state 1 and returns its change_id, which ChangeHandlingResponse takes
// to read the row back. Failures give -1 instead of an exception.
int TqorBaseObject::ChangeHandlingRequest(int aChangeType, int aClientDestination, const QString& aRequest)
{
    try {
        const int timeId = GetNewTimeId();
        if (timeId < 0)
            return -1;
        const TqorParams p{{QStringLiteral("customer_id"), ci.customer_id},
                           {QStringLiteral("client_id"), ci.client_id},
                           {QStringLiteral("client_id_destination"), aClientDestination},
                           {QStringLiteral("change_type"), aChangeType},
                           {QStringLiteral("request"), aRequest},
                           {QStringLiteral("time_id_created"), timeId}};
        // The :client_id placeholder is used twice, so the requesting client is recorded both as
        // client_id and as client_id_source.
        const QVariant id = ServerScalar(
            FDBMain, ci,
            QStringLiteral("INSERT INTO ChangeHandling (customer_id, client_id, client_id_source, "
                           "client_id_destination, change_type, state, request, time_id_created) "
                           "VALUES (:customer_id, :client_id, :client_id, :client_id_destination, :change_type, 1, "
                           ":request, :time_id_created) RETURNING change_id"),
            p);
        bool ok = false;
        const int v = id.toInt(&ok);
        return ok ? v : -1;
    } catch (const std::exception& e) {
        Log(QStringLiteral("ChangeHandlingRequest: %1").arg(QString::fromUtf8(e.what())), ltError);
        return -1;
    }
}

// Reads the request row afresh on each call, so a caller can repeat it to see changes. A missing
// row and an error both give nullptr, but only the error is logged.
std::unique_ptr<TqorChangeResponse> TqorBaseObject::ChangeHandlingResponse(int aChangeId)
{
    try {
        auto r = std::make_unique<TqorChangeResponse>();
        r->DataSet = std::make_unique<TqorDataSet>();
        QSqlQuery q(ServerDb(FDBMain, ci));
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT * FROM ChangeHandling WHERE customer_id = :customer_id AND "
                                              "change_id = :change_id"),
                               {{QStringLiteral("customer_id"), ci.customer_id},
                                {QStringLiteral("change_id"), aChangeId}});
        TqorTableData data;
        TqorDataSet::ReadQuery(q, data);
        if (data.Rows.isEmpty())
            return nullptr;
        r->DataSet->AssignData(data);
        // The record works on a raw pointer to the dataset, so both are kept together in the
        // response object. The dataset must be filled before LoadData is called on the record.
        r->Record = std::make_unique<TqorRecord>(
            RRecordKey{QStringLiteral("customer_id;change_id"), {ci.customer_id, aChangeId}}, r->DataSet.get());
        r->Record->LoadData();
        return r;
    } catch (const std::exception& e) {
        Log(QStringLiteral("ChangeHandlingResponse: %1").arg(QString::fromUtf8(e.what())), ltError);
        return nullptr;
    }
}

void TqorBaseObject::Log(const QString& aText, TqorLoggingType loggingType) const { ModelLog(aText, loggingType); }

// Unlike ChangeHandlingRequest, this throws when no time id can be had. The customer is not added
// here, so keyColumns must carry customer_id along with the object's own key if the entry is to
// have it.
void TqorBaseObject::InsertJournal(const QList<QPair<QString, QVariant>>& keyColumns, int JournalType,
                                   int MessageType, const QString& MessageShort, const QString& MessageLog)
{
    const int timeId = GetNewTimeId();
    if (timeId < 0)
        throw EqorDatabaseError(
            QStringLiteral("Nelze získat nový časový identifikátor (TimeData), záznam žurnálu nebyl uložen"));
    QStringList cols, vals;
    TqorParams p;
    // Adds column, placeholder and value together so the three stay in step. The keys customer_id
    // and client_id yield (customer_id, client_id, journal_type, ...) and (:customer_id,
    // :client_id, :journal_type, ...). keyColumns must not repeat a column added below, since it
    // would then appear twice in the INSERT.
    auto add = [&](const QString& c, const QVariant& v) {
        cols << c;
        vals << QLatin1Char(':') + c;
        p.Add(c, v);
    };
    for (const auto& [c, v] : keyColumns)
        add(c, v);
    add(QStringLiteral("journal_type"), JournalType);
    add(QStringLiteral("message_type"), MessageType);
    // A new entry has not been changed yet, so both time columns get the same id.
    add(QStringLiteral("time_id_created"), timeId);
    add(QStringLiteral("time_id_changed"), timeId);
    add(QStringLiteral("message_short"), MessageShort);
    add(QStringLiteral("message_long"), MessageLog);
    ExecServer(FDBMain, ci,
               QStringLiteral("INSERT INTO Journal (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                         vals.join(QStringLiteral(", "))),
               p);
}
