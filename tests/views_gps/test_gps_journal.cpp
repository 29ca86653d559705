// The GPS journal over the demo installation on both engines, for the
// bar-code customer (161) and another: days, routes with distances and a
// vertex per kilometre, stops and source fixes left out, events with their
// trip orders, the export and the last position.
#include "core/model/u_qor_customer.h"
#include "core/util/u_string_utils.h"
#include "fixtures/demo_installation.h"
#include "views/gps/fm_gps_journal.h"
#include "views/map/u_tile_map.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Degrees of latitude for a distance along a meridian.
double Deg(double km) { return km / (69.09 * 1.609344); }

const QString kSn = QStringLiteral("100035");
const QDate kDay(2020, 3, 3);

class GpsJournal : public TqorDemoInstallationTest {
protected:
    void Install(int customer)
    {
        SetUpInstallation(QStringLiteral("tavrin_gps"), [customer](TqorDemoOptions& o) { o.CustomerId = customer; });
        if (!InstallationReady())
            return;
        SetTileSource(TqorTileSource{});   // no tiles: nothing leaves the machine
        W = std::make_unique<TfrmGPSJournal>();
        W->ShowMessage = [this](const QString& t) { Messages << t; };
    }
    void TearDown() override
    {
        W.reset();
        TearDownInstallation();
    }
    // A fix of the box; returns its gps_id.
    int Fix(const QTime& t, double lat, double lon)
    {
        Server(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES (:sn, :t, :la, :lo)"),
               {{QStringLiteral("sn"), kSn}, {QStringLiteral("t"), QDateTime(kDay, t)}, {QStringLiteral("la"), lat},
                {QStringLiteral("lo"), lon}});
        return ServerValue(QStringLiteral("SELECT MAX(gps_id) FROM QorObjectGPS")).toInt();
    }
    void Message(const QString& barcode, const QVariant& gpsId, const QVariant& gpsIdSrc, int replicated = 0)
    {
        Server(QStringLiteral("INSERT INTO QORD_MESSAGE (message_id, source, barcode, message_type, gps_id, gps_id_src, "
                              "replicated) VALUES (77, :sn, :b, 1, :g, :s, :r)"),
               {{QStringLiteral("sn"), kSn}, {QStringLiteral("b"), barcode}, {QStringLiteral("g"), gpsId},
                {QStringLiteral("s"), gpsIdSrc}, {QStringLiteral("r"), replicated}});
    }
    void OpenDay()
    {
        W->AddParam(Customer()->GetObjectBySn(kSn));
        W->dtStart->setDate(kDay.addDays(-2));
        W->FillDays();
        ASSERT_EQ(W->ngGPSDay->rowCount(), 1);
        W->ngGPSDay->selectRow(0);
    }
    QString Cell(int r, int c) { return W->ngGPS->item(r, c) ? W->ngGPS->item(r, c)->text() : QString(); }

    std::unique_ptr<TfrmGPSJournal> W;
    QStringList Messages;
};

class GpsJournal161 : public GpsJournal {
protected:
    void SetUp() override { Install(161); }
};
class GpsJournalOther : public GpsJournal {
protected:
    void SetUp() override { Install(1); }
};

