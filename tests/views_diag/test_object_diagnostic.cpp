// The diagnostics window over the demo installation of the bar-code
// customer on both engines: versions from device replies, the object check
// with its addresses from a local service (cached positions ask nothing; a
// held answer never blocks the window and "Zrušit" ends the check), the GPS
// trail read once per object, the run tree's colours and chart, the bar-code
// pages and the export.
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/net/u_http.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_string_utils.h"
#include "fixtures/demo_installation.h"
#include "fixtures/geo_server.h"
#include "views/diag/fm_object_diagnostic.h"
#include "views/openers/u_window_openers.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void UseService(const QString& base)
{
    TqorGeocodingService s;
    s.BaseUrl = base;
    s.HttpGet = [](const QString& url, QStringList& lines) { return HttpGetTextViaProxy(url, lines, QString(), 0); };
    SetGeocodingService(s);
}

class ObjectDiagnostic : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_diag"), [](TqorDemoOptions& o) { o.CustomerId = 161; });
        if (!InstallationReady())
            return;
        WindowOpeners().ObjectData = [this](QWidget*, TqorObject* o, TqorLocationBase*, const QDateTime& from,
                                            const QDateTime& to) {
            Charts << QStringLiteral("%1 %2 %3").arg(o->FieldStr(QStringLiteral("object_sn")),
                                                     from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        };
    }
    void TearDown() override
    {
        W.reset();
        WindowOpeners().ObjectData = nullptr;
        SetGeocodingService(TqorGeocodingService{});
        TearDownInstallation();
    }
    TfmObjectDiagnostic& Open()
    {
        W = std::make_unique<TfmObjectDiagnostic>(nullptr, Customer());
        return *W;
    }
    // Checks the location of the boxes ("Sklad a doprava").
    void CheckBoxes()
    {
        for (int i = 0; i < W->clbLocation->count(); ++i)
            if (W->clbLocation->item(i)->text() == QStringLiteral("Sklad a doprava"))
                W->clbLocation->item(i)->setCheckState(Qt::Checked);
    }
    // Opens the window on the boxes' runs of one day.
    void OpenStatisticsOf(const QDate& day)
    {
        Open();
        CheckBoxes();
        W->dtFrom->setDate(day);
        W->dtTo->setDate(day);
        W->pgMain->setCurrentWidget(W->tsStatistic);
        W->RefreshPage();
    }
    int RowOf(QTableWidget* g, const QString& sn)
    {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1) && g->item(r, 1)->text() == sn)
                return r;
        return -1;
    }
    QString Cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
    QString Version(int loggerId)
    {
        return ServerValue(QStringLiteral("SELECT version FROM Datalogger WHERE datalogger_id = :d"),
                           {{QStringLiteral("d"), loggerId}})
            .toString();
    }

    std::unique_ptr<TfmObjectDiagnostic> W;
    QStringList Charts;
};

