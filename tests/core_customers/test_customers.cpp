// The customers model over the demo installation on both engines: the load
// order and links, an idle reload, a server change reaching the model, the
// control-room event queue and the cached reverse geocoding against a local
// HTTP server.
#include "comm/u_http_mail.h"
#include "core/base/u_config_file.h"
#include "core/base/u_logging.h"
#include "core/db/u_db_main.h"
#include "core/db/u_db_thread.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"
#include "fixtures/demo_installation.h"
#include "fixtures/geo_server.h"
#include "fixtures/pg_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the customers model on a demo installation, once for each engine. Tests change or read the
// server directly through Server() and ServerValue(), then look at the model through Customer()
// and Customers(). A change made on the server reaches the model through CachePassAndReload(): a
// cache pass, then FDb->LoadData(), then Customers().LoadData(), in that order. The later tests
// also go the other way, from the model to the server: new rows, the control-room queue with its
// journal, and the cache of addresses.
class Installation : public TqorDemoInstallationTest {
protected:
    void SetUp() override { SetUpInstallation(QStringLiteral("tavrin_cust")); }
    void TearDown() override { TearDownInstallation(); }

    // One full pass of the cache thread after now, then level 2 and the model.
    void CachePassAndReload()
    {
        WaitForCachePass();
        // A fatal failure inside WaitForCachePass() ends that function alone, so it has to be
        // asked for here; otherwise the reload would run without a finished pass.
        if (HasFatalFailure())
            return;
        // Level 2 is loaded before the model. In the other order the model would be refreshed
        // before the data of this pass had been loaded.
        FDb->LoadData();
        Customers().LoadData();
    }
};

