// What the demo installation holds, as the program itself would have made
// it: object elements numbered from 1 (the chart's colour of order number 0
// is its background), the real unit code of each quantity, user passwords in
// the salted form, and the demo feed writing each channel into its own
// recorded column. Both engines.
#include "core/data/u_password.h"
#include "core/model/u_qor_customers.h"
#include "core/util/constants.h"
#include "demo_builder.h"
#include "fixtures/demo_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Checks the content of the demo installation on both engines against what the program expects of
// its own data. The first two tests read the loaded model, the second adding a query on the
// element settings, and the third reads the user table. The last runs the demo feed and compares
// the rows it writes, straight on the server and without a cache pass.
class DemoContent : public TqorDemoInstallationTest {
protected:
    void SetUp() override { SetUpInstallation(QStringLiteral("tavrin_democ")); }
    void TearDown() override { TearDownInstallation(); }
};

TEST_P(DemoContent, ObjectElementsAreNumberedFromOneInTheirTileOrder)
{
    TqorCustomer* c = Customer();
    ASSERT_FALSE(c->AllObjects().empty());
    for (TqorObject* o : c->AllObjects()) {
        std::vector<int> orders;
        for (int i = 0; i < o->ObjectElements.Count(); ++i)
            orders.push_back(o->ObjectElements.GetItem(i)->ElementOrderNumber());
        // Builds 1 to n for n elements: three elements must be numbered 1, 2, 3 in list order, and
        // the next free number is then 4. A gap, a duplicate or a start at 0 fails.
        std::vector<int> expected(orders.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i) + 1;
        EXPECT_EQ(orders, expected) << o->Id();
        // The next element added by the program continues the numbering.
        EXPECT_EQ(o->GetElementOrderNumber(), int(orders.size()) + 1) << o->Id();
    }
}

TEST_P(DemoContent, EveryQuantityCarriesItsOwnUnitCode)
{
    // show type -> unit code, its symbol
    const std::map<int, std::pair<int, QString>> expected{
        {1, {1, QStringLiteral("°C")}},    // temperature
        {3, {7, QStringLiteral("% RH")}},  // humidity
        {16, {0, QStringLiteral(" ")}},    // door: a state, no unit
    };
    // Counts the show types met. Comparing its size with the table at the end makes sure that each
    // listed quantity really occurs, since a missing one would otherwise pass unnoticed.
    std::map<int, int> seen;
    for (TqorObject* o : Customer()->AllObjects())
        for (int i = 0; i < o->ObjectElements.Count(); ++i) {
            TqorObjectElement* oe = o->ObjectElements.GetItem(i);
            const auto it = expected.find(oe->ShowType());
            // Fatal, because the iterator is used right after; a quantity new to the demo has to
            // be added to the table first.
            ASSERT_NE(it, expected.end()) << "show type " << oe->ShowType();
            EXPECT_EQ(oe->UnitShow(), it->second.first) << o->Id() << "/" << i;
            EXPECT_EQ(UnitShowSymbol(oe->UnitShow()), it->second.second);
            ++seen[oe->ShowType()];
        }
    EXPECT_EQ(seen.size(), expected.size());
    // The elements' own settings agree with their object elements.
    const QVariant wrong = ServerValue(QStringLiteral(
        "SELECT COUNT(*) FROM Element WHERE (type = 1 AND xmlcfg NOT LIKE '%<unit_show value=\"1\"/>%' "
        "AND xmlcfg NOT LIKE '%<unit_show value=\"7\"/>%') OR (type = 16 AND xmlcfg NOT LIKE '%<unit_show value=\"0\"/>%')"));
    EXPECT_EQ(wrong.toInt(), 0);
}

