/*
 * Shows the users in a grid and one user in a detail form, both over the dataset mdUsersEdit,
 * whose state alone decides whether the dialog is browsing or editing. Execute obtains a user,
 * loads the rows that user may see and runs the dialog. ShowRow copies the current row into the
 * controls, Save copies them back and posts, and UpdateState enables what the state and the rights
 * allow. After a change of state or record, ShowRow must run before UpdateState, so that the
 * controls show the right row.
 */
#include "admin/fm_users_edit.h"

#include "core/data/dm_main.h"
#include "core/data/u_password.h"
#include "core/model/u_qor_location_base.h"
#include "core/util/u_general_utils.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include <sstream>

// The order here is only the display order; the number beside each caption is the bit in the
// "level" column. Each bit from 0 to 15 occurs once, and moving a line is harmless while changing
// its number would reinterpret stored rights.
const TfrmUsersEdit::RRightItem TfrmUsersEdit::RightItems[16] = {
    {"Ukončit aplikaci", 0},   {"Vypnout objekt", 1},     {"Vypnout alarm", 2},    {"Editace testu systému", 14},
    {"Nový zákazník", 12},     {"Editace zákazníka", 3},  {"Editace uživatelů", 4}, {"Editace žurnálu", 5},
    {"Nová lokalita", 6},      {"Editace lokality", 7},   {"Nový objekt", 8},      {"Editace objektu", 9},
    {"Rozmístění objektů", 10}, {"Záložka Servis", 13},   {"Instalace klienta", 11}, {"Administrator", 15},
};

// Stands in the password field for an existing password, so the stored check value itself is never
// shown.
const QString TfrmUsersEdit::PasswordPlaceholder = QStringLiteral("******");

namespace {

const QString kRequiredStyle = QStringLiteral("background-color: #A8F09B;");
const QString kWarningStyle = QStringLiteral("background-color: #E28181;");

// A maxLength of 0 or less keeps Qt's own default limit.
QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The overview grid: the picture, "Číslo", "Titul", "Příjmení", "Jméno" and
// "Kontaktní osoba" of each user row, in the list's order. The other columns
// of the row, above all the stored password check value, are never offered
// to the view.
class TqorUsersGridModel : public QAbstractTableModel {
public:
    // The dataset's reset signals are passed on as a begin/end pair, which makes the view drop its
    // old indexes. A changed row refreshes the whole grid, since the signal is handled without
    // asking which row it was; the row count is tested first because an empty grid has no last
    // index.
    TqorUsersGridModel(TqorDataSet* users, QObject* parent) : QAbstractTableModel(parent), FUsers(users)
    {
        connect(users, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
        connect(users, &TqorDataSet::DataReset, this, [this] { endResetModel(); });
        connect(users, &TqorDataSet::RowChanged, this, [this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent gives 0 because a table has no child rows. A destroyed or inactive
        // dataset also counts as empty.
        return parent.isValid() || !FUsers || !FUsers->Active() ? 0 : FUsers->RecordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
            return QAbstractTableModel::headerData(section, orientation, role);
        return QString::fromUtf8(kGrid[section].caption);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !FUsers || index.column() >= kColumns)
            return {};
        // The view's row is a position in the visible list and is translated to the dataset's own
        // row before reading. A negative row or an unknown field yields an empty cell.
        const int row = FUsers->VisibleRowIndex(index.row());
        const int column = FUsers->FieldIndex(QLatin1String(kGrid[index.column()].field));
        if (row < 0 || column < 0)
            return {};
        const QVariant v = FUsers->RowValue(row, column);
        switch (index.column()) {
        case 0:
            return role == Qt::DecorationRole ? QVariant(UserPicture(v.toInt())) : QVariant();
        // The contact flag is shown as a check mark alone, so the display role returns nothing and
        // no "true" or "1" appears beside it.
        case 5:
            if (role == Qt::CheckStateRole)
                return v.toBool() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            return {};
        default:
            return role == Qt::DisplayRole || role == Qt::EditRole ? v.toString() : QVariant();
        }
    }

private:
    static constexpr int kColumns = 6;
    // Ties a grid column to its dataset field by name. The positions matter: data treats column 0
    // as the picture and column 5 as the check mark, and the constructor sets widths by the same
    // numbers.
    struct RColumn {
        const char* caption;
        const char* field;
    };
    static constexpr RColumn kGrid[kColumns] = {{"", "IMAGE_INDEX"},        {"Číslo", "personal_id"},
                                                {"Titul", "title1"},        {"Příjmení", "last_name"},
                                                {"Jméno", "first_name"},    {"Kontaktní osoba", "only_contact"}};

    // The user's picture: a person's head and shoulders.
    static QPixmap UserPicture(int /*imageIndex*/)
    {
        // Drawn once, at the first call, and shared by all rows. It must not become a
        // namespace-level constant, because a QPixmap needs the GUI application to exist already.
        static const QPixmap picture = [] {
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter painter(&p);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x3A, 0x6E, 0xA5));
            painter.drawEllipse(QRectF(5, 1, 6, 6));
            painter.drawRoundedRect(QRectF(2, 8, 12, 8), 4, 4);
            return p;
        }();
        return picture;
    }