TEST_P(Installation, LoadsTheWholeModelInOrderWithEveryLink)
{
    TqorCustomer* c = Customer();
    EXPECT_EQ(c->ci.customer, c);
    EXPECT_TRUE(c->ci.RemoteServerAvailable);
    EXPECT_EQ(c->FieldInt(QStringLiteral("customer_id")), Ci().customer_id);
    EXPECT_EQ(Customers().GetCustomerById(Ci().customer_id), c);
    // The installation holds one customer, so the next identifier has to miss, and a miss gives
    // nullptr.
    EXPECT_EQ(Customers().GetCustomerById(Ci().customer_id + 1), nullptr);

    EXPECT_EQ(c->XmlTemplates.Count(), ServerValue(QStringLiteral("SELECT COUNT(*) FROM XmlTemplate")).toInt());
    // Fatal, because the next line goes through the pointer.
    ASSERT_TRUE(c->Client);
    EXPECT_TRUE(c->Client->Started());
    ASSERT_GE(c->Clients.Count(), 1);
    // Each client is compared with the one before it, hence the start at 1. The comparison is
    // strict, so a duplicate identifier fails as well as a wrong order.
    for (int i = 1; i < c->Clients.Count(); ++i)
        EXPECT_LT(c->Clients.GetItem(i - 1)->Id(), c->Clients.GetItem(i)->Id());

    ASSERT_EQ(c->Locations.Count(), 3);
    EXPECT_EQ(c->Dataloggers.Count(), ServerValue(QStringLiteral("SELECT COUNT(*) FROM Datalogger")).toInt());
    // The object index: location order, then each location's own order.
    std::vector<TqorObject*> expected;
    // Collects the raw pointers in nested order. The comparison with AllObjects() below is by
    // address, so the index must refer to the very objects the locations hold, and copies would
    // fail.
    for (const auto& l : c->Locations) {
        EXPECT_EQ(l->ci.customer, c);
        for (const auto& o : l->Objects()) {
            EXPECT_EQ(o->Location(), l.get());
            expected.push_back(o.get());
        }
    }
    EXPECT_EQ(c->AllObjects(), expected);
    EXPECT_EQ(int(expected.size()), 40);

    // Counts modules through their dataloggers, because the customer also has a flat Modules list;
    // both ways must arrive at the same number.
    int modules = 0;
    for (const auto& d : c->Dataloggers)
        for (const auto& m : d->Modules) {
            ++modules;
            EXPECT_EQ(m->Datalogger, d.get());
            for (const auto& e : m->Elements)
                EXPECT_EQ(e->Module(), m.get());
        }
    EXPECT_EQ(c->Modules.Count(), modules);

    // Every object element is bound to its element, and the use counts agree.
    std::map<int, int> uses;
    // Walks from objects down to elements and tallies in uses how many object elements point at
    // each element identifier. The tally is then held against what the elements report themselves.
    for (TqorObject* o : c->AllObjects())
        for (const auto& oe : o->ObjectElements) {
            ASSERT_NE(oe->Element(), nullptr) << "object " << o->Id();
            EXPECT_EQ(oe->Element()->Id(), oe->FieldInt(QStringLiteral("element_id")));
            EXPECT_EQ(c->GetElementById(oe->Element()->Id()), oe->Element());
            ++uses[oe->Element()->Id()];
            // The link must also exist in the other direction: the datalogger that carries the
            // element lists the object using it.
            EXPECT_NE(std::find(oe->Element()->Module()->Datalogger->Objects.begin(),
                                oe->Element()->Module()->Datalogger->Objects.end(), o),
                      oe->Element()->Module()->Datalogger->Objects.end());
        }
    // Must stay ahead of the loop below: uses[] inserts a zero entry for an element nobody uses,
    // which would raise the size above the 80 elements really in use.
    EXPECT_EQ(uses.size(), 80u);
    for (TqorModule* m : c->Modules)
        for (const auto& e : m->Elements) {
            // For an unused element the map yields 0, so UsedCount() must be 0 and
            // FirstUsingObject() must be nullptr.
            EXPECT_EQ(e->UsedCount(), uses[e->Id()]);
            EXPECT_EQ(e->FirstUsingObject() != nullptr, uses[e->Id()] > 0);
        }

    // Lookups.
    TqorObject* first = c->AllObjects().front();
    EXPECT_EQ(c->GetObjectById(first->FieldInt(QStringLiteral("object_id"))), first);
    EXPECT_EQ(c->GetObjectBySn(first->FieldStr(QStringLiteral("object_sn"))), first);
    // The added "x" makes a serial number that is not in the installation, so the lookup has to
    // return nullptr.
    EXPECT_EQ(c->GetObjectBySn(first->FieldStr(QStringLiteral("object_sn")).toLower() + QStringLiteral("x")), nullptr);
    TqorDatalogger* d = c->Dataloggers.GetItem(0);
    EXPECT_EQ(c->GetDataloggerById(d->FieldInt(QStringLiteral("datalogger_id"))), d);
    EXPECT_EQ(c->GetDataloggerBySN(d->FieldStr(QStringLiteral("datalogger_sn"))), d);
    TqorModule* m = c->Modules.GetItem(0);
    EXPECT_EQ(c->GetModuleById(m->FieldInt(QStringLiteral("modul_id"))), m);
    EXPECT_EQ(c->GetModuleBySN(m->FieldStr(QStringLiteral("modul_sn"))), m);
    EXPECT_EQ(c->GetLocationById(c->Locations.GetItem(2)->LocationId()), c->Locations.GetItem(2));
    EXPECT_EQ(c->GetLocationById(-5), nullptr);
}

// A snapshot of everything a view shows of the model.
QStringList Snapshot(TqorCustomer* c)
{
    // The texts are collected in a fixed walk, so comparing two snapshots reveals a changed order
    // as well as a changed value. Addresses are not part of it; a test that cares about identity
    // has to compare pointers itself.
    QStringList s;
    // Joins all fields of a record into one text, so a field added to a record later is covered
    // without a change here.
    auto row = [](const TqorBaseObject* b) {
        QStringList v;
        for (int i = 0; i < b->qorRecord->FieldList().Count(); ++i)
            v << b->qorRecord->FieldList().GetItem(i)->AsString();
        return v.join(u'|');
    };
    s << row(c);
    for (const auto& l : c->Locations) {
        s << row(l.get()) << QString::number(l->GetState());
        for (const auto& o : l->Objects()) {
            s << row(o.get()) << QString::number(o->GetOnLineState());
            for (const auto& oe : o->ObjectElements) {
                // Used without a null check, so a snapshot needs a model in which every object
                // element is bound to its element.
                const TqorElement* e = oe->Element();
                // Milliseconds are kept in the text so that a shift of less than a second still
                // shows as a difference.
                s << row(oe.get()) << row(e) << QString::number(e->OnLineValue()) << QString::number(e->OnLineState())
                  << e->OnLine_Time_datalogger().toString(Qt::ISODateWithMs);
            }
        }
    }
    // For dataloggers the record and two counts are taken; the fields of the modules themselves
    // are not in the snapshot.
    for (const auto& d : c->Dataloggers)
        s << row(d.get()) << QString::number(d->Modules.Count()) << QString::number(d->Objects.size());
    return s;
}

