// Screenshots of the GPS journal on local tiles and of the service request
// form (run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Shots*).
#include "core/model/u_qor_customer.h"
#include "fixtures/demo_installation.h"
#include "tile_server.h"
#include "views/gps/fm_gps_journal.h"
#include "views/map/u_tile_map.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Renders the GPS journal with its map on tiles from a local server and saves each of its three
// tabs as a PNG. The test points the shared tile source at that server, drives the form through
// its public widgets and methods, and lets the event loop run until the map has its tiles.
class GpsShots : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_gps_shots"), [](TqorDemoOptions& o) {
            o.CustomerId = 161;
            o.Days = 3;
        });
    }
    void TearDown() override { TearDownInstallation(); }
};

TEST_P(GpsShots, DISABLED_RouteOnLocalTiles)
{
    if (!InstallationReady())
        return;
    const QString dir = qEnvironmentVariable("TAVRIN_SHOTS_DIR", QStringLiteral("/tmp"));
    TTileServer tiles;
    ASSERT_TRUE(tiles.Ok());
    QTemporaryDir cache;
    TqorTileSource s;
    s.UrlTemplate = tiles.Template();
    s.Attribution = QStringLiteral("místní dlaždice");
    s.CacheDir = cache.path();
    s.Fetch = [](const QString& u, QByteArray& body) { return HttpGetBytes(u, body, "Tavrin test", 5000); };
    // Set before the form is built, so its map asks the local server. The fetch function captures
    // nothing and holds no reference to this scope.
    SetTileSource(s);
    TfrmGPSJournal w;
    w.resize(1400, 800);
    w.AddParam(Customer()->GetObjectBySn(QStringLiteral("100033")));
    w.dtStart->setDate(QDate::currentDate().addDays(-4));
    w.FillDays();
    w.ngGPSDay->selectRow(w.ngGPSDay->rowCount() > 1 ? 1 : 0);
    w.cbNoHandHeld->setChecked(false);
    w.show();
    w.ShowRoute();
    w.LastPosition();
    // The zero check on requests keeps the loop going until a first paint has asked for tiles.
    // After 200 rounds the picture is taken even if some are still pending.
    for (int i = 0; i < 200 && (w.map->TilesPending() > 0 || w.map->TilesRequested() == 0); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        w.map->repaint();
    }
    w.grab().save(dir + QStringLiteral("/gps_route.png"));
    w.PageControl->setCurrentIndex(1);
    w.grab().save(dir + QStringLiteral("/gps_table.png"));
    w.PageControl->setCurrentIndex(2);
    w.grab().save(dir + QStringLiteral("/gps_events.png"));
    // Back to the default source, since the server and the cache folder end with this test.
    SetTileSource(TqorTileSource{});
}

INSTANTIATE_TEST_SUITE_P(Engines, GpsShots, ::testing::Values(false));

}  // namespace
