/*
 * Holds what the object editor's grids of element limits and extended parameters show and take in.
 * TObjectElementLimitsModel copies the settings of each object element into a row; edits change
 * that copy and add the setting's key to the row's changed set. They reach the object only when
 * Apply is called for the row, which writes the changed keys and empties the set. Reload throws
 * unsaved edits away, Refresh carries them over. TLimitsDelegate creates the editors and passes
 * their values to setData, which validates them again, and TBandedHeader paints the group titles
 * that BandOf names.
 */
#include "admin/u_object_edit_limits.h"

#include <algorithm>

#include "core/data/dm_main.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/constants.h"
#include "views/chart/u_element_colors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QPainterPath>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace {

// Both arrays are indexed by the slot that ValueSlot returns. Slots 0 and 3 are the crash limits,
// 1 and 2 the alarm limits, and setData relies on this when it pairs the delays.
const char* const kValueKeys[4] = {"crash_min", "alarm_min", "alarm_max", "crash_max"};
const char* const kDelayKeys[4] = {"crash_min_delay", "alarm_min_delay", "alarm_max_delay", "crash_max_delay"};
// The stored `active` of the three state choices.
const int kStateStored[3] = {3, 1, 1};

QString XmlText(const TqorBaseObject* o, const char* key)
{
    // No object, no XML fields and no such field all read as an empty text.
    const TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QLatin1String(key)) : nullptr;
    return f ? f->AsString() : QString();
}

void SetXmlText(TqorBaseObject* o, const QString& key, const QString& value)
{
    // A value whose field does not exist is dropped silently; no field is created here.
    TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(key) : nullptr;
    if (f)
        f->SetValue(value);
}

int ValueSlot(int column)
{
    // Columns that hold neither a value nor a delay also end in slot 3, so a caller must check the
    // kind of column first.
    switch (column) {
    case TObjectElementLimitsModel::lcCrashMin: case TObjectElementLimitsModel::lcCrashMinDelay: return 0;
    case TObjectElementLimitsModel::lcAlarmMin: case TObjectElementLimitsModel::lcAlarmMinDelay: return 1;
    case TObjectElementLimitsModel::lcAlarmMax: case TObjectElementLimitsModel::lcAlarmMaxDelay: return 2;
    default: return 3;
    }
}

const QRegularExpression& LimitPattern()
{
    // Accepts "-5" and "12,5" but not "12,55", "12.5" or ",5".
    static const QRegularExpression re(QStringLiteral("^(-)?[0-9]+(,[0-9])?$"));
    return re;
}

const QRegularExpression& NumberPattern()
{
    // As LimitPattern, but with any number of digits after the comma, such as "0,125".
    static const QRegularExpression re(QStringLiteral("^(-)?[0-9]+(,[0-9]+)?$"));
    return re;
}