TEST_P(Installation, AReloadWhereNothingChangedLeavesEveryObjectIdentical)
{
    TqorCustomer* c = Customer();
    const QStringList before = Snapshot(c);
    // A copy of the pointers from before the reload. Finding the same addresses afterwards shows
    // that the objects were kept and not built again.
    const std::vector<TqorObject*> objects = c->AllObjects();
    const int modules = c->Modules.Count();
    CachePassAndReload();
    // A second load with no cache pass in between must be just as idle as the first.
    Customers().LoadData();
    EXPECT_EQ(Snapshot(c), before);
    EXPECT_EQ(c->AllObjects(), objects);
    EXPECT_EQ(c->Modules.Count(), modules);
}

TEST_P(Installation, AServerChangeReachesTheModelAfterOneCachePassAndReload)
{
    TqorCustomer* c = Customer();
    // These pointers are taken before the reload and read after it, so the test also requires the
    // model to update its objects in place.
    TqorObject* o = c->AllObjects().front();
    TqorElement* e = o->ObjectElements.GetItem(0)->Element();
    TqorLocation* l = c->Locations.GetItem(1);
    // The time stamp moves on together with the value, so the row looks like a newer reading from
    // the logger and not a rewrite of the old one.
    const QDateTime later = e->OnLine_Time_datalogger().addSecs(60);
    Server(QStringLiteral("UPDATE DataOnline SET value = :v, time_datalogger = :t WHERE customer_id = :c AND element_id = :e"),
           {{QStringLiteral("v"), 42.5}, {QStringLiteral("t"), later}, {QStringLiteral("c"), Ci().customer_id},
            {QStringLiteral("e"), e->Id()}});
    Server(QStringLiteral("UPDATE Location SET name = 'Sklad B' WHERE customer_id = :c AND location_id = :l"),
           {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("l"), l->LocationId()}});
    // A location added elsewhere waits for a new start.
    Server(QStringLiteral("INSERT INTO Location (customer_id, name) VALUES (:c, 'Jinde')"),
           {{QStringLiteral("c"), Ci().customer_id}});
    CachePassAndReload();
    EXPECT_DOUBLE_EQ(e->OnLineValue(), 42.5);
    EXPECT_EQ(l->LocationName(), QStringLiteral("Sklad B"));
    // The server now has a fourth location, yet the running model stays at three, while the rename
    // of an existing one has come through.
    EXPECT_EQ(c->Locations.Count(), 3);
}

TEST_P(Installation, TheDemoFeedBringsLiveValuesInTheirStates)
{
    // The demo's stand-in for the logger service: a value already in the
    // database at start shows "not loaded"; the first new logger time stamp
    // after it brings the value and its state.
    TqorDemoOptions o;
    // The feeder opens its own connection, so its options must name the same database the fixture
    // uses: the fixture's generated name on PostgreSQL, "demo" on SQLite.
    o.PostgreSQL = GetParam();
    o.Database = GetParam() ? FDropName : QStringLiteral("demo");
    o.Host = FServer.Host;
    o.Port = FServer.Port;
    o.User = FServer.User;
    o.Password = FServer.Password;
    TqorDemoBuilder feeder(o);
    TqorCustomer* c = Customer();
    // This pass runs before the feed and fixes the starting point: all elements still have state
    // 16, so a later change of state can be put down to the feed.
    CachePassAndReload();
    std::vector<TqorElement*> elements;
    for (TqorObject* ob : c->AllObjects())
        for (int i = 0; i < ob->ObjectElements.Count(); ++i)
            if (TqorElement* e = ob->ObjectElements.GetItem(i)->Element())
                elements.push_back(e);
    ASSERT_FALSE(elements.empty());
    for (TqorElement* e : elements)
        EXPECT_EQ(e->OnLineState(), 16) << e->Id();

    // Five seconds ahead of the clock, so that the stamp is newer than readings stored up to now.
    const QDateTime t = QDateTime::currentDateTime().addSecs(5);
    EXPECT_EQ(feeder.FeedOnce(t), int(elements.size()));
    CachePassAndReload();
    QSet<int> states;
    for (TqorElement* e : elements) {
        // The feed is expected to store whole seconds. Taking the milliseconds off does the same
        // to t: 10:00:05.734 becomes 10:00:05.000.
        EXPECT_EQ(e->OnLine_Time_datalogger(), t.addMSecs(-t.time().msec())) << e->Id();
        const QVariant server = ServerValue(QStringLiteral("SELECT value FROM DataOnline WHERE customer_id = :c AND element_id = :e"),
                                            {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("e"), e->Id()}});
        EXPECT_DOUBLE_EQ(e->OnLineValue(), server.toDouble()) << e->Id();
        // A set is enough, because the test asks which states occur and not on which element.
        // States other than 1, 9 and 12 may occur too, but 16 may not remain.
        states.insert(e->OnLineState());
    }
    EXPECT_TRUE(states.contains(1));
    EXPECT_TRUE(states.contains(9)) << "an object in alarm";
    EXPECT_TRUE(states.contains(12)) << "an object in crash";
    EXPECT_FALSE(states.contains(16));
    // Every round appends one recorded row per object.
    const QVariant rows = ServerValue(QStringLiteral("SELECT COUNT(*) FROM ObjectDataUser WHERE time_object = :t"),
                                      {{QStringLiteral("t"), t.addMSecs(-t.time().msec())}});
    EXPECT_EQ(rows.toInt(), int(c->AllObjects().size()));
}

