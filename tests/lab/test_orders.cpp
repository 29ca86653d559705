// The laboratory's orders "Objednávky" on both engines: numbering, the
// customer picked from the address book, row colours, plans made for the
// following orders, PDF attachments stored, saved and shown, and the search
// by calibration protocol.
#include "lab_fixture.h"

#include "lab/fm_kvk.h"
#include "lab/fm_orders.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

// The OrderRows tests call static helpers of TfmOrders with tables of inputs and need no database.
// The Orders tests drive the whole form: they put rows in with SQL, open the form, click its
// buttons and read the result back with SQL. The form finds its data through the globals
// MainDataModule and dmCV, so the fixture sets them before a form is built and takes them down
// after it. Callbacks stand in for dialogs, the temporary folder and the viewer, which lets a
// click run to its end unattended and records what the form asked for.
TEST(OrderRows, StateColours)
{
    // State 0 expects an invalid QColor, which does not compare equal to the white of state 5. A
    // null state shares the grey of state 6.
    const struct {
        QVariant State;
        QColor Colour;
    } cases[] = {
        {0, QColor()},
        {1, QColor(255, 165, 0)},
        {2, QColor(192, 220, 192)},
        {3, QColor(0, 128, 0)},
        {4, QColor(255, 255, 0)},
        {5, QColor(255, 255, 255)},
        {6, QColor(192, 192, 192)},
        {QVariant(), QColor(192, 192, 192)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmOrders::OrderStateColor(c.State), c.Colour) << c.State.toString().toStdString();
}

TEST(OrderRows, AttachmentNames)
{
    // Both slash styles are cut off whatever platform the test runs on. In the long case the stem
    // is cut to 36 characters, and ".pdf" brings the name to exactly 40, so the extension survives
    // the shortening.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/lab/objednavka.pdf", "objednavka.pdf"},
        {"C:\\data\\obj.pdf", "obj.pdf"},
        {"/x/a-very-long-name-of-an-order-document-from-the-customer.pdf", "a-very-long-name-of-an-order-documen.pdf"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(TfmOrders::AttachmentName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
        EXPECT_LE(TfmOrders::AttachmentName(QString::fromUtf8(path)).size(), 40);
    }
}

// Fixture that lends its data modules to the globals for the length of one test. Test bodies use
// dmCV instead of Cv, because SetUp has given Cv's object away.
class Orders : public LabFixture {
protected:
    void SetUp() override
    {
        SetUpLab();
        // Returning here does not skip the test body, which is why the bodies repeat this check
        // before they touch the form or the globals.
        if (!InstallationReady())
            return;
        // The tests count rows and expect the first new order to be number 1, so these tables must
        // start empty. AddressBook is not among them, so its ids have to be read back, not
        // assumed.
        for (const char* t : {"cv_order", "cv_order_items", "cv_order_files", "cv_kvk"})
            Sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        Main->ActualUser.FullName = QStringLiteral("Ing. Eva Laborantová");
        // Kept so that TearDown can put the earlier module back. As a QPointer it turns null if
        // that object is destroyed in the meantime.
        FPrev = MainDataModule;
        MainDataModule = Main.get();
        // Ownership moves from the fixture to the global, and FreeDmCV ends it in TearDown.
        dmCV = Cv.release();
    }
    void TearDown() override
    {
        // The form goes first because it works on dmCV's tables. The module follows while
        // MainDataModule still points to the fixture's object, and the base fixture is torn down
        // last.
        W.reset();
        FreeDmCV();
        MainDataModule = FPrev;
        LabFixture::TearDown();
    }
    // Insert the rows a test needs before calling this. The returned pointer stays owned by W, and
    // a second call would destroy the first form.
    TfmOrders* Open()
    {
        W = std::make_unique<TfmOrders>(Customer());
        W->ShowMessage = [this](const QString& t) { Messages << t; };
        W->TempFolder = [this] { return FTemp.path(); };
        // Records the local path instead of starting a viewer, and returns true so that the form
        // takes the opening as successful.
        W->OpenUrl = [this](const QUrl& u) {
            Opened << u.toLocalFile();
            return true;
        };
        return W.get();
    }
    // Customer is fixed at 1 and the department address is 100 + id, so order 3 carries address
    // 103. The plan test recognises copied addresses by that number. A missing kvk is bound as a
    // null of type int, not as an untyped variant.
    void Order(int id, int state, const QVariant& kvk = QVariant(), const QDate& created = QDate(2026, 3, 1))
    {
        Sql(QStringLiteral("INSERT INTO cv_order (order_id, order_state, order_created, customer_id, dept_address_id, "
                           "kvk_id) VALUES (?, ?, ?, 1, ?, ?)"),
            {id, state, created, 100 + id, kvk.isNull() ? QVariant(QMetaType::fromType<int>()) : kvk});
    }
    // Master 0 makes a main address with an empty department; another master makes a department
    // row under that address. The result is the highest id in the table, which is the new row as
    // long as ids grow and nothing else inserts in between.
    int AddressRow(int master, const QVariant& customer, const QString& name, const QString& street)
    {
        Sql(QStringLiteral("INSERT INTO AddressBook (address_id_master, customer_id, name, deparment, street, town, "
                           "postcode) VALUES (?, ?, ?, ?, ?, 'Brno', '60200')"),
            {master, customer, name, master ? QStringLiteral("Oddělení ") + name : QString(), street});
        return Value(QStringLiteral("SELECT MAX(address_id) FROM AddressBook")).toInt();
    }
    // Writes to FFiles, not FTemp, so that TempFiles sees just what the form itself produced.
    // EXPECT is used because the ASSERT macros cannot return from a function with a result. The
    // file is flushed and closed when f goes out of scope.
    QString File(const QString& name, const QByteArray& bytes)
    {
        QFile f(FFiles.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QStringList TempFiles() { return QDir(FTemp.path()).entryList(QDir::Files); }

    std::unique_ptr<TfmOrders> W;
    QPointer<TMainDataModule> FPrev;
    QTemporaryDir FTemp, FFiles;
    QStringList Opened;
};

TEST_P(Orders, TheDemoOffersChannelsAndItemNames)
{
    if (!InstallationReady()) return;
    Open();
    QStringList channels;
    for (int i = 0; i < W->cbOrderChannel->count(); ++i)
        channels << W->cbOrderChannel->itemText(i);
    EXPECT_TRUE(channels.contains(QStringLiteral("E-mail")) && channels.contains(QString::fromUtf8("Datová schránka")))
        << channels.join(u'|').toStdString();
    // The item name is picked in the items grid's own editor.
    std::unique_ptr<QWidget> editor(W->grItems->itemDelegateForColumn(0)->createEditor(
        W->grItems->viewport(), QStyleOptionViewItem(), QModelIndex()));
    // The cast gives null for an editor of another kind, and the ASSERT below then stops the test
    // before names is used.
    auto* names = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(names, nullptr);
    EXPECT_GE(names->count(), 5);
    EXPECT_GE(names->findText(QString::fromUtf8("Kalibrace teplotního snímače")), 0);
    for (int i = 0; i < names->count(); ++i)
        EXPECT_FALSE(names->itemText(i).isEmpty());
}

TEST_P(Orders, NewOrderTakesThePickedAddress)
{
    if (!InstallationReady()) return;
    const int statutory = AddressRow(0, 7, QStringLiteral("Nemocnice Jih"), QStringLiteral("Jižní 1"));
    const QString longStreet = QStringLiteral("Ulice s velmi dlouhým názvem pro oddělení, č. 1234");
    // Guards the test data: the street must stay 50 characters long for the later comparison to
    // show that it is stored uncut.
    ASSERT_EQ(longStreet.size(), 50);
    const int zeroDept = AddressRow(statutory, 0, QStringLiteral("Lékárna"), longStreet);
    const int ownDept = AddressRow(statutory, 9, QStringLiteral("Sklad"), QStringLiteral("Skladová 2"));
    Open();
    int pickDept = zeroDept;
    // pickDept is captured by reference, so assigning it later changes the next pick without
    // installing a new callback.
    W->PickAddress = [&](int& s, int& d) {
        s = statutory;
        d = pickDept;
        return true;
    };
    W->btnNewOrder->click();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_order")).toInt(), 1);
    const auto col = [this](const char* c) {
        return Value(QStringLiteral("SELECT %1 FROM cv_order WHERE order_id = 1").arg(QLatin1String(c)));
    };
    EXPECT_EQ(col("order_state").toInt(), 0);
    EXPECT_EQ(col("order_recieved").toDate(), QDate::currentDate());
    EXPECT_EQ(col("user_name").toString(), QStringLiteral("Ing. Eva Laborantová"));
    // A department of customer 0 keeps the statutory address's customer.
    EXPECT_EQ(col("customer_id").toInt(), 7);
    EXPECT_EQ(col("cust_address_id").toInt(), statutory);
    EXPECT_EQ(col("cust_name").toString(), QStringLiteral("Nemocnice Jih"));
    EXPECT_EQ(col("dept_address_id").toInt(), zeroDept);
    EXPECT_EQ(col("dept_name").toString(), QStringLiteral("Oddělení Lékárna"));
    EXPECT_EQ(col("dept_street").toString(), longStreet);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_TRUE(W->pcOrders->currentWidget() == W->pnlOrderCard);
    EXPECT_EQ(W->edCustName->text(), QStringLiteral("Nemocnice Jih"));

    // The next order, and a department with a customer of its own.
    pickDept = ownDept;
    // The department's own customer 9 now wins over the main address's 7, the opposite of the
    // first order, whose department had customer 0.
    W->btnNewOrder->click();
    EXPECT_EQ(Value(QStringLiteral("SELECT customer_id FROM cv_order WHERE order_id = 2")).toInt(), 9);

    if (GetParam()) {
        // PostgreSQL keeps to the column widths: the refused address is
        // reported, and the order keeps what it had.
        Sql(QStringLiteral("UPDATE AddressBook SET postcode = '602 00 Brno' WHERE address_id = ?"), {statutory});
        // Works on order 2, the one just created, with the same two addresses picked. Only the
        // main address's postcode has changed, from 5 to 11 characters.
        W->PickCustomer();
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages.first().startsWith(QStringLiteral("Odběratele nelze")));
        EXPECT_EQ(Value(QStringLiteral("SELECT cust_postcode FROM cv_order WHERE order_id = 2")).toString(),
                  QStringLiteral("60200"));
    }
}

TEST_P(Orders, AutoPlansFromTheCurrentOrderOn)
{
    if (!InstallationReady()) return;
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id, created) VALUES (40, 1, 4, ?)"),
        {QDate(2026, 1, 1)});
    // Each order is created on the day of March equal to its id, so a plan's date shows which
    // order it was taken from. Order 4 already has plan 40.
    for (int id = 1; id <= 5; ++id)
        Order(id, 0, id == 4 ? QVariant(40) : QVariant(), QDate(2026, 3, id));
    Open();
    // The position of this table decides where planning starts, so it must be set before the
    // click.
    ASSERT_TRUE(dmCV->tbCvOrder->Locate(QStringLiteral("order_id"), 3));
    W->btnAutoKvk->click();
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT o.order_id, o.kvk_id, k.order_id, k.created, k.address_id, k.kvk_state "
                                      "FROM cv_order o LEFT JOIN cv_kvk k ON k.kvk_id = o.kvk_id ORDER BY o.order_id")));
    QStringList got;
    // Turns null into an empty string, so a missing value cannot pass for a 0 in the compared
    // text.
    const auto text = [&q](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); };
    while (q.next())
        got << QStringLiteral("%1:%2:%3:%4:%5:%6")
                   .arg(q.value(0).toInt())
                   .arg(text(1), text(2), q.value(3).toDate().toString(Qt::ISODate), text(4), text(5));
    // Fields are order, its plan, the plan's order, date, address and state. Orders 1 and 2 lie
    // before the current one and stay without a plan. Orders 3 and 5 get 41 and 42, the numbers
    // after 40, with their own date and address. Order 4 keeps plan 40 with its January date and
    // no address.
    EXPECT_EQ(got, (QStringList{"1:::::", "2:::::", "3:41:3:2026-03-03:103:0", "4:40:4:2026-01-01::0",
                                "5:42:5:2026-03-05:105:0"}));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_kvk")).toInt(), 3);
    // The list stays on the order it was on.
    EXPECT_EQ(dmCV->tbCvOrder->FieldByName(QStringLiteral("order_id")).AsInteger(), 3);
}