QString UnitText(int unitShow)
{
    // The number itself is the text when there is no data module.
    QString text = QString::number(unitShow);
    if (MainDataModule)
        MainDataModule->GetOEUnit_ShowTextById(unitShow, text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Limits

TObjectElementLimitsModel::TObjectElementLimitsModel(TqorObject* object, QObject* parent)
    : QAbstractTableModel(parent), FObject(object)
{
    Reload();
}

TObjectElementLimitsModel::Row TObjectElementLimitsModel::Read(TqorObjectElement* oe) const
{
    // A row keeps plain pointers to the object element and its element, so the rows must be
    // rebuilt when the object's list changes. Where Element() gives null, the row keeps el null,
    // shows as missing and refuses edits.
    Row r;
    r.oe = oe;
    r.el = oe->Element();
    r.name = XmlText(oe, "element_name");
    // The settings as they are now (another page may just have written them).
    r.unitShow = XmlText(oe, "unit_show").trimmed().toInt();
    if (r.el) {
        if (r.name.isEmpty())
            r.name = r.el->FieldStr(QStringLiteral("name"));
        for (int i = 0; i < 4; ++i) {
            r.value[size_t(i)] = XmlText(r.el, kValueKeys[i]).trimmed();
            // A delay is a step number from 0 to 6: an unreadable text becomes 0 and a stored 9
            // becomes 6. The limited number is written back only if the delay is edited.
            r.delay[size_t(i)] = std::clamp(XmlText(r.el, kDelayKeys[i]).toInt(), 0, 6);
        }
        r.active = r.el->FieldInt(QStringLiteral("active"));
        r.custCalibration = XmlText(r.el, "cust_calibration");
    }
    return r;
}

void TObjectElementLimitsModel::Reload()
{
    beginResetModel();
    FRows.clear();
    if (FObject)
        for (const auto& oe : FObject->ObjectElements)
            FRows.push_back(Read(oe.get()));
    endResetModel();
}

void TObjectElementLimitsModel::Refresh()
{
    beginResetModel();
    std::vector<Row> old;
    old.swap(FRows);
    if (FObject)
        for (const auto& oe : FObject->ObjectElements) {
            Row fresh = Read(oe.get());
            // Edits are carried over only when the same object element still points to the same
            // element; otherwise they would land on another element's limits.
            auto kept = std::find_if(old.begin(), old.end(), [&](const Row& r) {
                return r.oe == oe.get() && r.el == oe->Element() && !r.changed.isEmpty();
            });
            if (kept != old.end()) {
                // What the user typed here wins over what the model has now.
                for (const QString& key : std::as_const(kept->changed)) {
                    if (key == u"element_name")
                        fresh.name = kept->name;
                    else if (key == u"unit_show")
                        fresh.unitShow = kept->unitShow;
                    else if (key == u"active")
                        fresh.active = kept->active;
                    else if (key == u"cust_calibration")
                        fresh.custCalibration = kept->custCalibration;
                    for (int i = 0; i < 4; ++i) {
                        if (key == QLatin1String(kValueKeys[i]))
                            fresh.value[size_t(i)] = kept->value[size_t(i)];
                        else if (key == QLatin1String(kDelayKeys[i]))
                            fresh.delay[size_t(i)] = kept->delay[size_t(i)];
                    }
                }
                // Without the set the carried values would be shown but Apply would not write
                // them.
                fresh.changed = kept->changed;
            }
            FRows.push_back(std::move(fresh));
        }
    endResetModel();
}

int TObjectElementLimitsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TObjectElementLimitsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lcCount; }

QString TObjectElementLimitsModel::BandOf(int column)
{
    // The range tests need the columns of a band side by side in the enum, from lcCrashMin to
    // lcAlarmMinDelay and from lcAlarmMax to lcCrashMaxDelay.
    if (column >= lcCrashMin && column <= lcAlarmMinDelay)
        return QStringLiteral("Minima");
    if (column >= lcAlarmMax && column <= lcCrashMaxDelay)
        return QStringLiteral("Maxima");
    if (column == lcUnit || column == lcState)
        return QStringLiteral("Prvek");
    return {};
}

QString TObjectElementLimitsModel::DelayText(int index)
{
    // Step 3 gives "15 min."; an index beyond 6 is shown as "30 min.".
    return QStringLiteral("%1 min.").arg(std::clamp(index, 0, 6) * 5);
}

const QStringList& TObjectElementLimitsModel::StateTexts()
{
    static const QStringList s = {QString::fromUtf8("Aktivní"), QString::fromUtf8("Neaktivní"),
                                  QStringLiteral("Bez alarmu")};
    return s;
}

const QStringList& TObjectElementLimitsModel::LevelTexts()
{
    // The first text stands for no limit, so a stored level n is found at n + 1: "1" is "Normal".
    static const QStringList s = {QStringLiteral("---"), QStringLiteral("Low"), QStringLiteral("Normal"),
                                  QStringLiteral("High")};
    return s;
}

QString TObjectElementLimitsModel::TypedToStored(const QString& typed, bool& ok)
{
    const QString t = typed.trimmed();
    // An empty text is accepted and clears the limit. Since a refused text also returns an empty
    // string, the caller must look at ok.
    ok = t.isEmpty() || LimitPattern().match(t).hasMatch();
    if (!ok)
        return {};
    // "-5,5" is stored as "-5.5".
    return QString(t).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString TObjectElementLimitsModel::StoredToTyped(const QString& stored)
{
    bool ok = false;
    const double v = QString(stored).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return stored;
    // The Czech locale groups thousands, and TypedToStored would refuse the gap: 1500 has to open
    // in the editor as "1500,0". Further decimals are rounded away, so "12.34" opens as "12,3".
    return QLocale(QLocale::Czech).toString(v, 'f', 1).remove(QChar(0xA0)).remove(QLatin1Char(' '));
}

QString TObjectElementLimitsModel::ValueText(const QString& stored, int unitShow)
{
    if (stored.trimmed().isEmpty())
        return {};
    bool ok = false;
    const double v = QString(stored).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // 1000 is still shown, 1000.5 leaves the cell blank. Only the display is affected; the edit
    // role goes through StoredToTyped and keeps the number.
    if (!ok || std::fabs(v) > 1000)
        return {};
    const QString number = QLocale(QLocale::Czech).toString(v, 'f', 1);
    const QString unit = QuantityUnitSymbol(unitShow).trimmed();
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

int TObjectElementLimitsModel::ShowType(int row) const { return FRows.at(size_t(row)).oe->ShowType(); }

bool TObjectElementLimitsModel::LimitsEditable(int row) const
{
    const int st = ShowType(row);
    // Type 16 and those from 18 up have no limits to edit; type 17 has levels instead of numbers.
    return st < 16 || st == 17;
}

QVariant TObjectElementLimitsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const Row& r = FRows[size_t(index.row())];
    const int c = index.column();
    // Answered before the check for a missing element, so such a row keeps its colour mark.
    if (role == OrderNumberRole)
        return r.oe->ElementOrderNumber() > 0 ? QVariant(r.oe->ElementOrderNumber()) : QVariant();
    if (role == Qt::BackgroundRole) {
        if (IsCrashColumn(c))
            return QColor(255, 151, 151);
        if (IsValueColumn(c) || IsDelayColumn(c))
            return QColor(255, 255, 140);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!r.el) {
        if (c == lcName)
            return QStringLiteral("Neexistuje: %1 [%2]").arg(r.oe->ElementOrderNumber()).arg(r.oe->Id());
        return QStringLiteral("[ ??? ]");
    }
    const bool level = r.oe->ShowType() == 17;
    switch (c) {
    case lcName:
        return r.name;
    case lcCrashMin: case lcAlarmMin: case lcAlarmMax: case lcCrashMax: {
        const QString& v = r.value[size_t(ValueSlot(c))];
        // Type 17 cells return the level's text for both roles, which is why setEditorData also
        // has to search by text.
        if (level) {
            if (v.isEmpty())
                return LevelTexts().at(0);
            bool ok = false;
            const double d = QString(v).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            // Only whole numbers name a level: "2" gives "High", while "1.5", "7" or an unreadable
            // text falls back to "---".
            const int i = ok && d == std::floor(d) ? int(d) : -1;
            return i >= 0 && i <= 2 ? LevelTexts().at(i + 1) : LevelTexts().at(0);
        }
        return role == Qt::EditRole ? StoredToTyped(v) : ValueText(v, r.unitShow);
    }
    case lcCrashMinDelay: case lcAlarmMinDelay: case lcAlarmMaxDelay: case lcCrashMaxDelay: {
        const int d = r.delay[size_t(ValueSlot(c))];
        return role == Qt::EditRole ? QVariant(d) : QVariant(DelayText(d));
    }
    case lcUnit:
        return role == Qt::EditRole ? QVariant(r.unitShow) : QVariant(UnitText(r.unitShow));
    case lcState: {
        // The bit of value 2 decides: a stored 3 has it and shows "Aktivní", a stored 1 shows
        // "Neaktivní".
        const int i = (r.active & 2) ? 0 : 1;
        return role == Qt::EditRole ? QVariant(i) : QVariant(StateTexts().at(i));
    }
    case lcCustCalibration:
        return r.custCalibration;
    case lcOrder:
        return r.oe->ElementOrderNumber();
    default:
        return {};
    }
}

bool TObjectElementLimitsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !FEditable || index.row() >= int(FRows.size()))
        return false;
    Row& r = FRows[size_t(index.row())];
    if (!r.el)
        return false;  // nothing to write into
    const int c = index.column();
    // flags already bars these cells in the view, but setData can be called without it.
    if ((IsValueColumn(c) || IsDelayColumn(c) || c == lcCustCalibration) && !LimitsEditable(index.row()))
        return false;
    QList<int> touched{c};
    if (c == lcName) {
        r.name = value.toString();
        r.changed.insert(QStringLiteral("element_name"));
    } else if (IsValueColumn(c)) {
        const int slot = ValueSlot(c);
        QString stored;
        if (r.oe->ShowType() == 17) {
            const int i = LevelTexts().indexOf(value.toString());
            if (i < 0)
                return false;
            // "---" clears the limit, "Low" is stored as "0" and "High" as "2".
            stored = i == 0 ? QString() : QString::number(i - 1);
        } else {
            bool ok = false;
            stored = TypedToStored(value.toString(), ok);
            if (!ok)
                return false;
        }
        // Reached only after the text was accepted, so a refused entry leaves both the row and its
        // changed set as they were.
        r.value[size_t(slot)] = stored;
        r.changed.insert(QLatin1String(kValueKeys[slot]));
    } else if (IsDelayColumn(c)) {
        bool ok = false;
        const int d = value.toInt(&ok);
        if (!ok || d < 0 || d > 6)
            return false;
        // One alarm delay and one crash delay per element: both keys.
        const bool crash = IsCrashColumn(c);
        // Step 3 entered in lcAlarmMinDelay sets slots 1 and 2, so both alarm delays read 15
        // minutes and both cells are repainted.
        const int a = crash ? 0 : 1, b = crash ? 3 : 2;
        r.delay[size_t(a)] = r.delay[size_t(b)] = d;
        r.changed.insert(QLatin1String(kDelayKeys[a]));
        r.changed.insert(QLatin1String(kDelayKeys[b]));
        touched = crash ? QList<int>{lcCrashMinDelay, lcCrashMaxDelay} : QList<int>{lcAlarmMinDelay, lcAlarmMaxDelay};
    } else if (c == lcUnit) {
        bool ok = false;
        const int u = value.toInt(&ok);
        if (!ok)
            return false;
        r.unitShow = u;
        r.changed.insert(QStringLiteral("unit_show"));
        // The value cells carry the unit in their text, so they are repainted along with it.
        touched = {lcUnit, lcCrashMin, lcAlarmMin, lcAlarmMax, lcCrashMax};
    } else if (c == lcState) {
        bool ok = false;
        const int i = value.toInt(&ok);
        // The range check guards the index into kStateStored.
        if (!ok || i < 0 || i > 2)
            return false;
        r.active = kStateStored[i];
        r.changed.insert(QStringLiteral("active"));
    } else if (c == lcCustCalibration) {
        const QString t = value.toString().trimmed();
        if (!t.isEmpty() && !NumberPattern().match(t).hasMatch())
            return false;
        // Kept with its comma as typed; only limit values are converted to a point.
        r.custCalibration = t;
        r.changed.insert(QStringLiteral("cust_calibration"));
    } else {
        return false;
    }
    for (int col : touched)
        emit dataChanged(this->index(index.row(), col), this->index(index.row(), col));
    return true;
}

