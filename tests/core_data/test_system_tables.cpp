// The main data module's system tables on both engines: new rows marked and
// inserted with identifiers from the whole table, updates with audit values,
// the row checks before a post, the show-type texts of the cached copy, the
// company list of one or every customer, GetMaxID, and a row the server
// refuses (its key taken meanwhile) reported with its markers kept.

#include "data_db_fixture.h"

#include <QTime>

#include <algorithm>

namespace {

// A customer whose cached copy of nSHOWTYPES is read from its database.
class TCachedCustomer : public TTestCustomer {
public:
    using TTestCustomer::TTestCustomer;
    // Answers for nSHOWTYPES only, in any letter case, and returns null for other names. The
    // pointer leads to a member, so it is valid only as long as the customer lives. The ordering
    // by show_type_id fixes the order of texts that the GetShowTypes test expects.
    TqorDataSet* CachedTable(const QString& name) const override
    {
        if (name.compare(QLatin1String("nSHOWTYPES"), Qt::CaseInsensitive) != 0)
            return nullptr;
        Cache.SetConnectionName(RemoteConnectionName());
        Cache.SetSql(QStringLiteral("SELECT * FROM nSHOWTYPES ORDER BY show_type_id"));
        Cache.Open();
        return &Cache;
    }
    // Mutable because CachedTable is const but has to set up and open the dataset.
    mutable TqorDataSet Cache;
};

class SystemTables : public DataDbFixture {
protected:
    void SetUp() override
    {
        DataDbFixture::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function. Without this test
        // the code would go on and use customerA, which may not have been created.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Takes id 1 and the connection of customerA, so rows stored with customer_id 1 belong to
        // the current customer in these tests.
        customer = std::make_unique<TCachedCustomer>(1, customerA->RemoteConnectionName());
        dm->CustomerChange(customer.get());
    }
    void TearDown() override
    {
        // The customer owns a dataset on the fixture's connection, so it goes before the base
        // class tears the database down.
        customer.reset();
        DataDbFixture::TearDown();
    }

    // Reads a marker of the current row, so the cursor has to stand on the row in question.
    // INSERT_FLAG and UPDATE_FLAG say what the next UpdateOrInsert call has to write.
    bool Marker(TqorDataSet* ds, const char* name) { return ds->FieldByName(QLatin1String(name)).AsBoolean(); }

    std::unique_ptr<TCachedCustomer> customer;
};

}  // namespace

