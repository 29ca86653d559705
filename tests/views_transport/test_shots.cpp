// Pictures of the transport windows over the transport fixture (run by hand:
// --gtest_also_run_disabled_tests --gtest_filter=*Shots*; the folder is
// TAVRIN_SHOTS_DIR, else /tmp).
#include "fixtures/transport_fixture.h"
#include "views/transport/fm_object_chart_by_pkj.h"
#include "views/transport/fm_object_service_tool.h"
#include "views/transport/fm_protocol_storage.h"
#include "core/data/u_param_list.h"
#include "printing/dm_print.h"

#include <QSpinBox>

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Drives the transport windows with the fixture's data and saves what they paint as PNG files,
// plus a PDF of the printed protocol, for a person to look at; it checks no value itself. The
// chart test opens its two windows directly, while both protocol tests go through ShotProtocol,
// which differs by form and file prefix. When the installation is not ready the tests return
// without failing, so a passing run does not prove that pictures were written.
class TransportShots : public TqorTransportInstallationTest {
protected:
    void SetUp() override { SetUpTransport(QStringLiteral("tavrin_transport_shots")); }
    void TearDown() override { TearDownInstallation(); }
    // /tmp is used only while the variable is unset. The folder has to exist already, since saving
    // a pixmap does not create it.
    QString Dir() const { return qEnvironmentVariable("TAVRIN_SHOTS_DIR", QStringLiteral("/tmp")); }
    void ShotProtocol(bool older, const QString& prefix);
};

TEST_P(TransportShots, DISABLED_TripChartAndServiceChart)
{
    if (!InstallationReady())
        return;
    Tfm_ObjectChartPKJ pkj(nullptr, Customer());
    pkj.edPKJ->setText(QStringLiteral("2100000001"));
    pkj.show();
    pkj.Search();
    pkj.grab().save(Dir() + QStringLiteral("/transport_pkj.png"));

    TfrmObjectServiceTool w(nullptr, Customer());
    w.edObject_sn->setText(Box.at(0));
    w.dtFrom->setDate(QDate(2021, 3, 1));
    w.dtTo->setDate(QDate(2021, 3, 2));
    w.resize(1300, 760);
    w.show();
    w.Show();
    w.grab().save(Dir() + QStringLiteral("/transport_service_chart.png"));
    // Page indexes count from zero, so this is the third page; the chart picture above shows the
    // page that was current on opening.
    w.pcMain->setCurrentIndex(2);
    w.grab().save(Dir() + QStringLiteral("/transport_service_events.png"));
}

// The protocol window on each page with a prepared, printed protocol; the
// older form (Ctrl on the menu) when `older`.
void TransportShots::ShotProtocol(bool older, const QString& prefix)
{
    // Declared before the form because the lambda in w.Print keeps a reference to it: locals die
    // in reverse order, so the window goes first.
    TdmPrint print;
    print.ShowReport = [&](TqorReport& r) { r.ExportPdf(Dir() + QStringLiteral("/%1.pdf").arg(prefix)); };
    std::unique_ptr<TfmProtocolStorage2> form = MakeProtocolStorage(nullptr, Customer(), older);
    TfmProtocolStorage2& w = *form;
    w.ShowPlain = [](const QString&) {};
    w.ShowInfo = [](const QString&, const QString&) {};
    w.IsRight = [](int) { return true; };
    w.UserId = [] { return QVariant(1); };
    // The job goes to print, whose ShowReport writes a PDF instead of opening a preview.
    w.Print = [&](TqorParamList& pl) { print.AddNewTask(&pl, true); };
    // IsRight has to be replaced before this call, so that the rights are applied with every right
    // granted.
    w.ApplyRights();
    w.resize(1400, 860);
    w.show();
    w.seRokDok->setValue(2021);
    w.edDoklad->setText(QStringLiteral("1001"));
    w.Button1->click();
    const char* names[] = {"create", "archive", "settings", "messages", "log"};
    if (older) {
        // An inside value set by hand: the archived protocol carries it back.
        QAbstractItemModel* m = w.grData->model();
        m->setData(m->index(3, 1), QStringLiteral("3.4"), Qt::EditRole);
    }
    w.btnShowProtocol->click();
    if (older)
        w.btnUpdate->click();
    w.ReloadArchive();
    // The page index also picks the file name, so the order and number of names must follow the
    // pages of pcMain. Page 3, the messages, gets its filter clicked before the grab.
    for (int i = 0; i < 5; ++i) {
        w.pcMain->setCurrentIndex(i);
        if (i == 3)
            w.btnMessageFilter->click();
        w.grab().save(Dir() + QStringLiteral("/%1_%2.png").arg(prefix, QString::fromLatin1(names[i])));
    }
}

TEST_P(TransportShots, DISABLED_Protocol)
{
    if (InstallationReady())
        ShotProtocol(false, QStringLiteral("transport_protocol"));
}

TEST_P(TransportShots, DISABLED_OlderProtocol)
{
    if (InstallationReady())
        ShotProtocol(true, QStringLiteral("transport2_older"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TransportShots, ::testing::Values(false));

}  // namespace
