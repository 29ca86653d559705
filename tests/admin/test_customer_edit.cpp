// The customer editor over the demo installation on both engines, driven by
// component names: every customer column and setting written and shown
// again, the read defaults of bad texts, a workstation without its row, the
// location grid's order, switches and drag rules, the quick-view and
// hidden-element lists, the information mode, the copy to the company list,
// the close query, a refused save, and the test e-mail and internet test
// against local servers.

#include "admin/fm_customeredit.h"
#include "admin/u_customeredit_lists.h"
#include "comm/comm_test_support.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/main/u_main_customer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>

using namespace CustomerEditLists;

namespace {

// ---------------------------------------------------------------------------
// The lists and texts without a window

TEST(CustomerEditLists, LocationOrderFromTheStoredList)
{
    // The ids stand in grid position order, and their index is passed along as the position. A
    // listed location gets its place in the list times 100, counted from one; an unlisted one gets
    // its own position by the same sum. With "7,3", location 7 is first and gets 100, 3 is second
    // and gets 200, and 5 at index 1 also gets 200.
    struct Case {
        const char* list;
        QList<int> ids;
        QList<int> orders;
    };
    const Case cases[] = {
        // 7 and 3 listed over the locations 3, 5, 7: location 5 shares 200 with 3.
        {"7,3", {3, 5, 7}, {200, 200, 100}},
        {"", {3, 5, 7}, {100, 200, 300}},
        {" 5 , 3", {3, 5}, {200, 100}},
        // Items are whole numbers: 12 is not 1, a text is nothing.
        {"12,x,1", {1, 12}, {300, 100}},
    };
    // In "12,x,1" the unusable item still takes up a place: 1 is the third item and gets 300, not
    // 200.
    for (const Case& c : cases) {
        QList<int> got;
        for (int k = 0; k < c.ids.size(); ++k)
            got << LocationOrder(c.ids.at(k), k, QString::fromLatin1(c.list));
        EXPECT_EQ(got, c.orders) << c.list;
    }
}

// Builds rows that carry just an id and an order value, which is what the drag rules below work
// with; the other fields keep their defaults.
QList<RLocationRow> Rows(const QList<std::pair<int, int>>& idOrder)
{
    QList<RLocationRow> rows;
    for (const auto& [id, order] : idOrder) {
        RLocationRow r;
        r.Id = id;
        r.Order = order;
        rows << r;
    }
    return rows;
}

// Reduces rows to their ids in the present sequence, so that a move shows up as a plain list
// comparison.
QList<int> Ids(const QList<RLocationRow>& rows)
{
    QList<int> ids;
    for (const RLocationRow& r : rows)
        ids << r.Id;
    return ids;
}

// DropOrder() gets order values, not row indexes, and rearranges the list in place. The table
// shows that the direction of the drag decides the side: coming from below, the row lands before
// the target, coming from above, after it. Dragging 400 onto 200 turns 1,2,3,4 into 1,4,2,3, and
// dragging 100 onto 300 gives 2,3,1,4.
TEST(CustomerEditLists, DropRulesMoveOnlyTheFirstDraggedRow)
{
    struct Case {
        const char* what;
        int S, T;
        QList<int> ids;
    };
    // Rows 1..4 at 100..400.
    const Case cases[] = {
        {"from below lands above the target", 400, 200, {1, 4, 2, 3}},
        {"from above lands below the target", 100, 300, {2, 3, 1, 4}},
        {"onto the next row from above", 200, 300, {1, 3, 2, 4}},
        {"from below onto the first row", 300, 100, {3, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since the drop changes the rows and the next case counts on
        // the orders 100 to 400.
        QList<RLocationRow> rows = Rows({{1, 100}, {2, 200}, {3, 300}, {4, 400}});
        ASSERT_TRUE(DropOrder(rows, c.S, c.T)) << c.what;
        EXPECT_EQ(Ids(rows), c.ids) << c.what;
        // The text to store is the ids joined by commas with none at the end, for example
        // "1,4,2,3". That is the form LocationOrder() reads back.
        EXPECT_EQ(OrderText(rows), QStringList([&] {
                      QStringList s;
                      for (int id : c.ids)
                          s << QString::number(id);
                      return s;
                  }()).join(u','))
            << c.what;
    }
    // Two rows of one order: only the first of them moves.
    QList<RLocationRow> rows = Rows({{7, 100}, {3, 200}, {5, 200}});
    // Locations 3 and 5 share the order 200. The drag picks 3, the first of them, and puts it
    // before 7, while 5 keeps its place behind.
    ASSERT_TRUE(DropOrder(rows, 200, 100));
    EXPECT_EQ(Ids(rows), (QList<int>{3, 7, 5}));
    // A source order that no row has makes the drop return false.
    EXPECT_FALSE(DropOrder(rows, 12345, 100));
}

// Pins the stored text forms, which differ from list to list. The quick-view list holds row
// numbers from zero without a closing comma, the hidden-element list counts from one and ends each
// item with a comma, and the location lists hold the ids of the unchecked boxes. Installations
// already hold such texts, so a change of form changes how they are read.
TEST(CustomerEditLists, StoredListsAndSettingTexts)
{
    EXPECT_EQ(HintFieldText({}), QString());
    EXPECT_EQ(HintFieldText({2, 5}), QStringLiteral("2,5"));
    // Rows 0 and 2 are written as 1 and 3, each followed by a comma.
    EXPECT_EQ(OeHideText({0, 2}), QStringLiteral("1,3,"));
    EXPECT_EQ(OeHideText({}), QString());
    // Location 3 is checked and therefore left out; the two unchecked ones make up the text.
    EXPECT_EQ(UncheckedText({3, 5, 7}, {true, false, false}), QStringLiteral("5,7"));
    EXPECT_TRUE(HintFieldHas(QStringLiteral("2,5"), 5));
    // Items are compared whole, so the 5 inside 15 does not count.
    EXPECT_FALSE(HintFieldHas(QStringLiteral("2,15"), 5));
    // An unusable item does not hide the valid one after it.
    EXPECT_TRUE(HintFieldHas(QStringLiteral("x,0"), 0));

    struct IntCase {
        const char* text;
        int def, want;
    };
    // Spaces around a number are accepted. A text that is not a whole number gives the default, so
    // "1.5" with default 3 reads as 3 and not as 1.
    for (const IntCase& c : {IntCase{"12", 5, 12}, {" 7 ", 5, 7}, {"abc", 5, 5}, {"", 10, 10}, {"1.5", 3, 3}})
        EXPECT_EQ(ReadInt(QString::fromLatin1(c.text), c.def), c.want) << c.text;
    struct BoolCase {
        const char* text;
        bool def, want;
    };
    // "ano" is tried with both defaults to show that an unknown word returns the default and not a
    // fixed value. "-1" counts as true because the customer settings store booleans as "-1" and
    // "0".
    for (const BoolCase& c : {BoolCase{"True", false, true}, {"false", true, false}, {"-1", false, true},
                              {"0", true, false}, {"ano", true, true}, {"ano", false, false}, {"", true, true}})
        EXPECT_EQ(ReadBool(QString::fromLatin1(c.text), c.def), c.want) << c.text;

    // One key is in lower case on purpose: the description must find it all the same. The empty
    // second title and phone show what happens to parts without a value.
    QVariantMap user{{QStringLiteral("TITLE1"), QStringLiteral("Ing.")},
                     {QStringLiteral("first_name"), QStringLiteral("Jana")},
                     {QStringLiteral("LAST_NAME"), QString::fromUtf8("Nováková")},
                     {QStringLiteral("TITLE2"), QString()},
                     {QStringLiteral("EMAIL1"), QStringLiteral("j@x.test")},
                     {QStringLiteral("PHONE1"), QString()}};
    // The empty second title leaves a space before the comma, while the empty phone adds neither a
    // comma nor a space. The comparison is exact, so this spacing is part of the expected text.
    EXPECT_EQ(ContactDescription(user), QString::fromUtf8("Ing. Jana Nováková , j@x.test"));
    // Empty parts are skipped without a doubled comma. Without the first part, the department
    // name, the caption stays bare even when later parts are given, as the next check shows with
    // "B".
    EXPECT_EQ(CompanyDepartmentCaption(QStringLiteral("Sklad"), QStringLiteral("B"), QString(), QStringLiteral("Jih")),
              QString::fromUtf8("Oddělení - Sklad, B, Jih"));
    EXPECT_EQ(CompanyDepartmentCaption(QString(), QStringLiteral("B"), QString(), QString()),
              QString::fromUtf8("Oddělení"));
    EXPECT_EQ(CompanyBasicCaption(QString()), QString::fromUtf8("Základní údaje"));
}

// ---------------------------------------------------------------------------
// The window over the demo installation

class CustomerEdit : public TqorDemoInstallationTest {
protected:
    // Builds the objects from the bottom up: the demo installation, the data module, then the
    // customer, which is handed to the module. When the installation is not ready it just returns;
    // that does not stop the test body, so the tests repeat the check before they touch FDm or the
    // editor.
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_custedit"));
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        // Stands in for the message box, so no dialog waits for a person. The text is recorded and
        // the answer comes from the front of Answers; with none queued the reply is mrOk. A test
        // that expects a question must queue its answer before the action.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            if (Answers.empty())
                return int(mrOk);
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        FCustomer = std::make_unique<TqorMainCustomer>(Customer());
        FDm->CustomerChange(FCustomer.get());
        // A permanent super user lets aEditExecute() enter edit mode without a login. The test of
        // the editing right replaces this user with an empty one.
        FDm->ActualUser.SuperUser = true;
        FDm->ActualUser.Permanent = true;
        Customer()->SetUserID(SuperUserId);
        FDm->LoadedCustomerIds = [this] { return QList<int>{Ci().customer_id}; };
        ASSERT_TRUE(FDm->SelectBackGroundImages());
    }
    // The order matters: the editor was given raw pointers to the data module and the customer,
    // and the module one to the main customer, so users go before what they use. The installation
    // with its databases goes last.
    void TearDown() override
    {
        FEditor.reset();
        FDm.reset();
        FCustomer.reset();
        TearDownInstallation();
    }

    // Replaces the editor with a new one, the old one being destroyed first. The returned pointer
    // stays owned by FEditor and, like pointers to child widgets, is invalid after the next
    // Open(). Hooks a test has set on the former window are lost with it. Values put into the
    // customer's settings before this call are the ones the new window shows.
    TfrmCustomerEdit* Open(bool information = false)
    {
        FEditor.reset();
        if (information)
            FEditor = std::make_unique<TfrmCustomerEdit>(nullptr, Customer(), cetCustomer, QStringLiteral("edit"),
                                                         FDm.get());
        else
            FEditor = std::make_unique<TfrmCustomerEdit>(nullptr, Customer(), cetCustomer, FDm.get());
        // The editor's own hooks are recorded too: plain messages go to Plain, apart from the
        // dialogs in Messages, and volume changes go to Volumes instead of the sound device.
        FEditor->ShowPlain = [this](const QString& t) { Plain << t; };
        FEditor->SetVolume = [this](int device, quint32 v) {
            Volumes << qMakePair(device, v);
            return true;
        };
        return FEditor.get();
    }
    // Finds a control by object name and type. A name that is not found, or belongs to another
    // type, records a failure with that name and returns null; it does not end the test.
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Edit()
    {
        // The assertion below leaves just this helper when it fails; the calling test goes on,
        // outside edit mode.
        FEditor->aEditExecute();
        ASSERT_TRUE(FEditor->EditMode());
    }
    QString ClientSetting(const char* key) { return Customer()->Client->Setting(QLatin1String(key)); }
    // Meant to be called before Open(), so that the new window reads the changed value. Nothing
    // here checks the text, which lets tests plant unusable ones.
    void SetClientSetting(const char* key, const QString& v)
    {
        Customer()->Client->XmlFields()->GetFieldByName(QLatin1String(key))->SetAsString(v);
    }
    // A setting as the server holds it.
    QString StoredSetting(const QString& table, int recordType, const char* key)
    {
        // A workstation row is found by customer and client number, a customer row by the customer
        // number alone. The second condition and its parameter are added together, so the
        // statement gets no parameter it does not name.
        const QString where = table == QLatin1String("Client") ? QStringLiteral(" AND client_id = :k") : QString();
        TqorParams p{{QStringLiteral("c"), Ci().customer_id}};
        if (!where.isEmpty())
            p.Add(QStringLiteral("k"), Ci().client_id);
        const QString xml =
            ServerValue(QStringLiteral("SELECT xmlcfg FROM %1 WHERE customer_id = :c%2").arg(table, where), p)
                .toString();
        // A scratch record parses the XML text just read from the server, so the result does not
        // depend on what the editor or the customer object holds in memory. Callers pass record
        // type 4 with the Client table and 8 with Customer.
        TqorXmlRecord r(0, recordType);
        r.XmlCfg = xml;
        r.LoadData();
        const TqorXMLField* f = r.GetFieldByName(QLatin1String(key));
        // The marker tells a field that does not exist from one stored empty, which the tests
        // expect after clearing a list.
        return f ? f->AsString() : QStringLiteral("<none>");
    }
    // Statements that PostgreSQL does not prepare (DDL).
    void Ddl(const QString& sql)
    {
        // Runs on the customer's remote connection, and the text goes straight to exec() without a
        // prepare step.
        QSqlQuery q(QSqlDatabase::database(FCustomer->RemoteConnectionName()));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Reads the stored value from the server, so tests can tell a saved town from one merely typed
    // into the editor.
    QString Town()
    {
        return ServerValue(QStringLiteral("SELECT town FROM Customer WHERE customer_id = :c"),
                           {{QStringLiteral("c"), Ci().customer_id}})
            .toString();
    }
    QList<int> GridIds()
    {
        QList<int> ids;
        for (const RLocationRow& r : FEditor->LocationRows())
            ids << r.Id;
        return ids;
    }
    // The stored order and drags move the rows, so a location is looked up by id each time and its
    // row number must not be kept across a drop. Returns -1 when it is not listed.
    int GridRowOf(int id)
    {
        for (int i = 0; i < FEditor->LocationRows().size(); ++i)
            if (FEditor->LocationRows().at(i).Id == id)
                return i;
        return -1;
    }

    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TqorMainCustomer> FCustomer;
    std::unique_ptr<TfrmCustomerEdit> FEditor;
    QStringList Messages, Plain;
    // Used up from the front, one for each message shown.
    std::deque<int> Answers;
    // Device number and volume, with both channels packed into one 32-bit value.
    QList<QPair<int, quint32>> Volumes;
};

// Tables tie a stored name to its control and a value. The test fills the controls in edit mode,
// saves once, reads the values straight from the server and then opens a second window to see them
// shown. A new column or setting is covered by adding one table row, as long as its control is of
// a type the helper below can set.
TEST_P(CustomerEdit, EveryColumnAndSettingIsWrittenAndShownAgain)
{
    if (!InstallationReady())
        return;
    Open();
    EXPECT_EQ(FEditor->windowTitle(), QString::fromUtf8("Nastavení zákazníka"));
    // Viewing: inputs disabled until "Editovat".
    EXPECT_FALSE(Child<QLineEdit>("edName")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("edName")->text(), QStringLiteral("Nemocnice Tavrin (demo)"));
    Edit();
    EXPECT_EQ(FEditor->btnFunction->text(), QString::fromUtf8("Uložit"));

    struct Column {
        const char* column;
        const char* edit;
        const char* value;
    };
    const Column columns[] = {{"name", "edName", "Mlékárna Dvůr s.r.o."},
                              {"name_short", "edNameShort", "MLDV"},
                              {"street", "edStreet", "Polní 3"},
                              {"town", "edTown", "Jihlava"},
                              {"postcode", "edPostcode", "586 01"},
                              {"country", "edCountry", "Česko"},
                              {"ico", "edIco", "12345678"},
                              {"dic", "edDic", "CZ12345678"},
                              {"web", "edWeb", "www.mlekarna.test"},
                              {"phone", "edPhone", "+420 567 000 111"},
                              {"email", "edEmail", "info@mlekarna.test"},
                              {"department", "edDepartment", "Expedice"},
                              {"department_short", "edDepartmentShort", "EXP"},
                              {"department_building", "edDepartmentBuilding", "Hala B"},
                              {"department_floor", "edDepartmentFloor", "2"},
                              {"department_location", "edDepartmentLocation", "Areál Sever"}};
    for (const Column& c : columns) {
        auto* e = Child<QLineEdit>(c.edit);
        e->setText(QString::fromUtf8(c.value));
        // A field that differs from the stored column shows the change style.
        EXPECT_TRUE(e->property("escChanged").toBool()) << c.edit;
    }
    auto* contact = Child<QComboBox>("cbContactUser");
    // findData() returns -1 for an unknown user and 0 for the entry without a user, so at least 1
    // means that user 2 can be chosen.
    ASSERT_GE(contact->findData(2), 1);
    contact->setCurrentIndex(contact->findData(2));
    Child<QComboBox>("cbDepartmentContactUser")->setCurrentIndex(0);  // none: 0
    Child<QLineEdit>("edClientAlias")->setText(QStringLiteral("Velín 2"));

    // Workstation settings.
    struct ClientCase {
        const char* key;
        const char* widget;
        QVariant value;
        const char* stored;
    };
    // Numbers are stored in decimal, combo boxes as their index and check boxes as "True" or
    // "False". The customer settings further down use "-1" and "0" instead, so the two tables
    // cannot share their expected texts.
    const ClientCase client[] = {{"retry_interval", "seRetryInterval", 25, "25"},
                                 {"beep_test_length", "seBeepTestLength", 7, "7"},
                                 {"user_logout_interval", "seUserLogoutInterval", 60, "60"},
                                 {"ratio_x", "seRatioX", 120, "120"},
                                 {"ratio_y", "seRatioY", 80, "80"},
                                 {"IntervalEventDelay", "seIntervalEventDelay", 33, "33"},
                                 {"stretch", "cbStretch", false, "False"},
                                 {"multiclient_enabled", "cbMultiClient", true, "True"},
                                 {"map_enabled", "cbMapEnabled", false, "False"},
                                 {"technological_enabled", "cbTechnological", true, "True"},
                                 {"eventqueue_enabled", "cbEventQueue", true, "True"},
                                 {"eventqueue_audiorepeat", "cbEventQueueAudioRepeat", true, "True"},
                                 {"DateTimeInObject", "cbDateTimeInObject", true, "True"},
                                 {"ShowLastValue", "cbShowLastValue", true, "True"},
                                 {"user_end_no_password", "cbUserEndNoPassword", true, "True"},
                                 {"ShutDownJournal", "cbShutDownJournal", true, "True"},
                                 {"EventNoticeMode", "cbEventNoticeMode", 2, "2"},
                                 {"ch_penwidth", "cbPenWidth", 1, "1"},
                                 {"sw_name", "ed_sw_name", QStringLiteral("Tavrin"), "Tavrin"},
                                 {"sw_serial_number", "ed_sw_serial_number", QStringLiteral("SN-7"), "SN-7"}};
    // Sets a control according to its actual class, as the tables mix types. A combo box takes the
    // value as an index, not as item data, so lists with data of their own are set separately. A
    // failed assertion leaves just this lambda.
    auto set = [this](const char* widget, const QVariant& v) {
        QWidget* w = FEditor->findChild<QWidget*>(QLatin1String(widget));
        ASSERT_NE(w, nullptr) << widget;
        if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(v.toInt());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(v.toBool());
        else if (auto* cb = qobject_cast<QComboBox*>(w))
            cb->setCurrentIndex(v.toInt());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(v.toString());
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->setPlainText(v.toString());
    };
    for (const ClientCase& c : client)
        set(c.widget, c.value);
    Child<QSlider>("tbLoudness")->setValue(65535);
    // Full volume on both channels of the default device, at once.
    ASSERT_FALSE(Volumes.isEmpty());
    // The slider's 65535 is 0xFFFF; the same value in both 16-bit halves gives 0xFFFFFFFF. The
    // last entry is taken, since earlier changes may have been recorded too. The save has not run
    // yet, so the volume follows the slider itself.
    EXPECT_EQ(Volumes.constLast(), qMakePair(-1, quint32(0xFFFFFFFFu)));
    auto* image = Child<QComboBox>("cbImage");
    // Entry 0 carries -1, so the index in the list and the image number differ. The choice goes
    // through findData(), and image 1 must sit behind that first entry.
    ASSERT_GE(image->findData(1), 1);
    EXPECT_EQ(image->itemData(0).toInt(), -1);
    image->setCurrentIndex(image->findData(1));

    // Customer settings: texts as typed, booleans "-1"/"0", the index of the authorisation.
    struct CustomerCase {
        const char* key;
        const char* widget;
        QVariant value;
        const char* stored;
    };
    // Ports and times are typed as text and stored unchanged. The note has a line break and Czech
    // letters, which must survive the XML. The reasons 1 and 10 cover a one-digit and a two-digit
    // ending of the key.
    const CustomerCase customer[] = {{"smtp_host", "edSmtpHost", QStringLiteral("mail.test"), "mail.test"},
                                      {"smtp_port", "edSmtpPort", QStringLiteral("587"), "587"},
                                      {"smtp_user", "edSmtpUser", QStringLiteral("alarm"), "alarm"},
                                      {"smtp_pass", "edSmtpPass", QStringLiteral("t0p-secret"), "t0p-secret"},
                                      {"smtp_auth", "cbSmtpAuth", 2, "2"},
                                      {"smtp_sender", "edSmtpSender", QStringLiteral("a@mail.test"), "a@mail.test"},
                                      {"web_proxy_host", "edProxyHost", QStringLiteral("proxy.test"), "proxy.test"},
                                      {"web_proxy_port", "edProxyPort", QStringLiteral("3128"), "3128"},
                                      {"web_proxy_user", "edProxyUser", QStringLiteral("pu"), "pu"},
                                      {"web_proxy_pass", "edProxyPass", QStringLiteral("pp"), "pp"},
                                      {"CentralGsmEnabled", "cbCentralGsmEnabled", true, "-1"},
                                      {"object_on_with_password", "cbObjectOnWithPassword", false, "0"},
                                      {"digital_siren", "cbDigitalSiren", true, "-1"},
                                      {"hap_repeat_interval", "seHapRepeatInterval", 45, "45"},
                                      {"ser_note", "memoSerNote", QStringLiteral("řádek 1\nřádek 2"), "řádek 1\nřádek 2"},
                                      {"ser_name", "edSerName", QStringLiteral("Servis"), "Servis"},
                                      {"hotline", "edHotline", QStringLiteral("800 100"), "800 100"},
                                      {"ztrat_cas", "edZtratCas", QStringLiteral("500"), "500"},
                                      {"ser_date", "edSerDate", QStringLiteral("1.1.2026"), "1.1.2026"},
                                      {"print_fmt_val", "edPrintFmtVal", QStringLiteral("mm/yyyy"), "mm/yyyy"},
                                      {"print_fmt_cal", "edPrintFmtCal", QStringLiteral("dd.mm.yy"), "dd.mm.yy"},
                                      {"sok_cas_mrazeni", "edSokCasMrazeni", QStringLiteral("90;240"), "90;240"},
                                      {"ooffreason_1", "edOoffReason1", QStringLiteral("Servis"), "Servis"},
                                      {"ooffreason_10", "edOoffReason10", QStringLiteral("Sanitace"), "Sanitace"}};
    for (const CustomerCase& c : customer)
        set(c.widget, c.value);
    // Passwords are masked.
    EXPECT_EQ(Child<QLineEdit>("edSmtpPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QLineEdit>("edProxyPass")->echoMode(), QLineEdit::Password);

    // The recorded messages are added to the failure output, because a refused save gives its
    // reason there.
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_FALSE(FEditor->EditMode());
    EXPECT_EQ(FEditor->btnFunction->text(), QStringLiteral("Editovat"));
    EXPECT_FALSE(Child<QLineEdit>("edName")->property("escChanged").toBool());

    // A column name cannot be a bound parameter, so it is put into the statement text; it comes
    // from the table above.
    for (const Column& c : columns)
        EXPECT_EQ(ServerValue(QStringLiteral("SELECT %1 FROM Customer WHERE customer_id = :c").arg(QLatin1String(c.column)),
                              {{QStringLiteral("c"), Ci().customer_id}})
                      .toString(),
                  QString::fromUtf8(c.value))
            << c.column;
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT contact_user_id FROM Customer WHERE customer_id = :c"),
                          {{QStringLiteral("c"), Ci().customer_id}})
                  .toInt(),
              2);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT department_contact_user_id FROM Customer WHERE customer_id = :c"),
                          {{QStringLiteral("c"), Ci().customer_id}})
                  .toInt(),
              0);
    for (const ClientCase& c : client)
        EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, c.key), QString::fromUtf8(c.stored)) << c.key;
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "loudness"), QStringLiteral("65535"));
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "image_index"), QStringLiteral("1"));
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "ClientAlias"), QString::fromUtf8("Velín 2"));
    for (const CustomerCase& c : customer)
        EXPECT_EQ(StoredSetting(QStringLiteral("Customer"), 8, c.key), QString::fromUtf8(c.stored)) << c.key;

    // A new window shows what was stored.
    Open();
    for (const Column& c : columns)
        EXPECT_EQ(Child<QLineEdit>(c.edit)->text(), QString::fromUtf8(c.value)) << c.edit;
    EXPECT_EQ(Child<QComboBox>("cbContactUser")->currentData().toInt(), 2);
    EXPECT_EQ(Child<QSlider>("tbLoudness")->value(), 65535);
    EXPECT_EQ(Child<QComboBox>("cbImage")->currentData().toInt(), 1);
    EXPECT_EQ(Child<QSpinBox>("seRatioX")->value(), 120);
    EXPECT_EQ(Child<QComboBox>("cbSmtpAuth")->currentIndex(), 2);
    // This box was stored as "-1" and the next one as "0", so the pair covers the reading of both
    // forms.
    EXPECT_TRUE(Child<QCheckBox>("cbDigitalSiren")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("cbObjectOnWithPassword")->isChecked());
    EXPECT_EQ(Child<QPlainTextEdit>("memoSerNote")->toPlainText(), QString::fromUtf8("řádek 1\nřádek 2"));
    EXPECT_EQ(Child<QComboBox>("cbEventNoticeMode")->currentIndex(), 2);
}

