/*
 * Shows addresses as a tree on one tab and as two groups of edits on another, over two datasets of
 * the data module: tbAddressBookM for statutory addresses and tbAddressBookD for departments.
 * Field values reach the edits through LoadEdits, and typed text goes straight back into the
 * current record, which is stored only by Post. UpdateStates derives what is enabled or read-only
 * from the dataset states, so it follows each change of state made here. FLoading marks updates
 * made by the code itself, so that the widget handlers ignore them. The constructor rebinds the
 * data module to a customer, and RestoreBinding undoes that once, on closing or destruction.
 */
#include "lab/fm_address_book.h"

#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "lab/dm_cv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The overview's columns and the fields they show.
struct RColumn {
    // UTF-8 text, so it has to pass through QString::fromUtf8 before it is shown.
    const char* Caption;
    // Handed to FieldByName as it stands, so it must match the column letter for letter,
    // "deparment" included; the SQL in RefreshList uses the same spelling.
    const char* Field;
};
// The order here is the column order: the header labels and the row texts in RefreshList are both
// built by walking this array. A new entry needs a field of that name in tbAddressBookM and in the
// department query.
const RColumn kColumns[] = {{"Název zákazníka", "name"}, {"Název krátký", "name_short"}, {"Oddělení", "deparment"},
                            {"Ulice", "street"},          {"Město", "town"},              {"PSČ", "postcode"},
                            {"Stát", "country"},          {"ICO", "ico"},                 {"DIC", "dic"},
                            {"Web", "web"},               {"Telefon", "phone"},           {"E-mail", "email"},
                            {"Budova", "building"},       {"Podlaží", "floor"}};

// Item data role holding the row's address_id. It is set on column 0 only, so readers must ask
// column 0 whichever cell was clicked.
constexpr int kIdRole = Qt::UserRole + 1;

}  // namespace

