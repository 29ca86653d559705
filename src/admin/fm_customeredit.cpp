// The customer editor: building the window, opening it over a customer,
// edit mode, saving and closing. The location grid, the company list, the
// test buttons and the installation page live in their own files.
#include "admin/fm_customeredit.h"

#include "admin/fm_customeredit_parts.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/qor_utils.h"
#include "core/util/u_general_utils.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace CustomerEditLists;
using namespace CustomerEditParts;

// A QPointer turns null by itself when the dialog is destroyed, so code that tests it does not
// meet a dangling pointer.
QPointer<TfrmCustomerEdit> frmCustomerEdit;

namespace CustomerEditParts {

// This table ties a column of the customer record to the object name and length limit of its edit.
// Building, loading, change marks and saving walk it, so a new column needs a row here. It also
// needs a call of line() in BuildCustomerTab: that method types its own labels and order, and an
// edit without such a call gets no place in the grid.
const QList<RCustomerColumn>& CustomerColumns()
{
    static const QList<RCustomerColumn> columns{
        {"name", "edName", "Název zákazníka", 255},
        {"name_short", "edNameShort", nullptr, 10},
        {"street", "edStreet", "Ulice", 50},
        {"town", "edTown", "Město", 50},
        {"postcode", "edPostcode", "PSČ", 50},
        {"country", "edCountry", "Země", 50},
        {"ico", "edIco", "IČO", 20},
        {"dic", "edDic", "DIČ", 20},
        {"web", "edWeb", "Web", 50},
        {"phone", "edPhone", "Telefon", 20},
        {"email", "edEmail", "E-mail", 50},
        {"department", "edDepartment", "Oddělení", 255},
        {"department_short", "edDepartmentShort", nullptr, 10},
        {"department_building", "edDepartmentBuilding", "Budova", 50},
        {"department_floor", "edDepartmentFloor", "Podlaží", 5},
        {"department_location", "edDepartmentLocation", "Areál", 50},
    };
    return columns;
}

// The position of a caption is its stored number. OpenCustomerMode puts it into the item's user
// data and SaveClientSettings collects it for "hint_field", so a caption inserted in the middle
// would shift the meaning of settings already saved; add new ones at the end.
const QStringList& QuickViewCaptions()
{
    static const QStringList captions{
        QStringLiteral("ID"),          QString::fromUtf8("Název"),     QString::fromUtf8("Dlouhý název"),
        QString::fromUtf8("Kritérim"), QString::fromUtf8("Kritérium 2"), QString::fromUtf8("Místnost"),
        QString::fromUtf8("Řidič"),    QStringLiteral("SPZ"),          QStringLiteral("Aktualizace"),
        QStringLiteral("GPS akt."),    QStringLiteral("GPS pozice")};
    return captions;
}

// The order counts here too: when the dialog opens, a caption is looked up in "oe_hide" by its
// position plus one, so the third one, "Víko", is checked when the list holds 3.
const QStringList& HiddenElementCaptions()
{
    static const QStringList captions{QStringLiteral("Teplota INT"), QStringLiteral("Teplota EXT*"),
                                      QString::fromUtf8("Víko"), QStringLiteral("Teplota EXT"),
                                      QStringLiteral("Teplota INT*")};
    return captions;
}

// Through the reference, typeid gives the class that was really thrown, not std::exception, so the
// log line written by aPostExecute can tell one kind of failure from another.
QString ClassNameOf(const std::exception& e)
{
    int status = 0;
    // __cxa_demangle returns a buffer taken with malloc, so it has to go back through std::free;
    // the default deleter of unique_ptr would use delete and must not be used here.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    // When the name cannot be demangled the raw type name is returned, so the caller still has
    // something to log.
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(typeid(e).name());
}

} // namespace CustomerEditParts

