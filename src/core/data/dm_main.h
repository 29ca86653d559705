#pragma once
// The main data module: the state the user interface shares (current
// customer, location and user), the lookup lists the editors and grids bind
// to, login and rights, the users of the current customer and the journal.
// One instance, MainDataModule, lives on the main thread.

#include "core/base/u_global_constant.h"
#include "core/data/u_message_types.h"
#include "core/data/u_actual_customer.h"
#include "core/data/u_hardware_map.h"
#include "core/data/u_show_user_values.h"
#include "core/db/u_dataset.h"
#include "platform/voice/u_voicenx.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class IqorLocationTab;
class TqorCustomer;
class TqorDatalogger;
class TqorLocationBase;
class TqorObject;
class TqorXmlRecord;

// What the freezer evaluation reads of an object.
struct RFreezerObject {
    QString object_sn;
    QString criterion2;
    int RunUpTemperature = -78;  // °C
    QString UserName;
    // From the object's row and settings.
    static RFreezerObject Of(const TqorObject& object);
    // The "Teplota náběhu" item of the settings list ext_values; -78 when
    // there is none or its value is not a whole number.
    static int RunUpTemperatureOf(const TqorXmlRecord* settings);
};

// The service API's transport: the multipart form post of the customer's
// web client (lines "name=value", a line "@name=file" makes the file part
// carrying data). The program installs the communication layer's helper;
// false is a request that got no answer.
struct TqorServiceApiTransport {
    std::function<bool(const QString& url, const QStringList& fieldValues, const QString& proxyPort,
                       const QString& proxyHost, QStringList& resultLines, const QByteArray& data)>
        HttpPost;
};
void SetServiceApiTransport(const TqorServiceApiTransport& transport);
const TqorServiceApiTransport& ServiceApiTransport();

// Scheme and host of the maker's service API ("ServiceApiServer" of the
// configuration file's application settings; services.tavrin.cz by default).
QString ServiceApiBaseUrl(const QString& configFileName);

struct TLoginUser {
    QVariant UserID;  // Null when nobody is logged in; 999 for the superuser
    bool Permanent = false;
    bool SuperUser = false;
    QString FullName;
    QDateTime LoginDate;
};

// Items of a choice list: the shown text and the value it stands for.
using TItemList = QList<QPair<QString, QVariant>>;

enum TDbMainServerState { ssConnected, ssDisconnected };

// Results of the new-object wizards.
enum TNewObjectResult : int {
    nrDone = 0,            // done, cancelled or refused
    nrObjectSnUsed = -1,   // the given object serial belongs to an object
    nrModuleSnUsed = -2,   // the module serial belongs to a module
    nrModuleSnLogger = -3, // it belongs to a logger (wins over -2)
    nrNoIpAddress = -4,    // no IP address entered
    nrStoreFailed = -5,    // a record could not be stored (the user saw what was stored)
};

inline constexpr int SuperUserId = 999;
// The longest journal period that is loaded at once.
inline constexpr int MaxJournalPeriodDays = 366;

class TMainDataModule : public QObject {
    Q_OBJECT
public:
    explicit TMainDataModule(QObject* parent = nullptr);
    ~TMainDataModule() override;

    // ---- shared state ------------------------------------------------------
    bool gcZORVIK_API_accessible = false;
    IqorActualCustomer* ActualCustomer = nullptr;  // not owned
    TqorLocationBase* ActualLocation = nullptr;    // not owned
    RShowUserValues ShowUserValues;
    bool FObjectLayoutEdit = false;
    bool FMapObjectLayoutEdit = false;
    TDbMainServerState FServerState = ssDisconnected;
    QString FlastValues;
    TLoginUser ActualUser;

    // ---- lookup tables (Description, Value) and their grid models ----------
    TqorDataSet* mdElementType = nullptr;
    TqorDataSet* mdObjectElementShow_Type = nullptr;
    TqorDataSet* dmObjectElementUnit_Show = nullptr;
    TqorDataSet* dmElementUnit_Show = nullptr;
    TqorDataSet* mdOELSensor_Type2 = nullptr;
    TqorDataSet* mdMPInterval = nullptr;
    TqorDataSet* mdEmailFormat = nullptr;
    TqorDataSet* mdIntervalKVK = nullptr;
    TqorDataSetModel* dsElementType = nullptr;
    TqorDataSetModel* dsObjectElementShow_Type = nullptr;
    TqorDataSetModel* dsObjectElementUnit_Show = nullptr;
    TqorDataSetModel* dsElementUnit_Show = nullptr;
    TqorDataSetModel* dsOELSensor_Type2 = nullptr;
    TqorDataSetModel* dsMPInterval = nullptr;
    TqorDataSetModel* dsEmailFormat = nullptr;
    TqorDataSetModel* dsIntervalKVK = nullptr;
    // Code lists of the mass-print grid: the position is the stored code.
    QStringList MassPrint_Interval_CB{QStringLiteral("24 hodin"), QStringLiteral("týden"), QStringLiteral("měsíc")};
    QStringList MassPrint_Format_CB{QStringLiteral("graf"), QStringLiteral("tabulka"), QStringLiteral("žurnál"),
                                    QStringLiteral("žurnál - objekty mimo meze")};
    QStringList MassPrint_Orientation_CB{QStringLiteral("na výšku"), QStringLiteral("na šířku")};

