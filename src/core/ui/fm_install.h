#pragma once
// The installation wizard "Instalace programu": connects to a database
// server, lets the operator choose the database and the customer, registers
// this computer as the customer's workstation, writes the local
// configuration and creates the launchers.

#include "core/data/u_install.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TfmInstall : public QDialog {
    Q_OBJECT
public:
    // exePath: the program the configuration and the launchers are for.
    explicit TfmInstall(const QString& exePath, QWidget* parent = nullptr);
    ~TfmInstall() override;

    void SetServerConnected(bool connected);
    void ConnectServer(const QString& server, const QString& port);
    // Registers, writes the configuration and the launchers, and closes with
    // ok; a failure keeps the wizard open with its reason.
    void Install();

    bool Connected() const { return FConnected; }
    const QString& ConfigFile() const { return FConfigFile; }
    // The configuration file written to (tests point it elsewhere).
    void SetConfigFile(const QString& file) { FConfigFile = file; }

    QLabel* Label5;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* edServer;
    QLabel* Label3;
    QLineEdit* edPort;
    QLabel* lblUser;
    QLineEdit* edUser;
    QLabel* lblPassword;
    QLineEdit* edPassword;
    QPushButton* Button3;
    QLabel* lblServerState;
    QLabel* lblDBName;
    QComboBox* cbDatabase;
    QLabel* lblCustomer;
    QComboBox* cbCustomer;
    QCheckBox* cbDesktopShortcut;
    QCheckBox* cbStartupShortcut;
    QPushButton* btnInstall;
    QPushButton* Button2;
    QStatusBar* StatusBar1;

protected:
    bool event(QEvent* e) override;

private:
    RInstallServer Server() const;
    void ShowError(const QString& text);
    void DatabaseChosen();
    void UpdateInstallEnabled();

    QString FExePath;
    QString FConfigFile;
    bool FConnected = false;
};
