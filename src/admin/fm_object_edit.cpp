/*
 * Builds and runs the edit dialog of one object: its data, limits, extra values, and the pages
 * that other units register. A table of bindings ties editors to record columns or XML fields;
 * LoadData fills the editors from it, CentralChange marks those that differ from the stored value,
 * and StoreControls writes the marked ones back. The constructor builds the widgets first, then
 * fills the pick lists, and loads the values near the end because the lookups need their lists by
 * then. Editing goes from aEditExecute through aPostExecute to Save, a numbered sequence that
 * registered pages join through SaveStep. The two grids hold their edits in their models until
 * Save, and closeEvent asks about edits not yet saved.
 */
#include "admin/fm_object_edit.h"

#include "admin/calc/u_calcul.h"
#include "admin/u_admin_rules.h"
#include "admin/u_object_edit_limits.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/data/u_resource_strings.h"
#include "core/db/u_db_procedures.h"
#include "core/db/u_db_types.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "views/tiles/u_grobject.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <typeinfo>

namespace {

// Serves as the minimum of the date editor, the one value at which Qt shows the special text in
// place of a date.
const QDate kNullDate(1900, 1, 1);

// Gives a readable type name for the log. The demangler allocates its buffer with malloc, so it is
// released with free, which also accepts the null left by a failed call; in that case the raw type
// name is used.
QString ClassNameOf(const std::exception& e)
{
    int status = 0;
    char* n = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    QString name = status == 0 && n ? QString::fromLatin1(n) : QString::fromLatin1(typeid(e).name());
    std::free(n);
    return name;
}

// EqorError carries its text as a QString, which is taken unchanged; other exceptions have only
// the bytes of what(), read here in the local 8-bit encoding.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EqorError*>(&e))
        return q->Message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

// ---------------------------------------------------------------------------

TqorNullableDateEdit::TqorNullableDateEdit(QWidget* parent) : QDateEdit(parent)
{
    // The special text appears exactly at the minimum date, so this minimum and the blank text
    // below work as a pair.
    setMinimumDate(kNullDate);
    // One space, not an empty string: Qt treats an empty special text as no special text and would
    // show 01.01.1900.
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    SetNull();
}

// Delete and Backspace clear the date when the whole text is selected or the editor is already
// null. With a partial selection the keys go on to QDateEdit and edit the date sections as usual.
void TqorNullableDateEdit::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
        (IsNull() || lineEdit()->selectedText() == lineEdit()->text())) {
        SetNull();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------

struct TfrmObjectEdit::RBinding {
    // The kind decides how LoadData, CentralChange and StoreControls cast the editor and which
    // stored type they read or write, so a new kind needs a branch in the switches of all three.
    enum Kind { Text, Combo, Lookup, Date, Interval, Xml };
    QWidget* editor;
    // Column name in the object's record; for the Xml kind it is the name of a field in
    // XmlFields() instead.
    QString column;
    Kind kind;
    // False for a value that is only shown: SetEditMode never enables its editor, CentralChange
    // never marks it and StoreControls skips it.
    bool saved = true;
};

// The parent owns the returned model; the caller must not delete it separately.
TObjectElementLimitsModel* CreateLimitsModel(TqorObject* object, QObject* parent)
{
    return new TObjectElementLimitsModel(object, parent);
}

TExtValuesModel* CreateExtValuesModel(TqorObject* object, QObject* parent)
{
    return new TExtValuesModel(object, parent);
}

namespace {
// Held in a function so that the string is created on first use and does not depend on the order
// of static initialisation.
QString& CaptionFileOverride()
{
    static QString path;
    return path;
}

// The keys of one section of an INI file; section names are compared as
// written (a backslash is part of the name, no escapes).
QHash<QString, QString> IniSection(const QString& file, const QString& section)
{
    QHash<QString, QString> keys;
    QFile f(file);
    // A file that cannot be opened gives no keys, so callers fall back on their built-in captions
    // and address.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inside = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Letter case does not matter here, so [objectinfo\Lab] also opens a section asked for
            // as ObjectInfo\Lab. Another section header sets the flag back to false, and a section
            // that occurs twice adds to the same keys.
            inside = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // Only the first equals sign divides the line: "a=b=c" gives the key "a" and the value
        // "b=c". A line without one, or with nothing before it, is dropped by eq > 0. Keys are
        // stored in lower case, so lookups must use lower case, and a repeated key keeps its last
        // value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0)
            keys.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return keys;
}
}  // namespace

// A path given to SetCaptionOverrideFile wins; an empty path there brings back the file beside the
// program. The same file supplies both the captions and the web card address.
QString TfrmObjectEdit::CaptionOverrideFile()
{
    if (!CaptionFileOverride().isEmpty())
        return CaptionFileOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavrin.ini"));
}

void TfrmObjectEdit::SetCaptionOverrideFile(const QString& path) { CaptionFileOverride() = path; }

QString TfrmObjectEdit::WebCardBaseUrl()
{
    // The vendor's service, unless the installation names another one.
    const QString configured = IniSection(CaptionOverrideFile(), QStringLiteral("ObjectWebCard"))
                                   .value(QStringLiteral("baseurl"))
                                   .trimmed();
    // A key that is present but blank counts as not configured, so the choice falls to the data
    // module or, without one, to the fixed address.
    if (!configured.isEmpty())
        return configured;
    return MainDataModule ? MainDataModule->ServiceApiBase : QStringLiteral("https://services.tavrin.cz");
}

// Turns stored seconds into a time of day for the editors: 900 becomes 00:15. The clamp keeps the
// result within one day, so 86400 shows as 23:59:59 and a negative number as 00:00, where addSecs
// would wrap around.
QTime TfrmObjectEdit::IntervalToTime(int seconds)
{
    seconds = std::clamp(seconds, 0, 24 * 3600 - 1);
    return QTime(0, 0).addSecs(seconds);
}

// The reverse of IntervalToTime: 01:00 gives 3600. An invalid time counts as zero seconds.
int TfrmObjectEdit::TimeToInterval(const QTime& t) { return t.isValid() ? QTime(0, 0).secsTo(t) : 0; }

TfrmObjectEdit::TfrmObjectEdit(QWidget* parent, TqorLocationBase* location, TqorObject* object,
                               TMainDataModule* dataModule)
    : QDialog(parent), FDm(dataModule ? dataModule : MainDataModule.data()), FqorLocation(location),
      FqorObject(object)
{
    setObjectName(QStringLiteral("frmObjectEdit"));
    // While browsing every editor is disabled: its data must stay readable.
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(70, 70, 70));
    setPalette(pal);
    // Opening addresses and showing plain messages go through replaceable functions; these are the
    // defaults.
    OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    ShowPlain = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    // Has to come first: the steps below use the tabs, grids, labels and combo boxes it creates.
    BuildForm();

    // 1.
    resize(800, 600);
    CalibrationActivated = false;
    ApplyCaptionOverrides();
    PageControl->setCurrentWidget(tsInfo);
    // 2.
    CalCul = std::make_unique<TCalcul>();
    // Customer 0 stands in when there is no object, and the rules for that number then apply.
    const int customerId = FqorObject ? FqorObject->ci.customer_id : 0;
    if (FDm && FDm->ActualCustomer) {
        // The false argument looks the connection up without opening it. With no valid connection
        // the table test is skipped and Fqorc_cust_calibration stays as it was, which also decides
        // whether SaveCustCalibration does anything.
        const QSqlDatabase db = QSqlDatabase::database(FDm->ActualCustomer->RemoteConnectionName(), false);
        Fqorc_cust_calibration = db.isValid() && TqorSqlDialect::TableExists(db, QStringLiteral("qorc_cust_calibration"));
    }
    // 3.
    if (TqorAdminRules::Of(customerId).CustCalibrationByRight)
        gridLimits->setColumnHidden(TObjectElementLimitsModel::lcCustCalibration,
                                    !(Fqorc_cust_calibration && FDm && FDm->IsRight(3)));
    // 4.
    BindTile();
    // 5.
    FEditMode = false;
    if (FqorObject)
        setWindowTitle(GetResourceString("OBJEDIT_FormCaption") + QStringLiteral("     ") +
                       FqorObject->FieldStr(QStringLiteral("name")) + QStringLiteral("   ") +
                       FqorObject->FieldStr(QStringLiteral("number")) + QStringLiteral("      ID:") +
                       FqorObject->FieldStr(QStringLiteral("object_sn")));
    // 6.
    ApplyVisibilityRules();
    // 7.
    FKvkVisited = false;
    // 8.
    FillShowTypes();
    // 9.
    if (FDm && FqorObject)
        FDm->SelectAlarmLink(FqorObject->Id());
    // 10. and the users of the responsible pickers
    FillLookups();
    // 11.
    const bool ext = FExtValues->rowCount() > 0;
    // Without extra values their grid is hidden and the limits grid takes the larger height, 350
    // instead of 250.
    gridExtValues->setVisible(ext);
    gridLimits->setFixedHeight(ext ? 250 : 350);
    if (FDm)
        FDm->LoadUserForGsm();
    // Comes before LoadData and SetEditMode, so the registered pages exist when the first
    // EditModeChanged(false) is sent out.
    MakeRegisteredPages();
    // 12.
    LoadData();
    // Run after LoadData so that the dialog opens with the bound editors disabled and without
    // change marks.
    SetEditMode(false);
    // 13. and 14.: the documents and graphics pages bind themselves when made.
}

