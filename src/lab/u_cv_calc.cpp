/*
 * Turns the readings and uncertainty texts of one calibration point into the strings to be
 * printed. CvCalculate drives the work: it refuses unusable input, derives unc_4 from the spread
 * of the reference readings, combines the scatter of both series with the six uncertainties, then
 * rounds and formats. The helpers for parsing, rounding and formatting hold no state. The decimals
 * written in unc_5 and unc_6 set the resolution of the results, so those texts matter beyond their
 * numeric value.
 */
#include "lab/u_cv_calc.h"

#include <QLocale>

#include <cmath>

const char* const kCvTooFewReadings = " Nelze spočítat málo měření.";
const char* const kCvDifferentCounts = " Nelze spočítat, rozdílný počet měření.";

int CvDecimalPlaces(const QString& aValue)
{
    // Written zeros count: "0,10" gives 2 and "0,1" gives 1, which is how an entered text fixes
    // the print resolution.
    const QString t = aValue.trimmed();
    for (int i = 0; i < t.size(); ++i)
        if (t.at(i) == u',' || t.at(i) == u'.')
            return static_cast<int>(t.size()) - i - 1;
    return 0;
}

std::optional<double> CvParseNumber(const QString& text)
{
    QString t = text.trimmed();
    // Text mixing both separators, such as "1.234,5", becomes "1.234.5" here and is refused
    // instead of being read as thousands.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The conversion also accepts words such as "inf" and "nan"; the finite test keeps them out of
    // the sums.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString CvFormatFixed(double value, int decimals)
{
    QString s = QString::number(value, 'f', std::max(0, decimals));
    // "-0,00" reads as a negative error where there is none.
    bool allZero = true;
    for (QChar c : s)
        if (c.isDigit() && c != u'0')
            allZero = false;
    // The test needs the rounded text, not the value: -0.004 at two decimals gives "-0.00" and
    // loses its sign, while "-0.01" keeps it.
    if (allZero && s.startsWith(u'-'))
        s.remove(0, 1);
    s.replace(u'.', u',');
    return s;
}

double CvRoundHalfAway(double x, int d)
{
    const double step = std::pow(10.0, -d);
    // Counts x in steps of the last decimal, so the half can be added away from zero: -2.5 with d
    // = 0 becomes -3.0, and trunc leaves -3.
    const double q = x / step;
    return std::trunc(x >= 0 ? q + 0.5 : q - 0.5) * step;
}

QString CvCutSignificant(const QString& text)
{
    QString out;
    int counter = 0;
    bool started = false;
    for (QChar c : text) {
        if (c >= u'1' && c <= u'9') {
            ++counter;
            started = true;
        } else if (started && c != u',' && c != u'.') {
            // Zeros count only after the first non-zero digit, and separators do not count: "1,05"
            // gives "1,0", while the leading zeros of "0,0234" use up neither of the two digits.
            ++counter;
        }
        if (counter <= 2)
            out += c;
    }
    return out;
}

double CvSmallSampleFactor(int count)
{
    static const double k[] = {7.0, 2.3, 1.7, 1.4, 1.3, 1.3, 1.2, 1.2, 1.0};  // n = 2 .. 10
    // Counts outside 2 to 10 take the last factor: 4 readings give k[2] = 1.7, while 11 readings,
    // or a single one, give 1.0.
    const int n = (count >= 2 && count <= 10) ? count : 10;
    return k[n - 2];
}

QStringList RCvCalcDetail::Captions()
{
    return {QStringLiteral("Etalon"), QStringLiteral("Sensor"), QStringLiteral("kuA"), QStringLiteral("uaE"),
            QStringLiteral("uaM"),    QStringLiteral("ua"),     QStringLiteral("ub"),  QStringLiteral("uc"),
            QStringLiteral("u")};
}

QStringList RCvCalcDetail::Texts() const
{
    QStringList out;
    // The order must stay that of Captions(), because texts and captions are matched by position.
    for (double v : {Etalon, Sensor, kuA, uaE, uaM, ua, ub, uc, u})
        out << QString::number(v, 'g', 15).replace(u'.', u',');
    return out;
}

QStringList RCvCalcDetail::SquareCaptions()
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
}

QStringList RCvCalcDetail::SquareTexts() const
{
    QStringList out;
    for (double v : Squares)
        out << QString::number(v, 'f', 10).replace(u'.', u',');
    return out;
}

namespace {

double Mean(const QList<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.isEmpty() ? 0 : s / v.size();
}

double SumSquares(const QList<double>& v, double mean)
{
    double s = 0;
    for (double x : v)
        s += (x - mean) * (x - mean);
    return s;
}

}  // namespace