TEST_P(ObjectDiagnostic, VersionsFromRepliesAndTheObjectCheck)
{
    if (!InstallationReady())
        return;
    // Logger 1 is a box logger too, with only an old reply and a reader reply
    // of a firmware the check does not take.
    Server(QStringLiteral("UPDATE Datalogger SET connection_type = 7 WHERE datalogger_id = 1"));
    Server(QStringLiteral("INSERT INTO QorTask (device_sn, device_type, message, dt_reply) VALUES ('1', 106, :m, :t)"),
           {{QStringLiteral("m"), QString(28, u'0') + QStringLiteral("X101F") + QString(9, u'0') + QStringLiteral("77")},
            {QStringLiteral("t"), QDateTime::currentDateTime().addDays(-40)}});
    Server(QStringLiteral("INSERT INTO QorTask (device_sn, device_type, message, dt_reply) VALUES ('50001', 208, "
                          "'R;1;2;3;4;5;3512;1.0', :t)"),
           {{QStringLiteral("t"), QDateTime::currentDateTime()}});
    TGeoServer geo(TGeoServer::Address);
    UseService(geo.Base());
    Open();
    EXPECT_TRUE(W->pgMain->indexOf(W->tsBarCode) >= 0);
    CheckBoxes();
    ASSERT_EQ(W->ngObjects->rowCount(), 13);   // three rooms and ten boxes
    W->CheckObjects();

    EXPECT_EQ(Version(3).toStdString(), "Zelk3.23");
    EXPECT_EQ(Version(1).toStdString(), "3.2");   // no qualifying reply: kept
    TqorDatalogger* reader = Customer()->GetDataloggerBySN(QStringLiteral("50003"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->XmlFields()->GetFieldByName(QStringLiteral("hhsn"))->AsString().toStdString(), "Zelk3512");
    EXPECT_EQ(reader->XmlFields()->GetFieldByName(QStringLiteral("hhversion"))->AsString().toStdString(), "0.7");
    TqorDatalogger* other = Customer()->GetDataloggerBySN(QStringLiteral("50001"));
    EXPECT_NE(other->XmlFields()->GetFieldByName(QStringLiteral("hhversion"))->AsString(), QStringLiteral("1.0"));

    // The first box has no fixes: nothing is looked up for it.
    const int silent = RowOf(W->ngObjects, QStringLiteral("100031"));
    ASSERT_GE(silent, 0);
    for (int c : {5, 6, 7})
        EXPECT_TRUE(Cell(W->ngObjects, silent, c).isEmpty()) << c;
    const int box = RowOf(W->ngObjects, QStringLiteral("100032"));
    EXPECT_FALSE(Cell(W->ngObjects, box, 4).isEmpty());
    EXPECT_FALSE(Cell(W->ngObjects, box, 5).isEmpty());
    EXPECT_EQ(Cell(W->ngObjects, box, 6).toStdString(), "Hlavní 1, Brno");
    EXPECT_EQ(Cell(W->ngObjects, box, 7).toStdString(), "okres Brno-město");
    EXPECT_FALSE(Cell(W->ngObjects, box, 8).isEmpty());
    EXPECT_FALSE(Cell(W->ngObjects, box, 12).isEmpty());
    EXPECT_EQ(W->pgBar->value(), W->pgBar->maximum());
    const int asked = geo.Requests();
    EXPECT_EQ(asked, 9);   // nine boxes with fixes, each at its own position
    EXPECT_TRUE(W->memLog->toPlainText().contains(QStringLiteral(" dotaz na www")));

    // Cached positions send nothing.
    W->CheckObjects();
    EXPECT_EQ(geo.Requests(), asked);
    EXPECT_FALSE(W->memLog->toPlainText().contains(QStringLiteral(" dotaz na www")));

    // Checking another location rebuilds the rows and clears the values.
    W->clbLocation->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(Cell(W->ngObjects, RowOf(W->ngObjects, QStringLiteral("100032")), 6).isEmpty());
}

TEST_P(ObjectDiagnostic, HeldAnswerKeepsTheWindowWorkingAndCancelEndsTheCheck)
{
    if (!InstallationReady())
        return;
    TGeoServer geo(TGeoServer::Hold);
    UseService(geo.Base());
    Open();
    CheckBoxes();
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The event loop runs while the service holds its answer.
        if (geo.Requests() >= 1 && !cancelled) {
            cancelled = true;
            W->btnCancel->click();
        }
    });
    watch.start();
    W->CheckObjects();
    watch.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(geo.Requests(), 1);
    EXPECT_LT(W->pgBar->value(), W->pgBar->maximum());
    EXPECT_TRUE(Cell(W->ngObjects, RowOf(W->ngObjects, QStringLiteral("100032")), 6).isEmpty());
}

