// Object documents over the demo installation on both engines: the service
// request's content in its XML, the identification rules, new, edited and
// reopened requests, a store the server refuses, an old Document table, and
// the hand-over protocol read back from its PDF.
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_db.h"
#include "fixtures/demo_installation.h"
#include "printing/report/u_report.h"
#include "views/documents/fm_object_add_request_service.h"
#include "views/documents/fr_object_document.h"
#include "views/documents/u_service_request.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Follows a service request from its XML through the form and the document frame into the server's
// Document table, and on to the printed protocol. The XML round trip needs no database. The other
// tests share a fixture that sets up a demo installation and a frame whose dialog and messages are
// replaced by lambdas, so they run unattended; the outcome is then read back with SQL or from the
// frame's own table. The protocol is exported to PDF and turned back into text for checking. Each
// fixture test runs on both engines and returns early when the installation isn't ready.
TEST(ServiceRequestXml, ProblemsAndLinesRoundTrip)
{
    pugi::xml_document doc;
    NewServiceRequestXml(doc);
    pugi::xml_node content = ContentElement(doc, QStringLiteral("Servis"));
    RServiceRequestContent c;
    // Each problem is one bit at its caption's index: 1 << 2 is 4 and the reader's bit is 1024,
    // index 10 and the last of the 11 captions, which together give 1028.
    c.Problems = (1 << 2) | (1 << kProblemReader);
    c.ObjectSn = QStringLiteral("Zelk1234");
    c.Detail = QStringLiteral("první řádek\r\ndruhý řádek");
    WriteServiceRequest(content, c);
    WriteServiceRequest(content, c);   // children made once
    const QString text = XmlText(doc);
    EXPECT_EQ(c.Problems, 1028);
    EXPECT_TRUE(text.contains(QStringLiteral("<QORDocument version=\"0.1\" doctype=\"dtServiceRequest\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<cbProblems value=\"1028\" version=\"1\"")));
    EXPECT_EQ(text.count(QStringLiteral("<edDetail")), 1);
    pugi::xml_document back;
    ASSERT_TRUE(LoadXmlText(back, text));
    const RServiceRequestContent r = ReadServiceRequest(ContentElement(back, QStringLiteral("Servis")));
    EXPECT_EQ(r.Problems, 1028);
    // Written with \r\n above, the line break is expected back as a plain \n.
    EXPECT_EQ(r.Detail.toStdString(), "první řádek\ndruhý řádek");
    EXPECT_EQ(r.ObjectSn.toStdString(), "Zelk1234");
    EXPECT_EQ(ServiceProblemCaptions().at(2).toStdString(), "Dvěřní snímač ");
    EXPECT_EQ(ServiceProblemCaptions().size(), 11);
}

// Fixture with a document frame over the demo installation. SetUp only passes a customer number to
// Install, so a derived fixture can run the same setup for another customer.
class Documents : public TqorDemoInstallationTest {
protected:
    void SetUp() override { Install(1); }
    void Install(int customer)
    {
        SetUpInstallation(QStringLiteral("tavrin_docs"), [customer](TqorDemoOptions& o) { o.CustomerId = customer; });
        if (!InstallationReady())
            return;
        Frame = std::make_unique<TframeObjectDocument>(nullptr, Customer());
        // Messages are collected instead of shown, so a test can check their wording and nothing
        // waits for a click.
        Frame->ShowMessage = [this](const QString& t) { Messages << t; };
        Frame->CheckAddRight = [] { return true; };
        Frame->SetDatabase(Conn());
    }
    void TearDown() override
    {
        // The frame was built on Customer() and uses its connection, so it goes before the
        // installation is torn down.
        Frame.reset();
        TearDownInstallation();
    }
    QString Conn() { return Customer()->DbMain()->ServerConnectionName(Ci()); }
    // Runs a statement as it stands on the connection the frame uses; the tests change tables and
    // add triggers through it.
    void Raw(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(Conn()));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Counts the whole table without a filter, so the tests rely on the demo installation starting
    // with no documents.
    int Count() { return ServerValue(QStringLiteral("SELECT COUNT(*) FROM Document")).toInt(); }
    std::unique_ptr<TframeObjectDocument> Frame;
    QStringList Messages;
};

