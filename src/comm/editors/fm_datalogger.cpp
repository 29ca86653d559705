/*
 * Builds the dialog for one logger and runs its three pages: parameter fields tied to the row,
 * live diagnostics and the module grid. The constructor creates the widgets and loads the row;
 * afterwards the form mode and the form state together decide whether the fields accept typing.
 * Live requests need both Reader(), which creates the communication object on first use, and
 * Address(), which must yield a bus address, before HwAsk sends anything. FClosing is shared by
 * all of them: each way out of the window sets it, and the longer reads check it after every
 * answer. Callers set mode and state before showing the window, since showEvent is what starts the
 * reader.
 */
#include "comm/editors/fm_datalogger.h"

#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_modul.h"
#include "comm/editors/fr_idvar.h"
#include "comm/editors/u_hw_common.h"
#include "comm/qor_dlr_thread.h"
#include "comm/qor_dlr_zelk2123.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_template.h"
#include "core/util/qor_utils.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

// The first ten ids are the two groups of five memory labels, the last three the configuration
// counts. Each has a label that the constructor enters in IdVarLabels under the same id.
const std::uint16_t TfmDatalogger::kIdVars[13] = {0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0401, 0x0402,
                                                  0x0403, 0x0404, 0x0405, 0x1007, 0x1008, 0x100A};

namespace {

// Leads every clock request: a read sends it alone, a write appends the new time to it, so both
// work on the same area.
const QByteArray kClockArea = QByteArray::fromHex("00000000070003");
const QString kNoAnswer = QStringLiteral("[neodpovídá]");

// The code travels as item data, apart from the position in the list: "RS 232" stands at index 1
// but carries 2. Captions are UTF-8, object names Latin-1.
QComboBox* List(QWidget* parent, const char* name, std::initializer_list<std::pair<const char*, int>> items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (const auto& [text, value] : items)
        c->addItem(QString::fromUtf8(text), value);
    return c;
}

// Prefers the customer the object itself belongs to; when there is no object, or the lookup gives
// nothing of that class, the current customer stands in. The caller still has to check the result
// for null.
TqorCustomer* CustomerOf(const TqorBaseObject* o)
{
    if (o)
        if (auto* c = dynamic_cast<TqorCustomer*>(ModelCustomer(o->ci)))
            return c;
    return HwCurrentCustomer();
}

}  // namespace

