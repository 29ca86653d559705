// What the UI library wires in: the data module's hooks, choice lists filled
// from (text, value) items, check lists.
#include "core/ui/u_core_ui.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(CoreUi, InstallsTheDialogsIntoTheDataModule)
{
    TMainDataModule dm;
    // Without the UI library nothing is shown and a login is cancelled.
    EXPECT_FALSE(dm.ShowMessage);
    EXPECT_FALSE(dm.RunLoginDialog);
    InstallCoreUi(&dm);
    EXPECT_TRUE(dm.ShowMessage);
    EXPECT_TRUE(dm.RunLoginDialog);
}

TEST(CoreUi, FillsAComboBoxWithTextsAndValues)
{
    QComboBox box;
    box.addItem(QStringLiteral("staré"), 7);
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    const TItemList items{{QStringLiteral("Vše"), QVariant()}, {QStringLiteral("Libovolný"), -1},
                          {QStringLiteral("3 Sklad"), 3}};

    struct Case {
        bool clear;
        int count;
        int firstNew;
    };
    for (const Case c : {Case{false, 4, 1}, Case{true, 3, 0}}) {
        SCOPED_TRACE(c.clear);
        FillComboBox(&box, items, c.clear);
        ASSERT_EQ(box.count(), c.count);
        EXPECT_TRUE(box.itemData(c.firstNew).isNull());
        EXPECT_EQ(box.itemData(c.firstNew + 1).toInt(), -1);
        EXPECT_EQ(box.itemText(c.firstNew + 2), QStringLiteral("3 Sklad"));
        EXPECT_EQ(box.itemData(c.firstNew + 2).toInt(), 3);
    }
    // The intermediate states are not signalled.
    EXPECT_EQ(changed.count(), 0);
    FillComboBox(nullptr, items);
}

TEST(CoreUi, ChecksAndUnchecksEveryItem)
{
    QListWidget list;
    for (const char* t : {"a", "b", "c"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(t), &list);
        item->setCheckState(Qt::Unchecked);
    }
    CheckAllItems(&list, true);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.item(i)->checkState(), Qt::Checked);
    CheckAllItems(&list, false);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
    CheckAllItems(nullptr, true);
}

}  // namespace
