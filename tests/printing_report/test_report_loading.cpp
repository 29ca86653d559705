// Where templates come from, and the errors of bad templates and failing callbacks.
#include "report_test_util.h"

#include "printing/report/u_report_template.h"

namespace {

// Runs a test inside a fresh working folder (the "repo" folder is relative to it).
class WorkingFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder is saved first, because TearDown also runs when the assertion in SetUp
        // fails and restores from this value.
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // Leaves the temporary folder before dir is destroyed; otherwise the process would stand in a
    // folder being removed, and later tests would start there.
    void TearDown() override { QDir::setCurrent(old); }

    void WriteRepo(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QStringLiteral("repo"));
        QFile f(QStringLiteral("repo/") + file);
        // A failed ASSERT only leaves this helper; the calling test goes on. The file is closed by
        // its destructor on return, so its content is complete before a template is loaded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    QString old;
};

// Returns the text of an EqorReport, or an empty string when nothing is thrown. Any other
// exception passes through and fails the test, so callers also check that foreign errors arrive as
// EqorReport.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EqorReport& e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

TEST_F(WorkingFolder, BuiltInTemplateUnlessRepoHoldsOneOfThatName)
{
    EXPECT_TRUE(BuiltInReportTemplates().contains(QStringLiteral("repSampleJournal")));
    TqorReport rep;
    rep.LoadTemplate(QStringLiteral("repSampleJournal"));
    // mdMessage serves as the mark of the built-in template and tRepo as that of the repo file, so
    // FindText tells which one was loaded.
    EXPECT_NE(rep.FindText(QStringLiteral("mdMessage")), nullptr);
    rep.LoadTemplate(QStringLiteral("REPSAMPLEJOURNAL"));  // resource names ignore case
    EXPECT_NE(rep.FindText(QStringLiteral("mdMessage")), nullptr);

    WriteRepo(QStringLiteral("repSampleJournal.fr3"),
              Template(QStringLiteral(R"(<band type="MasterData" name="MasterData1" height="20"><text name="tRepo" width="300" height="18">Z repozitáře</text></band>)")));
    // Same report, same name: the file written meanwhile must now win, so the repo folder has to
    // be looked up at each load.
    rep.LoadTemplate(QStringLiteral("repSampleJournal"));
    EXPECT_EQ(rep.FindText(QStringLiteral("mdMessage")), nullptr);
    EXPECT_EQ(Squeeze(PdfText(PreparePdf(rep))), QStringLiteral("Z repozitáře"));

    // Only the printing data module's templates may be overridden.
    rep.LoadTemplate(QStringLiteral("repSampleJournal"), false);
    // The file is still in the repo folder; the false argument alone makes the built-in template
    // come back.
    EXPECT_NE(rep.FindText(QStringLiteral("mdMessage")), nullptr);
}

TEST_F(WorkingFolder, RepoFileNameIgnoresCase)
{
    // Name and extension both differ in case from the request, which matters on file systems that
    // tell the cases apart.
    WriteRepo(QStringLiteral("REPSAMPLECHART.FR3"),
              Template(QStringLiteral(R"(<band type="MasterData" name="MasterData1" height="20"><text name="tRepo" width="300" height="18">x</text></band>)")));
    TqorReport rep;
    rep.LoadTemplate(QStringLiteral("repSampleChart"));
    EXPECT_NE(rep.FindText(QStringLiteral("tRepo")), nullptr);
}

