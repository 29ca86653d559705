#include "core/util/qor_utils.h"

#include "core/base/u_variant_types.h"

#include "core/util/u_string_utils.h"

#include <QHostAddress>
#include <QHostInfo>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The variable area of a device: longer numeric data is not a value.
constexpr int kValueArea = 32;
// The area plus the end marker that an answer frame leaves behind the value.
constexpr int kValueAreaWithMarker = kValueArea + 1;
// The most one frame's content can carry (its length is one byte).
constexpr int kFrameContentMax = 255;

// Bit is as wide as a one-byte Unsigned but keeps only its lowest bit. HexAny can be decoded but
// not encoded, and None stands for every code that KindOf does not list.
enum class Kind { Unsigned, Signed, Bit, Float, Text, Block, HexAny, None };

struct KindInfo {
    Kind kind;
    int width;  // bytes in the device (0 for HexAny / None)
};

KindInfo KindOf(std::uint8_t code) {
    // The mask drops the low three bits, so 72 to 79 all select the same kind: 75 & 0xF8 is 72, a
    // signed 2-byte value.
    switch (code & 0xF8) {
    case 0: return {Kind::Unsigned, 1};
    case 8: return {Kind::Unsigned, 2};
    case 16: return {Kind::Unsigned, 4};
    case 24: return {Kind::Bit, 1};
    case 64: return {Kind::Signed, 1};
    case 72: return {Kind::Signed, 2};
    case 80: return {Kind::Signed, 4};
    case 120: return {Kind::Float, 4};
    case 128: return {Kind::Text, 4};
    case 136: return {Kind::Text, 8};
    case 144: return {Kind::Text, 16};
    case 152: return {Kind::Text, 32};
    case 192: return {Kind::Block, 4};
    case 200: return {Kind::Block, 8};
    case 208: return {Kind::Block, 16};
    case 216: return {Kind::Block, 32};
    case 224:
    case 232: return {Kind::HexAny, 0};
    default: return {Kind::None, 0};
    }
}

// The caller must have checked that raw holds at least width bytes and that width is at most 4.
// Bytes 01 02 with width 2 give 0x0201 = 513, or 0x0102 = 258 with reverse. Unread high bytes stay
// zero, so the result is not sign-extended; the decoder does that.
std::uint32_t ReadLittleEndian(const QByteArray& raw, int width, bool reverse) {
    std::uint8_t b[4] = {0, 0, 0, 0};
    for (int i = 0; i < width; ++i)
        b[i] = static_cast<std::uint8_t>(raw.at(reverse ? width - 1 - i : i));
    // Each byte is widened to 32 unsigned bits before the shift; otherwise it would be promoted to
    // a signed int, and a high byte of 0x80 or more would be shifted into the sign bit.
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

QString HexText(const QByteArray& raw, bool upper) {
    QString hex = QString::fromLatin1(raw.toHex());
    return upper ? hex.toUpper() : hex;
}

// Returns -1 for anything that is not a digit, so callers must test both halves of a pair before
// combining them. Only the block encoder allows lower case.
int HexDigitValue(QChar c, bool allowLower) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (allowLower && u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Integer from a text as the device write needs it: decimal with an optional
// sign, or hexadecimal with "$" or "0x".
std::optional<qint64> TextToInteger(const QString& text) {
    const QString t = TrimBoth(text);
    bool ok = false;
    qint64 v = 0;
    // The prefix is removed before parsing because the base is given explicitly. "$1F" gives 31,
    // while a lone "$" leaves nothing to parse and fails. A sign in front of the prefix, as in
    // "-$10", goes to the decimal branch and fails there.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// One range serves all integer kinds: it joins the signed and unsigned 32-bit ranges, so both -1
// and 4294967295 pass. It does not test the width of the kind; a value of 300 passes for a
// one-byte kind too and is cut later.
bool InWriteRange(qint64 v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::uint32_t>::max();
}


// The 8-bit kinds and the bit take the value as an integer directly
// (a float rounds half to even, as the variant conversion always did).
std::optional<qint64> VariantToInteger(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (IsNumericVariant(value)) {
        const int id = value.metaType().id();
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // Converting a double outside the qint64 range, or a NaN, is undefined behaviour. The
            // limit 9.0e18 lies just below 2^63, about 9.22e18, so the cast below stays defined.
            if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
                return std::nullopt;
            return static_cast<qint64>(std::nearbyint(d));
        }
        if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
            const qulonglong u = value.toULongLong();
            // Above this limit the cast to qint64 would turn a large unsigned number into a
            // negative one, which could then pass the write range check.
            if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return static_cast<qint64>(u);
        }
        return value.toLongLong();
    }
    // Integer syntax goes first, so that prefixed hex works and large integers do not lose digits
    // in a double. Only a text that fails here is tried as a float.
    if (auto v = TextToInteger(value.toString()))
        return v;
    double d = 0;
    // A NaN fails this comparison as well, so it needs no test of its own.
    if (TryTextToFloat(value.toString(), d) && std::fabs(d) < 9.0e18)
        return static_cast<qint64>(std::nearbyint(d));
    return std::nullopt;
}

// The 16- and 32-bit kinds read the value's text as an integer.
std::optional<qint64> VariantTextToInteger(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::Bool)
        return std::nullopt;
    // Going through the text means a fraction is refused instead of rounded: a double 2.5 becomes
    // "2.5" and fails here, while VariantToInteger would give 2.
    return TextToInteger(value.toString());
}

