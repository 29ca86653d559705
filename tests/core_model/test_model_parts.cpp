// Loggers, locations, templates, mass-print definitions and workstations
// over a real customer database.
#include "model_fixture.h"

#include "core/model/u_qor_client.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_template.h"

namespace {

// Runs its tests once per engine. A test writes rows with plain SQL, calls Db_->Refresh(), builds
// model objects from a record key and then checks the objects, the stored rows or both. Customer 5
// is used throughout, and the clock Now, the captured LogLines and the Customer object come from
// the base fixture.
class ModelParts : public ModelFixture {
protected:
    // Only id, version and configuration vary. The serial number, address and port are fixed
    // because the first test compares the whole text of GetUserName(). Hardware area 2 is only
    // referred to, so a test that needs its name inserts the HardwareArea row itself.
    void AddLogger(int id, const QString& version, const QString& xml)
    {
        Exec(QStringLiteral("INSERT INTO Datalogger (datalogger_id, customer_id, serial_number, datalogger_sn, version, "
                          "ip_address, port, hardware_area_id, xmlcfg) VALUES (?, 5, 'DL1', 'DL1', ?, '10.0.0.1', 4001, "
                          "2, ?)"),
           {id, version, xml});
    }
};

// ---------------------------------------------------------------- loggers
TEST_P(ModelParts, LoggerModulesLoadOnceAcrossReloads)
{
    // The notice setting holds a pair in one text: 30;120 must come back as 30 from
    // ntf_nocomm_first() and 120 from ntf_nocomm_repeat().
    AddLogger(1, QStringLiteral("Zelk32BOX-2"), MakeXml(7, {{QStringLiteral("ntf_nocomm"), QStringLiteral("30;120")}}));
    Exec(QStringLiteral("INSERT INTO HardwareArea (customer_id, hardware_area_id, hardware_area_name, "
                        "hardware_area_description) VALUES (5, 2, 'Sklep', 'Dole')"));
    AddModule(1, 1, QStringLiteral("A"));
    AddModule(2, 1, QStringLiteral("B"));
    AddModule(3, 9, QStringLiteral("C"));  // another logger's
    // Rows inserted with fixed ids do not move a PostgreSQL sequence, so the next generated
    // modul_id could collide with modules 1 to 3. After setval to 100 the next one is 101. SQLite
    // has no such sequence.
    if (GetParam() == TModelEngine::PostgreSQL)
        Exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('modul', 'modul_id'), 100)"));
    AddElement(10, 1);
    AddElement(11, 2);
    AddObject(1, QStringLiteral("SN1"));
    // Link 100 ties object 1 to element 11 on the second module; FillUpModel() later finds the
    // object through it.
    AddObjectElement(100, 1, 11, 1);
    Db_->Refresh();

    TqorDatalogger d(ci, Db_.get(), Key("customer_id;datalogger_id", 1));
    ASSERT_EQ(d.Modules.Count(), 2);
    EXPECT_EQ(d.Elements.Count(), 2);
    EXPECT_EQ(d.Datalogger_id(), 1);
    // The version text decides this count: Zelk32BOX-2 gives 15 values, while the version Other
    // gives none in LoggerNoticeSettingsFallBack.
    EXPECT_EQ(d.UserValues.Count(), 15);
    EXPECT_EQ(d.ntf_nocomm_first(), 30);
    EXPECT_EQ(d.ntf_nocomm_repeat(), 120);
    EXPECT_EQ(d.HW_Area_name(), QStringLiteral("Sklep"));
    EXPECT_EQ(d.GetUserName(), QStringLiteral("CID: 5  [10.0.0.1:4001] sn: DL1 ver: Zelk32BOX-2 prot:0"));
    // Kept to prove that a reload reuses the module instead of building a new one at the same
    // index.
    TqorModule* first = d.Modules.GetItem(0);

    // Two reloads after edits: still two modules, the same objects.
    d.ReinitializeAfterCreate();
    d.ReinitializeAfterCreate();
    ASSERT_EQ(d.Modules.Count(), 2);
    EXPECT_EQ(d.Modules.GetItem(0), first);
    EXPECT_EQ(d.Elements.Count(), 2);
    EXPECT_EQ(d.UserValues.Count(), 15);

