// The object editor's pages "GSM && Email" and "Velín" over the demo
// installation on both engines, driven by component names: alarm links
// added, changed and removed in the grid and written by the editor's save,
// the refusals, a close without saving, the test messages against a local
// SMTP server and a local HTTP gateway, and the control-room texts, modes
// and picker.

#include "admin/fm_object_edit.h"
#include "admin/fm_velin.h"
#include "admin/fr_object_central.h"
#include "admin/fr_object_gsm.h"
#include "comm/comm_test_support.h"
#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_object_simulate_hap.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_general_utils.h"
#include "fixtures/demo_installation.h"
#include "views/main/u_main_customer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Runs f as soon as the modal loop of the next window runs.
void WhenModal(std::function<void(QWidget*)> f)
{
    // The zero timer is queued before the caller makes its blocking call and fires in whichever
    // event loop runs next. That loop may start before the dialog is up, so the lambda polls for a
    // modal window, pumping events, for up to ten seconds. If none appears, f runs with a null
    // widget. A test therefore has to call WhenModal first and open the dialog second.
    QTimer::singleShot(0, qApp, [f = std::move(f)] {
        QElapsedTimer t;
        t.start();
        while (!QApplication::activeModalWidget() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        f(QApplication::activeModalWidget());
    });
}

// Builds a text of exactly length characters in which each tenth one is a line break and the rest
// cycle through first and the two code points after it. Text(1024, 'a') begins "abcabcabc", a
// break, then "bcabcabca", because i % 3 keeps counting across the break. It holds 102 breaks and
// ends in 'a', so trimming trailing white space would not change it.
QString Text(int length, QChar first)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += i % 10 == 9 ? QChar(u'\n') : QChar(first.unicode() + i % 3);
    return s;
}

