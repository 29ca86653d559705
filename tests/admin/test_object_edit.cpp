// The object editor over the demo installation on both engines, driven by
// component names: the data page's columns and keys written and shown
// again, the refusals before a save, the journal entry of a save and the
// user it names, tabs by rights and customer, the close query, a failing
// save, and the limits and extended parameters of the "Meze" page.

#include "admin/calc/u_calcul.h"
#include "admin/fm_object_edit.h"
#include "admin/u_object_edit_limits.h"
#include "core/data/dm_main.h"
#include "core/data/u_password.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include <QGroupBox>
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "views/main/u_main_customer.h"
#include "views/tiles/u_grobject.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Builds a data module, a customer and an editor over the demo installation. Open makes the
// editor, the tests change its components by name and save, then compare three places: the editor,
// the customer's objects in memory and the rows on the server. Message boxes do not appear; their
// texts go to Messages and their results come from Answers.
class ObjectEdit : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_objedit"));
        // Returning here does not stop the test body, so the tests repeat this check before they
        // touch any member.
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        // Stands in for the message box. Each call takes one entry from the front of Answers, and
        // an empty queue answers mrOk, so a test queues a result only for the question it cares
        // about.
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
        // The superuser, logged in for good, unless a test logs in otherwise.
        FDm->ActualUser.SuperUser = true;
        FDm->ActualUser.Permanent = true;
        // The customer carries a user id apart from ActualUser; both are set so that they agree on
        // who is editing.
        Customer()->SetUserID(SuperUserId);
    }
    void TearDown() override
    {
        // The editor holds plain pointers to the data module and to objects of the customer, and
        // the data module was given the customer, so the users go before what they use. The
        // installation comes last.
        FEditor.reset();
        FDm.reset();
        FCustomer.reset();
        TearDownInstallation();
    }

    TqorLocation* Location() { return Customer()->Locations.GetItem(0); }
    TqorObject* Object(int i = 0) { return Location()->Objects().GetItem(i); }

    // Opens an editor on the given object, or on the first one for null. The returned pointer is
    // good until the next Open or reset.
    TfrmObjectEdit* Open(TqorObject* o = nullptr)
    {
        // The old editor is destroyed before the new one is built. With the assignment alone both
        // would exist for a moment, as the new one is constructed first.
        FEditor.reset();
        FEditor = std::make_unique<TfrmObjectEdit>(nullptr, Location(), o ? o : Object(), FDm.get());
        FEditor->OpenUrl = [this](const QString& u) { Urls << u; };
        FEditor->ShowPlain = [this](const QString& t) { Plain << t; };
        return FEditor.get();
    }
    // Searches the current editor. A missing name is reported and null returned, so the line that
    // uses the result may crash right after the message.
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Statements that PostgreSQL does not prepare (DDL).
    void Ddl(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FCustomer->RemoteConnectionName()));
        // A failed assert leaves this helper but not the calling test, which goes on without the
        // statement.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }
    // A save adds a row to TimeData even when nothing was changed, so this count tells whether a
    // save got as far as writing.
    int TimeIds() { return Count(QStringLiteral("SELECT COUNT(*) FROM TimeData")); }
    // Counts the journal rows that a save of this object writes, journal type 4 with message type
    // 10.
    int JournalRows(TqorObject* o)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE object_id = :o AND journal_type = 4 AND "
                                    "message_type = 10"),
                     TqorParams{{QStringLiteral("o"), o->Id()}});
    }
    // Placeholders bind values, not identifiers, so the column name is put into the statement as
    // text while the id is bound.
    QVariant Column(TqorObject* o, const QString& column)
    {
        return ServerValue(QStringLiteral("SELECT %1 FROM Object WHERE object_id = :o").arg(column),
                           TqorParams{{QStringLiteral("o"), o->Id()}});
    }
    // The index belongs to the model of the current editor and must not be kept across Open.
    QModelIndex Cell(int row, int column) { return FEditor->LimitsModel()->index(row, column); }
    QString Text(int row, int column) { return Cell(row, column).data(Qt::DisplayRole).toString(); }
    QString ElementKey(TqorObject* o, int row, const char* key)
    {
        TqorElement* el = o->ObjectElements.GetItem(row)->Element();
        const TqorXMLField* f = el->XmlFields()->GetFieldByName(QLatin1String(key));
        return f ? f->AsString() : QStringLiteral("<none>");
    }
    // Adds an active user straight to the server. level is a set of rights bits, the password is
    // stored as its check value, and the settings name the first location.
    void AddUser(int id, const QString& last, const QString& password, int level)
    {
        Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, title1, title2, "
                              "password, level, active, only_contact, xmlcfg) VALUES (:i, :c, 'T', :l, '', '', :p, :v, "
                              ":a, :oc, :x)"),
               TqorParams{{QStringLiteral("i"), id},
                          {QStringLiteral("c"), Customer()->FieldInt(QStringLiteral("customer_id"))},
                          {QStringLiteral("l"), last},
                          {QStringLiteral("p"), PasswordCheckValue(password, 1000)},
                          {QStringLiteral("v"), level},
                          {QStringLiteral("a"), true},
                          {QStringLiteral("oc"), false},
                          {QStringLiteral("x"), QStringLiteral("<xml><l ID=\"%1\"/></xml>").arg(Location()->LocationId())}});
    }
    // Logs the superuser out: the next rights check asks the login dialog,
    // which answers with the password (a one-shot login).
    void OneShotLogin(const QString& password)
    {
        FDm->CheckOutUser();
        // The customer keeps its own user id, so logging out of the data module alone would leave
        // the superuser in place here.
        Customer()->SetUserID(0);
        FDm->SelectUsers(-1, true);
        // The password is captured by value because the dialog runs long after this function has
        // returned. Setting permanent to false makes it a one-shot login.
        FDm->RunLoginDialog = [this, password](bool, bool& permanent) {
            permanent = false;
            return FDm->VerifyLogin(password);
        };
    }
    // Puts extended parameters into the object's settings (not saved).
    void SetExtValues(TqorObject* o, const QString& children)
    {
        TqorField* x = o->qorRecord->GetFieldByName(QStringLiteral("xmlcfg"));
        QString xml = x->AsString();
        const QString list = QStringLiteral("<ext_values>") + children + QStringLiteral("</ext_values>");
        // An existing object node keeps its other content and gets the list in front. Without such
        // a node the whole text is replaced by a new one.
        if (xml.contains(QStringLiteral("<object>")))
            xml.replace(QStringLiteral("<object>"), QStringLiteral("<object>") + list);
        else
            xml = QStringLiteral("<xml><object>") + list + QStringLiteral("</object></xml>");
        x->SetValue(xml);
        // The object has already parsed its settings, so it must read them again before an editor
        // is opened on it.
        o->LoadData();
    }

    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TqorMainCustomer> FCustomer;
    std::unique_ptr<TfrmObjectEdit> FEditor;
    QStringList Messages, Urls, Plain;
    std::deque<int> Answers;
};

