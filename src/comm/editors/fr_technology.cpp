/*
 * Shows a customer's hardware in three linked grids, loggers above modules above elements, and
 * opens the editors for them. LoadCustomer builds a chain of sources, dlr to mdl to ele, each
 * later one made from the one before, so they are made in that order and freed in reverse. The
 * editing methods act on the focused record of a source, not on the clicked cell. A new logger is
 * built outside the customer, shown in its editor, and handed over only once that is accepted.
 */
#include "comm/editors/fr_technology.h"

#include "comm/editors/fm_datalogger.h"
#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_modul.h"
#include "comm/editors/u_hw_common.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_template.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The sources get the address of these tables, so the tables must outlive each frame; at namespace
// scope they do.
const TcxTableView kLoggerView{{{QStringLiteral("tvDLR_customer_id"), 0, QStringLiteral("Zak ID")},
                                {QStringLiteral("tvDLR_hardware_area_id"), 1, QStringLiteral("HW lokalita")},
                                {QStringLiteral("tvDLR_datalogger_id"), 2, QStringLiteral("DLR ID")},
                                {QStringLiteral("tvDLR_address"), 3, QStringLiteral("Adresa")},
                                {QStringLiteral("tvDLR_version"), 4, QStringLiteral("Verze")},
                                {QStringLiteral("tvDLR_serial_number"), 5, QStringLiteral("SN")},
                                {QStringLiteral("tvDLR_connection_type"), 6, QStringLiteral("Připojení")},
                                {QStringLiteral("tvDLR_ip_address"), 7, QStringLiteral("IP adresa")},
                                {QStringLiteral("tvDLR_port"), 8, QStringLiteral("Port")},
                                {QStringLiteral("tvDLR_active"), 9, QStringLiteral("Aktivní")},
                                {QStringLiteral("tvDLR_state"), 10, QStringLiteral("Status")},
                                {QStringLiteral("tvDLR_timestamp_changed"), 11, QStringLiteral("Poslední. změna")}}};
const TcxTableView kModuleView{{{QStringLiteral("tvMDL_modul_id"), 0, QStringLiteral("MDL ID")},
                                {QStringLiteral("tvMDL_hardware_area_id"), 1, QStringLiteral("HW lokalita")},
                                {QStringLiteral("tvMDL_serial_number"), 2, QStringLiteral("SN")},
                                {QStringLiteral("tvMDL_address"), 3, QStringLiteral("Adresa")},
                                {QStringLiteral("tvMDL_type"), 4, QStringLiteral("Typ")},
                                {QStringLiteral("tvMDL_modul_type"), 5, QStringLiteral("Modul typ")},
                                {QStringLiteral("tvMDL_active"), 6, QStringLiteral("Aktivní")},
                                {QStringLiteral("tvMDL_state"), 7, QStringLiteral("Stav")},
                                {QStringLiteral("tvMDL_timestamp_changed"), 8, QStringLiteral("Poslední změna")}}};
// LoadCustomer hides the EEPROM address by its position, 7; a column put in before it would change
// that number.
const TcxTableView kElementView{{{QStringLiteral("tvELE_element_id"), 0, QStringLiteral("ID")},
                                 {QStringLiteral("tvELE_modul_id"), 1, QStringLiteral("MDL ID")},
                                 {QStringLiteral("tvELE_name"), 2, QStringLiteral("Název")},
                                 {QStringLiteral("tvELE_type"), 3, QStringLiteral("Typ")},
                                 {QStringLiteral("tvELE_index_id"), 4, QStringLiteral("Index ID")},
                                 {QStringLiteral("tvELE_element_address"), 5, QStringLiteral("E. adresa")},
                                 {QStringLiteral("tvELE_ram_address"), 6, QStringLiteral("R. adresa")},
                                 {QStringLiteral("tvELE_eee_address"), 7, QStringLiteral("EE. adresa")},
                                 {QStringLiteral("tvELE_active"), 8, QStringLiteral("Aktivní")},
                                 {QStringLiteral("tvELE_timestamp_changed"), 9, QStringLiteral("Posl. změna")}}};

