#pragma once
// TqorDataSet: the one dataset class of the program.
//
// An open result held in memory (columns by name, rows of QVariant), a
// current row with First/Next/Eof, FieldByName, Locate on key fields, a
// filter, and Edit/Append/Post/Cancel/Delete. Bound to a database table (or
// to a query with an update table) a Post becomes one bound UPDATE or INSERT
// of the changed columns. Without a database it is the in-memory table of
// the data modules. TqorDataSetModel shows it in a grid without copying.
//
// A dataset bound to a table opens lazily: Open reads the columns only;
// Locate asks the server for the row; the first navigation fetches all rows.
// So a write-through table of a big server table (TimeData, Journal) never
// copies the table.
//
// A dataset is used by one thread at a time: the thread that owns its
// database connection.

#include "core/db/u_db_types.h"
#include "core/db/u_sql_dialect.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct TqorFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    // The column's label for users (journal texts); empty when none.
    QString Description;
};

using TqorRow = QList<QVariant>;

// A table's content as plain data: columns and rows. Copies share the data
// (Qt implicit sharing), so handing a table to another thread is cheap.
struct TqorTableData {
    QList<TqorFieldDef> Fields;
    QList<TqorRow> Rows;

    // Index of the column named so (case ignored), -1 when there is none.
    int ColumnOf(const QString& name) const;
    // Adds a column at the end, every row holding `value` in it.
    void AddColumn(const QString& name, TFieldType type, const QVariant& value);
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption : unsigned {
    loNone = 0,
    loCaseInsensitive = 1,
    loPartialKey = 2,
};

class TqorDataSet;

// A handle on one column of a dataset's current row (or edit buffer).
// Cheap to copy; valid while the dataset keeps its columns.
class TqorDataField {
public:
    TqorDataField() = default;
    TqorDataField(TqorDataSet* ds, int index) : FDataSet(ds), FIndex(index) {}

    bool IsValid() const { return FDataSet != nullptr && FIndex >= 0; }
    int Index() const { return FIndex; }
    QString FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    const TqorFieldDef& Def() const;

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    // Setters need the dataset in edit or insert mode.
    void SetValue(const QVariant& v) const;
    void SetAsString(const QString& v) const { SetValue(v); }
    void SetAsInteger(int v) const { SetValue(v); }
    void SetAsLargeInt(qint64 v) const { SetValue(v); }
    void SetAsFloat(double v) const { SetValue(v); }
    void SetAsBoolean(bool v) const { SetValue(v); }
    void SetAsDateTime(const QDateTime& v) const { SetValue(v); }
    void Clear() const;

private:
    TqorDataSet* FDataSet = nullptr;
    int FIndex = -1;
};

class TqorDataSet : public QObject {
    Q_OBJECT
public:
    explicit TqorDataSet(QObject* parent = nullptr);
    ~TqorDataSet() override;

    // ---- binding --------------------------------------------------------
    // The database connection (by its Qt connection name) the dataset reads
    // and writes; empty for an in-memory table.
    void SetConnectionName(const QString& connectionName);
    const QString& ConnectionName() const { return FConnectionName; }
    bool HasDatabase() const { return !FConnectionName.isEmpty(); }
    QSqlDatabase Database() const;

    // A query: Open executes it with Params(). A query is read-only unless
    // SetUpdateTable names the one table its rows come from.
    void SetSql(const QString& sql);
    const QString& Sql() const { return FSql; }
    TqorParams& Params() { return FParams; }
    const TqorParams& Params() const { return FParams; }
    void SetParams(const TqorParams& params) { FParams = params; }

    // A table: Open reads its columns; rows come on demand. The name must be
    // a plain identifier (it comes from code or from a whitelist, never from input).
    void SetTableName(const QString& tableName);
    const QString& TableName() const { return FTableName; }

    // The table a query's rows are written to, and the columns that find a
    // row there. For a table the key defaults to its primary key.
    void SetUpdateTable(const QString& tableName, const QString& keyFields = QString());
    const QString& UpdateTable() const { return FUpdateTable; }
    void SetKeyFields(const QString& keyFields);  // "a;b"
    QStringList KeyFields() const { return FKeyFields; }

    // ---- columns (in-memory table) ---------------------------------------
    void AddFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);
    void ClearFieldDefs();
    // Opens an in-memory table with the field definitions and no rows.
    void CreateDataSet();

