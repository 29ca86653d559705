/*
 * Finds a trip, derives box and period from scanned messages, loads the measured values, and
 * archives and prints them as a protocol. A search fills FTrips; PrepareProtocol builds FItem from
 * the chosen trip, ShowProtocol copies it to the panel, and LoadProtocolData takes the box from
 * the panel and fills grid and preview. PrintClick reloads outdated rows, checks the limits,
 * writes the archive in one transaction and prints from it. FItem describes the protocol being
 * worked on, while the FLoaded members tell which box and period the rows in memory belong to. The
 * older form replaces the data part through virtual methods.
 */
#include "views/transport/fm_protocol_storage2.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/data/u_param_list.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_field_value.h"
#include "printing/dm_print.h"
#include "printing/u_print_data.h"
#include "printing/u_print_rules.h"
#include "printing/u_print_types.h"
#include "views/chart/u_chart.h"
#include "views/transport/u_transport_db.h"
#include "views/transport/u_var_storage.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
const QColor kYellow(255, 255, 0);
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
// The date number 0 of the archive's empty times.
const QDateTime kZeroTime(QDate(1899, 12, 30), QTime(0, 0));
constexpr int kRightEdit = 5;

// The trip grid: box serials spelled out by their first two characters.
class TTripProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Set by RunTripSearch to fit its column list. The value -1 matches no column, so the proxy
    // changes no text until then.
    int BoxColumn = -1;
    // Changes only the text the grid shows. Sorting and filtering in the base class read the
    // source model, so the filter text is compared with the serial itself and not with the word
    // put in front of it.
    QVariant data(const QModelIndex& index, int role) const override
    {
        QVariant v = QSortFilterProxyModel::data(index, role);
        if (role == Qt::DisplayRole && index.column() == BoxColumn)
            return BoxText(v.toString());
        return v;
    }
    // Replaces the two-character prefix by a word and keeps at most 12 characters after it:
    // 9A00123 becomes "Aktivní 00123". A serial with another prefix is returned whole.
    static QString BoxText(const QString& sn)
    {
        const QString tail = sn.mid(2, 12);
        if (sn.startsWith(QStringLiteral("9A")))
            return U("Aktivní ") + tail;
        if (sn.startsWith(QStringLiteral("9R")))
            return U("Rezerva ") + tail;
        if (sn.startsWith(QStringLiteral("9N")))
            return U("Není box ") + tail;
        return sn;
    }
};

// A field the data set does not have gives an empty string, the same answer as an empty field, so
// callers test for emptiness only.
QString FieldText(TqorDataSet& ds, const char* name)
{
    const int i = ds.FieldIndex(QString::fromLatin1(name));
    return i < 0 ? QString() : ds.Fields(i).AsString();
}

// NaN marks a missing value in memory. Bound as a null QVariant it is stored as NULL in the
// archive instead of as a number.
QVariant Nullable(double v) { return std::isnan(v) ? QVariant() : QVariant(v); }

}  // namespace

// ---------------------------------------------------------------------------
bool protocol_cells::OutsideRange(double v) { return !std::isnan(v) && (v < kInsideMin || v > kInsideMax); }

// A missing value gives an empty cell. The shown text has one decimal, but the editor gets the
// full number: 4.26 is shown as 4.3 and opened as 4.26, so opening a cell does not round it.
QVariant protocol_cells::ValueCell(double v, int role)
{
    if (std::isnan(v))
        return {};
    return role == Qt::DisplayRole ? QVariant(QString::number(v, 'f', 1)) : QVariant(v);
}

// Takes a comma or a point as the decimal sign, so 4,5 and 4.5 both give 4.5. The result is
// written on success only. Empty text does not parse, so a value can be replaced by typing but not
// cleared.
bool protocol_cells::ParseTyped(const QVariant& value, double& v)
{
    bool ok = false;
    const double typed = value.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
        v = typed;
    return ok;
}

// ---------------------------------------------------------------------------
void TProtocolDataModel::SetRows(std::vector<RProtocolRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

QVariant TProtocolDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const RProtocolRow& r = FRows[size_t(index.row())];
    const int c = index.column();
    // The lock column has a check state and no text. It is answered here so that column 5 does not
    // go on to the value columns, where c - 1 indexes kValueOfColumn.
    if (c == 5) {
        if (role == Qt::CheckStateRole)
            return r.lock ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (c == 0)
            return role == Qt::DisplayRole ? QVariant(QorDateTimeToText(r.time)) : QVariant(r.time);
        // Here c is 1 to 4. The same table maps columns to values for editing and for the lines of
        // the preview, so the three stay in step.
        return protocol_cells::ValueCell(r.v[kValueOfColumn[c - 1]], role);
    }
    if (role == Qt::BackgroundRole && c == 1 && protocol_cells::OutsideRange(r.v[0]))
        return QBrush(kYellow);
    if (role == Qt::TextAlignmentRole && c > 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TProtocolDataModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    static const char* const names[6] = {"Datum", "INT", "EXT*", "EXT", "INT*", "Zamknuto"};
    return U(names[section]);
}

Qt::ItemFlags TProtocolDataModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FEditable && index.column() >= 1 && index.column() <= 4)
        f |= Qt::ItemIsEditable;
    return f;
}

// The hook writes to the database first, and only its success changes the row in memory, so a
// refused or failed write leaves the cell as it was. Without a hook every edit is refused. The
// hook gets the value index, not the column number.
bool TProtocolDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !FEditable || index.column() < 1 || index.column() > 4)
        return false;
    double v = 0;
    if (!protocol_cells::ParseTyped(value, v))
        return false;
    const int n = kValueOfColumn[index.column() - 1];
    if (!WriteValue || !WriteValue(index.row(), n, v))
        return false;
    FRows[size_t(index.row())].v[n] = v;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(5));
    return true;
}

