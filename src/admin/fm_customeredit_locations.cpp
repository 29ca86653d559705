// The customer editor's location grid: order, per-workstation switches,
// drag and drop, and the address block picked from the address book.
#include "admin/fm_customeredit.h"

#include "admin/fm_customeredit_parts.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/rows/u_qor_db.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QTableWidget>

using namespace CustomerEditLists;
using namespace CustomerEditParts;

namespace {

// Keeps the location grid and FLocRows in step: grid row i always shows FLocRows[i], and the
// handlers rely on that index. LoadLocations fills and sorts the rows, and ShowLocations redraws
// the whole grid from them. Ticks go straight into FLocRows, while a drag passes from
// TLocationGrid through StartLocationDrag to DropLocationOn, which reorders the rows and redraws.
// A picked address waits in FPendingAddress under the location's id until SaveLocations writes it
// to the record and the server.
QString CompanyText(const TqorLocation* location)
{
    return location->FieldStr(QStringLiteral("customer_name_long")) + u','
           + location->FieldStr(QStringLiteral("department"));
}

} // namespace

namespace CustomerEditParts {

// The drag handlers use the editor without a null check, so it must be given and must outlive the
// grid.
TLocationGrid::TLocationGrid(TfrmCustomerEdit* editor, QWidget* parent) : QTableWidget(parent), FEditor(editor)
{
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropOverwriteMode(false);
}

// Hands the rows to the editor before the base call, because that call runs the whole drag and the
// drop arrives inside it. With rows 2, 3 and 5 selected and 5 current, the list is 5, 2, 3.
void TLocationGrid::startDrag(Qt::DropActions supportedActions)
{
    QList<int> rows;
    // The current row first: it is the one the operator took.
    if (currentRow() >= 0 && selectionModel()->isRowSelected(currentRow(), QModelIndex()))
        rows << currentRow();
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (!rows.contains(i.row()))
            rows << i.row();
    FEditor->StartLocationDrag(rows);
    QTableWidget::startDrag(supportedActions);
}

// Accepts only drags that began in this grid, and only in edit mode; rows from elsewhere have no
// order number to move.
void TLocationGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this && FEditor->EditMode())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLocationGrid::dragMoveEvent(QDragMoveEvent* event)
{
    // rowAt gives -1 below the last row, so the empty area is no target; neither is the current
    // row, which is the one being dragged.
    const int row = rowAt(event->position().toPoint().y());
    if (event->source() == this && FEditor->EditMode() && row >= 0 && row != currentRow())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLocationGrid::dropEvent(QDropEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    // The grid's own move would shuffle items; the editor re-sorts instead.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted, but with the ignore action: if the drag ended as a move, the base class would
    // delete the dragged rows from the grid afterwards.
    event->accept();
    FEditor->DropLocationOn(row);
}

} // namespace CustomerEditParts

void TfrmCustomerEdit::LoadLocations()
{
    FLocRows.clear();
    if (!FCustomer)
        return;
    // Without a client the setting is empty, and LocationOrder gets just the id and the position k
    // to work with.
    const QString order = FCustomer->Client ? FCustomer->Client->Setting(QStringLiteral("loc_order")) : QString();
    for (int k = 0; k < FCustomer->Locations.Count(); ++k) {
        // The try is inside the loop, so one bad location costs one row and not the rest of the
        // list.
        try {
            const TqorLocation* location = FCustomer->Locations.GetItem(k);
            RLocationRow r;
            r.Id = location->Id();
            r.Name = location->LocationName();
            r.Company = CompanyText(location);
            r.Order = LocationOrder(r.Id, k, order);
            // Added last, so an exception above cannot leave a half-filled row behind.
            FLocRows << r;
        } catch (const std::exception& e) {
            // A row that cannot be filled is left out of the grid.
            AppLog(QStringLiteral("CustomerEdit location %1: %2").arg(k).arg(QString::fromUtf8(e.what())), ltError);
        }
    }
    SortByOrder(FLocRows);
    ShowLocations();
}

