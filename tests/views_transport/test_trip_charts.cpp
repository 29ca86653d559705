// The chart by trip order and the box service chart over the transport
// fixture of customer 161 on both engines.
#include "fixtures/transport_fixture.h"
#include "views/transport/fm_object_chart_by_pkj.h"
#include "views/transport/fm_object_service_tool.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

// Runs the trip order dialog and the box service window against known fixture rows and compares
// the texts, lines, ticks and grids they show. Input goes in through the same edits and buttons a
// user has, mostly found by object name, and messages are caught through the ShowPlain hook. A
// second suite below works on a bare test database, where it can drop a table to make the message
// read fail. Both suites run on SQLite and PostgreSQL.
class TripCharts : public TqorTransportInstallationTest {
protected:
    void SetUp() override { SetUpTransport(QStringLiteral("tavrin_tripcharts")); }
    void TearDown() override { TearDownInstallation(); }
    // The tests index Box directly, so a fixture without its three boxes skips them instead of
    // reading past the end of the list.
    bool Ready() const { return InstallationReady() && Box.size() == 3; }
};

TEST_P(TripCharts, TripOrderGivesBoxAndPeriod)
{
    if (!Ready())
        return;
    // box is an index into the fixture's Box list. Only the digits of the typed text count, so "
    // PKJ 2100000002x " searches for 2100000002. With no scans the period runs from midnight of
    // the route day to the next midnight; with only a start scan, 8:30 on 4 March, it still ends
    // at midnight, 5 March.
    const struct {
        const char* typed;
        int box;  // -1: none
        const char* start;
        const char* stop;
        const char* message;
    } cases[] = {
        {"2100000001", 0, "1.3.2021 8:20:00", "1.3.2021 12:00:00", ""},         // last start, the end scan
        {" PKJ 2100000002x ", 1, "2.3.2021 0:00:00", "3.3.2021 0:00:00", ""},    // no scans: the route day
        {"2100000005", 1, "4.3.2021 8:30:00", "5.3.2021 0:00:00", ""},          // a start scan only
        {"abc", -1, "", "", ""},                                                   // no digits: nothing
        {"999", -1, "", "", "Neplatné číslo PKJ "},
        {"2000000001", -1, "", "", "Neplatné číslo PKJ "},                         // the older table is not read
        {"99999999999999999999", -1, "", "", "Neplatné číslo PKJ "},               // beyond 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a new dialog, so a box or period found by the case before cannot pass for
        // a result of this one.
        Tfm_ObjectChartPKJ dlg(nullptr, Customer());
        QStringList shown;
        dlg.ShowPlain = [&](const QString& t) { shown << t; };
        auto* pkj = dlg.findChild<QLineEdit*>(QStringLiteral("edPKJ"));
        ASSERT_TRUE(pkj);
        pkj->setText(QString::fromLatin1(c.typed));
        dlg.findChild<QPushButton*>(QStringLiteral("XFButton3"))->click();
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edID"))->text(), c.box < 0 ? QString() : Box.at(c.box));
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edStart"))->text(), QString::fromLatin1(c.start));
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edStop"))->text(), QString::fromLatin1(c.stop));
        // Joining all messages makes an unexpected second one fail the comparison too.
        EXPECT_EQ(shown.join(QLatin1Char('|')), QString::fromUtf8(c.message));
    }
}

TEST_P(TripCharts, OkSearchesWhenNoBoxIsShown)
{
    if (!Ready())
        return;
    Tfm_ObjectChartPKJ dlg(nullptr, Customer());
    dlg.findChild<QLineEdit*>(QStringLiteral("edPKJ"))->setText(QStringLiteral("2100000001"));
    // XFButton3 is not clicked here: OK has to run the search itself and then close the dialog
    // with the box and period filled.
    dlg.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.edID->text(), Box.at(0));
    EXPECT_EQ(dlg.StartTime(), At("2021-03-01T08:20"));
    EXPECT_EQ(dlg.StopTime(), At("2021-03-01T12:00"));

    Tfm_ObjectChartPKJ empty(nullptr, Customer());
    empty.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(empty.result(), QDialog::Accepted) << "an empty trip order ends at once";
    // Accepted alone does not promise a period. A caller that reads StartTime after an empty trip
    // order has to expect the exception.
    EXPECT_THROW(empty.StartTime(), EConvertError);
}

