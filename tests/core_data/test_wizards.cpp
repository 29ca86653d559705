// The new-object wizards on the demo installation (SQLite and PostgreSQL):
// what each kit stores, read back from the server and from the model, the
// serial checks and refusals, and a store the server refuses.
#include "core/model/u_qor_customers.h"
#include "fixtures/wizard_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the object-creating calls of FDm against a store set up anew for each test and compares the
// outcome in several places: the returned code, the rows on the server, the loaded model and the
// fake tab. Answers is the queue of replies to the prompts, while Prompts and Notices gather what
// was shown, so tests with several cases clear them in between. A call that ends at a prompt, a
// right or a missing tab still returns nrDone, so row counts taken before and after show that
// nothing was made. Rows are looked up by serial number, which the tests choose themselves.
class Wizards : public TqorWizardTest {
protected:
    void SetUp() override { SetUpWizards(QStringLiteral("tavrin_wiz")); }
    void TearDown() override { TearDownWizards(); }

    // (element_sn, name, element_address, type) of a module's elements by serial order.
    QList<QStringList> ElementsOfModule(const QString& modulSn)
    {
        // The tests read these columns by position: 0 is the element serial, 1 the name, 2 the
        // address, 4 the module serial and 5 the logger serial as held in the element row itself.
        // Changing the column order breaks them. The sort lets a test take the n-th element as
        // at(n - 1).
        return Rows(QStringLiteral("SELECT e.element_sn, e.name, e.element_address, e.type, e.modul_sn, e.datalogger_sn "
                                   "FROM Element e JOIN Modul m ON m.customer_id = e.customer_id AND m.modul_id = e.modul_id "
                                   "WHERE m.modul_sn = :s ORDER BY e.element_sn"),
                    {{QStringLiteral("s"), modulSn}});
    }
    // element name -> element_order_number of an object's object elements.
    std::map<QString, int> OrdersOfObject(const QString& objectSn)
    {
        // Keyed by name, so two elements of one name would fall into a single entry, and size()
        // counts distinct names. An unknown object serial gives an empty map.
        std::map<QString, int> out;
        for (const QStringList& r :
             Rows(QStringLiteral("SELECT e.name, oe.element_order_number FROM ObjectElement oe "
                                 "JOIN Object o ON o.customer_id = oe.customer_id AND o.object_id = oe.object_id "
                                 "JOIN Element e ON e.customer_id = oe.customer_id AND e.element_id = oe.element_id "
                                 "WHERE o.object_sn = :s"),
                  {{QStringLiteral("s"), objectSn}}))
            out[r.at(0)] = r.at(1).toInt();
        return out;
    }
    // Counts() fills the members by position, so their order must match the list there. The
    // defaulted comparison covers all five, which lets one EXPECT_EQ check every counted table.
    struct RCounts {
        int Objects, Loggers, Modules, Elements, ObjectElements;
        bool operator==(const RCounts&) const = default;
    };
    RCounts Counts()
    {
        // These count rows only: a stray insert left in one of the five tables shows up, a changed
        // value in an existing row does not.
        return {Count(QStringLiteral("Object")), Count(QStringLiteral("Datalogger")), Count(QStringLiteral("Modul")),
                Count(QStringLiteral("Element")), Count(QStringLiteral("ObjectElement"))};
    }
};

