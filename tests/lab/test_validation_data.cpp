// The computations of validation charts and measurement files: statistics
// over visible sensors with gaps, the footer, the text placeholders, the two
// exports byte for byte, the three file formats and the port rule.
#include "lab/u_validation_data.h"

#include "core/util/u_string_utils.h"

#include <gtest/gtest.h>

namespace {

// All test times fall in June 2024, so a day and a time of day are enough.
QDateTime T(int day, int h, int m, int s = 0) { return QDateTime(QDate(2024, 6, day), QTime(h, m, s)); }

// Rows a minute apart from 1.6.2024 8:00 with values given per row for the
// first sensors; the rest stay gaps.
RValRows Rows(const std::vector<std::vector<double>>& values)
{
    RValRows rows;
    for (size_t k = 0; k < values.size(); ++k) {
        RValRow r;
        r.RecNo = qint64(k + 1);
        // The row index becomes the minute, so more than 60 rows would give invalid times.
        r.Time = T(1, 8, int(k));
        // The inner lists must not be longer than kValSensors, the number of values in a row.
        for (size_t i = 0; i < values[k].size(); ++i)
            r.P[i] = values[k][i];
        rows.push_back(r);
    }
    return rows;
}

// Turns the UTF-8 texts of the case tables, with Czech letters and the degree sign, into QString.
QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(ValidationData, StatisticsOverVisibleSensorsWithGaps)
{
    // Sensors 0..10; 3 and A hidden hold the extremes that must not count;
    // A1 and A5 share the minimum; sensor 2 has a gap that is no 0.
    std::vector<std::vector<double>> v(4, std::vector<double>(11, 5.0));
    v[0][1] = 1.0;
    v[2][5] = 1.0;
    v[1][3] = -40.0;
    v[1][10] = 90.0;
    v[3][2] = NAN;
    // The 7.0 stays below the maximum of 8.5 and matters only for the average of sensor 2.
    v[0][2] = 7.0;
    v[1][7] = 8.5;
    const RValRows rows = Rows(v);
    // The two empty times are the stable start and end, the last argument is the list of hidden
    // sensors.
    const RValStatistics st = ValComputeStatistics(rows, T(1, 8, 0), T(1, 8, 3), {}, {}, QStringLiteral("3A"));
    EXPECT_EQ(st.value_min, U("1,0 °C"));
    EXPECT_EQ(st.value_max, U("8,5 °C"));
    EXPECT_EQ(st.value_min_sensor, QStringLiteral("A1, A5"));
    EXPECT_EQ(st.value_max_sensor, QStringLiteral("A7"));
    // Sensor 2 averages (7 + 5 + 5) / 3 over its three values; sensors 11..15
    // have no values and do not count: mean of the nine sensor averages.
    const double avg2 = 17.0 / 3, avg1 = 16.0 / 4, avg5 = 16.0 / 4, avg7 = 23.5 / 4;
    // The sum is 44.54 and the mean 4.95. Counting the gap of sensor 2 as 0 would give it 17 / 4 =
    // 4.25 and a mean of 4.79, which one decimal place still tells apart.
    const double mean = (5.0 + avg1 + avg2 + 5.0 + avg5 + 5.0 + avg7 + 5.0 + 5.0) / 9;
    EXPECT_EQ(st.value_avg, ValFormat1(mean) + U(" °C"));
    // Stable times both 0: stable texts stay empty.
    EXPECT_TRUE(st.value_min_stable.isEmpty());
    EXPECT_TRUE(st.value_avg_stable.isEmpty());
    EXPECT_TRUE(st.value_min_s_sensor.isEmpty());
}

TEST(ValidationData, StatisticsWindowAndStableWindow)
{
    // One sensor with the values 1 to 5 at 8:00 to 8:04, so each expected text shows which rows
    // were taken.
    const RValRows rows = Rows({{1}, {2}, {3}, {4}, {5}});
    struct Case {
        // Start and end of the window, then start and end of the stable window. Both ends are
        // inclusive: stable 8:01 to 8:02 takes the values 2 and 3. A stable end without a start
        // gives empty stable texts, and a window without rows gives empty texts, not zeros.
        QDateTime s, e, sf, st;
        const char *mn, *mx, *avg, *smn, *smx;
    } cases[] = {
        {T(1, 8, 0), T(1, 8, 4), T(1, 8, 1), T(1, 8, 2), "1,0 °C", "5,0 °C", "3,0 °C", "2,0 °C", "3,0 °C"},
        {T(1, 8, 1), T(1, 8, 3), {}, T(1, 8, 2), "2,0 °C", "4,0 °C", "3,0 °C", "", ""},
        {T(1, 9, 0), T(1, 9, 30), {}, {}, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const RValStatistics st = ValComputeStatistics(rows, c.s, c.e, c.sf, c.st, QString());
        EXPECT_EQ(st.value_min, U(c.mn));
        EXPECT_EQ(st.value_max, U(c.mx));
        EXPECT_EQ(st.value_avg, U(c.avg));
        EXPECT_EQ(st.value_min_stable, U(c.smn));
        EXPECT_EQ(st.value_max_stable, U(c.smx));
    }
}

TEST(ValidationData, FooterAndDuration)
{
    // The period crosses midnight: one day and 2:05:03. Hours run on past 24 instead of turning
    // into days.
    const QDateTime s(QDate(2024, 6, 1), QTime(8, 0, 0)), e(QDate(2024, 6, 2), QTime(10, 5, 3));
    EXPECT_EQ(ValDurationText(s, e), QStringLiteral("26:05:03"));
    // The flag selects the language of the footer, Czech for false and English for true; the date
    // format is the same in both.
    EXPECT_EQ(ValFooterText(s, e, false),
              U("Začátek měření: 01.06.2024 08:00:00, konec měření: 02.06.2024 10:05:03, doba měření: 26:05:03"));
    EXPECT_EQ(ValFooterText(s, e, true), QStringLiteral("Start: 01.06.2024 08:00:00, end: 02.06.2024 10:05:03, period: 26:05:03"));
}

TEST(ValidationData, SensorDigits)
{
    // A sensor is named by "A" and its number as a hexadecimal digit, so sensor 10 is "AA".
    EXPECT_EQ(ValSensorName(10), QStringLiteral("AA"));
    // Hidden sensors are a string with one such digit each, matched in either case.
    EXPECT_TRUE(ValSensorHidden(QStringLiteral("3a"), 10));
    // Showing a sensor takes its digit out, hiding one adds it; the other digits stay.
    EXPECT_EQ(ValSetSensorHidden(QStringLiteral("3A"), 3, false), QStringLiteral("A"));
    EXPECT_EQ(ValSetSensorHidden(QStringLiteral("A"), 15, true), QStringLiteral("AF"));
}

TEST(ValidationData, Placeholders)
{
    // A freezer cooling down: sensor 0 reaches -25 at point 3, sensor 1 at
    // point 4 and -30 never; sensor 2 hidden reaches both at once.
    std::array<RValSeries, kValSensors> series;
    // Points follow every 90 seconds: 7:50:00, 7:51:30, 7:53:00, 7:54:30, 7:56:00, 7:57:30 and
    // 7:59:00.
    const QDateTime t0(QDate(2024, 6, 3), QTime(7, 50, 0));  // a Monday
    const double v0[] = {10, -5, -20, -26, -27, -28, -29};
    // Sensor 1 hits -25 exactly at 7:56, so the limit itself counts as reached.
    const double v1[] = {12, 0, -10, -20, -25.0, -29, -29};
    // Sensor 12 never gets near -25 but is active, and the expected texts show that it does not
    // keep the -25 placeholders from being filled.
    const double v12[] = {1, 2, 3, 4, 5, 6, 7};
    for (int k = 0; k < 7; ++k) {
        const QDateTime t = t0.addSecs(k * 90);
        series[0].Time << t, series[0].Value << v0[k];
        series[1].Time << t, series[1].Value << v1[k];
        series[2].Time << t, series[2].Value << -50.0;
        series[12].Time << t, series[12].Value << v12[k];
    }
    // Sensor 2 is left at the default of Active. Were it active, its -50 would be printed for #2,
    // which must stay in the text as it is.
    series[0].Active = series[1].Active = series[12].Active = true;
    // 7:54:50 is 20 seconds after point 3 and 70 before point 4, so the nearest index is 3.
    const QDateTime D = t0.addSecs(3 * 90 + 20);
    const int I = ValNearestIndex(series[0].Time, D);
    EXPECT_EQ(I, 3);
    const QDateTime s(QDate(2024, 6, 3), QTime(7, 45, 9)), e(QDate(2024, 6, 3), QTime(9, 5, 0));
    // The -25 cases count from the first point, not from the start time s: 7:56 less 7:50 is 6
    // minutes, where 7:45:09 would give more than 10. The slower of sensors 0 and 1 decides. A
    // limit that is never reached gives zeros. #12 has to be read as sensor 12, not as #1 followed
    // by a 2.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"#D / #d", "3.6.2024 / 3.6.2024"},
        {"#W", "pondělí"},
        {"#T #H #M", "7:54 7 54"},
        {"#Z-#K", "7:45-9:05"},
        {"#SZ #SK", "7:45:09 9:05:00"},
        {"#C-25 #P-25 #SC-25 #SP-25", "6 7:56 6:00 7:56:00"},
        {"#C-30 #P-30 #SP-30", "0 0:00 0:00:00"},
        {"A0=#0 A1=#1 A2=#2 AC=#12", "A0=-26,0 A1=-20,0 A2=#2 AC=4,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValReplacePlaceholders(U(c.in), D, I, s, e, series), U(c.out)) << c.in;
}

TEST(ValidationData, ExportValByteExactWithGaps)
{
    RValRows rows = Rows({{20.5, -3.25}, {20.0, NAN}, {19.75, 1e-3}});
    const QByteArray out = ValExportVal(rows);
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, nothing after the last CR LF
    EXPECT_TRUE(out.endsWith("\r\n"));
    // Splitting at the line feed leaves the carriage return on each line, so it is part of the
    // expected bytes.
    EXPECT_EQ(lines[0], ToAnsi(ValExportValHeader()) + '\r');
    EXPECT_TRUE(lines[0].startsWith(ToAnsi(U("číslo záznamu,číslo zákazníka,datum a čas,hodnota 0,stav 0,hodnota 1,"))));
    EXPECT_TRUE(lines[0].endsWith("hodnota 15,stav 15\r"));
    EXPECT_EQ(lines[0].at(0), '\xE8');  // č in windows-1250
    // Sensors 2 to 15 have no values: each adds an empty value and the state 1. Data lines
    // therefore end in a comma, while the header does not.
    QByteArray tail;
    for (int i = 2; i < 16; ++i)
        tail += ",1,";
    EXPECT_EQ(lines[1], QByteArray("1,900,1.6.2024 8:00:00,20.5,1,-3.25,1,") + tail + '\r');
    EXPECT_EQ(lines[2], QByteArray("2,900,1.6.2024 8:01:00,20,1,,1,") + tail + '\r');
    // Numbers are written in short form with a decimal point: 20.0 as 20 in the line before, and
    // 1e-3 as 0.001 without an exponent.
    EXPECT_EQ(lines[3], QByteArray("3,900,1.6.2024 8:02:00,19.75,1,0.001,1,") + tail + '\r');
}

TEST(ValidationData, ExportCsvSkipsHiddenSensorsAndWindow)
{
    std::vector<std::vector<double>> v(3, std::vector<double>(16, 1.5));
    // Row 1 is the first one inside the window, so this gap has to show up in the first exported
    // line.
    v[1][4] = NAN;
    const QByteArray out = ValExportCsv(Rows(v), T(1, 8, 1), T(1, 8, 2), QStringLiteral("3A"));
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 4);
    // A3 and AA are missing from the header as well as from the rows, which keeps the columns
    // aligned.
    EXPECT_EQ(lines[0], "datum a cas;A0;A1;A2;A4;A5;A6;A7;A8;A9;AB;AC;AD;AE;AF;\r");
    // The fourth field is A4 because A3 is hidden, and its gap leaves the field empty.
    EXPECT_EQ(lines[1], "1.6.2024 8:01:00;1,5;1,5;1,5;;1,5;1,5;1,5;1,5;1,5;1,5;1,5;1,5;1,5;1,5;\r");
}

TEST(ValidationData, CommaTimeField)
{
    // Fields are counted from 1. With two fields beginning with "datum" the later one wins, hence
    // 4 in the third case; without a usable one the result is 3.
    const struct {
        const char* header;
        int t;
    } cases[] = {
        {"číslo záznamu,číslo zákazníka,datum a čas,hodnota 0,stav 0", 3},
        {"a,b,c,d", 3},
        {"n,datum,x,datum cas,y", 4},
        {"a,b,c,d,e,f,g,datum", 3},  // only fields 1 to 7 count
        {"a,Datum,b", 3},            // compared exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValCommaTimeField(U(c.header)), c.t) << c.header;
}

TEST(ValidationData, CommaFileFieldsAndBadLines)
{
    QStringList lines{U("číslo záznamu,číslo zákazníka,datum a čas,hodnota 0,stav 0,hodnota 1,stav 1,hodnota 2,stav 2")};
    lines << QStringLiteral("1,900,1.6.2024 8:00:00,20.5,1,x,1,,1")
          << QStringLiteral("2,900,garbage,20.5,1,1,1,2,1") << QString()
          << QStringLiteral("3,900,1.6.2024 8:02:00,-1.25,1,2,1,3,1");
    // The bad time loses its whole line, while a bad value loses only itself. The empty line
    // yields neither a row nor an error.
    const RValImport r = ValParseComma(lines);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].Time, T(1, 8, 0));
    EXPECT_DOUBLE_EQ(r.Rows[0].P[0], 20.5);
    // Unreadable text becomes -99 so that it can be told from a value that was never there.
    EXPECT_DOUBLE_EQ(r.Rows[0].P[1], -99.0);  // not a number
    EXPECT_TRUE(std::isnan(r.Rows[0].P[2]));  // empty: a gap
    // The record number comes from the line's first field, not from its position among the
    // accepted rows.
    EXPECT_EQ(r.Rows[1].RecNo, 3);
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].startsWith(U(" Chyba při importu na řádku: 3, ")));
    EXPECT_TRUE(r.Errors[0].endsWith(QStringLiteral("[2,900,garbage,20.5,1,1,1,2,1]")));

    // Without a header field beginning with "datum" the time is field 3 as well.
    const RValImport plain = ValParseComma({QStringLiteral("a,b,c"), QStringLiteral("7,1,2.6.2024 9:00:00,4.5,0,5.5")});
    ASSERT_EQ(plain.Rows.size(), 1u);
    EXPECT_EQ(plain.Rows[0].Time, T(2, 9, 0));
    EXPECT_DOUBLE_EQ(plain.Rows[0].P[1], 5.5);
}

