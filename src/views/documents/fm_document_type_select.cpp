/*
 * Builds a small dialog with one radio button per kind of document and turns the checked one into
 * a TDocumentType. The link between the two is the row order alone: a button's position becomes
 * its id in the group, and the id plus one becomes the enum value.
 */
#include "views/documents/fm_document_type_select.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmDocumentTypeSelect::TfmDocumentTypeSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDocumentTypeSelect"));
    setWindowTitle(QString::fromUtf8("Výběr typu dokumentu "));
    auto* l = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8(" Typ dokumentu "), this);
    box->setObjectName(QStringLiteral("rgDocumentType"));
    auto* bl = new QVBoxLayout(box);
    rgType = new QButtonGroup(this);
    const char* rows[] = {"  Technická podpora", "  Servisní požadavek", "  Validace",
                          "  Kalibrace",         "  BTK",                "  Ostatní dokumenty"};
    int i = 0;
    for (const char* r : rows) {
        auto* b = new QRadioButton(QString::fromUtf8(r), box);
        b->setObjectName(QStringLiteral("rbType%1").arg(i));
        // The explicit id is what DocumentType computes with. Without it Qt would hand out
        // negative ids of its own. Moving or inserting a caption therefore changes the value its
        // row returns.
        rgType->addButton(b, i++);
        bl->addWidget(b);
    }
    // With a row checked from the start, checkedId() does not return -1, which would turn into
    // type 0.
    rgType->button(0)->setChecked(true);
    l->addWidget(box);
    auto* buttons = new QHBoxLayout;
    l->addLayout(buttons);
    auto* ok = new QPushButton(QStringLiteral("Vybrat"), this);
    ok->setObjectName(QStringLiteral("btnSelect"));
    auto* back = new QPushButton(QString::fromUtf8("Zpět"), this);
    back->setObjectName(QStringLiteral("btnBack"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(back);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

// The third row has id 2 and gives the enum value 3.
TDocumentType TfmDocumentTypeSelect::DocumentType() const { return TDocumentType(rgType->checkedId() + 1); }