// Two cases that must not be mixed up. An existing workstation row with unusable texts gives the
// reading defaults, for example loudness 50000 and ratio 100. A workstation without a row leaves
// the controls at their initial values, 0 and 50, and the save must not create the row.
TEST_P(CustomerEdit, BadTextsReadTheDefaultsAndAMissingWorkstationRowIsNeverWritten)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* key;
        const char* widget;
        QVariant def;
    };
    const Case cases[] = {{"loudness", "tbLoudness", 50000},       {"retry_interval", "seRetryInterval", 10},
                          {"beep_test_length", "seBeepTestLength", 2}, {"user_logout_interval", "seUserLogoutInterval", 10},
                          {"ratio_x", "seRatioX", 100},               {"IntervalEventDelay", "seIntervalEventDelay", 15},
                          {"stretch", "cbStretch", true},             {"multiclient_enabled", "cbMultiClient", false},
                          {"ShowLastValue", "cbShowLastValue", false}};
    // "nic" is neither a number nor a boolean, so spin boxes, the slider and check boxes all have
    // to fall back.
    for (const Case& c : cases)
        SetClientSetting(c.key, QStringLiteral("nic"));
    // These two belong to the customer, not to the workstation. They are checked further down: the
    // interval must read 0 and the siren box must be unchecked.
    Customer()->XmlFields()->GetFieldByName(QStringLiteral("hap_repeat_interval"))->SetAsString(QStringLiteral("x"));
    Customer()->XmlFields()->GetFieldByName(QStringLiteral("digital_siren"))->SetAsString(QStringLiteral("ano"));
    Open();
    // Numbers and booleans are compared according to the control's class. The defaults in the
    // table are those for reading a bad text, not the values a control starts with.
    for (const Case& c : cases) {
        QWidget* w = FEditor->findChild<QWidget*>(QLatin1String(c.widget));
        if (auto* s = qobject_cast<QSpinBox*>(w))
            EXPECT_EQ(s->value(), c.def.toInt()) << c.key;
        else if (auto* sl = qobject_cast<QSlider*>(w))
            EXPECT_EQ(sl->value(), c.def.toInt()) << c.key;
        else if (auto* b = qobject_cast<QCheckBox*>(w))
            EXPECT_EQ(b->isChecked(), c.def.toBool()) << c.key;
    }
    // Stretched: the ratios are off.
    Edit();
    EXPECT_FALSE(Child<QSpinBox>("seRatioX")->isEnabled());
    // The bad text made stretching read as true, so this click switches it off and must free both
    // ratio fields.
    Child<QCheckBox>("cbStretch")->click();
    EXPECT_TRUE(Child<QSpinBox>("seRatioX")->isEnabled());
    EXPECT_TRUE(Child<QSpinBox>("seRatioY")->isEnabled());
    EXPECT_EQ(Child<QSpinBox>("seHapRepeatInterval")->value(), 0);
    EXPECT_FALSE(Child<QCheckBox>("cbDigitalSiren")->isChecked());
    // Ends edit mode before the second half. The messages are cleared so that a later failure
    // prints those of the second save alone.
    FEditor->aPostExecute();
    Messages.clear();

    // Without its row the workstation's controls keep their initial values
    // and nothing is written for it.
    const int missing = 99;
    // Replaces the customer's workstation object with one for number 99. The assertion after it
    // makes sure that the demo data has no such row; otherwise the rest would test nothing.
    Customer()->Client = std::make_unique<TqorClient>(
        Customer()->ci, Customer()->DbMain(),
        RRecordKey{QStringLiteral("customer_id;client_id"), {Ci().customer_id, missing}}, false);
    ASSERT_FALSE(Customer()->Client->qorRecord->RecordExist());
    Open();
    // These differ from the defaults above in several places: the slider shows 0 instead of 50000,
    // the beep length 1 instead of 2 and the event delay 10 instead of 15. They show that the
    // settings were not read at all.
    EXPECT_EQ(Child<QSlider>("tbLoudness")->value(), 0);
    EXPECT_EQ(Child<QSpinBox>("seRetryInterval")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>("seBeepTestLength")->value(), 1);
    EXPECT_EQ(Child<QSpinBox>("seUserLogoutInterval")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>("seRatioX")->value(), 50);
    EXPECT_EQ(Child<QSpinBox>("seRatioY")->value(), 50);
    EXPECT_EQ(Child<QSpinBox>("seIntervalEventDelay")->value(), 10);
    Edit();
    // Changes one workstation value and one customer value. The save must succeed, drop the first
    // and write the second, so the count of 0 below cannot come from a save that did nothing.
    Child<QSpinBox>("seRetryInterval")->setValue(99);
    Child<QLineEdit>("edTown")->setText(QStringLiteral("Tábor"));
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Client WHERE client_id = :k"),
                          {{QStringLiteral("k"), missing}})
                  .toInt(),
              0);
    EXPECT_EQ(Town(), QString::fromUtf8("Tábor"));
}

