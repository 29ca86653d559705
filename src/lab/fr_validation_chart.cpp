/*
 * Shows and edits one validation chart of an object: the chart record (plan, course, windows,
 * statistics) and the sensor rows logged for it. The record lives in tbChart and is edited in
 * place. The rows are held twice, as numbers in FRows for the drawing, statistics and exports, and
 * as dataset rows in tbChartData for the grid and row actions. InitializeFor opens both for a key
 * of object, set and chart and builds the plot, and DeInitialize settles a pending edit and drops
 * the plot. Corrections write to the database by SQL, so what is on screen follows only after the
 * rows are read again.
 */
#include "lab/fr_validation_chart.h"

#include "core/app/u_main.h"
#include "core/base/u_logging.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_sqlite_direct.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"
#include "core/util/constants.h"
#include "core/util/u_string_utils.h"
#include "lab/u_lab_rules.h"
#include "lab/u_val_data_model.h"
#include "views/chart/u_element_colors.h"

#include <QApplication>
#include <QSqlDriver>
#include <QtEndian>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/db/u_pg_direct.h"

#include <bit>

// Replaces the customer look-up of ValidationSourceElements when set. Left empty, the elements
// come from the program's own customer list.
std::function<std::optional<QVector<TqorChartElement>>()> ValidationSourceFinder;

// Finds the chart elements from which InitializeFor builds the plot. An empty result means the
// source object is not reachable, for instance because the application or its customers are not
// loaded yet, and the frame then works without a plot.
std::optional<QVector<TqorChartElement>> ValidationSourceElements()
{
    if (ValidationSourceFinder)
        return ValidationSourceFinder();
    if (!TavrinApp || !TavrinApp->Customers)
        return std::nullopt;
    TqorCustomer* lab = TavrinApp->Customers->GetCustomerById(TqorLabRules::ValidationSourceCustomer);
    if (!lab)
        return std::nullopt;
    // The object is looked up by its id first. Only when that fails are the customer's objects
    // searched for one whose trimmed "number" field reads as the same number, and the first match
    // wins.
    TqorObject* o = lab->GetObjectById(TqorLabRules::ValidationSourceObject);
    if (!o)
        for (TqorObject* x : lab->Objects.Items())
            if (x->FieldStr(QStringLiteral("number")).trimmed() == QString::number(TqorLabRules::ValidationSourceObject)) {
                o = x;
                break;
            }
    if (!o)
        return std::nullopt;
    return ChartElementsOf(*o);
}

// Builds the hooks that ask through real message boxes and file dialogs. The lambdas hold the
// parent through a QPointer, so a hook called after the parent is gone gets a null parent instead
// of a dangling one. A cancelled file dialog returns an empty name, which the export buttons take
// as nothing to do.
TValUserHooks TValUserHooks::Dialogs(QWidget* parent)
{
    QPointer<QWidget> p(parent);
    TValUserHooks h;
    h.ShowMessage = [p](const QString& t) { QMessageBox::information(p, QStringLiteral("Tavrin"), t); };
    h.AskYesNo = [p](const QString& t) {
        return QMessageBox::question(p, QStringLiteral("Tavrin"), t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    h.SaveFileName = [p](const QString& caption, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, name, filter);
    };
    h.OpenFileName = [p](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, QString(), filter);
    };
    return h;
}

// ---------------------------------------------------------------------------

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Each item carries its sensor number as data, so callers read currentData and do not depend on
// the position in the list. With "vše" in front, sensor 0 sits at index 1, and the data value -1
// stands for all sensors.
QComboBox* SensorBox(QWidget* parent, const char* name, bool withAll)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    if (withAll)
        c->addItem(S("vše"), -1);
    for (int i = 0; i < kValSensors; ++i)
        c->addItem(QString::number(i), i);
    return c;
}

// A date in 1900 or earlier counts as no time at all: 30.12.1899 gives false and 1.1.1901 gives
// true. ChartTime and LoadCard rely on this to treat such stored values as empty.
bool IsSetTime(const QDateTime& t) { return t.isValid() && t.date().year() > 1900; }

// A time as SQLite keeps it ("yyyy-MM-dd HH:mm:ss[.zzz]", either driver's
// binding); anything else the way the datasets read it.
QDateTime StoredTime(const char* t, int n)
{
    // The wall-clock parser is tried first because this runs once for each row of a long chart.
    // Only text it refuses goes through the dataset's more general conversion.
    qint64 ms = 0;
    if (qor_object_data::ParseWallClock(t, n, ms))
        return qor_object_data::WallClockTime(ms);
    return TqorDataSet::ConvertValue(QVariant(QString::fromUtf8(t, n)), ftDateTime).toDateTime();
}

// PostgreSQL in binary through libpq: the time as stored and the values as
// doubles, with no text between. False (nothing read) when the connection
// or the columns are not of that kind.
bool ReadChartRowsPg(const QSqlDatabase& db, const QString& sql, const TqorParams& key, RValRows& rows)
{
    // PostgreSQL's type numbers for timestamp without time zone and for float8. The binary layout
    // read below holds for these two only, so columns of other types must go to the caller's
    // fallback.
    constexpr Oid kTimestamp = 1114, kFloat8 = 701;
    PGconn* c = PgHandle(db);
    // A connection still busy with a command cannot take another one, so the caller falls back to
    // the datasets' select.
    if (!c || PQtransactionStatus(c) == PQTRANS_ACTIVE)
        return false;
    const PgResult r = PgExecParams(db, c, sql, key, true);
    const PGresult* res = r.get();
    // Shape and types are checked before the first row is added. A false result therefore leaves
    // rows as the caller passed them, and the fallback can fill them from the start.
    if (PQnfields(res) != 1 + kValSensors || PQftype(res, 0) != kTimestamp)
        return false;
    for (int i = 0; i < kValSensors; ++i)
        if (PQftype(res, 1 + i) != kFloat8)
            return false;
    const int n = PQntuples(res);
    rows.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        RValRow& v = rows.emplace_back();
        v.RecNo = row + 1;
        if (!PQgetisnull(res, row, 0))
            v.Time = qor_object_data::WallClockTime(PgTimestampMs(PQgetvalue(res, row, 0)));
        // Binary float8 arrives with its most significant byte first, so the eight bytes are
        // turned to the machine's order before they are read as a double: 3F F8 followed by six
        // zero bytes gives 1.5. A NULL is not written, and P keeps the value a new row starts
        // with.
        for (int i = 0; i < kValSensors; ++i)
            if (!PQgetisnull(res, row, 1 + i))
                v.P[size_t(i)] = std::bit_cast<double>(qFromBigEndian<quint64>(PQgetvalue(res, row, 1 + i)));
    }
    return true;
}

// The chart's rows by time as numbers, without a dataset's row of values
// per row: a validation chart holds 100,000 rows and more. SQLite straight
// through its C API; other engines by the datasets' own select.
void ReadChartRows(const QSqlDatabase& db, const QString& sql, const TqorParams& key, RValRows& rows)
{
    rows.clear();
    // A handle means the database is SQLite. A closed connection is not asked for one and goes on
    // to the paths below.
    if (sqlite3* h = db.isOpen() ? SqliteHandle(db) : nullptr) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        // The guard finalizes the statement on each way out, including the exceptions thrown while
        // binding or stepping.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        // SQLite knows a named parameter with its colon, so "set_id" is looked up as ":set_id".
        for (const TqorParam& p : key.Items())
            SqliteBind(st, sqlite3_bind_parameter_index(st, (u':' + p.Name).toUtf8().constData()), p.Value);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            RValRow& r = rows.emplace_back();
            r.RecNo = qint64(rows.size());
            // The column type is asked before the value, because reading a column as text or
            // number may convert it and the type is then no longer reliable. NULL leaves the field
            // of the new row untouched.
            if (sqlite3_column_type(st, 0) != SQLITE_NULL)
                r.Time = StoredTime(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
            for (int i = 0; i < kValSensors; ++i)
                if (sqlite3_column_type(st, 1 + i) != SQLITE_NULL)
                    r.P[size_t(i)] = sqlite3_column_double(st, 1 + i);
        }
        // The loop ends on anything other than a row. Only SQLITE_DONE means the result was read
        // to its end; another code means it stopped part way, and the rows so far must not pass
        // for the whole chart.
        if (rc != SQLITE_DONE)
            throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        return;
    }
    if (ReadChartRowsPg(db, sql, key, rows))
        return;
    TqorTableData data;
    TqorDataSet::Select(db, sql, key, data);
    rows.reserve(size_t(data.Rows.size()));
    // Columns are taken by position, as in the two faster paths: 0 is the time and 1 + i is sensor
    // i. The select in LoadRows must keep that order.
    for (const TqorRow& v : std::as_const(data.Rows)) {
        RValRow& r = rows.emplace_back();
        r.RecNo = qint64(rows.size());
        r.Time = v.at(0).toDateTime();
        for (int i = 0; i < kValSensors; ++i)
            if (!v.at(1 + i).isNull())
                r.P[size_t(i)] = v.at(1 + i).toDouble();
    }
}

}  // namespace

