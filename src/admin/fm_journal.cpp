/*
 * Shows the journal rows of a shared data set in a tree, flat or grouped by one column, with a
 * memo for the current row's long text, filters for loading, and print requests. The model holds
 * no copy of the rows: it reads cells by record number and rebuilds its groups whenever the data
 * set resets. Grid and data set follow each other, as a newly selected row sets the current record
 * and a model reset selects the current record again. In edit mode typed text is posted to the
 * data set at once, and reaches the database when the edits are saved.
 */
#include "admin/fm_journal.h"

#include "admin/fm_object_journal_add.h"
#include "admin/u_admin_rules.h"
#include "admin/u_journal_pickers.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/data/u_param_list.h"
#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <typeinfo>

// ------------------------------------------------------------------ grid model

const TqorJournalGridModel::RColumn TqorJournalGridModel::Columns[10] = {
    {"Datum", "pc_date"},          {"Čas", "pc_time"},       {"Zdroj události", "jtype"},
    {"Typ události", "jmessage"},  {"Popis", "message_short"}, {"Objekt", "obj_name"},
    {"Lokalita", "locname"},       {"Uživatel", "FULL_NAME"}, {"Klient", "name_pc"},
    {"object_id", "object_id"},
};

TqorJournalGridModel::TqorJournalGridModel(TqorDataSet* journal, QObject* parent)
    : QAbstractItemModel(parent), FJournal(journal)
{
    // The data set's two signals bracket its reset, and the model passes the bracket on. The
    // groups have to be rebuilt before endResetModel(), because views ask for row counts as soon
    // as that call announces the reset.
    connect(FJournal, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
    connect(FJournal, &TqorDataSet::DataReset, this, [this] {
        Rebuild();
        endResetModel();
    });
    connect(FJournal, &TqorDataSet::RowChanged, this, [this](int) {
        // An empty grid has no last row to name, so nothing is sent. Otherwise the whole top level
        // is announced, whichever row changed.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    Rebuild();
}

void TqorJournalGridModel::SetGroupColumn(int column)
{
    beginResetModel();
    // A negative column, or one from HiddenColumn on, turns grouping off; the window passes -1 for
    // that.
    FGroupColumn = column >= 0 && column < HiddenColumn ? column : -1;
    Rebuild();
    endResetModel();
}

// Groups are keyed by the displayed text and keep the order in which their texts first occur.
// Records whose texts are A, B, A give FGroups {A, B} and FGroupRows {{0, 2}, {1}}. The two lists
// run in parallel, so an entry added to one needs its partner in the other.
void TqorJournalGridModel::Rebuild()
{
    FFieldIndex.clear();
    for (const RColumn& c : Columns)
        FFieldIndex.push_back(FJournal->Active() ? FJournal->FieldIndex(QString::fromLatin1(c.Field)) : -1);
    FGroups.clear();
    FGroupRows.clear();
    if (FGroupColumn < 0 || !FJournal->Active())
        return;
    const int n = FJournal->RecordCount();
    for (int r = 0; r < n; ++r) {
        const QString key = CellText(r, FGroupColumn);
        // This is a linear search for each record, so the cost grows with records times groups.
        int g = int(FGroups.indexOf(key));
        if (g < 0) {
            g = int(FGroups.size());
            FGroups << key;
            FGroupRows.emplace_back();
        }
        FGroupRows[size_t(g)].push_back(r);
    }
}

QString TqorJournalGridModel::CellText(int recNo, int column) const
{
    // A column without a field in the data set reads as empty, as do a record without a visible
    // row and a null value. When grouping, these cases therefore share one group with an empty
    // name.
    if (column < 0 || column >= int(FFieldIndex.size()) || FFieldIndex[size_t(column)] < 0)
        return QString();
    const int row = FJournal->VisibleRowIndex(recNo);
    if (row < 0)
        return QString();
    const QVariant v = FJournal->RowValue(row, FFieldIndex[size_t(column)]);
    if (v.isNull())
        return QString();
    // Dates and times get a fixed format that does not depend on the system locale; a time of
    // 08:05:09 reads "8:05:09". Rebuild compares these texts, so a coarser format here would also
    // merge groups.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("d.M.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("H:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("d.M.yyyy H:mm:ss"));
    default:
        return v.toString();
    }
}

// The internal id tells the levels apart: 0 is a top-level row, and g + 1 is a record inside group
// g. With the groups {{0, 2}, {1}}, id 2 and row 0 lead to FGroupRows[1][0], which is record 1. A
// group header has no record and gives -1, so callers must test for it.
int TqorJournalGridModel::RecNoOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    if (FGroupColumn < 0)
        return index.row();
    if (index.internalId() == 0)
        return -1;
    const size_t g = size_t(index.internalId() - 1);
    return g < FGroupRows.size() && size_t(index.row()) < FGroupRows[g].size() ? FGroupRows[g][size_t(index.row())]
                                                                               : -1;
}

// The inverse of RecNoOf. With groups it searches them one by one, and an unknown record gives an
// invalid index, which callers have to expect.
QModelIndex TqorJournalGridModel::IndexOfRecNo(int recNo, int column) const
{
    if (recNo < 0)
        return {};
    if (FGroupColumn < 0)
        return recNo < rowCount() ? createIndex(recNo, column, quintptr(0)) : QModelIndex();
    for (size_t g = 0; g < FGroupRows.size(); ++g)
        for (size_t i = 0; i < FGroupRows[g].size(); ++i)
            if (FGroupRows[g][i] == recNo)
                return createIndex(int(i), column, quintptr(g + 1));
    return {};
}

QModelIndex TqorJournalGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    // Without groups the model is a flat list: top-level rows are records, and asking for a child
    // of one gives an invalid index.
    if (FGroupColumn < 0)
        return !parent.isValid() && row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (!parent.isValid())
        return row < int(FGroups.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A nonzero id marks a record inside a group, and records have no children.
    if (parent.internalId() != 0)
        return {};
    // The group's number goes into the child's id plus one, which keeps 0 free for the top level
    // and lets parent() find the way back without a search.
    const size_t g = size_t(parent.row());
    return g < FGroupRows.size() && size_t(row) < FGroupRows[g].size() ? createIndex(row, column, quintptr(g + 1))
                                                                        : QModelIndex();
}

QModelIndex TqorJournalGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || FGroupColumn < 0 || child.internalId() == 0)
        return {};
    // The parent is named in column 0, as Qt expects; rowCount() likewise gives children to column
    // 0 alone, and the two must agree.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TqorJournalGridModel::rowCount(const QModelIndex& parent) const
{
    // An invalid parent has column -1 and passes this test, so the top level is still counted.
    if (parent.column() > 0)
        return 0;
    if (FGroupColumn < 0)
        return parent.isValid() || !FJournal->Active() ? 0 : FJournal->RecordCount();
    if (!parent.isValid())
        return int(FGroups.size());
    if (parent.internalId() != 0)
        return 0;
    return size_t(parent.row()) < FGroupRows.size() ? int(FGroupRows[size_t(parent.row())].size()) : 0;
}

