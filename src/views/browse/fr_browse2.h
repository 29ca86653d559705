#pragma once
// The browse view ("Přehled"): every object of the current customer with
// every column of its row, where the operator moves objects to another
// location, and each object's calibration plan per sensor.
//
// The grids hold copies of the model's values taken when SetCustomer runs;
// a move is written to the server and made in the model at once, so
// "Vrátit původní hodoty" shows the object where it went. Only the check box
// and the location edit: field and plan columns are never written back, so
// the grids do not offer to change them.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class TqorCustomer;
class TqorLocation;
class TqorObject;
class TqorObjectElement;

// Column tags: what a column shows.
inline constexpr int kTagCheck = -1;     // selection check box
inline constexpr int kTagLocation = -2;  // location list
inline constexpr int kTagKvk = -3;       // a value of the calibration plan

// One grid of the frame: rows of copied cell texts, a check box column and
// a location column that may be edited.
class TqorBrowseGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    struct RColumn {
        QString Caption;
        int Tag = 0;       // kind (above) or the field's position in the row
        QString Field;     // field name of the plan grid's field columns
        int Width = -1;    // -1: the grid's default
        bool Editable = false;
        bool CheckBox = false;
    };
    struct RRow {
        TqorObject* Object = nullptr;         // not owned
        TqorObjectElement* Element = nullptr; // sensor rows of the plan; not owned
        int Location = -1;                    // index in the location list
        bool Checked = false;
        int Active = -1;                      // plan "Aktivní": -1 none, 0, 1
        QStringList Cells;                    // by column; check and location columns empty
        bool Visible = true;
    };

    explicit TqorBrowseGrid(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Object rows in bold, so the sensor rows under them stand apart.
    bool BoldObjectRows = false;

    void Reset(std::vector<RColumn> columns, std::vector<TqorLocation*> locations);
    void AddRow(RRow row) { FRows.push_back(std::move(row)); }
    void EndFill();

    const std::vector<RColumn>& Cols() const { return FColumns; }
    const std::vector<TqorLocation*>& Locations() const { return FLocations; }
    std::vector<RRow>& Rows() { return FRows; }
    const RRow& Row(int r) const { return FRows[size_t(r)]; }
    // The shown text of a cell (the location column: the location's name).
    QString CellText(int r, int c) const;
    QStringList LocationNames() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<RColumn> FColumns;
    std::vector<TqorLocation*> FLocations;  // not owned
    std::vector<RRow> FRows;
};

class TfrBrowse2 : public QWidget {
    Q_OBJECT
public:
    explicit TfrBrowse2(QWidget* parent = nullptr);
    ~TfrBrowse2() override;

    // Prepares a new frame (the main window calls it once).
    void Initialize();
    // Fills both grids for the customer. An error while the first grid is
    // filled passes to the caller; one in the plan grid is shown and the
    // first grid stays.
    void SetCustomer(TqorCustomer* aCustomer);
    // Writes every changed location (one statement per moved object) and
    // moves the objects in the model.
    void btnSaveValuesClick();
    // SetCustomer again: unsaved changes in the grids are dropped.
    void btnRevertClick();
    // Filters the objects grid with the filter box's text.
    void nxFilterChange();
    void nxFilterButtonClick();
    // Opens the object of the row in the object editor on its plan page.
    void ngKVKCellDblClick(int ACol, int ARow);

    TqorCustomer* FCustomer = nullptr;  // not owned

    // ---- components ----------------------------------------------------------
    QWidget* pnlActions = nullptr;  // "Akce"
    QPushButton* btnSaveValues = nullptr;
    QPushButton* btnRevert = nullptr;
    QLineEdit* nxFilter = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsOverView = nullptr;
    QWidget* tsKVK = nullptr;
    QWidget* tsLogs = nullptr;
    QTableView* ngObjects = nullptr;
    QTableView* ngKVK = nullptr;
    QPlainTextEdit* memLog = nullptr;

    TqorBrowseGrid* ObjectsGrid() const { return FObjects; }
    TqorBrowseGrid* KvkGrid() const { return FKvk; }
    // Rows of the objects grid the filter lets through, in order.
    int VisibleObjectRows() const;

    // A plain message (a message box by default; tests record it).
    std::function<void(const QString&)> ShowPlain;

private:
    void BuildComponents();
    void FillKvk();
    // The upper-cased text of a row's cells, in column order, for the filter.
    void UpdateRowFilterText(int row);

    TqorBrowseGrid* FObjects = nullptr;
    TqorBrowseGrid* FKvk = nullptr;
    QSortFilterProxyModel* FObjectsView = nullptr;
    // Upper-cased cell texts of each objects row, separated by a character
    // no filter text holds (the filter then compares cell by cell).
    std::vector<QString> FRowFilterText;
};

// Letters a to z upper-cased; every other character stays as it is (so a
// letter with a diacritic mark only matches itself).
QString UpperAZ(const QString& s);
