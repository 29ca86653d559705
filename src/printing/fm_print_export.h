#pragma once
// The print and export dialog "Tisk / export dat": prints a set of rows
// another window has loaded (object data with kind 1, a journal with kind
// 5) as chart or table, exports chosen columns as text, stores and sends a
// validation record of the data and prepares an e-mail with the chart.
//
//   TPrintExport dlg;            // without owner
//   dlg.SetParams(&params);      // the list stays the caller's
//   dlg.exec();

#include <QDialog>

#include <functional>
#include <memory>

class IqorDataTable;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TdmPrint;
class TqorParamList;

class TPrintExport : public QDialog {
    Q_OBJECT
public:
    explicit TPrintExport(QWidget* parent = nullptr);
    ~TPrintExport() override;

    // Keeps the request (not owned) and fills the controls from it.
    void SetParams(TqorParamList* pl);

    // The print action of "Tisk" and "Náhled".
    void PrintExecute();
    // "Export dat"; false when nothing was written (declined, refused, failed).
    bool ExportExecute();
    // "Export naměřených dat": stores the record and sends every unsent one.
    void ExportMeasuredExecute();
    // "Odeslat neodeslané".
    void SendUnsentExecute();
    // "Odeslat data": the e-mail with the chart.
    void SendDataExecute();

    // The validation record of the data (ANSI bytes, CR LF) and its hash:
    // MD5 as 32 upper-case hex digits, then SHA-1 of those as 40.
    QByteArray ValidationRecord() const;
    static QByteArray ValidationHash(const QByteArray& record);
    // Caption of a field in the check list.
    static QString FieldCaption(const QString& fieldName);

    // What the dialog asks of the rest of the program (working defaults).
    std::function<bool(const QString&)> Ask;         // warning, Yes/No, No preselected
    std::function<void(const QString&)> Inform;      // plain notice
    std::function<QString(const QString&)> SaveFileName;  // the save dialog
    TdmPrint* Printer = nullptr;                     // default: dmPrint
    QString SupportAddress;                          // the maker's support address
    // The mail client: the arguments of xdg-email; true when it started.
    std::function<bool(const QStringList& args)> RunMailClient;
    // Stores the record, sends the unsent ones (accepted count, below 1 a failure).
    std::function<void(const QString& objectId, const QString& hash, const QString& record)> StoreRecord;
    std::function<int()> SendRecords;
    // Whether the logged-in user is the superuser, and the current customer.
    std::function<bool()> IsSuperUser;
    std::function<int()> CustomerId;

    // Controls by name (tests find them with findChild as well).
    QTabWidget* pcMain = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QRadioButton* rbChart = nullptr;
    QRadioButton* rbTable = nullptr;
    QSpinBox* seColumns = nullptr;
    QComboBox* cbRatio = nullptr;
    QCheckBox* cbBold = nullptr;
    QLabel* lInfo = nullptr;
    QRadioButton* rbSeparator[6] = {};
    QLineEdit* edOther = nullptr;
    QLineEdit* edFile = nullptr;
    QListWidget* clbFields = nullptr;
    QComboBox* cbDecimal = nullptr;
    QCheckBox* cbHeader = nullptr;
    QPlainTextEdit* meProblem = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edObjectId = nullptr;
    QLineEdit* edRegulator = nullptr;
    QLineEdit* edDifference = nullptr;
    QLineEdit* edCapacity = nullptr;
    QLineEdit* edDescription = nullptr;
    QLabel* lValidationInfo = nullptr;
    QComboBox* cbPrinters = nullptr;
    QLabel* lPrinterStatus = nullptr;
    QLabel* lPrinterType = nullptr;
    QLabel* lPrinterLocation = nullptr;
    QLabel* lPrinterComment = nullptr;
    QCheckBox* cbPrintToFile = nullptr;
    QLineEdit* edPrintFile = nullptr;
    QPushButton* bPrintFile = nullptr;
    QSpinBox* seCopies = nullptr;
    QPushButton* bPrinterOK = nullptr;

private:
    void BuildUi();
    void FormCreate();
    void UpdateValidationTab();
    void PrinterChanged(int index);
    void SendResult(int sent);
    QString CellText(int row, int column, QChar decimal) const;

    TqorParamList* FParams = nullptr;  // not owned
    int FMainPrintType = -1;
    std::unique_ptr<IqorDataTable> MemData;
    bool FDataDetail = false;
    bool FModified = false;
    bool FControlsUpdating = false;
    QWidget* tsValidation = nullptr;
};

// The support address of the configuration file (key "SupportEmail" under
// the application settings), else the maker's default.
QString SupportMailAddress(const QString& configFileName);