Qt::ItemFlags TObjectElementLimitsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int c = index.column();
    const bool limits = IsValueColumn(c) || IsDelayColumn(c) || c == lcCustCalibration;
    // Digital inputs have no limits: those cells do not even take the focus.
    if (limits && !LimitsEditable(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row without an element can be selected but not edited, and the order column is never
    // editable.
    if (FEditable && FRows[size_t(index.row())].el && c != lcOrder)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TObjectElementLimitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case lcName: return QStringLiteral("Popis");
    case lcCrashMin: case lcCrashMax: return QStringLiteral("Havarijní hodnota");
    case lcAlarmMin: case lcAlarmMax: return QString::fromUtf8("Alarmová hodnota");
    case lcCrashMinDelay: case lcAlarmMinDelay: case lcAlarmMaxDelay: case lcCrashMaxDelay:
        return QString::fromUtf8("Zpoždění");
    case lcUnit: return QStringLiteral("Jend.");
    case lcState: return QStringLiteral("Stav");
    case lcCustCalibration: return QString::fromUtf8("Zák. kalibrace");
    default: return {};
    }
}

void TObjectElementLimitsModel::SetEditable(bool v)
{
    if (FEditable == v)
        return;
    FEditable = v;
    // The whole grid is reported so that views ask again for the cells' state. An empty model has
    // no valid corner index, hence the test.
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, lcCount - 1));
}