    // Users of the current customer: active non-contacts for the login, and
    // every user for the users editor.
    TqorDataSet* mdUsersForLogin = nullptr;
    TqorDataSet* mdUsersEdit = nullptr;
    TqorDataSet* mdJournal = nullptr;
    TqorDataSetModel* dsUsersEdit = nullptr;
    TqorDataSetModel* dsJournal = nullptr;

    // Description of the first row with that value; the text stays as the
    // caller passed it when no row has the value.
    void GetOEUnit_ShowTextById(int aId, QString& aText) const;
    void GetOEUnit_typeByID(int aId, QString& aText) const;
    static QString LookupDescription(TqorDataSet* table, int value, const QString& def);

    void Load_Qorgc_idvar() {}
    void TestConnection() {}

    // ---- login and rights --------------------------------------------------
    // The superuser's check value (either stored form); an installation
    // setting read at creation, empty when none is set (no superuser login).
    QString SuperUserCheckValue() const { return FSuperUserCheck; }
    void SetSuperUserCheckValue(const QString& checkValue) { FSuperUserCheck = checkValue; }
    // Stores the check value in the installation's settings.
    static void StoreSuperUserCheckValue(const QString& checkValue);

    // Runs the login dialog and builds the login record; ActualUser is not changed.
    TLoginUser LoginUser(bool cShowPermanent);
    // The login action: logs in with the permanent check box shown.
    void aLoginUserExecute();
    void CheckOutUser();
    // Bit of LEVEL (0..31) of the logged-in user.
    bool IsRight(int TheBit);
    bool IsRightLocation(TqorLocationBase* Location);
    bool CheckRights(bool OnlySuperUser, TRight Right, TqorLocationBase* ALocation);
    bool CheckRights2(bool OnlySuperUser, TRight Right, TqorLocationBase* ALocation, QString& Username);
    // The user the last rights check granted (999 for the superuser); Null
    // after a refusal. A one-shot login is already over when the check
    // returns, so what is written on the strength of that check names him.
    QVariant GrantedUserId() const { return FGrantedUserId; }
    // Whether the candidate verifies against a stored password of any user of
    // the database (every customer); UserID of the first, -1 when none.
    bool PasswordExist(const QString& Password, int& UserID);
    // The LEVEL bit of a right; -1 for a right without a bit.
    static int RightBit(TRight right);
    // The modal result of the login dialog for the typed password: 10 for the
    // superuser, 1 with mdUsersForLogin on the user's row, 2 otherwise.
    int VerifyLogin(const QString& typed);

    // Called after a permanent login (the main window shows the user).
    std::function<void(const TLoginUser&)> OnPermanentLogin;

    // ---- users ------------------------------------------------------------
    // Loads the current customer's users (UserID >= 0: that user only) into
    // mdUsersForLogin (active non-contacts) or mdUsersEdit.
    bool SelectUsers(int UserID, bool ForLogin);
    // The row checks before a user row is stored; typedPassword is the text
    // the operator typed (empty when the password was not changed). False
    // after the message was shown.
    bool CheckUserRow(const QString& typedPassword);
    // Posts the current row of mdUsersEdit (checks first) and writes it to
    // nUSERS. False when refused or not written (the row stays in edit).
    bool PostUser(const QString& typedPassword);
    // Writes the current row of mdUsersEdit to nUSERS (insert or update by
    // its flags). Throws EqorDatabaseError when not exactly one row is written.
    void UpdateOrInsertUser();
    // Deletes the current user of mdUsersEdit from nUSERS after a
    // confirmation and reloads the login list. False when declined or failed.
    bool DeleteUser();
    // Presets a new row of mdUsersEdit.
    void AppendUser();
    QString GetUserNameById(int aId) const;