// Sets up both datasets and the widgets, but opens nothing; the key and the data come with
// InitializeFor. Without a data module the connection name is empty and PickPredefinedText does
// nothing.
TfrValidationChart::TfrValidationChart(QWidget* parent, TdmCV* dm)
    : QWidget(parent), FDm(dm), FConnectionName(dm ? dm->ConnectionName() : QString())
{
    setObjectName(QStringLiteral("TfrValidationChart"));
    Hooks = TValUserHooks::Dialogs(this);
    tbChart = new TqorDataSet(this);
    tbChart->setObjectName(QStringLiteral("tbChart"));
    tbChart->SetConnectionName(FConnectionName);
    tbChart->SetSql(QStringLiteral("SELECT * FROM cv_validation_chart WHERE object_number = :object_number AND "
                                   "set_id = :set_id AND chart_id = :chart_id"));
    tbChart->SetUpdateTable(QStringLiteral("cv_validation_chart"), QStringLiteral("object_number;set_id;chart_id"));
    tbChartData = new TqorDataSet(this);
    tbChartData->setObjectName(QStringLiteral("tbChartData"));
    tbChartData->SetConnectionName(FConnectionName);
    // data_id settles the order of rows with the same time. LoadRows sorts the same way, so the
    // grid and the numbers list the rows in the same order.
    tbChartData->SetSql(QStringLiteral("SELECT * FROM cv_validation_chart_data WHERE object_number = :object_number AND "
                                       "set_id = :set_id AND chart_id = :chart_id ORDER BY time_datalogger, data_id"));
    tbChartData->SetUpdateTable(QStringLiteral("cv_validation_chart_data"), QStringLiteral("data_id"));
    // The rows as values only for the grid and the row actions: the chart and
    // the statistics read them as numbers (LoadRows).
    tbChartData->SetFetchOnDemand(true);
    BuildUi();
}

TfrValidationChart::~TfrValidationChart() = default;

void TfrValidationChart::Message(const QString& text)
{
    if (Hooks.ShowMessage)
        Hooks.ShowMessage(text);
}

// Without a hook the answer is no, so DeleteChart then deletes nothing and DeInitialize drops the
// pending edit.
bool TfrValidationChart::Ask(const QString& text) { return Hooks.AskYesNo && Hooks.AskYesNo(text); }

// Builds the card from a table of captions and field names. FCardEdits remembers which edit shows
// which field: LoadCard fills the edits through it, and typing goes back to the record through
// SetChartField.
QWidget* TfrValidationChart::BuildCard()
{
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("gbChartCard"));
    auto* g = new QGridLayout(box);
    g->setContentsMargins(4, 4, 4, 4);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    struct RCard {
        const char* Caption;
        const char* Field;
    };
    const RCard card[] = {{"Název", "chart_name"},      {"Od", "value_min_time"},         {"Do", "value_max_time"},
                          {"Min", "value_min"},         {"Max", "value_max"},             {"AVG", "value_avg"},
                          {"U od", "value_stable_from"}, {"U do", "value_stable_to"},      {"U min", "value_min_stable"},
                          {"U max", "value_max_stable"}, {"U AVG", "value_avg_stable"},    {"Zaplnění", "value_filled"},
                          {"Odmraž. max", "value_max_defrost"}, {"Nejistota", "value_nejistota"}, {"G. nadpis", "chart_title"}};
    int k = 0;
    for (const RCard& c : card) {
        auto* l = new QLabel(S(c.Caption), box);
        auto* e = new QLineEdit(box);
        e->setObjectName(QStringLiteral("ed_") + QLatin1String(c.Field));
        const QString field = QLatin1String(c.Field);
        // Picks out the four window limits by name: value_min_time, value_max_time,
        // value_stable_from and value_stable_to. Names such as value_min_stable have the words the
        // other way round and stay editable.
        const bool time = field.endsWith(QLatin1String("_time")) || field.startsWith(QLatin1String("value_stable"));
        e->setReadOnly(time);  // the windows are set from the chart
        // textEdited comes from typing only, not from setText, so filling the card in LoadCard
        // does not put the record into edit.
        connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) { SetChartField(field, t); });
        FCardEdits.append({e, field});
        // Fills the grid down in columns of five, each taking two grid columns for label and edit.
        // Item 7, value_stable_to, lands in row 7 % 5 = 2 and column 7 / 5 * 2 = 2. The chart
        // title takes a row of its own below and spans the width.
        const int row = k % 5, col = (k / 5) * 2;
        if (QString(field) == QLatin1String("chart_title")) {
            g->addWidget(l, 5, 0);
            g->addWidget(e, 5, 1, 1, 5);
        } else {
            g->addWidget(l, row, col);
            g->addWidget(e, row, col + 1);
        }
        ++k;
    }
    auto* nav = new QHBoxLayout;
    const auto navButton = [&](const char* name, const char* caption, auto fn) {
        QPushButton* b = Button(box, name, caption);
        b->setMaximumWidth(80);
        connect(b, &QPushButton::clicked, this, fn);
        nav->addWidget(b);
    };
    navButton("btnNavEdit", "Editovat", [this] { EditChart(); });
    // A failed post leaves its message, and the card is then read again from the record, so the
    // edits show what the dataset holds now.
    navButton("btnNavPost", "Uložit", [this] {
        try {
            if (tbChart->State() != dsBrowse)
                tbChart->Post();
        } catch (const EqorError& e) {
            Message(e.Message());
        }
        LoadCard();
    });
    // Cancelling may take back a moved window or stable limit as well, so the chart's range and
    // marker lines are redrawn, not only the card.
    navButton("btnNavCancel", "Zrušit", [this] {
        if (tbChart->State() != dsBrowse)
            tbChart->Cancel();
        LoadCard();
        UpdateChartWindow();
    });
    // An edit in progress is not refreshed away; the button then only fills the card again from
    // the pending values.
    navButton("btnNavRefresh", "Obnovit", [this] {
        if (tbChart->State() == dsBrowse)
            tbChart->Refresh();
        LoadCard();
    });
    nav->addStretch();
    g->addLayout(nav, 6, 0, 1, 6);
    return box;
}

