/*
 * Keeps the data the program's forms work on: lookup tables, users and their rights, choice lists
 * and the journal, for one current customer. CustomerChange sets that customer and loads its users
 * into mdUsersForLogin; a login picks a row there, and the rights checks find the row again by
 * user_id while the list still belongs to the customer logged in to. Selects are read into a
 * TqorTableData, which gets its computed columns before AssignData hands it to a table. Edits go
 * to the database first and into the table in memory after. Messages and the login dialog are
 * callbacks that may be unset.
 */
#include "core/data/dm_main.h"

#include "core/base/u_logging.h"
#include "core/data/u_password.h"
#include "core/data/u_resource_strings.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_object.h"
#include "core/util/u_general_utils.h"

#include <QHash>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QSqlQuery>

#include <pugixml.hpp>

// A QPointer, so it also turns null by itself when the module is destroyed.
QPointer<TMainDataModule> MainDataModule;

namespace {

const QString kSettingsOrg = QStringLiteral("Tavrin");
const QString kSettingsApp = QStringLiteral("Tavrin");
const QString kSuperUserKey = QStringLiteral("login/superuser_check");
const QString kServiceApiKey = QStringLiteral("service/api_key");
const QString kServiceRequestTokenKey = QStringLiteral("service/request_token");

// Installation settings hold secrets: the file is readable by its owner only.
void StoreInstallationSettings(std::initializer_list<std::pair<QString, QString>> values)
{
    QSettings s(kSettingsOrg, kSettingsApp);
    for (const auto& [key, value] : values)
        s.setValue(key, value);
    // Writes the values out now, so that the file is there when its permissions are set on the
    // next line; on the first store it may not have existed before.
    s.sync();
    QFile::setPermissions(s.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

const QString kDescription = QStringLiteral("Description");
const QString kValue = QStringLiteral("Value");

QString Str(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Runs a select and reads every row; throws EqorDatabaseError.
TqorTableData ReadSelect(const QSqlDatabase& db, const QString& sql, const TqorParams& params, int spareColumns = 0)
{
    TqorTableData data;
    TqorDataSet::Select(db, sql, params, data, spareColumns);
    return data;
}

// Returns the driver's count of changed rows, which Qt gives as -1 when it cannot be told. Callers
// that compare it with 1 treat that as a failed write too.
int Exec(const QSqlDatabase& db, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
    return q.numRowsAffected();
}

// Makes a filter value fit for binding as an integer: "12" gives 12, Null or a text that is no
// number gives 0.
QVariant IntOrZero(const QVariant& v)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : 0;
}

} // namespace

// ---------------------------------------------------------------------------
TMainDataModule::TMainDataModule(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("MainDataModule"));
    // The first module takes the global pointer and a second one leaves it alone; the destructor
    // likewise clears it only when it points to the module being destroyed.
    if (!MainDataModule)
        MainDataModule = this;
    {
        const QSettings settings(kSettingsOrg, kSettingsApp);
        // Trimmed, so a setting of blanks alone counts as not set; VerifyLogin then skips the
        // superuser test.
        FSuperUserCheck = settings.value(kSuperUserKey).toString().trimmed();
        FServiceApiKey = settings.value(kServiceApiKey).toString().trimmed();
        FServiceRequestToken = settings.value(kServiceRequestTokenKey).toString().trimmed();
    }

    CheckOutUser();
    FVoice = std::make_unique<TVoice>(true);
    // Set before Start, so the handler is in place when the voice thread begins to run. AppLog
    // only queues the text and may be called from that thread.
    FVoice->OnLog = [](const QString& text) { AppLog(text, ltError); };
    FVoice->Start();

    mdElementType = NewLookup(QStringLiteral("mdElementType"),
        {{"ADC linerární", 0}, {"PT1000", 1}, {"NI6180", 2}, {"PT100", 3}, {"PTC", 4}, {"NTC", 5},
         {"DSD", 6}, {"ChipCap", 7}, {"HIH6131", 8}, {"0-20mA", 7}, {"4-20mA", 8}, {"0-10V", 9},
         {"1-10V", 10}, {"DSTH", 11}, {"Dig. In", 20}, {"Dig. Out", 21}, {"Dig. I/O", 23},
         {"Hladina 3", 24}, {"Hladina 5", 25}, {"Třepání", 26}, {"Rem.On/Off", 27},
         {"Virtuální prvek", 129}});
    mdObjectElementShow_Type = NewLookup(QStringLiteral("mdObjectElementShow_Type"),
        {{"Analogová hodnota", 0}, {"Teplota", 1}, {"Kyslík", 2}, {"Vlhkost", 3}, {"Tlak", 4},
         {"Tlak Pa", 9}, {"Hmotnost", 5}, {"Čas", 6}, {"CO2", 7}, {"Otáčky", 8}, {"Ozon", 10},
         {"Kmity", 11}, {"Hodnota", 14}, {"Hodnota 2", 15}, {"Dig. vstup", 16}, {"Hladina MP", 17},
         {"Hladina LC", 18}, {"Dveře", 33}, {"Alarm", 34}, {"Odmraž.", 35}, {"Zap / Vyp", 36},
         {"Třepačka", 37}, {"Napájení", 39}, {"Nezobrazovat", 65}, {"Graf", 129}, {"Kamera", 131},
         {"Tlačítko", 130}});
    // The same rows go into two separate tables, each of which has its own current row.
    const std::initializer_list<std::pair<const char*, int>> units{
        {"[-]", 0}, {"°C", 1}, {"%", 2}, {"tlak", 4}, {"tlak Pa", 9}, {"čas", 6}, {"% O2", 2},
        {"% CO2", 7}, {"% RH", 3}, {"ot/min", 8}, {"pphm", 10}};
    dmObjectElementUnit_Show = NewLookup(QStringLiteral("dmObjectElementUnit_Show"), units);
    dmElementUnit_Show = NewLookup(QStringLiteral("dmElementUnit_Show"), units);
    mdOELSensor_Type2 = NewLookup(QStringLiteral("mdOELSensor_Type2"),
        {{"HW", 0}, {"Evidence", 1}, {"Vypočtený", 2}, {"Nastavení", 3}, {"Graf", 4}});
    mdMPInterval = NewLookup(QStringLiteral("mdMPInterval"), {{"24 H", 0}, {"týden", 1}, {"měsíc", 2}});
    mdEmailFormat = NewLookup(QStringLiteral("mdEmailFormat"),
        {{"Tabulka", 0}, {"Tabulka a graf", 1}, {"SMS formát", 2}});
    mdIntervalKVK = NewLookup(QStringLiteral("mdIntervalKVK"),
        {{"neuvedeno", 0}, {"1 rok ", 3}, {"2 roky ", 4}, {"5 let ", 7}});

    // The models come after the tables because each is given its table's pointer, which must be
    // set by then.
    dsElementType = new TqorDataSetModel(mdElementType, this);
    dsObjectElementShow_Type = new TqorDataSetModel(mdObjectElementShow_Type, this);
    dsObjectElementUnit_Show = new TqorDataSetModel(dmObjectElementUnit_Show, this);
    dsElementUnit_Show = new TqorDataSetModel(dmElementUnit_Show, this);
    dsOELSensor_Type2 = new TqorDataSetModel(mdOELSensor_Type2, this);
    dsMPInterval = new TqorDataSetModel(mdMPInterval, this);
    dsEmailFormat = new TqorDataSetModel(mdEmailFormat, this);
    dsIntervalKVK = new TqorDataSetModel(mdIntervalKVK, this);

    mdUsersForLogin = new TqorDataSet(this);
    mdUsersForLogin->setObjectName(QStringLiteral("mdUsersForLogin"));
    mdUsersEdit = new TqorDataSet(this);
    mdUsersEdit->setObjectName(QStringLiteral("mdUsersEdit"));
    mdJournal = new TqorDataSet(this);
    mdJournal->setObjectName(QStringLiteral("mdJournal"));
    dsUsersEdit = new TqorDataSetModel(mdUsersEdit, this);
    dsJournal = new TqorDataSetModel(mdJournal, this);

    mdAlarmLink = NewMemoryTable("mdAlarmLink");
    mdImages = NewMemoryTable("mdImages");
    mdShowTypes = NewMemoryTable("mdShowTypes");
    mdTypesCategory = NewMemoryTable("mdTypesCategory");
    mdCompany = NewMemoryTable("mdCompany");
    mdLocationCompany = NewMemoryTable("mdLocationCompany");
    mdVoiceData = NewMemoryTable("mdVoiceData");
    mdUserForGsm = NewMemoryTable("mdUserForGsm");
    mdPripravek = NewMemoryTable("mdPripravek");
    mdEtalon = NewMemoryTable("mdEtalon");
    mdMetod = NewMemoryTable("mdMetod");
    // Last, when all the tables above have been created.
    BindSystemTableEvents();
}

TMainDataModule::~TMainDataModule()
{
    // The thread ends before the tables it was given a copy of go.
    FVoice.reset();
    if (MainDataModule == this)
        MainDataModule = nullptr;
}

// Builds a two-column table in memory, owned by this module, with the rows in the order given. The
// order of the fields must match that of the values in a row: Description first, then Value.
TqorDataSet* TMainDataModule::NewLookup(const QString& name, std::initializer_list<std::pair<const char*, int>> rows)
{
    auto* ds = new TqorDataSet(this);
    ds->setObjectName(name);
    TqorTableData data;
    TqorFieldDef d;
    d.Name = kDescription;
    d.DataType = ftString;
    d.Size = 50;
    data.Fields.append(d);
    d.Name = kValue;
    d.DataType = ftInteger;
    d.Size = 0;
    data.Fields.append(d);
    for (const auto& [text, value] : rows)
        data.Rows.append(TqorRow{QString::fromUtf8(text), value});
    ds->AssignData(data);
    ds->First();
    return ds;
}

// Gives the text of the first row with this value, so where a value occurs twice the earlier row
// wins: in the unit tables 2 gives "%" and not "% O2". An inactive table or an unknown value gives
// def.
QString TMainDataModule::LookupDescription(TqorDataSet* table, int value, const QString& def)
{
    if (!table || !table->Active())
        return def;
    const int dc = table->FieldIndex(kDescription);
    const int vc = table->FieldIndex(kValue);
    // Searches the rows and not the cursor, so a control bound to the table keeps its current row.
    const TqorTableData data = table->Data();
    for (const TqorRow& row : data.Rows)
        if (!row.at(vc).isNull() && row.at(vc).toInt() == value)
            return row.at(dc).toString();
    return def;
}

// aText is input and output: it goes in as the default, so an unknown aId leaves the caller's text
// as it was.
void TMainDataModule::GetOEUnit_ShowTextById(int aId, QString& aText) const
{
    aText = LookupDescription(dmObjectElementUnit_Show, aId, aText);
}

// Reads the element type table: 1 gives "PT1000". An unknown aId leaves aText unchanged.
void TMainDataModule::GetOEUnit_typeByID(int aId, QString& aText) const
{
    aText = LookupDescription(mdElementType, aId, aText);
}

// Throws instead of returning an unusable handle, so callers need no test of their own, only a
// handler for the exception.
QSqlDatabase TMainDataModule::CustomerDb() const
{
    if (!ActualCustomer || ActualCustomer->RemoteConnectionName().isEmpty())
        throw EqorDatabaseError(QString::fromUtf8("Zákazník nemá připojenou databázi."));
    // The false stops Qt from opening a closed connection here; the statement that uses the handle
    // fails instead and reports the error.
    return QSqlDatabase::database(ActualCustomer->RemoteConnectionName(), false);
}

// Shows a text with an OK button. With no handler set, the text goes to the log and the result is
// mrNone, so the module also works without a user interface.
int TMainDataModule::Message(const QString& text, TMessageDialogType type)
{
    if (!ShowMessage) {
        AppLog(QStringLiteral("Zpráva bez zobrazení: ") + text, ltState);
        return mrNone;
    }
    return ShowMessage(text, type, TMessageButtons{mbtOK}, mbtOK);
}

// ---------------------------------------------------------------------------
// Login and rights

void TMainDataModule::StoreSuperUserCheckValue(const QString& checkValue)
{
    // Writes only the settings: FSuperUserCheck keeps the value read in the constructor.
    StoreInstallationSettings({{kSuperUserKey, checkValue}});
}

void TMainDataModule::StoreServiceApiCredentials(const QString& key, const QString& token)
{
    StoreInstallationSettings({{kServiceApiKey, key}, {kServiceRequestTokenKey, token}});
}

// Maps a right to its bit in a user's stored level. The bits don't follow the enumeration:
// rObjectEdit is 11 there but bit 9 here. A level of 24 has bits 3 and 4 set, which grants
// rCustomerEdit and rUserEdit. Changing a number here would change the rights of users already
// stored. Rights without a bit give -1, which CheckRights2 refuses to everyone but the superuser.
int TMainDataModule::RightBit(TRight right)
{
    switch (right) {
    case rApplicationClose: return 0;
    case rObjectSwitch: return 1;
    case rAlarmSwitch: return 2;
    case rCustomerEdit: return 3;
    case rUserEdit: return 4;
    case rJournalEdit: return 5;
    case rLocationNew: return 6;
    case rLocationEdit: return 7;
    case rObjectNew: return 8;
    case rObjectEdit: return 9;
    case rObjectLayout: return 10;
    case rInstallClientSW: return 11;
    case rCustomerNew: return 12;
    case rEditSystemTest: return 14;
    case rAdministrator: return 15;
    case rUnknown:
    case rServiceTabSheet:
        return -1;
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return -1;
}

// Tells whose password was typed: 10 for the superuser, 1 for a user of the login list, 2 for
// nobody. These are the codes LoginUser tests. The superuser is tried first, so that login works
// without a customer or a loaded list.
int TMainDataModule::VerifyLogin(const QString& typed)
{
    if (!FSuperUserCheck.isEmpty() && VerifyPassword(typed, FSuperUserCheck))
        return 10;
    if (mdUsersForLogin->Active()) {
        const int pc = mdUsersForLogin->FieldIndex(QStringLiteral("password"));
        const int oc = mdUsersForLogin->FieldIndex(QStringLiteral("only_contact"));
        if (pc >= 0) {
            // Moves the table's own cursor on purpose: on a match the loop returns at once and
            // leaves the cursor on the user's row, where LoginUser reads the id and the name.
            // Moving the cursor in between would log in somebody else. The first match wins, which
            // is why CheckUserRow refuses a password already in use.
            for (mdUsersForLogin->First(); !mdUsersForLogin->Eof(); mdUsersForLogin->Next()) {
                // A contact cannot log in. The login select leaves contacts out already; this
                // holds for a list filled in another way.
                if (oc >= 0 && VarToBoolDef(mdUsersForLogin->CurrentValue(oc), false))
                    continue;
                if (VerifyPassword(typed, Str(mdUsersForLogin->CurrentValue(pc))))
                    return 1;
            }
        }
    }
    return 2;
}

TLoginUser TMainDataModule::LoginUser(bool cShowPermanent)
{
    TLoginUser result;
    result.UserID = QVariant();
    if (ActualCustomer) {
        // The customer object carries the user id that InsertToJournal writes. It is 0 while the
        // dialog is open, then the new user's id, or -1 when the login failed.
        ActualCustomer->SetUserID(0);
        ActualCustomer->SetUserFullname(QString());
    }
    bool checked = false;
    // Without a dialog the result is 2, the same as a wrong password.
    const int modal = RunLoginDialog ? RunLoginDialog(cShowPermanent, checked) : 2;
    // Result 1 counts only with a current row in the login list. Otherwise UserID stays Null,
    // which means "not logged in" everywhere in this module.
    if (modal == 1 && mdUsersForLogin->Active() && !mdUsersForLogin->Eof()) {
        result.SuperUser = false;
        result.LoginDate = QDateTime::currentDateTime();
        result.UserID = mdUsersForLogin->FieldByName(QStringLiteral("user_id")).AsInteger();
        result.FullName = mdUsersForLogin->FieldByName(QStringLiteral("FULL_NAME")).AsString();
        // Without the choice on offer the login is permanent. With it, it is permanent only when
        // the box was checked; otherwise it holds for one rights check.
        result.Permanent = !cShowPermanent || checked;
        // Ties the login to the customer whose list was searched, because a user_id has a meaning
        // only within that customer.
        FLoginCustomerId = FUsersForLoginCustomerId;
    } else if (modal == 10) {
        result.SuperUser = true;
        result.UserID = SuperUserId;
        result.FullName = QString::fromUtf8("Superuživatel");
        result.LoginDate = QDateTime::currentDateTime();
        result.Permanent = !cShowPermanent || checked;
        // The superuser belongs to no customer; the rights checks test SuperUser before they look
        // at this id.
        FLoginCustomerId = -1;
    }
    if (ActualCustomer) {
        ActualCustomer->SetUserID(result.UserID.isNull() ? -1 : result.UserID.toInt());
        ActualCustomer->SetUserFullname(result.FullName);
    }
    return result;
}

void TMainDataModule::aLoginUserExecute()
{
    // Replaces the former login whatever the outcome, so a failed attempt also ends the login that
    // was in force.
    ActualUser = LoginUser(true);
    if (!ActualUser.SuperUser && ActualUser.UserID.isNull()) {
        Message(GetResourceString("MAIN_WrongPassword") + u'\n' + QString::fromUtf8("Požadovaná akce nebude provedena."),
                mdtWarning);
        return;
    }
    // A one-off login ends here without notice to OnPermanentLogin. It stays in ActualUser until
    // CheckRights2 has used it and checks the user out.
    if (!ActualUser.Permanent)
        return;
    if (OnPermanentLogin)
        OnPermanentLogin(ActualUser);
}

// Clears this module's login only. The user id that LoginUser gave to ActualCustomer stays, so a
// journal entry written after a one-off rights check can still name the user who typed the
// password.
void TMainDataModule::CheckOutUser()
{
    ActualUser.UserID = QVariant();
    ActualUser.SuperUser = false;
    ActualUser.Permanent = false;
    ActualUser.FullName.clear();
    FLoginCustomerId = -1;
}

// The test for >= 0 matters: with nobody logged in and no list loaded both ids are -1 and would
// otherwise count as equal.
bool TMainDataModule::UsersLoadedForLogin() const
{
    // Rights are read only from the users of the customer the user logged in to.
    return mdUsersForLogin->Active() && FLoginCustomerId >= 0 && FLoginCustomerId == FUsersForLoginCustomerId;
}

// Puts the cursor of mdUsersForLogin on the logged-in user's row. IsRight and IsRightLocation read
// the current row right after it, so nothing may move the cursor in between.
bool TMainDataModule::LocateLoginUser()
{
    if (ActualUser.UserID.isNull() || !UsersLoadedForLogin())
        return false;
    return mdUsersForLogin->Locate(QStringLiteral("user_id"), ActualUser.UserID.toInt());
}

// Tests one bit of the user's level. The superuser passes before any table is read, so this needs
// no loaded list. A bit outside 0 to 31, which includes the -1 from RightBit, a user who is not in
// the list and any exception all mean "no right".
bool TMainDataModule::IsRight(int TheBit)
{
    try {
        if (ActualUser.SuperUser)
            return true;
        if (TheBit < 0 || TheBit > 31 || !LocateLoginUser())
            return false;
        // A contact has no rights, even if bits are left in the level column.
        if (VarToBoolDef(mdUsersForLogin->FieldByName(QStringLiteral("only_contact")).Value(), false))
            return false;
        // Unsigned, so that bit 31 is an ordinary bit and not the sign.
        const auto level = static_cast<std::uint32_t>(mdUsersForLogin->FieldByName(QStringLiteral("level")).AsInteger());
        return IsBitSet(level, TheBit);
    } catch (...) {
        return false;
    }
}

// Tells whether the user may work with this location. The xmlcfg column lists the allowed ones as
// child elements of the root, each with an ID attribute; the names of the elements don't matter.
// With children of ID 3 and 7, location 7 passes and 5 doesn't. An empty or unreadable text gives
// no location at all.
bool TMainDataModule::IsRightLocation(TqorLocationBase* Location)
{
    try {
        if (ActualUser.SuperUser)
            return true;
        if (!Location || !LocateLoginUser())
            return false;
        const QByteArray xml = mdUsersForLogin->FieldByName(QStringLiteral("xmlcfg")).AsString().toUtf8();
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())))
            return false;
        const pugi::xml_node root = doc.document_element();
        if (!root)
            return false;
        const int id = Location->LocationId();
        // Looks at direct children only. A missing ID, or one that is no number, reads as 0.
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && child.attribute("ID").as_int(0) == id)
                return true;
        return false;
    } catch (...) {
        return false;
    }
}