TEST_P(Orders, AttachmentsStoredSavedAndShown)
{
    if (!InstallationReady()) return;
    Order(1, 4);
    Open();
    // Without an attachment: the message and no file.
    EXPECT_FALSE(W->btnShowAttachment->isEnabled());
    // Called directly because click() does nothing on a disabled button.
    W->ShowAttachment();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Přílohu nelze zobrazit. ")});
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_TRUE(Opened.isEmpty());

    QByteArray pdf("%PDF-1.4\n");
    // Puts all 256 byte values into the body, zero included, so a text conversion or a stop at the
    // first zero byte anywhere on the way would show in the final comparison.
    for (int i = 0; i < 256; ++i)
        pdf.append(char(i));
    pdf.append("\n%%EOF\n");
    QString chosen = File(QStringLiteral("objednávka 12.pdf"), pdf);
    W->OpenFileName = [&] { return chosen; };
    W->btnAddAttachment->click();
    EXPECT_TRUE(W->btnShowAttachment->isEnabled());
    EXPECT_EQ(Value(QStringLiteral("SELECT name FROM cv_order_files WHERE order_id = 1")).toString(),
              QStringLiteral("objednávka 12.pdf"));

    // A second file is a row of its own.
    chosen = File(QStringLiteral("druha.pdf"), QByteArray("%PDF-1.4 second"));
    W->btnAddAttachment->click();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_order_files WHERE order_id = 1")).toInt(), 2);

    // Saved byte for byte, the dialog proposing the bare name.
    ASSERT_TRUE(dmCV->tbCvOrderFiles->Locate(QStringLiteral("name"), QStringLiteral("objednávka 12.pdf")));
    // Renames the row behind the form's back to give it a name with folders in it. The table has
    // to be refreshed to see the change, and the row located again under its new name, before the
    // download acts on it.
    Sql(QStringLiteral("UPDATE cv_order_files SET name = ? WHERE name = ?"),
        {QStringLiteral("../../etc/objednávka 12.pdf"), QStringLiteral("objednávka 12.pdf")});
    dmCV->tbCvOrderFiles->Refresh();
    ASSERT_TRUE(dmCV->tbCvOrderFiles->Locate(QStringLiteral("name"), QStringLiteral("../../etc/objednávka 12.pdf")));
    QString proposed;
    const QString target = FFiles.filePath(QStringLiteral("saved.pdf"));
    W->SaveFileName = [&](const QString& p) {
        proposed = p;
        return target;
    };
    W->btnFileDownload->click();
    EXPECT_EQ(proposed, QStringLiteral("objednávka 12.pdf"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);

    // Shown from a file of its own each time.
    Messages.clear();
    W->btnShowAttachment->click();
    W->btnShowAttachment->click();
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_NE(Opened.at(0), Opened.at(1));
    for (const QString& path : Opened) {
        EXPECT_TRUE(path.startsWith(FTemp.path()));
        EXPECT_NE(QFileInfo(path).fileName(), QStringLiteral("qor_order_attachement.pdf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Both stored files begin with these 8 bytes, so the check holds whichever of them is the
        // current row.
        EXPECT_EQ(f.readAll().left(8), QByteArray("%PDF-1.4"));
    }

    // Not a readable file: the message, nothing stored.
    Messages.clear();
    // A folder path cannot be opened as a file for reading, which makes the add fail after a
    // choice was made.
    chosen = FFiles.path();
    W->btnAddAttachment->click();
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_order_files")).toInt(), 2);
}

TEST_P(Orders, SearchByProtocolNumber)
{
    if (!InstallationReady()) return;
    // The same object has two sets, both linked to one protocol below. Set 1 belongs to plan 7,
    // set 2 to no plan, so a search by that protocol should list just the first.
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, kvk_id) VALUES (1, '123456', 1, 7)"));
    Sql(QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, kvk_id) VALUES (1, '123456', 2, NULL)"));
    Sql(QStringLiteral("INSERT INTO cv_protocol_link (protocol_number, object_number, cv_set_id) VALUES "
                       "('KL-001-0009', '123456', 1)"));
    Sql(QStringLiteral("INSERT INTO cv_protocol_link (protocol_number, object_number, cv_set_id) VALUES "
                       "('KL-001-0009', '123456', 2)"));
    Sql(QStringLiteral("INSERT INTO cv_kvk (kvk_id, customer_id, order_id) VALUES (7, 1, 3)"));
    Open();
    QStringList answers;
    QString caption, prompt;
    // The text arrives prefilled with "KL-" and leaves as the answer. Each call uses up one entry
    // of answers, so the list must hold as many entries as there are searches.
    W->InputQuery = [&](const QString& c, const QString& p, QString& text) {
        caption = c;
        prompt = p;
        EXPECT_EQ(text, QStringLiteral("KL-"));
        text = answers.takeFirst();
        return true;
    };
    QList<QStringList> shown;
    // Runs in place of showing the results window and copies its rows while the window still
    // exists.
    W->RunFounds = [&](TfrmOrderFounds& f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Přehled nalezených záznamů"));
        for (int r = 0; r < f.grFounds->rowCount(); ++r)
            shown.append({f.grFounds->item(r, 0)->text(), f.grFounds->item(r, 1)->text(), f.grFounds->item(r, 2)->text()});
    };
    // The second answer contains quotes. Joined into the SQL as it stands, its OR part would be
    // true for every row and results would appear; it has to be compared as plain text and find
    // nothing.
    answers = {QStringLiteral("KL-001-0009"), QStringLiteral("KL-001-0001' OR '1'='1"), QStringLiteral("KL-001-0002")};
    W->btnSearchKL->click();
    EXPECT_EQ(caption, QStringLiteral("Hledání objednávky a KVK setu dle KL"));
    EXPECT_EQ(prompt, QStringLiteral("Číslo:"));
    EXPECT_EQ(shown, (QList<QStringList>{{"3", "7", "1"}}));
    for (int i = 0; i < 2; ++i) {
        Messages.clear();
        W->btnSearchKL->click();
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Kalibrační list není přiřazen k KVK ")});
    }
    // Still one row, so neither failed search opened the results window.
    EXPECT_EQ(shown.size(), 1);
}

LAB_ENGINES(Orders);

// Pictures for a person to look at (run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Picture*').
TEST_P(Orders, DISABLED_Picture)
{
    if (!InstallationReady() || GetParam()) return;
    for (int id = 1; id <= 7; ++id) {
        // States run from 0 to 6 as id - 1, so the list picture shows every numbered state. Only
        // orders 1 and 2 carry a plan number.
        Order(id, id - 1, id < 3 ? QVariant(id) : QVariant(), QDate(2026, 3, id));
        Sql(QStringLiteral("UPDATE cv_order SET order_number = ?, cust_name = 'Nemocnice Tavrin a.s.', cust_street = "
                           "'Nemocniční 1', cust_town = 'Brno', dept_name = 'Lékárna', dept_street = 'Nemocniční 1', "
                           "dept_town = 'Brno', user_name = 'Ing. Eva Laborantová', order_recieved = ?, "
                           "order_recieved_channel = 'e-mail' WHERE order_id = ?"),
            {QStringLiteral("OBJ-2026-%1").arg(id), QDate(2026, 3, id + 1), id});
    }
    Sql(QStringLiteral("INSERT INTO cv_order_items (order_id, item_id, item_name, item_qty) VALUES (1, 1, ?, 4)"),
        {QString::fromUtf8("Kalibrace teploměru")});
    Open();
    W->show();
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    W->grab().save(QStringLiteral("/tmp/calib_orders_list.png"));
    W->ToggleView();
    QCoreApplication::processEvents();
    W->grab().save(QStringLiteral("/tmp/calib_orders_card.png"));
}
