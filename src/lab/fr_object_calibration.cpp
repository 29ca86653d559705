/*
 * Runs the calibration page of the object editor: one tab lists sets, elements and points, the
 * other takes readings, charts them and computes results. The constructor only builds the widgets;
 * Bind(), called on the first visit, gets the data module, attaches the grids and connects the
 * dataset signals. From then on a change of the current set or point reloads its fields, with
 * FLoading marking text set by code so that it is not stored again. Point fields are posted at
 * once, while the object fields and conditions typed here stay open until they are posted or
 * Close() cancels them.
 */
#include "lab/fr_object_calibration.h"

#include "admin/fm_object_edit.h"
#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_object.h"
#include "lab/dm_cv.h"
#include "lab/u_cv_calc.h"
#include "lab/u_cv_grid.h"
#include "lab/u_cv_tone.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <pugixml.hpp>
#include <qcustomplot.h>

#include <cmath>

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Gives an empty string for a null or closed dataset or when there is no current row, so captions
// can be built without further checks.
QString Str(TqorDataSet* ds, const char* field)
{
    return ds && ds->Active() && ds->RecNo() >= 0 ? ds->FieldByName(QLatin1String(field)).AsString() : QString();
}

// Reading fields show this many places before any resolution is known.
constexpr int kEtalonDecimals = 2;
constexpr int kSensorDecimals = 1;

// Connects the frame to the editor's page interface and owns it through the unique_ptr. Binding
// waits for the first visit, so building the page needs no calibration data yet.
class TObjectCalibrationPage : public IqorObjectEditPage {
public:
    explicit TObjectCalibrationPage(std::unique_ptr<TfrObjectCalibration> frame) : F(std::move(frame)) {}
    void FirstVisit() override { F->Bind(); }
    void SaveStep(int step) override
    {
        // Other steps of the editor's save sequence have nothing to do here; the calibration
        // records are posted in step 12.
        if (step == 12)
            F->SaveStep12();
    }
    void Close() override { F->Close(); }
    std::unique_ptr<TfrObjectCalibration> F;
};

}  // namespace

// ---------------------------------------------------------------------------
// reading fields

TqorCvReadingEdit::TqorCvReadingEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
}

// A number already in the field is rewritten with the new count of places, while an empty or
// unreadable text stays as typed. With decimals 2, for example, a value of 1.5 is written with two
// places.
void TqorCvReadingEdit::SetFormat(const QString& format, int decimals)
{
    FFormat = format;
    FDecimals = decimals;
    double v = 0;
    if (!text().trimmed().isEmpty() && Value(v))
        SetValue(v);
}

// Leaves the caller's variable untouched when the text is not a number, so the result must be
// tested before the value is used.
bool TqorCvReadingEdit::Value(double& value) const
{
    const std::optional<double> v = CvParseNumber(text());
    if (!v)
        return false;
    value = *v;
    return true;
}

void TqorCvReadingEdit::SetValue(double value) { setText(CvFormatFixed(value, FDecimals)); }

// Moves the value by one unit of the last shown place: 0.01 with two decimals, 1 with none. An
// empty or unreadable field counts as 0, so Up in an empty field with two decimals gives 0.01.
void TqorCvReadingEdit::Step(int direction)
{
    double v = 0;
    if (!Value(v))
        v = 0;
    SetValue(v + direction * std::pow(10.0, -FDecimals));
}

void TqorCvReadingEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends here and is not passed to QLineEdit, which would let the key travel on to the
        // parent window, where it could press a default button.
        Q_EMIT EnterPressed();
        return;
    case Qt::Key_Up:
        Step(1);
        return;
    case Qt::Key_Down:
        Step(-1);
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

// ---------------------------------------------------------------------------
// the page

QString TfrObjectCalibration::ReadingFormat(const QString& resolution, int& decimals)
{
    // A decimal point is taken like the comma the laboratory writes.
    const QString t = resolution.trimmed().replace(u'.', u',');
    const int comma = t.indexOf(u',');
    // A resolution without a comma, a blank one included, means readings in whole numbers.
    if (comma < 0) {
        decimals = 0;
        return QStringLiteral("0;-0");
    }
    // The places are the characters after the comma. For "0,01" the size is 4 and the comma is at
    // 1, so decimals becomes 4 - 1 - 1 = 2, and the format built below is "0.00;-0.00". The
    // trimming above matters because a trailing space would count as a place.
    decimals = int(t.size()) - comma - 1;
    QString f = t;
    f.replace(u',', u'.');
    if (!f.isEmpty())
        f[f.size() - 1] = u'0';
    return f + QStringLiteral(";-") + f;
}

// Takes the laboratory's name from the value attribute of a LabName element under xml/application
// in the configuration file. The element name is compared without regard to case, and the first
// value that is not blank wins. A missing application, file or element, or a file that cannot be
// parsed, leads to the built-in name at the end.
QString TfrObjectCalibration::LabName()
{
    const QString file = TavrinApp && TavrinApp->ConfigFile() ? TavrinApp->ConfigFile()->FileName() : QString();
    pugi::xml_document doc;
    if (!file.isEmpty() && doc.load_file(QFile::encodeName(file).constData()))
        for (pugi::xml_node n : doc.child("xml").child("application").children())
            if (qstricmp(n.name(), "LabName") == 0) {
                const QString v = QString::fromUtf8(n.attribute("value").value()).trimmed();
                if (!v.isEmpty())
                    return v;
            }
    return S("Kalibrační laboratoř Tavrin");
}

// The frame has no QObject parent because TObjectCalibrationPage owns it; a parent destroyed first
// would delete it a second time. The widgets, in contrast, are children of the box.
TfrObjectCalibration::TfrObjectCalibration(TfrmObjectEdit& editor, QGroupBox* box) : QObject(nullptr), FEditor(editor)
{
    // The cast is unchecked, so the caller must hand over a box that already has a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    pcCalibration = new QTabWidget(box);
    pcCalibration->setObjectName(QStringLiteral("pcCalibration"));
    tsCalOverview = new QWidget(pcCalibration);
    tsCalOverview->setObjectName(QStringLiteral("tsCalOverview"));
    tsCalWork = new QWidget(pcCalibration);
    tsCalWork->setObjectName(QStringLiteral("tsCalWork"));
    pcCalibration->addTab(tsCalOverview, S("Přehled"));
    pcCalibration->addTab(tsCalWork, S("Kalibrace"));
    layout->addWidget(pcCalibration, 1);
    BuildOverview(tsCalOverview);
    BuildWork(tsCalWork);

    tmManual = new QTimer(this);
    tmManual->setObjectName(QStringLiteral("tmManual"));
    tmManual->setInterval(1000);
    connect(tmManual, &QTimer::timeout, this, &TfrObjectCalibration::ManualTick);
    // Beep can be replaced, but a replacement has to call done when the tone is over: ManualTick()
    // stops the countdown and relies on that call to start it again.
    Beep = [this](int hz, int ms, std::function<void()> done) { PlayCvTone(hz, ms, this, std::move(done)); };
    // The page stays disabled until Bind() has found a data module for the object, so no button
    // can be pressed before that.
    pcCalibration->setEnabled(false);
}

