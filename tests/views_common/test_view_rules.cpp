// The views' customer rule table: every customer finds at most one row (a
// row added later inside another row's range would be silently ignored),
// ranges are whole, and a customer without a row gets the defaults.

#include "views/common/u_view_rules.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ViewRules, NoCustomerIsCoveredByTwoRows)
{
    const auto rows = ViewRulesTable();
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].FirstCustomer);
        EXPECT_LE(rows[i].FirstCustomer, rows[i].LastCustomer);
        EXPECT_GT(rows[i].FirstCustomer, 0);
        for (size_t k = i + 1; k < rows.size(); ++k)
            EXPECT_TRUE(rows[k].LastCustomer < rows[i].FirstCustomer || rows[i].LastCustomer < rows[k].FirstCustomer)
                << "rows " << rows[i].FirstCustomer << " and " << rows[k].FirstCustomer << " overlap";
    }
}

TEST(ViewRules, LookupFindsTheRowOfTheCustomerOrTheDefaults)
{
    // A customer inside a row's range gets that row; one between rows, before
    // the first or an unknown id gets the defaults.
    for (const TqorViewRulesRow& r : ViewRulesTable()) {
        SCOPED_TRACE(r.FirstCustomer);
        EXPECT_EQ(&ViewRules(r.FirstCustomer), &r.Rules);
        EXPECT_EQ(&ViewRules(r.LastCustomer), &r.Rules);
    }
    struct Case {
        int customer;
        bool karsolit, boxReports;
    };
    const Case cases[] = {
        {0, false, false},   {-1, false, false},  {143, false, false}, {144, false, true},
        {699, false, false}, {700, true, false},  {INT_MAX, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        EXPECT_EQ(ViewRules(c.customer).MenuKarsolitTools, c.karsolit);
        EXPECT_EQ(ViewRules(c.customer).MenuBoxReports, c.boxReports);
    }
    const TqorViewRules& none = ViewRules(1);
    EXPECT_FALSE(none.CloseWithoutRight);
    EXPECT_EQ(none.TilePanelShift, 0);
    EXPECT_EQ(none.GridLocationId, 0);
}
