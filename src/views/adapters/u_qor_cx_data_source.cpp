/*
 * Shows model records in Qt table views and writes edited cells back to their fields.
 * TcxCustomDataSource does the Qt side: data and setData call the adapter's GetValue, IsEditable
 * and SetValue and catch what they throw. A column is resolved either by its name, whose prefix
 * picks a kind and whose rest names the field, or by its Id. Detail sources read the list of the
 * item focused in their master, so a focus change or reset of the master resets them as well.
 * Views report their focus through BindFocus.
 */
#include "views/adapters/u_qor_cx_data_source.h"

#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QMessageBox>

#include <exception>
#include <iterator>

namespace {

// Cell texts that stand in for a value an adapter could not give; data() also shows the first when
// a read throws.
const QString kMarker3 = QStringLiteral("[ ??? ]");
const QString kMarker2 = QStringLiteral("[ ?? ]");

QString FieldText(const TqorField* f) { return f ? f->AsString() : QString(); }

// Null passes through, and RowField accepts a null record, so callers can chain the two without a
// test of their own.
TqorRecord* RecordOf(const TqorBaseObject* o) { return o ? o->qorRecord.get() : nullptr; }

// A cell value as the text a field takes; a null value is an empty text.
QString ValueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    // QVariant's own text for a flag would be "true" or "false" in lower case.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

bool ValueBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Both a check state (Qt::Checked is 2) and a plain 1 count as true; other numbers, such as 0
    // or 3, are false.
    if (v.typeId() == QMetaType::Int)
        return v.toInt() == Qt::Checked || v.toInt() == 1;
    return QorTextToBool(ValueText(v)).value_or(false);
}

}  // namespace

// ---------------------------------------------------------------------------
TcxCustomDataSource::TcxCustomDataSource(const TcxTableView* ATableView, TcxCustomDataSource* AMaster)
    : FHasTableView(ATableView != nullptr), FDataSource(AMaster)
{
    if (ATableView)
        SetColumns(ATableView->Columns);
    if (FDataSource)
        connect(FDataSource, &TcxCustomDataSource::FocusedRecordChanged, this, [this] {
            // A row number from the old master's list means nothing in the new one. After the
            // reset the signal passes the change on to this source's own details, so a chain such
            // as customer, location, object follows level by level.
            FFocused = -1;
            DataChanged();
            emit FocusedRecordChanged(-1);
        });
    // A master that resets (a reload, another master row) changes the lists
    // its details read.
    if (FDataSource)
        connect(FDataSource, &QAbstractItemModel::modelReset, this, &TcxCustomDataSource::DataChanged);
}

TcxCustomDataSource::~TcxCustomDataSource() = default;

void TcxCustomDataSource::SetColumns(const QList<TcxColumn>& columns)
{
    beginResetModel();
    FColumns = columns;
    FColumnInfo.clear();
    for (const TcxColumn& c : columns) {
        RColumn r;
        // The name is cut after six characters: "tvDLR_address" gives the prefix "tvDLR_" and the
        // field name "address". Names outside this scheme, such as "tvServiceSN", are cut as well
        // and must be matched by their full Name.
        r.Name = c.Name;
        r.Prefix = c.Name.left(6);
        r.Rest = c.Name.mid(6);
        r.Id = c.Id;
        FColumnInfo.push_back(r);
    }
    endResetModel();
}

const TcxCustomDataSource::RColumn* TcxCustomDataSource::Column(int AItemHandle) const
{
    // Gives null for a column out of range, which the adapters test before they use the result.
    return AItemHandle >= 0 && AItemHandle < int(FColumnInfo.size()) ? &FColumnInfo[size_t(AItemHandle)] : nullptr;
}

TqorField* TcxCustomDataSource::RowField(const TqorRecord* rec, const RColumn& c)
{
    if (!rec)
        return nullptr;
    const TqorFields& fields = rec->FieldList();
    // Rows of one table share their column order: the position found for
    // the first row serves every other; a row that differs is searched.
    // The shared name text, then the name as written, are the cheap tests.
    if (c.RowIndex >= 0 && c.RowIndex < fields.Count()) {
        TqorField* f = fields.GetItem(c.RowIndex);
        // Equal data pointers mean the same shared string, so no characters are compared. The copy
        // kept in RowName holds on to that buffer, so its address can't be reused for another
        // name.
        if (f->Name.constData() == c.RowName.constData() || f->Name == c.Rest ||
            f->Name.compare(c.Rest, Qt::CaseInsensitive) == 0)
            return f;
    }
    // A field that is not found leaves no position behind, so an unknown column is searched again
    // for every row.
    const int i = fields.IndexOf(c.Rest);
    if (i < 0)
        return nullptr;
    TqorField* f = fields.GetItem(i);
    // The position is stored in the column even though it comes in as const, so reading cells
    // changes shared state and must stay on one thread.
    c.RowIndex = i;
    c.RowName = f->Name;
    return f;
}

TqorXMLField* TcxCustomDataSource::XmlField(const TqorXmlRecord* xml, const RColumn& c)
{
    if (!xml)
        return nullptr;
    const TqorXMlFields& fields = xml->FieldList();
    if (c.XmlIndex >= 0 && c.XmlIndex < fields.Count()) {
        TqorXMLField* f = fields.GetItem(c.XmlIndex);
        if (f->Name == c.Rest || f->Name.compare(c.Rest, Qt::CaseInsensitive) == 0)
            return f;
    }
    TqorXMLField* f = xml->GetFieldByName(c.Rest);
    if (!f)
        return nullptr;
    // The search by name gives a field but not its position, so the position is found by comparing
    // pointers. The next row can then try it before searching.
    for (int i = 0; i < fields.Count(); ++i)
        if (fields.GetItem(i) == f) {
            c.XmlIndex = i;
            break;
        }
    return f;
}

