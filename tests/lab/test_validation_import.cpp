// The validation import frame on both engines: files by their name's rule,
// bad input reported with nothing half-loaded, the mapping lists, a new chart
// of the set from the window with hidden sensors left out, replacing values,
// and the central server of customer 902 as a real PostgreSQL peer.
#include "val_fixture.h"

#include "lab/fr_validation_import.h"

#include "core/util/u_string_utils.h"

#include <QComboBox>
#include <QSqlError>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A comma file in the "Export VAL" form: rows a minute apart from 1.6.2024 8:00.
QByteArray ValFile(int rows, double base = 20.0)
{
    QByteArray out = ToAnsi(ValExportValHeader()) + "\r\n";
    for (int k = 0; k < rows; ++k) {
        out += QByteArray::number(k + 1) + ",900,1.6.2024 8:" + QByteArray::number(k).rightJustified(2, '0') + ":00,";
        for (int i = 0; i < 16; ++i)
            out += QByteArray::number(base + i + k / 10.0) + ",1,";
        out += "\r\n";
    }
    return out;
}

}  // namespace

class ValImport : public ValFixture {
protected:
    void SetUp() override { SetUpVal(); }
    void TearDown() override
    {
        delete Frame;
        delete Tabs;
        ValFixture::TearDown();
    }
    TfrValidationImport* Open()
    {
        Frame = new TfrValidationImport(nullptr, Cv.get());
        Frame->Hooks = ScriptedHooks();
        Tabs = new QTabWidget;
        Frame->pnlValCharts = Tabs;
        Frame->FqorObjectDestination = Object;
        Frame->Initialize();
        return Frame;
    }
    QString File(const char* name) { return FOut.filePath(QLatin1String(name)); }
    TfrValidationImport* Frame = nullptr;
    QTabWidget* Tabs = nullptr;
};

TEST_P(ValImport, FilesByTheirNameRuleAndBadInput)
{
    if (!InstallationReady()) return;
    Open();
    WriteFile(File("export.txt"), ValFile(3));
    ASSERT_TRUE(Frame->LoadFile(File("export.txt")));
    ASSERT_EQ(Frame->mdValChartData->RecordCount(), 3);
    EXPECT_EQ(Frame->dtImportFrom->dateTime(), T0());
    EXPECT_EQ(Frame->dtImportTo->dateTime(), T0().addSecs(120));
    EXPECT_DOUBLE_EQ(Frame->Rows()[2].P[15], 35.2);
    // The same text named DM_ is read by the other rule: 11 lines skipped, ";" fields.
    WriteFile(File("DM_export.txt"), ValFile(14));
    Messages.clear();
    ASSERT_TRUE(Frame->LoadFile(File("DM_export.txt")));
    EXPECT_EQ(Frame->mdValChartData->RecordCount(), 0);
    EXPECT_EQ(Messages.size(), 1);  // the lines give no record number as field 1 of ";"
    // dm_ in lower case is a comma file.
    WriteFile(File("dm_export.txt"), ValFile(2));
    ASSERT_TRUE(Frame->LoadFile(File("dm_export.txt")));
    EXPECT_EQ(Frame->mdValChartData->RecordCount(), 2);

    // An unreadable file: a message, the table as it was.
    Messages.clear();
    EXPECT_FALSE(Frame->LoadFile(File("missing.txt")));
    EXPECT_TRUE(Messages.value(0).startsWith(QStringLiteral("Soubor ")));
    EXPECT_EQ(Frame->mdValChartData->RecordCount(), 2);
    // A garbage line: reported with its number, left out whole.
    QByteArray bad = ValFile(3);
    bad.replace("2,900,1.6.2024 8:01:00", "2,900,xx");
    WriteFile(File("bad.txt"), bad);
    Messages.clear();
    ASSERT_TRUE(Frame->LoadFile(File("bad.txt")));
    EXPECT_EQ(Frame->mdValChartData->RecordCount(), 2);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral(" Chyba při importu na řádku: 3, ")));
}

TEST_P(ValImport, DmFileWithALetterForAValue)
{
    if (!InstallationReady()) return;
    Open();
    QByteArray dm;
    for (int k = 0; k < 11; ++k)
        dm += "hlavicka;\r\n";
    for (int k = 0; k < 2; ++k) {
        dm += QByteArray::number(k + 1) + ";a;b;c;1.6.2024 8:0" + QByteArray::number(k) + ":00";
        for (int i = 0; i < 16; ++i)
            dm += ";" + (i == 2 ? QByteArray("x") : QByteArray::number(i) + ",5") + ";1";
        dm += "\r\n";
    }
    WriteFile(File("DM_123456_20240601.txt"), dm);
    ASSERT_TRUE(Frame->LoadFile(File("DM_123456_20240601.txt")));
    const RValRows rows = Frame->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].P[2], -99.0);
    EXPECT_DOUBLE_EQ(rows[1].P[3], 3.5);
}