TEST_P(Wizards, BoxKitStoresLoggerModuleSevenElementsAndFiveShownOnTheNewTile)
{
    // The one serial 4711 serves both the logger and the module, as the next two queries show.
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4711"), QStringLiteral("700001")), nrDone);
    EXPECT_TRUE(Prompts.empty());

    // The address column repeats the serial, and ip_address is the letter H followed by it: 4711
    // gives H4711.
    EXPECT_EQ(Rows(QStringLiteral("SELECT datalogger_sn, serial_number, address, version, ip_address, connection_type, "
                                  "active FROM Datalogger WHERE datalogger_sn = '4711'")),
              (QList<QStringList>{{"4711", "4711", "4711", "Zelk32BOX", "H4711", "7", "1"}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT serial_number, address, active FROM Modul WHERE modul_sn = '4711'")),
              (QList<QStringList>{{"4711", "4711", "1"}}));
    const QList<QStringList> elements = ElementsOfModule(QStringLiteral("4711"));
    // An ASSERT, because the loop below indexes the list up to 6.
    ASSERT_EQ(elements.size(), 7);
    for (int n = 1; n <= 7; ++n) {
        // An element serial is 1, the module serial, 0 and the element's number: the third element
        // of module 4711 is 1 + 4711 + 03 = 1471103.
        EXPECT_EQ(elements.at(n - 1).at(0), QStringLiteral("147110%1").arg(n));
        EXPECT_EQ(elements.at(n - 1).at(4), QStringLiteral("4711"));
    }
    EXPECT_EQ(elements.at(2).at(1), QString::fromUtf8("Víko"));
    EXPECT_EQ(elements.at(2).at(2), QStringLiteral("D000"));
    // Five of the seven elements are shown. Their order numbers run 1 to 4 and then 7, so they
    // need not be contiguous. Comparing the whole map also catches an extra element on the object.
    EXPECT_EQ(OrdersOfObject(QStringLiteral("700001")),
              (std::map<QString, int>{{QStringLiteral("Teplota A"), 1},
                                      {QStringLiteral("Teplota B"), 2},
                                      {QString::fromUtf8("Víko"), 3},
                                      {QStringLiteral("Teplota INT*"), 4},
                                      {QStringLiteral("Teplota EXT"), 7}}));
    // The object: name and number, the tile place the tab gave for 145 x 200.
    EXPECT_EQ(Rows(QStringLiteral("SELECT name, number FROM Object WHERE object_sn = '700001'")),
              (QList<QStringList>{{"700001", "4711"}}));
    // Exactly one request for a place, with the tile's width and height.
    ASSERT_EQ(FTab->Asked, (std::vector<std::pair<int, int>>{{145, 200}}));

    // The model holds it all, and the tab shows the tile.
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("700001"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ObjectElements.Count(), 5);
    EXPECT_EQ(o->GetQORState(), 1);  // monitored: the tile shows no switched-off mark
    // The place has the size that was asked for: 25 + 145 = 170 across and 210 + 200 = 410 down.
    EXPECT_EQ(o->Position(), (TRect{25, 210, 170, 410}));
    // Compares pointers: the tab must show the very object the model holds, not a second one for
    // the same serial.
    EXPECT_EQ(FTab->Tiles, std::vector<TqorObject*>{o});
    for (const auto& oe : o->ObjectElements)
        EXPECT_NE(oe->Element(), nullptr);
    ASSERT_NE(Customer()->GetModuleBySN(QStringLiteral("4711")), nullptr);
    EXPECT_EQ(Customer()->GetModuleBySN(QStringLiteral("4711"))->Elements.Count(), 7);
    // Panels placed from the position template (A4D1: the lid below four values).
    std::vector<int> tops;
    for (const auto& oe : o->ObjectElements)
        tops.push_back(oe->Position().Top);
    // The tops are 34 apart: 30, 64, 98, 132, 166. The third entry is the lid, which takes the
    // lowest place, so the fourth and fifth move up to 98 and 132.
    EXPECT_EQ(tops, (std::vector<int>{30, 64, 166, 98, 132}));

    // After a restart the object comes back with its elements and place.
    WaitForCachePass();
    // LoadData is skipped while a cache pass is under way, hence the wait before it.
    FDb->LoadData();
    // The data module and the tab go before the model they work with. The pointer o is not used
    // after this; the object is looked up again by its serial.
    FDm.reset();
    FTab.reset();
    FActual.reset();
    FModel.reset();
    // The new model starts from what FDb has loaded, so nothing set only in the old model's memory
    // can satisfy the checks below.
    FModel = std::make_unique<TqorCustomersModel>(*FConfig, FDb.get(), nullptr);
    TqorObject* again = Customer()->GetObjectBySn(QStringLiteral("700001"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ObjectElements.Count(), 5);
    EXPECT_EQ(again->Position(), (TRect{25, 210, 170, 410}));
    for (const auto& oe : again->ObjectElements)
        EXPECT_NE(oe->Element(), nullptr);
}

TEST_P(Wizards, JsonFridgeWithEightCharacterSerialTakesTheGroupOfItsPrefix)
{
    const struct {
        const char* sn;
        // How many elements the kit must make: 2 for the serial starting 0069, 3 for 0070, 4 for
        // 1234.
        int rows;
    } cases[] = {{"00691234", 2}, {"00705678", 3}, {"12345678", 4}};
    int object = 700100;
    for (const auto& c : cases) {
        const QString S = QString::fromLatin1(c.sn);
        // Each case gets its own object serial, 700101 for the first, so that no case is refused
        // because of the one before.
        const QString osn = QString::number(++object);
        ASSERT_EQ(FDm->CreateNewObjectLedJSON2(S, osn), nrDone) << c.sn;
        // The module's modul_sn and the elements' logger serial drop two characters.
        const QList<QStringList> elements = ElementsOfModule(S.mid(2));
        ASSERT_EQ(elements.size(), c.rows) << c.sn;
        for (int n = 1; n <= c.rows; ++n) {
            // Unlike the logger serial, the element serial keeps all eight characters: 00691234
            // gives 0069123401 and 0069123402.
            EXPECT_EQ(elements.at(n - 1).at(0), S + QStringLiteral("0%1").arg(n)) << c.sn;
            EXPECT_EQ(elements.at(n - 1).at(5), S.mid(2)) << c.sn;
        }
        // For 00691234 the logger serial is 691234, the address and the version are both 1234, and
        // ip_address is H1234. Only serial_number holds the full text.
        EXPECT_EQ(Rows(QStringLiteral("SELECT datalogger_sn, address, version, ip_address FROM Datalogger "
                                      "WHERE serial_number = :s"),
                       {{QStringLiteral("s"), S}}),
                  (QList<QStringList>{{S.mid(2), S.mid(4), S.mid(4), QStringLiteral("H") + S.mid(4)}}))
            << c.sn;
        EXPECT_EQ(int(OrdersOfObject(osn).size()), c.rows) << c.sn;
    }
}

TEST_P(Wizards, GivenSerialsInUseCreateNothingAndSayWhy)
{
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("5555"), QStringLiteral("700201")), nrDone);
    // A module without a logger of the same serial.
    TqorDatalogger* d = Customer()->GetDataloggerBySN(QStringLiteral("5555"));
    ASSERT_NE(d, nullptr);
    // AddModule returns 0 on success. This leaves 6666 held by a module alone, while 5555 is held
    // by a logger and a module.
    ASSERT_EQ(d->AddModule(d->CreateModule(QStringLiteral("6666"), QString())), 0);
    // Taken after the setup above, so that only the refused calls are measured.
    const RCounts before = Counts();
    // Each row has just one serial in use, so the result code tells which check refused: 700202
    // and 7777 are free.
    const struct {
        const char* module;
        const char* object;
        int result;
    } cases[] = {
        {"5555", "700202", nrModuleSnLogger},  // a logger and a module have it: the logger wins
        {"6666", "700202", nrModuleSnUsed},
        {"7777", "700201", nrObjectSnUsed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QString::fromLatin1(c.module), QString::fromLatin1(c.object)),
                  c.result)
            << c.module << " " << c.object;
        EXPECT_EQ(Counts(), before) << c.module;
    }
    // With both serials given by the caller, a refusal is told by the return code alone.
    EXPECT_TRUE(Prompts.empty());
    EXPECT_TRUE(Notices.isEmpty());
}