TqorField* TcxCustomDataSource::RowField(const TqorRecord* rec, const QString& name)
{
    return rec ? rec->GetFieldByName(name) : nullptr;
}

TqorXMLField* TcxCustomDataSource::XmlField(const TqorXmlRecord* xml, const QString& name)
{
    return xml ? xml->GetFieldByName(name) : nullptr;
}

void TcxCustomDataSource::PrefetchRows(const TqorBaseObject* cur, const TqorBaseObject* next,
                                       const TqorBaseObject* ahead) const
{
    // A row is a chain of separate blocks (object, row, field list, each
    // field): the current row's fields are asked for together, and the
    // next rows' first links a step ahead, so a walk down the grid finds
    // them waiting.
    if (ahead)
        __builtin_prefetch(ahead);
    // This object was passed as ahead one row earlier, so reading its link here should no longer
    // have to wait for memory.
    if (next && next->qorRecord)
        __builtin_prefetch(next->qorRecord.get());
    const TqorRecord* rec = RecordOf(cur);
    if (!rec)
        return;
    const TqorFields& fields = rec->FieldList();
    const int n = fields.Count();
    // Positions come from RowField, so columns not yet read in any row are skipped here. The
    // prefetches are hints and change no result.
    for (const RColumn& c : FColumnInfo)
        if (c.RowIndex >= 0 && c.RowIndex < n) {
            const char* f = reinterpret_cast<const char*>(fields.GetItem(c.RowIndex));
            // A field may be larger than one step of 64 bytes, so the loop covers its whole size.
            for (size_t off = 0; off < sizeof(TqorField); off += 64)
                __builtin_prefetch(f + off);
        }
}

QString TcxCustomDataSource::RowText(const TqorRecord* rec, const RColumn& c)
{
    const TqorField* f = RowField(rec, c);
    // A missing field gives the column's Unknown text, which keeps it apart from a field that is
    // there but empty.
    return f ? f->AsString() : Unknown(c);
}

// The base is read-only: an adapter that takes edits overrides both this and IsEditable, as
// setData asks IsEditable before it writes.
void TcxCustomDataSource::SetValue(int, int, const QVariant&) {}

bool TcxCustomDataSource::IsEditable(int) const { return false; }

void TcxCustomDataSource::DataChanged()
{
    // A reset now would make the view drop its selection and open editor in the middle of the
    // write. setData reads the flag afterwards and announces the whole table as changed.
    if (FInSetValue) {
        // Inside a grid's write the rows stay; every cell is read again.
        FChangedInSetValue = true;
        return;
    }
    // The source keeps no copy of its rows and can't tell which of them changed, so views are told
    // to read everything again.
    beginResetModel();
    endResetModel();
}

void TcxCustomDataSource::SetFocusedRecord(int row)
{
    // The range check comes before the comparison: with five records, row 7 becomes -1, and if
    // nothing was focused no signal goes out.
    if (row < 0 || row >= GetRecordCount())
        row = -1;
    if (row == FFocused)
        return;
    FFocused = row;
    emit FocusedRecordChanged(row);
}

void TcxCustomDataSource::BindFocus(QAbstractItemView* view)
{
    if (!view || !view->selectionModel())
        return;
    // A view gets a new selection model when its model is set, so call this after setModel, and
    // once per view, since the connections add up.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { SetFocusedRecord(current.isValid() ? current.row() : -1); });
    // On a model reset the selection model clears itself without emitting currentRowChanged, so
    // the focus has to be dropped here for the details to notice.
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        FFocused = -1;
        emit FocusedRecordChanged(-1);
    });
}

int TcxCustomDataSource::GetMasterRecordIndex() const { return FDataSource ? FDataSource->FocusedRecord() : -1; }

// The pointer has lost its type. Details cast it back to their master's item type, which holds
// because their constructors take the master as a concrete class, for example TcxDataSource_Module
// a TcxDataSource_Datalogger.
void* TcxCustomDataSource::MasterItem() const { return FDataSource ? FDataSource->FocusedItem() : nullptr; }

int TcxCustomDataSource::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Qt calls this from its own view code, which exceptions must not pass through; a list that
    // can't be read counts as empty.
    try {
        return GetRecordCount();
    } catch (...) {
        return 0;
    }
}

int TcxCustomDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumnInfo.size());
}

QVariant TcxCustomDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return {};
    // A repaint asks for many cells of one row in turn, so RowEntered runs when the row changes
    // and not for each cell.
    if (index.row() != FLastRow) {
        FLastRow = index.row();
        RowEntered(FLastRow);
    }
    // Grids ask for every visible cell at each repaint: the adapter's value
    // is built in place and handed on as it is, one variant all the way.
    bool failed = false;
    const auto read = [&]() -> QVariant {
        // The failure is kept in a flag because an empty variant is also a valid answer, and the
        // two are shown differently.
        try {
            return GetValue(index.row(), index.column());
        } catch (...) {
            failed = true;
            return QVariant();
        }
    };
    QVariant v = read();
    // A flag is drawn as a check box alone: true gives Checked for the check role, nothing for
    // display and the bool for editing. A text such as "5.0" gives itself for display and editing
    // and no check state. A failed read gives the marker text and no check box.
    const bool check = v.typeId() == QMetaType::Bool;
    if (role == Qt::CheckStateRole)
        v = check && !failed ? QVariant(v.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    else if (failed)
        v = kMarker3;
    else if (check && role == Qt::DisplayRole)
        v = QVariant();
    return v;
}