// The grids offer the hardware menu on a right click.
QTableView* Grid(QWidget* parent, const char* name)
{
    QTableView* g = HwGrid(parent, name, 22);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

QPushButton* EditButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption + QStringLiteral(" …"), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

TfrTechnology::TfrTechnology(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frTechnology"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    main->addWidget(split);

    // A widget made with the splitter as its parent becomes its next pane, so the order of
    // creation is the order on the screen.
    auto* top = new QWidget(split);
    auto* tl = new QGridLayout(top);
    tl->setContentsMargins(2, 2, 2, 2);
    tl->addWidget(new QLabel(QStringLiteral("Dataloggery"), top), 0, 0);
    cxGridDLR = Grid(top, "cxGridDLR");
    tl->addWidget(cxGridDLR, 1, 0, 1, 6);
    // The grid's new-item row: a logger of a type known by its serial number.
    tl->addWidget(new QLabel(QStringLiteral("Nový datalogger  SN:"), top), 2, 0);
    edNewSN = new QLineEdit(top);
    edNewSN->setObjectName(QStringLiteral("edNewSN"));
    tl->addWidget(edNewSN, 2, 1);
    tl->addWidget(new QLabel(QStringLiteral("Adresa:"), top), 2, 2);
    edNewAddress = new QLineEdit(top);
    edNewAddress->setObjectName(QStringLiteral("edNewAddress"));
    tl->addWidget(edNewAddress, 2, 3);
    btnDlrEdit = EditButton(top, "btnDlrEdit", QStringLiteral("Zak ID"));
    tl->addWidget(btnDlrEdit, 2, 5);
    // Column 4 holds nothing in the bottom row; it takes the spare width and pushes the button to
    // the right edge.
    tl->setColumnStretch(4, 1);

    // The detail panes: a caption and the edit button above the grid.
    auto pane = [split](const QString& caption, const char* buttonName, const QString& buttonCaption,
                        const char* gridName, QPushButton*& button, QTableView*& grid) {
        auto* w = new QWidget(split);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(2, 2, 2, 2);
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(caption, w));
        h->addStretch();
        // button and grid are references to the frame's own members, so each call of the lambda
        // fills in one pair.
        button = EditButton(w, buttonName, buttonCaption);
        h->addWidget(button);
        l->addLayout(h);
        grid = Grid(w, gridName);
        l->addWidget(grid);
    };
    pane(QStringLiteral("Moduly"), "btnMdlEdit", QStringLiteral("MDL ID"), "cxGridMDL", btnMdlEdit, cxGridMDL);
    pane(QStringLiteral("Prvky"), "btnEleEdit", QStringLiteral("ID"), "cxGridELE", btnEleEdit, cxGridELE);

    pmHardware = new QMenu(this);
    pmHardware->setObjectName(QStringLiteral("pmHardware"));
    aAddDataloggerAction = pmHardware->addAction(QStringLiteral("Přidat datalogger"), this, &TfrTechnology::aAddDatalogger);
    aAddDataloggerAction->setObjectName(QStringLiteral("aAddDatalogger"));
    aRemoveDataloggerAction =
        pmHardware->addAction(QStringLiteral("Odstranit datalogger"), this, &TfrTechnology::aRemoveDatalogger);
    aRemoveDataloggerAction->setObjectName(QStringLiteral("aRemoveDatalogger"));
    aAddModuleAction = pmHardware->addAction(QStringLiteral("Přidat modul"), this, &TfrTechnology::aAddModule);
    aAddModuleAction->setObjectName(QStringLiteral("aAddModule"));
    aRemoveModuleAction = pmHardware->addAction(QStringLiteral("Odstranit modul"));
    aRemoveModuleAction->setObjectName(QStringLiteral("aRemoveModule"));
    // Only these two grids open the menu. The point comes in viewport coordinates, so it is mapped
    // from there; mapping from the grid itself would miss by the size of its headers.
    for (QTableView* g : {cxGridDLR, cxGridMDL})
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& p) { pmHardware->popup(g->viewport()->mapToGlobal(p)); });

    connect(btnDlrEdit, &QPushButton::clicked, this, &TfrTechnology::EditDatalogger);
    connect(btnMdlEdit, &QPushButton::clicked, this, &TfrTechnology::EditModule);
    connect(btnEleEdit, &QPushButton::clicked, this, &TfrTechnology::EditElement);
    // The index the signal carries is dropped; the slots look up the focused record themselves, so
    // a button and a double click do the same.
    connect(cxGridDLR, &QTableView::doubleClicked, this, &TfrTechnology::EditDatalogger);
    connect(cxGridMDL, &QTableView::doubleClicked, this, &TfrTechnology::EditModule);
    connect(cxGridELE, &QTableView::doubleClicked, this, &TfrTechnology::EditElement);
}

// The grids are child widgets and live until the base destructor, longer than the sources, so they
// have to be detached here first.
TfrTechnology::~TfrTechnology() { Close(); }