// The same check for callers that don't need the name; the login dialog, the messages and the end
// of a one-off login happen just as in CheckRights2.
bool TMainDataModule::CheckRights(bool OnlySuperUser, TRight Right, TqorLocationBase* ALocation)
{
    QString name;
    return CheckRights2(OnlySuperUser, Right, ALocation, name);
}

// Decides whether an action may go ahead, asking for a login when nobody is logged in. The
// superuser passes at once. Anyone else needs the bit of Right and, when ALocation is given, that
// location too; a refusal shows its reason. Username and FGrantedUserId are filled only when the
// right is granted.
bool TMainDataModule::CheckRights2(bool OnlySuperUser, TRight Right, TqorLocationBase* ALocation, QString& Username)
{
    Username.clear();
    // Cleared first, so that after a refusal no earlier user is left as the one who was granted
    // the right.
    FGrantedUserId = QVariant();
    bool result = false;
    try {
        if (!ActualUser.SuperUser && ActualUser.UserID.isNull())
            aLoginUserExecute();
        // Tested again because the login may have failed or been cancelled. aLoginUserExecute has
        // shown its message by then, so this refusal is silent.
        if (!ActualUser.SuperUser && ActualUser.UserID.isNull()) {
            result = false;
        } else if (ActualUser.SuperUser) {
            result = true;
        } else {
            // OnlySuperUser refuses an ordinary user whatever the level says. The test for bit < 0
            // does the same for rights that no level can hold.
            const int bit = RightBit(Right);
            if (OnlySuperUser || bit < 0 || !IsRight(bit)) {
                Message(QString(GetResourceString("MAIN_RightAbsent")).replace(QStringLiteral("%s"), ActualUser.FullName),
                        mdtRightAbsent);
            } else if (ALocation && !IsRightLocation(ALocation)) {
                QString text = GetResourceString("MAIN_LocRightAbsent");
                // Two steps, because each one replaces the first "%s" still in the text: the
                // user's name takes the first place, the location's name the second. The resource
                // text must therefore hold two of them, in this order.
                text.replace(text.indexOf(QStringLiteral("%s")), 2, ActualUser.FullName);
                text.replace(text.indexOf(QStringLiteral("%s")), 2, ALocation->LocationName());
                Message(text, mdtRightAbsent);
            } else {
                result = true;
            }
        }
        if (result) {
            // Copied now, because CheckOutUser below clears ActualUser after a one-off login.
            Username = ActualUser.FullName;
            FGrantedUserId = ActualUser.SuperUser ? QVariant(SuperUserId) : ActualUser.UserID;
        }
    } catch (...) {
        result = false;
    }
    // Runs after a grant, a refusal and an exception alike, so a one-off login covers exactly one
    // check and the next one asks again.
    if (!ActualUser.Permanent)
        CheckOutUser();
    return result;
}

