// The journal against a real customer database: append, select of a period
// with filters, edit with its signature line, hostile texts, bad periods.

#include "data_db_fixture.h"

#include "core/base/u_logging.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

class Journal : public DataDbFixture {
protected:
    // Location, object and user are QVariant so that {} can store NULL, which the filters treat
    // differently from an id of 0. The same text goes into the short and the long message.
    void AddEntry(int id, int customer, const QDateTime& created, int journalType, int messageType,
                  const QVariant& location, const QVariant& object, const QVariant& user, const QString& text)
    {
        Exec(QStringLiteral("INSERT INTO Journal (journal_id, customer_id, journal_type, message_type, location_id, "
                            "object_id, user_id, timestamp_created, message_short, message_long) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, customer, journalType, messageType, location, object, user, created, text, text});
    }
    // Returns the ids in the order of the dataset, so comparing the list checks sorting as well as
    // filtering. Afterwards the dataset stands at its end and a test has to locate a row before
    // reading it.
    QList<int> SelectedIds()
    {
        QList<int> ids;
        for (dm->mdJournal->First(); !dm->mdJournal->Eof(); dm->mdJournal->Next())
            ids << dm->mdJournal->FieldByName(QStringLiteral("JOURNAL_ID_INT")).AsInteger();
        return ids;
    }
    // Base time of the entries; the tests place them by seconds or days from here, so that the
    // period limits can be set exactly.
    const QDateTime t0{QDate(2024, 3, 1), QTime(8, 0)};
};

} // namespace

TEST_P(Journal, AppendSetsTimestampAndIsSelected)
{
    dm->CustomerChange(customerA.get());
    customerA->FUserId = 3;
    // Holds quotes, a statement end, a comment and both kinds of placeholder. It comes back
    // unchanged only if the values are bound and never searched for placeholders themselves.
    const QString hostile = QStringLiteral("O'Brien \"x\"; DROP TABLE Journal; -- ' OR '1'='1 :CUSTOMER_ID ?");
    // The entry gets the real time, as this test does not replace the clock. Two seconds on either
    // side allow for parts of a second lost in storage.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // Object 42, journal type 4 and message type 2; the last two come back below as the names
    // "Objekt" and "Servis - info".
    ASSERT_TRUE(dm->InsertToJournal(42, 4, 2, hostile, hostile + QStringLiteral("\nřádek 2")));
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);

    ASSERT_TRUE(dm->SelectJournal(before, after, {}, {}, {}, {}, {}, {}, {}, QString()));
    ASSERT_EQ(dm->mdJournal->RecordCount(), 1);
    TqorDataSet* j = dm->mdJournal;
    EXPECT_EQ(j->FieldByName(QStringLiteral("message_short")).AsString(), hostile) << "stored as typed";
    EXPECT_EQ(j->FieldByName(QStringLiteral("message_long")).AsString(), hostile + QStringLiteral("\nřádek 2"));
    EXPECT_EQ(j->FieldByName(QStringLiteral("object_id")).AsInteger(), 42);
    // 7 is the fixed ClientId of TTestCustomer, which shows that the module fills in this column
    // from the current customer.
    EXPECT_EQ(j->FieldByName(QStringLiteral("client_id")).AsInteger(), 7);
    EXPECT_EQ(j->FieldByName(QStringLiteral("user_id")).AsInteger(), 3);
    EXPECT_EQ(j->FieldByName(QStringLiteral("jtype")).AsString(), QStringLiteral("Objekt"));
    EXPECT_EQ(j->FieldByName(QStringLiteral("jmessage")).AsString(), QStringLiteral("Servis - info"));
    const QDateTime created = j->FieldByName(QStringLiteral("time_pc")).AsDateTime();
    EXPECT_TRUE(created >= before && created <= after) << created.toString().toStdString();
    // pc_date has to be the day of time_pc. It is compared with the stored time and not with
    // today, so a run across midnight does not matter.
    EXPECT_EQ(j->FieldByName(QStringLiteral("pc_date")).Value().toDate(), created.date());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Journal")).toInt(), 1) << "the table is still there";

