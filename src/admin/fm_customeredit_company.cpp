// The customer editor's company list "Adresář": cards of the main data
// module's company list beside the list of names, and the copy of the
// customer's fields into it.
#include "admin/fm_customeredit.h"

#include "admin/fm_customeredit_parts.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace CustomerEditLists;
using namespace CustomerEditParts;

namespace {

// Item data role on column 0 of the card tree. It holds the data set column a row shows, or a key
// starting with "#" for a bold caption row; CompanyCardEdited reads it back to know what was
// edited.
constexpr int kColumnRole = Qt::UserRole + 1;

struct RCardRow {
    const char* Caption;
    const char* Column;
};
// The order here is the order on the card. Column must name a column of the company data set,
// because an edited cell is written back under that name.
const RCardRow kBasicRows[] = {{"Název", "name"},       {"Zkráceně", "name_short"},    {"Ulice", "street"},
                               {"Město", "town"},       {"PSČ", "postcode"},           {"Země", "country"},
                               {"IČO", "ico"},          {"DIČ", "dic"},                {"Web", "web"},
                               {"Telefon", "phone"},    {"E-mail", "email"},           {"Kontaktní osoba", "contact_user_id"}};
const RCardRow kDepartmentRows[] = {{"Název", "department"},
                                    {"Zkráceně", "department_short"},
                                    {"Budova", "department_building"},
                                    {"Podlaží", "department_floor"},
                                    {"Areál", "department_location"},
                                    {"Kontaktní osoba", "department_contact_user_id"}};

// The suffix test covers both contact_user_id and department_contact_user_id. These columns hold a
// user's number, while the card shows the name, so they are displayed but never written from a
// cell.
bool IsContact(const QString& column) { return column.endsWith(QLatin1String("contact_user_id")); }

} // namespace

QWidget* TfrmCustomerEdit::BuildCompanyTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCompany"));
    lvCompanies = new QListWidget(page);
    lvCompanies->setObjectName(QStringLiteral("lvCompanies"));
    cvCompany = new QTreeWidget(page);
    cvCompany->setObjectName(QStringLiteral("cvCompany"));
    cvCompany->setColumnCount(2);
    cvCompany->setHeaderHidden(true);
    cvCompany->setRootIsDecorated(false);
    cvCompany->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cvCompany->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: #cfe3ff; color: black; }"));
    auto* insert = new QPushButton(QString::fromUtf8("Nová karta"), page);
    insert->setObjectName(QStringLiteral("btnCompanyInsert"));
    connect(insert, &QPushButton::clicked, this, [this] { CompanyInsert(); });
    // List rows and record numbers run in parallel from 0, so the row is used directly as the
    // record to go to. FLoading keeps selections made by the code from moving the data set.
    connect(lvCompanies, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FLoading || !FDm || !FDm->mdCompany || !FDm->mdCompany->Active() || row < 0)
            return;
        TqorDataSet* ds = FDm->mdCompany;
        if (row == ds->RecNo())
            return;
        // A pending edit belongs to the record being left, so it has to be posted before SetRecNo
        // moves on.
        if (!PostCompany()) {
            // A card that is refused stays shown until it is completed.
            const QSignalBlocker b(lvCompanies);
            // Puts the highlight back on the data set's record; the blocker keeps this from
            // running the handler again.
            lvCompanies->setCurrentRow(ds->RecNo());
            return;
        }
        ds->SetRecNo(row);
        ShowCompanyCard();
    });
    // itemChanged also fires for changes made by code, which is why each method that builds or
    // recaptions the card raises FLoading first.
    connect(cvCompany, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { CompanyCardEdited(item, column); });
    auto* right = new QVBoxLayout;
    right->addWidget(cvCompany, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(insert);
    right->addLayout(buttons);
    auto* h = new QHBoxLayout(page);
    h->addWidget(lvCompanies, 1);
    h->addLayout(right, 2);
    return page;
}

// Rebuilds the names by walking the data set itself, then returns to the record it stood on and
// redraws the card. With no active data set, both the list and the card end up empty.
void TfrmCustomerEdit::FillCompanyList()
{
    // The former value is kept and put back rather than set to false, so a caller that is itself
    // loading stays protected.
    const bool loading = FLoading;
    FLoading = true;
    lvCompanies->clear();
    TqorDataSet* ds = FDm ? FDm->mdCompany : nullptr;
    if (ds && ds->Active()) {
        const int remembered = ds->RecNo();
        for (int i = 0; i < ds->RecordCount(); ++i) {
            ds->SetRecNo(i);
            lvCompanies->addItem(ds->FieldByName(QStringLiteral("name")).AsString());
        }
        // A record number of -1 (no current record) becomes 0, so the first name is selected; 3
        // stays 3.
        ds->SetRecNo(remembered < 0 ? 0 : remembered);
        lvCompanies->setCurrentRow(ds->RecNo());
    }
    FLoading = loading;
    // The selection above was made under FLoading, so its handler did nothing and the card has to
    // be drawn here.
    ShowCompanyCard();
}