TEST_P(SystemTables, ANewAlarmLinkIsInsertedWithTheNextIdentifierOfTheWholeTable)
{
    struct Case {
        const char* name;
        QList<QPair<int, int>> existing;  // link_id, customer_id
        int expected;
    };
    // In the last case customer 1 owns only link 2, but customer 2 has link 7. The next identifier
    // is 7 + 1 = 8; counting own rows only would give 3.
    const Case cases[] = {
        {"empty table", {}, 1},
        {"own rows", {{1, 1}, {2, 1}}, 3},
        {"another customer's larger id counts", {{2, 1}, {7, 2}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each starts from an empty table to make the expected
        // identifier hold.
        Exec(QStringLiteral("DELETE FROM ALARMLINK"));
        for (const auto& [id, cust] : c.existing)
            Exec(QStringLiteral("INSERT INTO ALARMLINK (link_id, customer_id, object_id, user_id) VALUES (?, ?, 5, 1)"),
                 {id, cust});
        ASSERT_TRUE(dm->SelectAlarmLink(5));
        TqorDataSet* ds = dm->mdAlarmLink;
        // The selection shows only links of the current customer: in the last case one row of two,
        // although the new identifier takes both into account.
        EXPECT_EQ(ds->RecordCount(), int(std::count_if(c.existing.begin(), c.existing.end(),
                                                        [](const auto& p) { return p.second == 1; })));
        // Append fills the presets checked below, among them the customer, so the test sets only
        // the remaining columns.
        ds->Append();
        // The new-row presets.
        EXPECT_TRUE(Marker(ds, "INSERT_FLAG"));
        EXPECT_EQ(ds->FieldByName(QStringLiteral("customer_id")).AsInteger(), 1);
        EXPECT_TRUE(ds->FieldByName(QStringLiteral("active")).AsBoolean());
        EXPECT_EQ(ds->FieldByName(QStringLiteral("email_format")).AsInteger(), 0);
        ds->FieldByName(QStringLiteral("object_id")).SetValue(5);
        ds->FieldByName(QStringLiteral("user_id")).SetValue(3);
        ds->FieldByName(QStringLiteral("sms_alarm")).SetValue(true);
        ds->FieldByName(QStringLiteral("time_to")).SetValue(QTime(6, 30));
        ds->Post();
        EXPECT_TRUE(Marker(ds, "INSERT_FLAG") && Marker(ds, "UPDATE_FLAG")) << "a new posted row carries both";

        ASSERT_TRUE(dm->UpdateOrInsertAlarmLink());
        EXPECT_TRUE(Messages.empty());
        EXPECT_FALSE(Marker(ds, "INSERT_FLAG") || Marker(ds, "UPDATE_FLAG"));
        // The identifier given during the write is put back into the row in memory. The second
        // update below depends on it to find the same database row without a reload.
        EXPECT_EQ(ds->FieldByName(QStringLiteral("LINK_ID_INT")).AsInteger(), c.expected);
        // Nobody is logged in here, and user_id_changed then holds 999; the company test shows the
        // column with a real user.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ALARMLINK WHERE link_id = ? AND customer_id = 1 AND "
                                        "object_id = 5 AND user_id = 3 AND user_id_changed = 999"),
                         {c.expected})
                      .toInt(),
                  1);
        // SQLite has no boolean type of its own, so the value is converted before the comparison
        // instead of being compared as it comes.
        EXPECT_TRUE(VarToBoolDef(Scalar(QStringLiteral("SELECT sms_alarm FROM ALARMLINK WHERE link_id = ?"),
                                        {c.expected}), false));

        // Edited again before any reload: an update of the same row, no new one.
        ds->Edit();
        ds->FieldByName(QStringLiteral("user_id")).SetValue(4);
        ds->Post();
        // The first write cleared INSERT_FLAG, and editing sets only UPDATE_FLAG. A leftover
        // insert marker would lead to a second insert, which the row count at the end of the loop
        // would show.
        EXPECT_FALSE(Marker(ds, "INSERT_FLAG"));
        EXPECT_TRUE(Marker(ds, "UPDATE_FLAG"));
        ASSERT_TRUE(dm->UpdateOrInsertAlarmLink());
        EXPECT_EQ(Scalar(QStringLiteral("SELECT user_id FROM ALARMLINK WHERE link_id = ?"), {c.expected}).toInt(), 4);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ALARMLINK")).toInt(), c.existing.size() + 1);
    }
}

