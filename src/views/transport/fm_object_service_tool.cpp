/*
 * Shows the measured values and the service events of one box over a range of days, as lines on a
 * common time axis and as rows in two grids. Show drives everything: it drops the old graphs,
 * reads both sources, copies the rows into in-memory datasets, draws the graphs from them, fills
 * the tick list and binds the grids last. The chart owns the graphs, while the series lists and
 * the tick list hold plain pointers to them, so all three must be emptied together. The cross-hair
 * is independent of this and follows the mouse on its own layer.
 */
#include "views/transport/fm_object_service_tool.h"

#include "core/base/u_exception.h"
#include "core/model/u_qor_object_data.h"
#include "core/rows/u_qor_field_value.h"
#include "printing/u_print_rules.h"
#include "views/transport/u_transport_db.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Position matters here: entry k takes its colour from kServiceColors[k] and its height on the
// chart from k. A new entry therefore needs a colour as well, and the count of 15 is repeated in
// the loop in Show. Name goes into the events grid, Title names the line.
const RServiceVariable kServiceVariables[15] = {
    {28673, "chlazeni", "chlazeni"},         {28674, "topení", "topení"},
    {28675, "gsm", "gsm"},                   {28676, "gps", "gps"},
    {28677, "vcc", "vcc"},                   {28678, "batt", "batt"},
    {28679, "main_switch", "main_switch"},   {28680, "piezo", "piezo"},
    {28681, "nabeh", "startup"},             {28682, "flash error", "flash error"},
    {28683, "eeprom error", "eeprom error"}, {28684, "adc error", "adc error"},
    {28685, "int sens err", "int sens err"}, {28686, "ext sens err", "ext sens err"},
    {28687, "comp err", "comp err"},
};

namespace {

// The first five as the technicians know them, then ten of our own that
// stay apart on a white chart.
const QColor kServiceColors[15] = {
    QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 0, 0),     QColor(255, 0, 255), QColor(0, 0x80, 0),
    QColor(0, 0, 0x80),  QColor(0x80, 0, 0),  QColor(0x80, 0x80, 0), QColor(0, 0x80, 0x80), QColor(0x80, 0, 0x80),
    QColor(0x80, 0x80, 0x80), QColor(0xFF, 0x80, 0), QColor(0x40, 0x60, 0xC0), QColor(0xA0, 0x50, 0), QColor(0, 0xB0, 0xB0),
};
// Indexed by measured channel 0 to 3, like the colours below.
const char* const kDataTitles[4] = {"Int", "Ext", "---", "---"};
const QColor kDataColors[4] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 0, 255)};

}  // namespace

// An unknown id gives an empty string, so its row in the events grid has no name but still shows
// the number in idvar.
QString ServiceVariableName(int idvar)
{
    for (const RServiceVariable& v : kServiceVariables)
        if (v.IdVar == idvar)
            return QString::fromUtf8(v.Name);
    return QString();
}

// The QCPGraph constructor registers the graph with the plot of its key axis, and that plot then
// owns it. It has to be removed through the chart, as ClearSeries does.
TqorDataLineSerie::TqorDataLineSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int aOEPos)
    : QCPGraph(keyAxis, valueAxis), FOEPos(aOEPos)
{
}

TqorServiceLineSerie::TqorServiceLineSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int aIdVar, double aOffset)
    : QCPGraph(keyAxis, valueAxis), FIdVar(aIdVar), FOffset(aOffset)
{
    // A service value holds until the next event reports another, so the line runs level from each
    // point and jumps at the next one instead of sloping between them.
    setLineStyle(QCPGraph::lsStepLeft);
}

// Returns null for an id that has no line; Show depends on this to detect unknown variables.
TqorServiceLineSerie* TqorServiceLineSeries::SeriesByIdVar(int aIdVar) const
{
    for (TqorServiceLineSerie* s : *this)
        if (s->FIdVar == aIdVar)
            return s;
    return nullptr;
}

TfrmObjectServiceTool::TfrmObjectServiceTool(QWidget* parent, TqorCustomer* customer)
    : TfrmObjectServiceTool(parent, transport_db::ServerConnectionName(customer))
{
}

TfrmObjectServiceTool::TfrmObjectServiceTool(QWidget* parent, const QString& connection)
    : QDialog(parent), FConnection(connection)
{
    ShowPlain = [this](const QString& t) { QMessageBox::information(this, windowTitle(), t); };
    Build();
}

TfrmObjectServiceTool::~TfrmObjectServiceTool() = default;