bool TObjectElementLimitsModel::Changed() const
{
    for (const Row& r : FRows)
        if (!r.changed.isEmpty())
            return true;
    return false;
}

int TObjectElementLimitsModel::RowOf(const TqorObjectElement* oe) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].oe == oe)
            return int(i);
    return -1;
}

void TObjectElementLimitsModel::Apply(int row)
{
    // at throws for a row out of range. A row without an element has nothing to write, as setData
    // never accepted a change there.
    Row& r = FRows.at(size_t(row));
    if (!r.el)
        return;
    // The key decides the target: the name and unit go to the object element's XML fields, active
    // to a field of the element's own record, and the limits, delays and calibration to the
    // element's XML fields. Untouched settings are not written, so a value that changed elsewhere
    // meanwhile survives.
    for (const QString& key : std::as_const(r.changed)) {
        if (key == u"element_name") {
            SetXmlText(r.oe, key, r.name);
        } else if (key == u"unit_show") {
            SetXmlText(r.oe, key, QString::number(r.unitShow));
        } else if (key == u"active") {
            if (TqorField* f = r.el->qorRecord ? r.el->qorRecord->GetFieldByName(key) : nullptr)
                f->SetAsInteger(r.active);
        } else if (key == u"cust_calibration") {
            SetXmlText(r.el, key, r.custCalibration);
        } else {
            for (int i = 0; i < 4; ++i) {
                if (key == QLatin1String(kValueKeys[i]))
                    SetXmlText(r.el, key, r.value[size_t(i)]);
                else if (key == QLatin1String(kDelayKeys[i]))
                    SetXmlText(r.el, key, QString::number(r.delay[size_t(i)]));
            }
        }
    }
    // From here Changed no longer counts this row, and the next Refresh takes its values from the
    // object again.
    r.changed.clear();
}

