// Spoken number words, digits to date-times, byte ranges, comma lists, bits.

#include "core/util/qor_utils.h"

#include "qt_print.h"

#include <gtest/gtest.h>

namespace {

struct WordsCase {
    const char* text;
    // The expected tokens, with a bar before the first, between neighbours and after the last.
    const char* tokens;
};

class VoiceTokens : public ::testing::TestWithParam<WordsCase> {};

TEST_P(VoiceTokens, SpeaksTheText) {
    EXPECT_EQ(TextToVoiceTokens(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().tokens));
}

// Thousands below ten are one token, as in 1000, while from ten up the count is followed by tisíc.
// In the hundreds 200 to 400 are single tokens, but 500 is 5 and set. So 41234 gives 40, 1, tisíc,
// 200, 30, 4. Digits after the point are read as a number, 25 as 20 and 5, with leading zeros
// spoken first. A number over 99999 leaves a lone bar.
INSTANTIATE_TEST_SUITE_P(
    Table, VoiceTokens,
    ::testing::Values(
        WordsCase{"12.5", "|12|TECKA|5|"},
        WordsCase{"105", "|100|5|"},
        WordsCase{"250", "|200|50|"},
        WordsCase{"1234", "|1000|200|30|4|"},
        WordsCase{"15000", "|15|tisíc|"},
        WordsCase{"20000", "|20|tisíc|"},
        WordsCase{"20500", "|20|tisíc|5|set|"},
        WordsCase{"25000", "|20|5|tisíc|"},
        WordsCase{"99999", "|90|9|tisíc|9|set|90|9|"},
        WordsCase{"342", "|300|40|2|"},
        WordsCase{"17", "|17|"},
        WordsCase{"100000", "|"},
        WordsCase{"A12", "|A|12|"},
        WordsCase{"  -3.2 ", "|-|3|TECKA|2|"},
        // Twenty-one thousand, not twenty thousand and a thousand.
        WordsCase{"21000", "|20|1|tisíc|"},
        WordsCase{"34000", "|30|4|tisíc|"},
        WordsCase{"41234", "|40|1|tisíc|200|30|4|"},
        // Zeros are spoken.
        WordsCase{"0", "|0|"},
        WordsCase{"0.5", "|0|TECKA|5|"},
        WordsCase{"0.05", "|0|TECKA|0|5|"},
        WordsCase{"10.0", "|10|TECKA|0|"},
        WordsCase{"-0.25", "|-|0|TECKA|20|5|"}),
    [](const auto& info) {
        // Test names may not contain the points, blanks and minus signs of these texts, so they
        // become underscores. The index at the end keeps names apart when two texts differ in
        // nothing but replaced characters.
        std::string n = "t";
        for (const char* p = info.param.text; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n + std::to_string(info.index);
    });

TEST(NumberWords, PartsAndLimits) {
    EXPECT_EQ(NumberPartWords(3, 1000), QStringLiteral("|3000"));
    EXPECT_EQ(NumberPartWords(12, 1000), QString::fromUtf8("|12|tisíc"));
    EXPECT_EQ(NumberPartWords(4, 100), QStringLiteral("|400"));
    // From the rows here the split lies above 4: four hundred is one token, seven hundred is two.
    EXPECT_EQ(NumberPartWords(7, 100), QStringLiteral("|7|set"));
    EXPECT_EQ(NumberPartWords(2, 1), QStringLiteral("|2"));
    EXPECT_EQ(NumberPartWords(20, 1), QString());
    // Zero has no words at this level, so TextToVoiceTokens has to supply the token 0 itself. The
    // range that gives words is 1 to 99999.
    EXPECT_EQ(NumberToWords(0), QString());
    EXPECT_EQ(NumberToWords(-1), QString());
    EXPECT_EQ(NumberToWords(100000), QString());
    EXPECT_EQ(NumberToWords(10000), QString::fromUtf8("|10|tisíc"));
}

// ---------------------------------------------------------------- digits to date-time

struct DigitsCase {
    const char* text;
    QDateTime expected;  // invalid: false
};

class DigitsToDate : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(DigitsToDate, ReadsTheDigits) {
    // A valid date that no row expects, so a call that returns true without writing the output
    // fails the comparison. After a refusal the output is not checked.
    QDateTime out(QDate(1990, 1, 1), QTime(0, 0));
    const bool ok = DigitsToDateTime(QString::fromLatin1(GetParam().text), out);
    EXPECT_EQ(ok, GetParam().expected.isValid());
    if (ok)
        EXPECT_EQ(out, GetParam().expected) << out.toString(Qt::ISODateWithMs).toStdString();
}

// Separators are dropped and digits taken by position: four for the year, then two each for month,
// day, hour, minute and second. Missing parts become 1 for month and day and 0 for the time.
// Digits past the seconds are milliseconds, of which the last three count: 12345678 gives 678.
// Fewer than four digits or an impossible date is refused, and QDate has no year 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DigitsToDate,
    ::testing::Values(
        DigitsCase{"2024-03-05 14:07", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 0))},
        DigitsCase{"2024", QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        DigitsCase{"20240305140709123", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123))},
        DigitsCase{"2024030514070912345678", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 678))},
        DigitsCase{"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        DigitsCase{"123", QDateTime()},
        DigitsCase{"", QDateTime()},
        DigitsCase{"2023-02-29", QDateTime()},
        DigitsCase{"2024-13-01", QDateTime()},
        DigitsCase{"2024-01-01 24:00", QDateTime()},
        DigitsCase{"0000-01-01", QDateTime()}));

