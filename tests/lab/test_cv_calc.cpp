// The calibration computation on plain values: the worked example, the
// refusals, the cut of the uncertainty and the edge cases of the readings.
#include "lab/u_cv_calc.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

namespace {

// Unc[i] stands for unc_(i+1). The fourth text, 9,99, is far off on purpose: if it were used
// instead of the reference range, the expected figures would not come out.
RCvCalcInput Example(bool resolution)
{
    RCvCalcInput in;
    in.Etalon = {20.00, 20.02, 20.04, 20.02};
    in.Sensor = {20.1, 20.2, 20.2, 20.2};
    in.Unc = {QStringLiteral("0,04"), QStringLiteral("0,02"), QStringLiteral("0,03"), QStringLiteral("9,99"),
              QStringLiteral("0,01"), QStringLiteral("0,1")};
    in.UncResolution = resolution;
    return in;
}

}  // namespace

TEST(CvCalc, WorkedExampleWithAndWithoutResolution)
{
    for (bool resolution : {true, false}) {
        SCOPED_TRACE(resolution);
        const RCvCalcResult r = CvCalculate(Example(resolution));
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(r.unc_4, QStringLiteral("0,04"));  // the reference range replaces the typed 9,99
        // Four readings take the factor 1.7, as in the table of the helper test below.
        EXPECT_DOUBLE_EQ(r.Detail.kuA, 1.7);
        EXPECT_NEAR(r.Detail.Etalon, 20.02, 1e-12);
        EXPECT_NEAR(r.Detail.Sensor, 20.175, 1e-12);
        // The squared deviations sum to 0.0008, and 1.7 * sqrt(0.0008 / 12) = 0.01388, where 12 is
        // 4 * 3. For the sensor the sum is 0.0075, which gives 1.7 * 0.025 = 0.0425.
        EXPECT_NEAR(r.Detail.uaE, 0.01388, 5e-6);
        EXPECT_NEAR(r.Detail.uaM, 0.0425, 5e-6);
        EXPECT_NEAR(r.Detail.ua, 0.04471, 5e-6);
        // The figure agrees with halving 0.04, dividing 0.02, 0.03, 0.04, 0.01 and 0.1 by the root
        // of 3, and taking the root of the summed squares, 0.0047333. Joined with ua this gives
        // uc, and u is twice uc.
        EXPECT_NEAR(r.Detail.ub, 0.06880, 5e-6);
        EXPECT_NEAR(r.Detail.uc, 0.08205, 5e-6);
        EXPECT_NEAR(r.Detail.u, 0.1641, 5e-5);
        EXPECT_EQ(r.result_etalon, QStringLiteral("20,02"));
        EXPECT_EQ(r.result_sensor, QStringLiteral("20,2"));
        // 0.1641 becomes 0,17 where rounding to nearest would give 0,16, so the uncertainty is
        // expected to go upwards. With the resolution it keeps one decimal, as 0,1 has, hence 0,2.
        EXPECT_EQ(r.result_unc, resolution ? QStringLiteral("0,2") : QStringLiteral("0,17"));
        // The error comes from the rounded means: 20.2 - 20.02 = 0.18, shown as 0,2 at one
        // decimal. The raw means would give 0.155.
        EXPECT_EQ(r.result_error, resolution ? QStringLiteral("0,2") : QStringLiteral("0,18"));
        // The detail lists in the calibration tab's order and form.
        EXPECT_EQ(RCvCalcDetail::Captions().first(), QStringLiteral("Etalon"));
        EXPECT_EQ(RCvCalcDetail::Captions().last(), QStringLiteral("u"));
        EXPECT_EQ(r.Detail.Texts().at(2), QStringLiteral("1,7"));
        EXPECT_EQ(r.Detail.SquareTexts().at(0), QStringLiteral("0,0004000000"));
    }
}

TEST(CvCalc, SingleReadingsUseTypeBOnly)
{
    RCvCalcInput in = Example(true);
    in.Etalon = {20.0};
    in.Sensor = {20.3};
    const RCvCalcResult r = CvCalculate(in);
    ASSERT_TRUE(r.Error.isEmpty());
    // One reading has no spread, so the factor is 1, both type A parts are zero and u is simply
    // twice ub.
    EXPECT_DOUBLE_EQ(r.Detail.kuA, 1.0);
    EXPECT_DOUBLE_EQ(r.Detail.uaE, 0.0);
    EXPECT_DOUBLE_EQ(r.Detail.uaM, 0.0);
    EXPECT_EQ(r.unc_4, QStringLiteral("0,00"));
    EXPECT_NEAR(r.Detail.u, 2 * r.Detail.ub, 1e-15);
}

