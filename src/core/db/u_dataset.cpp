/*
 * Keeps the rows of a query, a table or a hand-made column list in memory and gives them a cursor,
 * an edit buffer, a filter, key search and write-back. Opening reads through ExecQuery and
 * ReadQuery, and Reset swaps the result in between two signals that the table model forwards to
 * its views. Edit or Append, then SetCurrentValue, then Post is the order of a change, and the
 * database is written before the rows in memory. Touch marks the filtered view and the search
 * indexes stale. Select and InsertRows use no dataset state and prefer the SQLite or libpq handle
 * to Qt's query classes.
 */
#include "core/db/u_dataset.h"

#include "core/db/u_db_connection.h"
#include "core/db/u_db_deadline.h"
#include "core/db/u_sqlite_direct.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include "core/db/u_pg_direct.h"
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// PostgreSQL type oids the driver reports in QSqlField::typeID().
enum : int {
    kPgBool = 16,
    kPgBytea = 17,
    kPgInt8 = 20,
    kPgInt2 = 21,
    kPgInt4 = 23,
    kPgText = 25,
    kPgFloat4 = 700,
    kPgFloat8 = 701,
    kPgBpchar = 1042,
    kPgVarchar = 1043,
    kPgDate = 1082,
    kPgTime = 1083,
    kPgTimestamp = 1114,
    kPgTimestampTz = 1184,
    kPgNumeric = 1700,
};

// Writes size only for character columns with a positive length, so the caller has to set it
// beforehand. An oid not listed gives ftUnknown, which both readers take as the sign to decide by
// the driver's value type instead.
TFieldType FieldTypeOfPgOid(int oid, int length, int* size)
{
    switch (oid) {
    case kPgBool: return ftBoolean;
    case kPgBytea: return ftBlob;
    case kPgInt8: return ftLargeint;
    case kPgInt2: return ftSmallint;
    case kPgInt4: return ftInteger;
    case kPgText: return ftMemo;
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric: return ftFloat;
    case kPgBpchar:
    case kPgVarchar:
        // A varchar declared without a length arrives here with length -1 and leaves size as it
        // was.
        if (size && length > 0)
            *size = length;
        return ftWideString;
    case kPgDate: return ftDate;
    case kPgTime: return ftTime;
    case kPgTimestamp:
    case kPgTimestampTz: return ftDateTime;
    default: return ftUnknown;
    }
}

// The fallback for columns that neither an oid nor a declared type settles. UInt goes to the
// 64-bit type because its upper half, from 2147483648 on, does not fit an int.
TFieldType FieldTypeOfMetaType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return ftInteger;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QString: return ftWideString;
    default: return ftUnknown;
    }
}

// How texts of boolean columns read: engines and imports spell true in several ways.
bool TextIsTrue(const QString& text)
{
    // Blanks around the word and its case do not matter, so " Yes " is true; every text not in the
    // list, the empty one included, is false.
    const QString s = text.trimmed().toLower();
    return s == u"1" || s == u"t" || s == u"true" || s == u"y" || s == u"yes";
}

// Tries the text as it stands, then with a T in place of the blank at index 10, so "2024-05-01
// 10:20:30" is tried again as "2024-05-01T10:20:30". If no form fits, the result is an invalid
// QDateTime and nothing is thrown.
QDateTime ParseDateTimeText(const QString& s)
{
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        QString t = s;
        if (t.size() > 10 && t.at(10) == u' ')
            t[10] = u'T';
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
    }
    // A text with a zone or offset is turned into local time, because KeyPart compares the printed
    // forms and the same instant in two time specs would print differently.
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

// One part of a locate key: values that compare equal give equal texts.
QString KeyPart(const QVariant& v, bool caseInsensitive)
{
    // Null gets a text of its own, so it equals another null but not an empty string or zero.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\x01");
    switch (v.typeId()) {
    // The same texts as the integers 1 and 0, so a boolean key finds its row in an integer column
    // too.
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A whole double prints like an integer, so 5.0 and 5 both give "5". From 9.0e15 on, close
        // to where doubles stop holding each whole number, and for fractions, 17 digits are
        // printed, enough to tell any two doubles apart.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default: {
        // Only this branch looks at case. A text "5" gives the same key as the number 5, so a
        // search may pass either.
        const QString s = v.toString();
        return caseInsensitive ? s.toLower() : s;
    }
    }
}

// Each part ends with a separator character, so the pairs ("ab", "c") and ("a", "bc") give
// different keys although their letters run together the same way.
QString MakeKey(const QVariantList& parts, bool ci)
{
    QString k;
    for (const auto& p : parts) {
        k += KeyPart(p, ci);
        k += QChar(0x1f);
    }
    return k;
}

sqlite3_stmt* SqliteStatement(const QSqlQuery& query)
{
    const QSqlResult* r = query.result();
    if (!r)
        return nullptr;
    // Each Qt driver puts its own pointer type into the handle, so the type name is compared
    // before the memory is read as a sqlite3_stmt pointer. For another driver the answer is null,
    // and ReadQuery then decides the column types without SQLite.
    const QVariant h = r->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
        return *static_cast<sqlite3_stmt* const*>(h.data());
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TqorDataField

QString TqorDataField::FieldName() const { return Def().Name; }
TFieldType TqorDataField::DataType() const { return Def().DataType; }
int TqorDataField::Size() const { return Def().Size; }
const TqorFieldDef& TqorDataField::Def() const { return FDataSet->FieldDef(FIndex); }

// Read anew at each call: while an edit or insert is open the value comes from the edit buffer,
// otherwise from the current row. A field object can therefore be kept while the cursor moves.
QVariant TqorDataField::Value() const { return FDataSet->CurrentValue(FIndex); }

bool TqorDataField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// Dates come out day first whatever the locale, such as 01.05.2024 09:30:00. Null gives an empty
// string, so IsNull is needed where null and an empty text must be told apart.
QString TqorDataField::AsString() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

// The cast keeps 32 bits. ConvertValue may hold a 64-bit number in an integer column, so a column
// whose values can pass 2147483647 is to be read with AsLargeInt.
int TqorDataField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

// Null counts as 0, while a text that is no whole number throws with the value and the field name
// in the message.
qint64 TqorDataField::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0;
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    if (!ok)
        throw EqorDatabaseError(QStringLiteral("Hodnota \"%1\" pole %2 není celé číslo")
                                    .arg(v.toString(), FieldName()));
    return r;
}

// Null reads as 0.0; a value that cannot be read as a number throws instead of passing for zero.
double TqorDataField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    bool ok = false;
    const double r = v.toDouble(&ok);
    if (!ok)
        throw EqorDatabaseError(QStringLiteral("Hodnota \"%1\" pole %2 není číslo")
                                    .arg(v.toString(), FieldName()));
    return r;
}

bool TqorDataField::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return false;
    // QVariant::toBool takes nearly any non-empty text for true, even "n", so texts go through the
    // list of accepted words instead.
    if (v.typeId() == QMetaType::QString)
        return TextIsTrue(v.toString());
    return v.toBool();
}

// A plain date becomes the start of that day in local time. Null and a text that cannot be parsed
// both give an invalid QDateTime, not an exception.
QDateTime TqorDataField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QString)
        return ParseDateTimeText(v.toString());
    return v.toDateTime();
}

// Text is handed out as UTF-8, the same encoding ConvertValue uses when it turns text into bytes.
QByteArray TqorDataField::AsBytes() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

// Const because the field object itself stays the same; the change goes into the dataset's edit
// buffer. It throws unless Edit or Append was called before.
void TqorDataField::SetValue(const QVariant& v) const { FDataSet->SetCurrentValue(FIndex, v); }

void TqorDataField::Clear() const { FDataSet->SetCurrentValue(FIndex, QVariant()); }

// ------------------------------------------------------------------ TqorDataSet

TqorDataSet::TqorDataSet(QObject* parent) : QObject(parent) {}

TqorDataSet::~TqorDataSet() = default;

// An open dataset is closed before the name changes, so rows of one connection do not stay on show
// under another.
void TqorDataSet::SetConnectionName(const QString& connectionName)
{
    if (Active())
        Close();
    FConnectionName = connectionName;
}

QSqlDatabase TqorDataSet::Database() const
{
    // The second argument keeps Qt from opening the connection by itself, so the caller has to
    // test isOpen.
    return QSqlDatabase::database(FConnectionName, false);
}

QSqlDatabase TqorDataSet::LiveDatabase() const
{
    // A session the cache thread had to reconnect reopens before it is used.
    EnsureConnectionFresh(FConnectionName);
    return Database();
}

// SQL text and table name exclude each other: setting one empties the other. Open, FetchAllRows,
// Refresh and Locate tell the two modes apart by whether FTableName is empty.
void TqorDataSet::SetSql(const QString& sql)
{
    if (Active())
        Close();
    FSql = sql;
    FTableName.clear();
}

void TqorDataSet::SetTableName(const QString& tableName)
{
    if (Active())
        Close();
    // The name is tested before it is stored, but the dataset is already closed by then, so a
    // refused name leaves it closed with its former source.
    if (!TqorSqlDialect::IsPlainIdentifier(tableName))
        throw EqorDatabaseError(QStringLiteral("Neplatný název tabulky: %1").arg(tableName));
    FTableName = tableName;
    FSql.clear();
}

// Names the table that Post and Delete write to when the rows come from a query. An empty table
// name is accepted and leaves a query dataset with changes in memory only; an empty key list keeps
// the keys already set.
void TqorDataSet::SetUpdateTable(const QString& tableName, const QString& keyFields)
{
    if (!tableName.isEmpty() && !TqorSqlDialect::IsPlainIdentifier(tableName))
        throw EqorDatabaseError(QStringLiteral("Neplatný název tabulky: %1").arg(tableName));
    FUpdateTable = tableName;
    if (!keyFields.isEmpty())
        SetKeyFields(keyFields);
}

void TqorDataSet::SetKeyFields(const QString& keyFields)
{
    FKeyFields = SplitFieldList(keyFields);
}

// Collects definitions for CreateDataSet only. A dataset already open keeps its columns until it
// is created again.
void TqorDataSet::AddFieldDef(const QString& name, TFieldType type, int size, bool required)
{
    TqorFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    FFieldDefs.append(d);
}

void TqorDataSet::ClearFieldDefs() { FFieldDefs.clear(); }

// Opens with the collected definitions and no rows. The definitions are passed as a copy, so they
// outlast Close and the dataset can be created again. GoFirstQuiet then sends CurrentChanged,
// which Reset does not.
void TqorDataSet::CreateDataSet()
{
    Reset(FFieldDefs, {}, [this] { OpenedOnFirst(true); });
    GoFirstQuiet();
}

