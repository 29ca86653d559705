/*
 * Converts QVariant values between text, numbers, dates and raw bytes, compares them across types,
 * and builds a field's typed getters and setters on those conversions. A typed setter goes through
 * SetTyped, which records the database type and hands the value to the virtual AssignTyped;
 * SetValue goes straight to StoreValue. StoreValue marks the field as changed on the client and
 * then calls the Stored hook, while TakeValue replaces the value without either. The getters
 * answer a null themselves and leave the rest mostly to the QorVarTo functions, several of which
 * raise EConvertError for a value they cannot read. Numbers and dates are written as text in Czech
 * form, and both Czech and ISO forms are read back.
 */
#include "core/rows/u_qor_field_value.h"

#include "core/base/u_variant_types.h"

#include <QLocale>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {


// A QChar counts as text here, so QorVarEquals compares it with a string by characters.
bool IsTextType(int id)
{
    return id == QMetaType::QString || id == QMetaType::QChar;
}

// One side of such a type is enough for QorVarEquals to compare both sides as moments.
bool IsDateType(int id)
{
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

// A number held by a variant, kept exact for integers.
struct TNumber {
    // While isInt is true the value is in i; otherwise it is in d. Code that reads a TNumber must
    // test isInt first.
    bool isInt = true;
    qint64 i = 0;
    quint64 u = 0;
    bool isUnsigned = false;
    double d = 0;
};

// Booleans count as 1 or 0. Text is not parsed and gives nullopt, so callers handle strings
// themselves; they also rule out nulls before calling.
std::optional<TNumber> NumberOf(const QVariant& v)
{
    const int id = v.metaType().id();
    TNumber n;
    if (id == QMetaType::Bool) {
        n.i = v.toBool() ? 1 : 0;
        return n;
    }
    // Tested before the general integer branch, because toLongLong would turn a value above the
    // signed range negative. 9223372036854775807 still goes into i; from 9223372036854775808 on,
    // the value is carried as a double.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        n.u = v.toULongLong();
        if (n.u > quint64(std::numeric_limits<qint64>::max())) {
            n.isUnsigned = true;
            n.isInt = false;
            n.d = double(n.u);
            return n;
        }
        n.i = qint64(n.u);
        return n;
    }
    if (IsIntegerMetaType(id)) {
        n.i = v.toLongLong();
        return n;
    }
    if (IsFloatMetaType(id)) {
        n.isInt = false;
        n.d = v.toDouble();
        return n;
    }
    return std::nullopt;
}

// Two integers are compared in 64 bits, since as doubles 9007199254740993 and 9007199254740992
// would become the same number. Doubles are used only when at least one side is not held as an
// integer.
bool NumbersEqual(const TNumber& a, const TNumber& b)
{
    if (a.isInt && b.isInt)
        return a.i == b.i;
    const double x = a.isInt ? double(a.i) : a.d;
    const double y = b.isInt ? double(b.i) : b.d;
    return x == y;
}

// The integer reading comes first so that long whole numbers keep every digit. "12" gives the
// integer 12, "12,50" gives 12.5 and "true" gives 1.
std::optional<TNumber> NumberOfText(const QString& s)
{
    if (auto i = QorTextToInt(s)) {
        TNumber n;
        n.i = *i;
        return n;
    }
    if (auto d = QorTextToFloat(s)) {
        TNumber n;
        n.isInt = false;
        n.d = *d;
        return n;
    }
    if (auto b = QorTextToBool(s)) {
        TNumber n;
        n.i = *b ? 1 : 0;
        return n;
    }
    return std::nullopt;
}

// An empty optional means that the type or text cannot be a date at all; a returned QDateTime may
// still be invalid when the variant held an invalid one.
std::optional<QDateTime> DateTimeOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        // A lone time is placed on the same day that QorTextToDateTime uses for one, so the time
        // 8:30 equals the text "8:30:00". The two dates must stay the same.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString:
        return QorTextToDateTime(v.toString());
    default:
        return std::nullopt;
    }
}