RCvCalcResult CvCalculate(const RCvCalcInput& in)
{
    RCvCalcResult r;
    const auto nE = in.Etalon.size(), nS = in.Sensor.size();
    // A single reference reading is allowed as a special case; otherwise both series need at least
    // four. One reference reading with five sensor readings passes here and is refused by the
    // count comparison below.
    if (!((nE >= 4 && nS >= 4) || nE == 1)) {
        r.Error = QString::fromUtf8(kCvTooFewReadings);
        return r;
    }
    if (nE != nS) {
        r.Error = QString::fromUtf8(kCvDifferentCounts);
        return r;
    }
    // Every input is checked before anything is computed: a value that is no
    // number must never reach a certificate.
    std::array<double, 6> unc{};
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            continue;  // unc_4 is computed here
        const auto v = CvParseNumber(in.Unc[i]);
        if (!v) {
            r.Error = QStringLiteral("Nejistota unc_%1 \"%2\" není číslo, výpočet nelze provést.")
                          .arg(i + 1)
                          .arg(in.Unc[i].trimmed());
            return r;
        }
        unc[i] = *v;
    }
    const double k = CvSmallSampleFactor(static_cast<int>(nE));

    // The field's instability is the range of the reference readings.
    double largest = in.Etalon.first(), smallest = in.Etalon.first();
    for (double x : in.Etalon) {
        largest = std::max(largest, x);
        smallest = std::min(smallest, x);
    }
    const int d5 = CvDecimalPlaces(in.Unc[4]);
    const int d6 = CvDecimalPlaces(in.Unc[5]);
    // The range is rounded to the decimals of unc_5 and read back from its text, so the
    // computation uses the same value that is returned: a range of 0.014 with two decimals counts
    // as 0.01.
    r.unc_4 = CvFormatFixed(std::fabs(largest - smallest), d5);
    unc[3] = *CvParseNumber(r.unc_4);

    const double sqrt3 = std::sqrt(3.0);
    std::array<double, 6> u{};
    for (int i = 0; i < 6; ++i) {
        u[i] = unc[i] / (i == 0 ? 2.0 : sqrt3);
        r.Detail.Squares[i] = u[i] * u[i];
    }

    // With one reading m * (m - 1) would be 0 and the scatter 0/0. The substitute 50 keeps the
    // divisor at 2450, so uaE and uaM come out as 0.
    const double m = nE == 1 ? 50.0 : static_cast<double>(nE);
    const double E = Mean(in.Etalon);
    const double S = Mean(in.Sensor);
    const double uaE = k * std::sqrt(SumSquares(in.Etalon, E) / (m * (m - 1)));
    const double uaM = k * std::sqrt(SumSquares(in.Sensor, S) / (m * (m - 1)));
    const double ua = std::sqrt(uaE * uaE + uaM * uaM);
    double sumB = 0;
    for (double sq : r.Detail.Squares)
        sumB += sq;
    const double ub = std::sqrt(sumB);
    const double uc = std::sqrt(ua * ua + ub * ub);
    const double uu = 2.0 * uc;
    r.Detail.Etalon = E;
    r.Detail.Sensor = S;
    r.Detail.kuA = k;
    r.Detail.uaE = uaE;
    r.Detail.uaM = uaM;
    r.Detail.ua = ua;
    r.Detail.ub = ub;
    r.Detail.uc = uc;
    r.Detail.u = uu;

    r.result_etalon = CvFormatFixed(E, d5);
    r.result_sensor = CvFormatFixed(S, d6);
    // Both means are rounded before the subtraction: 20.06 and 19.94 at one decimal give 20.1 -
    // 19.9 = 0.2, where the raw difference would round to 0.1.
    const double error = CvRoundHalfAway(S, d6) - CvRoundHalfAway(E, d5);
    // 0.4 of the last decimal rounds the uncertainty up to the next step.
    if (in.UncResolution) {
        // With two decimals, 0.0312 + 0.004 = 0.0352 rounds to 0.04. The sensor's resolution,
        // taken from unc_6, also sets the decimals of the error.
        r.result_unc = CvFormatFixed(CvRoundHalfAway(0.4 / std::pow(10.0, d6) + uu, d6), d6);
        r.result_error = CvFormatFixed(error, d6);
    } else {
        // The same steps in the reference's resolution, taken from unc_5.
        r.result_unc = CvFormatFixed(CvRoundHalfAway(0.4 / std::pow(10.0, d5) + uu, d5), d5);
        r.result_error = CvFormatFixed(error, d5);
    }
    r.result_unc = CvCutSignificant(r.result_unc);
    return r;
}