TEST_P(SystemTables, RowsMissingRequiredValuesAreRefusedWithTheirMessage)
{
    const QString R = QString::fromUtf8("Před uložením musíte vyplnit požadované údaje!");
    const QString P = QString::fromUtf8("Nejsou vyplněny povinné údaje!");
    ASSERT_TRUE(dm->SelectAlarmLink(5));
    ASSERT_TRUE(dm->SelectCompany(true));
    ASSERT_TRUE(dm->SelectShowType());
    // SelectBackGroundImages fails without this callback, so it has to be set before the picture
    // table can be opened.
    dm->LoadedCustomerIds = [] { return QList<int>{1}; };
    ASSERT_TRUE(dm->SelectBackGroundImages());
    struct Case {
        const char* name;
        TqorDataSet* table;
        QList<QPair<const char*, QVariant>> values;  // what the user filled
        QString message;                             // empty: accepted
    };
    // The link with only a user passes because the times are preset; the next case overwrites
    // time_from with null to remove that preset. A name made of blanks counts as missing. A
    // picture needs its data but not its name.
    const Case cases[] = {
        {"link without user", dm->mdAlarmLink, {}, R},
        {"link with user", dm->mdAlarmLink, {{"user_id", 2}}, QString()},
        {"link without time", dm->mdAlarmLink, {{"user_id", 2}, {"time_from", QVariant()}}, R},
        {"company without short name", dm->mdCompany, {{"name", QStringLiteral("Firma")}}, R},
        {"company with blank name", dm->mdCompany, {{"name", QStringLiteral("  ")}, {"name_short", QStringLiteral("F")}}, R},
        {"company", dm->mdCompany, {{"name", QStringLiteral("Firma")}, {"name_short", QStringLiteral("F")}}, QString()},
        {"picture without data", dm->mdImages, {{"image_name", QStringLiteral("plán")}}, P},
        {"picture", dm->mdImages, {{"image_data", QByteArray("\xff\xd8jpeg")}}, QString()},
        {"show type without text", dm->mdShowTypes, {{"category_id", 1}}, P},
        {"show type without category", dm->mdShowTypes, {{"cz_type_text", QStringLiteral("Mrazák")}}, P},
        {"show type", dm->mdShowTypes, {{"category_id", 1}, {"cz_type_text", QStringLiteral("Mrazák")}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages.clear();
        c.table->Append();
        for (const auto& [col, v] : c.values)
            c.table->FieldByName(QLatin1String(col)).SetValue(v);
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(c.table->Post());
            EXPECT_TRUE(Messages.empty());
            EXPECT_EQ(c.table->State(), dsBrowse);
        } else {
            // Post shows the message and then throws EAbort, which leaves the dataset in insert
            // state with the typed values still there.
            EXPECT_THROW(c.table->Post(), EAbort);
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages.front().Text, c.message);
            EXPECT_EQ(Messages.front().Type, mdtRequired);
            EXPECT_EQ(c.table->State(), dsInsert) << "the row stays in edit";
            // Several cases use the same table, so the refused row is dropped before the next
            // Append.
            c.table->Cancel();
        }
    }
}

TEST_P(SystemTables, CompaniesOfOneOrEveryCustomerAndAnUpdateWithAuditValues)
{
    // Companies 1 and 3 belong to customer 1 and company 2 to customer 2, so true gives two rows
    // and false all three.
    Exec(QStringLiteral("INSERT INTO nCOMPANY (company_id, customer_id, name, name_short) VALUES "
                        "(1, 1, 'Alfa', 'A'), (2, 2, 'Beta', 'B'), (3, 1, 'Gama', 'G')"));
    ASSERT_TRUE(dm->SelectCompany(true));
    EXPECT_EQ(dm->mdCompany->RecordCount(), 2);
    ASSERT_TRUE(dm->SelectCompany(false));
    EXPECT_EQ(dm->mdCompany->RecordCount(), 3);

    AddUser(5, 1, QStringLiteral("Jana"), QStringLiteral("Nováková"), PasswordCheckValue(QStringLiteral("p"), 1000),
            0xFFFF);
    // SetUp chose the customer before this user existed. Choosing it again reads the login list
    // anew; without that LoginAs would not find the user.
    dm->CustomerChange(customer.get());
    LoginAs(QStringLiteral("p"), true);
    // Company 2 belongs to the other customer and can be located only in the unrestricted list.
    ASSERT_TRUE(dm->SelectCompany(false));
    ASSERT_TRUE(dm->mdCompany->Locate(QStringLiteral("company_id"), 2));
    dm->mdCompany->Edit();
    dm->mdCompany->FieldByName(QStringLiteral("town")).SetValue(QStringLiteral("Brno"));
    dm->mdCompany->Post();
    ASSERT_TRUE(dm->UpdateOrInsertCompany());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT town FROM nCOMPANY WHERE company_id = 2")).toString(),
              QStringLiteral("Brno"));
    // The audit column takes the id of the logged-in user, 5, and not that of the customer.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT user_id_changed FROM nCOMPANY WHERE company_id = 2")).toInt(), 5);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT town FROM nCOMPANY WHERE company_id = 1")).isNull())
        << "unmarked rows are left alone";

    // Without a current customer nothing runs.
    dm->CustomerChange(nullptr);
    EXPECT_FALSE(dm->SelectCompany(true));
    EXPECT_FALSE(dm->UpdateOrInsertCompany());
}

