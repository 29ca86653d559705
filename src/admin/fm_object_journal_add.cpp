/*
 * Builds a dialog for a handwritten journal entry and saves it either to one object or, when no
 * object was given, to the customer. The constructor fills the controls and pickers;
 * SetJournalMode and SetUserId may then adjust the type and author before the dialog is shown.
 * TypeChosen corrects the user's choice of type, and aSaveExecute writes the entry first, sends a
 * service request if the type calls for one, then closes. Messages go through the data module's
 * hook when it is set.
 */
#include "admin/fm_object_journal_add.h"

#include "admin/u_journal_pickers.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_object.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <typeinfo>

// The position in this array is the type number that is stored, and the constants below index into
// it. Reordering the captions would change the meaning of saved entries.
const char* const TfmObjectJournalAdd::EntryTypes[6] = {
    "Příjem do servisu", "Výdej ze servisu", "Servisní zápis", "Požadavek - objednávka", "Chyba zařízení", "Informace",
};

namespace {
constexpr int kReceivedForService = 0;
constexpr int kServiceRequest = 3;
constexpr int kInformation = 5;
// A state of the object, compared with GetQORState; it shares the number 5 with kInformation but
// belongs to another scale.
constexpr int kStateInService = 5;
}  // namespace

TfmObjectJournalAdd::TfmObjectJournalAdd(TMainDataModule* dm, TqorLocationBase* ALocation, TqorObject* AObject,
                                         QWidget* parent)
    : QDialog(parent), FDm(dm), FLocation(ALocation), FObject(AObject)
{
    setObjectName(QStringLiteral("fmObjectJournalAdd"));
    setWindowTitle(QString::fromUtf8("Žurnál - přidání záznamu"));
    auto* form = new QFormLayout;
    edPopis = new QLineEdit(this);
    edPopis->setObjectName(QStringLiteral("edPopis"));
    form->addRow(QString::fromUtf8("Popis:"), edPopis);
    cbTyp = new QComboBox(this);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    for (const char* t : EntryTypes)
        cbTyp->addItem(QString::fromUtf8(t));
    cbTyp->setCurrentIndex(kInformation);
    form->addRow(QString::fromUtf8("Typ:"), cbTyp);
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    form->addRow(memText);
    auto combo = [this, form](const char* name, const char* caption) {
        auto* cb = new QComboBox(this);
        cb->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), cb);
        return cb;
    };
    cbLocations = combo("cbLocations", "Lokalita");
    cbObjects = combo("cbObjects", "Objekt");
    cbElements = combo("cbElements", "Prvek");
    cbDataloggers = combo("cbDataloggers", "DataLogger");
    cbModules = combo("cbModules", "Modul");
    dtDatum = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    dtDatum->setObjectName(QStringLiteral("dtDatum"));
    dtDatum->setDisplayFormat(QStringLiteral("d.M.yyyy H:mm:ss"));
    dtDatum->setCalendarPopup(true);
    form->addRow(QString::fromUtf8("Datum"), dtDatum);

    btnSave = new QPushButton(QString::fromUtf8("Uložit"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnBack = new QPushButton(QString::fromUtf8("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    // Otherwise this button would take over Enter from btnSave whenever it gained the focus.
    btnBack->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnBack);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    resize(560, 520);

    FPickers = new TqorJournalPickers(FDm, cbLocations, cbObjects, cbElements, cbDataloggers, cbModules, nullptr,
                                      FObject != nullptr, this);
    FPickers->Fill();
    if (FObject)
        FPickers->ShowObject(FObject->Id());

    // The activated signal comes only from the user's own choice, not from setCurrentIndex, so
    // neither a preselected type nor the correction inside TypeChosen runs the rule again.
    connect(cbTyp, &QComboBox::activated, this, [this](int i) { TypeChosen(i); });
    connect(btnSave, &QPushButton::clicked, this, [this] { aSaveExecute(); });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    edPopis->setFocus();
}

// A mode outside the list is remembered but leaves the combo alone: 3 selects the service request,
// while 6 keeps "Informace".
void TfmObjectJournalAdd::SetJournalMode(int mode)
{
    FJournalMode = mode;
    if (mode >= 0 && mode < cbTyp->count())
        cbTyp->setCurrentIndex(mode);
}

// Receipt for service is refused for an object already in that state: the combo falls back from 0
// to 5 and the user is told why.
void TfmObjectJournalAdd::TypeChosen(int index)
{
    if (index == kReceivedForService && FObject && FObject->GetQORState() == kStateInService) {
        cbTyp->setCurrentIndex(kInformation);
        Message(QString::fromUtf8(" Objekt je již odeslán do servisu, můžete zadat informaci. "), mdtInformation);
    }
}

// Without a hook the text is only logged and mrOk is returned, so callers go on as if it had been
// confirmed.
int TfmObjectJournalAdd::Message(const QString& text, int type)
{
    if (FDm && FDm->ShowMessage)
        return FDm->ShowMessage(text, TMessageDialogType(type), {mbtOK}, 0);
    AppLog(text, ltState);
    return mrOk;
}

// An explicitly set user wins over the customer's current one; with neither, the null variant is
// returned.
QVariant TfmObjectJournalAdd::EntryUserId() const
{
    if (!FUserId.isNull())
        return FUserId;
    if (FDm && FDm->ActualCustomer)
        return FDm->ActualCustomer->UserID();
    return QVariant();
}

void TfmObjectJournalAdd::aSaveExecute()
{
    const int type = cbTyp->currentIndex();
    const QString shortText = edPopis->text();
    const QString longText = memText->toPlainText();
    const QVariant user = EntryUserId();
    try {
        if (FObject)
            FObject->CreateJournal(4, type, shortText, longText, user);
        else if (!FDm || !FDm->InsertCustomerJournal(type, shortText, longText, user))
            throw EqorError(QString::fromUtf8("Není vybrán zákazník."));
    } catch (const EqorError& e) {
        // Nothing was written: the dialog keeps what was typed.
        AppLog(QStringLiteral("%1 JournalAdd : %2").arg(QString::fromLatin1(typeid(e).name()), e.Message()), ltError);
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + e.Message(), mdtError);
        return;
    }
    // The object branch above works without a data module, so it is tested again here.
    if (type == kServiceRequest && FDm) {
        const QString sn = FObject ? FObject->FieldStr(QStringLiteral("object_sn")) : QString();
        // The object's request is identified by the first three characters of its serial number,
        // so "1234567" gives "123"; without an object the customer number is used, or 0.
        const QString id = FObject ? sn.left(3)
                                   : QString::number(FDm->ActualCustomer ? FDm->ActualCustomer->CustomerId() : 0);
        const int sent = FDm->SendServiceRequestData(id, shortText + QStringLiteral(" - ") + sn, longText,
                                                     user.toInt(), QDateTime::currentDateTime());
        Message(sent < 0 ? QString::fromUtf8(" Váš požadavek nelze odeslat ")
                         : QString::fromUtf8(" Váš požadavek byl úspěšně odeslán "),
                mdtInformation);
    }
    // Closes even when sending failed, because the entry is already written and a second save
    // would add it twice.
    accept();
}
