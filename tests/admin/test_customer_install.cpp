// The customer editor's installation page against the PostgreSQL test
// server, driven by component names: the search probe, the customers of the
// server's databases grouped by database, one workstation row per chosen
// customer with its own number, a registration that fails, the
// configuration file (its account kept, language and customers replaced)
// and the launchers.

#include "admin/fm_customeredit.h"
#include "core/data/dm_main.h"
#include "core/data/u_install.h"
#include "core/db/u_schema.h"
#include "core/util/u_general_utils.h"
#include "fixtures/install_home.h"
#include "fixtures/pg_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUuid>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <thread>

namespace {

// A value attribute of the configuration file by its path ("xml/application/language").
QStringList ConfigValues(const QString& file, const char* xpath)
{
    pugi::xml_document doc;
    QStringList out;
    // pugixml takes a narrow file name, so the path goes through Qt's own encoding. A file that
    // can't be loaded yields one marker entry, not an empty list, so a comparison fails with
    // readable text.
    if (!doc.load_file(QFile::encodeName(file).constData()))
        return {QStringLiteral("<unreadable>")};
    // Nodes come back in document order, and a node without the attribute still adds an empty
    // string. Two lists read from the same customers can therefore be compared position by
    // position.
    for (const pugi::xpath_node& n : doc.select_nodes(xpath))
        out << QString::fromUtf8(n.node().attribute("value").value());
    return out;
}

// Each test gets its own database, data module and message list, while the editor exists only
// after Open(). Call Open() before Connect(), and Connect() before Group() or Select(), because
// these helpers use FEditor without a null check and the customer tree is filled by the login.
class CustomerInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto server = RequirePgTestServer();
        if (!server)
            return;
        FServer = *server;
        FDb = std::make_unique<TqorPgTestDatabase>(FServer, QStringLiteral("tavrin_custinst"));
        ASSERT_TRUE(FDb->Ok()) << FDb->Error().toStdString();
        // Qt keeps connection names in one registry for the whole process, so the random part
        // keeps this fixture from replacing a connection of another one.
        FConn = QStringLiteral("custinst_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = FDb->Connect(FConn);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        ASSERT_NO_THROW(TqorSchema::Create(db));
        // The seed fixes the numbers expected later: customer 1 has no workstation and starts at
        // 1, while customer 49 already holds number 5 and continues at 6.
        Exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (1, 'Mlékárna Dvůr')"));
        Exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (49, 'Mrazírny')"));
        // Customer 49 has a workstation already.
        Exec(QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc) VALUES (49, 5, 'JINY-PC')"));
        // A database of the same server that holds no customers.
        FEmpty = std::make_unique<TqorPgTestDatabase>(FServer, QStringLiteral("tavrin_custinst_empty"));
        ASSERT_TRUE(FEmpty->Ok());
        ASSERT_TRUE(FProgram.isValid());
        // Only the directory is created, not the program file. The same path goes to the editor's
        // ExePath and to ConfigFile(), so the test looks for the configuration from the path the
        // editor was given.
        FExe = FProgram.path() + QStringLiteral("/program/tavrin");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(FExe).absolutePath()));
        FDm = std::make_unique<TMainDataModule>();
        // Messages are recorded and answered with OK, so no dialog waits for a user and a test can
        // check the exact text. The lambda holds this fixture, so FDm must not outlive Messages.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        // The order matters. The editor holds a plain pointer to the data module and goes first;
        // the connection closes before the database objects go, because PostgreSQL refuses to drop
        // a database that still has sessions.
        FEditor.reset();
        FDm.reset();
        if (QSqlDatabase::contains(FConn)) {
            // Passing false keeps the lookup from reopening a closed connection. The handle is a
            // temporary that dies with this statement, so removeDatabase finds no copy still in
            // use.
            QSqlDatabase::database(FConn, false).close();
            QSqlDatabase::removeDatabase(FConn);
        }
        FEmpty.reset();
        FDb.reset();
    }
    // Test bodies ask this first, because a SetUp that stopped early leaves FDb or FDm null.
    bool Ready() const { return !HasFatalFailure() && !IsSkipped(); }

    void Exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConn, false));
        // A failed assertion returns from Exec only, so the caller runs on. The failure stays
        // recorded, and Ready() then reports false.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QList<QVariantList> Rows(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConn, false));
        QList<QVariantList> rows;
        // A failed query comes back as one row holding the word error and the driver's text. A
        // test expecting two rows fails on the size, and one reading a count gets 0 from the text.
        if (!q.exec(sql))
            return {{QStringLiteral("error"), q.lastError().text()}};
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            rows << r;
        }
        return rows;
    }
    TfrmCustomerEdit* Open()
    {
        // The fixture keeps ownership; callers get a plain pointer that is valid until the next
        // Open() or TearDown.
        FEditor = std::make_unique<TfrmCustomerEdit>(nullptr, nullptr, cetInstall, FDm.get());
        FEditor->ExePath = FExe;
        return FEditor.get();
    }
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Connect()
    {
        // The address is filled in before the trigger because the login action stays disabled
        // while no server is typed, and a disabled action ignores trigger(). Nothing is asserted
        // here: a caller learns the outcome from Messages and the customer tree.
        FEditor->edServerAddress->setText(FServer.Host);
        FEditor->sePort->setValue(FServer.Port);
        FEditor->edDbUser->setText(FServer.User);
        FEditor->edDbPassword->setText(FServer.Password);
        FEditor->aServerLogin->trigger();
    }
    // The group of the test database and its customer rows.
    QTreeWidgetItem* Group(const QString& database)
    {
        auto* t = FEditor->tvCustomers;
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            if (t->topLevelItem(i)->text(0) == database)
                return t->topLevelItem(i);
        // Null is a result tests rely on: it shows that a database was not listed.
        return nullptr;
    }
    void Select(const QList<int>& customerIds)
    {
        // Rows are added to the selection and earlier ones stay, so the order of calls is the
        // order of choosing. Only the fixture's own database is searched, and an id that isn't
        // there is passed over silently, so a caller should check the number selected.
        QTreeWidgetItem* g = Group(FDb->Name());
        ASSERT_NE(g, nullptr);
        for (int id : customerIds)
            for (int i = 0; i < g->childCount(); ++i)
                if (g->child(i)->text(0) == QString::number(id))
                    g->child(i)->setSelected(true);
    }
    QString ConfigFile() const { return TqorInstall::LocalConfigFile(FExe); }

    TqorPgTestServer FServer;
    std::unique_ptr<TqorPgTestDatabase> FDb, FEmpty;
    QString FConn;
    QTemporaryDir FProgram;
    QString FExe;
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TfrmCustomerEdit> FEditor;
    QStringList Messages;
};

