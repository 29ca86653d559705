/*
 * Builds a dialog that lists the alarm episodes of the objects in the ticked locations, one grid
 * row per episode. Button4Click collects the objects and hands them one at a time to
 * EvaluateObject, which reads the data and service rows, lets EvaluateBoxAlarms turn them into
 * episodes and appends these to ng1. The grid is the store of the result: ExportTo and ShowChart
 * read its texts back, so the column order and the date format tie these methods together.
 * Locations and objects are borrowed from the customer's model, which must outlive the dialog.
 */
#include "views/diag/fm_box_alarm_report.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"
#include "core/rows/u_qor_xml.h"
#include "views/common/u_csv_export.h"
#include "views/diag/u_box_alarm.h"
#include "views/diag/u_object_stat.h"
#include "views/openers/u_window_openers.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

struct RColumn {
    const char* Name;
    const char* Caption;
    int Width;  // 0: default, -1: hidden
};
// The order here is the column order of ng1. EvaluateObject fills its cells by position and
// ShowChart reads columns 0 to 2 as serial number, start and end, so a column moved or inserted
// here must be followed in both.
const RColumn kColumns[] = {
    {"gr1txtObject_sn", "ID", 60},   {"gr1dtDate", "Datum od", 120}, {"gr1dtDateTo", "Datum do", 120},
    {"gr1FLValue0", "Teplota", -1},  {"ng1Typ", "Typ", 0},           {"ng1Min", "Minimum", 0},
    {"ng1Max", "Maximum", 0},        {"ng1State", "Stav", 100},      {"ng1TxtMode", "Režim", 50},
    {"ng1TxtStartUp", "Náběh", 50},  {"ngLocation", "Lokalita", 150}};
constexpr int kColumnCount = int(std::size(kColumns));

const QString kDateTimeFormat = QStringLiteral("d.M.yyyy H:mm:ss");

// Splits milliseconds since 1 January 1970 into whole days and the rest of the day, with no time
// zone conversion. 2440588 is the Julian day of that date: 90000000 ms give one day and 3600000
// ms, shown as 2.1.1970 1:00:00. Expects zero or more, as the remainder must be a valid time of
// day.
QDateTime ClockToDateTime(qint64 ms)
{
    return QDateTime(QDate::fromJulianDay(ms / 86400000 + 2440588), QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
}

QString Number(double v) { return std::isnan(v) ? QString() : QString::number(v, 'f', 1); }

}  // namespace

int TfrmBoxAlarmReport::Column(const QString& name)
{
    for (int i = 0; i < kColumnCount; ++i)
        if (name == QLatin1String(kColumns[i].Name))
            return i;
    return -1;
}

