// The tile list of a tab: automatic layout in rows, sorting by text, one
// width for the checked tiles, on a real customer view of the demo.
#include "fixtures/model_view_customer.h"
#include "fixtures/wizard_fixture.h"
#include "views/tiles/fm_resize_inspector.h"
#include "views/tiles/u_grcustomer.h"

#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using TInspectorCustomer = TqorModelViewCustomer;

// Lays out, sorts and resizes the tiles of a customer view's first tab through the inspector form.
// SetUp builds the customer model, the view on it and the form, then fills the form from that tab.
// The tests drive the form and read the result back from the tiles and from the objects behind
// them.
class ResizeInspector : public TqorWizardTest {
protected:
    void SetUp() override
    {
        SetUpWizards(QStringLiteral("tavrin_inspect"));
        if (!InstallationReady())
            return;
        FViewCustomer = std::make_unique<TInspectorCustomer>(Customer());
        FView = std::make_unique<TGrCustomer>(nullptr, FViewCustomer.get(), nullptr);
        FView->resize(1200, 800);
        Loc = FView->FgrLocation().front();
        Form = std::make_unique<TfmResizeInspector>(FDm.get());
        Form->FillObjects(Loc);
    }
    void TearDown() override
    {
        // Goes in the reverse order of SetUp: the view was built on a raw pointer to
        // FViewCustomer, so it has to be gone before the model is.
        Form.reset();
        FView.reset();
        FViewCustomer.reset();
        TearDownWizards();
    }
    TqorGrObject* Tile(int i) { return Loc->GrObjects().at(size_t(i)); }
    int ItemOf(TqorGrObject* t)
    {
        // The separator is part of the match, so serial 70 does not find the item of serial 700.
        // Gives -1 when no item matches.
        const QString sn = t->qorObject()->FieldStr(QStringLiteral("object_sn"));
        for (int i = 0; i < Form->clbObjects->count(); ++i)
            if (Form->clbObjects->item(i)->text().startsWith(sn + u'|'))
                return i;
        return -1;
    }

    std::unique_ptr<TInspectorCustomer> FViewCustomer;
    std::unique_ptr<TGrCustomer> FView;
    std::unique_ptr<TfmResizeInspector> Form;
    TGrLocation* Loc = nullptr;
};

TEST_P(ResizeInspector, AutomaticLayoutFillsRowsAcrossTheTab)
{
    ASSERT_GE(Loc->GrObjects().size(), 3u);
    Tile(0)->resize(145, 145);
    Tile(1)->resize(145, 200);
    Tile(2)->resize(145, 145);
    // With a gap of 5, tile 1 starts at 145 + 5 = 150 and ends at 295. Tile 2 would end at 300 +
    // 145 = 445, beyond 400, so it opens a new row at 200 + 5 = 205.
    Form->AutoLayout(400);
    EXPECT_EQ(Tile(0)->pos(), QPoint(0, 0));
    EXPECT_EQ(Tile(1)->pos(), QPoint(150, 0));
    EXPECT_EQ(Tile(2)->pos(), QPoint(0, 205));  // 5 px below the taller of the two
    EXPECT_EQ(Tile(2)->qorObject()->Position(), (TRect{0, 205, 145, 350}));  // the object's place follows, size kept
    // A tab narrower than the first tile starts a row at once.
    Form->AutoLayout(100);
    // 145 does not fit into 100, so the row breaks before anything stands in it: height 0 plus the
    // gap of 5 gives y = 5.
    EXPECT_EQ(Tile(0)->pos(), QPoint(0, 5));
}

TEST_P(ResizeInspector, SortingComparesTheKeysAsText)
{
    const char* numbers[] = {"2", "10", "9"};
    for (int i = 0; i < 3; ++i)
        Tile(i)->qorObject()->qorRecord->FieldByName(QStringLiteral("number"))->SetAsString(QString::fromLatin1(numbers[i]));
    // The item texts contain the number, so the list is filled again after the numbers change.
    Form->FillObjects(Loc);
    Form->cbSort->setCurrentIndex(0);  // "Číslo"
    const int two = ItemOf(Tile(0)), ten = ItemOf(Tile(1)), nine = ItemOf(Tile(2));
    // As text "10" comes before "2" and "2" before "9"; by value the order would be 2, 9, 10.
    EXPECT_LT(ten, two);
    EXPECT_LT(two, nine);
    EXPECT_EQ(Form->clbObjects->item(ten)->text(),
              QStringLiteral("%1|10-%2").arg(Tile(1)->qorObject()->FieldStr(QStringLiteral("object_sn")),
                                            Tile(1)->qorObject()->FieldStr(QStringLiteral("name"))));
}

TEST_P(ResizeInspector, WidthGoesToTheCheckedTilesOnly)
{
    Form->clbObjects->item(ItemOf(Tile(1)))->setCheckState(Qt::Checked);
    // Remembered before the change, as the unchecked tile has to keep exactly this width.
    const int other = Tile(0)->width();
    Form->UpdatePos(0, 0, 170, 0);
    Form->SetCheckedWidth();
    EXPECT_EQ(Tile(1)->width(), 170);
    EXPECT_EQ(Tile(1)->qorObject()->Position().Width(), 170);
    EXPECT_EQ(Tile(0)->width(), other);
    // Not a number, or not positive: nothing changes.
    for (const char* bad : {"abc", "0", "-5"}) {
        Form->vlePos->item(2, 1)->setText(QString::fromLatin1(bad));
        Form->SetCheckedWidth();
        // The 170 from the valid step above has to survive every bad text.
        EXPECT_EQ(Tile(1)->width(), 170) << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ResizeInspector, ::testing::Values(false));

}  // namespace
