// Login and rights against a real customer database: every right bit,
// location rights, one-shot and permanent logins, the superuser, a change of
// customer and a deleted user.

#include "data_db_fixture.h"

#include <QCoreApplication>

namespace {

const QString kPwdAll = QStringLiteral("vsechno-muze");
const QString kPwdNone = QStringLiteral("nic-nemuze");
const QString kPwdSuper = QStringLiteral("super-tajne");

// The suite takes the engine as its parameter, so each test below runs once on SQLite and once on
// PostgreSQL. The module, the customers, AddUser, LoginAs and the recorded Messages come from the
// base fixture.
class Rights : public DataDbFixture {};

} // namespace

TEST_P(Rights, EveryRightMapsToItsBit)
{
    struct RightCase {
        TRight right;
        int bit;  // -1: only the superuser
    };
    // No right in this table maps to bit 13, so the user holding only that bit is refused for
    // every entry. The two rights with -1 are refused for all sixteen users, since no bit equals
    // -1.
    const RightCase cases[] = {
        {rApplicationClose, 0}, {rObjectSwitch, 1},   {rAlarmSwitch, 2},     {rCustomerEdit, 3},
        {rUserEdit, 4},         {rJournalEdit, 5},    {rLocationNew, 6},     {rLocationEdit, 7},
        {rObjectNew, 8},        {rObjectEdit, 9},     {rObjectLayout, 10},   {rInstallClientSW, 11},
        {rCustomerNew, 12},     {rEditSystemTest, 14}, {rAdministrator, 15}, {rUnknown, -1},
        {rServiceTabSheet, -1},
    };
    // One user per bit 0..15 holding that bit alone, passwords "bit<n>".
    for (int bit = 0; bit < 16; ++bit)
        AddUser(10 + bit, 1, QStringLiteral("U"), QStringLiteral("Bit%1").arg(bit),
                PasswordCheckValue(QStringLiteral("bit%1").arg(bit), 1000), 1 << bit);
    // The users must be stored before this call: changing the customer reads the login list from
    // the database, and users added later would be unknown to LoginAs.
    dm->CustomerChange(customerA.get());

    for (const RightCase& c : cases) {
        EXPECT_EQ(TMainDataModule::RightBit(c.right), c.bit) << int(c.right);
        for (int bit = 0; bit < 16; ++bit) {
            // With true the login lasts beyond a single check, so the IsRight and CheckRights
            // calls below all see the same user until CheckOutUser.
            LoginAs(QStringLiteral("bit%1").arg(bit), true);
            ASSERT_FALSE(dm->ActualUser.UserID.isNull()) << bit;
            EXPECT_EQ(dm->IsRight(bit), true);
            // The neighbouring bit must be clear; the modulo makes bit 15 look at bit 0 instead of
            // running past the sixteen users.
            EXPECT_EQ(dm->IsRight((bit + 1) % 16), false);
            // Drops earlier messages so that the count below belongs to this check alone: none
            // when granted, exactly one when refused.
            Messages.clear();
            const bool granted = dm->CheckRights(false, c.right, nullptr);
            EXPECT_EQ(granted, c.bit == bit) << "right " << int(c.right) << " user bit " << bit;
            EXPECT_EQ(Messages.size(), granted ? 0u : 1u);
            if (!granted) {
                EXPECT_EQ(Messages.front().Type, mdtRightAbsent);
                EXPECT_EQ(Messages.front().Text,
                          QString::fromUtf8("Pro požadovanou akci nemá uživatel \"Bit%1 U\" příslušné právo!").arg(bit));
            }
            dm->CheckOutUser();
        }
    }
}

TEST_P(Rights, LevelValuesAndContacts)
{
    // Level 64 is 1 << 6, the bit of rLocationNew, and 512 is 1 << 9, the bit of rObjectEdit. A
    // level is a bit mask and no rank: 64 does not include rLocationEdit, which is bit 7.
    AddUser(1, 1, QStringLiteral("A"), QStringLiteral("L64"), PasswordCheckValue(QStringLiteral("p64"), 1000), 64);
    AddUser(2, 1, QStringLiteral("A"), QStringLiteral("L512"), PasswordCheckValue(QStringLiteral("p512"), 1000), 512);
    // The contact and the inactive user both hold all sixteen bits and have a valid check value,
    // so only their flags can be the reason why the login fails.
    AddUser(3, 1, QStringLiteral("A"), QStringLiteral("Contact"), PasswordCheckValue(QStringLiteral("pc"), 1000), 0xFFFF,
            true, true);
    AddUser(4, 1, QStringLiteral("A"), QStringLiteral("Inactive"), PasswordCheckValue(QStringLiteral("pi"), 1000), 0xFFFF,
            false);
    dm->CustomerChange(customerA.get());

    LoginAs(QStringLiteral("p64"), true);
    EXPECT_TRUE(dm->CheckRights(false, rLocationNew, nullptr));
    EXPECT_FALSE(dm->CheckRights(false, rLocationEdit, nullptr));
    dm->CheckOutUser();
    LoginAs(QStringLiteral("p512"), true);
    EXPECT_TRUE(dm->CheckRights(false, rObjectEdit, nullptr));
    // The first argument demands the superuser, so even the user who holds the bit of this right
    // is refused.
    EXPECT_FALSE(dm->CheckRights(true, rObjectEdit, nullptr)) << "only the superuser";
    dm->CheckOutUser();
    for (const QString& pwd : {QStringLiteral("pc"), QStringLiteral("pi"), QStringLiteral("wrong")}) {
        Messages.clear();
        LoginAs(pwd, true);
        EXPECT_TRUE(dm->ActualUser.UserID.isNull()) << pwd.toStdString();
        EXPECT_EQ(customerA->UserID(), -1) << "a failed login leaves -1 at the customer";
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Messages.front().Text.startsWith(QString::fromUtf8("Příhlášení neproběhlo úspěšně!")));
    }
}

