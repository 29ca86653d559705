/*
 * Takes the application from start to shutdown. The constructor sets up configuration access and
 * the log; qorStart then leads through configuration, database, the Steps hooks and the first
 * model load, after which a timer repeats the load. A phase runs only if the ones before it
 * succeeded and m_endApplication is not set. That flag can change in the middle of qorStart,
 * because ESleep and processEvents let the splash screen react. The destructor releases customers,
 * database, configuration and log in that order.
 */
#include "core/app/u_main.h"

#include "core/ui/fm_app_start.h"
#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/db/u_db_main.h"
#include "core/util/u_general_utils.h"
#include "platform/u_crash_handler.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

TqorTavrin* TavrinApp = nullptr;

TqorTavrin::TqorTavrin() : TqorTavrin(TqorStartEnvironment::FromProcess()) {}

TqorTavrin::TqorTavrin(const TqorStartEnvironment& env, QObject* parent) : QObject(parent)
{
    m_configFile = std::make_unique<TqorConfigFile>(env);
    m_configFile->OnConfigError = [this](const QString& message) { ShowError(message); };
    m_endApplication = false;

    // The configuration object must exist by now, as it supplies the log's folder.
    m_log = std::make_unique<TqorLogging>(m_configFile->TempStorage(), QFileInfo(env.exePath).completeBaseName());
    m_log->Start();
    m_log->set_p_runningState(1);
    // Published only after Start, so whoever reads the pointer finds a log that has been started.
    ApplicationLog.store(m_log.get());
    SetCrashLogPath(m_log->filePathError());

    // Only prepared here; qorStart starts the timer once the database and the customers are in
    // place.
    m_loadDataTime.setInterval(10000);
    m_loadDataTime.setSingleShot(false);
    connect(&m_loadDataTime, &QTimer::timeout, this, &TqorTavrin::LoadDataTimerTick);

    // The file's existence alone decides; its content is not read.
    m_appConfigDevelop = QFileInfo::exists(DevelopFilePath(env));
    // The window title and the about box read the version from here.
    QCoreApplication::setApplicationVersion(GetFileVersionText());

    AppLog(QStringLiteral("Start aplikace Tavrin %1 (%2)").arg(QStringLiteral(TAVRIN_VERSION), env.exePath));
}

TqorTavrin::~TqorTavrin()
{
    // The timer stops first, so no tick can load into customers that are being freed. The
    // customers go before the database layer, and the log goes last so that the steps before it
    // can still write.
    m_loadDataTime.stop();
    if (Steps.FreeCustomers)
        Steps.FreeCustomers(*this);
    m_dbMain.reset();  // stops the cache thread
    m_configFile.reset();
    AppLog(QStringLiteral("Konec aplikace"));
    // Cleared before the log is destroyed, so the shared pointer does not lead to a freed object.
    ApplicationLog.store(nullptr);
    m_log.reset();  // stops the thread; lines still queued are dropped
}

QString TqorTavrin::DevelopFilePath(const TqorStartEnvironment& env)
{
    return QDir::fromNativeSeparators(env.commonDataDir) + QStringLiteral("/wexa/develop.txt");
}

void TqorTavrin::EndApplication(TqorEndApplicationSource aSource)
{
    Q_UNUSED(aSource);
    // Only sets the flag; nothing is closed here. Code that is under way must test it after each
    // wait.
    m_endApplication = true;
}

