// The measured-data picker against a laboratory database on the PostgreSQL
// test server: one serial's rows newest first, all rows, the current row's
// text, a refused login reported with the window kept, and the picked text
// loaded by the import frame.
#include "val_fixture.h"

#include "lab/fm_cvlab_getdata.h"
#include "lab/fr_validation_import.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>

namespace {

// A measurement text as the laboratory stores it: 11 header lines, then
// ";" fields with the time in field 5 and the sensors from field 6.
QString MeasuredText(double base, int rows)
{
    QString t;
    for (int k = 0; k < 11; ++k)
        t += QStringLiteral("Hlavička %1\r\n").arg(k);
    // Row k carries the number k + 1 and the minute k, so three rows run from 8:00 to 8:02. The
    // minute is just padded to two digits, so rows must stay at 60 or below for the times to be
    // valid.
    for (int k = 0; k < rows; ++k) {
        t += QStringLiteral("%1;x;y;z;1.6.2024 8:%2:00").arg(k + 1).arg(k, 2, 10, QLatin1Char('0'));
        // Sensor i gets base + i with one decimal and a decimal comma, followed by a field holding
        // 1. Base 10 starts with "10,0;1", and base 5 ends with "20,0;1".
        for (int i = 0; i < 16; ++i)
            t += QStringLiteral(";%1;1").arg(QString::number(base + i, 'f', 1).replace(u'.', u','));
        t += QStringLiteral("\r\n");
    }
    return t;
}

}  // namespace

// SetUp creates a separate database on the PostgreSQL test server and fills it with three
// measurements. Settings() describes how to reach it, and Picker() builds the dialog with its name
// lookup and message box replaced by hooks, so the tests can see what was looked up and what was
// reported. Without a server SetUp returns early and Lab stays null, which is why each test checks
// for a skip first.
class CvLabGetData : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto server = RequirePgTestServer();
        if (!server)
            return;
        Server = *server;
        Lab = std::make_unique<TqorPgTestDatabase>(Server, QStringLiteral("valid_cvlab"));
        ASSERT_TRUE(Lab->Ok()) << Lab->Error().toStdString();
        QSqlDatabase db = Lab->Connect(QStringLiteral("valid_cvlab_setup"));
        {
            // The query lives in its own block so that it is gone before the connection is closed.
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral(
                "CREATE TABLE cv_object_data_measured (object_sn VARCHAR(6), measured_at TIMESTAMP, inserted_at TIMESTAMP, "
                "description TEXT, inserted_by NUMERIC(12), measured_by NUMERIC(12), measured_data TEXT, processed_at TIMESTAMP)")));
            const QDateTime t(QDate(2024, 6, 1), QTime(8, 0));
            // The older row of 123456 goes in first and another serial lies between the two, so
            // neither insertion order nor an unfiltered list could pass for "one serial, newest
            // first". The different bases make each measurement recognizable by its text.
            const struct {
                const char* sn;
                int day;
                const char* description;
                double base;
            } rows[] = {{"123456", 1, "starší", 10}, {"654321", 2, "jiný objekt", 30}, {"123456", 3, "novější", -20}};
            for (const auto& r : rows) {
                ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO cv_object_data_measured (object_sn, measured_at, inserted_at, "
                                                     "description, measured_data) VALUES (?, ?, ?, ?, ?)")));
                q.addBindValue(QLatin1String(r.sn));
                // Day 1 is measured on 1 June at 8:00 and inserted a day later, so the two time
                // columns differ in every row.
                q.addBindValue(t.addDays(r.day - 1));
                q.addBindValue(t.addDays(r.day));
                q.addBindValue(QString::fromUtf8(r.description));
                q.addBindValue(MeasuredText(r.base, 3));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        db.close();
        QSqlDatabase::removeDatabase(QStringLiteral("valid_cvlab_setup"));
    }
    RLabDbSettings Settings() const
    {
        RLabDbSettings s;
        s.Host = Server.Host;
        s.Domain = QStringLiteral("lab.example");
        s.Database = Lab->Name();
        s.User = Server.User;
        s.Password = Server.Password;
        s.LocalPort = 1;  // would fail: the test server is reached as a remote address
        s.RemotePort = Server.Port;
        return s;
    }
    // The hooks capture the fixture, so the dialog must not outlive the test that asked for it.
    // They have to be set before Init, which does the lookup and the connecting.
    std::unique_ptr<TfmCVLAB_GetData> Picker(RLabDbSettings s)
    {
        auto p = std::make_unique<TfmCVLAB_GetData>(nullptr, std::move(s));
        // Records the host it was asked for and gives a fixed answer. The connection itself goes
        // to Host; the answer decides between LocalPort and RemotePort.
        p->Resolve = [this](const QString& host) {
            Resolved << host;
            return QStringLiteral("10.0.0.1");
        };
        p->ShowMessage = [this](const QString& t) { Messages << t; };
        return p;
    }
    TqorPgTestServer Server;
    std::unique_ptr<TqorPgTestDatabase> Lab;
    QStringList Messages, Resolved;
};

