/*
 * Dialog that turns a typed module serial with its model suffix into a request for
 * CreateObjectFromModule, either for a new object on a tab or for an existing one. The constructor
 * fills the lists and connects the signals; the first show then copies the fields of oObject over
 * the proposals, so the owner sets oObject or oGrLoc between the two. Typing runs ParseModule,
 * which leaves the accepted serial in lblSN and the model in lblModel. Zalozit checks and sends
 * those label texts, not the raw field, so the labels link parsing with creation.
 */
#include "views/tiles/fm_novy_modul.h"

#include "core/data/dm_main.h"
#include "core/data/u_new_module.h"
#include "core/model/u_qor_customer.h"
#include "views/tiles/u_grcustomer.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    return l;
}

}  // namespace

TfrmNovyModul::TfrmNovyModul(TMainDataModule* dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("frmNovyModul"));
    setWindowTitle(QString::fromUtf8("Nový objekt"));

    cbDLR = new QComboBox(this);
    cbDLR->setObjectName(QStringLiteral("cbDLR"));
    cbDLR->setMinimumWidth(420);
    edObjectSN = new QLineEdit(this);
    edObjectSN->setObjectName(QStringLiteral("edObjectSN"));
    edModulSN = new QLineEdit(QStringLiteral("00"), this);
    edModulSN->setObjectName(QStringLiteral("edModulSN"));
    // The loss of focus is caught by this filter, because the fuller check of ParseModule(true)
    // runs only then and not at each typed character.
    edModulSN->installEventFilter(this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edTyp = new QLineEdit(this);
    edTyp->setObjectName(QStringLiteral("edTyp"));
    edVyrCislo = new QLineEdit(this);
    edVyrCislo->setObjectName(QStringLiteral("edVyrCislo"));
    edVyrCislo->setEnabled(false);
    cbCriterion1 = new QComboBox(this);
    cbCriterion1->setObjectName(QStringLiteral("cbCriterion1"));
    cbCriterion2 = new QComboBox(this);
    cbCriterion2->setObjectName(QStringLiteral("cbCriterion2"));
    lblCriterion1 = new QLabel(this);
    lblCriterion1->setObjectName(QStringLiteral("lblCriterion1"));
    lblCriterion2 = new QLabel(this);
    lblCriterion2->setObjectName(QStringLiteral("lblCriterion2"));
    lblSN = new QLabel(this);
    lblSN->setObjectName(QStringLiteral("lblSN"));
    lblModel = new QLabel(this);
    lblModel->setObjectName(QStringLiteral("lblModel"));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    lblInfo->hide();
    btnZalozit = new QPushButton(QString::fromUtf8("Založit"), this);
    btnZalozit->setObjectName(QStringLiteral("btnZalozit"));
    btnZalozit->setDefault(true);
    btnZpet = new QPushButton(QString::fromUtf8("Zpět"), this);
    btnZpet->setObjectName(QStringLiteral("btnZpet"));

    auto* form = new QFormLayout;
    form->addRow(Caption(QStringLiteral("Datalogger"), this), cbDLR);
    form->addRow(Caption(QStringLiteral("Objekt SN"), this), edObjectSN);
    auto* modulRow = new QHBoxLayout;
    modulRow->addWidget(edModulSN, 1);
    modulRow->addWidget(lblSN);
    modulRow->addWidget(lblModel);
    form->addRow(Caption(QStringLiteral("Modul"), this), modulRow);
    form->addRow(QString(), lblInfo);
    form->addRow(Caption(QString::fromUtf8("Název"), this), edName);
    form->addRow(Caption(QStringLiteral("Typ"), this), edTyp);
    form->addRow(Caption(QString::fromUtf8("Výr. číslo"), this), edVyrCislo);
    auto* c1 = new QHBoxLayout;
    c1->addWidget(cbCriterion1, 1);
    c1->addWidget(lblCriterion1, 1);
    form->addRow(Caption(QStringLiteral("Kriterium"), this), c1);
    auto* c2 = new QHBoxLayout;
    c2->addWidget(cbCriterion2, 1);
    c2->addWidget(lblCriterion2, 1);
    form->addRow(Caption(QStringLiteral("Kriterium"), this), c2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnZalozit);
    buttons->addWidget(btnZpet);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);

    // Creation: loggers, the proposed serial, the criteria with their limits.
    TqorCustomer* c = FDm ? FDm->WizardCustomer() : nullptr;
    if (c) {
        // FLoggers and the box are filled in step, so an index of cbDLR is also an index into
        // FLoggers; ChosenLogger depends on that.
        for (const auto& d : c->Dataloggers) {
            FLoggers.push_back(d.get());
            cbDLR->addItem(d->GetUserName());
        }
        // The last choice is kept as an index in text form. With three loggers "2" selects the
        // third one, while "3" or a text that is no number leaves the box without a choice.
        bool ok = false;
        const int last = FDm->FlastValues.toInt(&ok);
        cbDLR->setCurrentIndex(ok && last >= 0 && last < cbDLR->count() ? last : -1);
        edObjectSN->setText(c->GetFreeObjectSN());
        edName->setText(edObjectSN->text());
    } else {
        cbDLR->setCurrentIndex(-1);
    }
    // Each criterion keeps the limit text of its own row, whatever the other
    // rows hold (a long or empty criterion text cannot shift the limits).
    const auto criteria = FDm ? FDm->GetShowTypePairs(3, lngCZ, 20, lngDE, 50) : QList<QPair<QString, QString>>{};
    for (const auto& [text, limit] : criteria) {
        cbCriterion1->addItem(text);
        cbCriterion2->addItem(text);
        slMeze << limit;
    }
    // Qt selects the first entry when items are added to an empty box, so the choice is cleared
    // here; otherwise the first criterion would go into the request unasked.
    cbCriterion1->setCurrentIndex(-1);
    cbCriterion2->setCurrentIndex(-1);
    lblCriterion1->clear();
    lblCriterion2->clear();

    // The signals are connected after the lists are filled, so the filling above neither
    // overwrites FlastValues nor starts the parser.
    connect(cbDLR, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FDm && i >= 0)
            FDm->FlastValues = QString::number(i);
    });
    connect(cbCriterion1, &QComboBox::currentIndexChanged, this, [this] { CriterionChanged(1); });
    connect(cbCriterion2, &QComboBox::currentIndexChanged, this, [this] { CriterionChanged(2); });
    connect(edModulSN, &QLineEdit::textChanged, this, [this] { ParseModule(false); });
    connect(btnZalozit, &QPushButton::clicked, this, [this] { Zalozit(); });
    connect(btnZpet, &QPushButton::clicked, this, &QDialog::reject);

    if (parent) {
        // The size has to be settled before the centring, which subtracts half of it from the
        // centre of the parent's window: with the centre at x 800 and a width of 500 the left edge
        // lands at 550.
        adjustSize();
        const QWidget* w = parent->window();
        move(w->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

TfrmNovyModul::~TfrmNovyModul() = default;

// FActivated limits the filling to the first show; hiding and showing the dialog again keeps what
// the user has typed.
void TfrmNovyModul::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!FActivated) {
        FActivated = true;
        Activate();
    }
}