bool DateTimesEqual(const QDateTime& a, const QDateTime& b)
{
    // An invalid value equals only another invalid one; without this test the comparisons below
    // would work on meaningless parts.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Same zone: compare the stored date and time; converting local times to
    // the epoch reads the time zone file on every call.
    if (a.timeSpec() == b.timeSpec() && a.timeSpec() != Qt::OffsetFromUTC && a.timeSpec() != Qt::TimeZone)
        return a.date() == b.date() && a.time() == b.time();
    // Reached when the two specs differ, and for offset or zone values, where the same spec can
    // still mean different offsets. 12:00 at +02:00 equals 10:00 UTC.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

const QLocale& SettingsLocale()
{
    // Built once, on first use. Without the group separator 1234567.5 becomes "1234567,5", which
    // QorTextToFloat can read back; a separator would make that fail.
    static const QLocale locale = [] {
        QLocale l(QLocale::Czech, QLocale::CzechRepublic);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

QTextCodec* AnsiCodec()
{
    static QTextCodec* codec = QTextCodec::codecForName("windows-1250");
    return codec;
}

// T must be trivially copyable, since its memory is copied as it stands. A qint32 of 258 gives the
// bytes 02 01 00 00.
template <typename T>
QByteArray RawBytes(T v)
{
    // Little-endian bytes of a simple value, as the x86 workstations store them.
    QByteArray out(int(sizeof(T)), '\0');
    std::memcpy(out.data(), &v, sizeof(T));
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        std::reverse(out.begin(), out.end());
    return out;
}

// Never returns, so the converting functions can end with this call and need no return value after
// it.
[[noreturn]] void ConvertFailure(const QVariant& v, const char* target)
{
    // The two-argument arg fills both places in one pass, so a value that itself contains "%2"
    // appears unchanged in the message.
    throw EConvertError(QStringLiteral("Hodnotu \"%1\" nelze převést na %2")
                               .arg(QorVarToText(v), QString::fromLatin1(target)));
}

}  // namespace

// True for an invalid variant and for a typed null. An empty string is a value, not a null.
bool QorVarIsEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// A quick test that reads the stored values directly. Only true is a final answer: false also
// comes back for nulls, differing types and types without a case, so a caller that needs a real
// comparison uses QorVarEquals.
bool QorVarSameValue(const QVariant& a, const QVariant& b)
{
    const QMetaType ta = a.metaType();
    if (ta != b.metaType() || a.isNull() || b.isNull())
        return false;
    switch (ta.id()) {
    case QMetaType::QString: {
        const auto& x = *static_cast<const QString*>(a.constData());
        const auto& y = *static_cast<const QString*>(b.constData());
        // Length first, then a shared buffer, and the characters only at the end, so copies of one
        // string are settled without reading them.
        return x.size() == y.size() && (x.constData() == y.constData() || x == y);
    }
    case QMetaType::QByteArray: {
        const auto& x = *static_cast<const QByteArray*>(a.constData());
        const auto& y = *static_cast<const QByteArray*>(b.constData());
        return x.size() == y.size() && (x.constData() == y.constData() || x == y);
    }
    case QMetaType::Int:
        return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) == *static_cast<const qlonglong*>(b.constData());
    case QMetaType::UInt:
        return *static_cast<const uint*>(a.constData()) == *static_cast<const uint*>(b.constData());
    case QMetaType::ULongLong:
        return *static_cast<const qulonglong*>(a.constData()) == *static_cast<const qulonglong*>(b.constData());
    case QMetaType::Short:
        return *static_cast<const short*>(a.constData()) == *static_cast<const short*>(b.constData());
    case QMetaType::Bool:
        return *static_cast<const bool*>(a.constData()) == *static_cast<const bool*>(b.constData());
    case QMetaType::Double:
        // NaN is never equal, not even to itself.
        return *static_cast<const double*>(a.constData()) == *static_cast<const double*>(b.constData());
    case QMetaType::QDateTime:
        // The same stored representation (shared data or the same packed
        // date, time and zone) is the same moment.
        return std::memcmp(a.constData(), b.constData(), sizeof(QDateTime)) == 0;
    default:
        return false;
    }
}

// A null equals only another null, never 0 or an empty string. The order of the tests matters:
// each branch returns for its pair of types, and the later ones rely on the earlier pairs being
// gone.
bool QorVarEquals(const QVariant& a, const QVariant& b)
{
    if (QorVarSameValue(a, b))
        return true;
    const bool ea = QorVarIsEmpty(a);
    const bool eb = QorVarIsEmpty(b);
    if (ea || eb)
        return ea && eb;
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    // Two texts are compared by characters even when both look like numbers, so "1" and "1,0"
    // differ, while the number 1 equals "1,0" further down.
    if (IsTextType(ta) && IsTextType(tb))
        return a.toString() == b.toString();
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    // The other side must be a date type or text that reads as a date. The date 14.3.2024 equals
    // the text "14.3.2024", but no number equals a date.
    if (IsDateType(ta) || IsDateType(tb)) {
        const auto da = DateTimeOf(a);
        const auto db = DateTimeOf(b);
        return da && db && DateTimesEqual(*da, *db);
    }
    // The text is read as a boolean here, so true equals "2". Against the number 2 the boolean
    // counts as 1 in the branch below, and the two differ.
    if (ta == QMetaType::Bool && IsTextType(tb)) {
        const auto x = QorTextToBool(b.toString());
        return x && *x == a.toBool();
    }
    if (tb == QMetaType::Bool && IsTextType(ta)) {
        const auto x = QorTextToBool(a.toString());
        return x && *x == b.toBool();
    }
    // Text is parsed only when the variant itself holds no number. 12.5 equals "12,50", because
    // both end up as the double 12.5.
    auto na = NumberOf(a);
    auto nb = NumberOf(b);
    if (!na && IsTextType(ta))
        na = NumberOfText(a.toString());
    if (!nb && IsTextType(tb))
        nb = NumberOfText(b.toString());
    if (na && nb)
        return NumbersEqual(*na, *nb);
    // Bytes against another type are compared as text, which decodes the bytes from the
    // Windows-1250 code page.
    if (ta == QMetaType::QByteArray || tb == QMetaType::QByteArray)
        return QorVarToText(a) == QorVarToText(b);
    return a == b;
}

QString QorFloatToText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The 'f' format avoids an exponent, and the shortest precision writes only the digits needed
    // to restore the value, so 0.1 gives "0,1".
    QString s = SettingsLocale().toString(v, 'f', QLocale::FloatingPointShortest);
    // Negative zero compares equal to zero, so both give the same text.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Milliseconds are dropped, so two different moments within one second give the same text. An
// invalid value gives an empty string.
QString QorDateTimeToText(const QDateTime& v)
{
    if (!v.isValid())
        return QString();
    return v.toString(QStringLiteral("d.M.yyyy H:mm:ss"));
}

// A null gives an empty string, so the result alone cannot tell it from an empty text.
QString QorVarToText(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return QString();
    // Grids ask for every cell's text: the common kinds are read straight
    // from the variant, without the general conversion's lookup.
    switch (v.metaType().id()) {
    // The direct casts are valid only because each case matches the exact stored type; a new case
    // must read the type it names.
    case QMetaType::QString:
        return *static_cast<const QString*>(v.constData());
    case QMetaType::Int:
        return QString::number(*static_cast<const int*>(v.constData()));
    case QMetaType::LongLong:
        return QString::number(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::UInt:
        return QString::number(*static_cast<const uint*>(v.constData()));
    case QMetaType::ULongLong:
        return QString::number(*static_cast<const qulonglong*>(v.constData()));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QorFloatToText(v.toDouble());
    case QMetaType::QDateTime:
        return QorDateTimeToText(v.toDateTime());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("d.M.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("H:mm:ss"));
    case QMetaType::QByteArray:
        return QorFromAnsi(v.toByteArray());
    default:
        return v.toString();
    }
}

// The whole trimmed text must be a decimal integer within 64 bits. "12,0", an empty text and an
// overflowing number give nullopt.
std::optional<qint64> QorTextToInt(const QString& text)
{
    bool ok = false;
    const qint64 r = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return r;
}

// A single comma without a point is taken as the decimal separator, so "1,234" gives 1.234 and not
// 1234.
std::optional<double> QorTextToFloat(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // One decimal separator, comma or point; grouping is never written.
    if (s.count(QLatin1Char(',')) == 1 && !s.contains(QLatin1Char('.')))
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    if (!ok)
        return std::nullopt;
    return d;
}

// After the words, any integer text is accepted, with 0 as false and every other number as true.
// "1,5" and an empty text give nullopt.
std::optional<bool> QorTextToBool(const QString& text)
{
    const QString s = text.trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto i = QorTextToInt(s))
        return *i != 0;
    return std::nullopt;
}

std::optional<QDateTime> QorTextToDateTime(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    static const char* const kForms[] = {
        "d.M.yyyy H:mm:ss", "d.M.yyyy H:mm:ss.zzz", "d.M.yyyy H:mm", "d.M.yyyy",
        "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd",
    };
    // The first form that fits the whole text wins. The forms without a time give midnight.
    for (const char* form : kForms) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(form));
        if (dt.isValid())
            return dt;
    }
    QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!iso.isValid()) {
        // A server's text form may put a space between date and time.
        QString t = s;
        // Position 10 comes right after a ten-character yyyy-MM-dd date, so only the space before
        // the time is replaced.
        if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
            t[10] = QLatin1Char('T');
        iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    // A text with Z or an offset is converted to local time, so the result is local whichever form
    // matched.
    if (iso.isValid())
        return iso.timeSpec() == Qt::LocalTime ? iso : iso.toLocalTime();
    const QTime time = QTime::fromString(s, QStringLiteral("H:mm:ss"));
    if (time.isValid())
        return QDateTime(QDate(1899, 12, 30), time);
    return std::nullopt;
}