TfrObjectCalibration::~TfrObjectCalibration() = default;

void TfrObjectCalibration::BuildOverview(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    auto* gb = new QGroupBox(S("Přehled "), page);
    gb->setObjectName(QStringLiteral("gbCalOverview"));
    outer->addWidget(gb);
    auto* h = new QHBoxLayout(gb);
    auto* grids = new QVBoxLayout;
    h->addLayout(grids, 3);
    const auto caption = [gb](const char* text) {
        auto* l = new QLabel(S(text), gb);
        l->setStyleSheet(QStringLiteral("font-weight: bold"));
        return l;
    };
    grids->addWidget(caption("Seznam kalibračních setů"));
    grCalSets = new QTableView(gb);
    grCalSets->setObjectName(QStringLiteral("grCalSets"));
    grids->addWidget(grCalSets, 2);
    grids->addWidget(caption("Prvky v kalibračním setu"));
    grCalElements = new QTableView(gb);
    grCalElements->setObjectName(QStringLiteral("grCalElements"));
    grids->addWidget(grCalElements, 2);
    grids->addWidget(caption("Kalibrační body prvku"));
    grCalElementPoints = new QTableView(gb);
    grCalElementPoints->setObjectName(QStringLiteral("grCalElementPoints"));
    grids->addWidget(grCalElementPoints, 2);
    auto* buttons = new QHBoxLayout;
    const auto button = [gb, buttons](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(S(text), gb);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    button(btnCalNewSet, "btnCalNewSet", "Založit kalibraci");
    button(btnCalAddElement, "btnCalAddElement", "Přidat prvek");
    button(btnCalDeleteElement, "btnCalDeleteElement", "Odstranit prvek");
    button(btnCalAddPoint, "btnCalAddPoint", "Přidat kalibrační  bod");
    button(btnCalActualize, "btnCalActualize", "Aktualizovat objekt");
    buttons->addStretch(1);
    grids->addLayout(buttons);

    auto* right = new QVBoxLayout;
    h->addLayout(right, 2);
    auto* form = new QFormLayout;
    const std::pair<const char*, const char*> fields[] = {
        {"Object ID:", "object_number"},          {"Název objektu:", "object_name"},
        {"Název detail:", "object_name_long"},    {"Popis objektu:", "object_description"},
        {"Výrobce:", "object_manufacturer"},      {"Typ objektu:", "object_type"},
        {"Výrobní číslo:", "object_serial_number"}, {"Lokalita:", "object_location"},
        {"Inv. číslo:", "object_inventory_number"}};
    for (const auto& [label, field] : fields) {
        auto* e = new QLineEdit(gb);
        e->setObjectName(QStringLiteral("edCvObject_") + QLatin1String(field));
        form->addRow(S(label), e);
        FObjectEdits.append({e, QLatin1String(field)});
        // The handler outlives the loop, so it keeps its own copy of the field name.
        const QString f = QLatin1String(field);
        // The record stays in edit until the object is saved.
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString& text) {
            // textEdited is emitted for typing but not for setText(), so the values filled in by
            // LoadObjectRecord() do not come back here and open the record.
            if (!FDm || !FDm->tbCvObject->Active() || FDm->tbCvObject->RecNo() < 0)
                return;
            try {
                FDm->tbCvObject->Edit();
                FDm->tbCvObject->FieldByName(f).SetAsString(text);
            } catch (const EqorError& e) {
                Message(e.Message());
            }
        });
    }
    // The first pair in the table above is object_number, the object's identifier, which is shown
    // but not edited. Reordering the table would move the read-only state to another field.
    FObjectEdits.first().first->setReadOnly(true);
    right->addLayout(form);
    right->addWidget(new QLabel(S("Podmínky:"), gb));
    mCalConditions = new QPlainTextEdit(gb);
    mCalConditions->setObjectName(QStringLiteral("mCalConditions"));
    right->addWidget(mCalConditions, 1);
    auto* nav = new QHBoxLayout;
    btnCalConditionsPost = new QPushButton(S("Uložit"), gb);
    btnCalConditionsPost->setObjectName(QStringLiteral("btnCalConditionsPost"));
    btnCalConditionsCancel = new QPushButton(S("Zrušit"), gb);
    btnCalConditionsCancel->setObjectName(QStringLiteral("btnCalConditionsCancel"));
    nav->addStretch(1);
    nav->addWidget(btnCalConditionsPost);
    nav->addWidget(btnCalConditionsCancel);
    right->addLayout(nav);

    connect(mCalConditions, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit reports text set by code as well, so FLoading has to tell LoadSet() from
        // typing; otherwise merely moving to another set would put it into edit.
        if (FLoading || !FDm || FDm->tbCvSet->RecNo() < 0)
            return;
        try {
            FDm->tbCvSet->Edit();
            FDm->tbCvSet->FieldByName(QStringLiteral("object_podminky")).SetAsString(mCalConditions->toPlainText());
        } catch (const EqorError& e) {
            Message(e.Message());
        }
    });
    connect(btnCalConditionsPost, &QPushButton::clicked, this, [this] {
        // Without an open edit there is nothing to post. A failed Post() leaves the text in the
        // box, so the user can correct it and try again.
        if (!FDm || FDm->tbCvSet->State() != dsEdit)
            return;
        try {
            FDm->tbCvSet->Post();
        } catch (const EqorError& e) {
            Message(S("Podmínky nelze uložit: ") + e.Message());
        }
    });
    connect(btnCalConditionsCancel, &QPushButton::clicked, this, [this] {
        if (FDm)
            FDm->tbCvSet->Cancel();
        // After the cancel the box still holds the typed text, so the set is read again to show
        // the stored conditions.
        LoadSet();
    });
    connect(btnCalNewSet, &QPushButton::clicked, this, &TfrObjectCalibration::NewSet);
    connect(btnCalAddElement, &QPushButton::clicked, this, &TfrObjectCalibration::AddElement);
    connect(btnCalDeleteElement, &QPushButton::clicked, this, &TfrObjectCalibration::DeleteElement);
    connect(btnCalAddPoint, &QPushButton::clicked, this, &TfrObjectCalibration::AddElementPoint);
    connect(btnCalActualize, &QPushButton::clicked, this, &TfrObjectCalibration::ActualizeObject);
}

