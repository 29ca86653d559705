#pragma once
// Grid adapters over model lists: item models that answer a grid's questions
// (how many rows, what is in a cell, write this cell) straight from the model
// objects at the moment the grid asks. They keep no copies, so a model reload
// shows at the grid's next repaint.
//
// A grid describes its columns once: with a table view (TcxTableView) each
// column is known by its component name, whose first six characters are the
// adapter's prefix and the rest a row column or settings field
// ("tvDLR_serial_number"); without one, by the identifier the form gives
// each column. The field behind a named column is looked up once and then
// reached by its position.
//
// Master-detail: a detail adapter created without its own list reads the
// child list of the master's focused row (the current logger's modules, the
// current module's elements, ...); whoever shows the master tells it the
// focused row (SetFocusedRecord, or BindFocus on the master's view).
//
// Nothing leaves data() or setData() as an exception: a cell that cannot be
// read shows a marker text, a write that fails writes nothing.

#include "core/model/u_qor_owned_list.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class TqorAvailableElement;
class TqorAvailableElements;
class TqorBaseObject;
class TqorClient;
class TqorCustomer;
class TqorDatalogger;
class TqorElement;
class TqorField;
class TqorLocation;
class TqorMassPrinting;
class TqorModule;
class TqorObject;
class TqorObjectElement;
class TqorRecord;
class TqorXMLField;
class TqorXmlRecord;
class TqorXmlTemplate;

// A model list the adapter reads without owning it: an owned list, an index
// or a vector of pointers, reached through two plain functions.
template <class T>
class TcxList {
public:
    TcxList() = default;
    template <class L>
    static TcxList Of(const L* list)
    {
        TcxList r;
        if (!list)
            return r;
        r.FList = list;
        r.FCount = [](const void* p) { return static_cast<const L*>(p)->Count(); };
        r.FItem = [](const void* p, int i) -> T* { return static_cast<const L*>(p)->GetItem(i); };
        r.FObject = [](T* item) -> const TqorBaseObject* { return item; };
        return r;
    }
    static TcxList Of(const std::vector<T*>* list)
    {
        TcxList r;
        if (!list)
            return r;
        r.FList = list;
        r.FCount = [](const void* p) { return int(static_cast<const std::vector<T*>*>(p)->size()); };
        r.FItem = [](const void* p, int i) -> T* {
            const auto& v = *static_cast<const std::vector<T*>*>(p);
            return i >= 0 && i < int(v.size()) ? v[size_t(i)] : nullptr;
        };
        r.FObject = [](T* item) -> const TqorBaseObject* { return item; };
        return r;
    }
    bool Exists() const { return FList != nullptr; }
    int Count() const { return FList ? FCount(FList) : 0; }
    T* Item(int i) const { return FList ? FItem(FList, i) : nullptr; }
    // The item as the model object it is (every listed kind is one), for
    // the adapters' row reads; null past the end.
    const TqorBaseObject* Object(int i) const
    {
        T* item = Item(i);
        return item ? FObject(item) : nullptr;
    }

private:
    const void* FList = nullptr;
    int (*FCount)(const void*) = nullptr;
    T* (*FItem)(const void*, int) = nullptr;
    const TqorBaseObject* (*FObject)(T*) = nullptr;
};

// One grid column: its component name (with a table view), its identifier
// (without) and its caption.
struct TcxColumn {
    QString Name;
    int Id = -1;
    QString Caption;
};

// The grid table view an adapter serves: its columns in view order.
struct TcxTableView {
    QList<TcxColumn> Columns;
};

class TcxCustomDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    // The kinds of column an adapter tells apart: ckOther, not the
    // adapter's column; ckRow, a row field after the adapter's prefix;
    // adapters number their own kinds from ckOwn.
    enum { ckOther = 0, ckRow = 1, ckOwn = 2 };

    ~TcxCustomDataSource() override;

    // Columns by identifier, for an adapter created without a table view.
    void SetColumns(const QList<TcxColumn>& columns);
    const QList<TcxColumn>& Columns() const { return FColumns; }
    bool HasTableView() const { return FHasTableView; }

    // ---- the grid kit's questions ------------------------------------------
    virtual int GetRecordCount() const = 0;
    // The value of one cell: a text, or a Boolean for a check column.
    virtual QVariant GetValue(int ARecordHandle, int AItemHandle) const = 0;
    // Writes an edited cell into the model object (never saved here).
    virtual void SetValue(int ARecordHandle, int AItemHandle, const QVariant& AValue);
    // Whether SetValue writes this column.
    virtual bool IsEditable(int AItemHandle) const;
    virtual void AppendRecord() {}
    virtual void InsertRecord(int ARecordHandle) { (void)ARecordHandle; }
    virtual void DeleteRecord(int ARecordHandle) { (void)ARecordHandle; }
    // The grid re-reads everything (rows may have come or gone).
    void DataChanged();

    // ---- master-detail -------------------------------------------------------
    // The row the user is on; -1 for none. Details follow it.
    int FocusedRecord() const { return FFocused; }
    void SetFocusedRecord(int row);
    // The focused row follows the view's current index.
    void BindFocus(QAbstractItemView* view);
    // The focused row of the master; -1 without a master or a focused row.
    int GetMasterRecordIndex() const;
    TcxCustomDataSource* Master() const { return FDataSource; }

    // ---- QAbstractTableModel -------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void FocusedRecordChanged(int row);

protected:
    TcxCustomDataSource(const TcxTableView* ATableView, TcxCustomDataSource* AMaster);

    // The model object of the focused row, for the details (untyped; each
    // detail knows its master's kind).
    virtual void* FocusedItem() const { return nullptr; }
    // Whether the master has a focused row that holds an item.
    void* MasterItem() const;

    // A column as the adapter sees it: its name split at the prefix, and
    // the positions of the field it names once found.
    struct RColumn {
        QString Name;
        QString Prefix;  // first six characters
        QString Rest;    // the field name after the prefix
        int Id = -1;
        mutable int RowIndex = -1;
        mutable int XmlIndex = -1;
        // The name of the row field last found: rows built from one table
        // share its text, so the same buffer means the same column.
        mutable QString RowName;
        mutable int Kind = -1;  // ColumnKind's answer once asked; -1 before
    };
    const RColumn* Column(int AItemHandle) const;
    // What an adapter makes of a column, from the name alone: worked out at
    // the column's first read and kept, so cells do not compare names.
    // The kinds are listed at the class's top.
    virtual int ColumnKind(const RColumn& c) const
    {
        (void)c;
        return ckOther;
    }
    // ckRow when the column has the prefix, else ckOther.
    static int PrefixKind(const RColumn& c, QLatin1String prefix) { return c.Prefix == prefix ? ckRow : ckOther; }
    // The text of the row field a ckRow column names; "? " + name when none.
    static QString RowText(const TqorRecord* rec, const RColumn& c);
    int KindOf(const RColumn& c) const
    {
        if (c.Kind < 0)
            c.Kind = ColumnKind(c);
        return c.Kind;
    }
    // The row field / settings field the column names; null when none.
    static TqorField* RowField(const TqorRecord* rec, const RColumn& c);
    static TqorXMLField* XmlField(const TqorXmlRecord* xml, const RColumn& c);
    static TqorField* RowField(const TqorRecord* rec, const QString& name);
    static TqorXMLField* XmlField(const TqorXmlRecord* xml, const QString& name);
    // "? " and the column name: a prefixed name that names no field.
    static QString Unknown(const RColumn& c) { return QStringLiteral("? ") + c.Name; }

    // Grids read a row's cells one after another and the rows in order (a
    // repaint, a sort, a search over a column). data() tells the adapter
    // when a cell of another row than the last is asked, so it can ask
    // memory for what the row's cells will read all at once instead of
    // each cell waiting for it in turn. Only a hint: nothing is read.
    virtual void RowEntered(int row) const { (void)row; }
    // The hint for rows of model objects: the fields the row columns found
    // so far name in cur's row, the row of next, the object ahead.
    void PrefetchRows(const TqorBaseObject* cur, const TqorBaseObject* next, const TqorBaseObject* ahead) const;

    std::vector<RColumn> FColumnInfo;
    QList<TcxColumn> FColumns;
    bool FHasTableView = false;
    TcxCustomDataSource* FDataSource = nullptr;  // the master; not owned
    int FFocused = -1;
    bool FInSetValue = false;
    bool FChangedInSetValue = false;
    mutable int FLastRow = -1;
};

