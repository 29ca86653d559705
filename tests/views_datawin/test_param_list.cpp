// The print parameter list: main print kind, lookup by type, ownership.
#include "core/data/u_param_list.h"

#include <gtest/gtest.h>

namespace {

// Reports its own destruction through a flag that outlives it.
struct Probe {
    bool* freed;
    ~Probe() { *freed = true; }
};

TEST(ParamList, MainKindAndLookupByType)
{
    struct Case {
        std::vector<int> types;
        int mainKind;
    };
    // Types 19, 20, 22, 24 and 33 are passed over, so {22, 5, 20} gives 5 and {19, 18} gives 18.
    // With none left the result is -1, yet a negative type such as -3 is returned itself.
    const Case cases[] = {{{22, 5, 20}, 5}, {{22, 20, 33}, -1}, {{}, -1}, {{1, 22, 24, 20, 33}, 1}, {{-3, 2}, -3}, {{19, 18}, 18}};
    for (const Case& c : cases) {
        TqorParamList l;
        for (int t : c.types)
            l.Add(t, nullptr, t);
        EXPECT_EQ(l.GetMainPrintType(), c.mainKind);
    }
    TqorParamList l;
    l.Add(22, nullptr);
    l.Add(5, nullptr);
    TqorParamItem* third = l.Add(20, nullptr, QVariantList{1, 2});
    // A second item of type 20 shows that the lookup returns the first one added.
    l.Add(20, nullptr, 99);
    EXPECT_EQ(l.GetItemByType(20), third);
    EXPECT_EQ(l.GetItemByType(20)->ValueV.toList().size(), 2);
    EXPECT_EQ(l.GetItemByType(7), nullptr);
    EXPECT_EQ(l.GetItem(2), third);
    // Four items have indexes 0 to 3; an index outside gives null.
    EXPECT_EQ(l.GetItem(4), nullptr);
    EXPECT_EQ(l.GetItem(-1), nullptr);
}

TEST(ParamList, FreesItemsButNotTheirObjects)
{
    bool objectFreed = false;
    Probe object{&objectFreed};
    QVariant value = QStringLiteral("x");
    {
        TqorParamList l;
        l.Add(1, &object, value);
        value = QStringLiteral("changed");
        EXPECT_EQ(l.GetItem(0)->ValueV.toString(), QStringLiteral("x"));  // the value was copied
        EXPECT_EQ(l.GetItem(0)->ValueO, &object);
    }
    // The list is gone here, but the object it pointed to still lives.
    EXPECT_FALSE(objectFreed);
}

}  // namespace