// ---------------------------------------------------------------------------
TfmProtocolStorage2::TfmProtocolStorage2(QWidget* parent, TqorCustomer* customer)
    : QDialog(parent), FCustomer(customer), FConnection(transport_db::ServerConnectionName(customer))
{
    // Messages, questions, rights and printing go through function members that get their defaults
    // here. A caller can replace them after construction, so the methods below call the members
    // and not the dialogs or modules themselves.
    ShowPlain = [this](const QString& t) { QMessageBox::information(this, windowTitle(), t); };
    AskWarning = [this](const QString& t) {
        return QMessageBox::warning(this, windowTitle(), t, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ShowInfo = [this](const QString& c, const QString& t) { QMessageBox::information(this, c, t); };
    // Without a main data module the answer is no, so the form then opens with editing switched
    // off.
    IsRight = [](int bit) { return MainDataModule && MainDataModule->IsRight(bit); };
    CheckEditRight = [] { return MainDataModule && MainDataModule->CheckRights(false, rApplicationClose, nullptr); };
    UserId = []() -> QVariant { return MainDataModule ? MainDataModule->ActualUser.UserID : QVariant(); };
    Print = [](TqorParamList& pl) {
        if (dmPrint)
            dmPrint->AddNewTask(&pl, true);
    };
    FVars = std::make_unique<TqorVarStorage>(FConnection);
    FVars->ShowPlain = [this](const QString& t) { ShowPlain(t); };
    // The order matters: ReadSettings fills edits that Build creates, ReloadArchive needs the
    // proxy of the archive tab and writes its errors to mmLog, and ApplyRights needs the data grid
    // and its model.
    Build();
    ReadSettings();
    ReloadArchive();
    ApplyRights();
}

TfmProtocolStorage2::~TfmProtocolStorage2() = default;

void TfmProtocolStorage2::Build()
{
    setObjectName(QStringLiteral("fmProtocolStorage2"));
    setWindowTitle(U("Protokol skladování a přepravy termolabilního materiálu"));
    auto* main = new QVBoxLayout(this);

    // Search panel.
    auto* search = new QGridLayout;
    main->addLayout(search);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit
        // could then press one of them. Here edDoklad handles Enter itself through returnPressed.
        b->setAutoDefault(false);
        return b;
    };
    auto lineEdit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    search->addWidget(new QLabel(U("Dodací list:"), this), 0, 0);
    edDoklad = lineEdit("edDoklad");
    search->addWidget(edDoklad, 0, 1);
    Button1 = button("Button1", U("Vyhledat"));
    search->addWidget(Button1, 0, 2);
    auto* yearLabel = new QLabel(U("Rok dokladu:"), this);
    yearLabel->setObjectName(QStringLiteral("lbRokDok"));
    search->addWidget(yearLabel, 0, 3);
    seRokDok = new QSpinBox(this);
    seRokDok->setObjectName(QStringLiteral("seRokDok"));
    seRokDok->setRange(2010, 2030);
    seRokDok->setValue(std::clamp(QDate::currentDate().year(), 2010, 2030));
    search->addWidget(seRokDok, 0, 4);
    search->addWidget(new QLabel(U("Datum a trasa:"), this), 1, 0);
    auto* routeRow = new QHBoxLayout;
    dtTrasa = new QDateEdit(QDate::currentDate(), this);
    dtTrasa->setObjectName(QStringLiteral("dtTrasa"));
    dtTrasa->setCalendarPopup(true);
    dtTrasa->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    edTrasa = lineEdit("edTrasa");
    routeRow->addWidget(dtTrasa);
    routeRow->addWidget(edTrasa, 1);
    search->addLayout(routeRow, 1, 1);
    XFButton1 = button("XFButton1", U("Vyhledat"));
    search->addWidget(XFButton1, 1, 2);
    search->addWidget(new QLabel(U("Příkaz PKJ::"), this), 2, 0);
    edPrikaz = lineEdit("edPrikaz");
    search->addWidget(edPrikaz, 2, 1);
    XFButton2 = button("XFButton2", U("Vyhledat"));
    search->addWidget(XFButton2, 2, 2);
    search->setColumnStretch(5, 1);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    main->addWidget(pcMain, 1);
    auto page = [this](const char* name, const char* title) {
        auto* w = new QWidget(pcMain);
        w->setObjectName(QString::fromLatin1(name));
        pcMain->addTab(w, U(title));
        return w;
    };
    BuildCreationTab(page("tsCreate", "Tvorba protokolu"));
    BuildArchiveTab(page("tsArchive", "Archv protokolů"));
    BuildSettingsTab(page("tsSettings", "Konfigurace a nastavení"));
    BuildMessagesTab(page("tsMessages", "Přehled zpráv"));
    {
        QWidget* log = page("tsLog", "Log");
        auto* l = new QVBoxLayout(log);
        mmLog = new QPlainTextEdit(log);
        mmLog->setObjectName(QStringLiteral("mmLog"));
        mmLog->setReadOnly(true);
        l->addWidget(mmLog);
    }

    // Bottom panel.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    aEdit = new QAction(U("Editovat"), this);
    aEdit->setObjectName(QStringLiteral("aEdit"));
    aPost = new QAction(U("Uložit"), this);
    aPost->setObjectName(QStringLiteral("aPost"));
    aCancel = new QAction(U("Zpět"), this);
    aCancel->setObjectName(QStringLiteral("aCancel"));
    btnAction = button("btnAction", aEdit->text());
    btnBack = button("btnBack", aCancel->text());
    bottom->addWidget(btnAction);
    bottom->addWidget(btnBack);
    main->addLayout(bottom);
    resize(1280, 820);

    connect(Button1, &QPushButton::clicked, this, [this] { SearchByDoklad(); });
    connect(edDoklad, &QLineEdit::returnPressed, this, [this] { SearchByDoklad(); });
    connect(XFButton1, &QPushButton::clicked, this, [this] { SearchByTrasa(); });
    connect(XFButton2, &QPushButton::clicked, this, [this] { SearchByPrikaz(); });
    connect(aEdit, &QAction::triggered, this, [this] {
        if (CheckEditRight && CheckEditRight())
            SetEditing(true);
    });
    connect(aPost, &QAction::triggered, this, [this] {
        // A failed write keeps the editing on, with the values typed.
        if (SaveSettings())
            SetEditing(false);
    });
    // One action with two meanings: while the settings are being edited it drops the typed values
    // by reading the stored ones again, otherwise it closes the dialog.
    connect(aCancel, &QAction::triggered, this, [this] {
        if (FEditing) {
            SetEditing(false);
            ReadSettings();
        } else {
            reject();
        }
    });
    // The button triggers aPost while editing and aEdit otherwise. SetEditing changes its text at
    // the same moment as FEditing, so the caption matches what a click does.
    connect(btnAction, &QPushButton::clicked, this, [this] { (FEditing ? aPost : aEdit)->trigger(); });
    connect(btnBack, &QPushButton::clicked, aCancel, &QAction::trigger);
}

void TfmProtocolStorage2::BuildCreationTab(QWidget* page)
{
    auto* l = new QHBoxLayout(page);
    auto* split = new QSplitter(Qt::Horizontal, page);
    l->addWidget(split);

    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    edTripFilter = new QLineEdit(left);
    edTripFilter->setObjectName(QStringLiteral("edTripFilter"));
    edTripFilter->setPlaceholderText(U("Filtr"));
    ll->addWidget(edTripFilter);
    DBGrid3 = new QTableView(left);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid3->setSortingEnabled(true);
    DBGrid3->verticalHeader()->setDefaultSectionSize(20);
    DBGrid3->setToolTip(U("CTRL + F  -  hledání, ENTER / Dvojklik - příprava protokolu"));
    DBGrid3->installEventFilter(this);
    ll->addWidget(DBGrid3, 1);
    auto* hint = new QLabel(U("CTRL + F  -  hledání, ENTER / Dvojklik - příprava protokolu"), left);
    ll->addWidget(hint);
    auto* prep = new QHBoxLayout;
    btnProtocolPrepare = new QPushButton(U("Připravit protokol"), left);
    btnProtocolPrepare->setObjectName(QStringLiteral("btnProtocolPrepare"));
    btnProtocolPrepare->setEnabled(false);
    btnProtocolPrepare->setAutoDefault(false);
    XFButton3 = new QPushButton(QStringLiteral("PKJ"), left);
    XFButton3->setObjectName(QStringLiteral("XFButton3"));
    XFButton3->setToolTip(U("Parametry protokolu bez čárových kódů"));
    XFButton3->setAutoDefault(false);
    prep->addWidget(btnProtocolPrepare);
    prep->addWidget(XFButton3);
    prep->addStretch(1);
    ll->addLayout(prep);
    cbSensors = new QListWidget(left);
    cbSensors->setObjectName(QStringLiteral("cbSensors"));
    cbSensors->setFlow(QListView::LeftToRight);
    cbSensors->setMaximumHeight(30);
    // The position in this list carries the meaning: PrepareProtocol, ShowProtocol and
    // SensorsChanged address items 0 to 3 as INT, EXT*, EXT and INT*. Another order here would
    // swap the sensors without any error.
    for (const char* s : {"INT", "EXT*", "EXT", "INT*"}) {
        auto* it = new QListWidgetItem(U(s), cbSensors);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(QString::fromLatin1(s) == QStringLiteral("INT*") ? Qt::Unchecked : Qt::Checked);
    }
    ll->addWidget(cbSensors);

    propProtocol = new QGroupBox(U("Protokol"), left);
    propProtocol->setObjectName(QStringLiteral("propProtocol"));
    auto* form = new QFormLayout(propProtocol);
    auto item = [&](const char* name, const char* label) {
        auto* e = new QLineEdit(propProtocol);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(U(label), e);
        return e;
    };
    piID = item("piID", "ID");
    piID->setReadOnly(true);
    piDoklad = item("piDoklad", "Doklad");
    piPrikaz = item("piPrikaz", "Příkaz jízdy");
    piRidic = item("piRidic", "Řidič");
    piRidic->setReadOnly(true);
    piSPZ = item("piSPZ", "SPZ");
    piSPZ->setReadOnly(true);
    piTrasa = item("piTrasa", "Trasa");
    piTrasa->setReadOnly(true);
    auto date = [&](const char* name, const char* label) {
        auto* e = new QDateEdit(propProtocol);
        e->setObjectName(QString::fromLatin1(name));
        // PrepareProtocol leaves a time that no scan supplied at kZeroTime. That date is the
        // lowest these edits accept, so it can still be shown as it is.
        e->setMinimumDate(kZeroTime.date());
        e->setDisplayFormat(QStringLiteral("d.M.yyyy"));
        e->setCalendarPopup(true);
        form->addRow(U(label), e);
        return e;
    };
    auto time = [&](const char* name, const char* label) {
        auto* e = new QTimeEdit(propProtocol);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("H:mm:ss"));
        form->addRow(U(label), e);
        return e;
    };
    deStart = date("deStart", "Datum počátku");
    teStart = time("teStart", "Čas počátku");
    deStop = date("deStop", "Datum konce");
    teStop = time("teStop", "Čas konce");
    piDatumTrasy = item("piDatumTrasy", "Datum trasy");
    piDatumTrasy->setReadOnly(true);
    cbCreated = new QCheckBox(propProtocol);
    cbCreated->setObjectName(QStringLiteral("cbCreated"));
    cbCreated->setEnabled(false);
    form->addRow(U("Vytvořen"), cbCreated);
    ll->addWidget(propProtocol);
    auto* acts = new QHBoxLayout;
    btnUpdate = new QPushButton(U("Aktualizovat protokol"), left);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setEnabled(false);
    btnUpdate->setAutoDefault(false);
    btnShowProtocol = new QPushButton(U("Tisk protokolu"), left);
    btnShowProtocol->setObjectName(QStringLiteral("btnShowProtocol"));
    btnShowProtocol->setAutoDefault(false);
    acts->addWidget(btnUpdate);
    acts->addWidget(btnShowProtocol);
    ll->addLayout(acts);

    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(U("Teplota [°C]"), right));
    grData = new QTableView(right);
    grData->setObjectName(QStringLiteral("grData"));
    grData->verticalHeader()->setDefaultSectionSize(20);
    FDataModel = new TProtocolDataModel(grData);
    FDataModel->WriteValue = [this](int row, int value, double v) { return WriteValue(row, value, v); };
    grData->setModel(FDataModel);
    rl->addWidget(grData, 1);
    rl->addWidget(new QLabel(U("Náhled grafu"), right));
    chPreview = new QCustomPlot(right);
    chPreview->setObjectName(QStringLiteral("chPreview"));
    chPreview->setMinimumHeight(220);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("h:mm:ss"));
    chPreview->xAxis->setTicker(ticker);
    const QColor colors[4] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 0, 255), QColor(0, 0xBB, 0)};
    // Graphs 0 to 3 stand for INT, EXT*, EXT and INT*. DrawPreview addresses them by index and
    // keeps its visibility flags in the same order.
    for (const QColor& c : colors)
        chPreview->addGraph()->setPen(QPen(c, 1));
    rl->addWidget(chPreview, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);

    // Every successful search installs a new proxy, so the text is passed on through FTripProxy
    // instead of a connection to one proxy object. Before the first search there is none, hence
    // the test.
    connect(edTripFilter, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FTripProxy)
            FTripProxy->setFilterFixedString(t);
    });
    connect(DBGrid3, &QTableView::doubleClicked, this, [this] { PrepareProtocol(false); });
    connect(btnProtocolPrepare, &QPushButton::clicked, this, [this] { PrepareProtocol(false); });
    connect(XFButton3, &QPushButton::clicked, this, [this] { PrepareProtocol(true); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { LoadProtocolData(); });
    connect(btnShowProtocol, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(cbSensors, &QListWidget::itemChanged, this, [this] {
        if (!FFilling)
            SensorsChanged();
    });
    // ShowProtocol sets these four edits one after another. Without the FFilling test the first
    // change would run PeriodEdited, which reads all four back into FItem and would replace the
    // new stop by the old panel contents before it was ever shown.
    for (QDateTimeEdit* e : std::initializer_list<QDateTimeEdit*>{deStart, teStart, deStop, teStop})
        connect(e, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!FFilling)
                PeriodEdited();
        });
}

