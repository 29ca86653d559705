// Lookup lists of the main data module: first row wins, unknown values
// leave the caller's text.

#include "core/data/dm_main.h"

#include <gtest/gtest.h>

TEST(Lookups, FirstRowWinsAndUnknownKeepsText)
{
    TMainDataModule dm;
    struct LookupCase {
        TqorDataSet* table;
        int value;
        QString expected;
    };
    // Value 1 has no row in mdIntervalKVK, so the call hands back the third argument, "puvodni";
    // value 3 finds its row, and the trailing space of "1 rok " is part of the expected text.
    const LookupCase cases[] = {
        {dm.mdElementType, 7, QStringLiteral("ChipCap")},
        {dm.mdElementType, 8, QStringLiteral("HIH6131")},
        {dm.mdElementType, 129, QString::fromUtf8("Virtuální prvek")},
        {dm.dmObjectElementUnit_Show, 2, QStringLiteral("%")},
        {dm.dmElementUnit_Show, 3, QStringLiteral("% RH")},
        {dm.mdIntervalKVK, 3, QStringLiteral("1 rok ")},
        {dm.mdIntervalKVK, 1, QStringLiteral("puvodni")},
        {dm.mdObjectElementShow_Type, 130, QString::fromUtf8("Tlačítko")},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(TMainDataModule::LookupDescription(c.table, c.value, QStringLiteral("puvodni")), c.expected)
            << c.table->objectName().toStdString() << " " << c.value;
    QString text = QStringLiteral("beze změny");
    // The variable goes in by reference: id 9999 finds nothing and must not touch it, then id 1
    // overwrites the same variable.
    dm.GetOEUnit_typeByID(9999, text);
    EXPECT_EQ(text, QStringLiteral("beze změny"));
    dm.GetOEUnit_ShowTextById(1, text);
    EXPECT_EQ(text, QStringLiteral("°C"));
    EXPECT_TRUE(dm.ActualUser.UserID.isNull());
    EXPECT_EQ(dm.FServerState, ssDisconnected);
    // Nothing was loaded before this point, so the 22 rows come from constructing the module.
    EXPECT_EQ(dm.mdElementType->RecordCount(), 22);
}
