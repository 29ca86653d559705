// The print and export dialog driven by its control names against the demo
// installation (SQLite and PostgreSQL): the journal lock, the questions of
// the text export, the bytes it writes, the validation record with its hash
// (checked with coreutils), its storage and sending, and the e-mail.
#include "print_fixture.h"

#include "../comm/comm_test_support.h"
#include "comm/u_http_mail.h"
#include "core/data/dm_main.h"
#include "core/util/u_string_utils.h"
#include "printing/fm_print_export.h"
#include "views/chart/u_chart.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The demo customer as the main data module sees it.
class TDemoCustomer : public IqorActualCustomer {
public:
    // The wrapped customer is borrowed, not owned, so it has to outlive this adapter. The id and
    // connection name are read from it at each call, while the other answers are fixed values.
    explicit TDemoCustomer(TqorCustomer* c) : C(c) {}
    int CustomerId() const override { return C->ci.customer_id; }
    QString CustomerName() const override { return QString(); }
    QString DatabaseName() const override { return QString(); }
    // Derived from the wrapped customer's own connection data, so code working through the main
    // data module reaches the same server database that ServerValue later reads in the validation
    // test.
    QString RemoteConnectionName() const override { return C->DbMain()->ServerConnectionName(C->ci); }
    int ClientId() const override { return 1; }
    int UserID() const override { return 1; }
    void SetUserID(int) override {}
    QString UserFullname() const override { return QString(); }
    void SetUserFullname(const QString&) override {}
    std::vector<TqorLocationBase*> LocationList() const override { return {}; }
    std::vector<TqorDatalogger*> DataloggerList() const override { return {}; }
    TqorCustomer* C;
};

