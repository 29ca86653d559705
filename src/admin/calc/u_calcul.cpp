/*
 * Calculates a formula given as text and returns the result as text, in quotes when its type is
 * text and empty after an error. Calc wraps the arguments of calls, Test lets the parser build a
 * tree, and Eval walks it, handing names to EvalName and calls to EvalFunction. Values travel
 * between nodes as strings, with the type beside them: 1 for a number, 2 for a text. Definitions
 * and eval run a sub-calculator that shares the variables and the root's work counter. The first
 * error is kept and stops the calculation, while dividing by almost zero sets a flag and yields 0.
 */
#include "admin/calc/u_calcul.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The kinds of tree node. A new one needs a case in Eval, which otherwise ends in its "Internal
// error oper code" message, and, if it is a binary operator, a token that IsTermOp and OpOf know.
enum class Op : std::uint8_t {
    Number, Text, Name, Set, Def, Func,
    Add, Sub, Mul, Div, Pow, Neg, IDiv, Mod, Concat,
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, In, Like, Wildcard, Comma, Semi,
};

// None is the state before the first token, and the sign rules in Read and Term depend on it. End
// stands both for the end of the formula and for a token that could not be read, so the parser's
// loops finish after an error.
enum class Tk : std::uint8_t {
    None, End, LParen, RParen, Plus, Minus, Mul, Div, Pow, Comma, Semi,
    Eq, Lt, Le, Gt, Ge, Ne, Concat, And, Or, IDiv, Mod, In, Like, Wildcard,
    Number, Text, Name, Func, Set, Def, Unknown,
};

constexpr QChar kDotAbove(0x02D9);  // "˙": read as a name, never a valid one

bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsNameStart(QChar c) { return IsLetter(c) || c == u'_' || c == kDotAbove; }
bool IsNameChar(QChar c) { return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.'; }
// Braces count as blanks, so "{a}+{b}" reads as a+b. Code 13 and below takes in tab and both
// line-break characters.
bool IsSkipped(QChar c) { return c.unicode() <= 13 || c == u' ' || c == u'{' || c == u'}'; }

// The function table: name -> the number of arguments it needs when it takes
// them from the argument stack (0 = one argument, no stack).
const QHash<QString, int>& Functions()
{
    // Keys must be lower case, since ReadName lowers a function name before the lookup. A new
    // function needs an entry here, a branch in EvalFunction and, when it returns text, its name
    // in IsNumberFunction. The value is a minimum: replace is listed with 3 but also takes a
    // fourth and a fifth argument.
    static const QHash<QString, int> f = [] {
        QHash<QString, int> m;
        for (const char* n : {"sin", "cos", "tg", "ctg", "arcsin", "arccos", "arctg", "arcctg", "sh", "ch", "th",
                              "cth", "abs", "sqrt", "ln", "exp", "frac", "trunc", "sign", "heaviside", "h", "not",
                              "logic", "numeric", "string", "length", "trim", "trimleft", "trimright", "upper",
                              "lower", "char", "ascii", "existvar", "freevar", "eval", "year", "month", "day", "hour",
                              "minute", "sec", "weekday", "lastday", "strtostamp", "stamptodatestr",
                              "stamptotimestr", "stamptostr"})
            m.insert(QString::fromLatin1(n), 0);
        for (const char* n : {"copy", "copyto", "pos", "delete", "numbase", "basenum", "prefix"})
            m.insert(QString::fromLatin1(n), 2);
        for (const char* n : {"replace", "iff", "insert"})
            m.insert(QString::fromLatin1(n), 3);
        for (const char* n : {"maxval", "minval", "sumval", "avgval"})
            m.insert(QString::fromLatin1(n), 1);
        return m;
    }();
    return f;
}

// Results of these functions are numbers; of the text set below texts; the
// rest (delete) take the preset type of the formula.
bool IsNumberFunction(const QString& f)
{
    static const QStringList text = {QStringLiteral("string"),   QStringLiteral("trim"),
                                     QStringLiteral("trimleft"), QStringLiteral("trimright"),
                                     QStringLiteral("upper"),    QStringLiteral("lower"),
                                     QStringLiteral("char"),     QStringLiteral("copy"),
                                     QStringLiteral("copyto"),   QStringLiteral("insert"),
                                     QStringLiteral("replace"),  QStringLiteral("prefix"),
                                     QStringLiteral("iff"),      QStringLiteral("numbase"),
                                     QStringLiteral("stamptodatestr"), QStringLiteral("stamptotimestr"),
                                     QStringLiteral("stamptostr"), QStringLiteral("delete"),
                                     QStringLiteral("eval")};
    return !text.contains(f);
}

// Delphi day numbers: 0 is 30 December 1899, the fraction is the time of
// day; below zero the fraction still counts forward within the day.
constexpr qint64 kEpochJd = 2415019;     // 30.12.1899
constexpr qint64 kFirstDay = -693593;    // 1.1.0001
constexpr qint64 kLastDay = 2958465;     // 31.12.9999

qint64 DayNumber(const QDate& d) { return d.toJulianDay() - kEpochJd; }
QDate DateOfDay(qint64 day) { return QDate::fromJulianDay(day + kEpochJd); }

// Mask match ignoring case; `many` matches any run, `one` any character,
// and with `sets` "[abc]", "[a-z]" and "[!abc]" match one character of (not
// of) the set. Linear in the text for each star, no backtracking blow-up.
bool MaskMatch(const QString& text, const QString& mask, QChar many, QChar one, bool sets)
{
    const QString t = text.toLower();
    const QString m = mask.toLower();
    // Advances mi past one mask element even when the character does not match, so the caller
    // passes a copy and takes it over only on success.
    auto matchOne = [&](qsizetype& mi, QChar c) -> bool {
        const QChar p = m[mi];
        if (p == one) {
            ++mi;
            return true;
        }
        if (sets && p == u'[') {
            const qsizetype close = m.indexOf(u']', mi + 1);
            // A "[" without a closing "]" falls through and is compared as an ordinary character.
            if (close > mi) {
                qsizetype k = mi + 1;
                bool negate = false;
                if (k < close && m[k] == u'!') {
                    negate = true;
                    ++k;
                }
                bool found = false;
                for (; k < close; ++k) {
                    // A range needs a character on both sides of the dash inside the brackets, so
                    // "[a-z]" is a range while "[a-]" stands for "a" or "-".
                    if (k + 2 < close && m[k + 1] == u'-') {
                        if (c >= m[k] && c <= m[k + 2])
                            found = true;
                        k += 2;
                    } else if (m[k] == c) {
                        found = true;
                    }
                }
                mi = close + 1;
                return found != negate;
            }
        }
        ++mi;
        return p == c;
    };
    // Only the latest star is remembered; on a mismatch it swallows one more character and
    // matching resumes behind it. For text "abcbc" and mask "a%bc" the star first matches nothing
    // and "bc" fits at position 1, but text is left over. The star then grows to "b" and to "bc",
    // after which the last "bc" ends text and mask together.
    qsizetype ti = 0, mi = 0, starM = -1, starT = 0;
    while (ti < t.size()) {
        if (mi < m.size() && m[mi] == many) {
            starM = ++mi;
            starT = ti;
            continue;
        }
        if (mi < m.size()) {
            qsizetype next = mi;
            if (matchOne(next, t[ti])) {
                mi = next;
                ++ti;
                continue;
            }
        }
        if (starM < 0)
            return false;
        mi = starM;
        ti = ++starT;
    }
    // With the text used up, the rest of the mask may consist only of stars, which match an empty
    // run.
    while (mi < m.size() && m[mi] == many)
        ++mi;
    return mi == m.size();
}

}  // namespace

