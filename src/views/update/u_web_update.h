#pragma once
// The program's update component: fetches the control file from the update
// server, tells whether a newer version exists, downloads the new executable
// beside the running one as ".ex1", verifies its signature and hands it to
// the updater program, which replaces the executable once this program ends.

#include "views/update/u_update_control.h"
#include "views/update/u_update_http.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Status codes reported through OnStatus.
enum TqorWebUpdateStatus : int {
    wusNoNewVersion = 0,     // the server offers an older version
    wusConnectError = 1,     // the server could not be reached
    wusControlFileError = 2, // no usable control file
    wusDownloading = 3,
    wusSameVersion = 4,      // the server offers the running version
    wusNewVersion = 5,
    wusDownloaded = 6,       // downloaded and verified
    wusDownloadError = 7,    // download failed or was interrupted
    wusSignatureError = 8,   // signature missing or wrong: file refused
};

class TqorWebUpdate : public QObject {
    Q_OBJECT
public:
    explicit TqorWebUpdate(QObject* parent = nullptr);  // object name "wu"

    // Control address: the URL of the update control file.
    QString URL;
    // Connect and receive time-outs, ms.
    int TimeOut = 7000;
    int ReceiveTimeOut = 7000;
    // Folder of the control file and of the log; "." is the working folder.
    QString TempDirectory = QStringLiteral(".");
    // Log of the update component in TempDirectory; URLs are hidden in it.
    QString LogFileName = QStringLiteral("WUPDATE.LOG");
    // The running executable (the file the update replaces).
    QString ApplicationFile;
    QString LocalVersion;
    // Installation settings: public key of the vendor (PEM or base64 of the
    // 32 raw bytes) and a CA bundle trusted for the update server instead of
    // the system store (empty: the system store).
    QString PublicKey;
    QString CAFile;

    // Name of the local copy of a fetched URL; the handler may change it.
    std::function<void(const QString& url, QString& fileName)> OnFileNameFromURL;
    // A newer version was found in the control file (interactive checks only).
    std::function<void(const QString& newVersion, const QString& localVersion)> OnFileVersionCheck;
    std::function<void(int status)> OnStatus;
    // Download progress; return false to abort.
    TqorUpdateProgress OnProgress;

    // Fetches and reads the control file; true when it names a newer version
    // than LocalVersion. Reports the outcome through OnStatus. With
    // `interactive` a newer version is also reported through OnFileVersionCheck.
    bool NewVersionAvailable(bool interactive = false);
    const std::optional<TqorUpdateControl>& Control() const { return m_control; }

    // Downloads the executable the control file names into DownloadedFile(),
    // verifies its signature and makes it executable. On any failure the file
    // is deleted, LastError() holds a Czech message and false is returned.
    bool DownloadUpdate();

    // "<application without extension>.ex1" and ".ex_" beside the application.
    QString DownloadedFile() const;
    QString BackupFile() const;
    // The updater's argument: "U*<program>*<backup>*<download>*<pid>".
    QString UpdaterCommandLine(qint64 pid) const;
    // Starts the updater program detached; it waits for the process `pid`
    // (0: this program), which must end next.
    bool StartUpdater(const QString& updaterPath, qint64 pid = 0);

    const QString& LastError() const { return m_lastError; }

private:
    void SetStatus(int status);
    void Log(const QString& text) const;
    QString ResolveDownloadUrl() const;
    TqorUpdateHttpOptions HttpOptions() const;

    std::optional<TqorUpdateControl> m_control;
    QString m_lastError;
};
