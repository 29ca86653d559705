// The main data module's system tables: alarm links, background pictures,
// show types and their categories, companies and their locations, voice
// clips and the users who receive SMS. Each memory table is loaded by its
// Select, checked and marked by its row events, and written back row by row
// by the one marker-row writer below (the users editor's rows too).

#include "core/data/dm_main.h"

#include "core/base/u_logging.h"
#include "core/data/u_resource_strings.h"
#include "core/db/u_db_transaction.h"
#include "core/util/u_general_utils.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTime>

namespace {

const QString kUpdateFlag = QStringLiteral("UPDATE_FLAG");
const QString kInsertFlag = QStringLiteral("INSERT_FLAG");

// Returns the executed query itself, for callers that need RETURNING values or the affected row
// count. It is forward only, so its rows can be walked just once.
QSqlQuery RunQuery(const QSqlDatabase& db, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    return q;
}

TqorTableData ReadRows(const QSqlDatabase& db, const QString& sql, const TqorParams& params)
{
    QSqlQuery q = RunQuery(db, sql, params);
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    return data;
}

// Both markers start as false, so a freshly loaded row is skipped by WriteMarkedRow until a row
// event sets one of them.
void AddMarkers(TqorTableData& data)
{
    data.AddColumn(kUpdateFlag, ftBoolean, false);
    data.AddColumn(kInsertFlag, ftBoolean, false);
}

// A table loaded without the marker column reads as not marked.
bool Flag(TqorDataSet& ds, const QString& name)
{
    const TqorDataField f = ds.FindField(name);
    return f.IsValid() && VarToBoolDef(f.Value(), false);
}

// Lets one handler serve tables with different columns: a name the table lacks is skipped without
// an error.
void SetIfPresent(TqorDataSet& ds, const char* name, const QVariant& value)
{
    const TqorDataField f = ds.FindField(QLatin1String(name));
    if (f.IsValid())
        f.SetValue(value);
}

// Decides whether a required value was given. Text of blanks only and empty bytes do not count,
// while a number 0 or the time 00:00 does, so the default times of a new alarm link pass the
// check.
bool Filled(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString)
        return !v.toString().trimmed().isEmpty();
    if (v.typeId() == QMetaType::QByteArray)
        return !v.toByteArray().isEmpty();
    return true;
}

// Accepts ASCII letters, digits and underscores with no digit in front: link_id passes, while 1st,
// a.b and an empty name do not.
bool IsIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Keeps a table's row events off while markers are cleared (the clearing
// post must not be checked or written again), also when it throws.
class TRowEventsOff {
public:
    explicit TRowEventsOff(TqorDataSet& ds) : FDs(ds), FBefore(ds.BeforePost), FAfter(ds.AfterPost)
    {
        ds.BeforePost = nullptr;
        ds.AfterPost = nullptr;
    }
    ~TRowEventsOff()
    {
        FDs.BeforePost = FBefore;
        FDs.AfterPost = FAfter;
    }

private:
    TqorDataSet& FDs;
    std::function<void(TqorDataSet&)> FBefore, FAfter;
};

}  // namespace

// What the writer needs to know of one system table.
struct TMainDataModule::RMarkedTable {
    QString Table;
    QString NewId;                            // key the insert's sub-select computes; empty: given by the row
    QStringList Columns;                      // written by insert and update
    QStringList InsertColumns;                // written by insert only (customer_id: current customer when empty)
    QList<QPair<QString, QVariant>> InsertFixed;  // constant values of an insert
    QStringList UpdateKey;                    // WHERE of an update
    QString UpdateKeySource;                  // memory column of a one-column key, when not the key itself
    bool Audit = true;
    bool CustomerScoped = false;              // updates only the current customer's rows
};