std::optional<float> VariantToSingle(const QVariant& value) {
    if (value.isNull() || !value.isValid() || value.metaType().id() == QMetaType::Bool)
        return std::nullopt;
    double d = 0;
    if (IsNumericVariant(value))
        d = value.toDouble();
    else if (!TryTextToFloat(value.toString(), d))
        return std::nullopt;
    // The range is checked while the value is still a double, because narrowing a finite double
    // beyond the float range is undefined behaviour.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(d);
}

// Takes the lowest width bytes and drops the rest without notice: 300 is 0x12C, so width 1 appends
// only 2C.
void AppendLittleEndian(QByteArray& bytes, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------- codec

bool DecodeTypedValue(std::uint8_t typeCode, const QByteArray& raw, QVariant& value, bool reverse) {
    // Cleared before any check, so a failed decode cannot leave the caller with the previous
    // value.
    value = QVariant();
    const KindInfo info = KindOf(typeCode);
    const int n = static_cast<int>(raw.size());
    if (n == 0)
        return false;
    switch (info.kind) {
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Bit:
    case Kind::Float: {
        // Surplus bytes up to the area size are allowed and ignored, since only the first width
        // bytes are read. The lower bound is what keeps ReadLittleEndian inside the array.
        if (n < info.width || n > kValueArea)
            return false;
        const std::uint32_t u = ReadLittleEndian(raw, info.width, reverse);
        if (info.kind == Kind::Bit) {
            value = QVariant(static_cast<uint>(u & 1));
        } else if (info.kind == Kind::Unsigned) {
            value = QVariant(static_cast<uint>(u));
        } else if (info.kind == Kind::Float) {
            // Reinterprets the bit pattern instead of converting the number: bytes 00 00 80 3F
            // form 0x3F800000, which is 1.0.
            value = QVariant(std::bit_cast<float>(u));
        } else if (info.width == 1) {
            // The detour through the narrow signed type restores the sign: byte FE arrives as 254
            // and becomes -2. The 2-byte case below works the same way.
            value = QVariant(static_cast<int>(static_cast<std::int8_t>(u)));
        } else if (info.width == 2) {
            value = QVariant(static_cast<int>(static_cast<std::int16_t>(u)));
        } else {
            value = QVariant(static_cast<int>(static_cast<std::int32_t>(u)));
        }
        return true;
    }
    case Kind::Text: {
        if (n > kValueAreaWithMarker)
            return false;
        // Cutting to the width first removes an end marker even when the text fills its whole
        // field and has no NUL. There is no lower length limit here, so a short text is accepted.
        QByteArray text = raw.left(info.width);
        // The device keeps its texts NUL-terminated.
        const qsizetype nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        value = QVariant(FromAnsi(text));
        return true;
    }
    case Kind::Block:
        if (n < info.width || n > kValueAreaWithMarker)
            return false;
        value = QVariant(HexText(raw, true));
        return true;
    case Kind::HexAny:
        if (n > kFrameContentMax)
            return false;
        value = QVariant(HexText(raw, false));
        return true;
    case Kind::None:
        return false;
    }
    // Every kind returns inside the switch, so this is reached only for a value outside the
    // enumeration, which KindOf does not produce.
    return false;
}

bool EncodeTypedValue(std::uint8_t typeCode, const QVariant& value, QByteArray& bytes, QString* error) {
    // Emptied first so that each failing path leaves no bytes from an earlier call.
    bytes.clear();
    const KindInfo info = KindOf(typeCode);
    const QString badValue =
        QStringLiteral("Hodnotu \"%1\" nelze zapsat jako typ %2").arg(value.toString()).arg(typeCode);
    switch (info.kind) {
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Bit: {
        // The width decides how strict the reading is: one-byte kinds and the bit accept and round
        // fractions, while the 2- and 4-byte kinds need a text that is an integer.
        const std::optional<qint64> v =
            info.width == 1 ? VariantToInteger(value) : VariantTextToInteger(value);
        if (!v || !InWriteRange(*v)) {
            SetError(error, badValue);
            return false;
        }
        // Conversion to unsigned wraps modulo 2^32, so -1 becomes FFFFFFFF and the bytes cut from
        // it are the two's complement form for every width.
        std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v));
        if (info.kind == Kind::Bit)
            u &= 1;
        AppendLittleEndian(bytes, u, info.width);
        // The 4-byte integers carry a trailing zero byte, as the float does, so 1 is written as 01
        // 00 00 00 00. The shorter kinds get none.
        if (info.width == 4)
            bytes.append('\0');
        return true;
    }
    case Kind::Float: {
        const std::optional<float> f = VariantToSingle(value);
        if (!f) {
            SetError(error, badValue);
            return false;
        }
        AppendLittleEndian(bytes, std::bit_cast<std::uint32_t>(*f), 4);
        bytes.append('\0');
        return true;
    }
    case Kind::Text: {
        if (value.isNull() || !value.isValid()) {
            SetError(error, badValue);
            return false;
        }
        const int chars = info.width == 16 ? 16 : info.width;
        bytes = ToAnsi(value.toString().left(chars));
        if (info.width == 16)
            bytes.append('\0');
        return true;
    }
    case Kind::Block: {
        const QString text = value.toString();
        // Only a minimum length is required; characters after the first 2 * width are neither
        // checked nor written. This test also keeps the text.at() calls below in range.
        if (value.isNull() || text.size() < 2 * info.width) {
            SetError(error, badValue);
            return false;
        }
        // Collected apart from the output, so a bad digit halfway through leaves bytes empty and
        // not partly filled.
        QByteArray out;
        for (int i = 0; i < info.width; ++i) {
            const int hi = HexDigitValue(text.at(2 * i), true);
            const int lo = HexDigitValue(text.at(2 * i + 1), true);
            if (hi < 0 || lo < 0) {
                SetError(error, badValue);
                return false;
            }
            out.append(static_cast<char>(hi * 16 + lo));
        }
        bytes = out;
        return true;
    }
    case Kind::HexAny:
    case Kind::None:
        SetError(error, QStringLiteral("Typ %1 nelze zapsat do zařízení").arg(typeCode));
        return false;
    }
    return false;
}

