#pragma once
// The workstation's local configuration: start switches of the command line
// and the environment, the XML configuration file, the local storage folder
// and the list of customer databases the workstation connects to.

#include "core/base/u_interface.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

using TArrayOfCustomerInfo = std::vector<RCustomerInfo>;

// Service blocks: read and completed in the file; the client acts on none.
struct RQORDLM {
    bool FActive = false;
};

struct RHTTPServer {
    bool FActive = false;
    int FPort = 0;
    QString FBindIp;
    QString FDocumentRoot;
};

struct RGSMServer {
    int FClientID = 0;
    bool FActive = false;
    QString FServerIP;
    int FServerPort = 0;
    int FComPort = 0;
    int FGsmDriver = 0;
    QString FGsmPin;  // secret: never logged
    QString FDatabase;
    int FTimeOut = 0;
    QString FTimeOutPhone;
    QString FTimeOutMessageOk;
    QString FTimeOutMessageErr;
    int FTimeOutSmsRetryCount = 0;
};

struct RReplServer {
    bool FActive = false;
    QString FDriver;
    QString FHost;
    int FPort = 0;
    QString FDatabase;
    QString FUser;
    QString FPassword;  // secret: never logged
    bool FGPSActive = false;
    bool FMessage = false;
    bool FGPSReverseGeocode = false;
    bool FLogSql = false;
};

struct RWatchDog {
    int FClientID = 0;
    bool FActive = false;
    QString FServerIP;
    int FServerPort = 0;
    QString FDatabaseGSM;
    QString FDatabase;
    int FTimeOut = 0;
    QString FTimeOutPhone;
    QString FTimeOutMessageOk;
    QString FTimeOutMessageErr;
    int FTimeOutSmsRetryCount = 0;
};

// What the configuration is built from. FromProcess() takes the running
// process's values; tests build their own.
struct TqorStartEnvironment {
    QString exePath;        // absolute path of the executable
    QStringList args;       // command-line arguments after the program name
    QString envTavrinix;    // value of the environment variable "Tavrinix"
    QString commonDataDir;  // system-wide configuration folder, no trailing "/"
    QString tempDir;        // the temporary folder

    static TqorStartEnvironment FromProcess();
    // The first folder of XDG_CONFIG_DIRS, else "/etc/xdg".
    static QString SystemConfigDir();
};

class TqorConfigFile : public IConfigFile {
public:
    // Reads the switches, locates the file and creates the storage folder
    // (with "RE/" and "EE/"); does not read the file.
    TqorConfigFile();
    explicit TqorConfigFile(const TqorStartEnvironment& env);
    virtual ~TqorConfigFile();
    TqorConfigFile(const TqorConfigFile&) = delete;
    TqorConfigFile& operator=(const TqorConfigFile&) = delete;

    // Reads the connection string, or else the file, into the settings and
    // the customer list; returns 0. An error in the file is reported through
    // OnConfigError ("Chyba v XML konfiguraci:" + reason) and leaves the file
    // untouched. A connection string with a field that must be an integer and
    // is not throws EConvertError.
    int ReadConfiguration();

    // IConfigFile
    QString GetTempStorage() const override { return m_tempStorage; }
    int GetCustomersCount() const override { return CustomersCount(); }
    RCustomerInfo GetCustomerInfo(int i) const override;  // std::out_of_range outside the list
    bool GetAdministrativa() const override { return m_administrativa; }

    const QString& FileName() const { return m_fileName; }
    bool ConfigFileExist() const { return m_configFileExist; }
    int CustomersCount() const { return static_cast<int>(m_customers.size()); }
    const QString& WebAddress() const { return m_webAddress; }
    const QString& WebPort() const { return m_webPort; }
    bool UploadConfig() const { return m_uploadConfig; }
    bool Administrativa() const { return m_administrativa; }
    // The file's text, parsed by the row-settings layer as settings of
    // record type 10 (language, uploadconfig, webport, synch_datetime).
    const QString& XmlFieldsText() const { return m_xmlFieldsText; }
    static constexpr int XmlFieldsRecordType = 10;
    const QString& TempStorage() const { return m_tempStorage; }  // ends with "Tavrinix/"
    int DataloggerSelection() const { return m_dataloggerSelection; }
    const QString& EnvTavrinix() const { return m_envTavrinix; }
    const QString& PDFManual() const { return m_pdfManual; }
    const QString& XmlFreezerExportDir() const { return m_xmlFreezerExportDir; }

    const RQORDLM& QORDLM() const { return m_qordlm; }
    const RHTTPServer& HTTPServer() const { return m_httpServer; }
    const RGSMServer& GSMServer() const { return m_gsmServer; }
    const RReplServer& ReplServer() const { return m_replServer; }
    const RWatchDog& WatchDog() const { return m_watchDog; }

    // The last configuration error message (empty when none).
    const QString& LastError() const { return m_lastError; }
    // Shows a configuration error; without it the error goes to the error
    // log and stderr only.
    std::function<void(const QString&)> OnConfigError;

    // "qor_" + address with every "." and then every "-" replaced by "_".
    static QString ServerNameUnf(const QString& address);

    static constexpr const char* kConfigErrorPrefix = "Chyba v XML konfiguraci:";

private:
    void LocateConfigFile(const TqorStartEnvironment& env);
    void ReadFromConnectionString();
    void ReadFromFile();
    void ReportConfigError(const QString& reason);

    QString m_fileName;
    bool m_configFileExist = false;
    QString m_webAddress;
    QString m_webPort;
    bool m_uploadConfig = false;
    bool m_administrativa = false;
    QString m_xmlFieldsText;
    QString m_tempStorage;
    int m_dataloggerSelection = -1;
    QString m_envTavrinix;
    QString m_pdfManual;
    QString m_xmlFreezerExportDir;
    QString m_exeDir;  // with trailing "/"
    TArrayOfCustomerInfo m_customers;
    RQORDLM m_qordlm;
    RHTTPServer m_httpServer;
    RGSMServer m_gsmServer;
    RReplServer m_replServer;
    RWatchDog m_watchDog;
    QString m_lastError;
};
