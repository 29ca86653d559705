#pragma once
// One field of a text export line, as spreadsheets read it back safely:
// quoted when it holds the separator, a quote or a line break (quotes
// doubled), and a text a spreadsheet would take for a formula (starting
// with = + - @) gets a leading apostrophe. Numbers stay as they are.

#include <QChar>
#include <QString>

inline QString ExportField(const QString& text, bool number, QChar separator)
{
    QString s = text;
    if (!number && !s.isEmpty() &&
        (s[0] == QLatin1Char('=') || s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-') || s[0] == QLatin1Char('@')))
        s.prepend(QLatin1Char('\''));
    if (s.contains(separator) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}
