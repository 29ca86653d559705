/*
 * Runs a dialog of diagnostic pages over the objects of the ticked locations, with further pages
 * that query the server for bar codes, trip orders and readers. Ticking a location makes
 * RebuildRows refill the object grids; RefreshPage then picks the evaluation for the page in
 * front, which fills grids, trees built from oObjectS, or data sets shown by views. Checks and
 * address lookups stay responsive by processing events and polling fmState, which the cancel
 * button sets to 0. Later steps read grid and tree texts back, so column positions and text
 * formats are part of the contract between the methods.
 */
#include "views/diag/fm_object_diagnostic.h"

#include "core/base/u_logging.h"
#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/constants.h"
#include "views/common/u_csv_export.h"
#include "views/common/u_view_rules.h"
#include "views/diag/u_frozen_tree.h"
#include "views/openers/u_window_openers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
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
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Names by position, searched by RunColumn; their number is also the column count of ng. They run
// in step with RunCaptions: 12 general columns, then four bands of four, 28 in all.
const char* const kRunColumns[] = {
    "ngcInterval",    "ngcID",        "ngcFrom",        "ngcTo",       "ngcTotal",       "ngcRecCnt",
    "ngcRecPerHour",  "ngcStartUp",   "ngcStartupError", "ngcGPSCnt",  "ngcActiveTime",  "ngcPassiveTime",
    "ngcHAMCnt",      "ngcHAMTime",   "ngcHAMExtrem",   "ngcHAMAvg",   "ngcALMcnt",      "ngcALMTime",
    "ngcALMExtrem",   "ngcALMAVG",    "ngcALXCnt",      "ngcALXTime",  "ngcALXExtrem",   "ngcALXAVG",
    "ngcHAXCnt",      "ngcHAXTime",   "ngcHAXExtrem",   "ngcHAXAvg"};
constexpr int kRunColumnCount = int(std::size(kRunColumns));
// First column of each band's four, in the order HAM, ALM, ALX, HAX.
constexpr int kHam = 12, kAlm = 16, kAlx = 20, kHax = 24;

// Writes out 12 captions and then appends every band with every measure, which puts the first ALX
// column at 12 + 2 * 4 = 20, the value of kAlx. A caption added before the bands shifts them, so
// kRunColumns and the four band constants must follow.
QStringList RunCaptions()
{
    QStringList c = {QStringLiteral("Interval"),    QStringLiteral("ID"),
                     QStringLiteral("Od"),          QStringLiteral("Do"),
                     QString::fromUtf8("Doba běhu"), QString::fromUtf8("Počet záznamů"),
                     QString::fromUtf8("Zázn./hodinu"), QString::fromUtf8("Doba náběhu"),
                     QString::fromUtf8("Chybný náběh"), QString::fromUtf8("GPS záznamů"),
                     QString::fromUtf8("Aktivní čas"), QString::fromUtf8("Pasivní čas")};
    for (const char* band : {"HAM", "ALM", "ALX", "HAX"})
        for (const char* what : {" - počet", " - doba", " - extrem", " - avg"})
            c << QString::fromLatin1(band) + QString::fromUtf8(what);
    return c;
}

// FillRunRow and FillReport write times with this format and ShowChart parses them with it.
// Dropping a part, such as the seconds, would change the period the chart opens with.
const QString kDateTimeFormat = QStringLiteral("d.M.yyyy H:mm:ss");

QString DateTimeText(const QDateTime& t) { return t.isValid() ? t.toString(kDateTimeFormat) : QString(); }

