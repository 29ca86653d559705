// Layout editing of a tab on the demo installation (SQLite and PostgreSQL),
// driven with mouse events: tiles snap and move on a 10-pixel grid, the
// handles resize on a 5-pixel grid, saving writes the places, leaving
// without saving leaves the database and the objects as they were, and a
// view freed in the mode ends it.
#include "fixtures/model_view_customer.h"
#include "fixtures/wizard_fixture.h"
#include "views/tiles/fm_resize_inspector.h"
#include "views/tiles/u_grcustomer.h"
#include "views/tiles/u_tile_menus.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TLayoutViewCustomer = TqorModelViewCustomer;

class LayoutEdit : public TqorWizardTest {
protected:
    void SetUp() override
    {
        SetUpWizards(QStringLiteral("tavrin_layout"));
        if (!InstallationReady())
            return;
        MainDataModule = FDm.get();
        FViewCustomer = std::make_unique<TLayoutViewCustomer>(Customer());
        FView = std::make_unique<TGrCustomer>(nullptr, FViewCustomer.get(), nullptr);
        FView->resize(1200, 800);
        FView->show();
        Loc = FView->FgrLocation().front();
        FView->SetActivePage(Loc);
        FView->UpdateValue();
        QApplication::processEvents();
        ASSERT_GE(Loc->GrObjects().size(), 2u);
    }
    void TearDown() override
    {
        FView.reset();
        FViewCustomer.reset();
        MainDataModule = nullptr;
        TearDownWizards();
    }
    TqorGrObject* Tile(int i = 0) { return Loc->GrObjects().at(size_t(i)); }
    QWidget* Node(int i) { return FView->findChild<QWidget*>(QStringLiteral("Node%1").arg(i)); }
    QAction* LayoutItem(int i) { return Loc->LocationMenu()->findChild<QAction*>(QStringLiteral("miLayout%1").arg(i)); }
    // Chooses a layout item of the menu as it stands when opened.
    void Choose(int item)
    {
        Loc->LocationMenu()->AdaptLayoutItems();
        ASSERT_TRUE(LayoutItem(item)->isEnabled()) << item;
        LayoutItem(item)->trigger();
    }
    void Start()
    {
        Choose(0);
        ASSERT_TRUE(FView->RepositionMode);
    }
    // Presses the tile at a point of its own, moves the cursor by each offset
    // in turn and releases; the tile's place after each step.
    std::vector<QPoint> Drag(TqorGrObject* t, QPoint at, const std::vector<QPoint>& offsets)
    {
        std::vector<QPoint> places;
        const QPoint start = t->mapToGlobal(at);
        QTest::mousePress(t, Qt::LeftButton, {}, at);
        places.push_back(t->pos());
        QPoint last = start;
        for (const QPoint& d : offsets) {
            last = start + d;
            QTest::mouseMove(t, t->mapFromGlobal(last));
            places.push_back(t->pos());
        }
        QTest::mouseRelease(t, Qt::LeftButton, {}, t->mapFromGlobal(last));
        return places;
    }
    // The place stored in the database: x, y, width, height.
    TRect Stored(TqorObject* o)
    {
        const QString xml = ServerValue(QStringLiteral("SELECT xmlcfg FROM Object WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id),
                                        {{QStringLiteral("o"), o->Id()}})
                                .toString();
        TqorXmlRecord x(0, 3);
        x.XmlCfg = xml;
        x.LoadData();
        auto v = [&x](const char* n) {
            const TqorXMLField* f = x.GetFieldByName(QString::fromLatin1(n));
            return f ? f->AsString().toInt() : -1;
        };
        return TRect{v("pos_x"), v("pos_y"), v("pos_x") + v("pos_width"), v("pos_y") + v("pos_height")};
    }
    static TRect Bounds(const QWidget* w) { return TRect{w->x(), w->y(), w->x() + w->width(), w->y() + w->height()}; }

    std::unique_ptr<TLayoutViewCustomer> FViewCustomer;
    std::unique_ptr<TGrCustomer> FView;
    TGrLocation* Loc = nullptr;
};

TEST_P(LayoutEdit, TilesSnapAndMoveOnTheTenPixelGrid)
{
    TqorGrObject* t = Tile();
    TqorObject* o = t->qorObject();
    const TRect stored = Stored(o);
    // Outside the mode a press is the tile's own.
    t->move(137, 84);
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(t->pos(), QPoint(137, 84));

    Start();
    EXPECT_TRUE(FDm->FObjectLayoutEdit);
    ASSERT_NE(FView->ResizeInspector(), nullptr);
    EXPECT_TRUE(FView->ResizeInspector()->isVisible());
    EXPECT_EQ(FView->ResizeInspector()->clbObjects->count(), int(Loc->GrObjects().size()));
    EXPECT_TRUE(Loc->ScrollBox()->BackBitmapVisible());
    const QImage* grid = Loc->ScrollBox()->FNHBitmap();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->pixel(20, 30) & 0xFFFFFF, 0u);
    EXPECT_NE(grid->pixel(21, 30) & 0xFFFFFF, 0u);