// All fields must exist before LoadData at the end, because FBinding reaches only those registered
// with it by then. With a null logger the module grid gets an empty list.
TfmDatalogger::TfmDatalogger(TqorDatalogger* aDatalogger, QWidget* parent) : QDialog(parent), FDatalogger(aDatalogger)
{
    setObjectName(QStringLiteral("fmDatalogger"));
    setWindowTitle(QStringLiteral("Datalogger"));
    resize(900, 640);
    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl, 1);

    // ---- "Parametry"
    auto* tsParams = new QWidget;
    tsParams->setObjectName(QStringLiteral("tsParameters"));
    auto* pl = new QVBoxLayout(tsParams);
    auto* gb = new QGroupBox(QStringLiteral(" Parametry "), tsParams);
    gb->setObjectName(QStringLiteral("gbParameters"));
    auto* form = new QFormLayout(gb);
    // Text creates the field as a child of the dialog; adding it to the form layout moves it under
    // the group box.
    auto text = [&](const char* caption, const char* name, bool ro = false) {
        QLineEdit* e = Text(name, ro);
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    // Lists are registered with FBinding here, as Text does for line edits, so loading and
    // SetEditable cover both kinds.
    auto list = [&](const char* caption, QComboBox* c) {
        FBinding.AddList(c);
        form->addRow(QString::fromUtf8(caption), c);
    };
    text("Zak ID:", "ddb_customer_id", true);
    // The list has one item; a stored area that is none of them is kept.
    list("HW lokalita:", List(gb, "ddb_hardware_area_id", {{"HW lokalita", 0}}));
    text("DLR ID:", "ddb_datalogger_id", true);
    text("Adresa:", "ddb_address");
    text("Verze:", "ddb_version");
    text("SN:", "ddb_serial_number");
    // The reader's link codes: 2 a serial line, anything else TCP.
    list("Připojení:", List(gb, "ddb_connection_type", {{"TCP/IP protokol", 0}, {"RS 232", 2}}));
    text("IP adresa:", "ddb_ip_address");
    text("Port:", "ddb_port");
    list("Aktivní:", List(gb, "ddb_active", {{"neaktivní", 0}, {"aktivní", 1}}));
    text("Status:", "ddb_state", true);
    text("Poslední změna:", "ddb_timestamp_changed", true);
    text("Místo:", "xml_place");
    text("MAC :", "xml_mac");
    text("Poznámka:", "xml_note");
    auto* gsm = new QCheckBox(QStringLiteral("GSM instalováno"), gb);
    gsm->setObjectName(QStringLiteral("cbGSM"));
    form->addRow(QString(), gsm);
    pl->addWidget(gb);
    pl->addStretch();
    PageControl->addTab(tsParams, QStringLiteral("Parametry"));

    // ---- "Diagnostika"
    auto* tsDiag = new QWidget;
    tsDiag->setObjectName(QStringLiteral("tsDiagnostics"));
    auto* dl = new QGridLayout(tsDiag);
    auto* gbState = new QGroupBox(QStringLiteral(" Stavové informace "), tsDiag);
    auto* sl = new QGridLayout(gbState);
    hw_version = new QLineEdit(gbState);
    hw_version->setObjectName(QStringLiteral("hw_version"));
    hw_version->setReadOnly(true);
    edDate = new QLineEdit(gbState);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setPlaceholderText(QStringLiteral("d.m.rrrr"));
    edTime = new QLineEdit(gbState);
    edTime->setObjectName(QStringLiteral("edTime"));
    edTime->setPlaceholderText(QStringLiteral("h:mm:ss"));
    sl->addWidget(new QLabel(QStringLiteral("Verze:"), gbState), 0, 0);
    sl->addWidget(hw_version, 0, 1, 1, 2);
    sl->addWidget(new QLabel(QStringLiteral("Aktuální datum:"), gbState), 1, 0);
    sl->addWidget(edDate, 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("Aktuální čas:"), gbState), 2, 0);
    sl->addWidget(edTime, 2, 1);
    sl->addWidget(new QLabel(QStringLiteral("Režim sirény:"), gbState), 3, 0);
    auto* autoRead = new QCheckBox(QStringLiteral("Automatické čtení"), gbState);
    autoRead->setObjectName(QStringLiteral("cbAutoRead"));
    sl->addWidget(autoRead, 4, 0, 1, 2);
    btnRead = new QPushButton(QStringLiteral("Číst"), gbState);
    btnRead->setObjectName(QStringLiteral("btnRead"));
    sl->addWidget(btnRead, 4, 2);
    dl->addWidget(gbState, 0, 0);
    // With read set, the five labels are entered in IdVarLabels under consecutive ids: 0x0401 and
    // row 2 give 0x0403, the "Ukládání" row. Without it they stay out of the map and keep their
    // dash.
    auto memoryGroup = [&](const char* title, int firstIdVar, bool read) {
        auto* g = new QGroupBox(QString::fromUtf8(title), tsDiag);
        auto* l = new QFormLayout(g);
        const char* const captions[] = {"Začátek:", "Konec:", "Ukládání:", "Načítá z:", "Obsazeno:"};
        for (int i = 0; i < 5; ++i) {
            auto* v = new QLabel(QStringLiteral("-"), g);
            if (read) {
                const std::uint16_t idvar = std::uint16_t(firstIdVar + i);
                IdVarLabels[idvar] = v;
            }
            l->addRow(QString::fromUtf8(captions[i]), v);
        }
        return g;
    };
    dl->addWidget(memoryGroup(" Pamět pravidelná data ", 0x0301, true), 0, 1);
    dl->addWidget(memoryGroup(" Pamět události", 0x0401, true), 0, 2);
    dl->addWidget(memoryGroup(" Pamět sys. události", 0x0501, false), 1, 1);
    {
        auto* g = new QGroupBox(QStringLiteral(" Konfigurace "), tsDiag);
        auto* l = new QFormLayout(g);
        const std::pair<const char*, std::uint16_t> rows[] = {{"Modulů:", 0x1007}, {"Objektů:", 0x1008}, {"Čidel:", 0x100A}};
        for (const auto& [caption, idvar] : rows) {
            auto* v = new QLabel(QStringLiteral("-"), g);
            IdVarLabels[idvar] = v;
            l->addRow(QString::fromUtf8(caption), v);
        }
        dl->addWidget(g, 1, 2);
    }
    btnWriteClock = new QPushButton(QStringLiteral("Zapsat datum a čas"), tsDiag);
    btnWriteClock->setObjectName(QStringLiteral("btnWriteClock"));
    dl->addWidget(btnWriteClock, 1, 0, Qt::AlignTop | Qt::AlignLeft);
    framIDVar = new TframIDVar(tsDiag);
    dl->addWidget(framIDVar, 2, 0);
    Memo1 = new QPlainTextEdit(tsDiag);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    dl->addWidget(Memo1, 2, 1, 1, 2);
    Button1 = new QPushButton(QStringLiteral("Button1"), tsDiag);
    Button1->setObjectName(QStringLiteral("Button1"));
    dl->addWidget(Button1, 3, 2, Qt::AlignRight);
    PageControl->addTab(tsDiag, QStringLiteral("Diagnostika"));
    // Runs after every group has been built, since it names whatever the map holds by then. The
    // hex number is padded to four digits, so 0x0301 becomes "lbl_0301".
    for (auto& [idvar, label] : IdVarLabels)
        label->setObjectName(QStringLiteral("lbl_") + QString::asprintf("%.4X", idvar));

    // ---- "Moduly"
    auto* tsModules = new QWidget;
    tsModules->setObjectName(QStringLiteral("tsModules"));
    auto* ml = new QGridLayout(tsModules);
    cxGridModules = HwGrid(tsModules, "cxGridModules");
    mdl = std::make_unique<TcxDataSource_Module>(
        nullptr, nullptr, FDatalogger ? TcxList<TqorModule>::Of(&FDatalogger->Modules) : TcxList<TqorModule>());
    mdl->SetColumns({{QString(), 0, QStringLiteral("ID")},
                     {QString(), 1, QStringLiteral("HW lokalita")},
                     {QString(), 2, QStringLiteral("SN")},
                     {QString(), 3, QStringLiteral("Adresa")},
                     {QString(), 4, QStringLiteral("Typ")},
                     {QString(), 5, QStringLiteral("Typ modulu")},
                     {QString(), 6, QStringLiteral("Aktivní")},
                     {QString(), 7, QStringLiteral("Status")}});
    // The view does not take ownership of the model: mdl stays with the unique_ptr, and the
    // destructor has to detach it.
    cxGridModules->setModel(mdl.get());
    // btnModuleEdit opens the record that mdl reports as focused, so the source has to follow the
    // grid's focus.
    mdl->BindFocus(cxGridModules);
    ml->addWidget(cxGridModules, 0, 0, 1, 5);
    // The grid's new-item row: serial number and address of a new module.
    ml->addWidget(new QLabel(QStringLiteral("Nový modul  SN:"), tsModules), 1, 0);
    edNewSN = new QLineEdit(tsModules);
    edNewSN->setObjectName(QStringLiteral("edNewSN"));
    ml->addWidget(edNewSN, 1, 1);
    ml->addWidget(new QLabel(QStringLiteral("Adresa:"), tsModules), 1, 2);
    edNewAddress = new QLineEdit(tsModules);
    edNewAddress->setObjectName(QStringLiteral("edNewAddress"));
    ml->addWidget(edNewAddress, 1, 3);
    btnNewModule = new QPushButton(QStringLiteral("…"), tsModules);
    btnNewModule->setObjectName(QStringLiteral("btnNewModule"));
    btnNewModule->setToolTip(QStringLiteral("Založit modul"));
    ml->addWidget(btnNewModule, 1, 4);
    btnModuleEdit = new QPushButton(QStringLiteral("ID …"), tsModules);
    btnModuleEdit->setObjectName(QStringLiteral("btnModuleEdit"));
    btnModuleEdit->setToolTip(QStringLiteral("Otevřít modul"));
    ml->addWidget(btnModuleEdit, 2, 4);
    auto* lines = new QListWidget(tsModules);
    lines->setObjectName(QStringLiteral("clbLines"));
    for (const char* l : {"RS 485 A", "RS 485 B", "RS 485 C", "RF 1A"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(l), lines);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lines->setMaximumHeight(90);
    ml->addWidget(new QLabel(QStringLiteral("Vyberte linky"), tsModules), 2, 0);
    ml->addWidget(lines, 3, 0, 1, 2);
    auto* search = new QPushButton(QStringLiteral("Prohledat moduly"), tsModules);
    search->setObjectName(QStringLiteral("btnSearchModules"));
    ml->addWidget(search, 3, 2, Qt::AlignTop);
    PageControl->addTab(tsModules, QStringLiteral("Moduly"));

    // ---- bottom panel
    pnlBottom = HwBottomPanel(this, btnAction, btnBack);
    main->addWidget(pnlBottom);

    // HwBottomPanel above has set btnAction and btnBack; the connections here and SetFormState at
    // the end depend on that.
    connect(btnAction, &QPushButton::clicked, this, &TfmDatalogger::aEditExecute);
    connect(btnBack, &QPushButton::clicked, this, &TfmDatalogger::aBackExecute);
    connect(btnRead, &QPushButton::clicked, this, &TfmDatalogger::aReadDlrState);
    connect(btnWriteClock, &QPushButton::clicked, this, &TfmDatalogger::aWriteClock);
    connect(Button1, &QPushButton::clicked, this, &TfmDatalogger::Button1Click);
    connect(btnNewModule, &QPushButton::clicked, this, [this] {
        // The new-item row posted: an added module empties it, so does a refusal.
        UserAddModule(edNewSN->text(), edNewAddress->text());
        edNewSN->clear();
        edNewAddress->clear();
    });
    // The focused record may be none at all; OpenModule does nothing when the row gives no module.
    connect(btnModuleEdit, &QPushButton::clicked, this, [this] { OpenModule(mdl->FocusedRecord()); });
    // The grid shows mdl directly, without a sorting proxy between them, so the view's row number
    // is also the record number in mdl.
    connect(cxGridModules, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { OpenModule(i.row()); });

    PageControl->setCurrentIndex(0);
    // The mode is still the default fmEdit here, so the fields open for editing until the caller
    // sets something else.
    LoadData();
    SetFormState(fsEditing);
}

