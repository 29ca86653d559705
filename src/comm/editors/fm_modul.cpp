/*
 * Edits the fields of one module through a binding between input widgets and the row, lists its
 * elements in a grid, and opens a chosen element, and from there its logger, in further modal
 * dialogs. Two values steer the module dialog: the mode, set from outside, and the state, which
 * the action button switches between normal and editing. Saving runs through ValidateData and then
 * SaveData, both from the button and from the question asked on closing. FResult carries the
 * outcome and becomes the dialog's result. The element dialog has no such cycle: it loads once and
 * stays read-only.
 */
#include "comm/editors/fm_modul.h"

#include "comm/editors/fm_datalogger.h"
#include "comm/editors/u_hw_common.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_module.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The page is built without a parent; addTab in the caller hands it to the tab widget, which then
// deletes it with everything on it. Each call makes a new page, so both dialogs have their own.
QWidget* DiagnosticsPage()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("tsDiagnostics"));
    auto* l = new QFormLayout(w);
    auto* version = new QLineEdit(w);
    version->setReadOnly(true);
    l->addRow(QStringLiteral("Verze:"), version);
    auto* read = new QPushButton(QStringLiteral("Číst"), w);
    l->addRow(QString(), read);
    auto* autoRead = new QCheckBox(QStringLiteral("Automatické čtení"), w);
    autoRead->setEnabled(false);
    l->addRow(QString(), autoRead);
    auto* g = new QGroupBox(QStringLiteral(" Konfigurace "), w);
    auto* gl = new QFormLayout(g);
    for (const char* c : {"Objektů:", "Modulů:", "Čidel:"})
        gl->addRow(QString::fromUtf8(c), new QLabel(g));
    l->addRow(g);
    return w;
}

// The untrimmed text: a blank is no hexadecimal digit.
bool IsHex(const QString& s, bool* nonZero)
{
    *nonZero = false;
    // Sixteen hexadecimal digits fill the 64 bits of toULongLong. A longer text could overflow,
    // convert to 0 and be taken for a zero value.
    if (s.isEmpty() || s.size() > 16)
        return false;
    for (QChar c : s)
        if (!c.isDigit() && !QStringLiteral("ABCDEFabcdef").contains(c))
            return false;
    *nonZero = s.toULongLong(nullptr, 16) != 0;
    // The result and nonZero are separate answers: "0000" returns true with nonZero false, so a
    // caller that refuses zero has to test both.
    return true;
}

}  // namespace

