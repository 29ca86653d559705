// Feeds arbitrary formulas and variables to the formula calculator. The
// first line is the variables text, the rest the formula. Besides memory
// errors it checks that a result is either an error with its message or a
// value of a known type, and that deep or self-referring formulas end.

#include "admin/calc/u_calcul.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = input.indexOf(QLatin1Char('\n'));
    TCalcul calc;
    calc.SetVariables(nl >= 0 ? input.left(nl) : QString());
    calc.SetFormula(nl >= 0 ? input.mid(nl + 1) : input);
    const QString r = calc.Calc(0);
    if (calc.CalcError()) {
        if (calc.CalcErrorText().isEmpty() || !r.isEmpty())
            std::abort();
    } else if (calc.ResultType() != 1 && calc.ResultType() != 2) {
        std::abort();
    }
    // Test on the same text never throws and keeps its answer range.
    const int t = calc.Test(calc.Formula());
    if (t < -1 || t > 1)
        std::abort();
    return 0;
}