// Replaces columns and rows as a whole, for opening, closing, fetching and assigning alike. An
// edit buffer is thrown away without being posted, but FState is not touched here: settle or the
// caller has to set it. The search indexes may stay, as Touch raises the version they are checked
// against.
void TqorDataSet::Reset(QList<TqorFieldDef> fields, QList<TqorRow> rows, const std::function<void()>& settle)
{
    Q_EMIT DataAboutToReset();
    FFields = std::move(fields);
    FRows = std::move(rows);
    BuildFieldIndex();
    FEditBuffer.clear();
    FChanged.clear();
    FEditRow = -1;
    Touch();
    // The dataset takes the state it is left in before the grids are told:
    // a grid reads it at once and must see it open with its rows (or closed).
    if (settle)
        settle();
    Q_EMIT DataReset();
}

// Sets state and cursor without a signal, since it runs inside Reset before the views are told.
// With fetched false it must not ask RecordCount: the state is already dsBrowse, so that call
// would start reading the rows that are meant to wait.
void TqorDataSet::OpenedOnFirst(bool fetched)
{
    FFetched = fetched;
    FState = dsBrowse;
    const int n = fetched ? RecordCount() : 0;
    FBof = true;
    FEof = n == 0;
    FRecNo = n == 0 ? -1 : 0;
}

// Names are kept in lower case and the first column wins. If a join returns two columns called id,
// the name finds the first one and the second can be reached only by its number.
void TqorDataSet::BuildFieldIndex()
{
    FFieldIndex.clear();
    for (int i = 0; i < FFields.size(); ++i) {
        const QString k = FFields.at(i).Name.toLower();
        if (!FFieldIndex.contains(k))
            FFieldIndex.insert(k, i);
    }
}

// Has to follow each change of FRows: the version makes the indexes of Locate stale, the flag the
// filtered view.
void TqorDataSet::Touch()
{
    ++FDataVersion;
    FViewValid = false;
}

// Chooses among four ways: without a database the defined columns open empty, a table name or an
// on-demand query reads just the columns, and any other query reads its rows at once. A dataset
// that is already open is closed first, so a failure leaves it closed.
void TqorDataSet::Open()
{
    if (Active())
        Close();
    if (!HasDatabase()) {
        if (!FSql.isEmpty() || !FTableName.isEmpty())
            throw EqorDatabaseError(QStringLiteral("Dataset nemá přiřazenou databázi"));
        CreateDataSet();
        return;
    }
    QSqlDatabase db = LiveDatabase();
    if (!db.isValid() || !db.isOpen())
        throw EqorDatabaseError(QStringLiteral("Databáze %1 není připojena").arg(FConnectionName));
    if (!FTableName.isEmpty()) {
        FetchTableColumns();
        return;
    }
    // The condition is never true, so the server sends the columns and no rows; EnsureFetched
    // reads the rows at first need. The query is put in brackets as a subselect, so FSql must be
    // one SELECT without a closing semicolon.
    if (FFetchOnDemand) {
        TqorTableData data;
        ReadQueryData(QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(FSql), data);
        Reset(std::move(data.Fields), {}, [this] { OpenedOnFirst(false); });
        return;
    }
    TqorTableData data;
    ReadQueryData(FSql, data);
    Reset(std::move(data.Fields), std::move(data.Rows), [this] { OpenedOnFirst(true); });
    GoFirstQuiet();
}

// Reads into data and leaves the dataset's own fields and rows alone, so a statement that throws
// here has changed nothing. The caller hands the result to Reset.
void TqorDataSet::ReadQueryData(const QString& sql, TqorTableData& data)
{
    QSqlDatabase db = LiveDatabase();
    // Declared first, so it still covers the query's goodbye to the server.
    const TqorStatementDeadline cleanup(db, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecQuery(q, sql, FParams);
    ReadQuery(q, data);
    // Descriptions set before opening survive the reopen.
    for (auto& f : data.Fields)
        for (const auto& old : std::as_const(FFields))
            if (!old.Description.isEmpty() && old.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                f.Description = old.Description;
}

void TqorDataSet::FetchTableColumns()
{
    // Open has just renewed the connection through LiveDatabase, so the plain handle is enough
    // here.
    const TqorStatementDeadline cleanup(Database(), false);
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    ExecQuery(q,
              QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(TqorSqlDialect::QuoteIdentifier(FTableName)),
              {});
    TqorTableData data;
    ReadQuery(q, data);
    Reset(std::move(data.Fields), {}, [this] { OpenedOnFirst(false); });
}

// Reads the rows of a table or of an on-demand query and marks them as fetched. The cursor is left
// to the caller; EnsureFetched and Refresh follow up with GoFirstQuiet.
void TqorDataSet::FetchAllRows()
{
    if (FTableName.isEmpty()) {
        // A query read on demand: its rows now, with the columns they came with.
        TqorTableData data;
        ReadQueryData(FSql, data);
        Reset(std::move(data.Fields), std::move(data.Rows), [this] { FFetched = true; });
        return;
    }
    QSqlDatabase db = LiveDatabase();
    QString order;
    // Sorting by the primary key gives the same row order at each reading. A key of id and line
    // adds ORDER BY on both, in that order; a table without a key comes in the server's order.
    const QStringList pk = TqorSqlDialect::PrimaryKeyColumns(db, FTableName);
    for (const QString& c : pk)
        order += (order.isEmpty() ? QStringLiteral(" ORDER BY ") : QStringLiteral(", "))
                 + TqorSqlDialect::QuoteIdentifier(c);
    const TqorStatementDeadline cleanup(db, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecQuery(q, QStringLiteral("SELECT * FROM %1%2").arg(TqorSqlDialect::QuoteIdentifier(FTableName), order), {});
    TqorTableData data;
    ReadQuery(q, data);
    // The columns learned at opening are kept, with any descriptions set since. FFetched is set
    // before DataReset goes out, or a view asking for the row count at that signal would start the
    // fetch again.
    Reset(FFields, std::move(data.Rows), [this] { FFetched = true; });
}

// Called by the reading methods, so the first question about rows loads them. GoFirstQuiet comes
// back here through RecordCount and returns at once, because FFetched is set by then. While an
// edit or insert is open nothing is fetched.
void TqorDataSet::EnsureFetched()
{
    if (FState == dsBrowse && !FFetched) {
        FetchAllRows();
        GoFirstQuiet();
    }
}

// An open edit is dropped, not posted. SQL, table name, parameters and the definitions for
// CreateDataSet stay, so Open can follow directly.
void TqorDataSet::Close()
{
    if (FState == dsInactive)
        return;
    Reset({}, {}, [this] {
        FState = dsInactive;
        FFetched = true;
        FRecNo = -1;
        FBof = FEof = true;
        FIndexes.clear();
    });
}

// Reads the data again and tries to return to the same record by its key. An open edit is
// cancelled, not posted, so what was typed is lost.
void TqorDataSet::Refresh()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    // Keep the current row by its key where one is known.
    QStringList keys = FKeyFields;
    QVariantList keyValues;
    const int cur = CurrentRowIndex();
    if (cur >= 0) {
        for (const QString& k : keys) {
            const int c = FieldIndex(k);
            // With a key column missing the record cannot be named, so the keys are emptied and
            // the cursor ends on the first record.
            if (c < 0) {
                keys.clear();
                break;
            }
            keyValues << FRows.at(cur).at(c);
        }
    }
    // Rows kept only in memory have no source to be read from again, so just the cursor moves to
    // the first record.
    if (!HasDatabase()) {
        GoFirstQuiet();
        return;
    }
    if (!FTableName.isEmpty()) {
        FetchAllRows();
    } else {
        const bool wasFetched = FFetched;
        // Open closes first and thereby empties FFields, so the descriptions are kept aside here
        // and set again afterwards.
        const auto descFields = FFields;
        Open();
        for (const auto& d : descFields)
            if (!d.Description.isEmpty())
                SetFieldDescription(d.Name, d.Description);
        if (!wasFetched)
            return;  // read on demand and not read yet: it stays so
    }
    GoFirstQuiet();
    // If the record is gone, Locate returns false and the cursor stays on the first record, where
    // GoFirstQuiet has put it.
    if (cur >= 0 && !keys.isEmpty())
        Locate(keys.join(u';'), keyValues);
}

// Walks the columns without regard to case and gives the first match, or -1 if there is none.
int TqorTableData::ColumnOf(const QString& name) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Each row gets the value together with the new definition, since a row must have as many cells as
// there are fields. Rows read by Select with spare columns have the room reserved already.
void TqorTableData::AddColumn(const QString& name, TFieldType type, const QVariant& value)
{
    TqorFieldDef def;
    def.Name = name;
    def.DataType = type;
    Fields.append(def);
    for (TqorRow& row : Rows)
        row.append(value);
}

// Takes rows from outside as they are, without ConvertValue, so their cells must already fit the
// field types and their number the fields. It cancels an open edit and leaves the dataset open,
// even if it was closed.
void TqorDataSet::AssignData(const TqorTableData& data)
{
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    Reset(data.Fields, data.Rows, [this] {
        FIndexes.clear();
        OpenedOnFirst(true);
    });
    GoFirstQuiet();
}

// Gives the rows as held: the filter is not applied, an open edit is not included, and rows still
// waiting to be fetched are not read.
TqorTableData TqorDataSet::Data() const
{
    TqorTableData d;
    d.Fields = FFields;
    d.Rows = FRows;
    return d;
}

int TqorDataSet::FieldIndex(const QString& name) const
{
    auto it = FFieldIndex.constFind(name.toLower());
    return it == FFieldIndex.constEnd() ? -1 : it.value();
}

TqorDataField TqorDataSet::Fields(int i)
{
    if (i < 0 || i >= FFields.size())
        throw EqorDatabaseError(QStringLiteral("Pole číslo %1 neexistuje").arg(i));
    return TqorDataField(this, i);
}

TqorDataField TqorDataSet::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EqorDatabaseError(QStringLiteral("Pole \"%1\" neexistuje").arg(name));
    return TqorDataField(this, i);
}

// For columns that may be absent: an unknown name gives a default-made field, where FieldByName
// throws.
TqorDataField TqorDataSet::FindField(const QString& name)
{
    const int i = FieldIndex(name);
    return i < 0 ? TqorDataField() : TqorDataField(this, i);
}

// An unknown name is passed over in silence. No signal goes out, so a header already drawn shows
// the new text only when it is asked for again.
void TqorDataSet::SetFieldDescription(const QString& name, const QString& description)
{
    const int i = FieldIndex(name);
    if (i >= 0)
        FFields[i].Description = description;
}

// ---- navigation

void TqorDataSet::RebuildView()
{
    if (FViewValid)
        return;
    // The view lists raw row indexes in rising order, which the binary searches in Locate and Post
    // depend on. The filter must judge by the row index it is given: asking RecordCount from
    // inside it would start this rebuild again, as the view is not valid yet.
    FView.clear();
    if (FFiltered && FFilter) {
        for (int r = 0; r < FRows.size(); ++r)
            if (FFilter(*this, r))
                FView.append(r);
    }
    FViewValid = true;
}

// Counts the rows that pass the filter, not those held. On a dataset read on demand this is the
// call that loads the rows.
int TqorDataSet::RecordCount()
{
    if (FState == dsInactive)
        return 0;
    EnsureFetched();
    if (FFiltered && FFilter) {
        RebuildView();
        return static_cast<int>(FView.size());
    }
    return static_cast<int>(FRows.size());
}

// Turns a visible record number into an index into FRows. With a filter that passes rows 1 and 4,
// record 1 gives row 4 and record 2 gives -1.
int TqorDataSet::VisibleRowIndex(int recNo)
{
    if (recNo < 0)
        return -1;
    if (FFiltered && FFilter) {
        RebuildView();
        return recNo < FView.size() ? FView.at(recNo) : -1;
    }
    return recNo < FRows.size() ? recNo : -1;
}

// Being const it cannot rebuild the view: with a filter on and a stale view it answers -1, so a
// caller that has changed rows needs RebuildView or RecordCount first.
int TqorDataSet::CurrentRowIndex() const
{
    if (FState == dsInactive || FRecNo < 0)
        return -1;
    if (FFiltered && FFilter)
        return FViewValid && FRecNo < FView.size() ? FView.at(FRecNo) : -1;
    return FRecNo < FRows.size() ? FRecNo : -1;
}

// The signal goes out even if the number stays the same, because after a reload or deletion
// another record may stand behind it. Detail datasets reload by this signal.
void TqorDataSet::SetCurrent(int recNo)
{
    FRecNo = recNo;
    Q_EMIT CurrentChanged();
}

// Unlike First it neither posts an open edit nor demands an open dataset, so it can finish a load.
// The listeners still hear CurrentChanged.
void TqorDataSet::GoFirstQuiet()
{
    const int n = RecordCount();
    FBof = true;
    FEof = n == 0;
    SetCurrent(n == 0 ? -1 : 0);
}

// A number out of range returns false and leaves an open edit as it is. Otherwise the edit is
// posted before the cursor moves, and if Post throws, the cursor stays.
bool TqorDataSet::SetRecNo(int recNo)
{
    CheckActive();
    const int n = RecordCount();
    if (recNo < 0 || recNo >= n)
        return false;
    if (FState == dsEdit || FState == dsInsert)
        Post();
    // Both flags are cleared even on the first or last record: they tell that First, Last, Next or
    // Prior has met an end, not where the cursor stands.
    FBof = FEof = false;
    SetCurrent(recNo);
    return true;
}

bool TqorDataSet::Bof()
{
    EnsureFetched();
    return FBof;
}

bool TqorDataSet::Eof()
{
    EnsureFetched();
    return FEof;
}

// Posts an open edit before moving, as Last, Next and Prior do as well, so leaving a record saves
// it.
void TqorDataSet::First()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
    EnsureFetched();
    const int n = RecordCount();
    FBof = true;
    FEof = n == 0;
    SetCurrent(n == 0 ? -1 : 0);
}