void TfmProtocolStorage2::BuildArchiveTab(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    edArchiveFilter = new QLineEdit(page);
    edArchiveFilter->setObjectName(QStringLiteral("edArchiveFilter"));
    edArchiveFilter->setPlaceholderText(U("Filtr"));
    l->addWidget(edArchiveFilter);
    XDBGrid1 = new QTableView(page);
    XDBGrid1->setObjectName(QStringLiteral("XDBGrid1"));
    XDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    XDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    XDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    XDBGrid1->setSortingEnabled(true);
    XDBGrid1->verticalHeader()->setDefaultSectionSize(20);
    l->addWidget(XDBGrid1, 1);
    auto* b = new QHBoxLayout;
    XFButton4 = new QPushButton(U("Zobrazit protokol"), page);
    XFButton4->setObjectName(QStringLiteral("XFButton4"));
    XFButton4->setAutoDefault(false);
    b->addWidget(XFButton4);
    b->addStretch(1);
    l->addLayout(b);
    FArchiveProxy = new QSortFilterProxyModel(this);
    // Key column -1 makes the filter text match in any column of the archive.
    FArchiveProxy->setFilterKeyColumn(-1);
    FArchiveProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    XDBGrid1->setModel(FArchiveProxy);
    connect(edArchiveFilter, &QLineEdit::textChanged, FArchiveProxy, &QSortFilterProxyModel::setFilterFixedString);
    // SelectedArchiveId returns 0 when no row is selected, and the click is then ignored without a
    // message. The call is virtual, so in the older form a double click prints the resampled table
    // instead of the stored detail rows.
    auto open = [this] {
        const int id = SelectedArchiveId();
        if (id > 0)
            OpenArchivedProtocol(id);
    };
    connect(XDBGrid1, &QTableView::doubleClicked, this, open);
    connect(XFButton4, &QPushButton::clicked, this, open);
}

void TfmProtocolStorage2::BuildSettingsTab(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    auto* scale = new QGroupBox(U(" Měřítko grafu "), page);
    auto* g = new QGridLayout(scale);
    g->addWidget(new QLabel(U("min  [°C]"), scale), 0, 1);
    g->addWidget(new QLabel(U("max  [°C]"), scale), 0, 2);
    auto spin = [&](const char* name, int max, int row, int col) {
        auto* s = new QSpinBox(scale);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        g->addWidget(s, row, col);
        // A change in one edit copies all four values, so FScale follows the typing while the
        // settings are edited. Outside editing the signals, such as those raised by ReadSettings,
        // leave FScale alone.
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (FEditing) {
                FScale[0] = seIntMin->value();
                FScale[1] = seIntMax->value();
                FScale[2] = seExtMin->value();
                FScale[3] = seExtMax->value();
            }
        });
        return s;
    };
    g->addWidget(new QLabel(U("Měřítko vnitřní"), scale), 1, 0);
    seIntMin = spin("seIntMin", 15, 1, 1);
    seIntMax = spin("seIntMax", 15, 1, 2);
    g->addWidget(new QLabel(U("Měřítko externí"), scale), 2, 0);
    seExtMin = spin("seExtMin", 40, 2, 1);
    seExtMax = spin("seExtMax", 40, 2, 2);
    l->addWidget(scale);
    auto* pdf = new QGroupBox(U(" Definice názvu PDF protokolu "), page);
    auto* pl = new QVBoxLayout(pdf);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("Maska souboru:"), pdf));
    edMask = new QLineEdit(pdf);
    edMask->setObjectName(QStringLiteral("edMask"));
    row->addWidget(edMask, 1);
    pl->addLayout(row);
    auto* help = new QPlainTextEdit(pdf);
    help->setObjectName(QStringLiteral("mmMaskHelp"));
    help->setReadOnly(true);
    help->setPlainText(U("Parametry pro název souboru\n%D - číslo dodacího listu\n%R - rok\n%P - příkaz k jízdě\n"
                         "%I - ID objektu\n\nPříklad: C:\\Dokumenty\\Přeprava\\%D_%R.PDF"));
    help->setMaximumHeight(130);
    pl->addWidget(help);
    l->addWidget(pdf);
    seWindow = new QSpinBox(page);
    seWindow->setObjectName(QStringLiteral("seWindow"));
    seWindow->setRange(1, 1000);
    seWindow->setValue(5);
    seWindow->setVisible(false);
    auto* windowRow = new QHBoxLayout;
    windowRow->addWidget(seWindow);
    windowRow->addStretch(1);
    l->addLayout(windowRow);
    l->addStretch(1);
    SetEditing(false);
}

void TfmProtocolStorage2::BuildMessagesTab(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("ID objektu:"), page));
    edMessageSource = new QLineEdit(TqorPrintRules::BoxMessageSource(), page);
    edMessageSource->setObjectName(QStringLiteral("edMessageSource"));
    row->addWidget(edMessageSource);
    btnMessageFilter = new QPushButton(U("Nastavit"), page);
    btnMessageFilter->setObjectName(QStringLiteral("btnMessageFilter"));
    btnMessageFilter->setAutoDefault(false);
    row->addWidget(btnMessageFilter);
    row->addStretch(1);
    l->addLayout(row);
    grMessages = new QTableView(page);
    grMessages->setObjectName(QStringLiteral("grMessages"));
    grMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMessages->verticalHeader()->setDefaultSectionSize(20);
    l->addWidget(grMessages, 1);
    FMessageProxy = new QSortFilterProxyModel(this);
    grMessages->setModel(FMessageProxy);
    // The box messages are many: the tab lists those of one sender only,
    // read when the filter is set.
    connect(btnMessageFilter, &QPushButton::clicked, this, [this] {
        // The button works as a switch, and messages already listed are taken away again. The
        // proxy lets go of the model before the data set is freed, because the model reads from
        // that data set.
        if (FMessages) {
            FMessageProxy->setSourceModel(nullptr);
            FMessages.reset();
            btnMessageFilter->setText(U("Nastavit"));
            return;
        }
        try {
            // FMessages is assigned only when the query succeeds. After an error it stays null and
            // the caption stays unchanged, so the next click tries again.
            FMessages = transport_db::Open(
                FConnection,
                QStringLiteral("SELECT id AS message_id, source, destination, message_type, inserted, send, message, "
                               "reply, status, gps_id, barcode, replicated FROM QORD_MESSAGE WHERE source = :source "
                               "ORDER BY id"),
                {{QStringLiteral("source"), edMessageSource->text().trimmed()}});
        } catch (const EqorError& e) {
            ShowPlain(e.Message());
            return;
        }
        FMessageProxy->setSourceModel(new TqorDataSetModel(FMessages.get(), FMessageProxy));
        grMessages->resizeColumnsToContents();
        btnMessageFilter->setText(U("Zrušit"));
    });
}

// ---------------------------------------------------------------------------
void TfmProtocolStorage2::Log(const QString& text, bool stamped)
{
    mmLog->appendPlainText(stamped ? QorDateTimeToText(QDateTime::currentDateTime()) + QLatin1Char(':') + text : text);
}

void TfmProtocolStorage2::ApplyRights()
{
    // The right has to reach two places: the item flags of the model and the edit triggers of the
    // grid. A missing hook counts as no right.
    const bool edit = IsRight && IsRight(kRightEdit);
    FDataModel->SetEditable(edit);
    grData->setEditTriggers(edit ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
}

void TfmProtocolStorage2::SetEditing(bool editing)
{
    FEditing = editing;
    for (QWidget* w : std::initializer_list<QWidget*>{seIntMin, seIntMax, seExtMin, seExtMax, edMask})
        if (w)
            w->setEnabled(editing);
    // BuildSettingsTab calls this before Build has created btnAction and the actions, so the
    // caption is set only once the button exists.
    if (btnAction)
        btnAction->setText(editing ? aPost->text() : aEdit->text());
}

void TfmProtocolStorage2::ReadSettings()
{
    QString scale;
    if (!FVars->GetVar(QStringLiteral("ProtStorage_Scale"), scale) || scale.trimmed().isEmpty())
        scale = QStringLiteral("1;10;1;35;");
    // A part that is missing or not a number takes its own default while the others are kept: the
    // text 2;x;1 gives 2, 10, 1 and 35. Reading past the end of the list with value() yields an
    // empty string, so a short text needs no check of its length.
    const QStringList parts = scale.split(QLatin1Char(';'));
    const int def[4] = {1, 10, 1, 35};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts.value(i).trimmed().toInt(&ok);
        FScale[i] = ok ? v : def[i];
    }
    QString mask;
    // An empty mask would name no file: the default stands in for it.
    if (!FVars->GetVar(QStringLiteral("ProtStorage_FMask"), mask) || mask.trimmed().isEmpty())
        mask = QStringLiteral("%D_%R.PDF");
    FMask = mask;
    const bool was = FEditing;
    FEditing = false;  // the spin edits' change events build nothing now
    seIntMin->setValue(FScale[0]);
    seIntMax->setValue(FScale[1]);
    seExtMin->setValue(FScale[2]);
    seExtMax->setValue(FScale[3]);
    FEditing = was;
    edMask->setText(FMask);
}

