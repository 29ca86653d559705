#pragma once
// Where templates come from: a file "repo/<name>.fr3" in the working folder
// (name compared without regard to case) overrides the built-in template of
// that name carried in the program's resources (":/reports/<name>.fr3").
// Both hold the XML format of docs/report-templates.md.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TqorTemplateSource {
    QByteArray Xml;
    QString Origin;      // the file path, or the resource path
    bool FromFile = false;
};

// Throws EqorReport when the name is not a plain name, when neither a file
// nor a resource of that name exists, or when the file cannot be read (the
// message names the file).
TqorTemplateSource LoadReportTemplate(const QString& name, bool allowFileOverride = true);

// The names of the built-in templates.
QStringList BuiltInReportTemplates();

// The folder searched for overriding files, relative to the working folder.
inline QString ReportRepoFolder() { return QStringLiteral("repo"); }
