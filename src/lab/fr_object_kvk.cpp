/*
 * Edits an object's calibration and validation plan, kept as one text document in the object's XML
 * field "plankvk". The first visit of the page parses the document and fills two grids and four
 * checks with notes; from then on the widgets hold the plan. Step 9 of the editor's save builds
 * the document again from the widgets and writes it to the field, but only when the page was
 * visited. Check and interval cells carry the stored text beside what they show, so a sensor the
 * plan does not mention can be saved as empty rather than as "False". Loading raises a flag that
 * silences the grid's change handler, and the edit mode is remembered so that rows created later
 * get it too.
 */
#include "lab/fr_object_kvk.h"

#include "admin/fm_object_edit.h"
#include "admin/u_object_edit_limits.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The stored text of a cell (active "True"/"False", interval code): empty
// while a row the plan does not mention is left as it came.
constexpr int RawRole = Qt::UserRole + 20;

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Looks a code up in the plan intervals: 4 gives "2 roky ", while a code outside the list, such as
// 5 or -1, gives an empty text.
QString IntervalText(int code)
{
    for (const auto& [c, text] : TfrObjectKvk::PlanIntervals())
        if (c == code)
            return text;
    // The validation grid relies on this empty text to notice an unknown code and show the stored
    // text instead.
    return QString();
}

// "Servis": a text picked from the list or typed.
class TServiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->addItems(TfrObjectKvk::ServiceTexts());
        return cb;
    }
    // The combo is editable, so a stored text that is not in the list still appears as it is and
    // survives the edit.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cast relies on createEditor above making a QComboBox; change both together.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
};

// "Interval": one of the plan intervals; the cell keeps the code.
class TIntervalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* cb = new QComboBox(parent);
        // The code travels as the item's data, which lets setEditorData find the entry by code and
        // setModelData read it back.
        for (const auto& [code, text] : TfrObjectKvk::PlanIntervals())
            cb->addItem(text, code);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* cb = static_cast<QComboBox*>(editor);
        bool ok = false;
        // An empty stored text does not convert, and a code outside the list is not found; both
        // leave the combo with nothing selected.
        const int code = index.data(RawRole).toString().toInt(&ok);
        cb->setCurrentIndex(ok ? cb->findData(code) : -1);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* cb = static_cast<QComboBox*>(editor);
        // Nothing picked: the cell keeps its stored code, so opening and closing the editor on an
        // unknown interval does not lose it.
        if (cb->currentIndex() < 0)
            return;
        // Both roles must change together: saving reads the code, the user sees the text. Picking
        // "5 let " stores "7" and shows "5 let ".
        model->setData(index, QString::number(cb->currentData().toInt()), RawRole);
        model->setData(index, cb->currentText(), Qt::DisplayRole);
    }
};

QTableWidgetItem* TextItem(const QString& text, bool editable)
{
    auto* it = new QTableWidgetItem(text);
    if (!editable)
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    return it;
}