void TqorDataSet::Last()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
    EnsureFetched();
    const int n = RecordCount();
    FEof = true;
    FBof = n == 0;
    // With no records this passes -1, the mark for no current record.
    SetCurrent(n - 1);
}

// On the last record the cursor stays and only FEof is set, without a signal. Of three records the
// loop "while not Eof, Next" therefore sees 0, 1 and 2 and ends with the cursor still on 2.
void TqorDataSet::Next()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
    EnsureFetched();
    const int n = RecordCount();
    if (FRecNo + 1 < n) {
        FBof = false;
        SetCurrent(FRecNo + 1);
    } else {
        FEof = true;
    }
}

// The mirror of Next: on the first record just FBof is set and the cursor stays.
void TqorDataSet::Prior()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
    EnsureFetched();
    if (FRecNo > 0) {
        FEof = false;
        SetCurrent(FRecNo - 1);
    } else {
        FBof = true;
    }
}

bool TqorDataSet::RowMatches(int rowIndex, const QList<int>& cols, const QVariantList& values,
                             unsigned options) const
{
    const bool ci = options & loCaseInsensitive;
    const TqorRow& row = FRows.at(rowIndex);
    for (int i = 0; i < cols.size(); ++i) {
        const QVariant& have = row.at(cols.at(i));
        const QVariant& want = values.at(i);
        // Partial matching concerns texts only: "Pra" finds "Praha", while a number or date must
        // still be equal in full. A null cell does not match, and an empty wanted text matches
        // each cell that is not null.
        if ((options & loPartialKey) && want.typeId() == QMetaType::QString && !want.isNull()) {
            if (have.isNull() || !have.toString().startsWith(want.toString(),
                                                             ci ? Qt::CaseInsensitive : Qt::CaseSensitive))
                return false;
            continue;
        }
        if (KeyPart(have, ci) != KeyPart(want, ci))
            return false;
    }
    return true;
}

// Moves to the first visible record whose key columns equal the values. In an unfetched table the
// server searches; otherwise an index or a scan does. An unknown column or a number of values that
// differs from the columns throws. Once rows are in memory, a miss returns false and leaves the
// cursor alone, though an open edit has been posted.
bool TqorDataSet::Locate(const QString& keyFields, const QVariantList& values, unsigned options)
{
    CheckActive();
    const QStringList keys = SplitFieldList(keyFields);
    if (keys.isEmpty() || keys.size() != values.size())
        throw EqorDatabaseError(QStringLiteral("Locate: počet klíčových polí a hodnot nesouhlasí (%1)").arg(keyFields));
    QList<int> cols;
    for (const QString& k : keys) {
        const int c = FieldIndex(k);
        if (c < 0)
            throw EqorDatabaseError(QStringLiteral("Pole \"%1\" neexistuje").arg(k));
        cols << c;
    }
    // Posting comes before the search because it changes rows, view and version; a row number
    // found earlier could point elsewhere afterwards.
    if (FState == dsEdit || FState == dsInsert)
        Post();
    if (!FFetched && !FTableName.isEmpty())
        return LocateOnServer(keys, values, options);
    EnsureFetched();

    const bool filtered = FFiltered && FFilter;
    if (filtered)
        RebuildView();
    int found = -1;
    // Up to 16 rows are just scanned. Partial keys are scanned too, as a hash finds only whole
    // keys.
    if (!(options & loPartialKey) && FRows.size() > 16) {
        const bool ci = options & loCaseInsensitive;
        // Folded and exact keys need separate indexes: fields ID and Name are indexed under
        // "id;name", and without regard to case under "id;name|ci".
        const QString indexName = keys.join(u';').toLower() + (ci ? QStringLiteral("|ci") : QString());
        LocateIndex& idx = FIndexes[indexName];
        // Built at the first search and used until the rows change. The columns are compared as
        // well, since the same names can stand at other positions after a reload.
        if (idx.Version != FDataVersion || idx.Columns != cols) {
            idx.Columns = cols;
            idx.Rows.clear();
            idx.Rows.reserve(FRows.size());
            // Filled backwards so that duplicate keys keep their first row, as a scan finds it.
            QVariantList parts;
            for (int r = static_cast<int>(FRows.size()) - 1; r >= 0; --r) {
                parts.clear();
                for (int c : cols)
                    parts << FRows.at(r).at(c);
                idx.Rows[MakeKey(parts, ci)] = r;
            }
            idx.Version = FDataVersion;
        }
        auto it = idx.Rows.constFind(MakeKey(values, ci));
        if (it != idx.Rows.constEnd()) {
            found = it.value();
            // The index knows just the first row of a key, which the filter may hide. If rows 3
            // and 8 share the key and only 8 is visible, the index gives 3 and the scan of the
            // view then finds 8.
            if (filtered && !std::binary_search(FView.cbegin(), FView.cend(), found)) {
                found = -1;
                for (int r : std::as_const(FView))
                    if (RowMatches(r, cols, values, options)) {
                        found = r;
                        break;
                    }
            }
        }
    } else if (filtered) {
        for (int r : std::as_const(FView))
            if (RowMatches(r, cols, values, options)) {
                found = r;
                break;
            }
    } else {
        for (int r = 0; r < FRows.size(); ++r)
            if (RowMatches(r, cols, values, options)) {
                found = r;
                break;
            }
    }
    if (found < 0)
        return false;
    // The cursor counts visible records, so the row index is turned into its place in the view:
    // row 4 in the view {1, 4} becomes record 1.
    const int recNo = filtered ? static_cast<int>(std::lower_bound(FView.cbegin(), FView.cend(), found) - FView.cbegin())
                               : found;
    FBof = FEof = false;
    SetCurrent(recNo);
    return true;
}

// Finds one record of a table not read yet without loading it. Only that row is held afterwards,
// and FFetched stays false, so RecordCount, First or Next will read the whole table later.
bool TqorDataSet::LocateOnServer(const QStringList& keys, const QVariantList& values, unsigned options)
{
    QString where;
    TqorParams params;
    for (int i = 0; i < keys.size(); ++i) {
        const QString col = TqorSqlDialect::QuoteIdentifier(keys.at(i));
        const QString p = QStringLiteral("k%1").arg(i);
        QString cond;
        const QVariant& v = values.at(i);
        // In SQL a comparison with null is not true even for null, so a null value needs IS NULL
        // and takes no parameter.
        if (v.isNull()) {
            cond = col + QStringLiteral(" IS NULL");
        } else if ((options & loPartialKey) && v.typeId() == QMetaType::QString) {
            QString pattern = v.toString();
            // The backslash is escaped first, or those added for % and _ would be doubled. The
            // text 50%_a becomes 50\%\_a, and the % added after it is the only wildcard left.
            pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
            params.Add(p, pattern + u'%');
            cond = (options & loCaseInsensitive)
                       ? QStringLiteral("LOWER(%1) LIKE LOWER(:%2) ESCAPE '\\'").arg(col, p)
                       : QStringLiteral("%1 LIKE :%2 ESCAPE '\\'").arg(col, p);
        } else if ((options & loCaseInsensitive) && v.typeId() == QMetaType::QString) {
            params.Add(p, v);
            cond = QStringLiteral("LOWER(%1) = LOWER(:%2)").arg(col, p);
        } else {
            params.Add(p, v);
            cond = QStringLiteral("%1 = :%2").arg(col, p);
        }
        where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + cond;
    }
    QSqlQuery q(LiveDatabase());
    q.setForwardOnly(true);
    // There is no ORDER BY, so among several matching rows the server chooses which one comes
    // back.
    ExecQuery(q, QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1")
                     .arg(TqorSqlDialect::QuoteIdentifier(FTableName), where),
              params);
    TqorTableData data;
    ReadQuery(q, data);
    // Still not fetched: only the row found is held.
    Reset(FFields, std::move(data.Rows));
    // A miss leaves the dataset without any held row and with both end flags set, unlike a search
    // in memory, which keeps the former record.
    if (FRows.isEmpty()) {
        FRecNo = -1;
        FBof = FEof = true;
        return false;
    }
    FBof = FEof = false;
    SetCurrent(0);
    return true;
}

