// The journal browser and the new-entry dialog against a real customer
// database, driven by their component names: entries written by hand,
// service requests, filters and their enabling, the period, amendments and
// the print request.

#include "core_data/data_db_fixture.h"

#include "admin/fm_journal.h"
#include "admin/fm_object_journal_add.h"
#include "admin/u_journal_pickers.h"
#include "core/data/u_param_list.h"
#include "core/db/u_dataset.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeView>

namespace {

// Adds two locations and a logged-in user 3 to the customer database of the base fixture. Tests
// put rows into Journal with AddEntry or through the dialog, work the windows by component, then
// read the outcome from the table with Scalar, from the loaded rows with ShownIds, or from the
// message boxes collected in Messages.
class JournalUi : public DataDbFixture {
protected:
    void SetUp() override
    {
        DataDbFixture::SetUp();
        // A fatal failure or a skip in the base ends that function alone, so its outcome is asked
        // for here; going on would use members the base may not have set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        loc1 = std::make_unique<TTestLocation>(11, QStringLiteral("Sklad"));
        loc2 = std::make_unique<TTestLocation>(12, QStringLiteral("Lékárna"));
        // The customer gets plain pointers; loc1 and loc2 keep the ownership and, as fixture
        // members, last through the test body.
        customerA->Locations = {loc1.get(), loc2.get()};
        // Editing rights (bit 5) for a permanently logged-in user.
        AddUser(3, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), PasswordCheckValue(QStringLiteral("h"), 1000),
                1 << 5);
        dm->CustomerChange(customerA.get());
        // "h" is the password whose check value was stored with user 3 above, so this login must
        // end as that user. A failed assert in SetUp keeps the test body from running.
        LoginAs(QStringLiteral("h"), true);
        ASSERT_EQ(dm->ActualUser.UserID.toInt(), 3);
    }
    void TearDown() override
    {
        // The hooks and the transport outlive a test, while the lambdas put there capture locals
        // by reference. Without this reset a later test could call into a stack frame that is
        // gone.
        TfrmJournal::Hooks() = {};
        SetServiceApiTransport({});
        DataDbFixture::TearDown();
    }
    // Writes a row directly, bypassing the dialog, for customer 1. An empty QVariant binds as
    // NULL, which the filters tell apart from 0. The value list follows the column order, so the
    // user comes before the creation time although the arguments have it the other way round.
    void AddEntry(int id, const QDateTime& created, int journalType, int messageType, const QVariant& location,
                  const QVariant& object, const QVariant& user, const QVariant& text)
    {
        Exec(QStringLiteral("INSERT INTO Journal (journal_id, customer_id, journal_type, message_type, location_id, "
                            "object_id, user_id, timestamp_created, message_short, message_long) "
                            "VALUES (?, 1, ?, ?, ?, ?, ?, ?, 'x', ?)"),
             {id, journalType, messageType, location, object, user, created, text});
    }
    // Finds a component by type and name at any depth. A miss is recorded as a failure but null is
    // still returned, so a caller that dereferences the result at once will crash after the
    // message.
    template <class T>
    static T* Child(QObject* parent, const char* name)
    {
        T* w = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The window keeps date and time in separate editors, so both ends are split. Seconds have to
    // survive this, since the period limit is tested to the second.
    static void SetPeriod(TfrmJournal& w, const QDateTime& from, const QDateTime& to)
    {
        w.dtDF->setDate(from.date());
        w.dtTF->setTime(from.time());
        w.dtDT->setDate(to.date());
        w.dtTT->setTime(to.time());
    }
    // Walks the loaded dataset from its first row and keeps its order, so comparisons check the
    // sorting as well. The dataset is left at its end afterwards.
    QList<int> ShownIds()
    {
        QList<int> ids;
        TqorDataSet* j = dm->mdJournal;
        for (j->First(); !j->Eof(); j->Next())
            ids << j->FieldByName(QStringLiteral("JOURNAL_ID_INT")).AsInteger();
        return ids;
    }
    // Compares whole texts, including the leading and trailing blanks that some messages carry.
    bool HasMessage(const QString& text) const
    {
        for (const TShownMessage& m : Messages)
            if (m.Text == text)
                return true;
        return false;
    }
    std::unique_ptr<TTestLocation> loc1, loc2;
    // A fixed start keeps the periods independent of the clock; entries saved by the dialog need a
    // period around the current time instead.
    const QDateTime t0{QDate(2024, 3, 1), QTime(8, 0)};
};

TEST_P(JournalUi, CustomerEntryIsWrittenWithoutAuthorOrWorkstation)
{
    // With null for the last two arguments the entry is stored with journal type 2, object 0 and
    // no user.
    TfmObjectJournalAdd dlg(dm.get(), nullptr, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Žurnál - přidání záznamu"));
    auto* typ = Child<QComboBox>(&dlg, "cbTyp");
    EXPECT_EQ(typ->currentIndex(), 5) << "Informace until a mode is given";
    dlg.SetJournalMode(0);
    EXPECT_EQ(typ->currentText(), QString::fromUtf8("Příjem do servisu"));
    // The apostrophe, semicolon and dashes would end the literal and cut off the rest of the
    // statement if the text were pasted into SQL. It must come back unchanged; the query below
    // doubles the apostrophe only to write it as a literal.
    Child<QLineEdit>(&dlg, "edPopis")->setText(QStringLiteral("Kontrola ' ; --"));
    Child<QPlainTextEdit>(&dlg, "memText")->setPlainText(QStringLiteral("řádek 1\nřádek 2"));
    // This id lands in user_id_changed, while user_id stays null.
    dlg.SetUserId(3);
    Child<QPushButton>(&dlg, "btnSave")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE journal_type = 2 AND object_id = 0 AND "
                                    "message_type = 0 AND user_id IS NULL AND client_id IS NULL AND "
                                    "user_id_changed = 3 AND message_short = 'Kontrola '' ; --'"))
                  .toInt(),
              1);
    // The browser lists it under "Zákazník" without a user or a workstation.
    TfrmJournal w(dm.get(), nullptr, nullptr);
    const QDateTime now = QDateTime::currentDateTime();
    // The entry carries the time of the save, so a minute on both sides is enough to catch it.
    SetPeriod(w, now.addSecs(-60), now.addSecs(60));
    ASSERT_TRUE(w.aLoadDataExecute());
    ASSERT_EQ(w.GridModel()->rowCount(), 1);
    EXPECT_EQ(w.GridModel()->CellText(0, 2), QString::fromUtf8("Zákazník"));
    // Comparing with QString() accepts a null and an empty string alike.
    EXPECT_EQ(w.GridModel()->CellText(0, 7), QString());
    EXPECT_EQ(w.GridModel()->CellText(0, 8), QString());
}

