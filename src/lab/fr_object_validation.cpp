/*
 * Builds and runs the object editor's validation page: a protocol list with its entry form, data
 * import, charts, sensor placement and the printed protocol. The constructor makes the widgets but
 * leaves them disabled until Bind attaches the shared data module; until then FDm is null and
 * handlers that need it return early. Data then moves in a loop: LoadRow copies the current row of
 * tbCvValidation into the widgets, SetField carries user edits back, and Post stores them. Change
 * notices arrive in ValidationChangeEvent, which reloads the sensor picture and marks the charts
 * stale, while Quiet mutes them during the page's own writes. Close stores pending edits and
 * detaches the page.
 */
#include "lab/fr_object_validation.h"

#include "admin/fm_object_edit.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "lab/dm_cv.h"
#include "lab/fm_address_book.h"
#include "lab/fm_cvlab_getdata.h"
#include "lab/fr_validation_chart.h"
#include "lab/fr_validation_import.h"
#include "lab/u_cv_grid.h"
#include "lab/u_lab_rules.h"
#include "lab/u_lab_stamp.h"
#include "lab/u_sensor_places.h"
#include "printing/u_output_folder.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Must stay at global scope: Q_INIT_RESOURCE declares an external function and does not work
// inside a namespace, so this cannot move into the anonymous one below.
static void InitValidationReports()
{
    // The templates live in this static library: make sure they are linked in.
    Q_INIT_RESOURCE(lab_validation_reports);
}

namespace {

// Captions pass through the builder lambdas as plain char pointers holding UTF-8, so accented
// letters need this decoding; QLatin1String is kept for object and field names, which are ASCII.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Adapter between the editor's page interface and the frame. It owns the frame, and its type is
// what ObjectValidationFrame looks for to find the frame again.
class TObjectValidationPage : public IqorObjectEditPage {
public:
    explicit TObjectValidationPage(std::unique_ptr<TfrObjectValidation> frame) : F(std::move(frame)) {}
    // Data is attached on the first visit, so an editor whose validation page is not opened does
    // not pay for loading it.
    void FirstVisit() override { F->Bind(); }
    void Close() override { F->Close(); }
    std::unique_ptr<TfrObjectValidation> F;
};

// The mark of the accredited laboratory printed beside its name.
QImage AccreditationMark()
{
    // The circle's rectangle runs from 10 to 230 and the pen is 10 wide, so the stroke reaches
    // from 5 to 235 and stays inside the 240 pixel image. A larger pen or rectangle would be
    // clipped at the border.
    QImage img(240, 240, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 60, 140), 10));
    p.drawEllipse(QRectF(10, 10, 220, 220));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 60, 140));
    p.drawText(QRectF(10, 40, 220, 90), Qt::AlignCenter, QStringLiteral("ČIA"));
    f.setPixelSize(30);
    p.setFont(f);
    p.drawText(QRectF(10, 130, 220, 60), Qt::AlignCenter, S("Kalibrační\nlaboratoř"));
    return img;
}

// What a date box shows for a row without the date.
const QDate kNoDate(1900, 1, 1);

// Used twice by the printing code: first with both parameters set by hand to the validation's
// calibration set, then again to put the detail query back under tbCvSet. The element id breaks
// ties between equal order numbers, so the sensors come out in a stable order.
const QString kElementSql = QStringLiteral(
    "SELECT * FROM cv_element WHERE object_number = :object_number AND cv_set_id = :cv_set_id "
    "ORDER BY element_order_number, element_id");

}  // namespace

// The order is a contract with the memos: a memo's "tag" property is its position here plus one,
// and the lower-case form of the entry is the column it fills. Tag 4 gives index 3, "ZAVER", and
// so the column "zaver". Inserting or moving an entry shifts the later tags.
QStringList TfrObjectValidation::TextTypes()
{
    return {QStringLiteral("PODMINKY"), QStringLiteral("PLAN"),          QStringLiteral("KRITERIUM"),
            QStringLiteral("ZAVER"),    QStringLiteral("POPIS_OBRAZKU"), QStringLiteral("PODM_KAL")};
}

// English is tested first and wins over the object's kind: a blast freezer printed in English gets
// the general English template, while in Czech it gets the "Sok" one. The description is trimmed
// and upper-cased before the test, so case and outer spaces do not matter.
QString TfrObjectValidation::TemplateName(bool english, const QString& objectDescription)
{
    if (english)
        return QStringLiteral("repQORValidation_11_ENG");
    if (TqorLabRules::IsBlastFreezerDescription(objectDescription.trimmed().toUpper()))
        return QStringLiteral("repQORValidationSok_11");
    return QStringLiteral("repQORValidation_11");
}

// The box must already have a layout, since the tabs are added to it without a test. No data is
// touched here; that is left to Bind.
TfrObjectValidation::TfrObjectValidation(TfrmObjectEdit& editor, QGroupBox* box) : QObject(box), FEditor(editor)
{
    setObjectName(QStringLiteral("frObjectValidation"));
    InitValidationReports();
    // The message box and the address book are called through function members, so a caller can
    // replace the dialogs without changing the page's logic.
    ShowMessage = [box](const QString& t) { QMessageBox::information(box, QStringLiteral("Tavrin"), t); };
    RunAddressBook = [box](TdmCV&) {
        TAddressBook dlg(box);
        dlg.SetFormFlags(ffSelect);
        return dlg.exec() == QDialog::Accepted;
    };
    ValidationTeam = LabConfigValue(QStringLiteral("LabValidationTeam"));
    auto* l = box->layout();
    pcValidation = new QTabWidget(box);
    pcValidation->setObjectName(QStringLiteral("pcValidation"));
    l->addWidget(pcValidation);
    // Only a vertical box layout has this kind of stretch; with another layout the tabs are still
    // added, just without the extra space.
    if (auto* v = qobject_cast<QVBoxLayout*>(l))
        v->setStretchFactor(pcValidation, 1);
    tsValOverview = new QWidget;
    tsValOverview->setObjectName(QStringLiteral("tsValOverview"));
    pcValidation->addTab(tsValOverview, S("Přehled"));
    tsValImport = new QWidget;
    tsValImport->setObjectName(QStringLiteral("tsValImport"));
    pcValidation->addTab(tsValImport, QStringLiteral("Import dat"));
    tsValCharts = new QWidget;
    tsValCharts->setObjectName(QStringLiteral("tsValCharts"));
    pcValidation->addTab(tsValCharts, QStringLiteral("Grafy"));
    tsValPlaces = new QWidget;
    tsValPlaces->setObjectName(QStringLiteral("tsValPlaces"));
    pcValidation->addTab(tsValPlaces, S("Rozmístění čidel"));
    auto* cl = new QVBoxLayout(tsValCharts);
    cl->setContentsMargins(0, 0, 0, 0);
    pnlValCharts = new QTabWidget(tsValCharts);
    pnlValCharts->setObjectName(QStringLiteral("pnlValCharts"));
    cl->addWidget(pnlValCharts);
    BuildOverview(tsValOverview);
    BuildPlaces(tsValPlaces);
    // Charts are opened lazily: a change seen while another tab is in front only sets
    // FChartsDirty, and the work is done here when the chart tab comes forward. Clearing the flag
    // keeps later visits from reopening unchanged charts.
    connect(pcValidation, &QTabWidget::currentChanged, this, [this] {
        if (pcValidation->currentWidget() == tsValCharts && FChartsDirty && FDm) {
            FDm->ValOpenCharts(pnlValCharts, false);
            FChartsDirty = false;
        }
    });
    // Enabled again in Bind once the data module has accepted the object; if that fails the page
    // stays visible but cannot be used.
    pcValidation->setEnabled(false);
}

