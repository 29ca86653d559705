// The hardware map over the demo installation: boxes at their loggers'
// stored places, dragging on the 5-pixel grid, resize nodes, save (read back
// from the server on both engines), a save the server refuses, discard, the
// rights that show the popups and the background picture.
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/main/u_main_customer.h"
#include "views/map/fr_map.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Fixture that runs the map frame by itself in a plain host widget, without the main window. SetUp
// builds the installation, the data module with the customer chosen in it, and one box per logger;
// messages from the frame are collected in Messages. Tests move boxes either by sent mouse events
// or by setting their geometry, then call the frame's actions directly. What was saved is read
// back from the server, so a change that got no further than the model does not pass.
class Map : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_map"));
        if (!InstallationReady())
            return;
        Dm = std::make_unique<TMainDataModule>();
        Dm->ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrOk); };
        Actual = std::make_unique<TqorMainCustomer>(Customer());
        Dm->CustomerChange(Actual.get());
        Dm->LoadedCustomerIds = [] { return QList<int>{1}; };
        // Loads the background pictures into the data module; the background test depends on them.
        ASSERT_TRUE(Dm->SelectBackGroundImages());
        // Large enough for the demo picture to leave free space to its right, which the background
        // test needs.
        Host.resize(1500, 900);
        Frame = new TfrMap(&Host, Customer());
        Frame->setGeometry(Host.rect());
        Frame->ShowPlain = [this](const QString& t) { Messages << t; };
        // Gives logger j the box name MapObject0_j, which Box looks up.
        for (int j = 0; j < Customer()->Dataloggers.Count(); ++j)
            Frame->AddMapObject(Customer(), Customer()->Dataloggers.GetItem(j), 0, j);
        Host.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Host would delete its child too, but only after TearDown, when the customer and the data
        // module are gone. Deleting the frame here also takes it off Host's list of children. If
        // SetUp returned early the pointer is null and nothing happens.
        delete Frame;
        Actual.reset();
        Dm.reset();
        // Comes before TearDownInstallation because RawServer needs the open server connection. IF
        // EXISTS covers the tests that never created the trigger.
        if (InstallationReady() && GetParam())
            RawServer(QStringLiteral("DROP TRIGGER IF EXISTS refuse_logger ON datalogger"));
        TearDownInstallation();
    }
    // Runs SQL on the server connection the installation already has open, found by name. A
    // failing ASSERT leaves only this helper, not the test that called it.
    void RawServer(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(Customer()->DbMain()->ServerConnectionName(Ci())));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Grants the rights by writing the actual user directly, without a login.
    void SuperUser()
    {
        Dm->ActualUser.UserID = SuperUserId;
        Dm->ActualUser.SuperUser = true;
        Dm->ActualUser.Permanent = true;
    }
    // Edit mode is kept in two flags, one in the frame and one in the data module, and both have
    // to be set on entering and cleared on leaving.
    void EditMode()
    {
        SuperUser();
        Frame->aObjectsLayoutExecute();
        ASSERT_TRUE(Frame->FEditMode);
        ASSERT_TRUE(Dm->FMapObjectLayoutEdit);
    }
    TfrMapObject* Box(int j) { return Frame->findChild<TfrMapObject*>(QStringLiteral("MapObject0_%1").arg(j)); }
    static void Mouse(QWidget* w, QEvent::Type type, const QPoint& global)
    {
        // The local position is worked out afresh for each event, because a box moves under the
        // pointer during a drag and the same global point then falls elsewhere in it. On release
        // no button is held any more, hence NoButton.
        QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Reads one setting of a logger from the XML column on the server, bypassing the model. An
    // unknown name gives a null string, which fails any comparison with a real value.
    QString ServerSetting(TqorDatalogger* d, const char* name)
    {
        TqorXmlRecord x(0, 7);
        x.XmlCfg = ServerValue(QStringLiteral("SELECT xmlcfg FROM Datalogger WHERE datalogger_id = :d"),
                               {{QStringLiteral("d"), d->FieldInt(QStringLiteral("datalogger_id"))}})
                       .toString();
        // Parses the text assigned above; the fields can be looked up only after this.
        x.LoadData();
        const TqorXMLField* f = x.GetFieldByName(QLatin1String(name));
        return f ? f->AsString() : QString();
    }

    std::unique_ptr<TMainDataModule> Dm;
    std::unique_ptr<TqorMainCustomer> Actual;
    QWidget Host;
    TfrMap* Frame = nullptr;
    QStringList Messages;
};