QString Fmt31(double v) { return QString::asprintf("%3.1f", v); }

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& captions)
{
    auto* g = new QTableWidget(0, int(captions.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(captions);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->verticalHeader()->hide();
    return g;
}

QTableView* MakeView(QWidget* parent, const char* name)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->hide();
    return v;
}

// The grid over a query just opened: its columns as wide as their texts.
void FitColumns(QTableView* view) { view->resizeColumnsToContents(); }

QDateEdit* MakeDate(QWidget* parent, const char* name, const QDate& d)
{
    auto* e = new QDateEdit(d, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    return e;
}

// Reuses an item that is already there and changes its text alone. This matters in column 0 of the
// object grids, where the item carries the object pointer in its user role; a fresh item would
// lose it.
void SetCell(QTableWidget* g, int row, int col, const QString& text)
{
    auto* it = g->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        g->setItem(row, col, it);
    }
    it->setText(text);
}

// A cell that was never written reads as empty text, the same as one that was cleared.
QString CellText(QTableWidget* g, int row, int col)
{
    auto* it = g->item(row, col);
    return it ? it->text() : QString();
}

// The scan state of a trip order against the box message whose bar code is
// the order's: its own box (A), another box (C), an order without box (D),
// not scanned (B).
const char* kFlagCase = "CASE WHEN p.object_sn = m.source THEN 'A' WHEN p.object_sn <> m.source THEN 'C' "
                        "WHEN p.object_sn IS NULL THEN 'D' ELSE 'B' END";
// Texts for the letters of kFlagCase; B has no branch of its own and comes out through ELSE. The
// Czech letters are UTF-8, so this one has to go through fromUtf8, while the plain ASCII of
// kFlagCase can use fromLatin1.
const char* kStavCase = "CASE b.flag WHEN 'A' THEN 'OK' WHEN 'C' THEN 'Chybný objekt' "
                        "WHEN 'D' THEN 'Příkaz bez objektu' ELSE 'Kód nenačten' END";

// LIKE pattern text with '!' as its escape character.
QString LikeLiteral(const QString& s)
{
    QString r;
    for (QChar c : s) {
        // The escape character must be escaped as well: 5%! becomes 5!%!!. The result is correct
        // only in a statement that says ESCAPE '!'.
        if (c == u'!' || c == u'%' || c == u'_')
            r += u'!';
        r += c;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
int TfmObjectDiagnostic::RunColumn(const QString& name)
{
    for (int i = 0; i < kRunColumnCount; ++i)
        if (name == QLatin1String(kRunColumns[i]))
            return i;
    return -1;
}

// Builds the pages, binds the data sets, removes pages the customer does not use, fills the
// locations and connects the signals last. That order keeps the setup quiet: adding list items or
// switching tabs cannot yet start RebuildRows or ShowGpsDetail, so RebuildRows is called once by
// hand.
TfmObjectDiagnostic::TfmObjectDiagnostic(QWidget* parent, TqorCustomer* customer) : QDialog(parent), FCustomer(customer)
{
    setObjectName(QStringLiteral("fmObjectDiagnostic"));
    setWindowTitle(QString::fromUtf8("Diagnostika objektů"));
    resize(1400, 800);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    const QDate today = QDate::currentDate();

    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    main->addLayout(left);
    auto* lbl = new QLabel(QStringLiteral("Lokality"), this);
    left->addWidget(lbl);
    clbLocation = new QListWidget(this);
    clbLocation->setObjectName(QStringLiteral("clbLocation"));
    clbLocation->setFixedWidth(200);
    left->addWidget(clbLocation, 1);
    cbMark = new QCheckBox(QString::fromUtf8("Změnit označení"), this);
    cbMark->setObjectName(QStringLiteral("cbMark"));
    left->addWidget(cbMark);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Without this, Enter typed into a field of the dialog could press an auto-default button
        // and start a long run.
        b->setAutoDefault(false);
        return b;
    };
    btnRefresh = button("btnRefresh", QStringLiteral("Aktualizovat"));
    btnCancel = button("btnCancel", QString::fromUtf8("Zrušit"));
    btnExport = button("btnExport", QStringLiteral("Export"));
    btnBack = button("btnBack", QString::fromUtf8("Zpět"));
    for (QPushButton* b : {btnRefresh, btnCancel, btnExport, btnBack})
        left->addWidget(b);

    auto* right = new QVBoxLayout;
    main->addLayout(right, 1);
    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    right->addWidget(pgMain, 1);
    pgBar = new QProgressBar(this);
    pgBar->setObjectName(QStringLiteral("pgBar"));
    right->addWidget(pgBar);

    // Takes the member pointer by reference, so the page is stored before the caller uses it as
    // the parent of its controls. Pages are appended, so the order of the blocks below is the
    // order of the tabs.
    auto page = [this](QWidget*& w, const char* name, const QString& caption) {
        w = new QWidget(pgMain);
        w->setObjectName(QString::fromLatin1(name));
        pgMain->addTab(w, caption);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(4, 4, 4, 4);
        return l;
    };

    // "Objekty"
    {
        auto* l = page(TabSheet1, "TabSheet1", QStringLiteral("Objekty"));
        QStringList c = {QStringLiteral("Lokalita"), QStringLiteral("ID"), QString::fromUtf8("Název"),
                         QString::fromUtf8("Číslo"), QStringLiteral("Poslední data"), QStringLiteral("Poslední GPS"),
                         QStringLiteral("GPS adresa"), QStringLiteral("GPS oblast")};
        // The sensor values thus take columns 8 to 11, their states 12 to 15 and the last three
        // captions 16 to 18. CheckObjectRow and FillLoggerCells address them by these numbers.
        for (int i = 1; i <= 4; ++i)
            c << QStringLiteral("Sensor %1").arg(i);
        for (int i = 1; i <= 4; ++i)
            c << QStringLiteral("Stav %1").arg(i);
        c << QStringLiteral("Verze modulu") << QStringLiteral("SPZ") << QString::fromUtf8("Čtečka verze");
        ngObjects = MakeGrid(TabSheet1, "ngObjects", c);
        l->addWidget(ngObjects);
    }
    // "Log"
    {
        auto* l = page(TabSheet2, "TabSheet2", QStringLiteral("Log"));
        memLog = new QPlainTextEdit(TabSheet2);
        memLog->setObjectName(QStringLiteral("memLog"));
        memLog->setReadOnly(true);
        l->addWidget(memLog);
    }
    // "GPS Detail"
    {
        auto* l = page(tsGpsDetail, "tsGpsDetail", QStringLiteral("GPS Detail"));
        ngGpsDetail = MakeGrid(tsGpsDetail, "ngGpsDetail",
                               {QStringLiteral("Latitude"), QStringLiteral("Longitude"), QStringLiteral("Datum"),
                                QString::fromUtf8("Počet záznamů"), QStringLiteral("GPS oblast")});
        l->addWidget(ngGpsDetail);
    }
    // "Výhodnocení běhu objektů"
    {
        auto* l = page(tsStatistic, "tsStatistic", QString::fromUtf8("Výhodnocení běhu objektů"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QString::fromUtf8("Vyhodnocení od:"), tsStatistic));
        dtFrom = MakeDate(tsStatistic, "dtFrom", today.addDays(-1));
        bar->addWidget(dtFrom);
        bar->addWidget(new QLabel(QStringLiteral("do:"), tsStatistic));
        dtTo = MakeDate(tsStatistic, "dtTo", today);
        bar->addWidget(dtTo);
        CheckBox1 = new QCheckBox(QString::fromUtf8("Uzamknout sloupce datum a čas"), tsStatistic);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        bar->addWidget(CheckBox1);
        CheckBox2 = new QCheckBox(QString::fromUtf8("Zobrazit jen varování"), tsStatistic);
        CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
        bar->addWidget(CheckBox2);
        btnngsExpand = new QPushButton(QStringLiteral("+/-"), tsStatistic);
        btnngsExpand->setObjectName(QStringLiteral("btnngsExpand"));
        btnngsExpand->setToolTip(QStringLiteral("Rozbalit vše / sbalit vše"));
        btnngsExpand->setProperty("tag", 0);
        btnngsExpand->setAutoDefault(false);
        bar->addWidget(btnngsExpand);
        bar->addStretch(1);
        ng = new TFrozenColumnsTree(tsStatistic);
        ng->setObjectName(QStringLiteral("ng"));
        ng->FrozenView()->setObjectName(QStringLiteral("ngFrozen"));
        ng->setColumnCount(kRunColumnCount);
        ng->setHeaderLabels(RunCaptions());
        ng->setUniformRowHeights(true);
        ng->setAlternatingRowColors(false);
        ng->header()->setSectionResizeMode(QHeaderView::Interactive);
        ng->setColumnWidth(0, 110);
        ng->setColumnWidth(2, 145);
        ng->setColumnWidth(3, 145);
        // Interval and ID stay in place while the grid scrolls sideways; the
        // check box keeps the date and time columns with them.
        ng->SetFrozenColumns(2);
        l->addWidget(ng);
    }
    // "Report alarmů"
    {
        auto* l = page(tsReport, "tsReport", QString::fromUtf8("Report alarmů"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QString::fromUtf8("Vyhodnocení od:"), tsReport));
        dtReportFrom = MakeDate(tsReport, "dtReportFrom", today.addDays(-1));
        dtReportTo = MakeDate(tsReport, "dtReportTo", today);
        bar->addWidget(dtReportFrom);
        bar->addWidget(dtReportTo);
        bar->addStretch(1);
        ngReport = new QTreeWidget(tsReport);
        ngReport->setObjectName(QStringLiteral("ngReport"));
        ngReport->setHeaderLabels({QStringLiteral("Interval"), QStringLiteral("ID"), QStringLiteral("Od"),
                                   QStringLiteral("Do"), QString::fromUtf8("Typ události"),
                                   QString::fromUtf8("počet záznamů"), QString::fromUtf8("čas mimo meze"),
                                   QString::fromUtf8("max. hodnota"), QString::fromUtf8("prům. hodnota")});
        ngReport->setColumnWidth(0, 110);
        ngReport->setColumnWidth(2, 130);
        ngReport->setColumnWidth(3, 130);
        l->addWidget(ngReport);
    }
    // Bar codes
    {
        auto* l = page(tsBarCode, "tsBarCode", QString::fromUtf8("Vyhodnocení čárových kódů"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QStringLiteral("Datum od:"), tsBarCode));
        dtBarCodeStart = MakeDate(tsBarCode, "dtBarCodeStart", today.addDays(-2));
        bar->addWidget(dtBarCodeStart);
        bar->addWidget(new QLabel(QStringLiteral("Datum do:"), tsBarCode));
        dtBarCodeEnd = MakeDate(tsBarCode, "dtBarCodeEnd", today);
        bar->addWidget(dtBarCodeEnd);
        bar->addStretch(1);
        auto* row = new QHBoxLayout;
        l->addLayout(row, 1);
        auto* sumBox = new QVBoxLayout;
        row->addLayout(sumBox);
        sumBox->addWidget(new QLabel(QString::fromUtf8("Stav načtených čárových kódu:"), tsBarCode));
        XDBGrid1 = MakeView(tsBarCode, "XDBGrid1");
        XDBGrid1->setFixedWidth(270);
        sumBox->addWidget(XDBGrid1, 1);
        auto* grp = new QGroupBox(QString::fromUtf8(" Výběr detailu "), tsBarCode);
        rbbarCodeDetailType = grp;
        grp->setObjectName(QStringLiteral("rbbarCodeDetailType"));
        auto* gl = new QVBoxLayout(grp);
        rbValues = new QRadioButton(QStringLiteral("Seznam hodnot"), grp);
        rbValues->setObjectName(QStringLiteral("rbValues"));
        rbByObject = new QRadioButton(QStringLiteral("Seskupit podle objektu"), grp);
        rbByObject->setObjectName(QStringLiteral("rbByObject"));
        // One of the two choices has to be on from the start, because BarCodeDetail sets its
        // statement only inside their two branches.
        rbByObject->setChecked(true);
        gl->addWidget(rbValues);
        gl->addWidget(rbByObject);
        sumBox->addWidget(grp);
        Button5 = new QPushButton(QStringLiteral("Aktualizovat"), tsBarCode);
        Button5->setObjectName(QStringLiteral("Button5"));
        Button5->setAutoDefault(false);
        sumBox->addWidget(Button5);
        XDBGrid2 = MakeView(tsBarCode, "XDBGrid2");
        row->addWidget(XDBGrid2, 1);
    }
    // Trip orders
    {
        auto* l = page(tsPKJ, "tsPKJ", QString::fromUtf8("Vyhodnocení příkazu k jízdě"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QStringLiteral("Datum od:"), tsPKJ));
        dtPKJ = MakeDate(tsPKJ, "dtPKJ", today.addDays(-1));
        bar->addWidget(dtPKJ);
        Button6 = new QPushButton(QStringLiteral("Aktualizovat"), tsPKJ);
        Button6->setObjectName(QStringLiteral("Button6"));
        Button6->setAutoDefault(false);
        bar->addWidget(Button6);
        bar->addStretch(1);
        grPKJ = MakeView(tsPKJ, "grPKJ");
        l->addWidget(grPKJ, 1);
    }
    // Reader and box
    {
        auto* l = page(TabSheet3, "TabSheet3", QString::fromUtf8("Čtečka a objekt"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QString::fromUtf8("Četčka ID:"), TabSheet3));
        edBarCodeSN = new QLineEdit(TabSheet3);
        edBarCodeSN->setObjectName(QStringLiteral("edBarCodeSN"));
        bar->addWidget(edBarCodeSN);
        Button7 = new QPushButton(QStringLiteral("Vyhledat objekt"), TabSheet3);
        Button7->setObjectName(QStringLiteral("Button7"));
        Button7->setAutoDefault(false);
        bar->addWidget(Button7);
        bar->addStretch(1);
        XDBGrid3 = MakeView(TabSheet3, "XDBGrid3");
        l->addWidget(XDBGrid3, 1);
    }
    // "Zpoždění GPS"
    {
        auto* l = page(tsGPSDelay, "tsGPSDelay", QString::fromUtf8("Zpoždění GPS"));
        auto* bar = new QHBoxLayout;
        l->addLayout(bar);
        bar->addWidget(new QLabel(QString::fromUtf8("Vyhodnocení od:"), tsGPSDelay));
        dtGPDDelay = MakeDate(tsGPSDelay, "dtGPDDelay", today);
        bar->addWidget(dtGPDDelay);
        bar->addStretch(1);
        ngGPSDelay = MakeGrid(tsGPSDelay, "ngGPSDelay",
                              {QStringLiteral("Lokalita"), QStringLiteral("ID"), QString::fromUtf8("Název"),
                               QString::fromUtf8("Číslo"), QStringLiteral("První data"), QStringLiteral("První data GPS"),
                               QString::fromUtf8("Rozdíl")});
        l->addWidget(ngGPSDelay);
    }

    // The queries of the bar-code pages, bound to their grids.
    auto query = [this](TqorDataSet*& ds, const char* name, QTableView* view) {
        // The dialog owns the data set and the view owns the model, so both are deleted with their
        // parents. The methods that open these queries set the connection name again before each
        // use.
        ds = new TqorDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->SetConnectionName(ServerConnectionName());
        view->setModel(new TqorDataSetModel(ds, view));
    };
    query(nxQuery1, "nxQuery1", XDBGrid1);
    query(nxQuery2, "nxQuery2", XDBGrid2);
    query(qPKJ, "qPKJ", grPKJ);
    query(nxqBarCodeSN, "nxqBarCodeSN", XDBGrid3);

    const int cid = FCustomer ? FCustomer->ci.customer_id : 0;
    // removeTab takes a page off the bar without deleting it, so the pointers to its widgets stay
    // valid. indexOf is asked anew for each page, since a removal shifts the pages behind it.
    if (!ViewRules(cid).DiagBarCodePages)
        for (QWidget* w : {tsBarCode, tsPKJ, TabSheet3})
            pgMain->removeTab(pgMain->indexOf(w));
    pgMain->setCurrentWidget(TabSheet1);

    // Locations, none checked.
    if (FCustomer) {
        int objects = 0;
        for (const auto& loc : FCustomer->Locations) {
            auto* it = new QListWidgetItem(loc->LocationName(), clbLocation);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
            it->setData(Qt::UserRole, QVariant::fromValue<void*>(loc.get()));
            objects += loc->Objects().Count();
        }
        // The bar counts row indexes, so 5 objects give the range 0 to 4; max keeps a customer
        // without objects at 0 instead of -1.
        pgBar->setRange(0, std::max(0, objects - 1));
    }
    pgBar->setValue(0);
    RebuildRows();

    connect(clbLocation, &QListWidget::itemChanged, this, [this] { RebuildRows(); });
    connect(cbMark, &QCheckBox::clicked, this, [this](bool on) {
        // setCheckState reports each changed item through itemChanged, and each report would
        // rebuild both grids: ticking 30 locations would do it 30 times. With the signals blocked,
        // the rebuild is called once below.
        QSignalBlocker block(clbLocation);
        for (int i = 0; i < clbLocation->count(); ++i)
            clbLocation->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        RebuildRows();
    });
    connect(btnRefresh, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            RefreshPage();
        } catch (const std::exception& e) {
            // Restored before the message box, so that the box does not appear under the wait
            // cursor. The return keeps the line after the block from restoring a second time.
            QApplication::restoreOverrideCursor();
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
            return;
        }
        QApplication::restoreOverrideCursor();
    });
    // Stops nothing by itself: CheckObjects, ShowGpsDetail and LookupAddress poll fmState, and the
    // click gets through to this handler because they process events while they run.
    connect(btnCancel, &QPushButton::clicked, this, [this] { fmState = 0; });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExport, &QPushButton::clicked, this, [this] { Export(); });
    connect(pgMain, &QTabWidget::currentChanged, this, [this] {
        if (pgMain->currentWidget() == tsGpsDetail)
            ShowGpsDetail();
    });
    connect(ng, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) { ShowChart(it); });
    connect(ngReport, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) { ShowChart(it); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { ng->SetFrozenColumns(on ? 4 : 2); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { FillRunTree(); });
    connect(btnngsExpand, &QPushButton::clicked, this, [this] {
        const int tag = btnngsExpand->property("tag").toInt() == 0 ? 1 : 0;
        btnngsExpand->setProperty("tag", tag);
        ng->SetAllExpanded(tag == 1);
    });
    // Gives a member function the same cursor and error handling as btnRefresh. The member pointer
    // is copied into the inner lambda, since the parameter of guarded is gone by the time of the
    // click. The lambda takes no arguments, so it fits both clicked and doubleClicked.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                (this->*fn)();
            } catch (const std::exception& e) {
                QApplication::restoreOverrideCursor();
                QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
                return;
            }
            QApplication::restoreOverrideCursor();
        };
    };
    connect(Button5, &QPushButton::clicked, this, guarded(&TfmObjectDiagnostic::BarCodeDetail));
    connect(XDBGrid1, &QTableView::doubleClicked, this, guarded(&TfmObjectDiagnostic::BarCodeDetail));
    connect(Button6, &QPushButton::clicked, this, guarded(&TfmObjectDiagnostic::TripOrders));
    connect(Button7, &QPushButton::clicked, this, guarded(&TfmObjectDiagnostic::ReaderSearch));
}