// ---------------------------------------------------------------- hex

std::optional<std::uint8_t> HexPairToByte(const QString& text) {
    // Characters after the second are not looked at, so "3F" and "3Fxyz" both give 63.
    if (text.size() < 2)
        return std::nullopt;
    const int hi = HexDigitValue(text.at(0), false);
    const int lo = HexDigitValue(text.at(1), false);
    if (hi < 0 || lo < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(hi * 16 + lo);
}

std::optional<std::uint16_t> HexToInt(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    std::uint16_t v = 0;
    for (QChar c : text) {
        const int d = HexDigitValue(c, false);
        if (d < 0)
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits and the cast drops what passes bit
        // 15, so a long text keeps its last four digits: "12345" gives 0x2345 = 9029.
        v = static_cast<std::uint16_t>((v << 4) | d);
    }
    return v;
}

std::optional<QByteArray> HexToBytes(const QString& text, QString* error) {
    QByteArray out;
    out.reserve(text.size() / 2);
    // The bound i + 1 < size admits full pairs only. An odd last character is not even validated,
    // so "0AG" gives the single byte 0A.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        for (qsizetype j = i; j < i + 2; ++j) {
            // Both digits are checked before they are combined, and the message names the first
            // bad one: "0g" reports 67, the code of "g".
            if (HexDigitValue(text.at(j), false) < 0) {
                SetError(error, QString::asprintf("Nepovoleny format vstupnich dat: %.2x",
                                                  static_cast<unsigned>(text.at(j).unicode())));
                return std::nullopt;
            }
        }
        out.append(static_cast<char>(HexDigitValue(text.at(i), false) * 16 + HexDigitValue(text.at(i + 1), false)));
    }
    return out;
}