TEST_P(JournalUi, ServiceRequestAnswersEachWithItsMessageAndTheEntryKept)
{
    dm->SetServiceApiCredentials(QStringLiteral("klic"), QStringLiteral("token"));
    // answered is the transport's own return value and answer the reply it hands back. A refusal
    // arrives as a delivered reply with -1, a missing answer as false with no text; both lead to
    // the same message.
    struct Case {
        const char* name;
        bool answered;
        QStringList answer;
        const char* message;
    };
    const Case cases[] = {
        {"taken", true, {QStringLiteral("{\"response\":1}")}, " Váš požadavek byl úspěšně odeslán "},
        {"refused", true, {QStringLiteral("{\"response\":-1}")}, " Váš požadavek nelze odeslat "},
        {"no_answer", false, {}, " Váš požadavek nelze odeslat "},
    };
    // Rows of earlier cases stay in the table, so the expected count grows 1, 2, 3, also after a
    // refusal and after no answer.
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList sent;
        // Installed anew for each case because it refers to this round's sent and c.
        SetServiceApiTransport({[&](const QString&, const QStringList& fields, const QString&, const QString&,
                                    QStringList& result, const QByteArray&) {
            sent = fields;
            result = c.answer;
            return c.answered;
        }});
        // Two cases expect the same text, so a message left over from the case before would
        // satisfy the check.
        Messages.clear();
        TfmObjectJournalAdd dlg(dm.get(), nullptr, nullptr);
        dlg.SetJournalMode(3);
        Child<QLineEdit>(&dlg, "edPopis")->setText(QStringLiteral("Výměna čidla"));
        dlg.SetUserId(3);
        Child<QPushButton>(&dlg, "btnSave")->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(HasMessage(QString::fromUtf8(c.message)));
        // Customer number as identifier, the short text and " - ".
        EXPECT_TRUE(sent.contains(QStringLiteral("id=1")));
        // contains on a string list compares whole elements, so nothing may follow the " - " when
        // the long text is empty.
        EXPECT_TRUE(sent.contains(QString::fromUtf8("popis=Výměna čidla - ")));
        EXPECT_TRUE(sent.contains(QStringLiteral("inserted_by=3")));
        ++written;
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE message_type = 3")).toInt(), written);
    }
}

