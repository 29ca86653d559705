#pragma once
// Display formats of report values: dates in the Delphi-style patterns the
// templates and settings use ("dd.mm.yyyy hh:nn"), numbers either as a
// printf-like pattern ("%.1f") or a picture ("#,##0.00"), with a decimal
// comma by default.

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVariant>

struct TqorDisplayFormat {
    enum Kind { fkNone, fkNumber, fkDateTime };
    Kind kind = fkNone;
    QString pattern;
    QChar decimalSeparator = QLatin1Char(',');
    QString thousandSeparator = QStringLiteral(" ");

    // "number:<pattern>", "date:<pattern>" (also "datetime:", "time:") or
    // an empty text. Returns false for anything else.
    static bool Parse(const QString& spec, TqorDisplayFormat& out);
    QString ToSpec() const;
};

// Delphi-style date and time pattern: d dd ddd dddd, m mm mmm mmmm (minutes
// right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm, quoted
// literals; day and month names are Czech.
QString FormatDateTimeText(const QString& pattern, const QDateTime& value);
QString FormatDateTimeText(const QString& pattern, const QDate& date, const QTime& time);

// A number by a printf-like pattern (a "%" in it: %d %f %n %e %g with
// width and precision, other text kept) or by a picture (0 # . , and
// sections separated by ";": positive;negative;zero).
QString FormatNumberText(const QString& pattern, double value,
                         QChar decimalSeparator = QLatin1Char(','),
                         const QString& thousandSeparator = QStringLiteral(" "));

// The printed text of a value: the display format when it fits the value's
// type, otherwise the default text (decimal comma, "dd.mm.yyyy",
// "dd.mm.yyyy hh:nn:ss", an empty text for null).
QString FormatReportValue(const QVariant& value, const TqorDisplayFormat& format);

// True for the numeric variant types.
bool IsReportNumber(const QVariant& value);
// True for dates, times and date-times.
bool IsReportDateTime(const QVariant& value);
