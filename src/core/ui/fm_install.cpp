/*
 * Guides the user from a server connection through the choice of database and customer to the
 * registration of this workstation. FConnected and the two combo boxes hold the shared state:
 * editing a server field drops the connection and empties both lists, connecting fills the
 * databases, and choosing a database fills the customers. UpdateInstallEnabled derives the install
 * button's state from these. The server and file work is done by TqorInstall, whose error texts
 * are shown in lblServerState.
 */
#include "core/ui/fm_install.h"

#include "core/data/u_resource_strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so a control can be created, named and assigned in one
// expression. The status tip is what event() later shows in the status bar.
template <class W>
W* Named(W* w, const char* name, const QString& hint = QString())
{
    w->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        w->setStatusTip(hint);
        w->setToolTip(hint);
    }
    return w;
}

// The hourglass while the wizard waits for the server.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs one restore; tying the pair to a
    // scope keeps them balanced on every way out.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The configuration path is derived once from the program path, so Install checks and writes the
// same file.
TfmInstall::TfmInstall(const QString& exePath, QWidget* parent)
    : QDialog(parent), FExePath(exePath), FConfigFile(TqorInstall::LocalConfigFile(exePath))
{
    setObjectName(QStringLiteral("fmInstall"));
    setWindowTitle(QStringLiteral("Instalace programu"));

    Label5 = Named(new QLabel(QStringLiteral("Instalace programu Tavrin"), this), "Label5");
    QFont big = Label5->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    Label5->setFont(big);

    Label1 = Named(new QLabel(QStringLiteral("Jazyk:"), this), "Label1");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1",
                      QStringLiteral("Vyberte jazyk programu (po instalace je možné změnit)"));
    ComboBox1->addItems({QStringLiteral("Čeština"), QStringLiteral("English"), QStringLiteral("Deutch")});

    Label2 = Named(new QLabel(QStringLiteral("Adresa DB serveru:"), this), "Label2");
    edServer = Named(new QLineEdit(this), "edServer", QStringLiteral("Zadejte IP adresu nebo název serveru Tavrin"));
    Label3 = Named(new QLabel(QStringLiteral("Port:"), this), "Label3");
    edPort = Named(new QLineEdit(QString::number(RInstallServer::DefaultPort), this), "edPort",
                   QStringLiteral("Zadejte port pro připojení k serveru Tavrin (standardně %1)")
                       .arg(RInstallServer::DefaultPort));
    lblUser = Named(new QLabel(QStringLiteral("Uživatel DB:"), this), "lblUser");
    edUser = Named(new QLineEdit(RDatabaseAccount().UserName, this), "edUser",
                   QStringLiteral("Zadejte uživatele databázového serveru"));
    lblPassword = Named(new QLabel(QStringLiteral("Heslo DB:"), this), "lblPassword");
    edPassword = Named(new QLineEdit(this), "edPassword", QStringLiteral("Zadejte heslo uživatele databázového serveru"));
    edPassword->setEchoMode(QLineEdit::Password);

    Button3 = Named(new QPushButton(QStringLiteral("Připojit k serveru"), this), "Button3");
    lblServerState = Named(new QLabel(this), "lblServerState");
    lblServerState->setWordWrap(true);

    lblDBName = Named(new QLabel(QStringLiteral("Databáze:"), this), "lblDBName");
    cbDatabase = Named(new QComboBox(this), "cbDatabase", QStringLiteral("Vyberte databázi zákazníka"));
    lblCustomer = Named(new QLabel(QStringLiteral("Zákazník:"), this), "lblCustomer");
    cbCustomer = Named(new QComboBox(this), "cbCustomer", QStringLiteral("Vyberte zákazníka"));

    cbDesktopShortcut = Named(new QCheckBox(QStringLiteral("Vytvořit zástupce na ploše"), this), "cbDesktopShortcut");
    cbStartupShortcut = Named(new QCheckBox(QStringLiteral("Přidat po spuštění"), this), "cbStartupShortcut");

    btnInstall = Named(new QPushButton(QStringLiteral("Instalovat"), this), "btnInstall");
    Button2 = Named(new QPushButton(QStringLiteral("Zrušit"), this), "Button2");
    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    auto* grid = new QGridLayout;
    // The last widget of each line advances the row, so a label has to be added before its field.
    int row = 0;
    grid->addWidget(Label1, row, 0);
    grid->addWidget(ComboBox1, row++, 1, 1, 2);
    grid->addWidget(Label2, row, 0);
    grid->addWidget(edServer, row++, 1, 1, 2);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(edPort, row++, 1);
    grid->addWidget(lblUser, row, 0);
    grid->addWidget(edUser, row++, 1, 1, 2);
    grid->addWidget(lblPassword, row, 0);
    grid->addWidget(edPassword, row++, 1, 1, 2);
    grid->addWidget(Button3, row, 1);
    grid->addWidget(lblServerState, row++, 2);
    grid->addWidget(lblDBName, row, 0);
    grid->addWidget(cbDatabase, row++, 1, 1, 2);
    grid->addWidget(lblCustomer, row, 0);
    grid->addWidget(cbCustomer, row++, 1, 1, 2);
    grid->addWidget(cbDesktopShortcut, row++, 1, 1, 2);
    grid->addWidget(cbStartupShortcut, row++, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnInstall);
    buttons->addWidget(Button2);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Label5);
    main->addSpacing(8);
    main->addLayout(grid);
    main->addStretch();
    main->addLayout(buttons);
    main->addWidget(StatusBar1);
    // No bottom margin, so the status bar sits on the lower edge of the dialog.
    main->setContentsMargins(12, 12, 12, 0);
    resize(520, 420);

    // textEdited fires for the user's typing but not for setText, so filling a field from code
    // keeps the connection.
    for (QLineEdit* e : {edServer, edPort, edUser, edPassword})
        connect(e, &QLineEdit::textEdited, this, [this] { SetServerConnected(false); });
    connect(Button3, &QPushButton::clicked, this, [this] { ConnectServer(edServer->text(), edPort->text()); });
    // This signal also fires when code changes the index, which is why the methods below block it
    // while they refill a list.
    connect(cbDatabase, &QComboBox::currentIndexChanged, this, [this] { DatabaseChosen(); });
    connect(cbCustomer, &QComboBox::currentIndexChanged, this, [this] { UpdateInstallEnabled(); });
    connect(btnInstall, &QPushButton::clicked, this, [this] { Install(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    SetServerConnected(false);
}

TfmInstall::~TfmInstall() = default;

// Returning true ends the event here. An empty tip clears the message.
bool TfmInstall::event(QEvent* e)
{
    // The hint of the control under the mouse goes to the status bar.
    if (e->type() == QEvent::StatusTip) {
        StatusBar1->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QDialog::event(e);
}

// The user name is trimmed, but the password is taken exactly as typed because spaces may belong
// to it.
RInstallServer TfmInstall::Server() const
{
    RInstallServer s;
    s.Server = edServer->text();
    s.PortText = edPort->text();
    s.Account.UserName = edUser->text().trimmed();
    s.Account.Password = edPassword->text();
    return s;
}

// Also resets the label's text and colour, so an error has to be shown after this call, not before
// it.
void TfmInstall::SetServerConnected(bool connected)
{
    FConnected = connected;
    lblServerState->setStyleSheet(QStringLiteral("color: black;"));
    lblServerState->setText(connected ? QStringLiteral("Připojeno k serveru") : QStringLiteral("Server: nepřipojeno "));
    lblServerState->setVisible(true);
    if (!connected) {
        // Without the blockers, clearing would run the change handlers in the middle of the reset.
        const QSignalBlocker b1(cbDatabase), b2(cbCustomer);
        cbDatabase->clear();
        cbCustomer->clear();
    }
    cbDatabase->setEnabled(connected);
    cbCustomer->setEnabled(connected);
    UpdateInstallEnabled();
}

// Changes just the label; the connection state and the lists stay, so after a failed customer read
// another database can still be chosen.
void TfmInstall::ShowError(const QString& text)
{
    lblServerState->setStyleSheet(QStringLiteral("color: red;"));
    lblServerState->setText(text);
    lblServerState->setVisible(true);
}

void TfmInstall::UpdateInstallEnabled()
{
    // The index is -1 for an empty list as well as for no selection, so one test covers both.
    btnInstall->setEnabled(FConnected && cbDatabase->currentIndex() >= 0 && cbCustomer->currentIndex() >= 0);
}

// Server and port come from the arguments, the account from the edit fields. The state is reset
// first, so a failed attempt ends disconnected with empty lists.
void TfmInstall::ConnectServer(const QString& server, const QString& port)
{
    SetServerConnected(false);
    RInstallServer s = Server();
    s.Server = server;
    s.PortText = port;
    QStringList databases;
    QString error;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = TqorInstall::ConnectServer(s, databases, error);
    }
    if (!ok) {
        ShowError(error);
        return;
    }
    {
        // Adding items to an empty combo box selects the first one, so the index is put back to -1
        // and the choice is left to the user.
        const QSignalBlocker block(cbDatabase);
        cbDatabase->addItems(databases);
        cbDatabase->setCurrentIndex(-1);
    }
    // Must come before the selection below, because DatabaseChosen returns early while FConnected
    // is false. With a single database the index goes from -1 to 0 and its customers are read at
    // once; with two or more the user picks.
    SetServerConnected(true);
    if (databases.size() == 1)
        cbDatabase->setCurrentIndex(0);
}

// The old customers go first, so a customer of the previous database cannot be combined with the
// new one.
void TfmInstall::DatabaseChosen()
{
    {
        const QSignalBlocker block(cbCustomer);
        cbCustomer->clear();
    }
    if (!FConnected || cbDatabase->currentIndex() < 0) {
        UpdateInstallEnabled();
        return;
    }
    QList<RInstallCustomer> customers;
    QString error;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = TqorInstall::ReadCustomers(Server(), cbDatabase->currentText(), customers, error);
    }
    // Removes an error left by the previous choice before the new outcome is shown.
    lblServerState->setStyleSheet(QStringLiteral("color: black;"));
    lblServerState->setText(QStringLiteral("Připojeno k serveru"));
    if (!ok)
        ShowError(error);
    else if (customers.isEmpty())
        ShowError(GetResourceString("INSTALL_SelectCustomer"));
    {
        const QSignalBlocker block(cbCustomer);
        // The id is stored as item data, and Install reads it from there instead of taking the
        // displayed text apart.
        for (const RInstallCustomer& c : customers)
            cbCustomer->addItem(QStringLiteral("%1 – %2").arg(c.CustomerId).arg(c.Name), c.CustomerId);
        cbCustomer->setCurrentIndex(customers.isEmpty() ? -1 : 0);
    }
    // The customer signal was blocked during the refill, so the button has to be updated
    // explicitly.
    UpdateInstallEnabled();
}

// Each failing step shows its error and returns with the dialog still open, so the user can
// correct the input and try again.
void TfmInstall::Install()
{
    if (!FConnected || cbDatabase->currentIndex() < 0)
        return;
    if (cbCustomer->currentIndex() < 0) {
        ShowError(GetResourceString("INSTALL_SelectCustomer"));
        return;
    }
    // Taken once, so registration and configuration use the same server values.
    const RInstallServer s = Server();
    const QString database = cbDatabase->currentText();
    const int customerId = cbCustomer->currentData().toInt();
    QString error;
    // Where the configuration goes is checked before the server is changed.
    if (!TqorInstall::CheckLocalConfig(FConfigFile, error)) {
        ShowError(error);
        return;
    }
    int clientId = -1;
    {
        TWaitCursor wait;
        clientId = TqorInstall::RegisterWorkstation(s, database, customerId, FExePath, error);
    }
    // Only a positive id counts as registered; the initial -1 and zero are both treated as
    // failure.
    if (clientId <= 0) {
        ShowError(error);
        return;
    }
    // Has to follow the registration, because the client id it returned is written to the file.
    if (!TqorInstall::WriteLocalConfig(FConfigFile, s, database, customerId, clientId, error)) {
        ShowError(error);
        return;
    }
    // Reached only after the configuration was written, so an abandoned installation creates no
    // shortcuts.
    TqorInstall::CreateShortcuts(cbDesktopShortcut->isChecked(), cbStartupShortcut->isChecked(), FExePath);
    accept();
}
