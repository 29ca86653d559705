/*
 * Shows and edits who is notified about one object's alarms and crashes, and sends test messages
 * to those people. The grid's model keeps no rows of its own: it reads the data module's ALARMLINK
 * table and uses that table's edit state, so at most one row is in edit and it must be posted or
 * cancelled before another is opened. Deleted links are only noted by id and leave the server in
 * save step 5, while step 9 stores the object's gateway switch. A test takes the recipient's
 * address from the customer's server and goes out by e-mail, through the gateway or into the table
 * of outgoing messages. The calls that reach mail and web servers are replaceable hooks shared by
 * all instances of the page.
 */
#include "admin/fr_object_gsm.h"

#include "admin/u_button_column.h"
#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_object_simulate_hap.h"
#include "comm/u_http_export.h"
#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/net/u_http.h"
#include "core/rows/u_qor_field_value.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_string_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Describes one grid column. Neighbouring columns with the same band text are drawn under one
// common heading.
struct RColumnDef {
    const char* Field;  // column of ALARMLINK; null for the button
    const char* Caption;
    const char* Band;
    int Width;
};

// The position in the table is the column number, so the rows must follow the order of the model's
// column constants.
const RColumnDef kColumns[TAlarmLinkModel::colCount] = {
    {"user_id", "Jméno", "Uživatel", 122},
    {"email_alarm", "Alarm", "E-mail", 42},
    {"email_crash", "Havárie", "E-mail", 54},
    {"email_format", "Formát", "E-mail", 90},
    {"sms_alarm", "Alarm", "SMS", 42},
    {"sms_crash", "Havárie", "SMS", 54},
    {"call_alarm", "Alarm", "Volání", 42},
    {"call_crash", "Havárie", "Volání", 54},
    {"time_from", "Od", "Interval", 48},
    {"time_to", "Do", "Interval", 48},
    {"active", "Aktivní", "", 50},
    {nullptr, "", "", 52},
};

// Works with ranges of column numbers. The e-mail format lies between the two ranges and is left
// out; a column inserted inside a range would turn into a check box.
bool IsCheckColumn(int c)
{
    return (c >= TAlarmLinkModel::colEmailAlarm && c <= TAlarmLinkModel::colEmailCrash) ||
           (c >= TAlarmLinkModel::colSmsAlarm && c <= TAlarmLinkModel::colCallCrash) || c == TAlarmLinkModel::colActive;
}

bool IsTimeColumn(int c) { return c == TAlarmLinkModel::colTimeFrom || c == TAlarmLinkModel::colTimeTo; }

// Accepts a time, a date with time, or text in one of the listed forms, tried in turn. The result
// is an invalid time when nothing fits, including null, so callers must test it before use.
QTime TimeOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QString s = v.toString().trimmed();
    for (const char* f : {"HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm", "HH:mm:ss.zzz"}) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// Null counts as no. Text is read by QorTextToBool, and text it cannot interpret counts as no too.
bool BoolOf(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const auto b = QorTextToBool(v.toString());
        return b && *b;
    }
    return v.toBool();
}

// A header with a band row ("Uživatel", "E-mail", ...) over the captions.
class TBandHeader : public QHeaderView {
public:
    explicit TBandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setDefaultAlignment(Qt::AlignCenter);
    }
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        // Room for two rows of equal height: with a font 16 pixels high the header is 2 * (16 + 8)
        // = 48 pixels, 24 for the band and 24 for the captions.
        s.setHeight(2 * (fontMetrics().height() + 8));
        return s;
    }

protected:
    // Qt calls this once per section. The lower half gets the section's own caption; the upper
    // half gets its part of the band cell.
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        const int half = rect.height() / 2;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect.adjusted(0, half, 0, 0);
        opt.section = logical;
        opt.textAlignment = Qt::AlignCenter;
        opt.text = model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        // The band cell spans its sections; each section paints its share.
        const QString band = model()->headerData(logical, Qt::Horizontal, TAlarmLinkModel::BandRole).toString();
        // Starts with the section's own edges and widens them to every visible section with the
        // same band text. With the initial widths the three e-mail columns, 42, 54 and 90, share a
        // cell 186 pixels wide. A section without a band keeps its own width.
        int left = sectionViewportPosition(logical), right = left + sectionSize(logical);
        for (int i = 0; i < count(); ++i)
            if (!isSectionHidden(i) && !band.isEmpty() &&
                model()->headerData(i, Qt::Horizontal, TAlarmLinkModel::BandRole).toString() == band) {
                left = std::min(left, sectionViewportPosition(i));
                right = std::max(right, sectionViewportPosition(i) + sectionSize(i));
            }
        QStyleOptionHeader b;
        initStyleOption(&b);
        b.rect = QRect(left, rect.top(), right - left, half);
        b.textAlignment = Qt::AlignCenter;
        b.text = band;
        painter->save();
        // The band cell is drawn at full width by each of its sections, so that the caption is
        // centred over the whole group. The clip lets only this section's part through and
        // protects its neighbours.
        painter->setClipRect(rect.left(), rect.top(), rect.width(), half);
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
        style()->drawControl(QStyle::CE_Header, &b, painter, this);
        painter->restore();
    }
};

