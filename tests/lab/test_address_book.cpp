// The address book over the demo installation on both engines, driven by
// its components' names.
#include "lab_fixture.h"

#include "lab/fm_address_book.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

// The window works through the global dmCV, which is created here beside the fixture's own Cv.
// Both write their messages to the same list.
class AddressBook : public LabFixture {
protected:
    void SetUp() override
    {
        SetUpLab();
        if (!InstallationReady())
            return;
        ASSERT_TRUE(CreateDmCV());
        dmCV->ShowMessage = [this](const QString& t) { Messages << t; };
    }
    void TearDown() override
    {
        // The module goes while its database connection still exists. One test frees it earlier,
        // so this call has to cope with a module already gone.
        FreeDmCV();
        LabFixture::TearDown();
    }
    std::unique_ptr<TAddressBook> Open(TFormFlags flags = 0)
    {
        auto w = std::make_unique<TAddressBook>();
        // The hook is set before the window is shown, so its messages land in the list from the
        // start.
        w->ShowMessage = [this](const QString& t) { Messages << t; };
        w->SetFormFlags(flags);
        w->show();
        return w;
    }
    void Click(TAddressBook& w, const char* name)
    {
        auto* b = w.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        // Qt ignores click() on a disabled button, so a test has to check the effect and not just
        // the call.
        b->click();
    }
    void Type(TAddressBook& w, const char* name, const QString& text)
    {
        auto* e = w.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(e, nullptr) << name;
        e->setText(text);
        // setText emits textChanged but not textEdited, so the signal a typing user would cause is
        // sent by hand.
        Q_EMIT e->textEdited(text);
    }
    int Count(const QString& where = QString())
    {
        // The condition is appended as it stands, so it has to start with a space and the word
        // WHERE.
        return Value(QStringLiteral("SELECT COUNT(*) FROM AddressBook") + where).toInt();
    }
};

TEST_P(AddressBook, FlagsChooseTheButtons)
{
    if (!InstallationReady()) return;
    // Selecting adds the select button and keeps editing; only the read-only flag added to it
    // takes the edit button away.
    const struct {
        TFormFlags Flags;
        bool Select, Edit;
    } cases[] = {{0, false, true}, {ffSelect, true, true}, {ffSelect | ffReadOnly, true, false}};
    for (const auto& c : cases) {
        auto w = Open(c.Flags);
        // isVisible() is true only if the window is shown too, which Open has already done.
        EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("btnSelect"))->isVisible(), c.Select);
        EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("btnEdit"))->isVisible(), c.Edit);
        EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btnTableTree"))->isVisible());
        EXPECT_EQ(w->PageControl->currentWidget()->objectName(), QStringLiteral("tsOverview"));
    }
}