// FDm is a QPointer and turns null if the data module is destroyed first, which is why the methods
// test it again instead of relying on this moment. Without a data module the window is still
// built, with empty edits that have no binding.
TAddressBook::TAddressBook(QWidget* parent) : QDialog(parent), FDm(dmCV)
{
    setObjectName(QStringLiteral("AddressBook"));
    setWindowTitle(QString::fromUtf8("Adresář"));
    resize(1100, 640);

    // The binding found now comes back when the window closes.
    if (FDm) {
        // Mode, customer and object must be read before SetCustomer below, which changes the
        // binding. The mode is kept as an int and cast back in RestoreBinding.
        FPrevMode = static_cast<int>(FDm->Mode());
        FPrevCustomer = FDm->FCustomer;
        FPrevObject = FDm->FqorObject;
        TqorCustomer* current = MainDataModule && MainDataModule->ActualCustomer
                                    ? MainDataModule->ActualCustomer->ModelCustomer()
                                    : nullptr;
        // With no current customer in the main data module, the customer already held by the data
        // module is bound.
        FDm->SetCustomer(current ? current : FDm->FCustomer);
    }

    auto* root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl, 1);

    // ---- "Přehled"
    tsOverview = new QWidget;
    tsOverview->setObjectName(QStringLiteral("tsOverview"));
    auto* ov = new QVBoxLayout(tsOverview);
    tlAddresses = new QTreeWidget;
    tlAddresses->setObjectName(QStringLiteral("tlAddresses"));
    QStringList headers;
    for (const RColumn& c : kColumns)
        headers << QString::fromUtf8(c.Caption);
    tlAddresses->setHeaderLabels(headers);
    tlAddresses->setAlternatingRowColors(true);
    tlAddresses->setRootIsDecorated(true);
    tlAddresses->header()->setStretchLastSection(false);
    ov->addWidget(tlAddresses);
    PageControl->addTab(tsOverview, QString::fromUtf8("Přehled"));

    // ---- "Detail"
    tsDetail = new QWidget;
    tsDetail->setObjectName(QStringLiteral("tsDetail"));
    auto* det = new QHBoxLayout(tsDetail);
    // Null without a data module; AddEdit and Navigator accept that and leave their widgets
    // without effect.
    TqorDataSet* m = FDm ? FDm->tbAddressBookM : nullptr;
    TqorDataSet* d = FDm ? FDm->tbAddressBookD : nullptr;

    gbStatutory = new QGroupBox(QString::fromUtf8("Statutární adresa"));
    gbStatutory->setObjectName(QStringLiteral("gbStatutory"));
    auto* sv = new QVBoxLayout(gbStatutory);
    auto* sf = new QFormLayout;
    // The last argument is the longest text the edit accepts, in characters.
    AddEdit(sf, QString::fromUtf8("Název:"), m, "name", 255);
    AddEdit(sf, QString::fromUtf8("Název krátký:"), m, "name_short", 10);
    AddEdit(sf, QString::fromUtf8("Ulice:"), m, "street", 50);
    AddEdit(sf, QString::fromUtf8("Město:"), m, "town", 50);
    AddEdit(sf, QString::fromUtf8("PSČ:"), m, "postcode", 50);
    AddEdit(sf, QString::fromUtf8("Stát:"), m, "country", 50);
    AddEdit(sf, QString::fromUtf8("IČO:"), m, "ico", 20);
    AddEdit(sf, QString::fromUtf8("DIČ:"), m, "dic", 20);
    AddEdit(sf, QString::fromUtf8("Web:"), m, "web", 50);
    AddEdit(sf, QString::fromUtf8("Telefon:"), m, "phone", 20);
    AddEdit(sf, QString::fromUtf8("E-mail:"), m, "email", 50);
    auto* contact = new QComboBox;
    contact->setObjectName(QStringLiteral("cbStatutoryContact"));
    contact->setEnabled(false);
    sf->addRow(QString::fromUtf8("Kontaktní osoba:"), contact);
    sv->addLayout(sf);
    sv->addWidget(Navigator(m, QStringLiteral("navStatutory")));
    btnAddDepartment = new QPushButton(QString::fromUtf8("Přidat oddělení"));
    btnAddDepartment->setObjectName(QStringLiteral("btnAddDepartment"));
    sv->addWidget(btnAddDepartment);
    sv->addStretch(1);
    det->addWidget(gbStatutory, 1);

    gbDepartment = new QGroupBox(QString::fromUtf8("Adresa oddělení"));
    gbDepartment->setObjectName(QStringLiteral("gbDepartment"));
    auto* dv = new QVBoxLayout(gbDepartment);
    auto* df = new QFormLayout;
    AddEdit(df, QString::fromUtf8("Oddělení:"), d, "deparment", 255);
    AddEdit(df, QString::fromUtf8("Oddělení krátce:"), d, "department_short", 10);
    AddEdit(df, QString::fromUtf8("Ulice:"), d, "street", 50);
    AddEdit(df, QString::fromUtf8("Město:"), d, "town", 50);
    AddEdit(df, QString::fromUtf8("PSČ:"), d, "postcode", 50);
    AddEdit(df, QString::fromUtf8("Budova:"), d, "building", 50);
    AddEdit(df, QString::fromUtf8("Podlaží:"), d, "floor", 5);
    AddEdit(df, QString::fromUtf8("Telefon:"), d, "phone", 20);
    AddEdit(df, QString::fromUtf8("E-mail:"), d, "email", 50);
    cbAssignedTo = new QComboBox;
    cbAssignedTo->setObjectName(QStringLiteral("cbAssignedTo"));
    edCustomerId = new QLineEdit;
    edCustomerId->setObjectName(QStringLiteral("edCustomerId"));
    edCustomerId->setReadOnly(true);
    edCustomerId->setMaximumWidth(80);
    auto* assigned = new QHBoxLayout;
    assigned->addWidget(cbAssignedTo, 1);
    assigned->addWidget(edCustomerId);
    df->addRow(QString::fromUtf8("Přiřazeno k:"), assigned);
    auto* area = new QComboBox;
    area->setObjectName(QStringLiteral("cbArea"));
    area->setEnabled(false);
    df->addRow(QString::fromUtf8("Areál:"), area);
    auto* deptContact = new QComboBox;
    deptContact->setObjectName(QStringLiteral("cbDepartmentContact"));
    deptContact->setEnabled(false);
    df->addRow(QString::fromUtf8("Kontaktní osoba:"), deptContact);
    dv->addLayout(df);
    dv->addWidget(Navigator(d, QStringLiteral("navDepartment")));
    dv->addStretch(1);
    det->addWidget(gbDepartment, 1);
    PageControl->addTab(tsDetail, QStringLiteral("Detail"));

    if (FDm && FDm->tbCustomer->Active()) {
        // Entry 0 stands for "not assigned" and carries an empty QVariant. LoadEdits relies on it
        // being first, as it falls back to index 0.
        cbAssignedTo->addItem(QString(), QVariant());
        for (int r = 0; r < FDm->tbCustomer->RecordCount(); ++r) {
            // r counts the visible rows, while RowValue takes the row index that VisibleRowIndex
            // returns for them.
            const int row = FDm->tbCustomer->VisibleRowIndex(r);
            const QVariant id = FDm->tbCustomer->RowValue(row, 0);
            // Columns are read by position: 0 is the id, 1 the text beside it, so 7 and "Alfa"
            // give "7 - Alfa". A changed column order in tbCustomer would change both the labels
            // and the stored ids.
            cbAssignedTo->addItem(QStringLiteral("%1 - %2").arg(id.toString(), FDm->tbCustomer->RowValue(row, 1).toString()),
                                  id);
        }
    }
    // activated fires for a choice made by the user and not for setCurrentIndex, so LoadEdits can
    // move the combo without writing to the record.
    connect(cbAssignedTo, &QComboBox::activated, this, [this](int i) {
        if (FLoading || !FDm || !Editing())
            return;
        TqorDataSet* dept = FDm->tbAddressBookD;
        // Editing() is also true when just the statutory address is being edited. The department
        // record is then put into edit here, since a field can be set only outside browse.
        if (dept->State() == dsBrowse && dept->RecNo() >= 0)
            dept->Edit();
        // Still in browse here means there is no department row to assign, and the choice is not
        // written.
        if (dept->State() != dsBrowse) {
            dept->FieldByName(QStringLiteral("customer_id")).SetValue(cbAssignedTo->itemData(i));
            edCustomerId->setText(cbAssignedTo->itemData(i).toString());
        }
    });

    // ---- bottom row
    auto* bottom = new QHBoxLayout;
    cbAllAddresses = new QCheckBox(QString::fromUtf8("Všechny adresy"));
    cbAllAddresses->setObjectName(QStringLiteral("cbAllAddresses"));
    bottom->addWidget(cbAllAddresses);
    bottom->addStretch(1);
    // Takes the member pointer by reference, so each call both creates the button and fills the
    // member. Buttons in a QDialog are auto-default and could be pressed by Enter in an edit;
    // these opt out.
    const auto button = [&](QPushButton*& b, const char* caption, const char* name) {
        b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bottom->addWidget(b);
    };
    button(btnTableTree, "Tabulka / Strom", "btnTableTree");
    btnTableTree->setVisible(false);
    button(btnAddStatutory, "Přidat statutární", "btnAddStatutory");
    button(btnEdit, "Editovat", "btnEdit");
    button(btnSave, "Uložit", "btnSave");
    button(btnSelect, "Vybrat", "btnSelect");
    button(btnBack, "Zpět", "btnBack");
    root->addLayout(bottom);

    connect(btnEdit, &QPushButton::clicked, this, &TAddressBook::aEditExecute);
    connect(btnSave, &QPushButton::clicked, this, &TAddressBook::aSaveExecute);
    connect(btnBack, &QPushButton::clicked, this, &TAddressBook::aBackExecute);
    connect(btnSelect, &QPushButton::clicked, this, &TAddressBook::aSelectExecute);
    connect(btnAddStatutory, &QPushButton::clicked, this, &TAddressBook::aAddStatutoryExecute);
    connect(btnAddDepartment, &QPushButton::clicked, this, &TAddressBook::aAddDepartmentExecute);
    connect(btnTableTree, &QPushButton::clicked, this, &TAddressBook::aTableTreeExecute);
    // clicked reports user clicks only; setChecked from code would not reload the company.
    connect(cbAllAddresses, &QCheckBox::clicked, this, &TAddressBook::cbAllAddressesClick);
    connect(tlAddresses, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { FocusedRowChanged(item); });
    if (FDm) {
        // Moving to another record, by navigator, tree or Locate, refreshes the edits through this
        // signal, so the moving code need not do it.
        for (TqorDataSet* ds : {FDm->tbAddressBookM, FDm->tbAddressBookD})
            connect(ds, &TqorDataSet::CurrentChanged, this, [this] {
                LoadEdits();
                UpdateStates();
            });
    }

    PageControl->setCurrentWidget(tsOverview);
    // Needs btnSelect and btnEdit to exist. Flags 0 hide "Vybrat" and show "Editovat"; a caller
    // that wants a pick sets ffSelect after construction.
    SetFormFlags(0);
    // ShowMessage cannot have been assigned yet during construction, so this message goes to the
    // message box.
    if (!MainDataModule || !MainDataModule->SelectCompany(true))
        Message(QString::fromUtf8("Nelze zobrazit adresář, není vybrán aktivní zákazník"));
    RefreshList();
    LoadEdits();
    UpdateStates();
}

