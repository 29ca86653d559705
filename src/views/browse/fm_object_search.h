#pragma once
// "Vyhledání objektu": finds objects of the current customer while the
// operator types; a double click marks the object's tile in the customer
// view. The search runs on a 100 ms timer, once per change of the text.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TqorCustomer;
class TqorObject;

class TfmObjectSearch : public QDialog {
    Q_OBJECT
public:
    // customer: the current customer (not owned; null finds nothing).
    explicit TfmObjectSearch(TqorCustomer* customer, QWidget* parent = nullptr);
    ~TfmObjectSearch() override;

    // One search tick: searches when the text changed since the last one.
    void Timer1Timer();
    // Marks the row's object as the flashing tile; the dialog stays open.
    void ngObjCellDblClick(int ACol, int ARow);
    void NxButton1Click() { accept(); }
    // The object a result row keeps.
    TqorObject* RowObject(int row) const;

    QString FSearchText;

    QLineEdit* edText = nullptr;
    QCheckBox* cbNumber = nullptr;
    QCheckBox* cbName = nullptr;
    QCheckBox* cbNameLong = nullptr;
    QCheckBox* cbSerialNumber = nullptr;
    QCheckBox* cbTech = nullptr;
    QTableWidget* ngObj = nullptr;
    QPushButton* NxButton1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Marks the object in the customer view (the current view's flashing
    // tile by default).
    std::function<void(TqorObject*)> FlashObject;

private:
    bool Matches(const TqorObject* o, const QString& upper) const;
    TqorCustomer* FCustomer;  // not owned
};
