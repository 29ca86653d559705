// The calibration and validation plan document: reading, writing, round trips.
#include "core/model/u_kvk.h"

#include <gtest/gtest.h>

namespace {

// SaveKvkSettings has to begin its text with exactly this declaration, as the round trip test
// checks.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?>");

// Loads into a fresh record, so nothing from an earlier text can show through. EXPECT is used
// because the ASSERT macros return without a value, which a function returning RKVK can't do.
RKVK Read(const QString& text)
{
    RKVK k;
    EXPECT_EQ(LoadKvkSettings(k, text), 0);
    return k;
}

TEST(Kvk, EmptyTextIsAnEmptyPlan)
{
    for (const QString& t : {QString(), QStringLiteral("   "), kDecl + "<xml></xml>"}) {
        const RKVK k = Read(t);
        EXPECT_TRUE(k.validation.empty());
        EXPECT_TRUE(k.calibration.empty());
        EXPECT_EQ(k.btk.qor_active, 0);
        EXPECT_EQ(k.btk.tk_active, 0);
        EXPECT_EQ(k.btk.rch_active, 0);
        EXPECT_EQ(k.btk.ca_active, 0);
    }
}

TEST(Kvk, BrokenDocumentLeavesTheRecord)
{
    RKVK k;
    // The note is set beforehand so that a reader that clears or half fills the record would be
    // caught. The return value is 0 even for text that can't be parsed, so a caller can't detect a
    // broken document from it.
    k.btk.qor_note = "x";
    EXPECT_EQ(LoadKvkSettings(k, "<xml><calibration>"), 0);
    EXPECT_TRUE(k.calibration.empty());
    EXPECT_EQ(k.btk.qor_note, "x");
}

// One set of raw attributes, in UTF-8, and the list expected from them.
struct PointCase {
    const char* attrs;
    QStringList points;
};

TEST(Kvk, CalibrationPointsKeepTheirColumns)
{
    // The number in the attribute name is the list index: point3 alone gives three blanks and then
    // -5. The list ends at the last point given, and pointx, which has no number, adds nothing. A
    // value is cut to 16 bytes, so the 19 characters of "0123456789abcdefXYZ" lose XYZ.
    const PointCase cases[] = {
        {R"(point0="10" point1="20")", {"10", "20"}},
        // A blank middle column: point 2 must not be lost.
        {R"(point0="10" point2="30")", {"10", "", "30"}},
        {R"(point3="-5")", {"", "", "", "-5"}},
        {"", {}},
        {R"(point0="0123456789abcdefXYZ")", {"0123456789abcdef"}},
        // 16 bytes never split a two-byte letter: 15 x "a" + "č" would be 17.
        {R"(point0="aaaaaaaaaaaaaaač")", {"aaaaaaaaaaaaaaa"}},
        {R"(pointx="1" point0="2")", {"2"}},
    };
    for (const PointCase& c : cases) {
        // arg() binds to the literal before the declaration is put in front, so the attributes
        // replace %1 in the element alone.
        const QString doc = kDecl + QStringLiteral("<xml><calibration><calibration oeorder=\"1\" active=\"True\" "
                                                   "interval=\"3\" service=\"s\" %1/></calibration></xml>")
                                        .arg(QString::fromUtf8(c.attrs));
        const RKVK k = Read(doc);
        // An ASSERT, because indexing entry 0 of an empty list below would be undefined.
        ASSERT_EQ(k.calibration.size(), 1u) << c.attrs;
        EXPECT_EQ(k.calibration[0].Point, c.points) << c.attrs;
        // The document gives no name, so this text comes from the reader itself.
        EXPECT_EQ(k.calibration[0].name, "nazev");
        EXPECT_EQ(k.calibration[0].active, "True");
        EXPECT_EQ(k.calibration[0].interval, "3");
        EXPECT_EQ(k.calibration[0].service, "s");
        EXPECT_TRUE(k.calibration[0].units.isEmpty());
    }
}

TEST(Kvk, OeorderNotANumberIsMinusOne)
{
    // Blanks around a number are accepted, so " 2 " reads as 2. A text such as "abc" and a missing
    // attribute both end as -1.
    const struct {
        const char* attr;
        int expect;
    } cases[] = {{R"(oeorder="7")", 7}, {R"(oeorder="abc")", -1}, {"", -1}, {R"(oeorder=" 2 ")", 2}};
    for (const auto& c : cases) {
        const RKVK k = Read(QStringLiteral("<xml><calibration><calibration %1/></calibration></xml>")
                                .arg(QString::fromUtf8(c.attr)));
        ASSERT_EQ(k.calibration.size(), 1u);
        EXPECT_EQ(k.calibration[0].oeorder, c.expect) << c.attr;
    }
}

TEST(Kvk, ChecksReadOnlyWhenTheirContainerHasAnEntry)
{
    RKVK k;
    k.btk.rch_active = 1;
    k.btk.rch_note = "caller";
    // The container names differ from the field prefixes: btk fills qor, function fills tk, clean
    // fills ca and cooling fills rch. Cooling is left out here, so the values set above have to
    // survive the load.
    LoadKvkSettings(k, kDecl + R"(<xml><btk><btk note="x" active="-1"/></btk><clean/>)"
                               R"(<function><function note="f" active="0"/></function></xml>)");
    EXPECT_EQ(k.btk.qor_note, "x");
    EXPECT_EQ(k.btk.qor_active, 1);
    EXPECT_EQ(k.btk.tk_note, "f");
    EXPECT_EQ(k.btk.tk_active, 0);
    EXPECT_EQ(k.btk.ca_active, 0);  // empty container
    EXPECT_EQ(k.btk.rch_active, 1);  // no container: as the caller set it
    EXPECT_EQ(k.btk.rch_note, "caller");
}

TEST(Kvk, CheckActiveTexts)
{
    // Both -1 and 1 count as on, and the case of "true" doesn't matter. Other words don't switch a
    // check on: "ano" reads as 0, just like an empty text.
    const struct {
        const char* text;
        int expect;
    } cases[] = {{"-1", 1}, {"1", 1}, {"0", 0}, {"True", 1}, {"true", 1}, {"False", 0}, {"ano", 0}, {"", 0}};
    for (const auto& c : cases) {
        RKVK k;
        LoadKvkSettings(k, QStringLiteral("<xml><cooling><cooling note=\"n\" active=\"%1\"/></cooling></xml>")
                               .arg(QString::fromUtf8(c.text)));
        EXPECT_EQ(k.btk.rch_active, c.expect) << c.text;
    }
}

TEST(Kvk, ValidationEntriesInDocumentOrder)
{
    const RKVK k = Read(kDecl + R"(<xml><validation><validation name="THP" active="True" placement="p" )"
                                R"(sensors="9" measuretime="24" capacity="50%" interval="12" bagtype="t" )"
                                R"(bagcount="3" bagsize="L"/><validation name="B"/></validation></xml>)");
    ASSERT_EQ(k.validation.size(), 2u);
    const RKVKValidation& v = k.validation[0];
    EXPECT_EQ(v.name, "THP");
    EXPECT_EQ(v.placement, "p");
    EXPECT_EQ(v.sensors, "9");
    EXPECT_EQ(v.measuretime, "24");
    EXPECT_EQ(v.capacity, "50%");
    EXPECT_EQ(v.interval, "12");
    EXPECT_EQ(v.bagtype, "t");
    EXPECT_EQ(v.bagcount, "3");
    EXPECT_EQ(v.bagsize, "L");
    // The second entry carries a name and nothing else; its missing attributes read as empty texts
    // and the entry is still kept.
    EXPECT_EQ(k.validation[1].name, "B");
    EXPECT_TRUE(k.validation[1].active.isEmpty());
}

TEST(Kvk, RoundTripKeepsEveryValue)
{
    RKVK k;
    RKVKValidation v;
    v.name = "THP";
    v.active = "True";
    // Quotes, ampersands and angle brackets would end or break an attribute unless the writer
    // escapes them.
    v.placement = "regál \"A\" & <B>";
    v.sensors = "12";
    v.measuretime = "48";
    v.capacity = "plná";
    v.interval = "24";
    k.validation.push_back(v);
    RKVKCalibration c1;
    c1.oeorder = 1;
    c1.active = "True";
    c1.interval = "3";
    c1.service = "Laboratoř & spol.";
    // The blank in the middle has to come back at index 1, although the writer leaves it out of
    // the text.
    c1.Point = {"-20", "", "4,5"};
    RKVKCalibration c2;
    c2.oeorder = 2;
    c2.active = "False";
    c2.interval = "-1";
    k.calibration = {c1, c2};
    k.btk.qor_active = 1;
    k.btk.qor_note = "note with \" and & and 'quote'";
    // XML parsers turn a raw line break inside an attribute into a space, so it must be written as
    // a character reference to survive. That is also why the saved text may hold no line break.
    k.btk.ca_note = "čištění\nřádek 2";
    k.btk.tk_active = 1;
    k.btk.rch_active = 0;
    k.btk.rch_note = "<>";

    const QString text = SaveKvkSettings(k);
    EXPECT_TRUE(text.startsWith(kDecl));
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains("point1"));  // blank points are not written

    const RKVK r = Read(text);
    ASSERT_EQ(r.validation.size(), 1u);
    EXPECT_EQ(r.validation[0].placement, v.placement);
    EXPECT_EQ(r.validation[0].capacity, v.capacity);
    ASSERT_EQ(r.calibration.size(), 2u);
    EXPECT_EQ(r.calibration[0].oeorder, 1);
    EXPECT_EQ(r.calibration[0].service, c1.service);
    EXPECT_EQ(r.calibration[0].Point, c1.Point);
    EXPECT_EQ(r.calibration[1].oeorder, 2);
    EXPECT_EQ(r.calibration[1].interval, "-1");
    EXPECT_TRUE(r.calibration[1].Point.isEmpty());
    EXPECT_EQ(r.btk.qor_active, 1);
    EXPECT_EQ(r.btk.qor_note, k.btk.qor_note);
    EXPECT_EQ(r.btk.ca_note, k.btk.ca_note);
    EXPECT_EQ(r.btk.tk_active, 1);
    EXPECT_EQ(r.btk.rch_note, "<>");

    // Writing what was read gives the same document.
    EXPECT_EQ(SaveKvkSettings(r), text);
}

}  // namespace
