// The main window over the demo installation on both engines: its
// components by name, the clock, one main refresh in order with a server
// change reaching the model, the re-entry guard and a failing refresh that
// is logged once while the next tick still runs.
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_main.h"
#include "core/db/u_db_thread.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"
#include "fixtures/demo_installation.h"
#include "fixtures/pg_fixture.h"
#include "views/browse/fr_browse2.h"
#include "views/main/fm_main.h"
#include "views/map/fr_map.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class MainWindow : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_main"));
        // Without an installation nothing below can be built. FMain and FDm then stay null, and
        // resetting them in TearDown does nothing.
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        // Answers OK at once, because a real modal box would wait for a click and hang the test.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            return int(mrOk);
        };
        TfrmMainContext ctx;
        ctx.Customers = &FModel->Customers();
        ctx.DBMain = FDb.get();
        ctx.Config = FConfig.get();
        ctx.ConfigFileName = FConfig->FileName();
        ctx.Arguments = {QStringLiteral("X")};
        FMain = std::make_unique<TfrmMain>(ctx);
        FMain->ShowError = [this](const QString& t) { Errors << t; };
        FMain->ShowMessage = [this](const QString& t, TMessageDialogType) {
            Messages << t;
            return int(mrOk);
        };
        // No network from the tests: the probe answers at once.
        FMain->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
        // The step is recorded before the throw, so a failing step is still the last entry in
        // Steps.
        FMain->OnRefreshStep = [this](const QString& s) {
            Steps << s;
            if (s == FailAt)
                throw std::runtime_error("broken step");
        };
        // The tests drive the timer by hand.
        FMain->MainTimer()->stop();
        // A tick from a timer left running would change Steps and RefreshCounter between two
        // checks as soon as a test processes events.
        FMain->TimUpdate()->stop();
    }
    void TearDown() override
    {
        // The window goes first because its context holds raw pointers into what
        // TearDownInstallation releases.
        FMain.reset();
        FDm.reset();
        TearDownInstallation();
    }

    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TfrmMain> FMain;
    QStringList Steps;
    QStringList Errors;
    QStringList Messages;
    // Name of the refresh step that is to throw. Left empty it matches none of the steps, so the
    // refresh runs to its end.
    QString FailAt;
};

// The expected trace of one complete refresh. Tests compare the whole list with Steps, so a
// missing, repeated or moved step fails, and so does a second refresh.
const QStringList kAllSteps = {QStringLiteral("barCID"),    QStringLiteral("LoadData"), QStringLiteral("DBStatus"),
                               QStringLiteral("Customers"), QStringLiteral("Events"),   QStringLiteral("Live"),
                               QStringLiteral("UpdateValue"), QStringLiteral("Colors")};