    // ---- open / close -----------------------------------------------------
    // Query: executes it; table: reads its columns; in-memory: CreateDataSet.
    // Throws EqorDatabaseError when the statement fails.
    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }
    // Re-executes the query (or refetches the table) keeping the current row
    // by key where it can.
    void Refresh();
    // Replaces the content by a copy of the data (shared, not copied) and
    // opens the dataset as an in-memory table over it.
    void AssignData(const TqorTableData& data);
    // The content as plain data (shared, not copied).
    TqorTableData Data() const;
    // A query that reads its rows at the first navigation or row count, not
    // at Open (which reads its columns only): for a large result a window
    // may never look at row by row.
    void SetFetchOnDemand(bool onDemand) { FFetchOnDemand = onDemand; }
    // The rows are read: false only for a table, or a query read on demand,
    // not navigated yet.
    bool Fetched() const { return FFetched; }
    // Increases whenever the rows change; indexes and views compare it.
    quint64 DataVersion() const { return FDataVersion; }

    // ---- columns ------------------------------------------------------------
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    const QList<TqorFieldDef>& FieldDefs() const { return FFields; }
    const TqorFieldDef& FieldDef(int i) const { return FFields.at(i); }
    // Column index by name ignoring case; -1 when none.
    int FieldIndex(const QString& name) const;
    TqorDataField Fields(int i);
    // Throws EqorDatabaseError when the column does not exist.
    TqorDataField FieldByName(const QString& name);
    // An invalid field when the column does not exist.
    TqorDataField FindField(const QString& name);
    void SetFieldDescription(const QString& name, const QString& description);

    // ---- navigation -----------------------------------------------------------
    // Rows seen through the filter.
    int RecordCount();
    // 0-based position of the current row among the visible rows; -1 when none.
    int RecNo() const { return FRecNo; }
    bool SetRecNo(int recNo);
    // A table not fetched yet fetches its rows here (and stands on the first).
    bool Bof();
    bool Eof();
    bool IsEmpty() { return RecordCount() == 0; }
    void First();
    void Next();
    void Prior();
    void Last();

    // Moves to the first visible row whose key fields ("a;b") equal the
    // values. A table not fetched yet asks the database.
    bool Locate(const QString& keyFields, const QVariantList& values, unsigned options = loNone);
    bool Locate(const QString& keyField, const QVariant& value, unsigned options = loNone)
    {
        return Locate(keyField, QVariantList{value}, options);
    }
    // The value of a column in the first row matching the key; Null when none.
    // The current row does not move.
    QVariant Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField);

    // ---- filter -----------------------------------------------------------
    using TFilter = std::function<bool(const TqorDataSet& ds, int rowIndex)>;
    void SetFilter(TFilter filter);
    void SetFiltered(bool filtered);
    bool Filtered() const { return FFiltered; }
    // Value of a column in a stored row (for filters): row index, column index.
    const QVariant& RowValue(int rowIndex, int column) const { return FRows.at(rowIndex).at(column); }

    // ---- editing ------------------------------------------------------------
    void Edit();
    void Append();
    void Insert() { Append(); }
    // Writes the edit buffer: to the database (UPDATE of the changed columns,
    // or INSERT of the assigned columns, read back with the values the server
    // filled) and then to the rows in memory. Throws EqorDatabaseError;
    // after a failure the dataset stays in edit or insert mode.
    void Post();
    void Cancel();
    // Deletes the current row (and its database row when bound).
    void Delete();
    // Whether column i was assigned in the current edit.
    bool FieldChanged(int i) const;

    // Row events a data module binds: OnNewRecord presets a row at the end
    // of Append; BeforePost checks the edit buffer first thing in Post and
    // refuses it by throwing (EAbort after its own message: the row stays in
    // edit); AfterPost runs once the row is stored.
    std::function<void(TqorDataSet&)> OnNewRecord;
    std::function<void(TqorDataSet&)> BeforePost;
    std::function<void(TqorDataSet&)> AfterPost;

    // Raw access for the item model and fast loops: value of a column in the
    // current row or in the edit buffer.
    QVariant CurrentValue(int column) const;
    void SetCurrentValue(int column, const QVariant& value);
    // Row index in storage of the current row; -1 when none.
    int CurrentRowIndex() const;
    // Storage row index of visible position recNo.
    int VisibleRowIndex(int recNo);

    // ---- master / detail --------------------------------------------------
    // Reopens this query whenever the master's current row changes, with the
    // master's columns (";"-separated names) bound as parameters of the same name.
    void SetMasterSource(TqorDataSet* master, const QString& masterFields);

    // Plain-data value conversion from what a driver gave to the type of a column.
    static QVariant ConvertValue(const QVariant& v, TFieldType type);
    // Reads every row of an executed query into data, with column types from
    // the driver (and SQLite's declared types). Used by the cache too.
    static void ReadQuery(class QSqlQuery& query, TqorTableData& data);
    // Prepares and executes a statement with parameters on a connection.
    // Throws EqorDatabaseError with the driver's message on failure.
    static void ExecQuery(class QSqlQuery& query, const QString& sql, const TqorParams& params);
    // Executes a select with parameters and reads every row, as ExecQuery and
    // ReadQuery together give them; on SQLite straight through its C API,
    // which costs a fraction of the driver's per-cell work. Each row keeps
    // room for spareColumns more values (columns the caller adds after).
    static void Select(const QSqlDatabase& db, const QString& sql, const TqorParams& params, TqorTableData& data,
                       int spareColumns = 0);
    // Inserts rows into a table (names from code, never from input) in the
    // caller's transaction, every value bound: next fills one value a column
    // and returns false when there are no more rows. On SQLite one prepared
    // statement stepped a row, on PostgreSQL many rows a statement, else the
    // driver's prepared statement. Throws EqorDatabaseError.
    static void InsertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                           const std::function<bool(QVariant* values)>& next);