// Null gives false. Text that QorTextToBool cannot read, and types that hold no number, raise
// EConvertError.
bool QorVarToBool(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return false;
    if (v.metaType().id() == QMetaType::QString) {
        if (const auto b = QorTextToBool(v.toString()))
            return *b;
        ConvertFailure(v, "Boolean");
    }
    if (const auto n = NumberOf(v))
        return n->isInt ? n->i != 0 : n->d != 0;
    ConvertFailure(v, "Boolean");
}

qint64 QorVarToInt64(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString();
        // The integer reading comes first because going through a double would lose digits of long
        // keys. Only other text is read as a fraction and rounded, with halves going away from
        // zero: "2,5" gives 3 and "-2,5" gives -3.
        if (const auto i = QorTextToInt(s))
            return *i;
        if (const auto d = QorTextToFloat(s))
            return qint64(std::llround(*d));
        ConvertFailure(v, "celé číslo");
    }
    if (const auto n = NumberOf(v))
        return n->isInt ? n->i : qint64(std::llround(n->d));
    ConvertFailure(v, "celé číslo");
}

// The text "true" raises EConvertError here, while a boolean variant gives 1.
double QorVarToDouble(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        if (const auto d = QorTextToFloat(v.toString()))
            return *d;
        ConvertFailure(v, "číslo");
    }
    if (const auto n = NumberOf(v))
        return n->isInt ? double(n->i) : n->d;
    ConvertFailure(v, "číslo");
}

