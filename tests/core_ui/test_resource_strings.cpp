#include "core/ui/fm_messagedialog.h"
#include "core/data/u_resource_strings.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct RExpected {
    const char* name;
    const char* text;
};

// Every named string with its exact default text, in the registration order.
const RExpected kExpected[] = {
    {"BASIC_All", " -- bez filtru"},
    {"BASIC_Any", " -- neprázdný"},
    {"BASIC_CANCEL", "&Zpět"},
    {"BASIC_NewItemRow", "Pro přidání klikněte zde, vložte požadované údaje a stiskněte šipku dolů"},
    {"BASIC_OK", "&OK"},
    {"COMMON_Humidity", "Vlhkost"},
    {"COMMON_Nitrogen", "Dusík"},
    {"COMMON_Oxygen", "Kyslík"},
    {"COMMON_Pressure", "Tlak"},
    {"COMMON_Temperature", "Teplota"},
    {"COMMON_Time", "Čas"},
    {"COMMON_Value", "Hodnota"},
    {"COMMON_Weight", "Hmotnost"},
    {"CUSTEDIT_BasicData", "Základní údaje"},
    {"CUSTEDIT_CompanyExist", "V adresáři již existuje položka s názvem \"%s\". Chcete ji přepsat novými údaji? V případě nesouhlasu bude položka umístěna na konec adresáře."},
    {"CUSTEDIT_CopyToCompanyError", "Při kopírování nastala chyba. Data nebyla zkopírována!"},
    {"CUSTEDIT_CopyToCompanyOK", "Data byla zkopírována do adresáře."},
    {"CUSTEDIT_Department", "Oddělení"},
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
    {"FRTECHNOLOGY_NoDataloggerSelected", ""},
    {"IMAGES_EDIT_InputNameCaption", "Popis obrázku"},
    {"IMAGES_EDIT_InputNamePromt", "Zadejte text:"},
    {"IMAGESEDIT_FormCaption", "Evidence obrazových podkladů"},
    {"IMAGESEDIT_PicDialogTitle", "Vyberte soubor typu JPG ..."},
    {"INSTALL_BadServerLogin", "K serveru '%s' se nelze připojit!"},
    {"INSTALL_DBSearch", "Vyhledat databázový server na portu %s ..."},
    {"INSTALL_SelectCustomer", "Před instalací musíte vybrat alespoň jednoho zákazníka!"},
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
    {"LOCATIONEDIT_FormCaption", "Editace lokality"},
    {"LOGIN_cbPermanentLogin", "Zůstat přihlášen"},
    {"LOGIN_lPassword", "Zadejte heslo ..."},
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
    {"MSG_RequiredData", "Před uložením musíte vyplnit požadované údaje!"},
    {"MSG_WrongData", "Zadali jste nekorektní údaje, které nelze uložit!"},
    {"MSGDLG_RightAbsent", "Není oprávnění"},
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
    {"SHOWADDRESS_CustomerCaption", "Údaje o zákazníkovi"},
    {"SHOWADDRESS_LocationCaption", "Údaje o lokalitě"},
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
    {"USERSEDIT_CanDelete", "Opravdu chcete záznam vymazat?"},
    {"USERSEDIT_CanSaveData", "Data uživatele \"%s\" nejsou uložena! Chcete je uložit?"},
    {"USERSEDIT_DuplPassword", "Zadané heslo není povolené! Vložte, prosím, jiné heslo."},
    {"USERSEDIT_FormCaption", "Evidence uživatelů"},
};

// Stands in for a translation file: replaces chosen names of the group.
class TNameTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int) const override
    {
        if (QLatin1StringView(context) != QLatin1StringView(ResourceStringGroup) || !disambiguation)
            return {};
        if (QLatin1StringView(disambiguation) == QLatin1StringView("BASIC_OK"))
            return QStringLiteral("&Budiž");
        if (QLatin1StringView(disambiguation) == QLatin1StringView("frsWarning"))
            return QStringLiteral("Pozor!");
        Q_UNUSED(sourceText);
        return {};
    }
    bool isEmpty() const override { return false; }
};

static_assert(ResourceStringIndex("BASIC_All") == 0);
static_assert(ResourceStringIndex("USERSEDIT_FormCaption") == 124);
static_assert(ResourceStringIndex("BASIC_Ok") == -1, "names are case-sensitive");

} // namespace

TEST(ResourceStrings, EveryNameHasItsTextInOrder)
{
    ASSERT_EQ(std::size(kExpected), ResourceStrings().size());
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        const RExpected& e = kExpected[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(ResourceStrings()[i].name, e.name);
        EXPECT_TRUE(IsResourceString(QString::fromLatin1(e.name)));
        EXPECT_EQ(GetResourceStringByName(QString::fromLatin1(e.name)), QString::fromUtf8(e.text));
    }
}

TEST(ResourceStrings, NamesAreUnique)
{
    std::set<std::string> names;
    for (const RResourceString& s : ResourceStrings())
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
}

TEST(ResourceStrings, CheckedNameGivesTheSameText)
{
    EXPECT_EQ(GetResourceString("BASIC_OK"), QStringLiteral("&OK"));
    EXPECT_EQ(GetResourceString("MSGDLG_RightAbsent"), QStringLiteral("Není oprávnění"));
    EXPECT_EQ(GetResourceString("MAIN_RightAbsent"),
              QStringLiteral("Pro požadovanou akci nemá uživatel \"%s\" příslušné právo!"));
    EXPECT_EQ(GetResourceString("FRTECHNOLOGY_NoDataloggerSelected"), QString());
    EXPECT_TRUE(IsResourceString(u"FRTECHNOLOGY_NoDataloggerSelected"));
}

TEST(ResourceStrings, UnknownNameGivesTheNameItself)
{
    const char* const unknown[] = {"", "BASIC_Ok", "basic_ok", " BASIC_OK", "BASIC_OK ",
                                   "MAIN_NoSuchText", "Custom Resource Strings"};
    for (const char* name : unknown) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        EXPECT_FALSE(IsResourceString(n));
        EXPECT_EQ(GetResourceStringByName(n), n);
    }
}

TEST(ResourceStrings, InstalledTranslatorReplacesByName)
{
    TNameTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(GetResourceString("BASIC_OK"), QStringLiteral("&Budiž"));
    EXPECT_EQ(GetResourceStringByName(u"frsWarning"), QStringLiteral("Pozor!"));
    EXPECT_EQ(GetResourceString("BASIC_CANCEL"), QStringLiteral("&Zpět"));

    // A form that looks its texts up when it shows picks the replacement up.
    {
        TfmMessageDialog dialog;
        dialog.Build(QStringLiteral("x"), mdtWarning, {mbtOK}, mbtOK, -1);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pozor!"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("BB_OK")->text(), QStringLiteral("&Budiž"));
    }

    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(GetResourceString("BASIC_OK"), QStringLiteral("&OK"));
}
