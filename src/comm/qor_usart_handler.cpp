/*
 * Builds request frames for the logger line and takes the answers apart again. PrepareRequest
 * turns RequestMessage into a frame through BuildFrame. Received bytes go through USART_Handler
 * into FeedByte, whose state lives in DLRInputData, so a frame may arrive split over several
 * calls; a complete one is unpacked by BufferToMessage into ResponseMessage, which then becomes
 * ready. DataToValue converts the raw data of a variable, and DecodeRequestBuffer reads a buffered
 * request frame from the receiving side.
 */
#include "comm/qor_usart_handler.h"

#include "core/util/qor_utils.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace qorframe;

TDLRCommInterface::TDLRCommInterface(RRequestType aReqType) : FReqType(aReqType) {}

TDLRCommInterface::TDLRCommInterface(RRequestType aReqType, std::uint16_t /*aIDVar*/,
                                     const QByteArray& /*aData*/)
    : FReqType(aReqType)
{
}

bool TDLRCommInterface::PrepareRequest()
{
    // Cleared first, so that an earlier answer is not taken for the answer to this request.
    ResponseMessage.ready = false;
    ResponseMessage.qor_message.clear();

    const RQORMessage& m = RequestMessage;
    QByteArray content;
    std::uint8_t cmd = m.typ;
    std::uint16_t dst = m.addr_dst;
    if (m.resend) {
        // Routed: the logger at its fixed address passes the inner command on.
        cmd = kRoutedCommand;
        dst = kLoggerAddress;
        // The real command and destination move to the head of the content: type 17 for address
        // 0x0102 and variable 0x0F11 gives 11 01 02 0F 11 in hex.
        content.append(char(m.typ));
        content.append(char(m.addr_dst >> 8));
        content.append(char(m.addr_dst & 0xFF));
    }
    if (m.idvar != 0) {
        content.append(char(m.idvar >> 8));
        content.append(char(m.idvar & 0xFF));
    }
    content.append(m.data);
    RequestMessage.qor_message = Tqor_comm_handler::BuildFrame(cmd, m.addr_src, dst, content, true);
    return !RequestMessage.qor_message.isEmpty();
}

QByteArray Tqor_comm_handler::BuildFrame(std::uint8_t typ, std::uint16_t src, std::uint16_t dst,
                                         const QByteArray& content, bool addrHighFirst)
{
    // The routing bytes and the variable number count towards the limit too. The empty result
    // makes PrepareRequest return false.
    if (content.size() > kMaxContent)
        return {};
    QByteArray f;
    f.reserve(content.size() + 10);
    f.append(char(kStart));
    f.append(char(content.size()));
    f.append(char(typ));
    auto addr = [&](std::uint16_t a) {
        if (addrHighFirst) {
            f.append(char(a >> 8));
            f.append(char(a & 0xFF));
        } else {
            f.append(char(a & 0xFF));
            f.append(char(a >> 8));
        }
    };
    addr(src);
    addr(dst);
    f.append(content);
    std::uint8_t crc = 0;
    // Starts at 1 to leave out the start byte and runs before the marker is appended, so the sum
    // covers length to content, just as FeedByte adds it up.
    for (qsizetype i = 1; i < f.size(); ++i)
        crc = crc8byte(crc, std::uint8_t(f[i]));
    f.append(char(kMarker));
    f.append(char(crc));
    f.append(char(kEnd));
    return f;
}

std::uint8_t Tqor_comm_handler::crc8byte(std::uint8_t crcaccum, std::uint8_t data)
{
    return Crc8Update(crcaccum, data);
}

bool Tqor_comm_handler::FeedByte(R_USART_QOR& in, std::uint8_t b)
{
    // The buffer only grows and may hold the rest of a longer earlier frame; tail marks the valid
    // part, which is why readers take left(tail).
    auto store = [&in](std::uint8_t v) {
        if (in.data.size() <= in.tail)
            in.data.resize(in.tail + 1);
        in.data[in.tail] = char(v);
        ++in.tail;
    };
    switch (in.status) {
    case 0:
        in.status = (b == kStart) ? 1 : 0;
        in.tail = 0;
        in.crc = 0;
        return false;
    case 1:
        in.length = b;
        store(b);
        in.crc = crc8byte(in.crc, b);
        in.status = 2;
        return false;
    case 2:
        store(b);
        // Length, type, four address bytes and content make length + 6, so the next byte must be
        // the marker: with length 2 it is the ninth stored. Finding it by count lets content
        // contain the start or marker value. The marker is stored but not summed.
        if (in.tail == in.length + 7) {
            in.status = (b == kMarker) ? 3 : 0;
        } else {
            in.crc = crc8byte(in.crc, b);
        }
        return false;
    case 3:
        in.status = (b == in.crc) ? 4 : 0;
        return false;
    case 4:
        in.status = 0;
        return b == kEnd;
    default:
        in.status = 0;
        return false;
    }
}

