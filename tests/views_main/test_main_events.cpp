// The control-room event queue of the main window and the spoken
// announcements, on the demo installation (both engines): the grid's rows,
// colours and order, the jump to a row's object, the acceptance with its
// journal entry (and a failed write that leaves the event unaccepted), and
// which objects aMainAudio lets speak.
#include "core/data/dm_main.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_env.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/main/fm_main.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/u_grcustomer.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Drives the control-room window on a demo installation whose clock, message boxes and speech are
// replaced by members of the fixture. Tests that set the queue setting do so before
// OpenMainWindow, then put events in the queue or change the server's rows, call the window's
// handlers by hand and look at the grid, the database, Messages and Spoken. Time passes only when
// a test moves Now, because the model clock returns it.
class ControlRoom : public TqorDemoInstallationTest {
protected:
    // SetUp asks for this number, so a derived fixture changes the installation by overriding it.
    virtual int CustomerCount() const { return 1; }
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_ctrl"), {}, CustomerCount());
        if (!InstallationReady())
            return;
        Now = QDateTime::currentDateTime();
        // Whole seconds only, so that an acceptance time read back from the database can be
        // compared with Now for equality.
        Now = Now.addMSecs(-Now.time().msec());
        // The clock reads Now at each call, so assigning Now is enough to move the model's time.
        // It captures the fixture, which is why TearDown has to take it out again.
        SetModelClock([this] { return Now; });
        FDm = std::make_unique<TMainDataModule>();
        // Answers OK at once instead of opening a modal box that would stop the test run.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        // The window goes first, because its context was given plain pointers to the customers,
        // the database and the configuration, which have to outlive it. The installation is taken
        // down last.
        FMain.reset();
        FDm.reset();
        SetModelClock(nullptr);
        TearDownInstallation();
    }

    // A workstation setting of the customer's own Client row (in memory).
    void SetClientSetting(const QString& name, const QString& value)
    {
        TqorXMLField* f = Customer()->Client->XmlFields()->FieldByName(name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(f, nullptr) << name.toStdString();
        f->SetAsString(value);
    }

    void OpenMainWindow()
    {
        TfrmMainContext ctx;
        ctx.Customers = &Customers();
        ctx.DBMain = FDb.get();
        ctx.Config = FConfig.get();
        ctx.ConfigFileName = FConfig->FileName();
        ctx.Arguments = {QStringLiteral("X")};
        FMain = std::make_unique<TfrmMain>(ctx);
        // With both timers stopped, a refresh happens only when a test calls for it; otherwise a
        // tick during event processing could add rows or sounds.
        FMain->MainTimer()->stop();
        FMain->TimUpdate()->stop();
        FMain->ShowError = [this](const QString& t) { Messages << t; };
        FMain->ShowMessage = [this](const QString& t, TMessageDialogType) {
            Messages << t;
            return int(mrOk);
        };
        FMain->ShowTimedNotice = [](const QString&) {};
        // Reports the service as unreachable without any network call.
        FMain->ProbeServiceApi = [](const RProxySettings&, const QString&) { return false; };
        // Collects the text to be spoken, in order and with repeats, so tests can compare the
        // whole list.
        FMain->Talk = [this](const QString& s) { Spoken << s; };
        Grid = FMain->findChild<QTableWidget*>(QStringLiteral("grObjectEvents"));
        ASSERT_NE(Grid, nullptr);
    }

    // A schema change on the customer database (PostgreSQL does not prepare DDL).
    void ServerDdl(const QString& sql)
    {
        // The parameter is false for SQLite, where the ordinary server helper can run the
        // statement.
        if (!GetParam()) {
            Server(sql);
            return;
        }
        const QString name = QStringLiteral("ctrl_ddl");
        {
            // The inner block ends the query and the connection object before removeDatabase,
            // which Qt requires to be called with no user of the connection left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(FServer.Host);
            db.setPort(FServer.Port);
            db.setUserName(FServer.User);
            db.setPassword(FServer.Password);
            db.setDatabaseName(FDropName);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    TqorObject* Object(int id) { return Customer()->GetObjectById(id); }
    TqorMultiClientEvents& Queue() { return *Customers().MultiClientEvents; }
    // Puts an event of the first customer straight into the queue, without the server or a
    // refresh. The model object must outlive the event, which keeps a plain pointer to it.
    void Enqueue(TqorObject* o)
    {
        auto ev = std::make_unique<TqorMultiClientEvent>();
        ev->customer_id = Ci().customer_id;
        ev->Object_id = o->FieldInt(QStringLiteral("object_id"));
        ev->State_id = 8;
        ev->QorObject = o;
        Queue().Add(std::move(ev));
    }
    // Changes the start of the waiting in the model only. An invalid time stands for an object
    // that was never stamped and makes the field Null.
    void SetCreated(TqorObject* o, const QDateTime& t)
    {
        TqorField* f = o->OnLine->FieldByName(QStringLiteral("created"));
        if (t.isValid())
            f->SetAsDateTime(t);
        else
            f->Clear();
    }
    // Looks the row up through the window, because the grid is sorted by waiting time and not by
    // the order of Enqueue. Gives -1 when the object has no row.
    int RowOf(TqorObject* o) const
    {
        for (int r = 0; r < Grid->rowCount(); ++r)
            if (FMain->EventObjectAt(r) == o)
                return r;
        return -1;
    }
    // Counts acceptance entries in the database. Without a short text it counts them whatever
    // number of minutes they name, which is what the checks for no entry or no second entry need.
    int JournalCount(int objectId, const QString& shortText = QString())
    {
        TqorParams p{{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("o"), objectId}};
        QString sql = QStringLiteral("SELECT COUNT(*) FROM Journal WHERE customer_id = :c AND object_id = :o AND "
                                     "journal_type = 4 AND message_type = 24 AND message_long = 'Velín přijal'");
        if (!shortText.isEmpty()) {
            sql += QStringLiteral(" AND message_short = :s");
            p.Add(QStringLiteral("s"), shortText);
        }
        return ServerValue(sql, p).toInt();
    }
    // Reads the server's row and not the model, so it proves that the acceptance was stored. A
    // Null comes back as an invalid time.
    QDateTime ServerAccepted(int objectId)
    {
        return ServerValue(QStringLiteral("SELECT accepted FROM ObjectOnline WHERE customer_id = :c AND object_id = :o"),
                           {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("o"), objectId}})
            .toDateTime();
    }
    // Element states written as the logger service would (a new logger
    // time stamp), then one cache pass and a model reload.
    void SetElementStates(const QList<QPair<int, int>>& objectChannelStates, int state)
    {
        for (const auto& [objectId, channel] : objectChannelStates) {
            // The second number of each pair picks the element within the object; its own id is
            // then used to find the DataOnline row.
            TqorObjectElement* oe = Object(objectId)->ObjectElements.GetItem(channel);
            ASSERT_NE(oe->Element(), nullptr);
            Server(QStringLiteral("UPDATE DataOnline SET state = :s, time_datalogger = :t WHERE customer_id = :c AND "
                                  "element_id = :e"),
                   {{QStringLiteral("s"), state}, {QStringLiteral("t"), Now.addSecs(-5)},
                    {QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("e"), oe->Element()->Id()}});
        }
        // The order matters: the cache must have taken in the new states before FDb loads them,
        // and the customers are refreshed from that load.
        WaitForCachePass();
        FDb->LoadData();
        Customers().LoadData();
    }
    // Zero means that no announcement is scheduled, so the next audio pass starts the minute
    // afresh.
    void ClearAnnouncementSchedules()
    {
        for (TqorObject* o : Customer()->AllObjects())
            for (const auto& oe : o->ObjectElements)
                oe->NextAudioNotice = 0;
    }

    QDateTime Now;
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TfrmMain> FMain;
    QTableWidget* Grid = nullptr;
    QStringList Messages;
    QStringList Spoken;
};

// ---------------------------------------------------------------------------
TEST_P(ControlRoom, TheGridIsGreenEmptyRedWithEventsAndSortedByWaitingMinutes)
{
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("True"));
    OpenMainWindow();
    ASSERT_NE(Customers().MultiClientEvents, nullptr);
    EXPECT_FALSE(Grid->isHidden());
    ASSERT_EQ(Grid->columnCount(), 2);
    EXPECT_EQ(Grid->horizontalHeaderItem(0)->text(), QStringLiteral("čeká (min.)"));
    EXPECT_EQ(Grid->horizontalHeaderItem(1)->text(), QStringLiteral("objekt"));
    EXPECT_GE(Grid->columnWidth(0), 60);

    FMain->RefillObjectEvents();
    EXPECT_EQ(Grid->rowCount(), 0);
    EXPECT_EQ(Grid->property("Color").toUInt(), 0xC0DCC0u);

    // Waiting 2, 10 and 9 minutes and one never stamped (in another location).
    const struct {
        int objectId;
        int minutes;  // -1: created is Null
    } events[] = {{2, 2}, {3, 10}, {4, 9}, {16, -1}};
    for (const auto& e : events) {
        // The extra 30 seconds show that the minutes are cut and not rounded: 9 minutes become 570
        // seconds, or 9.5 minutes, and the grid must still say 9.
        SetCreated(Object(e.objectId), e.minutes < 0 ? QDateTime() : Now.addSecs(-60 * e.minutes - 30));
        Enqueue(Object(e.objectId));
    }
    FMain->RefillObjectEvents();
    // The number holds red in its lowest byte, so 0x0000FF is red here and not blue.
    EXPECT_EQ(Grid->property("Color").toUInt(), 0x0000FFu);
    ASSERT_EQ(Grid->rowCount(), 4);
    // The order is by number: sorted as text, 10 would come before 2 and 9. The object without a
    // time has an empty cell and stands first.
    const QStringList waits = {QString(), QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("10")};
    const int objects[] = {16, 2, 4, 3};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(Grid->item(r, 0)->text(), waits[r]) << r;
        EXPECT_EQ(FMain->EventObjectAt(r), Object(objects[r])) << r;
        EXPECT_EQ(Grid->item(r, 1)->text(), Object(objects[r])->GetUserObjectName());
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(Grid->item(r, c)->font().bold());
            EXPECT_EQ(Grid->item(r, c)->font().pixelSize(), 13);
            EXPECT_EQ(Grid->item(r, c)->background().color(), QColor(Qt::red));
        }
    }

    // A click acts on the object of the clicked row, whatever the order:
    // its tab is shown and its tile flashes.
    ASSERT_NE(GrCustomer, nullptr);
    // The handlers take the column before the row. Rows 0 and 3 hold objects 16 and 3, which lie
    // in different locations, so the second click has to change the tab.
    for (int r : {0, 3}) {
        FMain->grObjectEventsCellClick(1, r);
        TqorObject* o = Object(objects[r]);
        EXPECT_EQ(GrCustomer->GetFlashObject(), o) << r;
        EXPECT_EQ(GrCustomer->FlashCount(), 15);
        ASSERT_NE(GrCustomer->ActivePage(), nullptr);
        EXPECT_EQ(GrCustomer->ActivePage()->Location(), o->Location()) << r;
    }
    // Outside the rows nothing happens.
    GrCustomer->SetFlashCount(0);
    // The grid has rows 0 to 3, so row 7 has no object behind it. The count was set to zero first
    // so that a new flash would show.
    FMain->grObjectEventsCellClick(0, 7);
    EXPECT_EQ(GrCustomer->FlashCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is restored";

    // The queue empties: green again.
    Queue().Clear();
    FMain->RefillObjectEvents();
    EXPECT_EQ(Grid->rowCount(), 0);
    EXPECT_EQ(Grid->property("Color").toUInt(), 0xC0DCC0u);
}

