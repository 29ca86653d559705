// Object tiles and the customer view over a small customer database.
#include "tiles_fixture.h"

#include "core/util/constants.h"
#include "core/util/u_general_utils.h"
#include "views/chart/u_element_colors.h"

#include <QApplication>
#include <climits>
#include <QPainter>
#include <QStaticText>
#include <QTableWidget>

namespace {

// Red and blue are both C0, so this number means the same colour in RGB and in BGR order and can
// be compared with masked pixels without going through Rgb().
constexpr QRgb kMoneyGreen = 0xC0DCC0;

// Turns a $00BBGGRR number into the 0xRRGGBB form of a pixel and drops the alpha byte that rgb()
// sets. 0x6CF1F9 becomes 0xF9F16C, a yellow, and 0x0000FF becomes 0xFF0000, red.
QRgb Rgb(quint32 bgr) { return BgrColor(bgr).rgb() & 0xFFFFFF; }

}  // namespace

class TileTest : public TilesFixture {
protected:
    void SetUp() override
    {
        TilesFixture::SetUp();
        AddModule(1, 1, QStringLiteral("1"));
        AddLocation(1, QStringLiteral("Sklad"));
    }
};

// Element texts and panel colours for every on-line state, for an ordinary
// customer and for the customer that reads hardware errors as disconnected.
TEST_P(TileTest, ElementTextAndColoursForEveryOnLineState)
{
    AddAnalogObject(1, 1, 1, 1, 21.456);
    LoadModel({1});
    TqorObject* o = Object(0, 0);
    ASSERT_NE(o, nullptr);
    TqorGrObject tile(nullptr, Locations[0].get(), o);
    ASSERT_EQ(tile.size(), QSize(145, 145));
    const QString c = QStringLiteral("21.5 ") + QuantityUnitSymbol(1);
    struct Case {
        int state;
        QString text;
        // Expected once the object's customer id is 161. It differs from text in states 2 to 6 and
        // 15 only, where the particular error gives way to "odpojeno"; states 7, 10, 13, 14 and 17
        // keep their error text.
        QString text161;
        quint32 fore, back;  // $00BBGGRR of the panel text and its cells
    };
    const QString odp = QStringLiteral("odpojeno");
    // Four colour groups: state 1 is black on green, 8 and 9 are red on yellow, 11 to 13 are
    // yellow on light red, and the rest are black on grey. States 1, 8, 9, 11 and 12 show the
    // value; 13 has the colours of 11 and 12 but an error text. The numbers are in BGR order, so a
    // fore of 0x0000FF is red.
    const std::vector<Case> cases = {
        {0, " -*- ", " -*- ", 0x000000, 0xCFCFCF},   {1, c, c, 0x000000, 0xC0DCC0},
        {2, "ERR min", odp, 0x000000, 0xCFCFCF},     {3, "ERR_max", odp, 0x000000, 0xCFCFCF},
        {4, "ERR ADC", odp, 0x000000, 0xCFCFCF},     {5, "ERR C", odp, 0x000000, 0xCFCFCF},
        {6, "ERR HW", odp, 0x000000, 0xCFCFCF},      {7, "ERR X", "ERR X", 0x000000, 0xCFCFCF},
        {8, c, c, 0x0000FF, 0x6CF1F9},               {9, c, c, 0x0000FF, 0x6CF1F9},
        {10, "ERR X", "ERR X", 0x000000, 0xCFCFCF},  {11, c, c, 0x00FFFF, 0x6262FF},
        {12, c, c, 0x00FFFF, 0x6262FF},              {13, "ERR READ", "ERR READ", 0x00FFFF, 0x6262FF},
        {14, "ERR X", "ERR X", 0x000000, 0xCFCFCF},  {15, "ERR F", odp, 0x000000, 0xCFCFCF},
        {16, " --- ", " --- ", 0x000000, 0xCFCFCF},  {17, "ERR X", "ERR X", 0x000000, 0xCFCFCF},
    };
    // The panel lies at (4, 30) and is 137 x 30. This rectangle covers x 6 to 130 and y 32 to 58,
    // which keeps the outermost pixels of the panel out of the counts.
    const QRect panel(4 + 2, 30 + 2, 137 - 12, 30 - 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        SetState(10, k.state, 21.456);
        Reload();
        const TqorObjectElement* oe = o->ObjectElements.GetItem(0);
        ci.customer_id = 5;
        o->ci.customer_id = 5;
        EXPECT_EQ(tile.GetElementText(oe), k.text);
        tile.ObjectRefresh();
        const QImage& img = tile.BackGround();
        EXPECT_GT(CountColor(img, panel, Rgb(k.back)), 20) << "cells behind the text";
        EXPECT_GT(CountColor(img, panel, Rgb(k.fore)), 10) << "text pixels";
        // The panel's own face stays money green left of the text.
        EXPECT_EQ(img.pixel(8, 56) & 0xFFFFFF, kMoneyGreen);
        // Only the text is asked for again with this id; the tile is not redrawn, so the colours
        // above belong to customer 5.
        o->ci.customer_id = 161;
        EXPECT_EQ(tile.GetElementText(oe), k.text161);
        o->ci.customer_id = 5;
    }
}

