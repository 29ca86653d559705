/*
 * Runs a dialog that takes one print request and prints it, writes its data table to a text file,
 * mails its chart, or stores and sends it as a validation record. The constructor sets replaceable
 * callbacks, builds the tabs and fills the printer tab. SetParams then supplies the request, from
 * which the print kind, the data table and the field list are taken. The text export and the
 * validation record read the same field ticks and header box, and both turn cells into text
 * through CellText.
 */
#include "printing/fm_print_export.h"
#include "printing/u_export_field.h"

#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_object.h"
#include "core/util/u_general_utils.h"
#include "core/util/u_string_utils.h"
#include "printing/dm_print.h"
#include "printing/u_print_data.h"
#include "printing/u_print_rules.h"
#include "views/chart/u_chart.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <vector>

#include <pugixml.hpp>

#include <cmath>

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// The three arrays share one index. kSeparators has only five entries because the sixth choice has
// no fixed character; ExportExecute takes that one from edOther.
const char* const kSeparatorCaptions[6] = {"Čárka (CSV)", "Pipe (|)", "Tab", "Středník", "Mezera", "Jiný:"};
const char* const kSeparatorNames[6] = {"rbComma", "rbPipe", "rbTab", "rbSemicolon", "rbSpace", "rbOther"};
const QChar kSeparators[5] = {QLatin1Char(','), QLatin1Char('|'), QLatin1Char('\t'), QLatin1Char(';'),
                              QLatin1Char(' ')};

// Names the widget and hands back the same pointer with its own type, so that creating, naming and
// storing it fit in one expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A named widget of a tab on a labelled row of the tab's form.
template <class T>
T* FormRow(QFormLayout* form, const char* label, T* w, const char* name)
{
    form->addRow(Utf(label), Named(w, name));
    return w;
}

// The buttons of a tab in a row, right-aligned: (object name, caption) pairs.
std::vector<QPushButton*> ButtonRow(QBoxLayout* into, QWidget* parent,
                                    std::initializer_list<std::pair<const char*, const char*>> buttons,
                                    bool stretchFirst = true)
{
    auto* row = new QHBoxLayout;
    if (stretchFirst)
        row->addStretch(1);
    // Filled in the order of the pairs. Callers pick the buttons by index, so reordering the pairs
    // also changes which handler a button gets.
    std::vector<QPushButton*> out;
    for (auto [name, caption] : buttons) {
        out.push_back(Named(new QPushButton(Utf(caption), parent), name));
        row->addWidget(out.back());
    }
    into->addLayout(row);
    return out;
}

// Decides by the stored type and not by the content: a string of digits is no number here.
// ExportExecute passes the answer to ExportField along with the cell text.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

// Midnight is left out: a time of 00:00:00 gives the date alone, while 06:30 adds a space and
// 06:30:00. An invalid value gives an empty text.
QString PeriodText(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    QString s = t.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (t.time() != QTime(0, 0))
        s += QLatin1Char(' ') + t.time().toString(QStringLiteral("hh:mm:ss"));
    return s;
}

}  // namespace

// Starts from the built-in address and lets the configuration override it with the value attribute
// of a SupportEmail element under xml/application, whose name is compared without regard to case.
// An empty file name, a file that does not load or a missing element leaves the built-in address.
QString SupportMailAddress(const QString& configFileName)
{
    QString address = QStringLiteral("podpora@tavrin.cz");
    pugi::xml_document doc;
    if (!configFileName.isEmpty() && doc.load_file(QFile::encodeName(configFileName).constData()))
        for (pugi::xml_node n : doc.child("xml").child("application").children())
            if (qstricmp(n.name(), "SupportEmail") == 0) {
                const QString v = QString::fromUtf8(n.attribute("value").value()).trimmed();
                if (!v.isEmpty())
                    address = v;
                // Only the first matching element counts. If its value is blank, later ones are
                // not tried and the built-in address stays.
                break;
            }
    return address;
}