QString TfmProtocolStorage2::ScaleText() const
{
    // The layout ReadSettings splits: inside minimum and maximum, then outside minimum and
    // maximum. The closing semicolon only adds an empty fifth part, which is not read.
    return QStringLiteral("%1;%2;%3;%4;").arg(FScale[0]).arg(FScale[1]).arg(FScale[2]).arg(FScale[3]);
}

bool TfmProtocolStorage2::SaveSettings()
{
    // The scale is written first and the mask only when that succeeded. FMask changes after both
    // writes, so after a failure PDF names still follow the earlier mask. The result decides in
    // aPost whether editing ends.
    FScale[0] = seIntMin->value();
    FScale[1] = seIntMax->value();
    FScale[2] = seExtMin->value();
    FScale[3] = seExtMax->value();
    const bool ok = FVars->SetVar(QStringLiteral("ProtStorage_Scale"), ScaleText()) &&
                    FVars->SetVar(QStringLiteral("ProtStorage_FMask"), edMask->text());
    if (!ok) {
        ShowPlain(U("Nastavení se nepodařilo uložit."));
        return false;
    }
    FMask = edMask->text();
    return true;
}

// ---------------------------------------------------------------------------
// Trip search

void TfmProtocolStorage2::ClearProtocolView()
{
    // Emptying piID also blocks printing: PrintClick refuses while it is empty, although FItem
    // still describes the previous protocol. FFilling keeps the change handlers of the panel quiet
    // meanwhile.
    btnUpdate->setEnabled(false);
    FFilling = true;
    for (QLineEdit* e : {piID, piDoklad, piPrikaz, piRidic, piSPZ, piTrasa, piDatumTrasy})
        e->clear();
    cbCreated->setChecked(false);
    FFilling = false;
}

void TfmProtocolStorage2::SearchByDoklad()
{
    ClearProtocolView();
    bool ok = false;
    // The text is parsed to a number and bound as that number written out again, so " 0042 "
    // searches for 42. Text that is no whole number is refused before any statement is built, and
    // so is -1.
    const int dok = edDoklad->text().trimmed().toInt(&ok);
    if (!ok || dok == -1) {
        ShowPlain(U("Neplatné číslo dokladu"));
        return;
    }
    TqorParams p{{QStringLiteral("dok"), QString::number(dok)}};
    QString where = QStringLiteral("p.ozn_dok = :dok");
    // The older form answers false to WithYear and searches by the number alone. The year is then
    // left out of the condition and not bound either; the two have to go together.
    if (WithYear()) {
        where += QStringLiteral(" AND p.rok_dok = :rok");
        p.Add(QStringLiteral("rok"), seRokDok->value());
    }
    RunTripSearch(where, p);
}

void TfmProtocolStorage2::SearchByTrasa()
{
    ClearProtocolView();
    const QDate d = dtTrasa->date();
    // The day is a half-open interval from midnight to the next midnight, so a trip at 23:59 is
    // found and one at 0:00 of the following day is not. The route has to match exactly as typed,
    // without trimming.
    TqorParams p{{QStringLiteral("trasa"), edTrasa->text()},
                 {QStringLiteral("d0"), d.startOfDay()},
                 {QStringLiteral("d1"), d.addDays(1).startOfDay()}};
    QString where = QStringLiteral("p.trasa = :trasa AND p.datum_trasy >= :d0 AND p.datum_trasy < :d1");
    if (WithYear()) {
        where += QStringLiteral(" AND p.rok_dok = :rok");
        p.Add(QStringLiteral("rok"), seRokDok->value());
    }
    RunTripSearch(where, p);
}

void TfmProtocolStorage2::SearchByPrikaz()
{
    ClearProtocolView();
    qint64 pkj = 0;
    // TripOrderOf turns the typed text into the number that is bound below. Text it refuses ends
    // the search here, with the panel already cleared but the trip grid unchanged.
    if (!transport_db::TripOrderOf(edPrikaz->text(), pkj)) {
        ShowPlain(U("Neplatné číslo příkazu"));
        return;
    }
    TqorParams p{{QStringLiteral("pkj"), pkj}};
    QString where = QStringLiteral("p.prikaz_jizdy = :pkj");
    if (WithYear()) {
        where += QStringLiteral(" AND p.rok_dok = :rok");
        p.Add(QStringLiteral("rok"), seRokDok->value());
    }
    RunTripSearch(where, p);
}

void TfmProtocolStorage2::RunTripSearch(const QString& where, const TqorParams& params)
{
    // The newer form reads the table of the chosen year, the older one the common trip table. A
    // table name cannot be a bound parameter, so it goes into the statement text, while the
    // searched values are bound.
    const QString table = WithYear() ? transport_db::TripTableOfYear(seRokDok->value())
                                     : QString::fromLatin1(transport_db::kTripTable);
    // The columns shown first, in the grid's order; the rest hidden.
    FTripSql = QStringLiteral(
                   "SELECT p.prikaz_jizdy, p.ozn_dok, p.rok_dok, p.trasa, p.ridic, p.spz, p.datum_trasy, p.object_sn, "
                   "CASE (SELECT MAX(r.chlazeni) FROM pelx_ridic r WHERE r.spz = p.spz) WHEN 1 THEN 'Bez klimat.' "
                   "WHEN 2 THEN 'Klimatizace' WHEN 3 THEN 'Akt. vozidlo' WHEN 4 THEN 'Akt. vozidlo' ELSE '?' END AS "
                   "chlazeni, p.arli_ok, p.arli_chyba, p.pobocka, p.id FROM %1 p WHERE %2 ORDER BY p.datum_trasy, p.id")
                   .arg(table, where);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TqorDataSet> trips;
    try {
        // Opened into a local variable: after an error the method leaves before the swap below,
        // and the grid keeps the trips of the previous search. The wait cursor is restored on both
        // ways out, since each override needs its own restore.
        trips = transport_db::Open(FConnection, FTripSql, params);
    } catch (const EqorError& e) {
        QApplication::restoreOverrideCursor();
        ShowPlain(U("Nepodařilo se vybrat požadovaný dodací list ") + e.Message().left(70));
        return;
    }
    QApplication::restoreOverrideCursor();
    // The grid sorts and filters in its proxy; the statement stays as it is.
    auto* proxy = new TTripProxy(this);
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Position of object_sn in the column list of the statement above, counted from 0. A change to
    // that list needs this number checked, and the 10 titled columns below as well.
    proxy->BoxColumn = 7;
    auto* model = new TqorDataSetModel(trips.get(), proxy);
    proxy->setSourceModel(model);
    // The grid gets the new proxy before the old one is deleted. The old proxy goes, together with
    // its child model, before FTrips is replaced, because that model reads from the old data set.
    // In the first search there is no old model, and deleting null does nothing.
    QAbstractItemModel* old = DBGrid3->model();
    DBGrid3->setModel(proxy);
    delete old;
    FTrips = std::move(trips);
    FTripModel = model;
    FTripProxy = proxy;
    proxy->setFilterFixedString(edTripFilter->text());
    static const char* const titles[] = {"Příkaz jízdy", "Doklad", "Rok", "Trasa", "Řidič", "SPZ", "Datum", "Box",
                                         "Chlazení", "ARLI"};
    // The first 10 columns have titles and are shown. The last three, arli_chyba, pobocka and id,
    // stay readable in the data set but hidden in the grid.
    for (int c = 0; c < proxy->columnCount(); ++c)
        DBGrid3->setColumnHidden(c, c >= 10);
    for (int c = 0; c < 10; ++c)
        FTrips->SetFieldDescription(FTrips->FieldDef(c).Name, U(titles[c]));
    DBGrid3->resizeColumnsToContents();
    if (proxy->rowCount() > 0)
        DBGrid3->setCurrentIndex(proxy->index(0, 0));
    // A single hit needs no choice, so the row made current above is prepared at once. If the
    // filter text hides that row, no row is current and PrepareProtocol answers that no trip is
    // selected.
    if (FTrips->RecordCount() == 1) {
        PrepareProtocol(false);
    } else {
        btnProtocolPrepare->setEnabled(true);
    }
}

// ---------------------------------------------------------------------------
// Preparing

QString TfmProtocolStorage2::EndScanCondition() const
{
    // Narrows the end scans to trips on the day of the route. The text is appended inside the trip
    // subquery, where p is the trip table. PrepareProtocol binds day0 and day1 only if it finds
    // them in the finished statement, which is why the older form can return an empty string.
    return QStringLiteral(" AND p.datum_trasy >= :day0 AND p.datum_trasy < :day1");
}

