/*
 * Dialog with the GPS history of one object: a list of days, a map, a table of fixes and a table
 * of events. AddParam sets the object and FillDays lists the days that have fixes. ShowRoute loads
 * the selected day, fills both tables and draws the thinned route and the event points.
 * LastPosition adds the newest recent fix to the same point group. ExportTo writes the event table
 * as it stands, so it depends on what ShowRoute loaded last.
 */
#include "views/gps/fm_gps_journal.h"

#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"
#include "views/common/u_csv_export.h"
#include "views/common/u_view_rules.h"
#include "views/map/u_tile_map.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Name of the map group shared by the event points and the last position; ShowRoute clears both
// together.
const QString kPoints = QStringLiteral("POINT");
constexpr qint64 kDayMs = 86400000;
// The Julian day number of 1 January 1970, which ties a millisecond count from that date to QDate.
constexpr qint64 kJulian1970 = 2440588;

// Splits a count of milliseconds into whole days and the time within the day: 90061000 is one day
// and 3661000 ms, so 2 January 1970 1:01:01. No time zone shift is applied. The count is expected
// to be zero or more, as a negative remainder is no valid QTime.
QDateTime ClockToDateTime(qint64 ms)
{
    return QDateTime(QDate::fromJulianDay(ms / kDayMs + kJulian1970), QTime::fromMSecsSinceStartOfDay(int(ms % kDayMs)));
}

QString TimeText(const QVariant& v)
{
    return ClockToDateTime(qor_object_data::ClockMsOf(v)).toString(QStringLiteral("d.M.yyyy H:mm:ss"));
}

QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& captions)
{
    auto* g = new QTableWidget(0, int(captions.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(captions);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

// Appends at the end, so right after a call the new row is rowCount() - 1; FillDays and ShowRoute
// rely on that.
void AddRow(QTableWidget* g, const QStringList& cells)
{
    const int r = g->rowCount();
    g->insertRow(r);
    for (int c = 0; c < cells.size(); ++c)
        g->setItem(r, c, new QTableWidgetItem(cells[c]));
}

}  // namespace

// Great-circle distance in kilometres between two points given in degrees, by the spherical law of
// cosines. The angle in degrees is turned into miles and then kilometres, about 111.19 km per
// degree, so (0, 0) to (0, 1) gives 111.19.
double distance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double rad = 3.14159265358979323846 / 180.0;
    const double c = std::sin(lat1 * rad) * std::sin(lat2 * rad) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon1 - lon2) * rad);
    // Rounding can lift c slightly above 1 for two equal points, and acos would then return NaN.
    // In ShowRoute that would stay in the running sum and stop the route line from growing.
    const double d = std::acos(std::clamp(c, -1.0, 1.0)) / rad;
    return d * 69.09 * 1.609344;
}