TEST_P(SystemTables, AKeyTakenMeanwhileIsReportedAndTheRowKeepsItsMarkers)
{
    ASSERT_TRUE(dm->SelectLocationCompany());
    TqorDataSet* ds = dm->mdLocationCompany;
    // The order matters: location 4 is written before location 5 fails, so the test can tell a
    // written row from a refused one.
    for (int location : {4, 5}) {
        ds->Append();
        ds->FieldByName(QStringLiteral("location_id")).SetValue(location);
        ds->FieldByName(QStringLiteral("company_id")).SetValue(9);
        ds->Post();
    }
    // Another workstation stores location 5 first.
    Exec(QStringLiteral("INSERT INTO nLocationCompany (customer_id, location_id, company_id) VALUES (1, 5, 3)"));

    EXPECT_FALSE(dm->UpdateOrInsertLocationCompany());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages.front().Text.startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!")))
        << Messages.front().Text.toStdString();
    // The fixed opening sentence has 31 characters, so more than 40 means that further text
    // follows it.
    EXPECT_GT(Messages.front().Text.size(), 40) << "the reason is shown";
    EXPECT_EQ(Messages.front().Type, mdtError);
    ASSERT_TRUE(ds->Locate(QStringLiteral("location_id"), 4));
    // The failure of row 5 does not undo row 4: its marker is gone and its company 9 is in the
    // database. Row 5 stays marked for another attempt.
    EXPECT_FALSE(Marker(ds, "INSERT_FLAG")) << "the row before was written";
    ASSERT_TRUE(ds->Locate(QStringLiteral("location_id"), 5));
    EXPECT_TRUE(Marker(ds, "INSERT_FLAG") && Marker(ds, "UPDATE_FLAG")) << "the refused row keeps its markers";
    // The other workstation's value 3 must survive; 9 here would mean that the refused row had
    // overwritten it.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT company_id FROM nLocationCompany WHERE location_id = 5")).toInt(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT company_id FROM nLocationCompany WHERE location_id = 4")).toInt(), 9);
}

