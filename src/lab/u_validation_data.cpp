/*
 * Turns measurement files into rows and rows into statistics, protocol texts and export files. An
 * import runs through ValSplitLines and then ValParseComma or ValParseDm; the rows go on to
 * ValComputeStatistics, ValExportCsv or ValExportVal, while ValReplaceValues overwrites two
 * sensors in rows already read. NaN stands for a gap throughout: statistics skip it and exports
 * leave the field empty. Hidden sensors are passed as a text of their hexadecimal digits. The
 * functions keep no state between calls.
 */
#include "lab/u_validation_data.h"

#include "core/util/u_string_utils.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// A stored time of 0 (or none) means "not set".
bool IsSet(const QDateTime& t) { return t.isValid() && t.date().year() > 1900; }

// Fields count from 1, as in the file layouts. Past the end the result is empty, so a short line
// yields gaps and no bad index.
QString Field(const QStringList& f, int oneBased) { return oneBased >= 1 && oneBased <= f.size() ? f[oneBased - 1] : QString(); }

}  // namespace

// Sensor 10 gives "A". Up to sensor 15 the result is one character, which the search in
// ValSensorHidden depends on.
QString ValSensorDigit(int i) { return QString::number(i, 16).toUpper(); }

QString ValSensorName(int i) { return QStringLiteral("A") + ValSensorDigit(i); }

bool ValSensorHidden(const QString& invisibleelement, int i)
{
    // The text "3A" hides sensors 3 and 10.
    return invisibleelement.contains(ValSensorDigit(i), Qt::CaseInsensitive);
}

QString ValSetSensorHidden(const QString& invisibleelement, int i, bool hidden)
{
    QString t = invisibleelement;
    // Removed first in both cases, so hiding a sensor twice cannot leave its digit in the text
    // twice: hiding 3 in "3A" gives "A3".
    t.remove(ValSensorDigit(i), Qt::CaseInsensitive);
    if (hidden)
        t += ValSensorDigit(i);
    return t;
}

QString ValDateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("d.M.yyyy H:mm:ss")); }

