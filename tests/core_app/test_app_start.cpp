/*
 * Drives the start sequence of the application object with a real event loop and checks what the
 * splash window shows and how the start ends. The window tests use a splash on its own. The
 * fixture tests build an application in a temporary folder tree, run the start to its end and then
 * inspect the application, the errors it reported and the last splash state sampled. The sample is
 * overwritten on each timer tick while the splash exists, so it holds the final rows after the
 * window is gone. Steps and delays must be set before the start runs.
 */
#include "core/ui/fm_app_start.h"
#include "core/app/u_main.h"
#include "core/base/u_logging.h"
#include "core/util/u_general_utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Reads one column from top to bottom. QTableWidget has no item object for a cell that was never
// filled, so a null item is read as an empty string and the list keeps one entry per row.
QStringList Rows(QTableWidget* grid, int column = 0)
{
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return rows;
}

// What the splash showed last, sampled while the start sequence runs.
struct SplashSample {
    // Both lists have one entry per grid row, so the same index in each gives a message and its
    // result.
    QStringList messages, results;
    bool secondLogo = false;
    QRect grid;
};

class StartFixture : public ::testing::Test {
protected:
    // Only the bin folder is made. The executable is just a path, and the etc folder does not
    // exist unless a test creates it.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir().mkpath(tmp.path() + "/bin");
        env.exePath = tmp.path() + "/bin/tavrin";
        env.commonDataDir = tmp.path() + "/etc";
        env.tempDir = tmp.path() + "/temp";
    }

    // Runs qorStart on a fresh application object and samples its splash.
    std::unique_ptr<TqorTavrin> Run(const std::function<void(TqorTavrin&)>& prepare = {})
    {
        // The fixture's environment is read here, so a test must set its arguments and write its
        // files before it calls Run.
        auto app = std::make_unique<TqorTavrin>(env);
        app->StartDelays = {0, 0, 0, 0};
        // Collects the errors in the fixture, so a test can count them and compare their text with
        // the splash rows.
        app->OnShowError = [this](const QString& m) { errors << m; };
        if (prepare)
            prepare(*app);
        QTimer sampler;
        // The timer can fire only while the start sequence processes events. The splash pointer is
        // checked because the splash does not exist for the whole lifetime of the application
        // object.
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (TfmAppStart* s = app->AppStart()) {
                auto* grid = s->findChild<QTableWidget*>("m_stringGridState");
                sample = {Rows(grid, 0), Rows(grid, 1), s->findChild<QLabel*>("imgLogo3")->isVisible(),
                          grid->geometry()};
            }
        });
        sampler.start(1);
        // Set after prepare has run, so a test can change the other delays but not this one.
        app->StartDelays.beforeModelLoad = 50;  // one more sample after the last row
        app->qorStart();
        EXPECT_EQ(app->AppStart(), nullptr);
        return app;
    }

    // The file lies beside the executable path. It is flushed and closed when f goes out of scope,
    // before the caller goes on to Run.
    void WriteConfig(const QByteArray& text)
    {
        QFile f(tmp.path() + "/bin/tavrin.XML");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir tmp;
    TqorStartEnvironment env;
    SplashSample sample;
    QStringList errors;
};

}  // namespace

TEST(AppStartWindow, GridRowsResultsAndLayout)
{
    TfmAppStart w;
    EXPECT_EQ(w.size(), QSize(800, 550));
    auto* grid = w.findChild<QTableWidget*>("m_stringGridState");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->columnWidth(1), 50);
    // The message column takes the grid's width less 60 pixels, 50 of which belong to the result
    // column.
    EXPECT_EQ(grid->columnWidth(0), grid->width() - 60);
    EXPECT_EQ(w.findChild<QPushButton*>("m_buttonCloseApplication")->text(), "Konec");
    EXPECT_TRUE(w.findChild<QLabel*>("iLogo"));

    EXPECT_EQ(w.AddMessage("a"), 0);
    EXPECT_EQ(w.AddMessage("b"), 1);
    EXPECT_EQ(Rows(grid), (QStringList{"a", "b", ""}));  // always ends with an empty row
    EXPECT_EQ(grid->currentRow(), 1);
    w.AddResult("OK", 0);
    w.AddResult("last");      // negative: the row last added
    w.AddResult("beyond", 3); // ignored
    EXPECT_EQ(Rows(grid, 1), (QStringList{"OK", "last", ""}));

    const QRect before = grid->geometry();
    w.ShowSecondLogo();
    // The window was never shown, so isVisible() would be false for any child. isHidden() tells
    // whether the label itself is hidden.
    EXPECT_FALSE(w.findChild<QLabel*>("imgLogo3")->isHidden());
    EXPECT_EQ(grid->geometry().top(), before.top() + 150);
    // The top moves down by as much as the height shrinks, so the bottom edge stays where it was.
    EXPECT_EQ(grid->geometry().height(), before.height() - 150);
}

