// Bracket expressions, display formats and registered functions.
#include "report_test_util.h"

namespace {

// One row of a case table. The texts are UTF-8, and an empty format means that the value is shown
// in its default form.
struct ExprCase {
    const char* text;
    const char* format;  // display format of the field
    const char* expected;
};

// Gives each source of a name something to answer with: report variables, a dataset row,
// registered functions and the callback.
class ReportExpressions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The columns come first, because the row below supplies its values by position in this
        // order.
        table.SetColumns({QStringLiteral("time_datalogger"), QStringLiteral("p0"), QStringLiteral("s0"),
                          QStringLiteral("name"), QStringLiteral("count")});
        // The values are picked for their edge cases: 21.46 has to be rounded, state 0 lets the
        // number through, the name contains quotes, and 1234567 needs two thousands separators.
        table.AppendRow({QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9)), 21.46, 0, QStringLiteral("Lednice \"A\""), 1234567});
        ds.SetTable(&table);
        // Field expressions read the current row, so the dataset is placed on the only one before
        // a test expands anything.
        ds.First();
        rep.RegisterDataset(&ds);
        rep.SetVariable(QStringLiteral("JournalType"), 4);
        rep.SetVariable(QStringLiteral("Bold_hap"), QStringLiteral("test"));
        // The declaration text supplies the name and the parameters. An expression with the wrong
        // number of arguments, or with text for a real, is refused with an error, so the function
        // can index its list without checks.
        rep.Functions().Register(QStringLiteral("ObjectFunction"),
                                 QStringLiteral("function GetTextFromValue( aValue : real; aShow_Type : integer; aState : Integer) : string;"),
                                 QStringLiteral("Convert value to text"), [](const QVariantList& a) -> QVariant {
                                     if (a[2].toInt() == 2 || a[2].toInt() == 4) return QStringLiteral(" --- ");
                                     return FormatNumberText(QStringLiteral("%.1f"), a[0].toDouble());
                                 });
        // "a, b: string" declares two parameters of one type, and this declaration does without
        // the closing semicolon.
        rep.Functions().Register(QStringLiteral("Texty"), QStringLiteral("function Spoj(a, b: string): string"),
                                 QString(), [](const QVariantList& a) -> QVariant {
                                     return a[0].toString() + QLatin1Char('+') + a[1].toString();
                                 });
        // Returning true means the name is answered, even with an empty value, which prints as
        // nothing. Returning false leaves it unknown, and the expansion ends with an error.
        rep.OnGetValue = [](const QString& name, QVariant& v) {
            // The exact mdb_ name below has to be tested before the mdb_ prefix, or the
            // calibration date would come out as "*?*". The EV value is passed as a number so that
            // a display format can still act on it: 21.5 becomes "21,50" with %.2f.
            if (name == QLatin1String("FDateStart")) v = QStringLiteral("01.03.2024");
            else if (name == QLatin1String("EV|0|1")) v = 21.5;
            else if (name == QLatin1String("mdb_qor_calibration_to")) v = QDate(2025, 1, 31);
            else if (name == QLatin1String("empty")) v = QVariant();
            else if (name.startsWith(QLatin1String("mdb_"))) v = QStringLiteral("*?*");
            else return false;
            return true;
        };
    }

    QString Expand(const char* text, const char* format)
    {
        TqorDisplayFormat f;
        // EXPECT is used because ASSERT returns without a value, which a function returning a text
        // does not allow.
        EXPECT_TRUE(TqorDisplayFormat::Parse(QString::fromUtf8(format), f)) << format;
        return rep.ExpandText(QString::fromUtf8(text), f);
    }

    // Members are destroyed in reverse order, so the report goes first, then the dataset it refers
    // to, and the table last. Keep this order.
    TqorReportTable table;
    TqorTableDataset ds{QStringLiteral("frxDS_Level1")};
    TqorReport rep;
};

}  // namespace

