// Report variables, memo rules and report functions of the printing module
// over the demo installation's objects (SQLite and PostgreSQL): the edge
// cases of each rule, the failure texts and the errors that end a print.
#include "print_fixture.h"

#include "core/model/u_qor_customer.h"
#include "core/util/u_state_text.h"
#include "printing/u_jsfr_extension.h"

#include <QLocale>

namespace {

// A number text in the workstation's decimal notation.
QString Dec(const char* text)
{
    // Expected texts are written with a point and turned into the default locale's notation, so
    // "21.5" is compared as "21,5" where the decimal sign is a comma. Each point in the text is
    // replaced, so it suits plain numbers but not dates.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// The tests fill Print's state by hand (parameter list, records, tree, dataset positions) and then
// read single variables through Expand, without running a whole print.
class ReportVariables : public PrintFixture {
protected:
    // Expands a text as a memo of the current request would.
    QString Expand(const QString& text) { return Print->frxMain.ExpandText(text); }
    // Writes straight into the object's record, so the next expansion sees the value. The name has
    // to be a field of that record, because the found field is used at once.
    void SetField(TqorBaseObject* o, const char* name, const QVariant& v)
    {
        TqorField* f = o->qorRecord->FieldByName(QString::fromLatin1(name));
        if (v.typeId() == QMetaType::QDateTime)
            f->SetAsDateTime(v.toDateTime());
        else
            f->SetValue(v);
    }
};

TEST_P(ReportVariables, ObjectAndPeriodVariables)
{
    // The cases need the objects of an installation. Without one the test returns before it
    // touches Print's state.
    if (!InstallationReady())
        return;
    TqorObject* o = FirstObject();
    // Read once, so that the dates put into the record and the texts expected from them start from
    // the same moment.
    const QDateTime now = Print->Now();
    SetField(o, "criterion1", QStringLiteral("Krit-1"));
    // One day past the limit of 3650 days, which makes the variable print five blanks. The nine
    // years of the next field are about 3287 days, so that date is still printed.
    SetField(o, "qor_validation_to", now.addDays(-3651));
    SetField(o, "qor_validation_from", now.addYears(-9));
    SetField(o, "qor_calibration_to", now.addDays(-10));
    // The customer's XML may lack this field. The expected calibration text below therefore asks
    // for the field again and falls back to dd.mm.yyyy when it is absent.
    if (TqorXMLField* f = Customer()->XmlFields()->GetFieldByName(QStringLiteral("print_fmt_cal")))
        f->SetValue(QStringLiteral("mm/yyyy"));
    TqorParamList pl;
    pl.Add(1, o);
    // Item 20 carries the period as start and end. The FDate and FDateTime variables are expected
    // from it, but FTimeStop is expected as 12:00 although the period ends at 22:00.
    pl.Add(20, nullptr, QVariantList{QDateTime(QDate(2026, 3, 1), QTime(6, 5)), QDateTime(QDate(2026, 3, 31), QTime(22, 0))});
    // The UV_ numbers count from zero: UV_03 is the fourth value, "12/2026", and UV_07 lies past
    // the end of the list and gives an empty text.
    pl.Add(103, nullptr, QVariantList{QStringLiteral("Novák"), QStringLiteral("1AB 2345"), QStringLiteral("Praha"),
                                      QStringLiteral("12/2026")});
    Print->FparamList = &pl;
    Print->FRecords = {o};
    // One row for the one record. The range is set before First places the dataset on that row.
    Print->frxUDS_Count.RangeEndCount = 1;
    Print->frxUDS_Count.First();
    const bool hasCalFormat = Customer()->XmlFields()->GetFieldByName(QStringLiteral("print_fmt_cal"));
    struct Case {
        const char* text;
        QString expected;
    };
    // Unknown names fail differently by prefix: mdb_ gives "*?*", while REC_ and a name without a
    // known prefix give an empty text. None of them ends the print.
    const Case cases[] = {
        {"[mdb_criterion1]", QStringLiteral("Krit-1")},
        {"[MDB_CRITERION1]", QStringLiteral("Krit-1")},  // field names without regard to case
        {"[mdb_qor_validation_to]", QStringLiteral("     ")},  // older than 3650 days
        {"[mdb_qor_validation_from]", now.addYears(-9).toString(QStringLiteral("dd.MM.yyyy"))},
        {"[mdb_qor_calibration_to]",
         FormatDateTimeText(hasCalFormat ? QStringLiteral("mm/yyyy") : QStringLiteral("dd.mm.yyyy"), now.addDays(-10))},
        {"[mdb_nosuchfield]", QStringLiteral("*?*")},
        {"[REC_object_sn]", o->FieldStr(QStringLiteral("object_sn"))},
        {"[REC_nosuchfield]", QString()},
        {"[FDateStart]", QStringLiteral("01.03.2026")},
        {"[FDateTimeStart]", QStringLiteral("01.03.2026  06:05")},
        {"[FDateTimeStop]", QStringLiteral("31.03.2026  22:00")},
        {"[FTimeStart]", QStringLiteral("06:05")},
        {"[FTimeStop]", QStringLiteral("12:00")},  // the time of printing
        {"[UV_03]", QStringLiteral("12/2026")},
        {"[UV_07]", QString()},
        {"[username]", QStringLiteral("operator1")},
        {"[computername]", QStringLiteral("stanice7")},
        {"[JournalTypeText]", QString::fromUtf8("Typ žurnálu: všeobecný")},
        {"[JournalItem1]", QString()},
        {"[no_such_variable]", QString()},
        {"[PRINT_DATE]", QStringLiteral("31.03.2026")},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Expand(QString::fromLatin1(k.text)), k.expected) << k.text;

    // The journal type texts by item 60.
    for (auto [type, text] : {std::pair{1, "Typ žurnálu: klient"}, {4, "Typ žurnálu: objekt"},
                              {10, "Typ žurnálu: objekty mimo meze"}, {3, "Typ žurnálu: všeobecný"}}) {
        // A fresh list for each type, holding nothing but item 60. Type 3 has no text of its own
        // and gets the general one, as does the list above, which has no item 60.
        TqorParamList jl;
        jl.Add(60, nullptr, type);
        Print->FparamList = &jl;
        EXPECT_EQ(Expand(QStringLiteral("[JournalTypeText]")), QString::fromUtf8(text));
    }

    // The optimised journal print: the day after the period's end, between 7:00 and 11:49:49.
    Customer()->Client->SetCorrectJournalDate(true);
    // The period is needed again: its end, 31.03.2026, gives the expected print date 01.04.2026.
    // It also replaces the pointer to the loop's last list, which no longer exists.
    Print->FparamList = &pl;
    // The time is not a fixed value, so it is drawn twenty times and checked against its bounds.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Expand(QStringLiteral("[PRINT_DATE]")), QStringLiteral("01.04.2026"));
        const QTime t = QTime::fromString(Expand(QStringLiteral("[PRINT_TIME]")), QStringLiteral("hh:mm:ss"));
        // Stops the test here, since comparing an invalid time with the bounds would say nothing.
        ASSERT_TRUE(t.isValid());
        EXPECT_GE(t, QTime(7, 0));
        EXPECT_LE(t, QTime(11, 49, 49));
        // Minutes and seconds are limited on their own as well: 08:55:10 lies within the two
        // bounds above but would fail here.
        EXPECT_LE(t.minute(), 49);
        EXPECT_LE(t.second(), 49);
    }
    // Puts the switch back and takes the pointers to this test's locals out of Print.
    Customer()->Client->SetCorrectJournalDate(false);
    Print->FparamList = nullptr;
    Print->FRecords.clear();
}

TEST_P(ReportVariables, OverviewLevelsAndTheirFailures)
{
    if (!InstallationReady())
        return;
    TMemTree tree;
    BuildTree(tree);
    TqorParamList pl;
    pl.Add(8, nullptr);
    Print->FparamList = &pl;
    Print->FTree = &tree;
    // Only the first level gets its range by hand. Going to the first row of a level sets the
    // range of the level below, so the calls have to run from the top down; the two range checks
    // below confirm it.
    Print->frxUDS_Level1.RangeEndCount = tree.RootNodeCount();
    Print->frxUDS_Level1.First();
    Print->frxUDS_Level2.First();
    Print->frxUDS_Level3.First();
    // The casts are unchecked and rely on BuildTree placing a location at the root and an object
    // as its first child.
    auto* loc = static_cast<TqorLocation*>(tree.GetRootNode(0)->Data);
    auto* obj = static_cast<TqorObject*>(tree.GetRootNode(0)->GetChild(0)->Data);
    EXPECT_EQ(Print->frxUDS_Level2.RangeEndCount, tree.GetRootNode(0)->ChildCount());
    // Elements marked as not shown do not count as rows of the third level.
    EXPECT_EQ(Print->frxUDS_Level3.RangeEndCount, obj->ObjectElements.GetCountWithoutNoShow());
    SetField(obj, "state", 2);
    // The demo gives some objects a calibration plan: this one is read without.
    obj->GVkvk.calibration.clear();
    // Mode 0 prints as dashes and mode 1 as "hlásit". The variables below spell the field names in
    // mixed case, which must make no difference.
    SetField(obj, "central_alarm_mode", 0);
    SetField(obj, "central_crash_mode", 1);
    struct Case {
        const char* text;
        QString expected;
    };
    const Case cases[] = {
        {"[L1_LOC_name]", loc->FieldStr(QStringLiteral("name"))},
        {"[L2_OBJ_STATE]", QStringLiteral("vypnut")},
        {"[L2_OBJ_CENTRAL_alarm_mode]", QStringLiteral("---")},
        {"[L2_OBJ_CENTRAL_crash_mode]", QString::fromUtf8("hlásit")},
        {"[L2_OBJ_object_sn]", obj->FieldStr(QStringLiteral("object_sn"))},
        {"[L3_OEL_nosuchfield]", QStringLiteral("{ --- }")},
        {"[L3_OEK_KINTERVAL]", QStringLiteral("---")},
        {"[L3_OEK_BTK3]", obj->GVkvk.btk.ca_active ? QStringLiteral("Ano") : QStringLiteral("---")},
        {"[L3_OELVDigitalXYZ]", obj->ObjectElements.GetOeByRowWithoutNoShow(0)->ShowType() > 15 ? QStringLiteral(" ") : QString()},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Expand(QString::fromLatin1(k.text)), k.expected) << k.text;
    // The same row is read again after the change, so the state text comes from the record at each
    // expansion.
    SetField(obj, "state", 0);
    EXPECT_EQ(Expand(QStringLiteral("[L2_OBJ_STATE]")), QString::fromUtf8("neznámý"));

    // A field the location does not have, and a bad element number, end the print with an error naming it.
    for (const char* bad : {"[L1_LOC_nosuchfield]", "[UV_x1]"}) {
        try {
            Expand(QString::fromLatin1(bad));
            // Reached only when the expansion returned without an error.
            ADD_FAILURE() << bad;
        } catch (const std::exception& e) {
            // Cuts off the two brackets: "[UV_x1]" has 7 characters, so 5 are taken from position
            // 1, giving "UV_x1". The check below also accepts a message that names the field
            // alone.
            const QString name = QString::fromLatin1(bad).mid(1, int(strlen(bad)) - 2);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(name) ||
                        QString::fromUtf8(e.what()).contains(QStringLiteral("nosuchfield")))
                << e.what();
        }
    }
    Print->FTree = nullptr;
    Print->FparamList = nullptr;
}