// The parameter is true for PostgreSQL; the calibration test uses it to leave out SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectEdit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

TEST_P(ObjectEdit, DataPageRoundTrips)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TqorObject* other = Object(1);
    Open();
    EXPECT_EQ(FEditor->size(), QSize(800, 600));
    // Opening starts in browse mode, where the fields are disabled until editing begins.
    EXPECT_FALSE(Child<QLineEdit>("eName")->isEnabled());
    FEditor->aEditExecute();
    ASSERT_TRUE(FEditor->EditMode());
    EXPECT_EQ(Child<QPushButton>("bFunction")->text(), QString::fromUtf8("Uložit"));
    // The serial number of the object stays locked even while editing.
    EXPECT_FALSE(Child<QLineEdit>("eObjectSN")->isEnabled());

    // Every editor of the page with what it stores.
    struct TextCase {
        const char* editor;
        const char* column;
        const char* value;
    };
    // No value occurs twice, so two fields written to each other's columns would be noticed.
    const TextCase texts[] = {
        {"eNumber", "number", "A-77"},           {"eName", "name", "Mraznička X"},
        {"eLongName", "name_long", "Dlouhý"},    {"ePlaceName", "place_name", "Sklad"},
        {"ePlaceNumber", "place_number", "12"},  {"eSocketNumber", "socket_number", "Z3"},
        {"eType", "object_type", "T-1"},         {"eSerialNumber", "serial_number", "S-9"},
        {"eCapacity", "capacity", "250"},        {"eRegulator", "regulator", "R1"},
        {"eDifference", "difference", "1,5"},    {"eINVNumber", "inventory_number", "INV-1"},
        {"eAggregatesRotation", "aggregates_rotation", "A/3"},
    };
    for (const TextCase& c : texts)
        Child<QLineEdit>(c.editor)->setText(QString::fromUtf8(c.value));
    const TextCase combos[] = {
        {"cbCriterion1", "criterion1", "K1"},        {"cbCriterion2", "criterion2", "K2"},
        {"cbCriterion3", "criterion3", "K3"},        {"cbDescription", "object_description", "Lednice"},
        {"cbManufacturer", "manufacturer", "Výrobce"}, {"cbCapacityUnit", "capacity_unit", "l"},
        {"cbDiffUnit", "difference_unit", "K"},
    };
    // setEditText enters free text that need not be in the combo's list.
    for (const TextCase& c : combos)
        Child<QComboBox>(c.editor)->setEditText(QString::fromUtf8(c.value));
    Child<QLineEdit>("eInvUsek")->setText(QStringLiteral("U7"));
    auto* alt = Child<QComboBox>("cbAlternateID");
    // findData gives -1 for an id that is not offered, which is how the next check sees that the
    // object itself is missing from the list.
    alt->setCurrentIndex(alt->findData(other->Id()));
    EXPECT_EQ(alt->findData(o->Id()), -1) << "the object is not its own replacement";
    Child<TqorNullableDateEdit>("deMonitoredFrom")->setDate(QDate(2025, 3, 4));
    Child<TqorNullableDateEdit>("deMonitoredTo")->SetNull();
    // The intervals are entered as times and stored in seconds: 00:10 becomes 600, 02:00 becomes
    // 7200 and 00:01 becomes 60.
    Child<QTimeEdit>("teSaveIntervalOn")->setTime(QTime(0, 10));
    Child<QTimeEdit>("teSaveIntervalOff")->setTime(QTime(2, 0));
    Child<QTimeEdit>("teSaveIntervalAc")->setTime(QTime(0, 1));
    // The property marks a field that differs from what was loaded; the reopened editor below must
    // have it false again.
    EXPECT_TRUE(Child<QLineEdit>("eName")->property("escChanged").toBool());

    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(FEditor->EditMode());
    EXPECT_EQ(Child<QPushButton>("bFunction")->text(), QStringLiteral("Editovat"));

    for (const TextCase& c : texts)
        EXPECT_EQ(Column(o, QLatin1String(c.column)).toString(), QString::fromUtf8(c.value)) << c.column;
    for (const TextCase& c : combos)
        EXPECT_EQ(Column(o, QLatin1String(c.column)).toString(), QString::fromUtf8(c.value)) << c.column;
    EXPECT_EQ(Column(o, QStringLiteral("alternate_object_id")).toInt(), other->Id());
    EXPECT_TRUE(Column(o, QStringLiteral("responsible1")).isNull()) << "an empty choice stores null";
    // The column holds a date with time, and a plain date is stored as midnight of that day.
    EXPECT_EQ(Column(o, QStringLiteral("monitored_from")).toDateTime(), QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
    EXPECT_TRUE(Column(o, QStringLiteral("monitored_to")).isNull());
    EXPECT_EQ(Column(o, QStringLiteral("save_interval_on")).toInt(), 600);
    EXPECT_EQ(Column(o, QStringLiteral("save_interval_off")).toInt(), 7200);
    EXPECT_EQ(Column(o, QStringLiteral("save_interval_ac")).toInt(), 60);
    // This value has no column of its own and lives in the settings text. The search stops before
    // the end of the tag, so further attributes do not disturb it.
    EXPECT_TRUE(Column(o, QStringLiteral("xmlcfg")).toString().contains(QStringLiteral("<invUsek value=\"U7\"")));

    // A new editor shows what was stored.
    Open();
    for (const TextCase& c : texts)
        EXPECT_EQ(Child<QLineEdit>(c.editor)->text(), QString::fromUtf8(c.value)) << c.editor;
    for (const TextCase& c : combos)
        EXPECT_EQ(Child<QComboBox>(c.editor)->currentText(), QString::fromUtf8(c.value)) << c.editor;
    EXPECT_EQ(Child<QComboBox>("cbAlternateID")->currentData().toInt(), other->Id());
    EXPECT_EQ(Child<QLineEdit>("eInvUsek")->text(), QStringLiteral("U7"));
    EXPECT_EQ(Child<TqorNullableDateEdit>("deMonitoredFrom")->date(), QDate(2025, 3, 4));
    EXPECT_TRUE(Child<TqorNullableDateEdit>("deMonitoredTo")->IsNull());
    EXPECT_EQ(Child<QTimeEdit>("teSaveIntervalOn")->time(), QTime(0, 10));
    EXPECT_EQ(Child<QTimeEdit>("teSaveIntervalOn")->text(), QStringLiteral("00:10"));
    EXPECT_FALSE(Child<QLineEdit>("eName")->property("escChanged").toBool());

    // "Nastavit default".
    FEditor->aEditExecute();
    // The button fills in 15 minutes, one hour and 5 minutes. They are checked in the editors and
    // not saved.
    Child<QPushButton>("btnSetDefault")->click();
    EXPECT_EQ(Child<QTimeEdit>("teSaveIntervalOn")->time(), QTime(0, 15));
    EXPECT_EQ(Child<QTimeEdit>("teSaveIntervalOff")->time(), QTime(1, 0));
    EXPECT_EQ(Child<QTimeEdit>("teSaveIntervalAc")->time(), QTime(0, 5));
}

