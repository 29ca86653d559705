// The formula calculator: results and result types of a table of formulas,
// each error message, the variable store and the depth limits.

#include "admin/calc/u_calcul.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Runs formulas through TCalcul as a caller would: load variables, set the formula, call Calc,
// then ask for the error, the result type or the division mark. Two tables feed two parameterised
// tests, one for formulas that must give a result and one for those that must fail with a given
// message. Single tests after them cover the division mark, nesting limits, a variable store
// shared between calculators, names supplied by a callback, and parsing without evaluation.
struct Case {
    // One name=value pair a line. Text values stand in double quotes and a number may use a
    // decimal comma, so value=0,5 times 2 gives 1.
    const char* variables;
    const char* formula;
    const char* result;
    // 1 goes with numbers and 2 with text, whose expected result keeps its quotes. like and
    // wildcard answer in text, so "abc" like "a%" expects a quoted "1" and type 2.
    int type;  // ResultType
};

QString Q(const char* s) { return QString::fromUtf8(s); }

class CalculCases : public ::testing::TestWithParam<Case> {};

TEST_P(CalculCases, ResultAndType)
{
    const Case& c = GetParam();
    TCalcul calc;
    calc.SetVariables(Q(c.variables));
    calc.SetFormula(Q(c.formula));
    const QString r = calc.Calc(0);
    ASSERT_FALSE(calc.CalcError()) << c.formula << ": " << calc.CalcErrorText().toStdString();
    EXPECT_EQ(r.toStdString(), c.result) << c.formula;
    EXPECT_EQ(calc.ResultType(), c.type) << c.formula;
}

