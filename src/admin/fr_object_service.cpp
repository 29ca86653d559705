/*
 * Builds the service page of the object editor: a grid whose first row takes search values for a
 * new item and whose later rows show the object's elements. The model reads stored cells through
 * the grid source and holds changed cell texts back as pending edits, so typing alone changes
 * nothing in the object. The frame applies those edits at save step 5 and drops them on close,
 * while moving, creating and binding rows act on the object straight away. Such direct actions end
 * in a model refresh, which resets the view, so the focus has to be set again afterwards. The
 * delegate paints the hint and the cell buttons and reports clicks on the buttons back to the
 * frame.
 */
#include "admin/fr_object_service.h"

#include "admin/u_object_edit_limits.h"
#include "comm/editors/fm_modul.h"
#include "comm/editors/fm_modul_element_selection.h"
#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "views/adapters/u_qor_cx_data_source.h"
#include "views/tiles/fm_novy_modul.h"

#include <QApplication>
#include <QPointer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The position in this table is the column number, so it must follow the order of the model's
// Column enum. The names do more than label: SourceEditable tests their "tvELE" prefix, so
// renaming one can change which cells are editable.
const struct {
    const char* name;
    const char* caption;
} kColumns[TObjectServiceModel::scCount] = {
    {"tvOEL_Element_order_number", "ID"},
    {"tvOEL_ObjectElement_id", "ID OE"},
    {"tvOELXShow_Type", "Zobrazení"},
    {"tvOELXUnit_show", "Jednotka"},
    {"tvOELXUnit_Type", "Typ"},
    {"tvOELXDecimal_place", "Přesnost"},
    {"tvOELXSensor_Type2", "Typ2"},
    {"tvELE_Element_id", "ID Ele"},
    {"tvServiceSN", "SN modulu"},
    {"tvServiceMODULE", "Modul"},
    {"tvELE_element_address", "Vstup"},
    {"tvELE_type", "Čidlo"},
    {"tvELEXunit_measure", "Jednotka"},
    {"tvELEXcust_calibration", "Uživ. kal."},
    {"tvELEXrkabel", "R kabelu"},
    {"tvOELXext_param", "Ext. param"},
};

// What the new-item row takes: the module and the input the picker looks for.
bool NewRowColumn(int c)
{
    return c == TObjectServiceModel::scModuleSN || c == TObjectServiceModel::scModule ||
           c == TObjectServiceModel::scInput;
}

// Keys and links are not typed over: the order moves with "Nahoru"/"Dolů",
// the ids belong to the rows.
bool FixedColumn(int c)
{
    return c == TObjectServiceModel::scOrder || c == TObjectServiceModel::scObjectElementId ||
           c == TObjectServiceModel::scElementId;
}

// One shared text serves as display value, tooltip and marker: the delegate recognises the hint
// row by comparing the cell's display text with it. A second copy with other wording would break
// that test.
const QString& NewRowHint()
{
    static const QString hint =
        QString::fromUtf8("Pro přidání klikněte zde, vložte požadované údaje a stiskněte šipku dolů");
    return hint;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* TObjectServiceModel::ColumnName(int c) { return c >= 0 && c < scCount ? kColumns[c].name : ""; }

// An out-of-range column gives an empty caption instead of reading past the table, so headerData
// can pass its section through unchecked.
QString TObjectServiceModel::ColumnCaption(int c)
{
    return c >= 0 && c < scCount ? QString::fromUtf8(kColumns[c].caption) : QString();
}

TObjectServiceModel::TObjectServiceModel(TqorObject* object, QObject* parent)
    : QAbstractTableModel(parent), FObject(object), FView(std::make_unique<TcxTableView>())
{
    // The view's columns have to exist before the source is built on the view in the next step.
    // Each gets its enum value as index, which is why the same number later addresses the source.
    for (int c = 0; c < scCount; ++c)
        FView->Columns.append(TcxColumn{QString::fromLatin1(kColumns[c].name), c, ColumnCaption(c)});
    // The source works on the object's own list, or on an empty one when there is no object. FView
    // is declared before FSource in the class, so the source is destroyed first and does not
    // outlive the view it points to.
    FSource = std::make_unique<TcxDataSource_ObjectElements>(
        FView.get(), object ? TcxList<TqorObjectElement>::Of(&object->ObjectElements) : TcxList<TqorObjectElement>());
    ClearNewRow();
}

// Defined here because the header only forward-declares the view and source types, and unique_ptr
// needs them complete to delete them.
TObjectServiceModel::~TObjectServiceModel() = default;

// Accepts a partly typed number as well as a full one: "12aF" passes, nine digits such as
// "123456789" fail. Empty text passes too, so the cell can be cleared.
bool TObjectServiceModel::IsModuleSnText(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{0,8}$"));
    return re.match(text).hasMatch();
}

int TObjectServiceModel::rowCount(const QModelIndex& parent) const
{
    // The new-item row is counted even without an object, so a top-level row count is at least 1.
    // With three object elements it is 4, and the last of them sits in row 3.
    return parent.isValid() ? 0 : 1 + FSource->GetRecordCount();
}

int TObjectServiceModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : scCount; }

