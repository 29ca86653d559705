/*
 * Works out, without a window, the texts and orders the customer editor stores and shows.
 * LocationOrder turns the stored comma list into order values, DropOrder changes them on a drag,
 * and OrderText turns the rows back into a list. The functions share no state; ReadInt and
 * ReadBool fall back to the caller's default on unreadable text.
 */
#include "admin/u_customeredit_lists.h"

#include <algorithm>

namespace CustomerEditLists {

int LocationOrder(int id, int index, const QString& locOrder)
{
    // For the list "7,3" the identifier 3 gets 200; one not listed, at index 4, gets 500. Spaces
    // around an item are ignored and the first match counts.
    const QStringList items = locOrder.split(u',');
    for (int p = 0; p < items.size(); ++p) {
        bool ok = false;
        const int v = items.at(p).trimmed().toInt(&ok);
        if (ok && v == id)
            return (p + 1) * 100;
    }
    return (index + 1) * 100;
}

void SortByOrder(QList<RLocationRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RLocationRow& a, const RLocationRow& b) { return a.Order < b.Order; });
}

bool DropOrder(QList<RLocationRow>& rows, int S, int T)
{
    int dragged = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).Order == S) {
            dragged = i;
            break;
        }
    if (dragged < 0)
        return false;
    // Moving up, orders 100, 200, 300 with S 300 and T 200 give 99 and 200 for the others and 199
    // for the dragged row. Moving down with S 100 and T 200, the others get 200 and 301 and the
    // dragged row 201.
    const bool fromBelow = S >= T;
    for (int i = 0; i < rows.size(); ++i) {
        if (i == dragged)
            continue;
        int& o = rows[i].Order;
        if (fromBelow && o < T)
            --o;
        else if (!fromBelow && o > T)
            ++o;
    }
    rows[dragged].Order = fromBelow ? T - 1 : T + 1;
    SortByOrder(rows);
    return true;
}

QString OrderText(QList<RLocationRow> rows)
{
    // rows is a copy, so the caller's grid keeps its order.
    SortByOrder(rows);
    QStringList ids;
    for (const RLocationRow& r : rows)
        ids << QString::number(r.Id);
    return ids.join(u',');
}

QString UncheckedText(const QList<int>& ids, const QList<bool>& checked)
{
    QStringList out;
    for (int i = 0; i < ids.size() && i < checked.size(); ++i)
        if (!checked.at(i))
            out << QString::number(ids.at(i));
    return out.join(u',');
}

QString HintFieldText(const QList<int>& checkedNumbers)
{
    QStringList out;
    for (int n : checkedNumbers)
        out << QString::number(n);
    return out.join(u',');
}

QString OeHideText(const QList<int>& checkedIndexes)
{
    QString out;
    // Indexes 0 and 2 give "1,3,".
    for (int i : checkedIndexes)
        out += QString::number(i + 1) + u',';
    return out;
}

bool HintFieldHas(const QString& hintField, int number)
{
    for (const QString& item : hintField.split(u',', Qt::SkipEmptyParts))
        if (ReadInt(item, -1) == number)
            return true;
    return false;
}

int ReadInt(const QString& text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

bool ReadBool(const QString& text, bool def)
{
    const QString t = text.trimmed();
    if (!t.compare(QLatin1String("true"), Qt::CaseInsensitive))
        return true;
    if (!t.compare(QLatin1String("false"), Qt::CaseInsensitive))
        return false;
    // Any non-zero number is true, so the "-1" that CustomerBool writes reads back as true.
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v != 0 : def;
}

namespace {
QString Value(const QVariantMap& row, const char* name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (!it.key().compare(QLatin1String(name), Qt::CaseInsensitive))
            return it.value().toString();
    return QString();
}
} // namespace

QString ContactDescription(const QVariantMap& user)
{
    QString d;
    const QString title1 = Value(user, "TITLE1"), title2 = Value(user, "TITLE2"), email = Value(user, "EMAIL1"),
                  phone = Value(user, "PHONE1");
    if (!title1.isEmpty())
        d += title1 + u' ';
    // Both names are followed by a space even when empty, so an e-mail or phone comes after a
    // space and a comma.
    d += Value(user, "FIRST_NAME") + u' ';
    d += Value(user, "LAST_NAME") + u' ';
    if (!title2.isEmpty())
        d += title2 + u' ';
    if (!email.isEmpty())
        d += QStringLiteral(", ") + email;
    if (!phone.isEmpty())
        d += QStringLiteral(", ") + phone;
    return d;
}

QString CompanyBasicCaption(const QString& name)
{
    const QString base = QString::fromUtf8("Základní údaje");
    return name.isEmpty() ? base : base + QStringLiteral(" - ") + name;
}

QString CompanyDepartmentCaption(const QString& department, const QString& building, const QString& floor,
                                 const QString& area)
{
    QString text = QString::fromUtf8("Oddělení");
    // Without a department the building, floor and area are not shown either.
    if (department.isEmpty())
        return text;
    text += QStringLiteral(" - ") + department;
    for (const QString& part : {building, floor, area})
        if (!part.isEmpty())
            text += QStringLiteral(", ") + part;
    return text;
}

} // namespace CustomerEditLists
