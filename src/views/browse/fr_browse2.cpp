/*
 * Shows a customer's objects, the calibration plan and a change log on three tabs. Two table
 * models hold cell texts plus raw pointers into the customer's data; the object grid is viewed
 * through a filter proxy, the plan grid directly. SetCustomer rebuilds the object rows first and
 * then the plan, which takes its location list from them. A location picked in the grid changes
 * only an index in the row until btnSaveValuesClick writes it to the database and moves the
 * object. The rows do not own what they point to, so the customer must stay alive as long as they
 * are shown.
 */
#include "views/browse/fr_browse2.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/model/u_kvk.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/constants.h"
#include "views/common/u_view_rules.h"
#include "views/openers/u_window_openers.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Separates the cells of a row's filter text; no typed filter holds it.
constexpr QChar kCellSeparator(0x1F);

// Pairs a stored interval code with the text shown for it.
struct RIntervalItem {
    const char* Text;
    int Value;
};
const RIntervalItem kIntervalItems[] = {{"neuvedeno", 0}, {"1 rok", 3}, {"2 roky", 4}, {"5 let", 7}};

// Turns a stored code into its caption: "3" or " 3 " gives "1 rok". Text that is no number, and a
// number absent from the table such as 5, give an empty string, so the plan cell stays blank.
QString IntervalText(const QString& stored)
{
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    for (const RIntervalItem& i : kIntervalItems)
        if (i.Value == v)
            return QString::fromUtf8(i.Text);
    return QString();
}

// The location column edits through a list of the customer's locations.
class TLocationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Entry i must name location i of the grid, because the combo box index is read and written as
    // the location index. SetCustomer refills the list after the rows are loaded.
    QStringList Names;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // No column test is needed: the object grid marks only its location column as editable, so
        // the view asks for an editor there and nowhere else.
        auto* cb = new QComboBox(parent);
        cb->setObjectName(QStringLiteral("cbLocation"));
        cb->addItems(Names);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // EditRole holds the location's index, not its name, so two locations with the same name
        // stay apart.
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // With nothing selected currentIndex is -1, which the grid's setData refuses.
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }
};

// Rows the filter lets through.
class TFilterProxy : public QSortFilterProxyModel {
public:
    TFilterProxy(TqorBrowseGrid* grid, QObject* parent) : QSortFilterProxyModel(parent), FGrid(grid)
    {
        setSourceModel(grid);
    }
    // Must follow a change of the Visible flags: nxFilterChange sets them directly in the rows,
    // without a model signal, and the proxy would keep its old selection of rows.
    void Refilter() { invalidateRowsFilter(); }

protected:
    // The decision is made beforehand in nxFilterChange; here only its flag is read.
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        return row < int(FGrid->Rows().size()) && FGrid->Rows()[size_t(row)].Visible;
    }

private:
    TqorBrowseGrid* FGrid;
};

QTableView* NewGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    g->setAlternatingRowColors(true);
    g->horizontalHeader()->setHighlightSections(false);
    g->horizontalHeader()->setMinimumSectionSize(20);
    return g;
}

}  // namespace

// Case folding shared by the filter here and the object search dialog. Only a to z change, by
// subtracting 32 ('a' is 97 and becomes 65, 'A'); accented letters stay as they are, so "č" does
// not match "Č". Both sides of a comparison must go through it.
QString UpperAZ(const QString& s)
{
    QString r = s;
    // data() detaches the copy, so writing through the pointer leaves the caller's string
    // untouched.
    QChar* d = r.data();
    for (qsizetype i = 0, n = r.size(); i < n; ++i)
        if (d[i].unicode() >= u'a' && d[i].unicode() <= u'z')
            d[i] = QChar(d[i].unicode() - 32);
    return r;
}

// ---------------------------------------------------------------------------
void TqorBrowseGrid::Reset(std::vector<RColumn> columns, std::vector<TqorLocation*> locations)
{
    // Opens a model reset that stays open while the caller adds rows. EndFill must close it
    // exactly once, also after an error, or the attached views stay stuck in the reset.
    beginResetModel();
    FColumns = std::move(columns);
    FLocations = std::move(locations);
    FRows.clear();
}