TEST_P(ObjectDiagnostic, GpsTrailIsReadOncePerObject)
{
    if (!InstallationReady())
        return;
    TGeoServer geo(TGeoServer::Address);
    UseService(geo.Base());
    Open();
    CheckBoxes();
    const int box = RowOf(W->ngObjects, QStringLiteral("100033"));
    W->ngObjects->selectRow(box);
    W->pgMain->setCurrentWidget(W->tsGpsDetail);
    EXPECT_EQ(W->FGpsQueries, 1);
    const int days = W->ngGpsDetail->rowCount();
    const int expected = ServerValue(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM QorObjectGPS WHERE object_sn = '100033'")
                                         .arg(GetParam() ? QStringLiteral("CAST(dt AS DATE)") : QStringLiteral("date(dt)")))
                             .toInt();
    EXPECT_EQ(days, expected);
    ASSERT_GT(days, 0);
    EXPECT_EQ(W->ngGpsDetail->item(0, 4)->text().toStdString(), "okres Brno-město");
    // Latitude as five decimals.
    EXPECT_EQ(W->ngGpsDetail->item(0, 0)->text().section(u'.', 1).size(), 5);
    W->pgMain->setCurrentWidget(W->TabSheet1);
    W->pgMain->setCurrentWidget(W->tsGpsDetail);
    EXPECT_EQ(W->FGpsQueries, 1);
    W->ngObjects->selectRow(RowOf(W->ngObjects, QStringLiteral("100034")));
    W->pgMain->setCurrentWidget(W->TabSheet1);
    W->pgMain->setCurrentWidget(W->tsGpsDetail);
    EXPECT_EQ(W->FGpsQueries, 2);
}

