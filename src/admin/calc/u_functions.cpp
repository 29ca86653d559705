/*
 * Keeps texts under case-insensitive names in two members that have to change together: a list for
 * the order of addition and a hash for the texts. Setting, deleting and clearing touch both, so
 * Text can walk the list and look up each name.
 */
#include "admin/calc/u_functions.h"

#include <QRegularExpression>

void TText::SetValue(const QString& name, const QString& txt)
{
    const QString key = name.toUpper();
    if (!fValues.contains(key))
        fNames.append(key);
    fValues.insert(key, txt);
}

QString TText::GetValue(const QString& name) const { return fValues.value(name.toUpper()); }

bool TText::Exists(const QString& name) const { return fValues.contains(name.toUpper()); }

bool TText::Delete(const QString& name)
{
    const QString key = name.toUpper();
    if (!fValues.remove(key))
        return false;
    fNames.removeOne(key);
    return true;
}

void TText::Clear()
{
    fNames.clear();
    fValues.clear();
}

void TText::AddLineText(const QString& s)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = s.split(lineBreak);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // "a=b=c" is stored as "b=c" under "A"; a repeated name takes the later text but keeps its
        // first place in the order.
        SetValue(line.left(eq), line.mid(eq + 1));
    }
}

QString TText::Text() const
{
    QString out;
    for (const QString& n : fNames)
        out += n + QLatin1Char('=') + fValues.value(n) + QStringLiteral("\r\n");
    return out;
}