    // A stored module appears once, also after a reload.
    TqorModule* stored = nullptr;
    // AddModule() takes ownership, returns 0 once the row is written and hands back a plain
    // pointer to the module now held by the logger.
    ASSERT_EQ(d.AddModule(d.CreateModule(QStringLiteral("M9"), QString()), &stored), 0) << LogLines.join(u'\n').toStdString();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT address FROM Modul WHERE modul_id = ?"), {stored->Id()}).toString(),
              QStringLiteral("M9"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT datalogger_id FROM Modul WHERE modul_id = ?"), {stored->Id()}).toInt(), 1);
    Db_->Refresh();
    // The new module is now both in memory and in the table. The reload must match the two by
    // identity, giving 3 modules rather than 4 and keeping the stored pointer valid.
    d.ReinitializeAfterCreate();
    EXPECT_EQ(d.Modules.Count(), 3);
    EXPECT_EQ(d.GetModuleBySN(QStringLiteral("M9")), stored);

    // A module whose write fails is reported and not added.
    auto dup = d.CreateModule(QStringLiteral("M10"), QStringLiteral("X"));
    // Id 1 already belongs to module A, so the insert breaks the key and AddModule() has to return
    // -1.
    dup->qorRecord->FieldByName(QStringLiteral("modul_id"))->SetAsInteger(1);
    EXPECT_EQ(d.AddModule(std::move(dup)), -1);
    EXPECT_EQ(d.Modules.Count(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Modul WHERE address = 'X'")).toInt(), 0);

    // Objects showing the logger's elements.
    auto o = LoadObject(1);
    // Element 11 goes into the customer's map before object 1 is loaded again, so that the second
    // load can find the logger's own element there.
    Customer.Elements.insert(11, d.Elements.GetElementById(11));
    o = LoadObject(1);
    Customer.Objects = {o.get()};
    // Called twice because the object must be listed once however often the model is filled.
    d.FillUpModel();
    d.FillUpModel();
    EXPECT_EQ(d.Objects, std::vector<TqorObject*>{o.get()});

    // Time identifiers carry the logger and its reading time.
    d.SetReadingTime(QDateTime(QDate(2024, 3, 1), QTime(9, 59)));
    const int t = d.GetNewTimeId();
    ASSERT_GT(t, 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT datalogger_id FROM TimeData WHERE time_id = ?"), {t}).toInt(), 1);
    d.CreateJournal(3, 4, QStringLiteral("krátce"), QStringLiteral("dlouze"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE datalogger_id = 1 AND journal_type = 3")).toInt(),
              1);
    EXPECT_GT(d.HardwareTest_Sirena(100), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT request FROM ChangeHandling WHERE change_type = 2")).toString(),
              QStringLiteral("1"));
}

// Needs no database, so it is a plain TEST and runs once instead of once per engine.
TEST(LoggerRules, StatusValuesNoticesAndTypes)
{
    // The prefix for 5 fits Zelk32BOX but not Zelk3A, so it must reach past the common start
    // Zelk3.
    EXPECT_TRUE(QStringLiteral("Zelk32BOX").startsWith(TqorDataloggerRules::StatusBitsVersionPrefix(5)));
    EXPECT_FALSE(QStringLiteral("Zelk3A").startsWith(TqorDataloggerRules::StatusBitsVersionPrefix(5)));
    EXPECT_TRUE(QStringLiteral("Zelk3A").startsWith(TqorDataloggerRules::StatusBitsVersionPrefix(161)));

    TqorAvailableDataloggers types;
    for (const char* n : {"ABCD", "ABCDE", "ABCDEF"}) {
        auto a = std::make_unique<TqorAvailableDatalogger>();
        a->ModuleName = QString::fromLatin1(n);
        types.Add(std::move(a));
    }
    // This is no simple prefix search: ABCDE123 finds ABCDE although ABCD also fits its start, and
    // ABCD1 finds nothing although ABCD is a type.
    EXPECT_EQ(types.GetDataloggerBySN(QStringLiteral("ABCDE123"))->ModuleName, QStringLiteral("ABCDE"));
    EXPECT_EQ(types.GetDataloggerBySN(QStringLiteral("ABCD"))->ModuleName, QStringLiteral("ABCD"));
    EXPECT_EQ(types.GetDataloggerBySN(QStringLiteral("ABCD1")), nullptr);
}

TEST_P(ModelParts, LoggerNoticeSettingsFallBack)
{
    // Each half falls back alone: an empty text gives 15 and 60, the unreadable x keeps 15 beside
    // a valid 5, and a lone 45 keeps the repeat at 60.
    const std::vector<std::tuple<QString, int, int>> cases = {
        {QString(), 15, 60}, {QStringLiteral("x;5"), 15, 5}, {QStringLiteral("45"), 45, 60}};
    int id = 1;
    for (const auto& [text, first, repeat] : cases) {
        AddLogger(id, QStringLiteral("Other"), MakeXml(7, {{QStringLiteral("ntf_nocomm"), text}}));
        Db_->Refresh();
        // The key uses the id before the increment, so each case reads the logger row it has just
        // inserted.
        TqorDatalogger d(ci, Db_.get(), Key("customer_id;datalogger_id", id++));
        EXPECT_EQ(d.ntf_nocomm_first(), first) << text.toStdString();
        EXPECT_EQ(d.ntf_nocomm_repeat(), repeat) << text.toStdString();
        EXPECT_EQ(d.UserValues.Count(), 0);
    }
}

// ---------------------------------------------------------------- locations
TEST_P(ModelParts, LocationObjectsStateAndNewObjects)
{
    Exec(QStringLiteral("INSERT INTO Location (location_id, customer_id, name) VALUES (7, 5, 'Sklad')"));
    AddObject(3, QStringLiteral("SN3"), QString(), QString(), 7);
    // 41 is the largest id but not the last one inserted, so taking the last row's id plus one
    // would give 6 instead of 42.
    AddObject(41, QStringLiteral("SN41"), QString(), QString(), 7);
    AddObject(5, QStringLiteral("SN5"), QString(), QString(), 7);
    // An inactive link takes object 5 out of the location, which leaves objects 3 and 41.
    Exec(QStringLiteral("UPDATE LocationObject SET active = 0 WHERE object_id = 5"));
    Db_->Refresh();
    // Cleared so that the count below sees only the line logged while this location is built.
    LogLines.clear();
    TqorLocation loc(ci, Db_.get(), Key("customer_id;location_id", 7));
    ASSERT_EQ(loc.Objects().Count(), 2);
    EXPECT_EQ(loc.Objects().GetItem(0)->Id(), 3);
    EXPECT_EQ(loc.Objects().GetItem(1)->Location(), &loc);
    EXPECT_EQ(LogLines.filter(QStringLiteral("Location of customer:5 created in: ")).size(), 1);
    EXPECT_EQ(loc.LocationName(), QStringLiteral("Sklad"));

    // The stored object takes the largest identifier plus one, with its link.
    auto fresh = loc.CreateObject();
    EXPECT_EQ(fresh->FieldStr(QStringLiteral("name")), QStringLiteral("Nový objekt"));
    EXPECT_EQ(fresh->FieldInt(QStringLiteral("location_id")), 7);
    EXPECT_EQ(fresh->Position().Width(), 145);
    TqorObject* stored = nullptr;
    ASSERT_EQ(loc.AddObject(std::move(fresh), &stored), 0) << LogLines.join(u'\n').toStdString();
    EXPECT_EQ(stored->Id(), 42);
    EXPECT_EQ(loc.Objects().Count(), 3);
    // The new object is also appended to the customer's list, as the same pointer and not as a
    // copy.
    EXPECT_EQ(Customer.Objects.back(), stored);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT location_id FROM LocationObject WHERE object_id = 42 AND active = 1")).toInt(), 7);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM Object WHERE object_id = 42")).toString(), QStringLiteral("Nový objekt"));

    // A failing link row leaves no object behind and reports failure.
    Exec(QStringLiteral("INSERT INTO LocationObject (customer_id, object_id, location_id, active) VALUES (5, 43, 1, 0)"));
    // The largest id is now 42, so the next object gets 43. The link row inserted above already
    // holds 43, the link insert fails, and the object row must go with it.
    EXPECT_EQ(loc.AddObject(loc.CreateObject()), -1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Object WHERE object_id = 43")).toInt(), 0);
    EXPECT_EQ(loc.Objects().Count(), 3);
}

TEST_P(ModelParts, LocationVisibilityAndColours)
{
    // The ids are picked so that a text search would go wrong: 1, 2 and 7 are digits inside the
    // settings below.
    for (int id : {1, 2, 7, 12})
        Exec(QStringLiteral("INSERT INTO Location (location_id, customer_id, name) VALUES (?, 5, 'L')"), {id});
    Db_->Refresh();
    // Builds a new location on each call and returns the visible and velin flags as a pair.
    auto visible = [&](int id) {
        TqorLocation l(ci, Db_.get(), Key("customer_id;location_id", id));
        return std::pair{l.IsVisible(), l.IsVelin()};
    };
    // The list names exactly 12 and 7. Locations 1 and 2 must stay visible although both digits
    // occur in 12.
    Customer.ClientSettings[QStringLiteral("loc_non_visible")] = QStringLiteral("12,7");
    // This is the single id 127, so none of the four locations is taken off the velin.
    Customer.ClientSettings[QStringLiteral("loc_non_velin")] = QStringLiteral("127");
    EXPECT_EQ(visible(7), std::pair(false, true));
    EXPECT_EQ(visible(1), std::pair(true, true));
    EXPECT_EQ(visible(2), std::pair(true, true));
    EXPECT_EQ(visible(12), std::pair(false, true));

    // Empty location: state 0, orange.
    TqorLocation l(ci, Db_.get(), Key("customer_id;location_id", 1));
    EXPECT_EQ(l.GetState(), 0);
    // The value is orange with blue in the high byte: blue 40, green 80, red FF.
    EXPECT_EQ(l.GUIGetColorStatus(), 0x4080FFu);
}

// ---------------------------------------------------------------- templates, mass printing
TEST_P(ModelParts, TemplatesAndMassPrinting)
{
    // The column name key is an SQL keyword, hence the quotes.
    const QString ins = QStringLiteral("INSERT INTO XmlTemplate (\"key\", typ, type_name, xml) VALUES (?, ?, ?, ?)");
    Exec(ins, {QStringLiteral("K1"), QStringLiteral("D"), QStringLiteral("ABCDE"), QStringLiteral("<xml/>")});
    // Shares type and name with K1, so the lookup below shows that the first template in list
    // order wins.
    Exec(ins, {QStringLiteral("K2"), QStringLiteral("D"), QStringLiteral("ABCDE"), QString()});
    Exec(ins, {QStringLiteral("K3"), QStringLiteral("T"), QStringLiteral("box"), QString()});
    Exec(ins, {QStringLiteral("TAVRIN_PREDEFINE_ELEMENT_MASK"), QStringLiteral("T"), QString(), QString()});
    Db_->Refresh();
    TqorXmlTemplates list;
    for (const char* k : {"K1", "K2", "K3", "TAVRIN_PREDEFINE_ELEMENT_MASK"})
        list.Add(std::make_unique<TqorXmlTemplate>(ci, Db_.get(), RRecordKey{QStringLiteral("key"), {QString::fromLatin1(k)}}));
    EXPECT_EQ(list.GetTemplate(QStringLiteral("type_name"), QStringLiteral("D"), QStringLiteral("ABCDE"))->FieldStr(
                  QStringLiteral("key")),
              QStringLiteral("K1"));
    // The type is compared with case: d does not find D, and a miss gives null. An unknown field
    // name is an error and throws.
    EXPECT_EQ(list.GetTemplate(QStringLiteral("type_name"), QStringLiteral("d"), QStringLiteral("ABCDE")), nullptr);
    EXPECT_THROW(list.GetTemplate(QStringLiteral("nope"), QStringLiteral("D"), QStringLiteral("x")), EqorError);
    // The stored text does not decide: K1 has XML but is type D and gives no fields, K3 is type T
    // without text and gives them, and the predefined mask gives none despite type T.
    EXPECT_EQ(list.GetItem(0)->XmlFields(), nullptr);
    EXPECT_NE(list.GetItem(2)->XmlFields(), nullptr);
    EXPECT_EQ(list.GetItem(3)->XmlFields(), nullptr);

    TqorMassPrintings prints;
    // No row has report id -1, so this is an empty new record. It starts with a default
    // configuration, and its customer, name and interval are filled in before AddPrinting() stores
    // it.
    auto p = std::make_unique<TqorMassPrinting>(ci, Db_.get(), Key("customer_id;report_id", -1));
    EXPECT_EQ(p->XmlFields()->XmlCfg,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>"));
    p->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(5);
    p->qorRecord->FieldByName(QStringLiteral("report_name"))->SetAsString(QStringLiteral("Týdenní"));
    p->qorRecord->FieldByName(QStringLiteral("report_interval"))->SetAsInteger(7);
    TqorMassPrinting* stored = nullptr;
    ASSERT_EQ(prints.AddPrinting(std::move(p), &stored), 0);
    EXPECT_GT(stored->Id(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT report_name FROM MassPrinting WHERE report_id = ?"), {stored->Id()}).toString(),
              QStringLiteral("Týdenní"));
    EXPECT_EQ(prints.Count(), 1);
}

// ---------------------------------------------------------------- workstations
TEST_P(ModelParts, WorkstationCheckInLiveAndCheckOut)
{
    // The counter starts at 9 so that the reset to 0 at check-in can be seen.
    Exec(QStringLiteral("INSERT INTO Client (customer_id, client_id, live_counter, xmlcfg) VALUES (5, 3, 9, ?)"),
         {MakeXml(4, {{QStringLiteral("loc_non_visible"), QStringLiteral("4")}})});
    Db_->Refresh();
    {
        // With true as the last argument the constructor checks the workstation in, and the
        // destructor writes check_out. The enclosing block sets the moment of that destruction.
        TqorClient c(ci, Db_.get(), Key("customer_id;client_id", 3), true);
        EXPECT_TRUE(c.Started());
        EXPECT_EQ(Scalar(QStringLiteral("SELECT live_counter FROM Client WHERE client_id = 3")).toInt(), 0);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT check_in FROM Client WHERE client_id = 3")).toDateTime(), Now);
        EXPECT_TRUE(Scalar(QStringLiteral("SELECT check_out FROM Client WHERE client_id = 3")).isNull());
        // Check-in writes the version into the stored configuration and must keep the settings
        // already there, as the next check shows.
        EXPECT_TRUE(Scalar(QStringLiteral("SELECT xmlcfg FROM Client WHERE client_id = 3")).toString().contains(
            QStringLiteral("version")));
        EXPECT_EQ(c.Setting(QStringLiteral("loc_non_visible")), QStringLiteral("4"));

        // The liveness procedure gets this workstation's identifiers.
        c.Live();
        c.Live();
        EXPECT_EQ(Scalar(QStringLiteral("SELECT live_counter FROM Client WHERE customer_id = 5 AND client_id = 3")).toInt(), 2);

        c.CreateJournal(11, 5, QStringLiteral("Hlášení předáno na velín"), QString());
        EXPECT_EQ(Scalar(QStringLiteral("SELECT message_short FROM Journal WHERE client_id = 3 AND journal_type = 11")).toString(),
                  QStringLiteral("Hlášení předáno na velín"));
        // Moves the clock before the object dies, so that check_out differs from check_in by an
        // hour.
        Now = Now.addSecs(3600);
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT check_out FROM Client WHERE client_id = 3")).toDateTime(), Now);
}

TEST_P(ModelParts, WorkstationWithoutRowAndLiveFailure)
{
    RCustomerInfo other = ci;
    other.client_id = 8;
    {
        TqorClient c(other, Db_.get(), Key("customer_id;client_id", 8), true);
        // Without a row the setting still has a default.
        EXPECT_EQ(c.Setting(QStringLiteral("multiclient_enabled")), QStringLiteral("True"));
    }
    // Neither check-in nor check-out may create rows for a workstation that is not registered.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM TimeData")).toInt(), 0);

    // Shares the working connection but names no server connection, which makes the liveness call
    // fail.
    struct NoServer : TestModelDb {
        using TestModelDb::TestModelDb;
        QString ServerConnectionName(const RCustomerInfo&) override { return QString(); }
    } broken(FConn);
    TqorClient c(ci, &broken, Key("customer_id;client_id", 3));
    LogLines.clear();
    c.Live();
    c.Live();
    // Live() lets no exception out and logs one line per failed call, so two calls leave two
    // lines.
    EXPECT_EQ(LogLines, QStringList(2, QStringLiteral("Exception call qor_client_live")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ModelParts, ::testing::Values(TModelEngine::SQLite, TModelEngine::PostgreSQL),
                         ModelEngineName);

}  // namespace
