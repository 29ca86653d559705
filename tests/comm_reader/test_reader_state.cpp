// Element states and the object update of a reader over the demo
// installation, on SQLite and on PostgreSQL.
#include "reader_fixture.h"

#include <gtest/gtest.h>

// Feeds readings into a reader and checks the resulting element and object states, the rows
// written for them and the log. Tests change the config before StartReader or hand over a changed
// copy with SetConfig, then alternate SetClock with a reading. The first test calls
// GetElementState directly; the others go through Pass and look at the database. Counts rely on
// the tables being emptied or in a known state beforehand, so the order of the readings within a
// test matters.
class ReaderState : public TqorReaderTest {};

// Sequences of readings of one element against alarm max 8 and crash max 15.
TEST_P(ReaderState, ElementStateFollowsLimitsDelaysAndRules)
{
    if (!InstallationReady())
        return;
    // reported is the state delivered with the reading, expected the one the reader must make of
    // it: 1 normal, 9 alarm, 12 crash, 5 communication error.
    struct Reading {
        int minute;
        double value;
        int reported;
        int expected;
    };
    // Limits must be exceeded: 8.0 stays 1 and 8.01 gives 9; 15.0 stays 9 and 15.5 gives 12. A
    // delay is over once it is reached: with 10 minutes, a value of 9 at minutes 0, 5 and 10 turns
    // to 9 at minute 10. A normal value at minute 5 drops that start, so the next high one at 10
    // starts afresh and the alarm comes at 20.
    struct Case {
        const char* name;
        int customer = 1;
        int alarmDelayMin = 0;
        int crashDelayMin = 0;
        int type = 1;
        int active = 1;
        std::vector<Reading> readings;
    } cases[] = {
        {"limits are exclusive", 1, 0, 0, 1, 1, {{0, 8.0, 1, 1}, {1, 8.01, 1, 9}, {2, 15.0, 1, 9}, {3, 15.5, 1, 12}}},
        {"ten-minute alarm delay", 1, 10, 0, 1, 1, {{0, 9, 1, 1}, {5, 9, 1, 1}, {10, 9, 1, 9}}},
        {"a reading inside restarts the delay", 1, 10, 0, 1, 1, {{0, 9, 1, 1}, {5, 5, 1, 1}, {10, 9, 1, 1}, {20, 9, 1, 9}}},
        {"crash during an alarm delay", 1, 10, 0, 1, 1, {{0, 9, 1, 1}, {2, 20, 1, 12}}},
        {"reported communication error kept", 1, 0, 0, 1, 1, {{0, 20, 5, 5}, {1, 3, 5, 5}}},
        {"reported error kept for 161 too", 161, 0, 0, 1, 1, {{0, 3, 5, 5}}},
        {"digital keeps the logger's state", 1, 0, 0, 20, 1, {{0, 99, 1, 1}, {1, 0, 9, 9}}},
        {"inactive element is OK", 1, 0, 0, 1, 0, {{0, 99, 9, 1}}},
        {"161 takes the computed state", 161, 0, 0, 1, 1, {{0, 5, 9, 1}}},
        {"70 keeps the reported alarm", 70, 0, 0, 1, 1, {{0, 5, 9, 9}}},
    };
    auto base = BaseConfig();
    StartReader(base);
    const int eid = FirstElement(*base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps changes to customer and type from leaking into the next one.
        auto cfg = std::make_shared<RReaderConfig>(*base);
        cfg->customer_id = c.customer;
        // The lookup returns a const pointer. The cast is used on the copy before SetConfig gives
        // it to the reader.
        RReaderElementCfg* e = const_cast<RReaderElementCfg*>(cfg->ElementById(eid));
        e->type = c.type;
        e->active = c.active;
        // Delays are kept in milliseconds: 10 minutes become 600000.
        e->model->SetAlarmDelay(qint64(c.alarmDelayMin) * 60000);
        e->model->SetCrashDelay(qint64(c.crashDelayMin) * 60000);
        // Clears the running delays and the last state, so no case inherits an alarm from the one
        // before.
        e->model->SetAlarmStart(0);
        e->model->SetCrashStart(0);
        e->model->SetHW_State(0);
        Reader->SetConfig(cfg);
        qint64 alarmStartAtCrash = -1;
        for (const Reading& r : c.readings) {
            SetClock(r.minute);
            // Stays -1 if the lambda did not run, which matches no expected state. The lambda
            // captures locals by reference, so OnReader has to finish it before returning.
            int got = -1;
            OnReader([&](TTestReader& rd) {
                // Does by hand the bookkeeping around GetElementState: the last result becomes the
                // previous state, and the new one is stored for the next reading.
                e->model->SetHW_StatePrev(e->model->HW().State);
                got = rd.GetElementState(*rd.Config()->ElementById(eid), r.value, r.reported, r.reported);
                e->model->SetHW_State(got);
            });
            EXPECT_EQ(got, r.expected) << "minute " << r.minute << " value " << r.value;
            alarmStartAtCrash = e->model->AlarmStart();
        }
        // A jump to 20 at minute 2 gives crash at once, but the alarm delay keeps its start from
        // minute 0, which is 10:00 on the test clock.
        if (QString::fromUtf8(c.name) == QLatin1String("crash during an alarm delay"))
            EXPECT_EQ(alarmStartAtCrash, QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch())
                << "the alarm delay's start survives the crash";
    }
}

