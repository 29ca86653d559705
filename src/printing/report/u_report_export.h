#pragma once
// Output of a prepared report: PDF (to a file or a device; text stays text,
// vector pictures stay vector), the printer, page images (PNG, JPEG, BMP,
// TIFF), CSV (";" separated, quoted), HTML, XLSX (libxlsxwriter) and ODT
// (Qt's OpenDocument writer).
//
// The table formats (CSV, XLSX, ODT) read the pages as a grid: texts at
// the same height form a row, texts starting at the same left edge a
// column; page headers, page footers and column headers are taken from the
// first page only.

#include "printing/report/u_report_prepared.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class QIODevice;
class QPrinter;

// Settings of the PDF export (the expPDF component of a printing module).
struct TqorPdfExportSettings {
    QString FileName;   // proposed by the preview
    QString Title;      // default: the report's name
    QString Author;
    QString Subject;
    QString Creator = QStringLiteral("Tavrin");
};

enum class TqorExportFormat { efPdf, efHtml, efCsv, efXlsx, efOdt, efPng, efJpeg, efBmp, efTiff };

struct TqorExportFormatInfo {
    TqorExportFormat Format;
    QString Caption;    // shown in the preview's export menu
    QString Extension;  // without the dot
};
const QVector<TqorExportFormatInfo>& ReportExportFormats();

// Every function throws EqorReport when the output cannot be written.
void ExportReportPdf(const TqorPreparedReport& report, const QString& fileName, const TqorPdfExportSettings& settings);
void ExportReportPdf(const TqorPreparedReport& report, QIODevice& device, const TqorPdfExportSettings& settings);
// One file per page: `fileName` itself for a single page, otherwise the
// name with "_<page number>" before the extension. Returns the files.
QStringList ExportReportImages(const TqorPreparedReport& report, const QString& fileName, const QByteArray& format,
                               int dpi = 150, int quality = 90);
void ExportReportCsv(const TqorPreparedReport& report, const QString& fileName, QChar separator = QLatin1Char(';'));
QByteArray ReportCsvBytes(const TqorPreparedReport& report, QChar separator = QLatin1Char(';'));
void ExportReportHtml(const TqorPreparedReport& report, const QString& fileName);
void ExportReportXlsx(const TqorPreparedReport& report, const QString& fileName);
void ExportReportOdt(const TqorPreparedReport& report, const QString& fileName);
void ExportReport(const TqorPreparedReport& report, TqorExportFormat format, const QString& fileName,
                  const TqorPdfExportSettings& pdf);

// Prints pages fromPage..toPage (1-based; 0 = from the first / to the last).
void PrintReport(const TqorPreparedReport& report, QPrinter& printer, int fromPage = 0, int toPage = 0);

// The grid the table formats write.
struct TqorReportGridCell {
    int Column = 0;
    QString Text;
    const TqorPreparedItem* Item = nullptr;
};
struct TqorReportGrid {
    QVector<double> ColumnLefts;              // units, ascending
    QVector<QVector<TqorReportGridCell>> Rows;  // cells in column order
    QVector<int> PageFirstRow;                // index of each page's first row
    // The unpacked pages the cells' items point into.
    std::vector<TqorPreparedPage> Pages;
};
TqorReportGrid BuildReportGrid(const TqorPreparedReport& report);
