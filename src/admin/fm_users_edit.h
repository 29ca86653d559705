#pragma once
// The users editor "Evidence uživatelů": the users of the current customer
// with their details, rights bits and permitted locations, over the main data
// module's mdUsersEdit. Passwords are stored as salted check values only.

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class TMainDataModule;

class TfrmUsersEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsersEdit(TMainDataModule* dataModule, QWidget* parent = nullptr);

    // The main window's command: logs a user in when nobody is, loads the
    // users (only his own row for a user without the users right), shows the
    // editor modally, then reloads the login list and checks a one-shot user
    // out. False when nobody logged in.
    static bool Execute(TMainDataModule* dataModule, QWidget* parent = nullptr);

    // Rights list items in list order: caption and bit of LEVEL.
    struct RRightItem {
        const char* Caption;
        int Bit;
    };
    static const RRightItem RightItems[16];
    // The placeholder shown while browsing a user with a stored password.
    static const QString PasswordPlaceholder;

    QTabWidget* PageControl = nullptr;
    QWidget* tsGrid = nullptr;
    QWidget* tsDetail = nullptr;
    QTableView* grid = nullptr;
    QLineEdit* ePERSONAL_ID = nullptr;
    QLineEdit* eFIRST_NAME = nullptr;
    QLineEdit* eLAST_NAME = nullptr;
    QComboBox* cbTITLE1 = nullptr;
    QComboBox* cbTITLE2 = nullptr;
    QLineEdit* eDEPARTMENT = nullptr;
    QLineEdit* eUSER_FUNCTION = nullptr;
    QLineEdit* ePHONE1 = nullptr;
    QLineEdit* ePHONE3 = nullptr;
    QLineEdit* eEMAIL1 = nullptr;
    QLineEdit* eCARDID = nullptr;
    QCheckBox* cbACTIVE = nullptr;
    QLineEdit* ePassword = nullptr;
    QLabel* lRights = nullptr;
    QListWidget* clbRights = nullptr;
    QLabel* lLocations = nullptr;
    QListWidget* clbLocations = nullptr;
    QAction* aInsert = nullptr;
    QPushButton* bInsert = nullptr;
    QPushButton* bBack = nullptr;
    QPushButton* bFunction = nullptr;
    QPushButton* bPrior = nullptr;
    QPushButton* bNext = nullptr;

    bool PasswordChanging = false;

    void FunctionClick();  // "Editovat" / "Uložit"
    void InsertClick();
    void PriorClick();
    void NextClick();
    // Fills the detail fields and lists from the current row.
    void ShowRow();
    // The enabling rules of the current state.
    void UpdateState();

protected:
    void closeEvent(class QCloseEvent* event) override;
    void reject() override;

private:
    bool Editing() const;
    bool Administering() const;
    bool Save();
    void PasswordEdited(const QString& text);
    void FillLocations();
    int LevelFromList() const;
    QString XmlFromList() const;
    void StyleRequired(QLineEdit* edit);

    TMainDataModule* FDataModule = nullptr;  // not owned
    bool FLoading = false;
};