// Fixture for both pages, run once per engine; the bool parameter is true for PostgreSQL. A test
// drives one editor at a time through Open(), Child() and Set(), and checks the result with
// queries against the database, so an edit that stays in the editor can be told from one that was
// written. Message boxes never block: they are recorded in Messages and answered from Answers.
class NotifyPages : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_notify"));
        // An early return here does not stop gtest from running the test body, so each test
        // repeats this check. TearDown runs as well and must cope with members that were never
        // filled.
        if (!InstallationReady())
            return;
        TfrObjectGsm::Register();
        TfrObjectCentral::Register();
        // The hooks are one object shared by the whole process, and a test below replaces entries
        // in it. The copy lets TearDown put them back for later tests.
        FHooks = TfrObjectGsm::Hooks();
        FHooksSaved = true;
        FDm = std::make_unique<TMainDataModule>();
        // Stands in for the message box. The text is recorded and the front of Answers is used up,
        // so queued answers are given in the order the editor asks; with an empty queue the reply
        // is mrOk. The lambda captures this, so the data module must not outlive the fixture.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            if (Answers.empty())
                return int(mrOk);
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        // FDm gets a plain pointer to this object while the fixture keeps ownership, which is why
        // TearDown releases FDm first.
        FCustomer = std::make_unique<TqorMainCustomer>(Customer());
        FDm->CustomerChange(FCustomer.get());
        FDm->ActualUser.SuperUser = true;
        FDm->ActualUser.Permanent = true;
        Customer()->SetUserID(SuperUserId);
        // Recipients that may get SMS, and one link of the first object.
        const struct {
            int id;
            const char* last;
            const char* phone;
            const char* email;
        } users[] = {{801, "Adamová", "+420601000801", "adamova@example.cz"},
                     {802, "Beneš", "+420601000802", "benes@example.cz"},
                     {803, "Čermák", "+421601000803", "cermak@example.cz"}};
        // Users 801 and 802 get a link below. 803 starts without one, so a link found for 803
        // later can only come from the test itself.
        for (const auto& u : users)
            Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, title1, title2, "
                                  "phone3, email1, active, only_contact) VALUES (:i, :c, 'Test', :l, '', '', :p, :e, :a, "
                                  ":oc)"),
                   {{QStringLiteral("i"), u.id},
                    {QStringLiteral("c"), Customer()->ci.customer_id},
                    {QStringLiteral("l"), QString::fromUtf8(u.last)},
                    {QStringLiteral("p"), QString::fromUtf8(u.phone)},
                    {QStringLiteral("e"), QString::fromUtf8(u.email)},
                    {QStringLiteral("a"), true},
                    {QStringLiteral("oc"), false}});
        // Emptying the table makes the counts exact: after the loop below it holds two rows,
        // whatever the demo data contained.
        Server(QStringLiteral("DELETE FROM ALARMLINK"));
        // The link ids come out as 500 for user 801 and 501 for 802. Both links start with e-mail
        // on alarm as their one enabled channel and run from 00:00 to 23:59, so an SMS flag or
        // another time seen later was set by the test.
        for (int user : {801, 802})
            Server(QStringLiteral("INSERT INTO ALARMLINK (link_id, customer_id, object_id, user_id, email_alarm, "
                                  "email_crash, email_format, sms_alarm, sms_crash, call_alarm, call_crash, time_from, "
                                  "time_to, active) VALUES (:l, :c, :o, :u, :t, :f, 0, :f2, :f3, :f4, :f5, :tf, :tt, :a)"),
                   {{QStringLiteral("l"), 500 + user - 801},
                    {QStringLiteral("c"), Customer()->ci.customer_id},
                    {QStringLiteral("o"), Object()->Id()},
                    {QStringLiteral("u"), user},
                    {QStringLiteral("t"), true},
                    {QStringLiteral("f"), false},
                    {QStringLiteral("f2"), false},
                    {QStringLiteral("f3"), false},
                    {QStringLiteral("f4"), false},
                    {QStringLiteral("f5"), false},
                    {QStringLiteral("tf"), QTime(0, 0)},
                    {QStringLiteral("tt"), QTime(23, 59)},
                    {QStringLiteral("a"), true}});
    }
    // Releases in order of dependence: the editor was built with a pointer to the data module, and
    // the data module was handed a pointer to the customer. Plain member destruction would run in
    // reverse declaration order and drop FCustomer before FDm, so the explicit resets matter.
    void TearDown() override
    {
        FEditor.reset();
        FDm.reset();
        FCustomer.reset();
        // SetUp registered the pages through static calls, whose effect outlasts the fixture.
        // Registering an empty value under the same tab names takes their place.
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsGsm"), {});
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsCentral"), {});
        // After an early return from SetUp, FHooks is still default-constructed, and copying it
        // back would wipe the process-wide hooks. The flag prevents that.
        if (FHooksSaved)
            TfrObjectGsm::Hooks() = FHooks;
        TearDownInstallation();
    }

    TqorLocation* Location() { return Customer()->Locations.GetItem(0); }
    // SetUp attaches the two links to this same object, so it is the one whose grid shows them.
    TqorObject* Object() { return Location()->Objects().GetItem(0); }

    // Destroys the old editor before building the new one; a plain assignment would have both
    // alive for a moment. Widget and model pointers taken from the earlier editor dangle after
    // this call and have to be fetched again.
    TfrmObjectEdit* Open()
    {
        FEditor.reset();
        FEditor = std::make_unique<TfrmObjectEdit>(nullptr, Location(), Object(), FDm.get());
        return FEditor.get();
    }
    // Finds a widget by its object name. A fatal assertion cannot be used in a function that
    // returns a value, so a wrong name is reported as a failure with that name and null is still
    // returned to the caller.
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Searches the editor's pages by dynamic type, since the map holds them by base pointer. The
    // result is null when no such page was created, and Links() dereferences it, so both need an
    // editor from Open() with the page registered.
    TfrObjectGsm* Gsm()
    {
        for (auto& [w, p] : FEditor->Pages)
            if (auto* g = dynamic_cast<TfrObjectGsm*>(p))
                return g;
        return nullptr;
    }
    TAlarmLinkModel* Links() { return Gsm()->Model(); }
    QModelIndex Cell(int row, int column) { return Links()->index(row, column); }
    // Picks the role from the cell's own flags: a checkable cell takes its value as a check state,
    // other cells as an edit value. The result is that of setData, so false means the model
    // refused the change.
    bool Set(int row, int column, const QVariant& v)
    {
        return Links()->setData(Cell(row, column), v, Links()->flags(Cell(row, column)) & Qt::ItemIsUserCheckable
                                                          ? Qt::CheckStateRole
                                                          : Qt::EditRole);
    }
    // Counts the whole table rather than the links of one object, which works because SetUp
    // emptied it.
    int LinkRows() { return ServerValue(QStringLiteral("SELECT COUNT(*) FROM ALARMLINK")).toInt(); }
    // A column name cannot be bound as a parameter, so it is put into the statement as text, while
    // the user id is bound. A user without a link gives a null value, which the tests use to show
    // that a row is absent.
    QVariant LinkValue(int user, const char* column)
    {
        return ServerValue(QStringLiteral("SELECT %1 FROM ALARMLINK WHERE user_id = :u").arg(QLatin1String(column)),
                           {{QStringLiteral("u"), user}});
    }
    // Reads the stored row, not the object in memory, so it shows what the save really wrote.
    QVariant ObjectColumn(const char* column)
    {
        return ServerValue(QStringLiteral("SELECT %1 FROM Object WHERE object_id = :o").arg(QLatin1String(column)),
                           {{QStringLiteral("o"), Object()->Id()}});
    }
    // The two engines need not hand back a time in the same type, so QTime, QDateTime and text are
    // all accepted. From text only the first five characters count: "07:30:00" becomes 07:30, and
    // seconds are dropped.
    static QTime TimeValue(const QVariant& v)
    {
        if (v.typeId() == QMetaType::QTime)
            return v.toTime();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        return QTime::fromString(v.toString().left(5), QStringLiteral("HH:mm"));
    }
    // Changes the field of the customer in memory; nothing is saved here. A failed assertion
    // leaves only this helper, and the calling test carries on.
    void SetCustomerXml(const char* name, const QString& value)
    {
        TqorXMLField* f = Customer()->XmlFields()->GetFieldByName(QLatin1String(name));
        ASSERT_NE(f, nullptr) << name;
        f->SetValue(value);
    }

    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TqorMainCustomer> FCustomer;
    std::unique_ptr<TfrmObjectEdit> FEditor;
    TqorObjectGsmHooks FHooks;
    bool FHooksSaved = false;
    QStringList Messages;
    // Answers left over from one dialog stay queued for the next, so tests assign the whole queue
    // just before the step that asks.
    std::deque<int> Answers;
};