TEST_P(Documents, IdentificationRules)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100032"));
    // The record gets the number 100321 while the object was looked up as 100032, so the accepted
    // case below has to match the object_sn field and not the key used here.
    o->qorRecord->GetFieldByName(QStringLiteral("object_sn"))->SetAsString(QStringLiteral("100321"));
    TfmObjectAddRequest_service f(nullptr, Customer());
    QStringList shown;
    f.ShowMessage = [&](const QString& t) { shown << t; };
    // Accepted are an empty text, 001, Zelk with four digits and the six-digit number of an
    // existing object. Refused are 002, plain letters, six digits that match no object, and
    // numbers of five or seven digits.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"", true},         {"001", true},      {"002", false},   {"abc", false}, {"Zelk1234", true},
                 {"100321", true},   {"999999", false},  {"000321", false}, {"12345", false}, {"1234567", false}};
    for (const auto& c : cases) {
        shown.clear();
        EXPECT_EQ(f.CheckObjectId(QString::fromLatin1(c.text)), c.ok) << c.text;
        // The list is emptied before each case, so a refusal must give exactly one message and an
        // accepted id none.
        EXPECT_EQ(shown.size(), c.ok ? 0 : 1) << c.text;
    }
    // The reader and the object filled the form.
    EXPECT_EQ(f.QorObject(), o);
    // The box is still ticked although an object and four refused ids came after Zelk1234, so
    // later checks don't reset what an accepted id filled in.
    EXPECT_TRUE(f.Problem[kProblemReader]->isChecked());
    f.CheckObjectId(QStringLiteral("Zelk7777"));
    EXPECT_EQ(f.edName->text().toStdString(), "Čtečka Zelk7777");
    EXPECT_EQ(f.edNumber->text().toStdString(), "Zelk7777");
    // The list is cleared only inside the loop, so it still holds the refusal of 1234567, and this
    // checks the wording of that message.
    EXPECT_TRUE(shown.isEmpty() || shown.last().startsWith(QString::fromUtf8("Neplatné ID")));
    EXPECT_EQ(TfmObjectAddRequest_service::PeriodText({QDateTime(QDate(2024, 2, 3), QTime(4, 5)),
                                                       QDateTime(QDate(2024, 2, 4), QTime(16, 7))})
                  .toStdString(),
              "03.02.2024 04:05 - 04.02.2024 16:07");
}

TEST_P(Documents, NewEditedAndReopenedRequests)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Customer()->GetObjectBySn(QStringLiteral("100033"));
    Frame->SetQorObject(o);
    // Stands in for running the dialog: it fills the form, calls SaveContent as the code under
    // test would need from a user's save, and returns the dialog result the frame acts on.
    Frame->ExecForm = [](TfmObjectAddRequest_service& f) {
        f.Problem[2]->setChecked(true);
        f.Problem[kProblemReader]->setChecked(true);
        f.edDetail->setPlainText(QStringLiteral("řádek 1\nřádek 2"));
        f.SaveContent();
        return int(QDialog::Accepted);
    };
    Frame->AddDocument(dctService);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT document_type FROM Document")).toString().toStdString(), "Servis");
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM Document")).toString().toStdString(), "Zadáno");
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT object_sn FROM Document")).toString().toStdString(), "100033");
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM Document")).toString().toStdString(), "Požadavek na servis");
    // A GUID in braces has 32 hex digits, 4 hyphens and 2 braces, 38 characters.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT guid FROM Document")).toString().size(), 38);
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT xmlcfg FROM Document")).toString().contains(QStringLiteral("value=\"1028\"")));
    EXPECT_TRUE(Messages.isEmpty());

    // Sent meanwhile; opened and saved again it goes back to "Zadáno".
    Server(QString::fromUtf8("UPDATE Document SET state = 'Odesláno'"));
    // The state was changed on the server past the frame, so the frame has to read its table
    // again.
    Frame->Refresh();
    EXPECT_EQ(Frame->grDocuments->verticalHeader()->count(), 1);  // the grid shows the document
    // ShowDocument takes no argument and opens the current row, so a row has to be chosen first.
    Frame->grDocuments->setCurrentIndex(Frame->grDocuments->model()->index(0, 0));
    QString detail;
    int problems = 0;
    // The stored values are copied out before anything is edited, which shows that the form was
    // filled from the saved XML. The captured locals must live until ShowDocument returns.
    Frame->ExecForm = [&](TfmObjectAddRequest_service& f) {
        detail = f.edDetail->toPlainText();
        problems = f.Problems();
        f.edServiceResult->setPlainText(QStringLiteral("vyměněn snímač"));
        f.SaveContent();
        return int(QDialog::Accepted);
    };
    Frame->ShowDocument();
    EXPECT_EQ(detail.toStdString(), "řádek 1\nřádek 2");
    EXPECT_EQ(problems, 1028);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT state FROM Document")).toString().toStdString(), "Zadáno");
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT xmlcfg FROM Document")).toString().contains(QString::fromUtf8("vyměněn snímač")));
    // Saving a reopened request updates its row; a second one would mean it was stored as new.
    EXPECT_EQ(Count(), 1);

    // A request of a device that is no object (any more) opens as a reader.
    Server(QStringLiteral("UPDATE Document SET object_sn = '777777'"));
    // With no object set, the grid still has to offer the document, although its object_sn now
    // matches no object.
    Frame->SetQorObject(nullptr);
    Frame->grDocuments->setCurrentIndex(Frame->grDocuments->model()->index(0, 0));
    QString name;
    Frame->ExecForm = [&](TfmObjectAddRequest_service& f) {
        name = f.edName->text();
        return int(QDialog::Rejected);
    };
    Frame->ShowDocument();
    EXPECT_EQ(name.toStdString(), "Čtečka 777777");
}