TEST_P(ReaderState, RemoteSwitchJournalAndStates)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    const int eid = FirstElement(*cfg);
    ObjectCfg(*cfg).elements.front().unit_type = 27;  // the first object element is a remote switch
    // Pass feeds element eid, so the object element turned into a switch must be the one bound to
    // it; otherwise the cases would test nothing.
    ASSERT_EQ(ObjectCfg(*cfg).elements.front().element_id, eid);
    StartReader(cfg);
    // The switch value is inverted: 0 means on and leads to state 1, 1 means off and leads to
    // state 10. States 5 and 11 are not touched, and a value that matches the present state writes
    // no journal.
    struct Case {
        const char* name;
        int before;
        double value;
        int after;
        const char* journal;  // remote-switch journal text, or empty
    } cases[] = {
        {"switched on from 10", 10, 0, 1, "Zapnutí objektu"},
        {"switched off from 1", 1, 1, 10, "Vypnutí objektu"},
        {"service left alone", 5, 0, 5, ""},
        {"state 11 left alone", 11, 0, 11, ""},
        {"switched on stays on", 1, 0, 1, ""},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting state is set in the database only, behind the reader's back, so the reader
        // has to take it from there.
        Server(QStringLiteral("UPDATE Object SET state = :s WHERE customer_id = 1 AND object_id = 1"),
               {{QStringLiteral("s"), c.before}});
        // Removes the previous case's entry, which would otherwise be found again below.
        Server(QStringLiteral("DELETE FROM Journal WHERE journal_type = 4 AND message_type = 5"));
        // Each case gets its own reading time, two minutes after the last.
        SetClock(minute += 2);
        Pass(eid, c.value);
        EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM Object WHERE customer_id = 1 AND object_id = 1")).toInt(),
                  c.after);
        const QString j = ServerValue(QStringLiteral("SELECT message_short FROM Journal WHERE journal_type = 4 AND "
                                                     "message_type = 5 AND object_id = 1 AND object_sn = :sn"),
                                      {{QStringLiteral("sn"), ObjectCfg(*cfg).object_sn}})
                              .toString();
        EXPECT_EQ(j, QString::fromUtf8(c.journal));
    }
    // The model's own row follows the reader's last switch on the main thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(Object1->GetQORState(), 10);
}