// Reads one field of the matching row and leaves the cursor where it was; without a match the
// result is an invalid variant. It searches with Locate, so an open edit is posted.
QVariant TqorDataSet::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField)
{
    CheckActive();
    const int rc = FieldIndex(resultField);
    if (rc < 0)
        throw EqorDatabaseError(QStringLiteral("Pole \"%1\" neexistuje").arg(resultField));
    // Fetching first makes Locate search in memory. A search on the server would replace the rows,
    // and the saved record number would mean nothing.
    EnsureFetched();
    const int saveRecNo = FRecNo;
    const bool saveBof = FBof, saveEof = FEof;
    QVariant result;
    if (Locate(keyFields, values))
        result = FRows.at(CurrentRowIndex()).at(rc);
    // Locate has moved the cursor and told the listeners, so a second signal after putting it back
    // returns them to the old record.
    FRecNo = saveRecNo;
    FBof = saveBof;
    FEof = saveEof;
    Q_EMIT CurrentChanged();
    return result;
}

// ---- filter

void TqorDataSet::SetFilter(TFilter filter)
{
    // A new filter can change the number of visible rows, so views are told of a reset. FViewValid
    // falls before DataReset, or they would count by the old filter. The filter has an effect only
    // while SetFiltered is on.
    Q_EMIT DataAboutToReset();
    FFilter = std::move(filter);
    FViewValid = false;
    Q_EMIT DataReset();
    if (Active() && FFiltered)
        GoFirstQuiet();
}

void TqorDataSet::SetFiltered(bool filtered)
{
    // Leaving early when nothing changes spares a reset and keeps the cursor, which otherwise goes
    // to the first record.
    if (filtered == FFiltered)
        return;
    Q_EMIT DataAboutToReset();
    FFiltered = filtered;
    FViewValid = false;
    Q_EMIT DataReset();
    if (Active())
        GoFirstQuiet();
}

// ---- editing

void TqorDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EqorDatabaseError(QStringLiteral("Dataset není otevřen"));
}

void TqorDataSet::CheckEditing() const
{
    if (FState != dsEdit && FState != dsInsert)
        throw EqorDatabaseError(QStringLiteral("Dataset není v režimu editace"));
}

// Copies the current row into the buffer, and FRows stays as it was until Post. A second call
// changes nothing, so what was typed is kept. It does not fetch: with an on-demand source a record
// must have been reached first.
void TqorDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    const int r = CurrentRowIndex();
    if (r < 0)
        throw EqorDatabaseError(QStringLiteral("Dataset neobsahuje žádný záznam k editaci"));
    // The raw row index, not the record number, so Post finds the row whatever the filter shows.
    FEditRow = r;
    FEditBuffer = FRows.at(r);
    FChanged.assign(FFields.size(), false);
    FState = dsEdit;
}

void TqorDataSet::Append()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
    FEditRow = -1;
    // A buffer of invalid variants, that is nulls. The new record is not among the rows and not
    // counted until Post, and the cursor does not move.
    FEditBuffer = TqorRow(FFields.size());
    FChanged.assign(FFields.size(), false);
    // The state is set before OnNewRecord runs, so the handler can fill in fields. What it sets
    // counts as changed and goes into the INSERT.
    FState = dsInsert;
    if (OnNewRecord)
        OnNewRecord(*this);
}

void TqorDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    FEditBuffer.clear();
    FChanged.clear();
    FEditRow = -1;
    FState = dsBrowse;
    // The values shown may have come from the buffer, so the listeners are asked to read the
    // stored row again.
    Q_EMIT CurrentChanged();
}

// Meaningful during an edit, including BeforePost. Post and Cancel empty the list, so afterwards,
// also in AfterPost, the answer is false.
bool TqorDataSet::FieldChanged(int i) const
{
    return i >= 0 && i < static_cast<int>(FChanged.size()) && FChanged[i];
}

QVariant TqorDataSet::CurrentValue(int column) const
{
    if (column < 0 || column >= FFields.size())
        throw EqorDatabaseError(QStringLiteral("Pole číslo %1 neexistuje").arg(column));
    // The buffer wins over the stored row, so code that runs during an edit reads what was typed.
    if (FState == dsEdit || FState == dsInsert)
        return FEditBuffer.at(column);
    const int r = CurrentRowIndex();
    return r < 0 ? QVariant() : FRows.at(r).at(column);
}

void TqorDataSet::SetCurrentValue(int column, const QVariant& value)
{
    CheckEditing();
    if (column < 0 || column >= FFields.size())
        throw EqorDatabaseError(QStringLiteral("Pole číslo %1 neexistuje").arg(column));
    // The value takes the type of its column here, so rows typed in and rows read compare alike.
    // The field counts as changed even if the value equals the old one.
    FEditBuffer[column] = ConvertValue(value, FFields.at(column).DataType);
    FChanged[column] = true;
}

// Decides where changes go: the opened table first, then the update table. An empty answer makes
// Post and Delete work in memory only.
QString TqorDataSet::WriteTable() const
{
    if (!HasDatabase())
        return {};
    if (!FTableName.isEmpty())
        return FTableName;
    return FUpdateTable;
}

// Looked up at the first write if no key was set, then kept in FKeyFields, where Refresh uses it
// too for finding its record again. An empty answer is not kept as such and is asked for again the
// next time.
QStringList TqorDataSet::WriteKey()
{
    if (!FKeyFields.isEmpty())
        return FKeyFields;
    FKeyFields = TqorSqlDialect::PrimaryKeyColumns(Database(), WriteTable());
    return FKeyFields;
}