namespace {
// One list shared by all dialogs of the program, kept in the order of registration. Each dialog
// reads it while it is being constructed.
std::vector<std::pair<QString, TqorObjectEditPageMaker>>& PageMakers()
{
    static std::vector<std::pair<QString, TqorObjectEditPageMaker>> makers;
    return makers;
}
} // namespace

// Registering a name again replaces its maker, and an empty maker just removes it. Dialogs already
// open keep the pages they have, because the list is read only in the constructor.
void TfrmObjectEdit::RegisterPage(const QString& pageName, TqorObjectEditPageMaker maker)
{
    auto& makers = PageMakers();
    std::erase_if(makers, [&](const auto& m) { return m.first == pageName; });
    if (maker)
        makers.emplace_back(pageName, std::move(maker));
}

// Asks each registered maker for the behaviour of its tab and records it for the later calls to
// EditModeChanged, FirstVisit, SaveStep and Close. A maker may return null, and then the tab
// simply has no behaviour.
void TfrmObjectEdit::MakeRegisteredPages()
{
    for (const auto& [name, maker] : PageMakers()) {
        QWidget* page = PageControl->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (!page) // the tab bar's stack holds the pages
            page = PageControl->findChild<QWidget*>(name);
        // A name that matches no tab of this form is passed over.
        if (!page)
            continue;
        // Follows the naming rule of PageBox: "tsService" without its first two letters becomes
        // "gbService". The result may be null, and the maker receives it as it is.
        auto* box = page->findChild<QGroupBox*>(QStringLiteral("gb") + name.mid(2), Qt::FindDirectChildrenOnly);
        std::unique_ptr<IqorObjectEditPage> behaviour = maker(*this, page, box);
        if (behaviour) {
            // Pages holds plain pointers for the loops, FOwnedPages keeps the objects alive. The
            // pointer has to be taken before the move on the next line empties behaviour.
            Pages.emplace_back(page, behaviour.get());
            FOwnedPages.push_back(std::move(behaviour));
        }
    }
}

// Deletes the tile while the rest of the form still exists. Qt takes a deleted child off its
// parent's list, so the group box that held it does not delete it a second time.
TfrmObjectEdit::~TfrmObjectEdit()
{
    delete FObjectFrame;
    FObjectFrame = nullptr;
}

// The object name matters as much as the text: ApplyCaptionOverrides and aPostExecute find labels
// by it. Plain text format shows captions from the INI file literally, even if they contain
// markup.
QLabel* TfrmObjectEdit::Label(const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, this);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Puts a group box into a page and names it after the page, so "tsInfo" gets "gbInfo".
// PageControlChange and MakeRegisteredPages look the box up by that name, and several callers cast
// its layout to QVBoxLayout, so both the name and the layout type must stay.
QGroupBox* TfrmObjectEdit::PageBox(QWidget* page)
{
    auto* box = new QGroupBox(page);
    box->setObjectName(QStringLiteral("gb") + page->objectName().mid(2));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(6, 6, 6, 6);
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(4, 4, 4, 4);
    pl->addWidget(box);
    return box;
}

