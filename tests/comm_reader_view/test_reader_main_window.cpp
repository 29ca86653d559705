// A reading stored by a logger reader reaches the operator: after the
// cache pass and the main refresh, the object's tile shows the alarm.
// TAVRIN_SCREENSHOT_DIR set: the main window is saved there as a picture.
#include "comm_reader/reader_fixture.h"
#include "core/data/dm_main.h"
#include "views/main/fm_main.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

// Adds a main window over the reader fixture's installation. The window gets raw pointers to the
// database, configuration and customers, so it must not outlive them.
class ReaderMainWindow : public TqorReaderTest {
protected:
    void SetUp() override
    {
        // Comes first because the window below is built from the model, database and
        // configuration.
        TqorReaderTest::SetUp();
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        FDm->ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrOk); };
        TfrmMainContext ctx;
        ctx.Customers = &FModel->Customers();
        ctx.DBMain = FDb.get();
        ctx.Config = FConfig.get();
        ctx.ConfigFileName = FConfig->FileName();
        ctx.Arguments = {QStringLiteral("X")};
        FMain = std::make_unique<TfrmMain>(ctx);
        FMain->ShowError = [](const QString&) {};
        FMain->ShowMessage = [](const QString&, TMessageDialogType) { return int(mrOk); };
        // Reports the service as unreachable without any network traffic.
        FMain->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
        // With both timers stopped, the window refreshes when the test calls MainRefresh and not
        // in between.
        FMain->MainTimer()->stop();
        FMain->TimUpdate()->stop();
    }
    void TearDown() override
    {
        // Users go before what they use: the reader, then the window, then the data module, and
        // the base installation last.
        Reader.reset();
        FMain.reset();
        FDm.reset();
        TqorReaderTest::TearDown();
    }
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TfrmMain> FMain;
};

TEST_P(ReaderMainWindow, AStoredAlarmReadingShowsOnTheObjectsTile)
{
    if (!InstallationReady())
        return;
    // The demo's clock is the real one here: the tiles judge staleness by it.
    SetModelClock(nullptr);
    auto cfg = BaseConfig();
    const int eid = FirstElement(*cfg);
    // Starts the object from a known state below the 9 expected at the end.
    Server(QStringLiteral("UPDATE Object SET state = 1 WHERE customer_id = 1 AND object_id = 1"));
    StartReader(cfg);
    const QDateTime now = QDateTime::currentDateTime();
    // The lambda captures locals by reference and the query below expects the stored row, so the
    // work has to be finished when OnReader returns.
    OnReader([&](TTestReader& r) {
        r.SetReadingTime(now);
        r.SetSaveTime_id(r.GetNewTimeId());
        r.StoreElementReading(eid, now, 12.5, 1);
        // Follows the store, so that the object takes over the element's new state.
        r.ElementToObject(1);
    });
    // The reading went in with state 1 and is stored as 9, the alarm state, before the window is
    // involved.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM DataOnline WHERE customer_id = 1 AND element_id = :e"),
                          {{QStringLiteral("e"), eid}})
                  .toInt(),
              9);
    // The refresh has to come after the cache pass, or it could still show the state from before
    // the reading.
    WaitForCachePass();
    FMain->MainRefresh();
    QCoreApplication::processEvents();
    TqorElement* e = Customer()->GetElementById(eid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->OnLineState(), 9);
    // A lower bound, since the object stands for more than this one element.
    EXPECT_GE(Object1->GetOnLineState(), 9);

    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    if (!dir.isEmpty() && !GetParam()) {
        FMain->resize(1500, 950);
        FMain->show();
        QCoreApplication::processEvents();
        // Refreshes again now that the window is visible at its final size, so the picture shows
        // current tiles.
        FMain->MainRefresh();
        QCoreApplication::processEvents();
        FMain->grab().save(QDir(dir).filePath(QStringLiteral("reader_alarm_tile.png")));
    }
}

// The names are given inline because EngineName belongs to the other fixture header, which is not
// included here.
INSTANTIATE_TEST_SUITE_P(Engines, ReaderMainWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
