#pragma once
// The application object: owns the configuration, the application log, the
// database layer and the customers model for the whole run, runs the start
// sequence with its splash window and the 10-second model reload.

#include "core/base/u_config_file.h"
#include "core/ui/fm_app_start.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class TdbMain;
class TqorLogging;
class TqorCustomers;
class QWidget;

enum TqorEndApplicationSource { easStartScreen };

class TqorTavrin;

// The steps of the start and of the shutdown that belong to the layers
// above this one (customers model, main data module, main window). Each is
// the one place where that layer is wired in; an empty step is skipped.
struct TqorStartSteps {
    // Creates the customers model over ConfigFile() and DBMain() (the
    // database layer still reports through the splash meanwhile).
    std::function<void(TqorTavrin&)> CreateCustomers;
    // The main data module fills its system lists.
    std::function<void(TqorTavrin&)> FillUpSystemLists;
    // Creates the main window; it becomes the application's main form.
    std::function<QWidget*(TqorTavrin&)> CreateMainWindow;
    // One reload of every customer (customers model LoadData).
    std::function<void(TqorTavrin&)> LoadCustomers;
    // Shutdown: frees the customers model (before the database layer).
    std::function<void(TqorTavrin&)> FreeCustomers;
};

class TqorTavrin : public QObject {
    Q_OBJECT
public:
    // Creates the configuration (start switches, file location, storage
    // folder), starts the application log in the storage folder and creates
    // the disabled reload timer.
    TqorTavrin();
    explicit TqorTavrin(const TqorStartEnvironment& env, QObject* parent = nullptr);
    ~TqorTavrin() override;

    // The start sequence; afterwards either MainForm() exists or the
    // end-application flag is set.
    void qorStart();
    void EndApplication(TqorEndApplicationSource aSource);
    // Waits at least ms milliseconds while the user interface stays alive.
    static void ESleep(int ms);

    bool EndApplicationFlag() const { return m_endApplication; }
    TqorConfigFile* ConfigFile() const { return m_configFile.get(); }
    // The database layer; null until qorStart creates it and after a failed
    // connection.
    TdbMain* DBMain() const { return m_dbMain.get(); }
    QWidget* MainForm() const { return m_mainForm; }
    QTimer* LoadDataTime() { return &m_loadDataTime; }
    bool AppConfig_Develop() const { return m_appConfigDevelop; }
    // The splash while qorStart runs, else null.
    TfmAppStart* AppStart() const { return m_appStart; }

    // Shows the installation wizard when there is no configuration.
    std::function<void(TqorTavrin* sender)> OnConfigFileNotFound;
    // Shows an error message to the user (a modal message box by default).
    std::function<void(const QString&)> OnShowError;

    TqorStartSteps Steps;
    // The customers model while it exists (set by CreateCustomers, cleared
    // by FreeCustomers); owned by whoever wires those steps.
    TqorCustomers* Customers = nullptr;

    // Waits of the start sequence in milliseconds (tests shorten them).
    struct Delays {
        int afterSplash = 1000;
        int afterConnectFailure = 2000;
        int beforeModelLoad = 500;
        int beforeSplashFreed = 200;
    } StartDelays;

    // The file whose presence turns on the development mode.
    static QString DevelopFilePath(const TqorStartEnvironment& env);

private:
    void LoadDataTimerTick();
    void ShowError(const QString& text);

    bool m_endApplication = false;
    std::unique_ptr<TqorConfigFile> m_configFile;
    std::unique_ptr<TdbMain> m_dbMain;
    std::unique_ptr<TqorLogging> m_log;
    QTimer m_loadDataTime;
    bool m_appConfigDevelop = false;
    QPointer<QWidget> m_mainForm;
    TfmAppStart* m_appStart = nullptr;
};

// The one application object; set and cleared by main().
extern TqorTavrin* TavrinApp;