// Holds the small table, the parameter list and the dialog for one test, and records what the
// dialog asks and announces. Tests either call Open() or build Params and Dlg themselves when they
// need another request.
class PrintExport : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        // Returning leaves only SetUp, so the test bodies repeat the check before they touch the
        // table or the dialog.
        if (!InstallationReady())
            return;
        ASSERT_TRUE(Dir.isValid());
        // Four of these names get a Czech caption in the export, for example "p0" becomes "hodnota
        // 0". "note" keeps its own name, and "time_date" does not appear in the exported file at
        // all.
        Table = std::make_unique<TqorReportTable>(QStringList{QStringLiteral("RecId"), QStringLiteral("time_datalogger"),
                                                              QStringLiteral("time_date"), QStringLiteral("p0"),
                                                              QStringLiteral("s0"), QStringLiteral("note")});
        // The text begins with "=", which a spreadsheet would run as a formula. The export has to
        // put an apostrophe in front of it.
        Table->AppendRow({1, QDateTime(QDate(2026, 1, 5), QTime(10, 0)), QDate(2026, 1, 5), -18.5, 1,
                          QStringLiteral("=SUM(A1)")});
        // Non-ASCII letters, the semicolon and the double quotes in one value exercise the code
        // page, the quoting and the doubling of quotes together.
        Table->AppendRow({2, QDateTime(QDate(2026, 1, 5), QTime(10, 1)), QDate(2026, 1, 5), 4.25, 7,
                          QStringLiteral("dveře; \"otevřeny\"")});
    }
    void TearDown() override
    {
        // The dialog holds bare pointers to Print, to the parameter list and, through the list, to
        // the table and the chart. It therefore goes first, before the base class tears down.
        Dlg.reset();
        PrintFixture::TearDown();
    }

    // The dialog over the small table as an object data request.
    TPrintExport& Open(bool withChart = true)
    {
        // Kept in a member because the dialog goes on using the caller's list after SetParams.
        // PrintTabBuildsTheRequest reads back the items that the dialog adds to it.
        Params = std::make_unique<TqorParamList>();
        Params->Add(1, FirstObject());
        Params->Add(22, Table.get());
        if (withChart)
            Params->Add(24, &Chart);
        // The start is exactly midnight and the end is not. The validation record prints the first
        // as a bare date, "05.01.2026", and the second with its time, "06.01.2026 08:30:15".
        Params->Add(20, nullptr, QVariantList{QDateTime(QDate(2026, 1, 5), QTime(0, 0)),
                                              QDateTime(QDate(2026, 1, 6), QTime(8, 30, 15))});
        Params->Add(33, nullptr, 1);
        Dlg = std::make_unique<TPrintExport>();
        Dlg->Printer = Print.get();
        // Answer is read when the question comes, not when the dialog is opened, so a test may
        // still change it after Open().
        Dlg->Ask = [this](const QString& q) {
            Questions << q;
            return Answer;
        };
        Dlg->Inform = [this](const QString& t) { Notices << t; };
        Dlg->SetParams(Params.get());
        return *Dlg;
    }
    // Finds a control anywhere below the dialog by its object name. A missing control is reported
    // with that name, but the expectation does not stop the test and the null pointer still goes
    // back to the caller.
    template <class T>
    T* Child(const char* name)
    {
        T* w = Dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Out() const { return Dir.filePath(QStringLiteral("export.txt")); }
    // Reads raw bytes, so line ends and the code page can be compared exactly. A missing file
    // gives an empty array, the same as an empty file.
    QByteArray ReadOut() const
    {
        QFile f(Out());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TqorReportTable> Table;
    std::unique_ptr<TqorParamList> Params;
    std::unique_ptr<TPrintExport> Dlg;
    // Declared after Dlg and so destroyed before it by the language's own order. The reset in
    // TearDown makes sure that the dialog is already gone by then.
    TqorChart Chart;
    QStringList Questions, Notices;
    bool Answer = true;
};

// A request of kind 5 has only rows to print, so the dialog must fix the choice to the table and
// lock the controls that would change it. The list is declared before the dialog and so outlives
// it.
TEST_P(PrintExport, JournalCannotBeSwitchedToAChart)
{
    if (!InstallationReady())
        return;
    TqorParamList pl;
    pl.Add(5, Table.get());
    pl.Add(20, nullptr, QVariantList{From, To});
    TPrintExport dlg;
    dlg.SetParams(&pl);
    auto* chart = dlg.findChild<QRadioButton*>(QStringLiteral("rbChart"));
    auto* table = dlg.findChild<QRadioButton*>(QStringLiteral("rbTable"));
    auto* columns = dlg.findChild<QSpinBox*>(QStringLiteral("seColumns"));
    auto* ratio = dlg.findChild<QComboBox*>(QStringLiteral("cbRatio"));
    EXPECT_FALSE(chart->isEnabled());
    EXPECT_FALSE(chart->isChecked());
    EXPECT_TRUE(table->isChecked());
    // The locked controls must also show neutral values, one column and the first ratio, whatever
    // their usual defaults are.
    EXPECT_EQ(columns->value(), 1);
    EXPECT_FALSE(columns->isEnabled());
    EXPECT_EQ(ratio->currentIndex(), 0);
    EXPECT_FALSE(ratio->isEnabled());
    // Defaults of the other tabs.
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edObjectId"))->text(), QStringLiteral("000000"));
    EXPECT_TRUE(dlg.findChild<QRadioButton*>(QStringLiteral("rbLandscape"))->isChecked());
    // The comma is preselected, which is why the byte test picks the semicolon itself before it
    // exports.
    EXPECT_TRUE(dlg.findChild<QRadioButton*>(QStringLiteral("rbComma"))->isChecked());
    EXPECT_EQ(dlg.findChild<QTabWidget*>(QStringLiteral("pcMain"))->currentIndex(), 0);
}

// Runs two requests over one parameter list, first a table and then a chart. This shows both what
// the dialog adds for a choice and what it takes away again when the choice changes.
TEST_P(PrintExport, PrintTabBuildsTheRequest)
{
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    const TqorObjectListData* data = LoadData(o);
    Chart.Initialize(o);
    // The chart is initialized for the object and filled for the period before it enters the list,
    // because the second request prints it.
    Chart.Prepare(&data->Chart, From, To);
    Params = std::make_unique<TqorParamList>();
    Params->Add(1, o);
    Params->Add(22, data);
    Params->Add(24, &Chart);
    Params->Add(20, nullptr, QVariantList{From, To});
    Params->Add(33, nullptr, 1);
    Dlg = std::make_unique<TPrintExport>();
    Dlg->Printer = Print.get();
    Dlg->SetParams(Params.get());
    Child<QRadioButton>("rbTable")->setChecked(true);
    Child<QSpinBox>("seColumns")->setValue(2);
    Child<QCheckBox>("cbBold")->setChecked(true);
    Child<QPushButton>("bPreview")->click();
    // Preview and print both end in a shown report here, so the counter goes to 1 now and to 2
    // after bPrint.
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Params->GetItemByType(34)->ValueV.toInt(), 2);
    EXPECT_TRUE(Params->GetItemByType(35));
    // Item 25 carries the orientation: 1 for landscape, which is the preselected choice, and 0
    // once rbPortrait is checked below.
    EXPECT_EQ(Params->GetItemByType(25)->ValueV.toInt(), 1);
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectTable_10"));
    // Back to the chart: the table items go.
    Child<QRadioButton>("rbChart")->setChecked(true);
    Child<QRadioButton>("rbPortrait")->setChecked(true);
    Child<QPushButton>("bPrint")->click();
    EXPECT_EQ(Shown, 2);
    // A leftover item 34 would turn the next request into a table again, since the template choice
    // takes the table template whenever kind 1 comes with that item.
    EXPECT_FALSE(Params->GetItemByType(34));
    EXPECT_FALSE(Params->GetItemByType(35));
    EXPECT_EQ(Params->GetItemByType(25)->ValueV.toInt(), 0);
    EXPECT_EQ(Params->GetItemByType(26)->ValueV.toInt(), 2);
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectChart_10"));
}