// The editors of the grid's cells: the user by name, the format, the times.
class TAlarmLinkDelegate : public QStyledItemDelegate {
public:
    // The data module must not be null, as createEditor uses it without a test. The page installs
    // this delegate only when it has one.
    TAlarmLinkDelegate(TMainDataModule* dm, QObject* parent) : QStyledItemDelegate(parent), FDm(dm) {}

    // The user and the format get a list filled from a lookup table, with the caption visible and
    // the id as item data. Times get a time editor, and other columns the default one.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == TAlarmLinkModel::colUser || index.column() == TAlarmLinkModel::colEmailFormat) {
            auto* c = new QComboBox(parent);
            c->setObjectName(index.column() == TAlarmLinkModel::colUser ? QStringLiteral("lcbUser")
                                                                         : QStringLiteral("lcbEmailFormat"));
            TqorDataSet* ds = index.column() == TAlarmLinkModel::colUser ? FDm->mdUserForGsm : FDm->mdEmailFormat;
            const bool users = index.column() == TAlarmLinkModel::colUser;
            // A missing or closed lookup table gives -1, the loop below then adds nothing, and the
            // list opens empty.
            const int text = ds && ds->Active() ? ds->FieldIndex(users ? QStringLiteral("FULL_NAME")
                                                                        : QStringLiteral("Description"))
                                                : -1;
            const int value = ds && ds->Active() ? ds->FieldIndex(users ? QStringLiteral("user_id")
                                                                         : QStringLiteral("Value"))
                                                 : -1;
            QList<QPair<QString, int>> items;
            for (int i = 0; text >= 0 && value >= 0 && i < ds->RecordCount(); ++i) {
                // The loop counts visible rows; the row number in the table has to be looked up
                // for each.
                const int r = ds->VisibleRowIndex(i);
                items.append({ds->RowValue(r, text).toString().trimmed(), ds->RowValue(r, value).toInt()});
            }
            if (users)  // chosen by name
                std::stable_sort(items.begin(), items.end(),
                                 [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
            for (const auto& [t, v] : items)
                c->addItem(t, v);
            return c;
        }
        if (IsTimeColumn(index.column())) {
            auto* t = new QTimeEdit(parent);
            t->setObjectName(QStringLiteral("teInterval"));
            t->setDisplayFormat(QStringLiteral("HH:mm"));
            return t;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        // The value is found by its id, not by its caption. Null, or an id that the list lacks,
        // leaves the box without a selection.
        if (auto* c = qobject_cast<QComboBox*>(editor))
            c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toInt()));
        else if (auto* t = qobject_cast<QTimeEdit*>(editor))
            t->setTime(TimeOf(v).isValid() ? TimeOf(v) : QTime(0, 0));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            // With nothing selected the cell is left alone, so opening and closing the editor does
            // not erase a user who is missing from the list.
            if (c->currentIndex() >= 0)
                model->setData(index, c->currentData());
        } else if (auto* t = qobject_cast<QTimeEdit*>(editor)) {
            // Intervals are kept to the minute: 07:30:45 goes back as 07:30:00.
            model->setData(index, QTime(t->time().hour(), t->time().minute()));
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

private:
    TMainDataModule* FDm;
};

}  // namespace

