// The installation wizard driven by its component names against the
// PostgreSQL test server: connecting, choosing the database and customer,
// registering the workstation, writing the configuration the next start
// reads, and the launchers (checked by desktop-file-validate).

#include "core/base/u_config_file.h"
#include "core/ui/fm_install.h"
#include "core/db/u_schema.h"
#include "fixtures/install_home.h"
#include "fixtures/pg_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Searches all levels below the window by object name, so the names used in the tests must match
// those the form gives its controls. A wrong name is reported here together with the name that was
// looked for.
template <class T>
T* Find(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A file that is missing or can't be opened gives the same empty result as an empty file. The
// failure test relies on this to compare "no file before" with "no file after".
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For a person to look at: the window as shown, when TAVRIN_SCREENSHOT_DIR names a folder.
void SaveScreen(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    // Lets Qt handle the pending show and layout events first, so that the picture has the window
    // in its final arrangement.
    QCoreApplication::processEvents();
    w.grab().save(dir + QStringLiteral("/install_") + name + QStringLiteral(".png"));
}

// Readable and writable by its owner, nothing for anybody else.
bool OwnerOnly(const QString& file)
{
    const QFileDevice::Permissions p = QFile::permissions(file);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The group and other bits must all be clear, and the owner must have both read and write.
    // Whether the owner may execute the file is left open.
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

// Gives each test its own database with the schema and two customers but no workstation, and its
// own program folder. The tests work through the form as a user would, while FConn is a separate
// connection used to prepare the database and to look at the result.
class InstallWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = TqorPgTestServer::FromEnvironment();
        if (!server) {
            // On a developer's machine a missing server just skips the test. In CI the same skip
            // would hide that nothing was tested, so there it is a failure.
            if (TqorPgTestServer::RunningInCi())
                FAIL() << "TAVRIN_TEST_PG_* variables are missing in CI";
            GTEST_SKIP() << "no PostgreSQL test server (TAVRIN_TEST_PG_* not set)";
        }
        FServer = *server;
        FDb = std::make_unique<TqorPgTestDatabase>(FServer, QStringLiteral("tavrin_install"));
        ASSERT_TRUE(FDb->Ok()) << FDb->Error().toStdString();
        // Connection names are shared by the whole process in Qt, and adding a name twice replaces
        // the earlier connection. The UUID keeps the fixtures of different tests apart.
        FConn = QStringLiteral("install_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = FDb->Connect(FConn);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        ASSERT_NO_THROW(TqorSchema::Create(db));
        Exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (1, 'Mlékárna Dvůr')"));
        Exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (49, 'Mrazírny')"));
        ASSERT_TRUE(FProgram.isValid());
        // The folder name has a space in it on purpose, so paths are tested with one. Only the
        // folder is created; no program file is put there.
        FExe = FProgram.path() + QStringLiteral("/Program Files/tavrin");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(FExe).absolutePath()));
    }
    // GoogleTest calls this even after SetUp has skipped or failed, so the connection may not
    // exist yet, hence the check. The connection is closed before the database object goes,
    // because PostgreSQL refuses to drop a database that still has sessions.
    void TearDown() override
    {
        if (QSqlDatabase::contains(FConn)) {
            QSqlDatabase::database(FConn, false).close();
            QSqlDatabase::removeDatabase(FConn);
        }
        FDb.reset();
    }

    // The ASSERT leaves just this function. The calling test records the failure but carries on
    // with its next line.
    void Exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConn, false));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // A failed query gives -1 and not 0, so a missing table can't pass for an empty one.
    int Count(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConn, false));
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }
    RInstallServer Server() const
    {
        RInstallServer s;
        s.Server = FServer.Host;
        s.PortText = QString::number(FServer.Port);
        s.Account.UserName = FServer.User;
        s.Account.Password = FServer.Password;
        return s;
    }
    QString ConfigFile() const { return TqorInstall::LocalConfigFile(FExe); }

    // Types the server and the account and connects.
    void Connect(TfmInstall& w, const QString& port)
    {
        Find<QLineEdit>(w, "edServer")->setText(FServer.Host);
        Find<QLineEdit>(w, "edPort")->setText(port);
        Find<QLineEdit>(w, "edUser")->setText(FServer.User);
        Find<QLineEdit>(w, "edPassword")->setText(FServer.Password);
        // click() is expected to have finished connecting when it returns, as callers look at
        // Connected() and the state label straight afterwards.
        Find<QPushButton>(w, "Button3")->click();
    }
    // Connects and chooses the test database and the customer.
    void Choose(TfmInstall& w, int customerId)
    {
        Connect(w, QString::number(FServer.Port));
        ASSERT_TRUE(w.Connected()) << Find<QLabel>(w, "lblServerState")->text().toStdString();
        auto* db = Find<QComboBox>(w, "cbDatabase");
        const int i = db->findText(FDb->Name());
        ASSERT_GE(i, 0);
        // The database has to be chosen before the customer is looked up, since the customer list
        // belongs to the chosen database.
        db->setCurrentIndex(i);
        auto* c = Find<QComboBox>(w, "cbCustomer");
        // Looks for the customer's number kept with the item, not for its position: customer 49 is
        // the second entry in the list.
        const int k = c->findData(customerId);
        ASSERT_GE(k, 0);
        c->setCurrentIndex(k);
    }

    TqorPgTestServer FServer;
    std::unique_ptr<TqorPgTestDatabase> FDb;
    QString FConn;
    QTemporaryDir FProgram;
    QString FExe;
};

} // namespace

