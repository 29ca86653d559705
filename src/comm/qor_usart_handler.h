#pragma once
// The receive state machine of the logger frame protocol and its helpers.
// The handler keeps no state of its own: everything lives in the request
// record it is given, so one handler serves any number of requests.

#include "comm/qor_dlr_request.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>

class Tqor_comm_handler {
public:
    // Feeds every byte of a received chunk to r's receive state machine. A
    // completed, valid frame is decoded into r.ResponseMessage (ready set);
    // a later valid frame in the same chunk overwrites it.
    static void USART_Handler(TDLRCommInterface& r, const QByteArray& aData);

    // One byte of the state machine; true when it completed a valid frame
    // (the stored buffer is then in in.data[0 .. in.tail)).
    static bool FeedByte(R_USART_QOR& in, std::uint8_t b);

    // One CRC-8/MAXIM step.
    static std::uint8_t crc8byte(std::uint8_t crcaccum, std::uint8_t data);

    // Decodes the completed receive buffer of r into r.ResponseMessage.
    static void BufferToMessage(TDLRCommInterface& r);

    // Converts answer data by type code; with oldconv the bytes are reversed
    // first (big-endian data). Type 232 takes all bytes but the last.
    static void DataToValue(std::uint8_t idvar_type, const QByteArray& sData, QVariant& value,
                            bool oldconv);

    // Builds a byte string from its arguments: integers of up to 32 bits (and
    // floating-point values with an integral value) give one byte, their low
    // eight bits; characters and strings give their bytes; 64-bit integers
    // and other floating-point values give their decimal text.
    template <class... A>
    static QByteArray MakeBinStr(const A&... args)
    {
        QByteArray out;
        (AppendBin(out, args), ...);
        return out;
    }

    // The whole frame for the given fields; the addresses are written high
    // byte first when addrHighFirst (requests), else low byte first
    // (answers). Empty when content exceeds 255 bytes.
    static QByteArray BuildFrame(std::uint8_t typ, std::uint16_t src, std::uint16_t dst,
                                 const QByteArray& content, bool addrHighFirst);

private:
    template <class T>
    static void AppendBin(QByteArray& out, const T& v)
    {
        using U = std::decay_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            out.append(char(v ? 1 : 0));
        } else if constexpr (std::is_same_v<U, char>) {
            out.append(v);
        } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
            if constexpr (sizeof(U) <= 4)
                out.append(char(static_cast<std::uint8_t>(static_cast<std::int64_t>(v) & 0xFF)));
            else
                out.append(QByteArray::number(static_cast<qlonglong>(v)));
        } else if constexpr (std::is_floating_point_v<U>) {
            if (std::isfinite(v) && v == std::trunc(v))
                out.append(char(static_cast<std::uint8_t>(static_cast<std::int64_t>(v) & 0xFF)));
            else
                out.append(QByteArray::number(double(v), 'g', 15));
        } else if constexpr (std::is_same_v<U, QByteArray>) {
            out.append(v);
        } else if constexpr (std::is_same_v<U, QString>) {
            out.append(v.toLatin1());
        } else if constexpr (std::is_convertible_v<U, const char*>) {
            out.append(static_cast<const char*>(v));
        } else {
            static_assert(sizeof(U) == 0, "MakeBinStr: unsupported argument type");
        }
    }
};

// The fields of a request frame as the device reads them (addresses high
// byte first), from the buffer a completed FeedByte left behind.
struct RQORRequestFrame {
    std::uint8_t typ = 0;
    std::uint16_t addr_src = 0;
    std::uint16_t addr_dst = 0;
    QByteArray content;
};
bool DecodeRequestBuffer(const R_USART_QOR& in, RQORRequestFrame& out);
