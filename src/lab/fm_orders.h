#pragma once
// TfmOrders "Objednávky": the laboratory's orders of the current customer
// with their items and PDF attachments, as a list or as the card of one
// order; the plans of orders are made from here. TfrmOrderFounds
// "Přehled nalezených záznamů" lists what a search by calibration protocol
// found.

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QWidget;
class TdmCV;
class TfrmKVK;
class TqorCustomer;

class TfrmOrderFounds : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOrderFounds(QWidget* parent = nullptr);
    // Rows of (order_id, kvk_id, customer_id).
    void SetRows(const QList<QList<QVariant>>& rows);
    QTableWidget* grFounds = nullptr;
    QPushButton* btnBack = nullptr;
};

class TfmOrders : public QDialog {
    Q_OBJECT
public:
    // Needs dmCV (CreateDmCV before) and binds it to the customer.
    explicit TfmOrders(TqorCustomer* customer, QWidget* parent = nullptr);
    ~TfmOrders() override;

    // The colour of an order row by its state; invalid: the default colours.
    static QColor OrderStateColor(const QVariant& state);
    // An attachment's name as stored: the file name without folders, cut to
    // the column's 40 characters with its extension kept.
    static QString AttachmentName(const QString& path);

    void NewOrder();
    // "Vybrat zákazníka": the order takes the picked address and department.
    void PickCustomer();
    void AddAttachment();
    void UploadAttachment();
    void DownloadAttachment();
    void ShowAttachment();
    void SearchByProtocol();
    // The plan of the current order ("KVK č.").
    void OpenKvk();
    // "Založit KVK (auto)": plans for this and every following order without one.
    void AutoKvk();
    void AddItem();
    void Print();
    void ToggleView();

    // What the window asks of the program (tests replace them).
    std::function<void(const QString&)> ShowMessage;
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> InputQuery;
    // A PDF to attach; empty when cancelled.
    std::function<QString()> OpenFileName;
    // Where to save an attachment, proposing a name; empty when cancelled.
    std::function<QString(const QString& proposed)> SaveFileName;
    std::function<bool(const QUrl&)> OpenUrl;
    // The folder attachments are shown from.
    std::function<QString()> TempFolder;
    // The address book in select mode: the statutory address and the
    // department picked (-1 when none); false when nothing was picked.
    std::function<bool(int& statutoryId, int& departmentId)> PickAddress;
    // Shows the plan window of an order (default: modal).
    std::function<void(TfrmKVK&)> RunKvk;
    std::function<void(TfrmOrderFounds&)> RunFounds;
    std::function<void()> ShowReport;

    // Components by name.
    QStackedWidget* pcOrders = nullptr;
    QTableView* grOrders = nullptr;
    QWidget* pnlOrderCard = nullptr;
    QLineEdit* edOrderNumber = nullptr;
    QComboBox* cbOrderState = nullptr;
    QDateEdit* deOrderCreated = nullptr;
    QDateEdit* deOrderRecieved = nullptr;
    QComboBox* cbOrderChannel = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edCustName = nullptr;
    QPushButton* btnPickCustomer = nullptr;
    QLineEdit* edCustStreet = nullptr;
    QLineEdit* edCustTown = nullptr;
    QLineEdit* edCustPostcode = nullptr;
    QLineEdit* edDeptName = nullptr;
    QLineEdit* edDeptStreet = nullptr;
    QLineEdit* edDeptTown = nullptr;
    QLineEdit* edDeptPostcode = nullptr;
    QPlainTextEdit* mOrderNote = nullptr;
    QTabWidget* pcOrderDetail = nullptr;
    QTableView* grItems = nullptr;
    QPushButton* btnAddItem = nullptr;
    QTableView* grFiles = nullptr;
    QPushButton* btnFileUpload = nullptr;
    QPushButton* btnFileDownload = nullptr;
    QPushButton* btnOverviewDetail = nullptr;
    QPushButton* btnAddAttachment = nullptr;
    QPushButton* btnShowAttachment = nullptr;
    QPushButton* btnSearchKL = nullptr;
    QPushButton* btnAutoKvk = nullptr;
    QPushButton* btnNewOrder = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnBack = nullptr;

    TdmCV* Dm() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void StoreNote();
    void BuildCard();
    void LoadCard();
    void StoreField(const QString& field, const QVariant& value);
    void UpdateButtons();
    int CurrentOrderId() const;
    bool ReadAttachment(QByteArray& content, QString& name);
    void StoreAttachment(bool newRow, const QByteArray& content, const QString& name);
    void Message(const QString& text);

    QPointer<TdmCV> FDm;
    TqorCustomer* FCustomer = nullptr;
    QList<std::pair<QWidget*, QString>> FCardFields;
    QStringList FItemNames;
    bool FLoading = false;
    bool FNoteDirty = false;
};
