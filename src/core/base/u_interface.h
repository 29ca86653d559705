#pragma once
// Interfaces through which the lower layers (database layer, cache thread,
// model) see the configuration and the start-up progress window, and the
// description of one configured customer database.

#include <QDateTime>
#include <QString>

class TqorCustomer;  // the customers model's customer object
class TdmPrint;      // the printing data module

// One configured customer database. A database is identified throughout the
// program by server_name_unf + "_" + database_name.
struct RCustomerInfo {
    TqorCustomer* customer = nullptr;  // not owned; set by the customers model
    TdmPrint* DMPrint = nullptr;       // not owned
    int customer_id = 0;
    int client_id = -1;                // -1 when missing or not a number
    int dbversion = 0;
    bool RemoteServerAvailable = false;
    int SaveTime_id = 0;               // time identifier of the row being saved
    QDateTime SaveTimeStamp;
    QString server_name_cfg;           // the server address as configured
    QString server_name_unf;           // "qor_" + address with "." and "-" as "_"
    int server_port = 0;
    QDateTime ServerTime;
    QString database_name;             // database alias on the server
    bool UploadConfig = false;
    int DataloggerSelection = -1;      // >= 0: serve only that logger

    // server_name_unf + "_" + database_name
    QString DatabaseKey() const { return server_name_unf + '_' + database_name; }
};

// The workstation's configuration as the lower layers see it. Its lifetime is
// the configuration object's; holders never free it.
class IConfigFile {
public:
    virtual QString GetTempStorage() const = 0;
    virtual int GetCustomersCount() const = 0;
    // A copy of entry i (0-based); i outside 0 .. count-1 throws std::out_of_range.
    virtual RCustomerInfo GetCustomerInfo(int i) const = 0;
    virtual bool GetAdministrativa() const = 0;

protected:
    ~IConfigFile() = default;
};

// Progress rows of the start-up window. The database layer holds it only
// while that window exists.
class IGuiInfo {
public:
    // Adds a row with aText and returns its index.
    virtual int AddMessage(const QString& aText) = 0;
    // Writes aText beside row aIdx; a negative aIdx means the row last added.
    virtual void AddResult(const QString& aText, int aIdx = -1) = 0;
    // Repaints (processes pending window events).
    virtual void RefreshInfo() = 0;

protected:
    ~IGuiInfo() = default;
};
