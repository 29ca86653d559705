// The tile map against a local tile server: the visible tiles fetched once,
// a second map drawn from the disk cache without requests, a missing or
// broken tile blank, and a stopped server leaving the route and points.
#include "tile_server.h"
#include "views/map/u_tile_map.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TileMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ok());
        Use(Server.Template(), Cache.path());
    }
    void TearDown() override { SetTileSource(TqorTileSource{}); }
    static void Use(const QString& url, const QString& cache)
    {
        TqorTileSource s;
        s.UrlTemplate = url;
        s.CacheDir = cache;
        s.Fetch = [](const QString& u, QByteArray& body) { return HttpGetBytes(u, body, "Tavrin test", 5000); };
        SetTileSource(s);
    }
    // Shows the map and waits until every tile it asked for came back.
    static void Settle(TqorTileMap& m)
    {
        m.resize(512, 512);
        m.show();
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m.repaint();
        } while ((m.TilesRequested() == 0 || m.TilesPending() > 0) && t.elapsed() < 20000);
    }
    TTileServer Server;
    QTemporaryDir Cache;
};

TEST_F(TileMap, VisibleTilesAreFetchedOnceAndThenComeFromTheCache)
{
    TqorTileMap m;
    m.SetCenter(0, 0, 1);   // the whole zoom-1 world: four tiles
    Settle(m);
    EXPECT_EQ(m.TilesRequested(), 4);
    EXPECT_EQ(m.TilesPending(), 0);
    EXPECT_EQ(Server.Requests(), 4);
    // Repainting asks for nothing more.
    for (int i = 0; i < 5; ++i)
        m.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Server.Requests(), 4);
    // The 404 and the body that is no picture stay blank, the rest is drawn.
    EXPECT_TRUE(m.Tile(1, 0, 0).isNull());
    EXPECT_TRUE(m.Tile(1, 1, 0).isNull());
    EXPECT_FALSE(m.Tile(1, 0, 1).isNull());
    EXPECT_FALSE(m.Tile(1, 1, 1).isNull());
    EXPECT_FALSE(QFile::exists(Cache.filePath(QStringLiteral("1/1/0.png"))));
    EXPECT_TRUE(QFile::exists(Cache.filePath(QStringLiteral("1/0/1.png"))));

    // A second map draws the good tiles from the cache without requests
    // (the two blank ones are asked again).
    TqorTileMap second;
    second.SetCenter(0, 0, 1);
    Settle(second);
    EXPECT_EQ(second.TilesLoaded(), 2);
    EXPECT_EQ(Server.Requests(), 6);
}

TEST_F(TileMap, StoppedServerKeepsRouteAndPoints)
{
    Server.Stop();
    TqorTileMap m;
    m.SetCenter(50.0, 14.4, 10);
    m.AddLinePoint(50.0, 14.4);
    m.AddLinePoint(50.01, 14.42);
    m.SetLineZOrder(2);
    m.AddPoint(QStringLiteral("POINT"), {50.0, 14.4, Qt::blue, 1.3, QStringLiteral("kód")});
    m.SetGroupZOrder(QStringLiteral("POINT"), 5);
    Settle(m);
    EXPECT_GT(m.TilesRequested(), 0);
    EXPECT_EQ(m.TilesLoaded(), 0);
    const QImage shot = m.grab().toImage();
    EXPECT_EQ(m.Line().size(), 2);
    EXPECT_EQ(m.Points(QStringLiteral("POINT")).size(), 1);
    // The point is drawn in blue where it lies.
    const QPointF at = TqorTileMap::LatLonToWorld(50.0, 14.4, 10) -
                       (TqorTileMap::LatLonToWorld(50.0, 14.4, 10) - QPointF(shot.width() / 2.0, shot.height() / 2.0));
    EXPECT_EQ(shot.pixelColor(at.toPoint()), QColor(Qt::blue));
}

TEST(TileMapMath, CachePathsAndProjection)
{
    EXPECT_EQ(TqorTileMap::TilePath(3, 4, 5).toStdString(), "3/4/5.png");
    double lat, lon;
    TqorTileMap::WorldToLatLon(TqorTileMap::LatLonToWorld(49.7561086, 15.6625278, 8), 8, lat, lon);
    EXPECT_NEAR(lat, 49.7561086, 1e-9);
    EXPECT_NEAR(lon, 15.6625278, 1e-9);
    EXPECT_EQ(TqorTileMap::LatLonToWorld(0, 0, 1), QPointF(256, 256));
}

}  // namespace