void TfrObjectCalibration::BuildWork(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    auto* gb = new QGroupBox(S("Kalibrace"), page);
    gb->setObjectName(QStringLiteral("gbCalWork"));
    outer->addWidget(gb);
    auto* v = new QVBoxLayout(gb);
    lCalSet = new QLabel(S("Kalibrační set: "), gb);
    lCalSet->setObjectName(QStringLiteral("lCalSet"));
    v->addWidget(lCalSet);

    auto* top = new QHBoxLayout;
    v->addLayout(top, 2);
    grCalSensors = new QTableView(gb);
    grCalSensors->setObjectName(QStringLiteral("grCalSensors"));
    top->addWidget(grCalSensors, 1);
    grCalPoints = new QTableView(gb);
    grCalPoints->setObjectName(QStringLiteral("grCalPoints"));
    top->addWidget(grCalPoints, 2);
    // Room for three sensors or points: a calibration has a few of each.
    for (QTableView* g : {grCalSensors, grCalPoints})
        g->setMinimumHeight(112);

    auto* middle = new QHBoxLayout;
    v->addLayout(middle, 3);
    chCalReadings = new QCustomPlot(gb);
    chCalReadings->setObjectName(QStringLiteral("chCalReadings"));
    chCalReadings->setMinimumSize(300, 150);
    // The order of the graphs matters: RefreshChart() addresses the etalon as graph 0 and the
    // sensor as graph 1.
    for (const auto& [name, color] : {std::pair{"Etalon", QColor(Qt::red)}, std::pair{"Sensor", QColor(Qt::blue)}}) {
        QCPGraph* g = chCalReadings->addGraph();
        g->setName(QLatin1String(name));
        g->setPen(QPen(color, 2));
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
    }
    chCalReadings->legend->setVisible(true);
    chCalReadings->xAxis->setLabel(S("Odečet"));
    middle->addWidget(chCalReadings, 3);

    auto* readings = new QGridLayout;
    middle->addLayout(readings, 1);
    readings->addWidget(new QLabel(QStringLiteral("Etalon"), gb), 0, 0);
    readings->addWidget(new QLabel(QStringLiteral("Sensor"), gb), 0, 1);
    grCalEtalonValues = new QTableView(gb);
    grCalEtalonValues->setObjectName(QStringLiteral("grCalEtalonValues"));
    grCalSensorValues = new QTableView(gb);
    grCalSensorValues->setObjectName(QStringLiteral("grCalSensorValues"));
    readings->addWidget(grCalEtalonValues, 1, 0);
    readings->addWidget(grCalSensorValues, 1, 1);
    edCalEtalon = new TqorCvReadingEdit(gb);
    edCalEtalon->setObjectName(QStringLiteral("edCalEtalon"));
    // These formats apply until a point is loaded; then UpdateFormats() derives them from the
    // resolutions stored with the point.
    edCalEtalon->SetFormat(QStringLiteral("0.00;-0.00"), kEtalonDecimals);
    edCalSensor = new TqorCvReadingEdit(gb);
    edCalSensor->setObjectName(QStringLiteral("edCalSensor"));
    edCalSensor->SetFormat(QStringLiteral("0.0;-0.0"), kSensorDecimals);
    readings->addWidget(edCalEtalon, 2, 0);
    readings->addWidget(edCalSensor, 2, 1);
    cbManualReading = new QCheckBox(S("Manuální odečet"), gb);
    cbManualReading->setObjectName(QStringLiteral("cbManualReading"));
    lManualCountdown = new QLabel(QStringLiteral("_"), gb);
    lManualCountdown->setObjectName(QStringLiteral("lManualCountdown"));
    readings->addWidget(cbManualReading, 3, 0);
    readings->addWidget(lManualCountdown, 3, 1);
    btnCalRecalc = new QPushButton(S("Přepočítat"), gb);
    btnCalRecalc->setObjectName(QStringLiteral("btnCalRecalc"));
    readings->addWidget(btnCalRecalc, 4, 0, 1, 2);

    auto* bottom = new QHBoxLayout;
    v->addLayout(bottom, 3);
    gbCalUncB = new QGroupBox(S(" Nejistoty typu B "), gb);
    gbCalUncB->setObjectName(QStringLiteral("gbCalUncB"));
    {
        auto* f = new QFormLayout(gbCalUncB);
        const char* labels[] = {"1) Nejistota kalibrace etalonu", "2) Dlouhodobá (roční) stabilita etalonu",
                                "3) Nehomogenita pole", "4) Nestabilita pole", "5) Rozlišení etalonu",
                                "6) Rozlišení kalibrovaného měřidla"};
        // Editor i belongs to field unc_(i+1), so edUnc[3] is unc_4, and edUnc[4] and edUnc[5] are
        // the resolutions unc_5 and unc_6. Other methods rely on these positions. The entry in
        // FPointEdits makes LoadPoint() fill the editor, and the connection stores what was typed.
        for (int i = 0; i < 6; ++i) {
            edUnc[i] = new QLineEdit(gbCalUncB);
            edUnc[i]->setObjectName(QStringLiteral("edUnc%1").arg(i + 1));
            f->addRow(S(labels[i]), edUnc[i]);
            const QString field = QStringLiteral("unc_%1").arg(i + 1);
            FPointEdits.append({edUnc[i], field});
            QLineEdit* e = edUnc[i];
            connect(e, &QLineEdit::editingFinished, this, [this, e, field] { PointEditFinished(e, field); });
        }
        cbUncResolution = new QCheckBox(S("Rozlišení"), gbCalUncB);
        cbUncResolution->setObjectName(QStringLiteral("cbUncResolution"));
        f->addRow(QString(), cbUncResolution);
        connect(cbUncResolution, &QCheckBox::toggled, this, [this](bool on) {
            // toggled is also emitted when LoadPoint() sets the box, and without this test loading
            // a point would write to it.
            if (!FLoading)
                StorePointField(QStringLiteral("unc_resolution"), on);
        });
    }
    bottom->addWidget(gbCalUncB, 1);

    pcCalDetail = new QTabWidget(gb);
    pcCalDetail->setObjectName(QStringLiteral("pcCalDetail"));
    pcCalDetail->addTab(BuildSettings(pcCalDetail), S("Nastavení"));
    // Builds a grid with one value column and a caption per row. Each cell gets its item right
    // away, because LoadPoint() and Recalculate() call item(r, 0)->setText() without testing for
    // null.
    const auto detailGrid = [this](QTableWidget*& g, const char* name, const QStringList& rows) {
        g = new QTableWidget(int(rows.size()), 1, pcCalDetail);
        g->setObjectName(QLatin1String(name));
        g->setVerticalHeaderLabels(rows);
        g->setHorizontalHeaderLabels({S("Hodnota")});
        g->horizontalHeader()->setStretchLastSection(true);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int r = 0; r < rows.size(); ++r)
            g->setItem(r, 0, new QTableWidgetItem);
        return g;
    };
    QStringList calcRows = RCvCalcDetail::Captions();
    calcRows << S("Odchylka etal.");
    pcCalDetail->addTab(detailGrid(vgLog, "vgLog", calcRows), S("Detail výpočtu"));
    pcCalDetail->addTab(detailGrid(vguLog, "vguLog", RCvCalcDetail::SquareCaptions()), S("Detail nejistoty B"));
    bottom->addWidget(pcCalDetail, 1);

    // Enter leads through a pair of readings without the mouse: from the etalon to the sensor, and
    // from there to StoreReadings(), which returns the focus to the etalon for the next pair.
    connect(edCalEtalon, &TqorCvReadingEdit::EnterPressed, this, [this] {
        edCalSensor->setFocus();
        edCalSensor->selectAll();
    });
    connect(edCalSensor, &TqorCvReadingEdit::EnterPressed, this, &TfrObjectCalibration::StoreReadings);
    connect(cbManualReading, &QCheckBox::toggled, this, &TfrObjectCalibration::ManualToggled);
    connect(btnCalRecalc, &QPushButton::clicked, this, &TfrObjectCalibration::Recalculate);
}