void TfrmObjectServiceTool::Build()
{
    setObjectName(QStringLiteral("frmObjectServiceTool"));
    setWindowTitle(QStringLiteral("frmObjectServiceTool"));
    auto* main = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    main->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("Objekt:"), this));
    edObject_sn = new QLineEdit(TqorPrintRules::BoxServiceToolObject(), this);
    edObject_sn->setObjectName(QStringLiteral("edObject_sn"));
    bar->addWidget(edObject_sn);
    const QDate today = QDate::currentDate();
    auto date = [&](const char* label, const char* name, const QDate& d) {
        bar->addWidget(new QLabel(QString::fromUtf8(label), this));
        auto* e = new QDateEdit(d, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("d.M.yyyy"));
        bar->addWidget(e);
        return e;
    };
    dtFrom = date("Od:", "dtFrom", today);
    // Show takes both dates at the start of their day, so the end has to be tomorrow for the
    // default range to cover all of today.
    dtTo = date("Do:", "dtTo", today.addDays(1));
    btnShow = new QPushButton(QStringLiteral("Zobrazit"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    bar->addWidget(btnShow);
    bar->addStretch(1);

    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);
    chlbSeriesAll = new QListWidget(this);
    chlbSeriesAll->setObjectName(QStringLiteral("chlbSeriesAll"));
    chlbSeriesAll->setMaximumWidth(170);
    body->addWidget(chlbSeriesAll);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    body->addWidget(pcMain, 1);

    Chart = new QCustomPlot(pcMain);
    Chart->setObjectName(QStringLiteral("Chart"));
    // Without tracking, Qt reports mouse moves only while a button is held, and the cross-hair
    // would not follow the pointer.
    Chart->setMouseTracking(true);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("h:mm"));
    Chart->xAxis->setTicker(ticker);
    Chart->yAxis->setRange(-5, 40);
    // The cross-hair lives on a layer of its own that is repainted alone,
    // so moving it never redraws the lines under it.
    Chart->addLayer(QStringLiteral("overlay"), nullptr, QCustomPlot::limAbove);
    FOverlay = Chart->layer(QStringLiteral("overlay"));
    // Only a buffered layer has a paint buffer of its own, which is what allows it to be repainted
    // without the rest of the chart.
    FOverlay->setMode(QCPLayer::lmBuffered);
    auto cross = [this] {
        auto* l = new QCPItemStraightLine(Chart);
        l->setLayer(FOverlay);
        l->setPen(QPen(QColor(255, 255, 0), 1, Qt::SolidLine));
        // Absolute positions are widget pixels, so the mouse position can be used as it is,
        // without conversion to axis values.
        l->point1->setType(QCPItemPosition::ptAbsolute);
        l->point2->setType(QCPItemPosition::ptAbsolute);
        l->setVisible(false);
        l->setSelectable(false);
        return l;
    };
    FCrossV = cross();
    FCrossH = cross();
    connect(Chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { MoveCrossHair(e->pos()); });
    // A repaint of the chart takes the cross-hair away.
    connect(Chart, &QCustomPlot::beforeReplot, this, [this] {
        // The signal comes before drawing, so the lines are already missing from this very
        // repaint. The point (-1, -1) is the mark for a hidden cross-hair that MoveCrossHair
        // tests.
        FCrossV->setVisible(false);
        FCrossH->setVisible(false);
        FCross = QPoint(-1, -1);
    });
    pcMain->addTab(Chart, QStringLiteral("Graf"));
    auto grid = [this](const char* name, const QString& title) {
        auto* v = new QTableView(pcMain);
        v->setObjectName(QString::fromLatin1(name));
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->verticalHeader()->setDefaultSectionSize(20);
        pcMain->addTab(v, title);
        return v;
    };
    grData = grid("grData", QStringLiteral("Data"));
    grEvents = grid("grEvents", QString::fromUtf8("Události"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnClose = new QPushButton(QString::fromUtf8("Zpět"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);
    resize(1100, 700);

    connect(btnShow, &QPushButton::clicked, this, [this] { Show(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(chlbSeriesAll, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        // The pointer must be read back as the type it was stored as: Show puts a QCPGraph* into
        // the void*, not a pointer to one of the derived series.
        auto* g = static_cast<QCPGraph*>(it->data(Qt::UserRole).value<void*>());
        if (!g)
            return;
        g->setVisible(it->checkState() == Qt::Checked);
        Chart->replot();
    });
}

// Takes the list items away first, because they carry pointers to the graphs that removeGraph
// deletes. The two series lists are emptied right after for the same reason.
void TfrmObjectServiceTool::ClearSeries()
{
    chlbSeriesAll->clear();
    for (QCPGraph* g : FDataSeries)
        Chart->removeGraph(g);
    for (QCPGraph* g : FServiceSeries)
        Chart->removeGraph(g);
    FDataSeries.clear();
    FServiceSeries.clear();
}

void TfrmObjectServiceTool::Show()
{
    ClearSeries();
    Chart->yAxis->setRange(-5, 40);
    const QString sn = edObject_sn->text().trimmed();
    // The end is midnight at the start of the Do day and is itself included: with Do 6.3., an
    // event at 6.3. 0:00:00 is still read, one at 0:01 is not.
    const QDateTime from = dtFrom->date().startOfDay(), to = dtTo->date().startOfDay();
    std::unique_ptr<TqorObjectData> data;
    // Filled as a local and moved into FEvents only at the end, so a failed read never leaves the
    // grid with a half-filled dataset.
    auto events = std::make_unique<TqorDataSet>();
    try {
        data = qor_object_data::ReadWide(QSqlDatabase::database(FConnection, false), sn, 4, from, to,
                                         QStringLiteral("ObjectDataUser"));
        auto rows = transport_db::Open(FConnection,
                                       QStringLiteral("SELECT object_sn, dt, idvar, value FROM objectdataservis WHERE "
                                                      "object_sn = :sn AND dt >= :dtFrom AND dt <= :dtTo ORDER BY dt"),
                                       {{QStringLiteral("sn"), sn},
                                        {QStringLiteral("dtFrom"), from},
                                        {QStringLiteral("dtTo"), to}});
        events->AddFieldDef(QStringLiteral("object_sn"), ftString, 30);
        events->AddFieldDef(QStringLiteral("datum"), ftDateTime);
        events->AddFieldDef(QStringLiteral("idvar"), ftInteger);
        events->AddFieldDef(QStringLiteral("akce"), ftString, 30);
        events->AddFieldDef(QStringLiteral("hodnota"), ftInteger);
        events->CreateDataSet();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const int idvar = rows->FieldByName(QStringLiteral("idvar")).AsInteger();
            events->Append();
            events->FieldByName(QStringLiteral("object_sn")).SetValue(rows->FieldByName(QStringLiteral("object_sn")).Value());
            events->FieldByName(QStringLiteral("datum")).SetValue(QorVarToDateTime(rows->FieldByName(QStringLiteral("dt")).Value()));
            events->FieldByName(QStringLiteral("idvar")).SetValue(idvar);
            // The name is looked up here once per row; the raw number stays in its own column for
            // ids the table does not know.
            events->FieldByName(QStringLiteral("akce")).SetValue(ServiceVariableName(idvar));
            events->FieldByName(QStringLiteral("hodnota")).SetValue(rows->FieldByName(QStringLiteral("value")).AsInteger());
            events->Post();
        }
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        // The old graphs are already removed, but they stay on the screen until the chart is
        // repainted.
        Chart->replot();
        return;
    }

    // The data grid: the rows as read.
    auto table = std::make_unique<TqorDataSet>();
    table->AddFieldDef(QStringLiteral("time_object"), ftDateTime);
    table->AddFieldDef(QStringLiteral("objectstate"), ftInteger);
    table->AddFieldDef(QStringLiteral("savereason"), ftInteger);
    for (int i = 0; i < 4; ++i) {
        // Each channel adds a value and a state column after the three fixed ones, so channel i is
        // found at 3 + 2 * i and 4 + 2 * i; channel 2 has fields 7 and 8. The filling loop below
        // relies on this order.
        table->AddFieldDef(QStringLiteral("value%1").arg(i), ftFloat);
        table->AddFieldDef(QStringLiteral("state%1").arg(i), ftInteger);
    }
    table->CreateDataSet();
    for (int r = 0; r < data->Count(); ++r) {
        table->Append();
        table->Fields(0).SetValue(data->Time(r));
        table->Fields(1).SetValue(data->ObjectState[size_t(r)]);
        table->Fields(2).SetValue(data->SaveReason[size_t(r)]);
        for (int i = 0; i < 4; ++i) {
            const double v = data->Value(i, r);
            // A missing measurement is NaN; it becomes a null field so that the grid does not get
            // NaN as a number.
            table->Fields(3 + 2 * i).SetValue(std::isnan(v) ? QVariant() : QVariant(v));
            table->Fields(4 + 2 * i).SetValue(data->State(i, r));
        }
        table->Post();
    }

    for (int i = 0; i < 4; ++i) {
        auto* g = new TqorDataLineSerie(Chart->xAxis, Chart->yAxis, i);
        g->setName(QString::fromLatin1(kDataTitles[i]));
        g->setPen(QPen(kDataColors[i], 1));
        QVector<double> keys, values;
        keys.reserve(data->Count());
        values.reserve(data->Count());
        for (int r = 0; r < data->Count(); ++r) {
            keys << QCPAxisTickerDateTime::dateTimeToKey(data->Time(r));
            // NaN is passed on unchanged here, because QCustomPlot leaves a gap in the line at
            // such a point.
            values << data->Value(i, r);
        }
        // The last argument promises that the keys are already ascending, so the chart does not
        // sort them. The rows must therefore come in time order.
        g->setData(keys, values, true);
        FDataSeries.push_back(g);
    }
    for (int k = 0; k < 15; ++k) {
        // The offset puts each variable on a base line of its own, 4 units apart, so that on/off
        // values do not cover each other.
        auto* g = new TqorServiceLineSerie(Chart->xAxis, Chart->yAxis, kServiceVariables[k].IdVar, 4.0 * k);
        g->setName(QString::fromUtf8(kServiceVariables[k].Title));
        g->setPen(QPen(kServiceColors[k], 2));
        FServiceSeries.push_back(g);
    }
    for (events->First(); !events->Eof(); events->Next()) {
        const int idvar = events->FieldByName(QStringLiteral("idvar")).AsInteger();
        TqorServiceLineSerie* g = FServiceSeries.SeriesByIdVar(idvar);
        if (!g) {
            // An event without a line is reported in the window title and left out of the chart;
            // its row stays in the events grid. With several unknown ids the last one remains in
            // the title.
            setWindowTitle(QStringLiteral("Err:%1").arg(idvar));
            continue;
        }
        // The offset is added to the stored point itself: gps is entry 3 with offset 12, so a
        // value of 1 is drawn at 13. The true value is in the grid.
        g->addData(QCPAxisTickerDateTime::dateTimeToKey(QorVarToDateTime(events->FieldByName(QStringLiteral("datum")).Value())),
                   events->FieldByName(QStringLiteral("hodnota")).AsInteger() + g->FOffset);
    }

    // Filling the list changes items, and each change would run the itemChanged handler and
    // repaint the chart. The blocker lasts until the end of Show; the single replot below draws
    // everything.
    const QSignalBlocker block(chlbSeriesAll);
    auto list = [this](QCPGraph* g, bool tick) {
        auto* it = new QListWidgetItem(g->name(), chlbSeriesAll);
        it->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(g)));
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        it->setForeground(g->pen().color());
        // Set by hand, since the handler that normally couples the tick and the visibility is
        // blocked here.
        g->setVisible(tick);
    };
    // Only the first two channels can start ticked, and only if rows were read. The other two are
    // listed and can be ticked by the user.
    for (int i = 0; i < 4; ++i)
        list(FDataSeries[size_t(i)], i < 2 && !FDataSeries[size_t(i)]->data()->isEmpty());
    for (TqorServiceLineSerie* g : FServiceSeries)
        list(g, !g->data()->isEmpty());

    // The time axis spans the first to the last measured row, again relying on time order. Without
    // rows it spans the chosen days, so service events can still be seen.
    if (data->Count() > 0)
        Chart->xAxis->setRange(QCPAxisTickerDateTime::dateTimeToKey(data->Time(0)),
                               QCPAxisTickerDateTime::dateTimeToKey(data->Time(data->Count() - 1)));
    else
        Chart->xAxis->setRange(QCPAxisTickerDateTime::dateTimeToKey(from), QCPAxisTickerDateTime::dateTimeToKey(to));
    Chart->replot();

    FData = std::move(table);
    FEvents = std::move(events);
    auto bind = [](QTableView* v, TqorDataSet* ds) {
        // A view does not delete the model it is given up for another, so each Show would leave
        // one behind. The new model is set first so that the view never refers to a deleted one;
        // on the first call old is null and the delete does nothing.
        QAbstractItemModel* old = v->model();
        v->setModel(new TqorDataSetModel(ds, v));
        delete old;
        ds->First();
        // An empty dataset has no index (0, 0) to select.
        if (ds->RecordCount() > 0)
            v->setCurrentIndex(v->model()->index(0, 0));
    };
    bind(grData, FData.get());
    bind(grEvents, FEvents.get());
}

void TfrmObjectServiceTool::MoveCrossHair(const QPoint& pos)
{
    const QRect r = Chart->axisRect()->rect();
    if (!r.contains(pos)) {
        // Repaints only if the cross-hair was showing, so further moves outside the axis area cost
        // nothing.
        if (FCross.x() >= 0) {
            FCrossV->setVisible(false);
            FCrossH->setVisible(false);
            FCross = QPoint(-1, -1);
            FOverlay->replot();
        }
        return;
    }
    // Two points fix each straight line: for a mouse at (200, 150) the vertical one passes through
    // x = 200 at the top and bottom of the axis area, the horizontal one through y = 150 at its
    // left and right.
    FCrossV->point1->setCoords(pos.x(), r.top());
    FCrossV->point2->setCoords(pos.x(), r.bottom());
    FCrossH->point1->setCoords(r.left(), pos.y());
    FCrossH->point2->setCoords(r.right(), pos.y());
    FCrossV->setVisible(true);
    FCrossH->setVisible(true);
    FCross = pos;
    FOverlay->replot();
}