TEST_P(MainWindow, HasItsComponentsAndSixStatusPanels)
{
    TfrmMain& w = *FMain;
    EXPECT_EQ(w.objectName(), QStringLiteral("frmMain"));
    for (const char* name : {"MainMenuBar", "StatusBar", "lClock", "pnlLeft", "cbCustomers", "grObjectEvents",
                             "Splitter", "RightPanel", "Panel1", "imgLogo", "barCID", "sbDBStatus", "lLoginName",
                             "bLogin", "ccClock", "btnVelin", "btnKlient", "btnTechnologie", "btnMapa", "btnPrehled",
                             "GrCustomer"})
        EXPECT_NE(w.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    auto* mainTimer = w.findChild<QTimer*>(QStringLiteral("MainTimer"));
    auto* timUpdate = w.findChild<QTimer*>(QStringLiteral("TimUpdate"));
    ASSERT_TRUE(mainTimer && timUpdate);
    EXPECT_EQ(mainTimer->interval(), 1000);
    EXPECT_EQ(timUpdate->interval(), 5000);
    EXPECT_EQ(w.ReportedErrors().size(), 0) << "the start reported an error";

    auto* sb = w.findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    ASSERT_NE(sb, nullptr);
    // -1 marks a panel whose width is not checked; the loop tests the maximum width of the other
    // four.
    const int widths[6] = {150, 150, 250, -1, -1, 20};
    for (int i = 0; i < 6; ++i) {
        QLabel* p = sb->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
        ASSERT_NE(p, nullptr) << i;
        if (widths[i] > 0)
            EXPECT_EQ(p->maximumWidth(), widths[i]) << i;
    }
    EXPECT_EQ(w.StatusPanel(5)->text(), QStringLiteral("D"));
    // The customer view is the one shown after the start.
    EXPECT_EQ(w.FCurrentViewType, vtClient);
    EXPECT_TRUE(w.findChild<QToolButton*>(QStringLiteral("btnKlient"))->isChecked());
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("GrCustomer"))->isHidden());
    for (const char* name : {"FfrTechnology", "ffrMap", "FFrBrowse"})
        EXPECT_TRUE(w.findChild<QWidget*>(QLatin1String(name))->isHidden()) << name;
    // Leaving the customer view for the browse page and back rebuilds the view.
    QWidget* before = w.findChild<QWidget*>(QStringLiteral("GrCustomer"));
    w.SetViewType(vtBrowse);
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("FFrBrowse"))->isHidden());
    EXPECT_TRUE(before->isHidden());
    // QPointer turns null when its object is destroyed. The check after the switch back therefore
    // proves that the old view was really deleted, not just hidden, by the time SetViewType
    // returned.
    QPointer<QWidget> old(before);
    w.SetViewType(vtClient);
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("GrCustomer"))->isHidden());
}

TEST_P(MainWindow, ClockAndDateTextsFollowTheTime)
{
    FMain->UpdateClock();
    const QString clock = FMain->findChild<QLabel*>(QStringLiteral("lClock"))->text();
    // The hour has no leading zero: 9:05:07 and 0:05:07 match, 09:05:07 does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([1-9]|1[0-9]|2[0-3]|0):[0-5][0-9]:[0-5][0-9]$")).match(clock).hasMatch())
        << clock.toStdString();
    // A leading 0 is right only for the hour 0 itself, where the colon stands at index 1. A colon
    // at index 2 would mean a padded hour such as 09.
    EXPECT_FALSE(clock.startsWith(QLatin1String("0")) && clock.indexOf(QLatin1Char(':')) == 2);
    const QString panel = FMain->StatusPanel(0)->text();
    const QDate today = QDate::currentDate();
    const QString dayName = QLocale(QLocale::Czech).dayName(today.dayOfWeek(), QLocale::ShortFormat);
    // Day and month are not padded either: 5 March 2024 must read 5.3.2024 after the short Czech
    // day name.
    EXPECT_TRUE(panel.startsWith(dayName + QLatin1Char(' ') + QStringLiteral("%1.%2.%3 ")
                                     .arg(today.day()).arg(today.month()).arg(today.year())))
        << panel.toStdString();
    // The second condition also accepts a time that differs from the clock label, as long as the
    // last word of the panel has the two colons of a time.
    EXPECT_TRUE(panel.endsWith(clock) || panel.section(QLatin1Char(' '), -1).count(QLatin1Char(':')) == 2);
}

TEST_P(MainWindow, ALoggedInNameLeavesLoginButtonAndClockWhole)
{
    FMain->resize(1600, 1000);
    FMain->show();
    FMain->UpdateClock();
    auto* bar = FMain->findChild<QMenuBar*>(QStringLiteral("MainMenuBar"));
    ASSERT_NE(bar, nullptr);
    // Logs a user in by writing the data module directly; UpdateLoginState then has to bring the
    // name into the window. The long name is what puts pressure on the widths.
    FDm->ActualUser.UserID = 1;
    FDm->ActualUser.FullName = QString::fromUtf8("Nováková Jana Marie");
    FMain->UpdateLoginState();
    // Lets the pending layout events run, otherwise the widths below would still be those from
    // before the name was set.
    QCoreApplication::processEvents();
    for (const char* name : {"lLoginName", "bLogin", "lClock"}) {
        auto* w = FMain->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        // The size hint is the width the whole text needs, so anything narrower would cut it.
        EXPECT_GE(w->width(), w->sizeHint().width()) << name << " is cut";
        // Compares the right edge of the widget with that of the menu bar, both in the bar's
        // coordinates.
        EXPECT_LE(w->mapTo(bar, QPoint(w->width(), 0)).x(), bar->width()) << name << " lies past the window";
    }
    FDm->ActualUser = {};
    FMain->UpdateLoginState();
}