INSTANTIATE_TEST_SUITE_P(Engines, NotifyPages, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------------------
// Recipients

TEST_P(NotifyPages, LinksAddedChangedAndRemovedAreStoredBySave)
{
    if (!InstallationReady())
        return;
    Open();
    auto* grid = Child<QTableView>("cxGridAlarmLink");
    ASSERT_EQ(grid->model(), Links());
    EXPECT_EQ(Child<QGroupBox>("gbAlarmLink")->title(), QString::fromUtf8(" Konfigurace zasílání upozornění "));
    ASSERT_EQ(Links()->rowCount(), 2);
    // Row 0 belongs to user 801, and the cell shows the last name before the first. The row
    // numbers used below depend on this order.
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colUser).data().toString(), QString::fromUtf8("Adamová Test"));
    EXPECT_EQ(Links()->headerData(TAlarmLinkModel::colSmsCrash, Qt::Horizontal).toString(), QString::fromUtf8("Havárie"));
    EXPECT_EQ(Links()->headerData(TAlarmLinkModel::colSmsCrash, Qt::Horizontal, TAlarmLinkModel::BandRole).toString(),
              QStringLiteral("SMS"));
    EXPECT_FALSE(Set(0, TAlarmLinkModel::colSmsAlarm, Qt::Checked)) << "nothing changes while browsing";
    EXPECT_FALSE(Child<QPushButton>("btnInsertLink")->isEnabled());

    FEditor->aEditExecute();
    ASSERT_TRUE(FEditor->EditMode());
    // Change the first link.
    EXPECT_TRUE(Set(0, TAlarmLinkModel::colSmsAlarm, Qt::Checked));
    EXPECT_TRUE(Set(0, TAlarmLinkModel::colTimeFrom, QTime(7, 30)));
    // The cell is set by number but displays a text: 1 reads "Tabulka a graf" here, and 2 reads
    // "SMS formát" after the reopening below.
    EXPECT_TRUE(Set(0, TAlarmLinkModel::colEmailFormat, 1));
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colEmailFormat).data().toString(), QStringLiteral("Tabulka a graf"));
    // Remove the second.
    grid->setCurrentIndex(Cell(1, 0));
    Child<QPushButton>("btnDeleteLink")->click();
    // With the second link gone, the row inserted next takes index 1 again.
    ASSERT_EQ(Links()->rowCount(), 1);
    // Add one.
    Child<QPushButton>("btnInsertLink")->click();
    ASSERT_EQ(Links()->rowCount(), 2);
    // A new row already carries the object's id, so the test never has to enter it.
    EXPECT_EQ(Links()->Value(1, QStringLiteral("object_id")).toInt(), Object()->Id());
    // This colour marks a row with changes that have not been stored. The new row has it at once,
    // before any cell is filled in.
    EXPECT_EQ(Cell(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(231, 252, 143));
    EXPECT_TRUE(Set(1, TAlarmLinkModel::colUser, 803));
    EXPECT_EQ(Cell(1, TAlarmLinkModel::colUser).data().toString(), QString::fromUtf8("Čermák Test"));
    EXPECT_TRUE(Set(1, TAlarmLinkModel::colCallCrash, Qt::Checked));
    EXPECT_TRUE(Set(1, TAlarmLinkModel::colEmailFormat, 2));
    EXPECT_TRUE(Set(1, TAlarmLinkModel::colTimeFrom, QTime(8, 0)));
    EXPECT_TRUE(Set(1, TAlarmLinkModel::colTimeTo, QTime(16, 30)));
    EXPECT_EQ(Cell(1, TAlarmLinkModel::colTimeTo).data().toString(), QStringLiteral("16:30"));
    // The changed first row is painted once it is posted.
    EXPECT_EQ(Cell(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(231, 252, 143));
    EXPECT_EQ(LinkRows(), 2) << "nothing is written before the save";

    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'|').toStdString();
    // One link was removed and one added, so the count is 2 before and after the save and proves
    // little by itself. The reads per user below tell the two states apart: 802 has no row and 803
    // has one.
    EXPECT_EQ(LinkRows(), 2);
    EXPECT_TRUE(LinkValue(802, "link_id").isNull()) << "the removed link is gone";
    // The fallback is the opposite of the expected value, here and in the negative checks, so a
    // null or unreadable column fails the test instead of passing by default.
    EXPECT_TRUE(VarToBoolDef(LinkValue(801, "sms_alarm"), false));
    EXPECT_EQ(TimeValue(LinkValue(801, "time_from")), QTime(7, 30));
    EXPECT_EQ(LinkValue(801, "email_format").toInt(), 1);
    EXPECT_EQ(LinkValue(803, "object_id").toInt(), Object()->Id());
    EXPECT_EQ(LinkValue(803, "customer_id").toInt(), Customer()->ci.customer_id);
    EXPECT_TRUE(VarToBoolDef(LinkValue(803, "call_crash"), false));
    EXPECT_FALSE(VarToBoolDef(LinkValue(803, "call_alarm"), true));
    EXPECT_EQ(LinkValue(803, "email_format").toInt(), 2);
    EXPECT_EQ(TimeValue(LinkValue(803, "time_to")), QTime(16, 30));
    // This is still the editor that saved. Its model must drop the marking itself, without being
    // reloaded.
    EXPECT_FALSE(Cell(1, 0).data(Qt::BackgroundRole).isValid()) << "stored rows lose the colour";

    // Reopened: the rows as entered.
    Open();
    // From here the values come from a new editor and a newly built model, so they show what was
    // loaded and not what was typed.
    ASSERT_EQ(Links()->rowCount(), 2);
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colUser).data().toString(), QString::fromUtf8("Adamová Test"));
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colSmsAlarm).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colTimeFrom).data().toString(), QStringLiteral("07:30"));
    EXPECT_EQ(Cell(1, TAlarmLinkModel::colUser).data().toString(), QString::fromUtf8("Čermák Test"));
    EXPECT_EQ(Cell(1, TAlarmLinkModel::colEmailFormat).data().toString(), QStringLiteral("SMS formát"));
    EXPECT_EQ(Cell(1, TAlarmLinkModel::colTimeFrom).data().toString(), QStringLiteral("08:00"));
}

