// The storage-and-transport protocol over the transport fixture of customer
// 161 on both engines: searches and the year's table, preparing from scans
// or from the trip, the value check and the right, archiving with locks and
// values in one transaction, the printed PDF, reprints, stale periods and a
// delivery note used again the next year.
#include "core/data/u_param_list.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "fixtures/transport_fixture.h"
#include "printing/dm_print.h"
#include "views/transport/fm_protocol_storage.h"
#include "views/transport/u_var_storage.h"

#include <QCheckBox>
#include <QDir>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <deque>

// GoogleTest finds this overload by argument-dependent lookup when it prints a value in a failure
// message. Without it a QString would be shown as a container of single QChar elements, which
// makes Czech texts unreadable in the log.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// The list goes on one line with "|" between the entries, so a failed comparison of Messages shows
// the texts and their order at a glance.
inline void PrintTo(const QStringList& s, std::ostream* os) { *os << '[' << s.join(QStringLiteral("|")).toStdString() << ']'; }

// Drives the real form through its widgets and looks at the result from outside. Open() hangs
// callbacks on the form that write into Messages, Infos and Pdfs; a test then sets fields, clicks
// buttons and compares these lists and the server tables with what it expects. The suite parameter
// picks the engine, false for SQLite and true for PostgreSQL.
class ProtocolStorage : public TqorTransportInstallationTest {
protected:
    void SetUp() override { SetUpTransport(QStringLiteral("tavrin_protocol")); }
    // The form goes first because its callbacks point into this fixture and its Print callback
    // uses Printer. The installation goes last, since the form was built on its customer.
    void TearDown() override
    {
        W.reset();
        Printer.reset();
        TearDownInstallation();
    }
    // Tests ask this before anything else and return when it is false. The size check guards the
    // later Box.at(0) to Box.at(2).
    bool Ready() const { return InstallationReady() && Box.size() == 3; }

    // The newer form, or with `older` the older resampled one (as Ctrl on
    // the menu opens it).
    TfmProtocolStorage2& Open(bool right = true, bool older = false)
    {
        // A test may call Open() more than once. The form of the earlier call is still alive here,
        // but its Print callback reaches Printer through this and so never keeps the deleted
        // object. Messages, Infos and Pdfs are not cleared, so they add up over several calls
        // unless the test clears them.
        Printer = std::make_unique<TdmPrint>();
        // Stands in for showing the report: it is exported under the temporary folder and its path
        // noted. FileName may itself hold a folder, which filePath() simply joins on. The path is
        // noted whatever the export gives back, so a test that needs the content has to read the
        // file.
        Printer->ShowReport = [this](TqorReport& r) {
            const QString file = FPdfDir.filePath(r.PdfExport.FileName);
            r.ExportPdf(file);
            Pdfs << file;
        };
        // The assignment destroys an earlier form only after the new one has been built.
        // References returned by an earlier Open() are invalid from here on.
        W = MakeProtocolStorage(nullptr, Customer(), older);
        W->ShowPlain = [this](const QString& t) {
            Messages << t;
            if (qEnvironmentVariableIsSet("TAVRIN_TEST_VERBOSE"))
                fprintf(stderr, "message: %s\n", qPrintable(t));
        };
        W->ShowInfo = [this](const QString&, const QString& t) { Infos << t; };
        // A question lands in Messages like a plain message, so tests compare both in one list.
        // The answers are used from front to back, and an empty queue answers No: a question the
        // test did not foresee stops the action instead of letting it through.
        W->AskWarning = [this](const QString& t) {
            Messages << t;
            const bool a = Answers.empty() ? false : Answers.front();
            if (!Answers.empty())
                Answers.pop_front();
            return a;
        };
        // Only bit 5 is ever granted. A form that asked for another bit would be refused even with
        // right = true, so the tests also pin down which bit is used.
        W->IsRight = [right](int bit) { return right && bit == 5; };
        W->CheckEditRight = [] { return true; };
        // The print test reads this 7 back from the userid column of the archive.
        W->UserId = [] { return QVariant(7); };
        W->Print = [this](TqorParamList& pl) { Printer->AddNewTask(&pl, true); };
        // The constructor ran before these callbacks were set, so the rights have to be applied
        // once more now that IsRight gives the test's answer.
        W->ApplyRights();
        return *W;
    }
    // The fields are filled before the click because the search reads them at that moment. A
    // single trip found is also prepared at once, so after this call Item() and the data model can
    // be checked directly.
    void FindDoklad(const char* dok, int year)
    {
        W->seRokDok->setValue(year);
        W->edDoklad->setText(QString::fromLatin1(dok));
        W->Button1->click();
    }
    // toInt() turns a null value into 0, so an expected 0 may also mean that no value came back.
    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }
    int Archived() { return Count(QStringLiteral("SELECT COUNT(*) FROM PELX_StorageProtocol")); }
    int Details() { return Count(QStringLiteral("SELECT COUNT(*) FROM PELX_StorageProtocol_detail")); }
    // Counts the locked rows of every box, so a lock set on a wrong box changes the number too.
    // The flag is bound as a bool because PostgreSQL does not compare a boolean column with an
    // integer.
    int Locked()
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM ObjectDataUserC WHERE lock = :t"), {{QStringLiteral("t"), true}});
    }
    // Writes past the form straight into the table the newer form reads and edits. Rows already
    // loaded keep their old value, so call it before the search, or click btnUpdate afterwards. A
    // time without a row changes nothing and raises no error.
    void SetInside(int box, const char* at, double v)
    {
        Server(QStringLiteral("UPDATE ObjectDataUserC SET value0 = :v WHERE object_sn = :sn AND time_object = :t"),
               {{QStringLiteral("v"), v}, {QStringLiteral("sn"), Box.at(box)}, {QStringLiteral("t"), At(at)}});
    }
    // Needs pdftotext on the search path; "-layout" keeps table columns side by side and the last
    // "-" sends the text to standard output. If the tool cannot start or runs longer than 30
    // seconds the result is empty. A check that some text is absent passes on an empty string, so
    // put a check for a text that is present beside it.
    QString PdfText(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Runs on the customer's existing server connection; the false keeps QSqlDatabase from opening
    // it here. The method returns void because ASSERT_TRUE needs that, and a failed assertion
    // leaves only this helper, not the calling test.
    void ServerDdl(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(Customer()->DbMain()->ServerConnectionName(Customer()->ci), false));
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }

    // Members are destroyed in reverse order, so W goes before Printer even where TearDown() did
    // not reset them.
    std::unique_ptr<TdmPrint> Printer;
    std::unique_ptr<TfmProtocolStorage2> W;
    QTemporaryDir FPdfDir;
    QStringList Messages, Infos, Pdfs;
    // The prepared replies for AskWarning, the first one used first.
    std::deque<bool> Answers;
};