TfmObjectDiagnostic::~TfmObjectDiagnostic() { fmState = 0; }

QString TfmObjectDiagnostic::ServerConnectionName() const
{
    if (!FCustomer || !FCustomer->DbMain())
        return QString();
    return FCustomer->DbMain()->ServerConnectionName(FCustomer->ci);
}

// The second argument keeps Qt from opening the connection here; it is handed out in the state it
// is in. A name Qt does not know gives an invalid database, on which a query fails.
QSqlDatabase TfmObjectDiagnostic::ServerDb() const { return QSqlDatabase::database(ServerConnectionName(), false); }

// Reads the tick marks at the moment of the call and keeps the order of the list. The pointers are
// borrowed from the locations and must not be deleted or kept beyond the life of the model.
std::vector<TqorObject*> TfmObjectDiagnostic::CheckedObjects() const
{
    std::vector<TqorObject*> out;
    for (int i = 0; i < clbLocation->count(); ++i) {
        QListWidgetItem* it = clbLocation->item(i);
        if (it->checkState() != Qt::Checked)
            continue;
        auto* loc = static_cast<TqorLocation*>(it->data(Qt::UserRole).value<void*>());
        for (const auto& o : loc->Objects())
            out.push_back(o.get());
    }
    return out;
}

void TfmObjectDiagnostic::Log(const QString& text) { memLog->appendPlainText(text); }

// ---------------------------------------------------------------------------
void TfmObjectDiagnostic::RebuildRows()
{
    // Both grids are filled from the same tick marks, so they show the same objects in the same
    // order. Results of an earlier check are lost with the old rows. Painting is off until the
    // columns have their widths.
    for (QTableWidget* g : {ngObjects, ngGPSDelay}) {
        g->setUpdatesEnabled(false);
        g->setRowCount(0);
        BuildObjectRows(g);
        g->resizeColumnsToContents();
        g->setUpdatesEnabled(true);
    }
}

// Reaches the logger through the first element and its module, so the object is shown with the
// logger of element 0 even when its other elements use another one. A gap anywhere in the chain
// leaves dl null and gives dashes. It writes to ngObjects directly, so the row must belong to that
// grid.
void TfmObjectDiagnostic::FillLoggerCells(int row, TqorObject* o)
{
    TqorObjectElement* oe = o->ObjectElements.Count() > 0 ? o->ObjectElements.GetItem(0) : nullptr;
    TqorElement* e = oe ? oe->Element() : nullptr;
    TqorModule* m = e ? e->Module() : nullptr;
    TqorDatalogger* dl = m ? m->Datalogger : nullptr;
    if (!dl) {
        SetCell(ngObjects, row, 16, QStringLiteral("---"));
        SetCell(ngObjects, row, 18, QStringLiteral("---"));
        return;
    }
    auto xml = [dl](const char* name) {
        TqorXMLField* f = dl->XmlFields() ? dl->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr;
        return f ? f->AsString() : QString();
    };
    SetCell(ngObjects, row, 16, dl->FieldStr(QStringLiteral("version")));
    SetCell(ngObjects, row, 18, xml("hhsn") + u'.' + xml("hhversion"));
    SetCell(ngObjects, row, 17, o->FieldStr(QStringLiteral("place_number")));
}

// Appends rows, so the grid has to be emptied first, as RebuildRows does. The user role of column
// 0 carries the object pointer for CheckObjectRow; column 1 holds the serial number with which
// ShowGpsDetail and EvaluateGpsDelay query.
void TfmObjectDiagnostic::BuildObjectRows(QTableWidget* grid)
{
    for (int i = 0; i < clbLocation->count(); ++i) {
        QListWidgetItem* it = clbLocation->item(i);
        if (it->checkState() != Qt::Checked)
            continue;
        auto* loc = static_cast<TqorLocation*>(it->data(Qt::UserRole).value<void*>());
        for (const auto& o : loc->Objects()) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            SetCell(grid, row, 0, it->text());
            grid->item(row, 0)->setData(Qt::UserRole, QVariant::fromValue<void*>(o.get()));
            SetCell(grid, row, 1, o->FieldStr(QStringLiteral("object_sn")));
            SetCell(grid, row, 2, o->FieldStr(QStringLiteral("name")));
            SetCell(grid, row, 3, o->FieldStr(QStringLiteral("number")));
            // Tells the two grids apart by width: ngObjects has 19 columns, ngGPSDelay has 7.
            // FillLoggerCells writes to ngObjects whichever grid is passed in, so it must not run
            // while the narrow one is being filled.
            if (grid->columnCount() > 15)
                FillLoggerCells(row, o.get());
        }
    }
}