// Takes things down in the reverse order of their use: first whatever could start a new read, then
// the reader, then the grid's link to its data.
TfmDatalogger::~TfmDatalogger()
{
    // Set first, so that nothing running during the teardown can make Reader() create a new
    // reader.
    FClosing = true;
    // Timer and callback both go before the reader, because a late tick would call AutoIdVarRead
    // on a dialog that is half destroyed.
    framIDVar->Timer1.stop();
    framIDVar->OnInterval = nullptr;
    // Ends the reader thread and waits for it.
    FHWDatalogger.reset();
    // The members, mdl among them, are destroyed before the QDialog base deletes its child
    // widgets, so the grid must let go of the model now.
    cxGridModules->setModel(nullptr);
}

// Registers the field with FBinding at once. The readOnly wish goes to the binding and not to the
// field, because SetFormState switches editability through the binding.
QLineEdit* TfmDatalogger::Text(const char* name, bool readOnly)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    FBinding.AddText(e, readOnly);
    return e;
}

// Whether fields can be edited depends on mode and state together, so the current state is applied
// again after a change of mode. A hidden window is not painted here; showEvent does that later
// with the mode valid then.
void TfmDatalogger::SetFormMode(TFormMode m)
{
    FFormMode = m;
    btnAction->setEnabled(m != fmView);
    SetFormState(FFormState);
    if (isVisible())
        Colour();
}