// Keeps the raw text next to the check. An empty raw text looks the same as "False" on screen, but
// a calibration row saves it as empty.
QTableWidgetItem* CheckItem(const QString& raw)
{
    auto* it = new QTableWidgetItem;
    // A check cell has no text to edit, so the editable flag goes and only the check responds to
    // the user.
    it->setFlags((it->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    it->setCheckState(raw.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? Qt::Checked : Qt::Unchecked);
    it->setData(RawRole, raw);
    return it;
}

// Shows the interval's name and keeps the code: "3" shows "1 rok ". Text that is no number or no
// known code shows blank, yet stays in RawRole for saving.
QTableWidgetItem* IntervalItem(const QString& raw)
{
    auto* it = new QTableWidgetItem;
    bool ok = false;
    const int code = raw.toInt(&ok);
    it->setData(Qt::DisplayRole, ok ? IntervalText(code) : QString());
    it->setData(RawRole, raw);
    return it;
}

// A cell may have no item, for example a point column added after the row was filled; it reads as
// empty.
QString CellText(const QTableWidget* g, int row, int column)
{
    const QTableWidgetItem* it = g->item(row, column);
    return it ? it->text() : QString();
}

QString CellRaw(const QTableWidget* g, int row, int column)
{
    const QTableWidgetItem* it = g->item(row, column);
    return it ? it->data(RawRole).toString() : QString();
}

// Takes the answer from the check itself and not from the stored text, so the result is "True" or
// "False" even for a cell without an item.
QString TrueFalse(const QTableWidget* g, int row, int column)
{
    const QTableWidgetItem* it = g->item(row, column);
    return it && it->checkState() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
}

// The behaviour the editor drives.
class TObjectKvkPage : public IqorObjectEditPage {
public:
    // The page owns the frame, which has no QObject parent, so the frame lives exactly as long as
    // the page.
    explicit TObjectKvkPage(std::unique_ptr<TfrObjectKvk> frame) : F(std::move(frame)) {}
    void FirstVisit() override
    {
        F->SetVisited();
        F->LoadKvkPlan();
    }
    void SaveStep(int step) override
    {
        // Before the first visit the grids are empty, and saving them would replace the object's
        // plan with an empty one.
        if (step == 9 && F->Visited())
            F->SaveKvkPlan();
    }
    // The frame remembers the mode even while its grids are empty, and LoadKvkPlan applies it to
    // the rows it creates.
    void EditModeChanged(bool editing) override { F->SetEditable(editing); }
    std::unique_ptr<TfrObjectKvk> F;
};

}  // namespace

// Suggestions only: the cell stores the text itself, so a changed entry here does not alter plans
// already saved.
const QStringList& TfrObjectKvk::ServiceTexts()
{
    static const QStringList texts{S("2h / npd"),    S("2h / 24h"),   S("2h / 48 h"),  S("4h / 48 h"),
                                   S("4h / 72 h"),   S("8h / 24h"),   S("8h / 48h"),   S("8h / 72h"),
                                   S("8h / 10dnů"),  S("24h / 10dnů"), S("3dny / 30dnů"), S("---")};
    return texts;
}

// The plan stores the number and the text is only for display. Rewording a text is harmless to
// saved plans; renumbering would change the meaning of their intervals.
const QList<QPair<int, QString>>& TfrObjectKvk::PlanIntervals()
{
    static const QList<QPair<int, QString>> intervals{
        {0, S("neuvedeno")}, {3, S("1 rok ")}, {4, S("2 roky ")}, {7, S("5 let ")}};
    return intervals;
}

TfrObjectKvk::TfrObjectKvk(TfrmObjectEdit& editor, QGroupBox* box) : QObject(nullptr), FEditor(editor)
{
    // The box must come with a QVBoxLayout already set. The loop below runs from the end because
    // taking an item shifts the indexes of those after it.
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    // The editor leaves a stretch in every page's box: here the plan's grid
    // takes the room instead of a gap under the header.
    for (int i = layout->count() - 1; i >= 0; --i)
        if (layout->itemAt(i)->spacerItem())
            delete layout->takeAt(i);

    gbKvkCalibration = new QGroupBox(S(" Tavrin - kalibrace "), box);
    gbKvkCalibration->setObjectName(QStringLiteral("gbKvkCalibration"));
    {
        auto* l = new QVBoxLayout(gbKvkCalibration);
        // The grid starts with the fixed columns only; calibration points are appended behind
        // them, one column each.
        grKvkCalibration = new QTableWidget(0, kcFirstPoint, gbKvkCalibration);
        grKvkCalibration->setObjectName(QStringLiteral("grKvkCalibration"));
        grKvkCalibration->setHorizontalHeaderLabels(
            {QString(), QString(), S("Název"), S("Aktivní"), S("Servis"), S("Interval"), S("Jednotky")});
        // The hidden order number is what ties a row to its sensor: PlanDocument reads it back
        // from this cell.
        grKvkCalibration->setColumnHidden(kcOrder, true);
        grKvkCalibration->setColumnHidden(kcId, true);
        // A view does not take ownership of its delegates, so the grid is given as their parent to
        // have them deleted with it.
        grKvkCalibration->setItemDelegateForColumn(kcName, new TOrderColorDelegate(grKvkCalibration));
        grKvkCalibration->setItemDelegateForColumn(kcService, new TServiceDelegate(grKvkCalibration));
        grKvkCalibration->setItemDelegateForColumn(kcInterval, new TIntervalDelegate(grKvkCalibration));
        grKvkCalibration->setColumnWidth(kcName, 180);
        grKvkCalibration->setColumnWidth(kcActive, 55);
        grKvkCalibration->setColumnWidth(kcService, 110);
        grKvkCalibration->setColumnWidth(kcInterval, 90);
        grKvkCalibration->setColumnWidth(kcUnits, 70);
        grKvkCalibration->verticalHeader()->setVisible(false);
        grKvkCalibration->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->addWidget(grKvkCalibration);
        auto* buttons = new QHBoxLayout;
        btnKvkAddPoint = new QPushButton(S("Přidat kalibrační bod"), gbKvkCalibration);
        btnKvkAddPoint->setObjectName(QStringLiteral("btnKvkAddPoint"));
        btnKvkRemovePoint = new QPushButton(S("Odebrat kal. bod"), gbKvkCalibration);
        btnKvkRemovePoint->setObjectName(QStringLiteral("btnKvkRemovePoint"));
        buttons->addWidget(btnKvkAddPoint);
        buttons->addWidget(btnKvkRemovePoint);
        buttons->addStretch(1);
        l->addLayout(buttons);
    }
    grKvkCalibration->setMinimumHeight(120);
    // Stretch 1 here against 0 for the validation box gives the spare height to the calibration
    // grid.
    layout->addWidget(gbKvkCalibration, 1);

    gbKvkValidation = new QGroupBox(S(" Validace zařízení "), box);
    gbKvkValidation->setObjectName(QStringLiteral("gbKvkValidation"));
    {
        auto* l = new QVBoxLayout(gbKvkValidation);
        grKvkValidation = new QTableWidget(0, vcCount, gbKvkValidation);
        grKvkValidation->setObjectName(QStringLiteral("grKvkValidation"));
        grKvkValidation->setHorizontalHeaderLabels({S("Název"), S("Aktivní"), S("Rozmístění"), S("Počet senzorů"),
                                                    S("Doba měření"), S("Zaplnění"), S("Interval")});
        grKvkValidation->setItemDelegateForColumn(vcInterval, new TIntervalDelegate(grKvkValidation));
        grKvkValidation->verticalHeader()->setVisible(false);
        grKvkValidation->setSelectionBehavior(QAbstractItemView::SelectRows);
        grKvkValidation->horizontalHeader()->setStretchLastSection(true);
        l->addWidget(grKvkValidation);
        auto* buttons = new QHBoxLayout;
        btnKvkAddThp = new QPushButton(S("Přidat THP"), gbKvkValidation);
        btnKvkAddThp->setObjectName(QStringLiteral("btnKvkAddThp"));
        btnKvkRemoveThp = new QPushButton(S("Odebrat THP"), gbKvkValidation);
        btnKvkRemoveThp->setObjectName(QStringLiteral("btnKvkRemoveThp"));
        buttons->addWidget(btnKvkAddThp);
        buttons->addWidget(btnKvkRemoveThp);
        buttons->addStretch(1);
        l->addLayout(buttons);
    }
    grKvkValidation->setMaximumHeight(110);
    layout->addWidget(gbKvkValidation, 0);

    gbKvkDevice = new QGroupBox(S("Zařízení"), box);
    gbKvkDevice->setObjectName(QStringLiteral("gbKvkDevice"));
    {
        auto* g = new QGridLayout(gbKvkDevice);
        // Each entry points to the two members it fills, so one loop creates, names and places the
        // four pairs of check and note.
        const struct {
            QCheckBox** Check;
            QLineEdit** Note;
            const char* Name;
            const char* Caption;
        } checks[] = {{&cbKvkBtk, &eKvkBtkNote, "Btk", "Kontrola Tavrin"},
                      {&cbKvkFunction, &eKvkFunctionNote, "Function", "Technická kontrola"},
                      {&cbKvkCooling, &eKvkCoolingNote, "Cooling", "Revize chladiva"},
                      {&cbKvkClean, &eKvkCleanNote, "Clean", "Čištění agregátu"}};
        int row = 0;
        for (const auto& c : checks) {
            *c.Check = new QCheckBox(S(c.Caption), gbKvkDevice);
            (*c.Check)->setObjectName(QStringLiteral("cbKvk") + QLatin1String(c.Name));
            *c.Note = new QLineEdit(gbKvkDevice);
            (*c.Note)->setObjectName(QStringLiteral("eKvk") + QLatin1String(c.Name) + QStringLiteral("Note"));
            (*c.Note)->setMaxLength(20);
            // Two pairs share a grid row: entry 0 takes columns 0 and 1 of row 0, entry 1 columns
            // 2 and 3, and entry 2 starts row 1.
            g->addWidget(*c.Check, row / 2, (row % 2) * 2);
            g->addWidget(*c.Note, row / 2, (row % 2) * 2 + 1);
            ++row;
        }
    }
    layout->addWidget(gbKvkDevice);

    connect(btnKvkAddPoint, &QPushButton::clicked, this, &TfrObjectKvk::AddPoint);
    connect(btnKvkRemovePoint, &QPushButton::clicked, this, &TfrObjectKvk::RemovePoint);
    connect(btnKvkAddThp, &QPushButton::clicked, this, &TfrObjectKvk::AddThp);
    connect(btnKvkRemoveThp, &QPushButton::clicked, this, &TfrObjectKvk::RemoveThp);
    // A check the user clicks is a value from then on.
    for (QTableWidget* g : {grKvkCalibration, grKvkValidation})
        connect(g, &QTableWidget::itemChanged, this, [this, g](QTableWidgetItem* it) {
            // While a plan loads, the cells are set by code and must not count as the user's
            // changes; cells without a check are of no interest here.
            if (FLoading || !(it->flags() & Qt::ItemIsUserCheckable))
                return;
            // Flag changes come here too: only a check that differs from
            // the stored text is the user's.
            const bool checked = it->checkState() == Qt::Checked;
            // Empty counts as unchecked, so an untouched row of a sensor outside the plan matches
            // and its raw text stays empty.
            const bool stored = it->data(RawRole).toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            // Writing the raw text raises itemChanged once more; by then check and text agree,
            // which ends the recursion. After a user checks and unchecks a row, its text is
            // "False" and no longer empty.
            if (checked != stored)
                it->setData(RawRole, checked ? QStringLiteral("True") : QStringLiteral("False"));
            Q_UNUSED(g);
        });
    // Read-only until the editor reports its edit mode.
    SetEditable(false);
}

// Uses the data module's message dialog when one is set, and otherwise writes the text to the log.
void TfrObjectKvk::Message(const QString& text)
{
    TMainDataModule* dm = FEditor.DataModule();
    if (dm && dm->ShowMessage)
        dm->ShowMessage(text, mdtInformation, TMessageButtons{mbtOK}, mbtOK);
    else
        AppLog(text, ltState);
}

// The count of points is derived from the grid, not stored, so adding or removing a column is all
// that is needed to change it.
int TfrObjectKvk::PointColumns() const { return grKvkCalibration->columnCount() - kcFirstPoint; }

void TfrObjectKvk::AddPointColumn()
{
    const int c = grKvkCalibration->columnCount();
    grKvkCalibration->insertColumn(c);
    grKvkCalibration->setHorizontalHeaderItem(c, new QTableWidgetItem(S("Kal. bod")));
    grKvkCalibration->setColumnWidth(c, 100);
}

// Rebuilds all widgets from the field. The rows follow the object's elements, each joined to the
// plan entry with the same order number; edits not yet saved are overwritten.
void TfrObjectKvk::LoadKvkPlan()
{
    FLoading = true;
    TqorObject* o = FEditor.Object();
    // Starts from an empty plan so that nothing of a previously loaded one remains.
    FPlan = RKVK{};
    const TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("plankvk")) : nullptr;
    LoadKvkSettings(FPlan, f ? f->AsString() : QString());

    grKvkCalibration->setRowCount(0);
    // Columns go from the right, stopping at the fixed ones, so points of an earlier load do not
    // linger.
    while (PointColumns() > 0)
        grKvkCalibration->removeColumn(grKvkCalibration->columnCount() - 1);
    if (o)
        for (int i = 0; i < o->ObjectElements.Count(); ++i) {
            TqorObjectElement* oe = o->ObjectElements.GetItem(i);
            const int order = oe->ElementOrderNumber();
            const RKVKCalibration* entry = nullptr;
            // With several entries of the same order number, the first one counts.
            for (const RKVKCalibration& c : FPlan.calibration)
                if (c.oeorder == order) {
                    entry = &c;
                    break;
                }
            // The grid grows to the longest list of points. If the first sensor has one point and
            // the second three, the first row has no items in the last two columns, and CellText
            // reads them as empty.
            if (entry)
                while (PointColumns() < entry->Point.size())
                    AddPointColumn();
            const int row = grKvkCalibration->rowCount();
            grKvkCalibration->insertRow(row);
            grKvkCalibration->setItem(row, kcOrder, TextItem(QString::number(order), false));
            grKvkCalibration->setItem(row, kcId, TextItem(oe->FieldStr(QStringLiteral("objectelement_id")), false));
            const TqorXMLField* nf =
                oe->XmlFields() ? oe->XmlFields()->GetFieldByName(QStringLiteral("element_name")) : nullptr;
            auto* name = TextItem(nf ? nf->AsString() : S(" ?*? "), false);
            name->setData(OrderNumberRole, order);
            grKvkCalibration->setItem(row, kcName, name);
            grKvkCalibration->setItem(row, kcUnits, TextItem(QuantityUnitSymbol(oe->ShowType()), false));
            // These stay empty for a sensor without a plan entry, and are saved as empty unless
            // the user fills them in.
            QString active, interval, service;
            if (entry) {
                // An existing entry is normalised: "true" becomes "True", anything else "False".
                active = entry->active.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? QStringLiteral("True")
                                                                                                 : QStringLiteral("False");
                bool ok = false;
                const int code = entry->interval.trimmed().toInt(&ok);
                // An interval that is no number becomes "-1", which shows blank; " 3 " becomes
                // "3". This sets it apart from the empty text of a sensor without an entry.
                interval = QString::number(ok ? code : -1);
                service = entry->service;
            }
            grKvkCalibration->setItem(row, kcActive, CheckItem(active));
            grKvkCalibration->setItem(row, kcService, TextItem(service, true));
            grKvkCalibration->setItem(row, kcInterval, IntervalItem(interval));
            for (int p = 0; p < PointColumns(); ++p)
                grKvkCalibration->setItem(row, kcFirstPoint + p,
                                          TextItem(entry && p < entry->Point.size() ? entry->Point.at(p) : QString(), true));
        }

    grKvkValidation->setRowCount(0);
    for (const RKVKValidation& v : FPlan.validation) {
        const int row = grKvkValidation->rowCount();
        grKvkValidation->insertRow(row);
        grKvkValidation->setItem(row, vcName, TextItem(v.name, false));
        grKvkValidation->setItem(row, vcActive,
                                 CheckItem(v.active.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                                               ? QStringLiteral("True")
                                               : QStringLiteral("False")));
        grKvkValidation->setItem(row, vcInterval, IntervalItem(v.interval));
        // An interval without a known name is shown as stored, so "9" appears as "9" and not as a
        // blank cell.
        if (grKvkValidation->item(row, vcInterval)->text().isEmpty())
            grKvkValidation->item(row, vcInterval)->setText(v.interval);
        grKvkValidation->setItem(row, vcMeasureTime, TextItem(v.measuretime, true));
        grKvkValidation->setItem(row, vcSensors, TextItem(v.sensors, true));
        grKvkValidation->setItem(row, vcCapacity, TextItem(v.capacity, true));
        grKvkValidation->setItem(row, vcPlacement, TextItem(v.placement, true));
    }

    cbKvkBtk->setChecked(FPlan.btk.qor_active != 0);
    eKvkBtkNote->setText(FPlan.btk.qor_note);
    cbKvkFunction->setChecked(FPlan.btk.tk_active != 0);
    eKvkFunctionNote->setText(FPlan.btk.tk_note);
    cbKvkCooling->setChecked(FPlan.btk.rch_active != 0);
    eKvkCoolingNote->setText(FPlan.btk.rch_note);
    cbKvkClean->setChecked(FPlan.btk.ca_active != 0);
    eKvkCleanNote->setText(FPlan.btk.ca_note);
    FLoading = false;
    // Has to follow the filling, since it sets the flags cell by cell: new check items are created
    // clickable and must be locked when the editor is not editing.
    SetEditable(FEditable);
}

