/*
 * Builds and runs the dialog that shows one object's measured data as a chart, a table and
 * statistics over a chosen period. aShowDataExecute checks the period, packs a request and gives
 * it to FLoader; OnLoaded later takes the result and refills chart, table, statistics and events.
 * FMemData holds the loaded data, and the chart and the table model only refer to it. FLastTable
 * and FLastWide remember where the rows came from, which deleting and completing rows need. The
 * hooks can replace message boxes, the rights check and the setup storage.
 */
#include "views/datawin/fm_object_list.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/ui/fm_messagedialog.h"
#include "core/data/u_resource_strings.h"
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_xml.h"
#include "core/data/u_param_list.h"
#include "core/util/constants.h"
#include "views/common/u_view_rules.h"
#include "views/openers/u_window_openers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRightEditRows = 13;
constexpr int kRightDisplaySetup = 3;
constexpr int kBarCodeEvent = 1;
// Tab indexes; they must follow the order of the addTab calls in BuildUi. The settings page comes
// after kPageStatistics, which MoveIntervalBox relies on.
constexpr int kPageChart = 0, kPageTable = 1, kPageStatistics = 2;

QString XmlText(const TqorBaseObject& o, const char* name)
{
    const TqorXMLField* f = o.XmlFields() ? o.XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Reads the text in the default locale first and then in C notation, so under a comma locale both
// "1,5" and "1.5" give 1.5. Empty or unreadable text gives def.
double NumberOr(const QString& s, double def)
{
    bool ok = false;
    const double v = QLocale().toDouble(s.trimmed(), &ok);
    if (ok)
        return v;
    const double c = s.trimmed().toDouble(&ok);
    return ok ? c : def;
}

QString TimeText(const QDateTime& t) { return ObjectListTimeText(t); }

}  // namespace

// One changeable set of hooks shared by the whole program, created on the first call. Where a hook
// is unset, the helpers below use the real dialogs, rights and customer.
TObjectListHooks& ObjectListHooks()
{
    static TObjectListHooks h;
    return h;
}

