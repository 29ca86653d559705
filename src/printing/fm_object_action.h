#pragma once
// "Výběr objektů": the operator ticks objects of a customer, prints their
// labels or info cards, sets their validation period at once and chooses
// which items their labels show.
//
//   TfrmObjectAction w(parent);
//   w.Initialize(customer);
//   w.exec();

#include <QDate>
#include <QDialog>

#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class TdmPrint;
class TqorCustomer;
class TqorObjectCheckTree;

class TfrmObjectAction : public QDialog {
    Q_OBJECT
public:
    explicit TfrmObjectAction(QWidget* parent = nullptr);

    void Initialize(TqorCustomer* aCustomer);

    // "Nastavit" beside the dates and in " Položky na štítky ".
    void SetValidationExecute();
    void SetLabelItemsExecute();
    // "Tisk štítků" (kind 4) and "Tisk karty" (kind 10).
    void PrintLabelsExecute();
    void PrintCardExecute();

    // The label setting after the boxes: the six letters of the label items
    // taken out (any case), then one appended for each unchecked box.
    static QString StickerText(const QString& old, bool nameLong, bool validation, bool validationTo,
                               bool recovery, bool responsible, bool invNumber);
    // An empty or too old date stores no date.
    static QVariant ValidationValue(const QDate& date, const QDate& today);

    TdmPrint* Printer = nullptr;  // default: dmPrint
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    std::function<void(const QString&)> ShowError;

    TqorCustomer* FCustomer = nullptr;  // not owned
    TqorObjectCheckTree* tvObjects = nullptr;
    QDateEdit* deValidFrom = nullptr;
    QDateEdit* deValidTo = nullptr;
    QPushButton* bSetValidation = nullptr;
    QGroupBox* gbLabelItems = nullptr;
    QCheckBox* cbNameLong = nullptr;
    QCheckBox* cbValidation = nullptr;
    QCheckBox* cbValidationTo = nullptr;
    QCheckBox* cbResponsible = nullptr;
    QCheckBox* cbRecovery = nullptr;
    QCheckBox* cbInvNumber = nullptr;
    QPushButton* bSetLabelItems = nullptr;
    QCheckBox* cbSmallLabels = nullptr;
    QPushButton* bPrintLabels = nullptr;
    QPushButton* bPrintCard = nullptr;
    QPushButton* bBack = nullptr;

private:
    void PrintTree(int kind, const QVariant& value);
};

// A date box that may stay empty: its lowest date shows as nothing.
QDateEdit* NewEmptyableDateEdit(const QString& name, QWidget* parent);
bool DateEditEmpty(const QDateEdit* edit);