// Builds the document from the widgets alone. Every calibration row is written, with as many
// points as the grid has point columns, so shorter lists are padded with empty texts.
QString TfrObjectKvk::PlanDocument() const
{
    RKVK plan;
    for (int row = 0; row < grKvkCalibration->rowCount(); ++row) {
        RKVKCalibration c;
        c.oeorder = CellText(grKvkCalibration, row, kcOrder).toInt();
        // The raw texts are taken, not the check or the interval's name, to keep empty apart from
        // "False" and to save the code.
        c.active = CellRaw(grKvkCalibration, row, kcActive);
        c.interval = CellRaw(grKvkCalibration, row, kcInterval);
        c.service = CellText(grKvkCalibration, row, kcService);
        for (int p = 0; p < PointColumns(); ++p)
            c.Point << CellText(grKvkCalibration, row, kcFirstPoint + p);
        plan.calibration.push_back(std::move(c));
    }
    for (int row = 0; row < grKvkValidation->rowCount(); ++row) {
        RKVKValidation v;
        v.name = QStringLiteral("THP");
        // Unlike the calibration rows, a validation row has no empty state, so the check decides.
        v.active = TrueFalse(grKvkValidation, row, vcActive);
        v.placement = CellText(grKvkValidation, row, vcPlacement);
        v.sensors = CellText(grKvkValidation, row, vcSensors);
        v.measuretime = CellText(grKvkValidation, row, vcMeasureTime);
        v.capacity = CellText(grKvkValidation, row, vcCapacity);
        const QString raw = CellRaw(grKvkValidation, row, vcInterval);
        // The code wins; the visible text serves only when no code is stored.
        v.interval = raw.isEmpty() ? CellText(grKvkValidation, row, vcInterval) : raw;
        plan.validation.push_back(std::move(v));
    }
    plan.btk.qor_active = cbKvkBtk->isChecked();
    plan.btk.qor_note = eKvkBtkNote->text();
    plan.btk.tk_active = cbKvkFunction->isChecked();
    plan.btk.tk_note = eKvkFunctionNote->text();
    plan.btk.rch_active = cbKvkCooling->isChecked();
    plan.btk.rch_note = eKvkCoolingNote->text();
    plan.btk.ca_active = cbKvkClean->isChecked();
    plan.btk.ca_note = eKvkCleanNote->text();
    return SaveKvkSettings(plan);
}

