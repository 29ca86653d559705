/*
 * Works out where the program's documents go and turns free text into a single path component that
 * can be appended there.
 */
#include "printing/u_output_folder.h"

#include <QDir>
#include <QStandardPaths>

QString ProgramOutputFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return QDir::cleanPath(docs + QStringLiteral("/Tavrin")) + u'/';
}

QString SafePathComponent(const QString& text)
{
    QString s = text.trimmed();
    s.replace(u'/', u'_');
    s.replace(u'\\', u'_');
    s.replace(QStringLiteral(".."), QStringLiteral("__"));
    s.remove(QChar(0));
    // An empty text or "." would name the folder itself.
    if (s.isEmpty() || s == QStringLiteral("."))
        s = QStringLiteral("_");
    return s;
}
