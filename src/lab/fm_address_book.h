#pragma once
// TAddressBook "Adresář": the laboratory's statutory addresses and their
// departments, edited here and picked by other windows. It works on the
// laboratory data module's two address views; opening binds the module to
// the current customer and closing restores the binding it found.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TdmCV;
class TqorCustomer;
class TqorDataSet;
class TqorObject;

enum class TFormFlag { ffReadOnly = 1, ffSelect = 2 };
using TFormFlags = unsigned;  // bits of TFormFlag

inline constexpr TFormFlags ffReadOnly = static_cast<TFormFlags>(TFormFlag::ffReadOnly);
inline constexpr TFormFlags ffSelect = static_cast<TFormFlags>(TFormFlag::ffSelect);

class TAddressBook : public QDialog {
    Q_OBJECT
public:
    // Needs dmCV (CreateDmCV before); the customer is the main data
    // module's current one.
    explicit TAddressBook(QWidget* parent = nullptr);
    ~TAddressBook() override;

    // "Vybrat" shows with ffSelect, "Editovat" without ffReadOnly.
    void SetFormFlags(TFormFlags flags);
    TFormFlags FormFlags() const { return FFormFlags; }
    // The address_id picked by "Vybrat"; -1 when none.
    int FSelectedAddressId = -1;

    // How a message is shown (tests replace it).
    std::function<void(const QString&)> ShowMessage;

    // Components by their names.
    QTabWidget* PageControl;
    QWidget* tsOverview;   // "Přehled"
    QWidget* tsDetail;     // "Detail"
    QTreeWidget* tlAddresses;
    QGroupBox* gbStatutory;   // "Statutární adresa"
    QGroupBox* gbDepartment;  // "Adresa oddělení"
    QCheckBox* cbAllAddresses;
    QPushButton* btnEdit;
    QPushButton* btnSave;
    QPushButton* btnBack;
    QPushButton* btnSelect;
    QPushButton* btnAddStatutory;
    QPushButton* btnAddDepartment;
    QPushButton* btnTableTree;
    QComboBox* cbAssignedTo;    // "Přiřazeno k:"
    QLineEdit* edCustomerId;    // the assigned customer's number, read-only

    // Actions of the buttons.
    void aEditExecute();
    void aSaveExecute();
    void aBackExecute();
    void aSelectExecute();
    void aAddStatutoryExecute();
    void aAddDepartmentExecute();
    void aTableTreeExecute();
    void cbAllAddressesClick();
    // Reloads the overview from the data module.
    void RefreshList();

protected:
    void done(int r) override;

private:
    struct RBinding {
        QLineEdit* Edit;
        TqorDataSet* DataSet;
        QString Field;
    };
    QLineEdit* AddEdit(class QFormLayout* form, const QString& caption, TqorDataSet* ds, const char* field, int width);
    QWidget* Navigator(TqorDataSet* ds, const QString& prefix);
    void LoadEdits();
    void UpdateStates();
    void Message(const QString& text);
    bool Editing() const;
    void FocusedRowChanged(QTreeWidgetItem* item);
    void RestoreBinding();

    QPointer<TdmCV> FDm;
    TFormFlags FFormFlags = 0;
    bool FTreeMode = true;
    QList<RBinding> FBindings;
    bool FLoading = false;
    // The binding found on opening, restored on closing.
    int FPrevMode = 0;
    QPointer<QObject> FPrevGuard;
    TqorCustomer* FPrevCustomer = nullptr;
    TqorObject* FPrevObject = nullptr;
    bool FRestored = false;
};