TEST(ValidationData, DmFileAndNames)
{
    QStringList lines;
    // Eleven lines stand before the data in this format and are skipped unread.
    for (int k = 0; k < 11; ++k)
        lines << QStringLiteral("hlavicka %1;;").arg(k);
    // The time is the fifth field, and pairs of value and state follow it, with a decimal comma in
    // the values.
    QString line = QStringLiteral("1;a;b;c;1.6.2024 8:00:00");
    for (int i = 0; i < 16; ++i)
        line += QStringLiteral(";%1;1").arg(i == 2 ? QStringLiteral("x") : QStringLiteral("%1,5").arg(i));
    lines << line;
    const RValImport r = ValParseDm(lines);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].Time, T(1, 8, 0));
    EXPECT_DOUBLE_EQ(r.Rows[0].P[0], 0.5);
    EXPECT_DOUBLE_EQ(r.Rows[0].P[2], -99.0);
    EXPECT_DOUBLE_EQ(r.Rows[0].P[15], 15.5);

    // Only the file name counts, not its folder, and "DM_" must be in capitals; the bare prefix is
    // enough.
    const struct {
        const char* path;
        bool dm;
    } names[] = {{"/tmp/DM_export.txt", true}, {"/tmp/dm_export.txt", false}, {"/tmp/DM_x/export.txt", false},
                 {"export.txt", false},         {"DM_", true}};
    for (const auto& n : names)
        EXPECT_EQ(ValIsDmFileName(QLatin1String(n.path)), n.dm) << n.path;
}