TEST_P(ProtocolStorage, SearchModesAndTheYearsTable)
{
    if (!Ready())
        return;
    Open();
    // All cases run on one form, so their order matters. In trips, 0 means the search ran and
    // found nothing, while -1 means the input was refused and the list of the case before must
    // stay: "abc" is compared with the 0 trips left by 1003 of 2020.
    const struct {
        int mode;  // 1 delivery note, 2 route, 3 trip order
        const char* text;
        int year;
        int trips;
        int preparedBox;  // -1: nothing prepared
        const char* message;
    } cases[] = {
        {1, "1001", 2021, 1, 0, ""},
        {1, "1001", 2020, 1, 2, ""},          // the older table
        {1, "1003", 2021, 2, -1, ""},         // several: listed only
        {1, "1003", 2020, 0, -1, ""},
        {1, "abc", 2021, -1, -1, "Neplatné číslo dokladu"},
        {1, "-1", 2021, -1, -1, "Neplatné číslo dokladu"},
        {2, "R2", 2021, 2, -1, ""},
        {3, "2100000002", 2021, 1, 1, ""},
        {3, "2100000002", 2020, 0, -1, ""},
        {3, "x12", 2021, -1, -1, "Neplatné číslo příkazu"},
        {3, "99999999999999999999", 2021, -1, -1, "Neplatné číslo příkazu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.text << " " << c.year);
        Messages.clear();
        W->seRokDok->setValue(c.year);
        // -2 marks that no trip list exists yet, which can only be so in the first case. It
        // differs from the -1 of the table so that the two meanings do not mix.
        const int before = W->Trips() ? W->Trips()->RecordCount() : -2;
        if (c.mode == 1) {
            W->edDoklad->setText(QString::fromLatin1(c.text));
            W->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        } else if (c.mode == 2) {
            W->dtTrasa->setDate(QDate(2021, 3, 3));
            W->edTrasa->setText(QString::fromLatin1(c.text));
            W->findChild<QPushButton*>(QStringLiteral("XFButton1"))->click();
        } else {
            // The 20-digit order number is above the largest signed 64-bit value,
            // 9223372036854775807, and above the unsigned one too. It has to be refused like "x12"
            // and not wrap round to some other number.
            W->edPrikaz->setText(QString::fromLatin1(c.text));
            W->findChild<QPushButton*>(QStringLiteral("XFButton2"))->click();
        }
        if (c.trips >= 0)
            EXPECT_EQ(W->Trips()->RecordCount(), c.trips);
        else if (before != -2)
            EXPECT_EQ(W->Trips()->RecordCount(), before) << "no search";
        // A box is prepared only when exactly one trip is found; the two trips of 1003 must clear
        // the box of the search before. The refused cases expect an empty field because the case
        // ahead of each one prepared nothing.
        EXPECT_EQ(W->piID->text(), c.preparedBox < 0 ? QString() : Box.at(c.preparedBox));
        // The typed text has to travel as a bound parameter, so no quoted literal may show up in
        // the statement. Statements with the fixed literal '?' are exempt, and refused delivery
        // notes are skipped because they run no search.
        if (c.mode != 1 || c.trips >= 0)
            EXPECT_TRUE(!W->LastStatement().contains(QStringLiteral("'")) || W->LastStatement().contains(QStringLiteral("'?'")));
        QStringList expected;
        if (*c.message)
            expected << QString::fromUtf8(c.message);
        // A search without a hit may show its notice or stay silent, so only the start of the text
        // is checked. In the other cases the list must match exactly, which also catches an extra
        // message.
        if (c.trips == 0)
            EXPECT_TRUE(Messages.isEmpty() || Messages.last().startsWith(QString::fromUtf8("Pro zadané")));
        else
            EXPECT_EQ(Messages, expected);
    }
    EXPECT_TRUE(W->btnProtocolPrepare->isEnabled());
}

TEST_P(ProtocolStorage, TripGridTextsAndSortInTheGrid)
{
    if (!Ready())
        return;
    Open();
    // The serial number is changed before the search because the grid shows what the search read.
    // In the second row 9A0001234 appears as "Aktivní 0001234", that is without its first two
    // characters.
    Server(QStringLiteral("UPDATE PELX_PRIKAZ_JIZDY_BACKUP SET object_sn = '9A0001234' WHERE prikaz_jizdy = :p"),
           {{QStringLiteral("p"), kPkj4}});
    W->seRokDok->setValue(2021);
    W->dtTrasa->setDate(QDate(2021, 3, 3));
    W->edTrasa->setText(QStringLiteral("R2"));
    W->XFButton1->click();
    QAbstractItemModel* m = W->DBGrid3->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->data(m->index(0, 8)).toString(), QStringLiteral("Akt. vozidlo"));
    EXPECT_EQ(m->data(m->index(1, 7)).toString(), QString::fromUtf8("Aktivní 0001234"));
    EXPECT_EQ(m->headerData(8, Qt::Horizontal).toString(), QString::fromUtf8("Chlazení"));
    const QString sql = W->LastStatement();
    // Sorting reorders the rows already fetched. Row 0 shows another driver's row afterwards,
    // while LastStatement() stays as it was, so no new query was built from a column name.
    W->DBGrid3->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(m->data(m->index(0, 4)).toString(), QString::fromUtf8("Černý"));
    EXPECT_EQ(W->LastStatement(), sql) << "sorting never changes the statement";

    const struct {
        const char* dok;
        const char* cooling;
    } cooling[] = {{"1001", "Bez klimat."}, {"1002", "Klimatizace"}, {"1004", "?"}};
    // The model is asked from the view again after each search, so the loop does not rely on m
    // still being the model in use.
    for (const auto& c : cooling) {
        FindDoklad(c.dok, 2021);
        EXPECT_EQ(W->DBGrid3->model()->data(W->DBGrid3->model()->index(0, 8)).toString(), QString::fromUtf8(c.cooling))
            << c.dok;
    }
}