// ---------------------------------------------------------------------------
// Extended parameters

TExtValuesModel::TExtValuesModel(TqorObject* object, QObject* parent) : QAbstractTableModel(parent), FObject(object)
{
    Reload();
}

void TExtValuesModel::Reload()
{
    beginResetModel();
    FRows.clear();
    const TqorXMLField* list =
        FObject && FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QStringLiteral("ext_values")) : nullptr;
    if (list && list->Fields())
        for (int i = 0; i < list->Fields()->Count(); ++i) {
            // Each row pairs the XML child, read for its name, unit and description, with a copy
            // of its text. The child pointer is valid only while the ext_values list keeps that
            // child, so a rebuilt list needs a Reload.
            TqorXMLField* child = list->Fields()->GetItem(i);
            FRows.push_back({child, child->AsString()});
        }
    endResetModel();
}

int TExtValuesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TExtValuesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : evCount; }

QVariant TExtValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row& r = FRows.at(size_t(index.row()));
    switch (index.column()) {
    case evName: return r.child->GetAttribValueByName(QStringLiteral("nazev"));
    case evValue: return r.value;
    case evUnits: return r.child->GetAttribValueByName(QStringLiteral("units"));
    case evDescription: {
        const QString d = r.child->GetAttribValueByName(QStringLiteral("description"));
        // The attribute wins over the child's own Description member.
        return d.isEmpty() ? r.child->Description : d;
    }
    default: return {};
    }
}