TEST_P(JournalUi, AFailedWriteKeepsTheDialogAndItsTexts)
{
    // Without a current customer the write fails, which gives a failing save with the database
    // itself intact.
    dm->CustomerChange(nullptr);
    TfmObjectJournalAdd dlg(dm.get(), nullptr, nullptr);
    Child<QLineEdit>(&dlg, "edPopis")->setText(QStringLiteral("nic"));
    Child<QPlainTextEdit>(&dlg, "memText")->setPlainText(QStringLiteral("dlouhý text"));
    Child<QPushButton>(&dlg, "btnSave")->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Child<QPlainTextEdit>(&dlg, "memText")->toPlainText(), QStringLiteral("dlouhý text"));
    // The assert must come before back(), which is undefined on an empty list.
    ASSERT_FALSE(Messages.empty());
    EXPECT_TRUE(Messages.back().Text.startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Journal")).toInt(), 0);
}

TEST_P(JournalUi, PeriodOf366DaysLoadsAndOneSecondMoreIsRefusedOnce)
{
    AddEntry(1, t0, 4, 1, 11, 5, 3, QStringLiteral("a"));
    TfrmJournal w(dm.get(), nullptr, nullptr);
    // 366 days before 1 March 2024 is 1 March 2023, because 29 February 2024 lies between. The
    // entry sits exactly on the end of the period and is still found, so the end is inclusive.
    SetPeriod(w, t0.addDays(-366), t0);
    EXPECT_TRUE(w.aLoadDataExecute());
    EXPECT_EQ(ShownIds(), QList<int>{1});
    Messages.clear();
    // The start moves to 07:59:59, one second past the permitted length.
    SetPeriod(w, t0.addDays(-366).addSecs(-1), t0);
    EXPECT_FALSE(w.aLoadDataExecute());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages.front().Text, QString::fromUtf8("Zadali jste neplatný datumový interval!"));
    EXPECT_EQ(ShownIds(), QList<int>{1}) << "the rows shown stay";
}

