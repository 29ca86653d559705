#pragma once
// "Definice hromadných tisků": the customer's named mass-print definitions
// (period, format, layout, journal, detail, daily averages) with their
// objects in order; a definition runs for its period as one print of
// several objects and may then move on to the next period.
// "Nastavení parametrů tiskové sestavy" edits one definition.

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TcxDataSource_MassPrinting;
class TdmPrint;
class TqorCustomer;
class TqorMassPrinting;
class TqorMassPrintings;
class TqorObject;
class TqorParamList;
struct TcxTableView;

class TfmGroupPrintEditItem : public QDialog {
    Q_OBJECT
public:
    explicit TfmGroupPrintEditItem(QWidget* parent = nullptr);

    void SetPrintItem(TqorMassPrinting* aItem);
    // "Uložit": the checks (the last failing one shown), then the fields
    // into the definition and OK. False when a check failed.
    bool SaveExecute();

    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    std::function<void(const QString&)> ShowMessage;

    TqorMassPrinting* FItem = nullptr;  // not owned
    QLineEdit* edName = nullptr;
    QDateEdit* deStart = nullptr;
    QTimeEdit* teStart = nullptr;
    QComboBox* cbInterval = nullptr;
    QComboBox* cbFormat = nullptr;
    QComboBox* cbOrientation = nullptr;
    QSpinBox* seCount = nullptr;
    QCheckBox* cbJournal = nullptr;
    QCheckBox* cbDetail = nullptr;
    QCheckBox* cbAverage = nullptr;
    QPushButton* bSave = nullptr;
    QPushButton* bBack = nullptr;

private:
    void FormatChanged(int index);
};

class TfrmGroupPrint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGroupPrint(TqorCustomer* aCustomer, QWidget* parent = nullptr);
    ~TfrmGroupPrint() override;

    // Reads the customer's definitions (only those with an object in a
    // visible location unless `all`), binds the grid and focuses the first.
    void LoadPrintings(bool all);
    void SetEditMode(bool aEditMode);
    bool EditMode() const { return FEditMode; }

    // The buttons.
    void EditSaveExecute();  // "Editovat" / "Uložit"
    void BackExecute();      // "Zpět"
    void AddExecute();       // "Přidat"
    void EditExecute();      // "Upravit"
    void DeleteExecute();    // "Smazat"
    void PrintExecute();     // "Tisk"

    // Drag and drop, as the mouse does it.
    // A tree node (object or location) dropped on the list.
    void DropTreeNodeOnList(QTreeWidgetItem* node);
    // The list's selected object dropped on a tree node.
    void DropListItemOnTree(QTreeWidgetItem* target);
    // A list item dragged over another one (ItemMoveStart remembers it).
    void StartListMove(int row);
    void MoveListItemOver(int row);

    // The period of a run: end = start + 24 h, 7 days or 1 calendar month.
    static QDateTime PeriodEnd(const QDateTime& start, int interval);
    // The run's request (items 2, 20, 21 and, for journal styles, 60);
    // serial numbers of objects that no longer exist are left out, as the
    // list leaves them out.
    void BuildRequest(TqorParamList& pl, TqorMassPrinting* p, const QDateTime& start, const QDateTime& end) const;
    // The question before a run.
    static QString RunQuestion(const QString& name, const QDateTime& start, const QDateTime& end, const QDateTime& now,
                               bool* warning = nullptr);

    TqorMassPrinting* Focused() const;
    void FocusRow(int sourceRow);

    // What the window asks of the rest of the program (working defaults).
    std::function<bool()> CheckEditRight;
    std::function<bool(const QString& text, bool warning)> Ask;  // Yes preselected
    std::function<void(const QString&)> ShowMessage;
    std::function<void(const QString&)> ShowError;
    // The definition dialog; true on OK.
    std::function<bool(TqorMassPrinting*)> EditItem;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    TdmPrint* Printer = nullptr;  // default: dmPrint

    TqorCustomer* FCustomer = nullptr;  // not owned
    std::unique_ptr<TqorMassPrintings> FPrintings;
    std::unique_ptr<TcxTableView> FView;
    std::unique_ptr<TcxDataSource_MassPrinting> FDataSource;
    bool FEditMode = false;
    int ItemMoveStart = -1;

    QTableView* grPrintings = nullptr;
    QSortFilterProxyModel* FSorted = nullptr;
    QTreeWidget* tvObjects = nullptr;
    QListWidget* lbObjects = nullptr;
    QPushButton* bAdd = nullptr;
    QPushButton* bEdit = nullptr;
    QPushButton* bDelete = nullptr;
    QPushButton* bEditSave = nullptr;
    QPushButton* bBack = nullptr;
    QPushButton* bPrint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillObjectLists();
    void RebindGrid();
    // The grid read again, the focus kept on the definition.
    void RefreshGrid(TqorMassPrinting* focus);
    QListWidgetItem* AddListObject(TqorObject* o, int row = -1);
    TqorObject* FindObject(const QString& serial) const;
};