// Picks the description by objectName, the name given in NewMemoryTable, so renaming a table there
// without changing it here would select another description. A name that matches none of the five
// gets the one for nUSERS.
const TMainDataModule::RMarkedTable& TMainDataModule::MarkedTable(const TqorDataSet* table)
{
    // The key of an update is read from LINK_ID_INT, the integer copy made by SelectInto, and
    // compared with link_id in the database.
    static const RMarkedTable alarmLink{
        QStringLiteral("ALARMLINK"), QStringLiteral("link_id"),
        {QStringLiteral("user_id"), QStringLiteral("email_crash"), QStringLiteral("email_alarm"),
         QStringLiteral("email_format"), QStringLiteral("sms_crash"), QStringLiteral("sms_alarm"),
         QStringLiteral("call_crash"), QStringLiteral("call_alarm"), QStringLiteral("time_from"),
         QStringLiteral("time_to"), QStringLiteral("active")},
        {QStringLiteral("customer_id"), QStringLiteral("object_id")}, {}, {QStringLiteral("link_id")},
        QStringLiteral("LINK_ID_INT"), true, false};
    // active stands in both lists: an insert takes the fixed true, and an update takes the value
    // in the row.
    static const RMarkedTable images{
        QStringLiteral("nBACKGROUNDIMAGES"), QStringLiteral("image_id"),
        {QStringLiteral("image_data"), QStringLiteral("active"), QStringLiteral("image_name")},
        {QStringLiteral("customer_id")}, {{QStringLiteral("active"), true}}, {QStringLiteral("image_id")},
        QString(), false, false};
    // category_id is written by the insert only, so moving an existing type to another category in
    // the memory table does not reach the database.
    static const RMarkedTable showTypes{
        QStringLiteral("nSHOWTYPES"), QStringLiteral("show_type_id"),
        {QStringLiteral("cz_type_text"), QStringLiteral("sk_type_text"), QStringLiteral("de_type_text"),
         QStringLiteral("an_type_text")},
        {QStringLiteral("category_id")}, {{QStringLiteral("text_value"), 0}, {QStringLiteral("active"), true}},
        {QStringLiteral("show_type_id")}, QString(), false, false};
    static const RMarkedTable company{
        QStringLiteral("nCOMPANY"), QStringLiteral("company_id"),
        {QStringLiteral("name"), QStringLiteral("name_short"), QStringLiteral("street"), QStringLiteral("town"),
         QStringLiteral("postcode"), QStringLiteral("country"), QStringLiteral("ico"), QStringLiteral("dic"),
         QStringLiteral("web"), QStringLiteral("phone"), QStringLiteral("email"), QStringLiteral("contact_user_id"),
         QStringLiteral("department"), QStringLiteral("department_short"), QStringLiteral("department_building"),
         QStringLiteral("department_floor"), QStringLiteral("department_location"),
         QStringLiteral("department_contact_user_id")},
        {QStringLiteral("customer_id")}, {}, {QStringLiteral("company_id")}, QString(), true, false};
    // There is no generated key here: the row brings customer_id and location_id itself, and
    // together they find it for an update. Only company_id can be changed.
    static const RMarkedTable locationCompany{
        QStringLiteral("nLocationCompany"), QString(), {QStringLiteral("company_id")},
        {QStringLiteral("customer_id"), QStringLiteral("location_id")}, {},
        {QStringLiteral("customer_id"), QStringLiteral("location_id")}, QString(), true, false};
    // The last flag adds the current customer to the WHERE, so a user row of another customer is
    // not found and the update is reported as failed.
    static const RMarkedTable users{
        QStringLiteral("nUSERS"), QStringLiteral("user_id"),
        {QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("password"),
         QStringLiteral("level"), QStringLiteral("personal_id"), QStringLiteral("title1"), QStringLiteral("title2"),
         QStringLiteral("department"), QStringLiteral("user_function"), QStringLiteral("phone1"),
         QStringLiteral("phone2"), QStringLiteral("phone3"), QStringLiteral("email1"), QStringLiteral("cardid"),
         QStringLiteral("active"), QStringLiteral("only_contact"), QStringLiteral("xmlcfg")},
        {QStringLiteral("customer_id")}, {}, {QStringLiteral("user_id")}, QString(), true, true};
    const QString name = table ? table->objectName() : QString();
    if (name == QLatin1String("mdAlarmLink"))
        return alarmLink;
    if (name == QLatin1String("mdImages"))
        return images;
    if (name == QLatin1String("mdShowTypes"))
        return showTypes;
    if (name == QLatin1String("mdCompany"))
        return company;
    if (name == QLatin1String("mdLocationCompany"))
        return locationCompany;
    return users;
}