QWidget* TfrObjectCalibration::BuildSettings(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("tsCalSettings"));
    auto* f = new QFormLayout(w);
    // Adds one row with an editable combo box and a line edit and hands both back through the
    // reference parameters. NoInsert keeps a typed text from becoming a new list entry, since
    // entries added by Qt would carry no key in their item data.
    const auto pair = [w, f](QComboBox*& cb, const char* cbName, QLineEdit*& e, const char* eName, const char* label) {
        cb = new QComboBox(w);
        cb->setObjectName(QLatin1String(cbName));
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        e = new QLineEdit(w);
        e->setObjectName(QLatin1String(eName));
        auto* h = new QHBoxLayout;
        h->addWidget(cb, 2);
        h->addWidget(e, 1);
        f->addRow(S(label), h);
    };
    pair(cbCalEtalon, "cbCalEtalon", edEtalonRange, "edEtalonRange", "Etalon");
    pair(cbCalPripravek, "cbCalPripravek", edPreparationRange, "edPreparationRange", "Přípravek");
    edPlaceTemperature = new QLineEdit(w);
    edPlaceTemperature->setObjectName(QStringLiteral("edPlaceTemperature"));
    f->addRow(S("Lab-°C"), edPlaceTemperature);
    pair(cbCalMetod, "cbCalMetod", edMetodName, "edMetodName", "Metoda");
    cbPlaceMeasure = new QComboBox(w);
    cbPlaceMeasure->setObjectName(QStringLiteral("cbPlaceMeasure"));
    cbPlaceMeasure->setEditable(true);
    cbPlaceMeasure->setInsertPolicy(QComboBox::NoInsert);
    f->addRow(S("Místo"), cbPlaceMeasure);

    // These four are plain texts of the point. They are loaded through FPointEdits and stored by
    // PointEditFinished() when the editor is left or Enter is pressed.
    for (const auto& [e, field] : {std::pair{edEtalonRange, "etalon_range"}, std::pair{edPreparationRange, "preparation_range"},
                                   std::pair{edPlaceTemperature, "place_temperature"}, std::pair{edMetodName, "metod_name"}}) {
        FPointEdits.append({e, QLatin1String(field)});
        QLineEdit* editor = e;
        const QString fld = QLatin1String(field);
        connect(editor, &QLineEdit::editingFinished, this, [this, editor, fld] { PointEditFinished(editor, fld); });
    }
    // Listed here for loading only. Storing has its own two handlers below, one for typed text and
    // one for a choice from the list, because PointEditFinished() expects a QLineEdit.
    FPointEdits.append({cbPlaceMeasure, QStringLiteral("place_measure")});
    connect(cbPlaceMeasure->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!FLoading)
            StorePointField(QStringLiteral("place_measure"), cbPlaceMeasure->currentText());
    });
    connect(cbPlaceMeasure, &QComboBox::activated, this, [this](int) {
        if (!FLoading)
            StorePointField(QStringLiteral("place_measure"), cbPlaceMeasure->currentText());
    });
    // A choice from a list, or a typed key confirmed with Enter or by leaving.
    const auto chooser = [this](QComboBox* cb, void (TfrObjectCalibration::*choose)(const QString&)) {
        // The item data holds the bare key, whereas the visible text of an etalon or fixture also
        // contains its range, so the key and not the text is passed on.
        connect(cb, &QComboBox::activated, this, [this, cb, choose](int i) {
            if (!FLoading)
                (this->*choose)(cb->itemData(i).toString());
        });
        connect(cb->lineEdit(), &QLineEdit::editingFinished, this, [this, cb, choose] {
            if (FLoading)
                return;
            // A text equal to a whole list entry is translated to that entry's key; anything else
            // is taken as the key itself. With an entry "E1   0-100" and the key "E1", both the
            // full entry and a typed "E1" therefore choose the same record.
            const int i = cb->findText(cb->currentText());
            (this->*choose)(i >= 0 ? cb->itemData(i).toString() : cb->currentText().trimmed());
        });
    };
    chooser(cbCalEtalon, &TfrObjectCalibration::ChooseEtalon);
    chooser(cbCalPripravek, &TfrObjectCalibration::ChoosePripravek);
    chooser(cbCalMetod, &TfrObjectCalibration::ChooseMetod);
    return w;
}

// Without a data module or its ShowMessage the text goes to the log, so it is not lost when no
// dialog can be shown.
void TfrObjectCalibration::Message(const QString& text)
{
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        dm->ShowMessage(text, mdtInformation, TMessageButtons{mbtOK}, mbtOK);
    else
        AppLog(text, ltState);
}

// No is the preselected button and also the result when the question cannot be asked, so a
// deletion does not go ahead unconfirmed.
int TfrObjectCalibration::Ask(const QString& text)
{
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        return dm->ShowMessage(text, mdtConfirmation, TMessageButtons{mbtYes, mbtNo}, mbtNo);
    return mrNo;
}

void TfrObjectCalibration::FillLists()
{
    // clear() and the first addItem() change the text and index of the combo boxes; FLoading keeps
    // the handlers from treating that as a choice by the user.
    FLoading = true;
    TMainDataModule* dm = MainDataModule;
    cbCalEtalon->clear();
    cbCalPripravek->clear();
    cbCalMetod->clear();
    if (dm && dm->mdEtalon->Active())
        for (int r = 0; r < dm->mdEtalon->RecordCount(); ++r) {
            // r counts the records of the list, while RowValue() takes a row index;
            // VisibleRowIndex() translates between the two, here and in the loops below.
            const int row = dm->mdEtalon->VisibleRowIndex(r);
            const QString number = dm->mdEtalon->RowValue(row, dm->mdEtalon->FieldIndex(QStringLiteral("number"))).toString();
            const QString range =
                dm->mdEtalon->RowValue(row, dm->mdEtalon->FieldIndex(QStringLiteral("criterion1"))).toString();
            // The range helps the user choose, but only the number goes into the item data,
            // because ChooseEtalon() locates the record by it.
            cbCalEtalon->addItem(number + QStringLiteral("   ") + range, number);
        }
    if (dm && dm->mdPripravek->Active())
        for (int r = 0; r < dm->mdPripravek->RecordCount(); ++r) {
            const int row = dm->mdPripravek->VisibleRowIndex(r);
            const QString name = dm->mdPripravek->RowValue(row, dm->mdPripravek->FieldIndex(QStringLiteral("name"))).toString();
            const QString range =
                dm->mdPripravek->RowValue(row, dm->mdPripravek->FieldIndex(QStringLiteral("criterion1"))).toString();
            cbCalPripravek->addItem(name + QStringLiteral("   ") + range, name);
        }
    if (dm && dm->mdMetod->Active())
        for (int r = 0; r < dm->mdMetod->RecordCount(); ++r) {
            const int row = dm->mdMetod->VisibleRowIndex(r);
            const QString type = dm->mdMetod->RowValue(row, dm->mdMetod->FieldIndex(QStringLiteral("metod_type"))).toString();
            cbCalMetod->addItem(type, type);
        }
    cbPlaceMeasure->clear();
    // The laboratory itself is the one place offered; since the box is editable, a different place
    // can be typed.
    cbPlaceMeasure->addItem(LabName());
    FLoading = false;
}