namespace {

// Asks the hook first, then the main data module's ActualCustomer, and last takes the customer the
// object itself belongs to.
int CurrentCustomerId(const TqorObject& o)
{
    if (ObjectListHooks().CurrentCustomerId)
        return ObjectListHooks().CurrentCustomerId(o);
    if (MainDataModule && MainDataModule->ActualCustomer)
        return MainDataModule->ActualCustomer->CustomerId();
    return o.ci.customer_id;
}

// With neither a hook nor the main data module, every right is denied.
bool HasRight(int bit)
{
    if (ObjectListHooks().IsRight)
        return ObjectListHooks().IsRight(bit);
    return MainDataModule && MainDataModule->IsRight(bit);
}

void Notice(QWidget* parent, const QString& text)
{
    if (ObjectListHooks().Notice)
        return ObjectListHooks().Notice(text);
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

bool Confirm(const QString& text)
{
    if (ObjectListHooks().Confirm)
        return ObjectListHooks().Confirm(text);
    return ShowMessageDialogModal(text, mdtConfirmation, {mbtYes, mbtNo}, mbtYes) == mrYes;
}

void Warning(const QString& text)
{
    if (ObjectListHooks().Warning)
        return ObjectListHooks().Warning(text);
    ShowMessageDialogModal(text, mdtWarning, {mbtOK}, mbtOK);
}

bool CustomValues(const TqorObject& o)
{
    const IqorModelCustomer* c = ModelCustomer(o.ci);
    return c && c->CustomValues();
}

}  // namespace

// ---------------------------------------------------------------------------
TfrmObjectList::TfrmObjectList(QWidget* AOwner, TqorLocationBase* ALocation, TqorObject* AObject)
    : QDialog(AOwner), FqorLocation(ALocation), FqorObject(AObject)
{
    // The order matters: BuildUi creates the widgets that the rest of the constructor fills, and
    // both check lists must be complete before ApplySetup1 maps the saved bits onto their items.
    setObjectName(QStringLiteral("frmObjectList"));
    setWindowTitle(QStringLiteral("Výpis objektu"));
    FLoader = new TqorObjectListLoader(this);
    connect(FLoader, &TqorObjectListLoader::Loaded, this, &TfrmObjectList::OnLoaded);
    BuildUi();

    // Without an object 0 is used, and ViewRules(0) gives the defaults, as no row starts below
    // 144. The bar-code item further down goes by the object's own customer instead.
    const int customer = FqorObject ? CurrentCustomerId(*FqorObject) : 0;
    bDelete->setVisible(HasRight(kRightEditRows));
    bAddData->setVisible(HasRight(kRightEditRows));
    // The null test comes first because later conditions dereference FqorObject. The button also
    // needs the calibration dialog, the customer's rule, corrected values in use and the right
    // itself.
    bDisplaySetup->setVisible(FqorObject && bool(WindowOpeners().ObjectCustCal) && ViewRules(customer).ChartDisplaySetup
                              && CustomValues(*FqorObject) && HasRight(kRightDisplaySetup));

    FqorChart->SetLanguage(ViewRules(customer).ChartInEnglish ? QStringLiteral("EN") : QStringLiteral("CZ"));
    FqorChart->Initialize(FqorObject);
    connect(FqorChart, &TqorChart::RefreshChartMouseValue, this, &TfrmObjectList::OnMouseValue);
    // Adds a row per axis under the time row; types 16 and up get none. The show type kept in the
    // user data is what OnMouseValue matches against the chart's series.
    for (TQorAxis* ax : FqorChart->Axes()) {
        if (ax->ShowType() >= 16)
            continue;
        auto* n = new QTreeWidgetItem(tlValues, {QuantityCaption(ax->ShowType(), QStringLiteral("CZ")), QString()});
        n->setData(0, Qt::UserRole, ax->ShowType());
    }

    // Chart events: bar-code readings only for that customer's objects.
    if (FqorObject && ViewRules(FqorObject->ci.customer_id).BarCodeEvents) {
        auto* it = new QListWidgetItem(QStringLiteral("Načtení čárového kódu"), clbChartEvents);
        it->setData(Qt::UserRole, kBarCodeEvent);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    {
        // The box mode must stay at index 0: OnLoaded reads it there, aShowDataExecute starts its
        // loop behind it, and its position is bit 0 of the saved service mask.
        auto* it = new QListWidgetItem(QStringLiteral("Režim boxu"), clbService);
        it->setData(Qt::UserRole, 0);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        for (const auto& s : DlrStatusBits) {
            auto* si = new QListWidgetItem(QString::fromUtf8(s.name), clbService);
            si->setData(Qt::UserRole, int(s.idvar));
            si->setFlags(si->flags() | Qt::ItemIsUserCheckable);
            si->setCheckState(Qt::Unchecked);
        }
    }
    // The service list shows all its items.
    clbService->setMinimumHeight(clbService->sizeHintForRow(0) * clbService->count() + 2 * clbService->frameWidth() + 4);
    // The fields are found by the object names that BuildUi gave them. findChild returns null for
    // an unknown name, so a rename has to be made in both places.
    if (FqorObject) {
        findChild<QLineEdit*>(QStringLiteral("eNumber"))->setText(FqorObject->FieldStr(QStringLiteral("number")));
        findChild<QLineEdit*>(QStringLiteral("eObjectSN"))->setText(FqorObject->FieldStr(QStringLiteral("object_sn")));
        findChild<QLineEdit*>(QStringLiteral("eName"))->setText(FqorObject->FieldStr(QStringLiteral("name")));
        findChild<QLabel*>(QStringLiteral("lblID"))->setText(QStringLiteral("id:") + QString::number(FqorObject->Id()));
    }
    FPages->setCurrentIndex(kPageChart);
    // Tag 3 sets the period to one day and starts the first load; the data arrive later through
    // OnLoaded.
    ApplyQuickPeriod(3);
    if (FqorObject) {
        // The saved ticks come from the hook, else from the customer's client setting. With
        // neither, the text is empty and the items stay unticked.
        const QString s = ObjectListHooks().ReadSetup1 ? ObjectListHooks().ReadSetup1(*FqorObject)
                          : ModelCustomer(FqorObject->ci) ? ModelCustomer(FqorObject->ci)->ClientSetting(QStringLiteral("setup1"))
                                                          : QString();
        ApplySetup1(s);
    }
}

// The chart is a Qt child, which the base class would delete only after FMemData and the other
// members are gone. Deleting it here avoids that, and QObject takes it out of its parent, so it is
// not deleted twice.
TfrmObjectList::~TfrmObjectList()
{
    // A load still running is cancelled and its worker ended first.
    delete FLoader;
    FLoader = nullptr;
    // The chart refers to the data; it goes next.
    delete FqorChart;
    FqorChart = nullptr;
}

void TfrmObjectList::BuildUi()
{
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    const auto edit = [&](const char* name, const QString& caption) {
        head->addWidget(new QLabel(caption, this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        // Shown, not typed into: the keyboard starts at the period.
        e->setFocusPolicy(Qt::ClickFocus);
        head->addWidget(e);
    };
    edit("eNumber", QStringLiteral("Číslo"));
    edit("eObjectSN", QStringLiteral("ID:"));
    edit("eName", QStringLiteral("Název"));
    auto* lblID = new QLabel(this);
    lblID->setObjectName(QStringLiteral("lblID"));
    head->addWidget(lblID);
    top->addLayout(head);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(FPages, 1);

    // The period box travels to the active data page.
    gbInterval = new QGroupBox(QStringLiteral("Časový interval"), this);
    gbInterval->setObjectName(QStringLiteral("gbInterval"));
    auto* il = new QHBoxLayout(gbInterval);
    il->addWidget(new QLabel(QStringLiteral("Od"), gbInterval));
    dtDStart = new QDateEdit(gbInterval);
    dtDStart->setObjectName(QStringLiteral("dtDStart"));
    // Four-digit years, as everywhere else in the window.
    dtDStart->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    dtTStart = new QTimeEdit(gbInterval);
    dtTStart->setObjectName(QStringLiteral("dtTStart"));
    dtTStart->setDisplayFormat(QStringLiteral("H:mm:ss"));
    il->addWidget(dtDStart);
    il->addWidget(dtTStart);
    il->addWidget(new QLabel(QStringLiteral("Do"), gbInterval));
    dtDStop = new QDateEdit(gbInterval);
    dtDStop->setObjectName(QStringLiteral("dtDStop"));
    dtDStop->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    dtTStop = new QTimeEdit(gbInterval);
    dtTStop->setObjectName(QStringLiteral("dtTStop"));
    dtTStop->setDisplayFormat(QStringLiteral("H:mm:ss"));
    il->addWidget(dtDStop);
    il->addWidget(dtTStop);
    const std::pair<const char*, QString> quick[] = {{"bMonth", QStringLiteral("Měsíc")},
                                                      {"bWeek", QStringLiteral("Týden")},
                                                      {"bDay", QStringLiteral("Den")},
                                                      {"bHour", QStringLiteral("Hodina")}};
    // The tag i + 1 is the number ApplyQuickPeriod switches on, so the order of quick decides what
    // each button does: index 0, the month, is tag 1.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(quick[i].second, gbInterval);
        b->setObjectName(QString::fromLatin1(quick[i].first));
        b->setProperty("tag", i + 1);
        connect(b, &QPushButton::clicked, this, [this, i] { ApplyQuickPeriod(i + 1); });
        il->addWidget(b);
    }
    aShowData = new QAction(QStringLiteral("Zobrazit data"), this);
    aShowData->setObjectName(QStringLiteral("aShowData"));
    connect(aShowData, &QAction::triggered, this, [this] { aShowDataExecute(); });
    auto* bShow = new QPushButton(aShowData->text(), gbInterval);
    bShow->setObjectName(QStringLiteral("bShowData"));
    // Enter in the pickers loads the typed period: this is the window's
    // default button, and no other button takes Enter over when focused.
    bShow->setDefault(true);
    connect(bShow, &QPushButton::clicked, aShowData, &QAction::trigger);
    il->addWidget(bShow);
    cbDataCut = new QCheckBox(QStringLiteral("Výřez dat"), gbInterval);
    cbDataCut->setObjectName(QStringLiteral("cbDataCut"));
    il->addWidget(cbDataCut);
    il->addStretch(1);

    // "Graf"
    auto* pChart = new QWidget;
    pChart->setObjectName(QStringLiteral("tsChart"));
    auto* cl = new QVBoxLayout(pChart);
    auto* row = new QHBoxLayout;
    gbChart = new QGroupBox(pChart);
    gbChart->setObjectName(QStringLiteral("gbChart"));
    auto* gl = new QVBoxLayout(gbChart);
    FqorChart = new TqorChart(gbChart);
    FqorChart->setObjectName(QStringLiteral("FqorChart"));
    gl->addWidget(FqorChart);
    row->addWidget(gbChart, 1);
    tlValues = new QTreeWidget(pChart);
    tlValues->setObjectName(QStringLiteral("tlValues"));
    tlValues->setHeaderLabels({QStringLiteral("Veličina"), QStringLiteral("Hodnota")});
    tlValues->setRootIsDecorated(false);
    tlValues->setMaximumWidth(260);
    // Must be the first item: OnMouseValue writes the time into item 0 and starts the quantities
    // at item 1. The -1 marks a row without a show type.
    auto* timeNode = new QTreeWidgetItem(tlValues, {QStringLiteral("Čas"), QString()});
    timeNode->setData(0, Qt::UserRole, -1);
    row->addWidget(tlValues);
    cl->addLayout(row, 1);
    auto* buttons = new QHBoxLayout;
    bDelete = new QPushButton(QStringLiteral("Odstranit"), this);
    bDelete->setObjectName(QStringLiteral("bDelete"));
    connect(bDelete, &QPushButton::clicked, this, &TfrmObjectList::DeleteFocusedRow);
    bAddData = new QPushButton(QStringLiteral("Začátek"), this);
    bAddData->setObjectName(QStringLiteral("bAddData"));
    connect(bAddData, &QPushButton::clicked, this, &TfrmObjectList::AddDataStep);
    auto* aDisplaySetup = new QAction(QStringLiteral("Nastavení grafu"), this);
    aDisplaySetup->setObjectName(QStringLiteral("aDisplaySetup"));
    bDisplaySetup = new QPushButton(aDisplaySetup->text(), this);
    bDisplaySetup->setObjectName(QStringLiteral("bDisplaySetup"));
    // The customer calibration dialog changes the stored values: the period
    // is read again after it. Without the dialog the button stays hidden.
    connect(bDisplaySetup, &QPushButton::clicked, this, [this] {
        if (!WindowOpeners().ObjectCustCal || !FqorObject)
            return;
        WindowOpeners().ObjectCustCal(this, FqorObject);
        aShowDataExecute();
    });
    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    lStatus->hide();
    // Busy indicator: how long a read takes is not known in advance.
    pbLoad = new QProgressBar(this);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setRange(0, 0);
    pbLoad->setTextVisible(false);
    pbLoad->setMaximumWidth(160);
    pbLoad->hide();
    bPrintExport = new QPushButton(QStringLiteral("Tisk/Export dat"), this);
    bPrintExport->setObjectName(QStringLiteral("bPrintExport"));
    // Hidden when the program has no print and export dialog.
    bPrintExport->setVisible(bool(WindowOpeners().PrintExport));
    connect(bPrintExport, &QPushButton::clicked, this, &TfrmObjectList::aPrintExportExecute);
    buttons->addWidget(bPrintExport);
    buttons->addWidget(bDelete);
    buttons->addWidget(bAddData);
    buttons->addWidget(bDisplaySetup);
    buttons->addWidget(lStatus);
    buttons->addWidget(pbLoad);
    buttons->addStretch(1);
    aOK = new QAction(QStringLiteral("OK"), this);
    aOK->setObjectName(QStringLiteral("aOK"));
    // Saves the axis scales before accept() closes the dialog; accept then runs done(), where the
    // ticks are stored.
    connect(aOK, &QAction::triggered, this, [this] {
        aSaveConfigDataExecute();
        accept();
    });
    auto* bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    connect(bOK, &QPushButton::clicked, aOK, &QAction::trigger);
    buttons->addWidget(bOK);
    FPages->addTab(pChart, QStringLiteral("Graf"));

    // "Tabulka"
    auto* pTable = new QWidget;
    pTable->setObjectName(QStringLiteral("tsTable"));
    auto* tl = new QVBoxLayout(pTable);
    tvObjectList = new QTableView(pTable);
    tvObjectList->setObjectName(QStringLiteral("tvObjectList"));
    tvObjectList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvObjectList->verticalHeader()->setDefaultSectionSize(tvObjectList->fontMetrics().height() + 6);
    tvObjectList->verticalHeader()->hide();
    tvObjectList->setSortingEnabled(false);
    tvObjectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvObjectList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FModel = new TqorObjectListModel(this);
    tvObjectList->setModel(FModel);
    tl->addWidget(tvObjectList);
    FPages->addTab(pTable, QStringLiteral("Tabulka"));

    // "Statistika"
    auto* pStat = new QWidget;
    pStat->setObjectName(QStringLiteral("tsStatistics"));
    auto* sl = new QVBoxLayout(pStat);
    tvStatistics = new QTableWidget(0, 7, pStat);
    tvStatistics->setObjectName(QStringLiteral("tvStatistics"));
    tvStatistics->setHorizontalHeaderLabels({QStringLiteral("Prvek"), QStringLiteral("Minimum"), QStringLiteral("Maximum"),
                                             QStringLiteral("Průměr"), QStringLiteral("Výřez min"),
                                             QStringLiteral("Výřez max"), QStringLiteral("Výřez průměr")});
    tvStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sl->addWidget(tvStatistics);
    FPages->addTab(pStat, QStringLiteral("Statistika"));

    // "Nastavení"
    auto* pSet = new QWidget;
    pSet->setObjectName(QStringLiteral("tsSettings"));
    auto* setl = new QVBoxLayout(pSet);
    auto* gbCfg = new QGroupBox(QStringLiteral(" Konfigurační nastavení"), pSet);
    auto* cfl = new QHBoxLayout(gbCfg);
    auto* gbEv = new QGroupBox(QStringLiteral(" Zozbrazení událostí v grafu "), gbCfg);
    auto* evl = new QVBoxLayout(gbEv);
    clbChartEvents = new QListWidget(gbEv);
    clbChartEvents->setObjectName(QStringLiteral("clbChartEvents"));
    evl->addWidget(clbChartEvents);
    auto* gbSrc = new QGroupBox(QStringLiteral("Zdroj dat"), gbCfg);
    gbSrc->setObjectName(QStringLiteral("rgDataSource"));
    auto* srl = new QVBoxLayout(gbSrc);
    rbUserData = new QRadioButton(QStringLiteral("Uživatelská data"), gbSrc);
    rbUserData->setObjectName(QStringLiteral("rbUserData"));
    rbDetailData = new QRadioButton(QStringLiteral("Detailní data"), gbSrc);
    rbDetailData->setObjectName(QStringLiteral("rbDetailData"));
    rbUserData->setChecked(true);
    srl->addWidget(rbUserData);
    srl->addWidget(rbDetailData);
    srl->addStretch(1);
    // The two buttons exclude each other, so this one's toggled signal reports a switch in either
    // direction. FInSetupWindow skips the question. After a No the new choice stays and applies to
    // the next load.
    connect(rbDetailData, &QRadioButton::toggled, this, [this] {
        if (FInSetupWindow || Confirm(GetResourceString("OBJECTLIST_CanLoadData")))
            aShowDataExecute();
    });
    auto* gbSrv = new QGroupBox(QStringLiteral(" Servisní údaje "), gbCfg);
    auto* svl = new QVBoxLayout(gbSrv);
    clbService = new QListWidget(gbSrv);
    clbService->setObjectName(QStringLiteral("clbService"));
    svl->addWidget(clbService);
    cfl->addWidget(gbEv);
    cfl->addWidget(gbSrc);
    cfl->addWidget(gbSrv);
    setl->addWidget(gbCfg);
    setl->addStretch(1);
    FPages->addTab(pSet, QStringLiteral("Nastavení"));

    top->addLayout(buttons);
    // Has to run after the buttons are created: push buttons in a QDialog are auto-default, and
    // one made later would take Enter from bShow while it has the focus.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b != bShow)
            b->setAutoDefault(false);
    // "Nejsou žádná data" over the empty table.
    lNoData = new QLabel(QStringLiteral("<Nejsou žádná data>"), tvObjectList->viewport());
    lNoData->setObjectName(QStringLiteral("lNoData"));
    // The text stands in angle brackets, which automatic format detection could take for a tag.
    lNoData->setTextFormat(Qt::PlainText);
    lNoData->setAlignment(Qt::AlignCenter);
    lNoData->move(20, 40);
    lNoData->resize(400, 30);
    lNoData->hide();
    // Connected only after the tabs are added. The box is put on the chart page by hand, because
    // choosing the page that is already current emits no signal.
    connect(FPages, &QTabWidget::currentChanged, this, &TfrmObjectList::MoveIntervalBox);
    MoveIntervalBox(kPageChart);
    // Fits a 1366 x 768 screen with its task bar.
    resize(1200, 680);
}

// Moves the one period box to the top of the given page, so chart, table and statistics share the
// same pickers. On the settings page it is left where it was.
void TfrmObjectList::MoveIntervalBox(int page)
{
    if (page > kPageStatistics)
        return;
    QWidget* w = FPages->widget(page);
    auto* l = qobject_cast<QVBoxLayout*>(w->layout());
    if (gbInterval->parentWidget() != w) {
        // setParent hides a widget, so show() has to follow. The data pages must keep a
        // QVBoxLayout, or the cast above gives null.
        gbInterval->setParent(w);
        l->insertWidget(0, gbInterval);
        gbInterval->show();
    }
}

// Looks the connection up by name; the false keeps QSqlDatabase from opening it. Without an object
// or its main data the result is an invalid database.
QSqlDatabase TfrmObjectList::ServerDb() const
{
    if (!FqorObject || !FqorObject->DbMain())
        return QSqlDatabase();
    return QSqlDatabase::database(FqorObject->DbMain()->ServerConnectionName(FqorObject->ci), false);
}

// For callers that already know the period. It goes through the pickers because aShowDataExecute
// takes the period from them.
void TfrmObjectList::ShowChart(const QDateTime& aFrom, const QDateTime& aTo)
{
    dtDStart->setDate(aFrom.date());
    dtTStart->setTime(aFrom.time());
    dtDStop->setDate(aTo.date());
    dtTStop->setTime(aTo.time());
    aShowDataExecute();
}

// Sets the pickers to a period that ends at now and loads it; an unknown tag changes nothing. Tag
// 1 is a calendar month and addMonths stops at the last day of a shorter one: from 31.3.2026 10:00
// it goes back to 28.2.2026 10:00.
void TfrmObjectList::ApplyQuickPeriod(int tag, const QDateTime& now)
{
    QDateTime from = now;
    switch (tag) {
    case 1: from = now.addMonths(-1); break;
    case 2: from = now.addDays(-7); break;
    case 3: from = now.addDays(-1); break;
    case 4: from = now.addSecs(-3600); break;
    default: return;
    }
    dtDStart->setDate(from.date());
    dtTStart->setTime(from.time());
    dtDStop->setDate(now.date());
    dtTStop->setTime(now.time());
    // Pending events are handled here, so the pickers can repaint, and other slots may run, before
    // the load starts.
    QCoreApplication::processEvents();
    aShowDataExecute();
}

// Builds one column per object element in list order; FillTable relies on this when it pairs
// columns and elements by index. Without an object the list is empty.
std::vector<TqorObjectListColumn> TfrmObjectList::MakeColumns() const
{
    std::vector<TqorObjectListColumn> cols;
    if (!FqorObject)
        return cols;
    // Series i is taken to belong to element i. Where there is no such series, or its column is
    // negative, the element's own index is used: with two series, element 2 reads column 2.
    const auto& series = FqorChart->Series();
    int i = 0;
    for (const auto& oe : FqorObject->ObjectElements) {
        TqorObjectListColumn c;
        const TqorElement* el = oe->Element();
        const QString name = el ? el->FieldStr(QStringLiteral("name")) : XmlText(*oe, "element_name");
        // Unit code 0 (doors, contacts) has a blank symbol: the caption is the name alone.
        const QString unit = UnitShowSymbol(oe->UnitShow()).trimmed();
        c.Caption = unit.isEmpty() ? name : name + QStringLiteral(" [") + unit + u']';
        c.StateName = name;
        c.Unit = unit;
        c.Decimals = oe->DecimalPlace();
        c.ElementType = el ? el->FieldInt(QStringLiteral("type")) : 1;
        c.ShowType = oe->ShowType();
        // The table reads the column the chart draws for this element.
        c.Column = i < series.size() && series[i]->Column >= 0 ? series[i]->Column : i;
        cols.push_back(c);
        ++i;
    }
    return cols;
}

// Starts a load without waiting for it: true means the request was started, and the outcome comes
// with DataLoaded. False means a bad period, which also brings a warning, or no object.
bool TfrmObjectList::aShowDataExecute()
{
    cbDataCut->setChecked(false);
    FqorChart->SetDataCut(false);
    deFromDate = QDateTime(dtDStart->date(), dtTStart->time());
    deToDate = QDateTime(dtDStop->date(), dtTStop->time());
    // Equal ends are allowed and the span may be 366 days at most: 1.1.2026 0:00:00 to 2.1.2027
    // 0:00:00 just passes, one second more does not. The LL is needed, as the product is about
    // 31.6 billion and overflows 32 bits.
    if (!deFromDate.isValid() || !deToDate.isValid() || deFromDate > deToDate
        || qor_object_data::WallClockMs(deToDate) - qor_object_data::WallClockMs(deFromDate) > 366LL * 86400000) {
        Warning(GetResourceString("OBJECTLIST_BadInterval"));
        return false;
    }
    if (!FqorObject)
        return false;
    TqorObjectListRequest r;
    r.ConnectionName = FqorObject->DbMain() ? FqorObject->DbMain()->ServerConnectionName(FqorObject->ci) : QString();
    r.object_sn = FqorObject->FieldStr(QStringLiteral("object_sn"));
    r.customer_id = FqorObject->ci.customer_id;
    r.object_id = FqorObject->Id();
    for (const auto& oe : FqorObject->ObjectElements)
        r.OeIds.push_back(oe->Id());
    r.From = deFromDate;
    r.To = deToDate;
    r.DetailData = rbDetailData->isChecked();
    r.CustomValues = CustomValues(*FqorObject);
    // Starts at 1 because item 0 is the box mode, which is not a service variable; OnLoaded looks
    // at it instead.
    for (int i = 1; i < clbService->count(); ++i)
        if (clbService->item(i)->checkState() == Qt::Checked)
            r.ServiceIdVars << clbService->item(i)->data(Qt::UserRole).toInt();
    // Ctrl is read now, while the user is still clicking; by the time the data arrive the key may
    // be up again.
    FShowSql = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    // The window stays usable: the old data remain until the new ones are
    // there, and the next request cancels this one.
    FLoader->Start(std::move(r));
    ShowProgress(GetResourceString("OBJECTLIST_LoadData") + QStringLiteral("..."));
    return true;
}

bool TfrmObjectList::Loading() const { return FLoader->Busy(); }

void TfrmObjectList::ShowProgress(const QString& text)
{
    lStatus->setText(text);
    lStatus->show();
    pbLoad->show();
    setCursor(Qt::BusyCursor);
}

void TfrmObjectList::HideProgress()
{
    lStatus->hide();
    pbLoad->hide();
    unsetCursor();
}

// Takes over the loader's result. After an error the previous data, table name and chart stay as
// they were, and DataLoaded(false) still tells listeners that the load is over. FqorObject needs
// no test, since aShowDataExecute starts no load without it.
void TfrmObjectList::OnLoaded(std::shared_ptr<TqorObjectListResult> r)
{
    if (!r->Error.isEmpty()) {
        HideProgress();
        Notice(this, QStringLiteral("Chyba: ") + r->Error.left(200));
        Q_EMIT DataLoaded(false);
        return;
    }
    FqorObject->LastSqlStatement = r->Sql;
    FLastTable = r->Table;
    FLastWide = r->Wide;
    ServiceRows = std::move(r->Service);
    // The statement is shown in a modal box before the data are processed, so chart and table keep
    // the old data until it is closed.
    if (FShowSql) {
        QDialog sqlBox(this);
        sqlBox.setWindowTitle(QStringLiteral("Sql"));
        auto* l = new QVBoxLayout(&sqlBox);
        auto* t = new QPlainTextEdit(FqorObject->LastSqlStatement, &sqlBox);
        t->setReadOnly(true);
        l->addWidget(t);
        sqlBox.exec();
    }
    // Turns true only when the steps below have all run through; DataLoaded passes it on after a
    // failure too.
    bool ok = false;
    try {
        lStatus->setText(GetResourceString("OBJECTLIST_DataProcess"));
        // The chart and the table leave the old data before it goes.
        FqorChart->Prepare(nullptr);
        FModel->SetData(nullptr, {});
        FMemData = std::move(r->Data);

        FqorChart->SetPeriod(deFromDate, deToDate);
        FqorChart->Prepare(&FMemData->Chart);
        if (clbService->count() > 0 && clbService->item(0)->checkState() == Qt::Checked)
            FqorChart->ShowState(FMemData->Chart);
        // The chart gets the address of the member ServiceRows, which outlives this slot, and null
        // when there are no service rows.
        FqorChart->PrepareService(ServiceRows.isEmpty() ? nullptr : &ServiceRows);
        FqorChart->replot();

        // FillTable has to run first: it rebuilds FElementsStatistics, which FillStatistics only
        // prints.
        FillTable();
        FillStatistics();
        DrawEvents();
        ok = true;
    } catch (const EqorError& e) {
        Notice(this, QStringLiteral("Chyba: ") + e.Message().left(200));
    } catch (const std::exception& e) {
        Notice(this, QStringLiteral("Chyba: ") + QString::fromLocal8Bit(e.what()).left(200));
    }
    HideProgress();
    Q_EMIT DataLoaded(ok);
}

// Rebuilds the columns and their statistics and gives data and columns to the model. The model
// gets a plain pointer while FMemData stays the owner, which is why OnLoaded clears the model
// before it replaces the data.
void TfrmObjectList::FillTable()
{
    FColumns = MakeColumns();
    // Assigned anew on each load, so that minimum, maximum and sum do not carry over from the last
    // period.
    FElementsStatistics.assign(FColumns.size(), TElementStatistics{});
    int i = 0;
    for (const auto& oe : FqorObject->ObjectElements) {
        TElementStatistics& st = FElementsStatistics[size_t(i)];
        st.OE = oe.get();
        st.ElmType = FColumns[size_t(i)].ShowType;
        st.ElmName = FColumns[size_t(i)].Caption;
        ++i;
    }
    FModel->SetData(FMemData.get(), FColumns);
    lNoData->setVisible(FMemData->Count() == 0);
    tvObjectList->setColumnHidden(0, false);
    // Each element takes two model columns behind the first two: 2c + 2 is shown and 2c + 3
    // hidden. For the first element these are 2 and 3, for the second 4 and 5.
    for (int c = 0; c < int(FColumns.size()); ++c) {
        tvObjectList->setColumnHidden(2 * c + 3, true);
        tvObjectList->horizontalHeader()->resizeSection(2 * c + 2, 110);
    }
    // The day rows' long dates and the times in full.
    const QFontMetrics fm(tvObjectList->font());
    QFont bold = tvObjectList->font();
    bold.setBold(true);
    tvObjectList->horizontalHeader()->resizeSection(
        0, QFontMetrics(bold).horizontalAdvance(TqorObjectListModel::DayText(QDate(2026, 9, 30)) + QStringLiteral("MMM")) + 16);
    tvObjectList->horizontalHeader()->resizeSection(1, fm.horizontalAdvance(QStringLiteral("30.12.2026 23:59:59")) + 16);
    // The statistics read the same data column as the table, which need not equal the element's
    // index.
    for (size_t e = 0; e < FColumns.size(); ++e)
        AddColumnStatistics(FElementsStatistics[e], *FMemData, FColumns[e].Column);
}

// Prints what FillTable has collected, one row per element with a show type up to 15. The row
// number comes from the table and not from e, because skipped elements must leave no gap.
void TfrmObjectList::FillStatistics()
{
    tvStatistics->setRowCount(0);
    for (size_t e = 0; e < FElementsStatistics.size(); ++e) {
        const TElementStatistics& st = FElementsStatistics[e];
        if (st.ElmType > 15)
            continue;
        const int r = tvStatistics->rowCount();
        tvStatistics->insertRow(r);
        tvStatistics->setItem(r, 0, new QTableWidgetItem(st.ElmName));
        const int dec = st.OE ? st.OE->DecimalPlace() : 1;
        // An element without a single value keeps its row with empty cells; the test also prevents
        // a division by zero in the average.
        if (st.ValuesCount > 0) {
            const auto fmt = [dec](double v) { return ObjectListNumberText(v, dec); };
            tvStatistics->setItem(r, 1, new QTableWidgetItem(fmt(st.MinValue)));
            tvStatistics->setItem(r, 2, new QTableWidgetItem(fmt(st.MaxValue)));
            tvStatistics->setItem(r, 3, new QTableWidgetItem(fmt(st.ValuesSUM / st.ValuesCount)));
        }
    }
}

// Draws the ticked events as a graph of their own on the chart. For an object without the bar-code
// rule the list is empty and nothing is done.
void TfrmObjectList::DrawEvents()
{
    if (clbChartEvents->count() == 0)
        return;
    // removeGraph deletes the old graph, and the pointer is replaced below before it is used
    // again. Without this step each load would add another set of marks.
    if (BarCodeReader)
        FqorChart->removeGraph(BarCodeReader);
    BarCodes.clear();
    QCPAxis* axis = FqorChart->Axes().isEmpty() ? FqorChart->yAxis : FqorChart->Axes().first();
    BarCodeReader = FqorChart->addGraph(FqorChart->xAxis, axis);
    BarCodeReader->setLineStyle(QCPGraph::lsNone);
    BarCodeReader->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, 9));
    BarCodeReader->removeFromLegend();
    for (int i = 0; i < clbChartEvents->count(); ++i) {
        QListWidgetItem* it = clbChartEvents->item(i);
        if (it->data(Qt::UserRole).toInt() != kBarCodeEvent || it->checkState() != Qt::Checked)
            continue;
        QSqlQuery q(ServerDb());
        q.setForwardOnly(true);
        // The query reaches 300 seconds beyond both ends, so readings just outside the period are
        // found too: for 10:00 to 11:00 it covers 9:55 to 11:05. It runs directly in this call, so
        // the window waits for it.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT send, barcode FROM qord_message WHERE source = :object_sn AND "
                                              "send >= :dt_start AND send <= :dt_stop AND message_type > 0 AND "
                                              "replicated > 0 ORDER BY send"),
                               {{QStringLiteral("object_sn"), FqorObject->FieldStr(QStringLiteral("object_sn"))},
                                {QStringLiteral("dt_start"), deFromDate.addSecs(-300)},
                                {QStringLiteral("dt_stop"), deToDate.addSecs(300)}});
        while (q.next()) {
            const QDateTime send = q.value(0).toDateTime();
            const QString code = q.value(1).toString();
            // The height is no measured value; it splits the codes into two rows, 3 for those with
            // this prefix and 4 for the rest.
            const double y = code.startsWith(QStringLiteral("ZOL:5:")) ? 3 : 4;
            BarCodeReader->addData(TqorChart::TimeToKey(send), y);
            BarCodes.push_back(TimeText(send) + QStringLiteral(" -> ") + code);
        }
    }
    FqorChart->replot();
}