TEST_P(MainWindow, OneRefreshRunsItsStepsInOrderAndBringsServerChanges)
{
    // The first tick refreshes at once (counter preset to 15).
    FMain->MainTimerTimer();
    EXPECT_EQ(Steps, kAllSteps);
    // The refresh sets the counter back to 0. Counting from there, ticks 1 to 14 leave Steps empty
    // and tick 15 fills it again.
    EXPECT_EQ(FMain->RefreshCounter, 0);
    EXPECT_EQ(FMain->findChild<QLabel*>(QStringLiteral("barCID"))->text(), QString::number(Ci().customer_id));
    // 23 is the icon index with a working server; the outage test expects 22 while the server
    // hangs.
    EXPECT_EQ(FMain->findChild<QLabel*>(QStringLiteral("sbDBStatus"))->property("ImageIndex").toInt(), 23);
    // The next 14 ticks only keep the clock; the 15th refreshes again.
    Steps.clear();
    for (int i = 0; i < 14; ++i)
        FMain->MainTimerTimer();
    EXPECT_TRUE(Steps.isEmpty());
    FMain->MainTimerTimer();
    EXPECT_EQ(Steps, kAllSteps);

    EXPECT_TRUE(Errors.isEmpty());
}

TEST_P(MainWindow, AValueChangedOnTheServerReachesTheModelAfterTheNextPass)
{
    // A new measured value written on the server reaches the model through
    // the cache thread's pass and the next refresh.
    TqorObject* o = Customer()->AllObjects().front();
    TqorElement* e = o->ObjectElements.GetItem(0)->Element();
    ASSERT_NE(e, nullptr);
    // One minute past the time the model holds, so the written row is newer as well as different
    // in value.
    const QDateTime later = e->OnLine_Time_datalogger().addSecs(60);
    Server(QStringLiteral("UPDATE DataOnline SET value = :v, time_datalogger = :t WHERE customer_id = :c AND element_id = :e"),
           {{QStringLiteral("v"), 42.5}, {QStringLiteral("t"), later}, {QStringLiteral("c"), Ci().customer_id},
            {QStringLiteral("e"), e->Id()}});
    // Guards the test itself: if the model already held 42.5, the last check would prove nothing.
    EXPECT_NE(e->OnLineValue(), 42.5);
    // The order matters: the pass of the cache thread has to fetch the row before the refresh can
    // load it into the model.
    WaitForCachePass();
    Steps.clear();
    // Called directly, so neither the tick counter nor the busy flag of the timer plays a part
    // here.
    FMain->MainRefresh();
    EXPECT_EQ(Steps, kAllSteps);
    EXPECT_DOUBLE_EQ(e->OnLineValue(), 42.5);
}

