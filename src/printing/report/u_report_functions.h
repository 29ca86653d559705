#pragma once
// Named functions that templates call inside brackets, e.g.
// "[GetTextFromValue(21.46, 1, 0)]". There is no script language: a call is
// a name and arguments (numbers, quoted texts, variables, dataset fields,
// nested calls), answered by the registered handler.
//
// The global registry is seen by every report; a report may add its own
// functions, which are looked up first.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

using TqorReportFunctionHandler = std::function<QVariant(const QVariantList& args)>;

struct TqorReportFunction {
    QString Name;
    QString Category;
    QString Declaration;   // e.g. "function GetTextFromValue( aValue : real; ...) : string;"
    QString Description;
    // Declared parameter types in order ("real", "integer", "string",
    // "boolean", "variant" ...); arguments are converted to them.
    QStringList ParamTypes;
    TqorReportFunctionHandler Handler;

    // Arguments checked against the declaration and converted; throws
    // EqorReport on a wrong count.
    QVariant Call(const QVariantList& args) const;
};

class TqorReportFunctions {
public:
    TqorReportFunctions() = default;
    TqorReportFunctions(const TqorReportFunctions&) = delete;
    TqorReportFunctions& operator=(const TqorReportFunctions&) = delete;

    // Parses the declaration ("function Name(a: T; b, c: U): R" or
    // "procedure Name(...)"); throws EqorReport when it cannot. A second
    // registration of the same name replaces the first.
    const TqorReportFunction& Register(const QString& category, const QString& declaration,
                                       const QString& description, TqorReportFunctionHandler handler);
    // By name, without regard to case; nullptr when not registered.
    const TqorReportFunction* Find(const QString& name) const;
    QStringList Categories() const;
    QList<const TqorReportFunction*> InCategory(const QString& category) const;
    void Clear() { m_functions.clear(); }

    // The registry every report sees.
    static TqorReportFunctions& Global();

private:
    std::vector<std::unique_ptr<TqorReportFunction>> m_functions;
};

// Splits a declaration into its name and parameter types; false when it is
// not a function or procedure declaration.
bool ParseFunctionDeclaration(const QString& declaration, QString& name, QStringList& paramTypes);