// The caption names what the next press does: "Uložit" while editing, "Editovat" while browsing.
// Viewing wins over editing: fsEditing with fmView leaves the fields locked, and SetFormMode has
// disabled the button.
void TfmDatalogger::SetFormState(TFormState s)
{
    FFormState = s;
    btnAction->setText(s == fsEditing ? QStringLiteral("Uložit") : QStringLiteral("Editovat"));
    FBinding.SetEditable(s == fsEditing && FFormMode != fmView);
}

void TfmDatalogger::Colour() { HwPaintBottomPanel(pnlBottom, FFormMode); }

// The reader is started here and not in the constructor because the mode is known only now. During
// construction it is still fmEdit, and the test for a new logger in Reader() could not see fmAdd
// or fmAddClose.
void TfmDatalogger::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Colour();
    Reader();
}

// Also serves as the undo: aBackExecute and closeEvent call it to replace typed values with those
// of the logger. The state is applied again after loading so that editability matches it.
void TfmDatalogger::LoadData()
{
    FBinding.Load(FDatalogger);
    SetFormState(FFormState);
    framIDVar->OnInterval = [this] { AutoIdVarRead(); };
}

bool TfmDatalogger::SaveData() { return HwSaveRow(FDatalogger, FBinding, FFormMode, "TfmDatalogger"); }

