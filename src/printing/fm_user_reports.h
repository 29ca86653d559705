#pragma once
// "Uživatelské tiskové sestavy": an overview of the current customer's
// objects with the columns the operator chooses and orders, for the
// locations and objects ticked, printed (kind 7) or exported as CSV.

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class TdmPrint;
class TqorCustomer;
class TqorObjectCheckTree;

class TfrmUserReports : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserReports(TqorCustomer* aCustomer, QWidget* parent = nullptr);

    // Moves the column item at `from` to `to` and selects it (what a drag does).
    void MoveField(int from, int to);
    void CheckAllFields(bool checked);
    void PrintExecute();
    // The CSV export; false when nothing was written.
    bool ExportExecute();
    // The whole export text: all columns in table order, every object of the customer.
    static QString ExportText(TqorCustomer* customer);

    TdmPrint* Printer = nullptr;  // default: dmPrint
    std::function<QString(const QString& proposed)> SaveFileName;  // the save dialog
    std::function<void(const QString&)> Inform;
    std::function<void(const QString&)> ShowError;

    TqorCustomer* FCustomer = nullptr;  // not owned
    int ItemMoveStart = -1;
    QListWidget* clbFields = nullptr;
    TqorObjectCheckTree* tvObjects = nullptr;
    QPushButton* bCheckAll = nullptr;
    QPushButton* bUncheckAll = nullptr;
    QPushButton* bPrint = nullptr;
    QPushButton* bExport = nullptr;
};