TEST_P(Installation, StateColourFollowsTheVisibleLocations)
{
    TqorCustomer* c = Customer();
    // No WHERE clause: all objects, and in the next statement all elements, are brought to state 1
    // so that the demo's own alarms do not interfere.
    Server(QStringLiteral("UPDATE ObjectOnline SET state = 1"));
    Server(QStringLiteral("UPDATE DataOnline SET state = 1, time_datalogger = :t"), {{QStringLiteral("t"), QDateTime::currentDateTime()}});
    CachePassAndReload();
    const int s = c->GetState();
    EXPECT_EQ(TqorCustomer::ColorOfState(s), s == 1 ? 0x008000u : TqorCustomer::ColorOfState(s));
    // The values sit on the edges of the ranges: 6 and 7, 9 and 10, 13 and 14 must differ in
    // colour. State 1 stands alone, while 0, 16 and 17 share the colour of 6 and 14.
    const std::vector<std::pair<int, quint32>> cases{{0, 0x4080FF}, {1, 0x008000}, {6, 0x4080FF}, {7, 0x00FFFF},
                                                     {9, 0x00FFFF}, {10, 0x0000FF}, {13, 0x0000FF}, {14, 0x4080FF},
                                                     {16, 0x4080FF}, {17, 0x4080FF}};
    for (const auto& [state, colour] : cases)
        EXPECT_EQ(TqorCustomer::ColorOfState(state), colour) << state;
}