TEST_P(NotifyPages, IncompleteRowsAreRefusedAndUnsavedRowsWriteNothing)
{
    if (!InstallationReady())
        return;
    const QString required = QString::fromUtf8("Před uložením musíte vyplnit požadované údaje!");
    const struct {
        const char* name;
        int clearColumn;
    } cases[] = {{"no user", TAlarmLinkModel::colUser},
                 {"no start", TAlarmLinkModel::colTimeFrom},
                 {"no end", TAlarmLinkModel::colTimeTo}};
    // Each round empties one required cell of an otherwise complete new row. It starts from the
    // same two stored links, because the refused save and the close without saving leave the table
    // alone; the new row is therefore at index 2 each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        FEditor->aEditExecute();
        Child<QPushButton>("btnInsertLink")->click();
        // The recipient is the one cell a new row needs filled in. The complete row further down
        // is posted after setting just this, so start and end times are there from the insert. In
        // the "no user" case the next line takes the recipient away again.
        ASSERT_TRUE(Set(2, TAlarmLinkModel::colUser, 803));
        ASSERT_TRUE(Set(2, c.clearColumn, QVariant()));
        Messages.clear();
        EXPECT_FALSE(FEditor->aPostExecute());
        EXPECT_TRUE(Messages.contains(required)) << Messages.join(u'|').toStdString();
        // A refused save keeps the editor in edit mode, so the user can complete the row.
        EXPECT_TRUE(FEditor->EditMode());
        EXPECT_EQ(LinkRows(), 2);
        // Closed with "Ne": nothing is written.
        Answers = {mrNo};
        // Closing with unsaved changes asks a question, which the queued mrNo answers.
        FEditor->close();
        EXPECT_EQ(LinkRows(), 2);
    }
    // A complete new row and a removed one, closed with "Ne".
    Open();
    FEditor->aEditExecute();
    Child<QPushButton>("btnInsertLink")->click();
    ASSERT_TRUE(Set(2, TAlarmLinkModel::colUser, 803));
    // Posting and deleting take effect in the grid's model only. Neither reaches the database
    // until the editor saves.
    ASSERT_TRUE(Links()->PostRow());
    ASSERT_TRUE(Links()->DeleteRow(0));
    Answers = {mrNo};
    FEditor->close();
    // Had both changes been written, the count would still be 2 - 1 + 1 = 2. The next two checks
    // settle it: 801 still has a link and 803 has none.
    EXPECT_EQ(LinkRows(), 2);
    EXPECT_FALSE(LinkValue(801, "link_id").isNull());
    EXPECT_TRUE(LinkValue(803, "link_id").isNull());
    Open();
    EXPECT_EQ(Links()->rowCount(), 2);
}

TEST_P(NotifyPages, DeleteKeyClearsTheRecipient)
{
    if (!InstallationReady())
        return;
    Open();
    FEditor->aEditExecute();
    auto* grid = Child<QTableView>("cxGridAlarmLink");
    grid->setCurrentIndex(Cell(0, TAlarmLinkModel::colUser));
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack. It goes to the grid itself, whose current cell was just set to the
    // recipient of row 0.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(grid, &del);
    EXPECT_TRUE(Links()->Value(0, QStringLiteral("user_id")).isNull());
    EXPECT_EQ(Cell(0, TAlarmLinkModel::colUser).data().toString(), QString());
    EXPECT_EQ(Links()->rowCount(), 2) << "the row stays";
}

// ---------------------------------------------------------------------------
// Test messages

