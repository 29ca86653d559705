// The calibration protocol printed into its PDF file on both engines: the
// file name by protocol type, the refused type, the customer rule, English,
// a template of the working folder's "repo/" and the stored texts untouched.
#include "lab_fixture.h"

#include "../printing_report/report_test_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Each test starts from the same state: customer 12, one calibrated object with serial 123456, and
// a protocol KL-012-0005 that its set is linked to. The tests then change the protocol row through
// SetType or SQL, print it, and read the PDF back from the fixture's output folder with Out and
// TextOf. SetUp builds that state step by step, and each step relies on the one before.
class CvPrint : public LabFixture {
protected:
    void SetUp() override
    {
        // The customer id 12 comes back as 012 in the protocol numbers and as the folder name in
        // Out().
        SetUpLab(12);
        if (!InstallationReady())
            return;
        TqorObject* o = ObjectWithSn(0, QStringLiteral("123456"));
        CalibratedPoint(o, QStringLiteral("Bod 20 °C"));
        // A fatal assertion inside a helper leaves just that helper, so SetUp has to check for
        // itself before it goes on to calculate an incomplete point.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Cv->Calc());
        // The stored number 0004 makes the next protocol 0005, so the check below shows that
        // numbering continues from the rows in the table and doesn't start again at 1.
        Sql(QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id) VALUES ('KL-012-0004', 12)"));
        Cv->SetCustomer(Customer());
        ASSERT_TRUE(Cv->AddProcotol());
        ASSERT_EQ(Str(Cv->tbCvProtocol, "protocol_number"), QStringLiteral("KL-012-0005"));
        // Links the calibrated set to the protocol just added. The single link row is what the
        // tests on content and on restored grids build on.
        Cv->CalibrationToProtocol();
        ASSERT_EQ(Cv->tbCvProtocolLink->RecordCount(), 1);
        // A long name is stored so that the tests can tell a printed name from the "---" of type
        // 0.
        SetLongName(QStringLiteral("Chladnička laboratoře"));
    }
    // Changes the current row of tbCvProtocol, so the cursor must stand on the wanted protocol.
    // The parameter is a QVariant so that a test can also clear the type.
    void SetType(const QVariant& type)
    {
        Cv->tbCvProtocol->Edit();
        Cv->tbCvProtocol->FieldByName(QStringLiteral("Protocol_type")).SetValue(type);
        Cv->tbCvProtocol->Post();
    }
    void SetLongName(const QString& name)
    {
        Cv->tbCvProtocol->Edit();
        Cv->tbCvProtocol->FieldByName(QStringLiteral("object_name_long")).SetAsString(name);
        Cv->tbCvProtocol->Post();
    }
    QString Out(const QString& file) const { return FOut.path() + QStringLiteral("/PDF/12/Kalibrace/") + file; }
    // ASSERT macros need a void function, so a file that can't be opened is recorded with EXPECT
    // and the function still returns a text. Reading a PDF this way also checks that the print
    // wrote it.
    QString TextOf(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return Squeeze(PdfText(f.readAll()));
    }
};

