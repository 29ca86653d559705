// Blast freezer evaluation against a real customer database: the freezing
// run appended to the bag-numbers entry, the run-up written into the
// switch-on entry, which entries qualify, and two workstations at once.

#include "data_db_fixture.h"

#include "core/rows/u_qor_xml.h"

#include <QSignalSpy>

#include <optional>

namespace {

// The clock given to the module. All ages count back from it, so an entry 81 minutes old was
// created at 10:39 whenever the test runs.
const QDateTime kNow{QDate(2024, 3, 1), QTime(12, 0)};
const QString kSn = QStringLiteral("Z00001");
const QString kBagText = QStringLiteral("čísla vaků: 12, 13");

// Has to match the format the module writes into the texts: day, month and hour without leading
// zeros, for example 1.3.2024 9:02:00.
QString At(const QDateTime& t) { return t.toString(QStringLiteral("d.M.yyyy H:mm:ss")); }

// One row of measurements. In these tests v0 is the temperature compared with the run-up limit, v2
// is 1 while the lid is open and 0 once it is closed, v3 ends a freezing run when it returns to 1,
// and v4 dropping to 0 starts the validation run-up. minute may be negative for rows before the
// entry.
struct RData {
    int minute;  // from the entry's creation
    double v0, v2, v3, v4;
};

class Freezer : public DataDbFixture {
protected:
    void SetUp() override
    {
        DataDbFixture::SetUp();
        // Leaving the base SetUp early does not stop this one. Without the check, customerA would
        // be null in the next line after a skip or a failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Customer 49 has rules of its own for the end of a run and for the run-up text. It uses
        // the same connection, so a test can switch to it without another database.
        customer49 = std::make_unique<TTestCustomer>(49, customerA->RemoteConnectionName());
        dm->Now = [] { return kNow; };
        dm->CustomerChange(customerA.get());
        // object_sn picks the rows of measurements and criterion2 decides whether the object is
        // evaluated at all.
        object.object_sn = kSn;
        object.criterion2 = QStringLiteral("Zmrazovač");
        object.UserName = QStringLiteral("Šokový zmrazovač 1");
    }

