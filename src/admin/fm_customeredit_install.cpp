// The customer editor's installation page: finds the database server,
// lists the customers of its databases, registers this computer as a
// workstation of each chosen customer, writes the configuration file and
// the launchers. The registration, configuration and launcher code is the
// installation wizard's (core/data/u_install).
#include "admin/fm_customeredit.h"

#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_connection.h"
#include "core/util/u_general_utils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QVBoxLayout>

using TqorInstall::RInstalledCustomer;

namespace {

// Builds the installation page and runs it in three steps: an optional probe of one host, a login
// that lists the customers, and the installation itself. The probe only fills the server table;
// choosing a row there copies it into the address fields and goes straight on to the login. The
// login rebuilds the customer tree and enables aInstall, and the tree's selection handler keeps
// FSelectedCustomers in step. The installation walks that list, gets a workstation id for each
// customer, then writes the configuration and closes the dialog. FWorkstations keeps the ids
// already obtained, so a second attempt after a failure does not register them again.
constexpr int kAliasRole = Qt::UserRole + 1;
// Both roles sit on column 0 of a customer row; aInstallExecute reads them back instead of parsing
// the visible text. Database rows carry neither.
constexpr int kCustomerRole = Qt::UserRole + 2;

// The row the installation inserts: an empty application settings block.
constexpr const char* kNewWorkstationXml = "<xml><application/></xml>";

// Ties the wait cursor to a scope, so early returns restore it too. Qt stacks override cursors, so
// each constructor needs exactly one matching destructor call.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Creates the page without a parent, so the caller has to place it in a parent widget. Must run
// before OpenInstallMode, which uses the actions and fields made here.
QWidget* TfrmCustomerEdit::BuildInstallTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsInstall"));
    auto* group = new QGroupBox(QStringLiteral("Instalace"), page);
    group->setObjectName(QStringLiteral("gbInstall"));
    auto* f = new QFormLayout(group);
    // Returns the same pointer with its own type, so a widget or action can be created, named and
    // assigned in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // The visible text is for the operator only; the code in the item data is what aInstallExecute
    // passes to the configuration.
    cbLanguage = named(new QComboBox(group), "cbLanguage");
    cbLanguage->addItem(QString::fromUtf8("Česky"), QStringLiteral("CZ"));
    cbLanguage->addItem(QStringLiteral("Slovensky"), QStringLiteral("SK"));
    cbLanguage->addItem(QStringLiteral("Anglicky"), QStringLiteral("EN"));
    cbLanguage->addItem(QString::fromUtf8("Německy"), QStringLiteral("DE"));
    edServerAddress = named(new QLineEdit(group), "edServerAddress");
    edInstance = named(new QLineEdit(group), "edInstance");
    // Never shown: it carries the instance name from the chosen server row to WriteInstallConfig.
    edInstance->hide();
    sePort = named(new QSpinBox(group), "sePort");
    // Any TCP port: a server on a port above 30000 must be reachable too.
    sePort->setRange(1, 65535);
    sePort->setValue(RInstallServer::DefaultPort);
    sePort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The database account, as the installation wizard takes it.
    edDbUser = named(new QLineEdit(RDatabaseAccount().UserName, group), "edDbUser");
    edDbPassword = named(new QLineEdit(group), "edDbPassword");
    edDbPassword->setEchoMode(QLineEdit::Password);
    edPcName = named(new QLineEdit(group), "edPcName");
    // A QLineEdit also cuts text set by the program to its maximum length, so the limits here hold
    // for the values OpenInstallMode fills in as well as for typed ones.
    edPcName->setMaxLength(255);
    edOs = named(new QLineEdit(group), "edOs");
    edIpAddress = named(new QLineEdit(group), "edIpAddress");
    edIpAddress->setMaxLength(20);
    edMacAddress = named(new QLineEdit(group), "edMacAddress");
    edMacAddress->setMaxLength(30);
    edPlace = named(new QLineEdit(group), "edPlace");
    edPlace->setMaxLength(255);
    cbDesktopShortcut = named(new QCheckBox(QString::fromUtf8("Vytvořit zástupce na ploše"), group), "cbDesktopShortcut");
    cbStartupShortcut = named(new QCheckBox(QString::fromUtf8("Přidat po spuštění"), group), "cbStartupShortcut");
    f->addRow(QStringLiteral("Jazyk"), cbLanguage);
    f->addRow(QStringLiteral("Adresa DB serveru"), edServerAddress);
    f->addRow(QStringLiteral("Port"), sePort);
    f->addRow(QString::fromUtf8("Uživatel DB"), edDbUser);
    f->addRow(QStringLiteral("Heslo DB"), edDbPassword);
    f->addRow(QString::fromUtf8("Název PC"), edPcName);
    f->addRow(QString::fromUtf8("Operační systém"), edOs);
    f->addRow(QStringLiteral("IP adresa"), edIpAddress);
    f->addRow(QStringLiteral("MAC adresa"), edMacAddress);
    f->addRow(QString::fromUtf8("Místo instalace"), edPlace);
    f->addRow(cbDesktopShortcut);
    f->addRow(cbStartupShortcut);
    // For the port the filter goes on the spin box's inner line edit, the widget that holds the
    // typed text. The casts give the list a single element type.
    for (QObject* o : {static_cast<QObject*>(edServerAddress), static_cast<QObject*>(edInstance),
                       static_cast<QObject*>(sePort->findChild<QLineEdit*>())})
        o->installEventFilter(this);