    // Without a current customer nothing is written and the failure is told.
    dm->CustomerChange(nullptr);
    EXPECT_FALSE(dm->InsertToJournal(1, 4, 2, QStringLiteral("x"), QString()));
}

TEST_P(Journal, FailedInsertIsReported)
{
    dm->CustomerChange(customerA.get());
    // With the table gone the insert has to fail in the database, and the failure has to arrive as
    // false and not as an exception.
    Exec(QStringLiteral("DROP TABLE Journal"));
    EXPECT_FALSE(dm->InsertToJournal(1, 4, 2, QStringLiteral("x"), QString()));
}

TEST_P(Journal, SelectOfAPeriodWithFilters)
{
    dm->CustomerChange(customerA.get());
    Exec(QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name) VALUES (1, 10, 'SN10', 'B2', 'Mrazák')"));
    Exec(QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name) VALUES (1, 11, 'SN11', 'A1', 'Lednice')"));
    // User 0 is a real user here. It checks that an id of 0 is not mistaken for no user, both in
    // the filter and in the joined name.
    AddUser(0, 1, QStringLiteral("Sys"), QStringLiteral("Tém"), QString(), 0);
    AddEntry(1, 1, t0, 4, 0, 5, 10, 0, QStringLiteral("příjem"));
    AddEntry(2, 1, t0.addSecs(60), 4, 5, {}, 11, 2, QStringLiteral("informace"));
    AddEntry(3, 1, t0.addSecs(120), 10, 7, 5, 10, {}, QStringLiteral("alarm"));
    AddEntry(4, 1, t0.addSecs(180), 10, 8, 5, 11, {}, QStringLiteral("alarm min"));
    // Entry 5 lies two days after t0, outside the period, and entry 6 belongs to customer 2.
    // Neither may appear in any case below.
    AddEntry(5, 1, t0.addDays(2), 4, 1, 5, 10, 1, QStringLiteral("mimo období"));
    AddEntry(6, 2, t0.addSecs(30), 4, 0, 5, 10, 1, QStringLiteral("jiný zákazník"));
    AddEntry(7, 1, t0.addSecs(240), 5, 0, {}, {}, {}, QStringLiteral("prvek"));
    AddEntry(8, 1, t0.addSecs(300), 8, 0, {}, {}, {}, QStringLiteral("senzor"));

    const QDateTime from = t0.addSecs(-1), to = t0.addDays(1);
    struct SelectCase {
        const char* name;
        QVariant location, object, user, journalType;
        QString serials;
        QList<int> ids;
    };
    // In a filter, -1 for location or user means that some id is set: location -1 keeps 1, 3 and
    // 4, and user -1 keeps 1, whose user is 0, and 2. Service, 13, keeps only entry 1. Views by
    // serial number and the system view sort by object number, so object 11 with A1 comes before
    // object 10 with B2 and two serials give 2, 4, 1, 3.
    const SelectCase cases[] = {
        {"no filter", {}, {}, {}, {}, QString(), {1, 2, 3, 4, 7, 8}},
        {"any location", -1, {}, {}, {}, QString(), {1, 3, 4}},
        {"one object", {}, 11, {}, {}, QString(), {2, 4}},
        {"any user keeps user 0", {}, {}, -1, {}, QString(), {1, 2}},
        {"one user", {}, {}, 2, {}, QString(), {2}},
        {"service", {}, {}, {}, 13, QString(), {1}},
        {"journal type below 1 adds nothing", {}, {}, {}, -1, QString(), {1, 2, 3, 4, 7, 8}},
        {"system ordered by object number", {}, {}, {}, 10, QString(), {4, 3}},
        {"serial list", {}, {}, {}, {}, QStringLiteral("SN10"), {1, 3}},
        {"serial list of two by number", {}, {}, {}, {}, QStringLiteral("SN10,SN11"), {2, 4, 1, 3}},
        {"hostile serial matches nothing", {}, {}, {}, {}, QStringLiteral("SN10' OR '1'='1"), {}},
    };
    for (const SelectCase& c : cases) {
        ASSERT_TRUE(dm->SelectJournal(from, to, c.location, c.object, {}, {}, {}, c.user, c.journalType, c.serials))
            << c.name;
        EXPECT_EQ(SelectedIds(), c.ids) << c.name;
    }
    // Names of the journal types 5 and 8 as in the type filter lists; joined names.
    ASSERT_TRUE(dm->SelectJournal(from, to, {}, {}, {}, {}, {}, {}, {}, QString()));
    // Locate makes the found row current, so each check that follows reads the entry located last.
    ASSERT_TRUE(dm->mdJournal->Locate(QStringLiteral("JOURNAL_ID_INT"), 7));
    EXPECT_EQ(dm->mdJournal->FieldByName(QStringLiteral("jtype")).AsString(), QStringLiteral("Prvek"));
    ASSERT_TRUE(dm->mdJournal->Locate(QStringLiteral("JOURNAL_ID_INT"), 8));
    EXPECT_EQ(dm->mdJournal->FieldByName(QStringLiteral("jtype")).AsString(), QStringLiteral("Senzor"));
    ASSERT_TRUE(dm->mdJournal->Locate(QStringLiteral("JOURNAL_ID_INT"), 4));
    EXPECT_EQ(dm->mdJournal->FieldByName(QStringLiteral("jmessage")).AsString(), QStringLiteral("Alarm min"));
    EXPECT_EQ(dm->mdJournal->FieldByName(QStringLiteral("obj_name")).AsString(), QStringLiteral("Lednice"));
    ASSERT_TRUE(dm->mdJournal->Locate(QStringLiteral("JOURNAL_ID_INT"), 1));
    EXPECT_EQ(dm->mdJournal->FieldByName(QStringLiteral("FULL_NAME")).AsString(), QStringLiteral("Sys Tém"));

    // The usual view looks the names up here, the views ordered by object
    // join them on the server: the same columns and values either way, for
    // found, missing (location 6, user 2) and empty ids.
    Exec(QString::fromUtf8("INSERT INTO Location (location_id, customer_id, name) VALUES (5, 1, 'Sklad')"));
    // Location 6 exists but belongs to customer 2. Entry 9 of customer 1 points to it, so its name
    // must stay empty rather than show the other customer's text.
    Exec(QString::fromUtf8("INSERT INTO Location (location_id, customer_id, name) VALUES (6, 2, 'Cizí')"));
    AddEntry(9, 1, t0.addSecs(360), 4, 2, 6, 11, 2, QStringLiteral("chybí"));
    // Collects complete rows by journal id, because the two views sort differently and cannot be
    // compared row by row.
    const auto rowsById = [&](const QString& serials) {
        EXPECT_TRUE(dm->SelectJournal(from, to, {}, {}, {}, {}, {}, {}, {}, serials));
        QMap<int, QVariantList> rows;
        TqorDataSet* j = dm->mdJournal;
        for (j->First(); !j->Eof(); j->Next()) {
            QVariantList values;
            for (int c = 0; c < j->FieldCount(); ++c)
                values << j->FieldByName(j->FieldDef(c).Name).Value();
            rows.insert(j->FieldByName(QStringLiteral("JOURNAL_ID_INT")).AsInteger(), values);
        }
        return rows;
    };
    // Passing serial numbers chooses the view that joins on the server, and an empty list chooses
    // the usual one. The columns have to be read before the next call, which selects anew into the
    // same dataset.
    const QMap<int, QVariantList> joined = rowsById(QStringLiteral("SN10,SN11"));
    QStringList joinedColumns;
    QList<int> joinedTypes;
    for (int c = 0; c < dm->mdJournal->FieldCount(); ++c) {
        joinedColumns << dm->mdJournal->FieldDef(c).Name;
        joinedTypes << int(dm->mdJournal->FieldDef(c).DataType);
    }
    const QMap<int, QVariantList> usual = rowsById(QString());
    QStringList usualColumns;
    QList<int> usualTypes;
    for (int c = 0; c < dm->mdJournal->FieldCount(); ++c) {
        usualColumns << dm->mdJournal->FieldDef(c).Name;
        usualTypes << int(dm->mdJournal->FieldDef(c).DataType);
    }
    // The values below are compared by column index, which means something only when names and
    // order are the same.
    EXPECT_EQ(usualColumns, joinedColumns);
    EXPECT_EQ(usualTypes, joinedTypes);
    // Entries 7 and 8 have no object and so are absent from the list by serial number. QMap
    // returns its keys sorted, whatever the order of the view.
    EXPECT_EQ(joined.keys(), (QList<int>{1, 2, 3, 4, 9}));
    for (int id : joined.keys()) {
        // Checked in one direction only, since the usual view also holds 7 and 8.
        ASSERT_TRUE(usual.contains(id)) << id;
        for (int c = 0; c < usualColumns.size(); ++c)
            EXPECT_EQ(usual[id].value(c), joined[id].value(c)) << id << " " << usualColumns[c].toStdString();
    }
    EXPECT_EQ(usual[1].value(usualColumns.indexOf(QStringLiteral("locname"))).toString(), QStringLiteral("Sklad"));
    EXPECT_TRUE(usual[9].value(usualColumns.indexOf(QStringLiteral("locname"))).isNull());
}