TEST_P(ObjectDiagnostic, RunTreeColoursAndCharts)
{
    if (!InstallationReady())
        return;
    const QDate day = QDate::currentDate().addDays(-1);
    auto at = [&](int h, int m) { return QDateTime(day, QTime(h, m)); };
    // Box 100032: an alarm minimum and a crash maximum; box 100033 clean;
    // box 100034 without rows.
    Server(QStringLiteral("DELETE FROM ObjectDataUser WHERE object_sn IN ('100032', '100033', '100034')"));
    Server(QStringLiteral("DELETE FROM objectdataservis WHERE object_sn IN ('100032', '100033', '100034')"));
    const std::tuple<const char*, int, int, double> rows[] = {
        {"100032", 10, 0, 5.0}, {"100032", 10, 10, 1.8}, {"100032", 10, 20, 14.0}, {"100032", 10, 30, 5.0},
        {"100033", 10, 0, 5.0}, {"100033", 10, 10, 5.5}};
    for (const auto& [sn, h, m, v] : rows)
        Server(QStringLiteral("INSERT INTO ObjectDataUser (customer_id, object_sn, time_object, value0, state0) VALUES "
                              "(161, :sn, :t, :v, 1)"),
               {{QStringLiteral("sn"), QString::fromLatin1(sn)}, {QStringLiteral("t"), at(h, m)}, {QStringLiteral("v"), v}});
    OpenStatisticsOf(day);
    auto top = [&](const QString& sn) -> QTreeWidgetItem* {
        for (int i = 0; i < W->ng->topLevelItemCount(); ++i)
            if (W->ng->topLevelItem(i)->text(1) == sn)
                return W->ng->topLevelItem(i);
        return nullptr;
    };
    const int id = TfmObjectDiagnostic::RunColumn(QStringLiteral("ngcID"));
    const int alm = TfmObjectDiagnostic::RunColumn(QStringLiteral("ngcALMcnt"));
    const int hax = TfmObjectDiagnostic::RunColumn(QStringLiteral("ngcHAXCnt"));
    const int ham = TfmObjectDiagnostic::RunColumn(QStringLiteral("ngcHAMCnt"));
    QTreeWidgetItem* warn = top(QStringLiteral("100032"));
    ASSERT_NE(warn, nullptr);
    ASSERT_EQ(warn->childCount(), 1);
    QTreeWidgetItem* run = warn->child(0);
    EXPECT_EQ(run->text(0).toStdString(), "detail");
    EXPECT_EQ(run->text(alm).toStdString(), "1");
    EXPECT_EQ(run->text(hax).toStdString(), "1");
    EXPECT_EQ(run->background(alm).color(), QColor(Qt::yellow));
    EXPECT_EQ(run->background(hax).color(), QColor(Qt::red));
    EXPECT_EQ(run->background(id).color(), QColor(Qt::red));
    EXPECT_EQ(run->background(ham).style(), Qt::NoBrush);
    EXPECT_EQ(run->text(TfmObjectDiagnostic::RunColumn(QStringLiteral("ngcTotal"))).toStdString(), "0:30");
    QTreeWidgetItem* clean = top(QStringLiteral("100033"));
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(clean->background(id).color(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(clean->background(alm).style(), Qt::NoBrush);
    QTreeWidgetItem* empty = top(QStringLiteral("100034"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(2).toStdString(), "---");
    EXPECT_EQ(empty->childCount(), 0);

    // "Zobrazit jen varování" keeps runs with band counts only.
    W->CheckBox2->setChecked(true);
    EXPECT_EQ(top(QStringLiteral("100033"))->childCount(), 0);
    EXPECT_EQ(top(QStringLiteral("100032"))->childCount(), 1);

    // A double click opens the chart of the run; on "---" nothing.
    W->ShowChart(top(QStringLiteral("100034")));
    EXPECT_TRUE(Charts.isEmpty());
    W->ShowChart(top(QStringLiteral("100032"))->child(0));
    ASSERT_EQ(Charts.size(), 1);
    EXPECT_EQ(Charts[0], QStringLiteral("100032 %1 %2").arg(at(10, 0).toString(Qt::ISODate), at(10, 30).toString(Qt::ISODate)));

    // The alarm report lists one child per run and band.
    W->dtReportFrom->setDate(day);
    W->dtReportTo->setDate(day);
    W->pgMain->setCurrentWidget(W->tsReport);
    W->RefreshPage();
    QTreeWidgetItem* r = nullptr;
    for (int i = 0; i < W->ngReport->topLevelItemCount(); ++i)
        if (W->ngReport->topLevelItem(i)->text(1) == QStringLiteral("100032"))
            r = W->ngReport->topLevelItem(i);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->childCount(), 2);
    EXPECT_EQ(r->child(0)->text(4).toStdString(), "ALM");
    EXPECT_EQ(r->child(1)->text(4).toStdString(), "HAX");
    EXPECT_EQ(r->child(1)->text(7).toStdString(), "14.0");
}

// "Uzamknout sloupce datum a čas": Interval and ID always stay in place,
// with the box checked also Od and Do; the frozen rows follow the grid's
// scrolling and expansion and a double click on them opens the chart.
TEST_P(ObjectDiagnostic, LockedDateAndTimeColumnsStayWhileTheGridScrolls)
{
    if (!InstallationReady())
        return;
    const QDate day = QDate::currentDate().addDays(-1);
    Server(QStringLiteral("DELETE FROM ObjectDataUser WHERE object_sn = '100032'"));
    for (int h = 0; h < 24; h += 2)
        for (int m : {0, 10})
            Server(QStringLiteral("INSERT INTO ObjectDataUser (customer_id, object_sn, time_object, value0, state0) "
                                  "VALUES (161, '100032', :t, 5, 1)"),
                   {{QStringLiteral("t"), QDateTime(day, QTime(h, m))}});
    OpenStatisticsOf(day);
    W->resize(900, 420);
    W->show();
    auto* ng = W->findChild<QTreeWidget*>(QStringLiteral("ng"));
    auto* frozen = W->findChild<QTreeView*>(QStringLiteral("ngFrozen"));
    auto* lock = W->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    ASSERT_TRUE(ng && frozen && lock);
    auto shown = [&] {
        std::vector<int> c;
        for (int i = 0; i < frozen->model()->columnCount(); ++i)
            if (!frozen->isColumnHidden(i))
                c.push_back(i);
        return c;
    };
    auto width = [&](int n) {
        int w = 0;
        for (int i = 0; i < n; ++i)
            w += ng->columnWidth(i);
        return w;
    };
    EXPECT_FALSE(lock->isChecked());
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), width(2));
    lock->setChecked(true);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(frozen->width(), width(4));
    EXPECT_EQ(frozen->header()->height(), ng->header()->height());

    // Sideways the grid moves under the frozen columns, which stay put.
    const int dateX = ng->header()->sectionViewportPosition(2);
    ASSERT_GT(ng->horizontalScrollBar()->maximum(), 0);
    ng->horizontalScrollBar()->setValue(ng->horizontalScrollBar()->maximum());
    EXPECT_LT(ng->header()->sectionViewportPosition(2), dateX);
    EXPECT_EQ(frozen->header()->sectionViewportPosition(2), dateX);
    EXPECT_EQ(frozen->geometry().topLeft(), QPoint(ng->frameWidth(), ng->frameWidth()));

    // Expanded from the grid's button, scrolled down: the same rows side by side.
    W->btnngsExpand->click();
    QTreeWidgetItem* box = nullptr;
    for (int i = 0; i < ng->topLevelItemCount(); ++i)
        if (ng->topLevelItem(i)->text(1) == QStringLiteral("100032"))
            box = ng->topLevelItem(i);
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->childCount(), 0);
    EXPECT_TRUE(frozen->isExpanded(frozen->model()->index(ng->indexOfTopLevelItem(box), 0)));
    QCoreApplication::processEvents();
    ASSERT_GT(ng->verticalScrollBar()->maximum(), 0);
    ng->verticalScrollBar()->setValue(ng->verticalScrollBar()->maximum());
    EXPECT_EQ(frozen->verticalScrollBar()->value(), ng->verticalScrollBar()->value());
    const QModelIndex topRow = ng->indexAt(QPoint(ng->viewport()->width() - 5, 5));
    EXPECT_EQ(frozen->indexAt(QPoint(5, 5)).row(), topRow.row());
    EXPECT_EQ(frozen->indexAt(QPoint(5, 5)).parent(), topRow.parent());

    // A double click on a frozen run row opens its chart.
    ng->scrollToItem(box->child(0));
    const QRect cell = frozen->visualRect(frozen->model()->index(0, 2, frozen->model()->index(ng->indexOfTopLevelItem(box), 0)));
    ASSERT_TRUE(cell.isValid());
    // A click first, as a pointer gives it before the double click.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(Charts.size(), 1);
    EXPECT_TRUE(Charts[0].startsWith(QStringLiteral("100032 ")));

    lock->setChecked(false);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));
    EXPECT_EQ(frozen->width(), width(2));
}