// Follows the location grid from the stored texts through two drags to the saved texts. With three
// locations 1, 2, 3 the reversed list shows 3, 2, 1. Dropping the last row on the first gives 1,
// 3, 2, and dropping the first on the last gives 3, 2, 1, which is then stored as "3,2,1".
TEST_P(CustomerEdit, LocationGridOrderSwitchesAndDrags)
{
    if (!InstallationReady())
        return;
    const int n = Customer()->Locations.Count();
    // The drags need a first, a second and a last row that differ, and the lists below use the
    // first two ids.
    ASSERT_GE(n, 3);
    QList<int> ids;
    for (int k = 0; k < n; ++k)
        ids << Customer()->Locations.GetItem(k)->Id();
    // Location 1 is used by its number below: it must not match the 12 in the list, and its voice
    // box gets unchecked.
    ASSERT_TRUE(ids.contains(1));
    // Listed in reverse.
    QStringList reversed;
    for (int k = n - 1; k >= 0; --k)
        reversed << QString::number(ids.at(k));
    SetClientSetting("loc_order", reversed.join(u','));
    // Digit runs compared whole: a list of 12 and 5 leaves location 1 checked.
    SetClientSetting("loc_non_visible", QStringLiteral("12,%1").arg(ids.at(1)));
    // The lists name what is switched off, so this location must appear with an unchecked box in
    // column 6.
    SetClientSetting("loc_non_alarm", QString::number(ids.at(0)));
    Open();
    QList<int> want;
    for (int k = n - 1; k >= 0; --k)
        want << ids.at(k);
    EXPECT_EQ(GridIds(), want);
    auto* grid = FEditor->tvLocations;
    // Column 3 belongs to loc_non_visible, column 4 to loc_non_voice and column 6 to
    // loc_non_alarm. Rows are found by id because the grid stands in reversed order.
    EXPECT_EQ(grid->item(GridRowOf(1), 3)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(GridRowOf(ids.at(1)), 3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(grid->item(GridRowOf(ids.at(0)), 6)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(grid->isColumnHidden(0));
    EXPECT_TRUE(grid->isColumnHidden(1));
    EXPECT_EQ(grid->horizontalHeaderItem(8)->text(), QString::fromUtf8("Zákazník - adresa"));

    // No drags outside edit mode.
    grid->setCurrentCell(n - 1, 2);
    // The drop has to be refused even though a drag was started, so nothing can be moved while the
    // window is just viewing.
    FEditor->StartLocationDrag({n - 1});
    EXPECT_FALSE(FEditor->DropLocationOn(0));
    Edit();
    // From below onto the first row: lands above it.
    grid->setCurrentCell(n - 1, 2);
    // The current cell is set before the drag, because a drop on the focused row is refused. Each
    // drop tried here gets a drag of its own.
    FEditor->StartLocationDrag({n - 1});
    EXPECT_FALSE(FEditor->DropLocationOn(n - 1));  // the focused row itself
    FEditor->StartLocationDrag({n - 1});
    ASSERT_TRUE(FEditor->DropLocationOn(0));
    QList<int> afterFirst = GridIds();
    // The list started in reverse, so its last entry is the location that must now lead.
    EXPECT_EQ(afterFirst.first(), want.at(n - 1));
    // From above onto the last row, of a multi-selection: only the first selected row moves.
    grid->setCurrentCell(0, 2);
    // Rows 0 and 1 are both selected. The expected list is the former one without its first id,
    // which is put at the end; the second selected row moves up just because the first has left.
    FEditor->StartLocationDrag({0, 1});
    ASSERT_TRUE(FEditor->DropLocationOn(n - 1));
    QList<int> expected = afterFirst.mid(1);
    expected.append(afterFirst.first());
    EXPECT_EQ(GridIds(), expected);

    // Unchecking a box in the grid and saving stores the lists and the order.
    grid->item(GridRowOf(1), 4)->setCheckState(Qt::Unchecked);
    // This was the one location unchecked in column 3, so the list must be stored empty. The 12 in
    // the planted text goes too, as no row in the grid stands for it.
    grid->item(GridRowOf(ids.at(1)), 3)->setCheckState(Qt::Checked);
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    QStringList order;
    for (int id : expected)
        order << QString::number(id);
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "loc_order"), order.join(u','));
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "loc_non_voice"), QStringLiteral("1"));
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "loc_non_visible"), QString());
    // Nobody touched this box, so the save must write the same id back.
    EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "loc_non_alarm"), QString::number(ids.at(0)));
}