bool TcxCustomDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    if (!IsEditable(index.column()))
        return false;
    QVariant v = value;
    // Check boxes send an int state, of which 2 is checked; adapters get a bool instead.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    FInSetValue = true;
    FChangedInSetValue = false;
    bool ok = true;
    try {
        SetValue(index.row(), index.column(), v);
    } catch (...) {
        ok = false;
    }
    // Cleared after the catch, so a write that throws can't leave later calls of DataChanged
    // without their reset.
    FInSetValue = false;
    // The signal goes out after a failed or refused write too, so the view reads the stored value
    // again in place of the typed one. The counts are tested because an empty table has no last
    // cell.
    if (FChangedInSetValue && rowCount() > 0 && columnCount() > 0)
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
    else
        emit dataChanged(index, index);
    return ok;
}

Qt::ItemFlags TcxCustomDataSource::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    bool editable = false;
    try {
        editable = IsEditable(index.column());
    } catch (...) {
    }
    if (editable) {
        f |= Qt::ItemIsEditable;
        // Whether a cell gets a check box depends on its value being a bool, so the cell is read
        // here as well.
        if (data(index, Qt::CheckStateRole).isValid())
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant TcxCustomDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TcxColumn& c = FColumns.at(section);
    // Falls back from the caption to the name and then to the number, so a column with just Id 4
    // is headed "4".
    return c.Caption.isEmpty() ? (c.Name.isEmpty() ? QString::number(c.Id) : c.Name) : c.Caption;
}

// ---------------------------------------------------------------------------
TcxDataSource_Datalogger::TcxDataSource_Datalogger(const TcxTableView* ATableView, TcxList<TqorDatalogger> aRecords)
    : TcxListDataSource(ATableView, nullptr, aRecords)
{
}

int TcxDataSource_Datalogger::ColumnKind(const RColumn& c) const { return PrefixKind(c, QLatin1String("tvDLR_")); }

QVariant TcxDataSource_Datalogger::GetValue(int r, int c) const
{
    const TqorDatalogger* d = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!d || !col)
        return kMarker3;
    const TqorRecord* rec = RecordOf(d);
    // With a table view the column name picks the field; without one the Ids 0 to 2 stand for
    // three fixed fields.
    if (FHasTableView)
        return KindOf(*col) == ckRow ? QVariant(RowText(rec, *col)) : QVariant(kMarker2);
    switch (col->Id) {
    case 0:
        return FieldText(RowField(rec, QStringLiteral("address")));
    case 1:
        return FieldText(RowField(rec, QStringLiteral("serial_number")));
    case 2:
        return FieldText(RowField(rec, QStringLiteral("version")));
    default:
        return kMarker3;
    }
}

// ---------------------------------------------------------------------------
TcxDataSource_Module::TcxDataSource_Module(const TcxTableView* ATableView, TcxDataSource_Datalogger* aMaster,
                                           TcxList<TqorModule> aRecords)
    : TcxListDataSource(ATableView, aMaster, aRecords)
{
}

TcxList<TqorModule> TcxDataSource_Module::List() const
{
    // While no datalogger is focused in the master, or there is no master, the records given to
    // the constructor are listed.
    if (auto* logger = static_cast<TqorDatalogger*>(MasterItem()))
        return TcxList<TqorModule>::Of(&logger->Modules);
    return FRecords;
}

int TcxDataSource_Module::ColumnKind(const RColumn& c) const { return PrefixKind(c, QLatin1String("tvMDL_")); }

QVariant TcxDataSource_Module::GetValue(int r, int c) const
{
    const TqorModule* m = Item(r);
    const RColumn* col = Column(c);
    if (!m || !col)
        return kMarker3;
    const TqorRecord* rec = RecordOf(m);
    if (FHasTableView)
        return KindOf(*col) == ckRow ? RowText(rec, *col) : kMarker3;
    // The Id is the index into this list, so Id 3 reads "address". The order must stay as it is,
    // and a new name needs the bound of 8 below raised too.
    static const char* const kById[] = {"modul_id", "hardware_area_id", "serial_number", "address",
                                        "type",     "modul_type",       "active",        "state"};
    if (col->Id < 0 || col->Id >= 8)
        return QStringLiteral(" [ ??? ]");
    return FieldText(RowField(rec, QLatin1String(kById[col->Id])));
}

// ---------------------------------------------------------------------------
TcxDataSource_Element::TcxDataSource_Element(const TcxTableView* ATableView, TcxDataSource_Module* aMaster,
                                             bool aAvailable, TcxList<TqorElement> aRecords)
    : TcxCustomDataSource(ATableView, aMaster), FRecords(aRecords), FAvailable(aAvailable)
{
}

TqorModule* TcxDataSource_Element::CurrentModule() const { return static_cast<TqorModule*>(MasterItem()); }

const TqorAvailableElements* TcxDataSource_Element::Available() const
{
    const TqorModule* m = CurrentModule();
    return m ? m->AvailableElements.get() : nullptr;
}

int TcxDataSource_Element::GetRecordCount() const
{
    // The available list depends on a focused module and is empty without one, while the normal
    // list falls back to the constructor's records.
    if (FAvailable) {
        const TqorAvailableElements* a = Available();
        return a ? a->Count() : 0;
    }
    if (const TqorModule* m = CurrentModule())
        return m->Elements.Count();
    return FRecords.Count();
}

void TcxDataSource_Element::RowEntered(int row) const
{
    if (!FAvailable)
        PrefetchRows(Item(row), Item(row + 1), Item(row + 2));
}