int TqorJournalGridModel::columnCount(const QModelIndex&) const { return int(std::size(Columns)); }

QVariant TqorJournalGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Id 0 means a group header only while grouping is on; in the flat list ordinary records carry
    // it too.
    const bool group = FGroupColumn >= 0 && index.internalId() == 0;
    if (role == Qt::DisplayRole) {
        // The header text stands in column 0 with the column's caption, the group's text and its
        // record count, for example "Objekt: A (2)" for a group A of two records. The other cells
        // of a header row stay empty.
        if (group)
            return index.column() == 0 ? QStringLiteral("%1: %2 (%3)")
                                             .arg(QString::fromUtf8(Columns[FGroupColumn].Caption),
                                                  FGroups.value(index.row()))
                                             .arg(FGroupRows[size_t(index.row())].size())
                                       : QVariant();
        return CellText(RecNoOf(index), index.column());
    }
    if (role == Qt::FontRole && group) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant TqorJournalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return QString::fromUtf8(Columns[section].Caption);
    return {};
}

// ------------------------------------------------------------------ ellipsis

namespace {

// The "Objekt" cell carries a small "..." button at its right end.
class TqorEllipsisDelegate : public QStyledItemDelegate {
public:
    TqorEllipsisDelegate(std::function<void(const QModelIndex&)> clicked, QObject* parent)
        : QStyledItemDelegate(parent), FClicked(std::move(clicked))
    {
    }
    // Painting and the click test both use this rectangle, so the visible button and its active
    // area stay the same. A cell from x = 0 with a width of 150 has right() = 149, and its button
    // covers x = 132 to 148.
    static QRect ButtonRect(const QRect& cell) { return QRect(cell.right() - 17, cell.top() + 1, 17, cell.height() - 2); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Records get the button: a row with a parent is a record in a group, and a top-level row
        // without children is a record of the flat list. Group headers are left out. The children
        // are asked of column 0 because the model reports none for other columns.
        if (index.parent().isValid() || !index.model()->hasChildren(index.siblingAtColumn(0))) {
            QStyleOptionButton b;
            b.rect = ButtonRect(option.rect);
            b.text = QStringLiteral("...");
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &b, painter);
        }
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (ButtonRect(option.rect).contains(me->position().toPoint())) {
                // The click test does not exclude group headers. A click there still calls
                // FClicked, and ShowObjectId stops because a header has no record.
                FClicked(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(const QModelIndex&)> FClicked;
};

// The model customer of an object: the subject of its course prints.
TqorCustomer* CustomerOf(TqorObject* object)
{
    // The cast gives null when the model customer is not a TqorCustomer, so callers may get null
    // even for a valid object.
    return object ? dynamic_cast<TqorCustomer*>(ModelCustomer(object->ci)) : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ window

TfrmJournal::THooks& TfrmJournal::Hooks()
{
    // One set of hooks serves all journal windows and is created on first use. The constructor
    // reads Print and PrintExport to decide which buttons to show, so hooks must be set before a
    // window is built; later changes do not alter the visible buttons.
    static THooks h;
    return h;
}

TfrmJournal::TfrmJournal(TMainDataModule* dm, TqorLocationBase* ALocation, TqorObject* AObject, QWidget* parent)
    : QDialog(parent), FDm(dm), FLocation(ALocation), FObject(AObject)
{
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QString::fromUtf8("Žurnál"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // Step 1: browsing, and no rows of an earlier journal left over.
    if (FDm && FDm->mdJournal)
        FDm->mdJournal->AssignData(TqorTableData{});

    FModel = new TqorJournalGridModel(FDm->mdJournal, this);
    grJournal = new QTreeView(this);
    grJournal->setObjectName(QStringLiteral("grJournal"));
    grJournal->setModel(FModel);
    grJournal->setRootIsDecorated(false);
    grJournal->setUniformRowHeights(true);
    grJournal->setAlternatingRowColors(true);
    grJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
    grJournal->setColumnHidden(TqorJournalGridModel::HiddenColumn, true);
    grJournal->header()->setStretchLastSection(true);
    const int widths[] = {80, 70, 100, 110, 260, 150, 120, 140, 100};
    for (int i = 0; i < int(std::size(widths)); ++i)
        grJournal->setColumnWidth(i, widths[i]);
    // The view does not take ownership of a column delegate, so grJournal is given as its parent
    // to have it deleted with the view.
    grJournal->setItemDelegateForColumn(
        TqorJournalGridModel::ObjectColumn,
        new TqorEllipsisDelegate([this](const QModelIndex& i) { ShowObjectId(i); }, grJournal));
    // The note of an empty grid.
    auto* empty = new QLabel(QString::fromUtf8("<Nejsou žádná data>"), grJournal->viewport());
    empty->setObjectName(QStringLiteral("lNoData"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: gray;"));
    // The label is a child of the viewport and lies over it, so it has to be fitted and shown or
    // hidden by hand. That happens at each model reset, and once through the zero timer, when the
    // event loop runs after construction.
    auto placeEmpty = [this, empty] {
        empty->setGeometry(grJournal->viewport()->rect());
        empty->setVisible(FModel->rowCount() == 0);
    };
    connect(FModel, &QAbstractItemModel::modelReset, empty, placeEmpty);
    QTimer::singleShot(0, empty, placeEmpty);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addAction(QString::fromUtf8("Rozbalit všechny skupiny"), grJournal, &QTreeView::expandAll);
    pmGrid->addAction(QString::fromUtf8("Sbalit všechny skupiny"), grJournal, &QTreeView::collapseAll);
    grJournal->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grJournal, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmGrid->popup(grJournal->viewport()->mapToGlobal(p)); });
    // The grouping column is chosen in the header's own menu.
    grJournal->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grJournal->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A click beside the columns gives -1, so no grouping is offered there, though an existing
        // grouping can still be removed. The menu can live on the stack because exec() returns
        // only after it has closed.
        const int column = grJournal->header()->logicalIndexAt(p);
        QMenu m(this);
        if (column >= 0 && column < TqorJournalGridModel::HiddenColumn)
            m.addAction(QString::fromUtf8("Seskupit podle sloupce \"%1\"")
                            .arg(QString::fromUtf8(TqorJournalGridModel::Columns[column].Caption)),
                        this, [this, column] {
                            FModel->SetGroupColumn(column);
                            // The flat list hides the expand marks; with groups they are needed to
                            // open and close one.
                            grJournal->setRootIsDecorated(true);
                            grJournal->expandAll();
                        });
        if (FModel->GroupColumn() >= 0)
            m.addAction(QString::fromUtf8("Zrušit seskupení"), this, [this] {
                FModel->SetGroupColumn(-1);
                grJournal->setRootIsDecorated(false);
            });
        if (!m.isEmpty())
            m.exec(grJournal->header()->mapToGlobal(p));
    });
    // A reset makes the view forget its open groups and current cell, so both are restored here.
    // The record comes from the data set, whose RecNo does not depend on how the grid is grouped.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        if (FModel->GroupColumn() >= 0)
            grJournal->expandAll();
        const QModelIndex first = FModel->IndexOfRecNo(FDm->mdJournal->RecNo());
        if (first.isValid())
            grJournal->setCurrentIndex(first);
        // Selecting a row already refreshes the memo through currentChanged. This call covers the
        // case without a valid row, where the memo has to be emptied.
        ShowCurrent();
    });
    connect(grJournal->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                // A group header gives -1; the data set then stays on its record, and the memo
                // goes on showing that record.
                const int rec = FModel->RecNoOf(i);
                if (rec >= 0)
                    FDm->mdJournal->SetRecNo(rec);
                ShowCurrent();
            });