void TqorBrowseGrid::EndFill() { endResetModel(); }

// Names come in the order of FLocations, so a position in this list equals the value of a row's
// Location.
QStringList TqorBrowseGrid::LocationNames() const
{
    QStringList names;
    for (const TqorLocation* l : FLocations)
        names << l->LocationName();
    return names;
}

// The location name is looked up through row.Location rather than taken from Cells, so a changed
// location shows at once in the grid and in the filter text. Indexes out of range give an empty
// string, which also covers rows with fewer cells than there are columns.
QString TqorBrowseGrid::CellText(int r, int c) const
{
    if (r < 0 || r >= int(FRows.size()) || c < 0 || c >= int(FColumns.size()))
        return QString();
    const RRow& row = FRows[size_t(r)];
    if (FColumns[size_t(c)].Tag == kTagLocation)
        return row.Location >= 0 && row.Location < int(FLocations.size()) ? FLocations[size_t(row.Location)]->LocationName()
                                                                         : QString();
    return c < row.Cells.size() ? row.Cells.at(c) : QString();
}

// The table has no child rows, so Qt expects 0 under a valid parent.
int TqorBrowseGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }

int TqorBrowseGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TqorBrowseGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const RRow& row = FRows[size_t(index.row())];
    const RColumn& col = FColumns[size_t(index.column())];
    // Check box columns answer for the check state alone; other roles get an empty value, so no
    // text appears beside the box.
    if (col.CheckBox) {
        if (role != Qt::CheckStateRole)
            return {};
        if (col.Tag == kTagCheck)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        // The plan's "Aktivní": shown only where the sensor has an entry.
        return row.Active < 0 ? QVariant() : QVariant(row.Active ? Qt::Checked : Qt::Unchecked);
    }
    // The location editor needs the index to preselect its entry; for the other roles the name
    // goes out through CellText.
    if (role == Qt::EditRole && col.Tag == kTagLocation)
        return row.Location;
    // Narrow columns cut long texts: the whole text comes as the hint.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return CellText(index.row(), index.column());
    // In the plan a row without an Element is the head row of an object, and bold type sets it
    // apart from the sensor rows under it.
    if (role == Qt::FontRole && BoldObjectRows && !row.Element) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

// Accepts two kinds of edit, the check box and the location index. Neither touches the customer's
// data: a new location stays in the row until it is saved. When the result is false the row is
// unchanged and no signal goes out.
bool TqorBrowseGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    RRow& row = FRows[size_t(index.row())];
    const RColumn& col = FColumns[size_t(index.column())];
    if (col.Tag == kTagCheck && role == Qt::CheckStateRole) {
        row.Checked = value.toInt() == Qt::Checked;
    } else if (col.Tag == kTagLocation && role == Qt::EditRole) {
        const int l = value.toInt();
        if (l < 0 || l >= int(FLocations.size()))
            return false;
        row.Location = l;
    } else {
        return false;
    }
    // In the object grid this signal also makes UpdateRowFilterText rebuild the row's search text.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TqorBrowseGrid::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    const RColumn& col = FColumns[size_t(index.column())];
    // Editable means a clickable box or a cell editor, depending on the column. "Aktivní" has
    // CheckBox without Editable, so its box is for display only.
    if (col.Editable)
        f |= col.CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant TqorBrowseGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(FColumns.size()))
        return FColumns[size_t(section)].Caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------
TfrBrowse2::TfrBrowse2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frBrowse2"));
    // Error messages of this view go through this function, so replacing it redirects them all.
    ShowPlain = [this](const QString& text) { QMessageBox::information(this, QStringLiteral("Tavrin"), text); };
    BuildComponents();
}

TfrBrowse2::~TfrBrowse2() = default;