    // Turns null if the dataset is destroyed before the model, which the null tests above rely on.
    QPointer<TqorDataSet> FUsers;
};

} // namespace

// Builds the controls, connects them and shows the current row. The connections come before the
// first ShowRow and UpdateState, so the required-field styling and the insert button already
// follow those calls.
TfrmUsersEdit::TfrmUsersEdit(TMainDataModule* dataModule, QWidget* parent)
    : QDialog(parent)
    , FDataModule(dataModule)
{
    setObjectName(QStringLiteral("frmUsersEdit"));
    setWindowTitle(QString::fromUtf8("Evidence uživatelů"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsGrid = new QWidget;
    tsGrid->setObjectName(QStringLiteral("tsGrid"));
    tsDetail = new QWidget;
    tsDetail->setObjectName(QStringLiteral("tsDetail"));
    PageControl->addTab(tsGrid, QString::fromUtf8("Přehled uživatelů"));
    PageControl->addTab(tsDetail, QString::fromUtf8("Detail uživatele"));

    grid = new QTableView(tsGrid);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(new TqorUsersGridModel(FDataModule->mdUsersEdit, grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // The names take the spare width; the contact mark stays under its caption.
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    header->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    grid->setColumnWidth(1, 90);
    grid->setColumnWidth(2, 70);
    (new QVBoxLayout(tsGrid))->addWidget(grid);

    ePERSONAL_ID = NewEdit(tsDetail, "ePERSONAL_ID", 8);
    eFIRST_NAME = NewEdit(tsDetail, "eFIRST_NAME", 20);
    eLAST_NAME = NewEdit(tsDetail, "eLAST_NAME", 20);
    cbTITLE1 = new QComboBox(tsDetail);
    cbTITLE1->setObjectName(QStringLiteral("cbTITLE1"));
    cbTITLE1->setEditable(true);
    cbTITLE2 = new QComboBox(tsDetail);
    cbTITLE2->setObjectName(QStringLiteral("cbTITLE2"));
    cbTITLE2->setEditable(true);
    eDEPARTMENT = NewEdit(tsDetail, "eDEPARTMENT", 30);
    eUSER_FUNCTION = NewEdit(tsDetail, "eUSER_FUNCTION", 30);
    ePHONE1 = NewEdit(tsDetail, "ePHONE1", 14);
    ePHONE3 = NewEdit(tsDetail, "ePHONE3", 14);
    ePHONE3->setToolTip(QString::fromUtf8("Používá se pro zasílání alarmových SMS"));
    eEMAIL1 = NewEdit(tsDetail, "eEMAIL1", 30);
    eCARDID = NewEdit(tsDetail, "eCARDID", 16);
    cbACTIVE = new QCheckBox(QString::fromUtf8("Uživatel je aktivní "), tsDetail);
    cbACTIVE->setObjectName(QStringLiteral("cbACTIVE"));
    ePassword = NewEdit(tsDetail, "ePassword", 60);
    ePassword->setEchoMode(QLineEdit::Password);
    lRights = new QLabel(QString::fromUtf8("Práva"), tsDetail);
    lRights->setObjectName(QStringLiteral("lRights"));
    clbRights = new QListWidget(tsDetail);
    clbRights->setObjectName(QStringLiteral("clbRights"));
    for (const RRightItem& r : RightItems) {
        auto* item = new QListWidgetItem(QString::fromUtf8(r.Caption), clbRights);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Keeps the bit number with the item, so ShowRow and LevelFromList do not depend on the
        // item's position.
        item->setData(Qt::UserRole, r.Bit);
    }
    lLocations = new QLabel(QStringLiteral("Lokality"), tsDetail);
    lLocations->setObjectName(QStringLiteral("lLocations"));
    clbLocations = new QListWidget(tsDetail);
    clbLocations->setObjectName(QStringLiteral("clbLocations"));

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Uživatelské jméno"), ePERSONAL_ID);
    form->addRow(QString::fromUtf8("&Jméno"), eFIRST_NAME);
    form->addRow(QString::fromUtf8("&Příjmení"), eLAST_NAME);
    form->addRow(QString::fromUtf8("&Titul před"), cbTITLE1);
    form->addRow(QString::fromUtf8("T&itul za"), cbTITLE2);
    form->addRow(QString::fromUtf8("&Oddělení"), eDEPARTMENT);
    form->addRow(QString::fromUtf8("&Funkce"), eUSER_FUNCTION);
    form->addRow(QString::fromUtf8("Tel. &zaměstnání"), ePHONE1);
    form->addRow(QString::fromUtf8("Tel. &alarm"), ePHONE3);
    form->addRow(QString::fromUtf8("&Email"), eEMAIL1);
    form->addRow(QString::fromUtf8("ID &karty"), eCARDID);
    form->addRow(QString::fromUtf8("Heslo"), ePassword);
    form->addRow(QString(), cbACTIVE);
    auto* lists = new QVBoxLayout;
    lists->addWidget(lRights);
    lists->addWidget(clbRights);
    lists->addWidget(lLocations);
    lists->addWidget(clbLocations);
    auto* detail = new QHBoxLayout(tsDetail);
    detail->addLayout(form);
    detail->addLayout(lists);

    aInsert = new QAction(QString::fromUtf8("Přidat"), this);
    aInsert->setObjectName(QStringLiteral("aInsert"));
    bInsert = new QPushButton(this);
    bInsert->setObjectName(QStringLiteral("bInsert"));
    bInsert->setText(aInsert->text());
    bBack = new QPushButton(QString::fromUtf8("Zpět"), this);
    bBack->setObjectName(QStringLiteral("bBack"));
    bFunction = new QPushButton(QString::fromUtf8("Editovat"), this);
    bFunction->setObjectName(QStringLiteral("bFunction"));
    bPrior = new QPushButton(QStringLiteral("<"), this);
    bPrior->setObjectName(QStringLiteral("bPrior"));
    bNext = new QPushButton(QStringLiteral(">"), this);
    bNext->setObjectName(QStringLiteral("bNext"));
    // Push buttons in a dialog are auto-default, so Enter in an edit field would otherwise press
    // one of them.
    for (QPushButton* b : {bInsert, bBack, bFunction, bPrior, bNext})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bPrior);
    buttons->addWidget(bNext);
    buttons->addStretch();
    buttons->addWidget(bInsert);
    buttons->addWidget(bFunction);
    buttons->addWidget(bBack);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // The button copies the action's enabled state, so disabling aInsert from Execute reaches the
    // button too.
    connect(aInsert, &QAction::changed, this, [this] { bInsert->setEnabled(aInsert->isEnabled()); });
    connect(aInsert, &QAction::triggered, this, &TfrmUsersEdit::InsertClick);
    connect(bInsert, &QPushButton::clicked, aInsert, &QAction::trigger);
    connect(bBack, &QPushButton::clicked, this, &TfrmUsersEdit::close);
    connect(bFunction, &QPushButton::clicked, this, &TfrmUsersEdit::FunctionClick);
    connect(bPrior, &QPushButton::clicked, this, &TfrmUsersEdit::PriorClick);
    connect(bNext, &QPushButton::clicked, this, &TfrmUsersEdit::NextClick);
    connect(ePassword, &QLineEdit::textEdited, this, &TfrmUsersEdit::PasswordEdited);
    for (QLineEdit* e : {eFIRST_NAME, eLAST_NAME, ePassword})
        connect(e, &QLineEdit::textChanged, this, [this, e] { StyleRequired(e); });
    // The selection model exists only since setModel, so this connection must follow it. While a
    // row is being edited the grid must not move the record, and an invalid index means that no
    // row is current.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (!Editing() && i.isValid()) {
            FDataModule->mdUsersEdit->SetRecNo(i.row());
            ShowRow();
            UpdateState();
        }
    });
    // With no rows the detail page has nothing to show, so the switch is undone. Setting index 0
    // calls this handler once more, where the index test ends it.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && FDataModule->mdUsersEdit->RecordCount() == 0)
            PageControl->setCurrentIndex(0);
    });

    FillLocations();
    PageControl->setCurrentIndex(0);
    ShowRow();
    UpdateState();
}

