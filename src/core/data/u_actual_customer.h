#pragma once
// What the main data module needs of the current customer. The main window
// adapts the model's customer to it; tests and tools give a small
// implementation of their own.

#include <QString>

#include <vector>

class TqorCustomer;
class TqorDatalogger;
class TqorLocationBase;
class TqorDataSet;

class IqorActualCustomer {
public:
    virtual ~IqorActualCustomer() = default;

    // customer_id of the customer's row.
    virtual int CustomerId() const = 0;
    // The customer's Name (window caption).
    virtual QString CustomerName() const = 0;
    // The configured database name (window caption).
    virtual QString DatabaseName() const = 0;
    // The Qt SQL connection of the customer's remote database on the main
    // thread; empty when it has none.
    virtual QString RemoteConnectionName() const = 0;
    // client_id of this workstation's Client row; 0 when it has none.
    virtual int ClientId() const = 0;

    // The login mirror: the model writes UserID into user_id_changed of
    // every row it saves (-1 after a failed login, 0 while the login dialog is open).
    virtual int UserID() const = 0;
    virtual void SetUserID(int userId) = 0;
    virtual QString UserFullname() const = 0;
    virtual void SetUserFullname(const QString& fullName) = 0;

    // The customer's locations in model order (not owned).
    virtual std::vector<TqorLocationBase*> LocationList() const = 0;
    // The customer's loggers in model order (not owned).
    virtual std::vector<TqorDatalogger*> DataloggerList() const = 0;
    // A setting of the customer's XML settings by name (web_proxy_host ...);
    // empty when it has none.
    virtual QString XmlSetting(const QString& /*name*/) const { return QString(); }
    // The model's customer (not owned); null where there is none.
    virtual TqorCustomer* Customer() const { return nullptr; }
    // The local cached copy of one of the customer's tables (not owned),
    // null when there is none.
    virtual TqorDataSet* CachedTable(const QString& tableName) const
    {
        (void)tableName;
        return nullptr;
    }
    // The model's customer behind it (the views' windows work on it); null
    // when there is none.
    virtual TqorCustomer* ModelCustomer() const { return nullptr; }
};
