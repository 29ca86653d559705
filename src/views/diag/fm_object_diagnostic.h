#pragma once
// "Diagnostika objektů": checks the boxes of chosen locations of the
// current customer (last data, last GPS fix and its address, sensors,
// firmware versions), a 60-day GPS trail, run statistics, an alarm report
// of the runs, the delay of the first GPS fix and, for customers with bar-code
// readers, the bar-code, trip-order and reader pages.
//
// The window never waits on the network: a position missing from the
// address cache is asked on a worker thread while the event loop runs, and
// "Zrušit" ends the check even while an answer is pending.

#include "views/diag/u_frozen_tree.h"
#include "views/diag/u_object_stat.h"

#include <QDateTime>
#include <QDialog>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TqorCustomer;
class TqorDataSet;
class TqorDataSetModel;
class TqorObject;

class TfmObjectDiagnostic : public QDialog {
    Q_OBJECT
public:
    TfmObjectDiagnostic(QWidget* parent, TqorCustomer* customer);
    ~TfmObjectDiagnostic() override;

    // Column indexes of the run tree `ng` by component name ("ngcHAMCnt"); -1 when unknown.
    static int RunColumn(const QString& name);

    // ---- the actions (public for the tests and tools) -----------------------
    void RefreshPage();          // "Aktualizovat"
    void CheckObjects();         // the object check of "Objekty"
    void ShowGpsDetail();        // the trail of the selected object
    void EvaluateRuns(bool report);
    void EvaluateGpsDelay();
    void BarCodeSummary();
    void BarCodeDetail();        // Button5
    void TripOrders();           // Button6
    void ReaderSearch();         // Button7
    // Writes the active page's grid; false with a message when it failed.
    bool ExportTo(const QString& fileName, QString& error);
    // The chart of a row of `ng` or `ngReport` through the data window's opener.
    void ShowChart(QTreeWidgetItem* item);
    // The address answer of a position: from the cache, or asked on a worker
    // while the event loop runs; empty when stopped or nothing came.
    QString LookupAddress(double lat, double lon);
    // A part of an answer; "---" when missing (a failure logs part + " err").
    QString AddressPart(const QString& answer, const QString& part);
    void Log(const QString& text);
    void RebuildRows();

    TqorCustomer* FCustomer = nullptr;  // not owned
    int fmState = 0;
    QString FOldGpsDetail;
    std::unique_ptr<TqorObjectsStat> oObjectS;
    // Statements and HTTP requests of the last check (tests, log).
    int FGpsQueries = 0;

    QListWidget* clbLocation = nullptr;
    QCheckBox* cbMark = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnBack = nullptr;
    QProgressBar* pgBar = nullptr;
    QTabWidget* pgMain = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* tsGpsDetail = nullptr;
    QWidget* tsStatistic = nullptr;
    QWidget* tsReport = nullptr;
    QWidget* tsBarCode = nullptr;
    QWidget* tsPKJ = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* tsGPSDelay = nullptr;
    QTableWidget* ngObjects = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QTableWidget* ngGpsDetail = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* btnngsExpand = nullptr;
    TFrozenColumnsTree* ng = nullptr;
    QDateEdit* dtReportFrom = nullptr;
    QDateEdit* dtReportTo = nullptr;
    QTreeWidget* ngReport = nullptr;
    QDateEdit* dtGPDDelay = nullptr;
    QTableWidget* ngGPSDelay = nullptr;
    // Bar codes and trip orders.
    QDateEdit* dtBarCodeStart = nullptr;
    QDateEdit* dtBarCodeEnd = nullptr;
    QTableView* XDBGrid1 = nullptr;
    QTableView* XDBGrid2 = nullptr;
    QTableView* grPKJ = nullptr;
    QTableView* XDBGrid3 = nullptr;
    QRadioButton* rbValues = nullptr;
    QRadioButton* rbByObject = nullptr;
    QWidget* rbbarCodeDetailType = nullptr;
    QPushButton* Button5 = nullptr;
    QDateEdit* dtPKJ = nullptr;
    QPushButton* Button6 = nullptr;
    QLineEdit* edBarCodeSN = nullptr;
    QPushButton* Button7 = nullptr;
    TqorDataSet* nxQuery1 = nullptr;
    TqorDataSet* nxQuery2 = nullptr;
    TqorDataSet* qPKJ = nullptr;
    TqorDataSet* nxqBarCodeSN = nullptr;

private:
    QSqlDatabase ServerDb() const;
    QString ServerConnectionName() const;
    std::vector<TqorObject*> CheckedObjects() const;
    void BuildObjectRows(QTableWidget* grid);
    void UpdateVersions();
    void CheckObjectRow(int row);
    void FillLoggerCells(int row, TqorObject* o);
    void FillRunRow(QTreeWidgetItem* item, const TqorObjectStat& s, const QString& interval);
    void ColourRunRow(QTreeWidgetItem* item);
    void FillRunTree();
    void FillReport();
    void Export();
    QString BarCodeOrders() const;
};