// The handler installed in Bind captures this frame, while the data module is shared and may
// outlive it. Without the reset the module would call into a destroyed object.
TfrObjectValidation::~TfrObjectValidation()
{
    if (FDm)
        FDm->FOnValidationChangeEvent = nullptr;
}

void TfrObjectValidation::Message(const QString& text)
{
    if (ShowMessage)
        ShowMessage(text);
}

// Lays out the protocol list and buttons on the left and the entry form on the right. Edits and
// memos are also recorded with their column names in FEdits and FMemos, which is how LoadRow fills
// them without naming each one.
void TfrObjectValidation::BuildOverview(QWidget* page)
{
    auto* root = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(S("Seznam protokolů"), page));
    grValList = new QTableView(page);
    grValList->setObjectName(QStringLiteral("grValList"));
    grValList->setMaximumWidth(260);
    left->addWidget(grValList, 1);
    const auto button = [&](const char* name, const char* caption, auto fn) {
        QPushButton* b = Button(page, name, caption);
        connect(b, &QPushButton::clicked, this, fn);
        left->addWidget(b);
        return b;
    };
    button("btnValNew", "Založit validaci", [this] { NewValidation(); });
    button("btnValAddress", "Vybrat adresu", [this] { PickAddress(); });
    button("btnValAddressFromLocation", "Adresu z lokality", [this] { AddressFromLocation(); });
    button("btnValActualize", "Akt. obj.", [this] { ActualizeObject(); });
    button("btnValPost", "Uložit", [this] { Post(); });
    // Drops the unsaved edits, then reloads the widgets, which would otherwise go on showing the
    // discarded text.
    button("btnValCancel", "Zrušit", [this] {
        if (FDm && FDm->tbCvValidation->State() != dsBrowse)
            FDm->tbCvValidation->Cancel();
        LoadRow();
    });
    button("btnPrintVal", "Tisk", [this] {
        // Printing throws EqorError when the PDF folder or file cannot be written. It is caught
        // here because an exception must not leave a Qt slot.
        try {
            btnPrintValClick(QApplication::keyboardModifiers() & Qt::ShiftModifier);
        } catch (const EqorError& e) {
            Message(S("Protokol nelze vytisknout: ") + e.Message());
        }
    });
    button("btnValUnlock", "Odemknout", [] {});  // has no effect
    root->addLayout(left);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);
    int row = 0;
    // Captures row by reference, so each call lands in the grid row reached so far; the ++row
    // between calls starts the next line. The caption goes to col and the edit to col + 1, which
    // is why callers pass 0 or 2.
    const auto edit = [&](const char* caption, const char* field, int col) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("ed_") + QLatin1String(field));
        const QString f = QLatin1String(field);
        // textEdited fires for typing but not for setText, so filling the form in LoadRow does not
        // come back as an edit.
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) { SetField(f, t); });
        FEdits.append({e, f});
        g->addWidget(new QLabel(S(caption), page), row, col);
        g->addWidget(e, row, col + 1);
        return e;
    };
    edit("Object ID:", "object_number", 0)->setReadOnly(true);
    edit("Protokol:", "protocol_number", 2)->setReadOnly(true);
    ++row;
    edit("Název objektu:", "object_name", 0);
    edit("Popis objektu:", "object_description", 2);
    ++row;
    edit("Výrobce:", "object_manufacturer", 0);
    edit("Typ objektu:", "object_type", 2);
    ++row;
    edit("Výrobní číslo:", "object_serial_number", 0);
    edit("Lokalita:", "object_location", 2);
    ++row;
    edit("Inventární číslo:", "object_inventory_number", 0);
    edit("Objem:", "object_capacity", 2);
    ++row;
    edit("Reg.:", "object_regulator", 0);
    edit("Zákazník:", "customer_name", 2);
    ++row;
    edit("Ulice:", "customer_street", 0);
    edit("Město:", "customer_town", 2);
    ++row;
    edit("Oddělení:", "department_name", 0);
    edit("Ulice odd.:", "department_street", 2);
    ++row;
    edit("Tým zákazník", "team_customer", 0);
    edit("Tým wexa", "team_wexa", 2);
    ++row;
    edit("Validator name", "validator_name", 0);
    ++row;
    g->addWidget(new QLabel(S("Kalibrace:"), page), row, 0);
    cbCalSet = new QComboBox(page);
    cbCalSet->setObjectName(QStringLiteral("cbCalSet"));
    g->addWidget(cbCalSet, row, 1);
    // activated reports a choice by the user, not an index set by code, so FillLists and LoadRow
    // can change the box without writing to the row. The item's data is stored, not its text; the
    // blank first item carries an empty value and so clears the column.
    connect(cbCalSet, &QComboBox::activated, this, [this] { SetField(QStringLiteral("cal_set_id"), cbCalSet->currentData()); });
    g->addWidget(new QLabel(S("Etalon"), page), row, 2);
    cbEtalon = new QComboBox(page);
    cbEtalon->setObjectName(QStringLiteral("cbEtalon"));
    // Being editable lets the box show a stored standard that is no longer in the list. A text
    // typed in that the list does not know is treated by ChooseEtalon as no standard.
    cbEtalon->setEditable(true);
    g->addWidget(cbEtalon, row, 3);
    connect(cbEtalon, &QComboBox::activated, this, [this] { ChooseEtalon(cbEtalon->currentText()); });
    ++row;
    g->addWidget(new QLabel(S("Metoda"), page), row, 0);
    cbMetod = new QComboBox(page);
    cbMetod->setObjectName(QStringLiteral("cbMetod"));
    cbMetod->setEditable(true);
    g->addWidget(cbMetod, row, 1);
    connect(cbMetod, &QComboBox::activated, this, [this] { ChooseMetod(cbMetod->currentText()); });
    edit("Název metody:", "metod_name", 2);
    ++row;
    g->addWidget(new QLabel(S("měřeno:"), page), row, 0);
    deMereno = new QDateEdit(page);
    deMereno->setObjectName(QStringLiteral("deMereno"));
    deMereno->setCalendarPopup(true);
    g->addWidget(deMereno, row, 1);
    g->addWidget(new QLabel(S("Vydáno:"), page), row, 2);
    deVydano = new QDateEdit(page);
    deVydano->setObjectName(QStringLiteral("deVydano"));
    deVydano->setCalendarPopup(true);
    g->addWidget(deVydano, row, 3);
    // Both date boxes exist before the loop installs the event filter, because eventFilter looks
    // at the two of them on a Show event. The calendar popup must also be switched on first, as
    // calendarWidget() returns null without it.
    for (auto [de, field] : {std::pair{deMereno, "mereno"}, std::pair{deVydano, "vydano"}}) {
        // A row without the date shows an empty box (the lowest date stands
        // for "none"); its calendar opens on today.
        de->setDisplayFormat(QStringLiteral("d.M.yyyy"));
        de->setMinimumDate(kNoDate);
        // Qt shows this text in place of the minimum date. It has to be a space, since an empty
        // string switches the feature off and the box would show 1.1.1900.
        de->setSpecialValueText(QStringLiteral(" "));
        de->calendarWidget()->installEventFilter(this);
        const QString f = QLatin1String(field);
        connect(de, &QDateEdit::dateChanged, this, [this, f](const QDate& d) {
            SetField(f, d == kNoDate ? QVariant(QMetaType::fromType<QDate>()) : QVariant(d));
        });
    }
    ++row;
    cbNeakreditovana = new QCheckBox(S("Neakreditovaná"), page);
    cbNeakreditovana->setObjectName(QStringLiteral("cbNeakreditovana"));
    connect(cbNeakreditovana, &QCheckBox::toggled, this, [this](bool on) { SetField(QStringLiteral("neakreditovana"), on); });
    g->addWidget(cbNeakreditovana, row, 1);
    cbAnglicky = new QCheckBox(QStringLiteral("Anglicky"), page);
    // No handler is connected: the box is not part of the row and is read at printing to choose
    // the template language.
    cbAnglicky->setObjectName(QStringLiteral("cbAnglicky"));
    g->addWidget(cbAnglicky, row, 3);
    ++row;
    // The tag links the memo to its kind of predefined text as described at TextTypes; 0 means it
    // has none.
    const auto memo = [&](const char* caption, const char* name, const char* field, int tag, int col) {
        auto* m = new QPlainTextEdit(page);
        m->setObjectName(QLatin1String(name));
        m->setProperty("tag", tag);
        m->setMaximumHeight(60);
        // Mouse and drag events of a text edit arrive at its viewport, not at the edit itself, so
        // the filter has to sit there.
        m->viewport()->installEventFilter(this);
        m->viewport()->setAcceptDrops(true);
        m->setAcceptDrops(true);
        const QString f = QLatin1String(field);
        // Unlike textEdited of a line edit, textChanged also fires when code sets the text, hence
        // the test for FLoading.
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, f] {
            if (!FLoading)
                SetField(f, m->toPlainText());
        });
        FMemos.append({m, f});
        g->addWidget(new QLabel(S(caption), page), row, col);
        g->addWidget(m, row, col + 1);
        return m;
    };
    memPodminky = memo("Podmínky:", "memPodminky", "podminky", 1, 0);
    memKriterium = memo("Kriterium shody se specifikací:", "memKriterium", "kriterium", 3, 2);
    ++row;
    memZaver = memo("Závěr:", "memZaver", "zaver", 4, 0);
    memPodmKal = memo("Podmínky na poslední stránce  :)", "memPodmKal", "podm_kal", 6, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row + 1, 1);
    root->addLayout(g, 1);
}