void TfrValidationChart::BuildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    // Above the tabs: the two memos, the card and the chart's buttons.
    auto* top = new QHBoxLayout;
    auto* memos = new QVBoxLayout;
    memos->addWidget(new QLabel(S("Plán měření"), this));
    memPlanMereni = new QPlainTextEdit(this);
    memPlanMereni->setObjectName(QStringLiteral("memPlanMereni"));
    memos->addWidget(memPlanMereni);
    memos->addWidget(new QLabel(S("Průběh měření"), this));
    memPrubehMereni = new QPlainTextEdit(this);
    memPrubehMereni->setObjectName(QStringLiteral("memPrubehMereni"));
    memos->addWidget(memPrubehMereni);
    // Double clicks arrive at a text edit's viewport, not at the edit itself, so the event filter
    // is installed there. It opens the predefined texts in place of Qt's own word selection.
    for (auto [memo, field] : {std::pair{memPlanMereni, "plan_mereni"}, std::pair{memPrubehMereni, "prubeh_mereni"}}) {
        memo->setMaximumHeight(70);
        memo->viewport()->installEventFilter(this);
        const QString f = QLatin1String(field);
        // Unlike textEdited on the card, textChanged also fires when the program sets the text.
        // FLoadingCard keeps LoadCard from putting the record into edit just by showing it.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, f] {
            if (!FLoadingCard)
                SetChartField(f, memo->toPlainText());
        });
    }
    top->addLayout(memos, 2);
    top->addWidget(BuildCard(), 3);
    auto* buttons = new QVBoxLayout;
    QPushButton* b = Button(this, "btnPrepocet", "Přepočet hodnot");
    connect(b, &QPushButton::clicked, this, &TfrValidationChart::Recalculate);
    buttons->addWidget(b);
    b = Button(this, "btnDeleteChart", "Vymazání grafu");
    connect(b, &QPushButton::clicked, this, [this] { DeleteChart(); });
    buttons->addWidget(b);
    buttons->addWidget(new QLabel(S("Čidlo:"), this));
    cbSensor = SensorBox(this, "cbSensor", true);
    buttons->addWidget(cbSensor);
    auto* shift = new QHBoxLayout;
    seTimeShift = new QSpinBox(this);
    seTimeShift->setObjectName(QStringLiteral("seTimeShift"));
    seTimeShift->setRange(-100000, 100000);
    seTimeShift->setValue(1);
    shift->addWidget(seTimeShift);
    b = Button(this, "btnTimeShift", "Posun času grafu");
    b->setToolTip(S("Posun času grafu o definovaný počer minut +/-"));
    connect(b, &QPushButton::clicked, this, [this] { ShiftTime(); });
    shift->addWidget(b);
    buttons->addLayout(shift);
    buttons->addStretch();
    top->addLayout(buttons, 1);
    root->addLayout(top);

    pcChart = new QTabWidget(this);
    pcChart->setObjectName(QStringLiteral("pcChart"));
    root->addWidget(pcChart, 1);
    // The grid's rows are fetched on demand, so switching to the "Data" tab is the moment they are
    // read.
    connect(pcChart, &QTabWidget::currentChanged, this, [this] { ShowDataRows(); });

    // ---- "Graf" ----
    tsGraf = new QWidget;
    tsGraf->setObjectName(QStringLiteral("tsGraf"));
    pcChart->addTab(tsGraf, QStringLiteral("Graf"));
    auto* gl = new QHBoxLayout(tsGraf);
    gl->setContentsMargins(0, 0, 0, 0);
    auto* chartPanel = new QWidget(tsGraf);
    chartPanel->setObjectName(QStringLiteral("pnlChart"));
    auto* cpl = new QVBoxLayout(chartPanel);
    cpl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(chartPanel, 1);
    auto* side = new QVBoxLayout;
    vgValues = new QTableWidget(0, 2, tsGraf);
    vgValues->setObjectName(QStringLiteral("vgValues"));
    vgValues->setHorizontalHeaderLabels({S("Veličina"), S("Hodnota")});
    vgValues->verticalHeader()->hide();
    vgValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vgValues->setMaximumWidth(260);
    vgValues->setMaximumHeight(120);
    vgValues->horizontalHeader()->setStretchLastSection(true);
    side->addWidget(vgValues);
    lbCursorTime = new QLabel(tsGraf);
    lbCursorTime->setObjectName(QStringLiteral("lbCursorTime"));
    side->addWidget(lbCursorTime);
    auto* extremes = new QFormLayout;
    lbSensorMin = new QLabel(tsGraf);
    lbSensorMin->setObjectName(QStringLiteral("lbSensorMin"));
    lbSensorMax = new QLabel(tsGraf);
    lbSensorMax->setObjectName(QStringLiteral("lbSensorMax"));
    extremes->addRow(QStringLiteral("Sensor min"), lbSensorMin);
    extremes->addRow(QStringLiteral("Sensor max"), lbSensorMax);
    edScaleMin = new QLineEdit(tsGraf);
    edScaleMin->setObjectName(QStringLiteral("edScaleMin"));
    edScaleMax = new QLineEdit(tsGraf);
    edScaleMax->setObjectName(QStringLiteral("edScaleMax"));
    extremes->addRow(QStringLiteral("Osa Y min:"), edScaleMin);
    extremes->addRow(QStringLiteral("max"), edScaleMax);
    for (auto [edit, field] : {std::pair{edScaleMin, "chart_scale_min"}, std::pair{edScaleMax, "chart_scale_max"}}) {
        const QString f = QLatin1String(field);
        connect(edit, &QLineEdit::textEdited, this, [this, f](const QString& t) { SetChartField(f, t); });
        connect(edit, &QLineEdit::editingFinished, this, &TfrValidationChart::ApplyAxisScale);
    }
    side->addLayout(extremes);
    auto* avg = new QGroupBox(S("Průměrování"), tsGraf);
    auto* al = new QFormLayout(avg);
    seAvgPoints = new QSpinBox(avg);
    seAvgPoints->setObjectName(QStringLiteral("seAvgPoints"));
    seAvgPoints->setRange(1, 10);
    seAvgPoints->setValue(3);
    al->addRow(S("Počet bodů k průměrování (1-10)"), seAvgPoints);
    auto* ab = new QHBoxLayout;
    b = Button(avg, "btnAvg", "AVG");
    connect(b, &QPushButton::clicked, this, [this] { MakeAverage(); });
    ab->addWidget(b);
    cbAvgShow = new QCheckBox(S("Zobraz"), avg);
    cbAvgShow->setObjectName(QStringLiteral("cbAvgShow"));
    // The averaged series exists only between MakeAverage and the next RefreshChart, so without it
    // the box just keeps its state.
    connect(cbAvgShow, &QCheckBox::toggled, this, [this](bool on) {
        if (FSeriesAvg) {
            FSeriesAvg->setVisible(on);
            FqorChart->replot(QCustomPlot::rpQueuedReplot);
        }
    });
    ab->addWidget(cbAvgShow);
    b = Button(avg, "btnAvgApply", "Provést");
    connect(b, &QPushButton::clicked, this, [this] { ApplyAverage(); });
    ab->addWidget(b);
    al->addRow(ab);
    side->addWidget(avg);
    b = Button(tsGraf, "btnRefreshChart", "Aktualizace grafu");
    connect(b, &QPushButton::clicked, this, &TfrValidationChart::OpenData);
    side->addWidget(b);
    side->addStretch();
    gl->addLayout(side);

    // ---- "Data" ----
    tsData = new QWidget;
    tsData->setObjectName(QStringLiteral("tsData"));
    pcChart->addTab(tsData, QStringLiteral("Data"));
    auto* dl = new QHBoxLayout(tsData);
    grData = new QTableView(tsData);
    grData->setObjectName(QStringLiteral("grData"));
    // The model asks for the hidden sensors through this function each time, so it follows the
    // current record, pending edits included. After a change ApplySensorVisibility tells it that
    // the headers differ.
    FDataModel = new TValDataModel(tbChartData, QStringLiteral("time_datalogger"), [this] {
        return tbChart->Active() && tbChart->RecNo() >= 0
                   ? tbChart->FieldByName(QStringLiteral("invisibleelement")).AsString()
                   : QString();
    }, this);
    grData->setModel(FDataModel);
    grData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grData->setSelectionMode(QAbstractItemView::SingleSelection);
    grData->verticalHeader()->setDefaultSectionSize(20);
    grData->setColumnWidth(0, 140);
    for (int i = 1; i <= kValSensors; ++i)
        grData->setColumnWidth(i, 56);
    FHeader = grData->horizontalHeader();
    FHeader->viewport()->installEventFilter(this);
    // Keeps the dataset on the row selected in the grid. CopyRecord, SetStartFromRow and
    // SetEndFromRow act on the dataset's current row, not on the selection.
    connect(grData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (cur.isValid())
                    tbChartData->SetRecNo(cur.row());
            });
    dl->addWidget(grData, 1);
    auto* corr = new QVBoxLayout;
    auto* f = new QFormLayout;
    edPosun = new QLineEdit(QStringLiteral("0"), tsData);
    edPosun->setObjectName(QStringLiteral("edPosun"));
    f->addRow(QStringLiteral("Posun"), edPosun);
    corr->addLayout(f);
    b = Button(tsData, "btnPrepocitat", "Přepočítat");
    // An invalid time means no lower limit, so the whole chart is corrected. The button below
    // passes dtPosunOd and corrects from that time on. Both use the sensor chosen in cbSensor
    // above the tabs.
    connect(b, &QPushButton::clicked, this, [this] { ApplyOffset(QDateTime()); });
    corr->addWidget(b);
    dtPosunOd = new QDateTimeEdit(QDateTime::currentDateTime(), tsData);
    dtPosunOd->setObjectName(QStringLiteral("dtPosunOd"));
    dtPosunOd->setDisplayFormat(QStringLiteral("d.M.yyyy H:mm:ss"));
    corr->addWidget(dtPosunOd);
    b = Button(tsData, "btnPrepocitatOd", "Přepočítat/posun od času");
    connect(b, &QPushButton::clicked, this, [this] { ApplyOffset(dtPosunOd->dateTime()); });
    corr->addWidget(b);
    corr->addWidget(new QLabel(S("Kopie hodnoty z čidla:"), tsData));
    cbCopyFrom = SensorBox(tsData, "cbCopyFrom", false);
    corr->addWidget(cbCopyFrom);
    corr->addWidget(new QLabel(S("do čidla:"), tsData));
    cbCopyTo = SensorBox(tsData, "cbCopyTo", false);
    corr->addWidget(cbCopyTo);
    b = Button(tsData, "btnCopy", "Kopírovat");
    connect(b, &QPushButton::clicked, this, [this] { CopySensor(); });
    corr->addWidget(b);
    dtMeasureDate = new QDateTimeEdit(QDateTime::currentDateTime(), tsData);
    dtMeasureDate->setObjectName(QStringLiteral("dtMeasureDate"));
    dtMeasureDate->setDisplayFormat(QStringLiteral("d.M.yyyy H:mm:ss"));
    corr->addWidget(dtMeasureDate);
    b = Button(tsData, "btnMeasureDate", "Nastavit datum měření");
    connect(b, &QPushButton::clicked, this, [this] { SetMeasurementDate(); });
    corr->addWidget(b);
    b = Button(tsData, "btnRecordCopy", "Kopie záznamu");
    connect(b, &QPushButton::clicked, this, &TfrValidationChart::CopyRecord);
    corr->addWidget(b);
    b = Button(tsData, "btnSetStart", "Nastavit začátek");
    connect(b, &QPushButton::clicked, this, &TfrValidationChart::SetStartFromRow);
    corr->addWidget(b);
    b = Button(tsData, "btnSetEnd", "Nastavit konec");
    connect(b, &QPushButton::clicked, this, &TfrValidationChart::SetEndFromRow);
    corr->addWidget(b);
    b = Button(tsData, "btnExport", "Export");
    connect(b, &QPushButton::clicked, this, [this] {
        const QString protocol = tbChart->RecNo() >= 0 ? tbChart->FieldByName(QStringLiteral("protocol_number")).AsString()
                                                       : QString();
        // A missing hook counts like a cancelled dialog: the name stays empty and nothing is
        // written.
        const QString name = Hooks.SaveFileName ? Hooks.SaveFileName(QStringLiteral("Export"),
                                                                     QStringLiteral("export dat ") + protocol + QStringLiteral(".csv"),
                                                                     QStringLiteral("*.txt;*.csv"))
                                                : QString();
        if (!name.isEmpty())
            ExportCsv(name);
    });
    corr->addWidget(b);
    b = Button(tsData, "btnExportVal", "Export VAL");
    connect(b, &QPushButton::clicked, this, [this] {
        const QString name = Hooks.SaveFileName ? Hooks.SaveFileName(QStringLiteral("Export VAL"), QStringLiteral("export.txt"),
                                                                     QStringLiteral("*.txt"))
                                                : QString();
        if (!name.isEmpty())
            ExportVal(name);
    });
    corr->addWidget(b);
    corr->addStretch();
    dl->addLayout(corr);

    pmChart = new QMenu(this);
    pmChart->setObjectName(QStringLiteral("pmChart"));
    const auto act = [this](const char* name, const char* caption, auto fn) {
        QAction* a = pmChart->addAction(S(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
    };
    // The text action takes the time under the point where the menu was opened, while the window
    // and stable actions take the last valid time reported by the cross-hair. The two are set in
    // different places, FMenuTime in the menu handler and FCursorDateTime in ShowCursorValues.
    act("actValuesToText", "Hodnoty do textu", [this] { ValuesToText(FMenuTime); });
    act("actStableStart", "Začátek ustáleného stavu", [this] { SetStableStart(FCursorDateTime); });
    act("actStableEnd", "Konec ustáleného stavu", [this] { SetStableEnd(FCursorDateTime); });
    act("actStableClear", "Vymazat označení ustáleného stavu", [this] { ClearStable(); });
    act("actChartStart", "Začátek grafu", [this] { SetChartStart(FCursorDateTime); });
    act("actChartEnd", "Konec grafu", [this] { SetChartEnd(FCursorDateTime); });
}

// ---------------------------------------------------------------------------

bool TfrValidationChart::Initialize(TqorObject* aObject, int aSetId, int aChartId, bool aEnglish, const QString& aTitle)
{
    FqorObject = aObject;
    return InitializeFor(aObject ? aObject->FieldStr(QStringLiteral("object_sn")) : QString(),
                         aObject ? aObject->FieldStr(QStringLiteral("object_description")) : QString(), aSetId, aChartId,
                         aEnglish, aTitle);
}

// Opens the chart's record and rows and builds the plot for them. The result says only whether the
// chart record was found, so it can be true although no plot could be made. Call DeInitialize
// before the next call, because a new plot is created here without looking for an old one.
bool TfrValidationChart::InitializeFor(const QString& aObjectSn, const QString& aDescription, int aSetId, int aChartId,
                                       bool aEnglish, const QString& aTitle)
{
    // Starts on the "Graf" tab, so that opening does not read the grid's rows, which ShowDataRows
    // does only while "Data" is in front.
    pcChart->setCurrentWidget(tsGraf);
    FObjectSn = aObjectSn;
    FSetId = aSetId;
    FChartId = aChartId;
    English = aEnglish;
    const TqorParams key{{QStringLiteral("object_number"), ObjectSn()},
                         {QStringLiteral("set_id"), aSetId},
                         {QStringLiteral("chart_id"), aChartId}};
    tbChart->SetParams(key);
    tbChartData->SetParams(key);
    bool found = true;
    // The numbers are read after both datasets are open, as LoadRows takes its key from
    // tbChartData and returns no rows while that is closed. A database error is shown and reported
    // as not found, and the setup goes on.
    try {
        tbChart->Open();
        tbChartData->Open();
        LoadRows();
        found = tbChart->RecordCount() > 0;
    } catch (const EqorError& e) {
        Message(e.Message());
        found = false;
    }
    LoadCard();

    FSource = ValidationSourceElements();
    // Without the source elements FqorChart stays null. The methods that draw check for that, so
    // the card, the grid and the corrections still work.
    if (!FSource) {
        Message(S("Nelze nalezt validacni objekt, zakaznik 900 nepripojen. Validace nelze pouzivat !!! "));
        return found;
    }
    FqorChart = new TqorChart(findChild<QWidget*>(QStringLiteral("pnlChart")));
    FqorChart->setObjectName(QStringLiteral("FqorChart"));
    FqorChart->parentWidget()->layout()->addWidget(FqorChart);
    FqorChart->SetValidation(true);
    FqorChart->Initialize(*FSource);
    FqorChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FqorChart, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Turns the pixel under the mouse into a time on the bottom axis. It is kept because the
        // chosen action runs later, when the mouse has moved onto the menu.
        FMenuTime = TqorChart::KeyToTime(FqorChart->BottomAxis()->pixelToCoord(pos.x()));
        pmChart->popup(FqorChart->mapToGlobal(pos));
    });
    connect(FqorChart, &TqorChart::RefreshChartMouseValue, this, &TfrValidationChart::ShowCursorValues);
    connect(FqorChart, &TqorChart::UndoZoomed, this, [this] { UpdateChartWindow(); });
    if (auto ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(FqorChart->BottomAxis()->ticker()))
        ticker->setDateTimeFormat(QStringLiteral("d.M. H:mm"));
    FqorChart->BottomAxis()->setTickLabelRotation(90);
    FqorChart->BottomAxis()->setTickLabelPadding(4);
    FqorChart->xAxis2->setVisible(false);
    FDefaultTitle = aTitle;
    // QCustomPlot's axis rect occupies the first layout row, so a row is inserted above it for the
    // title. The tiny stretch factor keeps that row at about the height of its text.
    FqorChart->plotLayout()->insertRow(0);
    FTitle = new QCPTextElement(FqorChart, aTitle, QFont(QStringLiteral("DejaVu Sans"), 10, QFont::Bold));
    FqorChart->plotLayout()->addElement(0, 0, FTitle);
    FqorChart->plotLayout()->setRowStretchFactor(0, 0.001);

    vgValues->setRowCount(1);
    vgValues->setItem(0, 0, new QTableWidgetItem(S("Čas")));
    vgValues->setItem(0, 1, new QTableWidgetItem(QString()));
    // Row 0 of the table is the time, and each axis taken here adds one row below it. The show
    // type kept under UserRole is the link by which ShowCursorValues finds the matching series.
    for (TQorAxis* ax : FqorChart->Axes()) {
        if (ax->ShowType() >= 16)
            continue;
        const int r = vgValues->rowCount();
        vgValues->setRowCount(r + 1);
        auto* item = new QTableWidgetItem(QuantityCaption(ax->ShowType(), QStringLiteral("CZ")));
        item->setData(Qt::UserRole, ax->ShowType());
        vgValues->setItem(r, 0, item);
        vgValues->setItem(r, 1, new QTableWidgetItem(QString()));
    }

    // The order matters: the data and series come first, then the window and the marker lines,
    // which span the value axis, then the visibility of the sensors. A scale stored with the chart
    // is applied last, over the automatic one.
    RefreshChart();
    UpdateChartWindow();
    ApplySensorVisibility();
    FqorChart->legend->setVisible(!TqorLabRules::IsBlastFreezerDescription(aDescription.trimmed().toUpper()));
    ApplyAxisScale();
    return found;
}