// Looks for a user with this password and gives the id in UserID, or -1. Each stored value is put
// to VerifyPassword in turn, in order of user_id, so the lowest matching id is reported. The
// select has no customer condition: it covers every user in the database. An empty password
// matches nobody, and a database error is logged and gives false.
bool TMainDataModule::PasswordExist(const QString& Password, int& UserID)
{
    UserID = -1;
    if (Password.isEmpty())
        return false;
    try {
        const TqorTableData data = ReadSelect(CustomerDb(),
            QStringLiteral("SELECT user_id, password FROM nUSERS WHERE password IS NOT NULL AND password <> '' "
                           "ORDER BY user_id"),
            TqorParams());
        for (const TqorRow& row : data.Rows)
            if (VerifyPassword(Password, Str(row.at(1)))) {
                UserID = row.at(0).toInt();
                return true;
            }
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("PasswordExist: ") + e.Message(), ltError);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Users

bool TMainDataModule::SelectUsers(int UserID, bool ForLogin)
{
    // False means only that there is no customer; an error of the select leaves this method as an
    // exception.
    if (!ActualCustomer)
        return false;
    SelectUsersInto(ForLogin ? mdUsersForLogin : mdUsersEdit, UserID, ForLogin, false);
    // Set only after the select has succeeded, since an exception skips this line. The id thus
    // names the customer whose users really are in the table, which UsersLoadedForLogin relies on.
    if (ForLogin)
        FUsersForLoginCustomerId = ActualCustomer->CustomerId();
    return true;
}

// Reads the current customer's users into target and adds the full name and the edit flags.
// ActualCustomer must be set, as it is not tested here. The conditions and their parameters are
// added in pairs, so that a parameter is bound only when the text contains it.
void TMainDataModule::SelectUsersInto(TqorDataSet* target, int UserID, bool ForLogin, bool ForGsm)
{
    QString sql = QStringLiteral("SELECT U.*, 0 AS IMAGE_INDEX FROM nUSERS U WHERE (U.customer_id = :CUSTOMER_ID) ");
    TqorParams params{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()}};
    // A negative UserID adds no condition, so the select gives all the customer's users.
    if (UserID >= 0) {
        sql += QStringLiteral("AND (U.user_id = :USER_ID) ");
        params.Add(QStringLiteral("USER_ID"), UserID);
    }
    if (ForLogin) {
        sql += QStringLiteral(" AND (U.active = :ACTIVE) AND (U.only_contact = :ONLY_CONTACT) ");
        params.Add(QStringLiteral("ACTIVE"), true).Add(QStringLiteral("ONLY_CONTACT"), false);
    }
    if (ForGsm) {
        // Users who can receive SMS: a number with a Czech or Slovak prefix.
        sql += QStringLiteral(" AND (U.phone3 IS NOT NULL) AND (U.phone3 LIKE :PHONE_PREFIX) ");
        params.Add(QStringLiteral("PHONE_PREFIX"), QStringLiteral("+42%"));
    }
    // The users editor lists its users by their number (empty numbers first
    // on both engines), the login and SMS lists by identifier.
    sql += ForLogin || ForGsm ? QStringLiteral("ORDER BY U.user_id")
                              : QStringLiteral("ORDER BY COALESCE(U.personal_id, ''), U.user_id");
    TqorTableData data = ReadSelect(CustomerDb(), sql, params);
    const int t1 = data.ColumnOf(QStringLiteral("title1"));
    const int t2 = data.ColumnOf(QStringLiteral("title2"));
    const int fn = data.ColumnOf(QStringLiteral("first_name"));
    const int ln = data.ColumnOf(QStringLiteral("last_name"));
    data.AddColumn(QStringLiteral("FULL_NAME"), ftString, QString());
    data.AddColumn(QStringLiteral("UPDATE_FLAG"), ftBoolean, false);
    data.AddColumn(QStringLiteral("INSERT_FLAG"), ftBoolean, false);
    // FULL_NAME is the first of the three columns just added: after 20 columns read there are 23,
    // and it has index 20. Another AddColumn above would need this number changed too.
    const int full = data.Fields.size() - 3;
    for (TqorRow& row : data.Rows) {
        // The order is first title, last name, first name, second title. A blank belongs to each
        // title, so a missing title leaves no stray blank.
        const QString title1 = Str(row.at(t1)), title2 = Str(row.at(t2));
        row[full] = title1 + (title1.isEmpty() ? QString() : QStringLiteral(" ")) + Str(row.at(ln)) + u' '
                    + Str(row.at(fn)) + (title2.isEmpty() ? QString() : QStringLiteral(" ")) + title2;
    }
    target->AssignData(data);
    target->First();
}

