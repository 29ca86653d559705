/*
 * Turns a prepared report into PDF, images, HTML, CSV, XLSX or ODT, or sends it to a printer. PDF,
 * images and printing repaint pages through PaintPage, scaled from report units to the target's
 * resolution, while HTML walks the page items and places them at their own coordinates. CSV, XLSX
 * and ODT share BuildReportGrid, which works rows and columns back out of the text positions.
 * Except for XLSX and the PDF variant that takes a device, the output is built in memory and
 * handed to SaveBytes. Failures leave as EqorReport exceptions, apart from missing PDF author or
 * subject data, which is only logged.
 */
#include "printing/report/u_report_export.h"

#include "core/base/u_logging.h"
#include "printing/report/u_report_format.h"

#include <xlsxwriter.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Marked noreturn because it always throws, so callers can go on after the check without a return
// of their own.
[[noreturn]] void WriteFailed(const QString& fileName, const QString& why)
{
    throw EqorReport(QStringLiteral("Soubor \"%1\" nelze zapsat: %2").arg(fileName, why));
}

// Has to run before code that reads Pages.Info(0) or sizes its work by the first page.
void RequirePages(const TqorPreparedReport& report)
{
    if (report.PageCount() == 0) throw EqorReport(QStringLiteral("Sestava nemá žádnou stránku"));
}

// Writes bytes through a temporary file, so a failed export leaves no
// half-written file behind.
void SaveBytes(const QString& fileName, const QByteArray& bytes)
{
    // QSaveFile replaces the target only in commit(). On the throwing paths before that, its
    // destructor discards the temporary file and an existing target keeps its old content.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) WriteFailed(fileName, f.errorString());
    if (f.write(bytes) != bytes.size()) WriteFailed(fileName, f.errorString());
    if (!f.commit()) WriteFailed(fileName, f.errorString());
}