void TfrBrowse2::BuildComponents()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The collapsible side panel "Akce": its caption button folds it.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("pnlSide"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 4, 4, 4);
    auto* fold = new QToolButton(side);
    fold->setObjectName(QStringLiteral("btnAkce"));
    fold->setText(QStringLiteral("Akce"));
    fold->setCheckable(true);
    fold->setChecked(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::DownArrow);
    fold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sideLayout->addWidget(fold);
    pnlActions = new QWidget(side);
    pnlActions->setObjectName(QStringLiteral("pnlActions"));
    pnlActions->setFixedWidth(190);
    auto* actions = new QVBoxLayout(pnlActions);
    actions->setContentsMargins(0, 0, 0, 0);
    btnSaveValues = new QPushButton(QStringLiteral("Uložit provedené změny"), pnlActions);
    btnSaveValues->setObjectName(QStringLiteral("btnSaveValues"));
    btnRevert = new QPushButton(QStringLiteral("Vrátit původní hodoty"), pnlActions);
    btnRevert->setObjectName(QStringLiteral("btnRevert"));
    actions->addWidget(btnSaveValues);
    actions->addWidget(btnRevert);
    actions->addSpacing(12);
    auto* lFilter = new QLabel(QStringLiteral("Filtr:"), pnlActions);
    lFilter->setObjectName(QStringLiteral("lFilter"));
    actions->addWidget(lFilter);
    nxFilter = new QLineEdit(pnlActions);
    nxFilter->setObjectName(QStringLiteral("nxFilter"));
    nxFilter->setClearButtonEnabled(true);
    lFilter->setBuddy(nxFilter);
    actions->addWidget(nxFilter);
    actions->addSpacing(12);
    // The field-set controls have no function yet; they are shown disabled.
    auto* fieldSets = new QComboBox(pnlActions);
    fieldSets->setObjectName(QStringLiteral("cbFieldSets"));
    fieldSets->addItem(QStringLiteral("Všecha pole"));
    fieldSets->setEnabled(false);
    actions->addWidget(fieldSets);
    auto* plusMinus = new QHBoxLayout;
    for (const char* t : {"+", "-"}) {
        auto* b = new QPushButton(QLatin1String(t), pnlActions);
        b->setObjectName(QStringLiteral("btnFieldSet%1").arg(QLatin1String(t) == QLatin1String("+") ? "Add" : "Remove"));
        b->setEnabled(false);
        plusMinus->addWidget(b);
    }
    actions->addLayout(plusMinus);
    auto* chooser = new QListWidget(pnlActions);
    chooser->setObjectName(QStringLiteral("lbFieldChooser"));
    chooser->setEnabled(false);
    actions->addWidget(chooser, 1);
    sideLayout->addWidget(pnlActions, 1);
    outer->addWidget(side);
    // Only the inner panel is hidden. The fold button sits outside it in the side panel and stays
    // reachable for opening it again.
    connect(fold, &QToolButton::toggled, this, [this, fold](bool open) {
        pnlActions->setVisible(open);
        fold->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    outer->addWidget(pcMain, 1);
    // Puts a widget made without a parent on a new tab and returns the page. Other methods find a
    // page by this pointer and not by tab position, so the tabs can be reordered.
    auto page = [this](const char* name, const QString& caption, QWidget* content) {
        auto* w = new QWidget(pcMain);
        w->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(2, 2, 2, 2);
        content->setParent(w);
        l->addWidget(content);
        pcMain->addTab(w, caption);
        return w;
    };
    ngObjects = NewGrid(nullptr, "ngObjects");
    ngKVK = NewGrid(nullptr, "ngKVK");
    memLog = new QPlainTextEdit;
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    tsOverView = page("tsOverView", QStringLiteral("Přehled objektů"), ngObjects);
    tsKVK = page("tsKVK", QStringLiteral("Plán KVK"), ngKVK);
    tsLogs = page("tsLogs", QStringLiteral("Žurnál změn"), memLog);

    FObjects = new TqorBrowseGrid(this);
    FObjects->setObjectName(QStringLiteral("ngObjectsData"));
    FKvk = new TqorBrowseGrid(this);
    FKvk->setObjectName(QStringLiteral("ngKVKData"));
    FKvk->BoldObjectRows = true;
    // Row numbers in ngObjects are proxy rows and can differ from those in FObjects. ngKVK gets
    // its model without a proxy, so its row numbers index FKvk directly, as ngKVKCellDblClick
    // needs.
    FObjectsView = new TFilterProxy(FObjects, this);
    ngObjects->setModel(FObjectsView);
    ngKVK->setModel(FKvk);
    ngObjects->setItemDelegate(new TLocationDelegate(ngObjects));
    // Replaces the triggers set by NewGrid, since a double click here opens the object editor. The
    // check boxes still toggle, as they do not depend on edit triggers.
    ngKVK->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(btnSaveValues, &QPushButton::clicked, this, &TfrBrowse2::btnSaveValuesClick);
    connect(btnRevert, &QPushButton::clicked, this, &TfrBrowse2::btnRevertClick);
    connect(nxFilter, &QLineEdit::textChanged, this, &TfrBrowse2::nxFilterChange);
    connect(ngKVK, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { ngKVKCellDblClick(i.column(), i.row()); });
    // A new location changes what the row's text matches. The Visible flag is not recalculated
    // here, so a row just edited stays in view until nxFilterChange next runs.
    connect(FObjects, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        for (int r = tl.row(); r <= br.row(); ++r)
            UpdateRowFilterText(r);
    });
}