void Tqor_comm_handler::USART_Handler(TDLRCommInterface& r, const QByteArray& aData)
{
    for (char c : aData) {
        if (FeedByte(r.DLRInputData, std::uint8_t(c))) {
            r.ResponseMessage.qor_message = r.DLRInputData.data.left(r.DLRInputData.tail);
            BufferToMessage(r);
        }
    }
}

void Tqor_comm_handler::BufferToMessage(TDLRCommInterface& r)
{
    const QByteArray B = r.DLRInputData.data.left(r.DLRInputData.tail);
    RQORMessage& m = r.ResponseMessage;
    // Reads past the stored buffer (a frame too short for its type) give 0.
    auto at = [&B](qsizetype i) -> std::uint8_t {
        return (i >= 0 && i < B.size()) ? std::uint8_t(B[i]) : 0;
    };
    auto bytes = [&B](qsizetype from, qsizetype count) -> QByteArray {
        if (count <= 0 || from < 0 || from >= B.size())
            return {};
        return B.mid(from, std::min<qsizetype>(count, B.size() - from));
    };
    const int L = at(0);
    m.len = std::uint16_t(L);
    m.typ = at(1);
    // Addresses in answers come low byte first, while PrepareRequest sends them high byte first;
    // the variable number below is high byte first in both.
    m.addr_src = std::uint16_t(at(2) + 256 * at(3));
    m.addr_dst = std::uint16_t(at(4) + 256 * at(5));
    m.qor_message = B;
    m.idvar = 0xFFFF;
    m.data.clear();
    // Only the low five bits choose the layout: 0x91 is handled as 17, while m.typ keeps the full
    // value.
    switch (m.typ & 0x1F) {
    case 1:
    case 3:
    case 16:
    case 28:
        m.data = bytes(6, L);
        break;
    case 17:
        m.idvar = std::uint16_t(at(6) * 256 + at(7));
        m.idvart = at(8);
        // Seven content bytes precede the data, so length 39 gives 32 bytes and a length of 7 or
        // less gives none.
        m.data = bytes(13, L - 7);
        break;
    case 19:
    case 21:
        m.idvar = std::uint16_t(at(6) * 256 + at(7));
        m.idvart = at(8);
        m.data = bytes(9, L - 2);
        break;
    default:
        break;
    }
    m.crc = r.DLRInputData.crc;
    m.ready = true;
}

void Tqor_comm_handler::DataToValue(std::uint8_t idvar_type, const QByteArray& sData, QVariant& value,
                                    bool oldconv)
{
    QByteArray d = sData;
    // Numbers are put together low byte first below, so 12 34 (hex) becomes 0x1234 only when
    // reversed here. Texts are reversed as well.
    if (oldconv)
        std::reverse(d.begin(), d.end());
    // Zero filling lets short input convert: a single byte 5 read as 16 bits gives 5. Over 32
    // bytes nothing is copied and numbers come out as 0.
    std::array<std::uint8_t, 32> area{};
    if (!d.isEmpty() && d.size() <= 32)
        std::memcpy(area.data(), d.constData(), size_t(d.size()));
    auto u16 = [&] { return std::uint16_t(area[0] | (area[1] << 8)); };
    auto u32 = [&] {
        return std::uint32_t(area[0]) | (std::uint32_t(area[1]) << 8) | (std::uint32_t(area[2]) << 16)
               | (std::uint32_t(area[3]) << 24);
    };
    auto text = [&](int n) { return QString::fromLatin1(d.left(n)); };
    switch (idvar_type & 0xF8) {
    case 0: value = uint(area[0]); break;
    case 8: value = uint(u16()); break;
    case 16: value = uint(u32()); break;
    case 24: value = bool(area[0] & 1); break;
    case 64: value = int(std::int8_t(area[0])); break;
    case 72: value = int(std::int16_t(u16())); break;
    case 80: value = int(std::int32_t(u32())); break;
    case 120: {
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        value = f;
        break;
    }
    case 128: value = text(4); break;
    case 136: value = text(8); break;
    case 144: value = text(16); break;
    case 152: value = text(32); break;
    // The last byte is left out before the limit of 32 applies: 10 bytes give 9 characters, 40
    // give 32.
    case 232: value = QString::fromLatin1(d.left(std::min<qsizetype>(32, d.size() - 1))); break;
    default: value = QVariant(); break;
    }
}

bool DecodeRequestBuffer(const R_USART_QOR& in, RQORRequestFrame& out)
{
    const QByteArray B = in.data.left(in.tail);
    if (B.size() < 7)
        return false;
    const int L = std::uint8_t(B[0]);
    // The 7 is the length byte, type, four address bytes and the marker that FeedByte stores. On
    // false, out is left untouched.
    if (B.size() != L + 7)
        return false;
    out.typ = std::uint8_t(B[1]);
    out.addr_src = std::uint16_t((std::uint8_t(B[2]) << 8) | std::uint8_t(B[3]));
    out.addr_dst = std::uint16_t((std::uint8_t(B[4]) << 8) | std::uint8_t(B[5]));
    out.content = B.mid(6, L);
    return true;
}