// Covers a window deleted without having been closed; after done() the call does nothing.
TAddressBook::~TAddressBook() { RestoreBinding(); }

// accept(), reject() and the window's close button all end here. The binding is restored before
// QDialog::done emits its signals, so their receivers already see the earlier binding.
void TAddressBook::done(int r)
{
    RestoreBinding();
    QDialog::done(r);
}

void TAddressBook::RestoreBinding()
{
    if (FRestored || !FDm)
        return;
    // Set before the work and not reset, so done() followed by the destructor restores only once.
    FRestored = true;
    // Unsaved changes are dropped before the data module is bound elsewhere, so that no open edit
    // is carried across the switch.
    if (Editing()) {
        FDm->tbAddressBookM->Cancel();
        FDm->tbAddressBookD->Cancel();
    }
    switch (static_cast<TCvMode>(FPrevMode)) {
    case TCvMode::cmObject:
        if (FPrevObject)
            FDm->SetObject(FPrevObject);
        break;
    case TCvMode::cmCustomer:
        // Rebinds only if the customer really differs; closing is then free of a needless switch
        // when the window was opened on the same customer.
        if (FPrevCustomer != FDm->FCustomer)
            FDm->SetCustomer(FPrevCustomer);
        break;
    case TCvMode::cmUnbound:
        break;
    }
}