TEST_P(Journal, PeriodLongerThan366DaysIsRefused)
{
    dm->CustomerChange(customerA.get());
    struct PeriodCase {
        QDateTime from, to;
        bool accepted;
    };
    // The limit is inclusive: exactly 366 days pass and one second more is refused. An end before
    // the start is refused, while a period of zero length is allowed.
    const PeriodCase cases[] = {
        {t0, t0.addDays(366), true},
        {t0, t0.addDays(366).addSecs(1), false},
        {t0, t0.addSecs(-1), false},
        {t0, t0, true},
    };
    for (const PeriodCase& c : cases) {
        // Cleared for every case, so that the count of one below means one warning for this
        // refusal.
        Messages.clear();
        EXPECT_EQ(dm->SelectJournal(c.from, c.to, {}, {}, {}, {}, {}, {}, {}, QString()), c.accepted)
            << c.to.toString().toStdString();
        if (!c.accepted) {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages.front().Text, QString::fromUtf8("Zadali jste neplatný datumový interval!"));
            EXPECT_EQ(Messages.front().Type, mdtWarning);
        }
    }
}

TEST_P(Journal, EditWritesTheSignedText)
{
    dm->CustomerChange(customerA.get());
    AddEntry(1, 1, t0, 4, 2, {}, 10, {}, QStringLiteral("původní"));
    AddEntry(2, 1, t0.addSecs(5), 4, 2, {}, 10, {}, QStringLiteral("beze změny"));
    ASSERT_TRUE(dm->SelectJournal(t0.addSecs(-1), t0.addDays(1), {}, {}, {}, {}, {}, {}, {}, QString()));
    TqorDataSet* j = dm->mdJournal;
    ASSERT_TRUE(j->Locate(QStringLiteral("JOURNAL_ID_INT"), 1));
    j->Edit();
    j->FieldByName(QStringLiteral("message_long")).SetValue(QStringLiteral("opraveno '; DELETE FROM Journal; --"));
    // UpdateJournal goes by this flag: entry 1 has it set and is written, entry 2 does not and
    // keeps its text. Edit and Post change only the dataset, not the table.
    j->FieldByName(QStringLiteral("UPDATE_FLAG")).SetValue(true);
    j->Post();
    // Moves away from the edited row first, so the check after the update shows that UpdateJournal
    // restores the position and does not just stay on the row it wrote.
    ASSERT_TRUE(j->Locate(QStringLiteral("JOURNAL_ID_INT"), 2));
    ASSERT_TRUE(dm->UpdateJournal(QString::fromUtf8("Novák Jan")));
    EXPECT_EQ(j->FieldByName(QStringLiteral("JOURNAL_ID_INT")).AsInteger(), 2) << "the current row stays current";

    const QString stored = Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = 1")).toString();
    // The signature follows the text on a new line, first the time and then the user. The time
    // comes from the clock, so only the beginning and the end of the text are compared.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("opraveno '; DELETE FROM Journal; --\r\nDne: "))) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith(QString::fromUtf8("  upravil uživatel:Novák Jan"))) << stored.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = 2")).toString(),
              QStringLiteral("beze změny"));

    // An edit without a user name is written without a signature line.
    ASSERT_TRUE(j->Locate(QStringLiteral("JOURNAL_ID_INT"), 2));
    j->Edit();
    j->FieldByName(QStringLiteral("message_long")).SetValue(QStringLiteral("jen text"));
    j->FieldByName(QStringLiteral("UPDATE_FLAG")).SetValue(true);
    j->Post();
    ASSERT_TRUE(dm->UpdateJournal(QString()));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT message_long FROM Journal WHERE journal_id = 2")).toString(),
              QStringLiteral("jen text"));
    // The flag is cleared once the row is written, so a later UpdateJournal does not take the row
    // for a new edit.
    EXPECT_FALSE(j->FieldByName(QStringLiteral("UPDATE_FLAG")).AsBoolean());

    // A row that vanished meanwhile is a failure, not a silent success.
    ASSERT_TRUE(j->Locate(QStringLiteral("JOURNAL_ID_INT"), 1));
    j->Edit();
    j->FieldByName(QStringLiteral("UPDATE_FLAG")).SetValue(true);
    j->Post();
    // The row is deleted behind the dataset, which still holds it with the flag set. The update
    // then finds no row to change and has to report that.
    Exec(QStringLiteral("DELETE FROM Journal WHERE journal_id = 1"));
    EXPECT_FALSE(dm->UpdateJournal(QStringLiteral("X")));
}