TEST_P(ControlRoom, AnObjectInAlarmOnTheServerReachesTheGridAtTheRefresh)
{
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("True"));
    OpenMainWindow();
    // Only the server is changed here; the event has to find its own way into the queue, unlike
    // those that Enqueue adds.
    Server(QStringLiteral("UPDATE ObjectOnline SET state = 8, created = NULL, accepted = NULL WHERE customer_id = :c "
                          "AND object_id = 5"),
           {{QStringLiteral("c"), Ci().customer_id}});
    // The refresh comes after a cache pass so that it can see the new state.
    WaitForCachePass();
    FMain->MainRefresh();
    ASSERT_EQ(Grid->rowCount(), 1);
    EXPECT_EQ(FMain->EventObjectAt(0), Object(5));
    // After a full refresh the object shows 0 minutes, not the empty cell that a Null time gives
    // when only the grid is refilled.
    EXPECT_EQ(Grid->item(0, 0)->text(), QStringLiteral("0"));
    EXPECT_EQ(Grid->property("Color").toUInt(), 0x0000FFu);
    // The new event's sound (notice mode 0).
    EXPECT_EQ(Spoken, QStringList{QStringLiteral("PP")});
}

TEST_P(ControlRoom, ADoubleClickAcceptsOnceWithAJournalEntryOfTheWaitingMinutes)
{
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("True"));
    OpenMainWindow();
    // No object editor in this build: the double click still accepts.
    ASSERT_FALSE(WindowOpeners().ObjectEdit);
    // Under a minute the text names no duration. Otherwise whole minutes are given: 75 * 60 + 59
    // is 4559 seconds and still 75 minutes, while 7200 seconds are exactly 120.
    const struct {
        int objectId;
        int waitedSeconds;
        const char* text;
    } cases[] = {{6, 40, "Velín přijal hlášení"},
                 {7, 75 * 60 + 59, "Velín přijal hlášení během 75 minut"},
                 {8, 120 * 60, "Velín přijal hlášení během 120 minut"}};
    for (const auto& c : cases) {
        TqorObject* o = Object(c.objectId);
        SetCreated(o, Now.addSecs(-c.waitedSeconds));
        Enqueue(o);
    }
    FMain->RefillObjectEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TqorObject* o = Object(c.objectId);
        // The row is looked up for each case, since the sorting decides where the three objects
        // stand.
        FMain->grObjectEventsCellDblClick(0, RowOf(o));
        EXPECT_EQ(ServerAccepted(c.objectId), Now);
        EXPECT_EQ(JournalCount(c.objectId, QString::fromUtf8(c.text)), 1);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();

    // Later, a second double click: no second entry, the first time stays.
    const QDateTime first = Now;
    // Five minutes on, a repeated write would show up as a later time. By then object 7 has waited
    // 80 whole minutes, so its entry would have another text; the count below therefore asks for
    // any text.
    Now = Now.addSecs(300);
    FMain->grObjectEventsCellDblClick(1, RowOf(Object(7)));
    EXPECT_EQ(JournalCount(7), 1);
    EXPECT_EQ(ServerAccepted(7), first);
    // The model has to keep the first time too, not just the server.
    EXPECT_EQ(Object(7)->OnLine->FieldByName(QStringLiteral("accepted"))->AsDateTime(), first);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(ControlRoom, AnAcceptanceThatCannotBeStoredIsReportedAndLeftForTheNextTry)
{
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("True"));
    OpenMainWindow();
    TqorObject* o = Object(9);
    // 600 seconds give the 10 minutes named in the journal text at the end. Now does not move in
    // this test, so the second try has the same wait.
    SetCreated(o, Now.addSecs(-600));
    Enqueue(o);
    FMain->RefillObjectEvents();
    // With the table renamed, the acceptance has nowhere to go and the write fails, while the
    // Journal table is still there.
    ServerDdl(QStringLiteral("ALTER TABLE ObjectOnline RENAME TO ObjectOnline_away"));
    FMain->grObjectEventsCellDblClick(0, 0);
    // Renamed back before the checks, because ServerAccepted reads this table and the retry writes
    // to it.
    ServerDdl(QStringLiteral("ALTER TABLE ObjectOnline_away RENAME TO ObjectOnline"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Přijetí hlášení se nepodařilo uložit"))) << Messages[0].toStdString();
    // A failed acceptance must leave no journal entry, although the journal itself could have been
    // written.
    EXPECT_EQ(JournalCount(9), 0);
    // The field has to stay Null in the model as well, since an object that already has an
    // acceptance time is not accepted again.
    EXPECT_TRUE(o->OnLine->FieldByName(QStringLiteral("accepted"))->IsNull());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The next double click stores it.
    FMain->grObjectEventsCellDblClick(0, 0);
    EXPECT_EQ(ServerAccepted(9), Now);
    EXPECT_EQ(JournalCount(9, QStringLiteral("Velín přijal hlášení během 10 minut")), 1);
}

// ---------------------------------------------------------------------------
TEST_P(ControlRoom, TheQueueSettingDecidesBetweenTheEventSoundAndAnnouncements)
{
    // Object 11 (a room of the first location) in alarm: its temperature.
    SetElementStates({{11, 0}}, 8);
    // The element's state and the object's state are separate rows. The announcement names the
    // element, while the event queue goes by the object.
    Server(QStringLiteral("UPDATE ObjectOnline SET state = 8, created = NULL WHERE customer_id = :c AND object_id = 11"),
           {{QStringLiteral("c"), Ci().customer_id}});
    WaitForCachePass();
    const QString announcement = QStringLiteral("UOC||11||TMR");
    for (bool queue : {true, false}) {
        SCOPED_TRACE(queue ? "queue on" : "queue off");
        FMain.reset();
        // The queue belongs to the customers and outlives the window, so it is dropped by hand;
        // events of the first round would otherwise still be known in the second.
        Customers().MultiClientEvents.reset();
        ClearAnnouncementSchedules();
        Spoken.clear();
        SetClientSetting(QStringLiteral("eventqueue_enabled"), queue ? QStringLiteral("True") : QStringLiteral("False"));
        OpenMainWindow();
        // Two refreshes a minute apart, each followed by the audio action.
        for (int pass = 0; pass < 2; ++pass) {
            // Makes the next tick one that refreshes. The timer is stopped, so its handler is
            // called directly.
            FMain->RefreshCounter = 15;
            FMain->MainTimerTimer();
            Now = Now.addSecs(61);
        }
        // With the queue on, the sound comes once, for the new event, and not again at the second
        // refresh. With it off, the first pass only starts the minute and the second, 61 seconds
        // later, speaks.
        if (queue)
            EXPECT_EQ(Spoken, QStringList{QStringLiteral("PP")});
        else
            EXPECT_EQ(Spoken, QStringList{announcement});
    }
}

TEST_P(ControlRoom, ListedLocationsStaySilentAndTheirSchedulesStandStill)
{
    // One room in alarm in each location: 11 (location 1), 26 (2), 28 (3).
    SetElementStates({{11, 0}, {26, 0}, {28, 0}}, 8);
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("False"));
    // Long enough that an object which has spoken stays quiet through the rest of its case and
    // through the last check of this test.
    SetClientSetting(QStringLiteral("retry_interval"), QStringLiteral("5"));
    OpenMainWindow();
    // The numbers are put together from spoken parts: 26 is 20 and 6, 28 is 20 and 8, while 11 is
    // a single part.
    const QString a11 = QStringLiteral("UOC||11||TMR"), a26 = QStringLiteral("UOC||20|6||TMR"),
                  a28 = QStringLiteral("UOC||20|8||TMR");
    // The two lists add up: 2 in one and 3 in the other leave only location 1. Entries are
    // compared whole, so 12 does not silence location 1, and 11 and 33 match no location at all.
    const struct {
        const char* nonVoice;
        const char* nonVoiceActive;
        QStringList spoken;
    } cases[] = {{"", "", {a11, a26, a28}},
                 {"1;3", "", {a26}},
                 {"", "12;2", {a11, a28}},  // 12 and 2 are listed, 1 is not
                 {"11", "33", {a11, a26, a28}},
                 {"2", "3", {a11}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nonVoice) + " / " + c.nonVoiceActive);
        // Each case begins without schedules, so what one case has spoken does not hold back the
        // next.
        ClearAnnouncementSchedules();
        SetClientSetting(QStringLiteral("loc_non_voice"), QString::fromLatin1(c.nonVoice));
        SetClientSetting(QStringLiteral("loc_non_voice_active"), QString::fromLatin1(c.nonVoiceActive));
        Spoken.clear();
        FMain->aMainAudioExecute();  // starts the minute of the speaking ones
        EXPECT_TRUE(Spoken.isEmpty());
        // One second more than the minute an alarm has to wait before it is spoken.
        Now = Now.addSecs(61);
        FMain->aMainAudioExecute();
        EXPECT_EQ(Spoken, c.spoken);
    }

    // The silent locations' objects were never asked: taken off the list,
    // they start their minute only now.
    SetClientSetting(QStringLiteral("loc_non_voice"), QString());
    SetClientSetting(QStringLiteral("loc_non_voice_active"), QString());
    Spoken.clear();
    Now = Now.addSecs(5);
    // In the last case the first audio pass was 66 seconds ago. Had objects 26 and 28 been
    // scheduled then, their minute would be over and they would speak here.
    FMain->aMainAudioExecute();
    EXPECT_TRUE(Spoken.isEmpty()) << Spoken.join(u' ').toStdString();
    Now = Now.addSecs(61);
    FMain->aMainAudioExecute();
    // Object 11 is missing because it spoke 66 seconds earlier, in the last case, and its retry
    // interval is still running.
    EXPECT_EQ(Spoken, (QStringList{a26, a28}));
}