// Ends the work with the current chart. A pending edit is saved or dropped as the user says; when
// saving fails, the message is shown and the edit is cancelled, so the dataset is not left in
// edit.
void TfrValidationChart::DeInitialize()
{
    if (tbChart->Active() && tbChart->State() != dsBrowse) {
        const QString name = tbChart->FieldByName(QStringLiteral("chart_name")).AsString();
        if (Ask(S("Graf: %1 není uložen. Chcete uložit provedené změny ? ").arg(name))) {
            try {
                tbChart->Post();
            } catch (const EqorError& e) {
                Message(e.Message());
                tbChart->Cancel();
            }
        } else {
            tbChart->Cancel();
        }
    }
    // The plot owns its series and line items and deletes them with itself. The pointers to them
    // must be cleared here, or the next UpdateChartWindow would take the old lines for existing
    // ones and move freed objects.
    delete FqorChart;
    FqorChart = nullptr;
    FSeriesAvg = nullptr;
    FChartStableStart = FChartStableStop = nullptr;
}

QString TfrValidationChart::ObjectSn() const { return FObjectSn; }

const RValRows& TfrValidationChart::Rows() const { return FRows; }

// Reads the chart's rows anew into FRows. Until it runs, Rows() keeps the state of the last
// reading, so code that changes the table has to call it, mostly through RefreshData, before
// statistics or drawing can see the change.
void TfrValidationChart::LoadRows()
{
    FRows.clear();
    if (!tbChartData->Active())
        return;
    // Builds "time_datalogger, p0, p1, ..." with one column for each of the kValSensors sensors.
    // ReadChartRows picks the columns by this order, not by name.
    QString cols = QStringLiteral("time_datalogger");
    for (int i = 0; i < kValSensors; ++i)
        cols += QStringLiteral(", p%1").arg(i);
    ReadChartRows(QSqlDatabase::database(FConnectionName, false),
                  QStringLiteral("SELECT %1 FROM cv_validation_chart_data WHERE object_number = :object_number AND "
                                 "set_id = :set_id AND chart_id = :chart_id ORDER BY time_datalogger, data_id")
                      .arg(cols),
                  tbChartData->Params(), FRows);
}