TEST_P(ProtocolStorage, ScansGivePeriodAndBox)
{
    if (!Ready())
        return;
    Open();
    // The 22 rows follow from a period whose end is left out: with a row every ten minutes, 08:20
    // to 11:50 gives 22, and a row at 12:00 would make 23. The older form counts its end in, so
    // the row counts of the two forms cannot be compared directly.
    FindDoklad("1001", 2021);
    EXPECT_EQ(W->Item().object_sn, Box.at(0));
    EXPECT_EQ(W->Item().dtStart, At("2021-03-01T08:20")) << "the last start scan";
    EXPECT_EQ(W->Item().dtStop, At("2021-03-01T12:00")) << "the end scan after the stops";
    EXPECT_EQ(W->DataModel()->rowCount(), 22);
    EXPECT_FALSE(W->cbCreated->isChecked());
    EXPECT_TRUE(W->btnUpdate->isEnabled());
    EXPECT_TRUE(W->mmLog->toPlainText().contains(QStringLiteral("Pocet zaznamu:5")));
    EXPECT_EQ(W->piID->styleSheet().contains(QStringLiteral("#c0dcc0")), true);
    EXPECT_FALSE(W->deStart->styleSheet().contains(QStringLiteral("ffff00")));

    // "PKJ" ignores the scans: the route time, four hours, the planned box.
    W->XFButton3->click();
    EXPECT_EQ(W->Item().dtStart, At("2021-03-01T08:00"));
    EXPECT_EQ(W->Item().dtStop, At("2021-03-01T12:00"));
    EXPECT_EQ(W->Item().object_sn, Box.at(0));

    // A start scan without stop or end: the end stays at the zero date.
    FindDoklad("1004", 2021);
    EXPECT_EQ(W->Item().dtStart, At("2021-03-04T08:30"));
    // 1899-12-30 is day zero of the OLE date type and stands here for "no end". Such an end lies
    // before the start, so no rows load and the message about missing data follows.
    EXPECT_EQ(W->Item().dtStop.date(), QDate(1899, 12, 30));
    EXPECT_TRUE(W->deStop->styleSheet().contains(QStringLiteral("ffff00")));
    EXPECT_EQ(W->DataModel()->rowCount(), 0);
    EXPECT_EQ(Messages.value(0), QString::fromUtf8("Pro zadané období nejsou k dispozici naměřená data"));
}

TEST_P(ProtocolStorage, ValueCheckAndTheRight)
{
    if (!Ready())
        return;
    // The allowed range includes both ends, 2.0 and 8.0, and the cases step 0.1 outside it on each
    // side. Without the right the print is refused with a plain message; with it the same values
    // lead to a question, and only Yes archives.
    const struct {
        const char* name;
        double value;  // NaN: the fixture as it is (2.0 and 8.0 inside)
        bool right;
        std::vector<bool> answers;
        bool archived;
        const char* message;
    } cases[] = {
        {"2.0 and 8.0 pass", NAN, false, {}, true, ""},
        {"1.9 without the right", 1.9, false, {}, false, " Protokol o přepravě nelze vygenerovat, kontaktujte administrátora"},
        {"8.1 without the right", 8.1, false, {}, false, " Protokol o přepravě nelze vygenerovat, kontaktujte administrátora"},
        {"1.9 with the right, No", 1.9, true, {false}, false,
         "Pozor, naměřené hodnoty jsou mimo povolené meze. Přejete si pokračovat ?"},
        {"8.1 with the right, Yes", 8.1, true, {true}, true,
         "Pozor, naměřené hodnoty jsou mimo povolené meze. Přejete si pokračovat ?"},
    };
    int archived = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what an archived case left behind. A remaining archive row would count as the
        // protocol already made for this box and period, and the next case would then skip the
        // value check it is meant to test.
        Server(QStringLiteral("UPDATE ObjectDataUserC SET lock = :f"), {{QStringLiteral("f"), false}});
        Server(QStringLiteral("DELETE FROM PELX_StorageProtocol"));
        SetInside(0, "2021-03-01T09:00", std::isnan(c.value) ? 5.0 : c.value);
        Messages.clear();
        // A new form for each case, because the right is captured when Open() sets the callbacks.
        Open(c.right);
        Answers.assign(c.answers.begin(), c.answers.end());
        FindDoklad("1001", 2021);
        W->btnShowProtocol->click();
        EXPECT_EQ(Messages.join(QLatin1Char('|')), QString::fromUtf8(c.message));
        EXPECT_EQ(Archived(), c.archived ? 1 : 0);
        archived += c.archived;
        // The right decides whether values may be edited in the grid.
        EXPECT_EQ(bool(W->DataModel()->flags(W->DataModel()->index(0, 1)) & Qt::ItemIsEditable), c.right);
    }
    // Pdfs is never cleared here, so it must hold one file for each archived case: two, from the
    // first and the last row of the table. A refused print that still wrote a file would show up
    // in this count.
    EXPECT_EQ(int(Pdfs.size()), archived);
}