TEST_P(ControlRoom, TwoElementsInAlarmAreTwoAnnouncementsInOnePass)
{
    // Channels 0 and 1 of the same object, so both announcements have the same text.
    SetElementStates({{11, 0}, {11, 1}}, 8);
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("False"));
    OpenMainWindow();
    FMain->aMainAudioExecute();
    Now = Now.addSecs(61);
    FMain->aMainAudioExecute();
    // Equal texts are not merged: there is one for each element.
    EXPECT_EQ(Spoken, (QStringList{QStringLiteral("UOC||11||TMR"), QStringLiteral("UOC||11||TMR")}));
}

TEST_P(ControlRoom, TheVoiceThreadGetsTheClipsOfTheVoiceTableAndTheLoudness)
{
    // Two rows of one name (the first wins), names differing in case, and a
    // row switched off.
    Server(QStringLiteral("DELETE FROM VOICEDATA"));
    // The values are bound as parameters, so the clip bytes and the truth values suit both
    // engines.
    Server(QStringLiteral("INSERT INTO VOICEDATA (voice_id, name, data, ok) VALUES (1, 'PP', :a, :t), (2, 'PP', :b, :t), "
                          "(3, 'pp', :c, :t), (4, 'X', :d, :f)"),
           {{QStringLiteral("a"), QByteArray("first")}, {QStringLiteral("b"), QByteArray("second")},
            {QStringLiteral("c"), QByteArray("lower")}, {QStringLiteral("d"), QByteArray("off")},
            {QStringLiteral("t"), true}, {QStringLiteral("f"), false}});
    // Set before the window opens, because the checks below read the volume straight after that.
    SetClientSetting(QStringLiteral("loudness"), QStringLiteral("70000"));
    OpenMainWindow();
    ASSERT_TRUE(FDm->FVoice);
    const auto clips = FDm->FVoice->Clips();
    ASSERT_TRUE(clips);
    EXPECT_EQ(clips->value(QStringLiteral("PP")), QByteArray("first"));
    EXPECT_EQ(clips->value(QStringLiteral("pp")), QByteArray("lower"));
    // The row that is switched off gives no entry at all, not an empty clip.
    EXPECT_FALSE(clips->contains(QStringLiteral("X")));
    // Above the 16-bit range: full loudness, not the remainder.
    EXPECT_EQ(FDm->FVoice->Volume(), 65535);
}