TEST_P(Wizards, AskedModuleSerialHeldByALoggerIsRefusedAndAskedAgain)
{
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("5555"), QStringLiteral("700301")), nrDone);
    // The logger keeps 5555 but its module goes by another serial, so only
    // the logger holds it.
    Server(QStringLiteral("UPDATE Modul SET modul_sn = '5556' WHERE modul_sn = '5555'"));
    // The UPDATE went straight to the server, so the loaded record has to be changed by hand as
    // well, or the model would still find module 5555.
    Customer()->GetModuleBySN(QStringLiteral("5555"))->qorRecord->FieldByName(QStringLiteral("modul_sn"))
        ->SetAsString(QStringLiteral("5556"));
    ASSERT_EQ(Customer()->GetModuleBySN(QStringLiteral("5555")), nullptr);

    // The replies in order: the object serial, a module serial that is too short, one in use, and
    // one that is accepted.
    Answers = {QStringLiteral("700302"), QStringLiteral("12"), QStringLiteral("5555"), QStringLiteral("8888")};
    // Read before the wizard runs, since storing a new object may change which serial is free.
    const QString proposed = Customer()->GetFreeObjectSN();
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QString(), QString()), nrDone);
    ASSERT_EQ(Prompts.size(), 4u);
    EXPECT_EQ(Prompts[0].Caption, QStringLiteral("SN objektu"));
    EXPECT_EQ(Prompts[0].Prompt, QStringLiteral("Zadejte SN"));
    EXPECT_EQ(Prompts[0].Proposed, proposed);
    EXPECT_EQ(Prompts[1].Caption, QStringLiteral("SN Modulu"));
    EXPECT_EQ(Prompts[1].Prompt, QStringLiteral("Zadejte SN modulu:(4 znaky)"));
    EXPECT_EQ(Prompts[2].Proposed, QStringLiteral("12"));  // the last text stays in the box
    EXPECT_EQ(Prompts[3].Proposed, QStringLiteral("5555"));
    // Only the serial in use gets a notice; the wrong length is asked again silently.
    EXPECT_EQ(Notices, QStringList{QStringLiteral(" Toto Modul SN jiz existuje")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Datalogger WHERE datalogger_sn = '5555'")),
              (QList<QStringList>{{"1"}}));
    // The object's number is the module serial that was finally accepted.
    EXPECT_EQ(Rows(QStringLiteral("SELECT o.number FROM Object o WHERE o.object_sn = '700302'")),
              (QList<QStringList>{{"8888"}}));
}