TEST_P(ObjectEdit, RefusedNumbersWriteNothing)
{
    if (!InstallationReady())
        return;
    Open();
    FEditor->aEditExecute();
    // A save would add a time id, so an unchanged count at the end shows that both refusals came
    // before any write.
    const int before = TimeIds();
    struct Case {
        QString number;
        QString message;
    };
    const Case cases[] = {
        {QString(), QString::fromUtf8("Před uložením musíte zadat požadované údaje 'Číslo'!")},
        {Object(3)->FieldStr(QStringLiteral("number")),
         QString::fromUtf8("Data nelze uložit, protože byla nalezena duplicita 'Číslo'!")},
    };
    for (const Case& c : cases) {
        Messages.clear();
        Child<QLineEdit>("eNumber")->setText(c.number);
        EXPECT_FALSE(FEditor->aPostExecute());
        // Exactly one message means that the checks stop at the first refusal.
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages.first(), c.message);
        EXPECT_TRUE(FEditor->EditMode());
    }
    EXPECT_EQ(TimeIds(), before);
}

TEST_P(ObjectEdit, JournalEntryOnlyForChangesAndNamesTheGrantedUser)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    // Without a change: a new time id and every row passed on, no entry.
    Open();
    FEditor->aEditExecute();
    // Even an unchanged save takes a time id; only the journal entry depends on there being a
    // change.
    const int before = TimeIds();
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_GT(TimeIds(), before);
    EXPECT_EQ(JournalRows(o), 0);

    // A one-shot user may edit; by the time of the save his login has ended
    // and another login attempt failed.
    AddUser(941, QStringLiteral("Editor"), QStringLiteral("heslo941"), 1 << 9);
    OneShotLogin(QStringLiteral("heslo941"));
    Open();
    FEditor->aEditExecute();
    ASSERT_TRUE(FEditor->EditMode()) << Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(FDm->ActualUser.UserID.isNull()) << "the one-shot login has ended";
    // Puts the customer in the state a failed login leaves. The save still has to name 941, the
    // user who was granted the editing, and not whoever the customer names now.
    Customer()->SetUserID(-1);

    Child<QLineEdit>("eName")->setText(QStringLiteral("Nový název"));
    // The limit is typed with a decimal comma and appears in the journal text with a point, as
    // 7.5.
    ASSERT_TRUE(FEditor->LimitsModel()->setData(Cell(0, TObjectElementLimitsModel::lcAlarmMax), QStringLiteral("7,5"),
                                                Qt::EditRole));
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(QStringLiteral(" | ")).toStdString();
    // The name and the limit are changed in one save and share a single entry.
    ASSERT_EQ(JournalRows(o), 1);
    const QString text = ServerValue(QStringLiteral("SELECT message_long FROM Journal WHERE object_id = :o AND "
                                                    "journal_type = 4"),
                                     TqorParams{{QStringLiteral("o"), o->Id()}})
                             .toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Nový název"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("7.5"))) << text.toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT message_short FROM Journal WHERE object_id = :o AND journal_type = 4"),
                          TqorParams{{QStringLiteral("o"), o->Id()}})
                  .toString(),
              QString::fromUtf8("Změna parametrů"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT user_id FROM Journal WHERE object_id = :o AND journal_type = 4"),
                          TqorParams{{QStringLiteral("o"), o->Id()}})
                  .toInt(),
              941);
    EXPECT_EQ(Column(o, QStringLiteral("user_id_changed")).toInt(), 941);
    // The save sets the customer's user id for its own duration, and afterwards the -1 from before
    // is back.
    EXPECT_EQ(Customer()->UserIDValue(), -1) << "the pin ends with the save";
}