TEST_P(GpsJournal161, RouteDistancesStopsAndEvents)
{
    if (!InstallationReady())
        return;
    EXPECT_FALSE(W->NxButton1->isEnabled());   // for the first three seconds
    W->Timer1->setInterval(0);
    W->Timer1->start();
    for (int i = 0; i < 100 && !W->NxButton1->isEnabled(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(W->NxButton1->isEnabled());

    const double lat = 50.0, lon = 14.5;
    Fix(QTime(8, 0), lat, lon);
    Fix(QTime(8, 5), lat + Deg(0.4), lon);
    const int stop = Fix(QTime(8, 7), lat + Deg(0.4), lon);   // a stop with a scan
    Fix(QTime(8, 10), lat + Deg(1.1), lon);
    Fix(QTime(8, 12), lat + Deg(1.1), lon);                  // the same place again
    const int source = Fix(QTime(8, 20), 49.0, 16.0);          // named as a message's source
    Message(QStringLiteral("ARLI\"9"), stop, QVariant(), 100);
    Message(QStringLiteral("PKJ:42"), QVariant(), source);
    Server(QStringLiteral("INSERT INTO PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy, arli_ok, datum_trasy) VALUES (42, "
                          "'ARLI\"9', :t)"),
           {{QStringLiteral("t"), QDateTime(kDay, QTime(7, 0))}});
    OpenDay();
    EXPECT_EQ(W->ngGPSDay->item(0, 1)->text().toStdString(), "6");

    // Without a day chosen: the notice.
    W->ngGPSDay->clearSelection();
    W->ShowRoute();
    ASSERT_EQ(Messages.size(), 1);
    W->ngGPSDay->selectRow(0);

    W->ShowRoute();   // stops and source fixes left out
    ASSERT_EQ(W->ngGPS->rowCount(), 4);
    EXPECT_TRUE(Cell(0, 3).isEmpty());
    EXPECT_EQ(Cell(0, 4).toStdString(), "Ano");   // the first fix starts the line
    EXPECT_EQ(Cell(1, 3).toStdString(), "0.40");
    EXPECT_TRUE(Cell(1, 4).isEmpty());
    EXPECT_EQ(Cell(2, 3).toStdString(), "0.70");
    EXPECT_EQ(Cell(2, 4).toStdString(), "Ano");    // 1.1 km since the last vertex
    EXPECT_EQ(Cell(3, 3).toStdString(), "0.00");
    EXPECT_EQ(W->map->Line().size(), 2);
    EXPECT_EQ(W->map->LineZOrder(), 2);
    EXPECT_EQ(W->map->GroupZOrder(QStringLiteral("POINT")), 5);
    // The scan's event with its trip order, and its point.
    ASSERT_EQ(W->ngEvent->rowCount(), 1);
    EXPECT_EQ(W->ngEvent->item(0, 0)->text().toStdString(), "ARLI\"9");
    EXPECT_EQ(W->ngEvent->item(0, 3)->text().toStdString(), "42");
    EXPECT_EQ(W->ngEvent->item(0, 4)->text().toStdString(), "ANO");
    ASSERT_EQ(W->map->Points(QStringLiteral("POINT")).size(), 1);
    EXPECT_EQ(W->map->Points(QStringLiteral("POINT"))[0].Color, QColor(0, 0, 255));

    // With stops shown, the stop's fix is in the route (the source fix never).
    W->cbNoHandHeld->setChecked(false);
    W->ShowRoute();
    EXPECT_EQ(W->ngGPS->rowCount(), 5);
    EXPECT_EQ(W->map->Points(QStringLiteral("POINT")).size(), 1);   // cleared and drawn again

    // The export: captions, the row, quotes doubled, every line ending in ";".
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("udalosti.csv"));
    QString error;
    ASSERT_TRUE(W->ExportTo(file, error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = FromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "\"Kód\";\"Datum a čas\";\"ID zprávy\";\"PKJ\";\"Replikováno\";\"GPS ID\";");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"ARLI\"\"9\";")));
    EXPECT_TRUE(lines[1].endsWith(u';'));
}

TEST_P(GpsJournal161, SingleFixAndLastPosition)
{
    if (!InstallationReady())
        return;
    Fix(QTime(9, 0), 50.0, 14.0);
    OpenDay();
    W->ShowRoute();
    EXPECT_EQ(W->ngGPS->rowCount(), 1);
    EXPECT_TRUE(Cell(0, 3).isEmpty());
    EXPECT_EQ(W->map->Line().size(), 1);
    // The demo box has fixes today: a green point "Box".
    W->LastPosition();
    const auto points = W->map->Points(QStringLiteral("POINT"));
    ASSERT_FALSE(points.isEmpty());
    EXPECT_EQ(points.back().Color, QColor(0, 0x80, 0));
    EXPECT_EQ(points.back().Hint.toStdString(), "Box");
    // A box without fixes in the last 30 days gets none.
    TfrmGPSJournal silent;
    silent.AddParam(Customer()->GetObjectBySn(QStringLiteral("100031")));
    silent.LastPosition();
    EXPECT_TRUE(silent.map->Points(QStringLiteral("POINT")).isEmpty());
    EXPECT_EQ(silent.lblAdresa->text().toStdString(), " --- ");
}

TEST_P(GpsJournalOther, SourceFixesStayAndNoEvents)
{
    if (!InstallationReady())
        return;
    Fix(QTime(8, 0), 50.0, 14.5);
    const int source = Fix(QTime(8, 10), 50.1, 14.5);
    Message(QStringLiteral("X1"), source, source);
    W->cbNoHandHeld->setChecked(false);
    OpenDay();
    W->ShowRoute();
    EXPECT_EQ(W->ngGPS->rowCount(), 2);
    EXPECT_EQ(W->ngEvent->rowCount(), 0);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(W->ExportTo(dir.filePath(QStringLiteral("e.csv")), error));
    QFile f(dir.filePath(QStringLiteral("e.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(FromAnsi(f.readAll()).count(QStringLiteral("\r\n")), 1);   // the captions only
}

TEST(GpsDistance, LawOfCosines)
{
    EXPECT_EQ(distance(50, 14, 50, 14), 0.0);
    EXPECT_NEAR(distance(50, 14, 50 + Deg(0.4), 14), 0.4, 1e-6);
    EXPECT_GT(distance(-1, -1, 50, 14), 5000);
}

INSTANTIATE_TEST_SUITE_P(Engines, GpsJournal161, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });
INSTANTIATE_TEST_SUITE_P(Engines, GpsJournalOther, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