TEST(InstallPort, TextAsPortOrDefault)
{
    struct Case {
        const char* text;
        int port;
    };
    // Blanks around the number are ignored, but not one inside it: " 16000 " is 16000 while "54
    // 32" falls back. So does a number outside the range of ports, such as -1 or 70000, and so
    // does text or nothing at all.
    for (const Case& c : {Case{"5433", 5433}, Case{" 16000 ", 16000}, Case{"abc", 5432}, Case{"", 5432},
                          Case{"-1", 5432}, Case{"70000", 5432}, Case{"54 32", 5432}}) {
        RInstallServer s;
        s.PortText = QString::fromLatin1(c.text);
        EXPECT_EQ(s.Port(), c.port) << c.text;
    }
}

TEST_F(InstallWizard, NotConnectedAtFirstWithItsTextsAndHints)
{
    TfmInstall w(FExe);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Instalace programu"));
    EXPECT_EQ(Find<QLabel>(w, "lblServerState")->text(), QStringLiteral("Server: nepřipojeno "));
    EXPECT_FALSE(Find<QPushButton>(w, "btnInstall")->isEnabled());
    auto* lang = Find<QComboBox>(w, "ComboBox1");
    ASSERT_EQ(lang->count(), 3);
    EXPECT_EQ(lang->itemText(2), QStringLiteral("Deutch"));
    EXPECT_EQ(Find<QLineEdit>(w, "edUser")->text(), QStringLiteral("tavrin"));
    EXPECT_EQ(Find<QLineEdit>(w, "edPassword")->echoMode(), QLineEdit::Password);

    // The hint of the control under the mouse shows in the status bar.
    auto* server = Find<QLineEdit>(w, "edServer");
    // This is the event Qt sends when the mouse enters a control. Sent by hand it needs no real
    // mouse, and a control that doesn't handle it passes it up to its parents until the form shows
    // the text.
    QStatusTipEvent tip(server->statusTip());
    QCoreApplication::sendEvent(server, &tip);
    EXPECT_EQ(Find<QStatusBar>(w, "StatusBar1")->currentMessage(),
              QStringLiteral("Zadejte IP adresu nebo název serveru Tavrin"));
}

TEST_F(InstallWizard, ConnectListsDatabasesAndCustomers)
{
    TfmInstall w(FExe);
    SaveScreen(w, QStringLiteral("before"));
    // Nothing listens on a port just freed: the server is unreachable, in red.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed,
    // that port is known to have had no other user a moment ago.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString freePort = QString::number(probe.serverPort());
    probe.close();
    Connect(w, freePort);
    auto* state = Find<QLabel>(w, "lblServerState");
    EXPECT_FALSE(w.Connected());
    EXPECT_EQ(state->text(), QStringLiteral("Chyba: Nelze se připojit k PostgreSQL serveru"));
    EXPECT_TRUE(state->styleSheet().contains(QLatin1String("red")));

    // A port that is not a number connects to 5432.
    Connect(w, QStringLiteral("5432"));
    // Whatever answers on 5432, be it a server or nothing, differs from machine to machine. So the
    // test compares the two outcomes with each other instead of expecting a certain text.
    const QString at5432 = state->text();
    Connect(w, QStringLiteral("abc"));
    EXPECT_EQ(state->text(), at5432);

    Choose(w, 49);
    EXPECT_EQ(state->text(), QStringLiteral("Připojeno k serveru"));
    EXPECT_FALSE(state->styleSheet().contains(QLatin1String("red")));
    auto* customers = Find<QComboBox>(w, "cbCustomer");
    ASSERT_EQ(customers->count(), 2);
    EXPECT_EQ(customers->itemText(0), QStringLiteral("1 – Mlékárna Dvůr"));
    EXPECT_TRUE(Find<QPushButton>(w, "btnInstall")->isEnabled());
    SaveScreen(w, QStringLiteral("connected"));

    // Editing the server goes back to not connected.
    Find<QLineEdit>(w, "edServer")->textEdited(QStringLiteral("jiny"));
    EXPECT_FALSE(w.Connected());
    EXPECT_EQ(state->text(), QStringLiteral("Server: nepřipojeno "));
    EXPECT_FALSE(Find<QPushButton>(w, "btnInstall")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(w, "cbDatabase")->count(), 0);

    // A wrong password is said as such.
    Connect(w, QString::number(FServer.Port));
    // Changing the password with setText doesn't reset the form, so the second click starts from a
    // connected window. It must still end as not connected.
    Find<QLineEdit>(w, "edPassword")->setText(FServer.Password + QStringLiteral("x"));
    Find<QPushButton>(w, "Button3")->click();
    EXPECT_FALSE(w.Connected());
    EXPECT_TRUE(state->text().contains(QStringLiteral("odmítnuto"))) << state->text().toStdString();
    EXPECT_FALSE(state->text().contains(FServer.Password));
}