// The module is the parent and so deletes the table with itself. The object name must be set
// because MarkedTable identifies the table by it.
TqorDataSet* TMainDataModule::NewMemoryTable(const char* name)
{
    auto* ds = new TqorDataSet(this);
    ds->setObjectName(QLatin1String(name));
    return ds;
}

// Common end of the Select methods: the rows are read completely, extended with the helper columns
// and only then put into the target, which is left on its first row. What the target held before
// is replaced, including markers not yet written.
bool TMainDataModule::SelectInto(TqorDataSet* target, const QString& sql, const TqorParams& params)
{
    TqorTableData data = ReadRows(CustomerDb(), sql, params);
    if (target == mdAlarmLink) {
        const int id = data.ColumnOf(QStringLiteral("link_id"));
        data.AddColumn(QStringLiteral("LINK_ID_INT"), ftInteger, QVariant());
        // The index is taken straight after AddColumn, while the new column is still the last one;
        // the markers added below come after it.
        const int link = data.Fields.size() - 1;
        for (TqorRow& row : data.Rows)
            row[link] = row.at(id).isNull() ? QVariant() : QVariant(row.at(id).toInt());
    }
    // These two tables have no description in MarkedTable and are not written back, so they need
    // no markers.
    if (target != mdTypesCategory && target != mdVoiceData)
        AddMarkers(data);
    target->AssignData(data);
    target->First();
    return true;
}

// ---------------------------------------------------------------------------
// Loading

bool TMainDataModule::SelectAlarmLink(int ObjectID)
{
    if (!ActualCustomer)
        return false;
    return SelectInto(mdAlarmLink,
                      QStringLiteral("SELECT * FROM ALARMLINK WHERE (customer_id = :CUSTOMER_ID) AND "
                                     "(object_id = :OBJECT_ID) ORDER BY link_id"),
                      TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                                 {QStringLiteral("OBJECT_ID"), ObjectID}});
}

// Reads the pictures of all loaded customers with one numbered parameter each: ids 3 and 7 give
// "customer_id IN (:C0,:C1)". An empty list leaves the WHERE out, and the pictures are then read
// without regard to customer.
bool TMainDataModule::SelectBackGroundImages()
{
    if (!LoadedCustomerIds)
        return false;
    if (!ActualCustomer)
        return false;
    QString sql = QStringLiteral("SELECT * FROM nBACKGROUNDIMAGES ");
    TqorParams params;
    QStringList names;
    const QList<int> ids = LoadedCustomerIds();
    for (int i = 0; i < ids.size(); ++i) {
        names << QStringLiteral(":C%1").arg(i);
        params.Add(QStringLiteral("C%1").arg(i), ids.at(i));
    }
    if (!names.isEmpty())
        sql += QStringLiteral("WHERE customer_id IN (%1) ").arg(names.join(u','));
    return SelectInto(mdImages, sql + QStringLiteral("ORDER BY image_id"), params);
}

bool TMainDataModule::SelectTypesCategory()
{
    if (!ActualCustomer)
        return false;
    return SelectInto(mdTypesCategory,
                      QStringLiteral("SELECT * FROM nTYPESCATEGORY WHERE active = :ACTIVE ORDER BY category_id"),
                      TqorParams{{QStringLiteral("ACTIVE"), true}});
}

// The inner join drops types whose category is inactive, even when the type itself is active.
// category_name comes along for reading only, as the description of nSHOWTYPES does not list it.
bool TMainDataModule::SelectShowType()
{
    if (!ActualCustomer)
        return false;
    return SelectInto(mdShowTypes,
                      QStringLiteral("SELECT ST.*, TC.category_name FROM nSHOWTYPES ST INNER JOIN nTYPESCATEGORY TC "
                                     "ON ST.category_id = TC.category_id WHERE (TC.active = :TC_ACTIVE) AND "
                                     "(ST.active = :ST_ACTIVE) ORDER BY ST.show_type_id"),
                      TqorParams{{QStringLiteral("TC_ACTIVE"), true}, {QStringLiteral("ST_ACTIVE"), true}});
}

// With false the companies of all customers are read, otherwise only those of the current one.
bool TMainDataModule::SelectCompany(bool aActualCustomer)
{
    if (!ActualCustomer)
        return false;
    QString sql = QStringLiteral("SELECT * FROM nCOMPANY ");
    TqorParams params;
    if (aActualCustomer) {
        sql += QStringLiteral("WHERE (customer_id = :CUSTOMER_ID) ");
        params.Add(QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId());
    }
    return SelectInto(mdCompany, sql + QStringLiteral("ORDER BY company_id"), params);
}