TEST_P(Map, BoxesStandAtTheirLoggersPlacesWithTheirHints)
{
    TqorDatalogger* d = Customer()->Dataloggers.GetItem(0);
    TfrMapObject* b = Box(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), MapObjectStoredRect(d));
    EXPECT_TRUE(b->isVisible()) << "the demo shows every logger";
    EXPECT_EQ(b->FHintText, QStringLiteral("HW jednotka: %1 (%2)")
                                .arg(d->FieldStr(QStringLiteral("serial_number")), d->FieldStr(QStringLiteral("ip_address"))));
    // A new box has status 0 until UpdateMapObjectsStatus or SetMapObjectStatus gives it another.
    EXPECT_EQ(b->Status(), 0);
    EXPECT_EQ(TfrMapObject::StatusColor(b->Status()), 0x4080FFu);

    // A logger without place settings: 0, 0 and 100 x 100; hidden without "visible".
    TqorDatalogger* bare = Customer()->Dataloggers.GetItem(1);
    // Blanks the settings in the model only, so that the defaults show on a box added afterwards.
    for (const char* n : {"pos_x", "pos_y", "pos_width", "pos_height", "visible"})
        bare->XmlFields()->GetFieldByName(QLatin1String(n))->SetAsString(QString());
    TfrMapObject* fresh = Frame->AddMapObject(Customer(), bare, 0, 9);
    EXPECT_EQ(fresh->geometry(), QRect(0, 0, 100, 100));
    EXPECT_TRUE(fresh->isHidden());
    EXPECT_EQ(fresh->objectName(), QStringLiteral("MapObject0_9"));
}

TEST_P(Map, DraggingMovesOnAFivePixelGridAndStopsAtTheBorder)
{
    EditMode();
    TfrMapObject* b = Box(0);
    b->move(20, 40);
    QWidget* gb = b->gbMapObject;
    // The grab point is kept in global coordinates, so the moves below are distances from the
    // press, whatever the box does meanwhile.
    const QPoint g0 = gb->mapToGlobal(QPoint(10, 10));
    Mouse(gb, QEvent::MouseButtonPress, g0);
    EXPECT_TRUE(Frame->inReposition);
    Mouse(gb, QEvent::MouseMove, g0 + QPoint(7, 0));
    // 20 + 7 = 27, which the grid brings down to 25.
    EXPECT_EQ(b->pos(), QPoint(25, 40)) << "7 pixels move it 5";
    Mouse(gb, QEvent::MouseMove, g0 + QPoint(10, 0));
    // The offset is now 10 from the press. The 2 pixels left over from the first move are not
    // lost: with the 3 new ones they make the next step of 5.
    EXPECT_EQ(b->pos(), QPoint(30, 40)) << "3 more move it another 5";
    Mouse(gb, QEvent::MouseMove, g0 + QPoint(-200, -300));
    // Unlimited, the box would go to 20 - 200 and 40 - 300; both coordinates stop at 0.
    EXPECT_EQ(b->pos(), QPoint(0, 0)) << "past the left and top border it stops at 0";
    Mouse(gb, QEvent::MouseButtonRelease, g0 + QPoint(-200, -300));
    EXPECT_FALSE(Frame->inReposition);

    // Outside edit mode the box does not move.
    Frame->aLayoutAbortExecute();
    // Read after the abort, which has itself put the box back to its stored place.
    const QPoint before = b->pos();
    // The old grab point may no longer lie over the box, but the event is sent straight to the
    // widget and arrives all the same.
    Mouse(gb, QEvent::MouseButtonPress, g0);
    Mouse(gb, QEvent::MouseMove, g0 + QPoint(50, 50));
    Mouse(gb, QEvent::MouseButtonRelease, g0 + QPoint(50, 50));
    EXPECT_EQ(b->pos(), before);
}