// Builds the sensor placement tab. The picture and the sensors on it are handled by SensorPlaces,
// which exists only after Bind, so the buttons test for it or for FDm first.
void TfrObjectValidation::BuildPlaces(QWidget* page)
{
    auto* root = new QHBoxLayout(page);
    gbImage1 = new QGroupBox(S("Obrázek 1"), page);
    gbImage1->setObjectName(QStringLiteral("gbImage1"));
    gbImage1->setFixedSize(500, 520);
    imgValidation = new QLabel(gbImage1);
    imgValidation->setObjectName(QStringLiteral("imgValidation"));
    imgValidation->setFrameShape(QFrame::Box);
    imgValidation->setStyleSheet(QStringLiteral("QLabel#imgValidation { background: white; }"));
    root->addWidget(gbImage1, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    const auto button = [&](const char* name, const char* caption, auto fn) {
        QPushButton* b = Button(page, name, caption);
        connect(b, &QPushButton::clicked, this, fn);
        right->addWidget(b);
    };
    button("btnImageRefresh", "Aktualizovat obrazek", [this] {
        if (SensorPlaces)
            SensorPlaces->Load();
    });
    button("btnPresetPick", "Vybrat rozmistění čidel z předvoleb", [this] {
        if (!FDm || !SensorPlaces)
            return;
        const QString t = FDm->GetPredefinedText(QStringLiteral("ROZMISTENI_CIDEL"));
        if (!t.isEmpty())
            SensorPlaces->ApplyPreset(t);
    });
    button("btnPresetSave", "Uložit rozmístění čidel do předvoleb", [this] {
        if (!FDm || !SensorPlaces)
            return;
        bool ok = false;
        const QString name = QInputDialog::getText(gbImage1, S("Název rozmístění"), S("Název rozmístění čidel:"),
                                                   QLineEdit::Normal, QString(), &ok);
        // ok separates a cancelled dialog from an accepted one, and a name made of spaces only is
        // refused as well. The trimmed name is what gets stored.
        if (ok && !name.trimmed().isEmpty())
            FDm->SetPredefinedText(QStringLiteral("ROZMISTENI_CIDEL"), name.trimmed(), SensorPlaces->GetSensorPos());
    });
    button("btnSensorsSave", "Uložit čídla", [this] {
        if (SensorPlaces)
            SensorPlaces->StoreSettings();
    });
    button("btnImageLoad", "Nahrát obrázek ze souboru", [this] {
        const QString f = QFileDialog::getOpenFileName(gbImage1, S("Obrázek"), QString(), QStringLiteral("Bitmaps (*.bmp)"));
        // A cancelled dialog returns an empty name and ends here.
        if (f.isEmpty() || !QFileInfo::exists(f) || !FDm)
            return;
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) {
            Message(S("Soubor %1 nelze otevřít: %2").arg(f, file.errorString()));
            return;
        }
        const QByteArray bytes = file.readAll();
        // The data is decoded only to prove that it is an image; what is stored is the file's own
        // bytes, not a converted copy.
        if (QImage::fromData(bytes).isNull()) {
            Message(S("Soubor %1 není obrázek.").arg(f));
            return;
        }
        // The new picture is stored at once together with other pending edits of the row. Notices
        // are muted during the write, so the reload after it is done here by hand.
        Quiet([&] {
            SetField(QStringLiteral("image1"), bytes);
            Post();
        });
        SensorPlaces->Load();
    });
    button("btnImageClear", "Vymazat obrázek", [this] {
        if (!FDm)
            return;
        Quiet([&] {
            // A null of byte array type is written, so the column becomes empty rather than
            // holding a picture of zero length.
            SetField(QStringLiteral("image1"), QVariant(QMetaType::fromType<QByteArray>()));
            Post();
        });
        SensorPlaces->Load();
    });
    right->addWidget(new QLabel(S("Popis schématu:"), page));
    const auto memo = [&](const char* name, const char* field, int tag) {
        auto* m = new QPlainTextEdit(page);
        m->setObjectName(QLatin1String(name));
        m->setProperty("tag", tag);
        m->viewport()->installEventFilter(this);
        const QString f = QLatin1String(field);
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, f] {
            if (!FLoading)
                SetField(f, m->toPlainText());
        });
        FMemos.append({m, f});
        right->addWidget(m);
        return m;
    };
    memPopisObrazku = memo("memPopisObrazku", "popis_obrazku", 5);
    right->addWidget(new QLabel(S("Popis vedle obrázku na poslední stránce"), page));
    // Tag 0: a double click offers no predefined text here, and dropped texts are refused.
    memImageText1 = memo("memImageText1", "image_text1", 0);
    root->addLayout(right, 1);
}