// A node owns its operands, so dropping the root frees the whole tree. A function keeps its
// argument in next and leaves child empty. The type is written during evaluation and means nothing
// before it.
struct TCalcNode {
    Op op = Op::Number;
    QString text;  // literal, name, function name
    QString formula;  // a definition's pending formula
    std::unique_ptr<TCalcNode> next;   // left operand or argument
    std::unique_ptr<TCalcNode> child;  // right operand
    std::uint8_t type = 1;
    // Height of the subtree, which caps the recursion of Eval. A chain leans to the left and grows
    // by one per operator: "1+2+3" has depth 3. The limit therefore also bounds how many operators
    // a flat formula can have.
    int depth = 1;
};

// Tokenizer and recursive-descent parser over one formula.
class TCalcParser {
public:
    TCalcParser(TCalcul& c, const QString& f) : c(c), f(f) {}

    std::unique_ptr<TCalcNode> Parse()
    {
        Next();
        auto root = Expression();
        // Expression stops at a ")" that it did not open, so "1)" ends up here and not in
        // Parenthesized.
        if (!c.fErr && cur != Tk::End)
            c.SetError(cur == Tk::RParen ? QStringLiteral("invalid formule") : QStringLiteral("Invalid expression"));
        return root;
    }

private:
    TCalcul& c;
    // Held by reference, so the formula must outlive the parser.
    const QString& f;
    qsizetype fPos = 0;
    Tk PrevLex = Tk::None;
    Tk cur = Tk::None;
    QString text;
    QString defFormula;

    // Takes over the text of the current token, so it must be called before Next, whose Read
    // clears both strings.
    std::unique_ptr<TCalcNode> Leaf(Op op)
    {
        auto n = std::make_unique<TCalcNode>();
        n->op = op;
        n->text = text;
        n->formula = defFormula;
        return n;
    }

    std::unique_ptr<TCalcNode> Binary(Op op, std::unique_ptr<TCalcNode> a, std::unique_ptr<TCalcNode> b)
    {
        auto n = std::make_unique<TCalcNode>();
        n->op = op;
        n->depth = 1 + std::max(a ? a->depth : 0, b ? b->depth : 0);
        n->next = std::move(a);
        n->child = std::move(b);
        if (n->depth > TCalcul::kMaxTreeDepth)
            c.SetError(QStringLiteral("invalid formule"));
        return n;
    }

    void Next()
    {
        PrevLex = cur;
        cur = Read();
    }

    Tk Read()
    {
        text.clear();
        defFormula.clear();
        // Once an error is set no more input is consumed, and End lets the callers unwind.
        if (c.fErr)
            return Tk::End;
        while (fPos < f.size() && IsSkipped(f[fPos]))
            ++fPos;
        if (fPos >= f.size())
            return Tk::End;
        const QChar ch = f[fPos];
        const QChar nx = fPos + 1 < f.size() ? f[fPos + 1] : QChar();
        auto one = [&](Tk t, int len = 1) {
            text = f.mid(fPos, len);
            fPos += len;
            return t;
        };
        if (ch == c.fQuote)
            return ReadText();
        // A minus belongs to the number only at the start or right after "(". In "2-1" it stays an
        // operator, and in "3+-5" it becomes a sign that Term handles. As part of the number it
        // binds tighter than "^": "-2^2" is 4, whereas "-a^2" with a = 2 is -4.
        if (IsDigit(ch) || (ch == u'-' && IsDigit(nx) && (PrevLex == Tk::None || PrevLex == Tk::LParen)))
            return ReadNumber();
        if (IsNameStart(ch))
            return ReadName();
        switch (ch.unicode()) {
        case '(': return one(Tk::LParen);
        case ')': return one(Tk::RParen);
        case '+': return one(Tk::Plus);
        case '-': return one(Tk::Minus);
        case '*': return one(Tk::Mul);
        case '/': return one(Tk::Div);
        case '^': return one(Tk::Pow);
        case ',': return one(Tk::Comma);
        case ';': return one(Tk::Semi);
        case '=': return one(Tk::Eq);
        case '<':
            if (nx == u'=') return one(Tk::Le, 2);
            if (nx == u'>') return one(Tk::Ne, 2);
            return one(Tk::Lt);
        case '>':
            if (nx == u'=') return one(Tk::Ge, 2);
            return one(Tk::Gt);
        case '|':
            // One bar and two bars both mean joining texts.
            return one(Tk::Concat, nx == u'|' ? 2 : 1);
        case '[':
            return ReadSet();
        default:
            return one(Tk::Unknown);
        }
    }

    Tk ReadText()
    {
        qsizetype i = fPos + 1;
        QString s;
        while (true) {
            if (i >= f.size()) {
                c.SetError(QStringLiteral("String value end error"));
                fPos = f.size();
                return Tk::End;
            }
            if (f[i] == c.fQuote) {
                // A doubled quote inside a literal stands for one quote character, and the literal
                // goes on behind it.
                if (i + 1 < f.size() && f[i + 1] == c.fQuote) {
                    s += c.fQuote;
                    i += 2;
                    continue;
                }
                break;
            }
            s += f[i++];
        }
        fPos = i + 1;
        text = s;
        return Tk::Text;
    }

    Tk ReadNumber()
    {
        qsizetype i = fPos;
        if (f[i] == u'-')
            ++i;
        auto digits = [&] {
            const qsizetype s = i;
            while (i < f.size() && IsDigit(f[i]))
                ++i;
            return i > s;
        };
        digits();
        bool wrong = false;
        if (i < f.size() && f[i] == u'.') {
            ++i;
            // A point or an exponent sign must be followed by at least one digit, so "5." and "1e"
            // are errors here, although ToNumber accepts "5." when it comes as a value.
            wrong = !digits();
        }
        if (!wrong && i < f.size() && (f[i] == u'e' || f[i] == u'E')) {
            ++i;
            if (i < f.size() && (f[i] == u'+' || f[i] == u'-'))
                ++i;
            wrong = !digits();
        }
        if (wrong) {
            c.SetError(QStringLiteral("Wrong number in ") + f);
            return Tk::End;
        }
        text = f.mid(fPos, i - fPos);
        fPos = i;
        return Tk::Number;
    }