QString BytesToHex(const QByteArray& bytes) { return HexText(bytes, false); }

QByteArray BufferToAnsiString(const void* buffer, int count) {
    if (!buffer || count < 1)
        return {};
    // The explicit length keeps zero bytes inside the data, and the result is a copy that does not
    // depend on the buffer afterwards. The buffer must really hold count bytes.
    return QByteArray(static_cast<const char*>(buffer), count);
}

QString PadLeftTrimmed(const QString& text, QChar fill, int length) { return PadLeft(TrimBoth(text), fill, length); }

// ---------------------------------------------------------------- BCD

std::optional<std::uint8_t> BcdToByte(std::uint8_t bcd) {
    const int hi = bcd >> 4;
    const int lo = bcd & 0x0F;
    // A nibble of 10 to 15 is no decimal digit: 0x59 gives 59, but 0x5A is refused.
    if (hi > 9 || lo > 9)
        return std::nullopt;
    return static_cast<std::uint8_t>(hi * 10 + lo);
}

std::optional<std::uint8_t> ByteToBcd(int value) {
    if (value < 0 || value > 99)
        return std::nullopt;
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

bool DateTimeToBcd(TBcdTime& buffer, const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return false;
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // The year is stored as two digits counted from 2000, so 2099 is the last one that fits.
    if (d.year() > 2099)
        return false;
    const int year = d.year() > 2000 ? d.year() - 2000 : 0;
    // The order of this list is the byte order of the buffer. Wednesday 31 January 2024, 12:30:05
    // gives 05 30 12 03 31 01 24.
    const int parts[7] = {t.second(), t.minute(), t.hour(), d.dayOfWeek(), d.day(), d.month(), year};
    // Filled apart from the caller's buffer, which is replaced only once all seven parts have
    // converted.
    TBcdTime out{};
    for (int i = 0; i < 7; ++i) {
        const std::optional<std::uint8_t> b = ByteToBcd(parts[i]);
        if (!b)
            return false;
        out[i] = *b;
    }
    buffer = out;
    return true;
}

// ---------------------------------------------------------------- texts to values

bool DigitsToDateTime(const QString& text, QDateTime& dateTime) {
    const QString digits = KeepDigits(text);
    if (digits.size() < 4)
        return false;
    // A part cut short by the end of the text still counts: "20241" gives month 1. Only a part
    // with no digits at all takes the default.
    auto part = [&](int from, int len, int missing) {
        const QString p = digits.mid(from, len);
        return p.isEmpty() ? missing : p.toInt();
    };
    const int year = part(0, 4, 0);
    const int month = part(4, 2, 1);
    const int day = part(6, 2, 1);
    const int hour = part(8, 2, 0);
    const int minute = part(10, 2, 0);
    const int second = part(12, 2, 0);
    const QString rest = digits.mid(14, 8);
    // The remaining digits are a plain number, not a decimal fraction: "5" means 5 ms and "1234"
    // gives 234 ms.
    const int ms = rest.isEmpty() ? 0 : static_cast<int>(rest.toLongLong() % 1000);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime result(date, time);
    if (!result.isValid())  // a local time skipped by a clock change
        return false;
    dateTime = result;
    return true;
}

int ParseByteRange(const QString& text, QByteArray& bytes) {
    const qsizetype dots = text.indexOf(QLatin1String(".."));
    const QString left = dots >= 0 ? text.left(dots) : text;
    const QString right = dots >= 0 ? text.mid(dots + 2) : QString();
    bool ok = false;
    int a = TrimBoth(left).toInt(&ok);
    if (!ok)
        a = 0;
    // Without ".." the right side is empty, fails to parse and falls back to 15. So "7" means
    // 7..15: nine bytes are written and 8 is returned, one less than the count.
    int b = TrimBoth(right).toInt(&ok);
    if (!ok)
        b = 15;
    // Tested before the byte limits, so a reversed range reports its own difference: "20..5"
    // returns -15.
    if (b < a)
        return b - a;
    // Since a <= b holds here, testing the lower end of a and the upper end of b covers both
    // bounds.
    if (a < 0 || b > 255)
        return -1;
    bytes.resize(b - a + 1);
    for (int i = a; i <= b; ++i)
        bytes[i - a] = static_cast<char>(i);
    return b - a;
}

bool IsIntInCommaList(int number, const QString& text) {
    // Returns before the list is read, so even an item "-9" does not match.
    if (number == -9)
        return false;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        bool ok = false;
        const int v = TrimBoth(item).toInt(&ok);
        // The ok test matters because a failed toInt gives 0; without it a search for 0 would
        // match any item that is not a number.
        if (ok && v == number)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- spoken numbers

namespace {

QString UnitWord(int c) { return QStringLiteral("|%1").arg(c); }  // "|1" .. "|19"
QString TensWord(int t) { return QStringLiteral("|%1").arg(t * 10); }  // "|20" .. "|90"
// Built at run time during static initialisation, so the number word functions must not be called
// from initialisers of static objects in other source files.
const QString kThousand = QString::fromUtf8("|tisíc");

}  // namespace

QString NumberPartWords(int count, int scale) {
    if (count < 1 || count > 19)
        return {};
    // Counts 1 to 4 have one token for the whole amount, such as "|300" or "|2000". From 5 on the
    // count and the scale are separate tokens, as in "|5|set" or "|12|tisíc".
    if (count <= 4) {
        if (scale == 1000 || scale == 100)
            return QStringLiteral("|%1").arg(count * scale);
        return UnitWord(count);
    }
    QString words = UnitWord(count);
    if (scale == 1000)
        words += kThousand;
    else if (scale == 100)
        words += QStringLiteral("|set");
    return words;
}

// Works from the highest place down, removing each part from n once it is spoken. 21345 gives
// "|20", then "|1|tisíc", "|300", "|40" and "|5".
QString NumberToWords(qint64 number) {
    if (number < 0 || number > 99999)
        return {};
    int n = static_cast<int>(number);
    QString words;
    const int t = n / 10000;
    // A leading 1 is left in n, so that 12000 reaches the next step as 12 thousands and is spoken
    // as a teen, "|12|tisíc".
    if (t >= 2) {
        words += TensWord(t);
        n %= 10000;
    }
    const int thousands = n / 1000;
    if (thousands > 0) {
        // After a tens word the thousands are a unit word and "tisíc":
        // 21000 is "dvacet jedna tisíc", not "dvacet tisíc" and "tisíc".
        if (t >= 2)
            words += NumberPartWords(thousands, 1) + kThousand;
        else
            words += NumberPartWords(thousands, 1000);
        n %= 1000;
    } else if (t > 0) {
        // Reached for round tens of thousands: 20000 leaves no unit thousands after "|20", yet the
        // scale word is still needed.
        words += kThousand;
    }
    if (n / 100 > 0) {
        words += NumberPartWords(n / 100, 100);
        n %= 100;
    }
    // Remainders of 10 to 19 skip this step and are spoken as one word by the last one.
    if (n / 10 >= 2) {
        words += TensWord(n / 10);
        n %= 10;
    }
    if (n > 0)
        words += NumberPartWords(n, 1);
    return words;
}

namespace {

QString DigitRunWords(const QString& run, bool afterPoint) {
    QString words;
    qsizetype i = 0;
    // The loop stops before the last digit, so a run of zeros still leaves one for the code below:
    // "00" after a point gives "|0|0".
    if (afterPoint) {
        // "05" after a point is "nula pět", not "pět".
        while (i < run.size() - 1 && run.at(i) == QLatin1Char('0')) {
            words += QStringLiteral("|0");
            ++i;
        }
    }
    const QString rest = run.mid(i);
    qsizetype firstNonZero = 0;
    while (firstNonZero < rest.size() && rest.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    // All zeros, so one zero word is spoken; NumberToWords would give nothing for 0.
    if (firstNonZero == rest.size())
        return words + QStringLiteral("|0");
    const QString significant = rest.mid(firstNonZero);
    if (significant.size() > 5)
        return words;  // beyond 99999: no words
    return words + NumberToWords(significant.toLongLong());
}

}  // namespace

QString TextToVoiceTokens(const QString& text) {
    const QString t = TrimBoth(text);
    QString result;
    QString run;
    bool runAfterPoint = false;
    QChar previous;
    for (QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Whether the run follows a point is decided at its first digit only, while previous
            // still holds the character before the run.
            if (run.isEmpty())
                runAfterPoint = previous == QLatin1Char('.');
            run.append(c);
        } else {
            // A character that is not a digit ends the run, whose words must come out before the
            // character itself to keep the spoken order: "12a" gives "|12|a|".
            if (!run.isEmpty()) {
                result += DigitRunWords(run, runAfterPoint);
                run.clear();
            }
            result += QLatin1Char('|');
            result += c;
        }
        previous = c;
    }
    // The loop writes a run only when another character follows, so one at the end of the text is
    // written here.
    if (!run.isEmpty())
        result += DigitRunWords(run, runAfterPoint);
    // Done last, because the point had to stay a plain character while the loop used it to
    // recognise decimals.
    result.replace(QLatin1Char('.'), QStringLiteral("TECKA"));
    result += QLatin1Char('|');
    return result;
}

// ---------------------------------------------------------------- system

QString HostNameToIp(const QString& hostName) {
    const QString name = hostName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("0.0.0.0");
    QHostAddress literal;
    // A dotted IPv4 address is returned without a lookup. An IPv6 literal does not pass this test
    // and goes on to the resolver.
    if (literal.setAddress(name) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    // This lookup blocks the calling thread until the resolver answers or gives up, so a call from
    // the user interface thread can freeze it.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return QStringLiteral("0.0.0.0");
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return QStringLiteral("0.0.0.0");
}

QString GetEnvVar(const QString& name) {
    if (name.isEmpty())
        return {};
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid for the whole call.
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}