TEST_P(ReaderState, ObjectUpdateWritesStatesJournalAndDataRows)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    const int eid = FirstElement(*cfg);
    const QString sn = ObjectCfg(*cfg).object_sn;
    Server(QStringLiteral("UPDATE Object SET state = 1 WHERE customer_id = 1 AND object_id = 1"));
    // The row counts below are absolute for this serial number, so the three tables start empty.
    Server(QStringLiteral("DELETE FROM ObjectDataUser WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    Server(QStringLiteral("DELETE FROM ObjectDataUserC WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    Server(QStringLiteral("DELETE FROM ObjectDataDetail WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    StartReader(cfg);
    // A table name cannot be a bound parameter, so it is put into the text; the serial number is
    // bound.
    auto rows = [&](const char* table) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE object_sn = :sn").arg(QString::fromLatin1(table)),
                     {{QStringLiteral("sn"), sn}});
    };
    // These journal rows are not deleted first, so the counts of 1 and 2 also need demo data
    // without such rows for object 1.
    auto changeJournal = [&] {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE journal_type = 10 AND object_id = 1"));
    };

    SetClock(0);
    Pass(eid, 5);  // first reading: saved (no save time yet)
    EXPECT_EQ(rows("ObjectDataDetail"), 1);
    EXPECT_EQ(rows("ObjectDataUser"), 1);
    EXPECT_EQ(rows("ObjectDataUserC"), 1) << "customer-calibrated row beside the data row";
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT save_datalogger FROM Object WHERE customer_id = 1 AND object_id = 1"))
                  .toDateTime(),
              QDateTime(QDate(2026, 3, 2), QTime(10, 0)));

    SetClock(5);
    Pass(eid, 5);  // inside the save interval, nothing changed
    EXPECT_EQ(rows("ObjectDataDetail"), 2) << "every reading has its detail row";
    EXPECT_EQ(rows("ObjectDataUser"), 1) << "no data row inside the save interval";

    // The state change overrides the save interval: the last data row is only 6 minutes old, yet a
    // new one is written. This save at minute 6 is the base for the alarm interval checks that
    // follow.
    SetClock(6);
    Pass(eid, 9);  // 1 -> 9: change journal, data row at once
    EXPECT_EQ(changeJournal(), 1);
    EXPECT_EQ(rows("ObjectDataUser"), 2);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM ObjectOnline WHERE customer_id = 1 AND object_id = 1")).toInt(),
              9);
    // Newest row first, so the value read is the reason of the latest save.
    const int reason = ServerValue(QStringLiteral("SELECT savereason FROM ObjectDataUser WHERE object_sn = :sn "
                                                  "ORDER BY time_object DESC"),
                                   {{QStringLiteral("sn"), sn}})
                           .toInt();
    // savereason is a bit mask, so single bits are tested and not the whole number.
    EXPECT_TRUE(reason & (1 << 3)) << "state change is the reason";
    EXPECT_TRUE(reason & (1 << 15));

    // Two minutes after the save at minute 6, so nothing is due yet.
    SetClock(8);
    Pass(eid, 9);  // alarm interval of 5 min not elapsed
    EXPECT_EQ(rows("ObjectDataUser"), 2);
    SetClock(13);
    Pass(eid, 9);  // 7 minutes after the last save: alarm interval elapsed
    EXPECT_EQ(rows("ObjectDataUser"), 3);
    EXPECT_EQ(changeJournal(), 1);

    SetClock(14);
    Pass(eid, 5);  // back to 1
    EXPECT_EQ(changeJournal(), 2);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM ObjectOnline WHERE customer_id = 1 AND object_id = 1")).toInt(),
              1);

    // The same reading time twice: the detail row cannot be stored again;
    // the failure is logged with its step and the pass goes on.
    Lines.Clear();
    // The clock still stands at minute 14, which makes this reading's time a duplicate.
    Pass(eid, 5);
    EXPECT_TRUE(Lines.Has(QStringLiteral("ElementToObject #006 ")));
    // The closing line shows that the pass reached its end in spite of the failed step.
    EXPECT_TRUE(Lines.Has(QStringLiteral(" Element to object END:") + sn));
    // Six distinct times were read, 0, 5, 6, 8, 13 and 14; the repeated 14 added no row.
    EXPECT_EQ(rows("ObjectDataDetail"), 6);
}