TEST_P(ValImport, MappingListsSwapAndHiddenSensorsStayOut)
{
    if (!InstallationReady()) return;
    Open();
    auto* list0 = Frame->findChild<QComboBox*>(QStringLiteral("cbImportIdx0"));
    auto* list5 = Frame->findChild<QComboBox*>(QStringLiteral("cbImportIdx5"));
    ASSERT_TRUE(list0 && list5);
    list0->setCurrentIndex(5);
    EXPECT_EQ(list5->currentIndex(), 0);
    EXPECT_EQ(Frame->MappingText(), QStringLiteral("5;1;2;3;4;0;6;7;8;9;10;11;12;13;14;15;"));
    Frame->ResetMapping();
    EXPECT_EQ(Frame->MappingText(), QStringLiteral("0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;"));
    list0->setCurrentIndex(5);

    WriteFile(File("export.txt"), ValFile(5));
    ASSERT_TRUE(Frame->LoadFile(File("export.txt")));
    Frame->ToggleSensor(3);
    EXPECT_EQ(Frame->invisibleelement, QStringLiteral("3"));
    Frame->dtImportFrom->setDateTime(T0().addSecs(60));
    Frame->dtImportTo->setDateTime(T0().addSecs(180));
    EXPECT_EQ(Frame->CreateChart(), 3);
    EXPECT_EQ(Messages.last(), QStringLiteral(" Počet naimportovaných záznamů: 3"));
    const int chart = Value(QStringLiteral("SELECT MAX(chart_id) FROM cv_validation_chart")).toInt();
    EXPECT_EQ(ChartText(chart, QStringLiteral("invisibleelement")), QStringLiteral("3"));
    // Sensor 0 went to column 5 and sensor 5 to column 0; hidden sensor 3 nowhere.
    EXPECT_DOUBLE_EQ(Column(chart, QStringLiteral("p5")).value(0).toDouble(), 20.1);
    EXPECT_DOUBLE_EQ(Column(chart, QStringLiteral("p0")).value(0).toDouble(), 25.1);
    EXPECT_TRUE(Column(chart, QStringLiteral("p3")).value(0).isNull());
    // The set's charts were reopened on the page control.
    EXPECT_EQ(Tabs->count(), 1);

    // An empty table asks before an empty chart is made.
    Frame->mdValChartData->AssignData(TqorTableData{Frame->mdValChartData->FieldDefs(), {}});
    Answer = false;
    EXPECT_EQ(Frame->CreateChart(), -1);
    EXPECT_EQ(Questions.value(0), QStringLiteral("Importní soubor neobsahuje data, chcete přesto založit prázdný validační graf ? "));
}

TEST_P(ValImport, ReplaceValuesAndMeasurementDate)
{
    if (!InstallationReady()) return;
    Open();
    WriteFile(File("export.txt"), ValFile(4));
    ASSERT_TRUE(Frame->LoadFile(File("export.txt")));
    // Replacing sensors 6 and 7 reads the comma rules even under a DM_ name.
    WriteFile(File("DM_repl.txt"), "n,c,datum,a,s,b,s\r\n1,9,1.6.2024 8:01:00,1.5,1,2.5,1\r\n2,9,1.6.2024 8:02:00,x,1,3.5,1\r\n");
    Frame->seReplaceSensor->setValue(6);
    ASSERT_TRUE(Frame->ReplaceValues(File("DM_repl.txt")));
    RValRows rows = Frame->Rows();
    EXPECT_DOUBLE_EQ(rows[0].P[6], 26.0);  // before the file's first line
    EXPECT_DOUBLE_EQ(rows[1].P[6], 1.5);
    EXPECT_DOUBLE_EQ(rows[1].P[7], 2.5);
    EXPECT_DOUBLE_EQ(rows[2].P[6], -99.0);
    EXPECT_DOUBLE_EQ(rows[2].P[7], 3.5);
    EXPECT_DOUBLE_EQ(rows[3].P[6], 26.3);  // after the file's last line
    EXPECT_DOUBLE_EQ(rows[2].P[5], 25.2);
    // The measurement date moves the current row and the rows after it.
    Frame->mdValChartData->SetRecNo(2);
    Frame->dtMeasureDate->setDateTime(QDateTime(QDate(2024, 6, 5), QTime(10, 0)));
    Frame->SetMeasurementDate();
    rows = Frame->Rows();
    EXPECT_EQ(rows[1].Time, T0().addSecs(60));
    EXPECT_EQ(rows[2].Time, QDateTime(QDate(2024, 6, 5), QTime(10, 0)));
    EXPECT_EQ(rows[3].Time, QDateTime(QDate(2024, 6, 5), QTime(10, 1)));
}

