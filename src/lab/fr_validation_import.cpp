/*
 * Loads validation measurements from a text file, a picked laboratory measurement or a remote
 * PostgreSQL database into a local dataset, lets the user correct them and creates a validation
 * chart from them. The sources end in Fill, which replaces the dataset's rows, and AfterLoad,
 * which resets the import window and redraws. Corrections change a copy taken from Rows and write
 * it back with Fill, so grid, chart and import share one set of rows. The constructor builds
 * dataset and controls; Initialize adds the chart, and without it the drawing steps are skipped.
 * CreateChart hands the dataset, window, hidden sensors and mapping to the data module.
 */
#include "lab/fr_validation_import.h"

#include "core/base/u_logging.h"
#include "core/model/u_qor_object.h"
#include "lab/u_lab_rules.h"
#include "lab/u_val_data_model.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The Czech texts are UTF-8 literals, so they are decoded as such before they reach a control or a
// message.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The object name is plain Latin-1 and the caption UTF-8, hence the two conversions. The parent
// owns the button.
QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Starts at today's midnight, so a fresh box has no stray minutes or seconds, although the format
// lets the user enter them.
QDateTimeEdit* DateTimeBox(QWidget* parent, const char* name)
{
    auto* d = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("d.M.yyyy H:mm:ss"));
    d->setCalendarPopup(true);
    return d;
}

}  // namespace

// Port and database fall back to defaults when the configuration has no value. The port is read as
// text, so an entry that is not a number becomes 0 through toInt.
RRemoteDbSettings RemoteValidationDbSettings()
{
    RRemoteDbSettings s;
    s.Host = LabConfigValue(QStringLiteral("Wexa902Host"));
    s.Port = LabConfigValue(QStringLiteral("Wexa902Port"), QStringLiteral("5432")).toInt();
    s.Database = LabConfigValue(QStringLiteral("Wexa902Database"), TqorLabRules::RemoteValidationAlias());
    s.User = LabConfigValue(QStringLiteral("Wexa902User"));
    s.Password = LabConfigValue(QStringLiteral("Wexa902Password"));
    return s;
}

// The field definitions must come before CreateDataSet, and the dataset before BuildUi, because
// the grid's model is built on it. The field order recNo, time, p0, p1 and so on is a contract:
// Rows and Fill address the columns by position.
TfrValidationImport::TfrValidationImport(QWidget* parent, TdmCV* dm) : QWidget(parent), FDm(dm)
{
    setObjectName(QStringLiteral("TfrValidationImport"));
    Hooks = TValUserHooks::Dialogs(this);
    mdValChartData = new TqorDataSet(this);
    mdValChartData->setObjectName(QStringLiteral("mdValChartData"));
    mdValChartData->AddFieldDef(QStringLiteral("recNo"), ftInteger);
    mdValChartData->AddFieldDef(QStringLiteral("time"), ftDateTime);
    for (int i = 0; i < kValSensors; ++i)
        mdValChartData->AddFieldDef(QStringLiteral("p%1").arg(i), ftFloat);
    mdValChartData->CreateDataSet();
    // A replaceable function, so LoadAuto does not depend on the dialog itself. nullopt means the
    // user cancelled, which differs from an accepted but empty text.
    PickMeasuredData = [this](const QString& sn) -> std::optional<QString> {
        TfmCVLAB_GetData dlg(this, LabSettings);
        dlg.Init(sn);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.MeasuredData();
    };
    BuildUi();
}

TfrValidationImport::~TfrValidationImport() = default;

// Without a ShowMessage hook the text is dropped and the caller carries on.
void TfrValidationImport::Message(const QString& text)
{
    if (Hooks.ShowMessage)
        Hooks.ShowMessage(text);
}

// Shows nothing for an empty list. With 25 errors the message has the first 20 and a last line
// that counts the other 5.
void TfrValidationImport::ShowErrors(const QStringList& errors)
{
    if (errors.isEmpty())
        return;
    // One message for many bad lines, not a dialog per line.
    constexpr int kShown = 20;
    QStringList shown = errors.mid(0, kShown);
    if (errors.size() > kShown)
        shown << S("… a dalších %1 řádků").arg(errors.size() - kShown);
    Message(shown.join(u'\n'));
}