TEST_F(InstallWizard, InstallWritesConfigurationAndWorkstationAndTheNextStartConnects)
{
    TTempHome home;
    {
        TfmInstall w(FExe);
        Choose(w, 1);
        Find<QPushButton>(w, "btnInstall")->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << Find<QLabel>(w, "lblServerState")->text().toStdString();
    }
    {
        // A second customer on the same workstation is appended.
        TfmInstall w(FExe);
        Choose(w, 49);
        Find<QPushButton>(w, "btnInstall")->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << Find<QLabel>(w, "lblServerState")->text().toStdString();
    }
    EXPECT_TRUE(OwnerOnly(ConfigFile()));
    EXPECT_FALSE(QFile::exists(home.Desktop())) << "no launcher was asked for";

    QSqlQuery q(QSqlDatabase::database(FConn, false));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT customer_id, client_id, name_pc, place, xmlcfg FROM Client "
                                      "ORDER BY customer_id")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // Workstations are numbered within each customer: both customers get client 1 here, and the
    // pair of the two numbers is what identifies a row.
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_FALSE(q.value(2).toString().isEmpty());
    EXPECT_EQ(q.value(3).toString(), QString());
    const QString xml = q.value(4).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<path value=\"") + FExe + QStringLiteral("\"")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<os value=\""))) << xml.toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 49);

    // The next start: the configuration beside the program, both customers connect.
    TqorStartEnvironment env;
    // The same program path as in the wizard, so the start looks for the file where the wizard put
    // it. The other two folders lie inside the temporary one, which keeps settings of the test
    // machine out.
    env.exePath = FExe;
    env.commonDataDir = FProgram.path() + QStringLiteral("/etc");
    env.tempDir = FProgram.path() + QStringLiteral("/tmp");
    TqorConfigFile config(env);
    ASSERT_TRUE(config.ConfigFileExist());
    EXPECT_EQ(config.FileName(), ConfigFile());
    ASSERT_EQ(config.ReadConfiguration(), 0) << config.LastError().toStdString();
    ASSERT_EQ(config.CustomersCount(), 2);
    const RDatabaseAccount account = RDatabaseAccount::FromConfigFile(config.FileName());
    EXPECT_EQ(account.UserName, FServer.User);
    for (int i = 0; i < 2; ++i) {
        const RCustomerInfo ci = config.GetCustomerInfo(i);
        EXPECT_EQ(ci.customer_id, i == 0 ? 1 : 49);
        EXPECT_EQ(ci.client_id, 1);
        EXPECT_EQ(ci.server_port, FServer.Port);
        EXPECT_EQ(ci.database_name, FDb->Name());
        // The database connection is given a pointer to this object, so it is declared first and
        // thereby destroyed last.
        TRemoteServerConnection server(ci);
        TDataBaseConnection db(ci, &server, NewConnectionName(QStringLiteral("next_start")));
        QString error;
        EXPECT_TRUE(db.Open(account, &error, false)) << error.toStdString();
        db.Close();
    }
    EXPECT_TRUE(OwnerOnly(ConfigFile())) << "still after the start completed it";
}