TEST_P(TileTest, SpecialTexts)
{
    // 3725 is 1 x 3600 + 2 x 60 + 5, so with show type 6 the value reads as 1:02, hours and
    // minutes with the last 5 seconds dropped.
    AddAnalogObject(1, 1, 6, 1, 3725);
    AddAnalogObject(2, 1, 1, 1, 4.0, 200);
    // An object element without an element, and one reading a global device variable.
    AddObject(3, QStringLiteral("SN3"), ObjectXml(400, 10), QString(), 1);
    // Neither row names an element. Row 31 has only a show type and ends up as "odpojeno"; row 32
    // has sensor_type2 3 and gets its text from the GlobalIdVar hook, with ext_param as the text
    // while the hook has nothing to give.
    Exec(QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_order_number, "
                        "active, xmlcfg) VALUES (5, 31, 3, 1, 1, ?), (5, 32, 3, 2, 1, ?)"),
         {MakeXml(2, {{QStringLiteral("show_type"), QStringLiteral("1")}}),
          MakeXml(2, {{QStringLiteral("show_type"), QStringLiteral("1")},
                      {QStringLiteral("sensor_type2"), QStringLiteral("3")},
                      {QStringLiteral("ext_param"), QStringLiteral("bez hodnoty")}})});
    LoadModel({1});
    TqorGrObject t1(nullptr, Locations[0].get(), Object(0, 0));
    EXPECT_EQ(t1.GetElementText(Object(0, 0)->ObjectElements.GetItem(0)), QStringLiteral("1:02 ") + QuantityUnitSymbol(6));

    // Bit 7 of the state: nothing; bit 1 of active clear: "vypnuto".
    TqorGrObject t2(nullptr, Locations[0].get(), Object(0, 1));
    const TqorObjectElement* oe2 = Object(0, 1)->ObjectElements.GetItem(0);
    // 0x81 is bit 7 plus state 1. State 1 alone would show the value 4.0, so the empty text can
    // only come from bit 7.
    SetState(20, 0x81, 4.0);
    Reload();
    EXPECT_EQ(t2.GetElementText(oe2), QString());
    // The state goes back to a plain 1 first, otherwise bit 7 would still blank the text.
    // AddAnalogObject set active to 3, binary 11; writing 1 leaves bit 0 set and clears bit 1.
    SetState(20, 1, 4.0);
    Exec(QStringLiteral("UPDATE Element SET active = 1 WHERE element_id = 20"));
    Reload();
    EXPECT_EQ(t2.GetElementText(oe2), QStringLiteral("vypnuto"));

    TqorGrObject t3(nullptr, Locations[0].get(), Object(0, 2));
    EXPECT_EQ(t3.GetElementText(Object(0, 2)->ObjectElements.GetItem(0)), QStringLiteral("odpojeno"));
    EXPECT_EQ(t3.GetElementText(Object(0, 2)->ObjectElements.GetItem(1)), QStringLiteral("bez hodnoty"));
    // The hook answers for this one id and returns an invalid QVariant for others, so the text
    // changes only if the tile asks with exactly that id. The hook is global; TearDown puts the
    // environment back.
    TileEnvironment().GlobalIdVar = [](const QString& idvar) {
        return idvar == QLatin1String("1235") ? QVariant(QStringLiteral("Dálkové čidlo")) : QVariant();
    };
    EXPECT_EQ(t3.GetElementText(Object(0, 2)->ObjectElements.GetItem(1)), QStringLiteral("Dálkové čidlo"));
}