void TMainDataModule::AppendUser()
{
    if (!mdUsersEdit->Active() || mdUsersEdit->FieldCount() == 0)
        SelectUsers(-2, false);  // columns without rows (no user has id -2)
    mdUsersEdit->Append();  // the table's new-row event presets the row
}

// Checks and tidies the row being edited before PostUser stores it. It writes into the row as it
// goes, for example level 0 for a contact or the trimmed phone number, and these changes stay in
// the open row when a later test fails. Each refusal shows its message here, so the caller just
// stops.
bool TMainDataModule::CheckUserRow(const QString& typedPassword)
{
    TqorDataSet* ds = mdUsersEdit;
    const bool contact = VarToBoolDef(ds->FieldByName(QStringLiteral("only_contact")).Value(), false);
    if (contact)
        ds->FieldByName(QStringLiteral("level")).SetValue(0);
    QString phone = ds->FieldByName(QStringLiteral("phone3")).AsString();
    // Drops blanks and control characters, codes up to 32, at both ends. Other space characters
    // stay and then fail the length test below.
    while (!phone.isEmpty() && phone.front().unicode() <= 32)
        phone.remove(0, 1);
    while (!phone.isEmpty() && phone.back().unicode() <= 32)
        phone.chop(1);
    // The bare prefix counts as no number entered. A full number has 13 characters: 4 for "+420"
    // or "+421" and 9 more.
    if (phone == QStringLiteral("+420")) {
        phone.clear();
    } else if (!phone.isEmpty()
               && (phone.size() != 13 || !(phone.startsWith(QStringLiteral("+420")) || phone.startsWith(QStringLiteral("+421"))))) {
        Message(QString::fromUtf8("Zadejte, prosím, platné telefonní číslo \r\n v mezinárodním formátu: +420111222333 "),
                mdtRequired);
        return false;
    }
    // An empty number is stored as NULL, so the SMS list, which asks for phone3 IS NOT NULL,
    // leaves the user out.
    ds->FieldByName(QStringLiteral("phone3")).SetValue(phone.isEmpty() ? QVariant() : QVariant(phone));
    const bool namesOk = !ds->FieldByName(QStringLiteral("first_name")).AsString().isEmpty()
                         && !ds->FieldByName(QStringLiteral("last_name")).AsString().isEmpty();
    // Tests the row's password column, not typedPassword, so an existing user can be saved without
    // typing the password again. A contact needs none.
    const bool passwordOk = contact || !ds->FieldByName(QStringLiteral("password")).AsString().isEmpty();
    if (!namesOk || !passwordOk) {
        Message(GetResourceString("MSG_RequiredData"), mdtRequired);
        return false;
    }
    if (contact) {
        // A contact loses any former password, so PasswordExist no longer finds it and another
        // user may take it.
        ds->FieldByName(QStringLiteral("password")).SetValue(QVariant());
    } else if (!typedPassword.isEmpty()) {
        int other = -1;
        const QVariant own = ds->FieldByName(QStringLiteral("user_id")).Value();
        // A match with the user's own id is allowed, so the same password may be typed again. A
        // new user has a Null id, for whom any match is a duplicate.
        if (PasswordExist(typedPassword, other) && (own.isNull() || other != own.toInt())) {
            Message(GetResourceString("USERSEDIT_DuplPassword"), mdtWarningWrite);
            return false;
        }
    }
    ds->FieldByName(QStringLiteral("FULL_NAME"))
        .SetValue(ds->FieldByName(QStringLiteral("last_name")).AsString() + u' '
                  + ds->FieldByName(QStringLiteral("first_name")).AsString());
    // A row that is still to be inserted keeps INSERT_FLAG alone; only a row already in the
    // database is marked as changed.
    if (!VarToBoolDef(ds->FieldByName(QStringLiteral("INSERT_FLAG")).Value(), false))
        ds->FieldByName(QStringLiteral("UPDATE_FLAG")).SetValue(true);
    return true;
}

bool TMainDataModule::PostUser(const QString& typedPassword)
{
    // There is something to post only while a row is being edited or inserted; in any other state
    // the call does nothing and gives false.
    if (!ActualCustomer || (mdUsersEdit->State() != dsEdit && mdUsersEdit->State() != dsInsert))
        return false;
    if (!CheckUserRow(typedPassword))
        return false;
    // The database comes first: when it fails, Post is not reached and the row stays open with
    // what the user typed, ready for another try.
    try {
        UpdateOrInsertUser();
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("UpdateOrInsertUser: ") + e.Message(), ltError);
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + e.Message(), mdtError);
        return false;
    }
    mdUsersEdit->Post();
    return true;
}

bool TMainDataModule::DeleteUser()
{
    if (!ActualCustomer || !mdUsersEdit->Active() || mdUsersEdit->Eof())
        return false;
    // No is the default button, and without a message handler the answer is No as well, so nothing
    // is deleted unasked.
    const int answer = ShowMessage ? ShowMessage(GetResourceString("USERSEDIT_CanDelete"), mdtDeleteConfirm,
                                                 TMessageButtons{mbtYes, mbtNo}, mbtNo)
                                   : mrNo;
    if (answer != mrYes)
        return false;
    try {
        const QVariant id = mdUsersEdit->FieldByName(QStringLiteral("user_id")).Value();
        // A Null id means the row has not been stored yet, so there is nothing to delete in the
        // database and only the row in memory goes.
        if (!id.isNull())
            Exec(CustomerDb(), QStringLiteral("DELETE FROM nUSERS WHERE user_id = :USER_ID AND customer_id = :CUSTOMER_ID"),
                 TqorParams{{QStringLiteral("USER_ID"), id}, {QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()}});
        mdUsersEdit->Delete();
        // The deleted user must not stay in the login list (nor logged in).
        if (!id.isNull() && !ActualUser.SuperUser && ActualUser.UserID == id)
            CheckOutUser();
        // Read again from the database, so VerifyLogin no longer finds the deleted user. The
        // cursor of the login list returns to its first row.
        SelectUsers(-1, true);
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("DeleteUser: ") + e.Message(), ltError);
        Message(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + e.Message(), mdtError);
        return false;
    }
    return true;
}