void TfrBrowse2::Initialize()
{
    pcMain->setCurrentWidget(tsOverView);
    memLog->clear();
    // Clearing a filled box emits textChanged, and nxFilterChange then shows all rows again.
    nxFilter->clear();
}

// Loads both grids; null leaves them without rows. Unsaved location changes are lost, because the
// rows are built anew from the customer's data.
void TfrBrowse2::SetCustomer(TqorCustomer* aCustomer)
{
    FCustomer = aCustomer;
    std::vector<TqorLocation*> locations;
    if (aCustomer)
        for (const auto& l : aCustomer->Locations)
            locations.push_back(l.get());

    // ---- objects: the check box, the location, every field of the row -------
    std::vector<TqorBrowseGrid::RColumn> cols;
    cols.push_back({QStringLiteral(" X "), kTagCheck, {}, 20, true, true});
    cols.push_back({QStringLiteral("Lokalita"), kTagLocation, {}, 80, true, false});
    // The field columns follow the first object of the first location that has one: field 0 goes
    // to column 2, field 1 to column 3. With no object, or if that one has no record, just the
    // check box and location columns remain.
    const TqorObject* first = nullptr;
    for (TqorLocation* l : locations)
        if (l->Objects().Count() > 0) {
            first = l->Objects().GetItem(0);
            break;
        }
    if (first && first->qorRecord) {
        const TqorFields& fields = first->qorRecord->FieldList();
        for (int i = 0; i < fields.Count(); ++i)
            cols.push_back({fields.GetItem(i)->Name, i, {}, -1, false, false});
    }
    const int nCols = int(cols.size());
    FObjects->Reset(cols, locations);
    try {
        for (int li = 0; li < int(locations.size()); ++li)
            for (const auto& o : locations[size_t(li)]->Objects()) {
                TqorBrowseGrid::RRow row;
                row.Object = o.get();
                row.Location = li;
                row.Cells.reserve(nCols);
                const TqorFields* fields = o->qorRecord ? &o->qorRecord->FieldList() : nullptr;
                for (int c = 0; c < nCols; ++c) {
                    const int tag = cols[size_t(c)].Tag;
                    // Only tags from 0 up are field indexes. An object whose record has fewer
                    // fields than the first one gets empty cells for the missing ones.
                    row.Cells.append(tag >= 0 && fields && tag < fields->Count() ? fields->GetItem(tag)->AsString()
                                                                                 : QString());
                }
                FObjects->AddRow(std::move(row));
            }
    } catch (...) {
        // The reset must be closed before the error travels on, or the model would be left in the
        // middle of it.
        FObjects->EndFill();
        throw;
    }
    FObjects->EndFill();
    // Sized first, because UpdateRowFilterText ignores rows beyond this list and nxFilterChange
    // indexes it without a check.
    FRowFilterText.assign(FObjects->Rows().size(), QString());
    for (int r = 0; r < int(FObjects->Rows().size()); ++r)
        UpdateRowFilterText(r);
    static_cast<TLocationDelegate*>(ngObjects->itemDelegate())->Names = FObjects->LocationNames();
    // Widths can be set only after EndFill, when the view knows the new columns. A width of -1
    // leaves the column as the view sizes it.
    for (int c = 0; c < nCols; ++c)
        if (cols[size_t(c)].Width > 0)
            ngObjects->setColumnWidth(c, cols[size_t(c)].Width);
    // The text in nxFilter survives a reload and has to be applied to the new rows.
    nxFilterChange();

    // ---- the calibration plan ------------------------------------------------
    try {
        // The object grid is complete by now, so a failure in the plan becomes a message and does
        // not take the grid away.
        FillKvk();
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
    } catch (const std::exception& e) {
        ShowPlain(QString::fromUtf8(e.what()));
    }
}