// Creates the tabs, the shared header, the page contents and the buttons, and connects the signals
// last. The info page also fills FBindings, which the loop at the end needs.
void TfrmObjectEdit::BuildForm()
{
    auto* root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl, 1);

    // The order of the calls below is the order of the tabs, and the object name is the key by
    // which registered pages find their tab.
    auto page = [this](QWidget*& w, const char* name, const QString& caption) {
        w = new QWidget(PageControl);
        w->setObjectName(QLatin1String(name));
        PageControl->addTab(w, caption);
    };
    page(tsInfo, "tsInfo", QStringLiteral("Info"));
    page(tsGraphics, "tsGraphics", QStringLiteral("Grafika"));
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    page(tsGsm, "tsGsm", QStringLiteral("GSM && Email"));
    page(tsLimits, "tsLimits", QStringLiteral("Meze"));
    page(tsCentral, "tsCentral", QString::fromUtf8("Velín"));
    page(tsService, "tsService", QStringLiteral("Servis"));
    page(tsSticker, "tsSticker", QString::fromUtf8("Štítek"));
    page(tsKVK, "tsKVK", QStringLiteral("Plán KVK"));
    page(tsDocuments, "tsDocuments", QStringLiteral("Dokumenty"));
    page(tsCalibration, "tsCalibration", QStringLiteral("Kalibrace"));
    page(tsValidation, "tsValidation", QStringLiteral("Validace"));

    // The shared header: moved into the group box of the page shown.
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    {
        auto* g = new QGridLayout(pnlHeader);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(8);
        eName = new QLineEdit(pnlHeader);
        eName->setObjectName(QStringLiteral("eName"));
        // The length limits stop longer typing, but setText also cuts a longer stored text to the
        // limit. CentralChange would then see a difference from the record.
        eName->setMaxLength(20);
        eNumber = new QLineEdit(pnlHeader);
        eNumber->setObjectName(QStringLiteral("eNumber"));
        eNumber->setMaxLength(8);
        eObjectSN = new QLineEdit(pnlHeader);
        eObjectSN->setObjectName(QStringLiteral("eObjectSN"));
        eObjectSN->setMaxLength(6);
        eObjectSN->setEnabled(false);
        eLongName = new QLineEdit(pnlHeader);
        eLongName->setObjectName(QStringLiteral("eLongName"));
        eLongName->setMaxLength(120);
        btnAudioTest = new QPushButton(QStringLiteral("Audio test"), pnlHeader);
        btnAudioTest->setObjectName(QStringLiteral("btnAudioTest"));
        // The voice of the program speaks in the control-room queue's
        // thread; until the editor can reach it the test stays hidden.
        btnAudioTest->setVisible(false);
        g->addWidget(Label("lName", QString::fromUtf8("Název")), 0, 0);
        g->addWidget(eName, 0, 1);
        g->addWidget(Label("lNumber", QString::fromUtf8("Číslo")), 0, 2);
        g->addWidget(eNumber, 0, 3);
        g->addWidget(Label("lObjectSN", QStringLiteral("ID")), 0, 4);
        g->addWidget(eObjectSN, 0, 5);
        g->addWidget(btnAudioTest, 0, 6);
        g->addWidget(Label("lLongName", QString::fromUtf8("Název dlouhý")), 1, 0);
        g->addWidget(eLongName, 1, 1, 1, 5);
        auto* crit = new QHBoxLayout;
        // Pointers to the member pointers, so the loop can assign the three members while
        // numbering their object names from 1.
        QComboBox** boxes[3] = {&cbCriterion1, &cbCriterion2, &cbCriterion3};
        for (int i = 0; i < 3; ++i) {
            *boxes[i] = new QComboBox(pnlHeader);
            (*boxes[i])->setObjectName(QStringLiteral("cbCriterion%1").arg(i + 1));
            (*boxes[i])->setEditable(true);
            (*boxes[i])->setInsertPolicy(QComboBox::NoInsert);
            // The temporary byte array behind constData() lives until the whole statement ends,
            // long enough for Label to turn the name into a QString.
            crit->addWidget(Label(QStringLiteral("lCriterion%1").arg(i + 1).toLatin1().constData(),
                                  QString::fromUtf8("Kritérium %1").arg(i + 1)));
            crit->addWidget(*boxes[i], 1);
        }
        g->addLayout(crit, 2, 0, 1, 7);
        auto* sep = new QFrame(pnlHeader);
        sep->setObjectName(QStringLiteral("bvSeparator"));
        sep->setFrameShape(QFrame::HLine);
        sep->setFrameShadow(QFrame::Sunken);
        g->addWidget(sep, 3, 0, 1, 7);
        g->setColumnStretch(1, 3);
        g->setColumnStretch(3, 1);
        g->setColumnStretch(5, 1);
    }

    // Every page gets its group box (the header goes to the one shown).
    for (QWidget* p : {tsInfo, tsGraphics, tsGsm, tsLimits, tsCentral, tsService, tsSticker, tsKVK, tsDocuments,
                       tsCalibration, tsValidation}) {
        QGroupBox* box = PageBox(p);
        if (p == tsInfo)
            box->layout()->addWidget(BuildInfoPage());
        else if (p == tsLimits)
            box->layout()->addWidget(BuildLimitsPage());
        else if (p == tsGraphics) {
            // Home of the tile on the graphics page. PageControlChange moves the one tile between
            // this box and gbCentralTile, so both start out empty.
            gbTile = new QGroupBox(box);
            gbTile->setObjectName(QStringLiteral("gbTile"));
            gbTile->setMinimumHeight(260);
            box->layout()->addWidget(gbTile);
            static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
        } else if (p == tsCentral) {
            gbCentralTile = new QGroupBox(box);
            gbCentralTile->setObjectName(QStringLiteral("gbObject"));
            gbCentralTile->setMinimumHeight(260);
            box->layout()->addWidget(gbCentralTile);
            static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
        } else {
            static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
        }
    }
    // The info page is the first one shown, so the header starts there; PageControlChange moves it
    // later.
    static_cast<QVBoxLayout*>(tsInfo->findChild<QGroupBox*>(QStringLiteral("gbInfo"))->layout())
        ->insertWidget(0, pnlHeader);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    btnWebCard = new QPushButton(QStringLiteral("Karta objektu"), this);
    btnWebCard->setObjectName(QStringLiteral("btnWebCard"));
    bFunction = new QPushButton(QStringLiteral("Editovat"), this);
    bFunction->setObjectName(QStringLiteral("bFunction"));
    bBack = new QPushButton(QStringLiteral("Zpět"), this);
    bBack->setObjectName(QStringLiteral("bBack"));
    buttons->addWidget(btnWebCard);
    buttons->addStretch(1);
    buttons->addWidget(bFunction);
    buttons->addWidget(bBack);
    root->addLayout(buttons);
    // Buttons in a dialog are auto-default in Qt and would react to Enter; here Enter is used to
    // move between the editors.
    for (QPushButton* b : {btnWebCard, bFunction, bBack})
        b->setAutoDefault(false);
    // One button serves both states: it starts the edit while browsing and saves while editing.
    // FEditMode decides, not the caption, so whoever changes the flag has to change the caption
    // too.
    connect(bFunction, &QPushButton::clicked, this, [this] {
        if (FEditMode)
            aPostExecute();
        else
            aEditExecute();
    });
    connect(bBack, &QPushButton::clicked, this, &TfrmObjectEdit::close);
    connect(btnWebCard, &QPushButton::clicked, this, &TfrmObjectEdit::ObjectWebCard);
    connect(btnSetDefault, &QPushButton::clicked, this, &TfrmObjectEdit::aSetDefaultExecute);
    // Connected only after the tabs exist. QTabWidget emits currentChanged when its first tab is
    // added, and PageControlChange would then use the header before it had been created.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });

    // Change marking and Enter as Tab on every bound editor.
    for (const RBinding& b : FBindings) {
        QWidget* w = b.editor;
        // The filter feeds eventFilter, which turns Enter into a move to the next control.
        w->installEventFilter(this);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            connect(e, &QLineEdit::textChanged, this, [this, w] { CentralChange(w); });
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            connect(c, &QComboBox::currentTextChanged, this, [this, w] { CentralChange(w); });
            // In an editable combo box the inner line edit has the focus and gets the keys, so it
            // needs the filter as well. The lookup boxes are not editable and have no line edit.
            if (c->lineEdit())
                c->lineEdit()->installEventFilter(this);
        } else if (auto* d = qobject_cast<QDateTimeEdit*>(w))
            connect(d, &QDateTimeEdit::dateTimeChanged, this, [this, w] { CentralChange(w); });
    }
}