// Builds the three tabs and the bottom bar, sets the starting map view and links the buttons. No
// data is read until AddParam supplies the object.
TfrmGPSJournal::TfrmGPSJournal(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGPSJournal"));
    setWindowTitle(QString::fromUtf8("GPS Žurnál"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1300, 800);
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, windowTitle(), t); };

    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl, 1);

    // "Mapa"
    auto* mapPage = new QWidget(PageControl);
    mapPage->setObjectName(QStringLiteral("tsMap"));
    auto* ml = new QHBoxLayout(mapPage);
    auto* side = new QVBoxLayout;
    ml->addLayout(side);
    ngGPSDay = Grid(mapPage, "ngGPSDay", {QStringLiteral("Datum"), QString::fromUtf8("Počet")});
    ngGPSDay->setFixedWidth(200);
    side->addWidget(ngGPSDay, 1);
    dtStart = new QDateEdit(QDate::currentDate(), mapPage);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtStart->setCalendarPopup(true);
    dtStart->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    side->addWidget(dtStart);
    auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        // In a QDialog, auto-default buttons react to Enter; this turns that off, so Enter in the
        // date field does not press one.
        b->setAutoDefault(false);
        return b;
    };
    btnPeriod = button(mapPage, "btnPeriod", QString::fromUtf8("Vybrat období"));
    side->addWidget(btnPeriod);
    NxButton1 = button(mapPage, "NxButton1", QString::fromUtf8("Zobrazit jízdu"));
    NxButton1->setEnabled(false);
    side->addWidget(NxButton1);
    btnLastPosition = button(mapPage, "btnLastPosition", QString::fromUtf8("Poslední pozice"));
    side->addWidget(btnLastPosition);
    cbNoHandHeld = new QCheckBox(QString::fromUtf8("Nezobrazovat zastávky"), mapPage);
    cbNoHandHeld->setObjectName(QStringLiteral("cbNoHandHeld"));
    cbNoHandHeld->setChecked(true);
    side->addWidget(cbNoHandHeld);
    auto* mapCol = new QVBoxLayout;
    ml->addLayout(mapCol, 1);
    map = new TqorTileMap(mapPage);
    map->setObjectName(QStringLiteral("map"));
    mapCol->addWidget(map, 1);
    lblAdresa = new QLabel(QStringLiteral("---"), mapPage);
    lblAdresa->setObjectName(QStringLiteral("lblAdresa"));
    mapCol->addWidget(lblAdresa);
    PageControl->addTab(mapPage, QStringLiteral("Mapa"));

    // "Tabulka"
    auto* tablePage = new QWidget(PageControl);
    tablePage->setObjectName(QStringLiteral("tsTable"));
    auto* tl = new QVBoxLayout(tablePage);
    ngGPS = Grid(tablePage, "ngGPS",
                 {QStringLiteral("Datum a čas"), QString::fromUtf8("Šířka (latitude)"), QString::fromUtf8("Délka  (longitude)"),
                  QString::fromUtf8("Vzdálenost [km]"), QStringLiteral("Zobrazeno")});
    ngGPS->setColumnWidth(0, 140);
    ngGPS->setColumnWidth(1, 120);
    ngGPS->setColumnWidth(2, 120);
    ngGPS->setColumnWidth(3, 110);
    tl->addWidget(ngGPS, 1);
    lblCache = new QLabel(tablePage);
    lblCache->setObjectName(QStringLiteral("lblCache"));
    tl->addWidget(lblCache);
    PageControl->addTab(tablePage, QStringLiteral("Tabulka"));

    // "Události"
    auto* eventPage = new QWidget(PageControl);
    eventPage->setObjectName(QStringLiteral("tsEvents"));
    auto* el = new QVBoxLayout(eventPage);
    ngEvent = Grid(eventPage, "ngEvent",
                   {QString::fromUtf8("Kód"), QString::fromUtf8("Datum a čas"), QString::fromUtf8("ID zprávy"),
                    QStringLiteral("PKJ"), QString::fromUtf8("Replikováno"), QStringLiteral("GPS ID")});
    ngEvent->setColumnWidth(0, 160);
    ngEvent->setColumnWidth(1, 140);
    el->addWidget(ngEvent, 1);
    PageControl->addTab(eventPage, QString::fromUtf8("Události"));

    auto* bottom = new QHBoxLayout;
    main->addLayout(bottom);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    bottom->addWidget(ProgressBar, 1);
    bottom->addStretch(1);
    btnExport = button(this, "btnExport", QStringLiteral("Export"));
    btnBack = button(this, "btnBack", QString::fromUtf8("Zpět"));
    bottom->addWidget(btnExport);
    bottom->addWidget(btnBack);

    map->SetMaxZoom(19);
    lblCache->setText(TileCacheDir());
    map->SetCenter(49.7561086, 15.6625278, 8);
    map->ClearLine();
    PageControl->setCurrentIndex(0);

    // "Zobrazit jízdu" only after three seconds.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once: after the button has been enabled, nothing in this class disables it again.
    Timer1->setSingleShot(true);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { NxButton1->setEnabled(true); });
    Timer1->start();

    connect(btnPeriod, &QPushButton::clicked, this, [this] { FillDays(); });
    connect(NxButton1, &QPushButton::clicked, this, [this] { ShowRoute(); });
    connect(btnLastPosition, &QPushButton::clicked, this, [this] { LastPosition(); });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(), QStringLiteral("CSV (*.csv)"));
        if (name.isEmpty())
            return;
        // A missing extension is added whatever its case: "trip" becomes "trip.csv", while
        // "trip.CSV" stays as it is.
        if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            name += QStringLiteral(".csv");
        QString error;
        if (!ExportTo(name, error))
            QMessageBox::warning(this, windowTitle(), error);
    });
}