    // The actions hold the enabled state; buttons and the context menu follow them. Enable or
    // disable the action, not the button, or the two drift apart.
    aServerSearch = named(new QAction(QStringLiteral("Vyhledat ..."), this), "aServerSearch");
    aServerLogin = named(new QAction(QString::fromUtf8("Připojit k vybranému serveru"), this), "aServerLogin");
    aServerSelect = named(new QAction(QString::fromUtf8("Připojit k tomuto serveru"), this), "aServerSelect");
    aInstall = named(new QAction(QStringLiteral("Instalovat"), this), "aInstall");
    connect(aServerSearch, &QAction::triggered, this, [this] { aServerSearchExecute(); });
    connect(aServerLogin, &QAction::triggered, this, [this] { aServerLoginExecute(); });
    connect(aServerSelect, &QAction::triggered, this, [this] { aServerSelectExecute(); });
    connect(aInstall, &QAction::triggered, this, [this] { aInstallExecute(); });
    connect(sePort, &QSpinBox::valueChanged, this, [this] { UpdateSearchCaption(); });
    connect(edServerAddress, &QLineEdit::textChanged, this,
            [this](const QString& t) { aServerLogin->setEnabled(!t.isEmpty()); });
    // textChanged does not fire for a field that starts out empty, so the initial state is set by
    // hand.
    aServerLogin->setEnabled(false);
    // Stays off until aServerLoginExecute has got through a login.
    aInstall->setEnabled(false);

    btnServerSearch = named(new QPushButton(aServerSearch->text(), page), "btnServerSearch");
    btnServerLogin = named(new QPushButton(aServerLogin->text(), page), "btnServerLogin");
    // trigger() does nothing on a disabled action, so the action's state also guards the click.
    connect(btnServerSearch, &QPushButton::clicked, aServerSearch, &QAction::trigger);
    connect(btnServerLogin, &QPushButton::clicked, aServerLogin, &QAction::trigger);
    // changed() covers both text and state. The caption has to be copied because
    // UpdateSearchCaption rewrites it with the port; the login caption below is fixed, so there
    // only the state is copied.
    connect(aServerSearch, &QAction::changed, this, [this] {
        btnServerSearch->setText(aServerSearch->text());
        btnServerSearch->setEnabled(aServerSearch->isEnabled());
    });
    connect(aServerLogin, &QAction::changed, this,
            [this] { btnServerLogin->setEnabled(aServerLogin->isEnabled()); });
    // The action was disabled before its changed() signal was connected, so the button has to be
    // brought in line once here.
    btnServerLogin->setEnabled(false);
    lSearching = named(new QLabel(QString::fromUtf8("Vyhledávám..."), page), "lSearching");
    lSearching->hide();