// Writes only the changed fields and puts the row the server returns into row. It reads FState, so
// it must run before Post leaves the edit. With name, column 1, changed, the statement is UPDATE t
// SET name = :v1 WHERE id = :k0 RETURNING *.
void TqorDataSet::PostToDatabase(TqorRow& row)
{
    const QString table = WriteTable();
    const QString quotedTable = TqorSqlDialect::QuoteIdentifier(table);
    TqorParams params;
    QString sql;
    if (FState == dsEdit) {
        QString sets;
        for (int c = 0; c < FFields.size(); ++c) {
            if (!FChanged[c])
                continue;
            const QString p = QStringLiteral("v%1").arg(c);
            sets += (sets.isEmpty() ? QString() : QStringLiteral(", "))
                    + TqorSqlDialect::QuoteIdentifier(FFields.at(c).Name) + QStringLiteral(" = :") + p;
            params.Add(p, row.at(c));
        }
        // Nothing was set, so nothing is sent, and Post closes the edit as usual.
        if (sets.isEmpty())
            return;
        const QStringList key = WriteKey();
        if (key.isEmpty())
            throw EqorDatabaseError(QStringLiteral("Tabulka %1 nemá klíč, záznam nelze uložit").arg(table));
        QString where;
        // The key comes from the stored row, not the buffer, so a changed key still finds its
        // record: turning id 5 into 7 sends SET id = 7 WHERE id = 5.
        const TqorRow& original = FRows.at(FEditRow);
        for (int i = 0; i < key.size(); ++i) {
            const int c = FieldIndex(key.at(i));
            if (c < 0)
                throw EqorDatabaseError(QStringLiteral("Klíčové pole \"%1\" chybí v datasetu").arg(key.at(i)));
            const QString p = QStringLiteral("k%1").arg(i);
            where += (where.isEmpty() ? QString() : QStringLiteral(" AND "))
                     + TqorSqlDialect::QuoteIdentifier(FFields.at(c).Name) + QStringLiteral(" = :") + p;
            params.Add(p, original.at(c));
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING *").arg(quotedTable, sets, where);
    } else {
        QString cols, vals;
        for (int c = 0; c < FFields.size(); ++c) {
            if (!FChanged[c])
                continue;
            const QString p = QStringLiteral("v%1").arg(c);
            cols += (cols.isEmpty() ? QString() : QStringLiteral(", ")) + TqorSqlDialect::QuoteIdentifier(FFields.at(c).Name);
            vals += (vals.isEmpty() ? QString() : QStringLiteral(", ")) + u':' + p;
            params.Add(p, row.at(c));
        }
        // If no field was set, the server fills in the whole row; an INSERT with an empty column
        // list would not be valid SQL.
        sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *").arg(quotedTable)
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *").arg(quotedTable, cols, vals);
    }
    QSqlQuery q(LiveDatabase());
    q.setForwardOnly(true);
    ExecQuery(q, sql, params);
    TqorTableData back;
    ReadQuery(q, back);
    // An UPDATE that returns no row has met none with this key and is an error. An INSERT that
    // returns none is accepted, and the typed values stay.
    if (back.Rows.isEmpty()) {
        if (FState == dsEdit)
            throw EqorDatabaseError(
                QStringLiteral("Záznam v tabulce %1 nebyl nalezen (mezitím jej změnil nebo smazal jiný uživatel)").arg(table));
        return;
    }
    // The server's row (identity values, defaults, triggers) wins.
    const TqorRow& server = back.Rows.first();
    // Matched by name, because the table may return more columns than the query has, or in another
    // order. Columns the table does not have, from a join for example, keep their buffer value.
    for (int i = 0; i < back.Fields.size(); ++i) {
        const int c = FieldIndex(back.Fields.at(i).Name);
        if (c >= 0)
            row[c] = ConvertValue(server.at(i), FFields.at(c).DataType);
    }
}

// Runs BeforePost, the check of required fields and the write to the database, and only then
// leaves the edit. If any of them throws, the state and the typed values stay and Post can be
// called again.
void TqorDataSet::Post()
{
    CheckEditing();
    if (BeforePost)
        BeforePost(*this);
    // Only for rows kept in memory. With a database the check is left to the server, where a
    // default or an identity may still fill the field.
    for (int c = 0; c < FFields.size(); ++c) {
        const TqorFieldDef& d = FFields.at(c);
        if (d.Required && !HasDatabase() && (FEditBuffer.at(c).isNull() || !FEditBuffer.at(c).isValid()))
            throw EqorDatabaseError(QStringLiteral("Pole \"%1\" musí mít hodnotu").arg(d.Name));
    }
    // Works on a copy, so the server's values reach the row but not the buffer.
    TqorRow row = FEditBuffer;
    if (!WriteTable().isEmpty())
        PostToDatabase(row);  // throws: the edit stays open
    // Browse state has to come before the signals: a listener reading a field while the state
    // still said edit would reach into the emptied buffer, and MasterChanged would ignore the
    // signal.
    const TDataSetState was = FState;
    FState = dsBrowse;
    FEditBuffer.clear();
    FChanged.clear();
    if (was == dsEdit) {
        const int r = FEditRow;
        FEditRow = -1;
        FRows[r] = row;
        Touch();
        Q_EMIT RowChanged(r);
        // A filtered row that no longer passes leaves the view.
        if (FFiltered && FFilter) {
            RebuildView();
            const auto it = std::lower_bound(FView.cbegin(), FView.cend(), r);
            const int n = static_cast<int>(FView.size());
            if (it == FView.cend() || *it != r) {
                // The place where the row would have stood now holds the next visible one. If row
                // 4 leaves the view {1, 4, 6}, pos is 1 and row 6 becomes current. If row 6
                // leaves, pos is 2 of 2, FEof is set and the cursor goes back to record 1.
                const int pos = static_cast<int>(it - FView.cbegin());
                FEof = pos >= n;
                SetCurrent(n == 0 ? -1 : std::min(pos, n - 1));
                if (AfterPost)
                    AfterPost(*this);
                return;
            }
        }
        Q_EMIT CurrentChanged();
    } else {
        FEditRow = -1;
        // The new row is announced as a full reset, not as one inserted row, and it stands at the
        // end whatever the sort order of the source.
        Q_EMIT DataAboutToReset();
        FRows.append(row);
        Touch();
        Q_EMIT DataReset();
        const int r = static_cast<int>(FRows.size()) - 1;
        int recNo = r;
        if (FFiltered && FFilter) {
            RebuildView();
            const auto it = std::lower_bound(FView.cbegin(), FView.cend(), r);
            // A new row the filter hides cannot be current, so the last visible one is taken, or
            // -1 if none is visible.
            recNo = (it != FView.cend() && *it == r) ? static_cast<int>(it - FView.cbegin()) : static_cast<int>(FView.size()) - 1;
        }
        FBof = FEof = false;
        SetCurrent(recNo);
    }
    if (AfterPost)
        AfterPost(*this);
}

// During an insert this only drops the new record, and an edit is cancelled before its stored row
// is deleted. The database goes first: if it refuses, the exception leaves the row in memory.
void TqorDataSet::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit)
        Cancel();
    const int r = CurrentRowIndex();
    if (r < 0)
        throw EqorDatabaseError(QStringLiteral("Dataset neobsahuje žádný záznam ke smazání"));
    const QString table = WriteTable();
    if (!table.isEmpty()) {
        const QStringList key = WriteKey();
        if (key.isEmpty())
            throw EqorDatabaseError(QStringLiteral("Tabulka %1 nemá klíč, záznam nelze smazat").arg(table));
        QString where;
        TqorParams params;
        for (int i = 0; i < key.size(); ++i) {
            const int c = FieldIndex(key.at(i));
            if (c < 0)
                throw EqorDatabaseError(QStringLiteral("Klíčové pole \"%1\" chybí v datasetu").arg(key.at(i)));
            const QString p = QStringLiteral("k%1").arg(i);
            where += (where.isEmpty() ? QString() : QStringLiteral(" AND "))
                     + TqorSqlDialect::QuoteIdentifier(FFields.at(c).Name) + QStringLiteral(" = :") + p;
            params.Add(p, FRows.at(r).at(c));
        }
        QSqlQuery q(LiveDatabase());
        // The number of rows deleted is not asked for, so a record already gone at the server
        // leaves the memory without an error.
        ExecQuery(q, QStringLiteral("DELETE FROM %1 WHERE %2").arg(TqorSqlDialect::QuoteIdentifier(table), where), params);
    }
    Q_EMIT DataAboutToReset();
    FRows.removeAt(r);
    Touch();
    Q_EMIT DataReset();
    const int n = RecordCount();
    if (n == 0) {
        FBof = FEof = true;
        SetCurrent(-1);
    } else {
        // The number stays, so the following record becomes current. If record 4 of five is
        // deleted, four remain and min(4, 3) gives the new last one.
        SetCurrent(std::min(FRecNo, n - 1));
    }
}

// ---- master / detail

void TqorDataSet::SetMasterSource(TqorDataSet* master, const QString& masterFields)
{
    // The old link is cut first, so a dataset follows one master at a time; a null master just
    // ends the link. The parameters are filled at the master's next CurrentChanged, not here.
    if (FMasterConnection)
        disconnect(FMasterConnection);
    FMaster = master;
    FMasterFields = SplitFieldList(masterFields);
    if (master)
        FMasterConnection = connect(master, &TqorDataSet::CurrentChanged, this, &TqorDataSet::MasterChanged);
}

// Copies the master's fields into parameters of the same names and runs the query again if one
// differs. A closed detail only gets the parameters and uses them when it opens.
void TqorDataSet::MasterChanged()
{
    if (!FMaster)
        return;
    // Values still being typed are not followed. Post and Cancel send CurrentChanged after the
    // state is back to browse, so the change arrives then.
    if (FMaster->State() == dsEdit || FMaster->State() == dsInsert)
        return;
    bool changed = false;
    for (const QString& f : std::as_const(FMasterFields)) {
        const int c = FMaster->FieldIndex(f);
        const QVariant v = c < 0 ? QVariant() : FMaster->CurrentValue(c);
        // Compared as key texts, so 5 as int and 5 as a 64-bit number count as equal and cause no
        // new query.
        if (!FParams.Contains(f) || KeyPart(FParams.Value(f), false) != KeyPart(v, false)) {
            FParams.Set(f, v);
            changed = true;
        }
    }
    if (changed && Active() && !FSql.isEmpty())
        Open();
}

// ---- conversion and query helpers