// Follows the mouse over the chart and writes the time and the quantities' values beside it. An
// invalid time shows " --- " and leaves the quantities and FSelectedTime as they were, so
// AddDataStep still has the last valid time.
void TfrmObjectList::OnMouseValue(const QDateTime& t)
{
    const bool valid = t.isValid() && TqorChart::TimeToKey(t) > 1;
    if (valid)
        FSelectedTime = t;
    if (tlValues->topLevelItemCount() == 0)
        return;
    tlValues->topLevelItem(0)->setText(1, valid ? TimeText(t) : QStringLiteral(" --- "));
    if (!valid)
        return;
    for (int i = 1; i < tlValues->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = tlValues->topLevelItem(i);
        const int showType = n->data(0, Qt::UserRole).toInt();
        // The first series with the row's show type supplies the value; further series of the same
        // type are not listed.
        for (TqorSerie* s : FqorChart->Series())
            if (s->ShowType() == showType) {
                n->setText(1, ObjectListNumberText(s->qorYValue(), 1));
                break;
            }
    }
}

// ---------------------------------------------------------------------------
void TfrmObjectList::DeleteFocusedRow()
{
    // Deletes the table's current row on the server. How the row is addressed depends on where it
    // was loaded from: a wide row by serial number and time, element rows by the time id and the
    // ids of the object's elements.
    if (!FMemData || !FqorObject)
        return;
    const int row = FModel->RowOf(tvObjectList->currentIndex());
    if (row < 0)
        return;
    // No confirmation: the operator picked the row on purpose.
    try {
        QSqlDatabase db = ServerDb();
        int n = 0;
        if (FLastWide) {
            // The row goes from the table it was shown from (a yearly table
            // stands for the table of the row's year).
            QString table = FLastTable;
            // With a period from 20.12.2025 to 10.1.2026, a row of 28.12. is deleted from the
            // table of 2025 and one of 3.1. from the table of 2026.
            if (table.startsWith(QStringLiteral("ObjectDataUser_"), Qt::CaseInsensitive))
                table = TqorSchema::YearTableName(FMemData->Rows->Date(row).year());
            n = DeleteWideRow(db, table, FqorObject->FieldStr(QStringLiteral("object_sn")), FMemData->Time(row));
        } else {
            std::vector<int> oes;
            for (const auto& oe : FqorObject->ObjectElements)
                oes.push_back(oe->Id());
            // The index is checked because TimeId may be shorter than the list of rows; -1 is
            // passed when there is no id.
            const int timeId = row < int(FMemData->Rows->TimeId.size()) ? FMemData->Rows->TimeId[size_t(row)] : -1;
            n = DeleteElementRow(db, FqorObject->ci.customer_id, FqorObject->Id(), timeId, oes);
        }
        Notice(this, n > 0 ? QStringLiteral("Odstraněno ") : QStringLiteral("Žádný záznam nebyl odstraněn"));
    } catch (const EqorError& e) {
        Notice(this, QStringLiteral("Chyba: ") + e.Message().left(200));
    } catch (const std::exception& e) {
        Notice(this, QStringLiteral("Chyba: ") + QString::fromLocal8Bit(e.what()).left(200));
    }
}