TEST_F(CustomerInstall, OnlyTheInstallationPageWithItsFieldsAndActions)
{
    if (!Ready())
        return;
    Open();
    QStringList tabs;
    // Hidden pages still count in count(), so only the visible ones are collected.
    for (int i = 0; i < FEditor->PageControl->count(); ++i)
        if (FEditor->PageControl->isTabVisible(i))
            tabs << FEditor->PageControl->tabText(i);
    EXPECT_EQ(tabs, QStringList{QStringLiteral("Instalace")});
    EXPECT_EQ(FEditor->btnFunction->text(), QStringLiteral("Instalovat"));
    EXPECT_FALSE(FEditor->aInstall->isEnabled());
    EXPECT_FALSE(FEditor->aServerLogin->isEnabled());
    EXPECT_FALSE(FEditor->aServerSelect->isEnabled());
    EXPECT_EQ(FEditor->cbLanguage->currentData().toString(), QStringLiteral("CZ"));
    EXPECT_EQ(FEditor->sePort->value(), 5432);
    EXPECT_EQ(FEditor->edPcName->text(), GetComputerNameText());
    FEditor->edServerAddress->setText(QStringLiteral("x"));
    EXPECT_TRUE(FEditor->aServerLogin->isEnabled());
    // The value differs from the default 5432, so the caption can match only if it follows the
    // port field.
    FEditor->sePort->setValue(17000);
    EXPECT_EQ(FEditor->aServerSearch->text(), QString::fromUtf8("Vyhledat databázový server na portu 17000 ..."));
    EXPECT_EQ(FEditor->btnServerSearch->text(), FEditor->aServerSearch->text());
    // Nothing chosen.
    FEditor->aInstall->setEnabled(true);
    // The method is called directly, so its own check for an empty selection has to refuse, with
    // exactly one message.
    EXPECT_FALSE(FEditor->aInstallExecute());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages.first(), QString::fromUtf8("Před instalací musíte vybrat alespoň jednoho zákazníka!"));
}

