/*
 * Finds a report template by name and returns its XML together with where it came from.
 * LoadReportTemplate checks the name, looks in the override folder if allowed, and then in the
 * resources; both public functions first make sure that the resources are registered.
 */
#include "printing/report/u_report_template.h"

#include "printing/report/u_report_types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE may not be used inside one. The
// static makes it run once.
static void InitReportResources()
{
    // The templates are compiled into this static library; the linker keeps
    // them only when something refers to their initialiser.
    static const bool done = [] {
        Q_INIT_RESOURCE(report_templates);
        return true;
    }();
    (void)done;
}

namespace {

const QString kExtension = QStringLiteral(".fr3");

// The entry of `dir` whose name equals `fileName`, preferring an exact
// match, else one that differs only in case; empty when none.
QString FindIgnoringCase(const QDir& dir, const QString& fileName)
{
    if (!dir.exists()) return QString();
    if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
    // Qt sorts the entries by name, so among several case variants the first one wins.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable);
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return QString();
}

}  // namespace

TqorTemplateSource LoadReportTemplate(const QString& name, bool allowFileOverride)
{
    InitReportResources();
    // Keeps the lookup inside the searched folder: separators and a leading dot, as in "..", are
    // refused.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        throw EqorReport(QStringLiteral("Neplatný název šablony sestavy: \"%1\"").arg(name));

    TqorTemplateSource src;
    if (allowFileOverride) {
        const QString path = FindIgnoringCase(QDir(ReportRepoFolder()), name + kExtension);
        if (!path.isEmpty()) {
            QFile f(path);
            // An override that cannot be opened is an error; the built-in template does not step
            // in for it.
            if (!f.open(QIODevice::ReadOnly))
                throw EqorReport(QStringLiteral("Soubor šablony \"%1\" nelze číst: %2").arg(path, f.errorString()));
            src.Xml = f.readAll();
            src.Origin = path;
            src.FromFile = true;
            return src;
        }
    }
    const QString res = FindIgnoringCase(QDir(QStringLiteral(":/reports")), name + kExtension);
    if (res.isEmpty())
        throw EqorReport(QStringLiteral("Šablona sestavy \"%1\" neexistuje").arg(name));
    QFile f(res);
    if (!f.open(QIODevice::ReadOnly))
        throw EqorReport(QStringLiteral("Šablonu sestavy \"%1\" nelze číst").arg(name));
    src.Xml = f.readAll();
    src.Origin = res;
    return src;
}

QStringList BuiltInReportTemplates()
{
    InitReportResources();
    QStringList out;
    // Cuts the extension, so "List.fr3" is returned as "List", ready for LoadReportTemplate.
    for (const QString& e : QDir(QStringLiteral(":/reports")).entryList(QDir::Files))
        if (e.endsWith(kExtension, Qt::CaseInsensitive)) out << e.left(e.size() - kExtension.size());
    return out;
}