void TfmProtocolStorage2::PrepareProtocol(bool fromTripOnly)
{
    if (!FTrips || !FTrips->Active()) {
        ShowPlain(U("Není vybrána jízda "));
        return;
    }
    const QModelIndex cur = DBGrid3->currentIndex();
    if (!cur.isValid() || !FTripProxy) {
        ShowPlain(U("Není vybrána jízda "));
        return;
    }
    // The grid can be sorted and filtered, so its row number has to be mapped back to the row of
    // the data set before any field is read.
    const int row = FTripProxy->mapToSource(cur).row();
    FTrips->SetRecNo(row);
    if (WithYear())
        Log(QStringLiteral("Priprava protokolu"));
    const QString dok = FieldText(*FTrips, "ozn_dok");
    const QString route = FieldText(*FTrips, "trasa");
    const int year = FTrips->FieldByName(QStringLiteral("rok_dok")).AsInteger();
    const QDateTime routeTime = QorVarToDateTime(FTrips->FieldByName(QStringLiteral("datum_trasy")).Value());
    // The year comes from the trip row and not from seRokDok, which may have been changed since
    // the search.
    const QString table = WithYear() ? transport_db::TripTableOfYear(year) : QString::fromLatin1(transport_db::kTripTable);

    std::unique_ptr<TqorDataSet> scans;
    if (!fromTripOnly) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The subquery is used four times, each time with its own parameter names: number 1 reads
        // :d1, :t1 and :r1. The loop below binds the same note, route and year under all four
        // numbers.
        const QString trips = QStringLiteral("FROM %1 p WHERE p.ozn_dok = :d%2 AND p.trasa = :t%2 AND p.rok_dok = :r%2");
        // Collects three kinds of scan and sorts them by kind, then by id: start scans carrying
        // the trip order, stop scans with a barcode of the trip, and end scans. In an end scan 14
        // characters from position 22 are compared, that is PKJ: and up to ten characters of the
        // trip order. FillFromScans depends on this sorting.
        const QString sql =
            QStringLiteral(
                "SELECT akce, x.* FROM ("
                "SELECT 'START' AS akce, 1 AS ord, m.* FROM QORD_MESSAGE m WHERE m.message_type > 0 AND m.barcode IN "
                "(SELECT 'PKJ:' || CAST(p.prikaz_jizdy AS VARCHAR(20)) %1) "
                "UNION ALL SELECT 'ZASTAVKA' AS akce, 2 AS ord, m.* FROM QORD_MESSAGE m WHERE m.message_type > 0 AND "
                "(m.barcode IN (SELECT p.arli_ok %2) OR m.barcode IN (SELECT p.arli_chyba %3)) "
                "UNION ALL SELECT 'KONEC' AS akce, 3 AS ord, m.* FROM QORD_MESSAGE m WHERE m.message_type > 0 AND "
                "SUBSTR(m.barcode, 1, 6) = 'ZOL:5:' AND SUBSTR(m.barcode, 22, 14) IN "
                "(SELECT 'PKJ:' || CAST(p.prikaz_jizdy AS VARCHAR(20)) %4%5)) x ORDER BY x.ord, x.id")
                .arg(trips.arg(table).arg(1), trips.arg(table).arg(2), trips.arg(table).arg(3), trips.arg(table).arg(4),
                     EndScanCondition());
        TqorParams p;
        for (int i = 1; i <= 4; ++i)
            p.Add(QStringLiteral("d%1").arg(i), dok)
                .Add(QStringLiteral("t%1").arg(i), route)
                .Add(QStringLiteral("r%1").arg(i), year);
        if (sql.contains(QLatin1String(":day0"))) {
            p.Add(QStringLiteral("day0"), routeTime.date().startOfDay());
            p.Add(QStringLiteral("day1"), routeTime.date().addDays(1).startOfDay());
        }
        try {
            scans = transport_db::Open(FConnection, sql, p);
        } catch (const EqorError& e) {
            QApplication::restoreOverrideCursor();
            ShowPlain(e.Message());
            return;
        }
        QApplication::restoreOverrideCursor();
        if (WithYear())
            Log(QStringLiteral("PrepareProtocol"));
    }

    // Box, times and the edited mark are reset before the scans are read, so a trip without scans
    // cannot inherit those of the previous trip. A time that no scan sets keeps kZeroTime.
    FItem.dtStart = kZeroTime;
    FItem.dtStop = kZeroTime;
    FItem.object_sn.clear();
    FItem.qorObject = nullptr;
    FItem.Modified = false;
    if (scans)
        FillFromScans(*scans);
    FItem.ozn_dok = dok.toInt();
    FItem.pkj = FieldText(*FTrips, "prikaz_jizdy");
    FItem.ridic = FieldText(*FTrips, "ridic");
    FItem.spz = FieldText(*FTrips, "spz");
    FItem.trasa = route;
    FItem.rok = year;
    FItem.RouteTime = routeTime;
    FItem.DatumTrasy = QorDateTimeToText(routeTime);
    int archived = 0;
    // FindArchived searches by FItem.ozn_dok and FItem.rok, so both have to be set before this
    // call.
    FItem.Created = FindArchived(archived, false);
    FItem.SensorINT = cbSensors->item(0)->checkState() == Qt::Checked;
    FItem.SensorEXTD = cbSensors->item(1)->checkState() == Qt::Checked;
    FItem.SensorEXT = cbSensors->item(2)->checkState() == Qt::Checked;
    FItem.SensorINTD = cbSensors->item(3)->checkState() == Qt::Checked;
    // Without a scanned box the newer form falls back on the trip row: its box, and the route time
    // plus four hours, so a route at 6:00 gives 6:00 to 10:00. The older form does this only when
    // XFButton3 asks for the trip data directly. In that case the scans are not read at all.
    if (fromTripOnly || FItem.object_sn.trimmed().isEmpty()) {
        if (fromTripOnly || WithYear()) {
            FItem.dtStart = routeTime;
            FItem.object_sn = FieldText(*FTrips, "object_sn");
            FItem.dtStop = routeTime.addSecs(4 * 3600);
        }
    }
    // Without a box there is nothing to load. The rows of the previous trip are removed, and
    // PrintClick refuses as long as FItem.object_sn is empty.
    if (FItem.object_sn.trimmed().isEmpty()) {
        FLoaded = false;
        ClearData();
        ShowPlain(U("Nebyl nalezen záznam o přepravě"));
        return;
    }
    // The order is fixed: LoadProtocolData takes the serial from piID, which ShowProtocol fills.
    ShowProtocol();
    LoadProtocolData();
}

void TfmProtocolStorage2::FillFromScans(TqorDataSet& scans)
{
    Log(QStringLiteral("Pocet zaznamu:%1").arg(scans.RecordCount()), WithYear());
    // Later rows overwrite earlier ones. With stop scans at 9:10 and 10:40 and an end scan at
    // 11:05 the newer form ends at 11:05, because end scans come last in the list. The older form
    // passes over end scans and ends at 10:40. The box is the source of the last start scan.
    for (scans.First(); !scans.Eof(); scans.Next()) {
        const QString akce = FieldText(scans, "akce").trimmed();
        const QDateTime send = QorVarToDateTime(scans.FieldByName(QStringLiteral("send")).Value());
        if (akce == QStringLiteral("START")) {
            FItem.dtStart = send;
            FItem.object_sn = FieldText(scans, "source");
        } else if (akce == QStringLiteral("ZASTAVKA") || (akce == QStringLiteral("KONEC") && WithYear())) {
            FItem.dtStop = send;
        }
        QString line;
        for (int i = 0; i < scans.FieldCount(); ++i)
            line += scans.Fields(i).AsString() + QStringLiteral(" / ");
        Log(line, WithYear());
    }
}

bool TfmProtocolStorage2::FindArchived(int& id, bool sameBoxAndPeriod) const
{
    // An archived protocol is one of this delivery note in this year: a
    // number used again next year is a new protocol.
    try {
        // Returns the lowest matching id. When nothing matches or the query fails the answer is
        // false and id keeps the value the caller gave it.
        QString sql = QStringLiteral("SELECT id FROM PELX_StorageProtocol WHERE ozn_dok = :dok AND rok = :rok");
        TqorParams p{{QStringLiteral("dok"), FItem.ozn_dok}, {QStringLiteral("rok"), FItem.rok}};
        // With this flag the archived row must also have the same box and exactly the same start
        // and stop, so a protocol whose period has been edited since is not found.
        if (sameBoxAndPeriod) {
            sql += QStringLiteral(" AND object_sn = :sn AND dtStart = :a AND dtStop = :b");
            p.Add(QStringLiteral("sn"), FItem.object_sn.trimmed())
                .Add(QStringLiteral("a"), FItem.dtStart)
                .Add(QStringLiteral("b"), FItem.dtStop);
        }
        auto ds = transport_db::Open(FConnection, sql + QStringLiteral(" ORDER BY id"), p);
        if (ds->IsEmpty())
            return false;
        ds->First();
        id = ds->FieldByName(QStringLiteral("id")).AsInteger();
        return true;
    } catch (const EqorError&) {
        return false;
    }
}