TqorElement* TcxDataSource_Element::Item(int r) const
{
    if (FAvailable)
        return nullptr;
    if (const TqorModule* m = CurrentModule())
        return m->Elements.GetItem(r);
    return FRecords.Item(r);
}

TqorAvailableElement* TcxDataSource_Element::GetAvailableElement(int aRecordIndex) const
{
    if (!FAvailable)
        return nullptr;
    const TqorAvailableElements* a = Available();
    return a ? a->GetItem(aRecordIndex) : nullptr;
}

namespace {
// Adapters count their own kinds up from ckOwn, so the same number means something else in another
// adapter and must not be compared across them.
enum { ckUsedCount = TcxCustomDataSource::ckOwn };
}

int TcxDataSource_Element::ColumnKind(const RColumn& c) const
{
    // Must come before the prefix test: this name starts with "tvELE_" too and would be looked up
    // as a row field called "UsedCount".
    if (c.Name == QLatin1String("tvELE_UsedCount"))
        return ckUsedCount;
    return PrefixKind(c, QLatin1String("tvELE_"));
}

QVariant TcxDataSource_Element::GetValue(int r, int c) const
{
    const RColumn* col = Column(c);
    if (!col)
        return kMarker3;
    if (FAvailable) {
        const TqorAvailableElement* a = GetAvailableElement(r);
        if (!a)
            return kMarker3;
        // The available list goes by Id alone, from 4 to 9, whether or not a table view was given.
        switch (col->Id) {
        case 4:
            return a->ElementAddress;
        case 5:
            return a->ElementName;
        case 6:
            return a->ElementDescription;
        case 7:
            return QStringLiteral("[  ]");
        case 8:
            // An element with a use count of 3 reads "Ano 3"; an address without an element reads
            // "Ne".
            return a->UsedElement ? QStringLiteral("Ano %1").arg(a->UsedElement->UsedCount()) : QStringLiteral("Ne");
        case 9:
            // An element can exist without an object that uses it, so both pointers are tested
            // before the name is read.
            if (a->UsedElement && a->UsedElement->FirstUsingObject())
                return a->UsedElement->FirstUsingObject()->FieldStr(QStringLiteral("name"));
            return QStringLiteral("[nepřiřazen]");
        default:
            return kMarker3;
        }
    }
    const TqorElement* e = Item(r);
    if (!e)
        return kMarker3;
    const TqorRecord* rec = RecordOf(e);
    if (FHasTableView) {
        switch (KindOf(*col)) {
        case ckUsedCount:
            return QString::number(e->UsedCount());
        case ckRow:
            return RowText(rec, *col);
        default:
            return kMarker3;
        }
    }
    // Without a table view the Id is a position in the row's field list. Position 0 is taken by
    // the use count, so the first field can't be shown this way.
    if (col->Id == 0)
        return QString::number(e->UsedCount());
    if (!rec || col->Id < 0 || col->Id >= rec->FieldList().Count())
        return kMarker3;
    return rec->FieldList().GetItem(col->Id)->AsString();
}

// ---------------------------------------------------------------------------
TcxDataSource_ObjectElements::TcxDataSource_ObjectElements(const TcxTableView* ATableView,
                                                           TcxList<TqorObjectElement> aRecords)
    : TcxListDataSource(ATableView, nullptr, aRecords)
{
}

