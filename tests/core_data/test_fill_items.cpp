// Filter lists and the object number check over the whole customers model of
// the demo installation, on both engines.
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"
#include "demo_builder.h"
#include "fixtures/demo_installation.h"
#include "fixtures/model_actual_customer.h"
#include "fixtures/pg_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// FillItems returns pairs of text and value; Fill turns them round into this form so that the
// checks can name each part.
struct TItem {
    QVariant Value;
    QString Text;
};

class DemoModel : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_fill"));
        // When the installation is not ready, Customer and dm stay null and nothing further may be
        // built on them.
        if (!InstallationReady())
            return;
        // Index 0 has to match the index used for GetCustomerInfo in Rows, otherwise the model and
        // the table rows compared in the tests would belong to different customers.
        Customer = FModel->Customers().GetItem(0);
        FActual = std::make_unique<TqorModelActualCustomer>(Customer);
        dm = std::make_unique<TMainDataModule>();
        dm->ActualCustomer = FActual.get();
    }
    void TearDown() override
    {
        // Released from the outside in: dm holds a plain pointer to FActual, and FActual was built
        // over a customer of the model that TearDownInstallation takes down.
        dm.reset();
        FActual.reset();
        TearDownInstallation();
    }

    // Rows of the customer's database as id -> text.
    std::map<int, QString> Rows(const QString& sql)
    {
        const RCustomerInfo ci = FConfig->GetCustomerInfo(0);
        // The SQL passed in has to contain :cid, and has to select the integer id first and the
        // text second.
        TqorParams p;
        p.Add(QStringLiteral("cid"), ci.customer_id);
        auto ds = FDb->OpenRSql(ci, sql, &p);
        std::map<int, QString> out;
        // A missing dataset gives an empty map. VisibleRowIndex turns the position i into the row
        // number that RowValue expects. Should an id occur twice, the later row replaces the
        // earlier one.
        for (int i = 0; ds && i < ds->RecordCount(); ++i) {
            const int r = ds->VisibleRowIndex(i);
            out[ds->RowValue(r, 0).toInt()] = ds->RowValue(r, 1).toString();
        }
        return out;
    }

    // The items after the fixed ones (AddAll false: the -1 item first).
    std::vector<TItem> Fill(TDataType type, const QVariant& logger = QVariant(), const QVariant& modul = QVariant())
    {
        const TItemList items = dm->FillItems(type, QVariant(), QVariant(), logger, modul, false);
        // ASSERT macros cannot be used in a function that returns a value, so the checks go on
        // after a failure. value(0) copes with that: on an empty list it returns a default pair
        // instead of reading out of range.
        EXPECT_GE(items.size(), 1);
        EXPECT_EQ(items.value(0).second.toInt(), -1);
        std::vector<TItem> out;
        // Starts at 1 to drop the -1 item just checked, so index 0 of the result is the first real
        // row.
        for (qsizetype i = 1; i < items.size(); ++i)
            out.push_back({items[i].second, items[i].first});
        return out;
    }

    TqorCustomer* Customer = nullptr;
    std::unique_ptr<TMainDataModule> dm;

private:
    std::unique_ptr<TqorModelActualCustomer> FActual;
};