TEST_P(ValImport, ExportValOfAChartReadsBackEqualWithGaps)
{
    if (!InstallationReady()) return;
    const int chart = MakeChart({{20.5, NAN, 1.0 / 3}, {NAN, -3.125, 7}, {-30.25, 0, 1e6}});
    TfrValidationChart frame(nullptr, Cv.get());
    frame.Hooks = ScriptedHooks();
    ASSERT_TRUE(frame.Initialize(Object, SetId, chart, false, QString()));
    ASSERT_TRUE(frame.ExportVal(File("val.txt")));
    Open();
    ASSERT_TRUE(Frame->LoadFile(File("val.txt")));
    const RValRows a = frame.Rows(), b = Frame->Rows();
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].Time, b[k].Time);
        for (int i = 0; i < kValSensors; ++i)
            if (std::isnan(a[k].P[i]))
                EXPECT_TRUE(std::isnan(b[k].P[i])) << k << " " << i;
            else
                EXPECT_EQ(a[k].P[i], b[k].P[i]) << k << " " << i;
    }
}

TEST_P(ValImport, RemoteObjectDataOfCustomer902)
{
    if (!InstallationReady()) return;
    TAVRIN_REQUIRE_PG(server);
    TqorPgTestDatabase wexa(server, QStringLiteral("valid_wexa"));
    ASSERT_TRUE(wexa.Ok()) << wexa.Error().toStdString();
    {
        QSqlDatabase db = wexa.Connect(QStringLiteral("valid_wexa_setup"));
        QSqlQuery q(db);
        QString cols;
        for (int i = 0; i < 16; ++i)
            cols += QStringLiteral(", value%1 DOUBLE PRECISION").arg(i);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE objectdatauser (object_sn VARCHAR(6), time_object TIMESTAMP%1)").arg(cols)));
        for (const auto& [sn, minute] : {std::pair{"902103", 0}, {"902103", 30}, {"902103", 89}, {"902103", 95}, {"902104", 10}}) {
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO objectdatauser (object_sn, time_object, value0, value15) VALUES (?, ?, ?, ?)")));
            q.addBindValue(QLatin1String(sn));
            q.addBindValue(T0().addSecs(60 * minute));
            q.addBindValue(double(minute));
            q.addBindValue(-double(minute));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("valid_wexa_setup"));
    Open();
    EXPECT_EQ(Frame->edRemoteObject->text(), QStringLiteral("902103"));
    // Leaving the start box puts the end 1.5 hours after it.
    Frame->dtRemoteFrom->setDateTime(T0());
    Q_EMIT Frame->dtRemoteFrom->editingFinished();
    EXPECT_EQ(Frame->dtRemoteTo->dateTime(), T0().addSecs(90 * 60));

    // The server down (a wrong port): a message and the table as it was.
    WriteFile(File("export.txt"), ValFile(2));
    ASSERT_TRUE(Frame->LoadFile(File("export.txt")));
    Frame->RemoteSettings = {server.Host, 1, wexa.Name(), server.User, server.Password};
    Messages.clear();
    EXPECT_FALSE(Frame->ImportRemote());
    EXPECT_TRUE(Messages.value(0).startsWith(QStringLiteral("Data z databáze ")));
    EXPECT_FALSE(Messages.value(0).contains(server.Password)) << "no password in messages";
    EXPECT_EQ(Frame->mdValChartData->RecordCount(), 2);

    Frame->RemoteSettings = {server.Host, server.Port, wexa.Name(), server.User, server.Password};
    ASSERT_TRUE(Frame->ImportRemote());
    const RValRows rows = Frame->Rows();
    ASSERT_EQ(rows.size(), 3u);  // 8:00, 8:30, 9:29 of 902103; 9:35 is after the end
    EXPECT_EQ(rows[0].RecNo, 2);
    EXPECT_EQ(rows[2].RecNo, 4);
    EXPECT_DOUBLE_EQ(rows[2].P[0], 89.0);
    EXPECT_DOUBLE_EQ(rows[2].P[15], -89.0);
    EXPECT_TRUE(std::isnan(rows[2].P[5]));
    EXPECT_EQ(Frame->dtImportFrom->dateTime(), T0());
    EXPECT_EQ(Frame->dtImportTo->dateTime(), T0().addSecs(89 * 60));
}

LAB_ENGINES(ValImport);