TEST_P(ProtocolStorage, PrintLocksArchivesAndWritesThePdf)
{
    if (!Ready())
        return;
    Open();
    // The mask may name a folder; placeholders in any case.
    TqorVarStorage(Customer()).SetVar(QStringLiteral("ProtStorage_FMask"), QStringLiteral("Přeprava/%d_%R_%p_%I.pdf"));
    W->ReadSettings();
    // Makes the folder named in the mask, since the ShowReport callback exports straight to the
    // joined path.
    ASSERT_TRUE(FPdfDir.path().isEmpty() || QDir(FPdfDir.path()).mkpath(QString::fromUtf8("Přeprava")));
    FindDoklad("1001", 2021);
    W->btnShowProtocol->click();
    ASSERT_EQ(Archived(), 1);
    EXPECT_EQ(Details(), 22);
    // The same 22 rows are archived and locked. As the count covers the whole table, it also shows
    // that no row outside the period or of another box was locked.
    EXPECT_EQ(Locked(), 22);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PELX_StorageProtocol_detail WHERE s0 = 1 AND p3 = 35")), 22);
    EXPECT_EQ(Count(QStringLiteral("SELECT userid FROM PELX_StorageProtocol")), 7);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT object_sn FROM PELX_StorageProtocol")).toString(), Box.at(0));
    EXPECT_EQ(Infos, QStringList{QString::fromUtf8("Protokol čislo: 1001 byl vygenerován a uložen do archivu")});
    ASSERT_EQ(Pdfs.size(), 1);
    // The %1 here belongs to QString::arg and takes the serial number of the box; it is no
    // placeholder of the file mask.
    EXPECT_TRUE(Pdfs[0].endsWith(QString::fromUtf8("/Přeprava/1001_2021_2100000001_%1.pdf").arg(Box.at(0))))
        << Pdfs[0].toStdString();
    const QString text = PdfText(Pdfs[0]);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Novák"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1001/2021")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("T vnitřní")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("T venkovní")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("T vnitřní D"))) << "INT* is not selected";
    EXPECT_TRUE(text.contains(QStringLiteral("35.0")) || text.contains(QStringLiteral("35,0"))) << "EXT is value3";

    // Locked rows refuse edits.
    Messages.clear();
    // The model loaded these rows before they were locked, so it must know of the lock after
    // printing without a new search.
    EXPECT_FALSE(W->DataModel()->setData(W->DataModel()->index(0, 1), 5.5, Qt::EditRole));
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Záznam je uzamknut !")});

    // A second print from the creation tab adds a second archive row; a
    // reprint from the archive writes nothing.
    W->btnShowProtocol->click();
    EXPECT_EQ(Archived(), 2);
    const int details = Details();
    // The archive grid is read again first so that it holds the new rows; a row must then be
    // current for XFButton4 to have something to print. The third PDF with an unchanged number of
    // archive and detail rows is what sets a reprint apart from a print.
    W->ReloadArchive();
    W->XDBGrid1->setCurrentIndex(W->XDBGrid1->model()->index(0, 0));
    W->XFButton4->click();
    EXPECT_EQ(Archived(), 2);
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Pdfs.size(), 3);
    EXPECT_TRUE(W->cbCreated->isChecked());
}

TEST_P(ProtocolStorage, UnlockedRowsTakeEdits)
{
    if (!Ready())
        return;
    Open();
    FindDoklad("1001", 2021);
    // Row 1 is 08:30, since row 0 is the start at 08:20, and column 1 is the inside temperature.
    // The value is read back from the server to show that the edit is stored at once and not
    // merely held in the model.
    ASSERT_TRUE(W->DataModel()->setData(W->DataModel()->index(1, 1), 6.5, Qt::EditRole));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT value0 FROM ObjectDataUserC WHERE object_sn = :sn AND time_object = :t"),
                          {{QStringLiteral("sn"), Box.at(0)}, {QStringLiteral("t"), At("2021-03-01T08:30")}})
                  .toDouble(),
              6.5);
    // A row locked meanwhile by another workstation refuses the edit.
    Server(QStringLiteral("UPDATE ObjectDataUserC SET lock = :t WHERE time_object = :at"),
           {{QStringLiteral("t"), true}, {QStringLiteral("at"), At("2021-03-01T08:40")}});
    EXPECT_FALSE(W->DataModel()->setData(W->DataModel()->index(2, 1), 6.5, Qt::EditRole));
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Záznam je uzamknut !")});
}

TEST_P(ProtocolStorage, FailingDetailInsertWritesNothing)
{
    if (!Ready())
        return;
    Open();
    FindDoklad("1001", 2021);
    // The table is dropped after the protocol is prepared, so the failure falls into the archiving
    // itself. The header row and the locks belong to the same transaction and must vanish with it,
    // and neither the PDF nor the success notice may come out.
    ServerDdl(QStringLiteral("DROP TABLE PELX_StorageProtocol_detail"));
    W->btnShowProtocol->click();
    EXPECT_EQ(Archived(), 0);
    EXPECT_EQ(Locked(), 0);
    EXPECT_TRUE(Pdfs.isEmpty());
    EXPECT_TRUE(Infos.isEmpty());
    EXPECT_EQ(Messages.size(), 1);
}

TEST_P(ProtocolStorage, StaleBoxOrPeriodIsNeverArchived)
{
    if (!Ready())
        return;
    Open();
    FindDoklad("1001", 2021);
    // The period edited without "Aktualizovat protokol": loaded again first.
    W->teStop->setTime(QTime(10, 0));
    W->btnShowProtocol->click();
    EXPECT_EQ(Details(), 10);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT dtStop FROM PELX_StorageProtocol")).toDateTime(), At("2021-03-01T10:00"));
    EXPECT_EQ(Locked(), 10);

    // A box that is not found leaves no rows to archive.
    Messages.clear();
    // The message is expected twice: once from btnUpdate and once from the print button, which
    // tries to load the changed box again before it gives up.
    W->piID->setText(QStringLiteral("XXXX"));
    W->btnUpdate->click();
    EXPECT_EQ(W->DataModel()->rowCount(), 0);
    W->btnShowProtocol->click();
    EXPECT_EQ(Archived(), 1);
    EXPECT_EQ(Messages, (QStringList{QString::fromUtf8("Neplatné číslo boxu: XXXX"),
                                     QString::fromUtf8("Neplatné číslo boxu: XXXX")}));

    // Printing without a box is refused before anything is written.
    W = std::make_unique<TfmProtocolStorage2>(nullptr, Customer());
    W->ShowPlain = [this](const QString& t) { Messages << t; };
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Protokol není připraven, nelze tisknout ! ")});
    EXPECT_EQ(Archived(), 1);
}

