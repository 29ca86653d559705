#pragma once
// One table interface over the rows a request hands to printing (item 22):
// the database layer's dataset (journal rows, measured data) or the object
// data window's loaded columns. Nothing is copied: a year of minute rows is
// read where it lies.

#include "printing/report/u_report_dataset.h"

#include <QString>
#include <QVariant>

#include <memory>

class TqorDataSet;
class TqorParamItem;
struct TqorObjectListData;

// Over a dataset of the database layer, in its visible row order.
class TqorDataSetTable : public IqorDataTable {
public:
    explicit TqorDataSetTable(TqorDataSet* ds) : FDs(ds) {}
    int ColumnCount() const override;
    QString ColumnName(int column) const override;
    int RowCount() const override;
    QVariant Value(int row, int column) const override;

private:
    TqorDataSet* FDs;  // not owned
};

// Over the object data window's load: "time_datalogger", then "p"+n and
// "s"+n of every column (NULL value or state: a null value).
class TqorObjectListTable : public IqorDataTable {
public:
    explicit TqorObjectListTable(const TqorObjectListData* data);
    int ColumnCount() const override;
    QString ColumnName(int column) const override;
    int RowCount() const override;
    QVariant Value(int row, int column) const override;
    int ValueColumns() const { return FColumns; }

private:
    const TqorObjectListData* FData;  // not owned
    int FColumns = 0;
};

// The table of an item 22: a TqorDataSet, the window's TqorObjectListData or
// an IqorDataTable. Null for a missing item or object; EqorError when the
// item carries something else.
std::unique_ptr<IqorDataTable> PrintTableOf(const TqorParamItem* item);
