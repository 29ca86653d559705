#pragma once
// Small text helpers shared by the whole program: Czech and Slovak diacritics,
// padding and trimming, splitting at delimiter characters, number texts and
// the workstation's 8-bit (ANSI, windows-1250) code page.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include <bitset>
#include <optional>

// A set of 8-bit characters; a character of a text belongs to it only when
// its code is below 256.
using TCharSet = std::bitset<256>;

// The set of the characters of `chars` (those with codes below 256).
TCharSet MakeCharSet(QStringView chars);
inline bool InCharSet(const TCharSet& set, QChar c) { return c.unicode() < 256 && set.test(c.unicode()); }

// The workstation's 8-bit code page (windows-1250, the Czech ANSI page).
// Characters it cannot hold become "?".
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

QString RemoveDiacritics(const QString& text);

// Equal texts, the letters a to z compared without regard to case and every
// other character exactly ("Zmrazovač" equals "zmrazovač", "ZMRAZOVAČ" not).
bool SameTextAsciiCase(const QString& a, const QString& b);

QString PadRight(const QString& text, QChar fill, int length);
QString PadLeft(const QString& text, QChar fill, int length);
QString PadLeftBlank(const QString& text, int length);

// Remove characters with codes up to 32 at the start, the end, both ends.
QString TrimLeading(const QString& text);
QString TrimTrailing(const QString& text);
QString TrimBoth(const QString& text);

// Fields separated by single delimiter characters; neighbouring delimiters
// make empty fields. WordCount of an empty text is 0.
int WordCount(const QString& text, const TCharSet& delimiters);
// The n-th field (from 1); empty outside 1..WordCount.
QString ExtractWord(int n, const QString& text, const TCharSet& delimiters);
// Number (from 1) of the first field equal to word ignoring case; -1 when none.
int WordIndex(const QString& word, const QString& text, const TCharSet& delimiters);
bool ContainsWord(const QString& word, const QString& text, const TCharSet& delimiters);

// Every occurrence of `searched`, found ignoring case, replaced.
QString ReplaceAllIgnoreCase(const QString& replacement, const QString& text, const QString& searched);

// The text with `c` appended unless it already ends with it; empty stays empty.
QString AddTrailingChar(const QString& text, QChar c);

// The decimal digits 0-9 of the text in their order.
QString KeepDigits(const QString& text);

// Reads the whole text (trimmed at both ends) as a floating-point number.
// Either "." or "," is taken as the decimal separator (never both, never
// twice); an exponent is allowed; "nan", "inf", hex and thousands separators
// are not numbers.
bool TryTextToFloat(const QString& text, double& value);
bool IsNumberText(const QString& text);

// Formats a text taken from the database or a template with one integer:
// the text may hold at most one conversion "%[-][width][.precision]d" (width
// and precision up to 64; "D" as well) and any number of "%%". Any other
// conversion, a second one, or a lone "%" gives nullopt; the text is never
// handed to printf. A text without a conversion comes back as it is.
std::optional<QString> FormatOneInteger(const QString& format, qint64 value);