// Creates one edit, adds it to the form and ties it to a field in both directions. With a null ds
// the edit is only placed in the form.
QLineEdit* TAddressBook::AddEdit(QFormLayout* form, const QString& caption, TqorDataSet* ds, const char* field, int width)
{
    auto* e = new QLineEdit;
    // Both groups have fields such as street, so the dataset is part of the name: ed_m_street and
    // ed_d_street.
    e->setObjectName(QStringLiteral("ed_%1_%2").arg(ds == (FDm ? FDm->tbAddressBookD : nullptr) ? QStringLiteral("d")
                                                                                                  : QStringLiteral("m"),
                                                     QLatin1String(field)));
    e->setMaxLength(width);
    form->addRow(caption, e);
    if (ds) {
        // LoadEdits and UpdateStates walk this list, so an edit missing from it would get neither
        // its value nor its read-only state.
        FBindings.append({e, ds, QLatin1String(field)});
        // textEdited reports typing only, so the setText calls here and in LoadEdits do not come
        // back into this handler.
        connect(e, &QLineEdit::textEdited, this, [this, ds, e, f = QString::fromLatin1(field)](const QString& text) {
            if (FLoading || !FDm)
                return;
            // In browse the typed text is replaced by the stored value, or cleared when there is
            // no current row.
            if (ds->State() == dsBrowse) {
                e->setText(ds->RecNo() >= 0 ? ds->FieldByName(f).AsString() : QString());
                return;  // editing starts with "Editovat"
            }
            ds->FieldByName(f).SetAsString(text);
        });
    }
    return e;
}