// ---------------------------------------------------------------------------
void TfmObjectDiagnostic::RefreshPage()
{
    // The page in front decides what is evaluated. EvaluateRuns serves two pages with different
    // date fields, and a page without a branch of its own, such as the log, runs the object check.
    QWidget* p = pgMain->currentWidget();
    if (p == tsReport)
        EvaluateRuns(true);
    else if (p == tsBarCode)
        BarCodeSummary();
    else if (p == tsStatistic)
        EvaluateRuns(false);
    else if (p == tsGPSDelay)
        EvaluateGpsDelay();
    else
        CheckObjects();
}

// Takes version numbers out of the replies stored in QorTask in two separate parts: box versions
// by one UPDATE on the server, reader versions through the logger objects of the model. Each part
// has its own catch, so after an error in the first the second still runs. FCustomer must be set;
// CheckObjects tests it before the call.
void TfmObjectDiagnostic::UpdateVersions()
{
    const TqorBoxVersionRules& r = kBoxVersionRules;
    try {
        // The inner SELECT finds the newest reply within BoxReplyDays that carries the mark and
        // cuts the version out of it; substr counts from 1. With address 1234 and the cut text 56,
        // the column gets the prefix followed by 1234.56. Without such a reply the subquery is
        // null and COALESCE writes the old version back.
        QSqlQuery q(ServerDb());
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral(
                "UPDATE datalogger SET version = COALESCE((SELECT :prefix || datalogger.address || '.' || "
                "substr(t.message, %1, %2) FROM QorTask t WHERE t.device_type = :devtype AND t.device_sn = "
                "datalogger.address AND t.dt_reply >= :since AND substr(t.message, %3, %4) = :mark "
                "ORDER BY t.dt_reply DESC LIMIT 1), version) WHERE connection_type = :conn AND customer_id = :cid")
                .arg(r.BoxVersionPosition)
                .arg(r.BoxVersionLength)
                .arg(r.BoxReplyMarkPosition)
                .arg(int(qstrlen(r.BoxReplyMark))),
            TqorParams{{QStringLiteral("prefix"), QString::fromLatin1(r.VersionPrefix)},
                       {QStringLiteral("devtype"), r.BoxReplyDeviceType},
                       {QStringLiteral("since"), QDateTime::currentDateTime().addDays(-r.BoxReplyDays)},
                       {QStringLiteral("mark"), QString::fromLatin1(r.BoxReplyMark)},
                       {QStringLiteral("conn"), r.BoxConnectionType},
                       {QStringLiteral("cid"), FCustomer->ci.customer_id}});
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromUtf8(" Chyba při aktualizaci verze boxů ") + QString::fromUtf8(e.what()).left(70));
    }
    if (!ViewRules(FCustomer->ci.customer_id).DiagBarCodePages)
        return;
    try {
        QSqlQuery q(ServerDb());
        q.setForwardOnly(true);
        // The subquery leaves one task per device, the one with the highest id. If that one is no
        // version reply, the prefix tests below skip the device; older replies are not searched.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT t.device_sn, t.message FROM QorTask t WHERE t.device_type = :d1 "
                                              "AND t.id = (SELECT MAX(u.id) FROM QorTask u WHERE u.device_type = :d2 "
                                              "AND u.device_sn = t.device_sn)"),
                               TqorParams{{QStringLiteral("d1"), r.ReaderDeviceType},
                                          {QStringLiteral("d2"), r.ReaderDeviceType}});
        // Read whole before any logger is saved on the same connection.
        QList<QPair<QString, QString>> replies;
        while (q.next())
            replies.append({q.value(0).toString(), q.value(1).toString()});
        q.finish();
        for (const auto& [deviceSn, message] : replies) {
            const QStringList words = message.split(u';');
            // The word numbers in the rules count from 1 and the list from 0. value() returns
            // empty text beyond the end, so a reply with too few words reaches the prefix test
            // instead of failing on the index.
            const QString serial = words.value(r.ReaderSerialWord - 1);
            const QString version = words.value(r.ReaderVersionWord - 1);
            if (!serial.startsWith(QLatin1String(r.ReaderSerialPrefix)) ||
                !version.startsWith(QLatin1String(r.ReaderVersionPrefix)))
                continue;
            TqorDatalogger* dl = FCustomer->GetDataloggerBySN(deviceSn);
            if (!dl || !dl->XmlFields())
                continue;
            TqorXMLField* sn = dl->XmlFields()->GetFieldByName(QStringLiteral("hhsn"));
            TqorXMLField* ver = dl->XmlFields()->GetFieldByName(QStringLiteral("hhversion"));
            if (!sn || !ver)
                continue;
            // Changes the logger in memory first and saves it afterwards. FillLoggerCells reads
            // the same two fields, so the row check that follows already shows the new reader.
            sn->SetAsString(QString::fromLatin1(r.VersionPrefix) + serial);
            ver->SetAsString(version);
            dl->SaveToServer();
        }
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromUtf8(" Chyba při aktualizaci verze čtečky ") + QString::fromUtf8(e.what()).left(70));
    }
}

// fmState is 1 while the rows are checked and returns to 0 after the loop, whether it ran to the
// end or was cancelled. The row count and the flag are tested anew before each row, since events
// handled inside CheckObjectRow can change them.
void TfmObjectDiagnostic::CheckObjects()
{
    fmState = 1;
    pgBar->setRange(0, std::max(0, ngObjects->rowCount() - 1));
    pgBar->setValue(0);
    memLog->clear();
    FGpsQueries = 0;
    if (!FCustomer)
        return;
    UpdateVersions();
    int row = 0;
    for (; row < ngObjects->rowCount() && fmState != 0; ++row) {
        CheckObjectRow(row);
        pgBar->setValue(std::min(pgBar->maximum(), row + 1));
    }
    if (row >= ngObjects->rowCount() && fmState != 0)
        pgBar->setValue(pgBar->maximum());
    fmState = 0;
    // Dates, addresses and versions are read in full, not cut.
    ngObjects->resizeColumnsToContents();
}