QPageLayout LayoutOf(const TqorPreparedPageInfo& page)
{
    // QPageLayout expects the upright paper size and turns it itself when told Landscape. The page
    // info holds the size as already turned, so it is swapped back first: 297 x 210 landscape
    // becomes 210 x 297 plus the Landscape flag. Without the swap the page would be turned twice.
    const bool landscape = page.Orientation == TqorPageOrientation::poLandscape;
    const QSizeF upright = landscape ? QSizeF(page.PaperHeightMm, page.PaperWidthMm)
                                     : QSizeF(page.PaperWidthMm, page.PaperHeightMm);
    // Margins are zero because the report's coordinates start at the paper's corner.
    return QPageLayout(QPageSize(upright, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// A PDF text string as UTF-16 with a byte order mark, in hexadecimal.
QByteArray PdfString(const QString& s)
{
    QByteArray out = "<FEFF";
    // Four hex digits are written per UTF-16 unit, so "ř" (U+0159) gives <FEFF0159>. A character
    // outside the basic plane comes as its two surrogates, which is what UTF-16 requires.
    for (QChar c : s) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    out += '>';
    return out;
}

// Qt writes no author or subject; they are added as an incremental update
// that replaces the document information dictionary.
bool AddPdfInfo(QByteArray& pdf, const QString& author, const QString& subject)
{
    // Nothing to add counts as success. The failing returns further down all come before the first
    // append, so on false the caller still holds the PDF unchanged.
    if (author.isEmpty() && subject.isEmpty()) return true;
    // Searching backwards finds the trailer in force, since in a PDF the last startxref wins.
    const int sx = pdf.lastIndexOf("startxref");
    const int tr = pdf.lastIndexOf("trailer", sx);
    if (sx < 0 || tr < 0) return false;
    static const QRegularExpression numRe(QStringLiteral(R"(startxref\s+(\d+))"));
    const auto sxm = numRe.match(QString::fromLatin1(pdf.mid(sx, 40)));
    const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
    static const QRegularExpression sizeRe(QStringLiteral(R"(/Size\s+(\d+))"));
    static const QRegularExpression rootRe(QStringLiteral(R"(/Root\s+(\d+\s+\d+\s+R))"));
    static const QRegularExpression infoRe(QStringLiteral(R"(/Info\s+(\d+)\s+(\d+)\s+R)"));
    const auto sm = sizeRe.match(trailer), rm = rootRe.match(trailer), im = infoRe.match(trailer);
    if (!sxm.hasMatch() || !sm.hasMatch() || !rm.hasMatch() || !im.hasMatch()) return false;
    const QByteArray infoNo = im.captured(1).toLatin1();
    // The leading line break keeps object 12 from matching inside "112 0 obj".
    const int objPos = pdf.indexOf("\n" + infoNo + " 0 obj");
    if (objPos < 0) return false;
    const int dictStart = pdf.indexOf("<<", objPos);
    const int dictEnd = pdf.indexOf(">>", dictStart);
    const int endObj = pdf.indexOf("endobj", objPos);
    // A dictionary that closes after endobj belongs to a later object, so the update is given up
    // rather than copying foreign entries.
    if (dictStart < 0 || dictEnd < 0 || endObj < 0 || dictEnd > endObj) return false;
    // The new object replaces the old one as a whole, so the existing title, creator and dates are
    // copied over and the new entries follow them.
    QByteArray entries = pdf.mid(dictStart + 2, dictEnd - dictStart - 2);
    if (!author.isEmpty()) entries += "\n/Author " + PdfString(author);
    if (!subject.isEmpty()) entries += "\n/Subject " + PdfString(subject);

    if (!pdf.endsWith('\n')) pdf += '\n';
    // Offsets are taken just before the matching text is appended. The cross-reference table needs
    // exact byte positions, so nothing may be inserted ahead of this point afterwards.
    const qint64 objOffset = pdf.size();
    pdf += infoNo + " 0 obj\n<<" + entries + "\n>>\nendobj\n";
    const qint64 xrefOffset = pdf.size();
    // A cross-reference entry must be exactly 20 bytes: a 10-digit offset, a 5-digit generation,
    // the letter n, the separating spaces and the two-byte ending made of a space and a line feed.
    pdf += "xref\n" + infoNo + " 1\n" + QByteArray::number(objOffset).rightJustified(10, '0') + " 00000 n \n";
    // /Prev leads to the former table, where readers find the objects not rewritten here. /Size
    // stays as it was because the update reuses an object number and adds none.
    pdf += "trailer\n<< /Size " + sm.captured(1).toLatin1() + " /Root " + rm.captured(1).toLatin1() + " /Info " +
           infoNo + " 0 R /Prev " + sxm.captured(1).toLatin1() + " >>\nstartxref\n" +
           QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return true;
}

// Qt maps the space glyph back to U+0009 in the fonts' ToUnicode tables
// (the lowest character that shows that glyph), so text taken from the PDF
// loses its spaces. A tab never prints as a glyph; the entries are made
// spaces again. Same length, so no offset changes.
void FixSpaceMapping(QByteArray& pdf)
{
    static const QByteArray tab = "<0009>";
    static const QByteArray space = "<0020>";
    int pos = 0;
    for (;;) {
        const int start = pdf.indexOf("beginbfrange", pos);
        if (start < 0) break;
        const int end = pdf.indexOf("endbfrange", start);
        if (end < 0) break;
        // Lines "<first> <last> [<u1> <u2> ...]" or "<first> <last> <u>":
        // only destinations change, never glyph numbers.
        int line = start;
        while (line < end) {
            int eol = pdf.indexOf('\n', line);
            // The last line may end at endbfrange without its own line break, so the line is cut
            // there and a match beyond the block is not touched.
            if (eol < 0 || eol > end) eol = end;
            const int open = pdf.indexOf('[', line);
            if (open >= 0 && open < eol) {
                // The search starts at the bracket, which leaves the two glyph numbers before it
                // alone even when one of them reads <0009>.
                for (int i = pdf.indexOf(tab, open); i >= 0 && i < eol; i = pdf.indexOf(tab, i + 1))
                    pdf.replace(i, tab.size(), space);
            } else {
                const QList<QByteArray> parts = pdf.mid(line, eol - line).trimmed().split(' ');
                // Only a range of a single glyph is changed. In a wider range the later glyphs
                // count on from the given destination, so a new start would shift their characters
                // as well.
                if (parts.size() == 3 && parts[0] == parts[1] && parts[2] == tab) {
                    // Searching back from the line's end hits the destination. In "<0009> <0009>
                    // <0009>" the first two are glyph numbers and must stay.
                    const int i = pdf.lastIndexOf(tab, eol);
                    if (i > line) pdf.replace(i, tab.size(), space);
                }
            }
            line = eol + 1;
        }
        pos = end;
    }
}

QByteArray PdfBytes(const TqorPreparedReport& report, const TqorPdfExportSettings& settings)
{
    RequirePages(report);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and the writer before the buffer is read, so the bytes
        // taken below include the closing parts of the PDF.
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(settings.Title.isEmpty() ? report.ReportName : settings.Title);
        writer.setCreator(settings.Creator);
        // The first page's layout must be set before the painter begins, because begin() opens
        // that page. Later pages get theirs before newPage() for the same reason.
        writer.setPageLayout(LayoutOf(report.Pages.Info(0)));
        QPainter painter;
        if (!painter.begin(&writer)) throw EqorReport(QStringLiteral("PDF nelze vytvořit"));
        // Converts report units to the writer's dots. The same form of scale is used for images
        // and printing, so PaintPage need not know its target.
        const double scale = writer.resolution() / kReportUnitsPerInch;
        for (int i = 0; i < report.PageCount(); ++i) {
            if (i > 0) {
                writer.setPageLayout(LayoutOf(report.Pages.Info(size_t(i))));
                writer.newPage();
            }
            report.PaintPage(painter, i, scale);
        }
        painter.end();
    }
    QByteArray pdf = buffer.data();
    // The replacement keeps the length, so the startxref offset that AddPdfInfo reads and passes
    // on as /Prev still fits.
    FixSpaceMapping(pdf);
    // A PDF without author or subject is still complete, so this is logged and the export goes on.
    if (!AddPdfInfo(pdf, settings.Author, settings.Subject))
        AppLog(QStringLiteral("PDF export: autora a předmět nelze zapsat"), ltError);
    return pdf;
}

// Fields are always quoted and inner quotes doubled, so separators and line breaks in the text
// stay within the field: 5" pipe becomes "5"" pipe".
QString CsvField(const QString& s)
{
    QString f = s;
    f.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + f + QLatin1Char('"');
}

}  // namespace

const QVector<TqorExportFormatInfo>& ReportExportFormats()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The last value is the file suffix, which can differ from the name ExportReport gives
    // the image writer: "jpg" here, "jpeg" there.
    static const QVector<TqorExportFormatInfo> formats = {
        {TqorExportFormat::efPdf, QStringLiteral("PDF"), QStringLiteral("pdf")},
        {TqorExportFormat::efXlsx, QStringLiteral("Excel (XLSX)"), QStringLiteral("xlsx")},
        {TqorExportFormat::efCsv, QStringLiteral("CSV"), QStringLiteral("csv")},
        {TqorExportFormat::efHtml, QStringLiteral("HTML"), QStringLiteral("html")},
        {TqorExportFormat::efOdt, QStringLiteral("OpenDocument text (ODT)"), QStringLiteral("odt")},
        {TqorExportFormat::efPng, QStringLiteral("Obrázek PNG"), QStringLiteral("png")},
        {TqorExportFormat::efJpeg, QStringLiteral("Obrázek JPEG"), QStringLiteral("jpg")},
        {TqorExportFormat::efBmp, QStringLiteral("Obrázek BMP"), QStringLiteral("bmp")},
        {TqorExportFormat::efTiff, QStringLiteral("Obrázek TIFF"), QStringLiteral("tif")},
    };
    return formats;
}

