/*
 * Implements the in-memory table and two kinds of dataset: a cursor over a table, which can be
 * narrowed to the rows of a master's current record, and one driven by callbacks. A walk starts
 * with First() and goes on by Next() until Eof(), while Value() reads the current row. For a
 * detail, First() also selects the matching rows, so it has to be called again whenever the master
 * moves. Table columns are found through an index of lower-case names, rebuilt when the table or
 * its column count changes.
 */
#include "printing/report/u_report_dataset.h"

#include "printing/report/u_report_types.h"

void ThrowUnknownField(const QString& dataset, const QString& field)
{
    throw EqorReport(QStringLiteral("Datová sada \"%1\" nemá pole \"%2\"").arg(dataset, field));
}

void TqorReportTable::SetColumns(const QStringList& columns)
{
    m_columns = columns;
    m_rows.clear();
}

void TqorReportTable::AppendRow(const QVariantList& values)
{
    // The stored row gets exactly one value per column: with three columns, two values gain a null
    // and four lose the last. Value() and SetValue() rely on this, as they check the column
    // against m_columns and not against the row.
    QVariantList row = values;
    while (row.size() < m_columns.size()) row.append(QVariant());
    row.resize(m_columns.size());
    m_rows.append(row);
}

int TqorReportTable::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TqorReportTable::SetValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) return;
    m_rows[row][column] = value;
}

QVariant TqorReportTable::Value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) return QVariant();
    return m_rows[row][column];
}

TqorTableDataset::TqorTableDataset(QString userName, const IqorDataTable* table)
    : TqorReportDataset(std::move(userName)), m_table(table)
{
}

void TqorTableDataset::SetTable(const IqorDataTable* table)
{
    m_table = table;
    // Forgetting the index matters when a new table has the address and column count of the old
    // one, which BuildIndex() would take for unchanged.
    m_indexedTable = nullptr;
    m_rows.clear();
    m_pos = 0;
}

void TqorTableDataset::SetMaster(const TqorReportDataset* master, const QString& masterField,
                                 const QString& detailField)
{
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
}

void TqorTableDataset::BuildIndex() const
{
    if (m_indexedTable == m_table && m_table && m_indexedColumns == m_table->ColumnCount()) return;
    m_index.clear();
    m_indexedTable = m_table;
    m_indexedColumns = m_table ? m_table->ColumnCount() : -1;
    if (!m_table) return;
    for (int c = 0; c < m_table->ColumnCount(); ++c) m_index.insert(m_table->ColumnName(c).toLower(), c);
}

void TqorTableDataset::First()
{
    m_pos = 0;
    BuildIndex();
    m_rows.clear();
    if (!m_master || !m_table) return;
    const auto it = m_index.constFind(m_detailField.toLower());
    if (it == m_index.constEnd())
        throw EqorReport(QStringLiteral("Datová sada \"%1\" nemá pole \"%2\"").arg(UserName(), m_detailField));
    const QVariant key = m_master->Value(m_masterField);
    const int n = m_table->RowCount();
    for (int r = 0; r < n; ++r)
        if (m_table->Value(r, it.value()) == key) m_rows.append(r);
}

void TqorTableDataset::Next()
{
    if (!Eof()) ++m_pos;
}

int TqorTableDataset::RecordCount() const
{
    if (!m_table) return 0;
    return m_master ? static_cast<int>(m_rows.size()) : m_table->RowCount();
}

bool TqorTableDataset::Eof() const { return m_pos >= RecordCount(); }

// With a master, m_pos counts selected rows: if m_rows is {2, 5}, position 1 is table row 5 and
// position 2 gives -1.
int TqorTableDataset::TableRow() const { return m_master ? m_rows.value(m_pos, -1) : m_pos; }

bool TqorTableDataset::HasField(const QString& field) const
{
    BuildIndex();
    return m_index.contains(field.toLower());
}

QVariant TqorTableDataset::Value(const QString& field) const
{
    BuildIndex();
    const auto it = m_index.constFind(field.toLower());
    // An unknown field is an error even at the end of data, where a known one gives null.
    if (it == m_index.constEnd())
        ThrowUnknownField(UserName(), field);
    if (Eof()) return QVariant();
    return m_table->Value(TableRow(), it.value());
}

void TqorUserDataset::First()
{
    m_pos = 0;
    if (OnFirst) OnFirst();
}

void TqorUserDataset::Next()
{
    ++m_pos;
    // OnNext is not called for the step that reaches the end, so it runs only when there is a row
    // to load.
    if (OnNext && !Eof()) OnNext();
}

bool TqorUserDataset::Eof() const
{
    if (OnCheckEOF) return OnCheckEOF();
    return m_pos >= RangeEndCount;
}

bool TqorUserDataset::HasField(const QString& field) const
{
    if (Fields.isEmpty()) return true;
    for (const QString& f : Fields)
        if (f.compare(field, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QVariant TqorUserDataset::Value(const QString& field) const
{
    if (!HasField(field))
        ThrowUnknownField(UserName(), field);
    if (!OnGetValue) return QVariant();
    return OnGetValue(field);
}