// Two customers (two databases) on one control-room workstation.
class ControlRoomOfTwo : public ControlRoom {
protected:
    int CustomerCount() const override { return 2; }
};

TEST_P(ControlRoomOfTwo, AClickOnAnotherCustomersObjectSwitchesTheWindowAndLogsTheUserOut)
{
    SetClientSetting(QStringLiteral("eventqueue_enabled"), QStringLiteral("True"));
    SetClientSetting(QStringLiteral("multiclient_enabled"), QStringLiteral("True"));
    OpenMainWindow();
    TqorCustomer* second = Customers().GetItem(1);
    ASSERT_EQ(FMain->CurrentCustomer(), Customer());
    TqorObject* theirs = second->GetObjectById(20);
    ASSERT_NE(theirs, nullptr);
    // Built by hand, because Enqueue fills in the number of the first customer.
    auto ev = std::make_unique<TqorMultiClientEvent>();
    ev->customer_id = second->ci.customer_id;
    ev->Object_id = 20;
    ev->State_id = 9;
    ev->QorObject = theirs;
    Queue().Add(std::move(ev));
    // Both customers have an object 20, so the number alone cannot tell the two rows apart; the
    // window has to go by the object itself.
    Enqueue(Object(20));  // the same number at the first customer
    FMain->RefillObjectEvents();
    ASSERT_EQ(Grid->rowCount(), 2);
    // The test does not rely on which of the two rows comes first.
    const int row = FMain->EventObjectAt(0) == theirs ? 0 : 1;
    ASSERT_EQ(FMain->EventObjectAt(row), theirs);

    // An operator (not the superuser) is logged in.
    FDm->ActualUser.UserID = 2;
    FDm->ActualUser.FullName = QStringLiteral("Petr Svoboda");
    FMain->grObjectEventsCellClick(0, row);
    EXPECT_EQ(FMain->CurrentCustomer(), second);
    // An ordinary user belongs to one customer, so the switch leaves no user logged in.
    EXPECT_TRUE(FDm->ActualUser.UserID.isNull());
    ASSERT_NE(GrCustomer, nullptr);
    EXPECT_EQ(GrCustomer->GetFlashObject(), theirs);
    EXPECT_EQ(GrCustomer->ActivePage()->Location(), theirs->Location());

    // The superuser stays logged in across the switch back.
    FDm->ActualUser.UserID = SuperUserId;
    FDm->ActualUser.SuperUser = true;
    // With two rows, 1 - row is the other one, the first customer's.
    FMain->grObjectEventsCellClick(0, 1 - row);
    EXPECT_EQ(FMain->CurrentCustomer(), Customer());
    EXPECT_EQ(FDm->ActualUser.UserID.toInt(), SuperUserId);
    EXPECT_EQ(GrCustomer->GetFlashObject(), Object(20));
}

TEST(Loudness, TheSettingGivesTheOutputVolume)
{
    // Text that is no number, the empty one included, gives 50000. Spaces around a number do not
    // matter, and values outside 0 to 65535 are moved to the nearer end.
    const std::pair<const char*, int> cases[] = {{"", 50000}, {"abc", 50000}, {"32768", 32768}, {" 1000 ", 1000},
                                                 {"70000", 65535}, {"-3", 0}, {"65535", 65535}};
    for (auto [text, volume] : cases)
        EXPECT_EQ(TfrmMain::LoudnessVolume(QString::fromLatin1(text)), volume) << text;
}

// The function gives the readable end of each test name, so a run can be filtered by engine.
INSTANTIATE_TEST_SUITE_P(Engines, ControlRoom, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });
// The derived fixture is a test suite of its own and needs its own list of engines; the tests
// written for ControlRoom are not repeated with two customers.
INSTANTIATE_TEST_SUITE_P(Engines, ControlRoomOfTwo, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