void TfmProtocolStorage2::ShowProtocol()
{
    // Two guards hold while the panel is filled: FFilling silences the date and time edits, the
    // blocker silences cbSensors. Otherwise their handlers would copy a half-filled panel back
    // into FItem.
    FFilling = true;
    const QSignalBlocker b(cbSensors);
    piID->setText(FItem.object_sn);
    // Takes away the green that FindBox gives to a serial it has found. The new serial gets the
    // colour only when its own lookup succeeds.
    piID->setStyleSheet(QString());
    piDoklad->setText(QString::number(FItem.ozn_dok));
    piPrikaz->setText(FItem.pkj);
    piRidic->setText(FItem.ridic);
    piSPZ->setText(FItem.spz);
    piTrasa->setText(FItem.trasa);
    deStart->setDate(FItem.dtStart.date());
    teStart->setTime(FItem.dtStart.time());
    deStop->setDate(FItem.dtStop.date());
    teStop->setTime(FItem.dtStop.time());
    cbSensors->item(0)->setCheckState(FItem.SensorINT ? Qt::Checked : Qt::Unchecked);
    cbSensors->item(1)->setCheckState(FItem.SensorEXTD ? Qt::Checked : Qt::Unchecked);
    cbSensors->item(2)->setCheckState(FItem.SensorEXT ? Qt::Checked : Qt::Unchecked);
    cbSensors->item(3)->setCheckState(FItem.SensorINTD ? Qt::Checked : Qt::Unchecked);
    piDatumTrasy->setText(FItem.DatumTrasy);
    // More than half a day from the route: worth a second look.
    auto far = [this](const QDateTime& t) {
        // Exactly 12 hours still counts as near: for a route at 6:00 a stop at 18:00 stays plain
        // and one at 18:01 turns yellow. Without a valid route time both start and stop are
        // marked.
        return !FItem.RouteTime.isValid() || std::abs(FItem.RouteTime.msecsTo(t)) > 12LL * 3600 * 1000;
    };
    const QString yellow = QStringLiteral("background-color: #ffff00;");
    for (QWidget* w : std::initializer_list<QWidget*>{deStart, teStart})
        w->setStyleSheet(far(FItem.dtStart) ? yellow : QString());
    for (QWidget* w : std::initializer_list<QWidget*>{deStop, teStop})
        w->setStyleSheet(far(FItem.dtStop) ? yellow : QString());
    cbCreated->setChecked(FItem.Created);
    QFont f = cbCreated->font();
    f.setBold(FItem.Created);
    cbCreated->setFont(f);
    btnUpdate->setEnabled(true);
    FFilling = false;
}

void TfmProtocolStorage2::PeriodEdited()
{
    // Changes FItem alone. The rows stay as loaded until btnUpdate is pressed or EnsureCurrentData
    // notices before printing that FLoadedStart or FLoadedStop no longer agrees.
    FItem.dtStart = QDateTime(deStart->date(), teStart->time());
    FItem.dtStop = QDateTime(deStop->date(), teStop->time());
}

void TfmProtocolStorage2::SensorsChanged()
{
    // The sensor choice decides which lines are visible, not which values are loaded, so the
    // preview is redrawn from the rows in memory without a query.
    FItem.SensorINT = cbSensors->item(0)->checkState() == Qt::Checked;
    FItem.SensorEXTD = cbSensors->item(1)->checkState() == Qt::Checked;
    FItem.SensorEXT = cbSensors->item(2)->checkState() == Qt::Checked;
    FItem.SensorINTD = cbSensors->item(3)->checkState() == Qt::Checked;
    RefreshPreview();
}

// ---------------------------------------------------------------------------
// Data

void TfmProtocolStorage2::LoadProtocolData()
{
    Log(QStringLiteral("LoadProtocolData"));
    const QString sn = piID->text().trimmed();
    // When FindBox returns null it has already removed the rows, redrawn the preview and told the
    // user, so nothing is left to do here.
    if (!FindBox())
        return;
    // FindBox has emptied the table, so this draws an empty chart. A query that fails below then
    // leaves no curves of the earlier box on the screen.
    RefreshPreview();
    Log(QStringLiteral("LoadProtocolData 2 "));
    std::vector<RProtocolRow> rows;
    try {
        // The period is half-open: a row exactly at dtStart is read, one exactly at dtStop is not.
        // PrintClick locks rows with the same limits, and a change here has to be made there too.
        auto ds = transport_db::Open(FConnection,
                                     QStringLiteral("SELECT object_sn, objectstate, savereason, time_object, value0, "
                                                    "value1, value2, value3, value4, value5, lock FROM ObjectDataUserC "
                                                    "WHERE object_sn = :sn AND time_object >= :a AND time_object < :b "
                                                    "ORDER BY time_object"),
                                     {{QStringLiteral("sn"), sn},
                                      {QStringLiteral("a"), FItem.dtStart},
                                      {QStringLiteral("b"), FItem.dtStop}});
        const int cTime = ds->FieldIndex(QStringLiteral("time_object"));
        const int cState = ds->FieldIndex(QStringLiteral("objectstate"));
        const int cReason = ds->FieldIndex(QStringLiteral("savereason"));
        const int cLock = ds->FieldIndex(QStringLiteral("lock"));
        // The six values are read by position as cV0 + k, so value0 to value5 have to stay side by
        // side and in this order in the SELECT. A NULL becomes NaN, which shows as an empty cell
        // and not as 0 degrees.
        const int cV0 = ds->FieldIndex(QStringLiteral("value0"));
        for (int i = 0, n = ds->RecordCount(); i < n; ++i) {
            const int r = ds->VisibleRowIndex(i);
            RProtocolRow row;
            row.time = QorVarToDateTime(ds->RowValue(r, cTime));
            row.objectstate = ds->RowValue(r, cState).toInt();
            row.savereason = ds->RowValue(r, cReason).toInt();
            for (int k = 0; k < 6; ++k) {
                const QVariant v = ds->RowValue(r, cV0 + k);
                row.v[k] = v.isNull() ? std::nan("") : v.toDouble();
            }
            const QVariant lock = ds->RowValue(r, cLock);
            row.lock = !lock.isNull() && QorVarToBool(lock);
            rows.push_back(row);
        }
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return;
    }
    FDataModel->SetRows(std::move(rows));
    grData->resizeColumnToContents(0);
    DataLoaded(sn);
    ApplyRights();
    if (FDataModel->Rows().empty()) {
        ShowPlain(U("Pro zadané období nejsou k dispozici naměřená data"));
        return;
    }
    RefreshPreview();
    Log(QStringLiteral("LoadProtocolData 3 "));
}

void TfmProtocolStorage2::ClearData() { FDataModel->SetRows({}); }

TqorObject* TfmProtocolStorage2::FindBox()
{
    // Common start of a load in both forms. A found box is kept in FItem.qorObject, which printing
    // needs, and the trimmed serial in FItem.object_sn. FEverLoaded is set here and not in
    // DataLoaded, so it is true as soon as a box was found, even if the query after it fails.
    const QString sn = piID->text().trimmed();
    // Whatever fails below leaves no rows of another box or period behind.
    FLoaded = false;
    ClearData();
    TqorObject* o = FCustomer ? FCustomer->GetObjectBySn(sn) : nullptr;
    if (!o) {
        FItem.qorObject = nullptr;
        RefreshPreview();
        ShowPlain(U("Neplatné číslo boxu: ") + sn);
        return nullptr;
    }
    piID->setStyleSheet(QStringLiteral("background-color: %1;").arg(kLightGreen.name()));
    FItem.qorObject = o;
    FItem.object_sn = sn;
    FEverLoaded = true;
    return o;
}

void TfmProtocolStorage2::DataLoaded(const QString& sn)
{
    // From here on cell edits, locking and archiving use this serial and period and not the panel,
    // which the user can change meanwhile. EnsureCurrentData compares the two before anything is
    // archived.
    FLoaded = true;
    FLoadedSn = sn;
    FLoadedStart = FItem.dtStart;
    FLoadedStop = FItem.dtStop;
}

bool TfmProtocolStorage2::WriteValue(int row, int value, double v)
{
    // The index becomes part of the column name, so 3 writes value3; the other values are bound.
    // The row is found by the loaded serial and its own time, which must therefore be the time
    // exactly as it was read.
    const RProtocolRow& r = FDataModel->Rows()[size_t(row)];
    try {
        // Only a row still unlocked takes the value: the lock is tested in
        // the statement itself, so a row locked meanwhile refuses it too.
        const int n = transport_db::Exec(FConnection,
                                         QStringLiteral("UPDATE ObjectDataUserC SET value%1 = :v WHERE object_sn = :sn AND "
                                                        "time_object = :t AND (lock IS NULL OR lock = :unlocked)")
                                             .arg(value),
                                         {{QStringLiteral("v"), v},
                                          {QStringLiteral("sn"), FLoadedSn},
                                          {QStringLiteral("t"), r.time},
                                          {QStringLiteral("unlocked"), false}});
        if (n <= 0) {
            ShowPlain(U(" Záznam je uzamknut !"));
            return false;
        }
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return false;
    }
    RefreshPreview();
    return true;
}

void TfmProtocolStorage2::RefreshPreview()
{
    // Only reads the rows and supplies two functions, one for the time and one for a value.
    // DrawPreview calls them before it returns, so capturing the local reference is enough. The
    // older form overrides this method to draw its own table.
    const auto& rows = FDataModel->Rows();
    DrawPreview(int(rows.size()), [&](int i) { return rows[size_t(i)].time; },
                [&](int i, int line) { return rows[size_t(i)].v[TProtocolDataModel::kValueOfColumn[line]]; });
}

void TfmProtocolStorage2::DrawPreview(int count, const std::function<QDateTime(int)>& time,
                                      const std::function<double(int, int)>& value)
{
    const bool shown[4] = {FItem.SensorINT, FItem.SensorEXTD, FItem.SensorEXT, FItem.SensorINTD};
    for (int g = 0; g < 4; ++g) {
        QVector<double> k, v;
        k.reserve(count);
        v.reserve(count);
        for (int i = 0; i < count; ++i) {
            k << QCPAxisTickerDateTime::dateTimeToKey(time(i));
            v << value(i, g);
        }
        // The last argument promises that the times are already sorted, which holds because both
        // forms build their rows in rising time. A NaN value leaves a gap in the line.
        chPreview->graph(g)->setData(k, v, true);
        chPreview->graph(g)->setVisible(shown[g]);
    }
    // Only visible lines take part in the scaling, so with the outside sensors switched off the
    // inside lines use the full height.
    chPreview->rescaleAxes(true);
    // A little room above and below, so no line runs along the frame.
    const QCPRange r = chPreview->yAxis->range();
    // Five percent of the range, but at least half a degree. A range of 2 to 8 would give 0.3, so
    // 0.5 is used and the axis runs from 1.5 to 8.5; a range of 0 to 40 gives 2.
    const double pad = std::max(0.5, r.size() * 0.05);
    chPreview->yAxis->setRange(r.lower - pad, r.upper + pad);
    chPreview->replot();
}