TEST_P(NotifyPages, TestMessagesByKindAndChannel)
{
    if (!InstallationReady())
        return;
    // Each mail server writes to its own directory, so a message accepted by the wrong one cannot
    // be mistaken for a delivery.
    QTemporaryDir mail, refusedMail;
    TScriptServer smtp, refusing, http;
    ASSERT_TRUE(smtp.Start(QStringLiteral("smtp_test_server.py"),
                           {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--out"), mail.path()}))
        << smtp.Output().toStdString();
    ASSERT_TRUE(refusing.Start(QStringLiteral("smtp_test_server.py"),
                               {QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--reject-data"),
                                QStringLiteral("--out"), refusedMail.path()}));
    ASSERT_TRUE(http.Start(QStringLiteral("http_test_server.py"), {}));
    SetCustomerXml("smtp_host", QStringLiteral("127.0.0.1"));
    SetCustomerXml("smtp_sender", QStringLiteral("tavrin@example.cz"));
    // A name that would add or replace form fields if it went in raw.
    Object()->qorRecord->FieldByName(QStringLiteral("name"))->SetValue(QString::fromUtf8("Mrazák A&phone=1+2 č"));
    // Taken after the name was changed, so the expected texts below contain the new name with its
    // "&", "=" and "+".
    const QString name = Object()->GetUserObjectName();
    const QString sn = Object()->FieldStr(QStringLiteral("object_sn"));
    QByteArray lastAnswer;
    // Makes the real request and keeps a copy of the answer for the checks below. The lambda
    // refers to a local of this test, so it must not be called once the body has ended; TearDown
    // puts the saved hooks back.
    TfrObjectGsm::Hooks().PostForm = [&lastAnswer](const QString& url, const QString& body, QByteArray& answer,
                                                    const QString& host, int port) {
        const bool ok = HttpPostUrlEncoded(url, body, answer, host, port);
        lastAnswer = answer;
        return ok;
    };
    // The notices are compared as whole strings, including leading and trailing spaces.
    const QString gatewayOk = QString::fromUtf8("Testovací SMS zpráva byla odesláná do DC Wexa. ");
    const QString gatewayError =
        QString::fromUtf8("Chyba při odeslání do DC Wexa. Zkontrolujte nstavení proxy a přípojení k internetu. ");
    const QString queued = QString::fromUtf8("Testovací SMS zpráva byla vložena do odchozí fronty. ");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(http.Port());
    // Kinds 0 and 1 go out by e-mail. Kind 2 is an SMS, and dc decides between the gateway and the
    // queue. Numbers are completed by length: "601000801" gains "+420", "420601000801" gains just
    // "+", and 13 characters stay as they are. "421601000801" must become "+421601000801", so an
    // existing country code is kept. A sentPhone of null means no number is checked.
    const struct {
        const char* name;
        int kind;
        const char* phone;  // the user's stored phone3
        bool dc;
        QString gateway;    // base address
        bool refusingSmtp;
        QString notice;
        const char* sentPhone;  // what the gateway or the queue gets
    } cases[] = {
        {"e-mail", 0, "+420601000801", false, QString(), false,
         QString::fromUtf8(" Zpráva pro adamova@example.cz byla úspěšně odeslána."), nullptr},
        {"e-mail in SMS form goes to the address", 1, "+420601000801", false, QString(), false,
         QString::fromUtf8(" Zpráva pro adamova@example.cz byla úspěšně odeslána."), nullptr},
        {"refused e-mail", 0, "+420601000801", false, QString(), true,
         QString::fromUtf8(" Zpráva nelze odeslat, číslo chyby: -999"), nullptr},
        {"gateway, 9 characters", 2, "601000801", true, base, false, gatewayOk, "+420601000801"},
        {"gateway, 12 characters", 2, "420601000801", true, base + u'/', false, gatewayOk, "+420601000801"},
        {"gateway, 13 characters", 2, "+420601000801", true, base, false, gatewayOk, "+420601000801"},
        {"gateway status 500", 2, "+420601000801", true, base + QStringLiteral("/status/500"), false, gatewayError,
         nullptr},
        {"gateway answers other text", 2, "+420601000801", true, base + QStringLiteral("/status/200"), false,
         gatewayError, nullptr},
        {"no gateway configured", 2, "+420601000801", true, QString(), false, gatewayError, nullptr},
        {"queue, 9 characters", 2, "601000801", false, QString(), false, queued, "+420601000801"},
        {"queue, 12 characters", 2, "421601000801", false, QString(), false, queued, "+421601000801"},
        {"queue, 13 characters", 2, "+420601000801", false, QString(), false, queued, "+420601000801"},
    };
    // Counts the messages the accepting server should have stored so far, as the files are
    // numbered from 1. The refused case does not advance it.
    int mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a case varies is set before Open(), so the new editor starts from the case's
        // own phone, port, switch and gateway.
        Server(QStringLiteral("UPDATE nUSERS SET phone3 = :p WHERE user_id = 801"),
               {{QStringLiteral("p"), QString::fromUtf8(c.phone)}});
        // The queue is emptied for each case, so the count at the end of the round is exactly 0 or
        // 1.
        Server(QStringLiteral("DELETE FROM GsmTask"));
        SetCustomerXml("smtp_port", QString::number(c.refusingSmtp ? refusing.Port() : smtp.Port()));
        Object()->XmlFields()->GetFieldByName(QStringLiteral("dc_active"))->SetValue(c.dc);
        TfrObjectGsm::Hooks().GatewayBaseUrl = [g = c.gateway] { return g; };
        // Without this, the answer to an earlier case could satisfy the checks of a later one that
        // never reached the gateway.
        lastAnswer.clear();
        Messages.clear();
        Open();
        // The kind is chosen in the picker.
        WhenModal([kind = c.kind](QWidget* w) {
            auto* picker = qobject_cast<TfrmAlarmTypeChoose*>(w);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("Vyberte typ testovací zprávy"));
            // The radio buttons are named by kind, so kind 2 checks rbType2.
            picker->findChild<QRadioButton*>(QStringLiteral("rbType%1").arg(kind))->setChecked(true);
            picker->findChild<QPushButton*>(QStringLiteral("btnChoose"))->click();
        });
        // Blocks inside the picker until the callback queued above has clicked. Row 0 is user 801,
        // whose phone was just updated.
        Gsm()->TestMessage(0);
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages.first(), c.notice);
        // Applies to the two accepted e-mail cases. The refusing server is checked once, after the
        // loop.
        if (c.kind < 2 && !c.refusingSmtp) {
            ++mails;
            QFile eml(QStringLiteral("%1/msg-%2.eml").arg(mail.path()).arg(mails));
            ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
            const QByteArray m = eml.readAll();
            EXPECT_TRUE(m.contains(c.kind == 0 ? "\r\nSubject: Tavrin - test\r\n" : "\r\nSubject: Tavrin - test (sms)\r\n"));
            // The body starts after the first empty line, hence the 4 skipped characters of the
            // double line break. It is base64 folded into lines, so the line breaks are taken out
            // before decoding.
            const QString body =
                QString::fromUtf8(QByteArray::fromBase64(m.mid(m.indexOf("\r\n\r\n") + 4).replace("\r\n", "")));
            EXPECT_TRUE(body.startsWith(QStringLiteral("Tavrin ("))) << body.toStdString();
            // The e-mail carries the name escaped for HTML, so the "&" in it must arrive as
            // "&amp;".
            EXPECT_TRUE(body.endsWith(QStringLiteral(") - testovaci zprava od: ") + name.toHtmlEscaped()))
                << body.toStdString();
            QFile env(QStringLiteral("%1/msg-%2.env").arg(mail.path()).arg(mails));
            ASSERT_TRUE(env.open(QIODevice::ReadOnly));
            EXPECT_TRUE(env.readAll().contains("\nadamova@example.cz\n"));
        }
        // The SMS text carries no accents: "Mrazák" becomes "Mrazak" and "č" becomes "c". The two
        // letters replaced here are the accented ones put into the name above. Unlike the e-mail,
        // the SMS also has the object's serial number before the name and no HTML escaping.
        QString plainName = name;
        plainName.replace(QString::fromUtf8("á"), QStringLiteral("a")).replace(QString::fromUtf8("č"), QStringLiteral("c"));
        const QString expectedText = QStringLiteral(") - testovaci zprava od: ") + sn + QStringLiteral(" - ") + plainName;
        if (c.dc && c.notice == gatewayOk) {
            // The fields as the gateway decodes them: four, each whole.
            const QStringList lines = QString::fromUtf8(lastAnswer).split(QStringLiteral("\r\n"));
            // One case gives the base address with a trailing slash. The path must be the same
            // there, with no doubled slash.
            EXPECT_TRUE(lines.contains(QStringLiteral("path=/QOR/GSM1.HTML")));
            QString body;
            for (const QString& l : lines)
                if (l.startsWith(QStringLiteral("body=")))
                    body = l.mid(5);
            // In a form body "+" stands for a space, but QUrlQuery leaves it as a plus, so it is
            // turned into %20 first. A real plus travels as %2B and is not touched by this.
            QUrlQuery q(body.replace(u'+', QStringLiteral("%20")));
            const auto items = q.queryItems(QUrl::FullyDecoded);
            // If the object's name went in raw, its "&phone=" would start a fifth field and the
            // message would end at "A". Four fields show that the name was encoded.
            ASSERT_EQ(items.size(), 4) << body.toStdString();
            EXPECT_EQ(q.queryItemValue(QStringLiteral("cid"), QUrl::FullyDecoded),
                      QString::number(Customer()->ci.customer_id));
            EXPECT_EQ(q.queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded), QString::fromUtf8(c.sentPhone));
            EXPECT_EQ(q.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded), QStringLiteral("0"));
            const QString message = q.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded);
            EXPECT_TRUE(message.startsWith(QStringLiteral("Tavrin ("))) << message.toStdString();
            EXPECT_TRUE(message.endsWith(expectedText)) << message.toStdString();
        }
        const int queuedRows = ServerValue(QStringLiteral("SELECT COUNT(*) FROM GsmTask")).toInt();
        if (c.notice == queued) {
            ASSERT_EQ(queuedRows, 1);
            EXPECT_EQ(ServerValue(QStringLiteral("SELECT phone_number FROM GsmTask")).toString(),
                      QString::fromUtf8(c.sentPhone));
            EXPECT_EQ(ServerValue(QStringLiteral("SELECT item_type FROM GsmTask")).toInt(), 1);
            EXPECT_EQ(ServerValue(QStringLiteral("SELECT status FROM GsmTask")).toInt(), 1);
            EXPECT_TRUE(ServerValue(QStringLiteral("SELECT message FROM GsmTask")).toString().endsWith(expectedText));
        } else {
            // Covers the gateway cases too: when the gateway fails, the message is reported as an
            // error and not put into the queue instead.
            EXPECT_EQ(queuedRows, 0);
        }
    }
    EXPECT_EQ(QDir(refusedMail.path()).entryList({QStringLiteral("*.eml")}).size(), 0);

    // "Zpět" in the picker sends nothing.
    Messages.clear();
    WhenModal([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnBack"))->click(); });
    // Uses the editor left open by the last case. Since backing out must show no notice at all, an
    // empty Messages is the full check.
    Gsm()->TestMessage(0);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_P(NotifyPages, TestButtonOfARowAndTheAlarmSimulation)
{
    if (!InstallationReady())
        return;
    // With the gateway switched off an SMS goes to the queue, where the number it was meant for
    // can be read back.
    Object()->XmlFields()->GetFieldByName(QStringLiteral("dc_active"))->SetValue(false);
    Server(QStringLiteral("DELETE FROM GsmTask"));
    Open();
    // The click below needs a real cell rectangle, so the window is sized and shown and the tab
    // brought to the front before visualRect is asked.
    FEditor->resize(1000, 700);
    FEditor->show();
    FEditor->PageControl->setCurrentWidget(FEditor->tsGsm);
    auto* grid = Child<QTableView>("cxGridAlarmLink");
    WhenModal([](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("rbType2"))->setChecked(true);
        w->findChild<QPushButton*>(QStringLiteral("btnChoose"))->click();
    });
    // Item views receive mouse events on their viewport, and visualRect is in viewport
    // coordinates. Row 1 is user 802; a button that ignored its row and used the first would queue
    // the number ending in 801.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(Cell(1, TAlarmLinkModel::colTest)).center());
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT phone_number FROM GsmTask")).toString(),
              QStringLiteral("+420601000802"))
        << "the clicked row's user";

    // Filled from inside the dialog. It stays empty if the expected dialog does not open, and the
    // comparison at the end then fails.
    QString shownName;
    WhenModal([&shownName](QWidget* w) {
        auto* d = qobject_cast<TfmrObjectSimulateHap*>(w);
        ASSERT_NE(d, nullptr);
        shownName = d->lblObjectName->text();
        d->reject();
    });
    Child<QPushButton>("aHapSimulation")->click();
    EXPECT_EQ(shownName, Object()->GetUserObjectName());
}