TEST_P(AddressBook, DepartmentNeedsAStatutoryAddressAndStartsFromIt)
{
    if (!InstallationReady()) return;
    auto w = Open();
    Click(*w, "btnAddDepartment");
    // value(0) gives an empty string when no message came, so the comparison fails without an
    // out-of-range access. The trailing space belongs to the expected text.
    EXPECT_EQ(Messages.value(0), QStringLiteral("Vyberte nejprve statutární adresu "));
    EXPECT_EQ(Count(), 0);

    Click(*w, "btnAddStatutory");
    EXPECT_EQ(w->PageControl->currentWidget()->objectName(), QStringLiteral("tsDetail"));
    Type(*w, "ed_m_name", QStringLiteral("Nemocnice Tavrin a.s."));
    Type(*w, "ed_m_name_short", QStringLiteral("NT"));
    Type(*w, "ed_m_town", QStringLiteral("Brno"));
    Type(*w, "ed_m_ico", QStringLiteral("12345678"));
    Click(*w, "btnSave");
    // A master id of 0 marks a statutory address; a department carries the address_id of its
    // statutory address there instead.
    ASSERT_EQ(Count(QStringLiteral(" WHERE address_id_master = 0")), 1);

    Click(*w, "btnAddDepartment");
    // The new department starts with the statutory address's town, but its own name stays empty
    // for the user to fill in.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("ed_d_town"))->text(), QStringLiteral("Brno"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("ed_d_deparment"))->text(), QString());
    Type(*w, "ed_d_deparment", QStringLiteral("Lékárna"));
    Click(*w, "btnSave");
    const int master = Value(QStringLiteral("SELECT address_id FROM AddressBook WHERE address_id_master = 0")).toInt();
    EXPECT_GT(master, 0);
    // The number was typed only for the statutory address, so finding it in the department's row
    // shows that the copied values are also saved.
    EXPECT_EQ(Value(QStringLiteral("SELECT ico FROM AddressBook WHERE deparment = 'Lékárna'")).toString(),
              QStringLiteral("12345678"));
    EXPECT_EQ(Value(QStringLiteral("SELECT address_id_master FROM AddressBook WHERE deparment = 'Lékárna'")).toInt(), master);
    // The overview shows the department under its statutory address.
    ASSERT_EQ(w->tlAddresses->topLevelItemCount(), 1);
    ASSERT_EQ(w->tlAddresses->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(w->tlAddresses->topLevelItem(0)->child(0)->text(2), QStringLiteral("Lékárna"));
    // For a person to look at: TAVRIN_LAB_SHOTS names a folder for both tabs.
    if (const QString shots = qEnvironmentVariable("TAVRIN_LAB_SHOTS"); !shots.isEmpty()) {
        w->PageControl->setCurrentWidget(w->tsOverview);
        w->grab().save(shots + QStringLiteral("/lab_addressbook_overview.png"));
        w->PageControl->setCurrentWidget(w->tsDetail);
        w->grab().save(shots + QStringLiteral("/lab_addressbook_detail.png"));
    }
}

TEST_P(AddressBook, BackCancelsAnEditThenCloses)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO AddressBook (address_id_master, name, name_short) VALUES (0, 'Pekárna', 'PK')"));
    auto w = Open();
    w->RefreshList();
    Click(*w, "btnEdit");
    // The overview is locked during an edit, so no other row can be picked while changes are
    // pending.
    EXPECT_FALSE(w->tsOverview->isEnabled());
    Type(*w, "ed_m_name", QStringLiteral("Změněno"));
    // The first Back drops the typed name and leaves the window open, with the old name both in
    // the field and in the table. Only the second, with no edit pending, closes it as rejected.
    Click(*w, "btnBack");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->tsOverview->isEnabled());
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("ed_m_name"))->text(), QStringLiteral("Pekárna"));
    EXPECT_EQ(Value(QStringLiteral("SELECT name FROM AddressBook")).toString(), QStringLiteral("Pekárna"));
    Click(*w, "btnBack");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_P(AddressBook, PickHandsTheRowsAndRestoresTheBinding)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO AddressBook (address_id_master, name, name_short) VALUES (0, 'Mlékárna', 'ML')"));
    const int master = Value(QStringLiteral("SELECT address_id FROM AddressBook")).toInt();
    Sql(QStringLiteral("INSERT INTO AddressBook (address_id_master, name, deparment) VALUES (?, 'Mlékárna', 'Sklad')"),
        {master});
    const int dept = Value(QStringLiteral("SELECT address_id FROM AddressBook WHERE deparment = 'Sklad'")).toInt();
    TqorObject* o = ObjectWithSn(0, QStringLiteral("654321"));
    // The module is bound to an object before the book opens, so that there is a binding to
    // restore.
    ASSERT_TRUE(dmCV->SetObject(o));
    {
        // The inner block destroys the window before the restored binding is checked below.
        auto w = Open(ffSelect);
        EXPECT_EQ(dmCV->Mode(), TCvMode::cmCustomer);  // the book works on the customer
        ASSERT_EQ(w->tlAddresses->topLevelItemCount(), 1);
        // The child row is the department. Picking it has to place both views: the master view on
        // the statutory address, the other on the department itself.
        w->tlAddresses->setCurrentItem(w->tlAddresses->topLevelItem(0)->child(0));
        Click(*w, "btnSelect");
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(w->FSelectedAddressId, dept);
        // The caller reads the pick from the module's two views.
        EXPECT_EQ(dmCV->tbAddressBookM->FieldByName(QStringLiteral("address_id")).AsInteger(), master);
        EXPECT_EQ(dmCV->tbAddressBookD->FieldByName(QStringLiteral("address_id")).AsInteger(), dept);
    }
    // The mode alone would not prove the return: the object pointer and the row with serial 654321
    // have to be back as well.
    EXPECT_EQ(dmCV->Mode(), TCvMode::cmObject);
    EXPECT_EQ(dmCV->FqorObject, o);
    EXPECT_EQ(dmCV->tbCvObject->FieldByName(QStringLiteral("object_number")).AsString(), QStringLiteral("654321"));
}

TEST_P(AddressBook, AFreedModuleLeavesTheWindowHarmless)
{
    if (!InstallationReady()) return;
    auto w = Open(ffSelect);
    // The module disappears while the window is open, so neither the clicks nor the window's
    // destructor may rely on it.
    FreeDmCV();
    EXPECT_TRUE(dmCV.isNull());
    for (const char* b : {"btnEdit", "btnSave", "btnAddStatutory", "btnAddDepartment", "btnSelect"})
        Click(*w, b);
    w.reset();
    // Reaching this point without a crash is the result; SUCCEED itself checks nothing.
    SUCCEED();
}

// Every TEST_P above runs twice, once on SQLite and once on PostgreSQL.
LAB_ENGINES(AddressBook);