bool TMainDataModule::SelectLocationCompany()
{
    if (!ActualCustomer)
        return false;
    return SelectInto(mdLocationCompany,
                      QStringLiteral("SELECT * FROM nLocationCompany WHERE (customer_id = :CUSTOMER_ID) "
                                     "ORDER BY location_id"),
                      TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()}});
}

// Loads the clips marked ok and hands the voice object a new name-to-data map. The map is filled
// completely before it is passed on, so FVoice is given no half-filled set.
bool TMainDataModule::SelectVoiceData()
{
    if (!ActualCustomer)
        return false;
    if (!SelectInto(mdVoiceData, QStringLiteral("SELECT * FROM VOICEDATA WHERE ok = :OK ORDER BY voice_id"),
                    TqorParams{{QStringLiteral("OK"), true}}))
        return false;
    auto clips = std::make_shared<TVoiceClips>();
    const int nc = mdVoiceData->FieldIndex(QStringLiteral("name"));
    const int dc = mdVoiceData->FieldIndex(QStringLiteral("data"));
    if (nc >= 0 && dc >= 0)
        for (int r = 0, n = mdVoiceData->RecordCount(); r < n; ++r) {
            // Record numbers count visible rows, while RowValue wants the index in the stored
            // data, so each number is translated first.
            const int row = mdVoiceData->VisibleRowIndex(r);
            const QString name = mdVoiceData->RowValue(row, nc).toString();
            // Rows come in order of voice_id, so of several clips with the same name the one with
            // the lowest id is kept.
            if (!clips->contains(name))
                clips->insert(name, mdVoiceData->RowValue(row, dc).toByteArray());
        }
    if (FVoice)
        FVoice->SetClips(std::move(clips));
    return true;
}

bool TMainDataModule::LoadUserForGsm()
{
    if (!ActualCustomer)
        return false;
    SelectUsersInto(mdUserForGsm, -1, true, true);
    return true;
}

// ---------------------------------------------------------------------------
// Reading

std::unique_ptr<QStringList> TMainDataModule::GetShowTypes(TLanguage Lang, int CategoryID, int MaxStrLength,
                                                           bool EmptyStr)
{
    if (!ActualCustomer)
        return nullptr;
    // Czech is the column for lngCZ and for any language without a case of its own below.
    const char* column = "cz_type_text";
    switch (Lang) {
    case lngSK: column = "sk_type_text"; break;
    case lngDE: column = "de_type_text"; break;
    case lngAN: column = "an_type_text"; break;
    default: break;
    }
    TqorDataSet* cached = ActualCustomer->CachedTable(QStringLiteral("nSHOWTYPES"));
    if (!cached || !cached->Active())
        return nullptr;
    const int tc = cached->FieldIndex(QLatin1String(column));
    const int cc = cached->FieldIndex(QStringLiteral("category_id"));
    const int ac = cached->FieldIndex(QStringLiteral("active"));
    if (tc < 0 || cc < 0 || ac < 0)
        return nullptr;
    auto list = std::make_unique<QStringList>();
    const TqorTableData data = cached->Data();
    for (const TqorRow& row : data.Rows) {
        if (row.at(cc).isNull() || row.at(cc).toInt() != CategoryID || !VarToBoolDef(row.at(ac), false))
            continue;
        const QString text = row.at(tc).isNull() ? QString() : row.at(tc).toString();
        // A text that is too long is left out, not cut: with a limit of 10, one of 10 characters
        // stays and one of 11 is skipped. An empty text passes only when the caller asked for it.
        if ((text.isEmpty() && !EmptyStr) || text.size() > MaxStrLength)
            continue;
        list->append(text);
    }
    return list;
}