TEST_P(TripCharts, ServiceChartLinesTicksAndEvents)
{
    if (!Ready())
        return;
    TfrmObjectServiceTool w(nullptr, Customer());
    auto* sn = w.findChild<QLineEdit*>(QStringLiteral("edObject_sn"));
    ASSERT_TRUE(sn);
    EXPECT_EQ(sn->text(), QStringLiteral("161"));
    // Before any input the period is one day long, with dtTo the day after dtFrom.
    EXPECT_EQ(w.findChild<QDateEdit*>(QStringLiteral("dtTo"))->date(),
              w.findChild<QDateEdit*>(QStringLiteral("dtFrom"))->date().addDays(1));
    sn->setText(Box.at(0));
    w.dtFrom->setDate(QDate(2021, 3, 1));
    w.dtTo->setDate(QDate(2021, 3, 2));
    w.findChild<QPushButton*>(QStringLiteral("btnShow"))->click();

    auto* list = w.findChild<QListWidget*>(QStringLiteral("chlbSeriesAll"));
    ASSERT_EQ(list->count(), 19);
    QStringList ticked;
    // Names are gathered in list order, so the comparison below checks the order of the lines as
    // well as which ones are ticked.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked << list->item(i)->text();
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("Int"), QStringLiteral("Ext"), QStringLiteral("chlazeni"),
                                   QStringLiteral("startup")}));
    EXPECT_FALSE(w.DataSeries()[2]->visible()) << "the third value has points but starts unticked";
    // The points are loaded although the line is hidden, one for each of the 49 rows that grData
    // shows, so ticking it later has data to draw.
    EXPECT_EQ(w.DataSeries()[2]->data()->size(), 49);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Err:30000"));

    TqorServiceLineSerie* startup = w.ServiceSeries().SeriesByIdVar(28681);
    ASSERT_TRUE(startup);
    EXPECT_EQ(startup->name(), QStringLiteral("startup"));
    ASSERT_EQ(startup->data()->size(), 2);
    // A service line is drawn at its value plus its own offset: a 1 on the startup line with
    // offset 32 is plotted at 33. The line checked next sits at 56, which keeps the two apart.
    EXPECT_EQ(startup->data()->at(0)->value, 1 + 32.0);
    EXPECT_EQ(w.ServiceSeries().SeriesByIdVar(28687)->FOffset, 56.0) << "above the value axis";
    // An id that belongs to no line gives a null pointer, so callers have to test the result
    // before using it.
    EXPECT_EQ(w.ServiceSeries().SeriesByIdVar(12345), nullptr);

    TqorDataSet* ev = w.EventQuery();
    QStringList actions;
    for (ev->First(); !ev->Eof(); ev->Next())
        actions << ev->FieldByName(QStringLiteral("akce")).AsString();
    // The fourth event has no action text and still counts as a row, which is why the list has
    // five entries, as many as grEvents.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("chlazeni"), QStringLiteral("nabeh"), QStringLiteral("nabeh"),
                                    QString(), QStringLiteral("chlazeni")}));
    EXPECT_EQ(w.grEvents->model()->rowCount(), 5);
    EXPECT_EQ(w.grData->model()->rowCount(), 49);

    // Unticking hides the line at once.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w.DataSeries()[0]->visible());

    // The cross-hair follows the mouse and a repaint takes it away.
    w.resize(1000, 600);
    w.show();
    // The plot lays out its axis rectangle during a replot, so the centre is taken only after the
    // resize, the show and this call.
    w.Chart->replot();
    const QPoint mid = w.Chart->axisRect()->rect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(mid), QPointF(w.Chart->mapToGlobal(mid)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the cross-hair can be read on the next
    // line without running an event loop.
    QCoreApplication::sendEvent(w.Chart, &move);
    EXPECT_EQ(w.CrossHair(), mid);
    w.Chart->replot();
    // The point (-1, -1) stands for no cross-hair.
    EXPECT_EQ(w.CrossHair(), QPoint(-1, -1));

    // A period without rows and events leaves every line unticked.
    w.dtFrom->setDate(QDate(2019, 1, 1));
    w.dtTo->setDate(QDate(2019, 1, 2));
    w.btnShow->click();
    // The list keeps its 19 entries even when nothing was found; only the ticks depend on the
    // data.
    ASSERT_EQ(list->count(), 19);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked) << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, TripCharts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// A message table that cannot be read is reported, not passed over.
class TripChartFailure : public TqorTransportDbTest {};

TEST_P(TripChartFailure, FailingMessageReadIsShown)
{
    if (!Ready())
        return;
    // The order row must exist, or the search would end at the unknown number and never reach the
    // message table.
    Exec(QStringLiteral("INSERT INTO PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy, ozn_dok, rok_dok, datum_trasy, object_sn) "
                        "VALUES (7, '1', 2021, :t, 'B7')"),
         {{QStringLiteral("t"), At("2021-03-01T08:00")}});
    Ddl(QStringLiteral("DROP TABLE QORD_MESSAGE"));
    Tfm_ObjectChartPKJ dlg(nullptr, FConn);
    QStringList shown;
    dlg.ShowPlain = [&](const QString& t) { shown << t; };
    dlg.edPKJ->setText(QStringLiteral("7"));
    dlg.Search();
    ASSERT_EQ(shown.size(), 1);
    // Only the start is compared, because the rest of the text comes from the database engine and
    // differs between the two.
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("Zprávy boxu nelze načíst: ")));
    // The order names box B7, yet no box is shown once its messages cannot be read.
    EXPECT_TRUE(dlg.edID->text().isEmpty());
    // An override cursor holds for the whole application until it is restored, so the failing path
    // has to take it off as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, TripChartFailure, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