// Lays out the info page in four columns, label and editor twice, and then lists all bound editors
// in FBindings. The header editors are in that list too, so the header has to be built before this
// runs.
QWidget* TfrmObjectEdit::BuildInfoPage()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("pnlInfo"));
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 4, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);

    auto line = [this](QLineEdit*& e, const char* name, int max) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(max);
        return e;
    };
    auto combo = [this](QComboBox*& c, const char* name, bool editable) {
        c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    auto date = [this](TqorNullableDateEdit*& d, const char* name) {
        d = new TqorNullableDateEdit(this);
        d->setObjectName(QLatin1String(name));
        return d;
    };
    auto pair = [this](QWidget* a, QWidget* b, int stretchA = 3) {
        auto* h = new QWidget(this);
        auto* l = new QHBoxLayout(h);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(a, stretchA);
        l->addWidget(b, 1);
        return h;
    };

    int r = 0;
    // Places a pair in the left half without moving on; right() fills the other half and advances
    // the row. A left() without a following right() would put the next left pair into the same
    // cells.
    auto left = [&](const char* label, const QString& caption, QWidget* editor) {
        g->addWidget(Label(label, caption), r, 0);
        g->addWidget(editor, r, 1);
    };
    auto right = [&](const char* label, const QString& caption, QWidget* editor) {
        g->addWidget(Label(label, caption), r, 2);
        g->addWidget(editor, r, 3);
        ++r;
    };
    left("lPlaceName", QString::fromUtf8("Název místnosti"), line(ePlaceName, "ePlaceName", 30));
    right("lResponsible1", QString::fromUtf8("Odpovídá 1"), combo(lcbResponsible1, "lcbResponsible1", false));
    left("lPlaceNumber", QString::fromUtf8("Číslo místnosti"), line(ePlaceNumber, "ePlaceNumber", 20));
    right("lResponsible2", QString::fromUtf8("Odpovídá 2"), combo(lcbResponsible2, "lcbResponsible2", false));
    left("lSocketNumber", QString::fromUtf8("Číslo zásuvky"), line(eSocketNumber, "eSocketNumber", 20));
    right("lAlternateID", QString::fromUtf8("Náhrada"), combo(cbAlternateID, "cbAlternateID", false));
    left("lDescription", QString::fromUtf8("Druh zařízení"), combo(cbDescription, "cbDescription", true));
    right("lInvertoryNumber", QString::fromUtf8("Inventární číslo"), line(eINVNumber, "eINVNumber", 50));
    left("lManufacturer", QString::fromUtf8("Výrobce"), combo(cbManufacturer, "cbManufacturer", true));
    right("lAggregatesRotation", QString::fromUtf8("Agregát / rotace:"),
          line(eAggregatesRotation, "eAggregatesRotation", 20));
    left("lType", QStringLiteral("Typ / model"), line(eType, "eType", 20));
    right("lInvUsek", QString::fromUtf8("Inv. úsek"), line(eInvUsek, "eInvUsek", 50));
    left("lSerialNumber", QString::fromUtf8("Výrobní číslo"), line(eSerialNumber, "eSerialNumber", 20));
    right("lMonitoredFrom", QString::fromUtf8("Monitorováno od"), date(deMonitoredFrom, "deMonitoredFrom"));
    // Created ahead of the next line because pair() there is handed the eCapacity pointer and
    // needs a finished widget.
    line(eCapacity, "eCapacity", 10);
    left("lCapacity", QStringLiteral("Objem"), pair(eCapacity, combo(cbCapacityUnit, "cbCapacityUnit", true)));
    right("lMonitoredTo", QString::fromUtf8("Monitorováno do"), date(deMonitoredTo, "deMonitoredTo"));
    left("lRegulator", QString::fromUtf8("Regulátor"), line(eRegulator, "eRegulator", 10));
    right("cxLabel61", QStringLiteral("QOR validace od"), date(deQOR_calibration_from, "deQOR_calibration_from"));
    line(eDifference, "eDifference", 10);
    left("lDifference", QStringLiteral("Diff"), pair(eDifference, combo(cbDiffUnit, "cbDiffUnit", true)));
    right("cxLabel62", QStringLiteral("QOR validace do"), date(deQOR_calibration_to, "deQOR_calibration_to"));
    // These rows have no left half and are placed by hand, which is why the row counter is raised
    // explicitly.
    g->addWidget(Label("cxLabel63", QStringLiteral("Validace od")), r, 2);
    g->addWidget(date(deQOR_validation_from, "deQOR_validation_from"), r, 3);
    ++r;
    g->addWidget(Label("cxLabel64", QStringLiteral("Validace do")), r, 2);
    g->addWidget(date(deQOR_validation_to, "deQOR_validation_to"), r, 3);
    ++r;
    cbCapacityUnit->setMaximumWidth(70);
    cbDiffUnit->setMaximumWidth(70);

    // Save intervals.
    auto* gbInt = new QGroupBox(QString::fromUtf8("Interval ukládání"), this);
    gbInt->setObjectName(QStringLiteral("gbSaveInterval"));
    auto* ig = new QGridLayout(gbInt);
    auto time = [this](QTimeEdit*& t, const char* name) {
        t = new QTimeEdit(this);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        return t;
    };
    ig->addWidget(Label("lSaveIntervalOn", QString::fromUtf8("Zapnutý objekt")), 0, 0);
    ig->addWidget(time(teSaveIntervalOn, "teSaveIntervalOn"), 0, 1);
    ig->addWidget(Label("lSaveIntervalOff", QString::fromUtf8("Vypnutý objekt")), 0, 2);
    ig->addWidget(time(teSaveIntervalOff, "teSaveIntervalOff"), 0, 3);
    ig->addWidget(Label("lSaveIntervalAc", QStringLiteral("Objekt mimo meze")), 1, 0);
    ig->addWidget(time(teSaveIntervalAc, "teSaveIntervalAc"), 1, 1);
    ig->addWidget(Label("lSaveDatalogger", QString::fromUtf8("Poslední aktualizace")), 1, 2);
    ig->addWidget(time(teSaveDatalogger, "teSaveDatalogger"), 1, 3);
    // Replaces the HH:mm set by the helper, since this field shows a time of day with its seconds
    // rather than an interval.
    teSaveDatalogger->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    btnSetDefault = new QPushButton(QStringLiteral("Nastavit default"), gbInt);
    btnSetDefault->setObjectName(QStringLiteral("btnSetDefault"));
    btnSetDefault->setAutoDefault(false);
    ig->addWidget(btnSetDefault, 0, 4, 2, 1, Qt::AlignVCenter);
    ig->setColumnStretch(5, 1);
    g->addWidget(gbInt, r, 0, 1, 4);
    ++r;
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    using K = RBinding;
    // To add a stored editor, one line here is enough for loading, marking, enabling and saving,
    // provided that its kind exists. eObjectSN is missing on purpose of behaviour: LoadData fills
    // it directly and it stays disabled.
    FBindings = {
        {eNumber, QStringLiteral("number"), K::Text},
        {eName, QStringLiteral("name"), K::Text},
        {eLongName, QStringLiteral("name_long"), K::Text},
        {cbCriterion1, QStringLiteral("criterion1"), K::Combo},
        {cbCriterion2, QStringLiteral("criterion2"), K::Combo},
        {cbCriterion3, QStringLiteral("criterion3"), K::Combo},
        {ePlaceName, QStringLiteral("place_name"), K::Text},
        {ePlaceNumber, QStringLiteral("place_number"), K::Text},
        {eSocketNumber, QStringLiteral("socket_number"), K::Text},
        {cbDescription, QStringLiteral("object_description"), K::Combo},
        {cbManufacturer, QStringLiteral("manufacturer"), K::Combo},
        {eType, QStringLiteral("object_type"), K::Text},
        {eSerialNumber, QStringLiteral("serial_number"), K::Text},
        {eCapacity, QStringLiteral("capacity"), K::Text},
        {cbCapacityUnit, QStringLiteral("capacity_unit"), K::Combo},
        {eRegulator, QStringLiteral("regulator"), K::Text},
        {eDifference, QStringLiteral("difference"), K::Text},
        {cbDiffUnit, QStringLiteral("difference_unit"), K::Combo},
        {lcbResponsible1, QStringLiteral("responsible1"), K::Lookup},
        {lcbResponsible2, QStringLiteral("responsible2"), K::Lookup},
        {cbAlternateID, QStringLiteral("alternate_object_id"), K::Lookup},
        {eINVNumber, QStringLiteral("inventory_number"), K::Text},
        {eAggregatesRotation, QStringLiteral("aggregates_rotation"), K::Text},
        {deMonitoredFrom, QStringLiteral("monitored_from"), K::Date},
        {deMonitoredTo, QStringLiteral("monitored_to"), K::Date},
        {deQOR_calibration_from, QStringLiteral("qor_calibration_from"), K::Date},
        {deQOR_calibration_to, QStringLiteral("qor_calibration_to"), K::Date},
        {deQOR_validation_from, QStringLiteral("qor_validation_from"), K::Date},
        {deQOR_validation_to, QStringLiteral("qor_validation_to"), K::Date},
        {teSaveIntervalOn, QStringLiteral("save_interval_on"), K::Interval},
        {teSaveIntervalOff, QStringLiteral("save_interval_off"), K::Interval},
        {teSaveIntervalAc, QStringLiteral("save_interval_ac"), K::Interval},
        {teSaveDatalogger, QStringLiteral("save_datalogger"), K::Interval, false},
        {eInvUsek, QStringLiteral("invUsek"), K::Xml},
    };
    return w;
}

// Builds the limits grid and, below it, the grid of extra values. Both models belong to the dialog
// and are created even without an object, so later code can use them without testing for null.
QWidget* TfrmObjectEdit::BuildLimitsPage()
{
    gbLimits = new QGroupBox(QString::fromUtf8("Definice limitů"), this);
    gbLimits->setObjectName(QStringLiteral("gbLimitsDefinition"));
    auto* l = new QVBoxLayout(gbLimits);
    gridLimits = new QTableView(gbLimits);
    gridLimits->setObjectName(QStringLiteral("gridLimits"));
    FLimits = CreateLimitsModel(FqorObject, this);
    gridLimits->setHorizontalHeader(new TBandedHeader(gridLimits));
    gridLimits->setModel(FLimits);
    gridLimits->setItemDelegate(new TLimitsDelegate(gridLimits));
    gridLimits->verticalHeader()->hide();
    gridLimits->verticalHeader()->setDefaultSectionSize(22);
    gridLimits->setAlternatingRowColors(false);
    gridLimits->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridLimits->setSelectionMode(QAbstractItemView::SingleSelection);
    gridLimits->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    gridLimits->setColumnHidden(TObjectElementLimitsModel::lcOrder, true);
    QHeaderView* h = gridLimits->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Must follow the call above, which sets all columns to Interactive and would undo the
    // stretch.
    h->setSectionResizeMode(TObjectElementLimitsModel::lcName, QHeaderView::Stretch);
    // Indexed by column number. The first entry is never read because the loop starts at 1; each
    // later column below lcOrder needs an entry, so a new column before lcOrder means a new width
    // here.
    const int widths[] = {0, 60, 60, 60, 60, 60, 60, 60, 60, 40, 66, 68};
    for (int c = 1; c < TObjectElementLimitsModel::lcOrder; ++c)
        gridLimits->setColumnWidth(c, widths[c]);
    l->addWidget(gridLimits);

    gridExtValues = new QTableView(gbLimits);
    gridExtValues->setObjectName(QStringLiteral("gridExtValues"));
    FExtValues = CreateExtValuesModel(FqorObject, this);
    gridExtValues->setModel(FExtValues);
    gridExtValues->verticalHeader()->hide();
    gridExtValues->horizontalHeader()->setSectionResizeMode(TExtValuesModel::evDescription, QHeaderView::Stretch);
    gridExtValues->setColumnWidth(TExtValuesModel::evName, 200);
    gridExtValues->setColumnWidth(TExtValuesModel::evValue, 100);
    gridExtValues->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    l->addWidget(gridExtValues);
    l->addStretch(1);

    // Cells without limits do not take the focus: skip them with the keys.
    connect(gridLimits->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                // Moving the current cell fires this handler again, but it comes to rest on the
                // name column of the same row, so the calls do not go on.
                if (cur.isValid() && !(FLimits->flags(cur) & Qt::ItemIsEnabled))
                    gridLimits->setCurrentIndex(FLimits->index(cur.row(), TObjectElementLimitsModel::lcName));
            });
    return gbLimits;
}