TEST_P(Map, ResizeNodesMoveTheEdgesTheyFollow)
{
    EditMode();
    TfrMapObject* b = Box(0);
    b->setGeometry(100, 100, 200, 120);
    QWidget* gb = b->gbMapObject;
    const QPoint g = gb->mapToGlobal(QPoint(5, 5));
    // A press and release without movement selects the box and brings up its nodes.
    Mouse(gb, QEvent::MouseButtonPress, g);
    Mouse(gb, QEvent::MouseButtonRelease, g);
    QWidget* node0 = Frame->findChild<QWidget*>(QStringLiteral("Node0"));
    QWidget* node5 = Frame->findChild<QWidget*>(QStringLiteral("Node5"));
    ASSERT_TRUE(node0 && node5);
    ASSERT_TRUE(node0->isVisible());
    // Node 0 sits 5 pixels outside the top left corner: 100 - 5 = 95 both ways.
    EXPECT_EQ(node0->mapTo(Frame, QPoint(0, 0)), Frame->pMap->mapTo(Frame, QPoint(95, 95)));
    // Node 5 belongs to the middle of the bottom edge: half of the width 200 is 100, and 2 is
    // taken off in both directions.
    EXPECT_EQ(node5->mapTo(Frame, QPoint(0, 0)), Frame->pMap->mapTo(Frame, QPoint(100 + 100 - 2, 100 + 120 - 2)));

    const QPoint to0 = Frame->pMap->mapToGlobal(QPoint(80, 90));
    Mouse(node0, QEvent::MouseButtonPress, node0->mapToGlobal(QPoint(2, 2)));
    Mouse(node0, QEvent::MouseMove, to0);
    Mouse(node0, QEvent::MouseButtonRelease, to0);
    // The right edge stays at 100 + 200 = 300 and the bottom at 100 + 120 = 220, so the width
    // becomes 300 - 80 = 220 and the height 220 - 90 = 130.
    EXPECT_EQ(b->geometry(), QRect(80, 90, 220, 130)) << "node 0: left and top";

    const QPoint to5 = Frame->pMap->mapToGlobal(QPoint(500, 300));
    Mouse(node5, QEvent::MouseButtonPress, node5->mapToGlobal(QPoint(2, 2)));
    Mouse(node5, QEvent::MouseMove, to5);
    Mouse(node5, QEvent::MouseButtonRelease, to5);
    // The bottom edge follows to 300, giving 300 - 90 = 210. The pointer's x of 500 has no effect
    // on this node.
    EXPECT_EQ(b->geometry(), QRect(80, 90, 220, 210)) << "node 5: only the height";
    EXPECT_FALSE(Frame->FNodePositioning);
}

TEST_P(Map, SaveWritesThePlacesDiscardRestoresThem)
{
    EditMode();
    TqorDatalogger* d0 = Customer()->Dataloggers.GetItem(0);
    TqorDatalogger* d1 = Customer()->Dataloggers.GetItem(1);
    // Taken before the save, to show later that saving one moved box leaves the place of the other
    // alone.
    const QRect stored1 = MapObjectStoredRect(d1);
    Box(0)->setGeometry(35, 45, 150, 90);
    Frame->ALayoutSaveExecute();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_FALSE(Frame->FEditMode);
    EXPECT_FALSE(Dm->FMapObjectLayoutEdit);
    EXPECT_FALSE(Frame->findChild<QWidget*>(QStringLiteral("Node0"))->isVisible());
    const struct {
        const char* name;
        const char* value;
    } expected[] = {{"pos_x", "35"}, {"pos_y", "45"}, {"pos_width", "150"}, {"pos_height", "90"}};
    for (const auto& e : expected)
        EXPECT_EQ(ServerSetting(d0, e.name), QLatin1String(e.value)) << e.name;
    EXPECT_EQ(ServerSetting(d1, "pos_x"), QString::number(stored1.x()));

    // A second round of editing: discarding has to return to the places just saved, not to those
    // the demo started with.
    Frame->aObjectsLayoutExecute();
    Box(0)->setGeometry(300, 300, 50, 50);
    Box(1)->move(0, 0);
    Frame->aLayoutAbortExecute();
    EXPECT_EQ(Box(0)->geometry(), QRect(35, 45, 150, 90));
    EXPECT_EQ(Box(1)->geometry(), stored1);
    EXPECT_FALSE(Frame->FEditMode);
}