Q_SIGNALS:
    // The whole content is about to change / has changed (open, close,
    // refresh, filter, rows added or removed).
    void DataAboutToReset();
    void DataReset();
    void RowChanged(int rowIndex);
    void CurrentChanged();

private:
    friend class TqorDataField;
    QSqlDatabase LiveDatabase() const;
    void CheckActive() const;
    void CheckEditing() const;
    void EnsureFetched();
    void FetchTableColumns();
    void FetchAllRows();
    // Executes a query with the dataset's parameters and reads its result.
    void ReadQueryData(const QString& sql, TqorTableData& data);
    // Replaces the content; settle puts the dataset in the state it is left in.
    void Reset(QList<TqorFieldDef> fields, QList<TqorRow> rows, const std::function<void()>& settle = {});
    // Open for browsing (rows read or not yet), standing on the first row, no signal.
    void OpenedOnFirst(bool fetched);
    void RebuildView();
    void SetCurrent(int recNo);
    void GoFirstQuiet();
    void Touch();
    bool RowMatches(int rowIndex, const QList<int>& cols, const QVariantList& values, unsigned options) const;
    bool LocateOnServer(const QStringList& keys, const QVariantList& values, unsigned options);
    QString WriteTable() const;
    QStringList WriteKey();
    void PostToDatabase(TqorRow& row);
    void MasterChanged();
    void BuildFieldIndex();

    QString FConnectionName;
    QString FSql;
    TqorParams FParams;
    QString FTableName;
    QString FUpdateTable;
    QStringList FKeyFields;

    QList<TqorFieldDef> FFieldDefs;  // declared for an in-memory table
    QList<TqorFieldDef> FFields;     // columns of the open dataset
    QHash<QString, int> FFieldIndex; // lower-case name -> column
    QList<TqorRow> FRows;
    bool FFetched = true;  // false while a table's rows are not read yet
    bool FFetchOnDemand = false;

    TDataSetState FState = dsInactive;
    int FRecNo = -1;
    bool FBof = true;
    bool FEof = true;
    quint64 FDataVersion = 0;

    TFilter FFilter;
    bool FFiltered = false;
    QList<int> FView;  // visible storage rows when filtered
    bool FViewValid = false;

    TqorRow FEditBuffer;
    std::vector<bool> FChanged;
    int FEditRow = -1;

    // Locate index: key columns -> value key -> first storage row.
    struct LocateIndex {
        QList<int> Columns;
        quint64 Version = 0;
        QHash<QString, int> Rows;
    };
    QHash<QString, LocateIndex> FIndexes;

    QPointer<TqorDataSet> FMaster;
    QStringList FMasterFields;
    QMetaObject::Connection FMasterConnection;
};

// Grid adapter: one row per visible row, one column per field. Reads the
// dataset's rows directly; edits go through Edit/Post when editable.
class TqorDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TqorDataSetModel(TqorDataSet* dataSet, QObject* parent = nullptr);
    void SetEditable(bool editable) { FEditable = editable; }
    TqorDataSet* DataSet() const { return FDataSet; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QPointer<TqorDataSet> FDataSet;
    bool FEditable = false;
};