// Writes a head row per object, followed by a row for each of its elements, in location order.
// FObjects must have been reset before, since the locations and their indexes are taken from it.
void TfrBrowse2::FillKvk()
{
    // Kept as a row number, because the reset drops the view's current index.
    const int selected = ngKVK->currentIndex().isValid() ? ngKVK->currentIndex().row() : -1;
    std::vector<TqorLocation*> locations = FObjects->Locations();
    // The code below addresses cells by position: 2 to 5 are object fields, 6 the sensor name, 7
    // active, 8 service, 9 interval, 10 the unit, 11 to 15 the calibration points. Inserting a
    // column here means renumbering there.
    std::vector<TqorBrowseGrid::RColumn> cols = {
        {QStringLiteral(" X "), kTagCheck, {}, 20, true, true},
        // Plan rows are never saved, so their location is not offered for change.
        {QStringLiteral("Lokalita"), kTagLocation, {}, 80, false, false},
        {QStringLiteral("ID"), 0, QStringLiteral("object_sn"), 80, false, false},
        {QStringLiteral("Číslo"), 0, QStringLiteral("number"), 80, false, false},
        {QStringLiteral("Název objektu"), 0, QStringLiteral("name"), 120, false, false},
        {QStringLiteral("Kritérium"), 0, QStringLiteral("criterion1"), 100, false, false},
        {QStringLiteral("Název sensoru"), kTagKvk, {}, -1, false, false},
        {QStringLiteral("Aktivní"), kTagKvk, {}, -1, false, true},
        {QStringLiteral("Servis"), kTagKvk, {}, -1, false, false},
        {QStringLiteral("Interval"), kTagKvk, {}, -1, false, false},
        {QStringLiteral("Jednotky"), kTagKvk, {}, -1, false, false},
        {QStringLiteral("Kal. bod"), kTagKvk, {}, -1, false, false},
    };
    for (int i = 2; i <= 5; ++i)
        cols.push_back({QStringLiteral("Kal. bod %1").arg(i), kTagKvk, {}, -1, false, false});
    const int id = FCustomer ? FCustomer->ci.customer_id : 0;
    // The rule only hides the tab; the plan rows are filled all the same.
    pcMain->setTabVisible(pcMain->indexOf(tsKVK), !ViewRules(id).BrowseWithoutKvkPage);
    FKvk->Reset(cols, locations);
    // Closes the reset if an exception leaves the function. The normal path calls EndFill itself
    // and then clears g, so the reset is not closed twice.
    struct REndFill {
        TqorBrowseGrid* g;
        ~REndFill()
        {
            if (g)
                g->EndFill();
        }
    } endFill{FKvk};

    const int n = int(cols.size());
    for (int li = 0; li < int(locations.size()); ++li)
        for (const auto& o : locations[size_t(li)]->Objects()) {
            TqorBrowseGrid::RRow head;
            head.Object = o.get();
            head.Location = li;
            for (int c = 0; c < n; ++c)
                head.Cells.append(c >= 2 && c <= 5 ? o->FieldStr(cols[size_t(c)].Field) : QString());
            FKvk->AddRow(head);

            RKVK plan;
            const TqorXMLField* pf = o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("plankvk")) : nullptr;
            LoadKvkSettings(plan, pf ? pf->AsString() : QString());
            for (const auto& oe : o->ObjectElements) {
                TqorBrowseGrid::RRow row;
                row.Object = o.get();
                row.Element = oe.get();
                row.Location = li;
                QStringList cells;
                for (int c = 0; c < n; ++c)
                    cells.append(QString());
                const TqorXmlRecord* ox = oe->XmlFields();
                const TqorXMLField* nameField = ox ? ox->GetFieldByName(QStringLiteral("element_name")) : nullptr;
                cells[6] = nameField ? nameField->AsString() : QStringLiteral(" ?*? ");
                const TqorXMLField* showType = ox ? ox->GetFieldByName(QStringLiteral("show_type")) : nullptr;
                cells[10] = QuantityUnitSymbol(showType ? showType->AsInteger() : 0);
                // Plan entry and element are paired by order number, not by position. If several
                // entries carry the same number, the first one wins; with none, service, interval
                // and the points stay blank.
                const int order = oe->ElementOrderNumber();
                const RKVKCalibration* entry = nullptr;
                for (const RKVKCalibration& k : plan.calibration)
                    if (k.oeorder == order) {
                        entry = &k;
                        break;
                    }
                if (entry) {
                    // There are 16 cells, and the fifth point goes into 11 + 4 = 15, the last one.
                    // A sixth would write past the list, so the whole fill stops; the rows added
                    // so far stay, and SetCustomer shows the message.
                    if (entry->Point.size() > 5)
                        throw EqorError(QStringLiteral("Plán KVK objektu %1 má u senzoru %2 více než pět kalibračních bodů.")
                                            .arg(o->GetUserObjectName(), cells[6]));
                    // Text other than "True", compared without regard to case, counts as inactive.
                    // Rows without an entry never get here, which keeps "no entry" apart from
                    // "inactive".
                    row.Active = entry->active.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? 1 : 0;
                    cells[8] = entry->service;
                    cells[9] = IntervalText(entry->interval);
                    for (int p = 0; p < entry->Point.size(); ++p)
                        cells[11 + p] = entry->Point.at(p);
                }
                row.Cells = cells;
                FKvk->AddRow(std::move(row));
            }
        }
    // Steps 5 and 6 come after the rows are in (the REndFill above ends the
    // fill when leaving early).
    endFill.g->EndFill();
    endFill.g = nullptr;
    for (int c = 0; c < n; ++c)
        if (cols[size_t(c)].Width > 0)
            ngKVK->setColumnWidth(c, cols[size_t(c)].Width);
    // The position is restored, not the object: after a reload the same row number may show
    // another one. If the plan has become shorter, nothing is selected.
    if (selected >= 0 && selected < FKvk->rowCount())
        ngKVK->setCurrentIndex(FKvk->index(selected, 0));
}