// The order of building matters. The fields join FBinding as they are made and HwBottomPanel
// supplies the buttons; only then can LoadData run, because it ends in SetFormState, which writes
// to btnAction.
TfmModul::TfmModul(TqorModule* aModul, QWidget* parent) : QDialog(parent), FModul(aModul)
{
    setObjectName(QStringLiteral("fmModul"));
    setWindowTitle(QStringLiteral("Modul"));
    resize(760, 520);
    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl, 1);

    auto* tsParams = new QWidget;
    tsParams->setObjectName(QStringLiteral("tsParameters"));
    auto* pl = new QVBoxLayout(tsParams);
    auto* gb = new QGroupBox(QStringLiteral(" Parametry "), tsParams);
    auto* form = new QFormLayout(gb);
    // Makes a bound field with its form row. The returned pointer is kept just for the serial
    // number and the address, which ValidateData and the address default read later.
    auto text = [&](const char* caption, const char* name, bool ro = false) {
        QLineEdit* e = Text(name, ro);
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    auto list = [&](const char* caption, const char* name, const QStringList& items) {
        auto* c = new QComboBox(gb);
        c->setObjectName(QLatin1String(name));
        // Each entry carries its position as item data, so "2 - RS 485 B" carries 2 and "Aktivní"
        // carries 1. Reordering the texts would change the number behind them.
        for (int i = 0; i < items.size(); ++i)
            c->addItem(items[i], i);
        FBinding.AddList(c);
        form->addRow(QString::fromUtf8(caption), c);
    };
    text("Zak ID:", "ddb_customer_id", true);
    list("HW lokalita:", "ddb_hardware_area_id",
         {QStringLiteral("0 - RS485 A + B"), QStringLiteral("1 - RS 485 A"), QStringLiteral("2 - RS 485 B"),
          QStringLiteral("3 - ext485 0"), QStringLiteral("4 - ext485 1"), QStringLiteral("5 - ext485 2"),
          QStringLiteral("6 - ext485 3"), QStringLiteral("7 - ext485 4"), QStringLiteral("8 - ext485 5"),
          QStringLiteral("9 - ext485 6")});
    text("DLR ID:", "ddb_datalogger_id", true);
    text("MDL  ID:", "ddb_modul_id", true);
    ddb_serial_number = text("SN:", "ddb_serial_number");
    ddb_address = text("Adresa:", "ddb_address");
    list("Aktivní:", "ddb_active", {QStringLiteral("Neaktivní"), QStringLiteral("Aktivní")});
    text("Status:", "ddb_state", true);
    text("Změna:", "ddb_timestamp_changed", true);
    pl->addWidget(gb);
    pl->addStretch();
    PageControl->addTab(tsParams, QStringLiteral("Parametry"));
    PageControl->addTab(DiagnosticsPage(), QStringLiteral("Diagnostika"));

    auto* tsElements = new QWidget;
    tsElements->setObjectName(QStringLiteral("tsElements"));
    auto* el = new QVBoxLayout(tsElements);
    cxGridElements = HwGrid(tsElements, "cxGridElements");
    // Handed to the data source by address. Being static, the table outlives the constructor and
    // is shared by all dialogs of this type.
    static const TcxTableView view{{{QStringLiteral("tvELE_element_id"), 0, QStringLiteral("ID")},
                                    {QStringLiteral("tvELE_name"), 1, QStringLiteral("Název")},
                                    {QStringLiteral("tvELE_type"), 2, QStringLiteral("Typ")},
                                    {QStringLiteral("tvELE_index_id"), 3, QStringLiteral("Index ID")},
                                    {QStringLiteral("tvELE_element_address"), 4, QStringLiteral("Adresa")},
                                    {QStringLiteral("tvELE_ram_address"), 5, QStringLiteral("RAM addr")},
                                    {QStringLiteral("tvELE_eee_address"), 6, QStringLiteral("EEE addr")},
                                    {QStringLiteral("tvELE_active"), 7, QStringLiteral("Aktivní")}}};
    // The rows come from the module's own Elements; without a module the source gets a
    // default-made list instead.
    ele = std::make_unique<TcxDataSource_Element>(&view, nullptr, false,
                                                  FModul ? TcxList<TqorElement>::Of(&FModul->Elements)
                                                         : TcxList<TqorElement>());
    cxGridElements->setModel(ele.get());
    ele->BindFocus(cxGridElements);
    el->addWidget(cxGridElements);
    btnElementEdit = new QPushButton(QStringLiteral("ID …"), tsElements);
    btnElementEdit->setObjectName(QStringLiteral("btnElementEdit"));
    btnElementEdit->setToolTip(QStringLiteral("Otevřít prvek"));
    el->addWidget(btnElementEdit, 0, Qt::AlignRight);
    PageControl->addTab(tsElements, QStringLiteral("Prvky"));

    pnlBottom = HwBottomPanel(this, btnAction, btnBack);
    main->addWidget(pnlBottom);

    connect(btnAction, &QPushButton::clicked, this, &TfmModul::aEditExecute);
    connect(btnBack, &QPushButton::clicked, this, &TfmModul::aBackExecute);
    connect(btnElementEdit, &QPushButton::clicked, this, [this] { OpenElement(ele->FocusedRecord()); });
    connect(cxGridElements, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { OpenElement(i.row()); });
    // Leaving the serial number: an empty address takes its last four characters.
    connect(ddb_serial_number, &QLineEdit::editingFinished, this, [this] {
        // Serial number "0012A3F4" gives the address "A3F4". One of another length, or an address
        // already typed, changes nothing.
        const QString sn = ddb_serial_number->text().trimmed();
        if (ddb_address->text().trimmed().isEmpty() && sn.size() == 8)
            ddb_address->setText(sn.mid(4, 4));
    });
    PageControl->setCurrentIndex(0);
    LoadData();
    SetFormState(fsEditing);
}

// The member ele is destroyed before the QDialog base deletes its child widgets, so the grid has
// to let go of the model first.
TfmModul::~TfmModul() { cxGridElements->setModel(nullptr); }

// The dialog is the parent only at first: adding the field to the form layout moves it into the
// group box. The binding gets readOnly here, at registration.
QLineEdit* TfmModul::Text(const char* name, bool readOnly)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    FBinding.AddText(e, readOnly);
    return e;
}