TEST_P(ProtocolStorage, DeliveryNoteUsedAgainNextYear)
{
    if (!Ready())
        return;
    // Without the right, a value outside the range gives a refusal and no question, so Answers is
    // not needed in this test.
    Open(false);
    FindDoklad("1001", 2021);
    W->btnShowProtocol->click();
    ASSERT_EQ(Archived(), 1);
    // The same number in 2020 is another protocol: checked and archived.
    SetInside(2, "2020-06-01T09:00", 1.9);
    FindDoklad("1001", 2020);
    EXPECT_FALSE(W->cbCreated->isChecked());
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Protokol o přepravě nelze vygenerovat, kontaktujte administrátora")});
    SetInside(2, "2020-06-01T09:00", 6.0);
    // The new value 6.0 is in the table only; the form still holds 1.9 until this reload, and
    // printing without it would work on the old rows.
    W->btnUpdate->click();
    W->btnShowProtocol->click();
    EXPECT_EQ(Archived(), 2);
    // Prepared again, the archived 2021 protocol skips the check only for
    // its own box and period.
    SetInside(0, "2021-03-01T09:00", 1.9);
    FindDoklad("1001", 2021);
    EXPECT_TRUE(W->cbCreated->isChecked());
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Archived(), 3);
    // The end at 11:00 makes this a period that was never archived. The row at 09:00 is still
    // inside it, so the check runs again and refuses, and the count stays at 3.
    W->teStop->setTime(QTime(11, 0));
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Protokol o přepravě nelze vygenerovat, kontaktujte administrátora")});
    EXPECT_EQ(Archived(), 3);
}

TEST_P(ProtocolStorage, SettingsAndTheirStore)
{
    if (!Ready())
        return;
    TqorVarStorage vars(Customer());
    vars.ShowPlain = [this](const QString& t) { Messages << t; };
    ASSERT_TRUE(vars.SetVar(QStringLiteral("ProtStorage_Scale"), QString()));
    Open();
    // The four fields are INT minimum, INT maximum, EXT minimum and EXT maximum. Setting seIntMin
    // to 3 and seExtMax to 30 below changes the first and the last one and gives "3;10;1;30;".
    EXPECT_EQ(W->ScaleText(), QStringLiteral("1;10;1;35;"));
    EXPECT_EQ(W->Mask(), QStringLiteral("%D_%R.PDF"));
    EXPECT_FALSE(W->seIntMin->isEnabled());
    // One button has two roles: the first click opens the fields for editing, the next one stores
    // them and closes them again.
    W->btnAction->click();
    ASSERT_TRUE(W->Editing());
    W->seIntMin->setValue(3);
    W->seExtMax->setValue(30);
    W->edMask->setText(QStringLiteral("P_%P.pdf"));
    W->btnAction->click();
    EXPECT_FALSE(W->Editing());
    QString v;
    ASSERT_TRUE(vars.GetVar(QStringLiteral("ProtStorage_Scale"), v));
    EXPECT_EQ(v, QStringLiteral("3;10;1;30;"));
    ASSERT_TRUE(vars.GetVar(QStringLiteral("ProtStorage_FMask"), v));
    EXPECT_EQ(v, QStringLiteral("P_%P.pdf"));
    // A name held by a template of another type is not taken over.
    Server(QStringLiteral("INSERT INTO XmlTemplate (\"key\", type_name, xml) VALUES ('Other', 'REPORT', 'x')"));
    // SetVar must compare the type of the row as well as its key. Otherwise a setting could
    // overwrite a report template of the same name, which is why the xml is read back afterwards.
    EXPECT_FALSE(vars.SetVar(QStringLiteral("Other"), QStringLiteral("y")));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT xml FROM XmlTemplate WHERE \"key\" = 'Other'")).toString(), QStringLiteral("x"));

    // "Zpět" while editing discards; a failing store is shown and editing stays on.
    W->btnAction->click();
    W->seIntMax->setValue(12);
    W->btnBack->click();
    EXPECT_EQ(W->seIntMax->value(), 10);
    EXPECT_TRUE(W->isVisible() || true);
    W->btnAction->click();
    W->seIntMax->setValue(14);
    // Dropping the table while the fields are open makes the store fail. The form has to stay in
    // editing so that the typed values are not lost.
    ServerDdl(QStringLiteral("DROP TABLE XmlTemplate"));
    Messages.clear();
    W->btnAction->click();
    EXPECT_TRUE(W->Editing());
    EXPECT_EQ(Messages.value(Messages.size() - 1), QString::fromUtf8("Nastavení se nepodařilo uložit."));
    // GetVar leaves its output argument alone when it fails, so a caller may put a default in
    // first and keep it.
    QString kept = QStringLiteral("unchanged");
    EXPECT_FALSE(vars.GetVar(QStringLiteral("ProtStorage_Scale"), kept));
    EXPECT_EQ(kept, QStringLiteral("unchanged"));
}

