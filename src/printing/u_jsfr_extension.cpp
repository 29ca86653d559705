/*
 * Offers a fixed set of functions to report templates. Register enters the declarations into the
 * global function registry, each with a callback that leads to Dispatch, which picks the answer by
 * the function's name. The functions keep no state between calls.
 */
#include "printing/u_jsfr_extension.h"

#include "printing/report/u_report_functions.h"

#include <QLocale>

namespace {
struct Declaration {
    const char* Text;
    const char* Category;
    const char* Description;
};
// In registration order.
constexpr Declaration kDeclarations[] = {
    {"function MyFunc(s: String): string", "My functions", "The MyFunc function always returns True"},
    {"procedure MyProc(s: String)", "My functions", "The MyProc procedure does not do anything"},
    {"function jsXMLToHTML( s : string) : string", "ObjectFunction", "Convert XML from ObjectZurnal to HTML"},
    {"function GetTextFromValue( aValue : real; aShow_Type : integer; aState : Integer) : string;", "ObjectFunction",
     "Convert value to text"},
    {"function Pokus( aXmlCfg : string; aCode : string) : string", "ObjectFunction", "Return some text"},
    {"function _myfunction( aCommand : string; aParam : integer) : string", "ObjectFunction", "Return some text"},
    {"function _getdbvalue( aTableName : string; aFieldName : string) : string", "ObjectFunction",
     "Return some text"},
    {"function _getbackupinfo() : string", "ObjectFunction", "Return some text"},
};
}  // namespace

// A show type above 15 is decided first, so the state has no effect on it; the value is cut to a
// whole number, and 1.9 still counts as 1. Otherwise state 2 gives dashes, and other states give
// one decimal place.
QString TFunctions::GetTextFromValue(double aValue, int aShowType, int aState)
{
    if (aShowType > 15)
        return static_cast<long long>(aValue) == 1 ? QString::fromUtf8("otevřeno") : QString::fromUtf8("zavřeno");
    if (aState == 2)
        return QStringLiteral(" --- ");
    QString s = QString::asprintf("%.1f", aValue);
    // asprintf writes a point whatever the locale, so it is exchanged here: 21.46 becomes "21.5"
    // and then "21,5" in a Czech locale.
    s.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return s;
}

// Names match without case. QVariantList::value returns an invalid QVariant for a missing
// argument, which converts to 0 or an empty string, so short argument lists do not fail.
QVariant TFunctions::Dispatch(const QString& name, const QVariantList& args)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("MYFUNC"))
        return args.value(0).toString().contains(QLatin1String("T2")) ? QStringLiteral(" To je on")
                                                                      : QStringLiteral("OK");
    if (upper == QLatin1String("MYPROC"))
        return {};
    if (upper == QLatin1String("JSXMLTOHTML"))
        return args.value(0).toString();
    if (upper == QLatin1String("GETTEXTFROMVALUE"))
        return GetTextFromValue(args.value(0).toDouble(), args.value(1).toInt(), args.value(2).toInt());
    if (upper == QLatin1String("POKUS"))
        return QStringLiteral("AHOJ");
    // _getdbvalue stays empty: a template never picks tables.
    if (upper == QLatin1String("_MYFUNCTION") || upper == QLatin1String("_GETDBVALUE") ||
        upper == QLatin1String("_GETBACKUPINFO"))
        return QString();
    return {};
}

void TFunctions::Register()
{
    // The static runs the registration once, so repeated calls add nothing.
    static const bool done = [] {
        TqorReportFunctions& g = TqorReportFunctions::Global();
        for (const Declaration& d : kDeclarations) {
            QString name;
            QStringList types;
            ParseFunctionDeclaration(QString::fromUtf8(d.Text), name, types);
            // The callback captures its own copy of the name, as the local one ends with this loop
            // pass.
            g.Register(QString::fromUtf8(d.Category), QString::fromUtf8(d.Text), QString::fromUtf8(d.Description),
                       [name](const QVariantList& args) { return Dispatch(name, args); });
        }
        return true;
    }();
    (void)done;
}