// ---------------------------------------------------------------------------
// Checking, archiving, printing

std::vector<double> TfmProtocolStorage2::InsideValues() const
{
    // Missing values are passed on as NaN and not left out, because ValidateProtocolData has to
    // see them.
    std::vector<double> v;
    for (const RProtocolRow& r : FDataModel->Rows())
        v.push_back(r.v[0]);
    return v;
}

bool TfmProtocolStorage2::ValidateProtocolData()
{
    // Only the archived protocol itself (its box and period) is printed
    // again without the check.
    int id = 0;
    if (FItem.Created && FindArchived(id, true))
        return true;
    if (!FEverLoaded) {
        ShowPlain(U("Protokol nelze tisknou, nejprve jej vytvořte. Tlačítko \"Připravit protokol\" "));
        return false;
    }
    bool inside = true;
    // The negated comparison also catches NaN, so a missing inside value fails the check although
    // OutsideRange does not colour such a cell. A value exactly on a limit passes, and one bad
    // value is enough to fail the whole protocol.
    for (const double v : InsideValues())
        if (!(v >= protocol_cells::kInsideMin && v <= protocol_cells::kInsideMax))
            inside = false;
    if (inside)
        return true;
    // A user with the edit right may go on after confirming the warning. Everyone else is refused,
    // and as this runs before the transaction, nothing has been written by then.
    if (IsRight && IsRight(kRightEdit))
        return AskWarning(U("Pozor, naměřené hodnoty jsou mimo povolené meze. Přejete si pokračovat ?"));
    ShowPlain(U(" Protokol o přepravě nelze vygenerovat, kontaktujte administrátora"));
    return false;
}

void TfmProtocolStorage2::PrintClick()
{
    // Every refusal comes before anything is written.
    if (FItem.object_sn.trimmed().isEmpty() || piID->text().trimmed().isEmpty()) {
        ShowPlain(U("Protokol není připraven, nelze tisknout ! "));
        return;
    }
    if (!EnsureCurrentData())
        return;
    if (!ValidateProtocolData())
        return;
    int id = 0;
    try {
        QSqlDatabase db = QSqlDatabase::database(FConnection, false);
        // Locking the measured rows, the archive header and its detail rows belong together: all
        // of them run on this connection, and Commit is reached only when every one has been
        // written.
        TqorTransaction tr(db, U("Archivace protokolu"));
        transport_db::Exec(FConnection,
                           QStringLiteral("UPDATE ObjectDataUserC SET lock = :locked WHERE object_sn = :sn AND "
                                          "time_object >= :a AND time_object < :b"),
                           {{QStringLiteral("locked"), true},
                            {QStringLiteral("sn"), FLoadedSn},
                            {QStringLiteral("a"), FLoadedStart},
                            {QStringLiteral("b"), FLoadedStop}});
        id = InsertArchiveRow();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO PELX_StorageProtocol_detail (id, time_datalogger, object_sn, p0, p1, p2, "
                                 "p3, p4, p5, s0, s1, s2, s3, s4, s5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 1, 1, 1, 1)"));
        // Each row binds nine values in the order of the placeholders: id, time, serial and the
        // six values. The states s0 to s5 are written as the constant 1. After each exec the
        // binding starts again at the first placeholder.
        for (const RProtocolRow& r : FDataModel->Rows()) {
            q.addBindValue(id);
            q.addBindValue(r.time);
            q.addBindValue(FLoadedSn);
            for (int k = 0; k < 6; ++k)
                q.addBindValue(Nullable(r.v[k]));
            if (!q.exec())
                throw EqorDatabaseError(U("Záznam protokolu nelze uložit: ") + q.lastError().text());
        }
        tr.Commit();
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return;
    }
    // The copies in memory are marked only after the commit, so a failed archive leaves the grid
    // showing the rows as unlocked.
    for (RProtocolRow& r : FDataModel->Rows())
        r.lock = true;
    // The rows are moved into the parameter and back again, so nothing is copied. The purpose is
    // the model reset inside SetRows, which makes the grid show the new lock marks.
    FDataModel->SetRows(std::move(FDataModel->Rows()));
    ShowInfo(U("Založení protokolu"), U("Protokol čislo: ") + QString::number(FItem.ozn_dok) +
                                         U(" byl vygenerován a uložen do archivu"));
    ReloadArchive();
    PrintProtocol(id);
}

bool TfmProtocolStorage2::EnsureCurrentData()
{
    // Rows of another box or period are never archived: a period edited
    // since the data were loaded is loaded again first.
    if (FEverLoaded && (!FLoaded || FLoadedSn != piID->text().trimmed() || FLoadedStart != FItem.dtStart ||
                        FLoadedStop != FItem.dtStop)) {
        // If no box was ever found, the test above lets the call pass and ValidateProtocolData
        // gives the message. After a reload that failed FLoaded is still false, and the caller
        // stops before writing.
        LoadProtocolData();
        if (!FLoaded)
            return false;
    }
    return true;
}

int TfmProtocolStorage2::InsertArchiveRow()
{
    QVariant user;
    // The user number is extra information and not a condition for archiving: any failure to
    // obtain it leaves a null value instead of stopping the protocol.
    try {
        user = UserId ? UserId() : QVariant();
    } catch (...) {
        user = QVariant();
    }
    // Runs on the connection of the caller and so inside the transaction opened there. Serial and
    // period are the loaded ones, so the header agrees with the detail rows written after it, and
    // RETURNING hands back the id those rows need.
    auto ins = transport_db::Open(
        FConnection,
        QStringLiteral("INSERT INTO PELX_StorageProtocol (PKJ, ozn_dok, rok, object_sn, ridic, dtStart, dtStop, spz, "
                       "trasa, modified, dtcreated, SensorInt, SensorExt, SensorIntD, SensorExtD, userid) VALUES "
                       "(:pkj, :dok, :rok, :sn, :ridic, :a, :b, :spz, :trasa, :modified, :created, :si, :se, :sid, "
                       ":sed, :user) RETURNING id"),
        {{QStringLiteral("pkj"), FItem.pkj},
         {QStringLiteral("dok"), FItem.ozn_dok},
         {QStringLiteral("rok"), FItem.rok},
         {QStringLiteral("sn"), FLoadedSn},
         {QStringLiteral("ridic"), FItem.ridic},
         {QStringLiteral("a"), FLoadedStart},
         {QStringLiteral("b"), FLoadedStop},
         {QStringLiteral("spz"), FItem.spz},
         {QStringLiteral("trasa"), FItem.trasa},
         {QStringLiteral("modified"), FItem.Modified},
         {QStringLiteral("created"), QDateTime::currentDateTime()},
         {QStringLiteral("si"), FItem.SensorINT},
         {QStringLiteral("se"), FItem.SensorEXT},
         {QStringLiteral("sid"), FItem.SensorINTD},
         {QStringLiteral("sed"), FItem.SensorEXTD},
         {QStringLiteral("user"), user}});
    ins->First();
    return ins->Fields(0).AsInteger();
}

QString TfmProtocolStorage2::PdfFileName() const
{
    // The values are parts of one file name: a "/" in them would lead the
    // file into another folder.
    auto part = [](QString s) { return s.remove(QLatin1Char('/')).remove(QLatin1Char('\\')); };
    // Placeholders are recognised in upper and lower case. With the mask %D_%R.PDF note 1234 of
    // 2024 gives 1234_2024.PDF. Only the inserted values lose their slashes; those in the mask
    // itself stay, so a mask can name a folder.
    QString name = FMask;
    name.replace(QStringLiteral("%D"), part(QString::number(FItem.ozn_dok)), Qt::CaseInsensitive);
    name.replace(QStringLiteral("%R"), part(QString::number(FItem.rok)), Qt::CaseInsensitive);
    name.replace(QStringLiteral("%P"), part(FItem.pkj), Qt::CaseInsensitive);
    const QString sn = FItem.qorObject ? FItem.qorObject->FieldStr(QStringLiteral("object_sn")) : FItem.object_sn;
    name.replace(QStringLiteral("%I"), part(sn), Qt::CaseInsensitive);
    return name;
}

void TfmProtocolStorage2::PrintProtocol(int id)
{
    // FItem.qorObject is null until FindBox has found the box. The chart is set up from this
    // object, so nothing can be printed without it.
    if (FItem.object_sn.trimmed().isEmpty() || !FItem.qorObject) {
        ShowPlain(U("Protokol není připraven, nelze tisknout ! "));
        return;
    }
    std::unique_ptr<TqorDataSet> detail;
    try {
        detail = transport_db::Open(FConnection,
                                    QStringLiteral("SELECT id, time_datalogger, object_sn, p0, p1, p2, p3, p4, p5, s0, s1, "
                                                   "s2, s3, s4, s5, orig0, orig1 FROM PELX_StorageProtocol_detail WHERE "
                                                   "id = :id ORDER BY time_datalogger"),
                                    {{QStringLiteral("id"), id}});
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return;
    }
    const TqorDataSetTable rows(detail.get());
    // The table wrapper and the parameter list both refer to detail, which this method owns, so it
    // has to live until PrintRows returns.
    PrintRows(rows, [&](TqorParamList& pl) { pl.Add(pitDataSet, detail.get()); });
}