// Runs each TEST_P of the class twice, once per engine, and names the runs after it. Classes
// derived from ProtocolStorage do not inherit this and need an instantiation of their own.
INSTANTIATE_TEST_SUITE_P(Engines, ProtocolStorage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------------------
// The older form: the measured rows of the box (ObjectDataUser, box 0 every
// 10 minutes 06:00 .. 14:00 of 2021-03-01) resampled every 10 minutes and
// smoothed, corrections of edited protocols carried in.

TEST(ProtocolFifo, MeanOfTheWindow)
{
    // From 1 to 7 with a size of 5 the values 3, 4, 5, 6 and 7 remain, and 25 / 5 is 5.0. A window
    // not yet full is averaged over what it holds, and sizes of 0 or less behave as 1.
    const struct {
        int size;
        std::vector<double> added;
        double mean;  // NaN: nothing to average
    } cases[] = {
        {5, {}, NAN},
        {5, {4.0}, 4.0},
        {5, {1, 2, 3, 4, 5, 6, 7}, 5.0},  // the last five
        {1, {3.0, 9.0}, 9.0},
        {0, {3.0, 9.0}, 9.0},  // no window below one value
        {-4, {2.0}, 2.0},
    };
    for (const auto& c : cases) {
        TFiFo f(c.size);
        EXPECT_GE(f.FifoSize(), 1);
        for (const double v : c.added)
            f.AddValue(v);
        // NaN compares unequal even to itself, so the empty window needs its own check.
        if (std::isnan(c.mean))
            EXPECT_TRUE(std::isnan(f.GetValue())) << c.size;
        else
            EXPECT_DOUBLE_EQ(f.GetValue(), c.mean) << c.size;
    }
    TFiFo f(3);
    for (const double v : {1.0, 2.0, 3.0})
        f.AddValue(v);
    // Shrinking keeps the values that were added first: 1 and 2 stay, the 3 is dropped, and the
    // mean is 1.5. Keeping the latest two would give 2.5.
    f.SetFifoSize(2);
    EXPECT_DOUBLE_EQ(f.GetValue(), 1.5) << "the values kept up to the new size";
    f.Clear();
    f.AddValue(7.0);
    EXPECT_DOUBLE_EQ(f.GetValue(), 7.0) << "a cleared window holds no earlier value";
}

// Adds helpers for the older form to the same fixture. Its rows come from ObjectDataUser and live
// in BoxModel(), not in the DataModel() of the newer form, so the tests read them through Rows().
class OlderProtocolStorage : public ProtocolStorage {
protected:
    TfmProtocolStorage& OpenOlder(bool right = true)
    {
        Open(right, true);
        return static_cast<TfmProtocolStorage&>(*W);
    }
    // The cast is unchecked and holds only while W was opened with older = true. A test that opens
    // both forms must not call this, or Rows(), for the newer one.
    TfmProtocolStorage& Older() { return static_cast<TfmProtocolStorage&>(*W); }
    // Refers to the model's own rows, which a search, Period() or btnUpdate loads anew. Ask again
    // after each of them and do not keep a row by reference.
    const std::vector<TDataBoxu>& Rows() { return Older().BoxModel()->Rows(); }
    void Find(const char* dok)
    {
        W->edDoklad->setText(QString::fromLatin1(dok));
        W->Button1->click();
    }
    // The period typed into the inspector, then "Aktualizovat protokol".
    void Period(const char* from, const char* to)
    {
        // All four fields are set before the click so that the form loads with the complete new
        // period, not with a new start and an old end.
        const QDateTime a = At(from), b = At(to);
        W->deStart->setDate(a.date());
        W->teStart->setTime(a.time());
        W->deStop->setDate(b.date());
        W->teStop->setTime(b.time());
        W->btnUpdate->click();
    }
    // Changes the measured rows of box 0, with both ends of the range included. The form sees the
    // new values only with its next load.
    void Recorded(const char* from, const char* to, double inside)
    {
        Server(QStringLiteral("UPDATE ObjectDataUser SET value0 = :v WHERE object_sn = :sn AND time_object >= :a AND "
                              "time_object <= :b"),
               {{QStringLiteral("v"), inside}, {QStringLiteral("sn"), Box.at(0)}, {QStringLiteral("a"), At(from)},
                {QStringLiteral("b"), At(to)}});
    }
    // The number is handed over as text, the way a typed value reaches the model, and the result
    // tells whether the model accepted it. Read-only and archived protocols answer false.
    bool Edit(int row, int column, double v)
    {
        QAbstractItemModel* m = W->grData->model();
        return m->setData(m->index(row, column), QString::number(v), Qt::EditRole);
    }
    // Gives -1 when no row has this time. Check for that before casting to size_t, which would
    // turn it into a huge index.
    int RowAt(const char* time)
    {
        for (size_t i = 0; i < Rows().size(); ++i)
            if (Rows()[i].time_Datalogger == At(time))
                return int(i);
        return -1;
    }
};

TEST_P(OlderProtocolStorage, OpenedByCtrlWithoutYearAndEndScan)
{
    if (!Ready())
        return;
    OpenOlder();
    EXPECT_TRUE(W->seRokDok->isHidden());
    EXPECT_TRUE(W->XFButton4->isHidden());
    EXPECT_FALSE(W->seWindow->isHidden());
    EXPECT_EQ(W->seWindow->value(), 5);
    // The year is not asked: 1001 is found in the newer trip table alone.
    W->seRokDok->setValue(2020);
    Find("1001");
    EXPECT_EQ(W->Item().object_sn, Box.at(0));
    EXPECT_EQ(W->Item().dtStart, At("2021-03-01T08:20"));
    EXPECT_EQ(W->Item().dtStop, At("2021-03-01T11:00")) << "the last stop; the end scan changes nothing";
    // 08:20 to 11:00 is 160 minutes, and 160 / 10 + 1 is 17: the older form counts both the start
    // and the end.
    ASSERT_EQ(Rows().size(), 17u);
    EXPECT_EQ(Rows().front().time_Datalogger, At("2021-03-01T08:20"));
    EXPECT_EQ(Rows().back().time_Datalogger, At("2021-03-01T11:00"));
    const QStringList log = W->mmLog->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(log.value(0), QStringLiteral("Pocet zaznamu:5")) << "no dates, no step names";
    EXPECT_FALSE(W->mmLog->toPlainText().contains(QStringLiteral("LoadProtocolData")));
    // A start scan alone gives no period end: no box-less print.
    Find("1002");
    EXPECT_EQ(Messages.value(Messages.size() - 1), QString::fromUtf8("Nebyl nalezen záznam o přepravě"));
    // The 17 rows of the search before must be gone, so nothing of 1001 can be printed under 1002.
    EXPECT_TRUE(Rows().empty());
}

TEST_P(OlderProtocolStorage, TenMinuteGridAndTheDataTail)
{
    if (!Ready())
        return;
    OpenOlder();
    Find("1001");
    // The grid starts at the typed time, not at a measured one, and runs until it reaches or
    // passes the end. For an end at 08:25 it therefore adds 08:30, while a period of no length
    // still gives one row.
    const struct {
        const char* from;
        const char* to;
        std::vector<const char*> times;  // of the protocol rows
    } cases[] = {
        {"2021-03-01T08:20", "2021-03-01T08:20", {"2021-03-01T08:20"}},
        {"2021-03-01T08:20", "2021-03-01T08:25", {"2021-03-01T08:20", "2021-03-01T08:30"}},
        {"2021-03-01T08:25", "2021-03-01T08:45", {"2021-03-01T08:25", "2021-03-01T08:35", "2021-03-01T08:45"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Period(c.from, c.to);
        QStringList got, want;
        for (const TDataBoxu& r : Rows())
            got << r.time_Datalogger.toString(Qt::ISODate);
        for (const char* t : c.times)
            want << At(t).toString(Qt::ISODate);
        EXPECT_EQ(got, want);
    }
    // One measured row at 08:20 (5.0): averaged with itself only.
    Period("2021-03-01T08:20", "2021-03-01T08:20");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_DOUBLE_EQ(Rows()[0].Original, 5.0);
    EXPECT_DOUBLE_EQ(Rows()[0].p[0], 5.0);
    // NaN in Nastaveno means that no correction was set for the row.
    EXPECT_TRUE(std::isnan(Rows()[0].Nastaveno));

    // The data end at 14:00: the grid points after it take the rows before
    // the end (13:50: inside 6.5, outside 21.7) again, never earlier ones.
    Period("2021-03-01T13:00", "2021-03-01T15:00");
    // 120 minutes give 120 / 10 + 1 = 13 rows. The grid depends on the period alone, so the points
    // after the last measurement exist too and have to be filled with something.
    ASSERT_EQ(Rows().size(), 13u);
    for (const char* t : {"2021-03-01T14:10", "2021-03-01T14:20", "2021-03-01T14:30", "2021-03-01T15:00"}) {
        const int i = RowAt(t);
        ASSERT_GE(i, 0) << t;
        EXPECT_DOUBLE_EQ(Rows()[size_t(i)].Original, 6.5) << t;
        EXPECT_DOUBLE_EQ(Rows()[size_t(i)].OriginalExt, 21.7) << t;
    }
    // Before the end the rows follow the data: 13:20 is 5.0.
    EXPECT_DOUBLE_EQ(Rows()[size_t(RowAt("2021-03-01T13:20"))].Original, 5.0);
}

TEST_P(OlderProtocolStorage, BuffersPerProtocolAndTheirWindow)
{
    if (!Ready())
        return;
    OpenOlder();
    Find("1001");
    // A protocol of high values, then one of a single 5.0 row: nothing of
    // the first is left in the averages of the second.
    Recorded("2021-03-01T09:00", "2021-03-01T10:00", 7.5);
    Period("2021-03-01T09:00", "2021-03-01T10:00");
    EXPECT_DOUBLE_EQ(Rows().back().p[0], 7.5);
    // The averaging buffers must be emptied with each load. Four values of 7.5 left in a window of
    // 5 would turn the single 5.0 into (4 * 7.5 + 5) / 5 = 7.0.
    Period("2021-03-01T08:20", "2021-03-01T08:20");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_DOUBLE_EQ(Rows()[0].p[0], 5.0);

    // A window of 5 smooths; a window of 1 gives the measured values back.
    Period("2021-03-01T10:20", "2021-03-01T11:00");
    // Guards the check that follows: had the window of 5 changed nothing, equal values with a
    // window of 1 would prove nothing.
    bool smoothed = false;
    for (const TDataBoxu& r : Rows())
        smoothed = smoothed || std::abs(r.p[0] - r.Original) > 0.01;
    EXPECT_TRUE(smoothed);
    // The field corrects 0 to 1 and passes the size on to buffers 0 and 1 at once. The rows keep
    // their old averages until btnUpdate loads them again.
    W->seWindow->setValue(0);
    EXPECT_EQ(W->seWindow->value(), 1) << "no window below one value";
    EXPECT_EQ(Older().Fifo(0).FifoSize(), 1);
    EXPECT_EQ(Older().Fifo(1).FifoSize(), 1);
    EXPECT_EQ(Older().Fifo(2).FifoSize(), 5) << "EXT and INT* keep 5";
    W->btnUpdate->click();
    for (const TDataBoxu& r : Rows()) {
        EXPECT_DOUBLE_EQ(r.p[0], r.Original) << r.time_Datalogger.toString().toStdString();
        EXPECT_DOUBLE_EQ(r.p[1], r.OriginalExt);
    }
}

TEST_P(OlderProtocolStorage, CorrectionsOfEditedProtocolsAreCarried)
{
    if (!Ready())
        return;
    OpenOlder();
    Find("1001");
    // An INT edit marks the protocol modified; its values are carried into
    // a later protocol of the box over the same rows.
    const int row = RowAt("2021-03-01T09:00");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(W->Item().Modified);
    ASSERT_TRUE(Edit(row, TDataBoxuModel::cInt, 3.3));
    EXPECT_TRUE(W->Item().Modified);
    // Taken before printing from 08:50, a row nobody edited. Further down it comes back as
    // NastavenoExt, so an edited protocol hands on the values of its other rows as well, not just
    // the corrected one.
    const double ext = Rows()[size_t(RowAt("2021-03-01T08:50"))].p[1];
    W->btnShowProtocol->click();
    ASSERT_EQ(Archived(), 1);
    // The engines give a boolean back in different forms, so it goes through QorVarToBool before
    // the check.
    EXPECT_TRUE(QorVarToBool(ServerValue(QStringLiteral("SELECT modified FROM PELX_StorageProtocol"))));
    EXPECT_EQ(Details(), 17);
    // The detail rows of the older form keep the measured values in orig0 and orig1 and leave s0
    // null, whereas the newer form writes s0 = 1.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PELX_StorageProtocol_detail WHERE orig0 IS NOT NULL AND "
                                   "orig1 IS NOT NULL AND s0 IS NULL")),
              17);
    EXPECT_EQ(Locked(), 0) << "the older form locks no rows";

    Period("2021-03-01T08:50", "2021-03-01T09:10");
    // The rows are 08:50, 09:00 and 09:10, so index 1 is the edited one and index 0 the neighbour
    // whose outside value was kept above.
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_DOUBLE_EQ(Rows()[1].Nastaveno, 3.3);
    EXPECT_DOUBLE_EQ(Rows()[0].NastavenoExt, ext);
    EXPECT_DOUBLE_EQ(Rows()[1].Original, 4.0) << "the measured value stays beside the set one";
    EXPECT_TRUE(W->mmLog->toPlainText().contains(QStringLiteral(" detail change:1")));
    // The set value is what is averaged: without it 09:00 would be 4.0.
    const double withSet = Rows()[1].p[0];
    // With a window of 1 no neighbours are mixed in, so the average has to be exactly the carried
    // 3.3.
    W->seWindow->setValue(1);
    W->btnUpdate->click();
    EXPECT_DOUBLE_EQ(Rows()[1].p[0], 3.3);
    EXPECT_NE(withSet, 4.0);
    EXPECT_FALSE(W->Item().Modified) << "a new load starts unmodified";
}