// Null gives an invalid QDateTime. Numbers are not taken as day counts; they raise EConvertError
// like unreadable text.
QDateTime QorVarToDateTime(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return QDateTime();
    if (const auto d = DateTimeOf(v))
        return *d;
    ConvertFailure(v, "datum a čas");
}

// Gives the bytes of the value's binary form, not of its text: the integer 1 becomes four bytes,
// not the character "1".
QByteArray QorVarToBlob(const QVariant& v)
{
    if (QorVarIsEmpty(v))
        return QByteArray();
    switch (v.metaType().id()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QString: {
        const QString s = v.toString();
        QByteArray out;
        out.reserve(s.size() * 2);
        // Text is written as UTF-16 with the low byte first and no terminator, so "A" gives 41 00.
        // QorToAnsi is the way to code page bytes.
        for (QChar c : s) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case QMetaType::Bool:
        // True is a 16-bit -1, so its bytes are FF FF.
        return RawBytes<qint16>(v.toBool() ? -1 : 0);
    case QMetaType::Char:
    case QMetaType::SChar:
        return RawBytes<qint8>(qint8(v.toInt()));
    case QMetaType::UChar:
        return RawBytes<quint8>(quint8(v.toUInt()));
    case QMetaType::Short:
        return RawBytes<qint16>(qint16(v.toInt()));
    case QMetaType::UShort:
        return RawBytes<quint16>(quint16(v.toUInt()));
    case QMetaType::Int:
        return RawBytes<qint32>(v.toInt());
    case QMetaType::UInt:
        return RawBytes<quint32>(v.toUInt());
    case QMetaType::Float:
        return RawBytes<float>(v.toFloat());
    case QMetaType::Double:
        return RawBytes<double>(v.toDouble());
    case QMetaType::LongLong:
        return RawBytes<qint64>(v.toLongLong());
    case QMetaType::ULongLong:
        return RawBytes<quint64>(v.toULongLong());
    case QMetaType::QDateTime: {
        // Days since 30.12.1899 with the fraction of the day, as stored by
        // the date-time number of the workstations.
        const QDateTime dt = v.toDateTime();
        const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), dt.timeSpec());
        // In UTC, 1.1.1900 12:00 is two and a half days after the starting point and gives 2.5.
        const double days = double(epoch.msecsTo(dt)) / 86400000.0;
        return RawBytes<double>(days);
    }
    // Types without a case, QDate and QTime among them, give an empty array and raise nothing.
    default:
        return QByteArray();
    }
}