void TfrValidationChart::ShowDataRows()
{
    // The grid's rows are read when it is first shown.
    if (pcChart->currentWidget() != tsData || !tbChartData->Active())
        return;
    try {
        // Asking for the count is what makes a dataset that fetches on demand read its rows; the
        // number itself is not needed.
        tbChartData->RecordCount();
    } catch (const EqorError& e) {
        Message(e.Message());
    }
}

// Reads a time of the chart record, with edits not yet posted, which is how a window just set from
// the menu shows at once. An invalid result stands for no record, an empty field or a date that
// IsSetTime refuses, and callers take it as no limit.
QDateTime TfrValidationChart::ChartTime(const char* field) const
{
    auto* ds = const_cast<TqorDataSet*>(tbChart);
    if (!ds->Active() || ds->RecNo() < 0)
        return {};
    const QDateTime t = ds->FieldByName(QLatin1String(field)).AsDateTime();
    return IsSetTime(t) ? t : QDateTime();
}

// Shows the record in the card, the memos and the scale fields. FLoadingCard is set for the whole
// run, so that SetChartField ignores the signals raised by filling the widgets.
void TfrValidationChart::LoadCard()
{
    FLoadingCard = true;
    const bool has = tbChart->Active() && tbChart->RecNo() >= 0;
    for (const auto& [edit, field] : std::as_const(FCardEdits)) {
        QString text;
        if (has) {
            const TqorDataField f = tbChart->FieldByName(field);
            if (f.DataType() == ftDateTime || f.DataType() == ftDate || f.DataType() == ftTimeStamp) {
                const QDateTime t = f.AsDateTime();
                text = IsSetTime(t) ? ValDateTimeText(t) : QString();
            } else {
                text = f.AsString();
            }
        }
        // A text that is already right is left alone, because setting it again would move the
        // user's cursor. This matters as LoadCard runs after many actions.
        if (edit->text() != text)
            edit->setText(text);
    }
    const auto memo = [&](QPlainTextEdit* m, const char* field) {
        const QString t = has ? tbChart->FieldByName(QLatin1String(field)).AsString() : QString();
        if (m->toPlainText() != t)
            m->setPlainText(t);
    };
    memo(memPlanMereni, "plan_mereni");
    memo(memPrubehMereni, "prubeh_mereni");
    if (has) {
        edScaleMin->setText(tbChart->FieldByName(QStringLiteral("chart_scale_min")).AsString());
        edScaleMax->setText(tbChart->FieldByName(QStringLiteral("chart_scale_max")).AsString());
        lbSensorMin->setText(tbChart->FieldByName(QStringLiteral("value_min_sensor")).AsString());
        lbSensorMax->setText(tbChart->FieldByName(QStringLiteral("value_max_sensor")).AsString());
    }
    FLoadingCard = false;
}

// Starts an edit only from browse, so several changes in a row gather in one pending edit until it
// is posted or cancelled.
void TfrValidationChart::EditChart()
{
    if (tbChart->Active() && tbChart->RecNo() >= 0 && tbChart->State() == dsBrowse)
        tbChart->Edit();
}

// The way by which typed texts, windows and picked texts get into the record. It opens an edit but
// does not post, so the value waits for "Uložit" or for the question in DeInitialize. With no
// record, or while LoadCard is filling the widgets, it does nothing.
void TfrValidationChart::SetChartField(const QString& field, const QVariant& value)
{
    if (FLoadingCard || !tbChart->Active() || tbChart->RecNo() < 0)
        return;
    EditChart();
    tbChart->FieldByName(field).SetValue(value);
}

// Brings the screen in line after the rows were changed in the database: the dataset first, then
// the numbers, the grid if it is in front, and the curves. The chart record is not read again, so
// a pending edit of it survives.
void TfrValidationChart::RefreshData()
{
    tbChartData->Refresh();
    LoadRows();
    ShowDataRows();
    RefreshChart();
}

// Does what RefreshData does and reads the chart record again too, with the card, the window and
// the marker lines. A record being edited is skipped, so the user's changes stay.
void TfrValidationChart::OpenData()
{
    if (tbChart->State() == dsBrowse)
        tbChart->Refresh();
    tbChartData->Refresh();
    LoadRows();
    ShowDataRows();
    LoadCard();
    RefreshChart();
    UpdateChartWindow();
}

// Rebuilds the curves from the rows in memory, without the database, and also sets the title: the
// record's chart_title, or the default one when that is empty.
void TfrValidationChart::RefreshChart()
{
    if (!FqorChart)
        return;
    const RValRows& rows = Rows();
    // The data sits in a member because Prepare gets its address, and a local would be gone after
    // the return. The column lists stay as long as the time list: value n of each sensor belongs
    // to time n, so a missing value is appended too and not left out.
    FChartData = TqorChartData();
    FChartData.Time.reserve(int(rows.size()));
    FChartData.Values.resize(kValSensors);
    for (auto& v : FChartData.Values)
        v.reserve(int(rows.size()));
    qor_object_data::TWallClockKey key;
    for (const RValRow& r : rows) {
        FChartData.Time.append(key(qor_object_data::WallClockMs(r.Time)));
        for (int i = 0; i < kValSensors; ++i)
            FChartData.Values[i].append(r.P[size_t(i)]);
    }
    FSeriesAvg = nullptr;  // Prepare takes the averaged series off
    // Unset limits are passed as invalid times. The limits come from the record as it is now,
    // pending edits included.
    FqorChart->Prepare(&FChartData, ChartTime("value_min_time"), ChartTime("value_max_time"));
    if (tbChart->RecNo() >= 0) {
        const QString title = tbChart->FieldByName(QStringLiteral("chart_title")).AsString();
        if (FTitle)
            FTitle->setText(title.isEmpty() ? FDefaultTitle : title);
    }
    FqorChart->replot(QCustomPlot::rpQueuedReplot);
    ApplySensorVisibility();
}

// Brings the card, the bottom label, the visible time range and the two stable-state lines in line
// with the record. It is also the way back after BeforePrint and after an undone zoom.
void TfrValidationChart::UpdateChartWindow()
{
    const QDateTime s = ChartTime("value_min_time"), e = ChartTime("value_max_time");
    LoadCard();
    if (!FqorChart)
        return;
    FqorChart->BottomAxis()->setLabel(ValFooterText(s, e, English));
    // The range is set only for a full window in the right order. With one limit missing, or the
    // start not before the end, the axis keeps the range it has.
    if (s.isValid() && e.isValid() && s < e)
        FqorChart->BottomAxis()->setRange(TqorChart::TimeToKey(s), TqorChart::TimeToKey(e));
    QCPAxis* valueAxis = FqorChart->Axes().isEmpty() ? FqorChart->yAxis : static_cast<QCPAxis*>(FqorChart->Axes().first());
    // Creates a line on first use and keeps it for later calls. It is tied to the bottom axis and
    // to the first value axis, so its points are given as a time and a value.
    const auto mark = [&](QCPItemStraightLine*& line) {
        if (!line) {
            line = new QCPItemStraightLine(FqorChart);
            line->setPen(QPen(Qt::blue, 2));
            line->setClipAxisRect(FqorChart->PlotRect());
            line->point1->setAxes(FqorChart->BottomAxis(), valueAxis);
            line->point2->setAxes(FqorChart->BottomAxis(), valueAxis);
        }
    };
    mark(FChartStableStart);
    mark(FChartStableStop);
    // A straight line runs through its two points without end, so the same time twice with two
    // different values gives a vertical line. An unset time gets key 0 only as a filler, as the
    // line is hidden then.
    const auto place = [&](QCPItemStraightLine* line, const QDateTime& t) {
        const double k = t.isValid() ? TqorChart::TimeToKey(t) : 0;
        line->point1->setCoords(k, valueAxis->range().lower);
        line->point2->setCoords(k, valueAxis->range().upper);
        line->setVisible(t.isValid());
    };
    place(FChartStableStart, ChartTime("value_stable_from"));
    place(FChartStableStop, ChartTime("value_stable_to"));
    FqorChart->replot(QCustomPlot::rpQueuedReplot);
}

// Applies the record's list of hidden sensors to the grid's header and to the curves. A hidden
// sensor leaves the legend as well; its values stay in the rows, so showing it again needs no
// reading.
void TfrValidationChart::ApplySensorVisibility()
{
    const QString invisible =
        tbChart->Active() && tbChart->RecNo() >= 0 ? tbChart->FieldByName(QStringLiteral("invisibleelement")).AsString() : QString();
    FDataModel->HeaderChanged();
    if (!FqorChart)
        return;
    // Column ties a series to its sensor. Series whose column is outside the sensor range are left
    // as they are.
    for (TqorSerie* s : FqorChart->Series()) {
        const int i = s->Column;
        if (i < 0 || i >= kValSensors)
            continue;
        const bool visible = !ValSensorHidden(invisible, i);
        s->setVisible(visible);
        if (visible)
            s->addToLegend();
        else
            s->removeFromLegend();
    }
    FqorChart->replot(QCustomPlot::rpQueuedReplot);
}