TEST_P(SystemTables, ShowTypeTextsFromTheCachedCopy)
{
    // Row 2 has an empty Czech text, row 3 a Czech text of 33 characters, row 4 is inactive and
    // row 5 lies in another category. Each of them tests one reason for leaving a text out.
    Exec(QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, cz_type_text, sk_type_text, active) VALUES "
                        "(1, 1, 'Mrazák', 'Mraznička', ?), (2, 1, '', 'Prázdný', ?), "
                        "(3, 1, 'Velmi dlouhý popis typu zobrazení', 'Krátky', ?), (4, 1, 'Lednice', 'Chladnička', ?), "
                        "(5, 2, 'Jiná kategorie', 'Iná', ?)"),
         {true, true, true, false, true});
    struct Case {
        TLanguage lang;
        int category;
        int maxLength;
        bool emptyStr;
        QStringList expected;
    };
    // With a limit of 20 the 33-character text is left out, not cut; with 100 it appears. The
    // empty Czech text of row 2 appears only when emptyStr is true. No German texts were stored,
    // so lngDE gives one empty string for each of the three active rows of category 1.
    const Case cases[] = {
        {lngCZ, 1, 20, false, {QString::fromUtf8("Mrazák")}},
        {lngCZ, 1, 20, true, {QString::fromUtf8("Mrazák"), QString()}},
        {lngCZ, 1, 100, false, {QString::fromUtf8("Mrazák"), QString::fromUtf8("Velmi dlouhý popis typu zobrazení")}},
        {lngSK, 1, 20, false, {QString::fromUtf8("Mraznička"), QString::fromUtf8("Prázdný"), QString::fromUtf8("Krátky")}},
        {lngDE, 1, 20, true, {QString(), QString(), QString()}},
        {lngCZ, 2, 20, false, {QString::fromUtf8("Jiná kategorie")}},
        {lngCZ, 3, 20, false, {}},
    };
    for (const Case& c : cases) {
        auto list = dm->GetShowTypes(c.lang, c.category, c.maxLength, c.emptyStr);
        // A category without rows, such as 3, still gives a list, just an empty one. Null is the
        // answer when there is no current customer, as checked at the end.
        ASSERT_TRUE(list);
        EXPECT_EQ(*list, c.expected) << int(c.lang) << " " << c.category << " " << c.maxLength;
    }
    dm->CustomerChange(nullptr);
    EXPECT_FALSE(dm->GetShowTypes(lngCZ, 1, 20, false));
}

TEST_P(SystemTables, GetMaxIdAndThePhoneRuleOfUsers)
{
    EXPECT_EQ(dm->GetMaxID(QStringLiteral("nCOMPANY"), QStringLiteral("company_id")), 0);
    Exec(QStringLiteral("INSERT INTO nCOMPANY (company_id, customer_id, name) VALUES (41, 2, 'X'), (7, 1, 'Y')"));
    // The largest value belongs to customer 2 while customer 1 is current, so the maximum is taken
    // over the whole table.
    EXPECT_EQ(dm->GetMaxID(QStringLiteral("nCOMPANY"), QStringLiteral("company_id")), 41);
    // Names of tables and columns cannot be bound as SQL parameters. A text that is no plain
    // identifier gives 0, the same result as an empty table.
    EXPECT_EQ(dm->GetMaxID(QStringLiteral("nCOMPANY; DROP TABLE nUSERS"), QStringLiteral("company_id")), 0);
    EXPECT_EQ(dm->GetMaxID(QStringLiteral("nCOMPANY"), QStringLiteral("MAX(company_id)) FROM nUSERS --")), 0);

    struct PhoneCase {
        const char* typed;
        bool accepted;
        QVariant stored;
    };
    // Outer blanks are trimmed, but blanks inside the number are refused. A prefix alone, "+420",
    // counts as no number and is stored as null, like an empty text. The prefix +43 is refused.
    const PhoneCase cases[] = {
        {"+421 905 123 456", false, QVariant()},
        {"+421905123456", true, QStringLiteral("+421905123456")},
        {"  +420111222333 ", true, QStringLiteral("+420111222333")},
        {"+420", true, QVariant()},
        {"", true, QVariant()},
        {"+43111222333", false, QVariant()},
    };
    int n = 0;
    for (const PhoneCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Messages.clear();
        dm->AppendUser();
        dm->mdUsersEdit->FieldByName(QStringLiteral("first_name")).SetValue(QStringLiteral("Kontakt"));
        // The counter gives each contact its own last name, by which the stored row is found again
        // below.
        dm->mdUsersEdit->FieldByName(QStringLiteral("last_name")).SetValue(QStringLiteral("Číslo%1").arg(++n));
        dm->mdUsersEdit->FieldByName(QStringLiteral("only_contact")).SetValue(true);
        dm->mdUsersEdit->FieldByName(QStringLiteral("phone3")).SetValue(QString::fromUtf8(c.typed));
        EXPECT_EQ(dm->PostUser(QString()), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_TRUE(Messages.front().Text.startsWith(QString::fromUtf8("Zadejte, prosím, platné telefonní číslo")));
            // The refused row is still being edited and has to be dropped before the next
            // AppendUser.
            dm->mdUsersEdit->Cancel();
            continue;
        }
        const QVariant stored = Scalar(QStringLiteral("SELECT phone3 FROM nUSERS WHERE last_name = ?"),
                                       {QStringLiteral("Číslo%1").arg(n)});
        // A null from the database can carry a type and would then differ from an empty QVariant,
        // so both nulls are brought to the same form before comparing.
        EXPECT_EQ(stored.isNull() ? QVariant() : QVariant(stored.toString()), c.stored);
    }
    // Only numbers with a Czech or Slovak prefix receive SMS.
    ASSERT_TRUE(dm->LoadUserForGsm());
    // Two contacts were stored with valid numbers above, so the empty result comes from
    // only_contact and not from missing phones.
    EXPECT_EQ(dm->mdUserForGsm->RecordCount(), 0) << "contacts are no users";
    AddUser(20, 1, QStringLiteral("S"), QStringLiteral("Sms"), PasswordCheckValue(QStringLiteral("s"), 1000), 0);
    Exec(QStringLiteral("UPDATE nUSERS SET phone3 = '+420777888999' WHERE user_id = 20"));
    AddUser(21, 1, QStringLiteral("N"), QStringLiteral("NoSms"), PasswordCheckValue(QStringLiteral("n"), 1000), 0);
    // User 21 has no phone number, so of the two real users only number 20 remains.
    ASSERT_TRUE(dm->LoadUserForGsm());
    ASSERT_EQ(dm->mdUserForGsm->RecordCount(), 1);
    EXPECT_EQ(dm->mdUserForGsm->FieldByName(QStringLiteral("user_id")).AsInteger(), 20);
}

