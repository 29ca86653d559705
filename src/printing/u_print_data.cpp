/*
 * Gives printing one row and column view over data kept in different structures. PrintTableOf
 * picks an adapter by the type of object the item carries, and the adapters read through to that
 * object at each call, so it must outlive the table. The dataset and object list adapters answer a
 * position out of range with a null value or an empty name; the borrowed one leaves that to its
 * table.
 */
#include "printing/u_print_data.h"

#include "core/data/u_param_list.h"
#include "core/db/u_dataset.h"
#include "views/datawin/u_object_list_data.h"

#include <cmath>

int TqorDataSetTable::ColumnCount() const
{
    // A closed dataset has no columns and no rows, so the range check in Value turns down every
    // cell.
    return FDs && FDs->Active() ? FDs->FieldCount() : 0;
}

QString TqorDataSetTable::ColumnName(int column) const
{
    return column >= 0 && column < ColumnCount() ? FDs->FieldDef(column).Name : QString();
}

int TqorDataSetTable::RowCount() const
{
    return FDs && FDs->Active() ? FDs->RecordCount() : 0;
}

QVariant TqorDataSetTable::Value(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return {};
    // The row counts in visible order and must be translated before the dataset is asked.
    return FDs->RowValue(FDs->VisibleRowIndex(row), column);
}

TqorObjectListTable::TqorObjectListTable(const TqorObjectListData* data) : FData(data)
{
    // The column count is fixed here while the row count is read live, so a load with other
    // columns needs a new table.
    if (FData)
        FColumns = int(FData->Chart.Values.size());
}

int TqorObjectListTable::ColumnCount() const
{
    // With three value columns there are seven: 0 is the time, 1 to 3 are p0 to p2, and 4 to 6 are
    // s0 to s2.
    return 1 + 2 * FColumns;
}

QString TqorObjectListTable::ColumnName(int column) const
{
    if (column == 0)
        return QStringLiteral("time_datalogger");
    if (column >= 1 && column <= FColumns)
        return QStringLiteral("p%1").arg(column - 1);
    if (column > FColumns && column < ColumnCount())
        return QStringLiteral("s%1").arg(column - 1 - FColumns);
    return {};
}

int TqorObjectListTable::RowCount() const
{
    return FData ? FData->Count() : 0;
}

QVariant TqorObjectListTable::Value(int row, int column) const
{
    if (!FData || row < 0 || row >= FData->Count())
        return {};
    if (column == 0)
        return FData->Time(row);
    if (column >= 1 && column <= FColumns) {
        const double v = FData->Value(column - 1, row);
        // NaN marks a missing value and becomes a null variant instead of a number.
        return std::isnan(v) ? QVariant() : QVariant(v);
    }
    if (column > FColumns && column < ColumnCount()) {
        const int n = column - 1 - FColumns;
        // A column may come without states, and States[n] must not be indexed then.
        if (!FData->Chart.HasStates(n))
            return {};
        return FData->Chart.States[n][row];
    }
    return {};
}

namespace {
// Borrows a table the caller keeps.
class TqorBorrowedTable : public IqorDataTable {
public:
    explicit TqorBorrowedTable(const IqorDataTable* t) : FT(t) {}
    int ColumnCount() const override { return FT->ColumnCount(); }
    QString ColumnName(int c) const override { return FT->ColumnName(c); }
    int RowCount() const override { return FT->RowCount(); }
    QVariant Value(int r, int c) const override { return FT->Value(r, c); }

private:
    const IqorDataTable* FT;
};
}  // namespace

std::unique_ptr<IqorDataTable> PrintTableOf(const TqorParamItem* item)
{
    if (!item || !item->ValueO)
        return nullptr;
    if (item->ObjectIs<TqorDataSet>())
        return std::make_unique<TqorDataSetTable>(item->ObjectAs<TqorDataSet>());
    if (item->ObjectIs<const TqorObjectListData>() || item->ObjectIs<TqorObjectListData>())
        return std::make_unique<TqorObjectListTable>(static_cast<const TqorObjectListData*>(item->ValueO));
    // This type is read back as itself and then converted to the interface, which keeps the
    // pointer right.
    if (item->ObjectIs<TqorReportTable>())
        return std::make_unique<TqorBorrowedTable>(item->ObjectAs<TqorReportTable>());
    if (item->ObjectIs<IqorDataTable>() || item->ObjectIs<const IqorDataTable>())
        return std::make_unique<TqorBorrowedTable>(static_cast<const IqorDataTable*>(item->ValueO));
    // A wrong object raises an error, so it can't pass for an empty table.
    throw EqorError(QString::fromUtf8("Položka tisku %1 nenese tabulku dat.").arg(item->ItemType));
}