TEST_P(DemoContent, UserPasswordsAreStoredSaltedAndStillLogIn)
{
    auto ds = FDb->OpenRSql(Ci(), QStringLiteral("SELECT user_id, password, only_contact FROM nUSERS ORDER BY user_id"));
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(ds->RecordCount(), 3);
    // The plain passwords by user identifier. at() throws for an unlisted user, so a further user
    // who can log in needs an entry here.
    const std::map<int, QString> typed{{1, QStringLiteral("admin")}, {2, QStringLiteral("obsluha")}};
    QStringList stored;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        const int row = ds->VisibleRowIndex(r);
        const int id = ds->RowValue(row, 0).toInt();
        const QString pw = ds->RowValue(row, 1).toString();
        // A contact must have an empty password and is skipped, which leaves two of the three rows
        // for the checks below.
        if (ds->RowValue(row, 2).toBool()) {
            EXPECT_TRUE(pw.isEmpty()) << "a contact has no password";
            continue;
        }
        EXPECT_TRUE(IsSaltedCheckValue(pw)) << id;
        EXPECT_FALSE(IsDigestCheckValue(pw)) << id;
        EXPECT_TRUE(VerifyPassword(typed.at(id), pw)) << id;
        // One added character must be enough to be refused, so a check that accepts anything would
        // fail here.
        EXPECT_FALSE(VerifyPassword(typed.at(id) + QStringLiteral("x"), pw)) << id;
        stored << pw;
    }
    // Fatal, because both entries are indexed next.
    ASSERT_EQ(stored.size(), 2);
    // Splits at "$" and compares the third field, which holds the salt: of "a$b$c$d" this takes
    // "c".
    EXPECT_NE(stored[0].section(u'$', 2, 2), stored[1].section(u'$', 2, 2)) << "each password has its own salt";
}

TEST_P(DemoContent, TheFeedWritesEachChannelIntoItsOwnColumn)
{
    TqorDemoOptions o;
    o.PostgreSQL = GetParam();
    o.Database = GetParam() ? FDropName : QStringLiteral("demo");
    o.Host = FServer.Host;
    o.Port = FServer.Port;
    o.User = FServer.User;
    o.Password = FServer.Password;
    const QDateTime t = QDateTime::currentDateTime().addSecs(5);
    // The recorded rows are looked up by whole seconds, so the milliseconds are taken off t.
    const QDateTime stamp = t.addMSecs(-t.time().msec());
    ASSERT_GT(TqorDemoBuilder(o).FeedOnce(t), 0);
    // A room: temperature around 21 in value0, humidity around 45 in value1.
    for (TqorObject* ob : Customer()->AllObjects()) {
        // Looks for a room: at least two elements, the second showing humidity (show type 3).
        if (ob->ObjectElements.Count() < 2 || ob->ObjectElements.GetItem(1)->ShowType() != 3)
            continue;
        const QString sn = ob->FieldStr(QStringLiteral("object_sn"));
        for (int i = 0; i < 2; ++i) {
            TqorElement* e = ob->ObjectElements.GetItem(i)->Element();
            ASSERT_NE(e, nullptr);
            const TqorParams p{{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("e"), e->Id()}};
            const double online = ServerValue(QStringLiteral("SELECT value FROM DataOnline WHERE customer_id = :c AND "
                                                             "element_id = :e"), p).toDouble();
            // The index i also forms the column name, so element 0 is compared with value0 and
            // element 1 with value1.
            const double recorded =
                ServerValue(QStringLiteral("SELECT value%1 FROM ObjectDataUser WHERE object_sn = :sn AND time_object = :t")
                                .arg(i),
                            {{QStringLiteral("sn"), sn}, {QStringLiteral("t"), stamp}})
                    .toDouble();
            EXPECT_DOUBLE_EQ(recorded, online) << sn.toStdString() << " column " << i;
        }
        // With about 45 and 21 the difference is near 24. Swapped columns would give about -24 and
        // the same channel in both would give 0, so a limit of 5 tells them apart.
        EXPECT_GT(ServerValue(QStringLiteral("SELECT value1 - value0 FROM ObjectDataUser WHERE object_sn = :sn "
                                             "AND time_object = :t"),
                              {{QStringLiteral("sn"), sn}, {QStringLiteral("t"), stamp}})
                      .toDouble(),
                  5.0)
            << "humidity, not temperature, in the second column";
        // One room is enough; the failure below is reached when no object passed the filter.
        return;
    }
    FAIL() << "the demo has no room with humidity";
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoContent, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
