#pragma once
// TfrmCustomerEdit "Nastavení zákazníka": one customer database and the
// workstation that runs: the customer's row and address, its locations'
// order, per-workstation switches and address blocks, the workstation's
// display, sound and control-room settings and the customer's mail, proxy,
// service and print settings. Opened read-only it is "Informace o
// zákazníkovi". With cetInstall it is the workstation installation page
// (fm_customeredit_install.cpp).

#include "admin/u_customeredit_lists.h"
#include "core/base/u_global_constant.h"
#include "core/data/u_install.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMainDataModule;
class TqorCustomer;

// The address picked in the address book: its statutory row and the
// department row, by the address book's column names.
struct RAddressChoice {
    QVariantMap Statutory;
    QVariantMap Department;
};

class TfrmCustomerEdit : public QDialog {
    Q_OBJECT
public:
    TfrmCustomerEdit(QWidget* AOwner, TqorCustomer* AqorCustomer, TCustomerEditType CustomerEditType,
                     TMainDataModule* dm = nullptr);
    // Read-only customer information; the text is not used.
    TfrmCustomerEdit(QWidget* AOwner, TqorCustomer* AqorCustomer, TCustomerEditType CustomerEditType,
                     const QString& edit, TMainDataModule* dm = nullptr);
    ~TfrmCustomerEdit() override;

    // ---- what the program (or a test) puts in -------------------------------
    // A plain message box.
    std::function<void(const QString&)> ShowPlain;
    // The address book in select mode; false when nothing was picked.
    std::function<bool(QWidget* parent, RAddressChoice& choice)> PickAddress;
    // After a save: the customer view re-reads its location order and
    // visibility, the main window re-applies its view buttons.
    std::function<void()> AfterSave;
    // The wave-out volume (device, both channels).
    std::function<bool(int device, quint32 volume)> SetVolume;
    // Scheme and host of the maker's service system (plain HTTP).
    QString ServiceHttpBase = QStringLiteral("http://services.tavrin.cz");
    // The program whose configuration and launchers the installation writes.
    QString ExePath;
    // How long the server search waits for the server.
    int SearchTimeoutMs = 10000;

    bool EditMode() const { return FEditMode; }
    bool InformationMode() const { return FInformation; }
    TCustomerEditType EditType() const { return FEditType; }

    // ---- actions --------------------------------------------------------------
    void aEditExecute();
    // False when the save failed or was refused (edit mode stays).
    bool aPostExecute();
    void aCopyToCompanyExecute();
    void aSendMailExecute();
    void aInternetTestExecute();
    void aProxyExecute();
    // The address book for the focused location row.
    void aLocationCompanyExecute();

    // ---- the location grid ------------------------------------------------------
    // Rows in the grid's order (ascending order value, equal ones as filled).
    const QList<RLocationRow>& LocationRows() const { return FLocRows; }
    // Remembers the order values of these grid rows (first selected first).
    void StartLocationDrag(const QList<int>& gridRows);
    // Drops the remembered rows on a grid row; false when refused (no drag,
    // not in edit mode, or the target is the focused row).
    bool DropLocationOn(int gridRow);