TEST_F(CustomerInstall, SearchProbesTheTypedHostOnThePort)
{
    if (!Ready())
        return;
    Open();
    FEditor->SearchTimeoutMs = 3000;
    FEditor->edServerAddress->setText(FServer.Host);
    FEditor->sePort->setValue(FServer.Port);
    FEditor->aServerSearch->trigger();
    // The rows are read straight after trigger(), so the test relies on the search having finished
    // within that call.
    ASSERT_EQ(FEditor->tvServers->rowCount(), 1);
    EXPECT_EQ(FEditor->tvServers->item(0, 1)->text(), FServer.Host);
    EXPECT_FALSE(FEditor->lSearching->isVisible());
    FEditor->tvServers->selectRow(0);
    EXPECT_TRUE(FEditor->aServerSelect->isEnabled());

    // Listening without a port number lets the system pick a free one. The number must be read
    // before close(), and afterwards nothing listens there, so a connection is refused quickly.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    FEditor->edServerAddress->setText(QStringLiteral("127.0.0.1"));
    FEditor->sePort->setValue(port);
    FEditor->aServerSearch->trigger();
    // Zero rows also shows that the hit from the first search was cleared.
    EXPECT_EQ(FEditor->tvServers->rowCount(), 0);
}

TEST_F(CustomerInstall, AnUnreachableServerIsReported)
{
    if (!Ready())
        return;
    Open();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    FEditor->edServerAddress->setText(QStringLiteral("127.0.0.1"));
    FEditor->sePort->setValue(port);
    FEditor->aServerLogin->trigger();
    // A failed login must give one message only and leave the page as it was: no customers and no
    // way to install.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().startsWith(QString::fromUtf8("K serveru '127.0.0.1' se nelze připojit!")))
        << Messages.first().toStdString();
    EXPECT_FALSE(FEditor->aInstall->isEnabled());
    EXPECT_EQ(FEditor->tvCustomers->topLevelItemCount(), 0);
}