void TfrObjectCalibration::Bind()
{
    // A set FDm means the grids and signals are already connected, and a second pass would connect
    // them twice. The two failure exits below leave it unset, so a later call can try again.
    if (FDm)
        return;
    if (!CreateDmCV() || !dmCV) {
        Message(S("Kalibrační data nelze otevřít: není vybrán zákazník s databází"));
        return;
    }
    if (!dmCV->SetObject(FEditor.Object()))
        return;
    FDm = dmCV;
    pcCalibration->setEnabled(true);
    FillLists();

    // Gives a grid its common look, single row selection without editing, and a model on the
    // dataset. The model is a child of the view and goes with it. Callers that allow editing must
    // set both the model's editable fields and the view's edit triggers afterwards, since the
    // triggers are switched off here.
    const auto grid = [this](QTableView* view, TqorDataSet* ds, QList<RCvColumn> columns) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->setVisible(false);
        view->verticalHeader()->setDefaultSectionSize(22);
        view->horizontalHeader()->setStretchLastSection(true);
        auto* model = new TqorCvGridModel(ds, std::move(columns), view);
        model->OnError = [this](const QString& t) { Message(t); };
        BindCvGrid(view, model);
        return model;
    };
    TqorCvGridModel* sets = grid(grCalSets, FDm->tbCvSet,
                                 {{QStringLiteral("created"), S("Vytvořeno")},
                                  {QStringLiteral("cv_set_id"), QStringLiteral("Set ID")},
                                  {QStringLiteral("user_note"), S("Poznámka")},
                                  {QStringLiteral("object_number"), QStringLiteral("object_number")}});
    sets->SetEditable(true);
    // Of the set's columns only the note can be edited in the grid; the creation time, set ID and
    // object number are for reading.
    sets->EditableFields = QStringList{QStringLiteral("user_note")};
    grCalSets->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Measured from a sample of the longest expected text in the grid's own font, plus 16 pixels
    // of room, so a full date and time fits whatever the font size.
    grCalSets->setColumnWidth(0, grCalSets->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
    const QList<RCvColumn> sensors{{QStringLiteral("element_id"), QStringLiteral("ID")},
                                   {QStringLiteral("element_order_number"), S("Pořadí")},
                                   {QStringLiteral("sensor_name"), S("Název prvku")},
                                   {QStringLiteral("sensor_type"), S("Typ čidla")},
                                   {QStringLiteral("sensor_resolution"), S("Rozlišení")},
                                   {QStringLiteral("sensor_unit"), QStringLiteral("Jednotky")}};
    grid(grCalElements, FDm->tbCvElement, sensors);
    grid(grCalElementPoints, FDm->tbCvElementPoint, {});
    // Uses the same dataset and columns as grCalElements on the overview tab, but here the
    // descriptive fields of the sensor can be edited. The ID and the order number stay read-only.
    TqorCvGridModel* sensorModel = grid(grCalSensors, FDm->tbCvElement, sensors);
    sensorModel->SetEditable(true);
    sensorModel->EditableFields = QStringList{QStringLiteral("sensor_name"), QStringLiteral("sensor_type"),
                                              QStringLiteral("sensor_resolution"), QStringLiteral("sensor_unit")};
    grCalSensors->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QList<RCvColumn> points{{QStringLiteral("point_name"), QStringLiteral("Bod")},
                            {QStringLiteral("result_etalon"), QStringLiteral("Etalon")},
                            {QStringLiteral("result_sensor"), QStringLiteral("Sensor")},
                            {QStringLiteral("result_error"), QStringLiteral("Error")},
                            {QStringLiteral("result_unc"), QStringLiteral("Nejistota")},
                            {QStringLiteral("result_accuracy"), S("Přesnost")}};
    // After the six captioned columns come the remaining fields of the point, each under its own
    // field name. The test ignores case so that a field already listed does not appear a second
    // time.
    for (const TqorFieldDef& d : FDm->tbCvElementPoint->FieldDefs()) {
        bool shown = false;
        for (const RCvColumn& c : points)
            shown = shown || c.Field.compare(d.Name, Qt::CaseInsensitive) == 0;
        if (!shown)
            points.append({d.Name, d.Name});
    }
    TqorCvGridModel* pointModel = grid(grCalPoints, FDm->tbCvElementPoint, points);
    pointModel->SetEditable(true);
    pointModel->EditableFields = QStringList{QStringLiteral("point_name"), QStringLiteral("result_accuracy")};
    grCalPoints->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Readings with the laboratory's decimal comma.
    for (auto [view, ds, caption] : {std::tuple{grCalEtalonValues, FDm->tbCvDataEtalon, "Etalon"},
                                     std::tuple{grCalSensorValues, FDm->tbCvDataSensor, "Sensor"}})
        grid(view, ds, {{QStringLiteral("value"), QLatin1String(caption)}})->DisplayText =
            [](const QString&, const QVariant& v) {
                // Fifteen significant digits keep a decimal value free of binary rounding noise:
                // 21.3 shows as "21,3". A null reading stays blank instead of appearing as 0.
                return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15).replace(u'.', u',');
            };

    // A dataset can change through a move of its current row or through a reset of its data, so
    // the object, set and point loaders are each connected to both signals.
    connect(FDm->tbCvObject, &TqorDataSet::CurrentChanged, this, &TfrObjectCalibration::LoadObjectRecord);
    connect(FDm->tbCvObject, &TqorDataSet::DataReset, this, &TfrObjectCalibration::LoadObjectRecord);
    connect(FDm->tbCvSet, &TqorDataSet::CurrentChanged, this, &TfrObjectCalibration::LoadSet);
    connect(FDm->tbCvSet, &TqorDataSet::DataReset, this, &TfrObjectCalibration::LoadSet);
    connect(FDm->tbCvElementPoint, &TqorDataSet::CurrentChanged, this, &TfrObjectCalibration::LoadPoint);
    connect(FDm->tbCvElementPoint, &TqorDataSet::DataReset, this, &TfrObjectCalibration::LoadPoint);
    // The chart draws the whole list of readings, so it follows resets and changed rows and not
    // the current row.
    for (TqorDataSet* ds : {FDm->tbCvDataEtalon, FDm->tbCvDataSensor}) {
        connect(ds, &TqorDataSet::DataReset, this, &TfrObjectCalibration::RefreshChart);
        connect(ds, &TqorDataSet::RowChanged, this, &TfrObjectCalibration::RefreshChart);
    }
    // The connections report later changes only, so the records that are current now are loaded
    // once by hand.
    LoadObjectRecord();
    LoadSet();
    LoadPoint();
    RefreshChart();
}

