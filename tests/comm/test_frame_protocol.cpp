// The logger frame protocol: request frames bit for bit, the CRC, and the
// incremental answer parser fed with every split of every answer and with
// damaged input.

#include "comm/qor_usart_handler.h"
#include "core/util/qor_utils.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QVariant>

#include <cmath>

namespace {

// Pins the frame format in both directions without a link. Request frames are compared with
// literal bytes; answers are built with BuildFrame and fed to USART_Handler whole, cut at many
// places, damaged or run together. The parser keeps its progress in the TDLRCommInterface it is
// given, so the chunks of one stream go to one object in order, and a new stream gets a new
// object. The last tests cover the device side, which decodes a request byte by byte, and the
// helpers that turn values into bytes and back.
QByteArray Hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

struct TRequestCase {
    const char* name;
    std::uint8_t typ;
    std::uint16_t dst;
    std::uint16_t idvar;
    // True for a request that the logger passes on to a module; dst is then the module, not the
    // logger.
    bool resend;
    const char* data;
    // In order: start 39, content length, type, sender, receiver, content, marker 93, CRC, end E3.
    const char* frame;
};

// In the routed row the frame itself goes to 05 02 with type 1F, and its five content bytes are
// the real type 15, the module 00 07 and the variable 03 01. Type 1 sends no variable number, so
// its length is 00.
const TRequestCase kRequests[] = {
    {"version_check", 1, 0x0502, 0, false, "", "39 00 01 01 01 05 02 93 AA E3"},
    {"read_idvar_0301", 21, 0x0502, 0x0301, false, "", "39 02 15 01 01 05 02 03 01 93 8B E3"},
    {"read_routed_to_module_0007", 21, 0x0007, 0x0301, true, "",
     "39 05 1F 01 01 05 02 15 00 07 03 01 93 07 E3"},
};

class RequestFrames : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(RequestFrames, BuildsTheExactFrame)
{
    const TRequestCase& c = GetParam();
    TDLRCommInterface r(rtReadIdVar);
    r.RequestMessage.typ = c.typ;
    r.RequestMessage.addr_src = 0x0101;
    r.RequestMessage.addr_dst = c.dst;
    r.RequestMessage.idvar = c.idvar;
    r.RequestMessage.resend = c.resend;
    r.RequestMessage.data = Hex(c.data);
    // Set on purpose: PrepareRequest has to clear it, or the answer to an earlier request would
    // pass for the new one.
    r.ResponseMessage.ready = true;
    ASSERT_TRUE(r.PrepareRequest());
    EXPECT_EQ(r.RequestMessage.qor_message.toHex(' '), Hex(c.frame).toHex(' '));
    EXPECT_FALSE(r.ResponseMessage.ready);
}

INSTANTIATE_TEST_SUITE_P(Examples, RequestFrames, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameProtocol, Crc8MaximCheckValueAndTableEntries)
{
    std::uint8_t crc = 0;
    for (char c : QByteArray("123456789"))
        crc = Tqor_comm_handler::crc8byte(crc, std::uint8_t(c));
    EXPECT_EQ(crc, 0xA1);
    EXPECT_EQ(Tqor_comm_handler::crc8byte(0, 1), 0x5E);
    EXPECT_EQ(Tqor_comm_handler::crc8byte(0, 2), 0xBC);
}

TEST(FrameProtocol, ContentOver255BytesCannotBeFramed)
{
    TDLRCommInterface r(rtReadIdVar);
    r.RequestMessage.typ = 20;
    r.RequestMessage.addr_src = 0x0101;
    r.RequestMessage.addr_dst = 0x0502;
    r.RequestMessage.idvar = 0x1234;
    r.RequestMessage.data = QByteArray(253, 'x');  // 2 + 253 = 255: still fits
    EXPECT_TRUE(r.PrepareRequest());
    // 255 content bytes and 10 around them: start, length, type, two addresses of two bytes,
    // marker, CRC and end.
    EXPECT_EQ(r.RequestMessage.qor_message.size(), 265);
    r.RequestMessage.data = QByteArray(254, 'x');
    // 2 + 254 = 256 does not fit the one-byte length. The frame from the good call before must be
    // gone as well, or it could be sent in place of this one.
    EXPECT_FALSE(r.PrepareRequest());
    EXPECT_TRUE(r.RequestMessage.qor_message.isEmpty());
}

// An answer as a device sends it: addresses low byte first.
QByteArray AnswerFrame(std::uint8_t typ, const QByteArray& content, std::uint16_t src = 0x0502)
{
    return Tqor_comm_handler::BuildFrame(typ, src, 0x0101, content, false);
}

struct TAnswerCase {
    const char* name;
    QByteArray frame;
    std::uint8_t typ;
    std::uint16_t idvar;
    std::uint8_t idvart;
    QByteArray data;
};

std::vector<TAnswerCase> AnswerCases()
{
    // A type 21 answer holds the variable, its type code and the value: 03 05 08 34 12 gives
    // 0x0305, 8 and 34 12, with the marker 93 left on the end. Type 17 drops a 7-byte header. A
    // write answer is reported with 0xFFFF although its content is 03 05.
    return {
        {"read_u16", AnswerFrame(21, Hex("03 05 08 34 12")), 21, 0x0305, 8, Hex("34 12 93")},
        {"version_0x81", AnswerFrame(0x81, "SIM-LOGGER 1.00 "), 0x81, 0xFFFF, 0,
         QByteArray("SIM-LOGGER 1.00 ")},
        {"memory_read", AnswerFrame(17, Hex("00 00 00 00 07 00 03 09 07 14 02 05 03 24")), 17, 0x0000, 0,
         Hex("09 07 14 02 05 03 24")},
        {"write_ack", AnswerFrame(20, Hex("03 05")), 20, 0xFFFF, 0, QByteArray()},
        // Start, marker and end bytes inside the content are plain data.
        {"framing_bytes_in_content", AnswerFrame(21, Hex("10 01 e8 39 93 e3 39 00")), 21, 0x1001, 0xE8,
         Hex("39 93 e3 39 00 93")},
        {"empty_answer", AnswerFrame(2, QByteArray()), 2, 0xFFFF, 0, QByteArray()},
    };
}

void ExpectDecoded(const TDLRCommInterface& r, const TAnswerCase& c)
{
    ASSERT_TRUE(r.ResponseMessage.ready);
    EXPECT_EQ(r.ResponseMessage.typ, c.typ);
    EXPECT_EQ(r.ResponseMessage.addr_src, 0x0502);
    EXPECT_EQ(r.ResponseMessage.addr_dst, 0x0101);
    EXPECT_EQ(r.ResponseMessage.idvar, c.idvar);
    EXPECT_EQ(r.ResponseMessage.idvart, c.idvart);
    EXPECT_EQ(r.ResponseMessage.data.toHex(' '), c.data.toHex(' '));
    EXPECT_EQ(r.ResponseMessage.len, c.frame.size() - 10);
    EXPECT_EQ(r.ResponseMessage.qor_message, c.frame.mid(1, c.frame.size() - 3));
    EXPECT_EQ(r.ResponseMessage.crc, std::uint8_t(c.frame[c.frame.size() - 2]));
}

TEST(AnswerParser, EverySplitIntoTwoAndThreeChunksParses)
{
    for (const TAnswerCase& c : AnswerCases()) {
        SCOPED_TRACE(c.name);
        const qsizetype n = c.frame.size();
        for (qsizetype i = 0; i <= n; ++i) {
            // j starts at i and both reach n, so empty chunks occur at the front, in the middle
            // and at the end; they must change nothing. A 15-byte frame gives 136 splits.
            for (qsizetype j = i; j <= n; ++j) {
                TDLRCommInterface r(rtReadIdVar);
                Tqor_comm_handler::USART_Handler(r, c.frame.left(i));
                Tqor_comm_handler::USART_Handler(r, c.frame.mid(i, j - i));
                // Not complete before the last byte has arrived.
                ASSERT_EQ(r.ResponseMessage.ready, j == n) << "split " << i << "," << j;
                Tqor_comm_handler::USART_Handler(r, c.frame.mid(j));
                SCOPED_TRACE(testing::Message() << "split " << i << "," << j);
                ExpectDecoded(r, c);
                // A failed ASSERT in ExpectDecoded ends that function alone. This stops the loops,
                // which would otherwise repeat the failure for many splits.
                if (HasFailure())
                    return;
            }
        }
        TDLRCommInterface r(rtReadIdVar);
        for (char b : c.frame)
            Tqor_comm_handler::USART_Handler(r, QByteArray(1, b));
        ExpectDecoded(r, c);
    }
}

TEST(AnswerParser, TailOfOneFrameAndStartOfTheNextInOneChunk)
{
    const QByteArray first = AnswerFrame(21, Hex("03 05 08 01 00"));
    const QByteArray second = AnswerFrame(21, Hex("03 05 08 02 00"));
    const QByteArray stream = first + second;
    // Both frames have 15 bytes. The second chunk runs from byte 12 up to cut, so it holds the
    // last three bytes of the first frame and 1 to 14 of the next. That started frame must not
    // take back the finished one.
    for (qsizetype cut = first.size() + 1; cut < stream.size(); ++cut) {
        TDLRCommInterface r(rtReadIdVar);
        Tqor_comm_handler::USART_Handler(r, stream.left(first.size() - 3));
        Tqor_comm_handler::USART_Handler(r, stream.mid(first.size() - 3, cut - (first.size() - 3)));
        ASSERT_TRUE(r.ResponseMessage.ready);
        EXPECT_EQ(r.ResponseMessage.data, Hex("01 00 93"));
        Tqor_comm_handler::USART_Handler(r, stream.mid(cut));
        EXPECT_EQ(r.ResponseMessage.data, Hex("02 00 93")) << "cut " << cut;
    }
}

struct TDamagedCase {
    const char* name;
    QByteArray bytes;
    bool ready;
    QByteArray data;  // when ready
};

std::vector<TDamagedCase> DamagedCases()
{
    const QByteArray good = AnswerFrame(21, Hex("03 05 08 34 12"));
    const QByteArray other = AnswerFrame(21, Hex("03 05 08 78 56"));
    auto with = [](QByteArray f, qsizetype at, char b) {
        // f is a copy, so good stays whole. Negative places count from the end: -1 is the end
        // byte, -2 the CRC, -3 the marker.
        f[at < 0 ? f.size() + at : at] = b;
        return f;
    };
    const QByteArray badCrc = with(good, -2, char(good[good.size() - 2] ^ 0x01));
    const QByteArray wrongEnd = with(good, -1, char(0xE4));
    const QByteArray wrongMarker = with(good, -3, char(0x92));
    // The frame cut after 6 bytes still lacks an address byte, so the start byte of other is taken
    // for it and other is lost too. A length of ff leaves the parser waiting for 255 content
    // bytes.
    return {
        {"garbage_before_frame", Hex("00 ff 93 e3 12 34") + good, true, Hex("34 12 93")},
        {"bad_crc", badCrc, false, {}},
        {"wrong_end_byte", wrongEnd, false, {}},
        {"wrong_marker", wrongMarker, false, {}},
        {"truncated", good.left(good.size() - 1), false, {}},
        {"only_the_start", good.left(3), false, {}},
        {"length_beyond_the_data", Hex("39 ff 15 02 05 01 01 03 05 08"), false, {}},
        {"bad_crc_then_good_frame", badCrc + other, true, Hex("78 56 93")},
        {"wrong_end_then_good_frame", wrongEnd + other, true, Hex("78 56 93")},
        {"wrong_marker_then_good_frame", wrongMarker + other, true, Hex("78 56 93")},
        {"truncated_then_good_frame", good.left(6) + other, false, {}},
        {"two_frames_the_later_wins", good + other, true, Hex("78 56 93")},
        {"garbage_only", Hex("00 11 22 93 e3 ff fe"), false, {}},
    };
}

TEST(AnswerParser, DamagedInputIsDroppedAndTheNextFrameStillParses)
{
    for (const TDamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        TDLRCommInterface r(rtReadIdVar);
        Tqor_comm_handler::USART_Handler(r, c.bytes);
        EXPECT_EQ(r.ResponseMessage.ready, c.ready);
        if (c.ready)
            EXPECT_EQ(r.ResponseMessage.data.toHex(' '), c.data.toHex(' '));
    }
}

TEST(AnswerParser, TruncatedFrameSwallowsTheStartOfTheNext)
{
    // A frame cut short takes the following bytes as its own; the frame after
    // that one is found again.
    const QByteArray good = AnswerFrame(21, Hex("03 05 08 34 12"));
    const QByteArray other = AnswerFrame(21, Hex("03 05 08 78 56"));
    TDLRCommInterface r(rtReadIdVar);
    // The first other disappears into the cut frame, as the table row with a single other shows;
    // the result must come from the second.
    Tqor_comm_handler::USART_Handler(r, good.left(6) + other + other);
    ASSERT_TRUE(r.ResponseMessage.ready);
    EXPECT_EQ(r.ResponseMessage.data, Hex("78 56 93"));
}

TEST(AnswerParser, ShortAnswersNeverReadPastTheirBuffer)
{
    // Types that carry an IDVAR header, with less content than the header.
    for (std::uint8_t typ : {17, 19, 21}) {
        for (int L = 0; L < 9; ++L) {
            TDLRCommInterface r(rtReadIdVar);
            Tqor_comm_handler::USART_Handler(r, AnswerFrame(typ, QByteArray(L, '\x07')));
            ASSERT_TRUE(r.ResponseMessage.ready);
            // Type 17 loses 7 header bytes. Types 19 and 21 lose 3, number and type code, and gain
            // the marker, which makes L - 2: L = 8 leaves 6 bytes, L = 3 just the marker, and
            // anything shorter leaves nothing.
            const qsizetype expected = typ == 17 ? std::max(0, L - 7) : std::max(0, L - 2);
            EXPECT_EQ(r.ResponseMessage.data.size(), expected) << int(typ) << " L=" << L;
        }
    }
}

TEST(AnswerParser, ReadAnswerWithTwoValueBytesDecodesAsSixteenBits)
{
    TDLRCommInterface r(rtReadIdVar);
    Tqor_comm_handler::USART_Handler(r, AnswerFrame(21, Hex("10 0a 08 e8 03")));
    ASSERT_TRUE(r.ResponseMessage.ready);
    EXPECT_EQ(r.ResponseMessage.len, 5);
    ASSERT_EQ(r.ResponseMessage.data.size(), 3);
    QVariant v;
    ASSERT_TRUE(DecodeTypedValue(8, r.ResponseMessage.data, v));
    EXPECT_EQ(v.toUInt(), 1000u);
}

TEST(AnswerParser, VersionAnswerWithFlagBitsIsDecodedLikeType1)
{
    TDLRCommInterface a(rtReadVersion);
    TDLRCommInterface b(rtReadVersion);
    Tqor_comm_handler::USART_Handler(a, AnswerFrame(0x01, "V1.23"));
    Tqor_comm_handler::USART_Handler(b, AnswerFrame(0x81, "V1.23"));
    ASSERT_TRUE(a.ResponseMessage.ready);
    ASSERT_TRUE(b.ResponseMessage.ready);
    EXPECT_EQ(a.ResponseMessage.data, QByteArray("V1.23"));
    EXPECT_EQ(b.ResponseMessage.data, QByteArray("V1.23"));
}

TEST(AnswerParser, RequestFrameDecodesBackOnTheDeviceSide)
{
    TDLRCommInterface r(rtReadIdVar);
    r.RequestMessage.typ = 20;
    r.RequestMessage.addr_src = 0x0101;
    r.RequestMessage.addr_dst = 0x0007;
    r.RequestMessage.idvar = 0x1902;
    r.RequestMessage.resend = true;
    r.RequestMessage.data = Hex("05");
    ASSERT_TRUE(r.PrepareRequest());
    R_USART_QOR in;
    bool complete = false;
    for (char c : r.RequestMessage.qor_message)
        complete = Tqor_comm_handler::FeedByte(in, std::uint8_t(c));
    ASSERT_TRUE(complete);
    RQORRequestFrame f;
    ASSERT_TRUE(DecodeRequestBuffer(in, f));
    EXPECT_EQ(f.typ, 0x1F);
    EXPECT_EQ(f.addr_src, 0x0101);
    EXPECT_EQ(f.addr_dst, 0x0502);
    // The wrapper is not undone: 14 is the real type 20, 00 07 the module, 19 02 the variable and
    // 05 the data.
    EXPECT_EQ(f.content, Hex("14 00 07 19 02 05"));
}

TEST(FrameHelpers, MakeBinStrTakesOneByteFromSmallNumbers)
{
    const QByteArray b = Tqor_comm_handler::MakeBinStr(1, 0x1234, 'A', QByteArray("xy"), 2.0, 300u,
                                                      QStringLiteral("ok"), qint64(300), 2.5);
    // Small integers, the whole double and the character become one byte, the low one: 0x1234
    // gives 34 and 300u gives 2c (300 - 256 = 44). The 64-bit 300 and the fractional 2.5 are
    // written as text instead, so the type of an argument helps decide what goes into the frame.
    EXPECT_EQ(b, Hex("01 34 41 78 79 02 2c") + "ok" + "300" + "2.5");
}

struct TValueCase {
    std::uint8_t type;
    const char* data;
    bool reverse;
    QVariant expected;
};

TEST(FrameHelpers, DataToValueByTypeCode)
{
    // Code 9 reads like 8. Values are low byte first unless reverse is set: 00 00 48 41 is
    // 0x41480000, the float 12.5. Text code 128 takes four characters and drops the fifth, 232
    // drops the last byte, and 200 gives an invalid QVariant.
    const TValueCase cases[] = {
        {0, "ff", false, QVariant(255u)},
        {9, "ff ff", false, QVariant(65535u)},
        {16, "78 56 34 12", false, QVariant(0x12345678u)},
        {16, "12 34 56 78", true, QVariant(0x12345678u)},
        {24, "03", false, QVariant(true)},
        {64, "ff", false, QVariant(-1)},
        {72, "fe ff", false, QVariant(-2)},
        {80, "ff ff ff ff", false, QVariant(-1)},
        {120, "00 00 48 41", false, QVariant(12.5f)},
        {128, "41 42 43 44 45", false, QVariant(QStringLiteral("ABCD"))},
        {232, "41 42 43 93", false, QVariant(QStringLiteral("ABC"))},
        {16, "01 00", false, QVariant(1u)},  // short data is zero-extended
        {8, "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01",
         false, QVariant(0u)},  // more than 32 bytes: zeros
        {200, "01", false, QVariant()},
    };
    for (const TValueCase& c : cases) {
        // New for each row, or the 200 row, which expects an invalid QVariant, could show the
        // value before it.
        QVariant v;
        Tqor_comm_handler::DataToValue(c.type, Hex(c.data), v, c.reverse);
        EXPECT_EQ(v, c.expected) << int(c.type) << " " << c.data;
    }
}

}  // namespace