TEST(ValidationData, ExportValReadsBackEqual)
{
    RValRows rows = Rows({{20.5, NAN, -3.125}, {NAN, 1.0 / 3, 0}, {-30.25, 7, 1e6}});
    // A value in the last sensor after a run of gaps shows that empty fields keep their places.
    rows[1].P[15] = 2.5;
    const RValImport back = ValParseComma(ValSplitLines(ValExportVal(rows)));
    ASSERT_TRUE(back.Errors.isEmpty());
    ASSERT_EQ(back.Rows.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(back.Rows[k].Time, rows[k].Time);
        EXPECT_EQ(back.Rows[k].RecNo, qint64(k + 1));
        for (int i = 0; i < kValSensors; ++i) {
            // NaN equals nothing, itself included, so gaps need a check of their own.
            if (std::isnan(rows[k].P[i]))
                EXPECT_TRUE(std::isnan(back.Rows[k].P[i])) << k << " " << i;
            else
                EXPECT_DOUBLE_EQ(back.Rows[k].P[i], rows[k].P[i]) << k << " " << i;
        }
    }
}

TEST(ValidationData, ReplaceValuesTakesTheLineOfEachRowsTime)
{
    RValRows rows = Rows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    const QStringList file{QStringLiteral("n,c,datum,h0,s0,h1,s1"), QStringLiteral("1,9,1.6.2024 8:01:00,11,1,21,1"),
                           QStringLiteral("2,9,1.6.2024 8:02:00,12,1,x,1"), QStringLiteral("3,9,zzz,0,0,0,0"),
                           QStringLiteral("4,9,1.6.2024 8:03:00,13,1,23,1")};
    QStringList errors;
    // The 2 is the first sensor to be replaced: the file's first value goes to sensor 2 and its
    // second to sensor 3.
    ValReplaceValues(rows, file, 2, errors);
    // The file has no lines for 8:00 and 8:04, so rows 0 and 4 keep their zeros. The "x" at 8:02
    // becomes -99 in sensor 3 only.
    const double want2[] = {0, 11, 12, 13, 0}, want3[] = {0, 21, -99, 23, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(rows[k].P[2], want2[k]) << k;
        EXPECT_DOUBLE_EQ(rows[k].P[3], want3[k]) << k;
        // Sensors below the first replaced one must stay as they were.
        EXPECT_DOUBLE_EQ(rows[k].P[1], 0) << k;
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(U(" Chyba při importu na řádku: 3, ")));
}

TEST(ValidationData, LabPortRule)
{
    // Only the first address gets the first port. Loopback and an address from another private
    // range get the second, so the rule is not a general test for private networks.
    const struct {
        const char* ip;
        int port;
    } cases[] = {{"192.168.1.10", 5432}, {"10.0.0.1", 60019}, {"0.0.0.0", 60019}, {"127.0.0.1", 60019}};
    for (const auto& c : cases)
        EXPECT_EQ(CvLabPortFor(QLatin1String(c.ip), 5432, 60019), c.port) << c.ip;
}
