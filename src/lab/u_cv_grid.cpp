/*
 * Shows a dataset as a Qt table and keeps the current row of view and dataset together. The model
 * stores no cell values: it reads them from the dataset on request and passes on the dataset's
 * reset and row signals, so views refresh. An edit goes the other way, through setData, which
 * moves the dataset to the row, changes it and posts it at once. BindCvGrid links the two current
 * rows with a shared flag that stops each side from answering the other's change.
 */
#include "lab/u_cv_grid.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"

#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

TqorCvGridModel::TqorCvGridModel(TqorDataSet* ds, QList<RCvColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), FDataSet(ds), FColumns(std::move(columns))
{
    // Without a dataset nothing is connected, and the model stays an empty table.
    if (!ds)
        return;
    connect(ds, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
    connect(ds, &TqorDataSet::DataReset, this, [this] { endResetModel(); });
    // The row number is ignored and the whole table is announced as changed, which also refreshes
    // computed cells in other rows. An empty table is skipped because it has no valid corner
    // indexes.
    connect(ds, &TqorDataSet::RowChanged, this, [this](int) {
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

int TqorCvGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a question about children of a cell, and a flat table has none.
    if (parent.isValid() || !FDataSet || !FDataSet->Active())
        return 0;
    return FDataSet->RecordCount();
}

int TqorCvGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FDataSet)
        return 0;
    return FColumns.isEmpty() ? FDataSet->FieldCount() : int(FColumns.size());
}

// Translates a grid column into a dataset field index. Without configured columns the two are the
// same; otherwise the column's Field is looked up. Callers treat a negative result as "no field".
int TqorCvGridModel::DataColumn(int column) const
{
    if (!FDataSet)
        return -1;
    if (FColumns.isEmpty())
        return column < FDataSet->FieldCount() ? column : -1;
    return column >= 0 && column < FColumns.size() ? FDataSet->FieldIndex(FColumns.at(column).Field) : -1;
}

QString TqorCvGridModel::FieldOf(int column) const
{
    const int c = DataColumn(column);
    return c >= 0 ? FDataSet->FieldDef(c).Name : QString();
}

// Compares without regard to case and returns the first match, so of two columns showing the same
// field the left one is found.
int TqorCvGridModel::ColumnOf(const QString& field) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (FieldOf(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TqorCvGridModel::data(const QModelIndex& index, int role) const
{
    if (!FDataSet || !index.isValid() || !FDataSet->Active())
        return {};
    // Handled before the column kinds are told apart, so a row colour also covers computed and
    // check box cells.
    if (role == Qt::BackgroundRole) {
        if (RowColor) {
            const QColor c = RowColor(index.row());
            if (c.isValid())
                return c;
        }
        return {};
    }
    const RCvColumn* col = index.column() < FColumns.size() ? &FColumns.at(index.column()) : nullptr;
    // A computed cell has display text only. It gives nothing for the edit role and never reaches
    // the field lookup below.
    if (col && col->Compute)
        return role == Qt::DisplayRole ? QVariant(col->Compute(index.row())) : QVariant();
    if (col && col->Check) {
        if (role != Qt::CheckStateRole)
            return {};
        // The grid counts visible rows, while RowValue takes the dataset's own row index, hence
        // the translation. A negative result leaves the cell empty.
        const int r = FDataSet->VisibleRowIndex(index.row());
        const int c = DataColumn(index.column());
        if (r < 0 || c < 0)
            return {};
        const QVariant v = r == FDataSet->CurrentRowIndex() && FDataSet->State() == dsEdit ? FDataSet->CurrentValue(c)
                                                                                            : FDataSet->RowValue(r, c);
        return v.toBool() ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int r = FDataSet->VisibleRowIndex(index.row());
    const int c = DataColumn(index.column());
    if (r < 0 || c < 0)
        return {};
    // The row being edited shows its edit buffer.
    const QVariant v = r == FDataSet->CurrentRowIndex() && FDataSet->State() == dsEdit ? FDataSet->CurrentValue(c)
                                                                                          : FDataSet->RowValue(r, c);
    // The DisplayText hook comes before the built-in date formats and so replaces them when set.
    // The edit role skips both and gets the raw value.
    if (DisplayText && role == Qt::DisplayRole)
        return DisplayText(FDataSet->FieldDef(c).Name, v);
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v;
}

QVariant TqorCvGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !FDataSet)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!FColumns.isEmpty())
        return section >= 0 && section < FColumns.size() ? QVariant(FColumns.at(section).Caption) : QVariant();
    return section < FDataSet->FieldCount() ? QVariant(FDataSet->FieldDef(section).Name) : QVariant();
}

Qt::ItemFlags TqorCvGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const RCvColumn* col = index.isValid() && index.column() < FColumns.size() ? &FColumns.at(index.column()) : nullptr;
    if (col && col->Compute)
        return f;
    // Check box columns depend on FEditable alone and never become ItemIsEditable, so no text
    // editor opens over them. EditableFields is consulted for plain columns only.
    if (col && col->Check)
        return FEditable ? f | Qt::ItemIsUserCheckable : f;
    if (FEditable && index.isValid()
        && (EditableFields.isEmpty() || EditableFields.contains(FieldOf(index.column()), Qt::CaseInsensitive)))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TqorCvGridModel::setData(const QModelIndex& index, const QVariant& v, int role)
{
    if (!FEditable || !FDataSet || !index.isValid())
        return false;
    const int c = DataColumn(index.column());
    // The flags decide here too, so a computed column is refused for both roles even when setData
    // is called directly from code.
    const bool check = role == Qt::CheckStateRole && (flags(index) & Qt::ItemIsUserCheckable);
    if (c < 0 || (!check && (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))))
        return false;
    const QVariant value = check ? QVariant(v.toInt() == Qt::Checked) : v;
    try {
        // Edit works on the current row, so the dataset must first move to the edited one. An
        // EqorError from any of these steps ends in Cancel, which drops the half-made edit, and in
        // the OnError text.
        if (!FDataSet->SetRecNo(index.row()))
            return false;
        FDataSet->Edit();
        FDataSet->SetCurrentValue(c, value);
        FDataSet->Post();
    } catch (const EqorError& e) {
        FDataSet->Cancel();
        if (OnError)
            OnError(e.Message());
        return false;
    }
    return true;
}

