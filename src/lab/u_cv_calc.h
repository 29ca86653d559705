#pragma once
// The calibration computation of one calibration point: the means of the
// reference and sensor readings, the sensor's error and the expanded
// uncertainty, as printed in the calibration protocol.
//
// Pure functions over plain values, so the data module only reads the point
// and writes the results back. Nothing here touches the processor's
// floating-point environment.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Number of characters after the first decimal separator ("," or ".") of the
// trimmed text; 0 when there is none ("0,01" gives 2).
int CvDecimalPlaces(const QString& aValue);

// A decimal number written with a decimal comma (a point is taken too);
// nullopt when the text is no number.
std::optional<double> CvParseNumber(const QString& text);

// Fixed-point text with a decimal comma ("%.<d>f").
QString CvFormatFixed(double value, int decimals);

// Rounds half away from zero to d decimals.
double CvRoundHalfAway(double x, int d);

// Cuts a number's text to two significant digits without rounding
// ("0,0234" -> "0,023", "1,25" -> "1,2", "0,10" stays).
QString CvCutSignificant(const QString& text);

// Small-sample factor for a count of reference readings.
double CvSmallSampleFactor(int count);

struct RCvCalcInput {
    QList<double> Etalon;   // reference readings
    QList<double> Sensor;   // readings of the calibrated sensor
    std::array<QString, 6> Unc;  // unc_1 .. unc_6 as stored (unc_4 is replaced)
    bool UncResolution = true;
};

// The nine values of the first detail list ("Etalon" .. "u") and the six
// squares of the second ("1" .. "6").
struct RCvCalcDetail {
    double Etalon = 0, Sensor = 0, kuA = 0, uaE = 0, uaM = 0, ua = 0, ub = 0, uc = 0, u = 0;
    std::array<double, 6> Squares{};
    // Captions and texts in the order the calibration tab shows them.
    static QStringList Captions();
    QStringList Texts() const;
    static QStringList SquareCaptions();
    QStringList SquareTexts() const;
};

struct RCvCalcResult {
    // Empty when the point computed; otherwise the Czech reason, and nothing
    // of the point may be written.
    QString Error;
    QString unc_4;
    QString result_etalon;
    QString result_sensor;
    QString result_error;
    QString result_unc;
    RCvCalcDetail Detail;
};

extern const char* const kCvTooFewReadings;      // " Nelze spočítat málo měření."
extern const char* const kCvDifferentCounts;     // " Nelze spočítat, rozdílný počet měření."

RCvCalcResult CvCalculate(const RCvCalcInput& in);