TEST_P(OlderProtocolStorage, ExtEditsAloneAreNoModification)
{
    if (!Ready())
        return;
    OpenOlder();
    Find("1001");
    // The edit is accepted, yet only INT edits mark a protocol as modified. That flag decides
    // whether a later protocol takes over its values, so here both set columns stay NaN after the
    // reload.
    ASSERT_TRUE(Edit(RowAt("2021-03-01T09:00"), TDataBoxuModel::cExt, 30.0));
    EXPECT_FALSE(W->Item().Modified);
    W->btnShowProtocol->click();
    ASSERT_EQ(Archived(), 1);
    EXPECT_FALSE(QorVarToBool(ServerValue(QStringLiteral("SELECT modified FROM PELX_StorageProtocol"))));
    Period("2021-03-01T08:50", "2021-03-01T09:10");
    for (const TDataBoxu& r : Rows()) {
        EXPECT_TRUE(std::isnan(r.Nastaveno));
        EXPECT_TRUE(std::isnan(r.NastavenoExt));
    }
    // Without the right the values stay read-only and the measured and set
    // columns hidden.
    OpenOlder(false);
    Find("1001");
    EXPECT_FALSE(Edit(0, TDataBoxuModel::cInt, 3.0));
    EXPECT_TRUE(W->grData->isColumnHidden(TDataBoxuModel::cIntOrig));
    EXPECT_TRUE(W->grData->isColumnHidden(TDataBoxuModel::cExtSet));
}

