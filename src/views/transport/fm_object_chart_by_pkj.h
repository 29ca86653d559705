#pragma once
// "Zobrazení naměřených dat dle PKJ": a trip order number typed by the
// operator gives the transport box and the transport period of that trip
// from the trip orders and the box's bar-code scans; on OK the caller opens
// the box's data over that period.

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class TqorCustomer;

class Tfm_ObjectChartPKJ : public QDialog {
    Q_OBJECT
public:
    // Reads the customer's server database (not owned).
    Tfm_ObjectChartPKJ(QWidget* parent, TqorCustomer* customer);
    // The same over a connection name (tests).
    Tfm_ObjectChartPKJ(QWidget* parent, const QString& connection);

    QLineEdit* edPKJ = nullptr;
    QLineEdit* edID = nullptr;
    QLineEdit* edStart = nullptr;
    QLineEdit* edStop = nullptr;
    QPushButton* XFButton3 = nullptr;  // "Vyhledat"
    QPushButton* btnOK = nullptr;
    QPushButton* XFButton2 = nullptr;  // "Zpět"

    // Finds the box and the period of the typed trip order.
    void Search();
    // The chosen period; throws EConvertError for a text that is no date-time.
    QDateTime StartTime() const;
    QDateTime StopTime() const;

    // Plain message box (tests record instead).
    std::function<void(const QString&)> ShowPlain;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    void OkClick();
    QString FConnection;
    QString FLastSearched;
};

// Runs the dialog over the customer; true on OK with the box serial and the
// period (what the main menu's opener needs).
bool RunObjectChartPKJ(QWidget* parent, TqorCustomer* customer, QString& serial, QDateTime& from, QDateTime& to);