// Returns false when there is no customer or nobody logs in, and true once the dialog has closed,
// whether or not anything was saved. A user without a permanent login is checked out at the end,
// also when an exception passes through.
bool TfrmUsersEdit::Execute(TMainDataModule* dm, QWidget* parent)
{
    if (!dm || !dm->ActualCustomer)
        return false;
    // A login is asked for only when there is neither a super user nor a known user; the same test
    // afterwards detects a login that did not succeed.
    if (!dm->ActualUser.SuperUser && dm->ActualUser.UserID.isNull())
        dm->aLoginUserExecute();
    if (!dm->ActualUser.SuperUser && dm->ActualUser.UserID.isNull())
        return false;
    const bool admin = dm->ActualUser.SuperUser || dm->IsRight(4);
    try {
        // Someone without right 4 gets only their own row; -1 stands for no restriction to one
        // user.
        dm->SelectUsers(admin ? -1 : dm->ActualUser.UserID.toInt(), false);
        TfrmUsersEdit dlg(dm, parent);
        // The rights and locations are hidden from a user who may not change them. UpdateState and
        // Save check the right again, so hiding is not the only barrier.
        if (!admin) {
            dlg.aInsert->setEnabled(false);
            for (QWidget* w : std::initializer_list<QWidget*>{dlg.clbRights, dlg.clbLocations, dlg.lRights, dlg.lLocations})
                w->setVisible(false);
        }
        dlg.exec();
        // Loads the unrestricted list again, because the restricted one was put into a dataset
        // that belongs to the data module.
        dm->SelectUsers(-1, true);
    } catch (const std::exception&) {
        if (!dm->ActualUser.Permanent)
            dm->CheckOutUser();
        throw;
    }
    if (!dm->ActualUser.Permanent)
        dm->CheckOutUser();
    return true;
}