// The views let go before their models are freed, and the sources go from the end of the chain,
// since ele was built on mdl and mdl on dlr. FCustomer stays set, so after a Close it alone cannot
// tell LoadCustomer that the sources are gone; hence the test of dlr there.
void TfrTechnology::Close()
{
    cxGridELE->setModel(nullptr);
    cxGridMDL->setModel(nullptr);
    cxGridDLR->setModel(nullptr);
    ele.reset();
    mdl.reset();
    dlr.reset();
}

void TfrTechnology::LoadCustomer(TqorCustomer* aCustomer)
{
    // The same customer again keeps the sources and only refreshes, so the grids are not rebuilt.
    // A null customer leaves the grids without models.
    if (aCustomer != FCustomer || !dlr) {
        Close();
        FCustomer = aCustomer;
        if (!FCustomer)
            return;
        dlr = std::make_unique<TcxDataSource_Datalogger>(&kLoggerView, TcxList<TqorDatalogger>::Of(&FCustomer->Dataloggers));
        mdl = std::make_unique<TcxDataSource_Module>(&kModuleView, dlr.get());
        ele = std::make_unique<TcxDataSource_Element>(&kElementView, mdl.get(), false);
        cxGridDLR->setModel(dlr.get());
        cxGridMDL->setModel(mdl.get());
        cxGridELE->setModel(ele.get());
        // Comes after setModel, which gives the grid a new selection model; a link made to the old
        // one would be lost.
        dlr->BindFocus(cxGridDLR);
        mdl->BindFocus(cxGridMDL);
        ele->BindFocus(cxGridELE);
        // The schema keeps no EEPROM address of an element.
        cxGridELE->setColumnHidden(7, true);
        cxGridDLR->resizeColumnsToContents();
    }
    Refresh();
}

void TfrTechnology::Refresh()
{
    // Only the head of the chain is told; before the first LoadCustomer there is none and nothing
    // happens.
    if (dlr)
        dlr->DataChanged();
}

// Null when nothing is loaded; the add and remove actions read null as no logger chosen,
// EditDatalogger reads it as the new-item row.
TqorDatalogger* TfrTechnology::FocusedDatalogger() const { return dlr ? dlr->Item(dlr->FocusedRecord()) : nullptr; }

void TfrTechnology::aAddDatalogger()
{
    if (!FCustomer || !HwCheckRights(false, rAdministrator))
        return;
    // A new logger has no serial number yet: a template of an empty type
    // name, else the technician's choice.
    const TqorXmlTemplate* t = FCustomer->XmlTemplates.GetTemplate(QStringLiteral("type_name"), QStringLiteral("D"),
                                                                   QString().left(5));
    if (!t) {
        TfmXmlTemplate picker(this);
        picker.Initialize(FCustomer, QStringLiteral("D"));
        // t is used after the picker is gone, so the window must not be the owner of the template.
        if (picker.exec() == QDialog::Accepted)
            t = picker.FSelectedTemplate;
    }
    if (!t)
        return;
    std::unique_ptr<TqorDatalogger> d = FCustomer->CreateDatalogger();
    HwSetField(d.get(), "xmlcfg", t->FieldStr(QStringLiteral("xml")));
    HwSetField(d.get(), "datalogger_id", HwMaxId(QStringLiteral("datalogger"), QStringLiteral("datalogger_id")) + 1);
    HwSetField(d.get(), "hardware_area_id", 0);
    HwSetField(d.get(), "datalogger_sn", QStringLiteral("00000000"));
    HwSetField(d.get(), "address", QStringLiteral("0502"));
    HwSetField(d.get(), "version", QStringLiteral("QOR DLR"));
    HwSetField(d.get(), "serial_number", QStringLiteral("00000000"));
    HwSetField(d.get(), "connection_type", 0);
    HwSetField(d.get(), "ip_address", QStringLiteral("127.0.0.1"));
    HwSetField(d.get(), "port", 10004);
    HwSetField(d.get(), "active", 1);
    HwSetField(d.get(), "state", 1);
    d->ReinitializeAfterCreate();
    {
        // The editor is given a bare pointer to d, so its block ends before d is moved. A cancel
        // returns from here and the unique_ptr frees the logger, which was never handed to the
        // customer.
        TfmDatalogger ed(d.get(), this);
        ed.SetFormMode(fmAddClose);
        ed.SetFormState(fsEditing);
        if (ed.exec() != QDialog::Accepted)
            return;
    }
    TqorDatalogger* stored = nullptr;
    // Ownership leaves with the move and d is empty afterwards, so the journal entry below goes
    // through stored. A nonzero result and a null stored both count as failure.
    if (FCustomer->AddDataLogger(std::move(d), &stored, true) != 0 || !stored) {
        HwShowMessage(QStringLiteral("Při ukládání dat nastala chyba!\n\nDatalogger nebyl uložen."), mdtError);
        return;
    }
    stored->CreateJournal(6, 23, QStringLiteral("Založení dataloggeru"), QString());
    Refresh();
}