void ExportReportPdf(const TqorPreparedReport& report, const QString& fileName, const TqorPdfExportSettings& settings)
{
    SaveBytes(fileName, PdfBytes(report, settings));
}

void ExportReportPdf(const TqorPreparedReport& report, QIODevice& device, const TqorPdfExportSettings& settings)
{
    const QByteArray pdf = PdfBytes(report, settings);
    // A device that is already open is written from its current position. One opened here is left
    // open for the caller to close.
    if (!device.isOpen() && !device.open(QIODevice::WriteOnly))
        throw EqorReport(QStringLiteral("PDF nelze zapsat: %1").arg(device.errorString()));
    if (device.write(pdf) != pdf.size())
        throw EqorReport(QStringLiteral("PDF nelze zapsat: %1").arg(device.errorString()));
}

// Writes one file per page and returns their names in page order. Each page is saved before the
// next is drawn, so files finished before a failure remain on disk.
QStringList ExportReportImages(const TqorPreparedReport& report, const QString& fileName, const QByteArray& format,
                               int dpi, int quality)
{
    RequirePages(report);
    if (!QImageWriter::supportedImageFormats().contains(format.toLower()))
        throw EqorReport(QStringLiteral("Formát obrázku \"%1\" není k dispozici").arg(QString::fromLatin1(format)));
    QStringList files;
    const QFileInfo fi(fileName);
    for (int i = 0; i < report.PageCount(); ++i) {
        // A single page keeps the given name. With more pages, "a.b.png" gives "a.b_1.png",
        // "a.b_2.png" and so on, as completeBaseName() cuts only the last suffix.
        const QString name = report.PageCount() == 1
                                 ? fileName
                                 : fi.dir().filePath(fi.completeBaseName() + QStringLiteral("_%1.").arg(i + 1) + fi.suffix());
        const double scale = dpi / kReportUnitsPerInch;
        const QSizeF size = report.Pages.Info(size_t(i)).Size * scale;
        // Rounding up keeps a partly covered pixel at the right and bottom edges. QImage does not
        // initialise its pixels, hence the white fill before painting.
        QImage img(qCeil(size.width()), qCeil(size.height()), QImage::Format_RGB32);
        // Stores the resolution in dots per metre so that the image keeps its printed size: 300
        // dpi / 0.0254 gives 11811.
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        img.fill(Qt::white);
        {
            // The block ends the painter before the image is encoded.
            QPainter p(&img);
            report.PaintPage(p, i, scale);
        }
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, format);
        // A negative quality leaves the format's own default in force.
        if (quality >= 0) w.setQuality(quality);
        if (!w.write(img)) WriteFailed(name, w.errorString());
        SaveBytes(name, bytes);
        files << name;
    }
    return files;
}

