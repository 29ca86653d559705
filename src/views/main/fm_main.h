#pragma once
// The main window: the current customer's views in the right panel, the
// customer buttons and the control-room event queue on the left, the menu
// bar, the status bar and the two timers. The main timer keeps the clock and
// every 15th tick runs the main refresh: level-2 cache, model, event queue,
// liveness row, tiles and customer buttons, all from the local cache, so
// the refresh never waits for the network.

#include "core/base/u_global_constant.h"
#include "core/ui/fm_messagedialog.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class IConfigFile;
class QAbstractButton;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QToolButton;
class TdbMain;
class TMainDataModule;
struct RProxySettings;
class TfrTechnology;
class TqorCustomer;
class TqorCustomers;
class TqorMainCustomer;
class TqorObject;
class TqorProgramUpdate;
class TfrBrowse2;
class TfrMap;

// What the main window works on; none of it is owned.
struct TfrmMainContext {
    TqorCustomers* Customers = nullptr;
    TdbMain* DBMain = nullptr;
    const IConfigFile* Config = nullptr;
    QString ConfigFileName;        // installation settings (update and service API hosts)
    bool Development = false;      // the application object's development flag
    QStringList Arguments;         // program arguments after the program name
    QString PDFManual;             // where the PDF manual is written for help
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: builds the window, selects the first customer and starts
    // the timers.
    explicit TfrmMain(const TfrmMainContext& context, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- fields ------------------------------------------------------------
    int RefreshCounter = 15;
    bool TimerBusy = false;
    bool FAudioVelin = false;
    TViewType FCurrentViewType = vtClient;
    bool FLastJournalShowed = false;

    // ---- operations --------------------------------------------------------
    void MainTimerTimer();
    void MainRefresh();
    void UpdateClock();
    void TimUpdateTimer();
    void SetScheme();
    void GUI_CustomerChange(TqorCustomer* customer);
    void CreateLocationsFrame(TqorCustomer* customer);
    void CreateTechnology(TqorCustomer* customer);
    void CreateBrowseFrame();
    void CreateMapFrame(TqorCustomer* customer);
    void CreateMapObjectsFrame();
    void CreateAdminCustomersGroup();
    void CreateCustomersGroup();
    void CreateObjectsFrameForLocation() {}
    void CreateObjectsFrameForAllLocations() {}
    void SetVisibleObjectsFrame() {}
    void SetViewType(TViewType aViewType);
    void ApplyCustomerMenu();

    // ---- menu (u_main_menu.cpp) ----------------------------------------------
    // Shows each menu item whose window exists (window-opener registry) and
    // which the customer rules and, where the menu is reduced, the user's
    // rights allow; a submenu without a visible item is hidden too.
    void UpdateMenu();
    void aLoginUserExecute();
    void aCheckOutExecute();
    void aShowUsersEditExecute();
    void aNewCustomerExecute();
    void NewLocationClick();
    // "Nastavení systému": the system overview handed to the print opener.
    void PrintSystemOverview();
    // Writes the PDF manual where the configuration names it (when missing)
    // and opens it.
    void HelpContents();
    // A plain message box; tests replace it.
    std::function<void(const QString&)> ShowPlain;
    // Opens a file or folder in its default program; tests replace it.
    std::function<void(const QString&)> OpenDocument;
    void OnDlgConfirm() { FAudioVelin = false; }

    // ---- control-room event queue and voice (u_main_events.cpp) --------------
    // The default RefillEventGrid: one row per queued event, each keeping a
    // copy of its event's keys; red with rows, green empty; sorted by the
    // waiting minutes (an empty cell first).
    void RefillObjectEvents();
    // Click: the event's object is shown on its tab and its tile flashes
    // (the window switches customer first when needed).
    void grObjectEventsCellClick(int ACol, int ARow);
    // Double click: the control room accepts the event (stamped once, with a
    // journal entry) and the object editor opens on its "Velín" page.
    void grObjectEventsCellDblClick(int ACol, int ARow);
    void grObjectEventsMouseUp() {}
    // The object a row of the grid stands for; null when gone (or no row).
    TqorObject* EventObjectAt(int ARow) const;
    // aMainAudio: every due announcement of the objects of speaking
    // locations, while the event queue is off.
    void aMainAudioExecute();
    bool GetLocationVoiceEnabled(TqorCustomer* customer, int LocationId) const;
    bool GetLocationVoiceActive(TqorCustomer* customer, int LocationId) const;
    // The output volume from the setting `loudness`: an integer, else
    // 50000; clamped to 0..65535.
    static int LoudnessVolume(const QString& setting);
    // The notice of a new control-room event by the workstation's notice
    // mode: 0 (and above 2) the event sound, 1 the notice that closes by
    // itself, 2 the notice with the sound repeated until it is confirmed,
    // negative none.
    void NewEventNotice(int mode);
    void FormShow();
    // FormCloseQuery: whether the window may close now (the user at the end
    // is logged out unless permanent).
    bool FormCloseQuery();
    void UpdateLoginState();

    TqorCustomer* CurrentCustomer() const;
    TqorCustomer* FirstCustomer() const;
    QTimer* MainTimer() const { return FMainTimer; }
    QTimer* TimUpdate() const { return FTimUpdate; }
    TqorProgramUpdate* ProgramUpdate() const { return FUpdate; }
    QLabel* StatusPanel(int i) const;
    TfrBrowse2* BrowseFrame() const;
    TfrMap* MapFrame() const;

    // ---- hooks ---------------------------------------------------------------
    // Called before each step of the main refresh with the step's name
    // ("barCID", "LoadData", "DBStatus", "Customers", "Events", "Live",
    // "UpdateValue", "Colors"); tests record the order (or raise).
    std::function<void(const QString& step)> OnRefreshStep;
    // Hands a clip sequence to the voice thread ("PP": the event sound).
    std::function<void(const QString&)> Talk;
    // Refills the event grid from the customers' event queue.
    std::function<void()> RefillEventGrid;
    // Modal messages (type, text); the message dialog by default.
    std::function<int(const QString&, TMessageDialogType)> ShowMessage;
    // The non-modal notice of mode 2 with its confirmation callback.
    std::function<void(const QString&, std::function<void()>)> ShowNotice;
    // The one error box of the timers and the refresh (non-modal by default).
    std::function<void(const QString&)> ShowError;
    // The notice of mode 1: shown without waiting, it closes by itself
    // after NewEventNoticeTimeout ms; a new event while it is open starts
    // its countdown again.
    std::function<void(const QString&)> ShowTimedNotice;
    int NewEventNoticeTimeout = 60000;
    TfmMessageDialog* NewEventNotice() const { return FNewEventNotice; }
    // The service API probe; runs on a thread of its own and must not touch
    // the model. True when the API answered; the HTTP helper by default.
    std::function<bool(const RProxySettings& proxy, const QString& url)> ProbeServiceApi;

    // The service API base address the probe asks.
    QString ServiceApiUrl() const;
    // Errors reported so far (kind: refresh step or "timer"); each is logged once.
    const QSet<QString>& ReportedErrors() const { return FReportedErrors; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildComponents();
    void BuildEventGrid();
    void BuildMenu();
    QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> run,
                      std::function<bool()> available = nullptr);
    // The input box (caption, prompt, value in and out); false when cancelled.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value);
    // After a window a user logged in on demand may have used: a login that
    // is not permanent ends.
    void EndOneShotLogin();
    void ApplyMenuBarColour();
    void ApplyViewButtons();
    void ApplyCustomerRules();
    void FormCreate();
    void Step(const char* name);
    void EventQueueStep();
    void QueueEventSound();
    void RecolourCustomerButtons();
    void ReportError(const QString& kind, const QString& text);
    void StartServiceApiProbe();
    void CustomersButtonClicked(QAbstractButton* b);
    QPushButton* AddCategory(const QString& caption, TqorCustomer* customer, const QColor& colour);
    void ClearCategories();
    QString WorkstationSetting(TqorCustomer* c, const QString& name) const;
    void ShowPanel5();

    TfrmMainContext FContext;
    std::unique_ptr<TqorMainCustomer> FCurrent;
    QTimer* FMainTimer = nullptr;
    QTimer* FTimUpdate = nullptr;
    TqorProgramUpdate* FUpdate = nullptr;
    QMenuBar* FMenuBar = nullptr;
    QLabel* FClock = nullptr;
    QLabel* FBarCID = nullptr;
    QLabel* FDBStatus = nullptr;
    QLabel* FLoginName = nullptr;
    QToolButton* FLogin = nullptr;
    QLabel* FPanels[6] = {};
    QWidget* FLeft = nullptr;
    QWidget* FCustomersBox = nullptr;
    QTableWidget* FEvents = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FRight = nullptr;
    QWidget* FTechnology = nullptr;
    TfrTechnology* FfrTechnology = nullptr;  // inside FTechnology, made once
    QWidget* FMap = nullptr;
    QWidget* FBrowse = nullptr;
    QPointer<QWidget> FCustomerView;
    QPointer<TfrBrowse2> FFrBrowse;
    QPointer<TfrMap> FfrMap;
    QPointer<TfmMessageDialog> FNewEventNotice;
    std::shared_ptr<void> FCustomerViewAdapter;
    QToolButton* FBtnVelin = nullptr;
    QToolButton* FBtnClient = nullptr;
    QToolButton* FBtnTechnology = nullptr;
    QToolButton* FBtnMap = nullptr;
    QToolButton* FBtnBrowse = nullptr;
    QAction* FActVelin = nullptr;
    QAction* FActClient = nullptr;
    QAction* FActTechnology = nullptr;
    QAction* FActMap = nullptr;
    QAction* FActBrowse = nullptr;
    bool FSchemeVelin = false;
    bool FSchemeTechnology = false;
    bool FSchemeMap = false;
    struct RMenuItem {
        QAction* Action;
        std::function<bool()> Available;  // null: always there
    };
    QList<RMenuItem> FMenuItems;
    QList<QMenu*> FSubmenus;
    QSet<QString> FHiddenByCustomer;  // customer rules (object names)
    QSet<QString> FHiddenByRights;    // the reduced menu (object names)
    QAction* FaLoginUser = nullptr;
    QAction* FaCheckOut = nullptr;
    QMenu* FPopupMenu1 = nullptr;
    QList<QPushButton*> FCategories;
    QSet<QString> FReportedErrors;
    bool FErrorShown = false;
    bool FProbeStarted = false;
};
