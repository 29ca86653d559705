// The login dialog and the users editor, driven by their component names.

#include "core_data/data_db_fixture.h"

#include "core/ui/fm_login.h"
#include "admin/fm_users_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Each test drives real widgets of the login dialog or the users editor, found by object name, and
// then checks the database or dm. The suite runs once per engine listed at the end, so the SQL in
// the tests has to work on both.
class UsersUi : public DataDbFixture {
protected:
    void CheckItem(QListWidget* list, const QString& text)
    {
        // Exactly one item must carry the text. The assert also keeps first() from being called on
        // an empty list, but it leaves just this helper: the calling test goes on.
        const auto items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        items.first()->setCheckState(Qt::Checked);
    }
    template <class T>
    T* Child(QObject* parent, const char* name)
    {
        // findChild searches the whole tree below parent by type and object name, so renaming a
        // component breaks these tests. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value; a missing widget therefore comes back as null after the failure is
        // recorded.
        T* w = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

} // namespace

TEST_P(UsersUi, LoginDialogResults)
{
    // The super user and user 1 are stored as a plain SHA-1 text, user 2 in the PasswordCheckValue
    // form. One login path has to accept both forms.
    dm->SetSuperUserCheckValue(QString::fromLatin1(Sha1Hex(QStringLiteral("superheslo"))));
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), QString::fromLatin1(Sha1Hex(QStringLiteral("stare"))), 1);
    AddUser(2, 1, QStringLiteral("Eva"), QStringLiteral("Nová"), PasswordCheckValue(QStringLiteral("nove"), 1000), 2);
    dm->CustomerChange(customerA.get());

    struct LoginCase {
        QString typed;
        int result;
        // -1 means that no user row is expected; the check at the end of the loop is skipped for
        // it.
        int userId;
    };
    // The dialog is given nothing but a password, so the password alone decides who logs in. A
    // user's password ends with 1, the super user's with 10, a wrong or an empty one with 2.
    const LoginCase cases[] = {
        {QStringLiteral("stare"), 1, 1},
        {QStringLiteral("nove"), 1, 2},
        {QStringLiteral("superheslo"), 10, -1},
        {QStringLiteral("spatne"), 2, -1},
        {QString(), 2, -1},
    };
    for (const LoginCase& c : cases) {
        // A new dialog per case keeps the result and the text of the previous case out of the
        // check.
        TfrmLogin dlg(dm.get());
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Přihlášení..."));
        // The caption is never cut by a narrow window.
        EXPECT_GE(dlg.minimumWidth(), 300);
        // The limit follows the dialog's own font: a title 250 pixels wide needs at least 350,
        // while for a short title the fixed 300 above is the stricter one.
        EXPECT_GE(dlg.minimumWidth(), dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + 100);
        auto* edit = Child<QLineEdit>(&dlg, "ePassword");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // The returned pointer is dropped on purpose: the lookup itself fails the test if the
        // check box is missing.
        Child<QCheckBox>(&dlg, "cbPermanentLogin");
        edit->setText(c.typed);
        // The dialog is neither shown nor run with exec(), so the key press has to set the result
        // before keyClick returns.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), c.result) << c.typed.toStdString();
        EXPECT_TRUE(edit->text().isEmpty()) << "the typed text is not kept";
        // After a user's login the data set must stand on the row of the user whose password
        // matched, not merely hold that row somewhere.
        if (c.userId > 0)
            EXPECT_EQ(dm->mdUsersForLogin->FieldByName(QStringLiteral("user_id")).AsInteger(), c.userId);
    }
    // Leaving by the button gives the same result, 2, as a wrong password, so a caller cannot tell
    // the two apart by the result.
    TfrmLogin back(dm.get());
    Child<QPushButton>(&back, "bBack")->click();
    EXPECT_EQ(back.result(), 2);
}