// Follows a picked address through its three stages: ignored outside edit mode, shown in the grid
// after the pick, and written to the Location row by the save.
TEST_P(CustomerEdit, AddressPickedForALocationIsWrittenOnSave)
{
    if (!InstallationReady())
        return;
    Open();
    // Replaces the address dialog and accepts at once by returning true. Both parts carry a name,
    // a town and a company number with different values, so a mix-up would show in the columns.
    // The key "deparment" must keep this spelling, as the expected department "Sklad" is read
    // through it.
    FEditor->PickAddress = [](QWidget*, RAddressChoice& c) {
        c.Statutory = {{QStringLiteral("name"), QStringLiteral("Firma a.s.")},
                       {QStringLiteral("name_short"), QStringLiteral("FAS")},
                       {QStringLiteral("street"), QStringLiteral("Dlouhá 1")},
                       {QStringLiteral("town"), QStringLiteral("Brno")},
                       {QStringLiteral("postcode"), QStringLiteral("60200")},
                       {QStringLiteral("ico"), QStringLiteral("111")},
                       {QStringLiteral("dic"), QStringLiteral("CZ111")}};
        c.Department = {{QStringLiteral("name"), QStringLiteral("Pobočka")},
                        {QStringLiteral("deparment"), QStringLiteral("Sklad")},
                        {QStringLiteral("department_short"), QStringLiteral("SK")},
                        {QStringLiteral("building"), QStringLiteral("C")},
                        {QStringLiteral("town"), QStringLiteral("Zlín")},
                        {QStringLiteral("ico"), QStringLiteral("222")}};
        return true;
    };
    const int row = 0;
    // The id is kept because the server is asked by location, not by grid row.
    const int id = FEditor->LocationRows().at(row).Id;
    FEditor->tvLocations->setCurrentCell(row, 2);
    FEditor->aLocationCompanyExecute();  // not in edit mode: nothing
    EXPECT_NE(FEditor->tvLocations->item(row, 8)->text(), QStringLiteral("Firma a.s.,Sklad"));
    Edit();
    // The action works on the current row, so that is set once more after the change of mode.
    // Column 8 then shows the company name and the department joined by a comma without a space.
    FEditor->tvLocations->setCurrentCell(row, 2);
    FEditor->aLocationCompanyExecute();
    EXPECT_EQ(FEditor->tvLocations->item(row, 8)->text(), QStringLiteral("Firma a.s.,Sklad"));
    // Written by the save, not before.
    auto column = [&](const char* c) {
        return ServerValue(QStringLiteral("SELECT %1 FROM Location WHERE location_id = :l").arg(QLatin1String(c)),
                           {{QStringLiteral("l"), id}})
            .toString();
    };
    // The grid already shows the new name while the server still has the former one; a cancelled
    // edit would therefore leave the row alone.
    EXPECT_NE(column("customer_name_long"), QStringLiteral("Firma a.s."));
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    // The statutory address fills the customer columns and the department's address the department
    // columns. The department's own name, "Pobočka", goes to department_name_long, while
    // department takes "Sklad".
    const std::pair<const char*, const char*> want[] = {
        {"customer_name_long", "Firma a.s."}, {"customer_name_short", "FAS"}, {"customer_street", "Dlouhá 1"},
        {"customer_town", "Brno"},            {"customer_postcode", "60200"}, {"customer_ico", "111"},
        {"customer_dic", "CZ111"},            {"department", "Sklad"},        {"department_short", "SK"},
        {"department_building", "C"},         {"department_name_long", "Pobočka"}, {"department_town", "Zlín"},
        {"department_ico", "222"}};
    for (const auto& [c, v] : want)
        EXPECT_EQ(column(c), QString::fromUtf8(v)) << c;
}