void TfrmNovyModul::Activate()
{
    edModulSN->setFocus();
    if (!oObject)
        return;
    edObjectSN->setText(oObject->FieldStr(QStringLiteral("object_sn")));
    edName->setText(oObject->FieldStr(QStringLiteral("name")));
    // findText gives -1 for a criterion that is not in the list, which leaves the box empty
    // instead of choosing a wrong row.
    cbCriterion1->setCurrentIndex(cbCriterion1->findText(oObject->FieldStr(QStringLiteral("criterion1"))));
    cbCriterion2->setCurrentIndex(cbCriterion2->findText(oObject->FieldStr(QStringLiteral("criterion2"))));
    // Called directly as well, because the boxes send no signal when the index stays the same.
    CriterionChanged(1);
    CriterionChanged(2);
}

// The event is passed on after the parsing, so the line edit still handles its own loss of focus.
bool TfrmNovyModul::eventFilter(QObject* o, QEvent* e)
{
    if (o == edModulSN && e->type() == QEvent::FocusOut)
        ParseModule(true);
    return QDialog::eventFilter(o, e);
}

// The box index selects the text in slMeze, which was filled row by row with both boxes; without a
// choice the label is emptied, and Zalozit then sends an empty limit.
void TfrmNovyModul::CriterionChanged(int which)
{
    QComboBox* box = which == 1 ? cbCriterion1 : cbCriterion2;
    QLabel* label = which == 1 ? lblCriterion1 : lblCriterion2;
    const int i = box->currentIndex();
    label->setText(i >= 0 && i < slMeze.size() ? slMeze.at(i) : QString());
}