// Creates the live preview of the object in the graphics page. It needs an object and a location
// that really is a TqorLocation; otherwise FObjectFrame is not set here, which is why later uses
// test it.
void TfrmObjectEdit::BindTile()
{
    auto* location = dynamic_cast<TqorLocation*>(FqorLocation);
    if (!FqorObject || !location)
        return;
    FObjectFrame = new TqorGrObject(gbTile, location, FqorObject);
    FObjectFrame->setObjectName(QStringLiteral("FObjectFrame"));
    const TRect& p = FqorObject->Position();
    FObjectFrame->move(20, 20);
    // An object without a positive width and height keeps the tile's own default size.
    if (p.Width() > 0 && p.Height() > 0)
        FObjectFrame->resize(p.Width(), p.Height());
    FObjectFrame->SetInSetupWindows(true);
    FObjectFrame->ObjectRefresh();
    FObjectFrame->show();
}

// Hides tabs by user right. The service tabs depend on right 13 for every customer; the second
// group depends on right 5 only where the customer's rule asks for it, and otherwise stays
// visible. Without a data module no right is granted.
void TfrmObjectEdit::ApplyVisibilityRules()
{
    const bool service = FDm && FDm->IsRight(13);
    for (QWidget* p : {tsService, tsCalibration, tsValidation})
        PageControl->setTabVisible(PageControl->indexOf(p), service);
    const int customerId = FqorObject ? FqorObject->ci.customer_id : 0;
    if (TqorAdminRules::Of(customerId).TabsByJournalRight) {
        const bool journal = FDm && FDm->IsRight(5);
        for (QWidget* p : {tsCentral, tsGraphics, tsSticker, tsDocuments, tsKVK})
            PageControl->setTabVisible(PageControl->indexOf(p), journal);
    }
}

// Replaces label texts from two sources in turn: first the INI section of the location, then the
// rule of the customer. The rule comes last, so for the place name, place number and socket
// captions it wins over the file.
void TfrmObjectEdit::ApplyCaptionOverrides()
{
    const QString ini = CaptionOverrideFile();
    if (QFileInfo::exists(ini) && FqorLocation) {
        const QHash<QString, QString> keys =
            IniSection(ini, QStringLiteral("ObjectInfo\\") + FqorLocation->LocationName());
        for (const char* key :
             {"lName", "lNumber", "lLongName", "lCriterion1", "lCriterion2", "lCriterion3", "lPlaceName", "lPlaceNumber",
              "lSocketNumber", "lDescription", "lMonitoredFrom", "lMonitoredTo", "lManufacturer", "cxLabel61",
              "cxLabel62", "lType", "cxLabel63", "cxLabel64", "lSerialNumber", "lInvertoryNumber", "lCapacity",
              "lRegulator", "lDifference", "lAggregatesRotation"}) {
            // IniSection stores its keys in lower case, so "lPlaceName" has to be looked up as
            // "lplacename".
            const QString value = keys.value(QString::fromLatin1(key).toLower());
            if (value.isEmpty())
                continue;
            if (auto* l = findChild<QLabel*>(QLatin1String(key)))
                l->setText(value);
        }
    }
    const TqorAdminRule& rule = TqorAdminRules::Of(FqorObject ? FqorObject->ci.customer_id : 0);
    // A null caption in the rule means that the label keeps the text it has.
    const std::pair<const char*, const char*> own[] = {{"lPlaceName", rule.PlaceNameCaption},
                                                       {"lPlaceNumber", rule.PlaceNumberCaption},
                                                       {"lSocketNumber", rule.SocketNumberCaption}};
    for (const auto& [name, caption] : own)
        if (caption)
            if (auto* l = findChild<QLabel*>(QLatin1String(name)))
                l->setText(QString::fromUtf8(caption));
}

// Fills the editable combo boxes with suggested texts, each from its own category and length
// limit. The three criteria share category 3. Users may still type something else, because the
// boxes only suggest.
void TfrmObjectEdit::FillShowTypes()
{
    if (!FDm)
        return;
    const struct {
        QComboBox* box;
        int category;
        int maxLength;
    } lists[] = {{cbCriterion1, 3, 20}, {cbCriterion2, 3, 20}, {cbCriterion3, 3, 20}, {cbDescription, 4, 30},
                 {cbManufacturer, 5, 30}, {cbCapacityUnit, 6, 3},  {cbDiffUnit, 7, 3}};
    for (const auto& l : lists) {
        const std::unique_ptr<QStringList> items = FDm->GetShowTypes(lngCZ, l.category, l.maxLength, false);
        if (!items)
            continue;  // the control stays as it is
        // Clearing and filling would otherwise send change signals and run CentralChange on
        // half-filled boxes.
        const QSignalBlocker block(l.box);
        l.box->clear();
        l.box->addItems(*items);
        // After addItems the first entry is current; dropping the selection keeps a suggestion
        // from passing for the object's value before LoadData runs.
        l.box->setCurrentIndex(-1);
    }
}

// Fills the lists whose items carry an id as data. It must run before LoadData, which searches
// those ids and relies on the empty choice being at index 0.
void TfrmObjectEdit::FillLookups()
{
    const QSignalBlocker b1(lcbResponsible1), b2(lcbResponsible2), b3(cbAlternateID);
    for (QComboBox* c : {lcbResponsible1, lcbResponsible2, cbAlternateID}) {
        c->clear();
        c->addItem(QString(), QVariant());  // the empty choice stores null
    }
    if (FDm && FDm->ActualCustomer && FDm->SelectUsers(-1, false)) {
        TqorDataSet* ds = FDm->mdUsersEdit;
        const int id = ds->FieldIndex(QStringLiteral("user_id"));
        const int name = ds->FieldIndex(QStringLiteral("FULL_NAME"));
        // The column tests sit in the loop condition, so a missing user_id or FULL_NAME column
        // leaves the lists with just the empty choice.
        for (int i = 0; id >= 0 && name >= 0 && i < ds->RecordCount(); ++i) {
            const int row = ds->VisibleRowIndex(i);
            for (QComboBox* c : {lcbResponsible1, lcbResponsible2})
                c->addItem(ds->RowValue(row, name).toString().trimmed(), ds->RowValue(row, id).toInt());
        }
    }
    if (IqorModelCustomer* c = FqorObject ? ModelCustomer(FqorObject->ci) : nullptr)
        for (TqorObject* o : c->AllObjects())
            if (o != FqorObject)
                cbAlternateID->addItem(o->FieldStr(QStringLiteral("number")) + QStringLiteral(" - ") +
                                           o->FieldStr(QStringLiteral("name")),
                                       o->Id());
}

// Copies the stored values into the editors. A missing record, column or XML field shows as empty,
// null or zero, so one absent column does not stop the others from loading.
void TfrmObjectEdit::LoadData()
{
    if (!FqorObject)
        return;
    TqorRecord* rec = FqorObject->qorRecord.get();
    eObjectSN->setText(FqorObject->FieldStr(QStringLiteral("object_sn")));
    for (const RBinding& b : FBindings) {
        // Silences the editor while it is filled; the loop after this one compares all editors
        // once the whole form is loaded.
        const QSignalBlocker block(b.editor);
        const TqorField* f = rec ? rec->GetFieldByName(b.column) : nullptr;
        switch (b.kind) {
        case RBinding::Text:
            static_cast<QLineEdit*>(b.editor)->setText(f ? f->AsString() : QString());
            break;
        case RBinding::Combo:
            // Sets the text rather than an index, so a stored value missing from the suggestions
            // still shows.
            static_cast<QComboBox*>(b.editor)->setEditText(f ? f->AsString() : QString());
            break;
        case RBinding::Lookup: {
            auto* c = static_cast<QComboBox*>(b.editor);
            int i = 0;
            if (f && !f->IsNull()) {
                // Index 0, the empty choice, remains for a null value. Otherwise the id is
                // searched among the item data, and an unknown id is added under its number so
                // that opening the form does not change it.
                i = c->findData(f->AsInteger());
                if (i < 0) {
                    // A value the list does not have still shows.
                    c->addItem(f->AsString(), f->AsInteger());
                    i = c->count() - 1;
                }
            }
            c->setCurrentIndex(i);
            break;
        }
        case RBinding::Date: {
            auto* d = static_cast<TqorNullableDateEdit*>(b.editor);
            // A stored date that is not valid shows as blank, like a null.
            if (!f || f->IsNull() || !f->AsDateTime().isValid())
                d->SetNull();
            else
                d->setDate(f->AsDateTime().date());
            break;
        }
        case RBinding::Interval: {
            auto* t = static_cast<QTimeEdit*>(b.editor);
            // This column holds a date and time, of which only the time is shown; the other
            // interval columns hold seconds.
            if (b.column == u"save_datalogger")
                t->setTime(f && !f->IsNull() ? f->AsDateTime().time() : QTime(0, 0));
            else
                t->setTime(IntervalToTime(f ? f->AsInteger() : 0));
            break;
        }
        case RBinding::Xml: {
            const TqorXMLField* x = FqorObject->XmlFields() ? FqorObject->XmlFields()->GetFieldByName(b.column) : nullptr;
            static_cast<QLineEdit*>(b.editor)->setText(x ? x->AsString() : QString());
            break;
        }
        }
    }
    for (const RBinding& b : FBindings)
        CentralChange(b.editor);
    gridLimits->setUpdatesEnabled(false);
    FLimits->Reload();
    gridLimits->setUpdatesEnabled(true);
    gridExtValues->setUpdatesEnabled(false);
    FExtValues->Reload();
    gridExtValues->setUpdatesEnabled(true);
}