TEST_P(CvPrint, FileNameByTypeAndTheProtocolsContent)
{
    if (!InstallationReady()) return;
    // Type 2 appends the object's serial to the file name, giving KL-012-0005_123456.PDF; types 0
    // and 1 use the protocol number alone.
    SetType(2);
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    const QString text = TextOf(Out(QStringLiteral("KL-012-0005_123456.PDF")));
    // For a person to look at: TAVRIN_LAB_SHOTS names a folder the PDF is copied to.
    if (const QString shots = qEnvironmentVariable("TAVRIN_LAB_SHOTS"); !shots.isEmpty())
        QFile::copy(Out(QStringLiteral("KL-012-0005_123456.PDF")), shots + QStringLiteral("/lab_protocol.pdf"));
    for (const char* s : {"KALIBRAČNÍ LIST", "KL-012-0005", "Bod 20 °C", "20,02", "20,2", "0,2", "Měřil:",
                          "Ing. Jana Zkušební", "Chladnička laboratoře", "KP T01", "Popis: neuveden"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    EXPECT_EQ(Cv->tbCvSet->Sql().contains(QStringLiteral("cv_set_id = :cv_set_id")), false);  // linked back to cv_object

    for (int type : {0, 1}) {
        SetType(type);
        ASSERT_TRUE(Cv->PrintProtocol(false, false));
        EXPECT_TRUE(QFile::exists(Out(QStringLiteral("KL-012-0005.PDF"))));
    }
    // Type 0 prints "---" as the long name and keeps the stored one.
    SetType(QVariant());
    // With the type cleared, the print succeeds and behaves as type 0 does: same file name, and
    // dashes in place of the long name.
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    const QString type0 = TextOf(Out(QStringLiteral("KL-012-0005.PDF")));
    EXPECT_TRUE(type0.contains(QStringLiteral("Tavrin ---"))) << type0.toStdString();
    EXPECT_FALSE(type0.contains(QStringLiteral("Popis:")));
    // The name is read with a query straight from the table, so the check covers what is stored
    // and not what the data set happens to hold.
    EXPECT_EQ(Value(QStringLiteral("SELECT object_name_long FROM cv_protocol WHERE protocol_number = 'KL-012-0005'")).toString(),
              QStringLiteral("Chladnička laboratoře"));
}

TEST_P(CvPrint, TheSetsShownBeforePrintingAreShownAfter)
{
    if (!InstallationReady()) return;
    SetType(2);
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    // The print walks the protocol's sets on a chain of its own; the module's
    // grids are back on their chains, open and filled.
    ASSERT_TRUE(Cv->tbCvSet->Active());
    // One set, one element and one point are exactly what SetUp created, so a grid left on the
    // print's chain or left closed shows up here.
    EXPECT_EQ(Cv->tbCvSet->RecordCount(), 1);
    EXPECT_EQ(Str(Cv->tbCvSet, "object_number"), QStringLiteral("123456"));
    ASSERT_TRUE(Cv->tbCvElement->Active());
    EXPECT_EQ(Cv->tbCvElement->RecordCount(), 1);
    ASSERT_TRUE(Cv->tbCvElementPoint->Active());
    EXPECT_EQ(Str(Cv->tbCvElementPoint, "point_name"), QString::fromUtf8("Bod 20 °C"));
}

TEST_P(CvPrint, RefusedTypeRuleCustomerAndEnglish)
{
    if (!InstallationReady()) return;
    // 3 and -1 lie just outside the accepted types 0 to 2. Messages is cleared in each round so
    // that value(0) is this round's refusal; if there is none, value(0) gives an empty string and
    // the comparison fails without a crash.
    for (int type : {3, -1}) {
        SetType(type);
        Messages.clear();
        EXPECT_FALSE(Cv->PrintProtocol(false, false));
        EXPECT_EQ(Messages.value(0), QStringLiteral("Vyplňte, prosím, nejprve typ protokolu"));
    }
    // This must come before the first successful print: SetUp prints nothing, so a missing PDF
    // folder shows that the refused calls created none.
    EXPECT_FALSE(QDir(FOut.path() + QStringLiteral("/PDF")).exists());

    SetType(1);
    // The hook supplies the customer id that the print rule looks at, while the bound customer
    // stays 12. With 144 the "Měřil:" label disappears and "Schválil:" remains.
    Cv->RuleCustomerId = [] { return 144; };
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    const QString hidden = TextOf(Out(QStringLiteral("KL-012-0005.PDF")));
    EXPECT_FALSE(hidden.contains(QStringLiteral("Měřil:"))) << hidden.toStdString();
    EXPECT_TRUE(hidden.contains(QStringLiteral("Schválil:")));

    Cv->RuleCustomerId = nullptr;
    // The first argument asks for English, the second for the preview. The output has the same
    // name as the Czech print before it, so TextOf reads the file that replaced it.
    ASSERT_TRUE(Cv->PrintProtocol(true, false));
    const QString english = TextOf(Out(QStringLiteral("KL-012-0005.PDF")));
    EXPECT_TRUE(english.contains(QStringLiteral("CALIBRATION CERTIFICATE"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Measured by:")));

    // The preview shows the same prepared report and writes no file.
    int shown = 0;
    // Stands in for the preview window. The comparison adds 1 for a report with at least one
    // prepared page and 0 for an empty one.
    Cv->ShowReport = [&shown](TqorReport& r) { shown += r.PreparedPageCount() > 0; };
    // The earlier prints left a file of this name, so it has to go before the check that the
    // preview writes none.
    QFile::remove(Out(QStringLiteral("KL-012-0005.PDF")));
    ASSERT_TRUE(Cv->PrintProtocol(false, true));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("KL-012-0005.PDF"))));
}

TEST_P(CvPrint, TemplateOfTheRepoFolderWinsForCzechOnly)
{
    if (!InstallationReady()) return;
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("repo")));
    QFile builtin(QStringLiteral(":/reports/repQORCalibration_11.fr3"));
    ASSERT_TRUE(builtin.open(QIODevice::ReadOnly));
    QByteArray xml = builtin.readAll();
    // The changed title exists in the template under repo/ and not in the built-in one, so finding
    // it in the PDF proves which template was used.
    xml.replace("KALIBRAČNÍ LIST", "VLASTNÍ KALIBRAČNÍ LIST");
    QFile own(work.filePath(QStringLiteral("repo/repQORCalibration_11.fr3")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(xml);
    // Closing writes out the buffered bytes; the print opens the same file by its path.
    own.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    SetType(1);
    // The current folder belongs to the whole process. The result is kept and asserted after the
    // old folder is set back, because a failed ASSERT here would return early and leave later
    // tests in a temporary folder that is about to be deleted.
    const bool printed = Cv->PrintProtocol(false, false);
    QDir::setCurrent(before);
    ASSERT_TRUE(printed);
    EXPECT_TRUE(TextOf(Out(QStringLiteral("KL-012-0005.PDF"))).contains(QStringLiteral("VLASTNÍ KALIBRAČNÍ LIST")));
}

TEST_P(CvPrint, PathComponentsStayInsideTheirFolder)
{
    if (!InstallationReady()) return;
    // The number is changed in both the protocol and its link, so that the set still belongs to
    // the protocol under the new number.
    Sql(QStringLiteral("UPDATE cv_protocol SET protocol_number = '../../x' WHERE protocol_number = 'KL-012-0005'"));
    Sql(QStringLiteral("UPDATE cv_protocol_link SET protocol_number = '../../x' WHERE protocol_number = 'KL-012-0005'"));
    // The updates went past the data set, so it must be refreshed before Locate can find the new
    // number.
    Cv->tbCvProtocol->Refresh();
    ASSERT_TRUE(Cv->tbCvProtocol->Locate(QStringLiteral("protocol_number"), QStringLiteral("../../x")));
    SetType(1);
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    // The dots and slashes each become an underscore: "../../x" has six of them before the x,
    // which gives "______x.PDF" in the usual folder.
    EXPECT_TRUE(QFile::exists(Out(QStringLiteral("______x.PDF"))));
}

// The demo's calibrated object prints as a newcomer finds it.
class CvDemoPrint : public LabFixture {
protected:
    void SetUp() override { SetUpLab(1, true); }
};

TEST_P(CvDemoPrint, TheDemoProtocolPrints)
{
    if (!InstallationReady()) return;
    EXPECT_EQ(Main->mdEtalon->RecordCount(), 2);
    EXPECT_EQ(Main->mdPripravek->RecordCount(), 2);
    EXPECT_EQ(Main->mdMetod->RecordCount(), 2);
    // The customer is bound first, so that tbCvProtocol offers this customer's protocols to
    // Locate.
    Cv->SetCustomer(Customer());
    ASSERT_TRUE(Cv->tbCvProtocol->Locate(QStringLiteral("protocol_number"), QStringLiteral("KL-001-0001")));
    ASSERT_TRUE(Cv->PrintProtocol(false, false));
    QFile f(FOut.path() + QStringLiteral("/PDF/1/Kalibrace/KL-001-0001.PDF"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = Squeeze(PdfText(f.readAll()));
    for (const char* s : {"KL-001-0001", "20 °C", "20,02", "Referenční teploměr Pt100", "KL-900-0007"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

// TEST_P bodies run for instantiated suites, so each fixture needs its own line here.
LAB_ENGINES(CvPrint);
LAB_ENGINES(CvDemoPrint);
