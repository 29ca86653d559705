// CRC-8/MAXIM, the typed value codec of device variables, hex and BCD.

#include "core/util/qor_utils.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The list holds ints so that literals such as 0xFF can stand in braces; a braced list of char
// would reject them as narrowing where char is signed. The cast keeps the low eight bits, so 0xFF
// is stored as the byte FF.
QByteArray Bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

// Folds the bytes one at a time into a register that starts at 0, which is why empty data gives
// 0x00. The cast to an unsigned byte keeps values from 0x80 up in the range 128 to 255 where char
// is signed.
std::uint8_t Crc8(const QByteArray& data) {
    std::uint8_t crc = 0;
    for (char c : data)
        crc = Crc8Update(crc, static_cast<std::uint8_t>(c));
    return crc;
}

// ---------------------------------------------------------------- CRC

struct CrcCase {
    // Becomes part of the test name through the generator lambda, so it must be unique within its
    // table and made of ASCII letters, digits and underscores. The same holds for the name fields
    // of the other case structs below.
    const char* name;
    QByteArray data;
    std::uint8_t crc;
};

class Crc8Maxim : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc8Maxim, GivesTheKnownValue) { EXPECT_EQ(Crc8(GetParam().data), GetParam().crc); }

// Frames of the logger protocol: the CRC covers the bytes from the length
// byte up to the content, without the start byte, the 0x93 marker and the end.
INSTANTIATE_TEST_SUITE_P(
    Table, Crc8Maxim,
    ::testing::Values(
        CrcCase{"check_value", QByteArray("123456789"), 0xA1},
        CrcCase{"empty", QByteArray(), 0x00},
        CrcCase{"read_version", Bytes({0x00, 0x01, 0x01, 0x01, 0x05, 0x02}), 0xAA},
        CrcCase{"read_idvar", Bytes({0x02, 0x15, 0x01, 0x01, 0x05, 0x02, 0x03, 0x01}), 0x8B},
        CrcCase{"routed_read", Bytes({0x05, 0x1F, 0x01, 0x01, 0x05, 0x02, 0x15, 0x00, 0x07, 0x03, 0x01}), 0x07}),
    [](const auto& info) { return std::string(info.param.name); });

// Spot checks of the lookup table. With the reflected polynomial 0x8C, index 1 goes through eight
// shifts: 8C, 46, 23, 9D, C2, 61, BC, 5E, and the last is the entry.
TEST(Crc8MaximTable, MatchesTheReflectedPolynomial) {
    EXPECT_EQ(kCrc8MaximTable[0], 0x00);
    EXPECT_EQ(kCrc8MaximTable[1], 0x5E);
    // Index 2 needs one shift to become 1, so it ends one step earlier in the same run, at BC.
    EXPECT_EQ(kCrc8MaximTable[2], 0xBC);
    EXPECT_EQ(kCrc8MaximTable[255], 0x35);
    // A frame followed by its own CRC leaves a zero remainder.
    QByteArray frame = Bytes({0x02, 0x15, 0x01, 0x01, 0x05, 0x02, 0x03, 0x01});
    // The CRC is computed before append changes the frame, so it covers the eight original bytes
    // and adds 0x8B, the value of the read_idvar case.
    frame.append(static_cast<char>(Crc8(frame)));
    // After the eight bytes the register is 0x8B; the ninth byte is also 0x8B, their XOR is 0, and
    // entry 0 of the table is 0. A receiver can therefore check a frame by running the CRC over
    // data and checksum together.
    EXPECT_EQ(Crc8(frame), 0);
}

// ---------------------------------------------------------------- decode table

struct DecodeCase {
    const char* name;
    // Kept as int for plain literals in the table and cast to one byte at the call, so rows must
    // stay within 0 to 255.
    int code;
    QByteArray raw;
    // A default-built QVariant is the mark for rejection, so an accepted row needs a typed value
    // here, even where the text would be empty.
    QVariant expected;  // null: rejected
    // Last and defaulted, so rows in normal byte order can leave it out.
    bool reverse = false;
};

class DecodeTyped : public ::testing::TestWithParam<DecodeCase> {};