// Some rows pin less obvious rules. 2^3^2 runs left to right: 8^2 is 64. -7 div 2 cuts towards
// zero, giving -3. existvar, freevar, existvar add 1, 1 and 0, as the variable is gone by the last
// call. Dates out of range roll over: month 14 of 2024 is February 2025, month 0 is December 2023
// and 30 February 2024 is 1 March. In "-1:30" the minus covers the hour alone, so -60 plus 30
// minutes gives -30 minutes, or -0.0208333 of a day.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CalculCases,
    ::testing::Values(
        // the extended-parameter use: value set by the editor
        Case{"value=2\r\n", "value*10", "20", 1},
        Case{"value=2\r\n", "iff(value>1,10,20)", "\"10\"", 2},
        Case{"value=0,5\r\n", "value*2", "1", 1},
        Case{"", "2.5*1", "2.5", 1},
        Case{"", "4.000", "4.000", 1},
        Case{"", "8/2", "4", 1},
        // division by zero gives 0 (marked, see below)
        Case{"", "1/0", "0", 1},
        Case{"", "7 div 0", "0", 1},
        Case{"", "7 div 2", "3", 1},
        Case{"", "-7 div 2", "-3", 1},
        Case{"", "7 mod 3", "1", 1},
        // powers: a leading -2 is a literal, after "-" an operator
        Case{"", "-2^2", "4", 1},
        Case{"", "1-2^2", "-3", 1},
        Case{"", "2*3^2", "18", 1},
        Case{"", "2^3^2", "64", 1},
        Case{"", "1 - -2", "3", 1},
        // all term operators on one level, left to right
        Case{"", "1+2=3", "1", 1},
        Case{"", "2+3*4", "14", 1},
        Case{"", "(2 > 1) and (3 > 2)", "1", 1},
        Case{"", "0 and (1/0)", "0", 1},
        Case{"", "0 and 1/0", "0", 1},
        Case{"", "1 or 0", "1", 1},
        Case{"", "10 > 9", "1", 1},
        Case{"", "1 = 1.0", "0", 1},
        Case{"", "1 <> 2", "1", 1},
        // definitions and the store
        Case{"value=3\r\n", "a:=value*2; a+1", "7", 1},
        Case{"", "a:=1; a:=a+1; a", "2", 1},
        Case{"x=\"abc\"\r\n", "length(x)", "3", 1},
        Case{"x=\"abc\"\r\n", "x", "\"abc\"", 2},
        Case{"x=5\r\n", "existvar(\"x\")+freevar(\"x\")+existvar(\"x\")", "2", 1},
        Case{"", "eval(\"2*3\")", "6", 1},
        Case{"", "eval([1+1])", "2", 1},
        Case{"", "_PI*1", "3.14159265", 1},
        // sets and masks
        Case{"", "3 in [1,2,3]", "1", 1},
        Case{"", "3.0 in [1,3]", "1", 1},
        Case{"", "4 in [1, 2.0, 3]", "0", 1},
        Case{"", "\"b\" in [\"a\",\"b\"]", "1", 1},
        Case{"", "\"abc\" like \"a%\"", "\"1\"", 2},
        Case{"", "\"ABC\" like \"a_c\"", "\"1\"", 2},
        Case{"", "\"abc\" like \"b%\"", "\"0\"", 2},
        Case{"", "\"file.TXT\" wildcard \"*.t?t\"", "\"1\"", 2},
        Case{"", "\"b7\" wildcard \"[a-c][!0-5]\"", "\"1\"", 2},
        // text functions
        Case{"", "\"ab\"|\"cd\"", "\"abcd\"", 2},
        Case{"", "copy(\"abcdef\",3)", "\"cdef\"", 2},
        Case{"", "copy(\"abcdef\",2,2)", "\"bc\"", 2},
        Case{"", "copy(\"abc\",5)", "\"\"", 2},
        Case{"", "copyto(\"abcdef\",2,4)", "\"bcd\"", 2},
        Case{"", "delete(\"abcdef\",2,3)", "\"aef\"", 2},
        Case{"", "insert(\"abef\",\"cd\",3)", "\"abcdef\"", 2},
        Case{"", "insert(\"ab\",\"x\",99)", "\"abx\"", 2},
        Case{"", "pos(\"cd\",\"abcdef\")", "3", 1},
        Case{"", "replace(\"aXbxc\",\"x\",\"-\")", "\"a-b-c\"", 2},
        Case{"", "replace(\"aXbxc\",\"x\",\"-\",1,0)", "\"aXb-c\"", 2},
        Case{"", "replace(\"axbxc\",\"x\",\"-\",0)", "\"a-bxc\"", 2},
        Case{"", "prefix(5,\"0\",42)", "\"00042\"", 2},
        Case{"", "prefix(4,7)", "\"   7\"", 2},
        Case{"", "trim(\"  a b \")", "\"a b\"", 2},
        Case{"", "upper(\"ab\")|lower(\"CD\")", "\"ABcd\"", 2},
        Case{"", "ascii(\"A\")", "65", 1},
        Case{"", "numeric(\"1 234,5\")", "1234.5", 1},
        Case{"", "maxval(3,9,4)+minval(3,9,4)", "12", 1},
        Case{"", "avgval(1,2,3,4)", "2.5", 1},
        // bases
        Case{"", "numbase(255,16)", "\"FF\"", 2},
        Case{"", "numbase(5,2)", "\"101\"", 2},
        Case{"", "basenum(\"ff\",16)", "255", 1},
        Case{"", "basenum(\"0\",2)", "", 1},
        Case{"", "basenum(\"12\",2)", "", 1},
        // number functions
        Case{"", "sign(-3)+sign(0)+abs(-2)", "1", 1},
        Case{"", "trunc(-2.7)", "-2", 1},
        Case{"", "logic(0.9999999)+not(1)", "1", 1},
        Case{"", "ctg(0)", "0", 1},
        // date and time texts on day numbers (0 = 30.12.1899)
        Case{"", "month(\"2024/14/01\")", "2", 1},
        Case{"", "year(\"2024/0/1\")", "2023", 1},
        Case{"", "day(\"2024/2/30\")", "1", 1},
        Case{"", "hour(\"25:00\")", "1", 1},
        Case{"", "strtostamp(\"-1:30\")", "-0.020833333333", 1},
        Case{"", "strtostamp(\"1899/12/31\")", "1", 1},
        Case{"", "strtostamp(\"1900/1/1 12:00\")", "2.5", 1},
        Case{"", "weekday(\"2024/1/1\")", "1", 1},
        Case{"", "lastday(strtostamp(\"2024/2/10\"))", "29", 1},
        Case{"", "lastday(-693593)", "0", 1},
        Case{"", "stamptostr(45000.75)", "\"2023/03/15 18:00:00.000\"", 2},
        Case{"", "stamptodatestr(strtostamp(\"0/1/1\"))", "\"0001/01/01\"", 2},
        Case{"", "stamptotimestr(strtostamp(\"1800/1/1 06:00\"))", "\"06:00:00.000\"", 2}));