QVariant TqorDataSet::ConvertValue(const QVariant& v, TFieldType type)
{
    // Every form of null becomes an invalid variant. Past this point a number that cannot be
    // converted is handed back as it came, while a date or time text that cannot be read becomes
    // null.
    if (!v.isValid() || v.isNull())
        return QVariant();
    const int id = v.typeId();
    switch (FieldGroupOf(type)) {
    case TFieldGroup::fgInteger:
        if (id == QMetaType::Int)
            return v;
        if (id == QMetaType::Bool)
            return QVariant(v.toBool() ? 1 : 0);
        {
            // An INTEGER column of SQLite holds 64 bits: a value beyond int
            // stays whole as a 64-bit number instead of being cut.
            bool ok = false;
            qlonglong n = 0;
            if (id == QMetaType::Double) {
                const double d = v.toDouble();
                // The limit lies just below 2^63, about 9.22e18, so the rounding cannot overflow.
                // Infinity, NaN and larger values stay doubles.
                ok = std::isfinite(d) && std::abs(d) < 9.2e18;
                if (ok)
                    n = static_cast<qlonglong>(std::llround(d));
            } else {
                n = v.toLongLong(&ok);
            }
            // 3000000000 is above the int limit of 2147483647 and is returned as a 64-bit number;
            // 42 is returned as an int.
            if (ok)
                return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
                    ? QVariant(static_cast<int>(n)) : QVariant(n);
            // A blank text in a number column counts as null. Other texts, which SQLite allows in
            // such a column, are kept and make AsLargeInt throw when read.
            if (id == QMetaType::QString && v.toString().trimmed().isEmpty())
                return QVariant();
        }
        return v;
    case TFieldGroup::fgLargeInteger:
        if (id == QMetaType::LongLong)
            return v;
        {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok)
                return QVariant(n);
        }
        return v;
    case TFieldGroup::fgFloat:
        if (id == QMetaType::Double)
            return v;
        {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok)
                return QVariant(d);
        }
        return v;
    case TFieldGroup::fgBoolean:
        if (id == QMetaType::Bool)
            return v;
        if (id == QMetaType::QString)
            return QVariant(TextIsTrue(v.toString()));
        return QVariant(v.toLongLong() != 0);
    case TFieldGroup::fgDateTime:
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // Times are held in local time throughout, as KeyPart and the display formats print
            // them without converting.
            return dt.timeSpec() == Qt::LocalTime ? v : QVariant(dt.toLocalTime());
        }
        if (id == QMetaType::QString) {
            const QDateTime dt = ParseDateTimeText(v.toString());
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        if (id == QMetaType::QDate)
            return QVariant(v.toDate().startOfDay());
        return v;
    case TFieldGroup::fgDate:
        if (id == QMetaType::QDate)
            return v;
        // The day as the value itself shows it, with no change of zone before.
        if (id == QMetaType::QDateTime)
            return QVariant(v.toDateTime().date());
        if (id == QMetaType::QString) {
            const QString s = v.toString();
            // Only the first ten characters count, so "2024-05-01 10:20" gives 1 May 2024.
            QDate d = QDate::fromString(s.left(10), Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        return v;
    case TFieldGroup::fgTime:
        if (id == QMetaType::QTime)
            return v;
        if (id == QMetaType::QString) {
            QTime t = QTime::fromString(v.toString(), Qt::ISODateWithMs);
            if (!t.isValid())
                t = QTime::fromString(v.toString(), Qt::ISODate);
            return t.isValid() ? QVariant(t) : QVariant();
        }
        if (id == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        return v;
    case TFieldGroup::fgBlob:
        if (id == QMetaType::QByteArray)
            return v;
        if (id == QMetaType::QString)
            return QVariant(v.toString().toUtf8());
        return QVariant(v.toByteArray());
    case TFieldGroup::fgText:
        if (id == QMetaType::QString)
            return v;
        if (id == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(v.toByteArray()));
        return QVariant(v.toString());
    case TFieldGroup::fgUnknown:
    case TFieldGroup::fgOther:
        break;
    }
    return v;
}

namespace {

// The error of a failed statement; a session that lost its connection (cut
// by its deadline, or given up by libpq) is reported as lost, so that the
// callers' reconnection path runs and other sessions stop sending.
[[noreturn]] void ThrowStatementError(const QSqlQuery& query, const TqorStatementDeadline& deadline)
{
    const QString session = TqorStatementDeadline::SessionName(query.driver());
    // The deadline is asked about first: a session it has cut may look broken too, and the message
    // should name the time limit, not the driver's error.
    if (deadline.Expired()) {
        NoteConnectionLost(session);
        throw EqorConnectionLost(deadline.ExpiredMessage());
    }
    if (!session.isEmpty() && SessionBroken(query.driver())) {
        NoteConnectionLost(session);
        throw EqorConnectionLost(query.lastError().text());
    }
    throw EqorDatabaseError(query.lastError().text());
}

}  // namespace

// Runs one statement and returns only if it succeeded; the rows wait in the query for ReadQuery.
// The caller sets forward-only before the call if it wants it.
void TqorDataSet::ExecQuery(QSqlQuery& query, const QString& sql, const TqorParams& params)
{
    // Nothing is prepared on a closed connection (Qt would only warn), and
    // nothing is sent to a server that is known not to answer.
    if (!query.driver() || !query.driver()->isOpen())
        throw EqorDatabaseError(QStringLiteral("Databáze není připojena"));
    const QString session = TqorStatementDeadline::SessionName(query.driver());
    if (!session.isEmpty() && !ConnectionMaySend(session))
        throw EqorConnectionLost(QStringLiteral("Server databáze neodpovídá, příkaz nebyl odeslán"));
    // The deadline starts before prepare, since preparing is already a trip to a PostgreSQL server
    // and can hang like the execution.
    TqorStatementDeadline deadline(query);
    if (!query.prepare(sql))
        ThrowStatementError(query, deadline);
    for (const TqorParam& p : params.Items()) {
        QVariant v = p.Value;
        // SQLite keeps booleans as 0/1 and compares them as numbers. PostgreSQL
        // takes a quoted '1'/'0' into boolean and integer columns alike.
        if (v.typeId() == QMetaType::Bool)
            v = query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL
                    ? QVariant(QString(v.toBool() ? u'1' : u'0'))
                    : QVariant(v.toBool() ? 1 : 0);
        // Parameters without a name are bound in the order they come; the others are stored
        // without the colon, which is added here.
        if (p.Name.isEmpty())
            query.addBindValue(v);
        else
            query.bindValue(u':' + p.Name, v);
    }
    if (!query.exec())
        ThrowStatementError(query, deadline);
}

// Settles the type of each column first, then converts each cell to it. SQLite gives the declared
// type and PostgreSQL the type oid; where both say nothing, the type of the driver's value
// decides. Whatever data held before is dropped.
void TqorDataSet::ReadQuery(QSqlQuery& query, TqorTableData& data)
{
    // Rows of a forward-only PostgreSQL query arrive while they are read.
    TqorStatementDeadline deadline(query);
    const QSqlRecord rec = query.record();
    const int n = rec.count();
    data.Fields.clear();
    data.Rows.clear();
    sqlite3_stmt* stmt = SqliteStatement(query);
    QList<TFieldType> types;
    types.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        TqorFieldDef d;
        d.Name = f.name();
        int size = 0;
        TFieldType t = ftUnknown;
        if (stmt) {
            // Null for an expression such as count(*), which has no declared type; the driver's
            // value type is then used below.
            const char* decl = sqlite3_column_decltype(stmt, i);
            if (decl)
                t = TqorSqlDialect::FieldTypeOfDeclaredType(QString::fromUtf8(decl), &size);
        } else if (f.typeID() > 0) {
            t = FieldTypeOfPgOid(f.typeID(), f.length(), &size);
        }
        if (t == ftUnknown)
            t = FieldTypeOfMetaType(f.metaType().id());
        d.DataType = t;
        d.Size = size;
        d.Precision = f.precision() > 0 ? f.precision() : 0;
        d.Required = f.requiredStatus() == QSqlField::Required;
        data.Fields.append(d);
        types.append(t);
    }
    // A statement without a result set, such as a plain DELETE, ends here with no rows.
    if (!query.isSelect())
        return;
    while (query.next()) {
        TqorRow row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(ConvertValue(query.value(i), types.at(i)));
        data.Rows.append(std::move(row));
    }
    // A result broken off half-way is an error, never a shorter table.
    if (query.lastError().type() != QSqlError::NoError || deadline.Expired())
        ThrowStatementError(query, deadline);
}

namespace {

// The field type Qt's SQLite driver gives a column: by its declared type's
// name, or without one (an expression) by the storage class of the first
// row's value.
TFieldType SqliteDriverType(const char* decl, sqlite3_stmt* st, int i, bool hasRow)
{
    if (decl && *decl) {
        const QString t = QString::fromUtf8(decl).toLower();
        if (t == QLatin1String("integer") || t == QLatin1String("int"))
            return FieldTypeOfMetaType(QMetaType::Int);
        if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real")
            || t.startsWith(QLatin1String("numeric")))
            return FieldTypeOfMetaType(QMetaType::Double);
        if (t == QLatin1String("blob"))
            return FieldTypeOfMetaType(QMetaType::QByteArray);
        if (t == QLatin1String("boolean") || t == QLatin1String("bool"))
            return FieldTypeOfMetaType(QMetaType::Bool);
        // Any other declared name counts as text, as the driver does it.
        return FieldTypeOfMetaType(QMetaType::QString);
    }
    // In an empty result an expression has no value to judge by, so it is treated like a null and
    // its type stays unknown. For count(*) the first row holds an integer, which gives ftInteger.
    switch (hasRow ? sqlite3_column_type(st, i) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        return FieldTypeOfMetaType(QMetaType::Int);
    case SQLITE_FLOAT:
        return FieldTypeOfMetaType(QMetaType::Double);
    case SQLITE_BLOB:
        return FieldTypeOfMetaType(QMetaType::QByteArray);
    case SQLITE_TEXT:
        return FieldTypeOfMetaType(QMetaType::QString);
    default:
        return FieldTypeOfMetaType(QMetaType::UnknownType);
    }
}

// One cell as ConvertValue makes it of what Qt's driver would have read;
// the common kinds without the detour through a driver value.
QVariant SqliteCell(sqlite3_stmt* st, int i, TFieldType type)
{
    // The kind is asked of each cell and not of the column, because SQLite lets a cell hold
    // something other than its column declares.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER: {
        const qlonglong n = sqlite3_column_int64(st, i);
        switch (FieldGroupOf(type)) {
        case TFieldGroup::fgInteger:
            // The same split between int and 64 bits as in ConvertValue, so both ways of reading
            // give equal variants for equal data.
            return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
                       ? QVariant(static_cast<int>(n))
                       : QVariant(n);
        case TFieldGroup::fgLargeInteger:
            return QVariant(n);
        case TFieldGroup::fgBoolean:
            return QVariant(n != 0);
        default:
            return TqorDataSet::ConvertValue(QVariant(n), type);
        }
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        return FieldGroupOf(type) == TFieldGroup::fgFloat ? QVariant(d) : TqorDataSet::ConvertValue(QVariant(d), type);
    }
    case SQLITE_BLOB: {
        // SQLite's pointer holds only until the next step or conversion, so the bytes are copied.
        const QByteArray b(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        return TqorDataSet::ConvertValue(QVariant(b), type);
    }
    default: {
        // The text is asked for before its length: the call may convert the cell to UTF-8, and the
        // byte count has to be that of the converted text.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        QString s = QString::fromUtf8(t, sqlite3_column_bytes(st, i));
        if (FieldGroupOf(type) == TFieldGroup::fgText)
            return QVariant(std::move(s));
        return TqorDataSet::ConvertValue(QVariant(std::move(s)), type);
    }
    }
}

// ---- PostgreSQL through libpq, as Qt's driver reads and binds ----