// Redraws the card from the current record, including values not posted yet. The tree is cleared
// first, so leaving early shows an empty card.
void TfrmCustomerEdit::ShowCompanyCard()
{
    const bool loading = FLoading;
    FLoading = true;
    cvCompany->clear();
    TqorDataSet* ds = FDm ? FDm->mdCompany : nullptr;
    // A record being inserted is let through even when the data set has no rows yet, so that the
    // first company can be filled in.
    if (!ds || !ds->Active() || (ds->State() != dsInsert && (ds->RecNo() < 0 || ds->RecordCount() == 0))) {
        FLoading = loading;
        return;
    }
    // A column the data set does not have gives an empty cell instead of an error.
    auto value = [ds](const char* column) {
        const TqorDataField f = ds->FindField(QLatin1String(column));
        return f.IsValid() ? f.AsString() : QString();
    };
    // Turns a user number into the name listed in cbContactUser, which must be filled beforehand.
    // With "17" stored and 17 found at index 3, the text of item 3 is shown. An empty value, 0, an
    // unknown number or a match at index 0 gives a blank.
    auto contact = [this, &value](const char* column) {
        const int id = value(column).toInt();
        const int i = id ? cbContactUser->findData(id) : -1;
        return i > 0 ? cbContactUser->itemText(i) : QString();
    };
    auto category = [this](const QString& text) {
        auto* item = new QTreeWidgetItem(cvCompany, {text});
        item->setFirstColumnSpanned(true);
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
        // Enabled only: a caption row can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    auto rows = [&](auto begin, auto end) {
        for (auto r = begin; r != end; ++r) {
            const QString column = QLatin1String(r->Column);
            auto* item = new QTreeWidgetItem(cvCompany, {QString::fromUtf8(r->Caption),
                                                         IsContact(column) ? contact(r->Column) : value(r->Column)});
            item->setData(0, kColumnRole, column);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (!IsContact(column))
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
        }
    };
    category(CompanyBasicCaption(value("name")))->setData(0, kColumnRole, QStringLiteral("#basic"));
    rows(std::begin(kBasicRows), std::end(kBasicRows));
    category(CompanyDepartmentCaption(value("department"), value("department_building"), value("department_floor"),
                                      value("department_location")))
        ->setData(0, kColumnRole, QStringLiteral("#department"));
    rows(std::begin(kDepartmentRows), std::end(kDepartmentRows));
    FLoading = loading;
}

// Carries one edited cell into the current record. The value stays pending in the data set until
// PostCompany runs, which happens on a change of company, a new card or a copy.
void TfrmCustomerEdit::CompanyCardEdited(QTreeWidgetItem* item, int column)
{
    // Column 0 holds the captions, so only changes in column 1 are data.
    if (FLoading || column != 1 || !FEditMode || !FDm || !FDm->mdCompany || !FDm->mdCompany->Active())
        return;
    const QString field = item->data(0, kColumnRole).toString();
    if (field.isEmpty() || field.startsWith(u'#') || IsContact(field))
        return;
    TqorDataSet* ds = FDm->mdCompany;
    // A newly appended record is already in dsInsert and takes values directly; only a browsed one
    // has to be opened for editing.
    if (ds->State() == dsBrowse)
        ds->Edit();
    ds->FieldByName(field).SetAsString(item->text(1));
    // The captions that show the edited values.
    const bool loading = FLoading;
    // The setText calls below would raise itemChanged and lead back into this method.
    FLoading = true;
    if (field == QLatin1String("name") && lvCompanies->currentItem())
        lvCompanies->currentItem()->setText(item->text(1));
    auto value = [ds](const char* c) { return ds->FieldByName(QLatin1String(c)).AsString(); };
    // The captions are changed in place. Calling ShowCompanyCard would clear the tree and delete
    // the item whose change is still being handled.
    for (int i = 0; i < cvCompany->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = cvCompany->topLevelItem(i);
        const QString key = it->data(0, kColumnRole).toString();
        if (key == QLatin1String("#basic"))
            it->setText(0, CompanyBasicCaption(value("name")));
        else if (key == QLatin1String("#department"))
            it->setText(0, CompanyDepartmentCaption(value("department"), value("department_building"),
                                                    value("department_floor"), value("department_location")));
    }
    FLoading = loading;
}