// The prefix names the panel and starts the names of its buttons, for example navStatutoryFirst.
QWidget* TAddressBook::Navigator(TqorDataSet* ds, const QString& prefix)
{
    auto* w = new QWidget;
    w->setObjectName(prefix);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    struct RNav {
        const char* Text;
        const char* Hint;
        const char* Name;
        std::function<void()> Run;
    };
    // A copy for the button lambdas: ds is a plain pointer into the data module, so they test dm
    // before touching it.
    QPointer<TdmCV> dm = FDm;
    // Wraps an action so that a click does nothing once the data module is gone or while the
    // dataset is closed.
    const auto guarded = [dm, ds](const std::function<void(TqorDataSet*)>& f) {
        return [dm, ds, f] {
            if (dm && ds && ds->Active())
                f(ds);
        };
    };
    const RNav items[] = {
        {"|<", "První", "First", guarded([](TqorDataSet* d) { d->First(); })},
        {"<", "Předchozí", "Prior", guarded([](TqorDataSet* d) { d->Prior(); })},
        {">", "Další", "Next", guarded([](TqorDataSet* d) { d->Next(); })},
        {">|", "Poslední", "Last", guarded([](TqorDataSet* d) { d->Last(); })},
        {"✎", "Editovat", "Edit", guarded([this](TqorDataSet* d) {
             // Starts editing in this one dataset, whereas aEditExecute does so in both.
             if (!(FFormFlags & ffReadOnly) && d->RecNo() >= 0 && d->State() == dsBrowse)
                 d->Edit();
             UpdateStates();
         })},
        {"✔", "Uložit", "Post", guarded([this](TqorDataSet* d) {
             // In browse there is nothing to post, and the button just reloads the overview.
             if (d->State() != dsBrowse) {
                 try {
                     d->Post();
                 } catch (const EqorError& e) {
                     Message(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + e.Message());
                 }
             }
             RefreshList();
             UpdateStates();
         })},
        {"✖", "Zrušit", "Cancel", guarded([this](TqorDataSet* d) {
             d->Cancel();
             LoadEdits();
             UpdateStates();
         })},
    };
    for (const RNav& n : items) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(n.Text));
        b->setToolTip(QString::fromUtf8(n.Hint));
        b->setObjectName(prefix + QLatin1String(n.Name));
        // connect copies Run, so the handlers outlive the local items array.
        connect(b, &QToolButton::clicked, this, n.Run);
        h->addWidget(b);
    }
    h->addStretch(1);
    return w;
}