// One button, two steps: from browsing it asks for the rights and opens the fields, from editing
// it saves. A failed save leaves the state at fsEditing, so the user can correct the values and
// press again.
void TfmDatalogger::aEditExecute()
{
    if (FFormMode == fmView)
        return;
    if (FFormState == fsNormal) {
        // Changing a logger is the administrator's.
        if (!HwCheckRights(false, rAdministrator))
            return;
        SetFormState(fsEditing);
        return;
    }
    if (!SaveData())
        return;
    SetFormState(fsNormal);
    // Remembered and not returned yet: outside fmAddClose the window stays open, and the result
    // goes out when the user later leaves it.
    FResult = QDialog::Accepted;
    if (FFormMode == fmAddClose)
        done(QDialog::Accepted);
}

// Leaving takes two presses while editing: the first drops the changes and returns to browsing,
// the second closes with FResult. In fmView the first press already closes, whatever the state.
void TfmDatalogger::aBackExecute()
{
    if (FFormState == fsNormal || FFormMode == fmView) {
        done(FResult);
        return;
    }
    FResult = QDialog::Rejected;
    LoadData();
    SetFormState(fsNormal);
}

// QDialog would close at once on Esc. Catching the key first gives it the same two steps as the
// back button and keeps it out of the base class.
void TfmDatalogger::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        aBackExecute();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Handles closing by the window frame, which does not pass through done(); FClosing and the result
// are therefore set here on each path that accepts the event.
void TfmDatalogger::closeEvent(QCloseEvent* e)
{
    if (FFormState != fsEditing || FFormMode == fmView) {
        FClosing = true;
        setResult(FResult);
        e->accept();
        return;
    }
    const int answer = HwShowMessage(QStringLiteral("Provedené změny nejsou uloženy! Chcete je uložit?"), mdtConfirmation,
                                     {mbtYes, mbtNo, mbtCancel});
    // When the save fails the event is ignored, so the window stays open with the typed values
    // still in the fields.
    if (answer == mrYes) {
        if (!SaveData()) {
            e->ignore();
            return;
        }
        FResult = QDialog::Accepted;
        SetFormState(fsNormal);
    } else if (answer == mrNo) {
        // Discarding while adding reports Rejected. In the other modes FResult is kept, so a save
        // made earlier in the same window still reports Accepted.
        FResult = FFormMode == fmAddClose || FFormMode == fmAdd ? QDialog::Rejected : FResult;
        LoadData();
        SetFormState(fsNormal);
    } else {
        // Cancel, like any answer other than yes or no, keeps the window open and the editing
        // state untouched.
        e->ignore();
        return;
    }
    FClosing = true;
    setResult(FResult);
    e->accept();
}