// Runs one row through DecodeTypedValue and checks two contracts: a rejected value returns false
// and leaves the output null, and an accepted one has both the right value and the right type.
TEST_P(DecodeTyped, DecodesOrRejects) {
    const DecodeCase& c = GetParam();
    // Starts with a value no row expects. If it started null, a decoder that returned false
    // without clearing its output would pass unnoticed.
    QVariant v(QStringLiteral("stale"));
    const bool ok = DecodeTypedValue(static_cast<std::uint8_t>(c.code), c.raw, v, c.reverse);
    if (c.expected.isNull()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        return;
    }
    ASSERT_TRUE(ok);
    // The type is compared on its own because QVariant equality converts between number types:
    // QVariant(255) equals QVariant(255u), so the next line would not notice a signed result where
    // an unsigned one is due.
    EXPECT_EQ(v.metaType(), c.expected.metaType()) << v.metaType().name();
    EXPECT_EQ(v, c.expected) << v.toString().toStdString();
}

// Codes 8, 9 and 15 decode alike, so the low three bits do not select the kind. Numbers are little
// endian: 00 80 is 0x8000, or -32768 as s16, and 00 00 AC 41 is 0x41AC0000, or 21.5. A trailing
// 0x93 after a u16 is ignored, and reversal covers the two value bytes, not that marker. Length
// limits differ by kind: 33 bytes are refused for u32 but give 66 hex digits for block4, and a
// short text is accepted while a short number is not.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTyped,
    ::testing::Values(
        DecodeCase{"u8_max", 0, Bytes({0xFF}), QVariant(255u)},
        DecodeCase{"u16_max", 8, Bytes({0xFF, 0xFF}), QVariant(65535u)},
        DecodeCase{"u16_low_bits_ignored_9", 9, Bytes({0xFF, 0xFF}), QVariant(65535u)},
        DecodeCase{"u16_low_bits_ignored_15", 15, Bytes({0xFF, 0xFF}), QVariant(65535u)},
        DecodeCase{"u16_little_endian", 8, Bytes({0x34, 0x12}), QVariant(0x1234u)},
        DecodeCase{"u16_with_frame_marker", 8, Bytes({0x34, 0x12, 0x93}), QVariant(0x1234u)},
        DecodeCase{"u16_big_endian", 8, Bytes({0x12, 0x34, 0x93}), QVariant(0x1234u), true},
        DecodeCase{"u32_max", 16, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), QVariant(4294967295u)},
        DecodeCase{"bit_one", 24, Bytes({0xFF}), QVariant(1u)},
        DecodeCase{"bit_zero", 24, Bytes({0xFE}), QVariant(0u)},
        DecodeCase{"s8_min", 64, Bytes({0x80}), QVariant(-128)},
        DecodeCase{"s16_minus_one", 72, Bytes({0xFF, 0xFF}), QVariant(-1)},
        DecodeCase{"s16_min", 72, Bytes({0x00, 0x80}), QVariant(-32768)},
        DecodeCase{"s32_min", 80, Bytes({0x00, 0x00, 0x00, 0x80}), QVariant(std::numeric_limits<int>::min())},
        DecodeCase{"s32_max", 80, Bytes({0xFF, 0xFF, 0xFF, 0x7F}), QVariant(std::numeric_limits<int>::max())},
        DecodeCase{"float_21_5", 120, Bytes({0x00, 0x00, 0xAC, 0x41}), QVariant(21.5f)},
        DecodeCase{"text4", 128, QByteArray("ABCDE"), QVariant(QStringLiteral("ABCD"))},
        DecodeCase{"text8_short_is_what_came", 136, QByteArray("ABC"), QVariant(QStringLiteral("ABC"))},
        DecodeCase{"text16_stops_at_nul", 144, QByteArray("AB\0CD", 5), QVariant(QStringLiteral("AB"))},
        DecodeCase{"text_ansi_page", 152, QByteArray("\xE8\x9A", 2), QVariant(QString::fromUtf8("čš"))},
        DecodeCase{"block4_upper_hex", 192, Bytes({0xA5, 0xFF, 0x00, 0x01}), QVariant(QStringLiteral("A5FF0001"))},
        DecodeCase{"block4_33_bytes", 192, QByteArray(33, '\xAB'), QVariant(QString(66, QLatin1Char('A')).replace(QStringLiteral("AA"), QStringLiteral("AB")))},
        DecodeCase{"hex_lower_any_length", 232, Bytes({0xAB, 0x01, 0x93}), QVariant(QStringLiteral("ab0193"))},
        // Rejected input.
        DecodeCase{"empty", 8, QByteArray(), QVariant()},
        DecodeCase{"u16_short", 8, Bytes({0x01}), QVariant()},
        DecodeCase{"u32_short", 16, Bytes({1, 2, 3}), QVariant()},
        DecodeCase{"float_short", 120, Bytes({1, 2}), QVariant()},
        DecodeCase{"u32_33_bytes", 16, QByteArray(33, '\x01'), QVariant()},
        DecodeCase{"text_too_long", 128, QByteArray(34, 'A'), QVariant()},
        DecodeCase{"block8_short", 200, Bytes({1, 2, 3, 4}), QVariant()},
        DecodeCase{"hex_any_longer_than_a_frame", 224, QByteArray(256, 'A'), QVariant()},
        DecodeCase{"unknown_kind", 32, Bytes({1, 2}), QVariant()},
        DecodeCase{"unknown_kind_248", 248, Bytes({1}), QVariant()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- encode table

struct EncodeCase {
    const char* name;
    int code;
    // Holds an int, a double or a text, since the encoder has to accept numbers typed by hand as
    // well as native ones.
    QVariant value;
    // Because empty means refusal, a value that encodes successfully to no bytes cannot be
    // expressed in this table.
    QByteArray bytes;  // empty: refused
};

class EncodeTyped : public ::testing::TestWithParam<EncodeCase> {};

// Runs one row through EncodeTypedValue. A refusal must return false, clear the output and explain
// itself in the error text; a success must give exactly the listed bytes, including any trailing
// zero.
TEST_P(EncodeTyped, EncodesOrRefuses) {
    const EncodeCase& c = GetParam();
    // Filled beforehand so that a refusal which leaves old bytes in the buffer fails the check; a
    // caller that ignored the result could otherwise send them.
    QByteArray out("stale");
    QString error;
    const bool ok = EncodeTypedValue(static_cast<std::uint8_t>(c.code), c.value, out, &error);
    if (c.bytes.isEmpty()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_TRUE(ok) << error.toStdString();
    // Both sides are turned into spaced hex so that a mismatch prints as readable bytes.
    EXPECT_EQ(out.toHex(' '), c.bytes.toHex(' '));
}

// Four-byte numbers come out as five bytes, the last being zero: 258 gives 02 01 00 00 00. A u8
// keeps its low byte, so 258 becomes 02, while a u32 text of 4294967296 is refused. Texts are cut
// to the size of their kind without padding, but a 16-character text gets a closing NUL, 17 bytes
// in all. Either decimal separator works, though 1,000.5 has both and is refused; 1e39 is above
// the float maximum of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeTyped,
    ::testing::Values(
        EncodeCase{"u8", 0, QVariant(200), Bytes({0xC8})},
        EncodeCase{"u8_low_byte", 0, QVariant(258), Bytes({0x02})},
        EncodeCase{"u8_from_text", 0, QVariant(QStringLiteral(" 7 ")), Bytes({0x07})},
        EncodeCase{"u16_text", 8, QVariant(QStringLiteral("4660")), Bytes({0x34, 0x12})},
        EncodeCase{"u16_max", 8, QVariant(65535), Bytes({0xFF, 0xFF})},
        EncodeCase{"u32_258", 16, QVariant(258), Bytes({0x02, 0x01, 0x00, 0x00, 0x00})},
        EncodeCase{"u32_max", 16, QVariant(QStringLiteral("4294967295")), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00})},
        EncodeCase{"bit", 24, QVariant(3), Bytes({0x01})},
        EncodeCase{"s8_minus_one", 64, QVariant(-1), Bytes({0xFF})},
        EncodeCase{"s16_min", 72, QVariant(-32768), Bytes({0x00, 0x80})},
        EncodeCase{"s32_min", 80, QVariant(QStringLiteral("-2147483648")), Bytes({0x00, 0x00, 0x00, 0x80, 0x00})},
        EncodeCase{"float_comma", 120, QVariant(QStringLiteral("21,5")), Bytes({0x00, 0x00, 0xAC, 0x41, 0x00})},
        EncodeCase{"float_point", 120, QVariant(QStringLiteral("21.5")), Bytes({0x00, 0x00, 0xAC, 0x41, 0x00})},
        EncodeCase{"float_double", 120, QVariant(-2.0), Bytes({0x00, 0x00, 0x00, 0xC0, 0x00})},
        EncodeCase{"text4", 128, QVariant(QStringLiteral("ABCDEF")), QByteArray("ABCD")},
        EncodeCase{"text8_short_no_padding", 136, QVariant(QStringLiteral("AB")), QByteArray("AB")},
        EncodeCase{"text16_nul", 144, QVariant(QStringLiteral("ABCDEFGHIJKLMNOPQR")), QByteArray("ABCDEFGHIJKLMNOP\0", 17)},
        EncodeCase{"text32_ansi", 152, QVariant(QString::fromUtf8("čš")), QByteArray("\xE8\x9A", 2)},
        EncodeCase{"block4", 192, QVariant(QStringLiteral("A5FF0001")), Bytes({0xA5, 0xFF, 0x00, 0x01})},
        EncodeCase{"block4_lower_case", 192, QVariant(QStringLiteral("a5ff0001")), Bytes({0xA5, 0xFF, 0x00, 0x01})},
        // Refused: nothing may reach the device.
        EncodeCase{"float_not_a_number", 120, QVariant(QStringLiteral("abc")), QByteArray()},
        EncodeCase{"float_empty", 120, QVariant(QString()), QByteArray()},
        EncodeCase{"float_nan_text", 120, QVariant(QStringLiteral("nan")), QByteArray()},
        EncodeCase{"float_out_of_range", 120, QVariant(1e39), QByteArray()},
        EncodeCase{"float_two_separators", 120, QVariant(QStringLiteral("1,000.5")), QByteArray()},
        EncodeCase{"u16_not_integer", 8, QVariant(QStringLiteral("12.5")), QByteArray()},
        EncodeCase{"u32_too_big", 16, QVariant(QStringLiteral("4294967296")), QByteArray()},
        EncodeCase{"u8_not_a_number", 0, QVariant(QStringLiteral("x")), QByteArray()},
        EncodeCase{"null", 8, QVariant(), QByteArray()},
        EncodeCase{"block_too_short", 200, QVariant(QStringLiteral("A5FF0001")), QByteArray()},
        EncodeCase{"block_not_hex", 192, QVariant(QStringLiteral("A5FG0001")), QByteArray()},
        EncodeCase{"hex_any_not_writable", 224, QVariant(QStringLiteral("00")), QByteArray()},
        EncodeCase{"unknown_kind", 96, QVariant(1), QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- round trip

struct RoundTripCase {
    const char* name;
    int code;
    QVariant value;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Checks that the two codecs agree, which the separate tables cannot show. The extra zero byte
// after u32, s32 and float values and the NUL after text16 must be tolerated by the decoder for
// these rows to pass.
TEST_P(RoundTrip, EncodeThenDecodeGivesTheValue) {
    const RoundTripCase& c = GetParam();
    QByteArray bytes;
    // Called without an error pointer, so the encoder must work when the caller does not ask for a
    // message.
    ASSERT_TRUE(EncodeTypedValue(static_cast<std::uint8_t>(c.code), c.value, bytes));
    QVariant back;
    ASSERT_TRUE(DecodeTypedValue(static_cast<std::uint8_t>(c.code), bytes, back));
    EXPECT_EQ(back, c.value) << back.toString().toStdString();
    // The equality above cannot tell -0.0f from 0.0f, since they compare equal although their bits
    // are 80000000 and 00000000. Copying both into floats and comparing memory settles it.
    if (back.metaType().id() == QMetaType::Float) {
        const float f = back.toFloat();
        const float e = c.value.toFloat();
        EXPECT_EQ(std::memcmp(&f, &e, sizeof f), 0);  // bit for bit, -0 included
    }
}

// Number kinds are tried with the first and last code of their group, such as 8 and 15, to show
// that encoder and decoder treat the low three bits alike. Values must already be in the decoder's
// form: hex in upper case, blocks of full length and texts that fit, otherwise the result would
// differ from the input.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, RoundTrip,
    ::testing::Values(
        RoundTripCase{"u8_0", 0, QVariant(0u)}, RoundTripCase{"u8_255", 7, QVariant(255u)},
        RoundTripCase{"u16_0", 8, QVariant(0u)}, RoundTripCase{"u16_65535", 15, QVariant(65535u)},
        RoundTripCase{"u32_0", 16, QVariant(0u)}, RoundTripCase{"u32_max", 23, QVariant(4294967295u)},
        RoundTripCase{"bit_0", 24, QVariant(0u)}, RoundTripCase{"bit_1", 31, QVariant(1u)},
        RoundTripCase{"s8_min", 64, QVariant(-128)}, RoundTripCase{"s8_max", 71, QVariant(127)},
        RoundTripCase{"s16_min", 72, QVariant(-32768)}, RoundTripCase{"s16_max", 79, QVariant(32767)},
        RoundTripCase{"s32_min", 80, QVariant(std::numeric_limits<int>::min())},
        RoundTripCase{"s32_max", 87, QVariant(std::numeric_limits<int>::max())},
        RoundTripCase{"float_max", 120, QVariant(std::numeric_limits<float>::max())},
        RoundTripCase{"float_lowest", 120, QVariant(std::numeric_limits<float>::lowest())},
        RoundTripCase{"float_denormal", 127, QVariant(std::numeric_limits<float>::denorm_min())},
        RoundTripCase{"float_minus_zero", 120, QVariant(-0.0f)},
        RoundTripCase{"float_0_1", 120, QVariant(0.1f)},
        RoundTripCase{"text4", 128, QVariant(QStringLiteral("AB12"))},
        RoundTripCase{"text8", 136, QVariant(QString::fromUtf8("Víko 1"))},
        RoundTripCase{"text16", 144, QVariant(QStringLiteral("0123456789ABCDEF"))},
        RoundTripCase{"text16_empty", 151, QVariant(QString(""))},
        RoundTripCase{"text32", 152, QVariant(QString(32, QLatin1Char('z')))},
        RoundTripCase{"block4", 192, QVariant(QStringLiteral("00FF7F80"))},
        RoundTripCase{"block8", 200, QVariant(QStringLiteral("0123456789ABCDEF"))},
        RoundTripCase{"block16", 208, QVariant(QString(32, QLatin1Char('F')))},
        RoundTripCase{"block32", 216, QVariant(QString(64, QLatin1Char('0')))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- hex

TEST(Hex, PairsAndIntegers) {
    EXPECT_EQ(HexPairToByte(QStringLiteral("A5")), std::optional<std::uint8_t>(0xA5));
    // Two characters are read and the rest ignored, so 0F9 gives 0x0F.
    EXPECT_EQ(HexPairToByte(QStringLiteral("0F9")), std::optional<std::uint8_t>(0x0F));
    EXPECT_FALSE(HexPairToByte(QStringLiteral("A")));
    // Lower case is refused here, although EncodeTypedValue accepts it for blocks.
    EXPECT_FALSE(HexPairToByte(QStringLiteral("a5")));
    EXPECT_FALSE(HexPairToByte(QStringLiteral("G0")));

    // Five F digits stand for 1048575, which does not fit in 16 bits; the call still succeeds and
    // gives 65535 instead of refusing.
    EXPECT_EQ(HexToInt(QStringLiteral("FFFFF")), std::optional<std::uint16_t>(65535));
    EXPECT_EQ(HexToInt(QStringLiteral("0502")), std::optional<std::uint16_t>(0x0502));
    EXPECT_FALSE(HexToInt(QString()));
    EXPECT_FALSE(HexToInt(QStringLiteral("05 2")));
    // A logger address as the model reads it.
    EXPECT_EQ(HexToInt(PadLeftTrimmed(QStringLiteral(" 502 "), QLatin1Char('0'), 4)),
              std::optional<std::uint16_t>(0x0502));
}

TEST(Hex, BytesBothWays) {
    // Seven digits make three pairs, and the odd last digit is dropped without an error.
    EXPECT_EQ(HexToBytes(QStringLiteral("A5FF001")), std::optional<QByteArray>(Bytes({0xA5, 0xFF, 0x00})));
    // Empty text is a success with no bytes, unlike HexToInt, which refuses it.
    EXPECT_EQ(HexToBytes(QString()), std::optional<QByteArray>(QByteArray()));
    QString error;
    EXPECT_FALSE(HexToBytes(QStringLiteral("A5ff"), &error));
    // The whole message is compared, so any change to its wording must be made here too.
    EXPECT_EQ(error, QStringLiteral("Nepovoleny format vstupnich dat: 66"));

    // The output is in lower case, which HexToBytes refuses; it has to be upper-cased before it
    // can be read back that way.
    EXPECT_EQ(BytesToHex(Bytes({0xA5, 0x0F, 0x00})), QStringLiteral("a50f00"));
    const char raw[] = {1, 2, 3};
    EXPECT_EQ(BufferToAnsiString(raw, 2), Bytes({1, 2}));
    // A negative length and a null pointer both give an empty result, so callers may pass them.
    EXPECT_TRUE(BufferToAnsiString(raw, -1).isEmpty());
    EXPECT_TRUE(BufferToAnsiString(nullptr, 3).isEmpty());
    // The width is a minimum: a longer text is returned whole.
    EXPECT_EQ(PadLeftTrimmed(QStringLiteral("123456"), QLatin1Char('0'), 4), QStringLiteral("123456"));
}

// ---------------------------------------------------------------- BCD

TEST(Bcd, BytesBothWays) {
    // Covers every value two decimal digits can hold. The assertion inside comes before the
    // dereference, which would be undefined on an empty optional.
    for (int v = 0; v <= 99; ++v) {
        const auto bcd = ByteToBcd(v);
        ASSERT_TRUE(bcd);
        EXPECT_EQ(BcdToByte(*bcd), std::optional<std::uint8_t>(v));
    }
    // Pins the packing itself, 4 in the high half and 2 in the low half. The loop alone would also
    // pass if both functions returned their input unchanged.
    EXPECT_EQ(ByteToBcd(42), std::optional<std::uint8_t>(0x42));
    EXPECT_FALSE(ByteToBcd(100));
    EXPECT_FALSE(ByteToBcd(-1));
    // The low half is 10 here and the high half is 10 in the next line; neither is a decimal
    // digit.
    EXPECT_FALSE(BcdToByte(0x1A));
    EXPECT_FALSE(BcdToByte(0xA1));
}

struct BcdTimeCase {
    const char* name;
    QDateTime time;
    // Order as the table shows: second, minute, hour, weekday, day, month, two-digit year.
    TBcdTime bytes;
};

class BcdTime : public ::testing::TestWithParam<BcdTimeCase> {};

TEST_P(BcdTime, PacksEveryField) {
    TBcdTime out{};
    ASSERT_TRUE(DateTimeToBcd(out, GetParam().time));
    EXPECT_EQ(out, GetParam().bytes);
}

// Tuesday 5 March 2024 14:07:09 packs to 09 07 14 02 05 03 24, with Monday as 1 and Sunday as 7. A
// year before 2000 is not refused: 1999 keeps its other fields but gets year byte 00, the same as
// 2000.
INSTANTIATE_TEST_SUITE_P(
    Table, BcdTime,
    ::testing::Values(
        BcdTimeCase{"tuesday", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), {0x09, 0x07, 0x14, 0x02, 0x05, 0x03, 0x24}},
        BcdTimeCase{"sunday_end_of_year", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), {0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x23}},
        BcdTimeCase{"year_2000", QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), {0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00}},
        BcdTimeCase{"before_2000", QDateTime(QDate(1999, 6, 15), QTime(12, 0, 0)), {0x00, 0x00, 0x12, 0x02, 0x15, 0x06, 0x00}},
        BcdTimeCase{"year_2099", QDateTime(QDate(2099, 1, 5), QTime(1, 2, 3)), {0x03, 0x02, 0x01, 0x01, 0x05, 0x01, 0x99}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BcdTime, RefusesWhatSevenBytesCannotHold) {
    // The filler 0x11 differs from every field of 1 January 2100 00:00, so even one byte written
    // before the refusal shows up in the final comparison.
    TBcdTime out{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    const TBcdTime before = out;
    EXPECT_FALSE(DateTimeToBcd(out, QDateTime(QDate(2100, 1, 1), QTime(0, 0))));
    EXPECT_FALSE(DateTimeToBcd(out, QDateTime()));
    EXPECT_EQ(out, before);
}

}  // namespace