TEST_P(MainWindow, ATickDuringARunningTickDoesNothing)
{
    // Setting the flag by hand imitates a tick that is still running.
    FMain->TimerBusy = true;
    FMain->MainTimerTimer();
    EXPECT_TRUE(Steps.isEmpty());
    EXPECT_EQ(FMain->RefreshCounter, 15) << "a dropped tick is not counted";
    FMain->TimerBusy = false;

    // A tick that arrives while the refresh runs (a nested event loop) is dropped.
    int nestedSteps = -1;
    // Replaces the fixture's recorder, so FailAt has no effect in this test.
    FMain->OnRefreshStep = [&](const QString& s) {
        Steps << s;
        if (s == QLatin1String("Live")) {
            const int before = int(Steps.size());
            // Called from inside the sixth of eight steps, while the outer tick still holds
            // TimerBusy. The nested call must return without adding a step.
            FMain->MainTimerTimer();
            nestedSteps = int(Steps.size()) - before;
        }
    };
    // The dropped tick left the counter at 15, so this one refreshes straight away.
    FMain->MainTimerTimer();
    // The start value -1 would remain if the Live step were never reached, so 0 also proves that
    // the nested tick was tried.
    EXPECT_EQ(nestedSteps, 0);
    EXPECT_EQ(Steps, kAllSteps);
    EXPECT_FALSE(FMain->TimerBusy);
}

TEST_P(MainWindow, AFailingRefreshIsLoggedOnceShownOnceAndTheNextTickRuns)
{
    FailAt = QStringLiteral("UpdateValue");
    FMain->MainTimerTimer();
    // The flag has to be released even when the refresh throws; if it stayed set, every later tick
    // would be dropped.
    EXPECT_FALSE(FMain->TimerBusy);
    // The exception ends the pass: Colors, the step after UpdateValue, is not run.
    EXPECT_EQ(Steps.last(), QStringLiteral("UpdateValue"));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("broken step")));
    EXPECT_EQ(FMain->ReportedErrors().size(), 1);

    // The same failure on the next refreshes: no new box, no new log line.
    for (int i = 0; i < 30; ++i)
        FMain->MainTimerTimer();
    // The 30 ticks hold two more refreshes that fail in the same way, and neither may open another
    // box.
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(FMain->ReportedErrors().size(), 1);
    // One refresh from the first tick and two from the 30 that followed. It also shows that the
    // counter restarts after a failed refresh.
    EXPECT_EQ(Steps.count(QStringLiteral("barCID")), 3) << "every 15th tick still refreshes";

    // Repaired: the next refresh runs to its end.
    FailAt.clear();
    Steps.clear();
    for (int i = 0; i < 15; ++i)
        FMain->MainTimerTimer();
    // The last failed refresh fell on the final tick of the loop above, so these 15 ticks hold
    // exactly one refresh and Steps one full trace.
    EXPECT_EQ(Steps, kAllSteps);
    EXPECT_EQ(Errors.size(), 1);
}

