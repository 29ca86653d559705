/*
 * Holds the text primitives that other helpers build on: code page conversion, trimming, splitting
 * into fields, reading numbers and formatting one integer. The functions return new texts and
 * leave their arguments alone, except that TryTextToFloat hands its number back through a
 * reference. WordIndex and ContainsWord rest on WordCount and ExtractWord, which must count fields
 * the same way. The only shared state is the codec pointer and two letter tables, created on first
 * use and constant afterwards.
 */
#include "core/util/u_string_utils.h"

#include <QTextCodec>

#include <cmath>

namespace {

// Looked up once; Qt owns the codec. The pointer is null when Qt does not know the code page, and
// ToAnsi and FromAnsi then fall back to Latin-1.
QTextCodec* AnsiCodec() {
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec;
}

// Position by position: the accented letter and its plain twin.
const QString& AccentedLetters() {
    // RemoveDiacritics pairs this text with PlainLetters by index, so a letter added here needs
    // its twin at the same position there.
    static const QString s = QString::fromUtf8(
        "ŠŤŽŹšťžźńňďĽĹľĺÁÄČĆÉĚÍĎŇŃÓÔÖŘŮÚÜÝáäčćéěíďňóôöőřŕůúüűý");
    return s;
}
const QString& PlainLetters() {
    static const QString s = QStringLiteral("STZZstzznndLLllAACCEEIDNNOOORUUUYaacceeidnoooorruuuuy");
    return s;
}

// Covers tab and line breaks as well as the space. The no-break space (160) is not included and
// survives trimming.
bool IsBlankOrControl(QChar c) { return c.unicode() <= 32; }

}  // namespace

TCharSet MakeCharSet(QStringView chars) {
    TCharSet set;
    for (QChar c : chars)
        if (c.unicode() < 256)
            set.set(c.unicode());
    return set;
}

QByteArray ToAnsi(const QString& text) {
    if (QTextCodec* codec = AnsiCodec())
        return codec->fromUnicode(text);
    return text.toLatin1();
}

QString FromAnsi(const QByteArray& bytes) {
    if (QTextCodec* codec = AnsiCodec())
        return codec->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

QString RemoveDiacritics(const QString& text) {
    const QString& accented = AccentedLetters();
    const QString& plain = PlainLetters();
    QString result = text;
    // Each letter is replaced in place by exactly one other, so the length and positions of the
    // text stay the same.
    for (QChar& c : result) {
        const qsizetype i = accented.indexOf(c);
        if (i >= 0 && i < plain.size())
            c = plain.at(i);
    }
    return result;
}

// A text already as long as asked, or longer, comes back uncut; PadLeft does the same.
QString PadRight(const QString& text, QChar fill, int length) {
    if (text.size() >= length)
        return text;
    return text + QString(length - text.size(), fill);
}

QString PadLeft(const QString& text, QChar fill, int length) {
    if (text.size() >= length)
        return text;
    return QString(length - text.size(), fill) + text;
}

QString PadLeftBlank(const QString& text, int length) { return PadLeft(text, QLatin1Char(' '), length); }

QString TrimLeading(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlankOrControl(text.at(i)))
        ++i;
    return text.mid(i);
}

QString TrimTrailing(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && IsBlankOrControl(text.at(n - 1)))
        --n;
    return text.left(n);
}

QString TrimBoth(const QString& text) { return TrimLeading(TrimTrailing(text)); }

int WordCount(const QString& text, const TCharSet& delimiters) {
    if (text.isEmpty())
        return 0;
    // There is one field more than there are delimiters: "a;;b" has 3, and a lone ";" has 2 empty
    // ones.
    int count = 1;
    for (QChar c : text)
        if (InCharSet(delimiters, c))
            ++count;
    return count;
}

QString ExtractWord(int n, const QString& text, const TCharSet& delimiters) {
    if (text.isEmpty() || n < 1)
        return {};
    int field = 1;
    qsizetype start = 0;
    // The end of the text counts as a delimiter, which closes the last field. In "a;;b" field 2
    // starts and ends at position 2 and is empty, and field 3 is "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || InCharSet(delimiters, text.at(i))) {
            if (field == n)
                return text.mid(start, i - start);
            ++field;
            start = i + 1;
        }
    }
    return {};
}

