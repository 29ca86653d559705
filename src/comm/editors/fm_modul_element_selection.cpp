/*
 * Turns available elements of a customer's modules into elements of an object. GetElements is the
 * entry: it first tries to find the module and its elements from the given identification, and
 * only if that yields nothing does it show the dialog for a choice by hand. Both ways fill
 * FGUIElements, which CreateObjectElements then works through, storing a module element where none
 * exists yet and an object element bound to it. FObject must be set before that step, and
 * FStoreFailed tells afterwards whether storing broke off.
 */
#include "comm/editors/fm_modul_element_selection.h"

#include "comm/editors/u_hw_common.h"
#include "core/base/u_exception.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_template.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The combinations the picker offers: caption and user addresses.
struct RCombination {
    const char* Caption;
    const char* Value;
};
// The row in lbCombination is used as an index into this array, so the list has to be filled in
// the same order. "2A,1D" stands for two A addresses and one D address.
const RCombination kCombinations[] = {{"2A,1D", "A0,A1,D0"}, {"1A,1D", "A0,D0"}, {"1A", "A0"}};

// Quietly does nothing if the object has no XML fields or none of that name, so a caller needs no
// test but also gets no sign that a setting was left out.
void SetXml(TqorBaseObject* o, const char* name, int v)
{
    if (!o->XmlFields())
        return;
    if (TqorXMLField* f = o->XmlFields()->GetFieldByName(QLatin1String(name)))
        f->SetAsInteger(v);
}

}  // namespace