// Loads both lists from stored texts, then saves two selections from the same window and reads the
// texts from the server.
TEST_P(CustomerEdit, QuickViewAndHiddenElementLists)
{
    if (!InstallationReady())
        return;
    // The unusable first item must be passed over, and 10 must check row 10 without touching row
    // 0. The second list counts from one, so "2,4," means rows 1 and 3.
    SetClientSetting("hint_field", QStringLiteral("x,1,10"));
    SetClientSetting("oe_hide", QStringLiteral("2,4,"));
    Open();
    auto* hint = FEditor->clbHintField;
    auto* hide = FEditor->clbOeHide;
    // The stored numbers are row positions. Adding a row in the middle or changing the order would
    // make existing settings mean other fields, so the counts and sample captions are fixed here.
    ASSERT_EQ(hint->count(), 11);
    ASSERT_EQ(hide->count(), 5);
    EXPECT_EQ(hint->item(3)->text(), QString::fromUtf8("Kritérim"));
    EXPECT_EQ(hide->item(2)->text(), QString::fromUtf8("Víko"));
    // Returns the row numbers from zero, for both lists; the second one is stored one higher.
    auto checked = [](QListWidget* l) {
        QList<int> rows;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked)
                rows << i;
        return rows;
    };
    EXPECT_EQ(checked(hint), (QList<int>{1, 10}));
    EXPECT_EQ(checked(hide), (QList<int>{1, 3}));

    struct Case {
        QList<int> hints, hidden;
        const char* hintText;
        const char* hideText;
    };
    // The empty selection comes first, to show that unchecking all rows clears the stored texts
    // and does not leave the loaded ones. A save ends edit mode, so each round enters it again.
    for (const Case& c : {Case{{}, {}, "", ""}, Case{{2, 5}, {0, 2}, "2,5", "1,3,"}}) {
        Edit();
        for (int i = 0; i < hint->count(); ++i)
            hint->item(i)->setCheckState(c.hints.contains(i) ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < hide->count(); ++i)
            hide->item(i)->setCheckState(c.hidden.contains(i) ? Qt::Checked : Qt::Unchecked);
        ASSERT_TRUE(FEditor->aPostExecute());
        EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "hint_field"), QLatin1String(c.hintText));
        EXPECT_EQ(StoredSetting(QStringLiteral("Client"), 4, "oe_hide"), QLatin1String(c.hideText));
    }
}