// Flips one sensor between shown and hidden and posts at once, unlike the other changes of the
// record. An edit that was already pending is posted together with it.
void TfrValidationChart::ToggleSensor(int i)
{
    if (i < 0 || i >= kValSensors || !tbChart->Active() || tbChart->RecNo() < 0)
        return;
    const QString invisible = tbChart->FieldByName(QStringLiteral("invisibleelement")).AsString();
    EditChart();
    tbChart->FieldByName(QStringLiteral("invisibleelement"))
        .SetAsString(ValSetSensorHidden(invisible, i, !ValSensorHidden(invisible, i)));
    try {
        tbChart->Post();
    } catch (const EqorError& e) {
        Message(e.Message());
    }
    ApplySensorVisibility();
}

// Handles two kinds of clicks: a press on the sensor mark in the grid's header toggles that
// sensor, and a double click in one of the memos picks a predefined text. Returning true stops
// Qt's own handling; a press elsewhere in the header passes on, so resizing columns still works.
bool TfrValidationChart::eventFilter(QObject* watched, QEvent* event)
{
    if (FHeader && watched == FHeader->viewport() && event->type() == QEvent::MouseButtonPress) {
        const int sensor = ValHeaderGlyphSensor(FHeader, static_cast<QMouseEvent*>(event)->position().toPoint());
        if (sensor >= 0) {
            ToggleSensor(sensor);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == memPlanMereni->viewport()) {
            PickPredefinedText(false);
            return true;
        }
        if (watched == memPrubehMereni->viewport()) {
            PickPredefinedText(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole text of one memo with a predefined one. Empty text is taken as nothing chosen
// and leaves the memo alone. The value goes to the record first, and LoadCard then shows it.
void TfrValidationChart::PickPredefinedText(bool prubeh)
{
    if (!FDm)
        return;
    const QString t = FDm->GetPredefinedText(prubeh ? QStringLiteral("PRUBEH") : QStringLiteral("PLAN"));
    if (t.isEmpty())
        return;
    SetChartField(prubeh ? QStringLiteral("prubeh_mereni") : QStringLiteral("plan_mereni"), t);
    LoadCard();
}

// ---------------------------------------------------------------------------
// windows

void TfrValidationChart::SetChartStart(const QDateTime& t)
{
    // The new limit is only in the pending edit here. UpdateChartWindow reads it back through
    // ChartTime and redraws; the other three setters work the same way.
    SetChartField(QStringLiteral("value_min_time"), t);
    UpdateChartWindow();
}

void TfrValidationChart::SetChartEnd(const QDateTime& t)
{
    SetChartField(QStringLiteral("value_max_time"), t);
    UpdateChartWindow();
}

void TfrValidationChart::SetStableStart(const QDateTime& t)
{
    SetChartField(QStringLiteral("value_stable_from"), t);
    UpdateChartWindow();
}

void TfrValidationChart::SetStableEnd(const QDateTime& t)
{
    SetChartField(QStringLiteral("value_stable_to"), t);
    UpdateChartWindow();
}

void TfrValidationChart::ClearStable()
{
    // A null value makes ChartTime return an invalid time, which hides both lines. The two fields
    // are cleared in the same edit, so cancelling brings back both.
    SetChartField(QStringLiteral("value_stable_from"), QVariant());
    SetChartField(QStringLiteral("value_stable_to"), QVariant());
    UpdateChartWindow();
}

void TfrValidationChart::SetStartFromRow()
{
    tbChartData->RecordCount();  // read on demand, standing on the first row
    // A negative record number means there is no current row, as in a chart without data, and the
    // window then stays as it is.
    if (tbChartData->RecNo() >= 0)
        SetChartStart(tbChartData->FieldByName(QStringLiteral("time_datalogger")).AsDateTime());
}

void TfrValidationChart::SetEndFromRow()
{
    tbChartData->RecordCount();  // read on demand, standing on the first row
    if (tbChartData->RecNo() >= 0)
        SetChartEnd(tbChartData->FieldByName(QStringLiteral("time_datalogger")).AsDateTime());
}

// ---------------------------------------------------------------------------
// statistics and read-outs

void TfrValidationChart::Recalculate()
{
    if (!tbChart->Active() || tbChart->RecNo() < 0)
        return;
    // Computed from the rows in memory, the chart window, the stable window and the list of hidden
    // sensors. Nothing here follows later changes: after a moved window or a correction of the
    // data the button has to be pressed again.
    const RValStatistics st = ValComputeStatistics(
        Rows(), ChartTime("value_min_time"), ChartTime("value_max_time"), ChartTime("value_stable_from"),
        ChartTime("value_stable_to"), tbChart->FieldByName(QStringLiteral("invisibleelement")).AsString());
    // The results go into the pending edit and the card, so the user sees them and decides whether
    // to save them.
    EditChart();
    const auto set = [this](const char* f, const QString& v) { tbChart->FieldByName(QLatin1String(f)).SetAsString(v); };
    set("value_min", st.value_min);
    set("value_max", st.value_max);
    set("value_avg", st.value_avg);
    set("value_min_stable", st.value_min_stable);
    set("value_max_stable", st.value_max_stable);
    set("value_avg_stable", st.value_avg_stable);
    set("value_min_sensor", st.value_min_sensor);
    set("value_max_sensor", st.value_max_sensor);
    set("value_min_s_sensor", st.value_min_s_sensor);
    set("value_max_s_sensor", st.value_max_s_sensor);
    LoadCard();
}

// Fills the table beside the chart while the cross-hair moves. The values come from the series
// themselves, so the table shows what was drawn and not what the database holds now.
void TfrValidationChart::ShowCursorValues(const QDateTime& aTime)
{
    if (vgValues->rowCount() == 0)
        return;
    // An invalid time only blanks the time cell. FCursorDateTime keeps the last valid time, so the
    // menu's window and stable actions still have one after the mouse has left the curves.
    if (aTime.isValid()) {
        FCursorDateTime = aTime;
        vgValues->item(0, 1)->setText(ValDateTimeText(aTime));
        lbCursorTime->setText(ValDateTimeText(aTime));
    } else {
        vgValues->item(0, 1)->setText(QStringLiteral(" --- "));
    }
    if (!FqorChart)
        return;
    // Starts at 1 because row 0 holds the time. For each quantity the first series of its show
    // type supplies the value, even when more sensors share the type.
    for (int r = 1; r < vgValues->rowCount(); ++r) {
        const int showType = vgValues->item(r, 0)->data(Qt::UserRole).toInt();
        for (TqorSerie* s : FqorChart->Series())
            if (s->ShowType() == showType) {
                // One decimal place with a decimal comma: 4.56 is shown as 4,6.
                vgValues->item(r, 1)->setText(QString::asprintf("%.1f", s->qorYValue()).replace(u'.', u','));
                break;
            }
    }
}

// Applies the typed scale to the first value axis. Two numbers fix the axis, and an axis that was
// fixed goes back to automatic as soon as one of the fields is empty. With an automatic axis and a
// missing number only the window is redrawn.
void TfrValidationChart::ApplyAxisScale()
{
    if (!FqorChart || FqorChart->Axes().isEmpty())
        return;
    TQorAxis* ax = FqorChart->Axes().first();
    const QString a = edScaleMin->text().trimmed(), b = edScaleMax->text().trimmed();
    if (!a.isEmpty() && !b.isEmpty()) {
        double lo = 0, hi = 0;
        if (!TryTextToFloat(a, lo) || !TryTextToFloat(b, hi)) {
            // Parses the first text once more to name the wrong one: if it is a number, the second
            // must be at fault. The axis stays as it was.
            Message(S("'%1' není platné číslo").arg(TryTextToFloat(a, lo) ? b : a));
            return;
        }
        ax->Automatic = false;
        ax->setRange(lo, hi);
    } else if (!ax->Automatic) {
        // The automatic range has to be worked out from the data again, so the curves are prepared
        // anew before the lines, which span the axis, are placed.
        ax->Automatic = true;
        RefreshChart();
        UpdateChartWindow();
        return;
    }
    UpdateChartWindow();
}

// Collects for each sensor the times and values inside the chart window, for the placeholders in
// ValuesToText. Both limits belong to the window, and an unset one leaves that side open.
std::array<RValSeries, kValSensors> TfrValidationChart::SeriesPoints() const
{
    std::array<RValSeries, kValSensors> out;
    const QString invisible = tbChart->Active() && tbChart->RecNo() >= 0
                                  ? const_cast<TqorDataSet*>(tbChart)->FieldByName(QStringLiteral("invisibleelement")).AsString()
                                  : QString();
    const QDateTime s = ChartTime("value_min_time"), e = ChartTime("value_max_time");
    for (const RValRow& r : Rows()) {
        if ((s.isValid() && r.Time < s) || (e.isValid() && r.Time > e))
            continue;
        for (int i = 0; i < kValSensors; ++i) {
            // Missing values are left out sensor by sensor, so the lists can differ in length.
            // Time and value stay paired within one sensor.
            if (std::isnan(r.P[size_t(i)]))
                continue;
            out[size_t(i)].Time.append(r.Time);
            out[size_t(i)].Value.append(r.P[size_t(i)]);
        }
    }
    // A hidden sensor keeps its points and is only marked as not active, so the user of the series
    // decides what to do with it.
    for (int i = 0; i < kValSensors; ++i)
        out[size_t(i)].Active = !ValSensorHidden(invisible, i);
    return out;
}

void TfrValidationChart::ValuesToText(const QDateTime& D)
{
    // Without a record or a valid time there is nothing to fill in, and the text must not be
    // touched.
    if (!tbChart->Active() || tbChart->RecNo() < 0 || !D.isValid())
        return;
    const auto series = SeriesPoints();
    // The index of the point nearest to the chosen time, taken from the first visible sensor that
    // has data. It stays 0 when there is none.
    int I = 0;
    for (const RValSeries& s : series)
        if (s.Active && !s.Time.isEmpty()) {
            I = ValNearestIndex(s.Time, D);
            break;
        }
    const QString text = ValReplacePlaceholders(tbChart->FieldByName(QStringLiteral("prubeh_mereni")).AsString(), D, I,
                                                ChartTime("value_min_time"), ChartTime("value_max_time"), series);
    // The finished text replaces the one with the placeholders in the pending edit. Once it is
    // posted, the placeholders are gone and cannot be filled for another time.
    SetChartField(QStringLiteral("prubeh_mereni"), text);
    LoadCard();
}

// ---------------------------------------------------------------------------
// averaging

int TfrValidationChart::SelectedSensor() const { return cbSensor->currentData().toInt(); }

// Draws the moving average of one sensor as an extra curve for a look, and changes no data.
// ApplyAverage writes the same curve into the rows, so this has to run first.
bool TfrValidationChart::MakeAverage()
{
    const int i = SelectedSensor();
    if (i < 0) {
        Message(S("Nelze provést změnu na všech čidlech hromadně, vyberte jedno z čidel."));
        return false;
    }
    if (!FqorChart)
        return false;
    TqorSerie* src = nullptr;
    for (TqorSerie* s : FqorChart->Series())
        if (s->Column == i)
            src = s;
    if (!src)
        return false;
    // The plot owns its curves, so the earlier average is removed through it. Otherwise each press
    // would leave one more curve in the chart.
    if (FSeriesAvg) {
        FqorChart->removePlottable(FSeriesAvg);
        FSeriesAvg = nullptr;
    }
    FSeriesAvg = FqorChart->AvgSeries(src, seAvgPoints->value());
    // Ticking the box makes the curve visible through its signal, but a box already ticked sends
    // none. The curve is therefore shown explicitly as well.
    cbAvgShow->setChecked(true);
    FSeriesAvg->setVisible(true);
    FqorChart->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

// Writes the averaged curve over the stored values of the selected sensor. It needs the curve made
// by MakeAverage, and the original values are not kept. After success the rows are read again,
// which also takes the curve off, so a second pass needs a new average.
bool TfrValidationChart::ApplyAverage()
{
    const int i = SelectedSensor();
    if (i < 0) {
        Message(S("Nelze provést změnu na všech čidlech hromadně, vyberte jedno z čidel."));
        return false;
    }
    if (!FSeriesAvg)
        return false;
    // Each averaged value goes into the row of its own time: the averaged
    // series covers only the chart window, so counting rows from the chart's
    // first row would put it beside the wrong moment.
    QHash<qint64, double> byTime;
    // The plot's keys are seconds as doubles, which do not compare reliably, so they are rounded
    // to whole milliseconds: 1700000000.25 becomes 1700000000250. The row times below go through
    // the same rounding.
    for (auto it = FSeriesAvg->data()->constBegin(); it != FSeriesAvg->data()->constEnd(); ++it)
        byTime.insert(qRound64(it->key * 1000), it->value);
    try {
        TqorTransaction tr(QSqlDatabase::database(FConnectionName, false), S("Průměrování čidla"));
        QSqlQuery q(tr.Db());
        // A column name cannot be bound, so the sensor number is put into the text. It comes from
        // the item data of cbSensor and is not negative here.
        if (!q.prepare(QStringLiteral("UPDATE cv_validation_chart_data SET p%1 = :v WHERE data_id = :id").arg(i)))
            throw EqorDatabaseError(q.lastError().text());
        const int t = tbChartData->FieldIndex(QStringLiteral("time_datalogger"));
        const int id = tbChartData->FieldIndex(QStringLiteral("data_id"));
        // The count also fetches the rows if the grid has not been shown yet. Rows are addressed
        // through VisibleRowIndex, which turns the position in the list into the dataset's own row
        // number.
        for (int r = 0; r < tbChartData->RecordCount(); ++r) {
            const int row = tbChartData->VisibleRowIndex(r);
            const auto it = byTime.constFind(qRound64(TqorChart::TimeToKey(tbChartData->RowValue(row, t).toDateTime()) * 1000));
            // Rows outside the averaged curve, such as those before or after the chart window,
            // keep their values.
            if (it == byTime.cend())
                continue;
            q.bindValue(QStringLiteral(":v"), *it);
            q.bindValue(QStringLiteral(":id"), tbChartData->RowValue(row, id));
            if (!q.exec())
                throw EqorDatabaseError(q.lastError().text());
        }
        tr.Commit();
    } catch (const EqorError& e) {
        Message(e.Message());
        return false;
    }
    RefreshData();
    return true;
}

// ---------------------------------------------------------------------------
// corrections

int TfrValidationChart::ExecCorrection(const QString& sql, const TqorParams& params)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    TqorParams p = params;
    // The chart's key is added here to a copy of the caller's parameters. A correction therefore
    // passes only its own values, and its SQL must end in or contain kChartKey, or it would reach
    // the rows of other charts.
    p.Set(QStringLiteral("object_number"), ObjectSn());
    p.Set(QStringLiteral("set_id"), FSetId);
    p.Set(QStringLiteral("chart_id"), FChartId);
    TqorDataSet::ExecQuery(q, sql, p);
    return q.numRowsAffected();
}

namespace {
// Limits a statement to one chart. It starts with a space because it is appended straight to the
// SQL, and the three names must match the parameters that are set beside it.
const char* kChartKey = " WHERE object_number = :object_number AND set_id = :set_id AND chart_id = :chart_id";
}

// Adds a constant to one sensor or to all, in the whole chart or from a given time on. Returns the
// number of rows changed, or -1 after an error. It works on the stored values, so applying it
// twice adds the offset twice; the negative offset takes it back.
int TfrValidationChart::ApplyOffset(const QDateTime& from)
{
    // Text that is not a number counts as 0, and the values then stay as they are.
    double posun = 0;
    if (!TryTextToFloat(edPosun->text(), posun))
        posun = 0;
    const int i = SelectedSensor();
    QStringList sets;
    // With sensor 3 chosen this gives "p3 = p3 + :posun"; with -1 it lists each sensor. A missing
    // value stays missing, because NULL plus a number is NULL in SQL.
    for (int k = 0; k < kValSensors; ++k)
        if (i < 0 || k == i)
            sets << QStringLiteral("p%1 = p%1 + :posun").arg(k);
    QString sql = QStringLiteral("UPDATE cv_validation_chart_data SET ") + sets.join(QStringLiteral(", ")) + QLatin1String(kChartKey);
    TqorParams p{{QStringLiteral("posun"), posun}};
    if (from.isValid()) {
        // The row at exactly this time is corrected too.
        sql += QStringLiteral(" AND time_datalogger >= :t");
        p.Set(QStringLiteral("t"), from);
    }
    int n = 0;
    try {
        n = ExecCorrection(sql, p);
    } catch (const EqorError& e) {
        Message(e.Message());
        return -1;
    }
    RefreshData();
    return n;
}

// Moves the whole chart by the minutes in seTimeShift. With -90 a row of 10:00 gets 8:30. The
// chart and stable windows of the record are not moved with the rows. Returns the number of rows,
// or -1 after an error.
int TfrValidationChart::ShiftTime()
{
    const int minutes = seTimeShift->value();
    int n = 0;
    try {
        // Each row's time moves by itself: date arithmetic differs between
        // the engines, a bound new time does not.
        TqorTransaction tr(QSqlDatabase::database(FConnectionName, false), S("Posun času grafu"));
        QSqlQuery read(tr.Db());
        TqorDataSet::ExecQuery(read,
                               QStringLiteral("SELECT data_id, time_datalogger FROM cv_validation_chart_data") + QLatin1String(kChartKey),
                               {{QStringLiteral("object_number"), ObjectSn()},
                                {QStringLiteral("set_id"), FSetId},
                                {QStringLiteral("chart_id"), FChartId}});
        // The rows are collected before the first update, so the reading is finished when the
        // writing starts and no moved row can be met again.
        QList<QPair<QVariant, QDateTime>> rows;
        while (read.next())
            rows.append({read.value(0), read.value(1).toDateTime()});
        QSqlQuery w(tr.Db());
        if (!w.prepare(QStringLiteral("UPDATE cv_validation_chart_data SET time_datalogger = :t WHERE data_id = :id")))
            throw EqorDatabaseError(w.lastError().text());
        for (const auto& [id, t] : rows) {
            w.bindValue(QStringLiteral(":t"), t.addSecs(qint64(minutes) * 60));
            w.bindValue(QStringLiteral(":id"), id);
            if (!w.exec())
                throw EqorDatabaseError(w.lastError().text());
        }
        // Reached only when each update has succeeded, so a chart is not committed with part of
        // its rows moved.
        tr.Commit();
        n = rows.size();
    } catch (const EqorError& e) {
        Message(e.Message());
        return -1;
    }
    RefreshData();
    Message(QStringLiteral(" Opraveno %1 zaznamu").arg(n));
    return n;
}

// Overwrites one sensor's values with those of another in the whole chart, regardless of the
// window. Missing values are copied as well, so the target has the same gaps afterwards.
int TfrValidationChart::CopySensor()
{
    const int from = cbCopyFrom->currentData().toInt(), to = cbCopyTo->currentData().toInt();
    if (from < 0 || from >= kValSensors || to < 0 || to >= kValSensors) {
        Message(S("Vyberte čidlo, ze kterého a do kterého se hodnoty kopírují."));
        return -1;
    }
    int n = 0;
    try {
        // The target comes first: copying from 2 to 5 gives "p5 = p2". Both numbers become column
        // names, which is why their range is checked above.
        n = ExecCorrection(QStringLiteral("UPDATE cv_validation_chart_data SET p%1 = p%2").arg(to).arg(from) + QLatin1String(kChartKey),
                           {});
    } catch (const EqorError& e) {
        Message(e.Message());
        return -1;
    }
    RefreshData();
    Message(QStringLiteral(" Aktualizovano  %1 zaznamu").arg(n));
    return n;
}

// Moves the measurement so that its first row falls on the chosen date and time, and keeps the
// distances between the rows. An empty chart has no first row to start from and returns 0; an
// error returns -1.
int TfrValidationChart::SetMeasurementDate()
{
    if (tbChartData->RecordCount() == 0)
        return 0;
    const QDateTime first = tbChartData->RowValue(tbChartData->VisibleRowIndex(0),
                                                  tbChartData->FieldIndex(QStringLiteral("time_datalogger")))
                                .toDateTime();
    // The one difference is used for all rows. With the first row at 8:00 on 1.3. and 9:30 on 5.3.
    // chosen, it is 4 days and 1.5 hours, so a row of 8:10 on 1.3. gets 9:40 on 5.3.
    const qint64 d = first.msecsTo(dtMeasureDate->dateTime());
    int n = 0;
    try {
        TqorTransaction tr(QSqlDatabase::database(FConnectionName, false), S("Datum měření"));
        QSqlQuery read(tr.Db());
        TqorDataSet::ExecQuery(read,
                               QStringLiteral("SELECT data_id, time_datalogger FROM cv_validation_chart_data") + QLatin1String(kChartKey),
                               {{QStringLiteral("object_number"), ObjectSn()},
                                {QStringLiteral("set_id"), FSetId},
                                {QStringLiteral("chart_id"), FChartId}});
        QList<QPair<QVariant, QDateTime>> rows;
        while (read.next())
            rows.append({read.value(0), read.value(1).toDateTime()});
        QSqlQuery w(tr.Db());
        if (!w.prepare(QStringLiteral("UPDATE cv_validation_chart_data SET time_datalogger = :t WHERE data_id = :id")))
            throw EqorDatabaseError(w.lastError().text());
        for (const auto& [id, t] : rows) {
            w.bindValue(QStringLiteral(":t"), t.addMSecs(d));
            w.bindValue(QStringLiteral(":id"), id);
            if (!w.exec())
                throw EqorDatabaseError(w.lastError().text());
        }
        tr.Commit();
        n = rows.size();
    } catch (const EqorError& e) {
        Message(e.Message());
        return -1;
    }
    Message(S(" Opraveno :%1 zaznamů.").arg(n));
    return n;
}

void TfrValidationChart::CopyRecord()
{
    tbChartData->RecordCount();  // read on demand, standing on the first row
    if (tbChartData->RecNo() < 0)
        return;
    // The values are taken before Append, because that makes the new, empty row the current one.
    TqorRow copy;
    for (int c = 0; c < tbChartData->FieldCount(); ++c)
        copy << tbChartData->CurrentValue(c);
    try {
        tbChartData->Append();
        // data_id identifies a row, and the corrections update by it, so the copy must not take
        // over the one of its original. The other fields, the chart's key and the time included,
        // are the same.
        for (int c = 0; c < tbChartData->FieldCount(); ++c)
            if (tbChartData->FieldDef(c).Name.compare(QLatin1String("data_id"), Qt::CaseInsensitive) != 0)
                tbChartData->Fields(c).SetValue(copy[c]);
        tbChartData->Post();
    } catch (const EqorError& e) {
        // Takes the half-made row out again, so the dataset does not stay in insert.
        tbChartData->Cancel();
        Message(e.Message());
        return;
    }
    RefreshData();
}

// Deletes the chart with its rows after a question. True means the database part is done; the tab
// itself disappears a moment later.
bool TfrValidationChart::DeleteChart()
{
    if (!Ask(S("Přejete si tento graf smazat ?  ")))
        return false;
    try {
        // Both deletes share one transaction and the commit comes after the second, so the rows
        // are not lost while the chart's record stays.
        TqorTransaction tr(QSqlDatabase::database(FConnectionName, false), S("Vymazání grafu"));
        QSqlQuery q(tr.Db());
        const TqorParams key{{QStringLiteral("object_number"), ObjectSn()},
                             {QStringLiteral("set_id"), FSetId},
                             {QStringLiteral("chart_id"), FChartId}};
        TqorDataSet::ExecQuery(q, QStringLiteral("DELETE FROM cv_validation_chart_data") + QLatin1String(kChartKey), key);
        TqorDataSet::ExecQuery(q, QStringLiteral("DELETE FROM cv_validation_chart") + QLatin1String(kChartKey), key);
        tr.Commit();
    } catch (const EqorError& e) {
        Message(e.Message());
        return false;
    }
    // Drops an edit of the record just deleted, or DeInitialize would still ask whether to save
    // it.
    if (tbChart->State() != dsBrowse)
        tbChart->Cancel();
    // The frame goes with its tab once this click has been handled.
    QPointer<TdmCV> dm = FDm;
    // The call comes from a button inside this frame, and deleting the frame now would destroy the
    // button while its click is still being handled. The pointers turn null if the module or the
    // frame goes before the timer fires.
    QPointer<TfrValidationChart> self(this);
    QTimer::singleShot(0, this, [dm, self] {
        if (dm && self)
            dm->ValDeleteChart(self.data());
    });
    return true;
}

// ---------------------------------------------------------------------------
// exports

namespace {

// QSaveFile writes to a temporary file and puts it in place on commit. When opening, writing or
// committing fails, an existing file of that name keeps its old content, and error gets the
// reason.
bool WriteAll(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

// Exports with the chart window and the list of hidden sensors, from the numbers in memory. False
// after a failed write, which has been shown to the user.
bool TfrValidationChart::ExportCsv(const QString& fileName)
{
    QString error;
    if (!WriteAll(fileName,
                  ValExportCsv(Rows(), ChartTime("value_min_time"), ChartTime("value_max_time"),
                               tbChart->RecNo() >= 0 ? tbChart->FieldByName(QStringLiteral("invisibleelement")).AsString()
                                                     : QString()),
                  error)) {
        Message(S("Soubor %1 nelze zapsat: %2").arg(fileName, error));
        return false;
    }
    return true;
}

// Unlike ExportCsv, this hands over all rows in memory, without the window or the hidden sensors.
bool TfrValidationChart::ExportVal(const QString& fileName)
{
    QString error;
    if (!WriteAll(fileName, ValExportVal(Rows()), error)) {
        Message(S("Soubor %1 nelze zapsat: %2").arg(fileName, error));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// print

void TfrValidationChart::BeforePrint()
{
    // The stable-state lines are an aid on the screen and are left off the print. They do not
    // exist before the first UpdateChartWindow, hence the check. Each call needs AfterPrint to
    // follow, or the lines stay hidden.
    for (QCPItemStraightLine* l : {FChartStableStart, FChartStableStop})
        if (l)
            l->setVisible(false);
    // The cross-hair stays where the mouse left the chart: not on paper.
    if (FqorChart)
        FqorChart->ClearCrossHair();
}

// Shows the lines again where the record has stable times, since UpdateChartWindow sets their
// visibility from there.
void TfrValidationChart::AfterPrint() { UpdateChartWindow(); }

// Draws the chart into a rectangle of the printed page. Call it between BeforePrint and
// AfterPrint.
void TfrValidationChart::PaintChart(QPainter& painter, const QRectF& rect)
{
    if (!FqorChart)
        return;
    // At least one pixel each way, so that an empty or very small rectangle still gives a valid
    // picture size.
    const int w = std::max(1, int(rect.width())), h = std::max(1, int(rect.height()));
    // Rendered at twice the width and height and then fitted into the rectangle, which gives finer
    // lines: a place of 600 by 300 gets a picture of 1200 by 600. Texts keep their pixel size in
    // the larger picture and so come out at half the size.
    QPixmap pm = FqorChart->toPixmap(w * 2, h * 2, 1.0);
    painter.drawPixmap(rect, pm, QRectF(pm.rect()));
}

// Makes a frame that fills the page and belongs to it, so it is deleted with the page. The page
// must not have a layout yet. The frame is still empty and needs Initialize or InitializeFor.
TfrValidationChart* CreateValidationChartFrame(QWidget* page, TdmCV& dm)
{
    auto* frame = new TfrValidationChart(page, &dm);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);
    return frame;
}
