#pragma once
// Helpers of the report engine tests: inline templates, and reading
// outputs back with the poppler tools and libzip.

#include "printing/report/u_report.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

// A template with one A4 page around `bands`.
inline QByteArray Template(const QString& bands, const QString& pageAttrs = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"repTest\">\n"
               "<page name=\"Page1\" paper=\"A4\" %1>\n%2\n</page>\n</report>\n")
        .arg(pageAttrs, bands)
        .toUtf8();
}

// Runs a tool; its standard output, or an empty text when it fails.
inline QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return {};
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// The text of a PDF, pages separated by "\f": in the order it was drawn,
// or (layout) in rows and columns as it stands on the page.
inline QString PdfText(const QByteArray& pdf, bool layout = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QStringList args;
    args << (layout ? QStringLiteral("-layout") : QStringLiteral("-raw"));
    args << path << QStringLiteral("-");
    return QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), args));
}

inline QStringList PdfPages(const QByteArray& pdf, bool layout = false)
{
    QStringList pages = PdfText(pdf, layout).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

inline QByteArray PreparePdf(TqorReport& rep)
{
    rep.PrepareReport();
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    rep.ExportPdf(buf);
    return buf.data();
}

// Collapses runs of blanks, so layout text compares by words.
inline QString Squeeze(const QString& s) { return s.simplified(); }

// One entry of a ZIP file (XLSX and ODT are ZIP files); empty when absent.
inline QString ZipEntry(const QString& zipPath, const char* entry)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z) return {};
    QByteArray bytes;
    zip_stat_t st;
    if (zip_stat(z, entry, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, entry, 0)) {
            bytes.resize(static_cast<qsizetype>(st.size));
            const zip_int64_t n = zip_fread(f, bytes.data(), st.size);
            bytes.resize(n < 0 ? 0 : static_cast<qsizetype>(n));
            zip_fclose(f);
        }
    }
    zip_close(z);
    return QString::fromUtf8(bytes);
}