// Rebuilds a table from positioned text: collect the text items, derive shared column edges from
// all pages, then group each page's items into rows. Rows hold at most one cell per column, in
// ascending column order, and ReportCsvBytes depends on that order. Lines, shapes and images are
// left out.
TqorReportGrid BuildReportGrid(const TqorPreparedReport& report)
{
    TqorReportGrid grid;
    struct Cell {
        double top, left;
        const TqorPreparedItem* item;
    };
    std::vector<std::vector<Cell>> pages(report.Pages.size());
    std::vector<double> lefts;
    // The cells' Item pointers lead into the pages kept in the grid, so they must not outlive it.
    // Reserving first keeps push_back from relocating pages that pointers have already been taken
    // from.
    grid.Pages.reserve(report.Pages.size());
    for (size_t p = 0; p < report.Pages.size(); ++p) {
        grid.Pages.push_back(report.Pages[p]);
        const TqorPreparedPage& page = grid.Pages.back();
        for (const TqorPreparedItem& it : page.Items) {
            if (it.ItemKind != TqorPreparedItem::ikText || it.Lines.isEmpty()) continue;
            // Headers and footers repeat on each page, so only those of the first page enter the
            // table. The first page's footer therefore stands between the rows of pages one and
            // two.
            if (p > 0 && (it.BandType == TqorBandType::btPageHeader || it.BandType == TqorBandType::btPageFooter ||
                          it.BandType == TqorBandType::btColumnHeader))
                continue;
            pages[p].push_back({it.Rect.top(), it.Rect.left(), &it});
            lefts.push_back(it.Rect.left());
        }
    }
    // Column edges closer than a few units are one column.
    std::sort(lefts.begin(), lefts.end());
    // The distance is measured from the last edge kept, not from the previous item: lefts 10, 12
    // and 14 give the edges 10 and 14, because 14 - 10 is more than 3.
    for (double l : lefts)
        if (grid.ColumnLefts.isEmpty() || l - grid.ColumnLefts.back() > 3) grid.ColumnLefts << l;
    auto columnOf = [&](double left) {
        // The edges ascend, so the loop ends on the rightmost one no more than 3 units right of
        // the item. With edges 10 and 14, an item at 12 falls in the second column, since 14 <=
        // 15.
        int best = 0;
        for (int i = 0; i < grid.ColumnLefts.size(); ++i)
            if (grid.ColumnLefts[i] <= left + 3) best = i;
        return best;
    };
    for (auto& cells : pages) {
        // Index of the page's first row. A page without text gets the same index as the page after
        // it, which readers of the grid must treat as an empty range.
        grid.PageFirstRow << grid.Rows.size();
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            // Tops that round to the same unit count as level and are ordered by left: 100.2 at
            // left 50 comes after 100.4 at left 10. The stable sort keeps items at the same
            // position in their report order, which fixes the order of merged texts.
            return std::lround(a.top) != std::lround(b.top) ? a.top < b.top : a.left < b.left;
        });
        double rowTop = -1e9;
        for (const Cell& c : cells) {
            // A row's first cell sets its reference top and later cells do not move it. Tops of
            // 100, 102 and 104 make two rows, since 104 - 100 is more than 3.
            if (grid.Rows.isEmpty() || c.top - rowTop > 3 || grid.PageFirstRow.back() == grid.Rows.size()) {
                grid.Rows.append(QVector<TqorReportGridCell>());
                rowTop = c.top;
            }
            auto& row = grid.Rows.back();
            const int col = columnOf(c.left);
            const QString text = c.item->Text().replace(QLatin1Char('\n'), QLatin1Char(' '));
            auto it = std::find_if(row.begin(), row.end(), [&](const TqorReportGridCell& x) { return x.Column == col; });
            // Two items in the same row and column share one cell, their texts joined by a space,
            // so no text is lost.
            if (it != row.end()) {
                it->Text += QLatin1Char(' ') + text;
                it->Item = nullptr;  // a merged cell has no single value
            } else {
                row.append(TqorReportGridCell{col, text, c.item});
            }
        }
        // Tops within a row may differ by up to 3 units, so a cell further right can have been
        // added first. Rows of earlier pages are sorted again without change.
        for (auto& row : grid.Rows)
            std::sort(row.begin(), row.end(),
                      [](const TqorReportGridCell& a, const TqorReportGridCell& b) { return a.Column < b.Column; });
    }
    return grid;
}