TqorObjectElement* TObjectServiceModel::ObjectElement(int row) const
{
    // Gives null for row 0, for rows past the end and for the -1 of an invalid index. Callers rely
    // on this and pass currentIndex().row() without checking it first.
    return FObject && row >= 1 && row - 1 < FObject->ObjectElements.Count() ? FObject->ObjectElements.GetItem(row - 1)
                                                                             : nullptr;
}

int TObjectServiceModel::RowOf(const TqorObjectElement* oe) const
{
    // The inverse of ObjectElement: list position 0 is grid row 1. An element that is no longer in
    // the list gives -1, which cannot be confused with the new-item row 0.
    const int i = FObject ? FObject->ObjectElements.IndexOf(oe) : -1;
    return i < 0 ? -1 : i + 1;
}

QString TObjectServiceModel::SourceText(int row, int column) const
{
    // Source records start at 0, hence the shift by one. The row must be a stored one, since row 0
    // would ask for record -1.
    return FSource->GetValue(row - 1, column).toString();
}

bool TObjectServiceModel::SourceEditable(int row, int column) const
{
    if (FixedColumn(column) || !FSource->IsEditable(column))
        return false;
    // The element's cells of a row without an element show "??".
    const TqorObjectElement* oe = ObjectElement(row);
    // The prefix also covers the "tvELEX" names. "tvServiceSN" and "tvServiceMODULE" lack it, so
    // for those two the source's own answer decides even when the row has no element.
    const bool elementColumn = QLatin1String(kColumns[column].name).startsWith(QLatin1String("tvELE"));
    return oe && (!elementColumn || oe->Element());
}

QVariant TObjectServiceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row(), c = index.column();
    // Row 0 has no object element behind it and is answered entirely from FNew. The hint text is
    // returned for the first column only, because the view spans that cell across the row while
    // the hint shows.
    if (r == 0) {
        if (role == Qt::DisplayRole && c == scOrder && NewRowEmpty())
            return NewRowHint();
        if (role == Qt::ForegroundRole && NewRowEmpty())
            return QColor(Qt::gray);
        if (role == Qt::ToolTipRole)
            return NewRowHint();
        if (role == Qt::DisplayRole)
            return c == scModuleSN ? FNew.value(c).toUpper() : FNew.value(c);
        if (role == Qt::EditRole)
            return FNew.value(c);
        return {};
    }
    const TqorObjectElement* oe = ObjectElement(r);
    if (!oe)
        return {};
    // Hands out the order number as an integer from the record, apart from the displayed text. A
    // missing record or field, or a null value, gives an invalid QVariant rather than 0, so "no
    // number" stays distinct from a real zero.
    if (role == OrderNumberRole && c == scOrder) {
        const TqorField* f = oe->qorRecord ? oe->qorRecord->GetFieldByName(QStringLiteral("element_order_number")) : nullptr;
        return f && !f->IsNull() ? QVariant(f->AsInteger()) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A pending edit hides the source's value for both display and editing, so the user sees what
    // was typed although the object still holds the old value.
    const auto pending = FPending.find({oe, c});
    QString text = pending != FPending.end() ? pending->second : SourceText(r, c);
    // Upper case is for display only; the edit role returns the text as it was typed.
    if (c == scModuleSN && role == Qt::DisplayRole)
        text = text.toUpper();
    return text;
}