TEST_F(ReportExpressions, TableOfCases)
{
    // The format acts on the value of the bracket and leaves the text around it alone, as in "21,5
    // °C". In the nested Spoj call the inner one yields "y+z" first, and the outer one makes
    // "x+y+z". A doubled quote inside a quoted argument stands for one. Page numbers are 0 because
    // no report has been prepared.
    const ExprCase cases[] = {
        // plain text and names answered by the callback
        {"bez výrazů", "", "bez výrazů"},
        {"Od: [FDateStart]", "", "Od: 01.03.2024"},
        {"[mdb_name]", "", "*?*"},
        {"[ mdb_name ]", "", "*?*"},
        {"[EV|0|1]", "", "21,5"},
        {"[EV|0|1]", "number:%.2f", "21,50"},
        {"x[empty]y", "", "xy"},
        // report variables come first
        {"[JournalType]", "", "4"},
        {"[journaltype]/[Bold_hap]", "", "4/test"},
        // dataset fields, names and fields ignore case
        {"[frxDS_Level1.\"name\"]", "", "Lednice \"A\""},
        {"[FRXDS_LEVEL1.\"P0\"]", "", "21,46"},
        {"[frxDS_Level1.\"p0\"] °C", "number:%.1f", "21,5 °C"},
        {"[frxDS_Level1.\"time_datalogger\"]", "", "05.03.2024 07:04:09"},
        {"[frxDS_Level1.\"time_datalogger\"]", "date:dd.mm.yyyy", "05.03.2024"},
        {"[frxDS_Level1.\"time_datalogger\"]", "date:dd.mm.yyyy  hh:nn", "05.03.2024  07:04"},
        {"[frxDS_Level1.\"time_datalogger\"]", "date:d.m.yy h:nn", "5.3.24 7:04"},
        {"[frxDS_Level1.\"time_datalogger\"]", "date:hh:nn:ss", "07:04:09"},
        {"[frxDS_Level1.\"time_datalogger\"]", "date:dddd d. mmmm yyyy", "úterý 5. března 2024"},
        {"[mdb_qor_calibration_to]", "date:dd.mm.yyyy", "31.01.2025"},
        {"[frxDS_Level1.\"count\"]", "number:#,##0.00", "1 234 567,00"},
        {"[frxDS_Level1.\"count\"]", "", "1234567"},
        {"[frxDS_Level1.\"count\"]", "number:%n", "1 234 567,00"},
        {"[frxDS_Level1.\"count\"]", "number:%d ks", "1234567 ks"},
        // functions, with nested values as arguments
        {"[GetTextFromValue(21.46, 1, 0)]", "", "21,5"},
        {"[GetTextFromValue(21.46, 1, 2)]", "", " --- "},
        {"[gettextfromvalue(frxDS_Level1.\"p0\", 1, frxDS_Level1.\"s0\")]", "", "21,5"},
        {"[Spoj('a''b', JournalType)]", "", "a'b+4"},
        {"[Spoj(\"x\", Spoj('y', 'z'))]", "", "x+y+z"},
        // system values
        {"[Page#] / [TotalPages#]", "", "0 / 0"},
        {"[Line#]", "", "0"},
        // brackets that are not expressions
        {"a [neuzavřeno", "", "a [neuzavřeno"},
    };
    for (const ExprCase& c : cases) {
        // The same text occurs with several formats, so the trace needs both to tell the cases
        // apart.
        SCOPED_TRACE(std::string(c.text) + " | " + c.format);
        EXPECT_EQ(Expand(c.text, c.format), QString::fromUtf8(c.expected));
    }
}