    // The press snaps the tile down to the grid; 7 px move nothing, 13 px
    // one step; the left edge stops at 0.
    const std::vector<QPoint> places = Drag(t, QPoint(20, 30), {{7, 0}, {13, 0}, {13, 26}, {-500, 26}});
    EXPECT_EQ(places, (std::vector<QPoint>{{130, 80}, {130, 80}, {140, 80}, {140, 100}, {0, 100}}));
    EXPECT_EQ(o->Position(), Bounds(t));
    EXPECT_EQ(FView->ResizeInspector()->vlePos->item(1, 1)->text(), QStringLiteral("0"));   // "Zleva"
    EXPECT_EQ(FView->ResizeInspector()->vlePos->item(0, 1)->text(), QStringLiteral("100"));  // "Shora"
    EXPECT_EQ(FView->ResizeInspector()->clbObjects->currentRow(), 0);
    // The handles stand around the grabbed tile.
    ASSERT_NE(Node(4), nullptr);
    EXPECT_TRUE(Node(4)->isVisible());
    EXPECT_EQ(Node(4)->mapToGlobal(QPoint()),
              t->parentWidget()->mapToGlobal(QPoint(t->x() + t->width() - 2, t->y() + t->height() - 2)));
    EXPECT_EQ(Node(4)->size(), QSize(8, 8));
    // For a person to look at: the tab in the mode and the tile list.
    FView->grab().save(QDir::temp().filePath(QStringLiteral("tavrin_layout_edit.png")));
    FView->ResizeInspector()->grab().save(QDir::temp().filePath(QStringLiteral("tavrin_tile_list.png")));
    Loc->LocationMenu()->AdaptLayoutItems();
    EXPECT_FALSE(LayoutItem(0)->isEnabled());
    EXPECT_TRUE(LayoutItem(2)->isEnabled());
    Loc->LocationMenu()->adjustSize();
    Loc->LocationMenu()->grab().save(QDir::temp().filePath(QStringLiteral("tavrin_location_menu.png")));
    // Nothing reached the database yet.
    EXPECT_EQ(Stored(o), stored);