namespace {

// Settings that hold a code where an empty value means code 0.
bool ZeroWhenEmpty(const QString& name)
{
    for (const char* n : {"Unit_Show", "Unit_Type", "Show_Type", "sensor_type2"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "tvOELY" + field + "_" + letter: the field name and the letter.
bool SplitFlag(const QString& rest, QString& field, QString& letter)
{
    const int us = rest.lastIndexOf(u'_');
    // The letter must be a single character after the last underscore: "Unit_Show_A" has 11
    // characters and its last underscore at 9, so it splits into "Unit_Show" and "A". In
    // "Unit_Show" the last one is at 4, not 7, and the split is refused.
    if (us <= 0 || us != rest.size() - 2)
        return false;
    field = rest.left(us);
    letter = rest.mid(us + 1);
    return true;
}

}  // namespace

namespace {

// The object elements' own kinds: the object element's row field (ckRow),
// its settings (plain, or a code where empty means 0), one letter of a
// settings flag; the element's row field and settings (plain, or the unit
// where empty means 0); the module's address and serial number.
enum {
    // The order matters: IsEditable takes the range from this kind to ckEleXmlZero as editable, so
    // a new editable kind belongs inside it and a read-only one after it, like the two service
    // kinds.
    ckOelXml = TcxCustomDataSource::ckOwn,
    ckOelXmlZero,
    ckOelFlag,
    ckEleRow,
    ckEleXml,
    ckEleXmlZero,
    ckServiceModule,
    ckServiceSN,
};

}  // namespace

int TcxDataSource_ObjectElements::ColumnKind(const RColumn& c) const
{
    // Prefixes are compared with their case. The service columns have no prefix of their own and
    // are matched by full name.
    const QString& p = c.Prefix;
    if (p == QLatin1String("tvOEL_"))
        return ckRow;
    if (p == QLatin1String("tvOELX"))
        return ZeroWhenEmpty(c.Rest) ? ckOelXmlZero : ckOelXml;
    if (p == QLatin1String("tvOELY"))
        return ckOelFlag;
    if (p == QLatin1String("tvELE_"))
        return ckEleRow;
    if (p == QLatin1String("tvELEX"))
        return c.Rest.compare(QLatin1String("Unit_Measure"), Qt::CaseInsensitive) == 0 ? ckEleXmlZero : ckEleXml;
    if (c.Name == QLatin1String("tvServiceMODULE"))
        return ckServiceModule;
    if (c.Name == QLatin1String("tvServiceSN"))
        return ckServiceSN;
    return ckOther;
}

QVariant TcxDataSource_ObjectElements::GetValue(int r, int c) const
{
    const RColumn* col = Column(c);
    if (!FHasTableView || !col)
        return QStringLiteral("???");
    const TqorObjectElement* oe = FRecords.Item(r);
    if (!oe)
        return QStringLiteral("???");
    // May be null when the object element has no element behind it; the element and service
    // columns then show a placeholder.
    const TqorElement* e = oe->Element();
    const int kind = KindOf(*col);
    switch (kind) {
    case ckRow:
        return RowText(RecordOf(oe), *col);
    case ckOelXml:
    case ckOelXmlZero: {
        const TqorXMLField* f = XmlField(oe->XmlFields(), *col);
        if (!f)
            return Unknown(*col);
        // An empty "Show_Type" reads "0", while a setting that is missing altogether gives the
        // Unknown text.
        const QString s = f->AsString();
        return s.isEmpty() && kind == ckOelXmlZero ? QStringLiteral("0") : s;
    }
    case ckOelFlag: {
        QString field, letter;
        // One setting holds several letters and each flag column shows one of them. The bool
        // returned below is what makes data() draw a check box.
        const TqorXMLField* f = SplitFlag(col->Rest, field, letter) ? XmlField(oe->XmlFields(), field) : nullptr;
        if (!f)
            return Unknown(*col);
        return f->AsString().contains(letter);
    }
    case ckEleRow:
        return e ? RowText(RecordOf(e), *col) : QStringLiteral("??");
    case ckEleXml:
    case ckEleXmlZero: {
        if (!e)
            return QStringLiteral("??");
        const TqorXMLField* f = XmlField(e->XmlFields(), *col);
        if (!f)
            return Unknown(*col);
        const QString s = f->AsString();
        return s.isEmpty() && kind == ckEleXmlZero ? QStringLiteral("0") : s;
    }
    case ckServiceModule:
    case ckServiceSN: {
        if (!e)
            return QStringLiteral("[ -- ]");
        const TqorModule* m = e->Module();
        const QString name = kind == ckServiceSN ? QStringLiteral("serial_number") : QStringLiteral("address");
        // A module that can't be reached gives an empty cell, whereas a missing element gives the
        // dashes above.
        return m ? m->FieldStr(name) : QString();
    }
    default:
        return kMarker2;
    }
}

bool TcxDataSource_ObjectElements::IsEditable(int c) const
{
    const RColumn* col = Column(c);
    if (!FHasTableView || !col)
        return false;
    const int kind = KindOf(*col);
    // The column alone decides, so a cell whose element or field is missing can still be opened
    // for editing; SetValue then writes nothing.
    return kind == ckRow || (kind >= ckOelXml && kind <= ckEleXmlZero);
}

void TcxDataSource_ObjectElements::SetValue(int r, int c, const QVariant& v)
{
    const RColumn* col = Column(c);
    TqorObjectElement* oe = FRecords.Item(r);
    if (!FHasTableView || !col || !oe)
        return;
    TqorElement* e = oe->Element();
    const QString text = ValueText(v);
    switch (KindOf(*col)) {
    case ckRow:
        if (TqorField* f = RowField(RecordOf(oe), *col))
            f->SetAsString(text);
        break;
    case ckOelXml:
    case ckOelXmlZero:
        if (TqorXMLField* f = XmlField(oe->XmlFields(), *col))
            f->SetAsString(text);
        break;
    case ckOelFlag: {
        QString field, letter;
        TqorXMLField* f = SplitFlag(col->Rest, field, letter) ? XmlField(oe->XmlFields(), field) : nullptr;
        if (!f)
            return;
        QString s = f->AsString();
        // The letter is taken out in either case before it is added, so it can't be stored twice.
        // With "ABc" and the letter "C", ticking gives "ABC" and clearing gives "AB".
        s.remove(letter, Qt::CaseInsensitive);
        if (ValueBool(v))
            s += letter;
        f->SetAsString(s);
        break;
    }
    case ckEleRow:
        if (TqorField* f = e ? RowField(RecordOf(e), *col) : nullptr)
            f->SetAsString(text);
        break;
    case ckEleXml:
    case ckEleXmlZero:
        if (TqorXMLField* f = e ? XmlField(e->XmlFields(), *col) : nullptr)
            f->SetAsString(text);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
TcxDataSource_ObjectElementLimits::TcxDataSource_ObjectElementLimits(TcxList<TqorObjectElement> aRecords)
    : TcxListDataSource(nullptr, nullptr, aRecords)
{
}

namespace {

// The element setting of each limits column (identifiers 1 to 8).
const char* LimitSetting(int id)
{
    // The empty first entry lets the Id serve as the index: 1 is "crash_min" and 8 is "alarm_max".
    static const char* const kNames[] = {nullptr,     "crash_min",       "alarm_min_delay", "alarm_min",
                                         "crash_min_delay", "crash_max_delay", "crash_max", "alarm_max_delay",
                                         "alarm_max"};
    return id >= 1 && id <= 8 ? kNames[id] : nullptr;
}

QString SettingText(const TqorXmlRecord* x, const QString& name)
{
    const TqorXMLField* f = x ? x->GetFieldByName(name) : nullptr;
    return f ? f->AsString() : QString();
}

void SetSetting(TqorXmlRecord* x, const QString& name, const QString& text)
{
    // A setting that does not exist is not created; the text is dropped without a message.
    if (TqorXMLField* f = x ? x->GetFieldByName(name) : nullptr)
        f->SetAsString(text);
}

}  // namespace

QVariant TcxDataSource_ObjectElementLimits::GetValue(int r, int c) const
{
    const TqorObjectElement* oe = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!oe || !col)
        return kMarker3;
    const int id = col->Id;
    const TqorElement* e = oe->Element();
    // The row stays visible without its element, with its order number and identifier as the name.
    // SetValue refuses such a row, since the limits are stored with the element.
    if (!e) {
        if (id == 0)
            return QStringLiteral("Neexistuje: %1 [%2]")
                .arg(oe->FieldStr(QStringLiteral("element_order_number")),
                     oe->FieldStr(QStringLiteral("objectelement_id")));
        if (id == 11)
            return oe->FieldStr(QStringLiteral("element_order_number"));
        return kMarker3;
    }
    const TqorXmlRecord* ex = e->XmlFields();
    switch (id) {
    case 0: {
        // The object's own name for the element goes first. Edits go to that setting alone, so
        // clearing it brings the element's name back.
        const QString name = SettingText(oe->XmlFields(), QStringLiteral("element_name"));
        return name.isEmpty() ? e->FieldStr(QStringLiteral("name")) : name;
    }
    case 9:
        // Reads the second bit of the number: 3 gives "1" and 1 gives "2". SetValue writes the
        // same pair back, 3 for "1" and 1 for any other text.
        return (e->FieldInt(QStringLiteral("active")) & 2) ? QStringLiteral("1") : QStringLiteral("2");
    case 10: {
        const TqorXMLField* f = oe->XmlFields() ? oe->XmlFields()->GetFieldByName(QStringLiteral("unit_show")) : nullptr;
        return f ? f->AsInteger() : 0;
    }
    case 11:
        return oe->FieldStr(QStringLiteral("element_order_number"));
    case 12:
        return SettingText(ex, QStringLiteral("cust_calibration"));
    default:
        if (const char* s = LimitSetting(id))
            return SettingText(ex, QLatin1String(s));
        return kMarker3;
    }
}

bool TcxDataSource_ObjectElementLimits::IsEditable(int c) const
{
    const RColumn* col = Column(c);
    // Id 11, the order number, can be read but not changed.
    return col && col->Id >= 0 && col->Id <= 12 && col->Id != 11;
}

void TcxDataSource_ObjectElementLimits::SetValue(int r, int c, const QVariant& v)
{
    TqorObjectElement* oe = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!oe || !col || !oe->Element())
        return;
    TqorElement* e = oe->Element();
    TqorXmlRecord* ex = e->XmlFields();
    const QString text = ValueText(v);
    switch (col->Id) {
    case 0:
        SetSetting(oe->XmlFields(), QStringLiteral("element_name"), text);
        break;
    case 2:
    case 7:
        // The alarm delays are one value for minimum and maximum.
        SetSetting(ex, QStringLiteral("alarm_min_delay"), text);
        SetSetting(ex, QStringLiteral("alarm_max_delay"), text);
        // During setData this marks the table as changed without a reset, so the twin column, Id 7
        // for an edit in Id 2, is read again too.
        DataChanged();
        break;
    case 4:
    case 5:
        SetSetting(ex, QStringLiteral("crash_min_delay"), text);
        SetSetting(ex, QStringLiteral("crash_max_delay"), text);
        DataChanged();
        break;
    case 9:
        if (TqorField* f = RowField(RecordOf(e), QStringLiteral("active")))
            f->SetAsInteger(text == QLatin1String("1") ? 3 : 1);
        break;
    case 10:
        SetSetting(oe->XmlFields(), QStringLiteral("unit_show"), text);
        break;
    case 12:
        SetSetting(ex, QStringLiteral("cust_calibration"), text);
        break;
    default:
        // Ids 1, 3, 6 and 8 arrive here: the limits themselves, which are written one at a time,
        // unlike the paired delays.
        if (const char* s = LimitSetting(col->Id))
            SetSetting(ex, QLatin1String(s), text);
        break;
    }
}

// ---------------------------------------------------------------------------
namespace {

// The column Id is the index, so Id 3 is "xml". The checks for 0 to 6 in this adapter depend on
// the length of this list.
const char* const kTemplateFields[] = {"id", "type_name", "key", "xml", "master", "slave", "typ"};

}  // namespace

TcxDataSource_XmlTemplates::TcxDataSource_XmlTemplates(const TcxTableView* ATableView,
                                                       TcxList<TqorXmlTemplate> aRecords,
                                                       const QString& TemplateType)
    : TcxCustomDataSource(ATableView, nullptr), FTemplateType(TemplateType)
{
    // The type is compared once, here. Changing "typ" through column 6 does not take the template
    // out of this list.
    for (int i = 0; i < aRecords.Count(); ++i) {
        TqorXmlTemplate* t = aRecords.Item(i);
        if (t && t->FieldStr(QStringLiteral("typ")) == TemplateType)
            FRecords.push_back(t);
    }
}

QVariant TcxDataSource_XmlTemplates::GetValue(int r, int c) const
{
    const TqorXmlTemplate* t = Item(r);
    const RColumn* col = Column(c);
    if (!t || !col || col->Id < 0 || col->Id > 6)
        return kMarker3;
    return FieldText(RowField(RecordOf(t), QLatin1String(kTemplateFields[col->Id])));
}

bool TcxDataSource_XmlTemplates::IsEditable(int c) const
{
    const RColumn* col = Column(c);
    return col && col->Id >= 0 && col->Id <= 6;
}

void TcxDataSource_XmlTemplates::SetValue(int r, int c, const QVariant& v)
{
    TqorXmlTemplate* t = Item(r);
    const RColumn* col = Column(c);
    if (!t || !col || col->Id < 0 || col->Id > 6)
        return;
    // A template without this field keeps its data; the edit is dropped quietly.
    if (TqorField* f = RowField(RecordOf(t), QLatin1String(kTemplateFields[col->Id])))
        f->SetAsString(ValueText(v));
}

// ---------------------------------------------------------------------------
TcxDataSource_Customer::TcxDataSource_Customer(const TcxTableView* ATableView, TcxList<TqorCustomer> aRecords)
    : TcxListDataSource(ATableView, nullptr, aRecords)
{
}

int TcxDataSource_Customer::ColumnKind(const RColumn& c) const { return PrefixKind(c, QLatin1String("tvCUS_")); }

QVariant TcxDataSource_Customer::GetValue(int r, int c) const
{
    const TqorCustomer* cu = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!cu || !col || !FHasTableView || KindOf(*col) != ckRow)
        return kMarker2;
    return RowText(RecordOf(cu), *col);
}

// ---------------------------------------------------------------------------
TcxDataSource_Location::TcxDataSource_Location(const TcxTableView* ATableView, TcxDataSource_Customer* aMaster,
                                               TcxList<TqorLocation> aRecords)
    : TcxListDataSource(ATableView, aMaster, aRecords)
{
}

TcxList<TqorLocation> TcxDataSource_Location::List() const
{
    // The focused customer's locations go first; without a focused customer the constructor's
    // records are listed.
    if (auto* c = static_cast<TqorCustomer*>(MasterItem()))
        return TcxList<TqorLocation>::Of(&c->Locations);
    return FRecords;
}

int TcxDataSource_Location::ColumnKind(const RColumn& c) const { return PrefixKind(c, QLatin1String("tvLOC_")); }

QVariant TcxDataSource_Location::GetValue(int r, int c) const
{
    const TqorLocation* l = Item(r);
    const RColumn* col = Column(c);
    if (!l || !col || !FHasTableView || KindOf(*col) != ckRow)
        return kMarker3;
    return RowText(RecordOf(l), *col);
}

// ---------------------------------------------------------------------------
TcxDataSource_Object::TcxDataSource_Object(const TcxTableView* ATableView, TcxDataSource_Location* aMaster,
                                           TcxList<TqorObject> aRecords)
    : TcxListDataSource(ATableView, aMaster, aRecords)
{
}

TcxList<TqorObject> TcxDataSource_Object::List() const
{
    if (auto* l = static_cast<TqorLocation*>(MasterItem()))
        return TcxList<TqorObject>::Of(&l->Objects());
    return FRecords;
}

namespace {
enum { ckObjDetail = TcxCustomDataSource::ckOwn };
}

// The own list names its columns "tvObj_" (ckRow), the detail of a location
// "tvOBJ_".
int TcxDataSource_Object::ColumnKind(const RColumn& c) const
{
    // The two prefixes differ in case alone, so this comparison must stay case sensitive.
    if (c.Prefix == QLatin1String("tvOBJ_"))
        return ckObjDetail;
    return PrefixKind(c, QLatin1String("tvObj_"));
}

QVariant TcxDataSource_Object::GetValue(int r, int c) const
{
    const TqorObject* o = Item(r);
    const RColumn* col = Column(c);
    if (!o || !col || !FHasTableView)
        return {};
    // One adapter serves both uses. While a location is focused the "tvOBJ_" columns are filled
    // and the "tvObj_" columns stay empty; without one it is the other way round.
    const bool detail = MasterItem() != nullptr;
    if (KindOf(*col) != (detail ? int(ckObjDetail) : int(ckRow)))
        return {};
    return RowText(RecordOf(o), *col);
}

// ---------------------------------------------------------------------------
TcxDataSource_Clients::TcxDataSource_Clients(const TcxTableView* ATableView, TcxList<TqorClient> aRecords)
    : TcxListDataSource(ATableView, nullptr, aRecords)
{
}

namespace {
enum { ckCliState = TcxCustomDataSource::ckOwn };
}

int TcxDataSource_Clients::ColumnKind(const RColumn& c) const
{
    if (c.Name == QLatin1String("tvCliXState"))
        return ckCliState;
    return PrefixKind(c, QLatin1String("tvCli_"));
}

QVariant TcxDataSource_Clients::GetValue(int r, int c) const
{
    const TqorClient* cl = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!cl || !col || !FHasTableView)
        return kMarker3;
    switch (KindOf(*col)) {
    case ckCliState:
        return QStringLiteral("A");
    case ckRow:
        return RowText(RecordOf(cl), *col);
    default:
        return kMarker3;
    }
}

// ---------------------------------------------------------------------------
TcxDataSource_MassPrinting::TcxDataSource_MassPrinting(const TcxTableView* ATableView,
                                                       TcxList<TqorMassPrinting> aRecords)
    : TcxListDataSource(ATableView, nullptr, aRecords)
{
    // Without the data module the lists stay as they are, and CodeItem shows the stored number for
    // a code it has no item for.
    if (TMainDataModule* dm = MainDataModule) {
        IntervalItems = dm->MassPrint_Interval_CB;
        FormatItems = dm->MassPrint_Format_CB;
        OrientationItems = dm->MassPrint_Orientation_CB;
    }
    // Kept as a function object so that it can be replaced; SetValue tests it first, so it may
    // also be empty.
    ShowMessage = [](const QString& text) { QMessageBox::information(nullptr, QStringLiteral("Tavrin"), text); };
}

namespace {

// The code list item at a stored position; the stored number itself when
// the list has no such item (a newer code, a damaged row).
QString CodeItem(const QStringList& items, const QString& stored)
{
    bool ok = false;
    const int i = stored.trimmed().toInt(&ok);
    // In a list of three items a stored " 1 " gives the second item, while "7", an empty text or a
    // word comes back unchanged.
    return ok && i >= 0 && i < items.size() ? items.at(i) : stored;
}

int IntOrZero(const QVariant& v)
{
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toInt();
    // Text that is not a number becomes 0, which for a code is the first item of its list.
    return int(QorTextToInt(ValueText(v).trimmed()).value_or(0));
}

}  // namespace

namespace {

// The mass-print columns, each its own kind.
enum {
    // ColumnKind adds the position of the name to this kind, so the kinds and the names in kNames
    // must keep the same order: position 3, "tvReport_style", gives ckReportStyle.
    ckReportName = TcxCustomDataSource::ckOwn,
    ckReportTimeStart,
    ckReportInterval,
    ckReportStyle,
    ckReportOrientation,
    ckReportObjectsPerPage,
    ckReportJournal,
};

}  // namespace

int TcxDataSource_MassPrinting::ColumnKind(const RColumn& c) const
{
    static const char* const kNames[] = {"tvReport_name",        "tvReport_time_start",     "tvReport_interval",
                                         "tvReport_style",       "tvReport_orientation",    "tvReport_objectsperpage",
                                         "tvReport_journal"};
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (c.Name == QLatin1String(kNames[i]))
            return ckReportName + i;
    return ckOther;
}

QVariant TcxDataSource_MassPrinting::GetValue(int r, int c) const
{
    const TqorMassPrinting* m = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!m || !col)
        return {};
    const TqorRecord* rec = RecordOf(m);
    const TqorXmlRecord* x = m->XmlFields();
    switch (KindOf(*col)) {
    case ckReportName:
        return FieldText(RowField(rec, QStringLiteral("report_name")));
    case ckReportTimeStart: {
        const TqorField* f = RowField(rec, QStringLiteral("report_time_start"));
        // A null field gives an empty cell and not some default date. A set one goes out as a date
        // and time, which SetValue takes back without parsing.
        return f && !f->IsNull() ? QVariant(f->AsDateTime()) : QVariant();
    }
    case ckReportInterval:
        return CodeItem(IntervalItems, FieldText(RowField(rec, QStringLiteral("report_interval"))));
    case ckReportStyle:
        return CodeItem(FormatItems, SettingText(x, QStringLiteral("style")));
    case ckReportOrientation:
        return CodeItem(OrientationItems, SettingText(x, QStringLiteral("orientation")));
    case ckReportObjectsPerPage:
        return SettingText(x, QStringLiteral("objectsperpage"));
    case ckReportJournal:
        // Any text but "1", including an empty one, shows an unticked box.
        return SettingText(x, QStringLiteral("journal")).trimmed() == QLatin1String("1");
    default:
        return {};
    }
}