// Whether the fields can be edited depends on mode and state together, so a new mode applies the
// current state again.
void TfmModul::SetFormMode(TFormMode m)
{
    FFormMode = m;
    btnAction->setEnabled(m != fmView);
    SetFormState(FFormState);
}

// The button caption names the next step, not the present state: "Uložit" while editing,
// "Editovat" otherwise. In fmView the fields stay locked whatever the state.
void TfmModul::SetFormState(TFormState s)
{
    FFormState = s;
    btnAction->setText(s == fsEditing ? QStringLiteral("Uložit") : QStringLiteral("Editovat"));
    FBinding.SetEditable(s == fsEditing && FFormMode != fmView);
}

// The mode can still change between construction and display, so the panel is painted here, with
// the mode valid at that moment.
void TfmModul::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    HwPaintBottomPanel(pnlBottom, FFormMode);
}

// Reads the row into the fields again and overwrites what was typed; the paths that drop changes
// rely on this. The state is then applied anew to the fields and the button.
void TfmModul::LoadData()
{
    FBinding.Load(FModul);
    SetFormState(FFormState);
}

// Stops at the first field that fails, after telling the user why. In fmView it returns false
// without a message, so nothing can be saved from there.
bool TfmModul::ValidateData()
{
    if (FFormMode == fmView)
        return false;
    auto refuse = [](const QString& text) {
        HwShowMessage(text, mdtWarning, {mbtOK});
        return false;
    };
    bool nonZero = false;
    if (ddb_address->isEnabled()) {
        // The length is measured on the trimmed text but the digits are checked on the untrimmed
        // one: "12AB " has length 4 and still fails on its blank. "0000" is refused too, as zero.
        // What passes therefore has no blanks around it.
        if (ddb_address->text().trimmed().size() != 4)
            return refuse(QStringLiteral(" Pole adresa nemá delků 4 znaky "));
        if (!IsHex(ddb_address->text(), &nonZero) || !nonZero)
            return refuse(QStringLiteral(" Pole adresa obsahuje neplatné znaky (povoleny pouze HEX) ! "));
    }
    // The same two steps with eight digits. A disabled field is passed over, here as with the
    // address.
    if (ddb_serial_number->isEnabled()) {
        if (ddb_serial_number->text().trimmed().size() != 8)
            return refuse(QStringLiteral(" Pole seriové číslo nemá delků 8 znaků "));
        if (!IsHex(ddb_serial_number->text(), &nonZero) || !nonZero)
            return refuse(QStringLiteral(" Pole seriové číslo obsahuje neplatné znaky (povoleny pouze HEX) ! "));
    }
    return true;
}

bool TfmModul::SaveData() { return HwSaveRow(FModul, FBinding, FFormMode, "TfmModul"); }

// One button, two meanings. In the normal state it asks for administrator rights and opens the
// fields; in the editing state it checks and stores them.
void TfmModul::aEditExecute()
{
    if (FFormMode == fmView)
        return;
    if (FFormState == fsNormal) {
        if (!HwCheckRights(false, rAdministrator))
            return;
        SetFormState(fsEditing);
        return;
    }
    // A refused check or a failed save leaves the dialog in the editing state with the typed text
    // intact, so the user can correct it and try again.
    if (!ValidateData() || !SaveData())
        return;
    SetFormState(fsNormal);
    FResult = QDialog::Accepted;
    // Only fmAddClose closes after a save; in the other modes the dialog stays open in the normal
    // state.
    if (FFormMode == fmAddClose)
        done(QDialog::Accepted);
}

void TfmModul::aBackExecute()
{
    // Always closes; changes being made are dropped first.
    if (FFormState == fsEditing && FFormMode != fmView) {
        // Loading comes first so that the fields show the row's values again before they are
        // locked.
        LoadData();
        SetFormState(fsNormal);
        FResult = QDialog::Rejected;
    }
    done(FResult);
}