// Switches the editors, grids and registered pages between browsing and editing. It sets neither
// FEditMode nor the button caption, so callers must change those alongside. It also removes the
// change marks, which loses nothing, because StoreControls compares the editors afresh before
// writing.
void TfrmObjectEdit::SetEditMode(bool Value)
{
    for (const RBinding& b : FBindings) {
        b.editor->setEnabled(Value && b.saved);
        b.editor->setProperty("escChanged", false);
        b.editor->setPalette(QPalette());
    }
    eObjectSN->setEnabled(false);
    FLimits->SetEditable(Value);
    FExtValues->SetEditable(Value);
    btnSetDefault->setEnabled(Value);
    for (auto& [w, p] : Pages)
        if (p)
            p->EditModeChanged(Value);
}

// Compares one editor with the stored value, not with what it showed before, so typing the old
// text back removes the mark. The result is kept in the "escChanged" property, which StoreControls
// reads, and shown as a yellow background.
void TfrmObjectEdit::CentralChange(QWidget* editor)
{
    if (!FqorObject)
        return;
    bool changed = false;
    try {
        for (const RBinding& b : FBindings) {
            if (b.editor != editor)
                continue;
            const TqorField* f = FqorObject->qorRecord ? FqorObject->qorRecord->GetFieldByName(b.column) : nullptr;
            switch (b.kind) {
            case RBinding::Text:
                changed = static_cast<QLineEdit*>(editor)->text() != (f ? f->AsString() : QString());
                break;
            case RBinding::Combo:
                changed = static_cast<QComboBox*>(editor)->currentText() != (f ? f->AsString() : QString());
                break;
            case RBinding::Lookup: {
                const QVariant v = static_cast<QComboBox*>(editor)->currentData();
                const bool storedNull = !f || f->IsNull();
                // Changed when just one side is null, or when both have values that differ. Stored
                // 5 and chosen 7 is a change; null on both sides is not, and the stored value is
                // then not read.
                changed = v.isNull() != storedNull || (!storedNull && v.toInt() != f->AsInteger());
                break;
            }
            case RBinding::Date: {
                auto* d = static_cast<TqorNullableDateEdit*>(editor);
                const bool storedNull = !f || f->IsNull();
                changed = d->IsNull() != storedNull || (!storedNull && d->date() != f->AsDateTime().date());
                break;
            }
            case RBinding::Interval:
                // Compared in seconds: 00:15 equals a stored 900. Both a missing column and a
                // stored zero match 00:00.
                changed = b.saved && TimeToInterval(static_cast<QTimeEdit*>(editor)->time()) != (f ? f->AsInteger() : 0);
                break;
            case RBinding::Xml: {
                const TqorXMLField* x = FqorObject->XmlFields() ? FqorObject->XmlFields()->GetFieldByName(b.column) : nullptr;
                changed = static_cast<QLineEdit*>(editor)->text() != (x ? x->AsString() : QString());
                break;
            }
            }
        }
    } catch (...) {
        return;  // a failed comparison marks nothing
    }
    editor->setProperty("escChanged", changed);
    // Starting from a fresh palette lets an unchanged editor return to its normal colours.
    QPalette pal;
    if (changed)
        pal.setColor(QPalette::Base, QColor(255, 250, 190));
    editor->setPalette(pal);
}

bool TfrmObjectEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter moves to the next control (Shift: the previous one).
            focusNextPrevChild(!(k->modifiers() & Qt::ShiftModifier));
            // Reports the key as handled, so it does not reach the editor or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Opens the dialog on a given page; a number other than these two leaves the current page as it
// is.
void TfrmObjectEdit::SetActivePage(int aPage)
{
    if (aPage == pageKVK)
        PageControl->setCurrentWidget(tsKVK);
    else if (aPage == pageCentral)
        PageControl->setCurrentWidget(tsCentral);
    // Called directly because Qt sends no signal when the page is already current. If the signal
    // did come, the second pass finds the page visited, the header in place and the size set.
    PageControlChange();
}

// Makes the page just shown complete: moves the shared header and tile into it, runs first-visit
// work once and sets the window size. The header and the tile exist only once, so they have to
// follow the current page.
void TfrmObjectEdit::PageControlChange()
{
    QWidget* page = PageControl->currentWidget();
    if (!page)
        return;
    // 1. The header into the page's group box, the tile to its page.
    if (auto* box = page->findChild<QGroupBox*>(QStringLiteral("gb") + page->objectName().mid(2),
                                                 Qt::FindDirectChildrenOnly)) {
        if (pnlHeader->parentWidget() != box) {
            static_cast<QVBoxLayout*>(box->layout())->insertWidget(0, pnlHeader);
            // Qt hides a widget when its parent changes, so it has to be shown again; the same
            // goes for the tile below.
            pnlHeader->show();
        }
    }
    if (FObjectFrame) {
        // Only the central page borrows the tile; on any other page it goes back to the graphics
        // box.
        QWidget* owner = page == tsCentral ? static_cast<QWidget*>(gbCentralTile) : gbTile;
        if (FObjectFrame->parentWidget() != owner) {
            FObjectFrame->setParent(owner);
            FObjectFrame->move(20, 20);
            FObjectFrame->show();
        }
    }
    // 2.-5. First visits.
    const bool first = std::find(FVisited.begin(), FVisited.end(), page) == FVisited.end();
    if (first) {
        // Recorded before FirstVisit is called, so a page change during that call does not start
        // the first visit again.
        FVisited.push_back(page);
        if (page == tsCalibration)
            CalibrationActivated = true;
        else if (page == tsValidation)
            ValidationActivated = true;
        else if (page == tsKVK)
            FKvkVisited = true;
        else if (page == tsDocuments)
            FDocumentsVisited = true;
        for (auto& [w, p] : Pages)
            if (w == page && p)
                p->FirstVisit();
    }
    // 6.
    const bool large = page == tsCalibration || page == tsValidation || page == tsService;
    // The size depends on the page alone, so a window the user has resized returns to the fixed
    // size on the next page change.
    const QSize want = large ? QSize(1200, 750) : QSize(800, 600);
    if (size() != want)
        resize(want);
}

// Enters edit mode if the right to edit is granted; when it is refused, nothing changes and the
// form stays in browsing.
void TfrmObjectEdit::aEditExecute()
{
    if (!FDm || !FDm->CheckRights(false, rObjectEdit, FqorLocation))
        return;
    // Pin the granted user: a one-shot login has ended inside the check.
    TqorCustomer* c = FqorObject ? FqorObject->ci.customer : nullptr;
    // Zero means that no user is known; Save then leaves the customer's current user in place.
    FEditUserId = c ? c->UserIDValue() : 0;
    FEditMode = true;
    SetEditMode(true);
    bFunction->setText(QString::fromUtf8("Uložit"));
}

