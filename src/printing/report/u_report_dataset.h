#pragma once
// Datasets a report walks. A template names a dataset by its user name; the
// report resolves the name among the datasets registered with it.
//
// Three kinds:
//  - TqorUserDataset: driven by callbacks (first, next, end-of-data) over a
//    count of rows, with field values answered by a callback;
//  - TqorTableDataset: an adapter with a cursor of its own over any table
//    that satisfies IqorDataTable (an in-memory table);
//  - TqorCursorDataset<T>: an adapter that moves the current row of a
//    dataset object itself (the database layer's dataset class), so code
//    that reads that dataset's current row while the report prints sees the
//    row being printed.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// Throws EqorReport: the dataset has no such field.
[[noreturn]] void ThrowUnknownField(const QString& dataset, const QString& field);

class TqorReportDataset {
public:
    explicit TqorReportDataset(QString userName) : m_userName(std::move(userName)) {}
    virtual ~TqorReportDataset() = default;
    TqorReportDataset(const TqorReportDataset&) = delete;
    TqorReportDataset& operator=(const TqorReportDataset&) = delete;

    const QString& UserName() const { return m_userName; }
    void SetUserName(const QString& name) { m_userName = name; }

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Number of rows, or -1 when only the end-of-data test knows.
    virtual int RecordCount() const = 0;
    // 0-based number of the current row.
    virtual int RecNo() const = 0;
    virtual bool HasField(const QString& field) const = 0;
    // The current row's value of a field (names compare without regard to
    // case). Null at the end of data; throws EqorReport for an unknown field.
    virtual QVariant Value(const QString& field) const = 0;

private:
    QString m_userName;
};

// The table a TqorTableDataset reads. The database layer's dataset class
// and the in-memory tables implement it; the report never changes the table.
class IqorDataTable {
public:
    virtual ~IqorDataTable() = default;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    virtual int RowCount() const = 0;
    virtual QVariant Value(int row, int column) const = 0;
};

// A small in-memory table for callers that build their rows themselves.
class TqorReportTable : public IqorDataTable {
public:
    TqorReportTable() = default;
    explicit TqorReportTable(const QStringList& columns) : m_columns(columns) {}

    void SetColumns(const QStringList& columns);
    void AppendRow(const QVariantList& values);  // missing values are null
    void Clear() { m_rows.clear(); }
    int ColumnIndex(const QString& name) const;  // -1 when absent; ignores case
    void SetValue(int row, int column, const QVariant& value);

    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString ColumnName(int column) const override { return m_columns.value(column); }
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    QVariant Value(int row, int column) const override;

private:
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

// Adapter over a table (not owned). Optionally a detail of another dataset:
// it then walks only the rows whose detail field equals the master's
// current value of the master field, re-selected at every First().
class TqorTableDataset : public TqorReportDataset {
public:
    explicit TqorTableDataset(QString userName, const IqorDataTable* table = nullptr);

    void SetTable(const IqorDataTable* table);  // not owned; nullptr = no rows
    const IqorDataTable* Table() const { return m_table; }
    void SetMaster(const TqorReportDataset* master, const QString& masterField, const QString& detailField);

    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override;
    int RecNo() const override { return m_pos; }
    bool HasField(const QString& field) const override;
    QVariant Value(const QString& field) const override;

private:
    void BuildIndex() const;
    int TableRow() const;

    const IqorDataTable* m_table = nullptr;
    const TqorReportDataset* m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    QVector<int> m_rows;       // selected table rows when a master is set
    int m_pos = 0;
    mutable QHash<QString, int> m_index;  // lower-case column name -> column
    mutable const IqorDataTable* m_indexedTable = nullptr;
    mutable int m_indexedColumns = -1;
};

// A dataset driven by callbacks, as the print kinds use for their objects,
// locations and object elements. Rows run from 0 to RangeEndCount - 1; when
// OnCheckEOF is set it decides the end instead.
class TqorUserDataset : public TqorReportDataset {
public:
    explicit TqorUserDataset(QString userName) : TqorReportDataset(std::move(userName)) {}

    int RangeEndCount = 0;
    std::function<void()> OnFirst;
    std::function<void()> OnNext;
    std::function<bool()> OnCheckEOF;
    // Field value of the current row; without it every field is null.
    std::function<QVariant(const QString& field)> OnGetValue;
    // Fields the dataset answers; empty = any name is accepted.
    QStringList Fields;

    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override { return OnCheckEOF ? -1 : RangeEndCount; }
    int RecNo() const override { return m_pos; }
    bool HasField(const QString& field) const override;
    QVariant Value(const QString& field) const override;

private:
    int m_pos = 0;
};

// Walks a dataset object with a current row of its own. T needs:
//   void First(); void Next(); bool Eof(); int RecordCount(); int RecNo();
//   int FieldIndex(const QString&) (-1 when none, ignoring case);
//   QVariant CurrentValue(int column).
// The database layer's dataset class has exactly these. Not owned.
template <class T>
class TqorCursorDataset : public TqorReportDataset {
public:
    explicit TqorCursorDataset(QString userName, T* dataset = nullptr)
        : TqorReportDataset(std::move(userName)), m_ds(dataset)
    {
    }
    void SetDataSet(T* dataset) { m_ds = dataset; }
    T* DataSet() const { return m_ds; }

    void First() override
    {
        if (m_ds) m_ds->First();
    }
    void Next() override
    {
        if (m_ds) m_ds->Next();
    }
    bool Eof() const override { return !m_ds || m_ds->Eof(); }
    int RecordCount() const override { return m_ds ? m_ds->RecordCount() : 0; }
    int RecNo() const override { return m_ds ? m_ds->RecNo() : 0; }
    bool HasField(const QString& field) const override { return m_ds && m_ds->FieldIndex(field) >= 0; }
    QVariant Value(const QString& field) const override
    {
        const int i = m_ds ? m_ds->FieldIndex(field) : -1;
        if (i < 0) ThrowUnknownField(UserName(), field);
        if (m_ds->Eof()) return QVariant();
        return m_ds->CurrentValue(i);
    }

private:
    T* m_ds = nullptr;
};
