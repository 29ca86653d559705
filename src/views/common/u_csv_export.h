#pragma once
// The CSV files the views export (diagnostics, box alarm report, GPS
// journal): the workstation's 8-bit code page, every item in double quotes
// with inner quotes doubled, items separated by ";". The file is written
// through a temporary file and replaces the target only when complete, so a
// failure leaves no half-written file.

#include <QString>
#include <QStringList>

#include <vector>

struct TqorCsvOptions {
    // Each line ends with ";" after its last item (a format some peers read).
    bool TrailingSeparator = false;
};

// The text of one line (without the line end).
QString CsvLine(const QStringList& items, const TqorCsvOptions& options = {});
// Writes the lines; false with a Czech message in error when the file
// cannot be written (nothing of it is left then).
bool WriteCsvFile(const QString& fileName, const std::vector<QStringList>& lines, QString& error,
                  const TqorCsvOptions& options = {});