// Runs f with the data module's change handler taken away and puts it back afterwards, even if f
// throws. FDm must be set, as it is used without a test. Anything ValidationChangeEvent would have
// refreshed is left to the caller.
template <class F>
void TfrObjectValidation::Quiet(F&& f)
{
    auto event = std::move(FDm->FOnValidationChangeEvent);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    FDm->FOnValidationChangeEvent = nullptr;
    const auto restore = qScopeGuard([&] {
        if (FDm)
            FDm->FOnValidationChangeEvent = std::move(event);
    });
    f();
}

// Attaches the page to the data module and fills it. FDm is set only after the module was created
// and took the editor's object, so its being non-null means the page is ready; a second call
// returns at once. On failure it stays null and the tabs stay disabled.
void TfrObjectValidation::Bind()
{
    if (FDm)
        return;
    if (!CreateDmCV() || !dmCV) {
        Message(S("Validační data nelze otevřít: není vybrán zákazník s databází"));
        return;
    }
    if (!dmCV->SetObject(FEditor.Object()))
        return;
    FDm = dmCV;
    pcValidation->setEnabled(true);
    pcValidation->setCurrentWidget(tsValOverview);
    // A factory that is already set is kept, so another chart frame can be supplied before the
    // page is bound.
    if (!FDm->ValChartFrameFactory)
        FDm->ValChartFrameFactory = [](QWidget* page, TdmCV& dm) -> IqorValChartFrame* {
            return CreateValidationChartFrame(page, dm);
        };
    SensorPlaces = std::make_unique<TSensorPlaces>(gbImage1, imgValidation, FDm);
    auto* model = new TqorCvGridModel(FDm->tbCvValidation,
                                      {{QStringLiteral("protocol_number"), S("Protokol")},
                                       {QStringLiteral("set_id"), QStringLiteral("Set")},
                                       {QStringLiteral("cal_set_id"), QStringLiteral("Kal. set")}},
                                      grValList);
    grValList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grValList->setSelectionMode(QAbstractItemView::SingleSelection);
    grValList->verticalHeader()->setVisible(false);
    BindCvGrid(grValList, model);
    // The three columns share the list's narrow width, none cut off.
    grValList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grValList->horizontalHeader()->setMinimumSectionSize(40);
    // The choice lists come before LoadRow, which looks up the row's calibration set among the
    // items.
    FillLists();
    auto* il = new QVBoxLayout(tsValImport);
    il->setContentsMargins(0, 0, 0, 0);
    frImport = new TfrValidationImport(tsValImport, FDm);
    il->addWidget(frImport);
    // The import frame needs its target object and the chart tabs before Initialize runs.
    frImport->FqorObjectDestination = FEditor.Object();
    frImport->pnlValCharts = pnlValCharts;
    frImport->Initialize();
    connect(FDm->tbCvValidation, &TqorDataSet::CurrentChanged, this, &TfrObjectValidation::LoadRow);
    // Called directly once for the first load, then installed as the handler. The overview tab is
    // in front at this point, so the charts are only marked stale and open when their tab is
    // chosen.
    ValidationChangeEvent();
    FDm->FOnValidationChangeEvent = [this](QObject*, const QString&) { ValidationChangeEvent(); };
    LoadRow();
}