bool TfrmUsersEdit::Editing() const
{
    const TDataSetState s = FDataModule->mdUsersEdit->State();
    return s == dsEdit || s == dsInsert;
}

// Asked afresh at each call, so it follows the user who is logged in at that moment. Right 4 is
// "Editace uživatelů" in RightItems.
bool TfrmUsersEdit::Administering() const
{
    return FDataModule->ActualUser.SuperUser || FDataModule->IsRight(4);
}

// Each item carries its location number, which ShowRow and XmlFromList use to match the stored
// configuration. Without a customer the list stays empty.
void TfrmUsersEdit::FillLocations()
{
    clbLocations->clear();
    if (!FDataModule->ActualCustomer)
        return;
    for (TqorLocationBase* l : FDataModule->ActualCustomer->LocationList()) {
        auto* item = new QListWidgetItem(l->LocationName(), clbLocations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, l->LocationId());
    }
}

void TfrmUsersEdit::ShowRow()
{
    // While this is set, PasswordEdited returns at once and asks nothing.
    FLoading = true;
    TqorDataSet* ds = FDataModule->mdUsersEdit;
    // A new row counts as present even when the record number says nothing useful; otherwise the
    // dataset must be non-empty and on a record. Without a row every text is empty and every box
    // unchecked.
    const bool has = ds->Active() && (ds->State() == dsInsert || (!ds->IsEmpty() && ds->RecNo() >= 0));
    auto str = [&](const char* name) { return has ? ds->FieldByName(QLatin1String(name)).AsString() : QString(); };
    ePERSONAL_ID->setText(str("personal_id"));
    eFIRST_NAME->setText(str("first_name"));
    eLAST_NAME->setText(str("last_name"));
    cbTITLE1->setEditText(str("title1"));
    cbTITLE2->setEditText(str("title2"));
    eDEPARTMENT->setText(str("department"));
    eUSER_FUNCTION->setText(str("user_function"));
    ePHONE1->setText(str("phone1"));
    ePHONE3->setText(str("phone3"));
    eEMAIL1->setText(str("email1"));
    eCARDID->setText(str("cardid"));
    cbACTIVE->setChecked(has && VarToBoolDef(ds->FieldByName(QStringLiteral("active")).Value(), false));
    const bool inserting = ds->State() == dsInsert;
    // The placeholder appears only for an existing row with a stored password. A new row starts
    // empty, so its password has to be typed.
    ePassword->setText(!inserting && has && !str("password").isEmpty() ? PasswordPlaceholder : QString());
    const auto level = static_cast<std::uint32_t>(has ? ds->FieldByName(QStringLiteral("level")).AsInteger() : 0);
    for (int i = 0; i < clbRights->count(); ++i)
        clbRights->item(i)->setCheckState(IsBitSet(level, clbRights->item(i)->data(Qt::UserRole).toInt())
                                              ? Qt::Checked : Qt::Unchecked);
    QList<int> ids;
    const QByteArray xml = str("xmlcfg").toUtf8();
    pugi::xml_document doc;
    // Collects the ID of each child element under the root, whatever the element's name; one
    // without the attribute gives -1. An empty or unparsable text leaves the list empty, so no
    // location is ticked.
    if (!xml.isEmpty() && doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())))
        for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                ids << c.attribute("ID").as_int(-1);
    for (int i = 0; i < clbLocations->count(); ++i)
        clbLocations->item(i)->setCheckState(ids.contains(clbLocations->item(i)->data(Qt::UserRole).toInt())
                                                 ? Qt::Checked : Qt::Unchecked);
    FLoading = false;
}