bool TcxDataSource_MassPrinting::IsEditable(int c) const
{
    const RColumn* col = Column(c);
    // Every column this adapter knows by name can be edited; the others show nothing.
    return col && KindOf(*col) != ckOther;
}

void TcxDataSource_MassPrinting::SetValue(int r, int c, const QVariant& v)
{
    TqorMassPrinting* m = FRecords.Item(r);
    const RColumn* col = Column(c);
    if (!m || !col)
        return;
    TqorRecord* rec = RecordOf(m);
    TqorXmlRecord* x = m->XmlFields();
    const int kind = KindOf(*col);
    if (kind == ckReportName) {
        if (TqorField* f = RowField(rec, QStringLiteral("report_name")))
            f->SetAsString(ValueText(v));
    } else if (kind == ckReportTimeStart) {
        // The edited value goes into the edited row (not whatever row has
        // the focus).
        std::optional<QDateTime> t;
        // An editor may hand over a real date or typed text; text that can't be read leaves t
        // empty.
        if (v.typeId() == QMetaType::QDateTime)
            t = v.toDateTime();
        else
            t = QorTextToDateTime(ValueText(v).trimmed());
        if (!t || !t->isValid()) {
            // The old date stays in the row and setData makes the view read it again. The message
            // appears while setData is still running, so a DataChanged that arrives meanwhile
            // marks the table instead of resetting it.
            if (ShowMessage)
                ShowMessage(QStringLiteral("Vyplňte, prosím, datum počátku tisku"));
            return;
        }
        if (TqorField* f = RowField(rec, QStringLiteral("report_time_start")))
            f->SetAsDateTime(*t);
    } else if (kind == ckReportInterval) {
        // The code's position is stored, not its caption, so an editor must hand over the number;
        // a caption text would end up as 0. The interval belongs to the row, while style,
        // orientation and the settings after them go into the XML.
        if (TqorField* f = RowField(rec, QStringLiteral("report_interval")))
            f->SetAsInteger(IntOrZero(v));
    } else if (kind == ckReportStyle) {
        SetSetting(x, QStringLiteral("style"), QString::number(IntOrZero(v)));
    } else if (kind == ckReportOrientation) {
        SetSetting(x, QStringLiteral("orientation"), QString::number(IntOrZero(v)));
    } else if (kind == ckReportObjectsPerPage) {
        SetSetting(x, QStringLiteral("objectsperpage"), QString::number(IntOrZero(v)));
    } else if (kind == ckReportJournal) {
        // Written as exactly "1" or "0", since GetValue tests for "1".
        SetSetting(x, QStringLiteral("journal"), ValueBool(v) ? QStringLiteral("1") : QStringLiteral("0"));
    }
}