// Stores the row's cells as one upper-cased text, so a filter run needs a single search per row.
// The separator keeps a match from spanning two cells: with "A1" and "2B" side by side, the filter
// "12" finds nothing.
void TfrBrowse2::UpdateRowFilterText(int row)
{
    if (row < 0 || row >= int(FRowFilterText.size()))
        return;
    QString text;
    for (int c = 0; c < FObjects->columnCount(); ++c) {
        if (c)
            text += kCellSeparator;
        text += FObjects->CellText(row, c);
    }
    FRowFilterText[size_t(row)] = UpperAZ(text);
}

void TfrBrowse2::nxFilterChange()
{
    const QString filter = UpperAZ(nxFilter->text());
    auto& rows = FObjects->Rows();
    // A filter that holds the separator could match across cells in the joined text, so it is
    // compared cell by cell instead.
    const bool perCell = filter.contains(kCellSeparator);
    for (int r = 0; r < int(rows.size()); ++r) {
        bool show = filter.isEmpty();
        if (!show && !perCell) {
            show = FRowFilterText[size_t(r)].contains(filter);
        } else if (!show) {
            for (int c = 0; c < FObjects->columnCount() && !show; ++c)
                show = UpperAZ(FObjects->CellText(r, c)).contains(filter);
        }
        rows[size_t(r)].Visible = show;
    }
    // The flags must all be set before this call, because the proxy reads them while it rebuilds
    // its rows.
    static_cast<TFilterProxy*>(FObjectsView)->Refilter();
}

