// Screenshots of the diagnostics windows over the bar-code customer's demo
// (run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Shots*).
#include "core/model/u_qor_customer.h"
#include "fixtures/demo_installation.h"
#include "views/diag/fm_box_alarm_report.h"
#include "views/diag/fm_object_diagnostic.h"

#include <QDateEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Drives the diagnostics windows over a demo installation of three days and saves a picture after
// each stage. One object-diagnostics window goes through its pages in turn: the inputs are set,
// the tab is made current, the page is filled by a direct call, and the window is grabbed. The
// alarm report then gets the same treatment. Nothing is asserted; the result is a set of PNG files
// for a person to look at.
class DiagShots : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_diag_shots"), [](TqorDemoOptions& o) {
            o.CustomerId = 161;
            o.Days = 3;
        });
    }
    void TearDown() override { TearDownInstallation(); }
};

TEST_P(DiagShots, DISABLED_Windows)
{
    if (!InstallationReady())
        return;
    // QPixmap::save creates no directories, so a directory named in the variable has to exist
    // already.
    const QString dir = qEnvironmentVariable("TAVRIN_SHOTS_DIR", QStringLiteral("/tmp"));
    TfmObjectDiagnostic w(nullptr, Customer());
    w.resize(1500, 800);
    w.clbLocation->item(2)->setCheckState(Qt::Checked);
    w.show();
    w.CheckObjects();
    w.grab().save(dir + QStringLiteral("/diag_objects.png"));
    const QDate today = QDate::currentDate();
    w.dtFrom->setDate(today.addDays(-2));
    w.dtTo->setDate(today);
    // RefreshPage takes no argument, so the wanted tab is made current before the call.
    w.pgMain->setCurrentWidget(w.tsStatistic);
    w.RefreshPage();
    for (int i = 0; i < 3 && i < w.ng->topLevelItemCount(); ++i)
        w.ng->topLevelItem(i + 3)->setExpanded(true);
    w.grab().save(dir + QStringLiteral("/diag_runs.png"));
    w.dtBarCodeStart->setDate(today.addDays(-3));
    w.dtBarCodeEnd->setDate(today);
    w.pgMain->setCurrentWidget(w.tsBarCode);
    w.RefreshPage();
    std::fprintf(stderr, "summary rows %d model %d\n", w.nxQuery1->RecordCount(), w.XDBGrid1->model()->rowCount());
    w.XDBGrid1->setCurrentIndex(w.XDBGrid1->model()->index(0, 0));
    w.BarCodeDetail();
    w.grab().save(dir + QStringLiteral("/diag_barcode.png"));
    w.dtPKJ->setDate(today.addDays(-1));
    w.pgMain->setCurrentWidget(w.tsPKJ);
    w.TripOrders();
    w.grab().save(dir + QStringLiteral("/diag_pkj.png"));

    TfrmBoxAlarmReport r(nullptr, Customer());
    r.resize(1300, 700);
    r.clbLocation->item(2)->setCheckState(Qt::Checked);
    r.dtFrom->setDate(today.addDays(-3));
    r.show();
    r.Button4Click();
    r.grab().save(dir + QStringLiteral("/diag_alarm_report.png"));
}

// The file names don't contain the parameter, so a second value would overwrite the first one's
// pictures.
INSTANTIATE_TEST_SUITE_P(Engines, DiagShots, ::testing::Values(false));

}  // namespace