TEST_P(ObjectEdit, TabsByRightsAndCustomer)
{
    if (!InstallationReady())
        return;
    struct Case {
        int customer;
        int level;
        bool service;
        bool journalTabs;
    };
    // For customer 1 the journal tabs show without any right. For customer 144 they need bit 5.
    // The service tabs follow bit 13, which only the second case has.
    const Case cases[] = {
        {1, 0, false, true},
        {1, 1 << 13, true, true},
        {144, 0, false, false},
        {144, 1 << 5, false, true},
    };
    AddUser(942, QStringLiteral("Prava"), QStringLiteral("heslo942"), 0);
    TqorObject* o = Object();
    const int id = o->ci.customer_id;
    for (const Case& c : cases) {
        // The level has to be on the server before the users are selected and the login runs,
        // otherwise the case would be tested with the rights of the one before.
        Server(QStringLiteral("UPDATE nUSERS SET level = :v WHERE user_id = 942"), TqorParams{{QStringLiteral("v"), c.level}});
        FDm->CheckOutUser();
        FDm->SelectUsers(-1, true);
        FDm->RunLoginDialog = [this](bool, bool& permanent) {
            // A permanent login is still in force when the editor is built and decides on its
            // tabs; a one-shot login would be over too early.
            permanent = true;
            return FDm->VerifyLogin(QStringLiteral("heslo942"));
        };
        FDm->aLoginUserExecute();
        // Changes the customer number of the object in memory only. It is put back after the loop,
        // because the object is shared with the rest of the test.
        o->ci.customer_id = c.customer;
        Open(o);
        auto* tabs = Child<QTabWidget>("PageControl");
        auto visible = [&](const char* page) {
            return tabs->isTabVisible(tabs->indexOf(FEditor->findChild<QWidget*>(QLatin1String(page))));
        };
        for (const char* p : {"tsService", "tsCalibration", "tsValidation"})
            EXPECT_EQ(visible(p), c.service) << p << " " << c.customer << " " << c.level;
        for (const char* p : {"tsCentral", "tsGraphics", "tsSticker", "tsDocuments", "tsKVK"})
            EXPECT_EQ(visible(p), c.journalTabs) << p << " " << c.customer << " " << c.level;
        EXPECT_TRUE(visible("tsInfo"));
        EXPECT_TRUE(visible("tsLimits"));
        const QString room = FEditor->findChild<QLabel*>(QStringLiteral("lPlaceNumber"))->text();
        EXPECT_EQ(room, c.customer == 144 ? QStringLiteral("SPZ Vozidla") : QString::fromUtf8("Číslo místnosti"));
    }
    o->ci.customer_id = id;

    // Pages the openers ask for, and the sizes of the large pages.
    Open(o);
    FEditor->SetActivePage(TfrmObjectEdit::pageCentral);
    EXPECT_EQ(Child<QTabWidget>("PageControl")->currentWidget()->objectName(), QStringLiteral("tsCentral"));
    // There is one object frame, and with the central page active it must sit in that page's group
    // box.
    EXPECT_EQ(FEditor->ObjectFrame()->parentWidget()->objectName(), QStringLiteral("gbObject"));
    FEditor->SetActivePage(TfrmObjectEdit::pageKVK);
    EXPECT_EQ(Child<QTabWidget>("PageControl")->currentWidget()->objectName(), QStringLiteral("tsKVK"));
    // The header panel likewise has to be inside the group box of the page asked for.
    EXPECT_EQ(FEditor->findChild<QWidget*>(QStringLiteral("pnlHeader"))->parentWidget()->objectName(),
              QStringLiteral("gbKVK"));
    Child<QTabWidget>("PageControl")->setCurrentWidget(FEditor->tsService);
    // The editor opens at 800 by 600 and grows when this page is chosen, here by the tab itself
    // and not through SetActivePage.
    EXPECT_EQ(FEditor->size(), QSize(1200, 750));
}