// Puts 15 minutes, 1 hour and 5 minutes into the three editable intervals, that is 900, 3600 and
// 300 seconds. Nothing is stored until the user saves.
void TfrmObjectEdit::aSetDefaultExecute()
{
    teSaveIntervalOn->setTime(QTime(0, 15));
    teSaveIntervalOff->setTime(QTime(1, 0));
    teSaveIntervalAc->setTime(QTime(0, 5));
    // A time editor sends no signal if it already showed this time, so the marks are brought up to
    // date explicitly.
    for (QWidget* w : {teSaveIntervalOn, teSaveIntervalOff, teSaveIntervalAc})
        CentralChange(w);
}

// Builds the web card address from the base address and three parameters. The q value is new on
// every call: "u", 30 random letters and "t", 32 characters in all. The i value is the object's
// object_sn, empty when there is no object.
QString TfrmObjectEdit::ObjectWebCardUrl() const
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString q = QStringLiteral("u");
    for (int i = 0; i < 30; ++i)
        q += QLatin1Char(letters[QRandomGenerator::global()->bounded(52)]);
    q += QLatin1Char('t');
    const QString sn = FqorObject ? FqorObject->FieldStr(QStringLiteral("object_sn")) : QString();
    QString base = WebCardBaseUrl();
    // Trailing slashes are removed so that the path added below is joined by exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The three values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, an encoded blank "%20" inside one value would be taken for the marker %2 or
    // %20 by the next call.
    return base + QStringLiteral("/zorvik/?q=%1&a=%2&i=%3")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(q)),
                           QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("obj"))),
                           QString::fromLatin1(QUrl::toPercentEncoding(sn)));
}

void TfrmObjectEdit::ObjectWebCard()
{
    if (OpenUrl)
        OpenUrl(ObjectWebCardUrl());
}

// Passes the question to the data module's message function and returns the button chosen. Without
// one the text goes to the log and the answer is mrNone, which closeEvent treats like Cancel.
int TfrmObjectEdit::Message(const QString& text, int type, int buttons, int active)
{
    if (FDm && FDm->ShowMessage)
        return FDm->ShowMessage(text, TMessageDialogType(type), TMessageButtons::FromBits(std::uint16_t(buttons)),
                                active);
    AppLog(text, ltError);
    return mrNone;
}