QByteArray ReportCsvBytes(const TqorPreparedReport& report, QChar separator)
{
    const TqorReportGrid grid = BuildReportGrid(report);
    QString out;
    for (const auto& row : grid.Rows) {
        // col is the next column to write. Gaps before a cell are filled with empty fields: cells
        // in columns 0 and 3 give "a";"";"";"b" with a semicolon as separator. Rows are not padded
        // after their last cell, so their field counts can differ.
        int col = 0;
        QString line;
        for (const auto& cell : row) {
            for (; col < cell.Column; ++col) line += CsvField(QString()) + separator;
            line += CsvField(cell.Text);
            ++col;
            if (&cell != &row.back()) line += separator;
        }
        out += line + QLatin1String("\r\n");
    }
    // A byte order mark lets spreadsheet programs read the Czech letters.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

void ExportReportCsv(const TqorPreparedReport& report, const QString& fileName, QChar separator)
{
    RequirePages(report);
    SaveBytes(fileName, ReportCsvBytes(report, separator));
}

void ExportReportHtml(const TqorPreparedReport& report, const QString& fileName)
{
    RequirePages(report);
    // This image is never drawn on. It gives the font metrics a resolution of one pixel per report
    // unit, so that the ascents come out in the same units as the baselines.
    QImage ref(1, 1, QImage::Format_ARGB32);
    ref.setDotsPerMeterX(qRound(kReportUnitsPerInch / 0.0254));
    ref.setDotsPerMeterY(qRound(kReportUnitsPerInch / 0.0254));
    std::vector<double> ascent(report.Styles.size());
    for (size_t i = 0; i < report.Styles.size(); ++i) ascent[i] = QFontMetricsF(report.Styles[i].Font, &ref).ascent();
    auto px = [](double v) { return QString::number(v, 'f', 1) + QLatin1String("px"); };
    auto css = [](const QColor& c) { return c.name(QColor::HexRgb); };

    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n<style>\n")
             .arg(report.ReportName.toHtmlEscaped());
    h += QStringLiteral(
        "body{background:#d0d0d0;margin:0;padding:8px}\n"
        ".page{position:relative;background:#fff;margin:0 auto 12px auto;overflow:hidden;box-shadow:0 0 4px #777}\n"
        ".t{position:absolute;box-sizing:border-box;overflow:hidden}\n"
        ".t span{position:absolute;white-space:pre}\n"
        ".g{position:absolute;left:0;top:0}\n"
        "</style></head><body>\n");
    for (const TqorPreparedPage page : report.Pages) {
        h += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(px(page.Size.width()), px(page.Size.height()));
        // Lines and shapes of the page are gathered into one SVG element written ahead of the
        // rest, so text and images appear above them whatever their order in the page.
        QString svg;
        for (const TqorPreparedItem& it : page.Items) {
            if (it.ItemKind == TqorPreparedItem::ikLine) {
                svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>")
                           .arg(it.Line.x1()).arg(it.Line.y1()).arg(it.Line.x2()).arg(it.Line.y2())
                           .arg(css(it.Color)).arg(it.LineWidth);
            } else if (it.ItemKind == TqorPreparedItem::ikShape) {
                const QString fill = it.FillColor.isValid() ? css(it.FillColor) : QStringLiteral("none");
                const QString stroke = QStringLiteral("stroke=\"%1\" stroke-width=\"%2\" fill=\"%3\"")
                                           .arg(css(it.Color)).arg(it.LineWidth).arg(fill);
                if (it.Shape == TqorShapeKind::skEllipse)
                    svg += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" %5/>")
                               .arg(it.Rect.center().x()).arg(it.Rect.center().y())
                               .arg(it.Rect.width() / 2).arg(it.Rect.height() / 2).arg(stroke);
                else
                    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6/>")
                               .arg(it.Rect.x()).arg(it.Rect.y()).arg(it.Rect.width()).arg(it.Rect.height())
                               .arg(it.Shape == TqorShapeKind::skRoundRect ? qMin(it.Rect.width(), it.Rect.height()) / 4 : 0)
                               .arg(stroke);
            }
        }
        if (!svg.isEmpty())
            h += QStringLiteral("<svg class=\"g\" width=\"%1\" height=\"%2\">%3</svg>\n")
                     .arg(page.Size.width()).arg(page.Size.height()).arg(svg);
        for (const TqorPreparedItem& it : page.Items) {
            const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                    .arg(px(it.Rect.left()), px(it.Rect.top()), px(it.Rect.width()), px(it.Rect.height()));
            if (it.ItemKind == TqorPreparedItem::ikText) {
                // A negative index means the item has no style, and both Styles and ascent are
                // indexed by it below.
                if (it.Style < 0) continue;
                const TqorPreparedTextStyle& st = report.Styles[it.Style];
                QString style = box + QStringLiteral(";font-family:'%1';font-size:%2pt;color:%3")
                                          .arg(st.Font.family(), QString::number(st.Font.pointSizeF()), css(st.Color));
                if (st.Font.bold()) style += QStringLiteral(";font-weight:bold");
                if (st.Font.italic()) style += QStringLiteral(";font-style:italic");
                if (st.Font.underline()) style += QStringLiteral(";text-decoration:underline");
                if (st.FillColor.isValid()) style += QStringLiteral(";background:") + css(st.FillColor);
                // The frame lies inside the item's width and height because the .t class uses
                // border-box sizing.
                const QString border = QStringLiteral("%1 solid %2").arg(px(st.FrameWidth), css(st.FrameColor));
                if (st.Frame & fsLeft) style += QStringLiteral(";border-left:") + border;
                if (st.Frame & fsTop) style += QStringLiteral(";border-top:") + border;
                if (st.Frame & fsRight) style += QStringLiteral(";border-right:") + border;
                if (st.Frame & fsBottom) style += QStringLiteral(";border-bottom:") + border;
                h += QStringLiteral("<div class=\"t\" style=\"%1\">").arg(style);
                // Each prepared line gets its own span, so the browser does not break the text
                // anew. CSS places a box by its top, so the ascent is taken off the baseline.
                for (const TqorPreparedTextLine& line : it.Lines)
                    h += QStringLiteral("<span style=\"left:%1;top:%2\">%3</span>")
                             .arg(px(line.X), px(line.Baseline - ascent[it.Style]), line.Text.toHtmlEscaped());
                h += QStringLiteral("</div>\n");
            } else if (it.ItemKind == TqorPreparedItem::ikImage || it.ItemKind == TqorPreparedItem::ikPicture) {
                // Stays null when the item has neither an image nor a picture, and the item is
                // then skipped.
                QImage img;
                if (it.ItemKind == TqorPreparedItem::ikImage && it.Image) {
                    img = *it.Image;
                } else if (it.Picture) {
                    // A recorded picture is rasterised at twice its box size, so a 50 x 20 box
                    // gives 100 x 40 pixels that the page shows at 50 x 20.
                    img = QImage(qCeil(it.Rect.width() * 2), qCeil(it.Rect.height() * 2), QImage::Format_ARGB32);
                    img.fill(Qt::transparent);
                    QPainter p(&img);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.scale(img.width() / it.PictureSize.width(), img.height() / it.PictureSize.height());
                    // Qt scales a QPicture by the target's resolution when it is played on another
                    // device. The ratio of the two resolutions cancels that.
                    p.scale(double(it.Picture->logicalDpiX()) / img.logicalDpiX(),
                            double(it.Picture->logicalDpiY()) / img.logicalDpiY());
                    p.drawPicture(QPointF(0, 0), *it.Picture);
                }
                if (img.isNull()) continue;
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                img.save(&b, "PNG");
                // Images are embedded as base64 data, so the HTML needs no files beside it.
                h += QStringLiteral("<img style=\"position:absolute;%1;object-fit:%2\" src=\"data:image/png;base64,%3\">\n")
                         .arg(box, it.KeepAspect ? QStringLiteral("contain") : QStringLiteral("fill"),
                              QString::fromLatin1(png.toBase64()));
            }
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    SaveBytes(fileName, h.toUtf8());
}

void ExportReportXlsx(const TqorPreparedReport& report, const QString& fileName)
{
    RequirePages(report);
    const TqorReportGrid grid = BuildReportGrid(report);
    // libxlsxwriter writes the file itself; write next to the target and
    // move into place, so a failure leaves no broken file.
    const QString temp = fileName + QStringLiteral(".part");
    // Clears a leftover of an earlier run under the same temporary name.
    QFile::remove(temp);
    lxw_workbook* wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb) WriteFailed(fileName, QStringLiteral("sešit nelze vytvořit"));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "List1");
    // One workbook format per pair of bold and number format, shared by the cells that need it.
    // The workbook owns the formats and frees them on closing.
    std::map<std::pair<bool, QString>, lxw_format*> formats;
    auto formatFor = [&](bool bold, const QString& numFormat) -> lxw_format* {
        const auto key = std::make_pair(bold, numFormat);
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        if (bold) format_set_bold(f);
        if (!numFormat.isEmpty()) format_set_num_format(f, numFormat.toUtf8().constData());
        formats[key] = f;
        return f;
    };
    for (int c = 0; c < grid.ColumnLefts.size(); ++c) {
        // The width is the distance to the next edge. The last column has no neighbour and counts
        // as 100 units. Widths are given in characters, at 7 units each and at least 2: 70 units
        // give 10.
        const double w = (c + 1 < grid.ColumnLefts.size() ? grid.ColumnLefts[c + 1] : grid.ColumnLefts[c] + 100) -
                         grid.ColumnLefts[c];
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), qMax(2.0, w / 7.0), nullptr);
    }
    for (int r = 0; r < grid.Rows.size(); ++r) {
        for (const TqorReportGridCell& cell : grid.Rows[r]) {
            // A merged cell has no Item, so it has neither style nor value here and is not set in
            // bold.
            const TqorPreparedTextStyle* st =
                cell.Item && cell.Item->Style >= 0 ? &report.Styles[cell.Item->Style] : nullptr;
            const bool bold = st && st->Bold;
            const QVariant v = cell.Item ? cell.Item->Value : QVariant();
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(cell.Column);
            if (IsReportNumber(v)) {
                worksheet_write_number(ws, row, col, v.toDouble(), formatFor(bold, st ? st->NumberFormat : QString()));
            } else if (IsReportDateTime(v)) {
                // A plain date is taken at midnight. A plain time gets 31 December 1899, day zero
                // of the sheet's calendar, so that only the fraction of a day is stored: 06:00
                // becomes 0.25.
                QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                if (v.typeId() == QMetaType::QTime) dt = QDateTime(QDate(1899, 12, 31), v.toTime());
                // Milliseconds go into the seconds as a fraction: 5 s and 250 ms give 5.25.
                lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                               dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                QString nf = st ? st->NumberFormat : QString();
                // Dates are stored as numbers, and without a date format the cell would show the
                // bare number.
                if (nf.isEmpty())
                    nf = v.typeId() == QMetaType::QDate ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:mm:ss");
                worksheet_write_datetime(ws, row, col, &d, formatFor(bold, nf));
            } else {
                worksheet_write_string(ws, row, col, cell.Text.toUtf8().constData(), formatFor(bold, QString()));
            }
        }
    }
    std::vector<lxw_row_t> breaks;
    // Row 0 is left out because a zero ends the list that the library reads. Empty pages at the
    // end, whose first row equals the row count, are left out too. A first row of 20 puts the
    // break between sheet rows 20 and 21.
    for (int i = 1; i < grid.PageFirstRow.size() && breaks.size() < 1000; ++i)
        if (grid.PageFirstRow[i] > 0 && grid.PageFirstRow[i] < grid.Rows.size())
            breaks.push_back(static_cast<lxw_row_t>(grid.PageFirstRow[i]));
    breaks.push_back(0);
    // The closing zero is always present, so a size above 1 means there is a real break.
    if (breaks.size() > 1) worksheet_set_h_pagebreaks(ws, breaks.data());
    // Closing is what writes the file, so write errors show up only here. It also frees the
    // workbook, and ws and the formats must not be used afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(temp);
        WriteFailed(fileName, QString::fromUtf8(lxw_strerror(err)));
    }
    // QFile::rename does not replace an existing file, so the target is removed first, and only
    // once the new workbook has closed without error.
    QFile::remove(fileName);
    if (!QFile::rename(temp, fileName)) {
        QFile::remove(temp);
        WriteFailed(fileName, QStringLiteral("soubor nelze přejmenovat"));
    }
}