TfrmBoxAlarmReport::TfrmBoxAlarmReport(QWidget* parent, TqorCustomer* customer) : QDialog(parent), FCustomer(customer)
{
    setObjectName(QStringLiteral("frmBoxAlarmReport"));
    setWindowTitle(QString::fromUtf8("Report alarmů"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1200, 700);
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    main->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Lokality"), this));
    clbLocation = new QListWidget(this);
    clbLocation->setObjectName(QStringLiteral("clbLocation"));
    clbLocation->setFixedWidth(200);
    left->addWidget(clbLocation, 1);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter typed in a date field would press
        // one of them.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", QString::fromUtf8("Označit vše"));
    Button2 = button("Button2", QString::fromUtf8("Zrušit vše"));
    left->addWidget(Button1);
    left->addWidget(Button2);

    auto* right = new QVBoxLayout;
    main->addLayout(right, 1);
    auto* bar = new QHBoxLayout;
    right->addLayout(bar);
    bar->addWidget(new QLabel(QString::fromUtf8("Vyhodnocení od:"), this));
    const QDate today = QDate::currentDate();
    dtFrom = new QDateEdit(today.addDays(-1), this);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new QDateEdit(today.addDays(1), this);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    }
    bar->addWidget(dtFrom);
    bar->addWidget(new QLabel(QStringLiteral("do:"), this));
    bar->addWidget(dtTo);
    Button4 = button("Button4", QStringLiteral("Aktualizovat"));
    bar->addWidget(Button4);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setRange(0, 0);
    pg->setValue(0);
    bar->addWidget(pg, 1);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pgMain"));
    right->addWidget(pages, 1);
    ng1 = new QTableWidget(0, kColumnCount, pages);
    ng1->setObjectName(QStringLiteral("ng1"));
    ng1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ng1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ng1->verticalHeader()->hide();
    ng1->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < kColumnCount; ++c) {
        auto* h = new QTableWidgetItem(QString::fromUtf8(kColumns[c].Caption));
        h->setData(Qt::UserRole, QString::fromLatin1(kColumns[c].Name));
        ng1->setHorizontalHeaderItem(c, h);
        if (kColumns[c].Width > 0)
            ng1->setColumnWidth(c, kColumns[c].Width);
        // A hidden column stays in the grid, so the indexes behind it do not shift and ExportTo
        // still writes it.
        ng1->setColumnHidden(c, kColumns[c].Width < 0);
    }
    pages->addTab(ng1, QString::fromUtf8("Přehled událostí"));

    auto* bottom = new QHBoxLayout;
    right->addLayout(bottom);
    bottom->addStretch(1);
    Button6 = button("Button6", QStringLiteral("Export"));
    Button5 = button("Button5", QString::fromUtf8("Zpět"));
    bottom->addWidget(Button6);
    bottom->addWidget(Button5);

    if (FCustomer)
        for (const auto& loc : FCustomer->Locations) {
            auto* it = new QListWidgetItem(loc->LocationName(), clbLocation);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
            // A borrowed pointer stored as void*; Button4Click casts it back to TqorLocation*, so
            // the type stored here must stay the same.
            it->setData(Qt::UserRole, QVariant::fromValue<void*>(loc.get()));
        }

    connect(Button1, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button4, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            Button4Click();
        } catch (const std::exception& e) {
            // Override cursors stack, so each way out restores once. Here it comes before the
            // message box, which would otherwise show the wait cursor.
            QApplication::restoreOverrideCursor();
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
            return;
        }
        QApplication::restoreOverrideCursor();
    });
    connect(Button6, &QPushButton::clicked, this, [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(), QStringLiteral("CSV (*.csv)"));
        if (name.isEmpty())
            return;
        if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            name += QStringLiteral(".csv");
        QString error;
        if (!ExportTo(name, error))
            QMessageBox::warning(this, windowTitle(), error);
    });
    connect(ng1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ShowChart(row); });
}