// While typing, an incomplete text just empties the labels. On leaving, a missing interface letter
// is filled in and an unknown one is reported, so the user is not warned in the middle of a
// serial.
void TfrmNovyModul::ParseModule(bool leaving)
{
    RModuleInput in = RModuleInput::Split(edModulSN->text());
    if (leaving) {
        // A suffix part that is not two characters long gets R appended: "2" becomes "2R" and
        // passes the letter check below, while an empty part becomes "R", has no second character
        // and is refused.
        if (in.X.size() != 2) {
            in.X += QLatin1Char('R');
            lblModel->setText(in.Model());
        }
        const QChar letter = in.X.size() >= 2 ? in.X.at(1) : QChar();
        if (letter != u'E' && letter != u'R' && letter != u'W') {
            lblSN->clear();
            lblModel->clear();
            lblInfo->setText(QStringLiteral("Nezname rozhrani R,E,W"));
            lblInfo->show();
            return;
        }
    }
    // The labels are filled only for an eight-character serial whose suffix starts with a digit
    // from 1 to 5. Zalozit tests the length of lblSN again, so emptying the labels here is what
    // blocks the creation.
    if (in.S.size() == 8 && !in.X.isEmpty() && in.X.at(0) >= u'1' && in.X.at(0) <= u'5') {
        lblSN->setText(in.S);
        lblModel->setText(in.Model());
        lblInfo->hide();
        lblInfo->clear();
    } else {
        lblSN->clear();
        lblModel->clear();
    }
}

TqorDatalogger* TfrmNovyModul::ChosenLogger() const
{
    const int i = cbDLR->currentIndex();
    return i >= 0 && size_t(i) < FLoggers.size() ? FLoggers[size_t(i)] : nullptr;
}

// The checks run in a fixed order and the first failure is shown alone; the form keeps its content
// so that the user can correct it.
bool TfrmNovyModul::Zalozit()
{
    auto refuse = [this](const QString& text) {
        if (FDm && FDm->ShowMessage)
            FDm->ShowMessage(text, mdtWarning, TMessageButtons{mbtOK}, mbtOK);
        return false;
    };
    const QString model = lblModel->text();
    // A module with a self-contained interface may go without a datalogger; for the others the
    // choice is required.
    if (!IsSelfContainedInterface(ModuleInterface(model)) && !ChosenLogger())
        return refuse(QStringLiteral("Neni zvolen datalogger "));
    if (lblSN->text().size() != 8 || !IsCompleteModuleModel(model))
        return refuse(QStringLiteral("Neni spravne vyplnen modul"));
    if (edObjectSN->text().size() != 6)
        return refuse(QStringLiteral("Neni spravne vyplnen objekt SN"));
    if (!FDm)
        return false;

    RNewModuleRequest r;
    r.ModuleSn = lblSN->text();
    r.Model = model;
    r.ObjectSn = edObjectSN->text();
    r.ObjectName = edName->text();
    r.Criterion1 = cbCriterion1->currentText();
    r.Criterion2 = cbCriterion2->currentText();
    r.Limit1 = lblCriterion1->text();
    r.Limit2 = lblCriterion2->text();
    r.Datalogger = ChosenLogger();
    r.Object = oObject;
    // An existing object takes precedence, so the tab is passed on only when a new object is to be
    // made.
    r.Tab = oObject ? nullptr : oGrLoc;
    if (CreateObjectFromModule(*FDm, r) != 0)
        return false;  // the user has been told; the form stays as it is

    // For a new object the next free serial is proposed at once, also as the name. With oObject
    // set, both fields keep the values of the edited object.
    if (TqorCustomer* c = FDm->WizardCustomer()) {
        if (!oObject) {
            edObjectSN->setText(c->GetFreeObjectSN());
            edName->setText(edObjectSN->text());
        }
    }
    // The first four characters stay for the next module. The change of text runs
    // ParseModule(false), which renews the labels from the shortened text.
    edModulSN->setText(edModulSN->text().left(4));
    edModulSN->setFocus();
    return true;
}