void TfrmUsersEdit::StyleRequired(QLineEdit* edit)
{
    if (!Editing())
        edit->setStyleSheet(QString());
    else
        edit->setStyleSheet(edit->text().isEmpty() ? kRequiredStyle : kWarningStyle);
}

// Derives every enabled state from the dataset and the rights, so callers need not track what was
// enabled before. It has to be called after the state or the record has changed.
void TfrmUsersEdit::UpdateState()
{
    TqorDataSet* ds = FDataModule->mdUsersEdit;
    const bool editing = Editing();
    const bool browsing = !editing;
    const int count = ds->Active() ? ds->RecordCount() : 0;
    const bool admin = Administering();
    bFunction->setText(editing ? QString::fromUtf8("Uložit") : QString::fromUtf8("Editovat"));
    bFunction->setEnabled(editing || count > 0);
    aInsert->setEnabled(browsing && admin);
    bInsert->setEnabled(aInsert->isEnabled());
    // The overview is closed during editing, so the grid cannot be reached until the row is saved
    // or cancelled. Callers select the detail page first.
    PageControl->setTabEnabled(0, browsing);
    // Record numbers start at 0: with three rows, "<" works on records 1 and 2 and ">" on records
    // 0 and 1.
    bPrior->setEnabled(browsing && count > 0 && ds->RecNo() > 0);
    bNext->setEnabled(browsing && count > 0 && ds->RecNo() < count - 1);
    // These need the administering right as well as edit mode, whereas the personal fields below
    // need edit mode only, so that users can maintain their own data.
    for (QWidget* w : std::initializer_list<QWidget*>{cbACTIVE, clbRights, clbLocations})
        w->setEnabled(editing && admin);
    for (QWidget* w : std::initializer_list<QWidget*>{ePERSONAL_ID, eFIRST_NAME, eLAST_NAME, cbTITLE1, cbTITLE2,
                                                       eDEPARTMENT, eUSER_FUNCTION, ePHONE1, ePHONE3, eEMAIL1,
                                                       eCARDID, ePassword})
        w->setEnabled(editing);
    for (QLineEdit* e : {eFIRST_NAME, eLAST_NAME, ePassword})
        StyleRequired(e);
}