    // A right press in the mode grabs too; its release opens no menu.
    QTest::mousePress(t, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(t, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(FView->ObjectMenu()->isVisible());
    EXPECT_FALSE(FView->_InReposition);

    // Only the tiles of the tab in the mode are arranged.
    TGrLocation* other = FView->FgrLocation().at(1);
    ASSERT_FALSE(other->GrObjects().empty());
    FView->SetActivePage(other);
    QApplication::processEvents();
    EXPECT_FALSE(Node(0)->isVisible());  // the handles stay with their tab
    TqorGrObject* elsewhere = other->GrObjects().front();
    const QPoint before = elsewhere->pos();
    QTest::mousePress(elsewhere, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseRelease(elsewhere, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(elsewhere->pos(), before);
    FView->SetActivePage(Loc);
    EXPECT_TRUE(Node(0)->isVisible());
}

TEST_P(LayoutEdit, HandlesResizeOnTheFivePixelGrid)
{
    Start();
    TqorGrObject* t = Tile();
    t->move(20, 20);
    Drag(t, QPoint(10, 10), {});
    ASSERT_EQ(t->pos(), QPoint(20, 20));
    QWidget* content = Loc->ScrollBox()->Content();
    // Bottom-right handle to (233, 158) of the tab: right 230, bottom 155.
    QWidget* n4 = Node(4);
    QTest::mousePress(n4, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(n4, n4->mapFromGlobal(content->mapToGlobal(QPoint(233, 158))));
    QTest::mouseRelease(n4, Qt::LeftButton, {}, n4->mapFromGlobal(content->mapToGlobal(QPoint(233, 158))));
    EXPECT_EQ(Bounds(t), (TRect{20, 20, 230, 155}));
    EXPECT_EQ(t->qorObject()->Position(), (TRect{20, 20, 230, 155}));
    EXPECT_EQ(t->BackGround().size(), QSize(210, 135));  // redrawn at its new size
    EXPECT_EQ(FView->ResizeInspector()->vlePos->item(2, 1)->text(), QStringLiteral("210"));  // "Šířka"
    // The handles moved with it.
    EXPECT_EQ(n4->mapToGlobal(QPoint()), content->mapToGlobal(QPoint(228, 153)));

    // The top-left handle past the opposite corner leaves the tile small,
    // never empty or turned inside out.
    QWidget* n0 = Node(0);
    const QPoint far = content->mapToGlobal(QPoint(400, 300));
    QTest::mousePress(n0, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(n0, n0->mapFromGlobal(far));
    QTest::mouseRelease(n0, Qt::LeftButton, {}, n0->mapFromGlobal(far));
    EXPECT_EQ(Bounds(t), (TRect{220, 145, 230, 155}));
    // The left handle moves only the left edge.
    QWidget* n7 = Node(7);
    const QPoint left = content->mapToGlobal(QPoint(103, 10));
    QTest::mousePress(n7, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(n7, n7->mapFromGlobal(left));
    QTest::mouseRelease(n7, Qt::LeftButton, {}, n7->mapFromGlobal(left));
    EXPECT_EQ(Bounds(t), (TRect{100, 145, 230, 155}));
}

TEST_P(LayoutEdit, SavingWritesThePlacesAndEndsTheMode)
{
    Start();
    TqorGrObject* a = Tile(0);
    TqorGrObject* b = Tile(1);
    a->move(300, 400);
    Drag(a, QPoint(10, 10), {{20, 30}});
    ASSERT_EQ(a->pos(), QPoint(320, 430));
    // The tile list sets a width; it reaches the database with the save.
    QListWidget* list = FView->ResizeInspector()->clbObjects;
    list->item(1)->setCheckState(Qt::Checked);
    FView->ResizeInspector()->UpdatePos(0, 0, 170, 0);
    FView->ResizeInspector()->SetCheckedWidth();
    Choose(1);
    EXPECT_EQ(Notices, QStringList{QString::fromUtf8(" Nová pozice objektů byla uložena ")});
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_EQ(Stored(a->qorObject()), Bounds(a));
    EXPECT_EQ(Stored(b->qorObject()).Width(), 170);
    // The mode is over: flag, tile list, grid and handles gone.
    EXPECT_FALSE(FView->RepositionMode);
    EXPECT_FALSE(FDm->FObjectLayoutEdit);
    EXPECT_EQ(FView->ResizeInspector(), nullptr);
    EXPECT_FALSE(Loc->ScrollBox()->BackBitmapVisible());
    EXPECT_FALSE(Node(0)->isVisible());
    Loc->LocationMenu()->AdaptLayoutItems();
    EXPECT_TRUE(LayoutItem(0)->isEnabled());
    EXPECT_FALSE(LayoutItem(1)->isEnabled());
    // A press is the tile's own again.
    const QPoint at = a->pos();
    Drag(a, QPoint(10, 10), {{40, 40}});
    EXPECT_EQ(a->pos(), at);
}

TEST_P(LayoutEdit, LeavingWithoutSavingKeepsTheDatabaseAndTheObjects)
{
    TqorGrObject* t = Tile();
    TqorObject* o = t->qorObject();
    const TRect stored = Stored(o);
    ASSERT_EQ(o->Position(), stored);
    Start();
    Drag(t, QPoint(10, 10), {{60, 40}});
    ASSERT_NE(o->Position(), stored);
    const QPoint moved = t->pos();
    Choose(2);
    EXPECT_FALSE(FView->RepositionMode);
    EXPECT_FALSE(FDm->FObjectLayoutEdit);
    EXPECT_EQ(FView->ResizeInspector(), nullptr);
    // The tile stays until the view is rebuilt; the object has its old place.
    EXPECT_EQ(t->pos(), moved);
    EXPECT_EQ(o->Position(), stored);
    // Later writes of the object for other reasons leave the place alone.
    FView->ObjectMenu()->qorGrObject = t;
    FView->ObjectMenu()->AskReason = [](RSwitchOff& r) {
        r.Reason = sorTemporary;
        return true;
    };
    // The object editor's preview tile took the object's back link and is
    // gone: the menu still redraws its own tile.
    delete new TqorGrObject(nullptr, Loc->Location(), o);
    ASSERT_EQ(o->GrObject, nullptr);
    const int draws = t->FullDraws();
    FView->ObjectMenu()->DeactivateObject();
    EXPECT_GT(t->FullDraws(), draws);
    ASSERT_EQ(ServerValue(QStringLiteral("SELECT state FROM Object WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id), {{QStringLiteral("o"), o->Id()}}).toInt(), 6);
    o->SaveToServer();
    EXPECT_EQ(Stored(o), stored);
    EXPECT_TRUE(Notices.isEmpty());
}

TEST_P(LayoutEdit, AFailedSaveNamesTheObjectsLeft)
{
    Start();
    Drag(Tile(0), QPoint(10, 10), {{30, 30}});
    RefuseWrites(QStringLiteral("Object"), QStringLiteral("UPDATE"));
    EXPECT_FALSE(FView->SaveLayout());
    EXPECT_TRUE(Notices.isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    for (TqorGrObject* t : Loc->GrObjects())
        EXPECT_TRUE(Messages.first().contains(t->qorObject()->GetUserObjectName())) << Messages.first().toStdString();
    EXPECT_FALSE(FDm->FObjectLayoutEdit);
}

TEST_P(LayoutEdit, AViewFreedInTheModeEndsItAsLeavingWithoutSaving)
{
    TqorGrObject* t = Tile();
    TqorObject* o = t->qorObject();
    const TRect stored = o->Position();
    const TRect db = Stored(o);
    Start();
    Drag(t, QPoint(10, 10), {{40, 20}});
    ASSERT_NE(o->Position(), stored);
    QPointer<TfmResizeInspector> list = FView->ResizeInspector();
    // Another customer chosen: the main window frees the view.
    FView.reset();
    EXPECT_FALSE(FDm->FObjectLayoutEdit);
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(o->Position(), stored);
    EXPECT_EQ(Stored(o), db);
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutEdit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