// Fills the three choice boxes from the calibration sets and the central lists of standards and
// methods. A list that is missing or not open leaves its box empty instead of failing.
void TfrObjectValidation::FillLists()
{
    cbCalSet->clear();
    cbCalSet->addItem(QString(), QVariant());
    if (FDm && FDm->tbCvSet->Active())
        for (int r = 0; r < FDm->tbCvSet->RecordCount(); ++r) {
            // r counts visible records while RowValue takes an index into the stored rows, so the
            // position is translated first; the two can differ when records are filtered or
            // sorted.
            const int row = FDm->tbCvSet->VisibleRowIndex(r);
            const auto v = [&](const char* f) { return FDm->tbCvSet->RowValue(row, FDm->tbCvSet->FieldIndex(QLatin1String(f))); };
            cbCalSet->addItem(QStringLiteral("%1  %2  %3").arg(v("cv_set_id").toString(),
                                                               v("created").toDate().toString(QStringLiteral("d.M.yyyy")),
                                                               v("user_note").toString()),
                              v("cv_set_id"));
        }
    cbEtalon->clear();
    cbMetod->clear();
    if (MainDataModule) {
        for (TqorDataSet* list : {MainDataModule->mdEtalon, MainDataModule->mdMetod}) {
            if (!list || !list->Active())
                continue;
            QComboBox* box = list == MainDataModule->mdEtalon ? cbEtalon : cbMetod;
            const int c = list->FieldIndex(list == MainDataModule->mdEtalon ? QStringLiteral("number") : QStringLiteral("metod_type"));
            // c is negative when the list lacks the column, which ends the loop before its first
            // pass.
            for (int r = 0; r < list->RecordCount() && c >= 0; ++r)
                box->addItem(list->RowValue(list->VisibleRowIndex(r), c).toString());
        }
    }
}

// Shows the current row in the form, or blanks it when there is none. Safe to call repeatedly: it
// changes widgets only and writes nothing to the row.
void TfrObjectValidation::LoadRow()
{
    if (!FDm)
        return;
    TqorDataSet* v = FDm->tbCvValidation;
    const bool has = v->Active() && v->RecNo() >= 0;
    // The date boxes, the check box and the memos signal on changes made by code too. While the
    // flag is set SetField ignores them, so showing a row does not put it into edit state. The
    // guard clears the flag on every way out.
    FLoading = true;
    const auto done = qScopeGuard([this] { FLoading = false; });
    for (const auto& [e, f] : std::as_const(FEdits)) {
        // Typing stops at the column's width.
        const int width = has ? v->FieldByName(f).Size() : 0;
        // The limit is set before the text, because a limit left from another row's field state
        // would cut the new text. A column without a width gets 32767, the default of QLineEdit.
        e->setMaxLength(width > 0 ? width : 32767);
        const QString t = has ? v->FieldByName(f).AsString() : QString();
        // Setting an equal text again would move the cursor, so a reload during typing leaves an
        // unchanged box alone.
        if (e->text() != t)
            e->setText(t);
        e->setEnabled(has);
    }
    for (const auto& [m, f] : std::as_const(FMemos)) {
        const QString t = has ? v->FieldByName(f).AsString() : QString();
        if (m->toPlainText() != t)
            m->setPlainText(t);
    }
    // Without a validation row the choices show nothing either.
    const auto text = [&](const char* f) { return has ? v->FieldByName(QLatin1String(f)).AsString() : QString(); };
    const auto date = [&](const char* f) {
        const QDate d = has ? v->FieldByName(QLatin1String(f)).AsDateTime().date() : QDate();
        return d.isValid() ? d : kNoDate;
    };
    cbEtalon->setCurrentText(text("etalon_name"));
    cbMetod->setCurrentText(text("metod_type"));
    // findData returns -1 for a set that is not in the list; max turns that into 0, the blank
    // item.
    cbCalSet->setCurrentIndex(
        has ? std::max(0, cbCalSet->findData(v->FieldByName(QStringLiteral("cal_set_id")).Value())) : 0);
    cbNeakreditovana->setChecked(has && v->FieldByName(QStringLiteral("neakreditovana")).AsBoolean());
    deMereno->setDate(date("mereno"));
    deVydano->setDate(date("vydano"));
}

// The single way from a widget to the row. Ignored while LoadRow is filling the form, before Bind
// and without a current row. The value stays pending in the edited row until Post; a refusal by
// the dataset is shown as a message and not passed on.
void TfrObjectValidation::SetField(const QString& field, const QVariant& value)
{
    if (FLoading || !FDm)
        return;
    TqorDataSet* v = FDm->tbCvValidation;
    if (!v->Active() || v->RecNo() < 0)
        return;
    try {
        // Puts the row into edit state, which Post later tests to see whether there is anything to
        // store.
        v->Edit();
        // For a column of size 30, a text of 45 characters is stored as its first 30; size 0 means
        // no limit and the text goes in whole. Values that are not strings are passed unchanged.
        auto f = v->FieldByName(field);
        // A text longer than its column (a standard's name copied in, say)
        // is cut to it, as the column keeps it: the server would refuse the
        // whole row.
        if (value.typeId() == QMetaType::QString && f.Size() > 0 && value.toString().size() > f.Size())
            f.SetValue(value.toString().left(f.Size()));
        else
            f.SetValue(value);
    } catch (const EqorError& e) {
        Message(e.Message());
    }
}

// Does nothing in browse state, so callers may use it freely. An error is shown to the user and
// not returned; a caller that must know has to look at the dataset's state.
void TfrObjectValidation::Post()
{
    if (!FDm || FDm->tbCvValidation->State() == dsBrowse)
        return;
    try {
        FDm->tbCvValidation->Post();
    } catch (const EqorError& e) {
        Message(S("Validaci nelze uložit: ") + e.Message());
    }
}