// Builds the controls from top to bottom: sources, import window and corrections, chart panel,
// mapping lists, grid. The chart panel stays empty here; Initialize finds it by its object name
// and puts the chart into its layout.
void TfrValidationImport::BuildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    auto* sources = new QHBoxLayout;
    QPushButton* b = Button(this, "btnLoadFile", "Nahrát ze souboru");
    connect(b, &QPushButton::clicked, this, [this] {
        // An absent hook gives the same empty name as a cancelled dialog, so both end without
        // loading.
        const QString f = Hooks.OpenFileName ? Hooks.OpenFileName(S("Nahrát ze souboru"), S("Textové soubory (*.txt *.csv);;Všechny soubory (*)"))
                                             : QString();
        if (!f.isEmpty())
            LoadFile(f);
    });
    sources->addWidget(b);
    b = Button(this, "btnLoadAuto", "Nahrát auto");
    connect(b, &QPushButton::clicked, this, [this] { LoadAuto(); });
    sources->addWidget(b);
    auto* remote = new QGroupBox(TqorLabRules::RemoteValidationAlias(), this);
    remote->setObjectName(QStringLiteral("gbRemote"));
    auto* rl = new QHBoxLayout(remote);
    rl->setContentsMargins(4, 2, 4, 2);
    edRemoteObject = new QLineEdit(TqorLabRules::RemoteValidationObjectDefault(), remote);
    edRemoteObject->setObjectName(QStringLiteral("edRemoteObject"));
    edRemoteObject->setMaximumWidth(80);
    rl->addWidget(edRemoteObject);
    dtRemoteFrom = DateTimeBox(remote, "dtRemoteFrom");
    dtRemoteTo = DateTimeBox(remote, "dtRemoteTo");
    dtRemoteTo->setDateTime(dtRemoteFrom->dateTime().addSecs(90 * 60));
    // The end follows the start by 90 minutes: a start of 10:00 gives 11:30. An end set by hand is
    // overwritten the next time editing of the start finishes, so the start has to be entered
    // first.
    connect(dtRemoteFrom, &QDateTimeEdit::editingFinished, this,
            [this] { dtRemoteTo->setDateTime(dtRemoteFrom->dateTime().addSecs(90 * 60)); });
    rl->addWidget(dtRemoteFrom);
    rl->addWidget(dtRemoteTo);
    b = Button(remote, "btnImport", "Import");
    connect(b, &QPushButton::clicked, this, [this] { ImportRemote(); });
    rl->addWidget(b);
    sources->addWidget(remote);
    sources->addStretch();
    root->addLayout(sources);

    auto* window = new QHBoxLayout;
    window->addWidget(new QLabel(S("Importovat od:"), this));
    dtImportFrom = DateTimeBox(this, "dtImportFrom");
    window->addWidget(dtImportFrom);
    window->addWidget(new QLabel(S("Importovat do"), this));
    dtImportTo = DateTimeBox(this, "dtImportTo");
    window->addWidget(dtImportTo);
    dtMeasureDate = DateTimeBox(this, "dtMeasureDate");
    window->addWidget(dtMeasureDate);
    b = Button(this, "btnMeasureDate", "Nastavit datum měření");
    connect(b, &QPushButton::clicked, this, &TfrValidationImport::SetMeasurementDate);
    window->addWidget(b);
    seReplaceSensor = new QSpinBox(this);
    seReplaceSensor->setObjectName(QStringLiteral("seReplaceSensor"));
    // Sensors are numbered from 0; with 16 of them the box offers 0 to 14.
    seReplaceSensor->setRange(0, kValSensors - 2);
    window->addWidget(seReplaceSensor);
    b = Button(this, "btnReplace", "Nahradit hodnoty");
    connect(b, &QPushButton::clicked, this, [this] {
        const QString f = Hooks.OpenFileName ? Hooks.OpenFileName(S("Nahradit hodnoty"), S("Textové soubory (*.txt *.csv);;Všechny soubory (*)"))
                                             : QString();
        if (!f.isEmpty())
            ReplaceValues(f);
    });
    window->addWidget(b);
    window->addStretch();
    b = Button(this, "btnCreateChart", "Založit nový graf");
    connect(b, &QPushButton::clicked, this, [this] { CreateChart(); });
    window->addWidget(b);
    b = Button(this, "btnInsertIntoChart", "Vložit do vybraného grafu");
    b->setEnabled(false);
    window->addWidget(b);
    root->addLayout(window);

    auto* chartPanel = new QWidget(this);
    chartPanel->setObjectName(QStringLiteral("pnlChart"));
    auto* cpl = new QVBoxLayout(chartPanel);
    cpl->setContentsMargins(0, 0, 0, 0);
    root->addWidget(chartPanel, 3);

    // The mapping lists, one under each sensor column.
    auto* lists = new QHBoxLayout;
    lists->setSpacing(0);
    // "Def." shares the width of the grid's time column.
    lists->addSpacing(146 - 40);
    b = Button(this, "btnDefMapping", "Def.");
    b->setFixedWidth(40);
    connect(b, &QPushButton::clicked, this, &TfrValidationImport::ResetMapping);
    lists->insertWidget(0, b);
    for (int i = 0; i < kValSensors; ++i) {
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("cbImportIdx%1").arg(i));
        for (int k = 0; k < kValSensors; ++k)
            c->addItem(QString::number(k));
        c->setCurrentIndex(i);
        c->setFixedWidth(56);
        // Choosing 5 in list 2 sets list 5 to 2. That change sends the same signal from list 5,
        // and FSwapping makes the nested call return at once. Index -1, an empty choice, is
        // ignored.
        connect(c, &QComboBox::currentIndexChanged, this, [this, i](int k) {
            if (FSwapping || k < 0 || k == i)
                return;
            // One choice exchanges two sensors.
            FSwapping = true;
            cbImportIdx[size_t(k)]->setCurrentIndex(i);
            FSwapping = false;
        });
        cbImportIdx[size_t(i)] = c;
        lists->addWidget(c);
    }
    lists->addStretch();
    root->addLayout(lists);

    grData = new QTableView(this);
    grData->setObjectName(QStringLiteral("grData"));
    // The model gets a function and not a value, so it can read the current invisibleelement after
    // each toggle.
    FDataModel = new TValDataModel(mdValChartData, QStringLiteral("time"), [this] { return invisibleelement; }, this);
    grData->setModel(FDataModel);
    grData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grData->setSelectionMode(QAbstractItemView::SingleSelection);
    grData->verticalHeader()->setDefaultSectionSize(20);
    grData->verticalHeader()->hide();
    grData->setColumnWidth(0, 146);
    for (int i = 1; i <= kValSensors; ++i)
        grData->setColumnWidth(i, 56);
    FHeader = grData->horizontalHeader();
    // Mouse events of a Qt scroll area arrive at its viewport, so the filter must be installed
    // there and not on the header itself.
    FHeader->viewport()->installEventFilter(this);
    // Keeps the dataset's current record on the selected grid row; SetMeasurementDate starts from
    // that record.
    connect(grData->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid())
            mdValChartData->SetRecNo(cur.row());
    });
    root->addWidget(grData, 2);
}