// Without a display format, the date and the time have fixed default forms of their own.
TEST_F(ReportExpressions, DateAndTimeSystemValuesUseCzechDefaults)
{
    const QString date = rep.ExpandText(QStringLiteral("[Date]"));
    const QString time = rep.ExpandText(QStringLiteral("[TIME]"));
    EXPECT_EQ(date, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // The clock moves on between the expansion and the check, so only the form of the time is
    // tested, not its value.
    EXPECT_TRUE(QTime::fromString(time, QStringLiteral("hh:mm:ss")).isValid()) << time.toStdString();
}

TEST_F(ReportExpressions, ErrorsNameWhatIsWrong)
{
    // Each case fails at another stage: a name that neither the variables nor the callback know, a
    // missing dataset, a missing field, an unknown function, one argument where three are
    // declared, and a text where a number is declared.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[neznama]", "neznámá proměnná \"neznama\""},
        {"[Chybi.\"pole\"]", "datová sada \"Chybi\" neexistuje"},
        {"[frxDS_Level1.\"nic\"]", "nemá pole \"nic\""},
        {"[Nic(1)]", "neznámá funkce \"Nic\""},
        {"[GetTextFromValue(1)]", "očekává 3 argumentů"},
        {"[GetTextFromValue('x', 1, 0)]", "není číslo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Expanded without a display format, so the errors come from the expression itself.
            rep.ExpandText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const EqorReport& e) {
            // Only the telling part of the message is compared, which leaves the wording around it
            // free.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
    }
}

TEST(ReportFormats, NumbersAndDates)
{
    // A value that rounds to zero loses its sign: -0.04 gives "0,0". %5.1f fills up to five
    // characters, so 2.26 becomes "2,3" with two blanks before it. %d rounds 7.6 to 8 instead of
    // cutting it off. Sections split by semicolons serve positive, negative and zero values, and
    // the negative one prints no minus of its own: -2 gives "(2,0)".
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } numbers[] = {
        {"%.1f", 21.46, "21,5"},     {"%.1f", -0.04, "0,0"},      {"%.2f", -3.5, "-3,50"},
        {"%5.1f", 2.26, "  2,3"},    {"%d", 7.6, "8"},            {"%.0f", 1.5, "2"},
        {"%n", 1234.5, "1 234,50"},  {"%.3n", -98765.4321, "-98 765,432"},
        {"0.0", 7, "7,0"},           {"#0.##", 3.1, "3,1"},       {"#,##0", 1234567, "1 234 567"},
        {"00", 5, "05"},             {"0.00 'mV'", 1.234, "1,23 mV"},
        {"0.0;(0.0);nula", -2, "(2,0)"}, {"0.0;(0.0);nula", 0, "nula"},
        {"%%: %.0f%%", 93.2, "%: 93%"},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatNumberText(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.expected));
    }
    // The optional third argument replaces the default decimal comma.
    EXPECT_EQ(FormatNumberText(QStringLiteral("%.2f"), 3.14159, QLatin1Char('.')), QStringLiteral("3.14"));

    // Day 31 cannot be mistaken for a month, hour 23 shows the 12-hour form, and the single-digit
    // minute, second and 45 milliseconds show the filling with zeros.
    const QDateTime dt(QDate(2024, 12, 31), QTime(23, 5, 7, 45));
    // "mm" is the month in a date but the minutes after an hour, so "hh:mm" gives 23:05. A slash
    // prints as the Czech date separator, a point. Quoted text is copied as it stands, so the d in
    // 'den' is not read as a day. With am/pm, hour 23 prints as 11.
    const struct {
        const char* pattern;
        const char* expected;
    } dates[] = {
        {"dd.mm.yyyy", "31.12.2024"},       {"d.m.yyyy h:nn:ss", "31.12.2024 23:05:07"},
        {"yyyymmdd_hhnnss", "20241231_230507"}, {"hh:mm", "23:05"},
        {"ddd dd/mm/yy", "út 31.12.24"},   {"mmm", "pro"},
        {"'den' d", "den 31"},              {"hh:nn:ss.zzz", "23:05:07.045"},
        {"h:nn am/pm", "11:05 pm"},
        // a month after a day number is in the genitive, else in the nominative
        {"d. mmmm yyyy", "31. prosince 2024"}, {"dddd dd. mmmm", "úterý 31. prosince"},
        {"mmmm yyyy", "prosinec 2024"},         {"dddd, mmmm", "úterý, prosinec"},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTimeText(QString::fromUtf8(c.pattern), dt), QString::fromUtf8(c.expected));
    }
    TqorDisplayFormat f;
    // An unknown kind is refused, and so is a known kind without a pattern. An empty text is
    // accepted and means no format at all.
    EXPECT_FALSE(TqorDisplayFormat::Parse(QStringLiteral("penize:0.00"), f));
    EXPECT_FALSE(TqorDisplayFormat::Parse(QStringLiteral("number:"), f));
    EXPECT_TRUE(TqorDisplayFormat::Parse(QString(), f));
    EXPECT_EQ(f.kind, TqorDisplayFormat::fkNone);
}

