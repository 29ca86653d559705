#pragma once
// The main window's side of the program update: the start-up check, the
// action that runs the update wizard, the texts of the update status panel
// and the rule that postpones the automatic offer.

#include "views/update/u_web_update.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Installation settings of the update (keys under /xml/application of the
// configuration file).
struct TqorUpdateSettings {
    QString UpdateServer;                         // "UpdateServer": host[:port] of the HTTPS update server
    QString DevelopmentServer = QStringLiteral("127.0.0.1");  // "UpdateDevServer": loopback HTTP server
    QString PublicKey;                            // "UpdatePublicKey": vendor's Ed25519 key
    QString CAFile;                               // "UpdateCAFile": CA bundle trusted instead of the system store

    // Reads the keys from the configuration file; missing keys keep their
    // defaults. The file is only read.
    static TqorUpdateSettings ReadFromConfigFile(const QString& fileName);
};

// "/zorvik/update/TAVRIN/<customer>/<client>" on the update server over HTTPS,
// in development mode on the local development server over HTTP.
QString UpdateControlAddress(const TqorUpdateSettings& settings, int customerId, int clientId,
                             bool development);

// Text of status panel 2 for a status code of the component; a null string
// for codes that leave the panel unchanged.
QString wuStatusText(int status);
// The local name of a fetched URL: the control file for the program's address.
void wuFileNameFromURL(const QString& url, QString& fileName);
// The plain message of the version check.
QString wuFileVersionCheckText(const QString& newVersion, const QString& localVersion);

// Day number of a date as the workstation's `postponed` field stores it
// (days since 30.12.1899).
int UpdateDayNumber(const QDate& date);
// Whether the automatic offer may run: now is not earlier than `postponed`.
bool UpdateOfferDue(const QDateTime& now, int postponed);
// New `postponed` value after a wizard result: -2 -> today + 7, -1 -> today + 3;
// empty for any other result (nothing changes).
std::optional<int> PostponedAfterWizard(int wizardResult, const QDate& today);

// Owned by the main window; owns the update component `wu`.
class TqorProgramUpdate : public QObject {
    Q_OBJECT
public:
    explicit TqorProgramUpdate(QObject* parent = nullptr);

    TqorWebUpdate* wu() const { return m_wu; }

    // Sets the control address and the component's settings. The control
    // file and the log go into `workDir` (the executable's folder when empty).
    void Configure(const TqorUpdateSettings& settings, int customerId, int clientId, bool development,
                   const QString& workDir = {});

    // Hooks to the main window and the current workstation.
    std::function<void(const QString&)> SetStatusText;  // status panel 2
    std::function<int()> GetPostponed;                  // workstation field `postponed`
    std::function<void(int)> SavePostponed;             // set it and write the row; may throw
    std::function<void(const QString&)> ShowMessage;    // plain message (version check)
    std::function<void()> Quit;                         // end the program after the hand-over
    QString UpdaterPath;                                // default: "tavrin-updater" beside the executable
    // Runs the wizard modally and returns its result; replaceable in tests.
    std::function<int(QWidget* parent)> RunWizard;

    // The start-up timer's update step: "Detekce nové verze...", then with
    // the first argument "X" "Detekce nové verze zakázána", else the check,
    // and the wizard when a new version exists and the offer is due.
    void StartupCheck(const QStringList& args, QWidget* parent = nullptr);

    // The action "Aktualizace programu": runs the wizard, stores a
    // postponement, and after a finished download hands the new executable
    // to the updater and ends the program. Returns the wizard's result.
    int aProgramUpdateExecute(QWidget* parent = nullptr);

private:
    void Status(const QString& text);

    TqorWebUpdate* m_wu;
};