void TfrObjectCalibration::LoadObjectRecord()
{
    if (!FDm)
        return;
    for (const auto& [e, field] : FObjectEdits) {
        // A field missing from the dataset or a missing current row gives an empty text instead of
        // an error.
        const int c = FDm->tbCvObject->FieldIndex(field);
        const int r = FDm->tbCvObject->Active() ? FDm->tbCvObject->CurrentRowIndex() : -1;
        const QVariant v = c >= 0 && r >= 0 ? FDm->tbCvObject->CurrentValue(c) : QVariant();
        // setText() would move the cursor to the end of the field. An unchanged text is left
        // alone, so a signal that arrives while the user types does not disturb the typing.
        if (e->text() != v.toString())
            e->setText(v.toString());
    }
}

void TfrObjectCalibration::LoadSet()
{
    if (!FDm)
        return;
    // The former value is restored at the end instead of false, so a call made while another
    // loader is at work does not end that loader's protection early.
    const bool had = FLoading;
    FLoading = true;
    TqorDataSet* s = FDm->tbCvSet;
    const bool any = s->Active() && s->RecNo() >= 0;
    QString created;
    if (any) {
        const QVariant v = s->CurrentValue(s->FieldIndex(QStringLiteral("created")));
        // A creation time that arrives as a date and time is cut to the day for the caption;
        // another type is shown as its plain text.
        created = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"))
                                                      : v.toString();
    }
    lCalSet->setText(S("Kalibrační set: ") + (any ? created + QStringLiteral("   ") + Str(s, "cv_set_id")
                                                        + QStringLiteral("   ") + Str(s, "user_note")
                                                  : QString()));
    const QString conditions = any ? s->CurrentValue(s->FieldIndex(QStringLiteral("object_podminky"))).toString() : QString();
    // setPlainText() resets the cursor and the undo history, so the box is rewritten only when its
    // text really differs.
    if (mCalConditions->toPlainText() != conditions)
        mCalConditions->setPlainText(conditions);
    // Without a current set there is no record that could take the conditions.
    mCalConditions->setEnabled(any);
    FLoading = had;
}

void TfrObjectCalibration::LoadPoint()
{
    if (!FDm)
        return;
    const bool had = FLoading;
    FLoading = true;
    TqorDataSet* p = FDm->tbCvElementPoint;
    const bool any = p->Active() && p->RecNo() >= 0;
    // Returns a null value when there is no current point or the field is not in the dataset; the
    // editors then come out empty and the check box unchecked.
    const auto value = [p, any](const QString& field) {
        const int c = p->FieldIndex(field);
        return any && c >= 0 ? p->CurrentValue(c) : QVariant();
    };
    for (const RPointEdit& e : FPointEdits) {
        const QString text = value(e.Field).toString();
        if (auto* le = qobject_cast<QLineEdit*>(e.Editor)) {
            le->setText(text);
            le->setCursorPosition(0);  // a long method name shows its beginning
        } else if (auto* cb = qobject_cast<QComboBox*>(e.Editor))
            cb->setCurrentText(text);
    }
    cbUncResolution->setChecked(value(QStringLiteral("unc_resolution")).toBool());
    // The three choosers are set apart from FPointEdits because their text is only a key: choosing
    // one also rewrites the related fields of the point, such as ranges and uncertainties.
    cbCalEtalon->setCurrentText(value(QStringLiteral("etalon_name")).toString());
    cbCalPripravek->setCurrentText(value(QStringLiteral("preparation_name")).toString());
    cbCalMetod->setCurrentText(value(QStringLiteral("metod_type")).toString());
    for (QWidget* w : std::initializer_list<QWidget*>{gbCalUncB, pcCalDetail, edCalEtalon, edCalSensor, btnCalRecalc})
        w->setEnabled(any);
    // Must follow the loop over FPointEdits, because UpdateFormats() reads the resolutions from
    // the editors and not from the record.
    if (any)
        UpdateFormats();
    // The intermediate results exist only in these two grids. They are cleared on each load so
    // that the figures of the former point do not stand beside the new one.
    for (QTableWidget* g : {vgLog, vguLog})
        for (int r = 0; r < g->rowCount(); ++r)
            g->item(r, 0)->setText(QString());
    FLoading = had;
}

