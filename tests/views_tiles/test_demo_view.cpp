// The demo installation's customer view rendered offscreen: a few pixels
// that matter (state colours, text present, the cross of a switched-off
// object, the tab colours), not a whole-image compare.
#include "fixtures/tiles_demo_model.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

int CountColor(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                ++n;
    return n;
}

TqorGrObject* TileOf(TqorObject* o) { return qobject_cast<TqorGrObject*>(o->GrObject); }

}  // namespace

TEST(DemoView, LocationRendersWithStateColoursTextsAndTabs)
{
    QLocale::setDefault(QLocale::c());
    TileEnvironment() = TqorTileEnvironment{};
    TqorTilesDemoModel demo(false);
    auto firstElement = [&](int object_id) {
        return demo.Ids(QStringLiteral("SELECT element_id FROM ObjectElement WHERE object_id = %1 "
                                       "ORDER BY element_order_number").arg(object_id)).value(0);
    };
    // Object 1 in crash, object 3 in alarm, object 2 switched off; location 2 stays OK.
    demo.Exec(QStringLiteral("UPDATE DataOnline SET state = 11, value = 12.3 WHERE element_id = ?"), {firstElement(1)});
    demo.Exec(QStringLiteral("UPDATE DataOnline SET state = 8, value = 1.4 WHERE element_id = ?"), {firstElement(3)});
    demo.Exec(QStringLiteral("UPDATE DataOnline SET state = 13 WHERE element_id = ?"), {firstElement(4)});
    demo.Exec(QStringLiteral("UPDATE Object SET state = 4 WHERE object_id = 2"));
    demo.Exec(QStringLiteral("UPDATE Object SET save_datalogger = ? WHERE customer_id = 1"),
              {QDateTime::currentDateTime().addSecs(-300)});
    demo.Settings.insert(QStringLiteral("DateTimeInObject"), QStringLiteral("True"));
    demo.Load();
    ASSERT_EQ(demo.LocationCount(), 3);

    QWidget host;
    host.resize(1300, 760);
    TGrCustomer view(nullptr, &demo, &host);
    view.setGeometry(host.rect());
    host.show();
    QApplication::processEvents();
    view.UpdateValue();
    QApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QString png = QDir::temp().filePath(QStringLiteral("tavrin_tiles_demo.png"));
    shot.save(png);

    TqorLocation* loc = demo.Locations[0].get();
    TqorGrObject* crash = TileOf(loc->Objects().GetItem(0));
    TqorGrObject* off = TileOf(loc->Objects().GetItem(1));
    TqorGrObject* alarm = TileOf(loc->Objects().GetItem(2));
    TqorGrObject* ok = TileOf(loc->Objects().GetItem(4));
    ASSERT_TRUE(crash && off && alarm && ok);
    auto at = [&](TqorGrObject* t, const QRect& r) { return QRect(t->mapTo(&host, r.topLeft()), r.size()); };
    const QRect firstPanel(6, 32, 125, 27);

    // Crash: yellow text on red cells; alarm: red text on yellow cells; OK: black on money green.
    EXPECT_GT(CountColor(shot, at(crash, firstPanel), 0xFF6262), 20);
    EXPECT_GT(CountColor(shot, at(crash, firstPanel), 0xFFFF00), 10);
    EXPECT_GT(CountColor(shot, at(alarm, firstPanel), 0xF9F16C), 20);
    EXPECT_GT(CountColor(shot, at(alarm, firstPanel), 0xFF0000), 10);
    EXPECT_GT(CountColor(shot, at(ok, firstPanel), 0x000000), 10);
    EXPECT_EQ(ok->GetElementText(ok->qorObject()->ObjectElements.GetItem(0)).right(2), QStringLiteral("°C"));
    // Header blue beside the name, and the name written in black.
    EXPECT_EQ(shot.pixel(ok->mapTo(&host, QPoint(4, 21))) & 0xFFFFFF, 0xA6CAF0u);
    EXPECT_GT(CountColor(shot, at(ok, QRect(5, 6, 80, 14)), 0x000000), 20);
    // The switched-off object's red cross.
    EXPECT_EQ(shot.pixel(off->mapTo(&host, QPoint(5, 28))) & 0xFFFFFF, 0xFF0000u);
    // Footer with the last save in black (5 minutes old).
    EXPECT_GT(CountColor(shot, at(ok, QRect(5, 145 - 18, 80, 12)), 0x000000), 10);

    // Tabs: the first location red (worst state 13), the second green.
    const QImage strip = view.TabStrip()->grab().toImage();
    EXPECT_EQ(strip.pixel(view.TabStrip()->TabRect(0).topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(strip.pixel(view.TabStrip()->TabRect(1).topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0x00B000u);
    std::printf("screenshot: %s\n", qPrintable(png));
}
