#pragma once
// The main window's technology view: the customer's loggers, the modules of
// the focused logger and the elements of the focused module, with the
// logger, module and element editors opened from them and new loggers
// created with their defaults.

#include <QWidget>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class TcxDataSource_Datalogger;
class TcxDataSource_Element;
class TcxDataSource_Module;
class TqorCustomer;
class TqorDatalogger;

class TfrTechnology : public QWidget {
    Q_OBJECT
public:
    explicit TfrTechnology(QWidget* parent = nullptr);
    ~TfrTechnology() override;

    // Another customer builds the three levels anew; the same one refreshes.
    void LoadCustomer(TqorCustomer* aCustomer);
    // Detaches the grids and frees their sources.
    void Close();

    void aAddDatalogger();
    void aRemoveDatalogger();
    void aAddModule();
    // The edit buttons of "Zak ID", "MDL ID" and the element "ID".
    void EditDatalogger();
    void EditModule();
    void EditElement();

    TqorDatalogger* FocusedDatalogger() const;

    TqorCustomer* FCustomer = nullptr;  // not owned
    std::unique_ptr<TcxDataSource_Datalogger> dlr;
    std::unique_ptr<TcxDataSource_Module> mdl;
    std::unique_ptr<TcxDataSource_Element> ele;
    QTableView* cxGridDLR = nullptr;
    QTableView* cxGridMDL = nullptr;
    QTableView* cxGridELE = nullptr;
    QLineEdit* edNewSN = nullptr;
    QLineEdit* edNewAddress = nullptr;
    QPushButton* btnDlrEdit = nullptr;
    QPushButton* btnMdlEdit = nullptr;
    QPushButton* btnEleEdit = nullptr;
    QMenu* pmHardware = nullptr;
    QAction* aAddDataloggerAction = nullptr;
    QAction* aRemoveDataloggerAction = nullptr;
    QAction* aAddModuleAction = nullptr;
    QAction* aRemoveModuleAction = nullptr;

private:
    void Refresh();
};