TEST_F(WorkingFolder, DamagedRepoFileNamesTheFileAndLeavesNoTemplate)
{
    WriteRepo(QStringLiteral("repSampleJournal.fr3"), "<report name=\"x\"><page name=\"P\">\n<band type=\"MasterData\"");
    TqorReport rep;
    // A good template is loaded first, so the checks below can show that a failed load also drops
    // the previous one.
    rep.LoadTemplate(QStringLiteral("repSampleChart"));
    const QString msg = ErrorOf([&] { rep.LoadTemplate(QStringLiteral("repSampleJournal")); });
    EXPECT_TRUE(msg.contains(QStringLiteral("repo/repSampleJournal.fr3"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("řádek 2"))) << msg.toStdString();
    EXPECT_TRUE(rep.Pages().empty());
    EXPECT_EQ(rep.FindObject(QStringLiteral("pdb_chart")), nullptr);
    EXPECT_THROW(rep.PrepareReport(), EqorReport);
}

TEST_F(WorkingFolder, UnknownTemplateAndPathLikeNamesAreRefused)
{
    TqorReport rep;
    EXPECT_TRUE(ErrorOf([&] { rep.LoadTemplate(QStringLiteral("repNeexistuje")); }).contains(QStringLiteral("repNeexistuje")));
    QDir().mkpath(QStringLiteral("x"));
    // The first two end in the name of a built-in template, so they would load if the path part
    // were simply stripped.
    for (const char* name : {"../repSampleJournal", "x/repSampleJournal", "", ".hidden"})
        EXPECT_THROW(rep.LoadTemplate(QString::fromUtf8(name)), EqorReport) << name;
}

TEST(ReportTemplateErrors, MessagesNameTheTemplateAndTheObject)
{
    // Each fragment breaks one rule, and expected holds a part of the message that follows the
    // template's name. The names "a" and "A" clash because object names are compared without
    // regard to case.
    const struct {
        const char* bands;
        const char* expected;
    } cases[] = {
        {R"(<band type="MasterData" name="MD" height="20"><barcode name="bc1"/></band>)", "\"bc1\": neznámý objekt <barcode>"},
        {R"(<band type="MasterData" name="MD" height="20"><text name="t1" heigth="3"/></band>)", "\"t1\": neznámá vlastnost \"heigth\""},
        {R"(<band type="Headline" name="H1" height="20"/>)", "\"H1\": neznámý typ pásu \"Headline\""},
        {R"(<band type="MasterData" name="MD" height="x"/>)", "\"MD\": vlastnost \"height\" není číslo"},
        {R"(<band type="MasterData" name="MD" height="20"><text name="a"/><text name="A"/></band>)", "\"A\": název je v šabloně použit vícekrát"},
        {R"(<band type="MasterData" name="MD" height="20"><text width="3"/></band>)", "text bez názvu"},
        {R"(<band type="MasterData" name="MD" height="20"><text name="t" halign="middle"/></band>)", "halign"},
        {R"(<band type="MasterData" name="MD" height="20"><text name="t" format="money:0"/></band>)", "neplatný formát"},
        {R"(<band type="GroupHeader" name="GH" height="20"/><band type="MasterData" name="MD"/>)", "\"GH\": hlavička skupiny nemá podmínku"},
        {R"(<band type="GroupHeader" name="GH" condition="[x]"/><band type="Summary" name="S"/>)", "\"GH\": za hlavičkou skupiny musí následovat datový pás"},
        {R"(<band type="GroupFooter" name="GF"/>)", "\"GF\": patička skupiny nenásleduje"},
        {R"(<band type="DetailData" name="DD"/>)", "\"DD\": na stránce smí být jen pás MasterData"},
        {R"(<band type="MasterData" name="MD" columns="2"><band type="DetailData" name="DD"/></band>)", "\"MD\": datový pás s více sloupci"},
        {R"(<band type="MasterData" name="MD"><picture name="p" source="/etc/passwd"/></band>)", "\"p\": obrázek smí pocházet jen ze zdrojů programu"},
        {R"(<band type="MasterData" name="MD"><picture name="p"><data>bm90IGFuIGltYWdl</data></picture></band>)", "\"p\": vložená data nejsou obrázek"},
        {R"(<text name="t"/>)", "\"t\": neznámý prvek <text> na stránce"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bands);
        TqorReport rep;
        const QString msg = ErrorOf([&] { rep.LoadFromXml(Template(QString::fromUtf8(c.bands)), QStringLiteral("repChybna")); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Šablona \"repChybna\""))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.expected))) << msg.toStdString();
        EXPECT_TRUE(rep.Pages().empty());
    }
    TqorReport rep;
    // These two go in without Template(), since the outer elements themselves are what is wrong.
    EXPECT_TRUE(ErrorOf([&] { rep.LoadFromXml("<sestava/>", QStringLiteral("repX")); }).contains(QStringLiteral("<report>")));
    EXPECT_TRUE(ErrorOf([&] { rep.LoadFromXml("<report/>", QStringLiteral("repX")); }).contains(QStringLiteral("stránku")));
}