TEST_P(MainWindow, TheTimersRunByThemselvesAndTheStartUpTimerActsOnce)
{
    FMain->MainTimer()->start();
    // Shortened from 5 seconds so that the test need not wait for it.
    FMain->TimUpdate()->setInterval(10);
    FMain->TimUpdate()->start();
    QElapsedTimer t;
    t.start();
    // Ends when a refresh has been seen and the start-up timer has stopped. The 30 seconds only
    // keep a broken timer from hanging the test.
    while ((Steps.isEmpty() || FMain->TimUpdate()->isActive()) && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The first tick refreshes and the next refresh is fifteen one-second ticks away, so Steps
    // holds a single pass.
    EXPECT_EQ(Steps, kAllSteps);
    EXPECT_FALSE(FMain->TimUpdate()->isActive());
    // The Czech text says that detection of new versions is disabled.
    EXPECT_EQ(FMain->StatusPanel(2)->text(), QStringLiteral("Detekce nové verze zakázána"));
    EXPECT_TRUE(FMain->ServiceApiUrl().endsWith(QLatin1String("/zorvik/api3/")));
}

TEST_P(MainWindow, TheNewEventNoticeClosesByItselfWhileClockAndRefreshGoOn)
{
    FMain->NewEventNoticeTimeout = 2000;
    FMain->RefreshCounter = 14;  // the first tick refreshes
    bool refreshedWhileShown = false;
    FMain->OnRefreshStep = [&](const QString& s) {
        Steps << s;
        // Colors is the last step, so the flag is set only if a whole refresh got through with the
        // notice still on the screen.
        if (s == QLatin1String("Colors") && FMain->NewEventNotice() && FMain->NewEventNotice()->isVisible())
            refreshedWhileShown = true;
    };
    int ticks = 0;
    QObject::connect(FMain->MainTimer(), &QTimer::timeout, [&] { ++ticks; });
    // With a number the call shows the notice; without an argument it returns the dialog.
    FMain->NewEventNotice(1);
    // Tracks the dialog so that closing can be told from deleting: it has to be hidden later but
    // still exist.
    QPointer<TfmMessageDialog> notice = FMain->NewEventNotice();
    ASSERT_FALSE(notice.isNull());
    EXPECT_TRUE(notice->isVisible()) << "shown without waiting for it";
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("lMessage"))->text(), QStringLiteral("Pozor nová událost"));
    auto* ok = notice->findChild<QPushButton*>(QStringLiteral("BB_OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault()) << "the countdown presses the default button";

    // With the counter at 14 and a tick every 50 ms, the refresh falls well inside the life of the
    // notice.
    FMain->MainTimer()->setInterval(50);
    FMain->MainTimer()->start();
    QElapsedTimer t;
    t.start();
    while (notice && notice->isVisible() && t.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(notice.isNull());
    EXPECT_FALSE(notice->isVisible()) << "closed by its countdown";
    // Only the beginning is compared, so the button may carry further text after its caption.
    EXPECT_TRUE(ok->text().startsWith(QStringLiteral("&OK"))) << ok->text().toStdString();
    EXPECT_TRUE(refreshedWhileShown) << "the main refresh ran while the notice was shown";
    EXPECT_GE(ticks, 2);
    EXPECT_FALSE(FMain->TimerBusy);

    // A second event shows it again, counting from the start.
    FMain->NewEventNotice(1);
    EXPECT_TRUE(notice->isVisible());
    // The same dialog object is shown again, so its counter must not go on from where the first
    // countdown ended.
    EXPECT_EQ(notice->TimerCounter, 0);
}

TEST_P(MainWindow, TheBrowseAndMapViewsFollowTheCustomer)
{
    TfrMap* map = FMain->MapFrame();
    TfrBrowse2* browse = FMain->BrowseFrame();
    ASSERT_TRUE(map && browse);
    EXPECT_EQ(browse->FCustomer, Customer());
    // The two numbers in a box's name are the indexes passed to AddMapObject, here customer 0 and
    // logger j.
    for (int j = 0; j < Customer()->Dataloggers.Count(); ++j)
        EXPECT_NE(map->findChild<TfrMapObject*>(QStringLiteral("MapObject0_%1").arg(j)), nullptr) << j;
    EXPECT_FALSE(map->iBackGround->Picture().isNull()) << "the demo's floor plan";
    EXPECT_TRUE(map->iBackGround->Stretch());

    // Choosing the customer again rebuilds the browse frame and reloads the
    // map's background from the workstation's settings.
    Customer()->Client->XmlFields()->FieldByName(QStringLiteral("stretch"))->SetAsString(QStringLiteral("False"));
    // The changed setting is so far only in the model; choosing the customer makes the map read
    // it. The browse frame is replaced on the way, so the earlier browse pointer must not be used
    // after this call.
    FMain->GUI_CustomerChange(Customer());
    EXPECT_FALSE(map->iBackGround->Stretch());
    EXPECT_NE(FMain->BrowseFrame(), nullptr);
    EXPECT_EQ(FMain->BrowseFrame()->FCustomer, Customer());

    // Each refresh colours the boxes by their loggers' elements.
    FMain->MainRefresh();
    TfrMapObject* box = map->findChild<TfrMapObject*>(QStringLiteral("MapObject0_0"));
    // 0 is the status of a box that has not been coloured yet, so any other value shows that the
    // refresh reached it.
    EXPECT_NE(box->Status(), 0);
    EXPECT_FALSE(box->FObjectText.isEmpty());
}

// The parameter chooses the engine, false for SQLite and true for PostgreSQL; the function turns
// it into a readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, MainWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