    Tk ReadName()
    {
        qsizetype i = fPos + 1;
        while (i < f.size() && IsNameChar(f[i]))
            ++i;
        text = f.mid(fPos, i - fPos);
        fPos = i;
        // A word directly followed by "(" is taken as a function before the operator words are
        // looked at. Hence "a and(b)" fails as an unknown function, while "a and (b)" works.
        if (fPos < f.size() && f[fPos] == u'(') {
            const QString lower = text.toLower();
            if (!Functions().contains(lower)) {
                c.SetError(QStringLiteral("Invalid function ") + text + QStringLiteral("...)"));
                return Tk::End;
            }
            text = lower;
            return Tk::Func;
        }
        // A definition: name ":=" formula up to the next ";" outside quotes.
        qsizetype j = fPos;
        while (j < f.size() && (f[j] == u' ' || f[j].unicode() <= 13))
            ++j;
        if (j + 1 < f.size() && f[j] == u':' && f[j + 1] == u'=') {
            qsizetype k = j + 2;
            bool inQuote = false;
            // The formula is stored as raw text and parsed only when the definition is evaluated.
            // For "a:=1+2; a*2" it is "1+2", and reading goes on at the ";", which then acts as an
            // operator.
            while (k < f.size() && (inQuote || f[k] != u';')) {
                if (f[k] == c.fQuote)
                    inQuote = !inQuote;
                ++k;
            }
            const QString name = text;
            defFormula = f.mid(j + 2, k - j - 2);
            text = name;
            fPos = k;
            return Tk::Def;
        }
        // Operator words are recognised in upper and lower case alike, so they cannot serve as
        // variable names.
        if (text.size() > 1) {
            const QString w = text.toLower();
            if (w == u"and") return Tk::And;
            if (w == u"or") return Tk::Or;
            if (w == u"div") return Tk::IDiv;
            if (w == u"mod") return Tk::Mod;
            if (w == u"in") return Tk::In;
            if (w == u"like") return Tk::Like;
            if (w == u"wildcard") return Tk::Wildcard;
            if (w == u"lf") return Tk::RParen;
        }
        return Tk::Name;
    }

    Tk ReadSet()
    {
        const qsizetype close = SetEnd(f, fPos);
        if (close < 0) {
            c.SetError(QStringLiteral("Invalid set parameter [..]"));
            fPos = f.size();
            return Tk::End;
        }
        text = f.mid(fPos, close - fPos + 1).trimmed();
        fPos = close + 1;
        return Tk::Set;
    }

public:
    // The "]" that closes the set opened at `open`: the first one followed by
    // a blank, ";", or the ")" and "," that argument wrapping puts after it,
    // or one that ends the formula; -1 when there is none.
    static qsizetype SetEnd(const QString& f, qsizetype open)
    {
        for (qsizetype i = open + 1; i < f.size(); ++i) {
            if (f[i] != u']')
                continue;
            if (i + 1 == f.size())
                return i;
            const QChar n = f[i + 1];
            if (n == u' ' || n == u';' || n == u')' || n == u',')
                return i;
        }
        return -1;
    }

private:
    // These operators share one level and group from the left; only "+" and "-" bind more loosely
    // and "^" more tightly. So "2+2=4" is read as 2+(2=4) and gives 2, while "(2+2)=4" gives 1.
    // Comparisons joined by and/or need parentheses for the same reason.
    static bool IsTermOp(Tk t)
    {
        switch (t) {
        case Tk::Mul: case Tk::Div: case Tk::IDiv: case Tk::Mod: case Tk::Concat: case Tk::In: case Tk::And:
        case Tk::Or: case Tk::Eq: case Tk::Lt: case Tk::Le: case Tk::Gt: case Tk::Ge: case Tk::Ne: case Tk::Like:
        case Tk::Wildcard: case Tk::Comma: case Tk::Semi:
            return true;
        default:
            return false;
        }
    }

    static Op OpOf(Tk t)
    {
        switch (t) {
        case Tk::Plus: return Op::Add;
        case Tk::Minus: return Op::Sub;
        case Tk::Mul: return Op::Mul;
        case Tk::Div: return Op::Div;
        case Tk::IDiv: return Op::IDiv;
        case Tk::Mod: return Op::Mod;
        case Tk::Concat: return Op::Concat;
        case Tk::In: return Op::In;
        case Tk::And: return Op::And;
        case Tk::Or: return Op::Or;
        case Tk::Eq: return Op::Eq;
        case Tk::Lt: return Op::Lt;
        case Tk::Le: return Op::Le;
        case Tk::Gt: return Op::Gt;
        case Tk::Ge: return Op::Ge;
        case Tk::Ne: return Op::Ne;
        case Tk::Like: return Op::Like;
        case Tk::Wildcard: return Op::Wildcard;
        case Tk::Comma: return Op::Comma;
        default: return Op::Semi;
        }
    }