// Knows only the users of the login list, which are active and not contacts; any other id gives an
// empty text.
QString TMainDataModule::GetUserNameById(int aId) const
{
    if (!mdUsersForLogin->Active())
        return QString();
    const QVariant t = mdUsersForLogin->Lookup(QStringLiteral("user_id"), {aId}, QStringLiteral("title1"));
    // The id is looked up as well because a Null title alone could also come from a user without a
    // title. Only a Null id says that there is no such user.
    const QVariant id = mdUsersForLogin->Lookup(QStringLiteral("user_id"), {aId}, QStringLiteral("user_id"));
    if (id.isNull())
        return QString();
    return Str(t) + u' ' + Str(mdUsersForLogin->Lookup(QStringLiteral("user_id"), {aId}, QStringLiteral("first_name")))
           + u' ' + Str(mdUsersForLogin->Lookup(QStringLiteral("user_id"), {aId}, QStringLiteral("last_name")));
}

// ---------------------------------------------------------------------------
// Current customer

void TMainDataModule::CustomerChange(IqorActualCustomer* ACustomer)
{
    // Read through the old pointer, so the former customer object must still exist when this is
    // called. Setting the same customer again leaves the id equal and keeps the login.
    const int oldId = ActualCustomer ? ActualCustomer->CustomerId() : -1;
    ActualCustomer = ACustomer;
    // A user id means a user of one customer only: the same number at another
    // customer is somebody else. The superuser is valid everywhere.
    if (!ActualUser.SuperUser && !ActualUser.UserID.isNull() && (!ACustomer || ACustomer->CustomerId() != oldId))
        CheckOutUser();
    // The old list is dropped before the new one is read. If the select then fails, no list is
    // active and no customer id matches, so ordinary users get no rights instead of being tested
    // against the former customer's users.
    mdUsersForLogin->Close();
    FUsersForLoginCustomerId = -1;
    if (!ACustomer)
        return;
    try {
        // An error is only logged: the change of customer stands, with an empty login list.
        SelectUsers(-1, true);
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("CustomerChange: ") + e.Message(), ltError);
    }
}

// This method and the three after it pass the call on to HardwareMap and do nothing while no map
// is set, so callers need not know whether there is one.
void TMainDataModule::ChangeMAPBackGround()
{
    if (HardwareMap)
        HardwareMap->ChangeBackGround(ActualCustomer ? ActualCustomer->ModelCustomer() : nullptr);
}

void TMainDataModule::SetMapObjectStatus(TqorCustomer* ACustomer, TqorDatalogger* ADatalogger, int cStatus,
                                         const QString& cObjectText)
{
    if (HardwareMap)
        HardwareMap->SetObjectStatus(ACustomer, ADatalogger, cStatus, cObjectText);
}

void TMainDataModule::SetMapObjectsVisible()
{
    if (HardwareMap)
        HardwareMap->ApplyObjectsVisible();
}

void TMainDataModule::SetMapObjectVisible(int cCustID, int cLoggerID, int X, int Y, bool cVisible)
{
    if (HardwareMap)
        HardwareMap->SetObjectVisible(cCustID, cLoggerID, X, Y, cVisible);
}

QString TMainDataModule::MainWindowCaption(const QString& applicationTitle, const QString& versionText) const
{
    // The caption is built round the customer's database and name, so without a customer it is
    // empty.
    if (!ActualCustomer)
        return QString();
    return QStringLiteral("DB: ") + ActualCustomer->DatabaseName() + u' ' + applicationTitle + QStringLiteral(" ver: ")
           + versionText + QString::fromUtf8("  Zákazník: ") + ActualCustomer->CustomerName();
}

// Builds the rows of a choice control from the customer's model in memory; the database is not
// asked. An item is a text and a value, where the value is the identifier a filter later receives.
// Without a customer only the general items at the top are returned.
TItemList TMainDataModule::FillItems(TDataType DataType, const QVariant& LocationID, const QVariant& ObjectID,
                                     const QVariant& DataloggerID, const QVariant& ModulID, bool AddAll) const
{
    TItemList items;
    // The two general items match what SelectJournal expects: "all" is Null and sets no condition,
    // "any" is -1 and asks for entries that have some value in the column.
    if (AddAll)
        items.append({GetResourceString("BASIC_All"), QVariant()});
    items.append({GetResourceString("BASIC_Any"), -1});
    // The identifier leads the text, as in "12 name", so items with equal names can be told apart.
    auto add = [&items](int id, const QString& text) { items.append({QString::number(id) + u' ' + text, id}); };
    // A filter value: Null lets every row through, any other value only the row with that identifier.
    auto skipped = [](const QVariant& filter, int id) { return !filter.isNull() && filter.toInt() != id; };
    if (ActualCustomer) {
        switch (DataType) {
        case dtLocations:
            for (TqorLocationBase* l : ActualCustomer->LocationList())
                add(l->LocationId(), l->LocationName());
            break;
        case dtObjects:
            for (TqorLocationBase* l : ActualCustomer->LocationList()) {
                // Null lets every location through. With 3, only the objects of location 3 are
                // listed.
                if (!LocationID.isNull() && LocationID.toInt() != l->LocationId())
                    continue;
                for (int i = 0; i < l->Objects().Count(); ++i) {
                    TqorObject* o = l->Objects().GetItem(i);
                    add(o->Id(), o->FieldStr(QStringLiteral("name")));
                }
            }
            break;
        case dtElementsForObject:
            for (TqorLocationBase* l : ActualCustomer->LocationList()) {
                if (!LocationID.isNull() && LocationID.toInt() != l->LocationId())
                    continue;
                for (int i = 0; i < l->Objects().Count(); ++i) {
                    TqorObject* o = l->Objects().GetItem(i);
                    if (!ObjectID.isNull() && ObjectID.toInt() != o->Id())
                        continue;
                    // An object element may have no element behind it, and such a one is left out.
                    // The item carries the element's own id, not that of the object element.
                    for (int j = 0; j < o->ObjectElements.Count(); ++j)
                        if (TqorElement* e = o->ObjectElements.GetItem(j)->Element())
                            add(e->Id(), e->FieldStr(QStringLiteral("name")));
                }
            }
            break;
        case dtUsers:
            if (mdUsersForLogin->Active()) {
                // Reads the rows and not the cursor, so the current row of the login list stays
                // where it is.
                const TqorTableData data = mdUsersForLogin->Data();
                const int ic = mdUsersForLogin->FieldIndex(QStringLiteral("user_id"));
                const int nc = mdUsersForLogin->FieldIndex(QStringLiteral("FULL_NAME"));
                for (const TqorRow& row : data.Rows)
                    add(row.at(ic).toInt(), row.at(nc).toString());
            }
            break;
        case dtJournalTypes:
            // A fixed choice in display order. Type 13 is a filter for the list: SelectJournal
            // turns it into type 4 with a message type below 4.
            for (int t : {10, 1, 2, 3, 4, 5, 6, 7, 8, 13})
                add(t, JournalDataTypeName(t));
            break;
        case dtElementsForModul:
        case dtModules:
            // Both kinds walk the same tree and part at the module: dtModules lists the module and
            // goes on without looking at ModulID, dtElementsForModul applies that filter and lists
            // the module's elements.
            for (TqorDatalogger* d : ActualCustomer->DataloggerList()) {
                if (skipped(DataloggerID, d->FieldInt(QStringLiteral("datalogger_id"))))
                    continue;
                for (const auto& m : d->Modules) {
                    const int modulId = m->FieldInt(QStringLiteral("modul_id"));
                    if (DataType == dtModules) {
                        add(modulId, m->FieldStr(QStringLiteral("address")));
                        continue;
                    }
                    if (skipped(ModulID, modulId))
                        continue;
                    for (const auto& e : m->Elements)
                        add(e->FieldInt(QStringLiteral("element_id")), e->FieldStr(QStringLiteral("name")));
                }
            }
            break;
        case dtDataLoggers:
            for (TqorDatalogger* d : ActualCustomer->DataloggerList())
                add(d->FieldInt(QStringLiteral("datalogger_id")), d->FieldStr(QStringLiteral("ip_address")));
            break;
        }
    }
    return items;
}

bool TMainDataModule::ObjectNumberExist(TqorObject* ActualObject, const QString& ObjectNumberStr) const
{
    // Numbers are compared as text, so "07" and "7" differ. Only the model in memory is searched,
    // over all locations of the customer.
    if (!ActualCustomer)
        return false;
    try {
        for (TqorLocationBase* l : ActualCustomer->LocationList())
            for (const auto& o : l->Objects()) {
                // The object being edited is skipped by its address, or its own number would count
                // as taken.
                if (o.get() == ActualObject)
                    continue;
                if (o->FieldStr(QStringLiteral("number")) == ObjectNumberStr)
                    return true;
            }
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("ObjectNumberExist: ") + QString::fromUtf8(e.what()), ltError);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Journal

QString TMainDataModule::JournalTypeText(int journalType)
{
    switch (journalType) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 13:
        // The same names as the journal-type filter lists.
        return JournalDataTypeName(journalType);
    case 9: return QStringLiteral("---");
    case 10: return QString::fromUtf8("Systém");
    case 11: return QString::fromUtf8("Velín");
    case 12: return QStringLiteral("Modul");
    default: return QString::fromUtf8("ostatní");
    }
}

