/*
 * Lets the user set how one object's tile looks and previews the result in the editor's own tile.
 * Fonts and presets are written to the object in memory as soon as they are chosen, while the
 * chart switch, hours and camera stay in their controls until SaveStep copies them to the object's
 * XML fields. The fonts read at load are kept as text, and Close puts them back unless a save has
 * replaced them. The test display works beside this: it gives the object's first element a false
 * state and must end before the page goes, so Close and the destructor both restore it. A separate
 * handle, not the widget, is what the object editor receives as its page.
 */
#include "admin/fr_object_graphics.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_template.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "views/tiles/u_grobject.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCameraDevice>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// PresetXml starts from this text when a template has no settings of its own yet, as for a newly
// named preset.
constexpr const char* kEmptyPresetXml = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>";
constexpr int kPresetRecordType = 101;  // the settings of a style template

// A style template's settings text with its two fonts replaced.
QString PresetXml(const QString& base, const QString& header, const QString& element)
{
    // A scratch record parses the settings text, takes the two fonts by key and writes the text
    // anew. Nothing is stored here; the caller decides where the returned text goes.
    TqorXmlRecord x(0, kPresetRecordType);
    x.XmlCfg = base.trimmed().isEmpty() ? QString::fromLatin1(kEmptyPresetXml) : base;
    if (!x.LoadData() && x.XmlCfg != base) {
        x.XmlCfg = QString::fromLatin1(kEmptyPresetXml);
        x.LoadData();
    }
    if (TqorXMLField* f = x.GetFieldByName(QStringLiteral("gui_fh")))
        f->SetAsString(header);
    if (TqorXMLField* f = x.GetFieldByName(QStringLiteral("gui_fe")))
        f->SetAsString(element);
    // A record that cannot be written back throws instead of returning a partial text, so
    // SavePreset gets no further and neither sets the template's column nor runs its insert.
    if (!x.SaveData())
        throw EqorError(QString::fromUtf8("Nastavení šablony je poškozeno."));
    return x.XmlCfg;
}

// One font of a style template ("gui_fh" or "gui_fe").
QString PresetFont(const TqorXmlTemplate* t, const QString& key)
{
    // A blank text, a text that does not load and a missing key all give an empty string, so the
    // caller cannot tell them apart. ApplyPreset passes that string on as the font.
    TqorXmlRecord x(0, kPresetRecordType);
    x.XmlCfg = t->FieldStr(QStringLiteral("xml"));
    if (x.XmlCfg.trimmed().isEmpty() || !x.LoadData())
        return {};
    const TqorXMLField* f = x.GetFieldByName(key);
    return f ? f->AsString() : QString();
}

// Turns the stored font description into one that Qt's dialog can start from. Without a name it
// falls back to Verdana, and a size of zero or less leaves Qt's default size. Colour has no place
// in QFont, so FontDialog asks for it separately.
QFont ToQFont(const TFontDef& d)
{
    QFont f(d.FontName.isEmpty() ? QStringLiteral("Verdana") : d.FontName);
    if (d.FontSize > 0)
        f.setPointSize(d.FontSize);
    f.setBold(d.Bold);
    f.setItalic(d.Italic);
    f.setUnderline(d.Underline);
    f.setStrikeOut(d.StrikeOut);
    return f;
}

}  // namespace

// The position of a pair is the id of its radio button and the argument of ShowTestState; the
// number beside the caption is the state given to the element. Entry 2, "Není server", therefore
// shows state 14. The two numberings are unrelated, so a reordered list moves the buttons but must
// keep each caption with its number.
const std::vector<std::pair<const char*, int>>& TframeObjectGraphics::TestEntries()
{
    static const std::vector<std::pair<const char*, int>> entries = {
        {"OK", 1},           {"Nenačteno", 0},    {"Není server", 14}, {"Err HW", 6},
        {"Alarm min", 8},    {"Alarm max", 9},    {"Alarm D", 7},      {"Err DLM", 15},
        {"Havárie min", 11}, {"Havárie max", 12}, {"Havárie D", 10},   {"Err ADC", 4},
        {"HW min", 2},       {"HW Max", 3},       {"Err COMM", 5},     {"---", 13},
    };
    return entries;
}