// The way out for the buttons and Esc. The flag is set before the base class hides the window, so
// a read still waiting further up the call stack returns instead of going on with the next
// request.
void TfmDatalogger::done(int r)
{
    FClosing = true;
    framIDVar->Timer1.stop();
    QDialog::done(r);
}

// Creates the reader on the first call that may have one and returns the same object afterwards.
// Nothing is remembered about a refusal, so a later call tries again, for instance once the row
// has an id above zero. Every caller has to handle null.
Tqor_dlr_base* TfmDatalogger::Reader()
{
    if (FHWDatalogger)
        return FHWDatalogger.get();
    // FClosing is part of the test so that a late event cannot start a new reader while the window
    // is going away.
    if (!FDatalogger || FFormMode == fmAdd || FFormMode == fmAddClose || FDatalogger->Id() <= 0 || FClosing)
        return nullptr;
    if (HwHooks().CreateReader)
        FHWDatalogger = HwHooks().CreateReader(FDatalogger);
    return FHWDatalogger.get();
}

// Taken from the logger's own field at each call, not from the edit field on the page. Empty when
// there is no logger or the text is not a bus address.
std::optional<std::uint16_t> TfmDatalogger::Address()
{
    return FDatalogger ? HwBusAddress(FDatalogger->FieldStr(QStringLiteral("address"))) : std::nullopt;
}

// Silence and a useless answer are kept apart. No reader, no address or no response gives
// kNoAnswer; a response with a status other than msOK, or one that decodes to nothing, gives "-1".
QString TfmDatalogger::ReadIdVar(std::uint16_t idvar)
{
    Tqor_dlr_base* r = Reader();
    const std::optional<std::uint16_t> a = Address();
    if (!r || !a)
        return kNoAnswer;
    const RHwAnswer answer = HwAsk(r, HwLoggerRequest(rtReadIdVar, qorframe::cmdReadIdVar, idvar, QByteArray(), *a),
                                   &FClosing);
    if (!answer.Response)
        return kNoAnswer;
    const QString v = answer.Response->FCommStatus == msOK ? HwDecodeIdVar(*answer.Response) : QString();
    return v.isEmpty() ? QStringLiteral("-1") : v;
}

// Asks for the version, then the clock, then each id of kIdVars in a request of its own. A step
// that fails shows its own result and the next still runs; only closing the window stops the
// sequence.
void TfmDatalogger::aReadDlrState()
{
    // Old values are wiped before the first check, so a refused or failed read cannot leave
    // earlier figures looking current.
    hw_version->setText(QStringLiteral("[ --- ]"));
    edDate->clear();
    edTime->clear();
    Tqor_dlr_base* r = Reader();
    if (!r) {
        HwShowMessage(QStringLiteral("Datalogger lze číst až po jeho uložení."), mdtWarning);
        return;
    }
    const std::optional<std::uint16_t> a = Address();
    if (!a) {
        HwShowMessage(QStringLiteral("Adresa dataloggeru \"%1\" není čtyřmístné HEX číslo, datalogger nelze číst.")
                          .arg(FDatalogger->FieldStr(QStringLiteral("address"))),
                      mdtWarning);
        return;
    }
    const RHwAnswer version =
        HwAsk(r, HwLoggerRequest(rtReadVersion, qorframe::cmdReadVersion, 0, QByteArray(), *a), &FClosing);
    // The window can be closed while HwAsk waits. Going on would fill the fields of a closing
    // dialog and send further requests.
    if (FClosing)
        return;
    // A link that failed gives its error text as data: not the logger's version.
    if (!version.Response || version.Response->FCommStatus != msOK) {
        hw_version->setText(kNoAnswer);
    } else {
        QByteArray t = version.Response->ResponseMessage.data;
        // The text can come padded with zero bytes, which are cut from the end only: "2.1"
        // followed by three zeros becomes "2.1".
        while (t.endsWith('\0'))
            t.chop(1);
        hw_version->setText(QString::fromLatin1(t));
    }
    const RHwAnswer clock =
        HwAsk(r, HwLoggerRequest(rtReadVersion, qorframe::cmdReadMemory, 0, kClockArea, *a), &FClosing);
    if (FClosing)
        return;
    // The time takes seven bytes, so a shorter answer is not decoded. That case and an invalid
    // time both leave the two fields empty, as cleared at the start.
    if (clock.Response && clock.Response->ResponseMessage.data.size() >= 7) {
        const QDateTime t = Tqor_dlr_zelk2123::BcdTime(clock.Response->ResponseMessage.data, 0);
        if (t.isValid()) {
            // The same patterns that aWriteClock parses, so a clock just read can be written back
            // unchanged: 5 March 2024, 9:07:02 shows as "5.3.2024" and "9:07:02".
            edDate->setText(t.date().toString(QStringLiteral("d.M.yyyy")));
            edTime->setText(t.time().toString(QStringLiteral("h:mm:ss")));
        }
    }
    // Each label is filled as soon as its answer is in, so the page fills up step by step and
    // keeps what it has if the window closes midway.
    for (std::uint16_t idvar : kIdVars) {
        const QString v = ReadIdVar(idvar);
        if (FClosing)
            return;
        // The map's index operator enters a null pointer for an id it does not know, hence the
        // test before use.
        if (QLabel* l = IdVarLabels[idvar])
            l->setText(v);
    }
}