void ExportReportOdt(const TqorPreparedReport& report, const QString& fileName)
{
    RequirePages(report);
    const TqorReportGrid grid = BuildReportGrid(report);
    QTextDocument doc;
    QTextCursor cursor(&doc);
    const int columns = qMax(1, static_cast<int>(grid.ColumnLefts.size()));
    for (int p = 0; p < grid.PageFirstRow.size(); ++p) {
        const int first = grid.PageFirstRow[p];
        // A page's rows run up to the next page's first row. First rows 0, 12 and 12 with 20 rows
        // in total give tables of 12 and 8 rows, and the empty second page is skipped.
        const int last = p + 1 < grid.PageFirstRow.size() ? grid.PageFirstRow[p + 1] : grid.Rows.size();
        if (last <= first) continue;
        QTextTableFormat tf;
        tf.setBorder(0.5);
        tf.setCellPadding(2);
        tf.setCellSpacing(0);
        if (p > 0) tf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextTable* table = cursor.insertTable(last - first, columns, tf);
        for (int r = first; r < last; ++r) {
            for (const TqorReportGridCell& cell : grid.Rows[r]) {
                // Table rows count from zero within the page, so the page's first row is
                // subtracted from the grid row.
                QTextCursor cc = table->cellAt(r - first, cell.Column).firstCursorPosition();
                QTextCharFormat cf;
                if (cell.Item && cell.Item->Style >= 0 && report.Styles[cell.Item->Style].Bold)
                    cf.setFontWeight(QFont::Bold);
                cc.insertText(cell.Text, cf);
            }
        }
        // insertTable leaves the cursor in the table's first cell. Without this move the next
        // page's table would be nested inside it.
        cursor.movePosition(QTextCursor::End);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buf, "odf");
    if (!writer.write(&doc)) WriteFailed(fileName, QStringLiteral("dokument ODT nelze vytvořit"));
    SaveBytes(fileName, bytes);
}