// ---------------------------------------------------------------------------
TAlarmLinkModel::TAlarmLinkModel(TMainDataModule* dm, int objectId, QObject* parent)
    : QAbstractTableModel(parent), FDm(dm), FObjectId(objectId)
{
    // The table can change without this model's doing, so its reset and row signals are passed on
    // to the views. Without a table the model stays empty.
    if (TqorDataSet* ds = Ds()) {
        connect(ds, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
        connect(ds, &TqorDataSet::DataReset, this, [this] { endResetModel(); });
        connect(ds, &TqorDataSet::RowChanged, this, [this](int r) {
            Q_EMIT dataChanged(index(r, 0), index(r, colCount - 1));
        });
    }
}

TqorDataSet* TAlarmLinkModel::Ds() const { return FDm ? FDm->mdAlarmLink : nullptr; }

QString TAlarmLinkModel::ColumnName(int column)
{
    // The button column has no field and, like a number out of range, gives an empty name. FieldOf
    // turns that into -1.
    return column >= 0 && column < colCount && kColumns[column].Field ? QLatin1String(kColumns[column].Field)
                                                                        : QString();
}

int TAlarmLinkModel::FieldOf(int column) const
{
    TqorDataSet* ds = Ds();
    const QString name = ColumnName(column);
    return ds && ds->Active() && !name.isEmpty() ? ds->FieldIndex(name) : -1;
}

void TAlarmLinkModel::SetEditable(bool editable)
{
    FEditable = editable;
    // The flags of the cells depend on the mode, so the whole grid is announced as changed. With
    // no rows there is no valid index to announce.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

// A row being inserted has no place in the table yet and is shown after the last one: with 3
// stored rows it is row 3. The result is -1 when nothing is in edit.
int TAlarmLinkModel::EditingRow() const
{
    TqorDataSet* ds = Ds();
    if (!ds || !ds->Active())
        return -1;
    if (ds->State() == dsInsert)
        return ds->RecordCount();
    if (ds->State() == dsEdit)
        return ds->RecNo();
    return -1;
}

int TAlarmLinkModel::rowCount(const QModelIndex& parent) const
{
    TqorDataSet* ds = Ds();
    if (parent.isValid() || !ds || !ds->Active())
        return 0;
    // The extra row during an insert matches the number EditingRow gives it.
    return ds->RecordCount() + (ds->State() == dsInsert ? 1 : 0);
}

int TAlarmLinkModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

// Reads one cell by field name, whether or not the grid shows that field. An unknown field, a
// closed table or a row out of range gives an empty value.
QVariant TAlarmLinkModel::Value(int row, const QString& column) const
{
    TqorDataSet* ds = Ds();
    const int c = ds && ds->Active() ? ds->FieldIndex(column) : -1;
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    // The row in edit is read from the edit buffer, so the grid shows values not posted yet. A new
    // row exists nowhere else.
    if (row == EditingRow())
        return ds->CurrentValue(c);
    const int r = ds->VisibleRowIndex(row);
    return r < 0 ? QVariant() : ds->RowValue(r, c);
}

QVariant TAlarmLinkModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column();
    // Handled before the column tests so that a changed or new row is coloured over its whole
    // width, button included.
    if (role == Qt::BackgroundRole) {
        try {
            if (BoolOf(Value(index.row(), QStringLiteral("UPDATE_FLAG"))) ||
                BoolOf(Value(index.row(), QStringLiteral("INSERT_FLAG"))))
                return ChangedColor();
        } catch (...) {
            // flags that cannot be read leave the default look
        }
        return {};
    }
    if (col == colTest)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Test")) : QVariant();
    const QVariant v = Value(index.row(), ColumnName(col));
    if (IsCheckColumn(col)) {
        // Check columns return a state and no display text; otherwise the value would be written
        // beside the box.
        if (role == Qt::CheckStateRole)
            return BoolOf(v) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return BoolOf(v);
        return {};
    }
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole)
        return {};
    if (v.isNull())
        return QString();
    if (col == colUser) {
        // The table stores only the user's id. When the lookup finds no name, the id itself is
        // shown, so the link stays recognisable.
        const QVariant name = FDm && FDm->mdUserForGsm && FDm->mdUserForGsm->Active()
                                  ? FDm->mdUserForGsm->Lookup(QStringLiteral("user_id"), {v.toInt()},
                                                              QStringLiteral("FULL_NAME"))
                                  : QVariant();
        return name.isNull() ? v.toString() : name.toString().trimmed();
    }
    if (col == colEmailFormat)
        return TMainDataModule::LookupDescription(FDm ? FDm->mdEmailFormat : nullptr, v.toInt(), v.toString());
    if (IsTimeColumn(col)) {
        const QTime t = TimeOf(v);
        return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : v.toString();
    }
    return v;
}