// SetValue uses this to type a field from its first value. It is not interchangeable with
// QorFieldTypeOfMetaType: a QByteArray is ftString here and ftBlob there, and a QDate is
// ftDateTime here and ftDate there.
TFieldType QorFieldTypeOfVariant(const QVariant& v)
{
    if (!v.isValid())
        return ftUnknown;
    switch (v.metaType().id()) {
    case QMetaType::Short:
        return ftSmallint;
    case QMetaType::Int:
        return ftInteger;
    case QMetaType::Float:
        return ftSingle;
    case QMetaType::Double:
    // A double holds each 32-bit unsigned value exactly, while a signed 32-bit integer could not
    // hold the upper half.
    case QMetaType::UInt:
        return ftFloat;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ftDateTime;
    case QMetaType::QString:
        return ftWideString;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Char:
    case QMetaType::SChar:
        return ftShortint;
    case QMetaType::UChar:
        return ftByte;
    case QMetaType::UShort:
        return ftWord;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::QByteArray:
        return ftString;
    default:
        return ftUnknown;
    }
}

TFieldType QorFieldTypeOfMetaType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
        return ftSmallint;
    case QMetaType::UShort:
        return ftWord;
    case QMetaType::Int:
        return ftInteger;
    case QMetaType::UInt:
        return ftLongWord;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Float:
        return ftSingle;
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QString:
        return ftWideString;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

// Characters that the code page lacks cannot be restored by QorFromAnsi afterwards.
QByteArray QorToAnsi(const QString& text)
{
    return AnsiCodec()->fromUnicode(text);
}

QString QorFromAnsi(const QByteArray& bytes)
{
    return AnsiCodec()->toUnicode(bytes);
}

// ---- TqorValueField -------------------------------------------------------