TEST_P(Map, ASaveTheServerRefusesNamesTheLoggersAndEditModeStays)
{
    TqorDatalogger* refused = Customer()->Dataloggers.GetItem(1);
    const QString sn = refused->FieldStr(QStringLiteral("serial_number"));
    const QString id = QString::number(refused->FieldInt(QStringLiteral("datalogger_id")));
    // Each engine has its own trigger syntax, but both triggers refuse only updates of the second
    // logger, so one save contains an accepted and a refused row.
    if (GetParam()) {
        RawServer(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_logger() RETURNS trigger AS $$ BEGIN IF "
                                 "OLD.datalogger_id = %1 THEN RAISE EXCEPTION 'odmítnuto'; END IF; RETURN NEW; END $$ "
                                 "LANGUAGE plpgsql").arg(id));
        RawServer(QStringLiteral("CREATE TRIGGER refuse_logger BEFORE UPDATE ON datalogger FOR EACH ROW EXECUTE "
                                 "FUNCTION refuse_logger()"));
    } else {
        RawServer(QStringLiteral("CREATE TRIGGER refuse_logger BEFORE UPDATE ON Datalogger WHEN OLD.datalogger_id = %1 "
                                 "BEGIN SELECT RAISE(ABORT, 'odmítnuto'); END").arg(id));
    }
    EditMode();
    // Both boxes are moved, so that both loggers have something to save.
    Box(0)->move(55, 65);
    Box(1)->move(75, 85);
    Frame->ALayoutSaveExecute();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(sn)) << Messages[0].toStdString();
    // The first logger was saved, so the message must not name it.
    EXPECT_FALSE(Messages[0].contains(Customer()->Dataloggers.GetItem(0)->FieldStr(QStringLiteral("serial_number"))));
    // Leaving edit mode here would take away the chance to save again or discard the place that
    // was refused.
    EXPECT_TRUE(Frame->FEditMode);
    EXPECT_TRUE(Dm->FMapObjectLayoutEdit);
    // Loggers are saved one by one: the refusal of the second does not undo the first.
    EXPECT_EQ(ServerSetting(Customer()->Dataloggers.GetItem(0), "pos_x"), QStringLiteral("55"));
}

TEST_P(Map, OnlyAUserWithTheLayoutRightGetsThePopups)
{
    // Nobody is logged in at this point, so all three actions have to disappear.
    Frame->UpdateActions();
    for (QAction* a : {Frame->aObjectsLayout, Frame->ALayoutSave, Frame->aLayoutAbort})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // Without a visible item the menus do not open (an open one would wait here).
    QContextMenuEvent onMap(QContextMenuEvent::Mouse, QPoint(5, 5), Frame->pMap->mapToGlobal(QPoint(5, 5)));
    // Sent directly to the widget and handled before the call returns, so the visibility checks
    // below see the result at once.
    QApplication::sendEvent(Frame->pMap, &onMap);
    QContextMenuEvent onBox(QContextMenuEvent::Mouse, QPoint(5, 5), Box(0)->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Box(0)->gbMapObject, &onBox);
    EXPECT_FALSE(Frame->pmMap->isVisible());
    EXPECT_FALSE(Box(0)->pmMapObject->isVisible());

    SuperUser();
    Frame->UpdateActions();
    EXPECT_TRUE(Frame->aObjectsLayout->isVisible() && Frame->aObjectsLayout->isEnabled());
    // The right makes the save action visible, but outside edit mode there is nothing to save and
    // it stays disabled.
    EXPECT_TRUE(Frame->ALayoutSave->isVisible() && !Frame->ALayoutSave->isEnabled());
}

