// Mirrored rows written back to real databases (SQLite and PostgreSQL):
// only changed columns, audit columns, inserts with their settings, state
// writes, failures that are reported, journal texts and value round trips.

#include "rows_db_fixture.h"

#include "core/db/u_dataset.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"

#include <QDateTime>

namespace {

// The column types are ones both engines accept. WriteErrorReachesCallerAndKeepsFieldsPending
// relies on the check on state, and the primary key has the same two columns as the record key.
const char* const kSchema =
    "CREATE TABLE location ("
    " customer_id integer NOT NULL,"
    " location_id integer NOT NULL,"
    " name varchar(100),"
    " active boolean,"
    " state integer CHECK (state >= 0),"
    " price numeric(10,2),"
    " seen timestamp,"
    " note varchar(100),"
    " xmlcfg text,"
    " time_id_created integer,"
    " time_id_changed integer,"
    " user_id_changed integer,"
    " timestamp_changed timestamp,"
    " time_id_state_changed integer,"
    " PRIMARY KEY (customer_id, location_id))";

// voice_enabled starts at 1 with a description, so a test can see the value change to 0 while the
// description stays.
const QString kXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<xml>\n  <location>\n"
    "    <voice_enabled value=\"1\" description=\"Hlas\" />\n  </location>\n</xml>\n");

// Only the address serves, as the customer the user id source recognises; the int is not read.
int g_dummyCustomer;

// Sets up one location row, the server table remote and the save data in ci. The tests change
// fields of a record, save it and then read the table with Column, which does not go through the
// record, so both sides can be checked.
class RecordDb : public RowsDbFixture {
protected:
    void SetUp() override
    {
        RowsDbFixture::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it is asked for
        // here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QString::fromLatin1(kSchema));
        // The two placeholders take the flag and the settings text, in that order. The zero
        // time_id_created matters: a save fills it in while it is zero and keeps it afterwards.
        Exec("INSERT INTO location (customer_id, location_id, name, active, state, price, note, xmlcfg,"
             " time_id_created, time_id_changed, user_id_changed, time_id_state_changed)"
             " VALUES (7, 3, 'Sklad', ?, 1, 12.5, 'a', ?, 0, 0, 0, 0)",
             {true, kXml});
        remote = std::make_unique<TqorDataSet>();
        remote->SetConnectionName(ConnectionName());
        remote->SetTableName(QStringLiteral("location"));
        remote->Open();
        // Answers 42 for this fixture's customer and an invalid variant for others, so a stored 42
        // shows that the save asked with ci.customer.
        SetRecordUserIdSource([](const TqorCustomer* c) -> QVariant {
            return c == reinterpret_cast<const TqorCustomer*>(&g_dummyCustomer) ? QVariant(42) : QVariant();
        });
        ci.customer = reinterpret_cast<TqorCustomer*>(&g_dummyCustomer);
        ci.SaveTime_id = 55;
        ci.SaveTimeStamp = QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 123));
    }
    void TearDown() override
    {
        // The source is not held by the fixture, so it is cleared here. remote goes before the
        // base class removes the connection it names.
        SetRecordUserIdSource({});
        remote.reset();
        RowsDbFixture::TearDown();
    }

    // Returns a record already loaded from remote. With a locationId that has no row it comes back
    // with RecordExist false, and SaveData on it inserts.
    std::unique_ptr<TqorRecord> Record(int locationId = 3)
    {
        auto rec = std::make_unique<TqorRecord>(RRecordKey{QStringLiteral("customer_id;location_id"), {7, locationId}},
                                                remote.get());
        rec->LoadData();
        return rec;
    }

    QVariant Column(const char* column, int locationId = 3)
    {
        // The column name is put into the text because a placeholder can stand only for a value. A
        // missing row gives an invalid variant.
        return Scalar(QStringLiteral("SELECT %1 FROM location WHERE customer_id = 7 AND location_id = ?")
                          .arg(QString::fromLatin1(column)),
                      {locationId});
    }

    std::unique_ptr<TqorDataSet> remote;
    RCustomerInfo ci;
};

}  // namespace