TEST_P(UsersUi, InsertUserWithRightsLocationsAndSaltedPassword)
{
    dm->SetSuperUserCheckValue(PasswordCheckValue(QStringLiteral("super"), 1000));
    // Two locations are needed to tell a ticked one from an unticked one after the login. The
    // customer's list holds pointers to these locals, so they must stay alive while the list is
    // used.
    TTestLocation l5(5, QStringLiteral("Sklad")), l6(6, QStringLiteral("Laboratoř"));
    customerA->Locations = {&l5, &l6};
    dm->CustomerChange(customerA.get());
    LoginAs(QStringLiteral("super"), true);
    ASSERT_TRUE(dm->SelectUsers(-1, false));

    TfrmUsersEdit ed(dm.get());
    auto* insert = Child<QAction>(&ed, "aInsert");
    ASSERT_TRUE(insert->isEnabled());
    insert->trigger();
    Child<QLineEdit>(&ed, "eFIRST_NAME")->setText(QStringLiteral("Jan"));
    Child<QLineEdit>(&ed, "eLAST_NAME")->setText(QString::fromUtf8("Novák"));
    // Read before the field is touched. The test leaves the preset as it is, so the save below
    // meets a bare prefix and has to turn it into NULL.
    EXPECT_EQ(Child<QLineEdit>(&ed, "ePHONE3")->text(), QStringLiteral("+420")) << "preset of a new row";
    // Key clicks pass through the widget's key handling and emit textEdited, which setText does
    // not; the other fields are simply set.
    QTest::keyClicks(Child<QLineEdit>(&ed, "ePassword"), QStringLiteral("Nove-Heslo"));
    CheckItem(Child<QListWidget>(&ed, "clbRights"), QString::fromUtf8("Ukončit aplikaci"));
    CheckItem(Child<QListWidget>(&ed, "clbRights"), QStringLiteral("Administrator"));
    CheckItem(Child<QListWidget>(&ed, "clbLocations"), QString::fromUtf8("Laboratoř"));
    auto* save = Child<QPushButton>(&ed, "bFunction");
    // One button serves both ways: it reads "Uložit" while a row is being edited and "Editovat"
    // once the save has gone through.
    EXPECT_EQ(save->text(), QString::fromUtf8("Uložit"));
    save->click();
    // A refused save shows itself by a message, so an empty list means that the row was accepted.
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages.front().Text.toStdString());
    EXPECT_EQ(save->text(), QStringLiteral("Editovat"));

    // 32769 is 32768 + 1, so bits 15 and 0 are set: one bit for each of the two ticked rights.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT level FROM nUSERS WHERE last_name = ?"), {QString::fromUtf8("Novák")}).toInt(),
              32769);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT phone3 FROM nUSERS")).isNull()) << "a bare +420 is cleared";
    // The test adds a single user, which is why the queries without a WHERE can read the new row.
    const QString stored = Scalar(QStringLiteral("SELECT password FROM nUSERS")).toString();
    EXPECT_TRUE(IsSaltedCheckValue(stored));
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT xmlcfg FROM nUSERS")).toString().contains(QStringLiteral("<LOCATION ID=\"6\"")));
    // The row was written under the super user's login, so that id must be recorded as the one who
    // changed it.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT user_id_changed FROM nUSERS")).toInt(), SuperUserId);

    // The new user logs in with the typed password and holds location 6 only.
    dm->CheckOutUser();
    // The order matters: the super user is logged out and the users are selected again before the
    // login, which has to find the row just saved.
    dm->SelectUsers(-1, true);
    LoginAs(QStringLiteral("Nove-Heslo"), true);
    ASSERT_FALSE(dm->ActualUser.UserID.isNull());
    EXPECT_TRUE(dm->IsRightLocation(&l6));
    EXPECT_FALSE(dm->IsRightLocation(&l5));
    EXPECT_TRUE(dm->IsRight(15));
}