TEST_P(ReportVariables, ValueColumnRule)
{
    if (!InstallationReady())
        return;
    // Columns go in pairs, pN for the value and sN for its state. [EV|N|type] reads pair N of the
    // current row.
    TqorReportTable rows({QStringLiteral("p0"), QStringLiteral("s0"), QStringLiteral("p1"), QStringLiteral("s1")});
    // In the first row, state 1 lets 21.46 print as 21.5, while state 2 turns 5.0 into dashes. In
    // the second row, state 4 gives dashes for the first pair and state 1 prints the other.
    rows.AppendRow({21.46, 1, 5.0, 2});
    rows.AppendRow({1.0, 4, 1.0, 1});
    Print->frxDS_Level1.SetTable(&rows);
    Print->frxDS_Level1.First();
    struct Case {
        const char* name;
        QString first, second;
    };
    // A show type that is missing or not a number, such as "x", still formats the value with one
    // decimal.
    const Case cases[] = {
        {"[EV|0|1]", Dec("21.5"), QStringLiteral(" --- ")},
        {"[EV|0]", Dec("21.5"), QStringLiteral(" --- ")},  // no show type: 1
        {"[EV|1|x]", QStringLiteral(" --- "), Dec("1.0")},
    };
    for (const Case& k : cases) {
        // Each case starts from the first row again, because the one before left the dataset on
        // the second.
        Print->frxDS_Level1.First();
        EXPECT_EQ(Expand(QString::fromLatin1(k.name)), k.first) << k.name;
        Print->frxDS_Level1.Next();
        EXPECT_EQ(Expand(QString::fromLatin1(k.name)), k.second) << k.name;
    }
    // A column the rows do not have ends the print.
    EXPECT_THROW(Expand(QStringLiteral("[EV|5|1]")), std::exception);
}