// A page built elsewhere gets its page and group box once per editor, hears
// the edit mode and its first visit, and lives exactly as long as the editor.
TEST_P(ObjectEdit, RegisteredPagesAreBuiltOwnedAndTold)
{
    if (!InstallationReady())
        return;
    // Writes each call to a list owned by the test, including its own destruction, so that order
    // and lifetime can be compared as plain strings.
    struct Recorder : IqorObjectEditPage {
        QStringList* log;
        explicit Recorder(QStringList* l) : log(l) {}
        ~Recorder() override { *log << QStringLiteral("gone"); }
        void FirstVisit() override { *log << QStringLiteral("visit"); }
        void EditModeChanged(bool editing) override { *log << (editing ? QStringLiteral("edit") : QStringLiteral("browse")); }
    };
    QStringList log;
    // The registration belongs to the class and not to an editor, and this factory captures locals
    // by reference. It must be taken back before the test ends.
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsGsm"), [&](TfrmObjectEdit& e, QWidget* page, QGroupBox* box) {
        log << page->objectName() << (box ? box->objectName() : QStringLiteral("-"))
            << QString::number(e.Object() == Object());
        return std::make_unique<Recorder>(&log);
    });
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsSticker"), [&](TfrmObjectEdit&, QWidget*, QGroupBox*) {
        log << QStringLiteral("no behaviour");
        // A factory may return null: it has run for its page, but there is nothing to notify
        // later.
        return std::unique_ptr<IqorObjectEditPage>();
    });
    Open();
    // Both factories run in the constructor, and then the one page with behaviour is told once
    // about the browse mode.
    EXPECT_EQ(log, (QStringList{"tsGsm", "gbGsm", "1", "no behaviour", "browse"}));
    log.clear();
    FEditor->aEditExecute();
    Child<QTabWidget>("PageControl")->setCurrentWidget(FEditor->tsGsm);
    Child<QTabWidget>("PageControl")->setCurrentWidget(FEditor->tsInfo);
    Child<QTabWidget>("PageControl")->setCurrentWidget(FEditor->tsGsm);
    // Returning to the page adds no second "visit", as only the first time it is shown counts.
    EXPECT_EQ(log, (QStringList{"edit", "visit"}));
    log.clear();
    FEditor.reset();
    EXPECT_EQ(log, QStringList{"gone"});
    // An empty factory removes the registration; the editor opened afterwards leaves the log
    // empty.
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsGsm"), {});
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsSticker"), {});
    log.clear();
    Open();
    EXPECT_TRUE(log.isEmpty());
}

TEST_P(ObjectEdit, CloseQueryAndFailingSave)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    // Remembers the values from before the edits, to compare with after the window is closed
    // without saving.
    const QString alarmMax = ElementKey(o, 0, "alarm_max");
    const QString name = o->FieldStr(QStringLiteral("name"));
    Open();
    // close and isVisible tell something only about a window that has been shown.
    FEditor->show();

    // Cancel keeps the window open and editing.
    FEditor->aEditExecute();
    Child<QLineEdit>("eName")->setText(QStringLiteral("Zrušeno"));
    ASSERT_TRUE(FEditor->LimitsModel()->setData(Cell(0, TObjectElementLimitsModel::lcAlarmMax), QStringLiteral("99"),
                                                Qt::EditRole));
    // Holds one result for the one question that close asks. After it the queue is empty and
    // further messages get mrOk.
    Answers = {mrCancel};
    EXPECT_FALSE(FEditor->close());
    EXPECT_TRUE(FEditor->isVisible());
    EXPECT_TRUE(FEditor->EditMode());
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"));

    // No closes without saving, and nothing unsaved stays in the model.
    Answers = {mrNo};
    EXPECT_TRUE(FEditor->close());
    // Closing with No has to undo the 99 typed into the grid as well as the name, since the object
    // lives on after the editor.
    EXPECT_EQ(ElementKey(o, 0, "alarm_max"), alarmMax);
    EXPECT_EQ(o->FieldStr(QStringLiteral("name")), name);
    EXPECT_EQ(Column(o, QStringLiteral("name")).toString(), name);

    // Yes saves and closes.
    Open();
    FEditor->show();
    FEditor->aEditExecute();
    Child<QLineEdit>("eName")->setText(QStringLiteral("Uloženo"));
    Answers = {mrYes};
    EXPECT_TRUE(FEditor->close());
    EXPECT_EQ(Column(o, QStringLiteral("name")).toString(), QStringLiteral("Uloženo"));

    // A save that fails stays editing with the message, and Yes at closing
    // then keeps the window open.
    Open();
    FEditor->show();
    FEditor->aEditExecute();
    Child<QLineEdit>("eName")->setText(QStringLiteral("Neuloženo"));
    // A save needs a new row in TimeData, so without the table it must fail. The table stays
    // missing for the rest of this test, which is why this part comes last.
    Ddl(QStringLiteral("DROP TABLE TimeData"));
    Messages.clear();
    EXPECT_FALSE(FEditor->aPostExecute());
    EXPECT_TRUE(FEditor->EditMode());
    EXPECT_TRUE(Child<QLineEdit>("eName")->isEnabled());
    EXPECT_EQ(Child<QPushButton>("bFunction")->text(), QString::fromUtf8("Uložit"));
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!\n\n"))) << Messages.last().toStdString();
    // Yes starts another save, which fails as well, so close is refused. Only No still gets out of
    // the editor.
    Answers = {mrYes};
    EXPECT_FALSE(FEditor->close());
    EXPECT_TRUE(FEditor->isVisible());
    Answers = {mrNo};
    EXPECT_TRUE(FEditor->close());
}