TEST(AppStartWindow, AltF4AndCloseDoNotCloseIt)
{
    TfmAppStart w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
    // close() returns false when the window refuses the close event. The events are then processed
    // before the visibility check, so a delayed close would show as well.
    EXPECT_FALSE(w.close());
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
}

TEST(AppStartWindow, KonecCallsEndApplication)
{
    TfmAppStart w;
    int calls = 0;
    w.OnEndApplication = [&] { ++calls; };
    QTest::mouseClick(w.findChild<QPushButton*>("m_buttonCloseApplication"), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST_F(StartFixture, TheApplicationObjectGivesTheProgramItsVersion)
{
    // The main window's title and the about box show this text.
    QCoreApplication::setApplicationVersion(QString());
    // The version is static and may be left from an earlier test. With the text cleared first,
    // only this constructor can supply the value checked below.
    TqorTavrin app(env);
    EXPECT_EQ(QCoreApplication::applicationVersion(), GetFileVersionText());
    EXPECT_TRUE(QCoreApplication::applicationVersion().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+"))))
        << QCoreApplication::applicationVersion().toStdString();
}

TEST_F(StartFixture, WithoutConfigurationShowsWhereItLookedAndEnds)
{
    QDir().mkpath(env.commonDataDir + "/wexa");
    // An empty file is enough to switch the develop flag on. The next test leaves it out and
    // expects the flag to be off.
    QFile(env.commonDataDir + "/wexa/develop.txt").open(QIODevice::WriteOnly);
    auto app = Run();
    EXPECT_TRUE(app->AppConfig_Develop());
    EXPECT_TRUE(app->EndApplicationFlag());
    EXPECT_EQ(sample.messages, (QStringList{"Nahrávání aplikace", tmp.path() + "/etc/wexa/tavrin.XML",
                                            "Log:" + tmp.path() + "/temp/Tavrinix/", "Není konfigurační soubor", ""}));
    EXPECT_EQ(app->MainForm(), nullptr);
    EXPECT_FALSE(app->LoadDataTime()->isActive());
}

TEST_F(StartFixture, WithoutConfigurationRunsTheInstallationHandler)
{
    QStringList rowsWhenCalled;
    auto app = Run([&](TqorTavrin& a) {
        a.OnConfigFileNotFound = [&](TqorTavrin* sender) {
            EXPECT_EQ(sender, &a);
            rowsWhenCalled = Rows(a.AppStart()->findChild<QTableWidget*>("m_stringGridState"));
        };
    });
    // Three messages and the empty last row: the handler runs after the paths are shown and in
    // place of the row about the missing configuration.
    EXPECT_EQ(rowsWhenCalled.size(), 4);
    EXPECT_FALSE(sample.messages.contains("Není konfigurační soubor"));
    EXPECT_TRUE(app->EndApplicationFlag());
    // The handler here creates nothing, so no configuration file may appear beside the executable.
    EXPECT_FALSE(QFileInfo::exists(env.exePath + ".XML"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/bin/tavrin.XML"));
    EXPECT_FALSE(app->AppConfig_Develop());
}

TEST_F(StartFixture, UnreachableServerEndsTheStartAndLeavesTheStateLog)
{
    // The fields are server, port, customer, client and database, so this is port 1 and customer
    // 795.
    env.args = {"-QOR127.0.0.1;1;795;1;DATA"};
    auto app = Run();
    EXPECT_TRUE(app->EndApplicationFlag());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QStringList expected{"Nahrávání aplikace",
                               tmp.path() + "/etc/wexa/tavrin.XML",
                               "Log:" + tmp.path() + "/temp/Tavrinix/",
                               "Načítání lokálních konfiguračních dat",
                               "Počet zákazníků",
                               "Server: 127.0.0.1 není dostupný",
                               " Aplikace bude ukončena.",
                               ""};
    EXPECT_EQ(sample.messages, expected);
    // Rows 3 and 4 are the reading of the local configuration and the number of customers.
    EXPECT_EQ(sample.results.mid(3, 2), (QStringList{"OK", "1"}));
    // Customer 795 has its own logo above a lower grid.
    EXPECT_TRUE(sample.secondLogo);
    // The last 150 is the shift made by the second logo, as in the layout test above.
    EXPECT_EQ(sample.grid.top(), 130 + 10 + 150);
    EXPECT_EQ(app->ConfigFile(), nullptr);
    EXPECT_EQ(app->DBMain(), nullptr);
    EXPECT_EQ(app->MainForm(), nullptr);
    EXPECT_FALSE(app->LoadDataTime()->isActive());

    const QString stateLog = tmp.path() + "/temp/Tavrinix/tavrin_state.log";
    // The application object is destroyed before the size is read, so the log is checked after its
    // teardown.
    app.reset();
    EXPECT_TRUE(QFileInfo(stateLog).size() > 0);
}

TEST_F(StartFixture, ConnectionStringWithBadPortIsAClearErrorAndEndsTheStart)
{
    // The second field is the port, and "16x" is no whole number. The start must end before it
    // counts the customers.
    env.args = {"-QOR127.0.0.1;16x;1;1;DATA"};
    auto app = Run();
    EXPECT_TRUE(app->EndApplicationFlag());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("port „16x“ není celé číslo")) << errors[0].toStdString();
    EXPECT_TRUE(sample.messages.contains(errors[0]));
    EXPECT_TRUE(sample.messages.contains(" Aplikace bude ukončena."));
    EXPECT_FALSE(sample.messages.contains("Počet zákazníků"));
    EXPECT_EQ(app->DBMain(), nullptr);
}

TEST_F(StartFixture, ConfigurationThatDoesNotParseIsShownAndNeverRewritten)
{
    // The http_server element is closed by the wrong tag, so the parser fails. The bytes are
    // compared after the run to show that the file was left as it was.
    const QByteArray broken = "<xml><application><http_server></application><customers/></xml>";
    WriteConfig(broken);
    auto app = Run();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Chyba v XML konfiguraci:")) << errors[0].toStdString();
    // The message must be longer than its fixed prefix, which means it carries some detail of the
    // error.
    EXPECT_GT(errors[0].size(), QString("Chyba v XML konfiguraci: ").size());
    QFile f(tmp.path() + "/bin/tavrin.XML");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
    // As read so far: no customer, so nothing to connect.
    EXPECT_EQ(sample.results.mid(3, 2), (QStringList{"OK", "0"}));
}

TEST_F(StartFixture, KonecDuringTheStartEndsItBeforeConnecting)
{
    env.args = {"-QOR127.0.0.1;1;1;1;DATA"};
    auto app = Run([](TqorTavrin& a) {
        // The click comes after 50 ms, well inside this 300 ms pause, so the splash is up and no
        // connection has been tried yet.
        a.StartDelays.afterSplash = 300;
        QTimer::singleShot(50, &a, [&a] {
            QTest::mouseClick(a.AppStart()->findChild<QPushButton*>("m_buttonCloseApplication"), Qt::LeftButton);
        });
    });
    EXPECT_TRUE(app->EndApplicationFlag());
    EXPECT_FALSE(sample.messages.contains("Server: 127.0.0.1 není dostupný"));
    EXPECT_TRUE(sample.messages.contains(" Aplikace bude ukončena."));
}

TEST_F(StartFixture, ConnectedStartRunsTheLaterStepsInOrderAndStartsTheReload)
{
    // An empty server name is the embedded engine: no server needed.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (tmp.path() + "/data").toUtf8());
    env.args = {"-QOR;0;1;1;DEMO"};
    QStringList steps;
    QWidget* mainWindow = nullptr;
    auto app = Run([&](TqorTavrin& a) {
        a.Steps.CreateCustomers = [&](TqorTavrin& t) {
            EXPECT_NE(t.DBMain(), nullptr);
            steps << "customers";
        };
        a.Steps.FillUpSystemLists = [&](TqorTavrin&) { steps << "lists"; };
        a.Steps.CreateMainWindow = [&](TqorTavrin&) {
            steps << "main";
            // The test owns this window and deletes it after the application object is gone.
            mainWindow = new QWidget;
            return mainWindow;
        };
        a.Steps.LoadCustomers = [&](TqorTavrin&) { steps << "load"; };
        a.Steps.FreeCustomers = [&](TqorTavrin& t) {
            EXPECT_NE(t.DBMain(), nullptr);  // the model goes before the database layer
            steps << "free";
        };
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(app->EndApplicationFlag());
    EXPECT_EQ(app->MainForm(), mainWindow);
    EXPECT_TRUE(app->LoadDataTime()->isActive());
    EXPECT_EQ(app->LoadDataTime()->interval(), 10000);
    EXPECT_FALSE(sample.messages.contains(" Aplikace bude ukončena.")) << sample.messages.join('\n').toStdString();
    // The "free" step runs only when the application object is destroyed, so the list of steps is
    // complete only after this reset.
    app.reset();
    EXPECT_EQ(steps, (QStringList{"customers", "lists", "main", "load", "free"}));
    delete mainWindow;
    qputenv("XDG_DATA_HOME", oldData);
}