struct ErrorCase {
    const char* formula;
    // The full text, blanks included: 2*-3 expects a message ending in a space. Several causes
    // share "invalid formule", among them 7 mod 0, an unclosed bracket and sqrt(-1).
    const char* message;
};

class CalculErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CalculErrors, FirstMessageAndNoResult)
{
    const ErrorCase& c = GetParam();
    TCalcul calc;
    calc.SetVariables(QStringLiteral("value=2"));
    calc.SetFormula(Q(c.formula));
    // An empty result is no proof of failure on its own, since basenum("0",2) gives one without an
    // error; hence the separate check of CalcError.
    EXPECT_TRUE(calc.Calc(0).isEmpty());
    EXPECT_TRUE(calc.CalcError()) << c.formula;
    EXPECT_EQ(calc.CalcErrorText().toStdString(), c.message) << c.formula;
}

// Close neighbours in the first table succeed: 7 div 0 gives a marked 0 but 7 mod 0 is an error,
// and 1 - -2 is accepted but 2*-3 is not. A blank between a function name and its bracket, as in
// sin (1), is enough to fail.
INSTANTIATE_TEST_SUITE_P(
    Messages, CalculErrors,
    ::testing::Values(ErrorCase{"7 mod 0", "invalid formule"},
                      ErrorCase{"(1+2", "invalid formule"},
                      ErrorCase{"1+2)", "invalid formule"},
                      ErrorCase{"\"a\"*2", "Error, convert to numeric value:a"},
                      ErrorCase{"1.+2", "Wrong number in 1.+2"},
                      ErrorCase{"\"abc", "String value end error"},
                      ErrorCase{"3 in [1,2", "Invalid set parameter [..]"},
                      ErrorCase{"foo(1)", "Invalid function foo...)"},
                      ErrorCase{"2*-3", "? operand "},
                      ErrorCase{"2^", "Invalid values"},
                      ErrorCase{"sin (1)", "Invalid expression"},
                      ErrorCase{"value+missing", "Unknown variable:missing"},
                      ErrorCase{"_X", "Unknown variable:_X"},
                      ErrorCase{"\xCB\x99x+1", "Unknown variable:\xCB\x99x, invalid character in name"},
                      ErrorCase{"copy(\"abc\")", "Not enough params"},
                      ErrorCase{"3 in 4", "Invalid parameter for operation in [..]"},
                      // the first error wins
                      ErrorCase{"missing + \"a\"*2", "Unknown variable:missing"},
                      // results that are no numbers
                      ErrorCase{"sqrt(-1)", "invalid formule"},
                      ErrorCase{"ln(0)", "invalid formule"},
                      ErrorCase{"exp(1000)", "invalid formule"}));

TEST(Calcul, DivisionByZeroMarksTheResult)
{
    // A divisor as small as 0.000000001 counts as zero. The mark set inside eval reaches the outer
    // calculator, while "and" with 0 on its left leaves the division on its right unmarked.
    const struct {
        const char* formula;
        bool marked;
    } cases[] = {{"1/0", true}, {"1/0.000000001", true}, {"7 div 0", true}, {"ctg(0)", true},
                 {"eval(\"1/0\")+1", true}, {"1/2", false}, {"7 div 3", false}, {"0 and (1/0)", false}};
    for (const auto& c : cases) {
        TCalcul calc;
        calc.SetFormula(Q(c.formula));
        calc.Calc(0);
        EXPECT_FALSE(calc.CalcError()) << c.formula;
        EXPECT_EQ(calc.DivisionByZero(), c.marked) << c.formula;
    }
}