// Rebuilds each cell from FLocRows, so a change must be in FLocRows before this is called or it
// disappears from view.
void TfrmCustomerEdit::ShowLocations()
{
    // The old value is put back at the end instead of false, so a call made during a larger load
    // does not end that load's protection. While the flag is set, LocationCellChanged ignores the
    // cells written here.
    const bool loading = FLoading;
    FLoading = true;
    const int current = tvLocations->currentRow();
    tvLocations->setRowCount(int(FLocRows.size()));
    for (int i = 0; i < FLocRows.size(); ++i) {
        const RLocationRow& r = FLocRows.at(i);
        auto text = [this, i](int column, const QString& t, const QVariant& sort = QVariant()) {
            auto* item = new QTableWidgetItem(t);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
            // Keeps the number beside its text, since as text "10" would come before "9".
            if (sort.isValid())
                item->setData(Qt::UserRole, sort);
            tvLocations->setItem(i, column, item);
        };
        text(kLocOrder, QString::number(r.Order), r.Order);
        text(kLocId, QString::number(r.Id), r.Id);
        text(kLocName, r.Name);
        text(kLocCompany, r.Company);
        // The order must match the columns from kLocShow on and the pointer array in
        // LocationCellChanged; change all three together.
        const bool boxes[] = {r.Show, r.Voice, r.Velin, r.Alarm, r.AlarmTest};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem;
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
            // Outside edit mode the boxes still show their state but cannot be clicked.
            if (FEditMode)
                flags |= Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            item->setCheckState(boxes[c] ? Qt::Checked : Qt::Unchecked);
            tvLocations->setItem(i, kLocShow + c, item);
        }
    }
    // Restores the position, not the location: after a reorder another location may stand there,
    // so DropLocationOn sets the current row again by id.
    if (current >= 0 && current < tvLocations->rowCount())
        tvLocations->setCurrentCell(current, kLocName);
    tvLocations->resizeColumnToContents(kLocName);
    FLoading = loading;
}

void TfrmCustomerEdit::LocationCellChanged(int row, int column)
{
    // The column limits also protect the array index below, which needs kLocShow to kLocAlarmTest
    // to be five consecutive columns. Column kLocShow + 2, for example, gives index 2, which is
    // Velin.
    if (FLoading || row < 0 || row >= FLocRows.size() || column < kLocShow || column > kLocAlarmTest)
        return;
    const bool on = tvLocations->item(row, column)->checkState() == Qt::Checked;
    RLocationRow& r = FLocRows[row];
    bool* boxes[] = {&r.Show, &r.Voice, &r.Velin, &r.Alarm, &r.AlarmTest};
    *boxes[column - kLocShow] = on;
}

// Stores order numbers instead of grid rows. The first one belongs to the row that will move, so
// the sequence built by startDrag matters.
void TfrmCustomerEdit::StartLocationDrag(const QList<int>& gridRows)
{
    FDragOrders.clear();
    for (int row : gridRows)
        if (row >= 0 && row < FLocRows.size())
            FDragOrders << FLocRows.at(row).Order;
}

// Returns false and leaves the grid alone when there is nothing to do: not in edit mode, no drag
// recorded, a row outside the list, or a drop on the current row.
bool TfrmCustomerEdit::DropLocationOn(int gridRow)
{
    if (!FEditMode || FDragOrders.isEmpty() || gridRow < 0 || gridRow >= FLocRows.size()
        || gridRow == tvLocations->currentRow())
        return false;
    const int S = FDragOrders.first();
    const int T = FLocRows.at(gridRow).Order;
    // Used up here, so one recorded drag cannot be applied twice.
    FDragOrders.clear();
    // The moved row keeps the focus.
    int movedId = -1;
    // The id is looked up before DropOrder, because afterwards the order number S may belong to
    // another row.
    for (const RLocationRow& r : std::as_const(FLocRows))
        if (r.Order == S) {
            movedId = r.Id;
            break;
        }
    if (!DropOrder(FLocRows, S, T))
        return false;
    ShowLocations();
    for (int i = 0; i < FLocRows.size(); ++i)
        if (FLocRows.at(i).Id == movedId)
            tvLocations->setCurrentCell(i, kLocName);
    return true;
}