void TfrTechnology::aRemoveDatalogger()
{
    if (!FocusedDatalogger()) {
        HwShowMessage(QStringLiteral(" Není vybrán datalogger "), mdtWarning);
        return;
    }
    HwShowMessage(QStringLiteral(" Není implementováno "), mdtWarning);
}

void TfrTechnology::aAddModule()
{
    // Modules are added inside the logger's own editor, so a logger must be chosen first; the
    // rights are asked only after that.
    TqorDatalogger* d = FocusedDatalogger();
    if (!d) {
        HwShowMessage(QStringLiteral(" Není vybrán datalogger (nelze přidat modul) "), mdtWarning);
        return;
    }
    if (!HwCheckRights(false, rAdministrator))
        return;
    TfmDatalogger ed(d, this);
    ed.SetFormMode(fmEdit);
    ed.SetFormState(fsNormal);
    // The third page, counted from 0; the number depends on the page order in TfmDatalogger.
    ed.PageControl->setCurrentIndex(2);
    // These two fields are the editor's own, not the ones of the same name in this frame. The call
    // comes before exec, so it has run by the time the window opens.
    ed.UserAddModule(ed.edNewSN->text(), ed.edNewAddress->text());
    ed.exec();
    Refresh();
}

void TfrTechnology::EditDatalogger()
{
    if (!FCustomer)
        return;
    // One slot does two jobs: with a focused logger it edits that one and never reaches the code
    // below; without one it makes a new logger from the two fields.
    if (TqorDatalogger* d = FocusedDatalogger()) {
        TfmDatalogger ed(d, this);
        ed.SetFormMode(fmEdit);
        ed.SetFormState(fsNormal);
        ed.exec();
        Refresh();
        return;
    }
    // The new-item row: a logger of the type its serial number names.
    if (!HwCheckRights(false, rAdministrator))
        return;
    const QString sn = edNewSN->text().trimmed();
    // The list is prepared before it is read, and the pointer is still tested, so a customer
    // without a list ends in the message below, just like an unknown serial number.
    FCustomer->PrepareAvailableDataloggers(true);
    const TqorAvailableDatalogger* type =
        FCustomer->AvailableDataloggers ? FCustomer->AvailableDataloggers->GetDataloggerBySN(sn) : nullptr;
    if (!type) {
        HwShowMessage(QStringLiteral("Tento typ dataloggeru není definován !"), mdtError);
        return;
    }
    std::unique_ptr<TqorDatalogger> d = FCustomer->CreateDatalogger();
    HwSetField(d.get(), "serial_number", sn);
    HwSetField(d.get(), "address", edNewAddress->text().trimmed());
    // The type supplies only the configuration; serial number and address come from the
    // technician's text, trimmed.
    HwSetField(d.get(), "xmlcfg", type->Xml);
    d->ReinitializeAfterCreate();
    {
        TfmDatalogger ed(d.get(), this);
        ed.SetFormMode(fmAdd);
        ed.SetFormState(fsEditing);
        // On a cancel the two fields keep their text, so that the technician can try again; they
        // are cleared only after the logger is stored.
        if (ed.exec() != QDialog::Accepted)
            return;
    }
    TqorDatalogger* stored = nullptr;
    if (FCustomer->AddDataLogger(std::move(d), &stored, true) != 0 || !stored) {
        HwShowMessage(QStringLiteral("Při ukládání dat nastala chyba!\n\nDatalogger nebyl uložen."), mdtError);
        return;
    }
    edNewSN->clear();
    edNewAddress->clear();
    Refresh();
}

void TfrTechnology::EditModule()
{
    TqorModule* m = mdl ? mdl->Item(mdl->FocusedRecord()) : nullptr;
    if (!m)
        return;
    TfmModul ed(m, this);
    ed.SetFormMode(fmEdit);
    ed.SetFormState(fsNormal);
    ed.exec();
    // Told to the module source instead of through Refresh, so the update starts at the modules
    // and not at the loggers.
    mdl->DataChanged();
}

void TfrTechnology::EditElement()
{
    TqorModule* m = mdl ? mdl->Item(mdl->FocusedRecord()) : nullptr;
    TqorElement* e = m && ele ? ele->Item(ele->FocusedRecord()) : nullptr;
    if (!e)
        return;
    TfmElement w(e, this);
    w.exec();
}