// Adds at most one picture, the active one with the lowest image_id, to the end of the caller's
// list, which is not cleared. When that picture has no data the result is false and later ones are
// not tried.
bool TMainDataModule::GetBackgroundPictures(QList<QByteArray>& ImageCollection)
{
    if (!ActualCustomer)
        return false;
    const TqorTableData data = ReadRows(CustomerDb(),
        QStringLiteral("SELECT image_data FROM nBACKGROUNDIMAGES WHERE (customer_id = :CUSTOMER_ID) AND "
                       "(active = :ACTIVE) ORDER BY image_id"),
        TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()}, {QStringLiteral("ACTIVE"), true}});
    if (data.Rows.isEmpty())
        return false;
    const QByteArray jpeg = data.Rows.first().first().toByteArray();
    if (jpeg.isEmpty())
        return false;
    ImageCollection.append(jpeg);
    return true;
}

// Returns the largest value of a column, or 0 when there is no customer, a name is refused or the
// table is empty. A caller therefore cannot tell an empty table from a refused name; the latter is
// also logged.
int TMainDataModule::GetMaxID(const QString& TableName, const QString& FieldName)
{
    if (!ActualCustomer)
        return 0;
    // Names go into the statement text: only plain identifiers pass.
    if (!IsIdentifier(TableName) || !IsIdentifier(FieldName)) {
        AppLog(QStringLiteral("GetMaxID: neplatný název %1.%2").arg(TableName, FieldName), ltError);
        return 0;
    }
    const TqorTableData data = ReadRows(
        CustomerDb(), QStringLiteral("SELECT MAX(%1) AS MAX_ID FROM %2").arg(FieldName, TableName), TqorParams());
    if (data.Rows.size() != 1 || data.Rows.first().first().isNull())
        return 0;
    return data.Rows.first().first().toInt();
}

// ---------------------------------------------------------------------------
// Writing back