// Starts an empty card at the end of the list. PostCompany comes last in the test, so the card in
// progress is posted only when an insert is possible, and a refusal leaves it open.
void TfrmCustomerEdit::CompanyInsert()
{
    if (!FEditMode || !FDm || !FDm->mdCompany || !FDm->mdCompany->Active() || !PostCompany())
        return;
    FDm->mdCompany->Append();
    const bool loading = FLoading;
    FLoading = true;
    // The blank list row stands for the record being inserted; CompanyCardEdited fills in its text
    // as the name is typed.
    lvCompanies->addItem(QString());
    // Done under FLoading, as the row handler could otherwise try to post the still empty record.
    lvCompanies->setCurrentRow(lvCompanies->count() - 1);
    FLoading = loading;
    ShowCompanyCard();
}

// True means that nothing is pending any more, so the caller may move to another record; this
// includes having had nothing to post. On false the edit is not cancelled here, and callers must
// stay where they are.
bool TfrmCustomerEdit::PostCompany()
{
    TqorDataSet* ds = FDm ? FDm->mdCompany : nullptr;
    if (!ds || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert))
        return true;
    try {
        ds->Post();  // the data module checks the row (its own message)
    } catch (const EqorError&) {
        return false;
    }
    return true;
}

// Copies the customer's fields, as they stand in the window's controls, into the company list. An
// entry of the same name is overwritten or a new one appended, as the user chooses. Any open card
// is posted first, because the search moves through the records.
void TfrmCustomerEdit::aCopyToCompanyExecute()
{
    TqorDataSet* ds = FDm ? FDm->mdCompany : nullptr;
    if (!FEditMode || !ds || !ds->Active() || !PostCompany())
        return;
    // The edits are found by object name, so the names used here must match those given where the
    // tabs are built.
    auto text = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name))->text(); };
    const QString name = text("edName");
    // 1. - 3.
    bool append = true;
    int found = -1;
    for (int i = 0; i < ds->RecordCount(); ++i) {
        ds->SetRecNo(i);
        // The comparison is exact, including case, and the first match wins.
        if (ds->FieldByName(QStringLiteral("name")).AsString() == name) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        const int answer = Message(
            QString::fromUtf8("V adresáři již existuje položka s názvem \"%1\". Chcete ji přepsat novými údaji? V "
                              "případě nesouhlasu bude položka umístěna na konec adresáře.")
                .arg(name),
            mdtConfirmation, TMessageButtons{mbtYes, mbtNo, mbtCancel}.Bits(), mbtYes);
        // Cancel, or any other answer, ends the copy before a field is changed.
        if (answer != mrYes && answer != mrNo)
            return;
        // With a match at record 4, Yes leaves append false and record 4 is edited; No appends a
        // new record with the same name.
        append = answer == mrNo;
    }
    // 4.
    bool ok = true;
    try {
        // Only a new record needs its name set; the one being overwritten was found by that very
        // name.
        if (append) {
            ds->Append();
            ds->FieldByName(QStringLiteral("name")).SetAsString(name);
        } else {
            ds->SetRecNo(found);
            ds->Edit();
        }
        const QList<std::pair<const char*, const char*>> fields{
            {"name_short", "edNameShort"},
            {"street", "edStreet"},
            {"town", "edTown"},
            {"postcode", "edPostcode"},
            {"country", "edCountry"},
            {"ico", "edIco"},
            {"dic", "edDic"},
            {"web", "edWeb"},
            {"phone", "edPhone"},
            {"email", "edEmail"},
            {"department", "edDepartment"},
            {"department_short", "edDepartmentShort"},
            {"department_building", "edDepartmentBuilding"},
            {"department_floor", "edDepartmentFloor"},
            {"department_location", "edDepartmentLocation"}};
        for (const auto& [column, edit] : fields)
            ds->FieldByName(QLatin1String(column)).SetAsString(text(edit));
        // A choice without data is stored as 0, which ShowCompanyCard shows as a blank contact.
        auto contact = [](QComboBox* c) { return c->currentData().isValid() ? c->currentData().toInt() : 0; };
        ds->FieldByName(QStringLiteral("contact_user_id")).SetAsInteger(contact(cbContactUser));
        ds->FieldByName(QStringLiteral("department_contact_user_id")).SetAsInteger(contact(cbDepartmentContactUser));
        ds->Post();
    } catch (const EqorError& e) {
        // Drops the partly filled record, so that the refill below does not move through the data
        // set with a change still open.
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
        if (!e.Message().isEmpty())
            AppLog(QStringLiteral("CopyToCompany: ") + e.Message(), ltError);
        ok = false;
    }
    // 5.
    if (ok) {
        FillCompanyList();
        Message(QString::fromUtf8("Data byla zkopírována do adresáře."), mdtInformation, TMessageButtons{mbtOK}.Bits(),
                mbtOK);
    } else {
        // The search has moved the current record even though nothing was copied, so the list and
        // card are rebuilt to agree with it again.
        FillCompanyList();
        Message(QString::fromUtf8("Při kopírování nastala chyba. Data nebyla zkopírována!"), mdtWarning,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
    }
}