// Opens the read-only variant and then the full editor, so the two sets of tabs can be compared in
// one test.
TEST_P(CustomerEdit, InformationModeShowsOnlyTheCustomer)
{
    if (!InstallationReady())
        return;
    Open(true);
    EXPECT_EQ(FEditor->windowTitle(), QString::fromUtf8("Informace o zákazníkovi"));
    EXPECT_TRUE(FEditor->InformationMode());
    ASSERT_EQ(FEditor->PageControl->count(), 1);
    EXPECT_EQ(FEditor->PageControl->tabText(0), QString::fromUtf8("Zákazník"));
    // The window is not shown here, so isVisible() would be false for any button. isHidden() is
    // true because the button itself was hidden.
    EXPECT_TRUE(FEditor->btnFunction->isHidden());
    EXPECT_FALSE(FEditor->aEdit->isEnabled());
    // Called directly although the action is disabled: the mode itself must refuse to edit, not
    // just the greyed-out button.
    FEditor->aEditExecute();
    EXPECT_FALSE(FEditor->EditMode());
    EXPECT_FALSE(Child<QLineEdit>("edName")->isEnabled());

    // The full editor: the tabs in order, "Instalace" hidden, the first active.
    Open();
    QStringList tabs;
    // A hidden tab still counts and keeps its index, so it is filtered out before the captions are
    // compared.
    for (int i = 0; i < FEditor->PageControl->count(); ++i)
        if (FEditor->PageControl->isTabVisible(i))
            tabs << FEditor->PageControl->tabText(i);
    EXPECT_EQ(tabs, (QStringList{QString::fromUtf8("Zákazník"), QString::fromUtf8("Adresář"), QString::fromUtf8("Systém"),
                                 QStringLiteral("Web a Email"), QString::fromUtf8("Servisní texty"),
                                 QString::fromUtf8("Zobrazení"), QStringLiteral("Technologie"), QStringLiteral("Objekt"),
                                 QStringLiteral("Diagnostika")}));
    EXPECT_EQ(FEditor->PageControl->currentWidget(), FEditor->tsCustomer);
}

// Starts without a user who may edit, then grants the right and uses the edit mode to try the tie
// between the event queue and the multiclient mode.
TEST_P(CustomerEdit, EditNeedsTheRightAndTheQueueNeedsTheMulticlientMode)
{
    if (!InstallationReady())
        return;
    // Removes the super user that SetUp() installed. With the login dialog answering mrCancel
    // there is no other way to the right, so the editor has to stay in viewing mode.
    FDm->ActualUser = TLoginUser();
    FDm->RunLoginDialog = [](bool, bool&) { return int(mrCancel); };
    Open();
    FEditor->aEditExecute();
    EXPECT_FALSE(FEditor->EditMode());
    EXPECT_FALSE(Child<QLineEdit>("edName")->isEnabled());

    FDm->ActualUser.SuperUser = true;
    FDm->ActualUser.Permanent = true;
    FDm->ActualUser.UserID = SuperUserId;
    Edit();
    EXPECT_TRUE(Child<QLineEdit>("edName")->isEnabled());
    auto* multi = Child<QCheckBox>("cbMultiClient");
    // Sets the starting state. The queue boxes are then changed by click(), which sends the
    // clicked signal as a user's action does, unlike setChecked().
    multi->setChecked(false);
    Child<QCheckBox>("cbEventQueueAudioRepeat")->click();
    ASSERT_EQ(Plain.size(), 1);
    EXPECT_EQ(Plain.first(), QString::fromUtf8("Fronta událostí může být aktivní jen v kombinaci s režimem multiklient "));
    // The click turned the multiclient mode on by itself and told the user once. With the mode now
    // on, the next box must not bring a second message.
    EXPECT_TRUE(multi->isChecked());
    Child<QCheckBox>("cbEventQueue")->click();
    EXPECT_EQ(Plain.size(), 1);

    // The journal-print flag is the workstation's run-time flag only.
    Child<QCheckBox>("cbCorrectJournalDate")->click();
    // Compared with the box and not with a fixed value, so the test does not depend on the state
    // before the click. No save comes between, so the flag must change at once.
    EXPECT_EQ(Customer()->Client->CorrectJournalDate(), Child<QCheckBox>("cbCorrectJournalDate")->isChecked());
}

