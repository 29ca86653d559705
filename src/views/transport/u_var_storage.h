#pragma once
// Named variables of a customer database: rows of XmlTemplate of the type
// "QOR_VAR" whose key is the variable's name and whose xml is its value.

#include <QString>

#include <functional>

class TqorCustomer;

class TqorVarStorage {
public:
    // Bound to the customer's server database at creation.
    explicit TqorVarStorage(TqorCustomer* customer);
    explicit TqorVarStorage(const QString& connection);

    // The variable's value into aValue (an empty text when it has no row);
    // false when the read fails: the first 100 characters of the error are
    // shown and aValue stays as it was.
    bool GetVar(const QString& aName, QString& aValue);
    // Stores the value in one statement (replace or insert); false when it
    // fails or the name belongs to a row of another type.
    bool SetVar(const QString& aName, const QString& aValue);

    std::function<void(const QString&)> ShowPlain;

private:
    QString FConnection;
};