// The cross of a switched-off object by state, checked on its left edge
// between the header and the first panel.
TEST_P(TileTest, StateCrossColourByObjectState)
{
    AddAnalogObject(1, 1);
    LoadModel({1});
    TqorObject* o = Object(0, 0);
    TqorGrObject tile(nullptr, Locations[0].get(), o);
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    const std::vector<std::pair<int, QRgb>> cases = {
        {0, 0xFF0000}, {1, face},     {2, face},     {3, face},     {4, 0xFF0000}, {5, 0x000000},
        {6, 0xFF0000}, {7, 0xFF0000}, {8, 0xFFFF00}, {9, 0xFFFF00}, {10, 0xFF0000}, {11, face},
        {15, face},    {16, 0xFF00FF}, {17, 0x008000},
    };
    for (const auto& [state, colour] : cases) {
        SCOPED_TRACE(state);
        // The state is set in the loaded record only, while the database row keeps its old one, so
        // the tile has to notice the change from the record itself, without a Reload.
        o->qorRecord->FieldByName(QStringLiteral("state"))->SetAsInteger(state);
        tile.ObjectRefresh();
        EXPECT_EQ(tile.BackGround().pixel(5, 28) & 0xFFFFFF, colour);
        // States 0 and 7 draw no panels.
        const bool panels = state != 0 && state != 7;
        EXPECT_EQ((tile.BackGround().pixel(8, 56) & 0xFFFFFF) == kMoneyGreen, panels);
    }
}

TEST_P(TileTest, FooterColourByAgeAndHiddenPanels)
{
    AddAnalogObject(1, 1);
    LoadModel({1});
    TqorObject* o = Object(0, 0);
    Customer.ClientSettings.insert(QStringLiteral("DateTimeInObject"), QStringLiteral("True"));
    TqorGrObject tile(nullptr, Locations[0].get(), o);
    // Age in minutes against the colour of the footer text. These colours are compared as
    // 0xRRGGBB, unlike the BGR numbers of the element states, so 0x0000FF is blue here: black at
    // 10 minutes, blue at 45 and red at 180.
    const std::vector<std::pair<int, QRgb>> cases = {{10, 0x000000}, {45, 0x0000FF}, {180, 0xFF0000}};
    for (const auto& [minutes, colour] : cases) {
        SCOPED_TRACE(minutes);
        o->qorRecord->FieldByName(QStringLiteral("save_datalogger"))->SetValue(Now.addSecs(-60 * minutes));
        tile.ObjectRefresh();
        EXPECT_EQ(tile.Scene().footerColor & 0xFFFFFF, colour);
        EXPECT_GT(CountColor(tile.BackGround(), QRect(5, 145 - 18, 80, 12), colour), 5);
        EXPECT_EQ(tile.BackGround().pixel(100, 145 - 10) & 0xFFFFFF, 0xDCE6F4u) << "footer blue";
    }
    // The last age was 180 minutes, which alone would give red, so green here shows that the
    // on-line state 3 takes precedence over the age.
    o->OnLine->FieldByName(QStringLiteral("state"))->SetAsInteger(3);
    tile.ObjectRefresh();
    EXPECT_EQ(tile.Scene().footerColor & 0xFFFFFF, kMoneyGreen);

    Customer.ClientSettings.insert(QStringLiteral("oe_hide"), QStringLiteral("1,3"));
    tile.ObjectRefresh();
    EXPECT_NE(tile.BackGround().pixel(8, 56) & 0xFFFFFF, kMoneyGreen) << "panel of order 1 hidden";
}