// Fills one row from the object's record, the GPS table, the address lookup and the online values
// of the model, in that order. Events are processed at the start and during the lookup; the flag
// is tested after both, so a cancelled run leaves the rest of the row as it was.
void TfmObjectDiagnostic::CheckObjectRow(int row)
{
    auto* o = static_cast<TqorObject*>(ngObjects->item(row, 0)->data(Qt::UserRole).value<void*>());
    if (!o)
        return;
    Log(o->UserObjectName());
    QCoreApplication::processEvents();
    if (fmState == 0)
        return;
    QDateTime saved;
    if (o->qorRecord)
        if (TqorField* f = o->qorRecord->GetFieldByName(QStringLiteral("save_datalogger")))
            saved = f->AsDateTime();
    // A stored date up to 31.12.1899 counts as no data and gives an empty cell, like a missing
    // field.
    SetCell(ngObjects, row, 4, saved.isValid() && saved.date() > QDate(1899, 12, 31) ? DateTimeText(saved) : QString());

    // The last fix. A failed query leaves the cells empty: never another
    // object's position.
    const QString sn = o->FieldStr(QStringLiteral("object_sn"));
    bool haveFix = false;
    double lat = 0, lon = 0;
    QDateTime dt;
    try {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(ServerDb());
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT MAX(dt) FROM qorobjectgps WHERE object_sn = :object_sn"),
                               TqorParams{{QStringLiteral("object_sn"), sn}});
        ++FGpsQueries;
        const QVariant maxDt = q.next() ? q.value(0) : QVariant();
        q.finish();
        Log(QStringLiteral(" Výběr MAX dt z qorobjectgps:%1 [ms]").arg(t.elapsed()));
        // MAX returns a row even for an object without any fix, with null in it, so the null has
        // to be tested and not just the presence of a row.
        if (!maxDt.isNull()) {
            t.restart();
            // Turns the milliseconds since 1970 back into a date and a time of day, with 2440588
            // as the Julian day of 1.1.1970. The result is bound as the key of the next query, so
            // it has to equal the stored dt exactly.
            const qint64 ms = qor_object_data::ClockMsOf(maxDt);
            dt = QDateTime(QDate::fromJulianDay(ms / 86400000 + 2440588),
                           QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
            QSqlQuery p(ServerDb());
            p.setForwardOnly(true);
            TqorDataSet::ExecQuery(
                p, QStringLiteral("SELECT latitude, longitude FROM qorobjectgps WHERE object_sn = :object_sn AND dt = :dt"),
                TqorParams{{QStringLiteral("object_sn"), sn}, {QStringLiteral("dt"), dt}});
            ++FGpsQueries;
            // A fix needs both coordinates. If one is null, the time of the fix is not shown
            // either, so the three GPS cells are filled or empty together with the position.
            if (p.next() && !p.value(0).isNull() && !p.value(1).isNull()) {
                lat = p.value(0).toDouble();
                lon = p.value(1).toDouble();
                haveFix = true;
            }
            Log(QStringLiteral(" Výběr dat z qorobjectgps:%1 [ms]").arg(t.elapsed()));
        }
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(" Chyba při výběru GPS: ") + QString::fromUtf8(e.what()));
        haveFix = false;
    }
    SetCell(ngObjects, row, 5, haveFix ? DateTimeText(dt) : QString());
    // Cleared before the lookup, so that an address from an earlier run does not stay beside the
    // new fix when the lookup is cancelled.
    SetCell(ngObjects, row, 6, QString());
    SetCell(ngObjects, row, 7, QString());
    if (haveFix) {
        QElapsedTimer t;
        t.start();
        const QString answer = LookupAddress(lat, lon);
        Log(QString::fromUtf8(" Získání adresy: %1 [ms]").arg(t.elapsed()));
        if (fmState == 0)
            return;
        // One answer serves both cells, so a position costs a single lookup.
        SetCell(ngObjects, row, 6, AddressPart(answer, QStringLiteral("result")));
        SetCell(ngObjects, row, 7, AddressPart(answer, QStringLiteral("BEST")));
    }

    // Element j writes its value to column 8 + j and its state to 12 + j, so element 2 goes to
    // columns 10 and 14. The limit of 4 keeps a fifth element from writing its value into column
    // 12, the first state.
    for (int j = 0; j < o->ObjectElements.Count(); ++j) {
        TqorElement* e = o->ObjectElements.GetItem(j)->Element();
        if (!e)
            continue;
        if (j == 0)
            FillLoggerCells(row, o);
        if (j < 4) {
            SetCell(ngObjects, row, 8 + j, QString::number(e->OnLineValue(), 'g', 15));
            // Keeps the index within the part of the state table used here: -1 is shown as state
            // 0, 20 as state 16.
            const int st = std::clamp(e->OnLineState(), 0, 16);
            SetCell(ngObjects, row, 12 + j, QString::fromUtf8(ElementOnLineStates[size_t(st)].short_));
        }
    }
}

// ---------------------------------------------------------------------------
QString TfmObjectDiagnostic::LookupAddress(double lat, double lon)
{
    // Asks the cache first and the web only on a miss. Empty text is returned when there is no
    // customer, when the cache fails and when the user cancels; a failing cache ends the lookup
    // and does not fall through to the web.
    if (!FCustomer)
        return QString();
    QString answer;
    bool rowExists = false;
    try {
        // rowExists is filled here and passed on unchanged to StoreAddress, so both calls must be
        // made with the same coordinates.
        if (FCustomer->CachedAddress(lat, lon, answer, rowExists))
            return answer;
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(" Chyba adresní cache: ") + QString::fromUtf8(e.what()));
        return QString();
    }
    Log(QStringLiteral(" dotaz na www"));
    // The request runs on its own thread; the window keeps working and
    // "Zrušit" leaves the answer behind (the thread ends with its request).
    struct RPending {
        // Answer is written before Done is set and read only after Done has been seen. This makes
        // the plain QString usable from both threads without a lock, so the order of the two
        // writes must stay.
        std::atomic<bool> Done{false};
        QString Answer;
    };
    // Owned by this call and by the thread together. After a cancel this call returns, and the
    // thread still has a live object to write its answer to.
    auto pending = std::make_shared<RPending>();
    // Captures copies and no this: the detached thread can outlive the dialog, so it must not
    // touch a member, a widget or the log.
    std::thread([pending, lat, lon] {
        pending->Answer = TqorCustomer::FetchAddress(lat, lon);
        pending->Done.store(true);
    }).detach();
    // The nested loop keeps the window and the cancel button working, while a timer looks every 10
    // ms for the end of the request or a cancel. Other handlers run meanwhile, which is why the
    // callers test fmState again after the lookup.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending->Done.load() || fmState == 0)
            loop.quit();
    });
    poll.start();
    if (!pending->Done.load() && fmState != 0)
        loop.exec();
    // Tests the answer and not the flag: an answer that has arrived is used and stored even when a
    // cancel comes at the same moment.
    if (!pending->Done.load())
        return QString();
    answer = pending->Answer;
    // An empty reply is reported as an error text and not stored, so a later lookup of the same
    // position can ask the web again.
    if (answer.isEmpty())
        return QString::fromLatin1(kGeocodingError);
    FCustomer->StoreAddress(lat, lon, answer, rowExists);
    return answer;
}

// Returns the text of the first element with the wanted name, at whatever depth it stands. An
// answer that does not parse, such as the empty one of a cancelled lookup, and an absent element
// both give "---" and a line in the log.
QString TfmObjectDiagnostic::AddressPart(const QString& answer, const QString& part)
{
    QString result = QStringLiteral("---");
    pugi::xml_document doc;
    const QByteArray utf8 = answer.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()))) {
        Log(part + QStringLiteral(" err"));
        return result;
    }
    auto first = [&doc](const std::string& name) {
        return doc.find_node([&name](const pugi::xml_node& n) { return n.type() == pugi::node_element && name == n.name(); });
    };
    pugi::xml_node node;
    if (part == QLatin1String("BEST")) {
        // BEST is not an element name but a rule: county goes before state and state before
        // country. An answer with a state and a country but no county gives the state. If none is
        // there, node stays null and the dashes remain.
        for (const char* n : {"county", "state", "country"})
            if ((node = first(n)))
                break;
    } else {
        node = first(part.toStdString());
    }
    if (node)
        result = QString::fromUtf8(node.text().get());
    else
        Log(part + QStringLiteral(" err"));
    return result;
}

// ---------------------------------------------------------------------------
void TfmObjectDiagnostic::ShowGpsDetail()
{
    // Lets the page just opened be painted before the query holds up the main thread.
    QCoreApplication::processEvents();
    const auto sel = ngObjects->selectionModel()->selectedRows();
    // A selected row goes first; without one the row of the current cell is used, which is -1 when
    // there is none.
    const int row = sel.isEmpty() ? ngObjects->currentRow() : sel.first().row();
    if (row < 0)
        return;
    const QString id = CellText(ngObjects, row, 1);
    if (id.isEmpty() || id == FOldGpsDetail)
        return;
    // Remembered so that coming back to the page with the same object does not repeat the query
    // and the address lookups.
    FOldGpsDetail = id;
    const QSqlDatabase db = ServerDb();
    // The expression that reduces a time to its day depends on the database engine. It enters the
    // statement three times through %1, so that the selected, the grouped and the sorted value are
    // the same.
    const QString day = TqorSqlDialect::DayExpression(TqorSqlDialect::EngineOf(db), QStringLiteral("dt"));
    ngGpsDetail->setRowCount(0);
    try {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const QDateTime now = QDateTime::currentDateTime();
        // Gives one row per day of the last 60 days, with the mean position of that day: fixes at
        // latitudes 50.1 and 50.3 are shown as 50.20000.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT %1 AS den, ROUND(CAST(AVG(latitude) AS NUMERIC), 5), "
                                              "ROUND(CAST(AVG(longitude) AS NUMERIC), 5), COUNT(*) FROM QorObjectGPS "
                                              "WHERE object_sn = :object_sn AND dt >= :dtStart AND dt <= :dtStop "
                                              "GROUP BY %1 ORDER BY %1")
                                   .arg(day),
                               TqorParams{{QStringLiteral("dtStart"), now.addDays(-60)},
                                          {QStringLiteral("dtStop"), now},
                                          {QStringLiteral("object_sn"), id}});
        ++FGpsQueries;
        while (q.next()) {
            const int r = ngGpsDetail->rowCount();
            ngGpsDetail->insertRow(r);
            SetCell(ngGpsDetail, r, 0, QString::number(q.value(1).toDouble(), 'f', 5));
            SetCell(ngGpsDetail, r, 1, QString::number(q.value(2).toDouble(), 'f', 5));
            // The day can arrive as a date or as text. Text is cut to its first ten characters, so
            // 2020-05-04 00:00:00 is read as 2020-05-04.
            const QDate d = q.value(0).typeId() == QMetaType::QDate ? q.value(0).toDate()
                                                                    : QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
            SetCell(ngGpsDetail, r, 2, d.toString(QStringLiteral("d.M.yyyy")));
            SetCell(ngGpsDetail, r, 3, q.value(3).toString());
            SetCell(ngGpsDetail, r, 4, QStringLiteral(" --- "));
        }
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(" Chyba při výběru GPS: ") + QString::fromUtf8(e.what()));
        return;
    }
    fmState = 1;
    // All days are in the grid before the first lookup, and their addresses come in one by one.
    // The coordinates are read back from the cells, so the lookup works with five decimals and
    // depends on columns 0 and 1 keeping plain numbers.
    for (int r = 0; r < ngGpsDetail->rowCount() && fmState > 0; ++r) {
        QCoreApplication::processEvents();
        if (fmState <= 0)
            break;
        const QString answer = LookupAddress(CellText(ngGpsDetail, r, 0).toDouble(), CellText(ngGpsDetail, r, 1).toDouble());
        // A cancel can come during the lookup; the test keeps the empty answer from being parsed
        // and logged as an error.
        if (fmState <= 0)
            break;
        SetCell(ngGpsDetail, r, 4, AddressPart(answer, QStringLiteral("BEST")));
    }
    fmState = 0;
}

