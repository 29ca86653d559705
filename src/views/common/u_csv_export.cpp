/*
 * Turns string lists into quoted lines, encodes each with ToAnsi and writes it to a QSaveFile.
 * Until commit succeeds, each way out returns false with the error text set and the target as it
 * was.
 */
#include "views/common/u_csv_export.h"

#include "core/util/u_string_utils.h"

#include <QSaveFile>

QString CsvLine(const QStringList& items, const TqorCsvOptions& options)
{
    QString line;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += u';';
        QString v = items.at(i);
        // Inner quotes are doubled before the outer pair is added, or the outer ones would double
        // too: a"b becomes "a""b".
        v.replace(u'"', QStringLiteral("\"\""));
        line += u'"' + v + u'"';
    }
    if (options.TrailingSeparator)
        line += u';';
    return line;
}

bool WriteCsvFile(const QString& fileName, const std::vector<QStringList>& lines, QString& error,
                  const TqorCsvOptions& options)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(fileName, f.errorString());
        return false;
    }
    for (const QStringList& l : lines) {
        const QByteArray bytes = ToAnsi(CsvLine(l, options)) + "\r\n";
        // A short write counts as a failure, just like -1.
        if (f.write(bytes) != bytes.size()) {
            error = QStringLiteral("Do souboru %1 nelze zapisovat: %2").arg(fileName, f.errorString());
            f.cancelWriting();
            return false;
        }
    }
    if (!f.commit()) {
        error = QStringLiteral("Soubor %1 nelze uložit: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