// ---------------------------------------------------------------- byte ranges, lists, bits

TEST(ParseByteRange, FillsOrRefuses) {
    QByteArray b;
    // The result is upper minus lower bound, one less than the number of bytes written: 2..5
    // returns 3 and fills four.
    EXPECT_EQ(ParseByteRange(QStringLiteral("2..5"), b), 3);
    EXPECT_EQ(b, QByteArray("\x02\x03\x04\x05"));
    EXPECT_EQ(ParseByteRange(QStringLiteral("..3"), b), 3);
    // The explicit length is needed because the data starts with a NUL, at which the plain
    // constructor would stop.
    EXPECT_EQ(b, QByteArray("\x00\x01\x02\x03", 4));
    // Bounds that are not numbers fall back to 0 and 15.
    EXPECT_EQ(ParseByteRange(QStringLiteral("x..y"), b), 15);
    EXPECT_EQ(b.size(), 16);
    EXPECT_EQ(static_cast<unsigned char>(b.at(15)), 15);

    QByteArray untouched("keep");
    // Reversed bounds return their negative difference, 4 - 9 = -5, and leave the buffer alone.
    // Bounds outside 0 to 255 give -1 even when the difference is positive, as with 250..300.
    EXPECT_EQ(ParseByteRange(QStringLiteral("9..4"), untouched), -5);
    EXPECT_EQ(untouched, QByteArray("keep"));
    EXPECT_EQ(ParseByteRange(QStringLiteral("250..300"), untouched), -1);
    EXPECT_EQ(ParseByteRange(QStringLiteral("-2..3"), untouched), -1);
    EXPECT_EQ(ParseByteRange(QStringLiteral("0..256"), untouched), -1);
    EXPECT_EQ(untouched, QByteArray("keep"));
}

TEST(IsIntInCommaList, Cases) {
    // The value is in the list, yet the answer is false: -9 is not searched for.
    EXPECT_FALSE(IsIntInCommaList(-9, QStringLiteral("-9,3")));
    EXPECT_TRUE(IsIntInCommaList(3, QStringLiteral("1,3")));
    EXPECT_FALSE(IsIntInCommaList(4, QStringLiteral("1,x")));
    EXPECT_TRUE(IsIntInCommaList(7, QStringLiteral(" 7 ,8")));
    // Guards against an empty field being read as the number 0.
    EXPECT_FALSE(IsIntInCommaList(0, QString()));
}

TEST(Bits, SetClearAndInlineIf) {
    EXPECT_EQ(SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
    EXPECT_EQ(SetBit(0, 33), 2u);  // bit numbers wrap at 32, never shift out of range
    EXPECT_EQ(IIfStr(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    EXPECT_EQ(IIfFloat(false, 1.0, 2.0), 2.0);
}

TEST(HostLookup, LoopbackAndFailure) {
    EXPECT_EQ(HostNameToIp(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    // Expects the IPv4 address, so the test depends on the machine resolving localhost to it.
    EXPECT_EQ(HostNameToIp(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(HostNameToIp(QStringLiteral("no-such-host.invalid")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(HostNameToIp(QString()), QStringLiteral("0.0.0.0"));
}

TEST(Environment, GetEnvVar) {
    qputenv("TAVRIN_TEST_ENV_VAR", "hodnota");
    EXPECT_EQ(GetEnvVar(QStringLiteral("TAVRIN_TEST_ENV_VAR")), QStringLiteral("hodnota"));
    // The variable belongs to the whole process, so it is removed here; this also sets up the
    // check that an unset name gives an empty text.
    qunsetenv("TAVRIN_TEST_ENV_VAR");
    EXPECT_EQ(GetEnvVar(QStringLiteral("TAVRIN_TEST_ENV_VAR")), QString());
}

}  // namespace