// Changes one cell in the table's edit buffer, opening the row for edit when needed. False means
// that nothing was changed in that cell: the page is locked, the column has no field, or the table
// refused.
bool TAlarmLinkModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TqorDataSet* ds = Ds();
    if (!FEditable || !ds || !ds->Active() || !index.isValid() || index.column() == colTest)
        return false;
    const int field = FieldOf(index.column());
    if (field < 0)
        return false;
    QVariant v = value;
    // A tick arrives as a check state, a value from an editor as an ordinary value; both end up as
    // a boolean for check columns.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    else if (IsCheckColumn(index.column()))
        v = value.toBool();
    const int row = index.row();
    try {
        // The first change in another row closes the current edit first. If that row is refused,
        // the new value is dropped and the old row stays in edit, so no pending input is lost.
        if (row != EditingRow()) {
            if (EditingRow() >= 0 && !PostRow())
                return false;
            if (!ds->SetRecNo(row))
                return false;
            ds->Edit();
        }
        // Only the buffer changes here. The row is posted later, when the user leaves it or
        // another operation calls PostRow.
        ds->SetCurrentValue(field, v);
    } catch (const EqorError&) {
        return false;
    }
    Q_EMIT dataChanged(this->index(row, 0), this->index(row, colCount - 1));
    return true;
}

Qt::ItemFlags TAlarmLinkModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!FEditable || index.column() == colTest)
        return f;
    // Check columns can be ticked but not edited, so no text editor opens over the box.
    return f | (IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TAlarmLinkModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[section].Caption);
    // The role is this model's own; TBandHeader asks for it to group the sections.
    if (role == BandRole)
        return QString::fromUtf8(kColumns[section].Band);
    return {};
}

// True means that no edit is pending afterwards, which includes the case where there was none.
// Callers may go on to another row only then.
bool TAlarmLinkModel::PostRow()
{
    TqorDataSet* ds = Ds();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert))
        return true;
    try {
        ds->Post();  // a new row comes with the table's reset signals
    } catch (const EqorError&) {
        return false;  // the refusal was shown; the row stays in edit
    }
    return true;
}

void TAlarmLinkModel::CancelRow()
{
    TqorDataSet* ds = Ds();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert))
        return;
    // Cancelling an insert takes the extra row away, so the whole model is reset and the views
    // drop their old indexes.
    beginResetModel();
    ds->Cancel();
    endResetModel();
}

// Opens a new row at the end and leaves it in edit; it is not posted here. A pending row must be
// accepted first, or no row is added.
bool TAlarmLinkModel::AppendRow()
{
    TqorDataSet* ds = Ds();
    if (!FEditable || !ds || !ds->Active() || !PostRow())
        return false;
    beginResetModel();
    ds->Append();
    // A new link belongs to the edited object.
    const int oc = ds->FieldIndex(QStringLiteral("object_id"));
    // Only a null is filled in, so a value the table has already set for a new row is kept.
    if (oc >= 0 && ds->CurrentValue(oc).isNull())
        ds->SetCurrentValue(oc, FObjectId);
    // Unticked channels are stored as "no", not as unknown.
    for (int c = 0; c < colCount; ++c) {
        // "Aktivní" is a check column as well, so a new link starts as inactive unless the table
        // has given it a value.
        const int f = IsCheckColumn(c) ? FieldOf(c) : -1;
        if (f >= 0 && ds->CurrentValue(f).isNull())
            ds->SetCurrentValue(f, false);
    }
    endResetModel();
    return true;
}

