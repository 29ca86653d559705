#pragma once
// "Velín - stav": the control-room state of the configured customers. Three
// linked grids (customers, the focused customer's locations, the focused
// location's objects) and three buttons that hand this workstation's
// reporting to the control room, take it back, or hand every workstation's
// reporting over, each for every object of every customer in the list.

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;
class TcxDataSource_Customer;
class TcxDataSource_Location;
class TqorCustomers;
class TqorObject;
class TVelinObjectSource;
struct TcxTableView;

class TfrmVelin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVelin(QWidget* parent = nullptr);
    ~TfrmVelin() override;

    // Keeps the customers list and binds the three grids to it; the display
    // mode has no effect.
    void LoadCustomers(TqorCustomers* pCustomers, int aDisplayMode);
    // Detaches the grids and frees their sources ("Zpět" calls it too).
    void Close();

    // The buttons' actions.
    void aHandOverExecute();
    void aTakeBackExecute();
    void aHandOverAllExecute();

    // How a failure is shown (tests record it).
    std::function<void(const QString& text)> ShowError;
    // The "Objekt" button of an object row; none hides the column.
    std::function<void(QWidget* parent, TqorObject* object)> OpenObject;

    QTableView* cxGridCustomers = nullptr;
    QTableView* cxGridLocations = nullptr;
    QTableView* cxGridObjects = nullptr;
    QPushButton* btnHandOver = nullptr;
    QPushButton* btnTakeBack = nullptr;
    QPushButton* btnHandOverAll = nullptr;
    QPushButton* btnBack = nullptr;

    TcxDataSource_Customer* CustomerSource() const { return FCustomers.get(); }
    TcxDataSource_Location* LocationSource() const { return FLocations.get(); }
    TVelinObjectSource* ObjectSource() const { return FObjects.get(); }

private:
    void Run(int action);

    TqorCustomers* FCustomersList = nullptr;  // not owned
    std::unique_ptr<TcxTableView> FCustomerView, FLocationView, FObjectView;
    std::unique_ptr<TcxDataSource_Customer> FCustomers;
    std::unique_ptr<TcxDataSource_Location> FLocations;
    std::unique_ptr<TVelinObjectSource> FObjects;
};