// The meaning of a message type depends on the journal type: 1 is "OK" for type 10, "Servis -
// výdej" for type 4 and "Požadavek" for type 2. A pair without an entry, such as type 2 with
// message 3, gives "ostatní". The limits 5 and 16 in the conditions are the last indexes of the
// two arrays and must change with them.
QString TMainDataModule::JournalMessageText(int journalType, int messageType)
{
    static const char* const kSystem[] = {"Nenačteno", "OK", "Err HW min", "Err HW max", "Err ADC", "Err C",
                                          "Err HW", "Alarm", "Alarm min", "Alarm max", "Havárie", "Havárie min",
                                          "Havárie max", "---", "Err SQL", "Err FDL", "nenačteno"};
    static const char* const kObject[] = {"Servis - příjem", "Servis - výdej", "Servis - info", "Požadavek",
                                          "Chyba", "Informace"};
    const char* text = nullptr;
    if (journalType == 1 && messageType == 5)
        text = "Kontrola";
    else if (journalType == 4 && messageType >= 0 && messageType <= 5)
        text = kObject[messageType];
    else if ((journalType == 4 || journalType == 6) && messageType == 10)
        text = "Změna nastavení";
    else if (journalType == 4 && messageType == 20)
        text = "čísla vaků";
    else if (journalType == 10 && messageType >= 0 && messageType <= 16)
        text = kSystem[messageType];
    else if (journalType == 2 && messageType == 1)
        text = "Požadavek";
    return QString::fromUtf8(text ? text : "ostatní");
}

// Both limits belong to the period: equal times are valid, and so is an end exactly
// MaxJournalPeriodDays after the start. One invalid date makes the whole period invalid.
bool TMainDataModule::IsValidJournalPeriod(const QDateTime& dtFrom, const QDateTime& dtTo)
{
    return dtFrom.isValid() && dtTo.isValid() && dtFrom <= dtTo && dtTo <= dtFrom.addDays(MaxJournalPeriodDays);
}

// Writes an entry in the name of the user whom LoginUser set at the customer. Errors are logged
// and come back as false, so the caller's action goes on unless it tests the result.
bool TMainDataModule::InsertToJournal(int ObjectID, int JournalType, int MessageType, const QString& MessageShort,
                                      const QString& MessageLong)
{
    if (!ActualCustomer)
        return false;
    try {
        const int n = Exec(CustomerDb(),
            QStringLiteral("INSERT INTO Journal (customer_id, object_id, client_id, journal_type, message_type, "
                           "time_id_created, time_id_changed, message_short, message_long, user_id, timestamp_created) "
                           "VALUES (:CUSTOMER_ID, :OBJECT_ID, :CLIENT_ID, :JOURNAL_TYPE, :MESSAGE_TYPE, 0, 0, "
                           ":MESSAGE_SHORT, :MESSAGE_LONG, :USER_ID, :TIMESTAMP_CREATED)"),
            TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                       {QStringLiteral("OBJECT_ID"), ObjectID},
                       {QStringLiteral("CLIENT_ID"), ActualCustomer->ClientId()},
                       {QStringLiteral("JOURNAL_TYPE"), JournalType},
                       {QStringLiteral("MESSAGE_TYPE"), MessageType},
                       {QStringLiteral("MESSAGE_SHORT"), MessageShort},
                       {QStringLiteral("MESSAGE_LONG"), MessageLong},
                       {QStringLiteral("USER_ID"), ActualCustomer->UserID()},
                       {QStringLiteral("TIMESTAMP_CREATED"), QDateTime::currentDateTime()}});
        // Thrown into the handler just below, so a missing row is logged the same way as a
        // database error.
        if (n != 1)
            throw EqorDatabaseError(QString::fromUtf8("Záznam žurnálu nebyl vložen."));
        return true;
    } catch (const EqorError& e) {
        AppLog(QStringLiteral("InsertToJournal: ") + e.Message(), ltError);
        return false;
    }
}

// Unlike InsertToJournal it lets errors through, so a caller must be ready for an exception; false
// means only that no customer is set. The entry has the fixed journal type 2.
bool TMainDataModule::InsertCustomerJournal(int MessageType, const QString& MessageShort, const QString& MessageLong,
                                            const QVariant& UserID)
{
    if (!ActualCustomer)
        return false;
    // A customer entry: no object, no workstation, no author column; the
    // user only as the one who changed it.
    const int n = Exec(CustomerDb(),
        QStringLiteral("INSERT INTO Journal (customer_id, object_id, journal_type, message_type, time_id_created, "
                       "time_id_changed, message_short, message_long, user_id_changed, timestamp_created) "
                       "VALUES (:CUSTOMER_ID, 0, 2, :MESSAGE_TYPE, 0, 0, :MESSAGE_SHORT, :MESSAGE_LONG, :USER_ID, "
                       ":TIMESTAMP_CREATED)"),
        TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                   {QStringLiteral("MESSAGE_TYPE"), MessageType},
                   {QStringLiteral("MESSAGE_SHORT"), MessageShort},
                   {QStringLiteral("MESSAGE_LONG"), MessageLong},
                   {QStringLiteral("USER_ID"), UserID},
                   {QStringLiteral("TIMESTAMP_CREATED"), Now()}});
    if (n != 1)
        throw EqorDatabaseError(QString::fromUtf8("Záznam žurnálu nebyl vložen."));
    return true;
}