// Removes a row from the local table and notes its id for the later delete on the server. An
// unposted new row just disappears; a stored row in edit loses its edits and is then deleted like
// any other.
bool TAlarmLinkModel::DeleteRow(int row)
{
    TqorDataSet* ds = Ds();
    if (!FEditable || !ds || !ds->Active() || row < 0 || row >= rowCount())
        return false;
    if (row == EditingRow()) {
        // The row being edited goes without its edits (a new one entirely).
        const bool newRow = ds->State() == dsInsert;
        CancelRow();
        if (newRow)
            return true;
    } else if (!PostRow()) {
        return false;  // another row's pending edit is kept or refused first
    }
    try {
        if (!ds->SetRecNo(row))
            return false;
        // The id and the insert flag have to be read before the row is gone. A row still marked as
        // inserted, or one without an id, has nothing on the server to delete.
        const QVariant id = ds->FieldByName(QStringLiteral("link_id")).Value();
        const bool stored = !BoolOf(ds->FieldByName(QStringLiteral("INSERT_FLAG")).Value()) && !id.isNull();
        ds->Delete();  // resets through the table's signals
        // Noted only after Delete has succeeded, so a refused deletion does not remove the link at
        // the next save.
        if (stored)
            DeletedLinks << id.toInt();
    } catch (const EqorError&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
TqorObjectGsmHooks& TfrObjectGsm::Hooks()
{
    // One set for the whole program, created at the first call and returned by reference so that
    // it can be changed. The gateway address has no default; until one is supplied, a test through
    // the gateway ends in its error message.
    static TqorObjectGsmHooks hooks{
        {},
        [](const QString& url, const QString& body, QByteArray& answer, const QString& host, int port) {
            return HttpPostUrlEncoded(url, body, answer, host, port);
        },
        [](const RSmtpSettings& smtp, const QString& to, const QString& subject, const QStringList& lines) {
            return SendCustomerMail(smtp, to, subject, lines);
        }};
    return hooks;
}

std::unique_ptr<IqorObjectEditPage> TfrObjectGsm::Make(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)
{
    return std::make_unique<TfrObjectGsm>(editor, page, box);
}

void TfrObjectGsm::Register() { TfrmObjectEdit::RegisterPage(QStringLiteral("tsGsm"), &Make); }

TfrObjectGsm::TfrObjectGsm(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box) : FEditor(editor)
{
    // The widgets belong to the box, or to the page when there is no box, and Qt deletes them with
    // it.
    QWidget* owner = box ? static_cast<QWidget*>(box) : page;
    gbAlarmLink = new QGroupBox(QString::fromUtf8(" Konfigurace zasílání upozornění "), owner);
    gbAlarmLink->setObjectName(QStringLiteral("gbAlarmLink"));
    auto* l = new QVBoxLayout(gbAlarmLink);
    lNote = new QLabel(QString::fromUtf8("Uživatelé, kteří budou informování o alarmu nebo havárii"), gbAlarmLink);
    lNote->setObjectName(QStringLiteral("lNote"));
    l->addWidget(lNote);

    TqorObject* o = editor.Object();
    // Without an object the model gets id 0, which AppendRow would write into new links.
    FModel = new TAlarmLinkModel(editor.DataModule(), o ? o->Id() : 0, this);
    cxGridAlarmLink = new QTableView(gbAlarmLink);
    cxGridAlarmLink->setObjectName(QStringLiteral("cxGridAlarmLink"));
    // The header is replaced before the widths are set, because the widths are held by the header.
    cxGridAlarmLink->setHorizontalHeader(new TBandHeader(cxGridAlarmLink));
    cxGridAlarmLink->setModel(FModel);
    cxGridAlarmLink->verticalHeader()->hide();
    cxGridAlarmLink->verticalHeader()->setDefaultSectionSize(24);
    cxGridAlarmLink->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGridAlarmLink->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridAlarmLink->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed);
    if (editor.DataModule())
        cxGridAlarmLink->setItemDelegate(new TAlarmLinkDelegate(editor.DataModule(), cxGridAlarmLink));
    // A delegate set for a column takes precedence over the one for the whole grid. Its button
    // reports the row, for which a test message is then offered.
    cxGridAlarmLink->setItemDelegateForColumn(
        TAlarmLinkModel::colTest, new TButtonColumnDelegate(cxGridAlarmLink, [this](int row) { TestMessage(row); }));
    // Sections exist only once the model is set, so the widths have to come after setModel.
    for (int c = 0; c < TAlarmLinkModel::colCount; ++c)
        cxGridAlarmLink->setColumnWidth(c, kColumns[c].Width);
    // The names keep their width; a narrow window scrolls.
    cxGridAlarmLink->horizontalHeader()->setStretchLastSection(true);
    // Needed for the Insert and Delete keys, which eventFilter handles before the grid sees them.
    cxGridAlarmLink->installEventFilter(this);
    l->addWidget(cxGridAlarmLink, 1);

    auto* buttons = new QHBoxLayout;
    btnInsertLink = new QPushButton(QString::fromUtf8("Přidat"), gbAlarmLink);
    btnInsertLink->setObjectName(QStringLiteral("btnInsertLink"));
    btnDeleteLink = new QPushButton(QString::fromUtf8("Odebrat"), gbAlarmLink);
    btnDeleteLink->setObjectName(QStringLiteral("btnDeleteLink"));
    cbDcActive = new QCheckBox(QString::fromUtf8("SMS předávat přes DC - Wexa"), gbAlarmLink);
    cbDcActive->setObjectName(QStringLiteral("cbDcActive"));
    aHapSimulation = new QPushButton(QString::fromUtf8("Simulace alarmu objektu"), gbAlarmLink);
    aHapSimulation->setObjectName(QStringLiteral("aHapSimulation"));
    for (QPushButton* b : {btnInsertLink, btnDeleteLink, aHapSimulation}) {
        // In a dialog an auto-default button would react to Enter, which here also ends the
        // editing of a cell.
        b->setAutoDefault(false);
    }
    buttons->addWidget(btnInsertLink);
    buttons->addWidget(btnDeleteLink);
    buttons->addSpacing(20);
    buttons->addWidget(cbDcActive);
    buttons->addStretch(1);
    buttons->addWidget(aHapSimulation);
    l->addLayout(buttons);

    if (box && box->layout()) {
        // The layout of the box must be a vertical one; the cast relies on it.
        auto* bl = static_cast<QVBoxLayout*>(box->layout());
        // The box ends with a stretch; the group takes its place.
        if (bl->count() > 0 && bl->itemAt(bl->count() - 1)->spacerItem())
            delete bl->takeAt(bl->count() - 1);
        bl->addWidget(gbAlarmLink, 1);
    }

    connect(btnInsertLink, &QPushButton::clicked, this, [this] {
        if (FModel->AppendRow()) {
            // The new row is the last one. The list of users opens at once, since a link needs its
            // recipient first.
            const QModelIndex i = FModel->index(FModel->rowCount() - 1, TAlarmLinkModel::colUser);
            cxGridAlarmLink->setCurrentIndex(i);
            cxGridAlarmLink->edit(i);
        }
    });
    connect(btnDeleteLink, &QPushButton::clicked, this, [this] {
        const QModelIndex i = cxGridAlarmLink->currentIndex();
        if (i.isValid())
            FModel->DeleteRow(i.row());
    });
    connect(aHapSimulation, &QPushButton::clicked, this, &TfrObjectGsm::aHapSimulationExecute);
    // Leaving a row posts it, as a data grid does; a refused row keeps the focus.
    connect(cxGridAlarmLink->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const int editing = FModel->EditingRow();
                // Moving within the row in edit must not post it, and neither must the loss of the
                // current cell during a reset.
                if (editing < 0 || !current.isValid() || current.row() == editing)
                    return;
                // The signal arrives while the view is still changing its current cell, and
                // posting may reset the model. The work therefore waits for the next turn of the
                // event loop.
                QTimer::singleShot(0, this, [this, editing] {
                    // The edit may have been posted or cancelled in the meantime, so it is checked
                    // again. Going back to a refused row triggers the signal once more, but then
                    // the row equals the one in edit and nothing further happens.
                    if (FModel->EditingRow() == editing && !FModel->PostRow())
                        cxGridAlarmLink->setCurrentIndex(FModel->index(editing, TAlarmLinkModel::colUser));
                });
            });

    cbDcActive->setChecked(StoredDcActive());
    // Last, because it enables or disables the buttons created above.
    EditModeChanged(editor.EditMode());
}