bool TObjectServiceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Checking flags() here as well keeps out writes that do not come from a cell editor, for
    // instance while the page is read-only or into a fixed column.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int r = index.row(), c = index.column();
    const QString text = value.toString();
    if (r == 0) {
        if (c == scModuleSN && !IsModuleSnText(text))
            return false;
        const bool wasEmpty = NewRowEmpty();
        FNew[c] = text;
        // When the row turns from empty to filled or back, the hint and the grey colour change for
        // the whole row, so all its cells are announced. Otherwise the one cell is enough.
        if (wasEmpty != NewRowEmpty())
            emit dataChanged(this->index(0, 0), this->index(0, scCount - 1));
        else
            emit dataChanged(index, index);
        return true;
    }
    const TqorObjectElement* oe = ObjectElement(r);
    if (!oe)
        return false;
    // Typing the stored value back removes the pending edit instead of keeping a change that
    // changes nothing. With "5" in the source, typing "7" stores an entry and typing "5" again
    // erases it.
    if (text == SourceText(r, c))
        FPending.erase({oe, c});
    else
        FPending[{oe, c}] = text;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TObjectServiceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!FEditable)
        return f;
    if (index.row() == 0 ? NewRowColumn(index.column()) : SourceEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TObjectServiceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnCaption(section);
    return {};
}

void TObjectServiceModel::SetEditable(bool v)
{
    if (FEditable == v)
        return;
    // The edit flag alters the flags of many cells at once, so a full reset makes the view ask for
    // them again. It also clears the view's current cell.
    beginResetModel();
    FEditable = v;
    endResetModel();
}

void TObjectServiceModel::Refresh()
{
    // Pending edits survive this reset, because they are keyed by object element and column, not
    // by row number. After a move they show up in the element's new row.
    beginResetModel();
    FSource->DataChanged();
    endResetModel();
}

bool TObjectServiceModel::NewRowEmpty() const
{
    // Blanks count as empty, so a row holding only spaces still shows the hint and is not posted
    // by the Down key.
    for (const QString& s : FNew)
        if (!s.trimmed().isEmpty())
            return false;
    return true;
}

void TObjectServiceModel::ClearNewRow()
{
    // The list is always refilled to scCount strings, because setData writes with FNew[c], which
    // needs an existing entry.
    FNew = QStringList();
    for (int c = 0; c < scCount; ++c)
        FNew << QString();
    emit dataChanged(index(0, 0), index(0, scCount - 1));
}

void TObjectServiceModel::ApplyPendingEdits()
{
    if (FPending.empty())
        return;
    // The edits are moved out before the first write, so while values are being written
    // HasPendingEdits already answers false and data() reads the source again.
    auto pending = std::move(FPending);
    FPending.clear();
    for (const auto& [key, text] : pending) {
        // The row is looked up at this moment because rows may have moved since the edit was
        // typed. For an element that has left the list RowOf gives -1 and its edit is skipped.
        const int row = RowOf(key.first);
        if (row > 0)
            FSource->SetValue(row - 1, key.second, text);
    }
    emit ObjectElementsChanged();
}

void TObjectServiceModel::DropPendingEdits()
{
    if (FPending.empty())
        return;
    beginResetModel();
    FPending.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------

bool TObjectServiceDelegate::HasButton(int column)
{
    return column == TObjectServiceModel::scObjectElementId || column == TObjectServiceModel::scElementId;
}

QRect TObjectServiceDelegate::ButtonRect(const QRect& cell)
{
    // The button takes at most 18 pixels and never more than half the cell. In a cell starting at
    // x 0, 64 wide and 22 high, it covers x 46 to 62 and is 20 high, leaving a pixel free at the
    // right, top and bottom. Painting and click testing both use this rectangle, so they must keep
    // sharing it.
    const int w = std::min(18, cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
}

void TObjectServiceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Comparing the text ties this branch to the model's idea of an empty row, so the delegate
    // needs no state of its own. Once something is typed, the row is painted like an ordinary one.
    const bool hintRow = index.row() == 0 && index.data(Qt::DisplayRole).toString() == NewRowHint();
    if (index.column() == TObjectServiceModel::scOrder && index.row() > 0) {
        FOrder.paint(painter, option, index);
        return;
    }
    if (hintRow) {
        painter->save();
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        QFont f = option.font;
        f.setItalic(true);
        painter->setFont(f);
        painter->setPen(Qt::gray);
        painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, NewRowHint());
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    if (HasButton(index.column()) && (index.flags() & Qt::ItemIsSelectable)) {
        // The button is drawn only while the model is editable, the same condition editorEvent
        // tests before it reports a click.
        const auto* m = qobject_cast<const TObjectServiceModel*>(index.model());
        if (!m || !m->Editable())
            return;
        const QRect b = ButtonRect(option.rect);
        painter->save();
        painter->fillRect(b, option.palette.color(QPalette::Button));
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(b.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(b, Qt::AlignCenter, QStringLiteral("…"));
        painter->restore();
    }
}

QWidget* TObjectServiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() == TObjectServiceModel::scModuleSN)
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Hexadecimal digits only (Backspace still deletes), at most 8.
            e->setObjectName(QStringLiteral("edServiceSN"));
            e->setMaxLength(8);
            // The validator is a child of the line edit and is deleted with it. It limits typing
            // in this editor only; setData checks the new-item row again for text that arrives
            // another way.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), e));
        }
    return w;
}

void TObjectServiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool TObjectServiceDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    // The type is tested first because the cast to QMouseEvent is valid only for mouse events. A
    // release on the button is consumed here; elsewhere in the cell the base class handles it as
    // usual.
    if (event->type() == QEvent::MouseButtonRelease && HasButton(index.column())) {
        const auto* m = qobject_cast<const TObjectServiceModel*>(model);
        auto* me = static_cast<QMouseEvent*>(event);
        if (m && m->Editable() && ButtonRect(option.rect).contains(me->position().toPoint())) {
            emit ButtonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------------------

TframeObjectService::TframeObjectService(TfrmObjectEdit& editor, QWidget* parent)
    : QWidget(parent), FEditor(editor), FObject(editor.Object())
{
    setObjectName(QStringLiteral("frObjectService"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    FModel = new TObjectServiceModel(FObject, this);
    cxGridService = new QTableView(this);
    cxGridService->setObjectName(QStringLiteral("cxGridService"));
    cxGridService->setModel(FModel);
    auto* delegate = new TObjectServiceDelegate(cxGridService);
    cxGridService->setItemDelegate(delegate);
    cxGridService->verticalHeader()->hide();
    cxGridService->verticalHeader()->setDefaultSectionSize(22);
    cxGridService->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGridService->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridService->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    cxGridService->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    cxGridService->horizontalHeader()->setStretchLastSection(true);
    const int widths[TObjectServiceModel::scCount] = {50, 64, 76, 64, 50, 64, 50, 64, 86, 60, 56, 56, 64, 70, 66, 80};
    for (int c = 0; c < TObjectServiceModel::scCount; ++c)
        cxGridService->setColumnWidth(c, widths[c]);
    // Both objects need the filter: key presses arrive at the table itself, mouse presses at its
    // viewport.
    cxGridService->installEventFilter(this);
    cxGridService->viewport()->installEventFilter(this);
    root->addWidget(cxGridService, 1);

    auto* buttons = new QHBoxLayout;
    btnUp = new QPushButton(QStringLiteral("Nahoru"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown = new QPushButton(QString::fromUtf8("Dolů"), this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnNewModule = new QPushButton(QString::fromUtf8("Nový modul"), this);
    btnNewModule->setObjectName(QStringLiteral("btnNewModule"));
    for (QPushButton* b : {btnUp, btnDown, btnNewModule}) {
        // In a dialog, an auto-default button would react to Enter, so pressing Enter in the grid
        // could move a row or open the new-module dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    root->addLayout(buttons);

    connect(btnUp, &QPushButton::clicked, this, &TframeObjectService::MoveUp);
    connect(btnDown, &QPushButton::clicked, this, &TframeObjectService::MoveDown);
    connect(btnNewModule, &QPushButton::clicked, this, &TframeObjectService::NewModule);
    connect(delegate, &TObjectServiceDelegate::ButtonClicked, this, [this](const QModelIndex& i) {
        if (i.column() == TObjectServiceModel::scObjectElementId)
            ObjectElementButton(i.row());
        else
            ElementButton(i.row());
    });
    // This has to come after setModel, which gives the view a new selection model. Together with
    // the two connections below it covers what the hint depends on: the focused row, the typed
    // text and a model reset.
    connect(cxGridService->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateHint(); });
    connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { UpdateHint(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateHint(); });
    // What this page changes shows on "Meze" at once; the edits made there stay.
    connect(FModel, &TObjectServiceModel::ObjectElementsChanged, this, [this] {
        if (TObjectElementLimitsModel* limits = FEditor.LimitsModel())
            limits->Refresh();
    });

    // The real program's picker, element editor and new-object dialog.
    GetElements = [this](TqorObject* o, const QString& sn, const QString& addr, const QString& input) {
        // Translates the dialog's outcome into the numbers PostNewRow expects: 1 when something
        // was made, 0 when not, -1 when storing failed. An exception is shown here and becomes -1,
        // so the typed row is kept in that case as well.
        TfmModulElementSelection dlg(o ? o->ci.customer : nullptr, this);
        bool made = false;
        try {
            made = dlg.GetElements(o, sn, addr, input);
        } catch (const std::exception& e) {
            Ask(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + QString::fromUtf8(e.what()),
                TMessageButtons{mbtOK}.Bits(), mbtOK);
            return -1;
        }
        if (dlg.FStoreFailed)
            return -1;
        return made ? 1 : 0;
    };
    EditElement = [this](TqorElement* e) {
        TfmElement dlg(e, this);
        dlg.exec();
    };
    OpenNewModule = [this](TqorObject* o) {
        TfrmNovyModul dlg(FEditor.DataModule(), this);
        dlg.oObject = o;
        dlg.oGrLoc = nullptr;
        dlg.exec();
    };
    // Visibility is settled once, here, from the user's right; without a data module the button
    // stays hidden. EditModeChanged later only enables or disables it.
    const bool service = FEditor.DataModule() && FEditor.DataModule()->IsRight(13);
    btnNewModule->setVisible(service);
    // The model already starts as not editable, so this causes no reset; it is needed to disable
    // the three buttons until editing begins.
    EditModeChanged(false);
    UpdateHint();
}

TframeObjectService::~TframeObjectService() = default;

int TframeObjectService::Ask(const QString& text, int buttons, int active)
{
    // The active button also picks the kind of message: mbtOK makes it an error, anything else a
    // confirmation. Without a message handler the answer is mrNone, so a question counts as not
    // confirmed.
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        return dm->ShowMessage(text, active == mbtOK ? mdtError : mdtConfirmation,
                               TMessageButtons::FromBits(std::uint16_t(buttons)), active);
    return mrNone;
}

void TframeObjectService::EditModeChanged(bool editing)
{
    FModel->SetEditable(editing);
    btnUp->setEnabled(editing);
    btnDown->setEnabled(editing);
    btnNewModule->setEnabled(editing);
    UpdateHint();
}

void TframeObjectService::SaveStep(int step)
{
    // Before the object elements are saved (step 6) they take the grid's edits.
    if (step == 5)
        FModel->ApplyPendingEdits();
}

void TframeObjectService::Close()
{
    // Closed without saving: the grid's edits never reach the model.
    FModel->DropPendingEdits();
    FModel->ClearNewRow();
}

void TframeObjectService::ShowNewRowHint(bool show)
{
    // A span of 1 means no hint, a larger one that it is showing. The current state is read from
    // the view, so a repeated call does nothing; eventFilter uses the same test.
    const bool spanned = cxGridService->columnSpan(0, 0) > 1;
    if (show && !spanned)
        cxGridService->setSpan(0, 0, 1, TObjectServiceModel::scCount);
    else if (!show && spanned)
        cxGridService->setSpan(0, 0, 1, 1);
}

void TframeObjectService::UpdateHint()
{
    // The hint runs across the empty new-item row until the user is in it.
    ShowNewRowHint(FModel->NewRowEmpty() && cxGridService->currentIndex().row() != 0);
}

void TframeObjectService::AfterChange(int focusRow, int column)
{
    // The reset drops the current cell, so callers pass row and column as plain numbers taken
    // beforehand. A row outside the grid, such as -1, leaves nothing focused; a column of -1
    // becomes 0. The signal at the end lets the limits page refresh.
    FModel->Refresh();
    if (focusRow >= 0 && focusRow < FModel->rowCount())
        cxGridService->setCurrentIndex(FModel->index(focusRow, std::max(column, 0)));
    emit FModel->ObjectElementsChanged();
}

void TframeObjectService::MoveUp()
{
    const QModelIndex cur = cxGridService->currentIndex();
    TqorObjectElement* oe = FModel->ObjectElement(cur.row());
    if (!oe || !FModel->Editable())
        return;
    try {
        const int index = FObject->ObjectElementMoveUp(oe);
        // The object answers with a list position, so 2 means grid row 3. A negative answer keeps
        // the focus on the row it was on.
        AfterChange(index < 0 ? cur.row() : index + 1, cur.column());
    } catch (const std::exception& e) {
        Ask(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + QString::fromUtf8(e.what()),
            TMessageButtons{mbtOK}.Bits(), mbtOK);
        // After a failure the row is found again through the element, since its old number need
        // not be right any more.
        AfterChange(FModel->RowOf(oe), cur.column());
    }
}

void TframeObjectService::MoveDown()
{
    const QModelIndex cur = cxGridService->currentIndex();
    TqorObjectElement* oe = FModel->ObjectElement(cur.row());
    if (!oe || !FModel->Editable())
        return;
    try {
        const int index = FObject->ObjectElementMoveDown(oe);
        AfterChange(index < 0 ? cur.row() : index + 1, cur.column());
    } catch (const std::exception& e) {
        Ask(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + QString::fromUtf8(e.what()),
            TMessageButtons{mbtOK}.Bits(), mbtOK);
        // As in MoveUp, the element and not the old row number decides where the focus returns.
        AfterChange(FModel->RowOf(oe), cur.column());
    }
}

bool TframeObjectService::PostNewRow()
{
    if (!FObject || !GetElements)
        return true;
    // The serial number is trimmed and turned to upper case only for the picker; the row keeps the
    // text as typed, so after a failed store the user finds it unchanged.
    const int result = GetElements(FObject, FModel->NewValue(TObjectServiceModel::scModuleSN).trimmed().toUpper(),
                                   FModel->NewValue(TObjectServiceModel::scModule).trimmed(),
                                   FModel->NewValue(TObjectServiceModel::scInput).trimmed());
    if (result < 0) {
        // The store failed: what was typed stays for another try.
        cxGridService->setCurrentIndex(FModel->index(0, TObjectServiceModel::scModuleSN));
        return false;
    }
    FModel->ClearNewRow();
    if (result > 0)  // the focus goes to what the picker made last
        AfterChange(FModel->rowCount() - 1, cxGridService->currentIndex().column());
    else
        UpdateHint();
    return true;
}

void TframeObjectService::ObjectElementButton(int row)
{
    // On a stored row the button does nothing.
    if (row != 0 || !FObject || !FModel->Editable())
        return;
    if (Ask(QString::fromUtf8("Přejete si založit prvek do objektu ?"), TMessageButtons{mbtYes, mbtNo}.Bits(),
            mbtYes) != mrYes)
        return;
    try {
        // The new element belongs to this scope until AddObjectElement takes it over, so an
        // exception before that point discards it.
        std::unique_ptr<TqorObjectElement> oe = FObject->CreateObjectElement();
        // Without the customer's object element template the settings
        // would have no document to go into.
        if (TqorField* x = oe->qorRecord->GetFieldByName(QStringLiteral("xmlcfg")); x && x->AsString().trimmed().isEmpty())
            x->SetAsString(QStringLiteral("<xml></xml>"));
        oe->ReinitializeAfterCreate();
        // Stored whole in one go: an editor closed without saving leaves no
        // row without its order number and settings.
        oe->qorRecord->FieldByName(QStringLiteral("element_order_number"))->SetAsInteger(FObject->GetElementOrderNumber());
        // These four settings start at 1. A key for which the XML record has no field is skipped,
        // and without an XML record the whole step is.
        if (TqorXmlRecord* x = oe->XmlFields())
            for (const char* key : {"unit_type", "unit_show", "show_type", "sensor_type2"})
                if (TqorXMLField* f = x->GetFieldByName(QLatin1String(key)))
                    f->SetAsInteger(1);
        TqorObjectElement* stored = nullptr;
        // After the move oe is empty, so the rest works with the pointer handed back in stored. A
        // nonzero result or a missing pointer is turned into an exception, so it ends in the same
        // message as other failures. The new-item row is cleared only later and thus keeps its
        // text in that case.
        if (FObject->AddObjectElement(std::move(oe), &stored) != 0 || !stored)
            throw EqorDatabaseError(QString::fromUtf8("Prvek objektu nebyl uložen."));
        stored->LoadData();
        FModel->ClearNewRow();
        AfterChange(FModel->RowOf(stored), TObjectServiceModel::scObjectElementId);
    } catch (const std::exception& e) {
        Ask(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + QString::fromUtf8(e.what()),
            TMessageButtons{mbtOK}.Bits(), mbtOK);
    }
}

void TframeObjectService::ElementButton(int row)
{
    if (!FModel->Editable())
        return;
    // In the new-item row the button does the same as the Down key, but without asking whether
    // anything was typed: the picker then opens with empty search values.
    if (row == 0) {
        PostNewRow();
        return;
    }
    TqorObjectElement* oe = FModel->ObjectElement(row);
    if (oe && oe->Element() && EditElement) {
        EditElement(oe->Element());
        // The element is edited directly and no result comes back, so the grid is re-read whether
        // or not something changed.
        FModel->Refresh();
    }
}

void TframeObjectService::NewModule()
{
    if (!OpenNewModule || !FObject)
        return;
    OpenNewModule(FObject);
    // The dialog reports no outcome, so the grid is refreshed in any case. The row and column are
    // read before AfterChange resets the model, which keeps the focus in place if that row still
    // exists.
    AfterChange(cxGridService->currentIndex().row(), cxGridService->currentIndex().column());
}

bool TframeObjectService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGridService->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A click into the hint enters the new-item row at the clicked column.
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex at = cxGridService->indexAt(me->position().toPoint());
        if (at.isValid() && at.row() == 0 && cxGridService->columnSpan(0, 0) > 1) {
            // While the hint is showing, row 0 is one spanned cell and indexAt gives column 0 for
            // all of it, so the real column is taken from the header. With the initial widths 50,
            // 64 and 76 and no scrolling, a click at x 200 lies past 190 and gives column 3.
            const int column = cxGridService->horizontalHeader()->logicalIndexAt(me->position().toPoint().x());
            ShowNewRowHint(false);
            cxGridService->setCurrentIndex(FModel->index(0, std::max(column, 0)));
            return true;
        }
    }
    if (watched == cxGridService && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Down && cxGridService->currentIndex().row() == 0 && FModel->Editable()) {
            // What is being typed belongs to the row before it is posted.
            QWidget* typing = QApplication::focusWidget();
            // The text in an open editor is not in the model yet. Committing it first lets
            // NewRowEmpty and PostNewRow see it, and closing the editor keeps it from staying open
            // while the picker runs.
            if (typing && typing != cxGridService && cxGridService->isAncestorOf(typing)) {
                emit cxGridService->itemDelegate()->commitData(typing);
                emit cxGridService->itemDelegate()->closeEditor(typing, QAbstractItemDelegate::NoHint);
            }
            if (!FModel->NewRowEmpty()) {
                PostNewRow();  // kept, dropped, or left in the row after a failed store
                // Consuming the key stops the view from also moving the focus down, which would
                // undo the focus PostNewRow has just set. On an empty row the key passes on and
                // moves down as usual.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

std::unique_ptr<IqorObjectEditPage> MakeObjectServicePage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)
{
    // The group box is preferred and the page is the fallback. Without a host, an object or a
    // vertical layout no page is made, and the caller gets null.
    QWidget* host = box ? static_cast<QWidget*>(box) : page;
    if (!host || !editor.Object())
        return nullptr;
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout)
        return nullptr;
    // The page fills its box below the shared header.
    for (int i = layout->count() - 1; i >= 0; --i)
        if (layout->itemAt(i)->spacerItem())
            delete layout->takeAt(i);
    auto* frame = new TframeObjectService(editor, host);
    layout->addWidget(frame, 1);
    // The widget belongs to its box; the editor owns this handle of it.
    struct RHandle : IqorObjectEditPage {
        // QPointer turns null when the box deletes the frame, so calls the editor still makes
        // through this handle then do nothing instead of reaching a destroyed widget.
        QPointer<TframeObjectService> f;
        void FirstVisit() override { if (f) f->FirstVisit(); }
        void SaveStep(int step) override { if (f) f->SaveStep(step); }
        void Close() override { if (f) f->Close(); }
        void EditModeChanged(bool editing) override { if (f) f->EditModeChanged(editing); }
    };
    auto h = std::make_unique<RHandle>();
    h->f = frame;
    return h;
}