TEST_P(ReaderState, DigitalChangeSavesAndCustomer161HasNoCalibratedRows)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    cfg->customer_id = 161;  // rows go to customer 161's keys; only the rule matters here
    const int eid = FirstElement(*cfg);
    // Made digital before StartReader, as the type decides whether a changed value alone causes a
    // save.
    const_cast<RReaderElementCfg*>(cfg->ElementById(eid))->type = 20;
    const QString sn = ObjectCfg(*cfg).object_sn;
    Server(QStringLiteral("DELETE FROM ObjectDataUser WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    Server(QStringLiteral("DELETE FROM ObjectDataUserC WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    StartReader(cfg);
    SetClock(0);
    // The reported state is 1 in all three readings, so a state change cannot explain a save. The
    // first reading is saved, the second has the same value and is not, the third changes 0 to 1
    // and is: two rows.
    Pass(eid, 0, 1);
    SetClock(1);
    Pass(eid, 0, 1);
    SetClock(2);
    Pass(eid, 1, 1);  // digital value changed
    const auto count = [&](const char* t) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE object_sn = :sn").arg(QString::fromLatin1(t)),
                     {{QStringLiteral("sn"), sn}});
    };
    EXPECT_EQ(count("ObjectDataUser"), 2);
    EXPECT_EQ(count("ObjectDataUserC"), 0);
    // The step is not even logged, so the calibrated rows are skipped and not merely failing to be
    // stored.
    EXPECT_FALSE(Lines.Has(QStringLiteral("ObjectDataUserC ...")));
    const int reason = ServerValue(QStringLiteral("SELECT savereason FROM ObjectDataUser WHERE object_sn = :sn ORDER BY "
                                                  "time_object DESC"),
                                   {{QStringLiteral("sn"), sn}})
                           .toInt();
    EXPECT_TRUE(reason & (1 << 1));
    EXPECT_TRUE(Lines.Has(QString::number(eid) + QStringLiteral(" digital change")));
}

TEST_P(ReaderState, OlderDataTables)
{
    if (!InstallationReady())
        return;
    {
        QSqlQuery q(FDb->GetDDB(Ci())->Database());
        // Without this table the reader falls back to DataDetail, DataUser and DataUserObject. It
        // is dropped before the reader starts, within a scope that ends the query first.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE ObjectDataUser")));
    }
    auto cfg = BaseConfig();
    const int eid = FirstElement(*cfg);
    StartReader(cfg);
    SetClock(0);
    Pass(eid, 9);
    EXPECT_TRUE(Lines.Has(QStringLiteral("DataUserObject done ...")));
    // At least one, because these older tables are not emptied beforehand.
    EXPECT_GE(Count(QStringLiteral("SELECT COUNT(*) FROM DataDetail WHERE customer_id = 1")), 1);
    EXPECT_GE(Count(QStringLiteral("SELECT COUNT(*) FROM DataUser WHERE customer_id = 1")), 1);
    // The value 9 lies above the alarm limit of 8, so the object row must carry state 9.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DataUserObject WHERE customer_id = 1 AND object_id = 1 AND "
                                   "objectstate = 9")),
              1);
}

TEST_P(ReaderState, SaveIntervalWithoutElementOnTheLastObjectElementAndWideObjects)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    const int eid = FirstElement(*cfg);
    auto& o = ObjectCfg(*cfg);
    const QString sn = o.object_sn;
    // 18 object elements, the last one without element.
    const RReaderObjectElementCfg first = o.elements.front();
    // Clearing destroys the original element, so first has to be a copy and not a reference.
    o.elements.clear();
    // The 17 copies differ only in their id, 1000 to 1016, and share one element, so a single
    // reading feeds them all.
    for (int k = 0; k < 17; ++k) {
        RReaderObjectElementCfg x = first;
        x.objectelement_id = 1000 + k;
        o.elements.push_back(x);
    }
    // Only the id is set. Standing last, it would spoil the interval check if the save time were
    // taken from the last object element.
    RReaderObjectElementCfg unbound;
    unbound.objectelement_id = 2000;
    o.elements.push_back(unbound);
    Server(QStringLiteral("DELETE FROM ObjectDataUser WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}});
    StartReader(cfg);
    SetClock(0);
    Pass(eid, 5);
    // 20 minutes exceed the 15-minute interval although the state and value are unchanged, so a
    // second data row is due.
    SetClock(20);
    Pass(eid, 5);  // save interval (15 min) elapsed by the bound elements' time
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ObjectDataUser WHERE object_sn = :sn"),
                    {{QStringLiteral("sn"), sn}}),
              2);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT value15 FROM ObjectDataUser WHERE object_sn = :sn"),
                          {{QStringLiteral("sn"), sn}})
                  .toDouble(),
              5.0);
    // Of the 17 bound elements only 1016 is named as not stored, so 16 values fit into a row and
    // the rest is reported, not dropped silently.
    EXPECT_TRUE(Lines.Has(QStringLiteral("má víc prvků než sloupců, neuloženy: 1016")));
    EXPECT_TRUE(Lines.Has(QStringLiteral("ObjectElement : 2000  nemá Element")));
}