TfrObjectGsm::~TfrObjectGsm() = default;

// Reads the switch from the object, not from the check box. SendTest uses it too, so a tick not
// yet saved has no effect on the route of a test. A missing field or a failed read counts as off.
bool TfrObjectGsm::StoredDcActive() const
{
    try {
        const TqorObject* o = FEditor.Object();
        const TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("dc_active")) : nullptr;
        return f && f->AsBoolean();
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrObjectGsm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGridAlarmLink && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const QModelIndex i = cxGridAlarmLink->currentIndex();
        if (k->key() == Qt::Key_Delete && i.isValid() && FModel->Editable()) {
            // Ctrl+Delete removes the whole link in any column. Delete alone clears only the user;
            // in other columns the key goes on to the grid.
            if (k->modifiers() & Qt::ControlModifier) {
                FModel->DeleteRow(i.row());
                return true;
            }
            if (i.column() == TAlarmLinkModel::colUser) {
                // Delete clears the recipient.
                FModel->setData(i, QVariant());
                return true;
            }
        }
        if (k->key() == Qt::Key_Insert && FModel->Editable()) {
            // Goes through the button, so the key and the mouse share one path, including the
            // opening of the user list.
            btnInsertLink->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The simulation and the test buttons stay available without edit mode, as neither changes the
// links.
void TfrObjectGsm::EditModeChanged(bool editing)
{
    FModel->SetEditable(editing);
    btnInsertLink->setEnabled(editing);
    btnDeleteLink->setEnabled(editing);
    cbDcActive->setEnabled(editing);
}

void TfrObjectGsm::Close()
{
    // Nothing unsaved stays behind in the shared table.
    FModel->CancelRow();
    // Ids that were noted but not saved are forgotten, so a later save does not delete their links
    // on the server.
    FModel->DeletedLinks.clear();
}

// Removes the noted links from the server in one transaction. With no ids, no data module, no
// current customer or no object it returns without opening one.
void TfrObjectGsm::DeleteLinks()
{
    TMainDataModule* dm = FEditor.DataModule();
    TqorObject* o = FEditor.Object();
    if (FModel->DeletedLinks.isEmpty() || !dm || !dm->ActualCustomer || !o)
        return;
    TqorTransaction tr(QSqlDatabase::database(dm->ActualCustomer->RemoteConnectionName(), false),
                       QString::fromUtf8("Odebrání příjemců upozornění"));
    for (int id : std::as_const(FModel->DeletedLinks)) {
        QSqlQuery q(tr.Db());
        // The customer and the object are part of the condition, so an id can only hit a link of
        // the object being edited.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("DELETE FROM ALARMLINK WHERE link_id = :link_id AND customer_id = "
                                              ":customer_id AND object_id = :object_id"),
                               {{QStringLiteral("link_id"), id},
                                {QStringLiteral("customer_id"), dm->ActualCustomer->CustomerId()},
                                {QStringLiteral("object_id"), o->Id()}});
    }
    tr.Commit();
    // Cleared only after the commit; if a statement throws before it, the ids remain for the next
    // save.
    FModel->DeletedLinks.clear();
}