// Called by the interval callback that LoadData installs. FIDVar is read at every tick, so a newly
// chosen variable counts from the next one. Without a reader the shown text is left alone.
void TfmDatalogger::AutoIdVarRead()
{
    if (!FHWDatalogger && !Reader())
        return;
    framIDVar->cxTextEdit1->setText(ReadIdVar(framIDVar->FIDVar));
}

// Rights, then the typed values, then reader and address are checked; the request is built only
// when all of them hold.
void TfmDatalogger::aWriteClock()
{
    if (!HwCheckRights(false, rAdministrator))
        return;
    const QDate d = QDate::fromString(edDate->text().trimmed(), QStringLiteral("d.M.yyyy"));
    const QTime t = QTime::fromString(edTime->text().trimmed(), QStringLiteral("h:mm:ss"));
    TBcdTime bcd{};
    // Evaluated left to right, so the conversion sees only a real date and time: "31.2.2024"
    // already fails at isValid. A year before 2000 and a conversion that returns false end in the
    // same message.
    if (!d.isValid() || !t.isValid() || d.year() < 2000 || !DateTimeToBcd(bcd, QDateTime(d, t))) {
        HwShowMessage(QStringLiteral("Datum a čas nelze zapsat: zadejte platné datum (d.m.rrrr, roky 2000 až 2099) "
                                     "a čas (h:mm:ss)."),
                      mdtWarning);
        return;
    }
    Tqor_dlr_base* r = Reader();
    const std::optional<std::uint16_t> a = Address();
    if (!r || !a) {
        HwShowMessage(QStringLiteral("Datalogger lze číst a nastavit až po jeho uložení s platnou adresou."), mdtWarning);
        return;
    }
    QByteArray data = kClockArea;
    // The length is given because BCD bytes may be zero: at midnight hour, minute and second all
    // are, and an append that stops at a zero byte would cut the time short. Seven leading bytes
    // and seven of time make 14.
    data.append(reinterpret_cast<const char*>(bcd.data()), 7);
    HwAsk(r, HwLoggerRequest(rtReadIdVar, qorframe::cmdWriteMemory, 0, data, *a), &FClosing);
}