void TfmProtocolStorage2::PrintRows(const IqorDataTable& rows, const std::function<void(TqorParamList&)>& addRows)
{
    TqorChart chart;
    chart.resize(1000, 420);
    chart.Initialize(FItem.qorObject);
    TqorChartData data;
    const int n = rows.RowCount();
    const int elements = int(chart.Elements().size());
    data.Values.resize(elements);
    // Columns by name: the archive's detail rows and the resampled table
    // of the older form both carry time_datalogger and p0 .. p5.
    auto column = [&rows](const QString& name) {
        for (int c = 0; c < rows.ColumnCount(); ++c)
            if (rows.ColumnName(c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    const int time = column(QStringLiteral("time_datalogger"));
    std::vector<int> valueColumn;
    for (int k = 0; k < 6; ++k)
        valueColumn.push_back(column(QStringLiteral("p%1").arg(k)));
    for (int i = 0; i < n; ++i) {
        data.Time << TqorChart::TimeToKey(QorVarToDateTime(rows.Value(i, time)));
        // Every element needs as many values as there are times. An element above 5, or one
        // without a column in the rows, is filled with NaN so that the lists stay equally long.
        for (int k = 0; k < elements; ++k) {
            const QVariant v = k < 6 && valueColumn[size_t(k)] >= 0 ? rows.Value(i, valueColumn[size_t(k)]) : QVariant();
            data.Values[k] << (v.isNull() ? NAN : v.toDouble());
        }
    }
    chart.Prepare(&data);
    chart.setBackground(Qt::white);
    for (int i = 0; i < chart.Limits().Count(); ++i) {
        TqorLImit* l = chart.Limits().Item(i);
        if (l->LineSeriesMin())
            l->LineSeriesMin()->setVisible(false);
        if (l->LineSeriesMax())
            l->LineSeriesMax()->setVisible(false);
    }
    const bool inside = FItem.SensorINT || FItem.SensorINTD, outside = FItem.SensorEXT || FItem.SensorEXTD;
    // The span over both scales is used only when no sensor is chosen. Inside sensors select the
    // inside scale, and outside sensors then replace it: with the settings 1, 10, 1, 35 INT alone
    // gives 1 to 10, while INT together with EXT gives 1 to 35.
    double lo = std::min(FScale[0], FScale[2]), hi = std::max(FScale[1], FScale[3]);
    if (inside)
        lo = FScale[0], hi = FScale[1];
    if (outside)
        lo = FScale[2], hi = FScale[3];
    for (TQorAxis* a : chart.Axes()) {
        a->Automatic = false;
        a->setRange(lo, hi);
    }
    // Indexed by the series of the chart. The third series has no check box in cbSensors and is
    // not printed, and series beyond the fifth are hidden as well.
    const bool shown[5] = {FItem.SensorINT, FItem.SensorEXTD, false, FItem.SensorEXT, FItem.SensorINTD};
    for (int k = 0; k < int(chart.Series().size()); ++k)
        chart.Series()[k]->setVisible(k < 5 && shown[k]);
    chart.replot();

    // The list takes pointers to the chart and the rows, which live no longer than this call and
    // its caller. A replacement for the Print hook must therefore be finished with them when it
    // returns.
    TqorParamList pl;
    pl.Add(mptStorageProtocol, FItem.qorObject);
    addRows(pl);
    pl.Add(pitChart, &chart);
    pl.Add(pitPeriod, nullptr, QVariantList{FItem.dtStart, FItem.dtStop});
    pl.Add(pitDataDetail, nullptr, 1);
    pl.Add(pitPdfFileName, nullptr, QVariantList{PdfFileName()});
    pl.Add(pitStorageHeader, nullptr,
           QVariantList{FItem.ridic, FItem.spz, FItem.trasa,
                        QStringLiteral("%1/%2").arg(FItem.ozn_dok).arg(FItem.rok), QStringLiteral("---"),
                        FItem.object_sn, FItem.SensorINT, FItem.SensorEXTD, FItem.SensorEXT, FItem.SensorINTD});
    try {
        Print(pl);
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
    }
}

// ---------------------------------------------------------------------------
// Archive

void TfmProtocolStorage2::ReloadArchive()
{
    try {
        // The new list is read before anything is replaced, so after an error the grid keeps the
        // old one. The error goes to the log without a message box, also when the form is just
        // being opened.
        auto ds = transport_db::Open(
            FConnection,
            QStringLiteral("SELECT s.PKJ, s.ozn_dok, s.rok, s.trasa, s.ridic, s.spz, s.dtStart, s.dtStop, s.PrintTable, "
                           "s.userid, s.dtcreated, s.dtchanged, s.object_sn, s.SensorInt, s.SensorExt, s.SensorIntD, "
                           "s.SensorExtD, s.id, s.modified FROM PELX_StorageProtocol s ORDER BY s.ozn_dok, s.id"));
        // The old model is deleted before FArchive is replaced, because it reads from the data set
        // that FArchive owns.
        QAbstractItemModel* old = FArchiveProxy->sourceModel();
        FArchiveProxy->setSourceModel(new TqorDataSetModel(ds.get(), FArchiveProxy));
        delete old;
        FArchive = std::move(ds);
        static const char* const titles[] = {"Příkaz jízdy", "Doklad", "Rok", "Trasa", "Řidič", "SPZ", "Od", "Do",
                                             "Tabulka", "Uživatel", "Vytvořeno", "Změněno", "Object ID", "INT",
                                             "EXT", "INT*", "EXT*"};
        // The first 17 columns have titles and are shown. The last two, id and modified, stay
        // hidden, and SelectedArchiveId still reads the id from the data set.
        for (int c = 0; c < FArchiveProxy->columnCount(); ++c) {
            if (c < 17)
                FArchive->SetFieldDescription(FArchive->FieldDef(c).Name, U(titles[c]));
            XDBGrid1->setColumnHidden(c, c >= 17);
        }
        XDBGrid1->resizeColumnsToContents();
    } catch (const EqorError& e) {
        Log(e.Message());
    }
}

int TfmProtocolStorage2::SelectedArchiveId() const
{
    const QModelIndex cur = XDBGrid1->currentIndex();
    if (!cur.isValid() || !FArchive)
        return 0;
    // The id column is hidden, so the id is taken from the data set. The row is translated twice:
    // from the sorted and filtered grid to the model, and from there to the row number RowValue
    // expects.
    const QModelIndex src = FArchiveProxy->mapToSource(cur);
    return FArchive->RowValue(FArchive->VisibleRowIndex(src.row()), FArchive->FieldIndex(QStringLiteral("id"))).toInt();
}

void TfmProtocolStorage2::ShowArchivedRow(TqorDataSet& row)
{
    // Rebuilds FItem from one archive row. FItem.qorObject is not touched here; FindBox sets it
    // during the load that follows, so the row alone is not enough to print.
    FItem.object_sn = FieldText(row, "object_sn");
    FItem.dtStart = QorVarToDateTime(row.FieldByName(QStringLiteral("dtStart")).Value());
    FItem.dtStop = QorVarToDateTime(row.FieldByName(QStringLiteral("dtStop")).Value());
    FItem.ozn_dok = row.FieldByName(QStringLiteral("ozn_dok")).AsInteger();
    FItem.pkj = FieldText(row, "PKJ");
    FItem.ridic = FieldText(row, "ridic");
    FItem.spz = FieldText(row, "spz");
    FItem.trasa = FieldText(row, "trasa");
    FItem.rok = row.FieldByName(QStringLiteral("rok")).AsInteger();
    auto flag = [&](const char* n) {
        const QVariant v = row.FieldByName(QString::fromLatin1(n)).Value();
        return !v.isNull() && QorVarToBool(v);
    };
    FItem.SensorINT = flag("SensorInt");
    FItem.SensorEXT = flag("SensorExt");
    FItem.SensorINTD = flag("SensorIntD");
    FItem.SensorEXTD = flag("SensorExtD");
    FItem.Modified = flag("modified");
    // InsertArchiveRow stores no route time, so the start stands in for it. ShowProtocol then
    // marks the stop yellow when the protocol lasts more than 12 hours.
    FItem.RouteTime = FItem.dtStart;
    FItem.DatumTrasy = QorDateTimeToText(FItem.dtStart);
    // With this set ValidateProtocolData lets the protocol through without checking the limits as
    // long as its box and period are unchanged, and the older form makes its table read only.
    FItem.Created = true;
}

bool TfmProtocolStorage2::FillFromArchive(int id)
{
    std::unique_ptr<TqorDataSet> row;
    try {
        row = transport_db::Open(FConnection, QStringLiteral("SELECT * FROM PELX_StorageProtocol WHERE id = :id"),
                                 {{QStringLiteral("id"), id}});
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return false;
    }
    // FItem and the panel are changed only after the row has been found. On false the user has
    // already been told and the caller just leaves.
    if (row->IsEmpty()) {
        ShowPlain(U(" Chyba přípravy protokolu, nelze tisknou "));
        return false;
    }
    row->First();
    ShowArchivedRow(*row);
    ShowProtocol();
    return true;
}

void TfmProtocolStorage2::OpenArchivedProtocol(int id)
{
    if (!FillFromArchive(id))
        return;
    // The load fills the grid with the measured rows as they are now and finds the box, while
    // PrintProtocol prints the detail rows stored under id. If the box is not found,
    // FItem.qorObject is null and PrintProtocol refuses.
    LoadProtocolData();
    PrintProtocol(id);
}