// Builds the controls, then installs the default dialogs and lookups, and only then loads the
// values. LoadControls calls CameraNames, so that function must be set before it runs. The page
// starts locked until the editor reports edit mode.
TframeObjectGraphics::TframeObjectGraphics(TfrmObjectEdit& editor, QWidget* parent)
    : QWidget(parent), FEditor(editor), FObject(editor.Object())
{
    setObjectName(QStringLiteral("frObjectGraphics"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    root->addLayout(top, 1);
    // The editor's tile box on the left, the settings on the right.
    if (QGroupBox* tile = editor.gbTile) {
        // The box changes its Qt parent here, so from now on it is deleted together with this
        // frame.
        tile->setParent(this);
        tile->setMinimumWidth(300);
        top->addWidget(tile, 1);
    }
    auto* settings = new QGridLayout;
    top->addLayout(settings, 1);
    int r = 0;
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto fontField = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setCursor(Qt::PointingHandCursor);
        // A read-only line edit has no clicked signal, so mouse releases are caught in
        // eventFilter.
        e->installEventFilter(this);
        return e;
    };
    settings->addWidget(label("lFontObject", QString::fromUtf8("Písmo objektu:")), r, 0);
    // The row counter advances only with the last widget of a row, so the label and its field
    // share one row.
    settings->addWidget(fontField(edFontObject, "edFontObject"), r++, 1, 1, 2);
    settings->addWidget(label("lFontElement", QString::fromUtf8("Písmo prvků:")), r, 0);
    settings->addWidget(fontField(edFontElement, "edFontElement"), r++, 1, 1, 2);

    settings->addWidget(label("lPreset", QString::fromUtf8("Předvolby stylu objektu")), r, 0);
    cbPreset = new QComboBox(this);
    cbPreset->setObjectName(QStringLiteral("cbPreset"));
    cbPreset->setEditable(true);
    // A typed name stays in the edit line and does not become a list item. That matters because
    // list rows are used as indexes into FPresets.
    cbPreset->setInsertPolicy(QComboBox::NoInsert);
    settings->addWidget(cbPreset, r, 1);
    btnSavePreset = new QPushButton(QString::fromUtf8("Uložit"), this);
    btnSavePreset->setObjectName(QStringLiteral("btnSavePreset"));
    settings->addWidget(btnSavePreset, r++, 2);

    btnBasePositions = new QPushButton(QString::fromUtf8("Nastavit základní rozmístění"), this);
    btnBasePositions->setObjectName(QStringLiteral("btnBasePositions"));
    settings->addWidget(btnBasePositions, r++, 1, 1, 2);

    cbGuiChart = new QCheckBox(QStringLiteral("Zobrazit jako graf"), this);
    cbGuiChart->setObjectName(QStringLiteral("cbGuiChart"));
    settings->addWidget(cbGuiChart, r++, 1, 1, 2);
    settings->addWidget(label("lChartInterval", QString::fromUtf8("Počet zobrazených hodin:")), r, 0);
    seChartInterval = new QSpinBox(this);
    seChartInterval->setObjectName(QStringLiteral("seChartInterval"));
    // LoadControls clamps the stored hours to the same limits; change both together.
    seChartInterval->setRange(1, 72);
    settings->addWidget(seChartInterval, r++, 1);

    settings->addWidget(label("lCamera", QStringLiteral("Kamera:")), r, 0);
    cbCamera = new QComboBox(this);
    cbCamera->setObjectName(QStringLiteral("cbCamera"));
    cbCamera->setEditable(true);
    cbCamera->setInsertPolicy(QComboBox::NoInsert);
    settings->addWidget(cbCamera, r++, 1, 1, 2);
    settings->setRowStretch(r, 1);
    settings->setColumnStretch(1, 1);

    rgTestDisplay = new QGroupBox(QString::fromUtf8("Test zobrazení  - vyberte požadovaný typ zobrazení"), this);
    rgTestDisplay->setObjectName(QStringLiteral("rgTestDisplay"));
    auto* tg = new QGridLayout(rgTestDisplay);
    FTestButtons = new QButtonGroup(this);
    const auto& entries = TestEntries();
    // Rounds up to whole rows: the 16 entries give (16 + 3) / 4 = 4 rows, and entry 5 then lands
    // in row 1, column 1. A 17th entry would make it 5 rows.
    const int rows = int(entries.size() + 3) / 4;
    for (int i = 0; i < int(entries.size()); ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(entries[size_t(i)].first), rgTestDisplay);
        b->setObjectName(QStringLiteral("rbTest%1").arg(i));
        FTestButtons->addButton(b, i);
        // Four columns, filled top to bottom.
        tg->addWidget(b, i % rows, i / rows);
    }
    root->addWidget(rgTestDisplay);

    connect(FTestButtons, &QButtonGroup::idClicked, this, &TframeObjectGraphics::ShowTestState);
    // The activated signal comes only from a choice by the user. Filling the list or setting its
    // index in code therefore does not apply a preset to the object.
    connect(cbPreset, &QComboBox::activated, this, &TframeObjectGraphics::ApplyPreset);
    connect(btnSavePreset, &QPushButton::clicked, this, &TframeObjectGraphics::SavePreset);
    connect(btnBasePositions, &QPushButton::clicked, this, &TframeObjectGraphics::SetBasePositions);

    // The description is changed only after the font has been accepted, so a cancelled font dialog
    // leaves it whole. Cancelling the colour dialog that follows keeps the old colour, yet the new
    // font still counts and the result is true.
    FontDialog = [this](TFontDef& d) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, ToQFont(d), this, QString::fromUtf8("Písmo"));
        if (!ok)
            return false;
        d.FontName = f.family();
        // Qt reports a point size of -1 for a font measured in pixels; the previous size is kept
        // then.
        d.FontSize = f.pointSize() > 0 ? f.pointSize() : d.FontSize;
        d.Bold = f.bold();
        d.Italic = f.italic();
        d.Underline = f.underline();
        d.StrikeOut = f.strikeOut();
        // A font without a colour of its own opens the colour dialog on black.
        const QColor initial = d.FontColor == TFontDef::clNone ? QColor(Qt::black) : BgrColor(d.FontColor);
        const QColor c = QColorDialog::getColor(initial, this, QString::fromUtf8("Barva písma"));
        // The colour is packed with red in the lowest byte and blue in the third. Red 255, green
        // 128, blue 0 becomes 0x0080FF.
        if (c.isValid())
            d.FontColor = quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
        return true;
    };
    CameraNames = [] {
        QStringList names;
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            names << d.description();
        return names;
    };
    // The search runs anew at each call, so tiles opened or closed since the page was built are
    // handled. A tile qualifies when it shows the very same object instance and is not the
    // editor's own.
    OtherTiles = [this] {
        std::vector<QWidget*> tiles;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* t = qobject_cast<TqorGrObject*>(w); t && t->qorObject() == FObject && t != FEditor.ObjectFrame())
                tiles.push_back(t);
        return tiles;
    };

    LoadControls();
    LoadPresets();
    EditModeChanged(false);
}