// Step 5 deletes the removed links, step 9 puts the gateway switch into the object's XML fields.
// Other steps do not concern this page.
void TfrObjectGsm::SaveStep(int step)
{
    if (step == 5) {
        DeleteLinks();
        return;
    }
    if (step != 9)
        return;
    TqorObject* o = FEditor.Object();
    // The field is written only when the box differs from it, so an unchanged page leaves the
    // object alone.
    if (TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("dc_active")) : nullptr)
        if (f->AsBoolean() != cbDcActive->isChecked())
            f->SetValue(cbDcActive->isChecked());
}

// Uses the program's message handler when there is one and a plain Qt message box otherwise, so
// the result of a test is shown in either case.
void TfrObjectGsm::Notice(const QString& text)
{
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        dm->ShowMessage(text, mdtInformation, TMessageButtons{mbtOK}, mbtOK);
    else
        QMessageBox::information(&FEditor, FEditor.windowTitle(), text);
}

// Decides by length alone. Nine characters are a national number: "123456789" becomes
// "+420123456789". Twelve already contain the country code: "420123456789" only gets its plus
// sign. Anything else, such as a number with a plus, passes unchanged.
QString TfrObjectGsm::GatewayPhone(const QString& phone)
{
    if (phone.size() == 9)
        return QStringLiteral("+420") + phone;
    if (phone.size() == 12)
        return u'+' + phone;
    return phone;
}

void TfrObjectGsm::TestMessage(int row)
{
    TfrmAlarmTypeChoose picker(&FEditor);
    // A cancelled dialog, or one closed without a choice, sends nothing.
    if (picker.exec() != QDialog::Accepted || picker.iUserChoice < 0)
        return;
    SendTest(row, picker.iUserChoice);
}

