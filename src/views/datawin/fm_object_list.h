#pragma once
// The object data window "Výpis objektu": an object's recorded data over a
// chosen period as a chart with a cross-hair read-out, a table of readings
// grouped by day and a statistics table; the settings page chooses the data
// source, the service data and the chart events. Rows can be deleted and a
// gap completed from an equally long stretch of data.

#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_data.h"
#include "views/datawin/u_object_list_loader.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QTableView;
class QTreeWidget;
class TqorLocationBase;
class TqorObject;

// What the window asks of the rest of the program. Each member has a working
// default (the main data module, the model's customer, Qt's message box);
// tests and the main window may replace them.
struct TObjectListHooks {
    // The current customer's id; default: the main data module's customer,
    // else the object's.
    std::function<int(const TqorObject&)> CurrentCustomerId;
    // Bit of the logged-in user's level; default: the main data module.
    std::function<bool(int)> IsRight;
    // The workstation setting setup1 and its store (default: read through the
    // model's customer; not stored without a hook).
    std::function<QString(const TqorObject&)> ReadSetup1;
    std::function<void(const TqorObject&, const QString&)> StoreSetup1;
    // A plain notice and a Yes/No question (true for Yes).
    std::function<void(const QString&)> Notice;
    std::function<bool(const QString&)> Confirm;
    // The warning of an invalid period.
    std::function<void(const QString&)> Warning;
};
TObjectListHooks& ObjectListHooks();

// One row of the axis settings the window keeps per analog show type.
struct TObjectListAxisRow {
    QString Name;
    int ScaleType = 1;
    double From = 0;
    double To = 30;
    int ShowType = 0;
};

class TfrmObjectList : public QDialog {
    Q_OBJECT
public:
    TfrmObjectList(QWidget* AOwner, TqorLocationBase* ALocation, TqorObject* AObject);
    ~TfrmObjectList() override;

    // Sets the pickers to the period and loads it.
    void ShowChart(const QDateTime& aFrom, const QDateTime& aTo);
    // Starts loading the period of the pickers on the worker thread; false
    // when the period was refused. A load still running is cancelled.
    // DataLoaded follows when the data are shown (or the load failed).
    bool aShowDataExecute();
    // A load runs: the progress is shown and the old data stay until it ends.
    bool Loading() const;
    // Quick periods by tag: 1 month, 2 week, 3 day, 4 hour (ending now).
    void ApplyQuickPeriod(int tag, const QDateTime& now = QDateTime::currentDateTime());
    // The operator's actions on recorded rows.
    void DeleteFocusedRow();
    // "Tisk/Export dat": the print and export dialog over the loaded data.
    void aPrintExportExecute();
    void AddDataStep();
    void aSaveConfigDataExecute();
    void aLoadConfigDataExecute();
    // Writes setup1 from the check lists ("e,s").
    QString Setup1Text() const;
    void ApplySetup1(const QString& text);

    // State the openers and tests read.
    TqorChart* FqorChart = nullptr;  // owned by the window (Qt parent)
    QDateTime FSelectedTime;
    std::vector<TElementStatistics> FElementsStatistics;
    TqorLocationBase* FqorLocation = nullptr;  // not owned
    TqorObject* FqorObject = nullptr;          // not owned
    bool FInSetupWindow = false;
    QDateTime deFromDate, deToDate;
    std::array<QDateTime, 3> AddData;
    int AddDataTag = 0;
    std::vector<TObjectListAxisRow> AxisRows;

    // The last successful load (MemData); null before it or after a failure.
    const TqorObjectListData* MemData() const { return FMemData.get(); }
    TqorObjectListModel* TableModel() const { return FModel; }
    const QString& LastTable() const { return FLastTable; }
    QVector<TqorServiceRow> ServiceRows;
    std::vector<QString> BarCodes;

    QDateEdit* dtDStart = nullptr;
    QDateEdit* dtDStop = nullptr;
    QTimeEdit* dtTStart = nullptr;
    QTimeEdit* dtTStop = nullptr;

Q_SIGNALS:
    // The newest load ended: chart, table and statistics show its data (ok),
    // or its error was reported.
    void DataLoaded(bool ok);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void BuildUi();
    void OnLoaded(std::shared_ptr<TqorObjectListResult> r);
    void ShowProgress(const QString& text);
    void HideProgress();
    void FillTable();
    void FillStatistics();
    void DrawEvents();
    void OnMouseValue(const QDateTime& t);
    void MoveIntervalBox(int page);
    std::vector<TqorObjectListColumn> MakeColumns() const;
    QSqlDatabase ServerDb() const;

    std::unique_ptr<TqorObjectListData> FMemData;
    std::vector<TqorObjectListColumn> FColumns;
    TqorObjectListModel* FModel = nullptr;
    QString FLastTable;
    bool FLastWide = true;
    bool FShownOnce = false;
    TqorObjectListLoader* FLoader = nullptr;  // owned (Qt parent)
    bool FShowSql = false;                    // Ctrl was held when the load was asked for

    QTabWidget* FPages = nullptr;
    QGroupBox* gbInterval = nullptr;
    QGroupBox* gbChart = nullptr;
    QTreeWidget* tlValues = nullptr;
    QLabel* lStatus = nullptr;
    QProgressBar* pbLoad = nullptr;
    QLabel* lNoData = nullptr;
    QTableView* tvObjectList = nullptr;
    QTableWidget* tvStatistics = nullptr;
    QCheckBox* cbDataCut = nullptr;
    QListWidget* clbChartEvents = nullptr;
    QListWidget* clbService = nullptr;
    QRadioButton* rbUserData = nullptr;
    QRadioButton* rbDetailData = nullptr;
    QPushButton* bDelete = nullptr;
    QPushButton* bPrintExport = nullptr;
    QPushButton* bAddData = nullptr;
    QPushButton* bDisplaySetup = nullptr;
    QAction* aShowData = nullptr;
    QAction* aOK = nullptr;
    QPointer<QCPGraph> BarCodeReader;
};