TEST_P(ReaderState, SirenForwardingFilesOneRequestWhilePendingAndGps)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    cfg->sirena_dlrid = 99;
    const int eid = FirstElement(*cfg);
    const QString sn = ObjectCfg(*cfg).object_sn;
    Server(QStringLiteral("UPDATE Object SET state = 1 WHERE customer_id = 1 AND object_id = 1"));
    StartReader(cfg);
    // A request counts as pending while its state is 1. The siren logger's id is stored as text in
    // the request column.
    auto pending = [&] {
        return Count(QStringLiteral("SELECT COUNT(*) FROM ChangeHandling WHERE change_type = 5 AND request = '99' AND "
                                    "state = 1"));
    };
    auto handed = [&] {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE message_short = :t AND object_id = 1"),
                     {{QStringLiteral("t"), QStringLiteral("Siréna předána")}});
    };
    // The value 20 lies above the crash limit of 15 in three passes, but a request already waiting
    // stops a second one, so there is one request and one journal entry.
    for (int m = 0; m < 3; ++m) {
        SetClock(m);
        Pass(eid, 20);  // crash max
    }
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(handed(), 1);
    // Ends the pending request by hand. The object is still in crash, so the next pass files a new
    // one and the journal count rises to 2.
    Server(QStringLiteral("UPDATE ChangeHandling SET state = 10 WHERE change_type = 5"));  // delivered
    SetClock(3);
    Pass(eid, 20);
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(handed(), 2);

    // GPS: a new position is stored once, and its time reaches the on-line row.
    const QDateTime gpsTime(QDate(2026, 3, 2), QTime(9, 58));
    // The position is set once and then seen by two passes with the same GPS time, which must not
    // give two rows.
    OnReader([&](TTestReader& r) { r.SetGps({50.08, 14.42, gpsTime}); });
    SetClock(4);
    Pass(eid, 5);
    SetClock(5);
    Pass(eid, 5);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM QorObjectGPS WHERE object_sn = :sn"), {{QStringLiteral("sn"), sn}}),
              1) << Lines.Lines().filter(QStringLiteral("GPS")).join(QStringLiteral("\n")).toStdString();
    // The GPS time of 9:58 lies before both readings, at 10:04 and 10:05, so a match proves that
    // the position's own time was stored and not the reading time.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT dt_gps FROM ObjectOnline WHERE customer_id = 1 AND object_id = 1"))
                  .toDateTime(),
              gpsTime);
}

TEST_P(ReaderState, SirenObjectAsksItsLoggerOncePerPendingRequest)
{
    if (!InstallationReady())
        return;
    auto cfg = BaseConfig();
    // The serial number is changed in the config before the start; the behaviour tested here hangs
    // on it, as no siren logger id is set.
    ObjectCfg(*cfg).object_sn = QStringLiteral("066012");
    const int eid = FirstElement(*cfg);
    Server(QStringLiteral("UPDATE Object SET state = 1 WHERE customer_id = 1 AND object_id = 1"));
    StartReader(cfg);
    auto pending = [&] {
        return Count(QStringLiteral("SELECT COUNT(*) FROM ChangeHandling WHERE change_type = 2 AND request = '2' AND "
                                    "state = 1"));
    };
    SetClock(0);
    Pass(eid, 5);
    EXPECT_EQ(pending(), 0) << "no request while the object is OK";
    // The value 10 means alarm, state 9, in three passes. Nothing in the test completes the
    // request, so it stays pending and the later passes add none.
    for (int m = 1; m < 4; ++m) {
        SetClock(m);
        Pass(eid, 10);  // alarm max
    }
    EXPECT_EQ(pending(), 1);
    EXPECT_TRUE(Lines.Has(QStringLiteral(" Objekt 066012 HAP:9")));
}

// Both engines must give the same results; the flag chooses the engine and its name ends the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, ReaderState, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