// An adapter whose rows are the items of one model list. A detail shows the
// child list of its master's focused item instead (List), its own list while
// the master has none.
template <class T>
class TcxListDataSource : public TcxCustomDataSource {
public:
    int GetRecordCount() const override { return List().Count(); }
    T* Item(int r) const { return List().Item(r); }

protected:
    TcxListDataSource(const TcxTableView* ATableView, TcxCustomDataSource* AMaster, TcxList<T> aRecords)
        : TcxCustomDataSource(ATableView, AMaster), FRecords(aRecords)
    {
    }
    virtual TcxList<T> List() const { return FRecords; }
    void* FocusedItem() const override { return Item(FFocused); }
    void RowEntered(int row) const override
    {
        const TcxList<T> l = List();
        PrefetchRows(l.Object(row), l.Object(row + 1), l.Object(row + 2));
    }

    TcxList<T> FRecords;
};

// ---------------------------------------------------------------------------
// Loggers. Table view: "tvDLR_" + row field, other names "[ ?? ]"; without:
// 0 address, 1 serial_number, 2 version, others "[ ??? ]".
class TcxDataSource_Datalogger : public TcxListDataSource<TqorDatalogger> {
    Q_OBJECT
public:
    TcxDataSource_Datalogger(const TcxTableView* ATableView, TcxList<TqorDatalogger> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void AppendRecord() override { DataChanged(); }
    void InsertRecord(int) override { DataChanged(); }
    void DeleteRecord(int) override { DataChanged(); }

protected:
    int ColumnKind(const RColumn& c) const override;
};

// Modules, or the current logger's modules.
class TcxDataSource_Module : public TcxListDataSource<TqorModule> {
    Q_OBJECT
public:
    TcxDataSource_Module(const TcxTableView* ATableView, TcxDataSource_Datalogger* aMaster,
                         TcxList<TqorModule> aRecords = {});
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void DeleteRecord(int) override { DataChanged(); }

protected:
    int ColumnKind(const RColumn& c) const override;
    TcxList<TqorModule> List() const override;
};

// Elements, the current module's elements, or with aAvailable the current
// module's available elements.
class TcxDataSource_Element : public TcxCustomDataSource {
    Q_OBJECT
public:
    TcxDataSource_Element(const TcxTableView* ATableView, TcxDataSource_Module* aMaster, bool aAvailable,
                          TcxList<TqorElement> aRecords = {});
    int GetRecordCount() const override;
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void DeleteRecord(int) override { DataChanged(); }
    // The available element of a row; null when the adapter shows elements
    // or its master has no focused row.
    TqorAvailableElement* GetAvailableElement(int aRecordIndex) const;
    TqorElement* Item(int r) const;

protected:
    int ColumnKind(const RColumn& c) const override;
    void* FocusedItem() const override { return Item(FFocused); }
    void RowEntered(int row) const override;

private:
    TqorModule* CurrentModule() const;
    const TqorAvailableElements* Available() const;
    TcxList<TqorElement> FRecords;
    bool FAvailable = false;
};

// An object's object elements with their elements.
class TcxDataSource_ObjectElements : public TcxListDataSource<TqorObjectElement> {
    Q_OBJECT
public:
    TcxDataSource_ObjectElements(const TcxTableView* ATableView, TcxList<TqorObjectElement> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void SetValue(int ARecordHandle, int AItemHandle, const QVariant& AValue) override;
    bool IsEditable(int AItemHandle) const override;
    void AppendRecord() override { DataChanged(); }
    void InsertRecord(int) override { DataChanged(); }
    void DeleteRecord(int) override { DataChanged(); }

protected:
    int ColumnKind(const RColumn& c) const override;
};

// The limits of an object's object elements, by column identifier.
class TcxDataSource_ObjectElementLimits : public TcxListDataSource<TqorObjectElement> {
    Q_OBJECT
public:
    explicit TcxDataSource_ObjectElementLimits(TcxList<TqorObjectElement> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void SetValue(int ARecordHandle, int AItemHandle, const QVariant& AValue) override;
    bool IsEditable(int AItemHandle) const override;
    void AppendRecord() override { DataChanged(); }
    void InsertRecord(int) override { DataChanged(); }
    void DeleteRecord(int) override { DataChanged(); }
};

// The templates of one kind (`typ`), in a list of its own filled at
// creation; the templates stay the customer's.
class TcxDataSource_XmlTemplates : public TcxCustomDataSource {
    Q_OBJECT
public:
    TcxDataSource_XmlTemplates(const TcxTableView* ATableView, TcxList<TqorXmlTemplate> aRecords,
                               const QString& TemplateType);
    int GetRecordCount() const override { return int(FRecords.size()); }
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void SetValue(int ARecordHandle, int AItemHandle, const QVariant& AValue) override;
    bool IsEditable(int AItemHandle) const override;
    void AppendRecord() override { DataChanged(); }
    void InsertRecord(int) override { DataChanged(); }
    void DeleteRecord(int) override { DataChanged(); }
    TqorXmlTemplate* Item(int r) const { return r >= 0 && r < int(FRecords.size()) ? FRecords[size_t(r)] : nullptr; }

private:
    std::vector<TqorXmlTemplate*> FRecords;  // the filtered list; its items are not owned
    QString FTemplateType;
};

class TcxDataSource_Customer : public TcxListDataSource<TqorCustomer> {
    Q_OBJECT
public:
    TcxDataSource_Customer(const TcxTableView* ATableView, TcxList<TqorCustomer> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;

protected:
    int ColumnKind(const RColumn& c) const override;
};

// Locations, or the current customer's locations.
class TcxDataSource_Location : public TcxListDataSource<TqorLocation> {
    Q_OBJECT
public:
    TcxDataSource_Location(const TcxTableView* ATableView, TcxDataSource_Customer* aMaster,
                           TcxList<TqorLocation> aRecords = {});
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;

protected:
    int ColumnKind(const RColumn& c) const override;
    TcxList<TqorLocation> List() const override;
};

// Objects, or the current location's objects.
class TcxDataSource_Object : public TcxListDataSource<TqorObject> {
    Q_OBJECT
public:
    TcxDataSource_Object(const TcxTableView* ATableView, TcxDataSource_Location* aMaster,
                         TcxList<TqorObject> aRecords = {});
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;

protected:
    int ColumnKind(const RColumn& c) const override;
    TcxList<TqorObject> List() const override;
};

// Workstations.
class TcxDataSource_Clients : public TcxListDataSource<TqorClient> {
    Q_OBJECT
public:
    TcxDataSource_Clients(const TcxTableView* ATableView, TcxList<TqorClient> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void AppendRecord() override { DataChanged(); }
    void InsertRecord(int) override { DataChanged(); }
    void DeleteRecord(int) override { DataChanged(); }

protected:
    int ColumnKind(const RColumn& c) const override;
};

// Mass-print definitions, by column name.
class TcxDataSource_MassPrinting : public TcxListDataSource<TqorMassPrinting> {
    Q_OBJECT
public:
    TcxDataSource_MassPrinting(const TcxTableView* ATableView, TcxList<TqorMassPrinting> aRecords);
    QVariant GetValue(int ARecordHandle, int AItemHandle) const override;
    void SetValue(int ARecordHandle, int AItemHandle, const QVariant& AValue) override;
    bool IsEditable(int AItemHandle) const override;

    // The code lists the cells show; the main data module's by default.
    QStringList IntervalItems;
    QStringList FormatItems;
    QStringList OrientationItems;
    // A plain message (a message box by default; tests record it).
    std::function<void(const QString&)> ShowMessage;

protected:
    int ColumnKind(const RColumn& c) const override;
};
