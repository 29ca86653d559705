#include "admin/u_admin_rules.h"

#include "core/util/u_string_utils.h"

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