// ---------------------------------------------------------------------------
TPrintExport::TPrintExport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintExport"));
    setWindowTitle(Utf("Tisk / export dat"));
    // The callbacks have to be set before FormCreate runs, because it ends in UpdateValidationTab,
    // which already calls CustomerId and IsSuperUser. This one has No preselected, so pressing
    // Enter alone does not confirm.
    Ask = [this](const QString& text) {
        return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    Inform = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    SaveFileName = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, windowTitle(), proposed);
    };
    // QProcess::execute waits until the program ends and returns a negative value when it cannot
    // be started or crashes, so only exit code 0 counts as success.
    RunMailClient = [](const QStringList& args) {
        return QProcess::execute(QStringLiteral("xdg-email"), args) == 0;
    };
    // Without a data module this one throws, while SendRecords below reports the same state as -1,
    // which SendResult shows as an error.
    StoreRecord = [](const QString& id, const QString& hash, const QString& record) {
        if (!MainDataModule)
            throw EqorError(Utf("Datový modul není k dispozici."));
        MainDataModule->CheckTables(QStringLiteral("cv_object_measured_validation"));
        MainDataModule->AddValidationData(id, hash, record);
    };
    SendRecords = [] { return MainDataModule ? MainDataModule->SendValidationData() : -1; };
    IsSuperUser = [] { return MainDataModule && MainDataModule->ActualUser.SuperUser; };
    CustomerId = [] {
        return MainDataModule && MainDataModule->ActualCustomer ? MainDataModule->ActualCustomer->CustomerId() : -1;
    };
    if (TavrinApp && TavrinApp->ConfigFile())
        SupportAddress = SupportMailAddress(TavrinApp->ConfigFile()->FileName());
    else
        SupportAddress = SupportMailAddress(QString());
    BuildUi();
    FormCreate();
}

TPrintExport::~TPrintExport() = default;