void TAddressBook::Message(const QString& text)
{
    if (ShowMessage)
        ShowMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

// True while either dataset is in edit or insert. It is false without a data module, so code
// behind a true result may use FDm directly.
bool TAddressBook::Editing() const
{
    return FDm && (FDm->tbAddressBookM->State() == dsEdit || FDm->tbAddressBookM->State() == dsInsert
                   || FDm->tbAddressBookD->State() == dsEdit || FDm->tbAddressBookD->State() == dsInsert);
}

// The bits are independent: 3 (ffReadOnly | ffSelect) shows "Vybrat" and hides "Editovat". The
// flags are also stored, because aEditExecute and the navigator check ffReadOnly themselves.
void TAddressBook::SetFormFlags(TFormFlags flags)
{
    FFormFlags = flags;
    btnSelect->setVisible(flags & ffSelect);
    btnEdit->setVisible(!(flags & ffReadOnly));
}

void TAddressBook::LoadEdits()
{
    FLoading = true;
    for (const RBinding& b : std::as_const(FBindings)) {
        // A record being inserted counts as present even when RecNo is negative, so its preset
        // values are shown. Otherwise a missing row empties the edit.
        const bool has = FDm && b.DataSet->Active() && (b.DataSet->RecNo() >= 0 || b.DataSet->State() == dsInsert);
        b.Edit->setText(has ? b.DataSet->FieldByName(b.Field).AsString() : QString());
    }
    if (FDm) {
        TqorDataSet* d = FDm->tbAddressBookD;
        const QVariant id = d->Active() && (d->RecNo() >= 0 || d->State() == dsInsert)
                                ? d->FieldByName(QStringLiteral("customer_id")).Value()
                                : QVariant();
        const int i = id.isNull() ? 0 : cbAssignedTo->findData(id);
        // findData gives -1 for a customer who is not in the list, and max turns that into the
        // empty entry 0. The id itself still appears in edCustomerId.
        cbAssignedTo->setCurrentIndex(std::max(0, i));
        edCustomerId->setText(id.isNull() ? QString() : id.toString());
    }
    FLoading = false;
}

void TAddressBook::UpdateStates()
{
    const bool editing = Editing();
    // Each edit follows its own dataset, so with only the department in edit the statutory group
    // stays read-only.
    for (const RBinding& b : std::as_const(FBindings))
        b.Edit->setReadOnly(b.DataSet->State() == dsBrowse);
    // Enabled when either dataset is in edit, as its handler can bring the department record into
    // edit on its own.
    cbAssignedTo->setEnabled(editing);
    // Locked during editing, because choosing another row in the tree would move the datasets away
    // from the open record.
    tsOverview->setEnabled(!editing);
    PageControl->setTabEnabled(PageControl->indexOf(tsOverview), !editing);
    btnSave->setEnabled(editing);
}

void TAddressBook::RefreshList()
{
    if (!FDm)
        return;
    TqorDataSet* m = FDm->tbAddressBookM;
    // The loop over m below runs to its end and loses the current row, so both keys are noted
    // first and looked up again afterwards.
    const QVariant keepM = m->RecNo() >= 0 ? m->FieldByName(QStringLiteral("address_id")).Value() : QVariant();
    const QVariant keepD = FDm->tbAddressBookD->RecNo() >= 0
                               ? FDm->tbAddressBookD->FieldByName(QStringLiteral("address_id")).Value()
                               : QVariant();
    // Keeps FocusedRowChanged from reacting while the tree is emptied.
    FLoading = true;
    tlAddresses->clear();
    // Departments of every statutory address in one read.
    QMultiHash<int, QStringList> departments;
    QHash<int, int> departmentIds;
    if (FTreeMode) {
        // A separate dataset on the same connection, so that reading all departments leaves
        // tbAddressBookD's own query and position alone.
        auto all = std::make_unique<TqorDataSet>();
        all->SetConnectionName(FDm->ConnectionName());
        // Descending on purpose: QMultiHash::values returns the latest insertion first.
        // Departments read as C, B, A come out under their address as A, B, C, and equal names
        // come out by rising address_id.
        all->SetSql(QStringLiteral("SELECT * FROM AddressBook WHERE address_id_master <> 0 ORDER BY deparment DESC, "
                                   "address_id DESC"));
        all->Open();
        for (all->First(); !all->Eof(); all->Next()) {
            QStringList texts;
            for (const RColumn& c : kColumns)
                texts << all->FieldByName(QLatin1String(c.Field)).AsString();
            // The id travels as one extra text after the 14 columns, at index 14. It is cut off
            // again by mid(0, 14) and read by last() when the child is built.
            texts << all->FieldByName(QStringLiteral("address_id")).AsString();
            departments.insert(all->FieldByName(QStringLiteral("address_id_master")).AsInteger(), texts);
        }
    }
    for (m->First(); !m->Eof(); m->Next()) {
        QStringList texts;
        for (const RColumn& c : kColumns)
            texts << m->FieldByName(QLatin1String(c.Field)).AsString();
        auto* item = new QTreeWidgetItem(tlAddresses, texts);
        const int id = m->FieldByName(QStringLiteral("address_id")).AsInteger();
        item->setData(0, kIdRole, id);
        // Empty in table mode, where the hash is not filled and m itself returns the departments
        // as ordinary rows.
        const QList<QStringList> depts = departments.values(id);
        for (const QStringList& dt : depts) {
            auto* child = new QTreeWidgetItem(item, dt.mid(0, dt.size() - 1));
            child->setData(0, kIdRole, dt.last().toInt());
        }
    }
    tlAddresses->expandAll();
    for (int i = 0; i < tlAddresses->columnCount(); ++i)
        tlAddresses->resizeColumnToContents(i);
    FLoading = false;
    // Back to the rows that were current.
    if (!keepM.isNull())
        m->Locate(QStringLiteral("address_id"), keepM);
    else
        m->First();
    if (!keepD.isNull())
        FDm->tbAddressBookD->Locate(QStringLiteral("address_id"), keepD);
    // A current department takes precedence, so its row is focused and not the statutory address
    // above it.
    const QVariant focus = !keepD.isNull() ? keepD : keepM;
    // The iterator visits children as well as top-level items, so one search finds either kind of
    // row.
    for (QTreeWidgetItemIterator it(tlAddresses); *it; ++it)
        if (!focus.isNull() && (*it)->data(0, kIdRole) == focus) {
            // Without the flag, setCurrentItem would call FocusedRowChanged and locate again the
            // records just restored.
            FLoading = true;
            tlAddresses->setCurrentItem(*it);
            FLoading = false;
            break;
        }
}

// Moves the datasets to the row chosen in the tree. A department row locates its parent in
// tbAddressBookM first and then itself; a top-level row moves only tbAddressBookM. Ignored during
// editing, so that the open record stays current.
void TAddressBook::FocusedRowChanged(QTreeWidgetItem* item)
{
    if (FLoading || !FDm || !item || Editing())
        return;
    QTreeWidgetItem* top = item->parent() ? item->parent() : item;
    FDm->tbAddressBookM->Locate(QStringLiteral("address_id"), top->data(0, kIdRole));
    if (item->parent())
        FDm->tbAddressBookD->Locate(QStringLiteral("address_id"), item->data(0, kIdRole));
}

void TAddressBook::aEditExecute()
{
    if (!FDm || (FFormFlags & ffReadOnly))
        return;
    PageControl->setCurrentWidget(tsDetail);
    // Both current records go into edit together, so one "Uložit" covers both groups. A dataset
    // without a row stays in browse and its edits read-only.
    for (TqorDataSet* ds : {FDm->tbAddressBookM, FDm->tbAddressBookD})
        if (ds->Active() && ds->RecNo() >= 0 && ds->State() == dsBrowse)
            ds->Edit();
    LoadEdits();
    UpdateStates();
}

void TAddressBook::aSaveExecute()
{
    if (!FDm)
        return;
    try {
        // The statutory address is posted before the department. If the second Post throws, the
        // first record has already been posted.
        for (TqorDataSet* ds : {FDm->tbAddressBookM, FDm->tbAddressBookD})
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                ds->Post();
    } catch (const EqorError& e) {
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n") + e.Message());
        // The states are read again because one dataset may have been posted and the other not.
        // The return skips the reload, which would overwrite the typed text with field values.
        UpdateStates();
        return;
    }
    RefreshList();
    LoadEdits();
    UpdateStates();
}

// Works in two steps: during editing it cancels both records and stays open, and only the next
// press closes the window.
void TAddressBook::aBackExecute()
{
    if (Editing()) {
        FDm->tbAddressBookM->Cancel();
        FDm->tbAddressBookD->Cancel();
        LoadEdits();
        UpdateStates();
        return;
    }
    reject();
}

void TAddressBook::aSelectExecute()
{
    QTreeWidgetItem* item = tlAddresses->currentItem();
    // Read before accept(), which closes the window. With no row chosen the window is still
    // accepted, so callers must check for -1.
    FSelectedAddressId = item ? item->data(0, kIdRole).toInt() : -1;
    if (item)
        FocusedRowChanged(item);
    accept();
}

void TAddressBook::aAddStatutoryExecute()
{
    if (!FDm || Editing())
        return;
    PageControl->setCurrentWidget(tsDetail);
    // Only the statutory dataset goes into insert, so UpdateStates opens that group's edits alone.
    FDm->tbAddressBookM->Append();
    LoadEdits();
    UpdateStates();
}

void TAddressBook::aAddDepartmentExecute()
{
    if (!FDm || Editing())
        return;
    TqorDataSet* m = FDm->tbAddressBookM;
    // A department needs a stored address to belong to, so both a missing row and an address_id of
    // 0 or less are refused.
    if (m->RecNo() < 0 || m->FieldByName(QStringLiteral("address_id")).AsInteger() <= 0) {
        Message(QString::fromUtf8("Vyberte nejprve statutární adresu "));
        return;
    }
    PageControl->setCurrentWidget(tsDetail);
    TqorDataSet* d = FDm->tbAddressBookD;
    d->Append();
    // Starts the department as a copy of the statutory address. Fields such as name, ico and web
    // have no edit in the department group, so this copy is where the window fills them.
    for (const char* f : {"name", "name_short", "street", "town", "postcode", "country", "ico", "dic", "web", "phone",
                          "email"})
        d->FieldByName(QLatin1String(f)).SetValue(m->FieldByName(QLatin1String(f)).Value());
    LoadEdits();
    UpdateStates();
}

void TAddressBook::aTableTreeExecute()
{
    if (!FDm)
        return;
    // Flipped first, as both the SQL below and RefreshList depend on the new value.
    FTreeMode = !FTreeMode;
    // In tree mode only rows with address_id_master = 0 are read and RefreshList hangs the
    // departments below them. In table mode the filter is gone and all addresses become top-level
    // rows.
    FDm->tbAddressBookM->SetSql(FTreeMode ? QStringLiteral("SELECT * FROM AddressBook WHERE address_id_master = 0 "
                                                           "ORDER BY name, address_id")
                                          : QStringLiteral("SELECT * FROM AddressBook ORDER BY name, address_id"));
    FDm->tbAddressBookM->Open();
    RefreshList();
}

void TAddressBook::cbAllAddressesClick()
{
    if (MainDataModule)
        MainDataModule->SelectCompany(!cbAllAddresses->isChecked());
}
