/*
 * Builds a dialog with a tree of tickable objects and applies one action to the ticked ones:
 * setting their validity dates, rewriting their label letters, or printing. Initialize fills the
 * tree and has to run first, since the handlers take their objects from it. The two setting
 * handlers walk the checked objects, change fields on each one and save it before going on. The
 * two print handlers share PrintTree and differ only in the kind and value they pass.
 */
#include "printing/fm_object_action.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/gf_mem_tree.h"
#include "printing/dm_print.h"
#include "printing/u_object_check_tree.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// Stands for no date. It is the lowest date of the boxes, and DateEditEmpty and ValidationValue
// both treat anything up to and including it as empty.
const QDate kEmptyDate(1899, 12, 30);

}  // namespace

QDateEdit* NewEmptyableDateEdit(const QString& name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kEmptyDate);
    // QDateEdit has no empty state, but shows this text in place of its minimum date. The single
    // space makes the box look blank once the minimum is set.
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kEmptyDate);
    return d;
}

bool DateEditEmpty(const QDateEdit* edit)
{
    return !edit || edit->date() <= kEmptyDate;
}

TfrmObjectAction::TfrmObjectAction(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmObjectAction"));
    setWindowTitle(Utf("Výběr objektů"));
    resize(720, 560);
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };

    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* caption = new QLabel(Utf("Výběr objetků pro tisk"), this);
    caption->setObjectName(QStringLiteral("lObjects"));
    left->addWidget(caption);
    tvObjects = new TqorObjectCheckTree(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    left->addWidget(tvObjects, 1);
    main->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* gbValid = new QGroupBox(this);
    gbValid->setObjectName(QStringLiteral("gbValidation"));
    auto* gv = new QGridLayout(gbValid);
    deValidFrom = NewEmptyableDateEdit(QStringLiteral("deValidFrom"), gbValid);
    deValidTo = NewEmptyableDateEdit(QStringLiteral("deValidTo"), gbValid);
    gv->addWidget(new QLabel(Utf("Validace od:"), gbValid), 0, 0);
    gv->addWidget(deValidFrom, 0, 1);
    gv->addWidget(new QLabel(Utf("Validace do:"), gbValid), 1, 0);
    gv->addWidget(deValidTo, 1, 1);
    bSetValidation = new QPushButton(Utf("Nastavit"), gbValid);
    bSetValidation->setObjectName(QStringLiteral("bSetValidation"));
    gv->addWidget(bSetValidation, 2, 1);
    right->addWidget(gbValid);

    gbLabelItems = new QGroupBox(Utf(" Položky na štítky "), this);
    gbLabelItems->setObjectName(QStringLiteral("gbLabelItems"));
    auto* gl = new QVBoxLayout(gbLabelItems);
    // The boxes start ticked. Pressing the button below them without a change therefore strips the
    // six letters from the label setting and appends none.
    auto box = [&](const char* name, const char* text) {
        auto* c = new QCheckBox(Utf(text), gbLabelItems);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(true);
        gl->addWidget(c);
        return c;
    };
    cbNameLong = box("cbNameLong", "Název dlouhý");
    cbValidation = box("cbValidation", "Validace");
    cbValidationTo = box("cbValidationTo", "Validace do");
    cbResponsible = box("cbResponsible", "Zodpovídá");
    cbRecovery = box("cbRecovery", "Náhrada");
    cbInvNumber = box("cbInvNumber", "Inv. číslo");
    bSetLabelItems = new QPushButton(Utf("Nastavit"), gbLabelItems);
    bSetLabelItems->setObjectName(QStringLiteral("bSetLabelItems"));
    gl->addWidget(bSetLabelItems);
    right->addWidget(gbLabelItems);

    cbSmallLabels = new QCheckBox(Utf("Menší velikost štítků"), this);
    cbSmallLabels->setObjectName(QStringLiteral("cbSmallLabels"));
    right->addWidget(cbSmallLabels);
    right->addStretch(1);
    bPrintLabels = new QPushButton(Utf("Tisk štítků"), this);
    bPrintLabels->setObjectName(QStringLiteral("bPrintLabels"));
    bPrintCard = new QPushButton(Utf("Tisk karty"), this);
    bPrintCard->setObjectName(QStringLiteral("bPrintCard"));
    bBack = new QPushButton(Utf("Zpět"), this);
    bBack->setObjectName(QStringLiteral("bBack"));
    for (QPushButton* b : {bPrintLabels, bPrintCard, bBack})
        right->addWidget(b);
    main->addLayout(right);

    connect(bSetValidation, &QPushButton::clicked, this, &TfrmObjectAction::SetValidationExecute);
    connect(bSetLabelItems, &QPushButton::clicked, this, &TfrmObjectAction::SetLabelItemsExecute);
    connect(bPrintLabels, &QPushButton::clicked, this, &TfrmObjectAction::PrintLabelsExecute);
    connect(bPrintCard, &QPushButton::clicked, this, &TfrmObjectAction::PrintCardExecute);
    connect(bBack, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmObjectAction::Initialize(TqorCustomer* aCustomer)
{
    FCustomer = aCustomer;
    tvObjects->Fill(aCustomer, false);
}

// Gives a null QVariant for an invalid date, for kEmptyDate or earlier, and for a date more than
// 1825 days before today: 1825 days back is kept, 1826 is not. Future dates pass, as daysTo is
// then negative.
QVariant TfrmObjectAction::ValidationValue(const QDate& date, const QDate& today)
{
    if (!date.isValid() || date <= kEmptyDate || date.daysTo(today) > 1825)
        return QVariant();
    return QDateTime(date, QTime(0, 0));
}

// A letter in the result marks an item switched off. With old text xAbZ and only nameLong
// unticked, the loop drops A and b, leaving xZ, and the result is xZA. Stripping first keeps
// repeated runs from piling up letters.
QString TfrmObjectAction::StickerText(const QString& old, bool nameLong, bool validation, bool validationTo,
                                      bool recovery, bool responsible, bool invNumber)
{
    QString s;
    for (QChar c : old)
        if (!QStringLiteral("ABCDEI").contains(c.toUpper()))
            s += c;
    // The letters are appended in this order, E before D, so with no box ticked the added part
    // reads ABCEDI.
    const std::pair<bool, char> boxes[] = {{nameLong, 'A'},   {validation, 'B'},  {validationTo, 'C'},
                                           {recovery, 'E'},   {responsible, 'D'}, {invNumber, 'I'}};
    for (auto [checked, letter] : boxes)
        if (!checked)
            s += QLatin1Char(letter);
    return s;
}

void TfrmObjectAction::SetValidationExecute()
{
    // Both values are worked out once before the loop, so each object gets the same pair. An empty
    // box gives a null value, which is set over the date an object had.
    const QVariant from = ValidationValue(DateEditEmpty(deValidFrom) ? QDate() : deValidFrom->date(), Today());
    const QVariant to = ValidationValue(DateEditEmpty(deValidTo) ? QDate() : deValidTo->date(), Today());
    for (TqorObject* o : tvObjects->CheckedObjects()) {
        try {
            if (TqorField* f = o->qorRecord->GetFieldByName(QStringLiteral("qor_validation_from")))
                f->SetValue(from);
            if (TqorField* f = o->qorRecord->GetFieldByName(QStringLiteral("qor_validation_to")))
                f->SetValue(to);
            o->SaveToServer();
        } catch (const std::exception& e) {
            if (ShowError)
                ShowError(Utf("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
            // The first failure ends the run: the objects before this one have been saved already,
            // those after it are not touched.
            return;
        }
    }
}

void TfrmObjectAction::SetLabelItemsExecute()
{
    for (TqorObject* o : tvObjects->CheckedObjects()) {
        try {
            // The text is built per object because each keeps its own remaining characters. An
            // object without XML fields or without stickerA is passed over and not saved.
            TqorXMLField* f = o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("stickerA")) : nullptr;
            if (!f)
                continue;
            // Recovery goes before responsible, as StickerText declares them, while the window
            // shows them the other way round. All are bool, so a swap would compile unnoticed.
            f->SetValue(StickerText(f->AsString(), cbNameLong->isChecked(), cbValidation->isChecked(),
                                    cbValidationTo->isChecked(), cbRecovery->isChecked(), cbResponsible->isChecked(),
                                    cbInvNumber->isChecked()));
            o->SaveToServer();
        } catch (const std::exception& e) {
            if (ShowError)
                ShowError(Utf("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

void TfrmObjectAction::PrintTree(int kind, const QVariant& value)
{
    TdmPrint* p = Printer ? Printer : dmPrint.data();
    if (!p)
        return;
    // The parameter list gets only the address of this local tree. Printing and showing are called
    // before the function returns, while both still exist; a deferred call could find them gone.
    TMemTree tree;
    tvObjects->BuildAllNodes(tree);
    TqorParamList pl;
    pl.Add(kind, &tree, value);
    try {
        p->AddNewTask(&pl, true);
        p->PrepareAndShow();
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(QString::fromUtf8(e.what()));
    }
}

void TfrmObjectAction::PrintLabelsExecute()
{
    PrintTree(mptObjectLabels, cbSmallLabels->isChecked() ? 1 : 0);
}

void TfrmObjectAction::PrintCardExecute()
{
    PrintTree(mptObjectInfo, QVariant());
}