TEST_P(JournalUi, FiltersPickTheirRows)
{
    // The rows differ just where the filters look: row 2 has user 0, rows 3 and 4 have no user,
    // and row 3 has no location. Row 3 shares message type 1 with row 1 but has another journal
    // type, so a filter on the message type alone would show.
    AddEntry(1, t0, 4, 1, 11, 5, 3, QStringLiteral("a"));
    AddEntry(2, t0.addSecs(1), 4, 5, 12, 6, 0, QStringLiteral("b"));
    AddEntry(3, t0.addSecs(2), 2, 1, QVariant(), 0, QVariant(), QStringLiteral("c"));
    AddEntry(4, t0.addSecs(3), 10, 7, 11, 5, QVariant(), QStringLiteral("d"));
    TfrmJournal w(dm.get(), nullptr, nullptr);
    SetPeriod(w, t0.addSecs(-10), t0.addSecs(10));
    struct Case {
        const char* name;
        QComboBox* picker;
        QVariant value;
        QList<int> ids;
    };
    // The value -1 means different things: for the type it filters nothing, for location and user
    // it asks for an id that is not null. User 0 therefore passes and a null user does not. Value
    // 13 takes journal type 4 with message types 0 to 3, which leaves out row 2 with its 5.
    const Case cases[] = {
        {"all", nullptr, {}, {1, 2, 3, 4}},
        {"type_any_is_no_filter", w.cbJournalTypes, -1, {1, 2, 3, 4}},
        {"service_0_to_3", w.cbJournalTypes, 13, {1}},
        {"customer_entries", w.cbJournalTypes, 2, {3}},
        {"location_any_needs_an_id", w.cbLocations, -1, {1, 2, 4}},
        {"one_location", w.cbLocations, 12, {2}},
        {"user_any_takes_user_0", w.cbUsers, -1, {1, 2}},
        {"one_user", w.cbUsers, 3, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A choice from the case before would narrow the rows further, so the three pickers go
        // back to their first entry.
        for (QComboBox* cb : {w.cbLocations, w.cbUsers, w.cbJournalTypes})
            cb->setCurrentIndex(0);
        if (c.picker)
            ASSERT_TRUE(TqorJournalPickers::Select(c.picker, c.value));
        ASSERT_TRUE(w.aLoadDataExecute());
        EXPECT_EQ(ShownIds(), c.ids);
    }
}

TEST_P(JournalUi, PlaceHardwareAndUserPickersExcludeEachOther)
{
    TfrmJournal w(dm.get(), nullptr, nullptr);
    // One digit per picker in a fixed order, so a whole state compares as one string and a failure
    // shows which picker is wrong.
    auto enabled = [&w] {
        QString s;
        for (QComboBox* cb : {w.cbLocations, w.cbObjects, w.cbElements, w.cbDataloggers, w.cbModules, w.cbUsers})
            s += cb->isEnabled() ? u'1' : u'0';
        return s;
    };
    struct Step {
        const char* name;
        QComboBox* picker;
        QVariant value;
        const char* enabled;  // location, object, element, logger, module, user
    };
    // The steps build on each other in one window. An empty value is "none" and frees the other
    // pickers; -1 counts as a choice and goes on excluding them. Element stays open both after a
    // location and after a logger.
    const Step steps[] = {
        {"location_chosen", w.cbLocations, 11, "111000"},
        {"location_back_to_none", w.cbLocations, QVariant(), "111111"},
        {"user_chosen", w.cbUsers, 3, "000001"},
        {"user_any_still_excludes", w.cbUsers, -1, "000001"},
        {"user_back_to_none", w.cbUsers, QVariant(), "111111"},
        {"logger_any", w.cbDataloggers, -1, "001110"},
        {"logger_none", w.cbDataloggers, QVariant(), "111111"},
    };
    EXPECT_EQ(enabled(), QStringLiteral("111111"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(TqorJournalPickers::Select(s.picker, s.value));
        EXPECT_EQ(enabled(), QString::fromLatin1(s.enabled));
    }
}

TEST_P(JournalUi, TwoAmendmentsKeepBothSignatureLines)
{
    AddEntry(1, t0, 4, 2, 11, 5, 3, QVariant());
    TfrmJournal w(dm.get(), nullptr, nullptr);
    SetPeriod(w, t0.addSecs(-10), t0.addSecs(10));
    ASSERT_TRUE(w.aLoadDataExecute());
    auto* memo = Child<QPlainTextEdit>(&w, "memDetail");
    auto* function = Child<QPushButton>(&w, "bFunction");
    EXPECT_TRUE(memo->isReadOnly());
    // The same button starts editing and saves: the first click enters edit mode, the next one
    // writes.
    function->click();
    ASSERT_TRUE(w.EditMode());
    EXPECT_EQ(function->text(), QString::fromUtf8("Uložit"));
    EXPECT_FALSE(Child<QPushButton>(&w, "btnLoad")->isEnabled());
    memo->setPlainText(QStringLiteral("první"));
    function->click();
    ASSERT_FALSE(w.EditMode()) << (Messages.empty() ? std::string() : Messages.back().Text.toStdString());
    function->click();
    // Appending to what the memo shows keeps the first signature line in the text; replacing it
    // would lose that line.
    memo->setPlainText(memo->toPlainText() + QStringLiteral("\ndruhá"));
    function->click();
    ASSERT_FALSE(w.EditMode());
    const QString stored = Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = 1")).toString();
    // The text is stored with CR LF line ends, although the memo works with a bare line feed.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("první\r\nDne: "))) << stored.toStdString();
    EXPECT_EQ(stored.count(QString::fromUtf8("upravil uživatel:Novák Jan")), 2) << stored.toStdString();
    // The first signature ends with "Jan", so this pins the order: first text, its signature,
    // second text, second signature.
    EXPECT_TRUE(stored.contains(QStringLiteral("Jan\r\ndruhá\r\nDne: "))) << stored.toStdString();
}

TEST_P(JournalUi, AnAmendmentNeverOverwritesAnotherWorkstations)
{
    AddEntry(1, t0, 4, 2, 11, 5, 3, QStringLiteral("původní"));
    TfrmJournal w(dm.get(), nullptr, nullptr);
    SetPeriod(w, t0.addSecs(-10), t0.addSecs(10));
    ASSERT_TRUE(w.aLoadDataExecute());
    w.bFunction->click();
    ASSERT_TRUE(w.EditMode());
    w.memDetail->setPlainText(QStringLiteral("moje"));
    // Another workstation amends the same row meanwhile.
    Exec(QStringLiteral("UPDATE Journal SET message_long = 'cizí' WHERE journal_id = 1"));
    Messages.clear();
    w.bFunction->click();
    EXPECT_TRUE(w.EditMode()) << "a failed save stays in edit mode";
    ASSERT_FALSE(Messages.empty());
    EXPECT_TRUE(Messages.back().Text.startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = 1")).toString(),
              QString::fromUtf8("cizí"));
}

TEST_P(JournalUi, CloseQueryWhileEditing)
{
    AddEntry(1, t0, 4, 2, 11, 5, 3, QStringLiteral("a"));
    struct Case {
        int answer;
        bool closes;
        bool saved;
    };
    for (const Case& c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
        SCOPED_TRACE(c.answer);
        // The Yes case leaves a text starting with "b"; resetting it keeps the cases independent
        // of their order.
        Exec(QStringLiteral("UPDATE Journal SET message_long = 'a'"));
        TfrmJournal w(dm.get(), nullptr, nullptr);
        SetPeriod(w, t0.addSecs(-10), t0.addSecs(10));
        ASSERT_TRUE(w.aLoadDataExecute());
        // The window has to be shown first, or isVisible would be false whether or not it closed.
        w.show();
        w.bFunction->click();
        w.memDetail->setPlainText(QStringLiteral("b"));
        NextAnswer = c.answer;
        Messages.clear();
        w.bOK->click();
        NextAnswer = mrOk;
        ASSERT_FALSE(Messages.empty());
        EXPECT_EQ(Messages.front().Text, QString::fromUtf8("Provedené změny nejsou uloženy! Chcete je uložit?"));
        EXPECT_EQ(w.isVisible(), !c.closes);
        // A saved text gets a signature line added, so only its start is compared.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT message_long FROM Journal")).toString().startsWith(u'b'), c.saved);
    }
}

TEST_P(JournalUi, PrintRequestFollowsTheObjectPicker)
{
    TqorParamList* seen = nullptr;
    QList<QPair<int, QVariant>> items;
    // Copies the items during the call, since the list need not outlive it; seen is later compared
    // with null and not dereferenced.
    TfrmJournal::Hooks().PrintExport = [&](QWidget*, TqorParamList& p) {
        seen = &p;
        for (int i = 0; i < p.Count(); ++i)
            items << qMakePair(p.GetItem(i)->ItemType, p.GetItem(i)->ValueV);
    };
    TfrmJournal w(dm.get(), nullptr, nullptr);
    // isVisibleTo ignores that the window itself has not been shown.
    EXPECT_TRUE(w.btnPrint->isVisibleTo(&w));
    SetPeriod(w, t0, t0.addDays(1));
    TqorJournalPickers::Select(w.cbJournalTypes, 13);
    w.btnPrint->click();
    ASSERT_NE(seen, nullptr);
    QList<int> types;
    for (const auto& i : items)
        types << i.first;
    // The indexes used below rely on this order: items[2] is type 60, the journal choice, and
    // items[3] is type 20, whose list begins with the start of the period.
    EXPECT_EQ(types, (QList<int>{5, 22, 60, 20}));
    EXPECT_EQ(items[2].second.toInt(), 13);
    EXPECT_EQ(items[3].second.toList().value(0).toDateTime(), t0);

    // " -- neprázdný" as object: 60 = 4 and no object item.
    items.clear();
    // The test does not take back the 13 chosen before, yet the object choice makes item 60 carry
    // 4.
    TqorJournalPickers::Select(w.cbObjects, -1);
    w.btnPrint->click();
    types.clear();
    for (const auto& i : items)
        types << i.first;
    EXPECT_EQ(types, (QList<int>{5, 22, 60, 20}));
    EXPECT_EQ(items[2].second.toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalUi, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);

}  // namespace