// QDialog would answer Escape with reject(). Going through aBackExecute instead drops the changes
// and closes with FResult, without the question closeEvent asks.
void TfmModul::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        aBackExecute();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Asks only when changes may be pending. "Yes" closes after a successful save, "No" reloads the
// row and closes, and any other answer keeps the window open.
void TfmModul::closeEvent(QCloseEvent* e)
{
    if (FFormState != fsEditing || FFormMode == fmView) {
        setResult(FResult);
        e->accept();
        return;
    }
    const int answer = HwShowMessage(QStringLiteral("Provedené změny nejsou uloženy! Chcete je uložit?"), mdtConfirmation,
                                     {mbtYes, mbtNo, mbtCancel});
    if (answer == mrYes) {
        // Ignoring the event keeps the window open when the check or the save fails; otherwise the
        // typed values would be lost.
        if (!ValidateData() || !SaveData()) {
            e->ignore();
            return;
        }
        FResult = QDialog::Accepted;
        SetFormState(fsNormal);
    } else if (answer == mrNo) {
        LoadData();
        SetFormState(fsNormal);
        FResult = QDialog::Rejected;
    } else {
        e->ignore();
        return;
    }
    // The event closes the window without a call to done(), so the result for exec() has to be set
    // by hand.
    setResult(FResult);
    e->accept();
}

// Serves both the button, with the focused row, and a double click, with the clicked row. A row
// without an element opens nothing.
void TfmModul::OpenElement(int row)
{
    TqorElement* e = ele->Item(row);
    if (!e)
        return;
    TfmElement w(e, this);
    w.exec();
}

// ---------------------------------------------------------------------------
TfmElement::TfmElement(TqorElement* aElement, QWidget* parent) : QDialog(parent), FElement(aElement)
{
    setObjectName(QStringLiteral("fmElement"));
    setWindowTitle(QStringLiteral("Prvek"));
    resize(520, 420);
    auto* main = new QVBoxLayout(this);
    auto* pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(pc, 1);
    auto* tsParams = new QWidget;
    auto* pl = new QVBoxLayout(tsParams);
    auto* gb = new QGroupBox(QStringLiteral(" Parametry "), tsParams);
    auto* form = new QFormLayout(gb);
    // Registered as read-only with the binding too, not just in the widget, since the binding also
    // handles whether fields can be edited.
    auto text = [&](const char* caption, const char* name) {
        auto* e = new QLineEdit(gb);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        FBinding.AddText(e, true);
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    text("Nazev:", "ddb_name");
    text("Adresa:", "ddb_element_address");
    text("Status:", "ddb_state");
    text("Zak ID:", "ddb_customer_id");
    text("Poslední změna:", "ddb_timestamp_changed");
    auto* dlr = new QHBoxLayout;
    auto* dlrEdit = new QLineEdit(gb);
    dlrEdit->setObjectName(QStringLiteral("ddb_datalogger_id"));
    dlrEdit->setReadOnly(true);
    FBinding.AddText(dlrEdit, true);
    btnDatalogger = new QPushButton(QStringLiteral("…"), gb);
    btnDatalogger->setObjectName(QStringLiteral("btnDatalogger"));
    btnDatalogger->setMaximumWidth(32);
    dlr->addWidget(dlrEdit);
    dlr->addWidget(btnDatalogger);
    form->addRow(QStringLiteral("DLR ID:"), dlr);
    // Shown but not bound to the row.
    for (const auto& [caption, name] : {std::pair{"Aktivní:", "ddb_active"}, {"HW lokalita:", "ddb_hardware_area_id"}}) {
        auto* c = new QComboBox(gb);
        c->setObjectName(QLatin1String(name));
        c->setEnabled(false);
        form->addRow(QString::fromUtf8(caption), c);
    }
    pl->addWidget(gb);
    pl->addStretch();
    pc->addTab(tsParams, QStringLiteral("Parametry"));
    pc->addTab(DiagnosticsPage(), QStringLiteral("Diagnostika"));
    QPushButton* action = nullptr;
    QPushButton* back = nullptr;
    main->addWidget(HwBottomPanel(this, action, back));
    // The shared panel always brings an action button; nothing can be saved here, so it is
    // disabled and only the back button works.
    action->setEnabled(false);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDatalogger, &QPushButton::clicked, this, &TfmElement::OpenDatalogger);
    FBinding.Load(FElement);
    FBinding.SetEditable(false);
}

// Goes from the element to its module and on to the logger, and does nothing if a link is missing.
// The view mode is set before exec(), so the logger editor opens locked.
void TfmElement::OpenDatalogger()
{
    TqorModule* m = FElement ? FElement->Module() : nullptr;
    TqorDatalogger* d = m ? m->Datalogger : nullptr;
    if (!d)
        return;
    TfmDatalogger w(d, this);
    w.SetFormMode(fmView);
    w.exec();
}
