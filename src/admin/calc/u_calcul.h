// TCalcul: evaluates a text formula to a text result. Every value inside is a
// text; numeric operators read their operands as numbers and write number
// texts. The object editor derives logger settings from an entered value
// with it (variable `value`).
#pragma once

#include "admin/calc/u_functions.h"

#include <QChar>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TCalcul;
struct TCalcNode;

// Asked for a variable the store does not hold; set Handled to supply it.
using TGetVariableEvent =
    std::function<void(TCalcul* sender, const QString& variableName, QVariant& variableValue, bool& handled, int index)>;

class TCalcul {
public:
    // Formulas nest at most this deep: parentheses, calculators started by
    // eval and definitions, and the depth of the expression tree. Deeper
    // formulas are "invalid formule" instead of exhausting the stack.
    static constexpr int kMaxParentheses = 64;
    static constexpr int kMaxNesting = 6;
    static constexpr int kMaxTreeDepth = 128;
    // Calculators started by eval and definitions within one calculation.
    static constexpr int kMaxSubCalculations = 2000;
    // A text grown beyond this (by repeated replace or concatenation) ends
    // the calculation as "invalid formule" instead of exhausting memory.
    static constexpr int kMaxTextLength = 32768;

    TCalcul();
    ~TCalcul();
    TCalcul(const TCalcul&) = delete;
    TCalcul& operator=(const TCalcul&) = delete;

    // From now on the master's variable store is used (and not freed here).
    void Sub(TCalcul* master);
    // Evaluates Formula; empty with CalcError set when it fails.
    QString Calc(int index = 0);
    // 1 parsed and balanced, -1 not (the tree is discarded), 0 for "{".
    int Test(const QString& s);

    QString Formula() const { return FFormula; }
    void SetFormula(const QString& f) { FFormula = f; }
    QString Variables() const { return fVaria->Text(); }
    void SetVariables(const QString& lines);
    TText* VarObj() { return fVaria; }
    bool CalcError() const { return fErr; }
    QString CalcErrorText() const { return fErrText; }
    std::uint8_t ResultType() const { return fResultType; }
    QChar QuoteChar() const { return fQuote; }
    void SetQuoteChar(QChar q) { fQuote = q; }
    // The result went through a division ("/", div, ctg, cth) by zero or by
    // a divisor below 1e-8: the value is then 0 and not a true result.
    bool DivisionByZero() const { return fDivZero; }

    TGetVariableEvent OnGetVariable;

private:
    friend class TCalcParser;
    void SetError(const QString& text);
    QString Eval(TCalcNode* n, int depth);
    QString EvalFunction(TCalcNode* n, int depth);
    QString EvalName(TCalcNode* n);
    QString SubCalc(const QString& formula, std::uint8_t& type);
    std::optional<double> ToNumber(const QString& s);
    qint64 ToInt(const QString& s);
    QString Num(double v);
    QString Checked(const QString& s);
    double DateTimeOf(const QString& s);
    QString WrapArguments(const QString& f) const;

    bool fErr = false;
    int Bc = 0;
    QString FFormula = QStringLiteral("0");
    std::unique_ptr<TCalcNode> Tree;
    TText* fVaria = nullptr;
    std::vector<std::optional<QString>> fFParams;  // nullopt marks a call
    std::uint8_t fResultType = 1;
    std::uint8_t fPreset = 1;
    QString fErrText;
    QChar fQuote = QLatin1Char('"');
    bool fSub = false;
    int fIndex = 0;
    int fNesting = 0;
    bool fDivZero = false;
    TCalcul* fRoot = this;  // the calculator whose calculation runs
    bool fRunning = false;
    int fSubCalcs = 0;
};