bool TMainDataModule::WriteMarkedRow(TqorDataSet* table, const RMarkedTable& t)
{
    TqorDataSet& ds = *table;
    const bool insert = Flag(ds, kInsertFlag);
    if (!insert && !Flag(ds, kUpdateFlag))
        return false;
    // Reads a field in the form the database expects: a column the table lacks gives null, flags
    // become real booleans with null kept, and a date-time in a time column loses its date, so any
    // day at 08:30 becomes 08:30.
    auto value = [&ds](const QString& column) {
        const TqorDataField f = ds.FindField(column);
        if (!f.IsValid())
            return QVariant();
        QVariant v = f.Value();
        if (f.DataType() == ftBoolean || column == QLatin1String("active") || column == QLatin1String("only_contact"))
            return v.isNull() ? v : QVariant(VarToBoolDef(v, false));
        if (f.DataType() == ftTime || column.startsWith(QLatin1String("time_")))
            if (v.typeId() == QMetaType::QDateTime)
                return QVariant(v.toDateTime().time());
        return v;
    };
    TqorParams params;
    QStringList cols, values;
    // Keeps column list, placeholders and parameters in step; a column added to just one of them
    // would shift the INSERT values against their names.
    auto bind = [&](const QString& column, const QVariant& v) {
        cols << column;
        values << u':' + column;
        params.Add(column, v);
    };
    QString sql;
    if (insert) {
        for (const QString& c : t.InsertColumns) {
            QVariant v = value(c);
            // New pictures reach this point without a customer, as their OnNewRecord sets only the
            // marker.
            if (c == QLatin1String("customer_id") && v.isNull())
                v = ActualCustomer->CustomerId();
            bind(c, v);
        }
        // Fixed values go in before the ordinary columns, and the contains test below then skips a
        // column already bound. A new picture gives customer_id, active, image_data, image_name,
        // with active true whatever the row says.
        for (const auto& [c, v] : t.InsertFixed)
            bind(c, v);
        for (const QString& c : t.Columns)
            if (!cols.contains(c))
                bind(c, value(c));
    } else {
        for (const QString& c : t.Columns)
            bind(c, value(c));
    }
    if (t.Audit) {
        // Creation is recorded on insert only; the other three audit columns are rewritten at each
        // save, with SuperUserId when no user is known.
        if (insert)
            bind(QStringLiteral("time_id_created"), 0);
        bind(QStringLiteral("time_id_changed"), 0);
        bind(QStringLiteral("user_id_changed"), ActualUser.UserID.isNull() ? SuperUserId : ActualUser.UserID.toInt());
        bind(QStringLiteral("timestamp_changed"), QDateTime::currentDateTime());
    }
    QVariant newId;
    // The row counts as stored (new id, markers cleared) only after a checked commit.
    TqorTransaction tr(CustomerDb(), QString::fromUtf8("Uložení záznamu"));
    QSqlDatabase db = tr.Db();
    if (insert) {
        // The new identifier is taken inside the statement (largest of the
        // whole table + 1, 1 when empty) and read back, so the row can be
        // edited again before the list is reloaded.
        if (!t.NewId.isEmpty()) {
            // Prepended to both lists, so the key and its sub-select stay at the same position.
            // With 4 and 9 in the table the new key is 10. The sub-select is plain SQL text and
            // needs no parameter.
            cols.prepend(t.NewId);
            values.prepend(QStringLiteral("(SELECT CASE WHEN MAX(%1) IS NULL THEN 1 ELSE MAX(%1) + 1 END FROM %2)")
                               .arg(t.NewId, t.Table));
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.Table, cols.join(u','), values.join(u','));
        if (!t.NewId.isEmpty())
            sql += QStringLiteral(" RETURNING ") + t.NewId;
        QSqlQuery q = RunQuery(db, sql, params);
        if (!t.NewId.isEmpty()) {
            if (!q.next())
                throw EqorDatabaseError(QString::fromUtf8("Záznam nebyl uložen (%1).").arg(t.Table));
            // Not having affected exactly one row is an error as well for tables without a
            // generated key, where nothing can be read back.
            newId = q.value(0);
        } else if (q.numRowsAffected() != 1) {
            throw EqorDatabaseError(QString::fromUtf8("Záznam nebyl uložen (%1).").arg(t.Table));
        }
    } else {
        QStringList sets, where;
        for (const QString& c : cols)
            sets << c + QStringLiteral(" = :") + c;
        for (const QString& k : t.UpdateKey) {
            // The replacement source applies only to a key of one column, since a single name
            // could not supply the two parts of a composite key.
            const QVariant v = value(t.UpdateKey.size() == 1 && !t.UpdateKeySource.isEmpty() ? t.UpdateKeySource : k);
            // A null key would match no row in SQL, so it is reported here by name before the
            // statement runs.
            if (v.isNull())
                throw EqorDatabaseError(QString::fromUtf8("Záznam nemá klíč %1, nelze jej uložit.").arg(k));
            where << k + QStringLiteral(" = :KEY_") + k;
            // The KEY_ prefix keeps the parameters of the WHERE apart from those of SET, which are
            // named after the columns.
            params.Add(QStringLiteral("KEY_") + k, v);
        }
        if (t.CustomerScoped) {
            where << QStringLiteral("customer_id = :KEY_CUSTOMER");
            params.Add(QStringLiteral("KEY_CUSTOMER"), ActualCustomer->CustomerId());
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(t.Table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
        if (table == mdAlarmLink)
            AppLog(sql + QStringLiteral(" link: ") + value(QStringLiteral("LINK_ID_INT")).toString(), ltState);
        QSqlQuery q = RunQuery(db, sql, params);
        // No row means it was deleted meanwhile or belongs to another customer. The exception
        // leaves before the commit, so the markers stay for another attempt.
        if (q.numRowsAffected() != 1)
            throw EqorDatabaseError(QString::fromUtf8("Záznam nebyl uložen (%1): v databázi už není.").arg(t.Table));
    }

    tr.Commit();

    // Markers cleared (and the new key kept) without the row events.
    const bool editing = ds.State() == dsEdit || ds.State() == dsInsert;
    TRowEventsOff off(ds);
    if (!editing)
        ds.Edit();
    try {
        // Valid only after an insert with a generated key. Without the key in the row, its next
        // update would stop at the null key test above.
        if (newId.isValid()) {
            SetIfPresent(ds, t.NewId.toLatin1().constData(), newId);
            // Updates of alarm links take their key from this copy, so it has to follow link_id.
            if (table == mdAlarmLink)
                SetIfPresent(ds, "LINK_ID_INT", newId.toInt());
            const TqorDataField customer = ds.FindField(QStringLiteral("customer_id"));
            if (t.InsertColumns.contains(QLatin1String("customer_id")) && customer.IsValid() && customer.IsNull())
                customer.SetValue(ActualCustomer->CustomerId());
        }
        SetIfPresent(ds, "INSERT_FLAG", false);
        SetIfPresent(ds, "UPDATE_FLAG", false);
        if (!editing)
            ds.Post();
    } catch (...) {
        if (!editing)
            ds.Cancel();
        throw;
    }
    return true;
}

// Saves all marked rows of a table, each in its own transaction. It stops at the first refused
// row: rows before it are stored and have lost their markers, so the next call goes on from the
// refused one. Returns false when there is no customer, the table is closed or a row was refused.
bool TMainDataModule::UpdateOrInsertMarked(TqorDataSet* table)
{
    if (!ActualCustomer || !table->Active())
        return false;
    const RMarkedTable& t = MarkedTable(table);
    if (table->State() == dsEdit || table->State() == dsInsert) {
        try {
            table->Post();  // a pending edit is checked and marked first
        } catch (const EAbort&) {
            return false;
        }
    }
    // The loop moves the current record, so the position is kept and put back afterwards, also
    // after an error.
    const int remembered = table->RecNo();
    bool ok = true;
    for (table->First(); !table->Eof(); table->Next()) {
        try {
            WriteMarkedRow(table, t);
        } catch (const EqorError& e) {
            // Alarm links decide who is alarmed: a refused row is never
            // dropped quietly; it keeps its markers for the next attempt.
            AppLog(QStringLiteral("UpdateOrInsert %1: %2").arg(t.Table, e.Message()), ltError);
            Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + e.Message(),
                    mdtError);
            ok = false;
            break;
        }
    }
    table->SetRecNo(remembered);
    return ok;
}

bool TMainDataModule::UpdateOrInsertAlarmLink() { return UpdateOrInsertMarked(mdAlarmLink); }
bool TMainDataModule::UpdateOrInsertBackGroundImages() { return UpdateOrInsertMarked(mdImages); }
bool TMainDataModule::UpdateOrInsertShowType() { return UpdateOrInsertMarked(mdShowTypes); }
bool TMainDataModule::UpdateOrInsertCompany() { return UpdateOrInsertMarked(mdCompany); }
bool TMainDataModule::UpdateOrInsertLocationCompany() { return UpdateOrInsertMarked(mdLocationCompany); }

// Writes only the current row of the users editor. Unlike UpdateOrInsertMarked it catches nothing,
// so a refused write reaches the caller as an exception.
void TMainDataModule::UpdateOrInsertUser()
{
    if (!ActualCustomer)
        return;
    WriteMarkedRow(mdUsersEdit, MarkedTable(mdUsersEdit));
}

// Updates the current user in the table "user", which is quoted because the word is reserved in
// PostgreSQL. It does not look at the markers or change them, and it returns false after logging a
// database error.
bool TMainDataModule::aUpdateUserDataExecute()
{
    if (!ActualCustomer || !mdUsersEdit->Active() || mdUsersEdit->Eof())
        return false;
    // Names serve both as memory fields and as database columns. password, personal_id,
    // only_contact and xmlcfg, which the nUSERS description also stores, are left untouched by
    // this update.
    static const char* const kColumns[] = {"active", "first_name", "last_name", "title1", "title2",
                                           "department", "user_function", "phone1", "phone2", "phone3",
                                           "email1", "cardid", "level"};
    TqorParams params;
    QStringList sets;
    for (const char* c : kColumns) {
        const QString name = QLatin1String(c);
        QVariant v = mdUsersEdit->FieldByName(name).Value();
        // A missing value is stored as false, so the column does not receive null from here.
        if (name == QLatin1String("active"))
            v = VarToBoolDef(v, false);
        sets << name + QStringLiteral(" = :") + name;
        params.Add(name, v);
    }
    params.Add(QStringLiteral("KEY_USER_ID"), mdUsersEdit->FieldByName(QStringLiteral("user_id")).Value());
    try {
        RunQuery(CustomerDb(),
                 QStringLiteral("UPDATE \"user\" SET %1 WHERE user_id = :KEY_USER_ID").arg(sets.join(QStringLiteral(", "))),
                 params);
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("aUpdateUserDataExecute: ") + e.Message(), ltError);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Row events

void TMainDataModule::CheckRequired(TqorDataSet& ds, std::initializer_list<const char*> columns, const QString& message)
{
    for (const char* c : columns) {
        const TqorDataField f = ds.FindField(QLatin1String(c));
        if (!f.IsValid() || !Filled(f.Value())) {
            Message(message, mdtRequired);
            throw EAbort();
        }
    }
}

// Connects the tables to the marker scheme: OnNewRecord sets INSERT_FLAG and defaults, BeforePost
// checks the row and sets UPDATE_FLAG, and WriteMarkedRow later acts on both. The tables must
// exist before this runs.
void TMainDataModule::BindSystemTableEvents()
{
    // The text is fetched once and copied into the handlers, so a later change of its resource
    // shows only after binding again.
    const QString required = GetResourceString("MSG_RequiredData");
    const QString missing = QString::fromUtf8("Nejsou vyplněny povinné údaje!");
    auto markUpdate = [](TqorDataSet& ds) { SetIfPresent(ds, "UPDATE_FLAG", true); };
    // Evaluated whenever a record is added, not when the events are bound, so new rows get the
    // customer that is current at that moment.
    auto currentCustomer = [this]() { return ActualCustomer ? QVariant(ActualCustomer->CustomerId()) : QVariant(); };

    mdAlarmLink->OnNewRecord = [currentCustomer](TqorDataSet& ds) {
        SetIfPresent(ds, "INSERT_FLAG", true);
        SetIfPresent(ds, "customer_id", currentCustomer());
        SetIfPresent(ds, "active", true);
        SetIfPresent(ds, "time_from", QTime(0, 0));
        SetIfPresent(ds, "time_to", QTime(0, 0));
        SetIfPresent(ds, "email_format", 0);
    };
    mdAlarmLink->BeforePost = [this, required, markUpdate](TqorDataSet& ds) {
        CheckRequired(ds, {"user_id", "time_from", "time_to"}, required);
        // Marked only after the check has passed, because CheckRequired leaves by exception. The
        // other handlers keep this order too.
        markUpdate(ds);
    };
    mdCompany->OnNewRecord = [currentCustomer](TqorDataSet& ds) {
        SetIfPresent(ds, "INSERT_FLAG", true);
        SetIfPresent(ds, "customer_id", currentCustomer());
    };
    mdCompany->BeforePost = [this, required, markUpdate](TqorDataSet& ds) {
        CheckRequired(ds, {"name", "name_short"}, required);
        markUpdate(ds);
    };
    // This copies the handler as it is now, so the assignment for mdCompany has to stay above. The
    // same holds for mdShowTypes, which takes over the one of mdImages.
    mdLocationCompany->OnNewRecord = mdCompany->OnNewRecord;
    // No required fields are checked here; an update without customer_id or location_id is stopped
    // later by the key test in WriteMarkedRow.
    mdLocationCompany->BeforePost = markUpdate;
    mdImages->OnNewRecord = [](TqorDataSet& ds) { SetIfPresent(ds, "INSERT_FLAG", true); };
    mdImages->BeforePost = [this, missing, markUpdate](TqorDataSet& ds) {
        CheckRequired(ds, {"image_data"}, missing);
        markUpdate(ds);
    };
    mdShowTypes->OnNewRecord = mdImages->OnNewRecord;
    mdShowTypes->BeforePost = [this, missing, markUpdate](TqorDataSet& ds) {
        // Only the Czech text is required; the other languages may stay empty, and GetShowTypes
        // then skips them unless empty texts are wanted.
        CheckRequired(ds, {"category_id", "cz_type_text"}, missing);
        markUpdate(ds);
    };
    auto newUser = [](TqorDataSet& ds) {
        SetIfPresent(ds, "INSERT_FLAG", true);
        SetIfPresent(ds, "only_contact", false);
        SetIfPresent(ds, "active", true);
        SetIfPresent(ds, "level", 0);
        SetIfPresent(ds, "IMAGE_INDEX", 0);
        SetIfPresent(ds, "phone3", QStringLiteral("+420"));
    };
    // The three user tables share the defaults, and SetIfPresent passes over any column one of
    // them lacks. Only OnNewRecord is set here, so this method adds neither a check nor
    // UPDATE_FLAG to their posts.
    for (TqorDataSet* users : {mdUsersEdit, mdUsersForLogin, mdUserForGsm})
        users->OnNewRecord = newUser;
}