// Sends one test message to the user of the given row. Kinds 0 and 1 go by e-mail and kind 2 by
// SMS; other values send nothing. For an SMS, the stored switch chooses between the gateway and
// the customer's table of outgoing messages.
void TfrObjectGsm::SendTest(int row, int kind)
{
    TqorObject* o = FEditor.Object();
    TqorCustomer* customer = o ? o->ci.customer : nullptr;
    if (!o || !customer || !customer->DbMain())
        return;
    // 1.
    const bool dc = StoredDcActive();
    // 3.
    QString phone, email;
    try {
        TqorDataSet users;
        // Phone and e-mail are read from the customer's server at the time of the test.
        users.SetConnectionName(customer->DbMain()->ServerConnectionName(customer->ci));
        users.SetSql(QStringLiteral("SELECT phone3, email1 FROM nUSERS WHERE customer_id = :customer_id AND user_id = "
                                    ":user_id"));
        users.Params().Add(QStringLiteral("customer_id"), o->ci.customer_id);
        // Value also sees the row in edit, so a recipient just chosen can be tested before the row
        // is posted.
        users.Params().Add(QStringLiteral("user_id"), FModel->Value(row, QStringLiteral("user_id")));
        users.Open();
        users.First();
        // If the user is not found, both texts stay empty and the method goes on with them.
        if (!users.Eof()) {
            phone = users.FieldByName(QStringLiteral("phone3")).AsString().trimmed();
            email = users.FieldByName(QStringLiteral("email1")).AsString().trimmed();
        }
    } catch (const EqorError&) {
        // without an address the attempt fails below and says so
    }
    phone = GatewayPhone(phone);
    const QString stamp = QStringLiteral("Tavrin (") + QorDateTimeToText(QDateTime::currentDateTime()) +
                          QStringLiteral(") - testovaci zprava od: ");
    const QString name = o->GetUserObjectName();
    // 4. and 5.
    if (kind == 0 || kind == 1) {
        // The settings are looked up by name in the customer's XML fields; a missing field gives
        // an empty text.
        const RSmtpSettings smtp = SmtpSettingsFromXml([customer](const QString& n) {
            const TqorXMLField* f = customer->XmlFields() ? customer->XmlFields()->GetFieldByName(n) : nullptr;
            return f ? f->AsString() : QString();
        });
        // Kinds 0 and 1 go to the same e-mail address and differ only in the subject.
        const QString subject = kind == 0 ? QStringLiteral("Tavrin - test") : QStringLiteral("Tavrin - test (sms)");
        // The body is HTML: the object's name is text, never markup.
        const int result = Hooks().SendMail ? Hooks().SendMail(smtp, email, subject, {stamp + name.toHtmlEscaped()})
                                            : -999;
        // A negative result is a failure, and its number is shown to the user. The value -999
        // comes from this method itself and means that no mail function is installed.
        if (result < 0)
            Notice(QString::fromUtf8(" Zpráva nelze odeslat, číslo chyby: %1").arg(result));
        else
            Notice(QString::fromUtf8(" Zpráva pro %1 byla úspěšně odeslána.").arg(email));
        return;
    }
    if (kind != 2)
        return;
    // 6.
    const QString text = stamp + o->FieldStr(QStringLiteral("object_sn")) + QStringLiteral(" - ") +
                         RemoveDiacritics(name);
    if (dc) {
        const QString gatewayError = QString::fromUtf8(
            "Chyba při odeslání do DC Wexa. Zkontrolujte nstavení proxy a přípojení k internetu. ");
        QString base = Hooks().GatewayBaseUrl ? Hooks().GatewayBaseUrl().trimmed() : QString();
        // Trailing slashes are cut off because the path appended below begins with one.
        while (base.endsWith(u'/'))
            base.chop(1);
        // A missing address and a missing send function are reported with the same text as a
        // failed transfer.
        if (base.isEmpty() || !Hooks().PostForm) {
            Notice(gatewayError);
            return;
        }
        const RProxySettings proxy = ProxySettingsFromXml([customer](const QString& n) {
            const TqorXMLField* f = customer->XmlFields() ? customer->XmlFields()->GetFieldByName(n) : nullptr;
            return f ? f->AsString() : QString();
        });
        // Every value is form-encoded: an "&" or "=" in a name adds no field.
        QByteArray answer;
        const bool ok = Hooks().PostForm(base + QStringLiteral("/QOR/GSM1.HTML"),
                                         GatewayLine(o->ci.customer_id, phone, RemoveDiacritics(text)), answer,
                                         proxy.web_proxy_host, proxy.web_proxy_port);
        // A completed transfer is not enough: the gateway must also answer with a text that begins
        // with "OK". Any other answer is reported as an error.
        if (ok && answer.startsWith("OK"))
            Notice(QString::fromUtf8("Testovací SMS zpráva byla odesláná do DC Wexa. "));
        else
            Notice(gatewayError);
        return;
    }
    try {
        // Without the gateway the message becomes a row in the customer's database. The connection
        // must be open already, as it is not opened here.
        TqorTransaction tr(QSqlDatabase::database(customer->DbMain()->ServerConnectionName(customer->ci), false),
                           QString::fromUtf8("Testovací SMS"));
        QSqlQuery q(tr.Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("INSERT INTO GsmTask (phone_number, message, item_type, status, "
                                              "timestamp) VALUES (:phone_number, :message, :item_type, :status, "
                                              ":timestamp)"),
                               {{QStringLiteral("phone_number"), phone},
                                {QStringLiteral("message"), text},
                                {QStringLiteral("item_type"), 1},
                                {QStringLiteral("status"), 1},
                                {QStringLiteral("timestamp"), QDateTime::currentDateTime()}});
        tr.Commit();
    } catch (const EqorError& e) {
        // The reason given by the database is added to the message. Returning here keeps the
        // success message below for a committed row only.
        Notice(QString::fromUtf8("Testovací SMS zprávu nelze vložit do odchozí fronty: ") + e.Message());
        return;
    }
    Notice(QString::fromUtf8("Testovací SMS zpráva byla vložena do odchozí fronty. "));
}

void TfrObjectGsm::aHapSimulationExecute()
{
    // The dialog is modal and lives only for this call; it is given the object before it is shown.
    TfmrObjectSimulateHap dlg(&FEditor);
    dlg.SetObject(FEditor.Object());
    dlg.exec();
}