bool TExtValuesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !FEditable || index.column() != evValue)
        return false;
    // Only the copy in the row changes; the XML child keeps its text.
    FRows.at(size_t(index.row())).value = value.toString();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TExtValuesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FEditable && index.column() == evValue)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TExtValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case evName: return QString::fromUtf8("Název parametru");
    case evValue: return QStringLiteral("Hodnota");
    case evUnits: return QStringLiteral("Jednotky");
    case evDescription: return QStringLiteral("Popis");
    default: return {};
    }
}

void TExtValuesModel::SetEditable(bool v)
{
    FEditable = v;
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, evCount - 1));
}

// ---------------------------------------------------------------------------
// Painting and editors

void TOrderColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Fills in the index's text and font, which the elided text below needs.
    initStyleOption(&opt, index);
    const QRect r = option.rect;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // No base class paints this cell, so the alternating and selected backgrounds are chosen here.
    QColor back = index.row() % 2 ? option.palette.color(QPalette::AlternateBase) : option.palette.color(QPalette::Base);
    if (selected)
        back = option.palette.color(QPalette::Highlight);
    painter->fillRect(r, back);
    const QVariant order = index.data(OrderNumberRole);
    if (order.isValid()) {
        QPainterPath tri;
        tri.moveTo(r.left() + 1, r.top() + 1);
        tri.lineTo(r.left() + 11, r.top() + 1);
        tri.lineTo(r.left() + 1, r.top() + 11);
        tri.closeSubpath();
        painter->fillPath(tri, ElementOrderColor(order.toInt()));
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        // The text starts 12 pixels in, clear of the triangle, and ends 2 before the edge, hence
        // the 14: a cell of 100 pixels leaves 86.
        painter->drawText(r.adjusted(12, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, r.width() - 14));
    }
    painter->restore();
}

void TLimitsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == TObjectElementLimitsModel::lcName) {
        TOrderColorDelegate::paint(painter, option, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget* TLimitsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // The columns are known only for this model; with another one, such as a proxy, the default
    // editor is used.
    const auto* m = qobject_cast<const TObjectElementLimitsModel*>(index.model());
    const int c = index.column();
    if (!m)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto combo = [parent](const QStringList& items, const QVariantList& values = {}) {
        auto* cb = new QComboBox(parent);
        // Without own values an entry's data is its index, the form in which setData takes delays
        // and states; units pass the number from the Value column.
        for (int i = 0; i < items.size(); ++i)
            cb->addItem(items[i], values.isEmpty() ? QVariant(i) : values[i]);
        return cb;
    };
    if (TObjectElementLimitsModel::IsValueColumn(c)) {
        if (m->ShowType(index.row()) == 17)
            return combo(TObjectElementLimitsModel::LevelTexts());
        auto* e = new QLineEdit(parent);
        // The validator matches the whole text by itself, so the pattern needs no anchors. An
        // unfinished entry such as "12," may stand while typing; setData decides at the end.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(-)?[0-9]+(,[0-9])?")), e));
        return e;
    }
    if (TObjectElementLimitsModel::IsDelayColumn(c)) {
        QStringList items;
        for (int i = 0; i <= 6; ++i)
            items << TObjectElementLimitsModel::DelayText(i);
        return combo(items);
    }
    if (c == TObjectElementLimitsModel::lcState)
        return combo(TObjectElementLimitsModel::StateTexts());
    if (c == TObjectElementLimitsModel::lcUnit) {
        QStringList items;
        QVariantList values;
        if (TqorDataSet* ds = MainDataModule ? MainDataModule->dmObjectElementUnit_Show : nullptr) {
            const int d = ds->FieldIndex(QStringLiteral("Description"));
            const int v = ds->FieldIndex(QStringLiteral("Value"));
            // If either column is missing the list stays empty instead of reading column -1.
            for (int i = 0; d >= 0 && v >= 0 && i < ds->RecordCount(); ++i) {
                items << ds->RowValue(ds->VisibleRowIndex(i), d).toString();
                values << ds->RowValue(ds->VisibleRowIndex(i), v);
            }
        }
        return combo(items, values);
    }
    if (c == TObjectElementLimitsModel::lcCustCalibration) {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(-)?[0-9]+(,[0-9]+)?")), e));
        return e;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TLimitsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        const QVariant v = index.data(Qt::EditRole);
        // Delays, units and states are found by their data, level texts by their caption; without
        // a match the first entry is shown.
        int i = cb->findData(v);
        if (i < 0)
            i = cb->findText(v.toString());
        cb->setCurrentIndex(std::max(i, 0));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TLimitsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        // setData looks a level up by its text, while delays, units and states arrive as the
        // number kept in the entry.
        if (TObjectElementLimitsModel::IsValueColumn(index.column()))
            model->setData(index, cb->currentText(), Qt::EditRole);
        else
            model->setData(index, cb->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

TBandedHeader::TBandedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize TBandedHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The band row and two lines of captions.
    s.setHeight(fontMetrics().height() * 3 + 14);
    return s;
}

void TBandedHeader::paintEvent(QPaintEvent* e) { QHeaderView::paintEvent(e); }

void TBandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // A caption wider than its column takes two lines.
    auto section = [&](const QRect& r) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = logicalIndex;
        opt.textAlignment = Qt::AlignCenter;
        opt.text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
        // Every space becomes a line break, so a caption of two words takes the two lines that
        // sizeHint allows for.
        if (fontMetrics().horizontalAdvance(opt.text) > r.width() - 6)
            opt.text.replace(QLatin1Char(' '), QLatin1Char('\n'));
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    };
    const QString band = TObjectElementLimitsModel::BandOf(logicalIndex);
    if (band.isEmpty()) {
        section(rect);
        return;
    }
    const int half = fontMetrics().height() + 6;
    section(rect.adjusted(0, half, 0, 0));
    // The band cell spans its sections; each section paints its share.
    int left = INT_MAX, right = INT_MIN;
    // Hidden columns do not count towards the extent of the band.
    for (int i = 0; i < count(); ++i) {
        if (TObjectElementLimitsModel::BandOf(i) != band || isSectionHidden(i))
            continue;
        const int x = sectionViewportPosition(i);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(i));
    }
    const QRect bandRect(left, rect.top(), right - left, half);
    painter->save();
    // The title is centred over the whole band, but only this section's part may be painted. With
    // four columns of 50 pixels from x = 100 the band runs from 100 to 300, and a title centred at
    // 200 is drawn half by the second column and half by the third.
    painter->setClipRect(rect.left(), rect.top(), rect.width(), half);
    painter->fillRect(bandRect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    // drawRect paints one pixel beyond the width and height, so the frame is pulled in to stay
    // inside the band.
    painter->drawRect(bandRect.adjusted(0, 0, -1, -1));
    painter->setPen(palette().color(QPalette::ButtonText));
    QFont f = painter->font();
    f.setBold(true);
    painter->setFont(f);
    painter->drawText(bandRect, Qt::AlignCenter, band);
    painter->restore();
}