namespace {

// Computed columns of a journal row, filled after the select.
constexpr int kJournalAddedColumns = 9;

// The user's full name is an expression: SQLite types it by the first row's
// value, so a year whose first entry has no user would give it no type.
void NormalizeJournalFullName(TqorTableData& data)
{
    const int c = data.ColumnOf(QStringLiteral("FULL_NAME"));
    if (c >= 0 && data.Fields[c].DataType == ftUnknown)
        data.Fields[c].DataType = ftWideString;
}

// Appends the names the joined journal select gives (locname, obj_name,
// obj_number, object_sn, elename, address, FULL_NAME, name_pc), each looked
// up by the entry's id in one small select of its table.
void AddJournalLookups(const QSqlDatabase& db, int customerId, TqorTableData& data)
{
    struct Lookup {
        const char* idColumn;  // of the entry
        const char* sql;       // key first, then the names
    };
    // The order of the tables and of their names gives the order of the new columns. It matches
    // the names in the joined select of SelectJournal, so mdJournal has the same layout whichever
    // way it was filled.
    static const Lookup lookups[] = {
        {"location_id", "SELECT location_id, name AS locname FROM Location WHERE customer_id = :C"},
        {"object_id", "SELECT object_id, name AS obj_name, number AS obj_number, object_sn AS object_sn "
                      "FROM Object WHERE customer_id = :C"},
        {"element_id", "SELECT element_id, name AS elename FROM Element WHERE customer_id = :C"},
        {"modul_id", "SELECT modul_id, address AS address FROM Modul WHERE customer_id = :C"},
        {"user_id", "SELECT user_id, TRIM(COALESCE(title1, '') || ' ' || COALESCE(first_name, '') || ' ' || "
                    "COALESCE(last_name, '') || ' ' || COALESCE(title2, '')) AS FULL_NAME "
                    "FROM nUSERS WHERE customer_id = :C"},
        {"client_id", "SELECT client_id, name_pc AS name_pc FROM Client WHERE customer_id = :C"},
    };
    const TqorParams params{{QStringLiteral("C"), customerId}};
    for (const Lookup& l : lookups) {
        // Not tested for -1: the select of the entries must contain each of these id columns.
        const int idColumn = data.ColumnOf(QLatin1String(l.idColumn));
        TqorTableData table = ReadSelect(db, QString::fromLatin1(l.sql), params);
        // All columns but the key. For Object that is 4 - 1 = 3 names.
        const int names = int(table.Fields.size()) - 1;
        for (int k = 1; k <= names; ++k)
            data.Fields.append(table.Fields[k]);
        // Maps an identifier to its row number, so an entry costs one hash lookup and not a search
        // of the table. The 64-bit key makes identifiers equal whichever integer type the driver
        // gave them.
        QHash<qint64, int> byId;
        byId.reserve(table.Rows.size());
        for (int r = 0; r < table.Rows.size(); ++r)
            if (!table.Rows[r].at(0).isNull())
                byId.insert(table.Rows[r].at(0).toLongLong(), r);
        for (TqorRow& row : data.Rows) {
            // This refers into the row that is about to grow, and an append may move the row's
            // values. The search below is therefore finished before anything is appended.
            const QVariant& id = row.at(idColumn);
            const auto found = id.isNull() ? byId.cend() : byId.constFind(id.toLongLong());
            // No identifier, or one without a row in the table: the names become Null, as a LEFT
            // JOIN would give them. The row must still get all its columns, or the next table's
            // names would land in the wrong ones.
            if (found == byId.cend()) {
                for (int k = 1; k <= names; ++k)
                    row.append(QVariant());
            } else {
                const TqorRow& match = table.Rows[*found];
                for (int k = 1; k <= names; ++k)
                    row.append(match.at(k));
            }
        }
    }
    NormalizeJournalFullName(data);
}


// Adds the computed columns to each entry. The appends in the loop must follow the order of the
// array below exactly: type text, message text, four times, the integer id, the flag and the long
// text, which makes 2 + 4 + 3 = 9. The position alone ties a value to its column.
void AddJournalColumns(TqorTableData& data)
{
    const int jt = data.ColumnOf(QStringLiteral("journal_type"));
    const int mt = data.ColumnOf(QStringLiteral("message_type"));
    const int ts = data.ColumnOf(QStringLiteral("timestamp_created"));
    const int id = data.ColumnOf(QStringLiteral("journal_id"));
    const int ml = data.ColumnOf(QStringLiteral("message_long"));
    // The columns are defined first and each row then grows once: a year of
    // entries is some hundred thousand rows.
    const std::pair<const char*, TFieldType> added[] = {
        {"jtype", ftString},      {"jmessage", ftString},    {"time_pc", ftDateTime},
        {"time_Datalogger", ftDateTime}, {"pc_date", ftDate}, {"pc_time", ftTime},
        {"JOURNAL_ID_INT", ftInteger},   {"UPDATE_FLAG", ftBoolean},
        // The long text as read, so that an amendment never overwrites what
        // another workstation wrote meanwhile.
        {"MESSAGE_LONG_LOADED", ftMemo},
    };
    for (const auto& [name, type] : added) {
        TqorFieldDef def;
        def.Name = QString::fromLatin1(name);
        def.DataType = type;
        data.Fields.append(def);
    }
    // Stops the build when the array and the constant differ; SelectJournal passes the constant to
    // the select as the number of columns still to come.
    static_assert(std::size(added) == kJournalAddedColumns);
    // A year holds a handful of type and message pairs: each text is made
    // once and shared by its rows.
    QHash<int, QVariant> typeTexts;
    QHash<qint64, QVariant> messageTexts;
    for (TqorRow& row : data.Rows) {
        // Room for all the new values at once, so the row doesn't grow step by step.
        row.reserve(row.size() + qsizetype(std::size(added)));
        const int t = row.at(jt).toInt();
        const int m = row.at(mt).toInt();
        auto typeText = typeTexts.constFind(t);
        if (typeText == typeTexts.cend())
            typeText = typeTexts.insert(t, TMainDataModule::JournalTypeText(t));
        row.append(*typeText);
        // Packs the pair into one key, the journal type in the upper half: type 4 with message 10
        // gives 4 * 4294967296 + 10 = 17179869194. The cast to quint32 keeps the sign of a
        // negative message type from spilling into the upper half.
        const qint64 key = (qint64(t) << 32) | quint32(m);
        auto messageText = messageTexts.constFind(key);
        if (messageText == messageTexts.cend())
            messageText = messageTexts.insert(key, TMainDataModule::JournalMessageText(t, m));
        row.append(*messageText);
        const QVariant created = row.at(ts);
        // The time may arrive as a date-time value or as ISO text, as from SQLite, which has no
        // date type of its own. Both end as a QDateTime.
        const QDateTime dt = created.typeId() == QMetaType::QDateTime
                                 ? created.toDateTime()
                                 : QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
        // All four time columns come from timestamp_created. An unreadable time still appends four
        // Nulls, so that the columns after them keep their places.
        if (dt.isValid())
            row << dt << dt << dt.date() << dt.time();
        else
            row << QVariant() << QVariant() << QVariant() << QVariant();
        row.append(row.at(id).toInt());
        row.append(false);
        row.append(ml >= 0 ? row.at(ml) : QVariant());
    }
}

} // namespace

// Fills mdJournal with the entries of a period. For the filter values Null means no condition, -1
// any entry that has a value in the column, and another number an exact match. A missing customer
// or a bad period gives false, the latter with a message; database errors are thrown. mdJournal is
// replaced only after the data is complete, so an error leaves its former rows.
bool TMainDataModule::SelectJournal(const QDateTime& dtFrom, const QDateTime& dtTo, const QVariant& LocationID,
                                    const QVariant& ObjectID, const QVariant& ElementID, const QVariant& DataloggerID,
                                    const QVariant& ModulID, const QVariant& UserID, const QVariant& JournalType,
                                    const QString& ObjectsSNID)
{
    if (!ActualCustomer)
        return false;
    if (!IsValidJournalPeriod(dtFrom, dtTo)) {
        Message(GetResourceString("OBJECTLIST_BadInterval"), mdtWarning);
        return false;
    }
    QString where = QStringLiteral("WHERE (J.customer_id = :CUSTOMER_ID) AND (J.timestamp_created >= :DT_FROM) "
                                   "AND (J.timestamp_created <= :DT_TO) ");
    TqorParams params{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                      {QStringLiteral("DT_FROM"), dtFrom},
                      {QStringLiteral("DT_TO"), dtTo}};
    struct Filter {
        const QVariant& value;
        const char* column;
        const char* param;
        const char* any;
    };
    // The last text is the test for "any". It is above 0 for most columns, but for the user 0
    // counts as a value too.
    const Filter filters[] = {
        {LocationID, "J.location_id", "LocationID", ">0"},   {ObjectID, "J.object_id", "ObjectID", ">0"},
        {ElementID, "J.element_id", "ElementID", ">0"},      {DataloggerID, "J.datalogger_id", "DataloggerID", ">0"},
        {ModulID, "J.modul_id", "ModulID", ">0"},            {UserID, "J.user_id", "UserID", ">=0"},
    };
    for (const Filter& f : filters) {
        if (f.value.isNull())
            continue;
        // LocationID -1 adds "J.location_id >0" and needs no parameter; 7 adds "J.location_id =
        // :LocationID" with 7 bound. A value that is no number becomes 0 and is compared as such.
        const QVariant v = IntOrZero(f.value);
        if (v.toInt() == -1) {
            where += QStringLiteral(" AND (%1 %2) ").arg(QLatin1String(f.column), QLatin1String(f.any));
        } else {
            where += QStringLiteral(" AND (%1 = :%2) ").arg(QLatin1String(f.column), QLatin1String(f.param));
            params.Add(QLatin1String(f.param), v);
        }
    }
    int journalType = 0;
    if (!JournalType.isNull()) {
        journalType = IntOrZero(JournalType).toInt();
        // Type 13 is not looked up as a stored type: it selects entries of type 4 with message
        // types 0 to 3 or lower. Values below 1, including -1, set no condition.
        if (journalType == 13)
            where += QStringLiteral(" AND (J.journal_type = 4) AND (J.message_type < 4) ");
        else if (journalType >= 1) {
            where += QStringLiteral(" AND (J.journal_type = :JournalType) ");
            params.Add(QStringLiteral("JournalType"), journalType);
        }
    }
    QString snFilter;
    const QStringList serials = ObjectsSNID.split(u',', Qt::SkipEmptyParts);
    QStringList snParams;
    // One parameter for each serial number: "A1, B2" gives "IN (:SN0,:SN1)" with A1 and B2 bound.
    // Empty parts between commas were dropped by the split.
    for (int i = 0; i < serials.size(); ++i) {
        const QString name = QStringLiteral("SN%1").arg(i);
        snParams << u':' + name;
        params.Add(name, serials.at(i).trimmed());
    }
    // Tests the joined Object table, so it belongs after the joins and not in the condition on
    // Journal. Entries without an object fall out with it.
    if (!snParams.isEmpty())
        snFilter = QStringLiteral("WHERE O.object_sn IN (%1) ").arg(snParams.join(u','));
    const QString order = (journalType == 10 || !snParams.isEmpty())
                              ? QStringLiteral("ORDER BY O.number, P.timestamp_created, P.journal_id")
                              : QStringLiteral("ORDER BY P.timestamp_created, P.journal_id");

    // The usual view: the entries alone from the server, in time order, and
    // the names of their location, object, element, module, user and
    // workstation from the customer's small tables here. The server's join
    // of a year of entries with six tables costs it several times the scan.
    if (snParams.isEmpty() && journalType != 10) {
        // The same columns in the same order as in journal_p1 below, so both ways give tables of
        // the same shape.
        const QString entries =
            QStringLiteral("SELECT J.journal_id, J.customer_id, J.object_id, J.element_id, J.datalogger_id, "
                           "J.modul_id, J.sensor_id, J.user_id, J.client_id, J.location_id, J.journal_type, "
                           "J.message_type, J.timestamp_created, J.time_id_created, J.time_id_changed, "
                           "J.message_short, J.message_long FROM Journal J ")
            + where + QStringLiteral("ORDER BY J.timestamp_created, J.journal_id");
        AppLog(entries, ltState);
        // The 8 is the number of names that AddJournalLookups appends: one for the location, three
        // for the object and one each for element, module, user and workstation. It must follow
        // that list.
        TqorTableData data = ReadSelect(CustomerDb(), entries, params, 8 + kJournalAddedColumns);
        // The names come before the computed columns, as they do in the joined select.
        AddJournalLookups(CustomerDb(), ActualCustomer->CustomerId(), data);
        AddJournalColumns(data);
        mdJournal->AssignData(data);
        mdJournal->First();
        return true;
    }
    // Used when the order or the serial filter needs the Object table. The conditions stand inside
    // journal_p1, so the six joins see only the chosen entries. LEFT JOIN keeps an entry whose
    // location, object or user no longer exists, and the CASE gives Null instead of an empty name
    // when there is no user, as the lookups do.
    const QString sql =
        QStringLiteral("WITH journal_p1 AS (SELECT J.journal_id, J.customer_id, J.object_id, J.element_id, "
                       "J.datalogger_id, J.modul_id, J.sensor_id, J.user_id, J.client_id, J.location_id, "
                       "J.journal_type, J.message_type, J.timestamp_created, J.time_id_created, J.time_id_changed, "
                       "J.message_short, J.message_long FROM Journal J ")
        + where
        + QStringLiteral(") SELECT P.*, L.name AS locname, O.name AS obj_name, O.number AS obj_number, "
                         "O.object_sn AS object_sn, E.name AS elename, M.address AS address, "
                         "CASE WHEN U.user_id IS NULL THEN NULL ELSE TRIM(COALESCE(U.title1, '') || ' ' || "
                         "COALESCE(U.first_name, '') || ' ' || COALESCE(U.last_name, '') || ' ' || "
                         "COALESCE(U.title2, '')) END AS FULL_NAME, C.name_pc AS name_pc "
                         "FROM journal_p1 P "
                         "LEFT JOIN Location L ON L.customer_id = P.customer_id AND L.location_id = P.location_id "
                         "LEFT JOIN Object O ON O.customer_id = P.customer_id AND O.object_id = P.object_id "
                         "LEFT JOIN Element E ON E.customer_id = P.customer_id AND E.element_id = P.element_id "
                         "LEFT JOIN Modul M ON M.customer_id = P.customer_id AND M.modul_id = P.modul_id "
                         "LEFT JOIN nUSERS U ON U.customer_id = P.customer_id AND U.user_id = P.user_id "
                         "LEFT JOIN Client C ON C.customer_id = P.customer_id AND C.client_id = P.client_id ")
        + snFilter + order;
    AppLog(sql, ltState);
    TqorTableData data = ReadSelect(CustomerDb(), sql, params, kJournalAddedColumns);
    NormalizeJournalFullName(data);
    AddJournalColumns(data);
    mdJournal->AssignData(data);
    mdJournal->First();
    return true;
}