TEST_P(SystemTables, VoiceClipsCategoriesAndPicturesLoad)
{
    // One clip has ok set and one has not, and one category is active and one is not; each
    // selection must return just the first.
    Exec(QStringLiteral("INSERT INTO VOICEDATA (voice_id, name, ok) VALUES (1, 'PP', ?), (2, 'STARE', ?)"), {true, false});
    Exec(QStringLiteral("INSERT INTO nTYPESCATEGORY (category_id, category_name, active) VALUES (1, 'A', ?), (2, 'B', ?)"),
         {true, false});
    Exec(QStringLiteral("INSERT INTO nBACKGROUNDIMAGES (image_id, customer_id, image_name, active) VALUES "
                        "(1, 1, 'a', ?), (2, 2, 'b', ?), (3, 3, 'c', ?)"),
         {true, true, true});
    ASSERT_TRUE(dm->SelectVoiceData());
    EXPECT_EQ(dm->mdVoiceData->RecordCount(), 1);
    ASSERT_TRUE(dm->SelectTypesCategory());
    EXPECT_EQ(dm->mdTypesCategory->RecordCount(), 1);
    EXPECT_FALSE(dm->SelectBackGroundImages()) << "no customers model yet";
    // The customers 1 and 2 restrict the pictures to two of the three rows; the picture of
    // customer 3 drops out.
    dm->LoadedCustomerIds = [] { return QList<int>{1, 2}; };
    ASSERT_TRUE(dm->SelectBackGroundImages());
    EXPECT_EQ(dm->mdImages->RecordCount(), 2);
    // An empty list differs from a callback that is not set: the selection succeeds and is not
    // restricted, so all three pictures load.
    dm->LoadedCustomerIds = [] { return QList<int>{}; };
    ASSERT_TRUE(dm->SelectBackGroundImages());
    EXPECT_EQ(dm->mdImages->RecordCount(), 3) << "no condition when the model holds none";
}

// Runs each test of this suite on both engines, which also checks that the SQL of the module works
// on either.
INSTANTIATE_TEST_SUITE_P(Engines, SystemTables, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