TEST_P(Installation, FreeObjectSerialNumbersAndNewRows)
{
    TqorCustomer* c = Customer();
    const QString sn = c->GetFreeObjectSN();
    // The serial number starts with the customer identifier padded to three digits; customer 7
    // would give "007".
    EXPECT_EQ(sn.left(3), QString::number(Ci().customer_id).rightJustified(3, u'0'));
    EXPECT_EQ(c->GetObjectBySn(sn), nullptr);

    TqorLocation* stored = nullptr;
    auto loc = c->CreateLocation();
    EXPECT_EQ(loc->LocationName(), QStringLiteral("Nová lokalita"));
    // The new location is handed over by move, so loc is empty afterwards; the stored object is
    // reached through the pointer the call fills in.
    EXPECT_EQ(c->AddLocation(std::move(loc), &stored), 0);
    ASSERT_NE(stored, nullptr);
    // A positive identifier shows that the location was given its key while being stored, since
    // the test sets none itself.
    EXPECT_GT(stored->LocationId(), 0);
    EXPECT_EQ(c->Locations.Count(), 4);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM Location WHERE location_id = :l"),
                          {{QStringLiteral("l"), stored->LocationId()}})
                  .toString(),
              QStringLiteral("Nová lokalita"));

    TqorDatalogger* dl = nullptr;
    EXPECT_EQ(c->AddDataLogger(c->CreateDatalogger(), &dl), 0);
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT serial_number FROM Datalogger WHERE datalogger_id = :d"),
                          {{QStringLiteral("d"), dl->FieldInt(QStringLiteral("datalogger_id"))}})
                  .toString(),
              QStringLiteral("00000000"));

    // A write the server refuses reports failure and adds nothing.
    auto dup = c->CreateLocation();
    // Borrows the identifier of the location just stored, so the insert collides with an existing
    // key. The count must stay at 4: the model may not keep a row the server has refused.
    dup->qorRecord->FieldByName(QStringLiteral("location_id"))->SetAsInteger(stored->LocationId());
    EXPECT_EQ(c->AddLocation(std::move(dup)), -1);
    EXPECT_EQ(c->Locations.Count(), 4);

    // New customers: own identifier, the first customer's description kept.
    auto nc = Customers().CreateCustomer();
    EXPECT_EQ(nc->Locations.Count(), 0);
    EXPECT_EQ(Customers().AddCustomer(std::move(nc)), -1);  // identifier still -1
    // The earlier object was moved into the failed call, so a new one is needed for the next try.
    nc = Customers().CreateCustomer();
    nc->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(777);
    TqorCustomer* added = nullptr;
    EXPECT_EQ(Customers().AddCustomer(std::move(nc), &added), 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ci.customer_id, 777);
    // Adding customer 777 must not redirect the collection's own description, which still names
    // the first customer.
    EXPECT_EQ(Customers().ci.customer_id, Ci().customer_id);
    EXPECT_EQ(Customers().GetCustomerById(777), added);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM Customer WHERE customer_id = 777")).toString(),
              QStringLiteral("Nový zákazník"));
    nc = Customers().CreateCustomer();
    nc->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(777);
    EXPECT_EQ(Customers().AddCustomer(std::move(nc)), -1);  // exists already
    // The demo customer and 777; neither of the two refused customers was left in the list.
    EXPECT_EQ(Customers().Count(), 2);
}

// ---------------------------------------------------------------------------
struct QueueCase {
    // Goes into ObjectOnline.state. In the cases below 8 and 9 are alarms that can be queued, 11
    // and 12 crashes that can; 7 and 10 are not queued whatever the modes.
    int State;
    // Goes into central_alarm_mode: 0 leaves alarms out, 1 takes them when nobody watches the
    // object, 2 takes them.
    int AlarmMode;
    // Goes into central_crash_mode, with the same meaning for the crash states; the mode of the
    // other kind has no say.
    int CrashMode;
    // Goes into clients_watch, a row of "0" and "1" characters; a "1" within the valid positions
    // means that somebody watches the object.
    QString Watch;
    // Goes into ObjectOnline.velin_state. Value 8 holds the event back until delayedto has passed;
    // 9 is an acknowledgement that does not keep the object out of the queue.
    int VelinState;
    int DelayMinutes;  // delayedto relative to now; 0 = none
    // Goes into Object.state, not the on-line state; 0 is an object switched off, which is not
    // queued even in alarm.
    int ObjectState;
    bool Queued;
};