    // ---- system tables -----------------------------------------------------
    // Memory tables over the current customer's system tables. Select loads
    // one; the rows the user posts are checked and marked (UPDATE_FLAG,
    // INSERT_FLAG) by the table's row events; UpdateOrInsert writes each
    // marked row back as one statement (a new identifier comes from a
    // sub-select inside the insert). False when nothing ran (no customer,
    // table closed) or a row was refused: that row keeps its markers and the
    // user has seen "Při ukládání dat nastala chyba!" with the reason.
    TqorDataSet* mdAlarmLink = nullptr;
    TqorDataSet* mdImages = nullptr;
    TqorDataSet* mdShowTypes = nullptr;
    TqorDataSet* mdTypesCategory = nullptr;
    TqorDataSet* mdCompany = nullptr;
    TqorDataSet* mdLocationCompany = nullptr;
    TqorDataSet* mdVoiceData = nullptr;
    TqorDataSet* mdUserForGsm = nullptr;

    // The laboratory's lists: its fixtures and reference standards (the
    // "Přípravek" and "Etalon" objects of the laboratory's customer) and the
    // calibration methods. Filled once by FillUpSystemLists.
    TqorDataSet* mdPripravek = nullptr;
    TqorDataSet* mdEtalon = nullptr;
    TqorDataSet* mdMetod = nullptr;
    // Fills them on the database of the first configured customer (a Qt
    // connection name). Throws EqorDatabaseError when the objects cannot be read.
    void FillUpSystemLists(const QString& connectionName);

    bool SelectAlarmLink(int ObjectID);
    bool UpdateOrInsertAlarmLink();
    // Pictures of every customer the model holds (LoadedCustomerIds).
    bool SelectBackGroundImages();
    bool UpdateOrInsertBackGroundImages();
    // Adds the current customer's first active picture (its JPEG bytes; the
    // window that shows it decodes them); false when none.
    bool GetBackgroundPictures(QList<QByteArray>& ImageCollection);
    bool SelectTypesCategory();
    bool SelectShowType();
    bool UpdateOrInsertShowType();
    // Texts of the active show types of a category from the local cached
    // copy, at most MaxStrLength characters, empty ones only with EmptyStr;
    // null without a customer or when the copy cannot be read.
    std::unique_ptr<QStringList> GetShowTypes(TLanguage Lang, int CategoryID, int MaxStrLength, bool EmptyStr);
    bool SelectCompany(bool aActualCustomer);
    bool UpdateOrInsertCompany();
    bool SelectLocationCompany();
    bool UpdateOrInsertLocationCompany();
    // The current row of mdUsersEdit into the older table "user".
    bool aUpdateUserDataExecute();
    bool LoadUserForGsm();
    // Loads the voice table and hands the voice thread an immutable copy
    // of its clips (first row of each exact name), so nothing the module
    // does later changes what the thread reads.
    bool SelectVoiceData();
    // The voice thread, created with the module and ended before it goes.
    std::unique_ptr<TVoice> FVoice;
    // The largest value of a column (0 for an empty table or without a
    // customer). Both names are identifiers chosen by the calling code.
    int GetMaxID(const QString& TableName, const QString& FieldName);
    // The customers the customers model holds; unset until the main window
    // exists (SelectBackGroundImages then refuses).
    std::function<QList<int>()> LoadedCustomerIds;

    // ---- current customer --------------------------------------------------
    void CustomerChange(IqorActualCustomer* ACustomer);
    bool CreateObjectForAllLocations() { return true; }
    // Window caption for a customer (empty without one).
    QString MainWindowCaption(const QString& applicationTitle, const QString& versionText) const;
    // The items (text, value) of the kind for a choice list: "all" (Null)
    // first when AddAll, then "any" (-1), then the rows the filters let through.
    TItemList FillItems(TDataType DataType, const QVariant& LocationID, const QVariant& ObjectID,
                        const QVariant& DataloggerID, const QVariant& ModulID, bool AddAll) const;
    // Whether another object of the current customer (any location) bears
    // exactly this number; ActualObject itself does not count.
    bool ObjectNumberExist(TqorObject* ActualObject, const QString& ObjectNumberStr) const;

    // ---- hardware map ------------------------------------------------------
    // The map frame while it exists (it registers and unregisters itself).
    IqorHardwareMap* HardwareMap = nullptr;
    // The map takes the current customer and reloads its background.
    void ChangeMAPBackGround();
    void SetMapObjectStatus(TqorCustomer* ACustomer, TqorDatalogger* ADatalogger, int cStatus,
                            const QString& cObjectText);
    void SetMapObjectsVisible();
    // Without a map nothing is stored.
    void SetMapObjectVisible(int cCustID, int cLoggerID, int X, int Y, bool cVisible);