// Gives the object, data, chart and period to the print dialog as numbered parameters. The window
// keeps ownership of the data and the chart, so their pointers hold only while it lives. The data
// pointer is null until a load has succeeded.
void TfrmObjectList::aPrintExportExecute()
{
    if (!WindowOpeners().PrintExport || !FqorObject)
        return;
    TqorParamList params;
    params.Add(1, FqorObject);
    params.Add(22, static_cast<const TqorObjectListData*>(FMemData.get()));
    params.Add(24, FqorChart);
    params.Add(20, nullptr, QVariantList{deFromDate, deToDate});
    params.Add(33, nullptr, 1);
    // Printing turns the chart white; its colours come back also when it fails.
    const QColor background = FqorChart->BackgroundColor();
    const QBrush legend = FqorChart->legend->brush();
    // Holds the old colours by value and is called on both ways out. After an error it runs before
    // the warning, so the chart is already back while the message is open.
    auto restore = [this, background, legend] {
        FqorChart->setBackground(background);
        FqorChart->legend->setBrush(legend);
        FqorChart->replot();
    };
    try {
        WindowOpeners().PrintExport(this, params);
    } catch (const std::exception& e) {
        restore();
        Warning(QString::fromUtf8(e.what()));
        return;
    }
    restore();
}

// Collects one time per press and acts on the third: as the message below says, the start of the
// gap, its end, and the start of a stretch outside it. AddDataTag is the index of the next mark, 0
// to 2 between presses.
void TfrmObjectList::AddDataStep()
{
    AddData[size_t(AddDataTag)] = FSelectedTime;
    ++AddDataTag;
    if (AddDataTag < 3)
        return;
    // Reset before the question, so the next press starts a new set whatever the answer is.
    AddDataTag = 0;
    QString text = QStringLiteral("Dopnit vybraná data ?\r\n");
    for (const QDateTime& t : AddData)
        text += (t.isValid() ? TimeText(t) : QString()) + QStringLiteral("\r\n");
    if (!Confirm(text))
        return;
    // Works on the wide table last loaded; a yearly name is replaced by the one for the year in
    // which the gap starts, so a gap from 31.12.2025 goes to the 2025 table. After a load of
    // element rows the name is empty and ObjectDataUser is used.
    QString table = FLastWide ? FLastTable : QString();
    if (table.startsWith(QStringLiteral("ObjectDataUser_"), Qt::CaseInsensitive) && AddData[0].isValid())
        table = TqorSchema::YearTableName(AddData[0].date().year());
    if (table.isEmpty())
        table = QStringLiteral("ObjectDataUser");
    const TqorCompletionResult r = CompleteWideRows(ServerDb(), table, FqorObject->FieldStr(QStringLiteral("object_sn")),
                                                    AddData[0], AddData[1], AddData[2]);
    if (r.Status == csBadMarks)
        Notice(this, QStringLiteral("Doplnění potřebuje tři nastavené značky v pořadí: začátek mezery, konec mezery "
                                    "a začátek úseku mimo mezeru."));
    else if (r.Status == csGapHasRows)
        Notice(this, QStringLiteral("Vybraná mezera už obsahuje záznamy, data nebyla doplněna."));
    else
        Notice(this, QStringLiteral("Doplněno"));
}