// Without an object or its main database the result is an invalid QSqlDatabase. The argument false
// returns the named connection without opening it.
QSqlDatabase TfrmGPSJournal::Db() const
{
    if (!FParam || !FParam->DbMain())
        return QSqlDatabase();
    return QSqlDatabase::database(FParam->DbMain()->ServerConnectionName(FParam->ci), false);
}

int TfrmGPSJournal::CustomerId() const { return FParam ? FParam->ci.customer_id : 0; }

// Sets the object and lists its days at once. The name is appended to the current title, so the
// dialog is meant to receive one object in its lifetime. A null object leaves it without data.
void TfrmGPSJournal::AddParam(TqorObject* aParam)
{
    FParam = aParam;
    if (!FParam)
        return;
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + FParam->UserObjectName());
    FillDays();
}

// Counts the fixes per day, newest day first, from midnight of dtStart to midnight eight days
// later, both ends included. A start of 1 May therefore reaches through 8 May and takes in a fix
// stamped exactly 9 May 0:00.
void TfrmGPSJournal::FillDays()
{
    ngGPSDay->setRowCount(0);
    if (!FParam)
        return;
    const QSqlDatabase db = Db();
    // How a timestamp is cut to its day depends on the database engine. The same expression fills
    // each %1 below, so SELECT, GROUP BY and ORDER BY agree.
    const QString day = TqorSqlDialect::DayExpression(TqorSqlDialect::EngineOf(db), QStringLiteral("dt"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT %1 AS den, COUNT(*) FROM QorObjectGPS WHERE object_sn = :sn AND dt >= :a "
                                          "AND dt <= :b GROUP BY %1 ORDER BY %1 DESC")
                               .arg(day),
                           TqorParams{{QStringLiteral("sn"), FParam->FieldStr(QStringLiteral("object_sn"))},
                                      {QStringLiteral("a"), dtStart->date().startOfDay()},
                                      {QStringLiteral("b"), dtStart->date().addDays(8).startOfDay()}});
    while (q.next()) {
        // The day may arrive as a date or as text. From text, the first ten characters are read as
        // an ISO date: "2024-05-01 00:00:00" gives 1 May 2024.
        const QDate d = q.value(0).typeId() == QMetaType::QDate ? q.value(0).toDate()
                                                                : QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
        AddRow(ngGPSDay, {d.toString(QStringLiteral("d.M.yyyy")), q.value(1).toString()});
        // The date itself is kept beside its display text, so ShowRoute need not parse "1.5.2024"
        // back.
        ngGPSDay->item(ngGPSDay->rowCount() - 1, 0)->setData(Qt::UserRole, d);
    }
}