// Relies on CreateValidationSet leaving the new validation as the current row, since the default
// conditions and the laboratory team are written through SetField. Returns false when no set was
// created, and nothing is written then.
bool TfrObjectValidation::NewValidation()
{
    if (!FDm || !FDm->CreateValidationSet())
        return false;
    SetField(QStringLiteral("podminky"), S("Teplota okolního prostředí 23 °C ± 5 °C"));
    SetField(QStringLiteral("team_wexa"), ValidationTeam);
    Post();
    LoadRow();
    return true;
}

// Offers the predefined texts of the memo's kind and replaces the whole column with the chosen
// one. The edit is left pending until the row is saved.
void TfrObjectValidation::PickText(QPlainTextEdit* memo)
{
    if (!FDm)
        return;
    const int tag = memo->property("tag").toInt();
    // Keeps the index tag - 1 within the six entries of TextTypes; tag 0 leaves here.
    if (tag < 1 || tag > 6)
        return;
    const QString t = FDm->GetPredefinedText(TextTypes().at(tag - 1));
    if (t.isEmpty())
        return;
    Quiet([&] { SetField(TextTypes().at(tag - 1).toLower(), t); });
    LoadRow();
}

// Decides whether a drag may land on a memo. The source must be the grid of predefined texts,
// recognised by its object name, and its current row must have the memo's own type: a "ZAVER" text
// is taken by memZaver and refused by memPodminky. The memos outside the three listed refuse drops
// altogether.
bool TfrObjectValidation::AcceptTextDrag(QObject* source, QPlainTextEdit* memo) const
{
    if (!FDm || !source || source->objectName() != QLatin1String("dbgrValTextPredef"))
        return false;
    if (memo != memPodminky && memo != memKriterium && memo != memZaver)
        return false;
    TqorDataSet* t = FDm->tbValidationText;
    if (!t->Active() || t->RecNo() < 0)
        return false;
    const int tag = memo->property("tag").toInt();
    return t->FieldByName(QStringLiteral("text_type")).AsString() == TextTypes().value(tag - 1);
}

// The text comes from the current row of tbValidationText, not from the dragged data. The check is
// repeated because a drop must meet the same conditions as the move before it. Unlike PickText,
// this stores the row at once.
bool TfrObjectValidation::TextDrop(QObject* source, QPlainTextEdit* memo)
{
    if (!AcceptTextDrag(source, memo))
        return false;
    const int tag = memo->property("tag").toInt();
    SetField(TextTypes().at(tag - 1).toLower(), FDm->tbValidationText->FieldByName(QStringLiteral("validation_text")).AsString());
    Post();
    LoadRow();
    return true;
}