TEST_P(UsersUi, PasswordChangeNeedsConfirmationAndRowChecks)
{
    const QString oldValue = QString::fromLatin1(Sha1Hex(QStringLiteral("stare")));
    // User 1 is the one being edited and keeps an old SHA-1 value. User 2 exists so that there is
    // a password already taken, "evino".
    AddUser(1, 1, QStringLiteral("Jan"), QString::fromUtf8("Novák"), oldValue, 1 << 4);
    AddUser(2, 1, QStringLiteral("Eva"), QString::fromUtf8("Nová"), PasswordCheckValue(QStringLiteral("evino"), 1000), 0);
    dm->CustomerChange(customerA.get());
    LoginAs(QStringLiteral("stare"), true);
    ASSERT_TRUE(dm->SelectUsers(-1, false));
    // The data set is put on user 1 explicitly, and ShowRow then fills the fields from that row;
    // the later checks read user_id = 1.
    ASSERT_TRUE(dm->mdUsersEdit->Locate(QStringLiteral("user_id"), 1));

    TfrmUsersEdit ed(dm.get());
    ed.ShowRow();
    auto* pwd = Child<QLineEdit>(&ed, "ePassword");
    // The field shows a fixed placeholder in place of the stored check value, so that value never
    // reaches the widget.
    EXPECT_EQ(pwd->text(), TfrmUsersEdit::PasswordPlaceholder);
    Child<QPushButton>(&ed, "bFunction")->click();  // Editovat

    // No keeps the stored value.
    NextAnswer = mrNo;
    // The first typed key already raises the question, so the answer has to be set beforehand.
    // After No the placeholder returns and the changing flag stays off, which is why the next key
    // asks again.
    QTest::keyClicks(pwd, QStringLiteral("x"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages.back().Type, mdtConfirmation);
    EXPECT_EQ(pwd->text(), TfrmUsersEdit::PasswordPlaceholder);
    EXPECT_FALSE(ed.PasswordChanging);

    // Yes: the field empties; another user's password is refused.
    NextAnswer = mrYes;
    // The key that raised the question is lost: "y" does not become part of the password, and the
    // new one is typed from the start afterwards.
    QTest::keyClicks(pwd, QStringLiteral("y"));
    EXPECT_TRUE(ed.PasswordChanging);
    EXPECT_TRUE(pwd->text().isEmpty());
    QTest::keyClicks(pwd, QStringLiteral("evino"));
    // Drops the confirmations collected so far, so that the count below covers the save alone.
    Messages.clear();
    Child<QPushButton>(&ed, "bFunction")->click();
    ASSERT_EQ(Messages.size(), 1u);
    // Since a login knows just the password, two users sharing one could not be told apart. That
    // is why "evino", held by user 2, is refused for user 1.
    EXPECT_EQ(Messages.front().Text, QString::fromUtf8("Zadané heslo není povolené! Vložte, prosím, jiné heslo."));
    EXPECT_EQ(dm->mdUsersEdit->State(), dsEdit) << "a refused row stays in edit";
    EXPECT_EQ(Scalar(QStringLiteral("SELECT password FROM nUSERS WHERE user_id = 1")).toString(), oldValue);

    // Phone numbers: 13 characters with +420/+421, else refused.
    struct PhoneCase {
        QString phone;
        bool accepted;
    };
    // "+420123" has the right prefix but 7 characters; "+49012345678a" has 13 characters but the
    // wrong prefix and a letter. The accepted number comes last, so its value is what the query
    // after the loop finds.
    const PhoneCase phones[] = {{QStringLiteral("+420123"), false}, {QStringLiteral("+49012345678a"), false},
                                {QStringLiteral("+421123456789"), true}};
    // The row is still in edit and the change already confirmed. The new password waits in the
    // field through the refused phone numbers and is stored with the first accepted one.
    pwd->clear();
    QTest::keyClicks(pwd, QStringLiteral("uplne-nove"));
    for (const PhoneCase& p : phones) {
        // A refused save leaves the row in edit, where a click would save again instead of opening
        // the row. The click is needed only if a case follows an accepted one.
        if (dm->mdUsersEdit->State() == dsBrowse)
            Child<QPushButton>(&ed, "bFunction")->click();
        Child<QLineEdit>(&ed, "ePHONE3")->setText(p.phone);
        Messages.clear();
        Child<QPushButton>(&ed, "bFunction")->click();
        EXPECT_EQ(Messages.empty(), p.accepted) << p.phone.toStdString();
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT phone3 FROM nUSERS WHERE user_id = 1")).toString(), QStringLiteral("+421123456789"));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("uplne-nove"),
                               Scalar(QStringLiteral("SELECT password FROM nUSERS WHERE user_id = 1")).toString()));

    // An empty password of a user who is not a contact is refused.
    Child<QPushButton>(&ed, "bFunction")->click();
    // The accepted save ended the edit, so the click above opens the row again. Yes then empties
    // the field and "z" is lost, which leaves an empty password to save.
    NextAnswer = mrYes;
    QTest::keyClicks(pwd, QStringLiteral("z"));
    Messages.clear();
    Child<QPushButton>(&ed, "bFunction")->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages.front().Text, QString::fromUtf8("Před uložením musíte vyplnit požadované údaje!"));
}