TEST(CvCalc, RefusedReadingCountsAndNonNumbers)
{
    struct Case {
        int etalon, sensor;
        // One pair or four pairs pass elsewhere in these tests. 4/3 is reported as too few
        // although the counts differ too, while 5/4 and 1/4, with four sensor readings, are
        // reported as different.
        const char* error;
    } cases[] = {{3, 3, kCvTooFewReadings}, {5, 4, kCvDifferentCounts}, {1, 4, kCvDifferentCounts},
                 {0, 0, kCvTooFewReadings}, {4, 3, kCvTooFewReadings}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.etalon << "/" << c.sensor);
        RCvCalcInput in = Example(true);
        in.Etalon.clear();
        in.Sensor.clear();
        for (int i = 0; i < c.etalon; ++i)
            in.Etalon << 20.0 + i * 0.01;
        for (int i = 0; i < c.sensor; ++i)
            in.Sensor << 20.1;
        const RCvCalcResult r = CvCalculate(in);
        EXPECT_EQ(r.Error, QString::fromUtf8(c.error));
        EXPECT_TRUE(r.result_unc.isEmpty());
    }
    // An input that is no number is refused by name, never computed as -999.
    for (int field : {0, 1, 2, 4, 5}) {
        RCvCalcInput in = Example(true);
        // Index 3 is not tried, because unc_4 is replaced and its text never counts. The message
        // has to use the field's number: index 4 is reported as unc_5.
        in.Unc[field] = QStringLiteral("0,0x");
        const RCvCalcResult r = CvCalculate(in);
        EXPECT_TRUE(r.Error.contains(QStringLiteral("unc_%1").arg(field + 1))) << r.Error.toStdString();
        EXPECT_TRUE(r.result_unc.isEmpty() && r.unc_4.isEmpty());
    }
}

TEST(CvCalc, WholeNumberResolutionAndHighValues)
{
    RCvCalcInput in = Example(true);
    // A resolution without decimals rounds 20.175 to 20. The error, 20 - 20.02 = -0.02, then has
    // to print as 0 and not as -0.
    in.Unc[5] = QStringLiteral("1");
    const RCvCalcResult whole = CvCalculate(in);
    ASSERT_TRUE(whole.Error.isEmpty());
    EXPECT_EQ(whole.result_sensor, QStringLiteral("20"));
    EXPECT_EQ(whole.result_error, QStringLiteral("0"));

    // Readings near standard pressure: the spread, not the size, decides.
    RCvCalcInput p = Example(false);
    // Squares of such readings are near 1e10, where a double has steps of about 2e-6. Subtracting
    // sums of squares could blur a spread of 0.0002 beyond the tolerance below.
    p.Etalon = {101325.01, 101325.02, 101325.03, 101325.02};
    p.Sensor = {101325.1, 101325.2, 101325.2, 101325.3};
    const RCvCalcResult r = CvCalculate(p);
    ASSERT_TRUE(r.Error.isEmpty());
    // Independent figures: mean 101325.02, spread sums 0.0002 and 0.02.
    EXPECT_NEAR(r.Detail.uaE, 1.7 * std::sqrt(0.0002 / 12), 1e-7);
    EXPECT_NEAR(r.Detail.uaM, 1.7 * std::sqrt(0.02 / 12), 1e-7);
    EXPECT_EQ(r.result_etalon, QStringLiteral("101325,02"));
    EXPECT_EQ(r.unc_4, QStringLiteral("0,02"));
}

TEST(CvCalc, LeavesTheRoundingModeAlone)
{
    // The same answer is expected when the caller rounds downwards, and the caller's mode has to
    // survive the call.
    for (int mode : {FE_TONEAREST, FE_DOWNWARD}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const RCvCalcResult r = CvCalculate(Example(true));
        EXPECT_EQ(std::fegetround(), mode);
        EXPECT_EQ(r.result_unc, QStringLiteral("0,2"));
    }
    // The rounding mode belongs to the thread and would otherwise carry over into later tests.
    std::fesetround(FE_TONEAREST);
}

TEST(CvCalc, HelpersOnTheirEdgeCases)
{
    // Two significant digits are kept and the rest is dropped, not rounded: -0,0456 gives -0,045.
    // Leading zeros do not count, and a final zero as in 0,10 stays.
    const std::pair<const char*, const char*> cuts[] = {
        {"0,0234", "0,023"}, {"0,10", "0,10"}, {"1,25", "1,2"}, {"0,17", "0,17"}, {"-0,0456", "-0,045"}};
    for (const auto& [in, out] : cuts)
        EXPECT_EQ(CvCutSignificant(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    const std::pair<const char*, int> places[] = {{"0,01", 2}, {"0,1", 1}, {"1", 0}, {" 0.001 ", 3}, {"", 0}};
    for (const auto& [in, d] : places)
        EXPECT_EQ(CvDecimalPlaces(QString::fromLatin1(in)), d) << in;
    // Values are rounded by size and then given their sign, so -0.1251 mirrors 0.1251, and -0.0049
    // ends at zero.
    const std::pair<double, double> rounds[] = {{0.1251, 0.13}, {-0.1251, -0.13}, {0.2041, 0.20}, {-0.0049, 0.0}};
    for (const auto& [x, r] : rounds)
        EXPECT_NEAR(CvRoundHalfAway(x, 2), r, 1e-12) << x;
    const std::pair<int, double> factors[] = {{1, 1.0}, {2, 7.0}, {4, 1.7}, {10, 1.0}, {11, 1.0}};
    for (const auto& [n, k] : factors)
        EXPECT_DOUBLE_EQ(CvSmallSampleFactor(n), k) << n;
    EXPECT_FALSE(CvParseNumber(QStringLiteral("abc")).has_value());
    // Both the decimal comma and surrounding spaces are accepted.
    EXPECT_DOUBLE_EQ(*CvParseNumber(QStringLiteral(" 0,04 ")), 0.04);
}
