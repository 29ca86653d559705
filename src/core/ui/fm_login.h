#pragma once
// The password-only login dialog. The password identifies the user among
// the login list of the main data module. Modal result: 1 with the user's
// row current in mdUsersForLogin, 10 for the superuser, 2 otherwise.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMainDataModule;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(TMainDataModule* dataModule, QWidget* parent = nullptr);

    QLabel* lPassword = nullptr;
    QLineEdit* ePassword = nullptr;
    QCheckBox* cbPermanentLogin = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bBack = nullptr;

    void bOKClick();

private:
    TMainDataModule* FDataModule = nullptr;  // not owned
};