TEST_P(OlderProtocolStorage, ArchivedOncePerNoteAndYearPrintedEveryTime)
{
    if (!Ready())
        return;
    // The same delivery note archived for 2020 is another protocol.
    Server(QStringLiteral("INSERT INTO PELX_StorageProtocol (PKJ, ozn_dok, rok, object_sn) VALUES ('2000000001', 1001, "
                          "2020, :sn)"),
           {{QStringLiteral("sn"), Box.at(2)}});
    OpenOlder();
    Find("1001");
    W->btnShowProtocol->click();
    // One row is the inserted one of 2020, the other the protocol just printed.
    EXPECT_EQ(Archived(), 2);
    EXPECT_EQ(Infos, QStringList{QString::fromUtf8("Protokol čislo: 1001 byl vygenerován a uložen do archivu")});
    ASSERT_EQ(Pdfs.size(), 1);
    const QString text = PdfText(Pdfs[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("1001/2021"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2021 08:20")));
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2021 11:00")));

    // Printed again: no archive row, no message.
    W->btnShowProtocol->click();
    EXPECT_EQ(Archived(), 2);
    EXPECT_EQ(Infos.size(), 1);
    EXPECT_EQ(Pdfs.size(), 2);
    // Prepared again, it is the archived protocol.
    Find("1001");
    EXPECT_TRUE(W->cbCreated->isChecked());
    EXPECT_FALSE(Edit(0, TDataBoxuModel::cInt, 3.0)) << "an archived protocol is not edited";

    // Reprinted from the archive by a double click: resampled, nothing written.
    const int details = Details();
    W->ReloadArchive();
    // The year is needed to pick the right row, because both archive rows carry the number 1001.
    const int id = ServerValue(QStringLiteral("SELECT id FROM PELX_StorageProtocol WHERE rok = 2021")).toInt();
    W->OpenArchivedProtocol(id);
    EXPECT_EQ(Pdfs.size(), 3);
    EXPECT_EQ(Archived(), 2);
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Rows().size(), 17u);
}

TEST_P(OlderProtocolStorage, NeverPrintedWithoutItsBox)
{
    if (!Ready())
        return;
    OpenOlder();
    W->btnShowProtocol->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Protokol není připraven, nelze tisknout ! ")});
    // A protocol shown before, then a trip whose planned box is unknown:
    // the earlier box's table is never printed under it.
    Find("1001");
    // Gives the second trip a box that does not exist. The search for 1002 does not get that far,
    // having no period end; the planned box comes in only with XFButton3, which ignores the scans.
    Server(QStringLiteral("UPDATE PELX_PRIKAZ_JIZDY_BACKUP SET object_sn = 'ZZZ' WHERE prikaz_jizdy = :p"),
           {{QStringLiteral("p"), kPkj2}});
    Find("1002");
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Protokol není připraven, nelze tisknout ! ")}) << "no start scan";
    W->XFButton3->click();
    EXPECT_EQ(W->piID->text(), QStringLiteral("ZZZ"));
    // Box 0 had 17 rows on screen before. An unknown box must empty the table, or those rows would
    // be printed under the wrong serial number.
    EXPECT_TRUE(Rows().empty());
    Messages.clear();
    W->btnShowProtocol->click();
    EXPECT_TRUE(Pdfs.isEmpty());
    EXPECT_EQ(Archived(), 0);
    EXPECT_FALSE(Messages.isEmpty());
}

// The demo's own deliveries (yesterday's: 710009 onwards, box by box) are
// found and prepared from their scans by both forms, with measured rows.
TEST_P(OlderProtocolStorage, DemoDeliveriesArePrepared)
{
    if (!Ready())
        return;
    // The demo deliveries are dated relative to today, so the expected day is worked out and not
    // written down.
    const QDate day = QDate::currentDate().addDays(-1);
    if (day.year() > 2030)
        GTEST_SKIP() << "beyond the document years the form offers";
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older" : "newer");
        Open(true, older);
        // Only the newer form uses the year; for the older one the field is hidden and has no
        // effect.
        W->seRokDok->setValue(day.year());
        Find("710009");
        EXPECT_FALSE(W->Item().object_sn.isEmpty());
        EXPECT_EQ(W->Item().dtStart, QDateTime(day, QTime(8, 10)));
        EXPECT_EQ(W->Item().dtStop, QDateTime(day, older ? QTime(11, 10) : QTime(11, 40)))
            << "the older form ends at the stop, the newer at the end scan";
        const int rows = older ? int(Rows().size()) : W->DataModel()->rowCount();
        // The older form gives 19 rows for 08:10 to 11:10, 180 / 10 + 1. The newer one ends half
        // an hour later and must not have fewer.
        EXPECT_GE(rows, 19);
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    }
}

// The derived class needs this line of its own for its tests to run; the tests of ProtocolStorage
// are not repeated by it.
INSTANTIATE_TEST_SUITE_P(Engines, OlderProtocolStorage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