TEST_P(PrintExport, SeparatorQuestionsAndRefusals)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* separator;
        int decimal;  // 0 ".", 1 ","
        // Typed into edOther in all cases, but it matters only when rbOther is checked.
        QString other;
        bool answer;
        int questions;
        bool written;
    };
    const Case cases[] = {
        {"rbSemicolon", 1, {}, true, 0, true},  // "Středník" with "," asks nothing
        {"rbComma", 1, {}, false, 1, false},    // "Čárka (CSV)" with "," asks; No ends it
        {"rbComma", 1, {}, true, 1, true},
        {"rbOther", 0, QStringLiteral("  "), true, 0, false},  // an empty "Jiný:" is refused
        {"rbOther", 0, QStringLiteral(" #x"), true, 0, true},
    };
    for (const Case& k : cases) {
        // Without the removal, the file written by one case would count for the next. The refused
        // blank separator, for instance, follows a case that does write.
        QFile::remove(Out());
        Questions.clear();
        Notices.clear();
        // A new dialog for each case, so that no control keeps the state of the case before.
        Open();
        Answer = k.answer;
        Child<QRadioButton>(k.separator)->setChecked(true);
        Child<QComboBox>("cbDecimal")->setCurrentIndex(k.decimal);
        Child<QLineEdit>("edOther")->setText(k.other);
        Child<QLineEdit>("edFile")->setText(Out());
        Child<QPushButton>("bExport")->click();
        EXPECT_EQ(Questions.size(), k.questions) << k.separator;
        EXPECT_EQ(QFile::exists(Out()), k.written) << k.separator;
        // A refusal must be explained to the user. The declined question needs no notice, because
        // the user ended the export himself.
        if (!k.written && QString(k.separator) == QLatin1String("rbOther"))
            EXPECT_FALSE(Notices.isEmpty());
    }
    // "#" was taken as the separator.
    EXPECT_TRUE(ReadOut().startsWith(ToAnsi(QString::fromUtf8("číslo záznamu#datum a čas#hodnota 0#stav 0#note"))))
        << ReadOut().toStdString();
}

TEST_P(PrintExport, TextExportBytes)
{
    if (!InstallationReady())
        return;
    Open();
    Child<QRadioButton>("rbSemicolon")->setChecked(true);
    Child<QComboBox>("cbDecimal")->setCurrentIndex(1);
    Child<QLineEdit>("edFile")->setText(Out());
    Child<QPushButton>("bExport")->click();
    // With a decimal comma -18.5 becomes "-18,5" and gets no apostrophe, while "=SUM(A1)" does.
    // The note holding the separator is put in quotes and its own quotes are doubled, so it ends
    // in three quote characters: two for the inner one and one that closes the field.
    const QByteArray expected = ToAnsi(QString::fromUtf8(
        "číslo záznamu;datum a čas;hodnota 0;stav 0;note\r\n"
        "1;05.01.2026 10:00:00;-18,5;1;'=SUM(A1)\r\n"
        "2;05.01.2026 10:01:00;4,25;7;\"dveře; \"\"otevřeny\"\"\"\r\n"));
    EXPECT_EQ(ReadOut(), expected);
    // Checks the expectation itself. Had ToAnsi produced UTF-8, these two bytes would be missing
    // even if the file agreed with the expected text.
    EXPECT_TRUE(expected.contains("\xe8\xed")) << "windows-1250 bytes of \"čí\"";
    // The list is searched for a whole entry, so the trailing blank belongs to the expected
    // notice.
    EXPECT_TRUE(Notices.contains(QStringLiteral("Export dokončen ")));

    // Unchecking every field writes empty lines; without the header only the rows.
    Answer = true;
    // The same dialog goes on, with its file name and separator kept. Two rows without fields and
    // without a header leave just two line ends.
    Child<QPushButton>("bUncheckAll")->click();
    Child<QCheckBox>("cbHeader")->setChecked(false);
    Child<QPushButton>("bExport")->click();
    EXPECT_EQ(ReadOut(), QByteArray("\r\n\r\n"));
}