// The first keystroke over an existing password asks for confirmation. Yes clears the field,
// including the character just typed, and the user starts anew; any other answer restores the
// placeholder. Later keystrokes pass without a question, because PasswordChanging is set, and a
// new row never asks.
void TfrmUsersEdit::PasswordEdited(const QString& text)
{
    if (FLoading)
        return;
    TqorDataSet* ds = FDataModule->mdUsersEdit;
    if (ds->State() == dsEdit && !PasswordChanging) {
        const int answer = FDataModule->ShowMessage(QString::fromUtf8("Opravdu chcete změnit heslo?"), mdtConfirmation,
                                                    TMessageButtons{mbtYes, mbtNo}, mbtNo);
        FLoading = true;
        if (answer != mrYes) {
            ePassword->setText(PasswordPlaceholder);
        } else {
            PasswordChanging = true;
            ePassword->clear();
        }
        FLoading = false;
        StyleRequired(ePassword);
        return;
    }
    Q_UNUSED(text);
}

// The row is appended before ShowRow, which then fills the form from it, and before the page
// switch, which is undone while the dataset has no records.
void TfrmUsersEdit::InsertClick()
{
    if (Editing() || !Administering())
        return;
    FDataModule->AppendUser();
    PasswordChanging = false;
    ShowRow();
    PageControl->setCurrentIndex(1);
    UpdateState();
    ePERSONAL_ID->setFocus();
}

// One button serves two purposes: it saves during editing and starts editing otherwise, matching
// the caption that UpdateState sets.
void TfrmUsersEdit::FunctionClick()
{
    if (Editing()) {
        Save();
        return;
    }
    TqorDataSet* ds = FDataModule->mdUsersEdit;
    if (!ds->Active() || ds->IsEmpty())
        return;
    PageControl->setCurrentIndex(1);
    ds->Edit();
    // Forgets a confirmation from an earlier edit, so that each edit asks again before the
    // password changes.
    PasswordChanging = false;
    ShowRow();
    UpdateState();
    ePERSONAL_ID->setFocus();
}

// Builds the value from the ticked items alone, starting at 0. With bits counted from zero,
// ticking rights 4 and 9 gives 16 + 512 = 528.
int TfrmUsersEdit::LevelFromList() const
{
    std::uint32_t level = 0;
    for (int i = 0; i < clbRights->count(); ++i)
        if (clbRights->item(i)->checkState() == Qt::Checked)
            level = IncludeBit(level, clbRights->item(i)->data(Qt::UserRole).toInt());
    return static_cast<int>(level);
}