TEST_P(Journal, TypedPasswordNeverReachesTheLog)
{
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    // A log of its own in a temporary directory, so the files read below contain nothing but the
    // lines of this test.
    auto log = std::make_unique<TqorLogging>(logDir.path(), QStringLiteral("test"));
    log->Start();
    ApplicationLog.store(log.get());

    const QString secret = QStringLiteral("Velmi-Tajne-Heslo-123");
    // The super user gets a different password, so the login below can succeed only through the
    // user added next.
    dm->SetSuperUserCheckValue(PasswordCheckValue(QStringLiteral("jine-heslo"), 1000));
    AddUser(1, 1, QStringLiteral("Jan"), QStringLiteral("Novák"), PasswordCheckValue(secret, 1000), 0xFFFF);
    dm->CustomerChange(customerA.get());
    LoginAs(secret, true);
    EXPECT_FALSE(dm->ActualUser.UserID.isNull());
    // The wrong password contains the right one, so logging a refused attempt would be caught by
    // the same search.
    LoginAs(secret + QStringLiteral("x"), true);
    int id = 0;
    // The result does not matter here; the call is made for what it might write to the log.
    dm->PasswordExist(secret, id);
    // Comes last on purpose: its "FROM Journal J" is the marker that shows when all earlier lines
    // have been written too.
    dm->SelectJournal(t0, t0.addDays(1), {}, {}, {}, {}, {}, {}, {}, QString());

    // Taking the logger out of the global pointer first means that no further lines can be queued
    // while the test waits, and that the pointer is not left dangling after log.reset.
    ApplicationLog.store(nullptr);
    // The logger writes on its own thread and drops what is still queued when
    // it stops: wait until the last line queued above is on disk.
    auto readAll = [&logDir] {
        QString text;
        for (const QString& f : QDir(logDir.path()).entryList(QDir::Files)) {
            QFile file(QDir(logDir.path()).filePath(f));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    };
    QString all = readAll();
    // Waits at most 500 times 20 ms, about 10 seconds, and ends as soon as the marker is found.
    for (int i = 0; i < 500 && !all.contains(QStringLiteral("FROM Journal J")); ++i) {
        QThread::msleep(20);
        all = readAll();
    }
    log->StopThread();
    log.reset();
    // Read once more after the thread has stopped, so that lines written after the marker are
    // searched as well.
    all = readAll();
    // Without this check an empty log would pass the two checks that follow.
    EXPECT_TRUE(all.contains(QStringLiteral("FROM Journal J"))) << "the log was written";
    EXPECT_FALSE(all.contains(secret));
    // The stored check value is to stay out of the log just like the typed password; the scheme
    // name is searched for as its sign.
    EXPECT_FALSE(all.contains(QStringLiteral("pbkdf2_sha256")));
}

INSTANTIATE_TEST_SUITE_P(Engines, Journal, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);