// A value change repaints only its panel; a state change of the object the whole tile.
TEST_P(TileTest, OnlyChangedPanelsAreRepainted)
{
    AddAnalogObject(1, 1);
    LoadModel({1});
    TqorGrObject tile(nullptr, Locations[0].get(), Object(0, 0));
    tile.ObjectRefresh();
    EXPECT_EQ(tile.FullDraws(), 1);
    tile.ObjectRefresh();
    EXPECT_EQ(tile.FullDraws(), 1);
    EXPECT_EQ(tile.PanelDraws(), 0);
    const QImage before = tile.BackGround().copy();
    SetState(10, 1, 7.25);
    Reload();
    tile.ObjectRefresh();
    EXPECT_EQ(tile.FullDraws(), 1);
    EXPECT_EQ(tile.PanelDraws(), 1);
    const QImage after = tile.BackGround();
    // The pixels allowed to differ are x 4 to 141 and y 30 to 60, one column and one row more than
    // the 137 x 30 panel covers. The loop uses ASSERT_EQ to stop at the first wrong pixel instead
    // of reporting up to 21025 of them.
    EXPECT_NE(before, after);
    // Outside the panel nothing changed.
    for (int y = 0; y < 145; ++y)
        for (int x = 0; x < 145; ++x)
            if (!QRect(4, 30, 138, 31).contains(x, y))
                ASSERT_EQ(before.pixel(x, y), after.pixel(x, y)) << x << "," << y;
    // The partial result equals a full redraw.
    TqorGrObject fresh(nullptr, Locations[0].get(), Object(0, 0));
    fresh.ObjectRefresh();
    EXPECT_EQ(fresh.BackGround(), after);

    Object(0, 0)->qorRecord->FieldByName(QStringLiteral("state"))->SetAsInteger(4);
    tile.ObjectRefresh();
    EXPECT_EQ(tile.FullDraws(), 2);
}

// What a tile keeps between redraws (fields found once, the last value
// text) follows every change of the rows: switching the element off, a new
// order number and a value back to an earlier one.
TEST_P(TileTest, KeptFieldsAndTextsFollowRowChanges)
{
    AddAnalogObject(1, 1);
    LoadModel({1});
    TqorObject* o = Object(0, 0);
    TqorGrObject tile(nullptr, Locations[0].get(), o);
    tile.ObjectRefresh();
    ASSERT_EQ(tile.Scene().panels.size(), 1u);
    const QString first = tile.Scene().panels[0].text;
    const QRgb firstOrder = tile.Scene().panels[0].orderColor;
    TqorObjectElement* oe = o->ObjectElements.GetItem(0);

    SetState(10, 1, 7.25);
    Reload();
    tile.ObjectRefresh();
    // 7.25 is exact in binary, so this pins how a tie is rounded: up to 7.3. Rounding half to
    // even, as printf does on many platforms, would give 7.2.
    EXPECT_EQ(tile.Scene().panels[0].text, QStringLiteral("7.3 ") + QuantityUnitSymbol(1));
    SetState(10, 1, 4.5);
    Reload();
    tile.ObjectRefresh();
    EXPECT_EQ(tile.Scene().panels[0].text, first);

    oe->qorRecord->FieldByName(QStringLiteral("element_order_number"))->SetAsInteger(3);
    tile.ObjectRefresh();
    EXPECT_EQ(tile.Scene().panels[0].orderColor, ElementOrderColor(3).rgb() | 0xFF000000);
    EXPECT_NE(tile.Scene().panels[0].orderColor, firstOrder);

    // Changing 3 to 1 clears bit 1 of active. The value and the state stay as they were, so a tile
    // that reused its kept text because of an unchanged value would miss this.
    oe->Element()->qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(1);
    tile.ObjectRefresh();
    EXPECT_EQ(tile.Scene().panels[0].text, QStringLiteral("vypnuto"));
}

// A tile whose drawing fails shows an error mark, logs once, and the other tiles still draw.
TEST_P(TileTest, BrokenTileShowsMarkAndLogsOnce)
{
    AddAnalogObject(1, 1);
    AddObject(2, QStringLiteral("SN2"), ObjectXml(200, 10), QString(), 1);
    Exec(QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_order_number, "
                        "active, xmlcfg) VALUES (5, 21, 2, 1, 1, ?)"),
         {MakeXml(2, {{QStringLiteral("show_type"), QStringLiteral("1")},
                      {QStringLiteral("sensor_type2"), QStringLiteral("3")}})});
    LoadModel({1});
    TileEnvironment().GlobalIdVar = [](const QString&) -> QVariant { throw std::runtime_error("tabulka chybí"); };
    QWidget host;
    host.resize(600, 400);
    GrCustomer_.Locations = {Locations[0].get()};
    // Declared after host and so destroyed before it. In the other order host would delete its
    // child widget, which lives on the stack.
    TGrCustomer view(nullptr, &GrCustomer_, &host);
    view.resize(600, 400);
    // Two updates, so that a tile logging at each failed drawing would leave two lines where the
    // check below accepts one.
    view.UpdateValue();
    view.UpdateValue();
    const auto& tiles = view.FgrLocation()[0]->GrObjects();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_FALSE(tiles[0]->DrawFailed());
    EXPECT_TRUE(tiles[1]->DrawFailed());
    EXPECT_EQ(TileLogLines.filter(QStringLiteral("Chyba vykreslení: SN2")).size(), 1);
    EXPECT_EQ(tiles[1]->BackGround().pixel(145 - 12, 10) & 0xFFFFFF, 0xFF0000u) << "error mark";
    EXPECT_GT(CountColor(tiles[0]->BackGround(), QRect(6, 32, 125, 27), 0x000000), 10) << "the good tile has its value";
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileTest, ::testing::Values(TModelEngine::SQLite), ModelEngineName);