// Loads the selected day into both tables and onto the map. Earlier rows, points and line are
// removed first, so the view holds a single day. The fixes are read in full before any is drawn,
// because the progress bar needs their number.
void TfrmGPSJournal::ShowRoute()
{
    const auto sel = ngGPSDay->selectionModel()->selectedRows();
    const int row = sel.isEmpty() ? -1 : sel.first().row();
    if (row < 0 || !FParam) {
        ShowMessage(QString::fromUtf8("V přehledu záznamů, vyberte, prosím, požadovaný den. "));
        return;
    }
    const QDate day = ngGPSDay->item(row, 0)->data(Qt::UserRole).toDate();
    ngGPS->setRowCount(0);
    ngEvent->setRowCount(0);
    ProgressBar->setValue(0);
    ProgressBar->show();
    if (map->HasGroup(kPoints))
        map->ClearGroup(kPoints);
    const QSqlDatabase db = Db();
    const TqorViewRules& rules = ViewRules(CustomerId());
    // Unlike in FillDays, the upper bound is used with <, so a fix at the next midnight belongs to
    // the following day.
    const TqorParams params{{QStringLiteral("sn"), FParam->FieldStr(QStringLiteral("object_sn"))},
                            {QStringLiteral("a"), day.startOfDay()},
                            {QStringLiteral("b"), day.addDays(1).startOfDay()}};
    QString filter;
    // Under this customer rule, fixes that a message names as its source (gps_id_src) are left out
    // of the route.
    if (rules.GpsJournalSkipSourceFixes)
        filter += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM qord_message m WHERE m.gps_id_src = g.gps_id)");
    // With the box ticked, fixes that carry a message are left out of the route as well. The event
    // query below does not use this filter, so their points and event rows still appear.
    if (cbNoHandHeld->isChecked())
        filter += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM qord_message m WHERE m.gps_id = g.gps_id)");
    struct RFix {
        QVariant Dt;
        double Lat, Lon;
    };
    std::vector<RFix> fixes;
    {
        // The enclosing block ends this query before the event query starts on the same
        // connection.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT g.dt, g.latitude, g.longitude FROM QorObjectGPS g WHERE "
                                              "g.object_sn = :sn AND g.dt >= :a AND g.dt < :b%1 ORDER BY g.dt")
                                   .arg(filter),
                               params);
        while (q.next())
            fixes.push_back({q.value(0), q.value(1).toDouble(), q.value(2).toDouble()});
    }
    // When the customer rule is off, the event table stays empty and an export holds just the
    // header line. When on, the LEFT JOIN keeps events with no matching order, leaving their PKJ
    // cell blank, and DISTINCT stops repeated backup rows from multiplying an event.
    if (rules.GpsJournalEvents) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral("SELECT m.barcode, g.dt, m.message_id, p.prikaz_jizdy, m.replicated, m.gps_id, g.latitude, "
                           "g.longitude FROM QorObjectGPS g JOIN qord_message m ON m.gps_id = g.gps_id LEFT JOIN (SELECT "
                           "DISTINCT prikaz_jizdy, arli_ok, arli_chyba FROM PELX_PRIKAZ_JIZDY_BACKUP) p ON (p.arli_ok = "
                           "m.barcode OR p.arli_chyba = m.barcode) WHERE g.object_sn = :sn AND g.dt >= :a AND g.dt < :b "
                           "ORDER BY g.dt, m.message_id"),
            params);
        while (q.next()) {
            const QString when = TimeText(q.value(1));
            RMapPoint pt;
            pt.Lat = q.value(6).toDouble();
            pt.Lon = q.value(7).toDouble();
            pt.Color = QColor(0, 0, 255);
            pt.Scale = 1.3;
            pt.Hint = q.value(0).toString() + QStringLiteral(" | ") + when + QStringLiteral(" | ") + q.value(2).toString();
            map->AddPoint(kPoints, pt);
            // A replicated value of 100 or more shows as ANO; 99, NULL or text that is not a
            // number shows as NE.
            AddRow(ngEvent, {q.value(0).toString(), when, q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toInt() > 99 ? QStringLiteral("ANO") : QStringLiteral("NE"), q.value(5).toString()});
        }
    }
    ProgressBar->setMaximum(int(fixes.size()) + 2);
    map->ClearLine();
    // The start point (-1, -1) stands for "no fix yet". From a fix near the map's first centre it
    // is thousands of kilometres away, which pushes sum over the limit at once, so the route line
    // begins at the first fix.
    double prevLat = -1, prevLon = -1, sum = 0;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const RFix& f = fixes[i];
        AddRow(ngGPS, {TimeText(f.Dt), QString::number(f.Lat, 'g', 10), QString::number(f.Lon, 'g', 10), QString(), QString()});
        const double d = distance(prevLat, prevLon, f.Lat, f.Lon);
        prevLat = f.Lat;
        prevLon = f.Lon;
        const int r = ngGPS->rowCount() - 1;
        // The first row's distance would be measured from the made-up start point, so its cell
        // stays empty.
        if (i > 0)
            ngGPS->item(r, 3)->setText(QString::number(d, 'f', 2));
        sum += std::abs(d);
        // Thins the line to one point per kilometre or so of travel. Steps of 0.4, 0.5 and 0.3 km
        // bring sum to 1.2 at the third fix, which joins the line and is marked "Ano"; sum then
        // restarts from 0. The table still lists the fixes in between.
        if (sum > 1) {
            sum = 0;
            map->AddLinePoint(f.Lat, f.Lon);
            ngGPS->item(r, 4)->setText(QStringLiteral("Ano"));
        }
        ProgressBar->setValue(ProgressBar->value() + 1);
        // Lets the window repaint and the bar move while a long day is being worked through.
        QCoreApplication::processEvents();
    }
    // The event points get a higher order than the line, so that the route does not cover them.
    map->SetLineZOrder(2);
    map->SetGroupZOrder(kPoints, 5);
    // The route in view: its first fix in the middle.
    if (!fixes.empty())
        map->SetCenter(fixes.front().Lat, fixes.front().Lon, std::max(map->Zoom(), 9));
    ProgressBar->hide();
}