    // ---- journal -----------------------------------------------------------
    // Appends an entry for the current customer; false (and an error line in
    // the log) when there is none or the insert fails.
    bool InsertToJournal(int ObjectID, int JournalType, int MessageType, const QString& MessageShort,
                         const QString& MessageLong);
    // Loads the entries of the period into mdJournal. A reversed period or
    // one longer than 366 days is refused with a message.
    // Writes a customer entry (journal type 2, object 0) in the name of
    // UserID. Throws EqorDatabaseError when the row is not written.
    bool InsertCustomerJournal(int MessageType, const QString& MessageShort, const QString& MessageLong,
                               const QVariant& UserID);
    bool SelectJournal(const QDateTime& dtFrom, const QDateTime& dtTo, const QVariant& LocationID,
                       const QVariant& ObjectID, const QVariant& ElementID, const QVariant& DataloggerID,
                       const QVariant& ModulID, const QVariant& UserID, const QVariant& JournalType,
                       const QString& ObjectsSNID);
    bool GetJournalById(int aIDX);
    // Writes back the long texts of the edited rows of mdJournal, signed
    // with the user's name when it is given.
    // False (the reason in *error when given) when a row was not written.
    bool UpdateJournal(const QString& aUserName, QString* error = nullptr);
    static bool IsValidJournalPeriod(const QDateTime& dtFrom, const QDateTime& dtTo);
    static QString JournalTypeText(int journalType);
    static QString JournalMessageText(int journalType, int messageType);

    // ---- blast freezer ------------------------------------------------------
    // Completes the bag-numbers and switch-on entries of a blast freezer's
    // journal rows (nxQuery1, normally mdJournal) from its recorded data.
    // True when any row qualified. dt and dp are not read.
    bool ZmrazovacProcessEvents(TqorObject* aData, TqorDataSet* nxQuery1, const QDateTime& dt, const QDateTime& dp);
    bool ZmrazovacProcessEvents(const RFreezerObject* aData, TqorDataSet* nxQuery1);

    // ---- service API -------------------------------------------------------
    void CheckTables(const QString& aTableName);
    void AddValidationData(const QString& aObject_sn, const QString& hash, const QString& sStream);
    // Accepted rows, or -1 when a row was refused or got no answer.
    int SendValidationData();
    // 1 when taken, -1 when refused or not answered. inserted_at is not read.
    int SendServiceRequestData(const QString& ID, const QString& aPopis, const QString& aText, int inserted_by,
                               const QDateTime& inserted_at);
    // Scheme and host of the service API; the request paths follow it.
    QString ServiceApiBase = QStringLiteral("https://services.tavrin.cz");
    // The API key and the service-request token: installation settings
    // beside the superuser check value; never logged.
    QString ServiceApiKey() const { return FServiceApiKey; }
    QString ServiceRequestToken() const { return FServiceRequestToken; }
    void SetServiceApiCredentials(const QString& key, const QString& token)
    {
        FServiceApiKey = key;
        FServiceRequestToken = token;
    }
    static void StoreServiceApiCredentials(const QString& key, const QString& token);

    // ---- new-object wizards (dm_main_wizards.cpp) ----------------------------
    // Prompts for serial numbers and the IP address of a new kit; empty when
    // cancelled (or, for the object serial, refused).
    QString GetNewObjectSN();
    // As GetNewObjectSN, but an existing serial is taken unless the user
    // answers No to adding into that object.
    QString GetNewObjectSN2();
    QString GetNewModuleSN();
    QString GetNewModuleSN2();
    QString GetNewIpAddress();
    // The kit wizards: a serial of the wrong length (empty) is asked for.
    // They create the object with its tile on the current location tab, the
    // logger, the module, its elements and the object elements. Results:
    // TNewObjectResult.
    int CreateNewObjectWithModule_Zelk30(const QString& aModuleSn, const QString& aObjectSn);
    int CreateNewObjectWithModule_Zelkiot(const QString& aModuleSn, const QString& aObjectSn);
    int CreateNewObjectWithModule_Zelkiot_40(const QString& aModuleSn, const QString& aObjectSn);
    int CreateNewObjectLedJSON(const QString& aModuleSn, const QString& aObjectSn);
    int CreateNewObjectLedJSON2(const QString& aModuleSn, const QString& aObjectSn);
    // The address is always asked; aIpAddress is not read.
    int CreateNewObjectLedniceM(const QString& aModuleSn, const QString& aObjectSn, const QString& aIpAddress = QString());
    int CreateNewObjectWithModule_LedM_MDL(const QString& aModuleSn, const QString& aObjectSn);
    int CreateNewObjectWithModule_Mistnost(const QString& aModuleSn, const QString& aObjectSn);
    void CreateNewObjectAsTemplate(const QString& /*aModuleAddr*/, const QString& /*aObjectSn*/) {}