// ---------------------------------------------------------------------------
QString TfrmObjectList::Setup1Text() const
{
    // Packs the ticks of both lists into two masks, item i being bit i. With no event and the
    // service items 0 and 2 ticked the text is "0,5". Saved texts depend on the order of the
    // items, so new ones belong at the end; 64 is the width of a mask.
    quint64 e = 0, s = 0;
    for (int i = 0; i < clbChartEvents->count() && i < 64; ++i)
        if (clbChartEvents->item(i)->checkState() == Qt::Checked)
            e |= quint64(1) << i;
    for (int i = 0; i < clbService->count() && i < 64; ++i)
        if (clbService->item(i)->checkState() == Qt::Checked)
            s |= quint64(1) << i;
    return QString::number(e) + u',' + QString::number(s);
}

// Reverses Setup1Text: "0,5" gives e = 0 and s = 5, binary 101, which ticks the service items 0
// and 2. An absent or unreadable number counts as 0 and unticks its list. Only the ticks change;
// no load starts here.
void TfrmObjectList::ApplySetup1(const QString& text)
{
    const QStringList f = text.split(u',');
    const quint64 e = f.value(0).trimmed().toULongLong();
    const quint64 s = f.value(1).trimmed().toULongLong();
    for (int i = 0; i < clbChartEvents->count() && i < 64; ++i)
        clbChartEvents->item(i)->setCheckState((e >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < clbService->count() && i < 64; ++i)
        clbService->item(i)->setCheckState((s >> i) & 1 ? Qt::Checked : Qt::Unchecked);
}

// Fills AxisRows with the scale of each quantity from the elements' XML. Elements with the same
// show type share one row, set by the first of them; types from 15 up get none. Unreadable fields
// give type 1 and the range 0 to 30.
void TfrmObjectList::aLoadConfigDataExecute()
{
    AxisRows.clear();
    if (!FqorObject)
        return;
    for (const auto& oe : FqorObject->ObjectElements) {
        const int st = oe->ShowType();
        if (st >= 15)
            continue;
        if (std::any_of(AxisRows.begin(), AxisRows.end(), [st](const auto& r) { return r.ShowType == st; }))
            continue;
        TObjectListAxisRow r;
        r.Name = QuantityShortName(st);
        r.ScaleType = int(NumberOr(XmlText(*oe, "scale_type"), 1));
        r.From = NumberOr(XmlText(*oe, "scale_start"), 0);
        r.To = NumberOr(XmlText(*oe, "scale_end"), 30);
        r.ShowType = st;
        AxisRows.push_back(r);
    }
}

// Writes each row of AxisRows back to all elements of its show type, so they agree afterwards even
// if they differed before. Then the elements, changed or not, and last the object itself are saved
// to the server.
void TfrmObjectList::aSaveConfigDataExecute()
{
    if (!FqorObject)
        return;
    const QLocale l;
    for (const auto& oe : FqorObject->ObjectElements) {
        const int st = oe->ShowType();
        const auto it = std::find_if(AxisRows.begin(), AxisRows.end(), [st](const auto& r) { return r.ShowType == st; });
        if (it == AxisRows.end() || !oe->XmlFields())
            continue;
        // The numbers are written in the default locale, which NumberOr tries first when it reads
        // them back.
        const std::pair<const char*, QString> values[] = {{"scale_type", QString::number(it->ScaleType)},
                                                           {"scale_start", l.toString(it->From)},
                                                           {"scale_end", l.toString(it->To)}};
        for (const auto& [name, v] : values)
            if (TqorXMLField* f = oe->XmlFields()->GetFieldByName(QString::fromLatin1(name)))
                f->SetAsString(v);
    }
    for (const auto& oe : FqorObject->ObjectElements)
        oe->SaveToServer();
    FqorObject->SaveToServer();
}

void TfrmObjectList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Limited to the first showing: aLoadConfigDataExecute clears AxisRows, so running it after
    // each hide and show would drop values not yet saved.
    if (!FShownOnce) {
        FShownOnce = true;
        dtDStart->setFocus();
        aLoadConfigDataExecute();
    }
}

// QDialog comes through here for accept, for reject and for the window's close button, so the
// ticks are stored in each case, while the axis scales are saved by the OK action.
void TfrmObjectList::done(int r)
{
    if (FqorObject && ObjectListHooks().StoreSetup1)
        ObjectListHooks().StoreSetup1(*FqorObject, Setup1Text());
    QDialog::done(r);
}
