/*
 * Finds shared texts in the table and passes them through Qt's translation on each call, keeping
 * no cache. A name checked at compile time already carries its table index, while a run-time name
 * needs a linear, case-sensitive scan.
 */
#include "core/data/u_resource_strings.h"

#include <QCoreApplication>

namespace {

QString Translate(const RResourceString& item)
{
    // Without an installed translator this is just the UTF-8 default text.
    return QCoreApplication::translate(ResourceStringGroup, item.text, item.name);
}

int IndexByName(QStringView name)
{
    for (std::size_t i = 0; i < ResourceStringTable.size(); ++i)
        if (name == QLatin1StringView(ResourceStringTable[i].name))
            return static_cast<int>(i);
    return -1;
}

} // namespace

QString GetResourceString(TResourceStringName name)
{
    // The consteval constructor has already ruled out -1, so this index is within the table.
    return Translate(ResourceStringTable[static_cast<std::size_t>(name.Index())]);
}

QString GetResourceStringByName(QStringView name)
{
    const int i = IndexByName(name);
    if (i < 0)
        return name.toString();
    return Translate(ResourceStringTable[static_cast<std::size_t>(i)]);
}

bool IsResourceString(QStringView name)
{
    return IndexByName(name) >= 0;
}