    // The active show types of a category as pairs taken from one row: the
    // text in Lang (non-empty, at most MaxStrLength characters) and the text
    // in Lang2 (empty when longer than MaxStrLength2). Empty without a customer.
    QList<QPair<QString, QString>> GetShowTypePairs(int CategoryID, TLanguage Lang, int MaxStrLength, TLanguage Lang2,
                                                    int MaxStrLength2);
    // The customer model the wizards create in; null without one.
    TqorCustomer* WizardCustomer() const;
    // How a text is asked (caption, prompt, the editable text; false when
    // cancelled): the UI library's input box, or a test's answers. None
    // cancels.
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> InputQuery;
    // How a plain notice is shown; none logs it.
    std::function<void(const QString& text)> ShowPlainMessage;
    // The customer view's current location tab (null without a view or tab);
    // the main window sets it.
    std::function<IqorLocationTab*()> CurrentLocationTab;

    // ---- installation ------------------------------------------------------
    // The install action: runs the installation wizard, which the program's
    // window library installs here.
    std::function<void()> RunInstallWizard;
    void aInstallExecute()
    {
        if (RunInstallWizard)
            RunInstallWizard();
    }

    // The module's clock; tests replace it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // How messages are shown: the UI library's message dialog once
    // InstallCoreUi ran, a test's own, or none (the message is logged and
    // answers mrNone). The result is the modal result.
    std::function<int(const QString&, TMessageDialogType, TMessageButtons, int)> ShowMessage;
    // How the login dialog runs (InstallCoreUi, or a test's own; none
    // cancels the login). Returns the modal result and whether the permanent
    // check box was checked.
    std::function<int(bool showPermanent, bool& permanentChecked)> RunLoginDialog;

private:
    QVariant FGrantedUserId;
    struct RMarkedTable;
    static const RMarkedTable& MarkedTable(const TqorDataSet* table);
    TqorDataSet* NewMemoryTable(const char* name);
    bool SelectInto(TqorDataSet* target, const QString& sql, const TqorParams& params);
    // Writes the current row when it is marked, then clears its markers;
    // false when it had none. Throws EqorDatabaseError when refused.
    bool WriteMarkedRow(TqorDataSet* table, const RMarkedTable& t);
    bool UpdateOrInsertMarked(TqorDataSet* table);
    void BindSystemTableEvents();
    void CheckRequired(TqorDataSet& ds, std::initializer_list<const char*> columns, const QString& message);
    void SelectUsersInto(TqorDataSet* target, int UserID, bool ForLogin, bool ForGsm);
    TqorDataSet* NewLookup(const QString& name, std::initializer_list<std::pair<const char*, int>> rows);
    QSqlDatabase CustomerDb() const;
    bool LocateLoginUser();
    bool UsersLoadedForLogin() const;
    int Message(const QString& text, TMessageDialogType type);

    // One entry of the freezer evaluation; false when the entry is gone.
    void FreezerRun(const RFreezerObject& obj, const QVariant& journalId, const QDateTime& created);
    void FreezerRunUp(const RFreezerObject& obj, const QVariant& journalId, const QDateTime& created);
    // message_long of the current customer's entry; false when it is gone.
    bool ReadJournalText(const QVariant& journalId, QString& text);
    // Writes the text only while the entry still holds oldText.
    bool WriteJournalText(const QVariant& journalId, const QString& oldText, const QString& newText);
    QString ProxySetting(const QString& name) const;
    // The wizards' helpers (dm_main_wizards.cpp).
    struct RKit;
    int RunKitWizard(const RKit& kit, QString aModuleSn, QString aObjectSn);
    void PlainMessage(const QString& text);
    bool AskText(const QString& caption, const QString& prompt, QString& text);
    // Whether a logger of the current customer carries the serial.
    bool LoggerHasSerial(const QString& sn) const;

    QString FSuperUserCheck;
    QString FServiceApiKey;
    QString FServiceRequestToken;
    // The customer whose users the login and mdUsersForLogin belong to.
    int FLoginCustomerId = -1;
    int FUsersForLoginCustomerId = -1;
};

// The one instance; null until created.
extern QPointer<TMainDataModule> MainDataModule;
