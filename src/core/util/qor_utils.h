#pragma once
// Helpers shared by the logger protocol code, the model and a few dialogs:
// hexadecimal text and bytes, packed BCD and the loggers' 7-byte BCD time,
// the CRC-8 step of the logger frames, the typed codec of device variables,
// bit helpers, spoken number words, host lookup and environment variables.
// Byte strings are QByteArray (one element per byte).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- CRC-8

// CRC-8/MAXIM (Dallas 1-Wire): polynomial 0x31 processed reflected (0x8C),
// initial value 0, no final XOR; check value 0xA1 for "123456789".
constexpr std::array<std::uint8_t, 256> MakeCrc8MaximTable() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t crc = static_cast<std::uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}
inline constexpr std::array<std::uint8_t, 256> kCrc8MaximTable = MakeCrc8MaximTable();
static_assert(kCrc8MaximTable[1] == 0x5E && kCrc8MaximTable[2] == 0xBC);

inline std::uint8_t Crc8Update(std::uint8_t crc, std::uint8_t data) {
    return kCrc8MaximTable[static_cast<std::uint8_t>(crc ^ data)];
}

// ---------------------------------------------------------------- typed value codec
//
// A device variable carries a one-byte type code; only code & 0xF8 matters:
//   0 u8, 8 u16, 16 u32, 24 bit, 64 s8, 72 s16, 80 s32, 120 IEEE single
//   (all little-endian); 128/136/144/152 text of 4/8/16/32 characters;
//   192/200/208/216 raw block of 4/8/16/32 bytes shown as upper-case hex;
//   224/232 raw data of any length shown as lower-case hex (decode only).

// Decodes the raw bytes of a device variable. Integers give uint (unsigned
// kinds and the bit) or int (signed kinds), the float a float, texts and hex
// a QString. The raw bytes of an answer frame may carry one byte more than
// the value (the frame's end marker); that is accepted.
// Rejected (false, value null): empty data; a numeric kind with fewer bytes
// than its width or more than 32; a text or block with more than 33 bytes; a
// block with fewer than its width; 224/232 data longer than 255 bytes; an
// unknown kind.
// `reverse` reads numbers big-endian (the value's own bytes reversed).
bool DecodeTypedValue(std::uint8_t typeCode, const QByteArray& raw, QVariant& value,
                      bool reverse = false);

// Encodes a value for a device-variable write. Returns false with `bytes`
// empty (and a Czech message in *error when given) when the value cannot be
// written: a null value, a text that is not an integer (or is outside
// -2147483648..4294967295) for the integer kinds, a text that is not a finite
// single-precision number for the float, a raw block text without 2N hex
// digits, or a kind that cannot be written (224, 232, unknown).
// Integers are cut to the kind's width (so -1 writes FF for u8);
// 16, 80 and 120 append one 0x00 byte (5 bytes); 144 writes at most 16
// characters and a NUL; other texts their first N characters, no padding.
bool EncodeTypedValue(std::uint8_t typeCode, const QVariant& value, QByteArray& bytes,
                      QString* error = nullptr);

// ---------------------------------------------------------------- hex

// The byte of the first two characters ("0"-"9", "A"-"F"); nullopt when the
// text is shorter or holds another character.
std::optional<std::uint8_t> HexPairToByte(const QString& text);

// The value of a text of hex digits ("0"-"9", "A"-"F"), kept to 16 bits
// ("FFFFF" gives 65535); nullopt for an empty text or another character.
std::optional<std::uint16_t> HexToInt(const QString& text);

// One byte per pair of hex digits from the start; a trailing odd digit is
// ignored. A character other than "0"-"9", "A"-"F" (lower case included)
// gives nullopt and, in *error, "Nepovoleny format vstupnich dat: %.2x" with
// the character's code.
std::optional<QByteArray> HexToBytes(const QString& text, QString* error = nullptr);

// Lower-case hex text, two digits per byte.
QString BytesToHex(const QByteArray& bytes);

// A byte string of the first `count` bytes of the buffer (empty for a null
// buffer or a count below 1).
QByteArray BufferToAnsiString(const void* buffer, int count);

// The text trimmed (codes up to 32), then `fill` prepended up to `length`.
QString PadLeftTrimmed(const QString& text, QChar fill, int length);

// ---------------------------------------------------------------- BCD

// High nibble times 10 plus low nibble; nullopt when a nibble is above 9.
std::optional<std::uint8_t> BcdToByte(std::uint8_t bcd);
// 0..99 as packed BCD; nullopt otherwise.
std::optional<std::uint8_t> ByteToBcd(int value);

using TBcdTime = std::array<std::uint8_t, 7>;
// Seconds, minutes, hours, ISO day of week (1 Monday .. 7 Sunday), day,
// month, year minus 2000 (0 for 2000 and earlier), each packed BCD.
// False (buffer untouched) for an invalid date-time or a year after 2099.
bool DateTimeToBcd(TBcdTime& buffer, const QDateTime& dateTime);

// ---------------------------------------------------------------- texts to values

// The decimal digits of the text read as year (4), month, day, hour, minute,
// second (2 each) and up to 8 further digits modulo 1000 as milliseconds;
// missing month and day count as 1, other missing parts as 0. False for
// fewer than 4 digits or a date or time that does not exist.
bool DigitsToDateTime(const QString& text, QDateTime& dateTime);

// "a..b": a (default 0) and b (default 15) around the first ".."; without
// ".." the whole text is a. When b < a nothing is written and b - a is
// returned; otherwise bytes becomes a, a+1, ..., b and b - a is returned.
// A bound outside 0..255 writes nothing and returns -1.
int ParseByteRange(const QString& text, QByteArray& bytes);

// True when a comma-separated item of the text, read as an integer (-9 when
// it is not one), equals the number; -9 itself never matches.
bool IsIntInCommaList(int number, const QString& text);


inline QString IIfStr(bool condition, const QString& whenTrue, const QString& whenFalse) {
    return condition ? whenTrue : whenFalse;
}
inline double IIfFloat(bool condition, double whenTrue, double whenFalse) {
    return condition ? whenTrue : whenFalse;
}

inline std::uint32_t SetBit(std::uint32_t value, int bit) { return value | (1u << (bit & 31)); }
inline std::uint32_t ClearBit(std::uint32_t value, int bit) { return value & ~(1u << (bit & 31)); }

// ---------------------------------------------------------------- spoken numbers

// Word names for a count c (1..19) at the scale 1, 100 or 1000.
QString NumberPartWords(int count, int scale);

// Word names ("|20|5|tisíc") of 0..99999; 0 and larger numbers give "".
QString NumberToWords(qint64 number);

// The recorded words that speak a text: digit runs become number words, every
// other character a word of its own, "." is "TECKA", and a final "|". A run
// of zeros is spoken as "|0" (so 0.5 is "|0|TECKA|5|") and leading zeros
// after a decimal point are spoken one by one (0.05 is "|0|TECKA|0|5|").
QString TextToVoiceTokens(const QString& text);

// ---------------------------------------------------------------- system

// The first IPv4 address of the host as dotted text; "0.0.0.0" on failure.
QString HostNameToIp(const QString& hostName);

// The value of an environment variable of the process; empty when not set.
QString GetEnvVar(const QString& name);
