#pragma once
// Captions and messages that several forms share, kept in one table and
// looked up by name at the moment a form shows them.
//
// The Czech texts are the defaults. A QTranslator installed on the
// application replaces any of them by name: context "Custom Resource
// Strings", source text = the Czech text, disambiguation = the name. Because
// forms look a text up when they need it, an installed translator takes
// effect without any change to the forms.
//
// Texts keep their format placeholders (%s, %d) and their "&" accelerators.

#include <QString>
#include <QStringView>

#include <array>
#include <span>
#include <string_view>

struct RResourceString {
    const char* name;
    const char* text;
};

inline constexpr char ResourceStringGroup[] = "Custom Resource Strings";

inline constexpr std::array<RResourceString, 125> ResourceStringTable{{
    // Basic grid and editor texts
    {"BASIC_All", " -- bez filtru"},
    {"BASIC_Any", " -- neprázdný"},
    {"BASIC_CANCEL", "&Zpět"},
    {"BASIC_NewItemRow", "Pro přidání klikněte zde, vložte požadované údaje a stiskněte šipku dolů"},
    {"BASIC_OK", "&OK"},

    // Measured quantities
    {"COMMON_Humidity", "Vlhkost"},
    {"COMMON_Nitrogen", "Dusík"},
    {"COMMON_Oxygen", "Kyslík"},
    {"COMMON_Pressure", "Tlak"},
    {"COMMON_Temperature", "Teplota"},
    {"COMMON_Time", "Čas"},
    {"COMMON_Value", "Hodnota"},
    {"COMMON_Weight", "Hmotnost"},

    // Customer editor
    {"CUSTEDIT_BasicData", "Základní údaje"},
    {"CUSTEDIT_CompanyExist", "V adresáři již existuje položka s názvem \"%s\". Chcete ji přepsat novými údaji? V případě nesouhlasu bude položka umístěna na konec adresáře."},
    {"CUSTEDIT_CopyToCompanyError", "Při kopírování nastala chyba. Data nebyla zkopírována!"},
    {"CUSTEDIT_CopyToCompanyOK", "Data byla zkopírována do adresáře."},
    {"CUSTEDIT_Department", "Oddělení"},

    // Message dialog and form captions
    {"frsAbort", "Z&rušit"},
    {"frsAboutFormCaption", "O aplikaci ..."},
    {"frsAll", "&Vše"},
    {"frsCommit", "Uložit"},
    {"frsConfirmation", "Ověření"},
    {"frsConnectError", "Chyba spojení s DB serverem"},
    {"frsDelete", "Vymazat"},
    {"frsDeleteConfirm", "Potvrzení odstranění"},
    {"frsEmptyTable", "Vymazat tabulku"},
    {"frsError", "Chyba"},
    {"frsFalseValue", "Nekorektní údaj"},
    {"frsGenerateError", "Chyba generování"},
    {"frsHelp", "Nápověda"},
    {"frsIgnore", "&Ignorovat"},
    {"frsIndexInfo", "Duplicita"},
    {"frsIndexLock", "Zámek"},
    {"frsInformation", "Informace"},
    {"frsInsert", "Vložit"},
    {"frsMainFormCaption", "Tavrin"},
    {"frsNo", "&Ne"},
    {"frsNoToAll", "N&e pro vše"},
    {"frsRequired", "Chybějící údaj"},
    {"frsRetry", "O&pakovat"},
    {"frsWarning", "Varování"},
    {"frsWarningWrite", "Údaj nelze měnit"},
    {"frsYes", "&Ano"},
    {"frsYesToAll", "Ano pro v&še"},

    // Technology view
    {"FRTECHNOLOGY_NoDataloggerSelected", ""},

    // Image editor
    {"IMAGES_EDIT_InputNameCaption", "Popis obrázku"},
    {"IMAGES_EDIT_InputNamePromt", "Zadejte text:"},
    {"IMAGESEDIT_FormCaption", "Evidence obrazových podkladů"},
    {"IMAGESEDIT_PicDialogTitle", "Vyberte soubor typu JPG ..."},

    // Installation
    {"INSTALL_BadServerLogin", "K serveru '%s' se nelze připojit!"},
    {"INSTALL_DBSearch", "Vyhledat databázový server na portu %s ..."},
    {"INSTALL_SelectCustomer", "Před instalací musíte vybrat alespoň jednoho zákazníka!"},

    // Journal data types
    {"JOURNAL_dtClient", "Klient"},
    {"JOURNAL_dtCustomer", "Zákazník"},
    {"JOURNAL_dtDatalogger", "Datalogger"},
    {"JOURNAL_dtDataloggerPosition", "Datalogger > Pozice"},
    {"JOURNAL_dtElement", "Prvek"},
    {"JOURNAL_dtHardwareArea", "HW > Oblast"},
    {"JOURNAL_dtLocation", "Lokalita"},
    {"JOURNAL_dtLocationCustomer", "Zákazník > Lokalita"},
    {"JOURNAL_dtMax", "Max"},
    {"JOURNAL_dtModul", "Modul"},
    {"JOURNAL_dtModulPosition", "Modul > Pozice"},
    {"JOURNAL_dtObject", "Objekt"},
    {"JOURNAL_dtObjectAlarm", "Objekt > Alarm"},
    {"JOURNAL_dtObjectControl", "Objekt > Nastavení"},
    {"JOURNAL_dtObjectGraphic", "Objekt > Grafika"},
    {"JOURNAL_dtObjectGSM", "Objekt > GSM"},
    {"JOURNAL_dtObjectInfo", "Objekt > Info"},
    {"JOURNAL_dtObjectLabel", "Objekt > Popis"},
    {"JOURNAL_dtObjectPosition", "Objekt > Pozice"},
    {"JOURNAL_dtObjectSetup", "Objekt > Parametry"},
    {"JOURNAL_dtSensor", "Senzor"},
    {"JOURNAL_dtSensorPosition", "Senzor > Pozice"},
    {"JOURNAL_dtUserAdministration", "Správa uživatelů"},

    // Location editor
    {"LOCATIONEDIT_FormCaption", "Editace lokality"},

    // Login
    {"LOGIN_cbPermanentLogin", "Zůstat přihlášen"},
    {"LOGIN_lPassword", "Zadejte heslo ..."},

    // Main window
    {"MAIN_CanClose", "Opravdu chcete aplikaci ukončit?"},
    {"MAIN_CanCloseDataSave", "Provedené změny nejsou uloženy! Chcete je uložit?"},
    {"MAIN_CustomerIDExist", "Zákazník s číslem %d již existuje: %s, a proto nemohl být nový vytvořen! "},
    {"MAIN_DisableAction", "Požadovaná akce nebude provedena."},
    {"MAIN_InputCustomerID", "Zadejte číslo zákazníka:"},
    {"MAIN_InvalidCustomerID", "Zákazník nebyl vytvořen. Nebylo zadáno platné ID!"},
    {"MAIN_LayoutEditCheckOut", "Před odhlášením musíte nejprve ukončit editaci rozmístění objektů!"},
    {"MAIN_LayoutEditMode", "Právě probíhá editace rozmístění objektů, a proto nelze aplikaci ukončit!"},
    {"MAIN_LocRightAbsent", "Uživatel \"%s\" nemá právo editovat lokalitu \"%s\"!"},
    {"MAIN_MapLayoutEdit", "Momentálně probíhá rozmístění objektů nad mapou, a proto nelze přepnout zákazníka!"},
    {"MAIN_MapLayoutEditCheckOut", "Před odhlášením musíte nejprve ukončit editaci rozmístění objektů nad mapou!"},
    {"MAIN_NewCustomer", "Nový zákazník ..."},
    {"MAIN_PostError", "Při ukládání dat nastala chyba!"},
    {"MAIN_RightAbsent", "Pro požadovanou akci nemá uživatel \"%s\" příslušné právo!"},
    {"MAIN_WrongPassword", "Příhlášení neproběhlo úspěšně!"},

    // Messages
    {"MSG_RequiredData", "Před uložením musíte vyplnit požadované údaje!"},
    {"MSG_WrongData", "Zadali jste nekorektní údaje, které nelze uložit!"},
    {"MSGDLG_RightAbsent", "Není oprávnění"},

    // Objects and the object data window
    {"OBJECT_EDIT_DuplicateData", "Data nelze uložit, protože byla nalezena duplicita %s!"},
    {"OBJECT_EDIT_RequiredData", "Před uložením musíte zadat požadované údaje %s!"},
    {"OBJECT_JournalActivate", "Zapnutí objektu"},
    {"OBJECT_JournalDeactivate", "Vypnutí objektu"},
    {"OBJECT_Overlapped", "Překrývá se!"},
    {"OBJECTLIST_BadInterval", "Zadali jste neplatný datumový interval!"},
    {"OBJECTLIST_CanLoadData", "Chcete nyní načíst data z jiného zdroje?"},
    {"OBJECTLIST_DataProcess", "Zpracování dat ..."},
    {"OBJECTLIST_LoadData", "Načítaní dat ..."},
    {"OBJECTLIST_NoData", "Nejsou žádná data"},
    {"OBJEDIT_FormCaption", "Editace objektu"},

    // Address views
    {"SHOWADDRESS_CustomerCaption", "Údaje o zákazníkovi"},
    {"SHOWADDRESS_LocationCaption", "Údaje o lokalitě"},

    // System test
    {"SYSTEM_TEST_InputQuery1", "Chyba v testu"},
    {"SYSTEM_TEST_InputQuery2", "Popište problém "},
    {"SYSTEM_TEST_RESULT_Caption", "Vyhodnocení testu ..."},
    {"SYSTEM_TEST_RESULT_ResultRequired", "Nejprve, prosím, zvolne výsledek testu!"},
    {"SYSTEM_TEST_RESULT_ResultTextRequired", "Před ukončením, prosím, popište problém! "},
    {"SYSTEM_TEST_ResultMessage", "Proběhl test systému bezchybně?"},
    {"SYSTEMTEST_AudioCaption", "Kontrola audio hlášení"},
    {"SYSTEMTEST_Caption", "Test systému"},
    {"SYSTEMTEST_Error", "Při testu systému nastala chyba!"},
    {"SYSTEMTEST_PingCaption", "Kontrola spojení s DB serverem - PING"},
    {"SYSTEMTEST_PingDatalogger", "Kontrola spojení s dataloggerem - PING"},

    // Users editor
    {"USERSEDIT_CanDelete", "Opravdu chcete záznam vymazat?"},
    {"USERSEDIT_CanSaveData", "Data uživatele \"%s\" nejsou uložena! Chcete je uložit?"},
    {"USERSEDIT_DuplPassword", "Zadané heslo není povolené! Vložte, prosím, jiné heslo."},
    {"USERSEDIT_FormCaption", "Evidence uživatelů"},
}};

// Position of a name in the table, or -1.
constexpr int ResourceStringIndex(std::string_view name)
{
    for (std::size_t i = 0; i < ResourceStringTable.size(); ++i)
        if (std::string_view(ResourceStringTable[i].name) == name)
            return static_cast<int>(i);
    return -1;
}

// A resource-string name checked when the program is compiled, so that a
// misspelt name in GetResourceString("...") does not build.
class TResourceStringName {
public:
    consteval TResourceStringName(const char* name)
        : FIndex(ResourceStringIndex(name))
    {
        if (FIndex < 0)
            throw "unknown resource string name";
    }
    constexpr int Index() const { return FIndex; }

private:
    int FIndex;
};

// The text of a named string, as replaced by an installed translator.
QString GetResourceString(TResourceStringName name);

// The same for a name known only at run time. An unknown name gives the name
// itself, so a missing text shows where it belongs instead of a blank.
QString GetResourceStringByName(QStringView name);

bool IsResourceString(QStringView name);

// Every string of the group, in table order.
inline std::span<const RResourceString> ResourceStrings() { return ResourceStringTable; }