// Relies on the textChanged signal to run nxFilterChange.
void TfrBrowse2::nxFilterButtonClick() { nxFilter->clear(); }

int TfrBrowse2::VisibleObjectRows() const { return FObjectsView->rowCount(); }

// Unsaved edits live only in the grid rows, so a reload from the customer's data is enough to undo
// them.
void TfrBrowse2::btnRevertClick() { SetCustomer(FCustomer); }

// Saves each changed location on its own: a failed update is reported and skipped, and the other
// rows go on. The failed row keeps the chosen location, so the next save tries it again. Rows
// hidden by the filter are saved too.
void TfrBrowse2::btnSaveValuesClick()
{
    // The log is emptied first, so a click on another tab clears it without saving anything.
    memLog->clear();
    if (pcMain->currentWidget() != tsOverView || !FCustomer)
        return;
    const QString sql =
        QStringLiteral("UPDATE locationobject SET location_id = :location_id WHERE customer_id = :customer_id "
                       "AND object_sn = :object_sn");
    const std::vector<TqorLocation*>& locations = FObjects->Locations();
    for (const TqorBrowseGrid::RRow& row : FObjects->Rows()) {
        if (row.Location < 0 || row.Location >= int(locations.size()) || !row.Object)
            continue;
        TqorLocation* target = locations[size_t(row.Location)];
        TqorObject* o = row.Object;
        // The object still has its old location until the save succeeds, so a difference between
        // the two marks an unsaved change.
        if (static_cast<TqorLocationBase*>(target) == o->Location())
            continue;
        try {
            IqorModelDb* db = FCustomer->DbMain();
            const QString conn = db ? db->ServerConnectionName(FCustomer->ci) : QString();
            // false keeps Qt from opening the connection here; one that is closed or unknown ends
            // in the error below.
            QSqlDatabase remote = QSqlDatabase::database(conn, false);
            if (conn.isEmpty() || !remote.isOpen())
                throw EqorDatabaseError(QStringLiteral("Databáze zákazníka není připojena."));
            QSqlQuery q(remote);
            TqorDataSet::ExecQuery(q, sql,
                                   {{QStringLiteral("location_id"), target->LocationId()},
                                    {QStringLiteral("customer_id"), FCustomer->ci.customer_id},
                                    {QStringLiteral("object_sn"), o->FieldStr(QStringLiteral("object_sn"))}});
            // A statement that finds no row has moved nothing: the model
            // must not say otherwise.
            if (q.numRowsAffected() == 0)
                throw EqorDatabaseError(QStringLiteral("Objekt nemá v tabulce locationobject žádný řádek."));
        } catch (const EqorError& e) {
            ShowPlain(QStringLiteral("Objekt ") + o->GetUserObjectName() + QStringLiteral(" neuložen\n\n")
                      + e.Message().left(80) + QStringLiteral(" sql: ") + sql);
            continue;
        }
        // Reached only after the database has taken the change; on failure the continue above
        // leaves the object where it was.
        TqorLocationBase* old = o->Location();
        // Ownership passes from the old location's list through moved to the target's list. The
        // object keeps its address, so the pointers in the grid rows stay valid. Without an old
        // location there is no owner to take it from, and only SetLocation applies.
        std::unique_ptr<TqorObject> moved = old ? old->Objects().Extract(o) : nullptr;
        o->SetLocation(target);
        if (moved)
            target->Objects().Add(std::move(moved));
        memLog->appendPlainText(o->GetUserObjectName() + QStringLiteral(" zmena lokality"));
    }
}

// Head rows and sensor rows both carry their object, so a double click on either opens the editor.
// If no opener is set, nothing happens.
void TfrBrowse2::ngKVKCellDblClick(int, int ARow)
{
    if (ARow < 0 || ARow >= FKvk->rowCount())
        return;
    const TqorBrowseGrid::RRow& row = FKvk->Row(ARow);
    if (!row.Object || !WindowOpeners().ObjectEdit)
        return;
    // The object editor's page "Plán KVK".
    WindowOpeners().ObjectEdit(this, row.Object, row.Object->Location(), 1);
}