TEST_P(Wizards, ObjectSerialPromptRefusals)
{
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4321"), QStringLiteral("700401")), nrDone);
    const struct {
        // nullopt stands for a cancelled prompt, and a null notice means that none may appear.
        std::optional<QString> answer;
        const char* notice;
    } cases[] = {
        {QStringLiteral("70040"), "Neplatný formát Object SN (6 cislic)"},
        {QStringLiteral("700401"), " Objekt s tímto SN již existuje "},
        {std::nullopt, nullptr},
    };
    const RCounts before = Counts();
    for (const auto& c : cases) {
        Notices.clear();
        Prompts.clear();
        Answers = {c.answer};
        // nrDone comes back here although nothing was stored, so the counts below are the real
        // check.
        EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QString(), QString()), nrDone);
        EXPECT_EQ(Prompts.size(), 1u);  // asked once, no module prompt follows
        EXPECT_EQ(Notices, c.notice ? QStringList{QString::fromUtf8(c.notice)} : QStringList{});
        EXPECT_EQ(Counts(), before);
    }
}

TEST_P(Wizards, CancelledPromptsAndRefusedRightCreateNothing)
{
    // Besides giving a baseline, this puts object serial 700509 in use for the address checks
    // below.
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4710"), QStringLiteral("700509")), nrDone);
    const RCounts before = Counts();
    // A cancelled module serial stops.
    Answers = {QStringLiteral("700501"), std::nullopt};
    EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelkiot(QString(), QString()), nrDone);
    EXPECT_EQ(Counts(), before);
    // The network fridge asks the address after the serials; none given: -4.
    Prompts.clear();
    Answers = {std::nullopt};
    EXPECT_EQ(FDm->CreateNewObjectLedniceM(QStringLiteral("4712"), QStringLiteral("700502")), nrNoIpAddress);
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0].Caption, QStringLiteral("IP Adresa"));
    EXPECT_EQ(Counts(), before);
    // The address is asked also when a serial check failed, and -4 is given then too.
    Prompts.clear();
    Answers = {std::nullopt};
    EXPECT_EQ(FDm->CreateNewObjectLedniceM(QStringLiteral("4712"), QStringLiteral("700509")), nrNoIpAddress);
    // The same serials as in the call before, now with an address: the object serial's refusal
    // comes through only once the address is given.
    Answers = {QStringLiteral("10.0.0.1")};
    EXPECT_EQ(FDm->CreateNewObjectLedniceM(QStringLiteral("4712"), QStringLiteral("700509")), nrObjectSnUsed);
    EXPECT_EQ(Counts(), before);
    // Nobody logged in and the login cancelled: rObjectNew refused.
    FDm->ActualUser = TLoginUser{};
    // Stands in for the login dialog and answers as if the user had cancelled it.
    FDm->RunLoginDialog = [](bool, bool& permanent) {
        permanent = false;
        return int(mrCancel);
    };
    EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4713"), QStringLiteral("700503")), nrDone);
    EXPECT_EQ(Counts(), before);
    // Without a current tab nothing is made either.
    FDm->ActualUser.SuperUser = true;
    FDm->ActualUser.Permanent = true;
    FDm->CurrentLocationTab = [] { return static_cast<IqorLocationTab*>(nullptr); };
    Notices.clear();
    EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4714"), QStringLiteral("700504")), nrDone);
    EXPECT_EQ(Notices, QStringList{QString::fromUtf8(" Objekt nebude vytvořen")});
    EXPECT_EQ(Counts(), before);
}