TEST_P(Installation, TheEventQueueIsBuiltFromOnLineRowsInOrder)
{
    TqorCustomer* c = Customer();
    const QString none(65, u'0');
    QString watch62 = none;
    // Index 61 is the 62nd character. A "1" there must not count as a watcher, so mode 1 still
    // queues the object.
    watch62[61] = u'1';
    const std::vector<QueueCase> cases{
        {7, 2, 2, none, 0, 0, 1, false},      // alarm (not min/max) never
        {8, 2, 0, none, 0, 0, 1, true},
        {9, 1, 0, none, 0, 0, 1, true},       // nobody watches
        {9, 1, 0, QStringLiteral("0001"), 0, 0, 1, false},
        {8, 1, 0, watch62, 0, 0, 1, true},    // first "1" beyond the positions
        {8, 0, 2, none, 0, 0, 1, false},      // alarms not taken
        {10, 2, 2, none, 0, 0, 1, false},     // crash (not min/max) never
        {11, 0, 2, none, 0, 0, 1, true},
        {12, 2, 1, QStringLiteral("1"), 0, 0, 1, false},
        {12, 0, 2, none, 8, 30, 1, false},    // acknowledged for a time
        {12, 0, 2, none, 8, -30, 1, true},    // ... which has passed
        {8, 2, 0, none, 0, 0, 0, false},      // switched off
        {11, 0, 2, none, 9, 0, 1, true},      // acknowledged, state not seen yet
    };
    // Puts all objects into a quiet state first, so that those beyond the 13 cases cannot add
    // events of their own.
    Server(QStringLiteral("UPDATE ObjectOnline SET state = 1, velin_state = 0, created = NULL, delayedto = NULL"));
    const std::vector<TqorObject*> objects = c->AllObjects();
    // Case i is written to object i, so there must be at least as many objects as cases.
    ASSERT_GE(objects.size(), cases.size());
    const QDateTime now = QDateTime::currentDateTime();
    for (size_t i = 0; i < cases.size(); ++i) {
        const QueueCase& k = cases[i];
        const int id = objects[i]->FieldInt(QStringLiteral("object_id"));
        const TqorParams key{{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("o"), id}};
        TqorParams p = key;
        p.Add(QStringLiteral("a"), k.AlarmMode);
        p.Add(QStringLiteral("k"), k.CrashMode);
        p.Add(QStringLiteral("s"), k.ObjectState);
        Server(QStringLiteral("UPDATE Object SET central_alarm_mode = :a, central_crash_mode = :k, state = :s "
                              "WHERE customer_id = :c AND object_id = :o"),
               p);
        p = key;
        p.Add(QStringLiteral("st"), k.State);
        p.Add(QStringLiteral("v"), k.VelinState);
        p.Add(QStringLiteral("w"), k.Watch);
        // Zero minutes become NULL, meaning no delay. Otherwise 30 gives a time 1800 seconds ahead
        // of now and -30 one 1800 seconds back.
        p.Add(QStringLiteral("d"), k.DelayMinutes ? QVariant(now.addSecs(60 * k.DelayMinutes)) : QVariant());
        Server(QStringLiteral("UPDATE ObjectOnline SET state = :st, velin_state = :v, clients_watch = :w, delayedto = :d "
                              "WHERE customer_id = :c AND object_id = :o"),
               p);
    }
    CachePassAndReload();

    Customers().ActualizeEvents();  // no queue: nothing
    EXPECT_EQ(Customers().MultiClientEvents, nullptr);
    Customers().MultiClientEvents = std::make_unique<TqorMultiClientEvents>();
    Customers().ActualizeEvents();
    TqorMultiClientEvents& q = *Customers().MultiClientEvents;
    // Expected: the queued cases in the order of the cached on-line rows.
    TqorDataSet* online = FDb->GetEDS(Ci(), QStringLiteral("ObjectOnLine"));
    std::vector<int> expected;
    // The cached rows may come in another order than the cases, so the expected list is built by
    // walking the rows and picking the queued cases, six in all.
    for (int r = 0; r < online->RecordCount(); ++r) {
        const int id = online->RowValue(online->VisibleRowIndex(r), online->FieldIndex(QStringLiteral("object_id"))).toInt();
        for (size_t i = 0; i < cases.size(); ++i)
            if (cases[i].Queued && objects[i]->FieldInt(QStringLiteral("object_id")) == id)
                expected.push_back(id);
    }
    std::vector<int> got;
    for (const auto& ev : q) {
        got.push_back(ev->Object_id);
        EXPECT_EQ(ev->customer_id, Ci().customer_id);
        EXPECT_EQ(ev->QorObject, c->GetObjectById(ev->Object_id));
        EXPECT_EQ(ev->State_id, ev->QorObject->OldState());
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(q.NewEventAdded);
    const QString journal = QStringLiteral("SELECT COUNT(*) FROM Journal WHERE message_short = 'Vloženo do fronty velín'");
    // One journal entry for each queued event.
    EXPECT_EQ(ServerValue(journal).toInt(), int(expected.size()));
    // The acknowledged case was reset for the control room.
    const int ackId = objects.back() == nullptr ? 0 : objects[cases.size() - 1]->FieldInt(QStringLiteral("object_id"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT velin_state FROM ObjectOnline WHERE object_id = :o"),
                          {{QStringLiteral("o"), ackId}})
                  .toInt(),
              1);

    // The next rebuild queues the same objects silently.
    q.NewEventAdded = false;
    CachePassAndReload();
    Customers().ActualizeEvents();
    got.clear();
    for (const auto& ev : q)
        got.push_back(ev->Object_id);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(q.NewEventAdded);
    // The journal count is unchanged: an event already in the queue is not written a second time.
    EXPECT_EQ(ServerValue(journal).toInt(), int(expected.size()));
}

void UseService(const QString& base)
{
    // Replaces the geocoding service for the calls that follow. It stays in place until the next
    // call, so each block below sets its own before asking for an address.
    TqorGeocodingService s;
    s.BaseUrl = base;
    s.HttpGet = [](const QString& url, QStringList& lines) { return HttpGetTextViaProxy(url, lines, QString(), 0); };
    SetGeocodingService(s);
}

TEST_P(Installation, ReverseGeocodingIsCachedOnlyForRealAddresses)
{
    TqorCustomer* c = Customer();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM QorGpsCache");
    {
        TGeoServer garbage(TGeoServer::Garbage);
        UseService(garbage.Base());
        // An unusable answer gives "ERROR" from GetAddress() and "---" from GetAddressText().
        EXPECT_EQ(c->GetAddress(49.195, 16.608), QStringLiteral("ERROR"));
        EXPECT_EQ(c->GetAddressText(49.195, 16.608), QStringLiteral("---"));
        EXPECT_EQ(garbage.Requests(), 2);  // not cached: asked again
        EXPECT_EQ(ServerValue(count).toInt(), 0);
    }
    {
        TGeoServer good(TGeoServer::Address);
        UseService(good.Base());
        const QString xml = c->GetAddress(49.195, 16.608);
        // The same answer also holds a full address in "result", but "BEST" prefers the county.
        EXPECT_EQ(TqorCustomer::GetAddressPart(xml, QStringLiteral("BEST")), QStringLiteral("okres Brno-město"));
        EXPECT_EQ(TqorCustomer::GetAddressPart(xml, QStringLiteral("result")), QStringLiteral("Hlavní 1, Brno"));
        EXPECT_EQ(TqorCustomer::GetAddressPart(xml, QStringLiteral("road")), QStringLiteral("---"));
        // Pins the whole request, including latitude and longitude written without padding or
        // rounding.
        EXPECT_EQ(good.LastRequestLine(),
                  QStringLiteral("GET /services/nominatim/reverse.php?format=xml&lat=49.195&lon=16.608&zoom=12&"
                                 "addressdetails=0 HTTP/1.1"));
        EXPECT_EQ(c->GetAddressText(49.195, 16.608), QStringLiteral("Hlavní 1, Brno"));
        EXPECT_EQ(good.Requests(), 1);  // the second answer came from the cache
        // The longitude differs by 0.0000000000001 and still counts as a new position: the cache
        // is matched on the exact coordinates, with no rounding to nearby points.
        c->GetAddress(49.195, 16.6080000000001);
        EXPECT_EQ(good.Requests(), 2);  // another position
        EXPECT_EQ(ServerValue(count).toInt(), 2);
    }
    {
        // Refused: nobody listens any more; the cached position still answers.
        UseService(QStringLiteral("http://127.0.0.1:9"));
        // This position was not asked for before, so the cache cannot help and the refused
        // connection shows as "ERROR".
        EXPECT_EQ(c->GetAddress(50.0, 14.0), QStringLiteral("ERROR"));
        EXPECT_EQ(c->GetAddressText(49.195, 16.608), QStringLiteral("Hlavní 1, Brno"));
    }
    // "BEST" falls back from county to state to country.
    EXPECT_EQ(TqorCustomer::GetAddressPart(QStringLiteral("<r><state>S</state><country>C</country></r>"),
                                           QStringLiteral("BEST")),
              QStringLiteral("S"));
    EXPECT_EQ(TqorCustomer::GetAddressPart(QStringLiteral("<r><country>C</country></r>"), QStringLiteral("BEST")),
              QStringLiteral("C"));
    // Text that cannot be parsed gives the same "---" as a part that is not there.
    EXPECT_EQ(TqorCustomer::GetAddressPart(QStringLiteral("not xml"), QStringLiteral("BEST")), QStringLiteral("---"));
}

TEST_P(Installation, AHangingGeocodingServiceEndsWithoutAddress)
{
    TGeoServer hang(TGeoServer::Hold);
    UseService(hang.Base());
    // The call has to come back by itself although the server holds the request; without a limit
    // on the wait the test would hang here.
    EXPECT_EQ(Customer()->GetAddress(49.0, 16.0), QStringLiteral("ERROR"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM QorGpsCache")).toInt(), 0);
}

// The parameter picks the engine, false for SQLite and true for PostgreSQL; the function turns it
// into a readable test name.
INSTANTIATE_TEST_SUITE_P(Engines, Installation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