TEST_P(ObjectEdit, LimitsGrid)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    Open();
    TObjectElementLimitsModel* m = FEditor->LimitsModel();
    ASSERT_GT(m->rowCount(), 0);
    using L = TObjectElementLimitsModel;
    EXPECT_EQ(m->headerData(L::lcUnit, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Jend."));
    EXPECT_EQ(L::BandOf(L::lcAlarmMax), QStringLiteral("Maxima"));
    EXPECT_FALSE(m->setData(Cell(0, L::lcAlarmMax), QStringLiteral("5"), Qt::EditRole)) << "browsing takes no edits";
    FEditor->aEditExecute();

    // The alarm delay of the maxima band is the one of the minima band too.
    ASSERT_TRUE(m->setData(Cell(0, L::lcAlarmMaxDelay), 3, Qt::EditRole));
    EXPECT_EQ(Text(0, L::lcAlarmMinDelay), QStringLiteral("15 min."));
    // Checked the other way round here: setting the minima side must change the maxima side.
    ASSERT_TRUE(m->setData(Cell(0, L::lcCrashMinDelay), 2, Qt::EditRole));
    EXPECT_EQ(Text(0, L::lcCrashMaxDelay), QStringLiteral("10 min."));

    // Values: what is typed, what is stored, what the cell shows.
    struct Case {
        const char* typed;
        bool accepted;
        const char* shown;  // with the unit of the row
    };
    // 1000 is shown, while 1500 is accepted but leaves the cell empty. Thousands are separated by
    // a no-break space and one decimal is shown. Two decimals, a decimal point and letters are
    // refused, and an empty text clears the limit.
    const Case cases[] = {
        {"1500", true, ""},          {"-1000", true, "-1\u00A0000,0"}, {"1000", true, "1\u00A0000,0"},
        {"2,5", true, "2,5"},        {"", true, ""},                  {"abc", false, nullptr},
        {"1,25", false, nullptr},    {"1.5", false, nullptr},
    };
    for (const Case& c : cases) {
        const QString before = Text(0, L::lcCrashMax);
        EXPECT_EQ(m->setData(Cell(0, L::lcCrashMax), QString::fromUtf8(c.typed), Qt::EditRole), c.accepted) << c.typed;
        // A refused text must leave the cell as it was. The continue also keeps the null in shown
        // from being dereferenced below.
        if (!c.accepted) {
            EXPECT_EQ(Text(0, L::lcCrashMax), before) << c.typed;
            continue;
        }
        // The unit follows the number, so only the start is compared; an empty expectation means
        // that nothing at all is shown.
        if (*c.shown)
            EXPECT_TRUE(Text(0, L::lcCrashMax).startsWith(QString::fromUtf8(c.shown))) << c.typed;
        else
            EXPECT_TRUE(Text(0, L::lcCrashMax).isEmpty()) << c.typed;
    }
    // The last accepted case cleared the value, so it is set again for the check after the save.
    ASSERT_TRUE(m->setData(Cell(0, L::lcCrashMax), QStringLiteral("1500"), Qt::EditRole));
    EXPECT_EQ(Cell(0, L::lcCrashMax).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 151, 151));
    EXPECT_EQ(Cell(0, L::lcAlarmMax).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 140));

    // The state list: "Aktivní" stands for bit value 2.
    ASSERT_TRUE(m->setData(Cell(0, L::lcState), 0, Qt::EditRole));
    EXPECT_EQ(Text(0, L::lcState), QString::fromUtf8("Aktivní"));

    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ElementKey(o, 0, "crash_max"), QStringLiteral("1500")) << "stored although not shown";
    EXPECT_EQ(ElementKey(o, 0, "alarm_min_delay"), QStringLiteral("3"));
    EXPECT_EQ(ElementKey(o, 0, "alarm_max_delay"), QStringLiteral("3"));
    EXPECT_EQ(ElementKey(o, 0, "crash_max_delay"), QStringLiteral("2"));
    // The value 3 is made of bit value 2 for the chosen state and bit value 1.
    EXPECT_EQ(o->ObjectElements.GetItem(0)->Element()->FieldInt(QStringLiteral("active")), 3);
    const TqorXMLField* hap = o->XmlFields()->GetFieldByName(QStringLiteral("hap_delay"));
    ASSERT_NE(hap, nullptr);
    // Both delays are packed into one number: crash index 2 times 16 plus alarm index 3 gives 35.
    EXPECT_EQ(hap->AsString(), QString::number(16 * 2 + 3));
    const int elementId = o->ObjectElements.GetItem(0)->Element()->Id();
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT xmlcfg FROM Element WHERE element_id = :e"),
                            TqorParams{{QStringLiteral("e"), elementId}})
                    .toString()
                    .contains(QStringLiteral("<crash_max value=\"1500\"")));

    // Level inputs show their list; digital inputs take no limit edits.
    TqorObjectElement* oe = o->ObjectElements.GetItem(0);
    // Kept to put the element back at the end, because the type is changed twice below on the
    // shared object.
    const QString showType = oe->XmlFields()->GetFieldByName(QStringLiteral("show_type"))->AsString();
    oe->XmlFields()->GetFieldByName(QStringLiteral("show_type"))->SetValue(QStringLiteral("17"));
    oe->LoadData();
    // The steps run only if LoadData has taken the new type over.
    if (oe->ShowType() == 17) {
        Open();
        FEditor->aEditExecute();
        // The earlier model went away with the earlier editor, so the pointer is fetched again
        // after Open.
        m = FEditor->LimitsModel();
        ASSERT_TRUE(m->setData(Cell(0, L::lcAlarmMax), QStringLiteral("High"), Qt::EditRole));
        ASSERT_TRUE(m->setData(Cell(0, L::lcAlarmMin), QStringLiteral("---"), Qt::EditRole));
        // A level input accepts entries of its list, such as "High" or "---", and refuses a
        // number.
        EXPECT_FALSE(m->setData(Cell(0, L::lcAlarmMin), QStringLiteral("5"), Qt::EditRole));
        EXPECT_EQ(Text(0, L::lcAlarmMax), QStringLiteral("High"));
        EXPECT_EQ(Text(0, L::lcAlarmMin), QStringLiteral("---")) << Text(0, L::lcAlarmMin).toStdString();
    }
    oe->XmlFields()->GetFieldByName(QStringLiteral("show_type"))->SetValue(QStringLiteral("20"));
    oe->LoadData();
    if (oe->ShowType() == 20) {
        Open();
        FEditor->aEditExecute();
        m = FEditor->LimitsModel();
        // For a digital input the limit cell is disabled and also refuses a direct setData, while
        // the name can still be edited.
        EXPECT_FALSE(m->flags(Cell(0, L::lcAlarmMax)) & Qt::ItemIsEnabled);
        EXPECT_FALSE(m->setData(Cell(0, L::lcAlarmMax), QStringLiteral("5"), Qt::EditRole));
        EXPECT_TRUE(m->flags(Cell(0, L::lcName)) & Qt::ItemIsEditable);
    }
    oe->XmlFields()->GetFieldByName(QStringLiteral("show_type"))->SetValue(showType);
    oe->LoadData();
}