// Writes the plan to the object's field; an object without that field is left alone.
void TfrObjectKvk::SaveKvkPlan()
{
    TqorObject* o = FEditor.Object();
    TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("plankvk")) : nullptr;
    if (!f)
        return;
    const QString doc = PlanDocument();
    // An unchanged document does not touch the field.
    if (f->AsString() != doc)
        f->SetValue(doc);
    // The object's parsed copy is rebuilt from the same document, even when the field was not
    // written, so the two agree.
    o->GVkvk = RKVK{};
    LoadKvkSettings(o->GVkvk, doc);
}

// Switches the whole page and remembers the mode, which the add and remove methods check before
// they act.
void TfrObjectKvk::SetEditable(bool editable)
{
    FEditable = editable;
    // Edit triggers govern text cells and delegates only. A check reacts to a click regardless, so
    // its cells are locked through their flags below.
    const auto triggers = editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                         | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers;
    for (QTableWidget* g : {grKvkCalibration, grKvkValidation}) {
        g->setEditTriggers(triggers);
        const int active = g == grKvkCalibration ? int(kcActive) : int(vcActive);
        // The cell stays enabled in both modes, so a locked check is still drawn normally and its
        // row can be selected.
        for (int row = 0; row < g->rowCount(); ++row)
            if (QTableWidgetItem* it = g->item(row, active))
                it->setFlags(editable ? it->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                                      : (it->flags() & ~Qt::ItemIsUserCheckable) | Qt::ItemIsEnabled);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{btnKvkAddPoint, btnKvkRemovePoint, btnKvkAddThp, btnKvkRemoveThp,
                                                      cbKvkBtk, eKvkBtkNote, cbKvkFunction, eKvkFunctionNote,
                                                      cbKvkCooling, eKvkCoolingNote, cbKvkClean, eKvkCleanNote})
        w->setEnabled(editable);
}