int WordIndex(const QString& word, const QString& text, const TCharSet& delimiters) {
    const int count = WordCount(text, delimiters);
    // An empty text has no fields, so even an empty word is not found in it and the result is -1.
    for (int n = 1; n <= count; ++n)
        if (QString::compare(ExtractWord(n, text, delimiters), word, Qt::CaseInsensitive) == 0)
            return n;
    return -1;
}

bool ContainsWord(const QString& word, const QString& text, const TCharSet& delimiters) {
    return WordIndex(word, text, delimiters) > 0;
}

QString ReplaceAllIgnoreCase(const QString& replacement, const QString& text, const QString& searched) {
    // QString::replace with an empty search text would insert the replacement between the
    // characters.
    if (searched.isEmpty())
        return text;
    QString result = text;
    result.replace(searched, replacement, Qt::CaseInsensitive);
    return result;
}

QString AddTrailingChar(const QString& text, QChar c) {
    if (text.isEmpty() || text.endsWith(c))
        return text;
    return text + c;
}

QString KeepDigits(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// On failure value keeps what it held before, so callers can preset a default.
bool TryTextToFloat(const QString& text, double& value) {
    QString t = TrimBoth(text);
    if (t.isEmpty())
        return false;
    int separators = 0;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '.') {
            ++separators;
            c = QLatin1Char('.');
        } else if (!((u >= '0' && u <= '9') || u == '+' || u == '-' || u == 'e' || u == 'E')) {
            return false;
        }
    }
    if (separators > 1)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool IsNumberText(const QString& text) {
    double unused = 0;
    return TryTextToFloat(text, unused);
}

// Worked example: "%-6.3d|" with 42 reads left alignment, width 6 and precision 3, pads the digits
// to "042" and the field to "042   ", and returns "042   |".
std::optional<QString> FormatOneInteger(const QString& format, qint64 value) {
    constexpr int kMaxField = 64;
    QString out;
    bool converted = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        // Steps from the percent sign to the character behind it; a text ending in a single "%"
        // fails here.
        if (++i >= n)
            return std::nullopt;
        if (format.at(i) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            continue;
        }
        if (converted)
            return std::nullopt;
        bool left = false;
        if (format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        auto readNumber = [&](int& number) {
            number = 0;
            while (i < n && format.at(i) >= QLatin1Char('0') && format.at(i) <= QLatin1Char('9')) {
                number = number * 10 + (format.at(i).unicode() - '0');
                // Tested after each digit, so a long run of digits stops before number can
                // overflow. Without digits the result is 0, meaning no width or precision.
                if (number > kMaxField)
                    return false;
                ++i;
            }
            return true;
        };
        int width = 0;
        int precision = 0;
        if (!readNumber(width))
            return std::nullopt;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            if (!readNumber(precision))
                return std::nullopt;
        }
        if (i >= n || (format.at(i) != QLatin1Char('d') && format.at(i) != QLatin1Char('D')))
            return std::nullopt;
        // The sign is removed in unsigned arithmetic, because the lowest qint64 has no positive
        // counterpart and negating it as signed would overflow.
        QString digits = QString::number(value < 0 ? -static_cast<quint64>(value) : static_cast<quint64>(value));
        // Zeros go in before the sign, so -5 with precision 3 gives "-005". The width below counts
        // the sign too.
        if (digits.size() < precision)
            digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
        if (value < 0)
            digits.prepend(QLatin1Char('-'));
        if (digits.size() < width) {
            const QString pad(width - digits.size(), QLatin1Char(' '));
            digits = left ? digits + pad : pad + digits;
        }
        out.append(digits);
        converted = true;
    }
    return out;
}

bool SameTextAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i), y = b.at(i);
        // Upper-case ASCII letters lie 32 below their lower-case forms.
        if (x.unicode() >= 'A' && x.unicode() <= 'Z')
            x = QChar(x.unicode() + 32);
        if (y.unicode() >= 'A' && y.unicode() <= 'Z')
            y = QChar(y.unicode() + 32);
        if (x != y)
            return false;
    }
    return true;
}
