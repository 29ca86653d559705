/*
 * Wraps the document frame in a resizable dialog with a single button that closes it. The
 * constructor does all the work: it creates the frame, gives it the customer's database connection
 * where there is one, and then sets it to no particular object.
 */
#include "views/documents/fm_documents.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "views/documents/fr_object_document.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_Documents::Tfrm_Documents(QWidget* parent, TqorCustomer* customer) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Documents"));
    setWindowTitle(QString::fromUtf8("Přehled dokumentů"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 600);
    auto* l = new QVBoxLayout(this);
    frame = new TframeObjectDocument(this, customer);
    l->addWidget(frame, 1);
    auto* bottom = new QHBoxLayout;
    l->addLayout(bottom);
    bottom->addStretch(1);
    auto* back = new QPushButton(QString::fromUtf8("Zpět"), this);
    back->setObjectName(QStringLiteral("btnBack"));
    bottom->addWidget(back);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    if (customer && customer->DbMain())
        frame->SetDatabase(customer->DbMain()->ServerConnectionName(customer->ci));
    // Null means that no single object is chosen. The call comes after SetDatabase, so the frame
    // already has its connection when the object is set.
    frame->SetQorObject(nullptr);
}