    // Column 0 is the instance, column 1 the host; aServerSelectExecute reads the cells by these
    // positions.
    tvServers = named(new QTableWidget(0, 2, page), "tvServers");
    tvServers->setHorizontalHeaderLabels({QStringLiteral("Instance"), QStringLiteral("IP adresa")});
    tvServers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvServers->horizontalHeader()->setStretchLastSection(true);
    tvServers->verticalHeader()->hide();
    tvServers->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* serverMenu = named(new QMenu(tvServers), "pmServers");
    serverMenu->addAction(aServerSelect);
    // A scroll area reports the menu position in viewport coordinates, so it is mapped through the
    // viewport and not the table, whose header would shift it.
    connect(tvServers, &QWidget::customContextMenuRequested, this,
            [this, serverMenu](const QPoint& p) { serverMenu->popup(tvServers->viewport()->mapToGlobal(p)); });
    connect(tvServers, &QTableWidget::cellDoubleClicked, this, [this] { aServerSelect->trigger(); });
    // The table allows several selected rows, but a login needs exactly one.
    connect(tvServers, &QTableWidget::itemSelectionChanged, this,
            [this] { aServerSelect->setEnabled(tvServers->selectionModel()->selectedRows().size() == 1); });
    aServerSelect->setEnabled(false);

    tvCustomers = named(new QTreeWidget(page), "tvCustomers");
    tvCustomers->setColumnCount(2);
    tvCustomers->setHeaderLabels({QStringLiteral("ID"), QString::fromUtf8("Název")});
    tvCustomers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Merges the tree's current selection into FSelectedCustomers instead of replacing it.
    // Selecting A, then C, then adding B gives A, C, B, whatever order selectedItems() returns.
    // The removal loop runs backwards because removeAt shifts the later entries down.
    connect(tvCustomers, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> now = tvCustomers->selectedItems();
        // Keep the order in which rows were selected; group rows do not count.
        for (int i = FSelectedCustomers.size() - 1; i >= 0; --i)
            if (!now.contains(FSelectedCustomers.at(i)))
                FSelectedCustomers.removeAt(i);
        // A database row has no parent, which is how it is told from a customer row.
        for (QTreeWidgetItem* item : now)
            if (item->parent() && !FSelectedCustomers.contains(item))
                FSelectedCustomers.append(item);
    });

    auto* left = new QVBoxLayout;
    left->addWidget(group);
    left->addStretch();
    auto* right = new QVBoxLayout;
    auto* searchLine = new QHBoxLayout;
    searchLine->addWidget(btnServerSearch);
    searchLine->addWidget(btnServerLogin);
    searchLine->addWidget(lSearching);
    searchLine->addStretch();
    right->addLayout(searchLine);
    right->addWidget(tvServers, 1);
    right->addWidget(new QLabel(QString::fromUtf8("Zákazníci"), page));
    right->addWidget(tvCustomers, 2);
    auto* h = new QHBoxLayout(page);
    h->addLayout(left, 1);
    h->addLayout(right, 1);
    return page;
}

// Turns the editor into a pure installation dialog. The page must already be in PageControl, as
// the tabs are found by their page widgets.
void TfrmCustomerEdit::OpenInstallMode()
{
    // Only the installation page: there is no customer here.
    for (QWidget* page : {tsCustomer, tsCompany, tsSystem, tsWeb, tsService, tsView, tsTech, tsObject, tsDiag})
        PageControl->setTabVisible(PageControl->indexOf(page), false);
    PageControl->setTabVisible(PageControl->indexOf(tsInstall), true);
    PageControl->setCurrentWidget(tsInstall);
    btnFunction->setText(aInstall->text());
    // aInstall is still disabled at this point and sends no change, so the button gets the same
    // state directly; the connection below carries later changes.
    btnFunction->setEnabled(false);
    connect(aInstall, &QAction::changed, this, [this] { btnFunction->setEnabled(aInstall->isEnabled()); });
    cbLanguage->setCurrentIndex(0);
    // These values are only suggestions. The operator may correct them, and the registration reads
    // the fields back, not the system.
    edPcName->setText(GetComputerNameText());
    edOs->setText(GetWindowsVersionName());
    edIpAddress->setText(GetLocalIpAddress());
    edMacAddress->setText(GetMacAddress());
    edServerAddress->setFocus();
}

// Changes only the action; its changed() signal carries the text to the button. With 5433 in the
// port field the caption ends in "na portu 5433 ...".
void TfrmCustomerEdit::UpdateSearchCaption()
{
    aServerSearch->setText(QString::fromUtf8("Vyhledat databázový server na portu %1 ...").arg(sePort->value()));
}