void TfrmCustomerEdit::aLocationCompanyExecute()
{
    const int row = tvLocations->currentRow();
    if (!FEditMode || !PickAddress || row < 0 || row >= FLocRows.size())
        return;
    // The address book reloads the company list: keep what is edited here.
    TqorDataSet* companies = FDm ? FDm->mdCompany : nullptr;
    const bool keep = companies && companies->Active();
    // Brings unfinished edits into the data set before it is copied. If they cannot be posted, the
    // address book is not opened and nothing is lost.
    if (keep && !PostCompany())
        return;
    const TqorTableData kept = keep ? companies->Data() : TqorTableData();
    const int keptRec = keep ? companies->RecNo() : -1;
    RAddressChoice choice;
    const bool picked = PickAddress(this, choice);
    // Put back whether or not an address was picked. The data comes before the record number,
    // which refers to a position in the restored rows.
    if (keep) {
        companies->AssignData(kept);
        companies->SetRecNo(keptRec);
    }
    if (picked)
        ApplyAddress(row, choice);
}

// Replaces the location's whole address in memory only. Needs a valid gridRow, which
// aLocationCompanyExecute has checked, and does nothing if the customer no longer has the
// location.
void TfrmCustomerEdit::ApplyAddress(int gridRow, const RAddressChoice& choice)
{
    RLocationRow& r = FLocRows[gridRow];
    TqorLocation* location = FCustomer ? FCustomer->GetLocationById(r.Id) : nullptr;
    if (!location)
        return;
    // Matches the key without regard to case; a missing key gives an empty string, which then
    // clears the column instead of keeping the old address.
    auto get = [](const QVariantMap& m, const char* name) {
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!it.key().compare(QLatin1String(name), Qt::CaseInsensitive))
                return it.value().toString();
        return QString();
    };
    QList<QPair<QString, QString>>& pending = FPendingAddress[r.Id];
    // Overwrites a column that is already waiting, so after two picks only the second address is
    // saved and each column appears once.
    auto put = [&pending](const char* column, const QString& value) {
        for (auto& p : pending)
            if (p.first == QLatin1String(column)) {
                p.second = value;
                return;
            }
        pending.append({QLatin1String(column), value});
    };
    const QVariantMap& s = choice.Statutory;
    const QVariantMap& d = choice.Department;
    put("customer_name_long", get(s, "name"));
    put("customer_name_short", get(s, "name_short"));
    put("customer_street", get(s, "street"));
    put("customer_town", get(s, "town"));
    put("customer_postcode", get(s, "postcode"));
    put("customer_ico", get(s, "ico"));
    put("customer_dic", get(s, "dic"));
    put("department", get(d, "deparment"));
    put("department_short", get(d, "department_short"));
    put("department_building", get(d, "building"));
    // One field stands for the whole department group: if the record lacks it, none of the seven
    // columns is queued.
    if (location->qorRecord && location->qorRecord->GetFieldByName(QStringLiteral("department_name_long"))) {
        put("department_name_long", get(d, "name"));
        put("department_name_short", get(d, "name_short"));
        put("department_street", get(d, "street"));
        put("department_town", get(d, "town"));
        put("department_postcode", get(d, "postcode"));
        put("department_ico", get(d, "ico"));
        put("department_dic", get(d, "dic"));
    }
    // Built from the choice in the same form as CompanyText, because the location's own fields
    // keep the old address until SaveLocations.
    r.Company = get(s, "name") + u',' + get(d, "deparment");
    ShowLocations();
}

void TfrmCustomerEdit::SaveLocations()
{
    for (auto it = FPendingAddress.cbegin(); it != FPendingAddress.cend(); ++it) {
        TqorLocation* location = FCustomer->GetLocationById(it.key());
        if (!location || !location->qorRecord)
            continue;  // the customer no longer has it
        // A column the record does not have is skipped, and the others are still set.
        for (const auto& [column, value] : it.value())
            if (TqorField* f = location->qorRecord->GetFieldByName(column))
                f->SetAsString(value);
        // Called once per location, after all its columns are set, so the address goes out as a
        // whole.
        location->SaveToServer();
    }
}