// ---------------------------------------------------------------------------
class ViewTest : public TilesFixture {
protected:
    void SetUp() override
    {
        TilesFixture::SetUp();
        AddModule(1, 1, QStringLiteral("1"));
    }
};

TEST_P(ViewTest, GetPositionForNewObject)
{
    AddLocation(1, QStringLiteral("Prázdná"));
    AddLocation(2, QStringLiteral("S objektem"));
    AddObject(1, QStringLiteral("SN1"), ObjectXml(5, 5, 145, 200), QString(), 2);
    AddLocation(3, QStringLiteral("Plná"));
    AddObject(2, QStringLiteral("SN2"), ObjectXml(0, 0, 2000, 2000), QString(), 3);
    LoadModel({1, 2, 3});
    TGrCustomer view(nullptr, &GrCustomer_, nullptr);
    auto tab = [&](int i) { return view.FgrLocation()[size_t(i)]; };
    struct Case {
        int tab;
        QSize client;
        // Height comes before width, as in the call of GetPositionForNewObject. The expected
        // rectangle holds left, top, right and bottom, so right is left plus w: 5 + 145 = 150.
        int h, w;
        TRect expected;
        bool errorLogged = false;
    };
    // An empty tab gives (5, 5). In 140 pixels a tile ending at 150 does not fit, so the default
    // at (10, 10) is used. Beside the existing tile the new one starts at 160 = 5 + 145 + 10 and
    // ends at 305, which is more than 300, so the narrow tab gets row 215 = 5 + 200 + 10 instead.
    // INT_MAX as width is cut to QWIDGETSIZE_MAX, since 10 + INT_MAX would overflow an int.
    const std::vector<Case> cases = {
        {0, {800, 600}, 200, 145, {5, 5, 150, 205}},
        {0, {140, 600}, 200, 145, {10, 10, 155, 210}},   // too narrow: the default
        {0, {800, 600}, 145, 145, {5, 5, 150, 150}},
        {1, {800, 600}, 200, 145, {160, 5, 305, 205}},   // touching the first tile counts as overlap
        {1, {300, 600}, 200, 145, {5, 215, 150, 415}},   // no room beside it: the next free row
        {2, {800, 600}, 145, 145, {10, 10, 155, 155}},   // no free place: the default
        // A failing search still gives the default, and says why in the log.
        {0, {800, 600}, 0, 145, {10, 10, 155, 10}, true},
        {0, {800, 600}, 200, -5, {10, 10, 5, 210}, true},
        {0, {800, 600}, 200, INT_MAX, {10, 10, 10 + QWIDGETSIZE_MAX, 210}, true},
    };
    std::vector<std::pair<QString, TqorLoggingType>> log;
    TileEnvironment().Log = [&log](const QString& t, TqorLoggingType type) { log.emplace_back(t, type); };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.tab << " " << k.client.width() << " " << k.h << "x" << k.w);
        log.clear();
        tab(k.tab)->resize(k.client);
        EXPECT_EQ(tab(k.tab)->GetPositionForNewObject(k.h, k.w), k.expected);
        if (k.errorLogged) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].second, ltError);
            EXPECT_TRUE(log[0].first.startsWith(QString::fromUtf8("Místo pro nový objekt nelze najít: ")))
                << log[0].first.toStdString();
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

