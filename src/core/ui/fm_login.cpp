/*
 * Asks for a password and closes with the number VerifyLogin returns for it. The constructor
 * builds the widgets and routes both bOK and Enter in the field to bOKClick, while bBack closes
 * without any check. cbPermanentLogin is only displayed here; whoever runs the dialog reads its
 * state afterwards.
 */
#include "core/ui/fm_login.h"

#include "core/data/dm_main.h"
#include "core/data/u_resource_strings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmLogin::TfrmLogin(TMainDataModule* dataModule, QWidget* parent)
    : QDialog(parent)
    , FDataModule(dataModule)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QString::fromUtf8("Přihlášení..."));
    setModal(true);

    lPassword = new QLabel(GetResourceString("LOGIN_lPassword"), this);
    lPassword->setObjectName(QStringLiteral("lPassword"));
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    // Typed or pasted text is cut to 60 characters before VerifyLogin sees it.
    ePassword->setMaxLength(60);
    lPassword->setBuddy(ePassword);
    cbPermanentLogin = new QCheckBox(QString::fromUtf8("Zůstat přihlášen"), this);
    cbPermanentLogin->setObjectName(QStringLiteral("cbPermanentLogin"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    // With auto-default off on both buttons, Enter in the field reaches bOKClick through
    // returnPressed alone and does not also press a button.
    bOK->setAutoDefault(false);
    bBack = new QPushButton(QString::fromUtf8("&Zpět"), this);
    bBack->setObjectName(QStringLiteral("bBack"));
    bBack->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bBack);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lPassword);
    layout->addWidget(ePassword);
    layout->addWidget(cbPermanentLogin);
    layout->addLayout(buttons);
    // Wide enough that the window manager shows the whole caption beside its
    // buttons (the title font is about the application font).
    setMinimumWidth(std::max(300, fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 120));

    connect(bOK, &QPushButton::clicked, this, &TfrmLogin::bOKClick);
    connect(ePassword, &QLineEdit::returnPressed, this, &TfrmLogin::bOKClick);
    connect(bBack, &QPushButton::clicked, this, [this] { done(2); });
    ePassword->setFocus();
}

void TfrmLogin::bOKClick()
{
    // Without a data module nothing can be checked, so the result stays 2, the same as bBack
    // gives.
    int result = 2;
    if (FDataModule)
        result = FDataModule->VerifyLogin(ePassword->text());
    // The typed text does not outlive the check.
    ePassword->clear();
    // Closes on every result, a refused password included, so another attempt means running the
    // dialog again.
    done(result);
}