// Adds one point to all sensors at once, since a point is a grid column. Sensors measured in °C
// get the object's first criterion as its value, the others an empty cell to fill in.
void TfrObjectKvk::AddPoint()
{
    if (!FEditable)
        return;
    AddPointColumn();
    const int c = grKvkCalibration->columnCount() - 1;
    const QString criterion = FEditor.cbCriterion1 ? FEditor.cbCriterion1->currentText() : QString();
    const QString service = S("3 dny / 30 dnů");
    for (int row = 0; row < grKvkCalibration->rowCount(); ++row) {
        const bool celsius = CellText(grKvkCalibration, row, kcUnits).contains(S("°C"));
        grKvkCalibration->setItem(row, c, TextItem(celsius ? criterion : QString(), true));
        // The default service goes only where none is given; a text already chosen is kept.
        if (CellText(grKvkCalibration, row, kcService).trimmed().isEmpty())
            grKvkCalibration->setItem(row, kcService, TextItem(service, true));
    }
}

// Removes the last point of every sensor together with its values; the selected cell plays no
// part.
void TfrObjectKvk::RemovePoint()
{
    if (!FEditable)
        return;
    // Without this check the last fixed column, the units, would be removed once no points are
    // left.
    if (grKvkCalibration->columnCount() < kcFirstPoint + 1) {
        Message(S(" Žádné kalibrační body k smazání "));
        return;
    }
    grKvkCalibration->removeColumn(grKvkCalibration->columnCount() - 1);
}