    // A small navigator over the rows.
    auto* navigator = new QHBoxLayout;
    auto navButton = [this, navigator](const char* name, const QString& text, const QString& hint,
                                       std::function<void()> act) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
        // press one of them.
        b->setAutoDefault(false);
        b->setFixedWidth(32);
        connect(b, &QPushButton::clicked, this, std::move(act));
        navigator->addWidget(b);
        return b;
    };
    // Moves the grid's current cell, and the currentChanged handler above then moves the data set.
    // Targets are clamped: with 5 records, going on from record 4 asks for 5 and stays on 4, and
    // INT_MAX also lands on 4. Steps follow record numbers, so in a grouped grid the next record
    // may lie in another group.
    auto moveTo = [this](int rec) {
        const int n = FDm->mdJournal->Active() ? FDm->mdJournal->RecordCount() : 0;
        if (n == 0)
            return;
        grJournal->setCurrentIndex(FModel->IndexOfRecNo(std::clamp(rec, 0, n - 1)));
    };
    navButton("nvFirst", QStringLiteral("|<"), QString::fromUtf8("První záznam"), [moveTo] { moveTo(0); });
    navButton("nvPrior", QStringLiteral("<"), QString::fromUtf8("Předchozí záznam"),
              [this, moveTo] { moveTo(FDm->mdJournal->RecNo() - 1); });
    navButton("nvNext", QStringLiteral(">"), QString::fromUtf8("Další záznam"),
              [this, moveTo] { moveTo(FDm->mdJournal->RecNo() + 1); });
    navButton("nvLast", QStringLiteral(">|"), QString::fromUtf8("Poslední záznam"), [moveTo] { moveTo(INT_MAX); });
    navButton("nvPost", QString::fromUtf8("✓"), QString::fromUtf8("Potvrdit změnu"), [this] { MemoEdited(); });
    navButton("nvCancel", QString::fromUtf8("✗"), QString::fromUtf8("Zrušit změnu"), [this] { ShowCurrent(); });
    navigator->addStretch();

    auto* detail = new QGroupBox(QString::fromUtf8("Detailní informace"), this);
    detail->setObjectName(QStringLiteral("gbDetail"));
    memDetail = new QPlainTextEdit(detail);
    memDetail->setObjectName(QStringLiteral("memDetail"));
    memDetail->setReadOnly(true);
    memDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memDetail->setFixedHeight(90);
    // setPlainText() fires this signal as well, so ShowCurrent raises FShowing while it fills the
    // memo. Without that flag, showing another row in edit mode would be handled like typing.
    connect(memDetail, &QPlainTextEdit::textChanged, this, [this] {
        if (FEditMode && !FShowing)
            MemoEdited();
    });
    (new QVBoxLayout(detail))->addWidget(memDetail);

    // The filters.
    gbFilter = new QGroupBox(QString::fromUtf8("Definice omezení  "), this);
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    auto* fl = new QGridLayout(gbFilter);
    // Each filter takes two grid columns, label and box: col 2 gives grid columns 4 and 5.
    auto combo = [this, fl](const char* name, const char* caption, int row, int col) {
        auto* cb = new QComboBox(gbFilter);
        cb->setObjectName(QString::fromLatin1(name));
        cb->setMinimumWidth(170);
        fl->addWidget(new QLabel(QString::fromUtf8(caption), gbFilter), row, col * 2);
        fl->addWidget(cb, row, col * 2 + 1);
        return cb;
    };
    cbLocations = combo("cbLocations", "Lokalita", 0, 0);
    cbObjects = combo("cbObjects", "Objekt", 1, 0);
    cbElements = combo("cbElements", "Prvek", 2, 0);
    cbDataloggers = combo("cbDataloggers", "DataLogger", 0, 1);
    cbModules = combo("cbModules", "Modul", 1, 1);
    cbUsers = combo("cbUsers", "Uživatel", 2, 1);
    cbJournalTypes = combo("cbJournalTypes", "Událost", 0, 2);
    cbJournalTypes->setMaxVisibleItems(20);
    // The date rows use grid columns 4 and 5 directly, which puts them below the event filter in
    // row 0. The widgets are handed back through the reference parameters d and t.
    auto dateRow = [this, fl](const char* caption, const char* dname, const char* tname, int row, QDateEdit*& d,
                              QTimeEdit*& t) {
        d = new QDateEdit(gbFilter);
        d->setObjectName(QString::fromLatin1(dname));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("d.M.yyyy"));
        t = new QTimeEdit(gbFilter);
        t->setObjectName(QString::fromLatin1(tname));
        t->setDisplayFormat(QStringLiteral("H:mm:ss"));
        auto* h = new QHBoxLayout;
        h->addWidget(d);
        h->addWidget(t);
        fl->addWidget(new QLabel(QString::fromUtf8(caption), gbFilter), row, 4);
        fl->addLayout(h, row, 5);
    };
    dateRow("Od", "dtDF", "dtTF", 1, dtDF, dtTF);
    dateRow("Do", "dtDT", "dtTT", 2, dtDT, dtTT);
    btnLoad = new QPushButton(QString::fromUtf8("Vybrat data"), gbFilter);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnPrint = new QPushButton(QString::fromUtf8("Tisk/Export dat"), gbFilter);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnMore = new QPushButton(QStringLiteral("..."), gbFilter);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnMore->setToolTip(QString::fromUtf8("Rozšířené možnosti"));
    btnMore->setFixedWidth(32);
    pmMore = new QMenu(this);
    pmMore->setObjectName(QStringLiteral("pmMore"));
    aFreezingCourse = pmMore->addAction(QString::fromUtf8("Tisk průběhu zamražování"));
    aFreezingCourse->setObjectName(QStringLiteral("aFreezingCourse"));
    aSterilisationCourse = pmMore->addAction(QString::fromUtf8("Tisk průběhu sterilizace"));
    aSterilisationCourse->setObjectName(QStringLiteral("aSterilisationCourse"));
    btnMore->setMenu(pmMore);
    for (QPushButton* b : {btnLoad, btnPrint, btnMore})
        b->setAutoDefault(false);
    auto* loadRow = new QVBoxLayout;
    loadRow->addWidget(btnLoad);
    auto* printRow = new QHBoxLayout;
    printRow->addWidget(btnPrint, 1);
    printRow->addWidget(btnMore);
    loadRow->addLayout(printRow);
    // The buttons take the next free grid column, 6, and span the three filter rows.
    fl->addLayout(loadRow, 0, 6, 3, 1);

    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    lStatus->setAlignment(Qt::AlignCenter);
    lStatus->setStyleSheet(QStringLiteral("background: #1f5fa8; color: white; font-size: 16pt; padding: 2px;"));
    lStatus->setVisible(false);
    bAdd = new QPushButton(QString::fromUtf8("Přidat"), this);
    bAdd->setObjectName(QStringLiteral("bAdd"));
    bFunction = new QPushButton(QString::fromUtf8("Editovat"), this);
    bFunction->setObjectName(QStringLiteral("bFunction"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    for (QPushButton* b : {bAdd, bFunction, bOK})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lStatus, 3);
    bottom->addStretch(1);
    for (QPushButton* b : {bAdd, bFunction, bOK})
        b->setMinimumWidth(110);
    bottom->addWidget(bAdd);
    bottom->addWidget(bFunction);
    bottom->addWidget(bOK);

    auto* root = new QVBoxLayout(this);
    root->addWidget(grJournal, 1);
    root->addLayout(navigator);
    root->addWidget(detail);
    root->addWidget(gbFilter);
    root->addLayout(bottom);
    resize(1180, 720);

    // Steps 2 and 3: the pickers, bound to the object when there is one.
    FPickers = new TqorJournalPickers(FDm, cbLocations, cbObjects, cbElements, cbDataloggers, cbModules, cbUsers,
                                      FObject != nullptr, this);
    FPickers->Fill();
    if (FObject)
        FPickers->ShowObject(FObject->Id());
    for (const auto& [text, value] : FDm->FillItems(dtJournalTypes, {}, {}, {}, {}, true))
        cbJournalTypes->addItem(text, value);

    // Step 4: the course prints of freezers and sterilisers.
    const QString description = FObject ? FObject->FieldStr(QStringLiteral("object_description")) : QString();
    const bool freezing = FObject && TqorAdminRules::PrintsFreezingCourse(description);
    const bool steriliser = FObject && TqorAdminRules::PrintsSterilisationCourse(description);
    aFreezingCourse->setVisible(freezing);
    aSterilisationCourse->setVisible(steriliser);
    // The extra menu is shown when it has at least one visible entry and a Print hook exists to
    // serve it.
    btnMore->setVisible((freezing || steriliser) && bool(Hooks().Print));
    btnPrint->setVisible(bool(Hooks().PrintExport));

    // Step 5: yesterday 00:00 to tomorrow 00:00.
    const QDate today = QDate::currentDate();
    // Both ends stand at midnight, so the period covers yesterday and today in full.
    dtDF->setDate(today.addDays(-1));
    dtTF->setTime(QTime(0, 0));
    dtDT->setDate(today.addDays(1));
    dtTT->setTime(QTime(0, 0));

    // Step 6: the first load once the window shows.
    tmLoad = new QTimer(this);
    tmLoad->setObjectName(QStringLiteral("tmLoad"));
    // The timer fires once, 100 ms after showEvent starts it, so the window can be painted before
    // the load blocks the thread.
    tmLoad->setSingleShot(true);
    tmLoad->setInterval(100);
    connect(tmLoad, &QTimer::timeout, this, [this] { aLoadDataExecute(); });

    connect(btnLoad, &QPushButton::clicked, this, [this] { aLoadDataExecute(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { aPrintExecute(); });
    connect(aFreezingCourse, &QAction::triggered, this, [this] { aFreezingCourseExecute(); });
    connect(aSterilisationCourse, &QAction::triggered, this, [this] { aSterilisationCourseExecute(); });
    connect(bAdd, &QPushButton::clicked, this, [this] { aAddExecute(); });
    connect(bFunction, &QPushButton::clicked, this, [this] { aFunctionExecute(); });
    connect(bOK, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmJournal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Hiding the window and showing it again does not load again; the rows and the current record
    // stay as they were.
    if (!FLoadedOnce) {
        FLoadedOnce = true;
        tmLoad->start();
    }
}

int TfrmJournal::Message(const QString& text, int type, std::initializer_list<int> buttons, int active)
{
    TMessageButtons b;
    for (int x : buttons)
        b.Include(TMessageButtonType(x));
    // An empty button list means a plain notice with OK.
    if (buttons.size() == 0)
        b.Include(mbtOK);
    if (FDm && FDm->ShowMessage)
        return FDm->ShowMessage(text, TMessageDialogType(type), b, active);
    // With no dialog handler the text goes to the log and the answer is mrNone. Callers have to
    // treat that as no decision; CloseQuery, for one, keeps the window open.
    AppLog(text, ltState);
    return mrNone;
}

QDateTime TfrmJournal::PickerDateTime(const QDateEdit* d, const QTimeEdit* t) const
{
    return QDateTime(d->date(), t->time());
}

void TfrmJournal::ShowStatus(const QString& text)
{
    lStatus->setText(text);
    lStatus->setVisible(!text.isEmpty());
    // The caller is about to block the thread, so the label has to be painted now. User input is
    // held back meanwhile, so no click can start a second action in the middle of the first.
    if (!text.isEmpty())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TfrmJournal::aLoadDataExecute()
{
    FDateFrom = PickerDateTime(dtDF, dtTF);
    FDateTo = PickerDateTime(dtDT, dtTT);
    // The period is checked before the cursor and the status change, so this early return has
    // nothing to undo.
    if (!TMainDataModule::IsValidJournalPeriod(FDateFrom, FDateTo)) {
        Message(QString::fromUtf8("Zadali jste neplatný datumový interval!"), mdtWarning);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowStatus(QString::fromUtf8("Načítaní dat ..."));
    bool ok = false;
    // The filters are read at each call, and the second select below therefore uses the same
    // pickers and period as the first.
    const auto select = [this] {
        return FDm->SelectJournal(FDateFrom, FDateTo, TqorJournalPickers::Value(cbLocations),
                                  TqorJournalPickers::Value(cbObjects), TqorJournalPickers::Value(cbElements),
                                  TqorJournalPickers::Value(cbDataloggers), TqorJournalPickers::Value(cbModules),
                                  TqorJournalPickers::Value(cbUsers), TqorJournalPickers::Value(cbJournalTypes),
                                  QString());
    };
    try {
        ok = select();
        // A blast freezer's runs become entry texts first, then show.
        if (ok && FObject && TqorAdminRules::EvaluatesFreezerRuns(FObject->FieldStr(QStringLiteral("criterion2")))) {
            FDm->ZmrazovacProcessEvents(FObject, FDm->mdJournal, FDateFrom, FDateTo);
            ok = select();
        }
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("Žurnál: ") + e.Message(), ltError);
        Message(e.Message(), mdtError);
        ok = false;
    }
    // The handler above does not rethrow, so after an EqorError these two lines still run; the
    // status is hidden and the one override cursor is popped.
    ShowStatus(QString());
    QApplication::restoreOverrideCursor();
    return ok;
}

// Fills the memo from message_long of the current record. A closed data set, a missing field or no
// current record empties it.
void TfrmJournal::ShowCurrent()
{
    // The flag must cover the whole setPlainText() call, since textChanged is sent from within it.
    FShowing = true;
    const int col = FDm->mdJournal->Active() ? FDm->mdJournal->FieldIndex(QStringLiteral("message_long")) : -1;
    const bool has = col >= 0 && FDm->mdJournal->RecNo() >= 0 && FDm->mdJournal->RecordCount() > 0;
    memDetail->setPlainText(has ? FDm->mdJournal->CurrentValue(col).toString() : QString());
    FShowing = false;
}

void TfrmJournal::MemoEdited()
{
    TqorDataSet* j = FDm->mdJournal;
    if (!FEditMode || !j->Active() || j->RecNo() < 0 || j->RecordCount() == 0)
        return;
    const int col = j->FieldIndex(QStringLiteral("message_long"));
    const int flag = j->FieldIndex(QStringLiteral("UPDATE_FLAG"));
    // The stored texts break lines as CR LF (the signature lines too); the
    // editor gives LF only.
    QString text = memDetail->toPlainText();
    // Existing CR LF pairs are first reduced to LF, so the second step cannot turn them into CR CR
    // LF. The text "a", LF, "b" becomes "a", CR LF, "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    // Unchanged text is not posted, so merely visiting a row does not set its UPDATE_FLAG.
    if (col < 0 || flag < 0 || j->CurrentValue(col).toString() == text)
        return;
    // The text and the flag change within one Edit and Post, so a row with new text is also marked
    // as changed.
    j->Edit();
    j->SetCurrentValue(col, text);
    j->SetCurrentValue(flag, true);
    j->Post();
}

void TfrmJournal::ShowObjectId(const QModelIndex& index)
{
    const int rec = FModel->RecNoOf(index);
    const int col = FDm->mdJournal->FieldIndex(QStringLiteral("object_id"));
    if (rec < 0 || col < 0)
        return;
    // RowValue wants a row index, not a record number, hence the step through VisibleRowIndex. The
    // id is read from the clicked row, which need not be the current one.
    const QVariant id = FDm->mdJournal->RowValue(FDm->mdJournal->VisibleRowIndex(rec), col);
    if (id.isNull())
        return;
    Message(QStringLiteral("Object_id: ") + id.toString(), mdtInformation);
}

void TfrmJournal::SetEditMode(bool on)
{
    FEditMode = on;
    memDetail->setReadOnly(!on);
    bFunction->setText(on ? QString::fromUtf8("Uložit") : QString::fromUtf8("Editovat"));
    // Edits wait in the data set until they are saved, and a load fills that same data set, so the
    // load button is off while editing.
    btnLoad->setEnabled(!on);
    ShowCurrent();
}

void TfrmJournal::aAddExecute()
{
    // The rights are checked before the dialog opens, and the granted user's id is read straight
    // after and handed to the dialog.
    if (!FDm->CheckRights(false, rJournalEdit, FLocation))
        return;
    const QVariant user = FDm->GrantedUserId();
    TfmObjectJournalAdd dlg(FDm, FLocation, FObject, this);
    dlg.SetUserId(user);
    dlg.SetJournalMode(FJournalMode);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The end of the period is moved so that the new entry falls inside it. Date and time are
    // raised separately and never lowered: at 14:30, an end of tomorrow 00:00 becomes tomorrow
    // 14:30, and an end of yesterday 23:00 becomes today 23:00.
    if (dtDT->date() < now.date())
        dtDT->setDate(now.date());
    if (dtTT->time() < now.time())
        dtTT->setTime(now.time());
    aLoadDataExecute();
}

// One button has two roles: outside edit mode it asks for the right and starts editing, in edit
// mode it saves. A refused right leaves the window as it was.
void TfrmJournal::aFunctionExecute()
{
    if (!FEditMode) {
        QString name;
        if (!FDm->CheckRights2(false, rJournalEdit, FLocation, name))
            return;
        // The name from the rights check is kept until saving, where UpdateJournal receives it.
        FCurrentUsername = name;
        SetEditMode(true);
        return;
    }
    SaveEdits();
}

bool TfrmJournal::SaveEdits()
{
    // Takes over whatever the memo holds now; if the text has already been posted, this does
    // nothing.
    MemoEdited();
    QString error;
    if (!FDm->UpdateJournal(FCurrentUsername, &error)) {
        AppLog(QStringLiteral("EqorDatabaseError JournalPost : ") + error, ltError);
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + error, mdtError);
        // After a failed save edit mode stays on, so the user can try again, and CloseQuery passes
        // the false on and keeps the window open.
        return false;
    }
    SetEditMode(false);
    return true;
}

// Tells whether the window may close. Yes closes only if the save succeeds, No closes without
// writing to the database, and every other answer, Cancel and mrNone included, keeps it open.
bool TfrmJournal::CloseQuery()
{
    if (!FEditMode)
        return true;
    const int answer = Message(QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"), mdtCommit,
                               {mbtYes, mbtNo, mbtCancel}, 2);
    if (answer == mrYes)
        return SaveEdits();
    return answer == mrNo;
}

void TfrmJournal::closeEvent(QCloseEvent* event)
{
    // The event is settled here and not passed to QDialog, whose own handler would call reject()
    // and so ask the question a second time.
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

// Escape reaches a dialog through reject() and not through closeEvent(), so the unsaved edits have
// to be asked about here too.
void TfrmJournal::reject()
{
    if (CloseQuery())
        QDialog::reject();
}

void TfrmJournal::BuildPrintParams(TqorParamList& params)
{
    // The period is read from the pickers again, so it can differ from that of the rows loaded
    // last.
    FDateFrom = PickerDateTime(dtDF, dtTF);
    FDateTo = PickerDateTime(dtDT, dtTT);
    params.Add(5, FDm->mdJournal);
    params.Add(22, FDm->mdJournal);
    // Index 0 and a chosen object give different values for parameter 60. With no entry selected
    // the index is -1, and the parameter is left out.
    if (cbObjects->currentIndex() > 0) {
        const QVariant id = TqorJournalPickers::Value(cbObjects);
        if (FDm->ActualCustomer && id.toInt() > 0) {
            for (TqorLocationBase* l : FDm->ActualCustomer->LocationList())
                for (int i = 0; i < l->Objects().Count(); ++i)
                    if (l->Objects().GetItem(i)->Id() == id.toInt())
                        params.Add(23, l->Objects().GetItem(i));
        }
        params.Add(60, nullptr, 4);
    } else if (cbObjects->currentIndex() == 0) {
        params.Add(60, nullptr, TqorJournalPickers::Value(cbJournalTypes));
    }
    params.Add(20, nullptr, QVariantList{FDateFrom, FDateTo});
}

void TfrmJournal::aPrintExecute()
{
    // The hook can be unset, and calling an empty std::function would throw.
    if (!Hooks().PrintExport)
        return;
    TqorParamList params;
    {
        // The grid does not follow the rows while the request is built.
        const QSignalBlocker block(FModel);
        BuildPrintParams(params);
    }
    Hooks().PrintExport(this, params);
}

// Finds the run inside the period by looking for the first change of p2 from either end. With the
// values 0, 0, 1, 1, 1, 0, 0 the forward scan stops at row 2 and the backward scan at row 4, and
// their times become start and end. Without an object or rows it returns false and leaves both
// parameters alone.
bool TfrmJournal::FreezingCourse(QDateTime& start, QDateTime& end)
{
    FDateFrom = PickerDateTime(dtDF, dtTF);
    FDateTo = PickerDateTime(dtDT, dtTT);
    if (!FObject)
        return false;
    const QString connection = FDm->ActualCustomer ? FDm->ActualCustomer->RemoteConnectionName() : QString();
    // The second argument keeps database() from opening a closed connection. The result picks the
    // table and the number passed with it together, so the two have to be changed as a pair.
    const bool wide = TqorSqlDialect::TableExists(QSqlDatabase::database(connection, false),
                                                  QStringLiteral("ObjectDataUser"));
    std::unique_ptr<TqorObjectData> d =
        wide ? FObject->GetObjectData(FDateFrom, FDateTo, QStringLiteral("ObjectDataUser"), 4)
             : FObject->GetObjectData(FDateFrom, FDateTo, QStringLiteral("DataUser"), 3);
    const int n = d ? d->Count() : 0;
    if (n == 0)
        return false;
    // p2 is the element with index 2, so at least three elements are needed. With fewer, each row
    // counts as 0.0 and no change is found.
    const bool hasP2 = d->ElementCount() > 2;
    auto p2 = [&](int row) { return hasP2 ? d->Value(2, row) : 0.0; };
    // NaN never equals itself, so two NaN values are matched explicitly; otherwise a scan that
    // starts on NaN would stop at once.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // Forward from the first row until p2 changes (or the last row).
    int r = 0;
    const double first = p2(0);
    while (r < n - 1 && same(p2(r), first))
        ++r;
    start = d->Time(r);
    // Backward from the last row until p2 changes.
    const double last = p2(n - 1);
    int b = n - 1;
    while (b > 0 && same(p2(b), last))
        --b;
    // b arrives at 0 with a matching value only if no row differs from the last one. There is then
    // no end to be found, and two hours after start are taken instead.
    end = (b == 0 && same(p2(0), last)) ? start.addSecs(2 * 3600) : d->Time(b);
    return true;
}

void TfrmJournal::aFreezingCourseExecute()
{
    QDateTime start, end;
    bool rows = false;
    try {
        // The period members are set before anything can fail in there, so the message below names
        // the period that was really searched.
        rows = FreezingCourse(start, end);
    } catch (const EqorError& e) {
        Message(e.Message(), mdtError);
        return;
    }
    if (!rows) {
        const QLocale l;
        Message(QString::fromUtf8(" Zadané období: %1 - %2  neobsahuje data pro tisk. ")
                    .arg(l.toString(FDateFrom, QLocale::ShortFormat), l.toString(FDateTo, QLocale::ShortFormat)),
                mdtInformation);
        return;
    }
    PrintCourse(start, end);
}

// FObject is used without a test. Both callers see to it: FreezingCourse returns false without an
// object, and aSterilisationCourseExecute checks first.
void TfrmJournal::PrintCourse(const QDateTime& start, const QDateTime& end)
{
    // The object's course as a chart of one object over the period.
    TqorParamList params;
    params.Add(2, CustomerOf(FObject), FObject->FieldStr(QStringLiteral("object_sn")));
    params.Add(20, nullptr, QVariantList{start, end});
    params.Add(21, nullptr, QStringLiteral("0|1|1|1"));
    // Without a Print hook the request is dropped silently.
    if (Hooks().Print)
        Hooks().Print(this, params);
}

// Takes the time from the current journal entry to the one after it. The caller must make sure
// that the data set is open and stands on a record.
void TfrmJournal::SterilisationCourse(QDateTime& start, QDateTime& end)
{
    TqorDataSet* j = FDm->mdJournal;
    const int col = j->FieldIndex(QStringLiteral("time_Datalogger"));
    const int rec = j->RecNo();
    start = j->CurrentValue(col).toDateTime();
    // With 5 records, record 3 takes its end from record 4. Record 4 is the last and has no
    // successor, so its course is given one hour.
    if (rec + 1 < j->RecordCount())
        end = j->RowValue(j->VisibleRowIndex(rec + 1), col).toDateTime();
    else
        end = start.addSecs(3600);
}

void TfrmJournal::aSterilisationCourseExecute()
{
    TqorDataSet* j = FDm->mdJournal;
    // The menu entry can be chosen while the grid is empty or closed, and SterilisationCourse
    // reads the current record without checking.
    if (!FObject || !j->Active() || j->RecNo() < 0 || j->RecordCount() == 0)
        return;
    QDateTime start, end;
    SterilisationCourse(start, end);
    PrintCourse(start, end);
}