// Copies the typed customer data to the company list, first under a new name, then three times
// under the same one with a different answer to the question. The copies stay in the data module's
// list until the editor saves.
TEST_P(CustomerEdit, CopyToTheCompanyListAsksWhenTheNameExists)
{
    if (!InstallationReady())
        return;
    Open();
    Edit();
    Child<QLineEdit>("edName")->setText(QStringLiteral("Kopie s.r.o."));
    Child<QLineEdit>("edNameShort")->setText(QStringLiteral("KOP"));
    Child<QLineEdit>("edTown")->setText(QStringLiteral("Opava"));
    // Counts are compared with this number, so the test does not rely on how many companies the
    // demo data holds.
    const int before = FDm->mdCompany->RecordCount();
    FEditor->aCopyToCompanyExecute();
    // The name is new, so the single message is the confirmation and no question comes before it.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Data byla zkopírována do adresáře."));
    EXPECT_EQ(FDm->mdCompany->RecordCount(), before + 1);
    EXPECT_EQ(FEditor->lvCompanies->count(), before + 1);

    struct Case {
        int answer;
        int rowsAdded;
        const char* town;  // of the first row of that name
    };
    // A second town tells an overwritten row from an untouched one, since the name is the same in
    // all rows concerned.
    Child<QLineEdit>("edTown")->setText(QStringLiteral("Krnov"));
    // Traced in order: Cancel adds nothing and the first row keeps Opava. No appends a second row
    // with Krnov, the first still having Opava. Yes adds nothing but changes the first row to
    // Krnov. The order of the cases matters, because the sums at the end of the test rest on it.
    for (const Case& c : {Case{mrCancel, 0, "Opava"}, Case{mrNo, 1, "Opava"}, Case{mrYes, 0, "Krnov"}}) {
        Messages.clear();
        // One answer is enough: it goes to the question, and a message after it gets the default
        // mrOk.
        Answers = {c.answer};
        const int rows = FDm->mdCompany->RecordCount();
        FEditor->aCopyToCompanyExecute();
        ASSERT_FALSE(Messages.isEmpty());
        EXPECT_TRUE(Messages.first().startsWith(QString::fromUtf8("V adresáři již existuje položka s názvem \"Kopie s.r.o.\"")));
        EXPECT_EQ(FDm->mdCompany->RecordCount(), rows + c.rowsAdded) << c.answer;
        // Moves the list to the first row of that name, so the town read next belongs to the
        // original copy, not to the appended one.
        ASSERT_TRUE(FDm->mdCompany->Locate(QStringLiteral("name"), QStringLiteral("Kopie s.r.o.")));
        EXPECT_EQ(FDm->mdCompany->FieldByName(QStringLiteral("town")).AsString(), QLatin1String(c.town)) << c.answer;
    }
    // Without a short name the list refuses the row.
    Messages.clear();
    Child<QLineEdit>("edName")->setText(QStringLiteral("Bez zkratky"));
    // Both fields change: a new name avoids the question, and the empty short name is what makes
    // the list refuse the row. The count must then stay the same, so no half-filled row remains.
    Child<QLineEdit>("edNameShort")->clear();
    const int rows = FDm->mdCompany->RecordCount();
    FEditor->aCopyToCompanyExecute();
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Při kopírování nastala chyba. Data nebyla zkopírována!"));
    EXPECT_EQ(FDm->mdCompany->RecordCount(), rows);

    // The copies are written with the rest by "Uložit".
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM nCOMPANY WHERE name = 'Kopie s.r.o.'")).toInt(), 0);
    Child<QLineEdit>("edName")->setText(QStringLiteral("Kopie s.r.o."));
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM nCOMPANY WHERE name = 'Kopie s.r.o.'")).toInt(), 2);
    // The overwritten row and the one appended by "No".
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM nCOMPANY WHERE town = 'Krnov'")).toInt(), 2);
}

// A new company card lacks its short name. The save must return false and keep the window in edit
// mode, so that the same card can be completed and saved by a second call.
TEST_P(CustomerEdit, RefusedCompanyCardKeepsEditModeWithoutASaveMessage)
{
    if (!InstallationReady())
        return;
    Open();
    Edit();
    FEditor->findChild<QPushButton*>(QStringLiteral("btnCompanyInsert"))->click();
    auto* card = FEditor->cvCompany;
    ASSERT_GT(card->topLevelItemCount(), 1);
    EXPECT_EQ(card->topLevelItem(0)->text(0), QString::fromUtf8("Základní údaje"));
    // Column 1 holds the values. The caption of the group above must follow the text at once,
    // before any save.
    card->topLevelItem(1)->setText(1, QStringLiteral("Nová firma"));  // "Název"
    EXPECT_EQ(card->topLevelItem(0)->text(0), QString::fromUtf8("Základní údaje - Nová firma"));
    Messages.clear();
    // No short name: the company list refuses the card; the save stops quietly.
    EXPECT_FALSE(FEditor->aPostExecute());
    EXPECT_TRUE(FEditor->EditMode());
    // The list may show a message of its own about the missing field, so the number of messages is
    // left open; just the general text about a failed save must not be among them.
    for (const QString& m : std::as_const(Messages))
        EXPECT_FALSE(m.startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!"))) << m.toStdString();
    card->topLevelItem(2)->setText(1, QStringLiteral("NF"));  // "Zkráceně"
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name_short FROM nCOMPANY WHERE name = 'Nová firma'")).toString(),
              QStringLiteral("NF"));
}