TEST_P(Wizards, NetworkFridgeTakesTheTypedAddress)
{
    // The first reply has only three number groups and is refused with a notice; the second prompt
    // takes the full address.
    Answers = {QStringLiteral("10.0.0"), QStringLiteral("10.0.0.77")};
    ASSERT_EQ(FDm->CreateNewObjectLedniceM(QStringLiteral("4715"), QStringLiteral("700601")), nrDone);
    EXPECT_EQ(Notices, QStringList{QStringLiteral(" Neplatna IP adresa")});
    // This kit stores the typed address as it is, with connection type 1, where the box kit stores
    // H and the serial with type 7.
    EXPECT_EQ(Rows(QStringLiteral("SELECT version, ip_address, connection_type FROM Datalogger WHERE datalogger_sn = '4715'")),
              (QList<QStringList>{{"Zelk32M", "10.0.0.77", "1"}}));
    EXPECT_EQ(OrdersOfObject(QStringLiteral("700601")).size(), 3u);
}

TEST_P(Wizards, RoomKitAddsToAnExistingObjectOnTheLocationsLogger)
{
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4716"), QStringLiteral("700701")), nrDone);
    const RCounts before = Counts();
    // An 8-character serial that a module already has is taken unchecked.
    TqorDatalogger* d = Customer()->GetDataloggerBySN(QStringLiteral("4716"));
    ASSERT_EQ(d->AddModule(d->CreateModule(QStringLiteral("ROOM1234"), QString())), 0);
    const QString loggerId = FTab->Location()->FieldStr(QStringLiteral("datalogger_ids"));
    ASSERT_FALSE(loggerId.isEmpty());
    ASSERT_EQ(FDm->CreateNewObjectWithModule_Mistnost(QStringLiteral("ROOM1234"), QStringLiteral("700701")), nrDone);
    // Narrowed to the location's logger, because the module added above to logger 4716 has the
    // same serial. The address is the serial's last four characters.
    EXPECT_EQ(Rows(QStringLiteral("SELECT datalogger_id, address FROM Modul WHERE modul_sn = 'ROOM1234' AND "
                                  "datalogger_id = :d"),
                   {{QStringLiteral("d"), loggerId.toInt()}}),
              (QList<QStringList>{{loggerId, "1234"}}));
    const std::map<QString, int> orders = OrdersOfObject(QStringLiteral("700701"));
    // The room kit numbers its elements from 1 even though the object already holds the box kit's.
    // A missing name makes at() throw, which fails the test.
    EXPECT_EQ(orders.at(QStringLiteral("Teplota")), 1);
    EXPECT_EQ(orders.at(QStringLiteral("Vlhkost")), 2);
    EXPECT_EQ(Count(QStringLiteral("Object")), before.Objects);
    EXPECT_TRUE(FTab->Tiles.size() == 1u);  // only the box kit's tile

    // No object of that serial: nothing to bind to.
    Notices.clear();
    // Counted afresh, because the room kit above has added rows.
    const RCounts now = Counts();
    EXPECT_EQ(FDm->CreateNewObjectWithModule_Mistnost(QStringLiteral("4717"), QStringLiteral("799999")), nrDone);
    EXPECT_EQ(Notices, QStringList{QString::fromUtf8(" Objekt nebude vytvořen")});
    EXPECT_EQ(Counts(), now);
}

TEST_P(Wizards, StoreRefusedByTheServerStopsAndNamesWhatWasStored)
{
    // The object, logger, module and first element are stored before the first ObjectElement row,
    // so the refusal strikes midway through the kit.
    RefuseInserts(QStringLiteral("ObjectElement"));
    EXPECT_EQ(FDm->CreateNewObjectWithModule_Zelk30(QStringLiteral("4718"), QStringLiteral("700801")), nrStoreFailed);
    ASSERT_EQ(Messages.size(), 1);
    const QString m = Messages.first();
    // The message names the element whose display row failed: 1 + 4718 + 01. The list that follows
    // gives what was stored, in order.
    EXPECT_TRUE(m.startsWith(QString::fromUtf8("Založení se nezdařilo: Nelze uložit zobrazení prvku 1471801"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QString::fromUtf8("Již uloženo: objekt 700801, datalogger 4718, modul 4718, prvek 1471801")))
        << m.toStdString();
    // What was stored stays, and its tile is shown.
    EXPECT_EQ(ElementsOfModule(QStringLiteral("4718")).size(), 1);
    EXPECT_EQ(FTab->Tiles.size(), 1u);
}

// The parameter is a plain bool: false runs a test on SQLite, true on PostgreSQL. The lambda puts
// the engine's name into the test name.
INSTANTIATE_TEST_SUITE_P(Engines, Wizards, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