TEST_P(ObjectEdit, ExtendedParametersRecomputeLoggerSettings)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TqorDatalogger* logger = Customer()->Dataloggers.GetItem(0);
    ASSERT_NE(logger, nullptr);
    const int lid = logger->Id();
    // Looks the field up on every call, so a value changed by a save is seen without keeping a
    // pointer to the field.
    auto eee1 = [&] { return logger->XmlFields()->GetFieldByName(QStringLiteral("eee1"))->AsString(); };
    const QString start = eee1();
    // Both parameters write to the same logger setting eee1. The first gives ten times its value;
    // the second divides by zero when its value is 4, which it already is, so that its formula
    // fails as soon as it runs.
    SetExtValues(o, QStringLiteral("<p1 value=\"2\" nazev=\"Posun\" units=\"s\" src_dlr_id=\"%1\" "
                                   "src_idvar_name=\"eee1\" formula=\"value*10\"/>"
                                   "<p2 value=\"4\" nazev=\"Dělič\" src_dlr_id=\"%1\" src_idvar_name=\"eee1\" "
                                   "formula=\"100/(value-4)\"/>")
                        .arg(lid));
    Open();
    // isHidden is used because this editor is not shown, so isVisible would be false in either
    // case.
    EXPECT_FALSE(FEditor->gridExtValues->isHidden());
    EXPECT_EQ(FEditor->gridLimits->height(), 250);
    TExtValuesModel* m = FEditor->ExtValuesModel();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, TExtValuesModel::evName).data().toString(), QStringLiteral("Posun"));
    FEditor->aEditExecute();

    // Unchanged value: no recompute, although the formula would give 20.
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(eee1(), start);

    // Changed: the logger setting and its row.
    FEditor->aEditExecute();
    // The editor has not been reopened, so the model pointer is still good. The new value 3 gives
    // 3*10, and 30 goes to the logger in memory and to its row.
    ASSERT_TRUE(m->setData(m->index(0, TExtValuesModel::evValue), QStringLiteral("3"), Qt::EditRole));
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(eee1(), QStringLiteral("30"));
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT xmlcfg FROM Datalogger WHERE datalogger_id = :d"),
                            TqorParams{{QStringLiteral("d"), lid}})
                    .toString()
                    .contains(QStringLiteral("<eee1 value=\"30\"")));
    // The typed value itself is kept in the settings of the object, beside the result in the
    // logger.
    EXPECT_TRUE(Column(o, QStringLiteral("xmlcfg")).toString().contains(QStringLiteral("<p1 value=\"3\"")));

    // Division by zero: the logger keeps its setting, a warning names the parameter.
    Messages.clear();
    FEditor->aEditExecute();
    // "4,0" is the same number as the old "4" but another text, which counts as a change and makes
    // the formula run: 100/(4-4). The first parameter is unchanged, so the 30 stays.
    ASSERT_TRUE(m->setData(m->index(1, TExtValuesModel::evValue), QStringLiteral("4,0"), Qt::EditRole));
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(eee1(), QStringLiteral("30"));
    // The failed formula does not fail the save; it ends in this single warning.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().contains(QString::fromUtf8("Dělič"))) << Messages.first().toStdString();
}