TEST_P(Rights, LocationRights)
{
    const QString xml = QStringLiteral("<USER>\n  <LOCATION ID=\"5\"/>\n  <LOCATION ID=\"7\"/>\n</USER>");
    // This user holds bit 7, the right to edit locations, and the XML limits it to locations 5 and
    // 7.
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), PasswordCheckValue(QStringLiteral("loc"), 1000),
            1 << 7, true, false, xml);
    // The list cannot be parsed here. The bit still counts when no location is given, but no
    // location is granted.
    AddUser(2, 1, QStringLiteral("Eva"), QStringLiteral("Bez"), PasswordCheckValue(QStringLiteral("noroot"), 1000),
            1 << 7, true, false, QStringLiteral("not xml <<"));
    dm->CustomerChange(customerA.get());
    TTestLocation l5(5, QStringLiteral("Sklad")), l6(6, QStringLiteral("Laboratoř")), l7(7, QStringLiteral("Mrazák"));

    struct LocCase {
        const char* password;
        TTestLocation* location;
        bool granted;
    };
    // Location 6 is missing from the list and is refused. A null location skips the list, so bit 7
    // alone decides. Refused cases need a real location, because the message check below reads its
    // name.
    const LocCase cases[] = {
        {"loc", &l5, true}, {"loc", &l6, false}, {"loc", &l7, true}, {"loc", nullptr, true},
        {"noroot", &l5, false}, {"noroot", nullptr, true},
    };
    for (const LocCase& c : cases) {
        LoginAs(QLatin1String(c.password), true);
        // Cleared after the login, so that only messages of the rights check are counted.
        Messages.clear();
        EXPECT_EQ(dm->CheckRights(false, rLocationEdit, c.location), c.granted) << c.password;
        if (!c.granted) {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages.front().Text,
                      QString::fromUtf8("Uživatel \"%1\" nemá právo editovat lokalitu \"%2\"!")
                          .arg(dm->ActualUser.FullName, c.location->LocationName()));
        }
        // The two calls differ for a null location: CheckRights grants it through the bit, while
        // IsRightLocation answers false.
        EXPECT_EQ(dm->IsRightLocation(c.location), c.granted && c.location != nullptr) << c.password;
        dm->CheckOutUser();
    }
}

TEST_P(Rights, SuperUserOneShotAndPermanent)
{
    dm->SetSuperUserCheckValue(PasswordCheckValue(kPwdSuper, 1000));
    // This user is stored in the digest form, so the logins through the dialog below also cover
    // that form.
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), QString::fromLatin1(Sha1Hex(kPwdAll)), 0xFFFF);
    dm->CustomerChange(customerA.get());

    // A one-shot login answers exactly one check.
    int dialogs = 0;
    // Stands in for the login dialog. Its return value is the result of VerifyLogin, and leaving
    // checked at false asks for a login that lasts for one check only.
    dm->RunLoginDialog = [&](bool showPermanent, bool& checked) {
        ++dialogs;
        EXPECT_TRUE(showPermanent);
        checked = false;
        return dm->VerifyLogin(kPwdAll);
    };
    QString name;
    // The name has to come back through the parameter, because the user is already checked out
    // when the call returns.
    EXPECT_TRUE(dm->CheckRights2(false, rObjectEdit, nullptr, name));
    EXPECT_EQ(name, QString::fromUtf8("Novák Jan"));
    EXPECT_TRUE(dm->ActualUser.UserID.isNull()) << "checked out after the check";
    // The first login has ended, so this check opens the dialog again and the counter reaches 2.
    EXPECT_TRUE(dm->CheckRights(false, rObjectEdit, nullptr));
    EXPECT_EQ(dialogs, 2);

    // The superuser passes everything, also superuser-only and location checks.
    LoginAs(kPwdSuper, true);
    EXPECT_TRUE(dm->ActualUser.SuperUser);
    EXPECT_EQ(dm->ActualUser.UserID.toInt(), SuperUserId);
    EXPECT_EQ(dm->ActualUser.FullName, QString::fromUtf8("Superuživatel"));
    TTestLocation l(99, QStringLiteral("Kdekoli"));
    EXPECT_TRUE(dm->CheckRights(true, rServiceTabSheet, &l));
    EXPECT_TRUE(dm->CheckRights(false, rUnknown, nullptr));
    // Goes beyond the sixteen bits used for rights: the superuser passes by being the superuser,
    // not through a stored mask.
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_TRUE(dm->IsRight(bit));
    EXPECT_EQ(customerA->UserID(), SuperUserId);

    // Without a configured check value nobody logs in as the superuser.
    dm->CheckOutUser();
    dm->SetSuperUserCheckValue(QString());
    // VerifyLogin answers 2 when no user matches. The one stored user has another password, so
    // only the superuser's check value could have matched.
    EXPECT_EQ(dm->VerifyLogin(kPwdSuper), 2);
    EXPECT_EQ(dm->VerifyLogin(QString()), 2) << "an empty text matches no empty stored value";
}