void TqorValueField::StoreValue(const QVariant& v)
{
    m_value = v;
    // Must be set together with m_value, here and in TakeValue, or the flag would describe the
    // previous value.
    m_nullFlag = QorVarIsEmpty(v);
    // Once set, the mark stays when an invalid variant is stored later. A typed null is a valid
    // variant and sets it too.
    if (v.isValid())
        m_bound = true;
    State = fsChnagedOnClientSide;
    // Called last, so that an override such as the one in TqorField finds the value, the null flag
    // and the state already updated.
    Stored();
}

void TqorValueField::TakeValue(const QVariant& v)
{
    // Leaves State alone and does not call Stored, so a value taken this way does not become a
    // pending local change.
    m_value = v;
    m_nullFlag = QorVarIsEmpty(v);
}

void TqorValueField::SetValue(const QVariant& v)
{
    // The type is derived only while it is unknown. A field that got ftInteger from 5 keeps it
    // when a text is set here later.
    if (DataType == ftUnknown)
        DataType = QorFieldTypeOfVariant(v);
    // Stored without a comparison, so setting the value that the field already holds still marks
    // it as changed.
    StoreValue(v);
}

void TqorValueField::SetTyped(const QVariant& v, TFieldType type, TSetRule rule)
{
    // Set before the virtual call, so that AssignTyped already finds the new type on the field.
    DataType = type;
    AssignTyped(v, rule);
}

bool TqorValueField::AsBoolean() const
{
    // Here and in the numeric getters a null gives false or 0, the same as a stored false or 0;
    // callers that must tell them apart ask IsNull.
    return IsNull() ? false : QorVarToBool(m_value);
}

int TqorValueField::AsInteger() const
{
    // Read in 64 bits and then narrowed, so only values within the int range keep their number.
    return IsNull() ? 0 : int(QorVarToInt64(m_value));
}

quint32 TqorValueField::AsLongWord() const
{
    return IsNull() ? 0 : quint32(QorVarToInt64(m_value));
}

qint64 TqorValueField::AsLargeInt() const
{
    return IsNull() ? 0 : QorVarToInt64(m_value);
}

float TqorValueField::AsSingle() const
{
    return IsNull() ? 0.0f : float(QorVarToDouble(m_value));
}

double TqorValueField::AsFloat() const
{
    return IsNull() ? 0.0 : QorVarToDouble(m_value);
}

double TqorValueField::AsCurrency() const
{
    // Rounded to four decimals: 1.23456 gives 1.2346.
    return IsNull() ? 0.0 : std::round(QorVarToDouble(m_value) * 10000.0) / 10000.0;
}

QString TqorValueField::AsFMTBCD() const
{
    // A null gives "0" here, while AsString gives an empty string.
    if (IsNull())
        return QStringLiteral("0");
    if (m_value.metaType().id() == QMetaType::QString) {
        // A decimal text keeps every digit the server gave.
        QString s = m_value.toString().trimmed();
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        return s;
    }
    // Seventeen digits are enough to restore any double, but they show its binary form: 0.1 gives
    // "0.10000000000000001".
    return QString::number(QorVarToDouble(m_value), 'g', 17);
}

QDateTime TqorValueField::AsDateTime() const
{
    return IsNull() ? QDateTime() : QorVarToDateTime(m_value);
}

QDateTime TqorValueField::AsSQLTimeStamp() const
{
    return IsNull() ? QDateTime() : QorVarToDateTime(m_value);
}