// Takes a snapshot of the connection fields, so one login or installation works with the same
// values from start to end.
RInstallServer TfrmCustomerEdit::InstallServer() const
{
    RInstallServer s;
    s.Server = edServerAddress->text();
    s.PortText = QString::number(sePort->value());
    s.Account.UserName = edDbUser->text().trimmed();
    // Taken exactly as typed, unlike the user name, since blanks can be part of a password.
    s.Account.Password = edDbPassword->text();
    return s;
}

// The callers block the event loop right afterwards, so pending events are handled here to get the
// label painted or removed. User input is left out, so that a second click cannot start another
// action in the middle of this one; it stays queued.
void TfrmCustomerEdit::SetSearching(bool on)
{
    lSearching->setVisible(on);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmCustomerEdit::aServerSearchExecute()
{
    // No broadcast discovery exists for PostgreSQL: the typed host (this
    // computer when none is typed) is probed on the port.
    SetSearching(true);
    // Emptied before the probe, so a host that does not answer leaves an empty table and not the
    // previous result.
    tvServers->setRowCount(0);
    const QString host = edServerAddress->text().trimmed().isEmpty() ? QStringLiteral("localhost")
                                                                       : edServerAddress->text().trimmed();
    {
        TWaitCursor wait;
        QTcpSocket probe;
        // The cast loses nothing, as the spin box keeps the port within 1 to 65535.
        probe.connectToHost(host, quint16(sePort->value()));
        // Blocks for at most SearchTimeoutMs. Success shows only that something accepts
        // connections on the port; whether the database account works is found out at login.
        if (probe.waitForConnected(SearchTimeoutMs)) {
            tvServers->insertRow(0);
            tvServers->setItem(0, 0, new QTableWidgetItem(QStringLiteral("PostgreSQL")));
            tvServers->setItem(0, 1, new QTableWidgetItem(host));
            probe.abort();
        }
    }
    SetSearching(false);
}

// Copies the chosen row into the fields first and logs in second, because the login takes its
// server from the fields and not from the table.
void TfrmCustomerEdit::aServerSelectExecute()
{
    const QModelIndexList rows = tvServers->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return;
    const int row = rows.first().row();
    edInstance->setText(tvServers->item(row, 0)->text());
    edServerAddress->setText(tvServers->item(row, 1)->text());
    aServerLoginExecute();
}

void TfrmCustomerEdit::aServerLoginExecute()
{
    TWaitCursor wait;
    SetSearching(true);
    // The list holds plain pointers to tree items that clear() deletes, so it has to be emptied
    // first. After a failed login the selection is therefore empty, and an installation attempt
    // ends with the warning in aInstallExecute.
    FSelectedCustomers.clear();
    tvCustomers->clear();
    const RInstallServer server = InstallServer();
    QStringList databases;
    QString error;
    if (!TqorInstall::ConnectServer(server, databases, error)) {
        // Taken down before the message box, which would otherwise stand beside a label saying the
        // search is still running.
        SetSearching(false);
        Message(QString::fromUtf8("K serveru '%1' se nelze připojit!").arg(server.Server) + QStringLiteral("\n\n")
                    + error,
                mdtError, TMessageButtons{mbtOK}.Bits(), mbtOK);
        return;
    }
    for (const QString& database : std::as_const(databases)) {
        QList<RInstallCustomer> customers;
        // An unreachable database costs only its own group and the loop goes on. Any other error
        // is shown and ends the loop, but the groups listed so far stay usable.
        if (!TqorInstall::ReadCustomers(server, database, customers, error)) {
            // The kind of failure is recognised by its text, so ReadCustomers must put exactly
            // this message into error, with nothing added.
            if (error == QString::fromUtf8(TqorInstall::kServerUnreachable)) {
                // A database that went away since the list was read.
                AppLog(QStringLiteral("Instalace: databáze %1 není dostupná").arg(database), ltError);
                continue;
            }
            Message(error, mdtError, TMessageButtons{mbtOK}.Bits(), mbtOK);
            break;
        }
        if (customers.isEmpty())
            continue;
        auto* group = new QTreeWidgetItem(tvCustomers, {database});
        // Works only on an item that already belongs to a tree, hence after construction with
        // tvCustomers as parent.
        group->setFirstColumnSpanned(true);
        // Leaving out the selectable flag keeps database rows out of the selection.
        group->setFlags(Qt::ItemIsEnabled);
        for (const RInstallCustomer& c : std::as_const(customers)) {
            auto* item = new QTreeWidgetItem(group, {QString::number(c.CustomerId), c.Name});
            item->setData(0, kAliasRole, database);
            item->setData(0, kCustomerRole, c.CustomerId);
        }
    }
    tvCustomers->expandAll();
    tvCustomers->resizeColumnToContents(0);
    // Enabled even if no customer was listed; aInstallExecute itself checks that something is
    // selected.
    aInstall->setEnabled(true);
    SetSearching(false);
}

// Returns true only after the configuration is written and the dialog is closed. On any failure
// the dialog stays open with its fields and selection, so the operator can correct them and
// repeat.
bool TfrmCustomerEdit::aInstallExecute()
{
    if (FSelectedCustomers.isEmpty()) {
        Message(QString::fromUtf8("Před instalací musíte vybrat alespoň jednoho zákazníka!"), mdtWarning,
                TMessageButtons{mbtOK}.Bits(), mbtOK);
        return false;
    }
    const RInstallServer server = InstallServer();
    QList<RInstalledCustomer> entries;
    TWaitCursor wait;
    for (QTreeWidgetItem* item : std::as_const(FSelectedCustomers)) {
        RInstalledCustomer entry;
        entry.Database = item->data(0, kAliasRole).toString();
        entry.CustomerId = item->data(0, kCustomerRole).toInt();
        // Each customer has its own workstation row, also when several
        // customers share one database; one registered before is reused.
        for (const RInstalledCustomer& known : std::as_const(FWorkstations))
            if (known.Database == entry.Database && known.CustomerId == entry.CustomerId)
                entry.ClientId = known.ClientId;
        // A negative id means not registered yet; the loop above replaces it only when both
        // database and customer match an earlier registration.
        if (entry.ClientId < 0) {
            TqorInstall::RWorkstationRow row;
            row.NamePc = edPcName->text();
            row.Place = edPlace->text();
            row.IpAddress = edIpAddress->text();
            row.MacAddress = edMacAddress->text();
            row.XmlCfg = QString::fromLatin1(kNewWorkstationXml);
            QString error;
            // A fresh name for each customer keeps this connection apart from the others open in
            // the program.
            const QString connection = NewConnectionName(QStringLiteral("custedit_install"));
            if (TqorInstall::OpenServerDatabase(server, entry.Database, connection, error)) {
                // The false stops Qt from opening the connection again by itself. The handle lives
                // only in this block, because removeDatabase must not run while a QSqlDatabase
                // copy still exists.
                QSqlDatabase db = QSqlDatabase::database(connection, false);
                entry.ClientId = TqorInstall::RegisterWorkstationRow(db, entry.CustomerId, row, error);
                db.close();
            }
            // Runs after a failed opening too, so no connection name is left behind.
            QSqlDatabase::removeDatabase(connection);
            if (entry.ClientId < 0) {
                // Nothing is written for a failed registration: the operator
                // sees why and may try again.
                Message(QString::fromUtf8("Pracovní stanici nelze zaregistrovat u zákazníka %1 (%2).")
                                .arg(entry.CustomerId)
                                .arg(entry.Database)
                            + QStringLiteral("\n\n") + error,
                        mdtError, TMessageButtons{mbtOK}.Bits(), mbtOK);
                return false;
            }
            // Remembered at once, not after the loop. If the first of two customers succeeds and
            // the second fails, the next attempt takes the first id from here and registers only
            // the second.
            FWorkstations.append(entry);
        }
        entries.append(entry);
    }
    QString error;
    // Written once, after all customers have an id, so the file never lists a part of the
    // selection. If writing fails, the registered rows stay in FWorkstations for the next attempt.
    if (!TqorInstall::WriteInstallConfig(TqorInstall::LocalConfigFile(ExePath), server, edInstance->text(),
                                         cbLanguage->currentData().toString(), entries, error)) {
        Message(error, mdtError, TMessageButtons{mbtOK}.Bits(), mbtOK);
        return false;
    }
    TqorInstall::CreateShortcuts(cbDesktopShortcut->isChecked(), cbStartupShortcut->isChecked(), ExePath);
    // The qualified call runs QDialog's own done() and passes by any override in this class.
    QDialog::done(QDialog::Accepted);
    return true;
}