// Checks the number, runs Save and tells whether it succeeded; closeEvent closes the window only
// on true. A failed check returns early with the form still in edit mode.
bool TfrmObjectEdit::aPostExecute()
{
    if (!FqorObject)
        return false;
    // 2. and 3.: checks that stop the save before anything is written.
    const QString caption =
        QLatin1Char('\'') + findChild<QLabel*>(QStringLiteral("lNumber"))->text() + QLatin1Char('\'');
    if (eNumber->text().trimmed().isEmpty()) {
        Message(QString::fromUtf8("Před uložením musíte zadat požadované údaje %1!").arg(caption), mdtWarning,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
        return false;
    }
    // The object is passed along with the number it is to be checked for.
    if (FDm && FDm->ObjectNumberExist(FqorObject, eNumber->text())) {
        Message(QString::fromUtf8("Data nelze uložit, protože byla nalezena duplicita %1!").arg(caption), mdtWarning,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
        return false;
    }
    bool ok = false;
    try {
        // Save reports failure only by throwing, so ok is set just when it has run to its end.
        Save();
        ok = true;
    } catch (const EAbort&) {
        // Refused and already reported: stay in edit mode.
    } catch (const std::exception& e) {
        AppLog(ClassNameOf(e) + QStringLiteral(" ObjectEditPost : ") + MessageOf(e), ltError);
        Message(GetResourceString("MAIN_PostError") + QStringLiteral("\n\n") + MessageOf(e), mdtError,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
    }
    // Save may already have left edit mode at its step 11 when something after it throws, so the
    // flag, the editors and the caption are all set back.
    if (!ok) {
        FEditMode = true;
        SetEditMode(true);
        bFunction->setText(QString::fromUtf8("Uložit"));
    }
    return ok;
}

// Writes the edits in a fixed order: alarm link, elements, extra values, the object itself, then
// the journal entry. The numbers in the comments are also the arguments of SaveStep, so registered
// pages depend on them. Any exception that leaves here is handled in aPostExecute.
void TfrmObjectEdit::Save()
{
    // The journal entry and the audit columns name the user granted at
    // "Editovat", whoever has logged in or out since.
    TqorCustomer* customer = FqorObject->ci.customer;
    // Puts the previous user back when Save ends, whether normally or by an exception.
    struct UserPin {
        TqorCustomer* c;
        int previous;
        ~UserPin()
        {
            if (c)
                c->SetUserID(previous);
        }
    } pin{customer, customer ? customer->UserIDValue() : 0};
    if (customer && FEditUserId > 0)
        customer->SetUserID(FEditUserId);

    // 4.
    const int timeId = FqorObject->GetNewTimeId();
    // A negative number means that no time id could be obtained. It is refused here, before the id
    // is put into the customer info.
    if (timeId < 0)
        throw EqorDatabaseError(QString::fromUtf8("Nelze získat nový časový identifikátor (TimeData)"));
    RCustomerInfo& ci = FqorObject->ci;
    // The id and time stamp are stored in the object's customer info, which is handed to the
    // SaveToServer calls below, so the whole save carries one and the same stamp.
    ci.SaveTime_id = timeId;
    ci.SaveTimeStamp = QDateTime::currentDateTime();
    // 5.
    if (FDm && FDm->mdAlarmLink && FDm->mdAlarmLink->Active()) {
        // A row still being edited in the data set is posted first, so that the update below finds
        // its values there.
        if (FDm->mdAlarmLink->State() == dsEdit || FDm->mdAlarmLink->State() == dsInsert)
            FDm->mdAlarmLink->Post();
        if (!FDm->UpdateOrInsertAlarmLink())
            throw EAbort();  // the refusal has been shown
    }
    for (auto& [w, p] : Pages)
        if (p)
            p->SaveStep(5);
    // 6.
    QString elementTexts;
    for (const auto& oe : FqorObject->ObjectElements) {
        const int row = FLimits->RowOf(oe.get());
        // Moves the grid's edits into the element before it is saved. A negative row means that
        // the element has no line in the grid; it is then saved with the values it already has.
        if (row >= 0)
            FLimits->Apply(row);
        oe->SaveToServer(ci);
        TqorElement* el = oe->Element();
        if (!el)
            continue;
        SaveCustCalibration(oe.get());
        // The text is collected before the element is saved, as the object's own text is at step
        // 10. Elements without a text add no line to the journal.
        const QString t = el->GetDataForJournal().trimmed();
        if (!t.isEmpty())
            elementTexts += t + QStringLiteral("\r\n");
        el->SaveToServer(ci);
    }
    // 7.
    SaveExtValues();
    // 8.
    StoreControls();
    if (FqorObject->ObjectElements.Count() > 0) {
        TqorObjectElement* first = FqorObject->ObjectElements.GetItem(0);
        const int row = FLimits->RowOf(first);
        if (first->Element() && row >= 0)
            if (TqorXMLField* f = FqorObject->XmlFields() ? FqorObject->XmlFields()->GetFieldByName(QStringLiteral("hap_delay")) : nullptr) {
                // Packs both delays into one number: a crash delay of 2 and an alarm delay of 5
                // give 16 * 2 + 5 = 37. The two can be separated again only while the alarm delay
                // stays below 16. Only the first element's row is used.
                const QString v = QString::number(16 * FLimits->CrashDelay(row) + FLimits->AlarmDelay(row));
                if (f->AsString() != v)
                    f->SetValue(v);
            }
    }
    // 9.
    for (auto& [w, p] : Pages)
        if (p)
            p->SaveStep(9);
    // 10.
    QString text = FqorObject->GetDataForJournal().trimmed();
    // The object's changes come first and those of the elements follow on new lines; either part
    // may be empty.
    if (!elementTexts.isEmpty())
        text = text.isEmpty() ? elementTexts.trimmed() : text + QStringLiteral("\r\n") + elementTexts.trimmed();
    FqorObject->SaveToServer(ci);
    // No journal entry is made when there is no change to describe.
    if (!text.isEmpty())
        FqorObject->CreateJournal(4, 10, QString::fromUtf8("Změna parametrů"), text);
    // 11.
    SetEditMode(false);
    FEditMode = false;
    bFunction->setText(QStringLiteral("Editovat"));
    FqorObject->qorRecord->SaveStateData(ci);
    // 12.
    for (auto& [w, p] : Pages)
        if (p) {
            try {
                p->SaveStep(12);
            } catch (...) {
                // failures of the laboratory rows do not undo the save
            }
        }
    if (FObjectFrame) {
        FObjectFrame->Invalidate();
        FObjectFrame->ObjectRefresh();
    }
}

// Moves changed editor values into the object's record and XML fields, in memory only;
// SaveToServer writes them at step 10 of Save.
void TfrmObjectEdit::StoreControls()
{
    TqorRecord* rec = FqorObject->qorRecord.get();
    for (const RBinding& b : FBindings) {
        if (!b.saved)
            continue;
        // Compared anew at the moment of saving, so the decision does not depend on marks that
        // SetEditMode may have cleared.
        CentralChange(b.editor);
        if (!b.editor->property("escChanged").toBool())
            continue;  // only what the user changed is written
        if (b.kind == RBinding::Xml) {
            if (TqorXMLField* x = FqorObject->XmlFields() ? FqorObject->XmlFields()->GetFieldByName(b.column) : nullptr)
                x->SetValue(static_cast<QLineEdit*>(b.editor)->text());
            continue;
        }
        TqorField* f = rec ? rec->GetFieldByName(b.column) : nullptr;
        if (!f)
            continue;
        switch (b.kind) {
        case RBinding::Text:
            f->SetValue(static_cast<QLineEdit*>(b.editor)->text());
            break;
        case RBinding::Combo:
            f->SetValue(static_cast<QComboBox*>(b.editor)->currentText());
            break;
        case RBinding::Lookup: {
            const QVariant v = static_cast<QComboBox*>(b.editor)->currentData();
            // The empty choice has no data and is stored as null, not as id 0.
            f->SetValue(v.isNull() ? QVariant() : QVariant(v.toInt()));
            break;
        }
        case RBinding::Date: {
            auto* d = static_cast<TqorNullableDateEdit*>(b.editor);
            // A blank date becomes null; any other is stored as midnight at the start of that day.
            f->SetValue(d->IsNull() ? QVariant() : QVariant(QDateTime(d->date(), QTime(0, 0))));
            break;
        }
        case RBinding::Interval:
            f->SetValue(TimeToInterval(static_cast<QTimeEdit*>(b.editor)->time()));
            break;
        // Handled before the switch; present so that the switch names every kind.
        case RBinding::Xml:
            break;
        }
    }
}

// Sends a changed calibration value of one element to the customer's calibration table, if that
// table was found when the form opened. An error is shown to the user but not passed on, so the
// rest of the save continues.
void TfrmObjectEdit::SaveCustCalibration(TqorObjectElement* oe)
{
    if (!Fqorc_cust_calibration)
        return;
    TqorElement* el = oe->Element();
    QString sOld, sNew;
    if (!el || !el->XmlFields() || !el->XmlFields()->GetOldNewValue(QStringLiteral("cust_calibration"), sOld, sNew))
        return;
    // Values that differ only in letter case count as unchanged, and nothing is sent.
    if (sOld.compare(sNew, Qt::CaseInsensitive) == 0)
        return;
    try {
        // A cleared value is sent as zero.
        QString t = sNew.trimmed().isEmpty() ? QStringLiteral("0") : sNew.trimmed();
        bool ok = false;
        // Accepts a decimal comma as well as a point, then rounds to two places: "1,256" becomes
        // 1.256, then 126 / 100, and is sent as "1.26".
        const double v = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw EConvertError(QString::fromUtf8("'%1' není platné číslo").arg(sNew));
        const QSqlDatabase db =
            QSqlDatabase::database(FDm && FDm->ActualCustomer ? FDm->ActualCustomer->RemoteConnectionName() : QString(),
                                   false);
        qorc_cust_call_update(db, FqorObject->ci.customer_id, FqorObject->FieldStr(QStringLiteral("object_sn")),
                              el->Id(), oe->ElementOrderNumber(), 0, QString::number(std::round(v * 100) / 100, 'f', 2));
    } catch (const std::exception& e) {
        if (ShowPlain)
            ShowPlain(MessageOf(e) + QString::fromUtf8(" Chyba při ukládání zákaznické kalibrační hodnoty"));
    }
}

// Stores changed extra values and works out from each the setting of the logger it belongs to. The
// new value is kept even when the logger part is skipped, because it is set before the logger is
// looked up.
void TfrmObjectEdit::SaveExtValues()
{
    TqorCustomer* customer = FqorObject->ci.customer;
    for (int row = 0; row < FExtValues->rowCount(); ++row) {
        TqorXMLField* child = FExtValues->Child(row);
        const QString value = FExtValues->GridValue(row);
        // 1. Only a changed value recomputes its logger setting.
        if (value == child->AsString())
            continue;
        child->SetValue(value);
        // 2.
        bool ok = false;
        // An attribute that is missing or not a number becomes -1, and the lookup is made with
        // that id.
        int loggerId = child->GetAttribValueByName(QStringLiteral("src_dlr_id")).trimmed().toInt(&ok);
        if (!ok)
            loggerId = -1;
        TqorDatalogger* logger = customer ? customer->GetDataloggerById(loggerId) : nullptr;
        if (!logger)
            continue;
        // 3.
        const QString name = child->GetAttribValueByName(QStringLiteral("nazev"));
        // The formula sees the new value under the name "value", so 5 is passed in as "value=5".
        CalCul->SetVariables(QStringLiteral("value=") + value + QStringLiteral("\r\n"));
        CalCul->SetFormula(child->GetAttribValueByName(QStringLiteral("formula")));
        QString result = CalCul->Calc(0);
        // 4. A failed or divided-by-zero result is no setting.
        if (CalCul->CalcError() || CalCul->DivisionByZero()) {
            const QString reason = CalCul->CalcError() ? CalCul->CalcErrorText() : QString::fromUtf8("dělení nulou");
            Message(QString::fromUtf8("Parametr „%1“ nebyl přepočten, nastavení loggeru zůstává beze změny: %2")
                        .arg(name, reason),
                    mdtWarning, TMessageButtons{mbtOK}.Bits(), mbtOK);
            continue;
        }
        // A result of type 2 wrapped in quote characters is stored without them. The length test
        // keeps a lone quote, which both starts and ends the text, from being cut.
        if (CalCul->ResultType() == 2 && result.size() >= 2 && result.startsWith(CalCul->QuoteChar()) &&
            result.endsWith(CalCul->QuoteChar()))
            result = result.mid(1, result.size() - 2);
        const QString key = child->GetAttribValueByName(QStringLiteral("src_idvar_name"));
        TqorXMLField* target = logger->XmlFields() ? logger->XmlFields()->GetFieldByName(key) : nullptr;
        if (!target) {
            AppLog(QString::fromUtf8("Parametr %1: logger %2 nemá nastavení %3").arg(name).arg(loggerId).arg(key),
                   ltError);
            continue;
        }
        target->SetValue(result);
        // The logger is saved at once for each changed value, so two values that belong to the
        // same logger save it twice.
        logger->SaveToServer(FqorObject->ci);
    }
}

void TfrmObjectEdit::ReloadModelRows()
{
    // The grids keep their edits to themselves: dropping them is enough.
    FLimits->Reload();
    FExtValues->Reload();
}

// Escape would otherwise hide the dialog without asking; through close() it reaches the question
// in closeEvent.
void TfrmObjectEdit::reject() { close(); }

// Decides what becomes of unsaved edits before the window goes. Yes closes only after a successful
// save, No drops the grid edits and leaves edit mode, and any other answer keeps the window open.
void TfrmObjectEdit::closeEvent(QCloseEvent* event)
{
    if (FEditMode) {
        const int answer = Message(QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"),
                                   mdtConfirmation, TMessageButtons{mbtCancel, mbtYes, mbtNo}.Bits(), mbtCancel);
        if (answer == mrYes) {
            if (!aPostExecute()) {
                event->ignore();
                return;
            }
        } else if (answer == mrNo) {
            ReloadModelRows();
            FEditMode = false;
            SetEditMode(false);
        } else {
            event->ignore();
            return;
        }
    }
    // Reached only once closing is certain, so pages are never closed under a window that stays
    // open.
    for (auto& [w, p] : Pages)
        if (p)
            p->Close();
    event->accept();
    // Ends a modal exec(). The result is Rejected even after a successful save, so callers cannot
    // learn from it whether anything was stored.
    QDialog::done(QDialog::Rejected);
}