// Reads the same clock area as aReadDlrState but writes the raw outcome to Memo1. "Timeout" means
// that no response came; "No response" stands for a missing reader or address and for a response
// with a bad status.
void TfmDatalogger::Button1Click()
{
    Memo1->appendPlainText(QStringLiteral("Čtení clock: "));
    Tqor_dlr_base* r = Reader();
    const std::optional<std::uint16_t> a = Address();
    if (!r || !a) {
        Memo1->appendPlainText(QStringLiteral("No response"));
        return;
    }
    auto request = HwLoggerRequest(rtReadIdVar, qorframe::cmdReadMemory, 0, kClockArea, *a);
    const RHwAnswer answer = HwAsk(r, std::move(request), &FClosing);
    if (!answer.Response) {
        Memo1->appendPlainText(QStringLiteral("Timeout"));
    } else if (answer.Response->FCommStatus == msOK) {
        const RQORMessage& m = answer.Response->ResponseMessage;
        // Each arg call fills the lowest markers left: %1 the idvart, %2 and %3 together the
        // decoded value and the raw bytes in hex, then the wait in milliseconds and the request
        // id.
        Memo1->appendPlainText(QStringLiteral("Idvart: %1 %2 %3  %4[ms]  reqID:%5")
                                   .arg(m.idvart)
                                   .arg(HwDecodeIdVar(*answer.Response), BytesToHex(m.data))
                                   .arg(answer.WaitedMs)
                                   .arg(answer.Response->FID));
    } else {
        Memo1->appendPlainText(QStringLiteral("No response"));
    }
}

// Shared by the double-click and the button. The editor works on the module of the list itself, so
// the grid is refreshed after it closes, whatever its result.
void TfmDatalogger::OpenModule(int row)
{
    TqorModule* m = mdl->Item(row);
    if (!m)
        return;
    TfmModul ed(m, this);
    ed.SetFormMode(fmEdit);
    // Opened browsing: editing asks for the rights first.
    ed.SetFormState(fsNormal);
    ed.exec();
    mdl->DataChanged();
}

// Finds a template, fills a new module from it, lets the user edit that and only then adds it to
// the logger. Until AddModule the module belongs to the local unique_ptr, so every earlier return
// simply drops it.
int TfmDatalogger::UserAddModule(const QString& aSN, const QString& aAddress)
{
    if (!FDatalogger || !HwCheckRights(false, rAdministrator))
        return -1;
    TqorCustomer* c = CustomerOf(FDatalogger);
    if (!c)
        return -1;
    const QString sn = aSN.trimmed();
    const QString address = aAddress.trimmed();
    // The first five characters of the serial number serve as the type name: "AB123-0007" looks
    // for "AB123". Only when no template matches does the user have to pick one.
    const TqorXmlTemplate* t = c->XmlTemplates.GetTemplate(QStringLiteral("type_name"), QStringLiteral("M"), sn.left(5));
    if (!t) {
        TfmXmlTemplate picker(this);
        picker.Initialize(c, QStringLiteral("M"));
        if (picker.exec() == QDialog::Accepted)
            t = picker.FSelectedTemplate;
    }
    // Covers a cancelled picker as well as one accepted with no row selected, since that leaves
    // its template null too.
    if (!t)
        return -1;
    std::unique_ptr<TqorModule> m = FDatalogger->CreateModule(sn, address);
    // Holds m by reference, so it must not be called once m has been moved into the logger.
    auto set = [&m](const char* name, const QVariant& v) { HwSetField(m.get(), name, v); };
    const QString typeName = t->FieldStr(QStringLiteral("type_name"));
    set("xmlcfg", t->FieldStr(QStringLiteral("xml")));
    set("modul_type", typeName);
    set("serial_number", typeName);
    set("modul_id", HwMaxId(QStringLiteral("modul"), QStringLiteral("modul_id")) + 1);
    set("datalogger_sn", FDatalogger->FieldStr(QStringLiteral("datalogger_sn")));
    {
        // The inner block destroys the editor, which was given a raw pointer to the module, before
        // m is handed over.
        TfmModul ed(m.get(), this);
        ed.SetFormMode(fmAddClose);
        ed.SetFormState(fsEditing);
        if (ed.exec() != QDialog::Accepted)
            return -1;
    }
    TqorModule* stored = nullptr;
    // Success needs both a zero return and a stored pointer. After the move m is empty, so the
    // journal entry below has to go through stored.
    if (FDatalogger->AddModule(std::move(m), &stored, true) != 0 || !stored) {
        HwShowMessage(QStringLiteral("Při ukládání dat nastala chyba!\n\nModul nebyl uložen."), mdtError);
        return -1;
    }
    stored->CreateJournal(7, 10, QStringLiteral("Založení modulu"), QString());
    mdl->DataChanged();
    return 1;
}
