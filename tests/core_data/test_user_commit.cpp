// A new user whose commit the server refuses: reported, no id taken, and
// stored once the server accepts it.

#include "data_db_fixture.h"

namespace {

class UserCommit : public DataDbFixture {
protected:
    // Every insert into nUSERS adds a row whose parent is checked only at
    // COMMIT: the commit fails until the parent exists.
    void ArmRefusedCommit()
    {
        const bool pg = GetParam() == TDataEngine::PostgreSQL;
        if (!pg)
            Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        Exec(QStringLiteral("CREATE TABLE guard_parent (id INTEGER PRIMARY KEY)"));
        Exec(QStringLiteral("CREATE TABLE guard_child (pid INTEGER REFERENCES guard_parent (id) "
                            "DEFERRABLE INITIALLY DEFERRED)"));
        if (pg) {
            Exec(QStringLiteral("CREATE FUNCTION guard_users() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$ BEGIN INSERT INTO guard_child VALUES (99); RETURN NEW; END $$"));
            Exec(QStringLiteral("CREATE TRIGGER guard_users AFTER INSERT ON nUSERS FOR EACH ROW "
                                "EXECUTE FUNCTION guard_users()"));
        } else {
            Exec(QStringLiteral("CREATE TRIGGER guard_users AFTER INSERT ON nUSERS "
                                "BEGIN INSERT INTO guard_child VALUES (99); END"));
        }
    }
};

}  // namespace

TEST_P(UserCommit, RefusedCommitOfANewUserIsReportedAndTakesNoId)
{
    dm->CustomerChange(customerA.get());
    ArmRefusedCommit();
    dm->AppendUser();
    TqorDataSet* ds = dm->mdUsersEdit;
    ds->FieldByName(QStringLiteral("first_name")).SetValue(QStringLiteral("Jan"));
    ds->FieldByName(QStringLiteral("last_name")).SetValue(QString::fromUtf8("Novák"));
    ds->FieldByName(QStringLiteral("password")).SetValue(PasswordCheckValue(QStringLiteral("Nove-Heslo"), 1000));

    EXPECT_FALSE(dm->PostUser(QStringLiteral("Nove-Heslo")));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages.front().Type, mdtError);
    EXPECT_TRUE(Messages.front().Text.contains(QStringLiteral("Transakci nelze potvrdit"))) << Messages.front().Text.toStdString();
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("user_id")).Value().isNull()) << "no id for a row the server does not hold";
    EXPECT_EQ(ds->State(), dsInsert) << "the typed row stays for another try";
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM nUSERS")).toInt(), 0);

    // Once the server accepts the commit the same row is stored under its id.
    Exec(QStringLiteral("INSERT INTO guard_parent (id) VALUES (99)"));
    Messages.clear();
    EXPECT_TRUE(dm->PostUser(QStringLiteral("Nove-Heslo")));
    EXPECT_TRUE(Messages.empty());
    const QVariant id = Scalar(QStringLiteral("SELECT user_id FROM nUSERS WHERE last_name = ?"), {QString::fromUtf8("Novák")});
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("user_id")).AsInteger(), id.toInt());
}

INSTANTIATE_TEST_SUITE_P(Engines, UserCommit, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