TEST_F(InstallWizard, TwoWorkstationsAtOnceGetDifferentNumbers)
{
    const RInstallServer server = Server();
    // Each thread appends to its own vector, so no lock is needed, and the vectors are read only
    // after both joins.
    std::vector<int> ids[2];
    auto run = [&](int t) {
        for (int i = 0; i < 5; ++i) {
            QString error;
            // The error text is not looked at; a failed registration shows below as a number that
            // is not above 0.
            ids[t].push_back(TqorInstall::RegisterWorkstation(server, FDb->Name(), 1, FExe, error));
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    QSet<int> all;
    for (const auto& list : ids)
        for (int id : list) {
            EXPECT_GT(id, 0);
            all.insert(id);
        }
    // Two threads with five registrations each make ten. Had both been given the same number once,
    // the set would hold nine.
    EXPECT_EQ(all.size(), 10);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT client_id) FROM Client WHERE customer_id = 1")), 10);
}

TEST_F(InstallWizard, FailuresWriteNothing)
{
    TTempHome home;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QByteArray existing;  // the configuration file before
    };
    const QByteArray damaged = "<xml><customers><customer>";
    // The order matters: the second case drops the Client table, which the first one still needs
    // for counting its rows. The table is created again after the loop.
    const Case cases[] = {
        {"damaged configuration", [] {}, damaged},
        {"registration fails", [this] { Exec(QStringLiteral("DROP TABLE Client")); }, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ConfigFile());
        if (!c.existing.isEmpty()) {
            QFile f(ConfigFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.existing);
        }
        TfmInstall w(FExe);
        Choose(w, 1);
        // A launcher is asked for so that its absence at the end means something: a failed
        // installation must not leave one behind.
        Find<QCheckBox>(w, "cbDesktopShortcut")->setChecked(true);
        // Runs after the choice of database and customer, so the failure arises during the
        // installation itself and not already while connecting.
        c.prepare();
        Find<QPushButton>(w, "btnInstall")->click();
        EXPECT_NE(w.result(), QDialog::Accepted);
        auto* state = Find<QLabel>(w, "lblServerState");
        EXPECT_TRUE(state->styleSheet().contains(QLatin1String("red")));
        EXPECT_FALSE(state->text().isEmpty());
        EXPECT_EQ(ReadFile(ConfigFile()), c.existing);
        EXPECT_FALSE(QFile::exists(home.Desktop()));
        // Only the first case can be counted. In the second the table is gone, and Count would
        // give -1.
        if (!c.existing.isEmpty())
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Client")), 0) << "checked before registering";
    }

    // A program folder that cannot be written is reported before registering.
    Exec(QStringLiteral("CREATE TABLE Client (customer_id INTEGER NOT NULL, client_id INTEGER NOT NULL, "
                        "name_pc VARCHAR(100), place VARCHAR(200), ip_address VARCHAR(100), xmlcfg TEXT, "
                        "PRIMARY KEY (customer_id, client_id))"));
    // The folder of this path was never created, so nothing can be written beside the program. The
    // table exists again by now, so a count of 0 below really means that nothing was registered.
    TfmInstall w(FProgram.path() + QStringLiteral("/chybí/tavrin"));
    Choose(w, 1);
    Find<QPushButton>(w, "btnInstall")->click();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(Find<QLabel>(w, "lblServerState")->text().contains(QStringLiteral("nelze zapisovat")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Client")), 0);
}

TEST(InstallLaunchers, NoneOneOrBothPassValidation)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // Holds the characters that a launcher has to escape: a blank, a dollar sign, double quotes
    // and a percent sign, besides a letter outside ASCII.
    const QString exe = program.path() + QStringLiteral("/Můj program $HOME \"x\" 100%/tavrin");
    struct Case {
        bool desktop, startup;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "desktop " << c.desktop << ", startup " << c.startup);
        // A new home for each combination, so that a launcher from the round before can't be taken
        // for one made now.
        TTempHome home;
        const QStringList written = TqorInstall::CreateShortcuts(c.desktop, c.startup, exe);
        EXPECT_EQ(QFile::exists(home.Desktop()), c.desktop);
        EXPECT_EQ(QFile::exists(home.Autostart()), c.startup);
        EXPECT_EQ(written.size(), int(c.desktop) + int(c.startup));
        for (const QString& file : written) {
            EXPECT_EQ(ValidateLauncher(file), QString()) << file.toStdString();
            const QString text = QString::fromUtf8(ReadFile(file));
            EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + QFileInfo(exe).absolutePath() + u'\n'))
                << text.toStdString();
            // Exec is escaped twice: quoting puts a backslash before $ and ", and the rule for
            // strings in desktop files doubles that backslash. A percent sign would start a field
            // code, so 100% is written 100%%. Path, checked above, takes the folder unchanged.
            EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + program.path() + QStringLiteral("/Můj program "
                                                                                                "\\\\$HOME \\\\\"x\\\\\" 100%%/tavrin\"\n")))
                << text.toStdString();
        }
    }
    EXPECT_FALSE(TqorInstall::CreateShortcut(exe, QString(), program.path() + QStringLiteral("/Tavrin.lnk"),
                                             QStringLiteral("Tavrin")));
    // A launcher that was refused must not leave a file behind either.
    EXPECT_FALSE(QFile::exists(program.path() + QStringLiteral("/Tavrin.lnk")));
}
