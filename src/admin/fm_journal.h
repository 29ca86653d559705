#pragma once
// "Žurnál": the journal entries of a period, filtered by place, hardware,
// user and entry type; long texts amended with a signed line, new entries,
// print and export, and the course prints of freezers and sterilisers.

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDialog>
#include <QVariant>

#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class QToolButton;
class QTreeView;
class TMainDataModule;
class TqorDataSet;
class TqorJournalPickers;
class TqorLocationBase;
class TqorObject;
class TqorParamList;

// The journal rows of the main data module as a grid, optionally grouped by
// one column (groups in the order their first row comes).
class TqorJournalGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct RColumn {
        const char* Caption;
        const char* Field;
    };
    static const RColumn Columns[10];
    static constexpr int ObjectColumn = 5;
    static constexpr int HiddenColumn = 9;

    explicit TqorJournalGridModel(TqorDataSet* journal, QObject* parent = nullptr);

    // -1: no grouping.
    void SetGroupColumn(int column);
    int GroupColumn() const { return FGroupColumn; }
    // Visible row (record number) of an index; -1 for a group row.
    int RecNoOf(const QModelIndex& index) const;
    QModelIndex IndexOfRecNo(int recNo, int column = 0) const;
    // The text of a cell as shown.
    QString CellText(int recNo, int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void Rebuild();

    TqorDataSet* FJournal;
    int FGroupColumn = -1;
    std::vector<int> FFieldIndex;
    // Grouped: the group texts and the record numbers of each group.
    QStringList FGroups;
    std::vector<std::vector<int>> FGroupRows;
};

class TfrmJournal : public QDialog {
    Q_OBJECT
public:
    TfrmJournal(TMainDataModule* dm, TqorLocationBase* ALocation, TqorObject* AObject, QWidget* parent = nullptr);

    // Entry type preselected in the new-entry dialog (0 journal, 3 service request).
    int FJournalMode = 0;

    // Hooks a window cannot do itself; main() and tests fill them.
    struct THooks {
        // The print and export dialog over a parameter list; empty: "Tisk/Export dat" hidden.
        std::function<void(QWidget* parent, TqorParamList& params)> PrintExport;
        // A print request of the printing module (course prints); empty: "..." hidden.
        std::function<void(QWidget* parent, TqorParamList& params)> Print;
    };
    static THooks& Hooks();

    // "Vybrat data": false when the period is refused or the load failed.
    bool aLoadDataExecute();
    void aAddExecute();        // "Přidat"
    void aFunctionExecute();   // "Editovat" / "Uložit"
    bool SaveEdits();          // "Uložit": true when edit mode ended
    void aPrintExecute();      // "Tisk/Export dat"
    void aFreezingCourseExecute();
    void aSterilisationCourseExecute();
    // Builds the request of "Tisk/Export dat" from the pickers.
    void BuildPrintParams(TqorParamList& params);
    // The period of a course print and whether there were rows to print.
    bool FreezingCourse(QDateTime& start, QDateTime& end);
    void SterilisationCourse(QDateTime& start, QDateTime& end);
    bool EditMode() const { return FEditMode; }
    const QDateTime& DateFrom() const { return FDateFrom; }
    const QDateTime& DateTo() const { return FDateTo; }
    TqorJournalGridModel* GridModel() const { return FModel; }

    QTreeView* grJournal = nullptr;
    QPlainTextEdit* memDetail = nullptr;
    QGroupBox* gbFilter = nullptr;
    QComboBox* cbLocations = nullptr;
    QComboBox* cbObjects = nullptr;
    QComboBox* cbElements = nullptr;
    QComboBox* cbDataloggers = nullptr;
    QComboBox* cbModules = nullptr;
    QComboBox* cbUsers = nullptr;
    QComboBox* cbJournalTypes = nullptr;
    QDateEdit* dtDF = nullptr;
    QTimeEdit* dtTF = nullptr;
    QDateEdit* dtDT = nullptr;
    QTimeEdit* dtTT = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnMore = nullptr;
    QMenu* pmMore = nullptr;
    QAction* aFreezingCourse = nullptr;
    QAction* aSterilisationCourse = nullptr;
    QLabel* lStatus = nullptr;
    QPushButton* bAdd = nullptr;
    QPushButton* bFunction = nullptr;
    QPushButton* bOK = nullptr;
    QMenu* pmGrid = nullptr;
    QTimer* tmLoad = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void SetEditMode(bool on);
    void PrintCourse(const QDateTime& start, const QDateTime& end);
    void ShowCurrent();
    void MemoEdited();
    void ShowObjectId(const QModelIndex& index);
    void ShowStatus(const QString& text);
    int Message(const QString& text, int type, std::initializer_list<int> buttons = {}, int active = 0);
    bool CloseQuery();
    QDateTime PickerDateTime(const QDateEdit* d, const QTimeEdit* t) const;

    TMainDataModule* FDm;
    TqorLocationBase* FLocation;
    TqorObject* FObject;
    TqorJournalPickers* FPickers = nullptr;
    TqorJournalGridModel* FModel = nullptr;
    bool FEditMode = false;
    bool FShowing = false;
    QString FCurrentUsername;
    QDateTime FDateFrom, FDateTo;
    bool FLoadedOnce = false;
};