// Marks the newest fix of the last 30 days on the map in two steps: first its time, then its
// coordinates. Each step reports its own error, cut to 400 characters. If there is no fix in that
// span, the call ends without a message.
void TfrmGPSJournal::LastPosition()
{
    lblAdresa->setText(QStringLiteral(" --- "));
    if (!FParam)
        return;
    const QString sn = FParam->FieldStr(QStringLiteral("object_sn"));
    QVariant last;
    try {
        QSqlQuery q(Db());
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT MAX(dt) FROM QorObjectGPS WHERE object_sn = :sn AND dt > :since"),
                               TqorParams{{QStringLiteral("sn"), sn},
                                          {QStringLiteral("since"), QDateTime::currentDateTime().addDays(-30)}});
        if (q.next())
            last = q.value(0);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8("Nelze vybrat poslední datum GPS souřadnice.  err(") +
                    QString::fromUtf8(e.what()).left(400) + u')');
        return;
    }
    // MAX over no rows still returns one row, holding NULL, so this test and not q.next() detects
    // that nothing was found.
    if (last.isNull())
        return;
    try {
        QSqlQuery q(Db());
        q.setForwardOnly(true);
        // The time read above goes through milliseconds back to a QDateTime, so the parameter has
        // that type whatever the driver returned for MAX(dt).
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT latitude, longitude FROM QorObjectGPS WHERE object_sn = :sn AND dt = :dt"),
                               TqorParams{{QStringLiteral("sn"), sn},
                                          {QStringLiteral("dt"), ClockToDateTime(qor_object_data::ClockMsOf(last))}});
        if (q.next()) {
            RMapPoint pt;
            pt.Lat = q.value(0).toDouble();
            pt.Lon = q.value(1).toDouble();
            pt.Color = QColor(0, 0x80, 0);
            pt.Scale = 1.3;
            pt.Hint = QStringLiteral("Box");
            // Joins the group without clearing it, so the marker appears beside the event points
            // of a route already shown and lasts until the next ShowRoute.
            map->AddPoint(kPoints, pt);
        }
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8("Nelze vybrat poslední GPS souřadnici.  err(") + QString::fromUtf8(e.what()).left(400) +
                    u')');
    }
}

// Writes the event table, not the fixes, whichever tab is open: a line of column captions, then
// the rows in grid order. The result and the error text come from WriteCsvFile.
bool TfrmGPSJournal::ExportTo(const QString& fileName, QString& error)
{
    std::vector<QStringList> lines;
    QStringList header;
    for (int c = 0; c < ngEvent->columnCount(); ++c)
        header << ngEvent->horizontalHeaderItem(c)->text();
    lines.push_back(header);
    for (int r = 0; r < ngEvent->rowCount(); ++r) {
        QStringList l;
        // A cell without an item becomes an empty string, so that each line has as many fields as
        // the header.
        for (int c = 0; c < ngEvent->columnCount(); ++c)
            l << (ngEvent->item(r, c) ? ngEvent->item(r, c)->text() : QString());
        lines.push_back(l);
    }
    TqorCsvOptions o;
    o.TrailingSeparator = true;
    return WriteCsvFile(fileName, lines, error, o);
}