// The tab takes the colour of the worst on-line state of its switched-on objects.
TEST_P(ViewTest, TabColourByWorstState)
{
    struct Case {
        std::vector<int> states;  // one object per state
        int switchedOff;          // index of an object whose own state is 4, or -1
        QRgb colour;
    };
    // Colours in RGB order. States 11 and 13 give red, and 13 beats the yellow of 8; the orange of
    // 2, 15 and 16 beats the green of state 1. In the ninth case the object in state 11 is
    // switched off and ignored, which leaves green. A location without objects is orange.
    const std::vector<Case> cases = {
        {{1, 1}, -1, 0x00B000},  {{1, 8}, -1, 0xFFFF00},  {{9, 1}, -1, 0xFFFF00}, {{1, 11}, -1, 0xFF0000},
        {{13, 8}, -1, 0xFF0000}, {{1, 2}, -1, 0xFF8040},  {{1, 16}, -1, 0xFF8040}, {{1, 15}, -1, 0xFF8040},
        {{1, 11}, 1, 0x00B000},  {{}, -1, 0xFF8040},
    };
    int object_id = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        AddLocation(int(i) + 1, QStringLiteral("L%1").arg(i + 1));
        for (size_t k = 0; k < cases[i].states.size(); ++k) {
            ++object_id;
            AddAnalogObject(object_id, int(i) + 1, 1, cases[i].states[k]);
            if (int(k) == cases[i].switchedOff)
                Exec(QStringLiteral("UPDATE Object SET state = 4 WHERE object_id = ?"), {object_id});
        }
    }
    // One id per case, in the order of the cases, because tab i is compared with case i. A new
    // case needs its id here and may change the two rows of tabs expected below.
    LoadModel({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    QWidget host;
    TGrCustomer view(nullptr, &GrCustomer_, &host);
    view.resize(800, 600);
    host.resize(800, 600);
    view.UpdateValue();
    QImage strip = view.TabStrip()->grab().toImage();
    ASSERT_EQ(view.TabStrip()->height(), view.TabStrip()->heightForWidth(800));
    EXPECT_EQ(view.TabStrip()->height(), 60) << "ten tabs of 160 pixels in two rows at 800 pixels";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect r = view.TabStrip()->TabRect(int(i));
        EXPECT_EQ(strip.pixel(r.topLeft() + QPoint(1, 1)) & 0xFFFFFF, cases[i].colour);
        // The caption is written in black.
        EXPECT_GT(CountColor(strip, r.adjusted(40, 5, -40, -5), 0x000000), 5);
    }
    // The active tab carries the dot pattern.
    const QRect a = view.TabStrip()->TabRect(0);
    EXPECT_NE(strip.pixel(a.topLeft() + QPoint(2, 2)), strip.pixel(a.topLeft() + QPoint(3, 2)));
}