// The statement with Qt's placeholders (":name" and "?") as $1..$n, and
// the parameter each $k takes. As Qt's own scan: quoted texts and names are
// skipped, "::" is a cast.
QByteArray PgPositional(const QString& sql, const TqorParams& params, std::vector<const TqorParam*>& order)
{
    // Builds the new text in one pass. "x = :id OR y = :id AND z = ?" becomes "x = $1 OR y = $1
    // AND z = $2", and order holds the parameter id, then the first unnamed one.
    QString out;
    out.reserve(sql.size() + 16);
    // Lower-case name to its number: a name used twice gets one $k and one entry in order.
    QHash<QString, int> byName;
    int positional = 0;
    std::vector<const TqorParam*> unnamed;
    for (const TqorParam& p : params.Items())
        if (p.Name.isEmpty())
            unnamed.push_back(&p);
    const auto named = [&](const QString& name) -> const TqorParam* {
        for (const TqorParam& p : params.Items())
            if (!p.Name.isEmpty() && p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &p;
        return nullptr;
    };
    QChar quote;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            // A doubled quote inside a text closes and reopens it at once, so 'it''s :x' is still
            // skipped as a whole.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        // Each question mark outside quotes is a placeholder, so PostgreSQL operators written with
        // that sign cannot be used in such a statement. If there are more marks than unnamed
        // parameters, the rest get a null pointer, which PgRun sends as null.
        if (c == u'?') {
            order.push_back(positional < int(unnamed.size()) ? unnamed[size_t(positional)] : nullptr);
            ++positional;
            out += u'$' + QString::number(order.size());
            continue;
        }
        // In a::text the first colon is followed by a colon and the second preceded by one, so
        // neither starts a name and both are copied.
        if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n
            && (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == u'_')) {
            qsizetype e = i + 1;
            while (e < n && (sql.at(e).isLetterOrNumber() || sql.at(e) == u'_'))
                ++e;
            const QString name = sql.mid(i + 1, e - i - 1);
            auto it = byName.constFind(name.toLower());
            if (it == byName.cend()) {
                order.push_back(named(name));
                it = byName.insert(name.toLower(), int(order.size()));
            }
            out += u'$' + QString::number(*it);
            // The loop adds one itself, so i stops on the last character of the name.
            i = e - 1;
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A parameter's text and type as Qt's driver sends the value: times with
// their offset as a timestamp with time zone, bytes as bytea, everything
// else as an untyped literal the statement's context types.
void PgParam(const QVariant& value, QByteArray& text, Oid& type, bool& isNull)
{
    isNull = !value.isValid() || value.isNull();
    // Type 0 leaves the choice to the server, which takes it from the context. For null, text
    // stays empty and the caller passes a null pointer.
    type = 0;
    if (isNull)
        return;
    switch (value.typeId()) {
    case QMetaType::Bool:
        text = value.toBool() ? "1" : "0";
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A local time prints without a zone, so it is given its offset first, as in
        // 2024-05-01T10:00:00.000+02:00. Without it the server would read the text in its own
        // session's zone.
        text = dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
        type = kPgTimestampTz;
        break;
    }
    case QMetaType::QDate:
        text = value.toDate().toString(Qt::ISODate).toUtf8();
        break;
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same double.
        text = QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::QByteArray:
        // PostgreSQL's hex form: the bytes 01 and ff are sent as \x01ff.
        text = "\\x" + value.toByteArray().toHex();
        type = kPgBytea;
        break;
    default:
        text = value.toString().toUtf8();
        break;
    }
}

// What Qt's driver reads of a column: length and precision from the
// column's size and modifier.
void PgLengthPrecision(const PGresult* r, int i, int& length, int& precision)
{
    constexpr int kVarHdrSz = 4;
    length = PQfsize(r, i);
    precision = PQfmod(r, i);
    switch (PQftype(r, i)) {
    case kPgTimestamp:
    case kPgTimestampTz:
        precision = 3;
        break;
    case kPgNumeric:
        // The modifier packs both numbers and adds 4. For numeric(10,2) it is 655366: shifted
        // right by 16 that gives 10, and less 4 with the upper half masked off it gives 2. Without
        // a modifier it is -1 and nothing is unpacked.
        if (precision != -1) {
            length = precision >> 16;
            precision = (precision - kVarHdrSz) & 0xffff;
        }
        break;
    case 1560: // bit
    case 1562: // varbit
        // For these types the modifier is the length itself, with no 4 added.
        length = precision;
        precision = -1;
        break;
    default:
        // A text column of variable size reports -1 and carries its limit in the modifier:
        // varchar(20) has 24, which less 4 gives 20.
        if (length == -1 && precision >= kVarHdrSz) {
            length = precision - kVarHdrSz;
            precision = -1;
        }
    }
}

// The value type Qt's driver gives a column of this type.
int PgDriverMetaType(Oid oid)
{
    switch (oid) {
    case kPgBool:
        return QMetaType::Bool;
    case kPgInt8:
        return QMetaType::LongLong;
    case kPgInt2:
    case kPgInt4:
    case 24:
    case 26:
    case 28:
    case 29:
        return QMetaType::Int;
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric:
        return QMetaType::Double;
    case 702:
    case 703:
    case kPgDate:
        return QMetaType::QDate;
    case kPgTime:
    case 1266:
        return QMetaType::QTime;
    case kPgTimestamp:
    case kPgTimestampTz:
        return QMetaType::QDateTime;
    case kPgBytea:
        return QMetaType::QByteArray;
    default:
        // Types without a case, such as uuid or json, are read as text.
        return QMetaType::QString;
    }
}

// One value as Qt's driver makes it of the text the server sent.
QVariant PgDriverValue(const char* val, int len, Oid oid)
{
    // Expects the server's text form and a value that is not null, which PgCell has tested. The
    // raw byte arrays do not copy, which is enough as the result outlives the call.
    switch (oid) {
    case kPgBool:
        return QVariant(val[0] == 't');
    case kPgInt8:
        return val[0] == '-' ? QVariant(QByteArray::fromRawData(val, len).toLongLong())
                             : QVariant(QByteArray::fromRawData(val, len).toULongLong());
    case kPgInt2:
    case kPgInt4:
    case 24: // regproc
    case 26: // oid
    case 28: // xid
    case 29: // cid
        return QVariant(QByteArray::fromRawData(val, len).toInt());
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric: {
        bool ok = false;
        double d = QByteArray::fromRawData(val, len).toDouble(&ok);
        if (!ok) {
            if (qstricmp(val, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(val, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(val, "-Infinity") == 0)
                d = -qInf();
            else
                return QVariant();
        }
        return QVariant(d);
    }
    case kPgDate:
        return QVariant(QDate::fromString(QString::fromLatin1(val, len), Qt::ISODate));
    case kPgTime:
    case 1266: // timetz
        return QVariant(QTime::fromString(QString::fromLatin1(val, len), Qt::ISODate));
    case kPgTimestamp:
    case kPgTimestampTz: {
        QDateTime dt = QDateTime::fromString(QString::fromLatin1(val, len), Qt::ISODate);
        return QVariant(dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime());
    }
    case kPgBytea: {
        size_t n = 0;
        // libpq allocates the decoded bytes, so they are copied into the array before PQfreemem
        // gives them back.
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &n);
        const QByteArray bytes(reinterpret_cast<const char*>(b), qsizetype(n));
        PQfreemem(b);
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(val, len));
    }
}

// A cell as ConvertValue makes it of the driver's value; the common kinds
// without the detour.
QVariant PgCell(const PGresult* r, int row, int i, Oid oid, TFieldType type)
{
    // Tested first because PQgetvalue returns an empty string for null, which would otherwise pass
    // for an empty text.
    if (PQgetisnull(r, row, i))
        return QVariant();
    const char* val = PQgetvalue(r, row, i);
    const int len = PQgetlength(r, row, i);
    const TFieldGroup g = FieldGroupOf(type);
    if ((oid == kPgText || oid == kPgVarchar || oid == kPgBpchar) && g == TFieldGroup::fgText)
        return QVariant(QString::fromUtf8(val, len));
    if (oid == kPgInt4 && g == TFieldGroup::fgInteger)
        return QVariant(QByteArray::fromRawData(val, len).toInt());
    return TqorDataSet::ConvertValue(PgDriverValue(val, len, oid), type);
}

// SQLite keeps the message of the latest call on the connection, so this has to be called straight
// after the one that failed.
[[noreturn]] void ThrowSqlite(sqlite3* h)
{
    throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
}

} // namespace

namespace {

// One statement through libpq under the session's deadline: a session the
// program has given up is not sent to, and a lost one is reported as lost.
PgResult PgExec(const QSqlDatabase& db, PGconn* c, const QByteArray& text, int np, const Oid* types,
                const char* const* values, int resultFormat = 0)
{
    const QString session = TqorStatementDeadline::SessionName(db.driver());
    if (!session.isEmpty() && !ConnectionMaySend(session))
        throw EqorConnectionLost(QStringLiteral("Server databáze neodpovídá, příkaz nebyl odeslán"));
    // Stands before the call below, which blocks until the whole answer is there.
    TqorStatementDeadline deadline(db.driver());
    // The parameters go as text, as no lengths or formats are passed; just the result may be asked
    // for in binary. The smart pointer frees the result on each way out, the exceptions included.
    PgResult r(PQexecParams(c, text.constData(), np, types, values, nullptr, nullptr, resultFormat), PQclear);
    // libpq gives no result object at all if the command could not be sent or memory ran out; that
    // is treated like a server error.
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        // Taken before the session is judged, so the text is that of this statement.
        const QString message = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        if (deadline.Expired()) {
            NoteConnectionLost(session);
            throw EqorConnectionLost(deadline.ExpiredMessage());
        }
        if (!session.isEmpty() && SessionBroken(db.driver())) {
            NoteConnectionLost(session);
            throw EqorConnectionLost(message);
        }
        throw EqorDatabaseError(message);
    }
    return r;
}

PgResult PgRun(const QSqlDatabase& db, PGconn* c, const QString& sql, const TqorParams& params, int resultFormat)
{
    std::vector<const TqorParam*> order;
    const QByteArray text = PgPositional(sql, params, order);
    const size_t np = order.size();
    // Sized in full before the loop, so the pointers put into values stay good until the statement
    // has run.
    std::vector<QByteArray> texts(np);
    std::vector<Oid> types(np, 0);
    std::vector<const char*> values(np, nullptr);
    for (size_t k = 0; k < np; ++k) {
        bool isNull = true;
        // A placeholder for which no parameter was given is sent as null.
        PgParam(order[k] ? order[k]->Value : QVariant(), texts[k], types[k], isNull);
        // An empty text still points to a terminating zero and arrives as an empty string; only a
        // null pointer means SQL null.
        values[k] = isNull ? nullptr : texts[k].constData();
    }
    return PgExec(db, c, text, int(np), types.data(), values.data(), resultFormat);
}

// The PostgreSQL side of Select. The whole result is in memory before the first row is read, so
// there is no half-read result to test for as in ReadQuery. Required is left at its default here.
void SelectPg(const QSqlDatabase& db, PGconn* c, const QString& sql, const TqorParams& params, TqorTableData& data,
              int spareColumns)
{
    data.Fields.clear();
    data.Rows.clear();
    const PgResult r = PgRun(db, c, sql, params, 0);
    const PGresult* res = r.get();
    const int n = PQnfields(res);
    std::vector<Oid> oids(static_cast<size_t>(n));
    QList<TFieldType> fieldTypes;
    fieldTypes.reserve(n);
    for (int i = 0; i < n; ++i) {
        TqorFieldDef d;
        d.Name = QString::fromUtf8(PQfname(res, i));
        oids[size_t(i)] = PQftype(res, i);
        int length = 0, precision = 0, size = 0;
        PgLengthPrecision(res, i, length, precision);
        TFieldType t = FieldTypeOfPgOid(int(oids[size_t(i)]), length, &size);
        // For example uuid: no entry in the oid list, but the driver gives a string, so the field
        // becomes ftWideString.
        if (t == ftUnknown)
            t = FieldTypeOfMetaType(PgDriverMetaType(oids[size_t(i)]));
        d.DataType = t;
        d.Size = size;
        d.Precision = precision > 0 ? precision : 0;
        data.Fields.append(d);
        fieldTypes.append(t);
    }
    const int rows = PQntuples(res);
    data.Rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        TqorRow values;
        // The spare room lets the caller add columns later without each row being allocated anew.
        values.reserve(n + spareColumns);
        for (int i = 0; i < n; ++i)
            values.append(PgCell(res, row, i, oids[size_t(i)], fieldTypes.at(i)));
        data.Rows.append(std::move(values));
    }
}

} // namespace

// With binary set the caller gets the columns in the server's binary form and has to decode them
// itself; PgDriverValue reads only text. The result belongs to the caller and is freed with the
// returned object.
PgResult PgExecParams(const QSqlDatabase& db, PGconn* c, const QString& sql, const TqorParams& params, bool binary)
{
    return PgRun(db, c, sql, params, binary ? 1 : 0);
}