TEST_P(Rights, ChangeOfCustomerEndsTheOldCustomersRights)
{
    // User 1 of customer A holds every right; customer B has no user 1 rights.
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), PasswordCheckValue(kPwdAll, 1000), 0xFFFF);
    AddUser(2, 2, QStringLiteral("Petr"), QStringLiteral("Malý"), PasswordCheckValue(kPwdNone, 1000), 0);
    dm->CustomerChange(customerA.get());
    LoginAs(kPwdAll, true);
    ASSERT_TRUE(dm->IsRight(4));

    dm->CustomerChange(customerB.get());
    EXPECT_TRUE(dm->ActualUser.UserID.isNull()) << "the user of A is not logged in at B";
    EXPECT_FALSE(dm->IsRight(4));
    // The dialog now reports a failed login. The check must end in a refusal instead of falling
    // back on the rights of the former user.
    dm->RunLoginDialog = [](bool, bool&) { return 2; };
    EXPECT_FALSE(dm->CheckRights(false, rUserEdit, nullptr));

    // Back at A the user must log in again.
    dm->CustomerChange(customerA.get());
    // Returning to A does not bring the earlier login back, although the user still exists there
    // with every right.
    EXPECT_FALSE(dm->IsRight(4));
}

TEST_P(Rights, PasswordExistOverEveryCustomer)
{
    // The two passwords are stored in different forms and belong to different customers. With A
    // current, "new" must still be found at customer 2, and a miss sets the id to -1.
    AddUser(1, 1, QStringLiteral("A"), QStringLiteral("A"), QString::fromLatin1(Sha1Hex(QStringLiteral("old"))), 0);
    AddUser(2, 2, QStringLiteral("B"), QStringLiteral("B"), PasswordCheckValue(QStringLiteral("new"), 1000), 0);
    AddUser(3, 2, QStringLiteral("C"), QStringLiteral("C"), QString(), 0, true, true);
    dm->CustomerChange(customerA.get());
    int id = 0;
    EXPECT_TRUE(dm->PasswordExist(QStringLiteral("old"), id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(dm->PasswordExist(QStringLiteral("new"), id));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(dm->PasswordExist(QStringLiteral("other"), id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(dm->PasswordExist(QString(), id)) << "contacts without a password match nothing";
}

TEST_P(Rights, DeletedUserCannotLogIn)
{
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), PasswordCheckValue(kPwdAll, 1000), 0xFFFF);
    dm->CustomerChange(customerA.get());
    ASSERT_TRUE(dm->SelectUsers(-1, false));
    // DeleteUser works on the current row of mdUsersEdit, so the cursor has to stand on the user
    // first.
    ASSERT_TRUE(dm->mdUsersEdit->Locate(QStringLiteral("user_id"), 1));

    // NextAnswer is the reply to the confirmation question; with mrNo the row must stay in the
    // database.
    NextAnswer = mrNo;
    EXPECT_FALSE(dm->DeleteUser());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM nUSERS")).toInt(), 1);

    NextAnswer = mrYes;
    EXPECT_TRUE(dm->DeleteUser());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM nUSERS")).toInt(), 0) << "the delete reaches the database";
    // There was no reload since the delete, so the login list held in memory must have lost the
    // user as well.
    LoginAs(kPwdAll, true);
    EXPECT_TRUE(dm->ActualUser.UserID.isNull());
    // Also after the login list is read again from the database.
    dm->CustomerChange(customerA.get());
    EXPECT_EQ(dm->VerifyLogin(kPwdAll), 2);
}

// Supplies the engines for the tests above; without it none of them would run. DataEngineName puts
// the engine into the test name.
INSTANTIATE_TEST_SUITE_P(Engines, Rights, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
