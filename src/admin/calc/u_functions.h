// TText: a small store of named texts (the calculator's variables).
#pragma once

#include <QString>
#include <QStringList>
#include <QHash>

class TText {
public:
    // Adds or replaces; names are kept in upper case.
    void SetValue(const QString& name, const QString& txt);
    // Empty when absent.
    QString GetValue(const QString& name) const;
    bool Exists(const QString& name) const;
    bool Delete(const QString& name);
    void Clear();
    // Every line holding "=" stores the text after the first "=" under the
    // text before it; other lines are ignored.
    void AddLineText(const QString& s);
    // "NAME=text" CR LF for every entry, in the order of addition.
    QString Text() const;
    int Count() const { return int(fNames.size()); }

private:
    QStringList fNames;
    QHash<QString, QString> fValues;
};