TEST_P(NotifyPages, GatewaySwitchIsSavedWithTheObject)
{
    if (!InstallationReady())
        return;
    Open();
    auto* dc = Child<QCheckBox>("cbDcActive");
    EXPECT_EQ(dc->text(), QString::fromUtf8("SMS předávat přes DC - Wexa"));
    EXPECT_FALSE(dc->isEnabled());
    FEditor->aEditExecute();
    // Flips whatever state the demo object has, so the test makes a real change from either
    // starting value.
    dc->setChecked(!dc->isChecked());
    const bool want = dc->isChecked();
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'|').toStdString();
    // Shows only that the element was stored in the object's XML. Its value is checked through the
    // reopened editor.
    EXPECT_TRUE(ObjectColumn("xmlcfg").toString().contains(QStringLiteral("<dc>")));
    Open();
    EXPECT_EQ(Child<QCheckBox>("cbDcActive")->isChecked(), want);
}

// ---------------------------------------------------------------------------
// Control room

TEST_P(NotifyPages, ControlRoomSettingsRoundTrip)
{
    if (!InstallationReady())
        return;
    // Set on the object in memory before the editor is built; the page shows it in a read-only
    // field.
    Object()->qorRecord->FieldByName(QStringLiteral("place_number"))->SetValue(QStringLiteral("B-12"));
    Open();
    FEditor->SetActivePage(TfrmObjectEdit::pageCentral);
    EXPECT_EQ(Child<QGroupBox>("gbCentrala")->title(), QString::fromUtf8("Centrála"));
    EXPECT_EQ(Child<QGroupBox>("gbObject")->title(), QStringLiteral(" Objekt "));
    auto* place = Child<QLineEdit>("ePlaceNumber2");
    EXPECT_EQ(place->text(), QStringLiteral("B-12"));
    EXPECT_TRUE(place->isReadOnly());
    auto* mAlarm = Child<QPlainTextEdit>("mAlarm");
    auto* mCrash = Child<QPlainTextEdit>("mCrash");
    EXPECT_FALSE(mAlarm->isEnabled());
    auto* alarmMode = Child<QComboBox>("cbAlarmMode");
    EXPECT_EQ(alarmMode->count(), 3);
    EXPECT_EQ(alarmMode->itemText(1), QString::fromUtf8("Hlásit po předání"));

    FEditor->aEditExecute();
    // The first text consists of non-ASCII letters apart from its line breaks, so it takes more
    // than 1024 bytes in UTF-8. It would come back shortened if the limit were counted in bytes
    // instead of characters.
    const QString alarm = Text(1024, u'ž');
    const QString crash = Text(1024, u'a');
    mAlarm->setPlainText(alarm + QStringLiteral("přesah"));
    // The six extra characters bring the input to 1030, and the memo must cut it back to the first
    // 1024.
    EXPECT_EQ(mAlarm->toPlainText(), alarm) << "the memo keeps to its column";
    mCrash->setPlainText(crash);
    EXPECT_TRUE(mAlarm->property("escChanged").toBool());
    // Alarm and crash get opposite values throughout: shown and hidden, mode 0 and mode 2, two
    // different texts. A mix-up of the two sets of fields would therefore fail below.
    Child<QCheckBox>("cbShowAlarm")->setChecked(true);
    Child<QCheckBox>("cbShowCrash")->setChecked(false);
    alarmMode->setCurrentIndex(0);
    Child<QComboBox>("cbCrashMode")->setCurrentIndex(2);
    // The characters "&", "<" and ">" have a meaning in XML, so this text shows that the note
    // comes back unchanged after saving and loading.
    Child<QLineEdit>("teVelinNote")->setText(QString::fromUtf8("Volat údržbu & <velín>"));
    EXPECT_FALSE(Child<QComboBox>("cbCrashMode")->property("escChanged").toBool()) << "modes are not marked";
    ASSERT_TRUE(FEditor->aPostExecute()) << Messages.join(u'|').toStdString();
    // A successful save clears the change marks of the fields.
    EXPECT_FALSE(mAlarm->property("escChanged").toBool());

    EXPECT_EQ(ObjectColumn("text_alarm").toString(), alarm);
    EXPECT_EQ(ObjectColumn("text_crash").toString(), crash);
    EXPECT_TRUE(VarToBoolDef(ObjectColumn("text_alarm_show"), false));
    EXPECT_FALSE(VarToBoolDef(ObjectColumn("text_crash_show"), true));
    EXPECT_EQ(ObjectColumn("central_alarm_mode").toInt(), 0);
    EXPECT_EQ(ObjectColumn("central_crash_mode").toInt(), 2);

    // The queue takes the object's crashes but never its alarms, whoever watches.
    for (const QString& watch : {QString(), QStringLiteral("1")}) {
        EXPECT_FALSE(TqorEventQueueRules::Takes(Object()->FieldInt(QStringLiteral("central_alarm_mode")), watch));
        EXPECT_TRUE(TqorEventQueueRules::Takes(Object()->FieldInt(QStringLiteral("central_crash_mode")), watch));
    }

    Open();
    EXPECT_EQ(Child<QPlainTextEdit>("mAlarm")->toPlainText(), alarm);
    EXPECT_EQ(Child<QPlainTextEdit>("mCrash")->toPlainText(), crash);
    EXPECT_TRUE(Child<QCheckBox>("cbShowAlarm")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("cbShowCrash")->isChecked());
    EXPECT_EQ(Child<QComboBox>("cbAlarmMode")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("cbCrashMode")->currentIndex(), 2);
    EXPECT_EQ(Child<QLineEdit>("teVelinNote")->text(), QString::fromUtf8("Volat údržbu & <velín>"));
}