namespace {

// d.M.yyyy H:mm:ss read digit by digit: a file of 100,000 lines has as many
// times, and the general parser is slow. Anything else: invalid.
QDateTime FastDateTime(QStringView t)
{
    int pos = 0;
    const int n = int(t.size());
    // Reads at most maxDigits digits from pos on and reports whether there were at least
    // minDigits. On failure pos may already have moved, so the caller has to give up.
    const auto number = [&](int minDigits, int maxDigits, int& out) {
        int digits = 0;
        out = 0;
        // isDigit also accepts the digits of other scripts; the limit of 128 keeps the subtraction
        // of '0' within 0 to 9.
        while (pos < n && digits < maxDigits && t[pos].isDigit() && t[pos].unicode() < 128) {
            out = out * 10 + (t[pos].unicode() - '0');
            ++pos;
            ++digits;
        }
        return digits >= minDigits;
    };
    const auto sep = [&](char16_t c) {
        if (pos < n && t[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    int d = 0, m = 0, y = 0, h = 0, mi = 0, se = 0;
    // The parts are read in the order of the text, since each call moves pos on. The last test
    // refuses anything left over, so "5.3.2024 7:05:09.5" is not taken.
    if (!number(1, 2, d) || !sep(u'.') || !number(1, 2, m) || !sep(u'.') || !number(4, 4, y) || !sep(u' ')
        || !number(1, 2, h) || !sep(u':') || !number(2, 2, mi) || !sep(u':') || !number(2, 2, se) || pos != n)
        return {};
    const QDate date(y, m, d);
    const QTime time(h, mi, se);
    // The digits alone let 31.2. or 25 hours through; QDate and QTime refuse them here.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

}  // namespace

// Tries the quick reader first and then the general formats from the longest to the shortest. A
// date alone means midnight; a text that fits none gives an invalid time, which callers must test.
QDateTime ValParseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (const QDateTime fast = FastDateTime(t); fast.isValid())
        return fast;
    for (const char* f : {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yyyy"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// One decimal and a decimal comma: -18.04 gives "-18,0".
QString ValFormat1(double v) { return QString::number(v, 'f', 1).replace(u'.', u','); }

QString ValFloatText(double v, QChar separator)
{
    // The shortest text that reads back as the same number.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (separator != u'.')
        s.replace(u'.', separator);
    return s;
}

// ---------------------------------------------------------------------------
// statistics

namespace {

// Running figures of one sensor in one window. Min and Max mean nothing while Count is 0, so
// Summarize checks Count first.
struct RSensorStat {
    int Count = 0;
    double Min = 0, Max = 0, Sum = 0;
    void Add(double v)
    {
        if (std::isnan(v))
            return;  // a gap is no measurement
        // The first value is taken unseen. Compared with the initial 0, a sensor with nothing but
        // positive values would keep a minimum of 0.
        if (Count == 0 || v < Min)
            Min = v;
        if (Count == 0 || v > Max)
            Max = v;
        Sum += v;
        ++Count;
    }
};

struct RWindowStat {
    QString Min, Max, Avg, MinNames, MaxNames;
};

// Joins the figures of the visible sensors into protocol texts. When none of them has a
// measurement, all the texts stay empty.
RWindowStat Summarize(const std::array<RSensorStat, kValSensors>& st, const QString& invisible)
{
    RWindowStat out;
    bool any = false;
    double mn = 0, mx = 0, avgSum = 0;
    int avgCount = 0;
    for (int i = 0; i < kValSensors; ++i) {
        if (ValSensorHidden(invisible, i) || st[i].Count == 0)
            continue;
        if (!any || st[i].Min < mn)
            mn = st[i].Min;
        if (!any || st[i].Max > mx)
            mx = st[i].Max;
        // The average is taken over the sensors' own averages, so each visible sensor weighs the
        // same however many readings it has: averages of 2 and 4 give 3,0 °C.
        avgSum += st[i].Sum / st[i].Count;
        ++avgCount;
        any = true;
    }
    if (!any)
        return out;
    const QString unit = QString::fromUtf8(" °C");
    out.Min = ValFormat1(mn) + unit;
    out.Max = ValFormat1(mx) + unit;
    out.Avg = ValFormat1(avgSum / avgCount) + unit;
    QStringList mins, maxs;
    // Needs a second pass, because the extremes are known only after the first. Comparing with ==
    // is exact here: mn and mx are copies of these very numbers. Sensors that tie are all named.
    for (int i = 0; i < kValSensors; ++i) {
        if (ValSensorHidden(invisible, i) || st[i].Count == 0)
            continue;
        if (st[i].Min == mn)
            mins << ValSensorName(i);
        if (st[i].Max == mx)
            maxs << ValSensorName(i);
    }
    // The name columns hold 10 characters.
    out.MinNames = mins.join(QStringLiteral(", ")).left(10);
    // "A1, A2, A3" is exactly 10 characters; a fourth name is cut off.
    out.MaxNames = maxs.join(QStringLiteral(", ")).left(10);
    return out;
}

}  // namespace

RValStatistics ValComputeStatistics(const RValRows& rows, const QDateTime& s, const QDateTime& e,
                                    const QDateTime& stableFrom, const QDateTime& stableTo,
                                    const QString& invisibleelement)
{
    std::array<RSensorStat, kValSensors> all{}, stable{};
    // Both ends must be set; otherwise the stable figures are left as they are by default.
    const bool withStable = IsSet(stableFrom) && IsSet(stableTo);
    for (const RValRow& r : rows) {
        // Both ends of the window belong to it. A row outside is skipped before the stable test,
        // so the stable figures cover just the part of the stable period that lies inside the
        // window.
        if (!r.Time.isValid() || r.Time < s || r.Time > e)
            continue;
        const bool inStable = withStable && r.Time >= stableFrom && r.Time <= stableTo;
        for (int i = 0; i < kValSensors; ++i) {
            // Hidden sensors are counted here too; Summarize leaves them out.
            all[i].Add(r.P[i]);
            if (inStable)
                stable[i].Add(r.P[i]);
        }
    }
    RValStatistics out;
    const RWindowStat a = Summarize(all, invisibleelement);
    out.value_min = a.Min;
    out.value_max = a.Max;
    out.value_avg = a.Avg;
    out.value_min_sensor = a.MinNames;
    out.value_max_sensor = a.MaxNames;
    if (withStable) {
        const RWindowStat b = Summarize(stable, invisibleelement);
        out.value_min_stable = b.Min;
        out.value_max_stable = b.Max;
        out.value_avg_stable = b.Avg;
        out.value_min_s_sensor = b.MinNames;
        out.value_max_s_sensor = b.MaxNames;
    }
    return out;
}

// Hours are not turned into days: 100,000 seconds give "27:46:40".
QString ValDurationText(const QDateTime& s, const QDateTime& e)
{
    qint64 secs = s.secsTo(e);
    const bool negative = secs < 0;
    // The sign is taken off first, or division and remainder would put a minus into each of the
    // three parts. An end 90 seconds before the start gives "-0:01:30".
    secs = std::abs(secs);
    const QString t = QStringLiteral("%1:%2:%3")
                          .arg(secs / 3600)
                          .arg((secs % 3600) / 60, 2, 10, QLatin1Char('0'))
                          .arg(secs % 60, 2, 10, QLatin1Char('0'));
    return negative ? u'-' + t : t;
}

QString ValFooterText(const QDateTime& s, const QDateTime& e, bool english)
{
    const QString f = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    const QString pattern = english ? QStringLiteral("Start: %1, end: %2, period: %3")
                                    : QString::fromUtf8("Začátek měření: %1, konec měření: %2, doba měření: %3");
    return pattern.arg(s.toString(f), e.toString(f), ValDurationText(s, e));
}

// ---------------------------------------------------------------------------
// placeholders

int ValNearestIndex(const QVector<QDateTime>& time, const QDateTime& d)
{
    if (time.isEmpty())
        return 0;
    int i = 0;
    qint64 best = std::abs(time[0].msecsTo(d));
    while (i + 1 < time.size()) {
        const qint64 next = std::abs(time[i + 1].msecsTo(d));
        // Stops at the first time that is no nearer, so the times must rise strictly. Halfway
        // between two times the earlier one wins. The 0 returned for an empty list is no valid
        // index.
        if (next >= best)
            break;
        best = next;
        ++i;
    }
    return i;
}

// Finds when the last of the active series first came down to the limit: with first hits at
// indexes 4 and 7 the answer is index 7. Gaps are passed over, and a series that does not get
// there has no say.
RValReach ValReach(const std::array<RValSeries, kValSensors>& series, double limit)
{
    int n = -1;
    const RValSeries* first = nullptr;
    for (const RValSeries& s : series) {
        if (!s.Active || s.Value.isEmpty())
            continue;
        if (!first)
            first = &s;
        for (int k = 0; k < s.Value.size(); ++k)
            if (!std::isnan(s.Value[k]) && s.Value[k] <= limit) {
                n = std::max(n, k);
                break;
            }
    }
    RValReach r;
    if (n < 0 || !first)
        return r;
    // The time is taken from the first active series, with the index held to its length, so the
    // series must share one time axis and that Time must not be empty.
    r.Time = first->Time[std::min<int>(n, first->Time.size() - 1)];
    r.SpanSeconds = first->Time[0].secsTo(r.Time);
    return r;
}

QString ValReplacePlaceholders(const QString& text, const QDateTime& D, int I, const QDateTime& windowStart,
                               const QDateTime& windowEnd, const std::array<RValSeries, kValSensors>& series)
{
    QString t = text;
    // Keys match in either case, so "#d" works like "#D".
    const auto rep = [&t](const char* key, const QString& value) {
        t.replace(QLatin1String(key), value, Qt::CaseInsensitive);
    };
    const QLocale cz(QLocale::Czech, QLocale::CzechRepublic);
    const RValReach r25 = ValReach(series, -25), r30 = ValReach(series, -30);
    // A reach time of 0 reads as midnight, as a time of day of 0 does.
    const auto hm = [](const RValReach& r, bool seconds) {
        const QTime tm = r.Time.isValid() ? r.Time.time() : QTime(0, 0);
        return tm.toString(seconds ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"));
    };
    const auto span = [](const RValReach& r, bool seconds) {
        // A negative span counts as 0. For 754 seconds the result is "12", or "12:34" with
        // seconds.
        const qint64 s = std::max<qint64>(0, r.SpanSeconds);
        const QString m = QString::number((s / 60) % 60);
        return seconds ? m + QStringLiteral(":%1").arg(s % 60, 2, 10, QLatin1Char('0')) : m;
    };
    rep("#D", D.toString(QStringLiteral("d.M.yyyy")));
    rep("#W", cz.dayName(D.date().dayOfWeek(), QLocale::LongFormat));
    rep("#T", D.toString(QStringLiteral("H:mm")));
    rep("#H", D.toString(QStringLiteral("H")));
    rep("#M", D.toString(QStringLiteral("mm")));
    rep("#Z", windowStart.toString(QStringLiteral("H:mm")));
    rep("#K", windowEnd.toString(QStringLiteral("H:mm")));
    rep("#C-25", span(r25, false));
    rep("#C-30", span(r30, false));
    rep("#P-25", hm(r25, false));
    rep("#P-30", hm(r30, false));
    rep("#SZ", windowStart.toString(QStringLiteral("H:mm:ss")));
    rep("#SK", windowEnd.toString(QStringLiteral("H:mm:ss")));
    rep("#SC-25", span(r25, true));
    rep("#SC-30", span(r30, true));
    rep("#SP-25", hm(r25, true));
    rep("#SP-30", hm(r30, true));
    // Two-digit sensors first, so "#1" does not eat the start of "#12".
    for (int i = kValSensors - 1; i >= 0; --i) {
        const RValSeries& s = series[size_t(i)];
        if (!s.Active || s.Value.size() <= I || I < 0)
            continue;
        const double v = s.Value[I];
        // The number here is decimal, unlike the sensor labels: sensor 12 is "#12" in the text but
        // AC by name.
        t.replace(u'#' + QString::number(i), std::isnan(v) ? QString() : ValFormat1(v), Qt::CaseInsensitive);
    }
    return t;
}

// ---------------------------------------------------------------------------
// exports

QByteArray ValExportCsv(const RValRows& rows, const QDateTime& s, const QDateTime& e, const QString& invisibleelement)
{
    // The heading and the rows skip the same hidden sensors, otherwise values would slip under the
    // wrong names. Each field, the last one too, ends with a semicolon.
    QString out = QStringLiteral("datum a cas;");
    for (int i = 0; i < kValSensors; ++i)
        if (!ValSensorHidden(invisibleelement, i))
            out += ValSensorName(i) + u';';
    out += QStringLiteral("\r\n");
    for (const RValRow& r : rows) {
        if (!r.Time.isValid() || r.Time < s || r.Time > e)
            continue;
        out += ValDateTimeText(r.Time) + u';';
        for (int i = 0; i < kValSensors; ++i)
            if (!ValSensorHidden(invisibleelement, i))
                out += (std::isnan(r.P[i]) ? QString() : ValFloatText(r.P[i], u',')) + u';';
        out += QStringLiteral("\r\n");
    }
    return ToAnsi(out);
}

// Both marks take the same number, so sensor 0 gives "hodnota 0,stav 0". ValCommaTimeField finds
// the time by the third heading, which begins with "datum".
QString ValExportValHeader()
{
    QString h = QString::fromUtf8("číslo záznamu,číslo zákazníka,datum a čas");
    for (int i = 0; i < kValSensors; ++i)
        h += QStringLiteral(",hodnota %1,stav %1").arg(i);
    return h;
}

// Writes every row and sensor, hidden or not, because the columns are fixed: a value, then its
// state 1. Commas separate the fields, so the values keep a decimal point. ValParseComma can read
// this layout back.
QByteArray ValExportVal(const RValRows& rows)
{
    QString out = ValExportValHeader() + QStringLiteral("\r\n");
    qint64 n = 0;
    for (const RValRow& r : rows) {
        // Rows are numbered from 1 anew; their own RecNo is not used.
        out += QString::number(++n) + QStringLiteral(",900,") + ValDateTimeText(r.Time) + u',';
        for (int i = 0; i < kValSensors; ++i)
            out += (std::isnan(r.P[i]) ? QString() : ValFloatText(r.P[i], u'.')) + QStringLiteral(",1,");
        out += QStringLiteral("\r\n");
    }
    return ToAnsi(out);
}

// ---------------------------------------------------------------------------
// imports

bool ValIsDmFileName(const QString& path) { return QFileInfo(path).fileName().startsWith(QLatin1String("DM_")); }

// Returns the position, counted from 1, of the time column. Of the first seven headings the last
// one beginning with "datum" wins, and without any it is 3. The first value stands right after it.
int ValCommaTimeField(const QString& header)
{
    const QStringList f = header.split(u',');
    int t = 3;
    for (int k = 1; k <= 7 && k <= f.size(); ++k)
        if (f[k - 1].left(5) == QLatin1String("datum"))
            t = k;
    return t;
}

double ValImportValue(const QString& field) { return ValImportValue(QStringView(field)); }

// An empty field is a gap (NaN); a text that cannot be read as a number becomes -99. "21,5" gives
// 21.5.
double ValImportValue(QStringView field)
{
    field = field.trimmed();
    if (field.isEmpty())
        return NAN;
    // A plain decimal number (either separator) read without a copy.
    char buf[64];
    if (field.size() < qsizetype(sizeof buf)) {
        int k = 0;
        bool plain = true;
        for (QChar c : field) {
            const char16_t u = c.unicode();
            if ((u >= '0' && u <= '9') || u == '-' || u == '+' || u == 'e' || u == 'E')
                buf[k++] = char(u);
            else if (u == '.' || u == ',')
                buf[k++] = '.';
            else {
                plain = false;
                break;
            }
        }
        if (plain) {
            double v = 0;
            // from_chars ignores the locale and needs no closing zero. It refuses a leading plus,
            // so "+5" goes the slower way below.
            const auto [end, ec] = std::from_chars(buf, buf + k, v);
            // The whole text must be used up: "1.234,5" became "1.234.5", of which just the start
            // would be read.
            if (ec == std::errc() && end == buf + k)
                return v;
        }
    }
    double v = 0;
    return TryTextToFloat(field.toString(), v) ? v : -99.0;
}

QString ValImportLineError(int lineNo, const QString& error, const QString& line)
{
    return QString::fromUtf8(" Chyba při importu na řádku: %1, %2, \n, [%3]").arg(lineNo).arg(error, line);
}

namespace {

// One data line split into fields; false (with the error) when the record
// number or the time cannot be read: such a line is left out whole.
QStringView FieldView(const QList<QStringView>& f, int oneBased)
{
    return oneBased >= 1 && oneBased <= f.size() ? f[oneBased - 1] : QStringView();
}

// Both positions count from 1. Values stand in every second field, with a state between them: from
// field 4 on, sensor 0 is in field 4 and sensor 1 in field 6. Missing fields become gaps and do
// not spoil the line.
bool ReadLine(const QList<QStringView>& f, int timeField, int firstValue, RValRow& row, QString& error)
{
    bool ok = false;
    const QStringView rec = FieldView(f, 1).trimmed();
    row.RecNo = rec.toLongLong(&ok);
    if (!ok) {
        error = QString::fromUtf8("'%1' není platné celé číslo").arg(rec);
        return false;
    }
    const QStringView tt = FieldView(f, timeField);
    // Tried on the view first, so the usual format costs no copy of the text.
    row.Time = FastDateTime(tt.trimmed());
    if (!row.Time.isValid())
        row.Time = ValParseDateTime(tt.toString());
    if (!row.Time.isValid()) {
        error = QString::fromUtf8("'%1' není platné datum a čas").arg(tt.trimmed());
        return false;
    }
    for (int i = 0; i < kValSensors; ++i)
        row.P[size_t(i)] = ValImportValue(FieldView(f, firstValue + 2 * i));
    return true;
}

}  // namespace

RValImport ValParseComma(const QStringList& lines)
{
    RValImport out;
    if (lines.isEmpty())
        return out;
    out.Rows.reserve(size_t(lines.size()));
    const int t = ValCommaTimeField(lines[0]);
    for (int k = 1; k < lines.size(); ++k) {
        if (lines[k].trimmed().isEmpty())
            continue;
        RValRow row;
        QString error;
        if (ReadLine(QStringView(lines[k]).split(u','), t, t + 1, row, error))
            out.Rows.push_back(row);
        else
            out.Errors << ValImportLineError(k + 1, error, lines[k]);
    }
    return out;
}

// The other file layout: eleven leading lines are skipped, fields are separated by semicolons, the
// time is in field 5 and the values start in field 6. Lines that cannot be read go to Errors, and
// the rest are still imported.
RValImport ValParseDm(const QStringList& lines)
{
    RValImport out;
    for (int k = 11; k < lines.size(); ++k) {
        if (lines[k].trimmed().isEmpty())
            continue;
        RValRow row;
        QString error;
        if (ReadLine(QStringView(lines[k]).split(u';'), 5, 6, row, error))
            out.Rows.push_back(row);
        else
            out.Errors << ValImportLineError(1 + (k - 10), error, lines[k]);
    }
    return out;
}

// Takes CR LF, LF and CR alike as the end of a line. A final line end adds no empty line:
// "a\r\nb\n" gives "a" and "b".
QStringList ValSplitLines(const QByteArray& bytes)
{
    // One decision for the whole text (UTF-8 when it is valid UTF-8, else the
    // ANSI code page); lines of plain ASCII, nearly all of a measurement
    // file, take the quick way.
    auto probe = QStringDecoder(QStringDecoder::Utf8);
    bool utf8 = true;
    // The text is probed in blocks of 1 MB. The decoder remembers a character cut at the end of a
    // block, so the cut itself is no error.
    for (qsizetype at = 0; at < bytes.size() && utf8; at += 1 << 20) {
        (void)probe.decode(QByteArrayView(bytes.constData() + at, std::min<qsizetype>(1 << 20, bytes.size() - at)));
        utf8 = !probe.hasError();
    }
    QStringList lines;
    lines.reserve(bytes.count('\n') + 1);
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        bool ascii = true;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r') {
            ascii = ascii && uchar(bytes[end]) < 0x80;
            ++end;
        }
        const QByteArrayView line(bytes.constData() + start, end - start);
        lines << (ascii ? QString::fromLatin1(line) : utf8 ? QString::fromUtf8(line) : FromAnsi(line.toByteArray()));
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line and
        // shift the line numbers in the errors.
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// Overwrites sensors n and n + 1 in rows already read, from a comma file with two sensors. Nothing
// changes when the file has no data line or either sensor number is out of range.
void ValReplaceValues(RValRows& rows, const QStringList& lines, int n, QStringList& errors)
{
    if (lines.size() < 2 || n < 0 || n + 1 >= kValSensors)
        return;
    const int t = ValCommaTimeField(lines[0]);
    // The file's lines that can be read, with their file line numbers.
    struct RLine {
        QDateTime Time;
        double A, B;
    };
    std::vector<RLine> file;
    for (int k = 1; k < lines.size(); ++k) {
        if (lines[k].trimmed().isEmpty())
            continue;
        const QStringList f = lines[k].split(u',');
        const QDateTime tm = ValParseDateTime(Field(f, t));
        if (!tm.isValid()) {
            errors << ValImportLineError(k, QString::fromUtf8("'%1' není platné datum a čas").arg(Field(f, t).trimmed()),
                                         lines[k]);
            continue;
        }
        // The second value is two fields on, past the state of the first.
        file.push_back({tm, ValImportValue(Field(f, t + 1)), ValImportValue(Field(f, t + 3))});
    }
    if (file.empty())
        return;
    // Each row takes the file's line of its time, or the latest line before
    // it; rows before the first line keep their values, and the walk ends
    // when the file has no line left for a row.
    size_t cur = 0;
    for (RValRow& r : rows) {
        // The walk only moves forward, so rows and file must both be in time order. With file
        // lines at 10:00 and 10:10, a row at 9:59 keeps its values, 10:05 takes those of 10:00,
        // 10:10 its own, and 10:11 ends the walk.
        if (r.Time < file[0].Time)
            continue;
        while (cur + 1 < file.size() && file[cur + 1].Time <= r.Time)
            ++cur;
        if (cur + 1 == file.size() && r.Time > file[cur].Time)
            break;
        // A gap in the file is copied too and replaces the value in the row.
        r.P[size_t(n)] = file[cur].A;
        r.P[size_t(n + 1)] = file[cur].B;
    }
}

// Decides by the text alone: whatever begins with "192" counts as local.
int CvLabPortFor(const QString& ip, int localPort, int remotePort)
{
    return ip.startsWith(QLatin1String("192")) ? localPort : remotePort;
}