// ---------------------------------------------------------------------------
void TfmObjectDiagnostic::EvaluateRuns(bool report)
{
    // Both run pages share oObjectS, and an evaluation replaces the earlier one whole. The objects
    // are evaluated first, then MakeTimeTree is called once for all of them, and only then does
    // the fill method read the result; this order must be kept.
    oObjectS = std::make_unique<TqorObjectsStat>(ServerDb());
    const std::vector<TqorObject*> objects = CheckedObjects();
    pgBar->setRange(0, int(objects.size()));
    pgBar->setValue(0);
    const QDate from = report ? dtReportFrom->date() : dtFrom->date();
    const QDate to = report ? dtReportTo->date() : dtTo->date();
    for (TqorObject* o : objects) {
        const QString sn = o->FieldStr(QStringLiteral("object_sn"));
        report ? oObjectS->DoStat2(sn, from, to) : oObjectS->DoStat(sn, from, to);
        pgBar->setValue(pgBar->value() + 1);
        QCoreApplication::processEvents();
    }
    pgBar->setValue(pgBar->maximum());
    oObjectS->MakeTimeTree();
    report ? FillReport() : FillRunTree();
}

// Writes one statistic into the 28 columns of ng, for summary and detail lines alike. ShowChart
// reads columns 1 to 3 back and ColourRunRow the count of each band, so the former must keep their
// format and the latter must stay plain integers.
void TfmObjectDiagnostic::FillRunRow(QTreeWidgetItem* item, const TqorObjectStat& s, const QString& interval)
{
    item->setText(0, interval);
    item->setText(1, s.FObjectSN);
    item->setText(2, DateTimeText(s.From()));
    item->setText(3, DateTimeText(s.To()));
    item->setText(4, FormatMinutes(s.FTotalMInute));
    item->setText(5, QString::number(s.FDUCnt));
    item->setText(6, Fmt31(s.FCntPerHour));
    item->setText(7, QString::number(s.FStartupMinute));
    item->setText(8, QString::number(s.FSensorError));
    item->setText(9, QString::number(s.FGPSRecords));
    item->setText(10, FormatMinutes(s.FActiveMinute));
    item->setText(11, FormatMinutes(s.FPassiveMinute));
    // Pairs the first column of a band with its figures, so that the loop can put count, time,
    // extreme and mean at c to c + 3. For FAlarmMax these are columns 20 to 23.
    const std::pair<int, const RHapInfo*> bands[] = {
        {kHam, &s.FCrashMin}, {kAlm, &s.FAlarmMin}, {kAlx, &s.FAlarmMax}, {kHax, &s.FCrashMax}};
    for (const auto& [c, h] : bands) {
        item->setText(c, QString::number(h->FCount));
        item->setText(c + 1, FormatMinutes(h->FMinutes));
        // Figures outside the range between -999 and 999 count as not set and leave the cell
        // empty. The mean also needs at least one event.
        item->setText(c + 2, h->FExtrem > -999 && h->FExtrem < 999 ? Fmt31(h->FExtrem) : QString());
        item->setText(c + 3, h->FCount > 0 && h->FAvg > -999 && h->FAvg < 999 ? Fmt31(h->FAvg) : QString());
    }
    for (int c = 4; c < kRunColumnCount; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

// Reads the counts from the texts, so it has to come after FillRunRow. Each band with a count
// above 0 colours its four cells and the ID. The alarm bands go first and the crash bands last, so
// a run with both ends up with a red ID; a run with neither gets a green one.
void TfmObjectDiagnostic::ColourRunRow(QTreeWidgetItem* item)
{
    static const QColor yellow(Qt::yellow), red(Qt::red), moneyGreen(0xC0, 0xDC, 0xC0);
    bool marked = false;
    const std::pair<int, QColor> order[] = {{kAlm, yellow}, {kAlx, yellow}, {kHam, red}, {kHax, red}};
    for (const auto& [c, colour] : order) {
        if (item->text(c).toInt() > 0) {
            for (int k = 0; k < 4; ++k)
                item->setBackground(c + k, colour);
            item->setBackground(1, colour);
            marked = true;
        }
    }
    if (!marked)
        item->setBackground(1, moneyGreen);
}

void TfmObjectDiagnostic::FillRunTree()
{
    // Works from the stored evaluation without a new query, which lets the warnings check box call
    // it directly. Before the first evaluation the tree just stays empty.
    ng->clear();
    if (!oObjectS)
        return;
    const bool warningsOnly = CheckBox2->isChecked();
    for (const auto& info : oObjectS->FObjects()) {
        auto* top = new QTreeWidgetItem(ng);
        top->setText(0, QStringLiteral("souhrn"));
        top->setText(1, info->object_sn);
        // An object without rows keeps a summary line with dashes and no details. It is left
        // uncoloured, so that it is not taken for an object that ran without alarms.
        if (!info->FStat->HasRows()) {
            top->setText(2, QStringLiteral("---"));
            top->setText(3, QStringLiteral("---"));
            continue;
        }
        FillRunRow(top, *info->FStat, QStringLiteral("souhrn"));
        ColourRunRow(top);
        for (const TqorObjectStat* run : info->Fstats) {
            const bool warning = run->FCrashMin.FCount + run->FAlarmMin.FCount + run->FAlarmMax.FCount +
                                     run->FCrashMax.FCount > 0;
            // The filter applies to the detail lines alone. With the box ticked, an object without
            // warnings still has its summary line, but no children.
            if (warningsOnly && !warning)
                continue;
            auto* child = new QTreeWidgetItem(top);
            FillRunRow(child, *run, QStringLiteral("detail"));
            ColourRunRow(child);
        }
        top->setExpanded(false);
    }
}

// Lists events where FillRunTree lists runs: each run gives one line per band that has a count. A
// run with low alarms and high crashes gives two lines, ALM and HAX; a run without events gives
// none.
void TfmObjectDiagnostic::FillReport()
{
    ngReport->clear();
    if (!oObjectS)
        return;
    for (const auto& info : oObjectS->FObjects()) {
        auto* top = new QTreeWidgetItem(ngReport);
        top->setText(0, QStringLiteral("souhrn"));
        top->setText(1, info->object_sn);
        top->setText(2, info->FStat->HasRows() ? DateTimeText(info->FStat->From()) : QStringLiteral("---"));
        top->setText(3, info->FStat->HasRows() ? DateTimeText(info->FStat->To()) : QStringLiteral("---"));
        for (const TqorObjectStat* run : info->Fstats) {
            const std::pair<const char*, const RHapInfo*> bands[] = {
                {"HAM", &run->FCrashMin}, {"ALM", &run->FAlarmMin}, {"ALX", &run->FAlarmMax}, {"HAX", &run->FCrashMax}};
            for (const auto& [name, h] : bands) {
                if (h->FCount == 0)
                    continue;
                auto* child = new QTreeWidgetItem(top);
                child->setText(0, QStringLiteral("detail"));
                child->setText(1, run->FObjectSN);
                child->setText(2, DateTimeText(run->From()));
                child->setText(3, DateTimeText(run->To()));
                child->setText(4, QString::fromLatin1(name));
                child->setText(5, QString::number(h->FCount));
                child->setText(6, FormatMinutes(h->FMinutes));
                child->setText(7, Fmt31(h->FExtrem));
                child->setText(8, Fmt31(h->FAvg));
            }
        }
        top->setExpanded(false);
    }
}

// Serves both trees, which is possible because they keep the serial number, the start and the end
// in the same columns 1 to 3.
void TfmObjectDiagnostic::ShowChart(QTreeWidgetItem* item)
{
    if (!item || !FCustomer)
        return;
    const QDateTime from = QDateTime::fromString(item->text(2), kDateTimeFormat);
    const QDateTime to = QDateTime::fromString(item->text(3), kDateTimeFormat);
    // "---" rows (no data) open nothing.
    if (!from.isValid() || !to.isValid())
        return;
    TqorObject* o = FCustomer->GetObjectBySn(item->text(1));
    if (o && WindowOpeners().ObjectData)
        WindowOpeners().ObjectData(this, o, o->Location(), from, to);
}

// ---------------------------------------------------------------------------
void TfmObjectDiagnostic::EvaluateGpsDelay()
{
    // Compares the first data and the first GPS record after the start of the chosen day, one
    // object at a time. An error is shown for the object it belongs to and the loop goes on with
    // the next row.
    pgBar->setRange(0, ngGPSDelay->rowCount());
    pgBar->setValue(0);
    const QDateTime d = dtGPDDelay->date().startOfDay();
    for (int row = 0; row < ngGPSDelay->rowCount(); ++row) {
        try {
            QSqlQuery q(ServerDb());
            q.setForwardOnly(true);
            // The two minima are subqueries of the object row, so missing data or GPS gives a null
            // and not a missing row. An object whose save_datalogger is not later than the start
            // of the day gives no row, and its three cells stay empty.
            TqorDataSet::ExecQuery(
                q,
                QStringLiteral("SELECT (SELECT MIN(time_object) FROM ObjectDataUser u WHERE u.object_sn = o.object_sn "
                               "AND u.time_object > :d1) AS dt_data, (SELECT MIN(dt) FROM qorobjectgps g WHERE "
                               "g.object_sn = o.object_sn AND g.dt > :d2) AS dt_gps FROM object o WHERE o.object_sn = "
                               ":object_sn AND o.save_datalogger > :d3"),
                TqorParams{{QStringLiteral("d1"), d},
                           {QStringLiteral("d2"), d},
                           {QStringLiteral("object_sn"), CellText(ngGPSDelay, row, 1)},
                           {QStringLiteral("d3"), d}});
            for (int c = 4; c <= 6; ++c)
                SetCell(ngGPSDelay, row, c, QString());
            if (q.next()) {
                // From here on 0 stands for "no record": its cell is left empty and no difference
                // is formed.
                const qint64 data = q.value(0).isNull() ? 0 : qor_object_data::ClockMsOf(q.value(0));
                const qint64 gps = q.value(1).isNull() ? 0 : qor_object_data::ClockMsOf(q.value(1));
                auto text = [](qint64 ms) {
                    if (ms == 0)
                        return QString();
                    return DateTimeText(QDateTime(QDate::fromJulianDay(ms / 86400000 + 2440588),
                                                  QTime::fromMSecsSinceStartOfDay(int(ms % 86400000))));
                };
                SetCell(ngGPSDelay, row, 4, text(data));
                SetCell(ngGPSDelay, row, 5, text(gps));
                // Whole minutes, positive when the data began after the GPS: data at 8:10:30 and
                // GPS at 8:05:00 give 330000 / 60000 = 5.
                if (data != 0 && gps != 0)
                    SetCell(ngGPSDelay, row, 6, QString::number((data - gps) / 60000));
            }
            pgBar->setValue(row + 1);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    }
}

// ---------------------------------------------------------------------------
// The trip orders of [dtStart, dtEnd) with each order's matching box
// messages (c) and each order's best scan state (b).
QString TfmObjectDiagnostic::BarCodeOrders() const
{
    // Returns only the opening WITH clause. The caller appends a SELECT over b or c and has to
    // bind dtStart and dtEnd.
    const QString day = TqorSqlDialect::DayExpression(TqorSqlDialect::EngineOf(ServerDb()), QStringLiteral("p.datum_trasy"));
    // The LEFT JOIN keeps an order without a message in c; its source is null, which gives B, or D
    // when the order has no object. An order with several messages has several rows in c. In b
    // they are grouped, and MIN takes the letter that comes first: scans rated C and A make the
    // order count as A.
    return QStringLiteral("WITH c AS (SELECT %1 AS datum, p.prikaz_jizdy, p.ozn_dok, p.datum_trasy, p.object_sn, "
                          "m.source AS fid, m.barcode, m.inserted, m.send, %2 AS flag FROM PELX_PRIKAZ_JIZDY_BACKUP p "
                          "LEFT JOIN qord_message m ON m.barcode = p.arli_ok WHERE p.datum_trasy >= :dtStart AND "
                          "p.datum_trasy < :dtEnd), b AS (SELECT datum, prikaz_jizdy, datum_trasy, object_sn, "
                          "MIN(flag) AS flag FROM c GROUP BY datum, prikaz_jizdy, datum_trasy, object_sn) ")
        .arg(day, QString::fromLatin1(kFlagCase));
}

// Counts the orders per day and state. The result is also the entry to BarCodeDetail, which takes
// the state of the chosen record, so the detail cannot be opened before this query has run.
void TfmObjectDiagnostic::BarCodeSummary()
{
    pgBar->setRange(0, int(CheckedObjects().size()));
    pgBar->setValue(0);
    // The query is closed before its connection, statement and parameters change, and opened again
    // last. The other queries of the dialog keep the same order.
    nxQuery1->Close();
    nxQuery1->SetConnectionName(ServerConnectionName());
    nxQuery1->SetSql(BarCodeOrders() +
                     QStringLiteral("SELECT b.datum AS datum, b.flag AS flag, %1 AS stav, COUNT(*) AS cnt FROM b "
                                    "GROUP BY b.datum, b.flag ORDER BY b.datum, b.flag")
                         .arg(QString::fromUtf8(kStavCase)));
    // "Datum do:" includes its day.
    nxQuery1->SetParams(TqorParams{{QStringLiteral("dtStart"), dtBarCodeStart->date().startOfDay()},
                                   {QStringLiteral("dtEnd"), dtBarCodeEnd->date().addDays(1).startOfDay()}});
    nxQuery1->Open();
    FitColumns(XDBGrid1);
    nxQuery1->SetFieldDescription(QStringLiteral("datum"), QStringLiteral("Datum"));
    nxQuery1->SetFieldDescription(QStringLiteral("stav"), QStringLiteral("Stav"));
    nxQuery1->SetFieldDescription(QStringLiteral("cnt"), QString::fromUtf8("Počet"));
    // Hidden and not left out of the SELECT, because BarCodeDetail reads the letter from this
    // record.
    XDBGrid1->setColumnHidden(nxQuery1->FieldIndex(QStringLiteral("flag")), true);
    XDBGrid1->setColumnWidth(nxQuery1->FieldIndex(QStringLiteral("datum")), 80);
    XDBGrid1->setColumnWidth(nxQuery1->FieldIndex(QStringLiteral("stav")), 116);
    XDBGrid1->setColumnWidth(nxQuery1->FieldIndex(QStringLiteral("cnt")), 46);
}

// Lists the orders that share the state of the chosen summary line. The line supplies the state
// only, not its day, so the detail covers the whole period of the date fields.
void TfmObjectDiagnostic::BarCodeDetail()
{
    if (!nxQuery1->Active())
        return;
    const QModelIndex cur = XDBGrid1->currentIndex();
    // The view shows the data set without a sorting layer between them, so the row in the view
    // serves as the record number. Without a current row the data set stays on the record it has.
    if (cur.isValid())
        nxQuery1->SetRecNo(cur.row());
    if (nxQuery1->RecordCount() == 0)
        return;
    const QString flag = nxQuery1->FieldByName(QStringLiteral("flag")).AsString();
    nxQuery2->Close();
    nxQuery2->SetConnectionName(nxQuery1->ConnectionName());
    const QString stav = QString::fromUtf8(kStavCase);
    // The list of values joins b back to c on the flag as well, so it shows just the messages that
    // gave an order its state. The grouped form counts orders per object and puts the highest
    // count first within each day.
    if (rbValues->isChecked())
        nxQuery2->SetSql(BarCodeOrders() +
                         QStringLiteral("SELECT b.datum AS datum, b.flag AS flag, %1 AS stav, c.prikaz_jizdy, c.ozn_dok, "
                                        "c.datum_trasy, c.object_sn, c.fid, c.barcode, c.inserted, c.send FROM b JOIN c "
                                        "ON c.prikaz_jizdy = b.prikaz_jizdy AND c.datum_trasy = b.datum_trasy AND c.flag = "
                                        "b.flag WHERE b.flag = :flag ORDER BY b.datum, b.flag, c.prikaz_jizdy")
                             .arg(stav));
    else if (rbByObject->isChecked())
        nxQuery2->SetSql(BarCodeOrders() +
                         QStringLiteral("SELECT b.datum AS datum, %1 AS stav, b.flag AS flag, b.object_sn, COUNT(*) AS cnt "
                                        "FROM b WHERE b.flag = :flag GROUP BY b.datum, b.flag, b.object_sn "
                                        "ORDER BY b.datum, COUNT(*) DESC, b.flag")
                             .arg(stav));
    // The statements compare with "less than dtEnd", so an end date of 5.5. is bound as 6.5. 0:00
    // and the whole of 5.5. is included.
    nxQuery2->SetParams(TqorParams{{QStringLiteral("dtStart"), dtBarCodeStart->date().startOfDay()},
                                   {QStringLiteral("dtEnd"), dtBarCodeEnd->date().addDays(1).startOfDay()},
                                   {QStringLiteral("flag"), flag}});
    nxQuery2->Open();
    FitColumns(XDBGrid2);
}

// Lists the customer's objects with their location, the orders of one day and two marks that tell
// whether the start and the end code of an order were sent on that day. The location given by
// TripOrderSkipLocationId is left out.
void TfmObjectDiagnostic::TripOrders()
{
    const QDate day = dtPKJ->date();
    const int cid = FCustomer ? FCustomer->ci.customer_id : 0;
    qPKJ->Close();
    qPKJ->SetConnectionName(ServerConnectionName());
    // c2 is joined from the left, so an object without an order appears with empty order columns
    // and NE twice. The start needs a bar code of exactly PKJ: and the order number. For the end
    // the tail is compared: in ZOL:5:1234, 10 characters long, the number 1234 begins at 10 - 4 +
    // 1 = 7.
    qPKJ->SetSql(QStringLiteral(
        "WITH c1 AS (SELECT DISTINCT prikaz_jizdy, arli_ok, arli_chyba, ridic, spz, object_sn FROM "
        "PELX_PRIKAZ_JIZDY_BACKUP WHERE datum_trasy >= :dtstart AND datum_trasy < :dtstop), "
        "c2 AS (SELECT c1.prikaz_jizdy, c1.arli_ok, c1.arli_chyba, c1.ridic, c1.spz, c1.object_sn, m.source, m.barcode, "
        "m.message_id FROM c1 LEFT JOIN qord_message m ON m.barcode = c1.arli_ok AND m.message_type > 0), "
        "pstart AS (SELECT DISTINCT barcode FROM qord_message WHERE send >= :s1 AND send < :s2 AND barcode LIKE 'PKJ:%'), "
        "pstop AS (SELECT DISTINCT barcode FROM qord_message WHERE send >= :s3 AND send < :s4 AND barcode LIKE 'ZOL:5:%') "
        "SELECT l.name, o.object_sn, o.name AS object_name, o.number, c2.prikaz_jizdy, c2.arli_ok, c2.arli_chyba, "
        "c2.ridic, c2.spz, c2.source, c2.barcode, c2.message_id, "
        "CASE WHEN EXISTS (SELECT 1 FROM pstart WHERE pstart.barcode = 'PKJ:' || CAST(c2.prikaz_jizdy AS VARCHAR(10))) "
        "THEN 'ANO' ELSE 'NE' END AS pkj_start, "
        "CASE WHEN EXISTS (SELECT 1 FROM pstop WHERE substr(pstop.barcode, length(pstop.barcode) - "
        "length(CAST(c2.prikaz_jizdy AS VARCHAR(10))) + 1) = CAST(c2.prikaz_jizdy AS VARCHAR(10))) "
        "THEN 'ANO' ELSE 'NE' END AS pkj_stop "
        "FROM object o JOIN locationobject lo ON lo.customer_id = o.customer_id AND lo.object_id = o.object_id "
        "JOIN location l ON l.customer_id = lo.customer_id AND l.location_id = lo.location_id "
        "LEFT JOIN c2 ON c2.object_sn = o.object_sn "
        "WHERE lo.customer_id = :cid AND lo.location_id <> :skip ORDER BY o.object_sn, c2.prikaz_jizdy"));
    // The same two midnights go into three pairs of parameters, for the orders and for the two
    // kinds of messages; a change of the period has to reach all three. The end is excluded, so a
    // message sent at exactly 0:00 belongs to one day only.
    const QDateTime a = day.startOfDay(), b = day.addDays(1).startOfDay();
    qPKJ->SetParams(TqorParams{{QStringLiteral("dtstart"), a},
                               {QStringLiteral("dtstop"), b},
                               {QStringLiteral("s1"), a},
                               {QStringLiteral("s2"), b},
                               {QStringLiteral("s3"), a},
                               {QStringLiteral("s4"), b},
                               {QStringLiteral("cid"), cid},
                               {QStringLiteral("skip"), ViewRules(cid).TripOrderSkipLocationId}});
    try {
        qPKJ->Open();
        FitColumns(grPKJ);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral(" Data nelze vybrat:") + QString::fromUtf8(e.what()).left(100));
    }
}

// Links a reply to an object through the module of its elements. DISTINCT in the inner SELECT
// matters for the count: an object with four elements on one module would otherwise have every
// reply counted four times in pocet.
void TfmObjectDiagnostic::ReaderSearch()
{
    const int cid = FCustomer ? FCustomer->ci.customer_id : 0;
    nxqBarCodeSN->Close();
    nxqBarCodeSN->SetConnectionName(ServerConnectionName());
    // A reader number typed in is found after a ";" anywhere in the replies
    // (so 123 finds 1234 too); "%" and "_" typed in are plain characters.
    nxqBarCodeSN->SetSql(QStringLiteral(
        "SELECT l.name, o.object_sn, t.device_sn, MAX(t.dt_reply) AS datum_posledni, COUNT(*) AS pocet FROM QorTask t "
        "JOIN (SELECT DISTINCT oe.customer_id, oe.object_id, e.modul_sn FROM objectelement oe JOIN element e ON "
        "e.customer_id = oe.customer_id AND e.element_id = oe.element_id WHERE oe.customer_id = :cid) x ON x.modul_sn = "
        "t.device_sn JOIN object o ON o.customer_id = x.customer_id AND o.object_id = x.object_id "
        "JOIN locationobject lo ON lo.customer_id = o.customer_id AND lo.object_id = o.object_id "
        "JOIN location l ON l.customer_id = lo.customer_id AND l.location_id = lo.location_id "
        "WHERE t.device_type = :devtype AND t.message LIKE :reader ESCAPE '!' "
        "GROUP BY l.name, o.object_sn, t.device_sn ORDER BY l.name, o.object_sn"));
    // The semicolon and the typed text are escaped together, while the outer two percent signs
    // stay wildcards: 12_3 becomes %;12!_3%. An empty field gives %;% and so finds every reply
    // that contains a semicolon.
    nxqBarCodeSN->SetParams(TqorParams{{QStringLiteral("cid"), cid},
                                       {QStringLiteral("devtype"), kBoxVersionRules.ReaderDeviceType},
                                       {QStringLiteral("reader"), u'%' + LikeLiteral(u';' + edBarCodeSN->text()) + u'%'}});
    nxqBarCodeSN->Open();
    FitColumns(XDBGrid3);
}

// ---------------------------------------------------------------------------
bool TfmObjectDiagnostic::ExportTo(const QString& fileName, QString& error)
{
    // The page in front selects the source, which is read in one of three shapes: a view over a
    // data set, a tree or a grid. Nothing is queried again, so the file holds what was loaded
    // last. On the bar-code page the detail is exported, not the summary.
    std::vector<QStringList> lines;
    QWidget* p = pgMain->currentWidget();
    if (p == tsPKJ || p == tsBarCode) {
        TqorDataSet* ds = p == tsPKJ ? qPKJ : nxQuery2;
        QTableView* view = p == tsPKJ ? grPKJ : XDBGrid2;
        QStringList header;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            header << view->model()->headerData(c, Qt::Horizontal).toString();
        lines.push_back(header);
        // Before the first query the data set is not active, and the file gets its header line
        // alone.
        if (ds->Active())
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                QStringList l;
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    l << view->model()->index(r, c).data().toString();
                lines.push_back(l);
            }
    } else if (p == tsStatistic) {
        QStringList header;
        for (int c = 0; c < ng->columnCount(); ++c)
            header << ng->headerItem()->text(c);
        lines.push_back(header);
        for (int t = 0; t < ng->topLevelItemCount(); ++t) {
            QTreeWidgetItem* top = ng->topLevelItem(t);
            // k = -1 stands for the summary line itself, so a summary with three details gives
            // four lines, the summary first. Collapsed branches are written too; details removed
            // by the warnings filter are not in the tree and so not in the file.
            for (int k = -1; k < top->childCount(); ++k) {
                QTreeWidgetItem* it = k < 0 ? top : top->child(k);
                QStringList l;
                for (int c = 0; c < ng->columnCount(); ++c)
                    l << it->text(c);
                lines.push_back(l);
            }
        }
    } else {
        QTableWidget* g = p == tsGPSDelay ? ngGPSDelay : ngObjects;
        QStringList header;
        for (int c = 0; c < g->columnCount(); ++c)
            header << g->horizontalHeaderItem(c)->text();
        lines.push_back(header);
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList l;
            // A cell that was never filled, such as a sensor before the first check, becomes an
            // empty field, so the columns stay aligned with the header.
            for (int c = 0; c < g->columnCount(); ++c)
                l << CellText(g, r, c);
            lines.push_back(l);
        }
    }
    return WriteCsvFile(fileName, lines, error);
}

// An empty name means that the file dialog was cancelled. A failed write comes back through the
// return value and the error text, which is shown here.
void TfmObjectDiagnostic::Export()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(), QStringLiteral("CSV (*.csv)"));
    if (name.isEmpty())
        return;
    QString error;
    if (!ExportTo(name, error))
        QMessageBox::warning(this, windowTitle(), error);
}
