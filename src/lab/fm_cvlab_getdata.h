#pragma once
// TfmCVLAB_GetData "Výběr naměřených dat": the measurements of one object
// serial number stored in the laboratory's central database
// (cv_object_data_measured), one to pick for the validation import.
//
// The database's address and account are settings; the password has no
// built-in value and is never logged.

#include "core/db/u_dataset.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTableView;

// A database the laboratory reads from, as the settings give it.
struct RLabDbSettings {
    QString Host;
    QString Domain;  // the host name resolved for the port choice (default: Host)
    QString Database;
    QString User;
    QString Password;
    int LocalPort = 5432;    // for addresses of the 192 network
    int RemotePort = 60019;  // for any other address
};
// A value of the configuration file's application settings; def when none.
QString LabConfigValue(const QString& name, const QString& def = QString());
// "CvLabHost", "CvLabDomain", "CvLabDatabase" ("qor"), "CvLabUser"
// ("zorvik_admin"), "CvLabPassword", "CvLabLocalPort", "CvLabRemotePort".
RLabDbSettings CvLabDbSettings();

class TfmCVLAB_GetData : public QDialog {
    Q_OBJECT
public:
    explicit TfmCVLAB_GetData(QWidget* parent = nullptr, RLabDbSettings settings = CvLabDbSettings());
    ~TfmCVLAB_GetData() override;

    // Stores the serial number, writes it into the ID box and lists its rows.
    void Init(const QString& aObjectSn);
    void Refresh();  // "Aktualizovat"
    void ShowAll();  // "Zobrazit vše"
    // The current row's measured_data (what the caller reads on OK).
    QString MeasuredData() const;

    QString FObject_sn;
    // The port of the last connection.
    int FPort = 0;
    // Resolves the domain for the port choice; tests replace it.
    std::function<QString(const QString&)> Resolve;
    // How a failure is shown; tests replace it.
    std::function<void(const QString&)> ShowMessage;

    QLineEdit* edId = nullptr;
    QTableView* grData = nullptr;
    QPlainTextEdit* memData = nullptr;
    TqorDataSet* qData = nullptr;

private:
    bool Connect();
    void Run(const QString& sql, const TqorParams& params);
    void ShowCurrent();

    RLabDbSettings FSettings;
    QString FConnectionName;
    TqorDataSetModel* FModel = nullptr;
};