void TPrintExport::BuildUi()
{
    auto* root = new QVBoxLayout(this);
    pcMain = Named(new QTabWidget(this), "pcMain");
    root->addWidget(pcMain);

    // ---- "Tisk"
    auto* tsPrint = Named(new QWidget, "tsPrint");
    auto* pl = new QVBoxLayout(tsPrint);
    auto* gbOrientation = Named(new QGroupBox(Utf(" Orientace "), tsPrint), "rgOrientation");
    auto* ol = new QHBoxLayout(gbOrientation);
    // Radio buttons exclude each other within one parent. Orientation, report type and separator
    // therefore each need a group box of their own, or a choice in one would clear the choice in
    // another.
    rbPortrait = Named(new QRadioButton(Utf("Na výšku"), gbOrientation), "rbPortrait");
    rbLandscape = Named(new QRadioButton(Utf("Na šířku"), gbOrientation), "rbLandscape");
    rbLandscape->setChecked(true);
    ol->addWidget(rbPortrait);
    ol->addWidget(rbLandscape);
    pl->addWidget(gbOrientation);
    auto* gbType = Named(new QGroupBox(Utf(" Typ sestavy "), tsPrint), "gbReportType");
    auto* tl = new QFormLayout(gbType);
    rbChart = Named(new QRadioButton(Utf("Graf"), gbType), "rbChart");
    rbTable = Named(new QRadioButton(Utf("Tabulka"), gbType), "rbTable");
    rbChart->setChecked(true);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(rbChart);
    typeRow->addWidget(rbTable);
    typeRow->addStretch(1);
    tl->addRow(typeRow);
    seColumns = Named(new QSpinBox(gbType), "seColumns");
    seColumns->setRange(1, 5);
    seColumns->setValue(1);
    tl->addRow(Utf("Počet sloupců:"), seColumns);
    cbRatio = Named(new QComboBox(gbType), "cbRatio");
    cbRatio->addItems({Utf("100 %"), Utf("75 %"), Utf("50 %"), Utf("25 %")});
    tl->addRow(Utf("Poměr na stránce:"), cbRatio);
    cbBold = Named(new QCheckBox(Utf("Zvýrazněný tisk hodnot mimo meze"), gbType), "cbBold");
    tl->addRow(cbBold);
    pl->addWidget(gbType);
    lInfo = Named(new QLabel(tsPrint), "lInfo");
    pl->addWidget(lInfo);
    pl->addStretch(1);
    const auto printButtons = ButtonRow(pl, tsPrint, {{"bPrint", "Tisk"}, {"bPreview", "Náhled"}, {"bBack", "Zpět"}});
    connect(printButtons[0], &QPushButton::clicked, this, &TPrintExport::PrintExecute);
    connect(printButtons[1], &QPushButton::clicked, this, &TPrintExport::PrintExecute);
    connect(printButtons[2], &QPushButton::clicked, this, &QDialog::reject);
    pcMain->addTab(tsPrint, Utf("Tisk"));

    // ---- "Export dat"
    auto* tsExport = Named(new QWidget, "tsExport");
    auto* el = new QGridLayout(tsExport);
    auto* gbSep = Named(new QGroupBox(Utf(" Vyberte oddělovač "), tsExport), "rgSeparator");
    auto* sl = new QVBoxLayout(gbSep);
    for (int i = 0; i < 6; ++i) {
        rbSeparator[i] = Named(new QRadioButton(Utf(kSeparatorCaptions[i]), gbSep), kSeparatorNames[i]);
        if (i < 5) {
            sl->addWidget(rbSeparator[i]);
        } else {
            auto* other = new QHBoxLayout;
            other->addWidget(rbSeparator[i]);
            edOther = Named(new QLineEdit(gbSep), "edOther");
            edOther->setMaximumWidth(40);
            other->addWidget(edOther);
            other->addStretch(1);
            sl->addLayout(other);
        }
    }
    rbSeparator[0]->setChecked(true);
    el->addWidget(gbSep, 0, 0);
    auto* gbOther = Named(new QGroupBox(Utf(" Další nastavení "), tsExport), "gbOtherSettings");
    auto* gl = new QFormLayout(gbOther);
    cbDecimal = Named(new QComboBox(gbOther), "cbDecimal");
    cbDecimal->addItems({Utf(". (tečka)"), Utf(", (čárka)")});
    gl->addRow(Utf("Oddělovat desetinných míst:"), cbDecimal);
    cbHeader = Named(new QCheckBox(Utf("Názvy polí v záhlaví souboru"), gbOther), "cbHeader");
    cbHeader->setChecked(true);
    gl->addRow(cbHeader);
    el->addWidget(gbOther, 1, 0);
    auto* gbFields = Named(new QGroupBox(Utf("Vyberte pole k exportu "), tsExport), "gbFields");
    auto* fl = new QVBoxLayout(gbFields);
    const auto marks = ButtonRow(fl, gbFields, {{"bCheckAll", "Označ vše"}, {"bUncheckAll", "Zruš vše"}}, false);
    clbFields = Named(new QListWidget(gbFields), "clbFields");
    fl->addWidget(clbFields);
    el->addWidget(gbFields, 0, 1, 2, 1);
    auto* gbOut = Named(new QGroupBox(Utf(" Výstupní soubor "), tsExport), "gbOutput");
    auto* ul = new QHBoxLayout(gbOut);
    edFile = Named(new QLineEdit(gbOut), "edFile");
    auto* bBrowse = Named(new QPushButton(Utf("  Procházet"), gbOut), "bBrowse");
    ul->addWidget(edFile, 1);
    ul->addWidget(bBrowse);
    el->addWidget(gbOut, 2, 0, 1, 2);
    auto* bExport = Named(new QPushButton(Utf("Export dat"), tsExport), "bExport");
    el->addWidget(bExport, 3, 1, Qt::AlignRight);
    auto setAll = [this](bool on) {
        for (int i = 0; i < clbFields->count(); ++i)
            clbFields->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(marks[0], &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(marks[1], &QPushButton::clicked, this, [setAll] { setAll(false); });
    // "Procházet" of the export and of printing to a file: the save dialog into the line.
    auto browse = [this](QPushButton* button, QLineEdit* edit) {
        // SaveFileName is looked up at the click, so it may be replaced after construction. A
        // cancelled dialog gives an empty name and leaves the line as it was.
        connect(button, &QPushButton::clicked, this, [this, edit] {
            const QString f = SaveFileName ? SaveFileName(edit->text()) : QString();
            if (!f.isEmpty())
                edit->setText(f);
        });
    };
    browse(bBrowse, edFile);
    connect(bExport, &QPushButton::clicked, this, [this] { ExportExecute(); });
    pcMain->addTab(tsExport, Utf("Export dat"));

    // ---- "Odeslání dat"
    auto* tsSend = Named(new QWidget, "tsSend");
    auto* dl = new QFormLayout(tsSend);
    meProblem = FormRow(dl, "Popište Váš problém ", new QPlainTextEdit(tsSend), "meProblem");
    edName = FormRow(dl, "Jméno:", new QLineEdit(tsSend), "edName");
    edPhone = FormRow(dl, "Telefon:", new QLineEdit(tsSend), "edPhone");
    auto* lSend = Named(new QLabel(Utf("Tlačítko připraví e-mail s grafem ve Vašem poštovním programu; "
                                       "zprávu pak odešlete na přednastavenou adresu."),
                                   tsSend),
                        "lSendInfo");
    lSend->setWordWrap(true);
    dl->addRow(lSend);
    auto* bSend = Named(new QPushButton(Utf("Odeslat data"), tsSend), "bSendData");
    dl->addRow(bSend);
    connect(bSend, &QPushButton::clicked, this, &TPrintExport::SendDataExecute);
    pcMain->addTab(tsSend, Utf("Odeslání dat"));

    // ---- "Validace/Kalibrace"
    tsValidation = Named(new QWidget, "tsValidation");
    auto* vl = new QFormLayout(tsValidation);
    // The preset texts here and below are real content, not hints. A field left alone goes into
    // the validation record as it stands, for example as ID:000000.
    edObjectId = FormRow(vl, "ID objektu:", new QLineEdit(Utf("000000"), tsValidation), "edObjectId");
    edRegulator = FormRow(vl, "Regulátor", new QLineEdit(Utf("°C "), tsValidation), "edRegulator");
    edDifference = FormRow(vl, "Diference", new QLineEdit(Utf("+/-"), tsValidation), "edDifference");
    edCapacity = FormRow(vl, "Zaplnění", new QLineEdit(Utf("%"), tsValidation), "edCapacity");
    edDescription = FormRow(vl, "Popis", new QLineEdit(tsValidation), "edDescription");
    // ButtonRow adds its row to a box layout, and this tab has a form layout, so the row goes in
    // by way of this extra one.
    auto* vb = new QVBoxLayout;
    const auto validationButtons = ButtonRow(
        vb, tsValidation, {{"bExportMeasured", "Export naměřených dat"}, {"bSendUnsent", "Odeslat neodeslané"}}, false);
    QPushButton* bMeasured = validationButtons[0];
    QPushButton* bUnsent = validationButtons[1];
    vl->addRow(vb);
    lValidationInfo = Named(new QLabel(tsValidation), "lValidationInfo");
    vl->addRow(lValidationInfo);
    connect(bMeasured, &QPushButton::clicked, this, &TPrintExport::ExportMeasuredExecute);
    connect(bUnsent, &QPushButton::clicked, this, &TPrintExport::SendUnsentExecute);
    pcMain->addTab(tsValidation, Utf("Validace/Kalibrace"));

    // ---- "Tisk - rozšířené nastavení"
    auto* tsPrinter = Named(new QWidget, "tsPrinter");
    auto* rl = new QVBoxLayout(tsPrinter);
    auto* gbPrinter = Named(new QGroupBox(Utf(" Tiskárna "), tsPrinter), "gbPrinter");
    auto* gpl = new QFormLayout(gbPrinter);
    cbPrinters = FormRow(gpl, "Název:", new QComboBox(gbPrinter), "cbPrinters");
    lPrinterStatus = FormRow(gpl, "Status:", new QLabel(gbPrinter), "lPrinterStatus");
    lPrinterType = FormRow(gpl, "Typ:", new QLabel(gbPrinter), "lPrinterType");
    lPrinterLocation = FormRow(gpl, "Umístění:", new QLabel(gbPrinter), "lPrinterLocation");
    lPrinterComment = FormRow(gpl, "Komentář:", new QLabel(gbPrinter), "lPrinterComment");
    cbPrintToFile = Named(new QCheckBox(Utf("Tisk do souboru"), gbPrinter), "cbPrintToFile");
    auto* fileRow = new QHBoxLayout;
    edPrintFile = Named(new QLineEdit(gbPrinter), "edPrintFile");
    bPrintFile = Named(new QPushButton(Utf("  Procházet"), gbPrinter), "bPrintFile");
    fileRow->addWidget(edPrintFile, 1);
    fileRow->addWidget(bPrintFile);
    gpl->addRow(cbPrintToFile, fileRow);
    rl->addWidget(gbPrinter);
    auto* row2 = new QHBoxLayout;
    auto* gbRange = Named(new QGroupBox(Utf(" Rozsah tisku "), tsPrinter), "gbRange");
    auto* rgl = new QVBoxLayout(gbRange);
    auto* rbAll = Named(new QRadioButton(Utf("Vše"), gbRange), "rbRangeAll");
    rbAll->setChecked(true);
    rgl->addWidget(rbAll);
    rgl->addWidget(Named(new QRadioButton(Utf("Stránky"), gbRange), "rbRangePages"));
    row2->addWidget(gbRange);
    auto* gbCopies = Named(new QGroupBox(Utf(" &Kopie "), tsPrinter), "gbCopies");
    auto* cgl = new QFormLayout(gbCopies);
    seCopies = Named(new QSpinBox(gbCopies), "seCopies");
    seCopies->setRange(1, 999);
    cgl->addRow(Utf("Počet kopií:"), seCopies);
    row2->addWidget(gbCopies);
    auto* gbStyles = Named(new QGroupBox(Utf(" Styly tisku "), tsPrinter), "gbStyles");
    auto* stl = new QVBoxLayout(gbStyles);
    auto* cbStyles = Named(new QComboBox(gbStyles), "cbStyles");
    cbStyles->addItem(Utf("Výchozí"));
    stl->addWidget(cbStyles);
    row2->addWidget(gbStyles);
    rl->addLayout(row2);
    rl->addStretch(1);
    bPrinterOK = Named(new QPushButton(Utf("OK"), tsPrinter), "bPrinterOK");
    rl->addWidget(bPrinterOK, 0, Qt::AlignRight);
    connect(cbPrinters, &QComboBox::currentIndexChanged, this, &TPrintExport::PrinterChanged);
    // With an empty printer list, OK is available only while printing to a file is ticked.
    connect(cbPrintToFile, &QCheckBox::toggled, this, [this](bool on) {
        edPrintFile->setEnabled(on);
        bPrintFile->setEnabled(on);
        bPrinterOK->setEnabled(on || cbPrinters->count() > 0);
        FModified = true;
    });
    browse(bPrintFile, edPrintFile);
    pcMain->addTab(tsPrinter, Utf("Tisk - rozšířené nastavení"));
    resize(640, 460);
}

void TPrintExport::FormCreate()
{
    // The printer tab over the system's printers.
    FControlsUpdating = true;
    // Adding the first printer makes it current, and choosing the default may move the selection
    // again; both would reach PrinterChanged. The flag holds that back, and a single call after
    // the filling shows the final choice.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const QString def = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& p : printers)
        cbPrinters->addItem(p.printerName());
    // If the default printer is not in the list, the first entry stays selected.
    if (const int i = cbPrinters->findText(def); i >= 0)
        cbPrinters->setCurrentIndex(i);
    FControlsUpdating = false;
    PrinterChanged(cbPrinters->currentIndex());
    edPrintFile->setEnabled(false);
    bPrintFile->setEnabled(false);
    bPrinterOK->setEnabled(cbPrinters->count() > 0);

    pcMain->setCurrentIndex(0);
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    edFile->setText(QDir(docs).filePath(QStringLiteral("qor_export.txt")));
    UpdateValidationTab();
}

// The tab is shown when the print rules allow it for the customer, or for a super user. SetParams
// asks again, so callbacks replaced after construction take effect then. Hiding the tab leaves its
// widgets alive, and ValidationRecord can read them either way.
void TPrintExport::UpdateValidationTab()
{
    const bool visible = (CustomerId && TqorPrintRules::ValidationTab(CustomerId())) || (IsSuperUser && IsSuperUser());
    const int i = pcMain->indexOf(tsValidation);
    pcMain->setTabVisible(i, visible);
}

void TPrintExport::PrinterChanged(int index)
{
    if (FControlsUpdating)
        return;
    // The index is -1 when the list is empty, and a printer removed since the filling gives a null
    // info as well. Both cases clear the labels, so no details of the previous printer remain.
    const QPrinterInfo info = index >= 0 ? QPrinterInfo::printerInfo(cbPrinters->itemText(index)) : QPrinterInfo();
    if (info.isNull()) {
        lPrinterStatus->clear();
        lPrinterType->clear();
        lPrinterLocation->clear();
        lPrinterComment->clear();
        return;
    }
    QString status;
    switch (info.state()) {
    case QPrinter::Idle: status = QStringLiteral("Ready"); break;
    case QPrinter::Active: status = QStringLiteral("Printing"); break;
    case QPrinter::Aborted: status = QStringLiteral("Error"); break;
    case QPrinter::Error: status = QStringLiteral("Error"); break;
    }
    lPrinterStatus->setText(status);
    // States other than idle are written in the highlight colour. The empty style sheet brings the
    // normal colour back when an idle printer follows.
    lPrinterStatus->setStyleSheet(info.state() == QPrinter::Idle ? QString() : QStringLiteral("color: palette(highlight)"));
    lPrinterType->setText(info.makeAndModel());
    lPrinterLocation->setText(info.location());
    lPrinterComment->setText(info.description());
    FModified = true;
}

// Keeps the pointer and makes no copy, so the list must outlive its use here; PrintExecute also
// changes it in place. Null is accepted: the print kind becomes -1, the table null and the field
// list empty. Printing then returns at once and an export ends without writing a file.
void TPrintExport::SetParams(TqorParamList* pl)
{
    FParams = pl;
    FMainPrintType = pl ? pl->GetMainPrintType() : -1;
    lInfo->clear();
    UpdateValidationTab();
    if (FMainPrintType == mptJournal) {
        rbTable->setEnabled(true);
        // Ticking the table button clears the chart button, as the two are exclusive. Clearing the
        // chart button first would have no effect, because Qt does not let the checked button of
        // an exclusive group be unchecked.
        rbTable->setChecked(true);
        rbChart->setChecked(false);
        rbChart->setEnabled(false);
        seColumns->setValue(1);
        seColumns->setEnabled(false);
        cbRatio->setCurrentIndex(0);
        cbRatio->setEnabled(false);
    }
    MemData = pl ? PrintTableOf(pl->GetItemByType(pitDataSet)) : nullptr;
    FDataDetail = pl && pl->GetItemByType(pitDataDetail);
    // Detail data gets a proposed name with the serial number and the current time: serial number
    // 123 at 14:07:09 gives a name that starts with DM_123_ and ends with _140709.txt. Without an
    // object the serial part is empty. Other requests leave the name in the line alone.
    if (FDataDetail) {
        TqorParamItem* subject = pl->GetItemByType(mptObjectData);
        TqorObject* o = subject ? subject->ObjectAs<TqorObject>() : nullptr;
        const QString sn = o ? o->FieldStr(QStringLiteral("object_sn")) : QString();
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        edFile->setText(QDir(docs).filePath(
            QStringLiteral("DM_%1_%2.txt").arg(sn, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")))));
    }
    // Emptied first, so that a second request does not add its columns to those of the first.
    clbFields->clear();
    if (MemData)
        for (int c = 0; c < MemData->ColumnCount(); ++c) {
            const QString name = MemData->ColumnName(c);
            if (name.compare(QLatin1String("time_date"), Qt::CaseInsensitive) == 0)
                continue;
            auto* it = new QListWidgetItem(FieldCaption(name), clbFields);
            // The row in the list is not the column number, since time_date is skipped. With the
            // columns RecId, time_date and p1, rows 0 and 1 store 0 and 2, and the exports go by
            // this stored number.
            it->setData(Qt::UserRole, c);
            it->setCheckState(Qt::Checked);
        }
}

// The captions appear in the field list and also become the header of both exports. p1 turns into
// "hodnota 1" and s12 into "stav 12"; that rule looks only at a length of 2 or 3 and at the first
// letter, in either case. Other names come back unchanged.
QString TPrintExport::FieldCaption(const QString& f)
{
    if (f.compare(QLatin1String("RecId"), Qt::CaseInsensitive) == 0) return Utf("číslo záznamu");
    if (f.compare(QLatin1String("customer_id"), Qt::CaseInsensitive) == 0) return Utf("číslo zákazníka");
    if (f.compare(QLatin1String("time_datalogger"), Qt::CaseInsensitive) == 0) return Utf("datum a čas");
    if (f.size() == 2 || f.size() == 3) {
        if (f[0].toLower() == QLatin1Char('p')) return Utf("hodnota ") + f.mid(1);
        if (f[0].toLower() == QLatin1Char('s')) return Utf("stav ") + f.mid(1);
    }
    return f;
}

// ---------------------------------------------------------------------------
void TPrintExport::PrintExecute()
{
    // A missing request is a quiet return, a missing print module an exception. Kinds other than
    // object data and journal end without a task.
    if (!FParams)
        return;
    TdmPrint* p = Printer ? Printer : dmPrint.data();
    if (!p)
        throw EqorError(Utf("Tiskový modul není k dispozici."));
    if (FMainPrintType == mptObjectData) {
        // An item already in the list gets the new value in place. The same list serves each press
        // of the button, so plain adding could leave several items of one type with different
        // values.
        auto setItem = [this](int type, const QVariant& v) {
            if (TqorParamItem* it = FParams->GetItemByType(type))
                it->ValueV = v;
            else
                FParams->Add(type, nullptr, v);
        };
        setItem(pitOrientation, rbLandscape->isChecked() ? 1 : 0);
        setItem(pitChartsPerPage, seColumns->value());
        // Both table items are taken out first and put back only for a table; otherwise a chart
        // printed after a table would still carry them. A table with 3 columns has 3 in both
        // pitChartsPerPage and pitTableColumns.
        FParams->RemoveByType(pitTableColumns);
        FParams->RemoveByType(pitBoldOutOfLimits);
        if (rbTable->isChecked()) {
            FParams->Add(pitTableColumns, nullptr, seColumns->value());
            if (cbBold->isChecked())
                FParams->Add(pitBoldOutOfLimits, nullptr, true);
        }
        p->AddNewTask(FParams, true);
    } else if (FMainPrintType == mptJournal) {
        p->AddNewTask(FParams, true);
        p->frxMain.PrepareReport();
        if (p->ShowReport)
            p->ShowReport(p->frxMain);
    }
}

// Formats by the stored type; a null value gives an empty text. Floating-point values get up to 15
// significant digits, so 0.1 + 0.2 comes out as 0.3, and 21.5 with a decimal comma as 21,5. From
// 1e15 upwards they switch to exponent form. MemData must not be null, which the callers check.
QString TPrintExport::CellText(int row, int column, QChar decimal) const
{
    const QVariant v = MemData->Value(row, column);
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString s = QString::number(v.toDouble(), 'g', 15);
        s.replace(QLatin1Char('.'), decimal);
        return s;
    }
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default: return v.toString();
    }
}

// Returns true only once the finished file is in place. The checks run before the file is opened:
// file name, overwriting, separator, then equal field and decimal separators. Refusing a question
// ends the export, and so does a missing table, the latter without a message.
bool TPrintExport::ExportExecute()
{
    const QString fileName = edFile->text().trimmed();
    if (fileName.isEmpty()) {
        Inform(Utf("Zadejte výstupní soubor."));
        return false;
    }
    if (QFileInfo::exists(fileName) && !Ask(Utf("Soubor s tímto názvem již exituje, chcete jej přepsat ?")))
        return false;
    QChar sep;
    int chosen = 0;
    for (int i = 0; i < 6; ++i)
        if (rbSeparator[i]->isChecked())
            chosen = i;
    if (chosen < 5) {
        sep = kSeparators[chosen];
    } else {
        const QString other = edOther->text();
        // Blanks around the entry are dropped and only the first remaining character counts, so
        // ";x" gives a semicolon. Space and tab cannot be entered this way; they have choices of
        // their own.
        if (other.trimmed().isEmpty()) {
            Inform(Utf("Zadejte jiný oddělovač polí."));
            return false;
        }
        sep = other.trimmed()[0];
    }
    const QChar decimal = cbDecimal->currentIndex() == 1 ? QLatin1Char(',') : QLatin1Char('.');
    // With a comma for both, the 21,5 of one cell could be read as two fields, so the user has to
    // confirm.
    if (decimal == sep &&
        !Ask(Utf("Oddělovač desetinných míst je stejný jako oddělovač polí, opravdu si přejete provést export ?")))
        return false;
    if (!MemData)
        return false;
    QList<int> columns;
    QStringList captions;
    for (int i = 0; i < clbFields->count(); ++i)
        if (clbFields->item(i)->checkState() == Qt::Checked) {
            columns << clbFields->item(i)->data(Qt::UserRole).toInt();
            captions << clbFields->item(i)->text();
        }
    // The captions are not sorted along. Header and cells agree because SetParams filled the list
    // in column order; a list shown in another order would need both sorted together.
    std::sort(columns.begin(), columns.end());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Inform(Utf("Soubor nelze vytvořit: %1").arg(file.errorString()));
        return false;
    }
    // The file is opened without text mode, so these line ends are CR LF on every platform.
    auto writeLine = [&file, sep](const QStringList& fields) {
        file.write(ToAnsi(fields.join(sep)));
        file.write("\r\n");
    };
    // The file is replaced only when every line was written: a failure
    // leaves the old file as it was.
    try {
        if (cbHeader->isChecked()) {
            QStringList head;
            for (const QString& c : captions)
                head << ExportField(c, false, sep);
            writeLine(head);
        }
        const int rows = MemData->RowCount();
        QStringList line;
        for (int r = 0; r < rows; ++r) {
            line.clear();
            for (int c : columns) {
                const QVariant v = MemData->Value(r, c);
                line << ExportField(CellText(r, c, decimal), IsNumber(v), sep);
            }
            writeLine(line);
        }
    } catch (const std::exception& e) {
        file.cancelWriting();
        Inform(Utf("Export se nepodařil: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // The writes above are not checked one by one. QSaveFile remembers a failed write, such as on
    // a full disk, and commit then returns false and leaves the old file in place.
    if (!file.commit()) {
        Inform(Utf("Export se nepodařil: %1").arg(file.errorString()));
        return false;
    }
    Inform(Utf("Export dokončen "));
    return true;
}

// ---------------------------------------------------------------------------
QByteArray TPrintExport::ValidationRecord() const
{
    // The separator is a semicolon whatever the export tab has chosen, and the decimal sign comes
    // from the locale. The field ticks and the header box of that tab do apply. A change to the
    // wording or order of these lines also changes the hash made from the record.
    QStringList lines;
    lines << QStringLiteral("Export Tavrin: DM") << QStringLiteral("ID:") + edObjectId->text()
          << QStringLiteral("Popis:") + edDescription->text() << QStringLiteral("Reg:") + edRegulator->text()
          << QStringLiteral("Dif:") + edDifference->text() << QStringLiteral("Zap:") + edCapacity->text();
    // The item's value is a list of start and end. Without it, value(0) and value(1) give invalid
    // times, and both period lines are still written, with nothing after the colon.
    TqorParamItem* period = FParams ? FParams->GetItemByType(pitPeriod) : nullptr;
    const QVariantList p = period ? period->ValueV.toList() : QVariantList();
    lines << QStringLiteral("OD:") + PeriodText(p.value(0).toDateTime())
          << QStringLiteral("DO:") + PeriodText(p.value(1).toDateTime()) << QStringLiteral("***");
    QList<int> columns;
    QStringList captions;
    for (int i = 0; i < clbFields->count(); ++i)
        if (clbFields->item(i)->checkState() == Qt::Checked) {
            columns << clbFields->item(i)->data(Qt::UserRole).toInt();
            captions << clbFields->item(i)->text();
        }
    std::sort(columns.begin(), columns.end());
    if (cbHeader->isChecked())
        lines << captions.join(QLatin1Char(';'));
    const QChar decimal = QLocale().decimalPoint().at(0);
    if (MemData)
        for (int r = 0; r < MemData->RowCount(); ++r) {
            QStringList f;
            for (int c : columns)
                f << CellText(r, c, decimal);
            lines << f.join(QLatin1Char(';'));
        }
    QByteArray out;
    // The last line is ended like the others, and the hash covers these line ends too.
    for (const QString& l : lines) {
        out += ToAnsi(l);
        out += "\r\n";
    }
    return out;
}

// The second step hashes the MD5 sum as text, 32 hexadecimal characters, and not its 16 raw bytes.
// The upper case matters: lower-case digits would be different input and give another result.
QByteArray TPrintExport::ValidationHash(const QByteArray& record)
{
    const QByteArray md5 = QCryptographicHash::hash(record, QCryptographicHash::Md5).toHex().toUpper();
    return Sha1Hex(md5);
}

// A count below 1 is shown as an error, which covers both the -1 for a missing data module and a
// count of 0.
void TPrintExport::SendResult(int sent)
{
    lValidationInfo->setText(sent < 1 ? Utf(" Chyba při odesílání")
                                      : Utf(" Úspěšně odesláno: ") + QString::number(sent) + Utf(" souboru"));
}

void TPrintExport::ExportMeasuredExecute()
{
    if (MemData) {
        // The hash is taken over the encoded bytes, and the stored text is decoded from those same
        // bytes and not from the original strings, so the two belong together.
        const QByteArray record = ValidationRecord();
        StoreRecord(edObjectId->text(), QString::fromLatin1(ValidationHash(record)), FromAnsi(record));
    }
    // Sending runs with or without a table. Storing comes first, so that the new record exists
    // before the sending starts.
    SendResult(SendRecords ? SendRecords() : -1);
}

void TPrintExport::SendUnsentExecute() { SendResult(SendRecords ? SendRecords() : -1); }

void TPrintExport::SendDataExecute()
{
    // Finding a chart implies that FParams is set, so the code after this check uses it without
    // asking again.
    TqorParamItem* chartItem = FParams ? FParams->GetItemByType(pitChart) : nullptr;
    TqorChart* chart = chartItem ? chartItem->ObjectAs<TqorChart>() : nullptr;
    if (!chart) {
        Inform(Utf("Zpráva neobsahuje graf, data nelze odeslat"));
        return;
    }
    TqorParamItem* subject = FParams->GetItemByType(mptObjectData);
    TqorObject* o = subject ? subject->ObjectAs<TqorObject>() : nullptr;
    QString sn = o ? o->FieldStr(QStringLiteral("object_sn")) : QString();
    // The serial number becomes a file name, so only letters without accents, digits, underscore
    // and hyphen are kept: "12/34 A" gives 1234A. If no character is left, the name is "graf".
    sn.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    if (sn.isEmpty())
        sn = QStringLiteral("graf");
    // The picture lives in a folder of its own for the time of the call.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        Inform(Utf("Dočasný soubor nelze vytvořit."));
        return;
    }
    const QString file = dir.filePath(sn + QStringLiteral(".pdf"));
    chart->setBackground(Qt::white);
    chart->legend->setBrush(Qt::white);
    if (!chart->savePdf(file, 1000, 600)) {
        Inform(Utf("Graf nelze uložit."));
        return;
    }
    QString body = meProblem->toPlainText();
    if (!edName->text().isEmpty())
        body += QStringLiteral("\n\n") + edName->text();
    if (!edPhone->text().isEmpty())
        body += QStringLiteral("\n") + edPhone->text();
    // Each entry reaches the program as one argument, so spaces and line breaks in the body need
    // no quoting. The options come in pairs with their values, and the recipient stands last by
    // itself.
    const QStringList args{QStringLiteral("--subject"), Utf("Posouzení dat"), QStringLiteral("--body"), body,
                           QStringLiteral("--attach"), file, SupportAddress};
    if (!RunMailClient || !RunMailClient(args))
        Inform(Utf("Poštovní program se nepodařilo spustit."));
}