TEST_P(ObjectDiagnostic, BarCodeSummaryDetailTripOrdersAndReaders)
{
    if (!InstallationReady())
        return;
    const QDate day(2020, 5, 4);
    const QDateTime at(day, QTime(8, 0));
    auto order = [&](qint64 n, const QVariant& sn) {
        Server(QStringLiteral("INSERT INTO PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy, datum_trasy, object_sn, arli_ok) "
                              "VALUES (:n, :t, :sn, :code)"),
               {{QStringLiteral("n"), n}, {QStringLiteral("t"), at}, {QStringLiteral("sn"), sn},
                {QStringLiteral("code"), QStringLiteral("K%1").arg(n)}});
    };
    auto scan = [&](qint64 n, const QString& source) {
        Server(QStringLiteral("INSERT INTO QORD_MESSAGE (source, barcode, message_type, send) VALUES (:s, :c, 1, :t)"),
               {{QStringLiteral("s"), source}, {QStringLiteral("c"), QStringLiteral("K%1").arg(n)}, {QStringLiteral("t"), at}});
    };
    order(1, QStringLiteral("100032"));   // A
    scan(1, QStringLiteral("100032"));
    order(2, QStringLiteral("100032"));   // C
    scan(2, QStringLiteral("100033"));
    order(3, QVariant());                // D
    order(4, QStringLiteral("100033"));   // B
    order(5, QStringLiteral("100034"));   // scanned twice: by its own box and another, counted once as A
    scan(5, QStringLiteral("100035"));
    scan(5, QStringLiteral("100034"));
    Open();
    W->pgMain->setCurrentWidget(W->tsBarCode);
    // A detail before any summary does nothing.
    W->BarCodeDetail();
    EXPECT_FALSE(W->nxQuery2->Active());
    // The same day in both pickers: that day.
    W->dtBarCodeStart->setDate(day);
    W->dtBarCodeEnd->setDate(day);
    W->RefreshPage();
    std::map<QString, int> counts;
    for (W->nxQuery1->First(); !W->nxQuery1->Eof(); W->nxQuery1->Next())
        counts[W->nxQuery1->FieldByName(QStringLiteral("flag")).AsString()] =
            W->nxQuery1->FieldByName(QStringLiteral("cnt")).AsInteger();
    EXPECT_EQ(counts, (std::map<QString, int>{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1},
                                              {QStringLiteral("C"), 1}, {QStringLiteral("D"), 1}}));
    EXPECT_TRUE(W->XDBGrid1->isColumnHidden(W->nxQuery1->FieldIndex(QStringLiteral("flag"))));
    // The grid shows the rows of the query it is bound to from the start.
    EXPECT_EQ(W->XDBGrid1->verticalHeader()->count(), 4);
    // Detail of the A row grouped by box: one order each.
    W->XDBGrid1->setCurrentIndex(W->XDBGrid1->model()->index(0, 0));
    W->BarCodeDetail();
    ASSERT_TRUE(W->nxQuery2->Active());
    EXPECT_EQ(W->nxQuery2->RecordCount(), 2);
    W->rbValues->setChecked(true);
    W->BarCodeDetail();
    EXPECT_EQ(W->nxQuery2->RecordCount(), 2);   // the A scans of orders 1 and 5

    // Trip orders of a day: boxes without an order have empty columns and NE twice.
    W->dtPKJ->setDate(day);
    W->TripOrders();
    ASSERT_TRUE(W->qPKJ->Active());
    int boxes = 0;
    for (W->qPKJ->First(); !W->qPKJ->Eof(); W->qPKJ->Next()) {
        ++boxes;
        if (W->qPKJ->FieldByName(QStringLiteral("object_sn")).AsString() == QStringLiteral("100040")) {
            EXPECT_TRUE(W->qPKJ->FieldByName(QStringLiteral("prikaz_jizdy")).IsNull());
            EXPECT_EQ(W->qPKJ->FieldByName(QStringLiteral("pkj_start")).AsString().toStdString(), "NE");
            EXPECT_EQ(W->qPKJ->FieldByName(QStringLiteral("pkj_stop")).AsString().toStdString(), "NE");
        }
    }
    EXPECT_GE(boxes, 40);

    // Reader search: a ";" and the text anywhere; "%" and "_" typed in are plain.
    Server(QStringLiteral("INSERT INTO QorTask (device_sn, device_type, message, dt_reply) VALUES "
                          "((SELECT m.modul_sn FROM Modul m JOIN Element e ON e.modul_id = m.modul_id JOIN ObjectElement oe "
                          "ON oe.element_id = e.element_id JOIN Object o ON o.object_id = oe.object_id WHERE o.object_sn = "
                          "'100036' AND oe.element_order_number = 1), 208, 'R;1234;x', :t)"),
           {{QStringLiteral("t"), at}});
    const struct {
        const char* typed;
        bool found;
    } searches[] = {{"123", true}, {"1234", true}, {"1_34", false}, {"12%", false}, {"999", false}};
    for (const auto& s : searches) {
        W->edBarCodeSN->setText(QString::fromLatin1(s.typed));
        W->ReaderSearch();
        bool found = false;
        for (W->nxqBarCodeSN->First(); !W->nxqBarCodeSN->Eof(); W->nxqBarCodeSN->Next())
            found |= W->nxqBarCodeSN->FieldByName(QStringLiteral("object_sn")).AsString() == QStringLiteral("100036");
        EXPECT_EQ(found, s.found) << s.typed;
    }
}

TEST_P(ObjectDiagnostic, ExportQuotesAndLeavesNoHalfFile)
{
    if (!InstallationReady())
        return;
    // A name with a quote and the separator (in the model only).
    Customer()->GetObjectBySn(QStringLiteral("100032"))->qorRecord->GetFieldByName(QStringLiteral("name"))->SetAsString(
        QString::fromUtf8("Box \"Č\"; jih"));
    Open();
    CheckBoxes();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("objekty.csv"));
    QString error;
    ASSERT_TRUE(W->ExportTo(file, error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = FromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"Lokalita\";\"ID\";")));
    EXPECT_TRUE(lines.join(u'\n').contains(QString::fromUtf8("\"Box \"\"Č\"\"; jih\"")));
    // Targets that cannot be written (a folder that does not exist, a
    // folder in the file's place) leave nothing and say so.
    for (const QString& bad : {dir.filePath(QStringLiteral("chybi/jine.csv")), dir.path()}) {
        error.clear();
        EXPECT_FALSE(W->ExportTo(bad, error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chybi/jine.csv"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectDiagnostic, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