// Expects the controls of BuildUi. When the validation source is not available it reports that and
// leaves without a chart; loading and corrections still work on the grid. Each successful call
// creates a chart and its connections.
void TfrValidationImport::Initialize()
{
    FqorObjectSource = ValidationSourceElements();
    if (!FqorObjectSource) {
        Message(S("Nelze nalezt validacni objekt, zakaznik 900 nepripojen "));
        return;
    }
    FqorChart = new TqorChart(findChild<QWidget*>(QStringLiteral("pnlChart")));
    FqorChart->setObjectName(QStringLiteral("FqorChart"));
    FqorChart->parentWidget()->layout()->addWidget(FqorChart);
    FqorChart->SetValidation(true);
    FqorChart->Initialize(*FqorObjectSource);
    FqorChart->BottomAxis()->setTickLabelRotation(0);
    // Copies the visible time range into the import window, so zooming in on a part of the
    // measurement selects that part for CreateChart.
    const auto takeWindow = [this] {
        const QCPRange r = FqorChart->BottomAxis()->range();
        dtImportFrom->setDateTime(TqorChart::KeyToTime(r.lower));
        dtImportTo->setDateTime(TqorChart::KeyToTime(r.upper));
    };
    connect(FqorChart, &TqorChart::Zoomed, this, takeWindow);
    connect(FqorChart, &TqorChart::UndoZoomed, this, takeWindow);
    // The range also changes when the program sets it, for example while new data are drawn. The
    // mouse test keeps such changes from overwriting the window while the pointer is elsewhere.
    connect(FqorChart->BottomAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this, takeWindow] {
        if (FqorChart->underMouse())
            takeWindow();  // a scroll by the user
    });
    ApplySensorVisibility();
}