TEST_P(ReportVariables, ScriptFunctions)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* call;
        QString expected;
    };
    // States 2 and 4 replace the value with dashes whatever it is; state 0 prints 21.46 rounded to
    // one decimal.
    const Case cases[] = {
        {"[MyFunc('AT2B')]", QStringLiteral(" To je on")},
        {"[MyFunc('x')]", QStringLiteral("OK")},
        {"[jsXMLToHTML('<a/>')]", QStringLiteral("<a/>")},
        {"[Pokus('a', 'b')]", QStringLiteral("AHOJ")},
        {"[_getdbvalue('Object', 'name')]", QString()},
        {"[_getbackupinfo()]", QString()},
        // The module's own registration answers its report.
        {"[GetTextFromValue(21.46, 1, 2)]", QStringLiteral(" --- ")},
        {"[GetTextFromValue(21.46, 1, 4)]", QStringLiteral(" --- ")},
        {"[GetTextFromValue(21.46, 1, 0)]", Dec("21.5")},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Expand(QString::fromLatin1(k.call)), k.expected) << k.call;
    // The function module of every report.
    EXPECT_EQ(TFunctions::GetTextFromValue(1.7, 33, 0), QString::fromUtf8("otevřeno"));
    // Show type 33 turns a number into a word: 1.7 is open and 0.4 is closed. The two values leave
    // the exact threshold between them untested.
    EXPECT_EQ(TFunctions::GetTextFromValue(0.4, 33, 0), QString::fromUtf8("zavřeno"));
    EXPECT_EQ(TFunctions::GetTextFromValue(21.46, 1, 2), QStringLiteral(" --- "));
    EXPECT_EQ(TFunctions::GetTextFromValue(21.46, 1, 0), Dec("21.5"));
    // Compared with the other function's result instead of a fixed wording, so the two have to
    // agree even if the text changes.
    EXPECT_EQ(TdmPrint::ReportValueText(20, 0, 1), DigitalStateText(20, 1));
    TqorReport other;  // any report sees the module's functions
    EXPECT_EQ(other.ExpandText(QStringLiteral("[GetTextFromValue(1.7, 33, 0)]")), QString::fromUtf8("otevřeno"));
}

// TEST_P bodies run only for the parameters of an instantiation, so the tests above depend on this
// line.
PRINT_ENGINES(ReportVariables);

}  // namespace
