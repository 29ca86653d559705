#pragma once
// The computations of validation charts and their measurement files, apart
// from any window: sensor names, statistics, the footer, the text
// placeholders, the two exports and the readers of the comma, "DM_" and
// laboratory-text formats. The chart and import frames call these, so the
// rules are tested without a display.
//
// A sensor value that is empty (a gap) is NaN here and NULL in the tables.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cmath>
#include <vector>

constexpr int kValSensors = 16;

// The sensor's hexadecimal digit "0" … "F".
QString ValSensorDigit(int i);
// "A" followed by the digit.
QString ValSensorName(int i);
// The sensor's digit occurs in the text of hidden sensors (either case).
bool ValSensorHidden(const QString& invisibleelement, int i);
// The text with the sensor's digit added (hidden) or removed (shown).
QString ValSetSensorHidden(const QString& invisibleelement, int i, bool hidden);

// The default date-time text of the program ("d.M.yyyy H:mm:ss").
QString ValDateTimeText(const QDateTime& t);
// Reads d.M.yyyy h:mm:ss (also without seconds); invalid when it is not one.
QDateTime ValParseDateTime(const QString& text);
// "%.1f" with the decimal comma of the program's locale.
QString ValFormat1(double v);
// General floating-point text: the shortest that reads back unchanged.
QString ValFloatText(double v, QChar separator);

struct RValRow {
    qint64 RecNo = 0;
    QDateTime Time;
    std::array<double, kValSensors> P;
    RValRow() { P.fill(NAN); }
};
using RValRows = std::vector<RValRow>;

// ---- statistics ------------------------------------------------------------
struct RValStatistics {
    QString value_min, value_max, value_avg;
    QString value_min_stable, value_max_stable, value_avg_stable;
    QString value_min_sensor, value_max_sensor, value_min_s_sensor, value_max_s_sensor;
};
// Rows from s to e (inclusive) of the visible sensors; the stable window
// counts only when both its times are valid. Empty values are left out.
RValStatistics ValComputeStatistics(const RValRows& rows, const QDateTime& s, const QDateTime& e,
                                    const QDateTime& stableFrom, const QDateTime& stableTo,
                                    const QString& invisibleelement);

// "26:05:03": whole hours, minutes and seconds from s to e.
QString ValDurationText(const QDateTime& s, const QDateTime& e);
QString ValFooterText(const QDateTime& s, const QDateTime& e, bool english);

// ---- text placeholders -----------------------------------------------------
// One sensor's series as the chart shows it.
struct RValSeries {
    bool Active = false;
    QVector<QDateTime> Time;
    QVector<double> Value;
};
// The index of the point nearest to d, walking from the first point while
// the distance decreases; 0 for an empty series.
int ValNearestIndex(const QVector<QDateTime>& time, const QDateTime& d);
// The reach of a limit: the time of the last first-point at or below the
// limit among the active sensors (taken on the first series), and the span
// from the first series' first point. Invalid time and 0 when none.
struct RValReach {
    QDateTime Time;
    qint64 SpanSeconds = 0;
};
RValReach ValReach(const std::array<RValSeries, kValSensors>& series, double limit);
// The text of "Hodnoty do textu": D the time at the menu, I the point index.
QString ValReplacePlaceholders(const QString& text, const QDateTime& D, int I, const QDateTime& windowStart,
                               const QDateTime& windowEnd, const std::array<RValSeries, kValSensors>& series);

// ---- exports (windows-1250, CR LF) -------------------------------------------
// "Export": the rows between s and e, the visible sensors, decimal comma.
QByteArray ValExportCsv(const RValRows& rows, const QDateTime& s, const QDateTime& e, const QString& invisibleelement);
// "Export VAL": every row, all 16 sensors, decimal point, a gap as an empty field.
QByteArray ValExportVal(const RValRows& rows);
QString ValExportValHeader();

// ---- imports ---------------------------------------------------------------
struct RValImport {
    RValRows Rows;
    QStringList Errors;  // one message per line that was left out
};
// The file name (without folders) begins with "DM_" exactly.
bool ValIsDmFileName(const QString& path);
// The time column of a comma file's header: the last of fields 1 to 7 whose
// first five characters are "datum" (1-based; 3 when none).
int ValCommaTimeField(const QString& header);
// A comma file's lines (the header first); line numbers are the file's.
RValImport ValParseComma(const QStringList& lines);
// A "DM_" file or the laboratory's text: 11 lines skipped, ";" fields, decimal comma.
RValImport ValParseDm(const QStringList& lines);
// The text of a file, in the program's ANSI code page unless it is UTF-8.
QStringList ValSplitLines(const QByteArray& bytes);
// A value field: NaN when empty, -99 when it is not a number.
double ValImportValue(const QString& field);
double ValImportValue(QStringView field);
// The message of a line that could not be read.
QString ValImportLineError(int lineNo, const QString& error, const QString& line);

// "Nahradit hodnoty": sensor n and n + 1 of the rows (ordered by time) from
// a comma file, as the walk of the import frame does it. Errors go to errors.
void ValReplaceValues(RValRows& rows, const QStringList& lines, int n, QStringList& errors);

// ---- the laboratory database port rule -------------------------------------
// The port of the laboratory's database for the address its host name
// resolved to: the local one for addresses of the 192 network.
int CvLabPortFor(const QString& ip, int localPort, int remotePort);