bool TfrObjectValidation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        for (QDateEdit* de : {deMereno, deVydano})
            if (watched == de->calendarWidget() && de->date() == kNoDate)
                de->calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    for (const auto& [m, f] : std::as_const(FMemos)) {
        if (watched != m->viewport())
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Consuming the double click replaces the editor's usual selection of a word.
            PickText(m);
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The drag enter and drag move events both derive from QDropEvent, so one cast serves
            // both.
            auto* e = static_cast<QDropEvent*>(event);
            if (AcceptTextDrag(e->source(), m))
                e->acceptProposedAction();
            else
                e->ignore();
            // Consumed even when refused; otherwise the text edit would apply its own rule and
            // accept plain text from elsewhere.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (TextDrop(e->source(), m))
                e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Copies the customer and department chosen in the address book into the row and stores it
// immediately. The row is tested first, so the address book does not open when there is nothing to
// fill.
bool TfrObjectValidation::PickAddress()
{
    if (!FDm || FDm->tbCvValidation->RecNo() < 0 || !RunAddressBook || !RunAddressBook(*FDm))
        return false;
    TqorDataSet* v = FDm->tbCvValidation;
    TqorDataSet* a = FDm->tbAddressBookM;
    TqorDataSet* d = FDm->tbAddressBookD;
    try {
        v->Edit();
        // A dataset that is closed or has no current row yields an empty value. Picking a customer
        // without a department therefore clears the old department instead of leaving it beside
        // the new customer.
        const auto copy = [v](const char* to, TqorDataSet* from, const char* field) {
            v->FieldByName(QLatin1String(to))
                .SetValue(from->Active() && from->RecNo() >= 0 ? from->FieldByName(QLatin1String(field)).Value() : QVariant());
        };
        copy("customer_name", a, "name");
        copy("customer_street", a, "street");
        copy("customer_town", a, "town");
        copy("customer_postcode", a, "postcode");
        copy("department_name", d, "deparment");
        copy("department_street", d, "street");
        copy("department_town", d, "town");
        copy("department_postcode", d, "postcode");
        v->Post();
    } catch (const EqorError& e) {
        // Undoes the whole address, so a failed save does not leave the row half changed. Other
        // edits pending in the row are dropped with it.
        v->Cancel();
        Message(S("Adresu nelze uložit: ") + e.Message());
        return false;
    }
    LoadRow();
    return true;
}

// Fills the same columns from the object's location, without the address book. Only a TqorLocation
// has these fields, so other kinds of location are ignored. The values go through SetField, are
// cut to the column width and wait for Post.
void TfrObjectValidation::AddressFromLocation()
{
    TqorLocationBase* loc = FEditor.Location();
    auto* l = dynamic_cast<TqorLocation*>(loc);
    if (!FDm || !l || FDm->tbCvValidation->RecNo() < 0)
        return;
    const auto set = [&](const char* to, const char* from) { SetField(QLatin1String(to), l->FieldStr(QLatin1String(from))); };
    set("customer_name", "customer_name_long");
    set("department_name", "department_name_long");
    // These columns carry the same name on both sides, so one name serves as source and target;
    // the two names above differ and are given in pairs.
    for (const char* f : {"customer_street", "customer_town", "customer_postcode", "department_street", "department_town",
                          "department_postcode"})
        set(f, f);
    LoadRow();
}

void TfrObjectValidation::ActualizeObject()
{
    if (FDm)
        FDm->ActualizeObject(FEditor.Object(), true);
    LoadRow();
}

// Looks the standard up by number and copies its details into the row, so the protocol keeps them
// even if the list changes later. An empty or unknown number blanks the four columns together, so
// no old detail stays beside a missing standard.
void TfrObjectValidation::ChooseEtalon(const QString& number)
{
    if (!FDm || FDm->tbCvValidation->RecNo() < 0)
        return;
    TqorDataSet* list = MainDataModule ? MainDataModule->mdEtalon : nullptr;
    const bool found = list && list->Active() && !number.isEmpty() && list->Locate(QStringLiteral("number"), number);
    if (found) {
        // The names differ between the two tables: the list's number becomes etalon_name, its name
        // becomes etalon_ref_number and its socket_number becomes etalon_calibration_list_id.
        SetField(QStringLiteral("etalon_name"), number);
        SetField(QStringLiteral("etalon_ref_number"), list->FieldByName(QStringLiteral("name")).Value());
        SetField(QStringLiteral("etalon_calibration_list_id"), list->FieldByName(QStringLiteral("socket_number")).Value());
        const QVariant to = list->FieldByName(QStringLiteral("monitored_to")).Value();
        // The list holds a date with time while the row takes a plain date, so the time part is
        // dropped; a missing value stays empty.
        SetField(QStringLiteral("etalon_list_valid_to"), to.isNull() ? QVariant() : QVariant(to.toDateTime().date()));
    } else {
        for (const char* f : {"etalon_name", "etalon_ref_number", "etalon_calibration_list_id"})
            SetField(QLatin1String(f), QString());
        SetField(QStringLiteral("etalon_list_valid_to"), QVariant(QMetaType::fromType<QDate>()));
    }
    LoadRow();
}

// Same idea as ChooseEtalon, but the three columns have equal names in the list and the row, so
// one loop copies them or, for an unknown type, blanks them.
void TfrObjectValidation::ChooseMetod(const QString& type)
{
    if (!FDm || FDm->tbCvValidation->RecNo() < 0)
        return;
    TqorDataSet* list = MainDataModule ? MainDataModule->mdMetod : nullptr;
    const bool found = list && list->Active() && !type.isEmpty() && list->Locate(QStringLiteral("metod_type"), type);
    for (const char* f : {"metod_type", "metod_name", "metod_range"})
        SetField(QLatin1String(f), found ? list->FieldByName(QLatin1String(f)).Value() : QVariant(QString()));
    LoadRow();
}

// Reloads the sensor picture at once but the charts only if their tab is in front; otherwise the
// flag leaves the work to the tab change.
void TfrObjectValidation::ValidationChangeEvent()
{
    if (SensorPlaces)
        SensorPlaces->Load();
    FChartsDirty = true;
    if (FDm && pcValidation->currentWidget() == tsValCharts) {
        FDm->ValOpenCharts(pnlValCharts, false);
        FChartsDirty = false;
    }
}

// Builds the path as output folder, PDF, customer id, location, then protocol and serial number.
// For customer 12, location Sklad, protocol V1 and serial A7 it ends in PDF/12/Sklad/V1_A7.PDF.
// The texts go through SafePathComponent because they become parts of a path. Empty when there is
// no validation row; without an object the id is 0 and the serial part is empty.
QString TfrObjectValidation::PdfFileName() const
{
    if (!FDm || FDm->tbCvValidation->RecNo() < 0)
        return QString();
    TqorObject* o = FEditor.Object();
    const QString location = FEditor.Location() ? FEditor.Location()->LocationName().trimmed() : QString();
    return FDm->OutputFolder() + QStringLiteral("PDF/") + QString::number(o ? o->ci.customer_id : 0) + u'/'
           + SafePathComponent(location) + u'/'
           + SafePathComponent(FDm->tbCvValidation->FieldByName(QStringLiteral("protocol_number")).AsString().trimmed()) + u'_'
           + SafePathComponent(o ? o->FieldStr(QStringLiteral("object_sn")).trimmed() : QString()) + QStringLiteral(".PDF");
}

// Prepares the protocol of the current validation and either shows it (shift) or writes the PDF.
// Returns the PDF's path, or an empty string after a preview or without a row. Throws EqorError
// when the file cannot be written. The shared datasets are rearranged for the report and put back
// by scope guards, so an exception restores them too.
QString TfrObjectValidation::btnPrintValClick(bool shift)
{
    if (!FDm || FDm->tbCvValidation->RecNo() < 0)
        return QString();
    TdmCV* dm = FDm;
    TqorDataSet* v = dm->tbCvValidation;
    // Pending edits are stored first, because the report is built from the datasets.
    if (v->State() != dsBrowse)
        Post();
    // 2.
    dm->ValOpenCharts(pnlValCharts, false);
    FChartsDirty = false;
    dm->ValBeforePrint();
    // Guards run in reverse order: the datasets are restored by the later guard first, and
    // ValAfterPrint comes last.
    const auto afterPrint = qScopeGuard([dm] {
        if (dm)
            dm->ValAfterPrint();
    });
    // 3.
    TqorObject* o = FEditor.Object();
    const QString sn = o ? o->FieldStr(QStringLiteral("object_sn")) : QString();
    // Both ids are read before the filter is set, because filtering may move the current row.
    const int setId = v->FieldByName(QStringLiteral("set_id")).AsInteger();
    const int calSet = v->FieldByName(QStringLiteral("cal_set_id")).AsInteger();
    dm->OpenValidationReferences(sn, calSet, setId);
    // The chart frames post their statistics through tables of their own.
    if (dm->tbCvValidationChart->Active())
        dm->tbCvValidationChart->Refresh();
    // 4. The sensors of the validation's calibration set; the validation
    // rows held on this set while the report walks them.
    auto event = std::move(dm->FOnValidationChangeEvent);
    // Muted until the restore guard runs, so that no change notice can reload the sensor picture
    // or reopen the charts in the middle of a print.
    dm->FOnValidationChangeEvent = nullptr;
    TqorDataSet* el = dm->tbCvElement;
    // The element table normally follows tbCvSet. The link is cut first, so the calibration set
    // selected there cannot override the one this validation refers to.
    el->SetMasterSource(nullptr, QString());
    el->SetSql(kElementSql);
    el->Params().Set(QStringLiteral("object_number"), sn);
    el->Params().Set(QStringLiteral("cv_set_id"), calSet);
    el->Open();
    const bool wasFiltered = v->Filtered();
    const int setCol = v->FieldIndex(QStringLiteral("set_id"));
    // The column index and the set id are captured by value, so the filter does not depend on
    // locals of this method for as long as the dataset holds it.
    v->SetFilter([setCol, setId](const TqorDataSet& ds, int row) { return ds.RowValue(row, setCol).toInt() == setId; });
    v->SetFiltered(true);
    const auto restore = qScopeGuard([&] {
        if (!dm)
            return;
        // 10.
        el->SetSql(kElementSql);
        el->SetMasterSource(dm->tbCvSet, QStringLiteral("object_number;cv_set_id"));
        for (const char* f : {"object_number", "cv_set_id"})
            el->Params().Set(QLatin1String(f), dm->tbCvSet->Active() && dm->tbCvSet->RecNo() >= 0
                                                    ? dm->tbCvSet->FieldByName(QLatin1String(f)).Value()
                                                    : QVariant());
        el->Open();
        v->SetFiltered(wasFiltered);
        if (!wasFiltered)
            v->SetFilter(nullptr);
        // Brings the cursor back to the printed validation after the filter has changed.
        v->Locate(QStringLiteral("set_id"), setId);
        dm->ValImage1 = QImage();
        dm->FOnValidationChangeEvent = std::move(event);
    });
    // 5.
    const QString folder = dm->OutputFolder();
    QDir().mkpath(folder);
    QImage base = SensorPlaces ? SensorPlaces->FPicture : QImage();
    // Without a stored picture a white one of the standard size is used, so val_01.bmp is written
    // in either case.
    if (base.isNull()) {
        base = QImage(TSensorPlaces::kPictureWidth, TSensorPlaces::kPictureHeight, QImage::Format_RGB32);
        base.fill(Qt::white);
    }
    base.save(folder + QStringLiteral("val_01.bmp"), "BMP");
    dm->ValImage1 = SensorPlaces ? SensorPlaces->PrintImage() : base;
    dm->ValImage1.save(folder + QStringLiteral("val_02.bmp"), "BMP");
    // 6.
    const bool english = cbAnglicky->isChecked();
    // The flag on the data module has to match the template chosen just below.
    dm->English = english;
    const QString description = o ? o->FieldStr(QStringLiteral("object_description")) : QString();
    TqorReport& rep = dm->frxMain;
    rep.Clear();
    rep.LoadTemplate(TemplateName(english, description), !english);
    // 7.
    if (TqorReportPicture* stamp = rep.FindPicture(QStringLiteral("imgRazitko")))
        stamp->Image = LabStampImage(dm->Random ? dm->Random(9) : 0);
    // 8.
    const bool accredited = !v->FieldByName(QStringLiteral("neakreditovana")).AsBoolean();
    // The picture is set before the visibility step, which then hides it together with the
    // laboratory's name when the validation is marked as not accredited.
    if (TqorReportPicture* mark = rep.FindPicture(QStringLiteral("Picture1")))
        mark->Image = AccreditationMark();
    for (const char* name : {"Picture1", "memKalibracniLaborator"})
        if (TqorReportComponent* c = rep.FindObject(QLatin1String(name)))
            c->Visible = accredited;
    // A RuleCustomerId function, when set, decides whose rules apply; otherwise the object's own
    // customer counts, or 0 without an object.
    const int ruleCustomer = dm->RuleCustomerId ? dm->RuleCustomerId() : (o ? o->ci.customer_id : 0);
    if (TqorLabRules::HideValidationMeasuredBy(ruleCustomer))
        for (const char* name : {"Memo38", "Memo26", "Memo27"})
            if (TqorReportComponent* c = rep.FindObject(QLatin1String(name)))
                c->Visible = false;
    // 9.
    const QString fileName = PdfFileName();
    // File name and title are set before PrepareReport; ExportPdf gets the same name again below.
    rep.PdfExport.FileName = fileName;
    rep.PdfExport.Title = v->FieldByName(QStringLiteral("protocol_number")).AsString();
    rep.PrepareReport();
    if (shift) {
        // A ShowReport function, when set, takes the place of the built-in preview.
        if (dm->ShowReport)
            dm->ShowReport(rep);
        else
            rep.ShowPreparedReport();
        return QString();
    }
    // Creates the missing parent folders too and also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw EqorError(S("Složku pro PDF nelze vytvořit: ") + QFileInfo(fileName).absolutePath());
    // An earlier PDF of the same protocol is removed first. If it cannot be deleted, for instance
    // because a viewer holds it open, the user gets a clear message before the export starts.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw EqorError(S("Soubor %1 nelze přepsat.").arg(fileName));
    rep.ExportPdf(fileName);
    AppLog(S("Validační protokol uložen: ") + fileName, ltState);
    return fileName;
}

// Order matters: Post comes first, while the module is still attached, then the charts are closed
// and the handler is dropped. Does nothing if the page was never bound.
void TfrObjectValidation::Close()
{
    if (!FDm)
        return;
    Post();
    FDm->ValCloseCharts();
    FDm->FOnValidationChangeEvent = nullptr;
}

// The page widget is not used; the frame builds itself into the group box. The caller owns the
// returned page and, through it, the frame.
std::unique_ptr<IqorObjectEditPage> MakeObjectValidationPage(TfrmObjectEdit& editor, QWidget*, QGroupBox* box)
{
    return std::make_unique<TObjectValidationPage>(std::make_unique<TfrObjectValidation>(editor, box));
}

// Ties the maker to the page name "tsValidation"; it must run before an editor that should have
// this page is made.
void RegisterObjectValidationPage()
{
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsValidation"), MakeObjectValidationPage);
}

// Gives other code the frame of an open editor by looking for the adapter type among its pages.
// The pointer is borrowed and valid only as long as that page lives; null when the editor has no
// validation page.
TfrObjectValidation* ObjectValidationFrame(TfrmObjectEdit& editor)
{
    for (auto& [w, p] : editor.Pages)
        if (auto* page = dynamic_cast<TObjectValidationPage*>(p))
            return page->F.get();
    return nullptr;
}
