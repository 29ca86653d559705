/*
 * Turns numbers, dates, times and other variants into the text a report prints, and reads and
 * writes the short "kind:pattern" form of a display format. FormatReportValue looks at the
 * variant's type first and uses the pattern only when its kind fits that type, falling back to a
 * default text otherwise. Numbers go through FormatNumberText, which hands a pattern to the
 * printf-like or to the picture formatter; dates and times go to FormatDateTimeText as a separate
 * date and time. The formatters keep no state between calls: the name tables are constant and the
 * separators come in as arguments.
 */
#include "printing/report/u_report_format.h"

#include <QLocale>

#include <cmath>

namespace {

// The day tables start with Monday because QDate::dayOfWeek() counts from 1 = Monday, so the index
// is dayOfWeek() - 1. Month tables are indexed by month() - 1.
const char16_t* const kShortDayNames[7] = {u"po", u"út", u"st", u"čt", u"pá", u"so", u"ne"};
const char16_t* const kLongDayNames[7] = {u"pondělí", u"úterý", u"středa", u"čtvrtek",
                                          u"pátek",   u"sobota", u"neděle"};
const char16_t* const kShortMonthNames[12] = {u"led", u"úno", u"bře", u"dub", u"kvě", u"čvn",
                                              u"čvc", u"srp", u"zář", u"říj", u"lis", u"pro"};
const char16_t* const kLongMonthNames[12] = {u"leden",    u"únor",  u"březen",   u"duben",
                                             u"květen",   u"červen", u"červenec", u"srpen",
                                             u"září",     u"říjen", u"listopad", u"prosinec"};
// After a day number a month is named in the genitive: "12. prosince 2026".
const char16_t* const kGenitiveMonthNames[12] = {u"ledna",   u"února",  u"března",    u"dubna",
                                                 u"května",  u"června", u"července",  u"srpna",
                                                 u"září",    u"října",  u"listopadu", u"prosince"};

// The width is a minimum: 7 at width 2 gives "07", while 2026 at width 2 stays "2026".
QString Pad(int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

// Length of the run of one letter starting at i. Only the pattern's side is lowered, so c must be
// passed in lower case; "dDd" counts as 3.
int CountRun(const QString& p, int i, QChar c)
{
    int n = 0;
    while (i + n < p.size() && p[i + n].toLower() == c) ++n;
    return n;
}

// Digits of |value| rounded to `decimals`, as an integer part and a fraction
// part without separators.
void SplitFixed(double value, int decimals, QString& intPart, QString& fracPart)
{
    // The sign is dropped here and callers put it back themselves. QString::number always writes a
    // dot, whatever the locale, so -1234.5 with 2 decimals gives "1234" and "50"; with 0 decimals
    // there is no dot and the fraction stays empty.
    const QString s = QString::number(std::fabs(value), 'f', decimals);
    const int dot = s.indexOf(QLatin1Char('.'));
    intPart = dot < 0 ? s : s.left(dot);
    fracPart = dot < 0 ? QString() : s.mid(dot + 1);
}

// Takes bare digits without a sign. A separator goes in wherever the digits still to come are a
// multiple of three: "1234567" is split at i = 1 (6 left) and i = 4 (3 left), giving "1 234 567".
// The i > 0 test keeps "123456" from starting with a separator.
QString GroupThousands(const QString& digits, const QString& sep)
{
    if (sep.isEmpty() || digits.size() <= 3) return digits;
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// Lets callers leave out the minus sign when a negative value has been rounded to zero.
bool HasNonZeroDigit(const QString& s)
{
    for (QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return true;
    return false;
}

// Copies the pattern and replaces the first complete conversion with the value; "%%" prints one
// percent sign. With a decimal comma, "%.1f" turns 21.46 into "21,5".
QString FormatPrintf(const QString& pattern, double value, QChar dec, const QString& thou)
{
    QString out;
    bool done = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        bool left = false;
        if (j < pattern.size() && pattern[j] == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        int width = 0;
        while (j < pattern.size() && pattern[j].isDigit()) width = width * 10 + pattern[j++].digitValue();
        int prec = -1;
        if (j < pattern.size() && pattern[j] == QLatin1Char('.')) {
            ++j;
            prec = 0;
            while (j < pattern.size() && pattern[j].isDigit()) prec = prec * 10 + pattern[j++].digitValue();
        }
        // Either the pattern ends inside a specifier or the value is already printed. The part
        // read so far is copied as text and the loop goes on at j, so a second "%d" comes out
        // literally as "%d".
        if (j >= pattern.size() || done) {
            out += pattern.mid(i, j - i);
            i = j - 1;
            continue;
        }
        const QChar conv = pattern[j].toLower();
        QString text;
        if (conv == QLatin1Char('d')) {
            // The value is rounded, not cut: 2.6 prints "3". Precision means a minimum number of
            // digits, and the sign is added after the zero padding, so "%.4d" prints -7 as
            // "-0007".
            const qint64 iv = qRound64(value);
            text = QString::number(std::llabs(iv));
            if (prec > 0) text = text.rightJustified(prec, QLatin1Char('0'));
            if (iv < 0) text.prepend(QLatin1Char('-'));
        } else if (conv == QLatin1Char('f') || conv == QLatin1Char('n')) {
            // Two decimals when the pattern gives none. "n" differs from "f" only in grouping the
            // integer part.
            const int d = prec < 0 ? 2 : prec;
            QString ip, fp;
            SplitFixed(value, d, ip, fp);
            if (conv == QLatin1Char('n')) ip = GroupThousands(ip, thou);
            text = ip;
            if (d > 0) text += dec + fp;
            // SplitFixed returned the magnitude only. The sign comes back if a digit other than
            // zero survived rounding, so -0.001 with two decimals prints "0,00" and not "-0,00".
            if (value < 0 && (HasNonZeroDigit(ip) || HasNonZeroDigit(fp)))
                text.prepend(QLatin1Char('-'));
        } else if (conv == QLatin1Char('e')) {
            // Precision counts significant digits here, one of which stands before the decimal
            // sign, hence prec - 1: "%.3e" prints 12345 as "1,23E+04".
            text = QString::number(value, 'E', prec < 0 ? 15 : qMax(0, prec - 1));
            text.replace(QLatin1Char('.'), dec);
        } else if (conv == QLatin1Char('g')) {
            text = QString::number(value, 'G', prec < 0 ? 15 : qMax(1, prec));
            text.replace(QLatin1Char('.'), dec);
        } else {
            // An unknown conversion letter is copied with its specifier and does not use up the
            // value, so a later valid conversion can still print it.
            out += pattern.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Width only pads and never cuts; the "-" flag moves the spaces to the right of the text.
        if (text.size() < width)
            text = left ? text.leftJustified(width, QLatin1Char(' ')) : text.rightJustified(width, QLatin1Char(' '));
        out += text;
        done = true;
        i = j;
    }
    return out;
}

// One section of a picture pattern applied to a non-negative value.
QString FormatPictureSection(const QString& section, double absValue, QChar dec, const QString& thou)
{
    // Literal text before the first and after the last placeholder is kept;
    // quoted text is literal.
    QString prefix, suffix, core;
    // Positions of the outermost placeholders found outside quotes; they split the section into
    // prefix, number core and suffix.
    int first = -1, last = -1;
    bool inQuote = false;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (inQuote) {
            if (c == quote) inQuote = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            inQuote = true;
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0) first = i;
            last = i;
        }
    }
    // Drops the quote marks and keeps what they enclose. Only the mark that opened a quote closes
    // it, so "it's" in double quotes keeps its apostrophe.
    auto literal = [](const QString& s) {
        QString r;
        bool q = false;
        QChar qc;
        for (QChar c : s) {
            if (q) {
                if (c == qc) q = false;
                else r += c;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                q = true;
                qc = c;
            } else {
                r += c;
            }
        }
        return r;
    };
    // A section without placeholders prints just its text, which lets a zero section show a dash
    // instead of a number.
    if (first < 0) return literal(section);
    prefix = literal(section.left(first));
    suffix = literal(section.mid(last + 1));
    core = section.mid(first, last - first + 1);

    // From here on the core only supplies counts and the grouping switch; a comma anywhere in its
    // integer part turns grouping on. "#,##0.00" gives minInt 1, minFrac 2 and maxFrac 2, so
    // 1234.5 prints as "1 234,50".
    const int dot = core.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? core : core.left(dot);
    const QString fracPat = dot < 0 ? QString() : core.mid(dot + 1);
    const bool grouping = intPat.contains(QLatin1Char(','));
    const int minInt = intPat.count(QLatin1Char('0'));
    const int minFrac = fracPat.count(QLatin1Char('0'));
    const int maxFrac = minFrac + fracPat.count(QLatin1Char('#'));

    QString ip, fp;
    // Rounds to the most digits the pattern allows before trimming: with "0.0#", 2.5 becomes
    // "2.50" and then loses the optional zero, printing "2,5".
    SplitFixed(absValue, maxFrac, ip, fp);
    // Optional fraction digits drop their trailing zeros.
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    // Without a "0" in the integer part a lone zero is left out: "#.00" prints 0.5 as ",50". If
    // nothing at all remains, as with "#" and 0, the fallback below prints "0".
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    // Padding must come before grouping so that the added zeros are grouped too: "0,000" prints 7
    // as "0 007".
    if (ip.size() < minInt) ip = ip.rightJustified(minInt, QLatin1Char('0'));
    if (grouping) ip = GroupThousands(ip, thou);
    QString text = ip;
    if (!fp.isEmpty()) text += dec + fp;
    if (text.isEmpty()) text = QStringLiteral("0");
    return prefix + text + suffix;
}

// Splits the pattern at semicolons outside quotes and picks a section by the value's sign. The
// quote marks stay in the sections because FormatPictureSection still needs them to tell literals
// from placeholders.
QString FormatPicture(const QString& pattern, double value, QChar dec, const QString& thou)
{
    QStringList sections;
    {
        QString cur;
        bool q = false;
        QChar qc;
        for (QChar c : pattern) {
            if (q) {
                if (c == qc) q = false;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                q = true;
                qc = c;
            } else if (c == QLatin1Char(';')) {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        sections << cur;
    }
    // The choice uses the value before rounding, so 0.001 with "0.00" still takes the first
    // section. A missing or empty section falls through to the first one.
    if (value == 0.0 && sections.size() >= 3 && !sections[2].isEmpty())
        return FormatPictureSection(sections[2], 0.0, dec, thou);
    // The negative section gets the magnitude and no automatic minus, so it has to show the sign
    // itself: "0.00;(0.00)" prints -5 as "(5,00)".
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return FormatPictureSection(sections[1], -value, dec, thou);
    QString text = FormatPictureSection(sections[0], std::fabs(value), dec, thou);
    // With the first section a negative value gets its minus here, in front of any literal prefix.
    // It is left out when the number rounds to zero: -0.004 with "0.00" prints "0,00".
    if (value < 0 && HasNonZeroDigit(text))
        text.prepend(QLatin1Char('-'));
    return text;
}

}  // namespace

bool TqorDisplayFormat::Parse(const QString& spec, TqorDisplayFormat& out)
{
    // Kind and pattern are reset before anything is checked, while the separators of `out` keep
    // their values. An empty spec is valid and means no format.
    out.kind = fkNone;
    out.pattern.clear();
    if (spec.isEmpty()) return true;
    const int colon = spec.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    const QString kind = spec.left(colon).trimmed().toLower();
    // Only the first colon separates, and the rest is taken unchanged, so "time:hh:nn" keeps the
    // pattern "hh:nn". The kind itself is trimmed and compared without regard to case.
    out.pattern = spec.mid(colon + 1);
    if (kind == QLatin1String("number")) {
        out.kind = fkNumber;
    } else if (kind == QLatin1String("date") || kind == QLatin1String("time") ||
               kind == QLatin1String("datetime")) {
        out.kind = fkDateTime;
    } else {
        out.pattern.clear();
        return false;
    }
    // A known kind with nothing after the colon is refused, although out.kind is already set by
    // then; callers should go by the return value.
    return !out.pattern.isEmpty();
}

QString TqorDisplayFormat::ToSpec() const
{
    switch (kind) {
    case fkNumber: return QStringLiteral("number:") + pattern;
    // Parse folds "date", "time" and "datetime" into one kind, so the original word is not kept;
    // "date:" reads back to the same kind and pattern.
    case fkDateTime: return QStringLiteral("date:") + pattern;
    case fkNone: break;
    }
    return QString();
}

QString FormatDateTimeText(const QString& p, const QDateTime& value)
{
    return FormatDateTimeText(p, value.date(), value.time());
}

// Each run of one letter, in either case, is a token. afterHour is kept across separators and
// literals, so the "mm" in "hh:mm" means minutes; day, month, year, minute and second tokens clear
// it, so in "hh:nn dd.mm" it means the month. afterDayNumber stays set to the end of the pattern.
QString FormatDateTimeText(const QString& p, const QDate& d, const QTime& t)
{
    QString out;
    bool afterHour = false;
    bool afterDayNumber = false;
    int i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote without a closing mark runs to the end of the pattern.
            const int end = p.indexOf(c, i + 1);
            out += p.mid(i + 1, (end < 0 ? p.size() : end) - i - 1);
            i = end < 0 ? p.size() : end + 1;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const int n = CountRun(p, i, QLatin1Char('d'));
            // An invalid date has day of week 0, which gives -1 here; qBound keeps the table index
            // in range. The month lookups are clamped for the same reason.
            const int dow = d.dayOfWeek() - 1;
            if (n <= 2) afterDayNumber = true;
            if (n == 1) out += QString::number(d.day());
            else if (n == 2) out += Pad(d.day(), 2);
            else if (n == 3) out += QString::fromUtf16(kShortDayNames[qBound(0, dow, 6)]);
            else if (n == 4) out += QString::fromUtf16(kLongDayNames[qBound(0, dow, 6)]);
            else out += FormatDateTimeText(QStringLiteral("dd.mm.yyyy"), d, t);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('m') && p.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) != 0) {
            const int n = CountRun(p, i, QLatin1Char('m'));
            // Only one or two letters can mean minutes; "mmm" and "mmmm" name the month even right
            // after an hour.
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : Pad(t.minute(), 2);
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += Pad(d.month(), 2);
            } else if (n == 3) {
                out += QString::fromUtf16(kShortMonthNames[qBound(1, d.month(), 12) - 1]);
            } else {
                const char16_t* const* names = afterDayNumber ? kGenitiveMonthNames : kLongMonthNames;
                out += QString::fromUtf16(names[qBound(1, d.month(), 12) - 1]);
            }
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const int n = CountRun(p, i, QLatin1Char('y'));
            // One or two letters print the last two digits, three or more the year padded to four:
            // 2026 gives "26" or "2026".
            out += n <= 2 ? Pad(d.year() % 100, 2) : Pad(d.year(), 4);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('h')) {
            const int n = CountRun(p, i, QLatin1Char('h'));
            int h = t.hour();
            // An am/pm mark anywhere in the pattern, even after the hour, switches to the 12-hour
            // clock: 0 and 12 print as 12, 13 as 1.
            if (p.indexOf(QLatin1String("am/pm"), 0, Qt::CaseInsensitive) >= 0) h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? QString::number(h) : Pad(h, 2);
            i += n;
            afterHour = true;
            continue;
        }
        if (lc == QLatin1Char('n')) {
            const int n = CountRun(p, i, QLatin1Char('n'));
            out += n == 1 ? QString::number(t.minute()) : Pad(t.minute(), 2);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('s')) {
            const int n = CountRun(p, i, QLatin1Char('s'));
            out += n == 1 ? QString::number(t.second()) : Pad(t.second(), 2);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('z')) {
            const int n = CountRun(p, i, QLatin1Char('z'));
            // Fewer than three letters print the milliseconds unpadded: 7 ms is "7" with "z" and
            // "007" with "zzz".
            out += n < 3 ? QString::number(t.msec()) : Pad(t.msec(), 3);
            i += n;
            continue;
        }
        if (p.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        // A slash stands for the date separator, which is fixed to a dot: "dd/mm/yyyy" prints
        // "24.12.2026".
        if (c == QLatin1Char('/')) {
            out += QLatin1Char('.');
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString FormatNumberText(const QString& pattern, double value, QChar dec, const QString& thou)
{
    // A percent sign anywhere, even inside quotes, selects the printf-like form, so a picture
    // pattern cannot contain one.
    if (pattern.contains(QLatin1Char('%'))) return FormatPrintf(pattern, value, dec, thou);
    return FormatPicture(pattern, value, dec, thou);
}

// Bool and text holding digits do not count as numbers, so FormatReportValue never applies a
// number pattern to them.
bool IsReportNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool IsReportDateTime(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

QString FormatReportValue(const QVariant& value, const TqorDisplayFormat& format)
{
    if (!value.isValid() || value.isNull()) return QString();
    if (IsReportNumber(value)) {
        const double v = value.toDouble();
        if (format.kind == TqorDisplayFormat::fkNumber)
            return FormatNumberText(format.pattern, v, format.decimalSeparator, format.thousandSeparator);
        // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints "0,3".
        // Integer types skip this and print all their digits.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            QString s = QString::number(v, 'g', 15);
            s.replace(QLatin1Char('.'), format.decimalSeparator);
            return s;
        }
        return value.toString();
    }
    if (IsReportDateTime(value)) {
        // Dates and times are formatted without a QDateTime: building one in
        // local time asks the time zone database every time.
        QDate d;
        QTime t(0, 0);
        const int type = value.typeId();
        if (type == QMetaType::QDate) {
            d = value.toDate();
        } else if (type == QMetaType::QTime) {
            // A bare time gets a fixed date, so that date letters in its pattern print something
            // defined.
            d = QDate(1899, 12, 30);
            t = value.toTime();
        } else {
            const QDateTime dt = value.toDateTime();
            d = dt.date();
            t = dt.time();
        }
        if (format.kind == TqorDisplayFormat::fkDateTime) return FormatDateTimeText(format.pattern, d, t);
        if (type == QMetaType::QDate) return FormatDateTimeText(QStringLiteral("dd.mm.yyyy"), d, t);
        if (type == QMetaType::QTime) return FormatDateTimeText(QStringLiteral("hh:nn:ss"), d, t);
        // A date-time at exactly midnight is shown as a date alone; this applies only to the
        // default text, not to a date pattern.
        if (t == QTime(0, 0)) return FormatDateTimeText(QStringLiteral("dd.mm.yyyy"), d, t);
        return FormatDateTimeText(QStringLiteral("dd.mm.yyyy hh:nn:ss"), d, t);
    }
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}
