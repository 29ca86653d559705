/*
 * Offers the elements of an object as a check list and returns the chosen ones as pointers.
 * SetData_OESelection() fills the list and FElements in step, CheckedElements() turns the ticks
 * back into elements by position, and Pick() runs the whole sequence modally.
 */
#include "lab/fm_selection.h"

#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfmSelection::TfmSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSelection"));
    setWindowTitle(QString::fromUtf8("Výběr"));
    resize(320, 420);
    auto* v = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("Vyberte požadované prvky"));
    label->setObjectName(QStringLiteral("lCaption"));
    v->addWidget(label);
    clbItems = new QListWidget;
    clbItems->setObjectName(QStringLiteral("clbItems"));
    v->addWidget(clbItems, 1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    btnSelect = new QPushButton(QString::fromUtf8("Vybrat"));
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnBack = new QPushButton(QString::fromUtf8("Zpět"));
    btnBack->setObjectName(QStringLiteral("btnBack"));
    h->addWidget(btnSelect);
    h->addWidget(btnBack);
    v->addLayout(h);
    connect(btnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmSelection::SetData_OESelection(TqorObject* aQorObject)
{
    // List and FElements are emptied together, even for a null object, because item i stands for
    // FElements[i].
    clbItems->clear();
    FElements.clear();
    if (!aQorObject)
        return;
    for (int i = 0; i < aQorObject->ObjectElements.Count(); ++i) {
        TqorObjectElement* oe = aQorObject->ObjectElements.GetItem(i);
        // Passing clbItems to the item's constructor appends it, so the item order equals the
        // order of FElements.
        auto* item = new QListWidgetItem(QStringLiteral("Pozice: %1").arg(oe->ElementOrderNumber()), clbItems);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Show type 15 starts checked, 16 starts unchecked; the user may change either.
        item->setCheckState(oe->ShowType() < 16 ? Qt::Checked : Qt::Unchecked);
        FElements << oe;
    }
}

QList<TqorObjectElement*> TfmSelection::CheckedElements() const
{
    QList<TqorObjectElement*> out;
    for (int i = 0; i < clbItems->count(); ++i)
        if (clbItems->item(i)->checkState() == Qt::Checked)
            out << FElements.value(i);
    return out;
}

QList<TqorObjectElement*> TfmSelection::Pick(TqorObject* aQorObject, QWidget* parent)
{
    TfmSelection dlg(parent);
    dlg.SetData_OESelection(aQorObject);
    // The pointers still belong to the object's element list, so they must not be deleted here and
    // are valid only as long as those elements.
    return dlg.exec() == QDialog::Accepted ? dlg.CheckedElements() : QList<TqorObjectElement*>();
}