TEST_P(DemoModel, FilterListsOfLoggersModulesAndTheirElements)
{
    // The test needs a second logger with a module that has elements; these asserts stop it before
    // GetItem is asked for something the demo data lacks.
    ASSERT_GE(Customer->Dataloggers.Count(), 2);
    TqorDatalogger* second = Customer->Dataloggers.GetItem(1);
    const int secondId = second->FieldInt(QStringLiteral("datalogger_id"));
    ASSERT_GE(second->Modules.Count(), 1);
    TqorModule* modul = second->Modules.GetItem(0);
    const int modulId = modul->FieldInt(QStringLiteral("modul_id"));
    ASSERT_GE(modul->Elements.Count(), 1);

    // Loggers: model order, "<id> <IP address>" as stored.
    const auto ips = Rows(QStringLiteral("SELECT datalogger_id, ip_address FROM Datalogger WHERE customer_id = :cid"));
    const auto loggers = Fill(dtDataLoggers);
    // The sizes have to agree before the loop, which uses one index for both the list and the
    // model.
    ASSERT_EQ(loggers.size(), ips.size());
    for (size_t i = 0; i < loggers.size(); ++i) {
        // Comparing by position checks the order as well as the content. ips.at throws for an id
        // that the table does not have, so an invented logger cannot pass unnoticed.
        const int id = Customer->Dataloggers.GetItem(int(i))->FieldInt(QStringLiteral("datalogger_id"));
        EXPECT_EQ(loggers[i].Value.toInt(), id);
        EXPECT_EQ(loggers[i].Text, QString::number(id) + u' ' + ips.at(id));
    }

    // Modules: every module of the customer, or those of one logger.
    const auto addresses = Rows(QStringLiteral("SELECT modul_id, address FROM Modul WHERE customer_id = :cid"));
    const auto modules = Fill(dtModules);
    EXPECT_EQ(int(modules.size()), Customer->Modules.Count());
    EXPECT_EQ(modules.size(), addresses.size());
    // Here the text is looked up by the id of the item itself, so the order of the full module
    // list is not checked; the list of one logger below is compared by position.
    for (const TItem& m : modules)
        EXPECT_EQ(m.Text, QString::number(m.Value.toInt()) + u' ' + addresses.at(m.Value.toInt()));
    const auto ofSecond = Fill(dtModules, secondId);
    ASSERT_EQ(int(ofSecond.size()), second->Modules.Count());
    for (int i = 0; i < second->Modules.Count(); ++i)
        EXPECT_EQ(ofSecond[size_t(i)].Value.toInt(), second->Modules.GetItem(i)->FieldInt(QStringLiteral("modul_id")));

    // Elements of one module of one logger; Null filters let everything through.
    const auto names = Rows(QStringLiteral("SELECT element_id, name FROM Element WHERE customer_id = :cid"));
    // Both filters apply together: only elements of modulId under secondId may appear, in the
    // order of the model.
    const auto elements = Fill(dtElementsForModul, secondId, modulId);
    ASSERT_EQ(int(elements.size()), modul->Elements.Count());
    for (int i = 0; i < modul->Elements.Count(); ++i) {
        const int id = modul->Elements.GetItem(i)->FieldInt(QStringLiteral("element_id"));
        EXPECT_EQ(elements[size_t(i)].Value.toInt(), id);
        EXPECT_EQ(elements[size_t(i)].Text, QString::number(id) + u' ' + names.at(id));
    }
    // names is a map keyed by element_id, so the sizes agree only if these ids are unique within
    // the customer.
    EXPECT_EQ(Fill(dtElementsForModul).size(), names.size());

    // Filters that match nothing: -1 (any set identifier) never equals a row,
    // and a module of the second logger under the first logger is skipped.
    const int firstId = Customer->Dataloggers.GetItem(0)->FieldInt(QStringLiteral("datalogger_id"));
    // In each pair the first value filters by logger and the second by module. A null QVariant
    // means no filter and prints as empty text, so the first two traces read "-1/" and "/-1".
    for (const auto& [logger, mod] : std::vector<std::pair<QVariant, QVariant>>{
             {-1, QVariant()}, {QVariant(), -1}, {firstId, modulId}}) {
        SCOPED_TRACE(logger.toString().toStdString() + "/" + mod.toString().toStdString());
        EXPECT_TRUE(Fill(dtElementsForModul, logger, mod).empty());
    }
    EXPECT_TRUE(Fill(dtModules, -1).empty());
}

TEST_P(DemoModel, AllItemAndNoCustomer)
{
    const TItemList all = dm->FillItems(dtDataLoggers, QVariant(), QVariant(), QVariant(), QVariant(), true);
    // With the last argument true, an item with a null value comes before the -1 item, so the list
    // is two longer than the number of loggers.
    ASSERT_EQ(all.size(), 2 + Customer->Dataloggers.Count());
    EXPECT_TRUE(all[0].second.isNull());
    EXPECT_EQ(all[1].second.toInt(), -1);

    dm->ActualCustomer = nullptr;
    // Without a customer the list is not empty: the fixed -1 item remains and only the model rows
    // are missing.
    const TItemList none = dm->FillItems(dtModules, QVariant(), QVariant(), QVariant(), QVariant(), false);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].second.toInt(), -1);
}

TEST_P(DemoModel, ObjectNumberExist)
{
    // Objects of two different locations.
    ASSERT_GE(Customer->Locations.Count(), 2);
    // a and b come from different locations, so finding the number of a while b is the edited
    // object shows that the search covers the whole customer and not just one location.
    TqorObject* a = Customer->Locations.GetItem(0)->Objects().GetItem(0);
    TqorObject* b = Customer->Locations.GetItem(1)->Objects().GetItem(0);
    ASSERT_TRUE(a && b);
    const QString number = a->FieldStr(QStringLiteral("number"));
    ASSERT_FALSE(number.isEmpty());
    // Each comparison adds 0 or 1. The total has to be exactly 1: if a second object had the same
    // number, "the object itself" would rightly give true and the expected false would be wrong.
    int sameNumber = 0;
    for (TqorObject* o : Customer->AllObjects())
        sameNumber += o->FieldStr(QStringLiteral("number")) == number;
    ASSERT_EQ(sameNumber, 1) << "the demo numbers its objects uniquely";

    // actual is the object being edited and is left out of the search; null stands for a new
    // object, so nothing is left out. With a as actual its number counts as free, with b it counts
    // as taken.
    struct Case {
        const char* name;
        TqorObject* actual;
        QString text;
        bool expected;
    } cases[] = {
        {"new object", nullptr, number, true},
        {"another object, other location", b, number, true},
        {"the object itself", a, number, false},
        {"case counts", nullptr, number.toLower() == number ? number.toUpper() : number.toLower(), false},
        {"blanks count", nullptr, number + u' ', false},
        {"unknown number", nullptr, QStringLiteral("žádné takové číslo"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case variant is the upper-case form if the number is already lower case, otherwise
        // the lower-case form. For digits only, such as 123, both equal the number itself, which
        // would be found although the case expects false.
        if (c.text == number && QString::compare(c.name, "case counts") == 0)
            continue;  // a number without letters has no other case
        EXPECT_EQ(dm->ObjectNumberExist(c.actual, c.text), c.expected);
    }

    // The same number was found above, so the false result comes from the missing customer alone.
    dm->ActualCustomer = nullptr;
    EXPECT_FALSE(dm->ObjectNumberExist(nullptr, number));
}

// The base class is parameterised by bool rather than by TDataEngine: false runs on SQLite and
// true on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, DemoModel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