namespace {

// Returns the same pointer with its own type, so a widget can be made, named and assigned in one
// expression. The names are more than labels: loading, saving and SetEditMode find controls with
// findChild by these strings, so a renamed control has to be renamed there as well.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A limit of 0 means that no limit is set and the line edit keeps Qt's own default length; the
// settings pages use it that way, while the customer columns pass their limit from the table.
QLineEdit* Edit(QWidget* parent, const char* name, int limit, bool password = false)
{
    auto* e = Named(new QLineEdit(parent), name);
    if (limit > 0)
        e->setMaxLength(limit);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* s = Named(new QSpinBox(parent), name);
    // The range has to come before the value. QSpinBox clamps a value to the range it has at that
    // moment, which is 0 to 99 for a new box, so a larger start value set first would be cut down.
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TfrmCustomerEdit::TfrmCustomerEdit(QWidget* AOwner, TqorCustomer* AqorCustomer, TCustomerEditType CustomerEditType,
                                   TMainDataModule* dm)
    : QDialog(AOwner), FDm(dm ? dm : MainDataModule.data()), FCustomer(AqorCustomer), FEditType(CustomerEditType)
{
    // Build must run first, because both modes work on the widgets, actions and bind lists it
    // creates. When dm is null the global MainDataModule is taken instead, and that may be null
    // too, which is why the methods test FDm before using it.
    Build();
    if (FEditType == cetInstall)
        OpenInstallMode();
    else
        OpenCustomerMode();
}

// The unnamed string is not read; it only selects this overload. FInformation is set before
// anything else runs and makes aEditExecute return at once, so the window stays read-only even if
// the action is triggered from code.
TfrmCustomerEdit::TfrmCustomerEdit(QWidget* AOwner, TqorCustomer* AqorCustomer, TCustomerEditType CustomerEditType,
                                   const QString& /*edit*/, TMainDataModule* dm)
    : QDialog(AOwner), FDm(dm ? dm : MainDataModule.data()), FCustomer(AqorCustomer), FEditType(CustomerEditType),
      FInformation(true)
{
    Build();
    setWindowTitle(QString::fromUtf8("Informace o zákazníkovi"));
    // Only the customer's own tab stays; nothing can be edited.
    while (PageControl->count() > 1)
        PageControl->removeTab(PageControl->count() - 1);
    // removeTab takes a page out of the tab widget but does not delete it. That matters, because
    // loading still reaches the controls on these pages through findChild and the bind lists; they
    // just have to stay out of sight.
    for (QWidget* page : {tsCompany, tsSystem, tsWeb, tsService, tsView, tsTech, tsObject, tsDiag, tsInstall})
        page->hide();
    btnFunction->hide();
    OpenCustomerMode();
    aEdit->setEnabled(false);
}

TfrmCustomerEdit::~TfrmCustomerEdit() = default;

// Creates every control once and fills FClientBinds and FCustomerBinds on the way; no customer
// data is read yet. The actions come before the pages because BuildCustomerTab puts aCopyToCompany
// into a menu. The pages are created without a parent and get one from addTab.
void TfrmCustomerEdit::Build()
{
    setObjectName(QStringLiteral("frmCustomerEdit"));
    setWindowTitle(QString::fromUtf8("Nastavení zákazníka"));
    // Both are function members that can be replaced from outside the method; they may also be
    // empty, so Plain and the loudness slider test them before calling.
    ShowPlain = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    SetVolume = [](int device, quint32 volume) { return SetWaveOutVolume(device, volume); };

    aEdit = Named(new QAction(QStringLiteral("Editovat"), this), "aEdit");
    aPost = Named(new QAction(QString::fromUtf8("Uložit"), this), "aPost");
    aCancel = Named(new QAction(QString::fromUtf8("Zpět"), this), "aCancel");
    aCopyToCompany = Named(new QAction(QString::fromUtf8("Zkopírovat data do adresáře"), this), "aCopyToCompany");
    connect(aEdit, &QAction::triggered, this, [this] { aEditExecute(); });
    connect(aPost, &QAction::triggered, this, [this] { aPostExecute(); });
    // Leaving goes through close() and so through closeEvent, where unsaved changes are asked
    // about. The button and reject() take the same way.
    connect(aCancel, &QAction::triggered, this, [this] { close(); });
    connect(aCopyToCompany, &QAction::triggered, this, [this] { aCopyToCompanyExecute(); });

    PageControl = Named(new QTabWidget(this), "PageControl");
    tsCustomer = BuildCustomerTab();
    tsCompany = BuildCompanyTab();
    tsSystem = BuildSystemTab();
    tsWeb = BuildWebTab();
    tsService = BuildServiceTab();
    tsView = BuildViewTab();
    tsTech = BuildTechTab();
    tsObject = BuildObjectTab();
    tsDiag = BuildDiagTab();
    tsInstall = BuildInstallTab();
    PageControl->addTab(tsCustomer, QString::fromUtf8("Zákazník"));
    PageControl->addTab(tsCompany, QString::fromUtf8("Adresář"));
    PageControl->addTab(tsSystem, QString::fromUtf8("Systém"));
    PageControl->addTab(tsWeb, QStringLiteral("Web a Email"));
    PageControl->addTab(tsService, QString::fromUtf8("Servisní texty"));
    PageControl->addTab(tsView, QString::fromUtf8("Zobrazení"));
    PageControl->addTab(tsTech, QStringLiteral("Technologie"));
    PageControl->addTab(tsObject, QStringLiteral("Objekt"));
    PageControl->addTab(tsDiag, QStringLiteral("Diagnostika"));
    PageControl->addTab(tsInstall, QStringLiteral("Instalace"));

    btnFunction = Named(new QPushButton(QStringLiteral("Editovat"), this), "btnFunction");
    btnCancel = Named(new QPushButton(QString::fromUtf8("Zpět"), this), "btnCancel");
    // The button has no fixed meaning: the action is chosen at the moment of the click from
    // FEditType and FEditMode. SetEditMode changes its text to match, so a new mode needs both
    // places changed.
    connect(btnFunction, &QPushButton::clicked, this, [this] {
        if (FEditType == cetInstall)
            aInstall->trigger();
        else if (FEditMode)
            aPost->trigger();
        else
            aEdit->trigger();
    });
    connect(btnCancel, &QPushButton::clicked, aCancel, &QAction::trigger);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnFunction);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addLayout(buttons);
    resize(980, 720);
}

QWidget* TfrmCustomerEdit::BuildCustomerTab()
{
    auto* page = Named(new QWidget, "tsCustomer");
    gbInfo = Named(new QGroupBox(QStringLiteral("Informace"), page), "gbInfo");
    gbInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = Named(new QMenu(gbInfo), "pmInfo");
    popup->addAction(aCopyToCompany);
    connect(gbInfo, &QWidget::customContextMenuRequested, this,
            [popup, this](const QPoint& p) { popup->popup(gbInfo->mapToGlobal(p)); });

    auto* grid = new QGridLayout(gbInfo);
    // Keyed by column name, so the layout below can place the edits in an order of its own. A
    // column that is not in CustomerColumns gives a null pointer, so the names used below must
    // match the table exactly.
    QHash<QString, QLineEdit*> edits;
    for (const RCustomerColumn& c : CustomerColumns())
        edits.insert(QLatin1String(c.Column), Edit(gbInfo, c.Name, c.Limit));
    for (QLineEdit* e : std::as_const(edits))
        e->installEventFilter(this);
    // The alias sits beside the customer's name but is no column of the customer record. It is
    // read and written as the workstation setting "ClientAlias", which is why it is made outside
    // the table and gets no change mark.
    auto* alias = Edit(gbInfo, "edClientAlias", 50);
    alias->installEventFilter(this);
    alias->setPlaceholderText(QStringLiteral("Alias stanice"));
    cbContactUser = Named(new QComboBox(gbInfo), "cbContactUser");
    cbDepartmentContactUser = Named(new QComboBox(gbInfo), "cbDepartmentContactUser");
    // The customer's address on the left, its department on the right.
    int row = 0;
    int base = 0;
    // Adds one labelled row. A single widget spans three columns and several widgets take one
    // each: name, short name and alias land in columns 1, 2 and 3, while the street alone covers 1
    // to 3. Row and base are captured by reference, so changing them moves the rows that follow.
    auto line = [&](const QString& label, QList<QWidget*> widgets) {
        grid->addWidget(new QLabel(label, gbInfo), row, base);
        int col = base + 1;
        for (QWidget* w : widgets)
            grid->addWidget(w, row, col++, 1, widgets.size() == 1 ? 3 : 1);
        ++row;
    };
    auto e = [&](const char* column) -> QWidget* { return edits.value(QLatin1String(column)); };
    for (QWidget* w : {e("name_short"), e("department_short"), static_cast<QWidget*>(alias)})
        w->setMaximumWidth(110);
    line(QString::fromUtf8("Název zákazníka"), {e("name"), e("name_short"), alias});
    line(QStringLiteral("Ulice"), {e("street")});
    line(QString::fromUtf8("Město"), {e("town")});
    line(QString::fromUtf8("PSČ"), {e("postcode")});
    line(QString::fromUtf8("Země"), {e("country")});
    line(QString::fromUtf8("IČO"), {e("ico")});
    line(QString::fromUtf8("DIČ"), {e("dic")});
    line(QStringLiteral("Web"), {e("web")});
    line(QStringLiteral("Telefon"), {e("phone")});
    line(QStringLiteral("E-mail"), {e("email")});
    line(QString::fromUtf8("Kontaktní osoba"), {cbContactUser});
    // The second block starts again near the top, with labels in column 4 and widgets in columns 5
    // to 7, beside the first block's 0 to 3. It begins at row 1, next to the street, so row 0
    // stays empty on this side.
    row = 1;
    base = 4;
    line(QString::fromUtf8("Oddělení"), {e("department"), e("department_short")});
    line(QStringLiteral("Budova"), {e("department_building")});
    line(QString::fromUtf8("Podlaží"), {e("department_floor")});
    line(QString::fromUtf8("Areál"), {e("department_location")});
    line(QString::fromUtf8("Kontaktní osoba"), {cbDepartmentContactUser});
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(5, 3);
    grid->setColumnMinimumWidth(4, 90);
    // setText during loading fires this signal as well, but nothing is marked then, because
    // UpdateChangeMarks marks an edit only while FEditMode is on.
    for (QLineEdit* ed : std::as_const(edits))
        connect(ed, &QLineEdit::textChanged, this, [this] { UpdateChangeMarks(); });

    auto* locations = Named(new QGroupBox(QStringLiteral("Lokality"), page), "gbLocations");
    tvLocations = Named(new TLocationGrid(this, locations), "tvLocations");
    tvLocations->setColumnCount(kLocColumnCount);
    tvLocations->setHorizontalHeaderLabels({QString(), QString(), QStringLiteral("Lokalita"),
                                            QString::fromUtf8("Zobrazení"), QStringLiteral("Repro"),
                                            QString::fromUtf8("Předat na velín"), QString::fromUtf8("Siréna"),
                                            QString::fromUtf8("Siréna test"),
                                            QString::fromUtf8("Zákazník - adresa")});
    tvLocations->setColumnHidden(kLocOrder, true);
    tvLocations->setColumnHidden(kLocId, true);
    tvLocations->horizontalHeader()->setStretchLastSection(true);
    tvLocations->verticalHeader()->hide();
    tvLocations->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvLocations->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // QTableWidget emits cellChanged for changes made by the program as well as by the user, so
    // code that fills the grid comes through here too unless the signals are blocked.
    connect(tvLocations, &QTableWidget::cellChanged, this,
            [this](int r, int c) { LocationCellChanged(r, c); });
    connect(tvLocations, &QTableWidget::cellDoubleClicked, this, [this](int, int c) {
        if (c == kLocCompany)
            aLocationCompanyExecute();
    });
    auto* company = Named(new QPushButton(QString::fromUtf8("Zákazník - adresa ..."), locations),
                          "btnLocationCompany");
    connect(company, &QPushButton::clicked, this, [this] { aLocationCompanyExecute(); });
    auto* lv = new QVBoxLayout(locations);
    lv->addWidget(tvLocations);
    auto* lb = new QHBoxLayout;
    lb->addStretch();
    lb->addWidget(company);
    lv->addLayout(lb);

    auto* v = new QVBoxLayout(page);
    v->addWidget(gbInfo);
    v->addWidget(locations, 1);
    return page;
}

// A bind entry holds a setting's key, its kind, its default and its control; the load and save
// methods walk these entries. The kind decides the static_cast in ReadBind and BindText, so bkText
// must go with a QLineEdit, bkMemo with a QPlainTextEdit, bkInt with a QSpinBox, bkBool with a
// QCheckBox and bkIndex with a QComboBox. A wrong pair compiles but is undefined behaviour.
QWidget* TfrmCustomerEdit::BuildSystemTab()
{
    auto* page = Named(new QWidget, "tsSystem");
    auto* sound = Named(new QGroupBox(QStringLiteral("Zvuk"), page), "gbSound");
    auto* sf = new QFormLayout(sound);
    tbLoudness = Named(new QSlider(Qt::Horizontal, sound), "tbLoudness");
    tbLoudness->setRange(0, 65535);
    tbLoudness->setTickInterval(7500);
    tbLoudness->setTickPosition(QSlider::TicksBelow);
    tbLoudness->setValue(0);
    // The slider acts on the sound at once, not on saving. The same level goes into both halves of
    // a 32-bit value: 1000 gives 1000 * 65536 + 1000 = 65537000. The top value 65535 gives
    // 4294967295, which just fits quint32. FLoading keeps the opening of the dialog from changing
    // the volume.
    connect(tbLoudness, &QSlider::valueChanged, this, [this](int p) {
        if (!FLoading && SetVolume)
            SetVolume(-1, quint32(p) * 65536u + quint32(p));
    });
    sf->addRow(QStringLiteral("Hlasitost reproduktoru"), tbLoudness);
    auto* retry = Spin(sound, "seRetryInterval", 1, 1000, 10);
    sf->addRow(QStringLiteral("Repro - interval opakování"), retry);
    auto* beep = Spin(sound, "seBeepTestLength", 1, 30, 1);
    sf->addRow(QString::fromUtf8("Doba testování sirény"), beep);
    auto* logout = Spin(sound, "seUserLogoutInterval", 1, 120, 10);
    sf->addRow(QString::fromUtf8("Automatické odhlášení uživatele"), logout);
    // The default in an entry is separate from the start value given to Spin. The siren box starts
    // at 1 while its entry says 2: the start value stays when the workstation has no record, and
    // the default goes to ReadInt when there is one.
    FClientBinds += {{"retry_interval", bkInt, 10, retry}, {"beep_test_length", bkInt, 2, beep},
                     {"user_logout_interval", bkInt, 10, logout}};

    auto* bg = Named(new QGroupBox(QString::fromUtf8(" Pozadí pro mapové zobrazení "), page), "gbBackground");
    auto* bf = new QFormLayout(bg);
    auto* rx = Spin(bg, "seRatioX", 50, 250, 50);
    auto* ry = Spin(bg, "seRatioY", 50, 250, 50);
    auto* stretch = Check(bg, "cbStretch", QString::fromUtf8("Velikost přizbůsobit automaticky"));
    // clicked fires only on the user's action, not on setChecked. LoadClientSettings and
    // SetEditMode therefore set the state of the two ratio boxes themselves after they touch the
    // controls.
    connect(stretch, &QCheckBox::clicked, this, [rx, ry](bool on) {
        rx->setEnabled(!on);
        ry->setEnabled(!on);
    });
    cbImage = Named(new QComboBox(bg), "cbImage");
    bf->addRow(QString::fromUtf8("Poměr X"), rx);
    bf->addRow(QString::fromUtf8("Poměr Y"), ry);
    bf->addRow(stretch);
    bf->addRow(QString::fromUtf8("Podklad pro pozadí"), cbImage);
    FClientBinds += {{"ratio_x", bkInt, 100, rx}, {"ratio_y", bkInt, 100, ry}, {"stretch", bkBool, 1, stretch}};

    auto* modes = Named(new QGroupBox(QString::fromUtf8("Režimy a fronta událostí"), page), "gbModes");
    auto* mf = new QFormLayout(modes);
    auto* multi = Check(modes, "cbMultiClient", QString::fromUtf8("Povolit režim multiklient"));
    auto* map = Check(modes, "cbMapEnabled", QString::fromUtf8("Povolit režim mapa"));
    auto* tech = Check(modes, "cbTechnological", QString::fromUtf8("Povolit režim technologie"));
    auto* queue = Check(modes, "cbEventQueue", QString::fromUtf8("Povolit frontu událostí"));
    auto* delay = Spin(modes, "seIntervalEventDelay", 1, 1000, 10);
    auto* notice = Named(new QComboBox(modes), "cbEventNoticeMode");
    notice->addItems({QString::fromUtf8("Audio hlášení"), QString::fromUtf8("Zobrazení okna"),
                      QString::fromUtf8("Audio hlášení a okno")});
    auto* repeat = Check(modes, "cbEventQueueAudioRepeat", QString::fromUtf8("Opakovat hlášení pokud existuje událost"));
    // With clicked instead of toggled, loading the stored values with setChecked does not bring up
    // the message from QueueCheck.
    for (QCheckBox* c : {queue, repeat})
        connect(c, &QCheckBox::clicked, this, [this] { QueueCheck(); });
    mf->addRow(multi);
    mf->addRow(map);
    mf->addRow(tech);
    mf->addRow(queue);
    mf->addRow(QString::fromUtf8("Interval odložení události ve frontě:"), delay);
    mf->addRow(QString::fromUtf8("Způsob upozornění na novou událost:"), notice);
    mf->addRow(repeat);
    FClientBinds += {{"multiclient_enabled", bkBool, 0, multi}, {"map_enabled", bkBool, 0, map},
                     {"technological_enabled", bkBool, 0, tech}, {"eventqueue_enabled", bkBool, 0, queue},
                     {"IntervalEventDelay", bkInt, 15, delay}, {"EventNoticeMode", bkIndex, 0, notice},
                     {"eventqueue_audiorepeat", bkBool, 0, repeat}};

    auto* show = Named(new QGroupBox(QString::fromUtf8("Zobrazení a ovládání"), page), "gbShow");
    auto* shf = new QFormLayout(show);
    auto* dt = Check(show, "cbDateTimeInObject", QString::fromUtf8("Zobrazovat poslední aktualizaci objektu"));
    auto* journal = Check(show, "cbCorrectJournalDate", QString::fromUtf8("Optimalizovaný tisk žurnálu"));
    for (QCheckBox* c : {dt, journal})
        connect(c, &QCheckBox::clicked, this, [this](bool on) {
            // A run-time flag of the workstation read by the journal print; never stored.
            if (FCustomer && FCustomer->Client)
                FCustomer->Client->SetCorrectJournalDate(on);
        });
    auto* last = Check(show, "cbShowLastValue", QString::fromUtf8("Po zapnutí zobrazit poslední hodnoty objektů"));
    auto* pen = Named(new QComboBox(show), "cbPenWidth");
    pen->addItems({QString::fromUtf8("tenká"), QString::fromUtf8("tlustá")});
    auto* endNoPw = Check(show, "cbUserEndNoPassword", QString::fromUtf8("Ukončení programu bez hesla"));
    auto* shut = Check(show, "cbShutDownJournal", QString::fromUtf8("Zobrazit události od posledního vypnutí"));
    shf->addRow(dt);
    shf->addRow(journal);
    shf->addRow(last);
    shf->addRow(QString::fromUtf8("Sílá čáry v grafu:"), pen);
    shf->addRow(endNoPw);
    shf->addRow(shut);
    FClientBinds += {{"DateTimeInObject", bkBool, 0, dt}, {"ShowLastValue", bkBool, 0, last},
                     {"ch_penwidth", bkIndex, 0, pen}, {"user_end_no_password", bkBool, 0, endNoPw},
                     {"ShutDownJournal", bkBool, 0, shut}};

    auto* cust = Named(new QGroupBox(QString::fromUtf8("Nastavení zákazníka"), page), "gbCustomerSystem");
    auto* cf = new QFormLayout(cust);
    auto* gsm = Check(cust, "cbCentralGsmEnabled", QString::fromUtf8("Centralní GSM je nainstalovaný"));
    auto* onPw = Check(cust, "cbObjectOnWithPassword", QString::fromUtf8("Zapnutí objektu vyžaduje heslo"));
    auto* siren = Check(cust, "cbDigitalSiren", QString::fromUtf8("Aktivovat sirénu v případě otevřených dveří"));
    auto* hap = Spin(cust, "seHapRepeatInterval", 0, 1000, 0);
    cf->addRow(gsm);
    cf->addRow(onPw);
    cf->addRow(siren);
    cf->addRow(QString::fromUtf8("Interval opakování událostí  (gsm/email)"), hap);
    cf->addRow(new QLabel(QStringLiteral("(0 - vypnuto)"), cust));
    // The page does not decide where a setting belongs. These controls share it with workstation
    // settings but go into the customer's list, so they are saved with the customer and also use
    // the customer's way of writing booleans.
    FCustomerBinds += {{"CentralGsmEnabled", bkBool, 0, gsm}, {"object_on_with_password", bkBool, 0, onPw},
                       {"digital_siren", bkBool, 0, siren}, {"hap_repeat_interval", bkInt, 0, hap}};

    auto* quick = Named(new QGroupBox(QString::fromUtf8(" Výběr polí pro rychlý přehled "), page), "gbHintField");
    // Left empty here; OpenCustomerMode fills it from QuickViewCaptions.
    clbHintField = Named(new QListWidget(quick), "clbHintField");
    (new QVBoxLayout(quick))->addWidget(clbHintField);

    auto* sw = Named(new QGroupBox(QString::fromUtf8("Monitorovací systém"), page), "gbSw");
    auto* swf = new QFormLayout(sw);
    const QList<std::pair<const char*, const char*>> swFields{
        {"sw_name", "Název"}, {"sw_type", "Typ"}, {"sw_producer", "Výrobce"}, {"sw_description", "Popis"},
        {"sw_id", "ID"}, {"sw_serial_number", "Výrobní číslo"}, {"sw_identify_number", "Identifikační číslo"}};
    for (const auto& [key, caption] : swFields) {
        // The object name is derived from the key, so "sw_name" gives "ed_sw_name".
        const QByteArray name = QByteArray("ed_") + key;
        auto* ed = new QLineEdit(sw);
        ed->setObjectName(QString::fromLatin1(name));
        ed->setMinimumWidth(160);
        swf->addRow(QString::fromUtf8(caption), ed);
        FClientBinds.append({key, bkText, 0, ed});
    }

    auto* grid = new QGridLayout(page);
    grid->addWidget(sound, 0, 0);
    grid->addWidget(bg, 1, 0);
    grid->addWidget(modes, 2, 0);
    grid->addWidget(show, 0, 1);
    grid->addWidget(cust, 1, 1);
    grid->addWidget(quick, 2, 1);
    grid->addWidget(sw, 0, 2, 3, 1);
    return page;
}

QWidget* TfrmCustomerEdit::BuildWebTab()
{
    auto* page = Named(new QWidget, "tsWeb");
    auto* smtp = Named(new QGroupBox(QString::fromUtf8(" Nastavení SMTP serveru a parametrů zprávy "), page), "gbSmtp");
    auto* sf = new QFormLayout(smtp);
    auto* host = Edit(smtp, "edSmtpHost", 0);
    auto* port = Edit(smtp, "edSmtpPort", 0);
    auto* user = Edit(smtp, "edSmtpUser", 0);
    auto* pass = Edit(smtp, "edSmtpPass", 0, true);
    auto* auth = Named(new QComboBox(smtp), "cbSmtpAuth");
    // The index of the chosen entry is what gets stored: 0, 1 or 2 in this order. Reordering the
    // entries would change the meaning of saved values. The port in the text is only a label;
    // choosing an entry does not fill the port field.
    auth->addItems({QStringLiteral("25 - SMTP"), QStringLiteral("587 - TLS"), QStringLiteral("465 - SSL")});
    auto* sender = Edit(smtp, "edSmtpSender", 0);
    sf->addRow(QStringLiteral("Adresa:"), host);
    sf->addRow(QStringLiteral("Port:"), port);
    sf->addRow(QString::fromUtf8("Uživatel:"), user);
    sf->addRow(QStringLiteral("Heslo:"), pass);
    sf->addRow(QStringLiteral("Autorizace:"), auth);
    sf->addRow(QStringLiteral("Odesilatel:"), sender);
    FCustomerBinds += {{"smtp_host", bkText, 0, host}, {"smtp_port", bkText, 0, port},
                       {"smtp_user", bkText, 0, user}, {"smtp_pass", bkText, 0, pass},
                       {"smtp_auth", bkIndex, 0, auth}, {"smtp_sender", bkText, 0, sender}};

    auto* proxy = Named(new QGroupBox(QString::fromUtf8(" Nastavení proxy serveru "), page), "gbProxy");
    auto* pf = new QFormLayout(proxy);
    auto* phost = Edit(proxy, "edProxyHost", 0);
    auto* pport = Edit(proxy, "edProxyPort", 0);
    auto* puser = Edit(proxy, "edProxyUser", 0);
    auto* ppass = Edit(proxy, "edProxyPass", 0, true);
    auto* pbtn = Named(new QPushButton(QString::fromUtf8("Nastavení proxy ze systému"), proxy), "btnProxy");
    connect(pbtn, &QPushButton::clicked, this, [this] { aProxyExecute(); });
    pf->addRow(QStringLiteral("Adresa:"), phost);
    pf->addRow(QStringLiteral("Port:"), pport);
    pf->addRow(QString::fromUtf8("Uživatel:"), puser);
    pf->addRow(QStringLiteral("Heslo:"), ppass);
    pf->addRow(pbtn);
    FCustomerBinds += {{"web_proxy_host", bkText, 0, phost}, {"web_proxy_port", bkText, 0, pport},
                       {"web_proxy_user", bkText, 0, puser}, {"web_proxy_pass", bkText, 0, ppass}};

    auto* mail = Named(new QGroupBox(QStringLiteral(" Test email "), page), "gbTestMail");
    auto* mf = new QFormLayout(mail);
    // The fields of the test mail have no bind entries, so what is typed here is not saved and is
    // gone with the window.
    auto* to = Edit(mail, "edMailTo", 0);
    to->setPlaceholderText(QString::fromUtf8("adresy oddělené středníkem"));
    auto* subject = Edit(mail, "edMailSubject", 0);
    subject->setText(QString::fromUtf8("Předmět zprávy"));
    memoMail = Named(new QPlainTextEdit(mail), "memoMail");
    memoMail->setPlainText(QString::fromUtf8("Testovací zpráva<br>\nPříliš žluťoučký <b>koníček</b> skákal přes věže."));
    auto* send = Named(new QPushButton(QStringLiteral("Odeslat email"), mail), "btnSendMail");
    connect(send, &QPushButton::clicked, this, [this] { aSendMailExecute(); });
    mf->addRow(QString::fromUtf8("Příjemci:"), to);
    mf->addRow(QString::fromUtf8("Předmět:"), subject);
    mf->addRow(memoMail);
    mf->addRow(send);

    auto* web = Named(new QGroupBox(QString::fromUtf8(" Test web spojení  "), page), "gbTestWeb");
    auto* wv = new QVBoxLayout(web);
    auto* test = Named(new QPushButton(QString::fromUtf8("Kontrola připojení k internetu"), web), "btnInternetTest");
    connect(test, &QPushButton::clicked, this, [this] { aInternetTestExecute(); });
    memoWebLog = Named(new QPlainTextEdit(web), "memoWebLog");
    memoWebLog->setReadOnly(true);
    wv->addWidget(test);
    wv->addWidget(memoWebLog);

    auto* grid = new QGridLayout(page);
    grid->addWidget(smtp, 0, 0);
    grid->addWidget(proxy, 1, 0);
    grid->addWidget(mail, 0, 1);
    grid->addWidget(web, 1, 1);
    return page;
}

QWidget* TfrmCustomerEdit::BuildServiceTab()
{
    auto* page = Named(new QWidget, "tsService");
    auto* f = new QFormLayout(page);
    auto* note = Named(new QPlainTextEdit(page), "memoSerNote");
    auto* name = Edit(page, "edSerName", 0);
    auto* hotline = Edit(page, "edHotline", 0);
    auto* lost = Edit(page, "edZtratCas", 0);
    auto* date = Edit(page, "edSerDate", 0);
    f->addRow(QString::fromUtf8("Poznámka závěr:"), note);
    f->addRow(QString::fromUtf8("Text služba:"), name);
    f->addRow(QString::fromUtf8("Text telefonická podpora:"), hotline);
    f->addRow(QString::fromUtf8("Příplatek za ztr. čas - víkend:"), lost);
    f->addRow(QStringLiteral("Ze dne:"), date);
    // The note may have several lines, so it is a bkMemo and read from a QPlainTextEdit. The date
    // is plain text and is stored as typed, without a check of its format.
    FCustomerBinds += {{"ser_note", bkMemo, 0, note}, {"ser_name", bkText, 0, name}, {"hotline", bkText, 0, hotline},
                       {"ztrat_cas", bkText, 0, lost}, {"ser_date", bkText, 0, date}};
    return page;
}

QWidget* TfrmCustomerEdit::BuildViewTab()
{
    auto* page = Named(new QWidget, "tsView");
    auto* hide = Named(new QGroupBox(QString::fromUtf8(" Výběr nezobrazených prvků  "), page), "gbOeHide");
    clbOeHide = Named(new QListWidget(hide), "clbOeHide");
    for (const QString& c : HiddenElementCaptions()) {
        // An item created with the list as its parent adds itself to that list and is deleted with
        // it, so it needs no addItem and no owner here.
        auto* item = new QListWidgetItem(c, clbOeHide);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Being checkable is not enough: Qt draws a check box only for an item that has a check
        // state, so the state has to be set even when it is unchecked.
        item->setCheckState(Qt::Unchecked);
    }
    (new QVBoxLayout(hide))->addWidget(clbOeHide);
    auto* fmt = Named(new QGroupBox(QString::fromUtf8("Formát tisku datumu na štítek "), page), "gbPrintFormat");
    auto* ff = new QFormLayout(fmt);
    auto* val = Edit(fmt, "edPrintFmtVal", 0);
    auto* cal = Edit(fmt, "edPrintFmtCal", 0);
    ff->addRow(QStringLiteral("Format tisku datumu pro validace"), val);
    ff->addRow(QStringLiteral("Format tisku datumu pro kalibrace"), cal);
    FCustomerBinds += {{"print_fmt_val", bkText, 0, val}, {"print_fmt_cal", bkText, 0, cal}};
    auto* v = new QHBoxLayout(page);
    v->addWidget(hide);
    v->addWidget(fmt, 1, Qt::AlignTop);
    return page;
}

QWidget* TfrmCustomerEdit::BuildTechTab()
{
    auto* page = Named(new QWidget, "tsTech");
    auto* g = Named(new QGroupBox(QString::fromUtf8(" Šokový zmrazovač "), page), "gbShockFreezer");
    auto* f = new QFormLayout(g);
    auto* times = Edit(g, "edSokCasMrazeni", 0);
    times->setToolTip(QString::fromUtf8("Zadejte povolené časy zamražování v minutách, oddělené středníkem"));
    f->addRow(QString::fromUtf8("Povolené časy zamražování:"), times);
    f->addRow(new QLabel(QString::fromUtf8("Zadejte povolené časy zamražování v minutách, oddělené středníkem"), g));
    // The times stay one text with semicolons, as typed. Neither this page nor the bind code
    // splits it or checks that the parts are numbers.
    FCustomerBinds.append({"sok_cas_mrazeni", bkText, 0, times});
    auto* v = new QVBoxLayout(page);
    v->addWidget(g);
    v->addStretch();
    return page;
}

QWidget* TfrmCustomerEdit::BuildObjectTab()
{
    auto* page = Named(new QWidget, "tsObject");
    auto* g = Named(new QGroupBox(QString::fromUtf8(" Důvody vypnutí objektu "), page), "gbOffReasons");
    auto* f = new QFormLayout(g);
    f->addRow(new QLabel(
        QString::fromUtf8("Vyplňte až 10 důvodu pro vypnutí objektu, které se budou při vypnutí nabízet."), g));
    // The keys are written out because a bind entry needs a text that outlives this method, which
    // string literals do. The loop below runs over exactly these ten, and reason 1 pairs
    // "ooffreason_1" with the edit "edOoffReason1"; both counts have to change together.
    static const char* const keys[] = {"ooffreason_1", "ooffreason_2", "ooffreason_3", "ooffreason_4",
                                       "ooffreason_5", "ooffreason_6", "ooffreason_7", "ooffreason_8",
                                       "ooffreason_9", "ooffreason_10"};
    for (int i = 0; i < 10; ++i) {
        auto* ed = new QLineEdit(g);
        ed->setObjectName(QStringLiteral("edOoffReason%1").arg(i + 1));
        f->addRow(QStringLiteral("%1.").arg(i + 1), ed);
        FCustomerBinds.append({keys[i], bkText, 0, ed});
    }
    auto* v = new QVBoxLayout(page);
    v->addWidget(g);
    v->addStretch();
    return page;
}

// Puts up an empty group and binds nothing, and SetEditMode does not include this page in its
// sweep, so a control added here would be neither loaded, saved nor disabled without further work.
QWidget* TfrmCustomerEdit::BuildDiagTab()
{
    auto* page = Named(new QWidget, "tsDiag");
    auto* g = Named(new QGroupBox(QString::fromUtf8("Diagnostika systému"), page), "gbDiag");
    auto* v = new QVBoxLayout(page);
    v->addWidget(g, 1);
    return page;
}

// ---------------------------------------------------------------------------
// Opening

void TfrmCustomerEdit::OpenCustomerMode()
{
    // 1.
    PageControl->setTabVisible(PageControl->indexOf(tsInstall), false);
    PageControl->setCurrentWidget(tsCustomer);
    // While this is set, the loudness slider does not pass its changes on to the sound device. It
    // is cleared after the catch block, so a failed load does not leave the slider without effect.
    FLoading = true;
    try {
        // 2.
        const QString oeHide = FCustomer && FCustomer->Client ? FCustomer->Client->Setting(QStringLiteral("oe_hide"))
                                                                : QString();
        // Positions count from 0 but the numbers sought in "oe_hide" from 1, so the first caption
        // is compared with 1.
        for (int i = 0; i < clbOeHide->count(); ++i)
            clbOeHide->item(i)->setCheckState(IsIntInCommaList(i + 1, oeHide) ? Qt::Checked : Qt::Unchecked);
        // 3.
        if (FDm)
            FDm->SelectUsers(-1, false);
        clbHintField->clear();
        const QStringList& captions = QuickViewCaptions();
        for (int n = 0; n < captions.size(); ++n) {
            auto* item = new QListWidgetItem(captions.at(n), clbHintField);
            // The item carries its own number, so loading and saving do not depend on the row
            // where it stands in the list.
            item->setData(Qt::UserRole, n);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        // 4. - 10.
        FillContactUsers();
        // The order of the steps matters. The contact combos must be filled before
        // LoadCustomerFields looks up a person in them by id, and the location rows must be there
        // before LoadClientSettings sets the check states in them.
        if (FDm) {
            FDm->SelectCompany(true);
            FDm->SelectLocationCompany();
        }
        FillCompanyList();
        LoadCustomerFields();
        LoadLocations();
        LoadClientSettings();
        LoadImages();
        LoadCustomerSettings();
    } catch (const std::exception& e) {
        // 11.
        AppLog(QStringLiteral("CustomerEdit open: ") + QString::fromUtf8(e.what()), ltError);
        // The window still opens after a failed load, but both ways into edit mode are shut. With
        // only part of the data in the controls, a save would write blank or initial values over
        // the stored ones.
        aEdit->setEnabled(false);
        btnFunction->setEnabled(false);
    }
    FLoading = false;
    SetEditMode(false);
}

// Fills both combos with the same people. The dialog can open without the users' data set; the
// combos then hold just the blank entry.
void TfrmCustomerEdit::FillContactUsers()
{
    for (QComboBox* c : {cbContactUser, cbDepartmentContactUser}) {
        c->clear();
        // Entry 0 stands for no person. Its data is an invalid QVariant, which SaveCustomerFields
        // turns into 0, and LoadCustomerFields leads an id of 0 back to this entry.
        c->addItem(QString(), QVariant());
    }
    if (!FDm || !FDm->mdUsersEdit || !FDm->mdUsersEdit->Active())
        return;
    TqorDataSet* ds = FDm->mdUsersEdit;
    // The data set belongs to the data module and is not a private copy, so the walk through it
    // has to put the current record back afterwards.
    const int remembered = ds->RecNo();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QVariantMap user;
        for (int i = 0; i < ds->FieldCount(); ++i)
            user.insert(ds->FieldDef(i).Name, ds->Fields(i).Value());
        // The id is stored as an int, the same type that LoadCustomerFields later passes to
        // findData.
        const QVariant id = ds->FieldByName(QStringLiteral("user_id")).Value();
        for (QComboBox* c : {cbContactUser, cbDepartmentContactUser})
            c->addItem(ContactDescription(user), id.toInt());
    }
    ds->SetRecNo(remembered);
}

// Copies the record into the edits. A column the record does not have leaves its edit blank
// instead of keeping the text of an earlier load.
void TfrmCustomerEdit::LoadCustomerFields()
{
    if (!FCustomer || !FCustomer->qorRecord)
        return;
    for (const RCustomerColumn& c : CustomerColumns()) {
        const TqorField* f = FCustomer->qorRecord->GetFieldByName(QLatin1String(c.Column));
        auto* ed = findChild<QLineEdit*>(QLatin1String(c.Name));
        ed->setText(f ? f->AsString() : QString());
        ed->setCursorPosition(0);  // a long name shows from its beginning
    }
    // A missing field, a null and an id of 0 select entry 0. So does an id that is not in the
    // list: for an id of 7 without a matching user findData gives -1, and the blank entry is
    // shown.
    auto pick = [this](QComboBox* combo, const char* column) {
        const TqorField* f = FCustomer->qorRecord->GetFieldByName(QLatin1String(column));
        const int id = f && !f->IsNull() ? f->AsInteger() : 0;
        const int i = id ? combo->findData(id) : 0;
        combo->setCurrentIndex(i < 0 ? 0 : i);
    };
    pick(cbContactUser, "contact_user_id");
    pick(cbDepartmentContactUser, "department_contact_user_id");
}

// Takes over the settings of this workstation. It needs FLocRows, the image boxes and the lists to
// exist already, but not the images: LoadImages selects the stored picture itself once its combo
// is filled.
void TfrmCustomerEdit::LoadClientSettings()
{
    TqorClient* client = FCustomer ? FCustomer->Client.get() : nullptr;
    if (!client || !client->qorRecord || !client->qorRecord->RecordExist())
        return;  // the controls keep their initial values
    auto setting = [client](const char* key) { return client->Setting(QLatin1String(key)); };
    tbLoudness->setValue(ReadInt(setting("loudness"), 50000));
    for (const RSettingBind& b : std::as_const(FClientBinds))
        ReadBind(b, setting(b.Key), false);
    auto* stretch = findChild<QCheckBox*>(QStringLiteral("cbStretch"));
    for (const char* n : {"seRatioX", "seRatioY"})
        findChild<QSpinBox*>(QLatin1String(n))->setEnabled(!stretch->isChecked());
    findChild<QLineEdit*>(QStringLiteral("edClientAlias"))->setText(setting("ClientAlias"));
    // 8.: the location check columns and the quick-view list.
    FLoading = true;
    // The stored lists name the exceptions, so the checks are the reverse of membership. With
    // location 12 in "loc_non_voice", Voice is off for 12 and on for the other rows; a location
    // added later is in no list and starts with everything on.
    for (RLocationRow& r : FLocRows) {
        const QString id = QString::number(r.Id);
        r.Show = !IsIdInList(id, setting("loc_non_visible"));
        r.Voice = !IsIdInList(id, setting("loc_non_voice"));
        r.Velin = !IsIdInList(id, setting("loc_non_velin"));
        r.Alarm = !IsIdInList(id, setting("loc_non_alarm"));
        r.AlarmTest = !IsIdInList(id, setting("loc_non_sir_test"));
    }
    // The flags were changed only in FLocRows, so the grid has to be drawn again to show them.
    ShowLocations();
    const QString hint = setting("hint_field");
    for (int i = 0; i < clbHintField->count(); ++i) {
        QListWidgetItem* item = clbHintField->item(i);
        item->setCheckState(HintFieldHas(hint, item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Offers the active images and selects the stored one. If the image data set is not open, the
// combo is left as it is, without entries, and SaveClientSettings then leaves the stored number
// alone.
void TfrmCustomerEdit::LoadImages()
{
    if (!FDm || !FDm->mdImages || !FDm->mdImages->Active())
        return;
    cbImage->clear();
    // The first entry means no picture and carries -1, the same value used below as the default
    // when reading the setting.
    cbImage->addItem(QString(), -1);
    TqorDataSet* ds = FDm->mdImages;
    const int remembered = ds->RecNo();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->FieldByName(QStringLiteral("active")).AsBoolean())
            cbImage->addItem(ds->FieldByName(QStringLiteral("image_name")).AsString(),
                             ds->FieldByName(QStringLiteral("image_id")).AsInteger());
    ds->SetRecNo(remembered);
    TqorClient* client = FCustomer ? FCustomer->Client.get() : nullptr;
    if (client && client->qorRecord && client->qorRecord->RecordExist()) {
        // A stored picture that is not in the list, for example because it is no longer active,
        // gives -1 from findData, and the empty entry is selected.
        const int i = cbImage->findData(ReadInt(client->Setting(QStringLiteral("image_index")), -1));
        cbImage->setCurrentIndex(i < 0 ? 0 : i);
    }
}

// The counterpart of LoadClientSettings for the customer's own XML settings. A key that the XML
// does not have is read as an empty text, so ReadBind decides what the control shows.
void TfrmCustomerEdit::LoadCustomerSettings()
{
    TqorXmlRecord* xml = FCustomer ? FCustomer->XmlFields() : nullptr;
    if (!xml)
        return;
    for (const RSettingBind& b : std::as_const(FCustomerBinds)) {
        const TqorXMLField* f = xml->GetFieldByName(QLatin1String(b.Key));
        ReadBind(b, f ? f->AsString() : QString(), true);
    }
}

// Puts one stored text into its control. The customer flag matters only for check boxes; the other
// kinds are read in the same way from both records.
void TfrmCustomerEdit::ReadBind(const RSettingBind& b, const QString& text, bool customer)
{
    switch (b.Kind) {
    case bkText:
        static_cast<QLineEdit*>(b.Widget)->setText(text);
        break;
    case bkMemo:
        static_cast<QPlainTextEdit*>(b.Widget)->setPlainText(text);
        break;
    case bkInt:
        // The box clamps the number to its range, so a stored 5000 shows as 1000 in a box that
        // ends at 1000, and that is what a later save writes.
        static_cast<QSpinBox*>(b.Widget)->setValue(ReadInt(text, b.Default));
        break;
    case bkBool:
        // For a customer setting the entry's default is ignored and false is used. A workstation
        // setting takes the default from its entry, as "stretch" does with 1, which means on.
        static_cast<QCheckBox*>(b.Widget)->setChecked(ReadBool(text, customer ? false : b.Default != 0));
        break;
    case bkIndex: {
        auto* c = static_cast<QComboBox*>(b.Widget);
        const int i = ReadInt(text, b.Default);
        // An index outside the list selects nothing instead of a wrong entry: with three entries,
        // 0 to 2 are accepted and a stored 5 becomes -1.
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
        break;
    }
    }
}

// The reverse of ReadBind: makes the text to store from the control. A new kind has to be added to
// both switches, with the same widget type.
QString TfrmCustomerEdit::BindText(const RSettingBind& b, bool customer) const
{
    switch (b.Kind) {
    case bkText:
        return static_cast<QLineEdit*>(b.Widget)->text();
    case bkMemo:
        return static_cast<QPlainTextEdit*>(b.Widget)->toPlainText();
    case bkInt:
        // text() includes a prefix or suffix if the box has one. The boxes here have none, so it
        // is the bare number; a unit added to the display would end up in the stored value.
        return static_cast<QSpinBox*>(b.Widget)->text();
    case bkBool: {
        const bool on = static_cast<QCheckBox*>(b.Widget)->isChecked();
        // The two records write booleans through different functions, so the caller has to pass
        // the flag that matches the record it is filling.
        return customer ? CustomerBool(on) : ClientBool(on);
    }
    case bkIndex:
        return QString::number(static_cast<QComboBox*>(b.Widget)->currentIndex());
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Editing

void TfrmCustomerEdit::aEditExecute()
{
    // Without a data module the rights cannot be asked for, so editing is refused as well. The
    // test for FEditMode keeps a second call from asking for the rights again.
    if (FInformation || FEditMode || !FDm)
        return;
    if (!FDm->CheckRights(false, rCustomerEdit, nullptr))
        return;  // the data module showed its refusal
    SetEditMode(true);
}

// Works in two steps: a sweep sets all input controls on the listed pages alike, then the lines
// after it put the exceptions right. New inputs on these pages are covered by the sweep; an
// exception must come after it or would be overwritten.
void TfrmCustomerEdit::SetEditMode(bool on)
{
    // Has to be set before UpdateChangeMarks is called below, which reads it to decide whether
    // marks may be shown at all.
    FEditMode = on;
    const QList<QWidget*> pages{tsCustomer, tsCompany, tsSystem, tsWeb, tsService, tsView, tsTech, tsObject};
    for (QWidget* page : pages)
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Only input widgets are touched. Disabling everything would grey out labels and group
            // boxes too, and buttons that depend on edit mode are handled by name further down.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w)
                || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w) || qobject_cast<QListWidget*>(w)
                || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTableWidget*>(w)
                || qobject_cast<QTreeWidget*>(w))
                w->setEnabled(on);
        }
    // The test areas and the company list can be used at any time; the
    // company card is edited only in edit mode.
    for (const char* n : {"edMailTo", "edMailSubject", "memoMail", "memoWebLog"})
        if (auto* w = findChild<QWidget*>(QLatin1String(n)))
            w->setEnabled(true);
    lvCompanies->setEnabled(true);
    cvCompany->setEnabled(true);
    cvCompany->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::SelectedClicked
                                  : QAbstractItemView::NoEditTriggers);
    // The grid stays enabled so that it can be scrolled and selected while reading. Typing into
    // cells is off in both modes; edit mode adds dragging rows.
    tvLocations->setEnabled(true);
    tvLocations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvLocations->setDragEnabled(on);
    tvLocations->setAcceptDrops(on);
    // In an item view the drop events arrive at the viewport, so the setting on the grid alone is
    // not relied on.
    tvLocations->viewport()->setAcceptDrops(on);
    ShowLocations();
    if (on) {
        // The sweep has just enabled both ratio boxes, so with automatic size checked they must be
        // switched off again.
        auto* stretch = findChild<QCheckBox*>(QStringLiteral("cbStretch"));
        for (const char* n : {"seRatioX", "seRatioY"})
            findChild<QSpinBox*>(QLatin1String(n))->setEnabled(!stretch->isChecked());
    }
    for (const char* n : {"btnLocationCompany", "btnCompanyInsert", "btnProxy"})
        if (auto* w = findChild<QWidget*>(QLatin1String(n)))
            w->setEnabled(on);
    aCopyToCompany->setEnabled(on);
    btnFunction->setText(on ? QString::fromUtf8("Uložit") : QStringLiteral("Editovat"));
    UpdateChangeMarks();
}

// Compares the edits with the record, not with a copy taken at the start of editing. After a save
// the record holds the new texts, so the marks go away, and outside edit mode nothing counts as
// changed, which clears any that are left.
void TfrmCustomerEdit::UpdateChangeMarks()
{
    if (!FCustomer || !FCustomer->qorRecord)
        return;
    for (const RCustomerColumn& c : CustomerColumns()) {
        auto* ed = findChild<QLineEdit*>(QLatin1String(c.Name));
        const TqorField* f = FCustomer->qorRecord->GetFieldByName(QLatin1String(c.Column));
        const bool changed = FEditMode && ed->text() != (f ? f->AsString() : QString());
        // This runs over the whole table at each keystroke. The property remembers the last state,
        // so the costly change of a style sheet happens only when the mark appears or disappears.
        if (ed->property(kChangedProperty).toBool() == changed)
            continue;
        ed->setProperty(kChangedProperty, changed);
        ed->setStyleSheet(changed ? QString::fromLatin1(escChanged) : QString());
    }
}

// The event queue depends on the multiclient mode. Instead of taking back the user's click, this
// explains the rule and then switches multiclient on; setChecked emits no clicked, so no further
// handler bound to that signal runs.
void TfrmCustomerEdit::QueueCheck()
{
    auto* multi = findChild<QCheckBox*>(QStringLiteral("cbMultiClient"));
    if (multi->isChecked())
        return;
    Plain(QString::fromUtf8("Fronta událostí může být aktivní jen v kombinaci s režimem multiklient "));
    multi->setChecked(true);
}

// Makes Enter move through the edits like Tab. Returning true ends the event here; passed on,
// Enter could reach the dialog and press its default button. Only widgets on which the filter was
// installed get here.
bool TfrmCustomerEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
            if (watched == edServerAddress || watched == edInstance) {
                aServerLogin->trigger();
                return true;
            }
            // A spin box keeps its text in an inner QLineEdit, so that child is compared with the
            // watched object, not the box itself. sePort is used without a null test and must
            // exist before such a key arrives.
            if (watched == sePort->findChild<QLineEdit*>()) {
                aServerSearch->trigger();
                return true;
            }
            // Shift with Enter goes back to the previous control, as Shift with Tab does.
            focusNextPrevChild(!(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Saving

bool TfrmCustomerEdit::aPostExecute()
{
    // Returns true only after everything was written; closeEvent relies on this to decide whether
    // the window may go. On false the edit mode stays on and the typed values remain in the
    // controls, so the user can correct them and try again.
    if (!FEditMode || !FCustomer)
        return false;
    try {
        // Companies edited on "Adresář" or copied there are written with the rest.
        if (FDm && FDm->mdCompany && FDm->mdCompany->Active() && FDm->ActualCustomer) {
            // EAbort ends the save from any depth without a message from here; it is thrown where
            // the failing step has dealt with telling the user.
            if (!PostCompany())
                throw EAbort();
            if (!FDm->UpdateOrInsertCompany())
                throw EAbort();  // the data module showed why
        }
        SaveLocations();       // 1.
        // These three steps only fill the fields of the records. The SaveToServer calls below send
        // them, so they have to come first.
        SaveCustomerFields();  // 2.
        SaveCustomerSettings();  // 3.
        SaveClientSettings();  // 4.
        // 5.
        if (FCustomer->Client && FCustomer->Client->qorRecord && FCustomer->Client->qorRecord->RecordExist())
            FCustomer->Client->SaveToServer();
        // An empty text is no well-formed XML document, so a customer without a configuration gets
        // a declaration and an empty root element before the record is sent.
        if (FCustomer->XmlFields() && FCustomer->XmlFields()->XmlCfg.trimmed().isEmpty())
            FCustomer->XmlFields()->XmlCfg = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml/>");
        FCustomer->SaveToServer();
    } catch (const EAbort&) {
        // A quiet end: nothing is logged and no message is shown, unlike in the next handler.
        return false;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        AppLog(ClassNameOf(e) + QStringLiteral(" CustomerEditPost : ") + message, ltError);
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + message, mdtError,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
        return false;
    }
    // 6.
    SetEditMode(false);
    // Reached only after a complete save. A failed one has returned earlier and keeps this content
    // for the next try.
    FPendingAddress.clear();
    if (AfterSave)
        AfterSave();
    if (FDm)
        FDm->ChangeMAPBackGround();
    return true;
}

// Copies the edits back into the record. A column the record lacks is skipped; the edit itself is
// not tested for null, since BuildCustomerTab makes one for each row of the same table.
void TfrmCustomerEdit::SaveCustomerFields()
{
    for (const RCustomerColumn& c : CustomerColumns())
        if (TqorField* f = FCustomer->qorRecord->GetFieldByName(QLatin1String(c.Column)))
            f->SetAsString(findChild<QLineEdit*>(QLatin1String(c.Name))->text());
    auto store = [this](QComboBox* combo, const char* column) {
        if (TqorField* f = FCustomer->qorRecord->GetFieldByName(QLatin1String(column))) {
            const QVariant id = combo->currentData();
            // The blank entry has no valid data and is stored as 0, which LoadCustomerFields reads
            // as no person.
            f->SetAsInteger(id.isValid() ? id.toInt() : 0);
        }
    };
    store(cbContactUser, "contact_user_id");
    store(cbDepartmentContactUser, "department_contact_user_id");
}

void TfrmCustomerEdit::SaveCustomerSettings()
{
    TqorXmlRecord* xml = FCustomer->XmlFields();
    if (!xml)
        return;
    // A key without a field in the XML is passed over and not created, so a setting can be saved
    // only if the record already knows its key.
    for (const RSettingBind& b : std::as_const(FCustomerBinds))
        if (TqorXMLField* f = xml->GetFieldByName(QLatin1String(b.Key)))
            f->SetAsString(BindText(b, true));
}

void TfrmCustomerEdit::SaveClientSettings()
{
    TqorClient* client = FCustomer->Client.get();
    if (!client || !client->qorRecord || !client->qorRecord->RecordExist() || !client->XmlFields())
        return;  // nothing is written for a workstation without its row
    TqorXmlRecord* xml = client->XmlFields();
    // As with the customer's settings, a key the XML does not know is skipped without a message.
    auto set = [xml](const char* key, const QString& value) {
        if (TqorXMLField* f = xml->GetFieldByName(QLatin1String(key)))
            f->SetAsString(value);
    };
    set("loudness", QString::number(tbLoudness->value()));
    for (const RSettingBind& b : std::as_const(FClientBinds))
        set(b.Key, BindText(b, false));
    // The five location lists follow the customer's location list.
    QList<int> ids;
    // The flags are kept in lists parallel to ids: position n in each belongs to ids at n. They
    // are filled together in one branch, so they cannot get out of step; a sixth flag must be
    // added in the same place.
    QList<bool> show, voice, velin, alarm, test;
    // The outer loop sets the order, the inner one finds the matching row. With locations 5 and 3
    // and Voice off for 3, ids becomes 5, 3 and voice true, false. A location without a row is
    // left out of all the lists. "loc_order", in contrast, is made from the rows as they stand in
    // FLocRows.
    for (int k = 0; k < FCustomer->Locations.Count(); ++k) {
        const int id = FCustomer->Locations.GetItem(k)->Id();
        for (const RLocationRow& r : std::as_const(FLocRows))
            if (r.Id == id) {
                ids << id;
                show << r.Show;
                voice << r.Voice;
                velin << r.Velin;
                alarm << r.Alarm;
                test << r.AlarmTest;
                break;
            }
    }
    set("loc_non_visible", UncheckedText(ids, show));
    set("loc_non_voice", UncheckedText(ids, voice));
    set("loc_non_velin", UncheckedText(ids, velin));
    set("loc_non_alarm", UncheckedText(ids, alarm));
    set("loc_non_sir_test", UncheckedText(ids, test));
    set("loc_order", OrderText(FLocRows));
    // When the images could not be loaded the combo is empty. Writing its data then would give 0
    // and replace the stored picture, so the setting is left untouched.
    if (cbImage->currentIndex() >= 0 && cbImage->count() > 0)
        set("image_index", QString::number(cbImage->currentData().toInt()));
    set("ClientAlias", findChild<QLineEdit*>(QStringLiteral("edClientAlias"))->text());
    QList<int> hidden;
    for (int i = 0; i < clbOeHide->count(); ++i)
        if (clbOeHide->item(i)->checkState() == Qt::Checked)
            hidden << i;
    set("oe_hide", OeHideText(hidden));
    // Takes the number stored in the item, the same one that LoadClientSettings passes to
    // HintFieldHas.
    QList<int> hints;
    for (int i = 0; i < clbHintField->count(); ++i)
        if (clbHintField->item(i)->checkState() == Qt::Checked)
            hints << clbHintField->item(i)->data(Qt::UserRole).toInt();
    set("hint_field", HintFieldText(hints));
}

// ---------------------------------------------------------------------------
// Closing and messages

void TfrmCustomerEdit::reject()
{
    // QDialog calls reject() for Escape and would hide the window without a close event. Turning
    // it into close() makes Escape ask about unsaved changes too.
    close();
}

// Asks only in edit mode. Yes closes the window if the save succeeds, No drops the changes, and
// any other answer keeps the window open with the typed values.
void TfrmCustomerEdit::closeEvent(QCloseEvent* event)
{
    if (FEditMode) {
        const int answer = Message(QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"), mdtCommit,
                                   TMessageButtons{mbtYes, mbtNo, mbtCancel}.Bits(), mbtCancel);
        if (answer == mrYes) {
            if (!aPostExecute()) {
                event->ignore();
                return;
            }
        } else if (answer == mrNo) {
            // The company data set belongs to the data module, so a row left in edit or insert
            // state would outlast this window; it has to be cancelled here. The other changes sit
            // in the controls and disappear with them.
            if (FDm && FDm->mdCompany && FDm->mdCompany->Active()
                && (FDm->mdCompany->State() == dsEdit || FDm->mdCompany->State() == dsInsert))
                FDm->mdCompany->Cancel();
        } else {
            // Covers Cancel and also mrNone, which Message returns when there is no way to ask, so
            // changes are not dropped without an answer.
            event->ignore();
            return;
        }
    }
    event->accept();
    // Calls the base class directly, because reject() would lead back to close(). The result is
    // Rejected even after a successful save; a caller learns of a save through AfterSave.
    QDialog::done(QDialog::Rejected);
}

// Shows the message through the data module and returns the button pressed. Without a data module
// or its handler the text goes to the log and the result is mrNone, so a caller has to treat that
// as no answer. Type and buttons come as plain ints and are turned into the module's own types
// here.
int TfrmCustomerEdit::Message(const QString& text, int type, int buttons, int active)
{
    if (FDm && FDm->ShowMessage)
        return FDm->ShowMessage(text, TMessageDialogType(type), TMessageButtons::FromBits(std::uint16_t(buttons)),
                                active);
    AppLog(text, ltError);
    return mrNone;
}

// For simple notices that need no answer; with no function set the text is dropped.
void TfrmCustomerEdit::Plain(const QString& text)
{
    if (ShowPlain)
        ShowPlain(text);
}