// Writes one LOCATION element per ticked location under USER, for example an ID of 7 for location
// 7, in the shape ShowRow reads back. With nothing ticked only the empty root remains.
QString TfrmUsersEdit::XmlFromList() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("USER");
    for (int i = 0; i < clbLocations->count(); ++i)
        if (clbLocations->item(i)->checkState() == Qt::Checked)
            root.append_child("LOCATION").append_attribute("ID") = clbLocations->item(i)->data(Qt::UserRole).toInt();
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
    return QString::fromStdString(out.str());
}

// Returns true when the row was posted or nothing was being edited, and false when PostUser
// refused. closeEvent relies on this to decide whether the window may close.
bool TfrmUsersEdit::Save()
{
    TqorDataSet* ds = FDataModule->mdUsersEdit;
    if (!Editing())
        return true;
    // An empty text is stored as null, not as an empty string.
    auto set = [&](const char* name, const QString& v) {
        ds->FieldByName(QLatin1String(name)).SetValue(v.isEmpty() ? QVariant() : QVariant(v));
    };
    set("personal_id", ePERSONAL_ID->text());
    set("first_name", eFIRST_NAME->text());
    set("last_name", eLAST_NAME->text());
    ds->FieldByName(QStringLiteral("title1")).SetValue(cbTITLE1->currentText());
    ds->FieldByName(QStringLiteral("title2")).SetValue(cbTITLE2->currentText());
    set("department", eDEPARTMENT->text());
    set("user_function", eUSER_FUNCTION->text());
    set("phone1", ePHONE1->text());
    set("phone3", ePHONE3->text());
    set("email1", eEMAIL1->text());
    set("cardid", eCARDID->text());
    // Without the administering right these columns are left untouched, so users saving their own
    // row cannot alter their rights, locations or active flag.
    if (Administering()) {
        ds->FieldByName(QStringLiteral("active")).SetValue(cbACTIVE->isChecked());
        ds->FieldByName(QStringLiteral("level")).SetValue(LevelFromList());
        ds->FieldByName(QStringLiteral("xmlcfg")).SetValue(XmlFromList());
    }
    // The check value follows the whole typed text; it is computed once here
    // rather than on every key press, the slow hash being meant to be slow.
    QString typed;
    // Outside these two cases the field holds only the placeholder, which must not be hashed and
    // stored as a password. PostUser then receives an empty text.
    if (ds->State() == dsInsert || PasswordChanging) {
        typed = ePassword->text();
        set("password", PasswordCheckValue(typed));
    }
    // On refusal the controls are not reloaded and PasswordChanging stays set, so the user can
    // correct the entry and save again.
    if (!FDataModule->PostUser(typed))
        return false;
    PasswordChanging = false;
    ShowRow();
    UpdateState();
    return true;
}

void TfrmUsersEdit::PriorClick()
{
    FDataModule->mdUsersEdit->Prior();
    ShowRow();
    UpdateState();
}

void TfrmUsersEdit::NextClick()
{
    FDataModule->mdUsersEdit->Next();
    ShowRow();
    UpdateState();
}

// Escape reaches a dialog as reject, which would skip the question about unsaved changes; going
// through close leads it to closeEvent.
void TfrmUsersEdit::reject()
{
    close();
}

// Yes closes only if Save succeeds, No drops the changes, and any other answer keeps the window
// open with the edit intact.
void TfrmUsersEdit::closeEvent(QCloseEvent* event)
{
    if (Editing()) {
        const int answer = FDataModule->ShowMessage(QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"),
                                                    mdtCommit, TMessageButtons{mbtYes, mbtNo, mbtCancel}, mbtCancel);
        if (answer == mrYes) {
            if (!Save()) {
                event->ignore();
                return;
            }
        } else if (answer == mrNo) {
            FDataModule->mdUsersEdit->Cancel();
            PasswordChanging = false;
        } else {
            event->ignore();
            return;
        }
    }
    event->accept();
    // Ends the exec loop in Execute. The base closeEvent is not called, because it would call
    // reject, which leads back to close.
    QDialog::done(QDialog::Rejected);
}