TEST_P(ViewTest, TabOrderVisibilityAndFlash)
{
    for (int id : {3, 5, 7}) {
        AddLocation(id, QStringLiteral("L%1").arg(id));
        AddAnalogObject(id, id);
        AddAnalogObject(id * 100, id, 1, 1, 4.5, 200);
    }
    LoadModel({3, 5, 7});
    GrCustomer_.Settings.insert(QStringLiteral("loc_order"), QStringLiteral("7,x,3"));
    GrCustomer_.Settings.insert(QStringLiteral("loc_non_visible"), QStringLiteral("5, 7"));
    TGrCustomer view(nullptr, &GrCustomer_, nullptr);
    // The order list works by position: 7 goes to the first place, 3 to the third, and 5 is left
    // with the second. Page() follows this order of tabs, while FgrLocation() keeps the order in
    // which the locations were loaded, so its index 0 is still location 3.
    EXPECT_EQ(view.Page(0)->Tag(), 7);
    EXPECT_EQ(view.Page(1)->Tag(), 5);  // "x" uses up position 2 and moves nothing
    EXPECT_EQ(view.Page(2)->Tag(), 3);
    EXPECT_TRUE(view.TabVisible(view.FgrLocation()[0]));
    EXPECT_FALSE(view.TabVisible(view.FgrLocation()[1]));
    EXPECT_TRUE(view.TabVisible(view.FgrLocation()[2])) << "\" 7\" keeps its blank and matches nothing";

    // Flashing: the tab comes to the front, ten ticks, and a second flash ends the first at once.
    view.UpdateValue();
    TqorObject* first = Locations[0]->Objects().GetItem(1);
    TqorObject* second = Locations[2]->Objects().GetItem(0);
    view.SetFlashObject(first);
    EXPECT_EQ(view.GetFlashObject(), first);
    EXPECT_EQ(view.ActivePage(), view.FgrLocation()[0]);
    EXPECT_EQ(view.FlashCount(), 10);
    auto* t1 = qobject_cast<TqorGrObject*>(first->GrObject);
    ASSERT_NE(t1, nullptr);
    view.FlashTimerTick();
    EXPECT_TRUE(t1->Flashed());
    EXPECT_EQ(t1->BackGround().pixel(60, 3) & 0xFFFFFF, 0x0000FFu) << "blue frame";
    view.SetFlashObject(second);
    EXPECT_FALSE(t1->Flashed());
    EXPECT_NE(t1->BackGround().pixel(60, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(view.ActivePage(), view.FgrLocation()[2]);
    view.SetFlashCount(15);
    // Fifteen is odd: if each tick merely switched the frame, it would be left lit. The last tick
    // must clear the frame, the flash object and the timer.
    for (int i = 0; i < 15; ++i)
        view.FlashTimerTick();
    EXPECT_EQ(view.GetFlashObject(), nullptr);
    EXPECT_FALSE(view.FlashTimer()->isActive());
    EXPECT_FALSE(qobject_cast<TqorGrObject*>(second->GrObject)->Flashed());
    // An object without a tile changes nothing.
    view.SetFlashObject(nullptr);
    EXPECT_EQ(view.ActivePage(), view.FgrLocation()[2]);
}

TEST_P(ViewTest, GridLocationShowsGridAndNoTiles)
{
    ci.customer_id = 161;
    // SetUp has already added the module under the earlier customer id, so it is moved to 161
    // here. The location is added after the change of ci and gets 161 by itself.
    Exec(QStringLiteral("UPDATE Modul SET customer_id = 161"));
    AddLocation(15, QStringLiteral("Seznam"));
    AddAnalogObject(1, 15);
    LoadModel({15});
    GrCustomer_.Id = 161;
    TGrCustomer view(nullptr, &GrCustomer_, nullptr);
    TGrLocation* l = view.FgrLocation()[0];
    ASSERT_TRUE(l->IsGridLocation());
    EXPECT_TRUE(l->GrObjects().empty());
    ASSERT_NE(l->Grid(), nullptr);
    EXPECT_EQ(l->Grid()->rowCount(), 1);
    EXPECT_EQ(l->Grid()->item(0, 0)->text(), QStringLiteral("SN1"));
    EXPECT_EQ(l->Grid()->horizontalHeaderItem(3)->text(), QStringLiteral("Celý název"));
    // An object in a grid location has no tile, so there is nothing to flash and the request
    // leaves no flash object behind.
    view.SetFlashObject(Locations[0]->Objects().GetItem(0));
    EXPECT_EQ(view.GetFlashObject(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tiles, ViewTest, ::testing::Values(TModelEngine::SQLite), ModelEngineName);

// Tiles draw their texts from glyph layouts kept between redraws; those must
// put exactly the pixels a direct text drawing at the same place puts, in
// every tile font and for texts with Czech letters, units and blanks.
TEST(TileText, KeptLayoutDrawsTheSamePixelsAsDirectText)
{
    const QStringList texts = {QStringLiteral("21.5 °C"), QStringLiteral(" -*- "), QStringLiteral("ERR_max"),
                               QStringLiteral("1:02 Čas"), QStringLiteral("Výrobce: Žluťoučký kůň"),
                               QStringLiteral("52.1 %RH"), QStringLiteral("WWW 1234567890")};
    for (const auto& [points, bold] : std::vector<std::pair<int, bool>>{{7, false}, {8, false}, {8, true}, {10, true}, {14, false}}) {
        const QFont font = TileFont(points, bold);
        const QFontMetrics fm(font);
        for (const QString& t : texts) {
            QImage direct(240, 40, QImage::Format_RGB32), kept(240, 40, QImage::Format_RGB32);
            direct.fill(Qt::white);
            kept.fill(Qt::white);
            {
                QPainter p(&direct);
                p.setFont(font);
                p.setPen(Qt::black);
                // drawText takes the baseline and drawStaticText the top of the text, so the
                // ascent is added here to put both on the same pixels.
                p.drawText(7, 5 + fm.ascent(), t);
            }
            {
                QStaticText st(t);
                st.setTextFormat(Qt::PlainText);
                // Lays the glyphs out in advance for this font and an untransformed painter. A
                // painter with another font or transform would make Qt lay them out again, and the
                // kept layout would not be what is tested.
                st.prepare(QTransform(), font);
                QPainter p(&kept);
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawStaticText(7, 5, st);
            }
            EXPECT_EQ(direct, kept) << points << (bold ? " bold " : " ") << t.toStdString();
        }
    }
}