// The PDF settings matter only for efPdf. CSV separator, image resolution and quality take the
// defaults declared with those functions, and the list of image files is dropped, so callers who
// need these should call the export function directly.
void ExportReport(const TqorPreparedReport& report, TqorExportFormat format, const QString& fileName,
                  const TqorPdfExportSettings& pdf)
{
    switch (format) {
    case TqorExportFormat::efPdf: ExportReportPdf(report, fileName, pdf); break;
    case TqorExportFormat::efHtml: ExportReportHtml(report, fileName); break;
    case TqorExportFormat::efCsv: ExportReportCsv(report, fileName); break;
    case TqorExportFormat::efXlsx: ExportReportXlsx(report, fileName); break;
    case TqorExportFormat::efOdt: ExportReportOdt(report, fileName); break;
    case TqorExportFormat::efPng: ExportReportImages(report, fileName, "png"); break;
    case TqorExportFormat::efJpeg: ExportReportImages(report, fileName, "jpeg"); break;
    case TqorExportFormat::efBmp: ExportReportImages(report, fileName, "bmp"); break;
    case TqorExportFormat::efTiff: ExportReportImages(report, fileName, "tiff"); break;
    }
}

void PrintReport(const TqorPreparedReport& report, QPrinter& printer, int fromPage, int toPage)
{
    RequirePages(report);
    // Page numbers count from 1, and zero or less means no limit. Of 4 pages, 2 to 5 prints pages
    // 2 to 4. Starting at 6 gives first 5 and last 3, so nothing is printed.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? qMin(toPage, report.PageCount()) - 1 : report.PageCount() - 1;
    if (first > last) return;
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(report.Pages.Info(size_t(first))));
    // A document name already set by the caller is kept.
    if (printer.docName().isEmpty()) printer.setDocName(report.ReportName);
    QPainter painter;
    if (!painter.begin(&printer)) throw EqorReport(QStringLiteral("Tisk nelze zahájit"));
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            // The layout is set before newPage() so that it applies to the page being opened,
            // which allows sizes and orientations to change within one job.
            printer.setPageLayout(LayoutOf(report.Pages.Info(size_t(i))));
            if (!printer.newPage()) throw EqorReport(QStringLiteral("Tisk stránky %1 selhal").arg(i + 1));
        }
        const double scale = printer.resolution() / kReportUnitsPerInch;
        // The painter starts at the printable area; full page puts it at
        // the paper's corner, which is where the layout starts.
        report.PaintPage(painter, i, scale);
    }
    painter.end();
}