TEST_P(Documents, RefusedStoreIsShownAndLeavesTheTable)
{
    if (!InstallationReady())
        return;
    // Both triggers refuse the row before it is inserted. PostgreSQL needs a separate function for
    // this, while SQLite raises the error in the trigger's own body.
    if (GetParam()) {
        Raw(QStringLiteral("CREATE FUNCTION refuse_doc() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'odmítnuto'; "
                           "END $$ LANGUAGE plpgsql"));
        // PostgreSQL folds unquoted names to lower case, so document here is the same table as
        // Document elsewhere.
        Raw(QStringLiteral("CREATE TRIGGER refuse_doc BEFORE INSERT ON document FOR EACH ROW EXECUTE FUNCTION refuse_doc()"));
    } else {
        Raw(QStringLiteral("CREATE TRIGGER refuse_doc BEFORE INSERT ON Document BEGIN SELECT RAISE(ABORT, 'odmítnuto'); END"));
    }
    Frame->SetQorObject(Customer()->GetObjectBySn(QStringLiteral("100033")));
    Frame->ExecForm = [](TfmObjectAddRequest_service& f) {
        f.SaveContent();
        return int(QDialog::Accepted);
    };
    Frame->AddDocument(dctService);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].toStdString(), " Chyba při ukládání dat, záznam není uložen");
    EXPECT_EQ(Count(), 0);
    // The refused row must also be gone from the frame's own table, not just be missing on the
    // server.
    EXPECT_EQ(Frame->tbDocument->RecordCount(), 0);
    // Other kinds are not made.
    Messages.clear();
    Frame->AddDocument(dctTechnicalSupport);
    Frame->AddDocument(dctValidation);
    // The two kinds fail with different texts. CheckAddRight still answers true, so the missing
    // right reported for the second doesn't come from that hook.
    EXPECT_EQ(Messages, (QStringList{QString::fromUtf8("Akce není podporována"),
                                     QString::fromUtf8("Nemáte oprávnění k provedení této akce.")}));
}

TEST_P(Documents, OldDocumentTableLeavesTheFrameEmpty)
{
    if (!InstallationReady())
        return;
    Raw(QStringLiteral("DROP TABLE Document"));
    Raw(QStringLiteral("CREATE TABLE Document (id INTEGER, customer_id INTEGER, object_sn VARCHAR(30))"));
    // A new frame is needed because the fixture's own frame was given its database before the
    // table was replaced.
    TframeObjectDocument f(nullptr, Customer());
    f.SetDatabase(Conn());
    EXPECT_EQ(f.FError.toStdString(), "Tabulka \"Document\" je starší verze.");
    EXPECT_FALSE(f.tbDocument->Active());
    f.ShowDocument();   // nothing to open
}

// The protocol's text from its PDF; the contacts footer for 161 only.
QString ProtocolText(TqorCustomer* customer, const QString& id)
{
    TfmObjectAddRequest_service f(nullptr, customer);
    f.edObject_sn->setText(id);
    f.edDetail->setPlainText(QStringLiteral("nechladí"));
    f.Problem[3]->setChecked(true);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    f.PrepareProtocol().ExportPdf(pdf);
    QProcess p;
    // Needs pdftotext on the PATH. The last "-" sends the text to standard output, and -layout
    // keeps a label and its value on one line, as in "Zařízení: 100033".
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_P(Documents, ProtocolWithoutFooter)
{
    if (!InstallationReady())
        return;
    const QString text = ProtocolText(Customer(), QStringLiteral("100033"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Předávací protokol"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Zařízení: 100033")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Popis závady: nechladí")));
    // This line comes from Problem[3], which ProtocolText ticks for every protocol.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Chlazení - příliš vysoká teplota,")));
    EXPECT_FALSE(text.contains(QStringLiteral("Kontakty:")));
    const QString reader = ProtocolText(Customer(), QStringLiteral("Zelk1234"));
    EXPECT_TRUE(reader.contains(QString::fromUtf8("Výr. číslo: čtečka"))) << reader.toStdString();
}

// Repeats the setup for customer 161, whose protocol carries the contacts footer. Tests of the
// base fixture are not run again for it, as GoogleTest ties each test to the fixture it names.
class Documents161 : public Documents {
protected:
    void SetUp() override { Install(161); }
};

TEST_P(Documents161, ProtocolWithFooter)
{
    if (!InstallationReady())
        return;
    const QString text = ProtocolText(Customer(), QStringLiteral("100033"));
    EXPECT_TRUE(text.contains(QStringLiteral("Kontakty:"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, Documents, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });
INSTANTIATE_TEST_SUITE_P(Engines, Documents161, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