// Appends an active validation row with the interval open; its empty code is saved as an empty
// text until the user picks one.
void TfrObjectKvk::AddThp()
{
    if (!FEditable)
        return;
    const int row = grKvkValidation->rowCount();
    grKvkValidation->insertRow(row);
    grKvkValidation->setItem(row, vcName, TextItem(QStringLiteral("THP"), false));
    grKvkValidation->setItem(row, vcActive, CheckItem(QStringLiteral("True")));
    grKvkValidation->setItem(row, vcInterval, IntervalItem(QString()));
    for (int c : {int(vcPlacement), int(vcSensors), int(vcMeasureTime), int(vcCapacity)})
        grKvkValidation->setItem(row, c, TextItem(QString(), true));
    SetEditable(FEditable);
    // Puts the cursor on the placement, as name and activity are already filled in.
    grKvkValidation->setCurrentCell(row, vcPlacement);
}

void TfrObjectKvk::RemoveThp()
{
    if (!FEditable)
        return;
    // The current row is -1 when no cell is current, and then nothing is removed.
    const int row = grKvkValidation->currentRow();
    if (row >= 0)
        grKvkValidation->removeRow(row);
}

// Without a box there is nowhere to build the widgets, so the editor gets no page. Otherwise
// ownership of the page, and of the frame within it, passes to the caller.
std::unique_ptr<IqorObjectEditPage> MakeObjectKvkPage(TfrmObjectEdit& editor, QWidget*, QGroupBox* box)
{
    if (!box)
        return nullptr;
    return std::make_unique<TObjectKvkPage>(std::make_unique<TfrObjectKvk>(editor, box));
}

// Ties the maker to the editor's tab by the name "tsKVK".
void RegisterObjectKvkPage() { TfrmObjectEdit::RegisterPage(QStringLiteral("tsKVK"), MakeObjectKvkPage); }