TEST_P(RecordDb, UpdateWritesChangedColumnsAndAudit)
{
    auto rec = Record();
    ASSERT_TRUE(rec->RecordExist());
    // Another workstation changes a column this record does not touch.
    Exec("UPDATE location SET note = 'elsewhere' WHERE location_id = 3");
    rec->FieldByName("name")->SetAsString(QStringLiteral("Mrazák č. 2"));
    rec->FieldByName("state")->SetAsInteger(1);  // equal: not written
    rec->SaveData(ci);

    EXPECT_EQ(Column("name").toString(), "Mrazák č. 2");
    EXPECT_EQ(Column("note").toString(), "elsewhere");
    // The row came with 0 here, so the save sets the creation time as well as the change time.
    EXPECT_EQ(Column("time_id_created").toInt(), 55);
    EXPECT_EQ(Column("time_id_changed").toInt(), 55);
    EXPECT_EQ(Column("user_id_changed").toInt(), 42);
    // SQLite hands the timestamp back as text and PostgreSQL as a date and time; TqorField turns
    // both into one type for the comparison, milliseconds included.
    TqorField probe;
    probe.SetValue(Column("timestamp_changed"));
    EXPECT_EQ(probe.AsDateTime(), ci.SaveTimeStamp);
    EXPECT_EQ(rec->FieldByName("name")->State, fsWrittenToServer);
    EXPECT_TRUE(rec->RecordExist());

    // A non-zero creation time is kept.
    ci.SaveTime_id = 56;
    rec->FieldByName("note")->SetAsString(QStringLiteral("b"));
    rec->SaveData(ci);
    EXPECT_EQ(Column("time_id_created").toInt(), 55);
    EXPECT_EQ(Column("time_id_changed").toInt(), 56);

    // The next load brings the audit columns the server now holds and finds
    // the written values equal; the one after it finds nothing new.
    EXPECT_EQ(rec->LoadData(), ldChanged);
    EXPECT_EQ(rec->FieldByName("name")->State, fsNoChange);
    EXPECT_EQ(rec->FieldByName("time_id_changed")->AsInteger(), 56);
    EXPECT_EQ(rec->LoadData(), ldNoChange);
}

TEST_P(RecordDb, ClearWritesNull)
{
    auto rec = Record();
    rec->FieldByName("note")->Clear();
    rec->SaveData(ci);
    EXPECT_TRUE(QorVarIsEmpty(Column("note")));
}