void BindCvGrid(QTableView* view, TqorCvGridModel* model)
{
    // The model has to be set first: setModel gives the view a new selection model, and the
    // connection further down must attach to that one.
    view->setModel(model);
    TqorDataSet* ds = model->DataSet();
    if (!ds)
        return;
    // Shared by both handlers. Without it, selecting a row would move the dataset, whose
    // CurrentChanged would select again, and so on. The handlers hold ds as a plain pointer, so
    // the dataset must outlive the view.
    auto syncing = std::make_shared<bool>(false);
    const auto showCurrent = [view, ds, syncing] {
        if (*syncing)
            return;
        *syncing = true;
        // A closed dataset gives -1, which ends in a cleared selection, as does a record number
        // beyond the model's rows.
        const int r = ds->Active() ? ds->RecNo() : -1;
        QItemSelectionModel* sel = view->selectionModel();
        if (sel) {
            if (r >= 0 && r < view->model()->rowCount())
                sel->setCurrentIndex(view->model()->index(r, std::max(0, view->currentIndex().column())),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            else
                sel->clear();
        }
        *syncing = false;
    };
    QObject::connect(ds, &TqorDataSet::CurrentChanged, view, showCurrent);
    // A reset clears the view's current index, so it is restored here. The view connected its own
    // reset handler in setModel and therefore runs first.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, showCurrent);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [ds, syncing](const QModelIndex& current) {
                         if (*syncing || !current.isValid() || !ds->Active() || ds->RecNo() == current.row())
                             return;
                         if (ds->State() == dsEdit || ds->State() == dsInsert)
                             return;  // a row being edited keeps the focus
                         *syncing = true;
                         ds->SetRecNo(current.row());
                         *syncing = false;
                     });
    // The signals report later changes only, so the row that is current already is selected here.
    showCurrent();
}

QTableView* NewCvGrid(QWidget* parent, const char* name, TqorDataSet* ds, QList<RCvColumn> columns)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view opens no cell editor by itself. For text edits a caller has to set edit triggers
    // here as well as make the model editable.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // The view is made the model's parent because setModel takes no ownership; the model is then
    // destroyed with the view.
    BindCvGrid(view, new TqorCvGridModel(ds, std::move(columns), view));
    return view;
}