// Reads a query into data in the same form as ReadQuery, but faster where the handle of the
// session can be had: SQLite directly, PostgreSQL through libpq, anything else through QSqlQuery.
// On a closed connection both handles are null, and ExecQuery throws.
void TqorDataSet::Select(const QSqlDatabase& db, const QString& sql, const TqorParams& params, TqorTableData& data,
                         int spareColumns)
{
    sqlite3* h = db.isOpen() ? SqliteHandle(db) : nullptr;
    if (!h) {
        // A session with a statement still running (a forward-only query
        // not read to its end) is left to the driver, which ends it first.
        PGconn* c = db.isOpen() ? PgHandle(db) : nullptr;
        if (c && PQtransactionStatus(c) != PQTRANS_ACTIVE) {
            SelectPg(db, c, sql, params, data, spareColumns);
            return;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        ExecQuery(q, sql, params);
        ReadQuery(q, data);
        return;
    }
    data.Fields.clear();
    data.Rows.clear();
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; whatever follows its semicolon is ignored.
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        ThrowSqlite(h);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    // Booleans as 0/1, as ExecQuery binds them; named parameters by name,
    // the others in order.
    std::vector<QVariant> values;
    // The converted values live in this list until the function ends, and the reserve keeps it
    // from moving them while it fills.
    values.reserve(size_t(params.Items().size()));
    int positional = 0;
    for (const TqorParam& p : params.Items()) {
        values.push_back(p.Value.typeId() == QMetaType::Bool ? QVariant(p.Value.toBool() ? 1 : 0) : p.Value);
        int i = 0;
        // SQLite counts parameters from 1, hence the increment before use. A name the statement
        // does not contain gives 0 and is passed over.
        if (p.Name.isEmpty())
            i = ++positional;
        else
            i = sqlite3_bind_parameter_index(st, (u':' + p.Name).toUtf8().constData());
        if (i > 0)
            SqliteBind(st, i, values.back());
    }
    const int n = sqlite3_column_count(st);
    // The first step is made before the types are settled, since an expression column is typed by
    // the value in its first row.
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        ThrowSqlite(h);
    QList<TFieldType> types;
    types.reserve(n);
    for (int i = 0; i < n; ++i) {
        TqorFieldDef d;
        d.Name = QString::fromUtf8(sqlite3_column_name(st, i));
        int size = 0;
        TFieldType t = ftUnknown;
        const char* decl = sqlite3_column_decltype(st, i);
        if (decl)
            t = TqorSqlDialect::FieldTypeOfDeclaredType(QString::fromUtf8(decl), &size);
        if (t == ftUnknown)
            t = SqliteDriverType(decl, st, i, rc == SQLITE_ROW);
        d.DataType = t;
        d.Size = size;
        data.Fields.append(d);
        types.append(t);
    }
    const TFieldType* type = types.constData();
    // Starts with the row already fetched above and steps only after it has been stored, so the
    // first row is not lost.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        TqorRow row;
        row.reserve(n + spareColumns);
        for (int i = 0; i < n; ++i)
            row.append(SqliteCell(st, i, type[i]));
        data.Rows.append(std::move(row));
    }
    // A result broken off half-way is an error, never a shorter table.
    if (rc != SQLITE_DONE)
        ThrowSqlite(h);
}

// Inserts rows until next returns false; next fills one value per column. Table and column names
// go into the SQL as given, so the caller quotes them. No transaction is started here: if a row
// fails, those already sent stay unless the caller has opened one.
void TqorDataSet::InsertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                             const std::function<bool(QVariant* values)>& next)
{
    const int nc = int(columns.size());
    if (nc == 0)
        return;
    std::vector<QVariant> row(static_cast<size_t>(nc));
    // With three columns and first at 4, the prefix $ gives ($4, $5, $6); the prefix ? ignores the
    // number and gives (?, ?, ?).
    const auto marks = [&](int first, const char* prefix) {
        QString m = QStringLiteral("(");
        for (int k = 0; k < nc; ++k)
            m += (k ? QStringLiteral(", ") : QString()) + QLatin1String(prefix) + (*prefix == '$' ? QString::number(first + k) : QString());
        return m + u')';
    };
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    if (sqlite3* h = db.isOpen() ? SqliteHandle(db) : nullptr) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = (head + marks(1, "?")).toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            ThrowSqlite(h);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        while (next(row.data())) {
            for (int k = 0; k < nc; ++k)
                SqliteBind(st, k + 1, row[size_t(k)].typeId() == QMetaType::Bool ? QVariant(row[size_t(k)].toBool() ? 1 : 0)
                                                                                  : row[size_t(k)]);
            if (sqlite3_step(st) != SQLITE_DONE)
                ThrowSqlite(h);
            // A statement must be reset before it can be bound and run again. That alone keeps the
            // old bindings, so they are cleared too.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            // Each row starts out as nulls, so next need not set the columns that have no value.
            std::fill(row.begin(), row.end(), QVariant());
        }
        return;
    }
    PGconn* c = db.isOpen() ? PgHandle(db) : nullptr;
    // Rows are gathered and sent in batches. With 7 columns a statement takes the full 1000 rows;
    // with 100 columns 65535 / 100 allows 655.
    if (c && PQtransactionStatus(c) != PQTRANS_ACTIVE) {
        // Many rows a statement: a round trip a row is what costs on a server.
        // The statement's parameters stay within the protocol's 65535.
        const int perStatement = std::max(1, std::min(1000, 65535 / nc));
        // The three lists run in parallel, one entry for each placeholder, so a flush finds rows
        // times columns in each and has to empty all of them.
        std::vector<QByteArray> texts;
        std::vector<Oid> types;
        std::vector<const char*> values;
        QByteArray fullText;
        const auto flush = [&](int rows) {
            if (rows == 0)
                return;
            // The statement of a full batch is written once.
            QByteArray partial;
            if (rows != perStatement || fullText.isEmpty()) {
                QString sql = head;
                // Placeholders are numbered through the whole statement: with three columns the
                // second row starts at $4.
                for (int r = 0; r < rows; ++r)
                    sql += (r ? QStringLiteral(", ") : QString()) + marks(r * nc + 1, "$");
                (rows == perStatement ? fullText : partial) = sql.toUtf8();
            }
            // Until here values only tells null from not null. The addresses are taken now, when
            // texts no longer grows and its entries stay in place.
            for (size_t k = 0; k < texts.size(); ++k)
                values[k] = values[k] ? texts[k].constData() : nullptr;
            PgExec(db, c, rows == perStatement ? fullText : partial, int(texts.size()), types.data(), values.data());
            texts.clear();
            types.clear();
            values.clear();
        };
        int rows = 0;
        while (next(row.data())) {
            for (int k = 0; k < nc; ++k) {
                QByteArray t;
                Oid type = 0;
                bool isNull = true;
                PgParam(row[size_t(k)], t, type, isNull);
                texts.push_back(std::move(t));
                types.push_back(type);
                values.push_back(isNull ? nullptr : "");  // the text's address is taken at the flush
            }
            std::fill(row.begin(), row.end(), QVariant());
            if (++rows == perStatement) {
                flush(rows);
                rows = 0;
            }
        }
        // Sends the last, shorter batch; if the rows came out even, or there were none, flush
        // returns at once.
        flush(rows);
        return;
    }
    // For other drivers, a PostgreSQL session still busy with a statement, or a closed connection,
    // where prepare fails and throws. One statement is run for each row.
    QSqlQuery q(db);
    if (!q.prepare(head + marks(1, "?")))
        throw EqorDatabaseError(q.lastError().text());
    while (next(row.data())) {
        for (int k = 0; k < nc; ++k)
            q.bindValue(k, row[size_t(k)]);
        if (!q.exec())
            throw EqorDatabaseError(q.lastError().text());
        std::fill(row.begin(), row.end(), QVariant());
    }
}

// ------------------------------------------------------------- TqorDataSetModel

TqorDataSetModel::TqorDataSetModel(TqorDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), FDataSet(dataSet)
{
    if (!dataSet)
        return;
    // Qt needs begin and end of a reset in pairs; the dataset sends the two signals that way, with
    // the change in between.
    connect(dataSet, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
    connect(dataSet, &TqorDataSet::DataReset, this, [this] { endResetModel(); });
    // The signal carries an index into the rows held, while the model counts visible records. With
    // a filter the records are searched for it. Without one both numbers are equal: the loop ends
    // after record 0, and the branch below answers for row 5 with model row 5.
    connect(dataSet, &TqorDataSet::RowChanged, this, [this](int rowIndex) {
        if (!FDataSet)
            return;
        const int n = FDataSet->RecordCount();
        for (int recNo = 0; recNo < n; ++recNo) {
            if (FDataSet->VisibleRowIndex(recNo) == rowIndex) {
                Q_EMIT dataChanged(index(recNo, 0), index(recNo, columnCount() - 1));
                return;
            }
            if (!FDataSet->Filtered())
                break;
        }
        if (!FDataSet->Filtered() && rowIndex < n)
            Q_EMIT dataChanged(index(rowIndex, 0), index(rowIndex, columnCount() - 1));
    });
}

// A table has no child rows, so a valid parent gives 0. Asking the count loads the rows of an
// on-demand dataset, so attaching a view is enough to start the reading.
int TqorDataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FDataSet)
        return 0;
    return FDataSet->RecordCount();
}

int TqorDataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FDataSet)
        return 0;
    return FDataSet->FieldCount();
}

QVariant TqorDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!FDataSet || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The model row is a visible record number and is mapped through the filter; a number past the
    // end gives an empty value.
    const int r = FDataSet->VisibleRowIndex(index.row());
    if (r < 0 || index.column() >= FDataSet->FieldCount())
        return {};
    const QVariant& v = FDataSet->RowValue(r, index.column());
    // Only the shown text is formatted, the same way as AsString; an editor asks with EditRole and
    // gets the time itself.
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return v;
}

QVariant TqorDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !FDataSet)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < FDataSet->FieldCount()) {
        const TqorFieldDef& d = FDataSet->FieldDef(section);
        return d.Description.isEmpty() ? d.Name : d.Description;
    }
    // Records are numbered from 1 for the reader, while the model counts from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

Qt::ItemFlags TqorDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FEditable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

// Each changed cell is posted as a record of its own, so with a write table each one is a
// statement. It also moves the dataset's cursor to that record and posts an edit open elsewhere.
// Views hear of the change through the RowChanged signal of Post, not from here.
bool TqorDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!FEditable || !FDataSet || role != Qt::EditRole || !index.isValid())
        return false;
    try {
        if (!FDataSet->SetRecNo(index.row()))
            return false;
        FDataSet->Edit();
        FDataSet->SetCurrentValue(index.column(), value);
        FDataSet->Post();
    } catch (const EqorDatabaseError&) {
        // Post leaves the edit open when it throws, so it is dropped here and the cell shows its
        // old value again. If the error came before Edit, Cancel finds nothing to do.
        FDataSet->Cancel();
        return false;
    }
    return true;
}