TfmModulElementSelection::TfmModulElementSelection(TqorCustomer* aCustomer, QWidget* parent)
    : QDialog(parent), FCustomer(aCustomer)
{
    setObjectName(QStringLiteral("fmModulElementSelection"));
    setWindowTitle(QStringLiteral("Výběr modulu/prvku"));
    resize(1100, 620);
    if (FCustomer)
        for (TqorModule* m : FCustomer->Modules)
            if (m && !m->AvailableElements) {
                // Filled once per module and kept there, so a later dialog finds the list ready.
                // This has to happen before the grids get their data sources.
                m->AvailableElements = std::make_unique<TqorAvailableElements>();
                m->GetAvailableElements(*m->AvailableElements);
            }

    auto* main = new QHBoxLayout(this);
    auto* grids = new QSplitter(Qt::Vertical, this);
    cxGridModul = HwGrid(grids, "cxGridModul", 22);
    cxGridElement = HwGrid(grids, "cxGridElement", 22);
    grids->addWidget(cxGridModul);
    grids->addWidget(cxGridElement);
    main->addWidget(grids, 1);

    mdl = std::make_unique<TcxDataSource_Module>(
        nullptr, nullptr, FCustomer ? TcxList<TqorModule>::Of(&FCustomer->Modules) : TcxList<TqorModule>());
    mdl->SetColumns({{QString(), 0, QStringLiteral("ID")},
                     {QString(), 1, QStringLiteral("HW lokalita")},
                     {QString(), 2, QStringLiteral("SN")},
                     {QString(), 3, QStringLiteral("Adresa")},
                     {QString(), 4, QStringLiteral("Typ")},
                     {QString(), 5, QStringLiteral("Typ modulu")},
                     {QString(), 7, QStringLiteral("Stav")}});
    // Built on top of mdl, hence made after it and destroyed before it.
    ele = std::make_unique<TcxDataSource_Element>(nullptr, mdl.get(), true);
    ele->SetColumns({{QString(), 0, QStringLiteral("ID")},
                     {QString(), 1, QStringLiteral("Název")},
                     {QString(), 2, QStringLiteral("Typ")},
                     {QString(), 3, QStringLiteral("Index")},
                     {QString(), 4, QStringLiteral("Adresa")},
                     {QString(), 5, QStringLiteral("R. adresa")},
                     {QString(), 6, QStringLiteral("EE adresa")},
                     {QString(), 7, QStringLiteral("Aktivní")},
                     {QString(), 8, QStringLiteral("Použit")},
                     {QString(), 9, QStringLiteral("V objektu")}});
    cxGridModul->setModel(mdl.get());
    cxGridElement->setModel(ele.get());
    // An available element has no identifier, name, type or index yet: those
    // columns would show only the adapter's marker.
    for (int c = 0; c < 4; ++c)
        cxGridElement->setColumnHidden(c, true);
    cxGridElement->setColumnWidth(6, 220);
    mdl->BindFocus(cxGridModul);
    ele->BindFocus(cxGridElement);

    auto* side = new QVBoxLayout;
    auto* info = new QGroupBox(this);
    auto* il = new QVBoxLayout(info);
    lblModulSN = new QLabel(QStringLiteral("ModulSN: "), info);
    lblModulSN->setObjectName(QStringLiteral("lblModulSN"));
    lblModulAddr = new QLabel(QStringLiteral("ModulAddr: "), info);
    lblModulAddr->setObjectName(QStringLiteral("lblModulAddr"));
    lblElementIden = new QLabel(QStringLiteral("ElementIden: "), info);
    lblElementIden->setObjectName(QStringLiteral("lblElementIden"));
    il->addWidget(lblModulSN);
    il->addWidget(lblModulAddr);
    il->addWidget(lblElementIden);
    side->addWidget(info);
    lbCombination = new QListWidget(this);
    lbCombination->setObjectName(QStringLiteral("lbCombination"));
    for (const RCombination& c : kCombinations)
        lbCombination->addItem(QString::fromLatin1(c.Caption));
    lbCombination->setMaximumHeight(90);
    side->addWidget(lbCombination);
    lbSelection = new QListWidget(this);
    lbSelection->setObjectName(QStringLiteral("lbSelection"));
    side->addWidget(lbSelection, 1);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Zrušit"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    side->addLayout(buttons);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(260);
    main->addWidget(sideBox);

    // Double clicks do the editing: one on an element adds it, one on the selection removes it,
    // and one on a combination adds the whole group.
    connect(cxGridElement, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { AddAvailableElement(i.row()); });
    connect(lbSelection, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { RemoveSelected(lbSelection->row(item)); });
    connect(lbCombination, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AddCombination(lbCombination->row(item)); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both grids drop their models before these go away, since the grids themselves live until the
// base class deletes them. Then ele goes before mdl, because it holds a pointer to it.
TfmModulElementSelection::~TfmModulElementSelection()
{
    cxGridElement->setModel(nullptr);
    cxGridModul->setModel(nullptr);
    ele.reset();
    mdl.reset();
}

// Takes a row of the element grid and puts its element at the end of the selection. Nothing is
// stored yet; that waits for "OK".
void TfmModulElementSelection::AddAvailableElement(int aElementRow)
{
    TqorAvailableElement* a = ele->GetAvailableElement(aElementRow);
    if (!a)
        return;
    // The same input twice would make two elements at one address.
    for (int i = 0; i < FGUIElements.Count(); ++i)
        if (FGUIElements.GetItem(i) == a)
            return;
    FGUIElements.AddRef(a);
    RebuildSelection();
}

// The row is valid as an index into FGUIElements because RebuildSelection writes one list line per
// element in the same order.
void TfmModulElementSelection::RemoveSelected(int aSelectionRow)
{
    if (aSelectionRow < 0 || aSelectionRow >= FGUIElements.Count())
        return;
    // Removal works by rebuilding: the others are collected in rest, the selection is emptied and
    // then refilled. Removing row 1 of three leaves the former rows 0 and 2, in that order.
    TqorAvailableElements rest;
    for (int i = 0; i < FGUIElements.Count(); ++i)
        if (i != aSelectionRow)
            rest.AddRef(FGUIElements.GetItem(i));
    FGUIElements = TqorAvailableElements();
    for (int i = 0; i < rest.Count(); ++i)
        FGUIElements.AddRef(rest.GetItem(i));
    RebuildSelection();
}

void TfmModulElementSelection::AddCombination(int aCombinationRow)
{
    if (aCombinationRow < 0 || aCombinationRow >= int(std::size(kCombinations)))
        return;
    // A combination names only user addresses such as A0, which say nothing about the module, so
    // the focused module has to supply them.
    TqorModule* m = mdl->Item(mdl->FocusedRecord());
    if (!m) {
        HwShowMessage(QStringLiteral(" Nejprve zvolte modul z kterého chcete vytvořit prvky"), mdtWarning);
        return;
    }
    TqorAvailableElements found;
    m->GetAvailableElementsByUserAddres(found, QString::fromLatin1(kCombinations[aCombinationRow].Value));
    for (int i = 0; i < found.Count(); ++i) {
        bool have = false;
        // Compared by pointer, like in AddAvailableElement, so choosing "1A" after "2A,1D" on one
        // module does not add the same entry for A0 again.
        for (int j = 0; j < FGUIElements.Count() && !have; ++j)
            have = FGUIElements.GetItem(j) == found.GetItem(i);
        if (!have)
            FGUIElements.AddRef(found.GetItem(i));
    }
    RebuildSelection();
}

// Must follow every change made to FGUIElements by hand, or the rows of lbSelection no longer
// match its indexes.
void TfmModulElementSelection::RebuildSelection()
{
    lbSelection->clear();
    for (int i = 0; i < FGUIElements.Count(); ++i)
        lbSelection->addItem(FGUIElements.GetItem(i)->ElementAddress);
    // The title describes the last element added. With an empty selection the index is -1, and the
    // title changes only if an element comes back. The four texts go into one arg() call, so a
    // "%1" inside a value is not replaced in turn.
    if (const TqorAvailableElement* a = FGUIElements.GetItem(FGUIElements.Count() - 1))
        setWindowTitle(QStringLiteral("%1 - %2  - %3 - %4 ")
                           .arg(a->ElementAddress, a->ElementUserAddress, a->ElementName,
                                a->Module ? a->Module->FieldStr(QStringLiteral("serial_number")) : QString()));
}

// Returns false only if the user cancels the dialog. True does not mean that everything was
// stored: the result of CreateObjectElements is not passed on, and FStoreFailed holds that answer.
bool TfmModulElementSelection::GetElements(TqorObject* aRUVObject, const QString& aModuleSN, const QString& aModuleAddr,
                                           const QString& aElementIdentification)
{
    FObject = aRUVObject;
    lblModulSN->setText(QStringLiteral("ModulSN: ") + aModuleSN);
    lblModulAddr->setText(QStringLiteral("ModulAddr: ") + aModuleAddr);
    lblElementIden->setText(QStringLiteral("ElementIden: ") + aElementIdentification);
    // Leftovers of an earlier call would otherwise be created again for the new object.
    FGUIElements = TqorAvailableElements();
    FStoreFailed = false;

    TqorModule* module = nullptr;
    if (FCustomer) {
        // The serial number is tried first; the address counts only if the serial number is blank
        // or finds no module.
        if (!aModuleSN.trimmed().isEmpty())
            module = FCustomer->Dataloggers.GetModuleBySN(aModuleSN);
        if (!module && !aModuleAddr.trimmed().isEmpty())
            module = FCustomer->Dataloggers.GetModuleByAddres(aModuleAddr);
    }
    if (module) {
        // The module comes from the loggers here, not from the Modules list the constructor
        // walked, so its list may still have to be made.
        if (!module->AvailableElements) {
            module->AvailableElements = std::make_unique<TqorAvailableElements>();
            module->GetAvailableElements(*module->AvailableElements);
        }
        module->AvailableElements->GetElementByUserAddress(FGUIElements, aElementIdentification);
        if (FGUIElements.Count() > 0) {
            // Only a warning: the element is still added to the object, and CreateObjectElements
            // binds it to the existing one instead of making a second.
            for (int i = 0; i < FGUIElements.Count(); ++i)
                if (const TqorAvailableElement* a = FGUIElements.GetItem(i);
                    a->UsedElement || module->GetElementByAddress(a->ElementAddress))
                    HwShowMessage(QStringLiteral(" Prvek s adresou: ") + a->ElementUserAddress
                                      + QStringLiteral(" je již použit v objektu .... "),
                                  mdtWarning);
            CreateObjectElements();
            return true;
        }
    }
    // Reached when no module was found or it has no matching element. "OK" with an empty selection
    // also returns true and creates nothing.
    if (exec() != QDialog::Accepted)
        return false;
    CreateObjectElements();
    return true;
}

// The start of the address picks the settings: "E01" and "E00" have their own sets and anything
// else takes the last branch. An address starting with "E00" gets unit_type 6 and is the only kind
// for which decimal_place is set. The object element needs its XML document beforehand, or SetXml
// has nowhere to write.
void TfmModulElementSelection::SetObjectElementSettings(TqorObjectElement* oe, const QString& aElementAddress)
{
    if (aElementAddress.startsWith(QLatin1String("E01"))) {
        SetXml(oe, "unit_type", 20);
        SetXml(oe, "unit_show", 0);
        SetXml(oe, "show_type", 33);
    } else if (aElementAddress.startsWith(QLatin1String("E00"))) {
        SetXml(oe, "unit_type", 6);
        SetXml(oe, "unit_show", 1);
        SetXml(oe, "decimal_place", 1);
        SetXml(oe, "show_type", 1);
    } else {
        SetXml(oe, "unit_type", 1);
        SetXml(oe, "unit_show", 1);
        SetXml(oe, "show_type", 1);
    }
}

// Works through the selection one element at a time and stops at the first failure. What was
// stored before it stays stored; nothing is rolled back.
bool TfmModulElementSelection::CreateObjectElements()
{
    if (!FObject)
        return false;
    bool created = false;
    QString failure;
    for (int i = 0; i < FGUIElements.Count() && failure.isEmpty(); ++i) {
        TqorAvailableElement* a = FGUIElements.GetItem(i);
        TqorModule* module = a->Module;
        try {
            std::unique_ptr<TqorObjectElement> oe = FObject->CreateObjectElement();
            // Without the customer's object element template the settings
            // would have no document to go into.
            if (oe->FieldStr(QStringLiteral("xmlcfg")).trimmed().isEmpty())
                HwSetField(oe.get(), "xmlcfg", QStringLiteral("<xml></xml>"));
            // Asked for anew in each pass, after the previous object element has been added to the
            // object.
            HwSetField(oe.get(), "element_order_number", FObject->GetElementOrderNumber());
            // Looks at the link kept in the available element first and then searches the module
            // by address, so an element found either way is reused.
            TqorElement* used = a->UsedElement ? a->UsedElement
                                               : (module ? module->GetElementByAddress(a->ElementAddress) : nullptr);
            if (used) {
                // Bound to the element already at that address; its settings
                // go with the row it is stored as.
                oe->SetElement(used);
                HwSetField(oe.get(), "element_id", used->Id());
                oe->ReinitializeAfterCreate();
                SetObjectElementSettings(oe.get(), a->ElementAddress);
                // The settings had to be written before this line: the move gives the object
                // element away and leaves oe empty.
                if (FObject->AddObjectElement(std::move(oe)) != 0)
                    throw EqorError(QStringLiteral("Prvek objektu nebyl uložen (%1).").arg(a->ElementUserAddress));
                created = true;
                continue;
            }
            // With neither an existing element nor a module to create one in, the entry is skipped
            // and oe is discarded unstored.
            if (!module)
                continue;
            std::unique_ptr<TqorElement> e = module->CreateElement();
            HwSetField(e.get(), "element_address", a->ElementAddress);
            HwSetField(e.get(), "element_id", 0);
            // A first value. After storing, "E00" addresses change from 1 to 6 and "E01" addresses
            // from 10 to 20; the others keep 1.
            HwSetField(e.get(), "type", a->ElementAddress.startsWith(QLatin1String("E01")) ? 10 : 1);
            HwSetField(e.get(), "xmlcfg", QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>"));
            TqorElement* stored = nullptr;
            // The element has to be stored before the object element, which takes its element_id
            // from the stored row. A result other than 0 and a missing row both count as failure.
            if (module->AddElement(std::move(e), &stored) != 0 || !stored)
                throw EqorError(QStringLiteral("Prvek %1 nebyl uložen.").arg(a->ElementAddress));
            // Noted at once, before the object element is stored. If that next step fails, a later
            // attempt finds this element and binds to it instead of creating another at the same
            // address.
            a->UsedElement = stored;
            created = true;
            oe->SetElement(stored);
            HwSetField(oe.get(), "element_id", stored->Id());
            oe->ReinitializeAfterCreate();
            TqorObjectElement* storedOe = nullptr;
            // The move empties oe, so the later settings need the stored row that comes back
            // through storedOe.
            if (FObject->AddObjectElement(std::move(oe), &storedOe) != 0 || !storedOe)
                throw EqorError(QStringLiteral("Prvek objektu nebyl uložen (%1).").arg(a->ElementUserAddress));
            stored->ReinitializeAfterCreate();
            // The user address is the name by default; "E00" and "E01" addresses replace it below
            // with "Teplota" and "Dveře".
            HwSetField(stored, "name", a->ElementUserAddress);
            const int loggerId = module->FieldInt(QStringLiteral("datalogger_id"));
            // Logger 12, module 7 and address "E001" give "012007E001". The numbers are padded to
            // three digits but not cut, so one above 999 makes the text longer.
            HwSetField(stored, "index_id",
                     QString::asprintf("%.3d%.3d", loggerId, module->Id()) + a->ElementAddress.left(4));
            if (a->ElementAddress.startsWith(QLatin1String("E00"))) {
                HwSetField(stored, "type", 6);
                HwSetField(stored, "name", QStringLiteral("Teplota"));
            } else if (a->ElementAddress.startsWith(QLatin1String("E01"))) {
                HwSetField(stored, "type", 20);
                HwSetField(stored, "name", QStringLiteral("Dveře"));
            }
            SetObjectElementSettings(storedOe, a->ElementAddress);
            // The names, types and settings above were written after both rows had been stored, so
            // each row has to be saved once more.
            storedOe->SaveToServer();
            stored->SaveToServer();
        } catch (const std::exception& ex) {
            // A filled text also ends the loop through its condition, so the elements after the
            // failed one are not tried.
            failure = QString::fromUtf8(ex.what());
        }
    }
    if (created) {
        // Done once for the whole batch, and also after a failure if at least one element was
        // created before it. The positions depend on the customer's template; without one they are
        // left as they are.
        if (FCustomer)
            if (const TqorXmlTemplate* t = FCustomer->XmlTemplates.GetTemplate(QStringLiteral("key"), QStringLiteral("A"),
                                                                                QStringLiteral("TAVRIN_ELEMENT_POSITION")))
                FObject->SetElementPositionByElementTypes(t->FieldStr(QStringLiteral("xml")));
        if (FCustomer)
            FCustomer->RecalcUsedCount();
    }
    // The message comes last, after positions and used counts have been brought up to date for
    // what was stored.
    if (!failure.isEmpty()) {
        FStoreFailed = true;
        HwShowMessage(QStringLiteral("Při ukládání dat nastala chyba!\n\n") + failure, mdtError);
        return false;
    }
    return true;
}
