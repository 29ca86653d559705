#pragma once
// Three small modal pickers of the hardware windows and the object editor:
// an XML template of one kind ("Vyberte předlohu"), an alarm text of the
// show types ("Alarmové a havarijní texty") and the kind of a test message
// ("Vyberte typ testovací zprávy").

#include <QDialog>
#include <QString>

#include <memory>

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class TcxDataSource_XmlTemplates;
class TqorCustomer;
class TqorXmlTemplate;

class TfmXmlTemplate : public QDialog {
    Q_OBJECT
public:
    explicit TfmXmlTemplate(QWidget* parent = nullptr);
    ~TfmXmlTemplate() override;

    // Lists the customer's templates whose `typ` is XmlType and focuses the first.
    void Initialize(const TqorCustomer* aCustomer, const QString& XmlType);

    // The choice: the focused template on "OK", null on "Zpět".
    TqorXmlTemplate* FSelectedTemplate = nullptr;

    QTableView* cxGrid = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnBack = nullptr;

protected:
    void done(int r) override;

private:
    std::unique_ptr<TcxDataSource_XmlTemplates> FDataSource;
};

class TfrmAlarmText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAlarmText(QWidget* parent = nullptr);

    // The focused row's text; empty without one.
    QString FocusedText() const;

    QTableWidget* cxGrid = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnBack = nullptr;
};

class TfrmAlarmTypeChoose : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAlarmTypeChoose(QWidget* parent = nullptr);

    // 0 "Email", 1 "Email zkrácení (formát SMS)", 2 "GSM - SMS"; -1 after "Zpět".
    int iUserChoice = -1;

    QButtonGroup* rgType = nullptr;
    QPushButton* btnChoose = nullptr;
    QPushButton* btnBack = nullptr;
};