TEST_P(NotifyPages, PickedTextReplacesTheMemo)
{
    if (!InstallationReady())
        return;
    Open();
    FEditor->aEditExecute();
    auto* mAlarm = Child<QPlainTextEdit>("mAlarm");
    auto* mCrash = Child<QPlainTextEdit>("mCrash");
    mAlarm->setPlainText(QStringLiteral("starý text"));
    mCrash->setPlainText(QStringLiteral("havárie"));
    // The order matters for the crash memo. The cancelled pick comes first, while the memo still
    // holds "havárie"; after an accepted pick that text would be gone and could not show that
    // cancelling leaves it alone.
    const struct {
        const char* button;
        QPlainTextEdit* memo;
        bool ok;
        QString expected;
    } cases[] = {{"aShowAlarmText", mAlarm, true, QStringLiteral("Teplota mimo meze")},
                 {"aShowCrashText", mCrash, false, QStringLiteral("havárie")},
                 {"aShowCrashText", mCrash, true, QStringLiteral("Teplota mimo meze")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        WhenModal([ok = c.ok](QWidget* w) {
            auto* picker = qobject_cast<TfrmAlarmText*>(w);
            ASSERT_NE(picker, nullptr);
            // The test fills the picker's grid itself, so it does not depend on the texts the
            // installation holds. The second row is made current so that a picker returning the
            // first row by mistake would be noticed. The grid takes ownership of the items.
            picker->cxGrid->setRowCount(2);
            picker->cxGrid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Dveře otevřeny")));
            picker->cxGrid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Teplota mimo meze")));
            picker->cxGrid->setCurrentCell(1, 0);
            picker->findChild<QPushButton*>(QLatin1String(ok ? "btnOK" : "btnBack"))->click();
        });
        Child<QPushButton>(c.button)->click();
        EXPECT_EQ(c.memo->toPlainText(), c.expected);
    }
    EXPECT_TRUE(mCrash->property("escChanged").toBool());
}

// Pictures of both pages and of "Velín - stav" for a person to look at (run
// by hand: --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Pictures*').
TEST_P(NotifyPages, DISABLED_Pictures)
{
    // Runs for SQLite only, as the parameter is true for PostgreSQL. Both engines would otherwise
    // write to the same picture files.
    if (!InstallationReady() || GetParam())
        return;
    Open();
    FEditor->resize(900, 650);
    FEditor->show();
    FEditor->aEditExecute();
    FEditor->PageControl->setCurrentWidget(FEditor->tsGsm);
    Child<QPushButton>("btnInsertLink")->click();
    Set(2, TAlarmLinkModel::colUser, 803);
    Set(2, TAlarmLinkModel::colSmsCrash, Qt::Checked);
    Set(2, TAlarmLinkModel::colTimeTo, QTime(18, 0));
    Set(0, TAlarmLinkModel::colCallAlarm, Qt::Checked);
    // Lets pending layout and paint events run, so that the picture shows the rows just edited.
    QCoreApplication::processEvents();
    FEditor->grab().save(QStringLiteral("/tmp/notify_gsm.png"));
    FEditor->SetActivePage(TfrmObjectEdit::pageCentral);
    Child<QPlainTextEdit>("mAlarm")->setPlainText(QString::fromUtf8("Teplota mimo meze - zkontrolujte dveře."));
    Child<QComboBox>("cbCrashMode")->setCurrentIndex(2);
    Child<QLineEdit>("teVelinNote")->setText(QString::fromUtf8("Volat údržbu, linka 245"));
    QCoreApplication::processEvents();
    FEditor->grab().save(QStringLiteral("/tmp/notify_central.png"));
    // The edits were made for the picture alone; answering mrNo closes the editor without saving
    // them.
    Answers = {mrNo};
    FEditor->close();
    FEditor.reset();

    TfrmVelin w;
    // An empty handler keeps the window from opening an object editor while it is being
    // photographed.
    w.OpenObject = [](QWidget*, TqorObject*) {};
    w.LoadCustomers(&Customers(), 0);
    w.show();
    w.cxGridLocations->setCurrentIndex(w.cxGridLocations->model()->index(1, 0));
    w.aTakeBackExecute();
    QCoreApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/notify_velin.png"));
}

}  // namespace