TEST_F(CustomerInstall, TwoCustomersOfOneDatabaseGetARowEachAndTheFileKeepsItsAccount)
{
    if (!Ready())
        return;
    TTempHome home;
    // An existing configuration with its account and another setting.
    {
        // Customer 9 is in neither seeded database, so any trace of it after the install would
        // mean that the old customer list was merged and not replaced.
        QFile f(ConfigFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><application><language value=\"cz\"/>"
                "<database><user value=\"ucet\"/><password value=\"tajne\"/></database>"
                "<ServiceApiServer value=\"svc.test\"/></application><customers><customer>"
                "<customer_id value=\"9\"/></customer></customers></xml>");
    }
    Open();
    Connect();
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(FEditor->aInstall->isEnabled());
    // Grouped by database; the one without customers is not listed.
    QTreeWidgetItem* g = Group(FDb->Name());
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->childCount(), 2);
    EXPECT_EQ(g->child(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(g->child(1)->text(1), QString::fromUtf8("Mrazírny"));
    EXPECT_EQ(Group(FEmpty->Name()), nullptr);

    FEditor->cbLanguage->setCurrentIndex(FEditor->cbLanguage->findText(QStringLiteral("Anglicky")));
    FEditor->edPlace->setText(QString::fromUtf8("Velín B"));
    FEditor->edMacAddress->setText(QStringLiteral("AA-BB-CC-00-11-22"));
    FEditor->cbDesktopShortcut->setChecked(true);
    FEditor->cbStartupShortcut->setChecked(true);
    // Customer 49 is chosen before 1, the reverse of the tree's order, so the check of the file
    // can tell selection order from display order.
    Select({49});
    Select({1});
    ASSERT_EQ(FEditor->SelectedCustomers().size(), 2);
    ASSERT_TRUE(FEditor->aInstallExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(FEditor->result(), QDialog::Accepted);

    // The filter leaves out the seeded workstation, and sorting by customer puts customer 1 in row
    // 0 whatever order the install worked in.
    const QList<QVariantList> rows = Rows(QStringLiteral(
        "SELECT customer_id, client_id, place, mac_address, xmlcfg FROM Client WHERE name_pc <> 'JINY-PC' "
        "ORDER BY customer_id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).at(0).toInt(), 1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 1);
    EXPECT_EQ(rows.at(1).at(0).toInt(), 49);
    EXPECT_EQ(rows.at(1).at(1).toInt(), 6);  // that customer's largest + 1
    EXPECT_EQ(rows.at(0).at(2).toString(), QString::fromUtf8("Velín B"));
    EXPECT_EQ(rows.at(0).at(3).toString(), QStringLiteral("AA-BB-CC-00-11-22"));
    EXPECT_EQ(rows.at(0).at(4).toString(), QStringLiteral("<xml><application/></xml>"));

    // The file: its account and other settings kept; language and customers
    // (in the order of the selection) replaced.
    const QString file = ConfigFile();
    EXPECT_EQ(ConfigValues(file, "/xml/application/database/user"), QStringList{QStringLiteral("ucet")});
    EXPECT_EQ(ConfigValues(file, "/xml/application/database/password"), QStringList{QStringLiteral("tajne")});
    EXPECT_EQ(ConfigValues(file, "/xml/application/ServiceApiServer"), QStringList{QStringLiteral("svc.test")});
    EXPECT_EQ(ConfigValues(file, "/xml/application/language"), QStringList{QStringLiteral("en")});
    EXPECT_EQ(ConfigValues(file, "/xml/customers/customer/customer_id"),
              (QStringList{QStringLiteral("49"), QStringLiteral("1")}));
    // This list runs parallel to the customer ids above: 49 goes with 6 and 1 goes with 1. A
    // swapped pair would give a customer another's workstation number.
    EXPECT_EQ(ConfigValues(file, "/xml/customers/customer/client_id"),
              (QStringList{QStringLiteral("6"), QStringLiteral("1")}));
    EXPECT_EQ(ConfigValues(file, "/xml/customers/customer/database/database_server_instance"),
              (QStringList{QStringLiteral("PostgreSQL"), QStringLiteral("PostgreSQL")}));
    EXPECT_EQ(ConfigValues(file, "/xml/customers/customer/database/server_port"),
              (QStringList{QString::number(FServer.Port), QString::number(FServer.Port)}));
    EXPECT_EQ(ConfigValues(file, "/xml/customers/customer/database/database_name"),
              (QStringList{FDb->Name(), FDb->Name()}));
    // The file holds a database password, so neither the group nor other users may read it.
    const QFileDevice::Permissions p = QFile::permissions(file);
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    // The launchers.
    for (const QString& l : {home.Desktop(), home.Autostart()}) {
        ASSERT_TRUE(QFile::exists(l)) << l.toStdString();
        // An empty text means the launcher passed; otherwise the text states what was found.
        EXPECT_EQ(ValidateLauncher(l), QString()) << l.toStdString();
    }
}

TEST_F(CustomerInstall, AFailedRegistrationWritesNothingAndTheWindowStays)
{
    if (!Ready())
        return;
    TTempHome home;
    // A database whose customers can be listed but which cannot take a workstation.
    TqorPgTestDatabase broken(FServer, QStringLiteral("tavrin_custinst_broken"));
    ASSERT_TRUE(broken.Ok());
    {
        const QString conn = QStringLiteral("custinst_b_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            // The inner block destroys the query and the database handle before removeDatabase,
            // which needs every copy of the connection gone.
            QSqlDatabase db = broken.Connect(conn);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE customer (customer_id INTEGER, name VARCHAR(50))")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO customer VALUES (7, 'Bez stanic')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }
    Open();
    Connect();
    QTreeWidgetItem* g = Group(broken.Name());
    ASSERT_NE(g, nullptr);
    // The working customer is chosen before the failing one, so customer 1 can already have its
    // row in the database when customer 7 fails.
    Select({1});
    g->child(0)->setSelected(true);
    EXPECT_FALSE(FEditor->aInstallExecute());
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().contains(broken.Name())) << Messages.last().toStdString();
    // A registration that fails for one customer must leave no configuration file, even though
    // another customer was registered.
    EXPECT_FALSE(QFile::exists(ConfigFile()));
    EXPECT_FALSE(QFile::exists(home.Desktop()));
    EXPECT_NE(FEditor->result(), QDialog::Accepted);

    // A second try reuses the workstation registered before.
    g->child(0)->setSelected(false);
    ASSERT_TRUE(FEditor->aInstallExecute()) << Messages.join(u'\n').toStdString();
    // A second insert would have made this count 2 and given the workstation number 2 in the file.
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Client WHERE customer_id = 1")).first().first().toInt(), 1);
    EXPECT_EQ(ConfigValues(ConfigFile(), "/xml/customers/customer/client_id"), QStringList{QStringLiteral("1")});
    // A new file takes the account the server was reached with.
    EXPECT_EQ(ConfigValues(ConfigFile(), "/xml/application/database/user"), QStringList{FServer.User});
}

TEST_F(CustomerInstall, TwoInstallsAtOnceGetDistinctNumbers)
{
    if (!Ready())
        return;
    constexpr int kThreads = 4;
    // Each thread writes only its own element and the vector never grows, so no lock is needed.
    std::vector<int> ids(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t, &ids] {
            const QString conn = QStringLiteral("custinst_t%1_").arg(t) + QUuid::createUuid().toString(QUuid::Id128);
            {
                // A Qt database connection may be used only in the thread that created it, so each
                // thread opens and removes its own.
                QSqlDatabase db = FDb->Connect(conn);
                QString error;
                TqorInstall::RWorkstationRow row;
                // The names differ, so no thread can be handed the row of another as an existing
                // workstation.
                row.NamePc = QStringLiteral("PC%1").arg(t);
                ids[size_t(t)] = TqorInstall::RegisterWorkstationRow(db, 49, row, error);
                db.close();
            }
            QSqlDatabase::removeDatabase(conn);
        });
    // All threads must end before ids is read, and before the locals they refer to go out of
    // scope.
    for (std::thread& t : threads)
        t.join();
    std::sort(ids.begin(), ids.end());
    // The seeded number is 5, so four registrations take 6 to 9 in some order, hence the sort. Two
    // threads reading the same maximum would show up as a repeated number such as 6, 6, 7, 8.
    EXPECT_EQ(ids, (std::vector<int>{6, 7, 8, 9}));
}

TEST_F(CustomerInstall, ScreenshotOfThePage)
{
    if (!Ready())
        return;
    // The picture is made only on request, so an ordinary run skips this test.
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TAVRIN_SCREENSHOT_DIR not set";
    Open();
    Connect();
    FEditor->edServerAddress->setText(FServer.Host);
    // A server row is put in by hand, so the table has content without a search. The row must
    // exist before its cells can be set, and the table then owns the items.
    FEditor->tvServers->insertRow(0);
    FEditor->tvServers->setItem(0, 0, new QTableWidgetItem(QStringLiteral("PostgreSQL")));
    FEditor->tvServers->setItem(0, 1, new QTableWidgetItem(FServer.Host));
    FEditor->show();
    // Pending events are handled first, so that layout and painting have taken place when the
    // window is grabbed.
    QCoreApplication::processEvents();
    FEditor->grab().save(dir + QStringLiteral("/custedit_install.png"));
}

} // namespace