TEST_P(ObjectEdit, CustomerCalibrationCallsTheProcedure)
{
    if (!InstallationReady() || !GetParam())
        return;  // only PostgreSQL databases keep customer calibrations
    // The test creates the table and the procedure itself. The procedure inserts a row per call,
    // so the number of rows is the number of calls.
    Ddl(QStringLiteral("CREATE TABLE qorc_cust_calibration (customer_id INTEGER, object_sn VARCHAR(30), "
                          "element_id INTEGER, element_order_number INTEGER, mode INTEGER, value NUMERIC)"));
    Ddl(QStringLiteral("CREATE FUNCTION qorc_cust_call_update(c INTEGER, sn VARCHAR, e INTEGER, o INTEGER, "
                          "m INTEGER, v NUMERIC) RETURNS void AS $$ INSERT INTO qorc_cust_calibration VALUES "
                          "(c, sn, e, o, m, v) $$ LANGUAGE sql"));
    TqorObject* o = Object();
    using L = TObjectElementLimitsModel;
    const QString values[] = {QStringLiteral("0,5"), QStringLiteral("0,50"), QStringLiteral("0,50")};
    for (const QString& v : values) {
        // A new editor per round makes the typed text meet what the round before has stored, not
        // what is still in the grid.
        Open();
        ASSERT_TRUE(FEditor->CustCalibrationTable());
        FEditor->aEditExecute();
        ASSERT_TRUE(FEditor->LimitsModel()->setData(Cell(0, L::lcCustCalibration), v, Qt::EditRole));
        ASSERT_TRUE(FEditor->aPostExecute());
    }
    // 0,5 and then 0,50 differ as texts; the same text again is no change.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM qorc_cust_calibration")), 2);
    // Joins the fields into one string so that one comparison covers value, serial number, order
    // number and mode. The value has a decimal point although it was typed with a comma.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT CAST(value AS VARCHAR) || '|' || object_sn || '|' || "
                                         "CAST(element_order_number AS VARCHAR) || '|' || CAST(mode AS VARCHAR) "
                                         "FROM qorc_cust_calibration LIMIT 1"))
                  .toString(),
              QStringLiteral("0.50|") + o->FieldStr(QStringLiteral("object_sn")) + QStringLiteral("|") +
                  QString::number(o->ObjectElements.GetItem(0)->ElementOrderNumber()) + QStringLiteral("|0"));

    // A failing call is reported on its own; the save goes on.
    Ddl(QStringLiteral("DROP FUNCTION qorc_cust_call_update(INTEGER, VARCHAR, INTEGER, INTEGER, INTEGER, NUMERIC)"));
    Open();
    FEditor->aEditExecute();
    ASSERT_TRUE(FEditor->LimitsModel()->setData(Cell(0, L::lcCustCalibration), QStringLiteral("1"), Qt::EditRole));
    // A second change in the same save shows that the remaining data is still written after the
    // failed call.
    Child<QLineEdit>("eName")->setText(QStringLiteral("Po kalibraci"));
    EXPECT_TRUE(FEditor->aPostExecute());
    // This error goes through ShowPlain and not through the message box that the other refusals
    // use.
    ASSERT_EQ(Plain.size(), 1);
    EXPECT_TRUE(Plain.first().endsWith(QString::fromUtf8(" Chyba při ukládání zákaznické kalibrační hodnoty")));
    EXPECT_EQ(Column(o, QStringLiteral("name")).toString(), QStringLiteral("Po kalibraci"));
}

TEST_P(ObjectEdit, CaptionsFromTheIniFileAndTheWebCard)
{
    if (!InstallationReady())
        return;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tavrin.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section is named after the location. It holds a replaced caption, an empty one and
        // one with markup, next to a section for a different location that must have no effect.
        f.write(QStringLiteral("[ObjectInfo\\%1]\nlNumber=Evidenční číslo\nlName=\nlPlaceName=<b>Prostor</b>\n"
                               "[ObjectInfo\\Jinde]\nlType=Nic\n[ObjectWebCard]\nBaseUrl=https://karta.example/\n")
                    .arg(Location()->LocationName())
                    .toUtf8());
    }
    // The path is kept by the class and not by one editor, so it is cleared at the end; the
    // directory disappears with this test.
    TfrmObjectEdit::SetCaptionOverrideFile(ini);
    Open();
    EXPECT_EQ(Child<QLabel>("lNumber")->text(), QString::fromUtf8("Evidenční číslo"));
    EXPECT_EQ(Child<QLabel>("lName")->text(), QString::fromUtf8("Název")) << "an empty value keeps the caption";
    EXPECT_EQ(Child<QLabel>("lType")->text(), QStringLiteral("Typ / model")) << "another location's section";
    // As plain text the tags from the file appear as characters and are not rendered.
    EXPECT_EQ(Child<QLabel>("lPlaceName")->textFormat(), Qt::PlainText);
    FEditor->aEditExecute();
    Child<QLineEdit>("eNumber")->clear();
    EXPECT_FALSE(FEditor->aPostExecute());
    // The refusal uses the caption from the file, so message and label name the field alike.
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Před uložením musíte zadat požadované údaje 'Evidenční číslo'!"));

    Child<QPushButton>("btnWebCard")->click();
    ASSERT_EQ(Urls.size(), 1);
    // The part after q is matched by its shape: 30 letters between "u" and "t". The serial number
    // is escaped because it may contain characters with a meaning in a pattern.
    const QRegularExpression url(QStringLiteral("^https://karta\\.example/zorvik/\\?q=u[a-zA-Z]{30}t&a=obj&i=%1$")
                                     .arg(QRegularExpression::escape(Object()->FieldStr(QStringLiteral("object_sn")))));
    EXPECT_TRUE(url.match(Urls.first()).hasMatch()) << Urls.first().toStdString();

    // The customer's own captions win over the file.
    TqorObject* o = Object();
    const int id = o->ci.customer_id;
    // Changes the number in memory, as the tabs test does, and puts it back below. The file is
    // still set and has a caption for the place name, so the two compete.
    o->ci.customer_id = 144;
    Open(o);
    EXPECT_EQ(Child<QLabel>("lPlaceName")->text(), QStringLiteral("Lokalita OC"));
    EXPECT_EQ(Child<QLabel>("lSocketNumber")->text(), QString::fromUtf8("Číslo SIM karty"));
    o->ci.customer_id = id;
    TfrmObjectEdit::SetCaptionOverrideFile(QString());
}

// These conversions are static functions and need no installation, so this is a plain test that
// runs once and not per engine.
TEST(ObjectEditUnits, Intervals)
{
    const struct {
        int seconds;
        QTime time;
    } cases[] = {{900, QTime(0, 15)}, {3600, QTime(1, 0)}, {0, QTime(0, 0)}, {90000, QTime(23, 59, 59)}};
    for (const auto& c : cases)
        EXPECT_EQ(TfrmObjectEdit::IntervalToTime(c.seconds), c.time) << c.seconds;
    EXPECT_EQ(TfrmObjectEdit::TimeToInterval(QTime(0, 5)), 300);
}

}  // namespace
