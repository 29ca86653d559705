#pragma once
// Grids of the laboratory windows over the data module's datasets: chosen
// columns with their captions (or every column), the dataset's current row
// kept as the grid's selected row both ways, and optional cell colours.

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTableView;
class TqorDataSet;

struct RCvColumn {
    QString Field;
    QString Caption;
    // A column shown as a check box (a Boolean field, toggled in place).
    bool Check = false;
    // A look-up column: its text for a visible row (Field then names it only).
    std::function<QString(int recNo)> Compute = {};
};

class TqorCvGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // No columns: every column of the dataset, captioned by its name.
    TqorCvGridModel(TqorDataSet* ds, QList<RCvColumn> columns, QObject* parent = nullptr);
    TqorDataSet* DataSet() const { return FDataSet; }
    // Editable cells post their row at once; a failure is given to OnError.
    void SetEditable(bool editable) { FEditable = editable; }
    // Only these fields take edits (none listed: every column).
    QStringList EditableFields;
    // A display text for a column's stored value (look-ups).
    std::function<QString(const QString& field, const QVariant& value)> DisplayText;
    // The background of a visible row (invalid: the default).
    std::function<QColor(int recNo)> RowColor;
    std::function<void(const QString&)> OnError;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QString FieldOf(int column) const;
    int ColumnOf(const QString& field) const;

private:
    int DataColumn(int column) const;
    QPointer<TqorDataSet> FDataSet;
    QList<RCvColumn> FColumns;
    bool FEditable = false;
};

// Puts the model on the view and keeps the dataset's current row and the
// view's current row the same.
void BindCvGrid(QTableView* view, TqorCvGridModel* model);
// A view named name with the model bound, rows selected whole.
QTableView* NewCvGrid(QWidget* parent, const char* name, TqorDataSet* ds, QList<RCvColumn> columns);