// Writes one field of the current point as a complete edit and post, so no point record stays open
// between two inputs. On an error the edit is cancelled, which returns the record to browse state,
// and the user gets the reason.
void TfrObjectCalibration::StorePointField(const QString& field, const QVariant& value)
{
    if (!FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    TqorDataSet* p = FDm->tbCvElementPoint;
    try {
        p->Edit();
        p->FieldByName(field).SetValue(value);
        p->Post();
    } catch (const EqorError& e) {
        p->Cancel();
        Message(S("Hodnotu bodu nelze uložit: ") + e.Message());
    }
}

void TfrObjectCalibration::PointEditFinished(QLineEdit* editor, const QString& field)
{
    if (FLoading || !FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    const QString stored = FDm->tbCvElementPoint->FieldByName(field).AsString();
    const QString text = editor->text().trimmed();
    // Leaving a field without changing it stores nothing; spaces around the text do not count as a
    // change.
    if (text == stored)
        return;
    // The uncertainties take part in the computation as numbers.
    if (field.startsWith(QLatin1String("unc_")) && !text.isEmpty() && !CvParseNumber(text)) {
        // A text that is no number is refused and the stored value is put back. A blank does not
        // come here: for unc_1 to unc_4 it is stored as it is, while unc_5 and unc_6 are tested
        // next.
        Message(S("Hodnota \"%1\" není číslo, zadejte ji s desetinnou čárkou (např. 0,01).").arg(text));
        FLoading = true;
        editor->setText(stored);
        FLoading = false;
        return;
    }
    // The two resolutions may not be blank, because ReadingFormat() takes the number of places for
    // the reading fields from them and would fall back to whole numbers.
    if ((field == QLatin1String("unc_5") || field == QLatin1String("unc_6")) && text.isEmpty()) {
        Message(S("Rozlišení musí být vyplněno (např. 0,01)."));
        FLoading = true;
        editor->setText(stored);
        FLoading = false;
        return;
    }
    StorePointField(field, text);
    // A new resolution takes effect at once: changing unc_5 from "0,1" to "0,01" gives the etalon
    // field two places instead of one, and a number already typed there is rewritten.
    if (field == QLatin1String("unc_5") || field == QLatin1String("unc_6"))
        UpdateFormats();
}

// edUnc[4] holds the etalon's resolution and edUnc[5] that of the calibrated sensor. Each decides
// the places and the arrow key step of its own reading field, so the two may differ.
void TfrObjectCalibration::UpdateFormats()
{
    int d = 0;
    QString f = ReadingFormat(edUnc[4]->text(), d);
    edCalEtalon->SetFormat(f, d);
    f = ReadingFormat(edUnc[5]->text(), d);
    edCalSensor->SetFormat(f, d);
}

void TfrObjectCalibration::NewSet()
{
    if (FDm)
        FDm->CreateCalibrationSet(0);
}

void TfrObjectCalibration::AddElement()
{
    if (FDm)
        FDm->AddElement(nullptr);
}

void TfrObjectCalibration::DeleteElement()
{
    if (!FDm || FDm->tbCvElement->RecNo() < 0)
        return;
    // Anything but an explicit Yes leaves the element in place, including the case where no dialog
    // is available.
    if (Ask(S(" Opravdu si přejete odstranit tento prvek ?")) != mrYes)
        return;
    try {
        FDm->DeleteElement();
    } catch (const EqorError& e) {
        Message(S("Prvek nelze odstranit: ") + e.Message());
    }
}

void TfrObjectCalibration::AddElementPoint()
{
    if (FDm)
        FDm->AddElementPoint(QString());
}

void TfrObjectCalibration::ActualizeObject()
{
    if (!FDm)
        return;
    // A negative result reports failure and any other counts as success. The object fields are
    // reloaded in both cases, so they show what the record holds now.
    Message(FDm->ActualizeObject(FEditor.Object(), false) < 0 ? S("Aktualizace neprovedena, stala se chyba")
                                                               : S("Aktualizace OK"));
    LoadObjectRecord();
}

// Takes over an etalon into the current point by its number. The values are copied from the list,
// so a later change in the list does not alter this point. A blank or unknown number is not an
// error but removes the etalon with its related fields.
void TfrObjectCalibration::ChooseEtalon(const QString& number)
{
    if (!FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    TqorDataSet* p = FDm->tbCvElementPoint;
    TMainDataModule* dm = MainDataModule;
    TqorDataSet* list = dm ? dm->mdEtalon : nullptr;
    // Locate() also moves the list to the record found, and the from() calls below read that row.
    // They may run only when found is true, since the list can be null otherwise.
    const bool found = list && list->Active() && !number.isEmpty() && list->Locate(QStringLiteral("number"), number);
    const auto from = [list](const char* f) { return list->FieldByName(QLatin1String(f)).Value(); };
    try {
        p->Edit();
        const auto set = [p](const char* f, const QVariant& v) { p->FieldByName(QLatin1String(f)).SetValue(v); };
        // The etalon's first two uncertainties come from the list fields regulator and difference.
        // The short name and the detail have no source in the list and are emptied, so those of an
        // earlier etalon do not remain.
        if (found) {
            set("etalon_name", number);
            set("etalon_range", from("criterion1"));
            set("etalon_name_short", QString());
            set("etalon_detail", QString());
            set("etalon_ref_number", from("name"));
            set("etalon_calibration_list_id", from("socket_number"));
            // Only the day of the validity is kept; an etalon without one gets a null date.
            const QVariant to = from("monitored_to");
            set("etalon_list_valid_to", to.isNull() ? QVariant() : QVariant(to.toDateTime().date()));
            set("unc_1", from("regulator"));
            set("unc_2", from("difference"));
        } else {
            for (const char* f : {"etalon_name", "etalon_range", "etalon_name_short", "etalon_detail", "etalon_ref_number",
                                  "etalon_calibration_list_id"})
                set(f, QString());
            // The date and the uncertainties are set to null, not to an empty string as the texts
            // above.
            for (const char* f : {"etalon_list_valid_to", "unc_1", "unc_2"})
                p->FieldByName(QLatin1String(f)).Clear();
        }
        p->Post();
    } catch (const EqorError& e) {
        p->Cancel();
        Message(S("Etalon nelze uložit: ") + e.Message());
    }
    // Runs after a failure too, so the editors return to what the record holds and a refused or
    // unknown number does not stay in the combo box.
    LoadPoint();
}

// Works like ChooseEtalon() for the fixture, with its name as the key. The list's regulator field
// supplies unc_3, the inhomogeneity of the field; a blank or unknown name clears all three fields.
void TfrObjectCalibration::ChoosePripravek(const QString& name)
{
    if (!FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    TqorDataSet* p = FDm->tbCvElementPoint;
    TMainDataModule* dm = MainDataModule;
    TqorDataSet* list = dm ? dm->mdPripravek : nullptr;
    const bool found = list && list->Active() && !name.isEmpty() && list->Locate(QStringLiteral("name"), name);
    try {
        p->Edit();
        if (found) {
            p->FieldByName(QStringLiteral("preparation_name")).SetAsString(name);
            p->FieldByName(QStringLiteral("preparation_range")).SetValue(list->FieldByName(QStringLiteral("criterion1")).Value());
            p->FieldByName(QStringLiteral("unc_3")).SetValue(list->FieldByName(QStringLiteral("regulator")).Value());
        } else {
            for (const char* f : {"preparation_name", "preparation_range", "unc_3"})
                p->FieldByName(QLatin1String(f)).Clear();
        }
        p->Post();
    } catch (const EqorError& e) {
        p->Cancel();
        Message(S("Přípravek nelze uložit: ") + e.Message());
    }
    LoadPoint();
}

void TfrObjectCalibration::ChooseMetod(const QString& type)
{
    if (!FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    TqorDataSet* p = FDm->tbCvElementPoint;
    TMainDataModule* dm = MainDataModule;
    TqorDataSet* list = dm ? dm->mdMetod : nullptr;
    const bool found = list && list->Active() && !type.isEmpty() && list->Locate(QStringLiteral("metod_type"), type);
    try {
        p->Edit();
        // The three fields have the same names in the method list and in the point, so one loop
        // copies or clears them together and the point cannot keep a name or range from another
        // method.
        for (const char* f : {"metod_type", "metod_name", "metod_range"}) {
            if (found)
                p->FieldByName(QLatin1String(f)).SetValue(list->FieldByName(QLatin1String(f)).Value());
            else
                p->FieldByName(QLatin1String(f)).Clear();
        }
        p->Post();
    } catch (const EqorError& e) {
        p->Cancel();
        Message(S("Metodu nelze uložit: ") + e.Message());
    }
    LoadPoint();
}

void TfrObjectCalibration::StoreReadings()
{
    if (!FDm || FDm->tbCvElementPoint->RecNo() < 0)
        return;
    double etalon = 0, sensor = 0;
    // Both values must be numbers before anything is stored, so a reading of one side alone does
    // not get into the data.
    if (!edCalEtalon->Value(etalon) || !edCalSensor->Value(sensor)) {
        Message(S("Odečet nelze uložit: hodnoty etalonu a senzoru musí být čísla."));
        return;
    }
    try {
        // The sensor value comes before the etalon here, the reverse of their order on the screen.
        // Both are doubles, so the compiler would not notice a swap.
        FDm->addPoint(Now(), sensor, etalon);
    } catch (const EqorError& e) {
        Message(S("Odečet nelze uložit: ") + e.Message());
        // Both fields keep their text and the focus is not moved, so the same pair can be sent
        // again.
        return;
    }
    // Selecting the whole text lets the next etalon value overwrite the last one without deleting
    // it first.
    edCalEtalon->setFocus();
    edCalEtalon->selectAll();
    RefreshChart();
}

void TfrObjectCalibration::Recalculate()
{
    if (!FDm)
        return;
    RCvCalcDetail d;
    // The grids are filled only after Calc() has returned. If the point is reloaded during the
    // computation, LoadPoint() clears them, and the texts written here still remain.
    if (FDm->Calc(&d)) {
        const QStringList texts = d.Texts();
        // Bounded by both the texts and the rows, so a differing number of captions and values
        // does not reach past the end of either.
        for (int r = 0; r < texts.size() && r < vgLog->rowCount(); ++r)
            vgLog->item(r, 0)->setText(texts.at(r));
        const QStringList squares = d.SquareTexts();
        for (int r = 0; r < squares.size() && r < vguLog->rowCount(); ++r)
            vguLog->item(r, 0)->setText(squares.at(r));
        // The results keep the detail shown.
        const bool had = FLoading;
        FLoading = true;
        // Editor 3 shows unc_4, which is read back from the record after the computation. A full
        // LoadPoint() would do this as well but would also clear the two grids just filled.
        edUnc[3]->setText(FDm->tbCvElementPoint->FieldByName(QStringLiteral("unc_4")).AsString());
        FLoading = had;
    }
    RefreshChart();
}

void TfrObjectCalibration::RefreshChart()
{
    if (!FDm)
        return;
    const std::pair<int, TqorDataSet*> lists[] = {{0, FDm->tbCvDataEtalon}, {1, FDm->tbCvDataSensor}};
    double lo = 0, hi = 0;
    bool any = false;
    int count = 0;
    for (const auto& [g, ds] : lists) {
        QVector<double> x, y;
        if (ds->Active()) {
            const int c = ds->FieldIndex(QStringLiteral("value"));
            for (int r = 0; r < ds->RecordCount(); ++r) {
                const double v = ds->RowValue(ds->VisibleRowIndex(r), c).toDouble();
                // Readings are numbered from 1 in the order of the list, so the etalon and sensor
                // values with the same number stand above each other.
                x << r + 1;
                y << v;
                // The first value sets both limits. Starting from 0 instead would stretch the axis
                // down to zero for readings around 20, for instance.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        }
        count = std::max(count, int(x.size()));
        // The last argument tells the plot that the keys are already sorted, which holds because x
        // only counts upwards. An empty list also clears the curve of the former point.
        chCalReadings->graph(g)->setData(x, y, true);
    }
    // Half a step of room on both sides keeps the outer markers off the frame: five readings give
    // 0.5 to 5.5, none gives 0.5 to 1.5.
    chCalReadings->xAxis->setRange(0.5, std::max(count, 1) + 0.5);
    // A tenth of the span is added above and below, but at least 0.05. Readings from 20 to 22 give
    // an axis from 19.8 to 22.2; if all are 20, the minimum gives 19.95 to 20.05 where the range
    // would otherwise be empty.
    const double margin = any ? std::max((hi - lo) * 0.1, 0.05) : 1;
    chCalReadings->yAxis->setRange(any ? lo - margin : 0, any ? hi + margin : 1);
    // The drawing is queued for the event loop, so several dataset signals in a row lead to one
    // redraw instead of one each.
    chCalReadings->replot(QCustomPlot::rpQueuedReplot);
}

void TfrObjectCalibration::ManualToggled(bool on)
{
    if (on) {
        // With the timer at 1000 ms the first reading is due after 15 seconds. Checking the box
        // again starts from 15 once more.
        FManualCount = 15;
        lManualCountdown->setText(S("Odečet za: %1").arg(FManualCount));
        tmManual->start();
    } else {
        tmManual->stop();
        lManualCountdown->setText(QStringLiteral("_"));
    }
}

void TfrObjectCalibration::ManualTick()
{
    // FBeeping makes ticks during the tone count for nothing. They can occur when the box is
    // unchecked and checked again while the tone plays, since that restarts the timer.
    if (!cbManualReading->isChecked() || FBeeping)
        return;
    --FManualCount;
    lManualCountdown->setText(S("Odečet za: %1").arg(FManualCount));
    if (FManualCount > 0)
        return;
    // The timer rests while the tone plays; the restart function passed to Beep starts it again.
    tmManual->stop();
    FBeeping = true;
    // The tone may end after the page has been destroyed. The QPointer is then null and restart
    // does nothing, where a captured this would be dangling.
    QPointer<TfrObjectCalibration> self(this);
    const auto restart = [self] {
        if (!self)
            return;
        self->FBeeping = false;
        // Unchecked during the tone: the countdown stays stopped.
        if (!self->cbManualReading->isChecked())
            return;
        // 29 ticks and the tone of 1000 ms make 30 seconds from one signal to the next.
        self->FManualCount = 29;
        self->lManualCountdown->setText(S("Odečet za: %1").arg(self->FManualCount));
        self->tmManual->start();
    };
    // With no Beep set, the next countdown starts at once, so the readings continue without sound.
    if (Beep)
        Beep(1000, 1000, restart);
    else
        restart();
}

// Posts the set and the object, the two records that typing on the overview tab leaves open.
// Points need no step here because their editors post at once. An EqorError from Post() is not
// caught and reaches the editor that runs the save.
void TfrObjectCalibration::SaveStep12()
{
    if (!FDm)
        return;
    for (TqorDataSet* ds : {FDm->tbCvSet, FDm->tbCvObject})
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
}

void TfrObjectCalibration::Close()
{
    // The countdown is stopped first so that no further tick comes while the page is being closed.
    tmManual->stop();
    // Drops whatever is still open, so edits to be kept must have been posted by SaveStep12()
    // before.
    if (FDm)
        for (TqorDataSet* ds : {FDm->tbCvSet, FDm->tbCvObject, FDm->tbCvElementPoint})
            ds->Cancel();
    // The module goes with the editor, once every page has closed.
    QTimer::singleShot(0, qApp, [] { FreeDmCV(); });
}

// Builds the frame in the given box and passes it on wrapped as a page, which the caller then
// owns. Without a box there is no place for the widgets, and the result is null.
std::unique_ptr<IqorObjectEditPage> MakeObjectCalibrationPage(TfrmObjectEdit& editor, QWidget*, QGroupBox* box)
{
    if (!box)
        return nullptr;
    return std::make_unique<TObjectCalibrationPage>(std::make_unique<TfrObjectCalibration>(editor, box));
}

void RegisterObjectCalibrationPage()
{
    // Stores the factory under the page's name; the frame itself is built when the factory is
    // called.
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsCalibration"), MakeObjectCalibrationPage);
}

// Looks through the editor's pages for the one made here and returns its frame, or null if there
// is none. The page keeps ownership, so the pointer is valid only as long as that page.
TfrObjectCalibration* ObjectCalibrationFrame(TfrmObjectEdit& editor)
{
    for (auto& [w, p] : editor.Pages)
        if (auto* page = dynamic_cast<TObjectCalibrationPage*>(p))
            return page->F.get();
    return nullptr;
}