    std::unique_ptr<TCalcNode> Expression()
    {
        auto left = Term();
        while (!c.fErr && (cur == Tk::Plus || cur == Tk::Minus)) {
            const Op op = OpOf(cur);
            Next();
            auto right = Term();
            left = Binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<TCalcNode> Term()
    {
        bool negate = false;
        // One sign is accepted, at the start, after "(" or after another plus or minus. The
        // negation is applied once the whole product has been parsed, so "-a*b" is -(a*b).
        if ((cur == Tk::Plus || cur == Tk::Minus) &&
            (PrevLex == Tk::None || PrevLex == Tk::LParen || PrevLex == Tk::Plus || PrevLex == Tk::Minus)) {
            negate = cur == Tk::Minus;
            Next();
        }
        auto left = Factor();
        while (!c.fErr && IsTermOp(cur)) {
            const Op op = OpOf(cur);
            Next();
            auto right = Factor();
            left = Binary(op, std::move(left), std::move(right));
        }
        if (negate)
            left = Binary(Op::Neg, std::move(left), nullptr);
        // After a term only plus, minus, ")" or the end may follow. This is what rejects two
        // operands without an operator, such as "2 3".
        if (!c.fErr && cur != Tk::Plus && cur != Tk::Minus && cur != Tk::RParen && cur != Tk::End)
            c.SetError(QStringLiteral("Invalid expression"));
        return left;
    }

    std::unique_ptr<TCalcNode> Parenthesized()
    {
        // cur is "("
        if (++c.Bc > TCalcul::kMaxParentheses) {
            c.SetError(QStringLiteral("invalid formule"));
            return nullptr;
        }
        Next();
        auto e = Expression();
        if (c.fErr)
            return e;
        if (cur != Tk::RParen) {
            c.SetError(QStringLiteral("invalid formule"));
            return e;
        }
        --c.Bc;
        Next();
        return e;
    }

    std::unique_ptr<TCalcNode> Factor()
    {
        if (c.fErr)
            return nullptr;
        std::unique_ptr<TCalcNode> n;
        switch (cur) {
        case Tk::LParen:
            n = Parenthesized();
            break;
        case Tk::Number: n = Leaf(Op::Number); Next(); break;
        case Tk::Text: n = Leaf(Op::Text); Next(); break;
        case Tk::Name: n = Leaf(Op::Name); Next(); break;
        case Tk::Set: n = Leaf(Op::Set); Next(); break;
        case Tk::Def: n = Leaf(Op::Def); Next(); break;
        case Tk::Func: {
            n = Leaf(Op::Func);
            Next();
            // ReadName has made sure that "(" comes next. The whole argument list becomes one
            // subtree, joined by Comma nodes, so an empty list "f()" fails for want of an operand.
            auto arg = Parenthesized();
            n->depth = 1 + (arg ? arg->depth : 0);
            n->next = std::move(arg);
            if (n->depth > TCalcul::kMaxTreeDepth)
                c.SetError(QStringLiteral("invalid formule"));
            break;
        }
        default:
            c.SetError(QStringLiteral("? operand "));
            return nullptr;
        }
        // The exponent may be only a number, text or name, with or without one pair of
        // parentheses: "2^(-1)" works, "2^(1+2)" does not. Repeated powers group from the left, so
        // 2^3^2 is 8^2 = 64.
        while (!c.fErr && cur == Tk::Pow) {
            Next();
            const bool paren = cur == Tk::LParen;
            if (paren)
                Next();
            std::unique_ptr<TCalcNode> operand;
            if (cur == Tk::Number)
                operand = Leaf(Op::Number);
            else if (cur == Tk::Text)
                operand = Leaf(Op::Text);
            else if (cur == Tk::Name)
                operand = Leaf(Op::Name);
            if (!operand) {
                c.SetError(QStringLiteral("Invalid values"));
                break;
            }
            Next();
            if (paren) {
                if (cur != Tk::RParen) {
                    c.SetError(QStringLiteral("Invalid values"));
                    break;
                }
                Next();
            }
            n = Binary(Op::Pow, std::move(n), std::move(operand));
        }
        return n;
    }
};

TCalcul::TCalcul() : fVaria(new TText) {}

TCalcul::~TCalcul()
{
    if (!fSub)
        delete fVaria;
}

// Makes this calculator share the master's variables, so a definition in a sub-calculation is seen
// by the master. Its own table is freed first, unless it was already borrowed. From then on the
// master must outlive it, because the destructor of a sub leaves the table alone.
void TCalcul::Sub(TCalcul* master)
{
    if (!master || master == this)
        return;
    if (!fSub)
        delete fVaria;
    fVaria = master->fVaria;
    fSub = true;
    fNesting = master->fNesting + 1;
    fRoot = master->fRoot;
    fQuote = master->fQuote;
    OnGetVariable = master->OnGetVariable;
}

// Replaces the complete table. On a sub-calculator this also replaces the variables of its master.
void TCalcul::SetVariables(const QString& lines)
{
    fVaria->Clear();
    fVaria->AddLineText(lines);
}

void TCalcul::SetError(const QString& text)
{
    // Later errors are mostly consequences of the first one, so the first text is the one kept.
    if (fErr)
        return;
    fErr = true;
    fErrText = text;
}

// Returns 1 with the tree ready for Eval, -1 after an error, and 0 for a lone "{", which Calc
// turns into an empty result without an error. The previous error and tree are cleared first.
int TCalcul::Test(const QString& s)
{
    fErr = false;
    fErrText.clear();
    Bc = 0;
    Tree.reset();
    if (s == u"{")
        return 0;
    // Stops formulas that keep evaluating themselves; the level rises by one with each
    // sub-calculator.
    if (fNesting > kMaxNesting) {
        SetError(QStringLiteral("invalid formule"));
        return -1;
    }
    TCalcParser p(*this, s);
    auto root = p.Parse();
    if (fErr || Bc != 0 || !root) {
        if (!fErr)
            SetError(QStringLiteral("invalid formule"));
        return -1;
    }
    Tree = std::move(root);
    return 1;
}

// Arguments wrapped one by one: f(a,b,c) -> f((a),(b),(c)), so that each
// argument is a whole expression before the "," operators join them. Commas
// in text literals and sets stay as they are.
QString TCalcul::WrapArguments(const QString& f) const
{
    QString out;
    out.reserve(f.size() + 16);
    // One entry per open parenthesis, telling whether it belongs to a call. Commas are rewritten
    // only while the innermost one does.
    std::vector<bool> calls;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar ch = f[i];
        // A doubled quote needs no special care: 'it''s' passes as two neighbouring literals,
        // copied unchanged. When the closing quote is missing the rest is copied, and the parser
        // reports the error.
        if (ch == fQuote) {
            qsizetype j = i + 1;
            while (j < f.size() && f[j] != fQuote)
                ++j;
            out += f.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (ch == u'[') {
            const qsizetype close = TCalcParser::SetEnd(f, i);
            if (close > i) {
                out += f.mid(i, close - i + 1);
                i = close;
                continue;
            }
        }
        if (ch == u'(') {
            // Walks back over name characters to see whether a name stands directly before the
            // "(". The digit in "2(" is a name character but cannot start a name, so that is a
            // plain parenthesis.
            qsizetype j = i;
            while (j > 0 && IsNameChar(f[j - 1]))
                --j;
            if (j > 0 && f[j - 1] == kDotAbove)
                --j;
            const bool call = j < i && IsNameStart(f[j]);
            calls.push_back(call);
            out += call ? QStringLiteral("((") : QStringLiteral("(");
        } else if (ch == u',' && !calls.empty() && calls.back()) {
            out += QStringLiteral("),(");
        } else if (ch == u')' && !calls.empty()) {
            out += calls.back() ? QStringLiteral("))") : QStringLiteral(")");
            calls.pop_back();
        } else {
            out += ch;
        }
    }
    return out;
}

QString TCalcul::Calc(int index)
{
    fIndex = index;
    fFParams.clear();
    fDivZero = false;
    // One quote anywhere makes text the preset type, which literals and several operators then
    // take. That is why "'a';5" yields '5' in quotes, while a formula of numbers alone yields a
    // bare number.
    fPreset = FFormula.contains(fQuote) ? 2 : 1;
    fResultType = fPreset;
    // This shortens the stored formula itself. A closing ";" has to go, since the parser would
    // expect another operand after it.
    while (!FFormula.isEmpty() && (FFormula.endsWith(u' ') || FFormula.endsWith(u';')))
        FFormula.chop(1);
    // Only the outermost calculation resets the counter of sub-calculations; a nested one finds
    // the root already running and adds to the same count.
    const bool outermost = !fRoot->fRunning;
    if (outermost) {
        fRoot->fSubCalcs = 0;
        fRoot->fRunning = true;
    }
    QString result;
    try {
        if (Test(WrapArguments(FFormula)) == 1) {
            const QString v = Eval(Tree.get(), 0);
            if (!fErr) {
                fResultType = Tree->type;
                result = v;
                // The value of a definition or of eval comes from a nested Calc and carries its
                // quotes already, so they must not be added twice.
                if (fResultType == 2 && !(v.size() >= 2 && v.startsWith(fQuote) && v.endsWith(fQuote)))
                    result = fQuote + v + fQuote;
            }
        }
    } catch (...) {
        SetError(QStringLiteral("invalid formule"));
    }
    if (fErr)
        result.clear();
    Tree.reset();
    if (outermost)
        fRoot->fRunning = false;
    return result;
}

std::optional<double> TCalcul::ToNumber(const QString& s)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString t = s.trimmed();
    t.replace(u',', u'.');
    if (number.match(t).hasMatch()) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok && std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

qint64 TCalcul::ToInt(const QString& s)
{
    if (fErr)
        return 0;
    const auto v = ToNumber(s);
    if (!v) {
        SetError(QStringLiteral("Error, convert to numeric value:") + s);
        return 0;
    }
    // The small push away from zero makes up for rounding errors before the cut: 2.99999999
    // becomes 3, while 2.9 still becomes 2.
    const double r = *v + (*v < 0 ? -1e-7 : 1e-7);
    // Keeps the value inside the range of qint64, because casting a larger double is undefined
    // behaviour in C++.
    if (std::fabs(r) >= 9.0e18) {
        SetError(QStringLiteral("invalid formule"));
        return 0;
    }
    return static_cast<qint64>(std::trunc(r));
}

// Twelve decimals with the trailing zeros cut give each number one spelling, which the text
// comparison of "=" relies on: 0.1+0.2 becomes "0.3". Infinity and NaN turn into an error here, so
// callers need not test for them.
QString TCalcul::Num(double v)
{
    if (!std::isfinite(v)) {
        SetError(QStringLiteral("invalid formule"));
        return {};
    }
    QString s = QString::number(v, 'f', 12);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // Tiny negative values round to minus zero: -1e-13 would otherwise print as "-0" and differ
    // from "0".
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

// Bounds the length of a built text, so that repeated joining cannot use up memory.
QString TCalcul::Checked(const QString& s)
{
    if (s.size() > kMaxTextLength) {
        SetError(QStringLiteral("invalid formule"));
        return {};
    }
    return s;
}

QString TCalcul::SubCalc(const QString& formula, std::uint8_t& type)
{
    QString f = formula.trimmed();
    // Brackets let a formula be passed on unevaluated: eval([a+1]) receives the set text "[a+1]"
    // and calculates a+1.
    if (f.startsWith(u'[') && f.endsWith(u']'))
        f = f.mid(1, f.size() - 2);
    f = f.trimmed();
    // The nesting limit alone would still let each level start many others; this count, kept in
    // the root, bounds the total.
    if (++fRoot->fSubCalcs > kMaxSubCalculations) {
        SetError(QStringLiteral("invalid formule"));
        return {};
    }
    TCalcul sub;
    sub.Sub(this);
    sub.SetFormula(f);
    const QString r = sub.Calc(fIndex);
    if (sub.CalcError()) {
        SetError(sub.CalcErrorText());
        return {};
    }
    // The flag has to be carried up, since the sub-calculator that saw the division is about to be
    // destroyed.
    if (sub.DivisionByZero())
        fDivZero = true;
    type = sub.ResultType();
    return r;
}

// A date text (year/month/day), a time text (h:m:s.ms, a signed duration) or
// both, as a day number.
double TCalcul::DateTimeOf(const QString& s0)
{
    QString s = s0.trimmed();
    if (s.size() >= 2 && s.startsWith(fQuote) && s.endsWith(fQuote))
        s = s.mid(1, s.size() - 2).trimmed();
    static const QRegularExpression aroundSep(QStringLiteral(" *([/:.]) *"));
    // Blanks around separators go first, because the first blank that remains is what divides the
    // date from the time.
    s.replace(aroundSep, QStringLiteral("\\1"));

    auto part = [](const QStringList& parts, int i, qint64 missing) -> qint64 {
        // A missing or empty part takes the default, so "2024/6" is 1 June, while a part that is
        // not a whole number counts as 0.
        if (i >= parts.size() || parts[i].isEmpty())
            return missing;
        bool ok = false;
        const qint64 v = parts[i].toLongLong(&ok);
        return ok ? v : 0;
    };
    auto dateOf = [&](const QString& text) -> double {
        const QString d = text.section(u' ', 0, 0);
        if (d.isEmpty() || !IsDigit(d[0]))
            return 0;
        const QStringList parts = d.split(u'/');
        const qint64 y = part(parts, 0, 1), m = part(parts, 1, 1), day = part(parts, 2, 1);
        // These bounds keep the arithmetic below within qint64.
        if (std::llabs(y) > 1000000 || std::llabs(m) > 12000000 || std::llabs(day) > 1000000000) {
            SetError(QStringLiteral("invalid formule"));
            return 0;
        }
        // Months are counted through, so month 13 runs into the next year: 2024/13/1 gives 24300
        // months, hence 2025/1/1. Days are added to the first of the month, so 2024/3/0 is 29
        // February 2024.
        const qint64 months = y * 12 + (m - 1);
        const qint64 yy = months >= 0 ? months / 12 : -((-months + 11) / 12);
        const qint64 mm = months - yy * 12 + 1;
        if (yy < 1)
            return double(kFirstDay);
        if (yy > 9999) {
            SetError(QStringLiteral("invalid formule"));
            return 0;
        }
        const qint64 n = DayNumber(QDate(int(yy), int(mm), 1)) + day - 1;
        if (n < kFirstDay)
            return double(kFirstDay);
        if (n > kLastDay) {
            SetError(QStringLiteral("invalid formule"));
            return 0;
        }
        return double(n);
    };
    auto timeOf = [&](const QString& text) -> double {
        const qsizetype blank = text.indexOf(u' ');
        const QString t = blank >= 0 ? text.mid(blank + 1) : text;
        if (t.isEmpty() || !(IsDigit(t[0]) || t[0] == u'-'))
            return 0;
        const QStringList hms = t.split(u':');
        const QStringList sms = hms.size() > 2 ? hms[2].split(u'.') : QStringList();
        const qint64 h = part(hms, 0, 0), mi = part(hms, 1, 0), se = part(sms, 0, 0), ms = part(sms, 1, 0);
        if (std::llabs(h) > 100000000 || std::llabs(mi) > 100000000 || std::llabs(se) > 100000000 ||
            std::llabs(ms) > 100000000000LL) {
            SetError(QStringLiteral("invalid formule"));
            return 0;
        }
        // The time becomes a fraction of a day: 1:30 is 5,400,000 ms, or 0.0625. Hours may exceed
        // 23, since the text can be a duration.
        const qint64 total = ((h * 60 + mi) * 60 + se) * 1000 + ms;
        return double(total) / 86400000.0;
    };

    if (s.contains(u'/')) {
        const double d = dateOf(s);
        if (!s.contains(u':'))
            return d;
        const double t = timeOf(s);
        // Before day 0 the time is subtracted, which keeps the whole part as the date: 6:00 on day
        // -2 is -2.25. DecodeStamp reverses this by taking the absolute value of the fraction.
        return d >= 0 ? d + t : d - t;
    }
    if (s.contains(u':'))
        return timeOf(s);
    // Without any separator the text is read as a year, so "2024" means 1 January 2024.
    return dateOf(s);
}

namespace {

struct Stamp {
    QDate date;
    QTime time;
};

// A day number as date and time (the fraction counts forward within the day
// also before 1899); nullopt outside 1.1.0001 .. 31.12.9999.
std::optional<Stamp> DecodeStamp(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double day = std::trunc(x);
    if (day < double(kFirstDay) || day > double(kLastDay))
        return std::nullopt;
    qint64 ms = std::llround(std::fabs(x - day) * 86400000.0);
    // Rounding may reach a full day, which QTime cannot hold. The last millisecond is used so that
    // the date stays the same.
    if (ms >= 86400000)
        ms = 86399999;
    return Stamp{DateOfDay(qint64(day)), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

}  // namespace

QString TCalcul::EvalName(TCalcNode* n)
{
    const QString& name = n->text;
    n->type = 1;
    if (name.startsWith(kDotAbove)) {
        SetError(QStringLiteral("Unknown variable:") + name + QStringLiteral(", invalid character in name"));
        return {};
    }
    // Names starting with "_" are reserved: they are settled here and never looked up in the
    // variables or through the callback.
    if (name.startsWith(u'_')) {
        const QDateTime now = QDateTime::currentDateTime();
        n->type = 2;
        if (name == u"_LF")
            return QStringLiteral("\r\n");
        if (name == u"_TB")
            return QStringLiteral("\t");
        if (name == u"_DATE")
            return now.toString(QStringLiteral("yyyy/MM/dd"));
        if (name == u"_TIME")
            return now.toString(QStringLiteral("hh:mm:ss.zzz"));
        if (name == u"_NOW")
            return now.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
        n->type = 1;
        if (name == u"_PI")
            return QStringLiteral("3.14159265");
        SetError(QStringLiteral("Unknown variable:") + name);
        return {};
    }
    auto valueOf = [&](const QString& v) {
        // A stored text is recognised by its leading quote, which is how type 2 survives in the
        // table. Def stores the quoted result of SubCalc, so this also works for variables defined
        // inside a formula.
        if (v.startsWith(fQuote)) {
            n->type = 2;
            QString t = v.mid(1);
            if (t.endsWith(fQuote))
                t.chop(1);
            return t;
        }
        n->type = 1;
        return v;
    };
    if (fVaria->Exists(name))
        return valueOf(fVaria->GetValue(name));
    // The callback is asked only for names that the table does not have, so a definition in the
    // formula takes precedence over it.
    if (OnGetVariable) {
        QVariant value;
        bool handled = false;
        OnGetVariable(this, name, value, handled, 0);
        if (handled)
            return valueOf(value.toString());
    }
    SetError(QStringLiteral("Unknown variable:") + name);
    return {};
}

QString TCalcul::Eval(TCalcNode* n, int depth)
{
    if (fErr || !n)
        return {};
    if (depth > kMaxTreeDepth) {
        SetError(QStringLiteral("invalid formule"));
        return {};
    }
    // After an error it returns 0 without converting, so callers test fErr once all operands are
    // read.
    auto num = [&](const QString& s) -> double {
        if (fErr)
            return 0;
        const auto v = ToNumber(s);
        if (!v) {
            SetError(QStringLiteral("Error, convert to numeric value:") + s);
            return 0;
        }
        return *v;
    };
    // Operands are evaluated only when these are called. The order in each case matters, because
    // operands may define variables or push arguments.
    auto left = [&] { return Eval(n->next.get(), depth + 1); };
    auto right = [&] { return Eval(n->child.get(), depth + 1); };
    auto truth = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    n->type = 1;
    switch (n->op) {
    case Op::Number:
        n->type = fPreset;
        return n->text;
    case Op::Text:
        n->type = fPreset;
        return n->text;
    case Op::Set:
        n->type = fPreset;
        return n->text.trimmed();
    case Op::Name:
        return EvalName(n);
    case Op::Def: {
        std::uint8_t type = 1;
        const QString r = SubCalc(n->formula, type);
        if (fErr)
            return {};
        fVaria->SetValue(n->text, r);
        n->type = type;
        return r;
    }
    case Op::Func:
        return EvalFunction(n, depth);
    case Op::Add: case Op::Sub: case Op::Mul: {
        const double a = num(left());
        const double b = num(right());
        if (fErr)
            return {};
        return Num(n->op == Op::Add ? a + b : n->op == Op::Sub ? a - b : a * b);
    }
    case Op::Div: {
        const double b = num(right());
        const double a = num(left());
        if (fErr)
            return {};
        // A divisor below 1e-8 in size counts as zero; the result is 0 and DivisionByZero tells
        // the caller. Mod treats a zero divisor as an error instead.
        if (std::fabs(b) < 1e-8) {
            fDivZero = true;
            return QStringLiteral("0");
        }
        return Num(a / b);
    }
    case Op::Pow: {
        const double a = num(left());
        const double b = num(right());
        if (fErr)
            return {};
        return Num(std::pow(a, b));
    }
    case Op::Neg: {
        const double a = num(left());
        return fErr ? QString() : Num(-a);
    }
    case Op::IDiv: {
        const qint64 b = ToInt(right());
        const qint64 a = ToInt(left());
        if (fErr)
            return {};
        if (b == 0) {
            fDivZero = true;
            return QStringLiteral("0");
        }
        // Dividing the smallest qint64 by -1 overflows in C++, so -1 never reaches the integer
        // division.
        if (b == -1)
            return Num(-double(a));
        return QString::number(a / b);
    }
    case Op::Mod: {
        const qint64 a = ToInt(left());
        const qint64 b = ToInt(right());
        if (fErr)
            return {};
        if (b == 0) {
            SetError(QStringLiteral("invalid formule"));
            return {};
        }
        if (b == -1)
            return QStringLiteral("0");
        // The sign follows the left operand, as in C++: -7 mod 3 is -1.
        return QString::number(a % b);
    }
    case Op::Concat: {
        const QString b = right();
        const QString a = left();
        n->type = 2;
        return Checked(a + b);
    }
    case Op::Eq: case Op::Ne: {
        const QString a = left();
        const QString b = right();
        if (fErr)
            return {};
        // Equality compares texts and never numbers, so a variable holding "1.0" differs from 1.
        // The order comparisons below convert first when both sides are numbers.
        return truth((a == b) == (n->op == Op::Eq));
    }
    case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
        const QString a = left();
        const QString b = right();
        if (fErr)
            return {};
        const auto na = ToNumber(a), nb = ToNumber(b);
        int cmp = 0;
        if (na && nb)
            cmp = *na < *nb ? -1 : (*na > *nb ? 1 : 0);
        else
            cmp = QString::localeAwareCompare(a, b);
        switch (n->op) {
        case Op::Lt: return truth(cmp < 0);
        case Op::Le: return truth(cmp <= 0);
        case Op::Gt: return truth(cmp > 0);
        default: return truth(cmp >= 0);
        }
    }
    case Op::And: case Op::Or: {
        // True means 1 or more, so 0.5 is false. The right side is skipped when the left one
        // decides, along with its definitions and errors.
        const bool a = num(left()) >= 1;
        if (fErr)
            return {};
        if (n->op == Op::And && !a)
            return truth(false);
        if (n->op == Op::Or && a)
            return truth(true);
        const bool b = num(right()) >= 1;
        return fErr ? QString() : truth(b);
    }
    case Op::In: {
        QString a = left();
        const QString b = right().trimmed();
        if (fErr)
            return {};
        if (!(b.startsWith(u'[') && b.endsWith(u']') && b.size() >= 2)) {
            SetError(QStringLiteral("Invalid parameter for operation in [..]"));
            return {};
        }
        if (a.endsWith(QStringLiteral(".00")))
            a.chop(3);
        else if (a.endsWith(QStringLiteral(".0")))
            a.chop(2);
        // Reduces the set to bare items and compares them as texts, with case. "['a', 'b']"
        // becomes a,b through the replacements, and the ends ".0" and ".00" are dropped on both
        // sides, so 1.0 is found in [1,2].
        QString set = b.mid(1, b.size() - 2).trimmed();
        static const QRegularExpression blanks(QStringLiteral(" *, *"));
        static const QRegularExpression zeros(QStringLiteral("\\.00?(?=,|$)"));
        set.replace(blanks, QStringLiteral(","));
        set.replace(fQuote + QStringLiteral(","), QStringLiteral(","));
        set.replace(QStringLiteral(",") + fQuote, QStringLiteral(","));
        if (set.startsWith(fQuote))
            set.remove(0, 1);
        if (set.endsWith(fQuote))
            set.chop(1);
        set.replace(zeros, QString());
        return truth(set.split(u',').contains(a));
    }
    case Op::Like: case Op::Wildcard: {
        const QString b = right();
        const QString a = left();
        if (fErr)
            return {};
        n->type = fPreset;
        const bool like = n->op == Op::Like;
        return truth(MaskMatch(a, b, like ? u'%' : u'*', like ? u'_' : u'?', !like));
    }
    case Op::Comma: {
        // The right argument is pushed before the left is evaluated, and the leftmost is returned.
        // For (a,b,c), grouped as ((a,b),c), the stack gets c and then b, so EvalFunction pops
        // them in written order.
        const QString b = right();
        fFParams.push_back(b);
        const QString a = left();
        n->type = fPreset;
        return a;
    }
    case Op::Semi: {
        // The value is dropped; the left side runs for its effect, typically a definition that the
        // right side uses.
        left();
        const QString b = right();
        n->type = fPreset;
        return b;
    }
    }
    SetError(QStringLiteral("Internal error oper code ") + QString::number(int(n->op)));
    return {};
}

QString TCalcul::EvalFunction(TCalcNode* n, int depth)
{
    const QString& f = n->text;
    const int needs = Functions().value(f, 0);
    QStringList args;
    if (needs > 0) {
        // The empty entry marks where the arguments of this call begin, so that a call nested in
        // an argument does not take those of the outer one.
        fFParams.push_back(std::nullopt);
        args.append(Eval(n->next.get(), depth + 1));
        while (!fFParams.empty() && fFParams.back().has_value()) {
            args.append(*fFParams.back());
            fFParams.pop_back();
        }
        if (fFParams.empty()) {
            SetError(QStringLiteral("Internal error, function with params"));
            return {};
        }
        fFParams.pop_back();
        if (fErr)
            return {};
        if (args.size() < needs) {
            SetError(QStringLiteral("Not enough params"));
            return {};
        }
    } else {
        args.append(Eval(n->next.get(), depth + 1));
        if (fErr)
            return {};
    }
    n->type = IsNumberFunction(f) ? 1 : 2;
    if (f == u"delete")
        n->type = fPreset;

    // Refers into args, which must therefore not grow or change from here on.
    const QString& s = args[0];
    auto num = [&](const QString& t) -> double {
        if (fErr)
            return 0;
        const auto v = ToNumber(t);
        if (!v) {
            SetError(QStringLiteral("Error, convert to numeric value:") + t);
            return 0;
        }
        return *v;
    };
    auto divide = [&](double a, double b) -> QString {
        if (std::fabs(b) < 1e-8) {
            fDivZero = true;
            return QStringLiteral("0");
        }
        return Num(a / b);
    };
    auto truth = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    auto stamp = [&](const QString& t) -> std::optional<Stamp> {
        const double x = DateTimeOf(t);
        if (fErr)
            return std::nullopt;
        auto st = DecodeStamp(x);
        if (!st)
            SetError(QStringLiteral("invalid formule"));
        return st;
    };
    auto isTrimmed = [](QChar c) { return c.unicode() <= 32; };

    // One-argument numeric functions.
    static const QHash<QString, double (*)(double)> math = {
        {QStringLiteral("sin"), [](double x) { return std::sin(x); }},
        {QStringLiteral("cos"), [](double x) { return std::cos(x); }},
        {QStringLiteral("tg"), [](double x) { return std::tan(x); }},
        {QStringLiteral("arcsin"), [](double x) { return std::asin(x); }},
        {QStringLiteral("arccos"), [](double x) { return std::acos(x); }},
        {QStringLiteral("arctg"), [](double x) { return std::atan(x); }},
        {QStringLiteral("arcctg"), [](double x) { return M_PI / 2 - std::atan(x); }},
        {QStringLiteral("sh"), [](double x) { return (std::exp(x) - std::exp(-x)) / 2; }},
        {QStringLiteral("ch"), [](double x) { return (std::exp(x) + std::exp(-x)) / 2; }},
        {QStringLiteral("abs"), [](double x) { return std::fabs(x); }},
        {QStringLiteral("sqrt"), [](double x) { return std::sqrt(x); }},
        {QStringLiteral("ln"), [](double x) { return x > 0 ? std::log(x) : std::nan(""); }},
        {QStringLiteral("exp"), [](double x) { return std::exp(x); }},
        {QStringLiteral("frac"), [](double x) { return x - std::trunc(x); }},
        {QStringLiteral("trunc"), [](double x) { return std::trunc(x); }},
        {QStringLiteral("sign"), [](double x) { return x < -1e-7 ? -1.0 : (x > 1e-8 ? 1.0 : 0.0); }},
        {QStringLiteral("heaviside"), [](double x) { return x >= 0 ? 1.0 : 0.0; }},
        {QStringLiteral("h"), [](double x) { return x >= 0 ? 1.0 : 0.0; }},
        {QStringLiteral("not"), [](double x) { return x >= 1 ? 0.0 : 1.0; }},
    };
    if (auto it = math.constFind(f); it != math.cend()) {
        const double x = num(s);
        // Values outside a function's domain give NaN or infinity, as sqrt(-1) and ln(0) do, and
        // Num turns these into the error.
        return fErr ? QString() : Num((*it)(x));
    }
    if (f == u"ctg") {
        const double x = num(s);
        return fErr ? QString() : divide(1.0, std::tan(x));
    }
    if (f == u"th" || f == u"cth") {
        const double x = num(s);
        if (fErr)
            return {};
        const double sh = (std::exp(x) - std::exp(-x)) / 2, ch = (std::exp(x) + std::exp(-x)) / 2;
        return f == u"th" ? divide(sh, ch) : divide(ch, sh);
    }
    if (f == u"logic")
        return fErr ? QString() : truth(ToInt(s) >= 1);
    if (f == u"numeric") {
        QString t = s;
        // Blanks used to group digits are removed, so "1 234,5" gives 1234.5.
        t.remove(u' ');
        return fErr ? QString() : Num(num(t));
    }
    if (f == u"string")
        return s;
    if (f == u"length")
        return QString::number(s.size());
    if (f == u"trim" || f == u"trimleft" || f == u"trimright") {
        qsizetype b = 0, e = s.size();
        if (f != u"trimright")
            while (b < e && isTrimmed(s[b]))
                ++b;
        if (f != u"trimleft")
            while (e > b && isTrimmed(s[e - 1]))
                --e;
        return s.mid(b, e - b);
    }
    if (f == u"upper")
        return s.toUpper();
    if (f == u"lower")
        return s.toLower();
    if (f == u"char") {
        const qint64 c = ToInt(s);
        if (fErr)
            return {};
        if (c < 0 || c > 0xFFFF) {
            SetError(QStringLiteral("invalid formule"));
            return {};
        }
        return QString(QChar(char16_t(c)));
    }
    if (f == u"ascii")
        return s.isEmpty() ? QString() : QString::number(s[0].unicode() & 0xFF);
    // Expects the name as a text, as in existvar('x'); without quotes the value of x would be
    // taken for the name.
    if (f == u"existvar")
        return truth(fVaria->Exists(s));
    if (f == u"freevar")
        return truth(fVaria->Delete(s));
    if (f == u"eval") {
        // The text is calculated as a formula over the same variables, and the node takes the type
        // of its result in place of the preset one.
        std::uint8_t type = 1;
        const QString r = SubCalc(s, type);
        n->type = type;
        return r;
    }
    if (f == u"year" || f == u"month" || f == u"day" || f == u"hour" || f == u"minute" || f == u"sec" ||
        f == u"weekday") {
        const auto st = stamp(s);
        if (!st)
            return {};
        int v = 0;
        if (f == u"year") v = st->date.year();
        else if (f == u"month") v = st->date.month();
        else if (f == u"day") v = st->date.day();
        else if (f == u"hour") v = st->time.hour();
        else if (f == u"minute") v = st->time.minute();
        else if (f == u"sec") v = st->time.second();
        else v = st->date.dayOfWeek();
        return QString::number(v);
    }
    if (f == u"lastday") {
        // Takes a day number, unlike year or month, which take a date text. For 45323, 1 February
        // 2024, it returns 29.
        const qint64 day = ToInt(s);
        if (fErr)
            return {};
        if (day <= kFirstDay || day > kLastDay)
            return QStringLiteral("0");
        return QString::number(DateOfDay(day).daysInMonth());
    }
    if (f == u"strtostamp") {
        const double x = DateTimeOf(s);
        return fErr ? QString() : Num(x);
    }
    if (f == u"stamptodatestr" || f == u"stamptotimestr" || f == u"stamptostr") {
        const double x = num(s);
        if (fErr)
            return {};
        const auto st = DecodeStamp(x);
        if (!st) {
            SetError(QStringLiteral("invalid formule"));
            return {};
        }
        const QString d = QStringLiteral("%1/%2/%3")
                              .arg(st->date.year(), 4, 10, QLatin1Char('0'))
                              .arg(st->date.month(), 2, 10, QLatin1Char('0'))
                              .arg(st->date.day(), 2, 10, QLatin1Char('0'));
        const QString t = st->time.toString(QStringLiteral("hh:mm:ss.zzz"));
        if (f == u"stamptodatestr")
            return d;
        if (f == u"stamptotimestr")
            return t;
        return d + QLatin1Char(' ') + t;
    }

    // Functions with several arguments.
    const int argc = int(args.size());
    if (f == u"copy" || f == u"copyto" || f == u"delete") {
        const qint64 i = ToInt(args[1]);
        const qint64 len = s.size();
        // Without a third argument the range runs to the end of the text. Positions count from 1:
        // on 'abcdef' with 2 and 3, copy gives "bcd" (a count), copyto "bc" (the last position)
        // and delete "aef".
        qint64 third = argc > 2 ? ToInt(args[2]) : (f == u"copyto" ? len : len);
        if (fErr)
            return {};
        if (f == u"delete") {
            if (i < 1 || i > len || third <= 0)
                return s;
            const qint64 count = std::min(third, len - i + 1);
            QString r = s;
            r.remove(qsizetype(i - 1), qsizetype(count));
            return r;
        }
        // A start before the text is moved to 1, whereas delete leaves the text unchanged in that
        // case.
        const qint64 from = std::max<qint64>(i, 1);
        const qint64 count = f == u"copy" ? third : third - from + 1;
        if (from > len || count <= 0)
            return {};
        return s.mid(qsizetype(from - 1), qsizetype(std::min(count, len - from + 1)));
    }
    if (f == u"insert") {
        const QString& t = args[1];
        const qint64 i = ToInt(args[2]);
        if (fErr)
            return {};
        if (s.isEmpty())
            return t;
        // The position is limited to the text and the place just behind it: insert('abcd','X',3)
        // gives "abXcd", and a larger number appends.
        const qint64 at = std::clamp<qint64>(i, 1, s.size() + 1);
        QString r = s;
        r.insert(qsizetype(at - 1), t);
        return Checked(r);
    }
    if (f == u"pos")
        return QString::number(args[1].indexOf(s) + 1);
    if (f == u"replace") {
        // By default all matches are replaced, ignoring case. A fourth or fifth argument other
        // than 1 turns off the one or the other.
        const bool all = argc > 3 ? ToInt(args[3]) == 1 : true;
        const bool nocase = argc > 4 ? ToInt(args[4]) == 1 : true;
        if (fErr)
            return {};
        const QString& from = args[1];
        const QString& to = args[2];
        if (from.isEmpty())
            return s;
        const Qt::CaseSensitivity cs = nocase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        QString r;
        qsizetype at = 0;
        while (true) {
            const qsizetype hit = s.indexOf(from, at, cs);
            if (hit < 0)
                break;
            r += s.mid(at, hit - at) + to;
            if (r.size() > kMaxTextLength)
                return Checked(r);
            // The search goes on behind the match in the source, so inserted text is never
            // searched again and replacing "a" with "aa" ends.
            at = hit + from.size();
            if (!all)
                break;
        }
        r += s.mid(at);
        return Checked(r);
    }
    if (f == u"prefix") {
        const qint64 width = std::min<qint64>(ToInt(s), 255);
        const QString pad = argc > 2 ? args[1] : QString();
        // With two arguments they are width and text, with three the fill character stands between
        // them: prefix(5,'0','42') gives "00042". A text that is long enough is returned whole.
        const QString& t = args[argc > 2 ? 2 : 1];
        if (fErr)
            return {};
        const QChar c = pad.isEmpty() ? QLatin1Char(' ') : pad[0];
        if (t.size() >= width)
            return t;
        return QString(qsizetype(width - t.size()), c) + t;
    }
    if (f == u"iff") {
        const qint64 c = ToInt(s);
        // Both branches have been evaluated as arguments by now, so an error or a definition in
        // the one not chosen still takes effect. Only 1 selects the first.
        return fErr ? QString() : (c == 1 ? args[1] : args[2]);
    }
    if (f == u"maxval" || f == u"minval" || f == u"sumval" || f == u"avgval") {
        if (args.isEmpty()) {
            SetError(QStringLiteral("Error, not enough params"));
            return {};
        }
        double acc = num(args[0]);
        for (int i = 1; i < argc; ++i) {
            const double v = num(args[i]);
            if (f == u"maxval") acc = std::max(acc, v);
            else if (f == u"minval") acc = std::min(acc, v);
            else acc += v;
        }
        if (f == u"avgval")
            acc /= argc;
        return fErr ? QString() : Num(acc);
    }
    if (f == u"numbase") {
        qint64 v = ToInt(s);
        const qint64 base = std::clamp<qint64>(ToInt(args[1]), 2, 16);
        if (fErr || v < 0)
            return {};
        static const char digits[] = "0123456789ABCDEF";
        QString r;
        // The loop runs at least once, so 0 gives "0". Digits come out from the last to the first,
        // hence prepend: 10 in base 2 gives 1010.
        do {
            r.prepend(QLatin1Char(digits[v % base]));
            v /= base;
        } while (v > 0 && r.size() < 32);
        return r;
    }
    if (f == u"basenum") {
        const qint64 base = std::clamp<qint64>(ToInt(args[1]), 2, 16);
        if (fErr)
            return {};
        QString t = s.trimmed().toUpper();
        while (t.startsWith(u'0'))
            t.remove(0, 1);
        quint64 v = 0;
        for (QChar c : t) {
            int d = -1;
            if (IsDigit(c))
                d = c.unicode() - '0';
            else if (c >= u'A' && c <= u'F')
                d = c.unicode() - 'A' + 10;
            if (d < 0 || d >= base)
                return {};
            // Checked before the multiplication: a value up to the maximum divided by 32 can still
            // be multiplied by 16 and take one more digit without overflow.
            if (v > (std::numeric_limits<quint64>::max() >> 5)) {
                SetError(QStringLiteral("invalid formule"));
                return {};
            }
            v = v * quint64(base) + quint64(d);
        }
        if (v < 1)
            return {};
        return QString::number(v);
    }
    // Reached by a name that the function table lists but that has no branch above.
    SetError(QStringLiteral("Internal error, function with params"));
    return {};
}