TEST(Calcul, DeepNestingIsAnErrorNotACrash)
{
    const QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'));
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral("+1");
    // In the fifth formula seven evals a level give 7, 49, 343 runs and so on, so a limit on depth
    // alone would still leave a huge number of them. In the last one a has 10 characters, b 100
    // and c 10,000; d would need 100,000,000.
    const QString cases[] = {
        deep,
        chain,
        // eval of itself and a definition nesting definitions
        QStringLiteral("x:=\"eval(x)\"; eval(x)"),
        QStringLiteral("a:=b:=c:=d:=e:=f:=g:=h:=i:=j:=1"),
        // many calculators, each one shallow
        QStringLiteral("x:=\"eval(x)|eval(x)|eval(x)|eval(x)|eval(x)|eval(x)|eval(x)\"; eval(x)"),
        // a text that would grow beyond memory
        QStringLiteral("a:=\"aaaaaaaaaa\"; b:=replace(a,\"a\",a); c:=replace(b,\"a\",b); d:=replace(c,\"a\",c); d"),
    };
    for (const QString& f : cases) {
        TCalcul calc;
        calc.SetFormula(f);
        EXPECT_TRUE(calc.Calc(0).isEmpty());
        EXPECT_TRUE(calc.CalcError()) << f.left(60).toStdString();
        // The limits report the same text as a malformed formula, so a caller cannot tell the two
        // apart by it. left(60) keeps a failure message readable when the formula has 10,001
        // characters.
        EXPECT_EQ(calc.CalcErrorText(), QStringLiteral("invalid formule")) << f.left(60).toStdString();
    }
    // Modest nesting still works.
    TCalcul calc;
    // Quotes are doubled inside a quoted text, so the outer eval runs eval("1"), which gives 1;
    // with the 2 from the brackets the sum is 3.
    calc.SetFormula(QString(30, QLatin1Char('(')) + QStringLiteral("2") + QString(30, QLatin1Char(')')) +
                    QStringLiteral("+eval(\"eval(\"\"1\"\")\")"));
    EXPECT_EQ(calc.Calc(0), QStringLiteral("3"));
}

TEST(Calcul, StoreAndSharedCalculators)
{
    TCalcul master;
    // note has no equals sign and is dropped, b=x=y is split at the first one, and a lone line
    // feed also ends a line. Names come back in upper case.
    master.SetVariables(QStringLiteral("value=3\r\nnote\r\nb=x=y\n"));
    EXPECT_EQ(master.Variables(), QStringLiteral("VALUE=3\r\nB=x=y\r\n"));
    master.SetFormula(QStringLiteral("a:=value*2; a+1;;  "));
    EXPECT_EQ(master.Calc(0), QStringLiteral("7"));
    EXPECT_EQ(master.Formula(), QStringLiteral("a:=value*2; a+1"));
    EXPECT_EQ(master.VarObj()->GetValue(QStringLiteral("a")), QStringLiteral("6"));

    TCalcul sub;
    // Joins the store of master, which must have run first: A is 6 from its formula and VALUE is 3
    // from its variables, so A*VALUE is 18. master is declared earlier and so outlives sub.
    sub.Sub(&master);
    sub.SetFormula(QStringLiteral("A*VALUE"));
    EXPECT_EQ(sub.Calc(0), QStringLiteral("18"));
    sub.SetFormula(QStringLiteral("z:=1"));
    // Run for its side effect: z lands in the shared store, where master finds it as Z.
    sub.Calc(0);
    EXPECT_TRUE(master.VarObj()->Exists(QStringLiteral("Z")));

    // Unknown names go to the event; unhandled ones stay errors.
    TCalcul asking;
    // The name arrives as written in the formula, in lower case. The value counts because handled
    // is set; for the name other it stays false, and the formula ends as an unknown variable.
    asking.OnGetVariable = [](TCalcul*, const QString& name, QVariant& v, bool& handled, int index) {
        EXPECT_EQ(index, 0);
        if (name == QStringLiteral("limit")) {
            v = QStringLiteral("40");
            handled = true;
        }
    };
    asking.SetFormula(QStringLiteral("limit/2"));
    EXPECT_EQ(asking.Calc(0), QStringLiteral("20"));
    asking.SetFormula(QStringLiteral("other"));
    asking.Calc(0);
    EXPECT_EQ(asking.CalcErrorText(), QStringLiteral("Unknown variable:other"));
}

// Test answers 1 for a formula that parses, -1 for the unclosed bracket and 0 for a lone brace.
// missing*2 gets 1 although nothing defines missing, since names are not looked up.
TEST(Calcul, TestParsesWithoutEvaluating)
{
    TCalcul calc;
    EXPECT_EQ(calc.Test(QStringLiteral("{")), 0);
    EXPECT_EQ(calc.Test(QStringLiteral("missing*2")), 1);
    EXPECT_EQ(calc.Test(QStringLiteral("(1")), -1);
    EXPECT_TRUE(calc.CalcError());
    EXPECT_EQ(calc.Test(QStringLiteral("1")), 1);
    EXPECT_FALSE(calc.CalcError());
}

}  // namespace
