/*
 * Keeps the functions that report templates can call by name and prepares their arguments.
 * Register parses a Pascal-style declaration into a name and lower-case parameter types and stores
 * them with the handler; Call later checks the argument count and converts each argument by those
 * types before the handler runs. The registry owns its entries through unique_ptr, so pointers to
 * them survive the list growing, but not the replacement of that entry or Clear.
 */
#include "printing/report/u_report_functions.h"

#include "printing/report/u_report_types.h"

#include <QRegularExpression>

bool ParseFunctionDeclaration(const QString& declaration, QString& name, QStringList& paramTypes)
{
    // Built once and reused. Group 2 is the name and group 4 the text between the parentheses; a
    // result type and the final semicolon are accepted but not stored.
    static const QRegularExpression head(
        QStringLiteral(R"(^\s*(function|procedure)\s+([A-Za-z_][A-Za-z0-9_]*)\s*(\((.*)\))?\s*(:\s*[A-Za-z_][A-Za-z0-9_]*)?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(declaration);
    if (!m.hasMatch()) return false;
    name = m.captured(2);
    paramTypes.clear();
    const QString params = m.captured(4).trimmed();
    if (params.isEmpty()) return true;
    // Groups are separated by semicolons and every name in a group adds its type once: "a: real;
    // b, c: integer" gives real, integer, integer. A failure in a later group leaves name and
    // paramTypes partly filled.
    for (const QString& group : params.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = group.indexOf(QLatin1Char(':'));
        if (colon < 0) return false;
        QString names = group.left(colon);
        // Removed as whole words only, so a parameter called outValue keeps its name.
        names.remove(QRegularExpression(QStringLiteral(R"(\b(const|var|out)\b)"),
                                        QRegularExpression::CaseInsensitiveOption));
        // ConvertArg compares with lower-case type names, so the case written in the declaration
        // must not matter.
        const QString type = group.mid(colon + 1).trimmed().toLower();
        if (type.isEmpty()) return false;
        // Empty parts are kept by this split on purpose of the check below: "a,,b: real" is
        // refused instead of counting two parameters.
        for (const QString& n : names.split(QLatin1Char(','))) {
            if (n.trimmed().isEmpty()) return false;
            paramTypes << type;
        }
    }
    return true;
}

namespace {

// Null turns into zero for the numeric types. A type not listed here, such as "variant", passes
// the value through unchanged. The index is zero-based and shown from 1 in the message.
QVariant ConvertArg(const QVariant& v, const QString& type, const QString& fn, int index)
{
    static const QStringList reals = {QStringLiteral("real"), QStringLiteral("double"), QStringLiteral("extended"),
                                      QStringLiteral("single"), QStringLiteral("currency")};
    static const QStringList ints = {QStringLiteral("integer"), QStringLiteral("int64"), QStringLiteral("cardinal"),
                                     QStringLiteral("byte"), QStringLiteral("word"), QStringLiteral("longint"),
                                     QStringLiteral("smallint")};
    auto fail = [&]() {
        return EqorReport(QStringLiteral("Funkce \"%1\": argument %2 není číslo (\"%3\")")
                              .arg(fn).arg(index + 1).arg(v.toString()));
    };
    if (reals.contains(type)) {
        if (v.isNull()) return 0.0;
        bool ok = false;
        double d = v.toDouble(&ok);
        // Text with a decimal comma gets a second try with a dot, so "21,46" is accepted as 21.46.
        if (!ok && v.typeId() == QMetaType::QString) d = QString(v.toString()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok) throw fail();
        return d;
    }
    if (ints.contains(type)) {
        if (v.isNull()) return qint64(0);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) throw fail();
        // The fraction is cut towards zero, not rounded: 2.9 becomes 2 and -2.9 becomes -2.
        return qint64(d);
    }
    if (type == QLatin1String("string")) return v.toString();
    if (type == QLatin1String("boolean")) return v.toBool();
    return v;
}

}  // namespace

QVariant TqorReportFunction::Call(const QVariantList& args) const
{
    // The count must match exactly, as there are no optional parameters; this also keeps the
    // ParamTypes[i] access below in range.
    if (args.size() != ParamTypes.size())
        throw EqorReport(QStringLiteral("Funkce \"%1\" očekává %2 argumentů, dostala %3")
                             .arg(Name)
                             .arg(ParamTypes.size())
                             .arg(args.size()));
    QVariantList converted;
    converted.reserve(args.size());
    for (int i = 0; i < args.size(); ++i) converted << ConvertArg(args[i], ParamTypes[i], Name, i);
    // Without a handler the result is an invalid variant, which FormatReportValue prints as empty
    // text.
    return Handler ? Handler(converted) : QVariant();
}

const TqorReportFunction& TqorReportFunctions::Register(const QString& category, const QString& declaration,
                                                        const QString& description, TqorReportFunctionHandler handler)
{
    auto f = std::make_unique<TqorReportFunction>();
    // Parsing comes before the list is touched, so a bad declaration throws and leaves the
    // registry as it was.
    if (!ParseFunctionDeclaration(declaration, f->Name, f->ParamTypes))
        throw EqorReport(QStringLiteral("Neplatná deklarace funkce sestavy: \"%1\"").arg(declaration));
    f->Category = category;
    f->Declaration = declaration;
    f->Description = description;
    f->Handler = std::move(handler);
    // A replacement takes the old entry's place in the order. The old object is destroyed, so
    // pointers and references to it obtained earlier must not be used any more.
    for (auto& existing : m_functions) {
        if (existing->Name.compare(f->Name, Qt::CaseInsensitive) == 0) {
            existing = std::move(f);
            return *existing;
        }
    }
    m_functions.push_back(std::move(f));
    return *m_functions.back();
}

// The pointer still belongs to the registry; callers must not delete it or keep it past a
// replacement or Clear.
const TqorReportFunction* TqorReportFunctions::Find(const QString& name) const
{
    for (const auto& f : m_functions)
        if (f->Name.compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

// Listed in the order of first registration. Categories are compared with regard to case, here and
// in InCategory, unlike function names.
QStringList TqorReportFunctions::Categories() const
{
    QStringList out;
    for (const auto& f : m_functions)
        if (!out.contains(f->Category)) out << f->Category;
    return out;
}

QList<const TqorReportFunction*> TqorReportFunctions::InCategory(const QString& category) const
{
    QList<const TqorReportFunction*> out;
    for (const auto& f : m_functions)
        if (f->Category == category) out << f.get();
    return out;
}

TqorReportFunctions& TqorReportFunctions::Global()
{
    // Created on the first call, so code that registers functions during static initialisation in
    // other units does not depend on their order.
    static TqorReportFunctions registry;
    return registry;
}