// Rows whose reading fails part-way, as a lost connection would.
class TBrokenRows : public IqorDataTable {
public:
    int ColumnCount() const override { return 1; }
    QString ColumnName(int) const override { return QStringLiteral("p0"); }
    int RowCount() const override { return 3; }
    QVariant Value(int row, int) const override
    {
        // Rows 0 and 1 are delivered before the failure, so the export has already produced output
        // when the exception arrives.
        if (row == 2)
            throw EqorError(QString::fromUtf8("Spojení se serverem bylo přerušeno"));
        return 1.5;
    }
};

// An export that breaks off must leave the previous file byte for byte, tell the user the reason
// and remove what it had begun to write.
TEST_P(PrintExport, FailedExportKeepsTheOldFile)
{
    if (!InstallationReady())
        return;
    QFile f(Out());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content\r\n");
    f.close();
    TBrokenRows broken;
    TqorParamList pl;
    pl.Add(1, FirstObject());
    pl.Add(22, static_cast<IqorDataTable*>(&broken));
    Dlg = std::make_unique<TPrintExport>();
    // Agrees to everything, so no question can end the export before it reaches the failing row.
    Dlg->Ask = [](const QString&) { return true; };
    Dlg->Inform = [this](const QString& t) { Notices << t; };
    Dlg->SetParams(&pl);
    Child<QLineEdit>("edFile")->setText(Out());
    Child<QPushButton>("bExport")->click();
    EXPECT_EQ(ReadOut(), QByteArray("old content\r\n"));
    // Exactly one notice means that no message of success came along with the error. It also
    // guards the index used below.
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_TRUE(Notices[0].contains(QString::fromUtf8("Spojení se serverem bylo přerušeno"))) << Notices[0].toStdString();
    // A partly written file under another name in this folder would show up in the listing.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.txt")});  // no leftovers
}

TEST_P(PrintExport, ValidationRecordHashStoredAndSent)
{
    if (!InstallationReady())
        return;
    Open();
    Child<QLineEdit>("edObjectId")->setText(QStringLiteral("123456"));
    Child<QLineEdit>("edDescription")->setText(QString::fromUtf8("Mrazák č. 3"));
    // Built straight from the controls and the table, without a click and without writing a file.
    const QByteArray record = Dlg->ValidationRecord();
    const QByteArray head = ToAnsi(QString::fromUtf8("Export Tavrin: DM\r\nID:123456\r\nPopis:Mrazák č. 3\r\nReg:°C \r\n"
                                                     "Dif:+/-\r\nZap:%\r\nOD:05.01.2026\r\nDO:06.01.2026 08:30:15\r\n"
                                                     "***\r\n"));
    EXPECT_TRUE(record.startsWith(head)) << record.toStdString();
    // MD5 of the bytes as upper-case hex, then SHA-1 of those 32 characters.
    const QByteArray md5 = RunTool(QStringLiteral("md5sum"), {}, record).left(32).toUpper();
    ASSERT_EQ(md5.size(), 32);
    const QByteArray sha = RunTool(QStringLiteral("sha1sum"), {}, md5).left(40).toUpper();
    EXPECT_EQ(TPrintExport::ValidationHash(record), sha);

    // The record of an empty dataset still holds the header lines.
    Table->Clear();
    Child<QCheckBox>("cbHeader")->setChecked(false);
    EXPECT_EQ(Dlg->ValidationRecord(), head);

    // Stored through the main data module and sent to the local service.
    TMainDataModule dm;
    // The global pointer takes the address of a local object, so it is set back to null before
    // this function ends.
    MainDataModule = &dm;
    TDemoCustomer customer(Customer());
    dm.CustomerChange(&customer);
    dm.SetServiceApiCredentials(QStringLiteral("KEY"), QStringLiteral("TOKEN"));
    SetServiceApiTransport({&HttpPostTextFileProxy2});
    TScriptServer server;
    // The script answers in the given order, accepting the first upload and refusing the second.
    // Both clicks below depend on that order.
    ASSERT_TRUE(server.Start(QStringLiteral("service_api_server.py"),
                             {Dir.filePath(QStringLiteral("requests.jsonl")), QStringLiteral("ok,refused")}))
        << server.Output().toStdString();
    dm.ServiceApiBase = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    // A fresh dialog with default controls, over the table that is still empty. The ID entered
    // next is the key by which the stored hash is looked up.
    Open();
    Child<QLineEdit>("edObjectId")->setText(QStringLiteral("654321"));
    Child<QPushButton>("bExportMeasured")->click();
    EXPECT_EQ(Child<QLabel>("lValidationInfo")->text(), QString::fromUtf8(" Úspěšně odesláno: 1 souboru"));
    const QVariant stored = ServerValue(QStringLiteral("SELECT hash FROM cv_object_measured_validation WHERE object_sn = :sn"),
                                        {{QStringLiteral("sn"), QStringLiteral("654321")}});
    // The record is built a second time for the comparison, which works only because nothing in it
    // changes from one call to the next, such as the moment of export.
    EXPECT_EQ(stored.toString().toLatin1(), TPrintExport::ValidationHash(Dlg->ValidationRecord()));
    // The next record is refused by the service.
    Child<QPushButton>("bExportMeasured")->click();
    EXPECT_EQ(Child<QLabel>("lValidationInfo")->text(), QString::fromUtf8(" Chyba při odesílání"));
    SetServiceApiTransport({});
    MainDataModule = nullptr;
}

