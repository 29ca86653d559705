/*
 * Turns the control file's text into a TqorUpdateControl and puts version texts in order. Parse()
 * gives up at the first malformed line or bad signature and accepts a version only if
 * ParseVersion() does. The signature is checked here for form only, not against any executable.
 */
#include "views/update/u_update_control.h"

#include <QStringList>

std::vector<int> ParseVersion(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return {};
    std::vector<int> out;
    for (const QString& p : parts) {
        // Nine digits at most keep the number within an int: 999999999 is below 2147483647. Empty
        // parts, as in "1..2", are refused.
        if (p.isEmpty() || p.size() > 9)
            return {};
        // isDigit() also accepts the digits of other scripts, so the second test narrows it to
        // ASCII.
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > 127)
                return {};
        out.push_back(p.toInt());
    }
    return out;
}

int CompareVersions(const QString& a, const QString& b)
{
    const std::vector<int> va = ParseVersion(a);
    const std::vector<int> vb = ParseVersion(b);
    // An invalid a against a valid b gives 0 - 1 = -1; two invalid texts count as equal.
    if (va.empty() || vb.empty())
        return (va.empty() ? 0 : 1) - (vb.empty() ? 0 : 1);
    for (size_t i = 0; i < 4; ++i) {
        const int x = i < va.size() ? va[i] : 0;
        const int y = i < vb.size() ? vb[i] : 0;
        // Parts compare as numbers, so "1.2" comes before "1.10".
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<TqorUpdateControl> TqorUpdateControl::Parse(const QByteArray& text, QString* why)
{
    auto fail = [why](const QString& reason) -> std::optional<TqorUpdateControl> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (text.size() > kMaxSize)
        return fail(QStringLiteral("řídicí soubor je příliš velký"));
    TqorUpdateControl c;
    bool haveSignature = false;
    const QString s = QString::fromUtf8(text);
    for (const QString& raw : s.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first "=" separates, so the padding at the end of a base64 signature stays in
        // the value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("neplatný řádek řídicího souboru"));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("version")) {
            c.Version = value;
        } else if (key == QLatin1String("url")) {
            c.Url = value;
        } else if (key == QLatin1String("signature")) {
            // Stray characters make the decoding fail instead of being skipped. When a key is
            // repeated, its last line wins.
            const auto dec = QByteArray::fromBase64Encoding(value.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
            if (!dec || dec.decoded.size() != 64)
                return fail(QStringLiteral("neplatný podpis v řídicím souboru"));
            c.Signature = dec.decoded;
            haveSignature = true;
        }
    }
    if (ParseVersion(c.Version).empty())
        return fail(QStringLiteral("řídicí soubor neuvádí platnou verzi"));
    if (!haveSignature)
        return fail(QStringLiteral("řídicí soubor neuvádí podpis"));
    if (c.Url.isEmpty())
        c.Url = QString::fromLatin1(kDefaultDownloadPath);
    return c;
}
