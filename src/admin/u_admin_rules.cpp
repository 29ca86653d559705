/*
 * Keeps the differences between customers and kinds of objects as data and name tests: one table
 * row per special customer, and object names compared through SameTextAsciiCase.
 */
#include "admin/u_admin_rules.h"

#include "core/util/u_string_utils.h"

namespace {

// Fields a row does not name keep the defaults of TqorAdminRule.
const TqorAdminRule kCustomerRules[] = {
    {.CustomerId = 144,
     .TabsByJournalRight = true,
     .PlaceNameCaption = "Lokalita OC",
     .PlaceNumberCaption = "SPZ Vozidla",
     .SocketNumberCaption = "Číslo SIM karty",
     .Documents = true},
    {.CustomerId = 161, .Documents = true},
    {.CustomerId = 176, .CustCalibrationByRight = true},
};

const TqorAdminRule kDefaultRule{.CustomerId = 0};

}  // namespace

bool TqorAdminRules::PrintsFreezingCourse(const QString& objectDescription)
{
    return SameTextAsciiCase(objectDescription, QStringLiteral("Ice Cube"));
}

bool TqorAdminRules::PrintsSterilisationCourse(const QString& objectDescription)
{
    return SameTextAsciiCase(objectDescription, QString::fromUtf8("Parní sterilizátor"));
}

bool TqorAdminRules::EvaluatesFreezerRuns(const QString& criterion2)
{
    return SameTextAsciiCase(criterion2, QString::fromUtf8("zmrazovač"));
}

// Both results are static, so the reference stays valid; customer 200 has no row and gets
// kDefaultRule.
const TqorAdminRule& TqorAdminRules::Of(int customerId)
{
    for (const TqorAdminRule& r : kCustomerRules)
        if (r.CustomerId == customerId)
            return r;
    return kDefaultRule;
}