TEST_P(PrintExport, MailWithTheChartThroughTheMailClient)
{
    if (!InstallationReady())
        return;
    // No chart: nothing is prepared.
    Open(false);
    Child<QPushButton>("bSendData")->click();
    EXPECT_TRUE(Notices.contains(QString::fromUtf8("Zpráva neobsahuje graf, data nelze odeslat")));

    // A stand-in mail client on PATH records its arguments and the attachment.
    const QString bin = Dir.filePath(QStringLiteral("bin"));
    QDir().mkdir(bin);
    const QString log = Dir.filePath(QStringLiteral("mail.log"));
    QFile script(bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes each argument on a line of its own, then the first five bytes of the file named after
    // --attach. The bytes must be taken while the script runs, because the attachment is deleted
    // afterwards.
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n"
                                "while [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then head -c 5 \"$2\" >> '%1'; "
                                "echo >> '%1'; fi; shift; done\n")
                     .arg(log)
                     .toUtf8());
    // Linux refuses to execute a file that is still open for writing, and closing also flushes the
    // text.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder is put in front so that this client is found before an installed one. The old
    // path stays behind it because the script itself needs tools such as head.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    Chart.resize(800, 400);
    Chart.Initialize(FirstObject());
    Open(true);
    Dlg->SupportAddress = QStringLiteral("podpora@example.cz");
    Child<QPlainTextEdit>("meProblem")->setPlainText(QStringLiteral("Teplota kolísá"));
    Child<QLineEdit>("edName")->setText(QStringLiteral("Jan"));
    // The log is read right after the click, so the dialog has to wait for the mail client to
    // finish before it returns.
    Child<QPushButton>("bSendData")->click();
    qputenv("PATH", path);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An argument with line breaks, such as the message body, spreads over several entries. The
    // checks below therefore ask for whole lines, not for whole arguments.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Posouzení dat"))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("podpora@example.cz")));
    EXPECT_TRUE(lines.contains(QStringLiteral("%PDF-")));  // the attached chart
    EXPECT_TRUE(lines.contains(QStringLiteral("Jan")));
    // If --attach were absent, indexOf would give -1 and this would be the first logged line,
    // which then fails the check of the file name.
    const QString attached = lines.value(lines.indexOf(QStringLiteral("--attach")) + 1);
    EXPECT_TRUE(attached.endsWith(FirstObject()->FieldStr(QStringLiteral("object_sn")) + QStringLiteral(".pdf")));
    EXPECT_FALSE(QFile::exists(attached));  // the temporary folder is gone
}

// TEST_P only defines the tests. They run once the suite is instantiated with its parameters.
PRINT_ENGINES(PrintExport);

}  // namespace
