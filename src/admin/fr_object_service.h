#pragma once
// The object editor's page "Servis": the object's measuring points (object
// elements) with the element, module and input each is bound to. A service
// technician orders them, creates new ones from the first row of the grid
// (the new-item row), binds them to a module's element and opens the
// element editor. Cell edits stay with the page until the editor saves.

#include "admin/fm_object_edit.h"
#include "admin/u_object_edit_limits.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QPushButton;
class QTableView;
class TcxDataSource_ObjectElements;
class TqorElement;
class TqorObject;
class TqorObjectElement;
struct TcxTableView;

// Row 0 is the new-item row; the rows after it are the object's object
// elements in list order, read through the object-element grid source.
class TObjectServiceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns in view order (their component names bind the source).
    enum Column {
        scOrder,
        scObjectElementId,
        scShowType,
        scUnitShow,
        scUnitType,
        scDecimalPlace,
        scSensorType2,
        scElementId,
        scModuleSN,
        scModule,
        scInput,
        scSensor,
        scUnitMeasure,
        scCustCalibration,
        scCableResistance,
        scExtParam,
        scCount
    };
    static const char* ColumnName(int c);
    static QString ColumnCaption(int c);

    explicit TObjectServiceModel(TqorObject* object, QObject* parent = nullptr);
    ~TObjectServiceModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetEditable(bool v);
    bool Editable() const { return FEditable; }
    // The object element of a grid row (null for the new-item row).
    TqorObjectElement* ObjectElement(int row) const;
    int RowOf(const TqorObjectElement* oe) const;
    // Rows may have come, gone or moved.
    void Refresh();

    // The new-item row: what was typed into it.
    QString NewValue(int column) const { return FNew.value(column); }
    bool NewRowEmpty() const;
    void ClearNewRow();

    // Edits of the object elements' rows, written into the model at the
    // editor's save and dropped when it closes without saving.
    bool HasPendingEdits() const { return !FPending.empty(); }
    void ApplyPendingEdits();
    void DropPendingEdits();

    // "SN modulu": hexadecimal digits, at most 8.
    static bool IsModuleSnText(const QString& text);

signals:
    // Something the other pages show changed (rows, binding, settings).
    void ObjectElementsChanged();

private:
    QString SourceText(int row, int column) const;
    bool SourceEditable(int row, int column) const;

    TqorObject* FObject = nullptr;  // not owned
    std::unique_ptr<TcxTableView> FView;
    std::unique_ptr<TcxDataSource_ObjectElements> FSource;
    QStringList FNew;
    std::map<std::pair<const TqorObjectElement*, int>, QString> FPending;
    bool FEditable = false;
};

// The order cell's colour triangle, the hexadecimal editor of "SN modulu"
// and the buttons of "ID OE" and "ID Ele".
class TObjectServiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The button area of a cell with a button.
    static QRect ButtonRect(const QRect& cell);
    static bool HasButton(int column);

signals:
    void ButtonClicked(const QModelIndex& index);

private:
    TOrderColorDelegate FOrder{nullptr};
};

class TframeObjectService : public QWidget, public IqorObjectEditPage {
    Q_OBJECT
public:
    TframeObjectService(TfrmObjectEdit& editor, QWidget* parent = nullptr);
    ~TframeObjectService() override;

    // IqorObjectEditPage
    void SaveStep(int step) override;
    void Close() override;
    void EditModeChanged(bool editing) override;

    // "Nahoru" / "Dolů" on the focused row.
    void MoveUp();
    void MoveDown();
    // Posts the new-item row through the module and element picker: true
    // when the row left edit (kept or dropped), false when it stays.
    bool PostNewRow();
    // The cell buttons.
    void ObjectElementButton(int row);
    void ElementButton(int row);
    // "Nový modul".
    void NewModule();

    TObjectServiceModel* Model() const { return FModel; }

    // What the page asks of the program (tests replace them). The module
    // and element picker: negative when the store failed (the row stays in
    // edit), 0 when nothing was made, positive when object elements were
    // created.
    std::function<int(TqorObject*, const QString& moduleSN, const QString& moduleAddr, const QString& input)>
        GetElements;
    // The element editor, modal.
    std::function<void(TqorElement*)> EditElement;
    // The new-object dialog for this object, modal (empty: no button).
    std::function<void(TqorObject*)> OpenNewModule;

    QTableView* cxGridService = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnNewModule = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Ask(const QString& text, int buttons, int active);
    void AfterChange(int focusRow, int column);
    void UpdateHint();
    void ShowNewRowHint(bool show);

    TfrmObjectEdit& FEditor;
    TqorObject* FObject = nullptr;
    TObjectServiceModel* FModel = nullptr;
    bool FSaved = false;
};

// The page maker the editor's registry takes for "tsService".
std::unique_ptr<IqorObjectEditPage> MakeObjectServicePage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