    void AddEntry(int id, int customer, const QDateTime& created, int journalType, int messageType,
                  const QString& shortText, const QString& longText)
    {
        Exec(QStringLiteral("INSERT INTO Journal (journal_id, customer_id, journal_type, message_type, "
                            "timestamp_created, message_short, message_long) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, customer, journalType, messageType, created, shortText, longText});
    }
    void AddBagEntry(int id, const QDateTime& created, int customer = 1)
    {
        // Journal type 4 with message type 20 marks the entry to which a freezing run is appended.
        // The text has to be kBagText, because the expected results are built from it.
        AddEntry(id, customer, created, 4, 20, QStringLiteral("Vaky"), kBagText);
    }
    void AddSwitchOnEntry(int id, const QDateTime& created, int customer = 1)
    {
        // A switch-on entry needs this exact short text as well as its types; RunUpEdges shows
        // that one extra character is enough to rule it out.
        AddEntry(id, customer, created, 4, 5, QStringLiteral("Zapnutí objektu"), QStringLiteral("Objekt zapnut"));
    }
    void AddData(const QDateTime& base, const std::vector<RData>& rows, const QString& sn = kSn)
    {
        // customer_id is 1 in every row, even in cases where customer 49 is current. Those cases
        // therefore rely on the measurements being found by serial number.
        for (const RData& r : rows)
            Exec(QStringLiteral("INSERT INTO ObjectDataUser (customer_id, object_sn, time_object, value0, value2, "
                                "value3, value4) VALUES (1, ?, ?, ?, ?, ?, ?)"),
                 {sn, base.addSecs(r.minute * 60), r.v0, r.v2, r.v3, r.v4});
    }
    // Selects the journal as the journal browser does and evaluates it.
    bool Evaluate(TMainDataModule& module)
    {
        // Selecting again before each evaluation brings in texts changed by SQL or by an earlier
        // evaluation. The period covers the day up to kNow, so entries have to be created within
        // it.
        EXPECT_TRUE(module.SelectJournal(kNow.addDays(-1), kNow, {}, {}, {}, {}, {}, {}, {}, QString()));
        // The result says whether an entry qualified, not whether its text changed: a run that has
        // not ended gives true and leaves the text alone.
        return module.ZmrazovacProcessEvents(&object, module.mdJournal);
    }
    bool Evaluate() { return Evaluate(*dm); }
    QString Text(int id)
    {
        // Reads the table and not the dataset, so it sees what was really stored.
        return Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = ?"), {id}).toString();
    }

    RFreezerObject object;
    std::unique_ptr<TTestCustomer> customer49;
};

// qualifies and endMinute are separate on purpose. An entry may qualify and still have no end, and
// then true is expected together with the unchanged text.
struct RunCase {
    const char* name;
    int customer;
    int minutesAgo;
    std::vector<RData> data;
    bool qualifies;
    std::optional<int> endMinute;  // none: the entry stays as it is
};

const std::vector<RunCase>& RunCases()
{
    // In the first case value3 is 0 at minutes 0 and 30 and 1 at 50, so the run ends at 50. The
    // pair of 81 and 79 minutes encloses the minimum age, and a return at 121 comes too late. For
    // customer 49 the lid value goes 1, 1, 0, 1 at minutes 0, 20, 40, 45, so the run ends at 45;
    // if the lid stays closed, value3 decides and gives 40.
    static const std::vector<RunCase> cases{
            {"settled_run_ends_when_value3_returns", 1, 81,
             {{0, -5, 0, 0, 1}, {30, -30, 0, 0, 1}, {50, -40, 0, 1, 1}, {60, -40, 0, 1, 1}}, true, 50},
            {"79_minutes_is_too_young", 1, 79, {{0, -5, 0, 0, 1}, {50, -40, 0, 1, 1}}, false, std::nullopt},
            {"value3_never_back_to_1", 1, 150, {{0, -5, 0, 0, 1}, {60, -40, 0, 0, 1}, {119, -40, 0, 0, 1}}, true,
             std::nullopt},
            {"value3_back_only_after_2_hours", 1, 150, {{0, -5, 0, 0, 1}, {121, -40, 0, 1, 1}}, true, std::nullopt},
            {"leading_value3_1_is_skipped", 1, 150,
             {{0, 5, 0, 1, 1}, {5, 5, 0, 1, 1}, {10, -5, 0, 0, 1}, {40, -40, 0, 1, 1}}, true, 40},
            {"other_customers_ignore_the_lid", 1, 150,
             {{0, -5, 0, 0, 1}, {40, -40, 0, 1, 1}, {45, -40, 1, 1, 1}}, true, 40},
            {"customer_49_ends_with_the_lid", 49, 150,
             {{0, -5, 1, 0, 1}, {20, -5, 1, 0, 1}, {40, -40, 0, 1, 1}, {45, -40, 1, 1, 1}, {50, -40, 1, 1, 1}}, true,
             45},
            {"customer_49_without_later_lid_falls_back", 49, 150,
             {{0, -5, 1, 0, 1}, {20, -5, 1, 0, 1}, {40, -40, 0, 1, 1}, {45, -40, 0, 1, 1}}, true, 40},
    };
    return cases;
}

} // namespace

TEST_P(Freezer, OnlyFreezersAreEvaluated)
{
    const QDateTime created = kNow.addSecs(-150 * 60);
    AddBagEntry(1, created);
    AddData(created, {{0, -5, 0, 0, 1}, {30, -40, 0, 1, 1}});
    struct Case {
        const char* criterion;
        bool evaluated;
    };
    // Case is ignored for the plain letters but not for the accented one: "ZMRAZOVAč" passes and
    // "ZMRAZOVAČ" does not. A missing accent, a trailing blank and an empty text fail too.
    for (const Case& c : {Case{"zmrazovač", true}, Case{"ZMRAZOVAč", true}, Case{"ZMRAZOVAČ", false},
                          Case{"zmrazovac", false}, Case{"zmrazovač ", false}, Case{"", false}}) {
        object.criterion2 = QString::fromUtf8(c.criterion);
        EXPECT_EQ(Evaluate(), c.evaluated) << c.criterion;
        EXPECT_EQ(Text(1).contains(QStringLiteral("Start v:")), c.evaluated) << c.criterion;
        // Puts the original text back, otherwise the "Start v:" of one accepted criterion would
        // still be there when the next one is checked.
        Exec(QStringLiteral("UPDATE Journal SET message_long = ? WHERE journal_id = 1"), {kBagText});
    }
    // A null object gives false instead of a crash. The casts choose which of the two overloads is
    // called.
    EXPECT_FALSE(dm->ZmrazovacProcessEvents(static_cast<const RFreezerObject*>(nullptr), dm->mdJournal));
    EXPECT_FALSE(dm->ZmrazovacProcessEvents(static_cast<TqorObject*>(nullptr), dm->mdJournal, {}, {}));
}

TEST_P(Freezer, FreezingRunCases)
{
    int id = 0;
    for (const RunCase& c : RunCases()) {
        SCOPED_TRACE(c.name);
        ++id;
        // Cases share one database, so entries and measurements of the previous case have to go
        // before the next is set up.
        Exec(QStringLiteral("DELETE FROM Journal"));
        Exec(QStringLiteral("DELETE FROM ObjectDataUser"));
        dm->CustomerChange(c.customer == 49 ? customer49.get() : customerA.get());
        const QDateTime created = kNow.addSecs(-c.minutesAgo * 60);
        AddBagEntry(id, created, c.customer);
        AddData(created, c.data);
        // This row has value3 at 1 in minute 10. If serial numbers were mixed up, the first case
        // would end at 10 instead of 50.
        AddData(created, {{10, -40, 0, 1, 1}}, QStringLiteral("Z00002"));  // another object's data

        EXPECT_EQ(Evaluate(), c.qualifies);
        if (!c.endMinute) {
            EXPECT_EQ(Text(id), kBagText);
            continue;
        }
        const QDateTime end = created.addSecs(*c.endMinute * 60);
        // Hours are unpadded and minutes have two digits, so 50 gives 0:50:00. The start is the
        // creation of the entry even when leading rows are skipped: there value3 falls to 0 only
        // at minute 10, yet the end at 40 gives 0:40:00.
        const QString duration = QStringLiteral("%1:%2:00").arg(*c.endMinute / 60).arg(*c.endMinute % 60, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(Text(id), kBagText + QStringLiteral("\r\nStart v: ") + At(created) + QStringLiteral(", ukončeno v: ")
                                + At(end) + QStringLiteral(", doba mražení: ") + duration);
    }
}

TEST_P(Freezer, RunUpTexts)
{
    const QDateTime created = kNow.addSecs(-3 * 3600);
    // Lid closed 2 minutes after switching on, validation run-up from 5,
    // -78 reached at 40; data from before the switch-on count too.
    const std::vector<RData> data{{-20, 5, 1, 0, 1}, {-10, 5, 1, 0, 1}, {2, 0, 0, 0, 1},
                                  {5, -20, 0, 0, 0}, {40, -78, 0, 0, 0}, {50, -80, 0, 0, 0}};
    AddData(created, data);
    // Minutes 2, 5 and 40 in seconds. With the entry created at 9:00 these are 9:02, 9:05 and
    // 9:40.
    const QString lid = At(created.addSecs(120)), start = At(created.addSecs(300)), reached = At(created.addSecs(2400));

    AddSwitchOnEntry(1, created);
    EXPECT_TRUE(Evaluate());
    // The run-up counts from the closing of the lid, 40 - 2 = 38 minutes, and the validation
    // run-up from its own start, 40 - 5 = 35 minutes. The blank at the end belongs to the expected
    // text.
    EXPECT_EQ(Text(1), QStringLiteral("Zmrazovač zapnut (zavření víka) v: ") + lid + QStringLiteral(", teplota dosažena v: ")
                           + reached + QStringLiteral(", doba náběhu: 0:38:00, start pro validační náběh: ") + start
                           + QStringLiteral(", teplota dosažena v: ") + reached
                           + QStringLiteral(", doba validačního náběhu: 0:35:00 "));

    // Only the journal is emptied; the measurements stay and serve the second customer too.
    Exec(QStringLiteral("DELETE FROM Journal"));
    dm->CustomerChange(customer49.get());
    AddSwitchOnEntry(2, created, 49);
    EXPECT_TRUE(Evaluate());
    // For customer 49 the times are the same, but the text does not mention the lid, has no
    // validation part and ends with a full stop.
    EXPECT_EQ(Text(2), QStringLiteral("Zmrazovač zapnut v: ") + lid + QStringLiteral(", teplota dosažena v: ") + reached
                           + QStringLiteral(", doba náběhu: 0:38:00."));
}

TEST_P(Freezer, RunUpEdges)
{
    const QDateTime created = kNow.addSecs(-3 * 3600);
    AddSwitchOnEntry(1, created);
    const QString untouched = QStringLiteral("Objekt zapnut");

    // -78 is not reached: the entry stays.
    AddData(created, {{0, -10, 0, 0, 0}, {60, -77.5, 0, 0, 0}});
    // The lowest value, -77.5, is still above -78. The entry qualifies all the same, hence true
    // with an unchanged text.
    EXPECT_TRUE(Evaluate());
    EXPECT_EQ(Text(1), untouched);

    // A run-up temperature of -40 is reached at 60.
    object.RunUpTemperature = -40;
    // With the limit at -40 the row of minute 60 is the first one cold enough, which is 3600
    // seconds after creation.
    EXPECT_TRUE(Evaluate());
    EXPECT_TRUE(Text(1).contains(QStringLiteral("teplota dosažena v: ") + At(created.addSecs(3600)))) << Text(1).toStdString();

    // Cold before the lid closed: the run-up is negative, written with its sign.
    Exec(QStringLiteral("DELETE FROM ObjectDataUser"));
    // The limit is met at minute -10 but the lid closes at minute 30, so the run-up is -10 - 30 =
    // -40 minutes.
    AddData(created, {{-10, -45, 1, 0, 1}, {30, -50, 0, 0, 0}});
    EXPECT_TRUE(Evaluate());
    EXPECT_TRUE(Text(1).contains(QStringLiteral("doba náběhu: -0:40:00,"))) << Text(1).toStdString();

    // Without the switch-on short text, or with "Zapnuto" in the text, nothing qualifies.
    Exec(QStringLiteral("UPDATE Journal SET message_short = 'Zapnutí objektu!' WHERE journal_id = 1"));
    EXPECT_FALSE(Evaluate());
    Exec(QStringLiteral("UPDATE Journal SET message_short = 'Zapnutí objektu', message_long = 'Zapnuto ručně'"));
    EXPECT_FALSE(Evaluate());
    EXPECT_EQ(Text(1), QStringLiteral("Zapnuto ručně"));
}

// Needs no database, so it is a plain TEST and runs once rather than per engine.
TEST(FreezerSettings, RunUpTemperatureFromExtValues)
{
    struct Case {
        const char* xml;
        int expected;
    };
    // Anything but a whole number under exactly the name "Teplota náběhu" falls back to -78: a
    // missing value, another name, a different case, a word or a decimal number.
    const Case cases[] = {
        {"<xml><object/></xml>", -78},
        {"<xml><object><ext_values><a nazev=\"Jiná\" value=\"-40\"/></ext_values></object></xml>", -78},
        {"<xml><object><ext_values><a nazev=\"Jiná\" value=\"-10\"/><b nazev=\"Teplota náběhu\" value=\"-40\"/>"
         "</ext_values></object></xml>", -40},
        {"<xml><object><ext_values><b nazev=\"Teplota náběhu\" value=\"mráz\"/></ext_values></object></xml>", -78},
        {"<xml><object><ext_values><b nazev=\"Teplota náběhu\" value=\"-35.5\"/></ext_values></object></xml>", -78},
        {"<xml><object><ext_values><b nazev=\"teplota náběhu\" value=\"-40\"/></ext_values></object></xml>", -78},
    };
    for (const Case& c : cases) {
        TqorXmlRecord rec(0, 3);
        rec.XmlCfg = QString::fromUtf8(c.xml);
        // XmlCfg is only text until LoadData has read it, so the order of these two lines matters.
        rec.LoadData();
        EXPECT_EQ(RFreezerObject::RunUpTemperatureOf(&rec), c.expected) << c.xml;
    }
    EXPECT_EQ(RFreezerObject::RunUpTemperatureOf(nullptr), -78);
}

TEST_P(Freezer, RepeatedCallsAndTwoWorkstations)
{
    const QDateTime created = kNow.addSecs(-3 * 3600);
    AddBagEntry(1, created);
    AddSwitchOnEntry(2, created.addSecs(60));
    AddData(created, {{0, -5, 0, 0, 0}, {30, -80, 0, 1, 0}});

    // A second workstation has the same journal selected.
    TMainDataModule other;
    // The second module needs the same fixed clock, or it would judge the age of the entries by
    // the real time.
    other.Now = dm->Now;
    other.CustomerChange(customerA.get());
    // Selected before the first evaluation on purpose: this dataset keeps the old texts, so the
    // module has to notice in some other way that the run is already written.
    ASSERT_TRUE(other.SelectJournal(kNow.addDays(-1), kNow, {}, {}, {}, {}, {}, {}, {}, QString()));

    EXPECT_TRUE(Evaluate());
    const QString run = Text(1), runUp = Text(2);
    EXPECT_EQ(run.count(QStringLiteral("Start v:")), 1);
    EXPECT_TRUE(runUp.startsWith(QStringLiteral("Zmrazovač zapnut"))) << runUp.toStdString();

    EXPECT_TRUE(other.ZmrazovacProcessEvents(&object, other.mdJournal));
    EXPECT_EQ(Text(1), run) << "the other workstation does not append again";
    EXPECT_EQ(Text(2), runUp);

    // The entries are read afresh here. The run-up is worked out again from the same rows and
    // gives the same text, while the bag entry must not get a second "Start v:".
    EXPECT_TRUE(Evaluate()) << "the run-up entry qualifies again";
    EXPECT_EQ(Text(1), run);
    EXPECT_EQ(Text(2), runUp);
}

TEST_P(Freezer, JournalGridStaysStillAndIsReleasedOnError)
{
    const QDateTime created = kNow.addSecs(-3 * 3600);
    // Three entries of another type give the evaluation rows to pass over, so the cursor has
    // somewhere to be moved from and back to.
    for (int i = 1; i <= 3; ++i)
        AddEntry(i, 1, created.addSecs(i * 60), 1, 1, QStringLiteral("x"), QStringLiteral("y"));
    AddBagEntry(4, created.addSecs(300));
    ASSERT_TRUE(dm->SelectJournal(kNow.addDays(-1), kNow, {}, {}, {}, {}, {}, {}, {}, QString()));
    dm->mdJournal->SetRecNo(2);
    // The spies are created after SetRecNo so that this move is not counted. The test calls
    // ZmrazovacProcessEvents directly, because Evaluate would select the journal again and reset
    // the grid.
    QSignalSpy current(dm->mdJournal, &TqorDataSet::CurrentChanged);
    QSignalSpy reset(dm->dsJournal, &QAbstractItemModel::modelReset);
    QSignalSpy changed(dm->dsJournal, &QAbstractItemModel::dataChanged);

    EXPECT_TRUE(dm->ZmrazovacProcessEvents(&object, dm->mdJournal));
    // The sum is zero only if none of the three signals came, as counts cannot be negative.
    EXPECT_EQ(current.count() + reset.count() + changed.count(), 0);
    EXPECT_EQ(dm->mdJournal->RecNo(), 2);

    // A database error in the freezing run reaches the caller; the dataset
    // is released all the same.
    Exec(QStringLiteral("DROP TABLE ObjectDataUser"));
    EXPECT_THROW(dm->ZmrazovacProcessEvents(&object, dm->mdJournal), EqorError);
    // If the signals stayed blocked after the exception, the grid would no longer hear of changes
    // to the dataset.
    EXPECT_FALSE(dm->mdJournal->signalsBlocked());
    EXPECT_EQ(dm->mdJournal->RecNo(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, Freezer, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