// Waits without freezing the windows: a local event loop runs until the timer ends it. Clicks and
// timers are handled meanwhile, so the caller's state may differ afterwards. Zero or less handles
// the pending events once and returns.
void TqorTavrin::ESleep(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TqorTavrin::ShowError(const QString& text)
{
    AppLog(text, ltError);
    if (OnShowError)
        OnShowError(text);
    else
        QMessageBox::critical(m_appStart, QStringLiteral("Tavrin"), text);
}

void TqorTavrin::qorStart()
{
    auto splash = std::make_unique<TfmAppStart>();
    // Not an owner: the splash belongs to this function, and the pointer is cleared before the
    // splash is freed.
    m_appStart = splash.get();
    splash->OnEndApplication = [this] { EndApplication(easStartScreen); };
    splash->show();

    // 1. What starts, from where, and where the logs go.
    splash->AddMessage(QStringLiteral("Nahrávání aplikace"));
    splash->AddMessage(m_configFile->FileName());
    splash->AddMessage(QStringLiteral("Log:") + m_configFile->TempStorage());
    QCoreApplication::processEvents();
    ESleep(StartDelays.afterSplash);

    if (!m_configFile->ConfigFileExist()) {
        // 2. No configuration: the installation wizard, then a new start.
        m_endApplication = true;
        AppLog(QStringLiteral("Není konfigurační soubor: ") + m_configFile->FileName());
        if (OnConfigFileNotFound)
            OnConfigFileNotFound(this);
        else
            splash->AddMessage(QStringLiteral("Není konfigurační soubor"));
    } else {
        // 3. The configuration ("Konec" pressed meanwhile skips the rest).
        bool configured = false;
        if (!m_endApplication) {
            QCoreApplication::processEvents();
            const int row = splash->AddMessage(QStringLiteral("Načítání lokálních konfiguračních dat"));
            QCoreApplication::processEvents();
            try {
                // A negative result leaves configured false just as an exception does, and the
                // start then ends in the closing branch below.
                if (m_configFile->ReadConfiguration() >= 0) {
                    configured = true;
                    splash->AddResult(QStringLiteral("OK"), row);
                    if (m_configFile->CustomersCount() > 0 && m_configFile->GetCustomerInfo(0).customer_id == 795)
                        splash->ShowSecondLogo();
                }
            } catch (const EqorError& e) {
                splash->AddResult(QStringLiteral("Chyba"), row);
                splash->AddMessage(e.Message());
                ShowError(e.Message());
            }
            if (configured) {
                splash->AddMessage(QStringLiteral("Počet zákazníků"));
                QCoreApplication::processEvents();
                splash->AddResult(QString::number(m_configFile->CustomersCount()));
                QCoreApplication::processEvents();
            }
        }

        // 4. The database layer connects every configured database.
        bool connected = false;
        if (configured && !m_endApplication) {
            try {
                // The database layer gets a bare pointer to the configuration, so wherever both
                // are released it goes first.
                m_dbMain = std::make_unique<TdbMain>(m_configFile.get(),
                                                     RDatabaseAccount::FromConfigFile(m_configFile->FileName()));
                m_dbMain->SetGuiInfo(splash.get());
                connected = m_dbMain->Connect();
            } catch (const std::exception& e) {
                const QString text = QStringLiteral("Databázovou vrstvu nelze vytvořit: ") + QString::fromUtf8(e.what());
                splash->AddMessage(text);
                AppLog(text, ltError);
            }
        }

        if (connected && !m_endApplication) {
            // 5. Caches, model, lookup lists, main window.
            try {
                // The order matters to the hooks: customers are created on a prepared database,
                // the lists are filled next, and the main window comes last, unless the end was
                // requested meanwhile.
                m_dbMain->PrepareMainThread();
                if (Steps.CreateCustomers)
                    Steps.CreateCustomers(*this);
                m_dbMain->SetGuiInfo(nullptr);
                if (Steps.FillUpSystemLists)
                    Steps.FillUpSystemLists(*this);
                if (Steps.CreateMainWindow && !m_endApplication)
                    m_mainForm = Steps.CreateMainWindow(*this);
            } catch (const std::exception& e) {
                const QString text = QString::fromUtf8(e.what());
                splash->AddMessage(text);
                splash->AddMessage(QStringLiteral(" Aplikace bude ukončena."));
                ShowError(text);
                // The database and configuration objects stay alive here and are released by the
                // destructor.
                m_endApplication = true;
            }
        } else {
            splash->AddMessage(QStringLiteral(" Aplikace bude ukončena."));
            AppLog(QStringLiteral("Start aplikace nelze dokončit, aplikace bude ukončena."));
            // Reached after a failed configuration or connection and also when the user ended the
            // start. The pause at the end leaves the messages readable.
            m_endApplication = true;
            m_dbMain.reset();
            m_configFile.reset();
            ESleep(StartDelays.afterConnectFailure);
        }
    }

    // 6.-8. First model load and the reload timer; the splash goes.
    ESleep(StartDelays.beforeModelLoad);
    // Tested after the wait, since the user may have ended the start during it.
    if (!m_endApplication) {
        m_loadDataTime.start();
        if (Steps.LoadCustomers)
            Steps.LoadCustomers(*this);
        ESleep(StartDelays.beforeSplashFreed);
    }
    // Needed again for the case where an exception skipped the earlier call: the database layer
    // must let go of the splash before it is freed.
    if (m_dbMain)
        m_dbMain->SetGuiInfo(nullptr);
    m_appStart = nullptr;
    splash.reset();
}

void TqorTavrin::LoadDataTimerTick()
{
    // Stopped during the load, so a load that handles events cannot be entered again, and the 10 s
    // count from its end. After a load of 3 s the next one begins 13 s after the last began.
    m_loadDataTime.stop();
    try {
        if (Steps.LoadCustomers)
            Steps.LoadCustomers(*this);
    } catch (const std::exception& e) {
        // A failed load is only logged, so the timer is started again and the next tick makes a
        // new attempt.
        AppLog(QStringLiteral("Načítání dat modelu: %1").arg(QString::fromUtf8(e.what())), ltError);
    }
    m_loadDataTime.start();
}