// Returns a copy the caller may change freely; nothing reaches the dataset until it is passed to
// Fill. The converted rows are kept with the dataset's DataVersion and read again only when that
// number differs.
RValRows TfrValidationImport::Rows() const
{
    if (FRowsVersion == mdValChartData->DataVersion())
        return FRows;
    RValRows rows;
    auto* ds = mdValChartData;
    const int n = ds->RecordCount();
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        // Position r counts visible records, so it is translated to the stored row first. The
        // result has the order of the dataset's record numbers, which SetMeasurementDate relies on
        // when it uses RecNo as an index.
        const int row = ds->VisibleRowIndex(r);
        RValRow v;
        v.RecNo = ds->RowValue(row, 0).toLongLong();
        v.Time = ds->RowValue(row, 1).toDateTime();
        for (int i = 0; i < kValSensors; ++i) {
            const QVariant& x = ds->RowValue(row, 2 + i);
            // A missing value is NAN in the numeric rows and null in the dataset; Fill converts it
            // back.
            v.P[size_t(i)] = x.isNull() ? NAN : x.toDouble();
        }
        rows.push_back(v);
    }
    FRows = rows;
    FRowsVersion = mdValChartData->DataVersion();
    return rows;
}

// Replaces the whole content of the dataset, and an empty list empties it. The current record
// moves to the first one, so a caller that needs its position must save and restore it.
void TfrValidationImport::Fill(const RValRows& rows)
{
    TqorTableData data;
    data.Fields = mdValChartData->FieldDefs();
    if (data.Fields.isEmpty())
        for (const TqorFieldDef& d : mdValChartData->FieldDefs())
            data.Fields << d;
    data.Rows.reserve(qsizetype(rows.size()));
    for (const RValRow& r : rows) {
        TqorRow row;
        row.reserve(2 + kValSensors);
        row << QVariant(qint32(r.RecNo)) << QVariant(r.Time);
        // A NAN becomes a null that still has the type double, so a missing reading is not stored
        // as a number.
        for (int i = 0; i < kValSensors; ++i)
            row << (std::isnan(r.P[size_t(i)]) ? QVariant(QMetaType::fromType<double>()) : QVariant(r.P[size_t(i)]));
        data.Rows << row;
    }
    mdValChartData->AssignData(data);
    mdValChartData->First();
    // The cache is set from the same rows, and the version is read after AssignData and First.
    // Read earlier, it would miss the change just made and force the next Rows to convert
    // everything again.
    FRows = rows;
    FRowsVersion = mdValChartData->DataVersion();
}

// Searches for the earliest and latest time instead of taking the first and last row, so the rows
// need not be sorted. Without rows the import window keeps its previous values.
void TfrValidationImport::AfterLoad()
{
    QDateTime lo, hi;
    for (const RValRow& r : Rows()) {
        if (!lo.isValid() || r.Time < lo)
            lo = r.Time;
        if (!hi.isValid() || r.Time > hi)
            hi = r.Time;
    }
    if (lo.isValid()) {
        dtImportFrom->setDateTime(lo);
        dtImportTo->setDateTime(hi);
    }
    PrepareChart();
}

// Turns the rows into one list of time keys and one list of values per sensor, all of equal
// length, so index n means the same reading everywhere. Does nothing before the chart exists.
void TfrValidationImport::PrepareChart()
{
    if (!FqorChart)
        return;
    const RValRows rows = Rows();
    // The chart receives a pointer to this data, so it is kept in a member that outlives the call.
    FChartData = TqorChartData();
    FChartData.Values.resize(kValSensors);
    FChartData.Time.reserve(qsizetype(rows.size()));
    for (auto& v : FChartData.Values)
        v.reserve(qsizetype(rows.size()));
    for (const RValRow& r : rows) {
        FChartData.Time.append(TqorChart::TimeToKey(r.Time));
        for (int i = 0; i < kValSensors; ++i)
            FChartData.Values[i].append(r.P[size_t(i)]);
    }
    FqorChart->Prepare(&FChartData);
    ApplySensorVisibility();
}