void TfrmBoxAlarmReport::SetAll(bool checked)
{
    for (int i = 0; i < clbLocation->count(); ++i)
        clbLocation->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Collects the objects first, so that the range of the progress bar is known before the slow part
// starts. An exception from one object ends the run and goes up to the click handler; the rows of
// the objects before it stay in the grid.
void TfrmBoxAlarmReport::Button4Click()
{
    ng1->setRowCount(0);
    FStatements = 0;
    std::vector<std::pair<TqorObject*, QString>> objects;
    for (int i = 0; i < clbLocation->count(); ++i) {
        QListWidgetItem* it = clbLocation->item(i);
        if (it->checkState() != Qt::Checked)
            continue;
        auto* loc = static_cast<TqorLocation*>(it->data(Qt::UserRole).value<void*>());
        for (const auto& o : loc->Objects())
            objects.emplace_back(o.get(), loc->LocationName());
    }
    pg->setRange(0, int(objects.size()));
    pg->setValue(0);
    for (const auto& [o, name] : objects) {
        EvaluateObject(o, name);
        pg->setValue(pg->value() + 1);
        // The evaluation runs on the main thread, so the window can repaint only here, between two
        // objects.
        QCoreApplication::processEvents();
    }
    // Times of day are read in full.
    ng1->resizeColumnsToContents();
}

void TfrmBoxAlarmReport::EvaluateObject(TqorObject* o, const QString& locationName)
{
    // Slot i holds the limits and the name of element i, and the Sensor of an episode indexes the
    // same slots. Elements past the eighth are left out; a missing element keeps its slot at the
    // defaults.
    RHap haps[8];
    QString names[8];
    for (int i = 0; i < 8 && i < o->ObjectElements.Count(); ++i) {
        TqorElement* e = o->ObjectElements.GetItem(i)->Element();
        if (!e)
            continue;
        // NaN marks a limit that cannot be read because the element has no XML fields.
        auto limit = [e](const char* n) {
            return e->XmlFields() ? XmlValueToNumber(e->XmlFields()->GetFieldByName(QString::fromLatin1(n))) : NAN;
        };
        haps[i].am = limit("alarm_min");
        haps[i].ax = limit("alarm_max");
        haps[i].hm = limit("crash_min");
        haps[i].hx = limit("crash_max");
        names[i] = e->FieldStr(QStringLiteral("name"));
    }
    // Both ends are midnights, so a period from 3.5. to 5.5. ends at 5.5. 0:00. The preset end,
    // tomorrow, therefore takes in the whole of today.
    const QDateTime from = dtFrom->date().startOfDay(), to = dtTo->date().startOfDay();
    const auto data = o->GetObjectData(from, to, QStringLiteral("ObjectDatauser"), 4, false);
    ++FStatements;
    // The mode and start-up at the start: each variable's last row before
    // the period, however old; then the rows of the period.
    const QString sn = o->FieldStr(QStringLiteral("object_sn"));
    const QSqlDatabase db = QSqlDatabase::database(o->DbMain()->ServerConnectionName(o->ci), false);
    const std::vector<RBoxAlarmService> service = ReadBoxAlarmService(db, sn, from, to);
    FStatements += 2;
    const std::vector<RBoxAlarmRow> rows = EvaluateBoxAlarms(*data, service, haps);
    ng1->setUpdatesEnabled(false);
    for (const RBoxAlarmRow& r : rows) {
        const int row = ng1->rowCount();
        ng1->insertRow(row);
        // The array follows kColumns position by position. A Min of 999 and a Max of -999 count as
        // not set and give empty cells, as does an end of 0, which marks an episode still open.
        const QString cells[kColumnCount] = {
            sn,
            ClockToDateTime(r.From).toString(kDateTimeFormat),
            r.To ? ClockToDateTime(r.To).toString(kDateTimeFormat) : QString(),
            Number(r.Value),
            names[r.Sensor],
            r.Min != 999 ? Number(r.Min) : QString(),
            r.Max != -999 ? Number(r.Max) : QString(),
            BoxAlarmStateText(r.State),
            r.Mode == 1 ? QStringLiteral("Akt.") : QStringLiteral("Pas."),
            r.StartUp > 0 ? QStringLiteral("ano") : QString(),
            locationName};
        for (int c = 0; c < kColumnCount; ++c)
            ng1->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    ng1->setUpdatesEnabled(true);
}

// Writes the texts of the grid and not the values behind them, so numbers carry the rounding of
// the display: 7.96 is exported as 8.0. A cell without an item becomes an empty field, which keeps
// the lines equally long.
bool TfrmBoxAlarmReport::ExportTo(const QString& fileName, QString& error)
{
    std::vector<QStringList> lines;
    QStringList header;
    for (int c = 0; c < kColumnCount; ++c)
        header << ng1->horizontalHeaderItem(c)->text();
    lines.push_back(header);
    for (int r = 0; r < ng1->rowCount(); ++r) {
        QStringList l;
        for (int c = 0; c < kColumnCount; ++c)
            l << (ng1->item(r, c) ? ng1->item(r, c)->text() : QString());
        lines.push_back(l);
    }
    return WriteCsvFile(fileName, lines, error);
}

// Finds the object and the period from the cell texts alone; the start and end are parsed with the
// format that wrote them, so the two uses of kDateTimeFormat must agree.
void TfrmBoxAlarmReport::ShowChart(int row)
{
    if (!FCustomer || row < 0 || row >= ng1->rowCount())
        return;
    TqorObject* o = FCustomer->GetObjectBySn(ng1->item(row, 0)->text());
    if (!o || !WindowOpeners().ObjectData)
        return;
    const QDateTime from = QDateTime::fromString(ng1->item(row, 1)->text(), kDateTimeFormat);
    QDateTime to = QDateTime::fromString(ng1->item(row, 2)->text(), kDateTimeFormat);
    // An episode still open runs to the end of the period.
    if (!to.isValid())
        to = dtTo->date().startOfDay();
    // An hour is added on both sides to show the surroundings of the episode: 10:15 to 10:40 opens
    // the chart from 9:15 to 11:40.
    WindowOpeners().ObjectData(this, o, o->Location(), from.addSecs(-3600), to.addSecs(3600));
}