// Does nothing after Close, because EndTestDisplay has cleared FTestElement. Otherwise the element
// must still exist at this point, since the pointer is used directly. No tile is redrawn here.
TframeObjectGraphics::~TframeObjectGraphics()
{
    // Destroyed without a close: the element gets its state back all the same.
    if (FTestElement && FTestElement->OnLine_Time_datalogger() == FRealStamp &&
        FTestElement->OnLineState() == FShownState)
        FTestElement->SetOnLineStateShown(FRealState, FRealStateC);
}

// Gives an empty string when there is no object, no XML record or no such field.
QString TframeObjectGraphics::ObjectXml(const char* key) const
{
    const TqorXMLField* f = FObject && FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QLatin1String(key)) : nullptr;
    return f ? f->AsString() : QString();
}

// Writes only a value that differs, so saving an unchanged page does not touch the fields. A key
// the record does not have is passed over silently.
void TframeObjectGraphics::SetObjectXml(const char* key, const QString& value)
{
    if (TqorXMLField* f = FObject && FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QLatin1String(key)) : nullptr)
        if (f->AsString() != value)
            f->SetAsString(value);
}

void TframeObjectGraphics::LoadControls()
{
    if (!FObject)
        return;
    // These texts are what Close compares with and returns to, so they are kept exactly as stored,
    // not as parsed fonts.
    FLoadedHeader = ObjectXml("gui_fh");
    FLoadedElement = ObjectXml("gui_fe");
    edFontObject->setText(FLoadedHeader);
    edFontElement->setText(FLoadedElement);
    const QString chart = ObjectXml("gui_chart").trimmed();
    // Three spellings count as on: "true" in any case, "1" and "-1". SaveStep repeats the same
    // test, and the two must agree, or a box nobody touched would look changed.
    cbGuiChart->setChecked(chart.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || chart == u"1" ||
                           chart == u"-1");
    bool ok = false;
    const int hours = ObjectXml("gui_chart_interval").trimmed().toInt(&ok);
    // Text that is not a number shows as 1, and numbers outside the range go to the nearest limit:
    // 0 shows as 1 and 100 as 72.
    seChartInterval->setValue(ok ? std::clamp(hours, 1, 72) : 1);
    // The object's camera shows even when this workstation has no such device.
    const QString camera = ObjectXml("camera_name");
    cbCamera->clear();
    cbCamera->addItems(CameraNames ? CameraNames() : QStringList());
    // Filling an empty combo box makes its first item current. The text is overwritten so that the
    // first device of this workstation is not taken for the object's camera and saved.
    cbCamera->setEditText(camera);
    if (const int i = cbCamera->findText(camera); i >= 0)
        cbCamera->setCurrentIndex(i);
    else
        cbCamera->setEditText(camera);
}