TEST(ReportFunctions, RegisteredByCategoryAndFoundWithoutRegardToCase)
{
    // A registry of its own, apart from the global one used further down.
    TqorReportFunctions reg;
    reg.Register(QStringLiteral("My functions"), QStringLiteral("function MyFunc(s: String): string"),
                 QStringLiteral("The MyFunc function always returns True"), [](const QVariantList& a) -> QVariant {
                     return a[0].toString().contains(QLatin1String("T2")) ? QStringLiteral(" To je on") : QStringLiteral("OK");
                 });
    // A procedure may be registered without a function behind it. It still belongs to its
    // category, but this test does not call it.
    reg.Register(QStringLiteral("My functions"), QStringLiteral("procedure MyProc(s: String)"), QString(), {});
    reg.Register(QStringLiteral("ObjectFunction"), QStringLiteral("function _getbackupinfo() : string"), QString(),
                 [](const QVariantList&) -> QVariant { return QString(); });
    // The blanks after the opening bracket and before the colons must not end up in the parameter
    // types, which are checked below.
    reg.Register(QStringLiteral("ObjectFunction"),
                 QStringLiteral("function Pokus( aXmlCfg : string; aCode : string) : string"), QString(),
                 [](const QVariantList&) -> QVariant { return QStringLiteral("AHOJ"); });
    // Four registrations give two categories, each listed once.
    EXPECT_EQ(reg.Categories(), QStringList({QStringLiteral("My functions"), QStringLiteral("ObjectFunction")}));
    EXPECT_EQ(reg.InCategory(QStringLiteral("ObjectFunction")).size(), 2);
    // ASSERT stops the test when nothing is found, because the next line uses the pointer.
    ASSERT_NE(reg.Find(QStringLiteral("MYFUNC")), nullptr);
    EXPECT_EQ(reg.Find(QStringLiteral("myfunc"))->Call({QStringLiteral("AT2B")}).toString(), QStringLiteral(" To je on"));
    EXPECT_EQ(reg.Find(QStringLiteral("Pokus"))->ParamTypes, QStringList({QStringLiteral("string"), QStringLiteral("string")}));
    // Empty brackets mean no parameters, not one with an empty type.
    EXPECT_EQ(reg.Find(QStringLiteral("_getbackupinfo"))->ParamTypes.size(), 0);
    // A text that does not parse as a declaration is refused at registration, not at the first
    // call.
    EXPECT_THROW(reg.Register(QStringLiteral("x"), QStringLiteral("not a declaration"), QString(), {}), EqorReport);

    // The global registry is seen by every report; a report's own function
    // of the same name wins.
    TqorReportFunctions::Global().Register(QStringLiteral("ObjectFunction"), QStringLiteral("function Jmeno(): string"),
                                           QString(), [](const QVariantList&) -> QVariant { return QStringLiteral("globální"); });
    // Only b gets a function of its own, so a has to fall back to the global registry while b
    // finds its own first.
    TqorReport a, b;
    b.Functions().Register(QStringLiteral("ObjectFunction"), QStringLiteral("function Jmeno(): string"), QString(),
                           [](const QVariantList&) -> QVariant { return QStringLiteral("vlastní"); });
    EXPECT_EQ(a.ExpandText(QStringLiteral("[Jmeno()]")), QStringLiteral("globální"));
    // The name is written in capitals here, so the report's own function wins without regard to
    // case too.
    EXPECT_EQ(b.ExpandText(QStringLiteral("[JMENO()]")), QStringLiteral("vlastní"));
}