// Loads one entry as it is stored, without names and computed columns. UpdateJournal needs those
// columns and gives false on such a table. An unknown id leaves mdJournal without rows and still
// gives true.
bool TMainDataModule::GetJournalById(int aIDX)
{
    if (!ActualCustomer)
        return false;
    TqorTableData data = ReadSelect(CustomerDb(),
        QStringLiteral("SELECT * FROM Journal WHERE journal_id = :JOURNAL_ID AND customer_id = :CUSTOMER_ID"),
        TqorParams{{QStringLiteral("JOURNAL_ID"), aIDX}, {QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()}});
    mdJournal->AssignData(data);
    mdJournal->First();
    return true;
}

// Stores the long text of every entry marked in UPDATE_FLAG, signed with aUserName when one is
// given. Each entry is written by a statement of its own and loses its flag at once. When one
// fails the loop stops: those before it stay stored, and a repeated call goes on with the rest.
bool TMainDataModule::UpdateJournal(const QString& aUserName, QString* error)
{
    if (!ActualCustomer || !mdJournal->Active())
        return false;
    const int flag = mdJournal->FieldIndex(QStringLiteral("UPDATE_FLAG"));
    const int idc = mdJournal->FieldIndex(QStringLiteral("JOURNAL_ID_INT"));
    const int textc = mdJournal->FieldIndex(QStringLiteral("message_long"));
    const int loadedc = mdJournal->FieldIndex(QStringLiteral("MESSAGE_LONG_LOADED"));
    // These columns exist only after SelectJournal; a table filled by GetJournalById ends here.
    if (flag < 0 || idc < 0 || textc < 0 || loadedc < 0)
        return false;
    const int remembered = mdJournal->RecNo();
    bool ok = true;
    const QLocale locale;
    try {
        for (mdJournal->First(); !mdJournal->Eof(); mdJournal->Next()) {
            if (!VarToBoolDef(mdJournal->CurrentValue(flag), false))
                continue;
            // Put together in a local text: the row itself changes only after the database has
            // taken it, so a failed attempt doesn't leave a signature in the row that the next try
            // would repeat.
            QString text = Str(mdJournal->CurrentValue(textc));
            if (!aUserName.isEmpty())
                text += QStringLiteral("\r\nDne: ")
                        + locale.toString(QDateTime::currentDateTime().date(), QLocale::ShortFormat) + u' '
                        + locale.toString(QDateTime::currentDateTime().time(), QLocale::LongFormat)
                        + QString::fromUtf8("  upravil uživatel:") + aUserName;
            // Only while the row still holds the text that was loaded (NULL
            // equal to NULL): another workstation's amendment is never lost.
            const QVariant loaded = mdJournal->CurrentValue(loadedc);
            // In SQL a comparison with NULL is not true, so a loaded NULL needs its own branch,
            // switched on by LOADED_NULL = 1. If another workstation has written "x" there
            // meanwhile, neither branch matches and no row is changed.
            const QString loadedText = loaded.isNull() ? QString() : loaded.toString();
            const int n = Exec(CustomerDb(),
                QStringLiteral("UPDATE Journal SET message_long = :MESSAGE_LONG WHERE journal_id = :JOURNAL_ID "
                               "AND customer_id = :CUSTOMER_ID AND ((message_long IS NULL AND :LOADED_NULL = 1) "
                               "OR message_long = :LOADED)"),
                TqorParams{{QStringLiteral("MESSAGE_LONG"), text},
                           {QStringLiteral("JOURNAL_ID"), mdJournal->CurrentValue(idc)},
                           {QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                           {QStringLiteral("LOADED_NULL"), loaded.isNull() ? 1 : 0},
                           {QStringLiteral("LOADED"), loadedText}});
            // No changed row means that the text is no longer the one loaded, or that the entry is
            // gone. The user's text stays in the table with its flag set.
            if (n != 1)
                throw EqorDatabaseError(QString::fromUtf8("Záznam žurnálu nebyl uložen."));
            // The row now shows what is stored, signature included, so a
            // second amendment keeps the first one's line.
            mdJournal->Edit();
            mdJournal->SetCurrentValue(textc, text);
            // Must follow the stored text: the next amendment of this row is compared with it and
            // would otherwise be refused.
            mdJournal->SetCurrentValue(loadedc, text);
            mdJournal->SetCurrentValue(flag, false);
            mdJournal->Post();
        }
    } catch (const EqorError& e) {
        // An exception between Edit and Post leaves the row open; it is closed here before the
        // cursor is moved back below.
        if (mdJournal->State() == dsEdit)
            mdJournal->Cancel();
        AppLog(QStringLiteral("UpdateJournal: ") + e.Message(), ltError);
        if (error)
            *error = e.Message();
        ok = false;
    }
    // Reached after success and failure alike, so the user's current entry stays the same although
    // the loop went through the whole table.
    mdJournal->SetRecNo(remembered);
    return ok;
}