// Brings header glyphs, curves and legend into line with invisibleelement. The header is refreshed
// before the chart test, so toggling also shows in the grid when there is no chart.
void TfrValidationImport::ApplySensorVisibility()
{
    FDataModel->HeaderChanged();
    if (!FqorChart)
        return;
    for (TqorSerie* s : FqorChart->Series()) {
        // Series that do not belong to a sensor column keep their visibility.
        if (s->Column < 0 || s->Column >= kValSensors)
            continue;
        const bool visible = !ValSensorHidden(invisibleelement, s->Column);
        s->setVisible(visible);
        if (visible)
            s->addToLegend();
        else
            s->removeFromLegend();
    }
    // A queued replot lets several changes in one pass of the event loop end in a single drawing.
    FqorChart->replot(QCustomPlot::rpQueuedReplot);
}

// Changes what is shown and what CreateChart passes on as hidden; the values in the dataset stay.
// A number outside the sensors is ignored.
void TfrValidationImport::ToggleSensor(int i)
{
    if (i < 0 || i >= kValSensors)
        return;
    invisibleelement = ValSetSensorHidden(invisibleelement, i, !ValSensorHidden(invisibleelement, i));
    ApplySensorVisibility();
}

// A press on a sensor glyph toggles the sensor and is consumed, so the header does not also handle
// it. A negative result means the press missed the glyphs, and it goes on to the normal handling.
bool TfrValidationImport::eventFilter(QObject* watched, QEvent* event)
{
    if (FHeader && watched == FHeader->viewport() && event->type() == QEvent::MouseButtonPress) {
        const int sensor = ValHeaderGlyphSensor(FHeader, static_cast<QMouseEvent*>(event)->position().toPoint());
        if (sensor >= 0) {
            ToggleSensor(sensor);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// sources

bool TfrValidationImport::LoadFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Message(S("Soubor %1 nelze otevřít: %2").arg(fileName, f.errorString()));
        return false;
    }
    const QStringList lines = ValSplitLines(f.readAll());
    // The file name, not the content, decides which of the two formats is read.
    const RValImport result = ValIsDmFileName(fileName) ? ValParseDm(lines) : ValParseComma(lines);
    Fill(result.Rows);
    ShowErrors(result.Errors);
    AfterLoad();
    return true;
}

// Text of fewer than 12 lines counts as a measurement without data and is refused before Fill, so
// the rows loaded earlier survive. Otherwise it takes the same path as a file in the Dm format.
bool TfrValidationImport::LoadLabText(const QString& text)
{
    const QStringList lines = ValSplitLines(text.toUtf8());
    if (lines.size() < 12) {
        Message(S("Vybrané měření neobsahuje data."));
        return false;
    }
    const RValImport result = ValParseDm(lines);
    Fill(result.Rows);
    ShowErrors(result.Errors);
    AfterLoad();
    return true;
}

// Without a destination object the picker gets an empty serial number. A cancelled choice returns
// false without a message and leaves the rows alone.
bool TfrValidationImport::LoadAuto()
{
    const QString sn = FqorObjectDestination ? FqorObjectDestination->FieldStr(QStringLiteral("object_sn")) : QString();
    if (!PickMeasuredData)
        return false;
    const std::optional<QString> text = PickMeasuredData(sn);
    if (!text)
        return false;
    return LoadLabText(*text);
}

// Reads one object's rows between the two times, both ends included, over a connection that lives
// only for this call. Rows are gathered in a local list and filled in after the error test, so a
// failed import leaves the dataset as it was.
bool TfrValidationImport::ImportRemote()
{
    // The frame's address makes the connection name differ between frames open at the same time; a
    // shared name would replace the other's connection.
    const QString name = QStringLiteral("valimport_remote_%1").arg(quintptr(this), 0, 16);
    RValRows rows;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(RemoteSettings.Host);
        db.setPort(RemoteSettings.Port);
        db.setDatabaseName(RemoteSettings.Database);
        db.setUserName(RemoteSettings.User);
        db.setPassword(RemoteSettings.Password);
        // Limits the wait for an unreachable server to 10 seconds; the call blocks the window
        // meanwhile.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            QString cols = QStringLiteral("time_object");
            for (int i = 0; i < kValSensors; ++i)
                cols += QStringLiteral(", value%1").arg(i);
            try {
                TqorDataSet::ExecQuery(q,
                                       QStringLiteral("SELECT %1 FROM objectdatauser WHERE object_sn = :sn AND "
                                                      "time_object >= :t1 AND time_object <= :t2 ORDER BY time_object")
                                           .arg(cols),
                                       {{QStringLiteral("sn"), edRemoteObject->text().trimmed()},
                                        {QStringLiteral("t1"), dtRemoteFrom->dateTime()},
                                        {QStringLiteral("t2"), dtRemoteTo->dateTime()}});
                // Numbering starts at 2, so three rows get 2, 3 and 4.
                qint64 recNo = 2;
                while (q.next()) {
                    RValRow r;
                    r.RecNo = recNo++;
                    r.Time = q.value(0).toDateTime();
                    for (int i = 0; i < kValSensors; ++i)
                        r.P[size_t(i)] = q.value(1 + i).isNull() ? NAN : q.value(1 + i).toDouble();
                    rows.push_back(r);
                }
            } catch (const EqorError& e) {
                error = e.Message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) {
        Message(S("Data z databáze %1 nelze načíst: %2").arg(RemoteSettings.Database, error));
        return false;
    }
    Fill(rows);
    AfterLoad();
    return true;
}

// ---------------------------------------------------------------------------
// corrections

void TfrValidationImport::SetMeasurementDate()
{
    const int cur = mdValChartData->RecNo();
    // A negative record number means there is no current row, as in an empty dataset.
    if (cur < 0)
        return;
    const qint64 d = mdValChartData->FieldByName(QStringLiteral("time")).AsDateTime().msecsTo(dtMeasureDate->dateTime());
    RValRows rows = Rows();
    for (size_t k = size_t(cur); k < rows.size(); ++k)
        rows[k].Time = rows[k].Time.addMSecs(d);
    Fill(rows);
    // Fill went back to the first record; this returns to the row the user was on, so a repeated
    // click starts from the same place.
    mdValChartData->SetRecNo(cur);
    PrepareChart();
}

// Gives each list its own number again. FSwapping is held so that the exchange handler ignores
// these changes.
void TfrValidationImport::ResetMapping()
{
    FSwapping = true;
    for (int i = 0; i < kValSensors; ++i)
        cbImportIdx[size_t(i)]->setCurrentIndex(i);
    FSwapping = false;
}

// The position in the text is the sensor column and the number is the choice in its list. The
// untouched lists give "0;1;2;" and so on, with a semicolon after the last number too.
QString TfrValidationImport::MappingText() const
{
    QString t;
    for (QComboBox* c : cbImportIdx)
        t += c->currentText() + u';';
    return t;
}

// Changes the loaded rows by the file's lines, starting from the sensor number in seReplaceSensor,
// and refills the dataset. As in LoadFile, errors in lines are shown but the result is still true;
// AfterLoad then resets the import window to the full time span.
bool TfrValidationImport::ReplaceValues(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Message(S("Soubor %1 nelze otevřít: %2").arg(fileName, f.errorString()));
        return false;
    }
    RValRows rows = Rows();
    QStringList errors;
    ValReplaceValues(rows, ValSplitLines(f.readAll()), seReplaceSensor->value(), errors);
    Fill(rows);
    ShowErrors(errors);
    AfterLoad();
    return true;
}

// Returns the number of records reported by the data module, or -1 when there is no data module or
// the user declines. The import window and the mapping are passed along with the full dataset, not
// applied to it here.
int TfrValidationImport::CreateChart()
{
    if (!FDm)
        return -1;
    // An empty dataset needs an explicit yes. A missing AskYesNo hook counts as no, so no empty
    // chart is created without a question.
    if (mdValChartData->RecordCount() == 0
        && !(Hooks.AskYesNo
             && Hooks.AskYesNo(S("Importní soubor neobsahuje data, chcete přesto založit prázdný validační graf ? "))))
        return -1;
    const int n = FDm->CreateValidationChart(mdValChartData, dtImportFrom->dateTime(), dtImportTo->dateTime(),
                                             invisibleelement, MappingText());
    Message(S(" Počet naimportovaných záznamů: ") + QString::number(n));
    FDm->ValOpenCharts(pnlValCharts, true);
    return n;
}
