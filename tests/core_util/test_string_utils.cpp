// Text helpers: diacritics, padding, fields, number texts, the one-integer
// formatter and the 8-bit code page.

#include "core/util/u_string_utils.h"
#include "qt_print.h"

#include <gtest/gtest.h>

namespace {

const TCharSet kComma = MakeCharSet(u",");

TEST(Fields, CountExtractAndFind) {
    // The count is the number of delimiters plus one, so neighbouring delimiters enclose an empty
    // field. Empty text is the exception, with 0 fields.
    EXPECT_EQ(WordCount(QStringLiteral("a,,b"), kComma), 3);
    EXPECT_EQ(ExtractWord(2, QStringLiteral("a,,b"), kComma), QString());
    EXPECT_EQ(ExtractWord(3, QStringLiteral("a,,b"), kComma), QStringLiteral("b"));
    EXPECT_EQ(WordCount(QString(), kComma), 0);
    EXPECT_EQ(WordCount(QStringLiteral(","), kComma), 2);
    // Field numbers start at 1. A number out of range gives the same empty text as an empty field,
    // so WordCount is needed to tell them apart.
    EXPECT_EQ(ExtractWord(4, QStringLiteral("a,b,c"), kComma), QString());
    EXPECT_EQ(ExtractWord(0, QStringLiteral("a,b,c"), kComma), QString());
    EXPECT_EQ(ExtractWord(1, QStringLiteral("a,b,c"), kComma), QStringLiteral("a"));

    const TCharSet semi = MakeCharSet(u";");
    EXPECT_EQ(WordIndex(QStringLiteral("B"), QStringLiteral("a;b;c"), semi), 2);
    EXPECT_EQ(WordIndex(QStringLiteral("d"), QStringLiteral("a;b;c"), semi), -1);
    // The search ignores case for accented letters too.
    EXPECT_EQ(WordIndex(QString::fromUtf8("ČÁST"), QString::fromUtf8("x;část"), semi), 2);
    EXPECT_TRUE(ContainsWord(QStringLiteral("C"), QStringLiteral("a;b;c"), semi));
    // A word with a delimiter inside cannot match, because the text is compared field by field.
    EXPECT_FALSE(ContainsWord(QStringLiteral("a;b"), QStringLiteral("a;b;c"), semi));

    // Several delimiters; characters beyond 8 bits never delimit.
    const TCharSet several = MakeCharSet(u";, \u010D");
    // Blank, semicolon and comma split the text into a, b, c and dče. If č also delimited, the
    // count would be 5.
    EXPECT_EQ(WordCount(QString::fromUtf8("a b;c,dče"), several), 4);
}

TEST(Padding, AndTrimming) {
    EXPECT_EQ(PadLeft(QStringLiteral("12345"), QLatin1Char('0'), 3), QStringLiteral("12345"));
    EXPECT_EQ(PadLeft(QStringLiteral("5"), QLatin1Char('0'), 3), QStringLiteral("005"));
    EXPECT_EQ(PadRight(QStringLiteral("ab"), QLatin1Char('.'), 4), QStringLiteral("ab.."));
    EXPECT_EQ(PadLeftBlank(QStringLiteral("ab"), 4), QStringLiteral("  ab"));
    EXPECT_EQ(TrimLeading(QStringLiteral("\t\n a b \r")), QStringLiteral("a b \r"));
    EXPECT_EQ(TrimTrailing(QStringLiteral("\t a b \r\n")), QStringLiteral("\t a b"));
    // Control characters are trimmed like blanks, but the no-break space is kept, which
    // QString::trimmed would remove.
    EXPECT_EQ(TrimBoth(QString::fromUtf8("\x01 x\u00A0 ")), QString::fromUtf8("x\u00A0"));
    EXPECT_EQ(TrimBoth(QStringLiteral(" \t ")), QString());
}

TEST(Texts, DiacriticsReplaceAndTrailingChar) {
    EXPECT_EQ(RemoveDiacritics(QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy")),
              QStringLiteral("Prilis zlutoucky kun upel dabelske ody"));
    // Each letter maps to one plain letter, so the length stays the same.
    EXPECT_EQ(RemoveDiacritics(QString::fromUtf8("ŠŤŽŹšťžźńňďĽĹľĺÁÄČĆÉĚÍĎŇŃÓÔÖŘŮÚÜÝáäčćéěíďňóôöőřŕůúüűý")),
              QStringLiteral("STZZstzznndLLllAACCEEIDNNOOORUUUYaacceeidnoooorruuuuy"));
    // Characters without a plain counterpart pass through; ß does not become ss.
    EXPECT_EQ(RemoveDiacritics(QString::fromUtf8("ß€")), QString::fromUtf8("ß€"));

    // The replacement comes first, then the text, then what to look for.
    EXPECT_EQ(ReplaceAllIgnoreCase(QStringLiteral("X"), QStringLiteral("aBcabc"), QStringLiteral("bC")),
              QStringLiteral("aXaX"));
    // An empty search text matches everywhere, so it has to leave the input unchanged.
    EXPECT_EQ(ReplaceAllIgnoreCase(QStringLiteral("X"), QStringLiteral("abc"), QString()), QStringLiteral("abc"));

    EXPECT_EQ(AddTrailingChar(QStringLiteral("C:\\data"), QLatin1Char('\\')), QStringLiteral("C:\\data\\"));
    EXPECT_EQ(AddTrailingChar(QStringLiteral("C:\\data\\"), QLatin1Char('\\')), QStringLiteral("C:\\data\\"));
    // Empty stays empty; adding the backslash would turn a missing path into the root.
    EXPECT_EQ(AddTrailingChar(QString(), QLatin1Char('\\')), QString());
}

TEST(Numbers, DigitsAndFloatTexts) {
    // The last digit in the text is an Arabic-Indic 3, which QChar::isDigit would accept; here 0
    // to 9 are what counts.
    EXPECT_EQ(KeepDigits(QString::fromUtf8("A-1 2.3٣x")), QStringLiteral("123"));
    EXPECT_EQ(KeepDigits(QStringLiteral("   ")), QString());

    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Point and comma both serve as decimal separator, but not two in one text. The forms nan, inf
    // and 0x10, which strtod would take, are refused, and so is 1e999, which overflows a double.
    const Case cases[] = {
        {"21.5", true, 21.5}, {" 21,5 ", true, 21.5}, {"-1e3", true, -1000}, {"7", true, 7},
        {".5", true, 0.5},   {"", false, 0},         {"abc", false, 0},     {"1,000.5", false, 0},
        {"1.2.3", false, 0}, {"nan", false, 0},      {"inf", false, 0},     {"0x10", false, 0},
        {"1e999", false, 0}, {"12a", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -42, so a success that does not write the value is caught.
        double v = -42;
        EXPECT_EQ(TryTextToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        // Both functions must agree on every row, so a text accepted as a number can also be
        // converted.
        EXPECT_EQ(IsNumberText(QString::fromLatin1(c.text)), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

struct FormatCase {
    const char* format;
    qint64 value;
    const char* expected;  // nullptr: refused
};

class OneInteger : public ::testing::TestWithParam<FormatCase> {};

// Runs one format with one integer. A refused format must give an empty optional, not a partly
// formatted text.
TEST_P(OneInteger, FormatsOrRefuses) {
    const auto out = FormatOneInteger(QString::fromUtf8(GetParam().format), GetParam().value);
    if (!GetParam().expected) {
        // The dereference in the message is evaluated when the check fails, which is when the
        // optional does hold a value.
        EXPECT_FALSE(out.has_value()) << out->toStdString();
        return;
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, QString::fromUtf8(GetParam().expected));
}

// At most one %d or %D may appear, and a format without any is returned as it is. Precision counts
// digits without the sign, so -5 with %.3d gives -005. Other conversions, a star, a lone percent
// sign, a positional argument and oversized widths or precisions such as 65 are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, OneInteger,
    ::testing::Values(
        FormatCase{"E%d", 5, "E5"}, FormatCase{"A%.3d", 7, "A007"}, FormatCase{"T%3d|", 7, "T  7|"},
        FormatCase{"T%-3d|", 7, "T7  |"}, FormatCase{"%D", -12, "-12"}, FormatCase{"%.3d", -5, "-005"},
        FormatCase{"100%% %d", 1, "100% 1"}, FormatCase{"Vcc", 3, "Vcc"}, FormatCase{"Čidlo %d", 2, "Čidlo 2"},
        FormatCase{"%s", 1, nullptr}, FormatCase{"%n", 1, nullptr}, FormatCase{"%d %d", 1, nullptr},
        FormatCase{"%x", 1, nullptr}, FormatCase{"50%", 1, nullptr}, FormatCase{"%*d", 1, nullptr},
        FormatCase{"%99999999d", 1, nullptr}, FormatCase{"%.65d", 1, nullptr}, FormatCase{"%1$d", 1, nullptr}));

TEST(AnsiPage, CzechLettersRoundTrip) {
    const QString czech = QString::fromUtf8("Příliš žluťoučký kůň");
    const QByteArray ansi = ToAnsi(czech);
    // One byte per character, which holds because every accented letter here is a single UTF-16
    // unit.
    EXPECT_EQ(ansi.size(), czech.size());
    EXPECT_EQ(static_cast<unsigned char>(ansi.at(1)), 0xF8);  // ř
    EXPECT_EQ(FromAnsi(ansi), czech);
    // A character outside the code page becomes a question mark, so that conversion cannot be
    // undone.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("☃")), QByteArray("?"));
}

}  // namespace