TEST_P(UsersUi, GridShowsTheOverviewColumnsByNumberAndNeverAPassword)
{
    const QString digest = QString::fromLatin1(Sha1Hex(QStringLiteral("stare")));
    const QString salted = PasswordCheckValue(QStringLiteral("nove"), 1000);
    AddUser(1, 1, QStringLiteral("Jan"), QString::fromUtf8("Novák"), digest, 1 << 4);
    AddUser(2, 1, QStringLiteral("Eva"), QString::fromUtf8("Nová"), salted, 0);
    AddUser(3, 1, QStringLiteral("Petr"), QStringLiteral("Kontakt"), QString(), 0, true, true);
    // The numbers 20, 10, 30 for the ids 1, 2, 3 make the order by number differ from the order by
    // id, so a grid that is not sorted by number fails.
    Exec(QStringLiteral("UPDATE nUSERS SET personal_id = ?, title1 = ? WHERE user_id = ?"), {QStringLiteral("20"), QStringLiteral("Ing."), 1});
    Exec(QStringLiteral("UPDATE nUSERS SET personal_id = ? WHERE user_id = ?"), {QStringLiteral("10"), 2});
    Exec(QStringLiteral("UPDATE nUSERS SET personal_id = ? WHERE user_id = ?"), {QStringLiteral("30"), 3});
    dm->CustomerChange(customerA.get());
    LoginAs(QStringLiteral("stare"), true);
    ASSERT_TRUE(dm->SelectUsers(-1, false));

    TfrmUsersEdit ed(dm.get());
    auto* grid = Child<QTableView>(&ed, "grid");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* m = grid->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    // Column 0 has no caption because it carries the picture; column 5 is a check box and is
    // tested by its check state, not by its text.
    EXPECT_EQ(headers, (QStringList{QString(), QString::fromUtf8("Číslo"), QStringLiteral("Titul"),
                                    QString::fromUtf8("Příjmení"), QString::fromUtf8("Jméno"),
                                    QStringLiteral("Kontaktní osoba")}));
    ASSERT_EQ(m->rowCount(), 3);
    auto cell = [&](int r, int c, int role = Qt::DisplayRole) { return m->data(m->index(r, c), role); };
    // Sorted by number; the row reads number, title, last and first name.
    const QStringList expected[3] = {{"10", "", QString::fromUtf8("Nová"), "Eva"},
                                     {"20", "Ing.", QString::fromUtf8("Novák"), "Jan"},
                                     {"30", "", "Kontakt", "Petr"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(cell(r, c).toString(), expected[r][c - 1]) << r << "/" << c;
        EXPECT_FALSE(cell(r, 0, Qt::DecorationRole).value<QPixmap>().isNull()) << "picture of row " << r;
        EXPECT_EQ(cell(r, 5, Qt::CheckStateRole).toInt(), r == 2 ? Qt::Checked : Qt::Unchecked) << r;
    }
    // No role of any cell gives a stored check value (or any part of it).
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::StatusTipRole),
                             int(Qt::WhatsThisRole)}) {
                // A role without data gives an empty text, which passes. The searched values must
                // not be empty, since contains() is true for an empty string.
                const QString text = cell(r, c, role).toString();
                EXPECT_FALSE(text.contains(digest) || text.contains(salted) || text.contains(QStringLiteral("pbkdf2")))
                    << r << "/" << c;
            }
    // Choosing a row in the grid shows that user in the detail.
    grid->setCurrentIndex(m->index(1, 1));
    // Row 1 is Jan and row 0 is Eva in the sorted order. Choosing both proves that the detail
    // follows the grid, whichever row it showed at the start.
    EXPECT_EQ(Child<QLineEdit>(&ed, "eFIRST_NAME")->text(), QStringLiteral("Jan"));
    grid->setCurrentIndex(m->index(0, 1));
    EXPECT_EQ(Child<QLineEdit>(&ed, "eFIRST_NAME")->text(), QStringLiteral("Eva"));
}

// Each TEST_P above runs once for SQLite and once for PostgreSQL, with DataEngineName supplying
// the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Engines, UsersUi, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