TEST_F(CvLabGetData, OneSerialNewestFirstAndAll)
{
    if (IsSkipped() || HasFatalFailure()) return;
    auto p = Picker(Settings());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Výběr naměřených dat"));
    EXPECT_EQ(p->edId->text(), QStringLiteral("000000"));
    p->Init(QStringLiteral("123456"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // The name looked up is the Domain setting, not the Host.
    EXPECT_EQ(Resolved, QStringList{QStringLiteral("lab.example")});
    // FPort shows that the remote port was chosen; LocalPort 1 would have failed to connect.
    EXPECT_EQ(p->FPort, Server.Port);
    EXPECT_EQ(p->edId->text(), QStringLiteral("123456"));
    ASSERT_EQ(p->qData->RecordCount(), 2);
    EXPECT_EQ(p->qData->FieldByName(QStringLiteral("description")).AsString(), QStringLiteral("novější"));
    EXPECT_TRUE(p->findChild<QPlainTextEdit*>(QStringLiteral("memData"))->toPlainText().contains(QStringLiteral("-20,0")));
    // Choosing the other row shows its text.
    p->grData->selectRow(1);
    EXPECT_EQ(p->qData->FieldByName(QStringLiteral("description")).AsString(), QStringLiteral("starší"));
    EXPECT_TRUE(p->memData->toPlainText().contains(QStringLiteral("10,0;1")));
    // "Zobrazit vše": every serial.
    p->findChild<QPushButton*>(QStringLiteral("btnShowAll"))->click();
    EXPECT_EQ(p->qData->RecordCount(), 3);
    // "Zpracováno" does nothing; "Vybrat" closes with OK.
    p->findChild<QPushButton*>(QStringLiteral("btnProcessed"))->click();
    // result() is 0 until the dialog is accepted, so 0 here shows that the button did not close it
    // with OK.
    EXPECT_EQ(p->result(), 0);
    p->findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
    EXPECT_EQ(p->result(), int(QDialog::Accepted));
}

TEST_F(CvLabGetData, RefusedLoginIsReportedAndTheWindowStays)
{
    if (IsSkipped() || HasFatalFailure()) return;
    RLabDbSettings s = Settings();
    // Both the user and the password are wrong, so the login fails whichever the server checks
    // first.
    s.Password = QStringLiteral("wrong-%1").arg(Server.Password);
    s.User = QStringLiteral("nobody_here");
    auto p = Picker(s);
    p->Init(QStringLiteral("123456"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Spojení s databází laboratoře selhalo")));
    // The message may describe the failure but must not carry the password that was tried.
    EXPECT_FALSE(Messages[0].contains(s.Password));
    EXPECT_FALSE(p->qData->Active());
    EXPECT_EQ(p->result(), 0);
}

TEST_F(CvLabGetData, AnUnsetServerIsNamedAndNothingIsTried)
{
    if (IsSkipped() || HasFatalFailure()) return;
    RLabDbSettings s = Settings();
    // A host of blanks counts as unset. The domain is cleared too, so no other address is left to
    // fall back on.
    s.Host = QStringLiteral("  ");
    s.Domain.clear();
    auto p = Picker(s);
    p->Init(QStringLiteral("123456"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QStringLiteral("Databáze laboratoře není nastavena: v konfiguraci chybí adresa jejího serveru "
                                          "(CvLabHost)."));
    // The check for a missing server comes before the name lookup, so the hook was not called.
    EXPECT_TRUE(Resolved.isEmpty());
    EXPECT_FALSE(p->qData->Active());
    EXPECT_EQ(p->result(), 0);
}

// Runs the import frame with a hook in place of the picker dialog, so these tests need no
// laboratory database and can run on both engines.
class ValImportAuto : public ValFixture {
protected:
    void SetUp() override { SetUpVal(); }
};

TEST_P(ValImportAuto, PickedMeasurementIsLoaded)
{
    if (!InstallationReady()) return;
    TfrValidationImport frame(nullptr, Cv.get());
    frame.Hooks = ScriptedHooks();
    frame.FqorObjectDestination = Object;
    frame.Initialize();
    QString asked;
    // The hook notes the serial it is given and returns a text as if the user had picked it;
    // std::nullopt would mean the user cancelled.
    frame.PickMeasuredData = [&](const QString& sn) -> std::optional<QString> {
        asked = sn;
        return MeasuredText(5, 4);
    };
    ASSERT_TRUE(frame.LoadAuto());
    EXPECT_EQ(asked, QStringLiteral("123456"));
    const RValRows rows = frame.Rows();
    ASSERT_EQ(rows.size(), 4u);
    // The last sensor holds base + 15, so 5 + 15 = 20.
    EXPECT_DOUBLE_EQ(rows[3].P[15], 20.0);
    // The end of the import range follows the last row: four rows a minute apart from 8:00 end at
    // 8:03.
    EXPECT_EQ(frame.dtImportTo->dateTime(), QDateTime(QDate(2024, 6, 1), QTime(8, 3)));
    // A text of fewer than 12 lines holds no data: the table stays.
    frame.PickMeasuredData = [](const QString&) -> std::optional<QString> { return QStringLiteral("a\nb\n"); };
    EXPECT_FALSE(frame.LoadAuto());
    // The four rows are those of the first load; a refused text must not clear them.
    EXPECT_EQ(frame.Rows().size(), 4u);
    // "Zrušit" in the picker changes nothing.
    frame.PickMeasuredData = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    EXPECT_FALSE(frame.LoadAuto());
    EXPECT_EQ(frame.Rows().size(), 4u);
}

LAB_ENGINES(ValImportAuto);