void TframeObjectGraphics::LoadPresets()
{
    // FPresets and the rows of the combo box run in parallel: row n of the list is FPresets[n].
    // Both are cleared and filled together. The templates belong to the customer; only plain
    // pointers are kept here.
    FPresets.clear();
    cbPreset->clear();
    TqorCustomer* c = FObject ? FObject->ci.customer : nullptr;
    if (!c)
        return;
    // The customer's own style templates and those the whole database shares.
    for (const auto& t : c->XmlTemplates) {
        const int owner = t->FieldInt(QStringLiteral("customer_id"));
        // Only type "T" holds styles. The element positions that SetBasePositions looks up have
        // type "A" and stay out of the list.
        if (t->FieldStr(QStringLiteral("typ")) == u"T" && (owner == FObject->ci.customer_id || owner == 0)) {
            FPresets.push_back(t.get());
            cbPreset->addItem(t->FieldStr(QStringLiteral("key")));
        }
    }
    // Without this the first preset would look chosen although none has been applied.
    cbPreset->setCurrentIndex(-1);
    cbPreset->setEditText(QString());
}

// The test buttons are not in the list, so the test display also works while the object is only
// being viewed.
void TframeObjectGraphics::EditModeChanged(bool editing)
{
    for (QWidget* w : std::initializer_list<QWidget*>{edFontObject, edFontElement, cbPreset, btnSavePreset,
                                                      btnBasePositions, cbGuiChart, seChartInterval, cbCamera})
        w->setEnabled(editing);
}

// Returns the answer of the data module's message handler. With no data module or no handler
// nothing is shown and the result is mrNone, which stands for no button.
int TframeObjectGraphics::Ask(const QString& text, int type, int buttons, int active)
{
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        return dm->ShowMessage(text, TMessageDialogType(type), TMessageButtons::FromBits(std::uint16_t(buttons)),
                               active);
    return mrNone;
}

// Called after the page has changed the object in memory, so that the preview follows at once.
void TframeObjectGraphics::RedrawTile()
{
    if (TqorGrObject* t = FEditor.ObjectFrame()) {
        t->Invalidate();
        t->ObjectRefresh();
    }
}