QString TqorValueField::AsString() const
{
    if (IsNull())
        return QString();
    // The field type decides here, not the stored value, so a boolean column that holds 1 or "t"
    // gives "True".
    if (DataType == ftBoolean)
        return QorVarToBool(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    return QorVarToText(m_value);
}

QByteArray TqorValueField::AsAnsiString() const
{
    // Stored bytes are returned as they are; a detour through text could change those that the
    // code page does not define.
    if (!IsNull() && m_value.metaType().id() == QMetaType::QByteArray)
        return m_value.toByteArray();
    return QorToAnsi(AsString());
}

QByteArray TqorValueField::AsBlob() const
{
    return IsNull() ? QByteArray() : QorVarToBlob(m_value);
}

void TqorValueField::SetAsBoolean(bool v) { SetTyped(v, ftBoolean, TSetRule::Compare); }
void TqorValueField::SetAsInteger(int v) { SetTyped(v, ftInteger, TSetRule::Compare); }
// The range is not checked in these narrow setters: 70000 is passed on as an int of 70000, and
// only DataType says ftSmallint.
void TqorValueField::SetAsSmallInt(int v) { SetTyped(v, ftSmallint, TSetRule::Compare); }
void TqorValueField::SetAsShortInt(int v) { SetTyped(v, ftShortint, TSetRule::Compare); }
void TqorValueField::SetAsByte(int v) { SetTyped(v, ftByte, TSetRule::Compare); }
void TqorValueField::SetAsWord(int v) { SetTyped(v, ftWord, TSetRule::Compare); }
void TqorValueField::SetAsLongWord(quint32 v) { SetTyped(QVariant::fromValue(v), ftLongWord, TSetRule::Compare); }
void TqorValueField::SetAsLargeInt(qint64 v) { SetTyped(QVariant::fromValue(v), ftLargeint, TSetRule::Compare); }
void TqorValueField::SetAsSingle(float v) { SetTyped(QVariant::fromValue(v), ftSingle, TSetRule::Compare); }
void TqorValueField::SetAsFloat(double v) { SetTyped(v, ftFloat, TSetRule::Compare); }

void TqorValueField::SetAsCurrency(double v)
{
    // Rounded before AssignTyped sees the value, so a difference beyond the fourth decimal is
    // already gone: 2.00004 is passed on as 2.
    SetTyped(std::round(v * 10000.0) / 10000.0, ftCurrency, TSetRule::Compare);
}

void TqorValueField::SetAsBCD(double v)
{
    SetTyped(std::round(v * 10000.0) / 10000.0, ftBCD, TSetRule::Compare);
}

// The number stays text all the way, so digits beyond the precision of a double are kept.
void TqorValueField::SetAsFMTBCD(const QString& v) { SetTyped(v, ftFMTBcd, TSetRule::Always); }
// This setter and SetAsTime pass on the whole QDateTime; the part that the type does not use is
// not cut off here.
void TqorValueField::SetAsDate(const QDateTime& v) { SetTyped(v, ftDate, TSetRule::Compare); }
void TqorValueField::SetAsTime(const QDateTime& v) { SetTyped(v, ftTime, TSetRule::Compare); }
void TqorValueField::SetAsDateTime(const QDateTime& v) { SetTyped(v, ftDateTime, TSetRule::Compare); }
void TqorValueField::SetAsSQLTimeStamp(const QDateTime& v) { SetTyped(v, ftTimeStamp, TSetRule::Always); }

void TqorValueField::SetAsSQLTimeStampOffset(const QDateTime& v)
{
    SetTyped(v, ftTimeStampOffset, TSetRule::Always);
}

void TqorValueField::SetAsString(const QString& v)
{
    // Only ftFixedWideChar survives; a field of any other type, even ftInteger, becomes
    // ftWideString.
    SetTyped(v, DataType == ftFixedWideChar ? ftFixedWideChar : ftWideString, TSetRule::Compare);
}

void TqorValueField::SetAsAnsiString(const QByteArray& v)
{
    // Kept as text, so the value reaches the database as the characters
    // the bytes stand for in the workstation's code page.
    SetTyped(QorFromAnsi(v), DataType == ftFixedChar ? ftFixedChar : ftString, TSetRule::Compare);
}

void TqorValueField::SetAsMemo(const QString& v) { SetTyped(v, ftMemo, TSetRule::Compare); }
// Passed on as raw bytes, without the code page decoding that SetAsAnsiString does, so binary
// content is not altered here.
void TqorValueField::SetAsBlob(const QByteArray& v) { SetTyped(v, ftBlob, TSetRule::Compare); }
void TqorValueField::SetAsBytes(const QByteArray& v) { SetTyped(v, ftVarBytes, TSetRule::Compare); }