TEST_P(Map, HidingABoxSavesTheLoggerAndReappliesVisibility)
{
    TqorDatalogger* d = Customer()->Dataloggers.GetItem(0);
    ASSERT_TRUE(Box(0)->isVisible());
    // One action does both: it hides the box and writes the setting to the server, with no edit
    // mode needed.
    Box(0)->aDeactiveMapObjectExecute();
    EXPECT_TRUE(Box(0)->isHidden());
    EXPECT_EQ(ServerSetting(d, "visible"), QStringLiteral("False"));
    EXPECT_TRUE(Box(1)->isVisible());
}

TEST_P(Map, StatusFromTheWorstElementState)
{
    // The status does not simply rise with the state: 2 gives 4 while 7 gives 2 and 10 gives 3.
    // Change the mapping and this table together.
    const struct {
        int state, status;
    } cases[] = {{1, 1}, {7, 2}, {9, 2}, {10, 3}, {13, 3}, {0, 4}, {2, 4}, {14, 4}, {16, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(TfrMap::StatusOfState(c.state), c.status) << c.state;
    Frame->UpdateMapObjectsStatus();
    TqorDatalogger* d = Customer()->Dataloggers.GetItem(0);
    // Worst means the highest state number. Starting from 0 gives a logger without elements state
    // 0, which maps to status 4.
    int worst = 0;
    for (TqorElement* e : d->Elements)
        worst = std::max(worst, e->OnLineState());
    EXPECT_EQ(Box(0)->Status(), TfrMap::StatusOfState(worst));
    EXPECT_EQ(Box(0)->FObjectText, d->GetUserName());

    // The data module knows the frame as its hardware map, which is how the SetMapObjectStatus
    // call below reaches the box.
    EXPECT_TRUE(Dm->HardwareMap == Frame);
    Dm->SetMapObjectStatus(Customer(), d, 3, QStringLiteral("porucha"));
    EXPECT_EQ(Box(0)->Status(), 3);
    EXPECT_EQ(Box(0)->FObjectText, QStringLiteral("porucha"));
}

TEST_P(Map, TheBackgroundIsTheWorkstationsPictureStretchedOrAtItsOwnSize)
{
    Dm->ChangeMAPBackGround();
    ASSERT_FALSE(Frame->iBackGround->Picture().isNull()) << "the demo's floor plan";
    EXPECT_TRUE(Frame->iBackGround->Stretch());
    const QSize own = Frame->iBackGround->Picture().size();
    // A precondition of the pixel checks: there must be room to the right of the picture at its
    // own size.
    ASSERT_LT(own.width(), Frame->iBackGround->width());

    // Changes only the model; the map takes it over when ChangeMAPBackGround runs.
    Customer()->Client->XmlFields()->GetFieldByName(QStringLiteral("stretch"))->SetAsString(QStringLiteral("False"));
    Dm->ChangeMAPBackGround();
    EXPECT_FALSE(Frame->iBackGround->Stretch());
    const QImage shot = Frame->iBackGround->grab().toImage();
    const QColor empty = Frame->iBackGround->palette().color(QPalette::Window);
    // 20 pixels past the picture's own width the window colour must show; a picture still
    // stretched would cover this point.
    EXPECT_EQ(shot.pixelColor(own.width() + 20, 10), empty) << "right of the picture: nothing drawn";
    // 60 pixels inside the right edge the picture itself must be drawn. This relies on the demo
    // picture not having the window colour at that point.
    EXPECT_NE(shot.pixelColor(own.width() - 60, 20), empty);

    // An image id without an active picture leaves the background as it is.
    Customer()->Client->XmlFields()->GetFieldByName(QStringLiteral("image_index"))->SetAsString(QStringLiteral("77"));
    Dm->ChangeMAPBackGround();
    EXPECT_FALSE(Frame->iBackGround->Picture().isNull());
}

// Every test runs on both engines, since saving and refusing go through the real server side of
// each.
INSTANTIATE_TEST_SUITE_P(Engines, Map, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