    // ---- the installation page ------------------------------------------------------
    void aServerSearchExecute();
    void aServerLoginExecute();
    void aServerSelectExecute();
    // False when refused or failed (the window stays open).
    bool aInstallExecute();
    // The workstations registered in this window's life (database,
    // customer, client identifier).
    const QList<TqorInstall::RInstalledCustomer>& Workstations() const { return FWorkstations; }
    // The selected customer rows in the order of their selection.
    QList<QTreeWidgetItem*> SelectedCustomers() const { return FSelectedCustomers; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildCustomerTab();
    QWidget* BuildCompanyTab();
    QWidget* BuildSystemTab();
    QWidget* BuildWebTab();
    QWidget* BuildServiceTab();
    QWidget* BuildViewTab();
    QWidget* BuildTechTab();
    QWidget* BuildObjectTab();
    QWidget* BuildDiagTab();
    QWidget* BuildInstallTab();
    void OpenCustomerMode();
    void OpenInstallMode();
    void FillContactUsers();
    void LoadCustomerFields();
    void LoadLocations();
    void LoadClientSettings();
    void LoadImages();
    void LoadCustomerSettings();
    void SaveLocations();
    void SaveCustomerFields();
    void SaveCustomerSettings();
    void SaveClientSettings();
    void SetEditMode(bool on);
    void UpdateChangeMarks();
    void ShowLocations();
    void LocationCellChanged(int row, int column);
    void ApplyAddress(int gridRow, const RAddressChoice& choice);
    void QueueCheck();
    // The company list and its card.
    void FillCompanyList();
    void ShowCompanyCard();
    void CompanyCardEdited(QTreeWidgetItem* item, int column);
    void CompanyInsert();
    bool PostCompany();
    // Install page helpers.
    void UpdateSearchCaption();
    RInstallServer InstallServer() const;
    void SetSearching(bool on);

    enum TBindKind { bkText, bkMemo, bkInt, bkBool, bkIndex };
    // A setting of the table shown by one control; Default is the read
    // default of numbers and of the workstation's booleans.
    struct RSettingBind {
        const char* Key;
        TBindKind Kind;
        int Default;
        QWidget* Widget;
    };
    void ReadBind(const RSettingBind& b, const QString& text, bool customer);
    QString BindText(const RSettingBind& b, bool customer) const;
    QList<RSettingBind> FClientBinds;
    QList<RSettingBind> FCustomerBinds;

    int Message(const QString& text, int type, int buttons, int active);
    void Plain(const QString& text);

    TMainDataModule* FDm;           // not owned
    TqorCustomer* FCustomer;        // not owned
    TCustomerEditType FEditType;
    bool FInformation = false;
    bool FEditMode = false;
    bool FLoading = false;
    QList<int> FDragOrders;
    QList<RLocationRow> FLocRows;
    // Address columns picked for a location, written when the editor saves.
    QHash<int, QList<QPair<QString, QString>>> FPendingAddress;
    QList<TqorInstall::RInstalledCustomer> FWorkstations;
    QList<QTreeWidgetItem*> FSelectedCustomers;
    bool FCompanyChanged = false;

public:
    // ---- components by their names -------------------------------------------------
    QTabWidget* PageControl = nullptr;
    QPushButton* btnFunction = nullptr;  // "Editovat" / "Uložit" / "Instalovat"
    QPushButton* btnCancel = nullptr;    // "Zpět"
    QAction* aEdit = nullptr;
    QAction* aPost = nullptr;
    QAction* aCancel = nullptr;
    QAction* aCopyToCompany = nullptr;
    QAction* aServerSearch = nullptr;
    QAction* aServerLogin = nullptr;
    QAction* aServerSelect = nullptr;
    QAction* aInstall = nullptr;
    QWidget* tsCustomer = nullptr;
    QWidget* tsCompany = nullptr;
    QWidget* tsSystem = nullptr;
    QWidget* tsWeb = nullptr;
    QWidget* tsService = nullptr;
    QWidget* tsView = nullptr;
    QWidget* tsTech = nullptr;
    QWidget* tsObject = nullptr;
    QWidget* tsDiag = nullptr;
    QWidget* tsInstall = nullptr;
    QGroupBox* gbInfo = nullptr;
    QTableWidget* tvLocations = nullptr;
    QListWidget* clbHintField = nullptr;
    QListWidget* clbOeHide = nullptr;
    QSlider* tbLoudness = nullptr;
    QComboBox* cbImage = nullptr;
    QComboBox* cbContactUser = nullptr;
    QComboBox* cbDepartmentContactUser = nullptr;
    QListWidget* lvCompanies = nullptr;
    QTreeWidget* cvCompany = nullptr;
    QPlainTextEdit* memoMail = nullptr;
    QPlainTextEdit* memoWebLog = nullptr;
    // The installation page.
    QComboBox* cbLanguage = nullptr;
    QLineEdit* edServerAddress = nullptr;
    QLineEdit* edInstance = nullptr;
    QSpinBox* sePort = nullptr;
    QLineEdit* edDbUser = nullptr;
    QLineEdit* edDbPassword = nullptr;
    QLineEdit* edPcName = nullptr;
    QLineEdit* edOs = nullptr;
    QLineEdit* edIpAddress = nullptr;
    QLineEdit* edMacAddress = nullptr;
    QLineEdit* edPlace = nullptr;
    QCheckBox* cbDesktopShortcut = nullptr;
    QCheckBox* cbStartupShortcut = nullptr;
    QLabel* lSearching = nullptr;
    QTableWidget* tvServers = nullptr;
    QTreeWidget* tvCustomers = nullptr;
    QPushButton* btnServerSearch = nullptr;
    QPushButton* btnServerLogin = nullptr;
};

// The window open meanwhile (one at a time); null otherwise.
extern QPointer<TfrmCustomerEdit> frmCustomerEdit;