// A release of any mouse button on a font field opens its dialog, and the event is then consumed.
// The test for an enabled field keeps the dialog shut outside edit mode. All other events go on to
// the base class.
bool TframeObjectGraphics::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == edFontObject && edFontObject->isEnabled()) {
            ChooseFont(0);
            return true;
        }
        if (watched == edFontElement && edFontElement->isEnabled()) {
            ChooseFont(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TframeObjectGraphics::ChooseFont(int which)
{
    if (!FObject || !FontDialog)
        return;
    QLineEdit* field = which == 0 ? edFontObject : edFontElement;
    const TFontDef old = TqorObject::StringToFont(field->text());
    // The dialog works on a copy. The old font is still needed afterwards for its background, and
    // a cancelled dialog leaves both field and object as they were.
    TFontDef chosen = old;
    if (!FontDialog(chosen))
        return;
    // The dialog has no background colour: the field's stays.
    chosen.BackGround = old.BackGround;
    field->setText(TqorObject::FontToString(chosen));
    // The object gets the font at once, so the tile can show it before any save. FLoadedHeader and
    // FLoadedElement stay as they are, which is how Close can undo the choice.
    if (which == 0)
        FObject->SetGui_Header(chosen);
    else
        FObject->SetGui_Element(chosen);
    RedrawTile();
}

void TframeObjectGraphics::ApplyPreset(int index)
{
    // The index counts combo box rows and is valid for FPresets only because the two are kept in
    // step.
    if (!FObject || index < 0 || index >= int(FPresets.size()))
        return;
    const TqorXmlTemplate* t = FPresets[size_t(index)];
    const QString header = PresetFont(t, QStringLiteral("gui_fh"));
    const QString element = PresetFont(t, QStringLiteral("gui_fe"));
    edFontObject->setText(header);
    edFontElement->setText(element);
    // Both fonts are replaced, including one the preset does not define. The change is in memory
    // only, and Close takes it back unless the object is saved.
    FObject->SetGui_Header(TqorObject::StringToFont(header));
    FObject->SetGui_Element(TqorObject::StringToFont(element));
    RedrawTile();
}

// Stores the object's current two fonts under the name in the combo box. A name from the list
// overwrites that template after a question; another name becomes a new row, which joins the list
// only once the server has accepted it.
void TframeObjectGraphics::SavePreset()
{
    if (!FObject)
        return;
    const QString name = cbPreset->currentText().trimmed();
    if (name.isEmpty()) {
        Ask(QString::fromUtf8("Zadejte název předvolby."), mdtWarning, TMessageButtons{mbtOK}.Bits(), mbtOK);
        return;
    }
    // The fonts come from the object's XML fields, not from the edit boxes.
    const QString header = ObjectXml("gui_fh");
    const QString element = ObjectXml("gui_fe");
    // A name of this customer's presets, chosen or typed, is that preset:
    // the table keeps one row per name.
    TqorXmlTemplate* existing = nullptr;
    for (TqorXmlTemplate* t : FPresets)
        if (t->FieldStr(QStringLiteral("key")) == name)
            existing = t;
    try {
        if (existing) {
            // "No" is the preselected button, and that answer leaves before anything is changed.
            if (Ask(QString::fromUtf8(" Přejete si přepsat tuto předvolbu ?"), mdtConfirmation,
                    TMessageButtons{mbtYes, mbtNo}.Bits(), mbtNo) == mrNo)
                return;
            if (TqorXmlRecord* x = existing->XmlFields()) {
                if (TqorXMLField* f = x->GetFieldByName(QStringLiteral("gui_fh")))
                    f->SetAsString(header);
                if (TqorXMLField* f = x->GetFieldByName(QStringLiteral("gui_fe")))
                    f->SetAsString(element);
            }
            // The template holds its settings twice, as parsed fields and as the text of this
            // column. PresetFont reads the text, so without this step the preset would go on
            // applying its old fonts.
            existing->qorRecord->FieldByName(QStringLiteral("xml"))
                ->SetAsString(PresetXml(existing->FieldStr(QStringLiteral("xml")), header, element));
            existing->SaveToServer();
            return;
        }
        // A plain insert: a name the table already has (another customer's
        // template) is refused by its key, never written over.
        const QString xml = PresetXml(QString(), header, element);
        IqorModelDb* db = FObject->DbMain();
        // One time id serves as both the created and the changed stamp of the new row.
        const int timeId = FObject->GetNewTimeId();
        {
            // The false argument means that a closed connection is not opened here, which is why
            // isOpen is tested before the statement runs.
            QSqlDatabase sql = QSqlDatabase::database(db ? db->ServerConnectionName(FObject->ci) : QString(), false);
            QSqlQuery q(sql);
            q.prepare(QStringLiteral("INSERT INTO XmlTemplate (\"key\", customer_id, typ, type_name, xml, "
                                     "time_id_created, time_id_changed, user_id_changed, timestamp_changed) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // The nine values are bound by position and must stay in the order of the column list
            // above.
            const QVariantList values = {name, FObject->ci.customer_id, QStringLiteral("T"), QString(), xml,
                                         timeId, timeId,
                                         FObject->ci.customer ? FObject->ci.customer->UserIDValue() : 0,
                                         QDateTime::currentDateTime()};
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!sql.isOpen() || !q.exec())
                throw EqorDatabaseError(q.lastError().text());
        }
        // The row is not read back from the server; an equal template is built in memory from the
        // same values once the insert has succeeded.
        auto t = std::make_unique<TqorXmlTemplate>(FObject->ci, db, RRecordKey{QStringLiteral("key"), {name}});
        t->qorRecord->FieldByName(QStringLiteral("key"))->SetAsString(name);
        t->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(FObject->ci.customer_id);
        t->qorRecord->FieldByName(QStringLiteral("typ"))->SetAsString(QStringLiteral("T"));
        t->qorRecord->FieldByName(QStringLiteral("type_name"))->SetAsString(QString());
        t->qorRecord->FieldByName(QStringLiteral("xml"))->SetAsString(xml);
        // Saved: it joins the customer's templates and the list at once.
        TqorXmlTemplate* stored = FObject->ci.customer ? FObject->ci.customer->XmlTemplates.AddTemplate(std::move(t))
                                                       : nullptr;
        if (stored) {
            // The pointer and the list row are added together, which keeps their indexes equal.
            // The customer's collection has taken over the template itself.
            FPresets.push_back(stored);
            const QSignalBlocker block(cbPreset);
            cbPreset->addItem(name);
            cbPreset->setCurrentIndex(cbPreset->count() - 1);
        }
    } catch (const std::exception&) {
        // Failures of either path end in this one message, without the exception's own text. A
        // refused insert throws before the list is touched.
        Ask(QString::fromUtf8("Šablonu nelze uložit"), mdtError, TMessageButtons{mbtOK}.Bits(), mbtOK);
    }
}

void TframeObjectGraphics::SetBasePositions()
{
    if (!FObject)
        return;
    TqorCustomer* c = FObject->ci.customer;
    // The layout is found by its fixed key among the type "A" templates. Its whole text goes to
    // the object, which picks the part that fits; when none does, the last message names the
    // element type that was looked for.
    const TqorXmlTemplate* t =
        c ? c->XmlTemplates.GetTemplate(QStringLiteral("key"), QStringLiteral("A"), QStringLiteral("TAVRIN_ELEMENT_POSITION"))
          : nullptr;
    if (!t) {
        Ask(QString::fromUtf8(" Předloha pozic prvků nenalezena ! "), mdtWarning, TMessageButtons{mbtOK}.Bits(), mbtOK);
        return;
    }
    if (FObject->SetElementPositionByElementTypes(t->FieldStr(QStringLiteral("xml")))) {
        RedrawTile();
        Ask(QString::fromUtf8(" Pozice prvků byla nastavena dle předlohy "), mdtInformation,
            TMessageButtons{mbtOK}.Bits(), mbtOK);
    } else {
        Ask(QString::fromUtf8(" Nebyla nalezena předloha: %1 ").arg(FObject->GetElementTypeForPosition()), mdtWarning,
            TMessageButtons{mbtOK}.Bits(), mbtOK);
    }
}

void TframeObjectGraphics::ShowTestState(int entry)
{
    // The previous test must end first. Otherwise the state saved below would be the false one,
    // and the real one would be lost. It also means that an entry out of range, such as -1, simply
    // switches the display off.
    EndTestDisplay();
    const auto& entries = TestEntries();
    if (!FObject || entry < 0 || entry >= int(entries.size()) || FObject->ObjectElements.Count() == 0)
        return;
    // Only the object's first element plays the test; the others keep showing their own states.
    TqorElement* e = FObject->ObjectElements.GetItem(0)->Element();
    if (!e)
        return;
    // In memory only; what the element really had comes back when the
    // display ends.
    FTestElement = e;
    // The real values must be read before the false state is set. The reading's time is kept as
    // well, because it later tells whether a new reading has arrived.
    FRealState = e->OnLineState();
    FRealStateC = e->OnLineStateC();
    FRealStamp = e->OnLine_Time_datalogger();
    FShownState = entries[size_t(entry)].second;
    e->SetOnLineStateShown(FShownState, FShownState);
    RedrawTile();
}

void TframeObjectGraphics::EndTestDisplay()
{
    if (!FTestElement)
        return;
    TqorElement* e = FTestElement;
    // Clearing the pointer first makes a second call, for example from Close, return at once.
    FTestElement = nullptr;
    // A reading that came meanwhile is the real state now: it stays.
    if (e->OnLine_Time_datalogger() == FRealStamp && e->OnLineState() == FShownState)
        e->SetOnLineStateShown(FRealState, FRealStateC);
    RedrawTile();
    // Tiles elsewhere show the same element and may have drawn the false state in the meantime.
    if (OtherTiles)
        for (QWidget* w : OtherTiles())
            if (auto* t = qobject_cast<TqorGrObject*>(w)) {
                t->Invalidate();
                t->ObjectRefresh();
            }
}

// The editor saves in numbered steps; this page acts only in step 9, where it puts its values into
// the object's XML fields.
void TframeObjectGraphics::SaveStep(int step)
{
    if (step != 9 || !FObject)
        return;
    const QString chart = ObjectXml("gui_chart").trimmed();
    const bool wasChart =
        chart.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || chart == u"1" || chart == u"-1";
    // Only a real change of the switch is written, so a stored "1" is not turned into "True" by a
    // save that leaves the box ticked.
    if (wasChart != cbGuiChart->isChecked())
        SetObjectXml("gui_chart", cbGuiChart->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    bool ok = false;
    const int hours = ObjectXml("gui_chart_interval").trimmed().toInt(&ok);
    // Compares with the stored number, not with the one first shown. A stored 100 appears as 72
    // and is therefore saved as 72 even if nobody touched the field.
    if (!ok || hours != seChartInterval->value())
        SetObjectXml("gui_chart_interval", QString::number(seChartInterval->value()));
    SetObjectXml("camera_name", cbCamera->currentText());
    // What is saved now is what a later close without saving goes back to.
    FLoadedHeader = ObjectXml("gui_fh");
    FLoadedElement = ObjectXml("gui_fe");
}

// Undoes what was applied in memory only. After a save the remembered fonts equal the current
// ones, so nothing is put back. Chart, hours and camera need no undo, as only SaveStep writes
// them.
void TframeObjectGraphics::Close()
{
    EndTestDisplay();
    if (!FObject)
        return;
    // Fonts chosen and not saved leave the object as it was.
    if (ObjectXml("gui_fh") != FLoadedHeader)
        FObject->SetGui_Header(TqorObject::StringToFont(FLoadedHeader));
    if (ObjectXml("gui_fe") != FLoadedElement)
        FObject->SetGui_Element(TqorObject::StringToFont(FLoadedElement));
    // Setting a font goes through parsing and formatting, which may spell the text differently. If
    // so, the original text is written back exactly.
    if (ObjectXml("gui_fh") != FLoadedHeader)
        SetObjectXml("gui_fh", FLoadedHeader);
    if (ObjectXml("gui_fe") != FLoadedElement)
        SetObjectXml("gui_fe", FLoadedElement);
}

// Builds the page inside the group box, or in the bare page when there is no box. Without a host,
// an object or a vertical layout it returns null and creates nothing.
std::unique_ptr<IqorObjectEditPage> MakeObjectGraphicsPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)
{
    QWidget* host = box ? static_cast<QWidget*>(box) : page;
    if (!host || !editor.Object())
        return nullptr;
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout)
        return nullptr;
    // Runs backwards because taking an item out shifts the indexes of those after it. The spacers
    // go so that the frame gets the free room.
    for (int i = layout->count() - 1; i >= 0; --i)
        if (layout->itemAt(i)->spacerItem())
            delete layout->takeAt(i);
    if (box)
        box->setTitle(QString::fromUtf8("Demonstrace grafického zobrazení"));
    auto* frame = new TframeObjectGraphics(editor, host);
    layout->addWidget(frame, 1);
    // The frame belongs to its Qt parent and can be deleted before the editor drops its page. The
    // handle holds a guarded pointer that turns null then, so late calls do nothing instead of
    // reaching a deleted widget.
    struct RHandle : IqorObjectEditPage {
        QPointer<TframeObjectGraphics> f;
        void SaveStep(int step) override { if (f) f->SaveStep(step); }
        void Close() override { if (f) f->Close(); }
        void EditModeChanged(bool editing) override { if (f) f->EditModeChanged(editing); }
    };
    auto h = std::make_unique<RHandle>();
    h->f = frame;
    return h;
}