TEST(ReportTemplateErrors, PreparationFailuresNameTemplateAndObject)
{
    const QByteArray xml = Template(QStringLiteral(R"(
<band type="MasterData" name="MasterData1" height="20" dataset="frxDS_Level1">
  <text name="mdb_name" width="300" height="18">[mdb_name]</text>
</band>)"));
    TqorReport rep;
    rep.LoadFromXml(xml, QStringLiteral("repQORJournal_10"));
    // Missing dataset.
    QString msg = ErrorOf([&] { rep.PrepareReport(); });
    // Loading accepted the unknown dataset name; datasets are resolved only at preparation, so
    // they may be registered after the template.
    EXPECT_EQ(msg, QStringLiteral("Šablona \"repQORJournal_10\", objekt \"MasterData1\": datová sada \"frxDS_Level1\" neexistuje"));

    // A dataset callback that throws.
    TqorUserDataset ds(QStringLiteral("frxDS_Level1"));
    // Two rows, so that after the first one has printed the report calls OnNext and meets the
    // exception.
    ds.RangeEndCount = 2;
    ds.OnNext = [] { throw std::runtime_error("spojení přerušeno"); };
    rep.RegisterDataset(&ds);
    // This callback must succeed, or [mdb_name] would fail on the first row before OnNext is
    // reached.
    rep.OnGetValue = [](const QString&, QVariant& v) {
        v = QStringLiteral("x");
        return true;
    };
    msg = ErrorOf([&] { rep.PrepareReport(); });
    // A std::exception is turned into EqorReport with its text kept, and tied to the band, because
    // it is the band that moves the dataset.
    EXPECT_EQ(msg, QStringLiteral("Šablona \"repQORJournal_10\", objekt \"MasterData1\": spojení přerušeno"));

    // A get-value callback that fails, and one that does not know the name.
    ds.OnNext = nullptr;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The error is now tied to the text object, whose expression asked for the value.
    rep.OnGetValue = [](const QString&, QVariant&) -> bool { throw EqorError(QStringLiteral("TqorRecord.FieldByName [pole: \"name\"] neexistuje")); };
    msg = ErrorOf([&] { rep.PrepareReport(); });
    EXPECT_EQ(msg, QStringLiteral("Šablona \"repQORJournal_10\", objekt \"mdb_name\": TqorRecord.FieldByName [pole: \"name\"] neexistuje"));
    rep.OnGetValue = nullptr;
    msg = ErrorOf([&] { rep.PrepareReport(); });
    EXPECT_EQ(msg, QStringLiteral("Šablona \"repQORJournal_10\", objekt \"mdb_name\": neznámá proměnná \"mdb_name\""));

    // A before-print callback that fails with something that is not an exception class of ours.
    rep.OnGetValue = [](const QString&, QVariant&) { return true; };
    rep.OnBeforePrint = [](TqorReportComponent& c) {
        // An int carries no message, so the report can only name the object and say that the error
        // is unknown.
        if (c.Name() == QLatin1String("mdb_name")) throw 42;
    };
    msg = ErrorOf([&] { rep.PrepareReport(); });
    EXPECT_EQ(msg, QStringLiteral("Šablona \"repQORJournal_10\", objekt \"mdb_name\": neznámá chyba"));

    // A callback may not replace the template that is printing.
    rep.OnBeforePrint = [&](TqorReportComponent& c) {
        if (c.Name() == QLatin1String("mdb_name")) rep.LoadFromXml(xml, QStringLiteral("jina"));
    };
    msg = ErrorOf([&] { rep.PrepareReport(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("šablonu nelze měnit během přípravy sestavy"))) << msg.toStdString();
    // Unlike a damaged file, a refused load must leave the current template in place, so the
    // refusal has to come before anything is cleared.
    EXPECT_NE(rep.FindText(QStringLiteral("mdb_name")), nullptr);

    // After the failures the report still prepares once the cause is gone.
    rep.OnBeforePrint = nullptr;
    EXPECT_NO_THROW(rep.PrepareReport());
    EXPECT_EQ(rep.PreparedPageCount(), 1);
}