TEST_P(RecordDb, XmlSettingsWrittenOnUpdate)
{
    auto rec = Record();
    TqorXmlRecord xml(0, 5);
    xml.XmlCfg = rec->FieldByName("xmlcfg")->AsString();
    ASSERT_TRUE(xml.LoadData());
    rec->XmlFields = &xml;
    // The first save puts every setting into the document; with nothing
    // changed, the next one writes the very same text.
    rec->SaveData(ci);
    const QString normalised = Column("xmlcfg").toString();
    EXPECT_TRUE(normalised.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"windows-1250\"?>")));
    rec->SaveData(ci);
    EXPECT_EQ(Column("xmlcfg").toString(), normalised);
    // The value goes from 1 to 0, and the save must keep the description beside it.
    xml.FieldByName("voice_enabled")->SetAsInteger(0);
    xml.FieldByName("location")->SetAsString(QStringLiteral("Hala Čáslav"));
    rec->SaveData(ci);
    const QString stored = Column("xmlcfg").toString();
    EXPECT_TRUE(stored.contains(QLatin1String("<voice_enabled value=\"0\" description=\"Hlas\" />"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Hala Čáslav")));
    EXPECT_EQ(xml.FieldByName("voice_enabled")->State, fsWrittenToServer);
}

TEST_P(RecordDb, BrokenSettingsWithPendingChangesRefuseTheSave)
{
    // Neither element is closed, so the text cannot be parsed as XML and a changed setting has no
    // document to go into.
    Exec("UPDATE location SET xmlcfg = '<xml><location>' WHERE location_id = 3");
    auto rec = Record();
    TqorXmlRecord xml(0, 5);
    xml.XmlCfg = rec->FieldByName("xmlcfg")->AsString();
    xml.LoadData();
    rec->XmlFields = &xml;
    rec->FieldByName("name")->SetAsString(QStringLiteral("X"));
    // Without pending settings the row is written.
    rec->SaveData(ci);
    EXPECT_EQ(Column("name").toString(), "X");
    xml.FieldByName("voice_enabled")->SetAsInteger(1);
    rec->FieldByName("name")->SetAsString(QStringLiteral("Y"));
    // The refused save leaves the row alone: the column keeps X from the save before, and Y stays
    // pending in the record.
    EXPECT_THROW(rec->SaveData(ci), EqorRecordError);
    EXPECT_EQ(Column("name").toString(), "X");
    EXPECT_EQ(rec->FieldByName("name")->State, fsChnagedOnClientSide);
}

TEST_P(RecordDb, InsertWritesEveryFieldAndSettings)
{
    auto rec = Record(9);
    ASSERT_FALSE(rec->RecordExist());
    rec->FieldByName("customer_id")->SetAsInteger(7);
    rec->FieldByName("location_id")->SetAsInteger(9);
    rec->FieldByName("name")->SetAsString(QStringLiteral("Nová lokalita"));
    rec->FieldByName("active")->SetAsBoolean(true);
    rec->FieldByName("xmlcfg")->SetAsString(QStringLiteral("<xml></xml>"));
    TqorXmlRecord xml(0, 5);
    xml.XmlCfg = QStringLiteral("<xml></xml>");
    xml.LoadData();
    xml.FieldByName("alarm_enabled")->SetAsInteger(1);
    rec->XmlFields = &xml;
    ci.SaveTime_id = 77;
    rec->SaveData(ci);

    EXPECT_TRUE(rec->RecordExist());
    EXPECT_EQ(Column("name", 9).toString(), "Nová lokalita");
    EXPECT_EQ(Column("time_id_created", 9).toInt(), 77);
    EXPECT_EQ(Column("time_id_changed", 9).toInt(), 77);
    EXPECT_EQ(Column("user_id_changed", 9).toInt(), 42);
    EXPECT_TRUE(Column("xmlcfg", 9).toString().contains(QLatin1String("<alarm_enabled value=\"1\"")));
    EXPECT_TRUE(QorVarIsEmpty(Column("note", 9)));
    for (int i = 0; i < rec->FieldList().Count(); ++i) {
        const TqorField* f = rec->FiledById(i);
        // The save itself fills the audit columns, so they are left out here. The other fields
        // must all count as written after an insert, even those never set, such as note.
        if (!f->Name.startsWith(QLatin1String("time_id")) && f->Name != QLatin1String("user_id_changed")
            && f->Name != QLatin1String("timestamp_changed")) {
            EXPECT_EQ(f->State, fsWrittenToServer) << f->Name.toStdString();
        }
    }
}

// SaveStateData works apart from SaveData: state and time_id_state_changed reach the row at once,
// while the pending name waits for a full save and time_id_changed keeps its 0.
TEST_P(RecordDb, StateWriteTouchesOnlyStateColumns)
{
    auto rec = Record();
    rec->FieldByName("name")->SetAsString(QStringLiteral("not yet"));
    rec->FieldByName("state")->SetAsInteger(8);
    ci.SaveTime_id = 60;
    EXPECT_TRUE(rec->SaveStateData(ci));
    EXPECT_EQ(Column("state").toInt(), 8);
    EXPECT_EQ(Column("time_id_state_changed").toInt(), 60);
    EXPECT_EQ(Column("name").toString(), "Sklad");
    EXPECT_EQ(Column("time_id_changed").toInt(), 0);

    // A later save writes the pending name but neither the state nor an
    // older state time over what the state write put there.
    Exec("UPDATE location SET state = 9 WHERE location_id = 3");  // the service moves on
    // The record's own state is 8 and the row's is now 9. As 8 was already written it is no longer
    // pending, so the save leaves 9 alone, and 61 does not replace the state time of 60.
    ci.SaveTime_id = 61;
    rec->SaveData(ci);
    EXPECT_EQ(Column("name").toString(), "not yet");
    EXPECT_EQ(Column("state").toInt(), 9);
    EXPECT_EQ(Column("time_id_state_changed").toInt(), 60);
    EXPECT_EQ(rec->FieldByName("time_id_state_changed")->AsInteger(), 60);

    auto missing = Record(99);
    EXPECT_FALSE(missing->SaveStateData(ci));
}

// The server table of a record is opened by the first write that needs it,
// a state write as well as a row save.
TEST_P(RecordDb, StateWriteOpensAClosedServerTable)
{
    auto rec = Record();
    // The record still points to remote; closing the table must not stop the write, which opens it
    // again.
    remote->Close();
    rec->FieldByName("state")->SetAsInteger(5);
    EXPECT_TRUE(rec->SaveStateData(ci));
    EXPECT_EQ(Column("state").toInt(), 5);
}

// A save that cannot reach its table says so and keeps the change pending.
TEST_P(RecordDb, SaveThatCannotFindItsRowFails)
{
    auto rec = Record();
    rec->FieldByName("name")->SetAsString(QStringLiteral("lost?"));
    Exec("DROP TABLE location");
    EXPECT_THROW(rec->SaveData(ci), EqorRecordError);
    EXPECT_EQ(rec->FieldByName("name")->State, fsChnagedOnClientSide);
    EXPECT_THROW(rec->SaveStateData(ci), EqorRecordError);
}

TEST_P(RecordDb, WriteErrorReachesCallerAndKeepsFieldsPending)
{
    auto rec = Record();
    // The valid name must not reach the row without the refused state, so both columns keep their
    // old values and both fields stay pending.
    rec->FieldByName("state")->SetAsInteger(-1);  // refused by the table's check
    rec->FieldByName("name")->SetAsString(QStringLiteral("half"));
    EXPECT_THROW(rec->SaveData(ci), EqorError);
    EXPECT_EQ(rec->FieldByName("state")->State, fsChnagedOnClientSide);
    EXPECT_EQ(rec->FieldByName("name")->State, fsChnagedOnClientSide);
    EXPECT_EQ(Column("state").toInt(), 1);
    EXPECT_EQ(Column("name").toString(), "Sklad");
    // Mended, the same record saves.
    rec->FieldByName("state")->SetAsInteger(2);
    // Both fields are still pending, so a single save writes the corrected state and the name.
    rec->SaveData(ci);
    EXPECT_EQ(Column("name").toString(), "half");
}

TEST_P(RecordDb, JournalTexts)
{
    remote->SetFieldDescription(QStringLiteral("name"), QStringLiteral("Název"));
    remote->SetFieldDescription(QStringLiteral("state"), QStringLiteral("Stav"));
    auto rec = Record();
    EXPECT_EQ(rec->GetDataForJournal(), "");

    rec->FieldByName("name")->SetAsString(QStringLiteral("SKLAD"));  // letter case only
    // A change of letter case alone is left out of the journal, yet SaveData below writes it.
    EXPECT_EQ(rec->GetDataForJournal(), "");
    rec->FieldByName("state")->SetAsInteger(2);
    EXPECT_EQ(rec->GetDataForJournal(), "Editace záznamu \r\nStav: 1  -->  2\r\n");
    rec->SaveData(ci);
    EXPECT_EQ(Column("name").toString(), "SKLAD");  // still written

    auto fresh = Record(5);
    fresh->FieldByName("customer_id")->SetAsInteger(7);
    fresh->FieldByName("location_id")->SetAsInteger(5);
    fresh->FieldByName("name")->SetAsString(QStringLiteral("Nová"));
    fresh->FieldByName("note")->SetAsString(QStringLiteral("   "));
    // An insert lists new values only. customer_id and location_id have no description, so their
    // labels are empty, and a note of blanks is left out like the fields never set.
    EXPECT_EQ(fresh->GetDataForJournal(),
              "Založení nového záznamu \r\n: 7 \r\n: 5 \r\nNázev: Nová \r\n");
}

// Values read from the server compare equal to themselves on the next load
// and to the same value set by the typed setters: no spurious changes.
TEST_P(RecordDb, ValueRoundTripsWithoutSpuriousChange)
{
    // So close to midnight, a shift forward by an hour would change even the year, and the 789 ms
    // show up a lost fraction.
    const QDateTime seen(QDate(2024, 12, 31), QTime(23, 59, 58, 789));
    Exec("UPDATE location SET seen = ?, price = 1234.56, active = ?, note = '' WHERE location_id = 3",
         {seen, false});
    auto rec = Record();
    EXPECT_EQ(rec->LoadData(), ldNoChange);
    for (int i = 0; i < rec->FieldList().Count(); ++i)
        EXPECT_EQ(rec->FiledById(i)->State, fsNoChange) << rec->FiledById(i)->Name.toStdString();

    TqorRecord& r = *rec;
    EXPECT_EQ(r.FieldByName("seen")->AsDateTime(), seen);
    EXPECT_DOUBLE_EQ(r.FieldByName("price")->AsFloat(), 1234.56);
    EXPECT_FALSE(r.FieldByName("active")->AsBoolean());
    EXPECT_EQ(r.FieldByName("active")->AsString(), "False");
    EXPECT_FALSE(r.FieldByName("note")->IsNull());
    EXPECT_EQ(r.FieldByName("note")->AsString(), "");
    EXPECT_TRUE(r.FieldByName("timestamp_changed")->IsNull());

    // The setters pass the loaded values in other forms: a double for a numeric column, a null
    // QString for empty text, SetAsLargeInt for an integer column. The comparison must go by
    // value, or a save would write columns nobody changed.
    r.FieldByName("seen")->SetAsDateTime(seen);
    r.FieldByName("price")->SetAsFloat(1234.56);
    r.FieldByName("active")->SetAsBoolean(false);
    r.FieldByName("note")->SetAsString(QString());
    r.FieldByName("state")->SetAsLargeInt(1);
    for (const char* name : {"seen", "price", "active", "note", "state"})
        EXPECT_EQ(r.FieldByName(name)->State, fsNoChange) << name;
    EXPECT_EQ(r.GetDataForJournal(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordDb, ::testing::Values(TRowsEngine::SQLite, TRowsEngine::PostgreSQL),
                         RowsEngineName);