// Tries the three answers to the question about unsaved changes. Cancel keeps the window and saves
// nothing, No closes without saving, and Yes saves and closes.
TEST_P(CustomerEdit, ClosingWhileEditingAsks)
{
    if (!InstallationReady())
        return;
    struct Case {
        int answer;
        bool closes;
        bool saved;
    };
    for (const Case& c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
        Open();
        // The result is read from isVisible(), so the window must really be shown before it can be
        // closed.
        FEditor->show();
        Edit();
        // The answer code makes the town different in each round, so a value saved in one round
        // cannot pass for that of another.
        const QString town = QStringLiteral("Město %1").arg(c.answer);
        Child<QLineEdit>("edTown")->setText(town);
        Messages.clear();
        Answers = {c.answer};
        FEditor->btnCancel->click();
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages.first(), QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"));
        EXPECT_EQ(FEditor->isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(Town() == town, c.saved) << c.answer;
        // After Cancel the window is still open and in edit mode. hide() does not go through the
        // close event, so it brings no second question before the next round replaces the window.
        FEditor->hide();
    }
}

// Two local mail servers tell the stored settings from the typed ones: one accepts messages, the
// other refuses their data. The port decides which of them is reached.
TEST_P(CustomerEdit, TestEmailUsesTheStoredSettings)
{
    if (!InstallationReady())
        return;
    QTemporaryDir out;
    TScriptServer smtp, refusing;
    ASSERT_TRUE(smtp.Start(QStringLiteral("smtp_test_server.py"),
                           {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--out"), out.path()}))
        << smtp.Output().toStdString();
    ASSERT_TRUE(refusing.Start(QStringLiteral("smtp_test_server.py"),
                               {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--reject-data"),
                                QStringLiteral("--out"), out.path()}));
    Open();
    Edit();
    Child<QLineEdit>("edSmtpHost")->setText(QStringLiteral("127.0.0.1"));
    Child<QLineEdit>("edSmtpPort")->setText(QString::number(smtp.Port()));
    Child<QLineEdit>("edSmtpSender")->setText(QStringLiteral("tavrin@test.invalid"));
    ASSERT_TRUE(FEditor->aPostExecute());
    // An unsaved edit is not what the test sends with.
    Edit();
    // The unsaved port leads to the refusing server. The mail must still succeed, which proves
    // that the saved port was used.
    Child<QLineEdit>("edSmtpPort")->setText(QString::number(refusing.Port()));
    // Two recipients with a semicolon and a space between them; they must arrive as two separate
    // addresses without the space.
    Child<QLineEdit>("edMailTo")->setText(QStringLiteral("a@x.test; b@y.test"));
    EXPECT_EQ(Child<QLineEdit>("edMailSubject")->text(), QString::fromUtf8("Předmět zprávy"));
    EXPECT_TRUE(FEditor->memoMail->toPlainText().startsWith(QStringLiteral("Testovací zpráva<br>")));
    FEditor->findChild<QPushButton*>(QStringLiteral("btnSendMail"))->click();
    ASSERT_EQ(Plain.size(), 1);
    EXPECT_EQ(Plain.last(), QString::fromUtf8("Email byl úspěšně odeslán "));
    // The accepting server's record of the first message: the sender, then the recipients, one to
    // a line. Just the first three lines are compared.
    QFile env(out.path() + QStringLiteral("/msg-1.env"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(env.readAll()).split(u'\n', Qt::SkipEmptyParts).mid(0, 3),
              (QStringList{QStringLiteral("tavrin@test.invalid"), QStringLiteral("a@x.test"), QStringLiteral("b@y.test")}));

    // Now the refusing port is saved as well, so the same button has to report an error.
    ASSERT_TRUE(FEditor->aPostExecute());
    FEditor->findChild<QPushButton*>(QStringLiteral("btnSendMail"))->click();
    EXPECT_EQ(Plain.last(), QString::fromUtf8(" Email nelze odeslat, chyba č.:-999"));
}

// Three servers stand for three outcomes: the expected answer, another answer, and no connection.
// The log must hold a starting line and, depending on the outcome, one line more.
TEST_P(CustomerEdit, InternetTestReportsTheAnswer)
{
    if (!InstallationReady())
        return;
    TScriptServer ok, other;
    ASSERT_TRUE(ok.Start(QStringLiteral("../admin/boximport_server.py"), {QStringLiteral("--answer"), QStringLiteral("OK|boximport")}))
        << ok.Output().toStdString();
    ASSERT_TRUE(other.Start(QStringLiteral("../admin/boximport_server.py"),
                            {QStringLiteral("--answer"), QStringLiteral("Údržba")}));
    // Listening on a free port and closing it again gives a port number at which a connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    Open();
    struct Case {
        QString base;
        QStringList added;  // lines after "Připojování k HTTP serveru ..."
    };
    // The second case expects no added line: a server that answers with another text is neither a
    // success nor an error in the log. The error line is compared by its beginning, since the rest
    // depends on the system.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1").arg(ok.Port()), {QString::fromUtf8("Připojení k internetu je funkční.")}},
        {QStringLiteral("http://127.0.0.1:%1").arg(other.Port()), {}},
        {QStringLiteral("http://127.0.0.1:%1").arg(refusedPort), {QStringLiteral("Chyba: 0-")}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, as the number of lines is checked exactly.
        FEditor->memoWebLog->clear();
        FEditor->ServiceHttpBase = c.base;
        FEditor->findChild<QPushButton*>(QStringLiteral("btnInternetTest"))->click();
        // Read right after the click, without waiting, so the button's handler has to finish the
        // request before it returns.
        const QStringList lines = FEditor->memoWebLog->toPlainText().split(u'\n');
        // Stops the test here on a wrong count, which also keeps the index in the loop below
        // within the list.
        ASSERT_EQ(lines.size(), 1 + c.added.size()) << c.base.toStdString();
        EXPECT_EQ(lines.first(), QString::fromUtf8("Připojování k HTTP serveru ..."));
        for (int i = 0; i < c.added.size(); ++i)
            EXPECT_TRUE(lines.at(i + 1).startsWith(c.added.at(i))) << lines.at(i + 1).toStdString();
    }
}

// Makes the server itself refuse a town, so the error arises during the write and not in a check
// of the editor. PostgreSQL gets a CHECK constraint and SQLite a trigger that aborts the update.
// The rule is created before the window opens, and the stored town, Brno, satisfies it.
TEST_P(CustomerEdit, AFailedSaveKeepsEditModeAndSaysWhy)
{
    if (!InstallationReady())
        return;
    // The server refuses one town.
    if (GetParam())
        Ddl(QStringLiteral("ALTER TABLE Customer ADD CONSTRAINT ck_town CHECK (town <> 'Odmítnuto')"));
    else
        Ddl(QStringLiteral("CREATE TRIGGER tr_town BEFORE UPDATE ON Customer WHEN NEW.town = 'Odmítnuto' "
                              "BEGIN SELECT RAISE(ABORT, 'town refused'); END"));
    Open();
    Edit();
    Child<QLineEdit>("edTown")->setText(QString::fromUtf8("Odmítnuto"));
    EXPECT_FALSE(FEditor->aPostExecute());
    EXPECT_TRUE(FEditor->EditMode());
    ASSERT_EQ(Messages.size(), 1);
    // The general sentence is followed by an empty line and the reason. That reason comes from the
    // engine and differs between the two, so just the beginning is compared.
    EXPECT_TRUE(Messages.first().startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n")))
        << Messages.first().toStdString();
    // The demo town is still stored, so the refused update left no trace in this column.
    EXPECT_EQ(Town(), QStringLiteral("Brno"));
    // Corrected, the same window saves.
    Child<QLineEdit>("edTown")->setText(QStringLiteral("Olomouc"));
    // Edit() is not called again: after the failure the window is still in edit mode, and the
    // second attempt uses the same state.
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Town(), QStringLiteral("Olomouc"));
}

// The environment belongs to the whole test process, so the former values are kept and put back at
// the end for the tests that follow.
TEST_P(CustomerEdit, ProxyButtonTakesTheSystemProxy)
{
    if (!InstallationReady())
        return;
    const QByteArray oldHttp = qgetenv("http_proxy"), oldHttps = qgetenv("https_proxy");
    Open();
    Edit();
    struct Case {
        const char* proxy;
        const char* host;
        const char* port;
    };
    // The empty case comes second, when both fields hold values from the first, so it shows that
    // having no proxy clears them and does not leave the former ones.
    for (const Case& c : {Case{"http://proxy.test:3128", "proxy.test", "3128"}, Case{"", "", ""}}) {
        // Both variables get the same value, so the result does not depend on whether the proxy is
        // looked up for http or https.
        qputenv("http_proxy", c.proxy);
        qputenv("https_proxy", c.proxy);
        FEditor->findChild<QPushButton*>(QStringLiteral("btnProxy"))->click();
        EXPECT_EQ(Child<QLineEdit>("edProxyHost")->text(), QLatin1String(c.host)) << c.proxy;
        EXPECT_EQ(Child<QLineEdit>("edProxyPort")->text(), QLatin1String(c.port)) << c.proxy;
    }
    qputenv("http_proxy", oldHttp);
    qputenv("https_proxy", oldHttps);
    // qgetenv() also returns an empty array for a variable that was not set. Putting that back
    // could leave it defined but empty, so it is removed instead.
    if (oldHttp.isEmpty())
        qunsetenv("http_proxy");
    if (oldHttps.isEmpty())
        qunsetenv("https_proxy");
}

// For a person to look at: every tab, when TAVRIN_SCREENSHOT_DIR names a folder.
TEST_P(CustomerEdit, ScreenshotsOfEveryTab)
{
    if (!InstallationReady())
        return;
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // The pictures are taken on SQLite alone, as the parameter is true for PostgreSQL; a second
    // run would overwrite the same files.
    if (dir.isEmpty() || GetParam())
        GTEST_SKIP() << "TAVRIN_SCREENSHOT_DIR not set";
    Open();
    Edit();
    FEditor->show();
    for (int i = 0; i < FEditor->PageControl->count(); ++i) {
        if (!FEditor->PageControl->isTabVisible(i))
            continue;
        FEditor->PageControl->setCurrentIndex(i);
        // Lets the newly chosen page lay itself out and paint before the picture is taken.
        QCoreApplication::processEvents();
        // The number is the tab's index, which counts hidden tabs too, so the file numbers can
        // have gaps.
        FEditor->grab().save(dir + QStringLiteral("/custedit_tab%1.png").arg(i));
    }
    Open(true);
    FEditor->show();
    QCoreApplication::processEvents();
    FEditor->grab().save(dir + QStringLiteral("/custedit_info.png"));
}

// Runs the tests of the class once for each engine; GetParam() is false for SQLite and true for
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, CustomerEdit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // Gives the runs readable names, so a failure shows its engine in the
                             // test name instead of an index.
                             return i.param ? std::string("PostgreSQL") : std::string("SQLite");
                         });

} // namespace
